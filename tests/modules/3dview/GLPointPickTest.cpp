// Point picking in the real view under Xvfb: mouse events through the
// widget's own event path reach the tool in the viewer's frame, and the
// marker the view draws for a pick shows where the user clicked.
#include "ViewFixtures.h"

#include "PickPointTool.h"
#include "PointForPaintingSelector.h"
#include "SelectorParam.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace {

using namespace viewtest;

// A 640 x 480 view looking along world +Y from 60 in front: model +Z
// points at the viewer, model +X to the right. A grey square of side 20
// lies in the model's z = 0 plane.
struct GlPickView
{
    std::unique_ptr<nl::ASGLWidget> view;
    osg::ref_ptr<osg::Geode> mesh;

    GlPickView()
    {
        view = makeView(QDir(nltest::dataDir() + "/../../data").canonicalPath().toStdString());
        showView(*view, QSize(640, 480));
        view->applyViewportSize(640, 480, 1.0);
        view->setCameraMatrix(osg::Matrixd::inverse(
            osg::Matrixd::lookAt(osg::Vec3d(0, -60, 0), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1))));
        mesh = view->addNode();
        const float grey[4] = {0.45f, 0.45f, 0.45f, 1.0f};
        view->updateTriMeshGeode(mesh, makeSquare(20.0), nullptr, GL_FILL, false, grey);
        view->setLightOn(mesh, false);
    }

    // Widget pixel (from the top left) of a model point.
    QPoint pixelOf(const osg::Vec3d& model) const
    {
        osg::Camera* c = view->viewer()->getCamera();
        const osg::Vec3d w = model * view->modelGroup()->getMatrix() * c->getViewMatrix() * c->getProjectionMatrix() *
                             c->getViewport()->computeWindowMatrix();
        return {static_cast<int>(std::lround(w.x())), 479 - static_cast<int>(std::lround(w.y()))};
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void click(QPoint at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    void move(QPoint at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }

    // The events queued so far reach the tools in the frame of this paint.
    QImage draw()
    {
        view->grabFramebuffer();
        return view->grabFramebuffer();
    }
};

// The strongest colour of a marker (its point and its label's outline)
// within 25 pixels of a pixel: the largest green-over-red or
// red-over-green difference.
int glPickGreenOverRed(const QImage& image, QPoint at)
{
    int best = -255;
    for (int y = at.y() - 25; y <= at.y() + 25; ++y) {
        for (int x = at.x() - 25; x <= at.x() + 25; ++x) {
            if (image.rect().contains(x, y)) {
                const QColor c = image.pixelColor(x, y);
                best = std::max(best, c.green() - c.red());
            }
        }
    }
    return best;
}

int glPickRedOverGreen(const QImage& image, QPoint at)
{
    int best = -255;
    for (int y = at.y() - 25; y <= at.y() + 25; ++y) {
        for (int x = at.x() - 25; x <= at.x() + 25; ++x) {
            if (image.rect().contains(x, y)) {
                const QColor c = image.pixelColor(x, y);
                best = std::max(best, c.red() - c.green());
            }
        }
    }
    return best;
}

void glPickSave(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(folder);
    image.save(folder + "/" + name);
}

TEST(GLPointPick, ClickInTheViewMarksTheVertexUnderIt)
{
    GlPickView v;
    nl::SelectorParam param;
    param.modelNode = v.mesh;
    nl::PointForPaintingSelector selector(v.view.get(), param);
    v.draw();

    // A few pixels off the upper right corner of the square, then the lower
    // left one.
    const osg::Vec3d upperRight(10, 10, 0), lowerLeft(-10, -10, 0);
    v.click(v.pixelOf(upperRight) + QPoint(-3, 2));
    v.draw();
    v.click(v.pixelOf(lowerLeft));
    v.draw();
    nl::SelectionResult result;
    selector.selection(result);
    ASSERT_EQ(result.points.size(), 2u);
    EXPECT_EQ(result.points[0].x, 10.0);
    EXPECT_EQ(result.points[0].y, 10.0);
    EXPECT_EQ(result.points[1].x, -10.0);
    EXPECT_EQ(result.points[1].y, -10.0);

    // The cursor on the second marker highlights it in red; the first is
    // drawn in the default green.
    QImage image = v.draw();
    glPickSave(image, "point-pick.png");
    EXPECT_GT(glPickGreenOverRed(image, v.pixelOf(upperRight)), 150);
    EXPECT_LT(glPickRedOverGreen(image, v.pixelOf(upperRight)), 30);
    EXPECT_GT(glPickRedOverGreen(image, v.pixelOf(lowerLeft)), 150);
    EXPECT_LT(glPickGreenOverRed(image, v.pixelOf(lowerLeft)), 30);

    // The cursor goes nearer to the lower right corner, which has no marker:
    // green too.
    v.move(v.pixelOf({8, -8, 0}));
    image = v.draw();
    EXPECT_GT(glPickGreenOverRed(image, v.pixelOf(lowerLeft)), 150);
    EXPECT_LT(glPickRedOverGreen(image, v.pixelOf(lowerLeft)), 30);
}

} // namespace
