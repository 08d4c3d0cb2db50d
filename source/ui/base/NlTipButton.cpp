/*
 * Shows one of two tip windows, text or animation, near the cursor. Hovering goes through a
 * single-shot timer and a click through the mouse release; both end in showTipClosable, except
 * that trigger mode 2 re-shows the tip directly on a click. tipPosition only computes a place,
 * while placeTip supplies the cursor and screen and does the move. Both tips are placed together,
 * and the tip kind decides which one is shown.
 */
#include "NlTipButton.h"

#include "CommonGifTip.h"
#include "CommonTip.h"
#include "LogRecord.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace nl {

// The starting offset of -tipWidth puts the tip to the left of the cursor in position mode 1.
NlTipButton::NlTipButton(const QString& title, const QString& text, const QString& linkText, QWidget* parent,
                         int tipWidth, int positionMode, int tipKind, int triggerMode, bool toolTipWindow)
    : QPushButton(parent)
    , m_positionMode(positionMode)
    , m_triggerMode(triggerMode)
    , m_offsetX(-tipWidth)
    , m_offsetY(1)
    , m_tipKind(tipKind)
{
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(500);
    connect(m_hoverTimer, &QTimer::timeout, this, &NlTipButton::showTip);
    m_tip = new CommonTip(title, text, linkText, this, tipWidth, false);
    m_gifTip = new CommonGifTip(this);
    const Qt::WindowType type = toolTipWindow ? Qt::ToolTip : Qt::Window;
    // The window flag makes the tip a top-level window although it belongs to a button, so it is
    // moved in global coordinates.
    m_tip->setWindowFlag(type, true);
    m_gifTip->setWindowFlag(type, true);
    m_tip->setCloseBtnHidden(true);
    m_tip->hide();
    m_gifTip->hide();
}

void NlTipButton::setTipContent(const QString& title, const QString& text, const QString& linkText, int width)
{
    m_tip->setContent(title, text, linkText, width);
    // In position mode 0 the place depends on the tip's size, so it is computed again after the
    // content has changed.
    updateTipPosition();
}

void NlTipButton::setTipTitle(const QString& title)
{
    m_tip->setTitle(title);
    updateTipPosition();
}

void NlTipButton::setTipText(const QString& text)
{
    m_tip->setText(text);
    updateTipPosition();
}

void NlTipButton::updateTipWidth()
{
    m_tip->updateLinkWidth();
    updateTipPosition();
}

void NlTipButton::setTipTitleVisible(bool visible)
{
    m_tip->setTitleVisible(visible);
}

void NlTipButton::setTipTextVisible(bool visible)
{
    m_tip->setTextVisible(visible);
}

void NlTipButton::setTipGif(const QString& path)
{
    m_gifTip->setGif(path);
}

void NlTipButton::setTipGifSize(int w, int h)
{
    m_gifTip->setGifSize(w, h);
}

void NlTipButton::setPositionMode(int mode)
{
    m_positionMode = mode;
    updateTipPosition();
}

void NlTipButton::setTriggerMode(int mode)
{
    m_triggerMode = mode;
}

void NlTipButton::setTipOffset(int dx, int dy)
{
    // Offsets count in position mode 1 alone; in other modes the call changes nothing.
    if (m_positionMode != 1) {
        return;
    }
    m_offsetX = dx;
    m_offsetY = dy;
    m_tip->move(QCursor::pos() + QPoint(dx, dy));
}

bool NlTipButton::tipPosition(int mode, const QPoint& c, const QSize& frame, bool screenFound, const QRect& available,
                              int offsetX, int offsetY, QPoint* position)
{
    if (mode == 0) {
        if (!screenFound) {
            return false;
        }
        // The left side is preferred: with the cursor at x = 1000 and a width of 350 the tip
        // starts at 640. At x = 200 that would be -160, so it goes to 210, right of the cursor.
        int x = c.x() - frame.width() - 10;
        if (x < 0) {
            x = c.x() + 10;
        }
        int y = c.y() + 10;
        // With the available area ending at 1040, a cursor at y = 1000 and a height of 100, the
        // tip would reach 1110, so it moves above the cursor to 890.
        if (c.y() + 10 + frame.height() > available.y() + available.height()) {
            y = c.y() - frame.height() - 10;
        }
        *position = QPoint(x, y);
        return true;
    }
    // The extra 10 pixels follow the sign of each offset: -350 becomes -360 and 1 becomes 11.
    if (mode == 1) {
        *position = QPoint(c.x() + offsetX + (offsetX < 0 ? -10 : 10), c.y() + offsetY + (offsetY < 0 ? -10 : 10));
        return true;
    }
    return false;
}

void NlTipButton::placeTip(QWidget* tip)
{
    const QPoint c = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(c);
    QPoint position;
    if (tipPosition(m_positionMode, c, tip->frameGeometry().size(), screen != nullptr,
                    screen ? screen->availableGeometry() : QRect(), m_offsetX, m_offsetY, &position)) {
        tip->move(position);
    }
}

void NlTipButton::updateTipPosition()
{
    placeTip(m_tip);
    placeTip(m_gifTip);
}

void NlTipButton::showTip()
{
    showTipClosable(false);
}

void NlTipButton::showTipClosable(bool closable)
{
    if (m_tipKind == 0) {
        // A tip that is already visible keeps its place and its close button state.
        if (m_tip->isHidden()) {
            m_tip->setCloseBtnHidden(!closable);
            updateTipPosition();
        }
        m_tip->show();
    } else if (m_tipKind == 1) {
        if (m_gifTip->isHidden()) {
            updateTipPosition();
        }
        m_gifTip->show();
    }
}

void NlTipButton::enterEvent(QEvent* event)
{
    if (m_triggerMode == 0 || m_triggerMode == 2) {
        NL_INFO << "timer start";
        // Starting a running timer begins the 500 ms again.
        m_hoverTimer->start(500);
    }
    QPushButton::enterEvent(event);
}

void NlTipButton::leaveEvent(QEvent* event)
{
    if (m_triggerMode == 0 || m_triggerMode == 2) {
        NL_INFO << "timer stop";
        // Stopped before hiding, or a pending timeout would bring the tip up after the pointer has
        // left.
        m_hoverTimer->stop();
        if (m_tipKind == 0) {
            m_tip->hide();
        } else if (m_tipKind == 1) {
            m_gifTip->hide();
        }
    }
    QPushButton::leaveEvent(event);
}

void NlTipButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_triggerMode == 2 && (m_tipKind == 0 || m_tipKind == 1)) {
        QWidget* tip = m_tipKind == 0 ? static_cast<QWidget*>(m_tip) : static_cast<QWidget*>(m_gifTip);
        // Hidden and shown again so that the tip reappears at the current cursor position,
        // whichever mouse button was released.
        tip->hide();
        updateTipPosition();
        tip->show();
    } else if (m_triggerMode == 1 && event->button() == Qt::LeftButton) {
        // Shown by a click, the tip stays until closed: it gets its close button.
        showTipClosable(true);
    }
    QPushButton::mouseReleaseEvent(event);
}

} // namespace nl
