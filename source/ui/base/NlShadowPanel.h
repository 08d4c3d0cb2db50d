#pragma once

#include <optional>

class QColor;
class QPainter;
class QSize;

// The shadowed panel of frameless dialogs and tips that paint themselves:
// `shadow` rounded rings of RGB (30, 30, 30) with alpha (int)(60 - 20 sqrt(i))
// for ring i, drawn outwards from the panel, then the panel inset by `shadow`
// pixels, outlined with the last ring's pen. Antialiasing is switched on
// for the painter. ringGrey replaces 30 for bubbles with darker rings.
//
// The rings only show on a desktop that blends see-through windows with
// what lies below them. Elsewhere the margin of a window would show as a
// black rim, so a window (not a child widget) painted there fills its whole
// area with the panel colour instead: the margin becomes part of the body.
void paintShadowedPanel(QPainter& painter, const QSize& size, int shadow, const QColor& panel,
                        double ringRadius, double panelRadius, int ringGrey = 30);

// For a window (the painter's device) on a desktop that does not blend its
// see-through parts with what lies below, where they would show black:
// fills the whole area with the panel colour and returns true. A child
// widget, or any widget on a compositing desktop, is left as it is (false).
bool fillWhereNothingBlends(QPainter& painter, const QSize& size, const QColor& panel);

// Whether see-through parts of windows show what lies below them: on X11
// only while a compositing manager runs (asked of the X server once), on
// every other platform always.
bool desktopComposites();
// Replaces the answer (tests); std::nullopt asks the desktop again.
void overrideDesktopComposites(std::optional<bool> composites);
