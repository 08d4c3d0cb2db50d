/*
 * Answers the firmware update's questions from the arguments alone: it builds the version query,
 * reads the reply, judges the offer, names and verifies the package file, and maps upgrade methods
 * and result codes to step titles and failure pages. The data runs from requestBody to the service
 * and back through parseVersionReply, whose version then feeds isNewerFirmware and packageFileName
 * and whose MD5 feeds md5Matches.
 */
#include "FirmwareUpgradeRules.h"

#include "UtilNumber.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

namespace otarules {

namespace {
bool isDirectMethod(int method)
{
    return method == 0 || method == 2;
}

// Present and a text.
bool hasText(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).isString();
}
} // namespace

QString builtInEndpoint()
{
    return QStringLiteral("https://service.naloscan.com/ota/version/info");
}

QString requestLanguage(const QString& language)
{
    return language == QLatin1String("ja") ? QStringLiteral("ja_JP") : language;
}

QByteArray requestBody(const QString& serial, const QString& firmware, const QString& clientId,
                       const QString& programVersion, const QString& language, const QString& deploy)
{
    QJsonObject body;
    body.insert(QStringLiteral("deploy"), deploy);
    body.insert(QStringLiteral("sn_code"), serial);
    body.insert(QStringLiteral("sw_sn"), clientId);
    body.insert(QStringLiteral("sw_version"), programVersion);
    body.insert(QStringLiteral("user_version_string"), firmware);
    body.insert(QStringLiteral("version_desc_language"), requestLanguage(language));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

VersionReply parseVersionReply(const QJsonObject& reply)
{
    VersionReply result;
    // A reply without a numeric "code" reads as 0 and ends as Failed, the kind the result starts
    // with.
    const int code = reply.value(QStringLiteral("code")).toInt(0);
    if (code != 200) {
        if (code == 1000) {
            result.kind = VersionReply::Newest;
            result.logLine = "[ota] is newest ota version";
        } else {
            result.logLine = "[ota] post server fail";
        }
        return result;
    }
    if (!reply.contains(QStringLiteral("data"))) {
        result.logLine = "[ota] parse data fail";
        return result;
    }
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // A "data" value that is no object has become an empty one by now and is refused here too.
    // Only the description may be missing.
    if (data.isEmpty() || !hasText(data, "target_version") || !hasText(data, "ota_md5") || !hasText(data, "ota_url")) {
        result.logLine = "[ota] parse data content fail";
        return result;
    }
    result.kind = VersionReply::Offered;
    result.targetVersion = data.value(QStringLiteral("target_version")).toString();
    result.packageMd5 = data.value(QStringLiteral("ota_md5")).toString();
    result.packageUrl = data.value(QStringLiteral("ota_url")).toString();
    result.versionDesc = data.value(QStringLiteral("version_desc")).toString();
    result.logLine = "[ota] post info";
    return result;
}

bool isNewerFirmware(const QString& offered, const QString& installed)
{
    if (offered.isEmpty()) {
        return false;
    }
    // "3.3.0.20240601" holds three dots, so four fields are compared.
    const int fields = offered.count(QLatin1Char('.')) + 1;
    const int order = util::compareVersion(offered.toStdString(), installed.toStdString(), fields);
    // 255 marks texts that could not be compared; a difference in letter case alone then still
    // makes no offer.
    if (order == 255) {
        return offered.compare(installed, Qt::CaseInsensitive) != 0;
    }
    return order == 1;
}

QString packageFileName(const QString& targetVersion, qint64 stampMs)
{
    QString version;
    for (const QChar c : targetVersion) {
        // The limit counts characters kept, not characters read, so dropped ones use up none of
        // the 64.
        if (version.size() >= 64) {
            break;
        }
        const ushort u = c.unicode();
        // Plain ASCII ranges, so path separators and accented letters drop out: "v1/2" becomes
        // "v12".
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '.' || u == '_' || u == '-';
        if (allowed) {
            version.append(c);
        }
    }
    // Never a hidden file.
    while (version.startsWith(QLatin1Char('.'))) {
        version.remove(0, 1);
    }
    // A version with no usable character still gives a name; with stamp 5000 it is "-5000.nl".
    return version + QLatin1Char('-') + QString::number(stampMs) + QLatin1String(kPackageSuffix);
}

bool md5Matches(const QString& actual, const QString& expected)
{
    // Both sides must look like a digest, so two empty texts do not count as a match.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(actual).hasMatch() && hex.match(expected).hasMatch() &&
           actual.compare(expected, Qt::CaseInsensitive) == 0;
}

StepTitle downloadStepTitle(int method, bool inRecovery)
{
    StepTitle title;
    title.step = QStringLiteral("1");
    if (isDirectMethod(method)) {
        title.total = QStringLiteral("/2");
    } else if (method == 1) {
        // A scanner already in recovery mode saves the step of getting there. The undecided method
        // sets no total, and the page keeps the one it shows.
        title.total = inRecovery ? QStringLiteral("/2") : QStringLiteral("/3");
    }
    return title;
}

FailureView failureView(int code, int method, bool inRecovery, bool recoveryEntered)
{
    FailureView view;
    switch (code) {
    case kDownloadNetworkError:
    case kDownloadIncomplete:
        view.page = FailureView::DownloadFailure;
        view.errorNumber = code == kDownloadNetworkError ? QStringLiteral("01") : QStringLiteral("02");
        view.title.step = QStringLiteral("1");
        view.title.total = isDirectMethod(method) || inRecovery ? QStringLiteral("/2") : QStringLiteral("/3");
        break;
    case kTransferNotStarted:
    case kTransferFailed:
    // The scanner took the package but never finished its FPGA stage: the
    // transfer step failed.
    case kFpgaNotDone:
        view.page = FailureView::UpgradeFailure;
        view.errorNumber = QStringLiteral("04");
        // Having gone through recovery mode makes the transfer step 3 of 3; otherwise it is step 2
        // of 2.
        if (!isDirectMethod(method) && recoveryEntered) {
            view.title = {QStringLiteral("3"), QStringLiteral("/3")};
        } else {
            view.title = {QStringLiteral("2"), QStringLiteral("/2")};
        }
        break;
    case 0x3090003:
    case kRecoveryEntryFailed:
    case kPackageMd5Mismatch:
    case kPackageMissing:
        view.page = FailureView::UpgradeFailure;
        view.errorNumber = QStringLiteral("04");
        // These failures belong to step 2 whether the total is two or three.
        view.title.step = QStringLiteral("2");
        view.title.total = !isDirectMethod(method) && recoveryEntered ? QStringLiteral("/3") : QStringLiteral("/2");
        break;
    // Other codes, success included, leave the page at None and the title unset.
    default:
        break;
    }
    return view;
}

bool promptHasContactRow(int method)
{
    return method == 1 || method == 2;
}

QString serviceContact()
{
    return QStringLiteral("support@naloscan.com");
}

} // namespace otarules
