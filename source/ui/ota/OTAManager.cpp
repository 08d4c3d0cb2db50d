/*
 * Carries a scanner's firmware from the version query to the finished upgrade. checkUpgrade stores
 * the device and posts the query, slotPostReply turns the answer into signals, and startDownload
 * fetches the package. Once its MD5 is verified, a detached worker transfers it directly or first
 * sends the scanner into recovery mode, from where slotInRecoveryMode resumes the transfer.
 * m_dataMutex guards the device, offer and package fields, m_upgraderMutex the library calls that
 * touch a scanner, and m_fpgaMutex the final FPGA handshake. Flags such as m_upgrading and
 * m_transferActive decide which checks and scanner announcements are acted on.
 */
#include "OTAManager.h"

#include "DownloadManager.h"
#include "FirmwareUpgradeRules.h"
#include "IFirmwareUpgrade.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "OtaTimings.h"
#include "VersionCheckRules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <sstream>
#include <thread>
#include <utility>

namespace {

// The firmware a scanner found in recovery mode is asked about with.
const char* const kRecoveryFirmware = "v0.0.0.00000000";

std::string programFolder()
{
    return QCoreApplication::applicationDirPath().toStdString();
}

// A std::thread::id is turned into text through its stream operator, hence the string stream.
std::string threadId()
{
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

} // namespace

// Creates the manager under a lock, so threads that ask at the same moment get the same one. The
// empty deleter means that dropping the last pointer destroys nothing.
std::shared_ptr<OTAManager> OTAManager::instance()
{
    static std::mutex mutex;
    static std::shared_ptr<OTAManager> manager;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        // Lives until the process ends: its network objects must not be
        // destroyed after the application object, and its detached workers
        // may still run.
        manager.reset(new OTAManager(), [](OTAManager*) {});
        // The first caller may be a worker thread. The manager and its child timer are then moved
        // to the application's thread, where queued slots are run; without an application object
        // they stay with the creating thread.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (manager->thread() != app->thread()) {
                manager->moveToThread(app->thread());
            }
        }
    }
    return manager;
}

OTAManager::OTAManager()
    : m_firmwareUpgrader(nl::createFirmwareUpgrade())
{
    // Registration lets a ScannerInfo be carried as an argument through queued connections.
    qRegisterMetaType<nl::ScannerInfo>("nl::ScannerInfo");
    // The restart wait runs on the GUI thread whoever asks for it.
    connect(this, &OTAManager::sigWaitRestart, this, &OTAManager::slotWaitRestart, Qt::QueuedConnection);
    // A QTimer may be started only from the thread it lives in, which is why a worker emits
    // sigWaitRestart instead of starting it.
    m_restartTimer = new QTimer(this);
    connect(m_restartTimer, &QTimer::timeout, this, &OTAManager::slotRestartTimeout);
}

OTAManager::~OTAManager() = default;

DownloadManager* OTAManager::downloadManager()
{
    // Made on first use: a manager that never talks to the service holds
    // no network objects.
    if (!m_downloadManager) {
        // A QObject and its parent must live in one thread, so the first call has to come on the
        // manager's thread.
        m_downloadManager = new DownloadManager(this);
        connect(m_downloadManager, &DownloadManager::sigPostReply, this, &OTAManager::slotPostReply);
        // Progress is passed straight on, while replies, completion and failure go through slots
        // that update state first.
        connect(m_downloadManager, &DownloadManager::sigDownloadProgress, this, &OTAManager::sigDownloadProgress);
        connect(m_downloadManager, &DownloadManager::sigDownloadComplete, this, &OTAManager::slotDownloadComplete);
        connect(m_downloadManager, &DownloadManager::sigDownloadFail, this, &OTAManager::slotDownloadFail);
    }
    return m_downloadManager;
}

void OTAManager::setDeviceLink(std::weak_ptr<OtaDeviceLink> link)
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_deviceLink = std::move(link);
}

// The manager keeps only a weak reference, so the link's owner decides how long it lives. The
// result is null once the link is gone, and callers must test it; a non-null result keeps the link
// alive while they use it.
std::shared_ptr<OtaDeviceLink> OTAManager::deviceLink() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_deviceLink.lock();
}

// ---------------------------------------------------------------- queries

QString OTAManager::otaUrl() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_packageUrl;
}

QString OTAManager::targetVersion() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_targetVersion;
}

QString OTAManager::versionDescription() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return m_versionDesc;
}

QString OTAManager::packageFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0) +
           QStringLiteral("/firmware");
}

QString OTAManager::packagePath() const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return packageFolder() + QLatin1Char('/') + m_packageName;
}

int OTAManager::upgradeMethod() const
{
    std::string serial;
    std::string firmware;
    {
        // Copied under the lock so that serial and firmware belong to the same device; the lock is
        // released before the library is called.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        serial = m_serial.toStdString();
        firmware = m_firmwareVersion.toStdString();
    }
    // A rule of the model and firmware that touches no transfer: asked
    // without the module's lock, so that the GUI thread never waits for a
    // library call of a worker.
    std::int32_t method = nl::IFirmwareUpgrade::kNoMethod;
    m_firmwareUpgrader->getUpgradeMethod(serial, firmware, method);
    return method;
}

// Answers only for the serial and firmware of the latest query, so an offer made for one scanner
// is not shown for another. On false, target is left untouched.
bool OTAManager::hasNewFirmware(const QString& serial, const QString& firmware, QString& target) const
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    // A "newest" answer leaves the running version as the target, and an
    // offer of the running (or an older) version is none either.
    if (serial != m_serial || firmware != m_firmwareVersion ||
        !otarules::isNewerFirmware(m_targetVersion, m_firmwareVersion)) {
        return false;
    }
    target = m_targetVersion;
    return true;
}

void OTAManager::setSkipVersion(const QString& serial, const QString& version)
{
    NaloScanConfig::setFirmwareSkipVersion(serial, version);
}

// With an empty target hasNewFirmware answers false, because isNewerFirmware refuses an empty
// offer.
void OTAManager::clearTargetVersion()
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_targetVersion.clear();
}

void OTAManager::slotScannerDisconnect()
{
    clearTargetVersion();
}

// ------------------------------------------------------- the version query

void OTAManager::checkUpgrade(const QString& serial, const QString& firmware, bool isRecovery)
{
    NL_INFO << "[ota] start check upgrade. serial: " << serial << ", firmware: " << firmware
            << ", isRecovery: " << isRecovery;
    // A running worker reads the serial, MD5 and device fields, which a new query and its reply
    // would overwrite. The caller gets no signal in this case.
    if (isUpgrading()) {
        NL_WARN << "[ota] start check upgrade fail, because is upgrading now";
        return;
    }
    // The query under way keeps its device: a reply is always read for the
    // device it was asked for.
    const bool previousRecovery = m_inRecoveryMode.exchange(isRecovery);
    QString previousSerial;
    QString previousFirmware;
    nl::ScannerInfo online;
    const std::shared_ptr<OtaDeviceLink> link = deviceLink();
    // Asked before m_dataMutex is taken, so the lock is not held during a call into the link.
    const bool found = link && link->onlineDeviceInfo(online);
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // Without an online device the earlier entry stays, such as the one slotInRecoveryMode
        // stores just before it calls here.
        if (found) {
            m_deviceInfo = online;
        }
        // The old values are kept so that they can be put back if the query is not sent.
        previousSerial = std::exchange(m_serial, serial);
        previousFirmware = std::exchange(m_firmwareVersion, firmware);
    }
    NaloScanConfig::setLastestConnectedfirmware(serial);
    NaloScanConfig::setFirmwareVersion(serial, firmware);
    if (!postVersionQuery(serial, firmware)) {
        m_inRecoveryMode.store(previousRecovery);
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            m_serial = previousSerial;
            m_firmwareVersion = previousFirmware;
        }
        // The two modes report failure through different signals, here as in slotPostReply.
        if (isRecovery) {
            emit sigPostVersionFail();
        } else {
            emit sigUpgradeChecked(false, serial, QString(), QString(), QString());
        }
    }
}

bool OTAManager::postVersionQuery(const QString& serial, const QString& firmware)
{
    // Only an https link is taken from the settings.
    QString link = NaloScanConfig::getOtaServerLink();
    if (link.isEmpty()) {
        link = otarules::builtInEndpoint();
    }
    const QByteArray body =
        otarules::requestBody(serial, firmware, versioncheck::clientIdentifier(), versioncheck::programVersionText(),
                              LanguageMgr::currentLanguage(), versioncheck::deployTarget());
    // Strict parsing makes a malformed link an invalid URL, where Qt's default mode would try to
    // repair it. False means that the query did not start, and checkUpgrade then restores the
    // previous device.
    return downloadManager()->post(QUrl(link, QUrl::StrictMode), body);
}

// Stores an offer under the lock and returns true for that kind only. A failed reply leaves the
// target, MD5 and link of the last offer in place.
bool OTAManager::parseVersionReply(const QJsonObject& reply)
{
    const otarules::VersionReply parsed = otarules::parseVersionReply(reply);
    std::lock_guard<std::mutex> lock(m_dataMutex);
    switch (parsed.kind) {
    case otarules::VersionReply::Offered:
        m_targetVersion = parsed.targetVersion;
        m_packageMd5 = parsed.packageMd5;
        m_packageUrl = parsed.packageUrl;
        m_versionDesc = parsed.versionDesc;
        NL_INFO << "[ota] post info. targetVersion: " << m_targetVersion << ", md5: " << m_packageMd5
                << ", url: " << m_packageUrl;
        return true;
    case otarules::VersionReply::Newest:
        // Replaces the target of an earlier offer, which would otherwise still be announced by
        // hasNewFirmware.
        m_targetVersion = m_firmwareVersion;
        NL_INFO << parsed.logLine;
        return false;
    case otarules::VersionReply::Failed:
        break;
    }
    NL_WARN << parsed.logLine;
    return false;
}

void OTAManager::slotPostReply(QJsonObject reply)
{
    const bool ok = parseVersionReply(reply);
    QString serial;
    QString installed;
    QString target;
    QString url;
    QString description;
    {
        // One consistent copy is taken, and the signals go out with the lock released: a directly
        // connected slot may call targetVersion or otaUrl, and locking the same std::mutex twice
        // in one thread is not allowed.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        serial = m_serial;
        installed = m_firmwareVersion;
        target = m_targetVersion;
        url = m_packageUrl;
        description = m_versionDesc;
    }
    // Tested before the version comparison and the skip setting, so in recovery mode an offer is
    // taken up whatever its version and even if it was marked to be skipped.
    if (ok && isInRecoveryMode()) {
        NL_INFO << "[ota] current is recovery mode";
        emit sigContinueUpgrade();
    } else if (ok && !otarules::isNewerFirmware(target, installed)) {
        // The scanner runs this firmware already (or a newer one).
        NL_INFO << "[ota] offered version " << target << " is not newer than " << installed;
        emit sigUpgradeChecked(false, serial, QString(), QString(), QString());
    } else if (ok) {
        // The skip setting is kept per serial and names one version, so a later, different offer
        // is announced again.
        if (NaloScanConfig::getFirmwareSkipVersion(serial) == target) {
            NL_INFO << "[ota] skip this version";
            return;
        }
        NL_INFO << "[ota] check upgrade success";
        emit sigUpgradeChecked(true, serial, target, url, description);
    } else if (isInRecoveryMode()) {
        NL_WARN << "[ota] current is recovery mode, but post server fail";
        emit sigPostVersionFail();
    } else {
        NL_WARN << "[ota] current is normal mode, but post server fail";
        emit sigUpgradeChecked(false, serial, QString(), QString(), QString());
    }
}

// ------------------------------------------------------------ the download

bool OTAManager::startDownload(const QString& url)
{
    // Reset here and not in downloadPackage: the retry in slotDownloadFail calls downloadPackage
    // too, and a reset there would let a dead link be retried without end.
    m_downloadRetryCount = 0;
    return downloadPackage(url);
}

void OTAManager::removePackages()
{
    QDir folder(packageFolder());
    // Without the Hidden and System filters entryList would pass over such files and they would
    // pile up.
    const QStringList packages =
        folder.entryList({QStringLiteral("*") + otarules::kPackageSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : packages) {
        // A file that cannot be removed is only logged, since the new package gets a name of its
        // own.
        if (!folder.remove(name)) {
            NL_WARN << "[ota] cannot remove old package " << name;
        }
    }
}

// Checks the connection and the link, clears the folder, then starts the transfer into a freshly
// named file. False means that nothing was started; no signal is sent for it, so reporting is left
// to the caller.
bool OTAManager::downloadPackage(const QString& url)
{
    NL_INFO << "[ota] start download ota package";
    bool usb = false;
    QString target;
    {
        // The connection mode is that of the device stored last, not one asked for now.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        usb = m_deviceInfo.connectMode == nl::ConnectMode::Usb;
        target = m_targetVersion;
    }
    if (!usb) {
        NL_WARN << "[ota] not USB mode, stop download ota package";
        return false;
    }
    // Firmware is code for the scanner: it comes over verified TLS only.
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()) {
        NL_WARN << "[ota] the package link is not an https link, stop download ota package";
        return false;
    }
    const QString folder = packageFolder();
    if (!QDir().mkpath(folder)) {
        NL_WARN << "[ota] make firmware dir fail";
        return false;
    }
    // The folder keeps the one package of the latest download.
    removePackages();
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString name = otarules::packageFileName(target, stamp);
    // The stamp is raised until the name is free: if the name for 1000 exists, 1001 is tried. This
    // matters when an old package could not be removed.
    while (QFileInfo::exists(folder + QLatin1Char('/') + name)) {
        name = otarules::packageFileName(target, ++stamp);
    }
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // Set before the download starts, so that the completion slot finds the new name. The old
        // digest is cleared because it must not vouch for the new file.
        m_packageName = name;
        m_downloadUrl = url;
        m_downloadedMd5.clear();
    }
    DownloadManager* http = downloadManager();
    http->setInactivityTimeout(OtaTimings::current().downloadInactivityMs);
    if (!http->download(link, folder + QLatin1Char('/') + name)) {
        NL_WARN << "[ota] the package download did not start: " << http->errorString();
        return false;
    }
    return true;
}

void OTAManager::slotDownloadFail(int code)
{
    NL_WARN << "[ota] OTAManager slotDownloadFail, error code: " << code << ", count: " << m_downloadRetryCount;
    // Only the first network error is retried. An incomplete download, a second error and a retry
    // that does not start are all reported.
    if (code == otarules::kDownloadNetworkError && m_downloadRetryCount == 0) {
        // One more attempt at the same (https) link.
        m_downloadRetryCount = 1;
        QString url;
        {
            std::lock_guard<std::mutex> lock(m_dataMutex);
            url = m_downloadUrl;
        }
        if (downloadPackage(url)) {
            return;
        }
    }
    emit sigDownloadFail(code);
}

void OTAManager::slotDownloadComplete()
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // This stored digest is what both later checks compare with the offered MD5.
        m_downloadedMd5 = downloadManager()->downloadedMd5();
    }
    // Sent before the package is verified, so listeners can see completion followed by
    // sigEnterUpgradeFail.
    emit sigDownloadComplete();
    // A package that is not the one offered never reaches the scanner, and
    // the scanner is not sent into recovery mode for it: it keeps its
    // firmware and goes on working.
    if (const int code = verifyDownloadedPackage()) {
        emit sigEnterUpgradeFail(code);
        return;
    }
    // The flow sleeps and polls for as long as the upgrade takes, which would block the thread
    // this slot runs in.
    startWorker([this] { runUpgradeFlow(); });
}

// Returns 0 or a result code. The preconditions of checkPackage come first, then the digests are
// compared; after a mismatch the file is deleted, so that a later step cannot pick it up.
int OTAManager::verifyDownloadedPackage()
{
    if (const int code = checkPackage()) {
        return code;
    }
    QString expectedMd5;
    QString downloadedMd5;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        expectedMd5 = m_packageMd5;
        downloadedMd5 = m_downloadedMd5;
    }
    if (!otarules::md5Matches(downloadedMd5, expectedMd5)) {
        NL_ERROR << "[ota] downloaded package md5 is error, package removed";
        QFile::remove(packagePath());
        return otarules::kPackageMd5Mismatch;
    }
    return 0;
}

// ----------------------------------------------------------------- workers

void OTAManager::startWorker(std::function<void()> step)
{
    // Nothing joins the thread, so whatever the step captures must outlive it. Capturing the
    // manager works because instance never destroys it.
    std::thread([step = std::move(step)] {
        NL_INFO << "thread begin";
        step();
        NL_INFO << "thread end";
    }).detach();
}

void OTAManager::runUpgradeFlow()
{
    switch (upgradeMethod()) {
    case 0:
    case 2:
        upgradeFirmware();
        break;
    case 1:
        if (isInRecoveryMode()) {
            upgradeFirmware();
        } else {
            // This worker ends after the request for recovery mode. The transfer runs in another
            // worker, which slotInRecoveryMode starts when the scanner comes back.
            emit sigEnterRecoveryBegin();
            enterRecoveryMode();
        }
        break;
    default:
        break;
    }
}

// Runs on a worker. The result tells whether the request was made at all; its outcome arrives as a
// signal, sigWaitRestart when accepted and sigEnterRecoveryFail when not.
bool OTAManager::enterRecoveryMode()
{
    NL_INFO << "[ota] start enter recovery mode";
    nl::ScannerInfo device;
    QString serial;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        device = m_deviceInfo;
        serial = m_serial;
    }
    if (device.connectMode != nl::ConnectMode::Usb) {
        NL_WARN << "[ota] not USB mode, stop enter recovery mode";
        emit sigEnterRecoveryFail();
        return false;
    }
    // Both are set before the scanner is touched, because its announcement in recovery mode can
    // come in on another thread: slotInRecoveryMode reads m_upgrading to tell an awaited scanner
    // from one merely found in that mode.
    m_recoveryEntered.store(true);
    m_upgrading.store(true);

    const OtaTimings timings = OtaTimings::current();
    const std::shared_ptr<OtaDeviceLink> link = deviceLink();
    if (link) {
        // The normal connection is given up and allowed to settle before the library addresses the
        // scanner by its serial.
        link->disconnectScanner();
    }
    timings.clockOrSteady()->sleepMs(timings.settleMs);

    const std::string folder = programFolder();
    NL_INFO << "[ota] enter recovery mode, serial: " << serial << ", path: " << folder;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_upgraderMutex);
        accepted = m_firmwareUpgrader->enterRecoveryMode(serial.toStdString(), folder);
    }
    if (accepted) {
        NL_INFO << "[ota] enter recovery mode success";
        // m_upgrading stays set during the restart. Clearing it here would make the returning
        // scanner look like a new find, and a version check would start in place of the transfer.
        emit sigWaitRestart();
    } else {
        NL_WARN << "[ota] enter recovery mode fail";
        m_upgrading.store(false);
        QFile::remove(packagePath());
        // The scanner stayed as it was: connected again, it is usable.
        if (link) {
            link->reconnectScanner();
        }
        emit sigEnterRecoveryFail();
    }
    return true;
}

void OTAManager::slotWaitRestart()
{
    NL_INFO << "timer start";
    // Starting a timer that already runs restarts it, so the wait counts from the latest request.
    m_restartTimer->start(OtaTimings::current().recoveryRestartMs);
}

void OTAManager::slotRestartTimeout()
{
    NL_INFO << "timer stop";
    // The timer is a repeating one; without the stop the failure would be reported again after
    // each interval.
    m_restartTimer->stop();
    m_upgrading.store(false);
    QFile::remove(packagePath());
    emit sigEnterRecoveryFail();
}

// Handles a scanner that announces itself in recovery mode. One that enterRecoveryMode sent there
// goes on to the transfer, while one merely found in that state starts a version check. The order
// of the tests matters, since several of them read flags that later lines change.
void OTAManager::slotInRecoveryMode(nl::ScannerInfo info)
{
    NL_INFO << "[ota] connected in recovery mode";
    const QString announced = QString::fromStdString(nl::ScannerInfo::text(info.serial));
    const bool upgrading = isUpgrading();
    // While an upgrade waits for its own scanner, another scanner in
    // recovery mode changes nothing (the wait for ours goes on).
    if (upgrading && announced != NaloScanConfig::getLastestConnectedfirmware()) {
        NL_INFO << "[ota] another device in recovery mode while upgrading, return";
        return;
    }
    NL_INFO << "timer stop";
    // The scanner has come back, so slotRestartTimeout must no longer fire and delete the package.
    m_restartTimer->stop();
    if (info.connectMode != nl::ConnectMode::Usb) {
        NL_INFO << "[ota] not USB connect mode";
        return;
    }
    m_recoveryEntered.store(upgrading);
    // After the first announcement m_inRecoveryMode is set, so a repeated one stops here and no
    // second transfer worker is started.
    if ((isInRecoveryMode() && upgrading) || m_transferActive.load()) {
        NL_INFO << "[ota] is upgrading, return";
        return;
    }
    // Set only after the test above, which would otherwise take the first announcement of an
    // awaited scanner for a repeat.
    m_inRecoveryMode.store(true);
    if (m_exitingRecovery.load()) {
        NL_INFO << "[ota] is exit recovering, return";
        return;
    }
    if (NaloScanConfig::getLastestConnectedfirmware() != announced) {
        // Not the scanner this manager was upgrading.
        m_recoveryEntered.store(false);
        NaloScanConfig::setLastestConnectedfirmware(announced);
    }
    {
        // Stored before the worker starts, as upgradeFirmware reads the device and its connection
        // mode from here.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_deviceInfo = info;
        m_serial = announced;
    }
    if (isRecoveryEntered()) {
        NL_INFO << "[ota] enter recovery success";
        emit sigEnterRecoverySuccess();
        startWorker([this] { upgradeFirmware(); });
    } else {
        NL_INFO << "[ota] connected with recovery mode, ready check upgrade";
        // With the last argument true an offer comes back as sigContinueUpgrade and a failure as
        // sigPostVersionFail.
        checkUpgrade(announced, QString::fromLatin1(kRecoveryFirmware), true);
    }
}

// Tests connection, expected MD5 and file in that order, and the first failure decides the code.
// It runs after the download and again before the transfer, since a restart into recovery mode can
// lie between the two and replace the stored device.
int OTAManager::checkPackage()
{
    std::lock_guard<std::mutex> lock(m_dataMutex);
    if (m_deviceInfo.connectMode != nl::ConnectMode::Usb) {
        NL_WARN << "[ota] not USB mode, stop upgrade";
        return otarules::kTransferNotStarted;
    }
    if (m_packageMd5.isEmpty()) {
        NL_WARN << "[ota] package md5 is empty, stop upgrade";
        return otarules::kPackageMd5Mismatch;
    }
    // The path is put together here because packagePath locks m_dataMutex, which this method
    // already holds; calling it would deadlock.
    if (m_packageName.isEmpty() || !QFileInfo(packageFolder() + QLatin1Char('/') + m_packageName).isFile()) {
        NL_WARN << "[ota] can't find ota package, stop upgrade";
        return otarules::kPackageMissing;
    }
    return 0;
}

// Runs on a worker from the last checks to the FPGA report. Failures before the library is asked
// to start go out as sigEnterUpgradeFail, those from then on as sigUpgradeResult. True is returned
// only when the FPGA stage was reported done.
bool OTAManager::upgradeFirmware()
{
    // Announcements of the scanner during the whole step change nothing.
    struct Active
    {
        std::atomic<bool>& flag;
        explicit Active(std::atomic<bool>& f) : flag(f) { flag.store(true); }
        // Clearing in the destructor covers each of the return paths below.
        ~Active() { flag.store(false); }
    } active(m_transferActive);

    const int code = checkPackage();
    if (code != 0) {
        m_upgrading.store(false);
        emit sigEnterUpgradeFail(code);
        return false;
    }
    NL_INFO << "[ota] start upgrade";
    emit sigStartUpgrade();
    const OtaTimings timings = OtaTimings::current();
    const std::shared_ptr<OtaClock> clock = timings.clockOrSteady();
    clock->sleepMs(timings.settleMs);

    const QString path = packagePath();
    nl::ScannerInfo device;
    QString expectedMd5;
    QString downloadedMd5;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        device = m_deviceInfo;
        expectedMd5 = m_packageMd5;
        downloadedMd5 = m_downloadedMd5;
    }
    // Opened only to prove that the file is still readable after the settling wait and to log its
    // size.
    QFile package(path);
    if (!package.open(QIODevice::ReadOnly)) {
        NL_ERROR << "[ota] upgrade failed when open upgrade package, stop upgrade!";
        m_upgrading.store(false);
        emit sigEnterUpgradeFail(otarules::kPackageMissing);
        return false;
    }
    const qint64 size = package.size();
    package.close();
    NL_INFO << "[ota] upgrade, md5: " << downloadedMd5 << "-" << expectedMd5 << ", file size: " << size;
    // Compared again because a version reply that came in since the download may have replaced the
    // expected MD5.
    if (!otarules::md5Matches(downloadedMd5, expectedMd5)) {
        NL_ERROR << "[ota] start upgrade firmware fail, md5 is error, stop upgrade";
        m_upgrading.store(false);
        QFile::remove(path);
        emit sigEnterUpgradeFail(otarules::kPackageMd5Mismatch);
        return false;
    }

    const std::shared_ptr<OtaDeviceLink> link = deviceLink();
    // Starts as a failure, so a missing device link takes the same way out as a start the library
    // refuses.
    std::int32_t started = -1;
    if (link) {
        std::lock_guard<std::mutex> lock(m_upgraderMutex);
        started = m_firmwareUpgrader->upgradeCamera(link->scannerHandle(), device, programFolder(),
                                                    path.toStdString(), expectedMd5.toLower().toStdString());
    }
    if (started != 0) {
        NL_WARN << "[ota] start upgrade firmware fail, stop upgrade";
        m_upgrading.store(false);
        QFile::remove(path);
        emit sigUpgradeResult(otarules::kTransferNotStarted);
        return false;
    }
    // In a direct upgrade the flag goes up only here; after enterRecoveryMode it has been set all
    // along.
    m_upgrading.store(true);
    // The offer is now being installed, so hasNewFirmware must not present it again.
    clearTargetVersion();

    int last = 0;
    std::int64_t since = clock->nowMs();
    for (;;) {
        int progress = 0;
        {
            // Locked for each query rather than around the loop, so other library calls need not
            // wait for the whole transfer.
            std::lock_guard<std::mutex> lock(m_upgraderMutex);
            progress = m_firmwareUpgrader->getUpgradeProgress();
        }
        const std::int64_t now = clock->nowMs();
        if (progress != last) {
            last = progress;
            since = now;
        }
        // The limit runs from the last change of progress, not from the start, so a slow but
        // moving transfer is not cut off. Were the limit 60000 and the last change at 100000, the
        // poll at 160000 would go on and the one at 160001 would fail. A change to 100 resets the
        // time first and is not taken for a stall.
        if (now - since > timings.stallLimitMs) {
            NL_WARN << "[ota] upgrade firmware timeout";
            // Turning the stall into the failure value lets one branch below do the cleanup for
            // both cases.
            progress = nl::IFirmwareUpgrade::kProgressFailed;
        }
        if (progress == 100) {
            {
                // From here on a connection of the scanner is checked for
                // the FPGA stage.
                QMutexLocker lock(&m_fpgaMutex);
                // Raised before the wait begins: a scanner that connects earlier would otherwise
                // be turned away by checkFpgaUpgradeDone and its report lost.
                m_fpgaWaiting = true;
                m_fpgaFinished = false;
            }
            // Version checks are allowed again from here, while m_transferActive still holds off
            // announcements in recovery mode until this method returns.
            m_upgrading.store(false);
            m_inRecoveryMode.store(false);
            NL_INFO << " -----upgrade thread id : " << threadId();
            NL_INFO << "[ota] waiting for FPGA upgrade";
            const bool done = waitForFpga();
            // The package has been transferred and is dropped whatever the FPGA stage reports.
            QFile::remove(path);
            if (done) {
                NL_INFO << "[ota] upgrade firmware success";
                emit sigUpgradeResult(0);
            } else {
                NL_WARN << "[ota] FPGA upgrade not reported done in time";
                emit sigUpgradeResult(otarules::kFpgaNotDone);
            }
            return done;
        }
        if (progress == nl::IFirmwareUpgrade::kProgressFailed) {
            NL_WARN << "[ota] upgrading firmware fail";
            m_upgrading.store(false);
            QFile::remove(path);
            emit sigUpgradeResult(otarules::kTransferFailed);
            return false;
        }
        NL_INFO << "[ota] upgrading progress: " << progress;
        emit sigUpgradeProgress(progress);
        clock->sleepMs(timings.progressPollMs);
    }
}

// Blocks the worker until checkFpgaUpgradeDone reports or the time is up, and returns which of the
// two it was.
bool OTAManager::waitForFpga()
{
    const OtaTimings timings = OtaTimings::current();
    const std::shared_ptr<OtaClock> clock = timings.clockOrSteady();
    QMutexLocker lock(&m_fpgaMutex);
    // A fixed deadline bounds the total even when a wait returns early: woken after 10 of 60
    // seconds, the next round waits for the remaining 50.
    const std::int64_t deadline = clock->nowMs() + timings.fpgaWaitMs;
    for (;;) {
        // Tested before the first wait, so a report that came in earlier is not slept through.
        if (m_fpgaFinished) {
            break;
        }
        const std::int64_t left = deadline - clock->nowMs();
        if (left <= 0) {
            break;
        }
        // The wait has to release m_fpgaMutex while it blocks, because checkFpgaUpgradeDone needs
        // that mutex to deliver the report.
        clock->wait(m_fpgaDone, m_fpgaMutex, static_cast<int>(left));
    }
    // Later connections are no longer checked for the FPGA stage.
    m_fpgaWaiting = false;
    return m_fpgaFinished;
}

void OTAManager::checkFpgaUpgradeDone()
{
    {
        // Held only for the test. Keeping it during the property read would stop waitForFpga from
        // returning at its deadline.
        QMutexLocker lock(&m_fpgaMutex);
        if (!m_fpgaWaiting) {
            return;
        }
    }
    const std::shared_ptr<OtaDeviceLink> link = deviceLink();
    nl::PropertyValue state;
    // A missing link or a failed read counts as not done yet; a later call can ask again while the
    // wait lasts.
    if (!link || link->readProperty(2, 41, state) != 0) {
        return;
    }
    // Zero means that the stage is finished, another value that it still runs.
    if (state.int32At(0) != 0) {
        NL_INFO << "[ota] FPGA upgrading";
        return;
    }
    QMutexLocker lock(&m_fpgaMutex);
    // Set under the mutex before the wake-up, since the waiting worker tests this flag again when
    // it wakes.
    m_fpgaFinished = true;
    m_fpgaDone.wakeAll();
}

// ------------------------------------------------------ leaving recovery

int OTAManager::leaveRecoveryMode()
{
    NL_INFO << "[ota] start leave recovery mode";
    // Both are set before the worker exists, so that checkUpgrade refuses new queries from this
    // moment on.
    m_exitingRecovery.store(true);
    m_upgrading.store(true);
    startWorker([this] { leaveRecoveryWorker(); });
    // Says only that the worker was started; the outcome arrives as sigExitRecoveryResult.
    return 0;
}

void OTAManager::leaveRecoveryWorker()
{
    nl::ScannerInfo device;
    {
        // Copied so that m_dataMutex is free during the library call and the getters do not have
        // to wait for it.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        device = m_deviceInfo;
    }
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(m_upgraderMutex);
        ok = m_firmwareUpgrader->leaveRecoveryMode(device, programFolder());
    }
    // A failed exit leaves the scanner in recovery mode, so the flag is the opposite of the
    // result.
    m_inRecoveryMode.store(!ok);
    m_upgrading.store(false);
    NL_INFO << "[ota] leave recovery mode" << (ok ? "success" : "fail");
    emit sigExitRecoveryResult(ok);
    // Cleared last, so an announcement that arrives once m_upgrading is down but before the result
    // is out still starts nothing.
    m_exitingRecovery.store(false);
}
