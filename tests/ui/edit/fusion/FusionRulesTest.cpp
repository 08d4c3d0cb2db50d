// The fusion page's rules and the smallest dot pitch of a fusion, without a
// display.

#include "FusionRules.h"
#include "ScanDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fusionrules;

// Tables of plain values go straight into the rule functions and into the static
// ScanDocument::smallestFusePitchFor, so no document, window or fixture is built. A test declares
// a local case struct, lists its rows and loops over them, and the failure message carries the
// row's inputs or name. Nothing is shared between tests, so rows and tests can be added or
// reordered freely. Text inputs are written as the rules receive them, including empty and
// unparsable ones.
TEST(FusionRulesTest, SmallestPitchByModelAndFusionType)
{
    const DIZ::Vector3 noBox;
    struct Case
    {
        int model;
        int fuseType;
        double pitch;
    };
    // The same model gives different limits by type: model 15 has 0.05 for type 1, 0.1 for type 2,
    // and 0.3 for types 0 and 3. Model 20 with type 2 is left out because its limit also depends
    // on the box and the memory.
    const Case cases[] = {
        {0, 1, 0.1},   {19, 1, 0.1},  {15, 1, 0.05}, {20, 1, 0.05}, {22, 1, 0.05}, {2, 1, 0.02}, {3, 1, 0.02},
        {23, 1, 0.3},  {24, 1, 0.3},  {0, 2, 0.1},   {15, 2, 0.1},  {22, 2, 0.1},  {8, 2, 0.2},  {16, 2, 0.2},
        {2, 2, 0.05},  {14, 2, 0.3},  {19, 2, 0.3},  {23, 2, 0.3},  {24, 2, 0.3},  {15, 0, 0.3}, {15, 3, 0.3},
    };
    for (const Case& c : cases) {
        // Box, memory and recommended pitch are fixed here, so differences between rows come from
        // model and type alone.
        EXPECT_DOUBLE_EQ(ScanDocument::smallestFusePitchFor(c.model, c.fuseType, noBox, 16e9, 0.6), c.pitch)
            << "model " << c.model << " type " << c.fuseType;
    }
}

TEST(FusionRulesTest, FineFusionOfModelTwentyIsBoundedByMemory)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double gib = 1024.0 * 1024.0 * 1024.0;
    struct Case
    {
        const char* name;
        DIZ::Vector3 box;
        double memory;
        double recommended;
        double pitch;
    };
    // The expected values match the largest of three numbers: 0.1, a third of the recommended
    // pitch, and the memory bound. For the large box the bound is about 0.288, above 0.3 / 3 =
    // 0.1. For the small box it is about 0.02, so 0.1 remains. Zero memory and NaN inputs must
    // fall back to 0.1 too.
    const Case cases[] = {
        // The two largest sides count, in any order: sqrt(2000 * 1000 * 500 / (0.7 * 16 GiB)).
        {"large box", {1000.0, 50.0, 2000.0}, 16 * gib, 0.3, std::sqrt(2000.0 * 1000.0 * 500.0 / (0.7 * 16 * gib))},
        {"small box", {100.0, 100.0, 100.0}, 16 * gib, 0.2, 0.1},
        {"recommended pitch over three", {100.0, 100.0, 100.0}, 16 * gib, 0.9, 0.3},
        {"memory unknown", {1e6, 1e6, 1e6}, 0.0, 0.0, 0.1},
        {"box not a number", {nan, nan, 10.0}, 16 * gib, nan, 0.1},
    };
    for (const Case& c : cases) {
        // The tolerance absorbs rounding in the square root and the division; a NaN result would
        // still fail.
        EXPECT_NEAR(ScanDocument::smallestFusePitchFor(20, 2, c.box, c.memory, c.recommended), c.pitch, 1e-9)
            << c.name;
    }
}

TEST(FusionRulesTest, PanelsAndOptimizeButtonFollowTheScan)
{
    struct MarkerCase
    {
        bool hasDocument, isScan, hasOrigin;
        int scanMode;
        Visibility expected;
    };
    // The second row has an origin and mode 1, which would show the panel for a scan, so it proves
    // that a document that is no scan hides it first. A scan without an origin leaves the panel as
    // it is.
    const MarkerCase markers[] = {
        {false, false, false, 0, Visibility::Hide}, {true, false, true, 1, Visibility::Hide},
        {true, true, false, 1, Visibility::Keep},   {true, true, true, 0, Visibility::Hide},
        {true, true, true, 1, Visibility::Show},    {true, true, true, 2, Visibility::Show},
    };
    for (const MarkerCase& c : markers) {
        EXPECT_EQ(markerHolePanel(c.hasDocument, c.isScan, c.hasOrigin, c.scanMode), c.expected)
            << c.hasDocument << c.isScan << c.hasOrigin << " mode " << c.scanMode;
    }

    struct AreaCase
    {
        bool hasDocument, patternRead;
        const char* patterns;
        const char* scanMode;
        Visibility expected;
    };
    // A 1 or 3 anywhere in the comma list hides the area, and the empty part in "4,,3" does not
    // stop the search. "0,4" depends on the mode: hidden for "0", shown for "1". The unreadable
    // part in "x,5" hides nothing.
    const AreaCase areas[] = {
        {false, false, "", "", Visibility::Keep},   {true, false, "0", "1", Visibility::Hide},
        {true, true, "1,4", "1", Visibility::Hide}, {true, true, "4,,3", "2", Visibility::Hide},
        {true, true, "0,4", "0", Visibility::Hide}, {true, true, "0,4", "1", Visibility::Show},
        {true, true, "0", "2", Visibility::Show},   {true, true, "", "", Visibility::Show},
        {true, true, "x,5", "1", Visibility::Show},
    };
    for (const AreaCase& c : areas) {
        EXPECT_EQ(optimizeArea(c.hasDocument, c.patternRead, QString::fromUtf8(c.patterns),
                               QString::fromUtf8(c.scanMode)),
                  c.expected)
            << c.patterns << " / " << c.scanMode;
    }

    struct ButtonCase
    {
        bool batch, hasScan;
        const char* canOptimize;
        OptimizeButton expected;
    };
    // Batch mode wins over "1", and a missing scan leaves the button untouched. Text other than
    // exactly "1", such as "yes", counts as no.
    const ButtonCase buttons[] = {
        {true, true, "1", OptimizeButton::Plain},  {false, false, "1", OptimizeButton::Keep},
        {false, true, "1", OptimizeButton::Accent}, {false, true, "0", OptimizeButton::Plain},
        {false, true, "", OptimizeButton::Plain},   {false, true, "yes", OptimizeButton::Plain},
    };
    for (const ButtonCase& c : buttons) {
        EXPECT_EQ(optimizeButton(c.batch, c.hasScan, c.canOptimize), c.expected)
            << c.batch << c.hasScan << " \"" << c.canOptimize << "\"";
    }
}

TEST(FusionRulesTest, PitchControlShowsRecommendedOrRememberedPitch)
{
    struct Case
    {
        const char* name;
        double recommended, smallest, remembered;
        bool line;
        double value;
        bool marked;
        int height;
    };
    // The value is the remembered pitch, or the recommended one for a line pattern, held between
    // the smallest pitch and 2.0. So 0.05 becomes 0.1 and 3.0 becomes 2.0. The marked rows also
    // expect the taller control, 54 instead of 24.
    const Case cases[] = {
        {"remembered inside", 0.5, 0.1, 0.7, false, 0.7, false, 24},
        {"remembered below the smallest", 0.5, 0.1, 0.05, false, 0.1, false, 24},
        {"remembered above 2", 0.5, 0.1, 3.0, false, 2.0, false, 24},
        {"line pattern shows the recommended", 0.5, 0.1, 0.7, true, 0.5, true, 54},
        {"recommended held inside the limits", 0.05, 0.1, 0.7, true, 0.1, true, 54},
        {"no project", 0.0, 0.0, 0.0, false, 0.0, false, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PitchControl control = pitchControl(c.recommended, c.smallest, c.remembered, c.line);
        EXPECT_DOUBLE_EQ(control.lower, c.smallest);
        EXPECT_DOUBLE_EQ(control.upper, 2.0);
        EXPECT_DOUBLE_EQ(control.value, c.value);
        EXPECT_EQ(control.marked, c.marked);
        EXPECT_EQ(control.height, c.height);
        // The mark's position is left open when the control is not marked.
        if (c.marked) {
            EXPECT_DOUBLE_EQ(control.mark, c.value);
        }
    }
}

TEST(FusionRulesTest, ApplyAndOptimizeParameters)
{
    EXPECT_EQ(fuseTypeFor(true), 1);
    EXPECT_EQ(fuseTypeFor(false), 2);
    EXPECT_TRUE(warnSmallPitch(2, true));
    EXPECT_FALSE(warnSmallPitch(1, true));
    EXPECT_FALSE(warnSmallPitch(2, false));

    // The switch decides what is recorded; the scan's alignment what the
    // fusion gets.
    EXPECT_FLOAT_EQ(clipMarkSize(true, 6.5), 6.5f);
    EXPECT_FLOAT_EQ(clipMarkSize(false, 6.5), 0.0f);
    for (int mode : {1, 2})
        EXPECT_FLOAT_EQ(fusionClipMarkSize(mode, 6.5f), 6.5f) << mode;
    for (int mode : {0, 3})
        EXPECT_FLOAT_EQ(fusionClipMarkSize(mode, 6.5f), 0.0f) << mode;
    // Six decimals are expected, the form the table below also feeds back in as recorded text.
    EXPECT_EQ(clipMarkerRatioText(0.0f), "0.000000");
    EXPECT_EQ(clipMarkerRatioText(6.5f), "6.500000");

    struct Case
    {
        const char *pitch, *type, *clip;
        float expectedPitch;
        int expectedType;
        float expectedClip;
        bool standard;
    };
    // Each text that is empty or not a number reads as zero. Type 0 is not standard, so a project
    // without a recorded fusion is not taken for a standard one.
    const Case cases[] = {
        {"0.800000", "2", "5.000000", 0.8f, 2, 5.0f, false},
        {"0.3", "1", "0.000000", 0.3f, 1, 0.0f, true},
        {"", "", "", 0.0f, 0, 0.0f, false},
        {"abc", "fine", "-", 0.0f, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        const LastFusion last = lastFusion(c.pitch, c.type, c.clip);
        EXPECT_FLOAT_EQ(last.pitch, c.expectedPitch) << c.pitch;
        EXPECT_EQ(last.fuseType, c.expectedType) << c.type;
        EXPECT_FLOAT_EQ(last.clipMarkSize, c.expectedClip) << c.clip;
        EXPECT_EQ(last.isStandard(), c.standard) << c.type;
    }
}
