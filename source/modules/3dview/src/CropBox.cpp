/*
 * Shows a crop region as a wire box that a combined move-and-scale handle changes, and reads its
 * corners back. cropBoxCorners() turns a bounding box into eight ordered corners, which
 * setCubePoints() builds into a geode under a transform, with the handle beside it. The handle's
 * motion goes into that transform and leaves the vertices alone, and a callback then reports the
 * move. cubePoints() therefore combines vertices and transform to give the current corners.
 */
#include "CropBox.h"

#include "NlTranslateAxisDragger.h"
#include "Scale3DDragger.h"

#include <osg/Geometry>
#include <osg/observer_ptr>
#include <osgManipulator/Command>
#include <osgManipulator/CommandManager>

#include <cmath>

namespace osgManipulator {

TransAndScaleDragger::TransAndScaleDragger()
{
    _translateDragger = new NlTranslateAxisDragger;
    addChild(_translateDragger.get());
    addDragger(_translateDragger.get());
    _scaleDragger = new Scale3DDragger(1);
    addChild(_scaleDragger.get());
    addDragger(_scaleDragger.get());
    // Hands the composite's own parent, by default itself, to the children already in the list, so
    // it comes after both addDragger() calls. Their motion then reaches the callbacks that
    // buildBox() registers on the composite.
    setParentDragger(getParentDragger());
}

TransAndScaleDragger::~TransAndScaleDragger() = default;

void TransAndScaleDragger::setupDefaultGeometry()
{
    _translateDragger->setupDefaultGeometry();
    _scaleDragger->setupDefaultGeometry();
}

} // namespace osgManipulator

namespace nl {

namespace {

const osg::Vec4 kCropBoxColour(1.0f, 0.6156863f, 0.3647059f, 1.0f);

bool cropFinite(const osg::Vec3f& v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Tells the crop box after the handle has moved or scaled the box (the
// handle may outlive the box it was built for).
class MovedCallback : public osgManipulator::DraggerCallback
{
public:
    explicit MovedCallback(CubeFilter* filter) : m_filter(filter) {}

    bool receive(const osgManipulator::MotionCommand&) override
    {
        osg::ref_ptr<CubeFilter> filter;
        if (m_filter.lock(filter)) {
            filter->notifyMoved();
        }
        return true;
    }

private:
    // Not a ref_ptr: the box owns the handle and the handle owns this callback, so a counted
    // pointer back would keep all three alive.
    osg::observer_ptr<CubeFilter> m_filter;
};

} // namespace

CropCorners cropBoxCorners(const osg::BoundingBox& box)
{
    // valid() only compares the limits, so a box that reaches infinity passes it and is caught by
    // cropFinite().
    if (!box.valid() || !cropFinite(box._min) || !cropFinite(box._max)) {
        return {};
    }
    const osg::Vec3f extent = box._max - box._min;
    // A flat box is accepted, a single point is not. The squares can overflow although the limits
    // are finite: a side of 1e20 gives 1e40, beyond a float.
    if (!(extent.length2() > 0.0f) || !std::isfinite(extent.length2())) {
        return {};
    }
    const float x0 = box.xMin(), x1 = box.xMax();
    const float y0 = box.yMin(), y1 = box.yMax();
    const float z0 = box.zMin(), z1 = box.zMax();
    return {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1},
            {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
}

CubeFilter::CubeFilter() = default;

CubeFilter::~CubeFilter() = default;

void CubeFilter::setCubePoints(CropCorners corners)
{
    clear();
    buildBox(corners);
}

void CubeFilter::clear()
{
    // m_moved is not touched, so the callback survives a rebuild.
    removeChildren(0, getNumChildren());
    m_dragger = nullptr;
    m_boxTransform = nullptr;
    m_boxGeode = nullptr;
    m_commandManager = nullptr;
}

osg::ref_ptr<osg::Geode> CubeFilter::createBoxGeode(const CropCorners& corners) const
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    for (int i = 0; i < 8; ++i) {
        vertices->push_back(osg::Vec3f(corners[i][0], corners[i][1], corners[i][2]));
    }
    geometry->setVertexArray(vertices);
    auto* colours = new osg::Vec4Array;
    colours->push_back(kCropBoxColour);
    geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
    // Pairs of corner indices: four edges of the top, four of the bottom, then the uprights, which
    // join corner i to corner i + 4.
    const GLuint edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_LINES, 24, edges));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return geode;
}

void CubeFilter::buildBox(const CropCorners& corners)
{
    if (corners.size() < 8) {
        return;
    }
    // The corners are all checked before anything is created, so bad input leaves no partial box.
    for (int i = 0; i < 8; ++i) {
        if (corners[i].size() < 3 || !cropFinite(osg::Vec3f(corners[i][0], corners[i][1], corners[i][2]))) {
            return;
        }
    }
    m_boxGeode = createBoxGeode(corners);
    m_boxTransform = new osg::MatrixTransform;
    m_boxTransform->addChild(m_boxGeode.get());

    const osg::BoundingBox& box = m_boxGeode->getBoundingBox();
    const float dx = box.xMax() - box.xMin();
    const float dy = box.yMax() - box.yMin();
    const float dz = box.zMax() - box.zMin();
    // Half the diagonal: a box of 6 by 8 by 0 gives 5, and the handle is then scaled by 2.5.
    const float c = std::sqrt((dx * dx + dy * dy + dz * dz) * 0.25f);

    m_dragger = new osgManipulator::TransAndScaleDragger;
    m_dragger->setupDefaultGeometry();
    const float q = c * 0.5f;
    // The scale comes first; the other order would scale the centre's position as well.
    m_dragger->setMatrix(osg::Matrix::scale(q, q, q) * osg::Matrix::translate(m_boxGeode->getBound().center()));

    addChild(m_boxTransform.get());
    addChild(m_dragger.get());
    m_commandManager = new osgManipulator::CommandManager;
    m_dragger->addTransformUpdating(m_boxTransform.get(), osgManipulator::DraggerTransformCallback::HANDLE_ALL);
    // Registered after the transform updating, so that the box already has its new matrix when the
    // callback runs.
    m_dragger->addDraggerCallback(new MovedCallback(this));
}

CropCorners CubeFilter::cubePoints(const osg::Matrixd& modelMatrix) const
{
    if (!m_boxGeode.valid() || m_boxGeode->getNumDrawables() == 0) {
        return {};
    }
    const osg::Geometry* geometry = m_boxGeode->getDrawable(0)->asGeometry();
    const auto* vertices =
        geometry != nullptr ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    if (vertices == nullptr) {
        return {};
    }
    // The box as drawn: the box transform sits directly under the crop box,
    // which sits directly under the scene root. Then into the models' frame.
    const osg::Matrixd toWorld = m_boxTransform.valid() ? m_boxTransform->getMatrix() : osg::Matrixd::identity();
    // The left matrix applies first: corner (1, 0, 0) moved by (5, 0, 0) is drawn at (6, 0, 0),
    // and for a model matrix that shifts by (2, 0, 0) it becomes (4, 0, 0).
    const osg::Matrixd toModel = toWorld * osg::Matrixd::inverse(modelMatrix);
    CropCorners corners;
    corners.reserve(vertices->size());
    for (const osg::Vec3f& v : *vertices) {
        const osg::Vec3d p = osg::Vec3d(v) * toModel;
        corners.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
    }
    return corners;
}

void CubeFilter::notifyMoved() const
{
    if (m_moved) {
        m_moved();
    }
}

void CubeFilter::setHandleEvents(bool on)
{
    // The state lives in the handle, which a rebuild replaces, so it has to be set again after
    // setCubePoints().
    if (!m_dragger.valid()) {
        return;
    }
    m_dragger->setHandleEvents(on);
    m_dragger->setNodeMask(on ? 1u : 0u);
}

} // namespace nl
