#pragma once

// Text helpers of the util library, over std::string and std::wstring only.
//
// Narrow text is UTF-8 when it holds non-ASCII characters. Wide text is a
// std::wstring; on Linux wchar_t is 32 bits wide, so each unit holds one code
// point (UTF-32) and a character above U+FFFF is one unit, not a surrogate
// pair.

#include <cstddef>
#include <string>
#include <vector>

namespace util {

// True when any byte is 0x80 or above (the plain-ASCII test that decides how
// a file name is handled); false for the empty text.
bool hasNonAscii(const std::string& text);

// UTF-8 to wide text. Malformed input (a bad or truncated sequence, an
// overlong form, a surrogate, a code point above U+10FFFF) throws
// std::range_error with the message "bad conversion".
std::wstring utf8ToWide(const std::string& text);
// Wide text to UTF-8; a unit that is no Unicode scalar value (a surrogate or
// a value above U+10FFFF) throws std::range_error("bad conversion").
std::string wideToUtf8(const std::wstring& text);

// The first call switches the C library's locale of all categories to
// "C.UTF-8"; later calls do nothing. Thread-safe.
void useUtf8Locale();

// Conversions of zero-terminated strings (they call useUtf8Locale first).
// The arrays are allocated with new[]; the caller releases them with
// delete[]. Null for a null or empty text and for text that cannot be
// converted.
wchar_t* utf8ToWideArray(const char* text);
char* wideToUtf8Array(const wchar_t* text);
// Converts source into target, at most as many wide characters as source has
// bytes; the terminating zero is written only when the result is shorter
// than that. Returns the number of wide characters stored, 0 for a null
// pointer or an empty source, static_cast<size_t>(-1) for malformed input
// (nothing stored then).
std::size_t utf8ToWideBuffer(const char* source, wchar_t* target);
// The same the other way, at most twice as many bytes as source has units;
// a character that does not fit whole is not stored. Returns the number of
// bytes stored, static_cast<size_t>(-1) for malformed input (nothing stored
// then).
std::size_t wideToUtf8Buffer(const wchar_t* source, char* target);

// Copies with the letters A to Z made lower case (other characters stay).
std::string toLower(std::string text);
std::wstring toLower(std::wstring text);
// In place: the bytes 'A'..'Z' (or 'a'..'z') change case, nothing else.
std::string& asciiToLower(std::string& text);
std::string& asciiToUpper(std::string& text);
// Equal length and equal characters after lower-casing A to Z. A null
// zero-terminated string is never equal.
bool equalsIgnoreCase(const std::string& a, const std::string& b);
bool equalsIgnoreCase(const std::string& a, const char* b);
bool equalsIgnoreCase(const std::wstring& a, const std::wstring& b);
bool equalsIgnoreCase(const std::wstring& a, const wchar_t* b);
// True when the first character of text is one of chars; false when either
// is empty.
bool startsWithAnyOf(const std::string& text, const std::string& chars);

// Cuts text at every occurrence of delimiter. Pieces between two delimiters
// may be empty (dropped with skipEmpty); the rest after the last delimiter
// is appended only when it is not empty. An empty delimiter gives the whole
// text as one piece (none for an empty text).
std::vector<std::string> split(const std::string& text, const std::string& delimiter,
                               bool skipEmpty = false);
// The same into out, which is cleared first.
void split(const std::string& text, const std::string& delimiter, std::vector<std::string>& out,
           bool skipEmpty = false);
// Replaces every occurrence of search from left to right; text brought in by
// a replacement is not searched again. An empty search text changes nothing.
void replaceAll(std::string& text, const std::string& search, const std::string& replacement);
// Removes leading and trailing blanks (0x20 only; tabs and line ends stay).
std::string& trimSpaces(std::string& text);

// Repeating-key XOR: a new array of length + 1 bytes (released with
// delete[]) whose byte i is data[i] ^ key[i % strlen(key)] and whose last
// byte is 0. Null when key is null or empty, when length is negative, or
// when data is null with a positive length.
char* xorWithKey(const char* data, int length, const char* key);

// The value of a hexadecimal digit (either case), or -1.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace util
