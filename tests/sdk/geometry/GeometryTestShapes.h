#pragma once

// Small shapes shared by the geometry tests.

#include "PointCloud.h"
#include "TriMesh.h"

#include <cstdint>

namespace geotest {

// Vertex i: position (i, 2i, 3i), normal (0, 0, 1) rotated by nothing but
// distinct per vertex, colour (i, 10 + i, 20 + i, 200), uv (i / 10, i / 20).
inline DIZ::Vector3 vertexPos(int i) { return {double(i), 2.0 * i, 3.0 * i + 0.5}; }
inline DIZ::Vector3 vertexNormal(int i) { return DIZ::Vector3(1.0, double(i), 0.0).Normalized(); }
inline DIZ::Color4 vertexColor(int i)
{
    return DIZ::Color4(std::uint8_t(i), std::uint8_t(10 + i), std::uint8_t(20 + i), 200);
}
inline DIZ::Vector3 vertexUv(int i) { return {i / 10.0, i / 20.0, 0.0}; }
inline DIZ::Vector3 cornerUv(int t, int k) { return {0.25 * t + 0.0625 * k, 1.0 - 0.125 * k, 0.0}; }
inline DIZ::Color4 triangleColor(int t) { return DIZ::Color4(std::uint8_t(100 + t), 0, std::uint8_t(t), 255); }
inline DIZ::Vector3 triangleNormal(int t) { return DIZ::Vector3(0.0, 1.0, double(t)).Normalized(); }

// A strip of 6 vertices and 4 triangles (0,1,2) (1,3,2) (2,3,4) (3,5,4),
// with every attribute set to the values above.
inline DIZ::TriMesh makeAttributedStrip()
{
    DIZ::TriMesh mesh(true, true, true);
    mesh.SetHasTriangleNormal(true);
    mesh.SetHasTriangleTexCoord(true);
    mesh.SetHasTriangleColor(true);
    for (int i = 0; i < 6; ++i) {
        mesh.InsertVertex(vertexPos(i), vertexNormal(i), vertexColor(i), vertexUv(i));
    }
    const int tris[4][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}};
    for (int t = 0; t < 4; ++t) {
        mesh.InsertTriangle(tris[t][0], tris[t][1], tris[t][2]);
        mesh.SetTriangleNormal(t, triangleNormal(t));
        mesh.SetTriangleColor(t, triangleColor(t));
        for (int k = 0; k < 3; ++k) {
            mesh.SetTriangleTexcoord(t, k, cornerUv(t, k));
        }
    }
    return mesh;
}

// Point i: position (i, -i, 0.5 i), normal, colour and grey i.
inline DIZ::PointCloud makeAttributedCloud(int n)
{
    DIZ::PointCloud cloud(true, true, true);
    for (int i = 0; i < n; ++i) {
        cloud.InsertPoint(DIZ::Vector3(i, -i, 0.5 * i), vertexNormal(i), vertexColor(i), std::uint8_t(i));
    }
    return cloud;
}

} // namespace geotest
