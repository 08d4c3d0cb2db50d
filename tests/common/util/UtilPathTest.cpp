/*
 * Checks the path helpers on plain text, in narrow and wide form. One shared table drives the
 * functions that take a path apart; the other tests cover joining, splitting into output
 * arguments, and resolving a relative path against a base file. Expected wide values are made by
 * converting the narrow ones with utf8ToWide, so a fault in that conversion would show up here
 * too. Both '/' and '\\' separate folders when a path is taken apart, but joining and the absolute
 * test treat them differently.
 */
#include "UtilPath.h"
#include "UtilText.h"

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char* path;
    const char* fileName;
    const char* dirName;
    const char* lastDirName;
    const char* extension;
    const char* stripExtension;
    const char* baseName;
    const char* stripAll;
};

// lastDir depends on the dot: a last part without one counts as a folder, so "a/b/c" gives "c"
// while "a/b/c.txt" gives "b". Extensions are sought in the file name alone, which keeps
// "dir.d/file" whole. stripExt cuts at the last dot and stripAll at the first: "dir/a.tar.gz"
// becomes "dir/a.tar" and "dir/a". For "/a" the dir is empty, so the root is not reported.
const PathCase kPathCases[] = {
    // path             file       dir       lastDir  ext    stripExt      base     stripAll
    {"a/b/c.txt", "c.txt", "a/b", "b", "txt", "a/b/c", "c", "a/b/c"},
    {"a/b/c", "c", "a/b", "c", "", "a/b/c", "c", "a/b/c"},
    {"a/b/", "", "a/b", "b", "", "a/b/", "", "a/b/"},
    {"c.txt", "c.txt", "", "", "txt", "c", "c", "c"},
    {"/a", "a", "", "a", "", "/a", "a", "/a"},
    {"dir.d/file", "file", "dir.d", "file", "", "dir.d/file", "file", "dir.d/file"},
    {"dir/a.tar.gz", "a.tar.gz", "dir", "dir", "gz", "dir/a.tar", "a.tar", "dir/a"},
    {"x\\y\\Z.PLY", "Z.PLY", "x\\y", "y", "PLY", "x\\y\\Z", "Z", "x\\y\\Z"},
    {"name.", "name.", "", "", "", "name", "name", "name"},
    {"a/c.txt", "c.txt", "a", "a", "txt", "a/c", "c", "a/c"},
};

TEST(UtilPathTest, TakingPathsApart)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(util::fileNameOf(std::string(c.path)), c.fileName);
        EXPECT_EQ(util::dirNameOf(std::string(c.path)), c.dirName);
        EXPECT_EQ(util::lastDirNameOf(std::string(c.path)), c.lastDirName);
        EXPECT_EQ(util::extensionOf(std::string(c.path)), c.extension);
        EXPECT_EQ(util::stripExtension(std::string(c.path)), c.stripExtension);
        EXPECT_EQ(util::baseNameOf(std::string(c.path)), c.baseName);
        EXPECT_EQ(util::stripAllExtensions(std::string(c.path)), c.stripAll);

        // The wide forms follow the same rules.
        const std::wstring w = util::utf8ToWide(c.path);
        EXPECT_EQ(util::fileNameOf(w), util::utf8ToWide(c.fileName));
        EXPECT_EQ(util::dirNameOf(w), util::utf8ToWide(c.dirName));
        EXPECT_EQ(util::lastDirNameOf(w), util::utf8ToWide(c.lastDirName));
        EXPECT_EQ(util::extensionOf(w), util::utf8ToWide(c.extension));
        EXPECT_EQ(util::stripExtension(w), util::utf8ToWide(c.stripExtension));
        EXPECT_EQ(util::baseNameOf(w), util::utf8ToWide(c.baseName));
        EXPECT_EQ(util::stripAllExtensions(w), util::utf8ToWide(c.stripAll));
    }
    EXPECT_EQ(util::lowerExtensionOf(std::string("x\\y\\Z.PLY")), "ply");
    EXPECT_EQ(util::lowerExtensionOf(std::wstring(L"\u6A21\u578B.OBJ")), L"obj");
}

TEST(UtilPathTest, JoinPath)
{
    // A '/' is put between the parts unless the first is empty or already ends in '/'. A trailing
    // backslash does not count as a separator here, hence "dir\\/name". An empty first part adds
    // nothing, so a relative name does not turn into an absolute one.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "name", "name"},
        {"dir/", "name", "dir/name"},
        {"dir", "name", "dir/name"},
        {"dir\\", "name", "dir\\/name"},
        {"/", "x", "/x"},
    };
    for (const auto& [a, b, joined] : cases) {
        EXPECT_EQ(util::joinPath(std::string(a), std::string(b)), joined);
        EXPECT_EQ(util::joinPath(util::utf8ToWide(a), util::utf8ToWide(b)), util::utf8ToWide(joined));
    }
    EXPECT_EQ(util::joinPath(std::string("\xE6\x89\xAB"), std::string("\xE6\x8F\x8F")),
              "\xE6\x89\xAB/\xE6\x8F\x8F");
}

TEST(UtilPathTest, SplitPathAndFileName)
{
    // The outputs start with marker values, so an argument that is left unwritten can be told from
    // one that is set to empty.
    std::string dir = "d", base = "b", ext = "e";
    // The cut is at the last dot, so "model.final" stays together as the base.
    util::splitPath("one/two/model.final.ply", dir, base, ext);
    EXPECT_EQ(dir, "one/two");
    EXPECT_EQ(base, "model.final");
    EXPECT_EQ(ext, "ply");

    // No dot: base and extension stay as they were.
    dir = "d", base = "b", ext = "e";
    util::splitPath("noext", dir, base, ext);
    // The folder is written even when there is no dot; only base and extension are left alone.
    EXPECT_EQ(dir, "");
    EXPECT_EQ(base, "b");
    EXPECT_EQ(ext, "e");
    util::splitFileName("README", base, ext);
    EXPECT_EQ(base, "b");
    EXPECT_EQ(ext, "e");

    std::wstring wdir, wbase, wext;
    util::splitPath(std::wstring(L"x\\\u6A21\u578B.obj"), wdir, wbase, wext);
    EXPECT_EQ(wdir, L"x");
    EXPECT_EQ(wbase, L"\u6A21\u578B");
    EXPECT_EQ(wext, L"obj");
}

TEST(UtilPathTest, IsAbsoluteAndResolve)
{
    // A colon after the drive letter is enough, even without a slash, whereas a leading backslash
    // is not.
    const std::pair<const char*, bool> absolute[] = {
        {"C:x", true}, {"/x", true}, {"\\x", false}, {"", false}, {"x/y", false}, {"x", false}};
    for (const auto& [path, expected] : absolute) {
        EXPECT_EQ(util::isAbsolutePath(std::string(path)), expected) << path;
        EXPECT_EQ(util::isAbsolutePath(util::utf8ToWide(path)), expected) << path;
    }

    // The file name of the base is dropped first, then the relative parts are applied: "a/b/c.txt"
    // leaves "a/b", ".." leaves "a", and "d/./e.txt" gives "a/d/e.txt". An absolute second path
    // replaces the base, and an empty one returns it unchanged. Surplus ".." parts vanish at the
    // top, backslashes become '/', and a ".." at the very end is kept as it stands.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a/b/c.txt", "../d/./e.txt", "a/d/e.txt"},
        {"a/b/c.txt", "/abs/x", "/abs/x"},
        {"a/b/c.txt", "", "a/b/c.txt"},
        {"", "rel/x", "rel/x"},
        {"a/c.txt", "../../../x", "x"},
        {"/root/p.nalo", "data\\g\\f.ply", "/root/data/g/f.ply"},
        {"a/b/c.txt", "d/..", "a/b/d/.."},
    };
    for (const auto& [base, relative, resolved] : cases) {
        SCOPED_TRACE(std::string(base) + " + " + relative);
        EXPECT_EQ(util::resolvePath(std::string(base), std::string(relative)), resolved);
        EXPECT_EQ(util::resolvePath(util::utf8ToWide(base), util::utf8ToWide(relative)),
                  util::utf8ToWide(resolved));
    }
}

} // namespace
