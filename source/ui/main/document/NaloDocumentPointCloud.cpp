// Point-cloud edits, detections and the cached measures of the point cloud.
#include "NaloDocument.h"

#include "IPointCloudHandler.h"
#include "LogRecord.h"
#include "PointCloud.h"

#include <QElapsedTimer>
#include <utility>

// Shows the pattern of the cloud edits here: take the current cloud, let the handler build a
// changed one in out, and push that as an undoable command only on success. The current cloud is
// the input and is not replaced before the push, so a failed edit leaves the document as it was.
// Without a cloud the code stays FAILED and nothing is pushed.
int NaloDocument::deletePointCloudIndexes(std::set<int> indices)
{
    NL_INFO << "[post process] point cloud delete indexes begin, index count: " << static_cast<int>(indices.size());
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::shared_ptr<DIZ::PointCloud> out;
    int code = nl::FAILED;
    if (cloud) {
        // editResult sees both the handler's code and the output, and its answer, not the raw
        // code, decides whether the edit is pushed.
        code = editResult(m_pointCloudHandler->deletePoints(cloud, indices, out), out);
    }
    NL_INFO << "[post process] point cloud delete indexes end, duration: " << timer.elapsed()
            << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushPointCloudEdit(std::move(out), QObject::tr("删除所选择元素"));
    }
    return code;
}

// A detection changes no geometry, so no undo command is pushed. It only yields point indices,
// which are valid for the cloud they were found on.
int NaloDocument::detectPointCloudIsolation(float isoRate, int neighborCnt, int angle)
{
    NL_INFO << "[post process] point cloud detect isolated begin, isoRate: " << isoRate
            << ", neighborCnt: " << neighborCnt << ", angle: " << angle;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::set<int> found;
    int code = nl::FAILED;
    if (cloud) {
        nl::IsolationParam param;
        param.isolationRate = isoRate;
        param.neighborCount = neighborCnt;
        param.angleDegree = angle;
        code = m_pointCloudHandler->detectIsolation(cloud, param, found);
    }
    NL_INFO << "[post process] point cloud detect isolated end, duration: " << timer.elapsed()
            << ", result: " << code;
    if (code == nl::SUCCESS) {
        // Replaces the detection result only on success; after a failure the earlier one stays.
        // The tags tell which model the indices refer to and which detection found them.
        setDetectResult(std::move(found), ModelData::PointCloud, Detect::Isolation);
    }
    return code;
}

// Runs like detectPointCloudIsolation, with one distance as its limit and its result tagged as
// overlap.
int NaloDocument::detectOverlap(double maxOverlapDist)
{
    NL_INFO << "[post process] point cloud detect overlap begin, maxOverlapDist: " << maxOverlapDist;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::set<int> found;
    int code = nl::FAILED;
    if (cloud) {
        code = m_pointCloudHandler->detectOverlap(cloud, maxOverlapDist, found);
    }
    NL_INFO << "[post process] point cloud detect overlap end, duration: " << timer.elapsed()
            << ", result: " << code;
    NL_INFO << "detectOverlap return: " << code;
    if (code == nl::SUCCESS) {
        setDetectResult(std::move(found), ModelData::PointCloud, Detect::Overlap);
    }
    return code;
}

int NaloDocument::simplifyPointCloud(float ratio, bool geometry)
{
    NL_INFO << "[post process] point cloud simplify begin, type: " << (geometry ? "geometry" : "uniform")
            << ", ratio: " << ratio;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::shared_ptr<DIZ::PointCloud> out;
    int code = nl::FAILED;
    if (cloud) {
        // ratio is the share of points to keep, not to remove, and the cast cuts off the fraction:
        // 1001 points at 0.5 give 500.5, so the target is 500.
        const int target = static_cast<int>(static_cast<float>(cloud->GetPointCount()) * ratio);
        // Both methods get the same target count; geometry only selects which of them spends it.
        code = editResult(geometry ? m_pointCloudHandler->geometrySimplify(cloud, target, out)
                                   : m_pointCloudHandler->uniformSimplify(cloud, target, out),
                          out);
    }
    NL_INFO << "[post process] point cloud simplify end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushPointCloudEdit(std::move(out), QObject::tr("简化"));
    }
    return code;
}

int NaloDocument::smoothPointCloud(int neighborCount, int iterationCount)
{
    NL_INFO << "[post process] point cloud smooth begin, " << "neighborCount: " << neighborCount
            << " iterationCount:" << iterationCount;
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    std::shared_ptr<DIZ::PointCloud> out;
    int code = nl::FAILED;
    if (cloud) {
        nl::PointCloudSmoothParam param;
        param.neighborCount = neighborCount;
        param.iterationCount = iterationCount;
        // The weight is fixed here and cannot be set by the caller; localSmoothPointCloud takes it
        // as an argument.
        param.lambda = 0.5f;
        code = editResult(m_pointCloudHandler->smooth(cloud, param, out, nullptr), out);
    }
    NL_INFO << "[post process] point cloud smooth end, duration: " << timer.elapsed() << ", result: " << code;
    if (code == nl::SUCCESS) {
        pushPointCloudEdit(std::move(out), QObject::tr("平滑"));
    }
    return code;
}

// Computes the pitch on first use and keeps it in m_holeInfo. A value of zero or less counts as
// not known, so it is computed again on the next call, and the caller gets 0.0 and never a
// negative number.
double NaloDocument::pointPitch()
{
    if (m_holeInfo.pointPitch > 0.0) {
        return m_holeInfo.pointPitch;
    }
    calcPointPitch();
    return m_holeInfo.pointPitch > 0.0 ? m_holeInfo.pointPitch : 0.0;
}

void NaloDocument::calcPointPitch()
{
    const std::shared_ptr<DIZ::PointCloud> cloud = pointCloud();
    // Writes straight into the cached pitch. When it fails, the bounding box keeps its former
    // values.
    if (m_pointCloudHandler->calcPointPitch(cloud, m_holeInfo.pointPitch) != nl::SUCCESS) {
        return;
    }
    // The box is refreshed together with the pitch, so code that needs a new box has to run this
    // method; pointPitch() skips it while a pitch is cached.
    m_pointCloudHandler->boundingBox(cloud, m_boundingBoxMin, m_boundingBoxMax);
}

// Stores the recommendation in m_holeInfo instead of returning it. meshing() calls this after
// calcPointPitch once a mesh has been built.
void NaloDocument::calcMeshingLevel()
{
    m_pointCloudHandler->recommendMeshingLevel(pointCloud(), m_holeInfo.meshingLevel);
    NL_INFO << "naloDocument calc meshing level is: " << m_holeInfo.meshingLevel;
}

// Prepares neighbour queries on the cloud of this moment. The handler's code is returned as it is.
int NaloDocument::initPointCloudNNQuery(int neighborCount)
{
    return m_pointCloudHandler->initNNQuery(pointCloud(), neighborCount);
}
