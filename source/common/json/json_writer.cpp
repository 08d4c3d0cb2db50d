/*
 * Turns a value tree into JSON text and passes it to an output adapter in blocks. The entry points
 * at the end each build a writer and call write(), which walks the tree in write_tree(). There
 * open_value() finishes scalars and empty containers on the spot and reports filled ones, which
 * get a stack frame. All text passes through put(), so pieces keep their order in the shared
 * buffer, and write() must flush before the result is complete.
 */
#include "json_writer.h"

#include "json_variant.h"
#include "output_adapter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace jsonxx {

namespace {

// Bytes that need an escape when written byte by byte.
struct escape_table
{
    bool needed[256];
    constexpr escape_table() : needed()
    {
        // The counter is an int so that it can reach 256 and end the loop. Bytes from 0x7F up stay
        // unflagged and are copied as they are.
        for (int c = 0; c < 256; ++c) {
            needed[c] = c < 0x20 || c == '"' || c == '\\';
        }
    }
};
constexpr escape_table escapes;

const char hex_digits[] = "0123456789abcdef";

// Room for any double in the layouts below: the fixed form of the largest
// one has 309 digits.
constexpr std::size_t float_text_capacity = 400;

// Writes the shortest text that reads back to value (at most 17 significant
// digits) into out and returns its length. The layout is the general
// notation's: the exponent form (as "1.5e+20", "5e-324") when the decimal
// exponent is below -4 or not below threshold, else the fixed form, padded
// with zeros where the digits end before the point.
std::size_t write_shortest(double value, int threshold, char* out)
{
    // The longest shortest form, such as -1.7976931348623157e+308, has 24 characters.
    char scientific[32];
    const auto result =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char* const end = result.ptr;
    const char* const e = std::find(static_cast<const char*>(scientific), end, 'e');
    const char* exponent_text = e + 1;
    // std::from_chars accepts a minus sign but no plus, so the plus of "e+20" is skipped while
    // "e-05" parses to -5 as it stands.
    if (exponent_text != end && *exponent_text == '+') {
        ++exponent_text;
    }
    int exponent = 0;
    std::from_chars(exponent_text, end, exponent);
    if (exponent < -4 || exponent >= threshold) {
        std::memcpy(out, scientific, static_cast<std::size_t>(end - scientific));
        return static_cast<std::size_t>(end - scientific);
    }

    std::size_t length = 0;
    // Collects the digits without point or sign; the sign goes straight to out. -1.25e+01 leaves
    // "125" here with exponent 1.
    char digits[24];
    int count = 0;
    for (const char* p = scientific; p != e; ++p) {
        if (*p == '-') {
            out[length++] = '-';
        } else if (*p != '.') {
            digits[count++] = *p;
        }
    }
    // The integer part takes exponent + 1 digits: "125" with exponent 1 gives 12.5, and "5" with
    // exponent 2 is padded to 500.
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i) {
            out[length++] = i < count ? digits[i] : '0';
        }
        if (count > exponent + 1) {
            out[length++] = '.';
            for (int i = exponent + 1; i < count; ++i) {
                out[length++] = digits[i];
            }
        }
    } else {
        out[length++] = '0';
        out[length++] = '.';
        // Writes -exponent - 1 zeros after the point: "15" with exponent -3 gives 0.0015.
        for (int i = -1; i > exponent; --i) {
            out[length++] = '0';
        }
        for (int i = 0; i < count; ++i) {
            out[length++] = digits[i];
        }
    }
    return length;
}

} // namespace

json_writer::json_writer(output_adapter& output, const write_options& options)
    : m_output(output), m_options(options)
{
    // write_tree() converts the indent to an unsigned step, where a negative number would become
    // huge.
    if (m_options.indent < 0) {
        m_options.indent = 0;
    }
    // With NUL as fill, indent() returns at once, which also drops the blank after a member's
    // colon in compact text.
    m_fill = m_options.indent > 0 ? m_options.indent_char : '\0';
    m_indentation.assign(16, m_fill);
}

void json_writer::write(const json_variant& value)
{
    // Text produced before a failure is still sent to the sink. The inner handler has ended by the
    // time of the rethrow, so the caller gets the first exception and not the one from flush().
    try {
        write_tree(value);
    } catch (...) {
        try {
            flush();
        } catch (...) {
            // The sink failed as well; report the first failure.
        }
        throw;
    }
    flush();
}

void json_writer::put(const char* data, std::size_t length)
{
    // Buffered text must leave before a long piece is written directly, or the output would be out
    // of order. A piece of exactly the buffer's size is still buffered. Comparing with the free
    // space, not with a sum, cannot overflow.
    if (length > sizeof m_buffer - m_used) {
        flush();
        if (length > sizeof m_buffer) {
            m_output.write(data, length);
            return;
        }
    }
    std::memcpy(m_buffer + m_used, data, length);
    m_used += length;
}

void json_writer::flush()
{
    if (m_used > 0) {
        // The buffer is marked empty before the sink is called. If the sink throws, the flush in
        // write()'s handler then does not send the same block twice.
        const std::size_t used = m_used;
        m_used = 0;
        m_output.write(m_buffer, used);
    }
}

void json_writer::newline()
{
    if (m_options.indent > 0) {
        put('\n');
    }
}

void json_writer::indent(std::size_t count)
{
    if (m_fill == '\0' || count == 0) {
        return;
    }
    // Doubling relies on the non-empty start size set in the constructor: a count of 40 grows 16
    // to 64. Later calls reuse the longer string.
    if (count > m_indentation.size()) {
        std::size_t size = m_indentation.size();
        while (size < count) {
            size *= 2;
        }
        m_indentation.assign(size, m_fill);
    }
    put(m_indentation.data(), count);
}

// Containers are written with an explicit stack: one frame per open array or
// object, holding the position of the next element.
void json_writer::write_tree(const json_variant& root)
{
    // Only the iterator that matches the container's kind is set and read. The frames point into
    // the tree, so it must not change during the write.
    struct frame
    {
        const json_variant* container;
        json_variant::array_type::const_iterator next_element;
        json_variant::object_type::const_iterator next_member;
        bool first;
    };
    std::vector<frame> stack;

    auto push = [&stack](const json_variant& container) {
        frame f{&container, {}, {}, true};
        if (container.m_kind == json_kind::array) {
            f.next_element = container.m_payload.array->begin();
        } else {
            f.next_member = container.m_payload.object->begin();
        }
        stack.push_back(f);
    };

    // A scalar or an empty container as root is complete after this call, and the loop below does
    // not run.
    if (open_value(root)) {
        push(root);
    }
    const std::size_t step = static_cast<std::size_t>(m_options.indent);
    while (!stack.empty()) {
        frame& top = stack.back();
        const bool is_array = top.container->m_kind == json_kind::array;
        const bool done = is_array ? top.next_element == top.container->m_payload.array->end()
                                   : top.next_member == top.container->m_payload.object->end();
        // The closing bracket lines up with the line that opened the container, one level less
        // than its elements. With indent 4 and two open containers, elements start at column 8 and
        // the bracket at 4.
        if (done) {
            newline();
            indent((stack.size() - 1) * step);
            put(is_array ? ']' : '}');
            stack.pop_back();
            continue;
        }
        // The line break before the first element was already written by open_value().
        if (!top.first) {
            put(',');
            newline();
        }
        top.first = false;
        indent(stack.size() * step);
        // child points into the tree, not into the frame, and the iterator is advanced before the
        // push. Nothing needs the frame once the stack may have reallocated.
        const json_variant* child = nullptr;
        if (is_array) {
            child = &*top.next_element;
            ++top.next_element;
        } else {
            write_string(top.next_member->first);
            put(':');
            indent(1);
            child = &top.next_member->second;
            ++top.next_member;
        }
        if (open_value(*child)) { // top may dangle after the push
            push(*child);
        }
    }
}

// A true result obliges the caller to push a frame, since only the loop in write_tree() writes the
// closing bracket. Empty containers are closed here, so no line break lands between their
// brackets.
bool json_writer::open_value(const json_variant& value)
{
    switch (value.m_kind) {
    case json_kind::integer:
        write_integer(value.m_payload.integer);
        return false;
    case json_kind::floating:
        write_float(value.m_payload.floating);
        return false;
    case json_kind::string:
        write_string(*value.m_payload.string);
        return false;
    case json_kind::array:
        if (value.m_payload.array->empty()) {
            put("[]", 2);
            return false;
        }
        put('[');
        newline();
        return true;
    case json_kind::object:
        if (value.m_payload.object->empty()) {
            put("{}", 2);
            return false;
        }
        put('{');
        newline();
        return true;
    case json_kind::boolean:
        if (value.m_payload.boolean) {
            put("true", 4);
        } else {
            put("false", 5);
        }
        return false;
    default:
        put("null", 4);
        return false;
    }
}

void json_writer::write_integer(int value)
{
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    put(text, static_cast<std::size_t>(result.ptr - text));
}

void json_writer::write_float(double value)
{
    // Must come first, because std::to_chars would give "inf" or "nan", which are not JSON.
    if (!std::isfinite(value)) {
        put("null", 4);
        return;
    }
    const int precision = m_options.precision < 0 ? 6 : m_options.precision;
    char first[float_text_capacity];
    std::size_t length = 0;
    // The precision also serves as the exponent threshold: at 17, 1e16 is written out in full and
    // 1e17 keeps its exponent.
    if (precision >= write_options::shortest_precision) {
        length = write_shortest(value, precision, first);
    } else {
        const auto result =
            std::to_chars(first, first + sizeof first, value, std::chars_format::general, precision);
        length = static_cast<std::size_t>(result.ptr - first);
        // Rounded up, a value near the largest double would read back as
        // infinity: write it in full instead.
        double back = 0.0;
        // At precision 3 the largest double becomes 1.8e+308, which from_chars reports as out of
        // range. Values up to 1e308 cannot round past 1e308, so they skip the parse.
        if (std::fabs(value) > 1e308
            && std::from_chars(first, first + length, back).ec != std::errc()) {
            length = write_shortest(value, precision, first);
        }
    }
    put(first, length);
    // "3" would read back as an integer; keep the value floating.
    bool integral_text = true;
    // A '.' or 'e' ends the scan, so 1e+20 stays as it is, while 100 becomes 100.0 and negative
    // zero becomes -0.0.
    for (std::size_t i = 0; i < length; ++i) {
        const char c = first[i];
        if ((c < '0' || c > '9') && c != '-') {
            integral_text = false;
            break;
        }
    }
    if (integral_text) {
        put(".0", 2);
    }
}

void json_writer::write_string(const std::string& text)
{
    if (m_options.escape_unicode) {
        write_string_unicode(text);
        return;
    }
    put('"');
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    // Bytes between escapes are copied as one run: a"b is put as a, the escaped quote, then b.
    // UTF-8 sequences pass through unchecked.
    for (std::size_t i = 0; i < size; ++i) {
        // A plain char may be signed, and a negative value would index before the table.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (!escapes.needed[c]) {
            continue;
        }
        put(data + start, i - start);
        start = i + 1;
        write_code_point(c);
    }
    put(data + start, size - start);
    put('"');
}

// Decodes UTF-8 by the lead byte alone (continuation bytes are not checked)
// and escapes every code point from 0x7F up.
void json_writer::write_string_unicode(const std::string& text)
{
    static const std::uint32_t offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                             0x03C82080u, 0xFA082080u, 0x82082080u};
    put('"');
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0xC0 ? 1
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF8 ? 4
                                   : lead < 0xFC ? 5
                                                 : 6;
        // Checked before the bytes are read, so the loop below stays inside the string.
        if (length > size - i) {
            throw json_serialize_error("string was incomplete");
        }
        std::uint32_t cp = 0;
        for (std::size_t k = 0; k < length; ++k) {
            cp = (cp << 6) + static_cast<unsigned char>(text[i + k]);
        }
        // Removes the marker bits that the shifts accumulated. For 0xC3 0xA9 the sum is 0x3169,
        // and subtracting 0x3080 leaves 0xE9.
        cp -= offsets[length - 1];
        i += length;
        write_code_point(cp);
    }
    put('"');
}

void json_writer::write_code_point(unsigned long cp)
{
    switch (cp) {
    case '\b':
        put("\\b", 2);
        return;
    case '\t':
        put("\\t", 2);
        return;
    case '\n':
        put("\\n", 2);
        return;
    case '\f':
        put("\\f", 2);
        return;
    case '\r':
        put("\\r", 2);
        return;
    case '"':
        put("\\\"", 2);
        return;
    case '\\':
        put("\\\\", 2);
        return;
    default:
        break;
    }
    if (cp < 0x20 || (m_options.escape_unicode && cp >= 0x7F && cp <= 0xFFFF)) {
        write_u_escape(static_cast<unsigned>(cp));
    } else if (m_options.escape_unicode && cp > 0xFFFF) {
        if (cp <= 0x10FFFF) {
            write_u_escape(static_cast<unsigned>(0xD800 + ((cp - 0x10000) >> 10)));
            write_u_escape(static_cast<unsigned>(0xDC00 + (cp & 0x3FF)));
        } else {
            write_u_escape(0xFFFD); // beyond Unicode: no escape can stand for it
        }
    } else {
        // Only 0x20 to 0x7E arrive here, so the cast keeps the value: the bytes write_string()
        // passes all take an earlier branch.
        put(static_cast<char>(cp));
    }
}

void json_writer::write_u_escape(unsigned value)
{
    const char text[6] = {'\\',
                          'u',
                          hex_digits[(value >> 12) & 0xF],
                          hex_digits[(value >> 8) & 0xF],
                          hex_digits[(value >> 4) & 0xF],
                          hex_digits[value & 0xF]};
    put(text, sizeof text);
}

// --- entry points ------------------------------------------------------------

std::string json_variant::to_text(const write_options& options) const
{
    std::string text;
    string_output_adapter output(text);
    json_writer(output, options).write(*this);
    return text;
}

std::string json_variant::to_text(int indent, char indent_char, bool escape_unicode) const
{
    write_options options;
    options.indent = indent;
    options.indent_char = indent_char;
    options.escape_unicode = escape_unicode;
    return to_text(options);
}

void json_variant::write_to(output_adapter& output, const write_options& options) const
{
    json_writer(output, options).write(*this);
}

std::ostream& operator<<(std::ostream& out, const json_variant& value)
{
    write_options options;
    const std::streamsize precision = out.precision();
    // Capped before the cast, since streamsize can be wider than int. A negative precision passes
    // through and becomes 6 in write_float().
    options.precision = precision > 1000 ? 1000 : static_cast<int>(precision);
    const std::streamsize width = out.width();
    options.indent = width > 0 ? static_cast<int>(width) : 0;
    options.indent_char = out.fill();
    options.escape_unicode = false;
    // Reset before writing, so the width is consumed even when the write throws.
    out.width(0);
    stream_output_adapter output(out);
    json_writer(output, options).write(value);
    return out;
}

} // namespace jsonxx
