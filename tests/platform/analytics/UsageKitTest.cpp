/*
 * Usage events are tracked into a staging file and flushed to a local sink that records the
 * requests it gets. Tests compare three views of the same records: the kit's count, the lines of
 * the file and the JSON that reached the sink. A kit must be initialised before it tracks or
 * flushes, and records leave the file only after a flush that succeeded. Several tests use two
 * kits one after the other on the same file to show that the records outlive the kit that staged
 * them.
 */
#include "UsageKit.h"

#include "TestSupport.h"
#include "UsageSink.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using nl::usage::UsageKit;
using nl::usage::UsageProperties;
using usagetest::UsageSink;

namespace {

// Holds the directory and the sink that a test's kits share; the kits themselves are made in the
// tests, since their lifetime is part of what is checked.
class UsageKitTest : public ::testing::Test
{
protected:
    // The staging file lies in a folder that does not exist yet.
    QString staging() const { return m_dir.path() + QStringLiteral("/config/staging_file"); }
    // The file holds one record per line. Splitting after the last line break leaves an empty
    // piece, which is removed so that the size equals the number of records.
    QList<QByteArray> stagedLines() const
    {
        QList<QByteArray> lines = nltest::readAll(staging()).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
    // Keeps the order of the request, so comparing the list also checks the sending order. A
    // record without an event name yields an empty string instead of being skipped.
    static QStringList events(const QJsonArray& records)
    {
        QStringList names;
        for (const QJsonValue& record : records) {
            names << record.toObject().value("event").toString();
        }
        return names;
    }
    static UsageProperties one(const QString& name, const QString& value)
    {
        UsageProperties properties;
        properties.setString(name, value);
        return properties;
    }

    nltest::TempDir m_dir;
    UsageSink m_sink;
};

} // namespace

// One flush posts every staged record as one JSON array; each record carries
// the event, the time, the id and the super properties under the event's
// own; sent records are gone, so a second flush sends nothing.
TEST_F(UsageKitTest, FlushPostsStagedRecordsOnceWithMergedProperties)
{
    UsageKit kit;
    ASSERT_TRUE(kit.init(staging(), m_sink.url(QStringLiteral("/sa?project=production")), QStringLiteral("id-1"),
                         false, 200));
    UsageProperties super = one(QStringLiteral("shared"), QStringLiteral("super"));
    super.setString(QStringLiteral("$app_name"), QStringLiteral("Nalo Scan 5"));
    kit.registerSuperProperties(super);
    // Uses the same name as a super property on purpose: the event's own value has to win in the
    // first record, while the second, which has none, shows "super".
    UsageProperties opened = one(QStringLiteral("shared"), QStringLiteral("event"));
    opened.setDouble(QStringLiteral("ratio"), 0.5);
    ASSERT_TRUE(kit.track(QStringLiteral("open"), opened));
    ASSERT_TRUE(kit.track(QStringLiteral("close"), UsageProperties()));
    EXPECT_EQ(stagedLines().size(), 2);

    ASSERT_TRUE(kit.flush());
    ASSERT_EQ(m_sink.requests.size(), 1);
    const auto& request = m_sink.requests[0];
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/sa?project=production"));
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    const QJsonArray records = m_sink.records(0);
    ASSERT_EQ(events(records), QStringList({QStringLiteral("open"), QStringLiteral("close")}));
    const QJsonObject first = records[0].toObject();
    EXPECT_EQ(first.value("distinct_id").toString(), QStringLiteral("id-1"));
    EXPECT_EQ(first.value("is_login_id"), QJsonValue(false));
    // The time is in milliseconds since 1970; a value in seconds would be around 1.7e9 and fail
    // here.
    EXPECT_GT(first.value("time").toDouble(), 1.6e12);
    const QJsonObject properties = first.value("properties").toObject();
    EXPECT_EQ(properties.value("shared").toString(), QStringLiteral("event"));
    EXPECT_EQ(properties.value("ratio").toDouble(), 0.5);
    EXPECT_EQ(properties.value("$app_name").toString(), QStringLiteral("Nalo Scan 5"));
    EXPECT_EQ(records[1].toObject().value("properties").toObject().value("shared").toString(),
              QStringLiteral("super"));

    EXPECT_EQ(kit.stagedCount(), 0);
    EXPECT_TRUE(stagedLines().isEmpty());
    // With nothing staged a flush still succeeds, but posts no empty request.
    EXPECT_TRUE(kit.flush());
    EXPECT_EQ(m_sink.requests.size(), 1);
}

// A request the service does not take keeps every record, in memory and in
// the file: a later kit on the same file sends them.
TEST_F(UsageKitTest, FailedPostKeepsRecordsForTheNextFlush)
{
    UsageSink untrusted(httptest::untrustedCertificate());
    // Answers with the status of the current case, while m_sink stays the working service that
    // takes the records afterwards.
    UsageSink failing;
    struct Case
    {
        const char* name;
        int status;  // the failing sink's answer
        QString url;
    };
    const Case cases[] = {
        {"server error", 500, failing.url(QStringLiteral("/sa"))},
        {"redirect", 302, failing.url(QStringLiteral("/sa"))},
        {"nothing listens", 200,
         QStringLiteral("https://127.0.0.1:%1/sa").arg(httptest::closedLoopbackPort())},
        {"untrusted certificate", 200, untrusted.url(QStringLiteral("/sa"))},
    };
    // Requests that m_sink has taken so far. Its list grows over all cases, so the newest request
    // is at served - 1.
    int served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start without the records of the one before.
        QFile::remove(staging());
        // The Location header names the working sink, so a kit that followed the 302 would be seen
        // there as an extra request.
        failing.setReply({c.status, QByteArray(), {{"Location", m_sink.url(QStringLiteral("/sa")).toLatin1()}}});
        {
            // The block ends this kit before the next one starts, so the next can know "a" and "b"
            // from the file alone.
            UsageKit kit;
            ASSERT_TRUE(kit.init(staging(), c.url, QStringLiteral("id"), false, 200));
            ASSERT_TRUE(kit.track(QStringLiteral("a"), UsageProperties()));
            ASSERT_TRUE(kit.track(QStringLiteral("b"), UsageProperties()));
            EXPECT_FALSE(kit.flush());
            EXPECT_EQ(kit.stagedCount(), 2);
            EXPECT_EQ(stagedLines().size(), 2);
        }
        EXPECT_EQ(m_sink.requests.size(), served) << "a redirect was followed";
        UsageKit next;
        ASSERT_TRUE(next.init(staging(), m_sink.url(QStringLiteral("/sa")), QStringLiteral("id"), false, 200));
        ASSERT_TRUE(next.flush());
        ASSERT_EQ(m_sink.requests.size(), ++served);
        EXPECT_EQ(events(m_sink.records(served - 1)), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_TRUE(stagedLines().isEmpty());
    }
    // The connection has to be given up over the certificate before any request is sent, so no
    // record reaches that server.
    EXPECT_EQ(untrusted.requests.size(), 0);
}

// At most the limit of records is staged, the newest; the file's records
// are taken up again by the next kit, lines that are not records dropped.
TEST_F(UsageKitTest, StagingKeepsTheNewestUpToTheLimit)
{
    {
        UsageKit kit;
        ASSERT_TRUE(kit.init(staging(), m_sink.url(), QStringLiteral("id"), false, 200));
        // Five more than fit: e0 to e4 are pushed out and e5 becomes the first line of the file.
        for (int i = 0; i < 205; ++i) {
            ASSERT_TRUE(kit.track(QStringLiteral("e%1").arg(i), UsageProperties()));
        }
        EXPECT_EQ(kit.stagedCount(), 200);
        EXPECT_EQ(stagedLines().size(), 200);
    }
    QByteArray content = nltest::readAll(staging());
    content.replace(0, content.indexOf('\n'), "{broken");  // e5's line
    // Adds a line that is valid JSON but no object, and an empty line. Both are dropped, as is the
    // broken first line, so 199 of the 200 records remain, from e6 to e204.
    ASSERT_TRUE(nltest::writeAll(staging(), content + "[1,2]\n\n"));

    UsageKit kit;
    ASSERT_TRUE(kit.init(staging(), m_sink.url(), QStringLiteral("id"), false, 200));
    EXPECT_EQ(kit.stagedCount(), 199);
    ASSERT_TRUE(kit.flush());
    ASSERT_EQ(m_sink.requests.size(), 1);
    const QStringList names = events(m_sink.records(0));
    ASSERT_EQ(names.size(), 199);
    EXPECT_EQ(names.first(), QStringLiteral("e6"));
    EXPECT_EQ(names.last(), QStringLiteral("e204"));
}

// Without a usable endpoint nothing is collected and nothing is sent.
TEST_F(UsageKitTest, NoEndpointNoTraffic)
{
    // The endpoints with a wrong or missing scheme carry the sink's real port, so any attempt to
    // connect would be counted.
    const QString port = QString::number(m_sink.serverPort());
    for (const QString& endpoint : {QString(), QStringLiteral("ftp://127.0.0.1:%1/sa").arg(port),
                                    QStringLiteral("127.0.0.1:%1/sa").arg(port), QStringLiteral("https://")}) {
        SCOPED_TRACE(endpoint.toStdString());
        UsageKit kit;
        // A missing or unusable endpoint is no error for the caller: init, track and flush all
        // report success, yet nothing is staged and no file is created.
        ASSERT_TRUE(kit.init(staging(), endpoint, QStringLiteral("id"), false, 200));
        EXPECT_TRUE(kit.track(QStringLiteral("a"), one(QStringLiteral("k"), QStringLiteral("v"))));
        EXPECT_TRUE(kit.flush());
        EXPECT_EQ(kit.stagedCount(), 0);
        EXPECT_FALSE(QFile::exists(staging()));
    }
    // Lets the sink handle a connection that may still be waiting in the event queue before the
    // count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_sink.connections, 0);
}

// An id the kit refuses leaves it unusable; a usable one is taken as it is.
TEST_F(UsageKitTest, RefusedIdLeavesTheKitUnusable)
{
    // Empty, blank, with a line break, and one character too long: 256 is refused, while 255 is
    // accepted further down.
    for (const QString& id : {QString(), QStringLiteral("   "), QStringLiteral("a\nb"), QString(256, QLatin1Char('x'))}) {
        SCOPED_TRACE(id.toStdString());
        UsageKit kit;
        EXPECT_FALSE(kit.init(staging(), m_sink.url(), id, false, 200));
        EXPECT_FALSE(kit.track(QStringLiteral("a"), UsageProperties()));
        EXPECT_FALSE(kit.flush());
    }
    UsageKit kit;
    // An empty staging path is refused too. The same kit can be initialised again after that, as
    // the next line shows.
    EXPECT_FALSE(kit.init(QString(), m_sink.url(), QStringLiteral("id"), false, 200));
    EXPECT_TRUE(kit.init(staging(), m_sink.url(), QString(255, QLatin1Char('x')), true, 200));
    ASSERT_TRUE(kit.track(QStringLiteral("a"), UsageProperties()));
    // After shutdown the kit takes no more calls, but the record staged before it stays in the
    // file and is not sent on the way out.
    kit.shutdown();
    EXPECT_FALSE(kit.track(QStringLiteral("b"), UsageProperties()));
    EXPECT_FALSE(kit.flush());
    EXPECT_EQ(stagedLines().size(), 1);
    EXPECT_EQ(m_sink.connections, 0);
}

// An event tracked while a flush waits for its answer is not part of that
// request and stays for the next one; tracking is not held up meanwhile.
TEST_F(UsageKitTest, EventTrackedDuringAFlushStaysForTheNext)
{
    // Two threads use this one kit: the sender waits inside flush while the test thread tracks
    // another event.
    UsageKit kit;
    ASSERT_TRUE(kit.init(staging(), m_sink.url(), QStringLiteral("id"), false, 200));
    ASSERT_TRUE(kit.track(QStringLiteral("early"), UsageProperties()));
    // Has to be set before the sender starts, otherwise the answer could arrive before "late" is
    // tracked.
    m_sink.hold(true);
    bool flushed = false;
    std::unique_ptr<QThread> sender(QThread::create([&kit, &flushed]() { flushed = kit.flush(); }));
    sender->start();
    // Once the request has arrived its content is settled, so "late" is certain to be tracked
    // after the flush took its records.
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 1; }));
    ASSERT_TRUE(kit.track(QStringLiteral("late"), UsageProperties()));
    m_sink.release();
    ASSERT_TRUE(nltest::waitUntil([&sender]() { return sender->isFinished(); }));
    // Joins the thread before flushed is read, so the value written there is visible here.
    sender->wait();
    EXPECT_TRUE(flushed);
    EXPECT_EQ(events(m_sink.records(0)), QStringList({QStringLiteral("early")}));
    // The finished flush may remove just what it sent; clearing the whole staging area would lose
    // "late".
    EXPECT_EQ(kit.stagedCount(), 1);
    ASSERT_TRUE(kit.flush());
    ASSERT_EQ(m_sink.requests.size(), 2);
    EXPECT_EQ(events(m_sink.records(1)), QStringList({QStringLiteral("late")}));
}
