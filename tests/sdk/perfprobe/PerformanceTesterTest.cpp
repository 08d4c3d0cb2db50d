#include "PerformanceTester.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Limits for a short run; the reference time decides the grade: a huge one
// makes any computer excellent, a tiny one makes every computer fail the
// requirements.
QByteArray shortRun(double referenceSeconds)
{
    return QStringLiteral(R"({
        "compute": {"points": 4000, "rounds": 2, "icpIterations": 8, "referenceSeconds": %1},
        "render": {"triangles": 2000, "frames": 3, "width": 96, "height": 64, "referenceSeconds": %1}})")
        .arg(referenceSeconds)
        .toUtf8();
}

// Starts the tester and waits for its thread to end and the grades it sent.
QList<int> runToEnd(PerformanceTester& tester)
{
    QSignalSpy spy(&tester, &PerformanceTester::finishTest);
    tester.start();
    EXPECT_TRUE(tester.wait(600000)); // a guard against a hang, not a speed limit
    QCoreApplication::processEvents();
    QList<int> grades;
    for (const QList<QVariant>& call : spy) {
        grades << call.at(0).toInt();
    }
    return grades;
}

TEST(PerformanceTester, GradeUsesTheSlowerPartTimesTheFactor)
{
    PerfThresholds t; // excellent 1.6, good 1.0, medium 0.5
    const struct
    {
        float factor;
        double compute;
        double render; // below 0: not measured
        int grade;
    } cases[] = {
        {1.0f, 2.0, -1.0, 1},
        {0.75f, 2.0, -1.0, 2},  // 1.5 after the factor
        {0.8f, 2.0, 2.0, 1},    // exactly 1.6
        {0.8f, 2.0, 0.7, 3},    // the render part holds it back
        {0.8f, 0.5, 3.0, 4},
        {0.75f, 0.0, -1.0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PerformanceTester::grade(t, c.factor, c.compute, c.render), c.grade)
            << c.factor << " " << c.compute << " " << c.render;
    }
}

TEST(PerformanceTester, ShortPointCloudRunsReportOneGrade)
{
    nltest::TempDir dir;
    const struct
    {
        double referenceSeconds;
        int grade;
    } cases[] = {{1e4, 1}, {1e-6, 4}};
    for (const auto& c : cases) {
        const QString limits = dir.file(QStringLiteral("limits.json"));
        ASSERT_TRUE(nltest::writeAll(limits, shortRun(c.referenceSeconds)));
        PerformanceTester tester(0.75f, false, QString(), 0);
        tester.setThresholdsPath(limits);
        EXPECT_EQ(runToEnd(tester), QList<int>{c.grade}) << c.referenceSeconds;
    }
}

TEST(PerformanceTester, ShortRenderRunReportsOneGrade)
{
    nltest::TempDir dir;
    const QString limits = dir.file(QStringLiteral("limits.json"));
    ASSERT_TRUE(nltest::writeAll(limits, shortRun(1e4)));
    PerformanceTester tester(0.8f, true, QStringLiteral("llvmpipe"), -1);
    tester.setThresholdsPath(limits);
    EXPECT_EQ(runToEnd(tester), QList<int>{1});
}

// A part past the time of grade 4 ends the run with 4: the workloads below
// would take hours if run to the end.
TEST(PerformanceTester, SlowPartsEndTheRunWithGradeFour)
{
    nltest::TempDir dir;
    const struct
    {
        const char* what;
        bool useGpu;
        const char* limits;
    } cases[] = {
        {"point clouds", false,
         R"({"compute": {"points": 400000, "rounds": 100, "icpIterations": 200, "referenceSeconds": 1e-6}})"},
        {"render", true,
         R"({"compute": {"points": 4000, "rounds": 1, "icpIterations": 8, "referenceSeconds": 1e4},
             "render": {"triangles": 200000, "frames": 10000, "width": 256, "height": 256, "referenceSeconds": 1e-6}})"},
    };
    for (const auto& c : cases) {
        const QString limits = dir.file(QStringLiteral("limits.json"));
        ASSERT_TRUE(nltest::writeAll(limits, c.limits));
        PerformanceTester tester(0.8f, c.useGpu, QString(), 0);
        tester.setThresholdsPath(limits);
        EXPECT_EQ(runToEnd(tester), QList<int>{4}) << c.what;
    }
    // The give-up time is where the score times the factor falls below medium.
    PerfThresholds t; // medium 0.5
    const double limit = PerformanceTester::giveUpSeconds(t, 0.75f, 4.0);
    EXPECT_DOUBLE_EQ(limit, 6.0);
    EXPECT_EQ(PerformanceTester::grade(t, 0.75f, 4.0 / (limit * 0.999), -1.0), 3);
    EXPECT_EQ(PerformanceTester::grade(t, 0.75f, 4.0 / (limit * 1.001), -1.0), 4);
}

TEST(PerformanceTester, StopsEarlyWithoutAGrade)
{
    nltest::TempDir dir;
    const QString limits = dir.file(QStringLiteral("limits.json"));
    // Far more work than the test waits for.
    ASSERT_TRUE(nltest::writeAll(limits, R"({"compute": {"points": 400000, "rounds": 100, "icpIterations": 50}})"));

    // Asked to stop while running: no grade, and the thread ends.
    {
        PerformanceTester tester(0.75f, false, QString(), 0);
        tester.setThresholdsPath(limits);
        QSignalSpy spy(&tester, &PerformanceTester::finishTest);
        tester.start();
        QThread::msleep(200);
        tester.requestInterruption();
        EXPECT_TRUE(tester.wait(120000));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 0);
    }
    // Deleted while running: the destructor stops the run and waits for it.
    auto* tester = new PerformanceTester(0.75f, false, QString(), 0);
    tester->setThresholdsPath(limits);
    int grades = 0;
    QObject::connect(tester, &PerformanceTester::finishTest, [&grades](int) { ++grades; });
    tester->start();
    QThread::msleep(200);
    delete tester;
    QCoreApplication::processEvents();
    EXPECT_EQ(grades, 0);
}

} // namespace
