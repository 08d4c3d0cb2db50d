#pragma once

namespace DIZ {

// How AlignPointCloud::Align finds its candidate transforms.
enum class AlignNoMarkMethod
{
    Ransac = 0,      // RANSAC over FPFH feature matches
    FastGlobal = 1,  // fast global registration over the same matches
    Both = 2,        // candidates of both
};

// Settings of the coarse alignment without markers (AlignPointCloud::Align).
// Distances are given in voxel sizes: both clouds are thinned on one voxel
// grid before their features are computed. The base voxel is the one that
// leaves about featurePointCount points of the larger cloud, never finer
// than the clouds' mean point spacing; voxelScale multiplies it.
struct AlignNoMarkParm
{
    // Multiplier of the base voxel size.
    double voxelScale = 1.5;
    // A source point counts as overlapping the reference when a reference
    // point lies within this many voxel sizes after the alignment.
    double overlapDistanceScale = 1.5;
    // Radius of the FPFH descriptor. Features are matched at this radius
    // and at 1.6 times it.
    double featureRadiusScale = 5.0;
    // Radius of the normal estimate for clouds without normals.
    double normalRadiusScale = 2.0;
    // Largest distance of a matched pair that supports a hypothesis.
    double inlierDistanceScale = 1.5;
    // Target point count of the thinned clouds (at least 100 is used).
    int featurePointCount = 2000;
    AlignNoMarkMethod method = AlignNoMarkMethod::Ransac;
    // RANSAC: hypotheses at most, and the confidence at which it stops early.
    int maxIterationCount = 100000;
    double confidence = 0.999;
    // Seed of the random draws of the matching, so that a run can be
    // repeated: the same seed gives the same result on any number of
    // threads. Negative: RANSAC is seeded at random, and fast global
    // registration draws from the library's generator as it is.
    int randomSeed = 1;
};

} // namespace DIZ
