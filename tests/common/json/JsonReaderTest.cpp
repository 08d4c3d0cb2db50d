// Reading JSON text: accepted and refused texts, the input adapters, and the
// nesting limit that protects the stack from hostile input.
#include "JsonTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

using jsonxx::json_kind;
using jsonxx::json_variant;
using jsontest::exact;
using jsontest::messageOf;

namespace {

using namespace std::string_literals;

// Delivers one byte at a time through get_char() only, so every token
// crosses a block boundary in the reader.
class ByteByByteInput : public jsonxx::input_adapter
{
public:
    explicit ByteByByteInput(const std::string& text) : m_text(text) {}
    int get_char() override
    {
        if (m_pos >= m_text.size()) {
            return -1;
        }
        return static_cast<unsigned char>(m_text[m_pos++]);
    }
    // Hands a size of 1 to the base implementation whatever size the reader offers, which makes
    // each block a single byte.
    std::size_t read_block(char* scratch, std::size_t, const char*& data) override
    {
        return input_adapter::read_block(scratch, 1, data);
    }

private:
    std::string m_text;
    std::size_t m_pos = 0;
};

enum class Source { String, ByteByByte, Stream };

// Reads text along one of three routes that must agree on value, message and offset. Exceptions
// pass through to the caller. The default label shares the Stream branch, so the function returns
// a value on all paths.
json_variant readFrom(Source source, const std::string& text)
{
    switch (source) {
    case Source::String:
        return json_variant::from_text(text);
    case Source::ByteByByte:
        return json_variant::from_input(ByteByByteInput(text));
    case Source::Stream:
    default: {
        std::istringstream in(text);
        json_variant v;
        in >> v;
        return v;
    }
    }
}

const char* sourceName(Source s)
{
    return s == Source::String ? "string" : s == Source::ByteByByte ? "byte by byte" : "stream";
}

// One text that must be read, the kind of the value and its compact form. text is a std::string
// because some cases contain a NUL byte, which would cut a plain C string short.
struct Accepted
{
    std::string text;
    json_kind kind;
    std::string written; // compact, shortest exact digits
};

// The rows also fix what the reader does beyond plain JSON: a comma before a closing bracket is
// accepted, the first of two equal keys wins, a NUL byte ends the document, and keys are written
// in sorted order. An integer that fits 32 bits stays an integer: 2147483647 does, 2147483648
// becomes floating. -0 is the integer 0, but -0e5 is floating and keeps its sign. A surrogate pair
// becomes one code point: d83d and de00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600, the bytes
// F0 9F 98 80.
const Accepted acceptedCases[] = {
    {"0", json_kind::integer, "0"},
    {" \t\r\n0 \n", json_kind::integer, "0"},
    {"-01", json_kind::integer, "-1"},
    {"-0", json_kind::integer, "0"},
    {"-0e5", json_kind::floating, "-0.0"},
    {"0.5", json_kind::floating, "0.5"},
    {"-0.25e1", json_kind::floating, "-2.5"},
    {"1e5", json_kind::floating, "100000.0"},
    {"1E+2", json_kind::floating, "100.0"},
    {"1e-2", json_kind::floating, "0.01"},
    {"1e+0", json_kind::floating, "1.0"},
    {"1e-05", json_kind::floating, "1e-05"},
    {"0.1", json_kind::floating, "0.1"},
    // RFC 8259: exponent digits may start with 0, and 0 may take an exponent.
    {"1e0", json_kind::floating, "1.0"},
    {"1e05", json_kind::floating, "100000.0"},
    {"2.5E00", json_kind::floating, "2.5"},
    {"0e0", json_kind::floating, "0.0"},
    {"0E+1", json_kind::floating, "0.0"},
    {"0.0e0", json_kind::floating, "0.0"},
    {"0e5", json_kind::floating, "0.0"},
    {"-0e0", json_kind::floating, "-0.0"},
    {"1E-007", json_kind::floating, "1e-07"},
    {"[0e1,1e00]", json_kind::array, "[0.0,1.0]"},
    {"123456789.123456789", json_kind::floating, "123456789.12345679"},
    {"2147483647", json_kind::integer, "2147483647"},
    {"-2147483648", json_kind::integer, "-2147483648"},
    // Beyond 32 bits: floating, not -2147483648.
    {"2147483648", json_kind::floating, "2147483648.0"},
    {"-3000000000", json_kind::floating, "-3000000000.0"},
    {"9007199254740993", json_kind::floating, "9007199254740992.0"},
    {"12345678901234567890", json_kind::floating, "1.2345678901234567e+19"},
    {"true", json_kind::boolean, "true"},
    {"false", json_kind::boolean, "false"},
    {"null", json_kind::null, "null"},
    {"[]", json_kind::array, "[]"},
    {"{}", json_kind::object, "{}"},
    {"[1,2,]", json_kind::array, "[1,2]"},
    {"{\"a\":1,}", json_kind::object, "{\"a\":1}"},
    {"{\"a\":1,\"a\":2}", json_kind::object, "{\"a\":1}"},
    {"{\"b\":[true,{\"c\":null}],\"a\":\"x\"}", json_kind::object,
     "{\"a\":\"x\",\"b\":[true,{\"c\":null}]}"},
    {"[ 1 , [ ] , { } ]", json_kind::array, "[1,[],{}]"},
    {"1\0garbage"s, json_kind::integer, "1"},
    {"[1] \0 ]]"s, json_kind::array, "[1]"},
    {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", json_kind::string, "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
    {"\"\\u00e9\"", json_kind::string, "\"\xC3\xA9\""},
    {"\"\\u00E9\\u0041\"", json_kind::string, "\"\xC3\xA9" "A\""},
    {"\"\\ud83d\\ude00\"", json_kind::string, "\"\xF0\x9F\x98\x80\""},
    {"\"\\uDBFF\\uDFFF\"", json_kind::string, "\"\xF4\x8F\xBF\xBF\""},
    {"\"\\u0000\"", json_kind::string, "\"\\u0000\""},
    // Well-formed UTF-8 at the edges of each length and around the surrogates.
    {"\"\xC2\x80|\xDF\xBF|\xE0\xA0\x80|\xED\x9F\xBF|\xEE\x80\x80|\xEF\xBF\xBF\"",
     json_kind::string,
     "\"\xC2\x80|\xDF\xBF|\xE0\xA0\x80|\xED\x9F\xBF|\xEE\x80\x80|\xEF\xBF\xBF\""},
    {"\"\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF|\xE4\xB8\xAD\\n\xF0\x9F\x98\x80\"", json_kind::string,
     "\"\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF|\xE4\xB8\xAD\\n\xF0\x9F\x98\x80\""},
    {"{\"\xC3\xA9\":\"\x7F\"}", json_kind::object, "{\"\xC3\xA9\":\"\x7F\"}"},
    {"{\"q\\\"uote\":1}", json_kind::object, "{\"q\\\"uote\":1}"},
};

struct Refused
{
    std::string text;
    std::string message;
    // Counted from 0. A token missing at the end has the length of the text as its offset: "[1"
    // gives 2.
    std::size_t offset; // of the fault, in bytes from the start of the text
};

// An error mostly points at the first byte that does not fit: in "[1 2]" that is the 2 at offset
// 3. For an unknown escape or an unpaired surrogate it is the backslash of the escape instead, so
// a lone surrogate after the opening quote and ab gives 3. A leading zero is a complete number,
// which is why "01" fails at the 1 after it, as a token where the end was expected.
const Refused refusedCases[] = {
    {"", "unexpected token", 0},
    {"  \n ", "unexpected token", 4},
    {"[,1]", "unexpected token", 1},
    {"{\"a\":}", "unexpected token", 5},
    {"]", "unexpected token", 0},
    {"[1 2]", "unexpected token in array", 3},
    {"[1", "unexpected token in array", 2},
    {"{\"a\":1 \"b\":2}", "unexpected token in object", 7},
    {"{\"a\"}", "unexpected token in object", 4},
    {"{\"a\" 1}", "unexpected token in object", 5},
    {"{1:2}", "unexpected token in object", 1},
    {"{", "unexpected token in object", 1},
    {"[1]]", "unexpected token, expect end", 3},
    {"1 2", "unexpected token, expect end", 2},
    {"truex", "unexpected character", 4},
    {"@", "unexpected character", 0},
    // Numbers RFC 8259 refuses.
    {"01", "unexpected token, expect end", 1},
    {"000", "unexpected token, expect end", 1},
    {"01.5", "unexpected token, expect end", 1},
    {"00e0", "unexpected token, expect end", 1},
    {"+1", "unexpected character", 0},
    {".5", "unexpected character", 0},
    {"0x1", "unexpected character", 1},
    {"1e+", "invalid exponent number", 3},
    {"1e", "invalid exponent number", 2},
    {"0e", "invalid exponent number", 2},
    {"0E-", "invalid exponent number", 3},
    {"1e+-1", "invalid exponent number", 3},
    {"1.5e-x", "invalid exponent number", 5},
    {"-", "invalid integer", 1},
    {"-a", "invalid integer", 1},
    {"-.5", "invalid integer", 1},
    {"1.", "invalid float number", 2},
    {"1.e5", "invalid float number", 2},
    {"0.e1", "invalid float number", 2},
    {"nul", "unexpected literal", 3},
    {"tru", "unexpected literal", 3},
    {"fals3", "unexpected literal", 4},
    {"\"a\tb\"", "invalid control character", 2},
    {"\"a\0b\""s, "invalid control character", 2},
    {"\"abc", "unexpected end", 4},
    {"\"abc\\", "invalid character", 4},
    {"\"\\x\"", "invalid character", 1},
    {"\"\\u12g4\"", "'\\u' must be followed by 4 hex digits", 5},
    {"\"\\u12", "'\\u' must be followed by 4 hex digits", 5},
    // Escaped surrogates that are not a pair.
    {"\"\\ud83d\"", "lead surrogate must be followed by trail surrogate", 1},
    {"\"ab\\ud83dx\"", "lead surrogate must be followed by trail surrogate", 3},
    {"\"\\ud83d\\n\"", "lead surrogate must be followed by trail surrogate", 1},
    {"\"\\ud83d\\u0041\"", "surrogate U+D800...U+DBFF must be followed by U+DC00...U+DFFF", 1},
    {"\"\\ud800\\ud800\"", "surrogate U+D800...U+DBFF must be followed by U+DC00...U+DFFF", 1},
    {"\"\\udc00\"", "surrogate U+DC00...U+DFFF must follow U+D800...U+DBFF", 1},
    {"[\"x\\uDFFF\"]", "surrogate U+DC00...U+DFFF must follow U+D800...U+DBFF", 3},
    {"\"\\udc00\\ud800\"", "surrogate U+DC00...U+DFFF must follow U+D800...U+DBFF", 1},
};

// Bytes that are not UTF-8 (overlong forms, encoded surrogates, code points
// above U+10FFFF, bytes that never occur, stray continuation bytes, cut
// sequences): a string holds them as they are.
const std::string notUtf8Texts[] = {
    "\"\xC0\x80\"",
    "\"ab\xC1\xBF\"",
    "\"\xE0\x80\x80\"",
    "\"\xE0\x9F\xBF\"",
    "\"\xF0\x80\x80\x80\"",
    "\"\xF0\x8F\xBF\xBF\"",
    "\"\xED\xA0\x80\"",
    "\"\xED\xA0\xBD\xED\xB8\x80\"",
    "\"\xED\xBF\xBF\"",
    "\"\xF4\x90\x80\x80\"",
    "\"\xF5\x80\x80\x80\"",
    "\"\xF8\x88\x80\x80\x80\"",
    "\"\xFE\"",
    "\"\xFF\"",
    "\"\x80\"",
    "\"\xC3\xA9\xBF\"",
    "\"\xC3\"",
    "\"\xE2\x82x\"",
    "\"\xF0\x9F\x98\"",
    "\"\\n\xC3(\"",
    "{\"k\xFF\":1}",
    "[\"ok\",\"\xE4\xB8\xAD\xE4\xB8\"]",
};

// Builds depth copies of open, the number 1 and as many copies of close: nested(2, "[", "]") gives
// "[[1]]". When open starts two levels, the text is twice as deep as depth.
std::string nested(int depth, const std::string& open, const std::string& close)
{
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + 1);
    for (int i = 0; i < depth; ++i) {
        text += open;
    }
    text += "1";
    for (int i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

} // namespace

TEST(JsonReader, AcceptedTexts)
{
    for (Source source : {Source::String, Source::ByteByByte, Source::Stream}) {
        for (const Accepted& c : acceptedCases) {
            SCOPED_TRACE(std::string(sourceName(source)) + ": " + c.text);
            // The catch turns an exception into a failure of this one case; if it left the loop,
            // the remaining cases would not run.
            try {
                const json_variant v = readFrom(source, c.text);
                EXPECT_EQ(v.kind(), c.kind);
                EXPECT_EQ(exact(v), c.written);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "threw " << e.what();
            }
        }
    }
}

TEST(JsonReader, RefusedTextsNameTheFaultAndItsOffset)
{
    for (Source source : {Source::String, Source::ByteByByte, Source::Stream}) {
        for (const Refused& c : refusedCases) {
            SCOPED_TRACE(std::string(sourceName(source)) + ": " + c.text);
            // Only json_parse_error is caught, so another exception type ends the test as a
            // failure. The same offsets are expected from all three sources, which means that the
            // reader must count over the whole input and not within a block.
            try {
                readFrom(source, c.text);
                ADD_FAILURE() << "accepted";
            } catch (const jsonxx::json_parse_error& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
                EXPECT_EQ(e.offset(), c.offset);
            }
        }
    }
}

TEST(JsonReader, BytesThatAreNotUtf8AreKeptAsTheyAre)
{
    for (Source source : {Source::String, Source::ByteByByte, Source::Stream}) {
        for (const std::string& text : notUtf8Texts) {
            SCOPED_TRACE(std::string(sourceName(source)) + ": " + text);
            try {
                // Comparing with the input itself works only because the texts are already in the
                // compact form the writer produces, without blanks or trailing commas.
                const json_variant v = readFrom(source, text);
                // Written byte by byte again, the text comes back unchanged.
                EXPECT_EQ(v.to_text(), text);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "threw " << e.what();
            }
        }
    }
}

TEST(JsonReader, NumbersOutsideTheDoubleRange)
{
    EXPECT_EQ(json_variant::from_text("1e400").get_float(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(json_variant::from_text("-1e400").get_float(), -std::numeric_limits<double>::infinity());
    const double tiny = json_variant::from_text("-1e-400").get_float();
    // -0.0 equals 0.0, so this line cannot see the sign; signbit checks it separately.
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
    EXPECT_EQ(json_variant::from_text("4.9406564584124654e-324").get_float(),
              std::numeric_limits<double>::denorm_min());
    // An exponent beyond 32 bits does not wrap around.
    EXPECT_EQ(json_variant::from_text("1e4294967296").get_float(),
              std::numeric_limits<double>::infinity());
}

// Exposes the bit pattern so that 0.0 and -0.0 differ, which == would hide. memcpy avoids reading
// a double through a pointer to another type, which is undefined.
std::uint64_t bitsOf(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Every double survives a write and a read bit for bit, in the forms the
// program writes (compact and indented, 16 digits) and with more digits.
TEST(JsonReader, FloatsRoundTripBitForBit)
{
    using limits = std::numeric_limits<double>;
    struct Case
    {
        double value;
        const char* text; // with the default options
    };
    // The texts are the shortest digits that still read back as the same double. Near 1e15
    // neighbouring doubles are 0.125 apart, so 1e15 + 0.25 needs no more than ".2"; the smallest
    // subnormal needs only "5e-324". Whole numbers in plain notation keep ".0", since without it
    // small ones would come back as integers.
    const Case extremes[] = {
        {limits::max(), "1.7976931348623157e+308"},
        {-limits::max(), "-1.7976931348623157e+308"},
        {std::nextafter(limits::max(), 0.0), "1.7976931348623155e+308"},
        {limits::min(), "2.2250738585072014e-308"},
        {-limits::min(), "-2.2250738585072014e-308"},
        {limits::min() - limits::denorm_min(), "2.225073858507201e-308"},
        {limits::denorm_min(), "5e-324"},
        {-limits::denorm_min(), "-5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-1.0, "-1.0"},
        {1e21, "1e+21"},
        {1e23, "1e+23"},
        {9007199254740992.0, "9007199254740992.0"},       // 2^53
        {9007199254740994.0, "9007199254740994.0"},
        {-9007199254740992.0, "-9007199254740992.0"},
        {9223372036854775808.0, "9.223372036854776e+18"}, // 2^63
        {2147483648.0, "2147483648.0"},
        {-2147483648.0, "-2147483648.0"},
        {1e15 + 0.25, "1000000000000000.2"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {std::nextafter(1.0, 2.0), "1.0000000000000002"},
        {-123456.789e-300, "-1.23456789e-295"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
    };

    // A fixed seed repeats the same values on every run. It must not be 0: the shifts and
    // exclusive ors below would then produce 0 forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    json_variant values(json_kind::array);
    for (const Case& c : extremes) {
        EXPECT_EQ(json_variant(c.value).to_text(), c.text);
        values.push_back(c.value);
    }
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double d;
        std::memcpy(&d, &state, sizeof d);
        // JSON has no notation for infinity or NaN, so the patterns with all exponent bits set are
        // left out.
        if (std::isfinite(d)) {
            values.push_back(d);
        }
    }
    jsonxx::write_options indented;
    indented.indent = 4;
    jsonxx::write_options manyDigits;
    manyDigits.precision = 40;
    for (const jsonxx::write_options& options : {jsonxx::write_options(), indented, manyDigits}) {
        // Tells the styles apart in a failure message: an indent of 4 adds 400 to the precision.
        SCOPED_TRACE(options.indent * 100 + options.precision);
        const json_variant back = json_variant::from_text(values.to_text(options));
        ASSERT_EQ(back.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            // A value such as 1.0 written without its fraction would come back as an integer, so
            // the kind is checked before the bits.
            ASSERT_TRUE(back[i].is_floating()) << i;
            ASSERT_EQ(bitsOf(back[i].get_float()), bitsOf(values[i].get_float()))
                << i << ": " << json_variant(values[i]).to_text();
        }
    }
}

// Reading rounds correctly, at the halfway points too, whatever the length
// of the text.
TEST(JsonReader, NumbersAreReadCorrectlyRounded)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // 9007199254740993 is 2^53 + 1, exactly between 2^53 and 2^53 + 2, and goes to the one with
    // the even last bit, 2^53; 2^53 + 3 goes up to 2^53 + 4 for the same reason. The long decimal
    // after them is exactly 1 + 2^-53, another tie, and changing its last digit from 5 to 6 must
    // tip the result to the next double, so digits may not be dropped before rounding. The last
    // row lies just above half of the smallest subnormal and therefore becomes that subnormal
    // instead of 0.
    const Case cases[] = {
        {"9007199254740993", 9007199254740992.0}, // halfway: to even
        {"9007199254740995", 9007199254740996.0},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", std::nextafter(1.0, 2.0)},
        {"2.2250738585072011e-308", 2.225073858507201e-308},
        {"0.1e1", 1.0},
        {"100000000000000000000000", 1e23},
        {"17976931348623157081452742373170435679807056752584499659891747680315726078002853876"
         "058955863276687817154045895351438246423432132688946418276846754670353751698604991057"
         "655128207624549009038932894407586850845513394230458323690322294816580855933212334827"
         "4797826204144723168738177180919299881250404026184124858368",
         std::numeric_limits<double>::max()},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bitsOf(json_variant::from_text(c.text).get_float()), bitsOf(c.value));
    }
}

TEST(JsonReader, NestingLimitRefusesHostileDepth)
{
    const int limit = jsonxx::json_reader::max_depth;
    // The literal makes a changed limit fail here, as the checks below would simply adapt to it.
    EXPECT_EQ(limit, 512);
    EXPECT_NO_THROW(json_variant::from_text(nested(limit, "[", "]")));
    EXPECT_NO_THROW(json_variant::from_text(nested(limit, "{\"a\":", "}")));
    // Arrays and objects share one count: 256 repetitions of two levels make exactly 512.
    EXPECT_NO_THROW(json_variant::from_text(nested(limit / 2, "[{\"a\":", "}]")));

    // The first two texts are one level too deep. For the unclosed one the limit must strike at
    // bracket 513, long before the end of the text would cause a different message.
    const std::string tooDeep[] = {
        nested(limit + 1, "[", "]"),
        nested(limit + 1, "{\"a\":", "}"),
        nested(100000, "[", "]"),
        nested(100000, "{\"a\":", "}"),
        std::string(100000, '['), // never closed
    };
    for (const std::string& text : tooDeep) {
        // Only the size is traced, because a text can be 600001 bytes long.
        SCOPED_TRACE(text.size());
        EXPECT_EQ(messageOf<jsonxx::json_parse_error>([&] { json_variant::from_text(text); }),
                  "maximum nesting depth exceeded");
    }
    std::istringstream in(nested(100000, "[", "]"));
    json_variant v;
    EXPECT_THROW(in >> v, jsonxx::json_parse_error);
}

TEST(JsonReader, StreamOperatorFillsInPlaceAndLeavesTheRestOfTheStream)
{
    std::istringstream in("  {\"a\": [1, 2.5]}  ");
    // The variant starts as 7 to show that reading replaces the old value.
    json_variant v(7);
    in >> v;
    EXPECT_EQ(v.to_text(), "{\"a\":[1,2.5]}");
    // The reader consumes the blanks after the document and so reaches the end of the stream, yet
    // failbit must stay clear: otherwise a condition such as if (in >> v) would treat a good
    // document as an error.
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());

    // A NUL byte ends the document; what follows stays in the stream.
    std::istringstream withNul("[1]\0rest"s);
    // v still holds the object from above and is replaced. The NUL itself is consumed, so the next
    // extraction starts at "rest".
    withNul >> v;
    EXPECT_EQ(v.to_text(), "[1]");
    std::string rest;
    withNul >> rest;
    EXPECT_EQ(rest, "rest");

    // After a failure the value holds what was read so far and the stream
    // is usable (no fail flag).
    std::istringstream broken("[1,\"two\",");
    json_variant partial;
    EXPECT_THROW(broken >> partial, jsonxx::json_parse_error);
    EXPECT_TRUE(partial.is_array());
    // The comma has already opened a third element when the text ends, so there are 3 elements and
    // not 2.
    EXPECT_EQ(partial.size(), 3u);
    EXPECT_FALSE(broken.fail());
}

// Large documents cross the reader's block boundaries in the middle of
// numbers, strings, escapes and literals.
TEST(JsonReader, FileStreamAndBufferAdaptersReadLargeDocuments)
{
    // The document has 3000 small objects plus six long strings, added at i = 0, 500 and so on up
    // to 2500, with 5000 to 7500 characters. The names hold a backslash, a quote and a two-byte
    // character, so a block boundary can also fall inside an escape or a UTF-8 sequence.
    json_variant big(json_kind::array);
    for (int i = 0; i < 3000; ++i) {
        big.push_back(json_variant{{"id", i},
                                   {"value", i * 1.0001 - 7.5},
                                   {"name", "n\xC3\xA9\\\"" + std::to_string(i)},
                                   {"ok", i % 3 == 0}});
        if (i % 500 == 0) {
            big.push_back(std::string(5000 + i, 'x'));
        }
    }
    jsonxx::write_options options;
    // 17 significant digits are enough to bring back a double exactly, so the text loses nothing
    // before the comparison.
    options.precision = 17;
    options.indent = 2;
    const std::string text = big.to_text(options);
    // A short text might fit into one block, and the test would then no longer cross a boundary.
    ASSERT_GT(text.size(), 200000u);
    const std::string expected = exact(big);

    nltest::TempDir dir;
    const std::string path = dir.fileStd("big.json");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const json_variant fromFile = json_variant::from_input(jsonxx::file_input_adapter(f));
    // The adapter leaves the file open, so closing it remains the caller's task.
    std::fclose(f);
    EXPECT_EQ(jsontest::difference(exact(fromFile), expected), "");

    std::istringstream in(text);
    json_variant fromStream;
    in >> fromStream;
    EXPECT_EQ(jsontest::difference(exact(fromStream), expected), "");

    jsonxx::buffer_input_adapter buffer(text.c_str());
    EXPECT_EQ(jsontest::difference(exact(json_variant::from_input(buffer)), expected), "");
    EXPECT_EQ(jsontest::difference(exact(json_variant::from_text(text)), expected), "");
}

TEST(JsonReader, AdapterEdges)
{
    // A buffer ends at its NUL, also inside a string.
    EXPECT_EQ(messageOf<jsonxx::json_parse_error>(
                  [] { json_variant::from_input(jsonxx::buffer_input_adapter("\"ab\0c\"")); }),
              "unexpected end");
    EXPECT_EQ(json_variant::from_input(jsonxx::buffer_input_adapter("[1]\0garbage")).to_text(),
              "[1]");
    // A null buffer and a null FILE pointer both act as an empty text and give the message of one.
    EXPECT_EQ(messageOf<jsonxx::json_parse_error>(
                  [] { json_variant::from_input(jsonxx::buffer_input_adapter(nullptr)); }),
              "unexpected token");
    EXPECT_EQ(messageOf<jsonxx::json_parse_error>(
                  [] { json_variant::from_input(jsonxx::file_input_adapter(nullptr)); }),
              "unexpected token");

    // get_char() delivers unsigned bytes and -1 only at the end.
    const std::string bytes = "\xFF\x01"s;
    jsonxx::string_input_adapter s(bytes);
    // 0xFF must arrive as 255. If it came as -1, the reader would take it for the end of the
    // input.
    EXPECT_EQ(s.get_char(), 0xFF);
    EXPECT_EQ(s.get_char(), 0x01);
    EXPECT_EQ(s.get_char(), -1);
    std::istringstream in(bytes);
    {
        jsonxx::stream_input_adapter a(in);
        EXPECT_EQ(a.get_char(), 0xFF);
        EXPECT_EQ(a.get_char(), 0x01);
        EXPECT_EQ(a.get_char(), -1);
        // Sets failbit while the adapter still exists. The checks after the block show that its
        // destructor clears failbit and leaves eofbit set.
        in.setstate(std::ios_base::failbit);
    }
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
}
