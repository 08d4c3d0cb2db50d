#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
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

// Appends the whole of the file source (opened without following links) to
// out at `at`, which advances: in the kernel where the file systems allow
// it, else through a buffer. False with errno set.
bool appendFile(int out, const std::string& source, off_t& at);

class FolderFlush;

// A file written below root that waits to replace its target: its bytes
// lie in a temporary file, in the target's folder or, when it was a source
// already on the target's file system, where that source was. One that is
// never placed is removed with it.
class StagedFile
{
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Holds a temporary file not yet placed.
    bool pending() const { return m_file >= 0; }
    // After placeStagedFiles: 0 when the file is in place, else the errno
    // of the failure.
    int error() const { return m_error; }

private:
    friend bool stageFileBelow(const std::string&, const std::string&, const std::vector<std::string>&, StagedFile&);
    friend void placeStagedFiles(std::vector<StagedFile>&, FolderFlush*);
    friend class FolderFlush;
    void discard();
    // Where m_temporary is to be found.
    int temporaryFolder() const { return m_inPlace ? AT_FDCWD : m_folder; }

    int m_folder = -1; // the target's folder
    int m_file = -1;
    std::string m_temporary; // absolute when m_inPlace, else in m_folder
    bool m_inPlace = false;
    std::string m_name;
    int m_error = 0;
};

// Gathers the concatenated contents of the source files (regular files of
// this process, opened without following links) for the file relative
// below root, making missing folders. When the first source lies on the
// target's file system the others are appended to it (it is then changed,
// and placing moves it); else a temporary file in the target's folder gets
// them all. Copies are made by the kernel where it can. False, with errno
// set and no temporary file left, when the target is a folder or a link
// or a write fails (the first source may then be gone).
bool stageFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources,
                    StagedFile& staged);

// Puts staged files in place: flushes their bytes to disk (each file by
// itself, their writes started together), renames each over its target,
// then flushes their folders, or, given `later`, leaves the folders' flush
// to it. A file that fails is removed,
// its error kept; its target keeps its old content.
void placeStagedFiles(std::vector<StagedFile>& files, FolderFlush* later = nullptr);

// Folders whose new names are still to reach the disk: one flush of each
// folder, when the writer has no more files at hand.
class FolderFlush
{
public:
    FolderFlush() = default;
    ~FolderFlush();
    FolderFlush(const FolderFlush&) = delete;
    FolderFlush& operator=(const FolderFlush&) = delete;

    // Nothing waits for a flush.
    bool empty() const { return m_folders.empty(); }
    // Flushes every folder noted; those that could not be flushed stay
    // noted. True when all were flushed.
    bool flush();
    // Drops what is noted without a flush.
    void forget();

private:
    friend void placeStagedFiles(std::vector<StagedFile>&, FolderFlush*);
    void note(const StagedFile& file);

    std::vector<int> m_folders;
    std::set<std::pair<dev_t, ino_t>> m_known; // the folders in m_folders
};

// Replaces the file relative below root by the concatenated contents of
// the source files: stageFileBelow, then placeStagedFiles. On failure the
// target keeps its old content and the result is false with errno set.
bool replaceFileBelow(const std::string& root, const std::string& relative, const std::vector<std::string>& sources);

} // namespace HttpFileServerFiles
