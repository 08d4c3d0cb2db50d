#pragma once

#include <string>
#include <vector>

namespace DIZ {
class PointCloud;
class PointCloudInfo;
class TriMesh;
} // namespace DIZ

namespace AS {

// The tracking library's entry points into the geometry library: start-up
// of its log and a few compound operations. Every operation is thread-safe
// as far as its arguments are not shared with another call.
class DIZWrapper
{
public:
    DIZWrapper() = delete;

    // Folder for log files given by a relative name to LazyInit (the
    // program's log folder). Without one, relative names open no file.
    static void SetLogFolder(const std::string& folder);
    static std::string GetLogFolder();

    // One-time start of the geometry library: opens its log file (an
    // absolute path, or a name inside the log folder) unless a log file is
    // already open. True when the log file is open afterwards; the library
    // works either way (its lines then go to the program's logger only).
    static bool LazyInit(const std::string& logFile);

    // Removes isolated parts of the cloud in place: points whose isolation
    // value (ConsolidatePointCloud::CalculateIsolation with neighborCount
    // neighbours and normals within angleDegrees; 180 or more: no angle
    // limit) is below ratio. maxRemovedShare (0 to 1) is the largest share of
    // the points that may go; when more would, nothing is removed and the
    // result is false (1: no limit). removedIndices, when given, receives the
    // removed points' indices in the cloud as it was (ascending). info, when
    // given, is used or rebuilt for the query (it no longer fits the cloud
    // once points were removed). False, with the cloud unchanged, on a bad
    // argument or a library error.
    static bool RemoveIsolation(DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info,
                                std::vector<int>* removedIndices, double ratio, int neighborCount,
                                double angleDegrees, double maxRemovedShare);

    // Recommended meshing level of the cloud (see
    // DIZ::MeshReconstruction::RecommendLevel): density <= 0 computes the
    // point pitch (k = 5, through info when given); defaultQuality when the
    // cloud gives no answer; clamped to [minQuality, maxQuality].
    static double CalcMeshReconstructQuality2(const DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info,
                                              double density, double defaultQuality, double minQuality,
                                              double maxQuality);

    // Makes the mesh manifold in place (DIZ::ConsolidateMesh::
    // MakeTriMeshManifold) and brings the normals it has up to date.
    // Returns 0 or the library's error code.
    static int MakeTriMeshManifold(DIZ::TriMesh& mesh);

    // Exactly targetCount points of in (mode 0 uniform, 1 geometry-aware)
    // into out, with every attribute. info serves the geometry-aware
    // neighbour search when given; keptIndices, when given, receives the
    // indices of the kept points in in. False (out unchanged) for a target
    // below 1 or above the valid points, an unknown mode or a library error.
    // in and out must be different objects.
    static bool SamplePointCloud(int targetCount, int mode, const DIZ::PointCloud& in, DIZ::PointCloud& out,
                                 DIZ::PointCloudInfo* info, std::vector<int>* keptIndices);

    // Point pitch of the cloud: mean distance to the k nearest neighbours.
    // True and density set on success; false and density unchanged
    // otherwise.
    static bool CalcPointCloudDensity(const DIZ::PointCloud& cloud, DIZ::PointCloudInfo* info, double& density,
                                      int k);
};

} // namespace AS
