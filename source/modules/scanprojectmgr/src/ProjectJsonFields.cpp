/*
 * Reads single members out of JSON values for the record bindings. The optional readers go through
 * member and then test the kind, so a missing or mismatched member keeps the field's earlier
 * value, normally a default. readRequiredNumber is the exception and throws instead. int64Value
 * and readInt64 form a pair that carries counts beyond 32 bits as floating numbers.
 */
#include "ProjectJsonFields.h"

#include <cmath>
#include <limits>

namespace nl {
namespace jsonfields {

const jsonxx::json_variant* member(const jsonxx::json_variant& source, const char* key)
{
    if (!source.is_object()) {
        return nullptr;
    }
    auto it = source.find(key);
    if (it == source.end()) {
        return nullptr;
    }
    // Points into source, so it is valid only while source lives and is not changed.
    return &it.value();
}

void readText(const jsonxx::json_variant& source, const char* key, std::string& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (value && value->is_string()) {
        field = value->get_string();
    }
}

void readInt(const jsonxx::json_variant& source, const char* key, int& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (value && value->is_integer()) {
        field = value->get_integer();
    }
}

void readBool(const jsonxx::json_variant& source, const char* key, bool& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (value && value->is_boolean()) {
        field = value->get_boolean();
    }
}

void readNumber(const jsonxx::json_variant& source, const char* key, float& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (value && value->is_number()) {
        value->convert_to(field);
    }
}

// Stricter than readNumber: a member held as an integer, such as 3, leaves the field alone.
void readFloating(const jsonxx::json_variant& source, const char* key, float& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (value && value->is_floating()) {
        value->convert_to(field);
    }
}

void readRequiredNumber(const jsonxx::json_variant& source, const char* key, float& field)
{
    const jsonxx::json_variant& value = source[key];
    // Called only for its check, the result is dropped. During a load the exception ends up in
    // readRecord, which returns FileParseFailed.
    value.get_float(); // throws "json value must be float" for anything but a number
    value.convert_to(field);
}

void readInt64(const jsonxx::json_variant& source, const char* key, std::int64_t& field)
{
    const jsonxx::json_variant* value = member(source, key);
    if (!value) {
        return;
    }
    if (value->is_integer()) {
        field = value->get_integer();
    } else if (value->is_floating()) {
        // 5000000000.0 is taken, 1.5 is not. The upper bound is exclusive because converting 2^63
        // itself would overflow, while -2^63 still fits.
        const double number = value->get_float();
        // 2^63 is the first value outside the signed 64-bit range.
        if (std::isfinite(number) && number == std::floor(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            field = static_cast<std::int64_t>(number);
        }
    }
}

jsonxx::json_variant int64Value(std::int64_t value)
{
    // 2147483647 stays an integer and 2147483648 becomes floating. A double holds whole numbers
    // exactly up to 2^53; larger ones may be rounded.
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
        return jsonxx::json_variant(static_cast<int>(value));
    }
    return jsonxx::json_variant(static_cast<double>(value));
}

} // namespace jsonfields
} // namespace nl
