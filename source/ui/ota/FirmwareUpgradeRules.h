#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The rules of the firmware update check and of its dialogs, apart from
// the network and the widgets.
namespace otarules {

// Result codes of the firmware upgrade (module part 0x309; 0 success).
constexpr int kDownloadNetworkError = 0x3090001;
constexpr int kDownloadIncomplete = 0x3090002;
constexpr int kTransferNotStarted = 0x3090004;
constexpr int kTransferFailed = 0x3090005;
constexpr int kRecoveryEntryFailed = 0x3090006;
// The transfer finished, but the scanner did not report its FPGA stage
// done within the wait (OtaTimings::fpgaWaitMs).
constexpr int kFpgaNotDone = 0x3090007;
constexpr int kPackageMd5Mismatch = 0x3090008;
constexpr int kPackageMissing = 0x3090009;

// Ending of the package files in the firmware folder.
constexpr const char* kPackageSuffix = ".nl";

// The file name of a downloaded package: the offered version (only its
// letters, digits, ".", "_" and "-", at most 64 of them, without leading
// dots) + "-" + the milliseconds stamp + ".nl"; always one plain, visible
// name inside the folder.
QString packageFileName(const QString& targetVersion, qint64 stampMs);

// Whether a package's MD5 is the expected one: both 32 hexadecimal digits,
// compared without regard to case.
bool md5Matches(const QString& actual, const QString& expected);

// Upgrade methods of a scanner: 0 and 2 transfer directly, 1 through
// recovery mode, 3 undecided.
constexpr int kMethodUndecided = 3;

// Built-in endpoint of the firmware version query, used when the setting
// common/otaServerLink holds no https link.
QString builtInEndpoint();

// The language code the service understands: "ja" is sent as "ja_JP",
// every other code unchanged.
QString requestLanguage(const QString& language);

// The compact query body, keys in alphabetical order.
QByteArray requestBody(const QString& serial, const QString& firmware, const QString& clientId,
                       const QString& programVersion, const QString& language, const QString& deploy);

// What a version reply says.
struct VersionReply
{
    enum Kind { Failed, Newest, Offered };
    Kind kind = Failed;
    QString targetVersion; // Offered: "target_version"
    QString packageMd5;    // Offered: "ota_md5"
    QString packageUrl;    // Offered: "ota_url"
    QString versionDesc;   // Offered: "version_desc", empty when absent
    const char* logLine = "";
};
VersionReply parseVersionReply(const QJsonObject& reply);

// Whether an offered firmware is newer than the one the scanner runs. Both
// texts are read field by field after their leading letter ("v3.3.0.20240601"
// and "3.3.0.20240601" are the same version), every field counting, the
// build date too. An offer equal to or older than the installed firmware is
// no offer; texts that cannot be compared (empty, or of different field
// counts) count as newer when they differ, so that the service's offer is
// not lost.
bool isNewerFirmware(const QString& offered, const QString& installed);

// Stages of the upgrade progress dialog.
enum class UpgradeStage : int {
    Downloading = 0,
    Preparing = 1,
    Exiting = 2,
    Upgrading = 3,
    Succeeded = 4,
    Failed = 5,
    Idle = 6,
};

// A step title "更新步骤 <step><total>"; an empty optional leaves that part
// as the page shows it.
struct StepTitle
{
    std::optional<QString> step;
    std::optional<QString> total;
};

// The download page's title for the upgrade method and whether the scanner
// is in recovery mode.
StepTitle downloadStepTitle(int method, bool inRecovery);

// Which failure page a code shows, with its error number and step title.
struct FailureView
{
    enum Page { None, DownloadFailure, UpgradeFailure };
    Page page = None;
    QString errorNumber;
    StepTitle title;
};
FailureView failureView(int code, int method, bool inRecovery, bool recoveryEntered);

// Whether the update prompt offers the contact row with "忽略" (methods 1
// and 2) rather than the warning with "忽略本次版本".
bool promptHasContactRow(int method);

// Answers of the update prompt.
enum UpgradeTipChoice : int {
    Ignore = 0,
    SkipVersion = 1,
    Upgrade = 2,
};

// The customer-service address of the firmware dialogs.
QString serviceContact();

} // namespace otarules
