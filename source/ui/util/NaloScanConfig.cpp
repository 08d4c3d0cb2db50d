/*
 * Maps typed getters and setters onto one JSON store shared by the whole process. A getter reads
 * through storedValue and a typed helper, which yields the default when the value is missing or of
 * another JSON type. A setter goes through store, which changes memory at once, so getters see it,
 * and leaves the file write to the store's event loop. Recent projects, shown prompts and
 * per-serial data are arrays or objects that are read whole, changed and stored whole. Key
 * spellings are part of the file format: renaming one orphans the values users already have.
 */
#include "NaloScanConfig.h"

#include "JsonConfig.h"
#include "LogRecord.h"
#include "NameRules.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These strings are set up during static initialization, so getters must not be called from
// another source's static initializers: a group that is still empty would address the top level of
// the file.
const QString kCommon = QStringLiteral("common");
const QString kFirmware = QStringLiteral("firmware");
const QString kGyro = QStringLiteral("gyro");
const QString kLog = QStringLiteral("log");
// The store splits a group at its slashes into nested objects, so the angle of entry 3 is the
// member "3" of "angle" inside "twoAxisTurntable" inside "parts".
const QString kTurntable = QStringLiteral("parts/twoAxisTurntable");
const QString kTurntableAngle = QStringLiteral("parts/twoAxisTurntable/angle");

// A server link from the settings replaces a built-in endpoint, so only a
// well-formed https link is taken; anything else leaves the built-in one.
QString serverLink(const QString& key, const QString& stored)
{
    // An unset link is the normal case and returns without a log line.
    if (stored.isEmpty()) {
        return stored;
    }
    const QUrl url(stored, QUrl::StrictMode);
    // An http link, a link without a host or malformed text ends here and returns empty, which
    // callers cannot tell from an unset link. QUrl lowercases the scheme, so "HTTPS" passes too.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        NL_WARN << "Ignored the setting common/" << key << ": not an https link: " << stored;
        return QString();
    }
    NL_INFO << "Server link from the setting common/" << key << ": " << stored;
    return stored;
}

} // namespace

NaloScanConfig::NaloScanConfig(QObject* parent)
    : QObject(parent)
{
}

JsonConfig& NaloScanConfig::jsonConfig()
{
    // Built on the first call, with the path fixed at that moment, so the application and
    // organization names that form the config location must be set before any getter or setter
    // runs. The thread making that first call owns the store, and its event loop has to run for
    // pending changes to be written.
    static JsonConfig config(
        QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0)
        + QStringLiteral("/config/naloscan.cfg"));
    return config;
}

// ---- Conversions ----

int NaloScanConfig::toIntOr(const QJsonValue& value, int defaultValue)
{
    // Missing values, null, strings and booleans all stop here: a stored "5" in quotes is not
    // converted and gives the default.
    if (!value.isDouble()) {
        return defaultValue;
    }
    const double d = value.toDouble();
    // JSON numbers are read as doubles. 3.0 passes and becomes 3, while 2.5 and 3000000000 give
    // the default. The range has to be tested before the cast, because casting a double that does
    // not fit into int is undefined behaviour.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max()) {
        return defaultValue;
    }
    return static_cast<int>(d);
}

QJsonValue NaloScanConfig::storedValue(const QString& group, const QString& key)
{
    // A missing group comes back as an empty object and a missing key as null. Neither is a
    // boolean, number or string, so the typed helpers fall through to their defaults in both
    // cases.
    return jsonConfig().value(group, key);
}

bool NaloScanConfig::boolValue(const QString& group, const QString& key, bool defaultValue)
{
    // Only JSON true and false count; a stored 1 or "true" gives the default.
    return storedValue(group, key).toBool(defaultValue);
}

int NaloScanConfig::intValue(const QString& group, const QString& key, int defaultValue)
{
    return toIntOr(storedValue(group, key), defaultValue);
}

double NaloScanConfig::doubleValue(const QString& group, const QString& key, double defaultValue)
{
    // Whole numbers are accepted here as well: a stored 2 gives 2.0.
    return storedValue(group, key).toDouble(defaultValue);
}

QString NaloScanConfig::stringValue(const QString& group, const QString& key, const QString& defaultValue)
{
    // The default replaces a missing or non-string value, not a stored empty string. Callers for
    // which empty means unset test for that themselves.
    return storedValue(group, key).toString(defaultValue);
}

void NaloScanConfig::store(const QString& group, const QString& key, const QJsonValue& value)
{
    // Returns before anything reaches the disk. Several stores made before the event loop runs
    // again are written together.
    jsonConfig().setValue(group, key, value);
}

QJsonValue NaloScanConfig::mapEntry(const QString& group, const QString& key, const QString& name)
{
    // When the stored value is not an object, toObject() gives an empty one and the lookup yields
    // an undefined value, so the callers' conversions end in their own defaults.
    return storedValue(group, key).toObject().value(name);
}

void NaloScanConfig::setMapEntry(const QString& group, const QString& key, const QString& name, const QJsonValue& value)
{
    // The map is one value to the store, so an entry is changed by copying the object, inserting
    // and storing all of it. Entries under other names are kept; an entry of the same name is
    // replaced. A missing map starts out empty.
    QJsonObject object = storedValue(group, key).toObject();
    object.insert(name, value);
    store(group, key, object);
}

// ---- Group "common" ----

bool NaloScanConfig::getAlgorithmLogSwitch()
{
    // No setter accompanies this switch in this source; the value comes from the configuration
    // file, for instance by way of its ".init" file.
    return boolValue(kCommon, QStringLiteral("algorithmLogSwitch"), false);
}

bool NaloScanConfig::getChoosePrjSavePath()
{
    // Unset means true here, whereas the other switches with a built-in default start as false.
    return boolValue(kCommon, QStringLiteral("choosePrjSavePath"), true);
}

void NaloScanConfig::setChoosePrjSavePath(bool value)
{
    store(kCommon, QStringLiteral("choosePrjSavePath"), value);
}

QString NaloScanConfig::getCurSelectionGPUName(const QString& defaultValue)
{
    return stringValue(kCommon, QStringLiteral("curSelectionGPUName"), defaultValue);
}

void NaloScanConfig::setCurSelectionGPUName(const QString& value)
{
    store(kCommon, QStringLiteral("curSelectionGPUName"), value);
}

int NaloScanConfig::getDepthSettingsStatus(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("depthSettingsStatus"), defaultValue);
}

void NaloScanConfig::setDepthSettingsStatus(int value)
{
    store(kCommon, QStringLiteral("depthSettingsStatus"), value);
}

bool NaloScanConfig::getDisplayFullImage()
{
    return boolValue(kCommon, QStringLiteral("displayFullImage"), false);
}

bool NaloScanConfig::getDisplayY8Y8Image()
{
    return boolValue(kCommon, QStringLiteral("displayY8Y8Image"), false);
}

bool NaloScanConfig::getEnvironmentCheckFlag()
{
    return boolValue(kCommon, QStringLiteral("environmentCheckFlag"), false);
}

void NaloScanConfig::setEnvironmentCheckFlag(bool value)
{
    store(kCommon, QStringLiteral("environmentCheckFlag"), value);
}

int NaloScanConfig::getEnvironmentCheckResult()
{
    return intValue(kCommon, QStringLiteral("environmentCheckResult"), 0);
}

void NaloScanConfig::setEnvironmentCheckResult(int value)
{
    store(kCommon, QStringLiteral("environmentCheckResult"), value);
}

bool NaloScanConfig::getExperienceDialog(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("experienceDialog"), defaultValue);
}

void NaloScanConfig::setExperienceDialog(bool value)
{
    store(kCommon, QStringLiteral("experienceDialog"), value);
}

bool NaloScanConfig::getFrameLogSwitch()
{
    return boolValue(kCommon, QStringLiteral("frameLogSwitch"), false);
}

bool NaloScanConfig::getFullDump()
{
    return boolValue(kCommon, QStringLiteral("fullDump"), false);
}

bool NaloScanConfig::getHardWareAcc(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("hardWareAcc"), defaultValue);
}

void NaloScanConfig::setHardWareAcc(bool value)
{
    store(kCommon, QStringLiteral("hardWareAcc"), value);
}

bool NaloScanConfig::getIsFirstFillHoles(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("isFirstFillHoles"), defaultValue);
}

void NaloScanConfig::setIsFirstFillHoles(bool value)
{
    store(kCommon, QStringLiteral("isFirstFillHoles"), value);
}

QString NaloScanConfig::getLanguage(const QString& defaultValue)
{
    const QString value = stringValue(kCommon, QStringLiteral("language"), defaultValue);
    // stringValue lets a stored empty string through, so it needs this second test: both an unset
    // and an emptied language give defaultValue.
    return value.isEmpty() ? defaultValue : value;
}

void NaloScanConfig::setLanguage(const QString& value)
{
    store(kCommon, QStringLiteral("language"), value);
}

int NaloScanConfig::getLearnVersion(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("learnVersion"), defaultValue);
}

void NaloScanConfig::setLearnVersion(int value)
{
    store(kCommon, QStringLiteral("learnVersion"), value);
}

QString NaloScanConfig::getLightingDirection()
{
    // Keys are case sensitive, and this one starts with a capital unlike most of its neighbours;
    // both accessors have to use exactly this form.
    return stringValue(kCommon, QStringLiteral("LightingDirection"), QString());
}

void NaloScanConfig::setLightingDirection(const QString& value)
{
    store(kCommon, QStringLiteral("LightingDirection"), value);
}

int NaloScanConfig::getLineCalculateMode1(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("lineCalculateMode1"), defaultValue);
}

void NaloScanConfig::setLineCalculateMode1(int value)
{
    store(kCommon, QStringLiteral("lineCalculateMode1"), value);
}

int NaloScanConfig::getMButtonKey(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("mButtonKey"), defaultValue);
}

void NaloScanConfig::setMButtonKey(int value)
{
    store(kCommon, QStringLiteral("mButtonKey"), value);
}

QString NaloScanConfig::getOpenPath(const QString& defaultValue)
{
    // Unlike getSavePath, a stored empty string is returned as it is and does not turn into
    // defaultValue.
    return stringValue(kCommon, QStringLiteral("openPath"), defaultValue);
}

void NaloScanConfig::setOpenPath(const QString& value)
{
    store(kCommon, QStringLiteral("openPath"), value);
}

QString NaloScanConfig::getOtaServerLink()
{
    const QString key = QStringLiteral("otaServerLink");
    // An empty result tells the caller to keep its built-in endpoint, whether the setting is
    // absent or was rejected by serverLink.
    return serverLink(key, stringValue(kCommon, key, QString()));
}

double NaloScanConfig::getPlanarFiltraionRatio(double defaultValue)
{
    // The spelling of the key matches what existing files hold. Correcting it in the code alone
    // would make stored ratios unreadable and silently bring back the default.
    return doubleValue(kCommon, QStringLiteral("PlanarFiltraionRatio"), defaultValue);
}

void NaloScanConfig::setPlanarFiltraionRatio(double value)
{
    store(kCommon, QStringLiteral("PlanarFiltraionRatio"), value);
}

bool NaloScanConfig::getProjectDemoFlag()
{
    return boolValue(kCommon, QStringLiteral("projectDemoFlag"), false);
}

void NaloScanConfig::setProjectDemoFlag(bool value)
{
    store(kCommon, QStringLiteral("projectDemoFlag"), value);
}

QString NaloScanConfig::getNaloServerLink()
{
    const QString key = QStringLiteral("naloServerLink");
    return serverLink(key, stringValue(kCommon, key, QString()));
}

QString NaloScanConfig::getNaloscanVersion()
{
    return stringValue(kCommon, QStringLiteral("naloscanVersion"), QString());
}

void NaloScanConfig::setNaloscanVersion(const QString& value)
{
    store(kCommon, QStringLiteral("naloscanVersion"), value);
}

QString NaloScanConfig::getSavePath(const QString& defaultValue)
{
    const QString value = stringValue(kCommon, QStringLiteral("savePath"), defaultValue);
    // Makes an emptied path count as unset; projectsFolder relies on this to always get its
    // default folder in that case.
    return value.isEmpty() ? defaultValue : value;
}

void NaloScanConfig::setSavePath(const QString& value)
{
    store(kCommon, QStringLiteral("savePath"), value);
}

QString NaloScanConfig::getScreenshotPath(const QString& defaultValue)
{
    return stringValue(kCommon, QStringLiteral("screenshotPath"), defaultValue);
}

void NaloScanConfig::setScreenshotPath(const QString& value)
{
    store(kCommon, QStringLiteral("screenshotPath"), value);
}

bool NaloScanConfig::getStartPageMaximun()
{
    return boolValue(kCommon, QStringLiteral("startPageMaximun"), false);
}

void NaloScanConfig::setStartPageMaximun(bool value)
{
    store(kCommon, QStringLiteral("startPageMaximun"), value);
}

QSize NaloScanConfig::getStartPageSize()
{
    // Each side falls back by itself: a file holding only a width of 1500 gives 1500 x 800.
    const int width = intValue(kCommon, QStringLiteral("startPageWidth"), 1280);
    const int height = intValue(kCommon, QStringLiteral("startPageHeight"), 800);
    return QSize(width, height);
}

void NaloScanConfig::setStartPageSize(const QSize& size)
{
    // Two separate values, but a single file write when called on the store's thread, since the
    // second change finds a sync already pending.
    store(kCommon, QStringLiteral("startPageWidth"), size.width());
    store(kCommon, QStringLiteral("startPageHeight"), size.height());
}

bool NaloScanConfig::getTurntableColorStatus(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("turntableColorStatus"), defaultValue);
}

void NaloScanConfig::setTurntableColorStatus(bool value)
{
    store(kCommon, QStringLiteral("turntableColorStatus"), value);
}

QString NaloScanConfig::getVersionDigitalZoom()
{
    return stringValue(kCommon, QStringLiteral("VersionDigitalZoom"), QString());
}

void NaloScanConfig::setVersionDigitalZoom(const QString& value)
{
    store(kCommon, QStringLiteral("VersionDigitalZoom"), value);
}

QString NaloScanConfig::getVersionLightdirection()
{
    return stringValue(kCommon, QStringLiteral("VersionLightdirection"), QString());
}

void NaloScanConfig::setVersionLightdirection(const QString& value)
{
    store(kCommon, QStringLiteral("VersionLightdirection"), value);
}

QString NaloScanConfig::getVersionSmoothPen()
{
    return stringValue(kCommon, QStringLiteral("VersionSmoothPen"), QString());
}

void NaloScanConfig::setVersionSmoothPen(const QString& value)
{
    store(kCommon, QStringLiteral("VersionSmoothPen"), value);
}

bool NaloScanConfig::getVsdkSwitch()
{
    return boolValue(kCommon, QStringLiteral("vsdkSwitch"), false);
}

QString NaloScanConfig::getCourseUrl(const QString& defaultValue)
{
    return stringValue(kCommon, QStringLiteral("courseUrl"), defaultValue);
}

void NaloScanConfig::setCourseUrl(const QString& value)
{
    store(kCommon, QStringLiteral("courseUrl"), value);
}

QString NaloScanConfig::getDemoServerLink()
{
    // A value made only of blanks comes back empty, the same as an unset one.
    return stringValue(kCommon, QStringLiteral("demoServerLink"), QString()).trimmed();
}

void NaloScanConfig::setDemoServerLink(const QString& value)
{
    store(kCommon, QStringLiteral("demoServerLink"), value);
}

QString NaloScanConfig::getEmail(const QString& defaultValue)
{
    return stringValue(kCommon, QStringLiteral("email"), defaultValue);
}

void NaloScanConfig::setEmail(const QString& value)
{
    store(kCommon, QStringLiteral("email"), value);
}

double NaloScanConfig::getEnvironmentCheckOPS()
{
    return doubleValue(kCommon, QStringLiteral("environmentCheckOPS"), 0.0);
}

void NaloScanConfig::setEnvironmentCheckOPS(double value)
{
    store(kCommon, QStringLiteral("environmentCheckOPS"), value);
}

bool NaloScanConfig::getFeatureMarkerStreamSwitch()
{
    return boolValue(kCommon, QStringLiteral("featureMarkerStreamSwitch"), false);
}

bool NaloScanConfig::getGpuCheckFlag(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("gpuCheckFlag"), defaultValue);
}

void NaloScanConfig::setGpuCheckFlag(bool value)
{
    store(kCommon, QStringLiteral("gpuCheckFlag"), value);
}

bool NaloScanConfig::getGuide(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("guide"), defaultValue);
}

void NaloScanConfig::setGuide(bool value)
{
    store(kCommon, QStringLiteral("guide"), value);
}

int NaloScanConfig::getOperatorRecordNum(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("operatorRecordNum"), defaultValue);
}

void NaloScanConfig::setOperatorRecordNum(int value)
{
    store(kCommon, QStringLiteral("operatorRecordNum"), value);
}

QString NaloScanConfig::getPowerTipsVersion()
{
    return stringValue(kCommon, QStringLiteral("powerTipsVersion"), QString());
}

void NaloScanConfig::setPowerTipsVersion(const QString& value)
{
    store(kCommon, QStringLiteral("powerTipsVersion"), value);
}

int NaloScanConfig::getShowNaloPalTips(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("showNaloPalTips"), defaultValue);
}

void NaloScanConfig::setShowNaloPalTips(int value)
{
    store(kCommon, QStringLiteral("showNaloPalTips"), value);
}

QString NaloScanConfig::getServerDeploy()
{
    return stringValue(kCommon, QStringLiteral("serverDeploy"), QString());
}

bool NaloScanConfig::getSurveyBtn(bool defaultValue)
{
    return boolValue(kCommon, QStringLiteral("surveyBtn"), defaultValue);
}

void NaloScanConfig::setSurveyBtn(bool value)
{
    store(kCommon, QStringLiteral("surveyBtn"), value);
}

int NaloScanConfig::getTemperatureUnitType(int defaultValue)
{
    return intValue(kCommon, QStringLiteral("temperatureUnitType"), defaultValue);
}

void NaloScanConfig::setTemperatureUnitType(int value)
{
    store(kCommon, QStringLiteral("temperatureUnitType"), value);
}

// ---- Hotkeys ----

QString NaloScanConfig::getHotkey(const QString& name)
{
    return stringValue(QStringLiteral("common/hotkeys"), name, QString());
}

void NaloScanConfig::setHotkey(const QString& name, const QString& sequence)
{
    store(QStringLiteral("common/hotkeys"), name, sequence);
}

QMap<QString, QString> NaloScanConfig::getHotkeys()
{
    QMap<QString, QString> result;
    // Here "hotkeys" is read as a key of "common", while getHotkey and setHotkey use it as the
    // last level of the group path. Both reach the same nested object, so a hotkey set singly
    // shows up in this map.
    const QJsonObject object = storedValue(kCommon, QStringLiteral("hotkeys")).toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // An entry that is not a string stays in the result with an empty sequence.
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

// ---- Recent projects ----

QStringList NaloScanConfig::getRecentProjects()
{
    const QJsonValue value = storedValue(kCommon, QStringLiteral("projectList"));
    // Covers a list that was never stored as well as the null left by clearRecentProjects.
    if (!value.isArray()) {
        return {};
    }
    QStringList result;
    for (const QJsonValue& element : value.toArray()) {
        // The file keeps the oldest project first, and prepending turns that round so that callers
        // get the newest first.
        result.prepend(QDir::toNativeSeparators(element.toString()));
    }
    // Keeps the first occurrence, which after the reversal is the most recent one: a stored A, B,
    // A becomes A, B, A and then A, B. Doing this before the reversal would keep the oldest
    // position instead.
    result.removeDuplicates();
    return result;
}

void NaloScanConfig::addRecentProject(const QString& path)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    QJsonArray list = storedValue(kCommon, QStringLiteral("projectList")).toArray();
    for (int i = 0; i < list.size(); ++i) {
        // toString() gives an empty string for an element that is not a string, so without the
        // isString() test an empty path would match, and remove, such an element. The comparison
        // is exact, including upper and lower case.
        if (list.at(i).toString() == nativePath && list.at(i).isString()) {
            list.removeAt(i);
            break;
        }
    }
    // The end of the array is the newest place. Adding A to a stored A, B, C removes the old A and
    // leaves B, C, A, which getRecentProjects returns as A, C, B.
    list.append(nativePath);
    store(kCommon, QStringLiteral("projectList"), list);
}

void NaloScanConfig::removeRecentProject(const QString& path)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    QJsonArray list = storedValue(kCommon, QStringLiteral("projectList")).toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toString() == nativePath) {
            list.removeAt(i);
            // Stored only after a match, so removing an unknown path changes nothing and requests
            // no write.
            store(kCommon, QStringLiteral("projectList"), list);
            return;
        }
    }
}

void NaloScanConfig::clearRecentProjects()
{
    // Stores null under the key instead of removing it. Readers treat null like a missing list,
    // and addRecentProject starts from an empty array because toArray() on null gives one.
    store(kCommon, QStringLiteral("projectList"), QJsonValue());
}

void NaloScanConfig::setRecentProjects(const QStringList& mostRecentFirst)
{
    QJsonArray list;
    // Walks backwards because the file order is the reverse of the argument: C, B, A is stored as
    // A, B, C and read back as C, B, A. An empty argument stores an empty array.
    for (auto it = mostRecentFirst.crbegin(); it != mostRecentFirst.crend(); ++it) {
        list.append(QDir::toNativeSeparators(*it));
    }
    store(kCommon, QStringLiteral("projectList"), list);
}

// ---- Prompts already shown ----

bool NaloScanConfig::isInGuideList(const QString& name)
{
    // An unset or cleared list becomes an empty array, so every prompt counts as not yet shown.
    return storedValue(kCommon, QStringLiteral("guideList")).toArray().contains(name);
}

void NaloScanConfig::addToGuideList(const QString& name)
{
    QJsonArray list = storedValue(kCommon, QStringLiteral("guideList")).toArray();
    // Keeps each name once in the list and avoids requesting a file write every time the same
    // prompt comes up.
    if (list.contains(name)) {
        return;
    }
    list.append(name);
    store(kCommon, QStringLiteral("guideList"), list);
}

void NaloScanConfig::clearGuideList()
{
    // Null acts as an empty list for both methods above, so all prompts count as new again.
    store(kCommon, QStringLiteral("guideList"), QJsonValue());
}

// ---- Groups "firmware", "gyro" and "log" ----

QString NaloScanConfig::getFirmwareSkipVersion(const QString& serial)
{
    // Serials are member names inside one object, so each device has its own entry; a serial
    // without one gives an empty string.
    return mapEntry(kFirmware, QStringLiteral("firmwareSkipVersion"), serial).toString();
}

void NaloScanConfig::setFirmwareSkipVersion(const QString& serial, const QString& version)
{
    setMapEntry(kFirmware, QStringLiteral("firmwareSkipVersion"), serial, version);
}

QString NaloScanConfig::getFirmwareVersion(const QString& serial)
{
    return mapEntry(kFirmware, QStringLiteral("firmwareVersion"), serial).toString();
}

void NaloScanConfig::setFirmwareVersion(const QString& serial, const QString& version)
{
    setMapEntry(kFirmware, QStringLiteral("firmwareVersion"), serial, version);
}

QString NaloScanConfig::getFirmwarePackageName(const QString& serial)
{
    return mapEntry(kFirmware, QStringLiteral("firmwarePackageName"), serial).toString();
}

void NaloScanConfig::setFirmwarePackageName(const QString& serial, const QString& name)
{
    setMapEntry(kFirmware, QStringLiteral("firmwarePackageName"), serial, name);
}

QString NaloScanConfig::getLastestConnectedfirmware()
{
    // The unusual spelling is the key used in the file, shared with the setter below.
    return stringValue(kFirmware, QStringLiteral("lastestConnectedfirmware"), QString());
}

void NaloScanConfig::setLastestConnectedfirmware(const QString& value)
{
    store(kFirmware, QStringLiteral("lastestConnectedfirmware"), value);
}

int NaloScanConfig::getIgnoreTimestamp(const QString& serial)
{
    // Goes through toIntOr because the entry is read from a map and not by key. A serial without
    // an entry gives 0, which looks the same as a stored 0.
    return toIntOr(mapEntry(kGyro, QStringLiteral("ignoreTimestamp"), serial), 0);
}

void NaloScanConfig::setIgnoreTimestamp(const QString& serial, int timestamp)
{
    setMapEntry(kGyro, QStringLiteral("ignoreTimestamp"), serial, timestamp);
}

int NaloScanConfig::getLogLevel(int defaultValue)
{
    return intValue(kLog, QStringLiteral("level"), defaultValue);
}

void NaloScanConfig::setLogLevel(int level)
{
    store(kLog, QStringLiteral("level"), level);
}

QString NaloScanConfig::getLogFile(const QString& defaultValue)
{
    return stringValue(kLog, QStringLiteral("file"), defaultValue);
}

void NaloScanConfig::setLogFile(const QString& value)
{
    store(kLog, QStringLiteral("file"), value);
}

// ---- Group "parts/twoAxisTurntable" ----

int NaloScanConfig::getTurntableStepAngle(int defaultValue)
{
    return intValue(kTurntable, QStringLiteral("stepAngle"), defaultValue);
}

void NaloScanConfig::setTurntableStepAngle(int value)
{
    store(kTurntable, QStringLiteral("stepAngle"), value);
}

int NaloScanConfig::getTurntableTurnSpeed(int defaultValue)
{
    return intValue(kTurntable, QStringLiteral("turnSpeed"), defaultValue);
}

void NaloScanConfig::setTurntableTurnSpeed(int value)
{
    store(kTurntable, QStringLiteral("turnSpeed"), value);
}

bool NaloScanConfig::getTurntableClockwise(bool defaultValue)
{
    return boolValue(kTurntable, QStringLiteral("isClockwise"), defaultValue);
}

void NaloScanConfig::setTurntableClockwise(bool value)
{
    store(kTurntable, QStringLiteral("isClockwise"), value);
}

int NaloScanConfig::getTurntableZAxisSpeed(int defaultValue)
{
    return intValue(kTurntable, QStringLiteral("zAxisSpeed"), defaultValue);
}

void NaloScanConfig::setTurntableZAxisSpeed(int value)
{
    store(kTurntable, QStringLiteral("zAxisSpeed"), value);
}

int NaloScanConfig::getTurntableAngle(int entry, int defaultValue)
{
    // The entry number, written as text, is the key. A missing or null angle gives defaultValue.
    const int angle = intValue(kTurntableAngle, QString::number(entry), defaultValue);
    // Entry 1 is never switched off.
    if (entry == 1 && angle == -99) {
        // The test sees the default as well as the stored value: entry 1 gives 0 when it is unset
        // and the caller passes -99. Entries 2 and up return -99 unchanged.
        return 0;
    }
    return angle;
}

void NaloScanConfig::setTurntableAngle(int entry, int angle)
{
    store(kTurntableAngle, QString::number(entry), angle);
}

void NaloScanConfig::resetTurntableAngles()
{
    // Null is not a number, so after this getTurntableAngle returns whatever default its caller
    // passes. The loop covers entries 1 to 5; an angle stored under a higher number would survive
    // the reset.
    for (int entry = 1; entry <= 5; ++entry) {
        store(kTurntableAngle, QString::number(entry), QJsonValue());
    }
}

// ---- Operations that are not settings of the file ----

QString NaloScanConfig::projectsFolder()
{
    // The folder below the application data location is only the default handed to getSavePath; a
    // path chosen by the user wins. Nothing is stored or created here.
    return getSavePath(QDir::toNativeSeparators(
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + QStringLiteral("/Projects")));
}

QString NaloScanConfig::getGlobalMarkerLibraryPath()
{
    // Derived on each call, so the library path moves along when the save path changes.
    return projectsFolder() + QStringLiteral("/GlobalMarkerLibrary/GlobalMarkerLibrary.nalo");
}

float NaloScanConfig::scaleFactorForScreen(int width, int height)
{
    // Scales against a 1600 x 900 screen and lets the tighter side decide. The casts keep the
    // fractions: as integers, 1440 / 900 would be 1. For 3440 x 1440 the ratios are 2.15 and 1.6,
    // so 1.6 counts.
    const float r = std::min(static_cast<float>(height) / 900.0f, static_cast<float>(width) / 1600.0f);
    if (r >= 3.0f) {
        return 3.0f;
    }
    // The tests run from the largest step down and round to the step below: 3840 x 2160 gives 2.4
    // and so 2.0, and 2560 x 1440 gives 1.6 and so 1.5.
    if (r >= 2.5f) {
        return 2.5f;
    }
    if (r >= 2.0f) {
        return 2.0f;
    }
    if (r >= 1.5f) {
        return 1.5f;
    }
    // Also the lower limit: 1920 x 1080 gives 1.2 and ends here, and screens below 1600 x 900 are
    // not scaled down.
    return 1.0f;
}

bool NaloScanConfig::isDeviceFeatureEnabled()
{
    return true;
}

bool NaloScanConfig::isListedSerial(const QString& serial)
{
    // The batch table lives with isSpecialBatchSerial (NaloScanConfigBatch.cpp).
    return isSpecialBatchSerial(serial);
}

// ---- Group "designApp" ------------------------------------------------------

namespace {

const QString kDesignApp = QStringLiteral("designApp");

// A page link from the settings is opened by the desktop: only https.
QString designAppPage(const QString& key, const QString& stored, const QString& builtIn)
{
    // The getters pass an empty default, so an unset page takes this way out without a warning.
    if (stored.isEmpty()) {
        return builtIn;
    }
    const QUrl url(stored, QUrl::StrictMode);
    // Applies the same conditions as serverLink but answers a rejected link with the built-in
    // page, so callers receive an address either way.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        NL_WARN << "Ignored the setting designApp/" << key << ": not an https link: " << stored;
        return builtIn;
    }
    return stored;
}

} // namespace

QString NaloScanConfig::getDesignAppVendorKey()
{
    const QString builtIn = QStringLiteral("NaloScan\\NaloDesign");
    // Trimmed before the empty test, so a value of blanks only gives the built-in key.
    const QString value = stringValue(kDesignApp, QStringLiteral("vendorKey"), builtIn).trimmed();
    return value.isEmpty() ? builtIn : value;
}

QString NaloScanConfig::getDesignAppExecutable()
{
    const QString builtIn = QStringLiteral("NaloDesign");
    const QString key = QStringLiteral("executable");
    const QString value = stringValue(kDesignApp, key, builtIn);
    // The built-in name passes through this check too when nothing is stored. A stored empty
    // string does not turn into the default beforehand, so it is judged here like any other name.
    if (!namerules::isAcceptableName(value)) {
        NL_WARN << "Ignored the setting designApp/" << key << ": not a plain file name: " << value;
        return builtIn;
    }
    return value;
}

QString NaloScanConfig::getDesignAppChinesePage()
{
    const QString key = QStringLiteral("chinesePage");
    // The key is passed along only to name the setting in the warning.
    return designAppPage(key, stringValue(kDesignApp, key, QString()),
                         QStringLiteral("https://www.naloscan.cn/nalodesign/"));
}

QString NaloScanConfig::getDesignAppInternationalPage()
{
    const QString key = QStringLiteral("internationalPage");
    return designAppPage(key, stringValue(kDesignApp, key, QString()),
                         QStringLiteral("https://www.naloscan.com/pages/support-download"));
}
