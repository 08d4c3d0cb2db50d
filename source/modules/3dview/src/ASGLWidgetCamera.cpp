// Camera home position, projection and view recovery.
#include "ASGLWidget.h"

#include "ASGLManipulator.h"
#include "ViewRules.h"

#include "LogRecord.h"

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cmath>
#include <stdexcept>

namespace nl {

namespace {

// Narrower half view angle's tangent of a frustum projection.
double frustumTanHalf(const osg::Matrixd& projection, bool& isFrustum)
{
    // getFrustum fails for any matrix that is not a perspective one, and only then are the six
    // values left unused. On success the left, right, bottom and top extents are measured on the
    // near plane, so dividing by n turns them into tangents.
    double l, r, b, t, n, f;
    isFrustum = projection.getFrustum(l, r, b, t, n, f);
    if (!isFrustum) {
        return 0.0;
    }
    // For l=-1, r=1, b=-0.5, t=0.5 and n=1 the candidates are 1.0 and 0.5, and 0.5 is returned.
    // Fitting to the smaller one keeps a sphere inside the view both across and down.
    return std::min(std::fabs(r - l) / n / 2.0, std::fabs(t - b) / n / 2.0);
}

} // namespace

osg::BoundingSphere ASGLWidget::sceneSphere(osg::Node* node, bool hidePointSprite) const
{
    // A default sphere has a negative radius, so the callers' radius checks reject it like an
    // empty scene.
    if (node == nullptr) {
        return {};
    }
    // Mask 0 makes the visitor skip the sprite geode, so its points do not enlarge the measured
    // box. The node is changed in place although the method is const, so the scene must not be
    // drawn or measured elsewhere between the two mask calls.
    if (hidePointSprite && m_pointSpriteGeode.valid()) {
        m_pointSpriteGeode->setNodeMask(0);
    }
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    node->accept(visitor);
    if (hidePointSprite && m_pointSpriteGeode.valid()) {
        m_pointSpriteGeode->setNodeMask(~0u);
    }
    const osg::BoundingBox& box = visitor.getBoundingBox();
    // The sphere runs around the box: its radius is half the box diagonal, so a box of 2 x 2 x 1
    // gives 1.5. When the visitor met no geometry the box is invalid and the node's own bound
    // decides, which may be invalid too.
    if (box.valid()) {
        return osg::BoundingSphere(box);
    }
    return node->getBound();
}

// The eye distance that fits a sphere of the radius: from the frustum, or
// for an orthographic projection (rewritten to +-a*r by +-r when asked)
// half the depth range. False for any other projection.
bool ASGLWidget::fitDistanceFor(float radius, float k, bool rewriteOrtho, float& distance)
{
    // The viewer is used without a check here. The distance is written only when the result is
    // true, so a caller's earlier value survives a failure.
    osg::Camera* camera = m_viewer->getCamera();
    bool isFrustum = false;
    const double tanHalf = frustumTanHalf(camera->getProjectionMatrix(), isFrustum);
    if (isFrustum) {
        distance = view::fitDistance(radius, tanHalf, k);
        return true;
    }
    double l, r, b, t, n, f;
    if (camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f)) {
        // With a window of -4..4 by -2..2 the aspect a is 2, and a radius of 3 gives -6..6 by
        // -3..3. Near and far stay as they were. Callers that only want a distance pass false, so
        // that asking does not change the picture.
        if (rewriteOrtho) {
            const double a = std::fabs(r - l) / std::fabs(t - b);
            camera->setProjectionMatrixAsOrtho(-a * radius, a * radius, -radius, radius, n, f);
        }
        // In an orthographic view the distance does not change the size of the picture, only what
        // falls between near and far. Half the range, such as 500 for near 1 and far 1001, puts
        // the target close to the middle of it.
        distance = static_cast<float>(std::fabs(f - n) / 2.0);
        return true;
    }
    NL_ERROR << "ASGLWidget::computeHomePosition not frustum or ortho";
    return false;
}

osg::Node* ASGLWidget::homeTarget(const osg::ref_ptr<osg::Node>& node, osg::Camera*& camera)
{
    // The camera is handed back through the reference even when the manipulator turns out to be
    // missing, so callers must go by the returned node alone.
    camera = m_viewer.valid() ? m_viewer->getCamera() : nullptr;
    if (camera == nullptr) {
        NL_ERROR << "ASGLWidget::computeHomePosition miss camera";
        return nullptr;
    }
    if (!m_manipulator.valid()) {
        NL_ERROR << "ASGLWidget::computeHomePosition miss manipulator";
        return nullptr;
    }
    // Without a node of its own the request is for the whole model group. That pointer may be null
    // as well, which callers treat like the failures above.
    return node.valid() ? node.get() : m_modelGroup.get();
}

// Only the manipulator's home position is set, and for an orthographic camera the projection too.
// The eye moves once m_viewer->home() runs, as in home(). On any failure the previous home
// position stays.
void ASGLWidget::computeHomePosition(bool useBoundingBox, float distanceFactor, osg::ref_ptr<osg::Node> node)
{
    osg::Camera* camera = nullptr;
    osg::Node* target = homeTarget(node, camera);
    if (target == nullptr) {
        return;
    }
    osg::BoundingSphere sphere;
    try {
        sphere = useBoundingBox ? sceneSphere(target, true) : target->getBound();
        // Written as a negated comparison so that a NaN radius is refused along with zero and
        // negative ones. The throw is caught just below, which gives an empty scene and an
        // exception from the bound computation the same exit.
        if (!(sphere.radius() > 0.0f)) {
            throw std::runtime_error("an error occurred in getRenderSceneCenterAndDistance !");
        }
    } catch (const std::exception& e) {
        NL_INFO << "osg getBound exception:" << e.what();
        return;
    } catch (...) {
        NL_INFO << "osg catch an unknow exception:";
        return;
    }
    // A radius between 0 and 0.1 is taken as not yet usable. Marking the bound dirty makes the
    // next getBound compute it afresh instead of returning the cached one.
    if (sphere.radius() < 0.1f) {
        target->dirtyBound();
        return;
    }
    const osg::Vec3f c = sphere.center();
    bool isFrustum = false;
    const double tanHalf = frustumTanHalf(camera->getProjectionMatrix(), isFrustum);
    if (isFrustum) {
        // The eye goes d along negative y from the centre and looks along positive y with z up.
        // The last argument, false, keeps the manipulator from replacing this position with one
        // computed from its node.
        const float d = view::fitDistance(sphere.radius(), tanHalf, m_homeDistanceFactor) * distanceFactor;
        m_manipulator->setHomePosition(osg::Vec3d(c.x(), c.y() - d, c.z()), osg::Vec3d(c), osg::Vec3d(0, 0, 1),
                                       false);
        return;
    }
    double l, r, b, t, n, f;
    // Size on screen comes from the window here, not from the eye distance, so the window itself
    // is fitted to the sphere. The distanceFactor therefore has no part in this branch.
    if (camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f)) {
        const double a = std::fabs(r - l) / std::fabs(t - b);
        const double radius = sphere.radius();
        camera->setProjectionMatrixAsOrtho(-a * radius, a * radius, -radius, radius, n, f);
        // The manipulator's own rule (3.5 radii in front) on the measured
        // sphere: the whole scene's bound holds helpers such as the light
        // sphere far outside the models.
        const double d = 3.5 * radius;
        m_manipulator->setHomePosition(osg::Vec3d(c) + osg::Vec3d(0.0, -d, 0.0), osg::Vec3d(c), osg::Vec3d(0, 0, 1),
                                       false);
        return;
    }
    NL_ERROR << "ASGLWidget::computeHomePosition not frustum or ortho";
}

// This overload takes the eye distance from the caller and leaves the projection alone.
// homeCamByGeodeNow uses it when it cannot fit a node's own bound.
void ASGLWidget::computeHomePosition(float eyeDistance, osg::ref_ptr<osg::Node> node)
{
    osg::Camera* camera = nullptr;
    osg::Node* target = homeTarget(node, camera);
    if (target == nullptr) {
        return;
    }
    const osg::BoundingSphere sphere = sceneSphere(target, true);
    // The negated test covers an invalid sphere, a NaN radius and a tiny one in a single step.
    if (!(sphere.radius() >= 0.1f)) {
        target->dirtyBound();
        return;
    }
    const osg::Vec3d c(sphere.center());
    m_manipulator->setHomePosition(c - osg::Vec3d(0.0, eyeDistance, 0.0), c, osg::Vec3d(0, 0, 1), false);
}

// Centre is written only on success, but distance may already hold a default when false is
// returned, so callers must check the result before using either.
bool ASGLWidget::getRenderSceneCenterAndDistance(osg::Vec3f& centre, float& distance, bool useBoundingBox)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (!m_modelGroup.valid()) {
        return false;
    }
    const osg::BoundingSphere sphere = useBoundingBox ? sceneSphere(m_modelGroup.get(), true)
                                                      : m_modelGroup->getBound();
    // An empty scene has no centre: report it rather than throw, since live
    // scan threads call this before anything is drawn.
    if (!(sphere.radius() > 0.0f)) {
        return false;
    }
    if (sphere.radius() < 0.1f) {
        m_modelGroup->dirtyBound();
        return false;
    }
    // A default from the radius alone, at least 3.5: a radius of 0.5 counts as 1. fitDistanceFor
    // overwrites it on success, so it remains only without a camera or with an unsupported
    // projection.
    distance = std::max(sphere.radius(), 1.0f) * 3.5f;
    if (!m_viewer.valid() || m_viewer->getCamera() == nullptr) {
        return false;
    }
    if (!fitDistanceFor(sphere.radius(), 1.0f, false, distance)) {
        return false;
    }
    centre = sphere.center();
    return true;
}

void ASGLWidget::home()
{
    // The home position must be in place before m_viewer->home(), which moves the eye to it.
    computeHomePosition(true, 1.0f, nullptr);
    m_viewer->home();
    updateCenterBallViewport();
    updateCenterBallView();
    adjustMeshPlane(nullptr);
    // A negative sign marks the stored eye distance as out of date, since the eye has just moved.
    // resetEye2DestDistance measures it again on its next call.
    m_eye2DestDistance = -std::fabs(m_eye2DestDistance);
    requestUpdate();
}

void ASGLWidget::homeCamByGeodeNow(osg::ref_ptr<osg::Node> node)
{
    if (!node.valid() || !m_manipulator.valid()) {
        return;
    }
    // Stays the identity if no path is found. A node reachable through several parents is placed
    // by the last path only.
    osg::Matrixd local;
    const osg::NodePathList paths = node->getParentalNodePaths();
    if (!paths.empty()) {
        local = osg::computeLocalToWorld(paths.back(), true);
    }
    // A frame is seen as its camera saw it: from the camera's place towards
    // its points, at the distance that fits them into the view, with the
    // view's up kept as far as the new direction allows. Moving the whole
    // scene's home eye by the frame's pose instead puts the eye anywhere,
    // often inside the points, and the view shows next to nothing.
    const osg::BoundingSphere bound = node->getBound();
    float distance = 0.0f;
    if (bound.valid() && bound.radius() > 0.0f && fitDistanceFor(bound.radius(), 1.0f, false, distance)) {
        const osg::Vec3d centre = osg::Vec3d(bound.center()) * local;
        // The frame's origin is where its camera stood, so this vector is the direction it looked
        // in, in world terms. If the centre falls on the origin there is no direction, and the
        // frame's own z axis is used.
        osg::Vec3d axis = centre - osg::Vec3d(0.0, 0.0, 0.0) * local;
        if (axis.normalize() < 1e-9) {
            axis = osg::Matrixd::transform3x3(osg::Vec3d(0.0, 0.0, 1.0), local);
            axis.normalize();
        }
        osg::Vec3d eyeNow, centreNow, up;
        m_viewer->getCamera()->getViewMatrixAsLookAt(eyeNow, centreNow, up, 1.0);
        // Removing the part of up that lies along the axis leaves it square to the view. With axis
        // (0,1,0) and up (0,0.6,0.8) the rest is (0,0,0.8), long enough to keep.
        up -= axis * (up * axis);
        // normalize returns the length before scaling. Below 0.1 the old up was within about six
        // degrees of the axis and says little about roll, so the frame's negative y axis takes
        // over, squared to the axis in the same way.
        if (up.normalize() < 0.1) {
            up = osg::Matrixd::transform3x3(osg::Vec3d(0.0, -1.0, 0.0), local);
            up -= axis * (up * axis);
            up.normalize();
        }
        m_manipulator->setHomePosition(centre - axis * distance, centre, up, false);
        m_viewer->home();
        invalidateEye2DestDistance();
        update();
        return;
    }
    // Reached when the node has no usable bound or the projection cannot be fitted. The home of
    // the whole scene is then taken at the current eye distance and its eye moved by the node's
    // pose.
    const float e = resetEye2DestDistance();
    computeHomePosition(e, nullptr);
    osg::Vec3d eye, centre, up;
    m_manipulator->getHomePosition(eye, centre, up);
    const osg::Matrixd rotation = osg::Matrixd::rotate(1.5707963267948966, osg::Vec3d(1.0, 0.0, 0.0));
    // The inverse quarter turn about x comes first: an eye at (0,-10,0) becomes (0,0,10), and then
    // the node's matrix places it. Centre and up are passed back unchanged.
    eye = eye * (osg::Matrixd::inverse(rotation) * local);
    m_manipulator->setHomePosition(eye, centre, up, false);
    m_viewer->home();
    update();
}

float ASGLWidget::resetEye2DestDistance()
{
    // A positive value is a valid cache. Zero or a negative one means out of date, with the last
    // known distance kept as its magnitude for the case that no camera is there.
    if (m_eye2DestDistance > 0.0f) {
        return m_eye2DestDistance;
    }
    osg::Camera* camera = m_viewer.valid() ? m_viewer->getCamera() : nullptr;
    if (camera == nullptr) {
        NL_ERROR << "ASGLWidget::resetEye2DestDistance miss camera";
        return std::fabs(m_eye2DestDistance);
    }
    osg::Vec3d eye, centre, up;
    camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    if (!m_modelGroup.valid()) {
        return m_eye2DestDistance;
    }
    const osg::BoundingSphere sphere = sceneSphere(m_modelGroup.get(), true);
    m_eye2DestDistance = static_cast<float>((eye - osg::Vec3d(sphere.center())).length());
    return m_eye2DestDistance;
}

void ASGLWidget::invalidateEye2DestDistance()
{
    // Taking the absolute value first makes repeated calls harmless: 12 becomes -12 and stays -12,
    // where a plain sign change would make it valid again.
    m_eye2DestDistance = -std::fabs(m_eye2DestDistance);
}

// Brings the models back into view without turning the camera: direction and up are kept, and the
// eye is moved back from the centre of the models' box until they fit.
void ASGLWidget::recoveryView()
{
    osg::Camera* camera = m_viewer.valid() ? m_viewer->getCamera() : nullptr;
    if (camera == nullptr) {
        NL_ERROR << "ASGLWidget::recoveryView miss camera";
        return;
    }
    osg::Vec3d eye, centre, up;
    camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    osg::Vec3d dir = centre - eye;
    dir.normalize();
    if (!m_modelGroup.valid()) {
        requestUpdate();
        return;
    }
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    m_modelGroup->accept(visitor);
    const osg::BoundingBox& box = visitor.getBoundingBox();
    const double r = box.valid() ? box.radius() : 0.0;
    if (!box.valid() || r < 0.1) {
        m_modelGroup->dirtyBound();
        return;
    }
    const osg::Vec3d c(box.center());
    bool isFrustum = false;
    const double tanHalf = frustumTanHalf(camera->getProjectionMatrix(), isFrustum);
    double l, rr, b, t, n, f;
    double d = 0.0;
    if (isFrustum) {
        // Unlike the home position, no extra distance factor is applied. The orthographic branch
        // below fits the window instead and uses 3.5 radii, with the radius counted as at least 1.
        d = view::fitDistance(static_cast<float>(r), tanHalf, m_homeDistanceFactor);
    } else if (camera->getProjectionMatrixAsOrtho(l, rr, b, t, n, f)) {
        const double a = std::fabs(rr - l) / std::fabs(t - b);
        camera->setProjectionMatrixAsOrtho(-a * r, a * r, -r, r, n, f);
        d = std::max(r, 1.0) * 3.5;
    } else {
        NL_ERROR << "ASGLWidget::recoveryView not frustum or ortho";
        requestUpdate();
        return;
    }
    const osg::Vec3d newEye = c - dir * d;
    // lookAt yields a world-to-eye matrix while the manipulator takes the camera's place in the
    // world, hence the inverse. Centre and distance are set afterwards, so that later turns go
    // around the middle of the models.
    manipulator()->setByMatrix(osg::Matrixd::inverse(osg::Matrixd::lookAt(newEye, c, up)));
    m_manipulator->setCenter(c);
    m_manipulator->setDistance(d);
    requestUpdate();
}

void ASGLWidget::setProjectionMode(bool orthographic)
{
    if (orthographic == m_orthographic) {
        update();
        return;
    }
    m_orthographic = orthographic;
    osg::Camera* camera = m_viewer->getCamera();
    const osg::Viewport* vp = camera->getViewport();
    if (vp == nullptr) {
        return;
    }
    const int vh = static_cast<int>(vp->height());
    // A height of zero, as for a collapsed window, is replaced by 1 to avoid dividing by zero.
    const double aspect = static_cast<double>(static_cast<int>(vp->width())) / (vh > 0 ? vh : 1);
    if (orthographic) {
        // This is the half height the perspective view shows at 500 times the near distance. With
        // a 90 degree field of view and near 0.1 it is 50, and an aspect of 2 makes the half width
        // 100.
        const double h = std::tan(osg::DegreesToRadians(m_fieldOfView / 2.0)) * m_zNear * 500.0;
        const double w = aspect * h;
        camera->setProjectionMatrixAsOrtho(-w, w, -h, h, m_zNear, m_zFar);
    } else {
        camera->setProjectionMatrixAsPerspective(m_fieldOfView, aspect, m_zNear, m_zFar);
    }
    update();
}

osg::BoundingBox ASGLWidget::sceneBoundingBox() const
{
    if (!m_modelGroup.valid()) {
        NL_INFO << "ASGLWidget::updateLightScale miss scene";
        // A default box is invalid, so callers can test valid() for a missing group and for an
        // empty one alike.
        return {};
    }
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    m_modelGroup->accept(visitor);
    return visitor.getBoundingBox();
}

osg::Matrixd ASGLWidget::cameraMatrix()
{
    return manipulator()->getMatrix();
}

osg::Vec3d ASGLWidget::cameraCenter()
{
    return manipulator()->getCenter();
}

void ASGLWidget::setCameraMatrix(const osg::Matrixd& matrix)
{
    // Takes the same kind of matrix that cameraMatrix returns, so a saved view can be put back.
    // Without a manipulator the call does nothing.
    if (m_manipulator.valid()) {
        m_manipulator->setByMatrix(matrix);
    }
}

} // namespace nl
