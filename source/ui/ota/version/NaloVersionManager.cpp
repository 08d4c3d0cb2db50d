/*
 * Sends the program's version to the version service and keeps what the reply says for the
 * accessors. A check builds the body, posts it through the DownloadManager and returns; the reply
 * arrives later in slotPostReply, which stores the outcome and then emits sigReplyFinish. The
 * waiting variant starts the same check and runs a nested event loop that this signal or a timer
 * ends.
 */
#include "NaloVersionManager.h"

#include "DownloadManager.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "Logger.h"
#include "NaloScanConfig.h"
#include "VersionCheckRules.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <exception>

NaloVersionManager* NaloVersionManager::instance()
{
    // Lives until the process ends.
    static NaloVersionManager* const manager = new NaloVersionManager();
    return manager;
}

NaloVersionManager::NaloVersionManager()
    : m_currentVersion(versioncheck::programVersionText())
    , m_requestManager(new DownloadManager())
    , m_logger(nl::Logger::get("NaloVersionManager"))
{
    connect(m_requestManager, &DownloadManager::sigPostReply, this, &NaloVersionManager::slotPostReply);
}

NaloVersionManager::~NaloVersionManager()
{
    delete m_requestManager;
}

void NaloVersionManager::checkLatestVersion()
{
    QString link = NaloScanConfig::getNaloServerLink();
    if (link.isEmpty()) {
        link = versioncheck::builtInEndpoint();
    }
    const QByteArray body = versioncheck::requestBody(m_currentVersion, LanguageMgr::currentLanguage(),
                                                      versioncheck::clientIdentifier());
    m_requestManager->post(QUrl(link, QUrl::TolerantMode), body);
}

void NaloVersionManager::syncCheckLatestVersion()
{
    checkLatestVersion();
    QEventLoop loop;
    connect(this, &NaloVersionManager::sigReplyFinish, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&loop]() {
        NL_INFO << "syncCheckLatestVersion Timeout occurred.";
        loop.quit();
    });
    NL_INFO << "timer start";
    timer.start(kSyncTimeoutMs);
    loop.exec();
    // Still active means the loop ended before the timeout; a single-shot timer is inactive once
    // it has fired.
    if (timer.isActive()) {
        NL_INFO << "timer stop";
        timer.stop();
    }
}

void NaloVersionManager::slotPostReply(QJsonObject reply)
{
    // Cleared first, so a failed reply or an exception leaves isReplied false. The version and
    // link of an earlier reply stay.
    m_replied = false;
    try {
        const versioncheck::ReplyOutcome outcome = versioncheck::evaluateReply(reply, m_currentVersion);
        if (m_logger) {
            m_logger->info(outcome.logLine);
        }
        if (outcome.kind == versioncheck::ReplyOutcome::Newest) {
            m_latestVersion = outcome.latestVersion;
            m_replied = true;
        } else if (outcome.kind == versioncheck::ReplyOutcome::Offered) {
            m_latestVersion = outcome.latestVersion;
            m_downloadUrl = outcome.downloadLink;
            m_versionDescription = outcome.description;
            m_replied = true;
            // Emitted after the fields are set, so a receiver can already read the accessors.
            emit sigLatestVersion(m_downloadUrl);
        }
    } catch (const std::exception& error) {
        NL_ERROR << "Version reply evaluation failed: " << error.what();
    } catch (...) {
        NL_ERROR << "Version reply evaluation failed";
    }
    // Outside the try block, so failures announce the end too; otherwise syncCheckLatestVersion
    // would wait out its full 15 s.
    emit sigReplyFinish();
}
