/*
 * Builds a fixed-width progress panel and keeps its bar moving while it is visible. Showing the
 * panel starts a 100 ms timer, each tick schedules a repaint, and the striped bar shifts its
 * stripes when it is painted; hiding stops the timer. The close button only leads to sigClosed, so
 * hiding or deleting the panel is left to whoever receives it.
 */
#include "NlProgressWidget.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "StripedProgressBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NlProgressWidget::NlProgressWidget(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    m_header = new QWidget(this);
    m_header->setStyleSheet(QStringLiteral("background: transparent;"));
    m_header->setFixedHeight(30);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_title = new QLabel(m_header);
    m_title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px;"));
    row->addWidget(m_title);
    row->addStretch();
    m_closeBtn = new QPushButton(m_header);
    m_closeBtn->setFixedSize(20, 20);
    m_closeBtn->setStyleSheet(
        QStringLiteral("background: transparent; border-image: url(:/res/icon/button/titleClose_normal.png)"));
    row->addWidget(m_closeBtn);
    m_text = new QLabel(this);
    m_text->setStyleSheet(QStringLiteral("color: #CCCCCC; font-size: 14px;"));
    m_bar = new StripedProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setObjectName(QStringLiteral("comProcessBarProBar"));
    m_bar->setValue(0);
    m_bar->setFixedHeight(8);
    layout->addWidget(m_header);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    setTitle(title);
    setText(text);
    // The string form is resolved at run time: renaming the slot still compiles, but the button
    // then does nothing.
    connect(m_closeBtn, SIGNAL(clicked()), this, SLOT(slotCloseBtnClicked()));
}

NlProgressWidget::~NlProgressWidget()
{
    NL_DEBUG << "~NlProgressWidget end";
}

void NlProgressWidget::setTitle(const QString& title)
{
    m_title->setText(title);
}

void NlProgressWidget::setText(const QString& text)
{
    m_text->setText(text);
}

void NlProgressWidget::setValue(int value)
{
    m_bar->setValue(value);
}

void NlProgressWidget::slotCloseBtnClicked()
{
    emit sigClosed();
}

void NlProgressWidget::showEvent(QShowEvent* event)
{
    // A second show event without a hide between would otherwise start another timer and lose the
    // id of the first.
    if (!isTimerRunning()) {
        NL_INFO << "startTimer";
        m_timerId = startTimer(100, Qt::CoarseTimer);
    }
    QWidget::showEvent(event);
}

void NlProgressWidget::hideEvent(QHideEvent* event)
{
    if (isTimerRunning()) {
        NL_INFO << "killTimer";
        killTimer(m_timerId);
        // A stale id would keep isTimerRunning() true, and the next show would start no timer.
        m_timerId = -1;
    }
    QWidget::hideEvent(event);
}

void NlProgressWidget::timerEvent(QTimerEvent*)
{
    update();
}
