/*
 * Implements the point-cloud operations: thinning, outlier and overlap detection, smoothing,
 * deletion, meshing and placement. An operation that returns a cloud through out builds it
 * separately and assigns it only on success, so the input stays as it was and out is never half
 * finished. The detect calls return index sets that can be passed on to deletePoints. localSmooth
 * and moveBottomCenterTo instead edit the caller's cloud, and localSmooth needs a successful
 * initNNQuery on the same cloud first. Pitch requests go through pointPitch, which remembers its
 * last result.
 */
#include "PointCloudHandlerConcrete.h"

#include "PostProcessProgress.h"

#include "DIZWrapper.h"
#include "ModelProcess.h"

#include "ConsolidatePointCloud.h"
#include "GeometryEdit.h"
#include "GeometryTransform.h"
#include "Matrix4x4.h"
#include "PointCloudInfo.h"
#include "PointCloudNormal.h"
#include "SamplePointCloud.h"

#include "LogRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nl {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Boxes of clouds above this size are taken from every tenth point.
constexpr int kSampledBoxMinPoints = 100000;

std::shared_ptr<DIZ::PointCloud> copyOf(const DIZ::PointCloud& cloud)
{
    return std::shared_ptr<DIZ::PointCloud>(DIZ::CopyPointCloud(cloud));
}

// Neighbours the point pitch is measured over.
constexpr int kPitchNeighbours = 5;

// A digest of the cloud's coordinates, bit for bit (invalid points' NaN
// included), and of their count.
std::uint64_t coordinateDigest(const DIZ::PointCloud& cloud)
{
    // The point count seeds the hash, and the lists follow in the fixed order x, y, z, so a value
    // that moves from one axis to another also changes the sequence being hashed.
    std::uint64_t h = 0xcbf29ce484222325ull ^ static_cast<std::uint64_t>(cloud.GetPointCount());
    for (const std::vector<float>* list : {cloud.GetCoordXList(), cloud.GetCoordYList(), cloud.GetCoordZList()}) {
        for (const float v : *list) {
            std::uint32_t bits = 0;
            // The bits are copied rather than the floats compared, because NaN never equals
            // itself; equal NaN bits hash alike, while 0.0 and -0.0 hash differently.
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 0x100000001b3ull;
            // Multiplication carries changes only towards the higher bits; this shift brings them
            // back down so that they affect the low bits too.
            h ^= h >> 29;
        }
    }
    return h;
}

// True when every index lies inside a cloud of count points.
template <typename Container>
bool indicesInside(const Container& indices, int count)
{
    // An empty list passes, so callers for which empty is an error must test that themselves, as
    // deletePoints does.
    return std::all_of(indices.begin(), indices.end(), [count](int i) { return i >= 0 && i < count; });
}

} // namespace

PointCloudHandlerConcrete::PointCloudHandlerConcrete()
{
    registerNlResultMetaType();
    AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log");
}

PointCloudHandlerConcrete::~PointCloudHandlerConcrete() = default;

// Thins the cloud with a grid of the given pitch. The sampler only lists the indices to keep; the
// copy is made after it is known that some points will go.
NlResult PointCloudHandlerConcrete::gridSample(std::shared_ptr<DIZ::PointCloud> cloud, float pitch,
                                               std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!cloud) {
        return FAILED;
    }
    // The cloud parameter is held by value, so this reset cannot destroy the input even when the
    // caller passes the same pointer as cloud and out.
    out.reset();
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.start(2, 1);
    std::vector<int> kept;
    if (DIZ::SamplePointCloud::GridSample(*cloud, static_cast<double>(pitch), kept) != 0) {
        return FAILED;
    }
    // Keeping every point means that the grid removed nothing, which is reported as its own result
    // with out left empty.
    if (static_cast<int>(kept.size()) == cloud->GetPointCount()) {
        NL_DEBUG << "The pitch is too small and no points are deleted.%1" << 0;
        return PITCH_TOO_SMALL;
    }
    std::shared_ptr<DIZ::PointCloud> copy = copyOf(*cloud);
    progress.setStage(2);
    if (DIZ::KeepPointCloudElements(*copy, kept) != 0) {
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::geometrySimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                                                     std::shared_ptr<DIZ::PointCloud>& out)
{
    return simplify(cloud, targetPointCount, 1, out);
}

NlResult PointCloudHandlerConcrete::uniformSimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                                                    std::shared_ptr<DIZ::PointCloud>& out)
{
    return simplify(cloud, targetPointCount, 0, out);
}

// Shared body of geometrySimplify (mode 1) and uniformSimplify (mode 0). The cloud comes in by
// reference, but it refers to the wrapper's own by-value parameter, so resetting out cannot
// release it. A new caller must keep that property.
NlResult PointCloudHandlerConcrete::simplify(const std::shared_ptr<DIZ::PointCloud>& cloud, int targetPointCount,
                                             int mode, std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!cloud) {
        return FAILED;
    }
    out.reset();
    // Only a target above the current count is refused: with 1000 points, 1001 is too large while
    // 1000 goes on to the sampler.
    if (cloud->GetPointCount() < targetPointCount) {
        NL_DEBUG << "The simplified target points should be less than the total points of the current point "
                    "clouds.";
        return TARGET_POINT_COUNT_TOO_LARGE;
    }
    auto sample = std::make_shared<DIZ::PointCloud>();
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.start(3, 2);
    const bool ok = AS::DIZWrapper::SamplePointCloud(targetPointCount, mode, *cloud, *sample, nullptr, nullptr);
    NL_INFO << "Pointcloud simplify with param target vertex count" << targetPointCount
            << "; is geometry: " << (mode == 1 ? "true" : "false");
    NL_INFO << "Result is: " << (ok ? "true" : "false");
    if (!ok) {
        return FAILED;
    }
    progress.finish();
    out = sample;
    return SUCCESS;
}

// Collects the points whose isolation value lies below the given rate. The values come from one
// library call over the whole cloud, and the selection is a plain threshold afterwards.
NlResult PointCloudHandlerConcrete::detectIsolation(std::shared_ptr<DIZ::PointCloud> cloud,
                                                    const IsolationParam& param, std::set<int>& indices)
{
    if (!cloud) {
        return FAILED;
    }
    indices.clear();
    DIZ::PointCloudInfo info;
    PostProcessProgress::instance().start(1, 1);
    // The parameter is in degrees and the library call gets radians, so 90 becomes about 1.571.
    const double angle = param.angleDegree * kPi / 180.0;
    std::vector<float> values;
    const int code = DIZ::ConsolidatePointCloud::CalculateIsolation(*cloud, &info, values, param.neighborCount,
                                                                    nullptr, angle, nullptr);
    NL_INFO << "Pointcloud detect remove isolation with param isolation rate: " << param.isolationRate
            << "; neighbor count: " << param.neighborCount << "; angle degree: " << param.angleDegree;
    NL_INFO << "Result is :" << code;
    if (code != 0) {
        NL_DEBUG << "Failed to calculate the isolation items.%1" << code;
        return FAILED;
    }
    // The shorter of the two lengths bounds the loop, so a value list that does not match the
    // cloud is never read past its end.
    const int n = std::min(cloud->GetPointCount(), static_cast<int>(values.size()));
    const double rate = static_cast<double>(param.isolationRate);
    for (int i = 0; i < n; ++i) {
        // The comparison is strict: with a rate of 0.5, values 0.2, 0.5 and 0.7 select only the
        // first point. A NaN value compares false and is not selected.
        if (static_cast<double>(values[i]) < rate) {
            // Indices arrive in ascending order, so the end hint makes each insertion constant
            // time on average.
            indices.insert(indices.end(), i);
        }
    }
    if (indices.empty()) {
        NL_DEBUG << "NO_DATA_DETECTED " << 0;
        return NO_DATA_DETECTED;
    }
    return SUCCESS;
}

// Smooths a copy and then updates its normals, since the old ones belong to the positions before
// the move. A null index list skips the range check and is passed on as null.
NlResult PointCloudHandlerConcrete::smooth(std::shared_ptr<DIZ::PointCloud> cloud,
                                           const PointCloudSmoothParam& param,
                                           std::shared_ptr<DIZ::PointCloud>& out, const std::vector<int>* indices)
{
    if (!cloud) {
        return FAILED;
    }
    if (indices && !indicesInside(*indices, cloud->GetPointCount())) {
        NL_DEBUG << "Pointcloud smooth: a point index lies outside the cloud.";
        return FAILED;
    }
    out.reset();
    DIZ::PointCloudInfo info;
    PostProcessProgress::instance().start(1, 1);
    std::shared_ptr<DIZ::PointCloud> copy = copyOf(*cloud);
    int code = DIZ::ConsolidatePointCloud::SmoothGeometry(*copy, &info, param.neighborCount, param.iterationCount,
                                                          indices, 0, nullptr);
    NL_INFO << "Pointcloud smooth geometry with param neighbor count: " << param.neighborCount
            << "; iteration count: " << param.iterationCount;
    NL_INFO << "Result is: " << code;
    if (code != 0) {
        return FAILED;
    }
    code = DIZ::PointCloudNormal::Update(*copy, nullptr, 16);
    if (code != 0) {
        NL_DEBUG << "Pointcloud smooth: updating the normals failed: " << code;
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

// Smooths the listed points in the caller's cloud itself, using the query cached by initNNQuery.
// No copy stands behind it, so a failure after the smoothing step does not restore the earlier
// positions.
NlResult PointCloudHandlerConcrete::localSmooth(std::shared_ptr<DIZ::PointCloud> cloud,
                                                const PointCloudSmoothParam& param, const std::vector<int>& indices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!cloud) {
        return FAILED;
    }
    // The cached query must belong to this very cloud, unchanged in size:
    // indices of another cloud would move the wrong points or none at all.
    if (!m_info || m_infoCloud.lock() != cloud || !m_info->IsValidFor(*cloud)) {
        NL_DEBUG << "Pointcloud local smooth without a neighbour query for this point cloud.";
        return FAILED;
    }
    if (!indicesInside(indices, cloud->GetPointCount())) {
        NL_DEBUG << "Pointcloud local smooth: a point index lies outside the cloud.";
        return FAILED;
    }
    const int code = DIZ::ConsolidatePointCloud::SmoothGeometry(*cloud, m_info.get(), param.neighborCount,
                                                                param.iterationCount, &indices, 0, nullptr);
    NL_INFO << "Pointcloud smooth geometry with param neighbor count: " << param.neighborCount
            << "; iteration count: " << param.iterationCount << "; lambda: " << param.lambda;
    NL_INFO << "Result is: " << code;
    if (code != 0) {
        return FAILED;
    }
    // Normals are recomputed for the listed points only, in the order of the list: normals[k]
    // belongs to point indices[k]. The size check below protects that pairing.
    const std::vector<DIZ::Vector3> normals =
        DIZ::PointCloudNormal::ComputeSamplePointNormal(*cloud, m_info.get(), indices);
    if (normals.size() != indices.size()) {
        return FAILED;
    }
    if (cloud->HasNormal()) {
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const int i = indices[k];
            const DIZ::Vector3 old = cloud->GetPointNormal(i);
            // A normal estimated from neighbours can point to either side of the surface, so it is
            // turned to the side of the old one. With old (0, 0, 1) and new (0, 0, -1) the dot
            // product is -1 and the negated (0, 0, 1) is stored.
            cloud->SetPointNormal(i, old.Dot(normals[k]) > 0.0 ? normals[k] : -normals[k]);
        }
    }
    return SUCCESS;
}

// Removes the listed points from a copy. An empty set is refused as FAILED rather than answered
// with an unchanged copy.
NlResult PointCloudHandlerConcrete::deletePoints(std::shared_ptr<DIZ::PointCloud> cloud,
                                                 const std::set<int>& indices,
                                                 std::shared_ptr<DIZ::PointCloud>& out)
{
    if (!cloud || indices.empty()) {
        return FAILED;
    }
    if (!indicesInside(indices, cloud->GetPointCount())) {
        NL_DEBUG << "Delete overlap pointcloud error: a point index lies outside the cloud.";
        return FAILED;
    }
    out.reset();
    PostProcessProgress::instance().start(1, 1);
    std::shared_ptr<DIZ::PointCloud> copy = copyOf(*cloud);
    // The set yields the indices sorted and without duplicates.
    const std::vector<int> list(indices.begin(), indices.end());
    const int code = DIZ::DeletePointCloudElements(*copy, list, nullptr);
    if (code != 0) {
        NL_DEBUG << "Delete overlap pointcloud error: " << code;
        return FAILED;
    }
    out = copy;
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::detectOverlap(std::shared_ptr<DIZ::PointCloud> cloud,
                                                  const double& maxOverlapDistance, std::set<int>& indices)
{
    if (!cloud) {
        return FAILED;
    }
    indices.clear();
    PostProcessProgress::instance().start(1, 1);
    std::vector<int> list;
    const int code = DIZ::ConsolidatePointCloud::DetectOverlap(*cloud, maxOverlapDistance, list);
    if (code != 0) {
        NL_DEBUG << "An error occurred while detecting the overlapping points.%1" << code;
        return FAILED;
    }
    const int n = cloud->GetPointCount();
    for (int i : list) {
        // Indices outside the cloud are dropped, and the set merges repeated ones, so the result
        // passes the range check in deletePoints.
        if (i >= 0 && i < n) {
            indices.insert(i);
        }
    }
    if (indices.empty()) {
        NL_DEBUG << "NO_DATA_DETECTED " << 0;
        return NO_DATA_DETECTED;
    }
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::calcPointPitch(std::shared_ptr<DIZ::PointCloud> cloud, double& pitch)
{
    pitch = 0.0;
    if (!cloud) {
        return FAILED;
    }
    return pointPitch(cloud, pitch) ? SUCCESS : FAILED;
}

// Looks for a recorded pitch and measures only when there is none for this cloud and these
// coordinates. The cloud must not be null, since it is read at once; the callers check that.
bool PointCloudHandlerConcrete::pointPitch(const std::shared_ptr<DIZ::PointCloud>& cloud, double& pitch)
{
    pitch = 0.0;
    const std::uint64_t digest = coordinateDigest(*cloud);
    {
        // The lock ends with this block, before the slow measurement. Two threads may therefore
        // both measure the same cloud, and the later one simply overwrites the record.
        std::lock_guard<std::mutex> lock(m_pitchMutex);
        if (m_pitch.cloud.lock() == cloud && m_pitch.digest == digest) {
            pitch = m_pitch.pitch;
            return m_pitch.measured;
        }
    }
    const bool measured = AS::DIZWrapper::CalcPointCloudDensity(*cloud, nullptr, pitch, kPitchNeighbours);
    std::lock_guard<std::mutex> lock(m_pitchMutex);
    // Failed measurements are recorded too, so asking again about an unchanged cloud returns false
    // without another neighbour search. The record holds a weak pointer and does not keep the
    // cloud alive.
    m_pitch = PitchRecord{cloud, digest, measured, pitch};
    return measured;
}

// Turns pitch and box size into a level, log2(size / pitch) - 4, rounded down to two decimals and
// limited to the range given. A box of 100 x 50 x 10 with pitch 0.1 gives log2(1000) - 4 =
// 5.965..., hence 5.96 if the limits allow it.
NlResult PointCloudHandlerConcrete::calcMeshingLevel(double pitch, const DIZ::Vector3& boxLow,
                                                     const DIZ::Vector3& boxHigh, double& level, double lowest,
                                                     double highest)
{
    const DIZ::Vector3 extent = boxHigh - boxLow;
    double sides[3] = {extent.x, extent.y, extent.z};
    std::sort(sides, sides + 3, [](double a, double b) { return a > b; });
    // For a long, thin box the longest side alone would overstate the size, so it is capped at
    // three times the second: 100 x 10 x 10 counts as 30.
    const double s = std::min(sides[0], 3.0 * sides[1]);
    double value = std::floor((std::log2(s / pitch) - 4.0) * 100.0) / 100.0;
    // NaN, for example from a zero box with zero pitch, would pass through the min and max below
    // unchanged, so it is replaced first. Infinities need no such step: a zero pitch with a real
    // box ends at highest, and a zero box with a real pitch at lowest.
    if (std::isnan(value)) {
        value = lowest;
    }
    level = std::min(std::max(value, lowest), highest);
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::recommendMeshingLevel(std::shared_ptr<DIZ::PointCloud> cloud, double& level)
{
    level = 0.0;
    if (!cloud) {
        return FAILED;
    }
    // The level's own measure of the pitch is the same as pointPitch's; a
    // cloud without one gives 0, and the level measures (and fails) again.
    double pitch = 0.0;
    pointPitch(cloud, pitch);
    level = AS::DIZWrapper::CalcMeshReconstructQuality2(*cloud, nullptr, pitch, 5.0, 1.0, 7.0);
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::reconstructMesh(std::shared_ptr<DIZ::PointCloud> cloud,
                                                    const MeshingParam& param, std::shared_ptr<DIZ::TriMesh>& out)
{
    if (!cloud) {
        return FAILED;
    }
    out.reset();
    PostProcessProgress::instance().start(1, 1);
    // A ratio of 0 is passed when hole filling is switched off, whatever the parameter holds.
    const double holeRatio = param.needFillHole ? static_cast<double>(param.maxHoleAreaRatio) : 0.0;
    std::shared_ptr<DIZ::TriMesh> mesh =
        AS::ModelProcess::ReconstructMesh(*cloud, param.quality, holeRatio, cloud->HasColor(), 0, true);
    // A mesh without triangles counts as a failure, so success always comes with at least one
    // face.
    if (!mesh || mesh->GetTriangleCount() == 0) {
        NL_DEBUG << "Mesh reconstruction gave no mesh.";
        return FAILED;
    }
    out = mesh;
    return SUCCESS;
}

NlResult PointCloudHandlerConcrete::boundingBox(std::shared_ptr<DIZ::PointCloud> cloud, DIZ::Vector3& low,
                                                DIZ::Vector3& high)
{
    if (!cloud) {
        low = DIZ::Vector3();
        high = DIZ::Vector3();
        return FAILED;
    }
    // Up to 100000 points are all used; from 100001 on, only every tenth is, so the box can come
    // out slightly smaller than the cloud. bottomCenter and moveBottomCenterTo inherit this.
    const int step = cloud->GetPointCount() > kSampledBoxMinPoints ? 10 : 1;
    AS::ModelProcess::ComputeAABB(*cloud, low, high, step, false);
    return SUCCESS;
}

// Goes the other way from calcMeshingLevel: longest side / 2^(level + 4). At level 5 a side of 100
// gives 100 / 512, about 0.195. It takes the longest side without the cap for thin boxes, so the
// two are not exact inverses there.
NlResult PointCloudHandlerConcrete::meshingPitchForLevel(double level, const DIZ::Vector3& boxLow,
                                                         const DIZ::Vector3& boxHigh, double& pitch)
{
    const DIZ::Vector3 extent = boxHigh - boxLow;
    const double longest = std::max({extent.x, extent.y, extent.z});
    // The divisor is at least 1, so for levels below -4 the pitch stays at the longest side
    // instead of growing beyond it.
    pitch = longest / std::max(std::pow(2.0, level + 4.0), 1.0);
    return SUCCESS;
}

// Shifts the caller's cloud in place by target minus its present bottom centre. From (10, 20, 5)
// to the origin the shift is (-10, -20, -5).
NlResult PointCloudHandlerConcrete::moveBottomCenterTo(std::shared_ptr<DIZ::PointCloud> cloud,
                                                       const DIZ::Vector3& target)
{
    if (!cloud) {
        return FAILED;
    }
    const DIZ::Vector3 c = bottomCenter(cloud);
    if (DIZ::TransformPointCloud(*cloud, DIZ::Matrix4x4::Translation(target - c)) != 0) {
        return FAILED;
    }
    return SUCCESS;
}

// Middle of the box in x and y, at its lowest z: a box from (0, 0, 2) to (10, 4, 8) gives (5, 2,
// 2). A null cloud gives the default vector, with no separate sign of failure.
DIZ::Vector3 PointCloudHandlerConcrete::bottomCenter(std::shared_ptr<DIZ::PointCloud> cloud)
{
    DIZ::Vector3 low;
    DIZ::Vector3 high;
    if (boundingBox(cloud, low, high) != SUCCESS) {
        return DIZ::Vector3();
    }
    return DIZ::Vector3(high.x - (high.x - low.x) * 0.5, high.y - (high.y - low.y) * 0.5, low.z);
}

NlResult PointCloudHandlerConcrete::initNNQuery(std::shared_ptr<DIZ::PointCloud> cloud, int neighborCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The old query is dropped before anything can fail, so after a failed call localSmooth
    // refuses to run instead of using an outdated query.
    m_info.reset();
    m_infoCloud.reset();
    if (!cloud) {
        return FAILED;
    }
    auto info = std::make_unique<DIZ::PointCloudInfo>();
    if (info->InitNNQuery(*cloud, neighborCount, 0) != 0) {
        NL_DEBUG << "Building the neighbour query failed, neighbor count: " << neighborCount;
        return FAILED;
    }
    // The query is stored only once it is fully built, together with its cloud. The weak pointer
    // lets the cloud be freed; once expired it locks to null and matches no cloud passed later.
    m_info = std::move(info);
    m_infoCloud = cloud;
    return SUCCESS;
}

std::shared_ptr<IPointCloudHandler> createPointCloudHandler()
{
    return std::make_shared<PointCloudHandlerConcrete>();
}

} // namespace nl
