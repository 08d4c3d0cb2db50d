// The simplify and smooth pages' limits and conversions, without a display.

#include "PointCloudPageRules.h"

#include <gtest/gtest.h>

#include <limits>

// Checks the arithmetic behind the two point-cloud pages without creating either. The simplify
// ratio is the percentage to remove, so the kept share is 1 - ratio / 100, and the kept count is
// that share of the points, cut to a whole number. The smooth rules take a configured number and
// hold it within each control's own limits.
TEST(PointCloudPageRulesTest, SimplifyKeepsWhatTheRatioDoesNotRemove)
{
    struct Case
    {
        double ratio;
        unsigned points;
        float keep;
        int kept;
    };
    const Case cases[] = {
        {40, 1000, 0.6f, 600},
        {1, 1000, 0.99f, 990},
        {99, 1000, 0.01f, 10},
        {33, 1000, 0.67f, 670},
        {40, 7, 0.6f, 4},     // truncated, not rounded
        {50, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(pcrules::simplifyKeepRatio(c.ratio), c.keep) << c.ratio;
        // The 99 % row is sensitive to precision: the float nearest 0.01 lies slightly below it,
        // so multiplying by 1000 in double and truncating would give 9, not 10.
        EXPECT_EQ(pcrules::keptPointCount(c.points, pcrules::simplifyKeepRatio(c.ratio)), c.kept)
            << c.ratio << "% of " << c.points;
    }
    // Not a number removes nothing.
    EXPECT_FLOAT_EQ(pcrules::simplifyKeepRatio(std::numeric_limits<double>::quiet_NaN()), 1.0f);

    EXPECT_FALSE(pcrules::isGeometricMethod(pcrules::kUniformMethod));
    EXPECT_TRUE(pcrules::isGeometricMethod(pcrules::kGeometricMethod));
    EXPECT_EQ(pcrules::kSimplifyRatio.lower, 1);
    EXPECT_EQ(pcrules::kSimplifyRatio.upper, 99);
    EXPECT_EQ(pcrules::kSimplifyRatioStart, 40);
}

TEST(PointCloudPageRulesTest, SmoothDefaultsAreClampedIntoTheLimits)
{
    struct Case
    {
        int configured;
        double radius;
        double iterations;
    };
    // One configured number goes through both rules: 30 is cut to 20 as a radius but stays 30 as
    // iterations.
    const Case cases[] = {
        {10, 10, 10},
        {30, 20, 30},
        {1, 3, 1},
        {0, 3, 1},
        {60, 20, 50},
        {-5, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcrules::shownSmoothRadius(c.configured), c.radius) << c.configured;
        EXPECT_EQ(pcrules::shownSmoothIterations(c.configured), c.iterations) << c.configured;
    }
    EXPECT_EQ(pcrules::kSmoothRadiusFallback, 10);
    EXPECT_EQ(pcrules::kSmoothIterationsFallback, 10);
}
