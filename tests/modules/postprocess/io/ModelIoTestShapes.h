#pragma once

// Small models shared by the model file tests.

#include "PointCloud.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace iotest {

// n points with coordinates that need every bit of a float, unit normals
// and colours that differ per point (alpha not always 255 when withAlpha).
inline DIZ::PointCloud makeCloud(int n, bool withNormal, bool withColor, bool withAlpha = false)
{
    DIZ::PointCloud cloud(withNormal, withColor);
    for (int i = 0; i < n; ++i) {
        const DIZ::Vector3 p(i * 0.3713f - 2.5f, 1.0f / (i + 3.0f), -i * 1.0e-3f + 1234.5678f);
        const DIZ::Vector3 nrm = DIZ::Vector3(1.0, 0.1 * i, -0.5).Normalized();
        const DIZ::Color4 c(std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 13 + 1),
                            withAlpha ? std::uint8_t(255 - i % 3) : std::uint8_t(255));
        cloud.InsertPoint(p, nrm, c);
    }
    return cloud;
}

// A cube: 8 vertices, 12 triangles wound outwards; vertex normals and
// colours; per-corner texture coordinates inside (0, 1) that differ
// between the triangles of a vertex (as a texture atlas has seams);
// triangle colours when withTriangleColor.
inline DIZ::TriMesh makeCube(bool withNormal, bool withColor, bool withTexcoord, bool withTriangleColor = false)
{
    DIZ::TriMesh mesh(withNormal, withColor, false);
    for (int i = 0; i < 8; ++i) {
        const DIZ::Vector3 p((i & 1) ? 10.25 : -10.25, (i & 2) ? 20.5 : -20.5, (i & 4) ? 5.125 : -5.125);
        mesh.InsertVertex(p, p.Normalized(), DIZ::Color4(std::uint8_t(30 * i), std::uint8_t(200 - 20 * i),
                                                         std::uint8_t(17 * i + 5)));
    }
    static const int kTris[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                     {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& t : kTris) {
        mesh.InsertTriangle(t[0], t[1], t[2]);
    }
    if (withTexcoord) {
        mesh.SetHasTriangleTexCoord(true);
        for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) {
                mesh.SetTriangleTexcoord(t, k, DIZ::Vector3(0.05 + 0.07 * t + 0.01 * k, 0.9 - 0.06 * t - 0.02 * k, 0));
            }
        }
    }
    if (withTriangleColor) {
        mesh.SetHasTriangleColor(true);
        for (int t = 0; t < 12; ++t) {
            mesh.SetTriangleColor(t, DIZ::Color4(std::uint8_t(t * 20), 7, std::uint8_t(255 - t), 255));
        }
    }
    return mesh;
}

inline void expectSameCloud(const DIZ::PointCloud& a, const DIZ::PointCloud& b)
{
    ASSERT_EQ(a.GetPointCount(), b.GetPointCount());
    ASSERT_EQ(a.HasNormal(), b.HasNormal());
    ASSERT_EQ(a.HasColor(), b.HasColor());
    for (int i = 0; i < a.GetPointCount(); ++i) {
        EXPECT_EQ(a.GetPointCoord(i), b.GetPointCoord(i)) << "point " << i;
        EXPECT_EQ(a.GetPointNormal(i), b.GetPointNormal(i)) << "point " << i;
        EXPECT_EQ(a.GetPointColor(i), b.GetPointColor(i)) << "point " << i;
    }
}

// Same vertices, triangles and the attributes both meshes are asked to
// have (exact values: the formats must not round).
inline void expectSameMesh(const DIZ::TriMesh& a, const DIZ::TriMesh& b, bool normals, bool colors,
                           bool cornerTexcoords, bool triangleColors = false)
{
    ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
    ASSERT_EQ(a.GetTriangleCount(), b.GetTriangleCount());
    EXPECT_EQ(*a.GetVertexList(), *b.GetVertexList());
    EXPECT_EQ(*a.GetTriangleList(), *b.GetTriangleList());
    if (normals) {
        ASSERT_TRUE(b.HasVertexNormal());
        EXPECT_EQ(*a.GetVertexNormalList(), *b.GetVertexNormalList());
    }
    if (colors) {
        ASSERT_TRUE(b.HasVertexColor());
        for (int v = 0; v < a.GetVertexCount(); ++v) {
            EXPECT_EQ(a.GetVertexColor(v), b.GetVertexColor(v)) << "vertex " << v;
        }
    }
    if (cornerTexcoords) {
        ASSERT_TRUE(b.HasTriangleTexCoord());
        EXPECT_EQ(*a.GetTriangleTexcoordList(), *b.GetTriangleTexcoordList());
    }
    if (triangleColors) {
        ASSERT_TRUE(b.HasTriangleColor());
        EXPECT_EQ(*a.GetTriangleColorList(), *b.GetTriangleColorList());
    }
}

inline std::string bytesOf(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
            out.append(buf, n);
        }
        std::fclose(f);
    }
    return out;
}

inline void writeBytes(const std::string& path, const std::string& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

} // namespace iotest
