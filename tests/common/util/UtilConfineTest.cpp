/*
 * Checks the rules that keep a path supplied from elsewhere inside a given folder. Single
 * components are judged by their text alone, including percent-encoded dots. Whole relative paths
 * are joined to a base folder and must stay below it, even when a symbolic link inside the base
 * leads out. The tables pair each input with its expected verdict, and the folders are created in
 * a temporary directory because links need a real file system.
 */
#include "UtilConfine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(UtilConfineTest, SafePathComponents)
{
    // Spaces and non-ASCII names pass. Both kinds of slash, a drive colon and a control character
    // are refused, whatever the platform's own separator is.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"4f1c2a9e-0b7d-4c55-9a61-2f3e4d5c6b7a", true}, {"scan 1", true}, {"扫描", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false}, {"C:", false},
        {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::isSafePathComponent(c.name), c.safe) << c.name;
    }
}

// Components a later decoding would turn into "." or "..".
TEST(UtilConfineTest, EncodedDotComponents)
{
    // "%2E." decodes to ".." and so counts, while "%2e%2e%2e" decodes to three dots, an ordinary
    // name. "%2" is an incomplete escape and matches nothing.
    const struct
    {
        const char* part;
        bool dot;
    } cases[] = {
        {".", true}, {"..", true}, {"%2e%2e", true}, {"%2E.", true}, {".%2e", true}, {"%2e", true},
        {"...", false}, {"%2e%2e%2e", false}, {"%2f", false}, {"a..", false}, {"%2", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::isDotComponent(c.part), c.dot) << c.part;
    }
}

TEST(UtilConfineTest, RelativePathsStayInsideTheFolder)
{
    nltest::TempDir dir;
    const std::string base = dir.pathStd() + "/project";
    // Only "data" exists below the base. The accepted "new/folder/file" shows that a path may name
    // something not yet created.
    std::filesystem::create_directories(base + "/data");
    const struct
    {
        const char* relative;
        bool accepted;
    } cases[] = {
        {"data/guid/property.nlproj", true}, {"data", true}, {"new/folder/file", true},
        {"", false}, {"/etc/passwd", false}, {"../x", false}, {"data/../../x", false},
        {"data/./x", false}, {"..\\x", false}, {"C:/x", false}, {"a\x01" "b", false},
    };
    for (const auto& c : cases) {
        // The marker shows that a refusal leaves the caller's string as it was.
        std::string result = "untouched";
        EXPECT_EQ(util::confinePath(base, c.relative, result), c.accepted) << c.relative;
        if (c.accepted) {
            // A result of 0 means the text starts with the base. The added slash keeps a sibling
            // such as "projectx" from matching.
            EXPECT_EQ(result.rfind(base + "/", 0), 0u) << result;
        } else {
            EXPECT_EQ(result, "untouched");
        }
    }
}

TEST(UtilConfineTest, LinksLeadingOutsideAreRefused)
{
    nltest::TempDir dir;
    const std::string base = dir.pathStd() + "/project";
    std::filesystem::create_directories(base);
    std::filesystem::create_directories(dir.pathStd() + "/outside");
    std::filesystem::create_directory_symlink(dir.pathStd() + "/outside", base + "/link");
    std::string result;
    // By its text the path lies inside the base, so the refusal has to come from looking at where
    // the link leads.
    EXPECT_FALSE(util::confinePath(base, "link/file", result));
    // The base does not count as inside itself, with or without a trailing slash. In the last
    // check the path shares the base's characters but names the sibling "projectx".
    EXPECT_FALSE(util::isPathInside(base, base));
    EXPECT_FALSE(util::isPathInside(base, base + "/"));
    EXPECT_TRUE(util::isPathInside(base + "/", base + "/a"));
    EXPECT_FALSE(util::isPathInside(base, base + "x/a"));
}

} // namespace
