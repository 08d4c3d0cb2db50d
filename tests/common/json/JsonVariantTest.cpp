// The value type: construction, accessors, element access, iteration,
// bindings, and values nested far deeper than any stack would allow.
#include "JsonTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using jsonxx::json_kind;
using jsonxx::json_variant;
using jsontest::exact;
using jsontest::messageOf;

namespace {

// One value for each of the seven kinds, in the order of their codes. Both numbers fit in an int,
// so get_integer accepts them; a floating value such as 3e9 here would make it throw and break the
// accessor table below.
std::vector<json_variant> oneOfEachKind()
{
    return {json_variant(5),
            json_variant(-2.7),
            json_variant("s"),
            json_variant(json_kind::array),
            json_variant(json_kind::object),
            json_variant(true),
            json_variant()};
}

// Indexes the table by kind code, so the names must stay in the order 0 to 6 that
// KindCodesAndEmptyValues pins down. Used only to label failures.
std::string kindName(json_kind kind)
{
    static const char* names[] = {"integer", "floating", "string", "array",
                                  "object",  "boolean",  "null"};
    return names[static_cast<int>(kind)];
}

} // namespace

TEST(JsonVariant, KindCodesAndEmptyValues)
{
    // size counts elements, not characters: a scalar counts as one, so even the empty string has
    // size 1, while empty containers and null have 0.
    struct Case
    {
        json_kind kind;
        int code;
        std::size_t size;
        const char* text;
    };
    const Case cases[] = {
        {json_kind::integer, 0, 1, "0"},     {json_kind::floating, 1, 1, "0.0"},
        {json_kind::string, 2, 1, "\"\""},   {json_kind::array, 3, 0, "[]"},
        {json_kind::object, 4, 0, "{}"},     {json_kind::boolean, 5, 1, "false"},
        {json_kind::null, 6, 0, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        const json_variant v(c.kind);
        EXPECT_EQ(static_cast<int>(v.kind()), c.code);
        EXPECT_EQ(v.size(), c.size);
        EXPECT_EQ(v.to_text(), c.text);
    }
    EXPECT_TRUE(json_variant().is_null());
    EXPECT_EQ(json_variant().size(), 0u);
    // An extra data member, or a payload stored inline instead of behind one word, would make each
    // element of an array larger and fail here.
    EXPECT_EQ(sizeof(json_variant), 16u) << "kind code plus one payload word";
}

TEST(JsonVariant, PlainTypesMakeTheirKindAndAssignmentKeepsIt)
{
    EXPECT_TRUE(json_variant(true).is_boolean());
    EXPECT_TRUE(json_variant(7).is_integer());
    EXPECT_TRUE(json_variant(1.5f).is_floating());
    EXPECT_DOUBLE_EQ(json_variant(1.5f).get_float(), 1.5);
    EXPECT_TRUE(json_variant(2.0).is_floating());
    // A literal must end up as a string. Without an overload for const char*, C++ would prefer the
    // built-in pointer-to-bool conversion over building a std::string, and "abc" would become
    // true.
    EXPECT_EQ(json_variant("abc").get_string(), "abc");
    EXPECT_EQ(json_variant(std::string("abc")).get_string(), "abc");
    // The cast gives the null pointer the type const char*, which selects the text constructor. A
    // null pointer is stored as an empty string, not as a null value.
    EXPECT_EQ(json_variant(static_cast<const char*>(nullptr)).get_string(), "");

    // Assignment must not turn an int or a bool into a floating value.
    json_variant v;
    v = 5;
    EXPECT_TRUE(v.is_integer());
    v = true;
    EXPECT_TRUE(v.is_boolean());
    v = 2.5;
    EXPECT_TRUE(v.is_floating());
    v = std::string("text");
    EXPECT_EQ(v.get_string(), "text");
    v = "literal";
    EXPECT_EQ(v.get_string(), "literal");
    EXPECT_TRUE(json_variant(json_kind::null).is_null());
}

// Every accessor against every kind: the accepted kinds give the payload,
// the others throw json_type_error with the accessor's message.
TEST(JsonVariant, AccessorsAcceptOnlyTheirKinds)
{
    // One row of the accessor table. message is compared only for kinds missing from accepted; for
    // the others the call has to finish without throwing.
    struct Accessor
    {
        const char* name;
        std::vector<json_kind> accepted;
        std::string message;
        std::function<void(const json_variant&)> call;
    };
    const Accessor accessors[] = {
        {"get_boolean", {json_kind::boolean}, "json value must be boolean",
         [](const json_variant& v) { v.get_boolean(); }},
        {"get_integer", {json_kind::integer, json_kind::floating}, "json value must be integer",
         [](const json_variant& v) { v.get_integer(); }},
        {"get_float", {json_kind::integer, json_kind::floating}, "json value must be float",
         [](const json_variant& v) { v.get_float(); }},
        {"get_string", {json_kind::string}, "json value must be string",
         [](const json_variant& v) { v.get_string(); }},
        {"get_array", {json_kind::array}, "json value must be array",
         [](const json_variant& v) { v.get_array(); }},
        {"convert_to double", {json_kind::integer, json_kind::floating},
         "json value type must be float",
         [](const json_variant& v) { v.convert_to<double>(); }},
        {"convert_to float", {json_kind::integer, json_kind::floating},
         "json value type must be float", [](const json_variant& v) { v.convert_to<float>(); }},
        {"convert_to string", {json_kind::string}, "json value type must be string",
         [](const json_variant& v) { v.convert_to<std::string>(); }},
    };
    // Runs 8 accessors on 7 kinds, 56 pairs in total. A new accessor needs only a row in the
    // table, and a new kind only an entry in oneOfEachKind and kindName.
    for (const Accessor& a : accessors) {
        for (const json_variant& v : oneOfEachKind()) {
            SCOPED_TRACE(std::string(a.name) + " on " + kindName(v.kind()));
            const bool accepted =
                std::find(a.accepted.begin(), a.accepted.end(), v.kind()) != a.accepted.end();
            // messageOf also checks the exception type: anything that is not a json_type_error
            // comes back as an "<other ...>" text, which matches neither expected string.
            const std::string got = messageOf<jsonxx::json_type_error>([&] { a.call(v); });
            EXPECT_EQ(got, accepted ? "<no exception>" : a.message);
        }
    }
}

TEST(JsonVariant, NumberConversions)
{
    // Conversion cuts off the fraction towards zero, so -2.7 gives -2 where rounding down would
    // give -3.
    EXPECT_EQ(json_variant(-2.7).get_integer(), -2);
    EXPECT_EQ(json_variant(2.9).get_integer(), 2);
    EXPECT_EQ(json_variant(-2147483648.0).get_integer(), std::numeric_limits<int>::min());
    // The range limit applies to the value after truncation: 2147483647.9 is above the largest int
    // but still reads as 2147483647.
    EXPECT_EQ(json_variant(2147483647.9).get_integer(), std::numeric_limits<int>::max());
    EXPECT_DOUBLE_EQ(json_variant(5).get_float(), 5.0);

    // A floating value that does not fit in 32 bits is refused rather than
    // read as -2147483648.
    for (double big : {2147483648.0, -2147483649.0, 3e9, -1e20, std::nan("")}) {
        SCOPED_TRACE(big);
        EXPECT_EQ(messageOf<jsonxx::json_type_error>([&] { json_variant(big).get_integer(); }),
                  "json value must be integer");
    }

    // convert_to has two forms: this one fills an existing variable, the one below returns a value
    // of the type named in the template argument.
    std::string target = "old";
    json_variant("new").convert_to(target);
    EXPECT_EQ(target, "new");
    EXPECT_EQ(json_variant(3).convert_to<double>(), 3.0);
    // Narrowing rounds to the nearest float: just above the largest float is
    // still the largest (its text with 16 digits reads so), from half a unit
    // above it on infinity.
    const float fmax = std::numeric_limits<float>::max();
    const float finf = std::numeric_limits<float>::infinity();
    // The largest float is 2^128 - 2^104 and floats of that size lie 2^104 apart, so half a unit
    // above it is 2^128 - 2^103. A double holds this exactly. The tie rounds to even, which is up
    // to infinity, while the next double below it still rounds down to fmax.
    const double halfUnitAbove = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    const struct
    {
        double value;
        float expected;
    } narrowed[] = {
        {1e300, finf},
        {-1e300, -finf},
        {3.402823466385289e+38, fmax},
        {-3.402823466385289e+38, -fmax},
        {std::nextafter(halfUnitAbove, 0.0), fmax},
        {halfUnitAbove, finf},
        {0.2, 0.2f},
    };
    for (const auto& n : narrowed) {
        SCOPED_TRACE(n.value);
        // Exact comparison is intended: the rows check which float is chosen at the rounding
        // border, and a tolerance would hide an error there.
        EXPECT_EQ(json_variant(n.value).convert_to<float>(), n.expected);
    }
}

TEST(JsonVariant, NameOperatorOnObjectsAndOtherKinds)
{
    json_variant v;
    // On a non-const value, looking up a name is already a write: null turns into an object and
    // the missing member is added as null, as the text below shows.
    EXPECT_TRUE(v["a"].is_null());
    EXPECT_TRUE(v.is_object());
    EXPECT_EQ(v.to_text(), "{\"a\":null}");

    json_variant number(5);
    EXPECT_EQ(messageOf<jsonxx::json_invalid_key>([&] { number["a"]; }),
              "operator[] called on a non-object type");
    // The refused call must leave the value as it was, not half converted to an object.
    EXPECT_EQ(number.get_integer(), 5);

    const json_variant object = json_variant::from_text("{\"a\":1}");
    EXPECT_EQ(object["a"].get_integer(), 1);
    // A const object cannot grow, so a missing name throws instead of adding a member; the size
    // check below confirms that nothing was inserted.
    EXPECT_EQ(messageOf<std::out_of_range>([&] { object["b"]; }), "operator[] key out of range");
    EXPECT_EQ(object.size(), 1u);

    const json_variant constNumber(5);
    // The const and non-const operators word this error differently ("object" here, "type" above).
    // For the index operator the two endings are the other way round, so the texts cannot be
    // shared.
    EXPECT_EQ(messageOf<jsonxx::json_invalid_key>([&] { constNumber["a"]; }),
              "operator[] called on a non-object object");
    const json_variant constNull;
    // Null becomes an object only through the non-const operator; a const null is refused like any
    // other non-object.
    EXPECT_EQ(messageOf<jsonxx::json_invalid_key>([&] { constNull["a"]; }),
              "operator[] called on a non-object object");
}

TEST(JsonVariant, IndexOperatorOnArraysAndOtherKinds)
{
    json_variant v(json_kind::array);
    // Writing past the end grows the array to index + 1 elements and fills the gap with null:
    // index 3 on an empty array gives four elements.
    v[3] = 7;
    EXPECT_EQ(v.to_text(), "[null,null,null,7]");

    const json_variant empty(json_kind::array);
    EXPECT_EQ(messageOf<std::out_of_range>([&] { empty[3]; }), "operator[] index out of range");
    const json_variant constObject(json_kind::object);
    EXPECT_EQ(messageOf<jsonxx::json_invalid_key>([&] { constObject[0]; }),
              "operator[] called on a non-array type");

    json_variant fromNull;
    fromNull[1] = true;
    EXPECT_EQ(fromNull.to_text(), "[null,true]");

    json_variant object(json_kind::object);
    EXPECT_EQ(messageOf<jsonxx::json_invalid_key>([&] { object[0]; }),
              "operator[] called on a non-array object");
    // The largest index would need one element more than size_t can count. A plain resize to index
    // + 1 would wrap to 0 and empty the array, so the overflow has to be caught before growing.
    EXPECT_THROW(v[static_cast<std::size_t>(-1)], std::length_error);
}

TEST(JsonVariant, PushBackAndFind)
{
    // Starts from null, which push_back turns into an array; a value of another non-array kind,
    // like the string below, is refused and left unchanged.
    json_variant v;
    v.push_back(1);
    v.push_back("two");
    EXPECT_EQ(v.to_text(), "[1,\"two\"]");

    json_variant text("x");
    EXPECT_EQ(messageOf<jsonxx::json_type_error>([&] { text.push_back(1); }),
              "cannot use push_back() with non-array value");
    EXPECT_EQ(text.get_string(), "x");

    json_variant object = json_variant::from_text("{\"a\":1,\"b\":2}");
    auto it = object.find("b");
    ASSERT_NE(it, object.end());
    EXPECT_EQ(it.key(), "b");
    EXPECT_EQ(it->get_integer(), 2);
    EXPECT_EQ(object.find("c"), object.end());
    json_variant array = json_variant::from_text("[\"a\"]");
    // find looks up member names, not element values, so it gives end() on an array even though
    // the array holds "a".
    EXPECT_EQ(array.find("a"), array.end());
}

TEST(JsonVariant, MembersAreOrderedByteWise)
{
    json_variant v;
    v["b"] = 1;
    v["a"] = 2;
    v["B"] = 3;
    // Names must be compared as unsigned bytes. With a signed char, 0xC3 would be negative and
    // this name would come first instead of last.
    v["\xC3\xA9"] = 4; // bytes from 0x80 up sort after ASCII
    v["ab"] = 5;
    std::string order;
    for (auto it = v.begin(); it != v.end(); ++it) {
        order += it.key() + " ";
    }
    // Upper case comes first because 'B' is 0x42 and 'a' is 0x61, and a name sorts before a longer
    // one that begins with it, so "a" precedes "ab".
    EXPECT_EQ(order, "B a ab b \xC3\xA9 ");
}

TEST(JsonVariant, InitializerLists)
{
    struct Case
    {
        const char* what;
        json_variant value;
        const char* text;
    };
    // A list becomes an object only when each element is itself a pair starting with a string; one
    // element that breaks the rule makes the whole list an array. An empty list meets the rule and
    // gives {}. It is spelled out as an initializer_list because bare braces would call the
    // default constructor and give null.
    const Case cases[] = {
        {"pairs with string names", {{"b", 1}, {"a", true}}, "{\"a\":true,\"b\":1}"},
        {"a name that is not a string", {{"a", 1}, {2, 3}}, "[[\"a\",1],[2,3]]"},
        {"three inner values", {{"a", 1}, {"b", 2, 3}}, "[[\"a\",1],[\"b\",2,3]]"},
        {"plain values", {1, 2.5, "x", true}, "[1,2.5,\"x\",true]"},
        {"empty", json_variant(std::initializer_list<json_variant>{}), "{}"},
        {"repeated name keeps the first", {{"a", 1}, {"a", 2}}, "{\"a\":1}"},
        {"forced array", json_variant({{"a", 1}}, json_kind::array), "[[\"a\",1]]"},
        {"forced object", json_variant({{"a", 1}}, json_kind::object), "{\"a\":1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.to_text(), c.text);
    }
    // With the object kind forced there is no fallback to an array: the pair {1, 2} has a number
    // as its name, so construction throws.
    EXPECT_EQ(messageOf<jsonxx::json_type_error>(
                  [] { json_variant({{1, 2}}, json_kind::object); }),
              "json value must be string");
}

TEST(JsonVariant, IterationOverEachKind)
{
    // A scalar iterates as a sequence of one element, itself. The address check makes sure the
    // loop gets the value and not a copy of it.
    json_variant text("s");
    int visits = 0;
    for (json_variant& element : text) {
        EXPECT_EQ(&element, &text);
        ++visits;
    }
    EXPECT_EQ(visits, 1);

    const json_variant null;
    // Null iterates as an empty sequence, so begin() is already the end and reading through it
    // throws.
    EXPECT_EQ(null.begin(), null.end());
    EXPECT_EQ(messageOf<std::out_of_range>([&] { *null.begin(); }), "iterator out of range");

    const json_variant array = json_variant::from_text("[1,2,3]");
    int sum = 0;
    for (const json_variant& element : array) {
        sum += element.get_integer();
    }
    EXPECT_EQ(sum, 6);
    auto it = array.begin();
    EXPECT_EQ(messageOf<jsonxx::json_invalid_iterator>([&] { it.key(); }),
              "cannot use key() with non-object type");
    auto end = array.end();
    EXPECT_EQ(messageOf<std::out_of_range>([&] { end.value(); }), "iterator out of range");
    // The end iterator refuses to advance as well as to be read, so a loop that misses its stop
    // condition throws instead of running on.
    EXPECT_EQ(messageOf<std::out_of_range>([&] { ++end; }), "iterator out of range");

    json_variant object = json_variant::from_text("{\"x\":1,\"y\":2}");
    auto objectEnd = object.end();
    EXPECT_EQ(messageOf<std::out_of_range>([&] { objectEnd.key(); }), "iterator out of range");
    // Replacing a member's value during the loop is allowed: the names and their order do not
    // change, so the iterator stays valid.
    for (auto member = object.begin(); member != object.end(); ++member) {
        *member = member.key();
    }
    EXPECT_EQ(object.to_text(), "{\"x\":\"x\",\"y\":\"y\"}");
    // A mutable iterator converts to a const_iterator, and the two can be compared with each
    // other; the conversion keeps owner and position.
    json_variant::const_iterator converted = object.begin();
    EXPECT_TRUE(converted == object.begin());
}

TEST(JsonVariant, IteratorsCompareByOwnerAndPosition)
{
    json_variant a(json_kind::array);
    json_variant b(json_kind::array);
    // Both arrays are empty and both iterators stand at the same position, so only the owner tells
    // them apart.
    EXPECT_NE(a.end(), b.end());
    EXPECT_EQ(a.begin(), a.end());

    json_variant::iterator none;
    json_variant::iterator other;
    EXPECT_FALSE(none == other);
    // An iterator without an owner equals nothing, not even itself. EXPECT_FALSE is used because
    // EXPECT_NE would call operator!= and leave operator== untested.
    EXPECT_FALSE(none == none);
    EXPECT_EQ(messageOf<jsonxx::json_invalid_iterator>([&] { *none; }),
              "iterator contains an empty object");
    EXPECT_EQ(messageOf<jsonxx::json_invalid_iterator>([&] { ++none; }),
              "iterator contains an empty object");
    EXPECT_EQ(messageOf<jsonxx::json_invalid_iterator>([&] { none.key(); }),
              "iterator contains an empty object");
}

TEST(JsonVariant, CopiesAreDeepAndMovesLeaveNull)
{
    json_variant original = json_variant::from_text("{\"a\":[1,{\"b\":\"x\"}],\"c\":{}}");
    json_variant copy = original;
    // The edits reach nested levels on purpose: a copy that shared its inner containers would show
    // them in the original too.
    copy["a"][1]["b"] = "changed";
    copy["c"]["d"] = 1;
    EXPECT_EQ(original.to_text(), "{\"a\":[1,{\"b\":\"x\"}],\"c\":{}}");
    EXPECT_EQ(copy.to_text(), "{\"a\":[1,{\"b\":\"changed\"}],\"c\":{\"d\":1}}");

    json_variant moved = std::move(copy);
    EXPECT_TRUE(copy.is_null()); // NOLINT: moved-from state is specified
    json_variant target(3);
    // The target already holds a number, so this covers move assignment over an existing value,
    // where the lines above cover move construction.
    target = std::move(moved);
    EXPECT_TRUE(moved.is_null()); // NOLINT
    EXPECT_EQ(target["c"]["d"].get_integer(), 1);

    // Assigning a part of a value to the value itself.
    json_variant self = json_variant::from_text("{\"a\":{\"b\":[1,2]}}");
    // The source lives inside the value being replaced. Its content must be taken over before the
    // old tree is released, or the assignment would read a destroyed child. The next two
    // assignments repeat this with a move and with an array element.
    self = self["a"];
    EXPECT_EQ(self.to_text(), "{\"b\":[1,2]}");
    self = std::move(self["b"]);
    EXPECT_EQ(self.to_text(), "[1,2]");
    self = self[1];
    EXPECT_EQ(self.get_integer(), 2);
    json_variant text("abc");
    text = text.get_string();
    EXPECT_EQ(text.get_string(), "abc");
    // Assigning a value to itself must keep its content; releasing the old payload first would
    // lose the string.
    json_variant& alias = text;
    text = alias;
    EXPECT_EQ(text.get_string(), "abc");
}

// A value built by program code can be nested far deeper than the reader
// accepts; copying, writing, moving and destroying it must not recurse.
TEST(JsonVariant, DeeplyNestedValuesAreSafeToCopyWriteAndDestroy)
{
    const int depth = 100000;
    json_variant arrays;
    json_variant objects;
    // Builds from the inside out: each round wraps the previous tree in one more level. The moves
    // keep a round cheap, whereas copying would duplicate the whole tree each time and make the
    // work quadratic in depth.
    for (int i = 0; i < depth; ++i) {
        json_variant outer(json_kind::array);
        outer.push_back(std::move(arrays));
        arrays = std::move(outer);
        json_variant wrapper(json_kind::object);
        wrapper["k"] = std::move(objects);
        objects = std::move(wrapper);
    }
    const json_variant copy = arrays;
    const std::string text = copy.to_text();
    // Each array level adds two brackets and the innermost null adds four characters: 2 * 100000 +
    // 4 = 200004.
    EXPECT_EQ(text.size(), 2u * depth + 4);
    EXPECT_EQ(text.substr(0, 3), "[[[");
    const json_variant objectCopy = objects;
    // Each object level adds six characters, {"k":}, around the same innermost null, which gives
    // 600004.
    EXPECT_EQ(objectCopy.to_text().size(), 6u * depth + 4);
    json_variant assigned;
    assigned = objects;
    assigned = arrays; // releases a deep object tree
}

// --- bindings ------------------------------------------------------------------

namespace {

struct Marker
{
    std::string name;
    // With this default value Marker counts as an aggregate only from C++14 on, and the brace
    // lists in VectorsStoreAndLoad depend on that.
    double radius = 0;
};

} // namespace

namespace jsonxx {
// Teaches the library to convert a Marker; the vector conversions then use it for each element.
// The specialization has to be in namespace jsonxx and declared before the first conversion that
// needs it.
template <>
struct value_binding<Marker>
{
    // Resetting the target to an empty object drops old members and makes the name operator
    // usable, since it would throw on a target that held, say, a number.
    static void store(json_variant& target, const Marker& m)
    {
        target = json_variant(json_kind::object);
        target["name"] = m.name;
        target["radius"] = m.radius;
    }
    // The source is const, so a missing member throws out_of_range instead of being added. Fields
    // load in order: if radius fails, name has already been overwritten.
    static void load(const json_variant& source, Marker& m)
    {
        source["name"].convert_to(m.name);
        source["radius"].convert_to(m.radius);
    }
};
} // namespace jsonxx

TEST(JsonBinding, VectorsStoreAndLoad)
{
    const std::vector<double> numbers = {1.5, 2, -3.25};
    // The element type decides the kind: 2 is stored as a double and therefore written as 2.0, not
    // 2.
    json_variant v = numbers;
    EXPECT_EQ(v.to_text(), "[1.5,2.0,-3.25]");
    std::vector<double> back;
    v.convert_to(back);
    EXPECT_EQ(back, numbers);

    const std::vector<std::vector<std::string>> nested = {{"a"}, {}, {"b", "c"}};
    json_variant n;
    // Assignment from a vector is checked separately from the construction above, and the empty
    // inner vector must stay an array instead of becoming null.
    n = nested;
    EXPECT_EQ(n.to_text(), "[[\"a\"],[],[\"b\",\"c\"]]");
    EXPECT_EQ(n.convert_to<std::vector<std::vector<std::string>>>(), nested);

    const std::vector<Marker> markers = {{"m1", 2.5}, {"m2", 3}};
    const json_variant m = markers;
    EXPECT_EQ(m.to_text(), "[{\"name\":\"m1\",\"radius\":2.5},{\"name\":\"m2\",\"radius\":3.0}]");
    const auto loaded = m.convert_to<std::vector<Marker>>();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].name, "m2");
    EXPECT_EQ(loaded[1].radius, 3.0);
}

TEST(JsonBinding, VectorLoadFailures)
{
    // size is the length of the target after the attempt. Loading first resizes the target to the
    // source's size and then reads by index, so 5 leaves one element before the index operator
    // throws, null loads as an empty vector, and the bad second element of [1,"x",3] leaves three.
    struct Case
    {
        const char* text;
        std::string message; // empty: loads
        std::size_t size;
    };
    const Case cases[] = {
        {"5", "operator[] called on a non-array type", 1},
        {"{\"a\":1}", "operator[] called on a non-array type", 1},
        {"null", "", 0},
        {"[1,\"x\",3]", "json value type must be float", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Four elements match none of the expected sizes, so a target that was never resized would
        // be noticed.
        std::vector<double> target = {9, 9, 9, 9};
        const json_variant source = json_variant::from_text(c.text);
        const std::string got = messageOf<std::exception>([&] { source.convert_to(target); });
        EXPECT_EQ(got, c.message.empty() ? "<no exception>" : c.message);
        EXPECT_EQ(target.size(), c.size);
    }
}

TEST(JsonBinding, StringMapsStoreAndLoad)
{
    const std::map<std::string, std::string> map = {{"k1", "v1"}, {"k0", "v0"}};
    const json_variant v = map;
    EXPECT_EQ(v.to_text(), "{\"k0\":\"v0\",\"k1\":\"v1\"}");

    std::map<std::string, std::string> target = {{"k1", "kept"}, {"other", "o"}};
    v.convert_to(target);
    // Loading merges into the map without overwriting: k0 is added, k1 keeps its own value
    // although the source has v1, and names absent from the source stay.
    EXPECT_EQ(target, (std::map<std::string, std::string>{{"k0", "v0"}, {"k1", "kept"}, {"other", "o"}}));

    std::map<std::string, std::string> partial = {{"z", "kept"}};
    EXPECT_EQ(messageOf<jsonxx::json_type_error>(
                  [&] { json_variant::from_text("{\"a\":\"x\",\"b\":2}").convert_to(partial); }),
              "json value type must be string");
    EXPECT_EQ(partial.at("z"), "kept");
    // Members load in name order, so "a" is already stored when "b" turns out to be a number. A
    // failed load does not roll the map back.
    EXPECT_EQ(partial.at("a"), "x");

    // Map loading walks the source with iterators and asks each for its key. A scalar yields
    // itself as one element and the array has one, so key() is reached and throws.
    for (const char* text : {"\"s\"", "7", "[\"a\"]"}) {
        SCOPED_TRACE(text);
        std::map<std::string, std::string> m;
        EXPECT_EQ(messageOf<jsonxx::json_invalid_iterator>(
                      [&] { json_variant::from_text(text).convert_to(m); }),
                  "cannot use key() with non-object type");
    }
    std::map<std::string, std::string> fromNull;
    // Null has no elements to visit, so key() is not called and the load succeeds with nothing
    // added.
    json_variant().convert_to(fromNull);
    EXPECT_TRUE(fromNull.empty());
}
