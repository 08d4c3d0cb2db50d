#pragma once

#include "NaloFrame.h"
#include "PartManagement.h"

#include <QFuture>
#include <QMutex>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class AdjustWidgetSet;
class CameraManager;
class ComboBoxButton;
class HelpBrowser;
class IconButton;
class NlIconMenu;
class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidgetAction;
class ScanManager;
class StabilizerTrackingScan;
class SwitchButton;
class WidgetProcess;
enum ConnectMode : int;
enum StreamType : int;
namespace nl {
class NlComboBox;
class NlTipButton;
class ProjectNode;
class ScanSubProject;
} // namespace nl
using ScanSubProjectPtr = std::shared_ptr<nl::ScanSubProject>;

// The panel of the scan work mode (in the scan dock, id 1005): the scanner's
// connection, the scan settings (pattern, accuracy, alignment, object,
// colour, plane removal, distance limits) and the preview, start, continue,
// pause, end and cancel controls. The buttons drive the scan through the main
// window's scan actions 800-805, so keys and buttons act alike.
//
// The class is written in several files: this one builds the widgets, makes
// the connections and enters and leaves the scan mode; ScanPanelControl.cpp
// runs the scan, ScanPanelSettings.cpp the settings, ScanPanelTasks.cpp the
// settings push and background tasks, ScanPanelDevice.cpp the device status.
class ScanPanel : public QScrollArea
{
    Q_OBJECT

public:
    // Finds a main-window action by id (NlMainWindow::action).
    using ActionLookup = std::function<QAction*(int)>;

    // frame: the work frame (may be null in tests); manager: the scan
    // manager, set up with the frame (ScanManager::initScanManager); the
    // main window passes a null parent and docks the panel itself.
    explicit ScanPanel(NaloFrame* frame, std::weak_ptr<ScanManager> manager = {}, ActionLookup actions = {},
                       QWidget* parent = nullptr);
    // Waits for a running settings push before anything goes.
    ~ScanPanel() override;

    // What the panel asks of the scan: the current state (0 none, 1
    // preview, 2 scanning, 3 pause, 4 finish) and a state change by step
    // (true when the state changed). Unset, the scan manager answers; tests
    // set their own.
    struct ScanDriver
    {
        std::function<int()> state;
        std::function<bool(int step)> switchState;
    };
    void setScanDriver(ScanDriver driver);
    // The panel's button standing for a scan action 800-804 (the control
    // part of the start and continue buttons); null for other ids.
    QPushButton* scanButton(int actionId) const;

    // Leaving the scan work mode (entering: the slot enter).
    void exit();

    // Row states.
    void setSettingsEnabled(bool on);
    void setClearPlaneRowEnabled(bool on);
    void updatePlaneRatioEnabled(bool on);
    void setCubeFilterRowEnabled(bool on);
    void collapseSettings();
    void updateConnectTip();
    void initScanMenu();
    void applyGlobalMarkerPreset();
    void resetFrameworkAlignment();
    // Plane removal switched (the switch's click).
    void toggleClearPlane();

    // Item data of the current entries of the pattern, accuracy, alignment
    // and object combos; false as soon as one has no current entry.
    bool readCurrentSettings(int& pattern, int& accuracy, int& alignment, int& object) const;
    int getAccuracyData() const;
    int getObjectData() const;
    int getAlignmentData() const;
    void getDistanceLimits(int& low, int& high) const;

    // The scan-settings record of a ".scanset" file: scanAcc, scanMode,
    // scanObject (item data of the accuracy, alignment and object entries,
    // as the project's scan scene keeps them), hasColor, clearPlane (bools),
    // hideSurfaceFactor (plane ratio, percent), scanningDistanceLow/High.
    QVariantMap scanSettingsRecord() const;
    // The former name of scanSettingsRecord (the main window's commands).
    QVariantMap scanSettings() const { return scanSettingsRecord(); }
    // Puts a record back: the entries with those item data are selected
    // (an entry not offered leaves its combo as it is), then the colour,
    // plane removal, plane ratio and distances. Announces the colour choice.
    void applyScanSettings(const QVariantMap& record);
    // Blocks while a settings push runs; returns at once otherwise.
    void waitForParamUpdate();

    bool isTextureEnabled() const;
    bool isClearPlaneEnabled() const;
    bool isContinuousMode() const;
    bool isSingleShotMode() const;
    // The marker registration kind of the next scan (registState): 3 runs
    // it on the framework points of a marker framework.
    void setPanelMode(int mode) { registState = mode; }

    // Set by the main window after it made a new project: the next entry
    // with a scanner connected loads that project's scan scene.
    void setNewProjectPending(bool pending) { newProjectPending = pending; }

    // The automatic-turntable settings button "startScannerSetBtn".
    IconButton* autoTurntableButton() const { return turntableSetButton; }

    // Texts of the four combos' entries by item data (pattern, accuracy,
    // alignment, object); modelIndex picks the accuracy texts of a scanner
    // model (-1: none connected). Empty for data without a text.
    enum class ComboKind
    {
        Pattern,
        Accuracy,
        Alignment,
        Object
    };
    static QString comboEntryText(ComboKind kind, int data, int modelIndex = -1);
    nl::NlComboBox* combo(ComboKind kind) const;

    // Connections of the panel that could not be made because one end is
    // missing (logged; the wiring of later parts fills them in).
    QStringList unmadeConnections() const;

public slots:
    // Entering the scan work mode (also the main window's sigBackToScanMode).
    void enter();

    // A model table's delete request: accepted, nothing to do (ScanPanel.cpp).
    void slotDeleteAct(QString name, std::shared_ptr<void> node);

    // Scan control (ScanPanelControl.cpp).
    void slotUndo();
    void slotScannerKeyStatusChanged();
    void slotPreviewBtnClicked();
    void slotPreviewActionTriggered();
    void slotPreviewActionChanged();
    void slotCancelBtnClicked();
    void slotCancelActionTriggered();
    void slotCancelActionChanged();
    void slotStartScanBtnClicked();
    void slotScanBtnArrowClicked(QPoint globalPos);
    void slotStartScanActionTriggered();
    void slotStartScanActionChanged();
    void slotContinueScanBtnClicked();
    void slotContinueScanActionTriggered();
    void slotContinueScanActionChanged();
    void slotEndScanBtnClicked();
    void slotEndScanActionTriggered();
    void slotEndScanActionChanged();
    void slotPartBtnClicked(const char key);
    void slotGoOnScan(ScanSubProjectPtr subProject);
    void slotCamStab();
    void slotWorkModeChanging(NaloFrame::WorkMode mode, NaloFrame::WorkMode newMode);
    void slotWorkModeChanged(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode mode);
    void slotModelChanged(std::shared_ptr<nl::ProjectNode> node);
    void slotScanSwitchActionTriggered();
    void slotCameraSceneSwitchBtnClicked();
    void slotScanMenuTriggered(QAction* action);

    // Scan settings (ScanPanelSettings.cpp).
    void slotScanTypeChanged();
    void slotUpdateScanParam();
    void slotUpdateGrayFactor(int factor);
    void slotNewFrameworkMarker();
    void slotScanPatternComboBoxChanged(int index);
    void slotPrecisionComboBoxChanged(int index);
    void slotPrecisionComboBoxActivated(int index);
    void slotObjectComboBoxChanged(int index);
    void slotModelComboBoxChanged(int index);
    void slotModelComboBoxActivated(int index);
    void slotChangeColorModel();
    void slotHideSufaceFactorValueChanged(double value);
    void slotAdjustDistanceChanged(int low, int high);
    void slotFrameMarkerImported();
    void slotReadyScanBaseMarker(bool ready);
    void slotResetScanScene();
    void slotSwitchToCrossLineFrameWork();

    // Device status (ScanPanelDevice.cpp).
    void slotCameraZoomChanged(float zoom);
    void slotScannerConnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerDisconnect(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerConnectting(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotStartStream(StreamType mode);
    void slotStopStream();
    void slotSetScanTipFrames(int frames, bool show);
    void slotConnectTutorialBtnClicked();
    void slotSetGrayFactorTimeout();
    void slotAutoTurnFinished();
    void slotPartDisconnect(QString name, QString serial, PartManagement::AccessoriesType type);

signals:
    void sigSetDepthCameraGain(int gain);
    void sigSetScanTipFrames(int frames, bool show);
    void sigShowEnPreviewtGuide();
    void sigModelColor(bool colour);
    void sigKeyScanStatusTip(QString tip);
    void sigChangeAccStart();
    void sigChangeAccEnd();
    void sigParamUpdateEnd();
    void sigContinueScan();
    // A continued scan was cancelled (the project panel drops its continue).
    void sigCancelContinueScan();
    void sigResetScanScene();
    void sigScanPatternChanged();
    void sigUpdateScanSettingsUI();
    void sigSetParam(int a, int b, int c, int d, int e = -1, int f = -1, int g = 10);
    void sigShowRGBCamera(bool show);
    void sigSetScaleBtnVisible(bool visible);
    void sigChangeExposureRange();
    void sigFrameRotate(bool rotated);
    void sigEnterAutoShot();
    void sigExitAutoShot();
    void sigSwitchToCrossLineFrameWork();
    void sigChangeScanType();
    void sigSetScanTypeEnable(bool enabled);
    void sigLowFerforTips(bool show);
    void sigHideLowFerforTips();
    // Former names kept for their receivers.
    void sigExposureLimitsChanged();
    void sigDeleteBtnClicked();

protected:
    // timerEvent, mousePressEvent and showEvent: the device status block.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // ---- panel: construction, wiring, layout and texts (ScanPanel.cpp)
    // Builders.
    void initUi();
    void initConnectionTip();
    void initScanButtons();
    void initSceneSettings(QVBoxLayout* content);
    void initTextureRow(QVBoxLayout* content);
    void initClearPlaneRow(QVBoxLayout* block);
    void initConnections();
    void retranslateUi();
    void retranslateTips();
    // Re-texts every entry of the four combos from its item data.
    void retranslateComboEntries();
    // The help page of a topic into a browser.
    static void showTutorialPage(HelpBrowser* browser, const QString& topic);
    // The crop-box help dialog (its own topic page).
    void showCubeFilterHelp();
    void lockPlaneRatioToConfig();

    // Services the parts of the panel share.
    QAction* action(int id) const;
    std::shared_ptr<ScanManager> scanManager() const { return m_scanManager.lock(); }
    CameraManager* cameraManager() const;
    // The connected scanner's serial (empty when none).
    QString connectedSerial() const;
    // Connects by name when both ends exist; records the connection made
    // or missing for the log.
    bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method);

    // ---- services and bookkeeping
    ActionLookup m_actions;
    std::weak_ptr<ScanManager> m_scanManager;
    ScanDriver m_driver;
    QStringList m_unmadeConnections; // signal -> slot texts not made (missing ends)
    bool m_built = false;             // the constructor has finished

    // ---- widgets (owned by their Qt parents)
    QWidget* scrollContent = nullptr;  // "scanPanelContentWidget"
    QWidget* contentWidget = nullptr;  // "scanContentWidget"
    QWidget* connectionHolder = nullptr; // "ScanConnectionHolder"
    QLabel* connectTipLabel = nullptr;   // "scanpConnectTip"
    QWidget* tutorialHolder = nullptr;
    QPushButton* tutorialButton = nullptr; // "ConnectTutorialBtn"
    QWidget* tempRow = nullptr;
    QLabel* tempCaptionLabel = nullptr; // "devTemp"
    QLabel* tempValueLabel = nullptr;   // "devTemp"
    QWidget* deviceHolder = nullptr;    // "ConnectDevHolder"
    QLabel* connectTypeLabel = nullptr; // "ConnectTypeLab"
    QLabel* deviceNameLabel = nullptr;  // "ConnectDevNameLab"

    QStackedWidget* previewStack = nullptr;
    SwitchButton* previewButton = nullptr; // "scanpPreviewBtn"
    SwitchButton* cancelButton = nullptr;  // "scanCancelBtn"
    QLabel* previewCaption = nullptr;      // "scanpPreviewTip"
    ComboBoxButton* startButton = nullptr;
    ComboBoxButton* continueButton = nullptr;
    QLabel* startCaption = nullptr;    // "scanpStartTip" 开始
    QLabel* continueCaption = nullptr; // "scanpStartTip" 续扫
    SwitchButton* endButton = nullptr; // "scanpEndBtn"
    QLabel* endCaption = nullptr;      // "scanpEndTip"
    QAction* endAction = nullptr;
    QPushButton* continuousEntryButton = nullptr; // "SerialScanBtn"
    QPushButton* singleShotEntryButton = nullptr; // "SingleShotScanBtn"
    QWidgetAction* continuousEntry = nullptr;
    QWidgetAction* singleShotEntry = nullptr;
    QAction* activeScanAction = nullptr;
    NlIconMenu* scanMenu = nullptr;
    QLabel* scanSplit = nullptr; // "scanSplit"

    QWidget* pointSpacingHolder = nullptr;     // "hideSurfaceProcessHolder" (point spacing)
    QLabel* pointSpacingLabel = nullptr;       // "scanDeleteLabel" 预期点距
    nl::NlTipButton* pointSpacingHelp = nullptr; // "pointDistanceHelpButton"
    WidgetProcess* pointSpacingSlider = nullptr; // "hideSufaceFactorProcess" (mm)

    QWidget* sceneTitleRow = nullptr;    // "scanExpandWid"
    QLabel* sceneTitleLabel = nullptr;   // "scanSceneTitle"
    SwitchButton* expandButton = nullptr; // "scanSetExpandBtn"
    QWidget* settingsBlock = nullptr;    // "scanWidget"
    QLabel* patternLabel = nullptr;      // "scanPrecisionLabel" 扫描模式
    nl::NlTipButton* patternHelp = nullptr; // "scanmodelHelpButton"
    nl::NlComboBox* patternCombo = nullptr;
    QWidget* turntableRow = nullptr;
    QLabel* turntableLabel = nullptr;      // "scanTurntableLabel"
    IconButton* turntableSetButton = nullptr; // "startScannerSetBtn"
    QWidget* precisionBlock = nullptr;        // "precisionWidget"
    QLabel* accuracyLabel = nullptr;          // "scanPrecisionLabel" 扫描精度
    nl::NlTipButton* accuracyHelp = nullptr;  // "precisionHelpButton"
    nl::NlComboBox* accuracyCombo = nullptr;
    QWidget* alignmentBlock = nullptr;        // "modelWdiget"
    QLabel* alignmentLabel = nullptr;         // "scanModelLabel"
    nl::NlTipButton* alignmentHelp = nullptr; // "objectHelpButton"
    nl::NlComboBox* alignmentCombo = nullptr;
    QWidget* objectRow = nullptr;
    QLabel* objectLabel = nullptr;         // "scanObjectLabel"
    nl::NlTipButton* objectHelp = nullptr; // "objectHelpButton" (hidden)
    nl::NlComboBox* objectCombo = nullptr;

    QWidget* textureRow = nullptr;          // "textureSwitchHolder"
    QLabel* textureLabel = nullptr;         // "scanTextureLabel"
    nl::NlTipButton* textureHelp = nullptr; // "textureHelpButton"
    SwitchButton* textureButton = nullptr;  // "textureButton"
    QLabel* textureSplit = nullptr;         // "scanSetSplit"

    QLabel* cubeFilterLabel = nullptr;         // "scanCubeFilterLabel"
    QPushButton* cubeFilterResetButton = nullptr; // "scanCubeFilterResetBtn"
    QPushButton* cubeFilterHelpButton = nullptr;  // "scanCubeFilterHelpButton"
    SwitchButton* cubeFilterButton = nullptr;     // "scanCubeFilterButton"

    QWidget* planeBlock = nullptr;             // "hideSurfaceWidget"
    QLabel* clearPlaneLabel = nullptr;         // "scanDeleteLabel" 消除平面
    nl::NlTipButton* clearPlaneHelp = nullptr; // "deleteHelpButton"
    SwitchButton* clearPlaneButton = nullptr;  // "deleteButton"
    QWidget* planeRatioHolder = nullptr;       // "hideSurfaceProcessHolder" (ratio)
    WidgetProcess* planeRatioSlider = nullptr; // "hideSufaceFactorProcess" (%)
    QLabel* planeSplit = nullptr;              // "scanSetSplit"

    QLabel* distanceLabel = nullptr;         // "scanAdjustLabel"
    nl::NlTipButton* distanceHelp = nullptr; // "adjustHelpButton"
    AdjustWidgetSet* distanceWidget = nullptr;
    QLabel* otherSplit = nullptr;       // "otherSplit"
    QLabel* instructionLabel = nullptr; // "editPageInstructionLabel"
    HelpBrowser* helpBrowser = nullptr;

    // ---- state (defaults before any widget exists)
    NaloFrame* workFrame = nullptr;
    QString devicePicturePath;
    QTimer* deviceImageTimer = nullptr;
    int connectMode = 0; // 0 USB, 1 Wi-Fi
    QString connectionText;
    QTimer* cameraCheckTimer = nullptr;
    QTimer* fpsTimer = nullptr;
    int lastFrameCount = 0;
    // When lastFrameCount was read (clockMs of the probe): a tick that comes
    // late, behind a busy GUI thread, divides by the time that really passed.
    qint64 lastFrameCountMs = 0;
    bool lowPerfTipShown = false;
    bool previewActive = false;
    QString fpsText = QStringLiteral("--"); // the frame rate shown, "--" until one is measured
    QMutex settingsMutex;
    int deviceType = 0;
    int deviceSubType = 0;
    int m_timerIdCheckDiskSpace = 0;
    QFuture<void> settingsFuture;
    int connectState = 0; // 0 before the first connection, 3 not connected, 4 connected, 5 connecting
    bool savedTexture = false;
    bool continueScanPending = false;
    bool sceneWriteEnabled = true;
    std::uint8_t pendingSettingChanges = 0; // bit 0 object, 1 alignment, 2 accuracy
    int workMode = 0;                       // NaloFrame::WorkMode
    bool usedContinuousScan = false;
    bool usedSingleShotScan = false;
    QString connectTipText;
    bool singleShotPauseRequest = false;
    bool savedColorDisplay = false;
    bool switchWasScanning = false;
    PartManagement* partManagement = nullptr;
    StabilizerTrackingScan* stabilizerTracking = nullptr;
    int registState = 1; // 1 normal, 2 new framework marker set, 3 aligned to the library's framework points
    QTimer grayFactorTimer;
    float grayFactor = 0.0f;
    bool applyingPattern = false;
    int scanPattern = 1;
    int rememberedPatternType1 = 1;
    int rememberedPatternOther = 0;
    int lastScanType = 0;
    QTimer* deviceTempTimer = nullptr;
    bool newProjectPending = false;

    // ---- control: scan control (ScanPanelControl.cpp)
public:
    // What scan control asks of the main window; an empty member means
    // "not there" (no turntable, no colour display, nothing to announce).
    struct ControlHost
    {
        std::function<void(bool none)> scanNoneStateChanged; // NlMainWindow::sigScanNoneStateChanged
        std::function<bool()> turntableConnected;            // dual-axis or people turntable
        std::function<bool()> colourDisplay;                 // the colour-display button
        std::function<bool()> gridVisible;                   // the window's grid setting
        std::function<void(const QString&)> showResult;      // the window's result message
        // A modal notice (CommonDialog icon type, title, text); empty: the
        // panel shows a CommonDialog itself.
        std::function<void(int iconType, const QString& title, const QString& text)> notice;
    };
    void setControlHost(ControlHost host);

    // The looks of the scan actions and buttons.
    void setDisButtonState();  // no scanner
    void setUnPreviewState();  // connected, idle
    void setPreviewState();    // a preview runs
    void setNewBtnState(int state);  // preview/cancel pair, 0 to 5 (scanpanel::setNewButtonLook)
    void setScanBtnState(int state); // start/continue pair, 0 to 3 (scanpanel::setScanButtonLook)
    void showStartCaption();
    void showContinueCaption();
    void updateStartButtonLook();
    void expandSettings();
    // Begins the live preview; ends a preview or a scan (a scan through its
    // finish, which keeps what was scanned).
    void startPreview();
    void stopScanOrPreview();
    // The scanner went away: a preview, scan or pause ends as the end
    // button ends it, so a scan keeps its data. Nothing in other states.
    void endScanAfterDisconnect();
    // The caption under the preview/cancel place ("新建", "扫描点云" or
    // "取消") as the last look chose it, in the current language.
    QString previewCaptionText() const;
    // The scan pattern the control reads (tests without a scanner).
    void setScanPatternForTest(int pattern) { scanPattern = pattern; }

private:
    // Reads the looks of the scan actions and buttons into the plain
    // record of ScanPanelRules.h and writes them back (ScanPanelControl.cpp).
    struct LooksIo;
    int currentScanState() const;
    bool switchScanState(int step);
    void setEndKeysActive(bool on);
    void setPreviewRowsEnabled(bool on);
    void setScanParamsForPreview();
    void goOnScan(ScanSubProjectPtr subProject);
    void abandonContinueScan();
    void recordScanKinds();
    void pressStartButton();
    bool isSingleShotActive() const;
    bool colourScanOn() const;
    void showNotice(int iconType, const QString& title, const QString& text, bool closeButton);
    // Before a scan in that state is cancelled: true to go on, at once when
    // the scan kept nothing (scanpanel::cancelAsksFirst), else the user's
    // answer to the question. A running scan is paused while the question
    // is open and resumed when the user does not confirm.
    bool confirmScanCancel(int state);
    // The stabiliser's depth tracking, fed by the camera manager's depth
    // frames and moving the stabiliser through the accessory manager
    // (ScanPanelTracking.cpp).
    void initStabilizerTracking(CameraManager* camera);
    void setStabilizerTrackingEnabled(bool on);
    ControlHost m_controlHost;
    int m_framesReported = 0;        // the scan's frame count as last reported
    bool m_endKeysActive = false;
    bool m_frameworkPreview = false; // the preview button's "type" is "framework"
    int m_previewCaption = 0;        // scanpanel::PreviewCaption
    bool m_startShown = true;        // start caption (else the continue caption)
private:
    // ---- settings: scan settings and their restore (ScanPanelSettings.cpp)
public:
    // The application's scan type (1 marker scan, 2 feature scan) as the
    // main window keeps it; without one the panel keeps its own (1).
    void setScanTypeAccess(std::function<int()> get, std::function<void(int)> set);
    int scanType() const;
    // Applies the pattern of an entry of the pattern combo (item data read
    // here, on the GUI thread; the work itself may run on a worker).
    void applyScanPattern(int index);
    // Colour switch and scan parameter "scan_texture"; announces display.
    void setTexture(bool display, bool on);
    void setTextureEnabled(bool enabled);
    // Which setting rows show for the connected scanner and the pattern.
    void refreshSettingsVisibility();
    // The open project's scan scene into the combos (on connection).
    void loadSceneFromProject();
    // A scan-settings record (".scanset" import): item data selected where
    // offered, then colour, plane removal, plane ratio and distances.
    void applyScanScene(const QVariantMap& record);
    // After a new project was named: the entries rebuilt for it.
    void refreshAfterNewProject();
    // Rebuilds of the four combos' entries, and selection by item data
    // (nothing when that entry is current or not offered).
    void rebuildPatternEntries();
    void rebuildAccuracyEntries();
    void rebuildAlignmentEntries();
    void rebuildObjectEntries();
    void selectAccuracyData(int data);
    void selectAlignmentData(int data);
    void selectObjectData(int data);
    // Continuing into a scan sub-project: its stored settings back into the
    // panel. Any thread (widget work is handed to the GUI thread). False,
    // with nothing changed, when a property it needs is missing or not a
    // number; failure then names them (restoreFailureText).
    bool restoreScanSettings(const ScanSubProjectPtr& subProject, QString* failure = nullptr);
    static QString restoreFailureText(const QStringList& missing);

private:
    void applyPatternValue(int pattern, int alignment, int object);
    // Writes scene attributes (ints and bools) into the open project and
    // saves them; onlyWhenWriteEnabled: not while a scene is being loaded.
    void storeSceneValues(const QVariantMap& values, bool onlyWhenWriteEnabled);
    int connectedModelIndex() const;
    int farNearState() const;
    void setPointSpacingForObject(int object);
    void selectComboData(nl::NlComboBox* combo, int data);
    void applyAlignmentOutcome(int data);
    std::function<int()> m_scanTypeGet;
    std::function<void(int)> m_scanTypeSet;
    int m_scanTypeLocal = 1;
private:
    // ---- push: settings push and background tasks (ScanPanelTasks.cpp)
public:
    // Pushes the settings to the scanner and the scan engine: on a worker
    // (settingsFuture) while the main window is hidden or its scan item
    // (714) is unchecked, directly inside a pattern change, else behind a
    // waiting dialog. A setting the scan engine refuses is reported to the
    // user; the scanner is not restarted for it.
    void applyScanSettings(bool accuracyChanged, bool modeChanged, bool objectChanged);
    // The push on the calling thread (its inputs are read on the GUI
    // thread): true when there was nothing to do or the scan engine took
    // the settings.
    bool updateScanParamThreshold(bool accuracyChanged, bool modeChanged, bool objectChanged);
    // Tasks behind a waiting dialog (GUI thread; each returns when done).
    // The stream-mode switch of the own scanner (mode 5 with alignment data,
    // else 4); the stream stays paused unless a preview runs.
    bool runStreamModeSwitchTask(int alignmentData, int width, int height);
    // Leaving the scan mode (ScanManager::exitScanPanel).
    void runLeaveScanModeTask();
    // A pattern change ("扫描模式切换中，请耐心等待"): applyPattern runs on
    // the worker and may push the settings directly.
    void runPatternChangeTask(std::function<void()> applyPattern);
    // The restore of a continued scan's settings; false when it stopped
    // part-way (nothing is pushed then).
    bool runContinueScanRestoreTask(std::function<bool()> restore);
    // Exposure and gain again for a new zoom, on a worker.
    void startZoomTask();
    // The follow-up of a work-mode change, 100 ms later, on the main window
    // (it ends with the window).
    void scheduleWorkModeFollowUp();
    // Confirmation of the camera error dialog: restarts the scanner.
    void restartCameraAfterError();

private:
    class ScanSettingsPush* settingsPusher();
    // The push's inputs; read on the GUI thread (from a worker the GUI
    // thread is asked and waited for).
    struct ScanPushInput settingsSnapshot(bool accuracyChanged, bool modeChanged, bool objectChanged);
    struct ScanPushInput settingsSnapshotHere(bool accuracyChanged, bool modeChanged, bool objectChanged);
    void applyDistanceLimits(int lowest, int highest, int low, int high, int minGap);
    void applyTurntableKind(bool enter);
    void finishSettingsPush(const struct ScanPushResult& result);
    void reportRefusedSettings();
    class ScanSettingsPush* m_settingsPush = nullptr;
private:
    // ---- device: device status and periodic checks (ScanPanelDevice.cpp)
public:
    // Starts the connected scanner's stream when it is not running and no
    // scan is under way (on connect in a work mode, and on entering the scan
    // mode after a connect on the start page or a return home); true when it
    // runs afterwards.
    bool ensureScannerStream();
    // What the device checks read from the connected scanner; each member
    // answers false / 0 when it cannot. Built from the camera manager; tests
    // set their own.
    struct DeviceProbe
    {
        std::function<int()> receivedFrames;                  // frames handed over so far
        std::function<bool()> receiving;                      // the scanner's stream is running
        std::function<bool(unsigned char& speedByte)> usbSpeed; // property 39 of stream 2
        std::function<bool(int& celsius)> temperature;          // property 11 of stream 2
        std::function<void()> restartScanner;                   // after the camera error
        std::function<qint64()> clockMs;                        // a steady clock (frame-rate readings)
    };
    void setDeviceProbe(DeviceProbe probe);
    // The main window's connection display: the status bar (state as
    // ScannerLinkState: 0 absent, 1 connecting, 2 connected; connect mode;
    // link "USB2.0", "USB3.0", "USB" or "Wi-Fi") and the USB 2.0 notice.
    struct DeviceStatusHost
    {
        std::function<void(int state, int connectMode, const QString& link)> showScanner;
        std::function<void(bool show)> showUsbToast;
    };
    void setDeviceStatusHost(DeviceStatusHost host);
    // The free-space check of the project folder while a scan runs (every
    // Timings::diskSpaceMs); below 1 GiB the scan ends through action 802
    // with its data kept. Start on scan start, stop when the scan or the
    // preview ends; starting twice keeps one timer.
    void startDiskSpaceCheck();
    void stopDiskSpaceCheck();
    // The folder whose free space is checked: the configured save path.
    static QString diskCheckFolder();
    // The connected look (connectState 4) and the not-connected look
    // (connectState 3) of the connection row.
    void onDeviceReady();
    void setDisconnectedLook();
    // Looks for tests and screenshots.
    QString fpsTextForTest() const { return fpsText; }
    int connectStateForTest() const { return connectState; }
    QString connectionTextForTest() const { return connectionText; }

public slots:
    void slotScannerOffline(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotDevImageTimeout();
    void slotDevTempTimeout();
    void slotFpsTimeout();
    void slotCameraCheckTimeout();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    DeviceProbe deviceProbe();
    void showScannerStatus(int state, int mode, const QString& link);
    void showUsbToast(bool show);
    void stopFpsAndCameraCheck();
    DeviceProbe m_deviceProbe;
    DeviceStatusHost m_deviceHost;
    QString connectedSerialText; // serial of the connected scanner (slotScannerConnect)
private:
    // ---- end
};
