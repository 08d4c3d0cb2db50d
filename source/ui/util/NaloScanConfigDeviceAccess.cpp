// The scanners' access key of the settings.

#include "NaloScanConfig.h"

#include "JsonConfig.h"
#include "LogRecord.h"

namespace {

// Supplies the scanners' access key: the one from the settings when it is well formed, otherwise
// the built-in one. Either way the caller gets 16 lower-case hexadecimal digits.
constexpr const char* kDefaultDeviceAccessKey = "324cb782d5c6d345";

// Upper-case letters fail as well; nothing converts them.
bool isLowerHexKey(const QString& text)
{
    if (text.size() != 16) {
        return false;
    }
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string NaloScanConfig::deviceAccessKey()
{
    const QJsonValue value = jsonConfig().value(QStringLiteral("device"), QStringLiteral("accessKey"));
    // Absent: a missing key reads null, a missing group an empty object.
    if (value.isNull() || value.isUndefined() || (value.isObject() && value.toObject().isEmpty())) {
        return kDefaultDeviceAccessKey;
    }
    // Only a value that is present gets this far, so the warning points to a malformed setting,
    // not a missing one. The rejected text stays out of the log.
    if (!value.isString() || !isLowerHexKey(value.toString())) {
        NL_WARN << "The setting device/accessKey is not 16 lower-case hexadecimal digits; the built-in key is used.";
        return kDefaultDeviceAccessKey;
    }
    return value.toString().toStdString();
}
