#pragma once

#include <string>

namespace util {

// The one gate for paths built from outside data (project files, peers,
// devices, archive entries, names typed by users).

// True when name can be used as one path component: not empty, not "." or
// "..", no '/' or '\\', no ':' (drive letters), no control characters.
bool isSafePathComponent(const std::string& name);

// True when path lies strictly inside folder once both are resolved
// (symbolic links of the existing part followed, "." and ".." folded).
bool isPathInside(const std::string& folder, const std::string& path);

// Joins relative, a path from outside data, to folder. Refuses (false,
// result untouched) an empty or absolute relative path, a drive letter, a
// backslash, a "." or ".." component, control characters, and any result
// that does not lie strictly inside folder.
bool confinePath(const std::string& folder, const std::string& relative, std::string& result);

// True when part, one component of a path from outside, reads as "." or
// ".." once a percent-encoded dot ("%2e" or "%2E") is decoded: a layer
// that decodes it later would climb out of the folder.
bool isDotComponent(const std::string& part);

} // namespace util
