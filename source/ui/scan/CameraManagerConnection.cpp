// Devices coming online and going offline, device messages, and the
// connection of a scanner or a tracker.

#include "CameraManager.h"

#include "CameraManagerTimings.h"
#include "IDeviceMgr.h"
#include "IScannerMgr.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "OTAManager.h"
#include "UtilModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Keeps the list of online devices in step with the module's notifications and connects them, at
// most one scanner and one tracker at a time. Notifications enter through static handlers, pass
// runDeviceHandler, change the shared state in onDeviceChange and leave as Qt signals once the
// list lock is free. A request is checked in connectScanner and carried out by connectJob on a
// pool thread, which ends in sigScannerConnect or, after a pause, in sigScannerReconnect. Locks
// nest in one direction: m_onlineMutex or m_connectMutex outside, the serial, device and failure
// mutexes inside.
constexpr const char* kTrackerModelCode = "0K0";
constexpr int kTrackerModelIndex = 17;
constexpr int kScannerWithoutSetupIndex = 18;
constexpr int kFarNearScannerIndex = 20;
constexpr int kTovaniIndex = 23;
constexpr std::int32_t kDeviceLost = 0x3020002;

// Individual devices that are never driven, whatever their model.
const char* const kRefusedSerials[] = {
    "RFD20190300010A31", "RFD20190300020A31", "RFD20190300030A31", "RFD20190300040A31",
    "RFD20190300050A31", "RFD20190300060A31", "RFD20190300070A31", "RFD20190300080A31",
    "RFD20190300090A51", "RFD20190300100A51", "RFD20190300110A51", "RFD20190300120A51",
    "RFD20190300130A51", "RFD20190300140A51", "RFD20190300150A61", "RFD20190300160A61",
    "RFD20190300170A61", "RFD20190300180A61", "RFD20190300190A71", "RFD20190300200A71",
    "RFD20190300210A71", "RFD20190300220A71", "RFD20190300230H11", "RFD20190300240H11",
    "RFD20190300250H11", "RFD20190300260H31", "RFD20190300270H31", "RFD20190300280H31",
    "RFD20190300290A81", "RFD20190300300A81", "RFD20190300310A81",
};

std::string modelCode(const std::string& serial)
{
    // The model code is the three characters from index 13: RFD20190300010A31 gives "0A3". The
    // size test keeps substr from throwing on a short serial, which yields an empty code instead.
    return serial.size() > 13 ? serial.substr(13, 3) : std::string();
}

QString q(const char (&field)[nl::ScannerInfo::kTextSize])
{
    return QString::fromStdString(nl::ScannerInfo::text(field));
}

std::string s(const char (&field)[nl::ScannerInfo::kTextSize])
{
    return nl::ScannerInfo::text(field);
}

ConnectMode modeOf(const nl::ScannerInfo& info)
{
    // The value 1 means network; whatever else the record holds counts as USB.
    return info.connectMode == 1 ? ConnectModeNetwork : ConnectModeUsb;
}

} // namespace

// ---- notifications of the module ----

void CameraManager::handleDeviceChange(const std::vector<nl::ScannerInfo>& online,
                                       const std::vector<nl::ScannerInfo>& offline, void* user)
{
    runDeviceHandler(user, [&](CameraManager* self) { self->onDeviceChange(online, offline); });
}

void CameraManager::handleDeviceMessage(const std::string& text, void* user)
{
    runDeviceHandler(user, [&](CameraManager* self) { self->onDeviceMessage(text); });
}

// The user pointer is the manager that was registered with the callback. The handler runs outside
// m_exitMutex, so a long one does not block other notifications; the count stands in for the lock
// while it runs.
void CameraManager::runDeviceHandler(void* user, const std::function<void(CameraManager*)>& handler)
{
    auto* self = static_cast<CameraManager*>(user);
    if (!self) {
        return;
    }
    {
        // Counted, so that the destructor waits for a notification under way.
        std::lock_guard<std::mutex> lock(self->m_exitMutex);
        // The flag is tested under the same lock that guards the count, so a notification is
        // either refused or already counted when shut-down looks at it.
        if (self->m_exiting.load()) {
            return;
        }
        ++self->m_handlersActive;
    }
    handler(self);
    {
        std::lock_guard<std::mutex> lock(self->m_exitMutex);
        --self->m_handlersActive;
    }
    self->m_exitCond.notify_all();
}

bool CameraManager::isRefusedSerial(const std::string& serial)
{
    return std::any_of(std::begin(kRefusedSerials), std::end(kRefusedSerials),
                       [&](const char* refused) { return serial == refused; });
}

bool CameraManager::isSupportedSerial(const std::string& serial) const
{
    if (isRefusedSerial(serial)) {
        return false;
    }
    const std::string code = modelCode(serial);
    // A serial too short to carry a model code is unsupported. The case-sensitive match means that
    // "0a3" does not pass for "0A3".
    return !code.empty() && m_supportedSerials.contains(QString::fromStdString(code), Qt::CaseSensitive);
}

// Works in two phases: under m_onlineMutex it updates the state and queues signals, then it emits
// them in that order. The mutex is not recursive, so the caller must not hold it. Online records
// are handled before offline ones, so a serial present in both lists ends up offline.
void CameraManager::onDeviceChange(const std::vector<nl::ScannerInfo>& online,
                                   const std::vector<nl::ScannerInfo>& offline)
{
    // The signals go out once the list is updated and its lock released,
    // so that a receiver on this thread may read the list or connect.
    std::vector<std::function<void()>> pending;
    auto queue = [&](void (CameraManager::*signal)(QString, QString, ConnectMode, QString, QString),
                     const nl::ScannerInfo& info) {
        pending.push_back([this, signal, info] {
            emit(this->*signal)(q(info.name), q(info.serial), modeOf(info), q(info.firmware), q(info.algo));
        });
    };
    {
        std::lock_guard<std::mutex> onlineLock(m_onlineMutex);
        for (const nl::ScannerInfo& info : online) {
            const std::string serial = s(info.serial);
            m_logger->info(
                "Scanner online, name={}, serial={}, connectMode={}, firmwareVersion={}, algorithmVersion={}",
                s(info.name), serial, info.connectMode, s(info.firmware), s(info.algo));
            // A device reported again replaces its entry: one entry per device.
            auto listed = std::find_if(m_onlineScanners.begin(), m_onlineScanners.end(),
                                       [&](const nl::ScannerInfo& entry) { return s(entry.serial) == serial; });
            // The list also takes devices that turn out to be unsupported below; for them just the
            // signal differs.
            if (listed != m_onlineScanners.end()) {
                *listed = info;
            } else {
                m_onlineScanners.push_back(info);
            }
            if (isSupportedSerial(serial)) {
                queue(&CameraManager::sigScannerOnline, info);
                continue;
            }
            m_logger->warn(" name={}, serial={}, nonsupport.", s(info.name), serial);
            queue(&CameraManager::sigScannerUnSupport, info);
        }

        for (const nl::ScannerInfo& info : offline) {
            const std::string serial = s(info.serial);
            m_logger->info(
                "Scanner offline, name={}, serial={}, connectMode={}, firmwareVersion={}, algorithmVersion={}",
                s(info.name), serial, info.connectMode, s(info.firmware), s(info.algo));
            m_onlineScanners.remove_if([&](const nl::ScannerInfo& entry) { return s(entry.serial) == serial; });
            // The failure count belongs to one stay online. Clearing it here gives a device that
            // comes back its full number of attempts, even after connectJob had given up on it.
            forgetConnectFailures(serial);

            bool wasScanner = false;
            bool wasTracker = false;
            {
                std::lock_guard<std::mutex> lock(m_serialMutex);
                // A cleared m_curConnectedScanner is an empty string, so an offline record without
                // a serial would match it and pass for the loss of a connected scanner. The empty
                // test prevents that, here and for the tracker.
                if (!serial.empty() && serial == m_curConnectedScanner) {
                    m_curConnectedScanner.clear();
                    wasScanner = true;
                }
                if (!serial.empty() && serial == m_curConnectedTracker) {
                    m_curConnectedTracker.clear();
                    wasTracker = true;
                }
            }
            if (wasScanner) {
                {
                    // connectJob fills this map with emplace, which keeps an entry that is already
                    // there. Without the clearing, the next scanner would run with the directory,
                    // scale and gyro values of this one.
                    std::lock_guard<std::mutex> lock(m_deviceMutex);
                    m_scannerProperties.clear();
                }
                m_frameCount.store(0);
                // The scan parameter maps belong to the GUI thread: they are
                // emptied there, so that the next scanner loads its own.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_curParamMaps.clear();
                        m_availableScanMethods.clear();
                    },
                    Qt::QueuedConnection);
                m_streamStarted.store(false);
                m_logger->info(
                    "emit sigScannerDisconnect, name={}, serial={}, connectMode={}, firmwareVersion={}, "
                    "algorithmVersion={}",
                    s(info.name), serial, info.connectMode, s(info.firmware), s(info.algo));
                // Queued ahead of sigScannerOffline, so receivers learn that the connection has
                // ended before they learn that the device is gone. An offline device that was not
                // connected gets the offline signal alone.
                queue(&CameraManager::sigScannerDisconnect, info);
            }
            if (wasTracker) {
                m_frameCount.store(0);
                m_logger->info(
                    "emit sigScannerDisconnect, name={}, serial={}, connectMode={}, firmwareVersion={}, "
                    "algorithmVersion={}",
                    s(info.name), serial, info.connectMode, s(info.firmware), s(info.algo));
                queue(&CameraManager::sigScannerDisconnect, info);
            }
            m_logger->info(
                "emit sigScannerOffline, name={}, serial={}, connectMode={}, firmwareVersion={}, "
                "algorithmVersion={}",
                s(info.name), serial, info.connectMode, s(info.firmware), s(info.algo));
            queue(&CameraManager::sigScannerOffline, info);
        }
    }
    // Receivers connected directly run right here, on the thread that delivered the notification.
    for (const auto& emitLater : pending) {
        emitLater();
    }
}

void CameraManager::onDeviceMessage(const std::string& text)
{
    // Text that is not valid JSON gives a null document, which fails the object test just as an
    // array does; both are dropped without a log entry.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), static_cast<int>(text.size())));
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject message = doc.object();
    // A message without a connectMode reads as an empty string and is treated like one from a USB
    // device.
    if (message.value(QStringLiteral("connectMode")).toString() == QStringLiteral("network")) {
        return;
    }
    nl::ScannerInfo record;
    nl::ScannerInfo::setText(record.serial, message.value(QStringLiteral("serial")).toString().toStdString());
    nl::ScannerInfo::setText(record.firmware, message.value(QStringLiteral("firmware")).toString().toStdString());
    nl::ScannerInfo::setText(record.algo, message.value(QStringLiteral("algo")).toString().toStdString());
    nl::ScannerInfo::setText(record.uniqueId, message.value(QStringLiteral("uniqueId")).toString().toStdString());
    // The other message kinds end here. Fields absent from the message have become empty texts in
    // the record.
    if (message.value(QStringLiteral("msgId")).toString() != QStringLiteral("upgradeAlarm")) {
        return;
    }
    // The pause blocks the thread that delivered the message. As the handler is still counted in
    // m_handlersActive, the wait has to end early on shut-down, and the signal is then not sent.
    if (!waitUnlessExiting(CameraManagerTimings::current().recoveryModeWaitMs)) {
        return;
    }
    emit sigInRecoveryMode(record);
}

std::int32_t CameraManager::enableOnlineCallback()
{
    // Passing this as the user pointer is what lets the static handler find its manager again in
    // runDeviceHandler.
    return m_deviceMgr->setOnlineCallback(&CameraManager::handleDeviceChange, this);
}

std::int32_t CameraManager::disableOnlineCallback()
{
    return m_deviceMgr->setOnlineCallback(nullptr, this);
}

void CameraManager::handleFrameError(std::int32_t code)
{
    m_logger->error("Get frame data from Scanner failed, ret={}", code);
    // Other errors are logged and leave the connection as it is. A lost device is played back as
    // an offline notification, so that it gets the same clean-up. Should the module report the
    // same loss as well, the second pass finds no current connection and repeats just
    // sigScannerOffline.
    if (code != kDeviceLost) {
        return;
    }
    nl::ScannerInfo info;
    if (getOnlineDeviceInfo(info, 0)) {
        onDeviceChange({}, {info});
    }
}

// ---- connection ----

bool CameraManager::acceptsConnection(const std::string& serial) const
{
    // One slot exists for a tracker and one for a scanner, so a connected tracker does not stop a
    // scanner from connecting. Any serial without the tracker code, even an empty one, is measured
    // against the scanner slot. connectJob chooses by model index instead, and the two tests must
    // agree on what a tracker is.
    const bool tracker = modelCode(serial) == kTrackerModelCode;
    std::lock_guard<std::mutex> lock(m_serialMutex);
    if (!m_curConnectedScanner.empty() && !tracker) {
        return false;
    }
    if (!m_curConnectedTracker.empty() && tracker) {
        return false;
    }
    return true;
}

void CameraManager::forgetConnectFailures(const std::string& serial)
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    m_connectFailures.erase(serial);
}

void CameraManager::connectScanner(QString serial)
{
    if (isExiting()) {
        return;
    }
    m_logger->info("connectScanner start");
    const std::string wanted = serial.toStdString();
    // An early refusal that spares a job. It is not final: another job may connect before this one
    // gets its turn, so connectJob asks again.
    if (!acceptsConnection(wanted)) {
        m_logger->warn("A scanner of the same type is currently connected");
        return;
    }
    nl::ScannerInfo record;
    {
        std::lock_guard<std::mutex> lock(m_onlineMutex);
        if (m_onlineScanners.empty()) {
            m_logger->warn("connectScanner m_onlineScanners.empty");
            return;
        }
        auto listed = std::find_if(m_onlineScanners.begin(), m_onlineScanners.end(),
                                   [&](const nl::ScannerInfo& entry) { return s(entry.serial) == wanted; });
        if (listed == m_onlineScanners.end()) {
            m_logger->warn("connectScanner {} is not online", wanted);
            return;
        }
        // The record is copied while the list is locked, because the job runs later, when the
        // entry may have been replaced or removed.
        record = *listed;
    }
    m_depthExposureMode.store(1.0f);
    {
        // Counted before the job is started, so that a job still waiting for a pool thread is
        // already visible to whoever waits for m_pendingJobs. m_connectFuture cannot serve for
        // that, since the next request overwrites it.
        std::lock_guard<std::mutex> lock(m_connectMutex);
        ++m_pendingJobs;
    }
    m_connectFuture = QtConcurrent::run([this, record] {
        connectJob(record);
        {
            // The count drops after connectJob has returned, so a job in its retry pause still
            // counts as pending. Changing it under the mutex keeps a waiter from testing the old
            // value and then missing the notification.
            std::lock_guard<std::mutex> lock(m_connectMutex);
            --m_pendingJobs;
        }
        m_connectCond.notify_all();
    });
}

void CameraManager::connectJob(nl::ScannerInfo record)
{
    const std::string serial = s(record.serial);
    const int modelIndex = util::modelIndexFromSerial(serial);
    const QString name = q(record.name);
    const QString qserial = q(record.serial);
    const QString firmware = q(record.firmware);
    const QString algo = q(record.algo);
    const ConnectMode mode = modeOf(record);
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(m_connectMutex);
        // Jobs pass one at a time, as the mutex stays locked through the module's connect call and
        // the set-up. Shut-down must notify m_connectCond, or a job waiting here would not look at
        // isExiting again.
        m_connectCond.wait(lock, [this] { return m_connectIdle || isExiting(); });
        if (isExiting()) {
            return;
        }
        // With two requests for scanners waiting, the first to succeed fills m_curConnectedScanner
        // and the second stops here. That is not counted as a failure and is not retried.
        if (!acceptsConnection(serial)) {
            m_logger->warn("A scanner of the same type is currently connected");
            return;
        }
        m_connectIdle = false;
        m_logger->info("Connect to scanner, name={}, serial={}, connectMode={}, firmwareVersion={}, algorithmVersion={}",
                       s(record.name), serial, record.connectMode, s(record.firmware), s(record.algo));
        // Emitted with m_connectMutex held. A receiver that runs directly on this thread must not
        // call connectScanner, which locks the same mutex.
        emit sigScannerConnectting(name, qserial, mode, firmware, algo);

        float depthScale = 0.0f;
        std::int32_t deviceValue = 0;
        if (modelIndex == kTrackerModelIndex) {
            std::string dir;
            {
                std::lock_guard<std::mutex> serialLock(m_serialMutex);
                dir = m_trackerParamDir;
            }
            const std::int32_t ret = m_trackerMgr->connect(record, dir, &depthScale, &deviceValue);
            m_connectIdle = true;
            if (ret == 0) {
                {
                    // The serial is recorded before the signal goes out, so a receiver that asks
                    // for the connected device already finds it.
                    std::lock_guard<std::mutex> serialLock(m_serialMutex);
                    m_curConnectedTracker = serial;
                }
                forgetConnectFailures(serial);
                emit sigScannerConnect(name, qserial, mode, firmware, algo);
                m_logger->info("Connect to tracker successfully");
            } else {
                m_logger->error("Connect to tracker failed, error={}", ret);
                failed = true;
            }
        } else {
            std::string dir;
            {
                std::lock_guard<std::mutex> serialLock(m_serialMutex);
                dir = m_scannerParamDir;
            }
            const std::int32_t ret = m_scannerMgr->connect(record, dir, &depthScale, &deviceValue);
            m_connectIdle = true;
            if (ret != 0) {
                m_logger->error("Connect to scanner failed, error={}", ret);
                // For this model index the connection is complete without the set-up below: no
                // firmware version is kept, no scanner properties are filled in and no scan method
                // is chosen.
                failed = true;
            } else if (modelIndex == kScannerWithoutSetupIndex) {
                {
                    std::lock_guard<std::mutex> serialLock(m_serialMutex);
                    m_curConnectedScanner = serial;
                }
                forgetConnectFailures(serial);
                emit sigScannerConnect(name, qserial, mode, firmware, algo);
                m_logger->info("Connect to scanner successfully");
            } else {
                {
                    std::lock_guard<std::mutex> serialLock(m_serialMutex);
                    m_curConnectedScanner = serial;
                    // The firmware version is stored together with the serial because
                    // readGyroSupport, called next, reads both under this mutex. It locks the
                    // mutex itself, hence the inner block that releases it first.
                    m_scannerFirmware = s(record.firmware);
                }
                forgetConnectFailures(serial);

                // These defaults matter: readGyroSupport leaves a value untouched when the device
                // does not answer, and the properties then say 0 for both.
                bool gyroSupported = false;
                short gyroVersion = 0;
                readGyroSupport(&gyroSupported, &gyroVersion);

                char scale[64];
                // "%f" writes six decimals, so 0.5 is stored as "0.500000" and digits beyond the
                // sixth are lost. The longest finite float takes 47 characters with its sign,
                // which fits the buffer.
                std::snprintf(scale, sizeof(scale), "%f", static_cast<double>(depthScale));
                {
                    std::lock_guard<std::mutex> deviceLock(m_deviceMutex);
                    m_scannerProperties.emplace(0, dir);
                    m_scannerProperties.emplace(1, scale);
                    m_scannerProperties.emplace(2, std::to_string(deviceValue));
                    m_scannerProperties.emplace(3, std::to_string(gyroSupported ? 1 : 0));
                    m_scannerProperties.emplace(4, std::to_string(gyroVersion));
                }

                const int method = modelIndex == kTovaniIndex ? 1 : 0;
                m_scanMethod.store(method);
                setProcessScanMethod(method);

                // Line calculation on the graphics processor of the settings.
                nl::PropertyValue lineMode;
                if (NaloScanConfig::getLineCalculateMode1(0) == 1) {
                    GpuInfo gpu;
                    NaloScanGlobal::findGpu(NaloScanConfig::getCurSelectionGPUName(QString()), gpu);
                    lineMode.setInt32(0, 1);
                    // The text starts at byte 4 and is cut to 499 bytes, so it ends at byte 502 at
                    // the latest. Byte 503 stays free before the index at 504.
                    lineMode.setText(4, gpu.name.toStdString().substr(0, 499));
                    lineMode.setInt32(504, gpu.index);
                }
                m_scannerMgr->setProperty(2, 40, lineMode);

                // Sent after the properties, the scan method and the line mode are in place, so
                // that a receiver can use them at once.
                emit sigScannerConnect(name, qserial, mode, firmware, algo);
                m_logger->info("Connect to scanner successfully");

                if (modelIndex == kFarNearScannerIndex) {
                    setProperty(2, 31, nl::PropertyValue::fromInt32(1), 0);
                }
            }
        }
    }
    m_connectCond.notify_all();
    if (!failed) {
        return;
    }

    // Failed: try again after a pause, a bounded number of times. The gate
    // is free meanwhile, and shut-down ends the pause at once.
    const CameraManagerTimings timings = CameraManagerTimings::current();
    int failures = 0;
    {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        // Counted per serial, so trouble with one device does not use up the attempts of another.
        failures = ++m_connectFailures[serial];
    }
    // With a limit of 3, failures 1 to 3 lead to another attempt and the fourth ends the series.
    // The count stays at 4, so a later request that fails gives up at once, until a success or the
    // device going offline clears it.
    if (failures > timings.connectRetryLimit) {
        m_logger->error("Connect to {} failed {} times; no further attempt while it stays online", serial, failures);
        return;
    }
    if (!waitUnlessExiting(timings.connectRetryMs)) {
        return;
    }
    emit sigScannerReconnect(record);
}

void CameraManager::slotScannerOnline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo)
{
    Q_UNUSED(name);
    Q_UNUSED(firmware);
    Q_UNUSED(algo);
    // While an upgrade runs, a device that appears is not connected from here.
    if (OTAManager::instance()->isUpgrading()) {
        return;
    }
    m_logger->info("CameraManagement::slotScannerOnline, {} {}", serial.toStdString(), static_cast<int>(mode));
    connectScanner(serial);
}

void CameraManager::slotScannerOffline(QString name, QString serial, ConnectMode mode, QString firmware,
                                       QString algo)
{
    Q_UNUSED(name);
    Q_UNUSED(firmware);
    Q_UNUSED(algo);
    if (OTAManager::instance()->isUpgrading()) {
        return;
    }
    // Nothing to undo here: onDeviceChange has cleared the connection and the list entry before it
    // emits its signals.
    m_logger->info("CameraManagement::slotScannerOffline, {} {}", serial.toStdString(), static_cast<int>(mode));
}

void CameraManager::slotScannerReconnect(nl::ScannerInfo record)
{
    m_logger->info("CameraManagement::slotScannerReconnect");
    // Goes through the full request again, so a device that left during the pause is found missing
    // from the list and dropped. Unlike slotScannerOnline, this path does not ask whether an
    // upgrade is running.
    connectScanner(q(record.serial));
}
