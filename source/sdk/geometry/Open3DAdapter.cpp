/*
 * Copies point clouds, triangle meshes and 4x4 matrices between the SDK's types and those of
 * Open3D and Eigen, element by element, so neither side shares memory with the other. Going out,
 * coordinates and normals widen from float to double; coming back they are rounded to float. A
 * cloud loses its non-finite points on the way out, so a caller that wants to write results back
 * into the same cloud asks for the source index and hands it to the copy functions. The functions
 * that replace a whole cloud or mesh build it in a local object and swap it in at the end.
 */
#include "Open3DAdapter.h"

#include <cmath>

namespace DIZ {

namespace {

// Open3D holds colours as doubles from 0 to 1, so a channel of 51 becomes 0.2. Alpha has no place
// there and is dropped.
Eigen::Vector3d colorToEigen(const Color4& c)
{
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0};
}

Color4 colorFromEigen(const Eigen::Vector3d& c)
{
    return Color4::Vector3ToColor4(Vector3(c.x(), c.y(), c.z()));
}

Eigen::Vector3d toEigen(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Vector3f fromEigen(const Eigen::Vector3d& v)
{
    return Vector3f(static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()));
}

} // namespace

// Point j of the result is point sourceIndex[j] of the cloud. With three points of which the
// middle one has a NaN coordinate, the index becomes {0, 2}, and result point 1 stands for cloud
// point 2.
std::shared_ptr<open3d::geometry::PointCloud> ToOpen3DPointCloud(const PointCloud& cloud, bool withNormal,
                                                                 bool withColor, std::vector<int>* sourceIndex)
{
    auto out = std::make_shared<open3d::geometry::PointCloud>();
    const int n = cloud.GetPointCount();
    const bool normals = withNormal && cloud.HasNormal();
    const bool colors = withColor && cloud.HasColor();
    const std::vector<float>& x = *cloud.GetCoordXList();
    const std::vector<float>& y = *cloud.GetCoordYList();
    const std::vector<float>& z = *cloud.GetCoordZList();
    out->points_.reserve(static_cast<std::size_t>(n));
    if (normals) {
        out->normals_.reserve(static_cast<std::size_t>(n));
    }
    if (colors) {
        out->colors_.reserve(static_cast<std::size_t>(n));
    }
    if (sourceIndex) {
        sourceIndex->clear();
        sourceIndex->reserve(static_cast<std::size_t>(n));
    }
    for (int i = 0; i < n; ++i) {
        // A skipped point must skip its normal, colour and index entry too: Open3D matches these
        // arrays by position and treats normals or colours as absent when their count differs from
        // the points'.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(z[i])) {
            continue;
        }
        out->points_.emplace_back(x[i], y[i], z[i]);
        if (normals) {
            out->normals_.push_back(ToEigen(cloud.GetPointNormal(i)));
        }
        if (colors) {
            out->colors_.push_back(colorToEigen(cloud.GetPointColor(i)));
        }
        if (sourceIndex) {
            sourceIndex->push_back(i);
        }
    }
    return out;
}

void FromOpen3DPointCloud(const open3d::geometry::PointCloud& src, PointCloud& dst)
{
    const bool normals = src.HasNormals();
    const bool colors = src.HasColors();
    // The attributes are chosen before Resize, so that the per-point setters below have arrays to
    // write to. Open3D reports normals or colours only when there is one for each point, which
    // keeps the indexing by i in range.
    PointCloud out(normals, colors, false, false);
    const int n = static_cast<int>(src.points_.size());
    out.Resize(n);
    std::vector<float>& x = *out.GetCoordXList();
    std::vector<float>& y = *out.GetCoordYList();
    std::vector<float>& z = *out.GetCoordZList();
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d& p = src.points_[i];
        x[i] = static_cast<float>(p.x());
        y[i] = static_cast<float>(p.y());
        z[i] = static_cast<float>(p.z());
        if (normals) {
            out.SetPointNormal(i, FromEigen(src.normals_[i]));
        }
        if (colors) {
            out.SetPointColor(i, colorFromEigen(src.colors_[i]));
        }
    }
    dst.Swap(out);
}

// Overwrites coordinates only; points that the index doesn't name keep theirs, and if it names a
// point twice the later entry wins. Returns false on a mismatch, with dst untouched.
bool CopyCoordsFromOpen3D(const open3d::geometry::PointCloud& src, PointCloud& dst,
                          const std::vector<int>* sourceIndex)
{
    const std::size_t n = src.points_.size();
    // With an index, each source point needs one entry, and dst may have more points than the
    // source. Without one, points pair up by position, so both counts must agree.
    if (sourceIndex ? sourceIndex->size() != n : n != static_cast<std::size_t>(dst.GetPointCount())) {
        return false;
    }
    // The whole index is checked before the first write, so a bad entry at the end can't leave dst
    // half updated.
    if (sourceIndex) {
        for (int i : *sourceIndex) {
            if (i < 0 || i >= dst.GetPointCount()) {
                return false;
            }
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        const int i = sourceIndex ? (*sourceIndex)[j] : static_cast<int>(j);
        dst.SetPointCoord(i, FromEigen(src.points_[j]));
    }
    return true;
}

bool CopyNormalsFromOpen3D(const open3d::geometry::PointCloud& src, PointCloud& dst,
                           const std::vector<int>* sourceIndex)
{
    const std::size_t n = src.normals_.size();
    // A source whose normals were never computed has points but an empty normal array, and is
    // turned away here.
    if (n != src.points_.size() ||
        (sourceIndex ? sourceIndex->size() != n : n != static_cast<std::size_t>(dst.GetPointCount()))) {
        return false;
    }
    if (sourceIndex) {
        for (int i : *sourceIndex) {
            if (i < 0 || i >= dst.GetPointCount()) {
                return false;
            }
        }
    }
    // Switched on only after all checks have passed, so a failed call doesn't leave dst with a
    // normal array it didn't have before.
    if (!dst.HasNormal()) {
        dst.SetHasNormal(true);
    }
    for (std::size_t j = 0; j < n; ++j) {
        const int i = sourceIndex ? (*sourceIndex)[j] : static_cast<int>(j);
        dst.SetPointNormal(i, FromEigen(src.normals_[j]));
    }
    return true;
}

// Every vertex is copied, non-finite ones included, because the triangles refer to vertices by
// position and dropping one would shift the rest.
std::shared_ptr<open3d::geometry::TriangleMesh> ToOpen3DTriangleMesh(const TriMesh& mesh, bool withNormal,
                                                                     bool withColor, bool withTexcoord)
{
    auto out = std::make_shared<open3d::geometry::TriangleMesh>();
    const std::vector<Vector3f>& vertices = *mesh.GetVertexList();
    const std::vector<Triangle>& triangles = *mesh.GetTriangleList();
    out->vertices_.reserve(vertices.size());
    for (const Vector3f& v : vertices) {
        out->vertices_.push_back(toEigen(v));
    }
    out->triangles_.reserve(triangles.size());
    for (const Triangle& t : triangles) {
        out->triangles_.emplace_back(t[0], t[1], t[2]);
    }
    if (withNormal && mesh.HasVertexNormal()) {
        out->vertex_normals_.reserve(vertices.size());
        for (const Vector3f& n : *mesh.GetVertexNormalList()) {
            out->vertex_normals_.push_back(toEigen(n));
        }
    }
    if (withNormal && mesh.HasTriangleNormal()) {
        out->triangle_normals_.reserve(triangles.size());
        for (const Vector3f& n : *mesh.GetTriangleNormalList()) {
            out->triangle_normals_.push_back(toEigen(n));
        }
    }
    if (withColor && mesh.HasVertexColor()) {
        out->vertex_colors_.reserve(vertices.size());
        for (const Color4& c : *mesh.GetVertexColorList()) {
            out->vertex_colors_.push_back(colorToEigen(c));
        }
    }
    // Open3D stores texture coordinates per triangle corner, three in a row for each triangle.
    // Coordinates already kept per corner go over as they are and take precedence over those per
    // vertex.
    if (withTexcoord && mesh.HasTriangleTexCoord()) {
        out->triangle_uvs_.reserve(3 * triangles.size());
        for (const Vector2f& uv : *mesh.GetTriangleTexcoordList()) {
            out->triangle_uvs_.emplace_back(uv.u, uv.v);
        }
    } else if (withTexcoord && mesh.HasVertexTexCoord()) {
        const std::vector<Vector2f>& uvs = *mesh.GetVertexTexcoordList();
        out->triangle_uvs_.reserve(3 * triangles.size());
        // Per-vertex coordinates are repeated for each corner that uses the vertex: triangle (4,
        // 7, 2) appends those of vertices 4, 7 and 2, in that order.
        for (const Triangle& t : triangles) {
            for (int k = 0; k < 3; ++k) {
                out->triangle_uvs_.emplace_back(uvs[t[k]].u, uvs[t[k]].v);
            }
        }
    }
    return out;
}

void FromOpen3DTriangleMesh(const open3d::geometry::TriangleMesh& src, TriMesh& dst)
{
    const std::size_t nv = src.vertices_.size();
    const std::size_t nt = src.triangles_.size();
    TriMesh out(src.HasVertexNormals(), src.HasVertexColors(), false);
    // These flags must be set before the lists are filled, since the blocks below ask out, not
    // src, which attributes to copy.
    out.SetHasTriangleNormal(src.HasTriangleNormals());
    out.SetHasTriangleTexCoord(src.HasTriangleUvs());
    std::vector<Vector3f>& vertices = *out.GetVertexList();
    vertices.reserve(nv);
    for (const Eigen::Vector3d& v : src.vertices_) {
        vertices.push_back(fromEigen(v));
    }
    if (out.HasVertexNormal()) {
        std::vector<Vector3f>& normals = *out.GetVertexNormalList();
        normals.reserve(nv);
        for (const Eigen::Vector3d& n : src.vertex_normals_) {
            normals.push_back(fromEigen(n));
        }
    }
    if (out.HasVertexColor()) {
        std::vector<Color4>& colors = *out.GetVertexColorList();
        colors.reserve(nv);
        for (const Eigen::Vector3d& c : src.vertex_colors_) {
            colors.push_back(colorFromEigen(c));
        }
    }
    std::vector<Triangle>& triangles = *out.GetTriangleList();
    triangles.reserve(nt);
    for (const Eigen::Vector3i& t : src.triangles_) {
        triangles.emplace_back(t.x(), t.y(), t.z());
    }
    if (out.HasTriangleNormal()) {
        std::vector<Vector3f>& normals = *out.GetTriangleNormalList();
        normals.reserve(nt);
        for (const Eigen::Vector3d& n : src.triangle_normals_) {
            normals.push_back(fromEigen(n));
        }
    }
    if (out.HasTriangleTexCoord()) {
        std::vector<Vector2f>& uvs = *out.GetTriangleTexcoordList();
        uvs.reserve(3 * nt);
        for (const Eigen::Vector2d& uv : src.triangle_uvs_) {
            uvs.emplace_back(static_cast<float>(uv.x()), static_cast<float>(uv.y()));
        }
    }
    dst.Swap(out);
}

// Copying by row and column keeps the result independent of how either type lays out its elements;
// Eigen's default is column by column.
Eigen::Matrix4d ToEigen(const Matrix4x4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            e(r, c) = m(r, c);
        }
    }
    return e;
}

Matrix4x4 FromEigen(const Eigen::Matrix4d& e)
{
    Matrix4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m(r, c) = e(r, c);
        }
    }
    return m;
}

} // namespace DIZ
