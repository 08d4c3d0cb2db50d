/*
 * Drives the file server over real HTTP connections and checks the status codes, the files on disk
 * and the notices its owner receives. The server is reached through static functions, so the
 * fixture sets ports and limits before the start and stops the server before it resets them. A
 * session runs from /connect through uploads in numbered parts to /close, which waits for the
 * saves; saved files are therefore read after it. The last three tests call the file helpers
 * directly, with no server, to check saving, path rules and deferred folder flushes.
 */
#include "HttpFileServer.h"
#include "HttpFileServerFiles.h"
#include "HttpFileServerLimits.h"
#include "HttpTestClient.h"
#include "LogCapture.h"
#include "NaloFShareResult.h"
#include "NaloSharePorts.h"
#include "NaloTransNoticeType.h"
#include "UtilFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace v1test {

// Notices as the owner's callback sees them.
struct Recorder
{
    // Guards the notices, which the server's threads add while the test's thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<nl::NaloTransNotice> notices;
    // Optional action run inside the callback, on the thread that delivers the notice. It lets a
    // test call back into the server at that very point.
    std::function<void(const nl::NaloTransNotice&)> hook;

    static void callback(const nl::NaloTransNotice& notice, void* context)
    {
        // The context is the pointer given to init(), so the Recorder must live until the server
        // has stopped completely.
        auto* self = static_cast<Recorder*>(context);
        // The hook is copied under the lock and run after its release. A hook that stops the
        // server can bring on a further notice, and that callback would block on the mutex if it
        // were still held here.
        std::function<void(const nl::NaloTransNotice&)> hook;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->notices.push_back(notice);
            hook = self->hook;
        }
        if (hook) {
            hook(notice);
        }
        // Waiters are woken once the hook has returned. A waiter that begins earlier finds the
        // notice anyway, since it was stored first.
        self->changed.notify_all();
    }

    int count(int type)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& notice : notices) {
            n += notice.type == type ? 1 : 0;
        }
        return n;
    }

    // Waits (bounded) until `n` notices of the type have come.
    bool waitFor(int type, int n = 1)
    {
        // The condition is tested before the first wait, so notices that came earlier count and
        // the call can return at once. n is a total since the list was last empty, not a number of
        // new notices: a second failure is awaited with n = 2. After 10 seconds the result is
        // false unless enough have come.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] {
            int seen = 0;
            for (const auto& notice : notices) {
                seen += notice.type == type ? 1 : 0;
            }
            return seen >= n;
        });
    }

    // Returns a copy, so the caller can walk through it without the lock while further notices
    // arrive.
    std::vector<nl::NaloTransNotice> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }
};

// The zeroed address asks for port 0, for which the system picks a free port; getsockname then
// reads back its choice. The socket never listens or connects, so closing it releases the port for
// the server to bind.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t length = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A missing file and an empty one both give an empty string, so a test that must tell them apart
// also checks that the file exists or counts the files.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Makes repeatable bytes in which misplaced data shows. The seed sets parts apart, and the i / 251
// term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 7, while byte 256
// is 7936 + 7 + 1, which is 8 in its low eight bits.
std::string patterned(std::size_t size, int seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xff);
    }
    return data;
}

// Folders and links are not counted, and linked folders are not entered. A folder that does not
// exist gives 0, because the error code turns the iterator into the end iterator.
std::size_t filesBelow(const fs::path& folder)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
        n += fs::is_regular_file(it->symlink_status()) ? 1 : 0;
    }
    return n;
}

std::string urlEncode(const std::string& text)
{
    std::string out;
    char buffer[4];
    // The unsigned type keeps bytes above 127 valid for isalnum and within two hex digits. The
    // buffer holds exactly the percent sign, two digits and the closing zero: '{' becomes %7B.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof(buffer), "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

// One upload request to /file. Indexes count from 1, so part 3 of 3 is the last. The numbers are
// sent as given, which lets tests send impossible pairs such as part 4 of 3.
struct Part
{
    Part(std::string path_, int partNum_, int partIndex_, std::string body_, std::string dataType_ = "file",
         std::string extra_ = std::string())
        : path(std::move(path_)), partNum(partNum_), partIndex(partIndex_), body(std::move(body_)),
          dataType(std::move(dataType_)), extra(std::move(extra_))
    {
    }
    std::string path;
    int partNum;
    int partIndex;
    std::string body;
    std::string dataType;
    // Each line must end in \r\n, since fileRequest puts Content-Length directly after this text.
    std::string extra; // further header lines
};

} // namespace v1test

using v1test::Part;
using v1test::Recorder;

class HttpFileServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/naloscan-v1-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        root = base / "projects";
        staging = base / "staging";
        fs::create_directories(root);
        fs::create_directories(staging);
        // The sentinel lies beside the shared folder, not in it, so a path that climbs out by one
        // level would reach it.
        sentinel = base / "sentinel.txt";
        v1test::writeAll(sentinel, "keep me");
        port = v1test::freePort();
        nl::NaloSharePorts ports;
        ports.version1Tcp = port;
        nl::NaloSharePorts::overrideWith(ports);
        // Pending parts go below this folder, so a test can count them apart from the finished
        // files.
        limits.stagingParent = staging.string();
        HttpFileServerLimits::overrideWith(limits);
    }

    void TearDown() override
    {
        // The order matters. destroy() closes the port, and waitStopped() waits for the rest of
        // the stop, including its last notice. Only then can the limits be reset, the folders
        // removed and the recorder destroyed without a server thread still using them.
        HttpFileServer::destroy();
        HttpFileServer::waitStopped();
        HttpFileServerLimits::reset();
        nl::NaloSharePorts::reset();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // Replaces the limits as a whole. Tests change fields of the member and call this before
    // start(), so the staging folder from SetUp stays set.
    void applyLimits() { HttpFileServerLimits::overrideWith(limits); }

    void start()
    {
        ASSERT_EQ(HttpFileServer::init(root.string(), code, &Recorder::callback, &recorder), nl::NaloFShareOk);
        ASSERT_EQ(HttpFileServer::port(), port);
    }

    // Opens a new connection for each request, so uploads from several threads do not share one.
    // If no reply comes, a default Reply is returned and the caller's check of the status has to
    // catch it.
    httptest::Reply send(const std::string& request)
    {
        httptest::Connection connection(port);
        EXPECT_TRUE(connection.isOpen());
        connection.send(request);
        return connection.readReply().value_or(httptest::Reply());
    }

    // The default for withCode is a marker meaning the fixture's current code, which leaves the
    // empty string free to be sent as a code. The query follows the verifycode parameter, so it
    // must begin with '&', as in "&closetype=done".
    int get(const std::string& route, const std::string& query = std::string(), std::string* body = nullptr,
            const std::string& withCode = "\x01")
    {
        const std::string usedCode = withCode == "\x01" ? code : withCode;
        const httptest::Reply reply = send("GET " + route + "?verifycode=" + usedCode + query
                                           + " HTTP/1.1\r\nHost: t\r\n\r\n");
        if (body != nullptr) {
            *body = reply.body;
        }
        return reply.status;
    }

    // Uploads carry the code as a header, where get() puts it in the query. Content-Length is
    // taken from the body, so an empty part is sent with length 0.
    static std::string fileRequest(const Part& part, const std::string& usedCode)
    {
        return "POST /file HTTP/1.1\r\nHost: t\r\nverifycode: " + usedCode + "\r\npath: " + part.path
            + "\r\npartnum: " + std::to_string(part.partNum) + "\r\npartindex: " + std::to_string(part.partIndex)
            + "\r\ndatatype: " + part.dataType + "\r\n" + part.extra
            + "Content-Length: " + std::to_string(part.body.size()) + "\r\n\r\n" + part.body;
    }

    int upload(const Part& part) { return send(fileRequest(part, code)).status; }

    // The paths go into the JSON as they are, so a caller has to double a backslash itself.
    // fileNum is separate from the list so that a test can make the two disagree.
    std::string md5Query(const std::vector<std::string>& paths, int fileNum)
    {
        std::string json = "{\"filenum\":" + std::to_string(fileNum) + ",\"path\":[";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            json += (i ? "," : "") + ("\"" + paths[i] + "\"");
        }
        return "&filelist=" + v1test::urlEncode(json + "]}");
    }

    // The file once the save thread wrote it (bounded wait).
    std::string waitForFile(const fs::path& path, std::size_t size)
    {
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (fs::exists(path, ec) && fs::file_size(path, ec) == size) {
                return v1test::readAll(path);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::string();
    }

    fs::path base, root, staging, sentinel;
    int port = 0;
    // Sent by get() and upload() as the right code. A test that gives the server another code must
    // change this too, or its requests go out with the old one.
    std::string code = "4711";
    HttpFileServerLimits limits;
    // Its address is the callback's context, so it has to outlive the server; TearDown sees to
    // that by waiting for the stop.
    Recorder recorder;
};

TEST_F(HttpFileServerTest, StartTable)
{
    // Each refused start has a result of its own, and neither leaves a port open.
    EXPECT_EQ(HttpFileServer::init((base / "missing").string(), code, &Recorder::callback, &recorder),
              nl::NaloFShareRootMissing);
    EXPECT_EQ(HttpFileServer::init(root.string(), code, nullptr, &recorder), nl::NaloFShareNoCallback);
    EXPECT_EQ(HttpFileServer::port(), 0);
    start();
    // A second start keeps the first folder and code.
    EXPECT_EQ(HttpFileServer::init(base.string(), "9999", &Recorder::callback, nullptr), nl::NaloFShareOk);
    EXPECT_EQ(get("/connect"), 200);
    EXPECT_EQ(get("/connect", "", nullptr, "9999"), 401);
}

TEST_F(HttpFileServerTest, BindFailureIsReportedAndLeavesNothing)
{
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The blocker takes the port on all addresses and listens, so the server's own bind or listen
    // must fail whichever local address it uses.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(blocker, 4), 0);
    EXPECT_EQ(HttpFileServer::init(root.string(), code, &Recorder::callback, &recorder), nl::NaloFShareListenFailed);
    EXPECT_EQ(HttpFileServer::port(), 0);
    ::close(blocker);
    // Nothing was left behind: a start on the freed port succeeds, and the
    // failed one sent no notice.
    start();
    EXPECT_EQ(recorder.all().size(), 0u);
    EXPECT_EQ(v1test::filesBelow(staging), 0u);
}

TEST_F(HttpFileServerTest, SessionChecks)
{
    code = "8642";
    // The log is emptied before the start, so the search for codes at the end covers this test's
    // lines and not those of earlier ones.
    nltest::LogCapture::instance().clear();
    start();
    fs::remove_all(root);
    // Wrong or missing codes: 401 everywhere, no notice.
    for (const char* route : {"/connect", "/reconnect", "/close", "/md5", "/heartbeat"}) {
        EXPECT_EQ(get(route, "&closetype=done", nullptr, "0000"), 401) << route;
    }
    Part part{"a.txt", 1, 1, "x"};
    EXPECT_EQ(send(fileRequest(part, "")).status, 401);
    HttpFileServer::setVerifyCode(code); // clears the count of wrong codes
    // Without the root folder: 421, except /connect.
    for (const char* route : {"/reconnect", "/close", "/md5", "/heartbeat"}) {
        EXPECT_EQ(get(route, "&closetype=done"), 421) << route;
    }
    EXPECT_EQ(upload(part), 421);
    EXPECT_EQ(recorder.all().size(), 0u);

    // /connect makes the root folder, and notice 0 is delivered before the
    // reply leaves.
    root = root / "deeper";
    HttpFileServer::destroy();
    HttpFileServer::waitStopped();
    // Emptied without the lock, which is allowed because waitStopped() has returned and no server
    // thread adds notices any more.
    recorder.notices.clear();
    fs::create_directories(root);
    start();
    // This removes the shared folder and its parent, so /connect has to make two levels.
    fs::remove_all(base / "projects");
    std::string body;
    EXPECT_EQ(get("/connect", "", &body), 200);
    EXPECT_EQ(recorder.count(nl::NaloTransBegin), 1);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_NE(body.find("\"concurrentnum\""), std::string::npos);
    EXPECT_EQ(get("/reconnect", "", &body), 200);
    EXPECT_NE(body.find("\"concurrentnum\""), std::string::npos);

    // A new code: the old one is refused from the next request on.
    HttpFileServer::setVerifyCode("1234");
    // The fixture's code is still the old one here, so get() sends 8642.
    EXPECT_EQ(get("/reconnect"), 401);
    code = "1234";
    EXPECT_EQ(get("/reconnect"), 200);

    // /close: done 2, cancel 3, anything else 405 without a notice.
    EXPECT_EQ(get("/close", "&closetype=Done"), 405);
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    EXPECT_EQ(recorder.count(nl::NaloTransFinished), 1);
    EXPECT_EQ(get("/close", "&closetype=cancel"), 200);
    EXPECT_EQ(recorder.count(nl::NaloTransCancelled), 1);
    // Notices about the session, unlike those about a file's progress, carry no path.
    for (const auto& notice : recorder.all()) {
        EXPECT_EQ(notice.version, 1);
        EXPECT_TRUE(notice.path.empty());
    }
    // Shows that the capture works; with an empty log the two checks below would pass without
    // proving anything.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[http] deal connect"));
    EXPECT_FALSE(nltest::LogCapture::instance().contains("8642")) << "no verify code in the log";
    EXPECT_FALSE(nltest::LogCapture::instance().contains("1234")) << "no verify code in the log";
}

TEST_F(HttpFileServerTest, WrongCodesLockTheCodeUntilANewOne)
{
    start();
    // The codes are 0000 to 0004, none of which is the right one.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(get("/connect", "", nullptr, "000" + std::to_string(i)), 401);
    }
    EXPECT_EQ(get("/connect"), 401) << "the right code is refused after five wrong ones";
    // A body is refused before it is read: the answer comes though the
    // announced megabyte never follows.
    httptest::Connection connection(port);
    connection.send("POST /file HTTP/1.1\r\nHost: t\r\nverifycode: " + code
                    + "\r\npath: big.bin\r\npartnum: 1\r\npartindex: 1\r\ndatatype: file\r\n"
                      "Content-Length: 1048576\r\n\r\n");
    const auto reply = connection.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 401);
    // Setting the same code again is enough to lift the lock.
    HttpFileServer::setVerifyCode(code);
    EXPECT_EQ(get("/connect"), 200);
}

TEST_F(HttpFileServerTest, Md5ListsInOrder)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    fs::create_directories(root / "scan");
    v1test::writeAll(root / "scan" / "one.bin", "hello");
    struct Case
    {
        std::vector<std::string> paths;
        int fileNum;
        std::string expected;
    };
    const std::string one = "{\"path\":\"scan/one.bin\",\"md5\":\"5d41402abc4b2a76b9719d911017c592\"}";
    const std::string two = "{\"path\":\"scan/two.bin\",\"md5\":\"\"}";
    // The answer lists as many entries as the smaller of filenum and the number of paths: 2 paths
    // with filenum 1 give one entry, with filenum 3 give two, and no paths give none however large
    // the number. A missing file or a folder gets an empty md5. A backslash path finds its file,
    // but comes back spelled as it was sent.
    const Case cases[] = {
        {{"scan/one.bin", "scan/two.bin"}, 2, "{\"filenum\":2,\"filelist\":[" + one + "," + two + "]}"},
        {{"scan/one.bin", "scan/two.bin"}, 1, "{\"filenum\":1,\"filelist\":[" + one + "]}"},
        {{"scan/one.bin", "scan/two.bin"}, 3, "{\"filenum\":2,\"filelist\":[" + one + "," + two + "]}"},
        {{"scan\\\\one.bin"}, 1, "{\"filenum\":1,\"filelist\":[{\"path\":\"scan\\\\one.bin\",\"md5\":"
                                 "\"5d41402abc4b2a76b9719d911017c592\"}]}"},
        {{"scan"}, 1, "{\"filenum\":1,\"filelist\":[{\"path\":\"scan\",\"md5\":\"\"}]}"},
        {{}, 2147483647, "{\"filenum\":0,\"filelist\":[]}"},
    };
    for (const Case& c : cases) {
        std::string body;
        EXPECT_EQ(get("/md5", md5Query(c.paths, c.fileNum), &body), 200);
        EXPECT_EQ(body, c.expected);
    }
    std::string body;
    // A list that cannot be parsed is answered like an empty one, not with an error status.
    EXPECT_EQ(get("/md5", "&filelist=not%20json", &body), 200);
    EXPECT_EQ(body, "{\"filenum\":0,\"filelist\":[]}");
}

TEST_F(HttpFileServerTest, PartsInParallelAreWrittenOnceInOrder)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    const std::string p1 = v1test::patterned(70000, 1), p2 = v1test::patterned(70000, 2), p3 = v1test::patterned(123, 3);
    // The last part is started first, so the file cannot come out right merely because the parts
    // were sent in order. Both arrays are read with the same i: body p3 goes with index 3.
    const std::string bodies[] = {p3, p1, p2};
    const int indexes[] = {3, 1, 2};
    std::vector<std::thread> senders;
    int statuses[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back([&, i] {
            // Each thread writes its own element of statuses, so no lock is needed; the values are
            // read after the joins. The size headers are there to bring on a progress notice for
            // each part.
            statuses[i] = upload(Part{"scan\\model.bin", 3, indexes[i], bodies[i],
                                      "file", "transsize: 1\r\ntotalsize: 2\r\nfilenum: 1\r\n"});
        });
    }
    for (auto& t : senders) {
        t.join();
    }
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1], 200);
    EXPECT_EQ(statuses[2], 200);
    // A repeated part of a finished file starts a new file; of a pending
    // file it is refused.
    EXPECT_EQ(upload(Part{"other.bin", 2, 1, "first"}), 200);
    EXPECT_EQ(upload(Part{"other.bin", 2, 1, "again"}), 422);
    // Index 2 is still open, but a part count of 3 contradicts the 2 with which the pending file
    // began. Neither refusal harms that file: its real second part is accepted next and completes
    // it.
    EXPECT_EQ(upload(Part{"other.bin", 3, 2, "count"}), 422);
    EXPECT_EQ(upload(Part{"other.bin", 2, 2, "+second"}), 200);
    EXPECT_EQ(get("/close", "&closetype=done"), 200); // waits for the saves
    EXPECT_EQ(v1test::readAll(root / "scan" / "model.bin"), p1 + p2 + p3);
    EXPECT_EQ(v1test::readAll(root / "other.bin"), "first+second");
    // Nothing but the two files: no temporary file, no second copy; the
    // parts on disk are gone.
    EXPECT_EQ(v1test::filesBelow(root), 2u);
    EXPECT_EQ(v1test::filesBelow(staging), 0u);
    // One for each part of model.bin. The parts of other.bin name no sizes and so give no progress
    // notice.
    EXPECT_EQ(recorder.count(nl::NaloTransProgress), 3);
}

TEST_F(HttpFileServerTest, PartsInAnyOrderMakeOneFile)
{
    // Parts that arrive one after another are gathered while the rest
    // still comes; the file is the parts in their order whatever the order
    // of arrival.
    start();
    ASSERT_EQ(get("/connect"), 200);
    // The third part is empty: it must still count as arrived, or the file would never be
    // complete.
    const std::vector<std::string> parts = {v1test::patterned(70000, 1), v1test::patterned(5, 2), std::string(),
                                            v1test::patterned(123, 4)};
    const std::string whole = parts[0] + parts[1] + parts[2] + parts[3];
    // The orders cover parts in sequence, a late first part, a full reversal and a gap. In the
    // last one, parts 3 and 4 must wait until part 2 has come.
    const std::vector<std::vector<int>> orders = {{1, 2, 3, 4}, {2, 1, 3, 4}, {4, 3, 2, 1}, {1, 3, 4, 2}};
    for (std::size_t o = 0; o < orders.size(); ++o) {
        const std::string name = "order" + std::to_string(o) + ".bin";
        for (const int index : orders[o]) {
            EXPECT_EQ(upload(Part{name, 4, index, parts[static_cast<std::size_t>(index - 1)]}), 200);
            std::this_thread::sleep_for(20ms); // lets the save thread gather in between
        }
    }
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    for (std::size_t o = 0; o < orders.size(); ++o) {
        // Compared inside EXPECT_TRUE so that a failure does not print 70000 bytes of binary data.
        EXPECT_TRUE(v1test::readAll(root / ("order" + std::to_string(o) + ".bin")) == whole) << o;
    }
    EXPECT_EQ(v1test::filesBelow(root), orders.size());
    EXPECT_EQ(v1test::filesBelow(staging), 0u);
}

TEST_F(HttpFileServerTest, UploadParameterTable)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    v1test::writeAll(root / "old.txt", "old content");
    struct Case
    {
        Part part;
        int status;
    };
    // The good rows are single parts, which complete their file at once. All rows for x.bin must
    // be refused, so that file must not exist at the end.
    const Case cases[] = {
        {Part{"old.txt", 1, 1, "new"}, 200},       // replaces
        {Part{"deep/er/new.txt", 1, 1, "n"}, 200}, // parents made
        {Part{"x.bin", 3, 4, "x"}, 422},           // index above the count
        {Part{"x.bin", 0, 0, "x"}, 422},           // no parts
        {Part{"x.bin", 3, 0, "x"}, 422},           // index below 1
        {Part{"x.bin", 1, 1, "x", "File"}, 422},   // data type letter case
        {Part{"x.bin", 1, 1, "x", "other"}, 422},
        {Part{"", 1, 1, "x"}, 422},                // no path
        {Part{"x.bin", 70000, 1, "x"}, 422},       // beyond the part count cap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upload(c.part), c.status) << c.part.path << " " << c.part.partNum << "/" << c.part.partIndex;
    }
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    EXPECT_EQ(v1test::readAll(root / "old.txt"), "new");
    EXPECT_EQ(v1test::readAll(root / "deep" / "er" / "new.txt"), "n");
    EXPECT_FALSE(fs::exists(root / "x.bin"));

    // Folder lists make folders below "path"; 200 and no notice.
    const std::size_t before = recorder.all().size();
    // The entry 3 is not a string; it is passed over and the other folders are still made.
    EXPECT_EQ(upload(Part{"proj", 1, 1, "{\"folderlist\":[\"a\",\"a/b\",\"c\",3]}", "folder"}), 200);
    EXPECT_TRUE(fs::is_directory(root / "proj" / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(root / "proj" / "c"));
    // An empty path means the shared folder itself for a folder list, while the table above shows
    // it refused for a file.
    EXPECT_EQ(upload(Part{"", 1, 1, "{\"folderlist\":[\"top\"]}", "folder"}), 200);
    EXPECT_TRUE(fs::is_directory(root / "top"));
    EXPECT_EQ(recorder.all().size(), before);
}

TEST_F(HttpFileServerTest, ProgressNoticeFigures)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    // Notices give sizes in units of 1024 bytes: 512000 becomes 500 and 1024000 becomes 1000.
    // donePercent is a fraction, here 0.5 and not 50. The third upload, with a transsize of 0,
    // sends no progress notice, which is why two are expected from three uploads.
    EXPECT_EQ(upload(Part{"p.bin", 1, 1, "x", "file", "transsize: 512000\r\ntotalsize: 1024000\r\nfilenum: 3\r\n"}), 200);
    EXPECT_EQ(upload(Part{"q.bin", 1, 1, "x", "file", "transsize: 512000\r\ntotalsize: 0\r\n"}), 200);
    EXPECT_EQ(upload(Part{"r.bin", 1, 1, "x", "file", "transsize: 0\r\ntotalsize: 10\r\n"}), 200);
    ASSERT_TRUE(recorder.waitFor(nl::NaloTransProgress, 2));
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    std::vector<nl::NaloTransNotice> progress;
    for (const auto& n : recorder.all()) {
        if (n.type == nl::NaloTransProgress) {
            progress.push_back(n);
        }
    }
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].path, "p.bin");
    EXPECT_EQ(progress[0].curSize, 500u);
    EXPECT_EQ(progress[0].totalSize, 1000u);
    EXPECT_EQ(progress[0].fileNum, 3u);
    EXPECT_DOUBLE_EQ(progress[0].donePercent, 0.5);
    EXPECT_DOUBLE_EQ(progress[1].donePercent, 0.0); // a total of 0 is no progress, not NaN
}

TEST_F(HttpFileServerTest, PeerPathsStayInsideTheFolder)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    // Links planted inside the folder: one to the folder's parent, one to
    // the sentinel file.
    fs::create_directory_symlink(base, root / "up");
    fs::create_symlink(sentinel, root / "link.txt");
    const std::string absolute = sentinel.string();
    const std::vector<std::string> attacks = {
        "../sentinel.txt", "..\\sentinel.txt", "a/../../sentinel.txt", absolute, "up/sentinel.txt",
        "link.txt", "up/new.txt", "./x", "a\\..\\..\\sentinel.txt",
    };
    for (const std::string& path : attacks) {
        // Each path is tried as a whole file, as the first of two parts, as the base of a folder
        // list and as an entry in one. The two-part case shows that the path is refused when the
        // first part arrives and not when the file is saved.
        EXPECT_EQ(upload(Part{path, 1, 1, "evil"}), 422) << path;
        EXPECT_EQ(upload(Part{path, 2, 1, "evil"}), 422) << path;
        EXPECT_EQ(upload(Part{path, 1, 1, "{\"folderlist\":[\"d\"]}", "folder"}), 422) << path;
        std::string jsonPath;
        for (char c : path) {
            jsonPath += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        // "ok" stands before the bad entry, so a server that made folders while still checking the
        // list would leave it behind.
        EXPECT_EQ(upload(Part{"", 1, 1, "{\"folderlist\":[\"ok\",\"" + jsonPath + "\"]}", "folder"}), 422) << path;
        // md5Query does not escape backslashes, so the two paths that have them are skipped here;
        // one is sent with its backslash doubled after the loop.
        const std::string escaped = path == "..\\sentinel.txt" || path == "a\\..\\..\\sentinel.txt" ? std::string() : path;
        if (!escaped.empty()) {
            EXPECT_EQ(get("/md5", md5Query({escaped}, 1)), 422) << path;
        }
        EXPECT_EQ(get("/heartbeat"), 200) << "still serving after " << path;
    }
    // Percent-encoded dots decode to ".." in the query.
    EXPECT_EQ(get("/md5", "&filelist=%7B%22filenum%22%3A1%2C%22path%22%3A%5B%22%2e%2e%2fsentinel.txt%22%5D%7D"), 422);
    EXPECT_EQ(get("/md5", md5Query({"..\\\\sentinel.txt"}, 1)), 422);
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    EXPECT_EQ(v1test::readAll(sentinel), "keep me");
    EXPECT_FALSE(fs::exists(base / "new.txt"));
    EXPECT_FALSE(fs::exists(base / "d"));
    EXPECT_FALSE(fs::exists(base / "x"));
    EXPECT_FALSE(fs::exists(root / "ok")) << "a refused list makes no folder";
    // The staging folder lies below base too, so this also shows that no refused upload left a
    // part there.
    EXPECT_EQ(v1test::filesBelow(base), 1u) << "only the sentinel (links are not followed)";
}

TEST_F(HttpFileServerTest, CapsAndPendingPartsOnDisk)
{
    limits.maxPartBytes = 64 * 1024;
    limits.maxFolderListBytes = 64;
    applyLimits();
    start();
    ASSERT_EQ(get("/connect"), 200);
    // One byte more than the 65536 allowed.
    EXPECT_EQ(upload(Part{"big.bin", 1, 1, std::string(64 * 1024 + 1, 'b')}), 413);
    // This body has 119 bytes, far below the cap for a part, so it is the folder list's own cap of
    // 64 that refuses it.
    EXPECT_EQ(upload(Part{"f", 1, 1, "{\"folderlist\":[\"" + std::string(100, 'a') + "\"]}", "folder"}), 413);
    EXPECT_EQ(get("/heartbeat"), 200);
    // Parts of unfinished files wait on disk, not in memory, and /close
    // drops them.
    EXPECT_EQ(upload(Part{"a.bin", 3, 1, std::string(1000, 'a')}), 200);
    EXPECT_EQ(upload(Part{"b.bin", 2, 2, std::string(1000, 'b')}), 200);
    EXPECT_EQ(v1test::filesBelow(staging), 2u);
    EXPECT_EQ(get("/close", "&closetype=cancel"), 200);
    EXPECT_EQ(v1test::filesBelow(staging), 0u);
    // The dropped file starts afresh.
    EXPECT_EQ(upload(Part{"a.bin", 3, 1, "1"}), 200);
    HttpFileServer::destroy();
    // Checked without waitStopped(): the pending parts must be gone when destroy() returns.
    EXPECT_FALSE(fs::exists(root / "a.bin"));
    EXPECT_EQ(v1test::filesBelow(staging), 0u) << "stop drops pending parts";
}

TEST_F(HttpFileServerTest, WatchdogExpiresOncePerSession)
{
    limits.heartbeatTimeout = 150ms;
    applyLimits();
    start();
    ASSERT_EQ(get("/connect"), 200);
    EXPECT_EQ(get("/heartbeat"), 200); // arms
    EXPECT_EQ(upload(Part{"a.bin", 2, 1, "half"}), 200);
    ASSERT_TRUE(recorder.waitFor(nl::NaloTransFailed));
    // More than three timeouts long, so a watchdog that fired again would be counted by now.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(recorder.count(nl::NaloTransFailed), 1);
    EXPECT_EQ(v1test::filesBelow(staging), 0u) << "expiry drops pending parts";
    EXPECT_EQ(get("/heartbeat"), 200); // no longer armed in this session
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(recorder.count(nl::NaloTransFailed), 1);
    // A new session arms it again.
    ASSERT_EQ(get("/connect"), 200);
    EXPECT_EQ(get("/heartbeat"), 200);
    // The count covers the whole test, so the second session's failure is number 2.
    ASSERT_TRUE(recorder.waitFor(nl::NaloTransFailed, 2));
}

TEST_F(HttpFileServerTest, HeartbeatsKeepTheWatchdogAndCloseStopsIt)
{
    limits.heartbeatTimeout = 400ms;
    applyLimits();
    start();
    ASSERT_EQ(get("/connect"), 200);
    // Eight heartbeats 100 ms apart take 800 ms, twice the timeout. Without a restart of the time
    // at each one, the watchdog would expire within the loop.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(get("/heartbeat"), 200);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    // Longer than the timeout, so a watchdog that /close had left armed would fire here.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(recorder.count(nl::NaloTransFailed), 0);
}

TEST_F(HttpFileServerTest, FailedSaveKeepsTheOldFileAndTellsTheOwner)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    v1test::writeAll(root / "model.bin", "old model");
    // Every part fits under the file-size limit, the whole file does not.
    const std::string part = v1test::patterned(32 * 1024, 5);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. With the signal
    // ignored, the write fails with an error that the server can handle.
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The soft limit alone is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 48 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int statuses[3];
    for (int i = 0; i < 3; ++i) {
        statuses[i] = upload(Part{"model.bin", 3, i + 1, part});
    }
    // The limit holds for the whole process, so it is lifted as soon as the notice has come, and
    // the results are checked afterwards.
    const bool told = recorder.waitFor(nl::NaloTransFailed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(statuses[0], 200);
    // The last part is answered 200 although the save fails: the status says that the part was
    // accepted, and the owner learns of the failed save through the notice.
    EXPECT_EQ(statuses[2], 200);
    EXPECT_TRUE(told);
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    EXPECT_EQ(v1test::readAll(root / "model.bin"), "old model");
    EXPECT_EQ(v1test::filesBelow(root), 1u) << "no temporary file is left";
    // The next upload of the file works.
    EXPECT_EQ(upload(Part{"model.bin", 1, 1, part}), 200);
    EXPECT_EQ(get("/close", "&closetype=done"), 200);
    EXPECT_EQ(v1test::readAll(root / "model.bin"), part);
}

TEST_F(HttpFileServerTest, StopClosesThePortAndTellsTheOwner)
{
    start();
    ASSERT_EQ(get("/connect"), 200);
    HttpFileServer::destroy();
    // The port must refuse connections as soon as destroy() returns; the notice is counted after
    // waitStopped(), since the stop may still be finishing until then.
    EXPECT_TRUE(httptest::portRefuses(port));
    EXPECT_EQ(HttpFileServer::port(), 0);
    HttpFileServer::waitStopped();
    EXPECT_EQ(recorder.count(nl::NaloTransFailed), 1);
    HttpFileServer::destroy(); // nothing runs: nothing happens
    // Without a running server this call has nothing to act on and must simply return.
    HttpFileServer::setVerifyCode("0000");
}

TEST_F(HttpFileServerTest, StopFromInsideTheCallbackDoesNotDeadlock)
{
    // destroy() runs here on the thread that is delivering the notice for /connect. If it waited
    // for that thread to end, it would wait for itself for ever.
    recorder.hook = [](const nl::NaloTransNotice& notice) {
        if (notice.type == nl::NaloTransBegin) {
            HttpFileServer::destroy();
        }
    };
    start();
    std::thread client([&] {
        httptest::Connection connection(port);
        connection.send("GET /connect?verifycode=" + code + " HTTP/1.1\r\nHost: t\r\n\r\n");
        connection.readReply(); // an answer or a closed connection, within the guard
    });
    client.join();
    ASSERT_TRUE(recorder.waitFor(nl::NaloTransFailed));
    EXPECT_TRUE(httptest::portRefuses(port));
    HttpFileServer::waitStopped();
    // Cleared after the stop, when no callback reads it any more. Left in place, it would stop the
    // server again at the /connect below.
    recorder.hook = nullptr;
    start(); // and it starts again
    EXPECT_EQ(get("/connect"), 200);
}

// Saving a file from its parts, with the parts on the target's file system
// (the first part becomes the file) and, where the machine has one, on
// another (/dev/shm: everything is copied).
TEST(HttpFileServerFiles, PartsBecomeTheFileOnAnyFileSystem)
{
    // The process id in the name keeps test runs at the same time out of each other's folders.
    const fs::path root = fs::path(testing::TempDir()) / ("v1-files-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::vector<fs::path> partFolders = {root / "parts"};
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
        partFolders.push_back(fs::path("/dev/shm") / ("v1-parts-" + std::to_string(::getpid())));
    }
    const std::string a = v1test::patterned(300000, 1), b = v1test::patterned(5, 2), c = v1test::patterned(70000, 3);
    struct Case
    {
        std::vector<std::string> parts;
        std::string expected;
    };
    // The empty strings check that an empty part adds nothing between its neighbours and that a
    // single empty part still makes an empty file.
    const Case cases[] = {{{a}, a}, {{a, b, c}, a + b + c}, {{std::string()}, std::string()}, {{b, std::string(), c}, b + c}};
    int n = 0;
    for (const fs::path& folder : partFolders) {
        fs::create_directories(folder);
        for (const Case& test : cases) {
            const std::string name = "out/f" + std::to_string(++n) + ".bin";
            std::vector<std::string> sources;
            for (std::size_t i = 0; i < test.parts.size(); ++i) {
                sources.push_back((folder / ("p" + std::to_string(n) + "-" + std::to_string(i))).string());
                v1test::writeAll(sources.back(), test.parts[i]);
            }
            ASSERT_TRUE(HttpFileServerFiles::replaceFileBelow(root.string(), name, sources)) << folder << " " << n;
            EXPECT_TRUE(v1test::readAll(root / name) == test.expected) << folder << " " << n;
            // The first part may have become the target file and be gone already; fs::remove
            // accepts a missing file, so the loop need not know.
            for (const std::string& source : sources) {
                fs::remove(source);
            }
        }
        // A failing part leaves the old file and no temporary file.
        const std::string name = "out/f" + std::to_string(n) + ".bin";
        const std::string before = v1test::readAll(root / name);
        EXPECT_FALSE(HttpFileServerFiles::replaceFileBelow(root.string(), name,
                                                           {(folder / "missing").string()}));
        v1test::writeAll(folder / "first", "first");
        // Here a good part comes before the missing one, so the failure happens after the work on
        // the new file has begun.
        EXPECT_FALSE(HttpFileServerFiles::replaceFileBelow(root.string(), name,
                                                           {(folder / "first").string(), (folder / "missing").string()}));
        EXPECT_EQ(v1test::readAll(root / name), before);
        // Exactly one file per case: a temporary file left by the failed calls would raise the
        // count.
        EXPECT_EQ(v1test::filesBelow(root / "out"), std::size(cases));
        fs::remove_all(root / "out");
        fs::remove_all(folder);
    }
    fs::remove_all(root);
}

// Peer paths: refused by their text, or for a link on the way (the last
// component included); accepted ones come back clean.
TEST(HttpFileServerFiles, PeerPathsStayBelowTheRootThroughNoLink)
{
    const fs::path root = fs::path(testing::TempDir()) / ("v1-confine-" + std::to_string(::getpid()));
    fs::create_directories(root / "real");
    fs::create_symlink("/tmp", root / "out");
    // This link stays inside the folder and is refused all the same, since the rule is against
    // links as such and not just those that lead out.
    fs::create_symlink("real", root / "inner");
    v1test::writeAll(root / "real" / "file", "x");
    struct Case
    {
        std::string path;
        const char* clean; // nullptr: refused
    };
    // Accepted paths come back with forward slashes and without doubled ones. Names that do not
    // exist yet are accepted, as an upload may create them. A percent-encoded ".." is refused
    // although nothing decodes it here, as are control characters and a drive letter.
    const Case cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"real//new/f.bin", "real/new/f.bin"},
        {"real/file/below", "real/file/below"}, // the walk at saving time refuses it
        {"", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"../x", nullptr},
        {"a/../../x", nullptr},
        {"a/%2e%2e/x", nullptr},
        {"./x", nullptr},
        {"c:/x", nullptr},
        {std::string("a\nb"), nullptr},
        {std::string("a\x7f"), nullptr},
        {"out/x", nullptr},
        {"inner/x", nullptr},
        {"inner", nullptr},
    };
    for (const Case& test : cases) {
        std::string relative;
        const bool ok = HttpFileServerFiles::confineBelow(root.string(), test.path, relative);
        EXPECT_EQ(ok, test.clean != nullptr) << test.path;
        if (ok && test.clean != nullptr) {
            EXPECT_EQ(relative, test.clean) << test.path;
        }
    }
    fs::remove_all(root);
}

// Files placed with their folders' flush left for later: in place at once,
// each folder noted once and flushed by flush().
TEST(HttpFileServerFiles, FolderFlushLeftForLater)
{
    const fs::path root = fs::path(testing::TempDir()) / ("v1-later-" + std::to_string(::getpid()));
    fs::create_directories(root / "parts");
    std::vector<HttpFileServerFiles::StagedFile> staged(3);
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const fs::path part = root / "parts" / ("p" + std::to_string(i));
        // Sizes of 1000, 1001 and 1002 bytes and different seeds make a mix-up between the three
        // files show.
        v1test::writeAll(part, v1test::patterned(1000 + i, static_cast<int>(i)));
        ASSERT_TRUE(HttpFileServerFiles::stageFileBelow(root.string(), "d" + std::to_string(i) + "/f.bin",
                                                        {part.string()}, staged[i]));
    }
    HttpFileServerFiles::FolderFlush later;
    EXPECT_TRUE(later.empty());
    // With the second argument given, the folders are noted in it and not flushed here. Each file
    // reports through its own error(), where 0 means that it was placed.
    HttpFileServerFiles::placeStagedFiles(staged, &later);
    for (std::size_t i = 0; i < staged.size(); ++i) {
        EXPECT_EQ(staged[i].error(), 0);
        EXPECT_EQ(v1test::readAll(root / ("d" + std::to_string(i)) / "f.bin"),
                  v1test::patterned(1000 + i, static_cast<int>(i)));
    }
    EXPECT_FALSE(later.empty());
    // The notes stay until flush() succeeds in writing them out; afterwards the object is empty
    // again.
    EXPECT_TRUE(later.flush());
    EXPECT_TRUE(later.empty());
    fs::remove_all(root);
}
