// Readers of the parameter files that lie beside the program, the per-user
// files that stand in for them, and the scrambling of those files.

#include "NaloScanConfig.h"

#include "JsonConfig.h"
#include "LogRecord.h"
#include "NaloScanConfigScramble.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Loads the parameter files that are installed with the program, and reads and writes the per-user
// copies. A typical reader builds the path, loads the whole file, undoes the scrambling where that
// file has one, parses the JSON and picks out its values. The scrambling keys are shared by the
// readers and are fixed at their first use. The packet parameters and the supported device list
// are plain JSON and skip the unscrambling step. Failures are logged and leave the caller with
// default, empty or unchanged results.
QString programFile(const QString& relativePath)
{
    // Plain joining, so relativePath has to begin with a slash.
    return QCoreApplication::applicationDirPath() + relativePath;
}

QString userConfigFolder()
{
    // value(0) yields empty text if Qt reports no location, where indexing an empty list would be
    // invalid.
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0);
}

QString userParamCarriedbyPacketPath()
{
    return userConfigFolder() + QStringLiteral("/config/paramCarriedbyPacket.json");
}

// Whole content of the file; false (with the Qt message of the readers)
// when it cannot be opened.
bool readProgramFile(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Read " << path << " failed.";
        return false;
    }
    bytes = file.readAll();
    file.close();
    return true;
}

bool parseJson(const QByteArray& bytes, QJsonDocument& doc)
{
    QJsonParseError error{};
    doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "Failed to parse JSON:" << error.errorString();
        return false;
    }
    return true;
}

struct ScrambleKeys
{
    // The members start with the built-in keys because keyFromSettings writes only when it finds a
    // valid setting.
    nl::paramscramble::Key1 key1 = nl::paramscramble::kDefaultKey1;
    nl::paramscramble::Key2 key2 = nl::paramscramble::kDefaultKey2;
};

// A key of the settings, or the built-in one. The key's value is never
// logged.
template <std::size_t N>
void keyFromSettings(const QString& name, std::array<std::uint8_t, N>& key)
{
    const QJsonValue value = NaloScanConfig::jsonConfig().value(QStringLiteral("paramFiles"), name);
    // Absent: a missing key reads null, a missing group an empty object.
    if (value.isNull() || value.isUndefined() || (value.isObject() && value.toObject().isEmpty())) {
        return;
    }
    // The length follows from the array: 8 bytes need 16 digits, 9 bytes need 18. A failed parse
    // leaves key untouched, which is what keeps the built-in key in force.
    if (!value.isString() || !nl::paramscramble::parseHexKey(value.toString().toStdString(), key)) {
        NL_WARN << "The setting paramFiles/" << name << " is not " << static_cast<int>(2 * N)
                << " hexadecimal digits; the built-in key is used.";
    }
}

const ScrambleKeys& scrambleKeys()
{
    // The settings are read once, at the first unscrambling. A key changed later has no effect
    // until the program restarts.
    static const ScrambleKeys keys = [] {
        ScrambleKeys k;
        keyFromSettings(QStringLiteral("scrambleKey1"), k.key1);
        keyFromSettings(QStringLiteral("scrambleKey2"), k.key2);
        return k;
    }();
    return keys;
}

} // namespace

void NaloScanConfig::unscrambleParamData(QByteArray& data)
{
    if (data.isEmpty()) {
        return;
    }
    const ScrambleKeys& keys = scrambleKeys();
    // The key positions count from the start of the data, so the file must be passed whole: byte
    // 10 uses entry 2 of the first key and entry 1 of the second. A second call on the same data
    // scrambles it again.
    nl::paramscramble::apply(data.data(), static_cast<std::size_t>(data.size()), keys.key1, keys.key2);
}

AlgoParameters NaloScanConfig::readAlgoParameters()
{
    AlgoParameters params;
    QByteArray bytes;
    if (!readProgramFile(programFile(QStringLiteral("/config/algoParameters.json")), bytes)) {
        return params;
    }
    unscrambleParamData(bytes);
    QJsonDocument doc;
    if (!parseJson(bytes, doc)) {
        return params;
    }
    const QJsonObject o = doc.object();
    // Once the file has parsed, a missing or non-numeric member becomes 0 and not the initial
    // value of AlgoParameters; those initial values survive only when reading or parsing fails.
    auto number = [&o](const char* name) { return o.value(QLatin1String(name)).toDouble(0.0); };
    params.extractCredibleRatio = static_cast<float>(number("extractCredibleRatio"));
    params.extractPointFrameCount = toIntOr(o.value(QStringLiteral("extractPointFrameCount")), 0);
    params.extractIsolation = static_cast<float>(number("extractIsolation"));
    params.minPointPitch = static_cast<float>(number("minPointPitch"));
    params.minAb = number("minAb");
    params.maxMeanFitError = number("maxMeanFitError");
    params.maxMaxFitError = number("maxMaxFitError");
    params.minWidthHeight = number("minWidthHeight");
    params.epipolarError = number("epipolarError");
    params.diameter = number("diameter");
    params.abThreshold = number("abThreshold");
    return params;
}

void NaloScanConfig::readBrightnessGainMap(QString fallbackPath, QMap<QString, QMap<int, int>>& out)
{
    const QString userPath = userConfigFolder() + QStringLiteral("/cameraparam/brightnessGainMap.json");
    QFile file(userPath);
    // Only a failed open leads to the program's copy. A user file that opens but does not parse
    // ends the call with out unchanged.
    if (!file.open(QIODevice::ReadOnly)) {
        NL_WARN << "Read " << userPath << " failed.";
        file.setFileName(programFile(fallbackPath));
        if (!file.open(QIODevice::ReadOnly)) {
            NL_WARN << "Read " << file.fileName() << " failed.";
            return;
        }
    }
    QByteArray bytes = file.readAll();
    file.close();
    // Applies to whichever file was opened, so the user's copy has to be scrambled with the same
    // keys as the installed one.
    unscrambleParamData(bytes);

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        NL_ERROR << "Parse surface brightness gain map json failed: " << error.errorString();
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray()) {
            continue;
        }
        QMap<int, int> gains;
        for (const QJsonValue& element : it.value().toArray()) {
            if (!element.isObject()) {
                continue;
            }
            const QJsonObject entry = element.toObject();
            // The gain is the key, so a repeated gain keeps the last entry: brightness 40 and then
            // 55 for gain 2 leaves 55.
            gains.insert(toIntOr(entry.value(QStringLiteral("gain")), 0),
                toIntOr(entry.value(QStringLiteral("brightness")), 0));
        }
        // Replaces the map under this key; other keys that the caller already had in out remain.
        out.insert(it.key(), gains);
    }
}

QJsonObject NaloScanConfig::readParamCarriedbyPacket()
{
    // The program folder is read-only once installed, so changes live in a
    // per-user copy, which is read first.
    const QString userPath = userParamCarriedbyPacketPath();
    // Checked first so that a user without a copy of his own causes no error message. A copy that
    // cannot be read or parsed falls through to the installed file.
    if (QFileInfo::exists(userPath)) {
        QByteArray bytes;
        QJsonDocument doc;
        if (readProgramFile(userPath, bytes) && parseJson(bytes, doc)) {
            return doc.object();
        }
    }
    QByteArray bytes;
    if (!readProgramFile(programFile(QStringLiteral("/config/paramCarriedbyPacket.json")), bytes)) {
        return {};
    }
    QJsonDocument doc;
    if (!parseJson(bytes, doc)) {
        return {};
    }
    return doc.object();
}

bool NaloScanConfig::writeParamCarriedbyPacket(QJsonDocument document)
{
    const QString path = userParamCarriedbyPacketPath();
    // The folder may not exist before the first write, and opening the file would not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        NL_WARN << "writeParamCarriedbyPacket:" << path << "No write permission";
        return false;
    }
    NL_INFO << "writeParamCarriedbyPacket:" << path << "has write permission";
    file.write(document.toJson(QJsonDocument::Indented));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so after a failed
    // write the earlier copy is still intact.
    if (!file.commit()) {
        NL_WARN << "writeParamCarriedbyPacket:" << path << "write failed: " << file.errorString();
        return false;
    }
    return true;
}

void NaloScanConfig::readSDKconfigData(QString relativePath, QByteArray& out)
{
    QByteArray bytes;
    // On failure out keeps what the caller put in it, so it should be passed in empty if that
    // matters.
    if (!readProgramFile(programFile(relativePath), bytes)) {
        return;
    }
    out = bytes;
    unscrambleParamData(out);
}

QStringList NaloScanConfig::readSupportedDeviceSerial()
{
    QByteArray bytes;
    if (!readProgramFile(programFile(QStringLiteral("/config/supportedDeviceSerial.json")), bytes)) {
        return {};
    }
    QJsonDocument doc;
    if (!parseJson(bytes, doc)) {
        return {};
    }
    QStringList codes;
    for (const QJsonValue& element : doc.object().value(QStringLiteral("supportDeviceSerVector")).toArray()) {
        // An element that is not text is added as an empty string and not skipped.
        codes.append(element.toString());
    }
    return codes;
}

int NaloScanConfig::getGuideVersion(int defaultValue)
{
    return toIntOr(readParamCarriedbyPacket().value(QStringLiteral("guideVersion")), defaultValue);
}

void NaloScanConfig::setGuideVersion(int version)
{
    // Starts from the current object so that its other members survive. The first change thereby
    // copies the installed file's values into the user's copy.
    QJsonObject object = readParamCarriedbyPacket();
    object.insert(QStringLiteral("guideVersion"), version);
    writeParamCarriedbyPacket(QJsonDocument(object));
}
