/*
 * Wires the scan manager to its engine, camera frames and render records, and takes that wiring
 * apart again. The constructors share one setup routine, which creates the engine scan or uses the
 * one handed in, then attaches the frame observer. Render records arrive through a lock-guarded
 * relay that is registered separately, so destruction can cut them off before the states go. The
 * rest keeps the outside services, the process-wide current sub-project, and the check that a
 * tracking configuration exists for the depth size a connected scanner would scan at.
 */
#include "ScanManager.h"

#include "CameraManager.h"
#include "LogRecord.h"
#include "NaloProjectManager.h"
#include "PartManagement.h"
#include "Scan.h"
#include "ScanCodes.h"
#include "ScanRenderRes.h"
#include "ScanStateBase.h"
#include "ScanStreamImpl.h"
#include "ScanSubProject.h"

#include <QDebug>
#include <QWidget>

#include <chrono>
#include <map>
#include <thread>
#include <utility>

ScanSubProjectPtr g_curScanSubProject;

namespace {

// Width of the depth image stream scans prefer.
constexpr int kScanDepthWidth = 640;

} // namespace

// The engine holds its render observers weakly and calls them on its own
// thread. The relay is what the manager registers: release() waits for a
// call in progress and lets no later record reach the manager.
class ScanManager::RenderRelay : public nl::ScanObserverBase
{
public:
    explicit RenderRelay(ScanManager* target) : m_target(target) {}

    void onRenderData(const nl::ScanRenderData& data) override
    {
        // Held for the whole handler call, which is what makes release() wait. The mutex is not
        // recursive, so neither the handler nor the probe may call setProbe() or release() from
        // inside this call.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_target) {
            // The manager's own handler, called directly: a manager that is
            // being destroyed (a subclass's destructor runs before ours
            // releases the relay) must not be dispatched through its
            // changing virtual table from this thread.
            const auto start = std::chrono::steady_clock::now();
            m_target->ScanManager::onRenderData(data);
            if (m_probe) {
                m_probe(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                            .count());
            }
        }
    }

    void setProbe(std::function<void(long long)> probe)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_probe = std::move(probe);
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A record that arrives after this finds a null target and is dropped, even if the engine
        // still holds the relay for a moment.
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    ScanManager* m_target;
    std::function<void(long long)> m_probe;
};

ScanManager::ScanManager(CameraManager* cameraManager, QObject* parent, const std::string& configFolder)
    : QObject(parent), m_cameraManager(cameraManager)
{
    construct(configFolder, true);
}

ScanManager::ScanManager(const std::string& configFolder) : QObject(nullptr)
{
    construct(configFolder, true);
}

ScanManager::ScanManager(std::shared_ptr<nl::IScan> scan, CameraManager* cameraManager, QObject* parent)
    : QObject(parent), m_cameraManager(cameraManager), m_scan(std::move(scan))
{
    construct({}, false);
}

void ScanManager::construct(const std::string& configFolder, bool makeStates)
{
    if (!configFolder.empty()) {
        nl::setTrackingConfigFolder(configFolder);
        NL_INFO << "tracking configuration folder: " << configFolder;
    }
    if (makeStates) {
        m_scan = nl::createScan();
    }
    // Covers both a failed creation and a null scan handed in. The stream observer then stays
    // empty, which is why the destructor tests it.
    if (!m_scan) {
        NL_ERROR << "ScanManager init getScanPtr is nullptr";
        return;
    }
    m_streamObserver = std::make_shared<ScanStreamImpl>(m_scan);
    if (m_cameraManager) {
        m_cameraManager->addFrameObserver(m_streamObserver);
    }
    // The continuation runs on the calling thread, after notifyUser has returned. The lambda
    // captures this, so no copy of it may be called once the manager is gone.
    m_notifyCallback = [this](nl::NotifyUser notice, std::function<void()> done) {
        notifyUser(notice);
        if (done) {
            done();
        }
    };
    if (makeStates) {
        createStates();
    }
    initTransitionTable();
    connectAccessories();
}

void ScanManager::setRenderProbe(std::function<void(long long microseconds)> probe)
{
    // The probe is stored in the relay alone, so this has an effect only after
    // registerRenderObserver has made one.
    if (m_renderRelay) {
        m_renderRelay->setProbe(std::move(probe));
    }
}

void ScanManager::registerRenderObserver()
{
    // Made once and reused by later calls. The engine's reference is weak, so this member is what
    // keeps the relay alive.
    if (!m_renderRelay) {
        m_renderRelay = std::make_shared<RenderRelay>(this);
    }
    m_scan->addObserver(m_renderRelay);
}

ScanManager::~ScanManager()
{
    qDebug() << "~ScanManager end";
    m_closing.store(true);
    // No render record and no frame reaches a state from now on.
    if (m_renderRelay) {
        m_renderRelay->release();
    }
    if (m_streamObserver) {
        if (m_cameraManager) {
            m_cameraManager->removeFrameObserver(m_streamObserver);
        }
        m_streamObserver->detach();
    }
    // Blocks the destroying thread, polling every 5 ms, until the counted jobs are over. This has
    // to come before the states are cleared below.
    while (m_waitJobs->load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Nor does a drawing the states asked for before that has not reached
    // the view yet (a live cloud on the view's fill worker).
    for (const auto& state : m_states) {
        if (state && state->renderRes()) {
            state->renderRes()->dropPendingDraws();
            break;
        }
    }
    m_states.clear();
}

void ScanManager::setProjectManagers(NaloProjectManager* work, NaloProjectManager* globalMarker,
                                     std::function<int()> projectMode)
{
    m_workProjects = work;
    m_globalMarkerProjects = globalMarker;
    m_projectMode = std::move(projectMode);
}

NaloProjectManager* ScanManager::currentProjectManager() const
{
    // The mode is asked for on each call, so a change of mode takes effect at once. Without a mode
    // function the working manager is returned.
    if (m_projectMode && m_projectMode() == 2) {
        return m_globalMarkerProjects;
    }
    return m_workProjects;
}

void ScanManager::setDialogParent(QWidget* parent)
{
    m_dialogParent = parent;
}

QWidget* ScanManager::dialogParent() const
{
    return m_dialogParent;
}

void ScanManager::setPowerCheck(std::function<bool()> check)
{
    m_powerCheck = std::move(check);
}

bool ScanManager::checkPowerPlugged() const
{
    return m_powerCheck ? m_powerCheck() : true;
}

ScanSubProjectPtr ScanManager::currentScanSubProject()
{
    // The caller gets its own reference: a worker's sub-project stays alive even if another thread
    // replaces the current one meanwhile.
    return std::atomic_load(&g_curScanSubProject);
}

void ScanManager::setCurrentScanSubProject(ScanSubProjectPtr subProject)
{
    std::atomic_store(&g_curScanSubProject, std::move(subProject));
}

std::shared_ptr<nl::Scan> ScanManager::getScan() const
{
    // Empty as well when the manager runs over another IScan implementation.
    return std::dynamic_pointer_cast<nl::Scan>(m_scan);
}

// Widths 1280, 320, 640 give 640: 1280 is taken first, 320 replaces it, then 640 ends the search.
// Widths 1280, 320 alone give 320. On false, width and height are left untouched.
bool ScanManager::scanDepthSize(const std::vector<StreamInfo>& depthStreams, int& width, int& height)
{
    const StreamInfo* choice = nullptr;
    for (const StreamInfo& s : depthStreams) {
        if ((s.format != kx::Format::Depth && s.format != kx::Format::DepthTriggered) || s.width <= 0 ||
            s.height <= 0) {
            continue;
        }
        if (s.width == kScanDepthWidth) {
            choice = &s;
            break;
        }
        // The comparison is strict, so of several streams with the same width the first listed
        // wins and sets the height.
        if (!choice || s.width < choice->width) {
            choice = &s;
        }
    }
    if (!choice) {
        return false;
    }
    width = choice->width;
    height = choice->height;
    return true;
}

std::int32_t ScanManager::checkScannerTrackingConfig(const std::vector<StreamInfo>& depthStreams, std::string* file)
{
    int width = 0;
    int height = 0;
    // This return leaves the caller's file string unchanged, as no file name has been worked out
    // yet.
    if (!scanDepthSize(depthStreams, width, height)) {
        NL_ERROR << "tracking configuration not checked: the scanner offers no depth image stream";
        return nl::scancode::kInvalidArgument;
    }
    const std::map<std::string, std::string> params = {{"scan_mode", "0"},
                                                       {"scan_object", "0"},
                                                       {"depth_width", std::to_string(width)},
                                                       {"depth_height", std::to_string(height)}};
    std::string name;
    // The name is passed on for failures too, so that the user's notice can mention the file.
    const std::int32_t code = nl::checkTrackingConfig(params, &name);
    if (file) {
        *file = name;
    }
    if (code == nl::scancode::kSuccess) {
        NL_INFO << "loaded the tracking configuration for the connected scanner: " << name << " ("
                << width << " x " << height << ")";
    } else {
        NL_ERROR << "the tracking configuration for the connected scanner is missing or unreadable: " << name
                 << " in " << nl::trackingConfigFolder();
    }
    return code;
}

QString ScanManager::trackingConfigNotice(std::int32_t code, const QString& file)
{
    // Other failures, such as the invalid argument for a scanner without a depth stream, also give
    // an empty text. An empty notice therefore does not mean success.
    if (code == nl::scancode::kTrackingConfigMissing) {
        return tr("跟踪配置文件 %1 缺失或无法读取，无法扫描，请重新安装程序。")
            .arg(file);
    }
    return QString();
}
