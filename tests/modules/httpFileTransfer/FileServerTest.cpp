/*
 * Runs a real FileServer inside the test process and talks to it as a peer would, over HTTP
 * requests written by hand. The fixture gives each test a root folder, a server on a free port and
 * the certificate for the client; the helpers build a request, send it on a new connection and
 * return the reply. Most tests log in first and pass the token to every later request. Results are
 * checked both in the replies and on disk, and a sentinel file outside the root shows whether
 * anything was written where it shouldn't be.
 */
#include "FileServer.h"
#include "HttpTestClient.h"
#include "LogCapture.h"
#include "Md5.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Packs three bytes into 24 bits and cuts them into four 6-bit table indexes. "a" alone becomes
// 0x610000, whose first indexes are 24 and 16, so the result is "YQ==".
std::string encodeBase64(const std::string& in)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8)
                           | static_cast<unsigned char>(in[i + 2]);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    // One byte left over gives two characters and two "="; two bytes give three characters and
    // one.
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

// The fixture registers the code as both user name and password, so "4821" is sent as "4821:4821".
std::string basicFor(const std::string& code)
{
    return "Basic " + encodeBase64(code + ":" + code);
}

// A file that can't be opened reads as an empty string, the same as an empty file. Callers that
// need to tell them apart check for existence themselves.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string md5Hex(const std::string& data)
{
    // 32 hex digits and the closing NUL.
    char digest[33] = {};
    md5OfString(data.data(), static_cast<int>(data.size()), digest, sizeof(digest));
    return digest;
}

// The bytes step by 7 within a range of 61 and repeat after 61 positions. Neighbours always
// differ, so a piece written at a wrong offset shows up when the contents are compared, unless the
// shift is a multiple of 61.
std::string pattern(std::size_t size, char seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(seed + (i * 7) % 61);
    }
    return data;
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

std::string requestHead(const std::string& method, const std::string& target, const HeaderList& headers,
                        std::size_t bodyLength)
{
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& h : headers) {
        head += h.first + ": " + h.second + "\r\n";
    }
    if (method == "POST") {
        // The length is announced separately from the body, so a test can promise more bytes than
        // it sends at first and keep the request open.
        head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    }
    return head + "\r\n";
}

class FileServerTest : public testing::Test
{
protected:
    // The config folder is redirected before any server of this suite is built, so what is stored
    // under XDG_CONFIG_HOME lands in the temporary tree and goes away with it.
    static void SetUpTestSuite()
    {
        s_base = testing::TempDir() + "/fileserver-" + std::to_string(::getpid());
        fs::remove_all(s_base);
        fs::create_directories(s_base + "/config");
        ::setenv("XDG_CONFIG_HOME", (s_base + "/config").c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(s_base); }

    // Users, root and callbacks are set before start. Port 0 lets the system choose, so the real
    // port has to be asked for afterwards, and the certificate is read once the server is up.
    void SetUp() override
    {
        // Named after the test, so files left by one test can't affect the next.
        root = s_base + "/root-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
        sentinel = s_base + "/sentinel.txt";
        std::ofstream(sentinel, std::ios::trunc) << "keep me";
        server = std::make_unique<FileServer>();
        server->setRootDir(root);
        server->clearUsers();
        server->addUser(code, code);
        server->setProgressCallback([this](std::uint64_t current, std::uint64_t total, const std::string& path,
                                           int finish, int error) {
            // The lock pairs with the one a test takes to read the reports. An entry looks like
            // "5/10 p/q.bin 0 0": current, total, path, finish, error.
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(std::to_string(current) + "/" + std::to_string(total) + " " + path + " "
                              + std::to_string(finish) + " " + std::to_string(error));
            return true;
        });
        server->setHeartbeatCallback([this] { ++heartbeats; });
        ASSERT_TRUE(server->start(0));
        port = server->getPort();
        ASSERT_GT(port, 0);
        certificate = readAll(FileServer::certificatePath());
        ASSERT_FALSE(certificate.empty());
    }
    void TearDown() override
    {
        // The server goes first: its callbacks use members of this fixture, and nothing may still
        // be writing when the sentinel is compared.
        server.reset();
        EXPECT_EQ(readAll(sentinel), "keep me");
    }

    // Opens a new connection for every request, so a session can carry over through its token
    // alone. Without a reply the failure is recorded and an empty Reply returned, which lets the
    // test run on.
    httptest::Reply send(const std::string& method, const std::string& target, const HeaderList& headers = {},
                         const std::string& body = std::string())
    {
        httptest::Connection connection(port, certificate);
        EXPECT_TRUE(connection.isOpen());
        connection.send(requestHead(method, target, headers, body.size()) + body);
        std::optional<httptest::Reply> reply = connection.readReply();
        EXPECT_TRUE(reply.has_value()) << method << " " << target;
        return reply ? *reply : httptest::Reply();
    }

    // Works just while no session is open: a second login answers with code 1 and no token. Tests
    // therefore log out, change the code or restart the server before calling it again.
    std::string login()
    {
        const httptest::Reply reply = send("GET", "/1/login", {{"Authorization", basicFor(code)}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("code"), "0");
        return reply.header("X-Token");
    }

    // The length is that of the whole file, and the offset is where this body starts in it. The
    // second half of a 200-byte file has length 200, offset 100 and a body of 100 bytes.
    httptest::Reply upload(const std::string& token, const std::string& file, std::uint64_t length,
                           std::uint64_t offset, int reupload, const std::string& body)
    {
        return send("POST", "/1/upload",
                    {{"X-Token", token}, {"X-File-Length", std::to_string(length)}, {"offset", std::to_string(offset)},
                     {"reupload", std::to_string(reupload)}, {"file", file}},
                    body);
    }

    httptest::Reply fileInfo(const std::string& token, const std::string& file, int md5)
    {
        return send("GET", "/1/fileinfo", {{"X-Token", token}, {"file", file}, {"md5", std::to_string(md5)}});
    }

    static std::string s_base;
    std::string root;
    std::string sentinel;
    // Used by login, so a test that gives the server another code has to change this as well.
    std::string code = "4821";
    std::unique_ptr<FileServer> server;
    // Must follow every restart, since send connects to this port.
    int port = 0;
    std::string certificate;
    std::mutex mutex;
    std::vector<std::string> reports;
    // Atomic because the server's callback raises it while the test reads it.
    std::atomic<int> heartbeats{0};
};

std::string FileServerTest::s_base;

TEST_F(FileServerTest, OpenRoutesAnswerWithoutToken)
{
    // A missing version and the higher 3 both answer 1, while 0 is echoed. Text that isn't a
    // number ends in a 500 without the version header, which reads as an empty string here.
    const struct { const char* target; int status; const char* version; } cases[] = {
        {"/version", 200, "1"}, {"/version?version=3", 200, "1"},
        {"/version?version=0", 200, "0"}, {"/version?version=abc", 500, ""},
    };
    for (const auto& c : cases) {
        const httptest::Reply reply = send("GET", c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.header("X-Version"), c.version) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(reply.body, std::string("{\"code\":0,\"message\":\"success\",\"data\":{\"X-Version\":") + c.version
                                      + "}}");
        } else {
            EXPECT_EQ(reply.body, "<p>Error Status: <span style='color:red;'>500 Internal Server Error</span></p>");
        }
    }
    const httptest::Reply online = send("GET", "/online");
    EXPECT_EQ(online.status, 200);
    EXPECT_EQ(online.body, "{\"code\":0,\"message\":\"success\",\"data\":{}}");
}

TEST_F(FileServerTest, LoginUploadResumeAndFileInfo)
{
    // Cleared at the start so that the search for secrets at the end covers this whole session.
    nltest::LogCapture::instance().clear();
    const httptest::Reply first = send("GET", "/1/login", {{"Authorization", basicFor(code)}});
    ASSERT_EQ(first.status, 200);
    const std::string token = first.header("X-Token");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(token.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(first.body, "{\"code\":0,\"message\":\"success\",\"data\":{\"X-Token\":" + token + "}}");
    // One session: a second login is refused while it lives.
    const httptest::Reply second = send("GET", "/1/login", {{"Authorization", basicFor(code)}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.header("code"), "1");
    EXPECT_TRUE(second.body.empty());
    EXPECT_TRUE(second.header("X-Token").empty());

    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", token}}).status, 200);
    EXPECT_EQ(heartbeats.load(), 1);

    // Resume: half, then the rest; the final name appears only when whole.
    const std::string data = pattern(200, 'a');
    // Bytes 0 to 99 of 200: the request succeeds although the file is incomplete, and fileinfo
    // reports 100, the offset to go on from.
    EXPECT_EQ(upload(token, "a/b/c.bin", 200, 0, 0, data.substr(0, 100)).status, 200);
    EXPECT_FALSE(fs::exists(root + "/a/b/c.bin"));
    EXPECT_EQ(fileInfo(token, "a/b/c.bin", 0).header("X-File-Length"), "100");
    // Spelled with backslashes on purpose: both spellings must lead to the same unfinished piece,
    // or the 100 bytes sent before would be missing.
    const httptest::Reply rest = upload(token, "a\\b\\c.bin", 200, 100, 0, data.substr(100));
    EXPECT_EQ(rest.status, 200);
    EXPECT_EQ(rest.body, "{\"code\":0,\"message\":\"success\",\"data\":{}}");
    EXPECT_EQ(readAll(root + "/a/b/c.bin"), data);
    const httptest::Reply info = fileInfo(token, "a/b/c.bin", 1);
    EXPECT_EQ(info.header("X-File-Length"), "200");
    EXPECT_EQ(info.header("X-File-MD5"), md5Hex(data));
    EXPECT_EQ(info.header("Cache-Control"), "no-cache");
    // Searches the raw head, since the point is whether the header is there at all. For a missing
    // file with md5 set to 1, below, it is present.
    EXPECT_EQ(fileInfo(token, "a/b/c.bin", 0).head.find("X-File-MD5"), std::string::npos);
    const httptest::Reply missing = fileInfo(token, "nothing.bin", 1);
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.header("X-File-Length"), "0");
    EXPECT_NE(missing.head.find("X-File-MD5"), std::string::npos);

    // Reupload starts afresh; a gap before the offset is zeros.
    EXPECT_EQ(upload(token, "a/b/c.bin", 50, 0, 1, pattern(50, 'z')).status, 200);
    EXPECT_EQ(readAll(root + "/a/b/c.bin"), pattern(50, 'z'));
    // The replaced file leaves nothing else behind in its folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "/a/b")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"c.bin"});
    // Four bytes at offset 4 reach the announced length of 8, so the file counts as whole although
    // its first half was not sent.
    EXPECT_EQ(upload(token, "gap.bin", 8, 4, 0, "WXYZ").status, 200);
    EXPECT_EQ(readAll(root + "/gap.bin"), std::string(4, '\0') + "WXYZ");

    // Too long a result or an offset past the length: 400, the whole file
    // under the final name untouched, the piece in progress emptied.
    EXPECT_EQ(upload(token, "a/b/c.bin", 40, 0, 0, pattern(50, 'q')).status, 400);
    EXPECT_EQ(upload(token, "a/b/c.bin", 5, 10, 0, "xx").status, 400);
    EXPECT_EQ(readAll(root + "/a/b/c.bin"), pattern(50, 'z'));
    // The answer is about the emptied piece, not the 50 bytes still stored under the final name,
    // so a client starts again from 0.
    EXPECT_EQ(fileInfo(token, "a/b/c.bin", 0).header("X-File-Length"), "0");

    // Malformed requests.
    EXPECT_EQ(send("POST", "/1/upload",
                   {{"X-Token", token}, {"X-File-Length", "4"}, {"offset", "0"}, {"file", "n.bin"}}, "abcd")
                  .status,
              500);
    // The headers are complete here; the multipart content type alone leads to the refusal.
    EXPECT_EQ(send("POST", "/1/upload",
                   {{"X-Token", token}, {"X-File-Length", "4"}, {"offset", "0"}, {"reupload", "0"},
                    {"file", "m.bin"}, {"Content-Type", "multipart/form-data; boundary=x"}},
                   "abcd")
                  .status,
              400);
    // The cast announces 2^64-1 bytes while four are sent, so the 507 comes from the announced
    // size.
    EXPECT_EQ(upload(token, "n.bin", static_cast<std::uint64_t>(-1), 0, 0, "abcd").status, 507);
    EXPECT_FALSE(fs::exists(root + "/n.bin"));
    EXPECT_FALSE(fs::exists(root + "/m.bin"));
    const httptest::Reply gzip = send("POST", "/1/upload",
                                      {{"X-Token", token}, {"X-File-Length", "4"}, {"offset", "0"}, {"reupload", "0"},
                                       {"file", "g.bin"}, {"Content-Encoding", "gzip"}},
                                      "abcd");
    EXPECT_EQ(gzip.status, 415);

    // Progress reports reach the owner; finish and error default to 0.
    const httptest::Reply progress = send("POST", "/1/uploadprogress?current=5&total=10",
                                          {{"X-Token", token}, {"path", "p/q.bin"}});
    EXPECT_EQ(progress.status, 200);
    EXPECT_EQ(progress.header("code"), "200");
    // A number that can't be parsed must not reach the callback either, which is why exactly one
    // report is expected below.
    EXPECT_EQ(send("POST", "/1/uploadprogress?current=x&total=10", {{"X-Token", token}}).status, 500);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "5/10 p/q.bin 0 0");
    }

    // Logout kills the token.
    EXPECT_EQ(send("GET", "/1/logout", {{"X-Token", token}}).status, 200);
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", token}}).status, 401);
    // Logging out also frees the single session, so a new login succeeds at once.
    EXPECT_FALSE(login().empty());

    for (const std::string& secret : {code, token, std::string("Authorization: Basic"), encodeBase64(code + ":" + code)}) {
        EXPECT_FALSE(nltest::LogCapture::instance().contains(secret)) << secret;
    }
}

TEST_F(FileServerTest, TokensAreRefusedWhenEmptyWrongOrStale)
{
    const std::string basic = basicFor(code);
    // Before any login, and with Basic credentials on a protected route.
    const HeaderList refusedCases[] = {
        {}, {{"X-Token", ""}}, {{"X-Token", "0"}}, {{"Authorization", basic}},
    };
    for (const HeaderList& headers : refusedCases) {
        const httptest::Reply reply = send("GET", "/heartbeat", headers);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.header("WWW-Authenticate"), "Basic realm=\"Restricted\"");
        EXPECT_EQ(reply.body, "Unauthorized");
    }
    // Without a token even a route that doesn't exist answers 401; the 404 further down needs a
    // valid token. The token is checked before the route is looked up.
    EXPECT_EQ(send("GET", "/login").status, 401);
    // A refused request must not count as a sign of life.
    EXPECT_EQ(heartbeats.load(), 0);

    const std::string token = login();
    // The right token with one more digit, so comparing just the beginning would let it through.
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", token + "1"}}).status, 401);
    EXPECT_EQ(send("GET", "/login", {{"X-Token", token}}).status, 404);
    // After logout an empty token still opens nothing.
    EXPECT_EQ(send("GET", "/1/logout", {{"X-Token", token}}).status, 200);
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", ""}}).status, 401);

    // A code change kills the token; the old code no longer logs in.
    const std::string second = login();
    // Clearing the users ends the session as well, so the third login below needs no logout.
    server->clearUsers();
    server->addUser("9999", "9999");
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", second}}).status, 401);
    EXPECT_EQ(send("GET", "/1/login", {{"Authorization", basic}}).status, 401);
    code = "9999";
    const std::string third = login();
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", third}}).status, 200);

    // Stop kills it too, and the port refuses.
    server->stop(0);
    EXPECT_TRUE(httptest::portRefuses(port));
    FileServer next;
    next.setRootDir(root);
    next.addUser(code, code);
    next.setHeartbeatCallback([] {});
    // Starts on the same port, which works once the first server has released it. The old token is
    // then tried against a server that didn't issue it.
    ASSERT_TRUE(next.start(port));
    port = next.getPort();
    EXPECT_EQ(send("GET", "/heartbeat", {{"X-Token", third}}).status, 401);
}

TEST_F(FileServerTest, WrongCodesLockTheRightOneOutUntilTheCodeChanges)
{
    // Another scheme is an ordinary 401, while Basic credentials that can't be split into user and
    // password end in a 500.
    const struct { const char* authorization; int status; } malformed[] = {
        {"Bearer abc", 401}, {"Basic", 500}, {"Basic MTIzNA==", 500}, // "1234" without ":"
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(send("GET", "/1/login", {{"Authorization", c.authorization}}).status, c.status) << c.authorization;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(send("GET", "/1/login", {{"Authorization", basicFor("000" + std::to_string(i))}}).status, 401);
    }
    // The right code now gets the same 401 as a wrong one, so the reply doesn't reveal that it was
    // right.
    const httptest::Reply locked = send("GET", "/1/login", {{"Authorization", basicFor(code)}});
    EXPECT_EQ(locked.status, 401);
    EXPECT_TRUE(locked.header("X-Token").empty());
    // The very same code is set again: it is the act of setting users that lifts the lock, not a
    // different value.
    server->clearUsers();
    server->addUser(code, code);
    EXPECT_FALSE(login().empty());
}

TEST_F(FileServerTest, PathsOutsideTheRootAreRefused)
{
    const std::string token = login();
    fs::create_directories(s_base + "/outside");
    // "evil" and "door" lead out of the root, to a file and a folder. "loop" points to a folder
    // inside it and must be refused too, so the rule is against links in the path and not just
    // against their targets.
    fs::create_symlink(sentinel, root + "/evil");
    fs::create_symlink(s_base + "/outside", root + "/door");
    fs::create_directories(root + "/inner");
    fs::create_symlink(root + "/inner", root + "/loop");
    const std::string names[] = {
        "../sentinel.txt", "%2e%2e/sentinel.txt", "..\\sentinel.txt", sentinel,
        "evil", "door/new.txt", "loop/new.txt", ".nlupload/x",
    };
    for (const std::string& name : names) {
        // Length, offset and body fit together, so the name is the one thing left to cause the
        // 400.
        EXPECT_EQ(upload(token, name, 4, 0, 1, "evil").status, 400) << name;
        EXPECT_EQ(fileInfo(token, name, 1).status, 400) << name;
    }
    // A 400 alone wouldn't prove that nothing was created through the links, so the targets are
    // checked on disk.
    EXPECT_TRUE(fs::is_empty(s_base + "/outside"));
    EXPECT_TRUE(fs::is_empty(root + "/inner"));
    // Still a link, so the upload didn't replace it with a regular file either.
    EXPECT_TRUE(fs::is_symlink(root + "/evil"));
    // The server still serves.
    EXPECT_EQ(upload(token, "fine.txt", 4, 0, 0, "good").status, 200);
}

TEST_F(FileServerTest, SecondWriterOfOneFileIsRefused)
{
    const std::string token = login();
    const std::string data = pattern(64 * 1024, 'k');
    httptest::Connection first(port, certificate);
    ASSERT_TRUE(first.isOpen());
    const HeaderList headers = {{"X-Token", token}, {"X-File-Length", std::to_string(data.size())}, {"offset", "0"},
                                {"reupload", "1"}, {"file", "same.bin"}};
    // The head promises 64 KiB but 1000 bytes follow, which leaves the first upload open while the
    // second is tried.
    first.send(requestHead("POST", "/1/upload", headers, data.size()) + data.substr(0, 1000));
    // The first upload holds the file once its first bytes are written.
    for (int i = 0; i < 200 && fileInfo(token, "same.bin", 0).header("X-File-Length") != "1000"; ++i) {
        ::usleep(10000);
    }
    // The wait above gives up after 200 rounds of 10 ms. This request is complete in itself and
    // asks for a fresh start, yet it must not take the file from the writer that holds it.
    const httptest::Reply second = upload(token, "same.bin", 4, 0, 1, "zzzz");
    EXPECT_EQ(second.status, 409);
    first.send(data.substr(1000));
    const std::optional<httptest::Reply> done = first.readReply();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->status, 200);
    // None of the refused "zzzz" may show up in the first writer's file.
    EXPECT_EQ(readAll(root + "/same.bin"), data);
}

TEST_F(FileServerTest, FileSizeLimitGivesInsufficientStorageAndNothingPartial)
{
    const std::string token = login();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The limit holds for the whole process, and the server runs in it. Just the soft limit is
    // lowered, because an unprivileged process couldn't raise the hard one again.
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 64 KiB against a limit of 32 KiB, so the write fails partway. Going past the limit raises
    // SIGXFSZ, which by default ends the process, so getting a reply also shows that the server
    // survives it. The old limit is restored before the checks, which may write files themselves.
    const httptest::Reply reply = upload(token, "big.bin", 64 * 1024, 0, 1, pattern(64 * 1024, 'b'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(reply.status, 507);
    EXPECT_FALSE(fs::exists(root + "/big.bin"));
    // The same name works again, so the failed upload no longer holds the file and left nothing
    // that disturbs a new one.
    EXPECT_EQ(upload(token, "big.bin", 64 * 1024, 0, 1, pattern(64 * 1024, 'b')).status, 200);
    EXPECT_EQ(readAll(root + "/big.bin"), pattern(64 * 1024, 'b'));
}

TEST_F(FileServerTest, UnfinishedUploadsDoNotOutliveTheServer)
{
    const std::string token = login();
    EXPECT_EQ(upload(token, "done.bin", 4, 0, 0, "full").status, 200);
    EXPECT_EQ(upload(token, "half.bin", 200, 0, 0, pattern(100, 'h')).status, 200);
    EXPECT_EQ(fileInfo(token, "half.bin", 0).header("X-File-Length"), "100"); // resumable while it runs
    const std::string staging = root + "/.nlupload";
    ASSERT_TRUE(fs::exists(staging));
    // Something of another's in the staging folder is left alone.
    fs::create_symlink(sentinel, staging + "/not-mine");

    server->stop(0);
    EXPECT_EQ(readAll(root + "/done.bin"), "full");
    EXPECT_FALSE(fs::exists(root + "/half.bin"));
    // A piece in progress is stored under the MD5 of its relative name with ".part" added, so the
    // test can work out its path.
    EXPECT_FALSE(fs::exists(staging + "/" + md5Hex("half.bin") + ".part"));
    EXPECT_TRUE(fs::is_symlink(staging + "/not-mine"));
    // Taken away by the test itself: the next start is expected to remove the staging folder,
    // which this link would keep from being empty.
    fs::remove(staging + "/not-mine");

    // What a run that ended without its stop left is dropped at the next
    // start: the file starts afresh.
    fs::create_directories(staging);
    // Placed by hand under the name the server would use for "left.bin", as if an earlier run had
    // been cut off.
    std::ofstream(staging + "/" + md5Hex("left.bin") + ".part", std::ios::trunc) << "stale";
    server = std::make_unique<FileServer>();
    server->setRootDir(root);
    server->addUser(code, code);
    ASSERT_TRUE(server->start(0));
    port = server->getPort();
    EXPECT_FALSE(fs::exists(staging));
    const std::string again = login();
    // Zero, not the 5 bytes of "stale": a client is told to send the file from its beginning.
    EXPECT_EQ(fileInfo(again, "left.bin", 0).header("X-File-Length"), "0");
}

TEST_F(FileServerTest, ClosingAnswersProgressWith503)
{
    const std::string token = login();
    // stop runs on a thread of its own because the request has to be made while it is still in
    // progress. The pause lets it begin; the reply must come before the port closes.
    std::thread stopper([this] { server->stop(1); });
    ::usleep(300000);
    const httptest::Reply reply = send("POST", "/1/uploadprogress?current=1&total=2&finish=1", {{"X-Token", token}});
    stopper.join();
    EXPECT_EQ(reply.status, 200);
    // The 503 travels in the "code" header while the HTTP status stays 200, so a client has to
    // read that header. In normal running it holds 200.
    EXPECT_EQ(reply.header("code"), "503");
    // Checked after the join, when stop has returned and the port must be closed.
    EXPECT_TRUE(httptest::portRefuses(port));
}

} // namespace
