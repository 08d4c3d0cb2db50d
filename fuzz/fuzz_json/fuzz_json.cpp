// JSON reader and writer on arbitrary bytes. The reader must return a value
// or throw json_parse_error, never crash, and give the same outcome however
// the input is cut into blocks. A value it returns must survive a write and
// a read: the text read back gives the same value (numbers bit for bit; an
// infinity from an out-of-range number comes back as null, its written
// form), and writing that value again gives the same text.

#include "jsonxx.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using jsonxx::json_kind;
using jsonxx::json_variant;

// Hands the text out in blocks of a few bytes, so that tokens, escapes and
// UTF-8 sequences straddle block boundaries.
class small_block_input : public jsonxx::input_adapter
{
public:
    small_block_input(const std::string& text, std::size_t block) : m_text(text), m_block(block) {}
    int get_char() override
    {
        return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos++]) : -1;
    }
    std::size_t read_block(char* scratch, std::size_t, const char*& data) override
    {
        return input_adapter::read_block(scratch, m_block, data);
    }

private:
    const std::string& m_text;
    std::size_t m_block;
    std::size_t m_pos = 0;
};

// Whether back holds the same value as original; with written, back was
// read from original's text, where an infinity is written as null.
bool same_value(const json_variant& original, const json_variant& back, bool written)
{
    if (written && original.is_floating() && !std::isfinite(original.get_float())) {
        return back.is_null();
    }
    if (original.kind() != back.kind()) {
        return false;
    }
    switch (original.kind()) {
    case json_kind::integer:
        return original.get_integer() == back.get_integer();
    case json_kind::floating: {
        const double a = original.get_float();
        const double b = back.get_float();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case json_kind::string:
        return original.get_string() == back.get_string();
    case json_kind::boolean:
        return original.get_boolean() == back.get_boolean();
    case json_kind::array: {
        if (original.size() != back.size()) {
            return false;
        }
        for (std::size_t i = 0; i < original.size(); ++i) {
            if (!same_value(original[i], back[i], written)) {
                return false;
            }
        }
        return true;
    }
    case json_kind::object: {
        if (original.size() != back.size()) {
            return false;
        }
        for (auto it = original.begin(); it != original.end(); ++it) {
            const auto found = back.find(it.key());
            if (found == back.end() || !same_value(*it, *found, written)) {
                return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

void check_round_trip(const json_variant& value, const jsonxx::write_options& options)
{
    const std::string text = value.to_text(options);
    json_variant back;
    try {
        back = json_variant::from_text(text);
    } catch (const jsonxx::json_parse_error&) {
        std::abort(); // the writer wrote text the reader refuses
    }
    if (!same_value(value, back, true) || back.to_text(options) != text) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    bool parsed = false;
    json_variant value;
    std::string error;
    std::size_t error_offset = 0;
    try {
        value = json_variant::from_text(input);
        parsed = true;
    } catch (const jsonxx::json_parse_error& e) {
        error = e.what();
        error_offset = e.offset();
        if (error.empty() || error_offset > size) {
            std::abort();
        }
    }

    // The same bytes in small blocks: the same value or the same error.
    try {
        const json_variant blocked =
            json_variant::from_input(small_block_input(input, 1 + size % 7));
        if (!parsed || !same_value(value, blocked, false)) {
            std::abort();
        }
    } catch (const jsonxx::json_parse_error& e) {
        if (parsed || error != e.what() || error_offset != e.offset()) {
            std::abort();
        }
    }
    if (!parsed) {
        return 0;
    }

    check_round_trip(value, jsonxx::write_options());
    jsonxx::write_options indented;
    indented.indent = 2;
    indented.escape_unicode = true;
    check_round_trip(value, indented);
    return 0;
}
