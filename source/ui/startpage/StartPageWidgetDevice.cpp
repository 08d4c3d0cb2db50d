// The start page: the device panel and the prompts that follow a scanner
// connection (slow USB, unsupported scanner, firmware, gyro calibration,
// application update, interrupted firmware upgrades).
#include "StartPageWidget.h"

#include "CommonDialog.h"
#include "IconButton.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NlMessageBox.h"
#include "NlUsbToast.h"
#include "StartPageServices.h"
#include "UtilModel.h"

#include <QDateTime>
#include <QLabel>
#include <QMovie>
#include <QTimer>

namespace {

// Guards the gyro reminder against re-entry (one reminder in the process).
bool g_gyroReminderRunning = false;

const QString kConnectedIcon =
    QStringLiteral("QLabel{ background-color: transparent; border-image: url(:/res/svg/start_connect_yes.svg);}");
const QString kNotConnectedIcon =
    QStringLiteral("QLabel{ background-color: transparent; border-image: url(:/res/svg/start_connect_no.svg);}");
// Carries no picture, so the movie's frames are not drawn over the icon of the previous state.
const QString kLoadingIcon = QStringLiteral("QLabel{ background-color: transparent; border-image: none;}");
const QString kNotConnectedDeviceIcon =
    QStringLiteral("QLabel{ background-color: transparent; image: url(:/res/icon/tip/connectTip.png);}");

// The rules on calibration dates and on the gyro reminder take this index rather than the serial,
// so both callers turn the serial into an index here.
int modelIndexOf(const QString& serial)
{
    return util::modelIndexFromSerial(serial.toStdString());
}

} // namespace

// Redraws the whole panel from m_panelState and m_deviceSeries alone, so callers set both before
// calling. The rule table decides what is visible; this method only carries it out, and it can be
// repeated without a state change.
void StartPageWidget::applyPanelView()
{
    const startpage::PanelView view =
        startpage::panelView(m_panelState, m_deviceSeries == startpage::kCompanionSeries);
    // A view without a tip leaves the previous tip text standing.
    if (view.tip != nullptr) {
        m_startConnectTip->setText(tr(view.tip));
    }
    // The label is detached from the movie before the movie stops, then gets its static icon. The
    // movie object is kept for the next connection attempt.
    if (view.icon != startpage::ConnectIcon::Loading) {
        m_startConnectIcon->setMovie(nullptr);
        if (m_loadingMovie != nullptr) {
            m_loadingMovie->stop();
        }
        m_startConnectIcon->setStyleSheet(view.icon == startpage::ConnectIcon::Connected ? kConnectedIcon
                                                                                          : kNotConnectedIcon);
    } else {
        // Created at the first connecting state and owned by the page, so later attempts reuse the
        // one object. The size is set anew each time to follow the label.
        if (m_loadingMovie == nullptr) {
            m_loadingMovie = new QMovie(QStringLiteral(":/res/gif/icon_start_loading.gif"), QByteArray(), this);
        }
        m_loadingMovie->setScaledSize(m_startConnectIcon->size());
        m_loadingMovie->start();
        m_startConnectIcon->setMovie(m_loadingMovie);
        m_startConnectIcon->setStyleSheet(kLoadingIcon);
    }
    m_startConnectIcon->show();
    m_pleaseConnectText->setVisible(view.pleaseConnect);
    m_waitLabel->setVisible(view.waitLabel);
    m_startDevText->setVisible(view.deviceText);
    m_startWayText->setVisible(view.wayText);
    m_startScannerSetBtn->setVisible(view.settingsButton);
    m_startScannerSetBtn->setEnabled(view.settingsButton);
}

// Leaves m_deviceSeries at the last scanner's value, which applyPanelView() still reads.
void StartPageWidget::showNotConnected()
{
    m_panelState = startpage::NotConnected;
    m_startDeviceIcon->setStyleSheet(kNotConnectedDeviceIcon);
    applyPanelView();
}

// Expects m_deviceSeries to belong to this scanner already, because the applyPanelView() call at
// the end chooses the view by it.
void StartPageWidget::showConnected(const QString& modelName, const QString& connectionText,
                                    const QString& picturePath)
{
    m_panelState = startpage::Connected;
    m_startDeviceIcon->setStyleSheet(
        QStringLiteral("QLabel{ background-color: transparent; image: url(%1);}").arg(picturePath));
    m_modelName = modelName;
    m_connectionText = connectionText;
    // The two-argument arg() fills both places in one pass, so a percent sign inside a model name
    // is not taken for a placeholder.
    m_startDevText->setText(QStringLiteral("%1: %2").arg(tr("设备信息"), m_modelName));
    m_startWayText->setText(QStringLiteral("%1: %2").arg(tr("连接方式"), m_connectionText));
    applyPanelView();
}

// Only the serial matters at this stage: it gives the series, which the connecting view already
// depends on. The wait text comes out as "预计需要30秒，请耐心等待".
void StartPageWidget::slotScannerConnectting(QString name, QString serial, int mode, QString firmware,
                                             QString algorithm)
{
    Q_UNUSED(name);
    Q_UNUSED(mode);
    Q_UNUSED(firmware);
    Q_UNUSED(algorithm);
    m_panelState = startpage::Connecting;
    m_deviceSeries = NaloScanGlobal::deviceSeriesFromSerial(serial);
    m_waitLabel->setText(tr("预计需要%1秒，请耐心等待").arg(QStringLiteral("30")));
    applyPanelView();
}

// Runs in a fixed order: the series first, since the panel needs it, then the connection text and
// slow-USB notice, the panel, the scan prompt timer, the calibration date and last the firmware or
// gyro prompts. The prompts come last because they can open dialogs that block here until closed,
// and by then the panel is up to date.
void StartPageWidget::slotScannerConnect(QString name, QString serial, int mode, QString firmware,
                                         QString algorithm)
{
    Q_UNUSED(name);
    Q_UNUSED(algorithm);
    m_connectMode = mode;
    m_deviceSeries = NaloScanGlobal::deviceSeriesFromSerial(serial);
    int speed = 0;
    // The speed is read only in mode 0; in other modes the short circuit leaves speed at 0 and
    // speedRead false, and connectionText() is told so.
    const bool speedRead = mode == 0 && m_services->readUsbSpeed(speed);
    bool slowUsb = false;
    const QString connection = startpage::connectionText(mode, speedRead, speed, &slowUsb);
    if (slowUsb) {
        positionUsbToast();
        m_usbToast->show();
        m_usbToast->raise();
    }
    showConnected(NaloScanGlobal::modelNameFromSerial(serial), connection,
                  NaloScanGlobal::devicePictureFromSerial(serial));

    // The first connection since the start arms the scan prompt 30 s later;
    // later connections neither restart nor replace the timer.
    if (!m_connectedTimer) {
        m_connectedTimer = std::make_unique<QTimer>();
        // Stopping itself in the handler makes the repeating timer fire once per start. The object
        // stays alive afterwards, and its existence is what keeps later connections from arming it
        // again.
        connect(m_connectedTimer.get(), &QTimer::timeout, this, [this] {
            m_scanPromptArmed = true;
            recordScanPromptShown();
            NL_INFO << "timer stop";
            m_connectedTimer->stop();
        });
        NL_INFO << "timer start";
        m_connectedTimer->start(30000);
    }

    const bool companion = m_deviceSeries == startpage::kCompanionSeries;
    const int modelIndex = modelIndexOf(serial);
    // "NULL" is never shown. It only has to differ from "--", which makes
    // updateCalibrationDateLabel() read the real time and overwrite it; "--" makes it hide the
    // label.
    m_calibrationDateText =
        startpage::keepsCalibrationDate(modelIndex) ? QStringLiteral("NULL") : QStringLiteral("--");
    updateCalibrationDateLabel();
    if (!companion) {
        if (mode == 0) {
            m_services->checkFirmware(serial, firmware);
        } else {
            // Without a firmware query the result is reported as "no new version", which leads
            // through the same visibility and busy checks straight to the gyro reminder.
            slotFirmwareUpgradeChecked(false, serial, QString(), QString(), QString());
        }
    }
}

void StartPageWidget::slotScannerDisconnect(QString name, QString serial, int mode, QString firmware,
                                            QString algorithm)
{
    Q_UNUSED(name);
    Q_UNUSED(serial);
    Q_UNUSED(mode);
    Q_UNUSED(firmware);
    Q_UNUSED(algorithm);
    showNotConnected();
    m_scanPromptArmed = false;
    m_usbToast->hide();
    // Set before the update, so the label is hidden without asking the services for a calibration
    // time.
    m_calibrationDateText = QStringLiteral("--");
    updateCalibrationDateLabel();
}

void StartPageWidget::slotScannerRestart()
{
    showNotConnected();
    m_scanPromptArmed = false;
    m_calibrationDateText = QStringLiteral("--");
    updateCalibrationDateLabel();
}

// m_calibrationDateText is both input and output: "--" means no date and hides the label, anything
// else causes a fresh read whose result replaces it. A second call while connected therefore reads
// again.
void StartPageWidget::updateCalibrationDateLabel()
{
    if (m_calibrationDateLabel == nullptr) {
        return;
    }
    if (m_calibrationDateText == QStringLiteral("--")) {
        m_calibrationDateLabel->hide();
        return;
    }
    m_calibrationDateText = startpage::calibrationDateText(m_services->readCalibrationTime());
    m_calibrationDateLabel->setText(tr("上次标定时间") + QStringLiteral(": ") + m_calibrationDateText);
    m_calibrationDateLabel->show();
}

void StartPageWidget::slotScannerUnSupport(QString name, QString serial, int mode, QString firmware,
                                           QString algorithm)
{
    Q_UNUSED(name);
    Q_UNUSED(mode);
    Q_UNUSED(firmware);
    Q_UNUSED(algorithm);
    // exec() below keeps processing events, so the same signal can arrive while the box is open;
    // the flag keeps a second box from stacking on it. Scanners of this edition's own device type
    // are ignored.
    if (m_unsupportedShowing || NaloScanGlobal::deviceTypeFromSerial(serial) == startpage::kEditionDeviceType) {
        return;
    }
    m_unsupportedShowing = true;
    NlMessageBox box(tr("提示"),
                     tr("检测到当前连接的扫描仪需使用 Nalo Scan 通用版软件，请前往官网下载中心下载安装。"), 0, 0,
                     this);
    box.addButton(tr("下载"), 1);
    // 1 is the value given to the download button; any other way of closing the box opens nothing.
    if (box.exec() == 1) {
        m_services->openDownloadCentre(LanguageMgr::currentLanguage() == QStringLiteral("zh_CN"));
    }
    m_unsupportedShowing = false;
}

void StartPageWidget::slotShowDevSetView()
{
    // Uses the mode of the last connection, which is 0 until a scanner has connected.
    m_services->runDeviceSettings(m_connectMode, this);
    // A firmware result kept while a gyro calibration of the settings was
    // open comes now.
    if (!m_pendingFirmware.serial.isEmpty()) {
        const PendingFirmwareCheck p = m_pendingFirmware;
        slotFirmwareUpgradeChecked(p.hasNewVersion, p.serial, p.targetVersion, p.otaUrl, p.versionDesc);
    }
}

// Gate for the firmware and gyro prompts. Other slots call it again with the stored values once
// their own dialog has closed, so one result may pass through here several times before it is
// shown or dropped.
void StartPageWidget::slotFirmwareUpgradeChecked(bool hasNewVersion, QString serial, QString targetVersion,
                                                 QString otaUrl, QString versionDesc)
{
    // Stored before the decision so that Defer has something to keep. There is one place only: a
    // newer result replaces an older one still waiting.
    m_pendingFirmware = {serial, targetVersion, otaUrl, versionDesc, hasNewVersion};
    switch (startpage::firmwarePrompt(isVisible(), m_promptBusy.load(), m_services->gyroDialogOpen(),
                                      m_services->upgradeDialogShowing())) {
    case startpage::FirmwarePrompt::Drop:
        m_pendingFirmware = {};
        return;
    case startpage::FirmwarePrompt::Defer:
        return;
    case startpage::FirmwarePrompt::Show:
        break;
    }
    // Held over all dialogs below, since their event loops can deliver further results and
    // prompts, which then find the page busy.
    m_promptBusy.exchange(true);
    if (hasNewVersion) {
        // Returns with the result still stored, so a later replay can bring it up.
        if (m_services->upgradeTipShowing()) {
            m_promptBusy.exchange(false);
            return;
        }
        const int choice = m_services->runFirmwareTip(targetVersion, versionDesc, this);
        // 2 starts the download and leaves out the gyro check. 1 records this version as skipped
        // for this serial, and like any remaining answer goes on to the gyro check.
        if (choice == 2) {
            m_services->runUpgradeDownload(otaUrl, this);
        } else {
            if (choice == 1) {
                m_services->skipFirmwareVersion(serial, targetVersion);
            }
            checkGyroCalibration(this, serial);
        }
    } else {
        checkGyroCalibration(this, serial);
    }
    m_pendingFirmware = {};
    m_promptBusy.exchange(false);
}

// Asks for a calibration only when the model has such a gyro, no gyro dialog is open, the scanner
// reports support and the reminder is due by the last calibration and the last ignored time. Each
// condition is tested before the next one is read, so the services are not queried for other
// models.
void StartPageWidget::checkGyroCalibration(QWidget* parent, const QString& serial)
{
    const int modelIndex = modelIndexOf(serial);
    if (!startpage::hasCalibratedGyro(modelIndex) || g_gyroReminderRunning) {
        return;
    }
    // The guard is shared by the whole process. The early return above leaves it untouched; from
    // here on every path runs down to the reset at the end.
    g_gyroReminderRunning = true;
    if (!m_services->gyroDialogOpen()) {
        const bool supported = m_services->readGyroSupport();
        NL_INFO << "Check need to gyro calibration, isSupportGyro=" << supported;
        if (supported) {
            const long long last = m_services->imuCalibrationTime();
            const long long ignored = NaloScanConfig::getIgnoreTimestamp(serial);
            NL_INFO << "The last gyro calibration time is " << QString::number(last) << " ("
                    << QDateTime::fromSecsSinceEpoch(last).toString(Qt::ISODate) << ")";
            const long long now = QDateTime::currentSecsSinceEpoch();
            if (startpage::gyroReminderDue(now, last, ignored)) {
                CommonDialog ask(1, 3, tr("陀螺仪校准提醒"),
                                 tr("检测到 KEV 3 三维扫描仪的陀螺仪需校准，校准后可提高拼接流畅度与成功率"),
                                 QString(), tr("立即校准"), tr("忽略"), parent);
                ask.setWindowFlag(Qt::Window, true);
                ask.exec();
                if (ask.clickResult == 1) {
                    // The scanner may have been unplugged while the question was open, so the
                    // connection is checked again before calibrating.
                    if (m_services->connectedSerial(0).isEmpty()) {
                        CommonDialog gone(0, 1, tr("断开连接"), tr("当前设备已断开连接，请重连后再进行校准"),
                                          QString(), tr("确定"), QString(), nullptr);
                        gone.setWindowFlag(Qt::Window, true);
                        gone.exec();
                    } else {
                        m_services->runGyroCalibration(modelIndex);
                    }
                } else if (ask.clickResult == 2) {
                    // Stores the time taken before the question opened, per serial. Closing the
                    // dialog without either button stores nothing, so the reminder can return at
                    // the next check.
                    NaloScanConfig::setIgnoreTimestamp(serial, static_cast<int>(now));
                }
            }
        }
    }
    g_gyroReminderRunning = false;
}

void StartPageWidget::slotCheckNaloVersion(QString url)
{
    // A URL that arrives while another prompt is open is not kept, unlike a firmware result.
    if (m_promptBusy.load() || url.isEmpty()) {
        return;
    }
    m_promptBusy.exchange(true);
    m_services->runAppUpdate(url, this);
    m_promptBusy.exchange(false);
    // An empty serial marks "nothing waiting". The busy flag is cleared first, because the replay
    // passes the gate in slotFirmwareUpgradeChecked(), which would otherwise see the page as busy.
    if (!m_pendingFirmware.serial.isEmpty()) {
        const PendingFirmwareCheck p = m_pendingFirmware;
        slotFirmwareUpgradeChecked(p.hasNewVersion, p.serial, p.targetVersion, p.otaUrl, p.versionDesc);
    }
}

void StartPageWidget::slotExitOtaUpgrade()
{
    // A request that comes while the page is hidden or busy is dropped, not stored for later.
    if (!isVisible() || m_promptBusy.load()) {
        return;
    }
    m_promptBusy.exchange(true);
    m_services->runUpgradeExitPage(this);
    m_promptBusy.exchange(false);
}

void StartPageWidget::slotPostFailOtaUpgrade()
{
    if (!isVisible() || m_promptBusy.load()) {
        return;
    }
    m_promptBusy.exchange(true);
    m_services->runUpgradeFailPage(this);
    m_promptBusy.exchange(false);
}

void StartPageWidget::slotContinueOtaUpgrade()
{
    // Here the services decide whether the upgrade may go on, where the two slots above test
    // m_promptBusy. The flag is still held while the page runs, so that firmware results arriving
    // meanwhile see it.
    if (!isVisible() || !m_services->upgradeMayContinue()) {
        return;
    }
    m_promptBusy.exchange(true);
    m_services->runUpgradeContinuePage(this);
    m_promptBusy.exchange(false);
}

// Stops the countdown but keeps the timer object, so a later connection does not start it again.
void StartPageWidget::stopConnectedTimer()
{
    if (m_connectedTimer && m_connectedTimer->isActive()) {
        NL_INFO << "timer stop";
        m_connectedTimer->stop();
    }
}
