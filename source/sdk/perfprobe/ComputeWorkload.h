#pragma once

#include "WorkloadResult.h"

struct PerfThresholds;

namespace perfprobe {

// The point-cloud part of the performance test: per round a generated cloud
// (a bumpy sphere with noise, the same on every computer) is voxel
// down-sampled, gets normals, and is registered point-to-plane against a
// moved copy of itself, one ICP iteration per step. Only the library work is
// timed, not the generation. The stop check is asked between steps; a
// registration that does not find the known motion again is a failure.
// Once the timed work passes giveUpSeconds (when above 0) the run ends as
// TooSlow: a slow computer is graded without waiting for the whole run.
class ComputeWorkload
{
public:
    static WorkloadResult run(const PerfThresholds& thresholds, const StopCheck& stop, double giveUpSeconds = 0.0);
};

} // namespace perfprobe
