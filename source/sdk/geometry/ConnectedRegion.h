#pragma once

#include <vector>

namespace DIZ {

class PointCloud;
class TriMesh;

// The connected region around seed elements of a point cloud or a mesh: what
// a "pick the whole piece" selection grows a click into. The operations read
// their input only, clear and fill the result lists (ascending, without
// repeats), need memory linear in the input and recurse nowhere. Seeds may
// repeat and come in any order; seeds outside the input are ignored, so no
// seed (or only bad ones) gives empty results.
class ConnectedRegion
{
public:
    ConnectedRegion() = delete;

    // Points of a cloud reachable from the seed points in steps of at most
    // the growth radius (GrowthRadius below), valid seeds included. Invalid
    // points (a non-finite coordinate) are never joined, and an invalid seed
    // is ignored like one outside the cloud. A cloud whose coordinate lists
    // differ in length is read up to the shortest.
    static void FromSeeds(const PointCloud& cloud, const std::vector<int>& seedPoints,
                          std::vector<int>& regionPoints);

    // The connected parts of a mesh that hold a seed vertex, parts joined
    // through shared vertices exactly as ComputeMeshTopology's isolation
    // counts them (triangles with a vertex id outside the mesh belong to no
    // part). regionVertices receives the vertices those parts' triangles
    // use; regionTriangles, when given, the triangle ids of those parts in
    // the mesh's own triangle order. A seed on a vertex that no triangle uses
    // selects nothing.
    static void FromSeeds(const TriMesh& mesh, const std::vector<int>& seedVertices,
                          std::vector<int>& regionVertices, std::vector<int>* regionTriangles = nullptr);

    // The cloud's growth radius: kRadiusFactor times its typical point
    // spacing, where a point's spacing is the distance to its nearest point
    // at another position (exact duplicates are skipped) and the typical
    // spacing is the median of that over up to kSpacingSamples valid points
    // taken evenly through the point order. 0 when no sampled point has a
    // neighbour at another position (then only coincident points join).
    static double GrowthRadius(const PointCloud& cloud);

    static constexpr double kRadiusFactor = 3.0;
    static constexpr int kSpacingSamples = 20000;
};

} // namespace DIZ
