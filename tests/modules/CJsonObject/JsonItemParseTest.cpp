// Reading JSON text into items: the number model, strings and their
// escapes (cut short ones included), refused texts with their error
// positions, the nesting limit and the per-thread error position.
#include "JsonItemTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

using namespace jsonitemtest;
using neb::JsonItem;
using neb::JsonKind;

namespace {

// One text and what reading it must leave in the item. The magnitude bits and the sign are
// separate: for -12.5e-1 the fraction is cut off, so intValue holds the 64-bit pattern of -1 and
// sign is -1.
struct NumberCase
{
    std::string text;
    int kind;
    std::uint64_t intValue;
    int sign;
    std::string printed;
};

TEST(JsonItemParse, NumberModel)
{
    // An exponent of zero or one without digits leaves the number an Int, while 1.0 and 1E2 become
    // Double. Integers also pass through a double: 9007199254740993 is 2^53 + 1 and comes back as
    // 2^53. Fixed notation still holds at 1000000000.0, but 1.5e9, 1e-7 and 0.0 print with an
    // exponent.
    const NumberCase cases[] = {
        {"1e0", JsonKind::Int, 1, 1, "1"},
        {"1e", JsonKind::Int, 1, 1, "1"},
        {"1e+", JsonKind::Int, 1, 1, "1"},
        {"1.0", JsonKind::Double, 1, 1, "1.000000"},
        {"1E2", JsonKind::Double, 100, 1, "100.000000"},
        {"-0", JsonKind::Int, 0, -1, "0"},
        {"-", JsonKind::Int, 0, -1, "0"},
        {"0123", JsonKind::Int, 123, 1, "123"},
        {"00", JsonKind::Int, 0, 1, "0"},
        {"1.", JsonKind::Int, 1, 1, "1"},
        {"-12.5e-1", JsonKind::Double, static_cast<std::uint64_t>(-1), -1, "-1.250000"},
        {"9007199254740993", JsonKind::Int, 9007199254740992ULL, 1, "9007199254740992"},
        {"18446744073709551615", JsonKind::Int, 0x8000000000000000ULL, 1, "9223372036854775808"},
        {"-9223372036854775808", JsonKind::Int, 0x8000000000000000ULL, -1, "-9223372036854775808"},
        {"0.5", JsonKind::Double, 0, 1, "0.500000"},
        {"1e-7", JsonKind::Double, 0, 1, "1.000000e-07"},
        {"1000000000.0", JsonKind::Double, 1000000000, 1, "1000000000.000000"},
        {"1.5e9", JsonKind::Double, 1500000000, 1, "1.500000e+09"},
        {"0.0", JsonKind::Double, 0, 1, "0.000000e+00"},
        // A zero with a huge exponent stays zero; numbers beyond a double
        // are infinite and written as null.
        {"0e999", JsonKind::Double, 0, 1, "0.000000e+00"},
        {"1e999", JsonKind::Double, 0x8000000000000000ULL, 1, "null"},
        {"1e4294967297", JsonKind::Double, 0x8000000000000000ULL, 1, "null"},
        {"-1e999", JsonKind::Double, 0x8000000000000000ULL, -1, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        const Tree tree = parse(text);
        // The checks below dereference the tree, so a refused text has to end the test here.
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->kind, c.kind);
        EXPECT_EQ(tree->intValue, c.intValue);
        EXPECT_EQ(tree->sign, c.sign);
        EXPECT_EQ(compact(tree.get()), c.printed);
    }
}

TEST(JsonItemParse, LongNumbersReadAsTheirNearestDouble)
{
    // More digits than a double can sum: no NaN, no infinity.
    const std::string fraction = "1." + std::string(400, '1');
    // Three elements for three paths: a long fraction, a long integer part, and a long fraction
    // whose digits must be combined with an explicit exponent.
    const ExactText text("[" + fraction + "," + std::string(400, '9') + ".5," + fraction + "e-2]");
    const Tree tree = parse(text);
    ASSERT_NE(tree, nullptr);
    EXPECT_NEAR(neb::JsonArrayItem(tree.get(), 0)->doubleValue, 1.1111111111, 1e-9);
    // 400 nines are about 1e400, above the largest double of about 1.8e308, so here infinity is
    // the expected value and the printer writes null for it.
    EXPECT_TRUE(std::isinf(neb::JsonArrayItem(tree.get(), 1)->doubleValue));
    EXPECT_NEAR(neb::JsonArrayItem(tree.get(), 2)->doubleValue, 0.011111111111, 1e-11);
    EXPECT_EQ(compact(tree.get()), "[1.111111,null,0.011111]");
}

// The meaning of value depends on the test: StringsAndEscapes compares it with the item's text,
// LenientSyntax with the compact printed form.
struct StringCase
{
    std::string text;
    std::string value;
};

TEST(JsonItemParse, StringsAndEscapes)
{
    const StringCase cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("a\u0000b")", "ab"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud840\udc00")", "\xF0\xA0\x80\x80"},
        {R"("\udc00x")", "x"},
        {R"("\ud83dx")", "x"},               // high surrogate alone
        {R"("\ud83d\u0041x")", "x"},         // second half not a low surrogate
        {R"("\u00E9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\"\\\/\q")", "\"\\/q"},
        {"\"\x01\x7f\xC3\xA9\"", "\x01\x7f\xC3\xA9"}, // bytes copied unchecked
        {R"("abc)", "abc"},                  // unterminated: to the end
        // Escapes cut short by the end of the text or of the string are
        // dropped and reading stays inside the text.
        {R"("ab\)", "ab"},
        {R"("ab\u12)", "ab"},
        {R"("ab\u12")", "ab"},
        {R"("ab\ud83d\u12)", "ab"},
        {R"("ab\ud83d\)", "ab"},
        {R"("\uZZZZx")", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        const Tree tree = parse(text);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->kind, JsonKind::String);
        EXPECT_EQ(std::string(tree->text), c.value);
    }
}

TEST(JsonItemParse, ShortEscapeEndsAtItsOwnString)
{
    // The closing quote stands where the third hex digit would be. A reader that stepped over four
    // characters regardless would swallow it and run the first string into the following elements.
    const ExactText text(R"(["\u12",1,"\u","x"])");
    const Tree tree = parse(text);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(compact(tree.get()), R"(["",1,"","x"])");
}

TEST(JsonItemParse, LenientSyntax)
{
    // Reading ends with the first complete value, so whatever follows it is ignored, and control
    // characters between tokens count as blanks. The literal is split after \x1f and \x20 because
    // a hex escape would otherwise take the next digit as its own.
    const StringCase cases[] = {
        {"{\"a\":1} trailing [", "{\"a\":1}"},
        {"nullx", "null"},
        {"falsetrue", "false"},
        {"\x01[\x1f" "1\x02,\x20" "2]", "[1,2]"},
        {"{\"a\":1,\"A\":2}", "{\"a\":1,\"A\":2}"}, // repeated names both kept
        {"[]", "[]"},
        {"{ }", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        const Tree tree = parse(text);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(compact(tree.get()), c.value);
    }
    const ExactText text("true");
    // The item for true carries 1 in intValue besides its kind.
    EXPECT_EQ(parse(text)->intValue, 1U);
}

// A text to be refused and the number of characters that precede the reported error position.
struct FailureCase
{
    std::string text;
    std::size_t offset;
};

TEST(JsonItemParse, FailuresStopAtTheOffendingCharacter)
{
    // Blanks are skipped before the position is taken: in {"a" 1} it is the 1 at offset 5, not the
    // space at 4. A text that ends too early reports its terminating NUL, as "[" does at 1, and a
    // broken word such as nul reports its first letter.
    const FailureCase cases[] = {
        {"[1,]", 3},
        {"{a:1}", 1},
        {"", 0},
        {"   ", 3},
        {"{\"a\" 1}", 5},
        {"{\"a\":1,}", 7},
        {"{\"a\":1 \"b\":2}", 7},
        {"[1 2]", 3},
        {"[1,[2,x]]", 6},
        {"[", 1},
        {"{\"a\":", 5},
        {"x", 0},
        {"+1", 0},
        {"nul", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        EXPECT_EQ(parse(text), nullptr);
        ASSERT_NE(neb::JsonParseErrorPosition(), nullptr);
        // The position points into the caller's buffer, which is why the subtraction gives an
        // offset and why text must still be alive here.
        EXPECT_EQ(static_cast<std::size_t>(neb::JsonParseErrorPosition() - text.get()), c.offset);
    }
    // A successful parse has to clear the position left by the last failure, whose buffer is
    // already gone.
    const ExactText good("[1]");
    EXPECT_NE(parse(good), nullptr);
    EXPECT_EQ(neb::JsonParseErrorPosition(), nullptr);
}

TEST(JsonItemParse, NestingDeeperThanTheLimitIsRefused)
{
    const int limit = neb::kJsonMaxNesting;
    // Wraps a single 1 in depth copies of the open and close texts. An open text holding two
    // brackets therefore adds two levels per step.
    const auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        text += "1";
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    struct Case
    {
        std::string text;
        bool parses;
    };
    // Arrays and objects share one depth count: were the limit 10, five "[{" pairs would reach it
    // and a sixth would pass it. The last two texts are deep enough to exhaust the stack of a
    // reader that recursed without a limit.
    const Case cases[] = {
        {nested(limit, "[", "]"), true},
        {nested(limit + 1, "[", "]"), false},
        {nested(limit, "{\"a\":", "}"), true},
        {nested(limit + 1, "{\"a\":", "}"), false},
        {nested(limit / 2, "[{\"k\":", "}]"), true},
        {nested(limit / 2 + 1, "[{\"k\":", "}]"), false},
        {std::string(1000000, '['), false},
        {nested(100000, "{\"a\":", "}"), false},
    };
    for (const auto& c : cases) {
        // Shortened because the longest text has a million characters and would flood a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 40));
        const ExactText text(c.text);
        const Tree tree = parse(text);
        EXPECT_EQ(tree != nullptr, c.parses);
        if (tree) {
            // What the reader accepts, the printer writes back.
            const std::string printed = compact(tree.get());
            // The input has no blanks and no number that changes in print, so the compact form
            // must equal it exactly. The indented form differs in its blanks and is merely parsed
            // again.
            EXPECT_EQ(printed, c.text);
            const ExactText again(indented(tree.get()));
            EXPECT_NE(parse(again), nullptr);
        } else {
            // Refused at the first container past the limit.
            const char* position = neb::JsonParseErrorPosition();
            ASSERT_NE(position, nullptr);
            // The position is that of the refused bracket itself, so exactly limit opening
            // brackets come before it. The member names contain no brackets that could disturb the
            // count.
            int open = 0;
            for (const char* p = text.get(); p < position; ++p) {
                open += (*p == '[' || *p == '{') ? 1 : 0;
            }
            EXPECT_EQ(open, limit);
        }
    }
}

// Two threads fail at different offsets, 3 and 5, in different buffers. A position shared between
// them would sooner or later show one thread the other's pointer.
TEST(JsonItemParse, ErrorPositionBelongsToTheParsingThread)
{
    const ExactText first("[1,]");
    const ExactText second("{\"a\" x}");
    const char* seenFirst = nullptr;
    const char* seenSecond = nullptr;
    for (int round = 0; round < 50; ++round) {
        std::thread a([&] {
            for (int i = 0; i < 200; ++i) {
                neb::JsonDelete(neb::JsonParse(first.get()));
                seenFirst = neb::JsonParseErrorPosition();
                // Leaving at the first mismatch keeps the wrong pointer in seenFirst for the check
                // after the join; another turn could overwrite it with a right one.
                if (seenFirst != first.get() + 3) {
                    return;
                }
            }
        });
        std::thread b([&] {
            for (int i = 0; i < 200; ++i) {
                neb::JsonDelete(neb::JsonParse(second.get()));
                seenSecond = neb::JsonParseErrorPosition();
                if (seenSecond != second.get() + 5) {
                    return;
                }
            }
        });
        // The seen pointers are plain variables, so they may be read here only after both writers
        // have been joined.
        a.join();
        b.join();
        ASSERT_EQ(seenFirst, first.get() + 3);
        ASSERT_EQ(seenSecond, second.get() + 5);
    }
    // Another thread's failure leaves this thread's success alone.
    const ExactText good("1");
    neb::JsonDelete(neb::JsonParse(good.get()));
    std::thread([&] { neb::JsonDelete(neb::JsonParse(first.get())); }).join();
    EXPECT_EQ(neb::JsonParseErrorPosition(), nullptr);
}

} // namespace
