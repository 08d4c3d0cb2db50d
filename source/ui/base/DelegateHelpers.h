#pragma once

#include <QEvent>
#include <QFont>

// Small helpers shared by the card delegates of the list views.
namespace delegatehelp {

// base at a pixel size.
inline QFont pixelFont(const QFont& base, int pixelSize)
{
    QFont font(base);
    font.setPixelSize(pixelSize);
    return font;
}

// Whether the event is a press, release, double click or move of the mouse.
inline bool isMouseEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

} // namespace delegatehelp
