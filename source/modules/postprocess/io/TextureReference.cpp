/*
 * Translates texture names between model files and the file system, in both directions. On import
 * a name is first normalised, then checked for an image suffix, and only then looked up: at its
 * own place under the model's folder, else by its bare file name beside the model. On export the
 * texture is referenced in place when it already lies in the target folder, and copied there under
 * the model's base name when it does not. No state is kept between calls; results depend on the
 * arguments and on which files exist at that moment.
 */
#include "TextureReference.h"

#include "UtilConfine.h"
#include "UtilFile.h"
#include "UtilPath.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace nl {
namespace modelio {

namespace {

// Drive letters count on every platform, so a name from a Windows file is not taken for a relative
// one elsewhere. The test needs only the letter and the colon, so "C:tex.png" counts as absolute
// as well.
bool isAbsoluteReference(const std::string& ref)
{
    if (!ref.empty() && ref[0] == '/') {
        return true;
    }
    // "C:/..." of files written on Windows.
    return ref.size() >= 2 && ref[1] == ':'
           && ((ref[0] >= 'A' && ref[0] <= 'Z') || (ref[0] >= 'a' && ref[0] <= 'z'));
}

// The error_code overload makes a missing or unreadable path give false where the other overload
// would throw. Symbolic links are followed, so a link to a regular file passes.
bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(path), ec);
}

} // namespace

namespace {

// One pass of the clean-up: unify separators, trim, then rebuild the path from a stack of its
// components. Text of nothing but blanks gives an empty string.
std::string normalizeOnce(const std::string& reference)
{
    std::string text;
    text.reserve(reference.size());
    for (char c : reference) {
        if (c == '\r') {
            continue;
        }
        text.push_back(c == '\\' ? '/' : c);
    }
    // Surrounding spaces and tabs (and a line end left at the end).
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);

    const bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t next = text.find('/', pos);
        const std::string part = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == ".." && !parts.empty() && parts.back() != "..") {
            // Only a real name is folded away; a ".." already on the stack stays. "a/../../b"
            // pushes and pops "a", then keeps the second ".." and gives "../b".
            parts.pop_back();
        } else if (part == ".." && absolute) {
            // ".." at the root stays at the root
        } else {
            parts.push_back(part);
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    return out;
}

} // namespace

std::string TextureReference::normalize(const std::string& reference)
{
    // Folding can leave new surrounding spaces or "." components ("a/ /"):
    // repeat until the text stays (it only ever gets shorter).
    std::string text = normalizeOnce(reference);
    while (true) {
        std::string again = normalizeOnce(text);
        if (again == text) {
            return text;
        }
        text = std::move(again);
    }
}

std::string TextureReference::folderOf(const std::string& modelPath)
{
    const std::size_t sep = modelPath.find_last_of("/\\");
    if (sep == std::string::npos) {
        return ".";
    }
    if (sep == 0) {
        return "/";
    }
    return modelPath.substr(0, sep);
}

bool TextureReference::isImageFile(const std::string& path)
{
    static const char* const kSuffixes[] = {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "tga", "webp"};
    // The list is in lower case and compared exactly, so the extension has to be lowered first.
    const std::string ext = util::lowerExtensionOf(path);
    for (const char* s : kSuffixes) {
        if (ext == s) {
            return true;
        }
    }
    return false;
}

// Tries three answers in order: the confined name if that file exists, the same file name beside
// the model, then the confined name although nothing is there. resolved is written only just
// before returning true.
bool TextureReference::resolveImported(const std::string& modelPath, const std::string& reference,
                                       std::string& resolved)
{
    const std::string ref = normalize(reference);
    if (ref.empty() || !isImageFile(ref)) {
        return false;
    }
    const std::string folder = folderOf(modelPath);

    std::string confined;
    // Absolute names skip the confinement and leave haveConfined false, so the only match left for
    // them is the file beside the model.
    const bool haveConfined = !isAbsoluteReference(ref) && util::confinePath(folder, ref, confined);
    if (haveConfined && isRegularFile(confined)) {
        resolved = confined;
        return true;
    }
    // The file of the same name beside the model (absolute paths of the
    // machine the model was made on, or names that leave the folder).
    const std::string name = util::fileNameOf(ref);
    std::string beside;
    // The bare name is checked and confined again, since it comes from the model file as well: a
    // reference ending in ".." must not be used as a file name.
    if (util::isSafePathComponent(name) && util::confinePath(folder, name, beside) && isRegularFile(beside)) {
        resolved = beside;
        return true;
    }
    // Returning the missing file lets the caller report the expected path when loading fails.
    if (haveConfined) {
        resolved = confined;
        return true;
    }
    return false;
}

std::string TextureReference::absoluteTexturePath(const std::string& modelDir, const std::string& reference)
{
    if (reference.empty() || isAbsoluteReference(reference)) {
        return reference;
    }
    return util::joinPath(modelDir.empty() ? std::string(".") : modelDir, reference);
}

bool TextureReference::prepareForExport(const std::string& modelDir, const std::string& baseName,
                                        const std::string& texturePath, std::string& reference,
                                        std::string* copiedTo)
{
    reference.clear();
    if (texturePath.empty()) {
        return true;
    }
    const std::string dir = modelDir.empty() ? std::string(".") : modelDir;
    const std::string source = absoluteTexturePath(dir, texturePath);
    // A texture that is not there is no error: the model keeps the name as given and nothing is
    // copied.
    if (!isRegularFile(source)) {
        reference = texturePath;
        return true;
    }
    if (util::isPathInside(dir, source)) {
        if (!isAbsoluteReference(texturePath)) {
            reference = texturePath;
            return true;
        }
        std::error_code ec;
        // lexically_relative compares path text only, so both sides are made canonical first;
        // otherwise a symbolic link or ".." in one of them would give a wrong relative path. An
        // empty result falls through to the copy.
        const fs::path rel = fs::weakly_canonical(fs::u8path(source), ec)
                                 .lexically_relative(fs::weakly_canonical(fs::u8path(dir), ec));
        if (!ec && !rel.empty()) {
            reference = rel.generic_u8string();
            return true;
        }
    }
    std::string ext = util::lowerExtensionOf(source);
    // For baseName "part" and source "x/Wood.PNG" the copy is named "part.png"; the original file
    // name is not kept.
    const std::string name = (baseName.empty() ? std::string("texture") : baseName)
                             + (ext.empty() ? std::string() : "." + ext);
    const std::string target = util::joinPath(dir, name);
    // An image of that name from an earlier export is replaced as a whole.
    const std::string temporary = target + ".tmp";
    // A leftover of an interrupted export is cleared first. The copy then goes to the temporary
    // name and takes the target's name only once it is complete, so a failure halfway costs no
    // existing image.
    util::removeFile(temporary);
    if (!util::copyFile(source, temporary) || !util::commitFile(temporary, target)) {
        util::removeFile(temporary);
        reference = texturePath;
        return false;
    }
    if (copiedTo != nullptr) {
        *copiedTo = target;
    }
    reference = name;
    return true;
}

} // namespace modelio
} // namespace nl
