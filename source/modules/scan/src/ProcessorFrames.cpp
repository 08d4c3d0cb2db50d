// Frame queries and the voxel sets of frame editing: reading the stored
// frames of a scan, merging them into the origin, frame-edit and playback
// sets, and the small cloud and marker queries of the scan document.

#include "Processor.h"

#include "DIZWrapper.h"
#include "GeometryTransform.h"
#include "LogRecord.h"
#include "Manager.h"
#include "ModelProcess.h"
#include "UtilModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <set>

namespace nl {

namespace {

// Frames with more points than this are good enough to estimate the point
// density that sizes a voxel set.
constexpr int kDensityFramePoints = 1000;
// Voxel sets are sized at twice the density, so this floor keeps their voxel size at 0.2 or more.
constexpr double kMinDensity = 0.1;
// Grid step of the frame clouds read to estimate the density.
constexpr int kDensityCloudMode = 2;
constexpr int kDensityNeighbours = 5;

// Density d from 0.1 by the library's estimate; false when the estimate
// fails. A result below 0.1 (or not a finite number) counts as 0.1.
bool estimateDensity(const DIZ::PointCloud& cloud, double& d)
{
    // On failure d may hold whatever the library left in it, so a caller that goes on must reset
    // it, as addFrameToVoxels does.
    d = kMinDensity;
    if (!AS::DIZWrapper::CalcPointCloudDensity(cloud, nullptr, d, kDensityNeighbours))
        return false;
    // The finite test is needed besides the comparison, because NaN < 0.1 is false and NaN would
    // otherwise pass. So 0.04 becomes 0.1 while 0.25 stays.
    if (!std::isfinite(d) || d < kMinDensity)
        d = kMinDensity;
    return true;
}

} // namespace

// Both results are pure half turns about the origin. Unrotated, (1, 2, 3) becomes (-1, 2, -3);
// rotated, it becomes (-2, -1, -3). Each matrix is symmetric and its own inverse, so applying it
// twice restores the point.
DIZ::Matrix4x4 Processor::deviceAxisMatrix(bool rotated)
{
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
    if (rotated) {
        m(0, 0) = 0.0;
        m(0, 1) = -1.0;
        m(1, 0) = -1.0;
        m(1, 1) = 0.0;
        m(2, 2) = -1.0;
    } else {
        m(0, 0) = -1.0;
        m(2, 2) = -1.0;
    }
    return m;
}

// Without a manager the list is emptied, so that a caller never reads entries of an earlier query.
void Processor::frameList(std::vector<AS::SLAM::FrameIndex>& list, bool flag) const
{
    if (!m_pSLAM) {
        list.clear();
        return;
    }
    m_pSLAM->getFrameIndices(list, flag, false);
}

// The cloud comes without its pose applied; the pose is handed out beside it, which is the pair
// addFrameToVoxels and removeFramePoints expect.
bool Processor::framePointCloud(int fusionId, int frameId, DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose,
                                int mode) const
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    return m_pSLAM->getFramePointCloud(fusionId, frameId, m_textureOn != 0, mode, cloud, pose);
}

bool Processor::framePose(int fusionId, int frameId, DIZ::Matrix4x4& pose) const
{
    if (!m_pSLAM)
        return false;
    return m_pSLAM->getFramePose(fusionId, frameId, pose);
}

bool Processor::frameRGB(int fusionId, int frameId, cv::Mat& image) const
{
    if (!m_pSLAM)
        return false;
    return m_pSLAM->getFrameRGB(fusionId, frameId, image, false);
}

bool Processor::addFrameToVoxels(int kind, int frameIndex, std::shared_ptr<DIZ::PointCloud> cloud,
                                 const DIZ::Matrix4x4* pose)
{
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return false;
    }
    if (!cloud || !pose) {
        NL_ERROR << "pc is empty or poseMat is nullptr!";
        return false;
    }
    // Works on a copy, since the caller's shared cloud has to stay untransformed for a later
    // removeFramePoints with the same pose.
    DIZ::PointCloud moved = *cloud;
    if (!AS::ModelProcess::Transform(moved, *pose, 1)) {
        // An unusable pose would put the frame's points in the wrong place.
        NL_ERROR << "Failed to transform the frame point cloud! frame: " << frameIndex;
        return false;
    }

    switch (kind) {
    case 0:
    case 2:
        // The origin set is created by the first frame added to it, and again after
        // releaseAllVoxels or a successful removeInvalidVoxelPoints. The other two sets must exist
        // already, built by buildMultiFrameVoxels or buildPlaybackVoxels; otherwise adding returns
        // false.
        if (!m_allVoxels) {
            std::vector<AS::SLAM::FrameIndex> list;
            m_pSLAM->getFrameIndices(list, true, true);
            double d = kMinDensity;
            for (const AS::SLAM::FrameIndex& record : list) {
                if (record.mFlag == 0)
                    continue;
                DIZ::PointCloud frame;
                DIZ::Matrix4x4 framePose;
                if (!m_pSLAM->getFramePointCloud(record.mFusionId, record.mFrameId, m_textureOn != 0,
                                                 kDensityCloudMode, frame, framePose))
                    continue;
                // The first flagged frame with more than 1000 points decides the density; one with
                // exactly 1000 is passed over.
                if (frame.GetPointCount() <= kDensityFramePoints)
                    continue;
                // A failed estimate also ends the search, with the floor value instead of a try on
                // the next frame.
                if (!estimateDensity(frame, d))
                    d = kMinDensity;
                break;
            }
            // A density of 0.25 gives 0.5; without a suitable frame 0.1 gives 0.2. The value is
            // kept in a member because buildMultiFrameVoxels sizes its set with it.
            m_voxelSize = static_cast<float>(2.0 * d);
            m_allVoxels = std::make_unique<AS::PointVoxels<float>>(m_voxelSize, m_textureOn != 0, true, 1);
            m_voxelMode = 2;
        }
        return m_allVoxels->add(frameIndex, moved, nullptr);
    case 1:
        if (!m_frameVoxels)
            return false;
        {
            // The set has to read the cloud before it is moved into the cache. The cache entry is
            // made even when add reports false, and removeFramePoints later erases it by frame
            // index.
            const bool added = m_frameVoxels->add(frameIndex, moved, nullptr);
            m_multiFrameClouds.emplace_back(frameIndex, std::move(moved));
            return added;
        }
    case 3:
        if (!m_playbackVoxels)
            return false;
        return m_playbackVoxels->add(frameIndex, moved, nullptr);
    default:
        return false;
    }
}

// Only kind 2 keeps the voxel list, as m_chosenVoxels for setChosenVoxelFlag; extracting again
// therefore renews the meaning of its indices. The lists of the other kinds are thrown away. If
// the set does not exist, cloud is left as passed in.
void Processor::extractVoxels(int kind, DIZ::PointCloud& cloud)
{
    if (!m_pSLAM)
        NL_ERROR << "m_pSLAM is nullptr!";
    std::vector<AS::PointVoxels<float>::VoxelEntry> scratch;
    switch (kind) {
    case 1:
        if (m_frameVoxels)
            m_frameVoxels->extract(cloud, scratch);
        break;
    case 2:
        if (m_allVoxels)
            m_allVoxels->extract(cloud, m_chosenVoxels);
        break;
    case 3:
        if (m_playbackVoxels)
            m_playbackVoxels->extract(cloud, scratch);
        break;
    default:
        break;
    }
}

// Creates the playback set empty and sized by the same density rule as the origin set; frames
// enter it through addFrameToVoxels with kind 3. An early return leaves no playback set and the
// voxel mode unchanged.
void Processor::buildPlaybackVoxels()
{
    m_playbackVoxels.reset();
    if (!m_pSLAM) {
        NL_ERROR << "m_pSLAM is nullptr!";
        return;
    }
    std::vector<AS::SLAM::FrameIndex> list;
    m_pSLAM->getFrameIndices(list, false, true);
    if (list.empty()) {
        NL_ERROR << "Failed to get the frame list!";
        return;
    }
    double d = kMinDensity;
    for (const AS::SLAM::FrameIndex& record : list) {
        if (record.mFlag == 0)
            continue;
        DIZ::PointCloud frame;
        DIZ::Matrix4x4 framePose;
        if (!m_pSLAM->getFramePointCloud(record.mFusionId, record.mFrameId, m_textureOn != 0, kDensityCloudMode,
                                         frame, framePose)) {
            NL_ERROR << "Failed to get the current frame point cloud! mFusionId: " << record.mFusionId
                     << ", mFrameId: " << record.mFrameId << ".";
            continue;
        }
        if (frame.GetPointCount() <= kDensityFramePoints)
            continue;
        // Unlike in addFrameToVoxels, a failed estimate gives up the set. A list without any
        // suitable frame still builds one, of size 0.2.
        if (!estimateDensity(frame, d)) {
            NL_ERROR << "Failed to calculate point density!";
            return;
        }
        break;
    }
    m_playbackVoxels = std::make_unique<AS::PointVoxels<float>>(static_cast<float>(2.0 * d), m_textureOn != 0, true,
                                                                std::numeric_limits<std::uint64_t>::max());
    m_voxelMode = 3;
}

// Relies on m_voxelSize, so the origin set has to be created first. The cached clouds are cleared
// with the old set because they mirror its content.
void Processor::buildMultiFrameVoxels()
{
    m_frameVoxels.reset();
    m_multiFrameClouds.clear();
    m_frameVoxels = std::make_unique<AS::PointVoxels<float>>(m_voxelSize, m_textureOn != 0, true, 10);
    m_voxelMode = 1;
}

// The map copy goes with the set it was taken from. m_chosenVoxels is left filled, which is why
// setChosenVoxelFlag checks m_allVoxels before using an entry.
void Processor::releaseAllVoxels()
{
    m_voxelMapCopy.clear();
    m_allVoxels.reset();
    m_voxelMode = 0;
}

// Mode 2 makes the origin set the current one again, even if it does not exist; users of the mode
// test the pointer as well.
void Processor::releasePlaybackVoxels()
{
    m_playbackVoxels.reset();
    m_voxelMode = 2;
}

void Processor::releaseMultiFrameVoxels()
{
    m_frameVoxels.reset();
    m_multiFrameClouds.clear();
    m_voxelMode = 2;
}

// chosenPointFrames searches this snapshot and not the live set, so frames added or removed
// afterwards show up there only after another copy.
void Processor::copyVoxelMap()
{
    m_voxelMapCopy.clear();
    if (m_allVoxels)
        m_voxelMapCopy = m_allVoxels->voxelMap();
}

void Processor::chosenPointFrames(std::shared_ptr<DIZ::PointCloud> cloud, std::vector<int>& frames)
{
    if (!m_pSLAM)
        NL_ERROR << "m_pSLAM is nullptr!";
    frames.clear();
    if (!m_allVoxels || !cloud)
        return;
    // Keys are formed with the live set's scale but looked up in the copy, so both must stem from
    // the same set.
    const float scale = m_allVoxels->keyScale();
    const std::vector<float>& xs = *cloud->GetCoordXList();
    const std::vector<float>& ys = *cloud->GetCoordYList();
    const std::vector<float>& zs = *cloud->GetCoordZList();
    const std::size_t count = std::min(xs.size(), std::min(ys.size(), zs.size()));
    // The ordered set merges frames seen through several voxels: {2, 5} and {1, 5} come out as 1,
    // 2, 5.
    std::set<int> found;
    for (std::size_t i = 0; i < count; ++i) {
        const auto voxel = m_voxelMapCopy.find(AS::PointVoxels<float>::Key(xs[i], ys[i], zs[i], scale));
        if (voxel != m_voxelMapCopy.end())
            found.insert(voxel->second.frames.begin(), voxel->second.frames.end());
    }
    frames.assign(found.begin(), found.end());
}

bool Processor::gridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices,
                           std::vector<AS::GridCoord>& coords) const
{
    if (!gridCloud || indices.empty())
        return false;
    return AS::ModelProcess::GetGridCoords(*gridCloud, indices, coords);
}

DIZ::Vector3 Processor::previewCacheExtent() const
{
    // Only the shared pointer is copied under the lock. The cloud stays alive through it while the
    // box is computed unlocked, even if loadStage replaces the member meanwhile.
    std::shared_ptr<DIZ::PointCloud> cloud;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        cloud = m_previewCacheCloud;
    }
    if (!cloud)
        return DIZ::Vector3();
    const int n = cloud->GetPointCount();
    // The step grows with the cloud: 10000 points use 2, 2199999 use 10 and 2200000 use 220.
    int step = 0;
    if (n <= 10000)
        step = 2;
    else if (n < 2200000)
        step = 10;
    else
        step = n / 10000;
    DIZ::Vector3 min;
    DIZ::Vector3 max;
    AS::ModelProcess::ComputeAABB(*cloud, min, max, step, true);
    return max - min;
}

void Processor::fusedMarkerLists(std::vector<DIZ::Vector3>& points, std::vector<DIZ::Vector3>& normals) const
{
    points.clear();
    normals.clear();
    if (m_fusedMarkers.empty())
        return;
    AS::MarkerPoint::GetPointList(m_fusedMarkers, points);
    AS::MarkerPoint::GetNormalList(m_fusedMarkers, normals);
}

bool Processor::markerDatasets(AS::FrameMarkerDatasets& out) const
{
    out = m_markerDatasets;
    return true;
}

std::shared_ptr<DIZ::PointCloud> Processor::pointsToCloud(const std::vector<float>& points) const
{
    if (points.empty())
        return std::make_shared<DIZ::PointCloud>();
    // Points are x, y, z triples; an incomplete one at the end is dropped, so 7 floats give 2
    // points.
    const std::size_t count = points.size() / 3;
    auto cloud = std::make_shared<DIZ::PointCloud>(true);
    cloud->Reserve(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const DIZ::Vector3 p(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        // For the point (3, 0, 4) the length is 5 and the normal (-0.6, 0, -0.8).
        const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // The unit vector towards the sensor; a point at the sensor origin
        // (an empty device sample) has no direction and gets a zero normal.
        DIZ::Vector3 normal;
        if (length > 0.0 && std::isfinite(length))
            normal = DIZ::Vector3(-p.x / length, -p.y / length, -p.z / length);
        cloud->InsertPoint(p, normal);
    }
    // The turn is about the origin, where the sensor sits, so the sensor keeps its place.
    if (util::modelIndexFromSerial(m_scannerName) == kAxisFlippedModel)
        DIZ::TransformPointCloud(*cloud, deviceAxisMatrix(Processor::globalRotationSwitch()));
    return cloud;
}

} // namespace nl
