/*
 * Forks children that run the caller's work and end through _exit, and judges the outcome from the
 * wait status. killDuring polls the target's FileStamp to time its SIGKILL, while snapshot reads a
 * whole folder into memory so that two states can be compared with ==.
 */
#include "ChildProcess.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nltest {

namespace fs = std::filesystem;

int runInChild(const std::function<bool()>& work, rlim_t fileSizeLimit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(3);
            }
        }
        // _exit skips the static destructors, atexit handlers and stdio flushing that the forked
        // copy inherited from the parent.
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FileStamp::operator==(const FileStamp& o) const
{
    // The inode gives away a file replaced by a rename, the nanosecond change time a rewrite in
    // place that keeps the size.
    return inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec
           && changed.tv_nsec == o.changed.tv_nsec;
}

FileStamp stampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.changed = st.st_mtim;
    }
    return stamp;
}

bool killDuring(const std::function<bool()>& save, const std::string& target, std::chrono::microseconds delay,
                std::mt19937& rng)
{
    const FileStamp before = stampOf(target);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(save() ? 0 : 1);
    }
    const auto end = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < end) {
        if (stampOf(target) != before) {
            // The random pause of 0 to 99 microseconds spreads the kills over different stages of
            // the save.
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100));
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that had already exited stays a zombie until waitpid, so the late SIGKILL leaves its
    // exit status unchanged and this gives false.
    return WIFSIGNALED(status);
}

std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            files[name] = "<folder>";
        }
    }
    return files;
}

} // namespace nltest
