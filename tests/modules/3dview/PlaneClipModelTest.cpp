// The plane clip cutting the model itself: when the selector is given the
// mesh or cloud the view drew, the kept part keeps every attribute the model
// had (per-corner texture coordinates of a textured mesh drawn one vertex per
// corner, vertex and triangle attributes, a cloud's grey values), the cut
// stays welded, and a plane that keeps nothing still gives nothing.
#include "Color4.h"
#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "PointCloud.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"
#include "TriMesh.h"

#include <osg/Uniform>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

using seltest::EventScript;
using seltest::TestSelectionView;

// The window row through the origin of the test view.
constexpr float kRowY = 150.0f;

// The texture coordinate the square maps to each position.
DIZ::Vector2f squareUv(const DIZ::Vector3& p)
{
    return {float(p.x / 4.0), float((p.y + 2.0) / 4.0)};
}

// A textured square across y = 0 (x in [0, 4], y from y0 to y0 + 4), two
// triangles, per-corner texture coordinates, vertex normals and colours and
// triangle normals.
std::shared_ptr<DIZ::TriMesh> texturedSquare(float y0 = -2.0f)
{
    auto mesh = std::make_shared<DIZ::TriMesh>(true, true, false);
    mesh->SetHasTriangleTexCoord(true);
    mesh->SetHasTriangleNormal(true);
    const DIZ::Vector3 corners[] = {{0, y0, 0}, {4, y0, 0}, {4, y0 + 4, 0}, {0, y0 + 4, 0}};
    const DIZ::Color4 colours[] = {{0, 0, 0}, {100, 0, 0}, {100, 200, 0}, {0, 200, 0}};
    for (int i = 0; i < 4; ++i) {
        mesh->InsertVertex(corners[i], DIZ::Vector3(0, 0, 1), colours[i]);
    }
    for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        const int index = mesh->InsertTriangle(t[0], t[1], t[2]);
        mesh->SetTriangleNormal(index, DIZ::Vector3(0, 0, 1));
        for (int c = 0; c < 3; ++c) {
            mesh->SetTriangleTexcoord(index, c, squareUv(corners[t[c]]).ToVector3());
        }
    }
    return mesh;
}

// The view's drawing of a textured mesh: one vertex per triangle corner.
osg::ref_ptr<osg::Geode> cornerGeode(const DIZ::TriMesh& mesh)
{
    std::vector<osg::Vec3f> vertices;
    std::vector<unsigned> triangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        for (int id : ids) {
            const DIZ::Vector3 p = mesh.GetVertexCoord(id);
            triangles.push_back(unsigned(vertices.size()));
            vertices.emplace_back(float(p.x), float(p.y), float(p.z));
        }
    }
    osg::ref_ptr<osg::Geode> geode = seltest::modelGeode(vertices, {}, triangles);
    osg::StateSet* ss = geode->getDrawable(0)->asGeometry()->getOrCreateStateSet();
    ss->addUniform(new osg::Uniform("normalOfPlane", osg::Vec3f()));
    ss->addUniform(new osg::Uniform("pOnPlane", osg::Vec3f()));
    ss->addUniform(new osg::Uniform("isLineClipMode", false));
    return geode;
}

// Every corner's texture coordinate is the square's mapping of its position.
void expectMappedLikeTheSquare(const DIZ::TriMesh& mesh)
{
    ASSERT_TRUE(mesh.HasTriangleTexCoord());
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        for (int c = 0; c < 3; ++c) {
            const DIZ::Vector2f want = squareUv(mesh.GetVertexCoord(ids[c]));
            const DIZ::Vector3 got = mesh.GetTriangleTexcoord(t, c);
            EXPECT_NEAR(got.x, want.u, 1e-5) << t << "/" << c;
            EXPECT_NEAR(got.y, want.v, 1e-5) << t << "/" << c;
        }
    }
}

TEST(PlaneClipModel, MeshCutKeepsEveryAttributeAndStaysWelded)
{
    const std::shared_ptr<DIZ::TriMesh> square = texturedSquare();
    const std::shared_ptr<DIZ::TriMesh> kept =
        nl::clipTriMeshByPlane(*square, osg::Vec3f(0, 0, 0), osg::Vec3f(0, 2, 0)); // keeps y > 0
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->CheckConsistency());
    // Vertices 2 and 3, and one where each of the edges 0-2, 1-2 and 0-3
    // meets the plane: the diagonal's is shared by both triangles.
    EXPECT_EQ(kept->GetVertexCount(), 5);
    EXPECT_EQ(kept->GetTriangleCount(), 3);
    for (int v = 0; v < kept->GetVertexCount(); ++v) {
        EXPECT_GE(kept->GetVertexCoord(v).y, 0.0);
        EXPECT_NEAR(kept->GetVertexNormal(v).z, 1.0, 1e-6);
    }
    expectMappedLikeTheSquare(*kept);
    ASSERT_TRUE(kept->HasTriangleNormal());
    EXPECT_NEAR(kept->GetTriangleNormal(2).z, 1.0, 1e-6);
    // The kept vertices first, in order; the colour halfway up edge 0-3 is
    // halfway between its ends.
    EXPECT_EQ(kept->GetVertexColor(0), DIZ::Color4(100, 200, 0));
    EXPECT_EQ(kept->GetVertexColor(1), DIZ::Color4(0, 200, 0));
    bool foundEdge03 = false;
    for (int v = 2; v < kept->GetVertexCount(); ++v) {
        const DIZ::Vector3 p = kept->GetVertexCoord(v);
        if (std::abs(p.x) < 1e-6 && std::abs(p.y) < 1e-6) {
            foundEdge03 = true;
            EXPECT_EQ(kept->GetVertexColor(v), DIZ::Color4(0, 100, 0));
        }
    }
    EXPECT_TRUE(foundEdge03);

    EXPECT_FALSE(nl::clipTriMeshByPlane(*square, osg::Vec3f(), osg::Vec3f()));
}

TEST(PlaneClipModel, CloudCutKeepsEveryAttribute)
{
    DIZ::PointCloud cloud(true, true, true);
    const float ys[] = {5, -5, 6, 0, -1};
    for (int i = 0; i < 5; ++i) {
        cloud.InsertPoint(DIZ::Vector3(i, ys[i], 0), DIZ::Vector3(0, 0, i), DIZ::Color4(i, 2 * i, 3 * i, 40),
                          std::uint8_t(10 * i));
    }
    std::set<std::uint32_t> removed;
    const std::shared_ptr<DIZ::PointCloud> kept =
        nl::clipPointCloudByPlane(cloud, osg::Vec3f(), osg::Vec3f(0, 1, 0), removed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept->GetCoordXList(), (std::vector<float>{0, 2}));
    EXPECT_EQ(*kept->GetNormalZList(), (std::vector<float>{0, 2}));
    EXPECT_EQ(kept->GetPointColor(1), DIZ::Color4(2, 4, 6, 40));
    ASSERT_TRUE(kept->HasGrey());
    EXPECT_EQ(*kept->GetGreyList(), (std::vector<std::uint8_t>{0, 20}));
    EXPECT_EQ(removed, (std::set<std::uint32_t>{1, 3, 4})); // 3 lies on the plane
}

// The textured square drawn one vertex per corner: the crop is the welded
// square's kept part with its texture coordinates, converted once; a plane
// that keeps nothing hands out nothing.
TEST(PlaneClipModel, SelectorCutsTheDrawnModel)
{
    const struct
    {
        const char* name;
        float y0;
        bool keeps;
    } cases[] = {{"across the plane", -2.0f, true}, {"all on the cut side", 2.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSelectionView view;
        const std::shared_ptr<DIZ::TriMesh> square = texturedSquare(c.y0);
        osg::ref_ptr<osg::Geode> drawn = cornerGeode(*square);
        view.modelGroup->addChild(drawn.get());
        nl::SelectorParam param;
        param.modelNode = drawn;
        param.triMesh = square;
        nl::PlaneClipSelector selector(&view, param);
        EventScript script(*selector.tool(), *view.viewer);
        script.push(100, kRowY);
        script.release(300, kRowY); // the arrow points to y > 0: keeps y < 0

        nl::SelectionResult result;
        selector.selection(result);
        nl::SelectionResult again;
        selector.selection(again);
        EXPECT_EQ(selector.conversionCount(), 1);
        if (!c.keeps) {
            EXPECT_EQ(selector.clipOutcome(), nl::PlaneClipSelector::ClipOutcome::NothingKept);
            EXPECT_FALSE(result.triMesh);
            EXPECT_FALSE(result.pointCloud);
            continue;
        }
        EXPECT_EQ(selector.clipOutcome(), nl::PlaneClipSelector::ClipOutcome::Kept);
        ASSERT_TRUE(result.triMesh);
        EXPECT_EQ(again.triMesh, result.triMesh);
        EXPECT_NE(result.triMesh, square);
        EXPECT_EQ(result.triMesh->GetVertexCount(), 5);
        EXPECT_TRUE(result.triMesh->HasVertexColor());
        expectMappedLikeTheSquare(*result.triMesh);
        EXPECT_EQ(square->GetTriangleCount(), 2) << "the model itself is left as it was";
    }
}

// A cloud drawn thinned to a stride is cut whole, with the indices of the
// cloud given; a drawing of another count is not that cloud: the drawn points
// are converted as before, with the drawing's indices.
TEST(PlaneClipModel, ThinnedCloudIsCutWholeAndOtherDrawingsAreConverted)
{
    const struct
    {
        const char* name;
        int stride;
        std::vector<float> keptX;
        std::set<std::uint32_t> removed;
    } cases[] = {{"drawn thinned to stride 2", 2, {1, 3, 5}, {0, 2, 4}},
                 {"drawing of another count", 1, {3}, {0, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSelectionView view;
        osg::ref_ptr<osg::Geode> drawn = seltest::modelGeode({{0, 1, 0}, {3, -2, 0}, {4, 3, 0}}, {});
        osg::Geometry* geometry = drawn->getDrawable(0)->asGeometry();
        osg::StateSet* ss = geometry->getOrCreateStateSet();
        ss->addUniform(new osg::Uniform("normalOfPlane", osg::Vec3f()));
        ss->addUniform(new osg::Uniform("pOnPlane", osg::Vec3f()));
        ss->addUniform(new osg::Uniform("isLineClipMode", false));
        geometry->setUserValue("pointStride", c.stride);
        view.modelGroup->addChild(drawn.get());
        auto cloud = std::make_shared<DIZ::PointCloud>();
        for (int i = 0; i < 6; ++i) {
            cloud->InsertPoint(float(i), i % 2 == 0 ? float(i + 1) : -float(i), 0.0f);
        }
        nl::SelectorParam param;
        param.modelNode = drawn;
        param.pointCloud = cloud;
        nl::PlaneClipSelector selector(&view, param);
        EventScript script(*selector.tool(), *view.viewer);
        script.push(100, kRowY);
        script.release(300, kRowY); // keeps y < 0
        nl::SelectionResult result;
        selector.selection(result);
        ASSERT_TRUE(result.pointCloud);
        EXPECT_EQ(*result.pointCloud->GetCoordXList(), c.keptX);
        EXPECT_EQ(result.indices, c.removed);
        // A caller that reads no indices gets the same model without them.
        nl::SelectionResult modelOnly;
        modelOnly.wantIndices = false;
        selector.selection(modelOnly);
        EXPECT_EQ(modelOnly.pointCloud, result.pointCloud);
        EXPECT_TRUE(modelOnly.indices.empty());
    }
}

} // namespace
