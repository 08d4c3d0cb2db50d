#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jsonxx {

class input_adapter;

enum class json_token : int {
    token_none = 0, // before the first token
    token_true = 1,
    token_false = 2,
    token_null = 3,
    token_string = 4,
    token_integer = 5,
    token_float = 6,
    token_array_begin = 7,
    token_array_end = 8,
    token_object_begin = 9,
    token_object_end = 10,
    token_colon = 11,
    token_comma = 12,
    token_end = 13, // end of input, or a NUL byte
};

// Splits JSON text into tokens. It pulls the input a block at a time and
// scans the bytes in memory; malformed text throws json_parse_error with the
// byte offset of the fault.
//
// Numbers follow RFC 8259 (exponent digits may start with 0, and 0 may take
// a fraction or an exponent); a minus sign may also be followed by leading
// zeros. An integer that fits in 32 bits gives token_integer; a larger one
// gives token_float with the nearest double, so nothing wraps. Fractions and
// exponents are converted with correct rounding, whatever the locale. A
// value beyond the double range gives an infinity, a value below it zero.
//
// Bytes of a string from 0x80 up are kept as they are (not validated as
// UTF-8); a \u escape of a surrogate that is not half of a pair is refused.
class json_tokenizer
{
public:
    explicit json_tokenizer(input_adapter& input);
    json_tokenizer(const json_tokenizer&) = delete;
    json_tokenizer& operator=(const json_tokenizer&) = delete;

    json_token next_token();

    // The text of the last token_string; valid until the next call.
    std::string_view string_value() const noexcept { return m_string; }
    // The value of the last token_integer.
    int integer_value() const noexcept { return m_integer; }
    // The value of the last token_float (sign included).
    double float_value() const noexcept { return m_float; }
    // The byte offset at which the last token started.
    std::size_t token_offset() const noexcept { return m_token_offset; }

private:
    bool refill();
    int current();
    std::size_t offset_of(const unsigned char* p) const noexcept
    {
        return m_consumed + static_cast<std::size_t>(p - m_block);
    }
    [[noreturn]] void fail(const char* message) const;
    [[noreturn]] void fail_at(const std::string& message, std::size_t offset) const;
    const unsigned char* scan_plain(const unsigned char* first) const;
    void lex_literal(const char* word);
    void lex_string();
    unsigned read_hex4();
    json_token lex_number();
    void begin_mark();
    std::string_view end_mark();

    input_adapter& m_input;
    const unsigned char* m_block = nullptr; // start of the current block
    const unsigned char* m_pos = nullptr;
    const unsigned char* m_end = nullptr;
    std::size_t m_consumed = 0; // bytes in the blocks before this one
    std::size_t m_token_offset = 0;
    bool m_at_end = false;

    // Number text may span two blocks: the part before a refill is kept here.
    bool m_marking = false;
    const unsigned char* m_mark = nullptr;
    std::string m_spill;

    std::string m_buffer;
    std::string_view m_string;
    int m_integer = 0;
    double m_float = 0.0;

    char m_scratch[4096];
};

} // namespace jsonxx
