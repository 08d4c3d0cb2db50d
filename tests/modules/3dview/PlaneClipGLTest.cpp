// The plane clip drawn through Mesa under Xvfb: after a line across a lit
// square, the view shows exactly the side the crop keeps and hides the
// other, the side the line's arrow points to; the 320 x 240 pictures are kept
// as test artefacts.
#include "ViewFixtures.h"

#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Viewport>
#include <osgViewer/Viewer>

namespace {

using namespace viewtest;

QPoint pixelOf(nl::ASGLWidget& view, const osg::Node* geometry, const osg::Vec3d& local)
{
    const osg::Vec3d w = nl::selshape::WindowProjection(*view.viewer()->getCamera(), geometry).window(local);
    return {int(w.x()), int(view.viewer()->getCamera()->getViewport()->height()) - 1 - int(w.y())};
}

TEST(GLPlaneClip, TheViewShowsWhatTheCropKeeps)
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    showView(*view, QSize(320, 240));
    view->applyViewportSize(320, 240, 1.0);
    osg::ref_ptr<osg::Geode> square = view->addNode();
    view->updateTriMeshGeode(square, makeSquare(8.0), nullptr, GL_FILL, false, nullptr);
    view->home();
    view->grabFramebuffer(); // the first frame sets the projection up
    osg::Geometry* geometry = geometryOf(square);

    nl::SelectorParam param;
    param.modelNode = square;
    nl::PlaneClipSelector selector(view.get(), param);
    // A line across the square's centre, tilted, drawn left to right.
    seltest::drawTiltedLineAcross(selector, *view->viewer(), geometry);
    ASSERT_NE(selector.tool()->planeDragger(), nullptr);

    // A point of the kept part, and its mirror image across the plane.
    osg::ref_ptr<osg::Geometry> kept = selector.tool()->clippedGeometry();
    ASSERT_TRUE(kept.valid());
    const auto* keptVertices = dynamic_cast<const osg::Vec3Array*>(kept->getVertexArray());
    const auto* keptTriangles = dynamic_cast<const osg::DrawElementsUInt*>(kept->getPrimitiveSet(0));
    ASSERT_NE(keptTriangles, nullptr);
    osg::Vec3f inside;
    for (int k = 0; k < 3; ++k) {
        inside += (*keptVertices)[(*keptTriangles)[k]] / 3.0f;
    }
    // The plane's normal is where the arrow points (the left of the drawing
    // direction): the kept part lies against it.
    const osg::Vec3f n = selector.tool()->planeNormal();
    const osg::Vec3f p = selector.tool()->planePoint();
    EXPECT_LT(n * (inside - p), 0.0f);
    const osg::Vec3f mirrored = inside - n * (2.0f * (n * (inside - p)));
    ASSERT_LT(std::abs(mirrored.x()), 4.0f);
    ASSERT_LT(std::abs(mirrored.y()), 4.0f);

    const QImage clipped = view->grabFramebuffer();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    clipped.save(artefacts + "/planeclip.png");
    const QColor background = clipped.pixelColor(2, 2);
    auto isModel = [&](QColor c) { return std::abs(c.value() - background.value()) > 20; };
    EXPECT_TRUE(isModel(clipped.pixelColor(pixelOf(*view, geometry, inside))));
    EXPECT_FALSE(isModel(clipped.pixelColor(pixelOf(*view, geometry, mirrored))));

    // Inverted: the arrow side shows, and the crop keeps it.
    selector.setSelection({}, true);
    const QImage inverted = view->grabFramebuffer();
    inverted.save(artefacts + "/planeclip-inverted.png");
    EXPECT_FALSE(isModel(inverted.pixelColor(pixelOf(*view, geometry, inside))));
    EXPECT_TRUE(isModel(inverted.pixelColor(pixelOf(*view, geometry, mirrored))));
    nl::SelectionResult result;
    selector.selection(result);
    ASSERT_TRUE(result.triMesh);
    const DIZ::Vector3 first = result.triMesh->GetVertexCoord(0);
    EXPECT_GT(n * (osg::Vec3f(float(first.x), float(first.y), float(first.z)) - p), -1e-4f);

    // Cleared: the whole square again.
    selector.setSelection({}, false);
    const QImage whole = view->grabFramebuffer();
    EXPECT_TRUE(isModel(whole.pixelColor(pixelOf(*view, geometry, inside))));
    EXPECT_TRUE(isModel(whole.pixelColor(pixelOf(*view, geometry, mirrored))));
}

} // namespace
