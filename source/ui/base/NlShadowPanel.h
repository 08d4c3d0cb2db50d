#pragma once

class QColor;
class QPainter;
class QSize;

// The shadowed panel of frameless dialogs and tips that paint themselves:
// `shadow` rounded rings of RGB (30, 30, 30) with alpha (int)(60 - 20 sqrt(i))
// for ring i, drawn outwards from the panel, then the panel inset by `shadow`
// pixels, outlined with the last ring's pen. Antialiasing is switched on
// for the painter. ringGrey replaces 30 for bubbles with darker rings.
void paintShadowedPanel(QPainter& painter, const QSize& size, int shadow, const QColor& panel,
                        double ringRadius, double panelRadius, int ringGrey = 30);
