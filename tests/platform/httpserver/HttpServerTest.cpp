/*
 * Runs nlhttp::Server inside the test process and talks to it over loopback sockets through
 * httptest::Connection, comparing statuses, headers, bodies and connection closes with what is
 * expected. Tests register their routes first, then bind and start the server, and send
 * hand-written request text so that pipelining, chunking and broken requests can be shaped byte by
 * byte. Handlers run outside the test's own thread, so what they record is handed over through
 * mutexes, atomics or promises. Some tests shorten timeouts or lower caps through ServerSettings,
 * and the last ones stop the server while a handler is still busy.
 */
#include "HttpServer.h"
#include "HttpTestClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using httptest::Connection;
using httptest::Reply;

// Takes ownership, binds to a loopback port, starts the server and hands it back, so routes and
// settings must be in place before the call. The port is chosen at run time, which keeps tests
// from colliding over a fixed number. The checks are EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value.
std::unique_ptr<nlhttp::Server> listening(std::unique_ptr<nlhttp::Server> server)
{
    const nlhttp::BindResult bound = server->bindToAnyPort("127.0.0.1");
    EXPECT_TRUE(bound.ok) << bound.error;
    EXPECT_GT(bound.port, 0);
    EXPECT_EQ(server->port(), bound.port);
    EXPECT_TRUE(server->startListening());
    return server;
}

// The closing blank line is added here, so every header passed in extraHeaders must bring its own
// \r\n; without it the head would not end properly.
std::string get(const std::string& target, const std::string& extraHeaders = std::string())
{
    return "GET " + target + " HTTP/1.1\r\nHost: t\r\n" + extraHeaders + "\r\n";
}

// Content-Length is counted from body, so the request is complete as it stands and another can be
// appended directly behind it, which the pipelining tests rely on. Extra headers follow the same
// rule as in get().
std::string post(const std::string& target, const std::string& body, const std::string& extraHeaders = std::string())
{
    return "POST " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"
        + extraHeaders + "\r\n" + body;
}

// Uses a fresh connection per call, so an answer that closes its connection does not disturb the
// next request. When no reply comes, the failure is recorded with the first 80 bytes of the
// request, which keeps large bodies out of the log, and a default Reply goes to the caller's own
// checks.
Reply roundTrip(int port, const std::string& request)
{
    Connection connection(port);
    EXPECT_TRUE(connection.isOpen());
    EXPECT_TRUE(connection.send(request));
    const auto reply = connection.readReply();
    EXPECT_TRUE(reply.has_value()) << request.substr(0, 80);
    return reply.value_or(Reply());
}

// A body of `size` bytes whose content depends on the position.
std::string patterned(std::size_t size)
{
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Byte 1 is 131, and byte 7 is 7 * 131 + 7 / 7 = 918, cut to 150. The term i * 131 alone
        // would repeat every 256 bytes; i / 7 moves bytes that are 256 apart by 36 or 37, so a
        // lost or repeated block of that size changes the content.
        body[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    }
    return body;
}

std::string chunked(const std::string& body, std::size_t piece)
{
    std::string out;
    char size[32];
    // Sizes are written in hex, as chunked coding demands: "abcde" in pieces of 2 becomes chunks
    // of 2, 2 and 1, and a piece of 500 is announced as 1f4. The piece must be above zero, since
    // the loop would otherwise never advance. An empty body yields just the closing zero chunk.
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::size_t n = std::min(piece, body.size() - at);
        std::snprintf(size, sizeof(size), "%zx\r\n", n);
        out += size;
        out.append(body, at, n);
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

// The routes and handlers the first tests share.
std::unique_ptr<nlhttp::Server> echoServer(std::vector<std::string>* log = nullptr, std::mutex* logMutex = nullptr)
{
    auto server = std::make_unique<nlhttp::Server>();
    server->get("/echo", [](const nlhttp::Request& req, nlhttp::Response& res) {
        // The answer repeats what the server parsed, so a test can check decoding from the body
        // alone. The header is asked for in lower case while the tests send X-Token, so the lookup
        // has to ignore case.
        res.setContent("name=" + req.paramValue("name") + ";x=" + req.paramValue("x") + ";token="
                + req.headerValue("x-token") + ";peer=" + req.remoteAddr + ";path=" + req.path,
            "text/plain");
        res.addHeader("X-Reply", "1");
        // Written out as it is, this value would end its own line and put a second header,
        // Injected, into the answer.
        res.addHeader("X-Split", "a\r\nInjected: yes");
    });
    server->post("/form", [](const nlhttp::Request& req, nlhttp::Response& res) {
        res.setContent("a=" + req.paramValue("a") + ";b=" + req.paramValue("b") + ";q=" + req.paramValue("q")
                + ";body=" + std::to_string(req.body.size()),
            "text/plain");
    });
    // The 1024 is the route's body limit in bytes: exactly 1024 still passes, 2048 gives 413, and
    // a chunked body is held to it as well although it announces no length.
    server->post("/small", [](const nlhttp::Request& req, nlhttp::Response& res) {
        res.body = std::to_string(req.body.size());
    }, nlhttp::RouteOptions{1024});
    server->get("/status", [](const nlhttp::Request& req, nlhttp::Response& res) {
        res.status = std::atoi(req.paramValue("code").c_str());
    });
    server->get("/throw", [](const nlhttp::Request&, nlhttp::Response&) {
        throw std::runtime_error("/home/user/secret/path");
    });
    server->setPreRoutingHandler([](const nlhttp::Request& req, nlhttp::Response& res) {
        if (req.path == "/guarded" && req.headerValue("X-Token") != "good") {
            res.status = 401;
            res.setContent("Unauthorized", "text/plain");
            return nlhttp::HandlerResult::Handled;
        }
        return nlhttp::HandlerResult::Unhandled;
    });
    server->get("/guarded", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "inside"; });
    if (log) {
        // Both pointers are kept by the logger, so the log and its mutex must outlive the server,
        // and a caller that passes a log must pass the mutex too. The lock is needed because
        // answers are logged outside the test's thread.
        server->setLogger([log, logMutex](const nlhttp::Request& req, const nlhttp::Response& res) {
            std::lock_guard<std::mutex> lock(*logMutex);
            log->push_back(req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }
    return listening(std::move(server));
}

TEST(HttpServer, RequestsAndAnswers)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    auto server = echoServer(&log, &logMutex);
    const int port = server->port();

    // In the first case a%20b+c decodes to "a b c" and %2e%2e%2F to "../", and of the two x
    // parameters the first one counts. The form case takes a and b from the body and q from the
    // query, and its body=10 counts the raw bytes of a=x%26y&b= before decoding.
    const struct
    {
        const char* what;
        std::string request;
        int status;
        std::string body;  // the whole body, or empty to skip
        std::string bodyMustNotHold;
    } cases[] = {
        {"query and header", get("/echo?name=a%20b+c&x=%2e%2e%2F&x=2", "X-Token: t1\r\n"), 200,
            "name=a b c;x=../;token=t1;peer=127.0.0.1;path=/echo", ""},
        {"decoded path", get("/ec%68o"), 200, "name=;x=;token=;peer=127.0.0.1;path=/echo", ""},
        {"form body and query", post("/form?q=1", "a=x%26y&b=", "Content-Type: application/x-www-form-urlencoded\r\n"),
            200, "a=x&y;b=;q=1;body=10", ""},
        {"raw body is not a form", post("/form", "a=1", "Content-Type: application/octet-stream\r\n"), 200,
            "a=;b=;q=;body=3", ""},
        {"no route", get("/nothing?<script>"), 404, "404 Not Found\n", ""},
        {"method without route", post("/echo", ""), 404, "", ""},
        {"handler status", get("/status?code=421"), 421, "", ""},
        {"status left unset", get("/status?code=-1"), 200, "", ""},
        {"exception text never sent", get("/throw"), 500, "500 Internal Server Error\n", "secret"},
        {"pre-routing refuses", get("/guarded"), 401, "Unauthorized", ""},
        {"pre-routing passes", get("/guarded", "X-Token: good\r\n"), 200, "inside", ""},
        {"body over the route's limit", post("/small", std::string(2048, 'x')), 413, "413 Payload Too Large\n", ""},
        {"body within the route's limit", post("/small", std::string(1024, 'x')), 200, "1024", ""},
        {"chunked body over the limit", "POST /small HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                + chunked(std::string(4096, 'y'), 500), 413, "", ""},
        {"compressed body", post("/form", "xxxx", "Content-Encoding: gzip\r\n"), 415, "415 Unsupported Media Type\n", ""},
        {"compressed GET", get("/echo", "Content-Encoding: br\r\n"), 415, "", ""},
        {"malformed request line", "GARBAGE\r\n\r\n", 400, "400 Bad Request\n", ""},
    };
    for (const auto& c : cases) {
        const Reply reply = roundTrip(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (!c.body.empty()) {
            EXPECT_EQ(reply.body, c.body) << c.what;
        }
        if (!c.bodyMustNotHold.empty()) {
            EXPECT_EQ(reply.body.find(c.bodyMustNotHold), std::string::npos) << c.what;
            EXPECT_EQ(reply.head.find(c.bodyMustNotHold), std::string::npos) << c.what;
        }
    }

    // Headers with line breaks never reach the wire.
    const Reply echo = roundTrip(port, get("/echo"));
    EXPECT_EQ(echo.header("X-Reply"), "1");
    EXPECT_EQ(echo.head.find("Injected"), std::string::npos);

    // Several requests on one kept-alive connection, one of them pipelined.
    Connection connection(port);
    // Both requests leave in one write, so the server has to keep the bytes behind the first head
    // and answer in the order asked; the six characters compared below are "name=1" and then
    // "name=2".
    ASSERT_TRUE(connection.send(get("/echo?name=1") + get("/echo?name=2")));
    for (const char* name : {"1", "2"}) {
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body.substr(0, 6), std::string("name=") + name);
    }
    ASSERT_TRUE(connection.send(post("/form", "a=3", "Content-Type: application/x-www-form-urlencoded\r\n")));
    const auto third = connection.readReply();
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->body.substr(0, 4), "a=3;");

    server->stop();
    std::lock_guard<std::mutex> lock(logMutex);
    // By now 21 requests were sent: 17 cases, one /echo and three on the kept connection. The
    // bound asks for 17 records, and the next check makes sure that an answer given by the
    // pre-routing handler is logged with its status.
    EXPECT_GE(log.size(), std::size(cases));
    EXPECT_NE(std::find(log.begin(), log.end(), "GET /guarded 401"), log.end());
}

TEST(HttpServer, ErrorAndExceptionHandlersShapeTheAnswers)
{
    auto server = std::make_unique<nlhttp::Server>();
    server->get("/throw", [](const nlhttp::Request&, nlhttp::Response&) { throw std::logic_error("boom"); });
    server->get("/denied", [](const nlhttp::Request&, nlhttp::Response& res) {
        res.status = 403;
        res.body = "route text";
    });
    server->setExceptionHandler([](const nlhttp::Request&, nlhttp::Response& res, std::exception_ptr error) {
        res.status = 500;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            res.body = std::string("caught ") + e.what();
        }
    });
    server->setErrorHandler([](const nlhttp::Request& req, nlhttp::Response& res) {
        // The old body is read while the argument is built, before setContent replaces it. So the
        // page shows what stood there first: the exception handler's text, the route's own text,
        // or the default 404 line when no route matched.
        res.setContent("error page " + std::to_string(res.status) + " after " + res.body + " for " + req.path,
            "text/html");
    });
    server = listening(std::move(server));
    EXPECT_EQ(roundTrip(server->port(), get("/throw")).body, "error page 500 after caught boom for /throw");
    EXPECT_EQ(roundTrip(server->port(), get("/denied")).body, "error page 403 after route text for /denied");
    EXPECT_EQ(roundTrip(server->port(), get("/none")).body, "error page 404 after 404 Not Found\n for /none");
}

// Shared between an upload handler and the test thread, with mutex guarding the other fields. It
// holds the latest upload that was read, since each one overwrites the record, and it must outlive
// the server whose handler refers to it.
struct StreamRecord
{
    std::mutex mutex;
    std::size_t chunks = 0;
    std::size_t largestChunk = 0;
    std::string received;
    bool readerResult = false;
};

std::unique_ptr<nlhttp::Server> streamingServer(StreamRecord& record, std::uint64_t limit = 0)
{
    auto server = std::make_unique<nlhttp::Server>();
    server->postWithContentReader("/upload",
        [&record](const nlhttp::Request& req, nlhttp::Response& res, const nlhttp::ContentReader& reader) {
            if (req.headerValue("X-Refuse") == "1") {
                res.status = 400;
                res.body = "refused unread";
                return;
            }
            std::string received;
            std::size_t chunks = 0;
            std::size_t largest = 0;
            // The pieces are gathered in locals so that the lock is not held while waiting for the
            // network. Returning true asks for more.
            const bool ok = reader([&](const char* data, std::size_t size) {
                ++chunks;
                largest = std::max(largest, size);
                received.append(data, size);
                return true;
            });
            // A second call delivers nothing more.
            const bool again = reader([&](const char*, std::size_t) {
                ++chunks;
                return true;
            });
            // The record is filled before res.body is set, so a test that has read the reply finds
            // the record complete. The size is taken from record.received because the local string
            // has been moved from.
            std::lock_guard<std::mutex> lock(record.mutex);
            record.chunks = chunks;
            record.largestChunk = largest;
            record.received = std::move(received);
            record.readerResult = ok && again == ok;
            res.body = std::to_string(record.received.size());
        },
        nlhttp::RouteOptions{limit});
    server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
    return listening(std::move(server));
}

TEST(HttpServer, StreamingPostArrivesInPieces)
{
    StreamRecord record;
    auto server = streamingServer(record);
    const std::string body = patterned(6 * 1024 * 1024 + 17);

    // As curl sends large bodies: announced length, waiting for 100 Continue.
    {
        Connection connection(server->port());
        ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nExpect: 100-continue\r\n\r\n"));
        // The server asks for the body before any of it is sent.
        std::thread sender([&] { connection.send(body); });
        // Sending and reading run side by side. The join has to come before the ASSERT: a fatal
        // assertion leaves the test at once, and destroying a thread that is still joinable ends
        // the process.
        const auto reply = connection.readReply();
        sender.join();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, std::to_string(body.size()));
        EXPECT_EQ(connection.continuesSeen(), 1);
        std::lock_guard<std::mutex> lock(record.mutex);
        EXPECT_TRUE(record.readerResult);
        EXPECT_TRUE(record.received == body);
        // Pieces of at most 1 MiB would need seven for 6 MiB and 17 bytes; at least nine are
        // demanded here.
        EXPECT_GT(record.chunks, 8u);
        EXPECT_LE(record.largestChunk, 1024u * 1024u) << "the body was gathered instead of streamed";
    }
    // Chunked transfer coding, then a second request on the same connection.
    {
        Connection connection(server->port());
        const std::string small = patterned(300000);
        // Four chunks of 70000 bytes and one of 20000. The /ping below can be answered only if the
        // closing zero chunk was taken in too, with nothing left in front of the next request.
        ASSERT_TRUE(connection.send(
            "POST /upload HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(small, 70000)));
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, std::to_string(small.size()));
        {
            std::lock_guard<std::mutex> lock(record.mutex);
            EXPECT_TRUE(record.received == small);
        }
        ASSERT_TRUE(connection.send(get("/ping")));
        const auto ping = connection.readReply();
        ASSERT_TRUE(ping.has_value());
        EXPECT_EQ(ping->body, "pong");
    }
    // A handler that answers without reading: the peer still gets the answer.
    {
        Connection connection(server->port());
        // The handler leaves 512 KiB of body unread; those bytes must not be taken for a next
        // request, so the answer has to announce the close.
        ASSERT_TRUE(connection.send(post("/upload", patterned(512 * 1024), "X-Refuse: 1\r\n")));
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 400);
        EXPECT_EQ(reply->header("Connection"), "close");
    }
}

TEST(HttpServer, StreamedBodiesEndWhereTheirRequestsEnd)
{
    StreamRecord record;
    auto server = streamingServer(record);
    // Requests sent back to back in one write: each body ends at its own
    // announced length, the next request is read from what follows.
    const std::string first = patterned(300000);
    const std::string second = patterned(70001);
    Connection connection(server->port());
    // Nothing separates a body from the next request line, so one byte too many or too few taken
    // for the first upload would spoil the parsing of the second.
    ASSERT_TRUE(connection.send(post("/upload", first) + post("/upload", second) + get("/ping")));
    for (const std::string& expected : {std::to_string(first.size()), std::to_string(second.size()),
                                        std::string("pong")}) {
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, expected);
    }
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_TRUE(record.received == second);
}

TEST(HttpServer, SmallBodiesThatComeWithTheirHeads)
{
    StreamRecord record;
    auto server = streamingServer(record);
    Connection connection(server->port());
    // Each request with the next one behind it in the same write, on one
    // kept-alive connection: the body is handed over whole (a small one in
    // one piece), the next request's bytes stay for it.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4000), std::size_t(60000)}) {
        // An empty body must succeed without the callback being called at all, 1 and 4000 bytes
        // must come in exactly one piece, and for 60000 the number of pieces is left open while
        // the content is still compared.
        const std::string body = patterned(size);
        ASSERT_TRUE(connection.send(post("/upload", body) + get("/ping")));
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value()) << size;
        EXPECT_EQ(reply->status, 200) << size;
        EXPECT_EQ(reply->body, std::to_string(size));
        EXPECT_NE(reply->header("Connection"), "close") << size;
        {
            std::lock_guard<std::mutex> lock(record.mutex);
            EXPECT_TRUE(record.readerResult) << size;
            EXPECT_TRUE(record.received == body) << size;
            if (size <= 4000) {
                EXPECT_EQ(record.chunks, size == 0 ? 0u : 1u) << size;
            }
        }
        const auto ping = connection.readReply();
        ASSERT_TRUE(ping.has_value()) << size;
        EXPECT_EQ(ping->body, "pong");
    }
}

TEST(HttpServer, StreamedBodyStallsAndEarlyAnswers)
{
    std::mutex mutex;
    std::vector<std::string> outcomes;
    auto makeServer = [&](std::chrono::milliseconds readTimeout) {
        nlhttp::ServerSettings settings;
        settings.readTimeout = readTimeout;
        auto server = std::make_unique<nlhttp::Server>(settings);
        server->postWithContentReader("/upload",
            [&](const nlhttp::Request& req, nlhttp::Response& res, const nlhttp::ContentReader& reader) {
                std::size_t received = 0;
                const auto wanted = static_cast<std::size_t>(std::atoi(req.headerValue("X-Stop-After").c_str()));
                const bool ok = reader([&](const char*, std::size_t size) {
                    received += size;
                    // Without the X-Stop-After header atoi gives 0, which means read to the end.
                    // With a value of 1, a first piece of 1000 bytes makes 1000 < 1 false, so the
                    // callback stops the reader after that piece.
                    return wanted == 0 || received < wanted;
                });
                std::lock_guard<std::mutex> lock(mutex);
                // The reader returns false both when the peer stalls and when the callback stops
                // it, so both blocks below record "broken 1000".
                outcomes.push_back((ok ? "whole " : "broken ") + std::to_string(received));
                res.body = "got " + std::to_string(received);
            });
        server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
        return listening(std::move(server));
    };
    // Left without the blank line that ends the head, so that a block can add headers of its own;
    // whoever uses it must append the final \r\n.
    const std::string stalled = "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 1000000\r\n";

    // A peer that stops sending half-way: the read times out, the reader
    // reports the break with what did arrive, the connection closes.
    {
        auto server = makeServer(300ms);
        Connection connection(server->port());
        ASSERT_TRUE(connection.send(stalled + "\r\n" + patterned(1000)));
        connection.readReply(); // the answer may or may not make it before the close
        EXPECT_TRUE(connection.closedByPeer());
        EXPECT_EQ(roundTrip(server->port(), get("/ping")).body, "pong");
    }
    // A paused peer's bytes reach a waiting handler long before the read
    // timeout; a handler that has read enough is answered at once (the
    // client gives up far sooner than the timeout), then the connection
    // closes.
    {
        auto server = makeServer(60s);
        Connection connection(server->port());
        ASSERT_TRUE(connection.send(stalled + "X-Stop-After: 1\r\n\r\n" + patterned(1000)));
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, "got 1000");
        EXPECT_EQ(reply->header("Connection"), "close");
        EXPECT_TRUE(connection.closedByPeer());
        EXPECT_EQ(roundTrip(server->port(), get("/ping")).body, "pong");
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"broken 1000", "broken 1000"}));
}

TEST(HttpServer, StreamingPostOverItsLimit)
{
    StreamRecord record;
    auto server = streamingServer(record, 1024 * 1024);
    // Announced too large: refused before the handler runs.
    const Reply announced = roundTrip(server->port(),
        "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 2097152\r\nExpect: 100-continue\r\n\r\n");
    // The announced 2097152 bytes are twice the limit and no body follows, so the refusal must
    // come from the head alone.
    EXPECT_EQ(announced.status, 413);
    // Found too large while arriving: the reader stops, the answer is 413.
    Connection connection(server->port());
    const std::string body = patterned(2 * 1024 * 1024);
    ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // A chunked request gives no total, so the limit can be noticed only while bytes arrive. The
    // send result is ignored, as the server may answer and close before the 2 MiB are through.
    std::thread sender([&] { connection.send(chunked(body, 65536)); });
    const auto reply = connection.readReply();
    sender.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 413);
    std::lock_guard<std::mutex> lock(record.mutex);
    // The handler does run here and sets a body of its own, yet the client must see the 413. What
    // the handler was given stays within the 1 MiB limit.
    EXPECT_FALSE(record.readerResult);
    EXPECT_LE(record.received.size(), 1024u * 1024u);
}

TEST(HttpServer, OversizedHeadsAreRefusedAndTheServerServesOn)
{
    StreamRecord record;
    auto server = streamingServer(record);
    const struct
    {
        const char* what;
        std::string request;
    } cases[] = {
        {"one header of 1 MiB", get("/ping", "X-Big: " + std::string(1024 * 1024, 'a') + "\r\n")},
        {"10,000 header lines", [] {
             // No line is longer than 16 bytes; together they come to 158,890 bytes, so it is
             // their number and sum that is too large and not a single header.
             std::string lines;
             for (int i = 0; i < 10000; ++i) {
                 lines += "X-Line-" + std::to_string(i) + ": v\r\n";
             }
             return get("/ping", lines);
         }()},
        {"a request line of 64 KiB", get("/ping?" + std::string(64 * 1024, 'q'))},
    };
    for (const auto& c : cases) {
        Connection connection(server->port());
        // The request may be refused while it is still being sent, so the sending has a thread of
        // its own and its result is not checked.
        std::thread sender([&] { connection.send(c.request); });
        const auto reply = connection.readReply();
        sender.join();
        ASSERT_TRUE(reply.has_value()) << c.what;
        EXPECT_EQ(reply->status, 431) << c.what;
        EXPECT_EQ(reply->body, "431 Request Header Fields Too Large\n") << c.what;
        EXPECT_EQ(roundTrip(server->port(), get("/ping")).body, "pong") << c.what;
    }
    // A head just under the limit passes.
    EXPECT_EQ(roundTrip(server->port(), get("/ping", "X-Fits: " + std::string(15000, 'b') + "\r\n")).status, 200);
}

TEST(HttpServer, SlowHeadsAndIdleConnectionsAreClosed)
{
    nlhttp::ServerSettings settings;
    // Two different waits are shortened: the one for a head that never completes and the one for
    // the next request after an answer. The cap of 4 leaves room for the three slow connections
    // and one more from the same peer.
    settings.headTimeout = 300ms;
    settings.keepAliveTimeout = 300ms;
    settings.maxConnectionsPerPeer = 4;
    auto server = std::make_unique<nlhttp::Server>(settings);
    server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
    server = listening(std::move(server));

    // Several trickling heads, more than the handler threads would hold.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<Connection>(server->port()));
        ASSERT_TRUE(slow.back()->send("GET /ping HTTP/1.1\r\n"));
    }
    // A deadline, so that a server that never closes fails the test instead of keeping it in the
    // loop.
    const auto stopTrickling = std::chrono::steady_clock::now() + 10s;
    std::vector<bool> closed(slow.size(), false);
    std::size_t closedCount = 0;
    // One header byte at a time, faster than any read timeout would notice.
    while (closedCount < slow.size() && std::chrono::steady_clock::now() < stopTrickling) {
        for (std::size_t i = 0; i < slow.size(); ++i) {
            // Each X lengthens an unfinished header name, so the connection is never silent yet
            // the head never ends. A close by the peer shows as a failed send, possibly some bytes
            // late, because TCP can accept a write before the reset has come back.
            if (!closed[i] && !slow[i]->send("X")) {
                closed[i] = true;
                ++closedCount;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(closedCount, slow.size()) << "a trickling head was not closed";
    slow.clear();

    // A kept-alive connection that stays silent is closed too.
    Connection idle(server->port());
    ASSERT_TRUE(idle.send(get("/ping")));
    ASSERT_TRUE(idle.readReply().has_value());
    EXPECT_TRUE(idle.closedByPeer());
    EXPECT_EQ(roundTrip(server->port(), get("/ping")).body, "pong");
}

TEST(HttpServer, ConnectionCapsAndPeerFilter)
{
    nlhttp::ServerSettings settings;
    settings.maxConnectionsPerPeer = 2;
    settings.maxConnections = 3;
    auto server = std::make_unique<nlhttp::Server>(settings);
    // Atomic because the filter reads it outside the test thread while the test changes it.
    std::atomic<bool> admitLoopback{true};
    std::mutex seenMutex;
    std::vector<std::string> seen;
    server->setPeerFilter([&](const std::string& address) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(address);
        return admitLoopback.load();
    });
    server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
    server = listening(std::move(server));
    const int port = server->port();

    auto first = std::make_unique<Connection>(port);
    Connection second(port);
    ASSERT_TRUE(first->send(get("/ping")));
    ASSERT_TRUE(first->readReply().has_value());  // both are counted once this one answered
    ASSERT_TRUE(second.send(get("/ping")));
    ASSERT_TRUE(second.readReply().has_value());
    Connection third(port);
    // The overall cap of 3 would still admit this one, so the close comes from the per-peer cap of
    // 2.
    EXPECT_TRUE(third.closedByPeer()) << "a third connection from one peer was kept";

    // A place frees up when a connection ends.
    first.reset();
    bool served = false;
    // The server learns of the closed connection a little later, so the attempt is repeated, up to
    // 100 times with 20 ms between.
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        Connection again(port);
        served = again.send(get("/ping")) && again.readReply().has_value();
        if (!served) {
            std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(served);

    admitLoopback = false;
    Connection filtered(port);
    EXPECT_TRUE(filtered.closedByPeer());
    std::lock_guard<std::mutex> lock(seenMutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "127.0.0.1");
}

TEST(HttpServer, HttpsRoundTrip)
{
    const httptest::TestKeyPair pair = httptest::makeTestKeyPair();
    // Short enough for the stalled body below, long beside any pause of the
    // sending thread on a loaded machine.
    nlhttp::ServerSettings settings;
    settings.readTimeout = 2s;
    auto server = std::make_unique<nlhttp::Server>(settings);
    std::string error;
    // The key comes from a different pair and does not match the certificate. Both refused calls
    // must fail and leave the server able to take the valid pair on the third call.
    EXPECT_FALSE(server->enableTls(pair.certificatePem, httptest::makeTestKeyPair().privateKeyPem, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(server->enableTls("not a certificate", pair.privateKeyPem, &error));
    ASSERT_TRUE(server->enableTls(pair.certificatePem, pair.privateKeyPem, &error)) << error;
    EXPECT_TRUE(server->isTls());
    server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
    server->postWithContentReader("/upload",
        [](const nlhttp::Request&, nlhttp::Response& res, const nlhttp::ContentReader& reader) {
            std::size_t total = 0;
            reader([&](const char*, std::size_t size) {
                total += size;
                return true;
            });
            res.body = std::to_string(total);
        });
    server = listening(std::move(server));

    Connection connection(server->port(), pair.certificatePem);
    ASSERT_TRUE(connection.isOpen()) << "TLS handshake or certificate check failed";
    ASSERT_TRUE(connection.send(get("/ping")));
    auto reply = connection.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, "pong");
    const std::string body = patterned(3 * 1024 * 1024);
    ASSERT_TRUE(connection.send(post("/upload", body)));
    reply = connection.readReply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->body, std::to_string(body.size()));
    // Requests back to back in one write: each body ends at its announced
    // length, what the TLS layer decrypted beyond it stays for the next.
    ASSERT_TRUE(connection.send(post("/upload", patterned(300000)) + post("/upload", patterned(70001)) + get("/ping")));
    for (const std::string expected : {"300000", "70001", "pong"}) {
        reply = connection.readReply();
        ASSERT_TRUE(reply.has_value()) << expected;
        EXPECT_EQ(reply->body, expected);
    }
    // A body that stops half-way: the read times out and the connection
    // closes; the server serves on.
    {
        // 1000 of the 1000000 announced bytes arrive, so the reader waits until the 2 s read
        // timeout.
        Connection stalled(server->port(), pair.certificatePem);
        ASSERT_TRUE(stalled.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 1000000\r\n\r\n"
                                 + patterned(1000)));
        stalled.readReply(); // the answer may or may not make it before the close
        EXPECT_TRUE(stalled.closedByPeer());
        Connection next(server->port(), pair.certificatePem);
        ASSERT_TRUE(next.send(get("/ping")));
        reply = next.readReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->body, "pong");
    }

    // A client that trusts another certificate refuses the server.
    Connection stranger(server->port(), httptest::makeTestKeyPair().certificatePem);
    EXPECT_FALSE(stranger.isOpen());
    // Plain HTTP on the TLS port gets no answer.
    Connection plain(server->port());
    plain.send(get("/ping"));
    EXPECT_FALSE(plain.readReply().has_value());
}

TEST(HttpServer, BindFailuresAreReported)
{
    nlhttp::Server first;
    const nlhttp::BindResult taken = first.bindToAnyPort("127.0.0.1");
    ASSERT_TRUE(taken.ok);

    nlhttp::Server second;
    const nlhttp::BindResult clash = second.bindToPort("127.0.0.1", taken.port);
    EXPECT_FALSE(clash.ok);
    EXPECT_EQ(clash.port, -1);
    EXPECT_NE(clash.error.find("in use"), std::string::npos) << clash.error;
    EXPECT_EQ(second.port(), -1);
    // Without a successful bind both ways of starting must report failure; the blocking one has to
    // return as well.
    EXPECT_FALSE(second.startListening());
    EXPECT_FALSE(second.listenAfterBind());

    // The first three vary the host: a name, an empty text and an octet above 255, none of them a
    // numeric IPv4 address. The last two take the port outside 0 to 65535. Each case gets a new
    // server, so no earlier failure plays in.
    const struct
    {
        const char* host;
        int port;
    } refused[] = {{"localhost", 0}, {"", 0}, {"256.1.1.1", 0}, {"127.0.0.1", 70000}, {"127.0.0.1", -1}};
    for (const auto& c : refused) {
        nlhttp::Server server;
        const nlhttp::BindResult result = server.bindToPort(c.host, c.port);
        EXPECT_FALSE(result.ok) << c.host << ":" << c.port;
        EXPECT_FALSE(result.error.empty()) << c.host << ":" << c.port;
    }
}

TEST(HttpServer, StopClosesEverythingAndThePortRefuses)
{
    auto server = std::make_unique<nlhttp::Server>();
    std::promise<bool> readerEnded;
    std::atomic<bool> readerStarted{false};
    server->postWithContentReader("/upload",
        [&](const nlhttp::Request&, nlhttp::Response&, const nlhttp::ContentReader& reader) {
            readerStarted = true;
            // A promise takes one value, so this route can serve a single upload; the value is
            // what the reader returned when the stop broke it off.
            readerEnded.set_value(reader([](const char*, std::size_t) { return true; }));
        });
    server->get("/ping", [](const nlhttp::Request&, nlhttp::Response& res) { res.body = "pong"; });
    ASSERT_TRUE(server->bindToAnyPort("127.0.0.1").ok);
    const int port = server->port();
    // listenAfterBind blocks until the stop, so it needs a thread of its own; its result is
    // collected afterwards.
    auto listener = std::async(std::launch::async, [&] { return server->listenAfterBind(); });

    Connection idle(port);
    ASSERT_TRUE(idle.send(get("/ping")));
    ASSERT_TRUE(idle.readReply().has_value());
    EXPECT_TRUE(server->isRunning());
    // An upload that stalls half-way holds a handler in its reader.
    Connection stalled(port);
    ASSERT_TRUE(stalled.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 1000000\r\n\r\nabc"));
    // Waits up to about 5 s (1000 times 5 ms) for the handler to start, because a stop before that
    // would not meet a busy reader.
    for (int i = 0; i < 1000 && !readerStarted; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(readerStarted.load());

    auto stopping = std::async(std::launch::async, [&] { server->stop(); });
    ASSERT_EQ(stopping.wait_for(10s), std::future_status::ready) << "stop hung";
    ASSERT_EQ(listener.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(listener.get());
    auto ended = readerEnded.get_future();
    // The wait is 0 s: once stop() has returned, the handler must already have left its reader.
    ASSERT_EQ(ended.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(ended.get());
    EXPECT_FALSE(server->isRunning());
    EXPECT_TRUE(idle.closedByPeer());
    // The stalled upload's handler ended while the stop let answers under
    // way finish: its answer may come before the close.
    (void)stalled.readReply();
    EXPECT_TRUE(stalled.closedByPeer());
    EXPECT_TRUE(httptest::portRefuses(port));
    server->stop();  // a second stop does nothing
    EXPECT_FALSE(server->startListening());
}

// A body that is there when its handler starts is read by the handler
// itself; a stop that comes meanwhile ends the connection, the handler
// finishes its piece, and the bytes it got are the body's first ones.
TEST(HttpServer, StopWhileAHandlerReadsAnArrivedBody)
{
    auto server = std::make_unique<nlhttp::Server>();
    nlhttp::Server* raw = server.get();
    const std::string body = patterned(60000);
    std::promise<void> bodyThere;
    std::shared_future<void> bodyArrived = bodyThere.get_future().share();
    std::atomic<bool> handlerWaits{false};
    std::string received;
    std::promise<bool> readerEnded;
    std::future<void> stopping;
    server->postWithContentReader("/upload",
        [&](const nlhttp::Request&, nlhttp::Response& res, const nlhttp::ContentReader& reader) {
            // Tells the test that the handler is running, then holds it until the body's bytes
            // have had time to arrive.
            handlerWaits = true;
            bodyArrived.wait();
            readerEnded.set_value(reader([&](const char* data, std::size_t size) {
                // True for the first piece, so the stop is started once however many pieces
                // follow. The pause gives it time to act while this callback is still running.
                if (received.empty()) {
                    // The stop's close reaches the connection while this
                    // handler still reads it.
                    stopping = std::async(std::launch::async, [raw] { raw->stop(); });
                    std::this_thread::sleep_for(200ms);
                }
                received.append(data, size);
                return true;
            }));
            res.body = "got " + std::to_string(received.size());
        });
    server = listening(std::move(server));
    const int port = server->port();
    Connection connection(port);
    // The head alone, then (while the handler waits) all of the body but
    // its last bytes.
    ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n"));
    for (int i = 0; i < 1000 && !handlerWaits; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(handlerWaits.load());
    // 59900 of 60000 bytes: the missing 100 keep the body from ever being complete, so the reader
    // cannot report success whatever the stop's timing.
    ASSERT_TRUE(connection.send(body.substr(0, body.size() - 100)));
    std::this_thread::sleep_for(100ms);
    bodyThere.set_value();
    auto ended = readerEnded.get_future();
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(ended.get()) << "a body cut short by the stop counts as broken";
    // The handler writes stopping and received before it sets readerEnded, so they can be read
    // here without a lock. The future is valid if at least one piece was delivered.
    ASSERT_TRUE(stopping.valid());
    ASSERT_EQ(stopping.wait_for(10s), std::future_status::ready) << "stop hung";
    EXPECT_FALSE(received.empty());
    EXPECT_LE(received.size(), body.size() - 100);
    EXPECT_TRUE(received == body.substr(0, received.size()));
    (void)connection.readReply();
    EXPECT_TRUE(connection.closedByPeer());
    EXPECT_TRUE(httptest::portRefuses(port));
}

TEST(HttpServer, StopFromAHandlerDoesNotWaitForItself)
{
    auto server = std::make_unique<nlhttp::Server>();
    nlhttp::Server* raw = server.get();
    server->get("/quit", [raw](const nlhttp::Request&, nlhttp::Response& res) {
        // stop() runs here inside a handler; if it waited for every handler to end it would wait
        // for this one, and neither could go on.
        raw->stop();
        res.body = "bye";
    });
    server = listening(std::move(server));
    const int port = server->port();
    Connection connection(port);
    ASSERT_TRUE(connection.send(get("/quit")));
    connection.readReply();  // the connection is closed by the stop; no answer is required
    // Polls for about 5 s at most, since the stop may still be under way when the client's read
    // returns.
    for (int i = 0; i < 1000 && !httptest::portRefuses(port); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(httptest::portRefuses(port));
    // Destroying the server after a stop from inside must not hang either; it runs on another
    // thread so that the wait can be limited to 10 s.
    auto released = std::async(std::launch::async, [&] { server.reset(); });
    EXPECT_EQ(released.wait_for(10s), std::future_status::ready);
}

} // namespace
