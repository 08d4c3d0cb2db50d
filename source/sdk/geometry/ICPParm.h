#pragma once

namespace DIZ {

// Settings of the ICP refinement (ICPRegistration::Register). Distances are
// given in mean point spacings (the larger of the two clouds' spacings).
// The refinement runs two rounds: a coarse one that still catches pairs
// some spacings apart, then a fine one.
struct ICPParm
{
    // Largest distance of a corresponding pair in the coarse and the fine
    // round.
    double coarseDistanceScale = 6.0;
    double fineDistanceScale = 2.0;
    // Iterations of the two rounds (0 leaves a round out).
    int coarseIterationCount = 30;
    int fineIterationCount = 30;
    // Fraction of the source points used (0 < ratio <= 1), evenly spread,
    // but never fewer than minSampleCount points (or all when there are
    // fewer).
    double sampleRatio = 1.0;
    int minSampleCount = 2000;
    // A source point counts as overlapping the reference when a reference
    // point lies within this many spacings after the refinement.
    double overlapDistanceScale = 3.0;
    // A round stops when fitness and RMS error change by less than this
    // (relative).
    double convergence = 1e-6;
    // Point-to-plane (normals of the reference; estimated when it has
    // none) or point-to-point distances.
    bool pointToPlane = true;
};

} // namespace DIZ
