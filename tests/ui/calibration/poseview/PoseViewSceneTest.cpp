// The pose view's scene without drawing: the models read beside the program
// whatever the working directory, the tilt of scanner, guides and angle
// mark, the viewing direction, and the 3-D view's home-fit factor.
#include "PoseViewFixture.h"

#include "ASGLManipulator.h"
#include "ASGLWidget.h"
#include "CalibOsgUpdateThread.h"
#include "TestSupport.h"

#include <QDir>

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Quat>
#include <osgViewer/Viewer>

#include <cmath>
#include <limits>

namespace {

using namespace posetest;

osg::BoundingBox boxOf(osg::Node* node)
{
    osg::ComputeBoundsVisitor visitor;
    node->accept(visitor);
    return visitor.getBoundingBox();
}

// Degrees the matrix turns about the axis (the rotation's angle when its
// axis is the given one, NaN otherwise).
double degreesAbout(const osg::Matrixd& m, const osg::Vec3d& axis)
{
    double angle = 0.0;
    osg::Vec3d turnAxis;
    m.getRotate().getRotate(angle, turnAxis);
    if (angle < 1e-9) {
        return 0.0;
    }
    if ((turnAxis - axis).length() < 1e-6) {
        return osg::RadiansToDegrees(angle);
    }
    if ((turnAxis + axis).length() < 1e-6) {
        return -osg::RadiansToDegrees(angle);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

TEST(PoseViewScene, ModelsLoadBesideTheProgramAndTheWorkingDirectoryStays)
{
    const QString before = QDir::currentPath();
    nltest::TempDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString working = QDir::currentPath();
    {
        CalibOsgModelWidget w;
        EXPECT_EQ(QDir::currentPath(), working);
        EXPECT_TRUE(QDir::isAbsolutePath(CalibOsgModelWidget::modelFolder()));
        for (Node motion : {Node::ScannerMotion, Node::BoardMotion, Node::HandMotion, Node::AngleZ}) {
            SCOPED_TRACE(static_cast<int>(motion));
            ASSERT_NE(w.sceneNode(motion), nullptr);
            EXPECT_EQ(w.sceneNode(motion)->getNumChildren(), 1u);
        }
        EXPECT_TRUE(w.positionsKnown());
        for (Guide guide : allGuides()) {
            EXPECT_NE(w.guideGeometry(guide), nullptr);
        }
        // Read z up: the board lies flat, the scanner above it.
        const osg::BoundingBox board = boxOf(w.sceneNode(Node::BoardPlacement));
        const osg::BoundingBox scanner = boxOf(w.sceneNode(Node::ScannerPlacement));
        EXPECT_LT(board.zMax() - board.zMin(), 10.0f);
        EXPECT_GT(scanner.zMin(), board.zMax() + 100.0f);
        // Built, the scanner loop runs and paces the repaints.
        EXPECT_TRUE(w.isScannerAnimationRunning());
        EXPECT_TRUE(w.refreshThread()->isUpdateEnabled());
        EXPECT_EQ(w.sceneNode(Node::HandPlacement)->getNodeMask(), ~0u);
        EXPECT_EQ(w.view()->homeDistanceFactor(), 1.5f);
    }
    EXPECT_EQ(QDir::currentPath(), working);
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST(PoseViewScene, TheSameTiltAgainChangesNothing)
{
    CalibOsgModelWidget w;
    for (const auto& tilt : {std::pair<float, float>{30.0f, 0.0f}, {0.0f, -30.0f}, {30.0f, 20.0f}, {0.0f, 0.0f}}) {
        SCOPED_TRACE(std::to_string(tilt.first) + ", " + std::to_string(tilt.second));
        w.setTiltAngle(tilt.first, tilt.second);
        const Snapshot first(w);
        w.setTiltAngle(tilt.first, tilt.second);
        EXPECT_TRUE(Snapshot(w) == first);
    }
    // A combined tilt reached from another one is the same pose as reached
    // from upright: the tilt is absolute.
    w.setTiltAngle(0.0f, 0.0f);
    w.setTiltAngle(30.0f, 20.0f);
    const osg::Matrixd fromUpright = matrixOf(w, Node::ScannerPlacement);
    w.setTiltAngle(-10.0f, 35.0f);
    w.setTiltAngle(30.0f, 20.0f);
    const osg::Matrixd fromElsewhere = matrixOf(w, Node::ScannerPlacement);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(fromElsewhere(r, c), fromUpright(r, c), 1e-3) << r << "," << c;
        }
    }
}

TEST(PoseViewScene, TiltLeansScannerAndGuidesAboutTheBoardCentreAndShowsTheMark)
{
    CalibOsgModelWidget w;
    // Upright, the tilt line ends at the scanner point; the sector starts
    // at the board point.
    const osg::Vec3f scanner = verticesOf(w, Guide::TiltLine)[1];
    const osg::Vec3f board = verticesOf(w, Guide::Sector)[0];
    const osg::Vec3d boardCentre(w.sceneNode(Node::BoardPlacement)->getBound().center());

    w.setTiltAngle(30.0f, 0.0f);
    const osg::Matrixd tilt = matrixOf(w, Node::ScannerPlacement);
    EXPECT_NEAR(degreesAbout(tilt, {1, 0, 0}), 30.0, 1e-4);
    EXPECT_LT(((boardCentre * tilt) - boardCentre).length(), 1e-3);
    EXPECT_NEAR(degreesAbout(matrixOf(w, Node::TiltLine), {1, 0, 0}), 30.0, 1e-4);
    // The sector's far corner on the tilted axis, its second corner above
    // the board at that height.
    const osg::Vec3Array& sector = verticesOf(w, Guide::Sector);
    const osg::Vec3f arm = sector[2] - board;
    EXPECT_NEAR(osg::RadiansToDegrees(std::atan2(-arm.y(), arm.z())), 30.0, 1e-3);
    EXPECT_NEAR(sector[1].z(), sector[2].z(), 1e-4);
    EXPECT_NEAR(sector[1].y(), scanner.y(), 1e-4);
    // The arc ends one step short of the tilt.
    const osg::Vec3Array& arc = verticesOf(w, Guide::Arc);
    ASSERT_EQ(arc.size(), 100u);
    const osg::Vec3f first = arc.front() - board;
    const osg::Vec3f last = arc.back() - board;
    EXPECT_NEAR(osg::RadiansToDegrees(std::atan2(-first.y(), first.z())), 0.0, 1e-3);
    EXPECT_NEAR(osg::RadiansToDegrees(std::atan2(-last.y(), last.z())), 29.7, 1e-3);
    // The dashed line reaches 100 above the untilted scanner point.
    EXPECT_EQ(verticesOf(w, Guide::VerticalLine)[1], scanner + osg::Vec3f(0, 0, 100));
    // The angle mark turns half the tilt, stands in the tilt's plane and shows.
    EXPECT_EQ(w.sceneNode(Node::AngleX)->getNodeMask(), 1u);
    EXPECT_NEAR(degreesAbout(matrixOf(w, Node::AngleX), {1, 0, 0}), 15.0, 1e-4);
    EXPECT_NEAR(degreesAbout(matrixOf(w, Node::AngleZ), {0, 0, 1}), 90.0, 1e-4);

    w.setTiltAngle(0.0f, 0.0f);
    EXPECT_EQ(w.sceneNode(Node::AngleX)->getNodeMask(), 0u);
    EXPECT_NEAR(degreesAbout(matrixOf(w, Node::ScannerPlacement), {1, 0, 0}), 0.0, 1e-4);
    EXPECT_EQ(verticesOf(w, Guide::VerticalLine)[1], scanner);
    EXPECT_EQ(verticesOf(w, Guide::Sector)[1], verticesOf(w, Guide::Sector)[2]);
    for (const osg::Vec3f& p : verticesOf(w, Guide::Arc)) {
        EXPECT_EQ(p, arc.front());
    }
}

TEST(PoseViewScene, ViewDirectionTurnsTheBoardGroupButNotTheHand)
{
    CalibOsgModelWidget w;
    const osg::Matrixd hand = matrixOf(w, Node::HandPlacement);
    const osg::Vec3d centre(w.sceneNode(Node::BoardPlacement)->getBound().center());
    w.setViewRotation(20.0f, 0.0f, 40.0f);
    const osg::Matrixd root = matrixOf(w, Node::Root);
    EXPECT_FALSE(root.isIdentity());
    EXPECT_LT(((centre * root) - centre).length(), 1e-3);
    EXPECT_EQ(matrixOf(w, Node::HandPlacement), hand);
    // Re-framed: the model group is the identity, the scanner back at its
    // loop's start.
    EXPECT_TRUE(w.view()->modelGroup()->getMatrix().isIdentity());
    EXPECT_TRUE(matrixOf(w, Node::ScannerMotion).isIdentity());
    EXPECT_TRUE(w.isScannerAnimationRunning());
}

TEST(PoseViewScene, HomeFitFactorBringsTheCameraCloser)
{
    nl::ASGLWidget view(nullptr, false, QCoreApplication::applicationDirPath().toStdString());
    view.applyViewportSize(1000, 600, 1.0);
    osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
    ends->push_back({-10, 0, 0});
    ends->push_back({10, 0, 0});
    line->setVertexArray(ends.get());
    line->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(line.get());
    view.modelGroup()->addChild(geode.get());

    double l, r, b, t, n, f;
    ASSERT_TRUE(view.viewer()->getCamera()->getProjectionMatrixAsFrustum(l, r, b, t, n, f));
    const double tangent = std::min(std::fabs(r - l), std::fabs(t - b)) / n / 2.0;
    const auto homeDistance = [&view] {
        view.home();
        osg::Vec3d eye, centre, up;
        view.manipulator()->getHomePosition(eye, centre, up);
        return (eye - centre).length();
    };
    EXPECT_NEAR(homeDistance(), 10.0 / std::sin(std::atan2(tangent, 1.0)), 1e-3);
    view.setHomeFitFactor(1.5f);
    const double closer = 10.0 / std::sin(std::atan2(1.5 * tangent, 1.0));
    EXPECT_NEAR(homeDistance(), closer, 1e-3);
    for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
        view.setHomeFitFactor(refused);
        EXPECT_NEAR(homeDistance(), closer, 1e-3) << refused;
    }
}

} // namespace
