// Isolation values of mesh vertices.
#include "ComputeMeshTopology.h"
#include "ErrorCode.h"
#include "MeshTestSupport.h"
#include "TriMeshInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace meshtest;

TEST(MeshIsolation, flagsExactlyTheDetachedComponent)
{
    DIZ::TriMesh mesh = makeSphere(3, 1.0);                     // 1280 triangles
    const int bigVertices = mesh.GetVertexCount();
    // Appending keeps the large sphere's numbering, so the small one owns triangles 1280 to 1299
    // and the vertices from bigVertices on.
    append(mesh, makeSphere(0, 0.1, DIZ::Vector3(3, 0, 0)));    // 20 triangles, detached
    mesh.InsertVertex(DIZ::Vector3(5, 5, 5));                    // used by no triangle
    DIZ::TriMeshInfo info;
    std::vector<float> values;
    std::vector<int> parts;
    ASSERT_EQ(DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(mesh, info, values, &parts),
              DIZ::ErrorCode::Success);
    ASSERT_EQ(static_cast<int>(values.size()), mesh.GetVertexCount());

    // Thresholded the way the mesh handler does: the small part's triangles.
    std::set<int> isolatedTriangles;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        // The small part's value of about 0.016 falls below the limit and the large part's 1 does
        // not. The unused vertex falls below it as well, but has no neighbouring triangles to add.
        if (double(values[v]) < 0.05) {
            // Reads the neighbour lists that the isolation call left in info, so the caller need
            // not build them again.
            for (int t : info.GetVertexFaceNeighbors(v)) {
                isolatedTriangles.insert(t);
            }
        }
    }
    std::set<int> expected;
    for (int t = 1280; t < 1300; ++t) {
        expected.insert(t);
    }
    EXPECT_EQ(isolatedTriangles, expected);
    for (int v = 0; v < bigVertices; ++v) {
        ASSERT_FLOAT_EQ(values[v], 1.0f);
        ASSERT_EQ(parts[v], 0);
    }
    for (int v = bigVertices; v < mesh.GetVertexCount() - 1; ++v) {
        // A value is the part's triangle count divided by that of the largest part: 20 / 1280 =
        // 0.015625. Dividing by the total instead would give 20 / 1300, about 0.01538, which the
        // tolerance rejects.
        ASSERT_NEAR(values[v], 20.0 / 1280.0, 1e-6);
        ASSERT_EQ(parts[v], 1);
    }
    // The vertex that no triangle uses belongs to no part, so its value is 0 and its part number
    // is -1.
    EXPECT_EQ(values.back(), 0.0f);
    EXPECT_EQ(parts.back(), -1);
    EXPECT_TRUE(info.HasVertexFaceNeighbors());
    EXPECT_TRUE(info.IsValidFor(mesh));
}

TEST(MeshIsolation, componentsJoinedByOneVertexCountAsOne)
{
    // Bow-tie: two triangles sharing vertex 0 form one part.
    DIZ::TriMesh mesh;
    for (auto p : {DIZ::Vector3(0, 0, 0), DIZ::Vector3(1, 0, 0), DIZ::Vector3(1, 1, 0), DIZ::Vector3(-1, 0, 0),
                   DIZ::Vector3(-1, -1, 0)}) {
        mesh.InsertVertex(p);
    }
    mesh.InsertTriangle(0, 1, 2);
    mesh.InsertTriangle(0, 3, 4);
    DIZ::TriMeshInfo info;
    std::vector<float> values;
    ASSERT_EQ(DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(mesh, info, values), DIZ::ErrorCode::Success);
    for (float v : values) {
        EXPECT_EQ(v, 1.0f);
    }
}

TEST(MeshIsolation, refusesEmptyAndInconsistentMeshes)
{
    DIZ::TriMeshInfo info;
    std::vector<float> values = {3.0f};
    DIZ::TriMesh noTriangles;
    noTriangles.InsertVertex(DIZ::Vector3(1, 2, 3));
    EXPECT_EQ(DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(noTriangles, info, values),
              DIZ::ErrorCode::EmptyInput);
    // Even when it refuses the mesh, the call replaces the old contents with one zero per vertex.
    EXPECT_EQ(values, std::vector<float>{0.0f});

    DIZ::TriMesh broken = makeSphere(0, 1.0);
    // Leaves one colour fewer than there are vertices, which the call must notice before it
    // computes anything from the mesh.
    broken.GetVertexColorList()->pop_back();
    EXPECT_EQ(DIZ::ComputeMeshTopology::CalculateTriMeshIsolation(broken, info, values),
              DIZ::ErrorCode::InconsistentData);
}

} // namespace
