/*
 * Tests how readScanParamThreshold fills a map of mode, accuracy and record name from a scrambled
 * JSON file. The helpers scramble a document, write it to a temporary folder and read it back into
 * a map that the test inspects. The checks cover the choice of a model entry by serial, values
 * carried between records, merging into a filled map, and unreadable input. The log capture is
 * shared, so it is cleared before a check that depends on it.
 */
#include "NaloScanConfig.h"

#include "LogCapture.h"
#include "Logger.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ThresholdMap = QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>;

const char* kSerial = "A2400001T31020A30";        // model code "0A3"
const char* kSpecialSerial = "A2420003T31030L10"; // special batch, read as "3L1"
// Followed by the whole serial it pins the warning of one case; on its own it shows that no serial
// was warned about.
const char* kNotFound = "Not found scan param threshold for '";

QJsonObject record(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    return QJsonObject(members);
}

// One model entry with one scan mode and one accuracy.
QJsonObject entry(const char* model, const QJsonArray& records, const char* mode = "fastmode",
    const char* accuracy = "feature")
{
    return QJsonObject{{"model", model}, {mode, QJsonObject{{accuracy, records}}}};
}

// Writes the document scrambled into dir and reads it into map.
void readFile(const nltest::TempDir& dir, const QByteArray& plain, const char* serial, ThresholdMap& map)
{
    QByteArray bytes = plain;
    // The unscrambling call also does the scrambling: the reader must get the plain text back from
    // these bytes, so the transform has to stay its own inverse.
    NaloScanConfig::unscrambleParamData(bytes);
    const QString path = dir.file(QStringLiteral("param.json"));
    // A failed ASSERT leaves only this helper; the calling test goes on with the map unchanged.
    ASSERT_TRUE(nltest::writeAll(path, bytes));
    // The reader is given a path with a leading slash that counts from the application's folder,
    // so the temporary file is expressed relative to that folder.
    const QString relative = QLatin1Char('/') + QDir(QCoreApplication::applicationDirPath()).relativeFilePath(path);
    NaloScanConfig::readScanParamThreshold(relative, QLatin1String(serial), map);
}

void readArray(const nltest::TempDir& dir, const QJsonArray& array, const char* serial, ThresholdMap& map)
{
    readFile(dir, QJsonDocument(array).toJson(), serial, map);
}

ScanParamThreshold at(const ThresholdMap& map, const char* mode, const char* accuracy, const char* name)
{
    // value() gives a default entry for a missing key and inserts nothing, so a missing record
    // reads as dmin 0.
    return map.value(QLatin1String(mode)).value(QLatin1String(accuracy)).value(QLatin1String(name));
}

TEST(NaloScanConfigThreshold, ModelEntriesAndTheDefault)
{
    nltest::TempDir dir;
    nltest::LogCapture& log = nltest::LogCapture::instance();
    const QJsonObject defaults = entry("000", {record({{"name", "general"}, {"dmin", 1}})});
    const QJsonObject own = entry("0A3", {record({{"name", "general"}, {"dmin", 2}})});
    const QJsonObject laser = entry("3L1", {record({{"name", "general"}, {"dmin", 3}})});
    const QJsonObject other = entry("0A5", {record({{"name", "general"}, {"dmin", 4}})});

    struct Case
    {
        const char* label;
        QJsonArray file;
        const char* serial;
        int dmin;        // of fastmode/feature/general; 0 when the map stays empty
        bool warned;
    };
    // Each entry has its own dmin, so the number tells which entry was used. With only "000" and
    // "0A5" on file, kSerial matches nothing, takes the default and gets 1. The serial "0A3" also
    // gets 1 although an entry "0A3" exists, because so short a text yields no model code.
    const Case cases[] = {
        {"the model's entry, no default", {defaults, own, other}, kSerial, 2, false},
        {"entry order does not matter", {own, defaults}, kSerial, 2, false},
        {"only the default", {defaults, other}, kSerial, 1, true},
        {"neither", {other}, kSerial, 0, true},
        {"special batch reads 3L1", {defaults, laser, own}, kSpecialSerial, 3, false},
        {"entries without a model", {QJsonObject{{"fastmode", QJsonObject{}}}, 5, defaults}, kSerial, 1, true},
        {"short serial", {defaults, own}, "0A3", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        ThresholdMap map;
        readArray(dir, c.file, c.serial, map);
        EXPECT_EQ(map.isEmpty(), c.dmin == 0);
        EXPECT_EQ(at(map, "fastmode", "feature", "general").dmin, c.dmin);
        EXPECT_EQ(log.contains(kNotFound + std::string(c.serial) + "', use the default '000'"), c.warned);
    }
}

TEST(NaloScanConfigThreshold, RecordsCarryOverAndCompanions)
{
    nltest::TempDir dir;
    // Each record starts from the values of the one before it, and its own members are laid over
    // them. The name is not carried: the third record has none and is stored under the empty name.
    const QJsonArray records{
        record({{"name", "a"}, {"dmin", 150}, {"exposure", 20}, {"gain", 2.5}, {"startDepthAutoExpose", true},
            {"roiHeightScale", 0.8}, {"targetQuality", 0.9}, {"zmaxRange", 800}}),
        record({{"name", "b"}, {"exposure", 20}, {"exposure2x", 30}, {"gain1x5", 3}}),
        record({{"dmax", 400}}),
        record({{"name", "d"}, {"dmin", 2.5}, {"startDepthAutoExpose", "yes"}, {"gain", 1}}),
        record({{"name", "a"}, {"dmin", 7}}),
    };
    ThresholdMap map;
    readArray(dir, QJsonArray{entry("0A3", records)}, kSerial, map);
    const QMap<QString, ScanParamThreshold> got = map.value("fastmode").value("feature");
    ASSERT_EQ(got.keys(), (QStringList{"", "a", "b", "d"}));

    const ScanParamThreshold b = got.value("b");
    EXPECT_EQ(b.dmin, 150) << "carried over";
    EXPECT_FLOAT_EQ(b.exposure, 20.0f);
    EXPECT_FLOAT_EQ(b.exposure1x5, 20.0f) << "set with exposure";
    EXPECT_FLOAT_EQ(b.exposure2x, 30.0f) << "its own value wins";
    EXPECT_FLOAT_EQ(b.gain, 2.5f);
    EXPECT_FLOAT_EQ(b.gain1x5, 3.0f);
    // In "a", gain also set gain1x5 and gain2x to 2.5. Record "b" gives only gain1x5, so just that
    // one changes to 3.
    EXPECT_FLOAT_EQ(b.gain2x, 2.5f);
    EXPECT_TRUE(b.startDepthAutoExpose);
    EXPECT_DOUBLE_EQ(b.roiHeightScale, 0.8);
    EXPECT_FLOAT_EQ(b.targetQuality, 0.9f);
    EXPECT_EQ(b.zmaxRange, 800);

    const ScanParamThreshold unnamed = got.value("");
    EXPECT_EQ(unnamed.dmax, 400);
    EXPECT_EQ(unnamed.dmin, 150);

    const ScanParamThreshold d = got.value("d");
    // A member of the wrong type does not count as absent: dmin becomes 0 instead of keeping the
    // carried 150, and the flag below becomes false.
    EXPECT_EQ(d.dmin, 0) << "a fraction is no integer";
    EXPECT_FALSE(d.startDepthAutoExpose) << "a text is no boolean";
    EXPECT_FLOAT_EQ(d.gain2x, 1.0f);
    EXPECT_FLOAT_EQ(d.gain1x5, 1.0f);
    EXPECT_EQ(d.dmax, 400);

    EXPECT_EQ(got.value("a").dmin, 7) << "the later record of a name wins";
    // The last "a" does not build on the first: its dmax 400 comes from the unnamed record by way
    // of "d".
    EXPECT_EQ(got.value("a").dmax, 400);
}

TEST(NaloScanConfigThreshold, LevelsAndExistingContent)
{
    nltest::TempDir dir;
    nltest::LogCapture& log = nltest::LogCapture::instance();
    // Modes and accuracies are read in name order; values that are not
    // objects or arrays add nothing.
    const QJsonObject own{
        {"model", "0A3"},
        {"fastmode", QJsonObject{{"marker", QJsonArray{record({{"name", "general"}, {"dmin", 1}})}},
                         {"feature", QJsonArray{record({{"name", "general"}, {"dmin", 2}, {"dmax", 9}})}},
                         {"broken", QJsonObject{}}}},
        {"accuracymode", QJsonObject{{"feature", QJsonArray{record({{"name", "face"}})}}}},
        {"highSpeedmode", 4},
    };
    ThresholdMap map;
    map["fastmode"]["marker"]["general"].dmin = 100;
    map["fastmode"]["marker"]["old"].dmin = 101;
    map["other"]["feature"]["general"].dmin = 102;
    // QJsonObject keeps its keys sorted, so accuracymode is read before fastmode. Then
    // feature/general sets dmax 9, which marker/general inherits while its own dmin 1 replaces the
    // 100 set above.
    readArray(dir, QJsonArray{own}, kSerial, map);
    // The number under highSpeedmode must not leave even an empty level behind.
    EXPECT_EQ(map.keys(), (QStringList{"accuracymode", "fastmode", "other"}));
    EXPECT_EQ(map.value("fastmode").keys(), (QStringList{"feature", "marker"}));
    EXPECT_EQ(at(map, "fastmode", "marker", "general").dmin, 1) << "replaced";
    EXPECT_EQ(at(map, "fastmode", "marker", "general").dmax, 9) << "carried: \"feature\" is read before \"marker\"";
    EXPECT_EQ(at(map, "fastmode", "marker", "old").dmin, 101) << "kept";
    EXPECT_EQ(at(map, "other", "feature", "general").dmin, 102) << "kept";
    EXPECT_EQ(at(map, "accuracymode", "feature", "face").dmin, 0) << "read first: nothing to carry";

    // A map that already holds records never takes the default.
    log.clear();
    ThresholdMap filled;
    filled["x"]["y"]["z"].dmin = 1;
    // Nothing here matches kSerial, yet the map is not empty, so neither the default nor the
    // warning is expected.
    readArray(dir, QJsonArray{entry("000", {record({{"name", "general"}})})}, kSerial, filled);
    EXPECT_EQ(filled.keys(), QStringList{"x"});
    EXPECT_FALSE(log.contains(kNotFound));
}

TEST(NaloScanConfigThreshold, UnreadableFilesLeaveTheMap)
{
    nltest::TempDir dir;
    struct Case
    {
        const char* label;
        QByteArray plain;
    };
    const Case cases[] = {
        {"not JSON", QByteArray("[{\"model\": ")},
        {"not an array", QJsonDocument(entry("0A3", {record({{"name", "general"}})})).toJson()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ThresholdMap map;
        map["keep"]["keep"]["keep"].dmin = 1;
        readFile(dir, c.plain, kSerial, map);
        EXPECT_EQ(map.keys(), QStringList{"keep"});
    }

    // Stored plain (not scrambled): reported as a parse failure.
    const QString path = dir.file(QStringLiteral("plain.json"));
    // The entry matches kSerial, so the map can stay empty only if the content was not accepted.
    ASSERT_TRUE(nltest::writeAll(path, QJsonDocument(QJsonArray{entry("0A3", {record({{"name", "g"}})})}).toJson()));
    ThresholdMap map;
    NaloScanConfig::readScanParamThreshold(
        QLatin1Char('/') + QDir(QCoreApplication::applicationDirPath()).relativeFilePath(path), QLatin1String(kSerial), map);
    EXPECT_TRUE(map.isEmpty());

    NaloScanConfig::readScanParamThreshold(QStringLiteral("/config/noSuchFile.json"), QLatin1String(kSerial), map);
    EXPECT_TRUE(map.isEmpty());
}

} // namespace
