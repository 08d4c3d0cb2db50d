/*
 * Translates document changes and user commands into drawing calls on a view container, reading
 * the data through a RenderSource. A change enters through a slot, is queued if another drawing is
 * running, and otherwise passes through runBusy to load, which switches the visible geode, and to
 * the virtual render, for which renderModelType does the shared model drawing. The geode names are
 * the state that ties these steps together: an empty name tells load to draw, as does a set dirty
 * flag for the model types. A draw can run a nested event loop, so m_container has to be tested
 * again after it.
 */
#include "NaloRenderer.h"

#include "IViewContainer.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloScanModelData.h"
#include "RenderSource.h"
#include "RendererHost.h"

#include "PointCloud.h"
#include "PyramidInfo.h"
#include "TriMesh.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaType>
#include <QMutexLocker>
#include <QUuid>

// A missing host and an id without an action both read as unchecked, so callers need no null test
// of their own.
bool IRendererHost::isChecked(const IRendererHost* host, int id)
{
    QAction* action = host != nullptr ? host->action(id) : nullptr;
    return action != nullptr && action->isChecked();
}

namespace {

// The common start of the pyramid pictures' paths; made once per drawing.
std::string pyramidPictureBase(bool colorModel)
{
    return QCoreApplication::applicationDirPath().toStdString() + (colorModel ? "/res/pic/img_color_"
                                                                              : "/res/pic/img_white_");
}

// The pyramid of one frame's display state, pictures under pictureBase.
nl::PyramidInfo pyramidOf(int frameIndex, const FrameDisplayState& state, const std::string& pictureBase)
{
    // The frame index becomes the pyramid's id, and removeFramePyramid and selectFramePyramids
    // later address the pyramid by that same number.
    nl::PyramidInfo info;
    info.id = frameIndex;
    info.enabled = true;
    info.selected = state.selected;
    info.drawType = 0;
    // For a model without colour the base ends in img_white_, so the selected picture becomes
    // img_white_select.png in /res/pic under the application directory.
    info.normalPicture = pictureBase + "normal.png";
    info.selectPicture = pictureBase + "select.png";
    info.disablePicture = pictureBase + "disable.png";
    info.hoverPicture = pictureBase + "hover.png";
    // The view's matrix is the transpose of the geometry library's.
    const double* v = state.pose.GetValues();
    // Each group of four arguments takes every fourth value, which swaps rows and columns: v[3],
    // v[7] and v[11] end up as arguments 13, 14 and 15. Passing v in its stored order would give
    // the pyramid a wrong pose.
    info.pose.set(v[0], v[4], v[8], v[12], v[1], v[5], v[9], v[13], v[2], v[6], v[10], v[14], v[3], v[7], v[11],
                  v[15]);
    return info;
}

} // namespace

NaloRenderer::NaloRenderer(NaloDocument* document, IViewContainer* container, std::unique_ptr<RenderSource> source)
    : QObject(nullptr), m_document(document), m_container(container), m_source(std::move(source))
{
    // m_source must never stay null, because source() and the drawing methods dereference it
    // without a test.
    if (!m_source) {
        m_source = std::make_unique<DocumentRenderSource>(document);
    }
    NL_INFO << static_cast<const void*>(this) << "NaloRenderer ";
    // Qt needs these types registered by name before it can carry them as arguments of queued
    // signal connections.
    qRegisterMetaType<ModelDataType>("ModelDataType");
    qRegisterMetaType<DetectType>("DetectType");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    // A renderer without a document is allowed; it just receives no change notices.
    if (document != nullptr) {
        connect(document, &NaloDocument::signalDataChanged, this, &NaloRenderer::slotModelChanged);
        connect(document, qOverload<ModelDataType, std::vector<int>>(&NaloDocument::signalDataChangedByIndexs), this,
                &NaloRenderer::slotModelChangedByIndexs);
        connect(document, &NaloDocument::signalDetectChanged, this, &NaloRenderer::slotDataDetected);
    }
    connectSelectionSignal();
}

// Both calls still talk to the container, which is held as a raw pointer. It must therefore
// outlive the renderer or be taken away first with setContainer(nullptr).
NaloRenderer::~NaloRenderer()
{
    clearGeodes();
    clearPyramids();
    qDebug() << "~NaloRenderer end";
}

QString NaloRenderer::newGeodeName()
{
    return QUuid::createUuid().toString();
}

bool NaloRenderer::actionChecked(int id) const
{
    return IRendererHost::isChecked(m_host, id);
}

// Calls may nest, and only the one that brings the depth back to 0 works off the queue. For
// example, slotModelChanged raises the depth to 1 and the load inside it to 2; when load ends the
// depth is 1 and the notices keep waiting until the slot's own work is done.
void NaloRenderer::runBusy(const std::function<void()>& work)
{
    ++m_busyDepth;
    work();
    --m_busyDepth;
    if (m_busyDepth > 0) {
        return;
    }
    // Notices that came in while busy run now, in order; a notice may
    // itself be busy and queue more.
    while (!m_pendingNotices.empty() && m_busyDepth == 0) {
        // The notice is moved out and erased before it runs, because running it can append to the
        // same vector or start a nested runBusy that empties it. In the nested case the remaining
        // notices run there, still in order, and this loop then finds the queue empty.
        std::function<void()> notice = std::move(m_pendingNotices.front());
        m_pendingNotices.erase(m_pendingNotices.begin());
        notice();
    }
}

// True means the notice was queued and the caller must return at once. The callers pass a lambda
// that calls themselves again with the same arguments, so the later run repeats all their checks
// against the state of that moment. The lambda has to hold its arguments by value, since the
// original call is long over by then.
bool NaloRenderer::deferWhileBusy(std::function<void()> notice)
{
    if (m_busyDepth == 0) {
        return false;
    }
    NL_INFO << static_cast<const void*>(this) << " document notice held until the current drawing ends";
    m_pendingNotices.push_back(std::move(notice));
    return true;
}

void NaloRenderer::connectSelectionSignal()
{
    // The link to the previous container goes first, otherwise its selection changes would still
    // be passed on after a switch.
    QObject::disconnect(m_selectionConnection);
    // The real container is a QObject with this signal; stand-ins may not be.
    QObject* object = dynamic_cast<QObject*>(m_container);
    // The signal is looked up by its text signature at run time, as IViewContainer itself is not
    // known to be a QObject. A null container fails the cast and leaves the renderer unconnected.
    // The connection joins signal to signal, so the count is passed on without a slot in between.
    if (object != nullptr && object->metaObject()->indexOfSignal("signalModelSelectedChanged(uint)") >= 0) {
        m_selectionConnection = connect(object, SIGNAL(signalModelSelectedChanged(uint)), this,
                                        SIGNAL(signalModelSelectedChanged(uint)), Qt::UniqueConnection);
    }
}

// Moves the renderer to another container, or to none when null is given. Nothing is drawn here;
// the names are emptied, so the next load of a model type draws it afresh.
void NaloRenderer::setContainer(IViewContainer* container)
{
    if (container == m_container) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    // This has to run before the pointer changes, because the names belong to geodes of the old
    // container. clearGeodes does not lock m_mutex itself, which matters as a QMutex is not
    // recursive by default.
    clearGeodes();
    m_container = container;
    connectSelectionSignal();
}

void NaloRenderer::active(bool on)
{
    // An activation asked for while a draw waits (from its nested event
    // loop) follows once that draw has returned.
    if (deferWhileBusy([this, on]() { active(on); })) {
        return;
    }
    // Plain copies for the log lines; scene keeps naming the container that was bound at the start
    // even if it is lost on the way.
    const void* self = this;
    const void* scene = m_container;
    if (on == m_active) {
        NL_INFO << self << " scene: " << scene << " isActive: " << m_active << " <<----->> active no changed, return ";
        return;
    }
    NL_INFO << self << " scene: " << scene << (on ? " ----->> active" : " <<----- inactive");
    runBusy([this, on, self, scene]() {
        if (m_container != nullptr) {
            // Redrawing is held off while the geodes change and is switched on again below, before
            // the camera is moved.
            m_container->setRedrawEnabled(false);
        }
        // m_active still has its old value here. A load made from onActive(true) therefore gets no
        // further than storing the type, and real drawing at this point has to go through render.
        onActive(on);
        if (on) {
            emit sigRenderChanged(m_modelDataType);
        } else {
            // The selection ends before the geodes are removed, while the tool still has its model
            // in the container.
            endSelect();
            NL_INFO << self << " scene: " << scene << " <<----- inactive clearGeode";
            clearGeodes();
        }
        if (m_container != nullptr) {
            m_container->setRedrawEnabled(true);
            m_container->home();
        }
        // Set last, so that a repeated request is recognised as unchanged only after the switch
        // has gone through.
        m_active = on;
    });
}

void NaloRenderer::load(ModelDataType type, bool endSelection, bool homeCamera)
{
    // Loading frames while frames are already the current type does nothing at all: no redraw, no
    // camera move and no signal.
    if (m_container == nullptr || (type == ModelData::Frames && m_modelDataType == ModelData::Frames)) {
        return;
    }
    runBusy([this, type, endSelection, homeCamera]() {
        if (endSelection) {
            // The type is still the old one here, so endSelect decides about the light by the mode
            // that is being left. Storing the new type first would change that decision.
            endSelect();
            if (!m_overlayGeode.isEmpty()) {
                m_container->removeGeode(m_overlayGeode, true);
                m_overlayGeode.clear();
            }
        }
        // An inactive renderer only remembers the type, and drawing is left to activation.
        m_modelDataType = type;
        if (!m_active) {
            return;
        }
        NL_INFO << "[render] rendering loading begin, switch mode: " << static_cast<int>(type);
        QElapsedTimer timer;
        timer.start();
        // Everything is hidden first and a single geode is shown afterwards, so the order of these
        // steps decides what remains visible. The overlay is left out on purpose of this list, as
        // drawDetectionOverlay calls load with its new overlay already in place.
        for (const QString* name : {&m_previewCacheGeode, &m_framesViewGeode, &m_pointCloudGeode, &m_meshGeode,
                                    &m_texturedMeshGeode}) {
            m_container->showGeode(*name, false);
        }
        for (const auto& entry : m_frameGeodes) {
            m_container->showGeode(entry.second, false);
        }
        m_container->showGeode(m_playbackGeode, false);
        m_container->showGeode(m_markerGeode, false);
        if (type == ModelData::Markers) {
            m_container->hideAllGeodes();
        }
        const QString* typeGeode = modelGeode(type);
        if (typeGeode != nullptr) {
            // typeGeode points at the member and not at a copy, so the name that render stores is
            // the one shown below. The dirty flag covers a geode that exists but was drawn with an
            // old vertex colour setting.
            if (typeGeode->isEmpty() || m_dirty[static_cast<std::size_t>(type)]) {
                render(type);
            }
            // The draw may have lost the container in a nested event loop.
            if (m_container != nullptr) {
                m_container->showGeode(*typeGeode, true);
                m_container->setCurrentGeode(*typeGeode);
            }
        } else if (type == ModelData::Frames) {
            // Frames and markers have no dirty flag, so an existing geode is shown again as it is.
            if (m_framesViewGeode.isEmpty()) {
                render(type);
            }
            if (m_container != nullptr) {
                m_container->showGeode(m_framesViewGeode, true);
            }
        } else if (type == ModelData::Markers) {
            if (m_markerGeode.isEmpty()) {
                render(type);
            }
            if (m_container != nullptr) {
                m_container->showGeode(m_markerGeode, true);
            }
        }
        if (homeCamera && m_container != nullptr) {
            m_container->home();
        }
        emit sigRenderChanged(type);
        NL_INFO << "[render] rendering loading time: " << static_cast<long long>(timer.elapsed());
    });
}

void NaloRenderer::slotModelChanged(ModelDataType type)
{
    if (deferWhileBusy([this, type]() { slotModelChanged(type); })) {
        return;
    }
    runBusy([this, type]() {
        // This makes the changed type the visible one without ending the selection tool or moving
        // the camera.
        load(type, false, false);
        NL_INFO << static_cast<const void*>(this) << " slotModelChanged";
        // load may have run a nested event loop, so the container can be gone by now even if it
        // was there at the start.
        if (!m_active || m_container == nullptr) {
            return;
        }
        m_container->clearSelector();
        // The overlay was built from coordinates of the earlier data and would no longer fit the
        // new model.
        if (!m_overlayGeode.isEmpty()) {
            m_container->removeGeode(m_overlayGeode, true);
            m_overlayGeode.clear();
        }
        // The explicit draw is needed because a document change sets no dirty flag, so load alone
        // could bring back the old geode.
        render(type);
        emit sigSelectEnd();
    });
}

void NaloRenderer::slotModelChangedByIndexs(ModelDataType type, std::vector<int> indices)
{
    if (deferWhileBusy([this, type, indices]() { slotModelChangedByIndexs(type, indices); })) {
        return;
    }
    if (m_active && m_container != nullptr) {
        // Capturing indices by reference works because runBusy runs the work before it returns.
        // The deferred lambda above needs its own copy instead.
        runBusy([this, type, &indices]() { partialUpdate(type, std::move(indices)); });
    }
}

// Updates the existing geode in place and leaves its dirty flag alone. Only point cloud and mesh
// are handled here; other types end with a warning.
void NaloRenderer::partialUpdate(ModelDataType type, std::vector<int> indices)
{
    if (m_container == nullptr) {
        return;
    }
    if (type == ModelData::PointCloud) {
        if (!m_source->hasPointCloud()) {
            NL_WARN << "Document has no point cloud data";
            return;
        }
        auto data = std::make_shared<NaloScanModelData>(m_source->pointCloud(), nullptr);
        m_container->updateModelPart(m_pointCloudGeode, data, indices);
    } else if (type == ModelData::TriMesh) {
        if (!m_source->hasTriMesh()) {
            NL_WARN << "Document has no mesh data";
            return;
        }
        auto data = std::make_shared<NaloScanModelData>(nullptr, m_source->triMesh());
        m_container->updateModelPart(m_meshGeode, data, indices);
    } else {
        NL_WARN << "Unsurport model type in Renderer partial update, modelDataType=: " << static_cast<int>(type);
    }
}

void NaloRenderer::slotDataDetected(ModelDataType type, DetectType detect)
{
    if (deferWhileBusy([this, type, detect]() { slotDataDetected(type, detect); })) {
        return;
    }
    if (!m_active || m_container == nullptr) {
        return;
    }
    // A detect value of -1 asks for the earlier result to be cleared, so no overlay is drawn.
    if (static_cast<int>(detect) == -1) {
        clearSelection();
        return;
    }
    runBusy([this, type]() { drawDetectionOverlay(type); });
}

// Draws the detected points or faces in red as a separate geode above the model. An empty result
// returns early and leaves an earlier overlay standing.
void NaloRenderer::drawDetectionOverlay(ModelDataType type)
{
    const std::set<int> found = m_source->detectResult();
    if (found.empty()) {
        return;
    }
    m_container->removeGeode(m_overlayGeode, true);
    // A fresh name is used for each result, after the earlier overlay has been removed.
    m_overlayGeode = newGeodeName();
    m_container->addGeode(m_overlayGeode);
    // endSelection must be false here, since load would otherwise remove the overlay geode that
    // was just added.
    load(type, false, false);
    if (m_container == nullptr) {
        return;
    }
    const QColor red = QColor::fromRgbF(1.0, 0.0, 0.0, 1.0);
    if (type == ModelData::PointCloud) {
        const std::shared_ptr<DIZ::PointCloud> cloud = m_source->pointCloud();
        if (!cloud) {
            NL_ERROR << "No point cloud data in document.";
            return;
        }
        std::vector<DIZ::Vector3> points;
        points.reserve(found.size());
        const int count = cloud->GetPointCount();
        for (int index : found) {
            // Indices outside the cloud are dropped, so a result that does not match the present
            // cloud cannot read past its end.
            if (index >= 0 && index < count) {
                points.push_back(cloud->GetPointCoord(index));
            }
        }
        m_container->drawResultPoints(m_overlayGeode, points, red);
    } else if (type == ModelData::TriMesh) {
        const std::shared_ptr<DIZ::TriMesh> mesh = m_source->triMesh();
        if (!mesh) {
            NL_ERROR << "No mesh data in document.";
            return;
        }
        std::vector<unsigned> indices;
        indices.reserve(found.size() * 3);
        const int faces = mesh->GetTriangleCount();
        const int vertexCount = mesh->GetVertexCount();
        for (int face : found) {
            if (face < 0 || face >= faces) {
                continue;
            }
            int ids[3];
            mesh->GetTriangleVertexIds(face, ids);
            // One bad vertex id drops the whole face, which keeps the index list a multiple of
            // three.
            if (ids[0] < 0 || ids[1] < 0 || ids[2] < 0 || ids[0] >= vertexCount || ids[1] >= vertexCount ||
                ids[2] >= vertexCount) {
                continue;
            }
            indices.insert(indices.end(), {static_cast<unsigned>(ids[0]), static_cast<unsigned>(ids[1]),
                                           static_cast<unsigned>(ids[2])});
        }
        // Only the vertices in use are sent, each once, and the faces are renumbered to match. A
        // face with the ids 7, 2, 9 gives the sorted set 2, 7, 9 with positions 0, 1, 2, and its
        // indices become 1, 0, 2.
        const std::set<unsigned> used(indices.begin(), indices.end());
        std::unordered_map<unsigned, unsigned> position;
        std::vector<DIZ::Vector3> vertices;
        vertices.reserve(used.size());
        for (unsigned v : used) {
            position[v] = static_cast<unsigned>(vertices.size());
            const DIZ::Vector3 p = mesh->GetVertexCoord(static_cast<int>(v));
            vertices.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
        }
        for (unsigned& index : indices) {
            // Every index has an entry in position, because used was built from this same list;
            // operator[] therefore inserts nothing here.
            index = position[index];
        }
        m_container->drawResultTriangles(m_overlayGeode, vertices, indices, red);
    }
    m_container->showGeode(m_overlayGeode, true);
}

// Draws into the existing geode, or makes and names one first. When the data are missing it
// returns with the dirty flag unchanged, so a later load can try again.
void NaloRenderer::renderModelType(ModelDataType type)
{
    if (m_container == nullptr) {
        return;
    }
    runBusy([this, type]() {
        const QColor color = m_color;
        if (type == ModelData::PointCloud) {
            if (!m_source->hasPointCloud()) {
                NL_WARN << "Document has no point cloud data";
                return;
            }
            auto data = std::make_shared<NaloScanModelData>(m_source->pointCloud(), nullptr);
            if (m_pointCloudGeode.isEmpty()) {
                m_pointCloudGeode = newGeodeName();
                m_container->addGeode(m_pointCloudGeode);
                // A matrix set earlier belonged to a geode that no longer exists or was never
                // made, so the new one gets it again before it is drawn.
                if (m_pointCloudMatrix) {
                    m_container->setGeodeMatrix(m_pointCloudGeode, *m_pointCloudMatrix);
                }
            }
            m_container->drawModel(m_pointCloudGeode, data, m_showVertexColor, true, color, QString());
        } else if (type == ModelData::TriMesh) {
            if (!m_source->hasTriMesh()) {
                NL_WARN << "Document has no mesh data";
                return;
            }
            auto data = std::make_shared<NaloScanModelData>(nullptr, m_source->triMesh());
            if (m_meshGeode.isEmpty()) {
                m_meshGeode = newGeodeName();
                m_container->addGeode(m_meshGeode);
            }
            m_container->drawModel(m_meshGeode, data, m_showVertexColor, true, color, QString());
        } else if (type == ModelData::TextureMesh) {
            std::string texturePath;
            const std::shared_ptr<DIZ::TriMesh> mesh = m_source->texturedMesh(texturePath);
            if (!mesh) {
                NL_WARN << "Document has no mesh texture data";
                return;
            }
            const QString texture = QString::fromStdString(texturePath);
            auto data = std::make_shared<NaloScanModelData>(nullptr, mesh, texture, nullptr);
            if (m_texturedMeshGeode.isEmpty()) {
                m_texturedMeshGeode = newGeodeName(); // drawModel makes the geode
            }
            m_container->drawModel(m_texturedMeshGeode, data, m_showVertexColor, true, color, texture);
        } else {
            return;
        }
        // The nested event loop of the draw may have unbound the renderer.
        if (m_container != nullptr) {
            m_container->requestRedraw();
        }
        m_dirty[static_cast<std::size_t>(type)] = false;
    });
}

// All types are marked for redrawing, then applyVertexColor changes the shown geode in place and
// takes its mark back. With the mesh on show, the point cloud stays dirty and is drawn with the
// new setting when load next switches to it.
void NaloRenderer::setShowVertexColor(bool show)
{
    m_showVertexColor = show;
    m_dirty = {{true, true, true, true}};
    applyVertexColor(m_modelDataType);
}

void NaloRenderer::applyVertexColor(ModelDataType type)
{
    if (m_container == nullptr) {
        return;
    }
    QString name;
    switch (static_cast<int>(type)) {
    case ModelData::PreviewCache: name = m_previewCacheGeode; break;
    case ModelData::PointCloud: name = m_pointCloudGeode; break;
    case ModelData::TriMesh: name = m_meshGeode; break;
    case ModelData::TextureMesh: name = m_texturedMeshGeode; break;
    // A playback geode takes precedence over the frames view when both exist.
    case ModelData::Frames: name = !m_playbackGeode.isEmpty() ? m_playbackGeode : m_framesViewGeode; break;
    default: NL_WARN << "Unsurport model type in Renderer, modelDataType=: " << static_cast<int>(type); return;
    }
    // m_dirty has slots for the model types only, so frames must not reach it. Clearing the flag
    // is harmless when no geode exists, since load also draws on an empty name.
    if (type >= ModelData::PreviewCache && type <= ModelData::TextureMesh) {
        m_dirty[static_cast<std::size_t>(type)] = false;
    }
    if (!name.isEmpty()) {
        m_container->setGeodeShowVertexColor(name, m_showVertexColor);
        m_container->requestRedraw();
    }
}

// Only the point cloud is recoloured at once; the other model types take the stored colour at
// their next draw.
void NaloRenderer::setColor(const QColor& color)
{
    m_color = color;
    if (m_container != nullptr) {
        m_container->setGeodeColor(m_pointCloudGeode, m_color);
    }
}

void NaloRenderer::setMatrix(const DIZ::Matrix4x4& matrix)
{
    if (m_container == nullptr) {
        return;
    }
    m_container->setGeodeMatrix(m_pointCloudGeode, matrix);
    // The copy is kept for renderModelType, which applies it when the point cloud geode has to be
    // made again.
    m_pointCloudMatrix = std::make_unique<DIZ::Matrix4x4>(matrix);
}

// The pointer stays good as long as the renderer lives and follows later changes of the name,
// which load relies on.
const QString* NaloRenderer::modelGeode(ModelDataType type) const
{
    switch (static_cast<int>(type)) {
    case ModelData::PreviewCache: return &m_previewCacheGeode;
    case ModelData::PointCloud: return &m_pointCloudGeode;
    case ModelData::TriMesh: return &m_meshGeode;
    case ModelData::TextureMesh: return &m_texturedMeshGeode;
    default: return nullptr;
    }
}

QString NaloRenderer::shownGeode() const
{
    if (const QString* geode = modelGeode(m_modelDataType)) {
        return *geode;
    }
    switch (static_cast<int>(m_modelDataType)) {
    case ModelData::Frames: return m_framesViewGeode;
    case ModelData::Markers: return m_markerGeode;
    default: return QString();
    }
}

void NaloRenderer::setCurrentGeode(const QString& name)
{
    if (m_container != nullptr) {
        m_container->setCurrentGeode(name);
    }
}

// Emptying each name along with its geode is what makes a later load draw again instead of showing
// a geode that is gone.
void NaloRenderer::clearGeodes()
{
    if (m_container == nullptr) {
        return;
    }
    for (QString* name : {&m_previewCacheGeode, &m_framesViewGeode, &m_pointCloudGeode, &m_meshGeode,
                          &m_texturedMeshGeode, &m_overlayGeode, &m_playbackGeode}) {
        if (!name->isEmpty()) {
            m_container->removeGeode(*name, false);
            name->clear();
        }
    }
    for (const auto& entry : m_frameGeodes) {
        m_container->removeGeode(entry.second, false);
    }
    if (!m_markerGeode.isEmpty()) {
        // The marks are reset together with their geode, which is why this name is not part of the
        // list above.
        m_container->removeGeode(m_markerGeode, false);
        m_container->resetMarks();
        m_markerGeode.clear();
    }
    // The pyramids are only hidden here; clearPyramids is the call that replaces them with an
    // empty list.
    m_container->showPyramids(false);
    m_container->requestRedraw();
    m_frameGeodes.clear();
}

bool NaloRenderer::screenCapture(const QString& path, int /*value*/)
{
    return m_container != nullptr && m_container->screenCapture(path.toStdString());
}

void NaloRenderer::setFocus()
{
    if (m_container != nullptr) {
        m_container->setViewFocus();
    }
}

// ---- selection tools -------------------------------------------------------

void NaloRenderer::beginSelect(int selectorType, const QVariantMap& parameters)
{
    if (m_container == nullptr) {
        return;
    }
    m_container->setSelector(selectorType, parameters);
    emit sigSelectBegin(selectorType);
    // The light goes off for the time of the selection, except with selector type 5. endSelect
    // turns it on again if the lighting action is checked.
    if (selectorType != 5 && m_host != nullptr && actionChecked(IRendererHost::kLighting)) {
        m_host->slotShowLighting(false);
    }
}

void NaloRenderer::endSelect()
{
    // The tool buttons are reset even without a container, so the main window does not keep
    // showing a tool that has ended.
    if (m_host != nullptr) {
        m_host->resetSelectionTool();
    }
    if (m_container == nullptr) {
        return;
    }
    m_container->clearSelector();
    emit sigSelectEnd();
    if (m_host != nullptr && actionChecked(IRendererHost::kLighting) && m_modelDataType != ModelData::Frames) {
        m_host->slotShowLighting(true);
    }
}

// Unlike clearSelectionResult, this also removes the detection overlay.
void NaloRenderer::clearSelection()
{
    if (m_container == nullptr) {
        return;
    }
    m_container->clearSelectionResult();
    if (!m_overlayGeode.isEmpty()) {
        m_container->removeGeode(m_overlayGeode, true);
        m_overlayGeode.clear();
    }
}

void NaloRenderer::clearSelectionResult()
{
    if (m_container != nullptr) {
        m_container->clearSelectionResult();
    }
}

void NaloRenderer::selectAll()
{
    if (m_container != nullptr) {
        m_container->selectAll();
    }
}

void NaloRenderer::invertSelection()
{
    if (m_container != nullptr) {
        m_container->invertSelection();
    }
}

int NaloRenderer::selectorType() const
{
    // Without a container this gives 0, which a caller cannot tell apart from a selector type of
    // 0.
    return m_container != nullptr ? m_container->selectorType() : 0;
}

int NaloRenderer::selectorOption() const
{
    return m_container != nullptr ? static_cast<int>(m_container->selectorOption()) : 0;
}

std::shared_ptr<NaloScanModelData> NaloRenderer::selectionResult() const
{
    return m_container != nullptr ? m_container->selectionResult() : nullptr;
}

std::set<int> NaloRenderer::selectedIndexSet() const
{
    std::set<int> out;
    if (m_container != nullptr) {
        for (std::uint32_t index : m_container->selectedIndexSet()) {
            out.insert(static_cast<int>(index));
        }
    }
    return out;
}

std::vector<DIZ::Vector3> NaloRenderer::pickedPoints() const
{
    return m_container != nullptr ? m_container->selectedPoints() : std::vector<DIZ::Vector3>();
}

void NaloRenderer::setSelectorOption(int option)
{
    if (m_container != nullptr) {
        m_container->setSelectorOption(static_cast<unsigned>(option));
    }
}

void NaloRenderer::setBrushSize(int size)
{
    if (m_container != nullptr) {
        // The brush size travels in the container's second option, separate from the value that
        // setSelectorOption sets.
        m_container->setSelectorOption2(static_cast<unsigned>(size));
    }
}

void NaloRenderer::setPenetrate(bool on)
{
    if (m_container != nullptr) {
        m_container->setSelectorPenetrate(on);
    }
}

// ---- pyramids ----------------------------------------------------------------

void NaloRenderer::setPyramidsVisible(bool /*visible*/) {}

// Hands over the complete list built from the document's display states, and does so only while
// preview or frames are shown. The hash has no fixed order, so a pyramid is known by its id and
// not by its place in the list.
void NaloRenderer::showFramePyramids()
{
    if (m_container == nullptr ||
        (m_modelDataType != ModelData::PreviewCache && m_modelDataType != ModelData::Frames)) {
        return;
    }
    const QHash<int, FrameDisplayState> states = m_source->displayStateHash();
    const std::string pictureBase = pyramidPictureBase(m_source->isColorModel());
    std::vector<nl::PyramidInfo> pyramids;
    pyramids.reserve(static_cast<std::size_t>(states.size()));
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        pyramids.push_back(pyramidOf(it.key(), it.value(), pictureBase));
    }
    m_container->drawPyramids(pyramids);
}

// Adds a single pyramid whatever type is shown; a frame without a display state is skipped.
void NaloRenderer::addFramePyramid(int frameIndex)
{
    if (m_container == nullptr) {
        return;
    }
    const QHash<int, FrameDisplayState> states = m_source->displayStateHash();
    // The iterator points into the local copy of the hash, which therefore has to stay in scope
    // until the pyramid is built.
    const auto it = states.constFind(frameIndex);
    if (it == states.constEnd()) {
        return;
    }
    m_container->addPyramid(pyramidOf(frameIndex, it.value(), pyramidPictureBase(m_source->isColorModel())));
}

void NaloRenderer::removeFramePyramid(int frameIndex)
{
    if (m_container != nullptr) {
        m_container->removePyramid(frameIndex);
    }
}

// Highlights are added one by one and earlier ones are not taken back; clearContainerSelection
// does that.
void NaloRenderer::selectFramePyramids(const QList<int>& frameIndices)
{
    if (m_container == nullptr) {
        return;
    }
    for (int index : frameIndices) {
        m_container->highlightPyramid(index);
    }
}

void NaloRenderer::clearContainerSelection()
{
    if (m_container != nullptr) {
        m_container->clearPyramidHighlight();
    }
}

void NaloRenderer::clearPyramids()
{
    if (m_container != nullptr) {
        m_container->drawPyramids({});
    }
}
