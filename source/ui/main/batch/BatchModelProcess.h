#pragma once

#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

class NaloDocument;
class NaloFrame;
class NaloProjectManager;

namespace nl {
class ProjectNode;
} // namespace nl

// Runs one processing type over a list of models, one model after the
// other, on a thread of its own: point-cloud fusion, meshing, texture
// mapping, or all three (quick processing). The documents do the work; the
// worker chooses the steps, their parameters (the pitch raised to what the
// model allows, the level capped at its maximum) and their order, and
// reports every step through its signals.
//
// For each model it emits sigProcessModelReady and expects the receiver to
// open the model's document before it returns (connect it with
// Qt::BlockingQueuedConnection), then looks the document up in the project
// manager that was current at the start.
//
// Threads: made, started, stopped and destroyed on the GUI thread; the
// signals are emitted from the worker's thread. The worker owns its thread:
// the destructor stops the run and joins it, so the owner destroys the
// worker only once sigBatchProcessFinish has arrived (or before a start),
// never while the thread waits in sigProcessModelReady for the GUI thread.
class BatchModelProcess : public QObject
{
    Q_OBJECT

public:
    using NodePtr = std::shared_ptr<nl::ProjectNode>;

    explicit BatchModelProcess(NaloFrame* frame);
    ~BatchModelProcess() override;

    BatchModelProcess(const BatchModelProcess&) = delete;
    BatchModelProcess& operator=(const BatchModelProcess&) = delete;

    // The batch's parameters (those of steps that do not run are ignored).
    struct Params
    {
        int fuseType = 0;
        double dotPitch = 0.0;
        double meshLevel = 0.0;
        float clipMarkRadius = 0.0f;
        float extractCredibleRatio = 0.0f;
        int extractPointFrameCount = 0;
        float extractIsolation = 0.0f;
    };

    // Starts the run over a copy of nodes; false (and nothing started) when
    // a run is under way or was made before, or there is no work frame.
    bool startProcess(const QList<NodePtr>& nodes, int curType, const Params& params);
    // Asks the run to stop at its next check; the running step completes.
    void stopProcess();
    // The progress (0 to 100) of the running step of the current document.
    int currentProgress() const;
    // True from the start of a run until its thread has emitted
    // sigBatchProcessFinish (a stop asked for does not end it).
    bool isRunning() const { return m_running.load(); }
    // Waits for the thread to end (after sigBatchProcessFinish).
    void join();

signals:
    void sigBatchProcessStop();
    void sigBatchProcessFinish();
    void sigProcessModelReady(std::shared_ptr<nl::ProjectNode> node);
    void sigProcessModelFinish();
    void sigPointCloudFuseStart(double pitch, bool adjusted);
    void sigPointCloudFuseFinish(NaloDocument* doc, bool ok);
    void sigMeshingStart(double level, double edgeLength, bool overflow);
    void sigMeshingFinish(NaloDocument* doc, bool ok);
    void sigTextureStart();
    void sigTextureFinish(NaloDocument* doc, bool ok);

private:
    void processModels(QList<NodePtr> nodes, int curType, Params params, NaloProjectManager* manager);
    void doPointCloudFuse(NaloDocument* document, const Params& params);
    void doMeshing(NaloDocument* document, double requestedLevel);
    void doTexture(NaloDocument* document);
    // Runs fn on the GUI thread (the worker object's thread) and waits.
    void runOnGuiThread(const std::function<void()>& fn);

    NaloFrame* m_frame = nullptr;
    std::atomic<NaloDocument*> m_currentDocument{nullptr};
    std::atomic<bool> m_isStop{true};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_stage{0};
    int m_curType = 0;
    bool m_started = false;
    std::thread m_thread;
};
