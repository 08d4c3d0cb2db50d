// The start page and the main window: the page is the program's first
// window; it reaches the main window, the camera manager and the update
// services through the services object made here, and the main window's
// return home brings the page back.
#include "NlApplication.h"

#include "AndroidProjectManageWidget.h"
#include "CalibrationMainPage.h"
#include "CameraManager.h"
#include "CameraManagerStartDevice.h"
#include "ConnectPhoneDialog.h"
#include "DevicePrompts.h"
#include "Feedback.h"
#include "NaloUtil.h"
#include "NaloVersionManager.h"
#include "NaloVersionTipDialog.h"
#include "NlMainWindow.h"
#include "NlToast.h"
#include "OTAManager.h"
#include "PerformanceTestingDlg.h"
#include "ProjectCommandRules.h"
#include "ScannerStartTask.h"
#include "SettingDialog.h"
#include "StartPageLanguageMenu.h"
#include "StartPageServices.h"
#include "StartPageWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QtDebug>
#include <algorithm>
#include <memory>

namespace {

// The main window's action that the page disables when it takes the
// screen back (the external design application).
constexpr int kDesignAction = 721;

// The start page's view of the program: the main window, the camera
// manager and the version check. Dialogs of parts that the program does
// not have yet keep the neutral answers of the base.
class ProgramStartPageServices : public StartPageServices
{
public:
    // Wires the sources to the page: signals of the window, the camera manager, the version check
    // and the firmware upgrade are emitted again as this object's own, so the page needs to know
    // only StartPageServices. The window comes from a reference in connectStartPage and is used
    // unchecked; the camera manager may be null, and its signals are then left out.
    ProgramStartPageServices(NlMainWindow* window, CameraManager* camera)
        : m_window(window)
        , m_camera(camera)
    {
        NlMainWindow* w = window;
        connect(w, &NlMainWindow::sigReturnStartHome, this, [this](bool reload) {
            emit sigReturnStartHome(reload);
        });
        connect(w, &NlMainWindow::sigMainwindowShowed, this, &StartPageServices::sigMainwindowShowed);
        connect(w, &NlMainWindow::sigProjectNotSupported, this, &StartPageServices::sigProjectNotSupported);
        connect(w, &NlMainWindow::sigProjectNotSupported2, this, &StartPageServices::sigProjectNotSupported2);
        connect(w, &NlMainWindow::sigCloseUsbToast, this, &StartPageServices::sigCloseUsbToast);
        if (camera != nullptr) {
            // The camera manager reports from its connection jobs: the
            // services object is the context, so these arrive queued.
            connect(camera, &CameraManager::sigScannerConnectting, this,
                    [this](QString n, QString s, ConnectMode m, QString f, QString a) {
                        emit sigScannerConnectting(n, s, m, f, a);
                    });
            connect(camera, &CameraManager::sigScannerConnect, this,
                    [this](QString n, QString s, ConnectMode m, QString f, QString a) {
                        emit sigScannerConnect(n, s, m, f, a);
                    });
            connect(camera, &CameraManager::sigScannerDisconnect, this,
                    [this](QString n, QString s, ConnectMode m, QString f, QString a) {
                        emit sigScannerDisconnect(n, s, m, f, a);
                    });
            connect(camera, &CameraManager::sigScannerUnSupport, this,
                    [this](QString n, QString s, ConnectMode m, QString f, QString a) {
                        emit sigScannerUnSupport(n, s, m, f, a);
                    });
            connect(camera, &CameraManager::sigRestart, this, &StartPageServices::sigRestart);
        }
        // This object is the receiver of these connections, so Qt drops them when it is destroyed,
        // although the senders may live on.
        connect(NaloVersionManager::instance(), &NaloVersionManager::sigLatestVersion, this,
                &StartPageServices::sigLatestVersion);
        OTAManager* ota = OTAManager::instance().get();
        connect(ota, &OTAManager::sigUpgradeChecked, this, &StartPageServices::sigUpgradeChecked);
        connect(ota, &OTAManager::sigContinueUpgrade, this, &StartPageServices::sigContinueUpgrade);
        connect(ota, &OTAManager::sigExitUpgrade, this, &StartPageServices::sigExitUpgrade);
        connect(ota, &OTAManager::sigPostVersionFail, this, &StartPageServices::sigPostVersionFail);
    }

    // A scanner that connected before the page was wired is reported once.
    void reportConnectedScanner()
    {
        // The camera manager exists well before the page, so its connect signal may have gone out
        // with nobody listening. The same signal is emitted here from the stored details of device
        // 0, the scanner, and the page needs no second path for it. Nothing is emitted when no
        // scanner is online.
        nl::ScannerInfo info;
        if (m_camera != nullptr && m_camera->getOnlineDeviceInfo(info, 0)) {
            emit sigScannerConnect(QString::fromStdString(nl::ScannerInfo::text(info.name)),
                                   QString::fromStdString(nl::ScannerInfo::text(info.serial)), info.connectMode,
                                   QString::fromStdString(nl::ScannerInfo::text(info.firmware)),
                                   QString::fromStdString(nl::ScannerInfo::text(info.algo)));
        }
    }

    bool hasMainWindow() const override { return m_window != nullptr; }

    bool checkProjectOpenable(const QString& path) override
    {
        // Model files have no project check; projects of this program do.
        return !nlmain::isProjectFile(path) || m_window->checkProjectOpenable(path);
    }

    void showMainWindow() override
    {
        NaloUtil::clearUnderMouse(m_window);
        // The window is fully transparent while it is shown and maximised, and turns opaque only
        // afterwards, so the steps in between are not seen.
        m_window->setWindowOpacity(0.0);
        m_window->showMaximized();
        m_window->setWindowOpacity(1.0);
    }

    void hideMainWindow() override { m_window->hide(); }

    bool openProject(const QString& path) override { return m_window->openProjectFile(path); }

    void setWorkProjectMode() override
    {
        // Mode 1 makes currentProjectManager return the working project's manager; in mode 2 it
        // would return the global-marker library's. Under another kind of application object the
        // call does nothing.
        if (auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance())) {
            app->setProjectMode(1);
        }
    }

    void showProjectNotSupported(int kind, QWidget* parent) override
    {
        // Kind 1 is the version notice; every other value gets the general one.
        if (kind == 1) {
            m_window->showProjectVersionTip(parent);
        } else {
            m_window->showProjectNotSupportedTip(parent);
        }
    }

    bool getPrjName(QString& name, QString& folder, QWidget* parent) override
    {
        // The order matters: the window is first asked whether the open project may be closed. If
        // it refuses, the name is not asked for, and name and folder keep the caller's values.
        // newDocument does not ask again, so this call has to come before it.
        return m_window->readyToCloseProject() && m_window->getPrjName(name, folder, parent);
    }

    bool newDocument(const QString& name, const QString& folder, bool fullScreen) override
    {
        // The old document is closed before the new one is tried, so a failure below does not
        // bring it back.
        m_window->closeDocument();
        if (!m_window->newDocument(name, folder, fullScreen)) {
            // The text is looked up in StartPageWidget's translation context; the tr inherited by
            // this class would search another one.
            NlToast::showToast(StartPageWidget::tr("新建工程失败"), nullptr, 3, 3000);
            return false;
        }
        return true;
    }

    void setStatusSuffixText(const QString& text) override { m_window->setStatusSuffixText(text); }

    void disableReturnHomeAction() override
    {
        // The window may have no action with this number; there is then nothing to disable.
        if (QAction* action = m_window->action(kDesignAction)) {
            action->setEnabled(false);
        }
    }

    void closeMainWindowUsbToast() override { m_window->slotCloseUsbToast(); }

    void importDocument(const QString& path) override { m_window->importDocument(path); }

    void runPhoneImport(QWidget* parent) override
    {
        // The dialog lives only for this call. Its receive folder is created and set before init,
        // and the signal is connected before exec, so a project shared while the dialog runs
        // reaches the page at once. When init fails, no dialog appears.
        ConnectPhoneDialog dialog(0, parent);
        const QString folder = m_window->importFolder();
        QDir().mkpath(folder);
        dialog.setReceiveFolder(folder);
        connect(&dialog, &ConnectPhoneDialog::sigProjectShared, this, &StartPageServices::sigProjectShared);
        if (dialog.init()) {
            dialog.showConnectPage();
            dialog.exec();
        }
    }

    QStringList companionImportedFiles() const override
    {
        // The import page can be missing; the list is then empty, and resetCompanionImport
        // likewise does nothing.
        AndroidProjectManageWidget* page = m_window->quendaPage();
        return page != nullptr ? page->importedProjectFiles() : QStringList();
    }

    void resetCompanionImport() override
    {
        if (AndroidProjectManageWidget* page = m_window->quendaPage()) {
            page->resetImportState();
            page->markImportedProjects();
        }
    }

    void openCompanionImport(QWidget* parent) override { m_window->openCompanionImport(parent); }

    // Without a camera manager, each of these three answers as if no device were there: not
    // connected, not streaming, an empty serial number.
    bool isConnected(int device) const override { return m_camera != nullptr && m_camera->isConnected(device); }
    bool isStreaming() const override { return m_camera != nullptr && m_camera->isStreamStarted(); }
    QString connectedSerial(int device) const override
    {
        return m_camera != nullptr ? QString::fromStdString(m_camera->getConnectedSerial(device)) : QString();
    }

    bool readUsbSpeed(int& speedByte) override
    {
        nl::PropertyValue value;
        // A result of 0 means the property was read. On any other result, or without a camera
        // manager, speedByte keeps the caller's value, so it may be used only when this returns
        // true.
        if (m_camera == nullptr || m_camera->getProperty(2, 39, value, 0) != 0) {
            return false;
        }
        speedByte = value.bytes[0];
        return true;
    }

    QString readCalibrationTime() override
    {
        return m_camera != nullptr ? m_camera->readCalibrationTime() : QString();
    }

    bool readGyroSupport() override
    {
        // The start value is the answer when there is no camera manager or the read writes
        // nothing. The version is only a place for the second output and is dropped.
        bool supported = false;
        short version = 0;
        if (m_camera != nullptr) {
            m_camera->readGyroSupport(&supported, &version);
        }
        return supported;
    }

    long long imuCalibrationTime() override
    {
        // Negative values are raised to 0, so -1 becomes 0 while 1000 stays 1000. A caller cannot
        // tell such a value from a missing camera manager, which gives 0 as well.
        return m_camera != nullptr ? std::max(0, m_camera->getIMUCalibrationDate()) : 0;
    }

    void setParamPath(const QString& folder) override
    {
        if (m_camera != nullptr) {
            // The same setting that NlApplication::showMainWindow makes at the start for device 0;
            // this call replaces that folder.
            m_camera->setCameraParamDir(folder.toStdString(), 0);
        }
    }

    // The scanner's stream for a new scan or an opened project, behind the
    // progress dialog.
    bool startScannerStream(QWidget* parent) override
    {
        if (m_camera == nullptr) {
            return false;
        }
        // The adapter lets the start task drive the camera manager. It is a local object, so the
        // task must be done with it when runScannerStart returns. The scan type is read at this
        // moment, so a change made earlier with setScanType counts.
        CameraManagerStartDevice device(*m_camera);
        return scannerstart::runScannerStart(device, NlApplicationScanType(), parent);
    }

    void runSettingsDialog(QWidget* parent) override
    {
        SettingDialog dialog(parent);
        // The settings dialog gets the benchmark as a function and so starts the same one as
        // runBenchmark. It is set before exec, which returns only when the dialog has closed.
        dialog.setPerformanceCheck(&PerformanceTestingDlg::runModal);
        dialog.exec();
    }

    void runFeedback(QWidget* parent) override
    {
        Feedback dialog(parent);
        dialog.exec();
    }

    void runDeviceSettings(int connectMode, QWidget* parent) override
    {
        deviceprompts::runDeviceSettings(connectMode, parent);
    }

    void openCalibration(bool trackerFlow, QWidget* owner) override
    {
        CalibrationMainPage::openWindow(trackerFlow, owner);
    }

    void runBenchmark(QWidget* parent) override { PerformanceTestingDlg::runModal(parent); }

    void popupLanguageMenu(QWidget* page, QWidget* button) override { StartPageLanguageMenu::popup(page, button); }

    void checkFirmware(const QString& serial, const QString& firmwareVersion) override
    {
        // No result is returned here; the outcome reaches the page through sigUpgradeChecked,
        // relayed by the constructor.
        OTAManager::instance()->checkUpgrade(serial, firmwareVersion, false);
    }

    // These three states are kept by deviceprompts, not by this object, so they also cover dialogs
    // that were opened from elsewhere through it.
    bool gyroDialogOpen() const override { return deviceprompts::gyroDialogOpen(); }
    bool upgradeDialogShowing() const override { return deviceprompts::upgradeDialogShowing(); }
    bool upgradeTipShowing() const override { return deviceprompts::upgradeTipShowing(); }

    int runFirmwareTip(const QString& targetVersion, const QString& description, QWidget* parent) override
    {
        return deviceprompts::runFirmwareTip(targetVersion, description, parent);
    }

    void skipFirmwareVersion(const QString& serial, const QString& version) override
    {
        deviceprompts::skipFirmwareVersion(serial, version);
    }

    void runUpgradeDownload(const QString& link, QWidget* parent) override
    {
        deviceprompts::runUpgradeDownload(link, parent);
    }
    void runUpgradeExitPage(QWidget* parent) override { deviceprompts::runUpgradeExitPage(parent); }
    void runUpgradeFailPage(QWidget* parent) override { deviceprompts::runUpgradeFailPage(parent); }
    bool upgradeMayContinue() const override { return deviceprompts::upgradeMayContinue(); }
    void runUpgradeContinuePage(QWidget* parent) override { deviceprompts::runUpgradeContinuePage(parent); }
    void runGyroCalibration(int modelIndex) override { deviceprompts::runGyroCalibration(modelIndex); }

    void runAppUpdate(const QString& link, QWidget* parent) override
    {
        // Only the link comes from the caller. Version and description are read from the version
        // manager now, so the dialog shows what the manager holds at this moment, not what it held
        // when the page was told of the update.
        NaloVersionTipDialog dialog(parent);
        dialog.setTitle(StartPageWidget::tr("软件更新"));
        dialog.setVersionText(NaloVersionTipDialog::offerText(NaloVersionManager::instance()->latestVersion()));
        dialog.setDownloadUrl(link);
        dialog.setDescription(NaloVersionManager::instance()->versionDescription());
        dialog.setOkText(StartPageWidget::tr("更新"));
        dialog.exec();
    }

private:
    static int NlApplicationScanType()
    {
        auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance());
        // The fallback 1 equals NlApplication's own starting scan type.
        return app != nullptr ? app->scanType() : 1;
    }

    // Both pointers are borrowed. NlApplication owns the objects and on exit frees the start page
    // first, then the window, then the camera manager.
    NlMainWindow* m_window;
    CameraManager* m_camera;
};

} // namespace

// Static, so the camera manager is fetched through the running application object. showMainWindow
// makes it before it calls this; if there is none, the services still work and give their answers
// for a missing camera.
void NlApplication::connectStartPage(StartPageWidget& page, NlMainWindow& window)
{
    auto* app = qobject_cast<NlApplication*>(QCoreApplication::instance());
    CameraManager* camera = app != nullptr ? app->cameraManager() : nullptr;
    auto* services = new ProgramStartPageServices(&window, camera);
    page.setServices(services);
    // Comes after setServices, so that the page already has the services object when the signal
    // goes out; emitted earlier, a scanner that is already connected would go unnoticed.
    services->reportConnectedScanner();
}
