// Frame edits of a scan document: previewing point and frame removals in the
// facade's voxel sets, undoing them, changing the frames of a multi-frame
// edit, and writing frame edits back into the frames the scan stores, with
// the reload that follows.
//
// Voxel-set kinds used here: 1 the frame-edit set (multi-frame edit), 2 the
// origin set (its extract is the frames cloud), 3 the playback set (its
// extract is the playback cloud).

#include "ScanDocument.h"

#include "FrameEditSaver.h"
#include "IPointCloudHandler.h"
#include "LogRecord.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanFrameCommand.h"
#include "ScanSubProject.h"

#include "PointCloud.h"

#include <QUndoStack>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace {

// A null cloud counts as 0, so the log lines can be written before a display cloud exists.
int cloudPointCount(const std::shared_ptr<DIZ::PointCloud>& cloud)
{
    return cloud ? cloud->GetPointCount() : 0;
}

// Extracts a voxel set into a new cloud that replaces target: clouds handed
// out before (renderers, undo commands) are never changed under their
// holders.
void extractInto(nl::Scan& scan, int kind, std::shared_ptr<DIZ::PointCloud>& target, const char* beforeText,
                 const char* afterText)
{
    NL_INFO << beforeText << cloudPointCount(target);
    auto extracted = std::make_shared<DIZ::PointCloud>();
    scan.extractVoxels(kind, *extracted);
    // The target switches only after the extraction has filled the new cloud, so it never refers
    // to a half-filled one. It may be null on entry.
    target = std::move(extracted);
    NL_INFO << afterText << cloudPointCount(target);
}

} // namespace

// ---------------------------------------------------------------- single frames

bool ScanDocument::removeChosenFramePoints(int frameIndex, const std::set<int>& points,
                                           std::shared_ptr<DIZ::PointCloud>& newCloud)
{
    NL_INFO << "[frame] begin remove frame point ID: " << frameIndex << ", indexes count: " << points.size()
            << ", preview point cnt: " << cloudPointCount(m_framesCloud);
    // The lookup goes through the frame cache, so a frame edited before yields its edited cloud
    // once the caller has stored it with setFrameEntry. The point indexes refer to that cloud.
    const FrameEntry entry = framePointCloud(frameIndex);
    if (!entry.cloud) {
        NL_INFO << "[frame] framePtr or framePtr is nullptr when scanDocument remove frame point";
        return false;
    }
    NL_INFO << "[frame] cur frame point count: " << entry.cloud->GetPointCount();
    std::shared_ptr<DIZ::PointCloud> result;
    // A success code without a cloud also counts as failure. Up to here neither newCloud nor a
    // voxel set has been touched, so a failed call leaves the preview as it was.
    if (!m_pointCloudHandler || m_pointCloudHandler->deletePoints(entry.cloud, points, result) != nl::SUCCESS ||
        !result) {
        NL_INFO << "[frame] end remove frame point fail";
        return false;
    }
    // The caller receives the reduced cloud, but the cache is not updated here. Until
    // setFrameEntry is called, framePointCloud still returns the cloud from before the removal.
    newCloud = result;
    if (m_scan && m_scan->getVoxelKind() == kPlaybackVoxels) {
        replaceFrameCloud(kPlaybackVoxels, frameIndex, entry, result);
    }
    // The origin set is changed whether or not a playback runs, and its result is the one
    // returned. The playback set is an extra that must be kept in step only while it is current.
    return replaceFrameCloud(kOriginVoxels, frameIndex, entry, result);
}

// Swaps one frame's points inside a voxel set: the old cloud goes out, the new one goes in, and
// the display cloud is extracted again. A null newCloud leaves the frame out of the set. Without a
// scan there is nothing to preview and the call counts as done.
bool ScanDocument::replaceFrameCloud(int kind, int frameIndex, const FrameEntry& old,
                                     std::shared_ptr<DIZ::PointCloud> newCloud)
{
    if (!m_scan) {
        return true;
    }
    // The removal uses the old cloud and its pose, and the new cloud is added with the same pose,
    // because removing points does not move the frame.
    m_scan->removeFrameFromVoxels(kind, frameIndex, old.cloud, &old.pose);
    if (newCloud) {
        NL_INFO << "[frame] new frame point count: " << newCloud->GetPointCount();
        m_scan->addFrameToVoxels(kind, frameIndex, newCloud, &old.pose);
    } else {
        NL_INFO << "[frame] new frame point count: 0";
    }
    extractVoxelCloud(kind, false);
    NL_INFO << "[frame] end remove frame point success";
    return true;
}

// Counterpart of removeChosenFramePoints, going through the same sets in the same order. The cache
// must still hold the edited cloud during both calls, since restoreFrameCloud looks there for what
// to take out; callers change the cache entry afterwards.
bool ScanDocument::restoreFramePoints(int frameIndex, std::shared_ptr<DIZ::PointCloud> oldCloud,
                                      const DIZ::Matrix4x4& oldPose)
{
    if (m_scan && m_scan->getVoxelKind() == kPlaybackVoxels) {
        restoreFrameCloud(kPlaybackVoxels, frameIndex, oldCloud, oldPose);
    }
    return restoreFrameCloud(kOriginVoxels, frameIndex, oldCloud, oldPose);
}

bool ScanDocument::restoreFrameCloud(int kind, int frameIndex, std::shared_ptr<DIZ::PointCloud> oldCloud,
                                     const DIZ::Matrix4x4& oldPose)
{
    if (!m_scan) {
        return true;
    }
    // Whatever the cache holds now is taken as the frame's content in the set. If the cache was
    // emptied too early, this lookup would fetch the stored cloud from the scan and the wrong
    // points would be taken out.
    const FrameEntry entry = framePointCloud(frameIndex);
    if (entry.cloud) {
        NL_INFO << "[frame] cur frame point count: " << entry.cloud->GetPointCount();
        m_scan->removeFrameFromVoxels(kind, frameIndex, entry.cloud, &entry.pose);
    } else {
        NL_INFO << "[frame] cur frame point count: " << 0;
    }
    if (!oldCloud) {
        NL_WARN << "[frame] oldPCPtr is nullptr when resume frame point, frameID: " << frameIndex;
    }
    if (!m_scan->addFrameToVoxels(kind, frameIndex, oldCloud, &oldPose)) {
        NL_INFO << "[frame] scanDocument add point cloud fail when resume frame point";
    }
    NL_INFO << "[frame] new frame point count: " << cloudPointCount(oldCloud);
    extractVoxelCloud(kind, false);
    NL_INFO << "[frame] end resume frame point";
    return true;
}

// ---------------------------------------------------------------- whole frames

void ScanDocument::removeFrames(QList<int> frameIndices, bool save)
{
    NL_INFO << "[frame] scanDocument remove frame count: " << frameIndices.size()
            << ", is save: " << (save ? "true" : "false");
    // Saving marks the frames invalid in the scan and leaves the voxel sets alone; previewing
    // changes the voxel sets and leaves the stored frames alone. A caller that wants both has to
    // make both calls.
    if (save) {
        if (m_scan) {
            for (int frameIndex : frameIndices) {
                m_scan->setFrameInvalid(frameIndex, 1);
            }
        }
        NL_INFO << "[frame] save remove frame";
    } else {
        changeFramesInVoxels(frameIndices, false);
    }
    NL_INFO << "[frame] scanDocument remove frame finish";
}

// Touches just the given set, whereas removeFrames also picks the playback set while that is
// current.
void ScanDocument::removeFramesFromVoxels(int kind, QList<int> frameIndices)
{
    changeFramesInVoxels(kind, frameIndices, false);
}

void ScanDocument::resumeFrames(QList<int> frameIndices, bool save)
{
    NL_INFO << "[frame] resume frame count: " << frameIndices.size() << ", is save: " << (save ? "true" : "false");
    // Only the preview has work to do here; with save set, the call changes neither the voxel sets
    // nor the scan.
    if (!save) {
        changeFramesInVoxels(frameIndices, true);
    }
    NL_INFO << "[frame] resume frame finish";
}

void ScanDocument::resumeFramesToVoxels(int kind, QList<int> frameIndices)
{
    changeFramesInVoxels(kind, frameIndices, true);
}

void ScanDocument::changeFramesInVoxels(const QList<int>& frameIndices, bool add)
{
    // The playback set first while it runs, then the origin set.
    if (m_scan && m_scan->getVoxelKind() == kPlaybackVoxels) {
        changeFramesInVoxels(kPlaybackVoxels, frameIndices, add);
    }
    changeFramesInVoxels(kOriginVoxels, frameIndices, add);
}

// Applies the whole list first and extracts once at the end, so ten frames cost one extraction,
// not ten. A frame without a cloud is logged and skipped, and the others still go through.
void ScanDocument::changeFramesInVoxels(int kind, const QList<int>& frameIndices, bool add)
{
    if (!m_scan) {
        return;
    }
    for (int frameIndex : frameIndices) {
        // Adding and removing both use the cached cloud, so a frame whose points were edited
        // returns with those edits if its cache entry was updated.
        const FrameEntry entry = framePointCloud(frameIndex);
        if (!entry.cloud) {
            NL_INFO << (add ? "[frame] framePtr is nullptr when resume frame"
                            : "[frame] framePtr is nullptr when remove frame");
        } else if (add) {
            NL_INFO << "[frame] resume frame count: " << entry.cloud->GetPointCount();
            m_scan->addFrameToVoxels(kind, frameIndex, entry.cloud, &entry.pose);
        } else {
            NL_INFO << "[frame] remove frame framePtr point count: " << entry.cloud->GetPointCount();
            m_scan->removeFrameFromVoxels(kind, frameIndex, entry.cloud, &entry.pose);
        }
    }
    extractVoxelCloud(kind, !add);
}

// Needs a non-null m_scan, which the callers check first. The afterRemoval flag selects log texts
// and has no effect on the extraction. The frame-edit set is not handled here:
// applyMultiFrameChanges extracts it itself.
void ScanDocument::extractVoxelCloud(int kind, bool afterRemoval)
{
    if (kind == kOriginVoxels) {
        extractInto(*m_scan, kind, m_framesCloud,
                    afterRemoval ? "[frame] before remove all frame extract preview point count: "
                                 : "[frame] before resume all frame, extract point count: ",
                    afterRemoval ? "[frame] after remove all frame extract preview point count: "
                                 : "[frame] after resume all frame, extract point count: ");
    } else if (kind == kPlaybackVoxels) {
        extractInto(*m_scan, kind, m_playbackCloud,
                    afterRemoval ? "[frame] before remove playback frame extract preview point count: "
                                 : "[frame] before resume playback frame, extract point count: ",
                    afterRemoval ? "[frame] after remove playback frame extract preview point count: "
                                 : "[frame] after resume playback frame, extract point count: ");
    }
}

// ---------------------------------------------------------------- multi-frame edit

void ScanDocument::applyMultiFrameChanges(QList<int> added, QList<int> removed)
{
    // Removals run before additions, so a frame named in both lists ends up in the set. With
    // removed {7} and added {7}, its position is dropped and then inserted again, and its points
    // go out and come back.
    NL_INFO << "[frame] scanDocument add multi frame count: " << added.size() << ", remove count: " << removed.size();
    // The frames go into and out of the frame-edit set by its kind: while a
    // playback runs, the current set is the playback set.
    for (int frameIndex : removed) {
        const FrameEntry entry = framePointCloud(frameIndex);
        if (!entry.cloud) {
            NL_INFO << "[frame] framePtr is nullptr when remove multi frame";
            continue;
        }
        // The set holds frame positions, not frame indexes, because saveMultiFrameData passes its
        // content to the scan as the list of frames to write. It must therefore change together
        // with the voxel set.
        m_multiFramePositions.remove(entry.position);
        NL_INFO << "[frame] remove multi frame framePtr point count: " << entry.cloud->GetPointCount();
        if (m_scan) {
            m_scan->removeFrameFromVoxels(kFrameEditVoxels, frameIndex, entry.cloud, &entry.pose);
        }
    }
    for (int frameIndex : added) {
        const FrameEntry entry = framePointCloud(frameIndex);
        if (!entry.cloud) {
            NL_INFO << "[frame] framePtr is nullptr when add multi frame";
            continue;
        }
        NL_INFO << "[frame] add multi frame framePtr point count: " << entry.cloud->GetPointCount()
                << ", index: " << entry.position << ", frameID: " << frameIndex;
        m_multiFramePositions.insert(entry.position);
        if (m_scan) {
            m_scan->addFrameToVoxels(kFrameEditVoxels, frameIndex, entry.cloud, &entry.pose);
        }
    }
    // Without a multi-frame cloud, as after exitFrameEdit, there is no display to refresh and the
    // extraction is skipped.
    if (m_multiFrameCloud && m_scan) {
        extractInto(*m_scan, kFrameEditVoxels, m_multiFrameCloud,
                    "[frame] before remove multi frame extract preview point count: ",
                    "[frame] after remove multi frame extract preview point count: ");
    }
    NL_INFO << "[frame] scanDocument remove multi frame finish";
}

// Works on the given cloud alone, without touching the cache, the voxel sets or the scan. The out
// parameter is assigned only on success, so the caller keeps its old value after a failure.
bool ScanDocument::deleteCloudPoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& points,
                                     std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!cloud || !m_pointCloudHandler) {
        return false;
    }
    std::shared_ptr<DIZ::PointCloud> result;
    if (m_pointCloudHandler->deletePoints(std::move(cloud), points, result) != nl::SUCCESS || !result) {
        return false;
    }
    out = std::move(result);
    return true;
}

void ScanDocument::updateFrameIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& points, bool flag)
{
    // Each point is paired with the same flag: points {2, 5} with true become (2, true) and (5,
    // true).
    std::vector<std::pair<int, bool>> flags;
    flags.reserve(points.size());
    for (int index : points) {
        flags.emplace_back(index, flag);
    }
    if (m_scan) {
        m_scan->setVoxelFlagsByPoints(std::move(cloud), flags);
    }
    emit signalDataChanged(ModelData::Frames);
}

// ---------------------------------------------------------------- write-back

bool ScanDocument::removeAndSaveFramePoint(int frameIndex, const std::set<int>& points)
{
    NL_INFO << "[frame] scanDocument removeAndSaveFramePoint 2 start";
    // Copying from the set gives ascending indexes without duplicates. The vector overload passes
    // its list on as it comes.
    return removeAndSaveFramePointHelper(frameIndex, std::vector<int>(points.begin(), points.end()));
}

bool ScanDocument::removeAndSaveFramePoint(int frameIndex, const std::vector<int>& points)
{
    NL_INFO << "[frame] scanDocument removeAndSaveFramePoint 2 start";
    return removeAndSaveFramePointHelper(frameIndex, points);
}

// Writes to the stored frame at once, unlike the preview methods. The cache, the voxel sets and
// m_framesSaved are left as they are, and a document without a scan reports failure.
bool ScanDocument::removeAndSaveFramePointHelper(int frameIndex, const std::vector<int>& points)
{
    const bool ok = m_scan && m_scan->removeFramePointsByIndices(frameIndex, points);
    if (ok) {
        NL_INFO << "[frame] scanDocument removeAndSaveFramePointHelper success, frameID: " << frameIndex
                << ", del index count: " << points.size();
    } else {
        NL_INFO << "[frame] scanDocument removeAndSaveFramePointHelper fail, frameID:" << frameIndex
                << ", del index count: " << points.size();
    }
    return ok;
}

// Handles modes 1 and 4, the latter being a multi-frame edit entered with keepSingleEdits. When
// there is nothing to save it returns false before running the saver, and the undo stack stays as
// it is.
bool ScanDocument::saveFrameData()
{
    bool eligible = false;
    FrameEditSaver saver(this);
    // The stack belongs to the document's thread; the save itself runs on
    // the caller's (a worker behind a progress dialog).
    runOnDocumentThread([this, &eligible, &saver]() {
        // A stack whose commands have all been undone back to its clean state also counts as
        // clean, so nothing is written then.
        if ((m_frameEditMode != 1 && m_frameEditMode != 4) || m_frameCache.isEmpty() ||
            m_frameUndoStack->isClean()) {
            return;
        }
        eligible = true;
        // The applied commands, oldest first; undone ones above the index
        // are not saved.
        for (int i = 0; i < m_frameUndoStack->index(); ++i) {
            // The stack hands out const commands, hence the const_cast. Commands of another type
            // are passed over. With three commands pushed and one undone, index() is 2, so
            // commands 0 and 1 are considered.
            auto* command = dynamic_cast<ScanFrameCommand*>(const_cast<QUndoCommand*>(m_frameUndoStack->command(i)));
            if (command) {
                saver.add(command);
            }
        }
    });
    if (!eligible) {
        return false;
    }
    NL_INFO << "[frame] scanDocument saveFrameData start";

    // Must run before the stack is cleared: the stack owns the commands, and clearing deletes the
    // objects whose pointers the saver was given.
    const bool ok = saver.run();

    // Cleared also after a failure: the edits that were written must not be
    // applied a second time (their indices would hit other points).
    runOnDocumentThread([this]() { m_frameUndoStack->clear(); });
    // The mark says that the preview no longer matches the stored frames. It stays set until
    // reloadOriginData succeeds.
    if (saver.anyWritten()) {
        m_framesSaved = true;
    }
    if (!ok) {
        m_frameSaveFailed = true;
    }
    if (!saver.failedFrames().isEmpty()) {
        // A frame that kept its stored points is shown and cached as stored
        // again, so that the display, the voxel sets and the cache agree
        // with the scan.
        for (int frameIndex : saver.failedFrames()) {
            std::shared_ptr<DIZ::PointCloud> stored;
            const FrameEntry edited = framePointCloud(frameIndex);
            if (edited.cloud && originalFramePointCloud(frameIndex, stored) && stored) {
                // Takes the edited cloud out of the voxel sets and puts the stored one in, keeping
                // the pose.
                restoreFramePoints(frameIndex, stored, edited.pose);
            }
            // An entry without a cloud removes the frame from the cache, so the next lookup reads
            // the scan. This has to follow the restore, which still needs the edited cloud from
            // the cache.
            setFrameEntry(frameIndex, FrameEntry());
            NL_ERROR << "[frame] ScanDocument saveFrameData Fail : frame points not removed, frameID: "
                     << frameIndex;
        }
        emit signalDataChanged(ModelData::Frames);
    }
    // A failed run returns false even if some frames were written; m_framesSaved then still
    // records that the stored data changed.
    return ok && saver.anyWritten();
}

bool ScanDocument::saveMultiFrameData()
{
    bool result = false;
    bool run = false;
    bool clean = true;
    runOnDocumentThread([this, &run, &clean]() {
        // Mode and clean state are read together on the document's thread, so both belong to the
        // same moment. Mode 4 is left to saveFrameData.
        run = m_frameEditMode == 3;
        clean = m_frameUndoStack->isClean();
    });
    if (!run) {
        return false;
    }
    if (!clean) {
        std::vector<int> positions(m_multiFramePositions.begin(), m_multiFramePositions.end());
        // Puts the collected positions in ascending order, whatever order the container yields
        // them in.
        std::sort(positions.begin(), positions.end());
        if (m_scan && m_scan->removePointCloudByIndexFlags(positions, 1)) {
            m_framesSaved = true;
            result = true;
        } else {
            NL_ERROR << "[frame] ScanDocument saveMultiFrameData Fail : removePointCloudByIndexFlags fail !";
            // Some of the frames may have been written before another one
            // failed: the stored frames are no longer known to match the
            // display.
            m_framesSaved = true;
            m_frameSaveFailed = true;
            // Going to index 0 undoes the applied commands, which clearing alone would not do: it
            // only discards them. The order of this step and the clear below therefore matters.
            runOnDocumentThread([this]() { m_frameUndoStack->setIndex(0); });
        }
    }
    // Runs for a clean stack too, so undone commands can no longer be redone after the save.
    runOnDocumentThread([this]() { m_frameUndoStack->clear(); });
    return result;
}

bool ScanDocument::saveOriginPointCloudData()
{
    bool result = false;
    bool run = false;
    bool clean = true;
    runOnDocumentThread([this, &run, &clean]() {
        run = m_frameEditMode == 2;
        clean = m_frameUndoStack->isClean();
    });
    if (!run) {
        return false;
    }
    if (!clean) {
        // This mode collects no frame positions, so the list is empty, unlike in
        // saveMultiFrameData.
        if (m_scan && m_scan->removePointCloudByIndexFlags(std::vector<int>(), 2)) {
            m_framesSaved = true;
            result = true;
        } else {
            NL_ERROR << "ScanDocument saveOriginPointCloundData Fail : removePointCloudByIndexFlags fail !";
            // As for the multi-frame save: the stored frames may be partly
            // written.
            m_framesSaved = true;
            m_frameSaveFailed = true;
            // Undo first, then clear below, so that the edits are rolled back and not just
            // forgotten.
            runOnDocumentThread([this]() { m_frameUndoStack->setIndex(0); });
        }
    }
    runOnDocumentThread([this]() { m_frameUndoStack->clear(); });
    return result;
}

void ScanDocument::reloadOriginData()
{
    NL_INFO << "[frame] old preview count: " << cloudPointCount(m_previewCacheCloud);
    // The local shared pointer keeps the sub-project alive for the whole load, even if the member
    // is replaced meanwhile.
    const std::shared_ptr<nl::ScanSubProject> sub = m_scanSubProject;
    bool reloaded = false;
    if (m_scan && sub) {
        const std::string path = sub->directory();
        std::map<std::string, std::string> params = scanParamMap(sub);
        // Set after the general parameters are collected, so this value replaces any scan_pattern
        // entry already in the map.
        params["scan_pattern"] = propertyText(sub, nl::PropertyId::ScanPattern);
        // A return value of 0 means the load succeeded. The cached preview is replaced only if the
        // scan then also delivers a cloud.
        if (m_scan->loadSubProject(path, params, true) == 0) {
            std::shared_ptr<DIZ::PointCloud> preview = m_scan->getPreviewCachePointCloud();
            if (preview) {
                m_previewCacheCloud = std::move(preview);
                reloaded = true;
            }
        }
    }
    if (reloaded) {
        m_framesSaved = false;
    } else {
        // The old preview stays, and so does the mark that it is stale.
        NL_WARN << "[frame] reload origin data fail";
    }
    NL_INFO << "[frame] new preview count: " << cloudPointCount(m_previewCacheCloud);
}
