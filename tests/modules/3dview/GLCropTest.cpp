// The crop box and the bounding-box outline drawn through Mesa under Xvfb
// around a lit mesh, probed on the box's edges; the 640 x 480 pictures are
// kept as test artefacts.
#include "ViewFixtures.h"

#include "CropBox.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <cmath>
#include <functional>

namespace {

using namespace viewtest;

struct CropShownView
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();

    CropShownView()
    {
        showView(*view, QSize(640, 480));
        view->applyViewportSize(640, 480, 1.0);
    }
    QImage draw()
    {
        view->grabFramebuffer();  // the first frame sets the projection up
        return view->grabFramebuffer();
    }
    // Pixel (x from the left, y from the top) of a world point.
    QPoint pixelOfWorld(const osg::Vec3d& p)
    {
        osg::Camera* c = view->viewer()->getCamera();
        const osg::Vec3d w =
            p * c->getViewMatrix() * c->getProjectionMatrix() * c->getViewport()->computeWindowMatrix();
        return {static_cast<int>(w.x()), 479 - static_cast<int>(w.y())};
    }
};

// The pixel of the 7 x 7 block around p that scores highest.
QColor cropBestAround(const QImage& image, QPoint p, const std::function<int(QColor)>& score)
{
    QColor best = image.pixelColor(p);
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = image.pixelColor(p + QPoint(dx, dy));
            if (score(c) > score(best)) {
                best = c;
            }
        }
    }
    return best;
}

std::string cropDescribe(QColor c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// A four-sided pyramid standing in the world: base 8 x 8 at z 0, apex at
// z 6 (a world point (x, y, z) is the model point (x, z, -y)).
std::shared_ptr<DIZ::TriMesh> cropPyramidMesh()
{
    auto model = [](double x, double y, double z) { return DIZ::Vector3(x, z, -y); };
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->SetHasVertexNormal(true);
    const double base[4][2] = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    for (int i = 0; i < 4; ++i) {
        const double* a = base[i];
        const double* b = base[(i + 1) % 4];
        const DIZ::Vector3 n = model((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 4);
        const int first = mesh->InsertVertex(model(a[0], a[1], 0), n);
        mesh->InsertVertex(model(b[0], b[1], 0), n);
        mesh->InsertVertex(model(0, 0, 6), n);
        mesh->InsertTriangle(first, first + 1, first + 2);
    }
    return mesh;
}

TEST(GLCrop, CropBoxAndOutlineAroundALitMesh)
{
    CropShownView v;
    // A crop box shown over an empty scene must not spoil later frames.
    v.view->setCubeFilterVisible(true);
    osg::ref_ptr<osg::Geode> mesh = v.view->addNode();
    v.view->updateTriMeshGeode(mesh, cropPyramidMesh(), nullptr, GL_FILL, false, nullptr);
    // World box: x -4..4, y -4..4, z 0..6. Seen from the front right, above.
    v.view->setCameraMatrix(
        osg::Matrixd::inverse(osg::Matrixd::lookAt(osg::Vec3d(14, -22, 14), osg::Vec3d(0, 0, 3), osg::Vec3d(0, 0, 1))));
    const QColor background(53, 53, 53);
    auto isModel = [&](QColor c) { return std::abs(c.value() - background.value()) > 20; };
    const QImage first = v.draw();
    const QColor face = first.pixelColor(v.pixelOfWorld({0, -2, 2}));
    EXPECT_TRUE(isModel(face)) << cropDescribe(face);

    // Refitted: the orange wire box on the model's box, its handle at the
    // centre.
    v.view->updateCubeFilter();
    ASSERT_EQ(v.view->cubeFilterPoints().size(), 8u);
    const QImage crop = v.draw();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(artefacts);
    crop.save(artefacts + "/cropbox.png");
    auto orange = [](QColor c) { return c.red() + c.green() / 2 - 2 * c.blue() - std::abs(c.green() - 157); };
    // The front bottom edge, x -4..4 at y -4, z 0, away from the handle.
    const QColor edge = cropBestAround(crop, v.pixelOfWorld({-2, -4, 0}), orange);
    EXPECT_GT(edge.red(), 200) << cropDescribe(edge);
    EXPECT_NEAR(edge.green(), 157, 40) << cropDescribe(edge);
    EXPECT_LT(edge.blue(), 130) << cropDescribe(edge);

    // The outline alone on the same edge: pink.
    v.view->setCubeFilterVisible(false);
    v.view->setBoundingBoxVisible(true);
    const QImage outline = v.draw();
    outline.save(artefacts + "/outline.png");
    auto pink = [](QColor c) { return c.red() + c.blue() - 3 * c.green(); };
    const QColor line = cropBestAround(outline, v.pixelOfWorld({-2, -4, 0}), pink);
    EXPECT_GT(line.red(), 120) << cropDescribe(line);
    EXPECT_GT(line.red(), 3 * line.green()) << cropDescribe(line);
    EXPECT_GT(line.blue(), line.green()) << cropDescribe(line);
}

} // namespace
