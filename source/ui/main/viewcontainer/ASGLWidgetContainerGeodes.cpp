// The geode registry, model drawing and the per-geode settings of the view
// container.
#include "ASGLWidgetContainer.h"

#include "AppContext.h"
#include "ASGLWidget.h"
#include "ASGLWidgetContainerRegistry.h"
#include "LogRecord.h"
#include "MarkPool.h"
#include "Matrix4x4.h"
#include "NaloScanConfig.h"
#include "NaloScanModelData.h"
#include "NaloUtil.h"
#include "PointCloud.h"
#include "PyramidInfo.h"
#include "TriMesh.h"
#include "WaitingDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <osg/Texture2D>

namespace {

constexpr unsigned kPolygonFill = 0x1B02;  // GL_FILL

osg::Vec4f toVec4(const QColor& color)
{
    // An invalid colour, such as a default-made QColor, is replaced by default colour 0.
    return toOsgColour(viewrules::toRgba(color.isValid() ? color : viewrules::defaultColor(0)));
}

osg::ref_ptr<osg::Texture2D> textureFrom(const QString& path)
{
    // isFile() is also false for a directory or a missing path; the mesh is then drawn with a null
    // texture.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return nullptr;
    }
    return nl::ASGLWidget::loadTextureImage(path.toStdString());
}

bool onThreadOf(const QObject* object)
{
    // For the container this asks whether the caller is on the GUI thread, since a widget lives
    // there.
    return QThread::currentThread() == object->thread();
}

} // namespace

// ---- registry ----

osg::Geode* ASGLWidgetContainer::getGeode(const QString& name, bool create)
{
    // A known name gives back its existing geode, so drawing twice under one name reuses the node.
    // The pointer is not owned by the caller; whoever keeps it beyond the call needs a ref_ptr.
    auto it = m_registry->geodes.constFind(name);
    if (it != m_registry->geodes.constEnd()) {
        return it.value().get();
    }
    if (!create || m_glWidget == nullptr) {
        return nullptr;
    }
    osg::ref_ptr<osg::Geode> geode = m_glWidget->addNode();
    if (!geode) {
        return nullptr;
    }
    m_registry->geodes.insert(name, geode);
    // Each change to the geode map is followed by publish(), because withGeode on other threads
    // looks names up in the published copy and not in this map.
    m_registry->publish();
    return geode.get();
}

QStringList ASGLWidgetContainer::geodeNames() const
{
    return m_registry->geodes.keys();
}

bool ASGLWidgetContainer::hasGeode(const QString& name) const
{
    return m_registry->geodes.contains(name);
}

bool ASGLWidgetContainer::isPointCloudGeode(const QString& name) const
{
    // Answers from the bookkeeping that recordDrawn and updateModelPart fill, so a geode that was
    // just added counts neither as a cloud nor as a mesh.
    return m_registry->pointCloudGeodes.contains(name);
}

bool ASGLWidgetContainer::isMeshGeode(const QString& name) const
{
    return m_registry->meshGeodes.contains(name);
}

std::shared_ptr<DIZ::PointCloud> ASGLWidgetContainer::pointCloudOf(const QString& name) const
{
    // An unknown name gives a null pointer; otherwise the caller shares ownership of the cloud
    // with the registry.
    return m_registry->pointClouds.value(name);
}

std::shared_ptr<DIZ::TriMesh> ASGLWidgetContainer::triMeshOf(const QString& name) const
{
    return m_registry->triMeshes.value(name);
}

void ASGLWidgetContainer::addGeode(const QString& name)
{
    getGeode(name, true);
}

// Drops what is booked about a name's content but leaves the geode itself. recordDrawn runs it
// before booking, so a name that turns from cloud to mesh does not stay listed as both.
void ASGLWidgetContainer::forgetName(const QString& name)
{
    m_registry->pointCloudGeodes.remove(name);
    m_registry->meshGeodes.remove(name);
    m_registry->pointClouds.remove(name);
    m_registry->triMeshes.remove(name);
}

void ASGLWidgetContainer::removeGeode(const QString& name, bool redraw)
{
    auto it = m_registry->geodes.find(name);
    if (it == m_registry->geodes.end()) {
        return;
    }
    // This reference keeps the node alive after its map entry is erased, until the view has taken
    // it out of the scene.
    osg::ref_ptr<osg::Geode> geode = it.value();
    m_registry->geodes.erase(it);
    // Published before the node leaves the scene, so that other threads stop finding the name
    // first.
    m_registry->publish();
    forgetName(name);
    if (m_glWidget != nullptr) {
        m_glWidget->removeNode(geode);
        // Passing false lets a caller remove several geodes and redraw once at the end.
        if (redraw) {
            requestRedraw();
        }
    }
}

void ASGLWidgetContainer::showGeode(const QString& name, bool visible)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode == nullptr || m_glWidget == nullptr) {
        return;
    }
    // A node mask of 0 makes osg skip the node while drawing; geometry and registry entry stay, so
    // showing it again needs no new draw.
    geode->setNodeMask(visible ? 1u : 0u);
    m_glWidget->setBoundingBoxVisible(m_display.boundingBoxVisible);
    requestRedraw();
}

void ASGLWidgetContainer::hideAllGeodes()
{
    for (const auto& geode : m_registry->geodes) {
        // The entries stay in the registry, and showGeode can bring each one back.
        geode->setNodeMask(0u);
    }
    requestRedraw();
}

void ASGLWidgetContainer::setCurrentGeode(const QString& name)
{
    // An unknown name is ignored and the previous choice stays; an empty name clears the choice.
    if (name.isEmpty() || m_registry->geodes.contains(name)) {
        m_currentGeode = name;
    }
}

// Empties the registry and publishes that before the view drops its model group, so other threads
// no longer get a geode from here while the nodes go. The destructor runs it too, while the view
// still exists.
void ASGLWidgetContainer::clearAll()
{
    m_registry->geodes.clear();
    m_registry->pointCloudGeodes.clear();
    m_registry->meshGeodes.clear();
    m_registry->pointClouds.clear();
    m_registry->triMeshes.clear();
    m_registry->publish();
    if (m_glWidget != nullptr) {
        m_glWidget->clearModelGroup();
    }
    m_currentGeode.clear();
}

void ASGLWidgetContainer::clearGeode(const QString& name)
{
    // Fills asked for after this call (from the same thread) stay.
    const std::uint64_t fillsBefore = m_glWidget != nullptr ? m_glWidget->lastFillTicket() : 0;
    // On the GUI thread the lambda runs at once, from another thread it is queued. The ticket
    // above is taken before queuing; read inside the lambda, it would also cover fills asked for
    // in the meantime.
    QMetaObject::invokeMethod(
        this,
        [this, name, fillsBefore] {
            osg::Geode* geode = getGeode(name, false);
            if (geode != nullptr && m_glWidget != nullptr) {
                m_glWidget->clearGeodeVertices(geode, fillsBefore);
            }
        },
        Qt::AutoConnection);
}

void ASGLWidgetContainer::dropPendingDraws(const QString& name)
{
    // Noted even when the name has no geode yet, since that is the very case in which withGeode
    // leaves a draw queued; the changed count makes that draw return. Draws already handed to the
    // view are dropped separately below.
    m_registry->noteDrop(name);
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        m_glWidget->dropPendingDraws(geode);
    }
}

void ASGLWidgetContainer::withGeode(const QString& name, std::function<void(osg::Geode*)> fn)
{
    if (m_glWidget == nullptr) {
        return;
    }
    if (onThreadOf(this)) {
        if (osg::Geode* geode = getGeode(name, true)) {
            // The raw pointer is good for the length of this call; a function that goes on using
            // the geode later must take its own reference, as drawModelWithQuality does.
            fn(geode);
        }
        return;
    }
    // Holding a reference keeps the geode alive during fn, even if the GUI thread removes the name
    // meanwhile.
    osg::ref_ptr<osg::Geode> geode = m_registry->publishedGeode(name);
    if (geode) {
        fn(geode.get());
        return;
    }
    // Read before queuing and compared again on the GUI thread: if it was 2 here and
    // dropPendingDraws has since made it 3, the queued draw is given up and no geode is created
    // for it.
    const unsigned long long drops = m_registry->dropsOf(name);
    QMetaObject::invokeMethod(
        this,
        [this, name, fn, drops] {
            if (m_registry->dropsOf(name) != drops) {
                return;  // dropped before the GUI thread got to it
            }
            if (osg::Geode* g = getGeode(name, true)) {
                fn(g);
            }
        },
        Qt::QueuedConnection);
}

// ---- model drawing ----

ASGLWidgetContainer::DrawnKind ASGLWidgetContainer::convertModel(const QString& name, osg::Geode* geode,
                                                                 const NaloScanModelData& model, bool showColor,
                                                                 bool lightOn, const viewrules::Rgba& colour,
                                                                 const QString& texturePath,
                                                                 const std::vector<float>& qualities)
{
    // The mesh wins when a record has both kinds. A record with neither returns None and leaves
    // the geode as it was. The function runs on whatever thread called it, loading the texture
    // included, and touches no registry data, so the caller has to book the result on the GUI
    // thread.
    if (model.triMesh) {
        // One geode holds one geometry: a record with both draws its mesh.
        if (model.pointCloud) {
            NL_INFO << "ASGLWidgetContainer " << name.toStdString()
                    << ": record holds a point cloud and a mesh, the point cloud is not drawn";
        }
        m_glWidget->updateTriMeshGeode(geode, model.triMesh, textureFrom(texturePath), kPolygonFill, showColor,
                                       colour.data());
        return DrawnKind::Mesh;
    }
    if (model.pointCloud) {
        // With qualities given, showColor and colour are not used; without them the cloud gets the
        // plain fill. The mesh branch above uses neither the qualities nor lightOn.
        if (qualities.empty()) {
            m_glWidget->updatePointCloudGeode(geode, model.pointCloud, showColor, lightOn, colour.data());
        } else {
            m_glWidget->updatePointCloudGeodeWithQuality(geode, model.pointCloud, lightOn, qualities);
        }
        return DrawnKind::PointCloud;
    }
    return DrawnKind::None;
}

void ASGLWidgetContainer::recordDrawn(const QString& name, osg::Geode* geode, const NaloScanModelData& model,
                                      DrawnKind kind)
{
    // Nothing was converted, so the geode still shows its former content and the old entries must
    // stay.
    if (kind == DrawnKind::None) {
        return;
    }
    // Clears both kinds first, so a name drawn as a cloud and now as a mesh ends up in the mesh
    // maps alone.
    forgetName(name);
    if (kind == DrawnKind::Mesh) {
        m_registry->meshGeodes.insert(name, geode);
        m_registry->triMeshes.insert(name, model.triMesh);
    } else {
        m_registry->pointCloudGeodes.insert(name, geode);
        m_registry->pointClouds.insert(name, model.pointCloud);
    }
}

void ASGLWidgetContainer::drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                                    bool lightOn, QColor color, const QString& texturePath)
{
    // Draws in a fixed order on the GUI thread: find or make the geode, convert on a worker behind
    // the dialog, install the queued geometry, book it, then apply the display settings. Settings
    // applied before the geometry is in would miss it.
    if (m_glWidget == nullptr || !model) {
        return;
    }
    const viewrules::Rgba colour = viewrules::toRgba(color.isValid() ? color : viewrules::defaultColor(0));
    // The geode is resolved here, on the GUI thread; the worker only converts.
    osg::ref_ptr<osg::Geode> geode = getGeode(name, true);
    if (!geode) {
        return;
    }
    QWidget* dialogParent = appctx::mainWindow() != nullptr ? appctx::mainWindow() : static_cast<QWidget*>(this);
    const bool mesh = static_cast<bool>(model->triMesh);
    NL_INFO << (mesh ? "start drawDIZTriMesh...." : "start drawDIZPointCloud....");
    DrawnKind kind = DrawnKind::None;
    {
        WaitingDialog dialog(dialogParent, QString());
        // The geode and model are captured by value and so stay alive during the work. kind is
        // captured by reference and read after this call, so asyncProcessing must not return
        // before the worker function has finished.
        NaloUtil::asyncProcessing(&dialog, [this, geode, model, showColor, lightOn, colour, texturePath, name,
                                            &kind](WaitingDialog*) {
            kind = convertModel(name, geode.get(), *model, showColor, lightOn, colour, texturePath, {});
            return kind != DrawnKind::None;
        });
    }
    NL_INFO << (mesh ? "end drawDIZTriMesh." : "end drawDIZPointCloud.");
    // The worker's geometry waits in the view's queue; install it before the
    // settings are applied to it.
    QCoreApplication::sendPostedEvents(m_glWidget, QEvent::MetaCall);
    // A missing name yields a null reference, and a name removed and added again yields another
    // geode; both differ from the one drawn, so nothing gets booked under the wrong node.
    if (m_registry->geodes.value(name) != geode) {
        return;  // removed while the dialog ran
    }
    recordDrawn(name, geode.get(), *model, kind);

    // The stored display state is applied once more, so the new geometry follows choices made
    // before it was drawn.
    m_glWidget->setBoundingBoxVisible(m_display.boundingBoxVisible);
    setGridVisible(m_display.gridVisible, name);
    setShowBackColor(m_display.showBackColor);
    setDisplayMode(m_display.displayMode);
    setModelMaterialMask(m_display.materialMaskType);
    setModelColorMask(m_display.colorMaskType);
    setCurrentGeode(name);
    m_glWidget->setPixelScale(width());
    applyLightingDirection();
    // A full draw ends the light adjustment: the handle is hidden and its action unchecked, if
    // there is such an action.
    setLightDirectionButtonVisible(false);
    if (QAction* lightAction = appctx::mainAction(321)) {
        lightAction->setChecked(false);
    }
}

// Takes the light direction from the configuration. An empty entry applies the default and writes
// it back, so the next call finds a text; a text that cannot be parsed leaves both the view and
// m_lightDirection as they were. The view must exist, which drawModel checks at its start.
void ASGLWidgetContainer::applyLightingDirection()
{
    const QString text = NaloScanConfig::getLightingDirection();
    if (text.isEmpty()) {
        m_glWidget->setLightDirection(viewrules::kDefaultLightX, viewrules::kDefaultLightY);
        NaloScanConfig::setLightingDirection(
            viewrules::lightingDirectionText(viewrules::kDefaultLightX, viewrules::kDefaultLightY));
        m_lightDirection = {viewrules::kDefaultLightX, viewrules::kDefaultLightY};
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (viewrules::parseLightingDirection(text, x, y)) {
        m_lightDirection = {x, y};
        m_glWidget->setLightDirection(x, y);
    }
}

// The shorter counterpart of the settings block in drawModel, run after each booking of
// drawModelWithQuality. It leaves the grid, current geode, pixel scale and light alone, so
// repeated live draws do not close the light handle or change the current geode.
void ASGLWidgetContainer::applyDisplayAfterLiveDraw()
{
    if (m_glWidget == nullptr) {
        return;
    }
    m_glWidget->setBoundingBoxVisible(m_display.boundingBoxVisible);
    setShowBackColor(m_display.showBackColor);
    setDisplayMode(m_display.displayMode);
    setModelMaterialMask(m_display.materialMaskType);
    setModelColorMask(m_display.colorMaskType);
    requestRedraw();
}

void ASGLWidgetContainer::drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                               bool showColor, bool lightOn, QColor color,
                                               const QString& texturePath, const std::vector<float>& qualities)
{
    if (m_glWidget == nullptr || !model) {
        return;
    }
    const viewrules::Rgba colour = viewrules::toRgba(color.isValid() ? color : viewrules::defaultColor(0));
    // Asked for on another thread: a live draw, also when the geode is not
    // published yet and the draw waits for the GUI thread to make it.
    const bool live = !onThreadOf(this);
    // Three routes lead from here. A cloud without a mesh from another thread goes to the view's
    // fill worker; a mesh from another thread is converted where this lambda runs and booked
    // through the event queue; a call on the GUI thread converts and books at once.
    withGeode(name, [this, name, model, showColor, lightOn, colour, texturePath, qualities, live](osg::Geode* geode) {
        // The raw pointer is valid during this call, but the booking may run later, so it holds
        // its own reference.
        osg::ref_ptr<osg::Geode> drawn = geode;
        // Makes the booking step for a given kind. The fill worker needs it before the conversion
        // starts, while the other route knows the kind only afterwards.
        auto bookAs = [this, name, drawn, model](DrawnKind kind) {
            return [this, name, drawn, model, kind] {
                if (m_registry->geodes.value(name) != drawn) {
                    return;  // removed or replaced meanwhile
                }
                recordDrawn(name, drawn.get(), *model, kind);
                applyDisplayAfterLiveDraw();
            };
        };
        // A live cloud from another thread (the scan engine's) is converted
        // on the view's fill worker, neither on the caller's thread nor on
        // the GUI thread; the bookkeeping follows the arrays into the view.
        if (live && model->pointCloud && !model->triMesh) {
            // The kind can be fixed in advance because the test above ensured a cloud and no mesh.
            m_glWidget->fillPointCloudGeodeOnWorker(drawn, model->pointCloud, showColor, lightOn, colour.data(),
                                                    qualities, bookAs(DrawnKind::PointCloud));
            return;
        }
        const DrawnKind kind = convertModel(name, geode, *model, showColor, lightOn, colour, texturePath, qualities);
        auto book = bookAs(kind);
        // Registry maps change on the GUI thread, so any other thread queues the booking.
        if (onThreadOf(this)) {
            book();
        } else {
            QMetaObject::invokeMethod(this, book, Qt::QueuedConnection);
        }
    });
}

void ASGLWidgetContainer::drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                               bool showColor, bool lightOn, int colorType,
                                               const QString& texturePath, const std::vector<float>& qualities)
{
    // Differs from the overload above in taking a default colour's number instead of a colour.
    drawModelWithQuality(name, std::move(model), showColor, lightOn, viewrules::defaultColor(colorType), texturePath,
                         qualities);
}

void ASGLWidgetContainer::updateModelPart(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                          const std::vector<int>& indices)
{
    // Refreshes geometry that is already there, so an unknown name is ignored and not created.
    osg::Geode* geode = getGeode(name, false);
    if (geode == nullptr || m_glWidget == nullptr || !model) {
        return;
    }
    if (model->pointCloud) {
        m_glWidget->refreshPointCloudVertices(geode, model->pointCloud, indices);
        // Booked again because the caller may pass another model object than the one drawn first;
        // pointCloudOf then returns the newer one.
        m_registry->pointCloudGeodes.insert(name, geode);
        m_registry->pointClouds.insert(name, model->pointCloud);
    }
    if (model->triMesh) {
        m_glWidget->refreshTriMeshVertices(geode, model->triMesh, indices);
        m_registry->meshGeodes.insert(name, geode);
        m_registry->triMeshes.insert(name, model->triMesh);
    }
    m_glWidget->setBoundingBoxVisible(m_display.boundingBoxVisible);
    requestRedraw();
}

void ASGLWidgetContainer::drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& points,
                                           const QColor& color)
{
    // Creates the geode when missing but books no cloud for it, so pointCloudOf does not return
    // these points.
    if (osg::Geode* geode = (m_glWidget != nullptr ? getGeode(name, true) : nullptr)) {
        m_glWidget->drawDetectedPoints(geode, points, toVec4(color));
    }
}

void ASGLWidgetContainer::drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& vertices,
                                              const std::vector<unsigned>& indices, const QColor& color)
{
    osg::Geode* geode = m_glWidget != nullptr ? getGeode(name, true) : nullptr;
    if (geode == nullptr) {
        return;
    }
    std::vector<osg::Vec3f> corners;
    corners.reserve(vertices.size());
    for (const DIZ::Vector3& v : vertices) {
        // Order and count are kept, so the triangle indices fit corners just as they fit vertices.
        corners.emplace_back(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
    }
    m_glWidget->drawDetectedFaces(geode, corners, indices, toVec4(color));
}

// ---- scan marks and labelled spheres ----

void ASGLWidgetContainer::drawMarks(const QString& name, const nl::MarkRecord& record, bool showIds, bool depthTest)
{
    // Captures a copy of the record, because withGeode may run this later on the GUI thread, when
    // the caller's reference is gone.
    withGeode(name, [this, record, showIds, depthTest](osg::Geode* geode) {
        m_glWidget->drawMarks(geode, record, showIds, depthTest);
    });
}

void ASGLWidgetContainer::drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                               const std::vector<DIZ::Vector3>& normals, int kind)
{
    withGeode(name, [this, positions, normals, kind](osg::Geode* geode) {
        // An empty list draws nothing and leaves the geode's content alone, though withGeode may
        // already have created the geode.
        if (!positions.empty()) {
            m_glWidget->drawMarksWithNormal(geode, positions, normals, kind);
        }
    });
}

void ASGLWidgetContainer::drawMarksWithoutNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                                  bool depthTest)
{
    withGeode(name, [this, positions, depthTest](osg::Geode* geode) {
        if (!positions.empty()) {
            m_glWidget->drawMarksWithoutNormal(geode, positions, depthTest);
        }
    });
}

void ASGLWidgetContainer::clearCurrentMarks()
{
    if (m_glWidget != nullptr) {
        m_glWidget->clearMarks();
    }
}

void ASGLWidgetContainer::resetMarks()
{
    if (m_glWidget != nullptr) {
        m_glWidget->resetMarks();
    }
}

void ASGLWidgetContainer::showMarks(bool visible)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setMarksVisible(visible);
    }
}

void ASGLWidgetContainer::drawLabelSpheres(const std::vector<DIZ::Vector3>& positions, QColor color,
                                           const DIZ::Matrix4x4& transform)
{
    if (m_glWidget == nullptr) {
        return;
    }
    // Validity is tested here because toVec4 would turn an invalid colour into default colour 0
    // instead of this green.
    const osg::Vec4f colour = color.isValid() ? toVec4(color) : osg::Vec4f(0.2f, 0.9f, 0.2f, 1.0f);
    osg::Matrixd matrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Copies the transpose, as osg multiplies row vectors from the left: element (0, 3) of
            // transform goes to (3, 0), where osg keeps the x translation.
            matrix(c, r) = transform(r, c);
        }
    }
    // Labels count from 1 within each call, so three positions read "1", "2" and "3". A second
    // call starts at "1" again and adds to the spheres already there.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const DIZ::Vector3& p = positions[i];
        osg::ref_ptr<nl::SphereGeode> sphere;
        m_glWidget->addSphereGeode(sphere,
                                   osg::Vec3f(static_cast<float>(p.x), static_cast<float>(p.y),
                                              static_cast<float>(p.z)),
                                   colour, std::to_string(i + 1), matrix);
        // The view hands the new node back through the reference; it is kept because
        // clearLabelSpheres needs it for removal.
        if (sphere) {
            m_registry->labelNodes.append(sphere);
        }
    }
}

void ASGLWidgetContainer::clearLabelSpheres()
{
    if (m_glWidget != nullptr) {
        for (const auto& sphere : m_registry->labelNodes) {
            m_glWidget->removeSphereGeode(sphere);
        }
    }
    // Emptied after the loop, which still needs the nodes, and also when there is no view.
    m_registry->labelNodes.clear();
}

int ASGLWidgetContainer::labelSphereCount() const
{
    return m_registry->labelNodes.size();
}

// ---- frame pyramids ----

void ASGLWidgetContainer::drawPyramids(const std::vector<nl::PyramidInfo>& pyramids)
{
    // The pyramid calls go straight to the view and leave the registry alone; single pyramids are
    // removed or highlighted by frame id.
    if (m_glWidget != nullptr) {
        m_glWidget->drawPyramids(pyramids);
    }
}

void ASGLWidgetContainer::addPyramid(const nl::PyramidInfo& pyramid)
{
    if (m_glWidget != nullptr) {
        m_glWidget->addPyramid(pyramid);
    }
}

void ASGLWidgetContainer::removePyramid(int frameId)
{
    if (m_glWidget != nullptr) {
        m_glWidget->removePyramid(frameId);
    }
}

void ASGLWidgetContainer::highlightPyramid(int frameId)
{
    if (m_glWidget != nullptr) {
        m_glWidget->selectPyramid(frameId);
    }
}

void ASGLWidgetContainer::clearPyramidHighlight()
{
    if (m_glWidget != nullptr) {
        m_glWidget->resetPyramidStates();
    }
}

void ASGLWidgetContainer::showPyramids(bool visible)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setPyramidsVisible(visible);
    }
}

// ---- per-geode settings ----

void ASGLWidgetContainer::setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix)
{
    osg::Geode* geode = getGeode(name, false);
    // A missing geode is logged here and in resetGeodeMatrix, while the other per-geode setters
    // pass over it silently or return false.
    if (geode == nullptr) {
        NL_ERROR << "ASGLWidgetContainer setGeodeMatrix Fail : getGeode is nullptr!";
        return;
    }
    if (m_glWidget != nullptr) {
        m_glWidget->setGeodeMatrix(geode, matrix);
    }
}

void ASGLWidgetContainer::resetGeodeMatrix(const QString& name)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode == nullptr) {
        NL_ERROR << "ASGLWidgetContainer resetGeodeMatrix Fail : getGeode is nullptr!";
        return;
    }
    if (m_glWidget != nullptr) {
        m_glWidget->resetGeodeMatrix(geode);
    }
}

void ASGLWidgetContainer::setGeodeDepthTest(const QString& name, bool on)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        m_glWidget->setDepthTest(geode, on);
    }
}

void ASGLWidgetContainer::prepareGeodeDepthTest(const QString& name, bool on)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        m_glWidget->prepareDepthTest(geode, on);
    }
}

bool ASGLWidgetContainer::setGeodeLightColor(const QString& name, const QColor& color)
{
    osg::Geode* geode = getGeode(name, false);
    // False means no such geode, no view, or a refusal by the view. An invalid colour is sent as
    // default colour 0.
    return geode != nullptr && m_glWidget != nullptr && m_glWidget->setLightColor(geode, toVec4(color));
}

bool ASGLWidgetContainer::setGeodeLightOn(const QString& name, bool on)
{
    osg::Geode* geode = getGeode(name, false);
    return geode != nullptr && m_glWidget != nullptr && m_glWidget->setLightOn(geode, on);
}

bool ASGLWidgetContainer::setGeodeColor(const QString& name, const QColor& color)
{
    // Vertex colours are turned off and the light on before the colour is set, so that the one
    // colour takes their place. The result reports the last step alone.
    setGeodeShowVertexColor(name, false);
    setGeodeLightOn(name, true);
    return setGeodeLightColor(name, color);
}

void ASGLWidgetContainer::setGeodeColorMask(const QString& name, int value)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        // Any value other than 0, negative ones included, switches the mask on.
        m_glWidget->setModelColorMask(geode, value != 0);
    }
}

void ASGLWidgetContainer::setGeodeMaterialMask(const QString& name, int value)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        m_glWidget->setModelMaterialMask(geode, value != 0);
    }
}

bool ASGLWidgetContainer::setGeodePointSize(const QString& name, float size)
{
    // The view's setter writes twice its argument into "pointSize".
    return setGeodePointSizeUniform(name, size / 2.0f);
}

bool ASGLWidgetContainer::setGeodePointSizeUniform(const QString& name, float size)
{
    osg::Geode* geode = getGeode(name, false);
    // The size goes to the view unhalved, so 6 here ends up as 12 in "pointSize".
    return geode != nullptr && m_glWidget != nullptr && m_glWidget->setPointSize(geode, size);
}

void ASGLWidgetContainer::setGeodePointStyle(const QString& name, int size, bool sprite)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        // Without sprite a null texture is passed. The size is handed on as given, not halved as
        // in setGeodePointSize.
        m_glWidget->setPointStyle(geode, size, sprite ? m_glWidget->discSpriteTexture() : nullptr);
    }
}

void ASGLWidgetContainer::setGeodeRenderBin(const QString& name, int bin)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode != nullptr && m_glWidget != nullptr) {
        // osg draws bins in ascending order, so a geode in bin 11 comes after one in bin 10.
        m_glWidget->setRenderBin(geode, bin);
    }
}

bool ASGLWidgetContainer::setGeodeShowVertexColor(const QString& name, bool show)
{
    osg::Geode* geode = getGeode(name, false);
    return geode != nullptr && m_glWidget != nullptr && m_glWidget->setShowVertexColor(geode, show);
}
