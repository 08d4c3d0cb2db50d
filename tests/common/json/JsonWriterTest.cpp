// Writing JSON text: number forms, escapes, layout, the stream operator, and
// round trips through the reader.
#include "JsonTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

using jsonxx::json_kind;
using jsonxx::json_variant;
using jsonxx::write_options;
using jsontest::exact;
using jsontest::messageOf;

namespace {

using namespace std::string_literals;

// Only the precision departs from the default options, so a difference between cases comes from
// the digit count alone.
std::string withPrecision(double value, int precision)
{
    write_options options;
    options.precision = precision;
    return json_variant(value).to_text(options);
}

// A locale with a decimal comma and digit grouping.
struct CommaPunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one group size, the number 3, and the last size repeats: a stream using
    // this locale would print 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

TEST(JsonWriter, FloatingValuesKeepTheirKindAndPrecision)
{
    // The kind of a number lives only in its text, so a whole floating value needs a ".0" or an
    // exponent, or it would read back as an integer.
    struct Case
    {
        double value;
        int precision;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding the largest double to 15 digits gives 1.79769313486232e+308, which lies above it
    // and reads as infinity; six digits give 1.79769e+308, which lies below it and may stay.
    const double dmax = std::numeric_limits<double>::max();
    // The precision counts significant digits, and 0 acts as 1: 2.5 ties to the even digit 2 and
    // then gets ".0". With precision 2, 100.0 needs three digits before the point, so it turns
    // into 1e+02, where the exponent already marks it as floating. JSON has no infinity or NaN,
    // hence null.
    const Case cases[] = {
        {3.0, 16, "3.0"},           {-3.0, 16, "-3.0"},
        {0.0, 16, "0.0"},           {-0.0, 16, "-0.0"},
        {1.0, 6, "1.0"},            {123456.0, 6, "123456.0"},
        {1234567.0, 6, "1.23457e+06"}, {0.1, 16, "0.1"},
        {0.123456789, 6, "0.123457"}, {1.0 / 3, 16, "0.3333333333333333"},
        {1e20, 16, "1e+20"},        {0.00001, 16, "1e-05"},
        {0.0001, 16, "0.0001"},     {1e16, 16, "1e+16"},
        {1e15, 16, "1000000000000000.0"}, {2147483648.0, 16, "2147483648.0"},
        {-1.5e-300, 16, "-1.5e-300"}, {100.0, 2, "1e+02"},
        {2.5, 0, "2.0"},              {inf, 16, "null"},
        {-inf, 16, "null"},         {std::nan(""), 16, "null"},
        // From 17 digits up: the shortest text that reads back exactly.
        {0.1 + 0.2, 17, "0.30000000000000004"}, {0.1, 17, "0.1"},
        {double(0.2f), 17, "0.20000000298023224"},
        {1e16, 17, "10000000000000000.0"}, {1.5e17, 20, "150000000000000000.0"},
        // 16 digits round like a stream at that precision.
        {0.1 + 0.2, 16, "0.3"}, {double(0.2f), 16, "0.2000000029802322"},
        {double(0.1f), 16, "0.1000000014901161"}, {std::nextafter(1.0, 2.0), 16, "1.0"},
        {1.797693134862315e308, 16, "1.797693134862315e+308"},
        // Fewer digits round the value, but never beyond the largest double:
        // a value that would read back as infinity gets the digits it needs.
        {dmax, 16, "1.7976931348623157e+308"}, {std::nextafter(dmax, 0.0), 16, "1.7976931348623155e+308"},
        {dmax, 6, "1.79769e+308"},   {dmax, 15, "1.7976931348623157e+308"},
        {-dmax, 3, "-1.7976931348623157e+308"}, {dmax, 1, "1.7976931348623157e+308"},
        {1.5e308, 1, "1.5e+308"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation line, so the expected text is what tells them apart in a
        // failure message.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withPrecision(c.value, c.precision), c.text);
    }
    EXPECT_EQ(json_variant(-17).to_text(), "-17");
    // The smallest int has no positive counterpart in int, so a writer that simply negates the
    // value before taking its digits would overflow here.
    EXPECT_EQ(json_variant(std::numeric_limits<int>::min()).to_text(), "-2147483648");
}

// The project files rely on this: a depth scale of 1.0 must come back as a
// floating value from both the sub-project form (to_text) and the
// root-file form (a stream with width 4 and its default precision 6).
TEST(JsonWriter, IntegralFloatsSurviveARoundTrip)
{
    json_variant record;
    record["depth_scale"] = 1.0;
    record["ratio"] = 2.0;
    // 1e21 is a whole number beyond the range of 64-bit integers, so it has to stay floating
    // through its exponent form.
    record["big"] = 1e21;
    record["count"] = 3;

    const json_variant fromSub = json_variant::from_text(record.to_text(4, ' ', false));
    std::ostringstream rootFile;
    // A stream's width applies to the next insertion only, so it is set right before the record is
    // written.
    rootFile.width(4);
    rootFile << record;
    const json_variant fromRoot = json_variant::from_text(rootFile.str());

    // Looping over pointers checks both results with the same lines and copies neither value.
    for (const json_variant* back : {&fromSub, &fromRoot}) {
        EXPECT_TRUE((*back)["depth_scale"].is_floating());
        EXPECT_EQ((*back)["depth_scale"].get_float(), 1.0);
        EXPECT_TRUE((*back)["ratio"].is_floating());
        EXPECT_TRUE((*back)["big"].is_floating());
        EXPECT_EQ((*back)["big"].get_float(), 1e21);
        // The counterpart to the checks above: a real integer must not pick up a fraction and turn
        // floating.
        EXPECT_TRUE((*back)["count"].is_integer());
    }
}

TEST(JsonWriter, StringEscapes)
{
    struct Case
    {
        // A std::string rather than a C string, because one case carries a zero byte in the middle
        // and a C string would end there.
        std::string value;
        bool unicode;
        std::string text;
        bool readsBack = true;
    };
    // Control characters are escaped in both modes, while 7F and multi-byte characters are escaped
    // only with the unicode option. Characters above FFFF need a surrogate pair: F0 9F 98 80 is
    // 1F600; less 10000 that leaves F600, whose upper ten bits 3D give d83d and whose lower ten
    // bits 200 give de00.
    const Case cases[] = {
        {"q\"b\\n\nx\x01", false, R"("q\"b\\n\nx\u0001")"},
        {"\b\f\r\t\x1f", false, R"("\b\f\r\t\u001f")"},
        {"a/b\x7f", false, "\"a/b\x7f\""},
        {"a/b\x7f", true, R"("a/b\u007f")"},
        {"\xC3\xA9", false, "\"\xC3\xA9\""},
        {"\xC3\xA9", true, R"("\u00e9")"},
        {"\xE2\x82\xAC", true, R"("\u20ac")"},
        {"\xF0\x9F\x98\x80", true, R"("\ud83d\ude00")"},
        // A stray continuation byte stands alone; a sequence beyond Unicode has
        // no escape. Neither reads back as the same bytes.
        {"\x80", true, R"("\u0080")", false},
        {"\xF8\x88\x80\x80\x80", true, R"("\ufffd")", false},
        {"nul\0byte"s, false, R"("nul\u0000byte")"},
        {"", false, R"("")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_options options;
        options.escape_unicode = c.unicode;
        EXPECT_EQ(json_variant(c.value).to_text(options), c.text);
        if (c.readsBack) {
            EXPECT_EQ(json_variant::from_text(c.text).get_string(), c.value);
        }
    }
}

TEST(JsonWriter, IncompleteUtf8FailsAndKeepsWhatWasWritten)
{
    // C3 announces a two-byte character, but the string ends there. The valid first element shows
    // how much output precedes the failure.
    json_variant v = {"ok", "\xC3"};
    write_options options;
    options.escape_unicode = true;
    EXPECT_EQ(messageOf<jsonxx::json_serialize_error>([&] { v.to_text(options); }),
              "string was incomplete");

    std::string sink;
    jsonxx::string_output_adapter out(sink);
    EXPECT_THROW(v.write_to(out, options), jsonxx::json_serialize_error);
    // The output stops right after the opening quote of the failing string: nothing is rolled
    // back, and neither the string nor the array is closed. A caller that catches the error must
    // discard this text.
    EXPECT_EQ(sink, "[\"ok\",\"");
    EXPECT_EQ(json_variant("\xC3").to_text(), "\"\xC3\""); // byte-wise: written as is
}

TEST(JsonWriter, LayoutCompactAndIndented)
{
    // A list whose elements are all pairs starting with a string becomes an object, while {true}
    // becomes an array with one element.
    const json_variant v = {{"a", 1}, {"b", {true}}};
    EXPECT_EQ(v.to_text(), R"({"a":1,"b":[true]})");
    EXPECT_EQ(v.to_text(4), "{\n    \"a\": 1,\n    \"b\": [\n        true\n    ]\n}");
    // The fill character also follows the colon, so tab indentation puts a tab there instead of a
    // space.
    EXPECT_EQ(v.to_text(1, '\t'), "{\n\t\"a\":\t1,\n\t\"b\":\t[\n\t\ttrue\n\t]\n}");

    // Empty containers stay on one line even with indentation, both as members and, below, as the
    // whole document.
    const json_variant empties = {{"a", json_variant(json_kind::object)},
                                  {"b", json_variant(json_kind::array)}};
    EXPECT_EQ(empties.to_text(4), "{\n    \"a\": {},\n    \"b\": []\n}");
    EXPECT_EQ(json_variant(json_kind::array).to_text(4), "[]");
    EXPECT_EQ(json_variant(json_kind::object).to_text(4), "{}");
    EXPECT_EQ(json_variant("x").to_text(4), "\"x\"");

    // Deeper than the initial indentation text of 16 characters.
    json_variant deep;
    // Indexing by a missing name creates it, so this one line builds five nested objects.
    deep["l1"]["l2"]["l3"]["l4"]["l5"] = 1;
    const std::string text = deep.to_text(4);
    // Five levels of four spaces make 20. The leading line break in the search text pins the
    // count, since a longer or shorter indent would not match.
    EXPECT_NE(text.find("\n                    \"l5\": 1\n"), std::string::npos) << text;
    EXPECT_EQ(exact(json_variant::from_text(text)), exact(deep));
}

TEST(JsonWriter, StreamOperatorTakesPrecisionWidthAndFill)
{
    // The names are given out of order on purpose; the expected texts list them sorted, "n" before
    // "pi".
    const json_variant v = {{"pi", 3.14159265358979}, {"n", {1, 2}}};

    std::ostringstream compact;
    compact << v;
    EXPECT_EQ(compact.str(), R"({"n":[1,2],"pi":3.14159})");
    EXPECT_EQ(compact.width(), 0);

    std::ostringstream indented;
    // Precision 3 shortens pi to 3.14, width 2 becomes the indent step, and the fill character
    // replaces the spaces, including the one after each colon.
    indented.precision(3);
    indented.width(2);
    indented.fill('.');
    indented << v;
    EXPECT_EQ(indented.str(), "{\n..\"n\":.[\n....1,\n....2\n..],\n..\"pi\":.3.14\n}");
    // The width is used up by the insertion, as with the standard operators, so it cannot pad
    // whatever is streamed next.
    EXPECT_EQ(indented.width(), 0);

    // Neither flags nor the locale of the caller's stream change the text.
    std::ostringstream odd;
    // The locale takes ownership of the facet and deletes it with its last copy, so the bare new
    // needs no matching delete.
    odd.imbue(std::locale(std::locale::classic(), new CommaPunct));
    // With these flags a plain stream would print 1234.5 as +1.234500E+03, and the facet would put
    // a comma in it.
    odd.setf(std::ios::scientific | std::ios::showpos | std::ios::uppercase);
    odd << json_variant({1234567, 1234.5});
    EXPECT_EQ(odd.str(), "[1234567,1234.5]");

    // The global locale affects every stream created later. The results are therefore collected
    // first and compared only after the previous locale is back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string text = json_variant({1234.5, 1234567}).to_text();
    const double back = json_variant::from_text("[1234.5]")[0].get_float();
    std::locale::global(previous);
    EXPECT_EQ(text, "[1234.5,1234567]");
    EXPECT_EQ(back, 1234.5);
}

TEST(JsonWriter, NamesAndValuesRoundTrip)
{
    json_variant v;
    v["q\"uote"] = "line\nbreak";
    v["back\\slash"] = json_variant(json_kind::array);
    v["\xE4\xB8\xAD\xE6\x96\x87"] = {1.25, -7, false, json_variant()};
    for (int indent : {0, 4}) {
        for (bool unicode : {false, true}) {
            SCOPED_TRACE(std::to_string(indent) + (unicode ? " unicode" : ""));
            write_options options;
            options.indent = indent;
            options.escape_unicode = unicode;
            const json_variant back = json_variant::from_text(v.to_text(options));
            // Both sides are written again with the default options, so the indent and escapes of
            // the tested text play no part in the comparison.
            EXPECT_EQ(back.to_text(), v.to_text());
            // Finding the member by its raw name shows that the reader undid the escapes in names,
            // not only in values.
            EXPECT_TRUE(back.find("q\"uote") != back.end());
        }
    }
}

// Whatever bytes a name or value holds (a name from another system need not
// be UTF-8), what the writer writes the reader reads back to the same bytes.
TEST(JsonWriter, EveryByteValueReadsBackUnchanged)
{
    std::string bytes;
    // Counting down keeps valid multi-byte characters out: the only lead byte followed by a
    // continuation byte is C0 before BF, which is not valid UTF-8. Quote, backslash and the zero
    // byte are in the string too.
    for (int c = 255; c >= 0; --c) {
        bytes.push_back(static_cast<char>(c));
    }
    json_variant v;
    v[bytes] = bytes;
    v["single"] = json_variant(json_kind::array);
    for (int c = 0; c < 256; ++c) {
        // Built with a length of one, so that the zero byte becomes a one-byte string and not an
        // empty one.
        v["single"].push_back(std::string(1, static_cast<char>(c)));
    }
    for (int indent : {0, 4}) {
        SCOPED_TRACE(indent);
        write_options options;
        options.indent = indent;
        const json_variant back = json_variant::from_text(v.to_text(options));
        // Stops here if the name is missing, because the lookup in the next line relies on it.
        ASSERT_TRUE(back.find(bytes) != back.end());
        EXPECT_EQ(back[bytes].get_string(), bytes);
        ASSERT_EQ(back["single"].size(), 256u);
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(back["single"][c].get_string(), std::string(1, static_cast<char>(c))) << c;
        }
    }
}
