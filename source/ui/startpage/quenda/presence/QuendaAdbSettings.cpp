/*
 * Loads and stores the adb settings in the JSON configuration and prepares adb calls: which
 * program to run, which arguments to pass and which serials its device list names. No process is
 * started here; the caller runs the program and hands its output back for parsing. The functions
 * share no state beyond the configuration.
 */
#include "QuendaAdbSettings.h"

#include "JsonConfig.h"
#include "NaloScanConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QStandardPaths>

namespace {

const QString kGroup = QStringLiteral("quenda");
const QString kAdbPathKey = QStringLiteral("adbPath");
const QString kAccessCodeKey = QStringLiteral("shellAccessCode");

} // namespace

QuendaAdbSettings QuendaAdbSettings::fromConfig()
{
    JsonConfig& config = NaloScanConfig::jsonConfig();
    QuendaAdbSettings settings;
    settings.adbPath = config.value(kGroup, kAdbPathKey).toString();
    settings.shellAccessCode = config.value(kGroup, kAccessCodeKey).toString();
    return settings;
}

void QuendaAdbSettings::saveToConfig(const QuendaAdbSettings& settings)
{
    JsonConfig& config = NaloScanConfig::jsonConfig();
    config.setValue(kGroup, kAdbPathKey, settings.adbPath);
    config.setValue(kGroup, kAccessCodeKey, settings.shellAccessCode);
}

QString resolveAdbProgram(const QString& configured)
{
    // A setting of blanks alone counts as unset and gives "adb".
    const QString name = configured.trimmed().isEmpty() ? QStringLiteral("adb") : configured.trimmed();
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        // An absolute path that is missing, a directory or not executable gives an empty string,
        // with no fallback to the search path.
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

QStringList adbListedSerials(const QByteArray& devicesOutput)
{
    QStringList serials;
    const QList<QByteArray> lines = devicesOutput.split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('*') || line.startsWith("List of devices")) {
            continue;
        }
        // "<serial>\t<state>", or "<serial>   <state> usb:... product:..." with -l.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // simplified() has turned tabs and runs of blanks into single spaces, so "A1\tdevice"
        // gives two fields and adds "A1". A line with one field has no state and is skipped.
        if (fields.size() >= 2) {
            serials.append(QString::fromUtf8(fields.first()));
        }
    }
    return serials;
}

QStringList adbShellArguments(const QString& serial, const QStringList& shellArguments)
{
    QStringList arguments;
    if (!serial.isEmpty()) {
        // Must precede "shell", since adb passes what follows that word to the device.
        arguments << QStringLiteral("-s") << serial;
    }
    arguments << QStringLiteral("shell") << shellArguments;
    return arguments;
}

QStringList usbConfigOffShellArguments()
{
    return {QStringLiteral("setprop"), QStringLiteral("sys.usb.config"), QStringLiteral("none")};
}
