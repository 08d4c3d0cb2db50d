#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

class HttpDownload;
class HttpRequest;

// The HTTP access an update check holds: the JSON POST of the version
// queries (HttpRequest) and the file download of the firmware package
// (HttpDownload), one of each at a time. Their signals are re-emitted
// unchanged. GUI thread only.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    explicit DownloadManager(QObject* parent = nullptr);
    ~DownloadManager() override;

    // HttpDownload::download: false while a download runs or when the
    // arguments are refused (errorString() says why).
    bool download(const QUrl& url, const QString& filePath);
    // HttpRequest::post: false while an earlier POST is unfinished.
    bool post(const QUrl& url, const QByteArray& body);
    // HttpDownload::errorString.
    QString errorString() const;

    // Longest silence of a download before it fails (30 s unless set).
    void setInactivityTimeout(int ms);
    // Lower-case hexadecimal MD5 of the bytes written by the last download
    // that completed, computed while they arrived; empty otherwise.
    QString downloadedMd5() const;

signals:
    void sigPostReply(QJsonObject reply);
    void sigDownloadProgress(int percent);
    void sigDownloadComplete();
    void sigDownloadFail(int code);

private:
    HttpDownload* m_download = nullptr;
    HttpRequest* m_request = nullptr;
};
