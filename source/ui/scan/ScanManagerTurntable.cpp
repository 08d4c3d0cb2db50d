// Cooperation with a turntable accessory: shot readiness, shot counts, the
// single-shot wait and the reset after a scan.

#include "ScanManager.h"

#include "CameraManager.h"
#include "PartManagement.h"
#include "ScanStateBase.h"

#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <thread>

namespace {

// After the last frame is taken, the finished signal can lag by up to about this interval.
constexpr auto kSingleShotPoll = std::chrono::milliseconds(50);

bool isTurntable(int type)
{
    return type == PartManagement::kDualAxisTurntable || type == PartManagement::kPeopleTurntable;
}

} // namespace

// Wires both directions: scan signals start, turn and stop the table, and the table's signals
// drive shot readiness and the single-shot wait.
void ScanManager::connectAccessories()
{
    PartManagement* parts = PartManagement::instance();
    connect(this, &ScanManager::sigScanBegin, parts, &PartManagement::slotTurntableStart);
    connect(this, &ScanManager::sigScanStart, parts, &PartManagement::slotTurntableStart);
    connect(this, &ScanManager::sigScanFinish, parts, &PartManagement::slotTurntableStop);
    connect(this, &ScanManager::sigScanStop, parts, &PartManagement::slotTurntableStop);
    connect(this, &ScanManager::sigSingleShot, parts, &PartManagement::slotTurntableRoteXAngle);
    // Connected after slotTurntableStop, so with direct delivery the table is stopped before it is
    // reset. The accessory object is the context, so the lambda runs in its thread and the
    // connection ends with it.
    connect(this, &ScanManager::sigScanFinish, parts, [this]() { resetTurntableAfterScan(); });
    connect(parts, &PartManagement::sigTurnAngleEnd, this, &ScanManager::slotTurnAngleEnd);
    connect(parts, &PartManagement::sigTurntableStart, this, &ScanManager::slotTurnTableStart);
    connect(this, &ScanManager::sigSingleShotFinished, parts, &PartManagement::slotSingleShotFinished);
    connect(parts, &PartManagement::sigTurntableFinished, this, &ScanManager::sigTurntableFinished);
}

std::shared_ptr<ScanStateBase> ScanManager::scanningState() const
{
    return m_states.value(kStateScanning);
}

void ScanManager::resetAccessory(bool currentType)
{
    PartManagement* parts = PartManagement::instance();
    parts->setSumAngle(0.0f);
    parts->setTurntableFinished(true);
    // With currentType false the dual-axis table is addressed whatever accessory is current, which
    // is what the reset after a scan uses.
    const int type = currentType ? parts->currentAccessoryType() : PartManagement::kDualAxisTurntable;
    parts->setYValue(type, 0.0f);
    parts->moveToValue(type, 1);
    parts->stopAxis(type, 0);
}

void ScanManager::resetTurntableAfterScan()
{
    resetAccessory(false);
}

void ScanManager::slotTurnAngleEnd()
{
    const auto scanning = scanningState();
    if (!scanning) {
        return;
    }
    // A turn that ends outside the scanning state starts no shot; the accessory is reset instead.
    if (m_curState.load() != kStateScanning) {
        resetAccessory(true);
        return;
    }
    // Old shot frames are dropped before the state is made ready, so they do not mix with those of
    // the new angle. The wait starts last, once the shot number is set.
    scanning->clearShotFrames();
    scanning->setShotReady(true);
    scanning->setShotNum(PartManagement::instance()->turnNum());
    startSingleShotWait();
}

// Shots are held back while the table moves; slotTurnAngleEnd makes the state ready again.
void ScanManager::slotTurnTableStart()
{
    if (const auto scanning = scanningState()) {
        scanning->setShotReady(false);
    }
}

// Three cases in order: a turntable with turns left toggles between start and stop, a turntable in
// single-shot turning starts a wait, and everything else only sets the shot number from flag.
void ScanManager::toggleTurntableScan(bool flag)
{
    const auto scanning = scanningState();
    if (!scanning) {
        return;
    }
    scanning->setShotReady(true);
    PartManagement* parts = PartManagement::instance();
    if (isTurntable(parts->currentAccessoryType()) && !parts->isTurntableFinished()) {
        // exchange returns the value from before the flip: false means the table stood still and
        // sigScanStart goes out, true gives sigScanStop.
        const bool wasRunning = m_turntableRunning.exchange(!m_turntableRunning.load());
        if (wasRunning) {
            emit sigScanStop();
        } else {
            emit sigScanStart();
        }
        return;
    }
    if (parts->isSingleShotTurning() && isTurntable(parts->currentAccessoryType())) {
        scanning->setShotNum(0);
        m_turntableRunning.store(true);
        startSingleShotWait();
        return;
    }
    scanning->setShotNum(flag ? 1 : 0);
}

// Without a scanning state the answer is false, so a wait goes on until the manager closes.
// Without a camera manager there are no frames to wait for and the answer is true.
bool ScanManager::isSingleShotIdle() const
{
    if (!scanningState()) {
        return false;
    }
    return !m_cameraManager || m_cameraManager->singleShotFrameCount() == 0;
}

void ScanManager::startSingleShotWait()
{
    // The destructor waits for the job; after m_closing it stops waiting.
    m_waitJobs->fetch_add(1);
    // The job holds its own copy of the counter pointer, so its last step does not read the
    // manager. The count was raised before the job was handed over, so a job still waiting for a
    // pool thread is counted too.
    QtConcurrent::run([this, jobs = m_waitJobs]() {
        while (!m_closing.load() && !isSingleShotIdle()) {
            std::this_thread::sleep_for(kSingleShotPoll);
        }
        // The signal is emitted on a pool thread; receivers living in another thread get it
        // queued. A closing manager sends nothing.
        if (!m_closing.load()) {
            emit sigSingleShotFinished();
        }
        // Has to stay the last step: once the count drops, the waiting destructor may go on and
        // the manager may no longer exist.
        jobs->fetch_sub(1);
    });
}
