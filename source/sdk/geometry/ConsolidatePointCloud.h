#pragma once

#include "Vector3.h"

#include <vector>

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Cleaning of point clouds: isolated parts, doubled layers, noise.
//
// The info argument of these operations: when it is valid for the cloud
// (IsValidFor) and holds at least k neighbours per point, its lists are
// used; otherwise, when given, it is rebuilt with k (InitNNQuery); null
// uses a temporary query.
//
// Results: 0, or ErrorCode::InvalidArgument (a bad count, distance or
// angle), ErrorCode::IndexOutOfRange (an index list names a point that does
// not exist), ErrorCode::EmptyInput (no valid point),
// ErrorCode::InconsistentData. Outputs are cleared first. Invalid grid
// points take part in nothing. The operations run on the library's thread
// count and report progress through SetApiProgress.
class ConsolidatePointCloud final
{
public:
    ConsolidatePointCloud() = delete;

    // Isolation value of every point: the points are linked to their k
    // nearest neighbours (k >= 1) when the link is short and the two
    // surfaces agree, and each point gets the size of its connected part
    // divided by the size of the largest part. 1 marks the main body; a
    // detached cluster of 30 points beside a body of 30000 gets 0.001; a
    // lone outlier 1 / largest. Lower is more isolated.
    //
    // A link i-j is kept when
    // - its length is at most maxLinkLength, when given (it must then be
    //   finite and > 0); otherwise at most 2.5 x max(min(s_i, s_j), s),
    //   where s_i is point i's mean distance to its k neighbours and s the
    //   median of s_i over the cloud (so a dense body does not reach out to
    //   a point far away, while sparser areas stay connected);
    // - the angle between the two normals is at most maxAngle (radians, in
    //   (0, pi]; pi or more disables the test). The cloud's normals are
    //   used when it has them; otherwise unoriented PCA normals of the same
    //   neighbourhoods, compared by |cos|.
    // values gets one entry per point (0 for invalid grid points);
    // componentIds, when given, the connected part of each point (0 is the
    // largest, ordered by falling size; -1 for invalid points).
    static int CalculateIsolation(const PointCloud& cloud, PointCloudInfo* info, std::vector<float>& values, int k,
                                  const double* maxLinkLength, double maxAngle,
                                  std::vector<int>* componentIds = nullptr);

    // Points of doubled layers: where the cloud holds two layers of the
    // same surface lying at most maxDistance apart (as left by two scans
    // that do not fit exactly), the points of the layer to drop. Each
    // doubled patch is paired with the layer it lies on; the sparser layer
    // is returned (with equal density the smaller layer, counted over the
    // whole cloud; with equal layers the one whose points come later, as a
    // later scan's do). Only layers facing the same way within 30 degrees
    // count: the two sides of a thin wall (opposite normals) and surfaces
    // meeting at an edge are not overlaps. A single layer, however noisy or
    // curved, gives nothing. Layers closer than about four times the
    // surface noise cannot be told apart and give nothing. Normals: the
    // cloud's own, else estimated over a neighbourhood wider than
    // maxDistance. indices: ascending. maxDistance must be finite and
    // above 0.
    static int DetectOverlap(const PointCloud& cloud, double maxDistance, std::vector<int>& indices);

    // Smooths point positions: each iteration moves every point (or every
    // listed point, indices given; duplicates are smoothed once) onto a
    // surface fitted to its k nearest neighbours (k >= 3; Gaussian weights
    // by distance). quality 0 fits a quadric height field (keeps
    // curvature: a sphere does not shrink), falling back to a plane where
    // fewer than 11 neighbours exist; quality 1 fits a plane (stronger
    // flattening). Other values are refused.
    // Unlisted points never move, but serve as neighbours. All points of
    // one iteration move together (from the positions before it). When the
    // cloud has normals the moved points get the fitted surface's normal,
    // turned to their old side. maxMove, when given, receives the largest
    // distance a point moved in total. iterations >= 0.
    static int SmoothGeometry(PointCloud& cloud, PointCloudInfo* info, int k, int iterations,
                              const std::vector<int>* indices, int quality = 0, double* maxMove = nullptr);
};

} // namespace DIZ
