/*
 * Smooths selected points or triangles on a worker thread, one job at a time, and turns each
 * result into a document command. A start call merges its selection into a pending set; when idle,
 * the run method hands that set to the worker by signal, and the finish slot records or reverts
 * the result and then starts what has gathered meanwhile. The point cloud and mesh paths mirror
 * each other and share m_idle, so a job of one kind also holds back the other. Shared pointers to
 * the pending and running data tell whether the document still holds what was selected.
 */
#include "LocalSmoothController.h"

#include "LocalSmoothRecords.h"

#include "LocalSmoothData.h"
#include "NaloDocument.h"

#include "LogRecord.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <utility>
#include <vector>

namespace {

int resultCode(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<nl::NlResult>()) {
        return static_cast<int>(value.value<nl::NlResult>());
    }
    return 0;
}

LocalSmoothData smoothData(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<LocalSmoothData>()) {
        return value.value<LocalSmoothData>();
    }
    return LocalSmoothData();
}

QVariant indexVariant(std::set<int>& pending)
{
    // Copied from a set, so the ids are ascending and free of duplicates. Emptying the set here
    // lets selections made during the job gather for the next one.
    const std::vector<int> ids(pending.begin(), pending.end());
    pending.clear();
    return QVariant::fromValue(ids);
}

} // namespace

LocalSmoothController::LocalSmoothController(NaloDocument* document, QObject* parent)
    : QObject(parent), m_document(document)
{
    // Queued signals between threads copy their arguments through the meta-type system, so the
    // types have to be registered before the first emit, or Qt drops the call.
    nl::registerNlResultMetaType();
    qRegisterMetaType<LocalSmoothData>("LocalSmoothData");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    qRegisterMetaType<std::shared_ptr<DIZ::PointCloud>>("std::shared_ptr<DIZ::PointCloud>");
    qRegisterMetaType<std::shared_ptr<DIZ::TriMesh>>("std::shared_ptr<DIZ::TriMesh>");

    // The worker must have no QObject parent, since Qt refuses to move an object that has one to
    // another thread. The finished connection below deletes it instead.
    auto* work = new LocalSmoothWork(document, nullptr);
    work->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, work, &QObject::deleteLater);
    connect(this, &LocalSmoothController::sigStartPCLocalSmooth, work, &LocalSmoothWork::slotStartPCLocalSmooth);
    connect(work, &LocalSmoothWork::sigPCLocalSmoothFinshed, this, &LocalSmoothController::slotPCLocalSmoothFinshed);
    connect(this, &LocalSmoothController::sigStartMeshLocalSmooth, work, &LocalSmoothWork::slotStartMeshLocalSmooth);
    connect(work, &LocalSmoothWork::sigMeshLocalSmoothFinshed, this,
            &LocalSmoothController::slotMeshLocalSmoothFinshed);
    m_thread.start(QThread::InheritPriority);
}

LocalSmoothController::~LocalSmoothController()
{
    // A running job ends first; its result is not applied.
    m_thread.quit();
    // quit only ends the event loop once the current slot returns, so this blocks for the rest of
    // a running job. Destroying a QThread that still runs would abort the program.
    m_thread.wait();
    m_pendingPointIndices.clear();
    m_pendingTriangleIndices.clear();
}

void LocalSmoothController::startPCLocalSmooth(int neighborCount, int iterationCount, float lambda,
                                               std::set<int> pointIndices)
{
    const std::shared_ptr<DIZ::PointCloud> current = m_document ? m_document->pointCloud() : nullptr;
    // Indices mean something only in the cloud they were picked from, so a selection from a
    // replaced cloud must not mix with the new one. The test has to precede the assignment to
    // m_pendingCloud.
    if (!m_pendingPointIndices.empty() && m_pendingCloud != current) {
        NL_WARN << "[post process] point cloud local smooth: selection of a replaced point cloud dropped, count: "
                << static_cast<int>(m_pendingPointIndices.size());
        m_pendingPointIndices.clear();
    }
    m_pendingCloud = current;
    // While a job runs, only the indices are kept, not the other arguments: calls with {5, 6} and
    // {6, 7} leave {5, 6, 7}, which go out as one job with the parameters stored last.
    m_pendingPointIndices.insert(pointIndices.begin(), pointIndices.end());
    if (!m_idle) {
        return;
    }
    m_neighborCount = neighborCount;
    m_pointCloudIterationCount = iterationCount;
    m_lambda = lambda;
    runPointCloudJob();
}

void LocalSmoothController::startMeshLocalSmooth(float positionWeight, int iterationCount,
                                                 std::set<int> triangleIndices)
{
    // Triangle ids are tied to their mesh in the same way, so the pending set is checked against
    // the document's present mesh before it grows.
    const std::shared_ptr<DIZ::TriMesh> current = m_document ? m_document->triMesh() : nullptr;
    if (!m_pendingTriangleIndices.empty() && m_pendingMesh != current) {
        NL_WARN << "[post process] triMesh local smooth: selection of a replaced mesh dropped, count: "
                << static_cast<int>(m_pendingTriangleIndices.size());
        m_pendingTriangleIndices.clear();
    }
    m_pendingMesh = current;
    m_pendingTriangleIndices.insert(triangleIndices.begin(), triangleIndices.end());
    if (!m_idle) {
        return;
    }
    m_positionWeight = positionWeight;
    m_meshIterationCount = iterationCount;
    runMeshJob();
}

void LocalSmoothController::runPointCloudJob()
{
    const std::shared_ptr<DIZ::PointCloud> current = m_document ? m_document->pointCloud() : nullptr;
    // Needed besides the check in startPCLocalSmooth, because a call from the finish slot may come
    // long after the selection was made. Leaving here keeps m_idle true, so the next start can
    // run.
    if (m_pendingCloud != current) {
        NL_WARN << "[post process] point cloud local smooth: selection of a replaced point cloud dropped, count: "
                << static_cast<int>(m_pendingPointIndices.size());
        m_pendingPointIndices.clear();
        m_pendingCloud.reset();
        return;
    }
    m_idle = false;
    // Holding the pointer keeps the cloud alive during the job and lets the finish slot recognise
    // it.
    m_runningCloud = m_pendingCloud;
    m_pendingCloud.reset();
    const QVariant indices = indexVariant(m_pendingPointIndices);
    emit sigStartPCLocalSmooth(m_neighborCount, m_pointCloudIterationCount, m_lambda, indices, m_runningCloud);
}

void LocalSmoothController::runMeshJob()
{
    const std::shared_ptr<DIZ::TriMesh> current = m_document ? m_document->triMesh() : nullptr;
    if (m_pendingMesh != current) {
        NL_WARN << "[post process] triMesh local smooth: selection of a replaced mesh dropped, count: "
                << static_cast<int>(m_pendingTriangleIndices.size());
        m_pendingTriangleIndices.clear();
        m_pendingMesh.reset();
        return;
    }
    m_idle = false;
    // The finish slot compares this pointer with the document's mesh, so it must be the very
    // object that was sent to the worker.
    m_runningMesh = m_pendingMesh;
    m_pendingMesh.reset();
    const QVariant indices = indexVariant(m_pendingTriangleIndices);
    emit sigStartMeshLocalSmooth(m_positionWeight, m_meshIterationCount, indices, m_runningMesh);
}

void LocalSmoothController::slotPCLocalSmoothFinshed(QVariant result, QVariant before, QVariant after)
{
    const std::shared_ptr<DIZ::PointCloud> target = std::move(m_runningCloud);
    m_runningCloud.reset();
    const int code = resultCode(result);
    const LocalSmoothData beforeData = smoothData(before);
    // Compares the object, not its contents: a replaced cloud fails even if its points are equal.
    const bool current = target && m_document && m_document->pointCloud() == target;
    if (code == 0 && current) {
        m_document->pushSmoothPointCloudCommand(target, beforeData, smoothData(after), tr("平滑"));
    } else {
        if (code == 0) {
            NL_WARN << "[post process] point cloud local smooth result dropped: the point cloud was replaced";
        } else {
            NL_WARN << "[post process] point cloud local smooth failed, result: " << code;
        }
        // No command records the smooth, so the points it may have moved
        // get their positions back.
        if (target && writeLocalSmoothData(*target, beforeData) && current) {
            // The positions are written back even to a cloud the document has since replaced, but
            // the change is announced only while the document still holds it.
            emit m_document->signalDataChangedByIndexs(ModelData::PointCloud, beforeData.ids);
        }
    }
    // Must come before runPointCloudJob, which sets m_idle to false again; the other way round, a
    // second job could start beside the running one.
    m_idle = true;
    if (!m_pendingPointIndices.empty()) {
        runPointCloudJob();
    }
}

void LocalSmoothController::slotMeshLocalSmoothFinshed(QVariant result, QVariant before, QVariant after)
{
    const std::shared_ptr<DIZ::TriMesh> target = std::move(m_runningMesh);
    m_runningMesh.reset();
    const int code = resultCode(result);
    const LocalSmoothData beforeData = smoothData(before);
    const bool current = target && m_document && m_document->triMesh() == target;
    if (code == 0 && current) {
        m_document->pushSmoothTriMeshCommand(target, beforeData, smoothData(after), tr("平滑"));
    } else {
        if (code == 0) {
            NL_WARN << "[post process] triMesh local smooth result dropped: the mesh was replaced";
        } else {
            NL_WARN << "[post process] triMesh local smooth failed, result: " << code;
        }
        if (target && writeLocalSmoothData(*target, beforeData) && current) {
            // Announces triangle ids, where the point cloud path passes ids.
            emit m_document->signalDataChangedByIndexs(ModelData::TriMesh, beforeData.triangleIds);
        }
    }
    m_idle = true;
    // Selections gathered during the job start only now, after the result has been recorded or
    // reverted, so the next job works on settled positions.
    if (!m_pendingTriangleIndices.empty()) {
        runMeshJob();
    }
}
