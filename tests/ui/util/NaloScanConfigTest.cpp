/*
 * Exercises the typed getters and setters of NaloScanConfig against the one JSON store behind
 * them. Raw JSON, often of the wrong type, is planted with put() and read through a getter; what a
 * setter wrote is inspected with stored(). Tables drive the plain keys and the per-name maps,
 * while lists, records, links and paths have check functions of their own. These functions share
 * the store and its file, so a single test calls them one after another, and they clear keys as
 * they go. The remaining tests check functions that work from their arguments.
 */
#include "NaloScanConfig.h"

#include "JsonConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The file on disk behind the store, used to prove that a setting is really written out and not
// just held in memory.
QString configFile()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0)
        + QStringLiteral("/config/naloscan.cfg");
}

// Returns a reference to the store the getters use, so a change made here is seen by the next
// getter call.
JsonConfig& store()
{
    return NaloScanConfig::jsonConfig();
}

// Goes round the getters and shows the JSON type that was really written. A cleared key reads as
// null.
QJsonValue stored(const char* group, const char* key)
{
    return store().value(QLatin1String(group), QLatin1String(key));
}

// Goes round the setters, so it can plant types they would not write. Passing QJsonValue(), which
// is null, puts a key back to the state in which its getter gives the default.
void put(const char* group, const char* key, const QJsonValue& value)
{
    store().setValue(QLatin1String(group), QLatin1String(key), value);
}

// ---- Plain keys: every key of the vocabulary with its JSON type ----

struct BoolKey
{
    // Group path in the form the store takes it, slashes included, as in parts/twoAxisTurntable.
    const char* group;
    const char* key;
    bool def;                          // the default the getter gives here
    // Takes no argument: where the getter wants a default, the table row binds it, and that value
    // must agree with def.
    std::function<bool()> get;
    std::function<void(bool)> set;     // null for keys without a setter
};

struct IntKey
{
    const char* group;
    const char* key;
    int def;
    std::function<int()> get;
    // Called without a null check, so each row needs a setter; an empty std::function would throw.
    std::function<void(int)> set;
};

struct DoubleKey
{
    const char* group;
    const char* key;
    double def;
    std::function<double()> get;
    // Called without a null check, as for the integer keys.
    std::function<void(double)> set;
};

struct StringKey
{
    const char* group;
    const char* key;
    // A null QString for getters that take no default; it compares equal to an empty text.
    QString def;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
    // True where an empty stored text counts as not set, which holds here for the language and the
    // save path. The other keys hand the empty text back.
    bool emptyGivesDefault;
};

using C = NaloScanConfig;

// Takes each key through null, a text, a number and finally the opposite of its default. Using the
// opposite matters: a getter that ignored the store would still pass if the default itself were
// written.
void checkBoolKeys()
{
    const BoolKey keys[] = {
        {"common", "algorithmLogSwitch", false, [] { return C::getAlgorithmLogSwitch(); }, nullptr},
        {"common", "choosePrjSavePath", true, [] { return C::getChoosePrjSavePath(); }, C::setChoosePrjSavePath},
        {"common", "displayFullImage", false, [] { return C::getDisplayFullImage(); }, nullptr},
        {"common", "displayY8Y8Image", false, [] { return C::getDisplayY8Y8Image(); }, nullptr},
        {"common", "environmentCheckFlag", false, [] { return C::getEnvironmentCheckFlag(); }, C::setEnvironmentCheckFlag},
        {"common", "experienceDialog", true, [] { return C::getExperienceDialog(true); }, C::setExperienceDialog},
        {"common", "frameLogSwitch", false, [] { return C::getFrameLogSwitch(); }, nullptr},
        {"common", "fullDump", false, [] { return C::getFullDump(); }, nullptr},
        {"common", "hardWareAcc", true, [] { return C::getHardWareAcc(true); }, C::setHardWareAcc},
        {"common", "isFirstFillHoles", true, [] { return C::getIsFirstFillHoles(true); }, C::setIsFirstFillHoles},
        {"common", "projectDemoFlag", false, [] { return C::getProjectDemoFlag(); }, C::setProjectDemoFlag},
        {"common", "startPageMaximun", false, [] { return C::getStartPageMaximun(); }, C::setStartPageMaximun},
        {"common", "turntableColorStatus", false, [] { return C::getTurntableColorStatus(false); }, C::setTurntableColorStatus},
        {"common", "vsdkSwitch", false, [] { return C::getVsdkSwitch(); }, nullptr},
        {"common", "featureMarkerStreamSwitch", false, [] { return C::getFeatureMarkerStreamSwitch(); }, nullptr},
        {"common", "gpuCheckFlag", true, [] { return C::getGpuCheckFlag(true); }, C::setGpuCheckFlag},
        {"common", "guide", false, [] { return C::getGuide(false); }, C::setGuide},
        {"common", "surveyBtn", true, [] { return C::getSurveyBtn(true); }, C::setSurveyBtn},
        {"scan", "audioWarn", false, [] { return C::getAudioWarn(false); }, C::setAudioWarn},
        {"scan", "scanGuide", true, [] { return C::getScanGuide(true); }, C::setScanGuide},
        {"parts/twoAxisTurntable", "isClockwise", false, [] { return C::getTurntableClockwise(false); }, C::setTurntableClockwise},
    };
    for (const BoolKey& k : keys) {
        SCOPED_TRACE(std::string(k.group) + "/" + k.key);
        // Clears what an earlier run may have left in the shared file, so that the first read
        // really tests the default.
        put(k.group, k.key, QJsonValue());
        EXPECT_EQ(k.get(), k.def);
        // A silent conversion would show on the rows with default false, where "true" or the 1
        // below would flip the result.
        put(k.group, k.key, QStringLiteral("true"));
        EXPECT_EQ(k.get(), k.def) << "a string is no boolean";
        put(k.group, k.key, 1);
        EXPECT_EQ(k.get(), k.def) << "a number is no boolean";
        if (k.set) {
            k.set(!k.def);
            EXPECT_EQ(stored(k.group, k.key), QJsonValue(!k.def));
        } else {
            // Without a setter the value is planted directly, so the getter is still tested with a
            // real boolean.
            put(k.group, k.key, !k.def);
        }
        EXPECT_EQ(k.get(), !k.def);
        put(k.group, k.key, QJsonValue());
    }
}

// Feeds each key a text, a fraction and an oversized number, which must all give the default, and
// then numbers that must be accepted.
void checkIntKeys()
{
    const IntKey keys[] = {
        {"common", "depthSettingsStatus", 0, [] { return C::getDepthSettingsStatus(0); }, C::setDepthSettingsStatus},
        {"common", "environmentCheckResult", 0, [] { return C::getEnvironmentCheckResult(); }, C::setEnvironmentCheckResult},
        {"common", "learnVersion", 0, [] { return C::getLearnVersion(0); }, C::setLearnVersion},
        {"common", "lineCalculateMode1", 0, [] { return C::getLineCalculateMode1(0); }, C::setLineCalculateMode1},
        {"common", "mButtonKey", 0, [] { return C::getMButtonKey(0); }, C::setMButtonKey},
        {"common", "operatorRecordNum", 7, [] { return C::getOperatorRecordNum(7); }, C::setOperatorRecordNum},
        {"common", "showNaloPalTips", 1, [] { return C::getShowNaloPalTips(1); }, C::setShowNaloPalTips},
        {"common", "temperatureUnitType", 0, [] { return C::getTemperatureUnitType(0); }, C::setTemperatureUnitType},
        {"edit/common", "modelBackColor", 2, [] { return C::getModelBackColor(2); }, C::setModelBackColor},
        {"edit/common", "modelSetting", 0, [] { return C::getModelSetting(0); }, C::setModelSetting},
        {"edit/common", "viewSetting", 0, [] { return C::getViewSetting(0); }, C::setViewSetting},
        {"log", "level", 2, [] { return C::getLogLevel(2); }, C::setLogLevel},
        {"parts/twoAxisTurntable", "stepAngle", 10, [] { return C::getTurntableStepAngle(10); }, C::setTurntableStepAngle},
        {"parts/twoAxisTurntable", "turnSpeed", 54, [] { return C::getTurntableTurnSpeed(54); }, C::setTurntableTurnSpeed},
        {"parts/twoAxisTurntable", "zAxisSpeed", 5, [] { return C::getTurntableZAxisSpeed(5); }, C::setTurntableZAxisSpeed},
        {"scanner", "wifiChannel", 36, [] { return C::getWifiChannel(36); }, C::setWifiChannel},
        {"scanner", "wifiMode", 0, [] { return C::getWifiMode(); }, C::setWifiMode},
    };
    for (const IntKey& k : keys) {
        SCOPED_TRACE(std::string(k.group) + "/" + k.key);
        put(k.group, k.key, QJsonValue());
        EXPECT_EQ(k.get(), k.def);
        // No row has 3 as its default, so a text that was converted, or the real 3 further down,
        // can't be mistaken for the fallback.
        put(k.group, k.key, QStringLiteral("3"));
        EXPECT_EQ(k.get(), k.def) << "a string is no number";
        put(k.group, k.key, 2.5);
        EXPECT_EQ(k.get(), k.def) << "a fraction is no integer";
        put(k.group, k.key, 1e12);
        EXPECT_EQ(k.get(), k.def) << "beyond the range of int";
        // JSON has one number type, so a whole number written as a real must pass as an integer.
        put(k.group, k.key, 3.0);
        EXPECT_EQ(k.get(), 3);
        // Negative for keys such as wifiChannel too: setter and getter pass the number through
        // without clamping it.
        k.set(-4);
        EXPECT_EQ(stored(k.group, k.key), QJsonValue(-4));
        EXPECT_EQ(k.get(), -4);
        put(k.group, k.key, QJsonValue());
    }
    // The loop has sent -4 through the real log level and then cleared it, so the level is set
    // back to 2.
    C::setLogLevel(2);
}

// Works like the integer check, except that whole numbers and fractions are both accepted.
void checkDoubleKeys()
{
    const DoubleKey keys[] = {
        {"common", "PlanarFiltraionRatio", 0.9, [] { return C::getPlanarFiltraionRatio(0.9); }, C::setPlanarFiltraionRatio},
        {"common", "environmentCheckOPS", 0.0, [] { return C::getEnvironmentCheckOPS(); }, C::setEnvironmentCheckOPS},
    };
    for (const DoubleKey& k : keys) {
        SCOPED_TRACE(std::string(k.group) + "/" + k.key);
        put(k.group, k.key, QJsonValue());
        EXPECT_DOUBLE_EQ(k.get(), k.def);
        // 0.5 differs from both defaults, 0.9 and 0.0, so a converted text would be noticed.
        put(k.group, k.key, QStringLiteral("0.5"));
        EXPECT_DOUBLE_EQ(k.get(), k.def);
        put(k.group, k.key, 3);
        EXPECT_DOUBLE_EQ(k.get(), 3.0) << "any number is a real";
        // 0.75 has an exact binary form, which lets the stored value be compared for equality.
        k.set(0.75);
        EXPECT_EQ(stored(k.group, k.key), QJsonValue(0.75));
        EXPECT_DOUBLE_EQ(k.get(), 0.75);
        put(k.group, k.key, QJsonValue());
    }
}

// Checks null, a number, an empty text and a real text for each key. The empty text is the step
// where the keys differ, as emptyGivesDefault tells.
void checkStringKeys()
{
    const QString def = QStringLiteral("dflt");
    const QString none;
    const StringKey keys[] = {
        {"common", "curSelectionGPUName", def, [def] { return C::getCurSelectionGPUName(def); }, C::setCurSelectionGPUName, false},
        {"common", "language", def, [def] { return C::getLanguage(def); }, C::setLanguage, true},
        {"common", "LightingDirection", none, [] { return C::getLightingDirection(); }, C::setLightingDirection, false},
        {"common", "openPath", def, [def] { return C::getOpenPath(def); }, C::setOpenPath, false},
        {"common", "naloscanVersion", none, [] { return C::getNaloscanVersion(); }, C::setNaloscanVersion, false},
        {"common", "savePath", def, [def] { return C::getSavePath(def); }, C::setSavePath, true},
        {"common", "screenshotPath", def, [def] { return C::getScreenshotPath(def); }, C::setScreenshotPath, false},
        {"common", "VersionDigitalZoom", none, [] { return C::getVersionDigitalZoom(); }, C::setVersionDigitalZoom, false},
        {"common", "VersionLightdirection", none, [] { return C::getVersionLightdirection(); }, C::setVersionLightdirection, false},
        {"common", "VersionSmoothPen", none, [] { return C::getVersionSmoothPen(); }, C::setVersionSmoothPen, false},
        {"common", "courseUrl", def, [def] { return C::getCourseUrl(def); }, C::setCourseUrl, false},
        {"common", "email", def, [def] { return C::getEmail(def); }, C::setEmail, false},
        {"common", "powerTipsVersion", none, [] { return C::getPowerTipsVersion(); }, C::setPowerTipsVersion, false},
        {"common", "serverDeploy", none, [] { return C::getServerDeploy(); }, nullptr, false},
        {"firmware", "lastestConnectedfirmware", none, [] { return C::getLastestConnectedfirmware(); }, C::setLastestConnectedfirmware, false},
        {"log", "file", def, [def] { return C::getLogFile(def); }, C::setLogFile, false},
    };
    for (const StringKey& k : keys) {
        SCOPED_TRACE(std::string(k.group) + "/" + k.key);
        put(k.group, k.key, QJsonValue());
        EXPECT_EQ(k.get(), k.def);
        put(k.group, k.key, 5);
        EXPECT_EQ(k.get(), k.def) << "a number is no text";
        // QString() becomes a JSON text of length zero, not null, so the key is present but empty.
        put(k.group, k.key, QString());
        EXPECT_EQ(k.get(), k.emptyGivesDefault ? k.def : QString());
        // Characters outside ASCII must survive storing, and the slash must stay part of the value
        // although slashes separate group names.
        const QString value = QStringLiteral("值/value");
        if (k.set) {
            k.set(value);
            EXPECT_EQ(stored(k.group, k.key), QJsonValue(value));
        } else {
            put(k.group, k.key, value);
        }
        EXPECT_EQ(k.get(), value);
        put(k.group, k.key, QJsonValue());
    }
}

// ---- Per-name and per-serial maps ----

struct MapKey
{
    const char* group;
    const char* key;
    // Takes double for integer and real settings alike, so that one table can hold both; getter()
    // and setter() do the conversion.
    std::function<double(const QString&, double)> get;
    std::function<void(const QString&, double)> set;
};

// Wraps a getter of any number type T, deduced from the function pointer. The default is cast to T
// on the way in and the result to double on the way out, so for integer settings the test values
// must be whole: 15.0 survives the trip, 15.5 would come back as 15.
template <typename T>
std::function<double(const QString&, double)> getter(T (*f)(const QString&, T))
{
    return [f](const QString& name, double def) { return static_cast<double>(f(name, static_cast<T>(def))); };
}

// The counterpart of getter(): casts the value to the type the setter takes, which cuts off any
// fraction for integer settings.
template <typename T>
std::function<void(const QString&, double)> setter(void (*f)(const QString&, T))
{
    return [f](const QString& name, double value) { f(name, static_cast<T>(value)); };
}

// Each of these keys holds a JSON object from a name to a number. The loop checks that names don't
// disturb each other and that a value of the wrong type is replaced by a fresh object.
void checkEditMaps()
{
    const MapKey keys[] = {
        {"edit/mesh/isolatedObjects", "proportionOfIsolatedObject", getter(C::getMeshIsolatedProportion), setter(C::setMeshIsolatedProportion)},
        {"edit/mesh/sharp", "strength", getter(C::getMeshSharpStrength), setter(C::setMeshSharpStrength)},
        {"edit/mesh/smooth", "smoothnessIterations", getter(C::getMeshSmoothIterations), setter(C::setMeshSmoothIterations)},
        {"edit/mesh/smooth", "smoothnessLevel", getter(C::getMeshSmoothLevel), setter(C::setMeshSmoothLevel)},
        {"edit/mesh/meshing", "level", getter(C::getMeshingLevel), setter(C::setMeshingLevel)},
        {"edit/mesh/meshing", "proportion", getter(C::getMeshingProportion), setter(C::setMeshingProportion)},
        {"edit/mesh/meshing", "meshTriangleEdgeLen", getter(C::getMeshTriangleEdgeLen), setter(C::setMeshTriangleEdgeLen)},
        {"edit/pointCloud/fuse", "quality", getter(C::getFuseQuality), setter(C::setFuseQuality)},
        {"edit/pointCloud/fuse", "spacing", getter(C::getFuseSpacing), setter(C::setFuseSpacing)},
        {"edit/pointCloud/isolatedObjects", "angle", getter(C::getPointCloudIsolatedAngle), setter(C::setPointCloudIsolatedAngle)},
        {"edit/pointCloud/isolatedObjects", "radius", getter(C::getPointCloudIsolatedRadius), setter(C::setPointCloudIsolatedRadius)},
        {"edit/pointCloud/isolatedObjects", "proportionOfIsolatedObject", getter(C::getPointCloudIsolatedProportion), setter(C::setPointCloudIsolatedProportion)},
        {"edit/pointCloud/overlapDetection", "spacing", getter(C::getOverlapDetectionSpacing), setter(C::setOverlapDetectionSpacing)},
        {"edit/pointCloud/smooth", "iterations", getter(C::getPointCloudSmoothIterations), setter(C::setPointCloudSmoothIterations)},
        {"edit/pointCloud/smooth", "radius", getter(C::getPointCloudSmoothRadius), setter(C::setPointCloudSmoothRadius)},
        {"edit/pointCloud/simplify", "weight", getter(C::getSimplifyWeight), setter(C::setSimplifyWeight)},
    };
    const QString current = QStringLiteral("current");
    const QString dflt = QStringLiteral("default");
    for (const MapKey& k : keys) {
        SCOPED_TRACE(std::string(k.group) + "/" + k.key);
        // Starts from a text where an object belongs: reading must give the caller's default, and
        // the first write must recover.
        put(k.group, k.key, QStringLiteral("not a map"));
        EXPECT_EQ(k.get(current, 15.0), 15.0);
        k.set(dflt, 4.0);
        EXPECT_EQ(stored(k.group, k.key), QJsonValue(QJsonObject{{dflt, 4.0}})) << "a non-object is replaced";
        k.set(current, 6.0);
        EXPECT_EQ(k.get(dflt, 15.0), 4.0) << "setting one name keeps the others";
        EXPECT_EQ(k.get(current, 15.0), 6.0);
        // A name that isn't in the object gives the default even though the object itself exists.
        EXPECT_EQ(k.get(QStringLiteral("other"), 15.0), 15.0);
        put(k.group, k.key, QJsonValue());
    }
    // The integer maps take only numbers without a fraction.
    put("edit/mesh/smooth", "smoothnessIterations", QJsonObject{{current, 2.5}});
    // Truncation would give 2, so the result 3 shows that the default was used.
    EXPECT_EQ(C::getMeshSmoothIterations(current, 3), 3);
    put("edit/mesh/smooth", "smoothnessIterations", QJsonValue());
}

// These settings are kept per serial number, each in one JSON object under its key.
void checkSerialMaps()
{
    // The two serials differ in one digit only, so a map keyed by a shortened serial would mix
    // them up.
    const QString a = QStringLiteral("A2390031E21050M10");
    const QString b = QStringLiteral("A2390035E21050M10");
    struct TextMap
    {
        const char* key;
        QString (*get)(const QString&);
        void (*set)(const QString&, const QString&);
    };
    const TextMap maps[] = {
        {"firmwareSkipVersion", C::getFirmwareSkipVersion, C::setFirmwareSkipVersion},
        {"firmwareVersion", C::getFirmwareVersion, C::setFirmwareVersion},
        {"firmwarePackageName", C::getFirmwarePackageName, C::setFirmwarePackageName},
    };
    for (const TextMap& m : maps) {
        SCOPED_TRACE(m.key);
        put("firmware", m.key, QJsonValue());
        EXPECT_EQ(m.get(a), QString());
        m.set(a, QStringLiteral("1.0"));
        m.set(b, QStringLiteral("2.0"));
        // Writing the first serial again must change its entry in place: the object still has two
        // members and the other serial keeps 2.0.
        m.set(a, QStringLiteral("1.1"));
        EXPECT_EQ(m.get(a), QStringLiteral("1.1"));
        EXPECT_EQ(m.get(b), QStringLiteral("2.0"));
        EXPECT_EQ(stored("firmware", m.key).toObject().size(), 2);
        put("firmware", m.key, QJsonValue());
    }
    put("gyro", "ignoreTimestamp", QJsonValue());
    // No entry reads as 0, so a caller can't tell a missing timestamp from a stored 0.
    EXPECT_EQ(C::getIgnoreTimestamp(a), 0);
    C::setIgnoreTimestamp(a, 1700000000);
    C::setIgnoreTimestamp(b, 5);
    EXPECT_EQ(C::getIgnoreTimestamp(a), 1700000000);
    EXPECT_EQ(C::getIgnoreTimestamp(b), 5);
    put("gyro", "ignoreTimestamp", QJsonValue());
}

// ---- Lists, records and composite values ----

void checkRecentProjects()
{
    // Builds an expected array from mixed JSON values, so texts and numbers can stand in one list.
    const auto list = [](std::initializer_list<QJsonValue> values) { return QJsonValue(QJsonArray(values)); };
    C::clearRecentProjects();
    EXPECT_TRUE(stored("common", "projectList").isNull());
    EXPECT_EQ(C::getRecentProjects(), QStringList());

    // The array is stored oldest first and read from its end: A, B, A gives A, then B, and the
    // older A is dropped.
    put("common", "projectList", list({"A", "B", "A"}));
    EXPECT_EQ(C::getRecentProjects(), (QStringList{"A", "B"})) << "most recent first, duplicates dropped";
    C::removeRecentProject(QStringLiteral("A"));
    EXPECT_EQ(stored("common", "projectList"), list({"B", "A"})) << "only the first occurrence goes";
    C::removeRecentProject(QStringLiteral("Z"));
    EXPECT_EQ(stored("common", "projectList"), list({"B", "A"}));

    // Adding a known path moves it to the end instead of repeating it, so the second a.nalo ends
    // up behind b.nalo. The path with the capital P is a different text and gets an entry of its
    // own.
    C::addRecentProject(QStringLiteral("/p/a.nalo"));
    C::addRecentProject(QStringLiteral("/p/b.nalo"));
    C::addRecentProject(QStringLiteral("/p/a.nalo"));
    C::addRecentProject(QStringLiteral("/P/a.nalo"));
    EXPECT_EQ(stored("common", "projectList"), list({"B", "A", "/p/b.nalo", "/p/a.nalo", "/P/a.nalo"}));
    EXPECT_EQ(C::getRecentProjects().mid(0, 3), (QStringList{"/P/a.nalo", "/p/a.nalo", "/p/b.nalo"}));

    // Read from the end, A comes first and the number 5 follows as an empty text; it isn't
    // skipped.
    put("common", "projectList", list({5, "A"}));
    EXPECT_EQ(C::getRecentProjects(), (QStringList{"A", ""})) << "a non-text element reads as empty";
    put("common", "projectList", QStringLiteral("/p/x.nalo"));
    EXPECT_EQ(C::getRecentProjects(), QStringList());
    C::addRecentProject(QStringLiteral("/p/y.nalo"));
    EXPECT_EQ(stored("common", "projectList"), list({"/p/y.nalo"})) << "a non-array is replaced";
    // The setter takes the order the getter returns, most recent first, and reverses it for
    // storing.
    C::setRecentProjects(QStringList{"/p/new.nalo", "/p/old.nalo"});
    EXPECT_EQ(stored("common", "projectList"), list({"/p/old.nalo", "/p/new.nalo"})) << "stored oldest first";
    EXPECT_EQ(C::getRecentProjects(), (QStringList{"/p/new.nalo", "/p/old.nalo"}));
    C::clearRecentProjects();
}

// The guide list works as a set: a second add of the same name changes nothing, and names are
// compared with case.
void checkGuideList()
{
    const QString prompt = QStringLiteral("promptScan");
    C::clearGuideList();
    EXPECT_FALSE(C::isInGuideList(prompt));
    C::addToGuideList(prompt);
    C::addToGuideList(prompt);
    C::addToGuideList(QStringLiteral("other"));
    EXPECT_TRUE(C::isInGuideList(prompt));
    EXPECT_FALSE(C::isInGuideList(QStringLiteral("PromptScan")));
    EXPECT_EQ(stored("common", "guideList"), QJsonValue(QJsonArray{prompt, QStringLiteral("other")}));
    C::clearGuideList();
    EXPECT_TRUE(stored("common", "guideList").isNull());
    EXPECT_FALSE(C::isInGuideList(prompt));
}

// Five angles are kept under the keys "1" to "5" of one group, and a reset must leave all of them
// null.
void checkTurntableAngles()
{
    C::resetTurntableAngles();
    for (int entry = 1; entry <= 5; ++entry) {
        const QJsonValue v = store().value(QStringLiteral("parts/twoAxisTurntable/angle"), QString::number(entry));
        EXPECT_TRUE(v.isNull()) << entry;
    }
    // Entry 1 reads as 0 even without a stored value and ignores the caller's default, while entry
    // 2 hands the default back.
    EXPECT_EQ(C::getTurntableAngle(1, -99), 0) << "entry 1 is always on";
    EXPECT_EQ(C::getTurntableAngle(2, -99), -99);
    // Whatever this write does to the store, reading entry 1 must not give -99 afterwards.
    C::setTurntableAngle(1, -99);
    EXPECT_EQ(C::getTurntableAngle(1, -99), 0);
    C::setTurntableAngle(3, 45);
    EXPECT_EQ(C::getTurntableAngle(3, -99), 45);
    EXPECT_EQ(store().value(QStringLiteral("parts/twoAxisTurntable/angle"), QStringLiteral("3")), QJsonValue(45));
    C::resetTurntableAngles();
}

void checkStartPageSizeAndHotkeys()
{
    put("common", "startPageWidth", QJsonValue());
    // A fraction isn't accepted as a height, so together with the missing width the getter has to
    // give the built-in 1280 x 800.
    put("common", "startPageHeight", 600.5);
    EXPECT_EQ(C::getStartPageSize(), QSize(1280, 800));
    C::setStartPageSize(QSize(1000, 700));
    EXPECT_EQ(stored("common", "startPageWidth"), QJsonValue(1000));
    EXPECT_EQ(stored("common", "startPageHeight"), QJsonValue(700));
    EXPECT_EQ(C::getStartPageSize(), QSize(1000, 700));
    put("common", "startPageWidth", QJsonValue());
    put("common", "startPageHeight", QJsonValue());

    // The number under "open" is no text. It must read as an empty hotkey and still be listed
    // after "save" has been added beside it.
    put("common", "hotkeys", QJsonObject{{"open", 3}});
    EXPECT_EQ(C::getHotkey(QStringLiteral("save")), QString());
    C::setHotkey(QStringLiteral("save"), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(C::getHotkey(QStringLiteral("save")), QStringLiteral("Ctrl+S"));
    const QMap<QString, QString> expected{{QStringLiteral("open"), QString()}, {QStringLiteral("save"), QStringLiteral("Ctrl+S")}};
    EXPECT_EQ(C::getHotkeys(), expected);
    put("common", "hotkeys", QJsonValue());
}

// Covers the list of scenes, the last used scene and the free-form scanScene group. Each is read
// back after a proper write, and the first two also after values of the wrong type were planted.
void checkScanScenes()
{
    // The members in order are name, accuracy, mode, object and texture. Distinct numbers reveal
    // members that are swapped when written or read.
    const ScanSceneParam a{QStringLiteral("场景A"), 1, 2, 3, true};
    const ScanSceneParam b{QStringLiteral("B"), 0, 1, 0, false};
    // Compares member by member; a member added to ScanSceneParam must be added here too, or a
    // loss of it goes unnoticed.
    auto same = [](const ScanSceneParam& x, const ScanSceneParam& y) {
        return x.name == y.name && x.accuracy == y.accuracy && x.mode == y.mode && x.object == y.object
            && x.texture == y.texture;
    };

    put("scan", "scanSceneList", QJsonValue());
    EXPECT_TRUE(C::getScanSceneList().isEmpty());
    C::setScanSceneList({a, b});
    const QList<ScanSceneParam> list = C::getScanSceneList();
    // A failed ASSERT leaves only this function; the checks called after it still run, but the
    // keys it planted stay in the store.
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(same(list.at(0), a));
    EXPECT_TRUE(same(list.at(1), b));
    EXPECT_EQ(stored("scan", "scanSceneList").toArray().at(0),
        QJsonValue(QJsonObject{{"name", a.name}, {"accuracy", 1}, {"mode", 2}, {"object", 3}, {"texture", true}}));

    // Elements that are not objects, and members of other types, read as
    // the default record's values.
    put("scan", "scanSceneList", QJsonArray{3, QJsonObject{{"name", 4}, {"accuracy", 1.5}, {"texture", "yes"}}});
    const QList<ScanSceneParam> odd = C::getScanSceneList();
    ASSERT_EQ(odd.size(), 2);
    EXPECT_TRUE(same(odd.at(0), ScanSceneParam()));
    EXPECT_TRUE(same(odd.at(1), ScanSceneParam()));
    put("scan", "scanSceneList", QJsonValue());

    put("scan", "lastSceneParam", QJsonArray{1});
    EXPECT_TRUE(same(C::getLastSceneParam(), ScanSceneParam()));
    C::setLastSceneParam(a);
    EXPECT_TRUE(same(C::getLastSceneParam(), a));
    put("scan", "lastSceneParam", QJsonValue());

    // "scanScene": any member, handed out unconverted and written back.
    store().setValue(QString(), QStringLiteral("scanScene"), QJsonObject());
    EXPECT_TRUE(C::getScanScenes().isEmpty());
    QMap<QString, QVariant> scenes;
    scenes.insert(QStringLiteral("accuracy"), 2);
    scenes.insert(QStringLiteral("nested"), QVariantMap{{QStringLiteral("texture"), true}});
    C::setScanScenes(scenes);
    EXPECT_EQ(stored("scanScene", "accuracy"), QJsonValue(2));
    const QMap<QString, QVariant> back = C::getScanScenes();
    ASSERT_EQ(back.keys(), (QStringList{"accuracy", "nested"}));
    // Nested content comes back as a QJsonValue inside the QVariant, not as the QVariantMap that
    // was put in. The setter must therefore accept both forms, which the round trip below checks.
    EXPECT_EQ(back.value(QStringLiteral("nested")).value<QJsonValue>(), QJsonValue(QJsonObject{{"texture", true}}));
    C::setScanScenes(back);
    EXPECT_EQ(stored("scanScene", "nested"), QJsonValue(QJsonObject{{"texture", true}})) << "round trip";
    store().setValue(QString(), QStringLiteral("scanScene"), QJsonObject());
}

// Checks the filter on the two server links and the way the marker library path is built from the
// save path.
void checkLinksAndPaths()
{
    struct LinkCase
    {
        const char* stored;
        const char* expected;
    };
    // Only a link with the https scheme and a host is handed out; any other text reads as empty,
    // including a bare scheme without a host.
    const LinkCase links[] = {
        {"", ""},
        {"https://update.example.com/ota", "https://update.example.com/ota"},
        {"http://update.example.com/ota", ""},
        {"ftp://update.example.com", ""},
        {"https://", ""},
        {"not a link", ""},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.stored);
        put("common", "otaServerLink", QString::fromUtf8(c.stored));
        put("common", "naloServerLink", QString::fromUtf8(c.stored));
        EXPECT_EQ(C::getOtaServerLink(), QString::fromUtf8(c.expected));
        EXPECT_EQ(C::getNaloServerLink(), QString::fromUtf8(c.expected));
    }
    put("common", "otaServerLink", QJsonValue());
    put("common", "naloServerLink", QJsonValue());

    const QString suffix = QStringLiteral("/GlobalMarkerLibrary/GlobalMarkerLibrary.nalo");
    // An empty save path counts as not set, so the path is built on the Projects folder of the
    // application data.
    put("common", "savePath", QString());
    EXPECT_EQ(C::getGlobalMarkerLibraryPath(),
        QDir::toNativeSeparators(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0)
            + QStringLiteral("/Projects"))
            + suffix);
    // A save path that was set is used as it stands, without converting its separators.
    C::setSavePath(QStringLiteral("/data/projects"));
    EXPECT_EQ(C::getGlobalMarkerLibraryPath(), QStringLiteral("/data/projects") + suffix);
    put("common", "savePath", QJsonValue());
}

// One test only touches the per-user configuration file: every test process
// shares it.
TEST(NaloScanConfig, SettingsLiveInTheUserConfigurationFile)
{
    NaloScanConfig::setLogLevel(4);
    EXPECT_EQ(NaloScanConfig::getLogLevel(2), 4);
    // The file may be written some time after the setter returns, so the test polls. A file that
    // is missing or half written parses to an empty object, has no level 4, and simply leads to
    // another try.
    ASSERT_TRUE(nltest::waitUntil([] {
        const QJsonObject o = QJsonDocument::fromJson(nltest::readAll(configFile())).object();
        return o.value(QStringLiteral("log")).toObject().value(QStringLiteral("level")) == 4;
    })) << configFile().toStdString();
    NaloScanConfig::setLogLevel(2);
    // Every call must give the same store; otherwise put() and the getters would work on different
    // data.
    EXPECT_EQ(&NaloScanConfig::jsonConfig(), &NaloScanConfig::jsonConfig());

    {
        // The braces end the trace with the block, so a failure names just the group it belongs
        // to.
        SCOPED_TRACE("booleans");
        checkBoolKeys();
    }
    {
        SCOPED_TRACE("integers");
        checkIntKeys();
    }
    {
        SCOPED_TRACE("reals");
        checkDoubleKeys();
    }
    {
        SCOPED_TRACE("texts");
        checkStringKeys();
    }
    {
        SCOPED_TRACE("edit maps");
        checkEditMaps();
    }
    {
        SCOPED_TRACE("serial maps");
        checkSerialMaps();
    }
    {
        SCOPED_TRACE("recent projects");
        checkRecentProjects();
    }
    {
        SCOPED_TRACE("guide list");
        checkGuideList();
    }
    {
        SCOPED_TRACE("turntable angles");
        checkTurntableAngles();
    }
    {
        SCOPED_TRACE("start page and hotkeys");
        checkStartPageSizeAndHotkeys();
    }
    {
        SCOPED_TRACE("scan scenes");
        checkScanScenes();
    }
    {
        // This check relies on the save path being free to change; the text check above has
        // already cleared that key.
        SCOPED_TRACE("links and paths");
        checkLinksAndPaths();
    }
}

TEST(NaloScanConfig, ScaleFactorForScreen)
{
    struct Case
    {
        int width;
        int height;
        float factor;
    };
    // Width and height must both be large enough: 3440 x 1440 stays at 1.5 because of its height,
    // and 2880 x 1800 because of its width, while 3200 x 1800 reaches 2.0. One pixel less than
    // 2400 x 1350 falls back to 1.0. The factor stops at 3.0 for 7680 x 4320, and a size of zero
    // gives 1.0.
    const Case cases[] = {
        {1920, 1080, 1.0f}, {2560, 1440, 1.5f}, {3440, 1440, 1.5f}, {2880, 1800, 1.5f}, {3200, 1800, 2.0f},
        {3840, 2160, 2.0f}, {4000, 2250, 2.5f}, {5120, 2880, 3.0f}, {2400, 1350, 1.5f}, {2399, 1350, 1.0f},
        {1280, 720, 1.0f}, {0, 0, 1.0f}, {7680, 4320, 3.0f},
    };
    for (const Case& c : cases) {
        // Exact comparison works here because multiples of 0.5 have an exact float form.
        EXPECT_EQ(NaloScanConfig::scaleFactorForScreen(c.width, c.height), c.factor) << c.width << "x" << c.height;
    }
}

TEST(NaloScanConfig, SpecialBatchSerials)
{
    struct Case
    {
        const char* serial;
        bool special;
    };
    // Both ends of an interval belong to it: 0001 and 0180 match, 0000 and 0181 don't. In the
    // listed batch 0003 matches and 0004 doesn't, which tells it apart from an interval.
    const Case cases[] = {
        {"", false},
        {"A2410001T31020L10", true},  // lower bound of the first interval
        {"A2410180T31020L10", true},  // upper bound of the first interval
        {"A2410100T31020L10", true},
        {"A2410181T31020L10", false},
        {"A2410000T31020L10", false},
        {"A2430001T31040L10", true},  // the second interval
        {"A2430060T31040L10", true},
        {"A2430061T31040L10", false},
        {"A2420003T31030L10", true},  // listed one by one
        {"A2420215T31030L10", true},
        {"A2420004T31030L10", false},
        {"a2420003T31030L10", false}, // case-sensitive
        {"A2420003T31030L1", false},  // exact text only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NaloScanConfig::isSpecialBatchSerial(QString::fromLatin1(c.serial)), c.special) << c.serial;
    }
    // Takes no serial, so the answer doesn't depend on the cases above.
    EXPECT_TRUE(NaloScanConfig::isDeviceFeatureEnabled());
}

} // namespace
