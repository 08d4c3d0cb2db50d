#pragma once

// Installation records of other applications.
//
// Linux has no system registry. The records live in a small per-user INI
// file, $XDG_CONFIG_HOME/NaloScan5Tovani/registry.ini (~/.config/... when
// XDG_CONFIG_HOME is unset or relative), one section per key path and one
// "name=value" line per value:
//
//     [SOFTWARE\Vendor\Product]
//     Install Location=/opt/product/
//
// Key paths and value names compare without regard to the case of A to Z;
// blanks around names and values are ignored; lines starting with ';' or '#'
// are comments. The file is UTF-8 and is read afresh at every call.

#include <string>

namespace util {

// The path of the record file for the current environment.
std::string registryFilePath();

// The value valueName of the key keyPath. When the key does not exist (or
// the file cannot be read) prints the console line "open registry %s failed"
// with the key path and returns an empty text; when the value does not exist
// or is longer than 259 characters prints "query registry failed" and
// returns an empty text.
std::wstring readRegistryString(const std::wstring& keyPath, const std::wstring& valueName);

} // namespace util
