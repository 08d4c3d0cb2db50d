/*
 * Tests the key and value text format behind the scan settings, from single lines up to the
 * shipped configuration files. Text is loaded into a ParamParser, later loads override earlier
 * ones key by key, and typed getters fall back to the caller's default when a value does not
 * convert. loadText and loadFile treat errors differently: text keeps the good lines around a bad
 * one, while a file is taken whole or not at all. The last test reads the real files and bounds
 * their values, so adding a mode, object or size means extending its tables.
 */
#include "ParamParser.h"
#include "SLAMConfig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reached from the test data folder, so moving either folder breaks the shipped configuration
// test.
std::string shippedFolder()
{
    return nltest::dataDir().toStdString() + "/../../data/slam";
}

TEST(ParamParserTest, TextLinesTable)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* expected;  // null: key absent
        bool result;
    };
    // The key ends at the first blank and the value is the trimmed rest, inner spaces kept. A #
    // starts a comment anywhere, so "a #1" is a key without a value. Such a line makes loadText
    // return false, but "a 3" after it is still stored. Of repeated keys the last wins, and case
    // matters.
    const Case cases[] = {
        {"\n customPreview 1  \n", "customPreview", "1", true},
        {"a 1\r\nb 2\r\n", "b", "2", true},
        {"a 1 # trailing comment", "a", "1", true},
        {"# a 1\n", "a", nullptr, true},
        {"\t a \t two words here \n", "a", "two words here", true},
        {"a 1\na 2\n", "a", "2", true},
        {"lonelyKey\na 3", "lonelyKey", nullptr, false},
        {"lonelyKey\na 3", "a", "3", false},
        {"a #1", "a", nullptr, false},
        {"", "a", nullptr, true},
        {"a 1", "A", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AS::ParamParser p;
        EXPECT_EQ(p.loadText(c.text), c.result);
        EXPECT_EQ(p.has(c.key), c.expected != nullptr);
        if (c.expected != nullptr) {
            EXPECT_EQ(p.getString(c.key), c.expected);
        }
    }
}

TEST(ParamParserTest, TypedGettersGiveTheDefaultForBadValues)
{
    struct Case
    {
        const char* value;
        int asInt;      // default -7
        double asDouble;  // default -7.5
        int asBool;     // default 2 (neither)
    };
    // A number must use up the whole value: "12abc" and "1 2" give the default. getInt also
    // refuses fractions, exponents and 99999999999, which exceeds a 32-bit int, though getDouble
    // accepts it. Values that are not finite, or overflow as 1e999 does, count as bad. getBool
    // knows words as well as 0 and 1, but not other numbers such as 12.
    const Case cases[] = {
        {"12", 12, 12.0, 2},
        {"+3", 3, 3.0, 2},
        {"-4", -4, -4.0, 2},
        {"0.500000", -7, 0.5, 2},
        {"1e3", -7, 1000.0, 2},
        {"12abc", -7, -7.5, 2},
        {"abc", -7, -7.5, 2},
        {"99999999999", -7, 99999999999.0, 2},
        {"nan", -7, -7.5, 2},
        {"inf", -7, -7.5, 2},
        {"1e999", -7, -7.5, 2},
        {"1", 1, 1.0, 1},
        {"0", 0, 0.0, 0},
        {"TRUE", -7, -7.5, 1},
        {"off", -7, -7.5, 0},
        {"1 2", -7, -7.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AS::ParamParser p;
        ASSERT_TRUE(p.set("k", c.value));
        EXPECT_EQ(p.getInt("k", -7), c.asInt);
        EXPECT_DOUBLE_EQ(p.getDouble("k", -7.5), c.asDouble);
        // -7.5 is exact in both types, so the double column also serves where the default is
        // expected.
        EXPECT_FLOAT_EQ(p.getFloat("k", -7.5f), static_cast<float>(c.asDouble));
        // A value that is no boolean must return whichever default was passed, so both are tried.
        if (c.asBool == 2) {
            EXPECT_TRUE(p.getBool("k", true));
            EXPECT_FALSE(p.getBool("k", false));
        } else {
            // The default is the opposite of the expected answer: for "off" it is true and false
            // must come back, so falling back would be noticed.
            EXPECT_EQ(p.getBool("k", c.asBool == 0), c.asBool == 1);
        }
    }
    AS::ParamParser p;
    EXPECT_EQ(p.getInt("missing", 5), 5);
    EXPECT_EQ(p.getString("missing", "d"), "d");
    EXPECT_FALSE(p.set("two words", "1"));
    EXPECT_FALSE(p.set("", "1"));
    // A line break inside a value would turn into a second entry if the text were parsed as lines,
    // hence the check that "other" did not appear.
    EXPECT_FALSE(p.set("k", "1\nother 2"));
    EXPECT_FALSE(p.has("other"));
    EXPECT_TRUE(p.setDouble("d", 0.1));
    EXPECT_DOUBLE_EQ(p.getDouble("d", 0.0), 0.1);
}

TEST(ParamParserTest, LaterLoadsOverrideEarlierOnes)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("slam_feature_general_640_400.cfg");
    writeText(path, "configVersion 1\ncustomPreview 0\npreviewInterval 0.5\nkeep 7\n");

    AS::ParamParser p;
    // Seeding comes first, so the file and then the two text snippets can override it. The seeded
    // size of 160 x 100 differs from the 640_400 in the file name, and Read must return the seeded
    // one: the name is not a source of values.
    AS::SLAM::SLAMConfig::Seed({1, 160, 100, 1, 2, true}, p);
    ASSERT_TRUE(p.loadFile(path));
    char text[64];
    std::snprintf(text, sizeof(text), "\n previewInterval %f \n", 1.25);
    EXPECT_TRUE(p.loadText("\n customPreview 1  \n"));
    EXPECT_TRUE(p.loadText(text));

    EXPECT_EQ(p.getInt("customPreview", -1), 1);
    EXPECT_DOUBLE_EQ(p.getDouble("previewInterval", 0.0), 1.25);
    // Set by the file alone, so it shows that later loads merge into the existing keys instead of
    // replacing them.
    EXPECT_EQ(p.getInt("keep", 0), 7);
    const AS::SLAMConfig::Param back = AS::SLAMConfig::Read(p);
    EXPECT_EQ(back.alignMode, 1);
    EXPECT_EQ(back.depthWidth, 160);
    EXPECT_EQ(back.depthHeight, 100);
    EXPECT_EQ(back.objectFlag, 1);
    EXPECT_EQ(back.deviceClass, 2);
    EXPECT_TRUE(back.colour);
}

TEST(ParamParserTest, BadFilesAreErrorsAndChangeNothing)
{
    nltest::TempDir dir;
    writeText(dir.fileStd("later.cfg"), "configVersion 2\na 9\n");
    writeText(dir.fileStd("badversion.cfg"), "configVersion x\na 9\n");
    // The good first line must not get through: "a" has to keep its earlier value because the
    // second line has no value.
    writeText(dir.fileStd("novalue.cfg"), "a 9\nb\n");
    // One byte over the limit. The content is a single comment that would otherwise parse, so the
    // size is the reason for refusal.
    writeText(dir.fileStd("huge.cfg"), std::string(AS::ParamParser::kMaxFileSize + 1, '#'));
    writeText(dir.fileStd("empty.cfg"), "");
    writeText(dir.fileStd("unversioned.cfg"), "a 9\n");
    struct Case
    {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"missing.cfg", false}, {"", false},           {"later.cfg", false},  {"badversion.cfg", false},
        {"novalue.cfg", false}, {"huge.cfg", false},    {"empty.cfg", true},   {"unversioned.cfg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AS::ParamParser p;
        p.set("a", "1");
        std::string error;
        EXPECT_EQ(p.loadFile(dir.fileStd(c.name), &error), c.ok);
        EXPECT_EQ(error.empty(), c.ok);
        // Files without a version line are accepted, so unversioned.cfg changes "a" to 9. The
        // empty file loads too but has nothing to change, and the refused ones must leave the 1.
        EXPECT_EQ(p.getInt("a", 0), c.ok && c.name == "unversioned.cfg" ? 9 : 1);
    }
}

// Covers every combination of the tables, 3 modes x 9 objects x 6 sizes = 162 files. The ASSERT on
// loading ends the test at the first file that is missing or unreadable.
TEST(ParamParserTest, EveryShippedConfigurationLoadsWithTheEngineKeys)
{
    const char* modes[] = {"feature", "mark", "mix"};
    const char* objects[] = {"general", "face",       "head",       "body",         "dark",
                             "large",   "body_large", "tovan_dark", "tovan_reflect"};
    // Every depth size a scan accuracy gives, and the preview size.
    const int sizes[][2] = {{1600, 1200}, {800, 600}, {640, 400}, {400, 300}, {320, 200}, {160, 100}};
    // key, lowest and highest sound value
    struct Key
    {
        const char* name;
        double min;
        double max;
    };
    const Key keys[] = {
        {"configVersion", 1, 1},
        {"customPreview", 0, 1},
        {"previewVoxelSize", 0.05, 20},
        {"previewExtractWeight", 0, 1},
        {"previewLaserWeightMax", 1, 1000},
        {"previewInterval", 0.01, 20},
        {"previewLineIntervalScale", 0.1, 100},
        {"depthSpeckleMaxSize", 1, 10000},
        {"icpIterations", 1, 200},
        {"icpPyramidLevels", 1, 5},
        {"icpMaxCorrespondenceDistance", 0.1, 100},
        {"icpMinInlierRatio", 0, 1},
        {"trackLostMaxFrames", 1, 1000},
        {"keyFrameInterval", 1, 1000},
        {"fuseVoxelSize", 0.05, 20},
        {"globalDeleteBoundarySize", 0, 100},
        {"useMarkers", 0, 1},
        {"markerMinCount", 0, 100},
        {"markerMatchTolerance", 0.01, 10},
    };
    // Keys that the program seeds before loading a file. A shipped file containing one would
    // override the seeded value, so none may appear.
    const char* seeded[] = {AS::SLAMConfig::kAlignMode,  AS::SLAMConfig::kDepthWidth,
                            AS::SLAMConfig::kDepthHeight, AS::SLAMConfig::kObjectFlag,
                            AS::SLAMConfig::kDeviceClass, AS::SLAMConfig::kFuseColor};
    for (const char* mode : modes) {
        for (const char* object : objects) {
            for (const auto& size : sizes) {
                char name[128];
                std::snprintf(name, sizeof(name), "slam_%s_%s_%d_%d.cfg", mode, object, size[0], size[1]);
                SCOPED_TRACE(name);
                AS::ParamParser p;
                std::string error;
                ASSERT_TRUE(p.loadFile(shippedFolder() + "/" + name, &error)) << error;
                for (const Key& k : keys) {
                    SCOPED_TRACE(k.name);
                    // The default lies below every minimum, so a missing or non-numeric key fails
                    // the lower bound.
                    const double v = p.getDouble(k.name, -1e300);
                    EXPECT_GE(v, k.min);
                    EXPECT_LE(v, k.max);
                }
                for (const char* s : seeded) {
                    EXPECT_FALSE(p.has(s)) << s;
                }
                // Markers are expected on for "mark" and "mix" and off for "feature". Passing the
                // opposite as default makes an absent key fail as well.
                const bool markers = std::string(mode) != "feature";
                EXPECT_EQ(p.getBool("useMarkers", !markers), markers);
            }
        }
    }
}

} // namespace
