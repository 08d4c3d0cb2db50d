/*
 * Looks up one named member of a JSON object, checks its kind and range, and writes the caller's
 * variable only after all checks pass, so a failed read leaves it unchanged.
 */
#include "json_members.h"

#include <cmath>

namespace jsonxx {

const json_variant* member(const json_variant& object, const char* name)
{
    // On a value that is not an object, find gives the end position, so every name counts as
    // absent there.
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &it.value();
}

bool readText(const json_variant& object, const char* name, std::string& out, std::string& why)
{
    const json_variant* v = member(object, name);
    if (!v) {
        return true;
    }
    if (!v->is_string()) {
        why = std::string("\"") + name + "\" is not a text";
        return false;
    }
    out = v->get_string();
    return true;
}

bool readBool(const json_variant& object, const char* name, bool& out, std::string& why)
{
    const json_variant* v = member(object, name);
    if (!v) {
        return true;
    }
    if (!v->is_boolean()) {
        why = std::string("\"") + name + "\" is not true or false";
        return false;
    }
    out = v->get_boolean();
    return true;
}

bool readNumber(const json_variant& object, const char* name, double minimum, double maximum, double& out,
                std::string& why)
{
    const json_variant* v = member(object, name);
    if (!v) {
        return true;
    }
    // The kind is tested first because get_float throws on a value that is not a number. A text
    // such as 1e999 reads as infinity and is refused by isfinite.
    if (!v->is_number() || !std::isfinite(v->get_float()) || v->get_float() < minimum ||
        v->get_float() > maximum) {
        why = std::string("\"") + name + "\" is not a number from " + std::to_string(minimum) + " to " +
              std::to_string(maximum);
        return false;
    }
    out = v->get_float();
    return true;
}

bool readInt(const json_variant& object, const char* name, int minimum, int maximum, int& out, std::string& why)
{
    // Starting from out lets an absent member come back unchanged: an int is exact in a double, so
    // it passes the test below.
    double value = out;
    if (!readNumber(object, name, minimum, maximum, value, why)) {
        return false;
    }
    // 3.0 passes as 3 and 2.5 fails. The int bounds were checked before, so the cast cannot
    // overflow.
    if (value != std::floor(value)) {
        why = std::string("\"") + name + "\" is not a whole number";
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

} // namespace jsonxx
