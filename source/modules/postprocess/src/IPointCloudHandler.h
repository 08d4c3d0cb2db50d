#pragma once

#include "IsolationParam.h"
#include "MeshingParam.h"
#include "NlResult.h"
#include "PointCloudSmoothParam.h"

#include "PointCloud.h"
#include "TriMesh.h"
#include "Vector3.h"

#include <memory>
#include <set>
#include <vector>

namespace nl {

// Point-cloud edits and the measurements behind meshing.
//
// Geometry objects pass as shared pointers by value. An operation that makes
// a new object resets its output once its input checks pass, works on a copy
// and sets the output only on success; the input is left unchanged.
// localSmooth and moveBottomCenterTo change their input in place. A missing
// input object gives FAILED with the outputs untouched. Index lists from
// callers are checked against the point count: an index outside the cloud
// gives FAILED.
class IPointCloudHandler
{
public:
    virtual ~IPointCloudHandler() = default;

    // Copy keeping one point per pitch cell; PITCH_TOO_SMALL when every
    // point would stay.
    virtual NlResult gridSample(std::shared_ptr<DIZ::PointCloud> cloud, float pitch,
                                std::shared_ptr<DIZ::PointCloud>& out) = 0;
    // Geometry-aware and uniform copies of targetPointCount points;
    // TARGET_POINT_COUNT_TOO_LARGE above the point count.
    virtual NlResult geometrySimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                                      std::shared_ptr<DIZ::PointCloud>& out) = 0;
    virtual NlResult uniformSimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                                     std::shared_ptr<DIZ::PointCloud>& out) = 0;
    // Indices of isolated points; NO_DATA_DETECTED when there is none.
    virtual NlResult detectIsolation(std::shared_ptr<DIZ::PointCloud> cloud, const IsolationParam& param,
                                     std::set<int>& indices) = 0;
    // Smoothed copy with updated normals; indices null smooths every point.
    virtual NlResult smooth(std::shared_ptr<DIZ::PointCloud> cloud, const PointCloudSmoothParam& param,
                            std::shared_ptr<DIZ::PointCloud>& out, const std::vector<int>* indices) = 0;
    // Smooths the listed points in place with the neighbour query cached by
    // initNNQuery for this cloud (FAILED without one).
    virtual NlResult localSmooth(std::shared_ptr<DIZ::PointCloud> cloud, const PointCloudSmoothParam& param,
                                 const std::vector<int>& indices) = 0;
    // Copy without the listed points; FAILED for an empty set.
    virtual NlResult deletePoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& indices,
                                  std::shared_ptr<DIZ::PointCloud>& out) = 0;
    // Indices of points on overlapping layers; NO_DATA_DETECTED when none.
    virtual NlResult detectOverlap(std::shared_ptr<DIZ::PointCloud> cloud, const double& maxOverlapDistance,
                                   std::set<int>& indices) = 0;
    // Mean point spacing (0 on failure).
    virtual NlResult calcPointPitch(std::shared_ptr<DIZ::PointCloud> cloud, double& pitch) = 0;
    // Meshing level of a box for a point pitch, clamped to [lowest, highest].
    virtual NlResult calcMeshingLevel(double pitch, const DIZ::Vector3& boxLow, const DIZ::Vector3& boxHigh,
                                      double& level, double lowest, double highest) = 0;
    virtual NlResult recommendMeshingLevel(std::shared_ptr<DIZ::PointCloud> cloud, double& level) = 0;
    // Mesh of the cloud; FAILED when no mesh with triangles results.
    virtual NlResult reconstructMesh(std::shared_ptr<DIZ::PointCloud> cloud, const MeshingParam& param,
                                     std::shared_ptr<DIZ::TriMesh>& out) = 0;
    virtual NlResult boundingBox(std::shared_ptr<DIZ::PointCloud> cloud, DIZ::Vector3& low,
                                 DIZ::Vector3& high) = 0;
    // Point pitch that gives the meshing level on a box (the inverse of
    // calcMeshingLevel for boxes whose longest side decides).
    virtual NlResult meshingPitchForLevel(double level, const DIZ::Vector3& boxLow, const DIZ::Vector3& boxHigh,
                                          double& pitch) = 0;
    // Moves the cloud in place so that its bottom centre lies at target.
    virtual NlResult moveBottomCenterTo(std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Vector3& target) = 0;
    // Centre of the bottom face of the bounding box.
    virtual DIZ::Vector3 bottomCenter(std::shared_ptr<DIZ::PointCloud> cloud) = 0;
    // Rebuilds the cached neighbour query used by localSmooth for this cloud.
    virtual NlResult initNNQuery(std::shared_ptr<DIZ::PointCloud> cloud, int neighborCount) = 0;
};

// A new point-cloud handler.
std::shared_ptr<IPointCloudHandler> createPointCloudHandler();

} // namespace nl
