/*
 * Checks how the project records are turned into JSON text and back. ProjectFiles makes the text,
 * value_binding loads it into a record, and the file readers wrap that loading and turn exceptions
 * into result codes. The tests pin both directions: the exact form of written numbers and keys,
 * and what a load does with members that are absent or of another kind. Many members are skipped
 * quietly, while others make the load throw, and the tests fix which is which. A change to a
 * record's members usually needs a change here as well.
 */
#include "FrameFlag.h"
#include "ModelSubProjectData.h"
#include "NaloProjectData.h"
#include "ProjectFiles.h"
#include "ProjectResult.h"
#include "ScanSubProjectData.h"
#include "StoreTestHelpers.h"
#include "TestSupport.h"
#include "json_exception.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using jsonxx::json_variant;

// The record passed in is the starting state of the load, so a test can preset a member and see
// whether the text replaced it or left it alone.
template <typename Record>
Record loaded(const std::string& text, Record record = Record())
{
    jsonxx::value_binding<Record>::load(json_variant::from_text(text), record);
    return record;
}

nl::ScanSubProjectData fullScanRecord()
{
    nl::ScanSubProjectData d;
    d.version = "2.0";
    d.guid = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
    d.edit_time = "1700000000";
    d.scan_step = 3;
    d.scan_device = "dev";
    d.vf_count = 11;
    d.vertex_count = 12;
    d.point_count = 13;
    d.face_count = 14;
    d.point_pitch = 0.2f;
    d.recommend_point_pitch = 0.35f;
    d.fuse_type = 2;
    // The loader ignores an integer token for this member, so the text must say 2.0; a plain 2
    // would be lost on reading.
    d.clip_marker_ratio = 2.0f; // integral floats must survive
    d.can_fuse_optimize = true;
    d.fuse_file = "fuse.ply";
    d.mesh_file = "fuse_mesh.ply";
    d.texture_file = "fuse_mesh_tex.ply";
    d.model_path = "model.ply";
    d.point_pitch_min = 0.05f;
    d.point_pitch_max = 3.0f;
    d.mesh_level_min = 1;
    d.mesh_level_max = 9;
    d.rotate_state = false;
    d.param_index = 4;
    d.project_mode = 5;
    d.source_type = 6;
    // Filled by position: the 13 values follow the declaration order of the struct, so reordering
    // its members changes what is tested or breaks the build.
    d.scan_param = {640, 480, 1280, 1024, 1, 2, 3, 1, 1.0f, "SN0001", "a,b", 1920, 1080};
    d.scan_algo_param = {7, "3.2.1"};
    d.mesh_quality = -1.5f;
    return d;
}

nl::ModelSubProjectData fullModelRecord()
{
    nl::ModelSubProjectData d;
    d.version = "2.0";
    d.guid = "11111111-2222-4333-8444-555555555555";
    d.edit_time = "1700000001";
    // The LL suffix makes the product 64 bits wide; the value is 5368709127, above the 32-bit
    // limit of 4294967295.
    d.size = 5LL * 1024 * 1024 * 1024 + 7; // beyond 32 bits
    d.model_type = 1;
    d.fuse_file = "f";
    d.mesh_file = "m";
    d.texture_file = "t";
    d.color_type = 1;
    d.source_type = 3;
    // One pose has sixteen numbers and the other none, as an empty list must survive too. Numbers
    // such as 0.5 and -2.25 are exact in binary, so they can be compared for equality.
    d.merge_depends = {{"a-guid", {1, 0, 0, 0.5, 0, 1, 0, -2.25, 0, 0, 1, 3, 0, 0, 0, 1}}, {"b-guid", {}}};
    d.model_property = {100, 7, 200, 300, 0.75f};
    return d;
}

// The records are compared with ==, floats included, so a member that is not written, not read or
// rounded on the way makes the comparison fail if its value here differs from the default.
TEST(ProjectRecordsTest, EveryRecordRoundTripsThroughItsFileText)
{
    const nl::ScanSubProjectData scan = fullScanRecord();
    EXPECT_EQ(loaded<nl::ScanSubProjectData>(nl::ProjectFiles::propertyFileText(scan)), scan);

    const nl::ModelSubProjectData model = fullModelRecord();
    EXPECT_EQ(loaded<nl::ModelSubProjectData>(nl::ProjectFiles::propertyFileText(model)), model);

    nl::NaloProjectData root;
    root.version = "2.0";
    root.guid = "g";
    root.name = "项目 1";
    root.edit_time = "123";
    // In the root record the size is a string, unlike the integer size of a model record.
    root.size = "-1";
    root.model_pointcloud_count = 2;
    root.model_mesh_count = 3;
    // Nodes nest to three levels here: g1 holds s1 and g2, and g2 holds m1. This takes the
    // recursion of writer and loader beyond one step.
    root.nodes = {{"g1", "group", 1, {{"s1", "scan", 2, {}}, {"g2", "inner", 1, {{"m1", "model", 3, {}}}}}},
                  {"s2", "marker", 5, {}}};
    root.scan_scene = {{"hasColor", "1"}, {"scanningDistanceHigh", "300"}};
    EXPECT_EQ(loaded<nl::NaloProjectData>(nl::ProjectFiles::rootFileText(root)), root);

    const nl::FrameFlag flags{{"f3", "f1", "f2"}};
    EXPECT_EQ(loaded<nl::FrameFlag>(nl::ProjectFiles::frameFlagFileText(flags)), flags);
}

TEST(ProjectRecordsTest, WrittenTextOrderPrecisionAndIndent)
{
    const std::string root = nl::ProjectFiles::rootFileText(nl::NaloProjectData());
    // Listed in alphabetical order, which is the order the writer must produce.
    const char* rootKeys[] = {"edit_time", "guid", "model_mesh_count", "model_pointcloud_count", "name",
                              "nodes", "scan_scene", "size", "version"};
    // The opening brace stands at position 0, so even the first key is found beyond this start
    // value.
    std::size_t last = 0;
    for (const char* key : rootKeys) {
        // The four spaces in the search text also check the indent of the top level.
        const std::size_t at = root.find(std::string("    \"") + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(root.back(), '\n');

    nl::ScanSubProjectData scan;
    scan.point_pitch = 0.2f;
    scan.scan_param.depth_scale = 1.0f;
    const std::string text = nl::ProjectFiles::propertyFileText(scan);
    // 0.2f is not exactly 0.2; widened to double it shows its real value at sixteen digits.
    EXPECT_NE(text.find("\"point_pitch\": 0.2000000029802322"), std::string::npos) << text;
    EXPECT_NE(text.find("\"depth_scale\": 1.0"), std::string::npos) << text;
    EXPECT_LT(text.find("can_fuse_optimize"), text.find("clip_marker_ratio"));
    EXPECT_LT(text.find("clip_marker_ratio"), text.find("edit_time"));
    EXPECT_LT(text.find("\"texture_file\""), text.find("\"version\""));
    EXPECT_LT(text.find("\"vertex_count\""), text.find("\"vf_count\""));
    EXPECT_LT(text.find("\"algo_type\": 1"), text.find("\"algo_ver\": \"1.0.0\""));

    const json_variant value = json_variant::from_text(text);
    // Nested objects count as one member each. A member added to a record has to be added to these
    // counts.
    EXPECT_EQ(value.size(), 29u);
    EXPECT_EQ(value["scan_param"].size(), 13u);
    EXPECT_EQ(value["scan_algo_param"].size(), 2u);
    const json_variant model = json_variant::from_text(nl::ProjectFiles::propertyFileText(nl::ModelSubProjectData()));
    EXPECT_EQ(model.size(), 12u);
    EXPECT_EQ(model["model_property"].size(), 5u);
    EXPECT_TRUE(model["size"].is_integer()); // small sizes keep the integer form
}

// Floating members are written with 16 significant digits (a float widened
// to double), and read back to the same float.
TEST(ProjectRecordsTest, FloatingMembersHaveSixteenDigits)
{
    // The numbers use no more digits than they need, so 0.5 stays short, but a whole number keeps
    // its ".0" and thus its floating kind. The largest float is rounded up in its last digit, so
    // its text lies slightly above it and narrowing must round back to the same float.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.2f, "0.2000000029802322"},
        {0.1f, "0.1000000014901161"},
        {123.456f, "123.4560012817383"},
        {1e-7f, "1.000000011686097e-07"},
        {std::numeric_limits<float>::max(), "3.402823466385289e+38"},
        {0.5f, "0.5"},
        {1.0f, "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        nl::ScanSubProjectData scan;
        scan.point_pitch = c.value;
        const std::string text = nl::ProjectFiles::propertyFileText(scan);
        // The comma and line break fix the end of the number; without them 0.5 would also match a
        // longer number such as 0.5001.
        EXPECT_NE(text.find(std::string("\"point_pitch\": ") + c.text + ",\n"), std::string::npos) << text;
        EXPECT_EQ(loaded<nl::ScanSubProjectData>(text).point_pitch, c.value);
    }
}

TEST(ProjectRecordsTest, LoadTakesMembersOnlyOfTheirKind)
{
    // Defaults from an empty object.
    EXPECT_EQ(loaded<nl::NaloProjectData>("{}"), nl::NaloProjectData());
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{}"), nl::ModelSubProjectData());
    EXPECT_EQ(loaded<nl::ProjectNodeData>("{}").type, -1);
    EXPECT_EQ(loaded<nl::FrameFlag>("{}"), nl::FrameFlag());
    // A root text that is an array counts as having no members and gives the defaults, while the
    // scan record throws for the same kind of text.
    EXPECT_EQ(loaded<nl::NaloProjectData>("[1, 2]"), nl::NaloProjectData());

    // A scan record cannot be loaded from an empty object because its three point pitch members
    // are required, so these cases start from a minimal valid text.
    const nl::ScanSubProjectData minimal = loaded<nl::ScanSubProjectData>(storetest::minimalScanProperty());
    EXPECT_TRUE(minimal.rotate_state);
    EXPECT_EQ(minimal.scan_algo_param.algo_ver, "1.0.0");
    EXPECT_FLOAT_EQ(minimal.point_pitch_max, 2.0f); // integer token taken for a number field

    const auto scan = [](const std::string& extra) {
        return loaded<nl::ScanSubProjectData>(storetest::minimalScanProperty(extra));
    };
    // The token decides, not the value: 2.0 is a floating token and is skipped for an integer
    // member. In the same way an integer 1 is skipped for clip_marker_ratio and depth_scale below.
    EXPECT_EQ(scan("\"scan_step\": 2.0").scan_step, 0);
    EXPECT_EQ(scan("\"scan_step\": 2").scan_step, 2);
    EXPECT_EQ(scan("\"clip_marker_ratio\": 1").clip_marker_ratio, 0.0f);
    EXPECT_EQ(scan("\"clip_marker_ratio\": 1.0").clip_marker_ratio, 1.0f);
    EXPECT_EQ(scan("\"scan_param\": {\"depth_scale\": 1}").scan_param.depth_scale, 0.0f);
    EXPECT_EQ(scan("\"scan_param\": {\"depth_scale\": 0.1}").scan_param.depth_scale, 0.1f);
    EXPECT_FALSE(scan("\"can_fuse_optimize\": 1").can_fuse_optimize);
    EXPECT_TRUE(scan("\"can_fuse_optimize\": true").can_fuse_optimize);
    // A number in place of the nested object is skipped and the nested defaults stay.
    EXPECT_EQ(scan("\"scan_algo_param\": 5").scan_algo_param, nl::ScanAlgoParamData());

    nl::ModelSubProjectData model;
    // Preset to 1 so that the check can tell a kept value from a reset one: the 2 in the text is
    // not taken.
    model.model_type = 1;
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{\"model_type\": 2}", model).model_type, 1);
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{\"model_type\": 0, \"color_type\": 1}").color_type, 1);
    // For size a floating token is taken if it is a whole number. 4294967301 is 2^32 + 5, so a cut
    // to 32 bits would show up as 5. The 1.5 below is skipped.
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{\"size\": 4294967301.0}").size, 4294967301LL);
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{\"size\": 12}").size, 12);
    EXPECT_EQ(loaded<nl::ModelSubProjectData>("{\"size\": 1.5}").size, 0);

    EXPECT_EQ(loaded<nl::ProjectNodeData>("{\"type\": 2.5}").type, -1);
    EXPECT_EQ(loaded<nl::NaloProjectData>("{\"model_mesh_count\": 3.5}").model_mesh_count, 0);
    // An entry that is no object still takes its place in the list as a default node with type -1,
    // so the entries after it keep their index.
    const nl::NaloProjectData nodes = loaded<nl::NaloProjectData>("{\"nodes\": [7, {\"type\": 1}]}");
    ASSERT_EQ(nodes.nodes.size(), 2u);
    EXPECT_EQ(nodes.nodes[0].type, -1);
    EXPECT_EQ(nodes.nodes[1].type, 1);

    // Lists are replaced whole; a list member that is no array leaves them.
    nl::FrameFlag flags{{"x"}};
    EXPECT_EQ(loaded<nl::FrameFlag>("{\"disabled_index\": 3}", flags), flags);
    EXPECT_EQ(loaded<nl::FrameFlag>("{\"disabled_index\": []}", flags), nl::FrameFlag());
}

TEST(ProjectRecordsTest, LoadFailuresThrowTheLibrarysErrors)
{
    nl::ScanSubProjectData scan;
    try {
        jsonxx::value_binding<nl::ScanSubProjectData>::load(
            json_variant::from_text("{\"point_pitch\": 0.5, \"point_pitch_min\": 0.25}"), scan);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "operator[] key out of range");
    }
    // The load fills the record member by member and does not roll back: both pitches are already
    // set when the absent point_pitch_max makes it throw. After a failure the record is a mix of
    // old and new values.
    EXPECT_EQ(scan.point_pitch, 0.5f);
    EXPECT_EQ(scan.point_pitch_min, 0.25f); // taken before the failure

    // The messages tell three failures apart: a required member of the wrong kind, a text that is
    // no object, and an absent required member.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"point_pitch\": \"x\", \"point_pitch_min\": 0, \"point_pitch_max\": 0}", "json value must be float"},
        {"[1]", "operator[] called on a non-object object"},
        {"{}", "operator[] key out of range"},
    };
    for (const auto& c : cases) {
        try {
            nl::ScanSubProjectData record;
            jsonxx::value_binding<nl::ScanSubProjectData>::load(json_variant::from_text(c.text), record);
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }

    // Inside lists and maps the loader is strict: one element of the wrong kind throws, where a
    // plain optional member would have been skipped.
    EXPECT_THROW(loaded<nl::ModelSubProjectData>("{\"merge_depends\": [{\"pose\": [1, \"a\"]}]}"),
                 jsonxx::json_type_error);
    EXPECT_THROW(loaded<nl::FrameFlag>("{\"disabled_index\": [\"a\", 2]}"), jsonxx::json_type_error);
    EXPECT_THROW(loaded<nl::NaloProjectData>("{\"scan_scene\": {\"a\": 1}}"), jsonxx::json_type_error);
}

TEST(ProjectRecordsTest, FileReadersTurnEveryFailureIntoACode)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("property.nlproj");
    // Syntax errors, an absent member and a wrong kind all give the same code. The two Ok rows
    // hold numbers too large for their members, 1e999 and 99999999999, which do not count as a
    // failure.
    const struct
    {
        const char* text;
        int code;
    } scanCases[] = {
        {"", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": 1} trailing", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": 1.5e, \"point_pitch_min\": 0, \"point_pitch_max\": 0}", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": -, \"point_pitch_min\": 0, \"point_pitch_max\": 0}", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": 0.1}", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": true, \"point_pitch_min\": 0, \"point_pitch_max\": 0}", nl::ProjectResult::FileParseFailed},
        {"{\"point_pitch\": 1e999, \"point_pitch_min\": 0, \"point_pitch_max\": 0}", nl::ProjectResult::Ok},
        {"{\"point_pitch\": 0.1, \"point_pitch_min\": 0, \"point_pitch_max\": 1, \"vf_count\": 99999999999}",
         nl::ProjectResult::Ok},
    };
    for (const auto& c : scanCases) {
        storetest::writeText(path, c.text);
        nl::ScanSubProjectData record;
        std::string error;
        // Stays -1 if the reader throws, so the comparison of codes fails as well.
        int code = -1;
        EXPECT_NO_THROW(code = nl::ProjectFiles::readScanPropertyFile(path, record, &error)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        // The error text is filled exactly when the code is not Ok.
        EXPECT_EQ(error.empty(), c.code == nl::ProjectResult::Ok) << c.text;
    }

    nl::ModelSubProjectData model;
    storetest::writeText(path, "{\"merge_depends\": [{\"pose\": [null]}]}");
    // The error argument may be left out. A file that cannot be opened has its own code, apart
    // from the parse failure.
    EXPECT_EQ(nl::ProjectFiles::readModelPropertyFile(path, model), nl::ProjectResult::FileParseFailed);
    nl::NaloProjectData root;
    EXPECT_EQ(nl::ProjectFiles::readRootFile(dir.fileStd("missing.nalo"), root), nl::ProjectResult::FileOpenFailed);
}

} // namespace
