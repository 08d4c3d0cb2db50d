/*
 * Shows a running count with its title and, when the log switch is on, a measured rate.
 * setFramesCount stores each count and starts or stops the timer, whose timeout compares the
 * stored count with that of the previous period and prepares the rate text. The label is rewritten
 * only by setFramesCount, so a new rate waits for the next count.
 */
#include "FramesTipWidget.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

FramesTipWidget::FramesTipWidget(QWidget* parent, std::function<bool()> frameLogSwitch)
    : QWidget(parent), m_frameLogSwitch(std::move(frameLogSwitch))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    initWidget();
    m_fpsTimer = new QTimer(this);
    m_fpsTimer->setObjectName(QStringLiteral("framesFpsTimer"));
    m_fpsTimer->setInterval(kFpsPeriodMs);
    connect(m_fpsTimer, &QTimer::timeout, this, &FramesTipWidget::slotFpsTimeout);
}

FramesTipWidget::~FramesTipWidget()
{
    qDebug() << "~FramesTipWidget end";
}

void FramesTipWidget::initWidget()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("framesTipLabel"));
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("framesDispLabel"));
    layout->addStretch();
    layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    layout->addWidget(m_countLabel, 0, Qt::AlignVCenter);
    updateTipText();
}

void FramesTipWidget::setFramesCount(const QString& count)
{
    bool ok = false;
    const int value = count.toInt(&ok, 10);
    // Text that is not a number counts as 0 for the measurement but is still displayed as given.
    m_currentCount = ok ? value : 0;
    if (m_currentCount > 0 && !m_fpsTimer->isActive()) {
        // The baseline is 0, so frames already in the first count belong to the first period's
        // rate.
        m_lastCount = 0;
        m_fpsTimer->start(kFpsPeriodMs);
    } else if (m_currentCount == 0 && m_fpsTimer->isActive()) {
        m_fpsTimer->stop();
        // Reset before the label is built, so a zero count does not show the previous scan's rate.
        m_fpsText = QStringLiteral("0");
    }
    const bool frameLog = m_frameLogSwitch && m_frameLogSwitch();
    m_countLabel->setText(frameLog ? count + QStringLiteral("(%1fps)").arg(m_fpsText) : count);
}

void FramesTipWidget::setTipType(int type)
{
    if (type == m_tipType) {
        return;
    }
    m_tipType = type;
    updateTipText();
}

void FramesTipWidget::slotFpsTimeout()
{
    if (m_currentCount > m_lastCount) {
        // A rise from 85 to 120 within the 10000 ms period gives 35 * 1000 / 10000, shown as
        // "3.5".
        const double perSecond = double(m_currentCount - m_lastCount) * 1000.0 / kFpsPeriodMs;
        m_fpsText = QStringLiteral("%1").arg(perSecond, 0, 'f', 1);
    } else {
        m_fpsText = QStringLiteral("0");
    }
    // Taken over even when the count fell, so the next period measures from the lower value.
    m_lastCount = m_currentCount;
}

// Also runs on a language change, so it must depend on m_tipType alone; the count label holds no
// translated words.
void FramesTipWidget::updateTipText()
{
    if (m_tipType == FramesTip) {
        m_titleLabel->setText(QStringLiteral("%1:").arg(tr("累计帧数")));
    } else if (m_tipType == FrameworkPointsTip) {
        m_titleLabel->setText(QStringLiteral("%1:").arg(tr("累计框架点")));
    }
}

void FramesTipWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        updateTipText();
    }
    QWidget::changeEvent(event);
}
