/*
 * Checks the frame's layout, light, naming and picture-turn rules as plain functions, without a
 * window, a project or a renderer. Each test feeds a table or a full sweep of inputs to one
 * function of framerules and compares the returned value. The tests share no state, so their order
 * does not matter, and a failing row prints its own input.
 */
#include "FrameRules.h"

#include <utility>
#include <gtest/gtest.h>

namespace {

using framerules::ViewVisibility;

TEST(FrameRules, ViewLayoutByWorkAndAlignMode)
{
    constexpr ViewVisibility H = ViewVisibility::Hidden;
    constexpr ViewVisibility S = ViewVisibility::Shown;
    constexpr ViewVisibility K = ViewVisibility::Kept;
    struct Case
    {
        int workMode;
        int alignMode;
        framerules::ViewLayout layout; // main, feature, upper, lower, result
    };
    // In work mode 3 the align mode decides: 0 shows the feature view alone, while 1 and -1 both
    // show the result view and leave upper and lower as they were. Modes 0, 7 and -1 hide all
    // five, so an unknown mode must not fall through to a visible layout.
    const Case cases[] = {
        {0, 0, {H, H, H, H, H}},  {1, 0, {S, H, H, H, H}},  {2, 1, {S, H, H, H, H}},
        {4, -1, {S, H, H, H, H}}, {3, 0, {H, S, H, H, H}},  {3, 1, {H, H, K, K, S}},
        {3, -1, {H, H, K, K, S}}, {7, 0, {H, H, H, H, H}},  {-1, 1, {H, H, H, H, H}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framerules::viewLayout(c.workMode, c.alignMode), c.layout)
            << "work mode " << c.workMode << ", align mode " << c.alignMode;
    }
}

// Never shown unless asked for: a layout change hides it (the light sphere
// stayed on after a fusion while the light was off).
TEST(FrameRules, LightDirectionOnlyWhenAskedInEditWithoutToolOrWithClick)
{
    // The sweep covers 2 x 5 x 6 = 60 combinations, and just two of them expect true: asked, mode
    // 2, selector 0 or 5.
    for (bool asked : {false, true}) {
        for (int mode = 0; mode <= 4; ++mode) {
            for (int selector = 0; selector <= 5; ++selector) {
                const bool expected = asked && mode == 2 && (selector == 0 || selector == 5);
                EXPECT_EQ(framerules::lightDirectionVisible(asked, mode, selector), expected)
                    << asked << "/" << mode << "/" << selector;
            }
        }
    }
}

TEST(FrameRules, MergeNameTakesTheFirstFreeCounter)
{
    struct Case
    {
        QStringList names;
        QString expected;
    };
    QStringList upTo99;
    for (int i = 1; i <= 99; ++i) {
        // Two digits are a minimum width: 1 gives Merge_01 and 99 gives Merge_99, so the next name
        // simply grows to Merge_100.
        upTo99 << QStringLiteral("Merge_%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    const Case cases[] = {
        {{}, QStringLiteral("Merge_01")},
        {{QStringLiteral("Merge_01"), QStringLiteral("Merge_02")}, QStringLiteral("Merge_03")},
        {{QStringLiteral("Merge_02")}, QStringLiteral("Merge_01")},
        {{QStringLiteral("merge_01")}, QStringLiteral("Merge_01")}, // case-sensitive
        {upTo99, QStringLiteral("Merge_100")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framerules::mergeModelName(c.names), c.expected) << c.names.join(',').toStdString();
    }
}

TEST(FrameRules, FramePictureTurnsBySeries)
{
    // The last row guards against plain bit masking: -1 has every bit set and would mask to
    // 0xF0000, which turns by -90, yet 0 is expected.
    const std::pair<int, int> cases[] = {{0x40000, 90}, {0xC0000, 90}, {0xF0000, -90}, {0x10000, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(framerules::framePictureTurn(c.first), c.second) << std::hex << c.first;
    }
}

} // namespace
