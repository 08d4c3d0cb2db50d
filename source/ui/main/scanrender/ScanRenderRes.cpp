/*
 * Passes the drawing requests of a live scan to the view container bound at the time. Draws and
 * most clears run at once on the caller's thread under a shared lock (callHere); showing, settings
 * and camera moves go to the thread this object lives in (callOnGui, or callOnGuiNewest with a key
 * per kind). Binding and releasing take the lock exclusively and so wait for running calls. Geodes
 * are addressed by name: fixed layers, named by makeGeodes, and a ring of previews. A container
 * must be bound first; without one, requests are dropped.
 */
#include "ScanRenderRes.h"

#include "ASGLWidgetContainer.h"
#include "IViewContainer.h"
#include "LatestHandOver.h"
#include "Logger.h"
#include "Matrix4x4.h"
#include "NaloScanModelData.h"
#include "PyramidInfo.h"
#include "Vector3.h"

#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3f>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QUuid>

#include <utility>

namespace {

constexpr int kLivePointSize = 4;
// osg draws bins in rising order, so the marks in bin 11 come after the current frame in bin 10,
// and both come after opaque geometry in bin 0.
constexpr int kCurRenderBin = 10;
constexpr int kMarkRenderBin = 11;
constexpr int kCurMarkPointSize = 24;

// Mark kinds of the view's marker layer.
constexpr int kMarkAccumulated = 0;
constexpr int kMarkCurrent = 1;
constexpr int kMarkTemporary = 2;

// A UUID keeps the names of one binding apart from those of the next: a call queued for an old
// geode cannot hit the new geode of the same layer.
QString freshName()
{
    return QUuid::createUuid().toString();
}

// A DIZ matrix is row-major for column vectors; osg multiplies row vectors,
// so the osg matrix is its transpose.
osg::Matrixd toOsg(const DIZ::Matrix4x4& pose)
{
    const double* v = pose.GetValues();
    osg::Matrixd m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The x translation shows the swap: it is v[3] in the DIZ matrix, and r = 3, c = 0
            // reads v[4 * 0 + 3] into m(3, 0), where osg keeps it.
            m(r, c) = v[4 * c + r];
        }
    }
    return m;
}

} // namespace

// Completed in this file, so the constructor and destructor, which need the full type for the
// unique_ptr, have to stay here too. The int key is a Newest value.
struct ScanRenderRes::NewestCalls
{
    nl::LatestHandOver<int, SceneCall> calls;
};

ScanRenderRes::ScanRenderRes() : m_logger(nl::Logger::get("ScanRenderRes")), m_newest(std::make_unique<NewestCalls>())
{
}

ScanRenderRes::~ScanRenderRes()
{
    qDebug() << "~ScanRenderRes end";
}

// Takes the shared lock itself, so it must not be used inside a SceneCall, which already runs
// under that lock: one thread may not lock a std::shared_mutex twice. The methods below therefore
// read the name before they hand over their call.
QString ScanRenderRes::layerName(Layer layer) const
{
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    return nameOf(layer);
}

// Takes no lock; the caller must hold m_sceneMutex, because makeGeodes rewrites the names.
QString ScanRenderRes::nameOf(Layer layer) const
{
    return m_names[static_cast<std::size_t>(layer)];
}

// A copy from oldest to newest, so callers can walk it without holding m_ringMutex. The ring mutex
// and the scene mutex are not held together in this class's methods here, so there is no lock
// order to observe; keep it that way.
QStringList ScanRenderRes::previewNames() const
{
    std::lock_guard<std::mutex> lock(m_ringMutex);
    return QStringList(m_preview.begin(), m_preview.end());
}

// ---- helpers ----

void ScanRenderRes::logNoScene(const char* op, int line) const
{
    m_logger->info("[line {}]ScanRenderRes::{}, {} is nullptr", line, op, "m_scene");
}

// The answer can be outdated as soon as it is returned. It serves to log and give up early; the
// code that uses the scene tests m_scene again under the lock.
bool ScanRenderRes::sceneBound(const char* op, int line) const
{
    bool bound = false;
    {
        std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
        bound = m_scene != nullptr;
    }
    if (!bound) {
        logNoScene(op, line);
    }
    return bound;
}

// Runs the call before returning, so lambdas given to it may capture locals by reference. The
// shared lock is held throughout: several threads can draw at once, and a binding or release waits
// for the call to end. The call itself must not bind or release, as the exclusive lock would then
// wait for its own thread.
void ScanRenderRes::callHere(const char* op, int line, const SceneCall& call)
{
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    if (m_scene == nullptr) {
        // Let go before logging, so that a binding or release need not wait for the logger.
        lock.unlock();
        logNoScene(op, line);
        return;
    }
    call(*m_scene);
}

// Stays silent without a scene, since a call queued before a release ends up here in normal use.
void ScanRenderRes::runWithScene(const SceneCall& call)
{
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    if (m_scene != nullptr) {
        call(*m_scene);
    }
}

// A queued call outlives the caller's stack frame, so its lambda must capture by value. On this
// object's own thread the call runs at once, even ahead of calls that other threads queued
// earlier.
void ScanRenderRes::callOnGui(const char* op, int line, SceneCall call)
{
    if (!sceneBound(op, line)) {
        return;
    }
    if (QThread::currentThread() == thread()) {
        runWithScene(call);
        return;
    }
    // Runs against the container bound when the GUI thread gets to it;
    // dropped with this object.
    QMetaObject::invokeMethod(
        this, [this, call = std::move(call)] { runWithScene(call); }, Qt::QueuedConnection);
}

void ScanRenderRes::callOnGuiNewest(const char* op, int line, Newest kind, SceneCall call)
{
    if (!sceneBound(op, line)) {
        return;
    }
    // The kind is the key of the hand-over: the homeBy methods for clouds and markers share
    // Follow, while RenderBox and CameraPose are keyed apart, so a box update does not compete
    // with a camera move. The scene is looked up when the call runs, as in callOnGui.
    m_newest->calls.post(this, static_cast<int>(kind), std::move(call),
                         [this](const SceneCall& newest, bool) { runWithScene(newest); });
}

// ---- binding ----

void ScanRenderRes::updateSceneContainer(IViewContainer* scene)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_sceneMutex);
        m_scene = scene;
    }
    watchEnding(scene);
    if (scene == nullptr) {
        logNoScene("updateSceneContainer", __LINE__);
        return;
    }
    makeGeodes();
}

// Binds the container as well as clearing it. No geodes are made and the layer names stay as they
// were, so initViewData or updateSceneContainer has to follow before the layers have geodes again.
void ScanRenderRes::clearSceneContainer(IViewContainer* scene)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_sceneMutex);
        m_scene = scene;
    }
    watchEnding(scene);
    callOnGui("clearSceneContainer", __LINE__, [](IViewContainer& c) { c.clearAll(); });
}

// Returns only when the calls in flight on other threads have ended; from then on no call reaches
// the container through this object. Calls still queued find m_scene null and do nothing.
void ScanRenderRes::releaseSceneContainer()
{
    QObject::disconnect(m_endingWatch);
    std::unique_lock<std::shared_mutex> lock(m_sceneMutex);
    m_scene = nullptr;
}

void ScanRenderRes::dropPendingDraws()
{
    // Copied before the scene lock is taken, which keeps the two mutexes apart.
    const QStringList previews = previewNames();
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    if (m_scene == nullptr) {
        return;
    }
    for (const QString& name : m_names) {
        // Names are empty until makeGeodes has run for the first time.
        if (!name.isEmpty()) {
            m_scene->dropPendingDraws(name);
        }
    }
    for (const QString& name : previews) {
        m_scene->dropPendingDraws(name);
    }
}

// Keeps one watch at most. A container whose widget is not an ASGLWidgetContainer gets none, so
// its owner has to call releaseSceneContainer before the container goes.
void ScanRenderRes::watchEnding(IViewContainer* scene)
{
    QObject::disconnect(m_endingWatch);
    auto* container = scene != nullptr ? qobject_cast<ASGLWidgetContainer*>(scene->widget()) : nullptr;
    if (container != nullptr) {
        // Direct: the container is still whole while this waits for the
        // calls in flight on other threads.
        m_endingWatch = connect(
            container, &ASGLWidgetContainer::signalEnding, this, [this, scene] { forgetEnding(scene); },
            Qt::DirectConnection);
    }
}

void ScanRenderRes::forgetEnding(IViewContainer* scene)
{
    QObject::disconnect(m_endingWatch);
    std::unique_lock<std::shared_mutex> lock(m_sceneMutex);
    // Another container may have been bound in the meantime; only the one that is ending is
    // forgotten.
    if (m_scene == scene) {
        m_scene = nullptr;
    }
}

// Each call gives the layers new names and new geodes; the geodes under the old names are not
// removed here.
void ScanRenderRes::initViewData()
{
    if (sceneBound("initViewData", __LINE__)) {
        makeGeodes();
    }
}

// The names are replaced under the lock and copied, so the geodes are set up from one consistent
// set even if the layers are renamed again before the GUI thread gets there. On that thread the
// geodes exist when this returns; called from another one, they follow later, although layerName
// gives the new names at once.
void ScanRenderRes::makeGeodes()
{
    std::array<QString, kLayerCount> names;
    {
        std::unique_lock<std::shared_mutex> lock(m_sceneMutex);
        for (QString& name : m_names) {
            name = freshName();
        }
        names = m_names;
    }
    callOnGui("initViewData", __LINE__, [names](IViewContainer& c) {
        const QString& sum = names[static_cast<std::size_t>(Layer::Sum)];
        const QString& cur = names[static_cast<std::size_t>(Layer::Cur)];
        const QString& curMark = names[static_cast<std::size_t>(Layer::CurMark)];
        const QString& sumMark = names[static_cast<std::size_t>(Layer::SumMark)];
        const QString& tmpMark = names[static_cast<std::size_t>(Layer::TmpMark)];
        const QString& pnd = names[static_cast<std::size_t>(Layer::Pnd)];

        c.addGeode(sum);
        c.setGeodePointStyle(sum, kLivePointSize, false);
        c.setGeodeShowVertexColor(sum, true);

        c.addGeode(cur);
        c.setGeodePointStyle(cur, kLivePointSize, false);
        // Puts the current frame after Sum and Pnd, which get no bin of their own here.
        c.setGeodeRenderBin(cur, kCurRenderBin);
        c.setGeodeColorMask(cur, 1);
        c.setGeodeMaterialMask(cur, 1);

        c.addGeode(curMark);
        // Without the depth test and in the later bin, marks show through the clouds instead of
        // being hidden by points in front of them.
        c.setGeodeDepthTest(curMark, false);
        c.setGeodeRenderBin(curMark, kMarkRenderBin);
        // Current marks are points of size 24, six times the clouds' 4; the other two mark layers
        // get no point style.
        c.setGeodePointStyle(curMark, kCurMarkPointSize, true);

        for (const QString& mark : {sumMark, tmpMark}) {
            c.addGeode(mark);
            c.setGeodeDepthTest(mark, false);
            c.setGeodeRenderBin(mark, kMarkRenderBin);
        }

        c.addGeode(pnd);
        c.setGeodePointStyle(pnd, kLivePointSize, false);
        c.setGeodeShowVertexColor(pnd, true);
    });
}

// ---- point clouds ----

void ScanRenderRes::drawCloud(const char* op, int line, const QString& name, std::shared_ptr<NaloScanModelData> model,
                              bool useVertexColor, bool lightOn, int colorCode, const std::vector<float>& quality)
{
    // The references last long enough because callHere finishes the call before it returns. The op
    // and line come from the public method, so the log names that method and not this helper.
    // Draws without quality values pass an empty list.
    callHere(op, line, [&](IViewContainer& c) {
        c.drawModelWithQuality(name, model, useVertexColor, lightOn, colorCode, QString(), quality);
    });
}

void ScanRenderRes::drawModelCur(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn,
                                 int colorCode)
{
    drawCloud("drawModelCur", __LINE__, layerName(Layer::Cur), std::move(model), useVertexColor, lightOn, colorCode,
              {});
}

void ScanRenderRes::drawModelPnd(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn,
                                 int colorCode)
{
    drawCloud("drawModelPnd", __LINE__, layerName(Layer::Pnd), std::move(model), useVertexColor, lightOn, colorCode,
              {});
}

void ScanRenderRes::drawModelSum(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn,
                                 int colorCode)
{
    drawCloud("drawModelSum", __LINE__, layerName(Layer::Sum), std::move(model), useVertexColor, lightOn, colorCode,
              {});
}

// Returns false and leaves name untouched when the ring is empty.
bool ScanRenderRes::newestPreview(QString& name) const
{
    std::lock_guard<std::mutex> lock(m_ringMutex);
    if (m_preview.empty()) {
        return false;
    }
    name = m_preview.back();
    return true;
}

// Draws into the preview that addTempPointCloudPreview put last into the ring, so that call has to
// come first. With an empty ring nothing is drawn and nothing is logged.
void ScanRenderRes::drawModelCacheLast(std::shared_ptr<NaloScanModelData> model, bool useVertexColor, bool lightOn,
                                       int colorCode)
{
    if (!sceneBound("drawModelCacheLast", __LINE__)) {
        return;
    }
    QString newest;
    if (!newestPreview(newest)) {
        return;
    }
    drawCloud("drawModelCacheLast", __LINE__, newest, std::move(model), useVertexColor, lightOn, colorCode, {});
}

void ScanRenderRes::drawModelPndWithQuality(std::shared_ptr<NaloScanModelData> model,
                                            const std::vector<float>& quality, bool lightOn, int colorCode)
{
    // Vertex colours are passed as false here and in the Sum variant; the quality values go along
    // instead.
    drawCloud("drawModelPndWithQuality", __LINE__, layerName(Layer::Pnd), std::move(model), false, lightOn,
              colorCode, quality);
}

void ScanRenderRes::drawModelSumWithQuality(std::shared_ptr<NaloScanModelData> model,
                                            const std::vector<float>& quality, bool lightOn, int colorCode)
{
    drawCloud("drawModelSumWithQuality", __LINE__, layerName(Layer::Sum), std::move(model), false, lightOn,
              colorCode, quality);
}

// ---- markers ----

void ScanRenderRes::drawMarksCurMarkWithNormal(const std::vector<DIZ::Vector3>& points,
                                               const std::vector<DIZ::Vector3>& normals)
{
    const QString name = layerName(Layer::CurMark);
    // Layer and mark kind go in pairs: CurMark with kMarkCurrent, SumMark with kMarkAccumulated,
    // TmpMark with kMarkTemporary. A change to one of these methods has to keep its pair together.
    callHere("drawMarksCurMarkWithNormal", __LINE__,
             [&](IViewContainer& c) { c.drawMarksWithNormals(name, points, normals, kMarkCurrent); });
}

void ScanRenderRes::drawMarksCurMarkWithoutNormal(const std::vector<DIZ::Vector3>& points)
{
    // The current frame's marks are drawn without depth test, like their geode.
    const QString name = layerName(Layer::CurMark);
    callHere("drawMarksCurMarkWithoutNormal", __LINE__,
             [&](IViewContainer& c) { c.drawMarksWithoutNormals(name, points, false); });
}

void ScanRenderRes::drawMarksSumMarkWithNormal(const std::vector<DIZ::Vector3>& points,
                                               const std::vector<DIZ::Vector3>& normals)
{
    const QString name = layerName(Layer::SumMark);
    callHere("drawMarksSumMarkWithNormal", __LINE__,
             [&](IViewContainer& c) { c.drawMarksWithNormals(name, points, normals, kMarkAccumulated); });
}

void ScanRenderRes::drawMarksTmpMarkWithNormal(const std::vector<DIZ::Vector3>& points,
                                               const std::vector<DIZ::Vector3>& normals)
{
    const QString name = layerName(Layer::TmpMark);
    callHere("drawMarksTmpMarkWithNormal", __LINE__,
             [&](IViewContainer& c) { c.drawMarksWithNormals(name, points, normals, kMarkTemporary); });
}

// Draws a ready record into the SumMark geode, the one drawMarksSumMarkWithNormal uses as well,
// but passes no mark kind.
void ScanRenderRes::drawMarksSumMark(const nl::MarkRecord& markers)
{
    const QString name = layerName(Layer::SumMark);
    callHere("drawMarksSumMark", __LINE__, [&](IViewContainer& c) { c.drawMarks(name, markers, false, true); });
}

void ScanRenderRes::showMarks(bool show)
{
    callOnGui("showMarks", __LINE__, [show](IViewContainer& c) { c.showMarks(show); });
}

void ScanRenderRes::resetMarks()
{
    const QString name = layerName(Layer::CurMark);
    // The geode and the marks go in one call, so no other queued call can come between the two
    // steps.
    callOnGui("resetMarks", __LINE__, [name](IViewContainer& c) {
        c.clearGeode(name);
        c.resetMarks();
    });
}

// ---- showing and hiding ----

#define NL_SHOW_LAYER(op, layer)                                                                  \
    void ScanRenderRes::op(bool show)                                                             \
    {                                                                                             \
        const QString name = layerName(layer);                                                    \
        callOnGui(#op, __LINE__, [name, show](IViewContainer& c) { c.showGeode(name, show); });   \
    }

// These go through the GUI thread, so from a worker they can take effect after the caller has
// moved on. In the macro, #op and __LINE__ give the log the name of the generated method and the
// line where the macro is used.
NL_SHOW_LAYER(showGeodeCur, Layer::Cur)
NL_SHOW_LAYER(showGeodeCurMark, Layer::CurMark)
NL_SHOW_LAYER(showGeodePnd, Layer::Pnd)
NL_SHOW_LAYER(showGeodeSum, Layer::Sum)
NL_SHOW_LAYER(showGeodeSumMark, Layer::SumMark)
NL_SHOW_LAYER(showGeodeTmpMark, Layer::TmpMark)
#undef NL_SHOW_LAYER

void ScanRenderRes::showGeodeCacheLast(bool show)
{
    if (!sceneBound("showGeodeCacheLast", __LINE__)) {
        return;
    }
    QString newest;
    if (!newestPreview(newest)) {
        return;
    }
    // The name is fixed by now: a preview added before the GUI thread gets to this call does not
    // change which one is shown or hidden.
    callOnGui("showGeodeCacheLast", __LINE__, [newest, show](IViewContainer& c) { c.showGeode(newest, show); });
}

void ScanRenderRes::showGeodeCache(bool show)
{
    if (!sceneBound("showGeodeCache", __LINE__)) {
        return;
    }
    // A snapshot of the ring; with no previews the call is still made and does nothing.
    const QStringList names = previewNames();
    callOnGui("showGeodeCache", __LINE__, [names, show](IViewContainer& c) {
        for (const QString& name : names) {
            c.showGeode(name, show);
        }
    });
}

// ---- emptying ----

#define NL_CLEAR_LAYER(op, layer)                                                                  \
    void ScanRenderRes::op()                                                                       \
    {                                                                                              \
        const QString name = layerName(layer);                                                     \
        callHere(#op, __LINE__, [&name](IViewContainer& c) { c.clearGeode(name); });               \
    }

// These clears run on the caller's thread, like the draws. If they were queued, a worker that
// clears a layer and draws it again could lose its new cloud to the late clear.
NL_CLEAR_LAYER(clearPCGeodeCur, Layer::Cur)
NL_CLEAR_LAYER(clearPCGeodePnd, Layer::Pnd)
NL_CLEAR_LAYER(clearPCGeodeSum, Layer::Sum)
NL_CLEAR_LAYER(clearPCGeodeSumMark, Layer::SumMark)
NL_CLEAR_LAYER(clearPCGeodeTmpMark, Layer::TmpMark)
#undef NL_CLEAR_LAYER

void ScanRenderRes::clearPCGeodeCurMark()
{
    const QString name = layerName(Layer::CurMark);
    callOnGui("clearPCGeodeCurMark", __LINE__, [name](IViewContainer& c) {
        c.clearGeode(name);
        c.clearCurrentMarks();
    });
}

void ScanRenderRes::clearGeodeCache()
{
    if (!sceneBound("clearGeodeCache", __LINE__)) {
        return;
    }
    std::deque<QString> names;
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // The swap empties the ring in one step: a preview added on another thread is either in
        // this batch or starts the new ring. Without a scene this is not reached and the ring
        // stays as it is.
        names.swap(m_preview);
    }
    if (names.empty()) {
        return;
    }
    // The geodes stay in the view, hidden; later previews make new ones.
    callOnGui("clearGeodeCache", __LINE__, [names](IViewContainer& c) {
        for (const QString& name : names) {
            c.showGeode(name, false);
        }
    });
}

void ScanRenderRes::clearRenderBox()
{
    callOnGui("clearRenderBox", __LINE__, [](IViewContainer& c) { c.clearRenderBox(); });
}

// ---- display settings ----

void ScanRenderRes::setCurGeoShowInfo(bool depthTest, int pointSize)
{
    const QString name = layerName(Layer::Cur);
    callOnGui("setCurGeoShowInfo", __LINE__, [name, depthTest, pointSize](IViewContainer& c) {
        c.setGeodeDepthTest(name, depthTest);
        c.setGeodeRenderBin(name, kCurRenderBin);
        c.setGeodePointStyle(name, pointSize, false);
        c.setGeodeLightOn(name, true);
        // The size goes into both the style and the uniform, in place of the kLivePointSize that
        // makeGeodes set.
        c.setGeodePointSizeUniform(name, static_cast<float>(pointSize));
    });
}

void ScanRenderRes::prepareCurGeoDepthTest(bool depthTest)
{
    const QString name = layerName(Layer::Cur);
    callOnGui("prepareCurGeoDepthTest", __LINE__,
              [name, depthTest](IViewContainer& c) { c.prepareGeodeDepthTest(name, depthTest); });
}

void ScanRenderRes::updateShowVertexColor(bool show)
{
    if (!sceneBound("updateShowVertexColor", __LINE__)) {
        return;
    }
    // Kept as well as sent to the view, because drawPyramids reads it on its caller's thread to
    // choose the picture set. With no scene bound the flag is not changed.
    m_showVertexColor.store(show);
    // The current frame and the mark layers are left out; only the accumulating clouds and the
    // previews follow this switch.
    QStringList names{layerName(Layer::Sum), layerName(Layer::Pnd)};
    names += previewNames();
    callOnGui("updateShowVertexColor", __LINE__, [names, show](IViewContainer& c) {
        for (const QString& name : names) {
            c.setGeodeShowVertexColor(name, show);
        }
    });
}

void ScanRenderRes::updateBoundingBox()
{
    callOnGui("updateBoundingBox", __LINE__, [](IViewContainer& c) { c.updateBoundingBox(); });
}

// The last two arguments change places on the way: this method takes parallel before step, the
// container takes step before parallel. Since bool and int convert into each other, a mix-up would
// still compile.
void ScanRenderRes::calcPointsAABB(std::shared_ptr<NaloScanModelData> model, bool parallel, int step)
{
    callOnGuiNewest("calcPointsAABB", __LINE__, Newest::RenderBox,
              [model = std::move(model), parallel, step](IViewContainer& c) { c.calcPointsAABB(model, step, parallel); });
}

// The result is needed at once, so this runs on the caller's thread. An empty list can mean no
// container as well as no points, and a missing container is not logged here.
std::vector<DIZ::Vector3> ScanRenderRes::cubeFilterPoints()
{
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    return m_scene != nullptr ? m_scene->cubeFilterPoints() : std::vector<DIZ::Vector3>();
}

// ---- camera ----

void ScanRenderRes::home()
{
    callOnGui("home", __LINE__, [](IViewContainer& c) { c.home(); });
}

void ScanRenderRes::homeByScene()
{
    callOnGui("homeByScene", __LINE__, [](IViewContainer& c) { c.homeByScene(); });
}

void ScanRenderRes::homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold,
                                     int distanceStep, float blend, bool apply, int maxDistance)
{
    // The copied shared pointer keeps the cloud alive until the call has run. The last argument is
    // what sets this apart from homeByCurrentPointCloud, which passes the name of the Cur layer.
    callOnGuiNewest("homeByPointCloud", __LINE__, Newest::Follow, [=](IViewContainer& c) {
        c.homeByPointCloud(mode, model, threshold, distanceStep, blend, apply, maxDistance, QString());
    });
}

void ScanRenderRes::homeByCurrentPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold,
                                            int distanceStep, float blend, bool apply, int maxDistance)
{
    const QString name = layerName(Layer::Cur);
    callOnGuiNewest("homeByCurrentPointCloud", __LINE__, Newest::Follow, [=](IViewContainer& c) {
        c.homeByPointCloud(mode, model, threshold, distanceStep, blend, apply, maxDistance, name);
    });
}

void ScanRenderRes::homeByPointCloudAndMarkers(int mode, std::shared_ptr<NaloScanModelData> model,
                                               const std::vector<DIZ::Vector3>& markers, float threshold,
                                               float blend, bool apply, int maxDistance)
{
    // The capture copies the marker list itself, not the reference, so the caller may change or
    // drop its own list afterwards.
    callOnGuiNewest("homeByPointCloudAndMarkers", __LINE__, Newest::Follow, [=](IViewContainer& c) {
        c.homeByPointCloudAndMarker(mode, model, markers, threshold, blend, apply, maxDistance);
    });
}

void ScanRenderRes::homeByMakerPoints(float threshold, int distanceStep, float blend, bool apply, int maxDistance)
{
    callOnGuiNewest("homeByMakerPoints", __LINE__, Newest::Follow, [=](IViewContainer& c) {
        c.homeByMarkers(threshold, distanceStep, blend, apply, maxDistance);
    });
}

void ScanRenderRes::roateCamHalfOfPI()
{
    // Goes through callOnGui and not the keyed hand-over, so two requests give two rotateHalfPi
    // calls.
    callOnGui("roateCamHalfOfPI", __LINE__, [](IViewContainer& c) { c.rotateHalfPi(); });
}

void ScanRenderRes::transCam()
{
    callOnGui("transCam", __LINE__, [](IViewContainer& c) { c.transCam(); });
}

void ScanRenderRes::transCam(const DIZ::Matrix4x4& pose)
{
    // The pose is copied into the call, and its own key keeps it from sharing a place with the
    // Follow requests.
    callOnGuiNewest("transCam", __LINE__, Newest::CameraPose, [pose](IViewContainer& c) { c.transCam(pose); });
}

// ---- other ----

void ScanRenderRes::requestRedraw()
{
    callHere("requestRedraw", __LINE__, [](IViewContainer& c) { c.requestRedraw(); });
}

void ScanRenderRes::slotRequestRedraw()
{
    callHere("slotRequestRedraw", __LINE__, [](IViewContainer& c) { c.requestRedraw(); });
}

bool ScanRenderRes::screenCapture(const std::string& path)
{
    if (!sceneBound("screenCapture", __LINE__)) {
        return false;
    }
    // The caller waits for the result, so the capture cannot be queued like other GUI work; from
    // another thread it is refused.
    if (QThread::currentThread() != thread()) {
        // A capture reads the rendered view: GUI thread only.
        m_logger->error("ScanRenderRes::screenCapture called off the GUI thread, nothing written");
        return false;
    }
    // Stays false if the container is released between the check above and the call.
    bool written = false;
    runWithScene([&](IViewContainer& c) { written = c.screenCapture(path); });
    return written;
}

void ScanRenderRes::addTempPointCloudPreview(std::shared_ptr<NaloScanModelData> model)
{
    (void)model;  // drawn by the caller next, with drawModelCacheLast
    if (!sceneBound("addTempPointCloudPreview", __LINE__)) {
        return;
    }
    QString name;
    bool reused = false;
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        // A full ring gives up its oldest geode for the newest preview. With room for three, A, B,
        // C becomes B, C, A, and the next drawModelCacheLast draws into A. The number of preview
        // geodes in use thus stays within kPreviewCapacity.
        if (m_preview.size() >= static_cast<std::size_t>(kPreviewCapacity)) {
            name = m_preview.front();
            m_preview.pop_front();
            reused = true;
        } else {
            name = freshName();
        }
        m_preview.push_back(name);
    }
    // A reused geode was added and styled when its name was new, so only a new name needs this.
    if (!reused) {
        callOnGui("addTempPointCloudPreview", __LINE__, [name](IViewContainer& c) {
            c.addGeode(name);
            c.setGeodePointStyle(name, kLivePointSize, false);
        });
    }
}

std::vector<nl::PyramidInfo> ScanRenderRes::livePyramids(const QVector<DIZ::Matrix4x4>& poses, bool colourPictures,
                                                         const std::string& appDir)
{
    // The four picture paths share this start: with colourPictures false, the select picture is
    // appDir followed by /res/pic/img_white_select.png.
    const std::string base = appDir + (colourPictures ? "/res/pic/img_color_" : "/res/pic/img_white_");
    std::vector<nl::PyramidInfo> pyramids;
    pyramids.reserve(static_cast<std::size_t>(poses.size()));
    for (int i = 0; i < poses.size(); ++i) {
        nl::PyramidInfo info;
        // The id is the pose's place in the list, so ids start again at 0 with each call, and a
        // changed order of poses changes them.
        info.id = i;
        info.reserved = 0;
        info.enabled = false;
        info.selected = false;
        info.drawType = 0;
        info.pose = toOsg(poses[i]);
        info.normalColor = osg::Vec4f(0.6f, 0.6f, 0.6f, 1.0f);
        info.selectColor = osg::Vec4f(0.12f, 0.8f, 0.45f, 1.0f);
        info.disableColor = osg::Vec4f(0.4f, 0.4f, 0.4f, 1.0f);
        info.hoverColor = osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
        info.normalPicture = base + "normal.png";
        info.selectPicture = base + "select.png";
        info.disablePicture = base + "disable.png";
        info.hoverPicture = base + "hover.png";
        pyramids.push_back(std::move(info));
    }
    return pyramids;
}

void ScanRenderRes::drawPyramids(const QVector<DIZ::Matrix4x4>& poses)
{
    // The lock is held while the list is built and drawn, so the container cannot be released in
    // between. Unlike callHere, this does not log a missing scene.
    std::shared_lock<std::shared_mutex> lock(m_sceneMutex);
    if (m_scene == nullptr) {
        return;
    }
    m_scene->drawPyramids(
        livePyramids(poses, m_showVertexColor.load(), QCoreApplication::applicationDirPath().toStdString()));
}

DIZ::Vector3 ScanRenderRes::rotateNormalByPose(const DIZ::Vector3& direction, const DIZ::Matrix4x4& pose)
{
    // Only the rotation is used; the pose's translation has no effect on a direction. With a pose
    // that turns 90 degrees about x, (0, 0, 2) is first scaled to (0, 0, 1) and then comes out as
    // about (0, -1, 0).
    const osg::Quat rotation = toOsg(pose).getRotate();
    osg::Vec3f v(static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z));
    const float length = v.length();
    // A zero vector skips the division by its length and comes back as zero.
    if (length > 0.0f) {
        v /= length;
    }
    const osg::Vec3f turned = rotation * v;
    return {turned.x(), turned.y(), turned.z()};
}
