#pragma once

#include <string>

namespace AS {

// Path and folder helpers of the tracking library. Paths are UTF-8 text;
// both '/' and '\\' count as separators when paths are split or joined,
// joins use '/'.
class FileUtils
{
public:
    FileUtils() = delete;

    // a and b joined by exactly one separator: trailing separators of a and
    // leading separators of b are dropped first. An empty a gives b, an
    // empty b gives a; a made of separators only ("/") keeps the root.
    static std::string ConcatPaths(const std::string& a, const std::string& b);

    // Creates the folder with every missing parent. With clearExisting an
    // existing folder is emptied first (RemoveFilesEx(path, true, false)).
    // True when the folder exists afterwards.
    static bool MakeDir(const std::string& path, bool clearExisting = false);

    // Removes what lies at path without ever following a symbolic link (a
    // link is removed as a link; its target is left alone):
    // - a folder: its files and links; with recursive also its subfolders
    //   with everything in them; with removeSelf then the folder itself;
    // - anything else (a file, a link): the entry itself.
    // True when everything asked for is gone; a path that does not exist is
    // a success (nothing to remove). An empty path is refused.
    static bool RemoveFilesEx(const std::string& path, bool recursive, bool removeSelf);

    // Whether a regular file (links followed) exists at path.
    static bool IsFileExists(const std::string& path);

    // For "dir/name.ext": "dir/name" (only the last extension of the file
    // name goes; a name that starts with its only dot, ".cfg", has none).
    static std::string GetNameLessExtension(const std::string& path);
    // For "dir/sub/name.ext": "dir/sub" (no trailing separator; "" when the
    // path has no folder part, "/" for a file in the root).
    static std::string GetFilePath(const std::string& path);
    // For "dir/name.ext": "name".
    static std::string GetFileNameNoExt(const std::string& path);
    // For "dir/name.ext": "ext" (without the dot, case kept; "" without an
    // extension).
    static std::string GetFileExtension(const std::string& path);
};

} // namespace AS
