#pragma once

namespace DIZ {

// Settings of the multi-view refinement (GlobalRegistration::Register).
// Distances are given in mean point spacings (the largest of the clouds'
// spacings after thinning).
struct GlobalRegistrationParm
{
    // Clouds with more points are thinned on a voxel grid to about this
    // many before the pairs are registered.
    int maxPointCount = 50000;
    // Largest distance of a corresponding pair in the pairwise ICP: a
    // coarse round at coarseDistanceScale, then a fine one.
    double coarseDistanceScale = 4.0;
    double fineDistanceScale = 1.5;
    int iterationCount = 30;
    // A pair whose overlap (fraction of the source cloud's points near the
    // target) stays below this gives no edge of the pose graph.
    double minOverlap = 0.01;
    // The pairs that connect all clouds with the best overlaps are trusted;
    // every other pair weighs by a robust factor (1 when it agrees with the
    // rest, falling towards 0 when it does not). Pairs whose factor ends
    // below this are dropped and the graph is solved again.
    double edgePruneThreshold = 0.25;
};

} // namespace DIZ
