#pragma once

#include "json_variant.h"

#include <string>

// Readers of an object's optional members for description files: an absent
// member leaves the output as it is and passes; a member of the wrong kind
// or out of its range fails with why saying which and what it must be.
namespace jsonxx {

// The member of that name, null when absent.
const json_variant* member(const json_variant& object, const char* name);

bool readText(const json_variant& object, const char* name, std::string& out, std::string& why);
bool readBool(const json_variant& object, const char* name, bool& out, std::string& why);
// A finite number from minimum to maximum.
bool readNumber(const json_variant& object, const char* name, double minimum, double maximum, double& out,
                std::string& why);
// A whole number from minimum to maximum.
bool readInt(const json_variant& object, const char* name, int minimum, int maximum, int& out, std::string& why);

} // namespace jsonxx
