/*
 * Checks how the limits of the performance test are read from JSON and turned into a grade. parse
 * works on top of the values the object already holds: keys present replace them, absent ones
 * stay, and refused input must leave them alone. load does the same from a file and also refuses
 * missing and oversized ones. gradeFor then maps a score to a grade from 1, the best, to 4.
 */
#include "PerfThresholds.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(PerfThresholds, ParsesWholeAndPartialFiles)
{
    PerfThresholds t;
    QString error;
    // The unknown key "about" is accepted and ignored. referenceSeconds occurs in two sections and
    // must reach two separate fields.
    ASSERT_TRUE(PerfThresholds::parse(R"({
        "compute": {"points": 5000, "rounds": 2, "icpIterations": 9, "referenceSeconds": 0.5},
        "render": {"triangles": 1000, "frames": 3, "width": 64, "height": 48, "referenceSeconds": 0.25},
        "grades": {"excellent": 3, "good": 2, "medium": 1},
        "about": "ignored"})",
                                      t, error))
        << error.toStdString();
    EXPECT_EQ(t.points, 5000);
    EXPECT_EQ(t.rounds, 2);
    EXPECT_EQ(t.icpIterations, 9);
    EXPECT_DOUBLE_EQ(t.computeReferenceSeconds, 0.5);
    EXPECT_EQ(t.triangles, 1000);
    EXPECT_EQ(t.frames, 3);
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 48);
    EXPECT_DOUBLE_EQ(t.renderReferenceSeconds, 0.25);
    EXPECT_DOUBLE_EQ(t.excellent, 3.0);
    EXPECT_DOUBLE_EQ(t.good, 2.0);
    EXPECT_DOUBLE_EQ(t.medium, 1.0);

    // Keys left out keep what they had.
    PerfThresholds partial;
    ASSERT_TRUE(PerfThresholds::parse(R"({"compute": {"rounds": 7}})", partial, error));
    EXPECT_EQ(partial.rounds, 7);
    EXPECT_EQ(partial.points, PerfThresholds().points);
    EXPECT_DOUBLE_EQ(partial.excellent, PerfThresholds().excellent);
}

TEST(PerfThresholds, RefusesBadFilesAndKeepsTheValues)
{
    // Each input breaks one rule, and the message must name the section and key. The grade limits
    // must fall strictly, so two equal ones are refused. The order is checked after merging with
    // the values held: good = 0.3 alone fails because it drops below the default medium of 0.5.
    const struct
    {
        const char* json;
        const char* errorMentions;
    } cases[] = {
        {"{\"compute\": {\"points\": 5000", "not JSON"},
        {"[1, 2]", "top level"},
        {"{\"compute\": 3}", "compute"},
        {"{\"compute\": {\"points\": \"many\"}}", "compute.points"},
        {"{\"compute\": {\"points\": 2500.5}}", "compute.points"},
        {"{\"compute\": {\"points\": 1e9}}", "compute.points"},
        {"{\"compute\": {\"rounds\": 0}}", "compute.rounds"},
        {"{\"render\": {\"width\": 100000}}", "render.width"},
        {"{\"render\": {\"referenceSeconds\": 0}}", "render.referenceSeconds"},
        {"{\"grades\": {\"medium\": -1}}", "grades.medium"},
        {"{\"grades\": {\"excellent\": 1, \"good\": 1, \"medium\": 0.5}}", "fall"},
        {"{\"grades\": {\"good\": 0.3}}", "fall"},
    };
    for (const auto& c : cases) {
        PerfThresholds t;
        // A value set beforehand shows whether a refused input wrote anything into points.
        t.points = 4321;
        QString error;
        EXPECT_FALSE(PerfThresholds::parse(c.json, t, error)) << c.json;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorMentions))) << c.json << " -> " << error.toStdString();
        EXPECT_EQ(t.points, 4321) << c.json;
    }
}

TEST(PerfThresholds, LoadsTheShippedFileAndRefusesMissingOrHugeOnes)
{
    PerfThresholds shipped;
    QString error;
    EXPECT_TRUE(PerfThresholds::load(QStringLiteral(NALOSCAN_DATA_DIR "/perfprobe/thresholds.json"), shipped, error))
        << error.toStdString();

    nltest::TempDir dir;
    PerfThresholds t;
    EXPECT_FALSE(PerfThresholds::load(dir.file(QStringLiteral("missing.json")), t, error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.json")));

    const QString huge = dir.file(QStringLiteral("huge.json"));
    // The text is valid JSON with an ignored key, so only its size of about 100 KB can be the
    // reason for the refusal.
    ASSERT_TRUE(nltest::writeAll(huge, "{\"about\": \"" + QByteArray(100 * 1024, 'x') + "\"}"));
    EXPECT_FALSE(PerfThresholds::load(huge, t, error));
}

TEST(PerfThresholds, GradesByTheFallingLimits)
{
    PerfThresholds t; // excellent 1.6, good 1.0, medium 0.5
    // Each limit belongs to the better grade: 1.6 still gives 1, while 1.59 gives 2.
    const struct
    {
        double score;
        int grade;
    } cases[] = {{5.0, 1}, {1.6, 1}, {1.59, 2}, {1.0, 2}, {0.99, 3}, {0.5, 3}, {0.49, 4}, {0.0, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.gradeFor(c.score), c.grade) << c.score;
    }
}

} // namespace
