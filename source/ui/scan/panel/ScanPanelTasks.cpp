// The scan panel's settings push and its background tasks: the push's
// inputs read on the GUI thread, the road a push takes (worker, waiting
// dialog or directly), the calls a push posts back, the waiting-dialog
// tasks of the other parts, the zoom task, the follow-up of a work-mode
// change and the scanner restart after the camera error dialog.

#include "ScanPanel.h"

#include "AdjustWidgetSet.h"
#include "CameraManager.h"
#include "MainActionIds.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlComboBox.h"
#include "NlMessageBox.h"
#include "NlTipButton.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanModeFollowUp.h"
#include "ScanSettingRules.h"
#include "ScanSettingsPush.h"
#include "WaitingDialog.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

namespace panelpush {

// The per-user folder the camera parameter text is copied to.
QString cameraParamCopyPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // An empty string is the answer both when no config location is known and when the folder
    // cannot be made. mkpath also succeeds for a folder that already exists, so later calls pass
    // here too.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return QString();
    }
    return folder + QStringLiteral("/camparam.yaml");
}

} // namespace panelpush


// Makes the push object on first use and hands out the same one afterwards. A worker that comes
// first waits until the panel's thread has made it, so that thread must be running an event loop
// then.
ScanSettingsPush* ScanPanel::settingsPusher()
{
    if (m_settingsPush) {
        return m_settingsPush;
    }
    if (QThread::currentThread() != thread()) {
        // Made on the panel's thread, which answers from its event loop.
        ScanSettingsPush* made = nullptr;
        // The thread test above has to come first, since a blocking queued call to one's own
        // thread would deadlock. Because the call returns only after the lambda ran, capturing the
        // local pointer by reference is fine.
        QMetaObject::invokeMethod(
            this, [this, &made] { made = settingsPusher(); }, Qt::BlockingQueuedConnection);
        return made;
    }
    // A child of the panel: its destructor waits for every push it started.
    m_settingsPush = new ScanSettingsPush(cameraManager(), m_scanManager, this);
    ScanSettingsPush* push = m_settingsPush;
    // The panel is the receiver or context of all these connections, so a signal emitted on a
    // worker is queued to the panel's thread and the widgets are touched only there.
    connect(push, &ScanSettingsPush::sigDistanceLimits, this, &ScanPanel::applyDistanceLimits);
    connect(push, &ScanSettingsPush::sigChangeAccStart, this, &ScanPanel::sigChangeAccStart);
    connect(push, &ScanSettingsPush::sigTurntableKind, this, &ScanPanel::applyTurntableKind);
    connect(push, &ScanSettingsPush::sigSetParam, this, &ScanPanel::sigSetParam);
    connect(push, &ScanSettingsPush::sigChangeExposureRange, this, [this] {
        emit sigChangeExposureRange();
        emit sigExposureLimitsChanged();
    });
    connect(push, &ScanSettingsPush::sigSetDepthCameraGain, this, &ScanPanel::sigSetDepthCameraGain);
    connect(push, &ScanSettingsPush::sigParamUpdateEnd, this, &ScanPanel::sigParamUpdateEnd);
    connect(push, &ScanSettingsPush::sigChangeAccEnd, this, &ScanPanel::sigChangeAccEnd);
    connect(push, &ScanSettingsPush::sigPushFinished, this, &ScanPanel::finishSettingsPush);
    connect(push, &ScanSettingsPush::sigPushRefused, this, [this] { reportRefusedSettings(); });
    return push;
}

// Must run on the panel's thread, because it reads widgets. It gathers everything into one value,
// so that a push can run on a worker without coming back for the panel's state.
ScanPushInput ScanPanel::settingsSnapshotHere(bool accuracyChanged, bool modeChanged, bool objectChanged)
{
    ScanPushInput in;
    // A failed read does not end the snapshot; it is recorded in settingsRead and the remaining
    // fields are still filled.
    in.settingsRead = readCurrentSettings(in.pattern, in.accuracy, in.alignment, in.object);
    in.accuracyChanged = accuracyChanged;
    in.alignmentChanged = modeChanged;
    in.objectChanged = objectChanged;
    in.registState = registState;
    in.continueScanPending = continueScanPending;
    in.deviceType = deviceType;
    in.deviceSubType = deviceSubType;
    // Has to come before the distance block, which tests hasEntry and uses the entry's zmin and
    // zmax; no other line here sets them.
    settingsPusher()->readDevice(in);

    const std::shared_ptr<ScanManager> scan = scanManager();
    if (in.hasEntry && scan) {
        NaloProjectManager* projects = scan->workProjectManager();
        const std::shared_ptr<nl::NaloProject> project = projects ? projects->project() : nullptr;
        if (project) {
            // Reached only with a device entry, a scan manager and a project; otherwise the flag
            // and both distances keep their initial values.
            in.hasStoredDistances = true;
            in.storedLow = project->scanSceneInt("scanningDistanceLow", in.entry.zmin);
            in.storedHigh = project->scanSceneInt("scanningDistanceHigh", in.entry.zmax);
        }
    }
    if (registState == 3 && !continueScanPending && scan) {
        NaloProjectManager* library = scan->globalMarkerProjectManager();
        // qobject_cast gives null for a null pointer as well as for another document type, so in
        // either case libraryMarkers is left as it was.
        if (auto* document = qobject_cast<ScanDocument*>(library ? library->currentDocument() : nullptr)) {
            document->frameIndexList(in.libraryMarkers);
        }
    }
    if (NaloScanConfig::getDisplayY8Y8Image()) {
        in.cameraParamCopyPath = panelpush::cameraParamCopyPath();
    }
    // Every snapshot clears the count, including those taken for the zoom task and for
    // updateScanParamThreshold.
    pendingSettingChanges = 0;
    return in;
}

// Gives the same snapshot from either thread: directly on the panel's thread, otherwise by
// blocking the worker until the panel's thread has filled the local value.
ScanPushInput ScanPanel::settingsSnapshot(bool accuracyChanged, bool modeChanged, bool objectChanged)
{
    if (QThread::currentThread() == thread()) {
        return settingsSnapshotHere(accuracyChanged, modeChanged, objectChanged);
    }
    // On a worker (the pattern change): the GUI thread sits in the waiting
    // dialog's event loop and reads the widgets for it.
    ScanPushInput in;
    QMetaObject::invokeMethod(
        this, [&] { in = settingsSnapshotHere(accuracyChanged, modeChanged, objectChanged); },
        Qt::BlockingQueuedConnection);
    return in;
}

// Picks one of three roads. With the main window hidden or the scan action unchecked the push
// starts in the background; inside a pattern change it runs on the calling thread; otherwise it
// runs behind a waiting dialog.
void ScanPanel::applyScanSettings(bool accuracyChanged, bool modeChanged, bool objectChanged)
{
    ScanSettingsPush* push = settingsPusher();
    // Everything the road and the push depend on is read on the GUI thread
    // (from a worker inside the pattern change, the GUI thread sits in the
    // waiting dialog's event loop and answers).
    ScanPushInput input;
    bool background = false;
    bool direct = false;
    // Captures by reference, which holds because both ways of calling it below return only after
    // it has finished. The timer is stopped in the same step, before the snapshot is taken.
    auto read = [&] {
        grayFactorTimer.stop();
        input = settingsSnapshotHere(accuracyChanged, modeChanged, objectChanged);
        QWidget* main = window();
        QAction* scanItem = action(nlaction::ACTION_FUNC_SCAN);
        background = !main || !main->isVisible() || !scanItem || !scanItem->isChecked();
        direct = applyingPattern;
    };
    if (QThread::currentThread() == thread()) {
        read();
    } else {
        QMetaObject::invokeMethod(this, read, Qt::BlockingQueuedConnection);
    }

    // Tested before the direct road, so a pattern change made while the main window is hidden
    // still goes to start(). The outcome is not read here; a refusal on this road is shown through
    // the sigPushRefused connection.
    if (background) {
        settingsFuture = push->start(input);
        return;
    }
    if (direct) {
        // Inside the pattern change, which already shows its dialog.
        if (!push->run(input).ok()) {
            // From a worker this is queued, so the message box opens on the GUI thread and the
            // worker does not wait for it.
            QMetaObject::invokeMethod(this, [this] { reportRefusedSettings(); });
        }
        return;
    }
    WaitingDialog dialog(this, QString());
    // The lambda holds its own copy of the input. A false result covers a push that was refused as
    // well as one that threw.
    if (!NaloUtil::asyncProcessing(&dialog, [push, input](WaitingDialog*) { return push->run(input).ok(); })) {
        reportRefusedSettings();
    }
}

// Runs the push on the calling thread with neither dialog nor message, so telling the user about a
// false result is left to the caller.
bool ScanPanel::updateScanParamThreshold(bool accuracyChanged, bool modeChanged, bool objectChanged)
{
    ScanSettingsPush* push = settingsPusher();
    return push->run(settingsSnapshot(accuracyChanged, modeChanged, objectChanged)).ok();
}

void ScanPanel::applyDistanceLimits(int lowest, int highest, int low, int high, int minGap)
{
    if (!distanceWidget) {
        return;
    }
    // The outer limits go in before the two values, so the values are set against the new range.
    // In the other order, a widget that clamps would cut them to the old one.
    distanceWidget->setMinValue(lowest);
    distanceWidget->setMaxValue(highest);
    distanceWidget->setLowValue(low);
    distanceWidget->setHighValue(high);
    distanceWidget->setMinGap(minGap);
}

// Calls the switch slot only when the present mode differs from the wanted one: on entering
// outside single-shot mode, or on leaving while in it. The row and the enter or exit signal follow
// on every call.
void ScanPanel::applyTurntableKind(bool enter)
{
    if (enter) {
        if (isSingleShotMode()) {
            // The start button follows the action's changed signal.
            if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
                start->setChecked(false);
            }
        } else {
            slotScanSwitchActionTriggered();
        }
    } else if (isSingleShotMode()) {
        slotScanSwitchActionTriggered();
    }
    if (turntableRow) {
        turntableRow->setVisible(enter);
    }
    if (enter) {
        emit sigEnterAutoShot();
    } else {
        emit sigExitAutoShot();
    }
}

// Matters only while a continued scan is pending: it triggers the preview and then locks the
// settings. The flag is read here but not cleared.
void ScanPanel::finishSettingsPush(const ScanPushResult& result)
{
    (void)result;
    if (!continueScanPending) {
        return;
    }
    if (QAction* preview = action(nlaction::ACTION_SCAN_PREVIEW)) {
        preview->trigger();
    }
    setSettingsEnabled(false);
    if (pointSpacingHolder) {
        pointSpacingHolder->setEnabled(false);
    }
    // Framework alignment with registState 3 keeps the pattern choice open. This has to follow
    // setSettingsEnabled(false), which could otherwise lock these widgets again.
    if (getAlignmentData() == scansettings::kAlignFramework && registState == 3) {
        // The list type is spelled out because the three pointers have different classes, from
        // which no common element type could be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{patternCombo, patternLabel, patternHelp}) {
            if (w) {
                w->setEnabled(true);
            }
        }
    }
}

// Opens a message box, so it must run on the GUI thread; the direct road in applyScanSettings
// posts it there for that reason.
void ScanPanel::reportRefusedSettings()
{
    NlMessageBox::warning(this, tr("扫描设置"), tr("扫描仪未接受当前扫描设置，请更换设置后重试。"));
}

// Returns false without a camera manager, otherwise the result of the stream restart. The restart
// and the pause after it both run on the worker.
bool ScanPanel::runStreamModeSwitchTask(int alignmentData, int width, int height)
{
    CameraManager* camera = cameraManager();
    const std::shared_ptr<ScanManager> scan = scanManager();
    if (!camera) {
        return false;
    }
    WaitingDialog dialog(this, QString());
    return NaloUtil::asyncProcessing(&dialog, [camera, scan, alignmentData, width, height](WaitingDialog*) {
        // Alignment 0 asks for stream mode 4 and any other value for 5, so alignment 2 gives 5.
        const bool switched = camera->restartScannerStream(alignmentData != 0 ? 5 : 4, width, height);
        // Unless the scan is in preview, the restarted stream is paused again. This also happens
        // without a scan manager and after a failed restart, and it does not change the returned
        // result.
        if (!scan || scan->currentState() != ScanManager::kStatePreview) {
            camera->pauseStream(false, 0);
        }
        return switched;
    });
}

void ScanPanel::runLeaveScanModeTask()
{
    const std::shared_ptr<ScanManager> scan = scanManager();
    if (!scan) {
        return;
    }
    WaitingDialog dialog(this, QString());
    // The captured shared pointer keeps the scan manager alive until the worker is done with it.
    NaloUtil::asyncProcessing(&dialog, [scan](WaitingDialog*) {
        scan->exitScanPanel();
        return true;
    });
}

void ScanPanel::runPatternChangeTask(std::function<void()> applyPattern)
{
    WaitingDialog dialog(this, tr("扫描模式切换中，请耐心等待"));
    NaloUtil::asyncProcessing(&dialog, [applyPattern](WaitingDialog*) {
        // Calling an empty std::function would throw, so it is skipped and the task still counts
        // as done.
        if (applyPattern) {
            applyPattern();
        }
        return true;
    });
}

bool ScanPanel::runContinueScanRestoreTask(std::function<bool()> restore)
{
    WaitingDialog dialog(this, QString());
    // A restore that throws counts as failed (asyncProcessing gives false).
    return NaloUtil::asyncProcessing(&dialog, [restore](WaitingDialog*) { return restore && restore(); });
}

void ScanPanel::startZoomTask()
{
    ScanSettingsPush* push = settingsPusher();
    // All three change flags are false, as a zoom alters neither accuracy, mode nor object.
    push->startExposureRefresh(settingsSnapshot(false, false, false));
}

void ScanPanel::scheduleWorkModeFollowUp()
{
    const std::shared_ptr<ScanManager> scan = scanManager();
    // The follow-up is held back only while m_goOnScan is set; without a scan manager it is still
    // scheduled.
    if (scan && scan->m_goOnScan.load()) {
        return;
    }
    scheduleModeFollowUp(window(), action(nlaction::ACTION_FUNC_SCAN), nlaction::ACTION_FUNC_SCAN);
}

void ScanPanel::restartCameraAfterError()
{
    qInfo() << "ScanPanel::slotCameraCheckTimeout, reboot camera now!";
    // The restart runs on the calling thread with no waiting dialog, so the caller is held until
    // restartDevice returns.
    if (CameraManager* camera = cameraManager()) {
        camera->restartDevice(0);
    }
    qInfo() << "ScanPanel::slotCameraCheckTimeout, reboot camera ok";
}
