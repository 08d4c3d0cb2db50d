#include "UtilModel.h"

#include <gtest/gtest.h>

namespace {

struct ModelCase
{
    const char* serial;
    int index;
    const char* name;
};

// Characters 13 to 15 hold the model code; the prefix is filler.
const ModelCase kCases[] = {
    {"", 24, ""},
    {"ABCDEFGHIJKLM2A8", 15, "KEV3"},
    {"ABCDEFGHIJKLM0A4", 1, "KEV2"},
    {"ABCDEFGHIJKLM9M9", 13, "DUNLA"},   // any other "M" code
    {"ABCDEFGHIJKLM1M2", 20, "QUENDA PRO"},
    {"ABCDEFGHIJKLM0M1", 20, "QUENDA"},  // companion codes come before the "M" rule
    {"ABCDEFGHIJKLMXD2", 11, "PELTRIGON20"},
    {"ABCDEFGHIJKLMXD", 24, ""},         // 15 characters: "D" alone is not a rule
    {"ABCDEFGHIJKLM0a3", 24, ""},        // codes are case-sensitive
    {"ABCDEFGHIJKLM0L1", 23, "Tovani"},
    {"ABCDEFGHIJKLM1H4", 21, "BOLTERWYN2_PRO"},
    {"ABCDEFGHIJKLM0K0", 17, "TRACKER"},
    {"SHORT", 24, ""},                   // shorter than the code: nothing read past its end
    {"ABCDEFGHIJKLM0A", 24, ""},
};

TEST(UtilModelTest, ModelIndexAndNameFromSerial)
{
    for (const ModelCase& c : kCases) {
        EXPECT_EQ(util::modelIndexFromSerial(c.serial), c.index) << c.serial;
        EXPECT_EQ(util::modelNameFromSerial(c.serial), c.name) << c.serial;
    }
}

} // namespace
