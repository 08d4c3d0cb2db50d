// Every helper of the view at once around a lit mesh, drawn through Mesa
// under Xvfb at 640 x 480; each found by a pixel probe at its computed
// position. The picture is kept as a test artefact (artefacts/scene.png).
#include "ViewFixtures.h"

#include "BoxDragger.h"
#include "MarkPool.h"
#include "MeshPlane.h"
#include "OverlayRules.h"
#include "PyramidInfo.h"
#include "PyramidLayer.h"
#include "SphereGeode.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace glscenetest {

using namespace viewtest;

std::string rgbOf(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// The pixel of the (2 r + 1)^2 block around p that scores highest.
QColor bestAround(const QImage& image, QPoint p, int r, const std::function<int(QColor)>& score)
{
    QColor best = image.pixelColor(std::clamp(p.x(), 0, image.width() - 1), std::clamp(p.y(), 0, image.height() - 1));
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && score(image.pixelColor(q)) > score(best)) {
                best = image.pixelColor(q);
            }
        }
    }
    return best;
}

int colourDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

nl::PyramidInfo scenePyramid(int id, double x, bool enabled)
{
    nl::PyramidInfo info;
    info.id = id;
    info.enabled = enabled;
    info.pose = osg::Matrixd::translate(x, 12.0, 0.0);
    const std::string dir = programDir() + "/res/pic/img_color_";
    info.normalPicture = dir + "normal.png";
    info.selectPicture = dir + "select.png";
    info.disablePicture = dir + "disable.png";
    info.hoverPicture = dir + "hover.png";
    return info;
}

// The model group turns model +Y to world +Z: a model point (x, y, z) is
// drawn at world (x, -z, y).
TEST(GLScene, EveryHelperAroundALitMesh)
{
    auto view = makeView();
    showView(*view, QSize(640, 480));
    view->applyViewportSize(640, 480, 1.0);
    const QColor background(53, 53, 53);

    // The lit mesh: a 16 x 16 square facing the camera (world x -8..8,
    // z -8..8 at y 0), and its outline before anything else joins the box.
    osg::ref_ptr<osg::Geode> mesh = view->addNode();
    view->updateTriMeshGeode(mesh, makeSquare(16.0), nullptr, GL_FILL, false, nullptr);
    view->setBoundingBoxVisible(true);

    // Detected faces on the square's right quarter, in its plane.
    osg::ref_ptr<osg::Geode> detected = view->addNode();
    view->drawDetectedFaces(detected, {{4, -8, 0}, {8, -8, 0}, {8, 8, 0}, {4, 8, 0}}, {0, 1, 2, 0, 2, 3},
                            {1, 0, 0, 1});
    // A labelled green marker and a current-frame glyph on the square.
    osg::ref_ptr<nl::SphereGeode> marker;
    view->addSphereGeode(marker, {-5, 4, 0}, {0, 1, 0, 1}, "7", osg::Matrixd::identity());
    osg::ref_ptr<osg::Geode> glyphs = view->addNode();
    view->drawMarksWithNormal(glyphs, {{-4, -4, 0}}, {{0, 0, 1}}, 1);
    // Pyramids above the square: normal, selected, disabled.
    view->drawPyramids({scenePyramid(0, -6, true), scenePyramid(1, 0, true), scenePyramid(2, 6, false)});
    view->selectPyramid(1);
    nl::PyramidLayer* layer = view->pyramidLayer();
    ASSERT_NE(layer, nullptr);

    view->setBoxDraggerVisible(true);
    view->setCenterBallVisible(true);
    view->moveLightSphere(0.42f, 0.48f);
    view->setGridVisible(true, nullptr);
    view->setCubeFilterVisible(true);
    // From the front, above.
    view->setCameraMatrix(osg::Matrixd::inverse(
        osg::Matrixd::lookAt(osg::Vec3d(0, -44, 16), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 0, 1))));
    view->adjustMeshPlane(nullptr);
    view->updateCubeFilter();
    view->grabFramebuffer();
    const QImage image = view->grabFramebuffer();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    image.save(artefacts + "/scene.png");

    osg::Camera* camera = view->viewer()->getCamera();
    const osg::Matrixd worldToWindow =
        camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
    auto pixelOfWorld = [&](const osg::Vec3d& p) {
        const osg::Vec3d w = p * worldToWindow;
        return QPoint(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
    };
    auto pixelOfModel = [&](const osg::Vec3d& p) { return pixelOfWorld(p * view->modelGroup()->getMatrix()); };

    // The lit square in the model colour (blue dominates), between the
    // ball's circles.
    const QColor square =
        bestAround(image, pixelOfModel({2, 5, 0}), 2, [](QColor c) { return c.blue() - c.red() - c.green(); });
    EXPECT_GT(colourDistance(square, background), 60) << rgbOf(square);
    EXPECT_GT(square.blue(), square.red()) << rgbOf(square);

    // Detected faces: red on the square's plane, no z-fighting.
    for (double y : {-6.0, 0.0, 6.0}) {
        const QColor red = image.pixelColor(pixelOfModel({6, y, 0}));
        EXPECT_LE(colourDistance(red, QColor(255, 0, 0)), 30) << rgbOf(red) << " at y " << y;
    }

    // The marker, green in front of the square; its white label above it.
    const QColor point = bestAround(image, pixelOfModel({-5, 4, 0}), 1, [](QColor c) { return c.green() - c.red(); });
    EXPECT_LE(colourDistance(point, QColor(0, 255, 0)), 60) << rgbOf(point);
    const QPoint labelAt = pixelOfModel({-5, 4, 0});
    const QColor label = bestAround(image, labelAt - QPoint(0, 25), 25,
                                    [](QColor c) { return std::min({c.red(), c.green(), c.blue()}); });
    EXPECT_GT(std::min({label.red(), label.green(), label.blue()}), 200) << rgbOf(label);

    // The glyph's white centre dot over the square.
    const QColor dot = image.pixelColor(pixelOfModel({-4, -4, 0}));
    EXPECT_LE(colourDistance(dot, QColor(255, 255, 255)), 90) << rgbOf(dot);

    // Pyramids in their state colours, probed halfway along two side edges.
    const QColor stateColour[3] = {QColor(153, 153, 153), QColor(31, 204, 115), QColor(102, 102, 102)};
    const osg::Matrixd modelToWindow = view->modelGroup()->getMatrix() * worldToWindow;
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE("pyramid " + std::to_string(id));
        const auto* corners =
            dynamic_cast<const osg::Vec3Array*>(layer->drawablesOf(id)[0]->asGeometry()->getVertexArray());
        ASSERT_NE(corners, nullptr);
        int found = 0;
        for (int corner : {0, 1, 2, 3}) {
            const osg::Vec3d mid = (osg::Vec3d((*corners)[corner]) + osg::Vec3d((*corners)[4])) * 0.5;
            const osg::Vec3d w = mid * modelToWindow;
            const QColor line =
                bestAround(image, {static_cast<int>(w.x()), 479 - static_cast<int>(w.y())}, 2,
                           [&](QColor c) { return -colourDistance(c, stateColour[id]); });
            found += colourDistance(line, stateColour[id]) <= 24 ? 1 : 0;
        }
        EXPECT_GE(found, 2);
    }

    // The outline (pink) on the square's left edge; the crop box (orange)
    // on its top edge, above the square where the pyramids widen the box.
    auto pink = [](QColor c) { return c.red() + c.blue() - 3 * c.green(); };
    const QColor outline = bestAround(image, pixelOfModel({-8, -2, 0}), 3, pink);
    EXPECT_GT(outline.red(), 120) << rgbOf(outline);
    EXPECT_GT(outline.red(), 3 * outline.green()) << rgbOf(outline);
    EXPECT_GT(outline.blue(), outline.green()) << rgbOf(outline);
    const auto crop = view->cubeFilterPoints();
    ASSERT_EQ(crop.size(), 8u);
    osg::BoundingBox cropBox;
    for (const auto& c : crop) {
        cropBox.expandBy(osg::Vec3(c[0], c[1], c[2]));
    }
    EXPECT_GT(cropBox.yMax(), 8.5f);  // the pyramids lie above the square
    // Somewhere along the crop box's edges (the box reaches out of the
    // picture), orange lines.
    auto orange = [](QColor c) { return c.red() + c.green() / 2 - 2 * c.blue() - std::abs(c.green() - 157); };
    auto isOrange = [](QColor c) { return c.red() > 200 && std::abs(c.green() - 157) < 45 && c.blue() < 130; };
    int orangeHits = 0;
    for (int a = 0; a < 8; ++a) {
        for (int b = a + 1; b < 8; ++b) {
            const osg::Vec3d pa(crop[a][0], crop[a][1], crop[a][2]), pb(crop[b][0], crop[b][1], crop[b][2]);
            const osg::Vec3d d = pb - pa;
            // Edges only: the corners differ in one coordinate.
            const int differing = (std::abs(d.x()) > 1e-3) + (std::abs(d.y()) > 1e-3) + (std::abs(d.z()) > 1e-3);
            if (differing != 1) {
                continue;
            }
            for (double t : {0.2, 0.4, 0.6, 0.8}) {
                const osg::Vec3d w = (pa + d * t) * modelToWindow;
                const QPoint p(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
                if (w.z() > 0.0 && w.z() < 1.0 && QRect(3, 3, 634, 474).contains(p)) {
                    orangeHits += isOrange(bestAround(image, p, 3, orange)) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GE(orangeHits, 3);

    // The view cube top right, its front face showing the picture's light
    // ground above the label.
    osg::Camera* cube = view->boxDragger()->camera();
    const float s = view->boxDragger()->halfSize();
    const osg::Matrixd cubeToWindow =
        cube->getViewMatrix() * cube->getProjectionMatrix() * cube->getViewport()->computeWindowMatrix();
    const osg::Vec3d cubeFront = osg::Vec3d(0, -s, 0.6 * s) * cubeToWindow;
    // Shown on a view already sized, the cube is as large as after a resize:
    // its front face about 40 of the viewport's 130 pixels wide.
    const osg::Vec3d faceLeft = osg::Vec3d(-s, -s, 0) * cubeToWindow, faceRight = osg::Vec3d(s, -s, 0) * cubeToWindow;
    EXPECT_NEAR(faceRight.x() - faceLeft.x(), 40.0, 6.0);
    EXPECT_GT(cubeFront.x(), 640 - 130);
    EXPECT_GT(cubeFront.y(), 480 - 130);
    const QColor ground = image.pixelColor(static_cast<int>(cubeFront.x()), 479 - static_cast<int>(cubeFront.y()));
    EXPECT_GT(ground.red(), 120) << rgbOf(ground);
    EXPECT_GT(ground.blue(), ground.red() - 5) << rgbOf(ground);

    // The centre ball: its green circle (about Y, nearly face on) left and
    // right of the ball's centre, 0.6 / 1.4 of the viewport's size out.
    const osg::Viewport* ball = view->centerBallCamera()->getViewport();
    ASSERT_NE(ball, nullptr);
    const int ballX = static_cast<int>(ball->x() + ball->width() / 2);
    const int ballY = 479 - static_cast<int>(ball->y() + ball->height() / 2);
    const int ballR = static_cast<int>(ball->width() * 0.6 / 1.4);
    for (int side : {-1, 1}) {
        const QColor g = bestAround(image, {ballX + side * ballR, ballY}, 4,
                                    [](QColor c) { return c.green() - c.red() - c.blue(); });
        EXPECT_GT(g.green(), 150) << rgbOf(g);
        EXPECT_LT(g.red() + g.blue(), 60) << rgbOf(g);
    }

    // The light sphere at its control position.
    const auto control = nl::view::lightControlPoint(640, 480, 200, 1.0f, 0.42f, 0.48f);
    const QColor sphere = bestAround(image, {control.x, 479 - control.y}, 2, [](QColor c) { return c.value(); });
    EXPECT_GT(sphere.value(), 120) << rgbOf(sphere);

    // The grid under the model: a line near the eye stands out more than
    // the same kind of line far off (beside the square, not behind it).
    ASSERT_NE(view->meshPlane(), nullptr);
    const osg::Vec3f gridAt = view->meshPlane()->offset();
    const double spacing = static_cast<double>(view->meshPlane()->scale());
    auto contrast = [&](const osg::Vec3d& p) {
        return std::abs(bestAround(image, pixelOfWorld(p), 2, [](QColor c) { return std::abs(c.value() - 53); })
                            .value() -
                        53);
    };
    // A line well right of the square, from where it enters the picture
    // to 100 further on.
    const double lineX = gridAt.x() + spacing * std::ceil(30.0 / spacing);
    double nearY = -40.0;
    while (nearY < 200.0 && !QRect(5, 5, 630, 470).contains(pixelOfWorld({lineX, nearY, gridAt.z()}))) {
        nearY += 1.0;
    }
    ASSERT_LT(nearY, 200.0);
    const int nearLine = contrast({lineX, nearY + 2.0, gridAt.z()});
    const int farLine = contrast({lineX, nearY + 100.0, gridAt.z()});
    EXPECT_GT(nearLine, 4);
    EXPECT_LT(farLine, nearLine);
}

} // namespace glscenetest
