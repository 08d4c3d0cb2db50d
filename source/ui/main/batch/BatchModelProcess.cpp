/*
 * Works through a list of models on one background thread, deciding for each model which of
 * fusion, meshing and texture mapping run and reporting the steps by signal. The GUI thread starts
 * the run, may raise the stop flag and polls the progress; the flag, the stage and the current
 * document are atomics for that reason. The property update after a fusion waits for the GUI
 * thread, as does a ready signal connected in blocking mode, so that thread has to keep its event
 * loop turning during a run.
 */
#include "BatchModelProcess.h"

#include "AppContext.h"
#include "BatchRules.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"

#include <QMetaObject>
#include <QThread>

#include <exception>
#include <string>
#include <utility>

BatchModelProcess::BatchModelProcess(NaloFrame* frame) : m_frame(frame)
{
    // A queued connection between threads copies its arguments, and Qt finds their types by the
    // registered name, which must match the one in the signal.
    qRegisterMetaType<std::shared_ptr<nl::ProjectNode>>("std::shared_ptr<nl::ProjectNode>");
    qRegisterMetaType<NaloDocument*>("NaloDocument*");
}

BatchModelProcess::~BatchModelProcess()
{
    // Without the stop request, join would wait for the whole remaining batch instead of just the
    // running step.
    stopProcess();
    join();
}

void BatchModelProcess::join()
{
    // joinable() is false before a start and after an earlier join, so repeated calls do nothing.
    // The id check keeps the thread from waiting for itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

bool BatchModelProcess::startProcess(const QList<NodePtr>& nodes, int curType, const Params& params)
{
    // m_isStop starts out true and m_started is never reset, so one worker object serves for a
    // single run.
    if (!m_isStop.load() || m_started || m_frame == nullptr) {
        NL_INFO << "[Batch process] ready process start fail!!!, isStop: " << (m_isStop.load() ? "true" : "false")
                << ", m_frame: " << static_cast<const void*>(m_frame);
        return false;
    }
    m_curType = curType;
    m_started = true;
    // Both flags are set before the thread exists, so the thread cannot see a stale stop and
    // isRunning() is true as soon as this function succeeds.
    m_isStop.store(false);
    m_running.store(true);
    NL_INFO << "[Batch process] ready process start, nodes count: " << nodes.size() << ", curType: " << curType
            << ", fuseType: " << params.fuseType << ", dotPitch: " << params.dotPitch
            << ", meshLevel: " << params.meshLevel;
    try {
        // The list and the parameters are captured by value, as the caller's objects may be gone
        // while the thread still runs.
        m_thread = std::thread([this, nodes, curType, params]() {
            // The manager is asked for on the thread, as the run's first
            // step; the lookup is safe off the GUI thread.
            processModels(nodes, curType, params, appctx::currentProjectManager());
        });
    } catch (const std::exception& e) {
        // std::thread throws when the system cannot give it a thread. The run flags go back, but
        // m_started stays set.
        NL_ERROR << "[Batch process] thread start failed: " << e.what();
        m_isStop.store(true);
        m_running.store(false);
        return false;
    }
    return true;
}

void BatchModelProcess::stopProcess()
{
    m_isStop.exchange(true);
}

int BatchModelProcess::currentProgress() const
{
    NaloDocument* document = m_currentDocument.load();
    // No document is current until the first model has been opened.
    if (document == nullptr) {
        return 0;
    }
    const int stage = m_stage.load();
    auto* scan = dynamic_cast<ScanDocument*>(document);
    return batchrules::progressOfStage(stage, scan != nullptr ? scan->fuseProgress() : 0,
                                       NaloDocument::postProcessProgress(), document->textureProgress());
}

void BatchModelProcess::runOnGuiThread(const std::function<void()>& fn)
{
    // A blocking queued call to the caller's own thread would deadlock, so fn runs directly in
    // that case.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void BatchModelProcess::processModels(QList<NodePtr> nodes, int curType, Params params, NaloProjectManager* manager)
{
    NL_INFO << "thread begin";
    try {
        // Without a project no model can be opened, but the finish is still announced because the
        // receiver waits for it.
        if (manager == nullptr) {
            emit sigBatchProcessFinish();
            m_isStop.store(true);
            m_running.store(false);
            NL_INFO << "thread end";
            return;
        }
        bool stopped = false;
        for (const NodePtr& node : nodes) {
            if (m_isStop.load()) {
                stopped = true;
                break;
            }
            emit sigProcessModelReady(node);
            // Opening a document can take a while, and a stop may have been asked for meanwhile.
            if (m_isStop.load()) {
                stopped = true;
                break;
            }
            // A model that did not open is skipped without sigProcessModelFinish, so it adds
            // nothing to the receiver's count.
            NaloDocument* document = manager->findDocument(node);
            if (document == nullptr) {
                NL_ERROR << "[Batch process] open document " << (node ? node->name() : std::string()) << " failed!!!";
                continue;
            }
            m_currentDocument.store(document);

            auto* scan = dynamic_cast<ScanDocument*>(document);
            if (batchrules::fusionRuns(curType, scan != nullptr, scan != nullptr && scan->hasOriginPointCloud())) {
                doPointCloudFuse(document, params);
            }
            if (m_isStop.load()) {
                stopped = true;
                break;
            }
            // The document is asked only now, after the fusion, so a point cloud made a moment ago
            // counts. The texture check below likewise sees a fresh mesh.
            if (batchrules::meshingRuns(curType, document->hasPointCloud())) {
                doMeshing(document, params.meshLevel);
            }
            if (m_isStop.load()) {
                stopped = true;
                break;
            }
            if (batchrules::textureRuns(curType, document->hasTriMesh(), document->canTexture())) {
                doTexture(document);
            }
            if (m_isStop.load()) {
                stopped = true;
                break;
            }
            // This is sent whatever the results of the steps were: it means the model was gone
            // through, not that it succeeded.
            emit sigProcessModelFinish();
        }
        if (stopped) {
            // The stop goes out before the finish, so the receiver knows how the run ended when
            // the finish arrives.
            emit sigBatchProcessStop();
        }
    } catch (const std::exception& e) {
        // An exception leaving a std::thread would end the program. Caught here, it ends only the
        // batch, and the finish signal below still goes out.
        NL_ERROR << "[Batch process] thread exception: " << e.what();
    } catch (...) {
        NL_ERROR << "[Batch process] thread exception";
    }
    // The thread still has a few lines to run after this signal, so a receiver can find
    // isRunning() true; join() waits out the rest.
    emit sigBatchProcessFinish();
    m_isStop.store(true);
    m_running.store(false);
    NL_INFO << "thread end";
}

void BatchModelProcess::doPointCloudFuse(NaloDocument* document, const Params& params)
{
    auto* scan = dynamic_cast<ScanDocument*>(document);
    if (scan == nullptr) {
        return;
    }
    m_stage.store(batchrules::FusionStep);
    const int fuseType = batchrules::fusionType(params.fuseType);
    const batchrules::PitchChoice choice = batchrules::pitchFor(params.dotPitch, scan->minFusePointPitch(fuseType));
    emit sigPointCloudFuseStart(choice.pitch, choice.adjusted);
    const bool ok = scan->fusePointCloud(choice.pitch, false, fuseType, params.clipMarkRadius,
                                         params.extractCredibleRatio, params.extractPointFrameCount,
                                         params.extractIsolation, false);
    if (ok) {
        // The node's properties belong to the GUI thread (the model table
        // reads them there).
        const std::shared_ptr<nl::ProjectNode> node = scan->projectNode();
        const double pitch = choice.pitch;
        const float clip = params.clipMarkRadius;
        // The lambda holds copies and its own share of the node. As the call waits, the properties
        // are in place before the finish signal is emitted.
        runOnGuiThread([node, pitch, fuseType, clip]() {
            if (!node) {
                return;
            }
            node->setProperty(nl::PropertyId::PointPitch, std::to_string(pitch));
            node->setProperty(nl::PropertyId::FuseType, std::to_string(fuseType));
            node->setProperty(nl::PropertyId::ClipMarkerRatio, std::to_string(static_cast<double>(clip)));
            node->setProperty(nl::PropertyId::CanFuseOptimize, "1");
        });
    }
    emit sigPointCloudFuseFinish(document, ok);
}

void BatchModelProcess::doMeshing(NaloDocument* document, double requestedLevel)
{
    m_stage.store(batchrules::MeshingStep);
    const double maximum = document->maxMeshingLevel();
    double recommended = 0.0;
    // A requested level of practically zero means that none was given, so the document is asked
    // for its recommendation; otherwise recommended stays 0.
    if (requestedLevel <= 1e-6) {
        double maxLevel = 0.0;
        document->meshingLevel(recommended, maxLevel);
        NL_INFO << "[Batch process] do meshing recalc meshing level: " << recommended;
    }
    const batchrules::LevelChoice choice = batchrules::levelFor(requestedLevel, maximum, recommended);
    // The edge length serves only the report in the start signal; the meshing itself gets the
    // level.
    double edgeLength = 0.0;
    document->meshingPitchForLevel(choice.level, edgeLength);
    emit sigMeshingStart(choice.level, edgeLength, choice.overflow);
    const int result = document->meshing(static_cast<float>(choice.level), false, 0.0f);
    emit sigMeshingFinish(document, result == 0);
}

void BatchModelProcess::doTexture(NaloDocument* document)
{
    m_stage.store(batchrules::TextureStep);
    emit sigTextureStart();
    int unfoldType = 0;
    int texType = 0;
    NaloDocument::processingModeFlags(unfoldType, texType);
    const bool ok = document->texture(1.0, unfoldType, texType);
    emit sigTextureFinish(document, ok);
}
