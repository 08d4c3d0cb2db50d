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
    // slotTurntableStop).
    bool isTurning() const { return m_turning.load(); }

    // ---- handlers the Bluetooth layer and the drivers call on their threads
    static void onScanFound(const BluetoothDeviceInfo& info);
    static void DeviceStatusCallback(const BluetoothDeviceInfo& info, const char state);
    static void ButtonStatusCallback(const BluetoothDeviceInfo& info, const char code);

public slots:
    void slotTurntableStart();
    void slotTurntableStop();
    // Turn by one single-shot step.
    void slotTurntableRoteXAngle();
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
    void runConnect(const QString& name, const QString& address, AccessoriesType type);
    void runDisconnect(const QString& name, const QString& address, AccessoriesType type);
    void afterConnect(AccessoriesType type);
    // A link that dropped, on the manager's thread.
    void linkDropped(const BluetoothDeviceInfo& info);
    void removeLocked(int type);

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
    std::atomic<bool> m_turning{false};
};
