#pragma once

#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
class ImageInfo;
} // namespace DIZ

namespace nl {

// One render-data record of the scan loop. kind is the work state that
// produced it (1 preview, 2 ready, 3 scanning, 5 fused, 7 meshed,
// 9 textured, 10 rollback, 11 removed). Clouds travel by shared pointer;
// entries may be null.
struct ScanRenderData
{
    std::int32_t kind = 0;
    std::vector<std::shared_ptr<DIZ::PointCloud>> pointClouds;
    std::vector<std::vector<float>> pointQualities;
    std::vector<DIZ::Vector3> fusedMarkerPoints;
    std::vector<DIZ::Vector3> fusedMarkerNormals;
    std::vector<DIZ::Vector3> filterMarkerPoints;
    std::vector<DIZ::Vector3> filterMarkerNormals;
    std::vector<DIZ::Vector3> frameMarkerPoints;
    std::vector<DIZ::Vector3> frameMarkerNormals;
    std::int32_t regErrorCode = 0;
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4(0.0);
    std::int32_t frameCount = 0;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::shared_ptr<DIZ::ImageInfo> texture;
    double laserWeightMax = 0.0;
};

} // namespace nl
