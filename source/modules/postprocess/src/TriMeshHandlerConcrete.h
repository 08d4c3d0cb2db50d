#pragma once

#include "ITriMeshHandler.h"

#include <memory>
#include <mutex>

namespace DIZ {
class TriMeshInfo;
}

namespace nl {

// The tri-mesh handler over the geometry library and the tracking library's
// helpers.
//
// State: the mesh topology cached by initNNQuery for one mesh, used by
// localSmooth. The cache remembers the mesh it was built for (the object
// and its vertex and triangle counts); localSmooth refuses any other mesh,
// a mesh whose counts changed since, and runs without a cache, with FAILED.
//
// Threads: localSmooth and initNNQuery hold the handler's mutex for their
// whole run; the other operations touch only their arguments.
class TriMeshHandlerConcrete : public ITriMeshHandler
{
public:
    TriMeshHandlerConcrete();
    ~TriMeshHandlerConcrete() override;

    TriMeshHandlerConcrete(const TriMeshHandlerConcrete&) = delete;
    TriMeshHandlerConcrete& operator=(const TriMeshHandlerConcrete&) = delete;

    NlResult simplify(std::shared_ptr<DIZ::TriMesh> mesh, const int& targetTriangleCount,
                      std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult detectIsolation(std::shared_ptr<DIZ::TriMesh> mesh, const float& isolationRatio,
                             std::set<int>& triangles) override;
    NlResult laplaceSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const double& positionWeight,
                           std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult smoothGeometry(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                            std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult localSmooth(std::shared_ptr<DIZ::TriMesh> mesh, const TriMeshSmoothParam& param,
                         const std::vector<int>& vertices) override;
    NlResult initNNQuery(std::shared_ptr<DIZ::TriMesh> mesh) override;
    NlResult deleteVertices(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& vertices,
                            std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult deleteTriangles(std::shared_ptr<DIZ::TriMesh> mesh, const std::set<int>& triangles,
                             std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult sharpen(std::shared_ptr<DIZ::TriMesh> mesh, const float& intensity,
                     std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult detectHoles(std::shared_ptr<DIZ::TriMesh> mesh, std::vector<std::vector<int>>& holes,
                         bool repairFirst) override;
    NlResult fillHoles(std::shared_ptr<DIZ::TriMesh> mesh, int fillType, const std::vector<std::vector<int>>& holes,
                       std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult extractPointCloud(std::shared_ptr<DIZ::TriMesh> mesh, std::shared_ptr<DIZ::PointCloud>& out) override;
    NlResult repairManifold(std::shared_ptr<DIZ::TriMesh> mesh) override;
    NlResult moveBottomCenterTo(std::shared_ptr<DIZ::TriMesh> mesh, const DIZ::Vector3& target) override;
    DIZ::Vector3 bottomCenter(std::shared_ptr<DIZ::TriMesh> mesh) override;

private:
    // Normals where missing, then manifold repair when needed; in place.
    static NlResult ensureNormalsAndManifold(DIZ::TriMesh& mesh);
    NlResult deleteElements(const std::shared_ptr<DIZ::TriMesh>& mesh, const std::set<int>& ids, bool vertices,
                            std::shared_ptr<DIZ::TriMesh>& out);

    std::mutex m_mutex;
    // Guarded by m_mutex: the cached topology and the mesh it belongs to.
    std::unique_ptr<DIZ::TriMeshInfo> m_info;
    std::weak_ptr<DIZ::TriMesh> m_infoMesh;
};

} // namespace nl
