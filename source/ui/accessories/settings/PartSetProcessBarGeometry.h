#pragma once

#include <QRect>
#include <QString>

// Where things lie on the turntable value bar (PartSetProcessBar) of a given
// width and height, for a left end value L and a right end value R in either
// order (L > R on the speed bars). When L equals R every value sits at the
// left end and every position reads as L.
namespace partbar {

// x of the handle for a value: (width - 16) x (value - L) / (R - L).
double handleX(int value, int width, int left, int right);

// Value under x (mouse moves and releases): left of 0 exactly L, right of
// width - 10 exactly R, in between x x (R - L) / (width - 10) + L truncated
// toward zero.
int valueAtX(int x, int width, int left, int right);

// The rectangle a press must hit to start a drag: 36 x 47 around the
// handle, left edge (width - 10) x (value - L) / (R - L) - 15 truncated, top
// height / 2 - 24.
QRect handleHitRect(int value, int width, int height, int left, int right);

// The 50 x 15 rectangle of the value text above the handle: left edge
// handleX - 20, kept within [0, width - 50]; top height / 2 - 25.
QRect valueTextRect(double handleX, int width, int height);

// "%1" for plain numbers, else "%1°" for degrees, else "%1s/r".
QString valueText(int value, bool plainNumber, bool degreeUnit);

} // namespace partbar
