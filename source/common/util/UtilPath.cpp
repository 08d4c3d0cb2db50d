/*
 * Takes path texts apart and puts them together without asking the file system. Each rule is
 * written once as a template over the string type, and the narrow and wide public functions only
 * forward to it. The templates build on two searches, for the last separator and for the last dot
 * of the last component, so a change to either reaches most of the operations. userConfigFolder
 * stands apart: it reads the environment instead of a given path.
 */
#include "UtilPath.h"

#include "UtilText.h"

#include <cstdlib>
#include <vector>

namespace util {

namespace {

template <typename S>
typename S::size_type lastSeparator(const S& path)
{
    using C = typename S::value_type;
    // find_last_of takes a zero-terminated set here, so the closing C(0) is needed.
    const C separators[] = {C('/'), C('\\'), C(0)};
    return path.find_last_of(separators);
}

template <typename S>
bool isSeparator(typename S::value_type c)
{
    return c == typename S::value_type('/') || c == typename S::value_type('\\');
}

// Position of the last '.' of the last component, npos when there is none.
template <typename S>
typename S::size_type lastDotOfName(const S& path)
{
    const auto dot = path.rfind(typename S::value_type('.'));
    const auto sep = lastSeparator(path);
    // A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
    // separator at 3, so there is no extension. A leading dot does count: ".abc" has the extension
    // "abc".
    if (dot == S::npos || (sep != S::npos && dot < sep)) {
        return S::npos;
    }
    return dot;
}

// An empty b still leaves the separator: "a" and "" give "a/".
template <typename S>
S joinPathT(const S& a, const S& b)
{
    if (a.empty()) {
        return b;
    }
    if (a.back() == typename S::value_type('/')) {
        return a + b;
    }
    return a + typename S::value_type('/') + b;
}

template <typename S>
S fileNameOfT(const S& path)
{
    const auto sep = lastSeparator(path);
    return sep == S::npos ? path : path.substr(sep + 1);
}

template <typename S>
S dirNameOfT(const S& path)
{
    const auto sep = lastSeparator(path);
    return sep == S::npos ? S() : path.substr(0, sep);
}

// Whether the last component is a file or a directory is judged from its text alone: a dot in it
// means a file. So "a/v1" gives "v1", but "a/v1.2" gives "a".
template <typename S>
S lastDirNameOfT(const S& path)
{
    const auto sep = lastSeparator(path);
    if (sep == S::npos) {
        return S();
    }
    const bool endsWithSeparator = sep + 1 == path.size();
    const bool nameHasDot = path.find(typename S::value_type('.'), sep + 1) != S::npos;
    if (!endsWithSeparator && !nameHasDot) {
        return path.substr(sep + 1);
    }
    // The component before the last separator.
    const S dir = path.substr(0, sep);
    // dir has lost its last separator, so the part after its new last one is the wanted name:
    // "a/b/" becomes "a/b" and gives "b".
    return fileNameOfT(dir);
}

template <typename S>
S extensionOfT(const S& path)
{
    const auto dot = lastDotOfName(path);
    return dot == S::npos ? S() : path.substr(dot + 1);
}

template <typename S>
S stripExtensionT(const S& path)
{
    const auto dot = lastDotOfName(path);
    return dot == S::npos ? path : path.substr(0, dot);
}

template <typename S>
S stripAllExtensionsT(const S& path)
{
    const auto sep = lastSeparator(path);
    // Starting at sep passes over dots in folder names: "a.b/c.tar.gz" gives "a.b/c".
    const auto dot = path.find(typename S::value_type('.'), sep == S::npos ? 0 : sep);
    return dot == S::npos ? path : path.substr(0, dot);
}

// Does not look for separators, so name should be a bare file name. It must not be the same object
// as base, which is assigned before extension is cut from name.
template <typename S>
void splitFileNameT(const S& name, S& base, S& extension)
{
    const auto dot = name.rfind(typename S::value_type('.'));
    if (dot == S::npos) {
        return;
    }
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
}

// directory is assigned before path is read again, so the two must be different objects. base and
// extension keep their old contents when the file name has no dot; clear them first if that
// matters.
template <typename S>
void splitPathT(const S& path, S& directory, S& base, S& extension)
{
    const auto sep = lastSeparator(path);
    directory = sep == S::npos ? S() : path.substr(0, sep);
    splitFileNameT(sep == S::npos ? path : path.substr(sep + 1), base, extension);
}

template <typename S>
bool isAbsolutePathT(const S& path)
{
    using C = typename S::value_type;
    return !path.empty() && (path[0] == C('/') || (path.size() > 1 && path[1] == C(':')));
}

// Splits the joined path at separators and uses components as a stack that ".." pops. Base
// "/a/b/m.obj" with "../t/x.png" is joined to "/a/b/../t/x.png"; the stack grows to "", "a", "b",
// loses "b", gains "t", and the result is "/a/t/x.png".
template <typename S>
S resolvePathT(const S& base, const S& relative)
{
    using C = typename S::value_type;
    // An absolute path is returned as it is; its "." and ".." components are not resolved.
    if (isAbsolutePathT(relative) || base.empty()) {
        return relative;
    }
    if (relative.empty()) {
        return base;
    }
    // A base without a separator has an empty folder, and joinPathT then returns relative alone.
    const S joined = joinPathT(dirNameOfT(base), relative);
    const S dotDot{C('.'), C('.')};
    const S dot{C('.')};
    std::vector<S> components;
    S current;
    for (C c : joined) {
        if (!isSeparator<S>(c)) {
            current += c;
            continue;
        }
        if (current == dotDot) {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (current != dot) {
            // Empty components are stored too. The one before a leading '/' brings that '/' back
            // when the result is built.
            components.push_back(current);
        }
        current.clear();
    }
    S result;
    for (const S& component : components) {
        result += component;
        // A '\\' that separated components comes out as '/'.
        result += C('/');
    }
    // current holds what follows the last separator and was never compared with ".." or "."; it is
    // empty when the path ends with a separator, which keeps the trailing '/'.
    return result + current;
}

} // namespace

std::string joinPath(const std::string& a, const std::string& b) { return joinPathT(a, b); }
std::wstring joinPath(const std::wstring& a, const std::wstring& b) { return joinPathT(a, b); }

std::string fileNameOf(const std::string& path) { return fileNameOfT(path); }
std::wstring fileNameOf(const std::wstring& path) { return fileNameOfT(path); }

std::string dirNameOf(const std::string& path) { return dirNameOfT(path); }
std::wstring dirNameOf(const std::wstring& path) { return dirNameOfT(path); }

std::string lastDirNameOf(const std::string& path) { return lastDirNameOfT(path); }
std::wstring lastDirNameOf(const std::wstring& path) { return lastDirNameOfT(path); }

std::string extensionOf(const std::string& path) { return extensionOfT(path); }
std::wstring extensionOf(const std::wstring& path) { return extensionOfT(path); }

std::string lowerExtensionOf(const std::string& path) { return toLower(extensionOfT(path)); }
std::wstring lowerExtensionOf(const std::wstring& path) { return toLower(extensionOfT(path)); }

std::string stripExtension(const std::string& path) { return stripExtensionT(path); }
std::wstring stripExtension(const std::wstring& path) { return stripExtensionT(path); }

// The folder is removed first, then one extension: "d/a.tar.gz" gives "a.tar".
std::string baseNameOf(const std::string& path) { return stripExtensionT(fileNameOfT(path)); }
std::wstring baseNameOf(const std::wstring& path) { return stripExtensionT(fileNameOfT(path)); }

std::string stripAllExtensions(const std::string& path) { return stripAllExtensionsT(path); }
std::wstring stripAllExtensions(const std::wstring& path) { return stripAllExtensionsT(path); }

void splitPath(const std::string& path, std::string& directory, std::string& base, std::string& extension)
{
    splitPathT(path, directory, base, extension);
}

void splitPath(const std::wstring& path, std::wstring& directory, std::wstring& base,
               std::wstring& extension)
{
    splitPathT(path, directory, base, extension);
}

void splitFileName(const std::string& name, std::string& base, std::string& extension)
{
    splitFileNameT(name, base, extension);
}

void splitFileName(const std::wstring& name, std::wstring& base, std::wstring& extension)
{
    splitFileNameT(name, base, extension);
}

bool isAbsolutePath(const std::string& path) { return isAbsolutePathT(path); }
bool isAbsolutePath(const std::wstring& path) { return isAbsolutePathT(path); }

std::string resolvePath(const std::string& base, const std::string& relative)
{
    return resolvePathT(base, relative);
}

std::wstring resolvePath(const std::wstring& base, const std::wstring& relative)
{
    return resolvePathT(base, relative);
}

std::string userConfigFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The test for '/' also turns down an empty variable.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/NaloScan5Tovani";
}

} // namespace util
