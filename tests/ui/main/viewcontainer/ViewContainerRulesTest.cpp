/*
 * Pins down the rules that turn numbers, texts and maps into display settings: colours and
 * materials by type, the lighting direction as text, and the selector's parameters. Each test
 * calls functions of viewrules directly and shares no state with the others, so they can run in
 * any order. Out-of-range types appear beside the known ones to fix what the fallback gives.
 */
#include "ViewContainerRules.h"

#include <gtest/gtest.h>

namespace {

using viewrules::Rgba;

// Scales channels of 0 to 255 to floats of 0 to 1 with full opacity: 200 becomes about 0.784.
Rgba rgb255(int r, int g, int b)
{
    return {{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}};
}

TEST(ViewContainerRules, ColourPresetsByTypeWithTheFallback)
{
    struct Case
    {
        int type;
        Rgba expected;
    };
    // Types 0, 4 and -1 share one colour, which fixes the fallback on both sides of the known
    // range 1 to 3.
    const Case cases[] = {
        {1, rgb255(200, 200, 200)}, {2, rgb255(179, 107, 107)}, {3, rgb255(202, 204, 239)},
        {0, rgb255(1, 114, 194)},   {4, rgb255(1, 114, 194)},   {-1, rgb255(1, 114, 194)},
    };
    for (const Case& c : cases) {
        const Rgba got = viewrules::colorMaskColor(c.type);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "type " << c.type << " channel " << i;
        }
    }
}

TEST(ViewContainerRules, MaterialPresetsDifferAndUnknownTypesShareTypeOne)
{
    const auto zero = viewrules::materialPreset(0);
    const auto one = viewrules::materialPreset(1);
    const auto two = viewrules::materialPreset(2);
    // ASSERT rather than EXPECT: the test must stop here if entries are missing, or the indexing
    // below would read past the end.
    ASSERT_EQ(zero.size(), 5u);
    ASSERT_EQ(two.size(), 5u);
    EXPECT_EQ(viewrules::materialPreset(7), one);
    EXPECT_EQ(viewrules::materialPreset(-3), one);
    EXPECT_NE(zero, one);
    EXPECT_NE(two, one);
    // Diffuse (entry 3) and specular (entry 4) tell the presets apart.
    EXPECT_FLOAT_EQ(zero[2][0], 0.7f);
    EXPECT_FLOAT_EQ(one[2][0], 0.8f);
    EXPECT_FLOAT_EQ(two[3][0], 1.0f);
    EXPECT_FLOAT_EQ(one[4][0], 16.0f);
}

TEST(ViewContainerRules, DefaultColourByColourType)
{
    // Types 3 and 5 share a colour; 0 and 9 show that a type outside 1 to 5 gets the fallback.
    const struct
    {
        int type;
        QColor colour;
    } cases[] = {
        {1, QColor(0, 244, 110)},  {2, QColor(246, 125, 64)},   {3, QColor(255, 73, 75)}, {5, QColor(255, 73, 75)},
        {4, QColor(229, 229, 231)}, {0, QColor(27, 144, 217)}, {9, QColor(27, 144, 217)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewrules::defaultColor(c.type), c.colour) << "type " << c.type;
    }
}

TEST(ViewContainerRules, LightingDirectionTextNeedsExactlyTwoNumbers)
{
    const struct
    {
        const char* text;
        bool ok;
        float x;
        float y;
    } cases[] = {
        {"0.1,0.9", true, 0.1f, 0.9f}, {" 0.25 , 0.75 ", true, 0.25f, 0.75f},
        {"0.3", false, 0, 0},          {"0.1,0.2,0.3", false, 0, 0},
        {"", false, 0, 0},             {"a,0.5", false, 0, 0},
    };
    for (const auto& c : cases) {
        // No good row yields -1, so a failed parse that still writes its output shows up.
        float x = -1.0f;
        float y = -1.0f;
        EXPECT_EQ(viewrules::parseLightingDirection(QString::fromUtf8(c.text), x, y), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(x, c.x) << c.text;
            EXPECT_FLOAT_EQ(y, c.y) << c.text;
        } else {
            EXPECT_EQ(x, -1.0f) << c.text;
        }
    }
    // 0.42f is really about 0.41999999, so the text needs rounding to short decimals; printing
    // every digit would fail here.
    EXPECT_EQ(viewrules::lightingDirectionText(0.42f, 0.48f), QStringLiteral("0.42,0.48"));
}

// The frame's picking colour and the hole page's outlines reach the selector
// as its parameters; nothing else is taken from the caller.
TEST(ViewContainerRules, SelectorParametersFromTheCallersMap)
{
    QVariantMap colour;
    // A QVariantMap iterates in key order, alpha first, while the vector must start with red and
    // end with alpha. The values therefore have to be looked up by name.
    colour.insert(QStringLiteral("red"), 187 / 255.0);
    colour.insert(QStringLiteral("green"), 78 / 255.0);
    colour.insert(QStringLiteral("blue"), 230 / 255.0);
    colour.insert(QStringLiteral("alpha"), 1.0);
    const nl::SelectorParam painted = viewrules::selectorParamFrom(colour);
    ASSERT_EQ(painted.extraValues.size(), 4u);
    EXPECT_FLOAT_EQ(painted.extraValues[0], 187 / 255.0f);
    EXPECT_FLOAT_EQ(painted.extraValues[2], 230 / 255.0f);
    EXPECT_FLOAT_EQ(painted.extraValues[3], 1.0f);
    EXPECT_TRUE(painted.polylines.empty());

    const viewrules::Polylines holes = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 5, 5.25}, {6, 5, 5}, {5, 6, 5}}};
    QVariantMap outlines;
    outlines.insert(QStringLiteral("polylines"), QVariant::fromValue(holes));
    const nl::SelectorParam holeParam = viewrules::selectorParamFrom(outlines);
    ASSERT_EQ(holeParam.polylines.size(), 2u);
    // 5.25 stands apart from the point's x and y of 5, so swapped coordinates would be noticed.
    EXPECT_DOUBLE_EQ(holeParam.polylines[1][0].z, 5.25);
    EXPECT_TRUE(holeParam.extraValues.empty());

    const nl::SelectorParam none = viewrules::selectorParamFrom(QVariantMap());
    EXPECT_TRUE(none.extraValues.empty());
    EXPECT_TRUE(none.polylines.empty());
    EXPECT_FALSE(none.modelNode.valid());
}

} // namespace
