/*
 * Turns bytes, pulled in blocks from the input adapter, into one token per call of next_token and
 * leaves the token's value in m_string, m_integer or m_float. m_pos walks the block up to m_end,
 * where refill replaces the block, so any token of several bytes may continue in the next one.
 * Strings that cross a border collect in m_buffer and numbers in m_spill, while a number or an
 * escape-free string inside one block can be read in place. Offsets in errors come from m_consumed
 * plus the position in the block, so refill must update both together.
 */
#include "json_tokenizer.h"

#include "input_adapter.h"
#include "json_exception.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <locale.h>

namespace jsonxx {

namespace {

// Bytes that a string can hold as they are: everything but control bytes,
// the quote and the backslash. Bytes from 0x80 up are kept unchanged and not
// validated as UTF-8, so that a name from another system (in any encoding)
// that the writer wrote as it stood reads back to the same bytes.
struct byte_table
{
    bool plain[256];
    constexpr byte_table() : plain()
    {
        for (int c = 0; c < 256; ++c) {
            plain[c] = c >= 0x20 && c != '"' && c != '\\';
        }
    }
};
// Built at compile time, so scanning a string costs one table lookup per byte.
constexpr byte_table string_bytes;

// Takes an int so that the -1 which current() returns at the end of input is simply not a digit.
inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Encodes a code point in one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 |
// 0x02 and 0x80 | 0x2C give E2 82 AC. A value above 0x10FFFF would append nothing.
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Correctly rounded text to double, whatever the process locale.
double to_double(std::string_view text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: from_chars reports a value out of range through ec, and ptr shows
    // whether the whole text was used.
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        return value;
    }
    // Out of the double range: strtod in the C locale gives infinity or zero
    // (or the nearest subnormal) with the right sign.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The view has no terminating NUL, which strtod_l needs, so the text is copied.
    const std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
}

} // namespace

json_tokenizer::json_tokenizer(input_adapter& input) : m_input(input) {}

// Called when m_pos has reached m_end. Pointers into the old block are invalid after a successful
// call, so callers go on from m_pos.
bool json_tokenizer::refill()
{
    // The marked part of the number is saved before its block is replaced. This also happens at
    // the end of input, where moving the mark to m_pos keeps end_mark from adding the same bytes
    // twice.
    if (m_marking) {
        m_spill.append(reinterpret_cast<const char*>(m_mark), m_pos - m_mark);
        m_mark = m_pos;
    }
    // Once the input has ended it is not asked again. The block pointers stay as they are, so
    // offset_of(m_pos) still gives the total length read.
    if (m_at_end) {
        return false;
    }
    const char* data = nullptr;
    const std::size_t count = m_input.read_block(m_scratch, sizeof m_scratch, data);
    if (count == 0) {
        m_at_end = true;
        return false;
    }
    // The size of the old block is added before m_block and m_end change. On the first call both
    // are null and this adds 0.
    m_consumed += static_cast<std::size_t>(m_end - m_block);
    m_block = reinterpret_cast<const unsigned char*>(data);
    m_pos = m_block;
    m_end = m_pos + count;
    m_mark = m_pos;
    return true;
}

// Reports the byte at m_pos, where scanning stopped, which may lie well behind the start of the
// token.
void json_tokenizer::fail(const char* message) const
{
    throw json_parse_error(message, offset_of(m_pos));
}

void json_tokenizer::fail_at(const std::string& message, std::size_t offset) const
{
    throw json_parse_error(message, offset);
}

// Looks at the next byte without consuming it. Bytes come back as 0 to 255, so 0xFF is never
// mistaken for the -1 that marks the end.
inline int json_tokenizer::current()
{
    if (m_pos == m_end && !refill()) {
        return -1;
    }
    return *m_pos;
}

json_token json_tokenizer::next_token()
{
    for (;;) {
        while (m_pos != m_end) {
            const unsigned char c = *m_pos;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                break;
            }
            ++m_pos;
        }
        // After a refill the outer loop runs again, because the new block may begin with blanks
        // too.
        if (m_pos != m_end || !refill()) {
            break;
        }
    }
    // Taken after the blanks, so the reader's errors point at the token itself.
    m_token_offset = offset_of(m_pos);
    if (m_pos == m_end) {
        return json_token::token_end;
    }

    switch (*m_pos) {
    case '\0':
        // The NUL is not consumed, so further calls give token_end again.
        return json_token::token_end; // nothing after a NUL byte is read
    case '"':
        ++m_pos;
        lex_string();
        return json_token::token_string;
    case ',':
        ++m_pos;
        return json_token::token_comma;
    case ':':
        ++m_pos;
        return json_token::token_colon;
    case '[':
        ++m_pos;
        return json_token::token_array_begin;
    case ']':
        ++m_pos;
        return json_token::token_array_end;
    case '{':
        ++m_pos;
        return json_token::token_object_begin;
    case '}':
        ++m_pos;
        return json_token::token_object_end;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        // The first byte is left unread because lex_number needs the sign or the leading zero
        // itself.
        return lex_number();
    case 't':
        lex_literal("true");
        return json_token::token_true;
    case 'f':
        lex_literal("false");
        return json_token::token_false;
    case 'n':
        lex_literal("null");
        return json_token::token_null;
    default:
        fail("unexpected character");
    }
}

// Compares byte by byte through current(), so a word split between two blocks still matches. What
// follows the word is not checked here: for "truex" the token is true, and the x fails on the next
// call.
void json_tokenizer::lex_literal(const char* word)
{
    for (; *word != '\0'; ++word) {
        if (current() != static_cast<unsigned char>(*word)) {
            fail("unexpected literal");
        }
        ++m_pos;
    }
}

// Where the run of bytes from first that a string holds as they are ends:
// at a quote, a backslash, a control byte or the end of the block.
const unsigned char* json_tokenizer::scan_plain(const unsigned char* first) const
{
    const unsigned char* run = first;
    // The end test must come first, since m_end points past the last byte of the block.
    while (run != m_end && string_bytes.plain[*run]) {
        ++run;
    }
    return run;
}

void json_tokenizer::lex_string()
{
    // Common case: the whole string lies in this block and has no escape.
    const unsigned char* run = scan_plain(m_pos);
    if (run != m_end && *run == '"') {
        // The view points into the block and not to a copy, which is why it lasts only until the
        // next token is read.
        m_string = std::string_view(reinterpret_cast<const char*>(m_pos), run - m_pos);
        m_pos = run + 1;
        return;
    }

    // Reached when the string has an escape, a control byte or no closing quote in this block.
    // assign also drops the text of an earlier string.
    m_buffer.assign(reinterpret_cast<const char*>(m_pos), run - m_pos);
    m_pos = run;
    for (;;) {
        if (m_pos == m_end && !refill()) {
            fail("unexpected end");
        }
        const unsigned char c = *m_pos;
        if (string_bytes.plain[c]) {
            run = scan_plain(m_pos);
            m_buffer.append(reinterpret_cast<const char*>(m_pos), run - m_pos);
            m_pos = run;
            continue;
        }
        if (c == '"') {
            ++m_pos;
            m_string = m_buffer;
            return;
        }
        // Only a quote, a control byte or a backslash is not plain, so whatever passes this test
        // is a backslash.
        if (c < 0x20) {
            fail("invalid control character");
        }

        // Remembered now because m_pos moves on while the escape is read, and its errors should
        // point at the backslash.
        const std::size_t escape_offset = offset_of(m_pos);
        ++m_pos; // the backslash
        const int escape = current();
        // At the end of input escape is -1 and there is no byte to skip; the default case below
        // refuses it.
        if (escape >= 0) {
            ++m_pos;
        }
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            m_buffer.push_back(static_cast<char>(escape));
            break;
        case 'b':
            m_buffer.push_back('\b');
            break;
        case 'f':
            m_buffer.push_back('\f');
            break;
        case 'n':
            m_buffer.push_back('\n');
            break;
        case 'r':
            m_buffer.push_back('\r');
            break;
        case 't':
            m_buffer.push_back('\t');
            break;
        case 'u': {
            std::uint32_t cp = read_hex4();
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                // A trail surrogate without its lead stands for no character.
                fail_at("surrogate U+DC00...U+DFFF must follow U+D800...U+DBFF", escape_offset);
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (current() != '\\') {
                    fail_at("lead surrogate must be followed by trail surrogate", escape_offset);
                }
                ++m_pos;
                if (current() != 'u') {
                    fail_at("lead surrogate must be followed by trail surrogate", escape_offset);
                }
                ++m_pos;
                const std::uint32_t low = read_hex4();
                if (low < 0xDC00 || low > 0xDFFF) {
                    fail_at("surrogate U+D800...U+DBFF must be followed by U+DC00...U+DFFF",
                            escape_offset);
                }
                cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
            }
            append_utf8(m_buffer, cp);
            break;
        }
        default:
            fail_at("invalid character", escape_offset);
        }
    }
}

// Reads exactly four digits, highest first, through current() since they may cross a block border.
// "00e9" gives 0xE0 | 0x9 = 0xE9.
unsigned json_tokenizer::read_hex4()
{
    unsigned value = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int c = current();
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            fail("'\\u' must be followed by 4 hex digits");
        }
        ++m_pos;
        value |= digit << shift;
    }
    return value;
}

// Must be called with an unread byte at m_pos. A refill during the mark then always puts something
// in m_spill, and end_mark relies on that.
void json_tokenizer::begin_mark()
{
    m_marking = true;
    m_spill.clear();
    m_mark = m_pos;
}

std::string_view json_tokenizer::end_mark()
{
    m_marking = false;
    // An empty spill means that no refill took place, so the number lies whole in the current
    // block. The view returned here ends with the next refill or mark.
    if (m_spill.empty()) {
        return std::string_view(reinterpret_cast<const char*>(m_mark), m_pos - m_mark);
    }
    m_spill.append(reinterpret_cast<const char*>(m_mark), m_pos - m_mark);
    return m_spill;
}

// Grammar (RFC 8259): '-'? int ('.' digit+)? ([eE] [+-]? digit+)?, where
// int is 0 or a digit run that does not start with 0. After a minus sign
// leading zeros are tolerated ("-01" is -1); without one, a 0 ends the
// integer part, so "01" is two tokens and the reader refuses it.
json_token json_tokenizer::lex_number()
{
    begin_mark();
    bool negative = false;
    bool is_float = false;
    std::uint64_t magnitude = 0; // exact while significant <= 18
    int significant = 0;

    // next_token has already made sure that a byte is there, so m_pos can be read directly.
    int c = *m_pos;
    if (c == '0') {
        ++m_pos;
        c = current();
    } else {
        if (c == '-') {
            negative = true;
            ++m_pos;
            c = current();
        }
        if (!is_digit(c)) {
            // The mark is dropped before the throw, so that no later refill would go on saving
            // bytes.
            m_marking = false;
            fail("invalid integer");
        }
        do {
            const unsigned digit = static_cast<unsigned>(c - '0');
            // Leading zeros do not count: "-007" has one significant digit.
            if (magnitude != 0 || digit != 0) {
                ++significant;
            }
            // Eighteen digits stay below 10^18, which fits in 64 bits. Later digits are only
            // counted, and such a number is converted from its text instead.
            if (significant <= 18) {
                magnitude = magnitude * 10 + digit;
            }
            ++m_pos;
            c = current();
        } while (is_digit(c));
    }

    if (c == '.') {
        is_float = true;
        ++m_pos;
        c = current();
        if (!is_digit(c)) {
            m_marking = false;
            fail("invalid float number");
        }
        do {
            ++m_pos;
            c = current();
        } while (is_digit(c));
    }

    if (c == 'e' || c == 'E') {
        is_float = true;
        ++m_pos;
        c = current();
        if (c == '+' || c == '-') {
            ++m_pos;
            c = current();
        }
        if (!is_digit(c)) {
            m_marking = false;
            fail("invalid exponent number");
        }
        do {
            ++m_pos;
            c = current();
        } while (is_digit(c));
    }

    const std::string_view text = end_mark();
    if (!is_float && significant <= 18) {
        if (!negative && magnitude <= 2147483647u) {
            m_integer = static_cast<int>(magnitude);
            return json_token::token_integer;
        }
        if (negative && magnitude <= 2147483648u) {
            // Negated in 64 bits, because 2147483648 does not fit in an int until it has its minus
            // sign.
            m_integer = static_cast<int>(-static_cast<std::int64_t>(magnitude));
            return json_token::token_integer;
        }
        // Beyond 32 bits: a floating value, exact up to 2^53.
        m_float = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
        return json_token::token_float;
    }
    // Reached with a fraction, an exponent or more than 18 significant digits. So 1e3 gives the
    // floating value 1000, not an integer.
    m_float = to_double(text);
    return json_token::token_float;
}

} // namespace jsonxx
