/*
 * Removes points, vertices or triangles by index and compacts the lists that are left. Each
 * removal function checks the object, turns the caller's index list into a keep mask with one char
 * per element, and hands the mask to a compaction helper. The helper derives an old-to-new index
 * map from the mask, filters the attribute lists that are present with that same mask, and finally
 * gives the map to the caller if asked. Checks come before the first write, so an error return
 * leaves the object as it was.
 */
#include "GeometryEdit.h"

#include "ErrorCode.h"

#include <cstddef>

namespace DIZ {

namespace {

// Keeps the entries whose mask is set, in order.
template <typename T>
void keepMasked(std::vector<T>& list, const std::vector<char>& keep, std::size_t kept)
{
    // Survivors go into a fresh vector that is then swapped in. The loop is bounded by the mask,
    // so list must hold at least keep.size() entries; the callers check consistency first for this
    // reason.
    std::vector<T> out;
    out.reserve(kept);
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            out.push_back(list[i]);
        }
    }
    list.swap(out);
}

// Per-corner lists: three entries per element.
template <typename T>
void keepMasked3(std::vector<T>& list, const std::vector<char>& keep, std::size_t kept)
{
    std::vector<T> out;
    out.reserve(3 * kept);
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            // Element i owns entries 3i to 3i + 2, so for i = 2 entries 6, 7 and 8 are copied
            // together and the corners stay in order.
            out.push_back(list[3 * i]);
            out.push_back(list[3 * i + 1]);
            out.push_back(list[3 * i + 2]);
        }
    }
    list.swap(out);
}

// Mask from an index list; false when an index is outside [0, n).
bool markIndices(const std::vector<int>& indices, int n, char value, std::vector<char>& mask)
{
    // A repeated index just writes the same value again. On a bad index the mask stays partly
    // marked, which does no harm because the callers then return without using it.
    for (int i : indices) {
        if (i < 0 || i >= n) {
            return false;
        }
        mask[static_cast<std::size_t>(i)] = value;
    }
    return true;
}

// New index of every old element (-1 for removed ones); returns the count
// kept.
std::size_t buildMap(const std::vector<char>& keep, std::vector<int>& map)
{
    // For keep = 1, 0, 1, 1 the map becomes 0, -1, 1, 2 and the result is 3. New indices ascend
    // with the old ones, matching the order in which keepMasked copies.
    map.assign(keep.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            map[i] = next++;
        }
    }
    return static_cast<std::size_t>(next);
}

// Filters the cloud's lists with one mask so that entry i of each still describes the same point.
// Expects a consistent cloud and one mask entry per point.
void compactPointCloud(PointCloud& cloud, const std::vector<char>& keep, std::vector<int>* indexMap)
{
    std::vector<int> map;
    const std::size_t kept = buildMap(keep, map);
    const bool all = kept == keep.size();
    // With nothing to remove, the lists and the grid are left alone; the caller still gets a map,
    // which is then the identity.
    if (!all) {
        keepMasked(*cloud.GetCoordXList(), keep, kept);
        keepMasked(*cloud.GetCoordYList(), keep, kept);
        keepMasked(*cloud.GetCoordZList(), keep, kept);
        if (cloud.HasNormal()) {
            keepMasked(*cloud.GetNormalXList(), keep, kept);
            keepMasked(*cloud.GetNormalYList(), keep, kept);
            keepMasked(*cloud.GetNormalZList(), keep, kept);
        }
        if (cloud.HasColor()) {
            keepMasked(*cloud.GetColorList(), keep, kept);
        }
        if (cloud.HasGrey()) {
            keepMasked(*cloud.GetGreyList(), keep, kept);
        }
        // Grid cells refer to a fixed arrangement of points, which no longer holds once some are
        // gone.
        cloud.ClearGrid();
    }
    if (indexMap) {
        // The swap hands the map over without copying and discards whatever the caller's vector
        // held before.
        indexMap->swap(map);
    }
}

// Removes triangles (mask) and vertices (mask) from a consistent mesh;
// triangles must not use removed vertices.
void compactTriMesh(TriMesh& mesh, const std::vector<char>& keepVertex, const std::vector<char>& keepTriangle,
                    std::vector<int>* vertexMap, std::vector<int>* triangleMap)
{
    std::vector<int> vmap;
    std::vector<int> tmap;
    const std::size_t keptV = buildMap(keepVertex, vmap);
    const std::size_t keptT = buildMap(keepTriangle, tmap);

    // Triangles are filtered before vertices so that the renumbering below meets surviving
    // triangles only; a removed triangle could still name a vertex whose map entry is -1.
    if (keptT != keepTriangle.size()) {
        keepMasked(*mesh.GetTriangleList(), keepTriangle, keptT);
        if (mesh.HasTriangleNormal()) {
            keepMasked(*mesh.GetTriangleNormalList(), keepTriangle, keptT);
        }
        // Texture coordinates are stored per corner, hence the variant with three entries per
        // triangle.
        if (mesh.HasTriangleTexCoord()) {
            keepMasked3(*mesh.GetTriangleTexcoordList(), keepTriangle, keptT);
        }
        if (mesh.HasTriangleColor()) {
            keepMasked(*mesh.GetTriangleColorList(), keepTriangle, keptT);
        }
    }
    if (keptV != keepVertex.size()) {
        keepMasked(*mesh.GetVertexList(), keepVertex, keptV);
        if (mesh.HasVertexNormal()) {
            keepMasked(*mesh.GetVertexNormalList(), keepVertex, keptV);
        }
        if (mesh.HasVertexColor()) {
            keepMasked(*mesh.GetVertexColorList(), keepVertex, keptV);
        }
        if (mesh.HasVertexTexCoord()) {
            keepMasked(*mesh.GetVertexTexcoordList(), keepVertex, keptV);
        }
        // Corner indices must follow the shifted vertices. With vertex 1 of four removed, the map
        // is 0, -1, 1, 2 and triangle (0, 2, 3) becomes (0, 1, 2).
        for (Triangle& t : *mesh.GetTriangleList()) {
            t = Triangle(vmap[t[0]], vmap[t[1]], vmap[t[2]]);
        }
    }
    if (vertexMap) {
        vertexMap->swap(vmap);
    }
    if (triangleMap) {
        triangleMap->swap(tmap);
    }
}

} // namespace

std::unique_ptr<PointCloud> CopyPointCloud(const PointCloud& cloud)
{
    return std::make_unique<PointCloud>(cloud);
}

std::unique_ptr<TriMesh> CopyTriMesh(const TriMesh& mesh)
{
    return std::make_unique<TriMesh>(mesh);
}

int DeletePointCloudElements(PointCloud& cloud, const std::vector<int>& indices, std::vector<int>* indexMap)
{
    if (!cloud.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int n = cloud.GetPointCount();
    // Starts with every point kept and clears the listed ones; KeepPointCloudElements starts from
    // the opposite mask and sets them.
    std::vector<char> keep(static_cast<std::size_t>(n), 1);
    if (!markIndices(indices, n, 0, keep)) {
        return ErrorCode::IndexOutOfRange;
    }
    compactPointCloud(cloud, keep, indexMap);
    return ErrorCode::Success;
}

int KeepPointCloudElements(PointCloud& cloud, const std::vector<int>& indices, std::vector<int>* indexMap)
{
    if (!cloud.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int n = cloud.GetPointCount();
    std::vector<char> keep(static_cast<std::size_t>(n), 0);
    if (!markIndices(indices, n, 1, keep)) {
        return ErrorCode::IndexOutOfRange;
    }
    compactPointCloud(cloud, keep, indexMap);
    return ErrorCode::Success;
}

int DeleteTriMeshVertices(TriMesh& mesh, const std::vector<int>& vertexIds, std::vector<int>* vertexMap,
                          std::vector<int>* triangleMap)
{
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int nv = mesh.GetVertexCount();
    std::vector<char> keepVertex(static_cast<std::size_t>(nv), 1);
    if (!markIndices(vertexIds, nv, 0, keepVertex)) {
        return ErrorCode::IndexOutOfRange;
    }
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    std::vector<char> keepTriangle(triangles.size(), 1);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        // A triangle survives only if all three corners do, which is what compactTriMesh requires
        // of its masks. Vertices that lose their last triangle here are not removed.
        keepTriangle[t] = keepVertex[tri[0]] && keepVertex[tri[1]] && keepVertex[tri[2]];
    }
    compactTriMesh(mesh, keepVertex, keepTriangle, vertexMap, triangleMap);
    return ErrorCode::Success;
}

int DeleteTriMeshTriangles(TriMesh& mesh, const std::vector<int>& triangleIds, bool removeOrphanVertices,
                           std::vector<int>* vertexMap, std::vector<int>* triangleMap)
{
    if (!mesh.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int nt = mesh.GetTriangleCount();
    std::vector<char> keepTriangle(static_cast<std::size_t>(nt), 1);
    if (!markIndices(triangleIds, nt, 0, keepTriangle)) {
        return ErrorCode::IndexOutOfRange;
    }
    const std::size_t nv = static_cast<std::size_t>(mesh.GetVertexCount());
    // Without removeOrphanVertices this mask stays full, so compactTriMesh leaves vertices and
    // corner indices untouched.
    std::vector<char> keepVertex(nv, 1);
    if (removeOrphanVertices) {
        // 0 unused, 1 used by a removed triangle only, 2 used by a kept one.
        std::vector<char> use(nv, 0);
        const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const char mark = keepTriangle[t] ? 2 : 1;
            for (int k = 0; k < 3; ++k) {
                char& u = use[static_cast<std::size_t>(triangles[t][k])];
                // The mark only ever rises, so the order of the triangles doesn't matter: a vertex
                // shared by a removed and a kept triangle ends at 2 either way.
                if (u < mark) {
                    u = mark;
                }
            }
        }
        for (std::size_t v = 0; v < nv; ++v) {
            // Only mark 1 is dropped. Mark 0 means the vertex was isolated before the call, and it
            // stays.
            keepVertex[v] = use[v] != 1;
        }
    }
    compactTriMesh(mesh, keepVertex, keepTriangle, vertexMap, triangleMap);
    return ErrorCode::Success;
}

} // namespace DIZ
