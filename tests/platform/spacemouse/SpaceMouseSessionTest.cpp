/*
 * Runs a SpaceMouseSession over the real libspnav source against a simulated daemon on a private
 * socket. The fixture points SPNAV_SOCKET at that socket, and the session's handlers add up
 * events, batches, losses and connections in its members. The tests then start and stop either
 * side and wait until those counters or the connection state change. Quiet periods, longer than
 * the retry interval, show that nothing further is reported.
 */
#include "SimulatedSpnavDaemon.h"
#include "SpaceMouseSession.h"
#include "SpnavSource.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using spnavsim::SimulatedSpnavDaemon;

// A session over libspnav with the daemon's socket in a folder of the test.
class SessionTest : public ::testing::Test
{
protected:
    // The variable is set before the session and its source are made, so neither can pick up the
    // machine's own daemon socket.
    void SetUp() override
    {
        m_socket = m_dir.fileStd("spnav.sock");
        m_oldSocket = qgetenv("SPNAV_SOCKET");
        qputenv("SPNAV_SOCKET", QByteArray::fromStdString(m_socket));
        m_session = std::make_unique<SpaceMouseSession>(std::make_unique<SpnavSource>());
        // Short, so that the fixed waits of 300 to 400 in the tests span several retries.
        m_session->setRetryInterval(100);
        m_session->setEventHandler([this](const std::vector<SpaceMouseEvent>& events) {
            ++m_batches;
            m_events.insert(m_events.end(), events.begin(), events.end());
        });
        m_session->setLostHandler([this] { ++m_lost; });
        m_session->setConnectedHandler([this] { ++m_connected; });
    }

    void TearDown() override
    {
        // Goes first, while the socket variable still names the test's daemon and the members its
        // handlers write to are alive. Left to the destructor, the session would outlive m_events,
        // which is declared after it.
        m_session.reset();
        // A null array means the variable was not set at all; one set to an empty text is put back
        // as such.
        if (m_oldSocket.isNull()) {
            qunsetenv("SPNAV_SOCKET");
        } else {
            qputenv("SPNAV_SOCKET", m_oldSocket);
        }
    }

    // Counts from the start of the test and is met by more events than asked for, so a test that
    // needs an exact number checks the size afterwards.
    bool waitEvents(std::size_t count)
    {
        return nltest::waitUntil([&] { return m_events.size() >= count; });
    }

    nltest::TempDir m_dir;
    std::string m_socket;
    QByteArray m_oldSocket;
    std::unique_ptr<SpaceMouseSession> m_session;
    std::vector<SpaceMouseEvent> m_events;
    int m_batches = 0;
    int m_lost = 0;
    int m_connected = 0;
};

TEST_F(SessionTest, DeliversMotionButtonsAndDeviceChangesInOrder)
{
    SimulatedSpnavDaemon daemon(m_socket);
    ASSERT_TRUE(daemon.start());
    m_session->start();
    ASSERT_TRUE(m_session->isConnected());
    // Holds without waiting: the daemon marks the client as answered before it writes the protocol
    // version that start() waits for.
    ASSERT_TRUE(daemon.hasClient());

    // Sent while the GUI thread does not look: they come as one batch.
    ASSERT_TRUE(daemon.motion({1, -2, 3}, {-4, 5, -6}, 16));
    ASSERT_TRUE(daemon.motion({0, 0, 0}, {0, 350, 0}, 8));
    ASSERT_TRUE(daemon.button(0, true));
    ASSERT_TRUE(daemon.button(0, false));
    ASSERT_TRUE(daemon.button(1, true));
    ASSERT_TRUE(daemon.device(false));
    ASSERT_TRUE(daemon.device(true));
    ASSERT_TRUE(waitEvents(7));
    ASSERT_EQ(m_events.size(), 7u);
    // Seven events in one or two handler calls; a call for each event would give seven. Two leaves
    // room for a wake-up that comes before all packets are read.
    EXPECT_LE(m_batches, 2);

    using Kind = SpaceMouseEvent::Kind;
    EXPECT_EQ(m_events[0].kind, Kind::Motion);
    EXPECT_EQ(m_events[0].translation, (std::array<int, 3>{1, -2, 3}));
    EXPECT_EQ(m_events[0].rotation, (std::array<int, 3>{-4, 5, -6}));
    EXPECT_EQ(m_events[0].period, 16u);
    EXPECT_EQ(m_events[1].rotation, (std::array<int, 3>{0, 350, 0}));
    EXPECT_EQ(m_events[1].period, 8u);
    const struct
    {
        int button;
        bool pressed;
    } buttons[] = {{0, true}, {0, false}, {1, true}};
    // The button events follow the two motions, so they sit at indices 2 to 4.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_events[2 + i].kind, Kind::Button);
        EXPECT_EQ(m_events[2 + i].button, buttons[i].button);
        EXPECT_EQ(m_events[2 + i].pressed, buttons[i].pressed);
    }
    EXPECT_EQ(m_events[5].kind, Kind::DeviceRemoved);
    EXPECT_EQ(m_events[6].kind, Kind::DeviceAdded);
    EXPECT_EQ(m_lost, 0);
}

// The daemon goes: one lost report, however many turns the event loop
// takes; the session finds the daemon again when it is back and events flow.
TEST_F(SessionTest, ReportsALostDaemonOnceAndReconnects)
{
    SimulatedSpnavDaemon daemon(m_socket);
    ASSERT_TRUE(daemon.start());
    m_session->start();
    ASSERT_TRUE(m_session->isConnected());
    ASSERT_TRUE(daemon.motion({0, 0, 0}, {0, 100, 0}, 10));
    ASSERT_TRUE(waitEvents(1));

    daemon.stop();
    ASSERT_TRUE(nltest::waitUntil([&] { return m_lost == 1; }));
    EXPECT_FALSE(m_session->isConnected());
    // Several retries find nothing and report nothing more.
    nltest::waitUntil([] { return false; }, 400);
    // About four retry intervals have passed, and neither counter may have moved.
    EXPECT_EQ(m_lost, 1);
    EXPECT_EQ(m_connected, 1);

    ASSERT_TRUE(daemon.start());
    // Both ends are awaited because the daemon's send fails until its client has been answered.
    ASSERT_TRUE(nltest::waitUntil([&] { return m_session->isConnected() && daemon.hasClient(); }));
    EXPECT_EQ(m_connected, 2);
    ASSERT_TRUE(daemon.motion({0, 0, 0}, {0, -100, 0}, 10));
    // One event from before the loss plus the new one.
    ASSERT_TRUE(waitEvents(2));
    EXPECT_EQ(m_events.back().rotation[1], -100);

    // Gone a second time: a second report.
    daemon.stop();
    ASSERT_TRUE(nltest::waitUntil([&] { return m_lost == 2; }));
}

// No daemon at start: nothing is reported but one log line; a daemon that
// comes later is found.
TEST_F(SessionTest, WithoutDaemonOnlyLogsAndKeepsLooking)
{
    // The log capture is shared, so lines left by earlier tests would spoil the count below.
    nltest::LogCapture::instance().clear();
    m_session->start();
    EXPECT_FALSE(m_session->isConnected());
    nltest::waitUntil([] { return false; }, 350);
    EXPECT_EQ(m_lost, 0);
    EXPECT_EQ(m_connected, 0);
    EXPECT_TRUE(m_events.empty());
    // Still one line after about three failed retries.
    EXPECT_EQ(nltest::LogCapture::instance().count("3-D mouse: no daemon at"), 1);

    SimulatedSpnavDaemon daemon(m_socket);
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(nltest::waitUntil([&] { return m_session->isConnected() && daemon.hasClient(); }));
    ASSERT_TRUE(daemon.button(1, true));
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(m_events[0].button, 1);

    // Stopped by its owner: no lost report, and no reconnection.
    m_session->stop();
    EXPECT_FALSE(m_session->isConnected());
    // The daemon learns of the closed connection on its own thread, hence the wait before the
    // count is taken.
    ASSERT_TRUE(nltest::waitUntil([&] { return !daemon.hasClient(); }));
    // This number never falls, so even a brief reconnection in the next 300 would show.
    const int connections = daemon.connections();
    nltest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(m_lost, 0);
    EXPECT_EQ(daemon.connections(), connections);
}

} // namespace
