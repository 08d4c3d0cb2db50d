/*
 * Gives panel windows their painted body, their style sheet, a stay-on-top switch and shortened
 * texts for widgets of fixed width. The functions can be called in any order; what lasts between
 * calls is the style sheet, read once and then kept.
 */
#include "PartPanelLook.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPartPanelResources()
{
    Q_INIT_RESOURCE(partpanels);
}

namespace partpanel {

void paintBody(QWidget* window)
{
    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = window->width();
    const int h = window->height();
    QColor shadow(30, 30, 30);
    // Draws three outlines from the inside out, each one pixel larger on every side and fainter:
    // the alpha runs 60, 40, 31. No brush is set yet, so nothing is filled.
    for (int k = 0; k < 3; ++k) {
        shadow.setAlpha(static_cast<int>(60 - 20 * std::sqrt(static_cast<double>(k))));
        painter.setPen(shadow);
        painter.drawRoundedRect(QRect(3 - k, 3 - k, w - 6 + 2 * k, h - 6 + 2 * k), 4, 4);
    }
    painter.setBrush(QColor(QStringLiteral("#474747")));
    // The body comes last and covers the inside of the rings. Its edge is drawn with the pen of
    // the outermost ring, which is still set.
    painter.drawRoundedRect(QRect(3, 3, w - 6, h - 6), 4, 4);
}

QString styleSheet()
{
    static std::once_flag once;
    // Registration has to come before the sheet is initialised, because the file is read from
    // those resources.
    std::call_once(once, initPartPanelResources);
    static const QString sheet = [] {
        QFile file(QStringLiteral(":/partpanels/partpanels.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return sheet;
}

void setStaysOnTop(QWidget* window, bool onTop)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (QWindow* handle = window->windowHandle()) {
        // setWindowFlags() would hide a window that is already up. Here the widget only records
        // the flags, and the native window receives them directly.
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
        handle->show();
    } else {
        // Not shown yet: the flag takes effect when it is.
        window->setWindowFlags(flags);
    }
}

namespace {

// The width a widget keeps whatever its text: its fixed width, or 0 when it
// takes the width of its text.
int fixedWidth(const QWidget* widget)
{
    // A fixed width sets minimum and maximum to the same value; an untouched widget has them far
    // apart and gives 0.
    return widget->minimumWidth() == widget->maximumWidth() ? widget->maximumWidth() : 0;
}

} // namespace

void elideButtonText(QAbstractButton* button, const QString& text)
{
    const int width = fixedWidth(button);
    const QFontMetrics metrics(button->font());
    // A button fixed at 100 pixels leaves 90 for its text. For a width of 0 the room is negative,
    // but the width check below keeps it from being used.
    const int room = width - 10;
    button->setText(width > 0 && metrics.horizontalAdvance(text) > room
                        ? metrics.elidedText(text, Qt::ElideRight, room)
                        : text);
    button->adjustSize();
}

void elideLabelText(QLabel* label, const QString& text)
{
    const int width = fixedWidth(label);
    const QFontMetrics metrics(label->font());
    label->setText(width > 0 && metrics.horizontalAdvance(text) > width - 10
                       ? metrics.elidedText(text, Qt::ElideRight, width)
                       : text);
    // The size limits still hold here, so a fixed-width label keeps its width and only the others
    // follow their text.
    label->adjustSize();
}

} // namespace partpanel
