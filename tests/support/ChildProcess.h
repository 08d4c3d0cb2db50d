#pragma once

// Running work in a child process, to see what a killed or a starved save
// leaves on disk.

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>

namespace nltest {

// Runs work in a child process, optionally under a file-size limit (with
// SIGXFSZ ignored, so that a write past it fails instead of killing).
// Returns the child's exit status: 0 when work returned true, 1 when false,
// 3 when the limit could not be set; -1 when the child did not exit.
int runInChild(const std::function<bool()>& work, rlim_t fileSizeLimit = RLIM_INFINITY);

// The identity of what a path names now (nothing: all zero).
struct FileStamp
{
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& o) const;
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp stampOf(const std::string& path);

// Starts save in a child process and kills it after delay, or sooner: a
// random moment (up to 0.1 ms) after target first changes on disk.
// True when the kill came before the child had finished.
bool killDuring(const std::function<bool()>& save, const std::string& target, std::chrono::microseconds delay,
                std::mt19937& rng);

// Every entry below folder (hidden ones too) by its path relative to folder:
// a file with its bytes, a folder as "<folder>".
std::map<std::string, std::string> snapshot(const std::string& folder);

} // namespace nltest
