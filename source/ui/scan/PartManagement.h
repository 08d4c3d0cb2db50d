#pragma once

#include "BluetoothDeviceInfo.h"
#include "ProcessWide.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QTimer;

namespace nl {
class IBluetoothAccessories;
}

// What a turntable reports when it connects: the speed range of the turn
// axis, the value range of the tilt axis and the tilt it stands at. A people
// turntable fills in the three speed fields only.
struct Turntableparameter
{
    float xSpeedMin = 0.0f;
    float xSpeedMax = 0.0f;
    float xSpeedStep = 0.0f;
    float yValueMin = 0.0f;
    float yValueMax = 0.0f;
    float yValueStep = 0.0f;
    float yValue = 0.0f;
};
Q_DECLARE_METATYPE(Turntableparameter)

// Every fixed wait of the accessory manager. Process-wide: the manager reads
// the current record when a worker starts; tests shorten it.
struct PartManagementTimings : util::ProcessWide<PartManagementTimings>
{
    // A timed scan runs scanTicks ticks of scanTickMs (30 s).
    int scanTickMs = 100;
    int scanTicks = 300;
    // How often a connect waiting for its type to be freed looks again (it
    // is woken at once as a rule; this only bounds a missed wake).
    int connectRecheckMs = 100;

    // Step turns between shots. The check timer looks every checkTickMs for
    // the finished shot and gives up after more than checkTicks ticks.
    int checkTickMs = 200;
    int checkTicks = 100;
    // Turntables that report finished turns: the pause after the report,
    // before the tilt command, and after the estimated tilt time.
    int afterTurnMs = 100;
    int beforeTiltMs = 2;
    int afterTiltMs = 100;
    // Turntables that do not: a pause per frame of the last shot before the
    // turn, and the margin on the time the turn and tilt are estimated to take.
    int shotFramePauseMs = 300;
    int estimateMarginMs = 800;
};

// One step turn of an automatic-shooting sequence, worked out before the
// turn is made.
struct TurnStep
{
    float sumAngle = 0.0f;   // degrees turned once this turn is made
    bool finished = false;   // this turn ends the sequence (no shot follows)
    bool tilt = false;       // the tilt moves to tiltTarget with this turn
    int tiltTarget = 0;
    float tiltDegrees = 0.0f; // how far the tilt moves
};

// Time as the step sequence of automatic shots sees it. Every wait of the
// sequence (the pauses of its turn worker and the intervals of its timers)
// is announced here before it begins; the answer is how long it really
// lasts. The manager's own clock is real time; tests put in a virtual clock
// that notes the waits and lets them pass at once.
class TurnClock
{
public:
    virtual ~TurnClock() = default;
    // what: "check" (the check timer's period), "shotFrames", "afterTurn",
    // "beforeTilt", "tilt" (turns reported done) or "turnEstimate".
    virtual int begin(const char* what, int ms)
    {
        (void)what;
        return ms;
    }
};

// The accessory manager: initialises the Bluetooth layer, runs device scans,
// connects and disconnects the accessories (at most one per kind) on worker
// threads, forwards typed motion and setting operations to their drivers and
// announces everything it learns through signals. It also holds the turntable
// values and flags that the scan manager, the camera manager and the main
// window share with the turntable run.
//
// Threads: typed operations run on the caller's thread and block it while
// the accessory answers. Connects and disconnects run one at a time on
// worker threads; link changes reported by the Bluetooth layer are posted to
// the manager's thread and never wait for a worker. The manager joins every
// worker it started before it goes.
class PartManagement : public QObject
{
    Q_OBJECT

public:
    // Accessory kinds, in the order currentAccessoryType tries them.
    enum AccessoriesType
    {
        kDualAxisTurntable = 0,
        kStabiliser = 1,
        kPeopleTurntable = 2,
        kNoAccessory = 3
    };
    Q_ENUM(AccessoriesType)

    // A turn target on axis 0 that turns without end (either sign).
    static constexpr float kContinuousTurn = 268435456.0f;
    // Dual-axis turntable firmware from this version on reports finished turns.
    static constexpr const char* kConfirmedTurnFirmware = "3.28";

    // The process-wide accessory manager, created on the first call (any
    // thread); it lives until the process ends.
    static PartManagement* instance();
    ~PartManagement() override;

    // Initialises the Bluetooth layer, installs the scan-found handler and
    // registers the signal argument types. Run by the constructor; run again
    // after the layer's back end was replaced.
    void init();

    // ---- scans
    bool isBluetoothEnabled() const;
    // An open-ended scan; its result is ignored.
    void startScanDev();
    // Stops any scan and emits sigRefreshEnd (a timed scan keeps counting).
    void stopScanDev();
    // Forgets the devices found so far, ends a running timed scan without
    // sigRefreshEnd and starts a new one; sigRefreshEnd when it ran its time.
    void refreshScanDev();
    // Devices reported since the last refreshScanDev, in the order found.
    std::vector<BluetoothDeviceInfo> foundDevices() const;

    // ---- connection (outcomes come as signals)
    void connectPartDev(QString name, QString address, AccessoriesType type);
    void disConnectPartDev(QString name, QString address, AccessoriesType type);
    // The first connected kind (dual-axis turntable, stabiliser, people
    // turntable), which becomes the current accessory; kNoAccessory when none.
    AccessoriesType currentAccessoryType();
    bool bothTurntablesConnected() const;
    bool isAccessoryConnected(int type) const;
    // Marks a kind connected without a driver, or forgets it (tests of the
    // panels and the scan workflow use it in place of an accessory).
    void setAccessoryConnected(int type, bool connected);

    // The connected dual-axis turntable's firmware version ("0" when none),
    // and whether it reports finished turns (versions compared as numbers).
    std::string version() const;
    bool confirmsTurnEnd() const;
    // Joins every worker started so far; it must not be called while a
    // connect waits for its kind to be freed by a later disconnect.
    void waitForWorkers();

    // ---- typed operations: nothing happens (outputs stay) when the kind is
    // not connected; otherwise the accessory becomes the current one. Range
    // getters of a dual-axis turntable fall back to fixed ranges.
    void getVersion(int type, QString& version);
    void getXSpeedRange(int type, float& min, float& max, float& step);
    void getYSpeedRange(int type, float& min, float& max, float& step);
    void getXValueRange(int type, float& min, float& max, float& step);
    void getYValueRange(int type, float& min, float& max, float& step);
    void getYPosition(int type, float* value);
    void setXSpeed(int type, float speed);
    void setYSpeed(int type, float speed);
    void moveToValue(int type, int axis);
    void stopAxis(int type, int axis);
    void resetPosition(int type, int axis);
    // Stores the direction even when the kind is not connected.
    void setDirection(int type, bool clockwise);
    void setMute(int type, bool mute);
    bool setTraceEnable(int type, int kind, int value);
    bool queryStatus(int type, int kind, int* value);

    // Store-only values (the type is not read).
    void setXValue(int type, float value);
    void setYValue(int type, float value);
    void setStepAngle(float angle) { m_stepAngle.store(angle); }
    // Tilt per round; a non-empty list also sets the number of rounds.
    void setTurnYPositions(std::vector<int> positions);

    float xSpeed() const { return m_xSpeed.load(); }
    float ySpeed() const { return m_ySpeed.load(); }
    float xValue() const { return m_xValue.load(); }
    float yValue() const { return m_yValue.load(); }
    bool isClockwise() const { return m_isClockwise.load(); }
    float stepAngle() const { return m_stepAngle.load(); }
    std::vector<int> turnYPositions() const;

    // ---- values shared with the turntable run
    // m_singleShotMode: automatic shooting replaces continuous turning (the
    // main window's "active" flag and the scan manager's single-shot turning).
    bool isAutoShotActive() const { return m_singleShotMode.load(); }
    void setAutoShotActive(bool on) { m_singleShotMode.store(on); }
    bool isSingleShotTurning() const { return m_singleShotMode.load(); }
    void setSingleShotTurning(bool on) { m_singleShotMode.store(on); }
    // m_turnIdle: no step sequence in progress (set on entering automatic
    // shooting, when a sequence ends or is reset).
    bool isTurntableFinished() const { return m_turnIdle.load(); }
    void setTurntableFinished(bool finished) { m_turnIdle.store(finished); }
    bool isAutoShotRequested() const { return m_turnIdle.load(); }
    void setAutoShotRequested(bool on) { m_turnIdle.store(on); }
    // m_shotFrameCount: frames the camera grabs per shot.
    int framesPerStop() const { return m_shotFrameCount.load(); }
    void setFramesPerStop(int count) { m_shotFrameCount.store(count); }
    // m_continuousTurn: turntables turn continuously while scanning.
    bool isContinuousTurn() const { return m_continuousTurn.load(); }
    void setContinuousTurn(bool on) { m_continuousTurn.store(on); }

    float sumAngle() const { return m_sumAngle.load(); }
    void setSumAngle(float angle) { m_sumAngle.store(angle); }
    int turnNum() const { return m_turnNum.load(); }
    void setTurnNum(int count) { m_turnNum.store(count); }

    // Whether the turntable is told to turn (after slotTurntableStart, until
    // slotTurntableStop or the turntable's disconnection).
    bool isTurning() const { return m_turning.load(); }
    // A step sequence is started and not stopped.
    bool isTurnRunning() const { return m_turnRunning.load(); }
    // The clock of the step sequence's waits; null puts back real time.
    void setTurnClock(std::shared_ptr<TurnClock> clock);

    // The next step turn of a sequence of turnNum rounds of step degrees
    // that has turned sumBefore degrees so far; the tilt stands at yValue
    // and goes to positions[round] within each round (never on a turn that
    // reaches a whole round).
    static TurnStep planTurnStep(float sumBefore, float step, int turnNum, const std::vector<int>& positions,
                                 float yValue);
    // Turntables that report finished turns: how long a tilt is waited for.
    static int confirmedTiltWaitMs(float tiltDegrees, float ySpeed, const PartManagementTimings& timings);
    // Turntables that do not: how long a turn (and the tilt that goes with
    // it) is estimated to take, margin included.
    static int estimatedTurnWaitMs(float turnDegrees, float tiltDegrees, float xSpeed, float ySpeed,
                                   const PartManagementTimings& timings);

    // ---- handlers the Bluetooth layer and the drivers call on their threads
    static void onScanFound(const BluetoothDeviceInfo& info);
    static void DeviceStatusCallback(const BluetoothDeviceInfo& info, const char state);
    static void ButtonStatusCallback(const BluetoothDeviceInfo& info, const char code);

public slots:
    // The scan started: turntables start turning without end, or, in
    // automatic shooting, the step sequence is armed and started.
    void slotTurntableStart();
    // The scan stopped: continuous turning stops, or the step sequence stops
    // (a turn already made still reports its end).
    void slotTurntableStop();
    // Arms the check for the next step turn (automatic shooting only).
    void slotTurntableRoteXAngle();
    // The shot after the last turn is done: the next tick turns again.
    void slotSingleShotFinished();

signals:
    void sigScanFound(QString name, QString address, PartManagement::AccessoriesType type);
    // An accessory's link came up (connected true) or failed to, and an
    // accessory's link went down: its name, address and kind.
    void sigPartDevConnect(QString name, QString address, PartManagement::AccessoriesType type, bool connected);
    void sigPartDevDisconnect(QString name, QString address, PartManagement::AccessoriesType type);
    // A timed scan ran its time, or a scan was stopped.
    void sigRefreshEnd();
    // A stabiliser button (0 shutter, 1 tracking on, 2 tracking off).
    void sigPressBtn(char code);
    void sigTurntableConnected(PartManagement::AccessoriesType type, Turntableparameter parameter);
    void sigScannerConnect();
    void sigScannerDisconnect();
    // The turntable reached its next stop / starts turning again.
    void sigTurnAngleEnd();
    void sigTurntableStart();
    void sigTurntableStop();
    // A single-shot turning sequence has completed.
    void sigTurntableFinished();
    // The axis commands sent to a connected accessory (type, axis, value).
    void sigMoveAxis(int type, int axis, float value);
    void sigStopAxis(int type, int axis);

private:
    using Driver = std::shared_ptr<nl::IBluetoothAccessories>;

    PartManagement();

    // The connected accessory of a kind, made current; false when the kind
    // is not connected (the driver may be null for a kind marked connected).
    bool select(int type, Driver& driver);
    // A range getter with the dual-axis turntable's fallback.
    void rangeQuery(int type, int axis, bool speed, float fallbackMin, float fallbackMax, const char* failLine,
                    float& min, float& max, float& step);

    void startWorker(std::function<void()> work);
    void runScan(int ticks, int tickMs);
    // Ends a timed scan that is still counting down and waits for its
    // thread: its end would otherwise stop a scan begun after it.
    void endTimedScan();
    void runConnect(const QString& name, const QString& address, AccessoriesType type);
    void runDisconnect(const QString& name, const QString& address, AccessoriesType type);
    void afterConnect(AccessoriesType type);
    // A link that dropped, on the manager's thread.
    void linkDropped(const BluetoothDeviceInfo& info);
    void removeLocked(int type);
    // A turntable went away: a step sequence in progress stops.
    void turntableGone(int type);

    // The step sequence (all on the manager's thread unless said).
    void armTurn(int type, bool confirmed);
    void onCheckTick(int type, bool confirmed);
    void discardCheckTimer();
    // Worker: one step turn of the armed accessory. Confirmed turns go on
    // with the tilt and the end signal on the worker; estimated ones hand
    // over to estimateTurnEnd.
    void runStepTurn(int type, bool confirmed, unsigned epoch, PartManagementTimings timings);
    void estimateTurnEnd(int type, unsigned epoch);
    void finishSequence();
    // Stops the sequence for good: timers discarded, turning and running
    // cleared, idle again. Turns still under way end without a signal.
    void abandonSequence();
    // The turntable a step sequence turns: the dual-axis one when it is
    // connected, else the people turntable; kNoAccessory when neither is.
    AccessoriesType turningAccessory();
    // How long a wait of the sequence really lasts (see TurnClock).
    int clockMs(const char* what, int ms);
    // A worker's pause: sleeps unless the manager is closing; false when it is.
    bool pauseFor(const char* what, int ms);

    mutable std::mutex m_foundMutex;
    std::vector<BluetoothDeviceInfo> m_foundDevices;

    // Guards the map, its addresses, the current accessory and the version;
    // held only for short look-ups, never across a driver call.
    mutable std::mutex m_partsMutex;
    Driver m_curPart;
    std::map<int, Driver> CurrentConnectParts;
    std::map<int, std::string> m_connectedAddress;
    std::string m_version = "0";

    std::atomic<float> m_xSpeed{0.0f};
    std::atomic<float> m_ySpeed{0.0f};
    std::atomic<float> m_xValue{360.0f};
    std::atomic<float> m_yValue{0.0f};
    std::atomic<bool> m_isClockwise{false};
    std::atomic<float> m_stepAngle{10.0f};
    std::atomic<float> m_sumAngle{0.0f};
    std::atomic<int> m_shotFrameCount{1};
    std::atomic<int> m_turnNum{1};
    mutable std::mutex m_positionsMutex;
    std::vector<int> m_yPositions{0};

    // Connects and disconnects run one at a time under m_connectMutex; a
    // connect waits on m_connectCond until its kind is free.
    std::mutex m_connectMutex;
    std::condition_variable m_connectCond;

    std::atomic<bool> m_isScanning{false};
    std::mutex m_scanMutex;
    std::condition_variable m_scanCond;
    std::thread m_scanWorker;

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_workersMutex;
    std::vector<Worker> m_workers;
    std::atomic<bool> m_closing{false};

    std::atomic<bool> m_continuousTurn{true};
    std::atomic<bool> m_singleShotMode{false};
    std::atomic<bool> m_turnIdle{true};
    std::atomic<bool> m_shotFinished{false};
    std::atomic<bool> m_turnRunning{false};
    int m_timerCheckCount = 0;
    QTimer* m_timerCheck = nullptr;
    // Ends an estimated turn (one timer, started again for every turn).
    QTimer* m_turnWaitTimer = nullptr;
    std::atomic<bool> m_turning{false};
    // Changes whenever a sequence is abandoned, so that a turn that was under
    // way then ends without a signal.
    std::atomic<unsigned> m_sequenceEpoch{0};
    // The turntable the step sequence turns (kNoAccessory before arming).
    std::atomic<int> m_armedType{kNoAccessory};
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCond;
    mutable std::mutex m_clockMutex;
    std::shared_ptr<TurnClock> m_turnClock;
};
