/*
 * Drives the NaloUtil calls that run a task on another thread while the GUI thread waits in an
 * event loop. The tests hand in lambdas that sleep, throw or return fixed values, then check the
 * result, the state of the dialog and the captured log. Timers queued before a call do the work
 * that must happen during the wait, since the calling line itself is blocked until the task has
 * ended. The log capture is shared by the whole suite, so it is emptied before each test.
 */
#include "NaloUtil.h"

#include "CommonLoopProcessDialog.h"
#include "CommonProcessDialog.h"
#include "LogCapture.h"
#include "Logger.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class NaloUtilAsyncTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Attached once, before any background work of these tests runs.
        s_sink = &nltest::LogCapture::instance();
    }
    // Without this, a line logged by an earlier test could satisfy a contains() check in the
    // current one.
    void SetUp() override { s_sink->clear(); }

    static nltest::LogCapture* s_sink;
};

nltest::LogCapture* NaloUtilAsyncTest::s_sink = nullptr;

// One row of the result test: what the task does, what the caller must get back, and which log
// line must appear. A null log line means the log is not checked for that row.
struct TaskCase
{
    const char* label;
    std::function<bool(QDialog*)> task;
    bool expected;
    const char* logLine; // expected in the log, or null
};

TEST_F(NaloUtilAsyncTest, ResultOfTaskAndOfThrowingTasks)
{
    const TaskCase cases[] = {
        {"true", [](QDialog*) { return true; }, true, nullptr},
        {"false", [](QDialog*) { return false; }, false, nullptr},
        {"std::exception", [](QDialog*) -> bool { throw std::runtime_error("x"); }, false,
         "asyncProcessing call function exceptionx"},
        // Anything else thrown counts as a failure too.
        {"int", [](QDialog*) -> bool { throw 5; }, false, "asyncProcessing exec exception"},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp clears only once per test, so each row needs its own clean log.
        s_sink->clear();
        QDialog dialog;
        // Written inside the task and read after the call. The plain pointer is enough only
        // because the call does not return before the task has ended.
        QDialog* seen = nullptr;
        const bool result = NaloUtil::asyncProcessing<QDialog>(&dialog, [&](QDialog* d) {
            seen = d;
            return c.task(d);
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seen, &dialog);
        EXPECT_FALSE(dialog.isVisible());
        if (c.logLine) {
            EXPECT_TRUE(s_sink->contains(c.logLine));
        }
    }
}

TEST_F(NaloUtilAsyncTest, GuiThreadKeepsHandlingEventsWhileTaskRuns)
{
    QDialog dialog;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // Set on the worker and read on the GUI thread, hence atomic. It starts false, so a task that
    // never ran fails the test as well.
    std::atomic<bool> onWorker{false};
    QThread* gui = QThread::currentThread();
    const bool result = NaloUtil::asyncProcessing<QDialog>(&dialog, [&](QDialog*) {
        onWorker = QThread::currentThread() != gui;
        QThread::msleep(400);
        return true;
    });
    timer.stop();
    EXPECT_TRUE(result);
    EXPECT_TRUE(onWorker.load());
    // A 10 ms timer could tick about 40 times in 400 ms. Asking for only 5 leaves room for a slow
    // machine, while a blocked event loop would give 0.
    EXPECT_GE(ticks, 5);
}

TEST_F(NaloUtilAsyncTest, DialogClosedEarlyStillGivesTaskResult)
{
    QDialog dialog;
    std::atomic<bool> done{false};
    // The dialog is rejected at about 50 ms, while the task sleeps until 300 ms. The flag set
    // after the sleep shows that the call waited for the task and not just for the dialog.
    QTimer::singleShot(50, &dialog, &QDialog::reject);
    const bool result = NaloUtil::asyncProcessing<QDialog>(&dialog, [&](QDialog*) {
        QThread::msleep(300);
        done = true;
        return false;
    });
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(result);
}

TEST_F(NaloUtilAsyncTest, NestedWaitsReturnTheirOwnResults)
{
    QDialog outer;
    QDialog inner;
    // The value -1 means the nested call never finished, which keeps that case apart from a false
    // result, stored as 0.
    int innerResult = -1;
    // Fires inside the event loop of the outer call, so the inner wait starts and ends while the
    // outer task still sleeps. The two tasks return opposite values, so a mix-up of results would
    // show.
    QTimer::singleShot(50, &outer, [&] {
        innerResult = NaloUtil::asyncProcessing<QDialog>(&inner, [](QDialog*) { return false; }) ? 1 : 0;
    });
    const bool outerResult = NaloUtil::asyncProcessing<QDialog>(&outer, [](QDialog*) {
        QThread::msleep(600);
        return true;
    });
    EXPECT_TRUE(outerResult);
    EXPECT_EQ(innerResult, 0);
}

// Looks through hidden top-level widgets too, so a dialog that was merely hidden and not deleted
// is still found. The name is compared through the meta-object, which also matches derived
// classes.
bool hasTopLevel(const char* className)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->inherits(className)) {
            return true;
        }
    }
    return false;
}

TEST_F(NaloUtilAsyncTest, WrappersShowTheirOwnDialogAndRemoveIt)
{
    bool sawDialog = false;
    EXPECT_FALSE(NaloUtil::asyncProcessing(QStringLiteral("标题"), QStringLiteral("文本"),
                                           [&](CommonProcessDialog* d) {
                                               sawDialog = d != nullptr;
                                               return false;
                                           }));
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(hasTopLevel("CommonProcessDialog"));

    // Reset so that the first wrapper's success cannot stand in for the second one's.
    sawDialog = false;
    EXPECT_TRUE(NaloUtil::runWithLoopDialog(QStringLiteral("标题"), QStringLiteral("文本"),
                                            [&](CommonLoopProcessDialog* d) {
                                                sawDialog = d != nullptr;
                                                return true;
                                            }));
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(hasTopLevel("CommonLoopProcessDialog"));

    EXPECT_FALSE(NaloUtil::asyncProcessing(QStringLiteral("t"), QString(),
                                           [](CommonProcessDialog*) -> bool { throw std::runtime_error("y"); }));
}

TEST_F(NaloUtilAsyncTest, RunAndWaitReturnsResultAndKeepsEventsFlowing)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    // The return type follows the task: an int comes back here, where the dialog variants give a
    // bool.
    const int result = NaloUtil::runAndWait([] {
        QThread::msleep(200);
        return 7;
    });
    timer.stop();
    EXPECT_EQ(result, 7);
    EXPECT_GE(ticks, 3);

    EXPECT_EQ(NaloUtil::runAndWait([] { return -3; }), -3);
}

TEST_F(NaloUtilAsyncTest, RunAndWaitHandsTheTaskExceptionToTheCaller)
{
    // Unlike asyncProcessing, which turns a throw into false, this call logs the exception and
    // then lets it reach the caller. The log text joins the prefix and what() without a space.
    EXPECT_THROW(NaloUtil::runAndWait([]() -> int { throw std::runtime_error("broken"); }), std::runtime_error);
    EXPECT_TRUE(s_sink->contains("runAndWait call function exceptionbroken"));
}

} // namespace
