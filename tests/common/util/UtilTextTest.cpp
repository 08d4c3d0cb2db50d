/*
 * Checks the text helpers: conversion between UTF-8 and wide text, ASCII case handling, splitting,
 * replacing, trimming and XOR with a key. The conversions come in three styles that report bad
 * input differently: the string forms throw, the array forms return null, and the buffer form from
 * UTF-8 returns the largest size_t. Buffers are filled with '#' beforehand so that units left
 * unwritten can be seen. Results returned as raw arrays belong to the caller and are held in
 * unique_ptr, which frees them with delete[].
 */
#include "UtilText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

TEST(UtilTextTest, Utf8WideRoundTrips)
{
    struct Case
    {
        const char* utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain.txt", L"plain.txt"},
        {"\xE6\x89\xAB\xE6\x8F\x8F/\xE6\xA8\xA1\xE5\x9E\x8B.ply", L"\u626B\u63CF/\u6A21\u578B.ply"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        // Above U+FFFF: one wide unit on Linux.
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(util::utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(util::wideToUtf8(c.wide), c.utf8);
    }
}

TEST(UtilTextTest, MalformedConversionsThrow)
{
    const char* badUtf8[] = {
        "\xFF",                 // no lead byte
        "\xC3",                 // truncated
        "a\x80",                // stray continuation
        "\xC0\xAF",             // overlong '/'
        "\xED\xA0\x80",         // surrogate
        "\xF4\x90\x80\x80",     // above U+10FFFF
    };
    for (const char* text : badUtf8) {
        // PrintToString escapes the raw bytes, which keeps the trace readable.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // Written out instead of EXPECT_THROW because the message is checked as well as the type.
        try {
            util::utf8ToWide(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion");
        }
    }
    // A lone surrogate and the first value above U+10FFFF have no UTF-8 form.
    EXPECT_THROW(util::wideToUtf8(std::wstring(1, wchar_t(0xD800))), std::range_error);
    EXPECT_THROW(util::wideToUtf8(std::wstring(1, wchar_t(0x110000))), std::range_error);
}

TEST(UtilTextTest, ZeroTerminatedConversions)
{
    std::unique_ptr<wchar_t[]> wide(util::utf8ToWideArray("a\xE4\xB8\xAD"));
    ASSERT_NE(wide, nullptr);
    EXPECT_STREQ(wide.get(), L"a\u4E2D");
    std::unique_ptr<char[]> narrow(util::wideToUtf8Array(L"a\u4E2D"));
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow.get(), "a\xE4\xB8\xAD");

    // Null, empty and malformed input all give null, so a caller of the array forms cannot tell
    // them apart.
    EXPECT_EQ(util::utf8ToWideArray(nullptr), nullptr);
    EXPECT_EQ(util::utf8ToWideArray(""), nullptr);
    EXPECT_EQ(util::utf8ToWideArray("\xFF"), nullptr);
    EXPECT_EQ(util::wideToUtf8Array(L""), nullptr);

    // Limit: as many wide characters as the source has bytes; the zero only
    // when the result is shorter.
    wchar_t wideOut[8];
    std::wmemset(wideOut, L'#', 8);
    // Four source bytes allow four units; two are used, so there is room for the zero.
    EXPECT_EQ(util::utf8ToWideBuffer("a\xE4\xB8\xAD", wideOut), 2u);
    EXPECT_STREQ(wideOut, L"a\u4E2D");
    std::wmemset(wideOut, L'#', 8);
    // Two bytes allow two units and both are used, so no zero follows. The caller must go by the
    // returned count, not by a terminator.
    EXPECT_EQ(util::utf8ToWideBuffer("ab", wideOut), 2u);
    EXPECT_EQ(wideOut[2], L'#');
    // Malformed text gives a value that cannot be mistaken for the 0 of a null source.
    EXPECT_EQ(util::utf8ToWideBuffer("\xFF", wideOut), static_cast<std::size_t>(-1));
    EXPECT_EQ(util::utf8ToWideBuffer(nullptr, wideOut), 0u);

    // Limit twice the units: the three-byte character fits after "a" (limit
    // 4), the second one does not.
    char narrowOut[8];
    std::memset(narrowOut, '#', sizeof narrowOut);
    EXPECT_EQ(util::wideToUtf8Buffer(L"a\u4E2D", narrowOut), 4u);
    EXPECT_EQ(std::string(narrowOut, 4), "a\xE4\xB8\xAD");
    EXPECT_EQ(narrowOut[4], '#');
    std::memset(narrowOut, '#', sizeof narrowOut);
    // Two units allow four bytes. The second character would need bytes 4 to 6, so it is left out
    // whole instead of being cut, and the zero takes the fourth byte.
    EXPECT_EQ(util::wideToUtf8Buffer(L"\u4E2D\u4E2D", narrowOut), 3u);
    EXPECT_STREQ(narrowOut, "\xE4\xB8\xAD");
}

TEST(UtilTextTest, AsciiTestAndCase)
{
    EXPECT_FALSE(util::hasNonAscii(""));
    // 0x7F is the last ASCII value, and 0x80 below is the first beyond it.
    EXPECT_FALSE(util::hasNonAscii("abc/\x7F"));
    EXPECT_TRUE(util::hasNonAscii("abc\x80"));

    // Only A to Z change. The accented capital keeps its bytes, so lowering cannot break a UTF-8
    // sequence.
    EXPECT_EQ(util::toLower(std::string("AbC-\xC3\x89")), "abc-\xC3\x89");
    EXPECT_EQ(util::toLower(std::wstring(L"AbC\u00C9")), L"abc\u00C9");
    std::string s = "MiXeD 1";
    EXPECT_EQ(util::asciiToUpper(s), "MIXED 1");
    EXPECT_EQ(util::asciiToLower(s), "mixed 1");

    EXPECT_TRUE(util::equalsIgnoreCase(std::string("PLY"), std::string("ply")));
    EXPECT_FALSE(util::equalsIgnoreCase(std::string("ply"), std::string("plys")));
    EXPECT_TRUE(util::equalsIgnoreCase(std::string("Obj"), "oBJ"));
    // Null is unequal even to an empty string.
    EXPECT_FALSE(util::equalsIgnoreCase(std::string(""), static_cast<const char*>(nullptr)));
    EXPECT_TRUE(util::equalsIgnoreCase(std::wstring(L"STL"), L"stl"));
    EXPECT_FALSE(util::equalsIgnoreCase(std::wstring(L"STL"), static_cast<const wchar_t*>(nullptr)));

    // The second argument is a set of single characters, not a prefix: "/abs" matches through '/'
    // alone. An empty text or an empty set gives false.
    EXPECT_TRUE(util::startsWithAnyOf("/abs", "/\\"));
    EXPECT_FALSE(util::startsWithAnyOf("abs", "/\\"));
    EXPECT_FALSE(util::startsWithAnyOf("", "/"));
    EXPECT_FALSE(util::startsWithAnyOf("/", ""));
}

TEST(UtilTextTest, Split)
{
    struct Case
    {
        const char* text;
        const char* delimiter;
        bool skipEmpty;
        std::vector<std::string> pieces;
    };
    // A trailing delimiter adds no empty piece even when empty pieces are kept: "a,,b," gives
    // three pieces, not four. A leading one does, as ",a" shows. An empty delimiter returns the
    // text as one piece.
    const Case cases[] = {
        {"a,,b,", ",", false, {"a", "", "b"}},
        {"a,,b,", ",", true, {"a", "b"}},
        {",a", ",", false, {"", "a"}},
        {",a", ",", true, {"a"}},
        {"a::b::c", "::", false, {"a", "b", "c"}},
        {"", ",", false, {}},
        {"abc", "", false, {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.delimiter);
        EXPECT_EQ(util::split(c.text, c.delimiter, c.skipEmpty), c.pieces);
        // The old entry shows that this overload replaces the contents of the vector instead of
        // appending.
        std::vector<std::string> out{"old"};
        util::split(c.text, c.delimiter, out, c.skipEmpty);
        EXPECT_EQ(out, c.pieces);
    }
}

TEST(UtilTextTest, ReplaceAllAndTrim)
{
    struct Case
    {
        std::string text, search, replacement, result;
    };
    // Inserted text is not searched again: "aaa" with "a" to "aa" ends at six letters, where
    // rescanning would never finish. An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a.b.c", ".", "", "abc"},
        {"x\\y\\z", "\\", "/", "x/y/z"},
        {"abc", "", "z", "abc"},
    };
    // Taken by copy because replaceAll edits its first argument in place and the table is const.
    for (Case c : cases) {
        util::replaceAll(c.text, c.search, c.replacement);
        EXPECT_EQ(c.text, c.result);
    }

    // Only spaces are trimmed. Tabs and line feeds stay, and they also protect the spaces behind
    // them.
    const std::pair<std::string, std::string> trims[] = {
        {"  a b  ", "a b"}, {"\ta \t", "\ta \t"}, {"    ", ""}, {"", ""}, {" \n x\n ", "\n x\n"}};
    for (auto t : trims) {
        EXPECT_EQ(util::trimSpaces(t.first), t.second);
    }
}

TEST(UtilTextTest, XorWithKey)
{
    // Holds a zero byte and one above 0x7F, so the length alone must decide where the data ends.
    const char data[] = {'p', 'a', 'r', 'a', 'm', 0, '\x7F', '\x80'};
    std::unique_ptr<char[]> once(util::xorWithKey(data, sizeof data, "k3y"));
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once[0], static_cast<char>('p' ^ 'k'));
    // The key repeats every three bytes, so index 3 uses 'k' again.
    EXPECT_EQ(once[3], static_cast<char>('a' ^ 'k'));
    EXPECT_EQ(once[5], 'y'); // a zero byte shows the key byte (5 % 3 = 2)
    // One byte beyond the data is allocated for a terminating zero, which is not part of the
    // result.
    EXPECT_EQ(once[sizeof data], '\0');
    // Applying the same key twice restores the data. The comparison uses memcmp because a string
    // comparison would stop at the embedded zero.
    std::unique_ptr<char[]> twice(util::xorWithKey(once.get(), sizeof data, "k3y"));
    EXPECT_EQ(std::memcmp(twice.get(), data, sizeof data), 0);

    // No data is valid and yields an empty, allocated string; a null result is kept for an empty
    // or null key and a negative length.
    std::unique_ptr<char[]> empty(util::xorWithKey(nullptr, 0, "k"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');

    EXPECT_EQ(util::xorWithKey(data, sizeof data, ""), nullptr);
    EXPECT_EQ(util::xorWithKey(data, sizeof data, nullptr), nullptr);
    EXPECT_EQ(util::xorWithKey(data, -1, "k"), nullptr);
}

} // namespace
