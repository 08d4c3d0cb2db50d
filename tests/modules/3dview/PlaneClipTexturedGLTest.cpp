// The plane clip of a textured mesh as the view really draws it (one vertex
// per triangle corner, Mesa under Xvfb): the crop is the welded mesh's kept
// part with its texture coordinates, not the drawing's loose corners.
#include "ViewFixtures.h"

#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osgViewer/Viewer>

namespace {

TEST(GLPlaneClipTextured, CropOfTheDrawnTexturedMeshKeepsItsTextureCoordinates)
{
    using namespace viewtest;
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    showView(*view, QSize(320, 240));
    view->applyViewportSize(320, 240, 1.0);
    osg::ref_ptr<osg::Geode> drawn = view->addNode();
    const double size = 8.0;
    const std::shared_ptr<DIZ::TriMesh> square = makeSquare(size, true);
    view->updateTriMeshGeode(drawn, square, nullptr, GL_FILL, false, nullptr);
    view->home();
    view->grabFramebuffer();
    osg::Geometry* geometry = geometryOf(drawn);
    ASSERT_EQ(geometry->getVertexArray()->getNumElements(), 6u) << "drawn one vertex per corner";

    nl::SelectorParam param;
    param.modelNode = drawn;
    param.triMesh = square;
    nl::PlaneClipSelector selector(view.get(), param);
    seltest::drawTiltedLineAcross(selector, *view->viewer(), geometry);
    ASSERT_NE(selector.tool()->planeDragger(), nullptr);

    nl::SelectionResult result;
    selector.selection(result);
    ASSERT_TRUE(result.triMesh);
    const DIZ::TriMesh& kept = *result.triMesh;
    EXPECT_TRUE(kept.CheckConsistency());
    EXPECT_TRUE(kept.HasVertexNormal());
    ASSERT_TRUE(kept.HasTriangleTexCoord());
    EXPECT_GT(kept.GetTriangleCount(), 0);
    // Welded: fewer vertices than corners.
    EXPECT_LT(kept.GetVertexCount(), 3 * kept.GetTriangleCount());
    for (int t = 0; t < kept.GetTriangleCount(); ++t) {
        int ids[3];
        kept.GetTriangleVertexIds(t, ids);
        for (int c = 0; c < 3; ++c) {
            const DIZ::Vector3 p = kept.GetVertexCoord(ids[c]);
            const DIZ::Vector3 uv = kept.GetTriangleTexcoord(t, c);
            EXPECT_NEAR(uv.x, (p.x + size / 2) / size, 1e-4) << t << "/" << c;
            EXPECT_NEAR(uv.y, (p.y + size / 2) / size, 1e-4) << t << "/" << c;
        }
    }
    EXPECT_EQ(selector.conversionCount(), 1);
}

} // namespace
