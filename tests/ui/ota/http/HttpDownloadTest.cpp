// The package download against the loopback update service: what completes,
// what fails with which code, and that every failure is reported once and
// leaves no partial file behind.
#include "DownloadManager.h"
#include "LoopbackUpdateService.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using httptest::LoopbackUpdateService;
using httptest::ServedReply;

// Each test tells the loopback service how to answer, lets a DownloadManager fetch the package
// into a temporary folder and compares the signals, the file and the digest with what that answer
// should lead to. Most runs go through runDownload, which turns one download into an Outcome;
// refusals and the restart from a failure call the manager directly. One manager serves several
// downloads in a row, so each end, good or bad, has to leave it ready for the next.
constexpr int kNetworkError = 0x3090001;
// Used when the connection worked but a whole body could not be confirmed: no length, no bytes,
// too few bytes or a silence that lasted too long. HTTP errors, refused connections, rejected
// certificates and redirects to plain http give the other code.
constexpr int kIncomplete = 0x3090002;
// A request path here, not the content of a package.
const QByteArray kPackage = LoopbackUpdateService::kPackagePath;

// Every signal of one download, read after it ended (and a little longer,
// so that a second report would be seen).
struct Outcome
{
    int completes = 0;
    QList<int> fails;
    QList<int> progress;
    // Kept apart from file, so that a removed file and an empty one can be told from each other.
    bool fileLeft = false;
    QByteArray file;
    QString md5;
};

// The spies are attached before the download starts, so even an immediate report is caught. The
// checks are EXPECTs, so an Outcome is returned even after a timeout. settleMs has to outlast
// whatever the service may still send if late signals are to be seen.
Outcome runDownload(DownloadManager& manager, const QUrl& url, const QString& path, int settleMs = 300)
{
    QSignalSpy complete(&manager, &DownloadManager::sigDownloadComplete);
    QSignalSpy fail(&manager, &DownloadManager::sigDownloadFail);
    QSignalSpy progress(&manager, &DownloadManager::sigDownloadProgress);
    Outcome outcome;
    EXPECT_TRUE(manager.download(url, path)) << manager.errorString().toStdString();
    EXPECT_TRUE(nltest::waitUntil([&] { return complete.count() + fail.count() > 0; }, 20000));
    QTest::qWait(settleMs);
    outcome.completes = complete.count();
    for (const QList<QVariant>& args : fail) {
        outcome.fails.append(args.first().toInt());
    }
    for (const QList<QVariant>& args : progress) {
        outcome.progress.append(args.first().toInt());
    }
    outcome.fileLeft = QFile::exists(path);
    outcome.file = nltest::readAll(path);
    outcome.md5 = manager.downloadedMd5();
    return outcome;
}

// The manager is declared last and so destroyed first: a download still running at the end of a
// test stops while the service and the folder exist.
class HttpDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(httptest::trustServerCertificate());
        ASSERT_TRUE(m_service.isListening());
    }
    QUrl packageUrl() const { return QUrl(m_service.httpsUrl(QString::fromLatin1(kPackage))); }
    QString target() const { return m_dir.file(QStringLiteral("package.nl")); }

    LoopbackUpdateService m_service;
    nltest::TempDir m_dir;
    DownloadManager m_manager;
};

TEST_F(HttpDownloadTest, ACompleteBodyLandsInTheFileWithItsMd5)
{
    // Larger than one piece of the reply, so it arrives in many chunks.
    ServedReply reply;
    // This is 3145745 bytes, 1048559 fewer than the old file of 4 MiB. Were the old file not cut,
    // that many 'x' bytes would remain at the end and the comparison would fail.
    reply.generatedSize = 3 * 1024 * 1024 + 17;
    m_service.setPackage(reply);
    // A stale longer file at the target is replaced, not overwritten in part.
    ASSERT_TRUE(nltest::writeAll(target(), QByteArray(4 * 1024 * 1024, 'x')));

    const Outcome outcome = runDownload(m_manager, packageUrl(), target());
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_TRUE(outcome.fails.isEmpty());
    EXPECT_EQ(outcome.file, httptest::generatedBytes(0, static_cast<int>(reply.generatedSize)));
    EXPECT_EQ(outcome.md5, m_service.packageMd5());
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_EQ(outcome.progress.last(), 100);
    // Sorted allows repeated percentages but no step back.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    // The package link is fetched over https only.
    EXPECT_EQ(m_service.requestsFor(kPackage).size(), 1);
    EXPECT_EQ(m_service.plainHttpRequestCount(), 0);
}

TEST_F(HttpDownloadTest, FailuresAreReportedOnceWithTheirCodeAndRemoveThePartialFile)
{
    const QByteArray body(200 * 1024, 'p');
    ServedReply noLength{200, body};
    // The whole body is sent, but without a length the manager cannot tell that it is whole, so
    // this counts as incomplete.
    noLength.sendLength = false;
    ServedReply shortBody{200, body};
    shortBody.cutAfter = body.size() / 2;
    ServedReply toPlain{302, {}, {{"Location", m_service.httpUrl(QString::fromLatin1(kPackage)).toLatin1()}}};
    ServedReply toSecure{302, {}, {{"Location", packageUrl().toString().toLatin1()}}};

    // A second service with a good package, so that its certificate is the only reason for the
    // failure.
    httptest::LoopbackUpdateService stranger(httptest::untrustedCertificate());
    stranger.setPackage(ServedReply{200, body});

    struct Case
    {
        const char* what;
        ServedReply reply; // served under /p
        QUrl url;          // empty: /p on the service
        int code;          // 0: completes
    } cases[] = {
        {"no length", noLength, {}, kIncomplete},
        {"empty body", ServedReply{200, {}}, {}, kIncomplete},
        {"short body", shortBody, {}, kIncomplete},
        {"404 with a JSON body", ServedReply{404, R"({"code":404})"}, {}, kNetworkError},
        {"redirect from https to http", toPlain, {}, kNetworkError},
        {"redirect from https to https", toSecure, {}, 0},
        {"nothing listening", {}, QUrl(QStringLiteral("https://127.0.0.1:%1/p").arg(httptest::closedLoopbackPort())),
         kNetworkError},
        {"unverified certificate", {}, QUrl(stranger.httpsUrl(QString::fromLatin1(kPackage))), kNetworkError},
    };
    // The https redirect ends at this package; the other rows are answered under /p or never reach
    // this service.
    m_service.setPackage(ServedReply{200, body});
    // The rows share one manager and one target, and their order adds a check: the successful
    // redirect leaves a file and a digest, and the failing row after it must end with neither.
    for (const Case& c : cases) {
        m_service.setReply("/p", c.reply);
        m_service.clearRequests();
        const QUrl url = c.url.isEmpty() ? QUrl(m_service.httpsUrl(QStringLiteral("/p"))) : c.url;
        const Outcome outcome = runDownload(m_manager, url, target());
        if (c.code == 0) {
            EXPECT_EQ(outcome.completes, 1) << c.what;
            EXPECT_EQ(outcome.file, body) << c.what;
            continue;
        }
        EXPECT_EQ(outcome.completes, 0) << c.what;
        EXPECT_EQ(outcome.fails, QList<int>{c.code}) << c.what;
        EXPECT_FALSE(outcome.fileLeft) << c.what;
        EXPECT_TRUE(outcome.md5.isEmpty()) << c.what;
        EXPECT_FALSE(m_manager.errorString().isEmpty()) << c.what;
        EXPECT_EQ(m_service.plainHttpRequestCount(), 0) << c.what;
    }
}

// The time-out counts from the last data received, not from the start, so a slow transfer may take
// longer than the limit in all.
TEST_F(HttpDownloadTest, OnlyASilenceLongerThanTheTimeoutEndsTheTransfer)
{
    // Gaps of a fifth of the time-out: a machine busy with other tests
    // never stretches them past it.
    m_manager.setInactivityTimeout(1200);
    const QByteArray body(64 * 1024, 's');

    // Pieces every 250 ms for well over the time-out in all: no failure.
    ServedReply trickle{200, body};
    // 64 KiB in pieces of 8 KiB are 8 pieces; the 7 gaps between them make about 1750 ms, more
    // than the limit of 1200, while a single gap is only 250.
    trickle.pieceBytes = 8 * 1024;
    trickle.pieceDelayMs = 250;
    m_service.setPackage(trickle);
    Outcome outcome = runDownload(m_manager, packageUrl(), target());
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_TRUE(outcome.fails.isEmpty());
    EXPECT_EQ(outcome.file, body);

    // One pause of 3 s after a third of the body: one failure, at the
    // time-out; nothing more when the data comes again.
    ServedReply stall{200, body};
    stall.stallAfter = body.size() / 3;
    stall.stallMs = 3000;
    m_service.setPackage(stall);
    // The failure is due after about 1200 ms of silence. Another 3500 ms of watching reaches past
    // the end of the 3 s pause, when the data flows again.
    outcome = runDownload(m_manager, packageUrl(), target(), 3500);
    EXPECT_EQ(outcome.completes, 0);
    EXPECT_EQ(outcome.fails, QList<int>{kIncomplete});
    EXPECT_FALSE(outcome.fileLeft);
}

TEST_F(HttpDownloadTest, ADownloadIsRefusedWhileOneRunsOrWithBadArguments)
{
    ServedReply held{200, QByteArray(1024, 'h')};
    // The reply stalls before the first byte of the body, so the first download is still running
    // when the second is tried.
    held.stallAfter = 0;
    m_service.setPackage(held);
    QSignalSpy fail(&m_manager, &DownloadManager::sigDownloadFail);
    ASSERT_TRUE(m_manager.download(packageUrl(), target()));
    const QString other = m_dir.file(QStringLiteral("other.nl"));
    EXPECT_FALSE(m_manager.download(packageUrl(), other));
    EXPECT_FALSE(QFile::exists(other));

    // A separate manager, since the busy one would refuse any call and hide the reason under test.
    DownloadManager idle;
    const struct
    {
        QUrl url;
        QString path;
        const char* error;
    } cases[] = {
        {QUrl(QStringLiteral("http://exa mple.com/p"), QUrl::StrictMode), target(), "Error:URL has specify a invalid name."},
        {QUrl(QStringLiteral("ftp://127.0.0.1/p")), target(), "Error:URL must start with 'http:'"},
        {QUrl(QStringLiteral("https://127.0.0.1")), target(), "Error:URL's path is empty."},
        {packageUrl(), QString(), "Error:invalid filePath."},
        {packageUrl(), m_dir.file(QStringLiteral("missing/folder/p.nl")), "Error:Cannot open file."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(idle.download(c.url, c.path)) << c.error;
        EXPECT_EQ(idle.errorString(), QString::fromLatin1(c.error));
    }
    // A refusal shows in the return value and in errorString(); the download already running must
    // not be reported as failed because of it.
    EXPECT_TRUE(fail.isEmpty());
}

// download() is called from inside the failure signal, so the manager must have finished with the
// failed transfer before it emits. Otherwise the new call would be refused as a second download.
TEST_F(HttpDownloadTest, ANewDownloadMayStartFromTheFailureReport)
{
    // As the firmware manager's one retry does.
    const QByteArray body(100 * 1024, 'r');
    m_service.setPackage(ServedReply{200, body});
    const QUrl refused(QStringLiteral("https://127.0.0.1:%1/p").arg(httptest::closedLoopbackPort()));
    const QString retryPath = m_dir.file(QStringLiteral("retry.nl"));
    bool restarted = false;
    QObject::connect(&m_manager, &DownloadManager::sigDownloadFail, &m_manager, [&](int) {
        restarted = m_manager.download(packageUrl(), retryPath);
    });
    QSignalSpy complete(&m_manager, &DownloadManager::sigDownloadComplete);
    QSignalSpy fail(&m_manager, &DownloadManager::sigDownloadFail);
    ASSERT_TRUE(m_manager.download(refused, target()));
    ASSERT_TRUE(nltest::waitUntil([&] { return complete.count() > 0; }, 20000));
    QTest::qWait(200);
    EXPECT_TRUE(restarted);
    // The handler would start another download after each failure; a count of one shows that only
    // the first address failed.
    EXPECT_EQ(fail.count(), 1);
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(nltest::readAll(retryPath), body);
    // The digest must be that of the retried body, with nothing carried over from the failed
    // attempt.
    EXPECT_EQ(m_manager.downloadedMd5(),
              QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
}

} // namespace
