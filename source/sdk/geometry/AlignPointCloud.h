#pragma once

#include "AlignNoMarkParm.h"
#include "Matrix4x4.h"
#include "Vector3.h"

#include <vector>

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Coarse alignment of one point cloud (the source, or right cloud) to
// another (the reference, or left cloud), either by the shape of the two
// clouds or by marker positions measured on them. The transform found maps
// the source into the reference's frame. Both operations return 0 or an
// ErrorCode and write their outputs only on success.
//
// A neighbour query (PointCloudInfo) may be given for either cloud; it is
// used when it was built from that cloud (IsValidFor), else the operation
// builds what it needs. Invalid grid points are ignored. Progress goes to
// the library's API progress (ApiProgress.h).
class AlignPointCloud
{
public:
    AlignPointCloud() = delete;

    // Alignment by shape: both clouds are thinned on a common voxel grid,
    // their normals are measured anew on the thinned points (keeping the
    // side of the normals the clouds came with, so that both clouds' are
    // found alike whatever way they were made) and turned away from each
    // cloud's centroid, FPFH features of two sizes are matched, and RANSAC
    // and/or fast global registration (parm.method) give candidate
    // transforms: RANSAC its best supported hypotheses that place the source
    // in distinct places (the right placement of a partial view need not be
    // the best supported one). Each candidate is settled by a short ICP on
    // the thinned clouds and refined on a sample of the source against the
    // full reference. A candidate is a genuine fit when most sample points near
    // the reference lie right on its surface (within a quarter of the point
    // spacing of its tangent plane) and, where the reference has a dominant
    // plane (a plate), the same holds for the points off that plane (a
    // source with hardly any point off it fits nowhere in particular). The
    // genuine fit with most points on the surface wins. While no candidate
    // is a genuine fit, RANSAC draws further candidates (four rounds at
    // most). With parm.randomSeed given, the result does not depend on the
    // number of threads or their timing.
    //
    // transform: on entry the initial placement of the source (identity
    // when unknown); the features are matched with the source so placed,
    // and on success it holds the full transform (the coarse correction
    // times the initial placement).
    // overlap: fraction 0 to 1 of the thinned source's points that lie
    // within parm.overlapDistanceScale voxel sizes of the reference after
    // the transform. A match that explains nothing gives 0 with success:
    // telling a poor alignment from a good one is the caller's decision.
    // When no candidate is a genuine fit, or another genuine fit that
    // places the source elsewhere comes within a tenth of the best, the
    // placement is not settled: overlap is 0 and transform holds the best
    // candidate, for a caller that checks it by other means.
    //
    // ErrorCode::InvalidArgument for inconsistent clouds, a non-finite
    // initial transform or unusable settings; EmptyInput when a cloud has
    // fewer than 10 valid points; Failed when no feature could be computed.
    static int Align(const PointCloud& reference, const PointCloudInfo* referenceInfo,
                     const PointCloud& source, const PointCloudInfo* sourceInfo,
                     Matrix4x4& transform, double& overlap,
                     const AlignNoMarkParm& parm = AlignNoMarkParm());

    // Alignment by markers: the positions of markers found on the left and
    // the right cloud, in each cloud's own frame. Which left marker is which
    // right marker is not known and the lists may differ in length.
    //
    // Three or more markers on both sides: triplets of left markers are
    // matched to right triplets whose pairwise distances agree within
    // markerTolerance; every match gives a rigid transform (Kabsch), which
    // scores the right markers it brings within 2 x markerTolerance of a
    // left marker. The transform with the most such pairs wins, refitted to
    // all of them; among equally good ones (a symmetric layout) the one
    // whose surfaces overlap most is taken. Triplets with an edge longer
    // than maxMarkerSpan are tried only when no other triplet exists.
    // Where both clouds carry normals, a marker pair whose surface normals
    // differ by more than maxNormalAngle (radians) after the transform does
    // not count.
    //
    // Exactly two markers on both sides: the marker segments are laid onto
    // each other (either way round), and the rotation about the segment,
    // which the markers cannot fix, is the one under which the surfaces of
    // the two clouds fit best.
    //
    // density: the clouds' point spacing (0 or less: estimated); surfaces
    // count as overlapping within 3 x density.
    // refineBySurface: refine the result by ICP over the two surfaces.
    // transform: the right cloud's transform into the left frame.
    // overlap: fraction 0 to 1 of the right cloud's points that lie within
    // 3 x density of the left cloud after the transform.
    // markerError: root mean square distance of the matched marker pairs
    // after the transform (0 for the two-marker case when they fit exactly).
    //
    // ErrorCode::InvalidArgument for inconsistent clouds, marker lists of
    // another form (fewer than two markers, or two on one side and more on
    // the other), non-finite markers or a non-positive markerTolerance;
    // EmptyInput when a cloud has no valid point; Failed when no three
    // markers match (or the two markers coincide).
    static int AlignByMark(const PointCloud& left, const PointCloudInfo* leftInfo, double density,
                           const std::vector<Vector3>& leftMarkers, const PointCloud& right,
                           const PointCloudInfo* rightInfo, const std::vector<Vector3>& rightMarkers,
                           double maxMarkerSpan, double markerTolerance, double maxNormalAngle,
                           bool refineBySurface, Matrix4x4& transform, double& overlap,
                           double& markerError);
};

} // namespace DIZ
