/*
 * Checks the small helpers under the project store: making and validating GUIDs, checked copies,
 * folder sizes, file times and atomic writes. The file tests work on real files in a temporary
 * folder of their own, so they share no state and can run in any order. They mostly provoke a
 * failure next to a success and then read the target back, since the old content must outlive a
 * failed write.
 */
#include "ProjectFileHelpers.h"
#include "UtilFile.h"
#include "ProjectResult.h"
#include "StoreTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
namespace R = nl::ProjectResult;
using storetest::readText;
using storetest::writeText;

TEST(ProjectFileHelpersTest, NewIdentifiersAreRandomVersionFourGuids)
{
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string guid = nl::newGuid();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        EXPECT_TRUE(nl::isValidGuid(guid));
        seen.insert(guid);
    }
    // The set drops duplicates, so 200 entries mean that no GUID came twice.
    EXPECT_EQ(seen.size(), 200u);

    // Upper case is accepted. One digit too few or too many, a wrong separator, a digit beyond f
    // and braces in place of digits are refused.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", true}, {"", false},
        {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f", false}, {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f00", false},
        {"0f1e2d3c_4b5a-4968-8776-a5b4c3d2e1f0", false}, {"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1g0", false},
        {"{f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f}", false}, {"../../../../../../../../../../../x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nl::isValidGuid(c.text), c.valid) << c.text;
    }
}

TEST(ProjectFileHelpersTest, CopyReportsEveryFailureAndKeepsTheOldTarget)
{
    nltest::TempDir dir;
    const std::string source = dir.fileStd("source");
    const std::string target = dir.fileStd("target");
    writeText(target, "old");

    EXPECT_EQ(nl::copyFileChecked(dir.fileStd("missing"), target), R::SourceUnreadable);
    EXPECT_EQ(readText(target), "old");

    // An empty source is a valid copy, not a read error: the target must shrink to 0 bytes.
    writeText(source, "");
    EXPECT_EQ(nl::copyFileChecked(source, target), R::Ok);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);

    writeText(source, "new content");
    EXPECT_EQ(nl::copyFileChecked(source, target), R::Ok);
    EXPECT_EQ(readText(target), "new content");

    // A target that cannot be written: a failure, whatever space is free.
    fs::create_directories(target + ".tmp/x");
    writeText(source, "newer");
    // The non-empty directory occupies the target's name plus ".tmp". It can be neither opened as
    // a file nor unlinked, so the copy fails before it reaches the target.
    EXPECT_EQ(nl::copyFileChecked(source, target), R::WriteFailed);
    EXPECT_EQ(readText(target), "new content");
    // Into a folder that does not exist the free-space query gives 0.
    EXPECT_EQ(nl::copyFileChecked(source, dir.fileStd("no/such/folder/t")), R::DiskNearlyFull);
}

TEST(ProjectFileHelpersTest, FolderSizesAndTimes)
{
    nltest::TempDir dir;
    writeText(dir.fileStd("f/a.bin"), std::string(10, 'a'));
    writeText(dir.fileStd("f/sub/b.bin"), std::string(90, 'b'));
    writeText(dir.fileStd("big"), std::string(1000, 'c'));
    fs::create_symlink(dir.fileStd("big"), dir.fileStd("f/link"));
    // 10 + 90 bytes; the 1000 bytes behind the symbolic link are not counted.
    EXPECT_EQ(nl::folderFilesSize(dir.fileStd("f")), 100);
    fs::create_directories(dir.fileStd("empty"));
    EXPECT_EQ(nl::folderFilesSize(dir.fileStd("empty")), 0);
    // An absent folder gives 0 just like an empty one, so the result cannot tell them apart.
    EXPECT_EQ(nl::folderFilesSize(dir.fileStd("missing")), 0);

    EXPECT_EQ(nl::fileModifiedSeconds(dir.fileStd("missing")), 0);
    EXPECT_EQ(nl::fileModifiedSeconds(""), 0);
    // Index 0 is the access time and index 1 the modification time, here one microsecond short of
    // 1001 seconds.
    const struct timeval times[2] = {{1000, 999999}, {1000, 999999}};
    ASSERT_EQ(::utimes(dir.fileStd("big").c_str(), times), 0);
    EXPECT_EQ(nl::fileModifiedSeconds(dir.fileStd("big")), 1000); // cut, not rounded

    const std::int64_t now = nl::currentTimeSeconds();
    // A time in milliseconds would pass this lower bound but fail the comparison with time()
    // below.
    EXPECT_GT(now, 1600000000);
    EXPECT_LE(now - static_cast<std::int64_t>(std::time(nullptr)), 1);
}

TEST(ProjectFileHelpersTest, AtomicWriteReplacesWholeOrNothing)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("file.json");
    EXPECT_TRUE(util::writeFileAtomic(path, "first"));
    EXPECT_TRUE(util::writeFileAtomic(path, "second"));
    EXPECT_EQ(readText(path), "second");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // A stale temporary file must be overwritten, not taken as a sign that another writer is busy.
    writeText(path + ".tmp", "left over by a crash");
    EXPECT_TRUE(util::writeFileAtomic(path, "third"));
    EXPECT_EQ(readText(path), "third");
    // The writer does not create the parent folder; it reports failure instead.
    EXPECT_FALSE(util::writeFileAtomic(dir.fileStd("missing/file.json"), "x"));
    EXPECT_FALSE(util::writeFileAtomic("", "x"));
}

} // namespace
