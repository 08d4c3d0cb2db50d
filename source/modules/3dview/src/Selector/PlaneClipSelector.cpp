#include "PlaneClipSelector.h"

#include "Color4.h"
#include "ISelectionView.h"
#include "LineClipTool.h"
#include "PlaneClipGeometry.h"
#include "PointCloud.h"
#include "SelectorParam.h"
#include "TriMesh.h"

#include <osg/Geometry>
#include <osg/Group>
#include <osg/Uniform>

#include <algorithm>
#include <limits>

namespace nl {

namespace {

// The tool's count reports as the view's notifications of the plane kind.
class DrawLineClippingToolCallback : public qd3DClip::DrawLineClippingHandler::Callback
{
public:
    explicit DrawLineClippingToolCallback(ISelectionView* view) : m_view(view) {}

    void countChanged(unsigned int count) override
    {
        if (m_view != nullptr) {
            m_view->notifyCountChanged(kSelectorPlaneClip, count);
        }
    }

private:
    ISelectionView* m_view;
};

// A colour channel in [0, 1] as a byte, truncated; out-of-range values are
// held at the ends.
std::uint8_t channel(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

template <typename T> void readUniform(const osg::StateSet* stateSet, const char* name, T& value)
{
    const osg::Uniform* uniform = stateSet != nullptr ? stateSet->getUniform(name) : nullptr;
    if (uniform != nullptr) {
        uniform->get(value);
    }
}

} // namespace

PlaneClipSelector::PlaneClipSelector(ISelectionView* view, const SelectorParam& param)
    : ModelSelectorBase(view, kSelectorPlaneClip)
{
    _clipPlaneGroup = addModelGroupChild("clipPlane");
    _handler = new qd3DClip::DrawLineClippingHandler(modelGroup(), _clipPlaneGroup.get(),
                                                     view != nullptr ? view->selectionPixelRatio() : 1,
                                                     param.modelNode);
    _handler->addCallback(new DrawLineClippingToolCallback(view));
    installTool(_handler.get());
    takeKeyboardFocus();
    enterToolMode();
}

PlaneClipSelector::~PlaneClipSelector()
{
    // Out of the viewer first, then the clip undone (uniforms off, dragger
    // and line gone, model group children back); the base removes
    // "clipPlane" and ends the tool mode.
    removeTools();
    _handler->reset();
    _handler = nullptr;
    _clipPlaneGroup = nullptr;
}

const PlaneClipSelector::Conversion& PlaneClipSelector::current() const
{
    Conversion key;
    key.geometry = _handler->modelGeometry();
    if (key.geometry != nullptr && _handler->planeDragger() != nullptr) {
        key.vertices = key.geometry->getVertexArray();
        key.verticesModified = key.vertices != nullptr ? key.vertices->getModifiedCount() : 0;
        const osg::StateSet* stateSet = key.geometry->getStateSet();
        readUniform(stateSet, "isLineClipMode", key.on);
        readUniform(stateSet, "normalOfPlane", key.normal);
        readUniform(stateSet, "pOnPlane", key.point);
    } else {
        key.geometry = nullptr;
    }
    if (m_cacheValid && m_cache.geometry == key.geometry && m_cache.vertices == key.vertices &&
        m_cache.verticesModified == key.verticesModified && m_cache.on == key.on &&
        m_cache.normal == key.normal && m_cache.point == key.point) {
        return m_cache;
    }
    m_cache = key;
    m_cacheValid = true;

    osg::ref_ptr<osg::Geometry> clipped = key.geometry != nullptr ? _handler->clippedGeometry() : nullptr;
    if (!clipped.valid()) {
        return m_cache;
    }
    ++m_conversions;
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(clipped->getVertexArray());
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(clipped->getNormalArray());
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(clipped->getColorArray());
    const auto* elements =
        clipped->getNumPrimitiveSets() > 0 ? dynamic_cast<const osg::DrawElementsUInt*>(clipped->getPrimitiveSet(0))
                                           : nullptr;
    const std::size_t n = vertices != nullptr ? vertices->size() : 0;
    const bool hasNormals = normals != nullptr && !normals->empty() && normals->size() == n;
    const bool hasColours = colours != nullptr && !colours->empty() && colours->size() == n;
    if (qd3DClip::isEmptyClipResult(*clipped)) {
        m_cache.outcome = ClipOutcome::NothingKept;
        return m_cache;
    }
    m_cache.outcome = ClipOutcome::Kept;

    if (elements != nullptr && !elements->empty()) {
        auto mesh = std::make_shared<DIZ::TriMesh>(hasNormals, hasColours, false);
        for (std::size_t i = 0; i < n; ++i) {
            const osg::Vec3f& v = (*vertices)[i];
            // A mesh drawn with one overall normal has no vertex normals.
            const osg::Vec3f normal = hasNormals ? (*normals)[i] : osg::Vec3f();
            mesh->InsertVertex(DIZ::Vector3(v.x(), v.y(), v.z()), DIZ::Vector3(normal.x(), normal.y(), normal.z()));
        }
        for (std::size_t k = 0; k + 2 < elements->size(); k += 3) {
            mesh->InsertTriangle(int((*elements)[k]), int((*elements)[k + 1]), int((*elements)[k + 2]));
        }
        mesh->SetHasVertexColor(hasColours);
        if (hasColours) {
            for (std::size_t i = 0; i < n; ++i) {
                const osg::Vec4f& c = (*colours)[i];
                mesh->SetVertexColor(int(i), DIZ::Color4(channel(c.r()), channel(c.g()), channel(c.b()), 255));
            }
        }
        m_cache.triMesh = std::move(mesh);
        return m_cache;
    }

    if (const auto* removed = dynamic_cast<const qd3DClip::SetIntUserData*>(clipped->getUserData())) {
        for (int index : removed->indices()) {
            m_cache.removed.insert(static_cast<std::uint32_t>(index));
        }
    }
    auto cloud = std::make_shared<DIZ::PointCloud>(hasNormals, hasColours, false, false);
    cloud->GetCoordXList()->resize(n);
    cloud->GetCoordYList()->resize(n);
    cloud->GetCoordZList()->resize(n);
    if (hasNormals) {
        cloud->GetNormalXList()->resize(n);
        cloud->GetNormalYList()->resize(n);
        cloud->GetNormalZList()->resize(n);
    }
    if (hasColours) {
        cloud->GetColorList()->resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const osg::Vec3f& v = (*vertices)[i];
        (*cloud->GetCoordXList())[i] = v.x();
        (*cloud->GetCoordYList())[i] = v.y();
        (*cloud->GetCoordZList())[i] = v.z();
        if (hasNormals) {
            const osg::Vec3f& nv = (*normals)[i];
            (*cloud->GetNormalXList())[i] = nv.x();
            (*cloud->GetNormalYList())[i] = nv.y();
            (*cloud->GetNormalZList())[i] = nv.z();
        }
        if (hasColours) {
            const osg::Vec4f& c = (*colours)[i];
            (*cloud->GetColorList())[i] = DIZ::Color4(channel(c.r()), channel(c.g()), channel(c.b()), channel(c.a()));
        }
    }
    m_cache.pointCloud = std::move(cloud);
    return m_cache;
}

void PlaneClipSelector::selection(SelectionResult& result) const
{
    const Conversion& conversion = current();
    // A crop that keeps nothing hands out nothing: the caller reports the
    // failed crop and the model stays as it is.
    if (conversion.triMesh) {
        result.triMesh = conversion.triMesh;
    } else if (conversion.pointCloud) {
        result.pointCloud = conversion.pointCloud;
        result.indices = conversion.removed;
    }
    if (modelGroup() != nullptr) {
        modelGroup()->dirtyBound();
    }
}

PlaneClipSelector::ClipOutcome PlaneClipSelector::clipOutcome() const { return current().outcome; }

void PlaneClipSelector::setSelection(const SelectionResult& result, bool invert)
{
    if (invert) {
        _handler->invertClip();
    } else if (!result.pointCloud && !result.triMesh) {
        _handler->reset();
    }
}

void PlaneClipSelector::setValuePair(const PlainValue&, const PlainValue&) {}

bool PlaneClipSelector::isIdle() const { return !_handler->drawing() && !_handler->modifierPress(); }

std::shared_ptr<IModelSelector> makePlaneClipSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<PlaneClipSelector>(view, param);
}

} // namespace nl
