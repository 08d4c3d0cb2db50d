// Frame editing: removing points from the stored frames of a scan (by
// invalid voxels, point indices or grid coordinates), marking frames valid
// or invalid, flagging voxels of the sets and taking a frame's points out of
// the sets again.

#include "Processor.h"

#include "AiLookUtils.h"
#include "LogRecord.h"
#include "Manager.h"
#include "ModelProcess.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <unordered_set>

namespace nl {

namespace {

// Flag byte of setFrameValidFlag for a reason (8-bit arithmetic).
std::uint8_t frameMark(int reason)
{
    // Reason 0 gives 48 and reason 3 gives 54. The cast keeps the low eight bits, so reason 104
    // (48 + 208 = 256) gives 0, and reasons 128 apart share one byte.
    return static_cast<std::uint8_t>(48 + 2 * reason);
}

} // namespace

// Turns the voxels flagged in a set into keys and has the manager drop the stored points that fall
// into them. Kind 1 takes its keys from the frame-edit set and touches the listed frames; kind 2
// takes them from the origin set, covers all stored frames and ignores framePositions.
bool Processor::removeInvalidVoxelPoints(const std::vector<int>& framePositions, int kind)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    // framePositions index this list, so a caller must take its positions from a list read with
    // the same flags, as frameList(list, false) does.
    std::vector<AS::SLAM::FrameIndex> list;
    m_pSLAM->getFrameIndices(list, false, false);

    AS::PointVoxels<float>* voxels = nullptr;
    if (kind == 1)
        voxels = m_frameVoxels.get();
    else if (kind == 2)
        voxels = m_allVoxels.get();
    // A kind other than 1 or 2 also ends here, because it selects no set.
    if (!voxels) {
        NL_ERROR << "get invalid voxels is empty!";
        return false;
    }
    // The stored frames are keyed with the origin set's voxel size.
    if (!m_allVoxels) {
        NL_ERROR << "m_allVoxels is nullptr!";
        return false;
    }
    // All positions are checked before any frame is changed, so one bad position leaves every
    // frame as it was.
    if (kind == 1) {
        for (int position : framePositions) {
            if (position < 0 || static_cast<std::size_t>(position) >= list.size()) {
                NL_ERROR << "frame position out of range: " << position << ", frames: " << list.size();
                return false;
            }
        }
    }

    // With nothing flagged the result is false, the same as for a failure; callers can tell the
    // two apart only by the log.
    std::vector<std::uint64_t> keys;
    voxels->getInvalidVoxels(keys, 1);
    if (keys.empty()) {
        NL_ERROR << "get invalid voxels is empty!";
        return false;
    }
    const std::unordered_set<std::uint64_t> keySet(keys.begin(), keys.end());
    // For kind 1 the keys come from the other set, which buildMultiFrameVoxels sizes with
    // m_voxelSize, the value the origin set was created with.
    const float voxelSize = m_allVoxels->voxelSize();

    bool result = false;
    if (kind == 1) {
        // Every listed frame is processed; the removal succeeds only when
        // each of them did, so a frame that kept its points is never hidden
        // behind a later success (the origin set stays for another try).
        result = !framePositions.empty();
        for (int position : framePositions) {
            const AS::SLAM::FrameIndex& record = list[static_cast<std::size_t>(position)];
            if (!m_pSLAM->processFrameByInvalidVoxels(record.mFusionId, record.mFrameId, keySet, voxelSize))
                result = false;
        }
    } else {
        result = m_pSLAM->processFramesByInvalidVoxels(keySet, voxelSize);
    }

    // The origin set still holds the removed points, so it is dropped; the next addFrameToVoxels
    // of kind 0 or 2 builds a new one. Until then mode 0 makes setVoxelFlagsByPoints and the short
    // removeFramePoints do nothing.
    if (result) {
        m_allVoxels.reset();
        m_voxelMode = 0;
    } else {
        NL_ERROR << "Failed to remove point cloud through index flag!";
    }
    return result;
}

bool Processor::removeScanFrames()
{
    std::lock_guard<StateMutex> lock(m_slamMutex);
    if (!m_pSLAM)
        return false;
    m_pSLAM->removeScanFrames();
    return true;
}

int Processor::removeCurrScannedData()
{
    std::lock_guard<StateMutex> lock(m_slamMutex);
    if (!m_pSLAM)
        return 0;
    int removed = 0;
    // Fragments go one at a time until the manager allows no further rollback or one fails; the
    // failed one is not counted.
    while (m_pSLAM->canRollbackOneFragment() && m_pSLAM->rollbackOneFragment(15, nullptr))
        ++removed;
    // Set even when nothing was rolled back, so the base always equals the registered frame count
    // after this call.
    m_fragmentBase = m_registeredFrames;
    if (removed > 0) {
        m_pSLAM->setPreviewCacheRenderDirty(true);
        m_pSLAM->setPreviewPendRenderDirty(true);
        m_pSLAM->setPreviewMarkRenderDirty(true);
    }
    NL_INFO << "removed the fragments of the continued scan: " << removed;
    return removed;
}

// Maps indices to sensor grid coordinates by reading the frame's cloud again, then removes by
// grid. The indices must therefore count points of a cloud read with these same default
// parameters; in a cloud of another stride or depth range they would mean other points.
bool Processor::removeFramePointsByIndices(int fusionId, int frameId, const std::vector<int>& indices)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    // The frame's full sensor grid: the defaults are no clip plane, no
    // sensor rotation, stride 1 and the widest depth range.
    const AS::DepthReconstructExtraParam extra;

    DIZ::PointCloud cloud;
    DIZ::Matrix4x4 pose;
    if (!m_pSLAM->getFramePointCloud(fusionId, frameId, m_textureOn != 0, extra, cloud, pose)) {
        NL_ERROR << "Failed to get the frame point cloud! mFusionId: " << fusionId << ", mFrameId: " << frameId;
        return false;
    }
    std::vector<AS::GridCoord> coords;
    if (!AS::ModelProcess::GetGridCoords(cloud, indices, coords)) {
        // Removing only the part of the selection that could be mapped would
        // leave the frame in a state nobody asked for.
        NL_ERROR << "Failed to get the grid coordinates of the frame points! mFusionId: " << fusionId
                 << ", mFrameId: " << frameId;
        return false;
    }
    return m_pSLAM->removeFramePointByGrids(fusionId, frameId, coords);
}

bool Processor::removeFramePointsByGrids(int fusionId, int frameId, const std::vector<AS::GridCoord>& coords)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    return m_pSLAM->removeFramePointByGrids(fusionId, frameId, coords);
}

bool Processor::setFrameValid(int fusionId, int frameId, int reason)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    return m_pSLAM->setFrameValidFlag(fusionId, frameId, true, frameMark(reason));
}

bool Processor::setFrameInvalid(int fusionId, int frameId, int reason)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    return m_pSLAM->setFrameValidFlag(fusionId, frameId, false, frameMark(reason));
}

// entryIndex is a position in m_chosenVoxels, which extractVoxels fills for kind 2. The flag goes
// into that list and into the origin set, so both stay in step. The manager is not needed for
// this, hence its absence is logged without ending the call.
void Processor::setChosenVoxelFlag(std::uint64_t entryIndex, bool flag)
{
    if (!m_pSLAM)
        NL_ERROR << "m_pSLAM is nullptr!";
    if (entryIndex >= m_chosenVoxels.size()) {
        NL_ERROR << "chosen voxel index out of range: " << static_cast<unsigned long long>(entryIndex)
                 << ", voxels: " << m_chosenVoxels.size();
        return;
    }
    if (!m_allVoxels) {
        NL_ERROR << "m_allVoxels is nullptr!";
        return;
    }
    AS::PointVoxels<float>::VoxelEntry& entry = m_chosenVoxels[static_cast<std::size_t>(entryIndex)];
    entry.second = static_cast<std::uint8_t>(flag);
    m_allVoxels->setFlag(entry.first, entry.second);
}

// Finds each point's voxel from its coordinates in the set that m_voxelMode selects; modes other
// than 1 and 2 change nothing. No pose is applied, so the cloud must already lie in the
// coordinates of the set.
void Processor::setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud,
                                      const std::vector<std::pair<int, bool>>& flags)
{
    if (!m_pSLAM)
        NL_ERROR << "m_pSLAM is nullptr!";
    AS::PointVoxels<float>* voxels = nullptr;
    if (m_voxelMode == 1)
        voxels = m_frameVoxels.get();
    else if (m_voxelMode == 2)
        voxels = m_allVoxels.get();
    if (!voxels || !cloud)
        return;
    const float scale = voxels->keyScale();
    const int count = cloud->GetPointCount();
    // A flag belongs to a voxel, not to a point: with (4, true) followed by (7, false) and both
    // points in one voxel, the voxel ends up with false.
    for (const std::pair<int, bool>& entry : flags) {
        if (entry.first < 0 || entry.first >= count)
            continue;
        const DIZ::Vector3 p = cloud->GetPointCoord(entry.first);
        // The key is formed from float coordinates, as chosenPointFrames does, so that both arrive
        // at the same voxel for the same point.
        const std::uint64_t key = AS::PointVoxels<float>::Key(static_cast<float>(p.x), static_cast<float>(p.y),
                                                              static_cast<float>(p.z), scale);
        voxels->setFlag(key, static_cast<std::uint8_t>(entry.second));
    }
}

// Counterpart of addFrameToVoxels. The cloud is the untransformed one and the pose travels with
// it, whereas adding transforms a copy first. Mode 0 passes through the switch without effect.
void Processor::removeFramePoints(int mode, int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud,
                                  const DIZ::Matrix4x4* pose)
{
    if (!m_pSLAM)
        NL_ERROR << "m_pSLAM is nullptr!";
    if (!cloud || !pose) {
        NL_ERROR << "pc is nullptr or poseMat is nullptr!";
        return;
    }
    switch (mode) {
    case 1: {
        if (!m_frameVoxels)
            return;
        m_frameVoxels->remove(frameIndex, *cloud, pose);
        // Erases every cached cloud of this frame, since adding a frame twice stores two entries.
        m_multiFrameClouds.erase(std::remove_if(m_multiFrameClouds.begin(), m_multiFrameClouds.end(),
                                                [frameIndex](const std::pair<int, DIZ::PointCloud>& entry) {
                                                    return entry.first == frameIndex;
                                                }),
                                 m_multiFrameClouds.end());
        // The first cloud still cached is taken out and added once more. Its pose is null because
        // addFrameToVoxels cached it already transformed; passing a pose would move it twice.
        if (!m_multiFrameClouds.empty()) {
            const std::pair<int, DIZ::PointCloud>& first = m_multiFrameClouds.front();
            m_frameVoxels->remove(first.first, first.second, nullptr);
            m_frameVoxels->add(first.first, first.second, nullptr);
        }
        break;
    }
    case 2:
        if (m_allVoxels)
            m_allVoxels->remove(frameIndex, *cloud, pose);
        break;
    case 3:
        if (m_playbackVoxels)
            m_playbackVoxels->remove(frameIndex, *cloud, pose);
        break;
    default:
        break;
    }
}

void Processor::removeFramePoints(int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    removeFramePoints(m_voxelMode, frameIndex, cloud, pose);
}

} // namespace nl
