/*
 * Checks planRestore, which turns the stored text properties of a sub-project into a plan for
 * setting up the scan panel again. Each case starts from baseProperties, applies its own changes,
 * adds the current scan type and, in the first test, the device type, and compares the resulting
 * plan. The plan says whether to switch the scan type, what to select, and which registration
 * state and colour setting follow. The first test covers plans that succeed, the second those that
 * fail as a whole and list the properties at fault.
 */
#include "ScanSettingRestore.h"

#include <gtest/gtest.h>

using namespace scansettings;

namespace {

// The three characters in the middle are what differs between the scanner models of the table.
// "0L1" gives SIM20240100010L11, and "0A7" gives the serial used for the model 14 cases.
std::string serialOf(const char* code)
{
    return std::string("SIM2024010001") + code + "1";
}

// A sub-project made with the simulated scanner: marker alignment, pattern
// "1", accuracy 1, object 0, colour on.
std::map<int, std::string> baseProperties()
{
    // Returned by value, so the changes of one case cannot leak into the next.
    return {
        {propid::kAlignment, "1"},  {propid::kPattern, "1"},        {propid::kAccuracy, "1"},
        {propid::kObject, "0"},     {propid::kScannerName, serialOf("0L1")}, {propid::kTexture, "1"},
        {propid::kRotateState, "0"}, {propid::kParamIndex, "2"},
    };
}

} // namespace

TEST(ScanSettingRestore, PlanTable)
{
    struct Case
    {
        const char* name;
        std::map<int, std::string> changes; // "" removes the property
        int scanType;
        int deviceType;
        // expected
        int newScanType;
        int rememberedPattern;
        int accuracy, alignment, object; // -1: not selected
        int registState;
        bool framework;
        bool colour;
    };
    // The pattern text "3,1" is remembered as 3, its leading number. Kinds 5 and 6 lead to
    // registration states 3 and 2, while kind 7 counts only on the companion device type, where it
    // also turns the stored alignment 1 into 2. The model corrections depend on accuracy,
    // alignment and object together: model 14 with accuracy 0 and object 6 becomes accuracy 2 and
    // object 3, yet object 4 leaves both as stored.
    const Case cases[] = {
        {"as stored", {}, 1, 0, 0, 0, 1, 1, 0, 0, false, true},
        {"marker scan into feature type", {{propid::kPattern, "3,1"}}, 2, 0, 1, 3, 1, 1, 0, 0, false, true},
        {"feature scan into marker type", {{propid::kAlignment, "0"}, {propid::kPattern, "4"}}, 1, 0, 2, 4, 1, 0, 0,
         0, false, true},
        {"feature scan in feature type", {{propid::kAlignment, "0"}}, 2, 0, 0, 0, 1, 0, 0, 0, false, true},
        {"framework alignment keeps scan type", {{propid::kAlignment, "2"}}, 2, 0, 0, 0, 1, 2, 0, 0, true, true},
        {"framework with kind 5", {{propid::kAlignment, "2"}, {propid::kKind, "5"}}, 1, 0, 0, 0, 1, 2, 0, 3, true,
         true},
        {"framework with kind 6", {{propid::kAlignment, "2"}, {propid::kKind, "6"}}, 1, 0, 0, 0, 1, 2, 0, 2, true,
         true},
        {"companion scanner, kind 7", {{propid::kKind, "7"}}, 1, kCompanionDeviceType, 0, 0, 1, 2, 0, 2, true, true},
        {"kind 7 on another scanner", {{propid::kKind, "7"}}, 1, 0x200000, 0, 0, 1, 1, 0, 0, false, true},
        {"no scan_mode", {{propid::kAlignment, ""}}, 1, 0, 0, 0, 1, -1, 0, 0, false, true},
        {"colour off", {{propid::kTexture, "0"}}, 1, 0, 0, 0, 1, 1, 0, 0, false, false},
        {"leading blanks and trailing text", {{propid::kAccuracy, " 2x"}, {propid::kObject, "+3"}}, 1, 0, 0, 0, 2, 1,
         3, 0, false, true},
        // Model corrections.
        {"model 14, object 6", {{propid::kScannerName, serialOf("0A7")}, {propid::kAccuracy, "0"},
                                {propid::kAlignment, "0"}, {propid::kObject, "6"}}, 2, 0, 0, 0, 2, 0, 3, 0, false, true},
        {"model 14, object 5", {{propid::kScannerName, serialOf("0A7")}, {propid::kAccuracy, "0"},
                                {propid::kAlignment, "0"}, {propid::kObject, "5"}}, 2, 0, 0, 0, 2, 0, 5, 0, false, true},
        {"model 14, object 4", {{propid::kScannerName, serialOf("0A7")}, {propid::kAccuracy, "0"},
                                {propid::kAlignment, "0"}, {propid::kObject, "4"}}, 2, 0, 0, 0, 0, 0, 4, 0, false, true},
        {"model 15, accuracy 1, body", {{propid::kScannerName, serialOf("0A8")}, {propid::kAlignment, "0"},
                                        {propid::kObject, "3"}}, 2, 0, 0, 0, 1, 0, 1, 0, false, true},
        {"model 16, accuracy 0, body", {{propid::kScannerName, serialOf("0A9")}, {propid::kAccuracy, "0"},
                                        {propid::kAlignment, "0"}, {propid::kObject, "3"}}, 2, 0, 0, 0, 2, 0, 3, 0,
         false, true},
        {"model 22, accuracy 1, body", {{propid::kScannerName, serialOf("3A8")}, {propid::kAlignment, "0"},
                                        {propid::kObject, "3"}}, 2, 0, 0, 0, 1, 0, 1, 0, false, true},
        {"model 22, marker alignment", {{propid::kScannerName, serialOf("3A8")}, {propid::kObject, "3"}}, 1, 0, 0, 0,
         1, 1, 3, 0, false, true},
        {"model 23, accuracy 1, body", {{propid::kAlignment, "0"}, {propid::kObject, "3"}}, 2, 0, 0, 0, 1, 0, 3, 0,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreInput input;
        input.properties = baseProperties();
        for (const auto& change : c.changes) {
            // An empty text is the table's mark for removal, so a property that is present but
            // empty cannot be expressed by a case.
            if (change.second.empty()) {
                input.properties.erase(change.first);
            } else {
                input.properties[change.first] = change.second;
            }
        }
        // The input carries the presence of the kind as a flag of its own, which has to agree with
        // the property map.
        input.hasKind = input.properties.count(propid::kKind) != 0;
        input.scanType = c.scanType;
        input.deviceType = c.deviceType;
        const RestorePlan plan = planRestore(input);
        // A failed plan ends the test here, because its remaining fields would say nothing about
        // the case.
        ASSERT_TRUE(plan.ok) << plan.missing.join(',').toStdString();
        EXPECT_EQ(plan.newScanType, c.newScanType);
        // The remembered pattern matters only together with a switch of the scan type, so it is
        // not compared when none is planned.
        if (c.newScanType != 0) {
            EXPECT_EQ(plan.rememberedPattern, c.rememberedPattern);
        }
        // An unselected value is folded to -1, so whatever number the plan holds for it does not
        // matter. The case without scan_mode relies on this for alignment: the plan is still ok.
        EXPECT_EQ(plan.selectAccuracy ? plan.accuracy : -1, c.accuracy);
        EXPECT_EQ(plan.selectAlignment ? plan.alignment : -1, c.alignment);
        EXPECT_EQ(plan.selectObject ? plan.object : -1, c.object);
        EXPECT_EQ(plan.registState, c.registState);
        EXPECT_EQ(plan.frameworkScan, c.framework);
        EXPECT_EQ(plan.colour, c.colour);
        // These two pass through as text, unchanged from baseProperties.
        EXPECT_EQ(plan.rotateState, "0");
        EXPECT_EQ(plan.paramIndex, "2");
    }
}

// A property the restore needs that is missing or not a number fails the
// whole restore (nothing of it may be applied) and names what was wrong.
TEST(ScanSettingRestore, MissingOrBadPropertyFails)
{
    struct Case
    {
        std::map<int, std::string> changes;
        // Holds property names, not ids, and the comparison includes their order: accuracy comes
        // before texture when both are wrong.
        QStringList missing;
    };
    // The long number consists of digits only but does not fit a 32-bit int, so it must be refused
    // like "abc" and not be cut to some other value.
    const Case cases[] = {
        {{{propid::kAccuracy, ""}}, {"scan_accuracy"}},
        {{{propid::kTexture, ""}}, {"scan_texture"}},
        {{{propid::kObject, "abc"}}, {"scan_object"}},
        {{{propid::kAccuracy, "99999999999"}}, {"scan_accuracy"}},
        {{{propid::kAccuracy, ""}, {propid::kTexture, "-"}}, {"scan_accuracy", "scan_texture"}},
    };
    for (const Case& c : cases) {
        RestoreInput input;
        input.properties = baseProperties();
        input.scanType = 2; // a complete restore would switch the scan type
        for (const auto& change : c.changes) {
            if (change.second.empty()) {
                input.properties.erase(change.first);
            } else {
                input.properties[change.first] = change.second;
            }
        }
        const RestorePlan plan = planRestore(input);
        EXPECT_FALSE(plan.ok);
        EXPECT_EQ(plan.missing, c.missing);
        // The base properties have alignment 1, which under scan type 2 would otherwise plan a
        // switch to type 1. A failed plan must not carry that over.
        EXPECT_EQ(plan.newScanType, 0);
    }
}
