// The meshing page's rules: the level maximum by scanner model, line
// patterns, and the level shown when the page reads its document.

#include "MeshingRules.h"

#include <gtest/gtest.h>

namespace {

using meshingrules::LevelInputs;

// Calls the functions of meshingrules directly with literal inputs and compares the results with
// expected values, so neither a page nor a document is built. The larger rules are checked through
// tables whose loops print the failing row. The tests share no state and can run in any order.
// Together they describe how a level is settled: the scanner model fixes or passes on the maximum,
// and the configured or recommended level is then held within the limits.
TEST(MeshingRules, LevelMaximumByScannerModel)
{
    struct Case
    {
        int modelIndex;
        double documentMaximum;
        double expected;
    };
    // Models 20, 22 and 23 override the document, whether that raises or lowers it: 20 turns both
    // 6 and 8 into 7. The last row holds models that pass the document's own maximum through.
    const Case cases[] = {
        {20, 6.0, 7.0}, {20, 8.0, 7.0}, // QUENDA family: 7, also lowering the document's 8
        {22, 6.0, 7.0}, {22, 8.0, 7.0}, // KEV3 Plus
        {23, 6.0, 8.0}, {23, 7.0, 8.0}, // Tovani
        {15, 6.0, 6.0}, {15, 7.0, 7.0}, {21, 8.0, 8.0}, {24, 6.0, 6.0}, {0, 8.0, 8.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meshingrules::levelMaximum(c.modelIndex, c.documentMaximum), c.expected)
            << "model " << c.modelIndex << ", document " << c.documentMaximum;
    }
}

TEST(MeshingRules, LinePatternsInARecordedList)
{
    struct Case
    {
        const char* patterns;
        bool line;
    };
    // Entries are split at commas and one entry of 1, 2 or 3 is enough. They are compared as whole
    // numbers, so "10" does not match through its digit 1. Empty or unreadable entries are skipped
    // without ending the search: "4,x,2" still finds the 2.
    const Case cases[] = {
        {"", false},     {"0", false},     {"4", false},  {"0,4", false},   {",,", false},
        {"x,5", false},  {"10", false},    {"1", true},   {"2", true},      {"3", true},
        {"0,3", true},   {"3,1", true},    {",,1,", true}, {"0, 1", true},  {"4,x,2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meshingrules::hasLinePattern(QString::fromLatin1(c.patterns)), c.line) << '"' << c.patterns << '"';
    }
}

TEST(MeshingRules, ShownLevelFromConfigurationDocumentAndPatterns)
{
    struct Case
    {
        const char* name;
        // Filled by position, so a change in the order of LevelInputs' fields would silently shift
        // the numbers in the table.
        LevelInputs in;
        double shown;
        // False only in the row without a document, where the shown 1 is just the lower limit and
        // not a level in use.
        bool currentIsShown;
    };
    // hasDocument, recommended, lower, upper, configured, preferRecommended
    const Case cases[] = {
        {"configured level inside the limits", {true, 4.3, 1, 7, 5.5, false}, 5.5, true},
        {"configured above the maximum shows the maximum", {true, 4.3, 1, 7, 9.0, false}, 7.0, true},
        {"configured 0: the recommended level", {true, 4.3, 1, 7, 0.0, false}, 4.3, true},
        {"configured between 0 and 1 rises to 1", {true, 4.3, 1, 7, 0.4, false}, 1.0, true},
        {"line-pattern data: the recommended level", {true, 4.3, 1, 7, 5.5, true}, 4.3, true},
        {"recommended above the maximum is held to it", {true, 7.6, 1, 7, 0.0, false}, 7.0, true},
        {"recommended below 1 is raised to 1", {true, 0.5, 1, 8, 0.0, false}, 1.0, true},
        {"Tovani data keeps 8", {true, 4.0, 1, 8, 8.0, false}, 8.0, true},
        {"no document: nothing chosen is kept", {false, 0.0, 1, 0, 5.5, false}, 1.0, false},
    };
    for (const Case& c : cases) {
        const meshingrules::LevelChoice choice = meshingrules::initialLevel(c.in);
        EXPECT_DOUBLE_EQ(choice.shown, c.shown) << c.name;
        EXPECT_EQ(choice.currentIsShown, c.currentIsShown) << c.name;
    }
}

TEST(MeshingRules, ConfiguredLevelClampKeepsZero)
{
    // Exactly 0 passes through although it lies below the lower limit, because initialLevel takes
    // a configured 0 as a request for the recommended level. The next value, 0.01, is already
    // raised to 1.
    EXPECT_EQ(meshingrules::clampConfiguredLevel(0.0, 1.0, 7.0), 0.0);
    EXPECT_EQ(meshingrules::clampConfiguredLevel(0.01, 1.0, 7.0), 1.0);
    EXPECT_EQ(meshingrules::clampConfiguredLevel(7.01, 1.0, 7.0), 7.0);
    EXPECT_EQ(meshingrules::clampConfiguredLevel(3.2, 1.0, 7.0), 3.2);
}

TEST(MeshingRules, EdgeLengthTextAndHoleRatio)
{
    EXPECT_EQ(meshingrules::edgeLengthText(0.456), QStringLiteral("0.46"));
    EXPECT_EQ(meshingrules::edgeLengthText(2.0), QStringLiteral("2.00"));
    // Two decimals with no thousands separator.
    EXPECT_EQ(meshingrules::edgeLengthText(1234.5), QStringLiteral("1234.50"));
    // The comparison is exact, so the percentage has to end on the same float as the literal.
    // Dividing 30 by 100 does; multiplying by 0.01f in float lands one step below 0.3f.
    EXPECT_EQ(meshingrules::holeAreaRatio(30), 0.3f);
    EXPECT_EQ(meshingrules::holeAreaRatio(100), 1.0f);
    EXPECT_EQ(meshingrules::holeAreaRatio(1), 0.01f);
}

} // namespace
