/*
 * Builds a frameless hint bubble, places it beside a point and closes it on outside input. The
 * constructors share build, which also installs the tip as an event filter on the application; the
 * showTip functions then place and show it. From there eventFilter follows the pointer and decides
 * when to close. The filter is removed in closeEvent and again in the destructor, which covers a
 * tip deleted without being closed.
 */
#include "GuideTip.h"

#include "NlBaseResources.h"
#include "NlTopWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>

namespace {

// Raised in build and lowered in the destructor, so each constructor must call build exactly once.
std::atomic<int> g_liveTips{0};

} // namespace

GuideTip::GuideTip(const QString& title, const QString& text, int x, int y, int arrowDirection, QWidget* anchor)
    : QDialog(anchor)
    , m_arrowDirection(arrowDirection)
{
    build(title, text);
    // Without an anchor there is nothing to map from, and (x, y) is taken as a global position.
    placeAt(anchor ? anchor->mapToGlobal(QPoint(x, y)) : QPoint(x, y));
    show();
}

GuideTip::GuideTip(const QString& title, const QString& text, int arrowDirection, QWidget* parent)
    : QDialog(parent)
    , m_arrowDirection(arrowDirection)
{
    build(title, text);
}

GuideTip::~GuideTip()
{
    // The close button deletes the tip without a close event, so the filter has to go here too.
    // Removing it a second time does nothing.
    QCoreApplication::instance()->removeEventFilter(this);
    --g_liveTips;
}

int GuideTip::liveCount()
{
    return g_liveTips.load();
}

void GuideTip::build(const QString& title, const QString& text)
{
    nlInitBaseResources();
    ++g_liveTips;
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    auto* arrow = new QLabel(this);
    arrow->setFixedSize(20, 8);
    arrow->setObjectName(QStringLiteral("GuideTipArrow"));
    auto* arrowRow = new QHBoxLayout;
    arrowRow->setContentsMargins(0, 0, 0, 0);
    // Direction 1 puts the arrow near the right end of the top edge; the other values put it near
    // the left end.
    if (m_arrowDirection == 1) {
        arrowRow->addStretch();
        arrowRow->addWidget(arrow);
        arrowRow->addSpacing(12);
    } else {
        arrowRow->addSpacing(12);
        arrowRow->addWidget(arrow);
        arrowRow->addStretch();
    }
    auto* box = new QWidget(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setStyleSheet(QStringLiteral("QWidget{ border-radius:4px; background: #595959;}"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    // Without a title there is no title row, so titleLabel() and closeButton() return null.
    if (!title.isEmpty()) {
        auto* titleRow = new QHBoxLayout;
        m_titleLabel = new QLabel(box);
        m_titleLabel->setObjectName(QStringLiteral("GuideTipLabel"));
        m_closeButton = new QPushButton(box);
        m_closeButton->setFixedSize(16, 16);
        m_closeButton->setObjectName(QStringLiteral("GuideTipButton"));
        connect(m_closeButton, &QPushButton::clicked, this, &QWidget::deleteLater);
        titleRow->addWidget(m_titleLabel);
        titleRow->addWidget(m_closeButton);
        boxLayout->addLayout(titleRow);
        m_titleLabel->setText(title);
    }
    m_textLabel = new QLabel(box);
    m_textLabel->setObjectName(QStringLiteral("GuideTipLabel"));
    m_textLabel->setWordWrap(true);
    m_textLabel->setMaximumWidth(500);
    m_textLabel->setText(text);
    boxLayout->addWidget(m_textLabel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(arrowRow);
    outer->addWidget(box);
    // Filtering the application rather than one widget lets the tip see presses and wheel events
    // meant for other windows. It comes last, when the labels and layouts are in place.
    QCoreApplication::instance()->installEventFilter(this);
}

// For p = (300, 100) and a 200 by 60 tip, direction 0 gives (312, 100), 1 gives (112, 100), 2
// gives (312, 160), 3 gives (112, 160) and 4 gives (100, 112). Other values return p itself.
QPoint GuideTip::tipPosition(const QPoint& p, int arrowDirection, const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    switch (arrowDirection) {
    case 0:
        return QPoint(p.x() + 12, p.y());
    case 1:
        return QPoint(p.x() + 12 - w, p.y());
    case 2:
        return QPoint(p.x() + 12, p.y() + h);
    case 3:
        return QPoint(p.x() + 12 - w, p.y() + h);
    case 4:
        return QPoint(p.x() - w, p.y() + 12);
    default:
        return p;
    }
}

QPoint GuideTip::tipPosition(const QPoint& p, int arrowDirection)
{
    // A tip that has not been shown yet has no laid-out size, and the directions that subtract the
    // width or add the height need the real one.
    adjustSize();
    return tipPosition(p, arrowDirection, size());
}

void GuideTip::placeAt(const QPoint& global)
{
    adjustSize();
    move(tipPosition(global, m_arrowDirection));
}

GuideTip* GuideTip::showTip(const QString& title, const QString& text, int x, int y, int arrowDirection,
                            QWidget* anchor)
{
    if (!anchor) {
        anchor = nlTopWindow();
    }
    auto* tip = new GuideTip(title, text, arrowDirection, anchor);
    // Placed before it is shown, so the tip does not appear elsewhere first and then jump.
    tip->placeAt(anchor ? anchor->mapToGlobal(QPoint(x, y)) : QPoint(x, y));
    tip->show();
    return tip;
}

GuideTip* GuideTip::showTip(const QString& title, const QString& text, const QPoint& p, int arrowDirection,
                            QWidget* anchor)
{
    return showTip(title, text, p.x(), p.y(), arrowDirection, anchor);
}

GuideTip* GuideTip::showTipAt(const QString& text, int x, int y, int arrowDirection, QWidget* anchor)
{
    if (!anchor) {
        anchor = nlTopWindow();
    }
    auto* tip = new GuideTip(QString(), text, arrowDirection, anchor);
    // The anchor serves as parent alone here; the position is not mapped through it.
    tip->placeAt(QPoint(x, y));
    tip->show();
    return tip;
}

bool GuideTip::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // m_pointerOutside starts true, so a tip the pointer never entered closes on the first
        // press. A press inside leaves it open, which lets the close button work.
        if (m_pointerOutside && isVisible()) {
            close();
        }
        break;
    case QEvent::Enter:
        // The filter receives these events for the application's other objects too, so the tip's
        // own Enter and Leave have to be picked out.
        if (watched == this) {
            m_pointerOutside = false;
        }
        break;
    case QEvent::Leave:
        if (watched == this) {
            m_pointerOutside = true;
        }
        break;
    case QEvent::Wheel:
        // Unlike a press, the wheel closes the tip even with the pointer over it.
        if (isVisible()) {
            close();
        }
        break;
    default:
        break;
    }
    // Still valid after close(): WA_DeleteOnClose deletes the tip later, from the event loop.
    return QDialog::eventFilter(watched, event);
}

void GuideTip::closeEvent(QCloseEvent* event)
{
    // A closed tip is done: it stops watching the application at once and
    // is deleted (WA_DeleteOnClose).
    QCoreApplication::instance()->removeEventFilter(this);
    QDialog::closeEvent(event);
}
