// The plane clip of a textured mesh as the view really draws it (one vertex
// per triangle corner, Mesa under Xvfb): the crop is the welded mesh's kept
// part with its texture coordinates, not the drawing's loose corners, on the
// side away from the line's arrow.
#include "ViewFixtures.h"

#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <osg/Geode>
#include <osg/Image>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

namespace {

// Pixels of the picture that differ from its corner's background.
int modelPixels(const QImage& image)
{
    const QColor background = image.pixelColor(2, 2);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += std::abs(image.pixelColor(x, y).value() - background.value()) > 20 ? 1 : 0;
        }
    }
    return count;
}

// Drawn with the mesh's shading and, as the textured display does, with its
// picture through the textured-mesh shaders: both hide the arrow side.
class GLPlaneClipTextured : public ::testing::TestWithParam<bool>
{
};

TEST_P(GLPlaneClipTextured, CropOfTheDrawnTexturedMeshKeepsItsTextureCoordinates)
{
    using namespace viewtest;
    const bool pictureShown = GetParam();
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    showView(*view, QSize(320, 240));
    view->applyViewportSize(320, 240, 1.0);
    osg::ref_ptr<osg::Geode> drawn = view->addNode();
    const double size = 8.0;
    const std::shared_ptr<DIZ::TriMesh> square = makeSquare(size, true);
    osg::ref_ptr<osg::Texture2D> picture;
    if (pictureShown) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
        std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 200);
        picture = new osg::Texture2D(image.get());
    }
    view->updateTriMeshGeode(drawn, square, picture, GL_FILL, pictureShown, nullptr);
    view->home();
    const int whole = modelPixels(view->grabFramebuffer());
    osg::Geometry* geometry = geometryOf(drawn);
    ASSERT_EQ(geometry->getVertexArray()->getNumElements(), 6u) << "drawn one vertex per corner";
    ASSERT_EQ(geometry->getStateSet()->getUniform("texture0") != nullptr, pictureShown);
    ASSERT_GT(whole, 1000);

    nl::SelectorParam param;
    param.modelNode = drawn;
    param.triMesh = square;
    nl::PlaneClipSelector selector(view.get(), param);
    seltest::drawTiltedLineAcross(selector, *view->viewer(), geometry);
    ASSERT_NE(selector.tool()->planeDragger(), nullptr);
    // The arrow side is gone from the picture, the rest stays.
    const int shown = modelPixels(view->grabFramebuffer());
    EXPECT_GT(shown, whole / 10);
    EXPECT_LT(shown, whole * 9 / 10);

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
    // The plane's normal points where the arrow does; nothing kept lies there.
    const osg::Vec3f n = selector.tool()->planeNormal();
    const osg::Vec3f planePoint = selector.tool()->planePoint();
    for (int v = 0; v < kept.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = kept.GetVertexCoord(v);
        EXPECT_LT(n * (osg::Vec3f(float(p.x), float(p.y), float(p.z)) - planePoint), 1e-4f) << v;
    }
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

INSTANTIATE_TEST_SUITE_P(Display, GLPlaneClipTextured, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("picture") : std::string("shading");
                         });

} // namespace
