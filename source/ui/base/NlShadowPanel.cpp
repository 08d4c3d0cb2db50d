/*
 * Paints a panel with a shadow of fading rings, or a plain filled rectangle where the desktop does
 * not blend translucent windows. paintShadowedPanel() asks fillWhereNothingBlends() first, which
 * in turn asks desktopComposites(); an override, when set, comes before any detection.
 */
#include "NlShadowPanel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdio>

#ifdef NALOSCAN_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

std::optional<bool>& overridden()
{
    static std::optional<bool> answer;
    return answer;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool x11CompositorRuns()
{
#ifdef NALOSCAN_HAVE_X11
    // A display that cannot be opened counts as having no compositor.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
    const Atom selection = XInternAtom(display, name, False);
    const bool owned = selection != None && XGetSelectionOwner(display, selection) != None;
    XCloseDisplay(display);
    return owned;
#else
    return false;
#endif
}

} // namespace

bool desktopComposites()
{
    if (overridden().has_value()) {
        return *overridden();
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return true;
    }
    // Asked once per process: a compositor started or stopped later goes unnoticed.
    static const bool composites = x11CompositorRuns();
    return composites;
}

void overrideDesktopComposites(std::optional<bool> composites)
{
    overridden() = composites;
}

bool fillWhereNothingBlends(QPainter& painter, const QSize& size, const QColor& panel)
{
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    // Only a top-level window depends on the desktop for blending; child widgets and other paint
    // devices get the normal drawing.
    if (widget == nullptr || !widget->isWindow() || desktopComposites()) {
        return false;
    }
    painter.fillRect(QRect(QPoint(0, 0), size), panel);
    return true;
}

void paintShadowedPanel(QPainter& painter, const QSize& size, int shadow, const QColor& panel,
                        double ringRadius, double panelRadius, int ringGrey)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (fillWhereNothingBlends(painter, size, panel)) {
        return;
    }
    const int m = shadow;
    const int w = size.width();
    const int h = size.height();
    painter.setBrush(Qt::NoBrush);
    QColor ring(ringGrey, ringGrey, ringGrey, 50);
    // Rings grow outwards and fade: with shadow 8 and width 200, ring 0 is 184 px wide with alpha
    // 60, and ring 7 is 198 px wide with alpha 7. Alpha reaches 0 at i = 9, so a shadow of up to
    // 10 keeps it in range.
    for (int i = 0; i < m; ++i) {
        ring.setAlpha(static_cast<int>(60 - std::sqrt(static_cast<double>(i)) * 20));
        painter.setPen(ring);
        painter.drawRoundedRect(QRectF(m - i, m - i, w - 2 * m + 2 * i, h - 2 * m + 2 * i), ringRadius, ringRadius,
                                Qt::AbsoluteSize);
    }
    // The last ring's pen is still set and outlines the panel.
    painter.setBrush(panel);
    painter.drawRoundedRect(QRectF(m, m, w - 2 * m, h - 2 * m), panelRadius, panelRadius, Qt::AbsoluteSize);
}
