#pragma once

#include "Vector3.h"

#include <vector>

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Normals of a point cloud, estimated by principal component analysis of
// each point's k nearest neighbours (the direction of least spread).
//
// Orientation: when the cloud already has normals, every new normal is
// turned to agree with the point's old one (a point whose old normal is
// zero takes the side of its neighbours). Without normals the normals are
// oriented consistently by propagation along a minimum spanning tree of the
// neighbour graph (weight 1 - |n_i . n_j|), started in every connected part
// at its highest point (largest z) with a normal facing +z; on a closed
// surface that makes every normal point outwards.
//
// The info argument: when it is valid for the cloud (IsValidFor) and holds
// at least k neighbours per point, its lists are used; otherwise, when
// given, it is rebuilt with k (InitNNQuery); null uses a temporary query.
//
// Results: 0, or ErrorCode::InvalidArgument (k < 3, bad weight or
// iteration count), ErrorCode::IndexOutOfRange, ErrorCode::EmptyInput (no
// valid point), ErrorCode::InconsistentData, ErrorCode::NotSupported
// (Smooth of a cloud without normals). Invalid grid points get a zero
// normal. A point with fewer than two neighbours keeps its normal (zero
// when it had none).
class PointCloudNormal final
{
public:
    PointCloudNormal() = delete;

    // Estimates every normal (switching the cloud's normals on). With
    // orientToViewpoint the normals face the viewpoint (the origin when
    // viewpoint is null), as for a frame in sensor coordinates; otherwise
    // they are oriented as described above.
    static int Compute(PointCloud& cloud, PointCloudInfo* info, int k, bool orientToViewpoint = false,
                       const Vector3* viewpoint = nullptr);

    // Re-estimates the normals after the points moved, keeping each point's
    // side (Compute without a viewpoint on a cloud with normals). A cloud
    // without normals gets them as Compute gives them.
    static int Update(PointCloud& cloud, PointCloudInfo* info, int k);

    // Smooths existing normals: each iteration sets n_i to the normalised
    // (1 - weight) n_i + weight m_i, where m_i is the mean of the normals of
    // its k nearest neighbours that face within 60 degrees of n_i (so sharp
    // edges stay sharp). weight in [0, 1], iterations >= 0. indices, when
    // given, limits the change to those points (their neighbours are read
    // but not changed).
    static int Smooth(PointCloud& cloud, PointCloudInfo* info, double weight, int iterations, int k,
                      const std::vector<int>* indices = nullptr);

    // One normal per listed index, in list order, from the neighbours in
    // info (its k; a temporary 16-neighbour query when info is null or not
    // valid for the cloud), turned to agree with the point's current normal
    // when the cloud has one. An index outside the cloud, or an invalid
    // point, gives a zero vector; a point with too few neighbours gives its
    // current normal. The cloud is not changed.
    static std::vector<Vector3> ComputeSamplePointNormal(const PointCloud& cloud, const PointCloudInfo* info,
                                                         const std::vector<int>& indices);
};

} // namespace DIZ
