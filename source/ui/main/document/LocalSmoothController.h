#pragma once

#include "LocalSmoothWork.h"

#include <QObject>
#include <QThread>
#include <QVariant>

#include <memory>
#include <set>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ
class NaloDocument;

// The GUI-thread side of local smoothing for one document: queues the
// selections, runs one job at a time (of either kind) on its own worker
// thread, and turns each successful result into one undo command on the
// document's stack.
//
// Selections that arrive while a job runs are merged into the pending set
// of their kind and run, as one job, when a job of that kind ends, with the
// parameters of the job that has just ended. A pending selection belongs to
// the object it was made on: when the document's object has been replaced
// before it runs, it is dropped.
//
// A result is applied only to the object that was smoothed and only while
// it is still the document's current object; otherwise (and after a failed
// smooth) the moved elements get their before positions back and no
// command is pushed.
//
// Destruction quits and joins the worker thread; pending selections are
// dropped.
class LocalSmoothController : public QObject
{
    Q_OBJECT

public:
    explicit LocalSmoothController(NaloDocument* document, QObject* parent = nullptr);
    ~LocalSmoothController() override;

    LocalSmoothController(const LocalSmoothController&) = delete;
    LocalSmoothController& operator=(const LocalSmoothController&) = delete;

    // Requests; GUI thread.
    void startPCLocalSmooth(int neighborCount, int iterationCount, float lambda, std::set<int> pointIndices);
    void startMeshLocalSmooth(float positionWeight, int iterationCount, std::set<int> triangleIndices);

    // Whether no job runs.
    bool isIdle() const { return m_idle; }

signals:
    void sigStartPCLocalSmooth(int neighborCount, int iterationCount, float lambda, QVariant indices,
                               std::shared_ptr<DIZ::PointCloud> cloud);
    void sigStartMeshLocalSmooth(float positionWeight, int iterationCount, QVariant triangleIndices,
                                 std::shared_ptr<DIZ::TriMesh> mesh);

public slots:
    void slotPCLocalSmoothFinshed(QVariant result, QVariant before, QVariant after);
    void slotMeshLocalSmoothFinshed(QVariant result, QVariant before, QVariant after);

private:
    // Starts the pending point-cloud (mesh) selection with the last
    // parameters of that kind; drops it when its object is no longer the
    // document's.
    void runPointCloudJob();
    void runMeshJob();

    QThread m_thread;
    NaloDocument* m_document; // not owned
    std::set<int> m_pendingPointIndices;
    std::set<int> m_pendingTriangleIndices;
    bool m_idle = true;
    int m_neighborCount = 20;
    int m_pointCloudIterationCount = 1;
    float m_lambda = 1.0f;
    float m_positionWeight = 1.0f;
    int m_meshIterationCount = 10;
    // The objects the pending selections were made on.
    std::shared_ptr<DIZ::PointCloud> m_pendingCloud;
    std::shared_ptr<DIZ::TriMesh> m_pendingMesh;
    // The object the running job smooths (one of the two is set while busy).
    std::shared_ptr<DIZ::PointCloud> m_runningCloud;
    std::shared_ptr<DIZ::TriMesh> m_runningMesh;
};
