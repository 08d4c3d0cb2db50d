#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace nl::usage {

// The properties of a usage event: named values of the kinds the kit sends
// (boolean, 32- and 64-bit integer, floating point, text, list of texts), in
// the order they were first set. Setting a name again replaces its value in
// place. Written as a JSON object: integers exactly, floating-point numbers
// with the shortest digits that read back to the same value; a value JSON
// cannot hold (NaN, infinities) is left out.
class UsageProperties
{
public:
    using Value = std::variant<bool, std::int32_t, std::int64_t, double, QString, QStringList>;

    void setBool(const QString& name, bool value) { set(name, value); }
    void setInt(const QString& name, std::int32_t value) { set(name, value); }
    void setInt64(const QString& name, std::int64_t value) { set(name, value); }
    void setDouble(const QString& name, double value) { set(name, value); }
    void setString(const QString& name, const QString& value) { set(name, value); }
    void setStringList(const QString& name, const QStringList& value) { set(name, value); }

    bool isEmpty() const { return m_items.empty(); }
    int size() const { return static_cast<int>(m_items.size()); }
    bool contains(const QString& name) const;

    // Sets every value of other here; other's values win.
    void merge(const UsageProperties& other);

    // The JSON object, compact and UTF-8 encoded.
    QByteArray toJson() const;

    // Appends text as a JSON string (quoted and escaped) to out.
    static void appendJsonString(QByteArray& out, const QString& text);

private:
    void set(const QString& name, Value value);

    std::vector<std::pair<QString, Value>> m_items;
};

} // namespace nl::usage
