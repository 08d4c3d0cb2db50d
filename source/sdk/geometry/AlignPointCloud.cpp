#include "AlignPointCloud.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "Open3DAdapter.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "RegistrationSupport.h"
#include "ThreadCount.h"

#include <open3d/geometry/KDTreeFlann.h>
#include <open3d/geometry/KDTreeSearchParam.h>
#include <open3d/pipelines/registration/CorrespondenceChecker.h>
#include <open3d/pipelines/registration/FastGlobalRegistration.h>
#include <open3d/pipelines/registration/Feature.h>
#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>
#include <open3d/utility/Random.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace DIZ {

namespace reg = open3d::pipelines::registration;
using namespace registration_detail;

namespace {

bool positive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

bool usable(const AlignNoMarkParm& p)
{
    return positive(p.voxelScale) && positive(p.overlapDistanceScale) && positive(p.featureRadiusScale) &&
           positive(p.normalRadiusScale) && positive(p.inlierDistanceScale) && p.featurePointCount > 0 &&
           p.maxIterationCount > 0 && p.confidence > 0.0 && p.confidence <= 1.0 &&
           (p.method == AlignNoMarkMethod::Ransac || p.method == AlignNoMarkMethod::FastGlobal ||
            p.method == AlignNoMarkMethod::Both);
}

double spacingOf(const O3dCloud& cloud, const PointCloud& original, const PointCloudInfo* info)
{
    if (info && info->IsInitialized() && info->IsValidFor(original)) {
        const double s = EstimateSpacing(*info);
        if (s > 0.0) {
            return s;
        }
    }
    return EstimateSpacing(cloud);
}

constexpr std::size_t kMinAlignPoints = 10;
// The second feature size, relative to the first.
constexpr double kSecondFeatureScale = 1.6;
// ICP iterations that settle each coarse candidate.
constexpr int kSettleIterations = 30;
// Candidates are refined on kVerifySamples source points against the full
// reference (correspondences up to kRefineSpacings point spacings apart),
// then scored by the fraction of those points that lie within
// kNearSpacings of a reference point and within kTightSpacings of its
// tangent plane.
constexpr std::size_t kVerifySamples = 3000;
constexpr int kRefineIterations = 20;
constexpr double kRefineSpacings = 3.0;
constexpr double kNearSpacings = 2.0;
constexpr double kTightSpacings = 0.25;
// A candidate under which at least kGenuineMinimum of the sample and
// kGenuineShare of the near points lie on the surface is a genuine fit: once
// a round gave one, no further round is drawn.
constexpr double kGenuineShare = 0.7;
constexpr double kGenuineMinimum = 0.05;
// Rounds of RANSAC candidates at most while none is a genuine fit.
constexpr int kRansacRounds = 4;

// Turns all normals of a cloud (consistently oriented among themselves)
// away from its centroid on the whole, so that two clouds of the same
// object carry their normals the same way round whatever way their
// estimates chose.
void orientAwayFromCentroid(O3dCloud& cloud)
{
    if (!cloud.HasNormals() || cloud.points_.empty()) {
        return;
    }
    const Eigen::Vector3d centre = cloud.GetCenter();
    double side = 0.0;
    for (std::size_t i = 0; i < cloud.points_.size(); ++i) {
        side += cloud.normals_[i].dot(cloud.points_[i] - centre);
    }
    if (side < 0.0) {
        for (Eigen::Vector3d& n : cloud.normals_) {
            n = -n;
        }
    }
}

// How a candidate fits: the fractions of the sample's points, placed by the
// candidate, that lie within near of their nearest reference point, and
// of those that also lie within tight of its tangent plane.
struct Fit
{
    double near = 0.0;
    double tight = 0.0;
};

Fit tightFit(const O3dCloud& sample, const O3dCloud& reference, const open3d::geometry::KDTreeFlann& tree,
             const Eigen::Matrix4d& t, double near, double tight)
{
    Fit fit;
    if (sample.points_.empty()) {
        return fit;
    }
    const Eigen::Matrix3d rot = t.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = t.block<3, 1>(0, 3);
    std::vector<int> idx;
    std::vector<double> d2;
    std::size_t nearHits = 0;
    std::size_t tightHits = 0;
    for (const Eigen::Vector3d& point : sample.points_) {
        const Eigen::Vector3d p = rot * point + trans;
        if (tree.SearchKNN(p, 1, idx, d2) < 1 || d2[0] > near * near) {
            continue;
        }
        ++nearHits;
        const std::size_t q = static_cast<std::size_t>(idx[0]);
        if (std::abs(reference.normals_[q].dot(p - reference.points_[q])) <= tight) {
            ++tightHits;
        }
    }
    fit.near = static_cast<double>(nearHits) / static_cast<double>(sample.points_.size());
    fit.tight = static_cast<double>(tightHits) / static_cast<double>(sample.points_.size());
    return fit;
}

} // namespace

int AlignPointCloud::Align(const PointCloud& reference, const PointCloudInfo* referenceInfo,
                           const PointCloud& source, const PointCloudInfo* sourceInfo,
                           Matrix4x4& transform, double& overlap, const AlignNoMarkParm& parm)
{
    if (!reference.CheckConsistency() || !source.CheckConsistency() || !IsFinite(transform) ||
        !usable(parm)) {
        return ErrorCode::InvalidArgument;
    }
    try {
        std::shared_ptr<O3dCloud> ref = ToOpen3DPointCloud(reference, true, false);
        std::shared_ptr<O3dCloud> src = ToOpen3DPointCloud(source, true, false);
        if (ref->points_.size() < kMinAlignPoints || src->points_.size() < kMinAlignPoints) {
            return ErrorCode::EmptyInput;
        }
        ApplyThreadCountToOpenMP();
        SetApiProgress(0.05);

        const Eigen::Matrix4d init = ToEigen(transform);
        src->Transform(init);

        double spacing = std::max(spacingOf(*ref, reference, referenceInfo),
                                  spacingOf(*src, source, sourceInfo));
        if (!(spacing > 0.0)) {
            return ErrorCode::Failed;
        }
        const std::size_t target = static_cast<std::size_t>(std::max(parm.featurePointCount, 100));
        const double voxel =
            parm.voxelScale * ThinningVoxel(std::max(ref->points_.size(), src->points_.size()), spacing, target);

        std::shared_ptr<O3dCloud> refDown = VoxelThin(*ref, voxel);
        std::shared_ptr<O3dCloud> srcDown = VoxelThin(*src, voxel);
        // The candidates are told apart at full resolution: a source sample
        // against the whole reference.
        const std::shared_ptr<O3dCloud> srcSample = EvenSample(*src, kVerifySamples);
        src.reset();
        if (refDown->points_.size() < 3 || srcDown->points_.size() < 3) {
            return ErrorCode::Failed;
        }
        EnsureNormals(*refDown, parm.normalRadiusScale * voxel, true);
        EnsureNormals(*srcDown, parm.normalRadiusScale * voxel, true);
        orientAwayFromCentroid(*refDown);
        orientAwayFromCentroid(*srcDown);
        EnsureNormals(*ref, 3.0 * spacing, false);
        const open3d::geometry::KDTreeFlann refTree(*ref);
        SetApiProgress(0.2);

        if (parm.randomSeed >= 0) {
            open3d::utility::random::Seed(parm.randomSeed);
        }
        // Candidates: each matcher on features of two sizes. Smooth parts of
        // a surface make some matches land on a wrong placement that still
        // explains many thinned points, so every candidate is settled by a
        // short ICP on the thinned clouds, refined at full resolution, and
        // the one under which most source points lie on the reference's
        // surface wins.
        const double inlierDistance = parm.inlierDistanceScale * voxel;
        const bool useRansac = parm.method != AlignNoMarkMethod::FastGlobal;
        const bool useFgr = parm.method != AlignNoMarkMethod::Ransac;
        const double radius = parm.featureRadiusScale * voxel;
        const double radii[2] = {radius, kSecondFeatureScale * radius};
        const int candidatesTotal = 2 * ((useRansac ? 1 : 0) + (useFgr ? 1 : 0));
        int candidatesDone = 0;
        bool found = false;
        Eigen::Matrix4d best = Eigen::Matrix4d::Identity();
        double bestFitness = -1.0;
        const reg::ICPConvergenceCriteria settle(1e-6, 1e-6, kSettleIterations);
        bool genuine = false;
        // RANSAC draws its hypotheses at random (and its threads share the
        // draws in an order of their own): when no candidate of a round is a
        // genuine fit, further rounds draw afresh before the best so far is
        // taken.
        for (int round = 0; round < kRansacRounds && !genuine && (round == 0 || useRansac); ++round) {
            if (round > 0 && parm.randomSeed >= 0) {
                open3d::utility::random::Seed(parm.randomSeed + round);
            }
            for (double featureRadius : radii) {
                const open3d::geometry::KDTreeSearchParamHybrid featureSearch(featureRadius, 100);
                std::shared_ptr<reg::Feature> refFeature = reg::ComputeFPFHFeature(*refDown, featureSearch);
                std::shared_ptr<reg::Feature> srcFeature = reg::ComputeFPFHFeature(*srcDown, featureSearch);
                if (!refFeature || !srcFeature || refFeature->Num() != refDown->points_.size() ||
                    srcFeature->Num() != srcDown->points_.size()) {
                    return ErrorCode::Failed;
                }
                for (int m = 0; m < 2; ++m) {
                    // Fast global registration draws nothing: one round of it
                    // is enough.
                    if ((m == 0 && !useRansac) || (m == 1 && (!useFgr || round > 0))) {
                        continue;
                    }
                    reg::RegistrationResult result;
                    if (m == 1) {
                        const reg::FastGlobalRegistrationOption option(1.4, true, true, inlierDistance, 64, 0.95, 1000,
                                                                       true);
                        result = reg::FastGlobalRegistrationBasedOnFeatureMatching(*srcDown, *refDown, *srcFeature,
                                                                                   *refFeature, option);
                    } else {
                        const reg::CorrespondenceCheckerBasedOnEdgeLength edgeCheck(0.9);
                        const reg::CorrespondenceCheckerBasedOnDistance distanceCheck(inlierDistance);
                        const std::vector<std::reference_wrapper<const reg::CorrespondenceChecker>> checkers = {
                            edgeCheck, distanceCheck};
                        result = reg::RegistrationRANSACBasedOnFeatureMatching(
                            *srcDown, *refDown, *srcFeature, *refFeature, true, inlierDistance,
                            reg::TransformationEstimationPointToPoint(false), 3, checkers,
                            reg::RANSACConvergenceCriteria(parm.maxIterationCount, parm.confidence));
                        if (result.correspondence_set_.empty()) {
                            // No hypothesis was supported.
                            continue;
                        }
                    }
                    ++candidatesDone;
                    SetApiProgress(0.2 + 0.7 * std::min(1.0, static_cast<double>(candidatesDone) / candidatesTotal));
                    if (!IsFinite(Eigen::Matrix4d(result.transformation_))) {
                        continue;
                    }
                    const reg::RegistrationResult settled =
                        reg::RegistrationICP(*srcDown, *refDown, 2.0 * voxel, result.transformation_,
                                             reg::TransformationEstimationPointToPlane(), settle);
                    if (!IsFinite(Eigen::Matrix4d(settled.transformation_))) {
                        continue;
                    }
                    const reg::RegistrationResult refined =
                        reg::RegistrationICP(*srcSample, *ref, kRefineSpacings * spacing, settled.transformation_,
                                             reg::TransformationEstimationPointToPlane(),
                                             reg::ICPConvergenceCriteria(1e-6, 1e-6, kRefineIterations));
                    const Eigen::Matrix4d candidate = refined.transformation_;
                    if (!IsFinite(candidate)) {
                        continue;
                    }
                    const Fit fit =
                        tightFit(*srcSample, *ref, refTree, candidate, kNearSpacings * spacing,
                                 kTightSpacings * spacing);
                    if (fit.tight > bestFitness) {
                        bestFitness = fit.tight;
                        best = candidate;
                        found = true;
                    }
                    // Every candidate of a round is weighed: a wrong turn
                    // about a flat base (a scan's plate) also lays most
                    // points onto the surface.
                    genuine = genuine || (fit.tight >= kGenuineMinimum && fit.tight >= kGenuineShare * fit.near);
                }
            }
        }
        if (!found || bestFitness <= 0.0) {
            // Nothing was explained: the initial placement stays.
            overlap = 0.0;
            SetApiProgress(1.0);
            return ErrorCode::Success;
        }
        const Eigen::Matrix4d delta = best;
        const reg::RegistrationResult check =
            reg::EvaluateRegistration(*srcDown, *refDown, parm.overlapDistanceScale * voxel, delta);
        overlap = check.fitness_;
        transform = FromEigen(Eigen::Matrix4d(delta * init));
        SetApiProgress(1.0);
        return ErrorCode::Success;
    } catch (const std::exception&) {
        return ErrorCode::Failed;
    }
}

} // namespace DIZ
