// The scan panel's device status: the connection row and status bar as the
// scanner connects and goes, and the periodic checks while it is connected
// or streaming (device picture, temperature, frame rate, camera, disk).
#include "ScanPanel.h"

#include "AdjustWidgetSet.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "MainActionIds.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlTipButton.h"
#include "PropertyValue.h"
#include "ScanManager.h"
#include "ScanPanelDeviceRules.h"
#include "ScanPanelLook.h"
#include "ScanSettingRules.h"
#include "SwitchButton.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// The device series is compared for equality, not as a bit mask; this one gives the name label the
// "long" type property on connect.
constexpr int kLongNameSeries = 0xF0000;
// For a scanner of this series onDeviceReady() leaves registState as it was instead of setting it
// to 1.
constexpr int kNoRegistSeries = 0x100000;
constexpr const char* kConnectTipPicture = ":/res/icon/tip/connectTip.png";
constexpr const char* kTipStyle22 =
    "QLabel{background-color: #3d3d3d; color: #FFFFFF; font-size: 22px;font-weight: bold;}";

// Status-bar states (ScannerLinkState).
constexpr int kLinkAbsent = 0;
constexpr int kLinkConnecting = 1;
constexpr int kLinkConnected = 2;

// Accepts null, so callers can pass widgets that may not have been built.
void enableWidget(QWidget* widget, bool on)
{
    if (widget != nullptr) {
        widget->setEnabled(on);
    }
}

} // namespace

// ---- seams

void ScanPanel::setDeviceProbe(DeviceProbe probe)
{
    // Kept as given, even when only some members are set; deviceProbe() fills the gaps on each
    // call, so a caller can replace a single reading and leave the rest to the camera.
    m_deviceProbe = std::move(probe);
}

void ScanPanel::setDeviceStatusHost(DeviceStatusHost host)
{
    m_deviceHost = std::move(host);
}

// Returns a copy of the installed probe with each empty member backed by the camera or the steady
// clock. The closures hold the camera pointer as it is at this call, which is why each check takes
// a new probe instead of storing one. m_deviceProbe itself stays unchanged.
ScanPanel::DeviceProbe ScanPanel::deviceProbe()
{
    DeviceProbe probe = m_deviceProbe;
    CameraManager* camera = cameraManager();
    if (!probe.receivedFrames) {
        // Without a camera the count reads 0, the same as a stream that has delivered nothing yet.
        probe.receivedFrames = [camera] { return camera != nullptr ? camera->getFrameErrorState() : 0; };
    }
    if (!probe.receiving) {
        probe.receiving = [camera] { return camera != nullptr && camera->isScannerReceiving(); };
    }
    if (!probe.usbSpeed) {
        // A nonzero status from getProperty() means failure; the output argument is then left
        // untouched, so callers must look at the result first.
        probe.usbSpeed = [camera](unsigned char& speed) {
            nl::PropertyValue value;
            if (camera == nullptr || camera->getProperty(2, 39, value, 0) != 0) {
                return false;
            }
            speed = value.bytes[0];
            return true;
        };
    }
    if (!probe.temperature) {
        probe.temperature = [camera](int& celsius) {
            nl::PropertyValue value;
            if (camera == nullptr || camera->getProperty(2, 11, value, 0) != 0) {
                return false;
            }
            celsius = value.int32Value();
            return true;
        };
    }
    if (!probe.restartScanner) {
        probe.restartScanner = [this] { restartCameraAfterError(); };
    }
    // A steady clock is needed because frame rates divide by the difference of two readings; a
    // change of the system time must not stretch or shrink it.
    if (!probe.clockMs) {
        probe.clockMs = [] {
            return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
        };
    }
    return probe;
}

void ScanPanel::showScannerStatus(int state, int mode, const QString& link)
{
    if (m_deviceHost.showScanner) {
        m_deviceHost.showScanner(state, mode, link);
    }
}

void ScanPanel::showUsbToast(bool show)
{
    if (m_deviceHost.showUsbToast) {
        m_deviceHost.showUsbToast(show);
    }
}

QString ScanPanel::diskCheckFolder()
{
    // value(0) gives an empty string when the list of locations is empty, so the argument then
    // becomes "/Projects" instead of an out-of-range access.
    const QString projects = QDir::toNativeSeparators(
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + QStringLiteral("/Projects"));
    return NaloScanConfig::getSavePath(projects);
}

// ---- looks

void ScanPanel::onDeviceReady()
{
    // Runs at once from slotScannerConnect() and again from slotDevImageTimeout() when a late
    // picture arrives, so everything here must bear being repeated during one connection.
    connectState = scandevice::kConnected;
    if (tutorialHolder != nullptr) {
        tutorialHolder->hide();
    }
    connectTipText = tr("已连接");
    const int alignment = getAlignmentData();
    for (int id : {nlaction::ACTION_FILE_SAVE_SCAN_SETTINGS, nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS}) {
        if (QAction* a = action(id)) {
            // Alignment 0 or 1 enables both settings actions; any other value, such as 2, disables
            // them.
            a->setEnabled(alignment == 0 || alignment == 1);
        }
    }
    if (deviceType != kNoRegistSeries) {
        registState = 1;
    }
    updateConnectTip();
}

void ScanPanel::setDisconnectedLook()
{
    // The device picture of a scanner that went is no longer awaited: its
    // arrival would bring the connected look back.
    if (deviceImageTimer != nullptr) {
        deviceImageTimer->stop();
    }
    if (endAction != nullptr) {
        endAction->setShortcuts({});
    }
    // Pending work of the old connection is dropped here so that it does not carry over to the
    // next scanner.
    continueScanPending = false;
    connectState = scandevice::kDisconnected;
    connectTipText = tr("未连接...");
    if (connectTipLabel != nullptr) {
        connectTipLabel->setStyleSheet(QLatin1String(kTipStyle22));
        connectTipLabel->setText(connectTipText);
    }
    if (tutorialHolder != nullptr) {
        tutorialHolder->show();
    }
    if (deviceHolder != nullptr) {
        deviceHolder->hide();
    }
    if (tempRow != nullptr) {
        tempRow->hide();
    }
    for (int id : {nlaction::ACTION_FILE_SAVE_SCAN_SETTINGS, nlaction::ACTION_FILE_IMPORT_SCAN_SETTINGS}) {
        if (QAction* a = action(id)) {
            a->setEnabled(false);
        }
    }
    // Alignment 2 does not outlast the connection: the panel falls back to 0 and registState
    // returns to 1. The settings actions were already disabled above, whatever the alignment.
    if (getAlignmentData() == 2) {
        selectAlignmentData(0);
        registState = 1;
    }
}

// ---- connection

void ScanPanel::slotScannerConnectting(QString, QString, ConnectMode mode, QString, QString)
{
    // Only the look changes at this stage; serial, device type and connection mode are stored by
    // slotScannerConnect().
    connectState = scandevice::kConnecting;
    showScannerStatus(kLinkConnecting, static_cast<int>(mode), QString());
    connectTipText = tr("连接中...");
    updateConnectTip();
    if (deviceHolder != nullptr) {
        deviceHolder->hide();
    }
}

void ScanPanel::slotScannerConnect(QString, QString serial, ConnectMode mode, QString, QString)
{
    qInfo() << "ScanPanel::slotScannerConnect, start " << serial;
    // The serial comes first because series, subtype and picture path are all derived from it, and
    // later steps here, such as onDeviceReady() and the RGB camera signal, depend on the series.
    connectedSerialText = serial;
    deviceType = NaloScanGlobal::deviceSeriesFromSerial(serial);
    deviceSubType = NaloScanGlobal::deviceSubTypeFromSerial(serial);
    devicePicturePath = NaloScanGlobal::devicePictureFromSerial(serial);
    const scandevice::Timings timings = scandevice::Timings::current();
    // A missing picture does not hold up the connection. The repeating timer looks for the file
    // again on each timeout until slotDevImageTimeout() finds it or sees that the connection is
    // gone.
    if (!QFileInfo::exists(devicePicturePath)) {
        if (deviceImageTimer == nullptr) {
            deviceImageTimer = new QTimer(this);
            connect(deviceImageTimer, &QTimer::timeout, this, &ScanPanel::slotDevImageTimeout);
        }
        qInfo() << "timer start";
        deviceImageTimer->start(timings.devicePictureMs);
    }
    onDeviceReady();

    // Cleared for each connection, so the low-performance tip can be decided once more for this
    // scanner.
    lowPerfTipShown = false;
    lastFrameCount = 0;
    fpsText = QStringLiteral("--");
    updateConnectTip();

    connectMode = static_cast<int>(mode);
    unsigned char speed = 0;
    // The speed is read only in mode 0. A byte of 0 then gives "USB2.0" and shows the toast, a
    // nonzero byte gives "USB3.0", and a failed read gives plain "USB" without a toast. Mode 1
    // gives "Wi-Fi" whatever the speed.
    const bool speedRead = connectMode == 0 && deviceProbe().usbSpeed(speed);
    connectionText = scandevice::connectionText(connectMode, speedRead, speed);
    showUsbToast(scandevice::showsUsb2Toast(connectionText));

    if (tempValueLabel != nullptr) {
        tempValueLabel->setText(QStringLiteral("--"));
    }
    if (deviceTempTimer == nullptr) {
        deviceTempTimer = new QTimer(this);
        connect(deviceTempTimer, &QTimer::timeout, this, &ScanPanel::slotDevTempTimeout);
    }
    qInfo() << "device temp timer start";
    // Starts with the interval for the first reading; slotDevTempTimeout() changes to the regular
    // one when it fires.
    deviceTempTimer->start(timings.firstTemperatureMs);

    showScannerStatus(kLinkConnected, connectMode, connectionText);
    if (connectTypeLabel != nullptr) {
        connectTypeLabel->setText(connectionText);
        connectTypeLabel->setProperty("connectMode", scandevice::connectModeProperty(connectionText));
        // A style sheet that selects on a dynamic property is not evaluated again when the
        // property changes, so the label has to be repolished.
        scanpanel::repolish(connectTypeLabel);
    }

    std::shared_ptr<ScanManager> manager = scanManager();
    if (manager != nullptr) {
        manager->scannerConnect();
    }
    setUnPreviewState();
    // The scan type goes through the installed setter, or into the local member when there is
    // none. Either way it is set before sigChangeScanType, so listeners that ask for it get the
    // new value.
    if (m_scanTypeSet) {
        m_scanTypeSet(1);
    } else {
        m_scanTypeLocal = 1;
    }
    if (alignmentBlock != nullptr) {
        alignmentBlock->show();
    }
    emit sigChangeScanType();

    CameraManager* camera = cameraManager();
    if (camera != nullptr) {
        // The camera's own scan method replaces the panel's pattern before it is passed to the
        // manager and before the entries are rebuilt. With no camera, the pattern the panel
        // already held is passed on.
        scanPattern = camera->getScanMethod();
        rememberedPatternType1 = scanPattern;
    }
    if (manager != nullptr) {
        manager->setScanParam(QStringLiteral("scan_pattern"), QString::number(scanPattern),
                              scansettings::kParamDeviceType, 0);
    }
    refreshSettingsVisibility();
    emit sigUpdateScanSettingsUI();
    emit sigShowRGBCamera(deviceType != scansettings::kOwnDeviceType);
    setSettingsEnabled(true);

    rebuildPatternEntries();
    rebuildAccuracyEntries();
    rebuildAlignmentEntries();
    rebuildObjectEntries();
    if (textureButton != nullptr) {
        textureButton->setChoose(false);
    }
    emit sigModelColor(false);
    loadSceneFromProject();

    // With alignment 0 the settings are applied right away. Otherwise nothing is sent now and
    // three bits are marked in pendingSettingChanges, as against the three flags passed in the
    // first branch.
    if (getAlignmentData() == 0) {
        applyScanSettings(true, true, true);
    } else {
        pendingSettingChanges = 0x07;
    }

    if (camera != nullptr) {
        camera->setProperty(0, 10, nl::PropertyValue::fromInt32(1), 0);
        nl::ScannerInfo online;
        // Only the success of the query counts: the name shown is derived from the serial, and the
        // fetched info is not used. If it fails, the device row stays as it was.
        if (deviceNameLabel != nullptr && camera->getOnlineDeviceInfo(online, 0)) {
            deviceNameLabel->setText(NaloScanGlobal::modelNameFromSerial(serial));
            if (deviceHolder != nullptr) {
                deviceHolder->show();
            }
        }
        // A stream is opened only while no scan is in progress and workMode is at least 1, and the
        // preview follows only in mode 1 and only if the stream runs. So mode 0 opens nothing
        // here, and mode 2 opens a stream without a preview.
        if (currentScanState() == 0 && workMode >= 1) {
            const bool started = ensureScannerStream();
            if (started && workMode == 1) {
                startPreview();
            }
        }
    }
    qInfo() << "ScanPanel::slotScannerConnect, end " << connectMode;

    if (deviceNameLabel != nullptr) {
        deviceNameLabel->setProperty("type", deviceType == kLongNameSeries ? QStringLiteral("long")
                                                                           : QStringLiteral("normal"));
        scanpanel::repolish(deviceNameLabel);
    }
    // Comes after the general settings and the stream start, so no earlier step of this slot can
    // overwrite what the preset sets.
    if (workMode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        applyGlobalMarkerPreset();
    }
    if (QAction* design = action(nlaction::ACTION_FUNC_DESIGN)) {
        design->setEnabled(false);
    }
}

void ScanPanel::slotScannerDisconnect(QString name, QString serial, ConnectMode, QString, QString)
{
    qInfo() << "ScanPanel::slotScannerDisconnect, start " << name;
    // Device data is cleared before the scan is ended, so code reached from there already sees
    // series 0 and an empty serial. A late picture timeout also finds the empty serial and stops
    // its timer.
    deviceType = 0;
    devicePicturePath = QLatin1String(kConnectTipPicture);
    connectedSerialText.clear();

    // A scan running when the scanner goes ends through its usual road, so
    // what was scanned is kept.
    endScanAfterDisconnect();

    if (deviceTempTimer != nullptr && deviceTempTimer->isActive()) {
        deviceTempTimer->stop();
    }
    setDisconnectedLook();
    stopFpsAndCameraCheck();

    showUsbToast(false);
    connectionText.clear();
    // connectMode still holds the mode stored at connect; the mode passed to this slot is not
    // used.
    showScannerStatus(kLinkAbsent, connectMode, QString());

    if (std::shared_ptr<ScanManager> manager = scanManager()) {
        manager->scannerDisconnect();
    }
    setDisButtonState();
    // The settings are left expanded and visible but disabled, so they can still be seen without a
    // scanner.
    if (expandButton != nullptr) {
        expandButton->setChoose(true);
    }
    if (settingsBlock != nullptr) {
        settingsBlock->show();
    }
    if (textureRow != nullptr) {
        textureRow->show();
    }
    setSettingsEnabled(false);
    setClearPlaneRowEnabled(false);
    setCubeFilterRowEnabled(false);
    if (distanceWidget != nullptr) {
        distanceWidget->setEnabled(false);
    }
    enableWidget(distanceLabel, false);
    enableWidget(distanceHelp, false);
    qInfo() << "ScanPanel::slotScannerDisconnect, end " << serial;
}

// Returns true when a scanner stream is running on return, whether it ran before or was started
// here, so it can be called repeatedly. It refuses without a camera or serial, or while a scan is
// in progress.
bool ScanPanel::ensureScannerStream()
{
    CameraManager* camera = cameraManager();
    if (camera == nullptr || connectedSerial().isEmpty() || currentScanState() != 0) {
        return false;
    }
    if (camera->isStreamStarted()) {
        return true;
    }
    // The format is set before the stream is started. startStream() reports success as 0, hence
    // the comparison.
    camera->setScannerStreamFormat(1, 1600, 1200);
    return camera->startStream(0, true, true, true, -10.0f, 0, 640, 480) == 0;
}

void ScanPanel::slotScannerOffline(QString, QString, ConnectMode, QString, QString)
{
    // Much lighter than slotScannerDisconnect(): the look, toast and status bar change, but no
    // scan is ended here, the manager is not told, and the stored serial and device type remain.
    setDisconnectedLook();
    showUsbToast(false);
    showScannerStatus(kLinkAbsent, connectMode, QString());
}

// ---- periodic checks

void ScanPanel::slotDevImageTimeout()
{
    // The timer repeats, so it has to end itself when the connection it was started for is no
    // longer there.
    if (connectedSerialText.isEmpty() || connectState != scandevice::kConnected) {
        if (deviceImageTimer != nullptr) {
            deviceImageTimer->stop();
        }
        return;
    }
    devicePicturePath = NaloScanGlobal::devicePictureFromSerial(connectedSerialText);
    if (QFileInfo::exists(devicePicturePath)) {
        qInfo() << "timer stop";
        if (deviceImageTimer != nullptr) {
            deviceImageTimer->stop();
        }
        // Repeats the connected look, now that devicePicturePath names an existing file.
        onDeviceReady();
    }
}

void ScanPanel::slotDevTempTimeout()
{
    const scandevice::Timings timings = scandevice::Timings::current();
    // The first timeout is recognised by its interval. Setting the new interval on the active
    // timer restarts it, so the next reading comes one regular period from now; later timeouts
    // skip this.
    if (deviceTempTimer != nullptr && deviceTempTimer->interval() == timings.firstTemperatureMs) {
        deviceTempTimer->setInterval(timings.temperatureMs);
    }
    int celsius = 0;
    // A failed reading keeps the last text. The row is shown regardless, so until the first good
    // reading it displays the "--" set at connect.
    if (!deviceProbe().temperature(celsius)) {
        qDebug() << "get CPU TEMPERATURE error";
    } else if (tempValueLabel != nullptr) {
        tempValueLabel->setText(scandevice::temperatureText(celsius));
    }
    if (tempRow != nullptr) {
        tempRow->show();
    }
}

void ScanPanel::slotStartStream(StreamType mode)
{
    // Calibration streams get neither a frame rate nor the camera check.
    if (mode == CalibrationStream) {
        return;
    }
    const scandevice::Timings timings = scandevice::Timings::current();
    if (fpsTimer == nullptr) {
        fpsTimer = new QTimer(this);
        connect(fpsTimer, &QTimer::timeout, this, &ScanPanel::slotFpsTimeout);
    }
    // Calling start() on a running timer restarts it, so a new stream gets a full period before
    // its first rate.
    fpsTimer->start(timings.frameRateMs);
    const DeviceProbe probe = deviceProbe();
    // Count and time are taken together as the baseline of the first rate, so frames counted
    // before this stream start are left out.
    lastFrameCount = probe.receivedFrames();
    lastFrameCountMs = probe.clockMs();
    if (cameraCheckTimer == nullptr) {
        cameraCheckTimer = new QTimer(this);
        // Single shot: each stream start is checked once, and slotCameraCheckTimeout() does not
        // have to stop the timer.
        cameraCheckTimer->setSingleShot(true);
        connect(cameraCheckTimer, &QTimer::timeout, this, &ScanPanel::slotCameraCheckTimeout);
    }
    qInfo() << "timer start";
    cameraCheckTimer->start(timings.cameraCheckMs);
}

// Shared by stream stop and disconnect. Both timers are created on the first stream start, so
// either may still be null here.
void ScanPanel::stopFpsAndCameraCheck()
{
    if (fpsTimer != nullptr) {
        fpsTimer->stop();
    }
    lastFrameCount = 0;
    if (cameraCheckTimer != nullptr) {
        qInfo() << "timer stop";
        cameraCheckTimer->stop();
    }
}

void ScanPanel::slotStopStream()
{
    stopFpsAndCameraCheck();
    fpsText = QStringLiteral("--");
    updateConnectTip();
}

void ScanPanel::slotFpsTimeout()
{
    const DeviceProbe probe = deviceProbe();
    const int count = probe.receivedFrames();
    const qint64 now = probe.clockMs();
    // Uses the time that really passed instead of the nominal timer period, so a late timeout does
    // not inflate the rate. 15 new frames in 1500 ms give 10.0. The difference is capped at
    // INT_MAX before it is narrowed to int.
    const double rate =
        scandevice::frameRate(count, lastFrameCount, static_cast<int>(std::min<qint64>(now - lastFrameCountMs, INT_MAX)));
    fpsText = scandevice::frameRateText(rate);
    const scandevice::LowPerfTip tip = scandevice::lowPerformanceTip(
        lowPerfTipShown, scanPattern, NaloScanConfig::getEnvironmentCheckResult(), rate);
    // Undecided leaves the question open for the next timeout, for example while no rate is known.
    // Any other result, None included, settles it until the next connect, so a rate that drops
    // later raises no tip.
    if (tip != scandevice::LowPerfTip::Undecided) {
        lowPerfTipShown = true;
        if (tip == scandevice::LowPerfTip::Environment) {
            emit sigLowFerforTips(true);
        } else if (tip == scandevice::LowPerfTip::LowRate) {
            emit sigLowFerforTips(false);
        }
    }
    // The baseline moves on even when no rate could be computed. If the counter restarted at a
    // lower value, this round shows "--" and the next one measures from the new count.
    lastFrameCount = count;
    lastFrameCountMs = now;
    updateConnectTip();
}

void ScanPanel::slotCameraCheckTimeout()
{
    qInfo() << "ScanPanel::slotCameraCheckTimeout";
    const DeviceProbe probe = deviceProbe();
    // A stream paused or stopped since (its frame count starts again at 0)
    // is no camera fault: its stop reaches the panel queued, after this check.
    if (connectState != scandevice::kConnected || probe.receivedFrames() > 0 || !probe.receiving()) {
        return;
    }
    qInfo() << "ScanPanel::slotCameraCheckTimeout, get frame error, should reboot the camera";
    CommonDialog dialog(0, 3, tr("相机异常"), tr("获取相机信息失败,需重新启动扫描仪"), QString(), tr("确定"), QString(),
                        window());
    dialog.setObjectName(QStringLiteral("cameraErrorDialog"));
    // exec() runs a nested event loop, so the connection may change while the dialog is open. The
    // restart uses the probe taken before it, and only a click result of 1 triggers it.
    dialog.exec();
    if (dialog.clickResult == 1) {
        probe.restartScanner();
    }
}

void ScanPanel::slotSetGrayFactorTimeout()
{
    // Sends the value grayFactor holds at the time of this call.
    if (CameraManager* camera = cameraManager()) {
        camera->applyStreamFormatMode(grayFactor);
    }
}

void ScanPanel::startDiskSpaceCheck()
{
    // An id of 0 means no timer is running, which makes repeated starts harmless. startTimer()
    // also returns 0 on failure, so a later call can try again.
    if (m_timerIdCheckDiskSpace == 0) {
        m_timerIdCheckDiskSpace = startTimer(scandevice::Timings::current().diskSpaceMs, Qt::CoarseTimer);
    }
}

void ScanPanel::stopDiskSpaceCheck()
{
    if (m_timerIdCheckDiskSpace != 0) {
        killTimer(m_timerIdCheckDiskSpace);
        m_timerIdCheckDiskSpace = 0;
    }
}

void ScanPanel::timerEvent(QTimerEvent* event)
{
    // Timer events that are not the disk check belong to the base class and must be passed on. The
    // test for 0 keeps an idle check from matching any event.
    if (event->timerId() != m_timerIdCheckDiskSpace || m_timerIdCheckDiskSpace == 0) {
        QScrollArea::timerEvent(event);
        return;
    }
    qDebug() << "m_timerIdCheckDiskSpace";
    // Unknown free space is reported as -1 and does not end the scan; the check simply runs again
    // at the next timeout.
    if (!scandevice::endsScanForDiskSpace(scandevice::freeDiskBytes(diskCheckFolder()))) {
        return;
    }
    // One warning: the check stops while it is shown and the scan ends.
    stopDiskSpaceCheck();
    CommonDialog dialog(0, 2, tr("空间不足"),
                        tr("当前磁盘可用空间不足，若需要继续使用，请先清理磁盘空间或更换保存路径"), QString(),
                        tr("确定"), QString(), window());
    dialog.setObjectName(QStringLiteral("diskSpaceDialog"));
    dialog.exec();
    // The action is looked up after the dialog closes, because the scan may have ended in the
    // meantime. Triggering it ends the scan the way a user would, and an action that is absent or
    // disabled is left alone.
    if (QAction* end = action(nlaction::ACTION_SCAN_END); end != nullptr && end->isEnabled()) {
        end->activate(QAction::Trigger);
    }
}

// ---- zoom, frame tip, accessories, tutorial, panel events

void ScanPanel::slotCameraZoomChanged(float)
{
    // The zoom value from the signal is ignored; it only sets off the zoom task.
    startZoomTask();
}

void ScanPanel::slotSetScanTipFrames(int frames, bool show)
{
    // The reported count is kept in any case, but listeners get 0 while no scan is in progress: 12
    // frames in state 0 store 12 and emit 0.
    m_framesReported = frames;
    emit sigSetScanTipFrames(currentScanState() != 0 ? frames : 0, show);
}

void ScanPanel::slotPartDisconnect(QString, QString, PartManagement::AccessoriesType type)
{
    // Losing a dual-axis turntable is handled like a finished turn; other accessories need nothing
    // here.
    if (type == PartManagement::kDualAxisTurntable) {
        slotAutoTurnFinished();
    }
}

void ScanPanel::slotAutoTurnFinished()
{
    if (QAction* start = action(nlaction::ACTION_SCAN_START)) {
        start->setChecked(false);
    }
    // Called directly because setChecked() does not emit triggered(); it also runs when the start
    // action is absent.
    slotStartScanActionChanged();
}

void ScanPanel::slotConnectTutorialBtnClicked()
{
    NaloUtil::showConnectTutorial();
}

void ScanPanel::mousePressEvent(QMouseEvent* event)
{
    // The whole title row acts as the expand button. click() does nothing on a disabled button,
    // and the press still goes to the base class afterwards.
    if (sceneTitleRow != nullptr && expandButton != nullptr && sceneTitleRow->isVisible()) {
        // Presses reach the area from its viewport, in viewport coordinates.
        const QPoint at = sceneTitleRow->mapFrom(viewport(), event->pos());
        if (sceneTitleRow->rect().contains(at)) {
            expandButton->click();
        }
    }
    QScrollArea::mousePressEvent(event);
}

void ScanPanel::showEvent(QShowEvent* event)
{
    // Each time the panel is shown it starts at the top left, not where it was last scrolled to.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    QScrollArea::showEvent(event);
}
