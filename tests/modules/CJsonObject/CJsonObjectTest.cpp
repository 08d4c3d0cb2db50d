// The JSON object wrapper: the file server's way of reading and building
// documents, typed getters, messages, the walk over names, and cached child
// wrappers (stale placeholders, and wrappers whose item is released).
#include "CJsonObject.h"
#include "JsonItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using neb::CJsonObject;

namespace {

// The text must match the wrapper's message letter for letter, spelling included. The unread rest
// of the input follows it, and nothing follows when there was no input.
const std::string kParseError = "prase json string error at ";

TEST(CJsonObject, ReadsAndBuildsTheFileServersDocuments)
{
    CJsonObject request("{\"filenum\":2,\"path\":[\"a/b.txt\",\"c.png\"]}");
    // Member hands out a reference to a child wrapper that works on the parent's own data, so the
    // array can be read through it without a copy.
    CJsonObject& paths = request.Member("path");
    std::int32_t count = 0;
    // Names are matched without regard to letter case: "FileNum" finds "filenum".
    ASSERT_TRUE(request.Get("FileNum", count));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(paths.ArraySize(), 2);
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < paths.ArraySize(); ++i) {
        std::string name;
        ASSERT_TRUE(paths.Get(i, name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a/b.txt", "c.png"}));

    CJsonObject reply;
    ASSERT_TRUE(reply.Add("filenum", 2));
    ASSERT_TRUE(reply.AddEmptyArray("filelist"));
    for (const auto& name : names) {
        CJsonObject entry;
        ASSERT_TRUE(entry.Add("path", name));
        ASSERT_TRUE(entry.Add("md5", ""));
        // The child wrapper writes straight into the reply. The entry is copied in: it is
        // destroyed at the end of each round, yet the reply still prints it below.
        ASSERT_TRUE(reply.Member("filelist").Add(entry));
    }
    EXPECT_EQ(reply.ToString(),
              "{\"filenum\":2,\"filelist\":[{\"path\":\"a/b.txt\",\"md5\":\"\"},{\"path\":\"c.png\",\"md5\":\"\"}]}");
    EXPECT_EQ(reply.Member("filelist").ArraySize(), 2);
}

// An empty wrapper is neither object nor array. Adding with a name makes it an object, adding a
// bare value makes it an array, and from then on the other form of Add is refused with a message.
TEST(CJsonObject, EmptyWrappersTakeTheShapeOfTheFirstAdd)
{
    CJsonObject object;
    ASSERT_TRUE(object.Add("a", 1));
    EXPECT_FALSE(object.IsArray());
    EXPECT_FALSE(object.Add(std::string("x")));
    EXPECT_EQ(object.ErrorText(), "not a json array! json object?");
    // "A" collides with "a" because names ignore letter case; the first value stays.
    EXPECT_FALSE(object.Add("A", 2));
    EXPECT_EQ(object.ErrorText(), "key exists!");
    EXPECT_EQ(object.ToString(), "{\"a\":1}");

    CJsonObject array;
    ASSERT_TRUE(array.Add(std::string("x")));
    EXPECT_TRUE(array.IsArray());
    EXPECT_FALSE(array.Add("k", 1));
    EXPECT_EQ(array.ErrorText(), "not a json object! json array?");

    CJsonObject empty;
    EXPECT_FALSE(empty.Remove("k"));
    EXPECT_EQ(empty.ErrorText(), "json data is null!");
    EXPECT_FALSE(empty.Replace(0U, 1));
    EXPECT_TRUE(empty.IsEmpty()); // a replace makes nothing
}

TEST(CJsonObject, AddedValuesAndTheirMarks)
{
    CJsonObject object;
    ASSERT_TRUE(object.Add("i32", std::int32_t(-1)));
    ASSERT_TRUE(object.Add("u32", std::uint32_t(4294967295U)));
    // The smallest value is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal, even with a minus in front.
    ASSERT_TRUE(object.Add("i64", std::int64_t(-9223372036854775807LL - 1)));
    ASSERT_TRUE(object.Add("u64", std::uint64_t(18446744073709551615ULL)));
    ASSERT_TRUE(object.Add("f", 0.5F));
    // Small values switch to the exponent form; with the six decimals used for 0.5 this one would
    // print as 0.000000.
    ASSERT_TRUE(object.Add("d", 1e-7));
    ASSERT_TRUE(object.Add("t", true));
    ASSERT_TRUE(object.Add("s", "text")); // not taken for a boolean
    ASSERT_TRUE(object.AddNull("n"));
    ASSERT_TRUE(object.AddEmptyObject("o"));
    EXPECT_EQ(object.ToString(),
              "{\"i32\":-1,\"u32\":4294967295,\"i64\":-9223372036854775808,\"u64\":18446744073709551615,"
              "\"f\":0.500000,\"d\":1.000000e-07,\"t\":true,\"s\":\"text\",\"n\":null,\"o\":{}}");

    CJsonObject array;
    ASSERT_TRUE(array.Add(1));
    ASSERT_TRUE(array.AddFirst(std::string("first")));
    // The leading 0 is not a position: true lands at the end, and the AddFirst below puts false in
    // front. Step by step: [1], ["first",1], ["first",1,true], [false,"first",1,true], then null
    // and the object go in front.
    ASSERT_TRUE(array.Add(0, true));
    ASSERT_TRUE(array.AddFirst(0, false));
    ASSERT_TRUE(array.AddNullFirst());
    ASSERT_TRUE(array.AddFirst(CJsonObject("{\"k\":[]}")));
    EXPECT_EQ(array.ToString(), "[{\"k\":[]},null,false,\"first\",1,true]");
}

TEST(CJsonObject, GettersConvertByTheItemsKind)
{
    const CJsonObject doc("{\"d1\":3.9,\"d2\":-3.9,\"d3\":1e10,\"d4\":4294967301.0,\"d5\":1.5e19,"
                          "\"i\":1,\"big\":18446744073709551615,\"neg\":-1,\"s\":\"12\",\"t\":true,\"n\":null}");
    struct Int32Case
    {
        const char* key;
        std::int32_t expected;
    };
    // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. 1e10 lies outside the
    // range and gives INT32_MIN. "big" gives 0 because it is held as 9223372036854775808 (see
    // ValueTexts), whose low 32 bits are zero.
    const Int32Case int32Cases[] = {
        {"d1", 3}, {"d2", -3}, {"d3", INT32_MIN}, {"i", 1}, {"neg", -1}, {"big", 0},
    };
    for (const auto& c : int32Cases) {
        SCOPED_TRACE(c.key);
        // No case expects 7, so a getter that reports success without writing would be noticed.
        std::int32_t value = 7;
        ASSERT_TRUE(doc.Get(c.key, value));
        EXPECT_EQ(value, c.expected);
    }
    std::uint32_t u32 = 0;
    ASSERT_TRUE(doc.Get("d4", u32));
    // 4294967301 is 2^32 + 5, and the unsigned getter keeps the low 32 bits, unlike the signed
    // one, which gives its minimum for a real number out of range.
    EXPECT_EQ(u32, 5U);
    std::int64_t i64 = 0;
    ASSERT_TRUE(doc.Get("d5", i64));
    // 1.5e19 is above the largest signed 64-bit value, about 9.22e18, but still fits the unsigned
    // type read next.
    EXPECT_EQ(i64, INT64_MIN);
    std::uint64_t u64 = 0;
    ASSERT_TRUE(doc.Get("d5", u64));
    EXPECT_EQ(u64, 15000000000000000000ULL);
    ASSERT_TRUE(doc.Get("d2", u64));
    // The fraction goes first and then the sign wraps: -3.9 becomes -3, which is
    // 18446744073709551613 as an unsigned value.
    EXPECT_EQ(u64, static_cast<std::uint64_t>(-3));
    double d = 0;
    ASSERT_TRUE(doc.Get("neg", d));
    EXPECT_EQ(d, -1.0);

    // Refused kinds leave the value untouched.
    bool flag = true;
    // A number is not taken for a boolean, not even 1; likewise the string "12" further down is
    // not parsed into a number.
    EXPECT_FALSE(doc.Get("i", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(doc.Get("t", flag));
    std::string text = "untouched";
    EXPECT_FALSE(doc.Get("i", text));
    EXPECT_FALSE(doc.Get("missing", text));
    EXPECT_FALSE(doc.Get(0, text)); // not an array
    EXPECT_EQ(text, "untouched");
    std::int32_t number = 7;
    EXPECT_FALSE(doc.Get("s", number));
    EXPECT_FALSE(doc.Get("n", number));
    EXPECT_EQ(number, 7);
    // ValueText gives a number as text where Get into a string refuses it.
    EXPECT_EQ(doc.ValueText("i"), "1");

    // A wrapper gets an independent copy of any kind.
    CJsonObject copy;
    ASSERT_TRUE(doc.Get("s", copy));
    // ToString prints JSON, so a string keeps its quotes; ValueText would give the bare 12.
    EXPECT_EQ(copy.ToString(), "\"12\"");
}

TEST(CJsonObject, ValueTexts)
{
    const CJsonObject doc("{\"h\":0.5,\"tiny\":1e-7,\"neg\":-5,\"big\":18446744073709551615,\"t\":true,"
                          "\"f\":false,\"s\":\"x y\",\"n\":null,\"a\":[1],\"o\":{}}");
    struct Case
    {
        const char* key;
        std::string text;
    };
    // Null, arrays, objects and missing names all give an empty text, so the text alone cannot
    // tell them apart. Strings come without quotes.
    const Case cases[] = {
        {"h", "0.500000"}, {"tiny", "1.000000e-07"}, {"neg", "-5"}, {"big", "9223372036854775808"},
        {"t", "true"},     {"f", "false"},           {"s", "x y"},  {"n", ""},
        {"a", ""},         {"o", ""},                {"missing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.ValueText(c.key), c.text) << c.key;
    }
    const CJsonObject array("[null,2.25]");
    EXPECT_TRUE(array.IsNull(0));
    EXPECT_FALSE(array.IsNull(1));
    EXPECT_EQ(array.ValueText(1), "2.250000");
    // An index outside the array gives an empty text, not a failure.
    EXPECT_EQ(array.ValueText(-1), "");
    EXPECT_TRUE(doc.IsNull("N"));
}

TEST(CJsonObject, NextKeyWalksTheNamesAndStartsAgain)
{
    CJsonObject doc("{\"a\":1,\"b\":2}");
    std::vector<std::string> seen;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        // The end of the walk costs one call: it returns false and rewinds, so the fourth call
        // gives "a" again. A loop that runs until false therefore leaves the wrapper ready for the
        // next walk.
        seen.push_back(doc.NextKey(key) ? key : "<false>");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "<false>", "a"}));
    // The fourth call has already moved past "a"; without the restart the next name would be "b".
    doc.RestartKeys();
    ASSERT_TRUE(doc.NextKey(key));
    EXPECT_EQ(key, "a");

    CJsonObject array("[1]");
    EXPECT_FALSE(array.NextKey(key));
    CJsonObject empty;
    EXPECT_FALSE(empty.NextKey(key));
    // The second call checks that the rewind after a false does not make a wrapper without names
    // yield one.
    EXPECT_FALSE(empty.NextKey(key));
}

TEST(CJsonObject, ParseMessagesAndEmptyWrappers)
{
    const CJsonObject bad("[1,]");
    EXPECT_TRUE(bad.IsEmpty());
    // Reading stops where a value is expected after the comma, and the message ends with the text
    // from there on, here "]".
    EXPECT_EQ(bad.ErrorText(), kParseError + "]");

    CJsonObject array;
    const CJsonObject empty;
    // An empty wrapper holds no item to insert, so adding it fails, with the parse message and
    // nothing after it.
    EXPECT_FALSE(array.Add(empty));
    EXPECT_EQ(array.ErrorText(), kParseError);

    const CJsonObject copy(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.ErrorText(), kParseError);
    EXPECT_EQ(empty.ToString(), "");
    // Both sides print an empty text, which is what makes them equal.
    EXPECT_TRUE(empty.Equals(CJsonObject()));

    // Equality is of the printed texts: 1.0 and 1 differ.
    EXPECT_FALSE(CJsonObject("{\"a\":1.0}").Equals(CJsonObject("{\"a\":1}")));
    EXPECT_TRUE(CJsonObject("{ \"a\" : 1 }").Equals(CJsonObject("{\"a\":1}")));

    // A document nested deeper than the reader accepts is refused.
    const CJsonObject deep(std::string(neb::kJsonMaxNesting + 1, '[') + std::string(neb::kJsonMaxNesting + 1, ']'));
    EXPECT_TRUE(deep.IsEmpty());
    // Searching backwards from position 0 is a test for the start of the text; the unread brackets
    // that follow are left out of the check.
    EXPECT_EQ(deep.ErrorText().rfind(kParseError, 0), 0U);

    // A failure keeps the document; a success keeps the old message.
    CJsonObject doc("{\"a\":1}");
    EXPECT_FALSE(doc.Add("a", 2));
    EXPECT_TRUE(doc.Add("b", 2));
    EXPECT_EQ(doc.ErrorText(), "key exists!");
    EXPECT_EQ(doc.ToString(), "{\"a\":1,\"b\":2}");
}

TEST(CJsonObject, ReplaceAndRemove)
{
    CJsonObject doc("{\"Name\":1,\"list\":[1,2,3]}");
    // Removing what is not there counts as success, replacing it as failure. The same holds for
    // positions: 9 and 5 below are both past the end of the list.
    EXPECT_TRUE(doc.Remove("missing"));
    EXPECT_FALSE(doc.Replace("missing", 5));
    EXPECT_EQ(doc.ToString(), "{\"Name\":1,\"list\":[1,2,3]}");
    // A replacement keeps the member's place but takes the caller's spelling of the name: "Name"
    // becomes "NAME" here and "name" with the next call.
    ASSERT_TRUE(doc.Replace("NAME", std::string("x")));
    EXPECT_EQ(doc.ToString(), "{\"NAME\":\"x\",\"list\":[1,2,3]}");
    ASSERT_TRUE(doc.SetNull("name"));
    EXPECT_EQ(doc.ToString(), "{\"name\":null,\"list\":[1,2,3]}");

    CJsonObject& list = doc.Member("list");
    // Each position refers to the list as the previous step left it: [1,2,3], then [1,{"x":[]},3],
    // then [{"x":[]},3] after the removal, so SetNull at 1 hits the former third element.
    ASSERT_TRUE(list.Replace(1U, CJsonObject("{\"x\":[]}")));
    ASSERT_TRUE(list.Remove(0U));
    EXPECT_FALSE(list.Replace(5U, 1));
    ASSERT_TRUE(list.SetNull(1U));
    EXPECT_TRUE(list.Remove(9U));
    EXPECT_FALSE(list.Remove("x"));
    EXPECT_EQ(doc.ToString(), "{\"name\":null,\"list\":[{\"x\":[]},null]}");
    EXPECT_EQ(doc.ToIndentedString(), "{\n\t\"name\":\tnull,\n\t\"list\":\t[{\n\t\t\t\"x\":\t[]\n\t\t}, null]\n}");

    // Copies share nothing with their source; assigning to itself keeps it.
    CJsonObject copy = doc;
    ASSERT_TRUE(copy.Remove("list"));
    // The source is asked again after the copy lost its member; a shared tree would have lost the
    // list here too.
    EXPECT_EQ(doc.Member("list").ArraySize(), 2);
    doc.Assign(doc);
    EXPECT_EQ(doc.ToString(), "{\"name\":null,\"list\":[{\"x\":[]},null]}");
}

TEST(CJsonObject, StalePlaceholders)
{
    // A placeholder for a missing name stays cached after the parent gains
    // the member by a value, and is dropped when it gains it by a wrapper.
    CJsonObject parent("{\"a\":1}");
    CJsonObject& placeholder = parent.Member("list");
    EXPECT_TRUE(placeholder.IsEmpty());
    ASSERT_TRUE(placeholder.Add("v", 1));
    // The placeholder is not attached to the parent, so what is added to it does not show up in
    // the parent's text.
    EXPECT_EQ(parent.ToString(), "{\"a\":1}");
    ASSERT_TRUE(parent.Add("list", 5));
    // The same wrapper comes back although the parent now has a member of that name with the value
    // 5; reading through Member shows the placeholder's own content instead.
    EXPECT_EQ(&parent.Member("list"), &placeholder);
    EXPECT_EQ(parent.Member("list").ToString(), "{\"v\":1}");

    CJsonObject other("{}");
    ASSERT_TRUE(other.Member("k").IsEmpty());
    ASSERT_TRUE(other.Add("k", CJsonObject("{\"z\":1}")));
    EXPECT_EQ(other.Member("k").ToString(), "{\"z\":1}");
    ASSERT_TRUE(other.Member("k").Add("y", 2)); // changes other in place
    EXPECT_EQ(other.ToString(), "{\"k\":{\"z\":1,\"y\":2}}");

    // Elements: an appended value leaves the placeholder for its position,
    // an appended wrapper drops it.
    CJsonObject array("[0]");
    ASSERT_TRUE(array.Element(1).IsEmpty());
    ASSERT_TRUE(array.Add(7));
    // The array is now [0,7], yet position 1 still answers with the empty wrapper cached before
    // the value was appended.
    EXPECT_TRUE(array.Element(1).IsEmpty());
    ASSERT_TRUE(array.Element(2).IsEmpty());
    ASSERT_TRUE(array.Add(CJsonObject("[8]")));
    EXPECT_EQ(array.Element(2).ToString(), "[8]");
}

TEST(CJsonObject, WrappersOfReleasedItemsAreDropped)
{
    // Cached under a name that differs in letter case from the one removed.
    CJsonObject doc("{\"a\":{\"x\":1},\"b\":[{\"y\":2}]}");
    // Reading the member first is what caches its wrapper; without this step the removal would
    // have nothing to drop and the test would show nothing.
    ASSERT_EQ(doc.Member("a").ToString(), "{\"x\":1}");
    ASSERT_TRUE(doc.Remove("A"));
    EXPECT_TRUE(doc.Member("a").IsEmpty());
    ASSERT_EQ(doc.Member("b").Element(0).ToString(), "{\"y\":2}");
    // The replacement releases the array together with its element, for which a wrapper was cached
    // one level deeper. Asking for the member again must build a new wrapper around 3.
    ASSERT_TRUE(doc.Replace("B", 3));
    EXPECT_EQ(doc.Member("b").ToString(), "3");

    // An element moved by prepends, then removed at its new position.
    CJsonObject array("[\"first\"]");
    ASSERT_EQ(array.Element(0).ToString(), "\"first\"");
    ASSERT_TRUE(array.AddFirst(9));
    // The prepend makes the array [9,"first"], so the item whose wrapper was cached at position 0
    // is now removed at position 1. Dropping by position alone would miss it, and Element(0) would
    // still point at the released string.
    ASSERT_TRUE(array.Remove(1U));
    EXPECT_EQ(array.Element(0).ToString(), "9");

    // Two wrappers for one object, reached by names in different case: a
    // removal through one drops what the other handed out, and moves its
    // walk off the removed member.
    CJsonObject nested("{\"o\":{\"x\":{\"k\":1},\"y\":2,\"z\":3}}");
    CJsonObject& lower = nested.Member("o");
    CJsonObject& upper = nested.Member("O");
    ASSERT_EQ(lower.Member("x").ToString(), "{\"k\":1}");
    std::string key;
    ASSERT_TRUE(lower.NextKey(key)); // now at "y"
    ASSERT_TRUE(upper.Remove("x"));
    // "y" is the member the other wrapper's walk would read next. The walk has to move on to "z"
    // before the item is released, or the next call would read freed memory.
    ASSERT_TRUE(upper.Remove("y"));
    EXPECT_TRUE(lower.Member("x").IsEmpty());
    ASSERT_TRUE(lower.NextKey(key));
    EXPECT_EQ(key, "z");

    // A replaced member keeps the walk going with its replacement.
    CJsonObject walk("{\"a\":1,\"b\":2,\"c\":3}");
    ASSERT_TRUE(walk.NextKey(key));
    // The walk stands on "b" when that item is swapped out, so it must be pointed at the new item,
    // which in turn leads on to "c".
    ASSERT_TRUE(walk.Replace("b", CJsonObject("[1]")));
    ASSERT_TRUE(walk.NextKey(key));
    EXPECT_EQ(key, "b");
    ASSERT_TRUE(walk.NextKey(key));
    EXPECT_EQ(key, "c");
}

} // namespace
