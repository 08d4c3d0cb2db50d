// The signal wiring of the main window: which signal of the managers, the
// work frame, the camera views and the panels reaches which handler. Made
// once, after every part of the window exists (initUi).
#include "NlMainWindow.h"

#include "ASGLWidgetContainer.h"
#include "CameraManager.h"
#include "DepthCameraView.h"
#include "FramesTipWidget.h"
#include "GlobalMarkerInfoTableView.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NaloProjectManager.h"
#include "NlDefaultButton.h"
#include "NlEditPanel.h"
#include "NlFunctionBar.h"
#include "NlStatusBar.h"
#include "NlUsbToast.h"
#include "PartManagement.h"
#include "ProjectPanel.h"
#include "RgbCameraView.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScannerInfo.h"

#include <QAction>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

#include <vector>

using namespace nlaction;

// The table below is numbered as the connections are made; a row whose
// sender or receiver this window lacks is left out and kept in
// m_unmadeWiringRows (logged once).
void NlMainWindow::initConnections()
{
    // These pointers may be null, so the rows that use the managers test them before connecting.
    // They are read once here, and the connections made keep the objects they were given: a
    // project manager that became current later would not be wired by this method.
    ScanManager* scan = m_services.scanManager;
    NaloProjectManager* projects = currentProjectManager();
    CameraManager* camera = m_services.cameraManager;
    PartManagement* parts = PartManagement::instance();
    IViewContainer* mainView = m_frame != nullptr ? m_frame->mainView() : nullptr;
    // A qobject_cast of null gives null, so container is null in three cases: no frame, no main
    // view, or a view whose widget is of another class. Rows 64 and 65 are then left out.
    auto* container = qobject_cast<ASGLWidgetContainer*>(mainView != nullptr ? mainView->widget() : nullptr);

    // Clearing makes the list describe this call alone. The connections are not cleared with it:
    // none is made with Qt::UniqueConnection, so a second call would add a second copy and the
    // handlers would run twice per signal.
    m_unmadeWiringRows.clear();
    // Takes the row number and whether the connect succeeded. The callers write "pointer !=
    // nullptr && connect(...)", so a null pointer skips the connect and gives false, while a
    // connect that Qt refuses gives an invalid connection, which also converts to false. Both end
    // as the same entry: with no scan manager, made(1, false) appends 1.
    const auto made = [this](int row, bool ok) {
        if (!ok) {
            m_unmadeWiringRows << row;
        }
    };

    // 1: the distance image reaches the gauge on the GUI thread.
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    // A queued connection stores copies of the arguments in an event, which needs their types
    // known to Qt's meta-type system. The registration above therefore has to come before this
    // connect.
    made(1, scan != nullptr && connect(scan, &ScanManager::depthImageChange, this, &NlMainWindow::slotDepthImageChange,
                                       Qt::QueuedConnection));
    // 2-8: project manager, work frame, depth camera view.
    made(2, projects != nullptr && connect(projects, &NaloProjectManager::sigCurrentNodeChanged, this,
                                           &NlMainWindow::slotCurrentNodeChanged));
    // m_frame is not tested in the rows that use it as sender. With a null sender connect only
    // prints a warning and returns an invalid connection, so the row still lands in the list.
    made(3, connect(m_frame, &NaloFrame::sigRenderChanged, this, &NlMainWindow::slotRenderChanged));
    made(4, projects != nullptr && connect(projects, &NaloProjectManager::sigProjectChanged, this,
                                           &NlMainWindow::slotProjectChanged));
    made(5, connect(m_frame, &NaloFrame::sigWorkModeChanging, this, &NlMainWindow::slotWorkModeChanging));
    made(6, connect(m_frame, &NaloFrame::sigWorkModeChanged, this, &NlMainWindow::slotWorkModeChanged));
    // Queued, so the slot runs from the event loop after the view's emitting code has returned,
    // not in the middle of its camera switch.
    made(7, m_depthCameraView != nullptr && connect(m_depthCameraView, &DepthCameraView::sigSwitchCameraFinish, this,
                                                    &NlMainWindow::slotSwitchCameraFinish, Qt::QueuedConnection));
    made(8, m_depthCameraView != nullptr && connect(m_depthCameraView, &DepthCameraView::sigFrameRotationChanged, this,
                                                    &NlMainWindow::slotFrameRotationChanged));

    // 9-21: the edit tools, by signature text.
    struct ToolRow
    {
        // One edit tool: the action's id and the text of the slot it triggers. The text is looked
        // up in the window's meta-object at run time, so a misspelt or undeclared slot still
        // compiles and shows only as a row not made.
        int id;
        const char* slot;
    };
    // The order is part of the numbering: the entry at index k becomes row 9 + k.
    // ACTION_EDIT_DELETE is at index 10, so it is row 19, and the thirteenth entry,
    // ACTION_EDIT_REDO, is row 21. Inserting or removing an entry shifts the rows that follow,
    // including those of the next loop.
    const ToolRow tools[] = {
        {ACTION_SELECT_MOVE, SLOT(slotNoChoose())},       {ACTION_SELECT_RECT, SLOT(slotRect())},
        {ACTION_SELECT_POLYGON, SLOT(slotPolygon())},     {ACTION_SELECT_LASSO, SLOT(slotLasso())},
        {ACTION_SELECT_CONNECTED, SLOT(slotConnectedDomain())}, {ACTION_EDIT_CROP, SLOT(slotCrop())},
        {ACTION_EDIT_SMOOTH_PEN, SLOT(slotSmoothPen())},  {ACTION_SELECT_ALL, SLOT(slotAllSel())},
        {ACTION_SELECT_INVERT, SLOT(slotInvertSel())},    {ACTION_SELECT_PENETRATE, SLOT(slotPenetrate())},
        {ACTION_EDIT_DELETE, SLOT(slotDel())},            {ACTION_EDIT_UNDO, SLOT(slotUndo())},
        {ACTION_EDIT_REDO, SLOT(slotRedo())},
    };
    // Shared by both loops: 13 tools take it from 9 to 22, then 8 actions take it to 30, where the
    // literal numbers resume. A change in either list must keep that end value or the literals
    // below have to move.
    int row = 9;
    for (const ToolRow& tool : tools) {
        QAction* a = action(tool.id);
        // row++ is evaluated even when the action is missing, so a gap does not renumber the tools
        // after it. SIGNAL(triggered()) matches although the signal has a bool, because that
        // argument has a default and the shorter signature exists too.
        made(row++, a != nullptr && connect(a, SIGNAL(triggered()), this, tool.slot));
    }
    // 22-29: the operation tips follow the tool chosen and the scan switch.
    for (int id : {ACTION_SELECT_MOVE, ACTION_SELECT_RECT, ACTION_SELECT_POLYGON, ACTION_SELECT_LASSO,
                   ACTION_SELECT_CONNECTED, ACTION_EDIT_CROP, ACTION_EDIT_SMOOTH_PEN, ACTION_SCAN_SWITCH}) {
        // Seven of these eight actions were already connected in the loop above. Qt calls slots in
        // the order they were connected, so the tool's own slot has run by the time the tips are
        // updated. Moving this loop above the other would update the tips before the tool is
        // chosen.
        QAction* a = action(id);
        made(row++, a != nullptr && connect(a, &QAction::triggered, this, &NlMainWindow::slotUpdateOperationTips));
    }
    // 30-33
    made(30, projects != nullptr
                 && connect(projects, &NaloProjectManager::sigModelAdd, this, &NlMainWindow::slotUpdateOperationTips));
    made(31, connect(m_frame, &NaloFrame::signalModelSelectedChanged, this, &NlMainWindow::slotModelSelectedChanged));
    made(32, connect(m_frame, &NaloFrame::sigDisplayEditModel, this, &NlMainWindow::slotDisplayEidtModel));
    made(33, connect(m_frame, &NaloFrame::sigFrameClicked, this, &NlMainWindow::slotFrameClicked));

    // 34-42: the scan manager's scan phases.
    made(34, scan != nullptr && connect(scan, SIGNAL(sigScanPauseStart()), this, SLOT(slotScanPauseStart())));
    // Connected by signature text, so the names and argument lists are compared at run time.
    // Renaming either side breaks no build, it only makes the row fail.
    made(35, scan != nullptr && connect(scan, SIGNAL(sigScanPauseStop()), this, SLOT(slotScanPauseStop())));
    made(36, scan != nullptr && connect(scan, &ScanManager::sigPreviewStart, this, &NlMainWindow::slotPreviewStart));
    made(37, scan != nullptr && connect(scan, &ScanManager::sigPreviewStop, this, &NlMainWindow::slotPreviewStop));
    // Queued: whichever thread emits it, the slot runs later on the window's thread, and the scan
    // manager does not wait for it.
    made(38, scan != nullptr
                 && connect(scan, &ScanManager::sigScanBegin, this, &NlMainWindow::slotScanBegin, Qt::QueuedConnection));
    // Not queued by force: emitted on the window's thread the slot runs at once, before the emit
    // returns, and from another thread it is queued. Its order relative to the queued slots of
    // rows 38 and 40 is thus not fixed by the order of emission.
    made(39, scan != nullptr && connect(scan, &ScanManager::sigScanFinish, this, &NlMainWindow::slotScanFinish));
    made(40, scan != nullptr && connect(scan, &ScanManager::sigScanStatusMessage, this,
                                        &NlMainWindow::slotScanStatusMessage, Qt::QueuedConnection));
    made(41, scan != nullptr && connect(scan, &ScanManager::sigCollageError, this, &NlMainWindow::slotCollageError));
    made(42, scan != nullptr
                 && connect(scan, &ScanManager::sigScanFrameCount, this, &NlMainWindow::slotScanFrameCountChanged));

    // 43-51: the scan panel.
    ScanPanel* panel = m_scanPanel;
    DepthCameraView* depth = m_depthCameraView;
    made(43, panel != nullptr
                 && connect(panel, &ScanPanel::sigKeyScanStatusTip, this, &NlMainWindow::slotKeyScanStatusTip));
    // The parameter types in the two texts must agree, here int and bool. They carry types only,
    // and a parameter name inside the parentheses would make the lookup fail.
    made(44, panel != nullptr
                 && connect(panel, SIGNAL(sigSetScanTipFrames(int, bool)), this, SLOT(slotScanTipLabelFrames(int, bool))));
    // Panel and view are joined directly, without passing through the window. Qt drops such a
    // connection when either object is destroyed, so no disconnect is needed.
    made(45, panel != nullptr && depth != nullptr
                 && connect(panel, &ScanPanel::sigSetDepthCameraGain, depth, &DepthCameraView::slotSetDepthCameraGain));
    made(46, panel != nullptr && depth != nullptr
                 && connect(panel, &ScanPanel::sigChangeExposureRange, depth, &DepthCameraView::slotChangeExposureRange));
    made(47, panel != nullptr && connect(panel, SIGNAL(sigModelColor(bool)), this, SLOT(slotModelColor(bool))));
    made(48, panel != nullptr
                 && connect(panel, SIGNAL(sigShowEnPreviewtGuide()), this, SLOT(showGuideEnPreviewtGuide())));
    // The panel's delete button ends in the same slot as ACTION_EDIT_DELETE of row 19, so a change
    // in slotDel affects both ways of deleting.
    made(49, panel != nullptr && connect(panel, SIGNAL(sigDeleteBtnClicked()), this, SLOT(slotDel())));
    // slotSetParam is overloaded, and its bare address would be ambiguous. qOverload picks the
    // version with seven ints.
    made(50, panel != nullptr && depth != nullptr
                 && connect(panel, &ScanPanel::sigSetParam, depth,
                            qOverload<int, int, int, int, int, int, int>(&DepthCameraView::slotSetParam)));
    made(51, panel != nullptr && depth != nullptr
                 && connect(panel, &ScanPanel::sigFrameRotate, depth,
                            qOverload<bool>(&DepthCameraView::slotRotationBtnClicked)));

    // 52-54: key tips of the camera views and the edit panel.
    made(52, m_rgbCameraView != nullptr
                 && connect(m_rgbCameraView, &RgbCameraView::sigKeyTip, this, &NlMainWindow::slotKeyExposureTip));
    made(53, depth != nullptr && connect(depth, &DepthCameraView::sigKeyTip, this, &NlMainWindow::slotKeyExposureTip));
    made(54, m_editPanel != nullptr
                 && connect(m_editPanel, &NlEditPanel::sigKeyTip, this, &NlMainWindow::slotPostprocessTip));

    // 55-58: the depth camera view and the scan panel.
    const bool both = panel != nullptr && depth != nullptr;
    // Parameters travel both ways: the view hands its values to the panel here, and the panel's
    // sigParamUpdateEnd returns to the view in row 57. That signal has another listener in
    // initPanelConnections.
    made(55, both && connect(depth, &DepthCameraView::sigUpdataScanParam, panel, &ScanPanel::slotUpdateScanParam));
    // Queued, unlike its neighbours, so the panel reacts to the zoom only once the view's current
    // work has returned to the event loop.
    made(56, both && connect(depth, &DepthCameraView::sigCameraZoomChanged, panel, &ScanPanel::slotCameraZoomChanged,
                             Qt::QueuedConnection));
    made(57, both && connect(panel, &ScanPanel::sigParamUpdateEnd, depth, &DepthCameraView::slotUpdateScanParamFinished));
    made(58, both && connect(depth, &DepthCameraView::sigUpdateGrayFactor, panel, &ScanPanel::slotUpdateGrayFactor));

    // 59-60: the accessories. The window's slots take the kind as int, so
    // the kind-typed signals connect by function, not by signature text.
    qRegisterMetaType<PartManagement::AccessoriesType>("PartManagement::AccessoriesType");
    // The registration above is needed whenever one of these signals comes from another thread,
    // because Qt then queues the call and has to copy the kind.
    made(59, connect(parts, &PartManagement::sigPartDevConnect, this, &NlMainWindow::slotPartConnect));
    made(60, connect(parts, &PartManagement::sigPartDevDisconnect, this, &NlMainWindow::slotPartDisconnect));

    // 61-65
    made(61, panel != nullptr
                 && connect(panel, &ScanPanel::sigChangeAccStart, this, &NlMainWindow::slotStopUpdateRGBAndIRImage));
    // The counterpart of row 61, with the names crossed: sigChangeAccStart goes to the slot that
    // stops the image update, and sigChangeAccEnd to the one that starts it.
    made(62, panel != nullptr
                 && connect(panel, &ScanPanel::sigChangeAccEnd, this, &NlMainWindow::slotStartUpdateRGBAndIRImage));
    made(63, camera != nullptr && connect(camera, &CameraManager::sigDepthExposureWarning, this,
                                          &NlMainWindow::slotCameraExposureWraning, Qt::QueuedConnection));
    made(64, container != nullptr
                 && connect(container, &ASGLWidgetContainer::sigChangeCursor, this, &NlMainWindow::slotChangeCursor));
    made(65, container != nullptr && connect(container, &ASGLWidgetContainer::sigShotcutTipForSelectDrawLine, this,
                                             &NlMainWindow::slotShotcutTipForSelectDrawLine));

    // 66-68: scan actions and the select-through menu entry.
    QAction* preview = action(ACTION_SCAN_PREVIEW);
    QAction* start = action(ACTION_SCAN_START);
    QAction* end = action(ACTION_SCAN_END);
    QAction* cancel = action(ACTION_SCAN_CANCEL);
    made(66, end != nullptr && connect(end, &QAction::triggered, this, &NlMainWindow::slotEndScanActionTriggered));
    made(67, preview != nullptr
                 && connect(preview, &QAction::triggered, this, &NlMainWindow::slotPreviewActionTriggered));
    QAction* menuEntry = action(ACTION_PENETRATE_SELECT);
    QAction* throughTool = action(ACTION_SELECT_PENETRATE);
    // Triggering the menu entry triggers the tool itself, which then emits its own signal and
    // reaches slotPenetrate through row 18. If the tool is checkable its checked state changes as
    // well, which calling the slot directly would not do.
    made(68, menuEntry != nullptr && throughTool != nullptr
                 && connect(menuEntry, &QAction::triggered, throughTool, &QAction::trigger));

    // 69-70: the two timers of the notices.
    if (m_powerCheckTimer == nullptr) {
        // The window is the parent and deletes the timer. An existing timer is kept, and neither
        // timer is started here: this part only creates and connects them.
        m_powerCheckTimer = new QTimer(this);
    }
    made(69, connect(m_powerCheckTimer, &QTimer::timeout, this, &NlMainWindow::slotCheckPowerPluginTimeout));
    if (m_disconnectDelayTimer == nullptr) {
        m_disconnectDelayTimer = new QTimer(this);
    }
    made(70, connect(m_disconnectDelayTimer, &QTimer::timeout, this, &NlMainWindow::slotDelayDisconnectedTimeout));

    // 71-73: the framework marker and the full-view request. The window's
    // request goes through the camera manager's signal, so every listener
    // of that signal (this window's slot included) hears it once.
    made(71, panel != nullptr && m_projectPanel != nullptr
                 && connect(m_projectPanel, &ProjectPanel::sigNewFrameworkMarker, panel,
                            &ScanPanel::slotNewFrameworkMarker));
    made(72, camera != nullptr && connect(camera, &CameraManager::sigViewRetractionRatioChanged, this,
                                          &NlMainWindow::slotViewRetractionRatioChanged));
    // A signal connected to a signal. The path is: the window emits, the camera manager's signal
    // fires, and row 72 brings it back to slotViewRetractionRatioChanged. One request gives one
    // call of that slot.
    made(73, camera != nullptr && connect(this, &NlMainWindow::sigViewRetractionRatioChanged, camera,
                                          &CameraManager::sigViewRetractionRatioChanged));
    // Only for the case without a camera manager. Connecting this as well when one exists would
    // run the slot twice per request, once directly and once through rows 73 and 72. The fallback
    // has no number, so 72 and 73 still appear among the rows not made.
    if (camera == nullptr) {
        // Without a camera manager the request comes straight back.
        connect(this, &NlMainWindow::sigViewRetractionRatioChanged, this,
                &NlMainWindow::slotViewRetractionRatioChanged);
    }

    // 74-77: the turntable's end and the reactions to the scan actions
    // (row 77 after slotEndScanActionTriggered of row 66).
    made(74, scan != nullptr
                 && connect(scan, &ScanManager::sigTurntableFinished, this, &NlMainWindow::slotTurntableFinished));
    made(75, start != nullptr && connect(start, &QAction::triggered, this, &NlMainWindow::slotStartScanTriggered));
    // 76: the cancel reaction resets the automatic turntable's tilt, after
    // the scan panel's: a scan the user chose to keep (still scanning or
    // paused) goes on with the turntable where it stands.
    made(76, cancel != nullptr && connect(cancel, &QAction::triggered, this, [this] {
                 ScanManager* scan = m_services.scanManager;
                 if (scan == nullptr || !(scan->isScanningState() || scan->isPauseState())) {
                     resetAutoTableTilt();
                 }
             }));
    // The same action as row 66, connected later and therefore called later. Moving this line
    // above row 66 would swap the two handlers.
    made(77, end != nullptr && connect(end, &QAction::triggered, this, &NlMainWindow::slotEndScanTriggered));

    // 78-80
    made(78, both && connect(panel, &ScanPanel::sigSetScaleBtnVisible, depth, &DepthCameraView::slotSetScaleBtnVisible));
    // The visibility is set first, so resizeCameraViews works with the new state. It runs for
    // showing and for hiding, and also when there is no RGB view.
    made(79, panel != nullptr && connect(panel, &ScanPanel::sigShowRGBCamera, this, [this](bool show) {
                 if (m_rgbCameraView != nullptr) {
                     m_rgbCameraView->setVisible(show);
                 }
                 resizeCameraViews();
             }));
    made(80, panel != nullptr
                 && connect(panel, &ScanPanel::sigScanPatternChanged, this, &NlMainWindow::slotScanPatternChanged));

    // 81-83: the scan type between the function bar and the scan panel.
    const bool bar = panel != nullptr && m_functionBar != nullptr;
    // Rows 81 and 82 form a circle: bar to panel, panel to bar. It stays finite only as long as
    // the receiving slots do not answer every call with their own signal, so keep that in mind
    // when changing either one.
    made(81, bar && connect(m_functionBar, &NlFunctionBar::sigScanTypeChanged, panel, &ScanPanel::slotScanTypeChanged));
    made(82, bar && connect(panel, &ScanPanel::sigChangeScanType, m_functionBar, &NlFunctionBar::slotChangeScanType));
    made(83, bar
                 && connect(panel, &ScanPanel::sigSetScanTypeEnable, m_functionBar,
                            &NlFunctionBar::slotSetScanTypeEnable));

    // 84-85: the low-performance notice; hiding it runs at the moment the
    // panel asks.
    made(84, panel != nullptr
                 && connect(panel, &ScanPanel::sigLowFerforTips, this, &NlMainWindow::showLowPerformanceTip));
    // A direct connection runs the lambda inside the emit, so slotHideLowPerformanceTip has
    // finished before the panel's next statement. A queued one would leave the notice up until the
    // event loop runs again.
    made(85, panel != nullptr && connect(panel, &ScanPanel::sigHideLowFerforTips, panel,
                                         [this] { slotHideLowPerformanceTip(); }, Qt::DirectConnection));

    // 86: the scanner went away (emitted on the camera manager's threads):
    // in scan mode with the view retracted, the way back to the full view
    // shows, on the GUI thread.
    made(86, camera != nullptr && connect(camera, &CameraManager::sigScannerDisconnect, this, [this] {
                 if (m_fullViewButton != nullptr && m_frame->workMode() == NaloFrame::WORK_MODE_SCAN
                     && viewRetracted()) {
                     m_fullViewButton->show();
                 }
             }, Qt::QueuedConnection));
    // 87: the USB notice's close goes on to the start page.
    made(87, m_usbToast != nullptr && connect(m_usbToast, &NlUsbToast::sigClose, this, &NlMainWindow::sigCloseUsbToast));
    // 88: the few-markers tip (only while scanning, see the slot).
    made(88, camera != nullptr && connect(camera, &CameraManager::sigShowFewMaekerTip, this,
                                          &NlMainWindow::slotShowFewMarkersTip, Qt::QueuedConnection));

    // The numbers come out in ascending order, as the rows were tried. If only the depth camera
    // view is absent, the line ends in "7 8 45 46 50 51 53 55 56 57 58 78".
    if (!m_unmadeWiringRows.isEmpty()) {
        QStringList rows;
        for (int n : m_unmadeWiringRows) {
            rows << QString::number(n);
        }
        qInfo() << "main window wiring: rows not made:" << rows.join(QLatin1Char(' '));
    }
    // Comes after the table on purpose of order: sigParamUpdateEnd is connected in both methods,
    // and the handler from the table has to be first.
    initPanelConnections();
}

// Makes the connections that have no row number and hands the panels the callbacks they use to
// reach the window. A part that is absent is passed over without a trace in m_unmadeWiringRows.
// Some callbacks capture this unguarded, so they must not be called once the window is gone.
void NlMainWindow::initPanelConnections()
{
    ScanManager* scan = m_services.scanManager;
    CameraManager* camera = m_services.cameraManager;

    if (m_editPanel != nullptr) {
        connect(m_editPanel, &NlEditPanel::sigSetColorfulByTexture, this, &NlMainWindow::slotSetColorfulByTexture);
    }
    if (m_scanPanel != nullptr) {
        // The panel shows the scanner's link in the status bar and the USB
        // 2.0 notice; the window does not set the link itself.
        QPointer<NlStatusBar> statusBar = m_statusBar;
        // A set of callbacks through which the panel reaches the status bar and the notice without
        // holding either widget. The status bar is captured as a QPointer, which becomes null when
        // the bar is deleted, so a late call does nothing.
        ScanPanel::DeviceStatusHost host;
        host.showScanner = [statusBar](int state, int mode, const QString& link) {
            if (statusBar) {
                // The state arrives as a plain int and is cast without a range check, so the panel
                // has to pass a value of ScannerLinkState.
                statusBar->setScanner(static_cast<ScannerLinkState>(state), mode, link);
            }
        };
        host.showUsbToast = [this](bool show) { setUsbToastVisible(show); };
        m_scanPanel->setDeviceStatusHost(std::move(host));
        // Reading and setting the scan type are handed over only as a pair. If one of the two
        // functions is empty, the panel gets neither.
        if (m_services.scanType && m_services.setScanType) {
            m_scanPanel->setScanTypeAccess(m_services.scanType, m_services.setScanType);
        }
        // With the depth view present, its slotUpdateScanParamFinished from row 57 was connected
        // first and so runs before the gauge is refreshed.
        connect(m_scanPanel, &ScanPanel::sigParamUpdateEnd, this, &NlMainWindow::refreshDistanceGauge);
        // The project panel hears the scan panel's cancel of a continued
        // scan through the window.
        connect(m_scanPanel, &ScanPanel::sigCancelContinueScan, this, &NlMainWindow::sigCancelContinueScan);
        if (camera != nullptr) {
            connect(camera, &CameraManager::sigScannerOffline, m_scanPanel, &ScanPanel::slotScannerOffline);
        }
    }
    if (camera != nullptr && m_statusBar != nullptr) {
        // A scanner connected before the window was made.
        nl::ScannerInfo connected;
        // A connection announced earlier had no listener here, so the state is asked for once. The
        // info is used only if device 0 is connected and its details could be read; otherwise the
        // status bar stays as it is.
        if (camera->isConnected(0) && camera->getOnlineDeviceInfo(connected, 0)) {
            m_statusBar->setScanner(ScannerLinkState::Connected, static_cast<int>(connected.connectMode));
        }
    }
    if (scan != nullptr) {
        connect(scan, &ScanManager::sigFramesTipType, this, [this](int type) {
            // The tip widget is fetched on delivery and may be null, in which case the type is
            // dropped.
            if (FramesTipWidget* tip = framesTip()) {
                tip->setTipType(type);
            }
        }, Qt::QueuedConnection);
        // The scan manager gets true from this callback whatever checkPowerPlugged finds, so the
        // check does not hold up its caller through the return value.
        scan->setPowerCheck([this] {
            checkPowerPlugged();
            return true;
        });
    }
    if (m_scanPanel != nullptr) {
        // The callbacks are evaluated when the panel calls them, so it sees the window's current
        // state and not a copy from wiring time.
        ScanPanel::ControlHost control;
        control.scanNoneStateChanged = [this](bool none) { emit sigScanNoneStateChanged(none); };
        // Either kind of turntable is enough; the second is asked for only when the first is not
        // connected.
        control.turntableConnected = [this] {
            return accessoryConnected(PartManagement::kDualAxisTurntable)
                   || accessoryConnected(PartManagement::kPeopleTurntable);
        };
        control.colourDisplay = [this] { return isModelColorChecked(); };
        control.gridVisible = [this] { return m_gridVisible; };
        // The panel supplies one text, passed as the second argument; the other three texts are
        // empty strings and the flag is true.
        control.showResult = [this](const QString& text) {
            slotDisplayPostProcessedReuslt(QString(), text, QString(), QString(), true);
        };
        m_scanPanel->setControlHost(std::move(control));
    }
    if (m_projectPanel != nullptr) {
        ProjectPanel* projectPanel = m_projectPanel;
        connect(projectPanel, &ProjectPanel::sigGoOnScan, this, &NlMainWindow::slotGoOnScan);
        // The table belongs to the project panel and may be missing, so it is tested separately
        // from the panel. The model table below is treated the same way.
        if (GlobalMarkerInfoTableView* markers = projectPanel->globalMarkerInfoTableView()) {
            connect(markers, &GlobalMarkerInfoTableView::sigUseFrameworkScanTriggered, this,
                    &NlMainWindow::slotUseFrameworkScan);
        }
        // The frame list and its edits.
        connect(projectPanel, &ProjectPanel::sigEnterFrameMode, this, &NlMainWindow::slotEnterFrameMode);
        connect(projectPanel, &ProjectPanel::sigExitFrameMode, this, &NlMainWindow::slotExitFrameMode);
        connect(projectPanel, &ProjectPanel::sigEnterSingleFrameEdit, this, &NlMainWindow::slotEnterFrameEdit);
        connect(projectPanel, &ProjectPanel::sigEnterOriginEdit, this, &NlMainWindow::slotEnterOriginEdit);
        connect(projectPanel, &ProjectPanel::sigExitFrameEdit, this, &NlMainWindow::slotExitFrameEdit);
        connect(projectPanel, &ProjectPanel::sigRedoActFinsh, this, &NlMainWindow::slotRedoFinsh);
        connect(projectPanel, &ProjectPanel::sigDeleteFinsh, this, &NlMainWindow::slotDeleteProjItem);
        if (ModelInfoTableView* models = projectPanel->modelInfoTableView()) {
            connect(models, &ModelInfoTableView::sigBatchAllItemCheckStateChange, this,
                    &NlMainWindow::slotCheckedItemNumChanged);
            // The slot takes an int, so the lambda converts the mode on the way.
            connect(models, &ModelInfoTableView::sigModelTableModeChanged, this,
                    [this](nlPrj::ModelTableMode mode) { slotModelTableModeChanged(static_cast<int>(mode)); });
        }
    }
    if (m_editPanel != nullptr) {
        connect(m_editPanel, &NlEditPanel::sigHoleDetectedEditToolbars, this,
                &NlMainWindow::slotSelectBeginForMeshHolesSelect);
    }
    // Connects an action to a window method without parameters; the checked flag of triggered is
    // dropped. A missing action is skipped silently, unlike in the numbered table, so an entry
    // below that does nothing may simply have no action in this window.
    const auto on = [this](int id, void (NlMainWindow::*slot)()) {
        if (QAction* a = action(id)) {
            connect(a, &QAction::triggered, this, slot);
        }
    };
    on(ACTION_FILE_PHONE_IMPORT, &NlMainWindow::slotPhoneImport);
    on(ACTION_FILE_QUENDA_WIRELESS_IMPORT, &NlMainWindow::slotQuendaWirelessImport);
    on(ACTION_FILE_QUENDA_WIRED_IMPORT, &NlMainWindow::onQuendaWiredImport);
    on(ACTION_TABLE_CONNECT, &NlMainWindow::slotTableConnect);
    on(ACTION_TABLE_SET, &NlMainWindow::slotTableSet);
    on(ACTION_STABILIZER_CONNECT, &NlMainWindow::slotStabilizerConnect);
    on(ACTION_HUMAN_TABLE_CONNECT, &NlMainWindow::slotHumanTableConnect);
    on(ACTION_HUMAN_TABLE_SET, &NlMainWindow::slotHumanTableSet);
}
