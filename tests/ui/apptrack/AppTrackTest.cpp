/*
 * Runs the usage tracking wrapper against a local sink that stands in for the service and checks
 * the requests, the staging file and the log. The wrapper works on a thread of its own, while the
 * sink is served by the test's thread, so a test that expects a request has to keep its event loop
 * turning and must not block. An event is first staged in a file in the configuration folder; a
 * successful flush sends the staged events in one request and empties the file, and a failed one
 * leaves them there. The fixture clears that folder and sets endpoint and token before a wrapper
 * is built.
 */
#include "AppTrack.h"

#include "BuildInfo.h"
#include "JsonConfig.h"
#include "LanguageMgr.h"
#include "LogCapture.h"
#include "NaloScanConfig.h"
#include "TestGate.h"
#include "TestSupport.h"
#include "UsageSink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QSettings>
#include <QSize>
#include <QSysInfo>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>

using usagetest::UsageSink;

namespace {

// The first test expects this text literally in the request's path, so the two have to change
// together.
const QString kToken = QStringLiteral("0123456789abcdef");

// Counts the Qt debug lines that hold a text while it exists, from every
// thread; the lines still reach the previous handler.
class DebugLineCount
{
public:
    // The state is static because Qt takes a plain function as handler, so only one counter may
    // exist at a time. Text and count are set before the handler is installed, as another thread
    // may log right after that.
    explicit DebugLineCount(QString needle)
    {
        s_needle = std::move(needle);
        s_count = 0;
        s_previous = qInstallMessageHandler(&DebugLineCount::handle);
    }
    ~DebugLineCount() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // The message type is not looked at, so a warning holding the text would count as well.
        if (message.contains(s_needle)) {
            ++s_count;
        }
        if (s_previous) {
            s_previous(type, context, message);
        }
    }
    static inline QString s_needle;
    // Atomic because the handler runs on whichever thread logs, while the test's thread reads the
    // count.
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};

class AppTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removes the stored id and the staged events, so each test starts with a new id and an
        // empty queue.
        QDir(AppTrack::configFolder()).removeRecursively();
        LanguageMgr::switchLanguage(QStringLiteral("en_US"), QStringLiteral("NaloScan"),
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/lang"));
        configure(m_sink.url(QStringLiteral("/sa")), kToken);
        // The log capture is shared by the whole program, so an earlier test's flush error would
        // otherwise still be found.
        nltest::LogCapture::instance().clear();
    }
    // Null strings become JSON nulls, which leaves neither an endpoint nor a token in the shared
    // configuration for later tests.
    void TearDown() override { configure(QString(), QString()); }

    static void configure(const QString& endpoint, const QString& token)
    {
        JsonConfig& config = NaloScanConfig::jsonConfig();
        // Tells a null string from an empty one: only the null one is stored as a JSON null.
        const auto value = [](const QString& text) { return text.isNull() ? QJsonValue() : QJsonValue(text); };
        config.setValue(QStringLiteral("analytics"), QStringLiteral("endpoint"), value(endpoint));
        config.setValue(QStringLiteral("analytics"), QStringLiteral("token"), value(token));
    }
    // Opens the settings file anew on each call, so it shows what is on disk and not what a
    // wrapper holds in memory.
    static QString storedId()
    {
        return QSettings(AppTrack::configFolder() + QStringLiteral("/sasdk.ini"), QSettings::IniFormat)
            .value(QStringLiteral("distinct_id"))
            .toString();
    }
    static QString stagingFile() { return AppTrack::configFolder() + QStringLiteral("/staging_file"); }
    static int stagedLines()
    {
        QList<QByteArray> lines = nltest::readAll(stagingFile()).split('\n');
        // Each event is one line, and the split leaves an empty piece after the last newline that
        // must not be counted.
        lines.removeAll(QByteArray());
        return lines.size();
    }
    // Returns once the wrapper's thread has handled what was posted to it
    // before (a flush included); only for tests where nothing is sent, as
    // the sink is served by this thread.
    static void drain(AppTrack& track)
    {
        // Calls posted to one thread run in order, so once this empty one has run, the earlier
        // ones have too. The wrapper must live on another thread: a blocking call to the caller's
        // own thread would deadlock.
        QMetaObject::invokeMethod(&track, []() {}, Qt::BlockingQueuedConnection);
    }
    static QStringList events(const QJsonArray& records)
    {
        QStringList names;
        for (const QJsonValue& record : records) {
            names << record.toObject().value("event").toString();
        }
        return names;
    }

    // As a member it exists before SetUp asks for its address, and it outlives the wrappers that
    // are local to a test body.
    UsageSink m_sink;
};

} // namespace

// A tracked event reaches the service with the wrapper's address, the
// stored id, the computer's and program's properties and its own; values of
// types the kit does not carry are left out.
TEST_F(AppTrackTest, EventAndSuperPropertiesArrive)
{
    AppTrack track;
    const QMap<QString, QVariant> properties{
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("count"), 3},
        {QStringLiteral("big"), QVariant::fromValue<qlonglong>(9007199254740993LL)},
        {QStringLiteral("flag"), true},
        {QStringLiteral("name"), QStringLiteral("scan")},
        {QStringLiteral("names"), QStringList({QStringLiteral("a"), QStringLiteral("b")})},
        {QStringLiteral("when"), QDateTime::currentDateTime()},
        {QStringLiteral("size"), QSize(1, 2)},
        {QStringLiteral("unsigned"), 7u},
    };
    track.track(QStringLiteral("scan_start"), properties, true);
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 1; }));

    EXPECT_EQ(m_sink.requests[0].path, QByteArray("/sa?project=production&token=0123456789abcdef"));
    const QJsonArray records = m_sink.records(0);
    ASSERT_EQ(records.size(), 1);
    const QJsonObject record = records[0].toObject();
    EXPECT_EQ(record.value("event").toString(), QStringLiteral("scan_start"));
    const QString id = storedId();
    EXPECT_EQ(record.value("distinct_id").toString(), id);
    EXPECT_FALSE(QUuid(id).isNull());
    // 36 characters is a UUID without braces; with them it would be 38.
    EXPECT_EQ(id.size(), 36);

    const QJsonObject sent = record.value("properties").toObject();
    EXPECT_EQ(sent.value("ratio").toDouble(), 0.5);
    EXPECT_EQ(sent.value("count").toDouble(), 3.0);
    // Looks at the raw body because 9007199254740993 is 2^53 + 1, which a double cannot hold: read
    // as one it would become 9007199254740992, and a rounded number would go unnoticed.
    EXPECT_TRUE(m_sink.requests[0].body.contains("\"big\":9007199254740993"));
    EXPECT_EQ(sent.value("flag"), QJsonValue(true));
    EXPECT_EQ(sent.value("name").toString(), QStringLiteral("scan"));
    EXPECT_EQ(sent.value("names").toArray(), QJsonArray({QStringLiteral("a"), QStringLiteral("b")}));
    for (const char* leftOut : {"when", "size", "unsigned", "device_type", "connecting_way"}) {
        EXPECT_FALSE(sent.contains(QLatin1String(leftOut))) << leftOut;
    }
    EXPECT_EQ(sent.value("language").toString(), LanguageMgr::currentLanguageName());
    // Without this, two empty names would satisfy the comparison above.
    EXPECT_FALSE(LanguageMgr::currentLanguageName().isEmpty());

    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QMap<QString, QJsonValue> expected{
        {QStringLiteral("$os"), QSysInfo::productType()},
        {QStringLiteral("$os_version"), QSysInfo::productVersion()},
        {QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("build_cpu_architecture"), QSysInfo::buildCpuArchitecture()},
        {QStringLiteral("$screen_width"), screen.width()},
        {QStringLiteral("$screen_height"), screen.height()},
        {QStringLiteral("screen_number"), QGuiApplication::screens().size()},
        {QStringLiteral("$app_name"), QStringLiteral("Nalo Scan 5")},
        {QStringLiteral("$app_version"), QStringLiteral("5.6.5.216")},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(sent.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_FALSE(sent.value("kernelVersion").toString().isEmpty());
    EXPECT_FALSE(sent.value("kernelVersion").toString().contains(QLatin1String("-1.")));
}

// The id is made once and reused by every later wrapper.
TEST_F(AppTrackTest, IdSurvivesARestart)
{
    QString first;
    {
        // The inner scope ends the first wrapper before the second is built, as a restart would.
        // The id is on disk as soon as the constructor returns.
        AppTrack track;
        first = storedId();
    }
    ASSERT_EQ(first.size(), 36);
    EXPECT_FALSE(first.startsWith(QLatin1Char('{')));
    AppTrack again;
    EXPECT_EQ(storedId(), first);
    again.track(QStringLiteral("again"), true);
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 1; }));
    EXPECT_EQ(m_sink.records(0)[0].toObject().value("distinct_id").toString(), first);
}

// Tracks asking for a flush while one waits add none: one request carries
// them all.
TEST_F(AppTrackTest, QuickTracksPostOneFlush)
{
    // Declared before the wrapper, so it is destroyed after it and still counts while the wrapper
    // shuts down.
    const DebugLineCount flushes(QStringLiteral("begin flush"));
    AppTrack track;
    nltest::Gate gate;
    gate.close();
    // Parks the wrapper's thread inside the gate, so that the flushes asked for below cannot start
    // and have to pile up.
    QMetaObject::invokeMethod(&track, [&gate]() { gate.pass(); }, Qt::QueuedConnection);
    // Without this wait the first flush could run before the thread is parked and carry only some
    // of the events.
    ASSERT_TRUE(gate.waitEntered());
    for (int i = 0; i < 5; ++i) {
        // "e2" asks for no flush, yet it must travel with the others, since a flush takes whatever
        // is staged.
        track.track(QStringLiteral("e%1").arg(i), i != 2);
    }
    gate.open();
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 1 && stagedLines() == 0; }));
    drain(track);
    QCoreApplication::processEvents();
    // Counts flushes begun and not just requests, because a needless second flush would find
    // nothing staged and might go unseen in the sink.
    EXPECT_EQ(flushes.count(), 1);
    EXPECT_EQ(m_sink.requests.size(), 1);
    EXPECT_EQ(m_sink.connections, 1);
    EXPECT_EQ(events(m_sink.records(0)),
              QStringList({QStringLiteral("e0"), QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                           QStringLiteral("e4")}));
    // Once handled, a flush can be asked for again.
    track.track(QStringLiteral("later"), true);
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 2; }));
    EXPECT_EQ(events(m_sink.records(1)), QStringList({QStringLiteral("later")}));
    EXPECT_EQ(flushes.count(), 2);
}

// Without an endpoint or a token (or with an endpoint the settings refuse)
// nothing is recorded and nothing is sent; the id is still made.
TEST_F(AppTrackTest, NoEndpointNoTraffic)
{
    const QString url = m_sink.url(QStringLiteral("/sa"));
    // Uses the sink's own port, so a connection made in spite of the scheme would be counted.
    const QString refused = QStringLiteral("ftp://127.0.0.1:%1/sa").arg(m_sink.serverPort());
    const struct
    {
        QString endpoint;
        QString token;
    } cases[] = {{QString(), QString()}, {url, QString()}, {QString(), kToken}, {refused, kToken}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.endpoint + QStringLiteral(" / ") + c.token).toStdString());
        // Has to come before the wrapper is built, so that each one starts with its case's
        // settings.
        configure(c.endpoint, c.token);
        AppTrack track;
        track.track(QStringLiteral("a"), {{QStringLiteral("k"), 1}}, true);
        track.track(QStringLiteral("b"), true);
        drain(track);
        EXPECT_FALSE(QFile::exists(stagingFile()));
        EXPECT_EQ(storedId().size(), 36);
        EXPECT_FALSE(nltest::LogCapture::instance().contains("flush to sa sdk error."));
    }
    // The sink takes connections only while this thread handles events; without this the count
    // would be 0 even if a wrapper had connected.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_sink.connections, 0);
}

// A refused request is logged and its records wait for the next flush.
TEST_F(AppTrackTest, FailedFlushKeepsTheRecords)
{
    AppTrack track;
    m_sink.setJsonReply(503, QByteArray());
    track.track(QStringLiteral("a"), true);
    ASSERT_TRUE(nltest::waitUntil(
        []() { return nltest::LogCapture::instance().contains("flush to sa sdk error."); }));
    EXPECT_EQ(m_sink.requests.size(), 1);
    // Blocking is possible here because the logged error shows that the sink has already answered.
    drain(track);
    EXPECT_EQ(stagedLines(), 1);
    m_sink.setJsonReply(200, QByteArray());
    track.track(QStringLiteral("b"), true);
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 2 && stagedLines() == 0; }));
    EXPECT_EQ(events(m_sink.records(1)), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// The staging file keeps the 200 newest events that wait for a flush.
TEST_F(AppTrackTest, StagesAtMost200Events)
{
    AppTrack track;
    for (int i = 0; i < 203; ++i) {
        track.track(QStringLiteral("e%1").arg(i), false);
    }
    // Needs no wait: the events are staged by the time track() returns.
    EXPECT_EQ(stagedLines(), 200);
    track.track(QStringLiteral("last"), true);
    ASSERT_TRUE(nltest::waitUntil([this]() { return m_sink.requests.size() == 1 && stagedLines() == 0; }));
    const QStringList names = events(m_sink.records(0));
    ASSERT_EQ(names.size(), 200);
    // 203 events leave e3 to e202 in the file. Adding "last" pushes out e3, so e4 to e202 and
    // "last" make up the 200.
    EXPECT_EQ(names.first(), QStringLiteral("e4"));
    EXPECT_EQ(names.last(), QStringLiteral("last"));
}

// A parent's end ends the wrapper and its thread.
TEST_F(AppTrackTest, ParentEndsTheWrapper)
{
    auto parent = std::make_unique<QObject>();
    auto* track = new AppTrack(parent.get());
    // A QObject with a parent cannot be moved to another thread, so the wrapper has no Qt parent
    // and is tied to the given object's end in another way.
    EXPECT_EQ(track->parent(), nullptr);
    EXPECT_NE(track->thread(), QThread::currentThread());
    track->track(QStringLiteral("a"), false);
    // Ends the wrapper too, so the pointer must not be used from here on. The event that was not
    // flushed stays in the staging file.
    parent.reset();
    EXPECT_EQ(stagedLines(), 1);
}
