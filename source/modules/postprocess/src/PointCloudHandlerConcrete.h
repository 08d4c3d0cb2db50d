#pragma once

#include "IPointCloudHandler.h"

#include <memory>
#include <mutex>

namespace DIZ {
class PointCloudInfo;
}

namespace nl {

// The point-cloud handler over the geometry library and the tracking
// library's helpers.
//
// State: the neighbour query cached by initNNQuery for one cloud, used by
// localSmooth. The query remembers the cloud it was built for (the object
// and its point count); localSmooth refuses any other cloud, a cloud whose
// point count changed since, and runs without a query, with FAILED.
//
// Threads: documents call the handler from worker threads. localSmooth and
// initNNQuery hold the handler's mutex for their whole run; the other
// operations touch only their arguments and take no lock.
class PointCloudHandlerConcrete : public IPointCloudHandler
{
public:
    PointCloudHandlerConcrete();
    ~PointCloudHandlerConcrete() override;

    PointCloudHandlerConcrete(const PointCloudHandlerConcrete&) = delete;
    PointCloudHandlerConcrete& operator=(const PointCloudHandlerConcrete&) = delete;

    NlResult gridSample(std::shared_ptr<DIZ::PointCloud> cloud, float pitch,
                        std::shared_ptr<DIZ::PointCloud>& out) override;
    NlResult geometrySimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                              std::shared_ptr<DIZ::PointCloud>& out) override;
    NlResult uniformSimplify(std::shared_ptr<DIZ::PointCloud> cloud, int targetPointCount,
                             std::shared_ptr<DIZ::PointCloud>& out) override;
    NlResult detectIsolation(std::shared_ptr<DIZ::PointCloud> cloud, const IsolationParam& param,
                             std::set<int>& indices) override;
    NlResult smooth(std::shared_ptr<DIZ::PointCloud> cloud, const PointCloudSmoothParam& param,
                    std::shared_ptr<DIZ::PointCloud>& out, const std::vector<int>* indices) override;
    NlResult localSmooth(std::shared_ptr<DIZ::PointCloud> cloud, const PointCloudSmoothParam& param,
                         const std::vector<int>& indices) override;
    NlResult deletePoints(std::shared_ptr<DIZ::PointCloud> cloud, const std::set<int>& indices,
                          std::shared_ptr<DIZ::PointCloud>& out) override;
    NlResult detectOverlap(std::shared_ptr<DIZ::PointCloud> cloud, const double& maxOverlapDistance,
                           std::set<int>& indices) override;
    NlResult calcPointPitch(std::shared_ptr<DIZ::PointCloud> cloud, double& pitch) override;
    NlResult calcMeshingLevel(double pitch, const DIZ::Vector3& boxLow, const DIZ::Vector3& boxHigh,
                              double& level, double lowest, double highest) override;
    NlResult recommendMeshingLevel(std::shared_ptr<DIZ::PointCloud> cloud, double& level) override;
    NlResult reconstructMesh(std::shared_ptr<DIZ::PointCloud> cloud, const MeshingParam& param,
                             std::shared_ptr<DIZ::TriMesh>& out) override;
    NlResult boundingBox(std::shared_ptr<DIZ::PointCloud> cloud, DIZ::Vector3& low, DIZ::Vector3& high) override;
    NlResult meshingPitchForLevel(double level, const DIZ::Vector3& boxLow, const DIZ::Vector3& boxHigh,
                                  double& pitch) override;
    NlResult moveBottomCenterTo(std::shared_ptr<DIZ::PointCloud> cloud, const DIZ::Vector3& target) override;
    DIZ::Vector3 bottomCenter(std::shared_ptr<DIZ::PointCloud> cloud) override;
    NlResult initNNQuery(std::shared_ptr<DIZ::PointCloud> cloud, int neighborCount) override;

private:
    NlResult simplify(const std::shared_ptr<DIZ::PointCloud>& cloud, int targetPointCount, int mode,
                      std::shared_ptr<DIZ::PointCloud>& out);

    std::mutex m_mutex;
    // Guarded by m_mutex: the cached query and the cloud it belongs to.
    std::unique_ptr<DIZ::PointCloudInfo> m_info;
    std::weak_ptr<DIZ::PointCloud> m_infoCloud;
};

} // namespace nl
