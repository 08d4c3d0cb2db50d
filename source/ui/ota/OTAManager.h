#pragma once

#include "PropertyValue.h"
#include "ScannerInfo.h"

#include <QJsonObject>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DownloadManager;
class QTimer;

namespace nl {
class IFirmwareUpgrade;
class IScannerMgr;
} // namespace nl

// The device record travels in queued signals (declared here once for every
// user of the record's signals, the camera manager included).
Q_DECLARE_METATYPE(nl::ScannerInfo)

// The scanner device layer as the firmware upgrade drives it: the camera
// manager in the program (CameraManager::attachFirmwareUpgrade), which also
// connects its recovery-mode, connect and disconnect signals to the
// manager's slots. Called from the GUI thread and the upgrade's workers.
class OtaDeviceLink
{
public:
    virtual ~OtaDeviceLink() = default;
    // The online record of the connected scanner; false when none.
    virtual bool onlineDeviceInfo(nl::ScannerInfo& out) = 0;
    // The scanner's module handle (the transfer goes through it).
    virtual std::shared_ptr<nl::IScannerMgr> scannerHandle() = 0;
    virtual void disconnectScanner() = 0;
    // The scanner disconnected for a step that did not happen: handled as
    // gone and back again, so that it is connected anew.
    virtual void reconnectScanner() = 0;
    // A property of the connected scanner; 0 or the device layer's code.
    virtual std::int32_t readProperty(int group, int id, nl::PropertyValue& value) = 0;
};

// The process-wide controller of scanner firmware upgrades. It asks the
// update service whether newer firmware exists for a connected scanner,
// downloads the offered package into the per-user firmware folder, brings
// the scanner into recovery mode when its upgrade method needs it,
// transfers the package through the firmware-upgrade module on a worker
// thread, follows the transfer and the scanner's FPGA stage, and reports
// every step by signal.
//
// Result codes (sigDownloadFail, sigEnterUpgradeFail, sigUpgradeResult):
// the constants of FirmwareUpgradeRules.h (module part 0x309, 0 success).
// Waits: OtaTimings. Links: https only, for the query and the package.
//
// Lives on the GUI thread until the process ends. Workers are detached
// threads, one per step (recovery-mode entry, transfer, recovery-mode
// exit); their signals reach receivers on the GUI thread queued. The flag
// accessors may be called from any thread.
class OTAManager : public QObject
{
    Q_OBJECT

public:
    // The process-wide manager, made on first use (any thread: it is moved
    // to the application's thread).
    static std::shared_ptr<OTAManager> instance();
    ~OTAManager() override;

    // The device layer to drive scanners through; the manager keeps a weak
    // reference (the owner detaches it when it goes).
    void setDeviceLink(std::weak_ptr<OtaDeviceLink> link);

    bool isUpgrading() const { return m_upgrading.load(); }
    // Marks an upgrade step under way (the device layer then ignores the
    // scanner's online and offline notices); the manager sets it itself.
    void setUpgrading(bool upgrading) { m_upgrading.store(upgrading); }
    bool isInRecoveryMode() const { return m_inRecoveryMode.load(); }
    bool isRecoveryEntered() const { return m_recoveryEntered.load(); }

    // Records the device and posts the version query; the answer comes as
    // sigUpgradeChecked (normal mode; an offer only of firmware newer than
    // the given one) or sigContinueUpgrade /
    // sigPostVersionFail (recovery mode). Nothing happens while an upgrade
    // runs.
    void checkUpgrade(const QString& serial, const QString& firmware, bool isRecovery);

    // Starts the download of the offered package (an https link) into the
    // firmware folder, with one retry after a network error; false when it
    // did not start. Then sigDownloadProgress, and sigDownloadComplete
    // followed by the upgrade, or sigDownloadFail.
    bool startDownload(const QString& url);
    // Starts leaving recovery mode; the result comes as
    // sigExitRecoveryResult. Always 0.
    int leaveRecoveryMode();
    // 0 or 2 direct transfer, 1 through recovery mode, 3 undecided.
    int upgradeMethod() const;

    // True, with target set, when the last query offered firmware newer than
    // the running one for this serial and firmware version
    // (otarules::isNewerFirmware).
    bool hasNewFirmware(const QString& serial, const QString& firmware, QString& target) const;
    // Stores version as the skipped version of serial.
    void setSkipVersion(const QString& serial, const QString& version);
    // The package link of the last offer.
    QString otaUrl() const;
    QString targetVersion() const;
    QString versionDescription() const;
    // Where the current package is (or goes): the firmware folder and the
    // package's file name; the folder alone before the first download.
    QString packagePath() const;
    // The per-user folder of the downloaded packages.
    static QString packageFolder();

signals:
    void sigUpgradeChecked(bool hasNewVersion, QString serial, QString targetVersion, QString otaUrl,
                           QString versionDesc);
    void sigStartUpgrade();
    void sigDownloadProgress(int percent);
    void sigDownloadComplete();
    void sigDownloadFail(int code);
    void sigPostVersionFail();
    void sigWaitRestart();
    void sigEnterRecoveryBegin();
    void sigEnterRecoverySuccess();
    void sigEnterRecoveryFail();
    void sigContinueUpgrade();
    // Declared for the start page; the manager does not emit it.
    void sigExitUpgrade();
    void sigExitRecoveryResult(bool ok);
    void sigUpgradeProgress(int percent);
    void sigUpgradeResult(int code);
    void sigEnterUpgradeFail(int code);

public slots:
    void slotWaitRestart();
    void slotRestartTimeout();
    // The reply of the version query; an empty object stands for any
    // network or parse failure.
    void slotPostReply(QJsonObject reply);
    // A scanner announced itself in recovery mode (device layer).
    void slotInRecoveryMode(nl::ScannerInfo info);
    // Forgets the offer.
    void slotScannerDisconnect();
    void slotDownloadComplete();
    void slotDownloadFail(int code);
    // A scanner was connected: while a finished transfer waits for the
    // FPGA stage, reads the scanner's FPGA state and ends the wait when it
    // is done.
    void checkFpgaUpgradeDone();

private:
    OTAManager();

    DownloadManager* downloadManager();
    std::shared_ptr<OtaDeviceLink> deviceLink() const;
    bool postVersionQuery(const QString& serial, const QString& firmware);
    bool parseVersionReply(const QJsonObject& reply);
    bool downloadPackage(const QString& url);
    void clearTargetVersion();
    // Removes the package files of the firmware folder (nothing else).
    void removePackages();

    // Worker steps.
    void startWorker(std::function<void()> step);
    void runUpgradeFlow();
    bool enterRecoveryMode();
    bool upgradeFirmware();
    // checkPackage and the MD5 of the finished download against the offer's
    // (a package that does not match is removed); 0 or the failure code.
    int verifyDownloadedPackage();
    int checkPackage();
    void leaveRecoveryWorker();
    // Waits for the FPGA stage after a finished transfer (m_fpgaWaiting set
    // by the caller); false when the scanner did not report it done in time.
    bool waitForFpga();

    DownloadManager* m_downloadManager = nullptr;
    std::shared_ptr<nl::IFirmwareUpgrade> m_firmwareUpgrader;
    // One worker at a time drives the module's transfer and recovery calls
    // (upgradeMethod, a pure rule, is asked without it).
    mutable std::mutex m_upgraderMutex;

    // The records below are written on the GUI thread and read by the
    // workers; m_dataMutex guards them.
    mutable std::mutex m_dataMutex;
    std::weak_ptr<OtaDeviceLink> m_deviceLink;
    nl::ScannerInfo m_deviceInfo;
    QString m_serial;
    QString m_firmwareVersion;
    QString m_targetVersion;
    QString m_packageMd5;
    QString m_packageName;
    QString m_packageUrl;
    QString m_versionDesc;
    // The link of the download under way (its one retry asks for it again)
    // and the MD5 of the bytes the last finished download wrote.
    QString m_downloadUrl;
    QString m_downloadedMd5;

    std::atomic<bool> m_recoveryEntered{false};
    std::atomic<bool> m_inRecoveryMode{false};
    std::atomic<bool> m_exitingRecovery{false};
    std::atomic<bool> m_upgrading{false};
    // A transfer worker is running (from its package test to its result).
    std::atomic<bool> m_transferActive{false};

    QTimer* m_restartTimer = nullptr;
    int m_downloadRetryCount = 0;

    // The FPGA wait: the transfer worker waits on m_fpgaDone while
    // m_fpgaWaiting; checkFpgaUpgradeDone sets m_fpgaFinished and wakes it,
    // both under m_fpgaMutex.
    QMutex m_fpgaMutex;
    QWaitCondition m_fpgaDone;
    bool m_fpgaWaiting = false;
    bool m_fpgaFinished = false;
};
