#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class DownloadManager;
namespace nl { class Logger; }

// Asks the software-version service whether a newer version of the program
// exists. Process-wide, GUI thread only. Asynchronous (checkLatestVersion)
// or waiting in a local event loop for at most 15 s
// (syncCheckLatestVersion); the result is read through the accessors and
// announced by sigLatestVersion (a newer version, with its download link)
// and sigReplyFinish (after every reply).
class NaloVersionManager : public QObject
{
    Q_OBJECT

public:
    static NaloVersionManager* instance();

    void checkLatestVersion();
    void syncCheckLatestVersion();
    // Longest wait of syncCheckLatestVersion.
    static constexpr int kSyncTimeoutMs = 15000;

    QString latestVersion() const { return m_latestVersion; }
    QString versionDescription() const { return m_versionDescription; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString currentVersion() const { return m_currentVersion; }
    bool isNewest() const { return m_currentVersion == m_latestVersion; }
    bool isReplied() const { return m_replied; }
    int status() const { return m_status; }

signals:
    void sigLatestVersion(QString downloadLink);
    void sigReplyFinish();

public slots:
    void slotPostReply(QJsonObject reply);

private:
    NaloVersionManager();
    ~NaloVersionManager() override;

    QString m_currentVersion;
    QString m_latestVersion;
    QString m_downloadUrl;
    QString m_versionDescription;
    int m_status = 0;
    DownloadManager* m_requestManager = nullptr;
    std::shared_ptr<nl::Logger> m_logger;
    bool m_replied = false;
};
