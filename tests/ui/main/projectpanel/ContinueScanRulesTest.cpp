/*
 * Checks the rules that decide whether a scan may be continued with the connected scanner: reading
 * a parameter index, listing the parameter files to compare, and deciding from digests and
 * serials. The rules are plain functions of their arguments, so each test feeds a table of inputs
 * and needs neither a scanner nor a project.
 */
#include "ContinueScanRules.h"

#include <gtest/gtest.h>

namespace continuescan_test {

using continuescan::Decision;

TEST(ContinueScanRules, ParamIndexIsAStrictWholeNumber)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"0", true, 0},   {"3", true, 3},    {"-1", true, -1}, {"", false, 7},
                          {"2a", false, 7}, {"1.5", false, 7}, {"x", false, 7}};
    for (const Case& c : cases) {
        // 7 is none of the numbers in the table, so finding it afterwards shows that a refused
        // text leaves the output untouched. A text is taken whole or not at all: "2a" does not
        // give 2.
        int value = 7;
        EXPECT_EQ(continuescan::parseParamIndex(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// The first folder is "param" without a number and later ones count from 1, so a count of 3 gives
// param, param1 and param2. Counts 0 and 1 both give the first file alone, and a negative count
// gives none.
TEST(ContinueScanRules, ReferenceFilesFollowTheParameterCount)
{
    const QString d = QStringLiteral("/p/data/g");
    const QString p0 = d + "/param/Pl.bin";
    struct Case
    {
        int count;
        QStringList files;
    };
    const Case cases[] = {
        {-1, {}},
        {0, {p0}},
        {1, {p0}},
        {3, {p0, d + "/param1/Pl.bin", d + "/param2/Pl.bin"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(continuescan::referenceParamFiles(d, c.count), c.files) << c.count;
    }
    // A count from a damaged project file stays bounded.
    const QStringList many = continuescan::referenceParamFiles(d, 2000000000);
    ASSERT_EQ(many.size(), continuescan::kMaxParamFolders);
    // The unnumbered first folder takes one place, so a list of kMaxParamFolders files ends at
    // that number less one.
    EXPECT_EQ(many.last(), d + QStringLiteral("/param%1/Pl.bin").arg(continuescan::kMaxParamFolders - 1));
    // No scanner folder names no file (never one in the working folder).
    EXPECT_EQ(continuescan::connectedParamFile(QString()), QString());
    EXPECT_EQ(continuescan::connectedParamFile(QStringLiteral("/cam")), QStringLiteral("/cam/Pl.bin"));
}

// The rows fix an order of precedence. Without a scanner the answer is NoScanner whatever else
// matches; then equal serials of the companion series allow the scan even if no digest fits;
// otherwise one of the reference digests must equal the connected one.
TEST(ContinueScanRules, DecisionFromDigestsSeriesAndSerials)
{
    // "1M1" is a model of the companion series; "0A8" is not.
    const QString companion = QStringLiteral("TST20240100061M11");
    const QString otherCompanion = QStringLiteral("TST20240100071M11");
    const QString other = QStringLiteral("TST20240100010A81");
    struct Case
    {
        const char* what;
        bool connected;
        // One digest per reference copy; a match with any of them is enough, as the row with "c"
        // in third place shows.
        QStringList references;
        QString connectedDigest;
        QString recorded;
        QString connectedSerial;
        Decision expected;
    };
    const Case cases[] = {
        {"first copy matches", true, {"a", "b"}, "a", other, other, Decision::Allowed},
        {"only the third copy matches", true, {"a", "b", "c"}, "c", other, QString(), Decision::Allowed},
        {"no copy matches", true, {"a", "b"}, "z", other, other, Decision::Refused},
        {"both digests empty", true, {""}, "", other, other, Decision::Refused},
        {"empty copy, other digest", true, {""}, "a", other, other, Decision::Refused},
        {"no copies at all", true, {}, "a", other, other, Decision::Refused},
        {"companion serial equal", true, {"a"}, "z", companion, companion, Decision::Allowed},
        {"companion serial, both digests empty", true, {""}, "", companion, companion, Decision::Allowed},
        {"companion serial differs", true, {"a"}, "z", companion, otherCompanion, Decision::Refused},
        {"other series, same serial", true, {"a"}, "z", other, other, Decision::Refused},
        {"no serial recorded", true, {"a"}, "z", QString(), QString(), Decision::Refused},
        {"no scanner, digests match", false, {"a"}, "a", other, other, Decision::NoScanner},
        {"no scanner, both digests empty", false, {""}, "", other, QString(), Decision::NoScanner},
        {"no scanner, companion", false, {"a"}, "z", companion, companion, Decision::NoScanner},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so no field carries over from the row before.
        continuescan::Inputs in;
        in.scannerConnected = c.connected;
        in.referenceDigests = c.references;
        in.connectedDigest = c.connectedDigest;
        in.recordedSerial = c.recorded;
        in.connectedSerial = c.connectedSerial;
        EXPECT_EQ(continuescan::decide(in), c.expected) << c.what;
    }
}

} // namespace continuescan_test
