/*
 * Shows one notice at a time, as a child widget of its parent or as a window of its own without
 * one. The owner calls setMessage first, which fixes the height, and then showMessage, which uses
 * that height to place the notice. The close button and the timer both end in hideMessage, which
 * clears the message id, stops the timer, drops the button's connections and emits sigHided. With
 * a parent, showing and hiding run through slide, which keeps at most one animation alive.
 */
#include "CommonSysMessage.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "NlDefaultButton.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CommonSysMessage::CommonSysMessage(QWidget* parent)
    : QFrame(parent)
    , m_anchor(parent)
{
    nlInitBaseResources();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(380, 162);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(30);
    header->setStyleSheet(QStringLiteral("background: #474747;"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    m_iconLabel = new QLabel(header);
    m_iconLabel->setFixedSize(16, 16);
    m_iconLabel->setPixmap(QIcon(QStringLiteral(":/res/icon/tip/icon_flick_notice.svg")).pixmap(16, 16));
    headerRow->addWidget(m_iconLabel);
    m_titleLabel = new QLabel(header);
    m_titleLabel->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px;"));
    headerRow->addWidget(m_titleLabel);
    headerRow->addStretch();
    m_closeButton = new QPushButton(header);
    m_closeButton->setFixedSize(20, 20);
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: transparent; border-image: url(:/res/icon/button/dialog_close_hover.png);}"));
    connect(m_closeButton, &QPushButton::clicked, this, &CommonSysMessage::hideMessage);
    headerRow->addWidget(m_closeButton);
    m_layout->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_contentLabel = new QLabel(this);
    m_contentLabel->setStyleSheet(QStringLiteral("QLabel{ background-color: #474747; font-size:14px;}"));
    body->addWidget(m_contentLabel);
    m_linkLabel = new QLabel(this);
    m_linkLabel->setStyleSheet(QStringLiteral("QLabel{ background-color: #474747; }"));
    m_linkLabel->setMaximumWidth(m_width - 40);
    body->addWidget(m_linkLabel);
    body->addStretch();
    m_layout->addSpacing(12);
    m_layout->addLayout(body);
    m_layout->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addStretch();
    m_actionButton = new NlDefaultButton(this);
    bottom->addWidget(m_actionButton);
    m_layout->addLayout(bottom);

    m_hideTimer = new QTimer(this);
    connect(m_hideTimer, &QTimer::timeout, this, &CommonSysMessage::hideMessage);
}

// Text wider than width - 40 gets 18 pixels for each estimated line plus ten lines for the rest of
// the notice. At width 380 a text of 700 gives 700 / 340 = 2, so (2 + 10) * 18 = 216. Widths up to
// 40 return early, which also avoids a division by zero.
int CommonSysMessage::heightFor(int textWidth, int width)
{
    if (width <= 40 || textWidth <= width - 40) {
        return 162;
    }
    return (textWidth / (width - 40) + 10) * 18;
}

void CommonSysMessage::setMessage(int type, const QString& title, const QString& content, const QString& linkText,
                                  const QString& buttonText, int messageId, int width)
{
    m_type = type;
    m_title = title;
    m_content = content;
    m_linkText = linkText;
    m_buttonText = buttonText;
    m_messageId = messageId;
    m_width = width;
    m_titleLabel->setText(title);
    const int w = QFontMetrics(m_contentLabel->font()).boundingRect(content).width();
    const int h = heightFor(w, width);
    // This is the same limit as in heightFor, so the label wraps when the height was computed for
    // wrapped text.
    if (w > width - 40) {
        m_contentLabel->setFixedWidth(width - 40);
        m_contentLabel->setWordWrap(true);
    }
    m_contentLabel->setText(content);
    // The text is escaped because the label renders HTML. The anchor has no href, so it only
    // styles the text and opens nothing.
    m_linkLabel->setText(QStringLiteral("<a style='color: #999999; font-size: 9px;'>%1</a>").arg(linkText.toHtmlEscaped()));
    if (type == 1) {
        m_actionButton->hide();
    } else {
        m_actionButton->setText(buttonText);
        m_actionButton->show();
    }
    if (height() != h) {
        setFixedHeight(h);
    }
}

// setMessage does not touch the icon, so the last choice carries over to the next message unless
// this is called again.
void CommonSysMessage::setSuccessIcon(bool success)
{
    m_iconLabel->setPixmap(QIcon(success ? QStringLiteral(":/res/icon/tip/icon_flick_right.svg")
                                         : QStringLiteral(":/res/icon/tip/icon_flick_notice.svg"))
                               .pixmap(16, 16));
}

void CommonSysMessage::showMessage(bool autoHide)
{
    if (m_anchor) {
        slide(true);
    } else {
        show();
    }
    if (autoHide) {
        NL_INFO << "timer start";
        // The timer repeats until hideMessage stops it; starting it while it runs begins the full
        // wait again.
        m_hideTimer->start(kAutoHideMs);
    }
}

void CommonSysMessage::hideMessage()
{
    // Cleared first, so a slot on sigHided already reads -1 from messageId().
    m_messageId = -1;
    NL_INFO << "timer stop";
    m_hideTimer->stop();
    if (m_anchor) {
        slide(false);
    } else {
        close();
    }
    disconnect(m_actionButton, &QPushButton::clicked, nullptr, nullptr);
    // With a parent, the slide has only just started at this point: the notice is still visible
    // for up to 400 ms after the signal.
    emit sigHided();
}

void CommonSysMessage::slide(bool in)
{
    // m_slide is a QPointer and turns null once a finished group has deleted itself, so a stale
    // animation is not touched.
    if (m_slide) {
        m_slide->stop(); // deleted when stopped; its end action does not run
    }
    const QSize a = m_anchor->size();
    // Both positions are in the parent's coordinates. In a parent of 1000 by 700, a notice of 380
    // by 162 rests at (620, 538) and waits at (620, 700), just below the visible area.
    const QRect rest(a.width() - width(), a.height() - height(), width(), height());
    const QRect away(a.width() - width(), a.height(), width(), height());
    // Owned by the notice, so a notice destroyed mid-slide takes it along.
    auto* group = new QParallelAnimationGroup(this);
    auto* animation = new QPropertyAnimation(this, "geometry", group);
    animation->setDuration(400);
    animation->setEasingCurve(QEasingCurve::OutCurve);
    if (in) {
        show();
        setGeometry(rest);
        animation->setStartValue(away);
        animation->setEndValue(rest);
    } else {
        // Starting from the present geometry lets a notice that is hidden while still sliding in
        // turn back without a jump.
        animation->setStartValue(geometry());
        animation->setEndValue(away);
        // Closing waits for the end of the slide, otherwise the notice would vanish before it
        // moved.
        connect(group, &QAbstractAnimation::finished, this, &QWidget::close);
    }
    group->addAnimation(animation);
    m_slide = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void CommonSysMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x47, 0x47, 0x47));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
}
