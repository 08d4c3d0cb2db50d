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
    std::size_t read_block(char* scratch, std::size_t, const char*& data) override
    {
        return input_adapter::read_block(scratch, 1, data);
    }

private:
    std::string m_text;
    std::size_t m_pos = 0;
};

enum class Source { String, ByteByByte, Stream };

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

struct Accepted
{
    std::string text;
    json_kind kind;
    std::string written; // compact, 17 digits
};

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
    {"1e-05", json_kind::floating, "1.0000000000000001e-05"},
    {"0.1", json_kind::floating, "0.10000000000000001"},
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
    {"\"\\udc00\"", json_kind::string, "\"\xED\xB0\x80\""},
    {"\"\\u0000\"", json_kind::string, "\"\\u0000\""},
    {"\"\xFF\xC3\"", json_kind::string, "\"\xFF\xC3\""},
    {"{\"q\\\"uote\":1}", json_kind::object, "{\"q\\\"uote\":1}"},
};

struct Refused
{
    std::string text;
    std::string message;
};

const Refused refusedCases[] = {
    {"", "unexpected token"},
    {"  \n ", "unexpected token"},
    {"[,1]", "unexpected token"},
    {"{\"a\":}", "unexpected token"},
    {"]", "unexpected token"},
    {"[1 2]", "unexpected token in array"},
    {"[1", "unexpected token in array"},
    {"{\"a\":1 \"b\":2}", "unexpected token in object"},
    {"{\"a\"}", "unexpected token in object"},
    {"{\"a\" 1}", "unexpected token in object"},
    {"{1:2}", "unexpected token in object"},
    {"{", "unexpected token in object"},
    {"01", "unexpected token, expect end"},
    {"000", "unexpected token, expect end"},
    {"[1]]", "unexpected token, expect end"},
    {"1 2", "unexpected token, expect end"},
    {"0e5", "unexpected character"},
    {"truex", "unexpected character"},
    {"@", "unexpected character"},
    {"+1", "unexpected character"},
    {"1e0", "invalid exponent number"},
    {"1e05", "invalid exponent number"},
    {"1e+", "invalid exponent number"},
    {"1e", "invalid exponent number"},
    {"1.5e-x", "invalid exponent number"},
    {"-", "invalid integer"},
    {"-a", "invalid integer"},
    {"1.", "invalid float number"},
    {"1.e5", "invalid float number"},
    {"nul", "unexpected literal"},
    {"tru", "unexpected literal"},
    {"fals3", "unexpected literal"},
    {"\"a\tb\"", "invalid control character"},
    {"\"a\0b\""s, "invalid control character"},
    {"\"abc", "unexpected end"},
    {"\"abc\\", "invalid character"},
    {"\"\\x\"", "invalid character"},
    {"\"\\u12g4\"", "'\\u' must be followed by 4 hex digits"},
    {"\"\\u12", "'\\u' must be followed by 4 hex digits"},
    {"\"\\ud83d\"", "lead surrogate must be followed by trail surrogate"},
    {"\"\\ud83dx\"", "lead surrogate must be followed by trail surrogate"},
    {"\"\\ud83d\\n\"", "lead surrogate must be followed by trail surrogate"},
    {"\"\\ud83d\\u0041\"", "surrogate U+D800...U+DBFF must be followed by U+DC00...U+DFFF"},
};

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

TEST(JsonReader, RefusedTexts)
{
    for (Source source : {Source::String, Source::ByteByByte, Source::Stream}) {
        for (const Refused& c : refusedCases) {
            SCOPED_TRACE(std::string(sourceName(source)) + ": " + c.text);
            EXPECT_EQ(messageOf<jsonxx::json_parse_error>([&] { readFrom(source, c.text); }),
                      c.message);
        }
    }
}

TEST(JsonReader, NumbersOutsideTheDoubleRange)
{
    EXPECT_EQ(json_variant::from_text("1e400").get_float(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(json_variant::from_text("-1e400").get_float(), -std::numeric_limits<double>::infinity());
    const double tiny = json_variant::from_text("-1e-400").get_float();
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
    EXPECT_EQ(json_variant::from_text("4.9406564584124654e-324").get_float(),
              std::numeric_limits<double>::denorm_min());
    // An exponent beyond 32 bits does not wrap around.
    EXPECT_EQ(json_variant::from_text("1e4294967296").get_float(),
              std::numeric_limits<double>::infinity());
}

// Values written with 17 digits read back bit for bit.
TEST(JsonReader, FloatsRoundTripExactly)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    json_variant values(json_kind::array);
    for (int i = 0; i < 2000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double d;
        std::memcpy(&d, &state, sizeof d);
        if (!std::isfinite(d)) {
            continue;
        }
        values.push_back(d);
    }
    values.push_back(0.1 + 0.2);
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(std::numeric_limits<double>::denorm_min());
    const json_variant back = json_variant::from_text(exact(values));
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(back[i].get_float(), values[i].get_float()) << i;
        ASSERT_TRUE(back[i].is_floating()) << i;
    }
}

TEST(JsonReader, NestingLimitRefusesHostileDepth)
{
    const int limit = jsonxx::json_reader::max_depth;
    EXPECT_EQ(limit, 512);
    EXPECT_NO_THROW(json_variant::from_text(nested(limit, "[", "]")));
    EXPECT_NO_THROW(json_variant::from_text(nested(limit, "{\"a\":", "}")));
    EXPECT_NO_THROW(json_variant::from_text(nested(limit / 2, "[{\"a\":", "}]")));

    const std::string tooDeep[] = {
        nested(limit + 1, "[", "]"),
        nested(limit + 1, "{\"a\":", "}"),
        nested(100000, "[", "]"),
        nested(100000, "{\"a\":", "}"),
        std::string(100000, '['), // never closed
    };
    for (const std::string& text : tooDeep) {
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
    json_variant v(7);
    in >> v;
    EXPECT_EQ(v.to_text(), "{\"a\":[1,2.5]}");
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());

    // A NUL byte ends the document; what follows stays in the stream.
    std::istringstream withNul("[1]\0rest"s);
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
    EXPECT_EQ(partial.size(), 3u);
    EXPECT_FALSE(broken.fail());
}

// Large documents cross the reader's block boundaries in the middle of
// numbers, strings, escapes and literals.
TEST(JsonReader, FileStreamAndBufferAdaptersReadLargeDocuments)
{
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
    options.precision = 17;
    options.indent = 2;
    const std::string text = big.to_text(options);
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
    EXPECT_EQ(messageOf<jsonxx::json_parse_error>(
                  [] { json_variant::from_input(jsonxx::buffer_input_adapter(nullptr)); }),
              "unexpected token");
    EXPECT_EQ(messageOf<jsonxx::json_parse_error>(
                  [] { json_variant::from_input(jsonxx::file_input_adapter(nullptr)); }),
              "unexpected token");

    // get_char() delivers unsigned bytes and -1 only at the end.
    const std::string bytes = "\xFF\x01"s;
    jsonxx::string_input_adapter s(bytes);
    EXPECT_EQ(s.get_char(), 0xFF);
    EXPECT_EQ(s.get_char(), 0x01);
    EXPECT_EQ(s.get_char(), -1);
    std::istringstream in(bytes);
    {
        jsonxx::stream_input_adapter a(in);
        EXPECT_EQ(a.get_char(), 0xFF);
        EXPECT_EQ(a.get_char(), 0x01);
        EXPECT_EQ(a.get_char(), -1);
        in.setstate(std::ios_base::failbit);
    }
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.fail());
}
