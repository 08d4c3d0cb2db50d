/*
 * Converts text between UTF-8 and wide strings and offers ASCII-only helpers for case, comparison,
 * cutting, replacing and XOR. The string converters decode and encode by themselves and throw on
 * malformed input; the zero-terminated variants report it as null or static_cast<size_t>(-1)
 * instead. Both directions share isScalarValue as the test for code points and appendUtf8 as the
 * encoder. Apart from the once-only locale switch no state is kept between calls.
 */
#include "UtilText.h"

#include <clocale>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace util {

namespace {

[[noreturn]] void badConversion()
{
    throw std::range_error("bad conversion");
}

// Surrogates, 0xD800 to 0xDFFF, are refused although they lie below the upper limit. A negative
// wchar_t cast to char32_t becomes a huge value and fails the first test.
bool isScalarValue(char32_t cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Works by range rather than with tolower, so the result does not depend on the locale, and the
// bytes of multi-byte UTF-8 characters stay intact.
template <typename Char>
Char asciiLower(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? Char(c + ('a' - 'A')) : c;
}

// Refuses nothing itself, so callers check with isScalarValue first. The lead byte takes the top
// bits and each following byte six more: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool hasNonAscii(const std::string& text)
{
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, and without the cast the
        // comparison would never hold.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        char32_t least = 0;
        // The lead byte gives the number of continuation bytes, its own payload bits and the
        // smallest code point that needs this length. A stray continuation byte such as 0x80
        // matches no pattern and is refused.
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            cp = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            cp = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            cp = lead & 0x07;
            least = 0x10000;
        } else {
            badConversion();
        }
        // Checked before the loop reads on, so a sequence cut off at the end is not read past it.
        if (end - p < more) {
            badConversion();
        }
        for (int i = 0; i < more; ++i) {
            const unsigned char c = *p++;
            if ((c & 0xC0) != 0x80) {
                badConversion();
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // The bytes C0 80 decode to 0, below the least value 0x80 for two bytes, so this overlong
        // form fails here.
        if (cp < least || !isScalarValue(cp)) {
            badConversion();
        }
        out += static_cast<wchar_t>(cp);
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto cp = static_cast<char32_t>(w);
        if (!isScalarValue(cp)) {
            badConversion();
        }
        appendUtf8(out, cp);
    }
    return out;
}

void useUtf8Locale()
{
    // The locale belongs to the whole process; the conversions here do not consult it.
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_ALL, "C.UTF-8"); });
}

wchar_t* utf8ToWideArray(const char* text)
{
    useUtf8Locale();
    if (text == nullptr || *text == '\0') {
        return nullptr;
    }
    std::wstring wide;
    try {
        wide = utf8ToWide(text);
    } catch (const std::range_error&) {
        return nullptr;
    }
    auto* out = new wchar_t[wide.size() + 1];
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return out;
}

char* wideToUtf8Array(const wchar_t* text)
{
    useUtf8Locale();
    if (text == nullptr || *text == L'\0') {
        return nullptr;
    }
    std::string narrow;
    try {
        narrow = wideToUtf8(text);
    } catch (const std::range_error&) {
        return nullptr;
    }
    auto* out = new char[narrow.size() + 1];
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return out;
}

// Decodes into a temporary first, so malformed input leaves target untouched. Target needs room
// for strlen(source) wide characters. The text "ab" fills both units and gets no zero; the two
// bytes of U+00E9 give one unit, and a zero follows it.
std::size_t utf8ToWideBuffer(const char* source, wchar_t* target)
{
    useUtf8Locale();
    if (source == nullptr || target == nullptr || *source == '\0') {
        return 0;
    }
    const std::size_t limit = std::strlen(source);
    std::wstring wide;
    try {
        wide = utf8ToWide(source);
    } catch (const std::range_error&) {
        return static_cast<std::size_t>(-1);
    }
    // A UTF-8 text never has more code points than bytes.
    const std::size_t count = wide.size() < limit ? wide.size() : limit;
    std::memcpy(target, wide.data(), count * sizeof(wchar_t));
    if (count < limit) {
        target[count] = L'\0';
    }
    return count;
}

std::size_t wideToUtf8Buffer(const wchar_t* source, char* target)
{
    useUtf8Locale();
    if (source == nullptr || target == nullptr || *source == L'\0') {
        return 0;
    }
    const std::size_t limit = 2 * std::wcslen(source);
    // Checks the whole text first, because the second loop writes straight into target and an
    // error found there would leave a partial result.
    for (const wchar_t* p = source; *p != L'\0'; ++p) {
        if (!isScalarValue(static_cast<char32_t>(*p))) {
            return static_cast<std::size_t>(-1);
        }
    }
    std::size_t stored = 0;
    std::string one;
    for (const wchar_t* p = source; *p != L'\0'; ++p) {
        const auto cp = static_cast<char32_t>(*p);
        one.clear();
        appendUtf8(one, cp);
        // Stops at the first character that does not fit, so target holds an unbroken beginning of
        // the text. Three units U+20AC give a limit of 6 bytes: two are stored, and the third
        // would need 9.
        if (stored + one.size() > limit) {
            break;
        }
        std::memcpy(target + stored, one.data(), one.size());
        stored += one.size();
    }
    if (stored < limit) {
        target[stored] = '\0';
    }
    return stored;
}

std::string toLower(std::string text)
{
    for (char& c : text) {
        c = asciiLower(c);
    }
    return text;
}

std::wstring toLower(std::wstring text)
{
    for (wchar_t& c : text) {
        c = asciiLower(c);
    }
    return text;
}

std::string& asciiToLower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            // The two cases differ only in bit 0x20: 'A' is 0x41 and 'a' is 0x61.
            c = static_cast<char>(c | 0x20);
        }
    }
    return text;
}

std::string& asciiToUpper(std::string& text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c & ~0x20);
        }
    }
    return text;
}

namespace {

template <typename Char>
bool equalsIgnoreCaseImpl(const Char* a, std::size_t na, const Char* b, std::size_t nb)
{
    if (na != nb) {
        return false;
    }
    for (std::size_t i = 0; i < na; ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool equalsIgnoreCase(const std::string& a, const std::string& b)
{
    return equalsIgnoreCaseImpl(a.data(), a.size(), b.data(), b.size());
}

bool equalsIgnoreCase(const std::string& a, const char* b)
{
    return b != nullptr && equalsIgnoreCaseImpl(a.data(), a.size(), b, std::strlen(b));
}

bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b)
{
    return equalsIgnoreCaseImpl(a.data(), a.size(), b.data(), b.size());
}

bool equalsIgnoreCase(const std::wstring& a, const wchar_t* b)
{
    return b != nullptr && equalsIgnoreCaseImpl(a.data(), a.size(), b, std::wcslen(b));
}

bool startsWithAnyOf(const std::string& text, const std::string& chars)
{
    return !text.empty() && !chars.empty() && chars.find(text.front()) != std::string::npos;
}

void split(const std::string& text, const std::string& delimiter, std::vector<std::string>& out,
           bool skipEmpty)
{
    out.clear();
    std::size_t pos = 0;
    if (!delimiter.empty()) {
        for (std::size_t found = text.find(delimiter); found != std::string::npos;
             found = text.find(delimiter, pos)) {
            if (!skipEmpty || found > pos) {
                out.push_back(text.substr(pos, found - pos));
            }
            pos = found + delimiter.size();
        }
    }
    // With pos at the end nothing is appended: "a,,b," cut at "," gives "a", "" and "b", and
    // skipEmpty drops the middle one.
    if (pos < text.size()) {
        out.push_back(text.substr(pos));
    }
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter, bool skipEmpty)
{
    std::vector<std::string> out;
    split(text, delimiter, out, skipEmpty);
    return out;
}

void replaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty()) {
        return;
    }
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Moving past the inserted text keeps a replacement of "a" by "aa" from running forever.
        pos += replacement.size();
    }
}

std::string& trimSpaces(std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    const std::size_t last = text.find_last_not_of(' ');
    // The tail goes first, since erasing the front would shift the characters and make last wrong.
    text.erase(last + 1);
    text.erase(0, first);
    return text;
}

// Applying the same key to the result restores the data. The result holds a zero byte wherever key
// and data agree, so the caller must keep the length instead of measuring it with strlen.
char* xorWithKey(const char* data, int length, const char* key)
{
    if (key == nullptr || *key == '\0' || length < 0 || (data == nullptr && length > 0)) {
        return nullptr;
    }
    const std::size_t keyLength = std::strlen(key);
    auto* out = new char[static_cast<std::size_t>(length) + 1]();
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        out[i] = static_cast<char>(key[i % keyLength] ^ data[i]);
    }
    return out;
}

} // namespace util
