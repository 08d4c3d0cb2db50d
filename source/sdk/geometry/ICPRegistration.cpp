/*
 * Refines the placement of a source cloud against a reference with two rounds of Open3D ICP. Both
 * clouds are converted, one point spacing is derived from them to scale the distances, and a
 * thinned copy of the source is moved by the initial placement. The coarse round's correction is
 * the starting point of the fine round. Overlap is then measured with all converted source points,
 * and the correction is handed out last, so an early return or an exception leaves the caller's
 * refinement untouched.
 */
#include "ICPRegistration.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "Open3DAdapter.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "RegistrationSupport.h"
#include "ThreadCount.h"

#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace DIZ {

namespace reg = open3d::pipelines::registration;
using namespace registration_detail;

namespace {

// The comparisons are phrased so that a NaN fails them, which is why sampleRatio and convergence
// need no separate isfinite test. Zero iterations are accepted because Register skips such a
// round.
bool usable(const ICPParm& p)
{
    return std::isfinite(p.coarseDistanceScale) && std::isfinite(p.fineDistanceScale) &&
           p.coarseDistanceScale > 0.0 && p.fineDistanceScale > 0.0 && p.coarseIterationCount >= 0 &&
           p.fineIterationCount >= 0 && p.sampleRatio > 0.0 && p.sampleRatio <= 1.0 &&
           p.minSampleCount >= 0 && std::isfinite(p.overlapDistanceScale) &&
           p.overlapDistanceScale > 0.0 && p.convergence >= 0.0;
}

// Prefers the caller's neighbour query, but only if it is initialised, belongs to this very cloud
// and yields a positive spacing; otherwise the spacing is estimated from the converted cloud.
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

} // namespace

int ICPRegistration::Register(const PointCloud& reference, const PointCloudInfo* referenceInfo,
                              const PointCloud& source, const PointCloudInfo* sourceInfo,
                              Matrix4x4& refinement, const Matrix4x4& initial, const ICPParm& parm,
                              double* overlap)
{
    if (!reference.CheckConsistency() || !source.CheckConsistency() || !IsFinite(initial) ||
        !usable(parm)) {
        return ErrorCode::InvalidArgument;
    }
    try {
        std::shared_ptr<O3dCloud> ref = ToOpen3DPointCloud(reference, parm.pointToPlane, false);
        std::shared_ptr<O3dCloud> src = ToOpen3DPointCloud(source, false, false);
        if (ref->points_.size() < 3 || src->points_.size() < 3) {
            return ErrorCode::EmptyInput;
        }
        ApplyThreadCountToOpenMP();
        SetApiProgress(0.05);

        double spacing = std::max(spacingOf(*ref, reference, referenceInfo),
                                  spacingOf(*src, source, sourceInfo));
        if (!(spacing > 0.0)) {
            // Every point on one spot: nothing to refine against.
            spacing = 1e-6;
        }

        const std::size_t n = src->points_.size();
        // With 10000 points, a ratio of 0.1 and a minimum of 2000, the ratio asks for 1000 and the
        // minimum raises it to 2000.
        const std::size_t wanted = std::max(
            static_cast<std::size_t>(std::ceil(static_cast<double>(n) * parm.sampleRatio)),
            static_cast<std::size_t>(parm.minSampleCount));
        std::shared_ptr<O3dCloud> sample = EvenSample(*src, wanted);
        const Eigen::Matrix4d init = ToEigen(initial);
        // Moving the sample into the reference frame first lets ICP start from the identity, so
        // delta holds only the correction and not the whole placement.
        sample->Transform(init);

        if (parm.pointToPlane) {
            EnsureNormals(*ref, 3.0 * spacing, false);
        }
        SetApiProgress(0.2);

        Eigen::Matrix4d delta = Eigen::Matrix4d::Identity();
        // Scales become distances here: a spacing of 0.01 with scales 6 and 2 gives 0.06 for the
        // coarse round and 0.02 for the fine one.
        const struct Round {
            double distance;
            int iterations;
        } rounds[2] = {{parm.coarseDistanceScale * spacing, parm.coarseIterationCount},
                       {parm.fineDistanceScale * spacing, parm.fineIterationCount}};
        for (const Round& round : rounds) {
            if (round.iterations <= 0) {
                continue;
            }
            const reg::ICPConvergenceCriteria criteria(parm.convergence, parm.convergence, round.iterations);
            reg::RegistrationResult result;
            if (parm.pointToPlane) {
                result = reg::RegistrationICP(*sample, *ref, round.distance, delta,
                                              reg::TransformationEstimationPointToPlane(), criteria);
            } else {
                result = reg::RegistrationICP(*sample, *ref, round.distance, delta,
                                              reg::TransformationEstimationPointToPoint(false), criteria);
            }
            // Checked before delta is replaced, so a non-finite matrix neither starts the next
            // round nor reaches the caller.
            if (!IsFinite(Eigen::Matrix4d(result.transformation_))) {
                return ErrorCode::Failed;
            }
            delta = result.transformation_;
            SetApiProgress(0.2 + 0.35 * (&round - rounds + 1));
        }

        if (overlap) {
            // src was never transformed, only its sample was, so the full placement delta * init
            // is needed here.
            CloudTree tree(reference, referenceInfo);
            *overlap = OverlapRate(*src, tree, parm.overlapDistanceScale * spacing, delta * init);
        }
        refinement = FromEigen(delta);
        SetApiProgress(1.0);
        return ErrorCode::Success;
    } catch (const std::exception&) {
        return ErrorCode::Failed;
    }
}

} // namespace DIZ
