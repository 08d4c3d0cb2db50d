// Steering a scan between its phases: starting the mesh jobs, pausing,
// continuing from the current result, asking for a fragment redo and
// removing the scan cache.

#include "Processor.h"

#include "LogRecord.h"
#include "ScanCodes.h"

#include "FileUtils.h"
#include "Manager.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <chrono>

namespace nl {

int Processor::startMesh(int fillHoles, double quality)
{
    NL_INFO << "mesh in progress";
    waitForFuseJob();
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(6);
    }
    startJobThread([this, fillHoles, quality] { meshJob(fillHoles, quality); });
    return 0;
}

int Processor::mesh(int fillHoles, double quality)
{
    NL_INFO << "mesh in progress";
    waitForFuseJob();
    // The result of this run is outstanding until the job stores it.
    m_jobResult = scancode::kPending;
    startJobThread([this, fillHoles, quality] { documentMeshJob(fillHoles, quality); });
    return 0;
}

void Processor::stopScan(bool completeIntake)
{
    if (!m_pSLAM) {
        NL_INFO << "scan pause failed, m_pSLAM is nullptr!";
        return;
    }
    m_registering = false;
    std::lock_guard<StateMutex> lock(m_slamMutex);
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        NL_INFO << "scan pause failed, m_pSLAM is nullptr!";
        return;
    }
    m_engineValidFrames = slam->getFrameValidCount();
    if (completeIntake) {
        slam->addDepthFrameComplete();
    }
    m_recommendDensity = static_cast<float>(m_inputMode == 1 ? slam->getRecommendDensity(0.0, {}, m_densityHint)
                                                             : slam->getRecommendDensity());
    NL_INFO << "get Recommend Density is " << m_recommendDensity;
    drainInputQueues();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (m_registeredFrames > 0) {
        --m_registeredFrames;
    }
    renderScanning();
}

void Processor::continueScan()
{
    std::shared_ptr<DIZ::PointCloud> seed;
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
            drainInputQueues();
            auto finalMesh = slam->getFinalMesh();
            seed = slam->getFinalPointCloud();
            if (!seed && finalMesh) {
                seed = std::shared_ptr<DIZ::PointCloud>(finalMesh->ExtractPointCloud(true, finalMesh->HasVertexColor()));
            }
        }
    }
    if (seed) {
        createSLAM(false, nullptr, false, seed, false);
    }
    std::lock_guard<StateMutex> lock(m_slamMutex);
    setWorkState(3);
}

void Processor::requestRedo()
{
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        if (m_workState != 10) {
            setWorkState(10);
        }
    }
    m_undoRequest = 2;
}

bool Processor::removeCache()
{
    if (m_registering) {
        NL_INFO << "remove, but scanning!";
        return false;
    }
    std::lock_guard<StateMutex> lock(m_slamMutex);
    drainInputQueues();
    // Without a sub-project folder the cache path would fall back on the
    // working folder.
    if (m_projectPath.empty()) {
        NL_INFO << "remove cache file failed!";
        return false;
    }
    const std::string cachePath = AS::FileUtils::ConcatPaths(m_projectPath, "cache");
    NL_INFO << "remove cache file path: " << m_projectPath;
    if (!AS::FileUtils::RemoveFilesEx(cachePath, true, false)) {
        NL_INFO << "remove cache file failed!";
        return false;
    }
    // The old manager goes before the second removal: it stores the frames
    // it already registered while it shuts down. The new manager's store
    // (camera sets, journal) is created after that and stays. A running
    // origin loader still uses the old manager: it ends first.
    joinLoadThread();
    m_pSLAM.reset();
    AS::FileUtils::RemoveFilesEx(cachePath, true, false);
    if (!createSLAM(false, m_modelPath.empty() ? nullptr : m_modelPath.c_str(), false, nullptr, false)) {
        NL_INFO << "remove and creat slam failed!";
        return false;
    }
    if (m_workState != 11) {
        setWorkState(11);
    }
    return true;
}

} // namespace nl
