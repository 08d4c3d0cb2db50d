#pragma once

#include "MarkerFramework.h"
#include "ScanParamThreshold.h"

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CameraManager;
class ScanManager;

// Everything a settings push reads, taken on the GUI thread before the push
// starts: the worker never reads a widget, the project or the camera
// manager's parameter tables.
struct ScanPushInput
{
    // The scan panel's part: the four settings as item data (false when a
    // combo had no current item), what changed and the panel's state.
    bool settingsRead = false;
    int pattern = 0;
    int accuracy = 0;
    int alignment = 0;
    int object = 0;
    bool accuracyChanged = false;
    bool alignmentChanged = false;
    bool objectChanged = false;
    int registState = 0;
    bool continueScanPending = false;
    int deviceType = 0;
    int deviceSubType = 0;
    // The open project's stored distance limits (mm).
    bool hasStoredDistances = false;
    int storedLow = 0;
    int storedHigh = 0;
    // The markers of the global-marker library's current scan document,
    // handed to the scan engine for framework scans (registState 3).
    nl::MarkerFramework libraryMarkers;
    // Where the scanner's camera parameter text is copied; empty: no copy.
    QString cameraParamCopyPath;

    // Filled by ScanSettingsPush::readDevice: the connected scanner and the
    // parameter-table entry of the four settings.
    bool connected = false;
    std::string serial;
    std::string firmware;
    int connectMode = 0;
    bool hasEntry = false;
    ScanParamThreshold entry;
};

// How a push ended.
struct ScanPushResult
{
    // The push ran to its end (false: nothing to do, no scanner, no entry).
    bool applied = false;
    // The scan engine took the alignment (scan_mode); false is a refused
    // setting, reported to the user.
    bool modeAccepted = true;
    // Camera writes the device refused, as "stream,property".
    std::vector<std::string> refusedWrites;
    // The limits the push chose (applied only).
    int nearLimit = 0;
    int farLimit = 0;

    bool ok() const { return modeAccepted; }
};
Q_DECLARE_METATYPE(ScanPushResult)

// Pushes the scan settings to the scanner and the scan engine: the scan
// parameters, the camera properties, lights and fringe pattern in the
// scanner's fixed order, with the scanner's pacing waits (ScanPanelTimings).
//
// Threads: the object lives on the GUI thread. readDevice runs there; run
// runs on the calling thread (a worker: the pacing waits block it) and
// start runs it on Qt's global pool. Pushes run whole, one at a time, in the
// order they were asked for, so two quick changes are applied one after the
// other and the later one holds. What a push
// must do on the GUI thread (widget values, signals, the completion) is
// posted to this object in order; a push running on the GUI thread does it
// at once. The destructor waits for every push started here.
class ScanSettingsPush : public QObject
{
    Q_OBJECT

public:
    ScanSettingsPush(CameraManager* camera, std::weak_ptr<ScanManager> scan, QObject* parent = nullptr);
    ~ScanSettingsPush() override;

    // GUI thread: fills the device part of input (connected scanner,
    // firmware, connection mode, the parameter-table entry).
    void readDevice(ScanPushInput& input) const;

    // The push itself, on the calling thread.
    ScanPushResult run(const ScanPushInput& input);
    // Runs the push on Qt's global pool; a refused setting is reported
    // through sigPushRefused on the GUI thread. The future ends with the
    // push (wait() waits for it too).
    QFuture<void> start(const ScanPushInput& input);
    // Re-applies exposure and gain for the current zoom, on Qt's global
    // pool (the zoom of the depth camera changed).
    void startExposureRefresh(const ScanPushInput& input);
    // Waits for every push and refresh started here.
    void wait();

signals:
    // In posting order, on the GUI thread.
    void sigDistanceLimits(int lowest, int highest, int low, int high, int minGap);
    void sigChangeAccStart();
    // Pattern 4 enters the automatic-turntable kind; other patterns leave it.
    void sigTurntableKind(bool enter);
    void sigSetParam(int gain, int exposure, int laserLuminance, int fillLightLuminance, int fillLightLuminanceMax,
                     int fillLightLuminanceMin, int gainSteps);
    void sigChangeExposureRange();
    void sigSetDepthCameraGain(int gain);
    void sigParamUpdateEnd();
    // The completion: sigChangeAccEnd unless the scan engine still marks its
    // parameters as changing, then sigPushFinished.
    void sigChangeAccEnd();
    void sigPushFinished(ScanPushResult result);
    // A push started with start() whose setting the scan engine refused.
    void sigPushRefused(ScanPushResult result);

private:
    class Run;
    friend class Run;

    // Posts call to this object's thread (at once when already there).
    template <typename F>
    void post(F call);

    // Pushes take turns in the order they were asked for (a ticket each,
    // taken on the asking thread): a later change is never overwritten by
    // an earlier one that started late.
    std::uint64_t takeTicket();
    class Turn;
    ScanPushResult runInTurn(const ScanPushInput& input, std::uint64_t ticket);

    CameraManager* m_camera = nullptr;
    std::weak_ptr<ScanManager> m_scan;
    std::mutex m_turnMutex;
    std::condition_variable m_turnCond;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_serving = 0;
    // Pushes and refreshes started here (finished ones are dropped as new
    // ones start).
    QMutex m_futuresMutex;
    QList<QFuture<void>> m_futures;
    QFuture<void> keep(const QFuture<void>& future);
};
