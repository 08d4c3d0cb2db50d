/*
 * Exercises the file helpers of NaloUtil on real folders: copying, moving, deleting, measuring and
 * hashing, and the making of uniquely named project folders. Each test builds small trees below a
 * temporary directory, calls one or more helpers and reads the disk back, because what a failed
 * call leaves behind matters as much as its return value. Failures are provoked with folders in
 * the way of files, links, a lowered file size limit and missing parents. Tests of project names
 * also redirect the configured save path, and one replaces HOME; both are put back afterwards.
 */
#include "NaloUtil.h"

#include "NaloScanConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using nltest::readAll;
using nltest::writeAll;

// Keys are paths relative to root, and parent folders are made as needed, so "b.txt/keep" creates
// a folder called b.txt. A failed ASSERT leaves only this helper; the calling test carries on.
void makeTree(const QString& root, const QMap<QString, QByteArray>& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(writeAll(path, it.value())) << path.toStdString();
    }
}

class NaloUtilFilesTest : public ::testing::Test
{
protected:
    // These two only build paths. Nothing exists there until a test makes it, which the
    // missing-source test relies on.
    QString src() const { return m_dir.file(QStringLiteral("src")); }
    QString dst() const { return m_dir.file(QStringLiteral("dst")); }

    nltest::TempDir m_dir;
};

TEST_F(NaloUtilFilesTest, CopyDirectoryRecursiveCopiesTheWholeTree)
{
    makeTree(src(), {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/deeper/c.bin", QByteArray(70000, 'c')}});
    makeTree(dst(), {{"a.txt", "old"}}); // replaced by the copy
    EXPECT_TRUE(NaloUtil::copyDirectory(src(), dst(), true));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("A"));
    EXPECT_EQ(readAll(dst() + "/sub/b.txt"), QByteArray("B"));
    EXPECT_EQ(readAll(dst() + "/sub/deeper/c.bin").size(), 70000);
    EXPECT_TRUE(QFileInfo::exists(src() + "/sub/b.txt"));
    // The two entries are a.txt and sub. Hidden names are listed as well, so a leftover temporary
    // file would be counted.
    EXPECT_EQ(QDir(dst()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
}

TEST_F(NaloUtilFilesTest, CopyDirectoryWithoutRecursionFailsAtSubFolder)
{
    // The names show the order of work: a.txt is copied, the folder b ends the run, and c.txt is
    // never reached. A failed copy therefore leaves what it had already placed.
    makeTree(src(), {{"a.txt", "A"}, {"b/inner.txt", "I"}, {"c.txt", "C"}});
    EXPECT_FALSE(NaloUtil::copyDirectory(src(), dst(), false));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("A"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "/b"));
    EXPECT_FALSE(QFileInfo::exists(dst() + "/c.txt"));
}

TEST_F(NaloUtilFilesTest, FailedCopyKeepsExistingTargetFiles)
{
    // b.txt cannot be placed (a folder of that name is in the way); the copy
    // stops there and the target's c.txt, which it never reached, survives.
    makeTree(src(), {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    makeTree(dst(), {{"b.txt/keep", "K"}, {"c.txt", "old"}});
    EXPECT_FALSE(NaloUtil::copyDirectory(src(), dst(), true));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("A"));
    EXPECT_EQ(readAll(dst() + "/b.txt/keep"), QByteArray("K"));
    EXPECT_EQ(readAll(dst() + "/c.txt"), QByteArray("old"));
}

// Makes writes past a few bytes fail (for root too) while it lives.
class FileSizeLimit
{
public:
    // The limit applies to the whole process, including other threads, so an object of this type
    // should live only around the calls under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the code under test can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns; in the other order, a large write
        // in between could end the process.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    // Tells whether the limit took effect. Without it the copies would succeed and the test would
    // prove nothing, so the test asserts it first.
    bool m_active = false;
};

TEST_F(NaloUtilFilesTest, FailedCopyOfAFileLeavesTheOldTargetInPlace)
{
    makeTree(src(), {{"a.txt", QByteArray(5000, 'n')}});
    makeTree(dst(), {{"a.txt", "old"}});
    const QString tree = m_dir.file("tree");
    makeTree(tree, {{"a.txt", "old"}});
    bool copied = true;
    bool treeCopied = true;
    {
        // The source has 5000 bytes, so its copy breaks off at 1000. The block ends before the
        // checks, which keeps the limit away from the test's own output.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        copied = NaloUtil::copyDirectory(src(), dst(), true);
        treeCopied = NaloUtil::copyDirectoryTree(QDir(src()), QDir(tree), true);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(treeCopied);
    for (const QString& folder : {dst(), tree}) {
        EXPECT_EQ(readAll(folder + "/a.txt"), QByteArray("old"));
        // The old file must be the only entry, hidden ones included, so no partly written copy may
        // stay beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("a.txt")});
    }
}

TEST_F(NaloUtilFilesTest, FailuresInsideSubFoldersAreReported)
{
    makeTree(src(), {{"sub/x.txt", "X"}});
    // A folder named x.txt blocks the file one level down, so the failure has to travel up from
    // the sub-folder to the outer call.
    makeTree(dst(), {{"sub/x.txt/blocker", "B"}});
    EXPECT_FALSE(NaloUtil::copyDirectory(src(), dst(), true));
    EXPECT_FALSE(NaloUtil::moveDirectory(src(), dst(), true));
    EXPECT_EQ(readAll(src() + "/sub/x.txt"), QByteArray("X"));
}

TEST_F(NaloUtilFilesTest, TargetInsideSourceIsRefused)
{
    makeTree(src(), {{"a.txt", "A"}, {"sub/b.txt", "B"}});
    // Three forms of the same danger: the source itself, a folder deeper inside it, and a direct
    // child. A copy into its own source could keep finding its own output, and a move would end by
    // removing the source with the target in it.
    EXPECT_FALSE(NaloUtil::moveDirectory(src(), src(), true));
    EXPECT_FALSE(NaloUtil::moveDirectory(src(), src() + "/sub/inner", true));
    EXPECT_FALSE(NaloUtil::copyDirectory(src(), src() + "/copy", true));
    EXPECT_EQ(readAll(src() + "/a.txt"), QByteArray("A"));
    EXPECT_EQ(readAll(src() + "/sub/b.txt"), QByteArray("B"));
    EXPECT_FALSE(QFileInfo::exists(src() + "/copy"));
}

TEST_F(NaloUtilFilesTest, MissingSourceIsAFailure)
{
    EXPECT_FALSE(NaloUtil::copyDirectory(src(), dst(), true));
    EXPECT_FALSE(NaloUtil::moveDirectory(src(), dst(), true));
    EXPECT_FALSE(NaloUtil::copyDirectoryTree(QDir(src()), QDir(dst()), true));
    // The source is checked before the target is made, so no empty dst may appear.
    EXPECT_FALSE(QFileInfo::exists(dst()));
}

TEST_F(NaloUtilFilesTest, MoveDirectoryMovesEverythingAndRemovesSource)
{
    // Hidden files sit on both levels. A move that overlooked them would lose them when the source
    // is removed.
    makeTree(src(), {{"a.txt", "A"}, {".hidden", "H"}, {"sub/b.txt", "B"}, {"sub/.h2", "H2"}});
    makeTree(dst(), {{"a.txt", "old"}});
    EXPECT_TRUE(NaloUtil::moveDirectory(src(), dst(), true));
    EXPECT_FALSE(QFileInfo::exists(src()));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("A"));
    EXPECT_EQ(readAll(dst() + "/.hidden"), QByteArray("H"));
    EXPECT_EQ(readAll(dst() + "/sub/b.txt"), QByteArray("B"));
    EXPECT_EQ(readAll(dst() + "/sub/.h2"), QByteArray("H2"));
}

TEST_F(NaloUtilFilesTest, FailedMoveKeepsTheSource)
{
    makeTree(src(), {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}});
    makeTree(dst(), {{"b.txt/blocker", "X"}});
    // A failed move is not rolled back: a.txt has already moved, b.txt is blocked and c.txt was
    // not tried. Every file still exists on exactly one side.
    EXPECT_FALSE(NaloUtil::moveDirectory(src(), dst(), true));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("A"));
    EXPECT_EQ(readAll(src() + "/b.txt"), QByteArray("B"));
    EXPECT_EQ(readAll(src() + "/c.txt"), QByteArray("C"));
    EXPECT_FALSE(QFileInfo::exists(src() + "/a.txt"));

    // Without recursion a sub-folder cannot be moved: it stays, so does the source.
    const QString src2 = m_dir.file("src2");
    makeTree(src2, {{"sub/keep.txt", "K"}});
    EXPECT_FALSE(NaloUtil::moveDirectory(src2, m_dir.file("dst2"), false));
    EXPECT_EQ(readAll(src2 + "/sub/keep.txt"), QByteArray("K"));
}

TEST_F(NaloUtilFilesTest, CopyDirectoryTreeOverwriteRule)
{
    makeTree(src(), {{"a.txt", "new"}, {"sub/b.txt", "newB"}});
    makeTree(dst(), {{"a.txt", "old"}, {"sub/b.txt", "oldB"}});
    // With overwriting off, an existing target file makes the call fail and keeps its content.
    EXPECT_FALSE(NaloUtil::copyDirectoryTree(QDir(src()), QDir(dst()), false));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("old"));

    EXPECT_TRUE(NaloUtil::copyDirectoryTree(QDir(src()), QDir(dst()), true));
    EXPECT_EQ(readAll(dst() + "/a.txt"), QByteArray("new"));
    EXPECT_EQ(readAll(dst() + "/sub/b.txt"), QByteArray("newB"));

    // The target itself is made with mkdir: a missing parent is a failure.
    EXPECT_FALSE(NaloUtil::copyDirectoryTree(QDir(src()), QDir(m_dir.file("no/such/dst")), true));
}

TEST_F(NaloUtilFilesTest, RemoveDirectoryDoesNotFollowLinksOrTakeAnEmptyPath)
{
    const QString outside = m_dir.file("outside");
    makeTree(outside, {{"precious.txt", "P"}});
    makeTree(src(), {{"a.txt", "A"}, {"sub/b.txt", "B"}});
    // The link leads out of the tree. Deleting must remove the link itself and leave the folder
    // behind it alone.
    ASSERT_TRUE(QFile::link(outside, src() + "/sub/link"));

    // An empty path means the current directory to QDir, so it has to be refused and not deleted.
    EXPECT_FALSE(NaloUtil::removeDirectory(QString()));
    EXPECT_TRUE(NaloUtil::removeDirectory(src()));
    EXPECT_FALSE(QFileInfo::exists(src()));
    EXPECT_EQ(readAll(outside + "/precious.txt"), QByteArray("P"));
}

TEST_F(NaloUtilFilesTest, DirectorySizeCountsVisibleFilesOnly)
{
    // Expected is 100 + 23 = 123 bytes. The hidden file would add 1000, and following the file
    // link below would count the 100 bytes of a twice.
    makeTree(src(), {{"a", QByteArray(100, 'a')}, {"sub/b", QByteArray(23, 'b')}, {".hidden", QByteArray(1000, 'h')}});
    ASSERT_TRUE(QFile::link(src() + "/a", src() + "/sub/link-to-a"));
    // This link points back to the root of the tree, so a walk that followed it would go round in
    // circles.
    ASSERT_TRUE(QFile::link(src(), src() + "/sub/loop"));
    EXPECT_EQ(NaloUtil::directorySize(src()), 123);
    EXPECT_EQ(NaloUtil::directorySize(m_dir.file("missing")), 0);
}

TEST_F(NaloUtilFilesTest, FileMd5)
{
    ASSERT_TRUE(writeAll(m_dir.file("empty"), QByteArray()));
    ASSERT_TRUE(writeAll(m_dir.file("abc"), "abc"));
    ASSERT_TRUE(writeAll(m_dir.file("big"), QByteArray(200000, 'z')));
    // An empty file has a digest of its own, while a missing file, a folder and a read error give
    // empty text. Callers can therefore tell a failure from a file without content.
    const struct
    {
        QString path;
        QString md5;
    } cases[] = {
        {m_dir.file("empty"), "d41d8cd98f00b204e9800998ecf8427e"},
        {m_dir.file("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {m_dir.file("missing"), ""},
        {m_dir.path(), ""},
        {QStringLiteral("/proc/self/mem"), ""}, // opens, but reading fails
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloUtil::fileMd5(c.path), c.md5) << c.path.toStdString();
    }
    // Only the length is checked: 16 digest bytes written as 32 hex digits.
    EXPECT_EQ(NaloUtil::fileMd5(m_dir.file("big")).size(), 32);
}

TEST_F(NaloUtilFilesTest, WritableAndFreeSpace)
{
    EXPECT_TRUE(NaloUtil::isPathWritable(m_dir.path()));
    EXPECT_FALSE(NaloUtil::isPathWritable(m_dir.file("missing")));
    EXPECT_GT(NaloUtil::freeDiskBytes(m_dir.path()), 0);
}

// Points the configured save path at the temporary directory, so that project folders are never
// made in the user's own one.
class ProjectNameTest : public NaloUtilFilesTest
{
protected:
    void SetUp() override
    {
        // Has to be read before the next line replaces it; TearDown writes it back.
        m_saved = NaloScanConfig::getSavePath(QString());
        NaloScanConfig::setSavePath(m_dir.file("Projects"));
    }
    void TearDown() override { NaloScanConfig::setSavePath(m_saved); }

    QString m_saved;
};

TEST_F(ProjectNameTest, UniqueProjectNameTakesTheFirstFreeName)
{
    const QString root = m_dir.file("Projects");
    // The call makes the folder as well as naming it, so the name is taken at once. With Scan
    // present and Scan(1) added by hand below, the next free name is Scan(2).
    EXPECT_EQ(NaloUtil::uniqueProjectName("Scan"), QStringLiteral("Scan"));
    EXPECT_TRUE(QFileInfo(root + "/Scan").isDir());
    QDir().mkpath(root + "/Scan(1)");
    EXPECT_EQ(NaloUtil::uniqueProjectName("Scan"), QStringLiteral("Scan(2)"));
    EXPECT_TRUE(QFileInfo(root + "/Scan(2)").isDir());
    // Markers in the name are kept as they are.
    EXPECT_EQ(NaloUtil::uniqueProjectName("a%1"), QStringLiteral("a%1"));
    EXPECT_EQ(NaloUtil::uniqueProjectName("a%1"), QStringLiteral("a%1(1)"));
}

// Callers on several threads asking for the same name each get a folder of
// their own: the folder is made with a make-directory that fails when it
// already exists, and a name another caller took is passed over.
TEST_F(ProjectNameTest, UniqueProjectNameNeverHandsOneFolderToTwoCallers)
{
    const QString root = m_dir.file("Projects");
    // The plain name is occupied in advance, so every caller has to search for a numbered one and
    // all of them compete for the same numbers.
    ASSERT_TRUE(QDir().mkpath(root + "/Race"));
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    // Sized before the threads start. Each thread appends only to its own element, so no lock is
    // needed as long as the vector itself does not change.
    std::vector<QStringList> names(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&names, &go, t] {
            // Threads wait here until all of them exist; otherwise the first could finish before
            // the last one starts, and there would be no contest.
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kEach; ++i) {
                names[t] << NaloUtil::uniqueProjectName("Race");
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        // Joining makes the threads' results visible here, so the lists may be read without
        // further locking.
        thread.join();
    }
    QStringList all;
    for (const QStringList& list : names) {
        all += list;
    }
    EXPECT_FALSE(all.contains(QString())) << "every call made a folder";
    EXPECT_FALSE(all.contains(QStringLiteral("Race"))) << "the folder that was there is not handed out";
    EXPECT_EQ(all.size(), kThreads * kEach);
    // A set drops duplicates, so equal sizes mean that the 8 * 25 = 200 names are all different.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << "one folder went to two callers";
    // 200 new folders plus the one made beforehand gives 201. A call that made a folder and then
    // returned another name would raise this count.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), kThreads * kEach + 1);
}

TEST_F(ProjectNameTest, UniqueProjectNameRefusesNamesThatLeaveTheFolder)
{
    // Empty text, the two dot names, both kinds of slash, an absolute path and a line break. Each
    // must give an empty result and leave nothing on disk.
    const QString refused[] = {"", ".", "..", "../evil", "a/b", "a\\b", "/abs", QStringLiteral("x\ny")};
    for (const QString& name : refused) {
        EXPECT_TRUE(NaloUtil::uniqueProjectName(name).isEmpty()) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("evil")));
    EXPECT_TRUE(QDir(m_dir.file("Projects")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The converter's target folders: a name held by a dangling link is passed
// over, and a folder that is missing is not made on the way.
TEST_F(NaloUtilFilesTest, MakeFreeFolderSkipsLinksAndNeverMakesTheFolderItIsGiven)
{
    const QString root = m_dir.file("Projects");
    ASSERT_TRUE(QDir().mkpath(root));
    // An existence check follows the link and reports false, although the name is taken. The
    // helper must go on to Bust(1) and must not create the link's target.
    ASSERT_TRUE(QFile::link(m_dir.file("gone"), root + "/Bust"));
    EXPECT_EQ(NaloUtil::makeFreeFolder(root, "Bust"), QStringLiteral("Bust(1)"));
    EXPECT_TRUE(QFileInfo(root + "/Bust(1)").isDir());
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("gone")));

    EXPECT_TRUE(NaloUtil::makeFreeFolder(m_dir.file("Missing"), "Bust").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("Missing")));
    // Without a root folder there is nowhere to place the name, so the result is empty, as it is
    // for a name with a path in it.
    EXPECT_TRUE(NaloUtil::makeFreeFolder(QString(), "Bust").isEmpty());
    EXPECT_TRUE(NaloUtil::makeFreeFolder(root, "../Bust").isEmpty());
}

TEST_F(ProjectNameTest, DatedProjectNameCreatesItsFolder)
{
    const QString name = NaloUtil::datedProjectName();
    // Seven characters for the fixed prefix and 14 after it; the content of those 14 is not
    // checked.
    ASSERT_EQ(name.size(), 7 + 14);
    EXPECT_TRUE(name.startsWith("Project"));
    EXPECT_TRUE(QFileInfo(m_dir.file("Projects/" + name)).isDir());
}

TEST(NaloUtilProjectList, ReadsPathKeysOfThePreviousVersion)
{
    nltest::TempDir home;
    // The project list is looked up below the home directory, so HOME is swapped for the length of
    // each call and then restored for later tests.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    {
        // The settings object lives in its own block, so it has written the file and is gone
        // before the list is read.
        QDir().mkpath(home.file("NaloScanData/project"));
        QSettings ini(home.file("NaloScanData/project/project.ini"), QSettings::IniFormat);
        // Set before the values, so that the Chinese path is written as UTF-8.
        ini.setIniCodec("UTF-8");
        // The keys end in "path" in three different spellings, which must all be recognised. The
        // empty value is skipped, and so is the key "name", although its value looks like a path.
        ini.setValue("recent1Path", "/data/扫描一");
        ini.setValue("recent2PATH", "/data/two");
        ini.setValue("recent3path", "");
        ini.setValue("name", "/data/not-a-path-key");
        ini.sync();
    }
    const QStringList list = NaloUtil::getProject4List();
    qputenv("HOME", savedHome);
    EXPECT_EQ(list, (QStringList{QStringLiteral("/data/扫描一"), QStringLiteral("/data/two")}));

    nltest::TempDir empty;
    // This home has no settings file at all, which must give an empty list.
    qputenv("HOME", empty.path().toUtf8());
    EXPECT_TRUE(NaloUtil::getProject4List().isEmpty());
    qputenv("HOME", savedHome);
}

} // namespace
