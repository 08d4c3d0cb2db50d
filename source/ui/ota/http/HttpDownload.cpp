#include "HttpDownload.h"

#include "LogRecord.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// Largest piece taken from the reply at once.
constexpr qint64 kChunkBytes = 256 * 1024;
// How far the network layer may read ahead of what is written to the file.
constexpr qint64 kReadAheadBytes = 1024 * 1024;
} // namespace

HttpDownload::HttpDownload(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_timer, &QTimer::timeout, this, &HttpDownload::slotTimeOut);
    connect(m_manager, &QNetworkAccessManager::finished, this, &HttpDownload::slotDownloadFinished);
}

HttpDownload::~HttpDownload()
{
    if (m_reply) {
        dropReply(true);
        m_file.close();
        QFile::remove(m_filePath);
    }
}

void HttpDownload::setInactivityTimeout(int ms)
{
    m_timeoutMs = ms > 0 ? ms : kDefaultInactivityTimeoutMs;
}

bool HttpDownload::download(const QUrl& url, const QString& filePath)
{
    if (m_reply) {
        return false;
    }
    if (!url.isValid()) {
        m_lastError = QStringLiteral("Error:URL has specify a invalid name.");
        return false;
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        m_lastError = QStringLiteral("Error:URL must start with 'http:'");
        return false;
    }
    if (url.path(QUrl::FullyDecoded).isEmpty()) {
        m_lastError = QStringLiteral("Error:URL's path is empty.");
        return false;
    }
    if (filePath.isEmpty()) {
        m_lastError = QStringLiteral("Error:invalid filePath.");
        return false;
    }
    m_file.setFileName(filePath);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        m_lastError = QStringLiteral("Error:Cannot open file.");
        return false;
    }

    m_filePath = filePath;
    m_lastError.clear();
    m_lastPercent = 0;
    m_md5.reset();
    m_downloadedMd5.clear();
    m_writeFailed = false;

    QNetworkRequest request(url);
    m_manager->clearAccessCache();
    m_manager->clearConnectionCache();
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(kReadAheadBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::slotReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownload::slotDownloadProgress);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpDownload::slotDownloadError);

    NL_INFO << "timer start";
    startTimer();
    return true;
}

void HttpDownload::startTimer()
{
    m_timer->start(m_timeoutMs);
}

void HttpDownload::stopTimer()
{
    if (m_timer->isActive()) {
        NL_INFO << "timer stop";
    }
    m_timer->stop();
}

void HttpDownload::slotReadyRead()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply) {
        return;
    }
    // Only the body of a successful answer is the file; an error page is
    // dropped (the error itself comes through slotDownloadError).
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool keep = status == 0 || (status >= 200 && status < 300);
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kChunkBytes);
        if (chunk.isEmpty()) {
            break;
        }
        if (!keep || m_writeFailed) {
            continue;
        }
        if (m_file.write(chunk) != chunk.size()) {
            // Disk full or gone: the transfer can no longer complete.
            m_writeFailed = true;
            m_lastError = QStringLiteral("Error:Cannot write file.");
            NL_WARN << "[http download] write to " << m_filePath << " failed: " << m_file.errorString();
            continue;
        }
        m_md5.addData(chunk);
    }
    // Every arriving piece opens a new window.
    startTimer();
}

void HttpDownload::slotDownloadProgress(qlonglong received, qlonglong total)
{
    if (!m_reply || sender() != m_reply || total <= 0) {
        return;
    }
    // Without a length there is no progress: the network layer's closing
    // report (received of received) does not make such a body complete.
    if (!m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        return;
    }
    const int percent = static_cast<int>(static_cast<qint64>(received) * 100 / static_cast<qint64>(total));
    m_lastPercent = percent;
    emit sigDownloadProgress(percent);
}

void HttpDownload::slotDownloadError(QNetworkReply::NetworkError code)
{
    if (!m_reply || sender() != m_reply) {
        return;
    }
    stopTimer();
    m_lastError = QStringLiteral("Error:NetworkError code:%1").arg(static_cast<int>(code));
    NL_WARN << "[http download] " << m_reply->url().toString() << ": " << m_reply->errorString();
    // A successful answer whose connection closed before its announced
    // length is a short body, not a failure of the network.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool shortBody = code == QNetworkReply::RemoteHostClosedError && status >= 200 && status < 300;
    // The reply's finished notice that follows is no longer ours.
    dropReply(false);
    fail(shortBody ? kIncomplete : kNetworkError);
}

void HttpDownload::slotDownloadFinished(QNetworkReply* reply)
{
    if (!reply || reply != m_reply) {
        return;
    }
    stopTimer();
    // Whatever the reply still holds belongs to the file.
    if (reply->bytesAvailable() > 0) {
        slotReadyRead();
    }
    dropReply(false);
    m_file.flush();
    const qint64 size = m_file.size();
    if (size > 0 && m_lastPercent == 100 && !m_writeFailed) {
        m_lastPercent = 0;
        m_file.close();
        m_downloadedMd5 = QString::fromLatin1(m_md5.result().toHex());
        NL_INFO << "[http download] download finish, size: " << static_cast<long long>(size);
        emit sigDownloadComplete();
        return;
    }
    if (m_lastError.isEmpty()) {
        m_lastError = size > 0 ? QStringLiteral("Error:the transfer ended before its end.")
                               : QStringLiteral("Error:the transfer brought no data.");
    }
    NL_WARN << "[http download] incomplete: " << static_cast<long long>(size) << " bytes, progress " << m_lastPercent;
    fail(kIncomplete);
}

void HttpDownload::slotTimeOut()
{
    if (!m_reply) {
        m_timer->stop();
        return;
    }
    stopTimer();
    m_lastError = QStringLiteral("Error:no data for %1 ms").arg(m_timeoutMs);
    NL_WARN << "[http download] " << m_reply->url().toString() << ": no data for " << m_timeoutMs << " ms";
    // Dropped before the abort, so that the cancellation reaches neither
    // the error nor the finished slot.
    dropReply(true);
    fail(kIncomplete);
}

void HttpDownload::dropReply(bool abort)
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) {
        return;
    }
    reply->disconnect(this);
    if (abort) {
        reply->abort();
    }
    reply->deleteLater();
}

void HttpDownload::fail(int code)
{
    m_lastPercent = -1;
    m_file.close();
    if (!m_filePath.isEmpty()) {
        QFile::remove(m_filePath);
    }
    m_md5.reset();
    m_downloadedMd5.clear();
    emit sigDownloadFail(code);
}
