/*
 * Pins down the text helpers of NaloUtil: sizes, durations, remaining time, version comparison and
 * number parsing. Nearly everything is a table of inputs and expected results run through one
 * loop, with the input printed on failure. The rows sit on the limits where the output changes
 * form, so a changed rounding or comparison shows up there first.
 */
#include "NaloUtil.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(NaloUtilText, FormatFileSize)
{
    // A unit is left only once its limit is exceeded: 1024 stays in bytes, while 1025 / 1024
    // prints as 1.00KB. GB is the largest unit, so 5 * 1024 GB prints as 5120.00GB.
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0B"},
        {1024, "1024B"},
        {1025, "1.00KB"},
        {1048576, "1024.00KB"},
        {1048577, "1.00MB"},
        {1073741824, "1024.00MB"},
        {1610612736, "1.50GB"},
        {5LL * 1073741824 * 1024, "5120.00GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::formatFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(NaloUtilText, FormatDuration)
{
    // The hour field appears from 3600 seconds on and may grow past two digits: 360000 / 3600 =
    // 100.
    const struct
    {
        quint64 seconds;
        const char* text;
    } cases[] = {
        {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "01:00:00"}, {3661, "01:01:01"},
        {360000, "100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::formatDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(NaloUtilText, RemainingTimeText)
{
    // Rounds to the nearest minute: 89 s gives 1 and 90 s gives 2. Below 30 s, negative values
    // included, the "less than a minute" text is used. 5970 s is 99.5 minutes and would round to
    // 100, but the result is capped at 99. INT_MAX checks that the rounding does not overflow.
    const struct
    {
        int seconds;
        const char* text;
    } cases[] = {
        {-5, ",不足1分钟"},  {0, ",不足1分钟"},  {29, ",不足1分钟"}, {30, " 1分钟"},
        {89, " 1分钟"},      {90, " 2分钟"},     {5970, " 99分钟"},  {6000, " 99分钟"},
        {INT_MAX, " 99分钟"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::remainingTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(NaloUtilText, CompareVersion)
{
    // The result is 1 if the first version is newer, 2 if the second is, 0 if they are equal and
    // -1 if either is empty. Fields are compared as numbers, so 10 is above 9, and a field without
    // digits counts as 0.
    const struct
    {
        const char* a;
        const char* b;
        const char* separator;
        int expected;
    } cases[] = {
        {"1.2.10", "1.2.9", ".", 1},
        {"1.2.9", "1.2.10", ".", 2},
        {"1.2.3", "1.2.3", ".", 0},
        // Missing trailing fields read as 0.
        {"1.2", "1.2.0", ".", 0},
        {"1.2.0.0", "1.2", ".", 0},
        {"1.2", "1.2.1", ".", 2},
        {"1.3", "1.2.9", ".", 1},
        {"1.a", "1.0", ".", 0},
        {"2.3.103.20231230", "2.3.103.20240101", ".", 2},
        {"3_1", "3_0", "_", 1},
        {"1.2", "1.2", "_", 0},
        {"", "1.0", ".", -1},
        {"1.0", "", ".", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::compareVersion(c.a, c.b, c.separator), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(NaloUtilText, VersionAtLeastAndVersionText)
{
    // The second argument is the one that must be at least as new as the first: 1.2.9 does not
    // reach 1.3, so that call gives false.
    EXPECT_TRUE(NaloUtil::isVersionAtLeast("1.2.0", "1.2", "."));
    EXPECT_TRUE(NaloUtil::isVersionAtLeast("3.2.08.0", "3.2.8.0", "."));
    // The third field decides (82 over 81), so the older date in the last field no longer matters.
    EXPECT_TRUE(NaloUtil::isVersionAtLeast("2.1.81.20250303", "2.1.82.20240101", "."));
    EXPECT_FALSE(NaloUtil::isVersionAtLeast("1.3", "1.2.9", "."));
    EXPECT_FALSE(NaloUtil::isVersionAtLeast("1.0", "", "."));

    EXPECT_EQ(NaloUtil::compareVersionText("v2.6.30", "2.6.30"), 0);
    EXPECT_EQ(NaloUtil::compareVersionText("v2.6.31", "v2.6.30"), 1);
    // Only the lower-case letter is removed; "V2" reads as 0.
    EXPECT_EQ(NaloUtil::compareVersionText("V2.6.30", "2.6.30"), 2);
}

TEST(NaloUtilText, ToFloat)
{
    // Parsing takes the number at the start and ignores the rest, so "1.2.3" gives 1.2. Text
    // without a leading number fails, and so does 1e39, which is beyond the range of a float.
    const struct
    {
        const char* text;
        float value;
        bool ok;
    } cases[] = {
        {"1.25", 1.25f, true},  {"-1.5", -1.5f, true}, {"-0.5", -0.5f, true}, {"1.2.3", 1.2f, true},
        {"3", 3.0f, true},      {" 7.75", 7.75f, true}, {".5", 0.5f, true},   {"2.", 2.0f, true},
        {"", 0.0f, false},      {"abc", 0.0f, false},   {".", 0.0f, false},   {"x.5", 0.0f, false},
        {"1e39", 0.0f, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag is
        // caught.
        bool ok = !c.ok;
        EXPECT_FLOAT_EQ(NaloUtil::toFloat(c.text, &ok), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
    // The flag is optional.
    EXPECT_FLOAT_EQ(NaloUtil::toFloat("0.125"), 0.125f);
}

TEST(NaloUtilText, ToInt)
{
    // Reads the leading integer and stops at the first other character, so "3.9" gives 3. A value
    // too large for int gives 0 instead of wrapping, the same result as for text without a number.
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"", 0}, {"99999999999", 0}, {"3.9", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::toInt(c.text), c.value) << '"' << c.text << '"';
    }
}

} // namespace
