// The global-marker page's rules, without a display.
#include "GlobalMarkerRules.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include <unistd.h>

namespace {

using namespace globalmarker;

// The suffix is added before the length is measured: "ab.mkf" has six characters and gets the
// prefix, "a.mkf" stays as it is. A name already starting with "frame" is not prefixed again. In
// "../up/x" the leading dots go and each slash becomes an underscore, giving "_up_x.mkf" and then
// "frame_up_x.mkf".
TEST(GlobalMarkerRules, ExportNamesGetTheFramePrefixFromSixCharactersOn)
{
    const struct
    {
        const char* name;
        const char* proposed;
    } cases[] = {
        {"bridge", "framebridge.mkf"},
        {"frame01", "frame01.mkf"},
        {"a", "a.mkf"},                // 5 characters with the suffix
        {"ab", "frameab.mkf"},         // 6
        {"Frame2", "frameFrame2.mkf"}, // the prefix is matched as written
        // One file name in the dialog's folder, never a path or a hidden file.
        {"../up/x", "frame_up_x.mkf"},
        {"..", "framework.mkf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proposedExportName(QString::fromUtf8(c.name)), QString::fromUtf8(c.proposed)) << c.name;
    }
}

TEST(GlobalMarkerRules, AMovedSetTakesTheFirstFreeNumberedName)
{
    const QStringList library{QStringLiteral("part"), QStringLiteral("part(2)"), QStringLiteral("Other")};
    // freeName knows the library only through this predicate, so case sensitivity is decided here:
    // "other" counts as free although "Other" is in the list.
    const auto taken = [&library](const QString& n) { return library.contains(n, Qt::CaseSensitive); };
    // Numbering starts at 2, as "Other(2)" below shows. With "part" and "part(2)" both taken, the
    // search goes on to 3.
    EXPECT_EQ(freeName(QStringLiteral("part"), taken), QStringLiteral("part(3)"));
    EXPECT_EQ(freeName(QStringLiteral("other"), taken), QStringLiteral("other"));
    EXPECT_EQ(freeName(QStringLiteral("Other"), taken), QStringLiteral("Other(2)"));
}

// Going on with a scan needs the most: a connected scanner, a suitable series and source 7. Using
// a framework and making a new set depend on connection and series alone, so the rows with source
// 2 and 0 lose only goOn.
TEST(GlobalMarkerRules, ScannerBoundMenuRowsFollowSeriesAndSource)
{
    const struct
    {
        bool connected;
        int series;
        int source;
        bool useFramework;
        bool goOn;
        bool newSet;
    } cases[] = {
        {false, 0x20000, 7, false, false, false}, {true, 0x10000, 7, false, false, false},
        {true, 0x60000, 7, false, false, false},  {true, 0x80000, 7, false, false, false},
        {true, 0, 7, true, false, true},          // a model the device table does not know
        {true, 0x20000, 2, true, false, true},    // an imported set
        {true, 0x20000, 0, true, false, true},    {true, 0x20000, 7, true, true, true},
        {true, 0x90000, 7, true, true, true},
    };
    for (const auto& c : cases) {
        const MenuState s = menuState(c.connected, c.series, c.source);
        // std::hex stays in force for the rest of the stream, so the source is printed in
        // hexadecimal too; the values in the table read the same either way.
        EXPECT_EQ(s.useFramework, c.useFramework) << c.connected << " " << std::hex << c.series << " " << c.source;
        EXPECT_EQ(s.goOnScan, c.goOn) << c.connected << " " << std::hex << c.series << " " << c.source;
        EXPECT_EQ(newSetEnabled(c.connected, c.series), c.newSet) << c.connected << " " << std::hex << c.series;
    }
}

TEST(GlobalMarkerRules, TheSetsOwnFrameworkIsExportedBeforeTheFusedOne)
{
    nltest::TempDir dir;
    const QString folder = dir.path();
    // Nothing to export is reported as an empty string, not as a path that does not exist.
    EXPECT_TRUE(exportSourceFile(folder).isEmpty());
    // A folder of that name is no file.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("marker_framework.mkf")));
    // A plain check for existence would accept the directory, so the rule has to ask for a file.
    EXPECT_TRUE(exportSourceFile(folder).isEmpty());
    ASSERT_TRUE(librarytest::writeFramework(folder + QStringLiteral("/fuse.mkf"), 2));
    // The directory is still there, which shows that it neither counts as the framework nor blocks
    // the fallback to fuse.mkf.
    EXPECT_EQ(exportSourceFile(folder), folder + QStringLiteral("/fuse.mkf"));
    // The directory has to go first, since a file cannot be written under a name that a directory
    // holds.
    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("marker_framework.mkf")));
    ASSERT_TRUE(librarytest::writeFramework(folder + QStringLiteral("/marker_framework.mkf"), 3));
    // fuse.mkf still exists here, so the result proves precedence and not just presence.
    EXPECT_EQ(exportSourceFile(folder), folder + QStringLiteral("/marker_framework.mkf"));
}

TEST(GlobalMarkerRules, OnlyAPlainIdsFolderInsideTheDataFolderIsRemovable)
{
    nltest::TempDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(QDir().mkpath(data + QLatin1Char('/') + id));
    const QString outside = dir.path() + QStringLiteral("/elsewhere");
    // The folder exists, so the "../elsewhere" row is refused for where it lies and not for being
    // absent.
    ASSERT_TRUE(QDir().mkpath(outside));
    // The id differs from the first one in a single digit and is just as well formed, so only the
    // link's target can get its row refused.
    const QString linkId = QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(data + "/" + linkId).constData()),
              0);
    // A trailing slash does no harm. An empty id paired with the data folder itself must be
    // refused, or removing one set would delete them all. In the last row id and folder agree, but
    // the id has one character too many.
    const struct
    {
        QString guid;
        QString folder;
        bool removable;
    } cases[] = {
        {id, data + QLatin1Char('/') + id, true},
        {id, data + QLatin1Char('/') + id + QLatin1Char('/'), true},
        {QStringLiteral(".."), data + QStringLiteral("/.."), false},
        {QStringLiteral("../elsewhere"), data + QStringLiteral("/../elsewhere"), false},
        {QString(), data, false},
        {id, data + QStringLiteral("/other"), false},      // not the set's own folder
        {linkId, data + QLatin1Char('/') + linkId, false}, // leads out of the data folder
        {id.toUpper() + QStringLiteral("x"), data + QLatin1Char('/') + id.toUpper() + QStringLiteral("x"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRemovableSetFolder(data, c.guid, c.folder), c.removable) << c.guid.toStdString();
    }
}

TEST(GlobalMarkerRules, OnlyAMarkerFrameworkCountsAsOne)
{
    nltest::TempDir dir;
    const QString good = dir.path() + QStringLiteral("/good.mkf");
    ASSERT_TRUE(librarytest::writeFramework(good, 4));
    EXPECT_TRUE(isFrameworkFile(good));

    // The good file's bytes are the source of the truncated case, which still begins like a real
    // framework; looking at the start alone would not refuse it.
    const QByteArray bytes = librarytest::readAll(good);
    const struct
    {
        const char* name;
        QByteArray content;
    } bad[] = {
        {"text.mkf", QByteArray("not a framework\n")},
        {"empty.mkf", QByteArray()},
        {"truncated.mkf", bytes.left(bytes.size() - 10)},
    };
    for (const auto& b : bad) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(b.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b.content);
        // Closing flushes the bytes, so the check below reads the whole content from disk.
        f.close();
        // A fresh string for each file keeps a reason left by the previous one from satisfying the
        // check.
        QString why;
        EXPECT_FALSE(isFrameworkFile(path, &why)) << b.name;
        EXPECT_FALSE(why.isEmpty()) << b.name;
    }
    // The reason is optional: the call works without the second argument, here for a file that
    // does not exist.
    EXPECT_FALSE(isFrameworkFile(dir.path() + QStringLiteral("/missing.mkf")));
}

TEST(GlobalMarkerRules, MessagesFillInTheirArgument)
{
    EXPECT_EQ(message(Message::ImportRefused, QStringLiteral("x.mkf")),
              QStringLiteral("以下文件不是有效的框架点文件，导入失败：x.mkf"));
    // Only the end is compared, so the wording may change as long as the path comes last.
    for (const Message m : {Message::ExportFailed, Message::ImportFailed}) {
        EXPECT_TRUE(message(m, QStringLiteral("/t/a.mkf")).endsWith(QStringLiteral("/t/a.mkf")));
    }
    for (const Message m : {Message::ExportMissing, Message::MoveFailed}) {
        EXPECT_TRUE(message(m).endsWith(QStringLiteral("失败"))) << message(m).toStdString();
    }
}

// The continue row's tip is given by a key; both languages must turn it into
// a sentence.
TEST(GlobalMarkerRules, TheContinueTipKeyReadsAsASentenceInBothLanguages)
{
    const QString key = QStringLiteral("全局标记点续扫提示");
    for (const char* language : {"zh_CN", "en_US"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/lang/NaloScan_%1.qm").arg(QLatin1String(language))))
            << language;
        // QTranslator returns an empty string for an unknown key, which the first check catches.
        // The comparison with the key catches an entry that merely repeats it, and the length
        // check one that is too short for a sentence.
        const QString text = translator.translate("GlobalMarkerInfoTableView", key.toUtf8().constData());
        EXPECT_FALSE(text.isEmpty()) << language;
        EXPECT_NE(text, key) << language;
        EXPECT_GT(text.size(), 30) << language;
    }
}

} // namespace
