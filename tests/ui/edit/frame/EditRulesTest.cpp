// The rules of the edit panel and the simple mesh pages, and the shared
// edit-parameter store.

#include "EditParamStore.h"
#include "EditRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace editrules;

TEST(EditRules, ConfiguredValuesAreClampedIntoTheLimits)
{
    // NaN compares false with both limits, so a clamp made of two plain comparisons would let it
    // through; the last case expects the lower limit instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        ParamLimits limits;
        double configured;
        double shown;
    };
    // Each row gives the limits, the configured value and the value expected on the page. A weight
    // of 1.5 comes down to 1.0, and a strength of 0.5 goes up to 1.1.
    const Case cases[] = {
        {"smooth weight above", kMeshSmoothWeight, 1.5, 1.0},
        {"smooth weight below", kMeshSmoothWeight, 0.0, 0.1},
        {"smooth weight inside", kMeshSmoothWeight, 0.3, 0.3},
        {"iterations 0", kMeshSmoothIterations, 0, 1},
        {"iterations 21", kMeshSmoothIterations, 21, 20},
        {"sharpen strength 0.5", kMeshSharpenStrength, 0.5, 1.1},
        {"sharpen strength 9", kMeshSharpenStrength, 9, 5},
        {"simplify 100 %", kMeshSimplifyRatio, 100, 99},
        {"not a number", kMeshSmoothWeight, nan, 0.1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(clampToLimits(c.limits, c.configured), c.shown) << c.name;
    }
    // The fallbacks lie inside their limits.
    EXPECT_DOUBLE_EQ(clampToLimits(kMeshSmoothWeight, kMeshSmoothWeightFallback), kMeshSmoothWeightFallback);
    // The literal also pins the fallback itself, which a comparison of the constant with itself
    // would not do.
    EXPECT_DOUBLE_EQ(clampToLimits(kMeshSmoothIterations, kMeshSmoothIterationsFallback), 3);
    EXPECT_DOUBLE_EQ(clampToLimits(kMeshSharpenStrength, kMeshSharpenStrengthFallback), 2.0);
}

TEST(EditRules, ValuesHandedToTheDocument)
{
    struct Keep
    {
        double ratio;
        float keep;
    };
    // The ratio is the percentage taken away and the result is the fraction kept: 40 gives 1 - 40
    // / 100 = 0.6.
    const Keep keeps[] = {{40, 0.6f}, {99, 0.01f}, {1, 0.99f}};
    for (const Keep& k : keeps) {
        EXPECT_NEAR(simplifyKeepFraction(k.ratio), k.keep, 1e-6f) << k.ratio;
    }
    // Exactly as the 32-bit computation gives it.
    EXPECT_EQ(simplifyKeepFraction(40), 1.0f - 40.0f / 100.0f);
    struct Count
    {
        double value;
        int count;
    };
    // The fraction is cut off, not rounded: 7.9 gives 7.
    const Count counts[] = {{7, 7}, {7.9, 7}, {1.0, 1}, {20, 20}};
    for (const Count& c : counts) {
        EXPECT_EQ(iterationCount(c.value), c.count) << c.value;
    }
}

TEST(EditRules, ActionsShowTheirPagesByStackIndex)
{
    struct Case
    {
        int action;
        int index;
    };
    // The index is not simply the action minus 700, because some neighbours are swapped: 705 gives
    // 4 while 704 gives 5. Actions without a page give -1.
    const Case cases[] = {{700, 0},  {701, 1},  {702, 2},  {703, 3},  {705, 4},  {704, 5},  {706, 6},
                          {708, 7},  {707, 8},  {710, 9},  {709, 10}, {711, 11}, {712, 12},
                          {713, -1}, {714, -1}, {716, -1}, {721, -1}, {699, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(stackIndexOfAction(c.action), c.index) << c.action;
    }
    // One page per index, one index per action.
    std::set<int> indices;
    // Sets drop duplicates, so two actions sharing an index would leave fewer than kPageCount
    // entries.
    std::set<int> actions;
    for (const PageAction& p : pageActions()) {
        indices.insert(p.stackIndex);
        actions.insert(p.actionId);
    }
    EXPECT_EQ(indices.size(), static_cast<std::size_t>(kPageCount));
    EXPECT_EQ(actions.size(), static_cast<std::size_t>(kPageCount));
}

TEST(EditRules, DesignEntryFollowsTheShownDataAndTheScanner)
{
    // Indexed by the render type; types 1 to 3 enable the entry.
    const bool byRender[] = {false, true, true, true, false, false, false};
    for (int type = 0; type < 7; ++type) {
        EXPECT_EQ(designEntryEnabledForRender(type), byRender[type]) << type;
    }
    EXPECT_FALSE(designEntryEnabledForRender(-1));

    struct Case
    {
        int toMode;
        bool document;
        bool scanner;
        EntryChange change;
    };
    // The entry changes only for mode 1 with a document, and then the scanner decides between
    // Enable and Disable. Every other row keeps the present state.
    const Case cases[] = {
        {1, true, false, EntryChange::Enable},  {1, true, true, EntryChange::Disable},
        {1, false, false, EntryChange::Keep},   {1, false, true, EntryChange::Keep},
        {2, true, false, EntryChange::Keep},    {3, true, true, EntryChange::Keep},
        {0, true, false, EntryChange::Keep},    {4, true, false, EntryChange::Keep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(designEntryOnWorkMode(c.toMode, c.document, c.scanner), c.change)
            << c.toMode << " " << c.document << " " << c.scanner;
    }
}

TEST(EditParamStore, KeepsTheFusionTypeForTheProcess)
{
    // A key that was never set gives an invalid QVariant. The store is shared by the whole
    // process, so this key must stay unused by other tests.
    EXPECT_FALSE(EditParamStore::value(12345).isValid());
    EditParamStore::setValue(EditParamStore::kFusionType, 2);
    // Reading with a literal 0 also fixes the number behind kFusionType, for code that uses the
    // number directly.
    EXPECT_EQ(EditParamStore::value(0).toInt(), 2);
    EditParamStore::setValue(EditParamStore::kFusionType, 1);
    EXPECT_EQ(EditParamStore::value(0).toInt(), 1);
}
