/*
 * Checks version comparison, splitting text into integers, and number conversion in both
 * directions. Three of the tests walk a local table of inputs and expected results, with
 * SCOPED_TRACE naming the row at fault. The EXPECT macros let a loop go on after a mismatch, so
 * one run reports all wrong rows.
 */
#include "UtilNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(UtilNumberTest, CompareVersion)
{
    struct Case
    {
        const char* a;
        const char* b;
        int count;
        int result;
    };
    // Fields compare as numbers: 2.10 ranks above 2.9, which a text comparison would reverse. With
    // count 3 the date in the fourth field is ignored; with count 4 it decides. Count 0 compares
    // nothing and gives 0, yet "v" has no fields at all and gives 255.
    const Case cases[] = {
        {"v2.3.103.20231230", "v2.3.104.20240101", 3, -1},
        {"v2.3.104.20240101", "v2.3.103.20231230", 3, 1},
        {"v2.3.103.20231230", "v2.3.103.20240101", 3, 0},
        {"v2.3.103.20231230", "v2.3.103.20240101", 4, -1},
        {"v2.10.0.1", "v2.9.43.20221214", 3, 1},
        // Plain texts keep their first field.
        {"1.2.3", "2.2.3", 3, -1},
        {"2.2.3", "1.2.3", 1, 1},
        {"1.2.3", "v1.2.3", 3, 0},
        {"V3.0", "v2.9", 2, 1},
        // 255: empty, unequal field counts, count out of range.
        {"", "v1.2.3", 3, 255},
        {"v1.2.3", "", 0, 255},
        {"v1.2.3", "v1.2.3.4", 3, 255},
        {"v1.2.3", "v1.2.3.4", 0, 255},
        {"v1.2.3", "v1.2.4", 4, 255},
        {"v1.2.3", "v1.2.4", -1, 255},
        {"v", "v", 0, 255},
        {"v1.2.3", "v1.2.4", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " count " + std::to_string(c.count));
        EXPECT_EQ(util::compareVersion(c.a, c.b, c.count), c.result);
    }
}

TEST(UtilNumberTest, SplitToInts)
{
    struct Case
    {
        const char* text;
        const char* delimiter;
        std::vector<int> fields;
    };
    // Empty pieces are dropped, so "v1..2" gives two fields, while a piece without leading digits
    // still takes its place as 0.
    const Case cases[] = {
        {"v1.2.3", ".", {1, 2, 3}},
        {"1.2.3", ".", {1, 2, 3}},
        {"v1..2", ".", {1, 2}},
        {"v.1.2", ".", {1, 2}},
        {"v", ".", {}},
        {"", ".", {}},
        {"v1.x.3b", ".", {1, 0, 3}},
        {"12", "", {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::splitToInts(c.text, c.delimiter), c.fields);
    }
}

TEST(UtilNumberTest, TextToNumber)
{
    struct Case
    {
        const char* text;
        int asInt;
        double asDouble;
        bool asBool;
    };
    // Conversion stops at the first character that does not fit: "1e3" is 1 as an integer but 1000
    // as a double. toBool goes by the number, so "true" is false.
    const Case cases[] = {
        {"  42abc", 42, 42.0, true},
        {"-17", -17, -17.0, true},
        {"+3.75x", 3, 3.75, true},
        {"abc", 0, 0.0, false},
        {"", 0, 0.0, false},
        {"0", 0, 0.0, false},
        {"1", 1, 1.0, true},
        {"true", 0, 0.0, false},
        {"1e3", 1, 1000.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::toInt(c.text), c.asInt);
        EXPECT_DOUBLE_EQ(util::toDouble(c.text), c.asDouble);
        EXPECT_FLOAT_EQ(util::toFloat(c.text), static_cast<float>(c.asDouble));
        EXPECT_EQ(util::toBool(c.text), c.asBool);
    }
    // Too large for an int: the result is clamped, not wrapped.
    EXPECT_EQ(util::toInt("99999999999"), INT_MAX);
}

TEST(UtilNumberTest, NumberToText)
{
    EXPECT_EQ(util::toString(-42), "-42");
    EXPECT_EQ(util::toString(0u), "0");
    EXPECT_EQ(util::toString(std::int64_t(-5000000000)), "-5000000000");
    EXPECT_EQ(util::toString(std::uint64_t(18446744073709551615ull)), "18446744073709551615");
    // Floating-point text has six significant digits and no trailing zeros.
    EXPECT_EQ(util::toString(1.0), "1");
    EXPECT_EQ(util::toString(0.1f), "0.1");
    EXPECT_EQ(util::toString(3.14159265), "3.14159");
    EXPECT_EQ(util::toString(1234567.0), "1.23457e+06");
}

} // namespace
