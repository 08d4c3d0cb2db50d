#pragma once

// Path texts of the util library: pure text operations that never touch the
// file system. '/' and '\\' both separate components when a path is taken
// apart; composition inserts '/' only. Every operation has a narrow (UTF-8)
// and a wide form with the same rule.

#include <string>

namespace util {

// b when a is empty; a + b when a ends with '/'; otherwise a + '/' + b (a
// trailing '\\' gets a '/' added).
std::string joinPath(const std::string& a, const std::string& b);
std::wstring joinPath(const std::wstring& a, const std::wstring& b);

// The part after the last separator; the whole path when it has none, empty
// when the path ends with a separator.
std::string fileNameOf(const std::string& path);
std::wstring fileNameOf(const std::wstring& path);

// The part before the last separator, without it; empty when there is none
// (so "/a" gives "").
std::string dirNameOf(const std::string& path);
std::wstring dirNameOf(const std::wstring& path);

// The name of the innermost directory the path names: "a/b/c.txt" gives "b",
// "a/b/c" gives "c", "a/b/" gives "b", "c.txt" gives "" (no separator).
std::string lastDirNameOf(const std::string& path);
std::wstring lastDirNameOf(const std::wstring& path);

// The text after the last '.' of the last component; empty when the last
// component has no dot or ends with it.
std::string extensionOf(const std::string& path);
std::wstring extensionOf(const std::wstring& path);
// extensionOf with A to Z made lower case.
std::string lowerExtensionOf(const std::string& path);
std::wstring lowerExtensionOf(const std::wstring& path);

// The path without the last '.' of its last component and what follows it;
// the whole path when the last component has no dot.
std::string stripExtension(const std::string& path);
std::wstring stripExtension(const std::wstring& path);
// The file name without its last extension.
std::string baseNameOf(const std::string& path);
std::wstring baseNameOf(const std::wstring& path);
// The path up to the first '.' of its last component ("dir/a.tar.gz" gives
// "dir/a").
std::string stripAllExtensions(const std::string& path);
std::wstring stripAllExtensions(const std::wstring& path);

// directory: the part before the last separator (empty when none); the rest
// goes to splitFileName.
void splitPath(const std::string& path, std::string& directory, std::string& base, std::string& extension);
void splitPath(const std::wstring& path, std::wstring& directory, std::wstring& base,
               std::wstring& extension);
// When name holds a '.', base is the part before the last dot and extension
// the part after it; otherwise both are left as they were.
void splitFileName(const std::string& name, std::string& base, std::string& extension);
void splitFileName(const std::wstring& name, std::wstring& base, std::wstring& extension);

// True when the first character is '/' or the second is ':' ("C:x"); false
// for the empty path and for a path starting with '\\'.
bool isAbsolutePath(const std::string& path);
bool isAbsolutePath(const std::wstring& path);

// relative resolved against the directory of base (base names a file):
// relative itself when it is absolute or base is empty, base when relative is
// empty. Components ".." remove the one before them (nothing when there is
// none) and "." ones are dropped; the last component is kept unchanged.
std::string resolvePath(const std::string& base, const std::string& relative);
std::wstring resolvePath(const std::wstring& base, const std::wstring& relative);

// The program's per-user configuration folder without Qt:
// $XDG_CONFIG_HOME/NaloScan5Tovani, or ~/.config/NaloScan5Tovani when
// XDG_CONFIG_HOME is unset or relative.
std::string userConfigFolder();

} // namespace util
