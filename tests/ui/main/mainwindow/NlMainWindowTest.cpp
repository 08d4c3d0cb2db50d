// The main window under a real display (Xvfb with Mesa for the 3-D views):
// its construction, the action registry, the work-mode layouts and the
// language switch. Screenshots of every mode and of the settings pages go
// to the artefacts folder beside the test program for a person to look at.
#include "MainActionTable.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NlFunctionBar.h"
#include "NlFunctionItem.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "NlStatusBar.h"
#include "SettingDialog.h"
#include "UiLanguage.h"
#include "WorkModeLayout.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QSet>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Makes the folder on the first call; later calls find it there, since mkpath also succeeds for an
// existing path. Its result is not checked here: a folder that could not be made shows up as a
// failed save in grabTo.
QString shotsFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/mainwindow"));
    QDir().mkpath(folder);
    return folder;
}

// A failed ASSERT returns from this helper only, so the calling test is marked as failed but goes
// on with its remaining checks.
void grabTo(QWidget* widget, const QString& name)
{
    // Pending layout and paint work runs first, so the picture shows the state just set and not
    // the one before it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget->grab().save(QDir(shotsFolder()).filePath(name)));
}

// Each test gets a window of its own, shown and with its first events handled. The services are
// left at their defaults, so these tests cover what the window does without managers behind it.
class MainWindowTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The look belongs to the application, so it
    // outlives each test's window.
    static void SetUpTestSuite()
    {
        // The program's own look, so the pictures show what a user sees.
        NlApplication::applyLook(*qApp, QString());
    }
    void SetUp() override
    {
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->resize(1400, 800);
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<NlMainWindow> window;
};

TEST_F(MainWindowTest, StartsSmallestAtItsMinimumWithEveryDockHidden)
{
    EXPECT_EQ(window->minimumSize(), QSize(1370, 760));
    EXPECT_EQ(NlMainWindow::instance(), window.get());
    EXPECT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_NONE);
    for (int id : nlmain::hideOrder()) {
        // An id in the hide order need not have an action: ACTION_TOGGLEVIEW_RGBCAMERAVIEW has
        // none.
        if (QAction* a = window->action(id)) {
            EXPECT_FALSE(a->isChecked()) << id;
        }
    }
    for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
        EXPECT_FALSE(dock->isVisible()) << dock->widget()->objectName().toStdString();
    }
    EXPECT_FALSE(window->functionToolBar()->isVisible());
    EXPECT_FALSE(window->rightToolBar()->isVisible());
    // Compared with the status bar's own wording for an absent scanner, so the check holds in
    // whichever language is active.
    EXPECT_EQ(window->statusBarWidget()->label(NlStatusBar::ConnectText)->text(),
              NlStatusBar::scannerText(ScannerLinkState::Absent, 0, QString()));
    // Settings first on the system bar, then a separator.
    const QList<QAction*> system = window->findChild<QToolBar*>(QStringLiteral("systemBar"))->actions();
    // Stops the test here on a shorter bar, because the next two checks index entries 0 and 1.
    ASSERT_GE(system.size(), 2);
    EXPECT_EQ(system[0], window->action(nlaction::ACTION_FILE_SETTINGS));
    EXPECT_TRUE(system[1]->isSeparator());
    EXPECT_TRUE(window->action(nlaction::ACTION_SELECT_PENETRATE)->isChecked());
    EXPECT_TRUE(window->action(nlaction::ACTION_PENETRATE_SELECT)->isChecked());
}

TEST_F(MainWindowTest, RegistersEveryActionOnceWithItsTextAndKeys)
{
    // Catches two ids that share one action. Together with the actionId check below it shows that
    // ids and actions map one to one in both directions.
    QSet<QAction*> seen;
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        QAction* a = window->action(def.id);
        ASSERT_NE(a, nullptr) << def.id;
        EXPECT_FALSE(seen.contains(a)) << def.id;
        seen.insert(a);
        EXPECT_EQ(window->actionId(a), def.id);
        EXPECT_EQ(a->shortcuts(), nlmain::actionShortcuts(def)) << def.id;
        // Only rows built for the menus and given a text are compared; the other rows are held to
        // their id and shortcuts alone.
        if (def.builder == nlmain::ActionBuilder::Menus && def.text[0] != '\0') {
            EXPECT_EQ(a->text(), nlmain::actionText(def)) << def.id;
        }
    }
    for (const FunctionActionDef& def : NlFunctionBar::functionActions()) {
        ASSERT_NE(window->action(def.id), nullptr) << def.id;
        EXPECT_EQ(window->action(def.id)->text(), NlFunctionBar::actionText(def.id));
    }
    EXPECT_EQ(window->action(nlaction::ACTION_TOGGLEVIEW_RGBCAMERAVIEW), nullptr);
    // Enabling an id without an action must be ignored. The count would grow if the lookup added
    // an entry for the unknown id.
    const int before = window->registeredIds().size();
    window->enableAction(nlaction::ACTION_TOGGLEVIEW_RGBCAMERAVIEW, true);
    EXPECT_EQ(window->registeredIds().size(), before);
    EXPECT_EQ(window->actionId(nullptr), -1);
    QAction stranger;
    EXPECT_EQ(window->actionId(&stranger), -1);
    // Space and Esc act anywhere in the window.
    EXPECT_TRUE(window->actions().contains(window->action(nlaction::ACTION_SCAN_START)));
    EXPECT_TRUE(window->actions().contains(window->action(nlaction::ACTION_SCAN_CANCEL)));
}

// The right tool bar shows the tools with a button; select all is
// registered only and reached by Ctrl+A in the work frame.
TEST_F(MainWindowTest, RightToolBarShowsOnlyTheToolsWithAButton)
{
    const QList<QAction*> onBar = window->rightToolBar()->actions();
    for (const nlmain::ActionDef& def : nlmain::mainActionTable()) {
        if (def.builder == nlmain::ActionBuilder::RightToolBar) {
            // Checks both directions: a row with barButton set must be on the bar, and a row
            // without it must be absent.
            EXPECT_EQ(onBar.contains(window->action(def.id)), def.barButton) << def.id;
        }
    }
    QAction* all = window->action(nlaction::ACTION_SELECT_ALL);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(onBar.contains(all));
    all->setEnabled(true);
    int triggered = 0;
    QObject::connect(all, &QAction::triggered, [&triggered] { ++triggered; });
    // Qt sends ShortcutOverride to the focus widget before it matches shortcuts. Sending it
    // straight to the central widget tests the frame's own handling of Ctrl+A, with no need for
    // focus or an active window.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(window->centralWidget(), &override);
    EXPECT_EQ(triggered, 1);
}

// One table: every view and display action in each mode as the layout rules
// say, with a picture of each mode.
TEST_F(MainWindowTest, LaysOutEachWorkModeAsItsTableSays)
{
    // One window goes through all the modes, so anything a mode leaves behind shows up in the
    // next. Mode 0 comes last and is therefore entered from a mode already laid out.
    const int modes[] = {1, 2, 3, 4, 0};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        window->switchWorkMode(mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->frame()->workMode(), mode);
        // The expected layout is worked out from default facts, which match a window with no
        // project or scanner only as long as those defaults do.
        const nlmain::WorkModeLayout layout = nlmain::workModeLayout(mode, nlmain::WorkModeFacts());
        for (int id : nlmain::hideOrder()) {
            QAction* toggle = window->action(id);
            if (toggle == nullptr) {
                EXPECT_EQ(id, nlaction::ACTION_TOGGLEVIEW_RGBCAMERAVIEW);
                continue;
            }
            EXPECT_EQ(toggle->isChecked(), layout.isShown(id)) << NlMainWindow::actionName(id).toStdString();
        }
        // Keep leaves the display actions as the previous mode had them, so the table gives no
        // expected value to compare with.
        if (layout.displayActions != nlmain::Change::Keep) {
            for (int id : nlmain::displayActionIds()) {
                EXPECT_EQ(window->action(id)->isEnabled(), layout.displayActions == nlmain::Change::On) << id;
            }
        }
        if (layout.checkAction != 0) {
            EXPECT_TRUE(window->action(layout.checkAction)->isChecked());
        }
        EXPECT_EQ(window->functionToolBar()->isVisible(), layout.isShown(nlaction::ACTION_TOGGLEVIEW_FUNCTIONBAR));
        EXPECT_FALSE(window->modelColorWidget()->isVisible());
        EXPECT_FALSE(window->renderWidget()->isVisible());
        grabTo(window.get(), QStringLiteral("mainwindow_mode%1.png").arg(mode));
    }
    EXPECT_TRUE(window->windowTitle().isEmpty());
}

TEST_F(MainWindowTest, RecentProjectsMenuSkipsUnusableEntriesAndShowsAtMostTen)
{
    // The recent list is kept by NaloScanConfig and not by the window, so it is emptied before the
    // test and again at its end to keep entries from leaking into other tests.
    NaloScanConfig::clearRecentProjects();
    window->updateRecentFileActions();
    EXPECT_TRUE(window->recentProjectActions().isEmpty());
    EXPECT_TRUE(window->action(nlaction::ACTION_FILE_RECENT_EMPTY)->isVisible());
    EXPECT_FALSE(window->action(nlaction::ACTION_FILE_RECENT_EMPTY)->isEnabled());

    // Twelve usable projects, one without sub-projects and a missing one,
    // the unusable ones among the newest.
    QTemporaryDir root;
    // Returns the path of the saved project file. The checks inside are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    auto makeProject = [&root](const QString& name, bool withModel) {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        std::shared_ptr<nl::NaloProject> project;
        EXPECT_EQ(nl::NaloProject::create(folder.toStdString(), name.toStdString(), project), 0);
        if (withModel) {
            std::shared_ptr<nl::ModelSubProject> model;
            EXPECT_EQ(project->createModelSubProject("model", nullptr, model), 0);
        }
        EXPECT_EQ(project->save(), 0);
        return QString::fromStdString(project->filePath());
    };
    for (int i = 0; i < 12; ++i) {
        NaloScanConfig::addRecentProject(makeProject(QStringLiteral("usable%1").arg(i), true));
        // Puts the two unusable entries between usable10 and usable11. From the newest the list
        // reads usable11, gone, empty, usable10, usable9 and so on.
        if (i == 10) {
            NaloScanConfig::addRecentProject(makeProject(QStringLiteral("empty"), false));
            NaloScanConfig::addRecentProject(root.filePath(QStringLiteral("gone/gone.nalo")));
        }
    }
    window->updateRecentFileActions();
    const QList<QAction*> shown = window->recentProjectActions();
    // Unusable entries must not use up places: if they counted towards the ten, only eight
    // projects would be shown. With them skipped, usable11 down to usable2 fill the menu and
    // usable1 and usable0 drop off.
    ASSERT_EQ(shown.size(), 10);
    // Newest first: usable11, usable10, then (the gap closed) usable9 ...
    for (int k = 0; k < shown.size(); ++k) {
        // The number in the text counts menu places and not list entries: k = 0 gives "1
        // usable11", k = 1 gives "2 usable10" and k = 9 gives "10 usable2".
        const int index = 11 - k;
        EXPECT_EQ(shown[k]->text(), QStringLiteral("%1 usable%2").arg(k + 1).arg(index)) << k;
        EXPECT_TRUE(shown[k]->data().toString().contains(QStringLiteral("usable%1").arg(index)));
    }
    EXPECT_FALSE(window->action(nlaction::ACTION_FILE_RECENT_EMPTY)->isVisible());
    NaloScanConfig::clearRecentProjects();
}

TEST_F(MainWindowTest, FunctionBarMirrorsItsActionsExpandedAndCollapsed)
{
    auto* item = window->functionBar()->item(QStringLiteral("pcFuseBtn"));
    ASSERT_NE(item, nullptr);
    QAction* fuse = window->action(nlaction::ACTION_FUNC_PC_FUSION);
    // Both values are read before the loop starts, so the first pass keeps the bar's initial state
    // and the second uses its opposite.
    for (bool expanded : {window->functionBar()->isExpanded(), !window->functionBar()->isExpanded()}) {
        if (window->functionBar()->isExpanded() != expanded) {
            window->functionBar()->slotExpand();
        }
        fuse->setEnabled(false);
        EXPECT_FALSE(item->isItemEnabled()) << expanded;
        fuse->setEnabled(true);
        fuse->setChecked(true);
        EXPECT_TRUE(item->isItemEnabled()) << expanded;
        EXPECT_TRUE(item->isChecked()) << expanded;
        // Checking another function must take the check off this one, and the item must follow. It
        // also leaves fuse unchecked, so the second pass really changes it again.
        window->action(nlaction::ACTION_FUNC_MERGE)->setChecked(true);
        EXPECT_FALSE(item->isChecked()) << expanded;
    }
}

TEST_F(MainWindowTest, SwitchesLanguageLive)
{
    // The text is remembered instead of written out, so the last check proves a full round trip to
    // English and back.
    const QString chinese = window->action(nlaction::ACTION_FILE_SETTINGS)->text();
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    EXPECT_NE(window->action(nlaction::ACTION_FILE_SETTINGS)->text(), chinese);
    EXPECT_FALSE(nltest::hasHan(window->statusBarWidget()->label(NlStatusBar::ConnectText)->text()));
    EXPECT_TRUE(window->action(nlaction::ACTION_HELP_VIDEO)->isVisible());
    grabTo(window.get(), QStringLiteral("mainwindow_english.png"));
    // The language belongs to the whole application; left in English, it would carry over into the
    // tests that run after this one.
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->action(nlaction::ACTION_FILE_SETTINGS)->text(), chinese);
}

TEST_F(MainWindowTest, ProcessStatusTipKeepsTheLatestText)
{
    // The second tip comes while the first is still due to be shown. It must replace the text at
    // once and not wait for the first tip's 50 ms to pass.
    window->showProcessStatusTip(QStringLiteral("first"), 50);
    window->showProcessStatusTip(QStringLiteral("second"), 5000);
    EXPECT_EQ(window->processStatusTipLabel()->text(), QStringLiteral("second"));
    EXPECT_TRUE(window->processStatusTipLabel()->isVisible());
}

// Runs outside the MainWindowTest fixture, so the dialog is made without a main window and the
// look is not applied here. The only check is that each picture could be saved.
TEST(SettingDialogShots, SavesEachPage)
{
    SettingDialog dialog;
    dialog.show();
    QCoreApplication::processEvents();
    for (int page = 0; page < 3; ++page) {
        dialog.slotSetCurrentPage(page);
        grabTo(&dialog, QStringLiteral("settings_page%1.png").arg(page));
    }
}

} // namespace
