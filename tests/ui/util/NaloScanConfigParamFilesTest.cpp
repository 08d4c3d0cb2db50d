/*
 * Checks how NaloScanConfig reads the parameter files installed with the program and the copies
 * that live in the per-user folder. The first tests pin down the reversible byte mask and the
 * parsing of its keys. The installed files are then read through the same mask, so a wrong key
 * shows up there as missing or default values. The last test puts files into the per-user folder,
 * and its steps depend on their order, because each one starts from the files the step before has
 * left or removed.
 */
#include "NaloScanConfig.h"

#include "LogCapture.h"
#include "Logger.h"
#include "NaloScanConfigScramble.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ThresholdMap = QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>;

// The mask undoes itself, so running the unscrambler over plain text yields the scrambled form a
// reader expects. The argument is taken by value, which leaves the caller's bytes as they were.
QByteArray scrambled(QByteArray plain)
{
    NaloScanConfig::unscrambleParamData(plain);
    return plain;
}

// Qt lists the writable location first, so entry 0 is the folder the program writes to. With an
// empty list value(0) gives an empty string instead of failing.
QString userFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0);
}

TEST(NaloScanConfigParamFiles, UnscrambleIsItsOwnInverse)
{
    QByteArray empty;
    NaloScanConfig::unscrambleParamData(empty);
    EXPECT_TRUE(empty.isEmpty());

    // The sizes lie on and around the key lengths 8 and 9 and the full period of 72, where a wrong
    // index or wrap would show.
    for (int size : {1, 7, 8, 9, 72, 73, 1000}) {
        QByteArray data(size, '\0');
        for (char& c : data) {
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        QByteArray copy = data;
        NaloScanConfig::unscrambleParamData(copy);
        // Size 1 makes this strict: the very first byte has to change, so a mask that leaves byte
        // 0 alone would fail.
        EXPECT_NE(copy, data) << size;
        NaloScanConfig::unscrambleParamData(copy);
        EXPECT_EQ(copy, data) << size;
    }

    // The mask repeats every 72 bytes (8 x 9), and nowhere sooner.
    QByteArray zeros(144, '\0');
    // Equal input bytes bring out the pattern of the mask. 144 bytes hold two full periods, and
    // the two checks after the first show that neither an 8-byte nor a 9-byte key repeats on its
    // own.
    NaloScanConfig::unscrambleParamData(zeros);
    EXPECT_EQ(zeros.left(72), zeros.mid(72));
    EXPECT_NE(zeros.left(8), zeros.mid(8, 8));
    EXPECT_NE(zeros.left(9), zeros.mid(9, 9));
}

// The keys come from the settings as hexadecimal text; anything else leaves
// the built-in key.
TEST(NaloScanConfigParamFiles, ScrambleKeysFromText)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    // Eight bytes need exactly 16 hexadecimal digits. The rejected texts have 15 digits, 17
    // digits, a letter past f, or nothing at all; the one with the 0x prefix is 16 characters
    // long, so a length check alone would let it through.
    const Case cases[] = {
        {"0123456789abcdef", true},
        {"0123456789ABCDEF", true},
        {"0123456789abcde", false},
        {"0123456789abcdef0", false},
        {"0123456789abcdeg", false},
        {"", false},
        {"0x23456789abcdef", false},
    };
    for (const Case& c : cases) {
        // Each case starts from the built-in key, so a parser that stores the leading pairs before
        // it meets the bad last digit of 0123456789abcdeg is caught below.
        nl::paramscramble::Key1 key = nl::paramscramble::kDefaultKey1;
        EXPECT_EQ(nl::paramscramble::parseHexKey(c.text, key), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(key, (nl::paramscramble::Key1{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef})) << c.text;
        } else {
            EXPECT_EQ(key, nl::paramscramble::kDefaultKey1) << c.text;
        }
    }
    // The number of digits follows from the key type: nine bytes take 18 digits, and the last
    // pair, 08, must land in key2[8].
    nl::paramscramble::Key2 key2{};
    EXPECT_TRUE(nl::paramscramble::parseHexKey("000102030405060708", key2));
    EXPECT_EQ(key2[8], 8);
}

// The files that the build scrambles into bin/config read back with the
// program's keys.
TEST(NaloScanConfigParamFiles, InstalledFilesReadBack)
{
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    EXPECT_FLOAT_EQ(algo.extractCredibleRatio, 0.6f);
    // Two, not more: on a laser scan's steep sides (an object's legs) most
    // cells are crossed by the lines of only two frames, and a higher count
    // dropped them from the cloud, so that the mesh fell apart there.
    EXPECT_EQ(algo.extractPointFrameCount, 2);
    EXPECT_FLOAT_EQ(algo.minPointPitch, 0.1f);
    EXPECT_DOUBLE_EQ(algo.minAb, 0.5);
    EXPECT_DOUBLE_EQ(algo.minWidthHeight, 3.0);
    EXPECT_DOUBLE_EQ(algo.diameter, 5.0);
    EXPECT_DOUBLE_EQ(algo.abThreshold, 0.5);

    const QStringList codes = NaloScanConfig::readSupportedDeviceSerial();
    // These codes turn up in the serials used below, just before the last character:
    // A2390031E21050A30 holds 0A3 and A2390031E21052M30 holds 2M3.
    for (const char* code : {"0A3", "2A8", "0AA", "1M1", "2M3", "1H4", "0L1", "3L1", "0K0"}) {
        EXPECT_TRUE(codes.contains(QLatin1String(code))) << code;
    }

    QByteArray sdk("unchanged");
    NaloScanConfig::readSDKconfigData(QStringLiteral("/config/sdkConfig_win.ini"), sdk);
    EXPECT_TRUE(sdk.contains("[general]")) << sdk.left(64).toStdString();
    // The buffer starts with known text, because a file that can't be read must leave the caller's
    // data alone rather than empty it.
    QByteArray missing("unchanged");
    NaloScanConfig::readSDKconfigData(QStringLiteral("/config/noSuchFile.ini"), missing);
    EXPECT_EQ(missing, QByteArray("unchanged"));

    // Scan parameter files: the structured-light models read the default
    // entry, the companion scanner its far and near scenes, the laser scanner
    // (and the special batch as "3L1") its own entries in every file but the
    // single-line one.
    struct Case
    {
        const char* file;
        const char* serial;
        int modes;
        int scenesPerAccuracy;
        const char* scene;
    };
    // A2410001T31020L10 carries the code 0L1 but falls in a special batch, so it has to find the
    // 3L1 entries. Rows with 0 modes expect an empty map, and their last two columns are then not
    // looked at.
    const Case cases[] = {
        {"/config/param.json", "A2390031E21050A30", 3, 7, "body_large"},
        {"/config/param.json", "A2390031E21050M10", 3, 14, "dark_near"},
        {"/config/param.json", "A2390031E21052M30", 3, 14, "general_far"},
        {"/config/param.json", "A2400001T31020L10", 2, 9, "tovan_reflect"},
        {"/config/crosswire_param.json", "A2400001T31020L10", 2, 9, "tovan_dark"},
        {"/config/crosswire_param.json", "A2410001T31020L10", 2, 9, "tovan_dark"},
        {"/config/parallel_line_param.json", "A2400001T31023L10", 2, 9, "general"},
        {"/config/auto_turntable_param.json", "A2400001T31020L10", 2, 9, "large"},
        {"/config/crosswire_param.json", "A2390031E21050A30", 0, 0, ""},
        {"/config/single_line_param.json", "A2400001T31020L10", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.serial);
        ThresholdMap map;
        NaloScanConfig::readScanParamThreshold(QLatin1String(c.file), QLatin1String(c.serial), map);
        // A wrong count ends the whole test here, since looping over an empty map would otherwise
        // pass without checking a single record.
        ASSERT_EQ(map.size(), c.modes);
        for (const auto& accuracies : map) {
            for (const auto& records : accuracies) {
                // The count must hold for each accuracy of each mode, so a scene left out of just
                // one of them is noticed.
                EXPECT_EQ(records.size(), c.scenesPerAccuracy);
                EXPECT_TRUE(records.contains(QLatin1String(c.scene)));
                for (const ScanParamThreshold& r : records) {
                    // The distance range must not be empty, while a z limit may coincide with the
                    // bound of its allowed range.
                    EXPECT_GT(r.dmax, r.dmin) << r.name;
                    EXPECT_GE(r.zmin, r.zminRange) << r.name;
                    EXPECT_LE(r.zmax, r.zmaxRange) << r.name;
                    EXPECT_GT(r.exposure, 0.0f) << r.name;
                    EXPECT_GT(r.gainSteps, 0) << r.name;
                }
            }
        }
    }

    // A record that lists only what differs from the one before it.
    ThresholdMap map;
    NaloScanConfig::readScanParamThreshold(QStringLiteral("/config/param.json"), QStringLiteral("A2390031E21050A30"), map);
    // QMap::value gives a default-built entry for a missing key, so a record that is absent at any
    // level appears as a wrong name below and not as a crash.
    const ScanParamThreshold head = map.value("fastmode").value("feature").value("head");
    EXPECT_EQ(head.name, "head");
    EXPECT_EQ(head.dmin, 150);
    EXPECT_FLOAT_EQ(head.exposure, 2500.0f);
    EXPECT_FLOAT_EQ(head.exposure2x, 3500.0f);
    EXPECT_EQ(head.threshold, 4);
}

// Files of the per-user folder that stand in for or beside the program's
// files; one test, since every test process shares the folder.
TEST(NaloScanConfigParamFiles, PerUserCopies)
{
    nltest::LogCapture& log = nltest::LogCapture::instance();
    const QString fallback = QStringLiteral("/config/brightnessGainMap.json");
    const QString userMap = userFolder() + QStringLiteral("/cameraparam/brightnessGainMap.json");
    // QFile creates no missing folders, so the path is made first. A map left by an earlier run
    // would win over the program's file, hence the removal.
    QDir().mkpath(QFileInfo(userMap).absolutePath());
    QFile::remove(userMap);

    {
        SCOPED_TRACE("no per-user map: the program's file");
        log.clear();
        QMap<QString, QMap<int, int>> map;
        NaloScanConfig::readBrightnessGainMap(fallback, map);
        // QMap keeps its keys sorted, so the expected lists are written in ascending order.
        EXPECT_EQ(map.keys(), (QStringList{"lineDark", "lineGeneral", "lineReflect", "surface"}));
        EXPECT_EQ(map.value("surface").size(), 30);
        EXPECT_EQ(map.value("surface").value(1), 100);
        // The failed per-user read is logged even though the fallback succeeds.
        EXPECT_EQ(log.count("Read " + userMap.toStdString() + " failed."), 1);
    }
    {
        SCOPED_TRACE("neither file");
        log.clear();
        QMap<QString, QMap<int, int>> map{{QStringLiteral("keep"), {{1, 2}}}};
        NaloScanConfig::readBrightnessGainMap(QStringLiteral("/config/noSuchMap.json"), map);
        EXPECT_EQ(map.keys(), QStringList{"keep"});
        // One failure for the per-user map and one for the fallback; the caller's map keeps its
        // entry.
        EXPECT_EQ(log.count(" failed."), 2);
    }
    {
        SCOPED_TRACE("the per-user map wins; later gains replace earlier ones");
        // The 7 is skipped, gain 1 is first 10 and then 20, and gain 2 without a brightness
        // becomes 0. The text under lineDark adds no entry, the old surface entry {9, 9} is
        // replaced as a whole, and the key "keep" survives.
        const QJsonObject content{
            {"surface", QJsonArray{QJsonObject{{"gain", 1}, {"brightness", 10}}, 7,
                            QJsonObject{{"gain", 1}, {"brightness", 20}}, QJsonObject{{"gain", 2}}}},
            {"lineDark", QStringLiteral("not an array")},
        };
        ASSERT_TRUE(nltest::writeAll(userMap, scrambled(QJsonDocument(content).toJson())));
        QMap<QString, QMap<int, int>> map{{QStringLiteral("keep"), {{1, 2}}}, {QStringLiteral("surface"), {{9, 9}}}};
        NaloScanConfig::readBrightnessGainMap(fallback, map);
        EXPECT_EQ(map.keys(), (QStringList{"keep", "surface"}));
        EXPECT_EQ(map.value("surface"), (QMap<int, int>{{1, 20}, {2, 0}}));
    }
    {
        SCOPED_TRACE("a damaged per-user map changes nothing");
        log.clear();
        // This is valid JSON but written without the mask, so unscrambling garbles it. The file
        // exists, and the program's map is therefore not used in its place.
        ASSERT_TRUE(nltest::writeAll(userMap, QByteArray("{\"surface\": []}")));
        QMap<QString, QMap<int, int>> map{{QStringLiteral("keep"), {{1, 2}}}};
        NaloScanConfig::readBrightnessGainMap(fallback, map);
        EXPECT_EQ(map.keys(), QStringList{"keep"});
        EXPECT_EQ(log.count("Parse surface brightness gain map json failed: "), 1);
        QFile::remove(userMap);
    }

    // The guide version: the program's file is read-only; the per-user copy
    // takes the change and is read first.
    const QString userPacket = userFolder() + QStringLiteral("/config/paramCarriedbyPacket.json");
    const QString programPacket = QCoreApplication::applicationDirPath() + QStringLiteral("/config/paramCarriedbyPacket.json");
    // Taken before any change, to prove later that setting the version leaves the installed file
    // byte for byte the same.
    const QByteArray programBytes = nltest::readAll(programPacket);
    QFile::remove(userPacket);
    {
        SCOPED_TRACE("guide version");
        // The caller's default is -1, so the 0 must come from the program's file.
        EXPECT_EQ(NaloScanConfig::getGuideVersion(-1), 0);
        NaloScanConfig::setGuideVersion(1);
        EXPECT_EQ(NaloScanConfig::getGuideVersion(-1), 1);
        // Unlike the brightness map, this copy is plain JSON and can be parsed without
        // unscrambling.
        EXPECT_EQ(QJsonDocument::fromJson(nltest::readAll(userPacket)).object().value("guideVersion"), QJsonValue(1));
        EXPECT_EQ(nltest::readAll(programPacket), programBytes);

        ASSERT_TRUE(nltest::writeAll(userPacket, QByteArray("{ damaged")));
        EXPECT_EQ(NaloScanConfig::getGuideVersion(-1), 0) << "a damaged copy falls back on the program's file";
        // Setting a version must also work over a damaged copy and leave a readable one behind.
        NaloScanConfig::setGuideVersion(2);
        EXPECT_EQ(NaloScanConfig::getGuideVersion(-1), 2);
    }
    {
        SCOPED_TRACE("a failed write is reported");
        log.clear();
        QFile::remove(userPacket);
        // A directory in the file's place can't be opened for writing, and the folder inside keeps
        // it from being removed as an empty one.
        ASSERT_TRUE(QDir().mkpath(userPacket + QStringLiteral("/blocker")));
        EXPECT_FALSE(NaloScanConfig::writeParamCarriedbyPacket(QJsonDocument(QJsonObject{{"guideVersion", 5}})));
        EXPECT_EQ(log.count("writeParamCarriedbyPacket:" + userPacket.toStdString() + "No write permission"), 1);
        // The whole tree has to go before the same write can succeed.
        QDir(userPacket).removeRecursively();
        EXPECT_TRUE(NaloScanConfig::writeParamCarriedbyPacket(QJsonDocument(QJsonObject{{"guideVersion", 5}})));
        EXPECT_EQ(NaloScanConfig::getGuideVersion(-1), 5);
        QFile::remove(userPacket);
    }
}

} // namespace
