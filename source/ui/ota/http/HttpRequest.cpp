/*
 * Sends a JSON body by POST and reports the outcome through the single signal sigPostReply, with
 * an empty object for a failure. The reply held in m_reply marks a request as running until
 * slotPostReplyFinished has parsed it and cleared the pointer.
 */
#include "HttpRequest.h"

#include "LogRecord.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

HttpRequest::HttpRequest(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

HttpRequest::~HttpRequest()
{
    if (m_reply) {
        // Disconnected first, because abort() also emits finished() and would run the slot during
        // destruction.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

bool HttpRequest::post(const QUrl& url, const QByteArray& body)
{
    if (m_reply && !m_reply->isFinished()) {
        return false;
    }
    QNetworkRequest request(url);
    request.setRawHeader("accept", "*/*");
    request.setRawHeader("Content-Type", "application/json");
    // No Accept-Encoding of our own: the network layer asks for the encodings
    // it can decode and decodes the reply itself.
    request.setRawHeader("Accept-Language", "zh-CN");
    // Redirects are not followed, so a 302 arrives here as the final reply and its own body is
    // parsed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_manager->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this, &HttpRequest::slotPostReplyFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpRequest::slotPostError);
    return true;
}

void HttpRequest::slotPostError(QNetworkReply::NetworkError)
{
}

void HttpRequest::slotPostReplyFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply) {
        return;
    }
    // Stays empty on another status, invalid JSON or a JSON array; a reply of {} looks the same to
    // the receiver.
    QJsonObject result;
    // Without any HTTP answer the attribute is invalid and reads as 0, which takes the failure
    // branch.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200 || status == 302) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            result = document.object();
        } else {
            NL_WARN << "POST " << reply->url().toString() << ": the reply is not a JSON object";
        }
    } else {
        NL_WARN << "POST " << reply->url().toString() << " failed: status " << status << ", "
                << reply->errorString();
    }
    // Deleted later because this slot runs inside the reply's own signal. The pointer is cleared
    // before emitting, so a receiver may call post() again at once.
    reply->deleteLater();
    m_reply = nullptr;
    emit sigPostReply(result);
}
