// Step records, their reading and writing rules, and the loader's plan files.
#include "CalibMarkConfig.h"
#include "CalibStepPlans.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "UtilFile.h"
#include "jsonxx.h"

#include <QDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using nl::CalibMarkConfig;
using nl::CalibMarkConfigLoader;
using nl::CalibStepPlan;

namespace {

// Starts from an empty plan, so the result holds only what the text gave.
CalibStepPlan parsePlan(const std::string& text)
{
    CalibStepPlan plan;
    CalibMarkConfigLoader::planFromJson(jsonxx::json_variant::from_text(text), plan);
    return plan;
}

std::string fileText(const std::string& path)
{
    return nltest::readAll(QString::fromStdString(path)).toStdString();
}

// This table and the next are parallel: entry i of one belongs to entry i of the other. The names
// begin with a slash because they are appended directly to a folder path.
const char* const kPlanFileNames[] = {"/tovan.json", "/tovan_check.json", "/tovan_prepose.json"};
const int kPlanFileCodes[] = {nl::kPlanCodeLaserCalibration, nl::kPlanCodeLaserCheck, nl::kPlanCodeLaserPrepose};

// The built-in text goes through the same reader as the plan files, so tests compare parsed
// records and not the spelling of the JSON.
CalibStepPlan builtInPlan(int code)
{
    return parsePlan(nl::builtInStepPlanText(code));
}

// The plans of device type 16 are the built-in ones; every other plan is empty.
void expectBuiltInStore(const CalibMarkConfigLoader& loader)
{
    // A fatal assertion leaves only this helper. The calling test runs on after it, with the
    // failure already recorded.
    ASSERT_EQ(loader.store().size(), 17u);
    for (const auto& type : loader.store()) {
        ASSERT_EQ(type.second.size(), 4u) << "device type " << type.first;
        for (const auto& kind : type.second) {
            // planCode gives -1 for a pair without a code. Kind 0 of device type 16 is such a
            // pair, so it falls to the other branch and has to be empty.
            const int code = nl::planCode(type.first, kind.first);
            if (type.first == 16 && code >= 0) {
                EXPECT_EQ(kind.second, builtInPlan(code)) << "code " << code;
            } else {
                EXPECT_TRUE(kind.second.empty()) << "device type " << type.first << " kind " << kind.first;
            }
        }
    }
}

} // namespace

// One element through the reading rules: how many records come out and what
// the record holds (the expectation starts from a default record).
TEST(CalibMarkConfigReading, RulesOverATableOfElements)
{
    // expect changes a default record into the one the element should yield, so a row names only
    // the fields that differ. Rows with zero records pass nullptr, which is not called.
    struct Case
    {
        const char* element;
        std::size_t records;
        std::function<void(CalibMarkConfig&)> expect;
    };
    // Marks take up to four integers and stop at the first piece that is no number: "12abc 30"
    // gives 12 and then zeros, and text after the fourth number is ignored. A first number too
    // large for an int leaves the default mark. Flags are set by the integer 1 alone, so 2, true
    // and "1" all leave them off. A value of the wrong type keeps the field's default without
    // costing the record, except for the index: without a non-negative integer that fits an int,
    // the element adds nothing.
    const Case cases[] = {
        {R"({"1_index": 5, "7_gain": 1.5})", 1, [](CalibMarkConfig& r) { r.index = 5; }},
        {R"({"1_index": 0, "5_markLeft": "10 20"})", 1, [](CalibMarkConfig& r) { r.markLeft = {10, 20, 0, 0}; }},
        {R"({"1_index": 0, "5_markLeft": "270 110 230 240 and more 7"})", 1,
         [](CalibMarkConfig& r) { r.markLeft = {270, 110, 230, 240}; }},
        {R"({"1_index": 0, "6_markRight": "  -5\t7\n 9 11"})", 1,
         [](CalibMarkConfig& r) { r.markRight = {-5, 7, 9, 11}; }},
        {R"({"1_index": 0, "5_markLeft": "12 x 30 40"})", 1, [](CalibMarkConfig& r) { r.markLeft = {12, 0, 0, 0}; }},
        {R"({"1_index": 0, "5_markLeft": "12abc 30"})", 1, [](CalibMarkConfig& r) { r.markLeft = {12, 0, 0, 0}; }},
        {R"({"1_index": 0, "5_markLeft": "99999999999 1 2 3"})", 1, [](CalibMarkConfig&) {}},
        {R"({"1_index": 0, "5_markLeft": 270, "6_markRight": ["1", "2", "3", "4"]})", 1, [](CalibMarkConfig&) {}},
        {R"({"1_index": 0, "a_check": 2, "c_rgbAutoExposure": 1})", 1,
         [](CalibMarkConfig& r) { r.rgbAutoExposure = true; }},
        {R"({"1_index": 0, "a_check": 1, "c_rgbAutoExposure": 0})", 1, [](CalibMarkConfig& r) { r.check = true; }},
        {R"({"1_index": 0, "a_check": true, "c_rgbAutoExposure": "1"})", 1, [](CalibMarkConfig&) {}},
        {R"({"1_index": 0, "0_step_name": 5, "2_height": "200", "3_angleLR": 30.0, "4_angleFB": null})", 1,
         [](CalibMarkConfig&) {}},
        {R"({"1_index": 2, "0_step_name": "标定_0", "2_height": -1, "3_angleLR": -360, "4_angleFB": 30,
             "8_exposure": 300, "b_step": 100, "d_depthAutoExposureMode": 2, "e_rgbMin": 170, "f_rgbMax": 240,
             "g_rgbExposureDefault": 8, "h_rgbInterval": 5, "x_unknown": 1, "9_missing": "a"})",
         1,
         [](CalibMarkConfig& r) {
             // Negative heights and angles such as -1 and -360 are kept as given, with no
             // clamping. The keys x_unknown and 9_missing have no field and are passed over.
             r.index = 2;
             r.name = "标定_0";
             r.height = -1;
             r.angleLR = -360;
             r.angleFB = 30;
             r.exposure = 300;
             r.step = 100;
             r.depthAutoExposureMode = 2;
             r.rgbMin = 170;
             r.rgbMax = 240;
             r.rgbExposureDefault = 8;
             r.rgbInterval = 5;
         }},
        // Elements that add nothing.
        {R"({"0_step_name": "no index", "2_height": 200})", 0, nullptr},
        {R"({"1_index": -1})", 0, nullptr},
        {R"({"1_index": 3.0})", 0, nullptr},
        {R"({"1_index": "3"})", 0, nullptr},
        {R"({"1_index": 4000000000})", 0, nullptr},
        {R"(7)", 0, nullptr},
        {R"("1_index")", 0, nullptr},
        {R"([{"1_index": 1}])", 0, nullptr},
        {R"(null)", 0, nullptr},
    };
    for (const Case& c : cases) {
        // All rows share the assertions below, so the element text is attached to tell which row
        // failed.
        SCOPED_TRACE(c.element);
        // Only an array yields steps, hence the brackets around each element. The row that is
        // itself an array thus becomes a nested one, and its inner object is not picked up.
        const CalibStepPlan plan = parsePlan(std::string("[") + c.element + "]");
        // Has to be fatal: with a wrong count, begin() below could be dereferenced on an empty
        // plan.
        ASSERT_EQ(plan.size(), c.records);
        if (c.records == 1) {
            CalibMarkConfig expected;
            c.expect(expected);
            EXPECT_EQ(plan.begin()->second, expected);
            // The map key has to be the record's own index, since steps are looked up by that key.
            EXPECT_EQ(plan.begin()->first, expected.index);
        }
    }
}

TEST(CalibMarkConfigReading, PlanShapeRules)
{
    // The later of two elements with one index replaces the earlier one.
    CalibStepPlan plan = parsePlan(R"([{"1_index": 3, "0_step_name": "first"}, {"1_index": 1},
                                       {"1_index": 3, "0_step_name": "second"}])");
    // Three elements leave two steps, because both elements with index 3 share one map key.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan.at(3).name, "second");
    EXPECT_EQ(plan.begin()->first, 1); // ordered by index

    // A document that is no array, or an empty one, gives an empty plan, also
    // over a plan that held steps.
    for (const char* text : {"[]", "{}", R"({"1_index": 0})", "42", "null", R"("[]")"}) {
        // The same plan object is reused for each text. The first pass has to clear the two steps
        // left from above, later passes the step put back at the end of the loop. The last text is
        // a JSON string that contains brackets, which does not count as an array.
        SCOPED_TRACE(text);
        CalibMarkConfigLoader::planFromJson(jsonxx::json_variant::from_text(text), plan);
        EXPECT_TRUE(plan.empty());
        // Puts a step back, so that the next text again has something to clear.
        plan[0] = CalibMarkConfig();
    }
}

// Two records, one with distinctive values and one all default, are written to text and read back.
// The text is then searched for its format, because the round trip alone would also pass if writer
// and reader shared a different layout.
TEST(CalibMarkConfigWriting, PlanFileTextHoldsEveryKeyAndReadsBack)
{
    CalibStepPlan plan;
    CalibMarkConfig a;
    // Non-ASCII letters and inner quotes check that the writer escapes the name in a way the
    // reader undoes.
    a.name = "步骤 \"a\"";
    a.index = 7;
    a.height = -1;
    a.angleLR = -360;
    a.angleFB = 30;
    a.markLeft = {125, 375, 40, 40};
    // Values at the edge of the int range have to pass through the mark's text form without
    // overflowing. A gain of 3 also survives the trip, whereas the fractional 1.5 in the reading
    // table did not.
    a.markRight = {-1, 0, 2147483647, -2147483647};
    a.gain = 3;
    a.exposure = 15000;
    a.rgbAutoExposure = true;
    a.depthAutoExposureMode = 2;
    a.check = true;
    a.rgbMin = 1;
    a.rgbMax = 2;
    a.rgbExposureDefault = 3;
    a.rgbInterval = 4;
    a.step = 100;
    // Index 7 is inserted before index 0. The map orders by key, so the default record still comes
    // first in the text.
    plan[a.index] = a;
    CalibMarkConfig b; // all defaults, written before a
    b.index = 0;
    plan[b.index] = b;

    const std::string text = CalibMarkConfigLoader::planFileText(plan);
    EXPECT_EQ(parsePlan(text), plan);

    // Integers for flags, marks as four numbers joined by single spaces, keys
    // in ascending order, four spaces of indentation per level.
    EXPECT_NE(text.find("\"5_markLeft\": \"125 375 40 40\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"a_check\": 1"), std::string::npos);
    EXPECT_NE(text.find("\"c_rgbAutoExposure\": 0"), std::string::npos);
    // Eight spaces are two levels: the array's elements at four, their keys at eight.
    EXPECT_NE(text.find("\n        \"0_step_name\": \"\""), std::string::npos);
    // A flag written as a JSON boolean would show up here. The search works because neither name
    // contains the word.
    EXPECT_EQ(text.find("true"), std::string::npos);
    const std::vector<std::string> keys = {
        "0_step_name", "1_index", "2_height", "3_angleLR", "4_angleFB", "5_markLeft", "6_markRight", "7_gain",
        "8_exposure", "a_check", "b_step", "c_rgbAutoExposure", "d_depthAutoExposureMode", "e_rgbMin", "f_rgbMax",
        "g_rgbExposureDefault", "h_rgbInterval"};
    // The position only moves forward, and that is what proves the order: a key written too early
    // would not be found again after it. It carries over between records, so the second record's
    // first key is sought behind the last key of the first.
    std::size_t at = 0;
    for (int record = 0; record < 2; ++record) {
        for (const std::string& key : keys) {
            const std::size_t found = text.find("\"" + key + "\"", at);
            ASSERT_NE(found, std::string::npos) << key << " of record " << record;
            at = found;
        }
    }
    // The first name key in the text must be one with an empty value, which is the name of the
    // default record.
    EXPECT_EQ(text.find("\"0_step_name\": \"\""), text.find("\"0_step_name\"")); // default record first
}

// Plan codes: 3r, 3r + 1, 3r + 2 are kinds 3, 1, 2 of one device type.
TEST(CalibStepPlanCodes, CodesAndKinds)
{
    // Entry r is the device type of codes 3r to 3r + 2, and the order is not ascending. Code 9
    // gives row 3, so device type 5 with kind 3. Type 6 is absent and therefore has no code.
    const int deviceTypes[16] = {2, 0, 1, 5, 12, 4, 3, 7, 8, 9, 10, 11, 13, 14, 15, 16};
    for (int code = 0; code < 48; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(nl::planCodeDeviceType(code), deviceTypes[code / 3]);
        // Within a row kind 3 comes first. Code 47 has 47 / 3 = 15, device type 16, and 47 % 3 =
        // 2, kind 2. Code 45 has remainder 0 and so is kind 3.
        EXPECT_EQ(nl::planCodeKind(code), code % 3 == 0 ? 3 : code % 3);
        EXPECT_EQ(nl::planCode(deviceTypes[code / 3], nl::planCodeKind(code)), code);
    }
    // Valid codes run from 0 to 47. Values on either side give -1 for both parts, not a type or
    // kind from a neighbouring row.
    for (int code : {-1, 48, 1000}) {
        EXPECT_EQ(nl::planCodeDeviceType(code), -1);
        EXPECT_EQ(nl::planCodeKind(code), -1);
    }
    struct NoCode
    {
        int deviceType;
        int kind;
    };
    // Each pair fails for its own reason: kinds 0 and 4 lie outside 1 to 3, type 6 has no row, and
    // types 17 and -1 do not exist. A kind that were not checked could land on a neighbouring
    // row's code.
    for (const NoCode& c : {NoCode{16, 0}, NoCode{6, 3}, NoCode{17, 3}, NoCode{-1, 1}, NoCode{16, 4}}) {
        EXPECT_EQ(nl::planCode(c.deviceType, c.kind), -1) << c.deviceType << "/" << c.kind;
    }
    // Device type 16 stands in the last row, r = 15, so its codes start at 3 * 15 = 45. The loader
    // tests below rely on these three numbers.
    EXPECT_EQ(nl::planCode(16, 3), 45);
    EXPECT_EQ(nl::planCode(16, 1), 46);
    EXPECT_EQ(nl::planCode(16, 2), 47);
}

TEST(CalibMarkConfigLoader, ConstructionSeedsTheBuiltInPlans)
{
    CalibMarkConfigLoader loader;
    expectBuiltInStore(loader);
    EXPECT_EQ(loader.findPlan(16, 3)->size(), 15u);
    EXPECT_EQ(loader.findPlan(16, 1)->size(), 1u);
    EXPECT_EQ(loader.findPlan(16, 2)->size(), 6u);
    // Both lookups return the same pointer, so a change made through a code is seen through type
    // and kind as well.
    EXPECT_EQ(loader.plan(45), loader.findPlan(16, 3));
    EXPECT_EQ(loader.plan(9), loader.findPlan(5, 3));
    // A valid code without steps gives an empty plan, an unknown code a null pointer. Callers have
    // to tell the two apart before they dereference.
    EXPECT_TRUE(loader.plan(9)->empty());
    EXPECT_EQ(loader.plan(48), nullptr);
    EXPECT_EQ(loader.plan(-1), nullptr);
    EXPECT_EQ(loader.findPlan(17, 3), nullptr);
    EXPECT_EQ(loader.findPlan(16, 4), nullptr);

    // Steps are found by index, not by position. Index 21 exists in a plan of 15 steps, while
    // index 3 does not, so the indices have gaps.
    const CalibMarkConfig* step = loader.findMarkConfig(16, 3, 21);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->name, "kev3_3_1");
    EXPECT_EQ(loader.findMarkConfig(16, 3, 3), nullptr);
    EXPECT_EQ(loader.findMarkConfig(5, 3, 0), nullptr);
    EXPECT_EQ(loader.findMarkConfig(16, 0, 0), nullptr);

    // A reset refills the plans in place.
    const nl::CalibStepPlan* held = loader.findPlan(16, 1);
    // One built-in plan is emptied and, through code 7 (device type 1, kind 1), a plan that should
    // be empty gains a step. The reset has to undo both kinds of change.
    loader.plan(46)->clear();
    (*loader.plan(7))[0] = CalibMarkConfig();
    loader.resetToBuiltIn();
    // The address must not move, or a pointer that a caller took before the reset would dangle.
    EXPECT_EQ(loader.findPlan(16, 1), held);
    expectBuiltInStore(loader);
}

TEST(CalibMarkConfigLoader, UseDefaultTouchesNoFile)
{
    nltest::TempDir temp;
    // The folder is only named, not created, so its absence after the load shows that nothing was
    // written.
    const std::string dir = temp.fileStd("stepInfo");
    // The log capture is one shared instance. Without clearing it, a message from an earlier test
    // could satisfy the check below.
    nltest::LogCapture::instance().clear();
    CalibMarkConfigLoader loader;
    loader.load(dir, true);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[CalibMarkConfigLoader] use default config: true"));
    EXPECT_FALSE(util::fileExists(dir));
    expectBuiltInStore(loader);
}

TEST(CalibMarkConfigLoader, MissingFilesAreWrittenAndReadLater)
{
    nltest::TempDir temp;
    // None of the nested folders exist yet, so load has to create the whole path before it can
    // write the files.
    const std::string dir = temp.fileStd("config/calibration/stepInfo/newConfig");
    nltest::LogCapture::instance().clear();
    CalibMarkConfigLoader loader;
    // On this first load there is nothing to read. The store keeps its built-in plans, and the
    // same plans are written out.
    loader.load(dir, false);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[CalibMarkConfigLoader] use default config: false"));
    expectBuiltInStore(loader);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kPlanFileNames[i]);
        EXPECT_EQ(fileText(dir + kPlanFileNames[i]),
                  CalibMarkConfigLoader::planFileText(builtInPlan(kPlanFileCodes[i])));
        // The temporary file used while writing must be gone once the plan file is in place.
        EXPECT_FALSE(util::fileExists(dir + kPlanFileNames[i] + ".tmp"));
    }

    // A second load reads the files: an edited file shows, and the others
    // yield the same plans.
    CalibStepPlan edited = builtInPlan(46);
    // Only the height changes and the index stays, so the map key still matches the record.
    edited.begin()->second.height = 260;
    ASSERT_TRUE(CalibMarkConfigLoader::writePlanFile(dir + "/tovan_check.json", edited));
    loader.load(dir, false);
    // The edited file replaces the built-in plan of kind 1, which is what code 46 stands for.
    EXPECT_EQ(*loader.findPlan(16, 1), edited);
    EXPECT_EQ(*loader.findPlan(16, 3), builtInPlan(45));

    // Every load starts again from the built-in plans.
    loader.load(dir, true);
    expectBuiltInStore(loader);
}

// Files that are there but cannot be used keep the built-in plan, are logged,
// and are left as they are.
TEST(CalibMarkConfigLoader, UnusableFilesKeepTheBuiltInPlan)
{
    // In order: no bytes, white space only, plain words, an array cut off in the middle, two
    // documents in a row, and a valid array behind a UTF-8 byte order mark. The last one shows
    // that the mark is not skipped.
    const char* const contents[] = {"", "   \n", "not json", "[{\"1_index\": 0,", "[] []", "\xEF\xBB\xBF[]"};
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        // A new folder for each content, because load also writes the two plan files that are
        // missing, and those would otherwise be read on the next pass.
        nltest::TempDir temp;
        const std::string path = temp.fileStd("tovan_prepose.json");
        ASSERT_TRUE(util::writeFileAtomic(path, std::string(content)));
        nltest::LogCapture::instance().clear();
        CalibMarkConfigLoader loader;
        EXPECT_NO_THROW(loader.load(temp.pathStd(), false));
        expectBuiltInStore(loader);
        // The unusable file is not overwritten with the built-in plan, so a faulty hand edit can
        // still be corrected.
        EXPECT_EQ(fileText(path), content);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("not JSON, the built-in plan is used: " + path));
    }

    // Something of the plan file's name that is no file.
    nltest::TempDir temp;
    const std::string path = temp.fileStd("tovan.json");
    // A folder takes the plan file's name. The path exists but cannot be read as a file, which
    // gives a different message from text that is not JSON.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path + "/inner")));
    nltest::LogCapture::instance().clear();
    CalibMarkConfigLoader loader;
    EXPECT_NO_THROW(loader.load(temp.pathStd(), false));
    expectBuiltInStore(loader);
    // The inner folder is still there, so load did not remove or replace what stood in the way.
    EXPECT_TRUE(util::fileExists(path + "/inner"));
    EXPECT_TRUE(
        nltest::LogCapture::instance().contains("cannot read the plan file, the built-in plan is used: " + path));
}

// Documents that parse are taken by the reading rules, also when they hold
// no steps.
TEST(CalibMarkConfigLoader, FilesWithoutStepsGiveEmptyPlans)
{
    // Both texts are valid JSON, so they count as read and replace the built-in plan with an empty
    // one. That is the difference from unparsable text, where the built-in plan stays.
    for (const char* content : {"[]", "{\"1_index\": 0}"}) {
        SCOPED_TRACE(content);
        nltest::TempDir temp;
        ASSERT_TRUE(util::writeFileAtomic(temp.fileStd("tovan_check.json"), std::string(content)));
        CalibMarkConfigLoader loader;
        loader.load(temp.pathStd(), false);
        EXPECT_TRUE(loader.findPlan(16, 1)->empty());
        // The other plans are unaffected by the empty file.
        EXPECT_EQ(*loader.findPlan(16, 3), builtInPlan(45));
    }
}

// A folder that cannot be created or written (the program folder may be read
// only): the built-in plans are used and the failure is logged.
TEST(CalibMarkConfigLoader, UnwritableFolderUsesTheBuiltInPlans)
{
    nltest::TempDir temp;
    // A plain file where a parent folder is needed makes creating the folder fail, whatever rights
    // the test runs with.
    const std::string blocker = temp.fileStd("blocker");
    ASSERT_TRUE(util::writeFileAtomic(blocker, std::string("a file where a folder should be")));
    const std::string dir = blocker + "/stepInfo";
    nltest::LogCapture::instance().clear();
    CalibMarkConfigLoader loader;
    EXPECT_NO_THROW(loader.load(dir, false));
    expectBuiltInStore(loader);
    // One message for each of the three plan files: a failed write does not stop the loader from
    // going on to the next.
    EXPECT_EQ(nltest::LogCapture::instance().count("cannot write the plan file, the built-in plan is used"), 3);
    EXPECT_EQ(fileText(blocker), "a file where a folder should be");
}

// The plan is passed in filled, so each failure can be shown to leave it untouched. Only the
// result Read changes it, and then the old steps are replaced, not merged: one step with index 4
// remains.
TEST(CalibMarkConfigLoader, ReadPlanFileResults)
{
    nltest::TempDir temp;
    CalibStepPlan plan = builtInPlan(46);
    const CalibStepPlan before = plan;
    EXPECT_EQ(CalibMarkConfigLoader::readPlanFile(temp.fileStd("missing.json"), plan),
              CalibMarkConfigLoader::FileRead::NotOpened);
    EXPECT_EQ(plan, before);
    ASSERT_TRUE(util::writeFileAtomic(temp.fileStd("bad.json"), std::string("[{")));
    EXPECT_EQ(CalibMarkConfigLoader::readPlanFile(temp.fileStd("bad.json"), plan),
              CalibMarkConfigLoader::FileRead::NotJson);
    EXPECT_EQ(plan, before);
    ASSERT_TRUE(util::writeFileAtomic(temp.fileStd("good.json"), std::string("[{\"1_index\": 4}]")));
    EXPECT_EQ(CalibMarkConfigLoader::readPlanFile(temp.fileStd("good.json"), plan),
              CalibMarkConfigLoader::FileRead::Read);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan.begin()->first, 4);
}

// For a code of the form digit, M, digit, then N or F, the first three characters are replaced by
// the serial's characters from position 13, and the last letter is kept.
TEST(CalibUnitModelCode, Table)
{
    struct Case
    {
        const char* modelCode;
        const char* serial;
        const char* expected;
    };
    // The serials are split so that the first piece is the 13 characters passed over. "0M1N" with
    // "1M2" behind them gives "1M2N". If only "1M" is left, those two are used and the result is
    // "1MN". If nothing is left, or the serial is shorter, the code comes back unchanged, as do
    // codes of another form, such as those without N or F or in lower case.
    const Case cases[] = {
        {"0M1N", "RFD2019030015" "1M2" "1", "1M2N"},
        {"0M1F", "RFD2019030015" "2M3" "1", "2M3F"},
        {"2M2F", "RFD2019030015" "2M3" "1/Far", "2M3F"},
        {"1M1N", "RFD2019030015" "1M", "1MN"},
        {"0L1", "A2400001T3102" "0L1" "0", "0L1"},
        {"0A6C", "RFD2019030015" "1M2" "1", "0A6C"},
        {"0M1", "RFD2019030015" "1M2" "1", "0M1"},
        {"0m1n", "RFD2019030015" "1M2" "1", "0m1n"},
        {"0M1F", "", "0M1F"},
        {"0M1N", "SHORT", "0M1N"},
        {"0M1N", "RFD2019030015", "0M1N"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nl::unitModelCode(c.modelCode, c.serial), c.expected) << c.modelCode << " / " << c.serial;
    }
}

TEST(CalibCustomMarkSerials, FixedListOfModelZeroA6Units)
{
    // The vector starts with an entry of its own, to show that the call replaces the content and
    // does not append to it.
    std::vector<std::string> serials = {"left over"};
    nl::customMarkSerials(serials);
    ASSERT_FALSE(serials.empty());
    EXPECT_NE(serials.front(), "left over");
    for (std::size_t i = 0; i < serials.size(); ++i) {
        const std::string& serial = serials[i];
        SCOPED_TRACE(serial);
        // Fatal because substr throws when its start lies beyond the end of the string. The model
        // part is at positions 13 to 15, where the model code table above also takes it from.
        ASSERT_EQ(serial.size(), 17u);
        EXPECT_EQ(serial.substr(13, 3), "0A6");
        for (char ch : serial) {
            EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'));
        }
        // Comparing with the earlier entries alone is enough to cover each pair once, so the list
        // holds no duplicates.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(serials[j], serial);
        }
    }
    // A second call into a fresh vector gives the same serials in the same order.
    std::vector<std::string> again;
    nl::customMarkSerials(again);
    EXPECT_EQ(again, serials);
}

TEST(CalibMarkConfigMetaType, TravelsInAVariantByName)
{
    nl::registerCalibMarkConfigMetaType();
    // Registering a second time must do no harm, since more than one caller may ask for it.
    nl::registerCalibMarkConfigMetaType();
    // The lookup is by text, so the name has to match the registered one exactly, namespace
    // included. An unregistered name gives UnknownType.
    const int id = QMetaType::type("nl::CalibMarkConfig");
    ASSERT_NE(id, QMetaType::UnknownType);
    CalibMarkConfig record;
    record.name = "kev3_0_1";
    record.markLeft = {270, 50, 290, 290};
    // Built from the type id and a pointer, the variant makes its own copy of the record. Reading
    // it back as the same type has to give an equal record.
    const QVariant copy(id, &record);
    EXPECT_EQ(copy.value<CalibMarkConfig>(), record);
}
