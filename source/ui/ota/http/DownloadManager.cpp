/*
 * Passes calls on to one HttpDownload and one HttpRequest and relays their signals by connecting
 * signal to signal. The two work independently, so a POST can run during a download.
 */
#include "DownloadManager.h"

#include "HttpDownload.h"
#include "HttpRequest.h"

DownloadManager::DownloadManager(QObject* parent)
    : QObject(parent)
    , m_download(new HttpDownload(this))
    , m_request(new HttpRequest(this))
{
    connect(m_download, &HttpDownload::sigDownloadProgress, this, &DownloadManager::sigDownloadProgress);
    connect(m_download, &HttpDownload::sigDownloadComplete, this, &DownloadManager::sigDownloadComplete);
    connect(m_download, &HttpDownload::sigDownloadFail, this, &DownloadManager::sigDownloadFail);
    connect(m_request, &HttpRequest::sigPostReply, this, &DownloadManager::sigPostReply);
}

// Nothing to delete by hand: both helpers are children of this object, and QObject destroys them
// with it.
DownloadManager::~DownloadManager() = default;

bool DownloadManager::download(const QUrl& url, const QString& filePath)
{
    return m_download->download(url, filePath);
}

bool DownloadManager::post(const QUrl& url, const QByteArray& body)
{
    return m_request->post(url, body);
}

QString DownloadManager::errorString() const
{
    return m_download->errorString();
}

void DownloadManager::setInactivityTimeout(int ms)
{
    m_download->setInactivityTimeout(ms);
}

QString DownloadManager::downloadedMd5() const
{
    return m_download->downloadedMd5();
}
