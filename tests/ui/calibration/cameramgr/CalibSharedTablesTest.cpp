// The calibration tables shared by the run model and the camera manager.

#include "CalibSharedTables.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

TEST(CalibSharedTablesTest, DeviceTypeOfEveryDeviceTypeCode)
{
    struct Row
    {
        int code;
        bool nearSelected;
        int type;
    };
    // The near flag is tried both ways for 0xe0000 alone, which gives 10 with it and 11 without.
    // 0x50000, 0x60000 and 0 have no type of their own and come out as 17.
    const Row rows[] = {
        {0x10000, false, 0},  {0x20000, false, 1},  {0x30000, false, 2},   {0x40000, false, 4},
        {0x70000, false, 14}, {0x90000, false, 5},  {0xa0000, false, 12},  {0xb0000, false, 7},
        {0xc0000, false, 8},  {0xd0000, false, 9},  {0xe0000, true, 10},   {0xe0000, false, 11},
        {0xf0000, true, 13},  {0x100000, false, 15}, {0x200000, true, 16}, {0x50000, false, 17},
        {0x60000, false, 17}, {0, false, 17},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CalibSharedTables::calibDeviceTypeFromCode(row.code, row.nearSelected), row.type)
            << std::hex << row.code << " near " << row.nearSelected;
    }
}

TEST(CalibSharedTablesTest, ModelCodesAndParameterFileLists)
{
    EXPECT_EQ(CalibSharedTables::calibModelCode(16), "0L1");
    EXPECT_EQ(CalibSharedTables::calibModelCode(3), "0A6C");
    // 17, the type of a code without a type of its own, has no model code, and the answer is an
    // empty string.
    EXPECT_EQ(CalibSharedTables::calibModelCode(17), "");

    const std::vector<std::string>& rgb = CalibSharedTables::calibParamFilesRgb();
    const std::vector<std::string>& plain = CalibSharedTables::calibParamFiles();
    ASSERT_EQ(rgb.size(), 9u);
    ASSERT_EQ(plain.size(), 6u);
    // The three-iterator equal reads as many names from rgb as plain has, so the sizes are
    // asserted first. The plain list is the first six of the nine names, in the same order.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), rgb.begin()));
    EXPECT_EQ(rgb.back(), "/Prgb.bin");
}

TEST(CalibSharedTablesTest, ColourCameraByModelAndColourDigit)
{
    struct Row
    {
        const char* serial;
        bool rgb;
    };
    // In TST20240100060L11 the model is the 0L1 at index 13 to 15 and the colour digit the 1 at
    // index 16. TST20240100060L1 stops at index 15.
    const Row rows[] = {
        {"TST20240100060L11", true},
        {"TST20240100060L10", false},
        {"TST20240100060A60", false},
        // Other models have one whatever the digit says; a serial that ends
        // before the digit counts as having one.
        {"TST20240100060A80", true},
        {"TST20240100060L1", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CalibSharedTables::hasRgbCamera(QString::fromLatin1(row.serial)), row.rgb) << row.serial;
    }
}
