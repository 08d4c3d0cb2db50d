#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

// The arithmetic behind the calibration widgets, free of any widget so that it
// can be checked without a display: where markers land over a letterboxed
// picture, where the dots of a board grid go, how instruction texts wrap and
// how the scan light sweeps.
namespace calibwidgets {

// --- Markers over a picture shown letterboxed (scaled with its aspect ratio
// kept and centred in the widget). source: the picture as delivered;
// displayed: after scaling; widget: the widget's size.

// A rectangle in picture pixels mapped to widget coordinates (integer
// arithmetic). A source side of 0 maps that axis 1:1.
QRect imageRectToWidget(const QRect& imageRect, const QSize& source, const QSize& displayed,
                        const QSize& widget);

// The square around detected points (picture pixels) mapped to widget
// coordinates. With fewer than two points the box is widened by padWidth / 2
// and padHeight / 2 on each side. An empty list gives an empty rectangle.
QRect detectionRectToWidget(const std::vector<QPoint>& points, int padWidth, int padHeight,
                            const QSize& source, const QSize& displayed, const QSize& widget);

// --- The dot grid of a board's circle pattern.

struct DotGrid
{
    std::vector<QPoint> positions; // (column, row) relative to the smallest of each
    int rows = -1;
    int columns = -1;
};

// Points (column, row) moved so that the smallest column and row are 0; rows
// and columns spanned. An empty list gives rows = columns = -99999.
DotGrid normaliseGrid(const std::vector<QPoint>& points);

// Radius of each dot in a widget of the given size.
int dotRadius(const QSize& widget, int rows, int columns);

// Centre of each dot, in the grid's order. A grid one row high (or one column
// wide) has its dots centred on that axis. Empty for an empty grid.
std::vector<QPoint> dotCentres(const DotGrid& grid, const QSize& widget);

// --- Instruction texts.

// True when the language code is handled word by word, false for the
// languages wrapped between characters (zh_CN, zh_TW, ko_KR, ja).
bool wrapsAtSpaces(const QString& languageCode);

// Horizontal advance of a text in pixels.
using TextAdvance = std::function<int(const QString&)>;

// One paragraph with line breaks inserted so that no line is wider than
// avail, where that can be done: between words, or between characters.
QString wrapParagraph(const QString& paragraph, int avail, bool wrapAtSpaces,
                      const TextAdvance& advance);

// A text split at its line breaks (empty lines dropped), each paragraph
// wrapped, joined with line breaks again.
QString wrapTipText(const QString& text, int avail, bool wrapAtSpaces, const TextAdvance& advance);

// The characters of a caption one per line.
QString stackedText(const QString& text);

// --- The scan-light band.

constexpr double kLightSpeed = 0.15; // pixels per millisecond

// Height of the band in an overlay of the given height.
int lightBandHeight(int overlayHeight);

// Milliseconds one sweep from the top to the bottom takes; 0 when there is
// nothing to sweep.
int lightSweepMs(int overlayHeight, double speed = kLightSpeed);

// --- Video playback.

// Milliseconds between frames of a clip reporting fps frames per second;
// clips reporting under 1 fps play at 25.
int framePeriodMs(double fps);

// The part of a frame left after cutting margin pixels from every side; the
// whole frame when margin is 0 or more than the frame holds.
QRect cropRect(const QSize& frame, int margin);

} // namespace calibwidgets
