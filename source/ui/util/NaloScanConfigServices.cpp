// The settings of outside services: the feedback mailbox, the survey page
// and the usage-data endpoint. None has a built-in value.

#include "NaloScanConfig.h"

#include <QUrl>

namespace {

// Collects the settings for outside services and lets through only values of a usable form.
// Addresses pass through httpsOnly, which turns anything unacceptable into empty text, and
// out-of-range mail numbers leave the initial value of FeedbackMail in place. An empty result
// therefore means that a service is not configured.
const QString kFeedback = QStringLiteral("feedback");

// An https address as it stands, or the empty text. With loopbackHttp a
// plain http address on this machine is taken too.
QString httpsOnly(const QString& text, bool loopbackHttp = false)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        return QString();
    }
    // QUrl returns an IPv6 host without its brackets, hence the bare form in the comparison.
    const bool loopback = url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("::1")
                          || url.host() == QStringLiteral("localhost");
    if (url.scheme() == QStringLiteral("https") || (loopbackHttp && loopback && url.scheme() == QStringLiteral("http"))) {
        return trimmed;
    }
    return QString();
}

} // namespace

NaloScanConfig::FeedbackMail NaloScanConfig::feedbackMail()
{
    FeedbackMail mail;
    mail.host = stringValue(kFeedback, QStringLiteral("smtpHost"), QString()).trimmed();
    const int port = intValue(kFeedback, QStringLiteral("smtpPort"), mail.port);
    // 0 and 70000 keep the initial port, 65535 is accepted.
    if (port > 0 && port < 65536) {
        mail.port = port;
    }
    mail.sender = stringValue(kFeedback, QStringLiteral("sender"), QString()).trimmed();
    // Not trimmed like its neighbours, since spaces may belong to a password.
    mail.password = stringValue(kFeedback, QStringLiteral("password"), QString());
    mail.recipient = stringValue(kFeedback, QStringLiteral("recipient"), QString()).trimmed();
    mail.caFile = stringValue(kFeedback, QStringLiteral("caFile"), QString()).trimmed();
    // Read as a double because a limit above about 2.1 billion bytes would not fit an int.
    const double limit = doubleValue(kFeedback, QStringLiteral("attachmentLimitBytes"), double(mail.attachmentLimit));
    // The upper bound lies below the largest qint64, so the cast cannot overflow. A limit of 0 is
    // accepted, whereas the wait below must be positive.
    if (limit >= 0 && limit < 4e18) {
        mail.attachmentLimit = static_cast<qint64>(limit);
    }
    const int wait = intValue(kFeedback, QStringLiteral("replyWaitMs"), mail.replyWaitMs);
    if (wait > 0) {
        mail.replyWaitMs = wait;
    }
    return mail;
}

QString NaloScanConfig::surveyUrl()
{
    return httpsOnly(stringValue(QStringLiteral("common"), QStringLiteral("surveyUrl"), QString()));
}

QString NaloScanConfig::analyticsEndpoint()
{
    // Passing true also admits plain http to this machine; the survey page must use https.
    return httpsOnly(stringValue(QStringLiteral("analytics"), QStringLiteral("endpoint"), QString()), true);
}

QString NaloScanConfig::analyticsToken()
{
    return stringValue(QStringLiteral("analytics"), QStringLiteral("token"), QString()).trimmed();
}
