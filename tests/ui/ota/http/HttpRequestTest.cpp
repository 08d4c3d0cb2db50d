// The JSON POST of the update checks against a loopback HTTPS server.
#include "DownloadManager.h"
#include "LoopbackHttpsServer.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using httptest::LoopbackHttpsServer;

// Compresses in a single deflate() call, which works because the output buffer is sized for the
// worst case beforehand; a smaller buffer would need a loop.
QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own, so
    // the bytes match the Content-Encoding: gzip header they are sent with.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    // zlib declares the input pointer non-const, but deflate() only reads through it, so data
    // stays unchanged.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from its worst-case size to the bytes written; the zero padding would
    // otherwise go out as part of the body.
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Posts once and waits for the one reply.
QJsonObject postAndWait(DownloadManager& manager, const QUrl& url, const QByteArray& body, int* replies = nullptr)
{
    // The spy has to exist before post(), or a reply sent early would go uncounted.
    QSignalSpy spy(&manager, &DownloadManager::sigPostReply);
    EXPECT_TRUE(manager.post(url, body));
    // EXPECT rather than ASSERT, since ASSERT macros can't be used in a function that returns a
    // value. After a timeout the last line returns an empty object.
    EXPECT_TRUE(nltest::waitUntil([&]() { return spy.count() > 0; }, 10000));
    QTest::qWait(50); // a second reply would arrive now
    if (replies) {
        *replies = spy.count();
    }
    // An empty object can mean a failed reply or no reply at all; callers that need the difference
    // pass replies.
    return spy.isEmpty() ? QJsonObject() : spy.first().first().toJsonObject();
}

class HttpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(httptest::trustServerCertificate()); }
};

// One server and one manager serve all rows, so every row also shows that the manager accepts a
// new post after the previous outcome. The 302 row points Location at another port and still
// expects the object from its own body, so the redirect must not be followed.
TEST_F(HttpRequestTest, RepliesBecomeObjectsOnlyFor200And302WithAJsonObject)
{
    const QByteArray json = R"({"code":1000,"msg":"ok"})";
    struct Case
    {
        const char* what;
        int status;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // True when the reply must equal json; false when it must arrive as an empty object.
        bool object;
    } cases[] = {
        {"200 object", 200, json, {}, true},
        {"302 object", 302, json, {{"Location", "https://127.0.0.1:1/elsewhere"}}, true},
        {"404 object", 404, json, {}, false},
        {"500 object", 500, json, {}, false},
        {"200 not JSON", 200, "<html>busy</html>", {}, false},
        {"200 array", 200, "[1,2]", {}, false},
        {"200 gzip object", 200, gzipped(json), {{"Content-Encoding", "gzip"}}, true},
    };
    LoopbackHttpsServer server;
    DownloadManager manager;
    for (const Case& c : cases) {
        server.setReply({c.status, c.body, c.headers});
        int replies = 0;
        const QJsonObject reply = postAndWait(manager, QUrl(server.url()), "{}", &replies);
        EXPECT_EQ(replies, 1) << c.what;
        if (c.object) {
            EXPECT_EQ(reply, QJsonDocument::fromJson(json).object()) << c.what;
        } else {
            // Rejected content still produces a reply, just without fields. "[1,2]" is valid JSON
            // but ends up here because it is an array.
            EXPECT_TRUE(reply.isEmpty()) << c.what;
        }
    }
}

TEST_F(HttpRequestTest, SendsTheBodyAsJsonAndLeavesTheEncodingsToTheNetworkLayer)
{
    LoopbackHttpsServer server;
    server.setJsonReply(200, "{}");
    DownloadManager manager;
    const QByteArray body = R"({"deploy":"test","sn_code":"X"})";
    // The returned object is ignored; this test looks at what the server recorded.
    postAndWait(manager, QUrl(server.url()), body);
    ASSERT_EQ(server.requests.size(), 1);
    const LoopbackHttpsServer::Request& request = server.requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/software/version/info");
    // Compared byte for byte, so the manager must pass the body on without parsing and rewriting
    // it.
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("accept"), "*/*");
    EXPECT_EQ(request.headers.value("accept-language"), "zh-CN");
    // Only what the network layer itself decodes is offered.
    EXPECT_FALSE(request.headers.value("accept-encoding").contains("br"));
}

// Holding the answer keeps the first post pending for as long as the test needs, so being busy
// doesn't depend on timing.
TEST_F(HttpRequestTest, APostWhileBusySendsNothingAndTheFirstStillReplies)
{
    LoopbackHttpsServer server;
    server.setJsonReply(200, R"({"code":1})");
    server.hold(true);
    DownloadManager manager;
    QSignalSpy spy(&manager, &DownloadManager::sigPostReply);
    ASSERT_TRUE(manager.post(QUrl(server.url()), "{\"n\":1}"));
    // Once the server has recorded the request, the first post is certainly under way when the
    // second is tried.
    ASSERT_TRUE(nltest::waitUntil([&]() { return server.requests.size() == 1; }, 10000));
    EXPECT_FALSE(manager.post(QUrl(server.url()), "{\"n\":2}"));
    server.release();
    ASSERT_TRUE(nltest::waitUntil([&]() { return spy.count() == 1; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().toJsonObject().value("code").toInt(), 1);
    // Still one request after the extra wait: the refused post was dropped, not queued for later.
    EXPECT_EQ(server.requests.size(), 1);
    // Idle again: the next post goes out.
    EXPECT_FALSE(postAndWait(manager, QUrl(server.url()), "{}").isEmpty());
}

// Covers a refused connection and a failed certificate check. The untrusted server would answer
// with a non-empty object, so accepting its certificate would fail the test.
TEST_F(HttpRequestTest, NoServerAndAnUnverifiedPeerGiveOneEmptyReply)
{
    LoopbackHttpsServer untrusted(httptest::untrustedCertificate());
    untrusted.setJsonReply(200, R"({"code":1000})");
    const QUrl urls[] = {
        QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(httptest::closedLoopbackPort())),
        QUrl(untrusted.url()),
    };
    DownloadManager manager;
    for (const QUrl& url : urls) {
        int replies = 0;
        EXPECT_TRUE(postAndWait(manager, url, "{}", &replies).isEmpty()) << url.toString().toStdString();
        EXPECT_EQ(replies, 1) << url.toString().toStdString();
    }
}

} // namespace
