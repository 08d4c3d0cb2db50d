#include "DownloadManager.h"

#include "HttpRequest.h"

DownloadManager::DownloadManager(QObject* parent)
    : QObject(parent)
    , m_request(new HttpRequest(this))
{
    connect(m_request, &HttpRequest::sigPostReply, this, &DownloadManager::sigPostReply);
}

DownloadManager::~DownloadManager() = default;

bool DownloadManager::post(const QUrl& url, const QByteArray& body)
{
    return m_request->post(url, body);
}
