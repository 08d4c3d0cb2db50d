// Frame edits of a scan document on a real scan made by the scan engine:
// preview removal and restore of points and frames in the voxel sets (with
// and without playback), the multi-frame selection, and the saves that write
// frame edits into the stored frames, followed by the reload.

#include "ScanProjectFixture.h"

#include "FrameListInfo.h"
#include "NaloProject.h"
#include "Scan.h"
#include "ScanDocument.h"
#include "ScanFramePointCloudCommand.h"
#include "ScanFrameRemoveCommand.h"
#include "ScanMultiFramePointCloudCommand.h"
#include "ScanSubProject.h"

#include "PointCloud.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using CloudPtr = std::shared_ptr<DIZ::PointCloud>;

// One opened copy of the fixture scan with the frame table the commands use
// (column 1 the label, column 4 the frame index).
struct OpenScan
{
    scanfixture::ScanProject project;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
    std::unique_ptr<ScanDocument> doc;
    std::vector<int> valid; // frame indices of the valid frames

    int rowOf(int frame) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 4).data(Qt::EditRole).toInt() == frame) {
                return row;
            }
        }
        return -1;
    }
};

::testing::AssertionResult openScan(const std::string& folder, OpenScan& out)
{
    nltest::LogCapture::instance(); // attached before the document logs
    std::string why;
    if (!scanfixture::makeScanProject(folder, out.project, why)) {
        return ::testing::AssertionFailure() << why;
    }
    out.doc = std::make_unique<ScanDocument>();
    if (!out.doc->load(out.project.sub)) {
        return ::testing::AssertionFailure() << "load failed";
    }
    std::vector<nl::FrameListInfo> rows;
    out.doc->frameListInfos(rows);
    out.model = std::make_unique<QStandardItemModel>(0, 5);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].flag == 0) {
            continue;
        }
        const int frame = static_cast<int>(i);
        out.valid.push_back(frame);
        const int row = out.model->rowCount();
        out.model->insertRow(row);
        out.model->setData(out.model->index(row, 1), QString::number(frame), Qt::EditRole);
        out.model->setData(out.model->index(row, 4), frame, Qt::EditRole);
    }
    out.view = std::make_unique<QTableView>();
    out.view->setModel(out.model.get());
    if (out.valid.size() < 5) {
        return ::testing::AssertionFailure() << "too few valid frames: " << out.valid.size();
    }
    // The frame list is open: the frames cloud is built from the origin set.
    out.doc->updatePreviewCache();
    out.doc->clearFrameData(false);
    out.doc->enterFrameEdit();
    return ::testing::AssertionSuccess();
}

void pushPointRemoval(OpenScan& s, int frame, const std::set<int>& points)
{
    const QModelIndex index = s.model->index(s.rowOf(frame), 0);
    s.doc->pushFrameCommand(new ScanFramePointCloudCommand(s.doc.get(), s.view.get(), index, points), 1);
}

void pushFrameRemoval(OpenScan& s, int frame)
{
    s.doc->pushFrameCommand(new ScanFrameRemoveCommand(s.doc.get(), s.view.get(), s.model.get(), {s.rowOf(frame)}),
                            1);
}

CloudPtr stored(ScanDocument& doc, int frame)
{
    CloudPtr cloud;
    if (!doc.originalFramePointCloud(frame, cloud)) {
        return nullptr;
    }
    return cloud;
}

int pointCount(const CloudPtr& cloud)
{
    return cloud ? cloud->GetPointCount() : -1;
}

bool samePoint(const DIZ::PointCloud& a, int i, const DIZ::PointCloud& b, int j)
{
    const float pa[3] = {(*a.GetCoordXList())[i], (*a.GetCoordYList())[i], (*a.GetCoordZList())[i]};
    const float pb[3] = {(*b.GetCoordXList())[j], (*b.GetCoordYList())[j], (*b.GetCoordZList())[j]};
    return std::memcmp(pa, pb, sizeof pa) == 0;
}

// Every coordinate bit-identical, in the same order.
::testing::AssertionResult sameCloud(const CloudPtr& a, const CloudPtr& b)
{
    if (!a || !b) {
        return ::testing::AssertionFailure() << "missing cloud";
    }
    if (a->GetPointCount() != b->GetPointCount()) {
        return ::testing::AssertionFailure() << a->GetPointCount() << " vs " << b->GetPointCount() << " points";
    }
    for (int i = 0; i < a->GetPointCount(); ++i) {
        if (!samePoint(*a, i, *b, i)) {
            return ::testing::AssertionFailure() << "point " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// after is before without exactly the points removed: a stored frame keeps
// its sensor grid, so a removed point stays as an invalid grid point and
// every other point is bit-identical.
::testing::AssertionResult storedWithout(const CloudPtr& before, const CloudPtr& after, const std::set<int>& removed)
{
    if (!before || !after) {
        return ::testing::AssertionFailure() << "missing cloud";
    }
    if (after->GetPointCount() != before->GetPointCount()) {
        return ::testing::AssertionFailure() << "grid size changed: " << before->GetPointCount() << " -> "
                                             << after->GetPointCount();
    }
    if (after->GetValidPointCount() != before->GetValidPointCount() - static_cast<int>(removed.size())) {
        return ::testing::AssertionFailure() << "valid points " << before->GetValidPointCount() << " -> "
                                             << after->GetValidPointCount() << ", removed " << removed.size();
    }
    for (int i = 0; i < before->GetPointCount(); ++i) {
        if (removed.count(i) != 0) {
            if (after->IsPointValid(i)) {
                return ::testing::AssertionFailure() << "removed point " << i << " is still there";
            }
        } else if (!samePoint(*before, i, *after, i)) {
            return ::testing::AssertionFailure() << "kept point " << i << " changed";
        }
    }
    return ::testing::AssertionSuccess();
}

// count valid points of cloud, every stride-th.
std::set<int> pickValid(const CloudPtr& cloud, int count, int stride, int skip = 0)
{
    std::set<int> out;
    int seen = 0;
    for (int i = 0; i < cloud->GetPointCount() && static_cast<int>(out.size()) < count; ++i) {
        if (cloud->IsPointValid(i) && seen++ % stride == skip) {
            out.insert(i);
        }
    }
    return out;
}

// Index of each point of set in the cloud left after removing earlier.
std::set<int> afterRemoval(const std::set<int>& set, const std::set<int>& earlier)
{
    std::set<int> out;
    for (int i : set) {
        const auto below = std::distance(earlier.begin(), earlier.lower_bound(i));
        out.insert(i - static_cast<int>(below));
    }
    return out;
}

long long storedValidPoints(OpenScan& s)
{
    long long total = 0;
    for (int frame : s.valid) {
        if (CloudPtr cloud = stored(*s.doc, frame)) {
            total += cloud->GetValidPointCount();
        }
    }
    return total;
}

class framesave_Scan : public ::testing::Test
{
protected:
    std::string folder(const char* name) { return m_dir.pathStd() + "/" + name; }

    nltest::TempDir m_dir;
};

} // namespace

// ---------------------------------------------------------------- single-frame saves

TEST_F(framesave_Scan, OneCommandIsSavedExactlyAndSurvivesReload)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int frame = s.valid[1];
    const int other = s.valid[2];
    const CloudPtr before = stored(*s.doc, frame);
    const CloudPtr otherBefore = stored(*s.doc, other);
    ASSERT_TRUE(before && otherBefore);
    const std::set<int> removed = pickValid(before, 60, 7);
    ASSERT_EQ(removed.size(), 60u);

    pushPointRemoval(s, frame, removed);
    ASSERT_EQ(s.doc->frameUndoStack()->count(), 1);
    EXPECT_EQ(pointCount(s.doc->framePointCloud(frame).cloud), before->GetPointCount() - 60);

    EXPECT_TRUE(s.doc->saveFrameData());
    EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
    EXPECT_TRUE(s.doc->isOriginDirty());
    EXPECT_EQ(s.doc->frameEditMode(), 1);
    const CloudPtr after = stored(*s.doc, frame);
    EXPECT_TRUE(storedWithout(before, after, removed));
    EXPECT_TRUE(sameCloud(otherBefore, stored(*s.doc, other)));
    // Nothing left to save.
    EXPECT_FALSE(s.doc->saveFrameData());

    // A reload that fails keeps the old preview and the stale mark.
    const CloudPtr oldPreview = s.doc->previewCacheCloud();
    const QString sub = QString::fromStdString(s.project.sub->directory());
    ASSERT_TRUE(QDir().rename(sub, sub + ".away"));
    nltest::LogCapture::instance().clear();
    s.doc->reloadOriginData();
    EXPECT_TRUE(s.doc->isOriginDirty());
    EXPECT_EQ(s.doc->previewCacheCloud(), oldPreview);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[frame] reload origin data fail"));
    // The failed load may have left an empty folder structure behind.
    QDir(sub).removeRecursively();
    ASSERT_TRUE(QDir().rename(sub + ".away", sub));

    s.doc->reloadOriginData();
    EXPECT_FALSE(s.doc->isOriginDirty());
    ASSERT_TRUE(s.doc->previewCacheCloud());
    EXPECT_NE(s.doc->previewCacheCloud(), oldPreview);
    EXPECT_TRUE(sameCloud(after, stored(*s.doc, frame)));

    // A document opened afresh on the folder reads the same stored frame.
    ScanDocument fresh;
    ASSERT_TRUE(fresh.load(s.project.sub));
    EXPECT_TRUE(sameCloud(after, stored(fresh, frame)));
}

// The same removal made by one command, or by two (the second's indices
// refer to the cloud the first left), stores the same frame.
TEST_F(framesave_Scan, OneAndTwoCommandsStoreTheSameFrame)
{
    OpenScan one;
    OpenScan two;
    ASSERT_TRUE(openScan(folder("one"), one));
    ASSERT_TRUE(openScan(folder("two"), two));
    const int frame = one.valid[2];
    const CloudPtr before = stored(*one.doc, frame);
    ASSERT_TRUE(sameCloud(before, stored(*two.doc, frame)));

    const std::set<int> all = pickValid(before, 80, 5);
    std::set<int> first;
    std::set<int> second;
    int n = 0;
    for (int i : all) {
        (n++ % 2 == 0 ? first : second).insert(i);
    }

    pushPointRemoval(one, frame, all);
    pushPointRemoval(two, frame, first);
    pushPointRemoval(two, frame, afterRemoval(second, first));
    ASSERT_EQ(pointCount(one.doc->framePointCloud(frame).cloud), pointCount(two.doc->framePointCloud(frame).cloud));

    EXPECT_TRUE(one.doc->saveFrameData());
    EXPECT_TRUE(two.doc->saveFrameData());
    const CloudPtr afterOne = stored(*one.doc, frame);
    const CloudPtr afterTwo = stored(*two.doc, frame);
    EXPECT_TRUE(storedWithout(before, afterOne, all));
    EXPECT_TRUE(sameCloud(afterOne, afterTwo));
}

TEST_F(framesave_Scan, UndoneCommandsAreNotSaved)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int frame = s.valid[1];
    const int other = s.valid[3];
    const CloudPtr before = stored(*s.doc, frame);
    const CloudPtr otherBefore = stored(*s.doc, other);
    const std::set<int> first = pickValid(before, 30, 4);
    const std::set<int> second = pickValid(before, 30, 4, 1);

    pushPointRemoval(s, frame, first);
    pushPointRemoval(s, frame, afterRemoval(second, first));
    pushPointRemoval(s, other, pickValid(otherBefore, 10, 3));
    s.doc->frameUndoStack()->undo();
    s.doc->frameUndoStack()->undo();
    ASSERT_EQ(s.doc->frameUndoStack()->index(), 1);

    EXPECT_TRUE(s.doc->saveFrameData());
    EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
    EXPECT_TRUE(storedWithout(before, stored(*s.doc, frame), first));
    EXPECT_TRUE(sameCloud(otherBefore, stored(*s.doc, other)));
}

// Removed frames are marked invalid; their point edits are not written.
TEST_F(framesave_Scan, FrameRemovalsSaveAsInvalidFrames)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    struct Case
    {
        const char* name;
        std::function<void(OpenScan&, int frame, const CloudPtr& cloud)> edit;
    };
    const Case cases[] = {
        {"frame removed", [](OpenScan& o, int f, const CloudPtr&) { pushFrameRemoval(o, f); }},
        {"point removal empties the frame",
         [](OpenScan& o, int f, const CloudPtr& c) {
             std::set<int> every;
             for (int i = 0; i < c->GetPointCount(); ++i) {
                 every.insert(i);
             }
             pushPointRemoval(o, f, every);
         }},
        {"points then the frame removed",
         [](OpenScan& o, int f, const CloudPtr& c) {
             pushPointRemoval(o, f, pickValid(c, 20, 3));
             pushFrameRemoval(o, f);
         }},
    };
    int frameSlot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frame = s.valid[static_cast<std::size_t>(frameSlot++)];
        const CloudPtr before = stored(*s.doc, frame);
        const CloudPtr cached = s.doc->framePointCloud(frame).cloud;
        const int validBefore = s.doc->validFrameCount();
        c.edit(s, frame, cached);
        EXPECT_EQ(s.model->rowCount(), static_cast<int>(s.valid.size()) - frameSlot + 1);
        EXPECT_EQ(s.doc->validFrameCount(), validBefore); // a preview only

        EXPECT_TRUE(s.doc->saveFrameData());
        EXPECT_EQ(s.doc->validFrameCount(), validBefore - 1);
        EXPECT_TRUE(sameCloud(before, stored(*s.doc, frame)));
        EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
    }
}

// A frame whose write fails: the save reports it, the other frame stays
// written, nothing is applied twice, and the frame is cached and shown as
// the scan stores it.
TEST_F(framesave_Scan, FailedFrameWriteIsReportedAndTheFrameShownAsStored)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int good = s.valid[1];
    const int bad = s.valid[2];
    const CloudPtr goodBefore = stored(*s.doc, good);
    const CloudPtr badBefore = stored(*s.doc, bad);
    const std::set<int> goodRemoved = pickValid(goodBefore, 25, 6);
    pushPointRemoval(s, good, goodRemoved);
    const CloudPtr shownAfterGood = s.doc->framesCloud();

    // The cached frame holds one point more than the stored frame (as if
    // the stored frame had changed underneath); removing that point cannot
    // be written.
    const FrameEntry storedEntry = s.doc->framePointCloud(bad);
    auto larger = std::make_shared<DIZ::PointCloud>(*storedEntry.cloud);
    larger->ClearGrid();
    larger->InsertPoint(0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(s.doc->replaceFrameCloud(2, bad, storedEntry, larger));
    s.doc->setFrameEntry(bad, FrameEntry{storedEntry.position, larger, storedEntry.pose});
    pushPointRemoval(s, bad, {larger->GetPointCount() - 1});
    ASSERT_TRUE(s.doc->framePointCloud(bad).cloud);
    ASSERT_EQ(s.doc->frameUndoStack()->count(), 2);

    nltest::LogCapture::instance().clear();
    EXPECT_FALSE(s.doc->saveFrameData());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[frame] scanDocument removeAndSaveFramePointHelper fail"));
    EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
    EXPECT_TRUE(s.doc->isOriginDirty());
    EXPECT_TRUE(storedWithout(goodBefore, stored(*s.doc, good), goodRemoved));
    EXPECT_TRUE(sameCloud(badBefore, stored(*s.doc, bad)));
    // The cache and the frames cloud agree with the stored frame again.
    EXPECT_TRUE(sameCloud(badBefore, s.doc->framePointCloud(bad).cloud));
    EXPECT_TRUE(sameCloud(shownAfterGood, s.doc->framesCloud()));
}

// ---------------------------------------------------------------- multi-frame and origin saves

TEST_F(framesave_Scan, MultiFrameAndOriginSavesWriteOrUndoEverything)
{
    struct Case
    {
        const char* name;
        int mode;
        bool breakFirst; // the voxel set that holds the flags is gone at save
    };
    const Case cases[] = {
        {"multi-frame", 3, false},
        {"multi-frame, removal fails", 3, true},
        {"origin", 2, false},
        {"origin, removal fails", 2, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenScan s;
        ASSERT_TRUE(openScan(folder(("m" + std::to_string(n++)).c_str()), s));
        const long long storedBefore = storedValidPoints(s);
        std::function<int()> shownPoints;
        int shownBefore = 0;
        if (c.mode == 3) {
            const int f = s.valid[1];
            const int g = s.valid[2];
            s.doc->clearFrameData(false);
            s.doc->enterMultiFrameEdit(false);
            s.doc->applyMultiFrameChanges({f, g}, {});
            shownPoints = [&s]() { return pointCount(s.doc->frameCloudHolder()); };
            shownBefore = shownPoints();
            ASSERT_GT(shownBefore, 300);
            std::set<int> chosen;
            for (int i = 0; i < 300; ++i) {
                chosen.insert(i);
            }
            s.doc->pushFrameCommand(new ScanMultiFramePointCloudCommand(
                                        s.doc.get(), s.view.get(),
                                        {s.model->index(s.rowOf(f), 0), s.model->index(s.rowOf(g), 0)}, chosen),
                                    3);
            // Outside its mode a save does nothing.
            EXPECT_FALSE(s.doc->saveOriginPointCloudData());
            EXPECT_FALSE(s.doc->saveFrameData());
            ASSERT_EQ(s.doc->frameUndoStack()->count(), 1);
            if (c.breakFirst) {
                s.doc->scan()->releaseEditVoxels();
            }
        } else {
            s.doc->clearFrameData(false);
            s.doc->enterOriginPointCloudEdit();
            shownPoints = [&s]() { return pointCount(s.doc->framesCloud()); };
            shownBefore = shownPoints();
            std::set<int> chosen;
            for (int i = 0; i < shownBefore; i += 40) {
                chosen.insert(i);
            }
            ASSERT_EQ(s.doc->deleteFramesCloudPoints(chosen), 0);
            EXPECT_FALSE(s.doc->saveMultiFrameData());
            ASSERT_EQ(s.doc->frameUndoStack()->count(), 1);
            if (c.breakFirst) {
                s.doc->releaseFrameEditData();
            }
        }
        EXPECT_LT(shownPoints(), shownBefore);

        const bool saved = c.mode == 3 ? s.doc->saveMultiFrameData() : s.doc->saveOriginPointCloudData();
        EXPECT_EQ(saved, !c.breakFirst);
        EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
        EXPECT_TRUE(s.doc->isOriginDirty());
        if (c.breakFirst) {
            EXPECT_EQ(shownPoints(), shownBefore); // every edit undone
            EXPECT_EQ(storedValidPoints(s), storedBefore);
        } else {
            EXPECT_LT(storedValidPoints(s), storedBefore);
        }
        // In mode with a clean stack: false, stack stays empty.
        EXPECT_FALSE(c.mode == 3 ? s.doc->saveMultiFrameData() : s.doc->saveOriginPointCloudData());
    }
}

// ---------------------------------------------------------------- previews

TEST_F(framesave_Scan, PreviewRemovalsAndRestoresGiveBackTheFramesAndPlaybackClouds)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int f = s.valid[1];
    const int g = s.valid[2];
    const CloudPtr frames = s.doc->framesCloud();
    ASSERT_GT(pointCount(frames), 0);

    for (bool playback : {false, true}) {
        SCOPED_TRACE(playback ? "playback running" : "no playback");
        CloudPtr played;
        if (playback) {
            s.doc->beginFramePlayback();
            for (int frame : {s.valid[0], f, g}) {
                s.doc->selectFrame(frame);
            }
            played = s.doc->playbackCloud();
            ASSERT_GT(pointCount(played), 0);
        }

        // Whole frames.
        s.doc->removeFrames({f, g}, false);
        EXPECT_LT(pointCount(s.doc->framesCloud()), frames->GetPointCount());
        if (playback) {
            EXPECT_LT(pointCount(s.doc->playbackCloud()), played->GetPointCount());
        }
        const int removedCount = pointCount(s.doc->framesCloud());
        s.doc->resumeFrames({f, g}, true); // only logs
        EXPECT_EQ(pointCount(s.doc->framesCloud()), removedCount);
        s.doc->resumeFrames({f, g}, false);
        EXPECT_TRUE(sameCloud(frames, s.doc->framesCloud()));
        if (playback) {
            EXPECT_TRUE(sameCloud(played, s.doc->playbackCloud()));
        }

        // Points of one frame, through the command and its undo.
        const CloudPtr cached = s.doc->framePointCloud(f).cloud;
        pushPointRemoval(s, f, pickValid(cached, 4000, 1));
        // Other frames share the voxels: the merged points move rather than go.
        EXPECT_FALSE(sameCloud(frames, s.doc->framesCloud()));
        if (playback) {
            EXPECT_FALSE(sameCloud(played, s.doc->playbackCloud()));
        }
        s.doc->frameUndoStack()->undo();
        EXPECT_TRUE(sameCloud(frames, s.doc->framesCloud()));
        EXPECT_TRUE(sameCloud(cached, s.doc->framePointCloud(f).cloud));
        if (playback) {
            EXPECT_TRUE(sameCloud(played, s.doc->playbackCloud()));
        }
        s.doc->clearFrameUndoStack();
    }
    s.doc->endFramePlayback();
}

TEST_F(framesave_Scan, MultiFrameSelectionChangesOnlyTheFrameEditSet)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int f = s.valid[1];
    const int g = s.valid[2];
    const CloudPtr frames = s.doc->framesCloud();
    s.doc->enterMultiFrameEdit(false);
    // A playback started afterwards makes the playback set the current one.
    s.doc->beginFramePlayback();
    s.doc->selectFrame(s.valid[0]);
    const CloudPtr played = s.doc->playbackCloud();
    ASSERT_GT(pointCount(played), 0);

    s.doc->applyMultiFrameChanges({f, g}, {});
    const int both = pointCount(s.doc->frameCloudHolder());
    EXPECT_GT(both, 0);
    s.doc->applyMultiFrameChanges({}, {g});
    const int onlyF = pointCount(s.doc->frameCloudHolder());
    EXPECT_GT(onlyF, 0);
    EXPECT_LT(onlyF, both);

    nltest::LogCapture::instance().clear();
    s.doc->applyMultiFrameChanges({100000}, {});
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[frame] framePtr is nullptr when add multi frame"));
    EXPECT_EQ(pointCount(s.doc->frameCloudHolder()), onlyF);

    s.doc->applyMultiFrameChanges({}, {f});
    EXPECT_EQ(pointCount(s.doc->frameCloudHolder()), 0);
    // The playback and origin sets were not touched.
    EXPECT_TRUE(sameCloud(frames, s.doc->framesCloud()));
    EXPECT_TRUE(sameCloud(played, s.doc->playbackCloud()));
}

// The document's save writes the frame edits and rebuilds the frames cloud
// from scratch: it then behaves like the frames cloud of a document opened
// afresh on the saved folder, also when a frame is taken out of it (a frame
// left twice in the origin set would leave half of itself behind). A frame
// write that fails makes the save fail.
TEST_F(framesave_Scan, DocumentSaveRebuildsTheFramesCloudOnceAndReportsFailedFrameWrites)
{
    OpenScan s;
    ASSERT_TRUE(openScan(folder("a"), s));
    const int f = s.valid[1];
    const int g = s.valid[3];
    pushPointRemoval(s, f, pickValid(s.doc->framePointCloud(f).cloud, 40, 5));
    ASSERT_EQ(s.doc->save(), 0);
    EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);

    ScanDocument fresh;
    ASSERT_TRUE(fresh.load(s.project.sub));
    fresh.updatePreviewCache();
    EXPECT_TRUE(sameCloud(fresh.framesCloud(), s.doc->framesCloud()));
    s.doc->removeFrames({g}, false);
    fresh.removeFrames({g}, false);
    EXPECT_TRUE(sameCloud(fresh.framesCloud(), s.doc->framesCloud()));
    s.doc->resumeFrames({g}, false);

    // A removal the scan cannot write (the cached frame holds a point the
    // stored one does not).
    const int bad = s.valid[2];
    const FrameEntry entry = s.doc->framePointCloud(bad);
    ASSERT_TRUE(entry.cloud);
    auto larger = std::make_shared<DIZ::PointCloud>(*entry.cloud);
    larger->ClearGrid();
    larger->InsertPoint(0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(s.doc->replaceFrameCloud(2, bad, entry, larger));
    s.doc->setFrameEntry(bad, FrameEntry{entry.position, larger, entry.pose});
    pushPointRemoval(s, bad, {larger->GetPointCount() - 1});
    EXPECT_NE(s.doc->save(), 0);
    EXPECT_EQ(s.doc->frameUndoStack()->count(), 0);
    // The next save has nothing of it left to report.
    EXPECT_EQ(s.doc->save(), 0);
}
