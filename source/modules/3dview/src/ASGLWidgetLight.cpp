// The light of the models and the light sphere that shows where it is.
#include "ASGLWidget.h"
#include "OverlayRules.h"

#include "LogRecord.h"

#include <osg/Camera>
#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cmath>

namespace nl {

namespace {

osg::Vec3f toVec(const view::Vec3& v) { return {v[0], v[1], v[2]}; }

} // namespace

// Walks the whole model group for its bounding box and takes the centre into eye space. OSG
// multiplies row vectors from the left, so the view matrix stands on the right.
osg::Vec3f ASGLWidget::eyeSpaceModelCentre() const
{
    if (!m_modelGroup.valid()) {
        return {};
    }
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    m_modelGroup->accept(visitor);
    const osg::BoundingBox& box = visitor.getBoundingBox();
    // An empty group has no centre; the world origin stands in for it.
    const osg::Vec3f c = box.valid() ? box.center() : osg::Vec3f();
    return c * m_viewer->getCamera()->getViewMatrix();
}

// Stores the inputs and the centre along with the result, because updateLightScale later compares
// against that centre. No uniform changes until applyLightToModels runs.
osg::Vec3f ASGLWidget::computeLightPosition(float w, float h)
{
    const osg::Vec3f p = eyeSpaceModelCentre();
    m_lightW = w;
    m_lightH = h;
    m_lightVector = toVec(view::lightPoint({p.x(), p.y(), p.z()}, w, h));
    m_eyeSpaceModelCenter = p;
    return m_lightVector;
}

void ASGLWidget::applyLightToModels()
{
    const osg::Vec4f element0(m_lightVector, 0.0f);
    for (const auto& node : m_nodeList) {
        bool masked = false;
        // A node without the user value counts as unmasked, since getUserValue then returns false.
        if (!node.valid() || (node->getUserValue("modelShaderColorMask", masked) && masked)) {
            continue;
        }
        osg::Geode* geode = node->asGeode();
        if (geode == nullptr || geode->getNumDrawables() == 0 || geode->getDrawable(0)->asGeometry() == nullptr) {
            continue;
        }
        osg::StateSet* ss = geode->getDrawable(0)->getOrCreateStateSet();
        // Only an existing uniform is written, and only its element 0; a drawable without u_lights
        // gets none added here.
        if (osg::Uniform* u = ss->getUniform("u_lights")) {
            u->setElement(0, element0);
        }
    }
}

void ASGLWidget::setLightDirection(float w, float h)
{
    computeLightPosition(w, h);
    applyLightToModels();
}

void ASGLWidget::placeLightSphere(float w, float h)
{
    const osg::Viewport* vp = m_viewer->getCamera()->getViewport();
    if (vp == nullptr) {
        return;
    }
    const view::WindowPoint p =
        view::lightControlPoint(vp->width(), vp->height(), m_lightSphereOffset, m_pixelScale, w, h);
    calculateLightSpherePosition(p.x, p.y);
}

void ASGLWidget::moveLightSphere(float w, float h)
{
    computeLightPosition(w, h);
    placeLightSphere(w, h);
    applyLightToModels();
    update();
}

void ASGLWidget::setLightSphereVisible(bool visible)
{
    if (!visible) {
        m_lightSphereGeode->removeDrawables(0, m_lightSphereGeode->getNumDrawables());
        return;
    }
    // The stored w and h bring the sphere back where it was last placed.
    placeLightSphere(m_lightW, m_lightH);
    setLightDirection(m_lightW, m_lightH);
}

void ASGLWidget::calculateLightSpherePosition(int x, int y)
{
    // The old sphere goes first, so repeated calls replace it; if a check below fails, no sphere
    // is shown.
    m_lightSphereGeode->removeDrawables(0, m_lightSphereGeode->getNumDrawables());
    if (!m_modelGroup.valid()) {
        NL_INFO << "ASGLWidget::calculateLightSpherePosition miss scene";
        return;
    }
    osg::Camera* camera = m_viewer->getCamera();
    if (camera == nullptr || camera->getViewport() == nullptr) {
        NL_INFO << "ASGLWidget::calculateLightSpherePosition miss camera";
        return;
    }
    // World to clip to window in row-vector order, so the inverse leads from window coordinates
    // back to the world.
    const osg::Matrixd m =
        camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
    osg::Vec3d p = osg::Vec3d(x, y, 0.1) * osg::Matrixd::inverse(m);
    osg::Vec3d eye, centre, up;
    camera->getViewMatrixAsLookAt(eye, centre, up, 1.0);
    osg::Vec3d d = p - eye;
    d.normalize();
    // d has unit length, so the dot product is the distance from the eye. A point 3 units away
    // moves 97 further, which always leaves the sphere 100 units from the eye.
    p += d * (100.0 - (p - eye) * d);
    addLightSphereDrawable(p);
}

void ASGLWidget::setPixelScale(int widgetWidth)
{
    const osg::Viewport* vp = m_viewer->getCamera()->getViewport();
    if (vp == nullptr || widgetWidth <= 0) {
        return;
    }
    // Viewport pixels per widget unit: a viewport 1600 wide on a widget 800 wide gives 2.
    m_pixelScale = static_cast<float>(vp->width() / widgetWidth);
}

void ASGLWidget::updateLightScale()
{
    if (std::fabs(m_lightH) < 0.001f && std::fabs(m_lightW) < 0.001f) {
        return;
    }
    if (!m_modelGroup.valid()) {
        NL_INFO << "ASGLWidget::updateLightScale miss scene";
        return;
    }
    // The centre is in eye space, so camera moves shift it too. setLightDirection stores the new
    // centre, and the next call measures from there.
    if ((eyeSpaceModelCentre() - m_eyeSpaceModelCenter).length() > 0.001f) {
        setLightDirection(m_lightW, m_lightH);
    }
}

} // namespace nl
