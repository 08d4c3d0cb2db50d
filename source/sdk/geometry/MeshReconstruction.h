#pragma once

namespace DIZ {

class PointCloud;
class TriMesh;

// Surface reconstruction of a point cloud as a triangle mesh (screened
// Poisson), with the meshing level of the user interface as its detail.
class MeshReconstruction final
{
public:
    MeshReconstruction() = delete;

    // Surface reconstruction at a meshing level.
    // - level: detail. The finest cells have an edge of L / 2^(level + 4),
    //   L the largest extent of the cloud's bounding box (the pitch that
    //   the meshing level stands for); fractional levels are honoured.
    //   Levels are clamped to [-2, 8] (octree depth 2 to 12 at most).
    // - Normals: the cloud's own when it has them (they must face
    //   outwards); otherwise estimated and oriented consistently on a copy.
    // - The mesh is trimmed where the cloud gives no support: triangles with
    //   a corner farther than max(point pitch, cell edge) from every point
    //   are removed, so an open scan stays open (its rim ends about one
    //   pitch beyond the last points) and a closed, well-sampled object
    //   stays closed.
    // - The surface: without holes to fill (maxHoleAreaRatio 0) and with
    //   cells no finer than a quarter of the point pitch, the point-set
    //   surface of the cloud (PointSetSurface, support radius 2 x
    //   max(pitch, cell edge)) on the level's cells, whose holes of up to
    //   (2 x max(pitch, cell edge))^2 left by the trimming are then
    //   bridged; otherwise screened Poisson (Open3D's, on the library's
    //   thread count), whose surface closes what the hole filling needs.
    // - Holes whose area is at most maxHoleAreaRatio x the mesh's area are
    //   then filled (0 fills none); the filled mesh gets new vertices where
    //   the hole is large, with colours interpolated from the border
    //   (FillMeshHole::FillHoles, curved type). Outer borders of open parts
    //   are not holes.
    // - withColor and a coloured cloud: vertex colours (RGBA, alpha 255)
    //   interpolated from the points.
    // mesh is replaced by the result with vertex and triangle normals.
    // Results: 0, ErrorCode::InvalidArgument (level or ratio not finite,
    // ratio < 0), ErrorCode::EmptyInput (fewer than 10 valid points),
    // ErrorCode::InconsistentData, ErrorCode::Failed (no surface came out);
    // mesh is cleared on failure.
    static int Poisson(const PointCloud& cloud, double level, double maxHoleAreaRatio, bool withColor,
                       TriMesh& mesh);

    // Recommended meshing level of a cloud: log2(s / pitch) - 4, cut to two
    // decimals and clamped to [lowest, highest], where s is the smaller of
    // the largest box extent and 3 x the second one, and pitch the point
    // pitch (density; computed with k = 5 when density <= 0). defaultLevel
    // when the cloud has fewer than two valid points or no extent.
    static double RecommendLevel(const PointCloud& cloud, double density, double defaultLevel, double lowest,
                                 double highest);
};

} // namespace DIZ
