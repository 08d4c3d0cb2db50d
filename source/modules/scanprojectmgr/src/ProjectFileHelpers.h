#pragma once

#include <cstdint>
#include <string>

namespace nl {

// A new random identifier (RFC 4122 version 4) in its canonical text form:
// 36 characters, lower-case hexadecimal digits in groups 8-4-4-4-12 joined
// by '-'.
std::string newGuid();

// True when text has the form 8-4-4-4-12 of hexadecimal digits (either
// case). Sub-project folders are named by identifiers, so nothing else may
// become one.
bool isValidGuid(const std::string& text);

// Seconds since 1970-01-01 00:00 UTC.
std::int64_t currentTimeSeconds();

// Last-write time of the file or folder at path in whole seconds since 1970
// (the fraction cut off); 0 when nothing exists there or it cannot be read.
std::int64_t fileModifiedSeconds(const std::string& path);

// Copies source over target through a temporary file renamed into place, so
// that a failed copy leaves an existing target as it was. 0; 0x307001D when
// the source cannot be read; 0x307001B when the copy failed with less than
// 50 MiB free on the target's disk; 0x3070003 when it failed otherwise.
int copyFileChecked(const std::string& source, const std::string& target);

// Sum of the sizes of all files below folder (sub-folders included,
// symbolic links not followed); 0 for an empty or missing folder.
std::int64_t folderFilesSize(const std::string& folder);

} // namespace nl
