// Point-cloud and mesh geodes: the empty model geode, the fills from the
// geometry library's clouds and meshes, textures and one-colour repaints.
#include "ASGLWidget.h"

#include "FillWorker.h"
#include "ModelArrays.h"
#include "PictureTexture.h"
#include "ViewRules.h"

#include "LogRecord.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <QMetaObject>
#include <QThread>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Polytope>
#include <osg/Point>
#include <osg/PolygonMode>
#include <osg/Texture2D>
#include <osg/UserDataContainer>

#include <algorithm>
#include <cmath>

namespace nl {

// Fills model geodes with arrays converted from clouds and meshes, and thins live clouds according
// to what painting costs. A geode starts with empty arrays. The update methods convert on the
// calling thread and go through handOver, while the worker path converts on m_fillWorker and
// delivers through handOverFill; both end in installArrays. Tickets order the fills, so cancelling
// up to one ticket leaves later fills alone. The noted paint costs and the point counts in
// m_liveClouds, both guarded by m_liveLock, feed the stride of the next live fill.
osg::ref_ptr<osg::Geode> ASGLWidget::createModelGeode() const
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3Array);
    geometry->setNormalArray(new osg::Vec3Array, osg::Array::BIND_PER_VERTEX);
    geometry->setColorArray(new osg::Vec4Array);
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    // PROTECTED keeps an OVERRIDE set higher in the scene graph from changing the lighting of this
    // geometry.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    ss->setAttribute(new osg::Point(static_cast<float>(m_pointSize)));
    ss->setAttribute(new osg::CullFace(osg::CullFace::BACK));
    // The attribute above only names the face to cull; with the mode off, both sides are drawn
    // until something switches it on.
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    geode->addDrawable(geometry.get());
    return geode;
}

// Installs converted arrays into the geode's geometry and applies the
// display state of their kind. GUI thread, under the scene lock.
void ASGLWidget::installArrays(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays)
{
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr || !arrays) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    ModelArrays& a = *arrays;
    // Stored on the geometry itself, so the choice travels with it; setShowColorValue rewrites the
    // same key without new arrays.
    geometry->setUserValue("isShowColor", a.showColor);
    geometry->setUserValue("pointStride", a.pointStride);
    geometry->setVertexArray(a.vertices.get());
    geometry->setNormalArray(a.normals.get(), a.normalBinding);
    geometry->setColorArray(a.colours.get(), a.colourBinding);
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    if (a.kind == ModelArrays::Kind::PointCloud) {
        setupPointCloudState(geometry, a.lightColour);
        setLightOn(geometry, a.lightOn);
        if (a.setHasColorNeedLight) {
            setHasColorNeedLight(geometry, true);
        }
        setShowVertexColor(geometry, a.showVertexColor);
    } else {
        if (a.meshWithoutTriangles) {
            NL_ERROR << "mesh not has triangle?";
        }
        geometry->setTexCoordArray(0, a.texCoords.get(), a.texCoordBinding);
        if (a.kind == ModelArrays::Kind::TextureMesh) {
            ss->setTextureAttributeAndModes(0, a.texture.get(),
                                            a.textureOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
            setupTextureMeshState(geometry);
        } else {
            // A plain mesh keeps its texture attached to unit 0 but switched off, so it is not
            // drawn.
            if (a.texture.valid()) {
                ss->setTextureAttributeAndModes(0, a.texture.get(), osg::StateAttribute::OFF);
            }
            setupMeshState(geometry, a.lightColour);
            setLightOn(geometry, a.lightOn);
        }
        setShowVertexColor(geometry, a.showVertexColor);
        // An existing polygon mode is changed in place; one is created only when the state set has
        // none.
        if (auto* mode = dynamic_cast<osg::PolygonMode*>(ss->getAttribute(osg::StateAttribute::POLYGONMODE))) {
            mode->setMode(osg::PolygonMode::FRONT_AND_BACK, static_cast<osg::PolygonMode::Mode>(a.polygonMode));
        } else {
            ss->setAttributeAndModes(
                new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK,
                                     static_cast<osg::PolygonMode::Mode>(a.polygonMode)),
                osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
        }
    }
    // Replaces the previous fill's primitive set, which would otherwise index into the new
    // vertices. A fresh geode has none to remove.
    if (geometry->getNumPrimitiveSets() > 0) {
        geometry->removePrimitiveSet(0);
    }
    // Zero instances means an ordinary, non-instanced draw.
    a.primitive->setNumInstances(0);
    geometry->addPrimitiveSet(a.primitive.get());
    geometry->setUseVertexBufferObjects(true);
    geometry->setUseDisplayList(false);
    // The bound must follow the new vertices, since countDrawnPoints tests it against the frustum.
    geometry->dirtyBound();
}

// On the GUI thread the arrays go in at once. From another thread they are
// handed over with a queued call; only the newest hand-over of a geode is
// installed, and none for a geode taken out of the scene in the meantime.
// Either way the geode's fills asked for before (on the fill worker) are
// cancelled.
void ASGLWidget::handOver(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays)
{
    ArrayFill fill;
    fill.arrays = std::move(arrays);
    // The ticket comes first, because the live entry is forgotten up to it and cancelFills later
    // compares the pending fill with it.
    fill.ticket = m_fillWorker->supersede(geode.get());
    // A direct fill is not a live one, so the geode leaves the live count unless a newer live fill
    // has registered it.
    forgetLiveCloud(geode.get(), fill.ticket);
    handOverFill(geode, std::move(fill));
}

// Shared by handOver and the fill worker. The fill must already carry its ticket, since nothing
// here assigns one. The callback holds a reference to the geode, so the geode outlives a queued
// call.
void ASGLWidget::handOverFill(osg::ref_ptr<osg::Geode> geode, ArrayFill fill)
{
    m_arrayHandOvers.post(this, geode.get(), std::move(fill), [this, geode](const ArrayFill& newest, bool queued) {
        // A geode taken out of the scene meanwhile is left as it is.
        if (queued && geode->getNumParents() == 0) {
            return;
        }
        installArrays(geode, newest.arrays);
        // Called only once the arrays are in place, and not at all when the geode has left the
        // scene.
        if (newest.installed) {
            newest.installed();
        }
        if (queued) {
            update();
        }
    });
}

// On the GUI thread at once; from another thread queued behind the arrays
// handed over before, so that it is not undone by them.
void ASGLWidget::setShowColorValue(osg::ref_ptr<osg::Geode> geode, bool showColor)
{
    // Captures by value because a queued call runs after this method has returned. The geometry is
    // looked up when the call runs, not when it is posted.
    auto apply = [this, geode, showColor] {
        osg::Geometry* geometry = modelGeometry(geode.get());
        if (geometry == nullptr) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
        geometry->setUserValue("isShowColor", showColor);
    };
    if (QThread::currentThread() == thread()) {
        apply();
    } else {
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
    }
}

// Cancels the geode's fills up to and including the ticket upTo. With upTo 7, a pending hand-over
// with ticket 7 is dropped and one with ticket 8 stays.
void ASGLWidget::cancelFills(const osg::Geode* geode, std::uint64_t upTo)
{
    // Cancelled first: a job in flight then delivers nothing more, and what
    // it delivered before is dropped here.
    m_fillWorker->cancel(geode, upTo);
    m_arrayHandOvers.dropIf(geode, [upTo](const ArrayFill& fill) { return fill.ticket <= upTo; });
    forgetLiveCloud(geode, upTo);
}

// Registers the cloud as live, then works out how far to thin it. The cloud's full point count is
// entered, not the thinned one, so the sum over the live clouds does not shrink because of earlier
// thinning. A repeated fill replaces the geode's entry instead of adding a second.
int ASGLWidget::liveStrideFor(const osg::Geode* geode, std::size_t points, std::uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    m_liveClouds[geode] = {points, ticket};
    std::size_t live = 0;
    for (const auto& entry : m_liveClouds) {
        live += entry.second.points;
    }
    // The locked variant is needed here: m_liveLock is not recursive and is already held.
    return view::liveCloudStride(
        view::livePointStride(paintCostPerPointLocked(), live, m_otherPointsDrawn, kLivePaintTargetMs), points,
        kLiveCloudMinPoints);
}

// Drops the geode's entry only if its ticket is not above upTo; an unknown geode is ignored.
void ASGLWidget::forgetLiveCloud(const osg::Geode* geode, std::uint64_t upTo)
{
    // A live fill asked for after the clear stays live.
    std::lock_guard<std::mutex> lock(m_liveLock);
    const auto it = m_liveClouds.find(geode);
    if (it != m_liveClouds.end() && it->second.ticket <= upTo) {
        m_liveClouds.erase(it);
    }
}

// Keeps the latest paints in a ring, where the oldest sample is overwritten once the array is
// full.
void ASGLWidget::notePaintCost(double ms, std::size_t pointsDrawn, std::size_t livePointsDrawn)
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    m_paintCosts[m_paintCostNext] = {ms, pointsDrawn};
    m_paintCostNext = (m_paintCostNext + 1) % (sizeof(m_paintCosts) / sizeof(m_paintCosts[0]));
    // The min stops the unsigned subtraction from wrapping: 100 drawn with 30 live leaves 70, and
    // 100 with 120 leaves 0.
    m_otherPointsDrawn = pointsDrawn - std::min(livePointsDrawn, pointsDrawn);
}

// For callers that do not hold m_liveLock; calling it with the lock held would deadlock.
double ASGLWidget::paintCostPerPoint() const
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    return paintCostPerPointLocked();
}

// Returns the dearest cost in the ring, not the average, so one slow paint counts until it is
// overwritten. Samples of 10 ms for 1,000,000 points and 6 ms for 200,000 points give 0.00003 ms
// per point, from the second. Without a sample that drew points the result is 0. The caller must
// hold m_liveLock.
double ASGLWidget::paintCostPerPointLocked() const
{
    double dearest = 0.0;
    for (const PaintCost& cost : m_paintCosts) {
        if (cost.points > 0) {
            dearest = std::max(dearest, cost.ms / static_cast<double>(cost.points));
        }
    }
    return dearest;
}

// Counts the points in view, in total and for the live clouds. Both results are zeroed first, so
// an early return reports nothing drawn.
void ASGLWidget::countDrawnPoints(std::size_t& all, std::size_t& live) const
{
    all = 0;
    live = 0;
    std::lock_guard<std::mutex> lock(m_liveLock);
    // Without live clouds nothing is measured: no need to count.
    const osg::Camera* camera = m_viewer.valid() ? m_viewer->getCamera() : nullptr;
    if (camera == nullptr || m_liveClouds.empty()) {
        return;
    }
    // The view's frustum in world terms: a cloud out of sight costs nothing.
    osg::Polytope frustum;
    frustum.setToUnitFrustum(false, false);  // near and far follow the models
    // Takes the clip cube back to world space: planes transform by the inverse, and view times
    // projection is the inverse of the clip-to-world matrix.
    frustum.transformProvidingInverse(camera->getViewMatrix() * camera->getProjectionMatrix());
    for (const auto& node : m_nodeList) {
        const osg::Geode* geode = node->asGeode();
        // Hidden geodes, those detached from the scene and those without a drawable cost no paint
        // time.
        if (geode == nullptr || geode->getNodeMask() == 0 || geode->getNumParents() == 0 ||
            geode->getNumDrawables() == 0) {
            continue;
        }
        const osg::MatrixList toWorld = geode->getWorldMatrices();
        osg::BoundingSphere bound = geode->getBound();
        if (!toWorld.empty()) {
            // Dividing the length of the scale vector by the root of 3 yields the scale itself
            // when it is uniform: (2, 2, 2) has length 3.46 and gives 2. An uneven scale gives the
            // root mean square of its axes. Only the first path to the root is considered.
            bound = osg::BoundingSphere(bound.center() * toWorld.front(),
                                        static_cast<float>(bound.radius() * toWorld.front().getScale().length() /
                                                           std::sqrt(3.0)));
        }
        // An empty geode has an invalid bound and is passed over as well.
        if (!bound.valid() || !frustum.contains(bound)) {
            continue;
        }
        const osg::Geometry* geometry = geode->getDrawable(0)->asGeometry();
        // Meshes are left out: only geometry whose first primitive set draws points is counted.
        if (geometry == nullptr || geometry->getNumPrimitiveSets() == 0 || geometry->getVertexArray() == nullptr ||
            geometry->getPrimitiveSet(0)->getMode() != osg::PrimitiveSet::POINTS) {
            continue;
        }
        const std::size_t n = geometry->getVertexArray()->getNumElements();
        all += n;
        if (m_liveClouds.count(geode) != 0) {
            live += n;
        }
    }
}

std::uint64_t ASGLWidget::lastFillTicket() const { return m_fillWorker->lastTicket(); }

// Converts on the fill worker, so the calling thread does not wait. A non-empty quality list
// selects the quality colouring, and showColor and the colour are then unused. A null cloud does
// nothing here, whereas updatePointCloudGeode still notes showColor.
void ASGLWidget::fillPointCloudGeodeOnWorker(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                             bool showColor, bool lightOn, const float* colour,
                                             std::vector<float> quality, std::function<void()> installed)
{
    if (modelGeometry(geode.get()) == nullptr || !cloud) {
        return;
    }
    // Read now, because the job runs later, when the caller's colour pointer may no longer be
    // valid.
    const osg::Vec4f modelColour = modelColourFrom(colour);
    const osg::Geode* key = geode.get();
    m_fillWorker->post(key, [this, geode, cloud = std::move(cloud), showColor, lightOn, modelColour,
                             quality = std::move(quality), installed = std::move(installed)](std::uint64_t ticket) mutable {
        ArrayFill fill;
        fill.ticket = ticket;
        // Computed when the job runs, so it reflects the paint costs known by then. A negative
        // count is raised to 0 before the cast, which would otherwise turn it into a huge number.
        const int stride =
            liveStrideFor(geode.get(), static_cast<std::size_t>(std::max(cloud->GetPointCount(), 0)), ticket);
        fill.arrays = std::make_shared<ModelArrays>(
            quality.empty() ? convertPointCloud(*cloud, showColor, lightOn, modelColour, stride)
                            : convertQualityCloud(*cloud, lightOn, quality,
                                                  static_cast<float>(m_qualityMaximum.load()), stride));
        fill.installed = std::move(installed);
        // Runs under the worker's lock, so a cancel either comes before it
        // (nothing is handed over) or after it (it drops the hand-over).
        return FillWorker::Delivery([this, geode, fill = std::move(fill)]() mutable {
            // Goes to handOverFill and not to handOver, which would take a new ticket and
            // supersede the geode's fills.
            handOverFill(geode, std::move(fill));
        });
    });
}

// Converts on the calling thread without a live stride, and handOver then supersedes the fills
// asked for earlier.
void ASGLWidget::updatePointCloudGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                       bool showColor, bool lightOn, const float* colour)
{
    if (modelGeometry(geode.get()) == nullptr) {
        return;
    }
    if (!cloud) {
        // The arrays stay; whether the model shows its colours is still noted.
        setShowColorValue(geode, showColor);
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(convertPointCloud(*cloud, showColor, lightOn, modelColourFrom(colour)));
    handOver(geode, arrays);
}

void ASGLWidget::updatePointCloudGeodeWithQuality(osg::ref_ptr<osg::Geode> geode,
                                                  std::shared_ptr<DIZ::PointCloud> cloud, bool lightOn,
                                                  const std::vector<float>& quality)
{
    if (modelGeometry(geode.get()) == nullptr) {
        return;
    }
    if (!cloud) {
        // Quality clouds count as coloured, so true is noted even though no arrays change.
        setShowColorValue(geode, true);
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(
        convertQualityCloud(*cloud, lightOn, quality, static_cast<float>(m_qualityMaximum.load())));
    handOver(geode, arrays);
}

// A missing mesh leaves the geode as it is, with no colour flag noted.
void ASGLWidget::updateTriMeshGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::TriMesh> mesh,
                                    osg::ref_ptr<osg::Texture2D> texture, unsigned polygonMode, bool showColor,
                                    const float* colour)
{
    if (modelGeometry(geode.get()) == nullptr || !mesh) {
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(
        convertTriMesh(*mesh, texture, polygonMode, showColor, modelColourFrom(colour)));
    handOver(geode, arrays);
}

osg::ref_ptr<osg::Texture2D> ASGLWidget::loadTextureImage(const std::string& path)
{
    return readPictureTexture(path, false);
}

// Repaints in place and keeps the array's length. Geometry whose colours are not a Vec4Array is
// left alone.
void ASGLWidget::setGeometryColor(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& colour)
{
    if (!geometry.valid()) {
        return;
    }
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
    if (colours == nullptr) {
        return;
    }
    // Each entry is written although an overall binding reads just the first, so no old colour
    // remains in the array.
    for (auto& c : *colours) {
        c = colour;
    }
    // One colour for all: bound overall only when there is a colour to use.
    geometry->setColorArray(colours, colours->empty() ? osg::Array::BIND_OFF : osg::Array::BIND_OVERALL);
    geometry->dirtyBound();
}

} // namespace nl
