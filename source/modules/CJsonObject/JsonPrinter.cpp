// Writing an item tree as JSON text, compact or indented.
//
// Each item's text is allocated at its exact size; a container's text is
// put together from its children's texts in one allocation. Numbers are
// formatted without the C locale's influence.

#include "JsonItem.h"
#include "JsonItemDetail.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace neb {

namespace {

// A piece of output and its length without the terminating NUL. Null data is the one sign of
// failure, whatever the cause. There is no destructor, so copying the struct copies only the
// pointer: whoever holds the last copy must release data, and arrays of Text can live in raw
// blocks from the allocator.
struct Text
{
    char* data = nullptr;
    std::size_t size = 0;
};

// Takes one byte more than size and writes the NUL at once, so callers fill exactly size bytes and
// never terminate the text themselves: a size of 4 takes 5 bytes.
Text allocateText(std::size_t size)
{
    Text text;
    text.data = static_cast<char*>(detail::jsonAllocate(size + 1));
    if (text.data != nullptr) {
        text.size = size;
        text.data[size] = '\0';
    }
    return text;
}

// chars needs no NUL at its end, which matters because std::to_chars writes none.
Text copyOf(const char* chars, std::size_t size)
{
    Text text = allocateText(size);
    if (text.data != nullptr) {
        std::memcpy(text.data, chars, size);
    }
    return text;
}

Text printInt(const JsonItem* item)
{
    // The longest results, -9223372036854775808 and 18446744073709551615, have 20 characters each,
    // so the conversion always fits and its error code needs no test.
    char buffer[24];
    // The sign flag decides how the same 64 bits are read: all bits set prints as -1 with sign -1
    // and as 18446744073709551615 with sign 1.
    const auto result = item->sign == -1
        ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(item->intValue))
        : std::to_chars(buffer, buffer + sizeof buffer, item->intValue);
    return copyOf(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

Text printDouble(const JsonItem* item)
{
    const double value = item->doubleValue;
    // JSON has no infinity or NaN; such a value is written as null, so that
    // the text stays readable.
    if (!std::isfinite(value)) {
        return copyOf("null", 4);
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero lies below the lower bound and so takes the scientific form, 0.000000e+00. 0.5 prints
    // as 0.500000 and 1.5e10 as 1.500000e+10.
    const auto format = (magnitude < 1.0e-6 || magnitude > 1.0e9) ? std::chars_format::scientific
                                                                     : std::chars_format::fixed;
    // Six digits follow the point in both forms and further ones are rounded away. Fixed form
    // stops at 1e9, which keeps the text to 18 characters at most, well inside the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, 6);
    return copyOf(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// A quoted and escaped text; a missing text prints as "".
Text printString(const char* chars)
{
    static const char kHex[] = "0123456789abcdef";
    if (chars == nullptr) {
        chars = "";
    }
    // Starts with the two quotes. This pass must count exactly what the writing pass below emits;
    // an escape added to only one of them would overrun the block or leave a gap before the NUL.
    std::size_t size = 2;
    for (const char* c = chars; *c != '\0'; ++c) {
        // Read as unsigned, bytes from 0x80 up are not mistaken for control characters where char
        // is signed, so UTF-8 sequences pass through unchanged.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r'
            || byte == '\t') {
            size += 2;
        } else if (byte < 0x20) {
            size += 6;
        } else {
            size += 1;
        }
    }
    Text text = allocateText(size);
    if (text.data == nullptr) {
        return text;
    }
    char* out = text.data;
    *out++ = '"';
    for (const char* c = chars; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        switch (byte) {
        case '"':
        case '\\':
            *out++ = '\\';
            *out++ = static_cast<char>(byte);
            break;
        case '\b':
            *out++ = '\\';
            *out++ = 'b';
            break;
        case '\f':
            *out++ = '\\';
            *out++ = 'f';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            break;
        default:
            if (byte < 0x20) {
                *out++ = '\\';
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = kHex[byte >> 4];
                *out++ = kHex[byte & 0xF];
            } else {
                *out++ = static_cast<char>(byte);
            }
            break;
        }
    }
    *out = '"';
    return text;
}

// Holds only the layout choice. print and the two container methods call each other down the tree,
// passing depth, the number of containers already open around the item.
class Printer
{
public:
    explicit Printer(bool indented) : m_indented(indented) {}
    Text print(const JsonItem* item, int depth);

private:
    Text array(const JsonItem* item, int depth);
    Text object(const JsonItem* item, int depth);

    bool m_indented;
};

// Releases the first count texts of parts, and parts itself.
void releaseParts(Text* parts, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        detail::jsonRelease(parts[i].data);
    }
    detail::jsonRelease(parts);
}

// kindOf masks off the reference flag, so a reference prints like an ordinary item. An unknown
// kind gives an empty Text, which makes the whole print fail.
Text Printer::print(const JsonItem* item, int depth)
{
    switch (detail::kindOf(item)) {
    case JsonKind::False:
        return copyOf("false", 5);
    case JsonKind::True:
        return copyOf("true", 4);
    case JsonKind::Null:
        return copyOf("null", 4);
    case JsonKind::Int:
        return printInt(item);
    case JsonKind::Double:
        return printDouble(item);
    case JsonKind::String:
        return printString(item->text);
    case JsonKind::Array:
        return array(item, depth);
    case JsonKind::Object:
        return object(item, depth);
    default:
        return Text();
    }
}

Text Printer::array(const JsonItem* item, int depth)
{
    // The root has depth 0, so depths 0 to 1023 are accepted. One container deeper fails, and the
    // failure passes up through every caller.
    if (depth >= kJsonMaxPrintNesting) {
        return Text();
    }
    const auto count = static_cast<std::size_t>(JsonArraySize(item));
    if (count == 0) {
        return copyOf("[]", 2);
    }
    auto* parts = static_cast<Text*>(detail::jsonAllocate(count * sizeof(Text)));
    if (parts == nullptr) {
        return Text();
    }
    const std::size_t separator = m_indented ? 2 : 1;
    // Brackets plus separators; count is at least 1 here, so the subtraction cannot wrap.
    // Indented, three one-digit elements give 2 + 2 * 2 + 3 = 9, the length of [1, 2, 3].
    std::size_t size = 2 + (count - 1) * separator;
    std::size_t i = 0;
    for (const JsonItem* c = item->child; c != nullptr; c = c->next, ++i) {
        parts[i] = print(c, depth + 1);
        if (parts[i].data == nullptr) {
            // Entry i holds no text, so only the i before it are released.
            releaseParts(parts, i);
            return Text();
        }
        size += parts[i].size;
    }
    Text text = allocateText(size);
    if (text.data != nullptr) {
        char* out = text.data;
        *out++ = '[';
        for (i = 0; i < count; ++i) {
            if (i > 0) {
                *out++ = ',';
                if (m_indented) {
                    *out++ = ' ';
                }
            }
            std::memcpy(out, parts[i].data, parts[i].size);
            out += parts[i].size;
        }
        *out = ']';
    }
    // Also reached when the joined text could not be allocated; the empty Text then reports the
    // failure.
    releaseParts(parts, count);
    return text;
}

Text Printer::object(const JsonItem* item, int depth)
{
    if (depth >= kJsonMaxPrintNesting) {
        return Text();
    }
    const auto count = static_cast<std::size_t>(JsonArraySize(item));
    if (count == 0) {
        if (!m_indented) {
            return copyOf("{}", 2);
        }
        // Brace, line feed, depth tabs and brace: at depth 1 that is 4 bytes.
        Text text = allocateText(3 + static_cast<std::size_t>(depth));
        if (text.data != nullptr) {
            text.data[0] = '{';
            text.data[1] = '\n';
            std::memset(text.data + 2, '\t', static_cast<std::size_t>(depth));
            text.data[text.size - 1] = '}';
        }
        return text;
    }
    // Names at even places, values at odd ones.
    auto* parts = static_cast<Text*>(detail::jsonAllocate(2 * count * sizeof(Text)));
    if (parts == nullptr) {
        return Text();
    }
    // Compact: '{', name ':' value per member, ',' between, '}'.
    // Indented: "{\n", per member depth+1 tabs, name, ":\t", value, ','
    // but after the last, '\n'; then depth tabs and '}'.
    std::size_t size = m_indented ? 3 + static_cast<std::size_t>(depth) : 2;
    std::size_t i = 0;
    for (const JsonItem* c = item->child; c != nullptr; c = c->next, ++i) {
        parts[2 * i] = printString(c->name);
        if (parts[2 * i].data == nullptr) {
            releaseParts(parts, 2 * i);
            return Text();
        }
        parts[2 * i + 1] = print(c, depth + 1);
        if (parts[2 * i + 1].data == nullptr) {
            // This member's name is already stored at 2 * i, so one text more is released than
            // when the name itself fails.
            releaseParts(parts, 2 * i + 1);
            return Text();
        }
        size += parts[2 * i].size + parts[2 * i + 1].size + 1;
        if (m_indented) {
            size += static_cast<std::size_t>(depth) + 1 + 1 + 1; // tabs, '\t', '\n'
        }
    }
    size += count - 1; // commas
    // For one member "a" with value 1 at depth 0, the sum is 2 + 3 + 1 + 1 = 7 compact and 3 + 5 +
    // 3 = 11 indented.
    Text text = allocateText(size);
    if (text.data != nullptr) {
        char* out = text.data;
        *out++ = '{';
        if (m_indented) {
            *out++ = '\n';
        }
        for (i = 0; i < count; ++i) {
            if (m_indented) {
                std::memset(out, '\t', static_cast<std::size_t>(depth) + 1);
                out += depth + 1;
            }
            std::memcpy(out, parts[2 * i].data, parts[2 * i].size);
            out += parts[2 * i].size;
            *out++ = ':';
            if (m_indented) {
                *out++ = '\t';
            }
            std::memcpy(out, parts[2 * i + 1].data, parts[2 * i + 1].size);
            out += parts[2 * i + 1].size;
            if (i + 1 < count) {
                *out++ = ',';
            }
            if (m_indented) {
                *out++ = '\n';
            }
        }
        if (m_indented) {
            // One tab fewer than the members have, which lines the closing brace up with the line
            // that opened the object when that line belongs to a member.
            std::memset(out, '\t', static_cast<std::size_t>(depth));
            out += depth;
        }
        *out = '}';
    }
    releaseParts(parts, 2 * count);
    return text;
}

char* printWith(const JsonItem* item, bool indented)
{
    if (item == nullptr) {
        return nullptr;
    }
    // The buffer outlives the temporary Text and passes to the caller, who releases it.
    return Printer(indented).print(item, 0).data;
}

} // namespace

// Only objects break lines; an array adds just a blank after each comma.
char* JsonPrint(const JsonItem* item)
{
    return printWith(item, true);
}

char* JsonPrintCompact(const JsonItem* item)
{
    return printWith(item, false);
}

} // namespace neb
