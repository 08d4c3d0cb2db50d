/*
 * Works out where and how bars, the step strip and the views are drawn, as arithmetic that paints
 * nothing and keeps no state between calls. A scale value becomes a distance along the bar, a
 * reversed bar turns that distance about its middle, and the label functions add the offsets of
 * the bar and its group. An unusable scale gives position -1, and the label functions take a
 * negative position as nothing to place. Readings are filtered by takeReading, whose count of held
 * ones belongs to the caller.
 */
#include "CalibBarRules.h"

#include <algorithm>
#include <cmath>

namespace calibbars {

namespace {

// Drawn length of a zone below which it is widened: three handle lengths.
constexpr float kNarrowZonePx = 48.0F;
// Pixels a narrow zone grows at each end.
constexpr float kZoneGrowPx = 8.0F;
// Length of the handle along the axis.
constexpr float kHandleLengthPx = 16.0F;

int truncToInt(float value)
{
    return static_cast<int>(std::trunc(value));
}

// An along-axis coordinate after the 180-degree turn about the widget centre.
int mirrorAlong(int along, const BarGeometry& bar)
{
    // Halving in integers puts the turn on a whole pixel: length 101 gives 100 - along, so 30
    // lands on 70. mirrorRect rounds its centre the same way.
    return 2 * (bar.length() / 2) - along;
}

// A rectangle given along and across the axis, in widget coordinates.
QRect barRect(int along, int length, int across, int thickness, const BarGeometry& bar)
{
    return bar.horizontal ? QRect(along, across, length, thickness)
                          : QRect(across, along, thickness, length);
}

// A rectangle turned by 180 degrees about (W/2, H/2), rounded to whole pixels.
QRect mirrorRect(const QRect& rect, const BarGeometry& bar)
{
    const int cx2 = 2 * (bar.size.width() / 2);
    const int cy2 = 2 * (bar.size.height() / 2);
    return QRect(cx2 - (rect.x() + rect.width()), cy2 - (rect.y() + rect.height()), rect.width(),
                 rect.height());
}

} // namespace

bool isUsableScale(int scaleMin, int scaleMax)
{
    return scaleMax > scaleMin;
}

// Both scale ends count as on the scale. On 0 to 100 with length 200, value 25 gives 50, or 150
// when reversed; 101 gives -1.
int valueToPos(int value, int scaleMin, int scaleMax, const BarGeometry& bar)
{
    if (!isUsableScale(scaleMin, scaleMax) || value < scaleMin || value > scaleMax) {
        return -1;
    }
    const float span = static_cast<float>(scaleMax - scaleMin);
    const float frac = static_cast<float>(value - scaleMin) / span;
    const int along = truncToInt(static_cast<float>(bar.length()) * frac);
    return bar.reversed ? mirrorAlong(along, bar) : along;
}

// Uses the zone's own bounds, not the widened ones, and does not check that they lie on the scale.
// Zone 25 to 50 on 0 to 100 with length 200 starts at 50, is 50 long and has its centre at 75, or
// 125 when reversed.
int zoneCentrePos(int start, int end, int scaleMin, int scaleMax, const BarGeometry& bar)
{
    if (!isUsableScale(scaleMin, scaleMax)) {
        return -1;
    }
    const float span = static_cast<float>(scaleMax - scaleMin);
    const float length = static_cast<float>(bar.length());
    const int from = truncToInt(static_cast<float>(start - scaleMin) / span * length);
    const int drawn = truncToInt(length * static_cast<float>(end - start) / span);
    const int along = from + drawn / 2;
    return bar.reversed ? mirrorAlong(along, bar) : along;
}

int zoneCentreValue(int start, int end)
{
    // Adding as double keeps two large ints from overflowing. The half is cut toward zero, so 2
    // and 5 give 3.
    return static_cast<int>(std::trunc((static_cast<double>(start) + end) * 0.5));
}

bool zoneCentreOnScale(int start, int end, int scaleMin, int scaleMax)
{
    const int centre = zoneCentreValue(start, end);
    return centre >= scaleMin && centre <= scaleMax;
}

// The result is in scale units and may reach past the scale ends. On 0 to 100 with length 200 a
// unit is 2 pixels, so zone 40 to 50 is 20 pixels long and too narrow; 8 pixels are 4 units, which
// gives 36 to 54.
ZoneBounds drawnZoneBounds(int start, int end, int scaleMin, int scaleMax, int length)
{
    if (!isUsableScale(scaleMin, scaleMax) || length <= 0) {
        return {start, end};
    }
    const auto pxPerUnit =
        static_cast<float>(static_cast<double>(length) / static_cast<double>(scaleMax - scaleMin));
    if (static_cast<float>(end - start) * pxPerUnit >= kNarrowZonePx) {
        return {start, end};
    }
    const float grow = kZoneGrowPx / pxPerUnit;
    return {truncToInt(static_cast<float>(start) - grow), truncToInt(static_cast<float>(end) + grow)};
}

int barThickness(int grooveThickness, const BarGeometry& bar)
{
    return std::max(0, std::min(grooveThickness, bar.extent()));
}

QRect grooveRect(int grooveThickness, const BarGeometry& bar)
{
    const int t = barThickness(grooveThickness, bar);
    return barRect(0, bar.length(), (bar.extent() - t) / 2, t, bar);
}

QRect zoneRect(int start, int end, int scaleMin, int scaleMax, int grooveThickness,
               const BarGeometry& bar)
{
    if (!isUsableScale(scaleMin, scaleMax)) {
        return {};
    }
    const ZoneBounds drawn = drawnZoneBounds(start, end, scaleMin, scaleMax, bar.length());
    const float span = static_cast<float>(scaleMax - scaleMin);
    const float length = static_cast<float>(bar.length());
    const int from = truncToInt(static_cast<float>(drawn.start - scaleMin) / span * length);
    const int drawnLength = truncToInt(length * static_cast<float>(drawn.end - drawn.start) / span);
    const int t = barThickness(grooveThickness, bar);
    const QRect rect = barRect(from, drawnLength, (bar.extent() - t) / 2, t, bar);
    // The turn comes last because widening and scaling work in unreversed coordinates.
    return bar.reversed ? mirrorRect(rect, bar) : rect;
}

QRectF handleRect(float shownValue, int scaleMin, int scaleMax, int grooveThickness,
                  const BarGeometry& bar)
{
    if (!isUsableScale(scaleMin, scaleMax)) {
        return {};
    }
    const float frac =
        (shownValue - static_cast<float>(scaleMin)) / static_cast<float>(scaleMax - scaleMin);
    // The travel is shortened by the handle's length, so the handle ends on the last pixel at full
    // scale: length 201 gives 184, and 184 + 16 is 200.
    const float lastPixel = static_cast<float>(bar.length() - 1);
    const double along = static_cast<double>((lastPixel - kHandleLengthPx) * frac);
    const int t = barThickness(grooveThickness, bar);
    const double across = (bar.extent() - t) / 2;
    return bar.horizontal ? QRectF(along, across, kHandleLengthPx, t)
                          : QRectF(across, along, t, kHandleLengthPx);
}

// Target wins over done, but needs the value strictly between the bounds; a value exactly on a
// bound leaves Done or Plain.
ZoneLook zoneLook(const ValidPos& zone, float shownValue, bool handleVisible)
{
    const bool holdsValue = static_cast<float>(zone.start) < shownValue &&
                            shownValue < static_cast<float>(zone.end);
    if (zone.target && holdsValue && handleVisible) {
        return ZoneLook::Target;
    }
    return zone.done ? ZoneLook::Done : ZoneLook::Plain;
}

// The bounds count here, unlike in zoneLook: for zone 20 to 30, value 20 is inside.
bool doneIconInside(const ValidPos& zone, float shownValue)
{
    return static_cast<float>(zone.start) <= shownValue && shownValue <= static_cast<float>(zone.end);
}

// Shares zoneLook's strict bounds, but asks whether the zone is visible, not the handle.
bool handleInTarget(const std::map<int, ValidPos>& zones, float shownValue)
{
    return std::any_of(zones.begin(), zones.end(), [shownValue](const auto& entry) {
        const ValidPos& zone = entry.second;
        return zone.visible && zone.target && static_cast<float>(zone.start) < shownValue &&
               shownValue < static_cast<float>(zone.end);
    });
}

bool handleDrawn(bool handleVisible, const std::map<int, ValidPos>& zones)
{
    return handleVisible && !zones.empty();
}

std::vector<Tick> scaleTicks(int scaleMin, int scaleMax)
{
    std::vector<Tick> ticks;
    // The wide type keeps the offsets and the increment from overflowing near the int limits.
    // Ticks stay 5 units off both ends: 0 to 30 gives 5, 10, 15, 20 and 25, and a span under 10
    // gives none.
    for (long long i = static_cast<long long>(scaleMin) + 5; i <= static_cast<long long>(scaleMax) - 5;
         ++i) {
        if (i % 10 == 0) {
            ticks.push_back({static_cast<int>(i), true});
        } else if (i % 5 == 0) {
            ticks.push_back({static_cast<int>(i), false});
        }
    }
    return ticks;
}

ReadingOutcome takeReading(float reading, float targetValue, int scaleMin, int scaleMax,
                           int& outOfScaleCount)
{
    ReadingOutcome outcome;
    // This test must come first: NaN fails every comparison below and would come out as a changed
    // value.
    if (std::isnan(reading)) {
        // A failed measurement: nothing to show, and it does not count as
        // out of scale.
        outcome.dropped = true;
        outcome.value = targetValue;
        return outcome;
    }
    const auto low = static_cast<float>(scaleMin);
    const auto high = static_cast<float>(scaleMax);
    const bool outOfScale = reading < low || reading > high;
    // Stray readings keep the old target until the limit is reached; the next one is clamped and
    // accepted. On 0 to 100 with target 50, a repeated 130 ends as a change to 100.
    if (outOfScale && outOfScaleCount < kHeldOutOfScaleReadings) {
        ++outOfScaleCount;
        outcome.dropped = true;
        outcome.value = targetValue;
        return outcome;
    }
    outcome.value = std::clamp(reading, low, high);
    // Returning here leaves the count as it is; only a real change sets it back to zero.
    if (std::fabs(targetValue - outcome.value) <= 0.000001F) {
        return outcome;
    }
    outOfScaleCount = 0;
    outcome.changed = true;
    return outcome;
}

StepLook stepLook(int key, int currentStep)
{
    if (key < currentStep) {
        return StepLook::Done;
    }
    return key == currentStep ? StepLook::Current : StepLook::Future;
}

std::vector<StepSegment> stepSegments(const std::vector<int>& order,
                                      const std::map<int, QString>& texts, int stepCount,
                                      int gap, const QSize& size)
{
    std::vector<StepSegment> segments;
    if (stepCount < 1 || size.isEmpty()) {
        return segments;
    }
    const float seg = static_cast<float>(size.width()) / static_cast<float>(stepCount);
    const float top = 0.0F;
    const auto bottom = static_cast<float>(size.height() - 1);
    const float halfHeight = static_cast<float>(size.height()) / 2.0F;
    const float k = halfHeight * std::tan(30.0F * 3.14159265F / 180.0F);
    const float midY = top + halfHeight;
    int position = 0;
    for (const int key : order) {
        // A key without text does not advance position, so it leaves no hole in the strip.
        if (texts.find(key) == texts.end()) {
            continue;
        }
        // With 3 steps in 300 by 40 and gap 4, the second segment runs from 104 to 200. Its notch
        // at about 115.5 lies 4 pixels right of the first one's tip at 111.5.
        const float x0 = static_cast<float>(position) * seg + (position > 0 ? static_cast<float>(gap) : 0.0F);
        const float x1 = static_cast<float>(position + 1) * seg;
        StepSegment segment;
        segment.key = key;
        segment.position = position;
        // The first segment has a straight left edge, and the one at stepCount - 1 a straight
        // right edge.
        if (position > 0) {
            segment.shape << QPointF(x0 + k, midY);
        }
        segment.shape << QPointF(x0, top) << QPointF(x1, top);
        if (position < stepCount - 1) {
            segment.shape << QPointF(x1 + k, midY);
        }
        segment.shape << QPointF(x1, bottom) << QPointF(x0, bottom);
        segment.content = QRect(truncToInt(x0), truncToInt(top), truncToInt(x1 - x0), truncToInt(bottom - top));
        segments.push_back(segment);
        ++position;
    }
    return segments;
}

QString heightLabelText(float centreMm)
{
    // Both steps cut off the remainder, so 347.9 reads 34cm.
    return QString::number(static_cast<int>(centreMm) / 10) + QStringLiteral("cm");
}

// Each view is a square on its holder's shorter side, pushed toward the other view. Holders 400 by
// 300 at x 0 and x 410 put the views at 100 and 410. The tilt group is centred over both holders,
// at 405 - 150 = 255, but takes its width from the left view.
FrameLayout layoutTwoViews(const FrameLayoutInput& in)
{
    FrameLayout out;
    const QRect& h1 = in.leftHolder;
    const QRect& h2 = in.rightHolder;
    const int side1 = std::min(h1.width(), h1.height());
    const int side2 = std::min(h2.width(), h2.height());
    out.leftView = QRect(h1.x() + h1.width() - side1, h1.y() + h1.height() / 2 - side1 / 2, side1, side1);
    out.rightView = QRect(h2.x(), h2.y() + h2.height() / 2 - side2 / 2, side2, side2);
    out.tiltGroupWidth = side1;
    out.sideGroupHeight = side1;
    out.pitchGroupPos = QPoint(out.leftView.x() - in.barGap - in.pitchGroupWidth, out.leftView.y());
    out.heightGroupPos = QPoint(h2.x() + in.barGap + side2, out.rightView.y());
    out.tiltGroupPos = QPoint((h1.x() + h2.x() + h2.width()) / 2 - out.tiltGroupWidth / 2,
                              out.leftView.y() - in.tiltGap - in.tiltGroupHeight);
    return out;
}

// Reads only leftHolder, centres the square in it and does not set rightView.
FrameLayout layoutOneView(const FrameLayoutInput& in)
{
    FrameLayout out;
    const QRect& h = in.leftHolder;
    const int side = std::min(h.width(), h.height());
    out.leftView = QRect(h.x() + (h.width() - side) / 2, h.y() + (h.height() - side) / 2, side, side);
    out.tiltGroupWidth = side;
    out.sideGroupHeight = side;
    out.tiltGroupPos = QPoint(out.leftView.x(), out.leftView.y() - in.tiltGap - in.tiltGroupHeight);
    out.pitchGroupPos = QPoint(out.leftView.x() - in.barGap - in.pitchGroupWidth, out.leftView.y());
    out.heightGroupPos = QPoint(out.leftView.x() + side + in.barGap, out.leftView.y());
    return out;
}

// The label is centred on pos, which counts from the bar's start: pos 50, group x 100, bar x 10
// and label width 40 give 140. A negative pos leaves out untouched.
bool tiltLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                  int labelGap, QPoint& out)
{
    if (pos < 0) {
        return false;
    }
    out = QPoint(pos + groupPos.x() + barRect.x() - label.width() / 2,
                 groupPos.y() + barRect.bottom() + labelGap);
    return true;
}

bool pitchLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                   int labelGap, QPoint& out)
{
    if (pos < 0) {
        return false;
    }
    out = QPoint(groupPos.x() + barRect.right() + labelGap,
                 pos + groupPos.y() + barRect.y() - label.height() / 2);
    return true;
}

// The label's width is subtracted too, because it stands left of the bar and out is its top-left
// corner.
bool heightLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                    int labelGap, QPoint& out)
{
    if (pos < 0) {
        return false;
    }
    out = QPoint(groupPos.x() + barRect.left() - labelGap - label.width(),
                 pos + groupPos.y() + barRect.y() - label.height() / 2);
    return true;
}

// With two views the strip also crosses the space between them; with one, rightView is not used.
QRect hintStripRect(const QRect& leftView, const QRect& rightView, bool singleView)
{
    const QRect& far = singleView ? leftView : rightView;
    return QRect(leftView.left(), leftView.bottom() - kHintStripHeight, far.right() - leftView.left(),
                 kHintStripHeight);
}

} // namespace calibbars
