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
#include <open3d/pipelines/registration/FastGlobalRegistration.h>
#include <open3d/pipelines/registration/Feature.h>
#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>
#include <open3d/utility/Random.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <random>
#include <tuple>
#include <vector>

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
// RANSAC: the loose support of a hypothesis (matches it brings within the
// inlier distance) does not tell the right placement of a partial view from
// a wrong one on smooth parts of a surface, where the right one may even
// rank below several wrong ones. So each RANSAC run gives its
// kRansacCandidates best supported hypotheses that place the source in
// distinct places (more than kDistinctVoxels voxels apart on average), and
// every one of them is settled and weighed. Hypotheses are drawn in batches
// of kRansacBatch from one generator in a fixed order and weighed in
// parallel, so that a seed gives the same candidates whatever the number of
// threads. A drawn triple cannot match when one of its edges is shorter
// than kEdgeSimilarity times its length on the other cloud.
constexpr std::size_t kRansacCandidates = 8;
constexpr int kRansacBatch = 2048;
constexpr double kEdgeSimilarity = 0.9;
// Fewer mutual feature matches than this: every source point's nearest
// match is used.
constexpr std::size_t kMinMutualMatches = 9;
// Points of the thinned source on which placements are compared.
constexpr std::size_t kProbePoints = 100;
// A plane that holds at least kPlaneShare of the thinned reference (the
// plate an object stands on) lays most points of any turn or shift along
// it onto the surface: a genuine fit must then also lay the points off that
// plane onto the surface (judged when at least kGenuineMinimum of the
// sample lies off it).
constexpr double kPlaneShare = 0.3;
// Another genuine candidate that places the source elsewhere (its points
// move by more than kDistinctVoxels voxels on average) and fits within
// kClearMargin of the best leaves the placement open.
constexpr double kDistinctVoxels = 2.0;
constexpr double kClearMargin = 0.9;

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
// The same counted over the sample points that lie off the reference's
// dominant plane (offShare: their fraction of the sample).
struct Fit
{
    double near = 0.0;
    double tight = 0.0;
    double offShare = 0.0;
    double offNear = 0.0;
    double offTight = 0.0;
    bool planeFound = false;
};

// The reference's dominant plane (unit normal and offset), when one holds
// at least kPlaneShare of its thinned points.
struct Plane
{
    bool found = false;
    Eigen::Vector4d coefficients = Eigen::Vector4d::Zero();
    double distance(const Eigen::Vector3d& p) const
    {
        return std::abs(coefficients.head<3>().dot(p) + coefficients(3));
    }
};

Plane dominantPlane(const O3dCloud& cloud, double voxel)
{
    Plane plane;
    if (cloud.points_.size() < 3) {
        return plane;
    }
    const auto segmented = cloud.SegmentPlane(voxel, 3, 1000);
    const Eigen::Vector4d c = std::get<0>(segmented);
    const double length = c.head<3>().norm();
    if (!c.allFinite() || !(length > 0.0) ||
        static_cast<double>(std::get<1>(segmented).size()) < kPlaneShare * static_cast<double>(cloud.points_.size())) {
        return plane;
    }
    plane.found = true;
    plane.coefficients = c / length;
    return plane;
}

Fit tightFit(const O3dCloud& sample, const O3dCloud& reference, const open3d::geometry::KDTreeFlann& tree,
             const Plane& plane, const Eigen::Matrix4d& t, double near, double tight)
{
    Fit fit;
    fit.planeFound = plane.found;
    if (sample.points_.empty()) {
        return fit;
    }
    std::size_t offCount = 0;
    std::size_t offNearHits = 0;
    std::size_t offTightHits = 0;
    const Eigen::Matrix3d rot = t.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = t.block<3, 1>(0, 3);
    std::vector<int> idx;
    std::vector<double> d2;
    std::size_t nearHits = 0;
    std::size_t tightHits = 0;
    for (const Eigen::Vector3d& point : sample.points_) {
        const Eigen::Vector3d p = rot * point + trans;
        const bool off = plane.found && plane.distance(p) > near;
        offCount += off ? 1 : 0;
        if (tree.SearchKNN(p, 1, idx, d2) < 1 || d2[0] > near * near) {
            continue;
        }
        ++nearHits;
        offNearHits += off ? 1 : 0;
        const std::size_t q = static_cast<std::size_t>(idx[0]);
        if (std::abs(reference.normals_[q].dot(p - reference.points_[q])) <= tight) {
            ++tightHits;
            offTightHits += off ? 1 : 0;
        }
    }
    const double n = static_cast<double>(sample.points_.size());
    fit.near = static_cast<double>(nearHits) / n;
    fit.tight = static_cast<double>(tightHits) / n;
    fit.offShare = static_cast<double>(offCount) / n;
    if (offCount > 0) {
        fit.offNear = static_cast<double>(offNearHits) / static_cast<double>(offCount);
        fit.offTight = static_cast<double>(offTightHits) / static_cast<double>(offCount);
    }
    return fit;
}

// Whether a fit lays the source onto the reference's surface rather than
// merely near it: most near points on the surface, and, where the
// reference has a dominant plane and enough of the sample lies off it, the
// same for the points off the plane (a turn about the plane's normal, or a
// shift along it, passes the first test on the plane's points alone).
bool isGenuine(const Fit& fit)
{
    if (fit.tight < kGenuineMinimum || fit.tight < kGenuineShare * fit.near) {
        return false;
    }
    if (fit.offShare < kGenuineMinimum) {
        // Nothing off the plane: a source that only lies on the plane may
        // turn or slide along it.
        return !fit.planeFound;
    }
    return fit.offNear >= kGenuineMinimum && fit.offTight >= kGenuineShare * fit.offNear;
}

// Mean distance between where two transforms put the points.
double meanMove(const O3dCloud& cloud, const Eigen::Matrix4d& a, const Eigen::Matrix4d& b)
{
    if (cloud.points_.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const Eigen::Vector3d& p : cloud.points_) {
        sum += ((a - b).block<3, 3>(0, 0) * p + (a - b).block<3, 1>(0, 3)).norm();
    }
    return sum / static_cast<double>(cloud.points_.size());
}

struct Candidate
{
    Eigen::Matrix4d transform;
    Fit fit;
    bool genuine = false;
};

// For each feature of from, the index of its nearest feature of to (-1:
// none).
std::vector<int> nearestFeatures(const reg::Feature& from, const reg::Feature& to)
{
    const open3d::geometry::KDTreeFlann tree(to);
    const int count = static_cast<int>(from.Num());
    std::vector<int> nearest(static_cast<std::size_t>(count), -1);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < count; ++i) {
        std::vector<int> idx;
        std::vector<double> d2;
        if (tree.SearchKNN(Eigen::VectorXd(from.data_.col(i)), 1, idx, d2) > 0) {
            nearest[static_cast<std::size_t>(i)] = idx[0];
        }
    }
    return nearest;
}

// Pairs (source index, reference index) of thinned points whose features
// are each other's nearest; when too few are, each source point with its
// nearest reference feature.
reg::CorrespondenceSet featureMatches(const reg::Feature& source, const reg::Feature& reference)
{
    const int sourceCount = static_cast<int>(source.Num());
    const std::vector<int> toReference = nearestFeatures(source, reference);
    const std::vector<int> toSource = nearestFeatures(reference, source);
    reg::CorrespondenceSet mutual;
    reg::CorrespondenceSet all;
    for (int i = 0; i < sourceCount; ++i) {
        const int j = toReference[static_cast<std::size_t>(i)];
        if (j < 0) {
            continue;
        }
        all.emplace_back(i, j);
        if (toSource[static_cast<std::size_t>(j)] == i) {
            mutual.emplace_back(i, j);
        }
    }
    return mutual.size() >= kMinMutualMatches ? mutual : all;
}

struct ShapeHypothesis
{
    Eigen::Matrix4d transform = Eigen::Matrix4d::Identity();
    int support = 0;
};

// The rigid transform that lays the three drawn matches onto each other,
// with the number of matches it brings within inlierDistance; support 0
// when the triple cannot be a true match (edges of other lengths, or a pair
// left apart).
ShapeHypothesis weighTriple(const O3dCloud& source, const O3dCloud& reference, const reg::CorrespondenceSet& matches,
                       const std::array<int, 3>& draw, double inlierDistance)
{
    ShapeHypothesis h;
    Eigen::Matrix3d s;
    Eigen::Matrix3d r;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector2i& m = matches[static_cast<std::size_t>(draw[static_cast<std::size_t>(k)])];
        s.col(k) = source.points_[static_cast<std::size_t>(m(0))];
        r.col(k) = reference.points_[static_cast<std::size_t>(m(1))];
    }
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const double ls = (s.col(a) - s.col(b)).norm();
        const double lr = (r.col(a) - r.col(b)).norm();
        if (!(ls > 0.0) || !(lr > 0.0) || ls < kEdgeSimilarity * lr || lr < kEdgeSimilarity * ls) {
            return h;
        }
    }
    const Eigen::Matrix4d t = Eigen::umeyama(s, r, false);
    if (!t.allFinite()) {
        return h;
    }
    const Eigen::Matrix3d rot = t.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = t.block<3, 1>(0, 3);
    const double d2max = inlierDistance * inlierDistance;
    for (int k = 0; k < 3; ++k) {
        if ((rot * s.col(k) + trans - r.col(k)).squaredNorm() > d2max) {
            return h;
        }
    }
    int support = 0;
    for (const Eigen::Vector2i& m : matches) {
        const Eigen::Vector3d p = rot * source.points_[static_cast<std::size_t>(m(0))] + trans;
        support += (p - reference.points_[static_cast<std::size_t>(m(1))]).squaredNorm() <= d2max ? 1 : 0;
    }
    h.transform = t;
    h.support = support;
    return h;
}

// RANSAC over the feature matches: every supported hypothesis drawn, in the
// order drawn. Draws stop at maxIterations, or once the best support makes
// it unlikely (below 1 - confidence) that an all-inlier triple was missed.
std::vector<ShapeHypothesis> ransacHypotheses(const O3dCloud& source, const O3dCloud& reference,
                                         const reg::CorrespondenceSet& matches, double inlierDistance,
                                         int maxIterations, double confidence, std::mt19937& rng)
{
    std::vector<ShapeHypothesis> found;
    if (matches.size() < 3) {
        return found;
    }
    std::uniform_int_distribution<int> pick(0, static_cast<int>(matches.size()) - 1);
    std::vector<std::array<int, 3>> draws;
    std::vector<ShapeHypothesis> batch;
    int best = 0;
    double needed = static_cast<double>(maxIterations);
    for (int done = 0; done < maxIterations && static_cast<double>(done) < needed;) {
        const int count = std::min(kRansacBatch, maxIterations - done);
        draws.resize(static_cast<std::size_t>(count));
        for (std::array<int, 3>& d : draws) {
            do {
                d = {pick(rng), pick(rng), pick(rng)};
            } while (d[0] == d[1] || d[1] == d[2] || d[0] == d[2]);
        }
        batch.assign(static_cast<std::size_t>(count), ShapeHypothesis());
#pragma omp parallel for schedule(dynamic, 64)
        for (int i = 0; i < count; ++i) {
            batch[static_cast<std::size_t>(i)] =
                weighTriple(source, reference, matches, draws[static_cast<std::size_t>(i)], inlierDistance);
        }
        for (const ShapeHypothesis& h : batch) {
            if (h.support > 0) {
                found.push_back(h);
                best = std::max(best, h.support);
            }
        }
        done += count;
        if (best > 0 && confidence < 1.0) {
            const double w = static_cast<double>(best) / static_cast<double>(matches.size());
            const double p = w * w * w;
            needed = p >= 1.0 ? 0.0 : std::log(1.0 - confidence) / std::log1p(-p);
        }
    }
    return found;
}

// The best supported hypotheses (at most count) of which no two place the
// probe within apart of each other on average.
std::vector<Eigen::Matrix4d> distinctBest(std::vector<ShapeHypothesis> hypotheses, const O3dCloud& probe, double apart,
                                          std::size_t count)
{
    std::stable_sort(hypotheses.begin(), hypotheses.end(),
                     [](const ShapeHypothesis& a, const ShapeHypothesis& b) { return a.support > b.support; });
    std::vector<Eigen::Matrix4d> kept;
    for (const ShapeHypothesis& h : hypotheses) {
        if (kept.size() >= count) {
            break;
        }
        const bool distinct = std::all_of(kept.begin(), kept.end(), [&](const Eigen::Matrix4d& k) {
            return meanMove(probe, h.transform, k) > apart;
        });
        if (distinct) {
            kept.push_back(h.transform);
        }
    }
    return kept;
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
        // The features compare normals of both clouds measured alike, at the
        // thinned clouds' own scale; normals that came with the clouds only
        // tell the side.
        MeasureNormals(*refDown, parm.normalRadiusScale * voxel, true);
        MeasureNormals(*srcDown, parm.normalRadiusScale * voxel, true);
        orientAwayFromCentroid(*refDown);
        orientAwayFromCentroid(*srcDown);
        EnsureNormals(*ref, 3.0 * spacing, false);
        const open3d::geometry::KDTreeFlann refTree(*ref);
        const Plane plane = dominantPlane(*refDown, voxel);
        SetApiProgress(0.2);

        // Fast global registration draws its tuples from the library's
        // generator, RANSAC from one of its own.
        if (parm.randomSeed >= 0) {
            open3d::utility::random::Seed(parm.randomSeed);
        }
        std::mt19937 rng(parm.randomSeed >= 0 ? static_cast<std::mt19937::result_type>(parm.randomSeed)
                                              : std::random_device()());
        // Candidates: each matcher on features of two sizes. Smooth parts of
        // a surface make some matches land on a wrong placement that still
        // explains many thinned points, so every candidate is settled by a
        // short ICP on the thinned clouds, refined at full resolution, and
        // the one under which most source points lie on the reference's
        // surface wins.
        const double inlierDistance = parm.inlierDistanceScale * voxel;
        const double apart = kDistinctVoxels * voxel;
        const bool useRansac = parm.method != AlignNoMarkMethod::FastGlobal;
        const bool useFgr = parm.method != AlignNoMarkMethod::Ransac;
        const double radius = parm.featureRadiusScale * voxel;
        const double radii[2] = {radius, kSecondFeatureScale * radius};
        std::shared_ptr<reg::Feature> refFeatures[2];
        std::shared_ptr<reg::Feature> srcFeatures[2];
        reg::CorrespondenceSet matches[2];
        for (int f = 0; f < 2; ++f) {
            const open3d::geometry::KDTreeSearchParamHybrid featureSearch(radii[f], 100);
            refFeatures[f] = reg::ComputeFPFHFeature(*refDown, featureSearch);
            srcFeatures[f] = reg::ComputeFPFHFeature(*srcDown, featureSearch);
            if (!refFeatures[f] || !srcFeatures[f] || refFeatures[f]->Num() != refDown->points_.size() ||
                srcFeatures[f]->Num() != srcDown->points_.size()) {
                return ErrorCode::Failed;
            }
            if (useRansac) {
                matches[f] = featureMatches(*srcFeatures[f], *refFeatures[f]);
            }
        }
        SetApiProgress(0.3);
        const std::shared_ptr<O3dCloud> probe = EvenSample(*srcDown, kProbePoints);
        const int stepsTotal = 2 * ((useRansac ? 1 : 0) + (useFgr ? 1 : 0));
        int stepsDone = 0;
        std::vector<Candidate> candidates;
        // Coarse transforms already settled, and where they settled: another
        // within apart of either would end in the same place.
        std::vector<Eigen::Matrix4d> tried;
        std::vector<Eigen::Matrix4d> settledAt;
        const reg::ICPConvergenceCriteria settle(1e-6, 1e-6, kSettleIterations);
        bool genuine = false;
        // RANSAC draws its hypotheses at random: when no candidate of a round
        // is a genuine fit, further rounds draw afresh before the best so far
        // is taken.
        for (int round = 0; round < kRansacRounds && !genuine && (round == 0 || useRansac); ++round) {
            for (int f = 0; f < 2; ++f) {
                for (int m = 0; m < 2; ++m) {
                    // Fast global registration is run once.
                    if ((m == 0 && !useRansac) || (m == 1 && (!useFgr || round > 0))) {
                        continue;
                    }
                    std::vector<Eigen::Matrix4d> coarse;
                    if (m == 1) {
                        const reg::FastGlobalRegistrationOption option(1.4, true, true, inlierDistance, 64, 0.95, 1000,
                                                                       true);
                        coarse.push_back(reg::FastGlobalRegistrationBasedOnFeatureMatching(
                                             *srcDown, *refDown, *srcFeatures[f], *refFeatures[f], option)
                                             .transformation_);
                    } else {
                        coarse = distinctBest(ransacHypotheses(*srcDown, *refDown, matches[f], inlierDistance,
                                                               parm.maxIterationCount, parm.confidence, rng),
                                              *probe, apart, kRansacCandidates);
                    }
                    if (round == 0) {
                        ++stepsDone;
                        SetApiProgress(0.3 + 0.6 * std::min(1.0, static_cast<double>(stepsDone) / stepsTotal));
                    }
                    for (const Eigen::Matrix4d& start : coarse) {
                        if (!IsFinite(start) || std::any_of(tried.begin(), tried.end(), [&](const Eigen::Matrix4d& t) {
                                return meanMove(*probe, start, t) <= apart;
                            })) {
                            continue;
                        }
                        tried.push_back(start);
                        const reg::RegistrationResult settled =
                            reg::RegistrationICP(*srcDown, *refDown, 2.0 * voxel, start,
                                                 reg::TransformationEstimationPointToPlane(), settle);
                        const Eigen::Matrix4d settledTransform = settled.transformation_;
                        if (!IsFinite(settledTransform) ||
                            std::any_of(settledAt.begin(), settledAt.end(), [&](const Eigen::Matrix4d& t) {
                                return meanMove(*probe, settledTransform, t) <= apart;
                            })) {
                            continue;
                        }
                        settledAt.push_back(settledTransform);
                        const reg::RegistrationResult refined = reg::RegistrationICP(
                            *srcSample, *ref, kRefineSpacings * spacing, settledTransform,
                            reg::TransformationEstimationPointToPlane(),
                            reg::ICPConvergenceCriteria(1e-6, 1e-6, kRefineIterations));
                        const Eigen::Matrix4d candidate = refined.transformation_;
                        if (!IsFinite(candidate)) {
                            continue;
                        }
                        Candidate c;
                        c.transform = candidate;
                        c.fit = tightFit(*srcSample, *ref, refTree, plane, candidate, kNearSpacings * spacing,
                                         kTightSpacings * spacing);
                        c.genuine = isGenuine(c.fit);
                        // Every candidate of a round is weighed: a wrong turn
                        // about a flat base (a scan's plate) also lays most
                        // points onto the surface.
                        genuine = genuine || c.genuine;
                        candidates.push_back(c);
                    }
                }
            }
        }
        // A genuine fit beats any other; among equals, the one with most
        // points on the surface.
        const Candidate* best = nullptr;
        for (const Candidate& c : candidates) {
            if (!best || (c.genuine && !best->genuine) ||
                (c.genuine == best->genuine && c.fit.tight > best->fit.tight)) {
                best = &c;
            }
        }
        if (!best || best->fit.tight <= 0.0) {
            // Nothing was explained: the initial placement stays.
            overlap = 0.0;
            SetApiProgress(1.0);
            return ErrorCode::Success;
        }
        // The placement is settled only by a genuine fit that no genuine fit
        // elsewhere comes close to.
        bool settledFit = best->genuine;
        for (const Candidate& c : candidates) {
            if (settledFit && &c != best && c.genuine && c.fit.tight >= kClearMargin * best->fit.tight &&
                meanMove(*srcDown, c.transform, best->transform) > kDistinctVoxels * voxel) {
                settledFit = false;
            }
        }
        const Eigen::Matrix4d delta = best->transform;
        if (settledFit) {
            const reg::RegistrationResult check =
                reg::EvaluateRegistration(*srcDown, *refDown, parm.overlapDistanceScale * voxel, delta);
            overlap = check.fitness_;
        } else {
            overlap = 0.0;
        }
        transform = FromEigen(Eigen::Matrix4d(delta * init));
        SetApiProgress(1.0);
        return ErrorCode::Success;
    } catch (const std::exception&) {
        return ErrorCode::Failed;
    }
}

} // namespace DIZ
