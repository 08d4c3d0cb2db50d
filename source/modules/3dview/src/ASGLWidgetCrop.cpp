// The crop box fitted around the models and the outline of the models'
// bounding box.
#include "ASGLWidget.h"
#include "CropBox.h"
#include "PickModelHandler.h"

#include <QThread>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/PolygonMode>
#include <osg/Shape>
#include <osg/ShapeDrawable>
#include <osgViewer/Viewer>

#include <cmath>
#include <functional>

namespace nl {

namespace {

// Runs a function in every update traversal of the node it is set on.
class CropUpdateCallback : public osg::NodeCallback
{
public:
    explicit CropUpdateCallback(std::function<void()> run) : m_run(std::move(run)) {}

    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override
    {
        m_run();
        traverse(node, visitor);
    }

private:
    std::function<void()> m_run;
};

const osg::Vec4 kBoundingBoxOutlineColour(1.0f, 0.07f, 0.42f, 1.0f);

} // namespace

// --- crop box

void ASGLWidget::setCubeFilterVisible(bool visible)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (m_cubeFilter != nullptr) {
        m_root->removeChild(m_cubeFilter);
        m_viewer->removeEventHandler(m_cubeFilterHandler);
        m_cubeFilter = nullptr;
        m_cubeFilterHandler = nullptr;
        refreshCubeFilterCorners();
    }
    if (!visible) {
        return;
    }
    osg::ref_ptr<CubeFilter> box = new CubeFilter;
    // The corners follow every move of the handle at once, and a change of
    // the model group's matrix from the next frame on.
    box->setMovedCallback([this] { refreshCubeFilterCorners(); });
    box->setUpdateCallback(new CropUpdateCallback([this] { refreshCubeFilterCorners(); }));
    m_cubeFilter = box.get();
    m_root->addChild(box.get());
    updateCubeFilter();
    osg::ref_ptr<PickModelHandler> handler = new PickModelHandler;
    m_cubeFilterHandler = handler.get();
    m_viewer->addEventHandler(handler.get());
}

void ASGLWidget::updateCubeFilter()
{
    if (m_cubeFilter == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    // A drag in progress holds the handle about to be replaced: the pick
    // handler that routes it is replaced too, so the drag ends here.
    if (m_cubeFilterHandler != nullptr && m_cubeFilterHandler->activeDragger() != nullptr) {
        m_viewer->removeEventHandler(m_cubeFilterHandler);
        osg::ref_ptr<PickModelHandler> handler = new PickModelHandler;
        m_cubeFilterHandler = handler.get();
        m_viewer->addEventHandler(handler.get());
    }
    // The models' box in world terms (the visitor applies the model group's
    // matrix). Without models there is nothing to crop: no box, no corners.
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    m_modelGroup->accept(visitor);
    CropCorners corners = cropBoxCorners(visitor.getBoundingBox());
    if (corners.empty()) {
        m_cubeFilter->clear();
    } else {
        m_cubeFilter->setCubePoints(std::move(corners));
    }
    refreshCubeFilterCorners();
}

std::vector<std::vector<float>> ASGLWidget::cubeFilterPoints()
{
    // The GUI thread, which alone changes the box and the model group, sees
    // them as they are now; other threads get the copy of the last change
    // or frame.
    if (QThread::currentThread() == thread()) {
        refreshCubeFilterCorners();
    }
    std::lock_guard<std::mutex> lock(m_cubeCornersLock);
    return m_cubeCorners;
}

void ASGLWidget::refreshCubeFilterCorners()
{
    CropCorners corners;
    if (m_cubeFilter != nullptr) {
        corners = m_cubeFilter->cubePoints(m_modelGroup->getMatrix());
    }
    std::lock_guard<std::mutex> lock(m_cubeCornersLock);
    m_cubeCorners.swap(corners);
}

void ASGLWidget::setDraggerHandleEvents(bool on)
{
    if (m_cubeFilter == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_cubeFilter->setHandleEvents(on);
}

// --- bounding-box outline

void ASGLWidget::setBoundingBoxVisible(bool visible)
{
    if (visible) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
            if (m_boundingBoxGeode.valid()) {
                m_root->removeChild(m_boundingBoxGeode.get());
                m_boundingBoxGeode = nullptr;
            }
            m_boundingBoxGeode = createModelGeode();
            m_root->addChild(m_boundingBoxGeode.get());
        }
        updateBoundingBoxGeode(m_boundingBoxGeode, m_modelGroup.get());
    }
    if (m_boundingBoxGeode.valid()) {
        m_boundingBoxGeode->setNodeMask(visible ? 1u : 0u);
    }
}

void ASGLWidget::updateBoundingBoxGeode(osg::ref_ptr<osg::Geode> geode, osg::ref_ptr<osg::Node> node)
{
    if (!geode.valid() || geode->getNumDrawables() == 0 || geode->getDrawable(0)->asGeometry() == nullptr ||
        !node.valid()) {
        return;
    }
    osg::ComputeBoundsVisitor visitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN);
    node->accept(visitor);
    const osg::BoundingBox& box = visitor.getBoundingBox();
    if (box.valid()) {
        addBoundingBoxDrawable(geode, box._min, box._max);
    }
}

void ASGLWidget::addBoundingBoxDrawable(osg::ref_ptr<osg::Geode> geode, const osg::Vec3f& min,
                                       const osg::Vec3f& max)
{
    if (!geode.valid() || geode->getNumDrawables() == 0 || geode->getDrawable(0)->asGeometry() == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    const osg::Vec3f centre = (min + max) * 0.5f;
    const osg::Vec3f half(std::fabs(min.x() - centre.x()), std::fabs(min.y() - centre.y()),
                          std::fabs(min.z() - centre.z()));
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(centre, 2.0f * half.x(),
                                                                               2.0f * half.y(), 2.0f * half.z()));
    box->setColor(kBoundingBoxOutlineColour);
    osg::StateSet* ss = geode->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
                             osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::LineWidth(2.0f), osg::StateAttribute::ON);
    geode->addDrawable(box.get());
}

} // namespace nl
