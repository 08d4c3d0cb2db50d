// Marker files (the marker framework .mkf and the fused-marker file) are
// replaced as a whole: a save killed at any moment, or one that runs out of
// space, leaves the old file whole and readable.

#include "FrameMarkerDatasets.h"
#include "MarkerMap.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

using AS::SLAM::MarkerMap;

namespace {

namespace fs = std::filesystem;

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
        ASSERT_EQ(nltest::runInChild([&] { return saves[1](target); }), 0);
        const auto span =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(writer.count(target), counts[1]);

        std::uniform_int_distribution<long> delay(0, span.count() * 11 / 10);
        int killed = 0;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const int which = round % 2;
            const bool cut = nltest::killDuring([&] { return saves[which](target); }, target,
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
        EXPECT_EQ(nltest::snapshot(dir.pathStd()).size(), 1u);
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
        const auto before = nltest::snapshot(dir.pathStd());

        EXPECT_EQ(nltest::runInChild([&] { return save(target); }, limit), 1);
        EXPECT_EQ(nltest::snapshot(dir.pathStd()), before);
        EXPECT_EQ(writer.count(target), 10);
    }
}
