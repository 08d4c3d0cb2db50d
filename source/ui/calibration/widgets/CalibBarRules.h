#pragma once

#include <QPoint>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <map>
#include <vector>

// The arithmetic behind the pose bars, the step bar and the pose indicator,
// free of any widget so that it can be checked without a display. Widgets
// paint and place only what these functions give.
namespace calibbars {

// --- Pose bar (slider): scale, zones and handle.

// A keyed zone on a bar's scale: where the measurement should be.
struct ValidPos
{
    int start = 0;       // scale units
    int end = 0;         // scale units; a zone exists only with start < end
    bool visible = false; // the zone is painted
    bool done = false;    // its data is collected: green, with a check icon
    bool target = false;  // the zone the value should reach
};

// Geometry of one bar: the widget's size, its axis and whether the picture is
// turned by 180 degrees about the widget's centre.
struct BarGeometry
{
    QSize size;
    bool horizontal = true;
    bool reversed = false;

    int length() const { return horizontal ? size.width() : size.height(); }
    int extent() const { return horizontal ? size.height() : size.width(); }
};

// A scale the bar can draw: max above min. Equal or inverted bounds have no
// length and are refused by the bar.
bool isUsableScale(int scaleMin, int scaleMax);

// Pixel along the axis of a value; -1 outside [scaleMin, scaleMax] or on a
// scale without length.
int valueToPos(int value, int scaleMin, int scaleMax, const BarGeometry& bar);

// Pixel along the axis of the middle of a zone (without the drawn widening);
// -1 on a scale without length.
int zoneCentrePos(int start, int end, int scaleMin, int scaleMax, const BarGeometry& bar);

// Centre of a zone in scale units as the bar announces it: trunc((start + end) / 2).
int zoneCentreValue(int start, int end);

// Whether that centre lies on the scale; a zone label is placed only then.
bool zoneCentreOnScale(int start, int end, int scaleMin, int scaleMax);

// The bounds a zone is drawn with: a zone drawn under 48 pixels (three handle
// lengths) long grows by 8 pixels at each end.
struct ZoneBounds
{
    int start = 0;
    int end = 0;
};
ZoneBounds drawnZoneBounds(int start, int end, int scaleMin, int scaleMax, int length);

// Thickness of groove, zones and handle across the axis.
int barThickness(int grooveThickness, const BarGeometry& bar);

// The groove: the whole length, thickness t centred across the axis.
QRect grooveRect(int grooveThickness, const BarGeometry& bar);

// The rectangle a zone is painted in, widened and (when reversed) mirrored.
QRect zoneRect(int start, int end, int scaleMin, int scaleMax, int grooveThickness,
               const BarGeometry& bar);

// The handle's rectangle before the painter is turned for a reversed bar.
QRectF handleRect(float shownValue, int scaleMin, int scaleMax, int grooveThickness,
                  const BarGeometry& bar);

// How a zone is coloured.
enum class ZoneLook { Plain, Done, Target };
ZoneLook zoneLook(const ValidPos& zone, float shownValue, bool handleVisible);

// Whether the done icon is the "value inside" one (start <= value <= end).
bool doneIconInside(const ValidPos& zone, float shownValue);

// Whether the handle sits inside a visible target zone (strict bounds).
bool handleInTarget(const std::map<int, ValidPos>& zones, float shownValue);

// Whether the handle is drawn: it is switched on and the bar holds a zone.
bool handleDrawn(bool handleVisible, const std::map<int, ValidPos>& zones);

// One tick of the scale: every 5 units from min + 5 to max - 5, major every 10.
struct Tick
{
    int value = 0;
    bool major = false;
};
std::vector<Tick> scaleTicks(int scaleMin, int scaleMax);

// Taking a reading. Out-of-scale readings are held off: up to eleven after
// the last change of the target are dropped, the twelfth is taken (clamped).
constexpr int kHeldOutOfScaleReadings = 11;

struct ReadingOutcome
{
    bool dropped = false; // held off as out of scale
    bool changed = false; // the target moves to value
    float value = 0.0F;   // the clamped reading
};

// outOfScaleCount is the bar's counter; it is updated as the bar keeps it.
ReadingOutcome takeReading(float reading, float targetValue, int scaleMin, int scaleMax,
                           int& outOfScaleCount);

// --- Step bar.

enum class StepLook { Done, Current, Future };
StepLook stepLook(int key, int currentStep);

// One drawn segment of the step bar.
struct StepSegment
{
    int key = 0;
    int position = 0;  // display position, keys without a text take none
    QPolygonF shape;   // arrow: notch on the left unless first, point on the right unless last
    QRect content;     // whole-pixel box for the text or the check icon
};

// Keys of order that have a text, laid out in a bar of the given size.
std::vector<StepSegment> stepSegments(const std::vector<int>& order,
                                      const std::map<int, QString>& texts, int stepCount,
                                      int gap, const QSize& size);

// --- Pose indicator: views, bar groups, labels and hint strip.

// The text of a height zone label: the zone's centre in millimetres in whole
// centimetres (truncated), with "cm".
QString heightLabelText(float centreMm);

struct FrameLayoutInput
{
    QRect leftHolder;
    QRect rightHolder;
    int barGap = 0;
    int tiltGap = 0;
    int pitchGroupWidth = 0;
    int tiltGroupHeight = 0;
};

struct FrameLayout
{
    QRect leftView;
    QRect rightView;      // empty with one view
    int tiltGroupWidth = 0;
    int sideGroupHeight = 0; // fixed height of the pitch and height groups
    QPoint tiltGroupPos;
    QPoint pitchGroupPos;
    QPoint heightGroupPos;
};

FrameLayout layoutTwoViews(const FrameLayoutInput& in);
FrameLayout layoutOneView(const FrameLayoutInput& in);

// Top-left corner of a scale or zone label. pos is the bar's answer
// (valueToPos or zoneCentrePos); with pos < 0 there is no new place.
// barRect is the bar's geometry inside its group, groupPos the group's place.
bool tiltLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                  int labelGap, QPoint& out);
bool pitchLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                   int labelGap, QPoint& out);
bool heightLabelPos(int pos, const QPoint& groupPos, const QRect& barRect, const QSize& label,
                    int labelGap, QPoint& out);

// The hint strip: the lowest 80 pixels of the views, from the left view's left
// edge to the right edge of the right view (or of the left view alone).
constexpr int kHintStripHeight = 80;
QRect hintStripRect(const QRect& leftView, const QRect& rightView, bool singleView);

} // namespace calibbars
