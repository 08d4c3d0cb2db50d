// The request of UsageKit::flush over Qt Network.

#include "UsageKit.h"

#include "LogRecord.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace nl::usage {

bool UsageKit::postRecords(const QUrl& endpoint, const QByteArray& body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(manager.post(request, body));

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) {
        deadline.start(kPostTimeoutMs);
        // Returns at once, or early, when the thread is asked to quit.
        loop.exec();
    }
    // Neither the query (it holds the project token) nor Qt's error text
    // (which quotes the whole address) is logged.
    const QString address = endpoint.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (!reply->isFinished()) {
        reply->abort();
        NL_WARN << "usage data: POST to " << address << " did not finish";
        return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        NL_WARN << "usage data: POST to " << address << " failed: status " << status << ", network error "
                << static_cast<int>(reply->error());
        return false;
    }
    return true;
}

} // namespace nl::usage
