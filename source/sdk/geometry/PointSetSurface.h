#pragma once

#include <functional>

namespace DIZ {

class PointCloud;
class TriMesh;

// The surface of an oriented point cloud as a triangle mesh: the zero set of
// the moving-least-squares distance
//     f(x) = n(x) . (x - c(x)),  c = sum w_i p_i / sum w_i,
//     n = sum w_i n_i / |sum w_i n_i|,
// w_i(x) = (1 - |x - p_i|^2 / r^2)^4 within the support radius r: the
// distance from the plane through the weighted centre of the points across
// their weighted mean normal. It is extracted on the grid of the given cell
// edge as a surface net (a vertex in each cell the surface crosses, two
// triangles across each grid edge it crosses). The field is known
// only within r of some point, so the surface ends about r beyond the last
// points (an open scan stays open) and closes wherever the points surround
// the object. Normals must face outwards; points without a finite position
// or a normal are left out.
//
// Runs on the library's threads over blocks of cells; a corner shared by
// two blocks gets the same value in both, so the surface has no seams.
// Vertex colours (alpha 255) are interpolated from the points when
// withColor and the cloud has colours.
//
// mesh is replaced by the result, without normals. Returns false (mesh
// cleared) when cell or radius is not positive and finite, when the radius
// spans more than kMaxRadiusCells cells (the work per point grows with its
// cube), or when no surface came out. progress, when given, hears the share
// of the grid's blocks meshed so far (0 to 1, from the library's threads,
// not always in rising order).
class PointSetSurface final
{
public:
    PointSetSurface() = delete;

    static constexpr double kMaxRadiusCells = 8.0;

    static bool Mesh(const PointCloud& cloud, double cell, double radius, bool withColor, TriMesh& mesh,
                     const std::function<void(double)>& progress = {});
};

} // namespace DIZ
