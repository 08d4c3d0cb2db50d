#pragma once

#include "MarkerFramework.h"
#include "ScanObserverBase.h"
#include "StreamInfo.h"

#include "Vector3.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AlgoParameters;
class CameraManager;
class NaloProjectManager;
class QWidget;
class ScanStateBase;
class ScanStreamImpl;

namespace nl {
class IScan;
class Scan;
class ScanSubProject;
struct NotifyUser;
struct ScanRenderData;
} // namespace nl

// The markers of the running scan (and of a scan document): a kind and the
// (position, normal) pairs.
using ScanMarkerList = nl::MarkerFramework;
using ScanSubProjectPtr = std::shared_ptr<nl::ScanSubProject>;

// The scan sub-project the current scan writes into. Workers read it: use
// ScanManager::currentScanSubProject / setCurrentScanSubProject.
extern ScanSubProjectPtr g_curScanSubProject;

// The hub of the live scan: owns the workflow's scan facade, the stream
// observer feeding it with camera frames, the five scan states and the
// transition table between them, the scan parameter map and the flags the
// states, the scan panel and the camera views share; relays every scan
// signal to the user interface.
//
// State ids: 0 none, 1 preview, 2 scanning, 3 pause, 4 finish. Actions of
// switchState: 0 start the preview, 1 advance, 2 end, 3 cancel from pause.
class ScanManager : public QObject, public nl::ScanObserverBase
{
    Q_OBJECT

public:
    enum State
    {
        kStateNone = 0,
        kStatePreview = 1,
        kStateScanning = 2,
        kStatePause = 3,
        kStateFinish = 4,
        kNoState = 5
    };
    using NotifyCallback = std::function<void(nl::NotifyUser, std::function<void()>)>;
    using StateMap = QMap<int, std::shared_ptr<ScanStateBase>>;

    // cameraManager: the camera manager the stream observer registers with
    // and the device queries go to (may be null: no camera). configFolder:
    // the folder of the tracking configuration files; empty leaves the
    // engine's folder as it is.
    ScanManager(CameraManager* cameraManager, QObject* parent = nullptr, const std::string& configFolder = {});
    // Without a camera manager.
    explicit ScanManager(const std::string& configFolder = std::string());
    // From its start no render record reaches a state, and nothing the
    // states asked the view to draw lands there any more. GUI thread.
    ~ScanManager() override;

    ScanManager(const ScanManager&) = delete;
    ScanManager& operator=(const ScanManager&) = delete;

    // ---- Outside services ----------------------------------------------------
    CameraManager* cameraManager() const { return m_cameraManager; }
    // The working project's and the global-marker library's managers and the
    // project mode (2: the library is worked on).
    void setProjectManagers(NaloProjectManager* work, NaloProjectManager* globalMarker,
                            std::function<int()> projectMode);
    NaloProjectManager* workProjectManager() const { return m_workProjects; }
    NaloProjectManager* globalMarkerProjectManager() const { return m_globalMarkerProjects; }
    // The library's manager in project mode 2, else the working one.
    NaloProjectManager* currentProjectManager() const;
    // Parent of the waiting and loop dialogs the states show (may be null).
    void setDialogParent(QWidget* parent);
    QWidget* dialogParent() const;
    // Whether the computer runs on mains power; true while no check is set.
    void setPowerCheck(std::function<bool()> check);
    bool checkPowerPlugged() const;

    static ScanSubProjectPtr currentScanSubProject();
    static void setCurrentScanSubProject(ScanSubProjectPtr subProject);

    // ---- Tracking configuration ------------------------------------------------
    // The workflow's facade; empty when it could not be made.
    std::shared_ptr<nl::Scan> getScan() const;

    // The depth image size scans of a scanner with these depth streams run
    // on: among the depth image streams (formats 3 and 265) the one 640
    // wide, else the narrowest. False when there is none.
    static bool scanDepthSize(const std::vector<StreamInfo>& depthStreams, int& width, int& height);

    // A scanner connected: reads the tracking configuration of a surface
    // scan (feature registration, general object) at the size scanDepthSize
    // picks and logs the outcome with the file's name (file gets it). 0, or
    // the scan engine's code (0x3030014: the file is missing or unreadable;
    // 0x3030001: the scanner offers no depth image stream).
    std::int32_t checkScannerTrackingConfig(const std::vector<StreamInfo>& depthStreams, std::string* file = nullptr);

    // The text the user is shown for a code of checkScannerTrackingConfig or
    // of the scan facade's preparation; empty for 0 and for the codes that
    // need no notice here.
    static QString trackingConfigNotice(std::int32_t code, const QString& file);

    // ---- State machine ---------------------------------------------------------
    // Once, with the work frame (a NaloFrame): default parameters, render
    // registration with the engine, render resources for the states. 0.
    int initScanManager(QObject* workFrame);
    bool isInited() const { return m_inited; }
    // True when the state changed (or, for an entry that goes on on a worker,
    // when it is under way). Actions asked while an entry is under way run,
    // in order, once it has ended.
    bool switchState(int action);
    // Called by the entered state inside its stateEnter when its entry goes
    // on after stateEnter returns (a new scan readies the engine on a
    // worker): the switch ends - the refusal check, the frame count, the
    // change signal - when the state calls endDeferredSwitch on the GUI
    // thread, having reached the new state or put the machine back.
    void deferSwitchEnd();
    void endDeferredSwitch();
    bool isSwitchPending() const { return m_pending.active; }
    int currentState() const { return m_curState.load(); }
    bool isPreviewState() const { return m_curState.load() == kStatePreview; }
    bool isScanningState() const { return m_curState.load() == kStateScanning; }
    bool isPauseState() const { return m_curState.load() == kStatePause; }
    // Store the id without calling any state.
    void setCurrentState(int id);
    void resetState();
    void enterScanPanel();
    void exitScanPanel();
    // The state of that id (null when none).
    std::shared_ptr<ScanStateBase> state(int id) const;
    // The table's next state for (state, action); kNoState when none.
    int nextState(int state, int action) const;

    // ---- Scan parameters ---------------------------------------------------------
    // The engine resolution an accuracy value ("0", "1", "2") gives for a
    // device series, option and camera scan mode; false for other values.
    struct Resolution
    {
        int mode;
        int depthWidth;
        int depthHeight;
        int irWidth;
        int irHeight;
    };
    static bool accuracyResolution(const QString& accuracy, int deviceType, int option, int cameraScanMode,
                                   Resolution& out);
    bool setScanParam(const QString& name, const QString& value, int deviceType, int option);
    QMap<QString, QString> scanParams() const;
    QString scanParam(const QString& name) const;
    void markParamsDirty() { m_paramsDirty.store(true); }
    void clearParamsDirty() { m_paramsDirty.store(false); }
    bool isParamsDirty() const { return m_paramsDirty.load(); }

    // ---- Engine callbacks ----------------------------------------------------------
    // One render record of the engine (engine thread, or inside stopScan).
    void onRenderData(const nl::ScanRenderData& data) override;
    // One engine notice (any thread).
    void notifyUser(const nl::NotifyUser& notice);
    // The relay handed to the engine: notifyUser, then the continuation (an
    // empty continuation is dropped).
    NotifyCallback notifyCallback() const { return m_notifyCallback; }

    // ---- Tear-down and connection hooks -----------------------------------------
    // Pauses the stream; in preview the engine leaves its scan and the
    // preview ends; while scanning or paused the scan is finished through
    // the finish state (which keeps the marker framework before the engine
    // leaves). Any thread.
    void scanClearup();
    void scannerConnect();
    void scannerDisconnect();

    // ---- Continued scan -----------------------------------------------------------------
    void setGoOnScan(ScanSubProjectPtr subProject);

    // ---- State options ---------------------------------------------------------------
    void setStateOption(bool shotMode);
    void setShowShotPositions(bool show);
    void setRenderColor(bool show);
    bool renderColor() const { return m_renderColor.load(); }
    void setPreviewRotation(bool rotated);
    bool previewRotation() const;
    void setQualityScale(int scale);

    // ---- Turntable --------------------------------------------------------------------
    void toggleTurntableScan(bool flag);
    // Run on every sigScanFinish: the accessory back to its rest.
    void resetTurntableAfterScan();
    // True when a scanning state exists and no single-shot frame is left.
    bool isSingleShotIdle() const;

    // ---- Engine pass-through ---------------------------------------------------------
    bool canUndo();
    bool canRedo();
    // Take back / bring back one fragment; the engine does it on its own
    // thread and then sends the paused state a render record.
    void undo();
    void redo();
    int removeCache();
    void setDepthLimits(double nearLimit, double farLimit);
    void setAlgoParameters(AlgoParameters parameters);
    void applyCameraParams();
    void reloadCameraParams();
    void setMarkerDiameter(double diameter);
    void setPreviewInterval(double interval);
    void setPreviewExtractWeight(double weight);
    void setFrontDepthGridInterval(int interval);
    void setRecommendDensityBase(int base);
    void startEngineThread();
    void stopEngineThread();
    int engineScanMode();
    int engineMarkerRegistMode();
    void setScanBoxFromView(const std::vector<std::vector<float>>& corners);

    // ---- Marker list --------------------------------------------------------------------
    ScanMarkerList markerList() const;
    void setDocumentScanInfo(const ScanMarkerList& markers);
    void setMarkerList(int kind, const std::vector<DIZ::Vector3>& positions, const std::vector<DIZ::Vector3>& normals);
    void clearMarkerList();

    // ---- Shared flags (read and written by the states, the panel, the views) ---
    std::atomic<bool> m_goOnScan{false};
    std::atomic<bool> m_goOnScanCancel{false};
    std::atomic<int> m_goOnScanKind{0};
    std::atomic<int> m_savedFrameCount{0};
    std::atomic<bool> m_fragmentBusy{false};
    std::atomic<bool> m_paramsDirty{false};
    std::atomic<bool> m_clearedUp{false};
    std::atomic<bool> m_cacheRemoved{false};
    std::atomic<bool> m_cameraParamsChanged{false};
    std::atomic<bool> m_turntableRunning{true};
    std::atomic<bool> m_liveView{false};

signals:
    void sigPreviewStart();
    void sigPreviewStop();
    void sigScanStart();
    void sigScanStop();
    void sigScanPauseStart();
    void sigScanPauseStop();
    void sigScanBegin();
    void sigScanFinish();
    void sigScanFrameCount(int count, bool show);
    void sigScanStatusMessage(int type, int value);
    void sigScanProcessMessage(int type, int value);
    void depthImageChange(std::vector<int> data, QString scanPattern, QString scanAccuracy, QString scanMode,
                          QString scanObject);
    void sigGoOnScan(ScanSubProjectPtr subProject);
    void sigCamStab();
    void sigCollageError();
    void sigScanStateChanged(int from, int to);
    void sigSingleShot();
    void sigSingleShotFinished();
    void sigTurntableFinished();
    // The frames tip's kind: 0 counts frames, 1 counts framework points.
    void sigFramesTipType(int type);

public slots:
    void slotTurnAngleEnd();
    void slotTurnTableStart();

protected:
    // Test seams: a manager over another engine (no states are made), and
    // replacing the states (their signals are relayed).
    ScanManager(std::shared_ptr<nl::IScan> scan, CameraManager* cameraManager, QObject* parent);
    void setStatesForTest(StateMap states);

public:
    // Benchmarks: called on the engine thread after each render record the
    // manager handled, with the time it took (drawing included); empty
    // removes it. Takes effect once the manager is registered with the
    // engine (initScanManager).
    void setRenderProbe(std::function<void(long long microseconds)> probe);

private:
    class RenderRelay;

    void construct(const std::string& configFolder, bool makeStates);
    void registerRenderObserver();
    void createStates();
    void connectStates();
    void initTransitionTable();
    void connectAccessories();
    void setDefaultScanParams();
    void emitDepthImageChange(const std::vector<int>& data);
    void resetAccessory(bool currentType);
    void startSingleShotWait();
    std::shared_ptr<ScanStateBase> scanningState() const;
    // The end of a switch from current to next: false when the new state put
    // the machine back.
    bool finishSwitch(int current, int next, int action, const ScanSubProjectPtr& subProject);

    CameraManager* m_cameraManager = nullptr;
    NaloProjectManager* m_workProjects = nullptr;
    NaloProjectManager* m_globalMarkerProjects = nullptr;
    std::function<int()> m_projectMode;
    QWidget* m_dialogParent = nullptr;
    std::function<bool()> m_powerCheck;

    NotifyCallback m_notifyCallback;
    std::atomic<bool> m_renderColor{true};
    bool m_inited = false;
    std::shared_ptr<nl::IScan> m_scan;
    StateMap m_states;
    std::atomic<int> m_curState{0};
    int m_transitions[5][4] = {};
    // A switch whose entry goes on on a worker, and the actions asked meanwhile.
    struct PendingSwitch
    {
        bool deferAsked = false;
        bool active = false;
        int from = 0;
        int to = 0;
        int action = 0;
        ScanSubProjectPtr subProject;
        std::vector<int> laterActions;
    };
    PendingSwitch m_pending;
    std::shared_ptr<ScanStreamImpl> m_streamObserver;
    std::shared_ptr<RenderRelay> m_renderRelay;
    QMap<QString, QString> m_scanParams;
    mutable QMutex m_paramMutex;
    mutable std::mutex m_markerMutex;
    ScanMarkerList m_markers;
    // Single-shot wait jobs still running (the destructor waits for them).
    std::shared_ptr<std::atomic<int>> m_waitJobs = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> m_closing{false};
};
