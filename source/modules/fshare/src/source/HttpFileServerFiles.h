#pragma once

#include <string>
#include <vector>

// File access of the version 1 file server for paths that a peer names.
// A peer path is read with "\" as "/", must pass util::confinePath below
// the root folder, and may not pass through a symbolic link. Folders are
// made and opened one component at a time from the root without following
// links, and files are opened with O_NOFOLLOW, so a link planted between a
// check and a use is refused too.
namespace HttpFileServerFiles {

// The peer's path with every "\" read as "/".
std::string normalisePeerPath(const std::string& peerPath);

// The peer's path as a clean relative path below root ("a/b.txt"), or
// false when it is empty, absolute, climbs with "..", holds "." or control
// characters, leaves the root, or passes through a symbolic link that
// exists now.
bool confineBelow(const std::string& root, const std::string& peerPath, std::string& relative);

// Makes the folder relative (and its missing parents) below root; false,
// errno set, when a component cannot be made or is not a real folder. An
// empty relative path names the root itself.
bool makeFoldersBelow(const std::string& root, const std::string& relative);

enum class Md5Result { Ok, Missing, Refused };
// The MD5 of the regular file relative below root as 32 lower-case
// hexadecimal digits. Missing when it does not exist or cannot be read;
// Refused when a link or a non-folder lies on the way or the file is not a
// regular file.
Md5Result md5Below(const std::string& root, const std::string& relative, std::string& md5);

// Replaces the file relative below root by the concatenated contents of
// the source files: missing folders are made, the bytes go to a temporary
// file in the target folder, every write is checked, the file is flushed to
// disk and renamed over the target, then the folder is flushed. On any
// failure the target keeps its old content, the temporary file is removed,
// and the result is false with errno set.
bool replaceFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources);

} // namespace HttpFileServerFiles
