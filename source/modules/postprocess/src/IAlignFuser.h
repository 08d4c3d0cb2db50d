#pragma once

#include "NlResult.h"

#include "Matrix4x4.h"
#include "PointCloud.h"
#include "Vector3.h"

#include <memory>
#include <vector>

namespace nl {

// Aligns scanned models (point clouds) to one another and merges them.
// Transforms are one per cloud, each placing its cloud in the common frame.
class IAlignFuser
{
public:
    virtual ~IAlignFuser() = default;

    // Shape alignment of all clouds; initialTransforms may be null; with
    // prepare the clouds are copied, thinned and given normals first.
    virtual NlResult alignByFeatures(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                     std::vector<DIZ::Matrix4x4>& transforms,
                                     const std::vector<DIZ::Matrix4x4>* initialTransforms, bool prepare) = 0;
    // Aligns the second cloud to the first by their markers (one list per
    // cloud).
    virtual NlResult alignByMarkers(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                    const std::vector<std::vector<DIZ::Vector3>>& markers,
                                    std::vector<DIZ::Matrix4x4>& transforms) = 0;
    // Merged cloud of the transformed clouds; density 0 = estimate.
    virtual NlResult merge(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                           const std::vector<DIZ::Matrix4x4>& transforms,
                           std::shared_ptr<DIZ::PointCloud>& merged, double density, int mergeMode) = 0;
    virtual NlResult alignAndMerge(std::vector<std::shared_ptr<DIZ::PointCloud>> clouds,
                                   std::shared_ptr<DIZ::PointCloud>& merged) = 0;
    virtual NlResult alignAndMergeByMarkers(std::shared_ptr<DIZ::PointCloud> left,
                                            const std::vector<DIZ::Vector3>& leftMarkers,
                                            std::shared_ptr<DIZ::PointCloud> right,
                                            const std::vector<DIZ::Vector3>& rightMarkers,
                                            std::shared_ptr<DIZ::PointCloud>& merged) = 0;
};

// A new align fuser. Declared here for its callers; the implementation
// comes with the fuser itself.
std::shared_ptr<IAlignFuser> createAlignFuser();

} // namespace nl
