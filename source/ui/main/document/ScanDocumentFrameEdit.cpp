// Frame editing of a scan document: the frame-edit modes and the frame undo
// stack, the frame cache, frame playback, frame images and the markers.
//
// Voxel sets of the scan facade used here (kind / facade state):
//   1 frame-edit set  buildEditVoxels / releaseEditVoxels (state 2 after)
//   2 origin set      built on the first add / releaseFrameEditData (state 0)
//   3 playback set    buildFrameVoxels / releaseFrameVoxels (state 2 after)

#include "ScanDocument.h"

#include "FrameListInfo.h"
#include "LogRecord.h"
#include "Scan.h"

#include "PointCloud.h"

#include <QUndoStack>

#include <utility>

// ---------------------------------------------------------------- modes

void ScanDocument::enterFrameEdit()
{
    if (m_frameEditMode == 1) {
        return;
    }
    exitFrameEdit();
    m_frameEditMode = 1;
}

void ScanDocument::enterOriginPointCloudEdit()
{
    if (m_frameEditMode == 2) {
        return;
    }
    exitFrameEdit();
    m_frameEditMode = 2;
}

void ScanDocument::enterMultiFrameEdit(bool keepSingleEdits)
{
    if (m_frameEditMode == 3) {
        return;
    }
    NL_INFO << "[frame] enter multi frame edit";
    if (m_scan && m_scan->getVoxelKind() != kFrameEditVoxels) {
        m_scan->buildEditVoxels();
    }
    if (!m_multiFrameCloud) {
        m_multiFrameCloud = std::make_shared<DIZ::PointCloud>();
    }
    m_frameEditMode = keepSingleEdits ? 4 : 3;
}

void ScanDocument::exitFrameEdit()
{
    NL_INFO << "[frame] exit multi frame edit";
    if (m_scan) {
        m_scan->releaseEditVoxels();
    }
    m_multiFrameCloud.reset();
    m_multiFramePositions.clear();
    m_frameEditMode = 0;
}

// ---------------------------------------------------------------- undo stack

void ScanDocument::pushFrameCommand(QUndoCommand* command, int mode)
{
    if (!command) {
        return;
    }
    runOnDocumentThread([this, command, mode]() {
        if (mode != m_frameEditMode) {
            // The frame editors save the edits of a mode before they push
            // another mode's command; whatever is still here is lost.
            const int dropped = m_frameUndoStack->count();
            if (dropped > 0) {
                NL_WARN << "[frame] frame edit mode " << m_frameEditMode << " -> " << mode << ", dropped "
                        << dropped << " unsaved frame edit command(s)";
            }
            m_frameUndoStack->clear();
        }
        pushCommand(m_frameUndoStack, command);
        m_frameDataModified = true;
        m_frameEditMode = mode;
    });
}

bool ScanDocument::canUndoFrame() const
{
    return m_frameUndoStack->canUndo();
}

bool ScanDocument::canRedoFrame() const
{
    return m_frameUndoStack->canRedo();
}

void ScanDocument::clearFrameUndoStack()
{
    runOnDocumentThread([this]() { m_frameUndoStack->clear(); });
}

void ScanDocument::resetFrameUndoStack()
{
    runOnDocumentThread([this]() {
        if (m_frameUndoStack->count() > 0) {
            m_frameUndoStack->setIndex(0);
        }
    });
}

void ScanDocument::releaseFrameEditData()
{
    if (m_scan) {
        m_scan->releaseFrameEditData();
    }
}

// ---------------------------------------------------------------- frame data

FrameEntry ScanDocument::framePointCloud(int frameIndex)
{
    FrameEntry entry;
    const auto cached = m_frameCache.constFind(frameIndex);
    if (cached != m_frameCache.constEnd()) {
        return *cached;
    }
    if (!m_scan) {
        return entry;
    }
    std::shared_ptr<DIZ::PointCloud> cloud;
    DIZ::Matrix4x4 pose;
    if (!m_scan->getFramePointCloud(frameIndex, cloud, pose, 1) || !cloud) {
        // Not cached: the next lookup asks the scan again.
        return entry;
    }
    entry.position = m_framePositions.value(frameIndex, 0);
    entry.cloud = std::move(cloud);
    entry.pose = pose;
    m_frameCache.insert(frameIndex, entry);
    return entry;
}

QList<FrameEntry> ScanDocument::framePointClouds(QList<int> frameIndices)
{
    QList<FrameEntry> entries;
    entries.reserve(frameIndices.size());
    for (int frameIndex : frameIndices) {
        entries.append(framePointCloud(frameIndex));
    }
    return entries;
}

void ScanDocument::setFrameEntry(int frameIndex, const FrameEntry& entry)
{
    if (entry.cloud) {
        m_frameCache.insert(frameIndex, entry);
    } else {
        m_frameCache.remove(frameIndex);
    }
}

bool ScanDocument::originalFramePointCloud(int frameIndex, std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!m_scan) {
        return false;
    }
    DIZ::Matrix4x4 pose;
    return m_scan->getFramePointCloud(frameIndex, out, pose, 1);
}

std::shared_ptr<DIZ::PointCloud> ScanDocument::frameCloudHolder() const
{
    return m_multiFrameCloud;
}

void ScanDocument::setFrameDisplayCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    m_multiFrameCloud = std::move(cloud);
}

std::shared_ptr<DIZ::PointCloud> ScanDocument::playbackCloud() const
{
    return m_playbackCloud;
}

void ScanDocument::chosenPointFrames(const std::set<int>& pointIndices, std::vector<int>& frameIndices)
{
    if (m_scan) {
        m_scan->getChosenPointIndices(m_framesCloud, pointIndices, frameIndices);
    }
}

// ---------------------------------------------------------------- playback

void ScanDocument::beginFramePlayback()
{
    NL_INFO << "[frame] begin frame edit playback";
    if (m_scan) {
        m_scan->buildFrameVoxels();
    }
    if (!m_playbackCloud) {
        m_playbackCloud = std::make_shared<DIZ::PointCloud>();
    }
}

void ScanDocument::pauseFramePlayback()
{
    if (!m_playbackCloud) {
        return;
    }
    NL_INFO << "[frame] pause frame edit playback";
    if (m_scan) {
        m_scan->releaseFrameVoxels();
    }
}

void ScanDocument::endFramePlayback()
{
    if (!m_playbackCloud) {
        return;
    }
    NL_INFO << "[frame] end frame edit playback";
    m_playbackCloud.reset();
    if (m_scan) {
        m_scan->releaseFrameVoxels();
    }
}

void ScanDocument::selectFrame(int frameIndex)
{
    const FrameEntry entry = framePointCloud(frameIndex);
    if (!entry.cloud || entry.cloud->GetPointCount() == 0) {
        return;
    }
    if (!m_playbackCloud) {
        endFramePlayback();
        beginFramePlayback();
    }
    if (!m_scan) {
        return;
    }
    // The frame goes into the playback set by its kind, never into whatever
    // set is current: after a pause (or an edit mode that switched the
    // current set) the current set is the origin or the frame-edit set,
    // whose points a playback frame must not change.
    bool added = m_scan->addFrameToVoxels(kPlaybackVoxels, frameIndex, entry.cloud, &entry.pose);
    if (!added && m_scan->getVoxelKind() != kPlaybackVoxels) {
        // Paused: the following frames go into a fresh playback set.
        beginFramePlayback();
        added = m_scan->addFrameToVoxels(kPlaybackVoxels, frameIndex, entry.cloud, &entry.pose);
    }
    if (!added) {
        NL_WARN << "[frame] playback could not add frame " << frameIndex;
        return;
    }
    m_scan->extractVoxels(kPlaybackVoxels, *m_playbackCloud);
}

// ---------------------------------------------------------------- images and markers

bool ScanDocument::frameRGB(int frameIndex, cv::Mat& image)
{
    if (!m_scan) {
        return false;
    }
    const auto state = m_displayStateHash.constFind(frameIndex);
    if (state == m_displayStateHash.constEnd()) {
        // Without a display state the frame's identity in the tracking
        // manager is unknown; another frame's image would be shown.
        NL_WARN << "[frame] no display state for frame " << frameIndex;
        return false;
    }
    nl::FrameListInfo info;
    info.fusionId = state->fusionId;
    info.frameId = state->frameId;
    return m_scan->getFrameRGB(info, image);
}

void ScanDocument::frameIndexList(nl::MarkerFramework& out) const
{
    out = m_markerList;
}

bool ScanDocument::hasFrameIndexList() const
{
    return !m_markerList.points.empty();
}

int ScanDocument::markerCount() const
{
    return static_cast<int>(m_markerList.points.size());
}
