/*
 * Finds the right cloud's pose in the left cloud's frame from two marker lists and, on request,
 * joins the two clouds. Both public entry points set the number of progress stages and then go
 * through alignPair, which moves the process-wide progress record through stages 1 and 2 and hands
 * over to alignPairByMarkers. There the number of pairs picks the method: a plain translation for
 * one, the library's marker alignment followed by ICP for more, with picked pairs as the fallback
 * from three upwards. alignAndMergeByMarkers passes the pose on to mergeClouds as stage 3.
 */
#include "AlignFuserConcrete.h"

#include "AlignPointCloud.h"
#include "ErrorCode.h"
#include "GeometryEdit.h"
#include "Geometry.h"
#include "ICPRegistration.h"
#include "LogRecord.h"
#include "PostProcessProgress.h"

#include <QString>

#include <algorithm>

namespace nl {

namespace {

// Lower limit for alignAndMergeByMarkers and for the fallback to picked pairs; alignByMarkers
// itself also takes one or two pairs.
constexpr std::size_t kMinMarkers = 3;
// Compared with a strict less-than: an overlap of 0.008 is refused, exactly 0.01 passes.
constexpr double kMinOverlap = 0.01;
constexpr const char* kLowOverlapText =
    "An error occurred while aligning point clouds because of a low overlap rate. Overlap rate: %1";
// Marker alignment settings: the longest triplet edge tried first (in point
// spacings), the distance tolerance of matching markers, the largest angle
// between the surface normals at two matched markers.
constexpr double kMarkerSpanSpacings = 100.0;
constexpr double kMarkerTolerance = 0.1;
// Half of pi, a right angle in radians.
constexpr double kMaxMarkerNormalAngle = 1.5707963267948966;

} // namespace

NlResult AlignFuserConcrete::alignByMarkers(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                            const std::vector<std::vector<DIZ::Vector3>>& markers,
                                            std::vector<DIZ::Matrix4x4>& transforms)
{
    if (clouds.size() < 2 || markers.size() != clouds.size()) {
        return FAILED;
    }
    PostProcessProgress::instance().setStages(2);
    // Entry 0 stays the identity because the first cloud defines the common frame; entry 1 stays
    // the identity too unless a pose is found.
    transforms.assign(2, DIZ::Matrix4x4());
    return alignPair(clouds[0], markers[0], clouds[1], markers[1], transforms[1], false);
}

NlResult AlignFuserConcrete::alignPair(const std::shared_ptr<DIZ::PointCloud>& left,
                                       const std::vector<DIZ::Vector3>& leftMarkers,
                                       const std::shared_ptr<DIZ::PointCloud>& right,
                                       const std::vector<DIZ::Vector3>& rightMarkers, DIZ::Matrix4x4& transform,
                                       bool prepare)
{
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.setStage(1);
    std::shared_ptr<DIZ::PointCloud> l = left;
    std::shared_ptr<DIZ::PointCloud> r = right;
    if (prepare) {
        // The copies below dereference both pointers. Without preparation a null cloud is left to
        // alignPairByMarkers, which tolerates it for a single pair.
        if (!l || !r) {
            return FAILED;
        }
        std::vector<std::shared_ptr<DIZ::PointCloud>> work = {
            std::shared_ptr<DIZ::PointCloud>(DIZ::CopyPointCloud(*l)),
            std::shared_ptr<DIZ::PointCloud>(DIZ::CopyPointCloud(*r))};
        const NlResult prepared = prepareClouds(work);
        if (prepared != SUCCESS) {
            return prepared;
        }
        // Read back from the vector, since prepareClouds receives it by non-const reference and
        // may replace its pointers.
        l = work[0];
        r = work[1];
    }
    progress.setStage(2);
    return alignPairByMarkers(l, leftMarkers, r, rightMarkers, transform);
}

NlResult AlignFuserConcrete::alignPairByMarkers(const std::shared_ptr<DIZ::PointCloud>& left,
                                                const std::vector<DIZ::Vector3>& leftMarkers,
                                                const std::shared_ptr<DIZ::PointCloud>& right,
                                                const std::vector<DIZ::Vector3>& rightMarkers,
                                                DIZ::Matrix4x4& transform)
{
    transform = DIZ::Matrix4x4();
    const std::size_t k = leftMarkers.size();
    if (k == 0 || rightMarkers.size() != k) {
        return FAILED;
    }
    // A translation needs no surface, so this case comes before the null check. A left marker at
    // (5, 0, 0) and a right one at (2, 0, 0) give a shift of (3, 0, 0).
    if (k == 1) {
        transform = DIZ::Matrix4x4::Translation(leftMarkers[0] - rightMarkers[0]);
        return SUCCESS;
    }
    if (!left || !right) {
        return FAILED;
    }

    // Two markers fix every motion but the rotation about the line through
    // them; the geometry library takes that rotation from the surfaces.
    // Three or more are matched by their layout. Either result is then
    // refined over the surfaces.
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.setSubStages(3);
    progress.setSubStage(1);
    // The spacing of the left cloud scales the marker search: at 0.2 the first triplet span is 0.2
    // * 100 = 20.
    const double density = AS::Geometry::CalcDensityQuick(*left, nullptr, 5, 100);
    progress.setSubStage(2);
    DIZ::Matrix4x4 found;
    double overlap = 0.0;
    double markerError = 0.0;
    const int code = DIZ::AlignPointCloud::AlignByMark(*left, nullptr, density, leftMarkers, *right, nullptr,
                                                       rightMarkers, density * kMarkerSpanSpacings, kMarkerTolerance,
                                                       kMaxMarkerNormalAngle, false, found, overlap, markerError);
    if (code != DIZ::ErrorCode::Success) {
        NL_WARN << QString("Failed to initialize model.  Error code: %1").arg(code);
        // Two pairs end here because alignByPickedPairs needs at least three.
        if (k < kMinMarkers) {
            return FAILED;
        }
        // Points a person picked match no marker layout to a tenth of a
        // millimetre, but they come in pairs.
        return alignByPickedPairs(left, leftMarkers, right, rightMarkers, transform);
    }
    // The pose in found is dropped here and the caller's transform remains the identity.
    if (overlap < kMinOverlap) {
        NL_WARN << QString(kLowOverlapText).arg(overlap);
        return LOW_OVERLAP;
    }
    progress.setSubStage(3);
    DIZ::Matrix4x4 refinement;
    DIZ::ICPRegistration::Register(*left, nullptr, *right, nullptr, refinement, found);
    // ICP started from found and gives a correction on top of it, so a right point passes through
    // found first and the refinement second, the same order as in alignByPickedPairs.
    transform = refinement * found;
    return SUCCESS;
}

NlResult AlignFuserConcrete::alignAndMergeByMarkers(std::shared_ptr<DIZ::PointCloud> left,
                                                    const std::vector<DIZ::Vector3>& leftMarkers,
                                                    std::shared_ptr<DIZ::PointCloud> right,
                                                    const std::vector<DIZ::Vector3>& rightMarkers,
                                                    std::shared_ptr<DIZ::PointCloud>& merged)
{
    merged.reset();
    // Only logs and goes on, so that the checks at the end can report problems of the right list
    // in the same call.
    if (leftMarkers.size() < kMinMarkers) {
        NL_WARN << "Less than " << static_cast<int>(kMinMarkers) << " markers on the left model.";
    }
    // Testing the left count is enough, as equal sizes carry the minimum over to the right list.
    if (leftMarkers.size() >= kMinMarkers && rightMarkers.size() == leftMarkers.size()) {
        std::vector<std::shared_ptr<DIZ::PointCloud>> distinct;
        // Null clouds and a second pointer to the same object are dropped. Pointers are compared,
        // not points, so two copies of one cloud still count as two. Order is kept, which ties
        // distinct[0] to leftMarkers.
        for (const auto& cloud : {left, right}) {
            if (cloud && std::find(distinct.begin(), distinct.end(), cloud) == distinct.end()) {
                distinct.push_back(cloud);
            }
        }
        if (distinct.size() < 2) {
            return MODEL_COUNT_INVALID;
        }
        PostProcessProgress& progress = PostProcessProgress::instance();
        progress.setStages(3);
        DIZ::Matrix4x4 transform;
        const NlResult aligned = alignPair(distinct[0], leftMarkers, distinct[1], rightMarkers, transform, false);
        if (aligned != SUCCESS) {
            return aligned;
        }
        merged.reset();
        progress.setStage(3);
        // The left cloud stays in place. Density 0.0 makes fuseClouds estimate the cell width, and
        // mode 1 averages the overlap.
        return mergeClouds(distinct, {DIZ::Matrix4x4(), transform}, merged, 0.0, 1);
    }
    if (rightMarkers.size() < kMinMarkers) {
        NL_WARN << "Less than " << static_cast<int>(kMinMarkers) << " markers on the right model.";
    }
    if (rightMarkers.size() != leftMarkers.size()) {
        NL_WARN << "Keep the same markers on the left and right models!";
    }
    return MARKER_COUNT_MISMATCH;
}

} // namespace nl
