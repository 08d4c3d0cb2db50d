// The converter's entry: reading the old root file, names, refusals,
// cancelling and progress.

#include "OldProjectFixture.h"

#include "FrameFileConversion.h"
#include "NaloProject.h"
#include "ProjectConvert.h"
#include "ProjectConvertImpl.h"
#include "ProjectFileHelpers.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "json_variant.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace convtest;

namespace {

// The converter's entry is run with good, broken and missing root files, with odd names and keys,
// and with cancels before and during the work. The checks look at the returned code, at the folder
// listings left on disk and at the progress value. Tests on the fixture have a temporary folder
// with an empty target, and the old project goes beside it as "old". The frame folder converter is
// set without an object and so is shared between tests, which is why the fixture clears it after
// each one.
const unsigned int kCancelled = nl::ProjectResult::ConvertCancelled;
const unsigned int kFileFailed = nl::ProjectResult::ConvertFileFailed;

class ProjectConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_target = m_dir.pathStd() + "/target";
        fs::create_directories(m_target);
    }
    // A test may set a lambda that captures its locals by reference. It must be gone before the
    // next conversion, or that one would call into variables that no longer exist; TearDown also
    // runs after a failed ASSERT.
    void TearDown() override { AS::FrameFileConversion::SetFrameFolderConverter(nullptr); }

    nltest::TempDir m_dir;
    std::string m_target;
};

TEST(OldProjectInfoTest, CopiesOnlyMembersOfTheirOwnKind)
{
    // A member of another kind leaves the default in place. In the second case the integer 1 is
    // not taken for the float point_pitch, nor 2.0 for the integer vf_count, nor 5 for the string.
    struct Case
    {
        const char* json;
        float pointPitch;
        int vfCount;
        std::string serial;
    } cases[] = {
        {R"({"point_pitch": 1.0, "vf_count": 3, "serial_number": "S"})", 1.0f, 3, "S"},
        {R"({"point_pitch": 1, "vf_count": 2.0, "serial_number": 5})", 0.0f, 0, ""},
        {R"({"point_pitch": {"x": 1.0}, "vf_count": [1], "other": "x"})", 0.0f, 0, ""},
        {R"([1, 2, 3])", 0.0f, 0, ""},
        {R"(42)", 0.0f, 0, ""},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps a value read earlier from passing as the result of this
        // one.
        nl::OldProjectInfo info;
        // An array or a bare number as the root has no members to offer; the call must still
        // return and leave the defaults.
        nl::ProjectConvertImpl::readOldProjectInfo(jsonxx::json_variant::from_text(c.json), info);
        EXPECT_EQ(info.point_pitch, c.pointPitch) << c.json;
        EXPECT_EQ(info.vf_count, c.vfCount) << c.json;
        EXPECT_EQ(info.serial_number, c.serial) << c.json;
    }
    nl::OldProjectInfo info;
    nl::ProjectConvertImpl::readOldProjectInfo(jsonxx::json_variant::from_text(scanRootJson("SN")), info);
    // The key is read with its braces; they are dropped later, when it becomes the guid of a
    // sub-project.
    EXPECT_EQ(info.key, "{0a1b2c3d-0000-4000-8000-123456789abc}");
    EXPECT_EQ(info.depth_width, 640);
    EXPECT_EQ(info.depth_scale, 0.25f);
    EXPECT_EQ(info.align_type, 7);
}

TEST(ProjectConvertNameTest, ProjectNameDropsTheLastExtension)
{
    const auto convert = nl::createProjectConvert();
    EXPECT_EQ(convert->projectName("/data/old/Bust.kxprj"), "Bust");
    EXPECT_EQ(convert->projectName("Bust"), "Bust");
    // Only the text after the last dot goes, so "a.tar.gz" gives "a.tar"; the folder part is
    // dropped as well.
    EXPECT_EQ(convert->projectName("dir/a.tar.gz"), "a.tar");
}

TEST_F(ProjectConvertTest, UnreadableRootFilesWriteNothing)
{
    // A valid object followed by more text: the file has to be refused as a whole, not read up to
    // the closing brace.
    const OldProject old(m_dir.pathStd(), "Trail", "{\"name\": \"x\"} 7");
    const std::string missing = m_dir.pathStd() + "/nothing/Missing.kxprj";
    for (const std::string& root : {old.rootFile(), missing}) {
        const auto convert = nl::createProjectConvert();
        EXPECT_EQ(convert->convert(root, m_target, "New"), kFileFailed) << root;
        // The refusal comes before anything is written, so the target stays empty.
        EXPECT_TRUE(entriesOf(m_target).empty());
    }
}

TEST_F(ProjectConvertTest, RefusesMissingTargetsAndTargetsInsideTheOldProject)
{
    const OldProject old(m_dir.pathStd(), "Models", "{}");
    old.add("fuse.ply", cloudPly(3));
    const std::string inside = old.path("converted");
    fs::create_directories(inside);
    // Three kinds of target are refused: one that does not exist, the old project folder itself
    // and a folder inside it.
    const std::vector<std::string> refused = {m_dir.pathStd() + "/absent", old.folder(), inside};
    for (const std::string& target : refused) {
        const auto convert = nl::createProjectConvert();
        EXPECT_EQ(convert->convert(old.rootFile(), target, "New"), kFileFailed) << target;
    }
    // A missing target is reported and not created.
    EXPECT_FALSE(exists(m_dir.pathStd() + "/absent"));
    EXPECT_EQ(entriesOf(old.folder()), (std::vector<std::string>{"Models.kxprj", "converted", "fuse.ply"}));
    EXPECT_TRUE(entriesOf(inside).empty());
}

TEST_F(ProjectConvertTest, CraftedKeysAndNamesStayInsideTheTarget)
{
    // The key could end up as a folder name and the project name as a file name. Separators and
    // the colon turn into "_", so "../../up" gives ".._.._up"; a new name goes before the old one;
    // and with ".." or an empty name the stem of the old root file, "Crafted", is used.
    struct Case
    {
        const char* key;
        const char* oldName;
        const char* newName;
        const char* rootFile;
    } cases[] = {
        {"{../../../escape}", "../../up", "", ".._.._up.nalo"},
        {"x/tmp/evil/x", "/tmp/abs", "", "_tmp_abs.nalo"},
        {"{..}", "ok", "a/b\\c:d", "a_b_c_d.nalo"},
        {"", "..", "", "Crafted.nalo"},
        {"{0A1B2C3D-0000-4000-8000-123456789ABC}", "", "", "Crafted.nalo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case gets its own folder, so that the listings below show only what this conversion
        // wrote.
        nltest::TempDir dir;
        const std::string target = dir.pathStd() + "/target";
        fs::create_directories(target);
        const OldProject old(dir.pathStd(), "Crafted", scanRootJson(serialWithCode("0A3"), c.key, c.oldName));
        old.add("fuse.ply", cloudPly(2));

        const auto convert = nl::createProjectConvert();
        ASSERT_EQ(convert->convert(old.rootFile(), target, c.newName), 0u);
        // Nothing beside the target and the old folder; in the target only
        // the root file and "data".
        EXPECT_EQ(entriesOf(dir.pathStd()), (std::vector<std::string>{"old", "target"}));
        EXPECT_EQ(entriesOf(target), (std::vector<std::string>{c.rootFile, "data"}));

        std::shared_ptr<nl::NaloProject> project;
        ASSERT_EQ(nl::NaloProject::open(target + "/" + c.rootFile, project), 0);
        ASSERT_EQ(project->children().size(), 1u);
        const std::string guid = project->children().front()->guid();
        EXPECT_TRUE(nl::isValidGuid(guid)) << guid;
        // The guid names the sub-project's folder in "data", so a key that is no valid guid has to
        // be replaced by one that is.
        EXPECT_EQ(entriesOf(target + "/data"), std::vector<std::string>{guid});
        // Two braces and 36 characters make 38; only the last case has that length. Its guid is
        // the key without the braces, with the capitals kept.
        if (std::string(c.key).size() == 38) {
            EXPECT_EQ(guid, std::string(c.key).substr(1, 36)); // a real identifier is kept
        }
    }
}

TEST_F(ProjectConvertTest, CancelBeforeAScanRemovesTheTarget)
{
    const OldProject old(m_dir.pathStd(), "Scan", scanRootJson(serialWithCode("0A3")));
    old.add("fuse.ply", cloudPly(2));
    const auto convert = nl::createProjectConvert();
    convert->cancel();
    EXPECT_EQ(convert->convert(old.rootFile(), m_target, "New"), kCancelled);
    // The target was empty before the run, so it is removed together with what the conversion
    // made.
    EXPECT_FALSE(exists(m_target));
    EXPECT_TRUE(exists(old.path("fuse.ply")));
}

// Here the target held files of its own. Only what the conversion added may go: the target,
// "keep.txt" and the foreign folder in "data" stay, and no root file is left.
TEST_F(ProjectConvertTest, CancelKeepsWhatTheTargetHeldBefore)
{
    const OldProject old(m_dir.pathStd(), "Scan", scanRootJson(serialWithCode("0A3")));
    old.add("fuse.ply", cloudPly(2));
    writeFile(m_target + "/keep.txt", "mine");
    writeFile(m_target + "/data/other/file.bin", "theirs");
    const auto convert = nl::createProjectConvert();
    convert->cancel();
    EXPECT_EQ(convert->convert(old.rootFile(), m_target, "New"), kCancelled);
    EXPECT_EQ(entriesOf(m_target), (std::vector<std::string>{"data", "keep.txt"}));
    EXPECT_EQ(entriesOf(m_target + "/data"), std::vector<std::string>{"other"});
    EXPECT_EQ(readFile(m_target + "/data/other/file.bin"), "theirs");
}

TEST_F(ProjectConvertTest, CancelWhileRunningOnAWorkerWithProgressPolled)
{
    const std::string serial = serialWithCode("0H1"); // rotation 3
    const OldProject old(m_dir.pathStd(), "Scan", scanRootJson(serial));
    old.add("fuse.ply", cloudPly(50));
    // Twenty frame files of 4096 bytes give the worker something to copy while the test polls the
    // progress.
    for (int i = 0; i < 20; ++i) {
        old.add("cache/f" + std::to_string(i) + ".dph", std::string(4096, 'x'));
    }

    // The frame conversion holds the worker until the test has cancelled.
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool release = false;
    std::string frameFolder;
    int oldRotation = 0;
    int newRotation = 0;
    // Runs on the worker thread. It stores its arguments, reports that it was reached and waits;
    // the wait gives up the mutex, so the polling loop can see the flag. Returning true means the
    // frames went well, so the cancelled result must come from the converter's own check.
    AS::FrameFileConversion::SetFrameFolderConverter([&](const std::string& folder, int from, int to) {
        std::unique_lock<std::mutex> lock(mutex);
        frameFolder = folder;
        oldRotation = from;
        newRotation = to;
        reached = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return true;
    });

    const auto convert = nl::createProjectConvert();
    EXPECT_EQ(convert->progress(), 0.0f);
    std::atomic<unsigned int> result{1};
    std::thread worker([&] { result = convert->convert(old.rootFile(), m_target, "New"); });
    std::vector<float> seen;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!reached) {
            // The lock is given up while polling and sleeping, otherwise the worker could not
            // enter the frame conversion to set the flag.
            lock.unlock();
            seen.push_back(convert->progress());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    }
    // The worker is held in the frame conversion now, so this value is surely from the middle of
    // the run.
    const float midway = convert->progress();
    // The cancel has to come before the release; the other way round the worker could finish first
    // and return success.
    convert->cancel();
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    // After the join no other thread touches the result or the stored arguments, so they are read
    // without the lock.
    worker.join();

    EXPECT_EQ(result.load(), kCancelled);
    EXPECT_FALSE(exists(m_target));
    EXPECT_GT(midway, 0.0f);
    EXPECT_LE(midway, 1.0f);
    for (float value : seen) {
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    // The root file from scanRootJson has no member for a rotation, and -1 is passed as the old
    // one; the new one, 3, follows from the device code 0H1.
    EXPECT_EQ(oldRotation, -1);
    EXPECT_EQ(newRotation, 3);
    EXPECT_EQ(fs::path(frameFolder).filename(), "cache");
    // A cancelled run puts the progress back to 0, while a finished one leaves it at 1.
    EXPECT_EQ(convert->progress(), 0.0f);
}

// The project has no model files at all, and the progress must still end at exactly 1.
TEST_F(ProjectConvertTest, ProgressEndsAtOne)
{
    const OldProject old(m_dir.pathStd(), "Models", "{}");
    const auto convert = nl::createProjectConvert();
    ASSERT_EQ(convert->convert(old.rootFile(), m_target, "New"), 0u);
    EXPECT_EQ(convert->progress(), 1.0f);
}

} // namespace
