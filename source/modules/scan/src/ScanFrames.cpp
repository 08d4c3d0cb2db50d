/*
 * Translates marker sets, frame lists and voxel edits between the facade's records and those of
 * the processor, which holds the scan data itself. The state kept here is the cached frame list,
 * m_frameIndices: getFrameListInfos and getValidFrames refill it, and the operations that take a
 * list index look up the frame's fusion and frame ids in it. A listing therefore has to come
 * first, and an index is good only until the next listing. The voxel operations mostly forward,
 * with a range check or a flag conversion where the two sides differ.
 */
#include "Scan.h"

#include "LogRecord.h"

#include "FrameMarkerDatasets.h"
#include "GeometryEdit.h"
#include "PointCloud.h"

#include <string>
#include <utility>

namespace nl {

// ---- Markers ----------------------------------------------------------------

void Scan::setGlobalMarkers(const MarkerFramework& framework)
{
    // Position and normal are carried over, while the id and tag of a framework point are not.
    // Each landmark gets the same two attribute values, and an empty framework still hands the
    // processor an empty list.
    std::vector<AS::MarkerPoint> landmarks;
    landmarks.reserve(framework.points.size());
    for (const MarkerFrameworkPoint& point : framework.points) {
        AS::MarkerPoint marker;
        marker.x = point.position.x;
        marker.y = point.position.y;
        marker.z = point.position.z;
        marker.nx = point.normal.x;
        marker.ny = point.normal.y;
        marker.nz = point.normal.z;
        marker.attribute0 = 1.0f;
        marker.attribute1 = 3.0f;
        landmarks.push_back(marker);
    }
    m_processor.setCustomLandmarks(std::move(landmarks));
}

void Scan::appendDatasets(const AS::FrameMarkerDatasets& datasets, MarkerFramework& out)
{
    // The kind is overwritten even when out already holds points, whereas the points are added
    // behind the existing ones. A caller who wants only this set passes an empty framework.
    out.kind = static_cast<std::int32_t>(datasets.kind);
    out.points.reserve(out.points.size() + datasets.markers.size());
    for (const AS::FrameMarker& marker : datasets.markers) {
        MarkerFrameworkPoint point;
        point.id = marker.id;
        point.position = DIZ::Vector3(static_cast<float>(marker.position[0]), static_cast<float>(marker.position[1]),
                                      static_cast<float>(marker.position[2]));
        point.normal = DIZ::Vector3(static_cast<float>(marker.normal[0]), static_cast<float>(marker.normal[1]),
                                    static_cast<float>(marker.normal[2]));
        point.tag = 0;
        out.points.push_back(point);
    }
}

AS::FrameMarkerDatasets Scan::toDatasets(const MarkerFramework& framework)
{
    AS::FrameMarkerDatasets datasets;
    datasets.version = 1;
    // Only the low eight bits of the kind are stored, so 2 stays 2 and -1 becomes 255. The flag
    // below is taken from the kind before this masking.
    datasets.kind = static_cast<std::uint32_t>(framework.kind) & 0xFFu;
    datasets.flag = framework.kind == 0;
    datasets.markers.reserve(framework.points.size());
    for (const MarkerFrameworkPoint& point : framework.points) {
        AS::FrameMarker marker;
        marker.state = 0;
        // Framework ids are not written, so a set that is exported and imported again comes back
        // with id -1 on its points. The tag is written, but appendDatasets sets it to 0 on the way
        // in.
        marker.id = -1;
        marker.weight = 1.0f;
        marker.tag = static_cast<std::uint32_t>(point.tag);
        marker.position[0] = point.position.x;
        marker.position[1] = point.position.y;
        marker.position[2] = point.position.z;
        marker.normal[0] = point.normal.x;
        marker.normal[1] = point.normal.y;
        marker.normal[2] = point.normal.z;
        datasets.markers.push_back(marker);
    }
    return datasets;
}

bool Scan::getMarkerFramework(MarkerFramework& out)
{
    // The result is true even when the processor has no markers; the caller tells that case by out
    // gaining no points.
    AS::FrameMarkerDatasets datasets;
    m_processor.markerDatasets(datasets);
    appendDatasets(datasets, out);
    return true;
}

void Scan::appendFusedMarkers(const std::vector<DIZ::Vector3>& positions, const std::vector<DIZ::Vector3>& normals,
                              MarkerFramework& out)
{
    // Set before the length check, so lists of different lengths still leave kind at 0 while the
    // points stay as they were.
    out.kind = 0;
    if (positions.size() != normals.size()) {
        return;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        MarkerFrameworkPoint point;
        point.id = -1;
        point.position = positions[i];
        point.normal = normals[i];
        point.tag = 0;
        out.points.push_back(point);
    }
}

void Scan::getFusedMarkers(MarkerFramework& out)
{
    std::vector<DIZ::Vector3> positions;
    std::vector<DIZ::Vector3> normals;
    m_processor.fusedMarkerLists(positions, normals);
    appendFusedMarkers(positions, normals, out);
}

bool Scan::importMarkerFramework(const std::string& path, MarkerFramework& out)
{
    // Reading into a local set keeps out unchanged when the import fails.
    AS::FrameMarkerDatasets datasets;
    std::string error;
    if (!datasets.Import(path, &error)) {
        NL_WARN << "import marker framework failed: " << error;
        return false;
    }
    appendDatasets(datasets, out);
    return true;
}

bool Scan::exportMarkerFramework(const std::string& path, const MarkerFramework& framework)
{
    return m_processor.exportMarkerFramework(path, toDatasets(framework));
}

// ---- Frame list -------------------------------------------------------------

const AS::SLAM::FrameIndex* Scan::frameAt(int listIndex) const
{
    // With five cached entries, 0 to 4 pass while -1 and 5 are logged and refused. An empty cache
    // refuses every index.
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= m_frameIndices.size()) {
        NL_WARN << "frame list index out of range: " << listIndex << " of " << m_frameIndices.size();
        return nullptr;
    }
    // Points into the cached vector, so it must not be held across a new listing, which clears
    // that vector.
    return &m_frameIndices[static_cast<std::size_t>(listIndex)];
}

void Scan::getFrameListInfos(std::vector<FrameListInfo>& out, bool flag)
{
    // The old entries go first, so after an empty listing earlier indices no longer resolve to a
    // frame.
    m_frameIndices.clear();
    m_processor.frameList(m_frameIndices, flag);
    if (m_frameIndices.empty()) {
        NL_WARN << "get frame list infos is empty!";
        return;
    }
    out.reserve(out.size() + m_frameIndices.size());
    for (std::size_t i = 0; i < m_frameIndices.size(); ++i) {
        FrameListInfo info;
        info.fusionId = 0;
        // The id given out is the position in the list, which is what frameAt expects, and not the
        // engine's own frame id. The third entry gets frameId 2 and the name "frame_2", whatever
        // its mFrameId is.
        info.frameId = static_cast<std::int32_t>(i);
        info.flag = m_frameIndices[i].mFlag;
        info.name = "frame_" + std::to_string(i);
        out.push_back(std::move(info));
    }
}

std::map<int, FrameListInfo> Scan::getValidFrames()
{
    std::vector<FrameListInfo> scratch;
    // Called for its effect on the cache, and the list it builds is dropped. Indices from an
    // earlier listing now refer to this new one.
    getFrameListInfos(scratch, false);
    std::map<int, FrameListInfo> frames;
    for (std::size_t i = 0; i < m_frameIndices.size(); ++i) {
        const AS::SLAM::FrameIndex& index = m_frameIndices[i];
        if (index.mState == AS::SLAM::FrameIndex::kStateRegistered) {
            FrameListInfo info;
            // Here the engine's own ids are filled in, the ones getFramePose and getFrameRGB pass
            // on. The flag and name keep their defaults.
            info.fusionId = index.mFusionId;
            info.frameId = index.mFrameId;
            // The key is the position in the full list, so skipped frames leave gaps: if only
            // entries 0 and 2 are registered, the keys are 0 and 2, and both work as list indices.
            frames.emplace(static_cast<int>(i), std::move(info));
        }
    }
    return frames;
}

bool Scan::getFramePointCloud(int listIndex, std::shared_ptr<DIZ::PointCloud>& cloud, DIZ::Matrix4x4& pose, int mode)
{
    const AS::SLAM::FrameIndex* index = frameAt(listIndex);
    if (!index) {
        return false;
    }
    // A fresh cloud: a cloud the caller shares with others is never changed.
    auto frameCloud = std::make_shared<DIZ::PointCloud>();
    if (!m_processor.framePointCloud(index->mFusionId, index->mFrameId, *frameCloud, pose, mode)) {
        return false;
    }
    // The caller's pointer is replaced only after success. The pose has no such buffer, since the
    // processor gets the caller's matrix directly.
    cloud = std::move(frameCloud);
    return true;
}

bool Scan::getFramePose(const FrameListInfo& entry, DIZ::Matrix4x4& pose)
{
    // Uses the ids in the entry as they are, without looking at the cached list.
    return m_processor.framePose(entry.fusionId, entry.frameId, pose);
}

bool Scan::getFrameRGB(const FrameListInfo& entry, cv::Mat& image)
{
    return m_processor.frameRGB(entry.fusionId, entry.frameId, image);
}

void Scan::setFrameInvalid(int listIndex, int mark)
{
    // frameAt would refuse the index too; this check gives an empty list its own warning.
    if (m_frameIndices.empty()) {
        NL_WARN << "frame list indices is empty!";
        return;
    }
    if (const AS::SLAM::FrameIndex* index = frameAt(listIndex)) {
        m_processor.setFrameInvalid(index->mFusionId, index->mFrameId, mark);
    }
}

void Scan::setFrameValid(int listIndex, int mark)
{
    if (m_frameIndices.empty()) {
        NL_WARN << "frame list indices is empty!";
        return;
    }
    if (const AS::SLAM::FrameIndex* index = frameAt(listIndex)) {
        m_processor.setFrameValid(index->mFusionId, index->mFrameId, mark);
    }
}

bool Scan::removeFramePointsByIndices(int listIndex, const std::vector<int>& pointIndices)
{
    const AS::SLAM::FrameIndex* index = frameAt(listIndex);
    if (!index) {
        return false;
    }
    return m_processor.removeFramePointsByIndices(index->mFusionId, index->mFrameId, pointIndices);
}

bool Scan::removeFramePointsByGrids(int listIndex, const std::vector<AS::GridCoord>& coords)
{
    // No coordinates means nothing to remove, and this is answered before the lookup, so a bad
    // index is not logged in that case.
    if (coords.empty()) {
        return false;
    }
    const AS::SLAM::FrameIndex* index = frameAt(listIndex);
    if (!index) {
        return false;
    }
    const std::vector<AS::GridCoord> grid(coords.begin(), coords.end());
    return m_processor.removeFramePointsByGrids(index->mFusionId, index->mFrameId, grid);
}

bool Scan::indicesToGridCoords(std::shared_ptr<DIZ::PointCloud> gridCloud, const std::vector<int>& indices,
                               std::vector<AS::GridCoord>& out)
{
    if (!gridCloud || indices.empty()) {
        NL_WARN << "indices list is empty or pointCloud is nullptr!";
        out.clear();
        return false;
    }
    std::vector<AS::GridCoord> coords;
    const bool ok = m_processor.gridCoords(gridCloud, indices, coords);
    // The old content of out is replaced even when the conversion fails, so a false result can
    // come with whatever coordinates were produced up to then.
    out.clear();
    out.reserve(indices.size());
    out.insert(out.end(), coords.begin(), coords.end());
    return ok;
}

void Scan::getChosenPointIndices(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& chosen,
                                 std::vector<int>& out)
{
    if (!cloud) {
        NL_WARN << "get chosen points failed!";
        return;
    }
    // The reduction below works in place, so it runs on a copy and the caller's cloud keeps its
    // points.
    auto picked = std::make_shared<DIZ::PointCloud>(*cloud);
    // The set yields ascending indices without duplicates: choosing 5, 1 and 5 gives 1, 5.
    const std::vector<int> keep(chosen.begin(), chosen.end());
    // A nonzero result means failure, and out is then left as the caller passed it.
    if (DIZ::KeepPointCloudElements(*picked, keep) != 0) {
        NL_WARN << "get chosen points failed!";
        return;
    }
    m_processor.chosenPointFrames(picked, out);
}

void Scan::mapCloudPoints(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result,
                          std::vector<int>& out)
{
    removedPointIndices(std::move(base), std::move(result), out);
}

// ---- Voxel sets ---------------------------------------------------------------

bool Scan::addFrameToVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    return m_processor.addFrameToVoxels(kind, frameId, std::move(cloud), pose);
}

bool Scan::addFrameToVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    // The processor's current voxel mode stands in for the kind, read at the time of the call.
    return m_processor.addFrameToVoxels(m_processor.voxelMode(), frameId, std::move(cloud), pose);
}

void Scan::removeFrameFromVoxels(int kind, int frameId, std::shared_ptr<DIZ::PointCloud> cloud,
                                 const DIZ::Matrix4x4* pose)
{
    // Kinds 1 to 3 are accepted; another value is ignored without a log entry.
    if (kind < 1 || kind > 3) {
        return;
    }
    m_processor.removeFramePoints(kind, frameId, std::move(cloud), pose);
}

void Scan::removeFrameFromVoxels(int frameId, std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Matrix4x4* pose)
{
    m_processor.removeFramePoints(frameId, std::move(cloud), pose);
}

void Scan::extractVoxels(int kind, DIZ::PointCloud& cloud)
{
    if (kind < 1 || kind > 3) {
        return;
    }
    m_processor.extractVoxels(kind, cloud);
}

void Scan::extractVoxels(DIZ::PointCloud& cloud)
{
    // Goes through the checked overload, so a current mode outside 1 to 3 leaves the cloud
    // untouched.
    extractVoxels(m_processor.voxelMode(), cloud);
}

void Scan::setVoxelFlag(std::uint64_t voxelIndex, bool flag)
{
    // The flag is passed on unchanged, so true marks the voxel itself. In setVoxelFlagsByPoints
    // true means kept, the opposite sense.
    m_processor.setChosenVoxelFlag(voxelIndex, flag);
}

void Scan::setVoxelFlagsByPoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::vector<std::pair<int, bool>>& flags)
{
    // Callers pass {point index, kept}; the voxel sets mark a removed voxel
    // with flag 1, which the removal through invalid voxels collects.
    std::vector<std::pair<int, bool>> removed;
    removed.reserve(flags.size());
    // The index stays and the flag is inverted: {4, true} becomes {4, false}, and {9, false}
    // becomes {9, true}, which marks the voxel of point 9 as removed.
    for (const std::pair<int, bool>& entry : flags)
        removed.emplace_back(entry.first, !entry.second);
    m_processor.setVoxelFlagsByPoints(std::move(cloud), removed);
}

void Scan::rebuildVoxelKeys()
{
    m_processor.copyVoxelMap();
}

bool Scan::removePointCloudByIndexFlags(const std::vector<int>& framePositions, int mode)
{
    // Works from the voxel flags, so they have to be set before this call.
    return m_processor.removeInvalidVoxelPoints(framePositions, mode);
}

void Scan::buildFrameVoxels()
{
    m_processor.buildPlaybackVoxels();
}

void Scan::releaseFrameVoxels()
{
    m_processor.releasePlaybackVoxels();
}

void Scan::buildEditVoxels()
{
    m_processor.buildMultiFrameVoxels();
}

void Scan::releaseEditVoxels()
{
    m_processor.releaseMultiFrameVoxels();
}

void Scan::releaseFrameEditData()
{
    m_processor.releaseAllVoxels();
}

int Scan::getVoxelKind()
{
    // The same value serves as the kind in the addFrameToVoxels and extractVoxels overloads that
    // take none.
    return m_processor.voxelMode();
}

} // namespace nl
