// Pyramids drawn through Mesa under Xvfb: each in the colour of its state,
// probed where its side edges are drawn.
#include "ViewFixtures.h"

#include "PyramidInfo.h"
#include "PyramidLayer.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cmath>

namespace pyrgltest {

// The call to viewtest::showView has to be qualified, because this function's own name hides any
// showView from an outer scope. The caller owns the view, and it must outlive the layer and camera
// pointers taken from it.
std::unique_ptr<nl::ASGLWidget> showView(QSize size)
{
    auto view = viewtest::makeView();
    viewtest::showView(*view, size);
    return view;
}

// With pictures false the four picture paths keep their defaults, which gives the test its pyramid
// without a picture. The pose is a shift along model x, so x sets the pyramid's place in the row.
nl::PyramidInfo framePyramid(int id, double x, bool enabled, bool pictures)
{
    nl::PyramidInfo info;
    info.id = id;
    info.enabled = enabled;
    info.pose = osg::Matrixd::translate(x, 0.0, 0.0);
    if (pictures) {
        const std::string dir = viewtest::programDir() + "/res/pic/img_color_";
        info.normalPicture = dir + "normal.png";
        info.selectPicture = dir + "select.png";
        info.disablePicture = dir + "disable.png";
        info.hoverPicture = dir + "hover.png";
    }
    return info;
}

// Sum of the three channel differences, from 0 to 765, with alpha left out. (153, 153, 153)
// against (145, 145, 145) gives 24, the largest value the checks below still accept.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

std::string describe(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// Five pyramids in a row, seen from above: normal, selected, hovered,
// disabled (hovered and left again), and one without picture, selected
// after a hover.
TEST(GLPyramid, PyramidsAreDrawnInTheirStateColours)
{
    auto view = showView(QSize(640, 480));
    // The ids run from 0 to 4 because they also index the expected colours further down.
    view->drawPyramids({framePyramid(0, -40, true, true), framePyramid(1, -20, true, true),
                        framePyramid(2, 0, true, true), framePyramid(3, 20, false, true),
                        framePyramid(4, 40, true, false)});
    nl::PyramidLayer* layer = view->pyramidLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_FLOAT_EQ(layer->size(), 1.0f);
    // The hover enters through one drawable of pyramid 3 and leaves through the other, so both
    // must lead to the same pyramid.
    view->hoverPyramid(layer->drawablesOf(3)[0]);
    view->unhoverPyramid(layer->drawablesOf(3)[1]);
    view->hoverPyramid(layer->drawablesOf(4)[0]);
    view->hoverPyramid(layer->drawablesOf(2)[1]);  // ends the hover of 4
    // Two selections in a row: pyramid 1 is expected to keep its selected colour after pyramid 4
    // is selected.
    view->selectPyramid(1);
    view->selectPyramid(4);

    // lookAt yields a view matrix, while setCameraMatrix takes the camera's placement in the
    // world, hence the inverse.
    view->setCameraMatrix(osg::Matrixd::inverse(
        osg::Matrixd::lookAt(osg::Vec3d(0, -6, 150), osg::Vec3d(0, -6, 0), osg::Vec3d(0, 1, 0))));
    view->grabFramebuffer();
    const QImage image = view->grabFramebuffer();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    image.save(artefacts + "/pyramids.png");

    const QColor background(53, 53, 53);
    const QColor expected[5] = {QColor(153, 153, 153), QColor(31, 204, 115), QColor(255, 255, 255),
                                QColor(102, 102, 102), QColor(31, 204, 115)};
    osg::Camera* c = view->viewer()->getCamera();
    // OSG multiplies row vectors from the left, so the factors stand in the order they apply:
    // model, view, projection, window. The matrix holds for this camera position and must be
    // rebuilt after a move.
    const osg::Matrixd toWindow = view->modelGroup()->getMatrix() * c->getViewMatrix() * c->getProjectionMatrix() *
                                  c->getViewport()->computeWindowMatrix();
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE("pyramid " + std::to_string(id));
        // Drawable 0 holds the side edges: vertices 0 to 3 are the base corners and vertex 4 is
        // the apex.
        const auto* corners =
            dynamic_cast<const osg::Vec3Array*>(layer->drawablesOf(id)[0]->asGeometry()->getVertexArray());
        ASSERT_NE(corners, nullptr);
        // Halfway along the side edges p1 -> apex and p0 -> apex.
        for (int corner : {0, 1}) {
            const osg::Vec3d mid = (osg::Vec3d((*corners)[corner]) + osg::Vec3d((*corners)[4])) * 0.5;
            const osg::Vec3d w = mid * toWindow;
            // Window y counts from the bottom and image rows from the top, so in a picture 480
            // high a w.y of 100.6 lands in row 479 - 100 = 379.
            const QPoint p(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
            // The pixel of the 5 x 5 block that stands out most from the ground.
            QColor line = image.pixelColor(p);
            // An edge is a thin line and the cast drops fractions, so the computed pixel may lie
            // just beside it. Searching two pixels each way finds the line.
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const QColor q = image.pixelColor(p + QPoint(dx, dy));
                    if (distance(q, background) > distance(line, background)) {
                        line = q;
                    }
                }
            }
            // The closest two state colours, 153 grey and 102 grey, are 153 apart, and the
            // background is 147 from the disabled grey. A tolerance of 24 therefore rejects both a
            // wrong state and a line that was not drawn.
            EXPECT_LE(distance(line, expected[id]), 24) << describe(line) << " at " << p.x() << ", " << p.y();
        }
    }

    // From the front the base shows the state's picture, dimmed to 0.85:
    // probed in the sky of the picture, above the middle of the base.
    view->setCameraMatrix(osg::Matrixd::inverse(
        osg::Matrixd::lookAt(osg::Vec3d(0, -150, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1))));
    view->grabFramebuffer();
    const QImage front = view->grabFramebuffer();
    front.save(artefacts + "/pyramids-front.png");
    // The camera has moved since toWindow was computed, so the projection is put together again
    // from its present matrices.
    const osg::Matrixd frontToWindow = view->modelGroup()->getMatrix() * c->getViewMatrix() *
                                       c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
    // Pyramid 4 has no picture to probe. The colours for 0 and 2 differ by 37 + 23 + 9 = 69,
    // enough for the tolerance of 24 to tell them apart.
    const std::pair<int, QColor> sky[] = {
        {0, QColor(102, 149, 196)}, {2, QColor(139, 172, 205)}, {3, QColor(88, 88, 88)}};
    for (const auto& [id, colour] : sky) {
        SCOPED_TRACE("picture of pyramid " + std::to_string(id));
        const auto* corners =
            dynamic_cast<const osg::Vec3Array*>(layer->drawablesOf(id)[1]->asGeometry()->getVertexArray());
        // Corners 0 and 2 are diagonal, so their mean is the middle of the base; corners 2 and 3
        // bound its top edge. The probe goes halfway from one to the other, three quarters of the
        // way up the picture.
        const osg::Vec3d centre = (osg::Vec3d((*corners)[0]) + osg::Vec3d((*corners)[2])) * 0.5;
        const osg::Vec3d top = (osg::Vec3d((*corners)[2]) + osg::Vec3d((*corners)[3])) * 0.5;
        const osg::Vec3d w = (centre + (top - centre) * 0.5) * frontToWindow;
        const QColor seen = front.pixelColor(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
        EXPECT_LE(distance(seen, colour), 24) << describe(seen);
    }
}

} // namespace pyrgltest
