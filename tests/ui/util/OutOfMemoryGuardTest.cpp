/*
 * Drives the real out-of-memory handler to its end and judges it by the signal that kills the
 * child and the lines it printed. A scenario first calls outOfMemoryGuard(), then, where a notice
 * is expected, arms answerNoticeWhenShown(), and only then triggers the handler, because control
 * is not expected to come back from it. Most scenarios call the installed new-handler directly, on
 * the main or a worker thread; the last one makes a real allocation fail.
 */
#include "OutOfMemoryGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer by a macro, Clang by __has_feature. The Clang test is nested because
// a compiler without __has_feature could not parse it on the same line.
#define NALOSCAN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NALOSCAN_TEST_ASAN 1
#endif
#endif

namespace {

// Every test runs its scenario in a child process, which ends through the
// guard. The child reports what it saw on standard error, matched by the
// death test.

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    // abort() and _Exit() need not write out pending stdio data, so a line is pushed out before
    // the process can die.
    std::fflush(stderr);
}

// Polls for the notice; when it shows, reports it and presses its button.
// then runs inside the notice's own event loop, just before the button is
// pressed.
void answerNoticeWhenShown(std::function<void()> then = {})
{
    // On the heap, because the timer has to outlive this call: it fires later, from the event loop
    // that the notice itself runs.
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Stopped first, since then() may enter the handler again and a nested event loop must not
        // run this slot twice.
        poll->stop();
        report(QStringLiteral("notice [%1] [%2] buttons=%3 reserve=%4 gui=%5")
                   .arg(box->windowTitle(), box->text())
                   .arg(box->buttons().size())
                   .arg(outOfMemoryReserveHeld() ? 1 : 0)
                   .arg(QThread::currentThread() == qApp->thread() ? 1 : 0));
        if (then) {
            then();
        }
        // Closing the notice lets the handler carry on to abort().
        box->buttons().first()->click();
    });
    poll->start(10);
}

// A regular expression, hence the escaped brackets. reserve=0 demands that the reserve is already
// freed while the notice is up, gui=1 that the notice runs on the application's thread.
const char* const kNoticeSeen =
    "notice \\[Out of Memory\\] \\[Insufficient memory. NaloScan5 will exit soon.\\] buttons=1 reserve=0 gui=1";

class OutOfMemoryGuardDeathTest : public ::testing::Test
{
protected:
    // This style runs the test binary afresh for the child instead of only forking, so threads of
    // the parent play no part.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OutOfMemoryGuardDeathTest, InstallsHandlerAndHoldsReserve)
{
    // The handler is read before and after the call, so one that was already installed would give
    // installed=0. _Exit() then leaves without destructors or exit handlers.
    EXPECT_EXIT(
        {
            const std::new_handler before = std::get_new_handler();
            outOfMemoryGuard();
            report(QStringLiteral("installed=%1 reserve=%2")
                       .arg(std::get_new_handler() == &outOfMemoryHandler && before != &outOfMemoryHandler ? 1 : 0)
                       .arg(outOfMemoryReserveHeld() ? 1 : 0));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "installed=1 reserve=1");
}

TEST_F(OutOfMemoryGuardDeathTest, FailureOnGuiThreadFreesReserveShowsNoticeAndAborts)
{
    EXPECT_EXIT(
        {
            outOfMemoryGuard();
            answerNoticeWhenShown();
            std::get_new_handler()();
            report(QStringLiteral("handler returned"));
        },
        ::testing::KilledBySignal(SIGABRT), kNoticeSeen);
}

TEST_F(OutOfMemoryGuardDeathTest, FailureOnWorkerThreadShowsNoticeOnGuiThread)
{
    // The worker is detached and the main thread enters exec(), as both the notice and the polling
    // timer need a running event loop there.
    EXPECT_EXIT(
        {
            outOfMemoryGuard();
            answerNoticeWhenShown();
            std::thread([] { std::get_new_handler()(); }).detach();
            QApplication::exec();
            report(QStringLiteral("event loop ended"));
        },
        ::testing::KilledBySignal(SIGABRT), kNoticeSeen);
}

TEST_F(OutOfMemoryGuardDeathTest, WorkerEndsProcessWhenGuiThreadIsBlocked)
{
    // join() keeps the main thread out of its event loop, so no notice can be answered and the
    // worker has to end the process by itself.
    EXPECT_EXIT(
        {
            outOfMemoryGuard();
            std::thread worker([] { std::get_new_handler()(); });
            worker.join();  // the user-interface thread never returns to its event loop
        },
        ::testing::KilledBySignal(SIGABRT), "the user interface did not take the notice");
}

TEST_F(OutOfMemoryGuardDeathTest, FailureWhileNoticeShowsEndsAtOnce)
{
    // The second failure comes from inside the notice's loop. The pattern wants the handler's
    // message directly after "failing again", so a second notice or a return from the handler
    // would not match.
    EXPECT_EXIT(
        {
            outOfMemoryGuard();
            answerNoticeWhenShown([] {
                report(QStringLiteral("failing again"));
                std::get_new_handler()();
                report(QStringLiteral("second handler returned"));
            });
            std::get_new_handler()();
        },
        ::testing::KilledBySignal(SIGABRT), "failing again\nOut of memory again while reporting it");
}

TEST_F(OutOfMemoryGuardDeathTest, RealAllocationFailureReachesTheGuard)
{
#ifdef NALOSCAN_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer's allocator reports a failed allocation itself and never calls the "
                    "new-handler; the handler is tested directly above";
#else
    // The limit is set inside the statement and so binds the child alone. The request of 2^40
    // bytes is 128 times the 2^33 allowed, so operator new must fail and call the new-handler.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(8) << 30;  // 8 GiB of address space
            setrlimit(RLIMIT_AS, &limit);
            outOfMemoryGuard();
            answerNoticeWhenShown();
            void* block = ::operator new(std::size_t(1) << 40);
            report(QStringLiteral("allocation succeeded %1").arg(quintptr(block)));
        },
        ::testing::KilledBySignal(SIGABRT), kNoticeSeen);
#endif
}

} // namespace
