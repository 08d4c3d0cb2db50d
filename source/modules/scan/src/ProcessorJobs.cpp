// Fusion and meshing: starting the jobs, the job bodies, progress polling,
// the scan-loop passes of the job states, quality values and time
// estimates; the joinable job threads of the processor.

#include "Processor.h"

#include "LogRecord.h"
#include "Model.h"
#include "ResultFiles.h"
#include "ScanCodes.h"

#include "DIZWrapper.h"
#include "FileUtils.h"
#include "Manager.h"
#include "MeshTextureUtils.h"
#include "ModelParser.h"
#include "TextureUtils.h"
#include "Timer.h"
#include "TriMesh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace nl {

namespace jobdetail {
// Defined with the texture jobs.
std::mutex& textureUtilsMutex();
} // namespace jobdetail

namespace {

constexpr std::chrono::milliseconds kPassInterval{200};

// Global fuse type of the manager for the caller's fuse kind (the same
// table serves the time estimate).
int globalFuseType(int type)
{
    // Kind 0 gives 2, kind 2 gives 3, and anything else, such as 1 or 7, gives 1.
    switch (type) {
    case 0:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

// Job states go out as plain messages: every run of a job must reach the
// facade, also when it repeats the code last sent.
void postJobState(Processor& p, std::int32_t code)
{
    p.postMessage(code, 1, 1.0f);
}

void setModelFlag(Processor& p, std::uint8_t Model::*flag, bool value)
{
    // Without a model the call does nothing, so jobs can set flags unconditionally.
    if (Model* model = p.model()) {
        model->*flag = value ? 1 : 0;
    }
}

// Exports the final cloud (and in marker mode the markers) into the
// sub-project folder and records the written names.
void storeFusedResult(Processor& p, AS::SLAM::Manager& slam)
{
    auto cloud = slam.getFinalPointCloud();
    if (cloud) {
        p.m_fusedMarkerCount = static_cast<int>(slam.getAllFusedMarkers().size());
    }
    NL_INFO << "run getCalcMeshReconstructQuality2";
    // The quality is computed before the path check, so it is available even when no file is
    // written. Without a final cloud it is the 5.0 passed here.
    p.m_meshQuality = p.meshReconstructQuality(5.0);
    // A missing path skips the export only; the caller still reports the fusion as successful,
    // since the cloud stays in the manager.
    if (p.m_projectPath.empty()) {
        NL_ERROR << "fuse result not written, project path is empty";
        return;
    }
    const std::string name = resultFileBaseName(p.model(), &Model::m_fuseFile, "fuse");
    // A point cloud has no STL form: format 2 writes format 0's file.
    const std::string suffix = resultFormatSuffix(p.m_exportFormat == AS::ModelParser::STL ? AS::ModelParser::PLY
                                                                                     : p.m_exportFormat);
    slam.exportPointCloud(p.m_projectPath, name, suffix, kResultFileComment);
    {
        // The lock covers just the path strings, not the export, so readers of the result are not
        // blocked while files are written.
        std::lock_guard<std::mutex> lock(p.m_resultMutex);
        p.m_fusePath = name + "." + suffix;
    }
    // The marker path is recorded only when the export returned true.
    if (p.m_alignMode == 1 && slam.exportMark(p.m_projectPath, "mark", "ply", kResultFileComment)) {
        std::lock_guard<std::mutex> lock(p.m_resultMutex);
        p.m_markerPath = "mark.ply";
    }
}

// Meshes the final cloud; both mesh jobs. workflow: keep a copy of the mesh.
bool runMesh(Processor& p, AS::SLAM::Manager& slam, int fillHoles, double quality, bool workflow)
{
    bool ok = false;
    if (slam.getFinalPointCloud()) {
        // A fillHoles of 0 turns hole filling off by passing a ratio of 0, whatever the manager is
        // set to.
        const double ratio = fillHoles != 0 ? slam.getFillHoleRatio() : 0.0;
        const bool simplify = slam.getSimplify();
        NL_INFO << "mesh param: quality: " << static_cast<float>(quality)
                << " fillHoleRatio: " << static_cast<float>(ratio) << " simplify: " << (simplify ? 1 : 0);
        // A quality of exactly 0.1 or less is not meshed and ends as a failure, the same as a
        // missing cloud.
        if (static_cast<float>(quality) > 0.1f) {
            ok = slam.generateMesh(quality, ratio, simplify);
        }
    }
    if (!ok) {
        NL_INFO << "generate mesh failed";
        return false;
    }
    NL_INFO << "generate mesh successed";
    if (workflow) {
        if (auto mesh = slam.getFinalMesh()) {
            // The copy is built before the lock is taken, so m_resultMutex is held only for the
            // pointer move.
            auto copy = std::make_shared<DIZ::TriMesh>(*mesh);
            std::lock_guard<std::mutex> lock(p.m_resultMutex);
            p.m_generatedMesh = std::move(copy);
        }
    }
    if (p.m_projectPath.empty()) {
        NL_ERROR << "mesh result not written, project path is empty";
        // The mesh exists in the manager even though nothing was written, so this still counts as
        // success.
        return true;
    }
    const std::string name = resultFileBaseName(p.model(), &Model::m_meshFile, "fuse_mesh");
    const std::string suffix = resultFormatSuffix(p.m_exportFormat);
    slam.exportMeshWithSuffix(p.m_projectPath, name, suffix, false, kResultFileComment);
    std::lock_guard<std::mutex> lock(p.m_resultMutex);
    p.m_meshPath = name + "." + suffix;
    return true;
}

// What both mesh jobs do before they report: the running state (workflow
// side), the meshed flag cleared, the final cloud meshed. Any exception is a
// failure.
bool meshFinalCloud(Processor& p, int fillHoles, double quality, bool workflow)
{
    try {
        NL_INFO << "thread begin";
        if (workflow)
            postJobState(p, scancode::kMeshRunning);
        // Cleared before meshing starts, so a run that fails or throws cannot leave the flag of an
        // earlier mesh standing.
        setModelFlag(p, &Model::m_meshed, false);
        if (AS::SLAM::Manager* slam = p.m_pSLAM.get())
            return runMesh(p, *slam, fillHoles, quality, workflow);
        NL_INFO << "generate mesh failed";
    } catch (const std::exception& e) {
        NL_ERROR << "mesh job failed: " << e.what();
    } catch (...) {
        NL_ERROR << "mesh job failed";
    }
    // Reached when there is no manager or when an exception was caught; both callers turn false
    // into their own failure report.
    return false;
}

// Raises the reported progress to value, never lowering it.
void raiseProgress(std::atomic<int>& reported, int value)
{
    int current = reported.load();
    // A failed exchange reloads current, so the loop ends once another thread has stored something
    // as high. Raising 40 to 60 while another thread stores 70 leaves 70.
    while (value > current && !reported.compare_exchange_weak(current, value)) {
    }
}

} // namespace

// ---------------------------------------------------------------- starting

void Processor::waitForFuseJob()
{
    // The future is only waited on, never read with get(), and a default one is not valid before
    // the first job.
    if (m_job.valid())
        m_job.wait();
}

bool Processor::startFuse(int type)
{
    NL_INFO << "fuse in progress";
    // Registration goes off before the wait, so frames pushed out from here on are no longer
    // counted as lost.
    m_registering = false;
    // The previous job has to end before the fields below are reset, otherwise its closing writes
    // would overwrite the state of the new run.
    waitForFuseJob();
    if (!m_pSLAM) {
        NL_ERROR << "fuse failed, m_pSLAM is nullptr!";
        m_jobResult = scancode::kFailed;
        m_reportedProgress = 100;
        postJobState(*this, scancode::kFuseFailed);
        // The return value is true here as well; failure is told through m_jobResult and the
        // posted state.
        return true;
    }
    m_jobResult = scancode::kPending;
    // A completion flag left from the last run would make fuseProgress report 100 for this one.
    m_jobDone = false;
    m_reportedProgress = 0;
    {
        // State 4 and the fuse settings change under one lock, so a holder of m_slamMutex sees
        // both or neither. The manager is tested again because the earlier test ran without the
        // lock.
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(4);
        if (m_pSLAM) {
            auto fusion = m_pSLAM->getFuseSettings();
            fusion.fuseType = globalFuseType(type);
            fusion.reset = 0;
            m_pSLAM->setFuseSettings(fusion);
        }
    }
    // Started after the lock is released and state 4 is set, so the job's own switch to state 5
    // always comes later. The async policy forces a separate thread; a deferred task would not run
    // until someone waited on it.
    m_job = std::async(std::launch::async, [this] { startFuseJob(); });
    return true;
}

bool Processor::fuse(int type, double pitch, float extractRatio, int extractFrameCount, float isolationRatio,
                     bool poseFlag, bool keepIsolated)
{
    NL_INFO << "fuse in progress";
    waitForFuseJob();
    m_jobResult = scancode::kPending;
    m_reportedProgress = 0;
    m_integrateProgress = 0.0f;
    m_jobDone = false;
    if (!m_pSLAM) {
        // Nothing starts; the result says so and polling ends at once.
        NL_ERROR << "fuse failed, m_pSLAM is nullptr!";
        m_jobResult = scancode::kFailed;
        m_reportedProgress = 100;
        return true;
    }
    // Clears the manager's progress before the job starts, so that polling does not pick up the
    // 100 of an earlier run.
    m_pSLAM->resetGlobalFuseProgress();
    int fuseType = globalFuseType(type);
    auto fusion = m_pSLAM->getFuseSettings();
    // In input mode 1, caller kind 2 maps to type 3, which is replaced by type 2 together with the
    // two extraction settings. In other modes these two arguments are not used.
    if (m_inputMode == 1 && fuseType == 3) {
        NL_INFO << "fuse extractCredibleRatio: " << extractRatio;
        NL_INFO << "fuse extractPointFrameCount: " << extractFrameCount;
        fusion.extractCredibleRatio = extractRatio;
        fusion.extractPointFrameCount = extractFrameCount;
        fuseType = 2;
    }
    fusion.fuseType = fuseType;
    fusion.reset = 0;
    // A pitch of 0 selects pitch mode 1 with 5.5 and 6.5; a pitch of 0.5 selects mode 2 with 0.5
    // and 1.5. A clearly negative pitch such as -1 skips the block and keeps the manager's present
    // pitch settings.
    if (std::fabs(pitch) < 1.1920929e-7 || pitch > 0.0) {
        if (pitch == 0.0) {
            fusion.pitchMode = 1;
            pitch = 5.5;
        } else {
            fusion.pitchMode = 2;
        }
        fusion.pitch = static_cast<float>(pitch);
        fusion.pitch2 = static_cast<float>(pitch + 1.0);
    }
    m_pSLAM->setFuseSettings(fusion);
    // The arguments are captured by value because this call returns while the job is still
    // running.
    m_job = std::async(std::launch::async,
                       [this, poseFlag, isolationRatio, keepIsolated] { fuseJob(poseFlag, isolationRatio, keepIsolated); });
    return true;
}

// ---------------------------------------------------------------- progress

int Processor::fuseProgress(bool globalOnly)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        return m_reportedProgress;
    }
    // Read once, so that the tests below all judge the same result even if the job ends meanwhile.
    const int result = m_jobResult;
    const bool ended = result != scancode::kPending;
    if (ended && result != scancode::kSuccess) {
        // A failed job: the caller stops polling and reads the result.
        m_reportedProgress = 100;
        return 100;
    }
    // The exchange lets a single poll consume the completion and reset the manager. The jobs store
    // the result before m_jobDone, so a poll that falls between the two goes on to the branches
    // below.
    if (ended && m_jobDone.exchange(false)) {
        slam->resetGlobalFuseProgress();
        m_reportedProgress = 100;
        return 100;
    }
    if (!globalOnly && slam->getIntegrationSetting() == 1) {
        int value = static_cast<int>(m_integrateProgress.load() * 100.0f);
        if (!ended) {
            // While the job runs the value is capped: an integration progress of 1.0 shows as 99,
            // and 100 appears only after the result is set.
            value = std::min(value, 99);
        }
        m_reportedProgress = value;
        return value;
    }
    const int p = slam->getGlobalFuseProgress();
    if (p < 100) {
        // The manager's value can fall back to a lower one after a reset, but the reported value
        // does not follow it down.
        raiseProgress(m_reportedProgress, p);
    } else if (m_reportedProgress < 100) {
        // The manager is done; the result is not stored yet.
        m_reportedProgress = 99;
    }
    return m_reportedProgress;
}

int Processor::meshProgress()
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        return 0;
    }
    const int p = slam->getMeshProgress();
    // The poll that sees 100 also consumes it: progress and result are reset, ready for the next
    // mesh job.
    if (p >= 100) {
        slam->resetMeshProgress();
        m_jobResult = scancode::kPending;
        return 100;
    }
    if (m_jobResult == scancode::kMeshFailed) {
        // The mesh job failed before the manager got to 100.
        return 100;
    }
    return p;
}

int Processor::textureProgress()
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        return m_reportedProgress;
    }
    const int result = m_jobResult;
    if (result != scancode::kSuccess && result != scancode::kPending) {
        m_reportedProgress = 100;
        return 100;
    }
    // When the manager is at 100 but the result is still pending, neither branch below applies and
    // the last reported value is returned.
    const int p = slam->getTextureProgress();
    if (p < 100) {
        raiseProgress(m_reportedProgress, p);
    } else if (result == scancode::kSuccess) {
        // This wait blocks the polling caller for 200 ms.
        std::this_thread::sleep_for(kPassInterval);
        // The scan texture job has written the textured mesh already; it is
        // written here only when that did not happen.
        if (!m_texturedMeshWritten)
            exportTexturedMesh();
        m_reportedProgress = 100;
        // After the reset the manager's progress is below 100 again, so later polls take the first
        // branch and do not export twice, while raiseProgress keeps the reported 100.
        slam->resetTextureProgress();
    }
    return m_reportedProgress;
}

int Processor::textureToolProgress()
{
    // Held from the null check to the last use, so the tool object cannot be swapped by another
    // holder of this mutex in between.
    std::lock_guard<std::mutex> lock(jobdetail::textureUtilsMutex());
    if (!m_textureUtils) {
        return 0;
    }
    // Truncation means 0.999 reads as 99; only a value of 100 triggers the reset, so the poll that
    // returns 100 is also the one that clears it.
    const int p = static_cast<int>(m_textureUtils->getProgress() * 100.0);
    if (p == 100) {
        m_textureUtils->resetProgress();
    }
    return p;
}

// ------------------------------------------------- quality and estimates

double Processor::meshReconstructQuality(double defaultValue)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        return defaultValue;
    }
    auto cloud = slam->getFinalPointCloud();
    if (!cloud) {
        return defaultValue;
    }
    // The density comes from the same manager as the cloud, so both describe the same fusion
    // result.
    return AS::DIZWrapper::CalcMeshReconstructQuality2(*cloud, nullptr, slam->getFinalPointCloudDensity(false), 5.0,
                                                      1.0, 7.0);
}

double Processor::finalPointCloudDensity(double defaultValue)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->getFinalPointCloudDensity(false) : defaultValue;
}

float Processor::estimateMeshTime(float density, int count)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->estimateMeshReconstructTime(density, count) : 0.0f;
}

float Processor::estimateFuseTime(double pitch, int type)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam) {
        return 0.0f;
    }
    const int keyFrames = slam->getKeyFrameCount();
    const double density = slam->getDepthFrameDensity();
    // An estimate needs key frames, a known density and a positive pitch; if one is missing the
    // result is 0. The fuse kind goes through the same mapping as the real job.
    if (keyFrames > 0 && density > 0.0 && pitch > 0.0) {
        return slam->estimateOptimizeAndIntegrateTime(keyFrames, static_cast<float>(density),
                                                      static_cast<float>(pitch), globalFuseType(type));
    }
    return 0.0f;
}

float Processor::estimateTextureTime(int size)
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->estimateTextureTime(slam->getKeyFrameCount(), size) : 0.0f;
}

float Processor::estimateMergedTextureTime(int size, const std::vector<ListedSubProject>& projects)
{
    if (projects.size() < 2) {
        NL_INFO << "Merge texture parameter error!";
        return 0.0f;
    }
    std::unique_ptr<AS::SLAM::Manager> last;
    int keyFrames = 0;
    for (const ListedSubProject& project : projects) {
        std::unique_ptr<AS::SLAM::Manager> created = createListedManager(project);
        // Projects whose manager could not be created are skipped. With 30 and 50 key frames the
        // sum is 80, and the manager created last makes the estimate for that total.
        if (created) {
            keyFrames += created->getKeyFrameCount();
            // Moving the new manager in destroys the previous one, so at most two of these
            // temporary managers exist at a time.
            last = std::move(created);
        }
    }
    if (!last) {
        return 0.0f;
    }
    return last->estimateTextureTime(keyFrames, size);
}

int Processor::recommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (!mesh) {
        std::printf("AS ERROR [H %i] : \"getRecommendedTextureSize mesh is null\"\n", __LINE__);
        return 2048;
    }
    return AS::MeshTextureUtils::CalcRecommendTextureSize(*mesh, 4096, 2048);
}

void Processor::abortGlobalRegistrate()
{
    if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
        slam->abortGlobalRegistrate();
    }
}

void Processor::abortTexture()
{
    // The request is recorded before the manager is called, and also when there is no manager.
    m_textureAbortRequested = true;
    if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
        slam->abortTexture();
    }
}

std::shared_ptr<DIZ::PointCloud> Processor::finalPointCloud() const
{
    // Null means either no manager or no final cloud; callers have to check for it.
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->getFinalPointCloud() : nullptr;
}

std::shared_ptr<DIZ::TriMesh> Processor::finalMesh() const
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->getFinalMesh() : nullptr;
}

std::shared_ptr<DIZ::ImageInfo> Processor::meshTexture() const
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    return slam ? slam->getMeshTexture() : nullptr;
}

// --------------------------------------------------------------- job bodies

void Processor::startFuseJob()
{
    bool ok = false;
    try {
        NL_INFO << "thread begin";
        std::printf("AS INFO  [H %i] : \"fuse thread run %lld\"\n", __LINE__,
                    static_cast<long long>(AS::Timer::GetTime()));
        postJobState(*this, scancode::kFuseRunning);
        // Both flags are cleared up front, because a new fusion makes the earlier cloud and the
        // mesh built from it out of date.
        setModelFlag(*this, &Model::m_meshed, false);
        setModelFlag(*this, &Model::m_fused, false);
        AS::SLAM::Manager* slam = m_pSLAM.get();
        if (slam) {
            DIZ::Vector3 boxMin;
            DIZ::Vector3 boxMax;
            // The preview box is requested only for a depth width of 640.
            if (m_depthWidth == 640 && slam->getPreviewBoundingBox(boxMin, boxMax)) {
                const double dx = boxMax.x - boxMin.x;
                const double dy = boxMax.y - boxMin.y;
                const double dz = boxMax.z - boxMin.z;
                NL_INFO << "fuse box size: " << dx << " " << dy << " " << dz;
                // Only small objects get raised limits: a box of 80 by 60 by 40 qualifies, one
                // with a side of 120 does not. Because of std::max a point budget of 50000 becomes
                // 100000, while 250000 stays.
                if (std::max({dx, dy, dz}) < 100.0) {
                    auto limits = slam->getFusionLimits();
                    limits.pointBudget = std::max(limits.pointBudget, 100000);
                    limits.count1 = std::max(limits.count1, 1);
                    limits.count2 = std::max(limits.count2, 1);
                    slam->setFusionLimits(limits);
                }
            }
            ok = slam->generatePointCloud(false);
            if (ok) {
                NL_INFO << "fuse successed";
                storeFusedResult(*this, *slam);
            }
        } else {
            NL_ERROR << "fuse failed, m_pSLAM is nullptr!";
        }
    } catch (const std::exception& e) {
        NL_ERROR << "fuse job failed: " << e.what();
        // The export runs inside the try block too, so an exception there turns a finished fusion
        // into a failed one.
        ok = false;
    } catch (...) {
        NL_ERROR << "fuse job failed";
        ok = false;
    }
    if (!ok) {
        m_reportedProgress = 100;
    }
    // The result has to be stored before m_jobDone, because fuseProgress looks at the flag only
    // after it has seen a result.
    m_jobResult = ok ? scancode::kSuccess : scancode::kFailed;
    postJobState(*this, ok ? scancode::kFuseCompleted : scancode::kFuseFailed);
    setModelFlag(*this, &Model::m_fused, ok);
    m_jobDone = true;
    {
        // The switch to state 5 comes last, when the result, the model flag and the exported files
        // are already in place.
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(5);
    }
    NL_INFO << "thread end";
}

void Processor::fuseJob(bool poseFlag, float isolationRatio, bool keepIsolated)
{
    bool ok = false;
    try {
        NL_INFO << "thread begin";
        const long long now = static_cast<long long>(AS::Timer::GetTime());
        std::printf("AS INFO  [H %i] : \"fuse thread run %lld\"\n", __LINE__, now);
        NL_INFO << "fuse thread run " << now;
        setModelFlag(*this, &Model::m_meshed, false);
        setModelFlag(*this, &Model::m_fused, false);
        AS::SLAM::Manager* slam = m_pSLAM.get();
        if (!slam) {
            NL_ERROR << "fuse failed, m_pSLAM is nullptr!";
        } else {
            const int alignMode = slam->getAlignMode();
            // Three ways from here: align mode 1 without poseFlag integrates the frames directly,
            // other non-zero modes without poseFlag fail, and poseFlag or align mode 0 lets the
            // manager generate the cloud.
            if (!poseFlag && alignMode == 1) {
                slam->applyFramePoseType(false);
                NL_INFO << "AS::SLAM::AlignMode::Mark == algoMode";
                float ratio = 0.0f;
                // The pitch asked for when one was given, else the scan's
                // point spacing (0: the frames' own density).
                const auto settings = slam->getFuseSettings();
                // The 5.5 that fuse() stores for a pitch of 0 comes with pitch mode 1, so it is
                // passed over here in favour of the manager's point pitch.
                const float spacing = settings.pitchMode == 2 && settings.pitch > 0.0f
                                          ? settings.pitch
                                          : std::max(slam->getPointPitch(), 0.0f);
                auto cloud = slam->integratePointCloud(spacing, settings.fuseType, ratio);
                // Copied only after the integration returns, so polls see the 0 set by fuse()
                // until then.
                m_integrateProgress = ratio;
                if (cloud) {
                    NL_INFO << "fuse extractIsolation: " << isolationRatio;
                    // Clouds of 100000 points or fewer keep their isolated parts, as does a ratio
                    // of 0 or keepIsolated.
                    if (cloud->GetPointCount() > 100000 && isolationRatio > 0.0f && !keepIsolated) {
                        AS::DIZWrapper::RemoveIsolation(*cloud, nullptr, nullptr, isolationRatio, 16, 80.0, 0.2);
                    }
                    // The cloud must be set as final before storeFusedResult runs, since that
                    // reads it back from the manager.
                    slam->setFinalPointCloud(cloud);
                    ok = true;
                } else {
                    NL_INFO << "integratePointCloud return pc is null";
                }
            } else if (!poseFlag && alignMode != 0) {
                ok = false;
            } else {
                slam->applyFramePoseType(poseFlag);
                NL_INFO << "generatePointCloud Algorithm entry ,currenProgress :" << slam->getGlobalFuseProgress();
                ok = slam->generatePointCloud(false);
                NL_INFO << "generatePointCloud process end ,currenProgress :" << slam->getGlobalFuseProgress();
            }
            NL_INFO << "result: " << (ok ? "true" : "false");
            if (ok) {
                NL_INFO << "fuse successed";
                storeFusedResult(*this, *slam);
            }
        }
    } catch (const std::exception& e) {
        NL_ERROR << "fuse job failed: " << e.what();
        ok = false;
    } catch (...) {
        NL_ERROR << "fuse job failed";
        ok = false;
    }
    if (ok) {
        m_jobResult = scancode::kSuccess;
    } else {
        m_reportedProgress = 100;
        m_jobResult = scancode::kFailed;
        NL_ERROR << "generate fuse failed, error code " << m_jobResult.load();
    }
    setModelFlag(*this, &Model::m_fused, ok);
    // Set on failure as well; fuseProgress checks the failed result first, so this value does not
    // pass for success.
    m_integrateProgress = 1.0f;
    m_jobDone = true;
    NL_INFO << "fuse thread end";
}

void Processor::meshJob(int fillHoles, double quality)
{
    const bool ok = meshFinalCloud(*this, fillHoles, quality, true);
    // This job reports its outcome by posted state, model flag and work state 7; it leaves
    // m_jobResult alone.
    postJobState(*this, ok ? scancode::kMeshCompleted : scancode::kMeshFailedStatus);
    setModelFlag(*this, &Model::m_meshed, ok);
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(7);
    }
    NL_INFO << "thread end";
}

// Counterpart of meshJob for callers that poll: it posts no job state and does not change the work
// state, so the outcome is read from m_jobResult and the model flag.
void Processor::documentMeshJob(int fillHoles, double quality)
{
    const bool ok = meshFinalCloud(*this, fillHoles, quality, false);
    // Every failure is reported, also when meshing was not tried.
    m_jobResult = ok ? scancode::kSuccess : scancode::kMeshFailed;
    setModelFlag(*this, &Model::m_meshed, ok);
    NL_INFO << "thread end";
}

// ------------------------------------------------------ scan-loop passes

void Processor::fusingPass()
{
    if (!m_pSLAM)
        return;
    const int p = m_pSLAM->getGlobalFuseProgress();
    // The log line appears only when the value has risen, so repeated passes at the same progress
    // stay quiet.
    if (raiseJobProgress(p))
        NL_INFO << "fuse progress: " << p;
}

void Processor::fusedPass()
{
    // Ensures that 100 is posted even when the last fusing pass saw less. Later passes post
    // nothing more and only render.
    if (raiseJobProgress(100))
        std::printf("AS INFO  [H %i] : \"point progress %d\"\n", __LINE__, 100);
    renderFusedResult();
}

void Processor::meshingPass()
{
    if (!m_pSLAM)
        return;
    const int p = m_pSLAM->getMeshProgress();
    if (raiseJobProgress(p))
        std::printf("AS INFO  [H %i] : \"mesh progress %d\"\n", __LINE__, p);
}

void Processor::meshedPass()
{
    if (raiseJobProgress(100))
        std::printf("AS INFO  [H %i] : \"mesh progress %d\"\n", __LINE__, 100);
    renderMeshResult();
}

bool Processor::raiseJobProgress(int progress)
{
    // Starting from 0, the values 10, 10, 8 and 15 post just 10 and 15.
    if (progress <= m_progressMax)
        return false;
    m_progressMax = progress;
    postMessage(scancode::kEventProgress, progress);
    return true;
}

// ------------------------------------------------------------ job threads

void Processor::startJobThread(std::function<void()> fn)
{
    std::vector<std::thread> finished;
    std::lock_guard<std::mutex> lock(m_jobThreadsMutex);
    for (auto it = m_jobThreads.begin(); it != m_jobThreads.end();) {
        // A set flag means the job function has returned, so the join below is short although the
        // list mutex is held.
        if (it->second->load()) {
            finished.push_back(std::move(it->first));
            it = m_jobThreads.erase(it);
        } else {
            ++it;
        }
    }
    // A std::thread that is destroyed while joinable terminates the program, so threads taken off
    // the list are joined first.
    for (std::thread& t : finished) {
        if (t.joinable()) {
            t.join();
        }
    }
    // The flag is shared by the worker and the list entry, so it stays valid for whichever of them
    // lasts longer.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([fn = std::move(fn), done] {
        // An exception leaving a thread function would end the program, so it is logged here and
        // the flag below is still set.
        try {
            fn();
        } catch (const std::exception& e) {
            NL_ERROR << "job failed: " << e.what();
        } catch (...) {
            NL_ERROR << "job failed";
        }
        done->store(true);
    });
    m_jobThreads.emplace_back(std::move(worker), std::move(done));
}

void Processor::joinJobThreads()
{
    const std::thread::id self = std::this_thread::get_id();
    // Jobs may start further jobs while this waits, so the list is read again until it holds
    // nothing but the calling thread's own entry.
    for (;;) {
        std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
        {
            // The mutex is released before joining; otherwise a job that calls startJobThread
            // would block on it while this thread waits for that job.
            std::lock_guard<std::mutex> lock(m_jobThreadsMutex);
            for (auto it = m_jobThreads.begin(); it != m_jobThreads.end();) {
                // A job thread never joins itself; it stays for a later call.
                if (it->first.get_id() == self) {
                    ++it;
                } else {
                    threads.push_back(std::move(*it));
                    it = m_jobThreads.erase(it);
                }
            }
        }
        if (threads.empty()) {
            return;
        }
        for (auto& entry : threads) {
            if (entry.first.joinable()) {
                entry.first.join();
            }
        }
    }
}

} // namespace nl
