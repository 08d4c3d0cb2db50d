/*
 * Checks how a device is probed for in the background and how its arrival and removal are handled.
 * The probe tests hold the device check at a gate, so a job is known to be running while further
 * ticks or the destructor come in. The watcher tests call its slots directly, supply the modal and
 * open results themselves, and read back signals and timers. A found device that opens stops the
 * probe timer; a removal starts a delay timer, and the box request and new probing follow once no
 * modal window shows.
 */
#include "QuendaDeviceProbe.h"
#include "QuendaPresenceWatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace presencetest {

// A device check that blocks until released, counting its calls.
struct GatedCheck
{
    std::atomic<int> calls{0};
    // Must stay above released, whose initialiser takes its future from here. set_value may be
    // called once per gate; the gate then stays open for later calls.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool answer = true;

    QuendaDeviceProbe::DeviceCheck function()
    {
        // The function keeps a pointer to this gate, so the gate must outlive the probe; the tests
        // declare it first.
        return [this]() {
            // Counted before the wait, so a count of 1 tells the test that the job has begun and
            // is being held.
            ++calls;
            released.wait();
            return answer;
        };
    }
};

TEST(QuendaDeviceProbeTest, AtMostOneProbeIsPendingAndEachAnswers)
{
    for (bool found : {true, false}) {
        GatedCheck check;
        check.answer = found;
        QuendaDeviceProbe probe(check.function());
        probe.setDeviceDropped(true);
        // Received queued, as the main window receives it.
        QObject receiver;
        QList<bool> answers;
        QObject::connect(&probe, &QuendaDeviceProbe::sigCheckDeviceConnected, &receiver,
                         [&answers](bool found) { answers << found; });

        // Ticks while the first job waits on the device start nothing.
        for (int tick = 0; tick < 3; ++tick) {
            probe.checkDeviceConnected();
        }
        ASSERT_TRUE(nltest::waitUntil([&]() { return check.calls == 1; }));
        EXPECT_TRUE(probe.isProbing());
        check.release.set_value();
        // The answer alone is not enough: a tick that comes while the probe still counts as busy
        // would start nothing.
        ASSERT_TRUE(nltest::waitUntil([&]() { return answers.size() == 1 && !probe.isProbing(); }));
        EXPECT_EQ(answers.at(0), found);
        EXPECT_EQ(check.calls, 1);
        // A found device clears the dropped mark; a miss changes nothing.
        EXPECT_EQ(probe.deviceDropped(), !found);

        // The next tick probes again.
        probe.checkDeviceConnected();
        // The gate is already open, so this second check returns without another release.
        ASSERT_TRUE(nltest::waitUntil([&]() { return answers.size() == 2; }));
        EXPECT_EQ(check.calls, 2);
    }
}

TEST(QuendaDeviceProbeTest, DestroyedProbeWaitsForItsRunningJobAndIsNotTouchedAfter)
{
    GatedCheck check;
    auto probe = std::make_unique<QuendaDeviceProbe>(check.function());
    probe->checkDeviceConnected();
    ASSERT_TRUE(nltest::waitUntil([&]() { return check.calls == 1; }));
    // The destructor blocks until the job ends, so it runs on another thread and leaves this one
    // free to open the gate.
    auto destroyed = std::async(std::launch::async, [&]() { probe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    check.release.set_value();
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// The main window's handling, with a modal test the case sets.
struct WatcherFixture
{
    explicit WatcherFixture(bool openSucceeds)
        : watcher([this, openSucceeds]() {
              ++opens;
              return openSucceeds;
          },
                  nullptr, shortTimings())
    {
        // Reads the flag at each call, so a case can set it after the fixture is built.
        watcher.setModalCheck([this]() { return modal; });
    }

    static QuendaPresenceTimings shortTimings()
    {
        QuendaPresenceTimings timings;
        timings.probeIntervalMs = 30;
        timings.disconnectDelayMs = 40;
        return timings;
    }

    bool modal = false;
    int opens = 0;
    // Declared last: the callbacks use modal and opens, which must exist before the watcher and
    // outlive it.
    QuendaPresenceWatcher watcher;
};

TEST(QuendaPresenceWatcherTest, ArrivalOpensOnlyAFoundDeviceWhileNoModalWindowShows)
{
    struct Case
    {
        bool modal;
        bool found;
        bool openSucceeds;
        int opens;
        bool arrived;
        bool openFailed;
        bool probingAfter;
    };
    const std::vector<Case> cases = {
        {false, true, true, 1, true, false, false},   // opened: page shown, probing stops
        {false, true, false, 1, false, true, true},   // found but not opened: marked, probing goes on
        {false, false, true, 0, false, false, true},  // nothing found
        {true, true, true, 0, false, false, true},    // the page or another modal window shows
    };
    for (const Case& c : cases) {
        WatcherFixture f(c.openSucceeds);
        f.modal = c.modal;
        QSignalSpy arrived(&f.watcher, &QuendaPresenceWatcher::sigDeviceArrived);
        QSignalSpy failed(&f.watcher, &QuendaPresenceWatcher::sigDeviceOpenFailed);
        f.watcher.start();
        // Called directly, so the checks below need no event loop. In the second case the open
        // function runs once and fails: opens is 1, no arrival, one failure, and the timer stays
        // active.
        f.watcher.slotMtpDeviceConnected(c.found);
        EXPECT_EQ(f.opens, c.opens);
        EXPECT_EQ(arrived.count(), c.arrived ? 1 : 0);
        EXPECT_EQ(failed.count(), c.openFailed ? 1 : 0);
        EXPECT_EQ(f.watcher.isProbeTimerActive(), c.probingAfter);
    }
}

TEST(QuendaPresenceWatcherTest, ProbeTimerAsksForProbesUntilTheDeviceOpens)
{
    WatcherFixture f(true);
    QSignalSpy probes(&f.watcher, &QuendaPresenceWatcher::sigProbeRequested);
    f.watcher.start();
    ASSERT_TRUE(nltest::waitUntil([&]() { return probes.count() >= 2; }));
    f.watcher.slotMtpDeviceConnected(true);
    const int asked = probes.count();
    // Over three probe intervals of 30 ms, so a timer still running would raise the count.
    QTest::qWait(100);
    EXPECT_EQ(probes.count(), asked);
}

TEST(QuendaPresenceWatcherTest, RemovalWaitsForTheModalWindowThenShowsTheBoxAndProbes)
{
    // The real test of the main window: a modal dialog is on screen.
    WatcherFixture f(true);
    // Replaces the fixture's flag with the check of real windows.
    f.watcher.setModalCheck(&QuendaPresenceWatcher::hasVisibleModalTopLevel);
    f.watcher.start();
    f.watcher.slotMtpDeviceConnected(true);
    ASSERT_FALSE(f.watcher.isProbeTimerActive());
    QSignalSpy boxes(&f.watcher, &QuendaPresenceWatcher::sigDisconnectBoxRequested);

    QDialog dialog;
    dialog.setModal(true);
    // show() returns at once, unlike exec(), so the test can go on while the dialog is up.
    dialog.show();
    ASSERT_TRUE(QuendaPresenceWatcher::hasVisibleModalTopLevel());
    f.watcher.slotMtpDevDisconnected();
    EXPECT_TRUE(f.watcher.isDelayTimerActive());
    QTest::qWait(150); // several delay periods
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_FALSE(f.watcher.isProbeTimerActive());

    dialog.hide();
    ASSERT_TRUE(nltest::waitUntil([&]() { return boxes.count() == 1; }, 1000));
    EXPECT_TRUE(f.watcher.isProbeTimerActive());
    EXPECT_FALSE(f.watcher.isDelayTimerActive());
    // Two more delay periods of 40 ms: the box must not be asked for again.
    QTest::qWait(100);
    EXPECT_EQ(boxes.count(), 1);
}

} // namespace presencetest
