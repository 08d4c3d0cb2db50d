#pragma once

#include "IPointCloudHandler.h"

#include <cstdint>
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
// State: the point pitch of the last cloud measured, with the cloud (the
// object and a digest of its coordinates). The documents ask for the pitch,
// and for the meshing level made from it, after every change of their
// models and again on an unchanged cloud; each measure is a neighbour search
// over every point. An edit in place (a local smoothing) changes the digest,
// so the pitch is measured again.
//
// Threads: documents call the handler from worker threads. localSmooth and
// initNNQuery hold the handler's mutex for their whole run; the pitch's
// record has a mutex of its own, held only to read or write it; the other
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
    // The point pitch (k = 5) of a cloud given: true and pitch set, or false
    // (pitch 0) when the cloud has none. From the record when it holds the
    // same cloud with the same coordinates.
    bool pointPitch(const std::shared_ptr<DIZ::PointCloud>& cloud, double& pitch);

    std::mutex m_mutex;
    // Guarded by m_mutex: the cached query and the cloud it belongs to.
    std::unique_ptr<DIZ::PointCloudInfo> m_info;
    std::weak_ptr<DIZ::PointCloud> m_infoCloud;

    struct PitchRecord
    {
        std::weak_ptr<DIZ::PointCloud> cloud;
        std::uint64_t digest = 0;
        bool measured = false;
        double pitch = 0.0;
    };
    std::mutex m_pitchMutex;
    // Guarded by m_pitchMutex.
    PitchRecord m_pitch;
};

} // namespace nl
