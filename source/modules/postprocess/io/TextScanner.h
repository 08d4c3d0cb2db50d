#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nl {
namespace modelio {

// Reading of text in memory for the model readers: whitespace-separated
// tokens, lines, and numbers in the C locale. Never reads outside the
// range it was given.
class TextScanner
{
public:
    TextScanner(const char* begin, const char* end) : m_pos(begin), m_end(end) {}

    bool atEnd() const { return m_pos >= m_end; }
    std::size_t remaining() const { return m_pos < m_end ? static_cast<std::size_t>(m_end - m_pos) : 0; }
    const char* position() const { return m_pos; }

    // The next token (skipping spaces, tabs and line ends); empty at the end.
    std::string_view token()
    {
        while (m_pos < m_end && isSpace(*m_pos)) {
            ++m_pos;
        }
        const char* start = m_pos;
        while (m_pos < m_end && !isSpace(*m_pos)) {
            ++m_pos;
        }
        return std::string_view(start, static_cast<std::size_t>(m_pos - start));
    }

    // The next line without its line end ("\n", "\r\n" or a lone "\r");
    // false at the end.
    bool line(std::string_view& out)
    {
        if (m_pos >= m_end) {
            return false;
        }
        const char* start = m_pos;
        while (m_pos < m_end && *m_pos != '\n' && *m_pos != '\r') {
            ++m_pos;
        }
        out = std::string_view(start, static_cast<std::size_t>(m_pos - start));
        if (m_pos < m_end && *m_pos == '\r') {
            ++m_pos;
        }
        if (m_pos < m_end && *m_pos == '\n') {
            ++m_pos;
        }
        return true;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

    // Splits off the first token of text (leading spaces skipped); text
    // keeps the rest.
    static std::string_view firstToken(std::string_view& text)
    {
        std::size_t i = 0;
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < text.size() && !isSpace(text[j])) {
            ++j;
        }
        const std::string_view tok = text.substr(i, j - i);
        text.remove_prefix(j);
        return tok;
    }

    static std::string_view trim(std::string_view text)
    {
        while (!text.empty() && isSpace(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && isSpace(text.back())) {
            text.remove_suffix(1);
        }
        return text;
    }

    static bool equalsNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (lower(a[i]) != lower(b[i])) {
                return false;
            }
        }
        return true;
    }

    static char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    static std::string toLower(std::string_view text)
    {
        std::string out(text);
        for (char& c : out) {
            c = lower(c);
        }
        return out;
    }

    // Whole-token number parsing; false when the token is not exactly one
    // number. A leading '+' is accepted.
    static bool parseDouble(std::string_view tok, double& out)
    {
        if (!tok.empty() && tok.front() == '+') {
            tok.remove_prefix(1);
        }
        if (tok.empty()) {
            return false;
        }
        const std::from_chars_result r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
        return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
    }

    static bool parseFloat(std::string_view tok, float& out)
    {
        if (!tok.empty() && tok.front() == '+') {
            tok.remove_prefix(1);
        }
        if (tok.empty()) {
            return false;
        }
        const std::from_chars_result r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
        if (r.ec == std::errc::result_out_of_range && r.ptr == tok.data() + tok.size()) {
            // Beyond float range: read as double and let the cast saturate
            // to infinity or zero, as other readers do.
            double d = 0.0;
            if (!parseDouble(tok, d)) {
                return false;
            }
            out = static_cast<float>(d);
            return true;
        }
        return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
    }

    static bool parseInt(std::string_view tok, std::int64_t& out)
    {
        if (!tok.empty() && tok.front() == '+') {
            tok.remove_prefix(1);
        }
        if (tok.empty()) {
            return false;
        }
        const std::from_chars_result r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
        return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
    }

private:
    const char* m_pos;
    const char* m_end;
};

} // namespace modelio
} // namespace nl
