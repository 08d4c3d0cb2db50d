#pragma once

// Directory helpers of the util library: create one directory or a missing
// chain, list the files below a directory, remove a directory alone, with
// its files or with its whole tree.
//
// Paths are UTF-8 texts (the wide forms convert with wideToUtf8). Walks never
// follow symbolic links below the directory they start from: a link is
// listed (or removed) as an entry of its own and never descended into. The
// removals do not even follow a link given as the directory itself.

#include <string>
#include <vector>

namespace util {

// Creates one directory (mode 0777 less the umask); true when it was made.
bool makeDirectory(const std::string& path);
bool makeDirectory(const std::wstring& path);

// Creates path (recursive: with every missing parent, outermost first).
// True when path is a directory afterwards, also when it existed already or
// ends with a separator; false when a level cannot be created (the levels
// made before it stay) or a non-directory of that name is in the way.
bool makeDirectories(const std::string& path, bool recursive);
bool makeDirectories(const std::wstring& path, bool recursive);

// Without recursive: removes the empty directory; false when nothing of that
// name exists or it cannot be removed. With recursive:
// removeDirectoryTree(path, true, true).
bool removeDirectory(const std::string& path, bool recursive);
bool removeDirectory(const std::wstring& path, bool recursive);

// Removes every file (and symbolic link) in directory and, with recursive,
// every subdirectory with its contents; failures on the way are skipped.
// With removeSelf the answer is whether directory itself could then be
// removed (false when anything is left in it), otherwise true. When the
// directory cannot be opened (it does not exist, cannot be read, or is a
// symbolic link) prints "Failed to find first file!", removes nothing and
// answers false.
bool removeDirectoryTree(const std::string& directory, bool recursive, bool removeSelf);
bool removeDirectoryTree(const std::wstring& directory, bool recursive, bool removeSelf);

// Appends joinPath(directory, name) of every entry of directory that is not
// a directory (symbolic links included, never followed), in the order the
// file system returns them; with recursive each subdirectory's files are
// appended where the subdirectory was met. Entries already in files stay in
// front. When the directory cannot be opened prints "Failed to find first
// file!", leaves files untouched and answers false. The wide form skips names
// that are not valid UTF-8.
bool listFiles(const std::string& directory, std::vector<std::string>& files, bool recursive);
bool listFiles(const std::wstring& directory, std::vector<std::wstring>& files, bool recursive);

} // namespace util
