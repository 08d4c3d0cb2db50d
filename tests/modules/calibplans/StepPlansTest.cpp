// The built-in step plans of the laser scanner and the plan files shipped
// beside the program.
#include "CalibMarkConfig.h"
#include "CalibStepPlans.h"
#include "TestSupport.h"
#include "jsonxx.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <array>
#include <string>

using nl::CalibMarkConfig;
using nl::CalibMarkConfigLoader;
using nl::CalibStepPlan;

namespace {

// The plan starts empty, so what a caller compares comes from the text alone. The code must be one
// that has a text: builtInStepPlanText returns null for others such as 48, and the callers here
// pass only 45, 46 and 47.
CalibStepPlan parseBuiltIn(int code)
{
    CalibStepPlan plan;
    CalibMarkConfigLoader::planFromJson(jsonxx::json_variant::from_text(nl::builtInStepPlanText(code)), plan);
    return plan;
}

// Holds what differs between records; laserRecord adds the rest. Rows are brace-initialised by
// position, so swapping two int members would still compile and silently shift the expected
// numbers.
struct PlanRow
{
    const char* name;
    // Also the key under which expectRows looks the record up in the plan.
    int index;
    int height;
    int angleLR;
    int angleFB;
    // One set of four numbers serves both sides: laserRecord copies it to markLeft and markRight.
    std::array<int, 4> mark;
    bool check;
    int step;
};

// The record of a row with what every record of these plans shares.
CalibMarkConfig laserRecord(const PlanRow& row)
{
    // Fields not set below, such as rgbAutoExposure and depthAutoExposureMode, keep the values of
    // a new CalibMarkConfig. The check plan's test sets those two itself.
    CalibMarkConfig r;
    r.name = row.name;
    r.index = row.index;
    r.height = row.height;
    r.angleLR = row.angleLR;
    r.angleFB = row.angleFB;
    r.markLeft = row.mark;
    r.markRight = row.mark;
    r.gain = 1;
    r.exposure = 300;
    r.check = row.check;
    r.step = row.step;
    r.rgbMin = 150;
    r.rgbMax = 220;
    r.rgbExposureDefault = 0;
    r.rgbInterval = 2;
    return r;
}

// Looks records up by index, not by position. With equal sizes and distinct indexes in the rows, a
// surplus record cannot go unnoticed. A failed ASSERT leaves only this helper; the calling test
// runs on.
void expectRows(const CalibStepPlan& plan, const PlanRow* rows, std::size_t count)
{
    ASSERT_EQ(plan.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        auto found = plan.find(rows[i].index);
        // Must stop here on a missing index, because the next line dereferences the iterator.
        ASSERT_NE(found, plan.end());
        EXPECT_EQ(found->second, laserRecord(rows[i]));
    }
}

} // namespace

TEST(CalibBuiltInPlans, TextsOfTheCodes)
{
    // The two codes just outside the range 0 to 47.
    for (int code : {-1, 48}) {
        EXPECT_EQ(nl::builtInStepPlanText(code), nullptr) << code;
    }
    for (int code = 0; code < 48; ++code) {
        // Within the loop this means 9, 10, 11 and 45, 46, 47.
        const bool carried = (code >= 9 && code <= 11) || code >= 45;
        const char* text = nl::builtInStepPlanText(code);
        EXPECT_EQ(text != nullptr, carried) << code;
        if (text != nullptr) {
            EXPECT_EQ(text[0], '\n') << code;
            EXPECT_TRUE(jsonxx::json_variant::from_text(text).is_array()) << code;
        }
    }
    for (int code = 45; code < 48; ++code) {
        // Compares addresses, not characters: code 45 must return the very text of code 9, 46 that
        // of 10 and 47 that of 11.
        EXPECT_EQ(nl::builtInStepPlanText(code), nl::builtInStepPlanText(code - 36)) << code;
    }
    // The three texts differ.
    EXPECT_NE(nl::builtInStepPlanText(45), nl::builtInStepPlanText(46));
    EXPECT_NE(nl::builtInStepPlanText(46), nl::builtInStepPlanText(47));
}

TEST(CalibBuiltInPlans, CalibrationPlanOfTheLaserScanner)
{
    // Five groups of three, each at heights 200, 250 and 300, with gaps between the indexes of the
    // groups. The number in a name is not the step: the kev3_3 rows are step 2 and the kev3_2 rows
    // step 3. Only step 0 has check set.
    const PlanRow rows[] = {
        {"kev3_0_1", 0, 200, 0, 0, {270, 50, 290, 290}, true, 0},
        {"kev3_0_2", 1, 250, 0, 0, {260, 80, 230, 230}, true, 0},
        {"kev3_0_3", 2, 300, 0, 0, {240, 100, 190, 190}, true, 0},
        {"kev3_1_1", 10, 200, 30, 0, {240, 60, 270, 270}, false, 1},
        {"kev3_1_2", 11, 250, 30, 0, {250, 90, 220, 220}, false, 1},
        {"kev3_1_3", 12, 300, 30, 0, {220, 100, 180, 180}, false, 1},
        {"kev3_3_1", 21, 200, 0, 30, {280, 80, 270, 270}, false, 2},
        {"kev3_3_2", 22, 250, 0, 30, {250, 90, 220, 220}, false, 2},
        {"kev3_3_3", 23, 300, 0, 30, {230, 100, 190, 190}, false, 2},
        {"kev3_2_1", 31, 200, -30, 0, {220, 50, 300, 300}, false, 3},
        {"kev3_2_2", 32, 250, -30, 0, {200, 80, 230, 230}, false, 3},
        {"kev3_2_3", 33, 300, -30, 0, {260, 100, 185, 185}, false, 3},
        {"kev3_4_1", 41, 200, 0, -30, {250, 60, 280, 280}, false, 4},
        {"kev3_4_2", 42, 250, 0, -30, {260, 120, 215, 215}, false, 4},
        {"kev3_4_3", 43, 300, 0, -30, {280, 140, 190, 190}, false, 4},
    };
    expectRows(parseBuiltIn(45), rows, std::size(rows));

    // The text lists the steps in the plan's order, group by group.
    const std::string text = nl::builtInStepPlanText(45);
    std::size_t at = 0;
    for (const PlanRow& row : rows) {
        // Each search starts at the previous hit, so a name standing too early in the text is not
        // found. The quotes keep kev3_0_1 from matching inside a longer name.
        const std::size_t found = text.find(std::string("\"") + row.name + "\"", at);
        ASSERT_NE(found, std::string::npos) << row.name;
        at = found;
    }
}

TEST(CalibBuiltInPlans, CheckAndPreposePlansOfTheLaserScanner)
{
    const PlanRow check[] = {{"kev3_check_0_0", 0, 250, 0, 0, {260, 80, 230, 230}, true, 100}};
    const CalibStepPlan checkPlan = parseBuiltIn(46);
    ASSERT_EQ(checkPlan.size(), 1u);
    // Starts from the shared record, then turns on the two automatic exposure settings that
    // laserRecord leaves alone.
    CalibMarkConfig expected = laserRecord(check[0]);
    expected.rgbAutoExposure = true;
    expected.depthAutoExposureMode = 2;
    EXPECT_EQ(checkPlan.begin()->second, expected);

    // Only name, index and mark vary here. Some names also occur in the calibration plan with
    // other marks, so a name alone does not identify a record.
    const PlanRow prepose[] = {
        {"kev3_0_1", 0, -1, -360, -360, {240, 100, 190, 190}, false, 0},
        {"kev3_0_2", 1, -1, -360, -360, {340, 70, 270, 270}, false, 0},
        {"kev3_0_3", 2, -1, -360, -360, {200, 80, 230, 230}, false, 0},
        {"kev3_0_4", 3, -1, -360, -360, {250, 60, 280, 280}, false, 0},
        {"kev3_0_5", 4, -1, -360, -360, {220, 50, 220, 220}, false, 0},
        {"kev3_0_6", 5, -1, -360, -360, {280, 140, 190, 190}, false, 0},
    };
    expectRows(parseBuiltIn(47), prepose, std::size(prepose));
}

// The plan files shipped for the laser scanner in each folder the loader
// reads equal the built-in plans byte for byte (the text the loader writes),
// in the sources and beside the program.
TEST(CalibBuiltInPlans, ShippedPlanFilesEqualTheBuiltInPlans)
{
    // canonicalPath gives an empty string if the folder does not exist; the paths below would then
    // start at the root and the reads fail.
    const QString sourceRoot = QDir(nltest::dataDir() + "/../../data/config").canonicalPath();
    const QString programRoot = QCoreApplication::applicationDirPath() + "/config";
    // The empty entry is stepInfo itself. Two roots, four folders and three files make 24
    // comparisons.
    const char* const folders[] = {"", "/HighResolution", "/newConfig", "/newConfig/HighResolution"};
    struct File
    {
        const char* name;
        int code;
    };
    const File files[] = {{"/tovan.json", 45}, {"/tovan_check.json", 46}, {"/tovan_prepose.json", 47}};
    for (const QString& root : {sourceRoot, programRoot}) {
        for (const char* folder : folders) {
            for (const File& file : files) {
                const QString path = root + "/calibration/stepInfo" + folder + file.name;
                SCOPED_TRACE(path.toStdString());
                // The expected text is the built-in plan parsed and written again, so a shipped
                // file must match the layout planFileText produces, not the layout of the built-in
                // text.
                const std::string expected = CalibMarkConfigLoader::planFileText(parseBuiltIn(file.code));
                EXPECT_EQ(nltest::readAll(path).toStdString(), expected);

                CalibStepPlan read;
                EXPECT_EQ(CalibMarkConfigLoader::readPlanFile(path.toStdString(), read),
                          CalibMarkConfigLoader::FileRead::Read);
                EXPECT_EQ(read, parseBuiltIn(file.code));
            }
        }
    }
}
