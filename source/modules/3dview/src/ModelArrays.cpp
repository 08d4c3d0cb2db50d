/*
 * Turns point clouds and triangle meshes into freshly allocated OSG arrays, together with the
 * bindings and display flags needed to draw them. For a cloud, one vertex-to-point mapping serves
 * positions, normals and colours alike, so entry i of each array describes the same point; the
 * positions come first because the normals take their length from them. For a mesh, the converter
 * first picks between one vertex per triangle corner and the mesh's own shared vertices, fills the
 * arrays, and then settles the bindings by comparing array lengths with the final vertex count.
 * Nothing is kept between calls.
 */
#include "ModelArrays.h"

#include "ViewRules.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <osg/Geometry>

#include <algorithm>

namespace nl {

namespace {

constexpr unsigned kGlPoints = 0x0000;
constexpr unsigned kGlTriangles = 0x0004;

// The points a cloud thinned to the stride draws, vertex by vertex, worked
// out as they are read (a stride of 1 is the cloud itself).
struct ThinnedPoints
{
    // The clamp to zero comes before the cast: a negative int turned into size_t would become a
    // huge count.
    ThinnedPoints(const DIZ::PointCloud& cloud, int stride)
        : stride(stride), count(static_cast<std::size_t>(std::max(cloud.GetPointCount(), 0)))
    {
    }
    std::size_t size() const { return view::thinnedPointCount(stride, count); }
    std::size_t operator[](std::size_t vertex) const { return view::thinnedPointIndex(vertex, stride, count); }
    // The points rise with the vertices: the last vertex reads the furthest.
    std::size_t back() const { return (*this)[size() - 1]; }

    int stride;
    std::size_t count;
};

// The coordinate lists are indexed by point, not by vertex, so each must reach the last point the
// mapping names.
osg::ref_ptr<osg::Vec3Array> cloudVertices(const DIZ::PointCloud& cloud, const ThinnedPoints& points)
{
    const std::size_t n = points.size();
    auto vertices = osg::ref_ptr<osg::Vec3Array>(new osg::Vec3Array(static_cast<unsigned>(n)));
    const auto& xs = *cloud.GetCoordXList();
    const auto& ys = *cloud.GetCoordYList();
    const auto& zs = *cloud.GetCoordZList();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = points[i];
        (*vertices)[i].set(xs[p], ys[p], zs[p]);
    }
    return vertices;
}

// Normals of the cloud, bound per vertex only when there is one per point.
void cloudNormals(const DIZ::PointCloud& cloud, const ThinnedPoints& points, ModelArrays& out)
{
    out.normals = new osg::Vec3Array;
    out.normalBinding = osg::Array::BIND_OFF;
    const auto& nx = *cloud.GetNormalXList();
    const auto& ny = *cloud.GetNormalYList();
    const auto& nz = *cloud.GetNormalZList();
    const std::size_t n = out.vertices->size();
    // Length each normal list must have: one more than the furthest point read. If the last vertex
    // reads point 8, nine entries are enough even when the cloud has ten points. The test for n ==
    // 0 must come first, because back() subtracts 1 from an unsigned size.
    const std::size_t read = n == 0 ? 0 : points.back() + 1;
    if (!cloud.HasNormal() || nx.size() < read || ny.size() < read || nz.size() < read || n == 0) {
        return;
    }
    out.normals->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t p = points[i];
        (*out.normals)[i].set(nx[p], ny[p], nz[p]);
    }
    out.normalBinding = osg::Array::BIND_PER_VERTEX;
}

// The alpha of the source colour is dropped; the result is opaque.
osg::Vec4f byteColour(const DIZ::Color4& c, float scale)
{
    return {c[0] * scale, c[1] * scale, c[2] * scale, 1.0f};
}

} // namespace

// A non-null pointer must lead to four floats, alpha included.
osg::Vec4f modelColourFrom(const float* colour)
{
    if (colour == nullptr) {
        return {27.0f / 255.0f, 144.0f / 255.0f, 217.0f / 255.0f, 1.0f};
    }
    return {colour[0], colour[1], colour[2], colour[3]};
}

// Colours are converted and bound whenever the cloud has them, even with showColor false; the
// choice to show them travels separately in showVertexColor.
ModelArrays convertPointCloud(const DIZ::PointCloud& cloud, bool showColor, bool lightOn, const osg::Vec4f& colour,
                              int stride)
{
    const ThinnedPoints points(cloud, stride);
    ModelArrays out;
    out.kind = ModelArrays::Kind::PointCloud;
    out.pointStride = std::max(stride, 1);
    out.vertices = cloudVertices(cloud, points);
    cloudNormals(cloud, points, out);
    out.colours = new osg::Vec4Array;
    const std::size_t n = out.vertices->size();
    const auto& list = *cloud.GetColorList();
    if (cloud.HasColor() && n > 0) {
        // A short colour list colours its points; the rest take the model
        // colour, so the array always covers every vertex.
        out.colours->resize(n, colour);
        // Stopping at the first point past the list is enough because point indices rise with the
        // vertices. With five colours and vertices reading points 0, 3, 6 and 9, the loop ends at
        // the third vertex, and the last two keep the model colour.
        for (std::size_t i = 0; i < n && points[i] < list.size(); ++i) {
            (*out.colours)[i] = byteColour(list[points[i]], 1.0f / 255.0f);
        }
        out.colourBinding = osg::Array::BIND_PER_VERTEX;
    }
    out.lightColour = colour;
    out.showColor = showColor;
    out.lightOn = lightOn;
    out.showVertexColor = cloud.HasColor() && showColor;
    out.primitive = new osg::DrawArrays(kGlPoints, 0, static_cast<GLsizei>(n));
    return out;
}

// The quality list is indexed by point of the full cloud, so it needs no thinning by the caller.
// An empty list leaves the colour array empty and unbound.
ModelArrays convertQualityCloud(const DIZ::PointCloud& cloud, bool lightOn, const std::vector<float>& quality,
                                float qualityMaximum, int stride)
{
    const ThinnedPoints points(cloud, stride);
    ModelArrays out;
    out.kind = ModelArrays::Kind::PointCloud;
    out.pointStride = std::max(stride, 1);
    out.vertices = cloudVertices(cloud, points);
    cloudNormals(cloud, points, out);
    out.colours = new osg::Vec4Array;
    const std::size_t n = out.vertices->size();
    if (!quality.empty() && n > 0) {
        out.colours->resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Points beyond a short quality list count as the lowest quality.
            const float q = points[i] < quality.size() ? quality[points[i]] : 0.0f;
            const auto c = view::qualityPaletteColour(view::qualityPaletteIndex(q, qualityMaximum));
            (*out.colours)[i].set(c[0], c[1], c[2], c[3]);
        }
        out.colourBinding = osg::Array::BIND_PER_VERTEX;
    }
    out.lightColour.set(1.0f, 1.0f, 1.0f, 1.0f);
    out.showColor = true;
    out.lightOn = lightOn;
    out.showVertexColor = true;
    out.setHasColorNeedLight = true;
    out.primitive = new osg::DrawArrays(kGlPoints, 0, static_cast<GLsizei>(n));
    return out;
}

// One non-zero vertex coordinate is enough to decide for shared vertices, and the scan stops
// there. A mesh whose vertex coordinates are all zero is scanned to the end and uses its corner
// coordinates.
bool meshUsesCornerMode(const DIZ::TriMesh& mesh)
{
    if (!mesh.HasTriangleTexCoord()) {
        return false;
    }
    if (mesh.HasVertexTexCoord()) {
        const int v = mesh.GetVertexCount();
        for (int i = 0; i < v; ++i) {
            if (mesh.GetVertexTexcoord(i).LengthSquared() > 0.0) {
                return false;
            }
        }
    }
    return true;
}

ModelArrays convertTriMesh(const DIZ::TriMesh& mesh, osg::ref_ptr<osg::Texture2D> texture, unsigned polygonMode,
                           bool showColor, const osg::Vec4f& colour)
{
    // About 1/255, taking a byte of 255 to 1.0 within float rounding.
    constexpr float kByte = 0.003921569f;
    ModelArrays out;
    out.polygonMode = polygonMode;
    out.vertices = new osg::Vec3Array;
    out.normals = new osg::Vec3Array;
    out.colours = new osg::Vec4Array;
    out.texCoords = new osg::Vec2Array;
    auto* indices = new osg::DrawElementsUInt(kGlTriangles);
    out.primitive = indices;

    const int vCount = std::max(mesh.GetVertexCount(), 0);
    const int tCount = std::max(mesh.GetTriangleCount(), 0);
    const bool corner = meshUsesCornerMode(mesh);
    const bool hasNormal = mesh.HasVertexNormal();
    const bool hasColour = mesh.HasVertexColor();
    bool texturing = false;
    // Triangles naming a vertex the mesh lacks are left out.
    auto validTriangle = [&](const int ids[3]) {
        return ids[0] >= 0 && ids[1] >= 0 && ids[2] >= 0 && ids[0] < vCount && ids[1] < vCount && ids[2] < vCount;
    };

    if (corner) {
        texturing = texture.valid() && mesh.HasTriangleTexCoord();
        if (tCount < 1) {
            out.meshWithoutTriangles = true;
        }
        // An upper bound, as skipped triangles add no vertices.
        out.vertices->reserve(3u * tCount);
        for (int t = 0; t < tCount; ++t) {
            int ids[3];
            mesh.GetTriangleVertexIds(t, ids);
            if (!validTriangle(ids)) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const auto p = mesh.GetVertexCoord(ids[c]);
                // The index is read before the vertex is appended, so it names the vertex about to
                // be added. Indices therefore run on without gaps: after one kept triangle the
                // next kept one gets 3, 4 and 5, even if a bad triangle lay between them.
                indices->push_back(static_cast<GLuint>(out.vertices->size()));
                out.vertices->push_back(osg::Vec3(p.x, p.y, p.z));
                if (hasNormal) {
                    const auto nrm = mesh.GetVertexNormal(ids[c]);
                    out.normals->push_back(osg::Vec3(nrm.x, nrm.y, nrm.z));
                }
                if (hasColour) {
                    out.colours->push_back(byteColour(mesh.GetVertexColor(ids[c]), kByte));
                }
                if (texturing) {
                    const auto uv = mesh.GetTriangleTexcoord(t, c);
                    out.texCoords->push_back(osg::Vec2(uv.x, uv.y));
                }
            }
        }
    } else {
        texturing = texture.valid() && mesh.HasVertexTexCoord();
        // Every mesh vertex is kept here, used or not, so the triangle ids serve as indices
        // unchanged.
        out.vertices->resize(vCount);
        for (int i = 0; i < vCount; ++i) {
            const auto p = mesh.GetVertexCoord(i);
            (*out.vertices)[i].set(p.x, p.y, p.z);
        }
        if (hasNormal) {
            out.normals->resize(vCount);
            for (int i = 0; i < vCount; ++i) {
                const auto nrm = mesh.GetVertexNormal(i);
                (*out.normals)[i].set(nrm.x, nrm.y, nrm.z);
            }
        }
        if (hasColour) {
            out.colours->resize(vCount);
            for (int i = 0; i < vCount; ++i) {
                (*out.colours)[i] = byteColour(mesh.GetVertexColor(i), kByte);
            }
        }
        if (texturing) {
            out.texCoords->resize(vCount);
            for (int i = 0; i < vCount; ++i) {
                const auto uv = mesh.GetVertexTexcoord(i);
                (*out.texCoords)[i].set(uv.x, uv.y);
            }
        }
        indices->reserve(3u * tCount);
        for (int t = 0; t < tCount; ++t) {
            int ids[3];
            mesh.GetTriangleVertexIds(t, ids);
            if (!validTriangle(ids)) {
                continue;
            }
            indices->push_back(ids[0]);
            indices->push_back(ids[1]);
            indices->push_back(ids[2]);
        }
    }

    // The count actually built, which in corner mode is three per kept triangle and may differ
    // from vCount.
    const std::size_t n = out.vertices->size();
    if (hasNormal && out.normals->size() == n && n > 0) {
        out.normalBinding = osg::Array::BIND_PER_VERTEX;
    } else {
        // A single upward normal for the whole mesh stands in when there isn't one for each
        // vertex.
        out.normals = new osg::Vec3Array;
        out.normals->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
        out.normalBinding = osg::Array::BIND_OVERALL;
    }
    out.texture = texture;
    if (texturing) {
        out.kind = ModelArrays::Kind::TextureMesh;
        out.texCoordBinding = osg::Array::BIND_PER_VERTEX;
        if (showColor) {
            // Replaces the vertex colours gathered above with a single white, so the binding must
            // change to overall with it. The colour argument has no effect on a textured mesh.
            out.colours = new osg::Vec4Array;
            out.colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
            out.colourBinding = osg::Array::BIND_OVERALL;
            out.textureOn = true;
        } else {
            out.colourBinding = osg::Array::BIND_OFF;
            out.textureOn = false;
        }
        out.showVertexColor = showColor;
    } else {
        out.kind = ModelArrays::Kind::Mesh;
        // Zero texture coordinates for the vertices, never bound per vertex
        // unless they cover every vertex.
        out.texCoords = new osg::Vec2Array(static_cast<unsigned>(vCount));
        // With shared vertices the lengths agree. In corner mode they usually don't: a cube with 8
        // vertices and 12 valid triangles gives n = 36 against 8 coordinates, so the binding is
        // off.
        out.texCoordBinding = out.texCoords->size() == n ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OFF;
        out.textureOn = false;
        out.colourBinding = (hasColour && out.colours->size() == n && n > 0) ? osg::Array::BIND_PER_VERTEX
                                                                             : osg::Array::BIND_OFF;
        out.lightColour = colour;
        out.lightOn = true;
        out.showVertexColor = hasColour && showColor;
    }
    out.showColor = showColor;
    return out;
}

} // namespace nl
