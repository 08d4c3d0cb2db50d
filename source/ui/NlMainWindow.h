#pragma once

#include "FrameHost.h"
#include "IViewContainerHost.h"
#include "NaloFrame.h"
#include "NlMainWindowBase.h"
#include "ProjectPanelHost.h"
#include "RendererHost.h"
#include "ScanStatusTable.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class AlignmentPanel;
class AndroidProjectManageWidget;
class CameraManager;
class CommonDialog;
class DepthCameraView;
class DistanceStatusDisplayWidget;
class NaloProjectManager;
class NlDefaultButton;
class NlEditPanel;
class NlFunctionBar;
class NlStatusBar;
class NlUsbToast;
class OperationTipsWidget;
class PartConnectDialog;
class PartSetAutoDialog;
class PartSetDialog;
class PartSetDialogForHumantable;
class ProjectPanel;
class QAction;
class QActionGroup;
class QDockWidget;
class QKeySequence;
class QLabel;
class QMenu;
class QRadioButton;
class QToolBar;
class QuendaPresenceWatcher;
class RgbCameraView;
class ScanManager;
class ScanPanel;
namespace nlmain {
struct WorkModeFacts;
}
namespace scanset {
class ScanSettingFiles;
}

// What the main window is built with. The default is the application's:
// its camera manager, scan manager and project managers as they are when
// the window is made.
struct NlMainWindowServices
{
    CameraManager* cameraManager = nullptr;
    ScanManager* scanManager = nullptr;
    std::weak_ptr<ScanManager> scanManagerWeak; // the scan panel's hold on it
    // The project manager the main view and the commands work on (the
    // global-marker library's in project mode 2, else the working one).
    std::function<NaloProjectManager*()> currentProjectManager;
    std::function<NaloProjectManager*()> workProjectManager;
    std::function<NaloProjectManager*()> globalMarkerProjectManager;
    // The scan type the function bar's two scan items choose.
    std::function<int()> scanType;
    std::function<void(int)> setScanType;

    // The application object's managers; empty outside the program.
    static NlMainWindowServices fromApplication();
};

// The program's one main window: the work frame in the middle, the side
// panels in docks, the camera views, the function bar, the right tool bar,
// the status bar and the overlays over the 3-D view. Every command is a
// numbered action reached through action(id). The work mode changes only
// through switchWorkMode, which lays the window out before the frame hears
// of the change.
class NlMainWindow : public NlMainWindowBase,
                     public IRendererHost,
                     public IViewContainerHost,
                     public IProjectPanelHost,
                     private IFrameHost
{
    Q_OBJECT

public:
    explicit NlMainWindow(QWidget* parent = nullptr);
    explicit NlMainWindow(NlMainWindowServices services, QWidget* parent = nullptr);
    ~NlMainWindow() override;

    // The looks of the title row, the function bar, the status bar and the
    // docks together; the application appends it to its style sheet.
    static QString styleSheetFragment();

    // The process-wide main window, set while one exists.
    static NlMainWindow* instance();

    // ---- action registry
    void registerAction(int id, QAction* action);
    QAction* action(int id) const override;
    // The id under which action is registered (lowest first), or -1.
    int actionId(QAction* action) const;
    void actionSetText(int id, const QString& text);
    void enableAction(int id, bool on);
    void visibleAction(int id, bool on);
    void setActionShortcuts(int id, const QList<QKeySequence>& keys) override;
    // The function action last chosen when it is an edit operation (700 to
    // 712) or the global-marker library (720); -1 otherwise.
    int currentActionId() const override;
    QList<int> registeredIds() const { return m_actions.keys(); }
    // The enumerator name of an action id, as the log lines write it.
    static QString actionName(int id);
    // The recent-projects entries as shown (visible ones, in menu order).
    QList<QAction*> recentProjectActions() const;

    // ---- parts of the window
    NaloFrame* frame() const { return m_frame; }
    NlStatusBar* statusBarWidget() const { return m_statusBar; }
    NlFunctionBar* functionBar() const { return m_functionBar; }
    QToolBar* functionToolBar() const { return m_functionToolBar; }
    QToolBar* rightToolBar() const { return m_rightToolBar; }
    ProjectPanel* projectPanel() const { return m_projectPanel; }
    ScanPanel* scanPanel() const { return m_scanPanel; }
    NlEditPanel* editPanel() const { return m_editPanel; }
    AlignmentPanel* alignmentPanel() const { return m_alignmentPanel; }
    DepthCameraView* depthCameraView() const { return m_depthCameraView; }
    RgbCameraView* rgbCameraView() const { return m_rgbCameraView; }
    QWidget* cameraViewHolder() const { return m_cameraViewHolder; }
    DistanceStatusDisplayWidget* distanceStatus() const { return m_distanceStatus; }
    QWidget* modelColorWidget() const { return m_modelColorWidget; }
    QWidget* renderWidget() const { return m_renderWidget; }
    QLabel* processStatusTipLabel() const { return m_processStatusTipLabel; }
    NlDefaultButton* fullViewButton() const { return m_fullViewButton; }
    QMenu* recentProjectsMenu() const { return m_recentMenu; }

    // Docks: wraps panel, adds it to the area and registers the dock's
    // toggle-view action under id, which it returns.
    QAction* addLeftDockPanel(QWidget* panel, int id);
    QAction* addRightDockPanel(QWidget* panel, int id);
    QAction* addScanDockPanel(QWidget* panel, int id);
    QAction* addDockPanel(Qt::DockWidgetArea area, QWidget* panel, int id);

    // A transient tip at the bottom of the 3-D view for ms milliseconds.
    void showProcessStatusTip(const QString& text, int ms);

    // ---- work modes
    void switchWorkMode(int mode);
    void hideAllWnd();
    void showScanWnd(NaloFrame::WorkMode mode);
    void showEditWnd();
    void showAlignWnd();
    void setSelectionToolsEnabled(bool on);
    // Shows or hides a view through its toggle-view action.
    void showView(int id);
    void hideView(int id);

    // ---- display controls
    void updateRenderModeButtons();
    void setRenderWidgetVisible(bool on);
    void setModelColorWidgetVisible(bool on);
    void setModelColorChecked(bool colour);
    void setModelColorEnabled(bool on);
    void setModelColorful(bool colour);
    void refreshScanModelColor();
    void refreshDocumentModelColor();
    void armFrameClickSelector(bool on);
    void showCameraPoses(bool show);
    void updateSelectionToolsForRender(ModelDataType type);
    bool needHomeView() const;
    bool isModelColorChecked() const;
    int sidePanelWidth() const override;
    Q_INVOKABLE void onEditActionTriggered(QAction* item);
    bool viewRetracted() const { return m_viewRetracted; }
    NaloRenderer* currentRenderer() const;
    NaloProjectManager* currentProjectManager() const override;

    // Camera views sized to the central widget.
    void resizeCameraViews();

    // ---- scan settings, help, screenshots
    void saveScanSettings();
    void importScanSettings();
    QString saveWindowScreenshot();
    QString saveModelScreenshot();

    // ---- renderer and view-container services
    void resetSelectionTool() override;
    viewrules::ContextMenuFacts contextMenuFacts() const override;
    void triggerCurrentFrameBtn() override;
    void goOnScanCurrent() override;
    void refreshDisplayModeActions() override;
    void setDisplayModeFromActions() override;

signals:
    void sigMainwindowShowed();
    void sigReturnStartHome(bool);
    void sigEnterScanWorkMode(bool);
    void sigScanNoneStateChanged(bool);
    void sigReadyScan(bool);
    void sigViewRetractionRatioChanged();
    void sigCloseUsbToast();
    // Relayed for the project and scan panels (the scan panel forwards its
    // own continue request here, and its cancel of a continued scan).
    void sigModelChanged(std::shared_ptr<nl::ProjectNode> node);
    void sigContinueScan();
    void sigCancelContinueScan();
    // A request to delete one model (guid, its node); the project panel
    // answers it.
    void sigDeleteModel(QString guid, std::shared_ptr<void> node);

public slots:
    void slotWorkModeChanging(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode newMode);
    void slotWorkModeChanged(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode newMode);
    void slotFunctionBarClick(QAction* item);
    void slotStartPageActionTriggered();
    void slotModelColor(bool on);
    void slotSetColorfulByTexture();
    void slotSetDisplayMode(QAction* action);
    void slotRefreshModelDisplayAble();
    void slotShowLighting(bool on) override;
    void slotShowCameraPoseActionTriggered();
    void slotRenderChanged(ModelDataType type);
    void slotViewRetractionRatioChanged();
    void updateRecentFileActions();
    void openRecentFile();
    void setRecentFilesVisible(bool visible);
    void openProjectFolder();
    void slotSelectEnd();
    void slotNoChoose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // IFrameHost: the frame's view of the window.
    NaloProjectManager* globalMarkerProjectManager() const override;
    IRendererHost* rendererHost() const override;
    QWidget* dialogParent() const override;

    // construction, in order
    void initUi();
    void initScanActions();
    void initMenuBar();
    void initToolBars();
    void initRightToolBar();
    void initFunctionBar();
    void initDocks();
    void initStatusBar();
    void initOverlayWidgets();
    void initRenderWidget();
    void initArrowKeyActions();
    void initConnections();
    QAction* createTableAction(int id, QWidget* parent);
    QMenu* createMenu(int id, QWidget* parent);

    void retranslateUi();
    void applyWorkModeLayout(int mode, const nlmain::WorkModeFacts& facts);
    void onArrowKey(int key);
    void onRenderButtonClicked(QRadioButton* button, ModelDataType type);
    void openMaterialDialog();
    void openSettings();
    void openHelp(int id);
    void positionViewOverlays();
    void positionClickScanTip();
    void positionProcessStatusTip();
    void positionOperationTips();
    void positionDistanceStatus();
    void positionUsbToast();
    // The notices over the window (the USB notice, the status tip and the
    // toast, bottom up) stacked clear of one another, of the system notice
    // and of the frame counter; toastShowing: the toast is about to show.
    void layoutNotices(bool toastShowing = false);
    void initNoticeStack();
    int scanState() const;
    // The project panel's current model row (into row, -1 without one) and its node.
    std::shared_ptr<nl::ProjectNode> currentModelNode(int* row) const;
    // Preview, scanning or paused: the scanner's stream is on screen.
    bool scanIsLive() const;

    NlMainWindowServices m_services;

    QMap<int, QAction*> m_actions;
    QAction* m_recentActions[10] = {};
    QAction* m_recentMenuAction = nullptr;
    QAction* m_recentSeparator = nullptr;
    QMenu* m_recentMenu = nullptr;
    QActionGroup* m_functionActionGroup = nullptr;

    NaloFrame* m_frame = nullptr;
    NlFunctionBar* m_functionBar = nullptr;
    QToolBar* m_functionToolBar = nullptr;
    QToolBar* m_rightToolBar = nullptr;
    NlEditPanel* m_editPanel = nullptr;
    ScanPanel* m_scanPanel = nullptr;
    AlignmentPanel* m_alignmentPanel = nullptr;
    ProjectPanel* m_projectPanel = nullptr;
    DistanceStatusDisplayWidget* m_distanceStatus = nullptr;
    RgbCameraView* m_rgbCameraView = nullptr;
    DepthCameraView* m_depthCameraView = nullptr;
    QWidget* m_cameraViewHolder = nullptr;
    NlStatusBar* m_statusBar = nullptr;

    QWidget* m_modelColorWidget = nullptr;
    QRadioButton* m_modelColorBtn = nullptr;
    QRadioButton* m_modelWhiteBtn = nullptr;
    QWidget* m_renderWidget = nullptr;
    QLabel* m_renderLabel = nullptr;
    QRadioButton* m_rawCloudBtn = nullptr;
    QRadioButton* m_pointCloudBtn = nullptr;
    QRadioButton* m_meshBtn = nullptr;
    QRadioButton* m_textureBtn = nullptr;
    OperationTipsWidget* m_operationTips = nullptr;
    QLabel* m_clickScanTip = nullptr;
    QLabel* m_processStatusTipLabel = nullptr;
    QTimer* m_processStatusTipTimer = nullptr;
    NlDefaultButton* m_fullViewButton = nullptr;
    NlUsbToast* m_usbToast = nullptr;
    // Where the last toast over this window asked to rest, in its coordinates.
    QRect m_toastWanted;

    bool m_modelColorFlag = true;
    bool m_scanBegun = false;
    bool m_gridVisible = false;
    bool m_viewRetracted = false;
    bool m_returnHomeFlag = false;
    bool m_returningHome = false;
    std::unique_ptr<scanset::ScanSettingFiles> m_scanSettingFiles; // remembers the folder

    // ---- project: project and document commands (NlMainWindowProject.cpp)
public:
    // The name and folder of a new project: "Project" and the time in the
    // save folder, then the save-project dialog unless
    // common/choosePrjSavePath is off. False when the dialog was cancelled.
    bool getPrjName(QString& name, QString& path, QWidget* parent);
    // Creates the project in the working manager and enters scan mode.
    bool newDocument(QString name, QString path, bool flag = false);
    // Opens a project (.nalo), a model file (.ply, .obj, .stl: into a new
    // project) or a project of the previous version (.kxprj: converted).
    bool openDocument(QString path);
    // False while frames replay, and when the save failed (said on screen).
    bool saveDocument();
    bool saveAsDocument();
    // Home mode, the working project closed, the main view cleared.
    void closeDocument();
    bool isModified();
    // The save prompt: 0 after "save" (saved) or "don't save"; -1 when it was
    // closed or the save failed, and the caller stops.
    int askSaveProject();
    // Whether the open project may be closed now: it is unmodified, or the
    // save prompt was answered and a chosen save succeeded. Every command
    // that closes the project (new, open, recent projects, imports that
    // replace the project, closing the window) asks this first.
    bool readyToCloseProject();
    void finishEditing();
    // Opens the file for a look: newer format and other device series are
    // refused with their message (or a signal while the window is hidden).
    bool checkProjectOpenable(const QString& path);
    bool checkProjectVersion(const std::shared_ptr<nl::ProjectNode>& project);
    bool checkProjectDevice(const std::shared_ptr<nl::ProjectNode>& project, int series);
    void switchFunction(QAction* item);
    void showStatusTip(const QString& text, int ms);
    void showSysMessage(int type, const QString& title, const QString& text, const QString& linkText,
                        const QString& buttonText, std::function<void()> buttonAction, bool autoHide,
                        bool rightIcon, int tag);
    QWidget* sysMessageWidget() const;
    void showProjectNotSupportedTip(QWidget* parent);
    void showProjectVersionTip(QWidget* parent);
    void updateActionStates(NaloDocument* doc);
    // The imports after their file dialogs, the files in the dialog's order.
    void importModels(const QStringList& files);
    Q_INVOKABLE bool importFrameMarkers(const QStringList& files);
    // The delay of the second save after an import or a model open (tests
    // shorten it).
    void setDeferredSaveDelay(int ms) { m_deferredSaveMs = ms; }

public slots:
    void onNewActionTriggered();
    void onOpenActionTriggered();
    // The open dialog over parent (the start page asks before the window
    // shows); the chosen file, empty when none was.
    QString askProjectFile(QWidget* parent);
    // The folder of a file about to open becomes the open dialog's start.
    void rememberOpenFolder(const QString& file);
    void onSaveActionTriggered();
    void import();
    bool importFrameMarker();
    void importDocument(QString path);
    // A project chosen outside the open dialog (recent projects, a path from
    // a second start): checked, the save prompt, closed, opened.
    bool openProjectFile(QString path);
    void slotDisplayPostProcessedReuslt(QString title, QString text, QString linkText, QString buttonText,
                                        bool asToast);
    void showLowPerformanceTip(bool computerTooWeak);
    void slotCurrentNodeChanged(std::shared_ptr<nl::ProjectNode> node);
    void slotDataChanged(ModelDataType type);
    void slotProjectChanged(std::shared_ptr<nl::ProjectNode> node);

signals:
    void sigSelectProjNode(std::shared_ptr<nl::ProjectNode> node);
    void sigSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode> node);
    void sigActionChanged(int id);
    void sigDocumentImported(QString path);
    void sigFrameMarkerImported();
    void sigProjectNotSupported();
    void sigProjectNotSupported2();

private:
    void setProjectMode(int mode);
    int projectMode() const;
    NaloProjectManager* workProjectManager() const;
    // The save prompt, the open project closed, path opened (the project
    // check is the caller's).
    bool replaceDocument(const QString& path);
    // The save prompt before an import: the import adds to the open project
    // and closes nothing, so a closed prompt lets it go on with the edits
    // kept in memory.
    void askSaveBeforeImport();
    void saveLater(NaloProjectManager* manager);
    bool openDocumentOfKind(const QString& path);

    class CommonSysMessage* m_sysMessage = nullptr;
    int m_deferredSaveMs = 1000;
private:
    // ---- frameedit: frame edit mode and frame undo (NlMainWindowFrameEdit.cpp)
public:
    // The registered id of the function action last chosen; -1 without one.
    int lastFunctionId() const;
    QAction* lastFunctionAction() const;
    void setLastFunctionAction(QAction* item);
    // Fills the project panel's frame table with the valid frames of the
    // scan (column 1 the frame's name, column 4 its frame index).
    void listScanFrames(NaloDocument* document);
    // The same from a list of (frame index, name) of the valid frames.
    void listFrames(const QList<QPair<int, QString>>& frames);

signals:
    // The model table's mode (nlPrj::ModelTableMode) changed.
    void sigModelTableModeChanged(int mode);
    // Batch processing of the ticked models begins; it ended (relayed from
    // the edit pages after a batch run).
    void sigEnterBatchProcess();
    void sigExitBatchProcess();

public slots:
    void slotEnterFrameMode();
    void slotExitFrameMode();
    void slotEnterFrameEdit();
    void slotEnterOriginEdit();
    void slotExitFrameEdit();
    void slotRedoFinsh();
    void slotDeleteProjItem();
    void slotCheckedItemNumChanged(Qt::CheckState state);
    // mode: an nlPrj::ModelTableMode.
    void slotModelTableModeChanged(int mode);
    void slotFrameClicked(int frame);
    // While the view shows the preview cache or the frames: on shows the
    // points in their colours, off goes back to the colour switch's choice.
    void applyColorDisplay(bool on);
    void slotDisplayEidtModel();
    void slotFrameRotationChanged();

private:
    // The current document when it is a scan document.
    class ScanDocument* currentScanDocumentOrNull() const;
    void applyFrameEditStep(int step);
    // Pause lengths of slotFrameRotationChanged (tests shorten them).
    struct FrameEditTimings
    {
        int beforeHomeMs = 100;
        int afterHomeMs = 200;
    };
    FrameEditTimings m_frameEditTimings;
    QPointer<QAction> m_lastFunctionAction;

public:
    void setFrameEditTimings(int beforeHomeMs, int afterHomeMs)
    {
        m_frameEditTimings = {beforeHomeMs, afterHomeMs};
    }

private:
    // ---- scanslots: scan slots, status tips and notices (NlMainWindowScanSlots.cpp, NlMainWindowNotices.cpp)
public:
    // The intervals of the scan tips and device notices (tests shorten them).
    void setScanTipTimings(const nlmain::ScanTipTimings& timings) { m_scanTipTimings = timings; }
    const nlmain::ScanTipTimings& scanTipTimings() const { return m_scanTipTimings; }
    // The frame counter over the main view, made on first use.
    class FramesTipWidget* framesTip();
    void setFramesTipVisible(bool on);
    // From the scan states: the count for the frame counter.
    void setFramesTipCount(int count);
    void enableScanFunctionActions();
    // The visible status tip in the current language.
    void retranslateStatusTip();
    // From the scan panel once it applied its settings.
    void refreshDistanceGauge();
    // The scan hint for the camera's current scan pattern.
    QString currentScanHintText() const;
    QLabel* clickScanTip() const { return m_clickScanTip; }
    int lastStatusCode() const { return m_lastStatusCode; }
    bool scanUndoAvailable() const { return m_scanUndoAvailable; }
    // Reads the far/near camera state after a switch (the camera manager's
    // by default).
    void setFarNearReader(std::function<bool(int*)> reader) { m_farNearReader = std::move(reader); }

    // Mains power: 1 on mains, 0 on battery, -1 unknown (no mains supply
    // listed under root, or unreadable).
    static int mainsPowerState(const QString& powerSupplyRoot);
    void setPowerSupplyRoot(const QString& root) { m_powerSupplyRoot = root; }
    // The mains-power notice when the computer runs on battery.
    void checkPowerPlugged();
    bool powerTipShowing() const { return m_powerTipShowing; }
    void setUsbToastVisible(bool on);
    void showQuendaCableNotice(QWidget* parent);
    // What the import dialog reported after it ran.
    struct SharedImportResult
    {
        bool projectReceived = false;
        QString projectPath;
        bool frameworkReceived = false;
    };
    // Phone (0) or companion scanner over the network (1).
    void importSharedProject(int mode);
    // Opens a received project; false when it is refused (outside the
    // import folder, unreadable, newer or of another series).
    bool importReceivedProject(const SharedImportResult& result);
    // Where received projects must lie; the per-user import folder unless set.
    void setImportFolder(const QString& folder) { m_importFolder = folder; }
    QString importFolder() const;
    bool accessoryConnected(int type) const;
    // The status bar's accessory texts and trailing note (nothing before the
    // status bar exists); an empty accessory text hides its label.
    void setTableStatus(const QString& text);
    void setHumanTableStatus(const QString& text);
    void setStabilizerStatus(const QString& text);
    void setStatusSuffixText(const QString& text);

public slots:
    void slotPreviewStart();
    void slotPreviewStop();
    void slotScanBegin();
    void slotScanFinish();
    void slotScanPauseStart();
    void slotScanPauseStop();
    void slotScanFrameCountChanged(int count, bool show);
    void slotScanStatusMessage(int type, int code);
    void slotCollageError();
    void slotScanStatusTimeout();
    void slotScanTipLabelFrames(int count, bool show);
    void slotKeyScanStatusTip(QString text);
    void slotKeyExposureTip(QString text);
    void slotKeyDepthGainTip(QString text);
    void slotPostprocessTip(QString text);
    void slotCameraExposureWraning(float overRatio, float underRatio);
    void slotSwitchCameraFinish(bool ok);
    void slotStopUpdateRGBAndIRImage();
    void slotStartUpdateRGBAndIRImage();
    void slotGoOnScan(std::shared_ptr<nl::ProjectNode> node);
    void slotUseFrameworkScan(QString name, std::shared_ptr<void> node);
    void slotPreviewActionTriggered();
    void slotEndScanActionTriggered();
    void slotDepthImageChange(std::vector<int> histogram, QString pattern, QString accuracy, QString mode,
                              QString object);
    void slotEnterAutoShot();
    void slotExitAutoShot();
    void showGuideEnPreviewtGuide();
    // Reactions of actions 801 and 802 (after slotEndScanActionTriggered).
    void slotStartScanTriggered();
    void slotEndScanTriggered();
    void slotTurntableFinished();
    void slotScanPatternChanged();
    void slotShowFewMarkersTip();

    // type: PartManagement::AccessoriesType.
    void slotPartConnect(QString name, QString address, int type, bool connected);
    void slotPartDisconnect(QString name, QString address, int type);
    void slotStabilizerHelp();
    // The accessory connect dialog on the page of the dual-axis turntable,
    // the stabiliser or the large turntable; the control centres of the two
    // turntables; the automatic-turntable dialog.
    void slotTableConnect();
    void slotStabilizerConnect();
    void slotHumanTableConnect();
    void slotTableSet();
    void slotHumanTableSet();
    void slotPartSetAutoClicked();
    // The automatic turntable's tilt back to 0 (a scan cancelled or ended,
    // the turntable's run finished).
    void resetAutoTableTilt();
    void slotCheckPowerPluginTimeout();
    void slotSysMessageDlgClosed();
    void slotPowerTipsConfirmed();
    void slotHideLowPerformanceTip();
    void slotCloseUsbToast();
    void slotPhoneImport();
    void slotQuendaWirelessImport();
    void onQuendaWiredImport();

public:
    // The companion scanner's import page, its presence watcher (probing
    // every 2 s, opening the page when the scanner arrives) and the box
    // shown when it goes. Built once; the page's transfer manager reads the
    // simulated companions of quendapage::companionFolder().
    void initCompanionImport();
    // The companion import from any window: the import page when the
    // scanner is connected (its imported projects marked), else the box
    // that says it is not, over dialogParent.
    void openCompanionImport(QWidget* dialogParent);
    AndroidProjectManageWidget* quendaPage() const { return m_quendaPage; }
    QuendaPresenceWatcher* quendaWatcher() const { return m_quendaWatcher; }
    CommonDialog* mtpDisconnectBox() const { return m_mtpDisconnectBox; }

public slots:
    // The watcher's handlers, for callers that hold the main window.
    void slotMtpDeviceConnected(bool connected);
    void slotMtpDevDisconnected();
    void slotCheckeMtpTimeout();
    void slotDelayDisconnectedTimeout();

private:
    AndroidProjectManageWidget* m_quendaPage = nullptr;
    QuendaPresenceWatcher* m_quendaWatcher = nullptr;
    CommonDialog* m_mtpDisconnectBox = nullptr;

private:
    void applyScanPhase(nlmain::ScanPhase phase);
    int currentScanPattern() const;
    bool laserSwitchLocked() const;
    void setScanBoxDraggerEvents(bool on);
    void showKeyTip(const QString& text, int position);
    void setAccessoryStatus(int type, const QString& text);
    // The connected accessories' status texts again, in the current language.
    void retranslateAccessoryStatus();

    nlmain::ScanTipTimings m_scanTipTimings;
    class FramesTipWidget* m_framesTip = nullptr;
    int m_lastStatusCode = 0;
    qint64 m_lastStatusTipTime = 0;
    int m_lastFrameCount = 0;
    bool m_scanUndoAvailable = false;
    int m_continueBaseCount = 0;
    std::function<bool(int*)> m_farNearReader;
    bool m_tableConnected = false;
    bool m_stabilizerConnected = false;
    bool m_humanTableConnected = false;
    // The accessory windows (top-level, kept for the whole run) and the
    // connect dialog, made by the first connect request.
    PartSetDialog* m_tableSetDialog = nullptr;
    PartSetDialogForHumantable* m_humanTableSetDialog = nullptr;
    PartSetAutoDialog* m_autoTableDialog = nullptr;
    PartConnectDialog* m_partConnectDialog = nullptr;
    void showConnectDialog(int accessoryType);
    void showControlCentre(QWidget* dialog);
    bool m_powerTipShowing = false;
    QTimer* m_powerCheckTimer = nullptr;
    QString m_powerSupplyRoot = QStringLiteral("/sys/class/power_supply");
    QString m_importFolder;
private:
    // ---- selection: selection tool bar, edit actions, local smoothing (NlMainWindowSelection.cpp)
public:
    // Completes the right tool bar built from the action table: its looks,
    // the exclusive group of the seven tools, undo and redo bound to the
    // current project manager's undo group, and the tools' cursors.
    void initSelectionTools();
    void initSelectCursors();
    // What the edit tools remember: the selector re-armed when a selection
    // ends by itself, and its shape.
    int rememberedSelectorType() const { return m_rememberedSelectorType; }
    int rememberedSelectorShape() const { return m_rememberedSelectorShape; }
    bool meshHoleSelectMode() const { return m_meshHoleSelectMode; }
    void forgetSelectionTool();
    void resetFrameSelection(bool changing);
    void syncFrameSelection(NaloRenderer* renderer);
    void setOperationTipsVisible(bool visible);
    void updateUndoRedoFromScan();
    // Undo or redo of one scanned fragment, when the scan manager allows it.
    void stepScanFragment(bool (ScanManager::*allowed)(), void (ScanManager::*step)());
    void showSubtractCursor();
    void positionSmoothPenWidget();
    void deleteSelection();
    void deleteCheckedModels();
    // The bodies behind slotSelectEnd, slotNoChoose and armFrameClickSelector.
    void selectionEnded();
    void leaveSelectionTool();
    void armClickSelector(bool on);
    QWidget* smoothPenSizeWidget() const;
    QWidget* smoothGuideTip() const { return m_smoothGuideTip; }
    // Runs compute on the thread pool behind a progress dialog, then push on
    // the GUI thread when compute succeeded; the result of both.
    static bool computeThenPush(const QString& title, const QString& text, const std::function<bool()>& compute,
                                const std::function<bool()>& push, QWidget* parent);

signals:
    void sigDeleteModels(QList<std::shared_ptr<nl::ProjectNode>> nodes);
    void sigBackToScanMode();
    void sigEnterMultiFrameEdit();

public slots:
    void slotRect();
    void slotPolygon();
    void slotLasso();
    void slotConnectedDomain();
    void slotCrop();
    void slotSmoothPen();
    void slotAllSel();
    void slotInvertSel();
    void slotPenetrate();
    void slotClearSel();
    void slotDel();
    void slotApplysel();
    void slotUndo();
    void slotRedo();
    void slotSelectBegin(int selectorType);
    void slotSelectBeginForMeshHolesSelect(bool on);
    void slotChangeCursor(bool over);
    void slotShotcutTipForSelectDrawLine(bool drawing, bool second);
    void slotUpdateOperationTips();
    void slotSmoothPenSizeChanged(int size);
    void slotModelSelectedChanged(uint count);

private:
    void chooseShapeTool(int tool);
    void setSelectCursor(int cursor);
    QCursor m_rectAddCursor;
    QCursor m_rectSubtractCursor;
    QCursor m_polygonAddCursor;
    QCursor m_polygonSubtractCursor;
    QCursor m_lassoAddCursor;
    QCursor m_lassoSubtractCursor;
    QCursor m_connectedCursor;
    QCursor m_cropCursor;
    QCursor m_smoothBrushCursor;
    int m_rememberedSelectorType = 0;
    int m_rememberedSelectorShape = 0;
    bool m_meshHoleSelectMode = false;
    QActionGroup* m_selectToolGroup = nullptr;
    QWidget* m_smoothPenSizeWidget = nullptr;
    QPointer<QWidget> m_smoothGuideTip;

private:
    // ---- wiring: signal wiring (NlMainWindowWiring.cpp)
public:
    // Rows of the wiring table (numbered as made) left out because one end
    // does not exist in this window; empty when every row was made.
    QList<int> unmadeWiringRows() const { return m_unmadeWiringRows; }

private:
    // The panels' hosts and the connections of the panels, the scan
    // manager and the import actions that the wiring table does not list.
    void initPanelConnections();
    QList<int> m_unmadeWiringRows;
    QTimer* m_disconnectDelayTimer = nullptr;
private:
    // ---- end
};
