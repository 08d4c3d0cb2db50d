// Frame editing of a scan document on a real scan made by the scan engine:
// the frame-edit mode transitions and the frame undo stack, the frame cache,
// playback through the playback voxel set, frame images and markers.

#include "ScanProjectFixture.h"

#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include "PointCloud.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QUndoCommand>
#include <QUndoStack>

#include <opencv2/core.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts what the stack does with a command.
struct CommandLog
{
    // QUndoStack::push runs redo() at once, so one pushed command already counts one redo without
    // any explicit redo.
    int redos = 0;
    int undos = 0;
    int deleted = 0;
};

// The stack owns the pushed commands and may delete them at any time, so the counts live in a
// shared log that the test also holds and can read after a command is gone.
class CountingCommand : public QUndoCommand
{
public:
    explicit CountingCommand(std::shared_ptr<CommandLog> log) : m_log(std::move(log)) {}
    // Tells a dropped command from an undone one: a drop raises deleted and leaves undos as it
    // was.
    ~CountingCommand() override { ++m_log->deleted; }
    void redo() override { ++m_log->redos; }
    void undo() override { ++m_log->undos; }

private:
    std::shared_ptr<CommandLog> m_log;
};

// Gives each test its own temporary folder, a newly made scan project and a document loaded from
// it, so edits made by one test cannot reach another.
class documentframes_Scan : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may use the loaded
    // document and m_valid without checking them again.
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/project", m_project, why)) << why;
        ASSERT_TRUE(m_document.load(m_project.sub));
        std::vector<nl::FrameListInfo> rows;
        m_document.frameListInfos(rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row's position in the list is the frame index used by the other calls, so i is
            // kept rather than a field of the row. Walking upwards leaves m_valid ascending and
            // without duplicates.
            if (rows[i].flag != 0) {
                m_valid.push_back(static_cast<int>(i));
            }
        }
        // The tests take the entries 0, 1, 2, the middle and the last. With three frames the
        // playback test's first, middle and last are 0, 1 and 2, still three different frames.
        ASSERT_GE(m_valid.size(), 3u);
    }

    std::shared_ptr<nl::Scan> scan() { return m_document.scan(); }
    // Number of the voxel set that is current in the scan. The tests see 2 for the origin set, 1
    // for multi-frame edit, 3 for playback and 0 after releaseFrameEditData.
    int voxelKind() { return scan()->getVoxelKind(); }
    // Returns -1 when there is no playback cloud, so that a missing cloud and an empty one (0)
    // give different results.
    int playbackPoints()
    {
        const std::shared_ptr<DIZ::PointCloud> cloud = m_document.playbackCloud();
        return cloud ? cloud->GetPointCount() : -1;
    }

    // Members are destroyed in reverse order, so the document goes first, then the project, and
    // the folder holding their files last. Keep this order when adding members.
    nltest::TempDir m_dir;
    scanfixture::ScanProject m_project;
    ScanDocument m_document;
    std::vector<int> m_valid; // indices of the valid frames
};

// ---------------------------------------------------------------- modes

TEST_F(documentframes_Scan, ModeTransitions)
{
    // One action and its expected outcome for each starting mode. Each array is indexed by the
    // mode the document was in before the action, not by the mode it ends in.
    struct Event
    {
        const char* name;
        std::function<void(ScanDocument&, std::shared_ptr<CommandLog>)> run;
        // Per starting mode 0..4:
        int to[5];
        // True also where the document was not in multi-frame edit: exitFrameEdit from mode 0 is
        // expected to log the message too.
        bool exitRuns[5];    // "[frame] exit multi frame edit" logged
        int stackCount[5];   // commands on the frame stack afterwards (one before)
        // Compared by pointer, so an equal but newly made cloud counts as not kept.
        bool cloudKept[5];   // the multi-frame cloud of the start is still shown
        int voxelKind[5];    // the facade's current voxel set afterwards
    };
    // Example: enterFrameEdit from mode 1 is a repeat, so nothing is logged and the cloud stays,
    // while from mode 3 the exit runs, the cloud goes and set 2 is current.
    // enterMultiFrameEdit(true) from mode 3 stays in 3. A push in the current mode gives two
    // commands; in another mode the old one is dropped and one remains. clearFrameData and
    // setFrameEditMode leave the voxel set as it was, hence 1 from modes 3 and 4.
    const Event events[] = {
        {"enterFrameEdit", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.enterFrameEdit(); },
         {1, 1, 1, 1, 1}, {true, false, true, true, true}, {1, 1, 1, 1, 1}, {false, true, false, false, false},
         {2, 2, 2, 2, 2}},
        {"enterOriginPointCloudEdit", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.enterOriginPointCloudEdit(); },
         {2, 2, 2, 2, 2}, {true, true, false, true, true}, {1, 1, 1, 1, 1}, {false, false, true, false, false},
         {2, 2, 2, 2, 2}},
        {"enterMultiFrameEdit(false)", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.enterMultiFrameEdit(false); },
         {3, 3, 3, 3, 3}, {false, false, false, false, false}, {1, 1, 1, 1, 1}, {true, true, true, true, true},
         {1, 1, 1, 1, 1}},
        {"enterMultiFrameEdit(true)", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.enterMultiFrameEdit(true); },
         {4, 4, 4, 3, 4}, {false, false, false, false, false}, {1, 1, 1, 1, 1}, {true, true, true, true, true},
         {1, 1, 1, 1, 1}},
        {"exitFrameEdit", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.exitFrameEdit(); },
         {0, 0, 0, 0, 0}, {true, true, true, true, true}, {1, 1, 1, 1, 1}, {false, false, false, false, false},
         {2, 2, 2, 2, 2}},
        {"clearFrameData(false)", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.clearFrameData(false); },
         {0, 0, 0, 0, 0}, {false, false, false, false, false}, {0, 0, 0, 0, 0}, {true, true, true, true, true},
         {2, 2, 2, 1, 1}},
        {"clearFrameData(true)", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.clearFrameData(true); },
         {0, 0, 0, 0, 0}, {false, false, false, false, false}, {0, 0, 0, 0, 0}, {true, true, true, true, true},
         {2, 2, 2, 1, 1}},
        {"push mode 1",
         [](ScanDocument& d, std::shared_ptr<CommandLog> log) { d.pushFrameCommand(new CountingCommand(log), 1); },
         {1, 1, 1, 1, 1}, {false, false, false, false, false}, {1, 2, 1, 1, 1}, {true, true, true, true, true},
         {2, 2, 2, 1, 1}},
        {"push mode 3",
         [](ScanDocument& d, std::shared_ptr<CommandLog> log) { d.pushFrameCommand(new CountingCommand(log), 3); },
         {3, 3, 3, 3, 3}, {false, false, false, false, false}, {1, 1, 1, 2, 1}, {true, true, true, true, true},
         {2, 2, 2, 1, 1}},
        {"setFrameEditMode(2)", [](ScanDocument& d, std::shared_ptr<CommandLog>) { d.setFrameEditMode(2); },
         {2, 2, 2, 2, 2}, {false, false, false, false, false}, {1, 1, 1, 1, 1}, {true, true, true, true, true},
         {2, 2, 2, 1, 1}},
    };

    // Ten actions times five starting modes on one document, so each round must first undo what
    // the round before left behind.
    for (const Event& event : events) {
        for (int from = 0; from <= 4; ++from) {
            SCOPED_TRACE(std::string(event.name) + " from mode " + std::to_string(from));
            // Arrange the starting mode the way the frame editors reach it.
            m_document.clearFrameData(true);
            // Needed after clearFrameData, which resets the mode but can leave set 1 current after
            // a round in multi-frame edit. exitFrameEdit makes set 2 current again, as the rows
            // for mode 0 expect.
            m_document.exitFrameEdit();
            if (from == 1) {
                m_document.enterFrameEdit();
            } else if (from == 2) {
                m_document.enterOriginPointCloudEdit();
            } else if (from >= 3) {
                // The flag picks between the two multi-frame modes: false gives 3 and true gives
                // 4.
                m_document.enterMultiFrameEdit(from == 4);
            }
            auto log = std::make_shared<CommandLog>();
            // Pushed under the mode just entered, so the push neither changes the mode nor drops
            // anything, and the stack holds exactly one command.
            m_document.pushFrameCommand(new CountingCommand(log), from);
            // A marker object: it replaces whatever cloud entering the mode created, and finding
            // this same pointer afterwards proves the action left the holder alone.
            auto shown = std::make_shared<DIZ::PointCloud>();
            m_document.setFrameDisplayCloud(shown);
            // The arrays are indexed by from, so a start in any other mode would compare against
            // the wrong column. The fatal check stops the test instead.
            ASSERT_EQ(m_document.frameEditMode(), from);
            ASSERT_EQ(m_document.frameUndoStack()->count(), 1);

            // Setting up the starting mode logs the exit message as well, so the log is emptied
            // right before the action.
            nltest::LogCapture::instance().clear();
            event.run(m_document, log);

            EXPECT_EQ(m_document.frameEditMode(), event.to[from]);
            EXPECT_EQ(nltest::LogCapture::instance().contains("[frame] exit multi frame edit"), event.exitRuns[from]);
            EXPECT_EQ(m_document.frameUndoStack()->count(), event.stackCount[from]);
            EXPECT_EQ(m_document.frameCloudHolder() == shown, event.cloudKept[from]);
            EXPECT_EQ(voxelKind(), event.voxelKind[from]);
        }
    }
}

// Entering mode 3 again changes nothing, while entering mode 4 again runs the whole entry once
// more. The number of logged entries shows the difference: one for the first pair, two for the
// second.
TEST_F(documentframes_Scan, EnteringMultiFrameEditTwice)
{
    nltest::LogCapture& logs = nltest::LogCapture::instance();
    logs.clear();
    m_document.enterMultiFrameEdit(false);
    // Holding the pointer keeps this cloud alive, so the later comparison cannot be fooled by a
    // new cloud at the same address.
    const std::shared_ptr<DIZ::PointCloud> cloud = m_document.frameCloudHolder();
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->GetPointCount(), 0);
    m_document.enterMultiFrameEdit(false);
    EXPECT_EQ(logs.count("[frame] enter multi frame edit"), 1);
    EXPECT_EQ(m_document.frameCloudHolder(), cloud);
    EXPECT_EQ(m_document.frameEditMode(), 3);

    m_document.exitFrameEdit();
    EXPECT_FALSE(m_document.frameCloudHolder());
    // Drops the entry logged by the first pair, so the next count covers only the two entries with
    // true.
    logs.clear();
    m_document.enterMultiFrameEdit(true);
    m_document.enterMultiFrameEdit(true);
    EXPECT_EQ(logs.count("[frame] enter multi frame edit"), 2);
    EXPECT_EQ(m_document.frameEditMode(), 4);
    EXPECT_EQ(voxelKind(), 1);
}

// ---------------------------------------------------------------- undo stack

TEST_F(documentframes_Scan, PushingAnotherModeDropsTheOtherModesCommandsWithAWarning)
{
    nltest::LogCapture& logs = nltest::LogCapture::instance();
    m_document.enterFrameEdit();
    auto single = std::make_shared<CommandLog>();
    logs.clear();
    m_document.pushFrameCommand(new CountingCommand(single), 1);
    m_document.pushFrameCommand(new CountingCommand(single), 1);
    EXPECT_FALSE(logs.contains("unsaved frame edit command"));
    // No redo was asked for: the two pushes ran it once each.
    EXPECT_EQ(single->redos, 2);
    EXPECT_TRUE(m_document.isFrameDataModified());
    EXPECT_TRUE(m_document.isModified());

    auto multi = std::make_shared<CommandLog>();
    // The plain pointer serves only to recognise the command later. The stack owns it from the
    // push on, so the test must not delete it.
    auto* first = new CountingCommand(multi);
    m_document.pushFrameCommand(first, 3);
    EXPECT_TRUE(logs.contains("dropped 2 unsaved frame edit command(s)"));
    // Both mode 1 commands are destroyed during the push, before the new command becomes entry 0.
    EXPECT_EQ(single->deleted, 2);
    EXPECT_EQ(single->undos, 0) << "dropped commands are not undone";
    ASSERT_EQ(m_document.frameUndoStack()->count(), 1);
    EXPECT_EQ(m_document.frameUndoStack()->command(0), first);
    EXPECT_EQ(multi->redos, 1);

    // The earlier warning is still in the log and would make the next check fail.
    logs.clear();
    m_document.pushFrameCommand(new CountingCommand(multi), 3);
    EXPECT_EQ(m_document.frameUndoStack()->count(), 2);
    EXPECT_FALSE(logs.contains("unsaved frame edit command"));

    // A change of mode with an empty stack drops nothing and says nothing.
    m_document.clearFrameUndoStack();
    // Two commands were pushed in mode 3 and both are destroyed by the clear, so the next push
    // starts from an empty stack.
    EXPECT_EQ(multi->deleted, 2);
    m_document.pushFrameCommand(new CountingCommand(multi), 1);
    EXPECT_FALSE(logs.contains("unsaved frame edit command"));
    EXPECT_EQ(m_document.frameEditMode(), 1);

    // No command: nothing changes.
    m_document.pushFrameCommand(nullptr, 3);
    // Mode 3 was passed with the null command, yet neither the mode changes nor is the mode 1
    // command dropped, so the null check has to come before the change of mode.
    EXPECT_EQ(m_document.frameEditMode(), 1);
    EXPECT_EQ(m_document.frameUndoStack()->count(), 1);
}

TEST_F(documentframes_Scan, UndoRedoResetAndClear)
{
    EXPECT_FALSE(m_document.canUndoFrame());
    EXPECT_FALSE(m_document.canRedoFrame());
    // With no commands there is nothing to undo, and the call must not mark the document's frame
    // data as modified either.
    m_document.resetFrameUndoStack(); // empty: nothing to do
    EXPECT_FALSE(m_document.isFrameDataModified());

    auto log = std::make_shared<CommandLog>();
    for (int i = 0; i < 3; ++i) {
        m_document.pushFrameCommand(new CountingCommand(log), 1);
    }
    EXPECT_TRUE(m_document.canUndoFrame());
    EXPECT_FALSE(m_document.canRedoFrame());
    // Moves the index from 3 to 2, so the reset that follows starts from a partly undone stack.
    m_document.frameUndoStack()->undo();
    EXPECT_TRUE(m_document.canRedoFrame());

    m_document.resetFrameUndoStack();
    // One undo came from the explicit call and two from the reset, which undoes only the commands
    // still applied.
    EXPECT_EQ(log->undos, 3);
    EXPECT_EQ(m_document.frameUndoStack()->count(), 3) << "the commands stay";
    EXPECT_EQ(m_document.frameUndoStack()->index(), 0);
    EXPECT_FALSE(m_document.canUndoFrame());
    // The reset moves the index to 0 but keeps the commands, so they can be redone, unlike after
    // clearFrameUndoStack.
    EXPECT_TRUE(m_document.canRedoFrame());

    m_document.clearFrameUndoStack();
    EXPECT_EQ(m_document.frameUndoStack()->count(), 0);
    EXPECT_EQ(log->deleted, 3);
    EXPECT_FALSE(m_document.canRedoFrame());
    EXPECT_EQ(m_document.frameEditMode(), 1) << "clearing the stack keeps the mode";
}

// ---------------------------------------------------------------- frame cache

TEST_F(documentframes_Scan, FrameCacheFetchesOnAMissAndCachesOnlySuccess)
{
    // The indices ascend, so the second one is at least 1. With frame 0 the position before the
    // build (0) and the one after it (the frame's index) could not be told apart.
    const int frame = m_valid[1];
    const FrameEntry entry = m_document.framePointCloud(frame);
    ASSERT_TRUE(entry.cloud);
    EXPECT_GT(entry.cloud->GetPointCount(), 0);
    EXPECT_EQ(entry.position, 0) << "positions are known once the frames cloud was built";
    // Pointer equality shows that the second lookup did not fetch again, since a new fetch yields
    // a new cloud, as the checks after a cleared cache show.
    EXPECT_EQ(m_document.framePointCloud(frame).cloud, entry.cloud) << "second lookup is served by the cache";

    // The position is the frame's row as the frames cloud walked it.
    m_document.updatePreviewCache();
    const FrameEntry walked = m_document.framePointCloud(frame);
    ASSERT_TRUE(walked.cloud);
    EXPECT_EQ(walked.position, frame);
    // entry still holds the old cloud, so its address cannot be reused and a different pointer
    // does mean a new fetch.
    EXPECT_NE(walked.cloud, entry.cloud) << "the rebuild cleared the cache";

    // A frame the scan cannot give is not cached: the scan is asked again.
    nltest::LogCapture& logs = nltest::LogCapture::instance();
    logs.clear();
    const int missing = 100000;
    EXPECT_FALSE(m_document.framePointCloud(missing).cloud);
    EXPECT_FALSE(m_document.framePointCloud(missing).cloud);
    // One message for each lookup: had the first failure been cached, the second would not have
    // reached the scan and the count would be 1.
    EXPECT_EQ(logs.count("frame list index out of range: 100000"), 2);

    // The result keeps the order and length of the request. A frame that cannot be fetched leaves
    // an entry without a cloud in its place, so callers can match entries to frames by index.
    const QList<FrameEntry> entries = m_document.framePointClouds({frame, missing, m_valid[2]});
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].cloud, walked.cloud);
    EXPECT_FALSE(entries[1].cloud);
    ASSERT_TRUE(entries[2].cloud);
    EXPECT_EQ(entries[2].position, m_valid[2]);
}

TEST_F(documentframes_Scan, SetFrameEntryReplacesOrRemoves)
{
    const int frame = m_valid[0];
    const FrameEntry stored = m_document.framePointCloud(frame);
    ASSERT_TRUE(stored.cloud);
    const int storedPoints = stored.cloud->GetPointCount();
    // Shrinking to one point must change the count, or the later comparisons with storedPoints
    // would prove nothing.
    ASSERT_GT(storedPoints, 1);

    // An edited frame: fewer points, another position and pose.
    FrameEntry edited;
    edited.position = 7;
    // Works on a copy, because stored.cloud is the very object the cache holds and resizing it
    // would change the cached frame directly.
    edited.cloud = std::make_shared<DIZ::PointCloud>(*stored.cloud);
    edited.cloud->Resize(1);
    // A value to recognise in the cached entry. 5.0 has an exact floating-point form, so it can be
    // compared with EXPECT_EQ.
    edited.pose(0, 3) = 5.0;
    m_document.setFrameEntry(frame, edited);
    const FrameEntry cached = m_document.framePointCloud(frame);
    EXPECT_EQ(cached.cloud, edited.cloud);
    EXPECT_EQ(cached.position, 7);
    EXPECT_EQ(cached.pose(0, 3), 5.0);

    // The scan's own copy is untouched and bypasses the cache.
    std::shared_ptr<DIZ::PointCloud> original;
    ASSERT_TRUE(m_document.originalFramePointCloud(frame, original));
    ASSERT_TRUE(original);
    // The cache now holds one point for this frame, so the full count can only come from the scan.
    EXPECT_EQ(original->GetPointCount(), storedPoints);
    EXPECT_FALSE(m_document.originalFramePointCloud(100000, original));

    // No cloud: the frame leaves the cache and is fetched again.
    m_document.setFrameEntry(frame, FrameEntry{});
    const FrameEntry fetched = m_document.framePointCloud(frame);
    ASSERT_TRUE(fetched.cloud);
    EXPECT_NE(fetched.cloud, edited.cloud);
    // The full count instead of 1 shows that the edit is gone and the frame came from the scan
    // again.
    EXPECT_EQ(fetched.cloud->GetPointCount(), storedPoints);

    // clearFrameData keeps the cache unless asked to clear it.
    m_document.clearFrameData(false);
    EXPECT_EQ(m_document.framePointCloud(frame).cloud, fetched.cloud);
    m_document.clearFrameData(true);
    EXPECT_NE(m_document.framePointCloud(frame).cloud, fetched.cloud);
}

// ---------------------------------------------------------------- playback

TEST_F(documentframes_Scan, PlaybackBuildsExtendsPausesAndEnds)
{
    m_document.updatePreviewCache(); // the origin set, as when the frame list is open
    ASSERT_TRUE(m_document.framesCloud());
    // Baseline for the end of the test: playback must not add points to the origin set or take any
    // from it.
    const int framesPoints = m_document.framesCloud()->GetPointCount();
    EXPECT_FALSE(m_document.hasPlaybackCloud());

    nltest::LogCapture& logs = nltest::LogCapture::instance();
    logs.clear();
    m_document.beginFramePlayback();
    EXPECT_TRUE(logs.contains("[frame] begin frame edit playback"));
    EXPECT_EQ(voxelKind(), 3);
    const std::shared_ptr<DIZ::PointCloud> cloud = m_document.playbackCloud();
    ASSERT_TRUE(cloud);
    // The cloud exists from the start of playback but stays empty until the first frame is
    // selected.
    EXPECT_EQ(cloud->GetPointCount(), 0);

    // Each step merges one more frame into the playback cloud.
    m_document.selectFrame(m_valid[0]);
    const int one = playbackPoints();
    EXPECT_GT(one, 0);
    // First, middle and last frame are different because there are at least three valid ones, so
    // each step brings new data.
    m_document.selectFrame(m_valid[m_valid.size() / 2]);
    m_document.selectFrame(m_valid.back());
    const int three = playbackPoints();
    EXPECT_GT(three, one);
    EXPECT_EQ(m_document.playbackCloud(), cloud) << "the playback cloud is refreshed in place";
    // Reads set 3 directly from the scan. Equal counts show that the cloud reflects the whole set,
    // not just the frame added last.
    DIZ::PointCloud direct;
    scan()->extractVoxels(3, direct);
    EXPECT_EQ(direct.GetPointCount(), three);

    // A frame without data changes nothing.
    m_document.selectFrame(100000);
    EXPECT_EQ(playbackPoints(), three);

    // Pause: the set is released, the cloud stays.
    logs.clear();
    m_document.pauseFramePlayback();
    EXPECT_TRUE(logs.contains("[frame] pause frame edit playback"));
    // Releasing the playback set makes the origin set current again, while the document keeps its
    // own cloud for display.
    EXPECT_EQ(voxelKind(), 2);
    EXPECT_EQ(playbackPoints(), three);

    // Resumed: a fresh set takes the following frames.
    m_document.beginFramePlayback();
    EXPECT_EQ(m_document.playbackCloud(), cloud);
    m_document.selectFrame(m_valid[0]);
    // Back to the count of one frame: if the paused set had been continued, the cloud would still
    // show the three frames.
    EXPECT_EQ(playbackPoints(), one);

    // End: the cloud goes; the origin set is untouched.
    logs.clear();
    m_document.endFramePlayback();
    EXPECT_TRUE(logs.contains("[frame] end frame edit playback"));
    EXPECT_FALSE(m_document.playbackCloud());
    EXPECT_EQ(voxelKind(), 2);
    DIZ::PointCloud origin;
    // Set 2 is extracted anew rather than taken from framesCloud(), which could be an older copy
    // and hide a change in the set.
    scan()->extractVoxels(2, origin);
    EXPECT_EQ(origin.GetPointCount(), framesPoints);

    // Pause and end without a playback do nothing.
    logs.clear();
    m_document.pauseFramePlayback();
    m_document.endFramePlayback();
    // The text is the common end of the begin, pause and end messages, so one check rules out each
    // of them.
    EXPECT_FALSE(logs.contains("frame edit playback"));

    // A step after the end starts a new playback first.
    m_document.selectFrame(m_valid[0]);
    EXPECT_TRUE(logs.contains("[frame] begin frame edit playback"));
    EXPECT_EQ(voxelKind(), 3);
    EXPECT_EQ(playbackPoints(), one);
    // cloud still refers to the ended playback's object, so a different pointer means that a new
    // cloud was made.
    EXPECT_NE(m_document.playbackCloud(), cloud);
}

TEST_F(documentframes_Scan, PlaybackStepAfterAPauseLeavesTheOriginSetAlone)
{
    m_document.updatePreviewCache();
    const int framesPoints = m_document.framesCloud()->GetPointCount();
    m_document.beginFramePlayback();
    m_document.selectFrame(m_valid[0]);
    const int one = playbackPoints();
    // A second frame makes the paused cloud differ from a one-frame cloud, so the next step can
    // show whether the playback started anew.
    m_document.selectFrame(m_valid.back());
    m_document.pauseFramePlayback();
    ASSERT_EQ(voxelKind(), 2);

    // The origin set is current now; the step must not add to it nor show it.
    m_document.selectFrame(m_valid[0]);
    // The paused set was released, so the step fills a new one with a single frame and the count
    // falls back to one.
    EXPECT_EQ(playbackPoints(), one);
    EXPECT_EQ(voxelKind(), 3);
    DIZ::PointCloud origin;
    scan()->extractVoxels(2, origin);
    EXPECT_EQ(origin.GetPointCount(), framesPoints);

    // The same while a multi-frame edit holds the current set: the frame
    // goes into the running playback, not into the multi-frame selection.
    m_document.enterMultiFrameEdit(false);
    // Entering multi-frame edit makes set 1 current although the playback set still exists. This
    // is the state in which a step that used the current set would write to the wrong one.
    ASSERT_EQ(voxelKind(), 1);
    m_document.selectFrame(m_valid.back());
    // More than one frame's points: the running playback was extended, not restarted.
    EXPECT_GT(playbackPoints(), one);
    DIZ::PointCloud selection;
    scan()->extractVoxels(1, selection);
    EXPECT_EQ(selection.GetPointCount(), 0);
}

TEST_F(documentframes_Scan, ClearingFrameDataEndsAPlaybackSet)
{
    m_document.beginFramePlayback();
    m_document.selectFrame(m_valid[0]);
    ASSERT_EQ(voxelKind(), 3);
    m_document.clearFrameData(true);
    EXPECT_FALSE(m_document.playbackCloud());
    // No frames cloud was built in this test, so only the fact that the playback set is no longer
    // current is checked, not which set takes its place.
    EXPECT_NE(voxelKind(), 3);

    // The frames cloud is then built in the origin set again.
    m_document.updatePreviewCache();
    EXPECT_EQ(voxelKind(), 2);
    ASSERT_TRUE(m_document.framesCloud());
    DIZ::PointCloud origin;
    scan()->extractVoxels(2, origin);
    EXPECT_EQ(origin.GetPointCount(), m_document.framesCloud()->GetPointCount());
    // Without this, two empty clouds would satisfy the comparison above.
    EXPECT_GT(origin.GetPointCount(), 0);

    m_document.releaseFrameEditData();
    // Releasing the edit data leaves no set current, which the scan reports as 0.
    EXPECT_EQ(voxelKind(), 0);
}

// ---------------------------------------------------------------- queries

TEST_F(documentframes_Scan, ChosenPointsNameTheirFrames)
{
    std::vector<int> frames;
    m_document.chosenPointFrames({0}, frames); // no frames cloud yet
    EXPECT_TRUE(frames.empty());

    m_document.updatePreviewCache();
    const int count = m_document.framesCloud()->GetPointCount();
    // First, middle and last point of the merged cloud. These are indices into the frames cloud,
    // and the call turns them into frame indices.
    m_document.chosenPointFrames({0, count / 2, count - 1}, frames);
    ASSERT_FALSE(frames.empty());
    for (int frame : frames) {
        EXPECT_NE(std::find(m_valid.begin(), m_valid.end(), frame), m_valid.end()) << "frame " << frame;
    }
    // Emptied so that frames found by the call before cannot be taken for a result of the next
    // one.
    frames.clear();
    // An index past the end of the cloud is ignored and yields no frame.
    m_document.chosenPointFrames({count + 10}, frames);
    EXPECT_TRUE(frames.empty());
}

TEST_F(documentframes_Scan, FrameImagesAndLists)
{
    const QHash<int, FrameDisplayState> states = m_document.displayStateHash();
    // Must stay fatal: the next steps read the key at constBegin(), which is not allowed on an
    // empty hash.
    ASSERT_FALSE(states.isEmpty());
    cv::Mat image;
    EXPECT_TRUE(m_document.frameRGB(states.constBegin().key(), image));
    EXPECT_FALSE(image.empty());

    // A frame without a display state has no known identity: no image of
    // another frame.
    cv::Mat none;
    EXPECT_FALSE(m_document.frameRGB(-1, none));
    EXPECT_TRUE(none.empty());

    // Rows are replaced, not appended.
    std::vector<nl::FrameListInfo> rows(3);
    // The vector starts with three rows. If the call appended, the size would be frameCount() + 3.
    m_document.frameListInfos(rows);
    EXPECT_EQ(static_cast<int>(rows.size()), m_document.frameCount());
    EXPECT_EQ(m_document.validFrameCount(), static_cast<int>(m_valid.size()));

    nl::MarkerFramework markers;
    // Two points are already there, so an appending call would give markerCount() + 2.
    markers.points.resize(2);
    m_document.frameIndexList(markers);
    EXPECT_EQ(markers.kind, m_document.markerList().kind);
    EXPECT_EQ(static_cast<int>(markers.points.size()), m_document.markerCount());
    EXPECT_EQ(m_document.hasFrameIndexList(), m_document.markerCount() > 0);
}

// Uses no fixture, since its point is a document without a scan: queries must return empty values
// and calls must not crash.
TEST(documentframes_Unloaded, AnUnloadedDocumentAnswersEmpty)
{
    ScanDocument document;
    EXPECT_FALSE(document.framePointCloud(0).cloud);
    EXPECT_FALSE(document.hasFrameIndexList());
    EXPECT_EQ(document.markerCount(), 0);
    EXPECT_EQ(document.validFrameCount(), 0);
    cv::Mat image;
    EXPECT_FALSE(document.frameRGB(0, image));
    document.selectFrame(0);
    // Unlike on a loaded document, a step here does not start a playback, because there is no
    // frame to show.
    EXPECT_FALSE(document.playbackCloud());
    document.beginFramePlayback();
    // An explicit begin does create a playback cloud, even without a scan, and endFramePlayback
    // must remove it again.
    EXPECT_TRUE(document.playbackCloud());
    document.endFramePlayback();
    EXPECT_FALSE(document.playbackCloud());
    EXPECT_FALSE(document.isModified());
}

} // namespace
