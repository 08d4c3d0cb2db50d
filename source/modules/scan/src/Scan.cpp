/*
 * Puts a thin front on the processor that does the scan work: most methods forward a single call.
 * The logic that lives here checks tracking parameters, translates processor notices for the owner
 * and orders construction and teardown. A notice enters through the function from makeBridge and
 * goes to onNotice, where toNotifyUser decides from its code and the current work state whether
 * and in what form it goes on to the owner's callback. That callback is read and cleared under
 * m_notifyMutex, and the processor must stop before the buffer pool it uses is destroyed.
 */
#include "Scan.h"

#include "LogRecord.h"
#include "Logger.h"
#include "ParamMapText.h"
#include "ScanCodes.h"

#include "ImageInfo.h"
#include "Manager.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <exception>
#include <utility>

namespace nl {

void ScanDeleter::operator()(Scan* pointer) const
{
    // A Scan holds a handle to itself, built with this deleter and its own address. Releasing that
    // handle must not delete the object, which is already owned elsewhere, for example by the
    // shared pointer from createScan.
    if (pointer != m_self) {
        delete pointer;
    }
}

void setTrackingConfigFolder(const std::string& folder)
{
    // A static library setting, so the folder applies to every scan in the process and not to one
    // instance.
    AS::SLAM::Manager::SetConfigFolder(folder);
}

std::string trackingConfigFolder()
{
    return AS::SLAM::Manager::GetConfigFolder();
}

std::int32_t checkTrackingConfig(const IScan::ParamMap& params, std::string* name)
{
    int mode = 0;
    int object = 0;
    int width = 0;
    int height = 0;
    try {
        // All four values are required: the first one that makes paramInt throw ends the check
        // with kInvalidArgument, and the caller's name is left untouched.
        mode = paramInt(params, "scan_mode");
        object = paramInt(params, "scan_object");
        width = paramInt(params, "depth_width");
        height = paramInt(params, "depth_height");
    } catch (const std::exception&) {
        NL_ERROR << "tracking configuration check: scan_mode, scan_object, depth_width and depth_height are needed";
        return scancode::kInvalidArgument;
    }
    std::string file;
    const std::int32_t code = Processor::checkTrackingConfig(mode, object, width, height, &file);
    // Filled in on failure as well, so the caller can tell which configuration was looked for;
    // null means the caller does not want it.
    if (name)
        *name = file;
    if (code == scancode::kSuccess)
        NL_INFO << "tracking configuration loaded: " << file << " from " << trackingConfigFolder();
    return code;
}

std::shared_ptr<Scan> createScan()
{
    auto scan = std::make_shared<Scan>();
    // Every facade logs through the one logger of the scan module.
    Logger::get("Scan");
    return scan;
}

Scan::Scan()
    : m_self(this, ScanDeleter(this))
{
    m_processor.setMemoryPool(&m_pool);
}

Scan::~Scan()
{
    // The processor's threads return the buffers they hold; only then may
    // the pool go (it is declared before the processor as well).
    m_processor.exit();
    // onNotice copies the callback under this same mutex, so the two can never touch it at once.
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    m_notify = nullptr;
}

// ---- Notice bridge ----------------------------------------------------------

bool Scan::toNotifyUser(const notify_object& notice, int workState, NotifyUser& out)
{
    switch (notice.code) {
    case scancode::kFuseRunning:
    case scancode::kMeshRunning:
    case scancode::kTextureRunning:
    case scancode::kEventLoopStarted:
        return false;
    default:
        break;
    }
    out = NotifyUser();
    // Histogram and gyro notices are sorted out before the work state is looked at, so they get
    // through in every state.
    if (notice.code == scancode::kEventHistogram) {
        out.kind = NotifyUser::KindData;
        out.data = notice.data;
        return true;
    }
    if (notice.code == scancode::kEventGyro) {
        out.kind = NotifyUser::KindValue;
        out.extra = notice.extra;
        return true;
    }
    // The notice's own value passes through unless its code ends the job: the done code forces 100
    // and the failed code 255, which lies outside the 0 to 100 range and so cannot be taken for
    // progress.
    auto progress = [&](std::int32_t done, std::int32_t failed) {
        out.kind = NotifyUser::KindProgress;
        out.value = notice.value;
        if (notice.code == done) {
            out.value = 100;
        } else if (notice.code == failed) {
            out.value = 255;
        }
    };
    // Each working state recognises only its own pair of end codes. In state 8 kTextureCompleted
    // gives 100, but the same notice in state 4 would keep its value, and in state 9 it would not
    // be progress at all.
    switch (workState) {
    case 4:
        progress(scancode::kFuseCompleted, scancode::kFuseFailed);
        break;
    case 6:
        progress(scancode::kMeshCompleted, scancode::kMeshFailedStatus);
        break;
    case 8:
        progress(scancode::kTextureCompleted, scancode::kTextureFailedStatus);
        break;
    case 3:
        out.kind = NotifyUser::KindStatus;
        out.code = notice.code;
        break;
    default:
        out.kind = NotifyUser::KindData;
        break;
    }
    return true;
}

void Scan::onNotice(const notify_object& notice, std::function<void()> done)
{
    NotifyUser message;
    if (!toNotifyUser(notice, m_processor.workState(), message)) {
        return;
    }
    NotifyCallback owner;
    {
        // The callback is copied under the lock and called outside it, so an owner that replaces
        // its callback from within the call does not deadlock.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        owner = m_notify;
    }
    if (owner) {
        // The owner calls this once it has taken the message.
        auto token = std::make_shared<char>(0);
        owner(std::move(message), [token]() mutable { token.reset(); });
    } else {
        NL_WARN << "scan notice dropped, no owner callback: " << notice.code;
    }
    // Runs as soon as the owner's callback returns or the message is dropped; it does not wait for
    // the owner's acknowledgement.
    if (done) {
        done();
    }
}

ScanEventCallback Scan::makeBridge()
{
    // The bridge captures a bare this and does not keep the scan alive, so it must not be called
    // once the Scan is gone.
    return [this](const notify_object& notice, std::function<void()> done) { onNotice(notice, std::move(done)); };
}

// ---- Plain forwards ---------------------------------------------------------

void Scan::inputFrameBuffers(ScanFrameData* first, ScanFrameData* second)
{
    // Either pointer may be null; when both are given, the first is queued ahead of the second.
    if (first) {
        m_processor.addFrame(first);
    }
    if (second) {
        m_processor.addFrame(second);
    }
}

void Scan::setShotMode(bool on)
{
    m_processor.setCountValidFrames(on);
}

void Scan::setShotNum(int count)
{
    m_processor.setShotNum(count);
}

int Scan::getCurShotNum()
{
    return m_processor.getCurShotNum();
}

void Scan::dropPendingFrames()
{
    m_processor.dropPendingFrames();
}

void Scan::setAuxOption(bool on)
{
    m_processor.setAuxOption(on);
}

bool Scan::canRollbackOneFragment()
{
    return m_processor.canRollbackOneFragment();
}

bool Scan::canRecoverOneFragment()
{
    return m_processor.canRecoverOneFragment();
}

std::int32_t Scan::getRecommendPointPitch(double& pitch)
{
    // 0.5 is both the argument and the fallback: a result of 0, a negative one or NaN gives a
    // pitch of 0.5, while 0.8 is passed on as it is.
    const double value = m_processor.recommendDensity(0.5);
    // No pause has computed one yet.
    pitch = value > 0.0 ? value : 0.5;
    return scancode::kSuccess;
}

std::int32_t Scan::getMeshReconstructQuality(double& quality)
{
    quality = m_processor.recordedMeshQuality();
    return scancode::kSuccess;
}

void Scan::setMarkerRegistMode(int mode)
{
    m_processor.setMarkerRegistMode(mode);
}

int Scan::getMarkerRegistMode()
{
    return m_processor.markerRegistMode();
}

std::shared_ptr<DIZ::PointCloud> Scan::getPreviewCachePointCloud()
{
    return m_processor.previewCacheCloud();
}

std::shared_ptr<DIZ::PointCloud> Scan::getFinalPointCloud()
{
    return m_processor.finalPointCloud();
}

void Scan::setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    // The caller's cloud is handed on without a copy at this level, unlike the mesh in
    // setFinalMesh.
    m_processor.setFinalPointCloud(std::move(cloud));
}

DIZ::Vector3 Scan::getPreviewBoxSize()
{
    return m_processor.previewCacheExtent();
}

std::shared_ptr<DIZ::TriMesh> Scan::getColorMesh()
{
    return m_processor.resultMeshA();
}

std::shared_ptr<DIZ::TriMesh> Scan::getFinalMesh()
{
    return m_processor.finalMesh();
}

void Scan::setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (!mesh) {
        m_processor.setFinalMesh(nullptr);
        return;
    }
    // A deep copy carries exactly the attributes the mesh has.
    m_processor.setFinalMesh(std::make_shared<DIZ::TriMesh>(*mesh));
}

std::shared_ptr<DIZ::TriMesh> Scan::getGeneratedMesh()
{
    return m_processor.generatedMesh();
}

int Scan::getFuseProgress(bool globalOnly)
{
    return m_processor.fuseProgress(globalOnly);
}

int Scan::getProcessError()
{
    // For a scan texture job this is kPending from the start until scanTextureJob stores success
    // or an error code, which it does before posting its final notice.
    return m_processor.jobResult();
}

int Scan::getMeshProgress()
{
    return m_processor.meshProgress();
}

int Scan::getRecommendedTextureSize(std::shared_ptr<DIZ::TriMesh> mesh)
{
    return m_processor.recommendedTextureSize(std::move(mesh));
}

void Scan::setTextureSize(int size)
{
    m_processor.setTextureSize(size);
}

int Scan::getTextureProgress()
{
    return m_processor.textureProgress();
}

std::shared_ptr<DIZ::ImageInfo> Scan::getMeshTexture()
{
    return m_processor.meshTexture();
}

void Scan::releaseEngine()
{
    m_processor.releaseManager();
}

std::int32_t Scan::mergeProjectsTexture(const std::vector<ListedSubProject>& projects,
                                        std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath,
                                        const std::vector<DIZ::Matrix4x4>& matrices, int textureMapping,
                                        int byVertexColour)
{
    // Runs on the calling thread and returns only when the textured mesh is saved or the merge has
    // failed; the return value is the whole result, as no notice is posted.
    return m_processor.textureMergedProjects(projects, std::move(mesh), outputPath, matrices, textureMapping,
                                             byVertexColour);
}

int Scan::getTextureUtilsProgress()
{
    return m_processor.textureToolProgress();
}

void Scan::resetTextureUtilsProgress()
{
    m_processor.resetTextureUtilsProgress();
}

void Scan::waitJob()
{
    m_processor.waitBackgroundJob();
}

int Scan::textureJobProgress()
{
    return m_processor.documentTextureProgress();
}

int Scan::textureResult()
{
    // Meaningful once the document job's progress has reached 100, because documentTextureJob
    // stores the status first. With texturing switched off, progress is 100 at once and the status
    // stays kPending.
    return m_processor.textureStatus();
}

float Scan::estimateFuseTime(double pointPitch, int fuseKind)
{
    return m_processor.estimateFuseTime(pointPitch, fuseKind);
}

float Scan::estimateMeshTime(float quality, int count)
{
    return m_processor.estimateMeshTime(quality, count);
}

float Scan::estimateTextureTime(int size)
{
    return m_processor.estimateTextureTime(size);
}

float Scan::estimateMergeTextureTime(int size, const std::vector<ListedSubProject>& projects)
{
    return m_processor.estimateMergedTextureTime(size, projects);
}

void Scan::abortGlobalRegistrate()
{
    m_processor.abortGlobalRegistrate();
}

void Scan::abortTexture()
{
    m_processor.abortTexture();
}

void Scan::setLogOpen(bool on)
{
    m_processor.setLogOpen(on);
}

int Scan::setRotateState(int rotated)
{
    // Any nonzero value, negative ones included, counts as rotated.
    return m_processor.setRotationSwitch(rotated != 0);
}

bool Scan::isRotated()
{
    return m_processor.isRotated();
}

void Scan::restartWorker()
{
    m_processor.startWorker();
}

void Scan::stopWorker()
{
    m_processor.stopScanLoop();
}

bool Scan::resetAsyncJob()
{
    return m_processor.resetAsyncJob();
}

bool Scan::setMarkerDiameter(double diameter)
{
    return m_processor.setMarkerDiameter(diameter);
}

void Scan::setPreviewLaserWeightMax(int value)
{
    m_processor.setPreviewLaserWeightMax(value);
}

void Scan::setPreviewInterval(double value)
{
    m_processor.setPreviewInterval(value);
}

void Scan::setPreviewExtractWeight(double value)
{
    m_processor.setPreviewExtractWeight(value);
}

void Scan::setFrontDepthGridInterval(int interval)
{
    m_processor.setFrontDepthGridInterval(interval);
}

void Scan::setPatternDensityParam(int value)
{
    // Whole numbers up to 16777216 survive the cast to float exactly; larger ones may be rounded.
    m_processor.setDensityHint(static_cast<float>(value));
}

} // namespace nl
