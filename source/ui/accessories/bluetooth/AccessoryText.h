#pragma once

#include <string>
#include <vector>

// Text helpers the accessory drivers share.
namespace nl {

// Pieces of text between separators: "a=b" gives "a","b"; "=b" gives "","b";
// "a=" gives "a". An empty text or separator gives no piece.
std::vector<std::string> splitString(const std::string& text, const std::string& separator);

// A float argument as the command texts write it: truncated toward zero and
// written in decimal (90.9 -> "90", -45.9 -> "-45"). Values beyond the int
// range are held at its ends, NaN writes "0".
int truncatedInt(float value);
std::string commandNumber(float value);

// Decimal numbers read as strtof/strtol do (leading space, a sign, the number
// ends at the first character that cannot continue it). False when the text
// does not start with a number or it lies outside the type's range.
bool readFloat(const std::string& text, float& value);
bool readInt(const std::string& text, int& value);

// The firmware version in the second comma field of a "+DATA=" payload: the
// digits and dots right after the field's first "V" ("FWV3.28a" -> "3.28",
// "V10.12" -> "10.12"); empty when the field has no "V". False when the
// payload has fewer than two fields.
bool versionFromPayload(const std::string& payload, std::string& version);

// Dotted versions compared field by field as numbers (missing fields count as
// 0): true when version is the same as or newer than reference. A version
// that does not start with a number is older than any.
bool versionAtLeast(const std::string& version, const std::string& reference);

// Payload for a log line: control characters shown as escapes.
std::string printable(const std::string& text);

} // namespace nl
