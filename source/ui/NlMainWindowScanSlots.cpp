// The window follows the live scan: the scan manager's state changes, the
// engine's status codes as tips, the exposure warnings, the frame counter
// and the scan hint. It reacts; the scan manager drives the scan.
#include "NlMainWindow.h"

#include "CameraManager.h"
#include "DepthCameraView.h"
#include "DistanceStatusDisplayWidget.h"
#include "FramesTipWidget.h"
#include "IViewContainer.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "LogRecord.h"
#include "NlToast.h"
#include "PartManagement.h"
#include "PartSetDialogs.h"
#include "ProjectPanel.h"
#include "RgbCameraView.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanSubProject.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

using namespace nlaction;

// ---- the frame counter and the hint

FramesTipWidget* NlMainWindow::framesTip()
{
    // The counter is made on first use and kept. While there is no central widget to hold it the
    // result is null, which callers have to check.
    if (m_framesTip == nullptr && centralWidget() != nullptr) {
        // With the configuration's frame-log switch on, the counter also
        // shows the frame rate.
        m_framesTip = new FramesTipWidget(centralWidget(), [] { return NaloScanConfig::getFrameLogSwitch(); });
        m_framesTip->setObjectName(QStringLiteral("centralFramesTipWidget"));
        m_framesTip->setFixedSize(300, 40);
        m_framesTip->hide();
        positionViewOverlays();
    }
    return m_framesTip;
}

// Showing goes through framesTip(), which may build the counter; hiding takes the existing
// pointer, so a counter is not built just to be hidden.
void NlMainWindow::setFramesTipVisible(bool on)
{
    FramesTipWidget* tip = on ? framesTip() : m_framesTip;
    if (tip == nullptr) {
        return;
    }
    if (on) {
        tip->show();
        tip->raise();
    } else {
        tip->hide();
    }
}

// A count that comes before the counter exists is dropped, not stored, so a counter built later
// gets its number with the next count.
void NlMainWindow::setFramesTipCount(int count)
{
    if (m_framesTip != nullptr) {
        m_framesTip->setFramesCount(QString::number(count));
    }
}

void NlMainWindow::slotScanTipLabelFrames(int count, bool)
{
    setFramesTipCount(count);
}

// The live camera manager knows the pattern; without one the static processScanMethod() answers,
// so the hint and the status filter have a pattern in both cases.
int NlMainWindow::currentScanPattern() const
{
    return m_services.cameraManager != nullptr ? m_services.cameraManager->scanMode()
                                               : CameraManager::processScanMethod();
}

bool NlMainWindow::laserSwitchLocked() const
{
    return m_services.cameraManager != nullptr && m_services.cameraManager->laserSwitchLocked();
}

QString NlMainWindow::currentScanHintText() const
{
    return nlmain::scanHintText(currentScanPattern(), laserSwitchLocked());
}

// The tip is placed again after the text is set, because the new text can need a different size.
void NlMainWindow::slotScanPatternChanged()
{
    if (m_clickScanTip != nullptr) {
        m_clickScanTip->setText(currentScanHintText());
        positionClickScanTip();
    }
}

// The tilt is reset before the test for the label, so the turntable goes back even when there is
// no label to write on.
void NlMainWindow::slotTurntableFinished()
{
    resetAutoTableTilt();
    if (m_clickScanTip == nullptr) {
        return;
    }
    m_clickScanTip->setText(nlmain::scanCompletedText());
    m_clickScanTip->setAlignment(Qt::AlignCenter);
    m_clickScanTip->show();
    positionClickScanTip();
}

void NlMainWindow::slotStartScanTriggered()
{
    if (m_clickScanTip != nullptr) {
        m_clickScanTip->hide();
    }
}

// Hides the tip where slotTurntableFinished() shows the completed text; both send the turntable
// tilt back.
void NlMainWindow::slotEndScanTriggered()
{
    if (m_clickScanTip != nullptr) {
        m_clickScanTip->hide();
    }
    resetAutoTableTilt();
}

// The dialog shows the tilt; the accessory manager (which the dialog's
// library does not reach) sets the turntable's tilt target and moves it.
void NlMainWindow::resetAutoTableTilt()
{
    // The dialog doubles as the condition: until it has been created, no command goes to the
    // turntable at all.
    if (m_autoTableDialog == nullptr) {
        return;
    }
    m_autoTableDialog->resetTilt();
    PartManagement* parts = PartManagement::instance();
    // The target has to be set before the move is asked for, or the move would start with the
    // previous target.
    parts->setYValue(PartManagement::kDualAxisTurntable, 0.0f);
    parts->moveToValue(PartManagement::kDualAxisTurntable, 1);
}

void NlMainWindow::slotPreviewActionTriggered()
{
    armFrameClickSelector(false);
}

// Clicking frames is armed after the scan only if the camera poses action exists and is checked;
// the preview slot above disarms it whatever that action says.
void NlMainWindow::slotEndScanActionTriggered()
{
    QAction* poses = action(ACTION_VIEW_CAMERA_POSES);
    armFrameClickSelector(poses != nullptr && poses->isChecked());
}

// ---- action states of the scan phases

void NlMainWindow::applyScanPhase(nlmain::ScanPhase phase)
{
    // Gathers what the window knows into facts and lets nlmain::scanActionChanges() decide which
    // actions switch in this phase. A fact whose source is missing keeps the default of
    // ScanActionFacts.
    nlmain::ScanActionFacts facts;
    if (m_projectPanel != nullptr && m_projectPanel->modelInfoTableView() != nullptr) {
        facts.multipleAlignChecked = m_projectPanel->modelInfoTableView()->hasMultipleAlignableModels();
    }
    NaloProjectManager* work = m_services.workProjectManager ? m_services.workProjectManager() : nullptr;
    facts.projectHasSubProjects = work != nullptr && work->project() != nullptr
                                  && !NaloUtil::isProjectEmpty(work->project());
    if (ScanManager* scan = m_services.scanManager) {
        facts.continueScan = scan->m_goOnScan.load();
        // Undo is asked for only when a pause starts; in the other phases canUndo keeps its
        // default.
        if (phase == nlmain::ScanPhase::PauseStart) {
            facts.canUndo = scan->canUndo();
        }
    }
    for (const nlmain::ActionChange& change : nlmain::scanActionChanges(phase, facts)) {
        // On enables the action and any other value disables it, so an action that is to stay as
        // it is must not be in the list.
        enableAction(change.id, change.enabled == nlmain::Change::On);
    }
}

void NlMainWindow::enableScanFunctionActions()
{
    applyScanPhase(nlmain::ScanPhase::PreviewStart);
}

void NlMainWindow::setScanBoxDraggerEvents(bool on)
{
    if (m_frame != nullptr && m_frame->mainView() != nullptr) {
        m_frame->mainView()->setDraggerHandleEvents(on);
    }
}

// ---- scan manager states

void NlMainWindow::slotPreviewStart()
{
    setFramesTipVisible(true);
    if (m_clickScanTip != nullptr) {
        // The same label may still carry the completed text of slotTurntableFinished(), so the
        // hint is written anew at each preview start.
        m_clickScanTip->setText(currentScanHintText());
        m_clickScanTip->show();
        positionClickScanTip();
        m_clickScanTip->raise();
    }
    setModelColorChecked(m_modelColorFlag);
    refreshScanModelColor();
    slotUpdateOperationTips();
    showView(ACTION_TOGGLEVIEW_DISTANCESTATUS);
    setModelColorWidgetVisible(true);
    showView(ACTION_TOGGLEVIEW_RGBCAMERAVIEW);
    showView(ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW);
    // The project panel makes room for the camera views; slotScanFinish() brings it back when the
    // frame is in the scan work mode.
    hideView(ACTION_TOGGLEVIEW_PROJECT_PANEL);
    setRenderWidgetVisible(false);
    enableScanFunctionActions();
}

// Leaves the frame counter and the camera views showing, since a scan may follow at once;
// slotScanFinish() is the slot that hides them. The grid returns to the stored m_gridVisible.
void NlMainWindow::slotPreviewStop()
{
    if (m_clickScanTip != nullptr) {
        m_clickScanTip->hide();
    }
    refreshScanModelColor();
    slotUpdateOperationTips();
    applyScanPhase(nlmain::ScanPhase::PreviewStop);
    if (m_frame != nullptr) {
        m_frame->setGridVisible(m_gridVisible);
    }
}

void NlMainWindow::slotScanBegin()
{
    setFramesTipVisible(true);
    refreshScanModelColor();
    slotUpdateOperationTips();
    applyScanPhase(nlmain::ScanPhase::ScanBegin);
    showView(ACTION_TOGGLEVIEW_DISTANCESTATUS);
    // The controls of the RGB view stay locked through pauses too; slotScanFinish() unlocks them.
    if (m_rgbCameraView != nullptr) {
        m_rgbCameraView->lockControls();
    }
    showView(ACTION_TOGGLEVIEW_RGBCAMERAVIEW);
    showView(ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW);
    hideView(ACTION_TOGGLEVIEW_PROJECT_PANEL);
    m_scanBegun = true;
    // The scan box must not be dragged while frames come in: a pause allows it, the end of the
    // pause forbids it again and the finish releases it.
    setScanBoxDraggerEvents(false);
}

void NlMainWindow::slotScanFinish()
{
    applyScanPhase(nlmain::ScanPhase::ScanFinish);
    // Both values belong to the scan that ended. A base count left above 0 would keep
    // slotScanFrameCountChanged() from taking a new base in the next continued scan.
    m_scanUndoAvailable = false;
    m_continueBaseCount = 0;
    setFramesTipVisible(false);
    slotUpdateOperationTips();
    if (m_rgbCameraView != nullptr) {
        m_rgbCameraView->unlockControls();
    }
    hideView(ACTION_TOGGLEVIEW_DISTANCESTATUS);
    hideView(ACTION_TOGGLEVIEW_RGBCAMERAVIEW);
    hideView(ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW);
    // In another work mode the panel and the render widget keep their present state. The render
    // widget also needs a current document to come back.
    if (m_frame != nullptr && m_frame->workMode() == NaloFrame::WORK_MODE_SCAN) {
        showView(ACTION_TOGGLEVIEW_PROJECT_PANEL);
        NaloProjectManager* manager = currentProjectManager();
        if (manager != nullptr && manager->currentDocument() != nullptr) {
            setRenderWidgetVisible(true);
        }
    }
    setScanBoxDraggerEvents(true);
    if (m_frame != nullptr) {
        // The finish has already made the new scan's document current: its
        // drawing stays, the other renderers' drawings go.
        m_frame->setRendererGeodesVisible(false, currentRenderer());
    }
}

void NlMainWindow::slotScanPauseStart()
{
    // Depending on the pattern and the laser lock a pause may not concern the window; then the
    // grid, the actions and the scan box all stay as during the scan.
    if (!nlmain::pauseChangesWindow(currentScanPattern(), laserSwitchLocked())) {
        return;
    }
    if (m_frame != nullptr) {
        QAction* grid = action(ACTION_VIEW_GRID);
        m_frame->setGridVisible(grid != nullptr && grid->isChecked());
    }
    applyScanPhase(nlmain::ScanPhase::PauseStart);
    slotUpdateOperationTips();
    setScanBoxDraggerEvents(true);
}

// Has no test like the one in slotScanPauseStart(): the scanning state is set again even if the
// pause had changed nothing.
void NlMainWindow::slotScanPauseStop()
{
    if (m_frame != nullptr) {
        m_frame->setGridVisible(false);
    }
    applyScanPhase(nlmain::ScanPhase::PauseStop);
    m_scanUndoAvailable = false;
    slotUpdateOperationTips();
    setScanBoxDraggerEvents(false);
}

// Decides from the frame count when undo becomes available. In single-shot mode a continued scan
// must first get past the frames it started with. Say the first count is 12: it becomes the base,
// m_scanUndoAvailable is set and the call ends. Count 13 differs from the base, so undo is
// enabled.
void NlMainWindow::slotScanFrameCountChanged(int count, bool)
{
    if (count == m_lastFrameCount) {
        return;
    }
    ScanManager* scan = m_services.scanManager;
    if (m_scanPanel != nullptr && m_scanPanel->isSingleShotMode()) {
        const bool continued = scan != nullptr && scan->m_goOnScan.load();
        if (continued && m_continueBaseCount == 0) {
            m_continueBaseCount = count;
        }
        m_lastFrameCount = count;
        if (continued && !m_scanUndoAvailable) {
            m_scanUndoAvailable = true;
            if (count == m_continueBaseCount) {
                return;
            }
        }
        const bool canUndo = scan != nullptr && scan->canUndo();
        // In a scan that is not continued, a shot counts here only once the scan manager has
        // something to undo.
        if (!canUndo && !continued) {
            return;
        }
        // The first such count just sets the flag; undo is enabled with the next different count.
        if (!m_scanUndoAvailable) {
            m_scanUndoAvailable = canUndo;
            return;
        }
        enableAction(ACTION_EDIT_UNDO, true);
        return;
    }
    // For the other scan modes the actions set at the start of a pause must survive a late count.
    // Outside a pause a new count switches undo and redo off.
    if (scanState() == ScanManager::kStatePause) {
        return;
    }
    enableAction(ACTION_EDIT_UNDO, false);
    enableAction(ACTION_EDIT_REDO, false);
}

// ---- status tips

void NlMainWindow::slotScanStatusMessage(int type, int code)
{
    if (type != 1) {
        return;
    }
    // Stored before the filters below, so retranslateStatusTip() works from the last code
    // received, shown or not.
    m_lastStatusCode = code;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (code == nlmain::kStatusNormal) {
        if (m_processStatusTipTimer == nullptr) {
            return;
        }
        // A normal code does not hide the tip at once. The time since the last tip gives the rest
        // of its display time, and the timer is started for that; a negative result leaves the
        // timer alone.
        const int remaining = nlmain::normalCodeRemainingMs(now - m_lastStatusTipTime, m_scanTipTimings);
        if (remaining >= 0) {
            NL_INFO << "timer start";
            m_processStatusTipTimer->start(remaining);
        }
        return;
    }
    if (!nlmain::scanStatusShown(code, currentScanPattern())) {
        return;
    }
    // The time is taken after the pattern filter, so a code that is not shown does not lengthen
    // the life of the tip before it.
    m_lastStatusTipTime = now;
    showProcessStatusTip(nlmain::scanStatusText(code), m_scanTipTimings.statusTipMs);
}

void NlMainWindow::slotCollageError()
{
    slotScanStatusMessage(1, nlmain::kStatusStitchError);
}

void NlMainWindow::slotScanStatusTimeout()
{
    if (m_processStatusTipLabel != nullptr) {
        m_processStatusTipLabel->hide();
    }
    NL_INFO << "timer stop";
    // A QTimer goes on firing unless it is single-shot, so it is stopped here once the label is
    // hidden.
    if (m_processStatusTipTimer != nullptr) {
        m_processStatusTipTimer->stop();
    }
}

void NlMainWindow::retranslateStatusTip()
{
    if (m_processStatusTipLabel == nullptr || !m_processStatusTipLabel->isVisible()) {
        return;
    }
    const QString text = nlmain::scanStatusText(m_lastStatusCode);
    // The last code may have no text while an older tip is still on screen; that tip then keeps
    // its wording instead of going blank.
    if (!text.isEmpty()) {
        m_processStatusTipLabel->setText(text);
    }
}

void NlMainWindow::slotShowFewMarkersTip()
{
    if (scanState() == ScanManager::kStateScanning) {
        showProcessStatusTip(nlmain::scanStatusText(nlmain::kStatusFewMarkers), m_scanTipTimings.fewMarkersTipMs);
    }
}

// Counterpart of the few-markers tip, for the preview instead of the scan. The two ratios are
// classed first and then turned into text; an empty text means there is nothing to warn of.
void NlMainWindow::slotCameraExposureWraning(float overRatio, float underRatio)
{
    if (scanState() != ScanManager::kStatePreview) {
        return;
    }
    const QString text = nlmain::exposureWarningText(nlmain::exposureWarning(overRatio, underRatio));
    if (!text.isEmpty()) {
        showProcessStatusTip(text, nlmain::exposureTipMs(currentScanPattern(), m_scanTipTimings));
    }
}

// The four key and postprocess slots below end here. They differ in position, not in duration.
void NlMainWindow::showKeyTip(const QString& text, int position)
{
    NlToast::showToast(text, centralWidget(), position, m_scanTipTimings.keyTipMs);
}

void NlMainWindow::slotKeyScanStatusTip(QString text)
{
    showKeyTip(text, nlmain::kKeyTipToastPosition);
}

void NlMainWindow::slotKeyExposureTip(QString text)
{
    showKeyTip(text, nlmain::kKeyTipToastPosition);
}

void NlMainWindow::slotKeyDepthGainTip(QString text)
{
    showKeyTip(text, nlmain::kKeyTipToastPosition);
}

void NlMainWindow::slotPostprocessTip(QString text)
{
    showKeyTip(text, nlmain::kPostprocessToastPosition);
}

// The far/near notice waits for the camera to settle, then a little more;
// both waits run on timers so the window keeps drawing meanwhile.
void NlMainWindow::slotSwitchCameraFinish(bool ok)
{
    QPointer<NlMainWindow> self(this);
    // With this as the context object Qt drops the timer when the window is destroyed; the
    // QPointer test inside is a second guard.
    QTimer::singleShot(m_scanTipTimings.cameraSwitchSettleMs, this, [self, ok] {
        if (!ok || self == nullptr) {
            return;
        }
        // The -1 gives farNearCameraText() a defined value when nothing could be read. A failed
        // read is logged but does not end the slot; an empty text does.
        int state = -1;
        // A reader set on the window takes precedence over the camera manager. With neither, the
        // read counts as failed.
        const bool read = self->m_farNearReader ? self->m_farNearReader(&state)
                          : self->m_services.cameraManager != nullptr
                              ? self->m_services.cameraManager->getFarNearStatus(&state)
                              : false;
        if (!read) {
            NL_INFO << "Failed to obtain camera far and near status";
        }
        NL_INFO << "[main window] FarNearState " << state;
        const QString text = nlmain::farNearCameraText(state);
        if (text.isEmpty()) {
            NL_INFO << "Failed to get farNearCameraState";
            return;
        }
        QTimer::singleShot(self->m_scanTipTimings.cameraNoticeDelayMs, self, [self, text] {
            if (self != nullptr) {
                self->showStatusTip(text, self->m_scanTipTimings.cameraNoticeMs);
            }
        });
    });
}

void NlMainWindow::slotStopUpdateRGBAndIRImage()
{
    if (m_depthCameraView != nullptr) {
        m_depthCameraView->setImageUpdatePaused(true);
    }
    if (m_rgbCameraView != nullptr) {
        m_rgbCameraView->setImageUpdatePaused(true);
    }
}

void NlMainWindow::slotStartUpdateRGBAndIRImage()
{
    if (m_depthCameraView != nullptr) {
        m_depthCameraView->setImageUpdatePaused(false);
    }
    if (m_rgbCameraView != nullptr) {
        m_rgbCameraView->setImageUpdatePaused(false);
    }
}

// The histogram arrives by value and is moved on, so it must not be used after this call. Without
// the gauge it is dropped.
void NlMainWindow::slotDepthImageChange(std::vector<int> histogram, QString pattern, QString accuracy, QString mode,
                                        QString object)
{
    if (m_distanceStatus != nullptr) {
        m_distanceStatus->updateDepthHistogram(std::move(histogram), pattern, accuracy, mode, object);
    }
}

void NlMainWindow::refreshDistanceGauge()
{
    if (m_distanceStatus != nullptr) {
        m_distanceStatus->updateScaleLabels();
    }
}

void NlMainWindow::showGuideEnPreviewtGuide()
{
    if (m_modelColorBtn != nullptr) {
        setModelColorChecked(m_modelColorFlag);
    }
}

// ---- continued scans and scans on a marker framework

void NlMainWindow::slotGoOnScan(std::shared_ptr<nl::ProjectNode> node)
{
    // The save comes before the node is examined, so the project is saved even when the node is
    // not a scan and nothing else happens.
    if (NaloProjectManager* manager = currentProjectManager()) {
        manager->saveProject();
    }
    auto sub = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
    ScanManager* scan = m_services.scanManager;
    if (!sub || scan == nullptr) {
        return;
    }
    // The flag goes up before the work mode is switched, so code run by the switch already sees a
    // continued scan.
    scan->m_goOnScan.store(true);
    switchWorkMode(NaloFrame::WORK_MODE_SCAN);
    scan->setGoOnScan(sub);
}

void NlMainWindow::slotUseFrameworkScan(QString, std::shared_ptr<void> node)
{
    // A static cast from void checks nothing: the sender must have put a ProjectNode pointer into
    // the shared pointer, or the calls below work on the wrong type.
    auto projectNode = std::static_pointer_cast<nl::ProjectNode>(node);
    NaloProjectManager* manager = currentProjectManager();
    if (!projectNode || manager == nullptr) {
        return;
    }
    NaloDocument* document = manager->findDocument(projectNode);
    // A document that is not open yet is loaded, then looked up again, because loadDocument() is
    // used here just for success or failure.
    if (document == nullptr && manager->loadDocument(projectNode)) {
        document = manager->findDocument(projectNode);
    }
    auto* scanDocument = dynamic_cast<ScanDocument*>(document);
    // The cast of a null document is null too, so this one test covers a failed load and a
    // document of another kind.
    if (scanDocument == nullptr) {
        return;
    }
    nl::MarkerFramework frames;
    scanDocument->frameIndexList(frames);
    if (m_services.scanManager != nullptr) {
        m_services.scanManager->setDocumentScanInfo(frames);
    }
    if (m_scanPanel != nullptr) {
        // The marker frames and the panel mode are set before the scan action is triggered,
        // because slots connected directly to it run inside trigger().
        m_scanPanel->setPanelMode(3);
    }
    if (QAction* scanFunction = action(ACTION_FUNC_SCAN)) {
        scanFunction->trigger();
    }
}

// ---- automatic turntable shots

void NlMainWindow::slotEnterAutoShot()
{
    enableAction(ACTION_TABLE_SET, false);
    enableAction(ACTION_HUMAN_TABLE_SET, false);
    PartManagement::instance()->setAutoShotActive(true);
    PartManagement::instance()->setAutoShotRequested(true);
}

void NlMainWindow::slotExitAutoShot()
{
    // The table settings come back by connection, not simply on: a table unplugged during the
    // automatic shots leaves its action disabled.
    enableAction(ACTION_TABLE_SET, m_tableConnected);
    enableAction(ACTION_HUMAN_TABLE_SET, m_humanTableConnected);
    if (m_autoTableDialog != nullptr && m_autoTableDialog->isVisible()) {
        m_autoTableDialog->hide();
    }
    PartManagement::instance()->setAutoShotActive(false);
}
