/*
 * Puts argument checks, limits and follow-up steps around a geometry library's point cloud and
 * mesh operations, and opens its log. The state shared between calls here is the log folder,
 * guarded by a mutex; SetLogFolder has to come before LazyInit when the log file name is relative.
 * The library reports success as 0: RemoveIsolation, SamplePointCloud and CalcPointCloudDensity
 * turn that into a bool, while MakeTriMeshManifold passes the code on.
 */
#include "DIZWrapper.h"

#include "ConsolidateMesh.h"
#include "ConsolidatePointCloud.h"
#include "GeometryEdit.h"
#include "LogSystem.h"
#include "MeshReconstruction.h"
#include "PointCloud.h"
#include "PointCloudDensity.h"
#include "PointCloudInfo.h"
#include "SamplePointCloud.h"
#include "TriMesh.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

namespace AS {

namespace {

std::mutex& logFolderMutex()
{
    static std::mutex m;
    return m;
}

// Callers hold logFolderMutex while they use the reference; GetLogFolder therefore returns a copy.
std::string& logFolder()
{
    static std::string folder;
    return folder;
}

constexpr double kPi = 3.14159265358979323846;

// dst[j] = src[indices[j]]; dst already has the indices' length and the
// indices come from the sampler (inside src).
template <typename T>
void gather(const std::vector<T>& src, const std::vector<int>& indices, std::vector<T>& dst)
{
    for (std::size_t j = 0; j < indices.size(); ++j) {
        dst[j] = src[static_cast<std::size_t>(indices[j])];
    }
}

} // namespace

void DIZWrapper::SetLogFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(logFolderMutex());
    logFolder() = folder;
}

std::string DIZWrapper::GetLogFolder()
{
    std::lock_guard<std::mutex> lock(logFolderMutex());
    return logFolder();
}

// Succeeds at once when the log is already open, whatever name is given. Otherwise an absolute
// name is used as it is and a relative one needs a log folder: a.log with the folder logs opens
// logs/a.log.
bool DIZWrapper::LazyInit(const std::string& logFile)
{
    // One start at a time, so that two handlers made at once open the file
    // once.
    static std::mutex initMutex;
    // Separate from logFolderMutex because GetLogFolder locks that one further down; with one
    // shared std::mutex the same thread would lock it twice.
    std::lock_guard<std::mutex> lock(initMutex);
    DIZ::LogSystem* log = DIZ::LogSystem::Get();
    if (log->IsOpen()) {
        return true;
    }
    if (logFile.empty()) {
        return false;
    }
    const std::filesystem::path name = std::filesystem::u8path(logFile);
    std::filesystem::path path = name;
    if (name.is_relative()) {
        const std::string folder = GetLogFolder();
        if (folder.empty()) {
            return false;
        }
        path = std::filesystem::u8path(folder) / name;
    }
    return log->Open(path.u8string());
}

// Computes one isolation value per point and deletes the valid points whose value is below ratio.
// The indices handed back are positions in the cloud before the deletion.
bool DIZWrapper::RemoveIsolation(DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info,
                                 std::vector<int>* removedIndices, double ratio, int neighborCount,
                                 double angleDegrees, double maxRemovedShare)
{
    if (removedIndices) {
        removedIndices->clear();
    }
    // The negated comparison also rejects a NaN share, for which maxRemovedShare < 0.0 would be
    // false.
    if (neighborCount < 1 || !std::isfinite(ratio) || !std::isfinite(angleDegrees) || angleDegrees <= 0.0 ||
        !(maxRemovedShare >= 0.0)) {
        return false;
    }
    const double angle = angleDegrees >= 180.0 ? kPi : angleDegrees * kPi / 180.0;
    std::vector<float> values;
    if (DIZ::ConsolidatePointCloud::CalculateIsolation(cloud, info, values, neighborCount, nullptr, angle) != 0) {
        return false;
    }
    const int n = cloud.GetPointCount();
    if (static_cast<int>(values.size()) < n) {
        return false;
    }
    std::vector<int> isolated;
    for (int i = 0; i < n; ++i) {
        if (cloud.IsPointValid(i) && static_cast<double>(values[i]) < ratio) {
            isolated.push_back(i);
        }
    }
    if (isolated.empty()) {
        return true;
    }
    // Limits how much one call may delete; the share counts all n points, invalid ones included.
    // With n = 1000 and a share of 0.25, 250 points are deleted, while 251 make the call fail.
    if (static_cast<double>(isolated.size()) > maxRemovedShare * static_cast<double>(n)) {
        return false;
    }
    if (DIZ::DeletePointCloudElements(cloud, isolated) != 0) {
        return false;
    }
    if (removedIndices) {
        removedIndices->swap(isolated);
    }
    return true;
}

// A density that is zero, negative or NaN is replaced by an estimate when info is given. If the
// estimate fails, the original value goes to RecommendLevel.
double DIZWrapper::CalcMeshReconstructQuality2(const DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info,
                                               double density, double defaultQuality, double minQuality,
                                               double maxQuality)
{
    if (!(density > 0.0) && info) {
        double d = 0.0;
        if (DIZ::PointCloudDensity::CalcDensity(cloud, info, d, 5) == 0) {
            density = d;
        }
    }
    return DIZ::MeshReconstruction::RecommendLevel(cloud, density, defaultQuality, minQuality, maxQuality);
}

int DIZWrapper::MakeTriMeshManifold(DIZ::TriMesh& mesh)
{
    std::map<int, int> vertexMap;
    const int code = DIZ::ConsolidateMesh::MakeTriMeshManifold(mesh, vertexMap);
    // Normals are updated only after a successful call and only if the mesh has some, so a mesh
    // without normals does not gain them here.
    if (code == 0 && (mesh.HasVertexNormal() || mesh.HasTriangleNormal())) {
        mesh.UpdateNormal();
    }
    return code;
}

bool DIZWrapper::SamplePointCloud(int targetCount, int mode, const DIZ::PointCloud& in, DIZ::PointCloud& out,
                                  DIZ::PointCloudInfo* info, std::vector<int>* keptIndices)
{
    if (targetCount < 1 || (mode != DIZ::SamplePointCloud::Uniform && mode != DIZ::SamplePointCloud::Geometry) ||
        &in == &out) {
        return false;
    }
    std::vector<int> kept;
    const int code = mode == DIZ::SamplePointCloud::Geometry
                         ? DIZ::SamplePointCloud::GeometrySample(in, targetCount, kept, info)
                         : DIZ::SamplePointCloud::UniformSample(in, targetCount, kept);
    if (code != 0) {
        return false;
    }
    // gather indexes the lists without bounds checks, so their lengths have to agree before
    // anything is copied.
    if (!in.CheckConsistency()) {
        return false;
    }
    DIZ::PointCloud sample(in.HasNormal(), in.HasColor(), in.HasGrey(), false);
    sample.Resize(static_cast<int>(kept.size()));
    gather(*in.GetCoordXList(), kept, *sample.GetCoordXList());
    gather(*in.GetCoordYList(), kept, *sample.GetCoordYList());
    gather(*in.GetCoordZList(), kept, *sample.GetCoordZList());
    if (in.HasNormal()) {
        gather(*in.GetNormalXList(), kept, *sample.GetNormalXList());
        gather(*in.GetNormalYList(), kept, *sample.GetNormalYList());
        gather(*in.GetNormalZList(), kept, *sample.GetNormalZList());
    }
    if (in.HasColor()) {
        gather(*in.GetColorList(), kept, *sample.GetColorList());
    }
    if (in.HasGrey()) {
        gather(*in.GetGreyList(), kept, *sample.GetGreyList());
    }
    // Only now does out change, so the failures above leave it as it was. keptIndices[j] then
    // gives the input position of output point j.
    out.Swap(sample);
    if (keptIndices) {
        keptIndices->swap(kept);
    }
    return true;
}

bool DIZWrapper::CalcPointCloudDensity(const DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info, double& density,
                                       int k)
{
    double d = 0.0;
    if (DIZ::PointCloudDensity::CalcDensity(cloud, info, d, k) != 0) {
        return false;
    }
    density = d;
    return true;
}

} // namespace AS
