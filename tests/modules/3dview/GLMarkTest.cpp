// Markers, labels, mark glyphs and detected faces drawn through Mesa under
// Xvfb, probed at the projected positions of their points.
#include "ViewFixtures.h"

#include "MarkPool.h"
#include "SphereGeode.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <cmath>
#include <functional>

namespace glmarktest {

using namespace viewtest;

std::string sourceData()
{
    return QDir(nltest::dataDir() + "/../../data").canonicalPath().toStdString();
}

// A 640 x 480 view of the source tree's data, looking along world +Y from
// `distance` in front: model +Z points at the viewer, model +X to the right.
struct MarkView
{
    std::unique_ptr<nl::ASGLWidget> view;

    explicit MarkView(double distance)
    {
        view = makeView(sourceData());
        showView(*view, QSize(640, 480));
        view->applyViewportSize(640, 480, 1.0);
        view->setCameraMatrix(osg::Matrixd::inverse(
            osg::Matrixd::lookAt(osg::Vec3d(0, -distance, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1))));
    }

    QImage draw()
    {
        view->grabFramebuffer();
        return view->grabFramebuffer();
    }

    // Pixel (from the top left) of a model point under an extra matrix.
    QPoint pixelOf(const osg::Vec3d& model, const osg::Matrixd& local = osg::Matrixd::identity())
    {
        osg::Camera* c = view->viewer()->getCamera();
        const osg::Vec3d w = model * local * view->modelGroup()->getMatrix() * c->getViewMatrix() *
                             c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
        return {static_cast<int>(w.x()), 479 - static_cast<int>(w.y())};
    }
};

std::string rgb(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

bool near(QColor c, int r, int g, int b, int tolerance)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

// The pixel of a window that scores highest.
QColor best(const QImage& image, QRect area, const std::function<int(QColor)>& score)
{
    QColor top;
    int topScore = -1000000;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (score(c) > topScore) {
                topScore = score(c);
                top = c;
            }
        }
    }
    return top;
}

void saveArtefact(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(folder);
    image.save(folder + "/" + name);
}

} // namespace glmarktest

using namespace glmarktest;

// A green marker behind a grey square shows in front of it, with its label
// above; a marker whose normal points away shows at 30 % opacity.
TEST(GLMarks, MarkersAndLabelsInFrontOfTheModelAndFaintFromBehind)
{
    MarkView v(20.0);
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    const float grey[4] = {0.45f, 0.45f, 0.45f, 1.0f};
    v.view->updateTriMeshGeode(mesh, makeSquare(4.0), nullptr, GL_FILL, false, grey);
    v.view->setLightOn(mesh, false);
    // Unlabelled points (a label would cover its point: it stands on it),
    // and a labelled one.
    osg::ref_ptr<nl::SphereGeode> front, away, labelled;
    v.view->addSphereGeode(front, {-1, 0, -1}, {0, 1, 0, 1}, "", osg::Matrixd::identity());
    v.view->addSphereGeode(labelled, {1, -1, -1}, {0, 1, 0, 1}, "8", osg::Matrixd::identity());
    // Turned half round about Y: drawn at (-3, 0, -1) with its normal away
    // from the viewer, left of the square over the background (the light
    // sphere stands on the right).
    const osg::Matrixd turn = osg::Matrixd::rotate(osg::PI, osg::Vec3d(0, 1, 0));
    v.view->addSphereGeode(away, {3, 0, 1}, {0, 1, 0, 1}, "", turn);
    const QImage image = v.draw();
    saveArtefact(image, "marks.png");

    const QPoint p = v.pixelOf({-1, 0, -1});
    const QColor point = image.pixelColor(p);
    EXPECT_TRUE(near(point, 0, 255, 0, 30)) << rgb(point);
    // Beside the point lies the square.
    const QColor square = image.pixelColor(p + QPoint(0, 30));
    EXPECT_GT(square.red(), 70) << rgb(square);
    EXPECT_LT(std::abs(square.red() - square.green()), 20) << rgb(square);

    // The label's white text stands on its point, over the square.
    const QPoint q = v.pixelOf({1, -1, -1});
    const QColor label = best(image, QRect(q.x() - 25, q.y() - 60, 50, 60),
                              [](QColor c) { return std::min({c.red(), c.green(), c.blue()}); });
    EXPECT_GT(std::min({label.red(), label.green(), label.blue()}), 200) << rgb(label);

    // 0.3 * green over the background (53, 53, 53), on the point's rim
    // (under Mesa the middle of a translucent wide point comes out brighter).
    const QColor faint = image.pixelColor(v.pixelOf({3, 0, 1}, turn) + QPoint(4, 0));
    EXPECT_TRUE(near(faint, 37, 114, 37, 15)) << rgb(faint);
    const QColor opaque = image.pixelColor(p + QPoint(4, 0));
    EXPECT_TRUE(near(opaque, 0, 255, 0, 30)) << rgb(opaque);
}

// Glyphs of the current frame (no depth test) show through the model; the
// depth-tested two-sided glyph behind it does not; detected faces lying on
// the model are drawn red without z-fighting.
TEST(GLMarks, GlyphsAndDetectedFacesOverTheModel)
{
    MarkView v(120.0);
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    const float grey[4] = {0.45f, 0.45f, 0.45f, 1.0f};
    v.view->updateTriMeshGeode(mesh, makeSquare(40.0), nullptr, GL_FILL, false, grey);
    v.view->setLightOn(mesh, false);
    osg::ref_ptr<osg::Geode> current = v.view->addNode(), sum = v.view->addNode();
    v.view->drawMarksWithNormal(current, {{-10, 0, -2}}, {{0, 0, 1}}, 1);
    v.view->drawMarksWithNormal(sum, {{10, 0, -2}}, {{0, 0, 1}}, 0);
    // The detected faces: the square's right half, on the square's plane.
    osg::ref_ptr<osg::Geode> detected = v.view->addNode();
    v.view->drawDetectedFaces(detected, {{12, -20, 0}, {20, -20, 0}, {20, 20, 0}, {12, 20, 0}}, {0, 1, 2, 0, 2, 3},
                              {0, 0, 1, 1});
    const QImage image = v.draw();
    saveArtefact(image, "mark-glyphs.png");

    // The current-frame glyph's white centre dot shows over the square.
    const QColor dot = image.pixelColor(v.pixelOf({-10, 0, -2}));
    EXPECT_TRUE(near(dot, 255, 255, 255, 40)) << rgb(dot);
    // Its red ring (8/16 of the way out is clear, 11/16 is the ring).
    const QColor ring = image.pixelColor(v.pixelOf({-10 + 5.5 * 11.5 / 16.0, 0, -2}));
    EXPECT_TRUE(near(ring, 255, 85, 87, 50)) << rgb(ring);
    // The depth-tested glyph behind the square stays hidden.
    const QColor hidden = image.pixelColor(v.pixelOf({10, 0, -2}));
    EXPECT_TRUE(near(hidden, 115, 115, 115, 25)) << rgb(hidden);
    // Red detected faces over every probed pixel of their half.
    for (double y : {-15.0, 0.0, 15.0}) {
        const QColor red = image.pixelColor(v.pixelOf({16, y, 0}));
        EXPECT_TRUE(near(red, 255, 0, 0, 10)) << rgb(red) << " at y " << y;
    }
}
