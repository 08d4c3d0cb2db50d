/*
 * Keeps named values in a vector and writes them as JSON by hand. The typed setters and merge() go
 * through set(), which searches by name and so holds each name once; toJson() therefore writes no
 * key twice. appendJsonString() does the escaping for keys, texts and list items, and UsageKit
 * uses it for its own fields.
 */
#include "UsageProperties.h"

#include <QLocale>

#include <cmath>
#include <type_traits>

namespace nl::usage {

bool UsageProperties::contains(const QString& name) const
{
    for (const auto& item : m_items) {
        if (item.first == name) {
            return true;
        }
    }
    return false;
}

void UsageProperties::set(const QString& name, Value value)
{
    for (auto& item : m_items) {
        if (item.first == name) {
            item.second = std::move(value);
            return;
        }
    }
    m_items.emplace_back(name, std::move(value));
}

void UsageProperties::merge(const UsageProperties& other)
{
    // Merging an object into itself works: every name is found, so set() replaces values and the
    // vector does not grow under the loop.
    for (const auto& item : other.m_items) {
        set(item.first, item.second);
    }
}

void UsageProperties::appendJsonString(QByteArray& out, const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    // Room for the text and its two quotes; escapes may still make the buffer grow.
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20
        // test; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

QByteArray UsageProperties::toJson() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& item : m_items) {
        // Left empty, this marks a value to skip. No other kind ends up empty: an empty text gives
        // "" with its quotes and an empty list gives [].
        QByteArray value;
        std::visit(
            [&value](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    value = v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
                    value = QByteArray::number(static_cast<qlonglong>(v));
                } else if constexpr (std::is_same_v<T, double>) {
                    if (std::isfinite(v)) {
                        value = QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
                    }
                } else if constexpr (std::is_same_v<T, QString>) {
                    appendJsonString(value, v);
                } else {
                    value = "[";
                    for (int i = 0; i < v.size(); ++i) {
                        if (i > 0) {
                            value += ',';
                        }
                        appendJsonString(value, v[i]);
                    }
                    value += ']';
                }
            },
            item.second);
        if (value.isEmpty()) {
            continue;
        }
        // The comma depends on what was written, not on the position: with a = NaN and b = 1 the
        // result is {"b":1}.
        if (!first) {
            out += ',';
        }
        first = false;
        appendJsonString(out, item.first);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

} // namespace nl::usage
