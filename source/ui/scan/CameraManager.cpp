// Construction, ownership, shut-down, accessors and per-device forwarding
// of the camera manager.

#include "CameraManager.h"

#include "DeviceAccess.h"
#include "IDeviceMgr.h"
#include "IRoiAutoExposure.h"
#include "IScannerMgr.h"
#include "ITrackerScannerMgr.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "PartManagement.h"
#include "ScannerMgrResult.h"

#include <QDebug>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>

namespace {

// Answer to a device index that an operation does not serve, given without calling a handle.
constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;

// Adapts the QByteArray routine of the settings to the raw buffer the device layer passes, and
// changes that buffer in place. The routine must keep the length, because the copy back writes as
// many bytes as the array then holds; size must also fit an int.
void scrambleWithSettingsKeys(char* data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(data, static_cast<int>(size));
    // fromRawData only wraps the caller's memory; detaching gives the array a buffer of its own to
    // work on.
    bytes.detach();
    NaloScanConfig::unscrambleParamData(bytes);
    std::copy(bytes.constBegin(), bytes.constEnd(), data);
}

} // namespace

CameraManager::CameraManager() : QObject(nullptr)
{
    m_threadPool.setMaxThreadCount(4);
    m_logger = nl::Logger::get("CameraManager");
    // Queued signals store copies of their arguments through the metatype system, so the types
    // that travel in this class's signals are registered before any connection is made.
    qRegisterMetaType<ConnectMode>("ConnectMode");
    qRegisterMetaType<nl::ScannerInfo>("nl::ScannerInfo");
    qRegisterMetaType<StreamType>("StreamType");

    // Every camera is given the access key of the settings before it
    // connects.
    nl::setDeviceAccessKey(NaloScanConfig::deviceAccessKey());
    // Parameter files the device layer writes use the keys of the settings.
    nl::setParamFileScrambler(&scrambleWithSettingsKeys);

    m_deviceMgr = nl::createDeviceMgr();
    m_scannerMgr = nl::createScannerMgr();
    m_trackerMgr = nl::createScannerMgr();
    m_trackerScannerMgr = nl::createTrackerScannerMgr();
    m_roiAutoExposure = nl::createRoiAutoExposure();

    // The debug copy of the infrared images goes to the user's log folder
    // (none without one).
    const QString userFolder = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0);
    if (!userFolder.isEmpty()) {
        m_frameHandler.setInfraredDump([] { return NaloScanConfig::getDisplayY8Y8Image(); },
                                       userFolder + QStringLiteral("/logs/debug"));
    }

    m_gainIndexCallback = [this](float index) { emit sigDepthGainIndexChanged(index); };
    if (m_roiAutoExposure) {
        m_roiAutoExposure->setLevelCallback(m_gainIndexCallback);
    }

    m_supportedSerials = NaloScanConfig::readSupportedDeviceSerial();

    // Automatic connections: a signal emitted on a library thread has its slot queued to the
    // manager's thread, one emitted on the manager's thread runs it at once. The two connections
    // marked as queued go through the event loop in either case.
    connect(this, &CameraManager::sigScannerOnline, this, &CameraManager::slotScannerOnline);
    connect(this, &CameraManager::sigScannerOffline, this, &CameraManager::slotScannerOffline);
    connect(this, &CameraManager::sigScannerReconnect, this, &CameraManager::slotScannerReconnect,
            Qt::QueuedConnection);
    PartManagement* parts = PartManagement::instance();
    // Signal to signal: listeners of PartManagement hear of connections without knowing this
    // class.
    connect(this, &CameraManager::sigScannerConnect, parts, &PartManagement::sigScannerConnect);
    connect(this, &CameraManager::sigScannerDisconnect, parts, &PartManagement::sigScannerDisconnect);
    connect(this, &CameraManager::sigLaserEnable, this, &CameraManager::slotLaserEnable, Qt::QueuedConnection);
    connect(parts, &PartManagement::sigTurnAngleEnd, this, &CameraManager::slotTurnTableStop);
    connect(parts, &PartManagement::sigTurntableStart, this, &CameraManager::slotTurnTableStart);

    // Last: registering reports the devices already online at once, and the
    // handlers need everything above.
    if (m_deviceMgr) {
        m_deviceMgr->setOnlineCallback(&CameraManager::handleDeviceChange, this);
        m_deviceMgr->setOfflineCallback(&CameraManager::handleDeviceMessage, this);
    }
}

// Ends the activities before the members they use: waits are woken first, then device
// notifications, device jobs, streams, the connection job and image tasks come to an end. Members
// are destroyed only after this body, so a new thread or callback that uses them must be stopped
// here as well.
CameraManager::~CameraManager()
{
    // The firmware upgrade no longer reaches this manager (a call under way
    // ends first).
    detachFirmwareUpgrade();
    {
        std::lock_guard<std::mutex> lock(m_exitMutex);
        // The flag is atomic, yet it is set under the mutex: a thread in waitUnlessExiting that
        // has tested the flag but is not yet asleep would otherwise miss the notification and
        // sleep its full time.
        m_exiting.store(true);
    }
    m_exitCond.notify_all();
    {
        // Wakes a job waiting for the gate; it sees the exit flag.
        std::lock_guard<std::mutex> lock(m_connectMutex);
    }
    // The empty locked block just before closes the same gap for the gate: no waiter can be
    // between its test and its sleep when this notification goes out.
    m_connectCond.notify_all();

    // No new device notification starts once these return; wait for those
    // under way.
    if (m_deviceMgr) {
        m_deviceMgr->setOnlineCallback(nullptr, this);
        m_deviceMgr->setOfflineCallback(nullptr, this);
    }
    {
        std::unique_lock<std::mutex> lock(m_exitMutex);
        m_exitCond.wait(lock, [this] { return m_handlersActive == 0; });
    }
    m_jobPool.waitForDone();

    // The receive threads (and whatever they started) end before anything
    // they use goes; a kind that does not stream answers with an error code.
    stopStream(2);
    stopStream(1);
    stopStream(0);

    {
        // The counter covers every scheduled job, while m_connectFuture can hold just one. Waiting
        // for the future afterwards covers a job that has counted itself down but has not quite
        // returned.
        std::unique_lock<std::mutex> lock(m_connectMutex);
        m_connectCond.wait(lock, [this] { return m_pendingJobs == 0; });
    }
    m_connectFuture.waitForFinished();
    m_threadPool.waitForDone();

    if (m_roiAutoExposure) {
        // The callback captures this, so it is withdrawn before the manager goes.
        m_roiAutoExposure->setLevelCallback(nullptr);
    }
    qDebug() << "~CameraManager end";
}

void CameraManager::runDeviceJob(std::function<void()> job)
{
    // The pool may run several jobs at once, so separately submitted jobs have no guaranteed
    // order; steps that depend on each other belong in one job.
    m_jobPool.start(std::move(job));
}

int CameraManager::processScanMethod()
{
    return ScanFrameHandler::scanMode();
}

void CameraManager::setProcessScanMethod(int method)
{
    // Being static, this reaches only the copy kept by ScanFrameHandler and leaves an object's
    // m_scanMethod as it was.
    ScanFrameHandler::setScanMode(method);
}

std::string CameraManager::getConnectedSerial(int device) const
{
    // The serial is returned as a copy made under the lock, since other threads may replace it at
    // any moment.
    std::lock_guard<std::mutex> lock(m_serialMutex);
    if (device == 0) {
        return m_curConnectedScanner;
    }
    if (device == 1) {
        return m_curConnectedTracker;
    }
    return std::string();
}

bool CameraManager::isConnected(int device) const
{
    // A snapshot: the device may go between this answer and the caller's next step.
    return !getConnectedSerial(device).empty();
}

std::list<nl::ScannerInfo> CameraManager::getOnlineScanners() const
{
    std::lock_guard<std::mutex> lock(m_onlineMutex);
    return m_onlineScanners;
}

bool CameraManager::getOnlineDeviceInfo(nl::ScannerInfo& out, int device) const
{
    if (device != 0 && device != 1) {
        return false;
    }
    // getConnectedSerial releases m_serialMutex before m_onlineMutex is taken below, so the two
    // are never held together here and need no lock order. A device delisted in between matches no
    // entry and gives false.
    const std::string serial = getConnectedSerial(device);
    // Without this test an online record with an empty serial would count as the connected device.
    if (serial.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_onlineMutex);
    for (const nl::ScannerInfo& info : m_onlineScanners) {
        if (nl::ScannerInfo::text(info.serial) == serial) {
            out = info;
            return true;
        }
    }
    return false;
}

std::shared_ptr<nl::IScannerMgr> CameraManager::getScannerHandle() const
{
    // The caller shares ownership, so the scanner handle can outlive this manager.
    return m_scannerMgr;
}

std::map<int, std::string> CameraManager::getScannerProperties() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_scannerProperties;
}

int CameraManager::getFrameErrorState() const
{
    return m_frameCount.load();
}

int CameraManager::getReceivedFrameCount() const
{
    return getFrameErrorState();
}

QVector<short> CameraManager::getDepthSamples() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // QVector is implicitly shared: the copy costs little under the lock, and a later write to the
    // member detaches it, leaving the caller's samples unchanged.
    return m_depthSamples;
}

void CameraManager::getPreviewFrameSize(int* width, int* height) const
{
    int w = 0;
    int h = 0;
    ScanFrameHandler::getPreviewFrameSize(w, h);
    // Either pointer may be null when the caller wants one dimension only.
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
}

void CameraManager::getFullFrameSize(int* width, int* height) const
{
    int w = 0;
    int h = 0;
    ScanFrameHandler::getFullFrameSize(w, h);
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
}

float CameraManager::getViewRetractionRatio() const
{
    return m_viewRetractionRatio.load();
}

void CameraManager::setViewRetractionRatio(float ratio)
{
    m_viewRetractionRatio.store(ratio);
}

int CameraManager::getCurLaserLuminance() const
{
    // 0 also stands for a missing auto-exposure module, so a caller cannot tell that from a
    // reported 0.
    return m_roiAutoExposure ? m_roiAutoExposure->getLaserLuminance() : 0;
}

// Index 0 goes to m_scannerMgr and 1 to m_trackerMgr, two separate objects from the same factory.
// Index 2, which stream operations know, is refused here and leaves value as it was.
std::int32_t CameraManager::getProperty(int streamType, int propertyType, nl::PropertyValue& value, int device)
{
    if (device == 0) {
        return m_scannerMgr->getProperty(streamType, propertyType, value);
    }
    if (device == 1) {
        return m_trackerMgr->getProperty(streamType, propertyType, value);
    }
    return kNotAccepted;
}

// Width and height are written by the handle alone; after a refused index they still hold the
// caller's values, so test the result before using them.
std::int32_t CameraManager::getResolution(int streamType, std::int32_t& width, std::int32_t& height, int device)
{
    if (device == 0) {
        return m_scannerMgr->getResolution(streamType, width, height);
    }
    if (device == 1) {
        return m_trackerMgr->getResolution(streamType, width, height);
    }
    return kNotAccepted;
}

std::int32_t CameraManager::getWifiMode(std::int32_t& mode, int device)
{
    if (device == 0) {
        return m_scannerMgr->getWifiMode(mode);
    }
    if (device == 1) {
        return m_trackerMgr->getWifiMode(mode);
    }
    return kNotAccepted;
}

std::int32_t CameraManager::getWifiParam(int which, std::string& name, std::string& password, bool& flag,
                                         int device)
{
    if (device == 0) {
        return m_scannerMgr->getWifiParam(which, name, password, flag);
    }
    if (device == 1) {
        return m_trackerMgr->getWifiParam(which, name, password, flag);
    }
    return kNotAccepted;
}

// False covers both an unreadable colour property and an index other than 0 or 1.
bool CameraManager::probeRgbSupport(int device)
{
    if (device == 0) {
        return m_scannerMgr->isColourPropertyReadable();
    }
    if (device == 1) {
        return m_trackerMgr->isColourPropertyReadable();
    }
    return false;
}

// Calls the handle only. The stored serial is not cleared here, so isConnected may still answer
// true right afterwards.
void CameraManager::disconnectDevice(int device)
{
    if (device == 0) {
        m_scannerMgr->disconnect();
    } else if (device == 1) {
        m_trackerMgr->disconnect();
    }
}

std::int32_t CameraManager::getDeviceText(std::string& text, int device)
{
    return device == 0 ? m_scannerMgr->getDeviceText(text) : kNotAccepted;
}

std::int32_t CameraManager::getDeviceInfoText(std::string& text, int device)
{
    return device == 0 ? m_scannerMgr->getDeviceInfoText(text) : kNotAccepted;
}

// The texts are local statics, built once on the first call, so the returned reference stays valid
// after the call and may be kept.
const std::string& CameraManager::scannerCommandText(ScannerCommand command)
{
    static const std::string kRaisedFirst = "echo s 0x4010 0x1006 4 > /dev/rk_preisp_1";
    static const std::string kRaisedSecond = "echo s 0x4010 0x1006 4 > /dev/rk_preisp_2";
    static const std::string kOrdinaryFirst = "echo s 0x4010 0x1006 0 > /dev/rk_preisp_1";
    static const std::string kOrdinarySecond = "echo s 0x4010 0x1006 0 > /dev/rk_preisp_2";
    static const std::string kMakeStaging = "mkdir /tmp/camparam";
    // mkdir without -p creates no parents, so MakeParamStaging has to be sent before this one.
    static const std::string kMakeStagingLR = "mkdir /tmp/camparam/camparamLR";
    // Copies whatever the staging folder holds at that moment, so it belongs after the last upload
    // and before SyncStorage.
    static const std::string kCopyStaged = "cp -rvf /tmp/camparam/* /data/camparam/";
    static const std::string kSync = "sync";
    // The link name ends in 0 for far and 1 for near, the same numbering as m_farNearState.
    static const std::string kLinkFar = "ln -s /data/far/camparam /data/camparam/0";
    static const std::string kLinkNear = "ln -s /data/near/camparam /data/camparam/1";
    // There is no default label, so compilers can warn when a new enumerator has no case.
    // LinkNearParams leaves the switch to give the function a final return; a value without a case
    // would end up with that text too.
    switch (command) {
    case ScannerCommand::IspFilterRaisedFirst: return kRaisedFirst;
    case ScannerCommand::IspFilterRaisedSecond: return kRaisedSecond;
    case ScannerCommand::IspFilterOrdinaryFirst: return kOrdinaryFirst;
    case ScannerCommand::IspFilterOrdinarySecond: return kOrdinarySecond;
    case ScannerCommand::MakeParamStaging: return kMakeStaging;
    case ScannerCommand::MakeParamStagingLR: return kMakeStagingLR;
    case ScannerCommand::CopyStagedParams: return kCopyStaged;
    case ScannerCommand::SyncStorage: return kSync;
    case ScannerCommand::LinkFarParams: return kLinkFar;
    case ScannerCommand::LinkNearParams: break;
    }
    return kLinkNear;
}

void CameraManager::sendScannerCommand(ScannerCommand command)
{
    sendScannerCommand(scannerCommandText(command));
}

// Gives no result: without a handle the command is dropped and the caller is not told.
void CameraManager::sendScannerCommand(const std::string& command)
{
    if (m_scannerMgr) {
        m_scannerMgr->sendCommand(command.c_str());
    }
}

// Interruptible sleep: with ms 500 and destruction starting after 100 ms, it returns false after
// about 100 ms. For 0 or a negative ms it only tests the flag. Callers should stop their work on
// false, because the destructor is waiting for them.
bool CameraManager::waitUnlessExiting(int ms)
{
    std::unique_lock<std::mutex> lock(m_exitMutex);
    if (ms > 0) {
        // The predicate makes the wait go on after a spurious wake-up, and skips it when the flag
        // is already set.
        m_exitCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_exiting.load(); });
    }
    return !m_exiting.load();
}
