// Model node registry and geode transforms, and the click relay of the
// click-selection tool.
#include "ASGLWidget.h"

#include "FillWorker.h"
#include "Matrix4x4.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/UserDataContainer>

namespace nl {

osg::ref_ptr<osg::Geode> ASGLWidget::addNode()
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    osg::ref_ptr<osg::Geode> geode = createModelGeode();
    m_modelGroup->addChild(geode.get());
    m_nodeList.emplace_back(geode.get());
    return geode;
}

void ASGLWidget::removeNode(osg::ref_ptr<osg::Node> node)
{
    if (!node.valid()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    for (auto it = m_nodeList.end(); it != m_nodeList.begin();) {
        --it;
        if (it->get() == node.get()) {
            m_nodeList.erase(it);
            break;
        }
    }
    if (auto* geode = node->asGeode()) {
        dropPendingDraws(geode);
    }
    const osg::Node::ParentList parents = node->getParents();
    for (osg::Group* parent : parents) {
        parent->removeChild(node.get());
    }
}

void ASGLWidget::clearModelGroup()
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_fillWorker->cancelAll(m_fillWorker->lastTicket());
    m_arrayHandOvers.clear();
    m_modelGroup->removeChildren(0, m_modelGroup->getNumChildren());
    m_modelGroup->dirtyBound();
}

void ASGLWidget::dropPendingDraws(const osg::Geode* geode)
{
    if (geode != nullptr) {
        cancelFills(geode, m_fillWorker->lastTicket());
        m_markHandOvers.drop(geode);
    }
}

void ASGLWidget::clearGeodeVertices(osg::ref_ptr<osg::Geode> geode)
{
    clearGeodeVertices(geode, m_fillWorker->lastTicket());
}

void ASGLWidget::clearGeodeVertices(osg::ref_ptr<osg::Geode> geode, std::uint64_t fillTicket)
{
    if (geode.valid()) {
        cancelFills(geode.get(), fillTicket);
    }
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray())) {
        vertices->clear();
        vertices->dirty();
        // The primitive set may no longer address vertices that are gone.
        if (geometry->getNumPrimitiveSets() > 0) {
            geometry->removePrimitiveSet(0);
        }
        geometry->dirtyBound();
    }
}

void ASGLWidget::setGeodeMatrix(osg::ref_ptr<osg::Geode> geode, const DIZ::Matrix4x4& matrix)
{
    // A geode taken out of the scene (cleared model group) has no parent to
    // replace; it is left alone.
    if (!geode.valid() || geode->getNumParents() == 0) {
        return;
    }
    const double* v = matrix.GetValues();
    osg::Matrixd m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m(r, c) = v[4 * c + r];
        }
    }
    // The previous wrapper is kept alive until the geode has left it.
    osg::ref_ptr<osg::Group> parent = geode->getParent(0);
    if (parent != m_modelGroup.get() && !m_modelGroup->containsNode(parent.get())) {
        return;
    }
    osg::ref_ptr<osg::MatrixTransform> wrapper = new osg::MatrixTransform(m);
    if (parent == m_modelGroup.get()) {
        m_modelGroup->removeChild(geode.get());
    } else {
        m_modelGroup->removeChild(parent.get());
        parent->removeChild(geode.get());
    }
    wrapper->addChild(geode.get());
    m_modelGroup->addChild(wrapper.get());
    update();
}

void ASGLWidget::resetGeodeMatrix(osg::ref_ptr<osg::Geode> geode)
{
    if (!geode.valid() || geode->getNumParents() == 0) {
        return;
    }
    osg::Group* parent = geode->getParent(0);
    auto* transform = dynamic_cast<osg::MatrixTransform*>(parent);
    if (transform == nullptr || transform == m_modelGroup.get() || !m_modelGroup->containsNode(transform)) {
        return;
    }
    osg::ref_ptr<osg::Group> keep = parent;
    m_modelGroup->removeChild(parent);
    parent->removeChild(geode.get());
    m_modelGroup->addChild(geode.get());
    update();
}

namespace {

bool clickParam(const osg::Node* node, ASGLWidget::ClickSelectorParam& param)
{
    return node != nullptr && node->getUserValue("majorId", param.majorId) &&
           node->getUserValue("drawType", param.drawType);
}

} // namespace

// Pyramid highlight states belong to the pyramid layer: a click selects the
// pyramid picked, and entering or leaving one hovers or unhovers it, before
// the signal goes out (until the view has a layer, the relay only emits).
void ASGLWidget::onClickSelectorClicked(osg::ref_ptr<osg::Node> node)
{
    ClickSelectorParam param;
    if (clickParam(node.get(), param)) {
        selectPickedPyramid(node);
        emit sigClickSelectorClicked(param);
    }
}

void ASGLWidget::onClickSelectorDbClicked(osg::ref_ptr<osg::Node> node)
{
    ClickSelectorParam param;
    if (clickParam(node.get(), param)) {
        emit sigClickSelectorDbClicked(param);
    }
}

void ASGLWidget::onClickSelectorHover(bool enter, osg::ref_ptr<osg::Node> node)
{
    ClickSelectorParam param;
    if (node.valid() && !clickParam(node.get(), param)) {
        return;
    }
    if (enter) {
        if (node.valid()) {
            hoverPyramid(node);
        }
        emit sigClickSelectorEnter(param);
    } else {
        if (node.valid()) {
            unhoverPyramid(node);
        }
        emit sigClickSelectorLeave(param);
    }
}

} // namespace nl
