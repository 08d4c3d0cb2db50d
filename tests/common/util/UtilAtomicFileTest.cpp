/*
 * Tests replacing a file in one step: new data is written beside the target and takes its place at
 * commit. Until then the old contents must stay readable, and after a failure the folder must look
 * as it did before. The tests therefore compare both the target's contents and the folder's full
 * listing. AtomicFile is driven step by step through write, commit and discard, writeFileAtomic
 * does the same in one call, and commitFile installs a file that is already finished.
 */
#include "UtilFile.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

namespace {

// Gives each test its own temporary folder. The listing includes hidden entries, so a leftover
// working file shows up even if its name starts with a dot.
class AtomicFileTest : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_dir.fileStd(name); }
    std::string contents(const std::string& name) const
    {
        return nltest::readAll(m_dir.file(QString::fromStdString(name))).toStdString();
    }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    nltest::TempDir m_dir;
};

TEST_F(AtomicFileTest, TheTargetChangesOnlyAtCommit)
{
    ASSERT_TRUE(util::writeFileAtomic(path("f"), "old"));
    util::AtomicFile file(path("f"));
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.write("new ", 4));
    EXPECT_TRUE(file.write("content", 7));
    // A null pointer is fine with length 0. With a non-zero length it is an error, as the "no
    // data" case of the next test shows.
    EXPECT_TRUE(file.write(nullptr, 0));
    EXPECT_EQ(contents("f"), "old");
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(contents("f"), "new content");
    // The listing holds the target alone, so the temporary file is gone after the commit.
    EXPECT_EQ(entries(), QStringList{"f"});
    EXPECT_FALSE(file.commit()); // once only
    EXPECT_EQ(contents("f"), "new content");
}

// Every way a replacement can fail reports it and leaves the old file whole
// with nothing beside it.
TEST_F(AtomicFileTest, FailuresLeaveTheOldFile)
{
    // The inner folder keeps "folder" from being empty. It is the target of the "rename refused"
    // case, since a file cannot be renamed over a directory.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("folder/inside"));
    struct Case
    {
        const char* name;
        std::string target;
        // Returns true if any step claimed success, so the loop expects false each time. A lambda
        // joining two calls with || also checks that the commit is refused after the first call
        // failed.
        std::function<bool(const std::string&)> replace;
    };
    const std::string big(1 << 20, 'b');
    const Case cases[] = {
        {"destroyed without commit", path("f"),
         [](const std::string& p) {
             util::AtomicFile file(p);
             // This case has no result to test, so the lambda returns false and the checks after
             // it do the work: the destructor must drop the unfinished data.
             file.write("new", 3);
             return false;
         }},
        {"discarded", path("f"),
         [](const std::string& p) {
             util::AtomicFile file(p);
             file.write("new", 3);
             file.discard();
             return file.write("x", 1) || file.commit();
         }},
        {"no data", path("f"),
         [](const std::string& p) {
             util::AtomicFile file(p);
             return file.write(nullptr, 2) || file.commit();
         }},
        {"no space", path("f"),
         [&big](const std::string& p) {
             // A result of 0 from the child counts as success here, so the 1 MiB write must end
             // with another value.
             return nltest::runInChild([&] { return util::writeFileAtomic(p, big); }, 4096) == 0;
         }},
        {"rename refused", path("folder"),
         [](const std::string& p) { return util::writeFileAtomic(p, "new"); }},
        {"missing folder", path("missing/f"),
         [](const std::string& p) { return util::writeFileAtomic(p, "new"); }},
        {"empty path", "", [](const std::string& p) { return util::writeFileAtomic(p, "new"); }},
    };
    ASSERT_TRUE(util::writeFileAtomic(path("f"), "old"));
    // Taken after "f" is written, so the baseline holds that file and the folder, and any extra
    // entry is a leftover.
    const QStringList before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.replace(c.target));
        EXPECT_EQ(contents("f"), "old");
        EXPECT_EQ(entries(), before);
        EXPECT_TRUE(QDir(m_dir.file("folder/inside")).exists());
    }
}

// A link left under the temporary name is removed, never written through.
TEST_F(AtomicFileTest, ALinkUnderTheTemporaryNameIsNotFollowed)
{
    ASSERT_TRUE(util::writeFileAtomic(path("victim"), "victim"));
    ASSERT_EQ(symlink(path("victim").c_str(), path("f.tmp").c_str()), 0);
    EXPECT_TRUE(util::writeFileAtomic(path("f"), "new"));
    EXPECT_EQ(contents("victim"), "victim");
    EXPECT_EQ(contents("f"), "new");
    // The victim still exists, so a surviving link would resolve to it and be reported as present.
    EXPECT_FALSE(util::fileExists(path("f.tmp")));
}

// commitFile puts a file that another writer finished in place of the
// target; a missing one changes nothing.
TEST_F(AtomicFileTest, CommitFile)
{
    ASSERT_TRUE(util::writeFileAtomic(path("f"), "old"));
    EXPECT_FALSE(util::commitFile(path("none"), path("f")));
    EXPECT_FALSE(util::commitFile(path("none"), ""));
    EXPECT_EQ(contents("f"), "old");
    ASSERT_EQ(util::writeFileBytes(path("staged"), "new", 3), 3u);
    EXPECT_TRUE(util::commitFile(path("staged"), path("f")));
    EXPECT_EQ(contents("f"), "new");
    // The staged file is no longer listed: it was moved into place, not copied.
    EXPECT_EQ(entries(), QStringList{"f"});
}

} // namespace
