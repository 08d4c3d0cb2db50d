#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Everything the start page needs from the rest of the program: the main
// window, the scanner, the update services and the dialogs that other
// parts of the program own. The application gives the page one object of
// a subclass that forwards to the real managers; the signals carry what
// those managers report and reach the page on the GUI thread. This base
// answers as a program without main window, scanner or dialogs would, so
// that the page can be built and tested on its own.
class StartPageServices : public QObject
{
    Q_OBJECT

public:
    explicit StartPageServices(QObject* parent = nullptr);
    ~StartPageServices() override;

    // ---- Main window

    // Whether a main window exists to hand over to.
    virtual bool hasMainWindow() const { return false; }
    // The project check; false refuses the path (the check says why).
    virtual bool checkProjectOpenable(const QString& path);
    // Brings the main window up maximised, its hover state cleared.
    virtual void showMainWindow() {}
    virtual void hideMainWindow() {}
    // Opens the project or model in the main window; false when it fails.
    virtual bool openProject(const QString& path);
    // The opened project is the work project (not the global marker one).
    virtual void setWorkProjectMode() {}
    // The main window's notice for a project that needs a newer program
    // (kind 1) or belongs to another edition (kind 2), over parent.
    virtual void showProjectNotSupported(int kind, QWidget* parent);
    // The new-project dialog over parent; false when cancelled.
    virtual bool getPrjName(QString& name, QString& folder, QWidget* parent);
    // Creates the new scan project (closing the open one); false on failure.
    virtual bool newDocument(const QString& name, const QString& folder, bool fullScreen);
    virtual void setStatusSuffixText(const QString& text);
    // The main window's return-home action is disabled while the page shows.
    virtual void disableReturnHomeAction() {}
    // The main window hides its own USB notice.
    virtual void closeMainWindowUsbToast() {}

    // ---- Imports

    // The main window's document import: the root file joins the recent
    // projects and the list (through the main window's notice).
    virtual void importDocument(const QString& path);
    // The pairing dialog in phone mode over parent (modal); a received
    // project is announced with sigProjectShared.
    virtual void runPhoneImport(QWidget* parent);
    // The companion import page: the root files its last import brought in,
    // its reset after they were taken over, and opening it (or the
    // not-connected notice over parent).
    virtual QStringList companionImportedFiles() const { return QStringList(); }
    virtual void resetCompanionImport() {}
    virtual void openCompanionImport(QWidget* parent);

    // ---- Scanner (device 0 the scanner, 1 the tracker)

    virtual bool isConnected(int device) const;
    // Whether the scanner's stream runs.
    virtual bool isStreaming() const { return false; }
    virtual QString connectedSerial(int device) const;
    // The USB speed byte of the scanner (0: a USB 2.0 link); false when it
    // could not be read.
    virtual bool readUsbSpeed(int& speedByte);
    // The device's calibration time text ("yyyyMMdd...").
    virtual QString readCalibrationTime() { return QString(); }
    virtual bool readGyroSupport() { return false; }
    // Seconds since the epoch of the last IMU calibration; 0 when unknown.
    virtual long long imuCalibrationTime() { return 0; }
    // The per-user camera parameter folder goes to the camera manager.
    virtual void setParamPath(const QString& folder);
    // Starts the scanner's stream on a worker thread behind a modal
    // progress dialog over parent; true when the stream runs.
    virtual bool startScannerStream(QWidget* parent);

    // ---- Dialogs of other parts of the program (modal unless told)

    virtual void runSettingsDialog(QWidget* parent);
    virtual void runFeedback(QWidget* parent);
    virtual void runDeviceSettings(int connectMode, QWidget* parent);
    // The calibration window, top-level and deleting itself on close; the
    // call returns at once.
    virtual void openCalibration(bool trackerFlow, QWidget* owner);
    virtual void runBenchmark(QWidget* parent);
    // The language menu beside button; returns when it closed.
    virtual void popupLanguageMenu(QWidget* page, QWidget* button);
    // The application update prompt for a download link.
    virtual void runAppUpdate(const QString& link, QWidget* parent);
    // The maker's download centre in the system browser (the Chinese page
    // or the international one), for scanners of the general edition.
    virtual void openDownloadCentre(bool chinese);

    // ---- Firmware and gyro

    // Asks the upgrade service for a newer firmware (answer: sigUpgradeChecked).
    virtual void checkFirmware(const QString& serial, const QString& firmwareVersion);
    virtual bool gyroDialogOpen() const { return false; }
    virtual bool upgradeDialogShowing() const { return false; }
    virtual bool upgradeTipShowing() const { return false; }
    // The new-firmware dialog; its choice: 0 ignore, 1 skip this version,
    // 2 upgrade now.
    virtual int runFirmwareTip(const QString& targetVersion, const QString& description, QWidget* parent);
    virtual void skipFirmwareVersion(const QString& serial, const QString& version);
    // The upgrade progress dialog: downloading from the link, on the
    // interrupted-upgrade page, on the failure page, or (closing every
    // other tracked upgrade dialog first) on the continue page.
    virtual void runUpgradeDownload(const QString& link, QWidget* parent);
    virtual void runUpgradeExitPage(QWidget* parent);
    virtual void runUpgradeFailPage(QWidget* parent);
    // False while a tracked upgrade dialog is still before its last steps.
    virtual bool upgradeMayContinue() const { return true; }
    virtual void runUpgradeContinuePage(QWidget* parent);
    // The gyro calibration dialog for a model (no parent).
    virtual void runGyroCalibration(int modelIndex);

    // ---- Desktop

    // Shows the folder in the file browser.
    virtual void openFolder(const QString& folder);
    // Moves a file or folder to the desktop trash; false when it stayed.
    virtual bool moveToTrash(const QString& path);

signals:
    // Scanner: name, serial, connect mode (0 USB, 1 network), firmware and
    // algorithm versions.
    void sigScannerConnectting(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void sigScannerConnect(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void sigScannerDisconnect(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void sigScannerUnSupport(QString name, QString serial, int mode, QString firmware, QString algorithm);
    void sigRestart();
    // Firmware upgrade service.
    void sigUpgradeChecked(bool hasNewVersion, QString serial, QString targetVersion, QString otaUrl,
                           QString versionDesc);
    void sigContinueUpgrade();
    void sigExitUpgrade();
    void sigPostVersionFail();
    // Application version check.
    void sigLatestVersion(QString url);
    // Main window.
    void sigReturnStartHome(bool reload);
    void sigMainwindowShowed();
    void sigProjectNotSupported();
    void sigProjectNotSupported2();
    void sigCloseUsbToast();
    // The pairing dialog imported a received project into folder.
    void sigProjectShared(QString folder);
};
