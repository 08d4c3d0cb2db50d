// The pyramid layer of the view: camera pyramids of a scan's frames, drawn
// on the GUI thread under the scene lock; live drawing hands its list over
// from the worker.
#include "ASGLWidget.h"

#include "PyramidLayer.h"

#include "LogRecord.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/MatrixTransform>

#include <cmath>

namespace nl {

// Worker entry point of live scan drawing. Only the newest pending list is
// drawn; a list drawn on the GUI thread meanwhile drops the pending one.
void ASGLWidget::drawPyramids(const std::vector<PyramidInfo>& list)
{
    m_pyramidHandOvers.post(this, 0, std::make_shared<const std::vector<PyramidInfo>>(list),
                            [this](const std::shared_ptr<const std::vector<PyramidInfo>>& newest, bool queued) {
                                applyPyramids(*newest);
                                if (queued) {
                                    update();
                                }
                            });
}

// Replaces every pyramid: the layer's geode leaves the model group, and a
// non-empty list gets a new geode there, sized from the models (half their
// box diagonal / 240; 1 while there is no model to measure).
void ASGLWidget::applyPyramids(const std::vector<PyramidInfo>& list)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (!m_modelGroup.valid()) {
        return;
    }
    if (!m_pyramidLayer) {
        m_pyramidLayer = std::make_shared<PyramidLayer>();
    }
    PyramidLayer& layer = *m_pyramidLayer;
    layer.clear();
    m_modelGroup->removeChild(layer.geode());
    if (list.empty()) {
        NL_DEBUG << "pyramids removed";
        return;
    }
    m_modelGroup->addChild(layer.renewGeode());
    osg::ComputeBoundsVisitor bounds;
    m_modelGroup->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    if (box.valid()) {
        const double halfDiagonal = std::sqrt(0.25 * static_cast<double>((box._max - box._min).length2()));
        const double unit = halfDiagonal / 240.0;
        layer.setSize(std::isfinite(unit) && unit > 0.0 ? static_cast<float>(unit) : 1.0f);
    } else {
        layer.setSize(1.0f);
    }
    for (const PyramidInfo& info : list) {
        layer.add(info);
    }
    NL_DEBUG << "pyramids drawn: " << list.size() << ", size unit " << layer.size();
}

// A pyramid added after an empty list brings the layer back into the scene.
void ASGLWidget::addPyramid(const PyramidInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (!m_pyramidLayer) {
        return;
    }
    osg::Geode* geode = m_pyramidLayer->geode();
    if (!m_modelGroup->containsNode(geode)) {
        m_modelGroup->addChild(geode);
    }
    m_pyramidLayer->add(info);
}

void ASGLWidget::removePyramid(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->remove(id);
    }
}

void ASGLWidget::selectPyramid(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->select(id);
    }
}

void ASGLWidget::resetPyramidStates()
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->resetStates();
    }
}

void ASGLWidget::setPyramidsVisible(bool visible)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->setVisible(visible);
    }
}

void ASGLWidget::hoverPyramid(osg::ref_ptr<osg::Node> drawable)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->hover(drawable.get());
    }
}

void ASGLWidget::unhoverPyramid(osg::ref_ptr<osg::Node> drawable)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->unhover(drawable.get());
    }
}

void ASGLWidget::selectPickedPyramid(osg::ref_ptr<osg::Node> drawable)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_pyramidLayer) {
        m_pyramidLayer->selectPicked(drawable.get());
    }
}

} // namespace nl
