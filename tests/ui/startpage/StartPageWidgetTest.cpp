#include "NaloScanConfig.h"
#include "StartPageRules.h"
#include "StartPageWidget.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

TEST(StartPageRulesTest, RefusedPathMovesToTheEnd)
{
    const struct
    {
        QStringList list;
        QString path;
        QStringList result;
    } cases[] = {
        {{"a", "b", "c"}, "a", {"b", "c", "a"}},
        {{"a", "b", "c"}, "c", {"a", "b", "c"}},
        {{"a", "b"}, "x", {"a", "b", "x"}},
        {{}, "x", {"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startpage::moveToEnd(c.list, c.path), c.result) << c.path.toStdString();
    }
}

namespace {

// A start page on a clean recent list holding a, b, c (a most recent).
struct Fixture
{
    StartPageWidget page;
    QStringList checked;
    QStringList opened;
    bool pass = true;
    bool openResult = true;
    int shown = 0;
    int hidden = 0;

    Fixture()
    {
        NaloScanConfig::clearRecentProjects();
        for (const char* p : {"/p/c.nalo", "/p/b.nalo", "/p/a.nalo"}) {
            NaloScanConfig::addRecentProject(p);
        }
        StartPageWidget::Host host;
        host.checkProjectOpenable = [this](const QString& path) {
            checked << path;
            return pass;
        };
        host.showMainWindow = [this] { ++shown; };
        host.hideMainWindow = [this] { ++hidden; };
        host.openProject = [this](const QString& path) {
            opened << path;
            return openResult;
        };
        page.setHost(host);
        page.refreshRecentProjects();
    }
    ~Fixture() { NaloScanConfig::clearRecentProjects(); }
};

} // namespace

TEST(StartPageWidgetTest, OpensOnlyWhileVisibleAndNoModalWindowIsOpen)
{
    Fixture f;
    EXPECT_FALSE(f.page.openDocument("/p/a.nalo")); // hidden: nothing at all
    EXPECT_TRUE(f.checked.isEmpty());

    f.page.show();
    QDialog modal;
    QTimer::singleShot(0, &modal, [&] {
        EXPECT_FALSE(f.page.openDocument("/p/b.nalo"));
        modal.reject();
    });
    modal.exec();
    EXPECT_TRUE(f.checked.isEmpty());

    EXPECT_FALSE(f.page.openDocument("/p/b.nalo"));
    EXPECT_EQ(f.checked, QStringList{"/p/b.nalo"});
    EXPECT_EQ(f.shown, 1);
    EXPECT_FALSE(f.page.isVisible());
    EXPECT_TRUE(f.opened.isEmpty()); // opened a moment later
    QTRY_COMPARE(f.opened, QStringList{"/p/b.nalo"});
    EXPECT_FALSE(f.page.isVisible());
}

TEST(StartPageWidgetTest, RefusedPathGoesToTheEndAndFailedOpenComesBack)
{
    Fixture f;
    f.page.show();
    f.pass = false;
    f.page.openDocument("/p/a.nalo");
    EXPECT_EQ(NaloScanConfig::getRecentProjects(), (QStringList{"/p/b.nalo", "/p/c.nalo", "/p/a.nalo"}));
    ASSERT_EQ(f.page.recentList()->count(), 3);
    EXPECT_EQ(f.page.recentList()->item(2)->text(), "a");
    EXPECT_TRUE(f.page.isVisible());
    // An empty path is never written into the list.
    f.page.openDocument(QString());
    EXPECT_EQ(NaloScanConfig::getRecentProjects().size(), 3);

    f.pass = true;
    f.openResult = false;
    f.page.openDocument("/p/c.nalo");
    EXPECT_FALSE(f.page.isVisible());
    QTRY_VERIFY(f.page.isVisible());
    // The main window that came up for it goes away again.
    EXPECT_EQ(f.shown, 1);
    EXPECT_EQ(f.hidden, 1);
}

TEST(StartPageWidgetTest, ButtonsAndTextsInBothLanguages)
{
    Fixture f;
    QSignalSpy created(&f.page, &StartPageWidget::sigNewProject);
    QSignalSpy opened(&f.page, &StartPageWidget::sigOpenProject);
    f.page.findChild<QPushButton*>("newProjectButton")->click();
    f.page.findChild<QPushButton*>("openProjectButton")->click();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_GE(f.page.metaObject()->indexOfSlot("slotReturnStartHome(bool)"), 0);
    EXPECT_GE(f.page.metaObject()->indexOfSlot("slotCloseUsbToast()"), 0);

    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (QLabel* l : f.page.findChildren<QLabel*>()) {
            EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
        }
        for (QPushButton* b : f.page.findChildren<QPushButton*>()) {
            EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
        }
        if (!shots.isEmpty()) {
            f.page.resize(960, 600);
            f.page.grab().save(QDir(shots).filePath(english ? "startpage_en.png" : "startpage_zh.png"));
        }
    }
    nltest::useEnglish(false);
}
