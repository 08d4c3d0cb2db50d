#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class DownloadManager;

// The process-wide controller of scanner firmware upgrades. It asks the
// update service whether newer firmware exists for a connected scanner,
// keeps what the service offered and the versions the user chose to skip,
// and reports every step by signal.
//
// The package download and the transfer to the scanner are not part of
// this build: startDownload refuses, leaveRecoveryMode reports failure and
// upgradeMethod answers "undecided".
//
// Lives on the GUI thread until the process ends; isUpgrading and
// setUpgrading may be called from any thread (the device layer asks while
// devices come and go).
class OTAManager : public QObject
{
    Q_OBJECT

public:
    // The process-wide manager, made on first use (any thread: it is moved
    // to the application's thread).
    static std::shared_ptr<OTAManager> instance();

    bool isUpgrading() const { return m_upgrading.load(); }
    // Set by the upgrade run while it drives a device.
    void setUpgrading(bool upgrading) { m_upgrading.store(upgrading); }
    bool isInRecoveryMode() const { return m_inRecoveryMode.load(); }
    bool isRecoveryEntered() const { return m_recoveryEntered.load(); }

    // Records the device and posts the version query; the answer comes as
    // sigUpgradeChecked (normal mode) or sigContinueUpgrade /
    // sigPostVersionFail (recovery mode). Nothing happens while an upgrade
    // runs.
    void checkUpgrade(const QString& serial, const QString& firmware, bool isRecovery);

    // Starts the download of the offered package; false when it did not
    // start (always, in this build).
    bool startDownload(const QString& url);
    // Starts leaving recovery mode; the result comes as
    // sigExitRecoveryResult. Always 0.
    int leaveRecoveryMode();
    // 0 or 2 direct transfer, 1 through recovery mode, 3 undecided.
    int upgradeMethod() const;

    // True, with target set, when the last query offered firmware other
    // than the running one for this serial and firmware version.
    bool hasNewFirmware(const QString& serial, const QString& firmware, QString& target) const;
    // Stores version as the skipped version of serial.
    void setSkipVersion(const QString& serial, const QString& version);
    // The package link of the last offer.
    QString otaUrl() const { return m_packageUrl; }
    QString targetVersion() const { return m_targetVersion; }
    QString versionDescription() const { return m_versionDesc; }

signals:
    void sigUpgradeChecked(bool hasNewVersion, QString serial, QString targetVersion, QString otaUrl,
                           QString versionDesc);
    void sigStartUpgrade();
    void sigDownloadProgress(int percent);
    void sigDownloadComplete();
    void sigDownloadFail(int code);
    void sigPostVersionFail();
    void sigEnterRecoveryBegin();
    void sigEnterRecoverySuccess();
    void sigEnterRecoveryFail();
    void sigContinueUpgrade();
    // Declared for the start page; nothing emits it yet.
    void sigExitUpgrade();
    void sigExitRecoveryResult(bool ok);
    void sigUpgradeProgress(int percent);
    void sigUpgradeResult(int code);
    void sigEnterUpgradeFail(int code);

public slots:
    // The reply of the version query; an empty object stands for any
    // network or parse failure.
    void slotPostReply(QJsonObject reply);
    // Forgets the offer.
    void slotScannerDisconnect();

private:
    OTAManager() = default;

    bool postVersionQuery(const QString& serial, const QString& firmware);

    DownloadManager* m_downloadManager = nullptr;
    QString m_serial;
    QString m_firmwareVersion;
    QString m_targetVersion;
    QString m_packageMd5;
    QString m_packageUrl;
    QString m_versionDesc;
    std::atomic<bool> m_recoveryEntered{false};
    std::atomic<bool> m_inRecoveryMode{false};
    std::atomic<bool> m_upgrading{false};
};
