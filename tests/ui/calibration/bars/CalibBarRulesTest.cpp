// The arithmetic of the pose bars, the step bar and the pose indicator,
// without a display.

#include "CalibBarRules.h"

#include <QPolygonF>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace calibbars;

namespace {

BarGeometry horizontalBar(int w, int h, bool reversed = false)
{
    return {QSize(w, h), true, reversed};
}

BarGeometry verticalBar(int w, int h, bool reversed = false)
{
    return {QSize(w, h), false, reversed};
}

} // namespace

TEST(CalibBarRules, ValueToPosition)
{
    struct Case
    {
        int value;
        int min;
        int max;
        BarGeometry bar;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 100, horizontalBar(200, 30), 0},
        {50, 0, 100, horizontalBar(200, 30), 100},
        {100, 0, 100, horizontalBar(200, 30), 200},
        {101, 0, 100, horizontalBar(200, 30), -1},
        {-46, -45, 45, horizontalBar(450, 28), -1},
        {-30, -45, 45, horizontalBar(450, 28), 75},
        // Turned by 180 degrees: the minimum of an even-width bar lands on W.
        {0, 0, 100, horizontalBar(200, 30, true), 200},
        {100, 0, 100, horizontalBar(200, 30, true), 0},
        {25, 0, 100, horizontalBar(200, 30, true), 150},
        // Odd length: mirrored about the whole-pixel centre.
        {0, 0, 100, horizontalBar(201, 30, true), 200},
        // Vertical: along the height; a reversed height bar has its maximum on top.
        {1400, 1300, 1700, verticalBar(28, 400), 100},
        {1700, 1300, 1700, verticalBar(28, 400, true), 0},
        {1300, 1300, 1700, verticalBar(28, 400, true), 400},
        // A scale without length places nothing.
        {5, 5, 5, horizontalBar(200, 30), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueToPos(c.value, c.min, c.max, c.bar), c.expected)
            << "value " << c.value << " on " << c.min << ".." << c.max << " reversed " << c.bar.reversed;
    }
}

TEST(CalibBarRules, ZoneCentreAndDrawnRectangle)
{
    struct Case
    {
        int start;
        int end;
        int min;
        int max;
        BarGeometry bar;
        int centre;
        QRect drawn;
    };
    const Case cases[] = {
        // 2 units on a 100-unit scale 200 px long (4 px): drawn 20 px.
        {49, 51, 0, 100, horizontalBar(200, 30), 100, QRect(90, 0, 20, 30)},
        // 24 units (48 px) keep their bounds.
        {10, 34, 0, 100, horizontalBar(200, 30), 44, QRect(20, 0, 48, 30)},
        // 23 units (46 px) grow by 8 px at each end.
        {10, 33, 0, 100, horizontalBar(200, 30), 43, QRect(12, 0, 62, 30)},
        // Thickness: the groove's 30 within a 40 px bar, centred.
        {10, 40, 0, 100, horizontalBar(200, 40), 50, QRect(20, 5, 60, 30)},
        // Reversed: rectangle and centre mirrored about the widget centre.
        {10, 40, 0, 100, horizontalBar(200, 28, true), 150, QRect(120, 0, 60, 28)},
        // The reversed height bar of the capture page: 1500 +- 20 mm on 1380..1620.
        {1480, 1520, 1380, 1620, verticalBar(28, 480, true), 240, QRect(0, 200, 28, 80)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoneCentrePos(c.start, c.end, c.min, c.max, c.bar), c.centre)
            << c.start << ".." << c.end;
        EXPECT_EQ(zoneRect(c.start, c.end, c.min, c.max, 30, c.bar), c.drawn) << c.start << ".." << c.end;
    }
    EXPECT_EQ(zoneCentreValue(1480, 1520), 1500);
    EXPECT_EQ(zoneCentreValue(-3, 0), -1); // truncated towards zero
    EXPECT_EQ(zoneCentrePos(10, 20, 7, 7, horizontalBar(200, 30)), -1);
    EXPECT_TRUE(zoneCentreOnScale(1480, 1520, 1400, 1600));
    EXPECT_FALSE(zoneCentreOnScale(1680, 1720, 1400, 1600));
    EXPECT_FALSE(zoneCentreOnScale(1280, 1320, 1400, 1600));
}

TEST(CalibBarRules, HandleRectangleFollowsTheShownValue)
{
    // Last pixel 199, handle 16 long: it runs from 0 to 183.
    EXPECT_EQ(handleRect(0.0F, 0, 100, 30, horizontalBar(200, 30)), QRectF(0, 0, 16, 30));
    EXPECT_EQ(handleRect(100.0F, 0, 100, 30, horizontalBar(200, 30)), QRectF(183, 0, 16, 30));
    EXPECT_EQ(handleRect(50.0F, 0, 100, 30, verticalBar(40, 200)), QRectF(5, 91.5, 30, 16));
}

TEST(CalibBarRules, ReadingsOutOfScaleAreHeldElevenTimes)
{
    // Each row: reading, then what the bar holds afterwards.
    struct Step
    {
        float reading;
        bool changed;
        float target;
        int count;
    };
    std::vector<Step> steps;
    steps.push_back({50.0F, true, 50.0F, 0});
    for (int i = 1; i <= 11; ++i) {
        steps.push_back({150.0F, false, 50.0F, i}); // held off
    }
    steps.push_back({150.0F, true, 100.0F, 0});     // the twelfth: taken, clamped
    steps.push_back({-20.0F, false, 100.0F, 1});    // counting again after the change
    steps.push_back({40.0F, true, 40.0F, 0});       // an in-scale change resets the count
    steps.push_back({40.0000001F, false, 40.0F, 0}); // no change, count kept
    steps.push_back({std::numeric_limits<float>::quiet_NaN(), false, 40.0F, 0});

    float target = 0.0F;
    int count = 0;
    int row = 0;
    for (const Step& s : steps) {
        const ReadingOutcome out = takeReading(s.reading, target, 0, 100, count);
        if (out.changed) {
            target = out.value;
        }
        EXPECT_EQ(out.changed, s.changed) << "row " << row;
        EXPECT_FLOAT_EQ(target, s.target) << "row " << row;
        EXPECT_EQ(count, s.count) << "row " << row;
        ++row;
    }

    // After the twelfth reading equals the target (nothing changes), the count
    // stays at eleven and the next out-of-scale reading is taken at once.
    target = 100.0F;
    count = 11;
    const ReadingOutcome atMax = takeReading(130.0F, target, 0, 100, count);
    EXPECT_FALSE(atMax.dropped);
    EXPECT_FALSE(atMax.changed);
    EXPECT_EQ(count, 11);
}

TEST(CalibBarRules, ZoneAndHandleColours)
{
    const ValidPos target{10, 20, true, false, true};
    const ValidPos doneTarget{10, 20, true, true, true};
    const ValidPos plain{10, 20, true, false, false};
    struct Case
    {
        ValidPos zone;
        float shown;
        bool handleVisible;
        ZoneLook look;
    };
    const Case cases[] = {
        {target, 15.0F, true, ZoneLook::Target},
        {target, 10.0F, true, ZoneLook::Plain}, // bounds are strict
        {target, 15.0F, false, ZoneLook::Plain}, // hidden handle: no target colour
        {doneTarget, 15.0F, false, ZoneLook::Done},
        {doneTarget, 25.0F, true, ZoneLook::Done},
        {plain, 15.0F, true, ZoneLook::Plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoneLook(c.zone, c.shown, c.handleVisible), c.look) << c.shown;
    }
    EXPECT_TRUE(doneIconInside(doneTarget, 20.0F));
    EXPECT_FALSE(doneIconInside(doneTarget, 20.5F));

    std::map<int, ValidPos> zones{{0, plain}, {1, {30, 40, false, false, true}}};
    EXPECT_FALSE(handleInTarget(zones, 15.0F)); // not a target
    EXPECT_FALSE(handleInTarget(zones, 35.0F)); // target, but hidden
    zones[1].visible = true;
    EXPECT_TRUE(handleInTarget(zones, 35.0F));
    EXPECT_TRUE(handleDrawn(true, zones));
    EXPECT_FALSE(handleDrawn(true, {}));
    EXPECT_FALSE(handleDrawn(false, zones));
}

TEST(CalibBarRules, TicksEveryFiveUnitsInsideTheEnds)
{
    const std::vector<Tick> ticks = scaleTicks(-45, 45);
    ASSERT_EQ(ticks.size(), 17U); // -40 ... 40
    EXPECT_EQ(ticks.front().value, -40);
    EXPECT_TRUE(ticks.front().major);
    EXPECT_EQ(ticks[1].value, -35);
    EXPECT_FALSE(ticks[1].major);
    EXPECT_EQ(ticks.back().value, 40);
    EXPECT_TRUE(scaleTicks(0, 9).empty());
}

TEST(CalibBarRules, StepBarWalksItsKeys)
{
    const std::map<int, QString> texts{{0, "a"}, {1, "b"}, {3, "d"}, {4, "e"}, {7, "h"}};
    struct Case
    {
        std::vector<int> order;
        int stepCount;
        std::vector<int> keys;       // drawn, left to right
        std::vector<bool> hasPoint;  // a point into the next segment
    };
    const Case cases[] = {
        // Key 2 has no text: no hole, key 3 takes position 2.
        {{0, 1, 2, 3, 4}, 5, {0, 1, 3, 4}, {true, true, true, true}},
        // Five drawn keys: only the last position has a straight right edge.
        {{0, 1, 3, 4, 7}, 5, {0, 1, 3, 4, 7}, {true, true, true, true, false}},
        // One segment: straight on both sides.
        {{4}, 1, {4}, {false}},
        {{}, 5, {}, {}},
        {{0, 1}, 0, {}, {}}, // no count: nothing to divide
    };
    for (const Case& c : cases) {
        const std::vector<StepSegment> segs = stepSegments(c.order, texts, c.stepCount, 2, QSize(1000, 34));
        ASSERT_EQ(segs.size(), c.keys.size());
        for (size_t i = 0; i < segs.size(); ++i) {
            EXPECT_EQ(segs[i].key, c.keys[i]);
            EXPECT_EQ(segs[i].position, static_cast<int>(i));
            const bool notch = i > 0;
            EXPECT_EQ(segs[i].shape.size(), 4 + (notch ? 1 : 0) + (c.hasPoint[i] ? 1 : 0)) << "segment " << i;
        }
    }

    // Geometry of the second of five segments in a 1000 x 34 bar with gap 2.
    const std::vector<StepSegment> segs = stepSegments({0, 1}, texts, 5, 2, QSize(1000, 34));
    const double k = 17.0 * std::tan(3.14159265358979 / 6.0);
    const QPolygonF& second = segs[1].shape;
    EXPECT_NEAR(second[0].x(), 202.0 + k, 0.01); // the notch
    EXPECT_NEAR(second[0].y(), 17.0, 0.01);
    EXPECT_EQ(second[1], QPointF(202, 0));
    EXPECT_EQ(second[2], QPointF(400, 0));
    EXPECT_NEAR(second[3].x(), 400.0 + k, 0.01); // the point
    EXPECT_EQ(second[4], QPointF(400, 33));
    EXPECT_EQ(segs[1].content, QRect(202, 0, 198, 33));

    EXPECT_EQ(stepLook(0, 1), StepLook::Done);
    EXPECT_EQ(stepLook(1, 1), StepLook::Current);
    EXPECT_EQ(stepLook(2, 1), StepLook::Future);
}

TEST(CalibBarRules, IndicatorLayout)
{
    FrameLayoutInput in;
    in.barGap = 80;
    in.tiltGap = 52;
    in.pitchGroupWidth = 74;
    in.tiltGroupHeight = 74;

    // Two views: the left one right-aligned, the right one left-aligned.
    in.leftHolder = QRect(20, 126, 500, 400);
    in.rightHolder = QRect(520, 126, 500, 400);
    FrameLayout two = layoutTwoViews(in);
    EXPECT_EQ(two.leftView, QRect(120, 126, 400, 400));
    EXPECT_EQ(two.rightView, QRect(520, 126, 400, 400));
    EXPECT_EQ(two.sideGroupHeight, 400);
    EXPECT_EQ(two.tiltGroupWidth, 400);
    EXPECT_EQ(two.pitchGroupPos, QPoint(120 - 80 - 74, 126));
    EXPECT_EQ(two.heightGroupPos, QPoint(520 + 80 + 400, 126));
    EXPECT_EQ(two.tiltGroupPos, QPoint((20 + 520 + 500) / 2 - 200, 126 - 52 - 74));

    // Higher than wide: the view is as wide as its holder, centred vertically.
    in.leftHolder = QRect(0, 100, 300, 501);
    in.rightHolder = QRect(300, 100, 300, 501);
    two = layoutTwoViews(in);
    EXPECT_EQ(two.leftView, QRect(0, 100 + 250 - 150, 300, 300));

    // One view: centred in its holder; a wide holder gives a view of its height.
    in.leftHolder = QRect(20, 126, 1000, 400);
    const FrameLayout one = layoutOneView(in);
    EXPECT_EQ(one.leftView, QRect(320, 126, 400, 400));
    EXPECT_EQ(one.tiltGroupPos, QPoint(320, 126 - 52 - 74));
    EXPECT_EQ(one.pitchGroupPos, QPoint(320 - 80 - 74, 126));
    EXPECT_EQ(one.heightGroupPos, QPoint(320 + 400 + 80, 126));

    // The hint strip covers the lowest 80 pixels of the views.
    EXPECT_EQ(hintStripRect(QRect(120, 126, 400, 400), QRect(520, 126, 400, 400), false),
              QRect(120, 525 - 80, 919 - 120, 80));
    EXPECT_EQ(hintStripRect(QRect(320, 126, 400, 400), QRect(), true), QRect(320, 445, 399, 80));
}

TEST(CalibBarRules, LabelPlacesAndTexts)
{
    QPoint place(-7, -7);
    const QSize label(40, 20);
    // Tilt: centred under the bar, labelGap below it.
    ASSERT_TRUE(tiltLabelPos(75, QPoint(100, 50), QRect(0, 46, 400, 28), label, 12, place));
    EXPECT_EQ(place, QPoint(100 + 75 - 20, 50 + 73 + 12));
    // Pitch: right of the bar, centred on the value.
    ASSERT_TRUE(pitchLabelPos(200, QPoint(30, 126), QRect(38, 0, 28, 400), label, 12, place));
    EXPECT_EQ(place, QPoint(30 + 65 + 12, 126 + 200 - 10));
    // Height: left of the bar.
    ASSERT_TRUE(heightLabelPos(100, QPoint(1000, 126), QRect(0, 0, 28, 400), label, 12, place));
    EXPECT_EQ(place, QPoint(1000 - 12 - 40, 126 + 100 - 10));
    // No place on the bar: the label stays.
    place = QPoint(-7, -7);
    EXPECT_FALSE(heightLabelPos(-1, QPoint(1000, 126), QRect(0, 0, 28, 400), label, 12, place));
    EXPECT_EQ(place, QPoint(-7, -7));

    EXPECT_EQ(heightLabelText(1500.0F), QStringLiteral("150cm"));
    EXPECT_EQ(heightLabelText(1499.9F), QStringLiteral("149cm"));
    EXPECT_EQ(heightLabelText(95.0F), QStringLiteral("9cm"));
}
