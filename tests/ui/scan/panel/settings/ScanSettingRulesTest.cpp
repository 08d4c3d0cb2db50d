/*
 * Checks the rules that decide what the scan settings offer, how the entries are worded and which
 * rows are shown. Parameter tables, either read from the shipped config files or built by
 * makeTable, go through offeredAccuracies, offeredAlignments and offeredObjects, each narrowing
 * the choice by the one before. Patterns, texts and row visibility are checked through functions
 * that take plain numbers. The numbers are easily confused: offeredAlignments takes a scan type as
 * its last argument, while offeredObjects takes an alignment in the same position. One test
 * switches the interface language and has to switch it back.
 */
#include "NaloScanConfig.h"
#include "ScanPanel.h"
#include "ScanSettingRules.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QString>

using namespace scansettings;

namespace {

// A table of the camera manager's form: accuracy -> alignment -> objects.
ParamTable makeTable(const QMap<QString, QMap<QString, QStringList>>& keys)
{
    ParamTable table;
    for (auto acc = keys.cbegin(); acc != keys.cend(); ++acc) {
        // The subscript creates the accuracy entry even when no alignments follow, which is how
        // "fastmode" with an empty map becomes a present but empty entry.
        auto& entry = table[acc.key()];
        for (auto align = acc->cbegin(); align != acc->cend(); ++align) {
            auto& objects = entry[align.key()];
            for (const QString& object : *align) {
                // Only the key counts for what is offered, so a default threshold is enough.
                objects[object] = ScanParamThreshold();
            }
        }
    }
    return table;
}

// The table the camera manager reads for a serial (its reader over the
// shipped data/config files).
ParamTable shippedTable(const char* file, const char* serial)
{
    // The reader fills the table passed to it. Callers first assert that the result is not empty,
    // so a config file that was not found shows up there and not as a wrong list.
    ParamTable table;
    NaloScanConfig::readScanParamThreshold(QStringLiteral("/config/") + QLatin1String(file), QLatin1String(serial),
                                           table);
    return table;
}

// The simulated scanner (model 23) and a far/near scanner (model 20).
constexpr const char* kSimSerial = "SIM20240100010L11";
constexpr const char* kFarNearSerial = "SIM20240100010M11";

} // namespace

TEST(ScanSettingEntries, PatternsFollowTablesAndScanType)
{
    struct Case
    {
        QVector<int> listed;
        int scanType;
        int remembered;
        // What is left of the listed patterns, with the index pointing into this list and not into
        // the listed one. For 0 to 4 under scan type 1, pattern 2 drops out, and the remembered
        // pattern 1 sits at index 1 of {0, 1, 3, 4}.
        QVector<int> items;
        int index;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 1, 1, {0, 1, 3, 4}, 1},
        {{0, 1, 2, 3, 4}, 2, 0, {0, 4}, 0},     // feature scan: no line patterns
        {{0, 1, 2, 3, 4}, 2, 4, {0, 4}, 1},
        {{0, 1, 2, 3, 4}, 2, 1, {0, 4}, 0},     // remembered line pattern absent: first item
        {{1, 2, 3}, 2, 0, {}, -1},              // nothing offered
        {{0, 3}, 1, 1, {0, 3}, 0},              // single-line table is never offered
        {{2, 4}, 1, 4, {4}, 0},
    };
    for (const Case& c : cases) {
        const PatternChoice choice = choosePattern(c.listed, c.scanType, c.remembered);
        EXPECT_EQ(choice.items, c.items) << c.scanType << " " << c.remembered;
        EXPECT_EQ(choice.index, c.index) << c.scanType << " " << c.remembered;
        // The remembered pattern becomes current even when it is not offered.
        EXPECT_EQ(choice.pattern, c.remembered);
    }
}

TEST(ScanSettingEntries, ShippedTablesOfTheSimulatedScanner)
{
    const ParamTable surface = shippedTable("param.json", kSimSerial);
    const ParamTable turntable = shippedTable("auto_turntable_param.json", kSimSerial);
    ASSERT_FALSE(surface.isEmpty()) << "config/param.json beside the test program";
    ASSERT_FALSE(turntable.isEmpty());

    // The order is part of the expectation: it is the order of the entries, 1 before 0, with 2
    // last where a table has it.
    EXPECT_EQ(offeredAccuracies(surface), (QVector<int>{1, 0}));
    // Scan type 1: marker and framework alignment; scan type 2: feature only.
    EXPECT_EQ(offeredAlignments(surface, 1, 1), (QVector<int>{1, 2}));
    EXPECT_EQ(offeredAlignments(surface, 0, 2), (QVector<int>{0}));
    // The turntable table has no framework entry.
    EXPECT_EQ(offeredAlignments(turntable, 1, 1), (QVector<int>{1}));
    // Nine objects in display order, which is not numeric. The arguments after the table are
    // accuracy, alignment, model and the far/near state, with -1 where there is none.
    EXPECT_EQ(offeredObjects(surface, 1, 1, 23, -1), (QVector<int>{0, 4, 1, 2, 3, 6, 5, 7, 8}));
    EXPECT_EQ(offeredObjects(surface, 0, 2, 23, -1), (QVector<int>{0, 4, 1, 2, 3, 6, 5, 7, 8}));
}

TEST(ScanSettingEntries, FarNearScannerObjectsFollowItsCamera)
{
    const ParamTable surface = shippedTable("param.json", kFarNearSerial);
    ASSERT_FALSE(surface.isEmpty());
    EXPECT_EQ(offeredAccuracies(surface), (QVector<int>{1, 0, 2}));
    // The list of the simulated scanner without objects 7 and 8.
    const QVector<int> seven{0, 4, 1, 2, 3, 6, 5};
    EXPECT_EQ(offeredObjects(surface, 1, 1, kFarNearModel, 0), seven);
    EXPECT_EQ(offeredObjects(surface, 2, 0, kFarNearModel, 1), seven);
    // The far/near state could not be read: keys without suffix, none match.
    EXPECT_EQ(offeredObjects(surface, 1, 1, kFarNearModel, -1), (QVector<int>{0}));

    // Far and near entries differ: only what the camera's entry has.
    const ParamTable partial = makeTable({{"fastmode", {{"marker", {"general_far", "dark_near", "face_near",
                                                                     "tovan_dark_near", "tovan_reflect"}}}}});
    // The state picks the key suffix: 0 looks for "_far" and finds only general_far, 1 looks for
    // "_near" and finds dark_near and face_near, giving 4 and 1.
    EXPECT_EQ(offeredObjects(partial, 0, 1, kFarNearModel, 0), (QVector<int>{0}));
    EXPECT_EQ(offeredObjects(partial, 0, 1, kFarNearModel, 1), (QVector<int>{4, 1}));
    // Any other model reads the plain keys.
    EXPECT_EQ(offeredObjects(partial, 0, 1, 23, 1), (QVector<int>{8}));
}

TEST(ScanSettingEntries, TablesWithGaps)
{
    // The mode names stand for accuracy 2, 0 and 1 in this order; "marker", "feature" and
    // "globalMarker" are alignments 1, 0 and 2.
    const ParamTable table = makeTable({
        {"highSpeedmode", {{"marker", {"body", "general"}}}},
        {"fastmode", {}},
        {"accuracymode", {{"feature", {"large"}}, {"globalMarker", {"head"}}}},
    });
    EXPECT_EQ(offeredAccuracies(table), (QVector<int>{1, 0, 2}));
    EXPECT_TRUE(offeredAccuracies(ParamTable()).isEmpty());

    struct Case
    {
        int accuracy;
        int scanType;
        QVector<int> alignments;
    };
    const Case cases[] = {
        {2, 1, {1}},
        {2, 2, {}},       // feature scan without a feature entry: nothing
        {0, 1, {1, 2}},   // an empty entry offers all of its scan type
        {0, 2, {0}},
        {1, 1, {2}},
        {1, 2, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offeredAlignments(table, c.accuracy, c.scanType), c.alignments) << c.accuracy << " " << c.scanType;
    }
    // The table lists body before general, yet 0 comes before 3: the result follows the fixed
    // display order, not the table.
    EXPECT_EQ(offeredObjects(table, 2, 1, 23, -1), (QVector<int>{0, 3}));
    // Alignment 2 reads the "globalMarker" entry, whose "head" is object 2; alignment 0 below
    // reads "feature", whose "large" is object 5.
    EXPECT_EQ(offeredObjects(table, 1, 2, 23, -1), (QVector<int>{2}));
    EXPECT_EQ(offeredObjects(table, 1, 0, 23, -1), (QVector<int>{5}));
    EXPECT_EQ(offeredObjects(table, 1, 1, 23, -1), (QVector<int>{0})); // nothing matches: ordinary object
}

TEST(ScanSettingEntries, TextsFollowDataAndModel)
{
    struct Case
    {
        int accuracy;
        int model;
        const char* text;
    };
    // The model changes the wording of two accuracies. Model 16 shows accuracy 1 with the text of
    // accuracy 0, and the frame rate named for accuracy 2 is 16 for models 3, 19 and 21, 15 for
    // model 20 and 18 for models 16 and 23.
    const Case cases[] = {
        {1, 23, "高精度"}, {0, 23, "标准精度"}, {2, 23, "高速(18fps)"},
        {1, 16, "标准精度"}, {0, 16, "标准精度"}, {2, 16, "高速(18fps)"},
        {2, 3, "高速(16 fps)"}, {2, 19, "高速(16 fps)"}, {2, 21, "高速(16 fps)"}, {2, 20, "高速(15 fps)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accuracyText(c.accuracy, c.model), QString::fromUtf8(c.text)) << c.accuracy << " " << c.model;
    }
    EXPECT_EQ(objectText(6), QStringLiteral("人体（快速）"));
    EXPECT_EQ(objectText(4), QStringLiteral("深/黑色物体"));

    // Every entry text has its English form.
    ASSERT_TRUE(nltest::useEnglish(true));
    QStringList texts;
    // Pattern 2 is left out because choosePattern never offers it.
    for (int p : {0, 1, 3, 4}) {
        texts << patternText(p);
    }
    for (int a : {0, 1, 2}) {
        texts << alignmentText(a);
        // One model for each wording of the accuracies, so the different frame rates and model
        // 16's special text are covered.
        for (int model : {3, 16, 20, 23}) {
            texts << accuracyText(a, model);
        }
    }
    for (int o = 0; o <= 8; ++o) {
        texts << objectText(o);
    }
    texts << ScanPanel::restoreFailureText({QStringLiteral("scan_texture")});
    // The texts are already collected as strings, so the language can go back before they are
    // checked and later tests do not run in English.
    nltest::useEnglish(false);
    for (const QString& text : texts) {
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(nltest::hasHan(text)) << text.toStdString();
    }
}

TEST(ScanSettingRows, VisibilityByDeviceAndPattern)
{
    using L = ButtonLook;
    struct Case
    {
        int deviceType;
        int pattern;
        int registState;
        bool colour, colourFromTurntable, plane, spacing;
        ButtonLook buttons;
    };
    // On the own device type the rows follow the pattern: colour appears only with pattern 4,
    // point spacing only with pattern 1, and plane removal with 0 and 4. The other device type
    // shows colour and plane removal for each pattern tried, and pattern 1 leaves its buttons as
    // they are.
    const Case cases[] = {
        {kOwnDeviceType, 0, 1, false, false, true, false, L::ArrowNarrow},
        {kOwnDeviceType, 1, 1, false, false, false, true, L::NoArrowWide},
        {kOwnDeviceType, 3, 2, false, false, false, false, L::NoArrowWide}, // new framework set: no spacing
        {kOwnDeviceType, 4, 1, true, true, true, false, L::NoArrowWide},
        {0xE0000, 0, 1, true, false, true, false, L::ArrowNarrow},
        {0xE0000, 1, 1, true, false, true, false, L::Keep},
        {0xE0000, 4, 3, true, false, true, false, L::NoArrowWide},
    };
    for (const Case& c : cases) {
        const RowVisibility rows = rowVisibility(c.deviceType, c.pattern, c.registState);
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceType << std::dec << " pattern " << c.pattern);
        EXPECT_EQ(rows.colourRow, c.colour);
        // The row and the forced switch-off go together: where the colour row is hidden, colour
        // must be off as well.
        EXPECT_EQ(rows.colourOff, !c.colour);
        EXPECT_EQ(rows.colourFromTurntable, c.colourFromTurntable);
        EXPECT_EQ(rows.planeRemoval, c.plane);
        EXPECT_EQ(rows.pointSpacing, c.spacing);
        EXPECT_EQ(rows.buttons, c.buttons);
    }
    // The argument is the scan type. Type 2 offers at most alignment 0 in the tables above, which
    // leaves nothing to choose between.
    EXPECT_TRUE(alignmentBlockVisible(1));
    EXPECT_FALSE(alignmentBlockVisible(2));
}
