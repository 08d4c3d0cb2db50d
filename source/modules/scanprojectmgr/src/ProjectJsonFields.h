#pragma once

// Member readers shared by the record bindings of the project files (used
// only inside the store). Each takes a member only when the source is an
// object holding it with the accepted kind, and leaves the field otherwise.

#include "json_variant.h"

#include <cstdint>
#include <string>

namespace nl {
namespace jsonfields {

// The member, or null when source is no object or lacks it.
const jsonxx::json_variant* member(const jsonxx::json_variant& source, const char* key);

void readText(const jsonxx::json_variant& source, const char* key, std::string& field);
// A JSON integer only.
void readInt(const jsonxx::json_variant& source, const char* key, int& field);
// A JSON boolean only.
void readBool(const jsonxx::json_variant& source, const char* key, bool& field);
// A JSON integer or floating value, narrowed to float.
void readNumber(const jsonxx::json_variant& source, const char* key, float& field);
// A JSON floating value only.
void readFloating(const jsonxx::json_variant& source, const char* key, float& field);
// Required number: std::out_of_range when missing, json_invalid_key when
// source is no object, json_type_error when the member is no number.
void readRequiredNumber(const jsonxx::json_variant& source, const char* key, float& field);
// A JSON integer, or a floating value holding an integral number within the
// 64-bit range.
void readInt64(const jsonxx::json_variant& source, const char* key, std::int64_t& field);

// A 64-bit count as JSON: an integer when it fits in 32 bits, else floating.
jsonxx::json_variant int64Value(std::int64_t value);

} // namespace jsonfields
} // namespace nl
