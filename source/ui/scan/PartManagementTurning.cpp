// Turning during scans: continuous turning that follows the scan, and the
// step sequence of automatic shooting (a turn, then a shot, then the next
// turn; the dual-axis turntable tilts between rounds).
//
// Turntables with firmware that reports finished turns are turned on a
// worker that waits for that report; older firmware and the people
// turntable only acknowledge the command, so the end of their turn is
// estimated from the speeds. Either way the turn command itself runs on a
// worker: the GUI thread never waits for the accessory.

#include "PartManagement.h"

#include "AccessoryResult.h"
#include "IBluetoothAccessories.h"
#include "LogRecord.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

bool isTurntable(int type)
{
    return type == PartManagement::kDualAxisTurntable || type == PartManagement::kPeopleTurntable;
}

} // namespace

// ---- the plan of one step turn

TurnStep PartManagement::planTurnStep(float sumBefore, float step, int turnNum, const std::vector<int>& positions,
                                      float yValue)
{
    TurnStep next;
    next.sumAngle = sumBefore + step;
    // The sequence goes on while the sum stays within the rounds plus one
    // step; the turn beyond ends it.
    next.finished = !(static_cast<float>(turnNum) * 360.0f + step >= next.sumAngle);
    if (next.finished) {
        return next;
    }
    const int round = static_cast<int>(next.sumAngle / 360.0f);
    const bool wholeRound = static_cast<int>(next.sumAngle) % 360 == 0;
    // The round's tilt is read only for a round that has one.
    if (round >= turnNum || round < 0 || static_cast<std::size_t>(round) >= positions.size() || wholeRound) {
        return next;
    }
    const int target = positions[static_cast<std::size_t>(round)];
    if (static_cast<float>(target) != yValue) {
        next.tilt = true;
        next.tiltTarget = target;
        next.tiltDegrees = std::fabs(static_cast<float>(target) - yValue);
    }
    return next;
}

int PartManagement::confirmedTiltWaitMs(float tiltDegrees, float ySpeed, const PartManagementTimings& timings)
{
    const double ms = static_cast<double>(tiltDegrees) * ySpeed / 60.0 * 1000.0;
    return static_cast<int>(ms) + timings.afterTiltMs;
}

int PartManagement::estimatedTurnWaitMs(float turnDegrees, float tiltDegrees, float xSpeed, float ySpeed,
                                        const PartManagementTimings& timings)
{
    const double tilt = static_cast<double>(tiltDegrees) * ySpeed / 60.0;
    const double turn = static_cast<double>(xSpeed) * turnDegrees / 360.0;
    return static_cast<int>(std::max(tilt, turn) * 1000.0) + timings.estimateMarginMs;
}

// ---- time

void PartManagement::setTurnClock(std::shared_ptr<TurnClock> clock)
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    m_turnClock = std::move(clock);
}

int PartManagement::clockMs(const char* what, int ms)
{
    std::shared_ptr<TurnClock> clock;
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        clock = m_turnClock;
    }
    return std::max(clock ? clock->begin(what, ms) : ms, 0);
}

bool PartManagement::pauseFor(const char* what, int ms)
{
    const int real = clockMs(what, ms);
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    return !m_pauseCond.wait_for(lock, std::chrono::milliseconds(real), [this] { return m_closing.load(); });
}

// ---- slots the scan drives

void PartManagement::slotTurntableStart()
{
    if (m_singleShotMode.load()) {
        discardCheckTimer();
        slotTurntableRoteXAngle();
        m_turnRunning.store(true);
        m_turning.store(true);
        return;
    }
    if (!m_continuousTurn.load()) {
        return;
    }
    NL_INFO << "slotTurntableStart";
    // The dual-axis turntable always turns the negative way here; the
    // people turntable follows the chosen direction.
    if (isAccessoryConnected(kDualAxisTurntable)) {
        setXValue(kDualAxisTurntable, -kContinuousTurn);
        moveToValue(kDualAxisTurntable, 0);
    }
    if (isAccessoryConnected(kPeopleTurntable)) {
        setXValue(kPeopleTurntable, m_isClockwise.load() ? kContinuousTurn : -kContinuousTurn);
        moveToValue(kPeopleTurntable, 0);
    }
    m_turning.store(true);
    emit sigTurntableStart();
}

void PartManagement::slotTurntableStop()
{
    if (m_singleShotMode.load()) {
        discardCheckTimer();
        m_turnRunning.store(false);
        m_turning.store(false);
        return;
    }
    if (!m_continuousTurn.load()) {
        return;
    }
    NL_INFO << "slotTurntableStop";
    if (isAccessoryConnected(kDualAxisTurntable)) {
        stopAxis(kDualAxisTurntable, 0);
    }
    if (isAccessoryConnected(kPeopleTurntable)) {
        stopAxis(kPeopleTurntable, 0);
    }
    m_turning.store(false);
    emit sigTurntableStop();
}

void PartManagement::slotTurntableRoteXAngle()
{
    if (!m_singleShotMode.load()) {
        return;
    }
    NL_INFO << "slotTurntableRoteXAngle";
    const AccessoriesType type = turningAccessory();
    setXSpeed(type, m_xSpeed.load());
    // Only the dual-axis turntable reports finished turns, and only from
    // firmware 3.28 on; a version of "0" means no such turntable.
    armTurn(type, type == kDualAxisTurntable && confirmsTurnEnd());
}

void PartManagement::slotSingleShotFinished()
{
    NL_INFO << "slotSingleShotFinished";
    m_shotFinished.store(true);
}

PartManagement::AccessoriesType PartManagement::turningAccessory()
{
    const AccessoriesType type = currentAccessoryType();
    // A stabiliser held with a people turntable turns nothing: the people
    // turntable is turned.
    if (type == kStabiliser && isAccessoryConnected(kPeopleTurntable)) {
        return kPeopleTurntable;
    }
    return type;
}

// ---- arming and the check timer

void PartManagement::armTurn(int type, bool confirmed)
{
    // A stabiliser cannot turn the object: only turntables are armed.
    Driver driver;
    if (!isTurntable(type) || !select(type, driver) || !driver) {
        return;
    }
    m_armedType.store(type);
    m_turnIdle.store(false);
    m_timerCheckCount = 0;
    if (m_timerCheck == nullptr) {
        m_timerCheck = new QTimer(this);
    }
    // One handler per tick, whatever was armed before.
    m_timerCheck->disconnect(this);
    connect(m_timerCheck, &QTimer::timeout, this, [this, type, confirmed] { onCheckTick(type, confirmed); });
    m_timerCheck->start(clockMs("check", PartManagementTimings::current().checkTickMs));
}

void PartManagement::discardCheckTimer()
{
    if (m_timerCheck == nullptr) {
        return;
    }
    m_timerCheck->stop();
    m_timerCheck->disconnect(this);
    // The timer may be discarded from its own tick: deleted once it returns.
    m_timerCheck->deleteLater();
    m_timerCheck = nullptr;
}

void PartManagement::onCheckTick(int type, bool confirmed)
{
    const PartManagementTimings timings = PartManagementTimings::current();
    if (!confirmed) {
        qInfo() << "m_timerCheck count: " << m_timerCheckCount;
    }
    ++m_timerCheckCount;
    if (m_shotFinished.load() && m_turnRunning.load()) {
        m_timerCheckCount = 0;
        discardCheckTimer();
        // Cleared before the worker starts, so that no second turn follows
        // before the next shot.
        m_shotFinished.store(false);
        const unsigned epoch = m_sequenceEpoch.load();
        startWorker([this, type, confirmed, epoch, timings] { runStepTurn(type, confirmed, epoch, timings); });
        return;
    }
    if (m_timerCheckCount > timings.checkTicks) {
        qInfo() << "doTurnAngle m_timerCheck timeout";
        if (m_timerCheck != nullptr) {
            m_timerCheck->stop();
        }
        m_timerCheckCount = 0;
    }
}

// ---- the turn

void PartManagement::runStepTurn(int type, bool confirmed, unsigned epoch, PartManagementTimings timings)
{
    NL_INFO << "thread begin";
    // Older firmware: the frames of the last shot are grabbed before the
    // table moves again.
    if (!confirmed && !pauseFor("shotFrames", m_shotFrameCount.load() * timings.shotFramePauseMs)) {
        NL_INFO << "thread end";
        return;
    }
    qInfo() << "doTurnAngle ready! ";
    emit sigTurntableStart();
    // The turn goes to the accessory that was armed, whichever accessory
    // other operations made current since.
    Driver driver;
    select(type, driver);
    const float step = m_stepAngle.load();
    const int result = driver ? driver->doMotionTurn(0, m_isClockwise.load() ? step : -step)
                              : nl::accessory::NotAvailable;
    if (!confirmed) {
        // Older firmware only acknowledges the command; the end of the turn
        // is estimated from the speeds either way.
        if (result != nl::accessory::Ok) {
            qInfo() << "doTurnAngleForOldVersionDev failed! " << Qt::hex << result;
        }
        QMetaObject::invokeMethod(this, [this, type, epoch] { estimateTurnEnd(type, epoch); }, Qt::QueuedConnection);
        NL_INFO << "thread end";
        return;
    }
    if (!pauseFor("afterTurn", timings.afterTurnMs)) {
        NL_INFO << "thread end";
        return;
    }
    if (result != nl::accessory::Ok) {
        // The turntable did not report the turn done within its wait: the
        // sequence goes on as if it were.
        qInfo() << "doTurnAngleForNewVersionDev failed! " << Qt::hex << result;
    }
    if (epoch != m_sequenceEpoch.load()) {
        // The turntable went away meanwhile; that was reported already.
        NL_INFO << "step turn abandoned";
        NL_INFO << "thread end";
        return;
    }

    qInfo() << "processSigleShotTurn, sum angle = " << m_sumAngle.load() << " ,  turn num = " << m_turnNum.load();
    const TurnStep next = planTurnStep(m_sumAngle.load(), step, m_turnNum.load(), turnYPositions(), m_yValue.load());
    m_sumAngle.store(next.sumAngle);
    if (next.finished) {
        finishSequence();
        NL_INFO << "thread end";
        return;
    }
    if (next.tilt) {
        const int tiltMs = confirmedTiltWaitMs(next.tiltDegrees, m_ySpeed.load(), timings);
        qInfo() << "|m_yValue - yPos|= " << next.tiltDegrees << " , Y motion cost time milliseconds = "
                << tiltMs - timings.afterTiltMs;
        setYValue(type, static_cast<float>(next.tiltTarget));
        if (!pauseFor("beforeTilt", timings.beforeTiltMs)) {
            NL_INFO << "thread end";
            return;
        }
        moveToValue(type, 1);
        if (!pauseFor("tilt", tiltMs)) {
            NL_INFO << "thread end";
            return;
        }
    }
    if (epoch == m_sequenceEpoch.load()) {
        emit sigTurnAngleEnd();
    }
    NL_INFO << "thread end";
}

// Older firmware: the turn was started; its end is estimated from the
// speeds. The tilt of a new round runs together with the turn.
void PartManagement::estimateTurnEnd(int type, unsigned epoch)
{
    if (epoch != m_sequenceEpoch.load()) {
        return;
    }
    qInfo() << "processSigleShotTurn, sum angle = " << m_sumAngle.load() << " ,  turn num = " << m_turnNum.load();
    discardCheckTimer();
    m_shotFinished.store(false);
    const float step = m_stepAngle.load();
    const TurnStep next = planTurnStep(m_sumAngle.load(), step, m_turnNum.load(), turnYPositions(), m_yValue.load());
    m_sumAngle.store(next.sumAngle);
    if (next.finished) {
        finishSequence();
        return;
    }
    // The people turntable has no tilt.
    const bool tilt = next.tilt && type != kPeopleTurntable;
    if (tilt) {
        setYValue(type, static_cast<float>(next.tiltTarget));
        moveToValue(type, 1);
    }
    const int waitMs = estimatedTurnWaitMs(step, tilt ? next.tiltDegrees : 0.0f, m_xSpeed.load(), m_ySpeed.load(),
                                           PartManagementTimings::current());
    if (m_turnWaitTimer == nullptr) {
        // One timer for every estimated turn, started again each time.
        m_turnWaitTimer = new QTimer(this);
        m_turnWaitTimer->setSingleShot(true);
        connect(m_turnWaitTimer, &QTimer::timeout, this, [this] {
            qInfo() << "doTurnAngle Timer timeout";
            emit sigTurnAngleEnd();
        });
    }
    m_turnWaitTimer->start(clockMs("turnEstimate", waitMs));
}

void PartManagement::finishSequence()
{
    // Listeners on other threads read the flags when the report reaches
    // them: the sequence is wound up first.
    m_sumAngle.store(0.0f);
    resetPosition(kDualAxisTurntable, 1);
    m_turnIdle.store(true);
    emit sigTurntableFinished();
}

// ---- a turntable that goes away

void PartManagement::abandonSequence()
{
    ++m_sequenceEpoch;
    discardCheckTimer();
    if (m_turnWaitTimer != nullptr) {
        m_turnWaitTimer->stop();
    }
    m_timerCheckCount = 0;
    m_turnRunning.store(false);
    m_shotFinished.store(false);
    m_turning.store(false);
    m_sumAngle.store(0.0f);
    m_turnIdle.store(true);
}

void PartManagement::turntableGone(int type)
{
    if (!isTurntable(type)) {
        return;
    }
    // The disconnection is the report (the scan panel ends the scan on it);
    // the sequence of this turntable stops here, and a turn under way ends
    // without a signal of its own, so that no shot follows it.
    if (m_armedType.load() == type) {
        if (!m_turnIdle.load() || m_turnRunning.load()) {
            NL_INFO << "turntable gone, its automatic shots stop: " << type;
        }
        m_armedType.store(kNoAccessory);
        abandonSequence();
    }
    if (!isAccessoryConnected(kDualAxisTurntable) && !isAccessoryConnected(kPeopleTurntable)) {
        m_turning.store(false);
    }
}
