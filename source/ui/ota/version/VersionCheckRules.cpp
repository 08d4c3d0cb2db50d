/*
 * Makes the decisions of the version check in free functions that keep no state: what goes into a
 * query, how a reply is classified, and which version text and link are acceptable. A caller posts
 * the result of requestBody and passes the parsed reply to evaluateReply. An offered version then
 * goes through shownVersion for display, and its link through isHttpsLink before it is opened.
 */
#include "VersionCheckRules.h"

#include "BuildInfo.h"
#include "JsonConfig.h"
#include "NaloScanConfig.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace versioncheck {

namespace {
constexpr const char* kBuiltInEndpoint = "https://service.naloscan.com/software/version/info";
constexpr const char* kBuiltInClientId = "QMLSKDXSVMDJQH849";
constexpr const char* kDefaultDeploy = "test";
} // namespace

QString builtInEndpoint()
{
    return QString::fromLatin1(kBuiltInEndpoint);
}

QString clientIdentifier()
{
    const QJsonValue value = NaloScanConfig::jsonConfig().value(QStringLiteral("common"), QStringLiteral("versionClientId"));
    // Only a string with visible content counts; a number, a missing key or a string of spaces
    // falls back to the built-in value.
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        return value.toString().trimmed();
    }
    return QString::fromLatin1(kBuiltInClientId);
}

QString deployTarget()
{
    const QJsonValue value = NaloScanConfig::jsonConfig().value(QStringLiteral("common"), QStringLiteral("versionDeploy"));
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        return value.toString().trimmed();
    }
    return QString::fromLatin1(kDefaultDeploy);
}

QString programVersionText()
{
    return QStringLiteral("v%1.%2.%3.%4")
        .arg(nl::kVersionMajor)
        .arg(nl::kVersionMinor)
        .arg(nl::kVersionPatch)
        .arg(nl::kVersionBuild);
}

QString requestLanguage(const QString& language)
{
    if (language == QLatin1String("ja")) {
        return QStringLiteral("ja_JP");
    }
    if (language == QLatin1String("pt_BR")) {
        return QStringLiteral("en_US");
    }
    return language;
}

QByteArray requestBody(const QString& currentVersion, const QString& language, const QString& clientId)
{
    QJsonObject body;
    body.insert(QStringLiteral("deploy"), deployTarget());
    body.insert(QStringLiteral("sn_code"), clientId);
    body.insert(QStringLiteral("user_version_string"), currentVersion);
    body.insert(QStringLiteral("version_desc_language"), requestLanguage(language));
    // QJsonObject keeps its keys sorted, so the order of the insert calls does not affect the
    // bytes sent.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ReplyOutcome evaluateReply(const QJsonObject& reply, const QString& currentVersion)
{
    ReplyOutcome outcome;
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // The code must be a JSON number: the string "200" and the empty object of a failed request
    // both end as Failed. 1000 is answered with the caller's own version.
    if (!code.isDouble() || code.toDouble() != 200.0) {
        if (code.isDouble() && code.toInt() == 1000) {
            outcome.kind = ReplyOutcome::Newest;
            outcome.latestVersion = currentVersion;
            outcome.logLine = "is newest nalo scan version";
        } else {
            outcome.logLine = "post server fail";
        }
        return outcome;
    }
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isUndefined()) {
        outcome.logLine = "parse data fail";
        return outcome;
    }
    // toObject gives an empty object for any other type, so a "data" that is null or an array
    // fails the next test.
    const QJsonObject fields = data.toObject();
    if (!data.isObject() || fields.isEmpty() || !fields.contains(QStringLiteral("target_version"))
        || !fields.contains(QStringLiteral("ota_url"))) {
        outcome.logLine = "parse data content fail";
        return outcome;
    }
    outcome.kind = ReplyOutcome::Offered;
    outcome.latestVersion = fields.value(QStringLiteral("target_version")).toString();
    outcome.downloadLink = fields.value(QStringLiteral("ota_url")).toString();
    outcome.description = fields.value(QStringLiteral("version_desc")).toString();
    outcome.logLine = "check upgrade success";
    return outcome;
}

QString shownVersion(const QString& latest)
{
    const int v = latest.indexOf(QLatin1Char('v'));
    const int start = v < 0 ? 0 : v + 1;
    const int end = latest.lastIndexOf(QLatin1Char('.'));
    // Without a full stop end is -1, below any start. "1.0v2" ends here too, with start 4 and end
    // 1.
    if (end < start) {
        return QString();
    }
    return latest.mid(start, end - start);
}

bool isHttpsLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes as well; a link with an empty host is
    // refused.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace versioncheck
