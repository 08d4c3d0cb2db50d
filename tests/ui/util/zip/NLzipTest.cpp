/*
 * Packs and unpacks real archives in temporary folders and compares the reported result with what
 * is on disk. Hostile or odd archives are built by makeArchive() with libzip directly, so that
 * NLzip meets names and modes its own packing might not produce. After an extraction the tests
 * look at the result's complete, error, entries and refused fields, then use treeOf() and modeOf()
 * to find anything written in the wrong place or with the wrong mode. Umask and working folder
 * belong to the whole process, so scoped helpers change them and put them back.
 */
#include "NLzip.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

namespace {

// One archive member for makeArchive(). A name ending in "/" becomes a directory entry and its
// data is ignored; for a symbolic link the data is the link's target.
struct Entry
{
    const char* name;
    QByteArray data;
    zip_uint32_t unixMode = 0; // 0: leave libzip's default attributes
};

// Builds an archive exactly as listed, names unchecked, with libzip itself.
void makeArchive(const QString& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A fatal assertion leaves only this helper, not the test that called it, and needs a function
    // returning void.
    ASSERT_NE(archive, nullptr);
    for (const Entry& e : entries) {
        const size_t nameLength = std::strlen(e.name);
        zip_int64_t index;
        if (nameLength > 0 && e.name[nameLength - 1] == '/') {
            index = zip_dir_add(archive, e.name, ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = nullptr;
            if (e.data.isEmpty()) {
                source = zip_source_buffer(archive, nullptr, 0, 0);
            } else {
                // The final argument 1 hands the block to libzip, which releases it with free(),
                // hence malloc(). The bytes are read as late as zip_close().
                void* copy = std::malloc(size_t(e.data.size()));
                std::memcpy(copy, e.data.constData(), size_t(e.data.size()));
                source = zip_source_buffer(archive, copy, zip_uint64_t(e.data.size()), 1);
            }
            index = zip_file_add(archive, e.name, source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0) << e.name;
        // Unix modes sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is 0xA1FF
        // and is stored as 0xA1FF0000.
        if (e.unixMode != 0) {
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             e.unixMode << 16);
        }
    }
    // libzip writes the archive here, so errors in the sources or the output show up at this call.
    ASSERT_EQ(zip_close(archive), 0);
}

// Every path below root, relative to it, links not followed.
QStringList treeOf(const QString& root)
{
    QStringList paths;
    // Hidden and System are needed to list dot files, broken links and fifos; without them a stray
    // one would go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << QDir(root).relativeFilePath(it.next());
    }
    // Directory order is not defined, so the list is sorted to compare with a fixed one.
    paths.sort();
    return paths;
}

// Permission bits of the path itself, a link not being followed, or 0 if it does not exist. The
// mask 07777 keeps the set-user-ID, set-group-ID and sticky bits, so one left on by mistake makes
// a comparison fail.
mode_t modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

// Sets the umask for a scope. umask() returns the previous value as it sets the new one, and the
// destructor puts that value back even when a failed assertion leaves the test early.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

TEST(NLzip, RoundTripKeepsNestedFilesAndNonAsciiNames)
{
    nltest::TempDir tmp;
    const QString src = tmp.file("src");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The 10 bytes are the nine written ones and the literal's closing zero.
    QByteArray binary("\0\x01\xff\x7f data", 10);
    binary += QByteArray(100000, 'x');
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"a.txt", "top"},
        {".hidden", "dot file"},
        {QString::fromUtf8("子目录/数据 ü.txt"), QString::fromUtf8("内容").toUtf8()},
        {QString::fromUtf8("子目录/深/c.bin"), binary},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(src + "/" + f.first).absolutePath()));
        ASSERT_TRUE(nltest::writeAll(src + "/" + f.first, f.second));
    }
    // The folders out/nested do not exist yet, so packing has to create them.
    const QString archive = tmp.file("out/nested/pack.zip");
    ASSERT_TRUE(NLzip::compressDirectory(archive, src, true));

    const NLzip::ExtractResult result = NLzip::extractAll(archive, tmp.file("dest"));
    EXPECT_TRUE(result.complete) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_TRUE(result.refused.isEmpty());
    QStringList expected;
    for (const auto& f : files) {
        expected << f.first;
        EXPECT_EQ(nltest::readAll(tmp.file("dest/" + f.first)), f.second) << f.first.toStdString();
    }
    // Packing order depends on the directory listing, so a sorted copy is compared with the input.
    // The unsorted list must equal listEntries(), which ties the reported order to that of the
    // archive.
    QStringList got = result.entries;
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(NLzip::listEntries(archive), result.entries);

    // Without recursion only the folder's own files go in.
    ASSERT_TRUE(NLzip::compressDirectory(tmp.file("flat.zip"), src, false));
    QStringList flat = NLzip::listEntries(tmp.file("flat.zip"));
    flat.sort();
    EXPECT_EQ(flat, (QStringList{".hidden", "a.txt"}));

    // An empty folder still gives a readable archive.
    ASSERT_TRUE(QDir().mkpath(tmp.file("empty")));
    ASSERT_TRUE(NLzip::compressDirectory(tmp.file("empty.zip"), tmp.file("empty"), true));
    EXPECT_TRUE(NLzip::extractAll(tmp.file("empty.zip"), tmp.file("dest-empty")).complete);
}

// A refused entry must not stop the pass: both harmless entries come last and still have to be
// unpacked, while the result as a whole counts as incomplete.
TEST(NLzip, EntriesLeadingOutsideAreRefusedAndReported)
{
    nltest::TempDir tmp;
    const QString archive = tmp.file("evil.zip");
    // Covers parent steps, absolute paths, the same with backslashes, drive letters, and two
    // entries that are refused for their file type rather than their name.
    makeArchive(archive, {
                             {"../evil", "x"},
                             {"/abs/evil", "x"},
                             {"a/../../evil", "x"},
                             {"..\\evil", "x"},
                             {"a\\..\\..\\evil", "x"},
                             {"C:/evil", "x"},
                             {"c:evil", "x"},
                             {"link", "../../evil", S_IFLNK | 0777},
                             {"fifo", "", S_IFIFO | 0644},
                             {"ok/good.txt", "good"},
                             {"./dot/./x.txt", "dot"},
                         });
    // Two levels deep, so that an escape would still land inside the temporary folder where
    // treeOf() sees it: "../evil" would become box/evil, and the link's target ../../evil lies
    // directly in the temporary folder.
    const QString dest = tmp.file("box/dest");
    const NLzip::ExtractResult result = NLzip::extractAll(archive, dest);

    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.error.isEmpty());
    // Refused names are reported as stored, while unpacked ones are reported in cleaned form, so
    // "./dot/./x.txt" comes back as "dot/x.txt".
    EXPECT_EQ(result.refused, (QStringList{"../evil", "/abs/evil", "a/../../evil", "..\\evil",
                                           "a\\..\\..\\evil", "C:/evil", "c:evil", "link", "fifo"}));
    EXPECT_EQ(result.entries, (QStringList{"ok/good.txt", "dot/x.txt"}));
    // Only the archive and the two good files exist anywhere below the
    // temporary folder, and nothing was written at the absolute path.
    EXPECT_EQ(treeOf(tmp.path()), (QStringList{"box", "box/dest", "box/dest/dot", "box/dest/dot/x.txt",
                                               "box/dest/ok", "box/dest/ok/good.txt", "evil.zip"}));
    EXPECT_FALSE(QFileInfo::exists("/abs/evil"));
    EXPECT_EQ(nltest::readAll(dest + "/ok/good.txt"), "good");
}

// Here the entry names are harmless and the danger lies on disk: writing through dest/out would
// create outside/x.txt, and writing through dest/f.txt would overwrite outside/victim.txt.
TEST(NLzip, LinksAlreadyInTheDestinationAreNotFollowed)
{
    struct Case
    {
        const char* what;
        const char* linkName;   // link created in the destination
        const char* linkTarget; // relative to the temporary folder
        const char* entry;
    };
    const Case cases[] = {
        {"folder link", "out", "outside", "out/x.txt"},
        {"file link", "f.txt", "outside/victim.txt", "f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nltest::TempDir tmp;
        ASSERT_TRUE(QDir().mkpath(tmp.file("outside")));
        ASSERT_TRUE(nltest::writeAll(tmp.file("outside/victim.txt"), "keep"));
        ASSERT_TRUE(QDir().mkpath(tmp.file("dest")));
        // QFile::link() takes the target first and the name of the new link second.
        ASSERT_TRUE(QFile::link(tmp.file(c.linkTarget), tmp.file(QString("dest/") + c.linkName)));
        makeArchive(tmp.file("a.zip"), {{c.entry, "overwritten"}});

        const NLzip::ExtractResult result = NLzip::extractAll(tmp.file("a.zip"), tmp.file("dest"));
        EXPECT_FALSE(result.complete);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.entries.isEmpty());
        // The listing catches a file added through the folder link, the content check an overwrite
        // through the file link.
        EXPECT_EQ(treeOf(tmp.file("outside")), QStringList{"victim.txt"});
        EXPECT_EQ(nltest::readAll(tmp.file("outside/victim.txt")), "keep");
    }
}

// The modes stored in the archive must have no effect: bin/tool carries 06777 but comes out as a
// plain, non-executable file.
TEST(NLzip, FilesGet0644AndFolders0755LessTheUmask)
{
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        nltest::TempDir tmp;
        makeArchive(tmp.file("m.zip"), {
                                           {"bin/tool", "#!/bin/sh\n", S_IFREG | 06777},
                                           {"plain.txt", "text"},
                                           {"old.txt", "new"},
                                       });
        // A file left by an earlier unpacking with too wide a mode.
        ASSERT_TRUE(QDir().mkpath(tmp.file("dest")));
        ASSERT_TRUE(nltest::writeAll(tmp.file("dest/old.txt"), "old"));
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("dest/old.txt")).constData(), 0777), 0);

        NLzip::ExtractResult result;
        {
            // The mask covers the extraction alone, so the files and folders prepared above do not
            // depend on it.
            ScopedUmask scoped(mask);
            result = NLzip::extractAll(tmp.file("m.zip"), tmp.file("dest"));
        }
        ASSERT_TRUE(result.complete) << result.error.toStdString();
        // With the mask 077 this gives 0600 for files and 0700 for folders; with 022 or 002 the
        // modes stay 0644 and 0755.
        EXPECT_EQ(modeOf(tmp.file("dest/bin/tool")), 0644 & ~mask);
        EXPECT_EQ(modeOf(tmp.file("dest/plain.txt")), 0644 & ~mask);
        EXPECT_EQ(modeOf(tmp.file("dest/bin")), 0755 & ~mask);
        // A file that already existed ends at exactly 0644 under all three masks, even 077, where
        // a new file gets 0600. Its old 0777 must not survive the overwrite.
        EXPECT_EQ(modeOf(tmp.file("dest/old.txt")), mode_t(0644));
        EXPECT_EQ(nltest::readAll(tmp.file("dest/old.txt")), "new");
    }
}

TEST(NLzip, DirectoryEntriesAndRepeatedUnpacking)
{
    nltest::TempDir tmp;
    makeArchive(tmp.file("p1.zip"), {{"P/", ""}, {"P/a.txt", "one"}});
    makeArchive(tmp.file("p2.zip"), {{"P/", ""}, {"P/a.txt", "two"}});
    makeArchive(tmp.file("e.zip"), {{"E/", ""}});

    NLzip::ExtractResult result = NLzip::extractAll(tmp.file("p1.zip"), tmp.file("dest"));
    EXPECT_TRUE(result.complete);
    // A directory entry is reported without its trailing slash.
    EXPECT_EQ(result.entries, (QStringList{"P", "P/a.txt"}));
    // Unpacking into a folder that already holds P and P/a.txt must succeed and replace the file's
    // content.
    result = NLzip::extractAll(tmp.file("p2.zip"), tmp.file("dest"));
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(nltest::readAll(tmp.file("dest/P/a.txt")), "two");

    // A directory entry alone creates only the folder that holds it.
    result = NLzip::extractAll(tmp.file("e.zip"), tmp.file("only-dir"));
    EXPECT_TRUE(result.complete);
    // The entry is reported although no folder E appears on disk, so a name in entries does not
    // prove that the path exists.
    EXPECT_EQ(result.entries, QStringList{"E"});
    EXPECT_TRUE(treeOf(tmp.file("only-dir")).isEmpty());
}

TEST(NLzip, AWriteFailureStopsThePassAndIsReported)
{
    nltest::TempDir tmp;
    makeArchive(tmp.file("s.zip"), {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    // A folder where the second file should go: it cannot be opened for
    // writing, even by root.
    ASSERT_TRUE(QDir().mkpath(tmp.file("dest/b.txt")));

    // a.txt is written before the failure and stays, b.txt fails and is named in the error, and
    // c.txt is never reached.
    const NLzip::ExtractResult result = NLzip::extractAll(tmp.file("s.zip"), tmp.file("dest"));
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.error.contains("b.txt")) << result.error.toStdString();
    EXPECT_EQ(result.entries, QStringList{"a.txt"});
    EXPECT_EQ(nltest::readAll(tmp.file("dest/a.txt")), "a");
    EXPECT_FALSE(QFileInfo::exists(tmp.file("dest/c.txt")));
}

TEST(NLzip, DamagedDataLeavesNoPartialFile)
{
    nltest::TempDir tmp;
    QByteArray data;
    // The scattered numbers (0, 7919, 5831 and so on) compress poorly, so the compressed data
    // reaches well beyond the bytes damaged below. The largest product, 19999 * 7919, still fits
    // an int.
    for (int i = 0; i < 20000; ++i) {
        data += QByteArray::number(i * 7919 % 10007) + ' ';
    }
    makeArchive(tmp.file("d.zip"), {{"ok.txt", "fine"}, {"big.txt", data}});
    QByteArray bytes = nltest::readAll(tmp.file("d.zip"));
    // Damage the middle of the second entry's compressed data.
    const int header = bytes.indexOf("big.txt");
    ASSERT_GT(header, 0);
    // The first "big.txt" in the file is the name in the entry's local header, ahead of its data.
    // Offsets 200 to 219 therefore fall inside the compressed stream, and the XOR with a non-zero
    // value changes each of these bytes.
    for (int i = 200; i < 220; ++i) {
        bytes[header + i] = char(bytes[header + i] ^ 0x5a);
    }
    ASSERT_TRUE(nltest::writeAll(tmp.file("d.zip"), bytes));

    const NLzip::ExtractResult result = NLzip::extractAll(tmp.file("d.zip"), tmp.file("dest"));
    EXPECT_FALSE(result.complete);
    EXPECT_TRUE(result.error.contains("big.txt")) << result.error.toStdString();
    // The entry before the damage is kept, while the one that failed midway must be removed again.
    EXPECT_EQ(result.entries, QStringList{"ok.txt"});
    EXPECT_EQ(treeOf(tmp.file("dest")), QStringList{"ok.txt"});
    // Reading into memory follows the same rule: nothing is returned rather than the part that
    // could be unpacked.
    EXPECT_TRUE(NLzip::extractFile(tmp.file("d.zip"), "big.txt").isEmpty());
}

TEST(NLzip, UnreadableArchivesAndLimitsWriteNothing)
{
    struct Case
    {
        const char* what;
        QByteArray content; // empty: no archive file at all
        NLzip::ExtractLimits limits;
    };
    nltest::TempDir tmp;
    // Three entries holding 8 + 8 + 1 = 17 bytes, which exceeds both the limit of 2 entries and
    // the limit of 10 bytes set below.
    makeArchive(tmp.file("three.zip"), {{"a", "12345678"}, {"b", "12345678"}, {"c", "1"}});
    const QByteArray three = nltest::readAll(tmp.file("three.zip"));
    NLzip::ExtractLimits fewEntries;
    fewEntries.maxEntries = 2;
    NLzip::ExtractLimits fewBytes;
    fewBytes.maxTotalBytes = 10;
    const Case cases[] = {
        {"missing archive", QByteArray(), {}},
        {"not a zip file", QByteArray("this is not an archive"), {}},
        {"too many entries", three, fewEntries},
        {"too many bytes", three, fewBytes},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = tmp.file(QString("case%1.zip").arg(n));
        // The counter moves on only here, after the archive name was built, so both paths of a
        // case share one number.
        const QString dest = tmp.file(QString("dest%1/inner").arg(n++));
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(nltest::writeAll(archive, c.content));
        }
        const NLzip::ExtractResult result = NLzip::extractAll(archive, dest, c.limits);
        EXPECT_FALSE(result.complete);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.entries.isEmpty());
        // The destination folder is created even on failure but stays empty. For the byte limit
        // this means that not even the first entry may remain, although its 8 bytes alone would
        // fit.
        EXPECT_TRUE(QFileInfo(dest).isDir());
        EXPECT_TRUE(treeOf(dest).isEmpty());
    }
}

TEST(NLzip, SingleEntriesAndPackingFiles)
{
    nltest::TempDir tmp;
    ASSERT_TRUE(nltest::writeAll(tmp.file("one.txt"), "first"));
    ASSERT_TRUE(nltest::writeAll(tmp.file("two.txt"), "second"));
    // An unusual mode, so that the attribute check further down cannot pass by a default.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("two.txt")).constData(), 0600), 0);
    const QString archive = tmp.file("files.zip");
    ASSERT_TRUE(NLzip::compressFiles(archive, {tmp.file("one.txt"), tmp.file("two.txt")}));
    // One missing source fails the whole call, and no archive with the remaining file is left
    // behind.
    EXPECT_FALSE(NLzip::compressFiles(tmp.file("bad.zip"), {tmp.file("one.txt"), tmp.file("none")}));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("bad.zip")));

    EXPECT_EQ(NLzip::listEntries(archive), (QStringList{"one.txt", "two.txt"}));
    // Names are looked up without regard to case.
    EXPECT_EQ(NLzip::extractFile(archive, "TWO.TXT"), "second");
    EXPECT_TRUE(NLzip::extractFile(archive, "three.txt").isEmpty());
    EXPECT_EQ(NLzip::extractEntryAt(archive, 0), "first");
    // Valid indexes are 0 and 1; one past the end gives empty data.
    EXPECT_TRUE(NLzip::extractEntryAt(archive, 2).isEmpty());
    // The missing folders deep/er are created for the target.
    EXPECT_TRUE(NLzip::extractEntryTo(archive, "two.txt", tmp.file("deep/er/copy.txt")));
    EXPECT_EQ(nltest::readAll(tmp.file("deep/er/copy.txt")), "second");
    EXPECT_FALSE(NLzip::extractEntryTo(archive, "none.txt", tmp.file("x.txt")));

    // The entry keeps the file's own permissions.
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(z, nullptr);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Index 1 is two.txt, the second file packed.
    ASSERT_EQ(zip_file_get_external_attributes(z, 1, 0, &opsys, &attributes), 0);
    // Closes the archive without writing anything back.
    zip_discard(z);
    EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
    // The shift brings the Unix mode down from the upper half, and the mask drops its file type
    // bits.
    EXPECT_EQ((attributes >> 16) & 0777, 0600u);

    // Data under a given name, with "\" read as "/" when looked up.
    ASSERT_TRUE(NLzip::compressFile(tmp.file("data.zip"), "dir/named.bin", "payload"));
    EXPECT_EQ(NLzip::extractFile(tmp.file("data.zip"), "DIR\\Named.bin"), "payload");

    // Reading from a device.
    QBuffer buffer;
    buffer.setData(nltest::readAll(archive));
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from and therefore destroyed before it.
    NLzip reader;
    ASSERT_TRUE(reader.openReader(&buffer));
    EXPECT_EQ(reader.entryCount(), 2);
    EXPECT_EQ(reader.fileData("one.txt"), "first");
    EXPECT_TRUE(reader.close());
}

namespace {

// Makes folder the process's working folder for the scope.
class ScopedWorkingFolder
{
public:
    // The old folder is saved before the switch. The checks use EXPECT because ASSERT contains a
    // return statement that a constructor does not allow.
    explicit ScopedWorkingFolder(const QString& folder)
        : m_old(QDir::currentPath())
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QDir::setCurrent(folder));
    }
    ~ScopedWorkingFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

// A single entry goes through the same name check as a whole archive. With
// no target it is unpacked below the archive's folder, never the working
// folder; with a target it lands exactly there.
TEST(NLzip, SingleEntryNamesAreCheckedWithOrWithoutATarget)
{
    // The check applies to the stored name, not the requested one: "/abs/x" is found by asking for
    // "abs/x" and is still refused. Lookup also accepts other case, either slash and the cleaned
    // form, as the last rows show.
    const struct
    {
        const char* stored;
        const char* asked; // the name that finds the entry
        const char* path;  // below the archive's folder; null: refused
    } cases[] = {
        {"../x", "../x", nullptr},
        {"/abs/x", "abs/x", nullptr},
        {"a/../../x", "a/../../x", nullptr},
        {"..\\x", "..\\x", nullptr},
        {"a\\..\\..\\x", "a/../../x", nullptr},
        {"c:x", "c:x", nullptr},
        {"ok.txt", "ok.txt", "ok.txt"},
        {"dir/sub.txt", "DIR\\Sub.txt", "dir/sub.txt"},
        {"win\\back.txt", "win/back.txt", "win/back.txt"},
        {"./dot/./x.txt", "dot/x.txt", "dot/x.txt"},
    };
    for (const auto& c : cases) {
        for (const bool withTarget : {false, true}) {
            SCOPED_TRACE(std::string(c.stored) + (withTarget ? " to a target" : " without a target"));
            nltest::TempDir tmp;
            const QString archive = tmp.file("archive/a.zip");
            ASSERT_TRUE(QDir().mkpath(tmp.file("archive")));
            makeArchive(archive, {{c.stored, "payload"}});
            // With a folder "a" there, "a/../../x" would resolve from it.
            ASSERT_TRUE(QDir().mkpath(tmp.file("work/cwd/a")));
            // Declared after tmp, so the process leaves this folder before the temporary tree is
            // deleted.
            ScopedWorkingFolder cwd(tmp.file("work/cwd"));

            // A null string stands for no target. A refused name must fail in both rounds, even
            // when the target itself is harmless.
            const QString target = withTarget ? tmp.file("out/t.bin") : QString();
            const bool written = NLzip::extractEntryTo(archive, c.asked, target);

            // What exists before the call. The tree is compared as a whole at the end, so a file
            // in the working folder or a leftover of a refused entry would fail the test.
            QStringList expected{"archive", "archive/a.zip", "work", "work/cwd", "work/cwd/a"};
            if (c.path) {
                EXPECT_TRUE(written);
                const QString landed = withTarget ? QStringLiteral("out/t.bin") : "archive/" + QString(c.path);
                EXPECT_EQ(nltest::readAll(tmp.file(landed)), "payload");
                // Adds the file and its parent folders: "out/t.bin" gives "out/t.bin" and "out",
                // then path() returns "." and the loop ends. Without a target the walk reaches
                // "archive", which is listed already, hence the removal of duplicates.
                for (QString p = landed; p != "."; p = QFileInfo(p).path()) {
                    expected << p;
                }
                expected.removeDuplicates();
            } else {
                EXPECT_FALSE(written);
            }
            expected.sort();
            EXPECT_EQ(treeOf(tmp.path()), expected);
        }
    }
    EXPECT_FALSE(QFileInfo::exists("/abs/x"));
}
