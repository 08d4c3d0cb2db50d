/*
 * Tests creating, listing and removing directories, through both the narrow and the wide
 * overloads. The fixtures build small trees in a temporary folder, run one operation and then look
 * at the disk to see what remains. A second fixture adds symbolic links that lead out of the tree,
 * because listing must not descend through them and removal must leave their targets alone.
 * Failures of listing and tree removal also print an error record, which the tests capture from
 * standard output.
 */
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "UtilText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kChineseDir = "\xE9\xA1\xB9\xE7\x9B\xAE";  // two CJK characters

class UtilDirectoryTest : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_dir.fileStd(name); }
    // The assertion returns from this helper alone, so a failed write marks the test as failed but
    // the caller carries on.
    void touch(const std::string& file) const { ASSERT_EQ(util::writeFileBytes(file, "x", 1), 1u); }
    static bool isDir(const std::string& p)
    {
        struct stat st;
        // lstat looks at the entry itself, so a link to a directory does not count as one here.
        return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Runs f with standard output redirected and returns what was printed. Checks placed inside f
    // still count for the running test.
    static std::string capture(const std::function<void()>& f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    nltest::TempDir m_dir;
};

TEST_F(UtilDirectoryTest, MakeDirectories)
{
    const std::string deep = path("a/b/c");
    // Without recursive a missing parent makes it fail.
    EXPECT_FALSE(util::makeDirectories(deep, false));
    // The failed call left nothing behind, not even the first missing parent.
    EXPECT_FALSE(isDir(path("a")));

    EXPECT_TRUE(util::makeDirectories(deep, true));
    EXPECT_TRUE(isDir(deep));
    // An existing directory counts as success, with or without recursion. makeDirectory below
    // differs: its second call on the same name fails.
    EXPECT_TRUE(util::makeDirectories(deep, true));
    EXPECT_TRUE(util::makeDirectories(deep, false));

    // A trailing separator names the same directory.
    EXPECT_TRUE(util::makeDirectories(path("t1/t2/"), true));
    EXPECT_TRUE(isDir(path("t1/t2")));
    // The parent t1 exists by now, so no recursion is needed, and the doubled separator does not
    // count as a further level.
    EXPECT_TRUE(util::makeDirectories(path("t1/t3//"), false));
    EXPECT_TRUE(isDir(path("t1/t3")));

    // Non-ASCII names, narrow and wide.
    EXPECT_TRUE(util::makeDirectories(path(kChineseDir + "/" + kChineseDir), true));
    EXPECT_TRUE(isDir(path(kChineseDir + "/" + kChineseDir)));
    EXPECT_TRUE(util::makeDirectories(util::utf8ToWide(path(kChineseDir + "/w/x")), true));
    EXPECT_TRUE(isDir(path(kChineseDir + "/w/x")));

    // A file in the way: the directory does not exist afterwards.
    touch(path("file"));
    EXPECT_FALSE(util::makeDirectories(path("file"), true));
    // Here the file stands where a parent directory is needed, so recursion cannot help either.
    EXPECT_FALSE(util::makeDirectories(path("file/sub"), true));

    EXPECT_TRUE(util::makeDirectory(path("single")));
    EXPECT_FALSE(util::makeDirectory(path("single")));
    EXPECT_TRUE(util::makeDirectory(util::utf8ToWide(path("single-\xC3\xA9"))));
}

TEST_F(UtilDirectoryTest, ListFiles)
{
    const std::string root = path("list");
    ASSERT_TRUE(util::makeDirectories(root + "/sub/deeper", true));
    touch(root + "/f1");
    touch(root + "/f2");
    touch(root + "/sub/f3");
    touch(root + "/sub/deeper/f4");

    // The entry put in beforehand shows that listFiles appends to the list and does not clear it.
    std::vector<std::string> flat{"kept"};
    ASSERT_TRUE(util::listFiles(root, flat, false));
    // The order of directory entries is up to the file system, so the new ones are sorted before
    // comparing. The first element is left out of the sort to show that it kept its place.
    std::sort(flat.begin() + 1, flat.end());
    EXPECT_EQ(flat, (std::vector<std::string>{"kept", root + "/f1", root + "/f2"}));

    std::vector<std::string> all{"kept"};
    ASSERT_TRUE(util::listFiles(root, all, true));
    // Five entries: the one kept plus f1 to f4. The directories themselves are not listed.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], "kept");
    // The subdirectory's files stand together where it was met: f4 right
    // after f3 or right before it.
    const auto f3 = std::find(all.begin(), all.end(), root + "/sub/f3");
    const auto f4 = std::find(all.begin(), all.end(), root + "/sub/deeper/f4");
    ASSERT_NE(f3, all.end());
    ASSERT_NE(f4, all.end());
    EXPECT_EQ(std::abs(f3 - f4), 1);

    std::vector<std::string> none{"kept"};
    // A missing root makes the call fail, leaves the list as it was and prints an error record.
    const std::string out = capture([&] { EXPECT_FALSE(util::listFiles(path("missing"), none, true)); });
    EXPECT_EQ(none, std::vector<std::string>{"kept"});
    // The start and the end of the record are checked separately, and the text between them is
    // left open.
    EXPECT_EQ(out.rfind("AS ERROR [H ", 0), 0u) << out;
    EXPECT_NE(out.find("] : \"Failed to find first file!\"\n"), std::string::npos) << out;
}

TEST_F(UtilDirectoryTest, ListFilesWithNonAsciiNames)
{
    const std::string root = path(kChineseDir);
    ASSERT_TRUE(util::makeDirectories(root + "/" + kChineseDir, true));
    const std::string file = root + "/" + kChineseDir + "/\xE6\xA8\xA1\xE5\x9E\x8B.ply";
    touch(file);

    std::vector<std::string> narrow;
    ASSERT_TRUE(util::listFiles(root, narrow, true));
    EXPECT_EQ(narrow, std::vector<std::string>{file});

    std::vector<std::wstring> wide;
    ASSERT_TRUE(util::listFiles(util::utf8ToWide(root), wide, true));
    EXPECT_EQ(wide, std::vector<std::wstring>{util::utf8ToWide(file)});

    // A name that is no UTF-8 has no wide form and is left out of that list.
    touch(root + "/bad\xFF");
    // Listing appends, so without this the entry found earlier would appear twice.
    wide.clear();
    ASSERT_TRUE(util::listFiles(util::utf8ToWide(root), wide, true));
    EXPECT_EQ(wide, std::vector<std::wstring>{util::utf8ToWide(file)});
}

// A folder outside the tree with a file that must survive, and links to
// both from inside the tree.
class UtilDirectoryLinkTest : public UtilDirectoryTest
{
protected:
    // Builds the tree with one link at each level: "filelink" at the top points to the outside
    // file, "sub/dirlink" to the outside folder. A fatal failure in here keeps the test body from
    // running.
    void SetUp() override
    {
        m_outside = path("outside");
        m_tree = path("tree");
        ASSERT_TRUE(util::makeDirectories(m_outside, false));
        touch(m_outside + "/precious");
        ASSERT_TRUE(util::makeDirectories(m_tree + "/sub", true));
        touch(m_tree + "/sub/own");
        ASSERT_EQ(symlink(m_outside.c_str(), (m_tree + "/sub/dirlink").c_str()), 0);
        ASSERT_EQ(symlink((m_outside + "/precious").c_str(), (m_tree + "/filelink").c_str()), 0);
    }

    std::string m_outside;
    std::string m_tree;
};

TEST_F(UtilDirectoryLinkTest, ListingDoesNotFollowLinks)
{
    std::vector<std::string> files;
    ASSERT_TRUE(util::listFiles(m_tree, files, true));
    std::sort(files.begin(), files.end());
    // Each link appears under its own name, the one to a directory included, and there is no
    // "sub/dirlink/precious". That path would mean the walk had gone through the link.
    EXPECT_EQ(files, (std::vector<std::string>{m_tree + "/filelink", m_tree + "/sub/dirlink", m_tree + "/sub/own"}));
}

TEST_F(UtilDirectoryLinkTest, RemovalUnlinksLinksAndKeepsTheirTargets)
{
    EXPECT_TRUE(util::removeDirectory(m_tree, true));
    EXPECT_FALSE(util::fileExists(m_tree));
    // Had the removal gone through either link, this file or its folder would be gone.
    EXPECT_TRUE(util::fileExists(m_outside + "/precious"));
    EXPECT_TRUE(isDir(m_outside));
}

TEST_F(UtilDirectoryLinkTest, RemovalRefusesALinkAsTheDirectory)
{
    const std::string link = path("link-to-outside");
    ASSERT_EQ(symlink(m_outside.c_str(), link.c_str()), 0);
    // The trailing slash matters: the system resolves "link/" to the folder behind it, so a plain
    // lstat on that form reports a directory and not a link.
    for (const std::string& p : {link, link + "/"}) {
        SCOPED_TRACE(p);
        const std::string out = capture([&] { EXPECT_FALSE(util::removeDirectoryTree(p, true, true)); });
        // A link given as the root is reported with the same message as a root that does not
        // exist.
        EXPECT_NE(out.find("\"Failed to find first file!\""), std::string::npos);
        EXPECT_TRUE(util::fileExists(m_outside + "/precious"));
    }
}

TEST_F(UtilDirectoryTest, RemoveDirectoryTree)
{
    const std::string root = path("rm");
    ASSERT_TRUE(util::makeDirectories(root + "/sub/deeper", true));
    touch(root + "/f1");
    touch(root + "/sub/f2");
    touch(root + "/sub/deeper/f3");

    // Not recursive: files go, the subdirectory stays, so the directory
    // itself cannot be removed.
    EXPECT_FALSE(util::removeDirectoryTree(root, false, true));
    EXPECT_FALSE(util::fileExists(root + "/f1"));
    // Without recursion nothing below the first level is touched.
    EXPECT_TRUE(util::fileExists(root + "/sub/deeper/f3"));
    EXPECT_TRUE(isDir(root));

    // Recursive without removeSelf: empties it and keeps it.
    EXPECT_TRUE(util::removeDirectoryTree(root, true, false));
    EXPECT_TRUE(isDir(root));
    // The recursive listing proves the tree is empty of files, and the check after it that the
    // emptied subdirectory went too.
    std::vector<std::string> left;
    ASSERT_TRUE(util::listFiles(root, left, true));
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(isDir(root + "/sub"));

    // The directory is empty by now, so it can go without recursion. The second call fails because
    // nothing is left to remove.
    EXPECT_TRUE(util::removeDirectory(root, false));
    EXPECT_FALSE(util::removeDirectory(root, false));

    const std::string out = capture([&] { EXPECT_FALSE(util::removeDirectoryTree(root, true, true)); });
    EXPECT_NE(out.find("\"Failed to find first file!\""), std::string::npos);
}

TEST_F(UtilDirectoryTest, RemoveDirectoryRecursiveNarrowAndWide)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // Each overload gets a root of its own, so what one pass leaves behind cannot affect the
        // other.
        const std::string root = path(kChineseDir + (wide ? "-w" : "-n"));
        ASSERT_TRUE(util::makeDirectories(root + "/" + kChineseDir + "/x", true));
        touch(root + "/" + kChineseDir + "/x/\xE6\xA8\xA1.ply");
        touch(root + "/top");
        EXPECT_TRUE(wide ? util::removeDirectory(util::utf8ToWide(root), true) : util::removeDirectory(root, true));
        EXPECT_FALSE(util::fileExists(root));
    }
}

} // namespace
