/*
 * Checks the loading and saving of JSON settings against real files in a temporary folder. Loads
 * on one Scansetting object add up in a map that the object keeps, while a save writes just the
 * map it is given. The tests therefore take a fresh object whenever a result must come from a
 * single file, and use the kept map to show that failed loads and saves leave it unchanged.
 */
#include "Scansetting.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A missing or malformed file gives an empty object, so a check on one of its values fails instead
// of crashing.
QJsonObject fileObject(const QString& path)
{
    return QJsonDocument::fromJson(nltest::readAll(path)).object();
}

TEST(Scansetting, LoadConvertsAndAccumulates)
{
    nltest::TempDir dir;
    const QString first = dir.file(QStringLiteral("first.scanset"));
    const QString second = dir.file(QStringLiteral("second.scanset"));
    ASSERT_TRUE(nltest::writeAll(first, "{\"a\": 1, \"b\": {\"c\": true}, \"list\": [1, \"x\"]}"));
    ASSERT_TRUE(nltest::writeAll(second, "{\"a\": \"two\", \"d\": null}"));

    Scansetting settings;
    const QMap<QString, QVariant> one = settings.loadSettings(first);
    ASSERT_EQ(one.keys(), (QStringList{"a", "b", "list"}));
    EXPECT_EQ(one.value("a").userType(), QMetaType::Double);
    EXPECT_EQ(one.value("a").toDouble(), 1.0);
    EXPECT_EQ(one.value("b").toMap(), (QVariantMap{{QStringLiteral("c"), true}}));
    EXPECT_EQ(one.value("list").toList(), (QVariantList{1.0, QStringLiteral("x")}));
    EXPECT_EQ(one.value("list").toList().value(0).userType(), QMetaType::Double);

    // The second load goes into the same object: "a" changes from 1.0 to "two", "b" and "list"
    // stay from the first file, and the null "d" still counts as a key.
    const QMap<QString, QVariant> both = settings.loadSettings(second);
    EXPECT_EQ(both.keys(), (QStringList{"a", "b", "d", "list"}));
    EXPECT_EQ(both.value("a").toString(), QStringLiteral("two")) << "the later file wins";

    // Nothing is lost by a file that cannot be read or is not an object.
    const QString notJson = dir.file(QStringLiteral("bad.scanset"));
    const QString array = dir.file(QStringLiteral("array.scanset"));
    ASSERT_TRUE(nltest::writeAll(notJson, "{ broken"));
    ASSERT_TRUE(nltest::writeAll(array, "[1, 2]"));
    // Broken JSON, a top-level array and a missing file each have to return the map gathered so
    // far, not an empty one.
    for (const QString& path : {notJson, array, dir.file(QStringLiteral("missing.scanset"))}) {
        EXPECT_EQ(settings.loadSettings(path), both) << path.toStdString();
    }
    // With nothing loaded before, the same failure gives an empty map.
    EXPECT_TRUE(Scansetting().loadSettings(dir.file(QStringLiteral("missing.scanset"))).isEmpty());
}

TEST(Scansetting, SaveWritesTheGivenMap)
{
    nltest::TempDir dir;
    const QString path = dir.file(QStringLiteral("out.scanset"));

    Scansetting settings;
    EXPECT_TRUE(settings.saveSettings(path, {}));
    // Whole documents are compared because object() would be empty for an unparsable file too;
    // this way the file must really hold an empty object.
    EXPECT_EQ(QJsonDocument::fromJson(nltest::readAll(path)), QJsonDocument(QJsonObject()));

    // The layout the main window writes, with text outside ASCII.
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("scan_setting"),
        QVariantMap{{QStringLiteral("camType"), QStringLiteral("A2390031E21050A30")},
            {QStringLiteral("scanObject"), QStringLiteral("普通物体")},
            {QStringLiteral("nested"), QVariantMap{{QStringLiteral("depth"), QVariantMap{{QStringLiteral("x"), 2.5}}}}}});
    map.insert(QStringLiteral("cam_setting"), QVariantMap{{QStringLiteral("exposure"), 3000}});
    map.insert(QStringLiteral("vision"), QStringLiteral("v1.0"));
    EXPECT_TRUE(settings.saveSettings(path, map));

    // Read with Qt's own parser first, so that an error made alike in saving and loading cannot
    // hide.
    const QJsonObject o = fileObject(path);
    EXPECT_EQ(o.value("vision"), QJsonValue("v1.0"));
    EXPECT_EQ(o.value("scan_setting").toObject().value("nested").toObject().value("depth").toObject().value("x"),
        QJsonValue(2.5));
    // A load that fails returns the kept map, which makes a missing file a way to look at it:
    // empty means that the save added nothing.
    EXPECT_TRUE(settings.loadSettings(dir.file(QStringLiteral("none"))).isEmpty())
        << "saving leaves the object's own map alone";

    // A new object, so what comes back can only stem from the file.
    Scansetting reader;
    const QMap<QString, QVariant> back = reader.loadSettings(path);
    EXPECT_EQ(back.value("scan_setting").toMap().value("scanObject").toString(), QStringLiteral("普通物体"));
    EXPECT_EQ(back.value("scan_setting").toMap().value("camType").toString(), QStringLiteral("A2390031E21050A30"));
    // Saved as the integer 3000 and compared as a double, the type that loaded numbers take.
    EXPECT_EQ(back.value("cam_setting").toMap().value("exposure").toDouble(), 3000.0);
}

TEST(Scansetting, FailedSaveIsReported)
{
    nltest::TempDir dir;
    // A folder bearing the target's name cannot be opened as a file, whatever the user's rights.
    const QString folder = dir.file(QStringLiteral("folder.scanset"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QMap<QString, QVariant> map{{QStringLiteral("vision"), QStringLiteral("v1.0")}};
    Scansetting settings;
    EXPECT_FALSE(settings.saveSettings(dir.file(QStringLiteral("no/such/folder/x.scanset")), map));
    // Missing parent folders make the save fail; they are not created along the way, not even the
    // first one.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("no"))));
    EXPECT_FALSE(settings.saveSettings(folder, map));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
