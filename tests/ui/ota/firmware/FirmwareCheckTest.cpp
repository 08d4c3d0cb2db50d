// The firmware version query: its body and reply rules, and the manager
// against a loopback HTTPS server.
#include "FirmwareUpgradeRules.h"
#include "JsonConfig.h"
#include "LanguageMgr.h"
#include "LoopbackHttpsServer.h"
#include "NaloScanConfig.h"
#include "OTAManager.h"
#include "TestSupport.h"
#include "VersionCheckRules.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using otarules::VersionReply;

// Tests the firmware version query on two levels. The FirmwareRules tests call the pure otarules
// functions with tables of input and expected output: request body, package name, checksum, reply
// parsing, version order and step titles. The FirmwareCheckTest fixture then points the configured
// link at a loopback HTTPS server and runs OTAManager::checkUpgrade(), reading the outcome from
// three signals and the request from the server's list. The manager and the configuration are
// shared by the tests, so the fixture resets the link, the skipped version and the upgrading flag
// around them.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(FirmwareRules, TheQueryBodyIsCompactSortedAndMapsOnlyJapanese)
{
    // The body is compared as bytes, so key order and the lack of spaces count as well as the
    // values. The two raw strings join into one line, and the language passed as "ja" comes out as
    // "ja_JP".
    EXPECT_EQ(otarules::requestBody(QStringLiteral("SN1"), QStringLiteral("v1.2"), QStringLiteral("ID"),
                                    QStringLiteral("v5.6.5.216"), QStringLiteral("ja"), QStringLiteral("test")),
              QByteArray(R"({"deploy":"test","sn_code":"SN1","sw_sn":"ID","sw_version":"v5.6.5.216",)"
                         R"("user_version_string":"v1.2","version_desc_language":"ja_JP"})"));
    // Codes that already carry a region pass through unchanged, "ja_JP" included, so mapping twice
    // does no harm.
    for (const char* code : {"ja_JP", "zh_CN", "en_US", "pt_BR"}) {
        EXPECT_EQ(otarules::requestLanguage(QString::fromLatin1(code)), QString::fromLatin1(code));
    }
}

TEST(FirmwareRules, PackageNamesStayPlainNamesAndMd5IgnoresCase)
{
    // The version text comes from a server reply and becomes part of a file name, so path
    // characters must not survive. In "../../etc/passwd" the slashes and the leading dots go and
    // "etcpasswd" is left, while the dots inside "v1.5.0.20240501" stay. When nothing is left, as
    // for "..", the name is just the dash, the time stamp and the extension.
    const std::pair<const char*, const char*> names[] = {
        {"v1.5.0.20240501", "v1.5.0.20240501-1700000000123.nl"},
        {"../../etc/passwd", "etcpasswd-1700000000123.nl"},
        {"..", "-1700000000123.nl"},
        {"v2 beta/\\x", "v2betax-1700000000123.nl"},
        {"", "-1700000000123.nl"},
    };
    for (const auto& name : names) {
        EXPECT_EQ(otarules::packageFileName(QString::fromUtf8(name.first), 1700000000123),
                  QString::fromLatin1(name.second))
            << name.first;
    }
    // The version part is cut to 64 characters: 100 letters give 64, and "-7.nl" adds 5, so the
    // name has 69.
    EXPECT_EQ(otarules::packageFileName(QString(100, QLatin1Char('a')), 7).size(), 64 + 5);

    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(otarules::md5Matches(md5, md5.toUpper()));
    EXPECT_TRUE(otarules::md5Matches(md5.toUpper(), md5));
    EXPECT_FALSE(otarules::md5Matches(md5, QStringLiteral("0123456789abcdef0123456789abcdee")));
    // Being equal is not enough from here on. Two empty strings, two equal texts of 31 digits and
    // two equal texts ending in "g" are refused, because a checksum has to be 32 hexadecimal
    // digits before it can match.
    EXPECT_FALSE(otarules::md5Matches(QString(), QString()));
    EXPECT_FALSE(otarules::md5Matches(md5.left(31), md5.left(31)));
    EXPECT_FALSE(otarules::md5Matches(QStringLiteral("0123456789abcdef0123456789abcdeg"),
                                      QStringLiteral("0123456789abcdef0123456789abcdeg")));
}

TEST(FirmwareRules, RepliesAreOfferedNewestOrFailed)
{
    // One reply with everything the parser should make of it. In the Failed rows target and
    // description are empty even where the reply held a target_version, so a rejected reply leaves
    // no half-filled result behind.
    struct Case
    {
        const char* reply;
        VersionReply::Kind kind;
        const char* target;
        const char* description;
        const char* log;
    } cases[] = {
        {R"({"code":200,"data":{"target_version":"v2","ota_md5":"ab","ota_url":"https://d/p","version_desc":"notes"}})",
         VersionReply::Offered, "v2", "notes", "[ota] post info"},
        {R"({"code":200,"data":{"target_version":"v2","ota_md5":"ab","ota_url":"https://d/p"}})",
         VersionReply::Offered, "v2", "", "[ota] post info"},
        {R"({"code":1000})", VersionReply::Newest, "", "", "[ota] is newest ota version"},
        {R"({})", VersionReply::Failed, "", "", "[ota] post server fail"},
        {R"({"code":"200","data":{}})", VersionReply::Failed, "", "", "[ota] post server fail"},
        {R"({"code":500})", VersionReply::Failed, "", "", "[ota] post server fail"},
        {R"({"code":200})", VersionReply::Failed, "", "", "[ota] parse data fail"},
        {R"({"code":200,"data":[]})", VersionReply::Failed, "", "", "[ota] parse data content fail"},
        {R"({"code":200,"data":{"target_version":"v2","ota_url":"https://d/p"}})", VersionReply::Failed, "", "",
         "[ota] parse data content fail"},
        {R"({"code":200,"data":{"target_version":2,"ota_md5":"ab","ota_url":"https://d/p"}})", VersionReply::Failed,
         "", "", "[ota] parse data content fail"},
    };
    // The log line tells at which step a reply was rejected. A missing code, 500 or the string
    // "200" stops at the code; 200 without data stops at "parse data fail"; data that is an array,
    // lacks ota_md5 or has a numeric target_version stops at "parse data content fail". A missing
    // version_desc is no failure and gives an empty description.
    for (const Case& c : cases) {
        const VersionReply parsed = otarules::parseVersionReply(json(c.reply));
        EXPECT_EQ(parsed.kind, c.kind) << c.reply;
        EXPECT_EQ(parsed.targetVersion, QString::fromLatin1(c.target)) << c.reply;
        EXPECT_EQ(parsed.versionDesc, QString::fromLatin1(c.description)) << c.reply;
        EXPECT_STREQ(parsed.logLine, c.log) << c.reply;
    }
}

TEST(FirmwareRules, OnlyANewerFirmwareIsAnOffer)
{
    // Fields are compared as numbers from left to right: v3.10.0 beats v3.9.0 because 10 is
    // greater than 9, though as text "1" sorts before "9". With equal leading fields the last one
    // decides, so build 20240715 beats 20240601. When the field counts differ, being different is
    // enough for an offer. An empty offer is not newer, while an empty installed version lets the
    // offer through.
    const struct
    {
        const char* offered;
        const char* installed;
        bool newer;
    } cases[] = {
        {"v3.3.0.20240601", "v3.2.9.20240101", true},
        {"v3.3.0.20240715", "v3.3.0.20240601", true}, // a later build of the same version
        {"v3.10.0.20240601", "v3.9.0.20240601", true}, // fields are numbers
        {"v3.3.0.20240601", "v3.3.0.20240601", false},
        {"3.3.0.20240601", "v3.3.0.20240601", false}, // with or without the leading letter
        {"V3.3.0.20240601", "v3.3.0.20240601", false},
        {"v3.2.0.20240601", "v3.3.0.20240101", false},
        {"v3.3.0", "v3.3.0.20240601", true}, // not comparable, but another version
        {"v3.3.0.20240601", "", true},
        {"", "v3.3.0.20240601", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(otarules::isNewerFirmware(QString::fromLatin1(c.offered), QString::fromLatin1(c.installed)),
                  c.newer)
            << c.offered << " over " << c.installed;
    }
}

TEST(FirmwareRules, FailurePagesAndStepTitlesFollowMethodAndRecovery)
{
    using otarules::FailureView;
    // The code picks the page and the error number; method, recovery mode and whether recovery was
    // entered during this run shape the step title together with the code. For method 1, code
    // 0x3090004 is step 3 of 3 once recovery was entered but step 2 of 2 if it was not, and
    // 0x3090008 with recovery entered is step 2 of 3.
    struct Case
    {
        int code;
        int method;
        bool inRecovery;
        bool entered;
        FailureView::Page page;
        const char* error;
        const char* step;
        const char* total;
    } cases[] = {
        {0x3090001, 0, false, false, FailureView::DownloadFailure, "01", "1", "/2"},
        {0x3090002, 1, false, false, FailureView::DownloadFailure, "02", "1", "/3"},
        {0x3090002, 1, true, false, FailureView::DownloadFailure, "02", "1", "/2"},
        {0x3090001, 3, false, false, FailureView::DownloadFailure, "01", "1", "/3"},
        {0x3090005, 2, false, true, FailureView::UpgradeFailure, "04", "2", "/2"},
        {0x3090004, 1, false, true, FailureView::UpgradeFailure, "04", "3", "/3"},
        {0x3090004, 1, false, false, FailureView::UpgradeFailure, "04", "2", "/2"},
        {0x3090008, 1, false, true, FailureView::UpgradeFailure, "04", "2", "/3"},
        {0x3090006, 0, false, true, FailureView::UpgradeFailure, "04", "2", "/2"},
        {0x3090009, 3, false, false, FailureView::UpgradeFailure, "04", "2", "/2"},
    };
    for (const Case& c : cases) {
        const FailureView view = otarules::failureView(c.code, c.method, c.inRecovery, c.entered);
        EXPECT_EQ(view.page, c.page) << std::hex << c.code;
        EXPECT_EQ(view.errorNumber, QString::fromLatin1(c.error)) << std::hex << c.code;
        // Step and total are optional. A missing one is read as an empty string here, which
        // matches no row of the table, so a title that was left out fails the test.
        EXPECT_EQ(view.title.step.value_or(QString()), QString::fromLatin1(c.step)) << std::hex << c.code;
        EXPECT_EQ(view.title.total.value_or(QString()), QString::fromLatin1(c.total)) << std::hex << c.code;
    }
    // A code outside the known ones, and 0, pick no page at all.
    EXPECT_EQ(otarules::failureView(0x3090010, 0, false, false).page, FailureView::None);
    EXPECT_EQ(otarules::failureView(0, 0, false, false).page, FailureView::None);

    // The download page: method 3 leaves the total as it was.
    EXPECT_EQ(otarules::downloadStepTitle(0, false).total, QStringLiteral("/2"));
    EXPECT_EQ(otarules::downloadStepTitle(1, true).total, QStringLiteral("/2"));
    EXPECT_EQ(otarules::downloadStepTitle(1, false).total, QStringLiteral("/3"));
    // No value means that the caller keeps the total already shown. This differs from the failure
    // page, where method 3 names a total of its own, "/3" in the table above.
    EXPECT_FALSE(otarules::downloadStepTitle(3, false).total.has_value());
    EXPECT_EQ(otarules::downloadStepTitle(3, false).step, QStringLiteral("1"));
}

// Runs the real manager against a server owned by the fixture. Each test gets a new server, and
// with it an empty request list, but the same OTAManager instance, so whatever a test changes in
// the manager or the configuration has to be undone in TearDown().
class FirmwareCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's certificate must be trusted before the first query, or the HTTPS connection
        // would fail and the tests would see a network failure in place of the prepared reply.
        ASSERT_TRUE(httptest::trustServerCertificate());
        setLink(m_server.url(QStringLiteral("/ota/version/info")));
        // A skipped version left in the configuration would silence an offer for its serial, so
        // the entry is set to null before the test and again after it.
        config().setValue(QStringLiteral("firmware"), QStringLiteral("firmwareSkipVersion"), QJsonValue());
    }
    void TearDown() override
    {
        setLink(QString());
        config().setValue(QStringLiteral("firmware"), QStringLiteral("firmwareSkipVersion"), QJsonValue());
        // While the flag is set checkUpgrade() asks nothing, so leaving it on would silence the
        // tests that follow.
        OTAManager::instance()->setUpgrading(false);
    }

    static JsonConfig& config() { return NaloScanConfig::jsonConfig(); }
    // An empty link is stored as a JSON null and not as an empty string, which is how TearDown()
    // takes the test server's address out of the configuration.
    static void setLink(const QString& link)
    {
        config().setValue(QStringLiteral("common"), QStringLiteral("otaServerLink"),
                          link.isEmpty() ? QJsonValue() : QJsonValue(link));
    }

    // Runs one check and waits for the first of the manager's answers;
    // the spies are read afterwards.
    void check(const QString& serial, const QString& firmware, bool recovery)
    {
        OTAManager* manager = OTAManager::instance().get();
        // The spies are made anew before the call. An answer given inside checkUpgrade() itself is
        // therefore caught, and the counts belong to this check alone, even when a test calls
        // check() several times.
        m_checked = std::make_unique<QSignalSpy>(manager, &OTAManager::sigUpgradeChecked);
        m_continue = std::make_unique<QSignalSpy>(manager, &OTAManager::sigContinueUpgrade);
        m_postFail = std::make_unique<QSignalSpy>(manager, &OTAManager::sigPostVersionFail);
        // The server's request list grows over several checks in one test, so the silent case
        // below compares with the size before this call and not with zero.
        const int before = m_server.requests.size();
        manager->checkUpgrade(serial, firmware, recovery);
        // Answered when a signal came, or (a skipped version) the reply has
        // been handled without one.
        nltest::waitUntil([&] { return answers() > 0; }, 3000);
        // Silence is accepted only if the query did reach the server; otherwise a query that was
        // never sent would look like a skipped version.
        if (answers() == 0) {
            ASSERT_GT(m_server.requests.size(), before);
        }
    }
    // Reads the spies of the latest check(), so it may be called only after check() has created
    // them.
    int answers() const { return m_checked->count() + m_continue->count() + m_postFail->count(); }

    httptest::LoopbackHttpsServer m_server;
    std::unique_ptr<QSignalSpy> m_checked;
    std::unique_ptr<QSignalSpy> m_continue;
    std::unique_ptr<QSignalSpy> m_postFail;
};

// A complete offer of v1.5.0. The short ota_md5 is enough here, because reading the reply asks for
// a string and does not judge its form.
const QByteArray kOffer =
    R"({"code":200,"data":{"target_version":"v1.5.0","ota_md5":"0123","ota_url":"https://example.com/p.nl","version_desc":"fixes"}})";

TEST_F(FirmwareCheckTest, AnOfferReachesTheStartPageWithTheQueryCarryingTheDevice)
{
    m_server.setJsonReply(200, kOffer);
    check(QStringLiteral("SN-A"), QStringLiteral("v1.4.0"), false);
    ASSERT_EQ(m_checked->count(), 1);
    // The signal carries, in this order, whether there is an offer, the serial, the offered
    // version, the package address and the description.
    const QList<QVariant> args = m_checked->first();
    EXPECT_TRUE(args[0].toBool());
    EXPECT_EQ(args[1].toString(), QStringLiteral("SN-A"));
    EXPECT_EQ(args[2].toString(), QStringLiteral("v1.5.0"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("https://example.com/p.nl"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("fixes"));

    ASSERT_EQ(m_server.requests.size(), 1);
    EXPECT_EQ(m_server.requests[0].path, QByteArray("/ota/version/info"));
    const QJsonObject body = QJsonDocument::fromJson(m_server.requests[0].body).object();
    EXPECT_EQ(body.value("sn_code").toString(), QStringLiteral("SN-A"));
    EXPECT_EQ(body.value("user_version_string").toString(), QStringLiteral("v1.4.0"));
    EXPECT_EQ(body.value("sw_sn").toString(), versioncheck::clientIdentifier());
    EXPECT_EQ(body.value("sw_version").toString(), versioncheck::programVersionText());
    // A check also records the device in the configuration: its firmware version under the serial,
    // and the serial as the last connected one.
    EXPECT_EQ(NaloScanConfig::getFirmwareVersion(QStringLiteral("SN-A")), QStringLiteral("v1.4.0"));
    EXPECT_EQ(NaloScanConfig::getLastestConnectedfirmware(), QStringLiteral("SN-A"));

    QString target;
    EXPECT_TRUE(OTAManager::instance()->hasNewFirmware(QStringLiteral("SN-A"), QStringLiteral("v1.4.0"), target));
    EXPECT_EQ(target, QStringLiteral("v1.5.0"));
    // The offer is remembered for the serial it was made to, so another scanner with the same
    // firmware has none.
    EXPECT_FALSE(OTAManager::instance()->hasNewFirmware(QStringLiteral("SN-B"), QStringLiteral("v1.4.0"), target));
    EXPECT_EQ(OTAManager::instance()->otaUrl(), QStringLiteral("https://example.com/p.nl"));
}

TEST_F(FirmwareCheckTest, TheInstalledOrAnOlderFirmwareIsNoOffer)
{
    // After an upgrade the scanner comes back with the firmware the service
    // still offers.
    for (const char* installed : {"v1.5.0", "1.5.0", "v1.6.0"}) {
        // The offer stays v1.5.0 in each round. The installed versions cover the same text, the
        // same version without the leading letter, and a later one.
        m_server.setJsonReply(200, kOffer);
        check(QStringLiteral("SN-U"), QString::fromLatin1(installed), false);
        ASSERT_EQ(m_checked->count(), 1) << installed;
        // Without an offer the signal still comes and still names the serial, but version, address
        // and description are empty, although the server did send them.
        EXPECT_EQ(m_checked->first(), (QList<QVariant>{false, QStringLiteral("SN-U"), QString(), QString(), QString()}))
            << installed;
        // Declared inside the loop so that each round starts with an empty string and the check
        // below sees what this call wrote.
        QString target;
        EXPECT_FALSE(OTAManager::instance()->hasNewFirmware(QStringLiteral("SN-U"), QString::fromLatin1(installed),
                                                            target))
            << installed;
        EXPECT_TRUE(target.isEmpty());
    }
}

TEST_F(FirmwareCheckTest, TheQueryGoesOutCompactWithSortedKeysAndJapaneseAsJaJp)
{
    // An interface language "ja" (a translation file with no texts).
    nltest::TempDir translations;
    const QByteArray emptyTranslation = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    ASSERT_TRUE(nltest::writeAll(translations.file(QStringLiteral("probe_ja.qm")), emptyTranslation));
    // The switch has to come before the check, since the query takes its language from the current
    // interface language.
    LanguageMgr::switchLanguage(QStringLiteral("ja"), QStringLiteral("probe"), translations.path());
    ASSERT_EQ(LanguageMgr::currentLanguage(), QStringLiteral("ja"));

    m_server.setJsonReply(200, kOffer);
    check(QStringLiteral("SN-J"), QStringLiteral("v1.4.0"), false);
    // The source language is restored before the assertions, because a failed ASSERT leaves the
    // test at once and would keep "ja" for the tests that follow. The request has already been
    // received by then.
    LanguageMgr::switchLanguage(LanguageMgr::sourceLanguage(), QStringLiteral("probe"), translations.path());
    ASSERT_EQ(m_server.requests.size(), 1);
    EXPECT_EQ(m_server.requests[0].method, QByteArray("POST"));
    // Compared as raw bytes: parsing the body first would hide a change of key order or added
    // spaces. The values that depend on the build or the machine come from versioncheck, the rest
    // is spelled out.
    EXPECT_EQ(m_server.requests[0].body,
              QByteArray(R"({"deploy":")") + versioncheck::deployTarget().toUtf8() +
                  R"(","sn_code":"SN-J","sw_sn":")" + versioncheck::clientIdentifier().toUtf8() +
                  R"(","sw_version":")" + versioncheck::programVersionText().toUtf8() +
                  R"(","user_version_string":"v1.4.0","version_desc_language":"ja_JP"})");
}

TEST_F(FirmwareCheckTest, ASkippedVersionIsSilentForItsSerialOnly)
{
    m_server.setJsonReply(200, kOffer);
    OTAManager::instance()->setSkipVersion(QStringLiteral("SN-A"), QStringLiteral("v1.5.0"));
    EXPECT_EQ(NaloScanConfig::getFirmwareSkipVersion(QStringLiteral("SN-A")), QStringLiteral("v1.5.0"));

    // No signal is expected, so check() waits its full 3 seconds and then makes sure that the
    // request was received.
    check(QStringLiteral("SN-A"), QStringLiteral("v1.4.0"), false);
    // Give a late signal its chance before concluding there is none.
    nltest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(answers(), 0);

    // The same reply for another serial does reach the page, which shows that the silence above
    // came from the skipped version and not from the server or the reply.
    check(QStringLiteral("SN-B"), QStringLiteral("v1.4.0"), false);
    ASSERT_EQ(m_checked->count(), 1);
    EXPECT_TRUE(m_checked->first()[0].toBool());
}

TEST_F(FirmwareCheckTest, UnusableRepliesAreNoOfferInNormalModeAndAFailureInRecovery)
{
    // Four ways to end without an offer: the code for newest, an offer lacking address and
    // checksum, an HTTP error status, and a body that is not JSON.
    const std::pair<int, QByteArray> replies[] = {
        {200, R"({"code":1000})"},
        {200, R"({"code":200,"data":{"target_version":"v1.5.0"}})"},
        {500, R"({"code":200})"},
        {200, "not json"},
    };
    for (const auto& reply : replies) {
        m_server.setJsonReply(reply.first, reply.second);
        // In normal mode all four look alike to the receiver: one sigUpgradeChecked with false and
        // empty texts.
        check(QStringLiteral("SN-C"), QStringLiteral("v1.4.0"), false);
        ASSERT_EQ(m_checked->count(), 1) << reply.second.constData();
        EXPECT_EQ(m_checked->first(),
                  (QList<QVariant>{false, QStringLiteral("SN-C"), QString(), QString(), QString()}));

        // The same reply in recovery mode is reported by sigPostVersionFail instead. The count of
        // m_checked is zero because check() replaced the spies, so the signal of the call before
        // is not included.
        check(QStringLiteral("SN-C"), QStringLiteral("v0.0.0.00000000"), true);
        EXPECT_EQ(m_postFail->count(), 1) << reply.second.constData();
        EXPECT_EQ(m_checked->count(), 0);
    }

    // "Newest" is no offer for the settings either.
    m_server.setJsonReply(200, R"({"code":1000})");
    check(QStringLiteral("SN-C"), QStringLiteral("v1.4.0"), false);
    QString target;
    EXPECT_FALSE(OTAManager::instance()->hasNewFirmware(QStringLiteral("SN-C"), QStringLiteral("v1.4.0"), target));

    m_server.setJsonReply(200, kOffer);
    // An offer in recovery mode arrives as sigContinueUpgrade and not as sigUpgradeChecked, so the
    // upgrade is resumed without being offered again. The manager keeps the mode afterwards, as
    // the last line shows.
    check(QStringLiteral("SN-C"), QStringLiteral("v0.0.0.00000000"), true);
    EXPECT_EQ(m_continue->count(), 1);
    EXPECT_EQ(m_checked->count(), 0);
    EXPECT_TRUE(OTAManager::instance()->isInRecoveryMode());
}

TEST_F(FirmwareCheckTest, NoServerOrABusyQueryAnswersAtOnceWithNoOffer)
{
    // Nothing listens on this port, so the connection fails and the check ends as an ordinary "no
    // offer".
    setLink(QStringLiteral("https://127.0.0.1:%1/ota/version/info").arg(httptest::closedLoopbackPort()));
    check(QStringLiteral("SN-D"), QStringLiteral("v1"), false);
    ASSERT_EQ(m_checked->count(), 1);
    EXPECT_FALSE(m_checked->first()[0].toBool());

    // A query still unanswered: the next one cannot start.
    setLink(m_server.url(QStringLiteral("/ota/version/info")));
    // While held, the server takes requests but does not reply, which keeps the first query open
    // for as long as the test needs.
    m_server.hold(true);
    OTAManager* manager = OTAManager::instance().get();
    // Local spies replace check() here: two queries overlap, and check() would start new spies and
    // wait for each one.
    QSignalSpy checked(manager, &OTAManager::sigUpgradeChecked);
    QSignalSpy postFail(manager, &OTAManager::sigPostVersionFail);
    manager->checkUpgrade(QStringLiteral("SN-D"), QStringLiteral("v1"), false);
    // The second call must come while the first is under way, so the test waits until the server
    // has the request. The attempt on the closed port did not reach this server, hence exactly
    // one.
    ASSERT_TRUE(nltest::waitUntil([&] { return m_server.requests.size() == 1; }));
    manager->checkUpgrade(QStringLiteral("SN-E"), QStringLiteral("v1"), false);
    // No event loop runs between the call and this line, so the refusal is emitted inside
    // checkUpgrade(). It names SN-E, the serial just asked for, not that of the pending query.
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(checked.first()[1].toString(), QStringLiteral("SN-E"));
    EXPECT_FALSE(checked.first()[0].toBool());
    // Refused in recovery mode, the call answers with sigPostVersionFail, also at once.
    manager->checkUpgrade(QStringLiteral("SN-E"), QStringLiteral("v1"), true);
    EXPECT_EQ(postFail.count(), 1);

    // The reply is read for the device it was asked for, in its mode.
    m_server.setJsonReply(200, R"({"code":500})");
    m_server.release();
    ASSERT_TRUE(nltest::waitUntil([&] { return checked.count() == 2; }));
    // The late reply is reported for SN-D in normal mode. The refused calls for SN-E, one of them
    // in recovery mode, changed neither the serial nor the mode of the pending query; otherwise
    // postFail would have gone to 2.
    EXPECT_EQ(checked.last(), (QList<QVariant>{false, QStringLiteral("SN-D"), QString(), QString(), QString()}));
    EXPECT_EQ(postFail.count(), 1);
}

TEST_F(FirmwareCheckTest, NothingIsAskedWhileAnUpgradeRuns)
{
    OTAManager* manager = OTAManager::instance().get();
    manager->setUpgrading(true);
    QSignalSpy checked(manager, &OTAManager::sigUpgradeChecked);
    QSignalSpy postFail(manager, &OTAManager::sigPostVersionFail);
    manager->checkUpgrade(QStringLiteral("SN-F"), QStringLiteral("v1"), false);
    manager->checkUpgrade(QStringLiteral("SN-F"), QStringLiteral("v1"), true);
    // The condition is never true, so this just runs the event loop for 200 ms to let a late
    // signal or request show up.
    nltest::waitUntil([] { return false; }, 200);
    // Unlike a busy query, a running upgrade gives no answer in either mode, so a caller must not
    // wait for one.
    EXPECT_EQ(checked.count() + postFail.count(), 0);
    EXPECT_TRUE(m_server.requests.isEmpty());
}

} // namespace
