// Reading JSON text into an item tree.
//
// The reader is lenient where the format allows it to be: every byte from
// 0x01 to 0x20 is a blank, literals are matched without looking at what
// follows them, an unterminated string runs to the end of the text, and
// whatever follows the first complete value is ignored. It never reads
// past the end of the text (its first NUL) nor past the end of a string,
// and refuses arrays and objects nested more than kJsonMaxNesting deep.

#include "JsonItem.h"
#include "JsonItemDetail.h"
#include "UtilText.h"

#include <cmath>
#include <cstring>

namespace neb {

namespace {

thread_local const char* t_errorPosition = nullptr;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

using util::hexDigitValue;

std::ptrdiff_t utf8Length(unsigned long code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Bytes of the code point in UTF-8.
char* writeUtf8(char* out, unsigned long code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

class Parser
{
public:
    explicit Parser(const char* text) : m_end(text + std::strlen(text)) {}

    // Reads one value into item; the position after it, or null.
    const char* value(JsonItem* item, const char* p, int depth);
    const char* skip(const char* p) const
    {
        while (p < m_end && static_cast<unsigned char>(*p) <= 0x20) {
            ++p;
        }
        return p;
    }
    bool outOfMemory() const { return m_outOfMemory; }

private:
    const char* fail(const char* at)
    {
        if (t_errorPosition == nullptr) {
            t_errorPosition = at;
        }
        return nullptr;
    }
    const char* noMemory()
    {
        m_outOfMemory = true;
        return nullptr;
    }
    // A new item linked after last under parent (its first child when last
    // is null), before it is read, so that a failure leaves it in the tree
    // that the caller deletes; null when out of memory.
    static JsonItem* appendNew(JsonItem* parent, JsonItem*& last)
    {
        JsonItem* item = detail::newItem();
        if (item == nullptr) {
            return nullptr;
        }
        if (last == nullptr) {
            parent->child = item;
        } else {
            last->next = item;
            item->prev = last;
        }
        last = item;
        return item;
    }
    bool startsWith(const char* p, const char* literal) const
    {
        const std::size_t n = std::strlen(literal);
        return static_cast<std::size_t>(m_end - p) >= n && std::memcmp(p, literal, n) == 0;
    }
    // The four hexadecimal digits of a \u escape at p (which lies before
    // stop); -1 when fewer than four characters are left or one of them is
    // not a hexadecimal digit.
    static long hex4(const char* p, const char* stop)
    {
        if (stop - p < 4) {
            return -1;
        }
        long code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(p[i]);
            if (digit < 0) {
                return -1;
            }
            code = code * 16 + digit;
        }
        return code;
    }

    const char* number(JsonItem* item, const char* p);
    const char* string(JsonItem* item, const char* p);
    const char* array(JsonItem* item, const char* p, int depth);
    const char* object(JsonItem* item, const char* p, int depth);

    const char* m_end;
    bool m_outOfMemory = false;
};

const char* Parser::value(JsonItem* item, const char* p, int depth)
{
    if (startsWith(p, "null")) {
        item->kind = JsonKind::Null;
        return p + 4;
    }
    if (startsWith(p, "false")) {
        item->kind = JsonKind::False;
        return p + 5;
    }
    if (startsWith(p, "true")) {
        item->kind = JsonKind::True;
        item->intValue = 1;
        return p + 4;
    }
    if (p >= m_end) {
        return fail(p);
    }
    switch (*p) {
    case '"':
        return string(item, p);
    case '[':
        return array(item, p, depth);
    case '{':
        return object(item, p, depth);
    default:
        if (*p == '-' || isDigit(*p)) {
            return number(item, p);
        }
        return fail(p);
    }
}

const char* Parser::number(JsonItem* item, const char* p)
{
    // Digits are accumulated into a double. Past 1e300 further digits no
    // longer fit: integer digits then only count towards the power of ten
    // and fraction digits are left out, so that the sum never becomes
    // infinite and a long number still reads as its nearest double.
    constexpr double kMantissaLimit = 1e300;
    double n = 0;
    double scale = 0;
    bool fraction = false;
    int dropped = 0;
    int exponent = 0;
    int exponentSign = 1;
    item->sign = 1;

    if (p < m_end && *p == '-') {
        item->sign = -1;
        ++p;
    }
    if (p < m_end && *p == '0') {
        ++p;
    }
    if (p < m_end && *p >= '1' && *p <= '9') {
        for (; p < m_end && isDigit(*p); ++p) {
            if (n < kMantissaLimit) {
                n = n * 10.0 + (*p - '0');
            } else if (dropped < 100000) {
                ++dropped;
            }
        }
    }
    if (p + 1 < m_end && *p == '.' && isDigit(p[1])) {
        fraction = true;
        for (++p; p < m_end && isDigit(*p); ++p) {
            if (n < kMantissaLimit) {
                n = n * 10.0 + (*p - '0');
                scale -= 1;
            }
        }
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < m_end && *p == '+') {
            ++p;
        } else if (p < m_end && *p == '-') {
            exponentSign = -1;
            ++p;
        }
        for (; p < m_end && isDigit(*p); ++p) {
            // Held well inside int: an exponent this large already makes
            // the power infinite or zero.
            if (exponent < 100000) {
                exponent = exponent * 10 + (*p - '0');
            }
        }
    }
    exponent *= exponentSign;

    const double sign = item->sign;
    if (!fraction && exponent == 0) {
        if (dropped > 0) {
            n *= std::pow(10.0, dropped);
        }
        item->kind = JsonKind::Int;
        const auto magnitude = static_cast<std::uint64_t>(detail::truncateToInt64(n));
        item->intValue = item->sign == -1 ? 0 - magnitude : magnitude;
        item->doubleValue = sign * n;
        return p;
    }
    // A zero stays zero however large the exponent (the power alone may be
    // infinite).
    const double value = n == 0 ? sign * 0.0 : std::pow(10.0, scale + exponent + dropped) * (sign * n);
    item->kind = JsonKind::Double;
    item->doubleValue = value;
    item->intValue = static_cast<std::uint64_t>(detail::truncateToInt64(value));
    return p;
}

const char* Parser::string(JsonItem* item, const char* p)
{
    if (p >= m_end || *p != '"') {
        return fail(p);
    }
    ++p;
    // Counted first, up to the closing quote or the end of the text; no
    // escape makes more bytes than the characters it spans.
    const char* stop = p;
    std::size_t length = 0;
    while (stop < m_end && *stop != '"') {
        if (*stop == '\\' && stop + 1 < m_end) {
            ++stop;
        }
        ++stop;
        ++length;
    }
    auto* out = static_cast<char*>(detail::jsonAllocate(length + 1));
    if (out == nullptr) {
        return noMemory();
    }
    item->text = out;
    item->kind = JsonKind::String;
    // The count above already bounds the output; the limit makes sure.
    char* const limit = out + length;

    while (p < stop && out < limit) {
        if (*p != '\\') {
            *out++ = *p++;
            continue;
        }
        ++p;
        if (p >= stop) {
            break; // a backslash that ends the text
        }
        const char c = *p++;
        switch (c) {
        case 'b':
            *out++ = '\b';
            break;
        case 'f':
            *out++ = '\f';
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        case 'u': {
            // Escapes read only inside the string: one cut short by its
            // end is dropped with whatever is left of it.
            if (stop - p < 4) {
                p = stop;
                break;
            }
            long code = hex4(p, stop);
            p += 4;
            if (code <= 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
                break; // NUL, a lone low surrogate or no number: nothing
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (stop - p < 2 || p[0] != '\\' || p[1] != 'u') {
                    break; // a high surrogate alone is dropped
                }
                if (stop - p < 6) {
                    p = stop;
                    break;
                }
                const long low = hex4(p + 2, stop);
                p += 6;
                if (low < 0xDC00 || low > 0xDFFF) {
                    break; // both halves dropped
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            if (limit - out >= utf8Length(static_cast<unsigned long>(code))) {
                out = writeUtf8(out, static_cast<unsigned long>(code));
            }
            break;
        }
        default:
            *out++ = c;
            break;
        }
    }
    *out = '\0';
    return stop < m_end ? stop + 1 : stop;
}

const char* Parser::array(JsonItem* item, const char* p, int depth)
{
    if (depth >= kJsonMaxNesting) {
        return fail(p);
    }
    item->kind = JsonKind::Array;
    p = skip(p + 1);
    if (p < m_end && *p == ']') {
        return p + 1;
    }
    JsonItem* last = nullptr;
    for (;;) {
        JsonItem* element = appendNew(item, last);
        if (element == nullptr) {
            return noMemory();
        }
        p = value(element, skip(p), depth + 1);
        if (p == nullptr) {
            return nullptr;
        }
        p = skip(p);
        if (p < m_end && *p == ',') {
            ++p;
            continue;
        }
        if (p < m_end && *p == ']') {
            return p + 1;
        }
        return fail(p);
    }
}

const char* Parser::object(JsonItem* item, const char* p, int depth)
{
    if (depth >= kJsonMaxNesting) {
        return fail(p);
    }
    item->kind = JsonKind::Object;
    p = skip(p + 1);
    if (p < m_end && *p == '}') {
        return p + 1;
    }
    JsonItem* last = nullptr;
    for (;;) {
        JsonItem* member = appendNew(item, last);
        if (member == nullptr) {
            return noMemory();
        }
        p = string(member, skip(p));
        if (p == nullptr) {
            return nullptr;
        }
        member->name = member->text;
        member->text = nullptr;
        p = skip(p);
        if (p >= m_end || *p != ':') {
            return fail(p);
        }
        p = value(member, skip(p + 1), depth + 1);
        if (p == nullptr) {
            return nullptr;
        }
        p = skip(p);
        if (p < m_end && *p == ',') {
            ++p;
            continue;
        }
        if (p < m_end && *p == '}') {
            return p + 1;
        }
        return fail(p);
    }
}

} // namespace

JsonItem* JsonParse(const char* text)
{
    t_errorPosition = nullptr;
    if (text == nullptr) {
        return nullptr;
    }
    JsonItem* root = detail::newItem();
    if (root == nullptr) {
        return nullptr;
    }
    Parser parser(text);
    if (parser.value(root, parser.skip(text), 0) == nullptr) {
        JsonDelete(root);
        if (parser.outOfMemory()) {
            t_errorPosition = nullptr;
        }
        return nullptr;
    }
    return root;
}

const char* JsonParseErrorPosition()
{
    return t_errorPosition;
}

} // namespace neb
