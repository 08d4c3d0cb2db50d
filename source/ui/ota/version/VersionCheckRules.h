#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The rules of the application version check, apart from the network and
// the widgets.
namespace versioncheck {

// Built-in endpoint of the software-version service, used when the setting
// common/naloServerLink holds no https link.
QString builtInEndpoint();
// Client identifier sent with every query: the setting
// common/versionClientId, or the built-in value when it is not set.
QString clientIdentifier();
// The "deploy" value of both version queries (the application's and the
// scanner firmware's): the setting common/versionDeploy, or "test" when it
// is not set.
QString deployTarget();
// This program's version text, "v5.6.5.216".
QString programVersionText();

// The language code the service understands for an interface language:
// "ja" is sent as "ja_JP", "pt_BR" as "en_US", every other code unchanged.
QString requestLanguage(const QString& language);
// The compact query body, keys in alphabetical order.
QByteArray requestBody(const QString& currentVersion, const QString& language, const QString& clientId);

// What a reply says.
struct ReplyOutcome
{
    enum Kind { Failed, Newest, Offered };
    Kind kind = Failed;
    QString latestVersion;   // Newest: the current version; Offered: "target_version"
    QString downloadLink;    // Offered: "ota_url"
    QString description;     // Offered: "version_desc", empty when absent
    const char* logLine = ""; // the line the evaluation logs
};
ReplyOutcome evaluateReply(const QJsonObject& reply, const QString& currentVersion);

// The version shown to the user: from just after the first "v" (from the
// start when there is none) up to the last "." (empty without a full stop).
QString shownVersion(const QString& latest);

// Only well-formed https links with a host may be handed to the desktop.
bool isHttpsLink(const QString& link);

} // namespace versioncheck
