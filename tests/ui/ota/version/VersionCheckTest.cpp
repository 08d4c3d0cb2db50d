// The application version check: its rules, the manager against a loopback
// HTTPS server and the update prompt's link.
#include "JsonConfig.h"
#include "LanguageMgr.h"
#include "LoopbackHttpsServer.h"
#include "NaloScanConfig.h"
#include "NaloVersionManager.h"
#include "NaloVersionTipDialog.h"
#include "OTAManager.h"
#include "TestSupport.h"
#include "VersionCheckRules.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using versioncheck::ReplyOutcome;

// Text that doesn't parse, or isn't an object, becomes an empty object, so a typo in a table row
// would behave like "{}".
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// "ja" is sent as ja_JP and pt_BR falls back to en_US, while "de" passes unchanged. The body is
// compared as exact text, which fixes the alphabetical key order and the absence of spaces; it is
// given "ja" and must contain ja_JP, so requestBody() does the mapping itself.
TEST(VersionCheckRules, RequestBodyIsCompactSortedAndMapsTheLanguage)
{
    struct Case
    {
        const char* language;
        const char* sent;
    } cases[] = {{"ja", "ja_JP"}, {"pt_BR", "en_US"}, {"zh_CN", "zh_CN"}, {"en_US", "en_US"}, {"de", "de"}};
    for (const Case& c : cases) {
        EXPECT_EQ(versioncheck::requestLanguage(QString::fromLatin1(c.language)), QString::fromLatin1(c.sent));
    }
    EXPECT_EQ(versioncheck::requestBody(QStringLiteral("v5.6.5.216"), QStringLiteral("ja"), QStringLiteral("ID7")),
              QByteArray(R"({"deploy":"test","sn_code":"ID7","user_version_string":"v5.6.5.216","version_desc_language":"ja_JP"})"));
    // Ties the test to the program's version: raising it means changing this literal and the one
    // expected in the query test below.
    EXPECT_EQ(versioncheck::programVersionText(), QStringLiteral("v5.6.5.216"));
}

// Code 1000 means newest and code 200 an offer, which needs both target_version and ota_url;
// version_desc may be missing and is then empty. The code has to be a number, so "200" in quotes
// fails.
TEST(VersionCheckRules, RepliesAreNewestOfferedOrFailed)
{
    // Returned as the latest version when the reply says newest; failed replies leave that field
    // empty.
    const QString current = QStringLiteral("v5.6.5.216");
    struct Case
    {
        const char* reply;
        ReplyOutcome::Kind kind;
        const char* latest;
        const char* link;
        const char* description;
        // Tells the failures apart, since they share one kind: a wrong code, no data at all, or
        // data that isn't an object or lacks a field.
        const char* log;
    } cases[] = {
        {R"({"code":1000})", ReplyOutcome::Newest, "v5.6.5.216", "", "", "is newest nalo scan version"},
        {R"({"code":200,"data":{"target_version":"v5.7.0.12","ota_url":"https://d/x","version_desc":"new"}})",
         ReplyOutcome::Offered, "v5.7.0.12", "https://d/x", "new", "check upgrade success"},
        {R"({"code":200,"data":{"target_version":"v5.7.0.12","ota_url":"https://d/x"}})", ReplyOutcome::Offered,
         "v5.7.0.12", "https://d/x", "", "check upgrade success"},
        {R"({"code":"200","data":{"target_version":"v5.7.0.12","ota_url":"https://d/x"}})", ReplyOutcome::Failed, "",
         "", "", "post server fail"},
        {R"({"code":500})", ReplyOutcome::Failed, "", "", "", "post server fail"},
        {R"({})", ReplyOutcome::Failed, "", "", "", "post server fail"},
        {R"({"code":200})", ReplyOutcome::Failed, "", "", "", "parse data fail"},
        {R"({"code":200,"data":{}})", ReplyOutcome::Failed, "", "", "", "parse data content fail"},
        {R"({"code":200,"data":"v5.7"})", ReplyOutcome::Failed, "", "", "", "parse data content fail"},
        {R"({"code":200,"data":{"target_version":"v5.7.0.12"}})", ReplyOutcome::Failed, "", "", "",
         "parse data content fail"},
    };
    for (const Case& c : cases) {
        const ReplyOutcome outcome = versioncheck::evaluateReply(json(c.reply), current);
        EXPECT_EQ(outcome.kind, c.kind) << c.reply;
        EXPECT_EQ(outcome.latestVersion, QString::fromLatin1(c.latest)) << c.reply;
        EXPECT_EQ(outcome.downloadLink, QString::fromLatin1(c.link)) << c.reply;
        EXPECT_EQ(outcome.description, QString::fromLatin1(c.description)) << c.reply;
        // The log line is a C string, so its characters are compared rather than the pointers.
        EXPECT_STREQ(outcome.logLine, c.log) << c.reply;
    }
}

TEST(VersionCheckRules, ShownVersionsAndOpenableLinks)
{
    const std::pair<const char*, const char*> shown[] = {
        {"v5.7.0.12", "5.7.0"}, {"v5.6.7.230", "5.6.7"}, {"5.6.7.230", "5.6.7"}, {"v5", ""}, {"", ""}, {"xv1.2", "1"},
    };
    for (const auto& c : shown) {
        EXPECT_EQ(versioncheck::shownVersion(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
    }
    const std::pair<const char*, bool> links[] = {
        {"https://www.example.com/download", true}, {"http://www.example.com/download", false},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"https://", false}, {"", false},
        {"/home/user/setup.sh", false}, {"smb://host/share", false},
    };
    for (const auto& c : links) {
        EXPECT_EQ(versioncheck::isHttpsLink(QString::fromLatin1(c.first)), c.second) << c.first;
    }
}

TEST(VersionCheckRules, TheClientIdentifierComesFromTheSettings)
{
    JsonConfig& config = NaloScanConfig::jsonConfig();
    // A null value counts as not set, so the built-in identifier is expected next.
    config.setValue(QStringLiteral("common"), QStringLiteral("versionClientId"), QJsonValue());
    EXPECT_EQ(versioncheck::clientIdentifier(), QStringLiteral("QMLSKDXSVMDJQH849"));
    config.setValue(QStringLiteral("common"), QStringLiteral("versionClientId"), QStringLiteral("SITE-42"));
    EXPECT_EQ(versioncheck::clientIdentifier(), QStringLiteral("SITE-42"));
    // The settings are shared by the whole process, so the entry is cleared again for the tests
    // that follow.
    config.setValue(QStringLiteral("common"), QStringLiteral("versionClientId"), QJsonValue());
}

// Receives the links handed to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Takes over the schemes used by the dialog test's links, so a link opened by mistake is
    // recorded here instead of starting a program on the machine running the test.
    LinkCatcher()
    {
        for (const char* scheme : {"https", "http", "file", "javascript"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Handlers apply to the whole process, and the dialog test makes a new catcher for each row,
    // so the old registration has to go first.
    ~LinkCatcher() override
    {
        for (const char* scheme : {"https", "http", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QList<QUrl> opened;
public slots:
    // Called by its name, given as text in the constructor. Renaming it, or making it an ordinary
    // method, would break the handler without a compile error.
    void open(const QUrl& url) { opened.append(url); }
};

// A refused link still closes the dialog, so the user gets the same reaction to the button either
// way; the difference shows only in what the catcher received.
TEST(NaloVersionTipDialog, ConfirmOpensOnlyHttpsLinksAndCloses)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://www.example.com/download/5.7", true},
        {"file:///usr/bin/xterm", false},
        {"http://www.example.com/download", false},
        {"", false},
    };
    for (const auto& c : cases) {
        LinkCatcher catcher;
        NaloVersionTipDialog dialog;
        dialog.setDownloadUrl(QString::fromLatin1(c.first));
        dialog.setOkText(QStringLiteral("更新"));
        dialog.show();
        QPushButton* ok = nullptr;
        // The button is looked up by the text set above, so that text must differ from the labels
        // of the dialog's other buttons.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("更新")) {
                ok = button;
            }
        }
        ASSERT_NE(ok, nullptr);
        // The click is handled before the call returns, so the checks below need no waiting.
        ok->click();
        EXPECT_FALSE(dialog.isVisible()) << c.first;
        if (c.second) {
            ASSERT_EQ(catcher.opened.size(), 1) << c.first;
            EXPECT_EQ(catcher.opened.first(), QUrl(QString::fromLatin1(c.first)));
        } else {
            EXPECT_TRUE(catcher.opened.isEmpty()) << c.first;
        }
    }
}

TEST(NaloVersionTipDialog, TheOfferNamesItsVersion)
{
    EXPECT_EQ(NaloVersionTipDialog::offerText(QStringLiteral("v5.7.0.230")),
              QStringLiteral("有可用更新程序 Nalo Scan 5.7.0，安装该更新程序？"));
    EXPECT_EQ(NaloVersionTipDialog::offerText(QString()), QStringLiteral("有可用更新程序，安装该更新程序？"));
}

// Each test gets a new server on its own port, while NaloVersionManager and the settings live on
// between tests. SetUp() therefore points the link at the current server, and TearDown() clears it
// so that no later check goes to a closed port.
class VersionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(httptest::trustServerCertificate());
        setLink(m_server.url());
    }
    void TearDown() override { setLink(QString()); }

    // An empty link is stored as null, which removes the entry's value instead of setting an empty
    // address.
    static void setLink(const QString& link)
    {
        NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("naloServerLink"),
                                              link.isEmpty() ? QJsonValue() : QJsonValue(link));
    }

    httptest::LoopbackHttpsServer m_server;
};

// The three checks build on one another: the failed one at the end must leave the values of the
// offer before it in place, so their order matters.
TEST_F(VersionManagerTest, SyncCheckReadsNewestAndOfferedReplies)
{
    // One shared instance that may carry results from earlier tests; the spies made here count
    // only the signals of this test.
    NaloVersionManager* manager = NaloVersionManager::instance();
    QSignalSpy latest(manager, &NaloVersionManager::sigLatestVersion);
    QSignalSpy finished(manager, &NaloVersionManager::sigReplyFinish);

    m_server.setJsonReply(200, R"({"code":1000})");
    manager->syncCheckLatestVersion();
    EXPECT_TRUE(manager->isReplied());
    EXPECT_TRUE(manager->isNewest());
    EXPECT_EQ(manager->latestVersion(), manager->currentVersion());
    // Being up to date sends no sigLatestVersion, but sigReplyFinish still comes.
    EXPECT_EQ(latest.count(), 0);
    EXPECT_EQ(finished.count(), 1);

    m_server.setJsonReply(200, R"({"code":200,"data":{"target_version":"v5.7.0.12","ota_url":"https://example.com/d","version_desc":"fixes"}})");
    manager->syncCheckLatestVersion();
    EXPECT_TRUE(manager->isReplied());
    EXPECT_FALSE(manager->isNewest());
    EXPECT_EQ(manager->latestVersion(), QStringLiteral("v5.7.0.12"));
    EXPECT_EQ(manager->versionDescription(), QStringLiteral("fixes"));
    EXPECT_EQ(manager->downloadUrl(), QStringLiteral("https://example.com/d"));
    ASSERT_EQ(latest.count(), 1);
    // Despite its name, the signal's first argument is the download link, not the version.
    EXPECT_EQ(latest.first().first().toString(), QStringLiteral("https://example.com/d"));
    EXPECT_EQ(finished.count(), 2);

    // A failed reply clears replied and keeps what the last good one said.
    m_server.setJsonReply(500, "{}");
    manager->syncCheckLatestVersion();
    EXPECT_FALSE(manager->isReplied());
    EXPECT_EQ(manager->latestVersion(), QStringLiteral("v5.7.0.12"));
    // The count runs on through the test: one signal per check, the failed one included.
    EXPECT_EQ(finished.count(), 3);
    EXPECT_EQ(manager->status(), 0);
}

// The identifier is changed just before the check and must appear in the request, so the manager
// has to read the settings for each query rather than once at the start.
TEST_F(VersionManagerTest, TheQueryCarriesVersionLanguageAndTheConfiguredIdentifier)
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("versionClientId"),
                                          QStringLiteral("SITE-7"));
    m_server.setJsonReply(200, R"({"code":1000})");
    NaloVersionManager::instance()->syncCheckLatestVersion();
    // Cleared before the assertions, since a failing ASSERT leaves the test at once and would skip
    // a later cleanup.
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("versionClientId"), QJsonValue());
    ASSERT_EQ(m_server.requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(m_server.requests.first().body).object();
    EXPECT_EQ(body.value("sn_code").toString(), QStringLiteral("SITE-7"));
    EXPECT_EQ(body.value("user_version_string").toString(), QStringLiteral("v5.6.5.216"));
    EXPECT_EQ(body.value("deploy").toString(), QStringLiteral("test"));
    // The test sets no language, so the expected value is worked out from whichever one is
    // current.
    EXPECT_EQ(body.value("version_desc_language").toString(),
              versioncheck::requestLanguage(LanguageMgr::currentLanguage()));
}

// The application check uses naloServerLink and the firmware check otaServerLink. Both lead to the
// same server under different paths, so the path tells which check sent a request. A deploy value
// of blanks counts as not set and gives "test".
TEST_F(VersionManagerTest, BothChecksSendTheDeployValueOfTheSettings)
{
    JsonConfig& config = NaloScanConfig::jsonConfig();
    config.setValue(QStringLiteral("common"), QStringLiteral("otaServerLink"),
                    m_server.url(QStringLiteral("/ota/version/info")));
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonValue(), "test"},
        {QStringLiteral("production"), "production"},
        {QStringLiteral("  "), "test"},
    };
    m_server.setJsonReply(200, R"({"code":1000})");
    for (const auto& c : cases) {
        config.setValue(QStringLiteral("common"), QStringLiteral("versionDeploy"), c.first);
        // Starts each row with an empty list, so the count of two below belongs to this row alone.
        m_server.requests.clear();
        NaloVersionManager::instance()->syncCheckLatestVersion();
        OTAManager* firmware = OTAManager::instance().get();
        // Made before checkUpgrade(), whose result arrives later through this signal, unlike the
        // synchronous check above.
        QSignalSpy checked(firmware, &OTAManager::sigUpgradeChecked);
        firmware->checkUpgrade(QStringLiteral("SN-DEPLOY"), QStringLiteral("v1.0.0"), false);
        EXPECT_TRUE(nltest::waitUntil([&] { return checked.count() > 0; }, 10000)) << c.second;
        ASSERT_EQ(m_server.requests.size(), 2) << c.second;
        // The order is fixed because the synchronous check has finished before the firmware check
        // starts.
        EXPECT_EQ(m_server.requests[0].path, QByteArray("/software/version/info"));
        EXPECT_EQ(m_server.requests[1].path, QByteArray("/ota/version/info"));
        for (const httptest::LoopbackHttpsServer::Request& request : m_server.requests) {
            EXPECT_EQ(QJsonDocument::fromJson(request.body).object().value("deploy").toString(),
                      QString::fromLatin1(c.second))
                << request.path.constData();
        }
    }
    // Both entries go back to null here, as TearDown() clears only naloServerLink.
    config.setValue(QStringLiteral("common"), QStringLiteral("versionDeploy"), QJsonValue());
    config.setValue(QStringLiteral("common"), QStringLiteral("otaServerLink"), QJsonValue());
}

TEST_F(VersionManagerTest, WithoutAServerTheSyncCheckEndsWithTheFailedReply)
{
    // Replaces the link from SetUp() with a port that refuses connections, so the failure comes
    // quickly.
    setLink(QStringLiteral("https://127.0.0.1:%1/software/version/info").arg(httptest::closedLoopbackPort()));
    NaloVersionManager* manager = NaloVersionManager::instance();
    QSignalSpy finished(manager, &NaloVersionManager::sigReplyFinish);
    QElapsedTimer clock;
    clock.start();
    manager->syncCheckLatestVersion();
    // Ended by the reply, not by the wait's limit.
    EXPECT_LT(clock.elapsed(), NaloVersionManager::kSyncTimeoutMs);
    // A refused connection ends like an error status: one finish signal, and isReplied() false.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(manager->isReplied());
}

} // namespace

#include "VersionCheckTest.moc"
