/*
 * Turns a depth histogram and a threshold record into the numbers the distance gauge draws.
 * binDepthHistogram asks binSpan for the entries of each bin and sums them, normalise scales the
 * sums to fractions, and histogramBar turns a fraction into a rectangle. The functions keep no
 * state.
 */
#include "DistanceGaugeRules.h"

#include <algorithm>
#include <cmath>

namespace gaugerules {

namespace {

int truncated(double v)
{
    return static_cast<int>(std::trunc(v));
}

} // namespace

// With dmin 300 and dmax 600 the middle step is 2.52, so in zone 2 bin 0 covers 400 to 402 and bin
// 1 covers 403 to 405. A zone outside 0 to 4 keeps the empty span 0 to -1.
BinSpan binSpan(const ScanParamThreshold& r, int zone, int bin)
{
    const double dmin = r.dmin;
    const double dmax = r.dmax;
    const double n = bin;
    // Forty steps of 0.0084 make 0.336 of the range, slightly more than the third between two zone
    // starts.
    const double middleStep = (dmax - dmin) * 0.0084;
    BinSpan span;
    switch (zone) {
    case 0: {
        const double lo = r.zminRange < r.dmin ? r.zminRange : 0.0;
        const double s = (dmin - lo) * 0.025;
        span.first = truncated(lo + n * s);
        span.last = truncated(std::ceil(lo + (n + 1) * s) - 1);
        break;
    }
    case 1:
        span.first = truncated(dmin + n * middleStep);
        span.last = truncated(std::ceil(dmin + (n + 1) * middleStep) - 1);
        break;
    case 2:
    case 3: {
        const double b = dmin + (dmax - dmin) * (zone == 2 ? 0.3333333 : 0.6666666);
        span.first = truncated(std::ceil(b + n * middleStep));
        span.last = truncated(std::ceil(b + (n + 1) * middleStep) - 1);
        break;
    }
    case 4: {
        // Without a zmaxRange beyond dmax the zone is 200 long, in steps of 5.
        const double hi = r.zmaxRange > r.dmax ? r.zmaxRange : dmax + 200;
        const double s = (hi - dmax) * 0.025;
        span.first = truncated(dmax + n * s);
        span.last = truncated(std::ceil(dmax + (n + 1) * s) - 1);
        break;
    }
    default:
        break;
    }
    return span;
}

Binning binDepthHistogram(const std::vector<int>& histogram, const ScanParamThreshold& record)
{
    Binning result;
    for (const int entry : histogram) {
        result.total += entry;
    }
    // Signed, so an empty histogram gives -2 and no span fits; 1001 entries give 999.
    const int lastCounted = static_cast<int>(std::min<std::size_t>(histogram.size(), INT32_MAX)) - 2;
    std::array<std::int64_t, kZones> sums{};
    for (int zone = 0; zone < kZones; ++zone) {
        for (int bin = 0; bin < kBins; ++bin) {
            const BinSpan span = binSpan(record, zone, bin);
            std::int64_t count = 0;
            // A span reaching past either end counts 0 instead of being cut, which also keeps the
            // index valid.
            if (span.first >= 0 && span.last <= lastCounted && span.first <= span.last) {
                for (int i = span.first; i <= span.last; ++i) {
                    count += histogram[static_cast<std::size_t>(i)];
                }
            }
            result.counts[zone][bin] = count;
            sums[zone] += count;
        }
    }
    result.dominantZone = static_cast<int>(std::max_element(sums.begin(), sums.end()) - sums.begin());
    return result;
}

ZoneValues normalise(const ZoneCounts& counts)
{
    // One divisor for all zones keeps their bars comparable: counts 50 and 200 become 0.25 and 1.
    std::int64_t largest = 0;
    for (const auto& zone : counts) {
        largest = std::max(largest, *std::max_element(zone.begin(), zone.end()));
    }
    ZoneValues values{};
    if (largest == 0) {
        return values;
    }
    for (int zone = 0; zone < kZones; ++zone) {
        for (int bin = 0; bin < kBins; ++bin) {
            values[zone][bin] = static_cast<double>(counts[zone][bin]) / static_cast<double>(largest);
        }
    }
    return values;
}

QColor zoneColor(int zone)
{
    switch (zone) {
    case 1:
    case 2: return QColor(32, 210, 120);
    case 4: return QColor(255, 73, 75);
    default: return QColor(249, 126, 44);
    }
}

std::array<int, kMarks> scaleMarks(const ScanParamThreshold& r)
{
    // Computed as double so the thirds are not cut early: 300 and 700 give marks 434 and 567.
    const double span = static_cast<double>(r.dmax) - r.dmin;
    return {r.zminRange,
            r.dmin,
            static_cast<int>(std::ceil(r.dmin + span / 3)),
            static_cast<int>(std::ceil(r.dmin + 2 * span / 3)),
            r.dmax,
            r.zmaxRange};
}

QRect histogramBar(int index, double value, int width, int height)
{
    // The fraction is kept until each top is cut, so errors do not add up: height 100 puts bars at
    // 0, 2, 5 and 7.
    const float barHeight = static_cast<float>(height / 40.0);
    const double length = width * value * 0.9;
    const float top = static_cast<float>(index) * barHeight;
    return QRect(truncated(width - length), static_cast<int>(top), truncated(length), static_cast<int>(barHeight));
}

int scaleLabelWidth(const std::array<int, kMarks>& textWidths)
{
    int widest = 0;
    for (int w : textWidths) {
        widest = std::max(widest, w);
    }
    return std::max(42, widest + 2);
}

int wordPixelSize(int advanceAt14, int lineHeightAt14, int rowLength, int columnWidth)
{
    constexpr int kPreferred = 14;
    constexpr int kSmallest = 8;
    int size = kPreferred;
    // An advance of 40 in a row of 30 gives 14 * 30 / 40 = 10. The test for a positive advance
    // prevents division by zero when the row length is negative.
    if (advanceAt14 > rowLength && advanceAt14 > 0) {
        size = std::min(size, kPreferred * std::max(rowLength, 0) / advanceAt14);
    }
    if (lineHeightAt14 > columnWidth && lineHeightAt14 > 0) {
        size = std::min(size, kPreferred * std::max(columnWidth, 0) / lineHeightAt14);
    }
    return std::max(size, kSmallest);
}

} // namespace gaugerules
