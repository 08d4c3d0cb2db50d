#include "OTAManager.h"

#include "DownloadManager.h"
#include "FirmwareUpgradeRules.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "VersionCheckRules.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <mutex>
#include <utility>

std::shared_ptr<OTAManager> OTAManager::instance()
{
    static std::mutex mutex;
    static std::shared_ptr<OTAManager> manager;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        // Lives until the process ends: its network objects must not be
        // destroyed after the application object.
        manager.reset(new OTAManager(), [](OTAManager*) {});
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (manager->thread() != app->thread()) {
                manager->moveToThread(app->thread());
            }
        }
    }
    return manager;
}

void OTAManager::checkUpgrade(const QString& serial, const QString& firmware, bool isRecovery)
{
    NL_INFO << "[ota] start check upgrade. serial: " << serial << ", firmware: " << firmware
            << ", isRecovery: " << isRecovery;
    if (isUpgrading()) {
        NL_WARN << "[ota] start check upgrade fail, because is upgrading now";
        return;
    }
    // The query under way keeps its device: a reply is always read for the
    // device it was asked for.
    const bool previousRecovery = m_inRecoveryMode.exchange(isRecovery);
    const QString previousSerial = std::exchange(m_serial, serial);
    const QString previousFirmware = std::exchange(m_firmwareVersion, firmware);
    NaloScanConfig::setLastestConnectedfirmware(serial);
    NaloScanConfig::setFirmwareVersion(serial, firmware);
    if (!postVersionQuery(serial, firmware)) {
        m_inRecoveryMode.store(previousRecovery);
        m_serial = previousSerial;
        m_firmwareVersion = previousFirmware;
        if (isRecovery) {
            emit sigPostVersionFail();
        } else {
            emit sigUpgradeChecked(false, serial, QString(), QString(), QString());
        }
    }
}

bool OTAManager::postVersionQuery(const QString& serial, const QString& firmware)
{
    if (!m_downloadManager) {
        m_downloadManager = new DownloadManager(this);
        connect(m_downloadManager, &DownloadManager::sigPostReply, this, &OTAManager::slotPostReply);
    }
    QString link = NaloScanConfig::getOtaServerLink();
    if (link.isEmpty()) {
        link = otarules::builtInEndpoint();
    }
    const QByteArray body =
        otarules::requestBody(serial, firmware, versioncheck::clientIdentifier(), versioncheck::programVersionText(),
                              LanguageMgr::currentLanguage());
    return m_downloadManager->post(QUrl(link, QUrl::StrictMode), body);
}

void OTAManager::slotPostReply(QJsonObject reply)
{
    const otarules::VersionReply parsed = otarules::parseVersionReply(reply);
    const bool ok = parsed.kind == otarules::VersionReply::Offered;
    if (ok) {
        m_targetVersion = parsed.targetVersion;
        m_packageMd5 = parsed.packageMd5;
        m_packageUrl = parsed.packageUrl;
        m_versionDesc = parsed.versionDesc;
        NL_INFO << "[ota] post info. targetVersion: " << m_targetVersion << ", md5: " << m_packageMd5
                << ", url: " << m_packageUrl;
    } else {
        if (parsed.kind == otarules::VersionReply::Newest) {
            m_targetVersion = m_firmwareVersion;
            NL_INFO << parsed.logLine;
        } else {
            NL_WARN << parsed.logLine;
        }
    }

    if (ok && isInRecoveryMode()) {
        NL_INFO << "[ota] current is recovery mode";
        emit sigContinueUpgrade();
    } else if (ok) {
        if (NaloScanConfig::getFirmwareSkipVersion(m_serial) == m_targetVersion) {
            NL_INFO << "[ota] skip this version";
            return;
        }
        NL_INFO << "[ota] check upgrade success";
        emit sigUpgradeChecked(true, m_serial, m_targetVersion, m_packageUrl, m_versionDesc);
    } else if (isInRecoveryMode()) {
        NL_WARN << "[ota] current is recovery mode, but post server fail";
        emit sigPostVersionFail();
    } else {
        NL_WARN << "[ota] current is normal mode, but post server fail";
        emit sigUpgradeChecked(false, m_serial, QString(), QString(), QString());
    }
}

void OTAManager::slotScannerDisconnect()
{
    m_targetVersion.clear();
}

bool OTAManager::startDownload(const QString& url)
{
    NL_INFO << "[ota] start download ota package";
    NL_WARN << "[ota] the package download is not available in this build, url: " << url;
    return false;
}

int OTAManager::leaveRecoveryMode()
{
    NL_WARN << "[ota] leaving recovery mode is not available in this build";
    // Reported as the worker would report it: after the call returned.
    QMetaObject::invokeMethod(
        this, [this]() { emit sigExitRecoveryResult(false); }, Qt::QueuedConnection);
    return 0;
}

int OTAManager::upgradeMethod() const
{
    return otarules::kMethodUndecided;
}

bool OTAManager::hasNewFirmware(const QString& serial, const QString& firmware, QString& target) const
{
    // A "newest" answer leaves the running version as the target: no offer.
    if (m_targetVersion.isEmpty() || m_targetVersion == m_firmwareVersion || serial != m_serial ||
        firmware != m_firmwareVersion) {
        return false;
    }
    target = m_targetVersion;
    return true;
}

void OTAManager::setSkipVersion(const QString& serial, const QString& version)
{
    NaloScanConfig::setFirmwareSkipVersion(serial, version);
}
