/*
 * Checks how the performance dialog turns a benchmark grade or a time-out into a stored setting
 * and a shown result. Plain tests cover the rules and the estimate. The fixture tests create the
 * dialog with a factory that records the requested setup and hands out a scripted tester thread;
 * the test then reports a grade or lets the limit pass, and runs the event loop until the result
 * is shown. NaloScanConfig is shared state, so SetUp resets it before each test, and TearDown
 * waits until the testers have deleted themselves.
 */
#include "PerformanceTestingDlg.h"

#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "PerfTestRules.h"
#include "PerfThresholds.h"
#include "PerformanceTester.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using perftest::Shown;

// Stands in for the benchmark: reports the grade the test gives it, when the
// test says so. A stubborn one ignores requests to stop and reports anyway.
class ScriptedTester : public PerformanceTester
{
public:
    // The values given to the base class play no part, because run() is replaced. What the dialog
    // asked for is recorded by the factory instead.
    explicit ScriptedTester(bool stubborn)
        : PerformanceTester(0.75f, false, QString(), 0)
        , m_stubborn(stubborn)
    {
    }
    // The thread has to end here, before the members that run() reads are destroyed; the base
    // destructor would be too late. Setting m_release as well lets a stubborn tester leave its
    // loop.
    ~ScriptedTester() override
    {
        requestInterruption();
        m_release = true;
        wait();
    }
    void report(int grade)
    {
        // The grade is stored before the release, because run() reads it as soon as it sees
        // m_release. The other way round it could emit the old grade.
        m_grade = grade;
        m_release = true;
    }
    bool stoppedEarly() const { return m_stoppedEarly; }

protected:
    void run() override
    {
        // A normal tester leaves the loop on a release or a stop request, a stubborn one on a
        // release alone.
        while (!m_release && (m_stubborn || !isInterruptionRequested())) {
            msleep(2);
        }
        // A stop request wins over a grade released at the same time, so a normal tester that was
        // told to stop reports nothing.
        if (!m_stubborn && isInterruptionRequested()) {
            m_stoppedEarly = true;
            return;
        }
        // Emitted from the tester's thread. With Qt's automatic connection a receiver in the main
        // thread gets it as a queued event, so the test must run the event loop before it can see
        // the result.
        emit finishTest(m_grade);
    }

private:
    const bool m_stubborn;
    // Atomic, like the two below, because the test's thread and the tester's thread both use them
    // without a lock.
    std::atomic<bool> m_release{false};
    std::atomic<int> m_grade{0};
    std::atomic<bool> m_stoppedEarly{false};
};

// A limit that does not pass within a test, for those where the grade or the closing has to end
// the check.
constexpr int kNoTimeOut = 600000;

class PerformanceTestingDlgTest : public ::testing::Test
{
protected:
    // Puts the settings into the state of a first check: no flag, no result, mode 0 and no
    // processor name. The table test also calls it between rows, to undo what the row before
    // stored.
    void SetUp() override
    {
        NaloScanConfig::setEnvironmentCheckFlag(false);
        NaloScanConfig::setEnvironmentCheckResult(0);
        NaloScanConfig::setLineCalculateMode1(0);
        NaloScanConfig::setCurSelectionGPUName(QString());
    }

    void TearDown() override
    {
        // Testers still waiting are released with grade 0. This is needed for stubborn ones, which
        // ignore the stop request, and 0 is a grade that is never stored.
        for (const QPointer<ScriptedTester>& tester : testers) {
            if (tester) {
                tester->report(0);
            }
        }
        EXPECT_TRUE(allTestersGone());
    }

    // Makes the next dialog a later check, for which other rules hold: a 4 is stored as 4 and not
    // lowered to 3.
    void checkedBefore(int result)
    {
        NaloScanConfig::setEnvironmentCheckFlag(true);
        NaloScanConfig::setEnvironmentCheckResult(result);
    }

    // Each dialog adds one entry to both lists, so testers.back() belongs to the dialog made last.
    // The lists hold no ownership: QPointer turns null when a tester deletes itself.
    PerformanceTestingDlg::TesterFactory factory(bool stubborn = false)
    {
        return [this, stubborn](const perftest::TesterSetup& setup) {
            setups.push_back(setup);
            auto* tester = new ScriptedTester(stubborn);
            testers.push_back(tester);
            return tester;
        };
    }

    // Each tester deletes itself once its thread has ended.
    bool allTestersGone()
    {
        return nltest::waitUntil([this] {
            // Merely processing events can leave deferred deletes waiting for an outer event loop,
            // so they are sent explicitly; otherwise the pointers might never turn null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const QPointer<ScriptedTester>& tester : testers) {
                if (tester) {
                    return false;
                }
            }
            return true;
        });
    }

    static bool resultShown(const PerformanceTestingDlg& dialog)
    {
        return nltest::waitUntil([&dialog] { return dialog.isResultShown(); });
    }

    // Checks the whole result view: sentence, picture, hidden estimate, offered OK button and a
    // tester that has been let go. The sentence is compared in the current language.
    static void expectShows(const PerformanceTestingDlg& dialog, Shown shown, const char* what)
    {
        EXPECT_EQ(dialog.statusLabel()->text(), QString::fromUtf8(perftest::sentence(shown))) << what;
        // Both pictures are brought to one format, because QImage also compares formats and equal
        // pixels could otherwise count as different.
        const QImage expected = QImage(perftest::picture(shown)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Two null images compare as equal, so a picture that failed to load would pass the
        // comparison below without this check.
        ASSERT_FALSE(expected.isNull()) << what;
        EXPECT_EQ(dialog.pictureLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected)
            << what;
        // isHidden() rather than isVisible(): several tests never show the dialog, and then
        // isVisible() is false for every child.
        EXPECT_TRUE(dialog.estimateLabel()->isHidden()) << what;
        EXPECT_FALSE(dialog.okButton()->isHidden()) << what;
        EXPECT_EQ(dialog.tester(), nullptr) << what;
    }

    std::vector<perftest::TesterSetup> setups;
    std::vector<QPointer<ScriptedTester>> testers;
};

TEST(PerfTestRules, WhatAResultStoresAndShows)
{
    constexpr int kTimeOut = -100; // stands for "no grade within the limit"
    const struct
    {
        bool checkedBefore;
        int reported;
        bool store;
        // Filled in even when nothing is stored: a reported -1 comes back as -1, while a time-out
        // in a first check gives 0.
        int grade;
        Shown shown;
    } cases[] = {
        // First check: measured grades above 3 count as medium; a failed or
        // timed-out test stores nothing.
        {false, 1, true, 1, Shown::Excellent},
        {false, 2, true, 2, Shown::Good},
        {false, 3, true, 3, Shown::Medium},
        {false, 4, true, 3, Shown::Medium},
        {false, 7, true, 3, Shown::Medium},
        {false, 0, false, 0, Shown::NotMeasured},
        {false, -1, false, -1, Shown::NotMeasured},
        {false, kTimeOut, false, 0, Shown::NotMeasured},
        // Later checks: grades are stored as they come; a time-out is 4.
        {true, 1, true, 1, Shown::Excellent},
        {true, 3, true, 3, Shown::Medium},
        {true, 4, true, 4, Shown::Bad},
        {true, 7, true, 7, Shown::Bad},
        {true, 0, false, 0, Shown::NotMeasured},
        {true, -2, false, -2, Shown::NotMeasured},
        {true, kTimeOut, true, 4, Shown::Bad},
    };
    for (const auto& c : cases) {
        // The marker is never passed on as a grade; it selects the rule for time-outs.
        const perftest::Outcome o = c.reported == kTimeOut ? perftest::timeOutOutcome(c.checkedBefore)
                                                           : perftest::gradeOutcome(c.checkedBefore, c.reported);
        const std::string what = (c.checkedBefore ? "later " : "first ") + std::to_string(c.reported);
        EXPECT_EQ(o.store, c.store) << what;
        EXPECT_EQ(o.grade, c.grade) << what;
        EXPECT_EQ(o.shown, c.shown) << what;
    }
}

// The estimate line says what the parts the tester runs take on the
// reference computer, and the dialog shows it for the test it starts.
TEST(PerfTestRules, EstimateFollowsTheWorkRun)
{
    // The render time counts only with useGpu, the sum is rounded up, and the least is 1 second.
    // So 2.5 + 0.6 = 3.1 gives 4. A negative part counts as 0: -3.0 and 2.0 give 2, not 1.
    const struct
    {
        double compute;
        double render;
        bool useGpu;
        int seconds;
    } cases[] = {
        {4.0, 1.0, false, 4}, {4.0, 1.0, true, 5}, {4.2, 1.0, false, 5},
        {2.5, 0.6, true, 4},  {0.0, 0.0, false, 1}, {-3.0, 2.0, true, 2},
    };
    for (const auto& c : cases) {
        PerfThresholds t;
        t.computeReferenceSeconds = c.compute;
        t.renderReferenceSeconds = c.render;
        EXPECT_EQ(perftest::estimatedSeconds(t, c.useGpu), c.seconds)
            << c.compute << " " << c.render << " " << c.useGpu;
    }
    ASSERT_TRUE(nltest::useEnglish(false));
    EXPECT_EQ(perftest::estimateText(5), QStringLiteral("预估需要5秒完成检测"));
    ASSERT_TRUE(nltest::useEnglish(true));
    EXPECT_EQ(perftest::estimateText(5), QStringLiteral("The test takes about 5 seconds"));
    ASSERT_TRUE(nltest::useEnglish(false));
}

TEST_F(PerformanceTestingDlgTest, TheEstimateIsTheTestersOwn)
{
    PerfThresholds shipped;
    QString error;
    // The expected text is worked out from the shipped thresholds, so the test still holds when
    // their numbers change.
    PerfThresholds::load(PerfThresholds::defaultPath(), shipped, error);
    for (const int mode : {0, 1}) {
        NaloScanConfig::setLineCalculateMode1(mode);
        PerformanceTestingDlg dialog(nullptr, factory(), kNoTimeOut);
        EXPECT_EQ(dialog.estimateLabel()->text(),
                  perftest::estimateText(perftest::estimatedSeconds(shipped, mode == 1)));
    }
}

TEST_F(PerformanceTestingDlgTest, StoresAndShowsWhatTheTestGave)
{
    constexpr int kTimeOut = -100;
    const struct
    {
        const char* what;
        int priorResult; // -1: no check completed yet
        int reported;
        bool saved;
        // The flag expected afterwards, not whether this check set it: a failed later check leaves
        // it true from before, a failed first one leaves it false.
        bool flag;
        int stored;
        Shown shown;
    } cases[] = {
        {"first check, good", -1, 2, true, true, 2, Shown::Good},
        {"first check, below the requirements", -1, 4, true, true, 3, Shown::Medium},
        {"first check, failed", -1, 0, false, false, 0, Shown::NotMeasured},
        {"first check, timed out", -1, kTimeOut, false, false, 0, Shown::NotMeasured},
        {"later check, below the requirements", 2, 4, true, true, 4, Shown::Bad},
        {"later check, failed", 2, -1, false, true, 2, Shown::NotMeasured},
        {"later check, timed out", 1, kTimeOut, true, true, 4, Shown::Bad},
    };
    for (const auto& c : cases) {
        if (c.priorResult >= 0) {
            checkedBefore(c.priorResult);
        } else {
            SetUp();
        }
        const bool timesOut = c.reported == kTimeOut;
        // A time-out row gets a limit of 30 and no report, so nothing but the limit can end the
        // check.
        PerformanceTestingDlg dialog(nullptr, factory(), timesOut ? 30 : kNoTimeOut);
        ASSERT_NE(dialog.tester(), nullptr) << c.what;
        EXPECT_FALSE(dialog.estimateLabel()->isHidden()) << c.what;
        EXPECT_TRUE(dialog.okButton()->isHidden()) << c.what;
        if (!timesOut) {
            // May come before the thread has entered run(): the release stays set and is seen on
            // the first pass of the loop.
            testers.back()->report(c.reported);
        }
        ASSERT_TRUE(resultShown(dialog)) << c.what;
        EXPECT_EQ(NaloScanConfig::getEnvironmentCheckFlag(), c.flag) << c.what;
        // For the failed later check, the prior 2 must survive the reported -1.
        EXPECT_EQ(NaloScanConfig::getEnvironmentCheckResult(), c.stored) << c.what;
        EXPECT_EQ(dialog.isResultSaved(), c.saved) << c.what;
        expectShows(dialog, c.shown, c.what);
    }
}

TEST_F(PerformanceTestingDlgTest, TheTimeLimitEndsWithTheResult)
{
    // A result shown before the limit stays as it is when the limit passes;
    // a failed later check is not turned into a stored 4.
    const struct
    {
        int reported;
        int stored;
        Shown shown;
    } cases[] = {{2, 2, Shown::Good}, {0, 1, Shown::NotMeasured}};
    for (const auto& c : cases) {
        checkedBefore(1);
        PerformanceTestingDlg dialog(nullptr, factory(), 1000);
        testers.back()->report(c.reported);
        ASSERT_TRUE(resultShown(dialog));
        // Waits beyond the limit of 1000, so a timer still running would fire. In a later check
        // that would replace the stored result by 4.
        nltest::waitUntil([] { return false; }, 1500);
        EXPECT_EQ(NaloScanConfig::getEnvironmentCheckResult(), c.stored) << c.reported;
        expectShows(dialog, c.shown, "after the limit");
    }
}

TEST_F(PerformanceTestingDlgTest, ClosingDuringATestStoresNothingAndTheTesterEnds)
{
    auto dialog = std::make_unique<PerformanceTestingDlg>(nullptr, factory(), kNoTimeOut);
    dialog->show();
    QPointer<ScriptedTester> tester = testers.back();
    // A stop request to a thread that is not running has no effect, so the dialog may be closed
    // only once the tester runs.
    ASSERT_TRUE(nltest::waitUntil([&] { return tester->isRunning(); }));
    dialog->close();
    dialog.reset();
    // The tester was asked to stop, ended without a grade and deleted itself.
    ASSERT_TRUE(nltest::waitUntil([&] { return tester.isNull() || tester->isFinished(); }));
    if (tester) {
        EXPECT_TRUE(tester->stoppedEarly());
    }
    EXPECT_TRUE(allTestersGone());
    EXPECT_FALSE(NaloScanConfig::getEnvironmentCheckFlag());
    EXPECT_EQ(NaloScanConfig::getEnvironmentCheckResult(), 0);
}

TEST_F(PerformanceTestingDlgTest, AGradeAfterTheTimeOutNeverReachesTheDialog)
{
    checkedBefore(2);
    // The limit ends the check while the stubborn tester goes on waiting, so a grade can still
    // arrive after the result is shown.
    PerformanceTestingDlg dialog(nullptr, factory(/*stubborn=*/true), 30);
    ASSERT_TRUE(resultShown(dialog));
    EXPECT_EQ(NaloScanConfig::getEnvironmentCheckResult(), 4);

    // Grade 1 is as far as possible from the 4 stored by the time-out, so a late grade that got
    // through would be noticed.
    testers.back()->report(1);
    // Also runs the event loop until the tester is gone, which gives a queued grade the chance to
    // arrive before the checks.
    EXPECT_TRUE(allTestersGone());
    EXPECT_EQ(NaloScanConfig::getEnvironmentCheckResult(), 4);
    expectShows(dialog, Shown::Bad, "late grade");
}

TEST_F(PerformanceTestingDlgTest, TesterFollowsTheAccelerationChoice)
{
    const struct
    {
        int mode;
        const char* gpuName;
        float factor;
        bool useGpu;
        const char* passedName;
        int index;
    } cases[] = {
        {0, "NVIDIA GeForce RTX 3080", 0.75f, false, "", 0},
        // A processor that is not in the supported list has no index.
        {1, "No Such Processor", 0.8f, true, "No Such Processor", -1},
    };
    for (const auto& c : cases) {
        NaloScanConfig::setLineCalculateMode1(c.mode);
        NaloScanConfig::setCurSelectionGPUName(QString::fromUtf8(c.gpuName));
        // Only the setups are cleared, so that entry 0 belongs to this pass. The testers stay
        // listed, because TearDown has to wait for them.
        setups.clear();
        PerformanceTestingDlg dialog(nullptr, factory(), kNoTimeOut);
        ASSERT_EQ(setups.size(), 1u);
        EXPECT_EQ(setups[0].factor, c.factor) << c.mode;
        EXPECT_EQ(setups[0].useGpu, c.useGpu) << c.mode;
        EXPECT_EQ(setups[0].gpuName, QString::fromUtf8(c.passedName)) << c.mode;
        EXPECT_EQ(setups[0].gpuIndex, c.index) << c.mode;
    }
}

TEST_F(PerformanceTestingDlgTest, PicturesInChineseAndEnglish)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/perftest"));
    QDir().mkpath(folder);
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    const struct
    {
        const char* name;
        int reported; // -100: still testing
        Shown shown;
    } states[] = {
        {"testing", -100, Shown::NotMeasured}, {"excellent", 1, Shown::Excellent}, {"good", 2, Shown::Good},
        {"medium", 3, Shown::Medium},          {"bad", 4, Shown::Bad},              {"none", 0, Shown::NotMeasured},
    };
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        for (const auto& s : states) {
            // Repeated for each picture, since the one before may have stored its grade. It has to
            // be a later check: in a first one a 4 would show as medium and the bad picture could
            // not appear.
            checkedBefore(2);
            PerformanceTestingDlg dialog(nullptr, factory(), kNoTimeOut);
            dialog.show();
            if (s.reported != -100) {
                testers.back()->report(s.reported);
                ASSERT_TRUE(resultShown(dialog)) << s.name;
            }
            QCoreApplication::processEvents();
            // The sentence must contain Chinese characters in the Chinese pass and none in the
            // English one, also while the test is still running.
            EXPECT_EQ(nltest::hasHan(dialog.statusLabel()->text()), !english) << s.name;
            const QString file = QStringLiteral("perftest_%1_%2.png")
                                     .arg(QLatin1String(s.name), english ? QStringLiteral("en") : QStringLiteral("zh"));
            EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(file)));
        }
    }
    // Language and style sheet belong to the whole program, so both are set back for the tests
    // that follow.
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
