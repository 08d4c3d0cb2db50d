#pragma once

#include "ScanParamThreshold.h"

#include <QColor>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

// How the scanning-distance gauge spreads a depth histogram over its five
// zones (too close, best, good, rather far, too far) and where its bars and
// distance marks go. Plain functions, no widget.
namespace gaugerules {

constexpr int kZones = 5;
constexpr int kBins = 40;
constexpr int kMarks = 6;

using ZoneCounts = std::array<std::array<std::int64_t, kBins>, kZones>;
using ZoneValues = std::array<std::array<double, kBins>, kZones>;

// First and last entry of the depth histogram that bin n of a zone covers
// (last < first: the bin covers nothing).
struct BinSpan
{
    int first = 0;
    int last = -1;
};

BinSpan binSpan(const ScanParamThreshold& record, int zone, int bin);

// The result of one depth histogram: the bin counts of every zone, the
// total number of samples and the zone that holds most of the counted ones
// (the lowest zone on a tie).
struct Binning
{
    ZoneCounts counts{};
    std::int64_t total = 0;
    int dominantZone = 0;
};

// Entry i of histogram holds the samples measured at i mm. A bin counts the
// entries of its span when the span lies inside 0 ... size - 2 (the last
// entry never counts), else 0.
Binning binDepthHistogram(const std::vector<int>& histogram, const ScanParamThreshold& record);

// The counts divided by the largest count of all zones (all 0 when that
// is 0).
ZoneValues normalise(const ZoneCounts& counts);

// Bar colour when the zone holds most samples: orange for 0 and 3, green
// for 1 and 2, red for 4.
QColor zoneColor(int zone);

// The six distance marks top to bottom, in mm: zminRange, dmin, the two
// thirds between dmin and dmax (rounded up), dmax, zmaxRange.
std::array<int, kMarks> scaleMarks(const ScanParamThreshold& record);

// Bar i of a histogram widget of width w and height h showing value
// (0 ... 1): anchored at the right edge, at most 0.9 w long, h / 40 high.
QRect histogramBar(int index, double value, int width, int height);

// The width of the distance-mark column: the widest mark text (measured in
// its own font) plus 2, never below the 42 the column is drawn for.
int scaleLabelWidth(const std::array<int, kMarks>& textWidths);

// The pixel size a zone word is painted in: 14, or smaller when its run
// (text advance at 14 px) is longer than the row or its line (height at
// 14 px) wider than the column, so that the whole word shows; never below 8.
int wordPixelSize(int advanceAt14, int lineHeightAt14, int rowLength, int columnWidth);

} // namespace gaugerules
