// The start page's language menu: which entries, which is checked, what a
// choice stores.
#include "JsonConfig.h"
#include "LanguageMenuRules.h"
#include "LanguageMgr.h"
#include "NaloScanConfig.h"
#include "NlSkin.h"
#include "StartPageLanguageMenu.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Flattens each entry to its code, with a star when it is checked, so that one list comparison
// covers order, presence and check state: with en_US configured the result is Auto, en_US*, zh_CN.
QStringList codes(const QVector<languagemenu::Entry>& entries)
{
    QStringList list;
    for (const auto& e : entries) {
        list << e.code + (e.checked ? QStringLiteral("*") : QString());
    }
    return list;
}

TEST(LanguageMenuRules, EntriesInCodeOrderWithTheConfiguredOneChecked)
{
    // Upper-case letters sort before lower-case ones, so Auto comes first in the map. The expected
    // order is that of the codes, not of the shown names.
    const QMap<QString, QString> available{{QStringLiteral("Auto"), QStringLiteral("Auto")},
                                           {QStringLiteral("en_US"), QStringLiteral("English")},
                                           {QStringLiteral("zh_CN"), QStringLiteral("简体中文")}};
    struct Case
    {
        const char* configured;
        QStringList expected;
    } cases[] = {
        {"en_US", {"Auto", "en_US*", "zh_CN"}},
        {"Auto", {"Auto*", "en_US", "zh_CN"}},
        // A language whose file has gone: nothing checked, the rest offered.
        {"de_DE", {"Auto", "en_US", "zh_CN"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes(languagemenu::entries(available, QString::fromLatin1(c.configured))), c.expected)
            << c.configured;
    }
    // codes() drops the names, so the shown name of the third entry, zh_CN, is checked on its own.
    EXPECT_EQ(languagemenu::entries(available, QStringLiteral("en_US"))[2].name, QStringLiteral("简体中文"));
}

TEST(LanguageMenuRules, TheMenuOpensRightOfTheButtonWithBottomsLevel)
{
    const QSize button(40, 36);
    // x is the button's width plus a gap, 40 + 5 = 45; y is the button's height minus the menu's,
    // 36 - 100 = -64.
    EXPECT_EQ(languagemenu::menuTopLeft(button, 100), QPoint(45, -64));
    // More languages: further up, the bottom where it was.
    EXPECT_EQ(languagemenu::menuTopLeft(button, 160), QPoint(45, -124));
    // The rule behind both positions: -124 + 160 = 36, the lower edge of the button.
    EXPECT_EQ(languagemenu::menuTopLeft(button, 160).y() + 160, button.height());
}

// The configured and the installed language are state of the whole process, so each test here must
// hand them back for the tests that follow.
class LanguageMenuTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = NaloScanConfig::getLanguage(QStringLiteral("Auto")); }
    void TearDown() override
    {
        NaloScanConfig::setLanguage(m_saved);
        // The configured language returns to its saved value, but the installed translation goes
        // to zh_CN whatever it was before.
        LanguageMgr::switchLanguage(QStringLiteral("zh_CN"), languagemenu::translationStem(),
                                    languagemenu::translationFolder());
    }
    QString m_saved;
};

TEST_F(LanguageMenuTest, TheMenuListsTheFolderAndAChoiceStoresAndSwitches)
{
    nltest::TempDir folder;
    // Empty files are enough because the listing goes by file names. Other_fr_FR.qm has a
    // different stem and must not appear, which leaves Auto, en_US and de_DE: three entries.
    for (const char* file : {"NaloScan_en_US.qm", "NaloScan_de_DE.qm", "Other_fr_FR.qm"}) {
        ASSERT_TRUE(nltest::writeAll(folder.file(QString::fromLatin1(file)), QByteArray()));
    }
    NaloScanConfig::setLanguage(QStringLiteral("en_US"));
    QWidget page;
    std::unique_ptr<QMenu> menu(StartPageLanguageMenu::build(&page, folder.path()));
    EXPECT_EQ(menu->objectName(), QStringLiteral("languageMenu"));
    EXPECT_TRUE(menu->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
    const QList<QAction*> actions = menu->actions();
    // An assertion that ends the test, because the next line indexes into the list.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Auto"));
    QStringList checked;
    for (QAction* a : actions) {
        EXPECT_TRUE(a->isCheckable());
        if (a->isChecked()) {
            checked << a->text();
        }
    }
    EXPECT_EQ(checked.size(), 1);

    // The real translations beside the program: choosing English stores it
    // and the interface switches.
    std::unique_ptr<QMenu> real(StartPageLanguageMenu::build(&page, languagemenu::translationFolder()));
    QAction* english = nullptr;
    for (QAction* a : real->actions()) {
        // Keeps the last entry whose text contains the word, and stays null when there is none;
        // the assertion below guards the trigger.
        english = a->text().contains(QStringLiteral("English")) ? a : english;
    }
    ASSERT_NE(english, nullptr);
    // Set after the menu was built, so the en_US read back below can come only from the triggered
    // entry and not from the setting made earlier.
    NaloScanConfig::setLanguage(QStringLiteral("zh_CN"));
    english->trigger();
    EXPECT_EQ(NaloScanConfig::getLanguage(QStringLiteral("Auto")), QStringLiteral("en_US"));
    EXPECT_EQ(LanguageMgr::currentLanguage(), QStringLiteral("en_US"));
    // The checked entry again: stored and installed again.
    english->trigger();
    EXPECT_EQ(LanguageMgr::currentLanguage(), QStringLiteral("en_US"));
}

// With NALOSCAN_SHOT_DIR set: a picture of the menu with the program's
// look, English configured.
TEST_F(LanguageMenuTest, Picture)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    // Skips before anything global has been changed, so nothing needs restoring on this path.
    if (dir.isEmpty()) {
        GTEST_SKIP() << "no picture folder";
    }
    // The skin is applied to the application as a whole; the old sheet is put back at the end so
    // that later tests keep their look.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    NaloScanConfig::setLanguage(QStringLiteral("en_US"));
    QWidget page;
    std::unique_ptr<QMenu> menu(StartPageLanguageMenu::build(&page, languagemenu::translationFolder()));
    // popup() returns at once, where exec() would block until the menu closes, so the picture can
    // be taken while it is open.
    menu->popup(QPoint(0, 0));
    menu->grab().save(dir + QStringLiteral("/language_menu.png"));
    menu->hide();
    qApp->setStyleSheet(previousSheet);
}

} // namespace
