/*
 * Runs the JSON list of known accessories through load, save and remove, each on a file in its own
 * temporary folder, and compares both the parsed entries and the raw bytes. Loading is lenient:
 * unusable entries are skipped and broken content reads as an empty list. Changing is stricter: a
 * file that cannot be read is refused and left as it is, while one that is read but cannot be
 * parsed is copied aside before it is replaced.
 */
#include "LogCapture.h"
#include "PartSettingFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVector>

#include <unistd.h>

namespace {

// Names the element type, so that the nested braces in the tables can be turned into
// KnownAccessory values.
QVector<KnownAccessory> entries(std::initializer_list<KnownAccessory> list) { return QVector<KnownAccessory>(list); }

} // namespace

// Found by GoogleTest through the argument's namespace.
static void PrintTo(const KnownAccessory& a, std::ostream* os)
{
    *os << "{" << a.name.toStdString() << ", " << a.uid.toStdString() << ", " << a.type << "}";
}

TEST(PartSettingFileTest, LoadsValidEntriesInFileOrder)
{
    const struct
    {
        const char* name;
        const char* content;  // nullptr: no file
        QVector<KnownAccessory> expected;
    } cases[] = {
        {"no file", nullptr, {}},
        {"empty file", "", {}},
        {"broken", "[{\"name\": \"A\", \"uid\": \"1\"", {}},
        {"an object", "{\"name\": \"A\", \"uid\": \"AA\", \"type\": \"1\"}", {}},
        {"three in order",
         R"([{"name":"A","uid":"AA","type":"0"},{"name":"B","uid":"BB","type":"1"},{"name":"C","uid":"CC","type":"2"}])",
         entries({{"A", "AA", 0}, {"B", "BB", 1}, {"C", "CC", 2}})},
        {"type as a number reads as 0", R"([{"name":"A","uid":"AA","type":1}])", entries({{"A", "AA", 0}})},
        {"type not a number reads as 0", R"([{"name":"A","uid":"AA","type":"x"}])", entries({{"A", "AA", 0}})},
        {"type missing reads as 0", R"([{"name":"A","uid":"AA"}])", entries({{"A", "AA", 0}})},
        {"skipped: type 3, -1, empty or missing name or uid, non-objects",
         R"([{"name":"A","uid":"AA","type":"3"},{"name":"A","uid":"AA","type":"-1"},{"name":"","uid":"AA","type":"1"},
             {"uid":"AA","type":"1"},{"name":"A","type":"1"},{"name":"A","uid":7,"type":"1"},"text",5,null,[],
             {"name":"Z","uid":"ZZ","type":"2"}])",
         entries({{"Z", "ZZ", 2}})},
        {"duplicates both listed", R"([{"name":"A","uid":"AA","type":"1"},{"name":"A2","uid":"AA","type":"2"}])",
         entries({{"A", "AA", 1}, {"A2", "AA", 2}})},
    };
    for (const auto& c : cases) {
        nltest::TempDir dir;
        const QString path = dir.file("partSetting.json");
        // Tests the pointer and not the length, so the "empty file" case still gets a file on
        // disk.
        if (c.content) {
            ASSERT_TRUE(nltest::writeAll(path, c.content));
        }
        // Vectors compare element by element, so this checks the order and the kept duplicates as
        // well as the content.
        EXPECT_EQ(PartSettingFile(path).load(), c.expected) << c.name;
    }
}

TEST(PartSettingFileTest, SaveAppendsNewIdentifiersOnly)
{
    nltest::TempDir dir;
    const QString path = dir.file("partSetting.json");
    const PartSettingFile file(path);

    // The first save makes the file: an indented array, members by key.
    ASSERT_TRUE(file.save("A", "AA:01", 1));
    // The type is written as a string because load reads a JSON number as 0: a bare 1 would come
    // back as type 0. The keys are in alphabetical order, as QJsonObject keeps them.
    EXPECT_EQ(nltest::readAll(path), QByteArray("[\n"
                                                "    {\n"
                                                "        \"name\": \"A\",\n"
                                                "        \"type\": \"1\",\n"
                                                "        \"uid\": \"AA:01\"\n"
                                                "    }\n"
                                                "]\n"));
    ASSERT_TRUE(file.save("B", "BB:02", 0));
    ASSERT_TRUE(file.save("C", "CC:03", 2));
    const QVector<KnownAccessory> saved = entries({{"A", "AA:01", 1}, {"B", "BB:02", 0}, {"C", "CC:03", 2}});
    EXPECT_EQ(file.load(), saved);

    // A known identifier leaves the file byte for byte, whatever name and type.
    const QByteArray before = nltest::readAll(path);
    // Success here means that the identifier is in the file, not that something was written; the
    // new name and type are dropped.
    EXPECT_TRUE(file.save("B renamed", "BB:02", 2));
    EXPECT_EQ(nltest::readAll(path), before);

    // No folder: nothing saved, and the folder is not made.
    const PartSettingFile nowhere(dir.file("config/partSetting.json"));
    EXPECT_FALSE(nowhere.save("A", "AA:01", 1));
    EXPECT_FALSE(QFile::exists(dir.file("config")));
}

TEST(PartSettingFileTest, RemoveDropsEveryEntryOfTheIdentifier)
{
    nltest::TempDir dir;
    const QString path = dir.file("partSetting.json");
    const PartSettingFile file(path);
    ASSERT_TRUE(nltest::writeAll(path, R"([{"name":"A","uid":"AA","type":"1"},"junk",{"name":"B","uid":"BB","type":"0"},
                                            {"name":"A again","uid":"AA","type":"2"}])"));
    ASSERT_TRUE(file.remove("AA"));
    EXPECT_EQ(file.load(), entries({{"B", "BB", 0}}));
    // The file is rewritten from the entries that load accepts, so the stray string disappears
    // although it has nothing to do with "AA".
    EXPECT_FALSE(nltest::readAll(path).contains("junk"));

    // Removing from no file writes an empty array.
    const QString other = dir.file("other.json");
    ASSERT_TRUE(PartSettingFile(other).remove("AA"));
    // Parses the bytes directly, since load() also returns an empty list for a missing or broken
    // file and could not show that an array was written.
    const QJsonDocument written = QJsonDocument::fromJson(nltest::readAll(other));
    EXPECT_TRUE(written.isArray() && written.array().isEmpty());
}

TEST(PartSettingFileTest, BrokenContentIsLoggedAndKeptWhenReplaced)
{
    const QByteArray broken = "{\"name\": \"A\", \"uid\": ";
    const struct
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*change)(const PartSettingFile&);
        QVector<KnownAccessory> after;
    } cases[] = {
        {"save", [](const PartSettingFile& f) { return f.save("N", "NN", 2); }, entries({{"N", "NN", 2}})},
        {"remove", [](const PartSettingFile& f) { return f.remove("NN"); }, {}},
    };
    for (const auto& c : cases) {
        nltest::TempDir dir;
        const QString path = dir.file("partSetting.json");
        ASSERT_TRUE(nltest::writeAll(path, broken));
        const PartSettingFile file(path);
        // The capture is one object shared by all cases; without clearing, the line logged in the
        // first case would satisfy the check in the second.
        nltest::LogCapture::instance().clear();
        EXPECT_TRUE(file.load().isEmpty()) << c.name;
        EXPECT_TRUE(nltest::LogCapture::instance().contains("read as empty")) << c.name;
        EXPECT_EQ(nltest::readAll(path), broken) << c.name;  // reading changes nothing

        ASSERT_TRUE(c.change(file)) << c.name;
        EXPECT_EQ(file.load(), c.after) << c.name;
        // The old bytes must survive under the added suffix, because the save or remove has just
        // replaced them in the file itself.
        EXPECT_EQ(nltest::readAll(path + ".broken"), broken) << c.name;
    }
}

TEST(PartSettingFileTest, UnreadableFileIsLeftAlone)
{
    // A folder in the file's place cannot be read by anyone.
    nltest::TempDir dir;
    const PartSettingFile folder(dir.path());
    EXPECT_TRUE(folder.load().isEmpty());
    // An unreadable file must not be taken for an empty one: the save would then write a list
    // holding only the new entry and lose the others.
    EXPECT_FALSE(folder.save("B", "BB", 0));
    EXPECT_FALSE(folder.remove("AA"));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());

    // Root reads files whatever their mode, so the rest would fail for it. The skip comes after
    // the folder checks, which hold for root too.
    if (geteuid() == 0) {
        GTEST_SKIP() << "file modes do not stop root";
    }
    const QString path = dir.file("partSetting.json");
    const QByteArray content = R"([{"name":"A","uid":"AA","type":"1"}])";
    ASSERT_TRUE(nltest::writeAll(path, content));
    // Writing stays allowed and only reading is blocked, so a refusal below comes from the failed
    // read and not from a failed write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const PartSettingFile file(path);
    EXPECT_TRUE(file.load().isEmpty());
    EXPECT_FALSE(file.save("B", "BB", 0));
    EXPECT_FALSE(file.remove("AA"));
    // The test itself needs read permission again to compare the content.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(nltest::readAll(path), content);
}
