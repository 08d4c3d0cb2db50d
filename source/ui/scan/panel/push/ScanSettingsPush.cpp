// The settings push: reading its inputs on the GUI thread, the worker side
// up to the scan parameters, and the posting of its GUI-thread calls. The
// device-specific camera programming is in ScanSettingsPushDevice.cpp.

#include "ScanSettingsPush.h"

#include "ScanSettingsPushRun.h"

#include "AlgoParameters.h"
#include "CameraManager.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "ScanFrameHandler.h"
#include "ScanManager.h"
#include "ScanPushRules.h"
#include "UtilFile.h"

#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent>

#include <exception>

namespace {

constexpr int kMinDistanceGap = 99;

} // namespace

ScanSettingsPush::ScanSettingsPush(CameraManager* camera, std::weak_ptr<ScanManager> scan, QObject* parent)
    : QObject(parent), m_camera(camera), m_scan(std::move(scan))
{
    // A queued connection can carry this type only once it is registered.
    qRegisterMetaType<ScanPushResult>("ScanPushResult");
}

ScanSettingsPush::~ScanSettingsPush()
{
    // The workers hold a bare pointer to this object, so it must outlive them. Pushes still
    // waiting for their turn are waited for as well, settle pauses included.
    wait();
}

void ScanSettingsPush::readDevice(ScanPushInput& input) const
{
    // Both flags are cleared first, so an early return leaves an input that push() turns down. An
    // online device with an empty serial counts as not connected. The settings and settingsRead
    // must be filled in before this call, because the table lookup uses them.
    input.connected = false;
    input.hasEntry = false;
    if (!m_camera) {
        return;
    }
    nl::ScannerInfo info;
    if (!m_camera->getOnlineDeviceInfo(info, 0)) {
        return;
    }
    input.serial = nl::ScannerInfo::text(info.serial);
    input.firmware = nl::ScannerInfo::text(info.firmware);
    input.connectMode = info.connectMode;
    input.connected = !input.serial.empty();
    if (input.connected && input.settingsRead) {
        // The tables belong to the GUI thread: looked up here, not on the
        // worker.
        input.hasEntry = m_camera->getScanModeParam(input.pattern, input.accuracy, input.alignment, input.object,
                                                    input.entry);
    }
}

QFuture<void> ScanSettingsPush::keep(const QFuture<void>& future)
{
    QMutexLocker lock(&m_futuresMutex);
    for (auto it = m_futures.begin(); it != m_futures.end();) {
        // Finished futures are dropped with each new one, so the list does not grow with the
        // number of pushes.
        it = it->isFinished() ? m_futures.erase(it) : it + 1;
    }
    m_futures.append(future);
    return future;
}

// Waits for the ticket's turn; passes the turn on when it goes.
class ScanSettingsPush::Turn
{
public:
    Turn(ScanSettingsPush& owner, std::uint64_t ticket) : m_owner(owner)
    {
        std::unique_lock<std::mutex> lock(m_owner.m_turnMutex);
        // Turns go strictly by number: while m_serving is 4, ticket 5 sleeps until the holder of 4
        // goes and raises it to 5. A ticket once taken must therefore reach a Turn, or the later
        // ones wait forever.
        m_owner.m_turnCond.wait(lock, [&] { return m_owner.m_serving == ticket; });
    }
    // Runs on an early return or an exception too, which keeps the queue moving.
    ~Turn()
    {
        {
            std::lock_guard<std::mutex> lock(m_owner.m_turnMutex);
            ++m_owner.m_serving;
        }
        // All waiters are woken, since a single wake-up could reach a thread with a later ticket;
        // it would go back to sleep and the next one in line would not be woken.
        m_owner.m_turnCond.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    ScanSettingsPush& m_owner;
};

QFuture<void> ScanSettingsPush::start(const ScanPushInput& input)
{
    // Drawn on the calling thread, so pushes run in the order of the calls even if the pool starts
    // their threads in another order.
    const std::uint64_t ticket = takeTicket();
    return keep(QtConcurrent::run([this, input, ticket] {
        pushLogger()->info("thread begin");
        try {
            const ScanPushResult result = runInTurn(input, ticket);
            if (!result.ok()) {
                // Posted, so that the signal is emitted on the GUI thread and not on the worker.
                post([this, result] { emit sigPushRefused(result); });
            }
        } catch (const std::exception& e) {
            // An exception ends here as a log entry: the future still finishes normally and
            // sigPushRefused is not sent for it.
            pushLogger()->error("settings push failed: {}", e.what());
        } catch (...) {
            pushLogger()->error("settings push failed");
        }
        pushLogger()->info("thread end");
    }));
}

void ScanSettingsPush::startExposureRefresh(const ScanPushInput& input)
{
    const std::uint64_t ticket = takeTicket();
    keep(QtConcurrent::run([this, input, ticket] {
        // The refresh stands in the same queue as the pushes, so its camera writes do not mix with
        // theirs. The turn comes before the checks because the ticket is already taken and must be
        // served even when there is nothing to do.
        Turn turn(*this, ticket);
        if (!input.connected || !input.hasEntry || !m_camera) {
            return;
        }
        Run step(*this, input);
        step.refreshExposure();
    }));
}

void ScanSettingsPush::wait()
{
    QList<QFuture<void>> futures;
    {
        QMutexLocker lock(&m_futuresMutex);
        // The list is copied under the lock and waited on without it, so keep() is not blocked
        // meanwhile. A push started after the copy is not waited for.
        futures = m_futures;
    }
    for (QFuture<void>& future : futures) {
        future.waitForFinished();
    }
}

std::uint64_t ScanSettingsPush::takeTicket()
{
    std::lock_guard<std::mutex> lock(m_turnMutex);
    return m_nextTicket++;
}

ScanPushResult ScanSettingsPush::run(const ScanPushInput& input)
{
    // Works on the calling thread and blocks it through the earlier tickets and the push's own
    // pauses.
    return runInTurn(input, takeTicket());
}

ScanPushResult ScanSettingsPush::runInTurn(const ScanPushInput& input, std::uint64_t ticket)
{
    // Declared before the step, so it is destroyed after it: the next ticket starts once this Run
    // is gone.
    Turn turn(*this, ticket);
    Run step(*this, input);
    return step.push();
}

// ---- the push on its thread ----

std::shared_ptr<nl::Logger> pushLogger()
{
    static const std::shared_ptr<nl::Logger> logger = nl::Logger::get("ScanPanel");
    return logger;
}

// Locking the scan manager here keeps it alive for the whole run; it is null if it was gone
// already, so each use checks it. The timings are copied once, so a change during a run takes
// effect with the next.
ScanSettingsPush::Run::Run(ScanSettingsPush& owner, const ScanPushInput& input)
    : m_owner(owner), m_in(input), m_camera(owner.m_camera), m_scan(owner.m_scan.lock()),
      m_timings(ScanPanelTimings::current())
{
}

void ScanSettingsPush::Run::pause(int ms)
{
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

void ScanSettingsPush::Run::write(int stream, int property, const nl::PropertyValue& value, const char* failure)
{
    if (!m_camera) {
        return;
    }
    // A refused write does not stop the push. It is noted as stream and property, "0,4" for the
    // accuracy for example, and the next write follows.
    if (m_camera->setProperty(stream, property, value, 0) != 0) {
        m_result.refusedWrites.push_back(std::to_string(stream) + "," + std::to_string(property));
        if (failure) {
            pushLogger()->info("{}", failure);
        } else {
            pushLogger()->info("camera property {},{} not taken", stream, property);
        }
    }
}

void ScanSettingsPush::Run::writeInt(int stream, int property, int value, const char* failure)
{
    write(stream, property, nl::PropertyValue::fromInt32(value), failure);
}

void ScanSettingsPush::Run::writeFloat(int stream, int property, float value)
{
    write(stream, property, nl::PropertyValue::fromFloat(value), nullptr);
}

void ScanSettingsPush::Run::writeByte(int stream, int property, std::uint8_t value, const char* failure)
{
    nl::PropertyValue record;
    record.clear();
    record.setByte(0, value);
    write(stream, property, record, failure);
}

void ScanSettingsPush::Run::writeWords(int stream, int property, std::initializer_list<std::int32_t> words,
                                       const char* failure)
{
    nl::PropertyValue record;
    record.clear();
    std::size_t offset = 0;
    for (std::int32_t word : words) {
        // The words lie back to back, four bytes each: {2, 3} puts 2 at offset 0 and 3 at offset
        // 4.
        record.setInt32(offset, word);
        offset += 4;
    }
    write(stream, property, record, failure);
}

void ScanSettingsPush::Run::setParam(const char* name, int value, int deviceType, int option)
{
    if (m_scan) {
        // The engine's answer is dropped here; scan_mode is set without this helper because its
        // answer goes into the result.
        m_scan->setScanParam(QString::fromLatin1(name), QString::number(value), deviceType, option);
    }
}

// The order is fixed: checks, limits, changing mark, camera, scan parameters, settle pause, end
// signals. Both early returns come before the changing mark and sigChangeAccStart, so they leave
// no change open.
ScanPushResult ScanSettingsPush::Run::push()
{
    // 1. Nothing to do without a scanner or settings.
    if (!m_in.connected || m_in.serial.empty() || !m_in.settingsRead) {
        return m_result;
    }
    // 2. The accuracy goes to the engine first: the entry may depend on it.
    setParam("scan_accuracy", m_in.accuracy, m_in.deviceType, m_in.connectMode);
    // 3.
    if (!m_in.hasEntry) {
        // By now the engine has the new accuracy, but the camera has not been written to and no
        // signal has been posted.
        return m_result;
    }
    const ScanParamThreshold& entry = m_in.entry;

    // 4. The limits.
    pushLogger()->info("scanDistance: the scanParamThreshold.zmin  is {},the scanParamThreshold.zmax is :{},the "
                       "minRange is :{},the maxRange is :{}",
                       entry.zmin, entry.zmax, entry.zminRange, entry.zmaxRange);
    if (m_in.hasStoredDistances) {
        pushLogger()->info("readproject scanDistance: the scanDistanceLow is : {},the scanDistanceHigh is :{}",
                           m_in.storedLow, m_in.storedHigh);
    }
    const scanpush::DistanceLimits limits =
        scanpush::chooseDistanceLimits(entry, m_in.hasStoredDistances, m_in.storedLow, m_in.storedHigh);
    if (limits.fellBack) {
        pushLogger()->info("scan Distance is not use memory,the scanDistanceLow is : {},the minRange is :{},the "
                           "maxRange is :{}",
                           m_in.storedLow, entry.zminRange, entry.zmaxRange);
    }
    m_near = limits.low;
    m_far = limits.high;
    m_result.nearLimit = m_near;
    m_result.farLimit = m_far;

    // 5. The distance widget and the algorithm parameters on the GUI
    // thread; the camera parameter copy here.
    ScanSettingsPush* owner = &m_owner;
    // The posted call can run after this Run is gone, so it takes plain copies and the owner
    // instead of reading members.
    const int lowest = entry.zminRange;
    const int highest = entry.zmaxRange;
    const int low = m_near;
    const int high = m_far;
    owner->post([owner, lowest, highest, low, high] {
        emit owner->sigDistanceLimits(lowest, highest, low, high, kMinDistanceGap);
    });
    // Held weakly, so that a call still waiting in the event queue does not keep the scan manager
    // alive.
    std::weak_ptr<ScanManager> weakScan = m_scan;
    owner->post([weakScan] {
        if (const std::shared_ptr<ScanManager> scan = weakScan.lock()) {
            scan->setAlgoParameters(NaloScanConfig::readAlgoParameters());
        }
    });
    copyCameraParams();

    // 6.
    pushLogger()->info("ready update scan param threshold, scanAccuracy: {}, scanMode: {}, scanObject: {}, "
                       "scanAccuracyChanged: {}, scanModeChanged: {}, scanObjectChanged: {}",
                       m_in.accuracy, m_in.alignment, m_in.object, m_in.accuracyChanged, m_in.alignmentChanged,
                       m_in.objectChanged);

    // 7. The settings are changing from here on.
    if (m_scan) {
        m_scan->markParamsDirty();
    }
    const bool turntable = m_in.pattern == scanpush::kTurntablePattern;
    owner->post([owner, turntable] {
        emit owner->sigChangeAccStart();
        emit owner->sigTurntableKind(turntable);
    });

    // 8.
    if (m_in.accuracyChanged) {
        pushLogger()->info("Set camera work param, type=SCANNER_PARAM_TYPE_ACCURACY_MODE, value={}", m_in.accuracy);
        writeInt(0, 4, m_in.accuracy, nullptr);
    }

    // 9.-11.
    chooseExposure();
    // Stays 1.0 for the own scanner; other scanners bring their own factor. High speed replaces
    // either with 1.5 further down.
    float grayFactor = 1.0f;
    if (m_in.deviceType == scanpush::kOwnScanner) {
        programOwnScanner();
    } else {
        grayFactor = programOtherScanner();
    }

    // 12. The scan parameters. The camera views' frame sizes follow the
    // accuracy and, on the edition's own scanner, the pattern as well (its
    // cross-line patterns stream at another size than full field), so they
    // are set again on every push, not only when the accuracy changed.
    setParam("scan_pattern", m_in.pattern, 0x40000, 0);
    setParam("scan_accuracy", m_in.accuracy, m_in.deviceType, m_in.connectMode);
    ScanFrameHandler::setFrameSizes(m_in.accuracy, m_in.deviceType, m_in.connectMode);
    if (m_scan) {
        m_result.modeAccepted = m_scan->setScanParam(QStringLiteral("scan_mode"), QString::number(m_in.alignment),
                                                     0x40000, 0);
        m_scan->setDepthLimits(m_near, m_far);
    }
    if (!m_result.modeAccepted) {
        // A refused mode is recorded and logged, but the push goes on and still counts as applied.
        pushLogger()->warn("scan mode {} refused by the scan engine", m_in.alignment);
    }

    // 13.-14.
    const bool own = m_in.deviceType == scanpush::kOwnScanner;
    if (own) {
        writeWords(2, 15, {2, 2}, nullptr);
        if (scanpush::isLinePattern(m_in.pattern)) {
            writeWords(2, 16, {3, 2}, nullptr);
        }
    }
    int registMode = 0;
    switch (m_in.registState) {
    case 1: registMode = 0; break;
    case 2:
        registMode = 1;
        if (own && m_in.alignment == scanpush::kFrameworkAlignment) {
            // Replaces the pair {2, 2} written just above, so it has to come after it.
            writeWords(2, 15, {2, 3}, nullptr);
            if (scanpush::isLinePattern(m_in.pattern)) {
                writeWords(2, 16, {2, 3}, nullptr);
            }
        }
        break;
    case 3:
        registMode = 2;
        // While a continued scan is pending the library markers are not handed over, but mode 2 is
        // still sent.
        if (!m_in.continueScanPending && m_scan) {
            m_scan->setDocumentScanInfo(m_in.libraryMarkers);
        }
        break;
    default: registMode = m_in.continueScanPending ? 0 : 1; break;
    }
    setParam("marker_regist_mode", registMode, 0x40000, 0);

    // 15.
    setParam("scan_object", m_in.object, 0x40000, 0);
    if (m_in.accuracy == scanpush::kHighSpeed) {
        grayFactor = 1.5f;
    }
    pushLogger()->info("[gray factor] {}", grayFactor);
    if (m_camera) {
        m_camera->applyStreamFormatMode(grayFactor);
    }
    // This is the upper end of the allowed range, not the far limit in use: with a range up to 500
    // and a far limit of 400, the engine gets 500 here and 400 through setDepthLimits.
    setParam("depth_zmax", entry.zmaxRange, 0x40000, 0);

    // 16. The scanner settles before the settings count as applied.
    pause(m_timings.settleMs);
    if (m_scan) {
        // Cleared before the end call is posted, so a mark found by that call was set by a later
        // change.
        m_scan->clearParamsDirty();
    }
    m_result.applied = true;
    const ScanPushResult result = m_result;
    owner->post([owner, weakScan, result] {
        emit owner->sigParamUpdateEnd();
        const std::shared_ptr<ScanManager> scan = weakScan.lock();
        // Tested when the call runs, not when it is posted. If the next push has marked the
        // settings by then, sigChangeAccEnd is left to that push, so the change does not look
        // finished too early. Without a scan manager the end is signalled at once.
        if (!scan || !scan->isParamsDirty()) {
            emit owner->sigChangeAccEnd();
        }
        emit owner->sigPushFinished(result);
    });
    pushLogger()->info("update scan param threshold complete");
    return m_result;
}

void ScanSettingsPush::Run::copyCameraParams()
{
    // An empty path turns the copy off.
    if (m_in.cameraParamCopyPath.isEmpty() || !m_camera) {
        return;
    }
    constexpr int kBufferSize = 102400;
    std::vector<char> buffer(kBufferSize, 0);
    // Goes in as the buffer size and is checked after the read: outside 1 to 102400 nothing is
    // written, so an earlier copy stays. Neither a failed read nor a failed write stops the push.
    int length = kBufferSize;
    m_camera->readDeviceFile("/data/camparam/camparam.yaml", buffer.data(), length);
    pause(m_timings.cameraParamCopyPauseMs);
    if (length <= 0 || length > kBufferSize) {
        pushLogger()->info("camera parameter text not read");
        return;
    }
    if (!util::writeFileAtomic(m_in.cameraParamCopyPath.toStdString(), buffer.data(),
                               static_cast<std::size_t>(length))) {
        pushLogger()->warn("camera parameter copy {} not written", m_in.cameraParamCopyPath.toStdString());
    }
}
