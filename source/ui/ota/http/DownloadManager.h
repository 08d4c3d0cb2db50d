#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>

class HttpRequest;

// The HTTP access an update check holds: for now the JSON POST of the
// version queries.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    explicit DownloadManager(QObject* parent = nullptr);
    ~DownloadManager() override;

    // HttpRequest::post: false while an earlier POST is unfinished.
    bool post(const QUrl& url, const QByteArray& body);

signals:
    void sigPostReply(QJsonObject reply);

private:
    HttpRequest* m_request = nullptr;
};
