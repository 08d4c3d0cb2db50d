#pragma once

#include "GlobalRegistrationParm.h"
#include "Matrix4x4.h"

#include <memory>
#include <vector>

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Joint refinement of several clouds that are roughly placed in one common
// frame. Every pair of clouds that overlaps is registered by ICP; the pairs
// become the edges of a pose graph, which is optimised so that all pairwise
// results agree as well as they can (edges that disagree with the rest are
// dropped). The first cloud keeps its placement.
class GlobalRegistration
{
public:
    GlobalRegistration() = delete;

    // clouds: two or more.
    // infos (optional): one neighbour query per cloud or null entries; not
    // needed (the clouds are thinned first), accepted for symmetry with the
    // other registration operations.
    // transforms (out): one per cloud, its placement in the common frame;
    // written only on success.
    // initial (optional): the clouds' current placements, as many as the
    // clouds; identities when null.
    // parm (optional): settings; defaults when null.
    // overlaps (optional out): per cloud, the largest overlap among the
    // registered pairs it belongs to (a pair's overlap: the fraction of the
    // later cloud's points near the earlier one).
    // edgeCount (optional out): number of pairs that entered the graph.
    //
    // Returns 0; ErrorCode::InvalidArgument for fewer than two clouds, a
    // null or inconsistent cloud, an initial list of another length or with
    // non-finite values, or unusable settings; EmptyInput when a cloud has
    // fewer than 3 valid points; Failed when the overlapping pairs do not
    // connect all clouds or the optimisation gives non-finite results.
    static int Register(const std::vector<std::shared_ptr<PointCloud>>& clouds,
                        const std::vector<const PointCloudInfo*>* infos,
                        std::vector<Matrix4x4>& transforms, const std::vector<Matrix4x4>* initial,
                        const GlobalRegistrationParm* parm = nullptr,
                        std::vector<double>* overlaps = nullptr, int* edgeCount = nullptr);
};

} // namespace DIZ
