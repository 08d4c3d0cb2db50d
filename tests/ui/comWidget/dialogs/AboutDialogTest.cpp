// The about dialog: its decisions, links and the version check against a
// loopback HTTPS server.
#include "AboutDialog.h"
#include "AboutRules.h"
#include "DialogTestSupport.h"
#include "JsonConfig.h"
#include "LoopbackHttpsServer.h"
#include "NaloScanConfig.h"
#include "NaloVersionManager.h"
#include "NaloVersionTipDialog.h"
#include "NlMessageBox.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using aboutrules::CheckOutcome;
using dialogtest::buttonWithText;

// Checks how the about dialog judges a version check, opens its links and follows a language
// change. The rule tests call aboutrules directly, while the dialog tests click buttons found by
// their Chinese text, so they need the Chinese UI at their start. The AboutCheckTest fixture
// points the configured server link at a loopback HTTPS server, whose canned reply reaches the
// dialog through NaloVersionManager. A click on the check button returns only when the check is
// over, so a ModalWatch must be set up before the click to answer the dialogs that open meanwhile.
TEST(AboutRules, OutcomeOfACheck)
{
    struct Case
    {
        bool replied;
        const char* latest;
        // Counts only together with a reply and a version text: the last row has newest true but
        // no reply, and the outcome is still Failed.
        bool newest;
        CheckOutcome outcome;
    } cases[] = {
        {true, "v5.6.5.216", true, CheckOutcome::UpToDate}, {true, "v5.7.0.12", false, CheckOutcome::NewVersion},
        {false, "v5.7.0.12", false, CheckOutcome::Failed},   {true, "", false, CheckOutcome::Failed},
        {false, "", true, CheckOutcome::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aboutrules::checkOutcome(c.replied, QString::fromLatin1(c.latest), c.newest), c.outcome) << c.latest;
    }
}

TEST(AboutDialog, LinksAreHttpsPagesAndTheLocalLicencePage)
{
    AboutDialog dialog;
    dialog.show();
    // Must exist before the clicks: it registers itself as the URL handler for https, http and
    // file, so links are recorded here instead of being opened on the desktop.
    dialogtest::LinkCatcher catcher;
    // The order of these texts fixes the indexes in catcher.opened below: 0 agreement, 1 privacy,
    // 2 licences.
    for (const char* text : {"用户协议", "隐私政策", "第三方模块版权信息"}) {
        QPushButton* button = buttonWithText(&dialog, QString::fromUtf8(text));
        ASSERT_NE(button, nullptr) << text;
        button->click();
    }
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(catcher.opened[1].scheme(), QStringLiteral("https"));
    EXPECT_NE(catcher.opened[0], catcher.opened[1]);
    EXPECT_EQ(catcher.opened[2],
              QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/tutorial/licence.html")));
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        for (auto page : {aboutrules::Page::Agreement, aboutrules::Page::Privacy, aboutrules::Page::Download}) {
            EXPECT_TRUE(aboutrules::webPage(page, language).startsWith(QStringLiteral("https://")));
        }
    }
    EXPECT_NE(aboutrules::webPage(aboutrules::Page::Download, QStringLiteral("zh_CN")),
              aboutrules::webPage(aboutrules::Page::Download, QStringLiteral("en_US")));
}

TEST(AboutDialog, ALanguageChangeRetranslatesTitleAndButtonsOnly)
{
    AboutDialog dialog;
    dialog.show();
    ASSERT_TRUE(dialogtest::useEnglish(true));
    // Qt posts the language change to top-level widgets, so the dialog's texts change only once
    // the event loop has run.
    QApplication::processEvents();
    const QStringList labels = dialogtest::labelTexts(&dialog);
    EXPECT_TRUE(labels.contains(QStringLiteral("About Nalo Scan"))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Nalo Scan 5 Tovani")));
    for (const char* text : {"User agreement", "Privacy policy", "Third-party licences", "Check for updates"}) {
        EXPECT_NE(buttonWithText(&dialog, QString::fromLatin1(text)), nullptr) << text;
    }
    dialogtest::useEnglish(false);
    QApplication::processEvents();
    EXPECT_NE(buttonWithText(&dialog, QStringLiteral("检测版本更新")), nullptr);
}

class AboutCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs and
        // clears the link.
        ASSERT_TRUE(httptest::trustServerCertificate());
        setLink(m_server.url());
    }
    void TearDown() override { setLink(QString()); }

    // The link lives in the shared configuration, so it is reset after each test. An empty link is
    // stored as a JSON null, not as an empty string.
    static void setLink(const QString& link)
    {
        NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("naloServerLink"),
                                              link.isEmpty() ? QJsonValue() : QJsonValue(link));
    }

    httptest::LoopbackHttpsServer m_server;
};

TEST_F(AboutCheckTest, UpToDateGreysTheButton)
{
    m_server.setJsonReply(200, R"({"code":1000})");
    AboutDialog dialog;
    dialog.show();
    QPushButton* check = buttonWithText(&dialog, QStringLiteral("检测版本更新"));
    ASSERT_NE(check, nullptr);
    dialogtest::ModalWatch watch([](QWidget* modal) {
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
        modal->close();
        return true;
    });
    check->click();
    EXPECT_EQ(check->text(), QStringLiteral("当前已是最新版本"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(m_server.requests.size(), 1);
}

TEST_F(AboutCheckTest, ANewVersionIsOfferedAndOtherReceiversStillHearOfIt)
{
    m_server.setJsonReply(200, R"({"code":200,"data":{"target_version":"v5.7.0.12","ota_url":"https://example.com/pkg","version_desc":"Faster meshing"}})");
    // Another part of the program listens to the manager before the check.
    QObject listener;
    QStringList heard;
    QObject::connect(NaloVersionManager::instance(), &NaloVersionManager::sigLatestVersion, &listener,
                     [&heard](const QString& link) { heard << link; });
    QSignalSpy spy(NaloVersionManager::instance(), &NaloVersionManager::sigLatestVersion);

    AboutDialog dialog;
    dialog.show();
    QPushButton* check = buttonWithText(&dialog, QStringLiteral("检测版本更新"));
    QStringList offered;
    QString offeredLink;
    dialogtest::ModalWatch watch([&](QWidget* modal) {
        if (auto* tip = qobject_cast<NaloVersionTipDialog*>(modal)) {
            offered = dialogtest::labelTexts(tip);
            offeredLink = tip->downloadUrl();
            tip->close();
            return true;
        }
        return false;
    });
    check->click();
    EXPECT_TRUE(offered.contains(QStringLiteral("最新版本Nalo Scan 5.7.0，是否前往官网更新"))) << offered.join('|').toStdString();
    EXPECT_TRUE(offeredLink.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(heard, QStringList{QStringLiteral("https://example.com/pkg")});
    // One check emits the signal once, and the dialog must leave the connections of other
    // receivers in place.
    EXPECT_EQ(spy.count(), 1);

    // A second check still reaches the listener.
    check->click();
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(AboutCheckTest, WithoutAServerTheFailureShowsAtOnce)
{
    // Replaces the fixture's link with a port on which nothing listens, so the connection is
    // refused at once.
    setLink(QStringLiteral("https://127.0.0.1:%1/software/version/info").arg(httptest::closedLoopbackPort()));
    AboutDialog dialog;
    dialog.show();
    QPushButton* check = buttonWithText(&dialog, QStringLiteral("检测版本更新"));
    QStringList shown;
    dialogtest::ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<NlMessageBox*>(modal)) {
            shown = dialogtest::labelTexts(box);
            box->close();
            return true;
        }
        return false;
    });
    QElapsedTimer clock;
    clock.start();
    check->click();
    // The refused connection ends the check, not the manager's wait limit.
    EXPECT_LT(clock.elapsed(), NaloVersionManager::kSyncTimeoutMs);
    EXPECT_TRUE(shown.contains(QStringLiteral("检测失败"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("无网络连接，无法检测最新版本")));
    // Unlike the up-to-date result, a failure leaves the button enabled with its first text, so
    // the user can try again.
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(check->text(), QStringLiteral("检测版本更新"));
}

} // namespace
