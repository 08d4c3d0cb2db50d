#pragma once

#include "ICPParm.h"
#include "Matrix4x4.h"

namespace DIZ {

class PointCloud;
class PointCloudInfo;

// Fine registration of a source cloud to a reference cloud by iterative
// closest points.
class ICPRegistration
{
public:
    ICPRegistration() = delete;

    // initial: the source's current placement in the reference frame.
    // refinement (out): the correction found, so that refinement x initial
    // places the source; written only on success.
    // overlap (optional out): fraction 0 to 1 of the source's points within
    // parm.overlapDistanceScale spacings of the reference after the
    // refinement. Clouds that never come close give success with overlap 0
    // and the identity correction; judging that is the caller's part.
    //
    // A neighbour query given for a cloud is used (for its spacing and, for
    // the reference, the overlap) when it was built from that cloud.
    // Returns 0, ErrorCode::InvalidArgument for inconsistent clouds, a
    // non-finite initial transform or unusable settings, EmptyInput when a
    // cloud has fewer than 3 valid points, Failed when the computation
    // gives no finite transform.
    static int Register(const PointCloud& reference, const PointCloudInfo* referenceInfo,
                        const PointCloud& source, const PointCloudInfo* sourceInfo,
                        Matrix4x4& refinement, const Matrix4x4& initial,
                        const ICPParm& parm = ICPParm(), double* overlap = nullptr);
};

} // namespace DIZ
