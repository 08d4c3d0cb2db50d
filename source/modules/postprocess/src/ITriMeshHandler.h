#pragma once

#include "NlResult.h"
#include "TriMeshSmoothParam.h"

#include "PointCloud.h"
#include "TriMesh.h"
#include "Vector3.h"

#include <memory>
#include <set>
#include <vector>

namespace nl {

// Mesh edits, point extraction, manifold repair and placement.
//
// Conventions as for IPointCloudHandler: shared pointers by value, outputs
// reset once the input checks pass and set only on success, inputs
// unchanged except for localSmooth, repairManifold, moveBottomCenterTo and
// detectHoles with repairFirst, which work in place. A missing mesh gives
// FAILED with the outputs untouched; vertex, triangle and hole lists are
// checked against the mesh (an id outside it gives FAILED).
class ITriMeshHandler
{
public:
    virtual ~ITriMeshHandler() = default;

    // Decimated copy; TARGET_TRIANGLE_COUNT_TOO_LARGE above the count.
    virtual NlResult simplify(std::shared_ptr<DIZ::TriMesh> mesh, const int& targetTriangleCount,
                              std::shared_ptr<DIZ::TriMesh>& out) = 0;
    // Triangles around isolated vertices; NO_DATA_DETECTED when none.
    virtual NlResult detectIsolation(std::shared_ptr<DIZ::TriMesh> mesh, const float& isolationRatio,
                                     std::set<int>& triangles) = 0;
    virtual NlResult laplaceSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const double& positionWeight,
                                   std::shared_ptr<DIZ::TriMesh>& out) = 0;
    virtual NlResult smoothGeometry(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                                    std::shared_ptr<DIZ::TriMesh>& out) = 0;
    // Smooths the listed vertices in place with the topology cached by
    // initNNQuery for this mesh (FAILED without one).
    virtual NlResult localSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                                 const std::vector<int>& vertices) = 0;
    virtual NlResult initNNQuery(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
    // Copies without the listed vertices (and their triangles) or triangles;
    // FAILED for an empty set.
    virtual NlResult deleteVertices(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& vertices,
                                    std::shared_ptr<DIZ::TriMesh>& out) = 0;
    virtual NlResult deleteTriangles(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& triangles,
                                     std::shared_ptr<DIZ::TriMesh>& out) = 0;
    // Detail-enhanced copy.
    virtual NlResult sharpen(std::shared_ptr<DIZ::TriMesh> mesh, const float& intensity,
                             std::shared_ptr<DIZ::TriMesh>& out) = 0;
    // Vertex-id loops of the mesh's holes; MESH_EMPTY without triangles,
    // NO_HOLES_DETECTED when there is none. With repairFirst a non-manifold
    // mesh is repaired in place first.
    virtual NlResult detectHoles(std::shared_ptr<DIZ::TriMesh> mesh, std::vector<std::vector<int>>& holes,
                                 bool repairFirst) = 0;
    // Copy with the given holes filled (fillType is the geometry library's
    // FillMeshHoleType); new vertices of a coloured mesh get interpolated
    // colours.
    virtual NlResult fillHoles(std::shared_ptr<DIZ::TriMesh> mesh, int fillType,
                               const std::vector<std::vector<int>>& holes,
                               std::shared_ptr<DIZ::TriMesh>& out) = 0;
    // The vertices as a point cloud with normals (and colours when the mesh
    // has them); NO_POINTS_EXTRACTED for a mesh without vertices.
    virtual NlResult extractPointCloud(std::shared_ptr<DIZ::TriMesh> mesh,
                                       std::shared_ptr<DIZ::PointCloud>& out) = 0;
    // Normals and manifold repair in place.
    virtual NlResult repairManifold(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
    virtual NlResult moveBottomCenterTo(std::shared_ptr<DIZ::TriMesh> mesh, const DIZ::Vector3& target) = 0;
    virtual DIZ::Vector3 bottomCenter(std::shared_ptr<DIZ::TriMesh> mesh) = 0;
};

// A new tri-mesh handler.
std::shared_ptr<ITriMeshHandler> createTriMeshHandler();

} // namespace nl
