#pragma once

#include "IAlignFuser.h"

#include <memory>
#include <vector>

namespace nl {

// The align fuser over the geometry library's registration operations.
//
// Shape alignment registers the clouds one after another against a growing
// reference (coarse alignment, ICP refinement, then the reference merged
// with the aligned cloud) and ends with a global registration over all of
// them. Marker alignment takes three or more marker positions per cloud
// (which marker is which is found by their layout; when no layout matches,
// the lists are taken as points picked in pairs, see alignByPickedPairs),
// one pair (a
// translation) or two pairs (the rotation about them taken from the
// surfaces). Progress goes to the process-wide PostProcessProgress record.
//
// A fuser keeps no state between calls; one instance may serve several
// calls in turn. Input clouds are never changed: preparation works on
// copies. Shape alignment sets the geometry library's process-wide thread
// count to its default for its duration and restores it afterwards.
class AlignFuserConcrete : public IAlignFuser
{
public:
    AlignFuserConcrete();
    ~AlignFuserConcrete() override = default;

    NlResult alignByFeatures(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                             std::vector<DIZ::Matrix4x4>& transforms,
                             const std::vector<DIZ::Matrix4x4>* initialTransforms, bool prepare) override;
    NlResult alignByMarkers(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                            const std::vector<std::vector<DIZ::Vector3>>& markers,
                            std::vector<DIZ::Matrix4x4>& transforms) override;
    NlResult merge(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                   const std::vector<DIZ::Matrix4x4>& transforms, std::shared_ptr<DIZ::PointCloud>& merged,
                   double density, int mergeMode) override;
    NlResult alignAndMerge(std::vector<std::shared_ptr<DIZ::PointCloud>> clouds,
                           std::shared_ptr<DIZ::PointCloud>& merged) override;
    NlResult alignAndMergeByMarkers(std::shared_ptr<DIZ::PointCloud> left, const std::vector<DIZ::Vector3>& leftMarkers,
                                    std::shared_ptr<DIZ::PointCloud> right,
                                    const std::vector<DIZ::Vector3>& rightMarkers,
                                    std::shared_ptr<DIZ::PointCloud>& merged) override;

    // The right cloud's transform into the left cloud's frame from their
    // markers (see the class comment); transform is the identity until a
    // result is found.
    virtual NlResult alignPairByMarkers(const std::shared_ptr<DIZ::PointCloud>& left,
                                        const std::vector<DIZ::Vector3>& leftMarkers,
                                        const std::shared_ptr<DIZ::PointCloud>& right,
                                        const std::vector<DIZ::Vector3>& rightMarkers, DIZ::Matrix4x4& transform);
    // The right cloud's transform into the left cloud's frame from points a
    // person picked in pairs (the i-th pick of each list shows the same
    // place, each off by a millimetre or two): every pick snaps to the
    // nearest point of its cloud, the pairs give a first pose, and ICP over
    // the surfaces refines it. FAILED for fewer than three pairs, lists of
    // unequal length, picks on one line or pairs that do not fit one rigid
    // motion; LOW_OVERLAP when the surfaces hardly meet afterwards.
    static NlResult alignByPickedPairs(const std::shared_ptr<DIZ::PointCloud>& left,
                                       const std::vector<DIZ::Vector3>& leftPicks,
                                       const std::shared_ptr<DIZ::PointCloud>& right,
                                       const std::vector<DIZ::Vector3>& rightPicks, DIZ::Matrix4x4& transform);
    // Shape alignment of clouds that are already prepared; transforms
    // receives one per cloud on success.
    virtual NlResult alignSequence(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                   std::vector<DIZ::Matrix4x4>& transforms,
                                   const std::vector<DIZ::Matrix4x4>* initialTransforms);
    // Merge with progress in sub-stages of the current stage.
    virtual NlResult mergeClouds(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                 const std::vector<DIZ::Matrix4x4>& transforms,
                                 std::shared_ptr<DIZ::PointCloud>& merged, double density, int mergeMode);

    // The merge itself: the clouds placed by their transforms and joined.
    // Mode 0 keeps every valid point. Mode 1 (and any other) lays a grid of
    // cells density wide over the result: a cell that holds points of more
    // than one cloud (an overlap) gives one point, the mean of its points;
    // the points of other cells stay as they are. A density that is not
    // positive is estimated from the first cloud (mean distance to its
    // densityNeighbors nearest points); when that gives nothing either, the
    // clouds are joined as in mode 0. Normals, colours and grey values are
    // kept when every cloud has them. Null for no clouds, a null cloud, a
    // transform count other than the cloud count, or no valid point.
    static std::shared_ptr<DIZ::PointCloud> fusePointClouds(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                                            const std::vector<DIZ::Matrix4x4>& transforms,
                                                            int densityNeighbors, double density, int mergeMode);

private:
    NlResult prepareClouds(std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds);
    NlResult alignFeatureStages(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                std::vector<DIZ::Matrix4x4>& transforms,
                                const std::vector<DIZ::Matrix4x4>* initialTransforms, bool prepare);
    NlResult alignPair(const std::shared_ptr<DIZ::PointCloud>& left, const std::vector<DIZ::Vector3>& leftMarkers,
                       const std::shared_ptr<DIZ::PointCloud>& right, const std::vector<DIZ::Vector3>& rightMarkers,
                       DIZ::Matrix4x4& transform, bool prepare);
    NlResult fuseClouds(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                        const std::vector<DIZ::Matrix4x4>& transforms, std::shared_ptr<DIZ::PointCloud>& merged,
                        double density, int mergeMode, bool withProgress);
};

} // namespace nl
