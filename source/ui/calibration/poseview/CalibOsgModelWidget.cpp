/*
 * Shows the board, scanner, hand and angle models in an OSG view, with guide lines that explain
 * the tilt asked of the user. Loading fills the scene, measures a scanner reference point and
 * builds the guides from it; later tilt changes set absolute matrices and recompute the guide
 * vertices. The refresh thread drives repaints through a queued signal, and two timers alternate
 * the hand demonstration with a rest. Two flags are kept apart: m_scannerAnimating says that the
 * scanner loop is wanted, m_demoPlaying that the demonstration holds it back. Methods ending in
 * Locked expect the caller to hold m_sceneMutex, which is not recursive.
 */
#include "CalibOsgModelWidget.h"

#include "CalibOsgUpdateThread.h"
#include "WheelEventFilter.h"

#include "ASGLWidget.h"
#include "Logger.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QTimer>

#include <osg/AnimationPath>
#include <osg/BlendFunc>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>
#include <osg/Quat>
#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgGA/GUIEventHandler>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

// Degrees to radians: single precision for the guides and the animations,
// double precision for the tilt of a transform.
constexpr float kRadiansPerDegreeF = 3.1415927f / 180.0f;
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

// Node masks: 0 shares no bit with any traversal mask, so a hidden node is skipped in drawing and
// in picking alike.
constexpr unsigned kShown = 1u;
constexpr unsigned kHidden = 0u;

constexpr int kArcPoints = 100;
// Raise of the vertical line's top over the untilted scanner point when the
// scanner is tilted; height of the arc; lift of the angle mark; reference
// point below the top of board and scanner; the hand's place.
constexpr float kVerticalLineRaise = 100.0f;
constexpr float kArcHeight = 50.0f;
constexpr float kAngleMarkLift = 55.0f;
constexpr float kScannerRefBelowTop = 30.0f;
const osg::Vec3f kHandOffset(0.0f, -200.0f, 50.0f);
// Raise of the scanner while the camera is homed on the scene.
constexpr float kHomeScannerRaise = 50.0f;

const char* const kHandFile = "shou.obj";
const char* const kScannerFile = "saomiaoyi.obj";
const char* const kBoardFile = "BOARD_TOSK.obj";
const char* const kAngleFile = "30.obj";

osg::Vec4f guideColour(float alpha)
{
    return {230.0f / 255.0f, 69.0f / 255.0f, 69.0f / 255.0f, alpha};
}

// Degrees rounded to the nearest 0.001, halves away from zero: a tilt read
// back is the tilt that was set, negative ones too (truncating
// value * 1000 + 0.5 would read -15 as -14.999 and turn the transform
// again on every call).
double roundTilt(double degrees)
{
    return std::round(degrees * 1000.0) / 1000.0;
}

double tiltAboutX(const osg::Matrixd& m)
{
    // OSG multiplies row vectors from the left, so a turn by a about x puts sin a in (1,2) and cos
    // a in (2,2). Entries 0.5 and 0.866 read as 30 degrees. The reading holds for a matrix turned
    // about x alone, which is why the angle mark keeps its three axes on separate transforms.
    return roundTilt(-std::atan2(-m(1, 2), m(2, 2)) / kRadiansPerDegree);
}

double tiltAboutY(const osg::Matrixd& m)
{
    // A turn by b about y puts -sin b in (0,2), hence the sign in front. This reading, too, needs
    // a matrix turned about one axis alone.
    return roundTilt(-std::atan2(m(0, 2), m(2, 2)) / kRadiansPerDegree);
}

osg::Matrixd aboutPivot(const osg::Vec3d& pivot, const osg::Matrixd& rotation)
{
    // With row vectors the factors act from left to right: pivot to the origin, turn, and back.
    // With pivot (10,0,0) and 90 degrees about z, the point (11,0,0) goes to (1,0,0), (0,1,0) and
    // then (10,1,0).
    return osg::Matrixd::translate(-pivot) * rotation * osg::Matrixd::translate(pivot);
}

// The matrix m tilted to a degrees about x and b about y around pivot
// (absolute: what m is tilted by now is taken back first). The present tilt
// is read as rotate(x about X) followed by rotate(y about Y); a matrix that
// already holds the tilt is returned unchanged.
osg::Matrixd rotateToTilt(const osg::Matrixd& m, const osg::Vec3d& pivot, double a, double b)
{
    // For x followed by y, (1,2) is sin x cos y and (2,2) is cos x cos y, so their quotient frees
    // x from y as long as y stays within 90 degrees either way. Entries (0,2) and (0,0) give y
    // alone.
    const double x = roundTilt(std::atan2(m(1, 2), m(2, 2)) / kRadiansPerDegree);
    const double y = roundTilt(std::atan2(-m(0, 2), m(0, 0)) / kRadiansPerDegree);
    // The comparison is exact; rounding the readings to 0.001 is what lets it recognise a tilt of
    // whole degrees that is already held.
    if (x == a && y == b) {
        return m;
    }
    // The undo runs in reverse order, y before x, since the tilt was applied x before y. Going
    // from 15 to -15 about x turns back by 15 and on by another 15, so repeated calls do not add
    // up.
    const osg::Matrixd undo = osg::Matrixd::rotate(-y * kRadiansPerDegree, osg::Vec3d(0.0, 1.0, 0.0)) *
                              osg::Matrixd::rotate(-x * kRadiansPerDegree, osg::Vec3d(1.0, 0.0, 0.0));
    const osg::Matrixd tilt = osg::Matrixd::rotate(a * kRadiansPerDegree, osg::Vec3d(1.0, 0.0, 0.0)) *
                              osg::Matrixd::rotate(b * kRadiansPerDegree, osg::Vec3d(0.0, 1.0, 0.0));
    return m * aboutPivot(pivot, undo * tilt);
}

osg::Matrixd rotateXTo(const osg::Matrixd& m, const osg::Vec3d& pivot, double a)
{
    // Only the difference is applied: with 10 degrees held and 7.5 asked, the matrix turns by
    // -2.5.
    const double delta = a - tiltAboutX(m);
    if (delta == 0.0) {
        return m;
    }
    return m * aboutPivot(pivot, osg::Matrixd::rotate(delta * kRadiansPerDegree, osg::Vec3d(1.0, 0.0, 0.0)));
}

osg::Matrixd rotateYTo(const osg::Matrixd& m, const osg::Vec3d& pivot, double b)
{
    const double delta = b - tiltAboutY(m);
    if (delta == 0.0) {
        return m;
    }
    return m * aboutPivot(pivot, osg::Matrixd::rotate(delta * kRadiansPerDegree, osg::Vec3d(0.0, 1.0, 0.0)));
}

// Rotation about z of a quaternion, in radians.
double quatToEulerZ(const osg::Quat& q)
{
    const double x = q.x();
    const double y = q.y();
    const double z = q.z();
    const double w = q.w();
    // The test value is half the sine of the turn about x. Close to 90 degrees both arguments of
    // the usual formula approach zero and the angle is lost, so the last degree or so takes it
    // from y and w. Otherwise a pure turn about z with z = w = 0.7071 gives atan2(1, 0), which is
    // 90 degrees.
    const double test = x * w + y * z;
    if (test > 0.4999 || test < -0.4999) {
        return 2.0 * std::atan2(y, w);
    }
    return std::atan2(2.0 * (z * w - x * y), 1.0 - 2.0 * (z * z + x * x));
}

osg::Matrixd rotateZTo(const osg::Matrixd& m, const osg::Vec3d& pivot, double d)
{
    const osg::Matrixd moved = m * osg::Matrixd::translate(-pivot);
    // A mark that already stands at d keeps its matrix, so repeated tilt calls do not turn it
    // further.
    const double delta = d - roundTilt(quatToEulerZ(moved.getRotate()) / kRadiansPerDegree);
    if (delta == 0.0) {
        return m;
    }
    return m * aboutPivot(pivot, osg::Matrixd::rotate(delta * kRadiansPerDegree, osg::Vec3d(0.0, 0.0, 1.0)));
}

osg::Matrixf pointRotation(const osg::Vec3f& pivot, float aboutX, float aboutY)
{
    // Turns about x before y, the same order as rotateToTilt, so points computed here agree with
    // lines that are tilted by their transform.
    return osg::Matrixf::translate(-pivot) *
           osg::Matrixf::rotate(aboutX * kRadiansPerDegreeF, osg::Vec3f(1.0f, 0.0f, 0.0f)) *
           osg::Matrixf::rotate(aboutY * kRadiansPerDegreeF, osg::Vec3f(0.0f, 1.0f, 0.0f)) *
           osg::Matrixf::translate(pivot);
}

osg::Vec3Array* verticesOf(osg::Geometry* geometry)
{
    // A missing geometry and a vertex array of another type both give null, which the refresh
    // methods take as nothing to draw.
    return geometry != nullptr ? dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
}

void setVerticesAgain(osg::Geometry* geometry, osg::Vec3Array* vertices)
{
    // dirty() marks the array as changed, so its buffer object is uploaded again; without it the
    // old points would stay on screen.
    vertices->dirty();
    geometry->setVertexArray(vertices);
}

osg::AnimationPathCallback* animationOf(const osg::ref_ptr<osg::MatrixTransform>& node)
{
    return node.valid() ? dynamic_cast<osg::AnimationPathCallback*>(node->getUpdateCallback()) : nullptr;
}

osg::AnimationPath::ControlPoint controlPoint(const osg::Vec3d& position, const osg::Quat& rotation = osg::Quat())
{
    return osg::AnimationPath::ControlPoint(position, rotation, osg::Vec3d(1.0, 1.0, 1.0));
}

// Rotation of the demonstration's turn: 0 about x, 0 about y, degrees about z.
osg::Quat groupRotation(float degrees)
{
    return osg::Quat(0.0, osg::Vec3d(1.0, 0.0, 0.0), 0.0, osg::Vec3d(0.0, 1.0, 0.0),
                     degrees * kRadiansPerDegreeF, osg::Vec3d(0.0, 0.0, 1.0));
}

// The scanner rises 100 and sinks again, every 4 s.
osg::ref_ptr<osg::AnimationPath> scannerPath()
{
    osg::ref_ptr<osg::AnimationPath> path = new osg::AnimationPath;
    path->setLoopMode(osg::AnimationPath::LOOP);
    // The first and last points are equal, so the loop starts over without a jump. Between the
    // points the height is interpolated: at 1 s it is 50.
    path->insert(0.0, controlPoint({0.0, 0.0, 0.0}));
    path->insert(2.0, controlPoint({0.0, 0.0, 100.0}));
    path->insert(4.0, controlPoint({0.0, 0.0, 0.0}));
    return path;
}

// The demonstration's nine times, with the hand's slide and the group's turn.
struct DemoKey
{
    double time;
    float slide;
    float turn;
};
// Two neighbouring keys with equal values make a pause, as from 0.5 to 0.75 s at -20. Between
// different ones the motion is even: at 0.25 s the slide is -10 and the turn -10 degrees. The last
// key is back at rest at 3.0 s, the length of the demonstration timer, so a change of one needs a
// change of the other.
const DemoKey kDemoKeys[] = {{0.0, 0.0f, 0.0f},    {0.5, -20.0f, -20.0f}, {0.75, -20.0f, -20.0f},
                             {1.25, 0.0f, 0.0f},   {1.5, 0.0f, 0.0f},     {2.0, 20.0f, 20.0f},
                             {2.25, 20.0f, 20.0f}, {2.75, 0.0f, 0.0f},    {3.0, 0.0f, 0.0f}};

osg::ref_ptr<osg::AnimationPath> handPath()
{
    osg::ref_ptr<osg::AnimationPath> path = new osg::AnimationPath;
    path->setLoopMode(osg::AnimationPath::NO_LOOPING);
    for (const DemoKey& key : kDemoKeys) {
        path->insert(key.time, controlPoint({key.slide, 0.0, 0.0}));
    }
    return path;
}

osg::ref_ptr<osg::AnimationPath> groupPath()
{
    osg::ref_ptr<osg::AnimationPath> path = new osg::AnimationPath;
    path->setLoopMode(osg::AnimationPath::NO_LOOPING);
    // Hand and group read the same keys, which keeps the slide and the turn in step.
    for (const DemoKey& key : kDemoKeys) {
        path->insert(key.time, controlPoint({0.0, 0.0, 0.0}, groupRotation(key.turn)));
    }
    return path;
}

void playPath(osg::MatrixTransform* node, osg::ref_ptr<osg::AnimationPath> path)
{
    // A new callback replaces the old one, so a node starts from the beginning of its path and
    // does not resume where it was paused. Offset 0 and factor 1 play it in real time.
    osg::ref_ptr<osg::AnimationPathCallback> callback = new osg::AnimationPathCallback(path.get(), 0.0, 1.0);
    callback->setPause(false);
    node->setUpdateCallback(callback.get());
}

// Every drawable below a node, in traversal order.
class DrawableVisitor : public osg::NodeVisitor
{
public:
    // Visits all children, so drawables under switched-off nodes are found as well. The pointers
    // collected do not keep the drawables alive: use them while the model exists.
    DrawableVisitor() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Drawable& drawable) override { drawables.push_back(&drawable); }

    std::vector<osg::Drawable*> drawables;
};

// The models' materials show their diffuse colour everywhere, blended.
void adjustMaterials(osg::Node* model)
{
    if (model == nullptr) {
        return;
    }
    DrawableVisitor visitor;
    model->accept(visitor);
    for (osg::Drawable* drawable : visitor.drawables) {
        // Only a material in the drawable's own state set is changed; one inherited from a node
        // above stays as it was read.
        osg::StateSet* ss = drawable->getStateSet();
        if (ss == nullptr) {
            continue;
        }
        auto* material = dynamic_cast<osg::Material*>(ss->getAttribute(osg::StateAttribute::MATERIAL));
        if (material == nullptr) {
            continue;
        }
        ss->setMode(GL_BLEND, osg::StateAttribute::ON);
        const osg::Vec4 diffuse = material->getDiffuse(osg::Material::FRONT_AND_BACK);
        // With ambient equal to diffuse, sides turned away from the light keep the model's colour
        // and do not go dark.
        material->setSpecular(osg::Material::FRONT_AND_BACK, diffuse);
        material->setAmbient(osg::Material::FRONT_AND_BACK, diffuse);
        ss->setAttributeAndModes(material, osg::StateAttribute::ON);
    }
}

osg::ref_ptr<osg::Geometry> makeGuideGeometry(osg::Vec3Array* vertices, float alpha)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    // The vertices change while the view runs: no display list.
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(vertices);
    // One colour for the whole geometry, so the vertex count can change without touching the
    // colour array.
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(guideColour(alpha));
    geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    return geometry;
}

osg::ref_ptr<osg::Geode> makeGuideGeode(osg::Geometry* geometry)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry);
    // The guides carry no normals, so lighting could not shade them; switched off, it leaves their
    // plain colour.
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geode;
}

} // namespace

// The scene's references. The widget's sceneMutex guards them where threads
// meet: the stores of the models, the animation callbacks, the scanner's
// animation time.
struct CalibOsgModelWidget::Scene
{
    osg::ref_ptr<osgGA::GUIEventHandler> selectHandler;
    // Board, scanner, angle mark and guides hang below the group, the group below the root. The
    // hand hangs beside the root, so the view rotation and the demonstration's turn do not move
    // it.
    osg::ref_ptr<osg::MatrixTransform> rootTransform;
    osg::ref_ptr<osg::MatrixTransform> groupTransform;
    // An animation callback overwrites the whole matrix of its node. Placement therefore holds the
    // tilt and motion holds the loop; on one transform the first frame of the loop would wipe out
    // the tilt.
    osg::ref_ptr<osg::MatrixTransform> scannerPlacement;
    osg::ref_ptr<osg::MatrixTransform> scannerMotion;
    osg::ref_ptr<osg::MatrixTransform> boardPlacement;
    osg::ref_ptr<osg::MatrixTransform> boardMotion;
    osg::ref_ptr<osg::MatrixTransform> handPlacement;
    osg::ref_ptr<osg::MatrixTransform> handMotion;
    osg::ref_ptr<osg::MatrixTransform> angleX;
    osg::ref_ptr<osg::MatrixTransform> angleY;
    osg::ref_ptr<osg::MatrixTransform> angleZ;
    osg::ref_ptr<osg::Geometry> sectorGeometry;
    osg::ref_ptr<osg::MatrixTransform> verticalLineTransform;
    osg::ref_ptr<osg::Geometry> verticalLineGeometry;
    osg::ref_ptr<osg::MatrixTransform> tiltLineTransform;
    osg::ref_ptr<osg::Geometry> tiltLineGeometry;
    osg::ref_ptr<osg::MatrixTransform> arcTransform;
    osg::ref_ptr<osg::Geometry> arcGeometry;

    // Releases every model and guide reference (not the select handler).
    void releaseModels()
    {
        // This drops the references held here; nodes that are still attached to the view's group
        // live on until that group lets go.
        arcGeometry = nullptr;
        arcTransform = nullptr;
        tiltLineGeometry = nullptr;
        tiltLineTransform = nullptr;
        verticalLineGeometry = nullptr;
        verticalLineTransform = nullptr;
        sectorGeometry = nullptr;
        angleZ = nullptr;
        angleY = nullptr;
        angleX = nullptr;
        handMotion = nullptr;
        handPlacement = nullptr;
        boardMotion = nullptr;
        boardPlacement = nullptr;
        scannerMotion = nullptr;
        scannerPlacement = nullptr;
        groupTransform = nullptr;
        rootTransform = nullptr;
    }

    // The translation of the scanner's loop at its present animation time;
    // zero without a loop or before its first frame. The caller holds
    // sceneMutex.
    osg::Vec3f scannerOffsetLocked() const
    {
        osg::AnimationPathCallback* callback = animationOf(scannerMotion);
        if (callback == nullptr || callback->getAnimationPath() == nullptr) {
            return {};
        }
        double time = callback->getAnimationTime();
        // Before its first frame the callback has no start time and reports a hugely negative
        // time; the negated comparison also catches a value that is not a number. Both count as
        // the start of the loop.
        if (!(time >= 0.0) || !std::isfinite(time)) {
            time = 0.0;
        }
        osg::AnimationPath::ControlPoint point;
        // The path takes the time modulo its length: 5 s in the 4 s loop reads as 1 s and gives a
        // height of 50.
        if (!callback->getAnimationPath()->getInterpolatedControlPoint(time, point)) {
            return {};
        }
        return osg::Vec3f(point.getPosition());
    }

    // The centre of the board's box at its lowest z (in the group's frame);
    // below the reference point when the board gave no box.
    osg::Vec3f boardPoint(const float ref[3]) const
    {
        if (!boardPlacement.valid()) {
            return {ref[0], ref[1], 0.0f};
        }
        osg::ComputeBoundsVisitor visitor;
        // The visit starts at the placement itself, so its matrix is included and the box comes
        // out in the group's frame.
        boardPlacement->accept(visitor);
        const osg::BoundingBox& box = visitor.getBoundingBox();
        if (!box.valid()) {
            return {ref[0], ref[1], 0.0f};
        }
        // A box from -60 to 60 in x, 0 to 200 in y and -5 to 10 in z gives (0, 100, -5).
        return {(box.xMin() + box.xMax()) * 0.5f, (box.yMin() + box.yMax()) * 0.5f, box.zMin()};
    }

    // Centre of the board's bounding sphere, or of the node's own when there
    // is no board.
    osg::Vec3d boardCentreOr(const osg::Node* node) const
    {
        if (boardPlacement.valid()) {
            return osg::Vec3d(boardPlacement->getBound().center());
        }
        return osg::Vec3d(node->getBound().center());
    }
};

// The models as the loader thread read them, detached from any scene.
struct CalibOsgModelWidget::LoadedModels
{
    QString folder;
    osg::ref_ptr<osg::Node> hand;
    osg::ref_ptr<osg::Node> scanner;
    osg::ref_ptr<osg::Node> board;
    osg::ref_ptr<osg::Node> angle;
};

namespace {

// Mouse rules of the pose view: a click on the scanner pauses or resumes
// its loop, a drag ends the demonstration, a double click restarts.
class SelectEventHandler : public osgGA::GUIEventHandler
{
public:
    explicit SelectEventHandler(CalibOsgModelWidget* owner) : m_owner(owner) {}

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        using Event = osgGA::GUIEventAdapter;
        const bool left = ea.getButton() == Event::LEFT_MOUSE_BUTTON;
        switch (ea.getEventType()) {
        case Event::PUSH:
            if (!left) {
                return false;
            }
            // A press beside the scanner is remembered too, so that a drag begun there also ends
            // the demonstration.
            m_pressed = true;
            if (!hitScanner(ea, aa)) {
                return true;
            }
            m_hitScannerOnPress = true;
            m_pressX = ea.getX();
            m_pressY = ea.getY();
            return false;
        case Event::DRAG:
        case Event::MOVE:
            if (!m_pressed) {
                return false;
            }
            // The first movement after a press lands here and clears the press. One press thus
            // ends the demonstration once, and the release that follows no longer counts as a
            // click.
            if (m_owner != nullptr) {
                m_owner->stopDemo();
            }
            m_pressed = false;
            m_hitScannerOnPress = false;
            return true;
        case Event::RELEASE:
            if (!left) {
                return false;
            }
            // The button must come up on the scanner as well. hitScanner has ruled out a null
            // owner, so m_owner is used without a test below.
            if (m_pressed && m_hitScannerOnPress && hitScanner(ea, aa)) {
                m_pressed = false;
                m_hitScannerOnPress = false;
                // Press and release may lie up to 10 units apart on each axis: from x 100 to 110
                // is still a click, to 111 is not.
                if (std::fabs(ea.getX() - m_pressX) > 10.0 || std::fabs(ea.getY() - m_pressY) > 10.0) {
                    return false;
                }
                if (m_owner->isScannerAnimationRunning()) {
                    m_owner->pauseScanner();
                } else {
                    m_owner->playScanner();
                }
                return true;
            }
            m_pressed = false;
            m_hitScannerOnPress = false;
            return false;
        case Event::DOUBLECLICK:
            if (left && m_owner != nullptr) {
                m_owner->resetAnimation();
            }
            return false;
        default:
            return false;
        }
    }

private:
    // The nearest model under the pointer is the scanner.
    bool hitScanner(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) const
    {
        if (m_owner == nullptr || m_owner->view() == nullptr) {
            return false;
        }
        osgViewer::Viewer* viewer = m_owner->view()->viewer();
        // The pick is computed by this view's viewer, so an event that another viewer passes in is
        // turned away.
        if (viewer == nullptr || &aa != static_cast<osgGA::GUIActionAdapter*>(viewer)) {
            return false;
        }
        const osg::Node* scanner = m_owner->sceneNode(CalibOsgModelWidget::SceneNode::ScannerMotion);
        osgUtil::LineSegmentIntersector::Intersections hits;
        if (scanner == nullptr || !viewer->computeIntersections(ea, hits, 0xffffffffu) || hits.empty()) {
            return false;
        }
        // The hits are sorted by distance and the first alone counts, so a click on the board or
        // the sector in front of the scanner does not reach it. The path runs from the top node
        // down to the drawable, so finding the motion transform in it means the scanner was hit.
        const osg::NodePath& path = hits.begin()->nodePath;
        return std::find(path.begin(), path.end(), scanner) != path.end();
    }

    CalibOsgModelWidget* m_owner;
    bool m_pressed = false;
    bool m_hitScannerOnPress = false;
    double m_pressX = -999999.0;
    double m_pressY = -999999.0;
};

// Reads one model file; null when it cannot be read.
osg::ref_ptr<osg::Node> readModelFile(const QString& folder, const char* name)
{
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("noTriStripPolygons");
    // A file named as the model without its extension says the model is
    // stored z up already.
    if (QFileInfo::exists(folder + QLatin1Char('/') + QFileInfo(QString::fromUtf8(name)).completeBaseName())) {
        options->setOptionString("noRotation");
    }
    const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name);
    return osgDB::readRefNodeFile(QFile::encodeName(path).toStdString(), options.get());
}

// A placement and a motion transform (or the given number of nested ones)
// under parent, the model (when read) under the innermost.
std::vector<osg::ref_ptr<osg::MatrixTransform>> wrapModel(osg::Group* parent, osg::Node* model, int depth)
{
    std::vector<osg::ref_ptr<osg::MatrixTransform>> chain;
    osg::Group* under = parent;
    for (int i = 0; i < depth; ++i) {
        // The chain runs from the outermost transform to the innermost. It is made in full even
        // when the model is null, so the caller can index it without a test.
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        under->addChild(transform.get());
        under = transform.get();
        chain.push_back(transform);
    }
    if (model != nullptr) {
        under->addChild(model);
    }
    return chain;
}

} // namespace

// --- construction and loading

CalibOsgModelWidget::CalibOsgModelWidget(QWidget* parent) : QWidget(parent), m_scene(std::make_unique<Scene>())
{
    m_logger = nl::Logger::get("CalibOsgModelWidget");

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new nl::ASGLWidget(this, false, QCoreApplication::applicationDirPath().toStdString());
    layout->addWidget(m_view);
    m_view->setBackgroundColor(osg::Vec4f(53.0f / 255.0f, 53.0f / 255.0f, 53.0f / 255.0f, 1.0f));

    // The handler keeps a plain pointer to this widget, so the destructor has to take it out of
    // the viewer.
    m_scene->selectHandler = new SelectEventHandler(this);
    m_view->viewer()->addEventHandler(m_scene->selectHandler.get());
    m_view->setHomeFitFactor(1.5f);

    // Installed after the view's own filter, so it sees the wheel first.
    m_wheelFilter = new WheelEventFilter(this);
    m_view->installEventFilter(m_wheelFilter);

    m_refreshThread = new CalibOsgUpdateThread(false, 40, this);
    m_refreshThread->enableUpdate();

    m_demoLengthTimer = new QTimer(this);
    m_demoLengthTimer->setSingleShot(true);
    // Matches the 3.0 s of the demonstration's keys. With the 5 s rest after it, an enabled
    // demonstration starts again every 8 s.
    m_demoLengthTimer->setInterval(3000);
    m_demoRestTimer = new QTimer(this);
    m_demoRestTimer->setSingleShot(true);
    m_demoRestTimer->setInterval(5000);

    // Queued, so the slot runs on the GUI thread although the signal comes from the refresh
    // thread.
    connect(m_refreshThread, &CalibOsgUpdateThread::sigUpdate, this, &CalibOsgModelWidget::slotUpdateOsg,
            Qt::QueuedConnection);
    connect(m_demoLengthTimer, &QTimer::timeout, this, &CalibOsgModelWidget::onDemoLengthTimeout,
            Qt::DirectConnection);
    connect(m_demoRestTimer, &QTimer::timeout, this, &CalibOsgModelWidget::onDemoRestTimeout, Qt::DirectConnection);
    connect(this, &CalibOsgModelWidget::sigLoadModelEnd, this, &CalibOsgModelWidget::onLoadModelEnd,
            Qt::DirectConnection);

    // Comes last: loading ends with sigLoadModelEnd, whose direct slot runs inside this call and
    // needs the view, the wheel filter, the refresh thread and the connection made above.
    loadModels();
}

CalibOsgModelWidget::~CalibOsgModelWidget()
{
    // The view is a Qt child and outlives this destructor's body, so the handler must be gone
    // before an event can reach it with a dead owner.
    if (m_scene->selectHandler.valid() && m_view != nullptr && m_view->viewer() != nullptr) {
        m_view->viewer()->removeEventHandler(m_scene->selectHandler.get());
    }
    // The refresh thread is stopped and deleted while the scene exists. Releasing the scene first
    // would leave a requested update with nothing to read.
    m_refreshThread->disableUpdate();
    delete m_refreshThread;
    m_refreshThread = nullptr;
    if (m_loaderThread.joinable()) {
        m_loaderThread.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        m_scene->releaseModels();
        m_scene->selectHandler = nullptr;
    }
    m_scene.reset();
}

QString CalibOsgModelWidget::modelFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config/calibration/res");
}

// The loader thread reads the four files into detached nodes; the
// constructor waits for it and puts them into the scene on the GUI thread.
void CalibOsgModelWidget::loadModels()
{
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        m_scene->rootTransform = new osg::MatrixTransform;
        m_scene->groupTransform = new osg::MatrixTransform;
        m_view->modelGroup()->addChild(m_scene->rootTransform.get());
        m_scene->rootTransform->addChild(m_scene->groupTransform.get());
    }
    LoadedModels loaded;
    loaded.folder = modelFolder();
    // The thread writes into a local of this function through a reference, which holds because the
    // join below comes before the function returns.
    m_loaderThread = std::thread([this, &loaded] {
        m_logger->info("thread begin");
        // An exception that left the thread function would end the process. Models read before the
        // failure stay in loaded and are still shown.
        try {
            readModels(loaded);
        } catch (const std::exception& e) {
            m_logger->error("reading the pose models failed: {}", e.what());
        } catch (...) {
            m_logger->error("reading the pose models failed");
        }
        m_logger->info("thread end");
    });
    m_loaderThread.join();

    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        Scene& s = *m_scene;
        // Two transforms for each model, placement outside and motion inside. The angle mark gets
        // three, so a point of it passes through z, then y, then x.
        auto hand = wrapModel(m_view->modelGroup(), loaded.hand.get(), 2);
        s.handPlacement = hand[0];
        s.handMotion = hand[1];
        auto scanner = wrapModel(s.groupTransform.get(), loaded.scanner.get(), 2);
        s.scannerPlacement = scanner[0];
        s.scannerMotion = scanner[1];
        auto board = wrapModel(s.groupTransform.get(), loaded.board.get(), 2);
        s.boardPlacement = board[0];
        s.boardMotion = board[1];
        auto angle = wrapModel(s.groupTransform.get(), loaded.angle.get(), 3);
        s.angleX = angle[0];
        s.angleY = angle[1];
        s.angleZ = angle[2];
    }
    // Emitted after the lock is released: the slot runs at once and locks m_sceneMutex itself,
    // which would deadlock on a mutex already held by this thread.
    emit sigLoadModelEnd();
}

void CalibOsgModelWidget::readModels(LoadedModels& loaded) const
{
    const QString& folder = loaded.folder;
    const std::pair<const char*, osg::ref_ptr<osg::Node>*> files[] = {
        {kHandFile, &loaded.hand}, {kScannerFile, &loaded.scanner}, {kBoardFile, &loaded.board},
        {kAngleFile, &loaded.angle}};
    for (const auto& file : files) {
        *file.second = readModelFile(folder, file.first);
        m_logger->info("load: {}------{}", file.first, file.second->valid() ? "success" : "failed");
        // A file that could not be read leaves a null model, which adjustMaterials ignores, and
        // the loop goes on to the next file.
        adjustMaterials(file.second->get());
    }
    // The files are read by absolute path; the working directory stays.
    m_logger->info("calibration set osg model file work path,workPath:{}, revertPath:{}, isSuccess:{}",
                   folder.toStdString(), QDir::currentPath().toStdString(), QFileInfo(folder).isDir());
}

void CalibOsgModelWidget::onLoadModelEnd()
{
    // Leaves the scanner's motion at identity, so the boxes below measure it at the bottom of its
    // loop. The guides do not exist yet and are passed over.
    resetAnimation();
    Scene& s = *m_scene;
    osg::ComputeBoundsVisitor visitor;
    float boardX = 0.0f;
    float boardY = 0.0f;
    if (s.boardPlacement.valid()) {
        s.boardPlacement->accept(visitor);
        const osg::BoundingBox& board = visitor.getBoundingBox();
        if (board.valid()) {
            // Read before the scanner is visited: the same visitor goes on growing its box, which
            // then covers both models.
            boardX = (board.xMin() + board.xMax()) * 0.5f;
            boardY = (board.yMin() + board.yMax()) * 0.5f;
        }
    }
    if (s.scannerPlacement.valid()) {
        s.scannerPlacement->accept(visitor);
    }
    const osg::BoundingBox& both = visitor.getBoundingBox();
    if (both.valid()) {
        m_scannerRef[0] = boardX;
        m_scannerRef[1] = boardY;
        // A highest point of 230, for instance, puts the reference at 200. If the board has no
        // box, x and y stay 0.
        m_scannerRef[2] = both.zMax() - kScannerRefBelowTop;
        m_positionsKnown = true;
        buildGuides();
    } else {
        m_logger->warn("no board and no scanner model: the view shows no guides");
    }
    if (s.angleZ.valid()) {
        s.angleZ->setMatrix(s.angleZ->getMatrix() * osg::Matrixd::translate(0.0, 0.0, kAngleMarkLift));
    }
    if (s.handPlacement.valid()) {
        s.handPlacement->setMatrix(s.handPlacement->getMatrix() * osg::Matrixd::translate(kHandOffset));
    }
}

// --- guides

void CalibOsgModelWidget::buildGuides()
{
    // Each call adds new nodes to the group, so it belongs once after a load. All vertices start
    // at the board and scanner points, and the refresh calls at the end give them their real
    // places.
    Scene& s = *m_scene;
    if (!m_positionsKnown || !s.groupTransform.valid()) {
        return;
    }
    const osg::Vec3f board = s.boardPoint(m_scannerRef);
    osg::Vec3f scanner(m_scannerRef[0], m_scannerRef[1], m_scannerRef[2]);
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        scanner += s.scannerOffsetLocked();
    }

    osg::ref_ptr<osg::Vec3Array> arc = new osg::Vec3Array;
    arc->assign(kArcPoints, scanner);
    s.arcGeometry = makeGuideGeometry(arc.get(), 1.0f);
    // The primitive draws a fixed count of vertices, so refreshArc must always fill in exactly
    // kArcPoints of them.
    s.arcGeometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINE_STRIP, 0, kArcPoints));
    osg::ref_ptr<osg::Geode> arcGeode = makeGuideGeode(s.arcGeometry.get());
    arcGeode->getOrCreateStateSet()->setAttribute(new osg::LineWidth(2.0f));
    s.arcTransform = new osg::MatrixTransform;
    s.arcTransform->addChild(arcGeode.get());
    s.groupTransform->addChild(s.arcTransform.get());

    osg::ref_ptr<osg::Vec3Array> sector = new osg::Vec3Array;
    // Corner 0 is the board point, corner 1 lies on the upright line and corner 2 on the tilted
    // one. The last two are set by refreshSector.
    sector->push_back(board);
    sector->push_back(scanner);
    sector->push_back(scanner);
    s.sectorGeometry = makeGuideGeometry(sector.get(), 0.3f);
    s.sectorGeometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::TRIANGLES, 0, 3));
    osg::ref_ptr<osg::Geode> sectorGeode = makeGuideGeode(s.sectorGeometry.get());
    osg::StateSet* sectorState = sectorGeode->getOrCreateStateSet();
    sectorState->setMode(GL_BLEND, osg::StateAttribute::ON);
    sectorState->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    // The transparent bin is drawn after the opaque models, so these show through the sector.
    sectorState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    s.groupTransform->addChild(sectorGeode.get());

    osg::ref_ptr<osg::Vec3Array> vertical = new osg::Vec3Array;
    vertical->push_back(board);
    vertical->push_back(scanner);
    s.verticalLineGeometry = makeGuideGeometry(vertical.get(), 1.0f);
    osg::ref_ptr<osg::DrawElementsUInt> indices = new osg::DrawElementsUInt(osg::PrimitiveSet::LINES);
    indices->push_back(0);
    indices->push_back(1);
    s.verticalLineGeometry->addPrimitiveSet(indices.get());
    osg::ref_ptr<osg::Geode> verticalGeode = makeGuideGeode(s.verticalLineGeometry.get());
    osg::StateSet* verticalState = verticalGeode->getOrCreateStateSet();
    verticalState->setAttribute(new osg::LineWidth(2.0f));
    // The pattern alternates on and off bits and the factor stretches each to 5 pixels, which
    // gives an evenly dashed line.
    verticalState->setAttributeAndModes(new osg::LineStipple(5, 0xAAAA), osg::StateAttribute::ON);
    s.verticalLineTransform = new osg::MatrixTransform;
    s.verticalLineTransform->addChild(verticalGeode.get());
    s.groupTransform->addChild(s.verticalLineTransform.get());

    // These points stay untilted: the tilt is in the matrix of tiltLineTransform. The sector has
    // no transform of its own, so its tilt goes into the vertices.
    osg::ref_ptr<osg::Vec3Array> tilt = new osg::Vec3Array;
    tilt->push_back(board);
    tilt->push_back(scanner);
    s.tiltLineGeometry = makeGuideGeometry(tilt.get(), 1.0f);
    s.tiltLineGeometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINE_STRIP, 0, 2));
    osg::ref_ptr<osg::Geode> tiltGeode = makeGuideGeode(s.tiltLineGeometry.get());
    tiltGeode->getOrCreateStateSet()->setAttribute(new osg::LineWidth(2.0f));
    s.tiltLineTransform = new osg::MatrixTransform;
    s.tiltLineTransform->addChild(tiltGeode.get());
    s.groupTransform->addChild(s.tiltLineTransform.get());

    refreshArc();
    refreshSector();
    refreshVerticalLine();
    refreshTiltLine();
}

void CalibOsgModelWidget::refreshVerticalLine()
{
    osg::Vec3Array* vertices = verticesOf(m_scene->verticalLineGeometry.get());
    if (!m_positionsKnown || vertices == nullptr || vertices->size() < 2) {
        return;
    }
    osg::Vec3f scanner(m_scannerRef[0], m_scannerRef[1], m_scannerRef[2]);
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        scanner += m_scene->scannerOffsetLocked();
    }
    // The upright line overshoots a tilted scanner so that it stays visible beside the tilted
    // line. Without a tilt the two lines coincide.
    if (m_tiltX != 0.0f || m_tiltY != 0.0f) {
        scanner.z() += kVerticalLineRaise;
    }
    (*vertices)[1] = scanner;
    setVerticesAgain(m_scene->verticalLineGeometry.get(), vertices);
}

void CalibOsgModelWidget::refreshTiltLine()
{
    osg::Vec3Array* vertices = verticesOf(m_scene->tiltLineGeometry.get());
    if (!m_positionsKnown || vertices == nullptr || vertices->size() < 2) {
        return;
    }
    // The lock covers just the reading of the animation; the vertices are changed after it is
    // released.
    osg::Vec3f scanner(m_scannerRef[0], m_scannerRef[1], m_scannerRef[2]);
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        scanner += m_scene->scannerOffsetLocked();
    }
    (*vertices)[1] = scanner;
    setVerticesAgain(m_scene->tiltLineGeometry.get(), vertices);
}

void CalibOsgModelWidget::refreshSector()
{
    osg::Vec3Array* vertices = verticesOf(m_scene->sectorGeometry.get());
    if (!m_positionsKnown || vertices == nullptr || vertices->size() < 3) {
        return;
    }
    // Corner 1 takes the height of the tilted corner 2, which keeps the top edge level. With the
    // board at the origin, the scanner at (0,0,200) and 30 degrees about y, corner 2 is (100, 0,
    // 173.2) and corner 1 is (0, 0, 173.2).
    const osg::Vec3f board = m_scene->boardPoint(m_scannerRef);
    osg::Vec3f scanner(m_scannerRef[0], m_scannerRef[1], m_scannerRef[2]);
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        scanner += m_scene->scannerOffsetLocked();
    }
    (*vertices)[2] = scanner * pointRotation(board, m_tiltX, m_tiltY);
    (*vertices)[1].z() = (*vertices)[2].z();
    setVerticesAgain(m_scene->sectorGeometry.get(), vertices);
}

void CalibOsgModelWidget::refreshArc()
{
    osg::Vec3Array* vertices = verticesOf(m_scene->arcGeometry.get());
    if (!m_positionsKnown || vertices == nullptr) {
        return;
    }
    const osg::Vec3f board = m_scene->boardPoint(m_scannerRef);
    osg::Vec3f scanner(m_scannerRef[0], m_scannerRef[1], m_scannerRef[2]);
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        scanner += m_scene->scannerOffsetLocked();
    }
    // The height is fixed and the scanner loop moves in z alone, so the arc needs a refresh for a
    // new tilt but not for each frame.
    const osg::Vec3f start(scanner.x(), scanner.y(), kArcHeight);
    vertices->clear();
    for (int i = 0; i < kArcPoints; ++i) {
        // Spreads the tilt over the points: at 30 degrees, point 50 stands at 15 and the last one,
        // 99, at 29.7. Without a tilt all points fall together and no arc is seen.
        const float share = static_cast<float>(i) / static_cast<float>(kArcPoints);
        vertices->push_back(start * pointRotation(board, share * m_tiltX, share * m_tiltY));
    }
    setVerticesAgain(m_scene->arcGeometry.get(), vertices);
}

// --- tilt and view direction

void CalibOsgModelWidget::setViewRotation(float x, float y, float z)
{
    Scene& s = *m_scene;
    if (!s.rootTransform.valid() || !s.boardPlacement.valid()) {
        return;
    }
    // The matrix is built from scratch, so the angles are absolute. Turning about the board's
    // centre keeps the board in place while the rest swings round it.
    const osg::Vec3d c(s.boardPlacement->getBound().center());
    s.rootTransform->setMatrix(osg::Matrixd::translate(-c) *
                               osg::Matrixd::rotate(x * kRadiansPerDegreeF, osg::Vec3d(1.0, 0.0, 0.0)) *
                               osg::Matrixd::rotate(y * kRadiansPerDegreeF, osg::Vec3d(0.0, 1.0, 0.0)) *
                               osg::Matrixd::rotate(z * kRadiansPerDegreeF, osg::Vec3d(0.0, 0.0, 1.0)) *
                               osg::Matrixd::translate(c));
    // A new direction changes what fits into the view, so the camera is homed again.
    resetAnimation();
    m_view->update();
}

void CalibOsgModelWidget::setTiltAngle(float aboutX, float aboutY)
{
    // The loop rests so that all guides below are computed from one scanner offset. playScanner at
    // the end starts it again from the bottom.
    pauseScanner();
    Scene& s = *m_scene;
    if (!s.scannerPlacement.valid()) {
        return;
    }
    // Stored before the refresh calls, which read the tilt from these members.
    m_tiltX = aboutX;
    m_tiltY = aboutY;
    s.scannerPlacement->setMatrix(rotateToTilt(s.scannerPlacement->getMatrix(),
                                               s.boardCentreOr(s.scannerPlacement.get()), aboutX, aboutY));
    if (m_positionsKnown && s.tiltLineTransform.valid()) {
        // The line turns about its own lower end, so that end stays on the board.
        s.tiltLineTransform->setMatrix(rotateToTilt(s.tiltLineTransform->getMatrix(),
                                                    osg::Vec3d(s.boardPoint(m_scannerRef)), aboutX, aboutY));
    }
    // Half the tilt sets the mark midway between the upright and the tilted line: 30 degrees gives
    // 15.
    applyTiltToAngleModel(aboutX * 0.5f, aboutY * 0.5f);
    refreshSector();
    refreshArc();
    refreshVerticalLine();
    playScanner();
    m_view->update();
}

void CalibOsgModelWidget::applyTiltToAngleModel(float a, float b)
{
    Scene& s = *m_scene;
    if (!m_positionsKnown || !s.angleX.valid() || !s.angleY.valid() || !s.angleZ.valid()) {
        return;
    }
    const osg::Vec3d board(s.boardPoint(m_scannerRef));
    // A tilt about x lies in the y-z plane and one about y in the x-z plane; a quarter turn about
    // z takes one into the other. When both are set, the one about x decides.
    const double d = a != 0.0f ? 90.0 : 0.0;
    s.angleZ->setMatrix(rotateZTo(s.angleZ->getMatrix(), osg::Vec3d(s.angleZ->getBound().center()), d));
    s.angleY->setMatrix(rotateYTo(s.angleY->getMatrix(), board, b));
    s.angleX->setMatrix(rotateXTo(s.angleX->getMatrix(), board, a));
    // angleX is the outermost of the three, so its mask hides the whole mark when there is no tilt
    // to show.
    s.angleX->setNodeMask(a != 0.0f || b != 0.0f ? kShown : kHidden);
}

void CalibOsgModelWidget::resetAnimation()
{
    pauseScanner();
    rewindScannerAnimation();
    // After the rewind the animation time reads as not started, so the scanner offset is zero and
    // the guides return to the bottom of the loop.
    refreshTiltLine();
    refreshSector();
    Scene& s = *m_scene;
    osg::MatrixTransform* guides[] = {s.arcTransform.get(), s.verticalLineTransform.get(),
                                      s.tiltLineTransform.get()};
    for (osg::MatrixTransform* guide : guides) {
        if (guide != nullptr) {
            guide->setNodeMask(kHidden);
        }
    }
    // The home is computed with the scanner raised, so the camera leaves
    // room for its loop.
    if (s.scannerMotion.valid()) {
        // A raise of 50 is half of the loop's 100. The loop is paused at this point, so its
        // callback does not overwrite the matrix.
        s.scannerMotion->setMatrix(osg::Matrixd::translate(0.0, 0.0, kHomeScannerRaise));
    }
    m_view->modelGroup()->setMatrix(osg::Matrixd::identity());
    m_view->home();
    // The home position has undone any zoom, so the wheel's step count starts from zero with it.
    m_wheelFilter->setStepCount(0);
    if (s.scannerMotion.valid()) {
        // The raise must be taken back here: during a demonstration playScanner starts no loop
        // that would overwrite it.
        s.scannerMotion->setMatrix(osg::Matrixd::identity());
    }
    for (osg::MatrixTransform* guide : guides) {
        if (guide != nullptr) {
            guide->setNodeMask(kShown);
        }
    }
    playScanner();
}

void CalibOsgModelWidget::setBackgroundColor(const QColor& colour)
{
    m_view->setBackgroundColor(osg::Vec4f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                                          static_cast<float>(colour.blueF()), static_cast<float>(colour.alphaF())));
}

void CalibOsgModelWidget::clearScene()
{
    // The nodes and the references go under one lock, so a reader sees a full scene or an empty
    // one. With m_positionsKnown false and the geometries null, later refresh calls return early.
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_view->clearModelGroup();
    m_scene->releaseModels();
    m_tiltX = 0.0f;
    m_tiltY = 0.0f;
    m_positionsKnown = false;
}

void CalibOsgModelWidget::slotUpdateOsg()
{
    // During a demonstration the loop is paused and these points do not move. Otherwise the two
    // guides whose ends follow the scanner's height are recomputed before the repaint.
    if (!m_demoPlaying && m_scannerAnimating) {
        refreshTiltLine();
        refreshSector();
    }
    m_view->requestUpdate();
    m_refreshThread->clearUpdating();
}

osgGA::GUIEventHandler* CalibOsgModelWidget::selectHandler() const
{
    return m_scene->selectHandler.get();
}

osg::MatrixTransform* CalibOsgModelWidget::sceneNode(SceneNode node) const
{
    // The lock covers the lookup, not the use: the pointer returned holds no reference and can go
    // stale after clearScene. It is null when the scene has no such node.
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    const Scene& s = *m_scene;
    switch (node) {
    case SceneNode::Root: return s.rootTransform.get();
    case SceneNode::Group: return s.groupTransform.get();
    case SceneNode::ScannerPlacement: return s.scannerPlacement.get();
    case SceneNode::ScannerMotion: return s.scannerMotion.get();
    case SceneNode::BoardPlacement: return s.boardPlacement.get();
    case SceneNode::BoardMotion: return s.boardMotion.get();
    case SceneNode::HandPlacement: return s.handPlacement.get();
    case SceneNode::HandMotion: return s.handMotion.get();
    case SceneNode::AngleX: return s.angleX.get();
    case SceneNode::AngleY: return s.angleY.get();
    case SceneNode::AngleZ: return s.angleZ.get();
    case SceneNode::VerticalLine: return s.verticalLineTransform.get();
    case SceneNode::TiltLine: return s.tiltLineTransform.get();
    case SceneNode::Arc: return s.arcTransform.get();
    }
    return nullptr;
}

osg::Geometry* CalibOsgModelWidget::guideGeometry(Guide guide) const
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    const Scene& s = *m_scene;
    switch (guide) {
    case Guide::Arc: return s.arcGeometry.get();
    case Guide::Sector: return s.sectorGeometry.get();
    case Guide::VerticalLine: return s.verticalLineGeometry.get();
    case Guide::TiltLine: return s.tiltLineGeometry.get();
    }
    return nullptr;
}

// --- animations and the demonstration

void CalibOsgModelWidget::startDemo()
{
    // Set before playing, because the timer slots use it to decide whether another round follows.
    m_demoEnabled = true;
    playDemo();
}

void CalibOsgModelWidget::stopDemo()
{
    // The length timer may still be running. When it fires, endDemo returns at once and the
    // cleared flag keeps the rest timer from starting.
    m_demoEnabled = false;
    endDemo();
    m_logger->info("timer stop");
    m_demoRestTimer->stop();
}

void CalibOsgModelWidget::playDemo()
{
    m_demoPlaying = true;
    // Pauses the loop but leaves m_scannerAnimating alone, so endDemo knows whether to start it
    // again. It also stops the refresh thread, which updateRefreshState below turns on for the
    // demonstration.
    pauseScannerAnimation();
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        startGroupAnimationLocked();
        startHandAnimationLocked();
    }
    updateRefreshState();
    if (m_demoLengthTimer->isActive()) {
        m_logger->info("timer stop");
        // A demonstration started while another one runs gets the full 3 s from now.
        m_demoLengthTimer->stop();
    }
    m_logger->info("timer start");
    m_demoLengthTimer->start();
}

void CalibOsgModelWidget::endDemo()
{
    // Drags, stopDemo and the timer may all end the same demonstration; the later calls find the
    // flag cleared and do nothing.
    if (!m_demoPlaying) {
        return;
    }
    m_demoPlaying = false;
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        resetGroupAnimationLocked();
        resetHandAnimationLocked();
    }
    if (m_scannerAnimating) {
        // Called after the block above, since it locks the mutex itself.
        startScannerAnimation();
    }
    // If the scanner is paused, the refresh thread stops next, so this one repaint has to bring
    // the rest pose onto the screen.
    m_view->update();
    updateRefreshState();
}

void CalibOsgModelWidget::onDemoLengthTimeout()
{
    endDemo();
    if (m_demoRestTimer->isActive()) {
        m_logger->info("timer stop");
        m_demoRestTimer->stop();
    }
    // After stopDemo the chain ends here; otherwise the rest timer leads to the next round.
    if (m_demoEnabled) {
        m_logger->info("timer start");
        m_demoRestTimer->start();
    }
}

void CalibOsgModelWidget::onDemoRestTimeout()
{
    if (m_demoEnabled) {
        playDemo();
    }
}

void CalibOsgModelWidget::playScanner()
{
    // The wish is recorded even during a demonstration, whose end then starts the loop.
    m_scannerAnimating = true;
    if (!m_demoPlaying) {
        startScannerAnimation();
    }
}

void CalibOsgModelWidget::pauseScanner()
{
    m_scannerAnimating = false;
    pauseScannerAnimation();
}

void CalibOsgModelWidget::startScannerAnimation()
{
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        if (m_scene->scannerMotion.valid()) {
            // Installs a fresh path each time, so a loop that was paused starts again at height
            // zero.
            playPath(m_scene->scannerMotion.get(), scannerPath());
        }
    }
    m_refreshThread->enableUpdate();
}

void CalibOsgModelWidget::pauseScannerAnimation()
{
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        if (osg::AnimationPathCallback* callback = animationOf(m_scene->scannerMotion)) {
            // A paused callback leaves the node where it is, so the scanner stops in place.
            // Without a callback there is nothing to pause.
            callback->setPause(true);
        }
    }
    m_refreshThread->disableUpdate();
}

void CalibOsgModelWidget::rewindScannerAnimation()
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    if (osg::AnimationPathCallback* callback = animationOf(m_scene->scannerMotion)) {
        callback->reset();
    }
}

bool CalibOsgModelWidget::isScannerAnimationRunning() const
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    // Asks the callback and not the flag: during a demonstration this is false even when the loop
    // is wanted.
    const osg::AnimationPathCallback* callback = animationOf(m_scene->scannerMotion);
    return callback != nullptr && !callback->getPause();
}

bool CalibOsgModelWidget::isHandAnimationRunning() const
{
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    // Reaching the end of the path does not pause the callback, so this stays true until
    // resetHandAnimationLocked pauses it.
    const osg::AnimationPathCallback* callback = animationOf(m_scene->handMotion);
    return callback != nullptr && !callback->getPause();
}

void CalibOsgModelWidget::updateRefreshState()
{
    // Either animation needs repaints; with both at rest the thread is stopped, so an idle view
    // costs no redraws.
    if (m_scannerAnimating || m_demoPlaying) {
        m_refreshThread->enableUpdate();
    } else {
        m_refreshThread->disableUpdate();
    }
}

void CalibOsgModelWidget::startGroupAnimationLocked()
{
    if (!m_scene->groupTransform.valid()) {
        return;
    }
    resetGroupAnimationLocked();
    playPath(m_scene->groupTransform.get(), groupPath());
}

void CalibOsgModelWidget::startHandAnimationLocked()
{
    if (!m_scene->handMotion.valid()) {
        return;
    }
    // Resetting hides the hand, so it must come before the hand is shown and its path starts.
    resetHandAnimationLocked();
    if (m_scene->handPlacement.valid()) {
        m_scene->handPlacement->setNodeMask(kShown);
    }
    playPath(m_scene->handMotion.get(), handPath());
}

void CalibOsgModelWidget::resetGroupAnimationLocked()
{
    if (!m_scene->groupTransform.valid()) {
        return;
    }
    if (osg::AnimationPathCallback* callback = animationOf(m_scene->groupTransform)) {
        callback->reset();
        // Paused before the matrix is set: a running callback would overwrite the identity at the
        // next update.
        callback->setPause(true);
    }
    m_scene->groupTransform->setMatrix(osg::Matrixd::identity());
}

void CalibOsgModelWidget::resetHandAnimationLocked()
{
    if (m_scene->handPlacement.valid()) {
        // The mask is on the placement, so it hides the motion transform and the model beneath it
        // together.
        m_scene->handPlacement->setNodeMask(kHidden);
    }
    if (!m_scene->handMotion.valid()) {
        return;
    }
    if (osg::AnimationPathCallback* callback = animationOf(m_scene->handMotion)) {
        callback->reset();
        callback->setPause(true);
    }
    m_scene->handMotion->setMatrix(osg::Matrixd::identity());
}
