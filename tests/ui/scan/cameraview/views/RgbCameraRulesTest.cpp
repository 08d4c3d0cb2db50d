/*
 * Checks the calculations behind the colour camera's controls as plain functions, with neither a
 * device nor a widget. Each test walks a table of inputs and expected results, and its
 * SCOPED_TRACE names the failing row by its inputs. Covered are the mapping between exposure and
 * slider, the metering rectangle, what a scanner series and its firmware offer, the key steps and
 * which controls are enabled. The functions keep no state between calls here, so rows can be added
 * or reordered freely.
 */
#include "RgbCameraRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rgbrulestest {

using namespace rgbrules;

// The mapping is linear in both directions. Position 50 of 0..100 over 10..1000 writes 10 + 990 *
// 0.5 = 505, and a device value of 257.5 lies 247.5 / 990 = 0.25 of the way up, so the slider
// shows 25. The two directions use separate inputs in a row, so a row is not a round trip.
TEST(RgbCameraRules, ExposureMappingBothWays)
{
    struct Case
    {
        float minimum, maximum;
        int position;      // slider position written
        float written;     // device value expected
        float readBack;    // device value read
        int shown;         // slider position expected
    };
    const Case cases[] = {
        {10.0f, 1000.0f, 50, 505.0f, 257.5f, 25},
        {10.0f, 1000.0f, 0, 10.0f, 10.0f, 0},
        {10.0f, 1000.0f, 100, 1000.0f, 1000.0f, 100},
        // A device value outside its own range stays on the slider.
        {10.0f, 1000.0f, 100, 1000.0f, 5000.0f, 100},
        {10.0f, 1000.0f, 100, 1000.0f, 0.0f, 0},
        // Equal bounds: the minimum both ways, never a division by zero.
        {100.0f, 100.0f, 50, 100.0f, 257.5f, 0},
        {0.0f, 0.0f, 70, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " p=" << c.position);
        const float written = exposureFromPosition(c.position, c.minimum, c.maximum, 0, 100);
        EXPECT_TRUE(std::isfinite(written));
        EXPECT_FLOAT_EQ(written, c.written);
        EXPECT_EQ(positionFromExposure(c.readBack, c.minimum, c.maximum, 0, 100), c.shown);
    }
    // A slider without span writes the minimum and shows its minimum.
    EXPECT_FLOAT_EQ(exposureFromPosition(5, 10.0f, 1000.0f, 5, 5), 10.0f);
    // With both slider ends at 5 there is one position to show, so even a mid-range exposure of
    // 500 gives 5.
    EXPECT_EQ(positionFromExposure(500.0f, 10.0f, 1000.0f, 5, 5), 5);
    // NaN compares false with everything, so a clamp made of comparisons lets it through, and
    // converting it to int is undefined in C++. The expected answer is the slider's minimum.
    EXPECT_EQ(positionFromExposure(NAN, 10.0f, 1000.0f, 0, 100), 0);
}

TEST(RgbCameraRules, MeteringRectangleInPercent)
{
    struct Case
    {
        int width, height, rotation;
        bool ok;
        RoiPercent expected;
    };
    // A QRect built from two points includes both corners, so right is 127 and bottom is 95.
    // Upright, the edges are 64 * 100 / 640 = 10, 48 * 100 / 480 = 10, 127 * 100 / 640 = 19.8 and
    // 95 * 100 / 480 = 19.8, with fractions dropped. At 90 and 270 degrees the divisors swap but
    // the coordinates do not: 64 * 100 / 480 gives 13 and 48 * 100 / 640 gives 7.
    const QRect rect(QPoint(64, 48), QPoint(127, 95));
    const Case cases[] = {
        {640, 480, 0, true, {10, 10, 19, 19}},
        {640, 480, 180, true, {10, 10, 19, 19}},
        {640, 480, 90, true, {13, 7, 26, 14}},   // divisors 480 and 640
        {640, 480, 270, true, {13, 7, 26, 14}},
        {0, 480, 0, false, {}},
        {640, 0, 90, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r" << c.rotation);
        // Starting from -1 makes a refused call visible: with a zero width or height the function
        // returns false and left must still hold -1.
        RoiPercent roi{-1, -1, -1, -1};
        ASSERT_EQ(roiPercent(rect, c.width, c.height, c.rotation, roi), c.ok);
        if (!c.ok) {
            EXPECT_EQ(roi.left, -1);
            continue;
        }
        EXPECT_EQ(roi.left, c.expected.left);
        EXPECT_EQ(roi.top, c.expected.top);
        EXPECT_EQ(roi.right, c.expected.right);
        EXPECT_EQ(roi.bottom, c.expected.bottom);
    }
}

TEST(RgbCameraRules, WhiteBalanceBySeriesAndFirmware)
{
    struct Case
    {
        int series;
        const char* firmware;
        bool supported;
        int reason;
    };
    const Case cases[] = {
        {0x90000, "3.2.07.9", false, 1},  {0x90000, "3.2.08.0", true, 0},  {0x90000, "v3.2.10.20240105", true, 0},
        {0xb0000, "3.1.99.99", false, 1}, {0x100000, "3.2.8", true, 0},    {0x90000, "", false, 1},
        {0xc0000, "", true, 0},           {0xd0000, "1.0", true, 0},       {0xe0000, "1.0", true, 0},
        {0xf0000, "1.0", true, 0},        {0x200000, "1.0", true, 0},      {0x40000, "9.9.9.9", false, 0},
        {0, "3.2.08.0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.series << " " << c.firmware);
        const WhiteBalanceSupport support = whiteBalanceSupport(c.series, QString::fromLatin1(c.firmware));
        EXPECT_EQ(support.supported, c.supported);
        EXPECT_EQ(support.unsupportedReason, c.reason);
    }
    // Fractions of a device bound are dropped, not rounded: 6500.9 becomes 6500. The page step of
    // 370 is a tenth of the resulting span, 6500 - 2800 = 3700.
    const WhiteBalanceRange range = whiteBalanceRange(2800.5f, 6500.9f);
    EXPECT_EQ(range.minimum, 2800);
    EXPECT_EQ(range.maximum, 6500);
    EXPECT_EQ(range.singleStep, 10);
    EXPECT_EQ(range.pageStep, 370);
}

TEST(RgbCameraRules, FillLightBySeries)
{
    struct Case
    {
        int series;
        bool laterBatch;
        bool available;
        int onCommand;
        bool followsPreview;
        bool luminance;
    };
    // The later batch matters for 0xe0000, where it makes the light available; it does not help
    // 0x40000. The two series whose light follows the preview, 0xd0000 and 0xe0000, are also the
    // ones switched on with command 0 instead of 1.
    const Case cases[] = {
        {0x90000, false, true, 1, false, false},  {0xb0000, false, true, 1, false, false},
        {0xc0000, false, true, 1, false, false},  {0xd0000, false, true, 0, true, true},
        {0xe0000, false, false, 0, true, false},  {0xe0000, true, true, 0, true, false},
        {0xf0000, false, true, 1, false, false},  {0x100000, false, true, 1, false, false},
        {0x200000, false, false, 1, false, false}, {0x40000, true, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.series);
        EXPECT_EQ(lightFlashAvailable(c.series, c.laterBatch), c.available);
        EXPECT_EQ(lightCommand(c.series, true), c.onCommand);
        // Switching off is command 3 in each row, even where no light is available.
        EXPECT_EQ(lightCommand(c.series, false), 3);
        EXPECT_EQ(lightFollowsPreview(c.series), c.followsPreview);
        EXPECT_EQ(setsLightLuminance(c.series), c.luminance);
    }
    // These strings must match letter by letter, spelling included: the view's tests look up the
    // tab bar by the very name expected here for 0x90000. An unknown series such as 0 gets the
    // ordinary names.
    EXPECT_EQ(tabBarName(0x200000), "TovanRgbFuncTabBar");
    EXPECT_EQ(functionBarName(0x200000), "TovanRgbFunciotnBtnBar");
    EXPECT_EQ(tabBarName(0x90000), "RgbFuncTabBar");
    EXPECT_EQ(functionBarName(0), "RgbFunciotnBtnBar");
}

TEST(RgbCameraRules, ExposureKeysAndEnabledControls)
{
    struct KeyCase
    {
        bool locked, autoOn;
        int position, delta;
        KeyStep::Kind kind;
        int result;
    };
    // The checks have an order: a locked control ignores the key silently, even in automatic mode,
    // and automatic mode answers with a tip before any step. A limit blocks just the direction
    // that would cross it, so 100 with -1 still gives 99. A refused key returns the position
    // unchanged.
    const KeyCase keys[] = {
        {true, false, 50, 1, KeyStep::Ignored, 50},    {true, true, 50, 1, KeyStep::Ignored, 50},
        {false, true, 50, 1, KeyStep::AutoTip, 50},    {false, false, 100, 1, KeyStep::AtMaximum, 100},
        {false, false, 0, -1, KeyStep::AtMinimum, 0},  {false, false, 50, 1, KeyStep::Increased, 51},
        {false, false, 50, -1, KeyStep::Decreased, 49}, {false, false, 100, -1, KeyStep::Decreased, 99},
    };
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(testing::Message() << k.locked << k.autoOn << " " << k.position << "+" << k.delta);
        const KeyStep step = exposureKeyStep(k.locked, k.autoOn, k.position, k.delta, 0, 100);
        EXPECT_EQ(step.kind, k.kind);
        EXPECT_EQ(step.position, k.result);
    }

    struct StateCase
    {
        bool locked, autoExposure, autoWb;
        bool exposureSlider, exposureAuto, wbSlider, wbAuto, look;
    };
    // Locking disables everything whatever the automatic flags say. Unlocked, each slider is
    // enabled exactly when its own automatic mode is off, while both automatic buttons stay usable
    // so that the user can switch back.
    const StateCase states[] = {
        {true, true, true, false, false, false, false, false},
        {true, false, false, false, false, false, false, false},
        {false, true, true, false, true, false, true, true},
        {false, false, true, true, true, false, true, true},
        {false, true, false, false, true, true, true, true},
    };
    for (const StateCase& s : states) {
        SCOPED_TRACE(testing::Message() << s.locked << s.autoExposure << s.autoWb);
        const ControlStates c = controlStates(s.locked, s.autoExposure, s.autoWb);
        EXPECT_EQ(c.exposureSlider, s.exposureSlider);
        EXPECT_EQ(c.exposureAuto, s.exposureAuto);
        EXPECT_EQ(c.whiteBalanceSlider, s.wbSlider);
        EXPECT_EQ(c.whiteBalanceAuto, s.wbAuto);
        EXPECT_EQ(c.autoLook, s.look);
    }
}

} // namespace rgbrulestest
