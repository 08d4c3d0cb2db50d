/*
 * Decides whether a name or path from outside stays below a folder, by checking its text and
 * comparing resolved paths. confinePath runs the text checks first, joins the two parts and lets
 * isPathInside compare the result with the folder component by component; only then is the output
 * written. No state is kept between calls.
 */
#include "UtilConfine.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace util {
namespace {

bool hasControlChar(const std::string& text)
{
    // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would count as below
    // 0x20.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

fs::path resolved(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::u8path(path), ec);
    // When the file system cannot resolve the path, "." and ".." are folded in the text alone and
    // links stay as written.
    if (ec) {
        p = fs::u8path(path).lexically_normal();
    }
    return p;
}

} // namespace

bool isSafePathComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || hasControlChar(name)) {
        return false;
    }
    return name.find_first_of("/\\:") == std::string::npos;
}

bool isPathInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.empty()) {
        return false;
    }
    const fs::path base = resolved(folder);
    const fs::path target = resolved(path);
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) {
            break; // trailing separator of the folder
        }
        // Whole components are compared, so "/a/bc" is not inside "/a/b": "bc" differs from "b".
        if (t == target.end() || *b != *t) {
            return false;
        }
    }
    // Strictly inside: something must follow the folder.
    for (; t != target.end(); ++t) {
        if (!t->empty()) {
            return true;
        }
    }
    return false;
}

bool confinePath(const std::string& folder, const std::string& relative, std::string& result)
{
    if (folder.empty() || relative.empty() || hasControlChar(relative)) {
        return false;
    }
    if (relative.find('\\') != std::string::npos || relative.find(':') != std::string::npos) {
        return false;
    }
    const fs::path rel = fs::u8path(relative);
    if (rel.is_absolute() || rel.has_root_path()) {
        return false;
    }
    for (const fs::path& part : rel) {
        const std::string text = part.u8string();
        if (text == "." || text == "..") {
            return false;
        }
    }
    const fs::path joined = fs::u8path(folder) / rel;
    if (!isPathInside(folder, joined.u8string())) {
        return false;
    }
    result = joined.lexically_normal().u8string();
    return true;
}

bool isDotComponent(const std::string& part)
{
    std::string decoded;
    for (std::size_t i = 0; i < part.size(); ++i) {
        // One decoding pass: "%2e%2E" becomes ".." and matches, while "%252e" stays as it is.
        if (part[i] == '%' && i + 2 < part.size() && part[i + 1] == '2'
            && (part[i + 2] == 'e' || part[i + 2] == 'E')) {
            decoded.push_back('.');
            i += 2;
        } else {
            decoded.push_back(part[i]);
        }
    }
    return decoded == "." || decoded == "..";
}

} // namespace util
