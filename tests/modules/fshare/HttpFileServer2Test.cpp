/*
 * Checks HttpFileServer2 first through its plain rules, which turn a progress report into notices
 * and flags, and then as a running server reached over TLS. The fixture starts a server for each
 * test on a port the system picks, with a fake clock that the tests push forward by hand.
 * v2RecordNotice collects what the server reports in the global g_v2Seen, and the tests wait on
 * its condition variable. The server, the record and the clock are shared by the whole process, so
 * these tests cannot overlap.
 */
#include "HttpFileServer2.h"
#include "HttpFileServer2Rules.h"
#include "HttpTestClient.h"
#include "NaloFShareResult.h"
#include "NaloTransNoticeType.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using httpfileserver2::Flags;
using httpfileserver2::progressStep;

std::vector<int> v2TypesOf(const httpfileserver2::ProgressStep& step)
{
    std::vector<int> types;
    for (const auto& n : step.notices) {
        types.push_back(n.type);
    }
    return types;
}

TEST(HttpFileServer2RulesTest, ProgressReportsMakeTheNoticeSequence)
{
    // Each row gives the flags before, the report's finish and error, then the expected notice
    // types, flags and result. Among the rows that have not begun, only finish 1 without an error
    // puts begin (0) ahead of the progress notice; finish 2 goes straight to 2.
    const struct {
        Flags before; int finish; int error;
        std::vector<int> types; Flags after; bool result;
    } cases[] = {
        {{false, false, false}, 1, 0, {0, 1}, {true, false, false}, true},   // begin before progress
        {{true, false, false}, 1, 0, {1}, {true, false, false}, true},
        {{true, false, false}, 2, 0, {2}, {true, true, true}, true},
        {{true, false, false}, 3, 0, {3}, {true, true, false}, true},
        {{true, false, false}, 4, 0, {4}, {true, true, false}, true},
        {{true, false, false}, 6, 0, {4}, {true, true, false}, true},
        {{false, false, false}, 0, 0, {4}, {false, true, false}, true},     // finish left out
        {{true, false, false}, 7, 0, {4}, {true, true, false}, true},
        {{true, false, false}, 2, 5, {4}, {true, false, false}, false},     // error: flags unchanged
        {{false, false, false}, 1, 9, {4}, {false, false, false}, false},
        {{false, false, false}, 2, 0, {2}, {false, true, true}, true},
    };
    for (const auto& c : cases) {
        // Sizes go in as bytes and come out in units of 1024: 524288 and 1048576 become 512 and
        // 1024, and donePercent is the fraction 0.5, not 50.
        const auto step = progressStep(c.before, 512 * 1024, 1024 * 1024, "a/b.bin", c.finish, c.error);
        SCOPED_TRACE("finish " + std::to_string(c.finish) + " error " + std::to_string(c.error));
        EXPECT_EQ(v2TypesOf(step), c.types);
        EXPECT_EQ(step.flags.isBegin, c.after.isBegin);
        EXPECT_EQ(step.flags.isStop, c.after.isStop);
        EXPECT_EQ(step.flags.isFinished, c.after.isFinished);
        EXPECT_EQ(step.result, c.result);
        // beginIndex points at the begin notice, which is first when there are two; -1 means that
        // the step has none.
        EXPECT_EQ(step.beginIndex, c.types.size() == 2 ? 0 : -1);
        for (const auto& n : step.notices) {
            EXPECT_EQ(n.version, 2);
            EXPECT_EQ(n.curSize, 512u);
            EXPECT_EQ(n.totalSize, 1024u);
            EXPECT_DOUBLE_EQ(n.donePercent, 0.5);
            EXPECT_EQ(n.path, "a/b.bin");
            EXPECT_EQ(n.fileNum, 0u);
        }
    }
    // A zero total gives 0 %, not a NaN.
    const auto zero = progressStep({true, false, false}, 0, 0, "x", 1, 0);
    EXPECT_EQ(zero.notices.at(0).donePercent, 0.0);
}

TEST(HttpFileServer2RulesTest, StopDelayAndHeartbeatSilence)
{
    EXPECT_EQ(httpfileserver2::stopDelaySeconds(true, false), 3);
    EXPECT_EQ(httpfileserver2::stopDelaySeconds(true, true), 0);
    EXPECT_EQ(httpfileserver2::stopDelaySeconds(false, false), 0);
    EXPECT_EQ(httpfileserver2::stopDelaySeconds(false, true), 0);
    EXPECT_FALSE(httpfileserver2::heartbeatLost(0, 1000000));  // never a heartbeat
    // A gap of exactly 300 (1300 - 1000) is still accepted; 301 is the first loss.
    EXPECT_FALSE(httpfileserver2::heartbeatLost(1000, 1300));
    EXPECT_TRUE(httpfileserver2::heartbeatLost(1000, 1301));
    const nl::NaloTransNotice lost = httpfileserver2::heartbeatLostNotice();
    EXPECT_EQ(lost.type, 4);
    EXPECT_EQ(lost.version, 2);
    EXPECT_TRUE(lost.path.empty());
}

// What the callback saw, across threads.
struct V2Seen
{
    // Guards the two vectors; the flags below are atomic because the callback and the tests use
    // them without the lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<nl::NaloTransNotice> notices;
    std::vector<bool> nullContext;
    std::atomic<bool> stopOnBegin{false};
    std::atomic<bool> stopReturned{false};

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        notices.clear();
        nullContext.clear();
    }
    // Returns a copy, so the caller can compare it after the lock is gone. It takes the mutex
    // itself and must not be called with it held.
    std::vector<int> types()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> t;
        for (const auto& n : notices) {
            t.push_back(n.type);
        }
        return t;
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return notices.size() >= count; });
    }
};
V2Seen g_v2Seen;

void v2RecordNotice(const nl::NaloTransNotice& notice, void* context)
{
    {
        // The lock covers just the recording, so it is not held while stop() runs below and the
        // test can go on reading.
        std::lock_guard<std::mutex> lock(g_v2Seen.mutex);
        g_v2Seen.notices.push_back(notice);
        g_v2Seen.nullContext.push_back(context == nullptr);
    }
    g_v2Seen.changed.notify_all();
    if (notice.type == nl::NaloTransBegin && g_v2Seen.stopOnBegin) {
        HttpFileServer2::stop();
        // Set only after stop() has come back, which is how the test knows that the callback was
        // not blocked.
        g_v2Seen.stopReturned = true;
    }
}

// The time the server is given. It is atomic because the server reads it from its own threads; the
// tests only add to it, and it is not set back between them.
std::atomic<std::int64_t> g_v2FakeNow{1700000000};

class HttpFileServer2Test : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_base = testing::TempDir() + "/fileserver2-" + std::to_string(::getpid());
        fs::remove_all(s_base);
        fs::create_directories(s_base + "/config");
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the setenv below may make the pointer from getenv invalid.
        s_oldConfig = old != nullptr ? old : "";
        ::setenv("XDG_CONFIG_HOME", (s_base + "/config").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(s_base);
        if (s_oldConfig.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", s_oldConfig.c_str(), 1);
        }
    }
    static std::string s_oldConfig;

    void SetUp() override
    {
        g_v2Seen.clear();
        g_v2Seen.stopOnBegin = false;
        g_v2Seen.stopReturned = false;
        // The clock is set before start() and put back after stop() in TearDown, so a running
        // server does not jump between fake and real time.
        HttpFileServer2::setClock([] { return g_v2FakeNow.load(); }, std::chrono::milliseconds(10));
        root = s_base + "/download";
        // Port 0 lets the system choose, which is why the real number is asked for afterwards.
        ASSERT_EQ(HttpFileServer2::start(root, "1357", 0, &v2RecordNotice), 0);
        port = HttpFileServer2::getPort();
        ASSERT_GT(port, 0);
        std::ifstream in(HttpFileServer2::certificatePath());
        std::ostringstream text;
        text << in.rdbuf();
        certificate = text.str();
    }
    void TearDown() override
    {
        HttpFileServer2::stop();
        HttpFileServer2::resetClock();
    }

    // Sends one request with a single extra header on a connection of its own. Without a reply the
    // test is marked as failed and an empty Reply comes back, so callers can go on.
    httptest::Reply get(const std::string& target, const std::string& name, const std::string& value,
                        const std::string& method = "GET")
    {
        httptest::Connection connection(port, certificate);
        EXPECT_TRUE(connection.isOpen());
        std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + name + ": " + value + "\r\n";
        if (method == "POST") {
            head += "Content-Length: 0\r\n";
        }
        connection.send(head + "\r\n");
        const auto reply = connection.readReply();
        EXPECT_TRUE(reply.has_value()) << target;
        return reply ? *reply : httptest::Reply();
    }
    // Only two codes are known here: anything but "1357" sends the pair for "2468".
    std::string login(const std::string& code)
    {
        // "1357:1357" and "2468:2468" in Base64.
        const std::string basic = code == "1357" ? "MTM1NzoxMzU3" : "MjQ2ODoyNDY4";
        return get("/1/login", "Authorization", "Basic " + basic).header("X-Token");
    }
    httptest::Reply progress(const std::string& token, const std::string& query)
    {
        return get("/1/uploadprogress?" + query, "X-Token", token, "POST");
    }

    static std::string s_base;
    std::string root;
    int port = 0;
    std::string certificate;
};

std::string HttpFileServer2Test::s_base;
std::string HttpFileServer2Test::s_oldConfig;

TEST_F(HttpFileServer2Test, ReportsBecomeNoticesInOrder)
{
    // A second start keeps the running server.
    EXPECT_EQ(HttpFileServer2::start(s_base + "/other", "0000", 0, nullptr), 0);
    EXPECT_EQ(HttpFileServer2::getPort(), port);

    // The first code still works, so the "0000" of the second start was not taken.
    std::string token = login("1357");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(progress(token, "current=100&total=400&finish=1").status, 200);
    // The begin notice was delivered before the report was answered.
    EXPECT_EQ(g_v2Seen.types().at(0), nl::NaloTransBegin);
    // The progress notice may come after the answer, unlike the begin one, so it is waited for.
    ASSERT_TRUE(g_v2Seen.waitFor(2));
    EXPECT_EQ(progress(token, "current=200&total=400&finish=1").status, 200);
    ASSERT_TRUE(g_v2Seen.waitFor(3));
    // An error turns the report into a failure notice (4) in place of progress, yet the HTTP
    // answer stays 200.
    EXPECT_EQ(progress(token, "current=0&total=0&finish=1&error=7").status, 200);
    ASSERT_TRUE(g_v2Seen.waitFor(4));
    EXPECT_EQ(g_v2Seen.types(), (std::vector<int>{0, 1, 1, 4}));

    // A new code: the old token dies and the next report begins again.
    HttpFileServer2::setVerifyCode("2468");
    EXPECT_EQ(progress(token, "current=1&total=2&finish=1").status, 401);
    token = login("2468");
    ASSERT_FALSE(token.empty());
    g_v2Seen.clear();
    progress(token, "current=1&total=2&finish=1");
    progress(token, "current=2&total=2&finish=3");
    ASSERT_TRUE(g_v2Seen.waitFor(3));
    EXPECT_EQ(g_v2Seen.types(), (std::vector<int>{0, 1, 3}));
    {
        std::lock_guard<std::mutex> lock(g_v2Seen.mutex);
        for (bool isNull : g_v2Seen.nullContext) {
            EXPECT_TRUE(isNull);
        }
        EXPECT_EQ(g_v2Seen.notices.back().donePercent, 1.0);
    }

    HttpFileServer2::stop();
    EXPECT_EQ(HttpFileServer2::getPort(), 0);
    EXPECT_TRUE(httptest::portRefuses(port));
    HttpFileServer2::stop(); // a second stop does nothing
}

TEST_F(HttpFileServer2Test, SilenceAfterAHeartbeatGivesOneFailureNotice)
{
    const std::string token = login("1357");
    // Without a heartbeat, silence is never a loss.
    g_v2FakeNow += 10000;
    ::usleep(100000);
    EXPECT_TRUE(g_v2Seen.types().empty());

    EXPECT_EQ(get("/heartbeat", "X-Token", token).status, 200);
    // The limit is met exactly: 300 after the heartbeat is not a loss, and the 1 added below makes
    // it 301.
    g_v2FakeNow += 300;
    ::usleep(100000);
    EXPECT_TRUE(g_v2Seen.types().empty());
    g_v2FakeNow += 1;
    ASSERT_TRUE(g_v2Seen.waitFor(1));
    g_v2FakeNow += 1000;
    ::usleep(100000);
    EXPECT_EQ(g_v2Seen.types(), std::vector<int>{nl::NaloTransFailed});
    // Locked only now, because types() above takes the same mutex.
    std::lock_guard<std::mutex> lock(g_v2Seen.mutex);
    EXPECT_TRUE(g_v2Seen.notices[0].path.empty());
    EXPECT_EQ(g_v2Seen.notices[0].version, 2);
}

TEST_F(HttpFileServer2Test, StopFromInsideTheCallbackDoesNotDeadlock)
{
    g_v2Seen.stopOnBegin = true;
    const std::string token = login("1357");
    // The report is answered although the callback stops the server while
    // the report waits for it.
    const httptest::Reply reply = progress(token, "current=1&total=2&finish=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(g_v2Seen.stopReturned);
    // getPort() gives 0 at once, while the old port may go on answering for a while; the loop
    // allows 800 x 10 ms, 8 seconds, for the 3 second delay.
    EXPECT_EQ(HttpFileServer2::getPort(), 0);
    bool refused = false;
    for (int i = 0; i < 800 && !refused; ++i) { // the stopper keeps serving 3 s after a begin
        refused = httptest::portRefuses(port);
        if (!refused) {
            ::usleep(10000);
        }
    }
    EXPECT_TRUE(refused);
    // A start after a handed-over stop works.
    EXPECT_EQ(HttpFileServer2::start(root, "1357", 0, &v2RecordNotice), 0);
    EXPECT_GT(HttpFileServer2::getPort(), 0);
}

TEST_F(HttpFileServer2Test, FailedStartLeavesNothingAndTheNextStartWorks)
{
    // The fixture's server has to go first, or start() would keep it and return 0.
    HttpFileServer2::stop();
    // No folder for the key pair: the server cannot serve TLS.
    const std::string blocker = s_base + "/blocker";
    // A plain file stands where the configuration folder should be, so no folder can be made below
    // it. The temporary stream closes the file at the end of this line.
    std::ofstream(blocker) << "not a folder";
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    // The old port number is passed in place of 0, so the check below knows which port must
    // refuse.
    EXPECT_EQ(HttpFileServer2::start(root, "1357", port, &v2RecordNotice), nl::NaloFShareVersion2StartFailed);
    EXPECT_EQ(HttpFileServer2::getPort(), 0);
    EXPECT_TRUE(httptest::portRefuses(port));
    ::setenv("XDG_CONFIG_HOME", (s_base + "/config").c_str(), 1);
    EXPECT_EQ(HttpFileServer2::start(root, "1357", 0, &v2RecordNotice), 0);
    EXPECT_GT(HttpFileServer2::getPort(), 0);
}

} // namespace
