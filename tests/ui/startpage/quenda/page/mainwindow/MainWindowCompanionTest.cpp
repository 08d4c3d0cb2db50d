// The main window's side of the companion import: the wired import entry,
// the page opening when the companion arrives, and the disconnect box when
// it goes in the middle of an import.
#include "AndroidProjectManageWidget.h"
#include "CommonDialog.h"
#include "CompanionFixture.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "ProjectFixtures.h"
#include "QuendaPageRules.h"
#include "QuendaPresenceWatcher.h"
#include "QuendaProjectImport.h"
#include "QuendaProjectInfoModel.h"
#include "QuendaProjImportUnconnectDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

void deviceProject(CompanionFixture& fx, const QString& name, int payload)
{
    projectfixture::ProjectShape shape;
    shape.name = name;
    shape.editTime = 1700000000;
    shape.payloadBytes = payload;
    shape.preview = Qt::darkCyan;
    ASSERT_FALSE(projectfixture::make(fx.root() + "/device/Projects", shape).isEmpty());
}

// Each test gets a new main window over an unplugged companion and decides itself when to plug it
// in.
class MainWindowCompanionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NlApplication::applyLook(*qApp, QString()); }
    void SetUp() override
    {
        fx.unplug();
        ASSERT_TRUE(QDir().mkpath(fx.local("Projects")));
        // The folder is a setting of the whole process and must be set before the window builds
        // its companion page. TearDown resets it after the window is gone.
        quendapage::setCompanionFolder(fx.root());
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->initCompanionImport();
        window->initCompanionImport(); // built once
        window->show();
        page = window->quendaPage();
        ASSERT_NE(page, nullptr);
        page->setProjectsFolder(fx.local("Projects"));
        page->importer()->setFreeSpaceProbe([](const QString&) { return qint64(1) << 40; });
    }
    void TearDown() override
    {
        window.reset();
        quendapage::setCompanionFolder(QString());
    }

    CompanionFixture fx;
    std::unique_ptr<NlMainWindow> window;
    // Owned by the window: the pointer is dead after window.reset() and has to be fetched again
    // from a new window.
    AndroidProjectManageWidget* page = nullptr;
};

TEST_F(MainWindowCompanionTest, WiredImportWithoutCompanionShowsTheNotConnectedDialog)
{
    ASSERT_TRUE(window->quendaWatcher()->isProbeTimerActive());
    bool seen = false;
    // The import call below doesn't return while its dialog is open, so the check is queued first
    // and runs inside the dialog's event loop. Rejecting the dialog there lets the call return;
    // otherwise the test would hang.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QuendaProjImportUnconnectDialog*>(w)) {
                seen = dialog->isVisible();
                dialog->reject();
            }
        }
    });
    window->onQuendaWiredImport();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(page->isVisible());
}

TEST_F(MainWindowCompanionTest, ArrivalOpensThePageAndRemovalDuringImportShowsTheBox)
{
    deviceProject(fx, "Alpha", 2000);
    deviceProject(fx, "Beta", 600000);
    fx.describe("\"readBytesPerSecond\": 400000");
    // The manager read the description at start-up; a fresh window reads
    // the slowed one.
    window.reset();
    window = std::make_unique<NlMainWindow>(NlMainWindowServices());
    window->initCompanionImport();
    window->show();
    page = window->quendaPage();
    // The folder and the free space probe belong to the old page, so both are set again on the new
    // one.
    page->setProjectsFolder(fx.local("Projects"));
    page->importer()->setFreeSpaceProbe([](const QString&) { return qint64(1) << 40; });

    fx.plug();
    ASSERT_TRUE(nltest::waitUntil([&] { return page->isVisible(); }, 15000));
    // The probe timer runs only while a companion is awaited: it stops on arrival and, as the last
    // check shows, starts again after the removal.
    EXPECT_FALSE(window->quendaWatcher()->isProbeTimerActive());
    ASSERT_TRUE(nltest::waitUntil([&] { return page->projectModel()->rowCount() == 2; }, 15000));
    EXPECT_TRUE(page->isDeviceConnected());

    // The wired entry now shows the page straight away.
    page->hide();
    // No wait follows, so the page must be visible by the time this call returns.
    window->onQuendaWiredImport();
    EXPECT_TRUE(page->isVisible());

    QSignalSpy finished(page->importer(), &QuendaProjectImport::sigProjectFinished);
    QSignalSpy stopped(page->importer(), &QuendaProjectImport::sigStopped);
    page->selectAllProjectsBox()->click();
    page->importButton()->click();
    // Alpha is complete at this point and Beta needs about 1.5 seconds at the slowed rate, so the
    // removal falls into Beta's copy.
    ASSERT_TRUE(nltest::waitUntil([&] { return finished.count() == 1; }, 30000));
    fx.unplug();
    ASSERT_TRUE(nltest::waitUntil([&] { return window->mtpDisconnectBox()->isVisible(); }, 15000));
    EXPECT_FALSE(page->isVisible());
    // The box can appear before the import has wound down, so the folders are checked only after
    // the stop signal.
    ASSERT_TRUE(nltest::waitUntil([&] { return stopped.count() == 1; }, 30000));
    EXPECT_TRUE(QFileInfo::exists(fx.local("Projects/Alpha/Alpha.nalo")));
    EXPECT_FALSE(QFileInfo::exists(fx.local("Projects/Beta")));
    EXPECT_TRUE(window->quendaWatcher()->isProbeTimerActive());
}

} // namespace
