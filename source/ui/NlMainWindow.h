#pragma once

#include "FrameHost.h"
#include "IViewContainerHost.h"
#include "NaloFrame.h"
#include "NlMainWindowBase.h"
#include "RendererHost.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class AlignmentPanel;
class CameraManager;
class DepthCameraView;
class DistanceStatusDisplayWidget;
class NaloProjectManager;
class NlDefaultButton;
class NlEditPanel;
class NlFunctionBar;
class NlStatusBar;
class NlUsbToast;
class OperationTipsWidget;
class ProjectPanel;
class QAction;
class QActionGroup;
class QDockWidget;
class QKeySequence;
class QLabel;
class QMenu;
class QRadioButton;
class QToolBar;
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
    void setActionShortcuts(int id, const QList<QKeySequence>& keys);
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
    void onEditActionTriggered(QAction* item);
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
    int scanState() const;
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

    bool m_modelColorFlag = true;
    bool m_scanBegun = false;
    bool m_gridVisible = false;
    bool m_viewRetracted = false;
    bool m_returnHomeFlag = false;
    bool m_returningHome = false;
    std::unique_ptr<scanset::ScanSettingFiles> m_scanSettingFiles; // remembers the folder
};
