/*
 * Compares tables and lookups of constants with expected values written out here: a colour scale
 * and the function that maps a float to one of its entries, a palette, the button style sheets
 * chosen by an integer type, and a list that must start empty. The tests share no local state. Two
 * of them also feed values outside the normal range, which must fall back to a defined entry.
 */
#include "ButtonStyleSheet.h"
#include "ColorScale.h"
#include "ModelColorPalette.h"
#include "OpenDialogList.h"

#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Turns a returned reference back into its table index by pointer subtraction. This works only
// while colorScaleAt returns a reference into colorScaleTable itself; a reference to a copy would
// give a meaningless difference.
std::size_t indexOf(const ColorScaleEntry& entry)
{
    return static_cast<std::size_t>(&entry - colorScaleTable.data());
}

TEST(ColorScaleTest, TableRunsFromRedThroughYellowToGreen)
{
    struct Band {
        std::size_t first, last;
        ColorScaleEntry color;
    };
    // Both ends of a band are inclusive, and the bands cover entries 0 to 15 without a gap.
    const Band bands[] = {
        {0, 0, {1.0f, 0.3f, 0.0f, 1.0f}},     {1, 3, {0.9f, 0.4f, 0.1f, 1.0f}},
        {4, 6, {0.8f, 0.8f, 0.14f, 1.0f}},    {7, 9, {0.3f, 0.9f, 0.04f, 1.0f}},
        {10, 11, {0.1f, 0.95f, 0.02f, 1.0f}}, {12, 15, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    ASSERT_EQ(colorScaleTable.size(), 16u);
    for (const Band& band : bands) {
        for (std::size_t i = band.first; i <= band.last; ++i) {
            EXPECT_EQ(colorScaleTable[i], band.color) << "entry " << i;
        }
    }
}

TEST(ColorScaleTest, ValueSelectsEntryAndOutOfRangeValuesAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::size_t entry;
    };
    // The results match value * 16, cut to an integer and kept within 0 to 15: 0.0624 gives 0.998
    // and entry 0, 0.0625 gives exactly 1 and entry 1, while 1.0 gives 16 and is held at 15. NaN
    // of either sign selects entry 0.
    const Case cases[] = {
        {0.0f, 0},     {0.0624f, 0},  {0.0625f, 1},  {0.5f, 8},     {0.999f, 15}, {1.0f, 15},
        {1.5f, 15},    {1e30f, 15},   {inf, 15},     {-0.01f, 0},   {-0.07f, 0},  {-1.0f, 0},
        {-1e30f, 0},   {-inf, 0},     {nan, 0},      {-nan, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(indexOf(colorScaleAt(c.value)), c.entry) << "value " << c.value;
    }
}

TEST(ModelColorPaletteTest, HoldsTransparentThenTheNineModelColours)
{
    const char* names[] = {"#EBBD38", "#544AE5", "#F585D0", "#BB4EE6", "#58D2DB",
                           "#F59445", "#E5E572", "#4589E6", "#66CC52"};
    ASSERT_EQ(modelColorPalette.size(), 10u);
    EXPECT_EQ(modelColorPalette[0].alpha(), 0);
    for (std::size_t i = 1; i < modelColorPalette.size(); ++i) {
        // Palette index 0 has no name in the list, hence the shift by one.
        EXPECT_EQ(modelColorPalette[i], QColor(QString::fromLatin1(names[i - 1]))) << "index " << i;
        EXPECT_EQ(modelColorPalette[i].alpha(), 255);
    }
}

TEST(ButtonStyleSheetTest, EachTypeHasItsOwnSheetAndOtherValuesGetTypeZero)
{
    // One declaration per sheet that tells the sheets apart.
    struct Case {
        int type;
        const char* normal;
        const char* disabled;
    };
    // Types 1 and 3 share the same disabled declaration, so only the normal one tells them apart.
    const Case cases[] = {
        {0, "min-width: 56px; height: 36px", "color:#666666; background: #3A3A3A"},
        {1, "background-color: transparent", "color:#666666; border: 1px solid #666666"},
        {2, "background: #FF5557; padding: 0px 10px", "color:#858585; background: #5c5c5c"},
        {3, "background-color: #3A3A3A; padding: 0px 10px", "color:#666666; border: 1px solid #666666"},
    };
    for (const Case& c : cases) {
        const QString& sheet = typedButtonStyleSheet(c.type);
        EXPECT_TRUE(sheet.contains(QLatin1String(c.normal))) << "type " << c.type;
        EXPECT_TRUE(sheet.contains(QLatin1String("QPushButton:disabled{") + QLatin1String(c.disabled)))
            << "type " << c.type;
        for (const char* state : {"QPushButton{", "QPushButton:hover{", "QPushButton:pressed{"}) {
            EXPECT_TRUE(sheet.contains(QLatin1String(state))) << "type " << c.type << " " << state;
        }
    }
    for (int other : {-1, 4, 7, 1000}) {
        EXPECT_EQ(typedButtonStyleSheet(other), typedButtonStyleSheet(0)) << "type " << other;
    }
    EXPECT_NE(typedButtonStyleSheet(1), typedButtonStyleSheet(3));
    EXPECT_NE(typedButtonStyleSheet(0), typedButtonStyleSheet(2));
}

TEST(OpenDialogListTest, StartsEmpty)
{
    EXPECT_TRUE(openDialogList.isEmpty());
}

} // namespace
