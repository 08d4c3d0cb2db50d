// Marker files (the marker framework .mkf and the fused-marker file) are
// replaced as a whole: a save killed at any moment, or one that runs out of
// space, leaves the old file whole and readable.

#include "FrameMarkerDatasets.h"
#include "MarkerMap.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using AS::SLAM::MarkerMap;

namespace {

namespace fs = std::filesystem;

// Runs work in a child process, optionally under a file-size limit (with
// SIGXFSZ ignored, so that a write past it fails instead of killing).
// Returns the child's exit status: 0 when work returned true, 1 when false.
int runInChild(const std::function<bool()>& work, rlim_t fileSizeLimit = RLIM_INFINITY)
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
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The identity of what path names now (nothing: all zero).
struct FileStamp
{
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& o) const
    {
        return inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec
               && changed.tv_nsec == o.changed.tv_nsec;
    }
};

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

// Starts save in a child process and kills it after delay, or sooner: a
// random moment (up to 0.1 ms) after target first changes on disk.
// True when the kill came before the child had finished.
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
        if (!(stampOf(target) == before)) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100));
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// Every file below folder (hidden ones too) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

AS::FrameMarkerDatasets framework(int count)
{
    AS::FrameMarkerDatasets set;
    set.version = 1;
    set.kind = 2;
    set.markers.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        AS::FrameMarker& m = set.markers[static_cast<std::size_t>(i)];
        m.id = i;
        m.weight = 1.0f;
        m.position[0] = i * 0.5;
        m.position[2] = -300.0;
        m.normal[2] = -1.0;
    }
    return set;
}

// A map of count fused markers in a row.
std::shared_ptr<MarkerMap> fusedMap(int count)
{
    std::string text = "ply\nformat ascii 1.0\ncomment naloscan markers 1\nelement vertex " + std::to_string(count)
                       + "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
                         "property float ny\nproperty float nz\nproperty float diameter\n"
                         "property int observations\nend_header\n";
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i) + ".5 " + std::to_string(i % 7) + " -300 0 0 -1 5 " + std::to_string(2 + i % 5)
                + "\n";
    }
    auto map = std::make_shared<MarkerMap>();
    std::string error;
    EXPECT_TRUE(map->fromText(text, &error)) << error;
    return map;
}

// The two marker writers: each saves a set of n markers (n one of the
// counts given to make) and reads a file back as its marker count (-1 when
// it refuses the file).
struct MarkerWriter
{
    const char* name;
    std::function<std::function<bool(const std::string&)>(int)> make;
    std::function<int(const std::string&)> count;
};

std::vector<MarkerWriter> writers()
{
    return {
        {"marker framework",
         [](int n) {
             auto set = std::make_shared<AS::FrameMarkerDatasets>(framework(n));
             return [set](const std::string& path) { return set->Export(path); };
         },
         [](const std::string& path) {
             AS::FrameMarkerDatasets set;
             return set.Import(path) ? static_cast<int>(set.markers.size()) : -1;
         }},
        {"fused markers",
         [](int n) {
             auto map = fusedMap(n);
             return [map](const std::string& path) { return map->exportFile(path); };
         },
         [](const std::string& path) {
             MarkerMap map;
             return map.importFile(path) ? map.fusedCount() : -1;
         }},
    };
}

} // namespace

// A child process saving the markers over the previous file is killed at
// random moments through the save, and soon after the target first changes
// on disk: the file reads back afterwards with exactly the old or the new
// marker count.
TEST(MarkerFileSafety, KilledSaveLeavesTheOldOrTheNewFile)
{
    constexpr int kRounds = 8;
    const int counts[2] = {30000, 20001};
    std::mt19937 rng(29);
    for (const MarkerWriter& writer : writers()) {
        SCOPED_TRACE(writer.name);
        nltest::TempDir dir;
        const std::string target = dir.fileStd("markers.mkf");
        const std::function<bool(const std::string&)> saves[2] = {writer.make(counts[0]), writer.make(counts[1])};
        ASSERT_TRUE(saves[0](target));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(runInChild([&] { return saves[1](target); }), 0);
        const auto span =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(writer.count(target), counts[1]);

        std::uniform_int_distribution<long> delay(0, span.count() * 11 / 10);
        int killed = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const int which = round % 2;
            const bool cut = killDuring([&] { return saves[which](target); }, target,
                                        std::chrono::microseconds(delay(rng)), rng);
            killed += cut ? 1 : 0;
            const int count = writer.count(target);
            if (cut) {
                EXPECT_TRUE(count == counts[0] || count == counts[1]) << count;
            } else {
                EXPECT_EQ(count, counts[which]);
            }
        }
        EXPECT_GT(killed, 0) << "no save was interrupted";
        ASSERT_TRUE(saves[0](target));
        EXPECT_EQ(snapshot(dir.pathStd()).size(), 1u);
    }
}

// A save in a child process whose files may not grow past half of the new
// file reports failure, and the folder is byte for byte what it was.
TEST(MarkerFileSafety, SaveThatRunsOutOfSpaceKeepsTheOldFile)
{
    for (const MarkerWriter& writer : writers()) {
        SCOPED_TRACE(writer.name);
        nltest::TempDir dir;
        const std::string target = dir.fileStd("markers.mkf");
        ASSERT_TRUE(writer.make(10)(target));
        const auto save = writer.make(5000);
        ASSERT_TRUE(save(dir.fileStd("probe.mkf")));
        const rlim_t limit = static_cast<rlim_t>(fs::file_size(dir.fileStd("probe.mkf")) / 2);
        ASSERT_TRUE(fs::remove(dir.fileStd("probe.mkf")));
        const auto before = snapshot(dir.pathStd());

        EXPECT_EQ(runInChild([&] { return save(target); }, limit), 1);
        EXPECT_EQ(snapshot(dir.pathStd()), before);
        EXPECT_EQ(writer.count(target), 10);
    }
}
