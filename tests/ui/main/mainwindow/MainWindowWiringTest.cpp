// The main window's wiring: the scan keys, the select-through menu entry,
// the few-markers tip by scan state, the full-view request going round once
// through the camera manager, a scanner lost on another thread, and the
// rows of the wiring table made.
#include "CameraManager.h"
#include "MainWindowTestSupport.h"
#include "MainActionIds.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "NlMainWindow.h"
#include "NlUsbToast.h"
#include "PartManagement.h"
#include "ProjectPanel.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace nlaction;

namespace {

using Receivers = mainwindowtest::Receivers;

class MainWindowWiringTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        makeWindow();
        window->resize(1400, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
    }
    bool tipShown() const
    {
        return window->processStatusTipLabel() != nullptr && window->processStatusTipLabel()->isVisible();
    }
    void enterScanMode()
    {
        window->switchWorkMode(NaloFrame::WORK_MODE_SCAN);
        QCoreApplication::processEvents();
        ASSERT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_SCAN);
    }
};

} // namespace

// Space starts and Esc cancels from any widget inside the window that
// holds the focus; neither action shows a text.
TEST_F(MainWindowWiringTest, SpaceAndEscReachTheScanActionsFromAnywhereInTheWindow)
{
    QAction* start = window->action(ACTION_SCAN_START);
    QAction* cancel = window->action(ACTION_SCAN_CANCEL);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(start->text().isEmpty());
    EXPECT_TRUE(cancel->text().isEmpty());
    const struct
    {
        const char* where;
        QWidget* widget;
    } places[] = {{"window", window.get()},
                  {"work frame", window->frame()},
                  {"scan panel", window->scanPanel()},
                  {"project panel", window->projectPanel()}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        ASSERT_NE(place.widget, nullptr);
        QSignalSpy started(start, &QAction::triggered);
        QSignalSpy cancelled(cancel, &QAction::triggered);
        // The scan panel keeps the actions' looks: a preview offers the
        // start, the cancel look (4) the cancel.
        window->scanPanel()->setPreviewState();
        QTest::keyClick(place.widget, Qt::Key_Space);
        window->scanPanel()->setNewBtnState(4);
        QTest::keyClick(place.widget, Qt::Key_Escape);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(cancelled.count(), 1);
    }
}

// The select-through menu entry triggers the tool once, and the tool's
// slot puts the entry's check in step with the tool.
TEST_F(MainWindowWiringTest, SelectThroughMenuEntryTriggersTheToolOnce)
{
    QAction* entry = window->action(ACTION_PENETRATE_SELECT);
    QAction* tool = window->action(ACTION_SELECT_PENETRATE);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(tool, nullptr);
    tool->setChecked(true);
    entry->setChecked(false); // out of step: only slotPenetrate brings it back
    QSignalSpy toolTriggered(tool, &QAction::triggered);
    entry->trigger();
    EXPECT_EQ(toolTriggered.count(), 1);
    EXPECT_FALSE(tool->isChecked());
    EXPECT_FALSE(entry->isChecked()) << "slotPenetrate did not run after the tool toggled";
}

// The camera manager's few-markers signal shows the tip only while a scan
// runs, also when it comes from another thread.
TEST_F(MainWindowWiringTest, FewMarkersTipOnlyWhileScanning)
{
    const struct
    {
        const char* name;
        int state;
        bool shown;
    } cases[] = {{"none", ScanManager::kStateNone, false},
                 {"preview", ScanManager::kStatePreview, false},
                 {"paused", ScanManager::kStatePause, false},
                 {"scanning", ScanManager::kStateScanning, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window->processStatusTipLabel() != nullptr) {
            window->processStatusTipLabel()->hide();
        }
        scan->setCurrentState(c.state);
        std::thread worker([this] { emit camera->sigShowFewMaekerTip(); });
        worker.join();
        EXPECT_FALSE(tipShown()) << "shown before the GUI thread ran the handler";
        QCoreApplication::processEvents();
        EXPECT_EQ(tipShown(), c.shown);
    }
    scan->setCurrentState(ScanManager::kStateNone);
}

// The full-view button and Shift+M ask once; the request goes through the
// camera manager's signal and reaches the window's slot exactly once (the
// slot toggles, so twice would leave the view as it was).
TEST_F(MainWindowWiringTest, FullViewRequestRunsTheSlotOnce)
{
    enterScanMode();
    QSignalSpy relayed(camera.get(), &CameraManager::sigViewRetractionRatioChanged);
    const bool before = window->viewRetracted();
    window->fullViewButton()->click();
    EXPECT_EQ(relayed.count(), 1);
    EXPECT_NE(window->viewRetracted(), before);

    QTest::keyClick(window.get(), Qt::Key_M, Qt::ShiftModifier);
    EXPECT_EQ(relayed.count(), 2);
    EXPECT_EQ(window->viewRetracted(), before);
}

// A scanner lost on the camera manager's thread shows the way back to the
// full view on the GUI thread, only in scan mode with the view retracted.
TEST_F(MainWindowWiringTest, ScannerLostOnAWorkerShowsFullViewButtonOnTheGuiThread)
{
    enterScanMode();
    NlDefaultButton* button = window->fullViewButton();
    ASSERT_NE(button, nullptr);
    const auto loseScanner = [this] {
        std::thread worker([this] {
            emit camera->sigScannerDisconnect(QStringLiteral("scanner"), QStringLiteral("SN1"), ConnectModeUsb,
                                              QString(), QString());
        });
        worker.join();
    };

    ASSERT_FALSE(window->viewRetracted());
    button->hide();
    loseScanner();
    QCoreApplication::processEvents();
    EXPECT_FALSE(button->isVisible()) << "the view was not retracted";

    emit window->sigViewRetractionRatioChanged();
    ASSERT_TRUE(window->viewRetracted());
    button->hide();
    loseScanner();
    EXPECT_FALSE(button->isVisible()) << "touched from the worker thread";
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isVisible());
}

// File -> New (101) runs the new-project command: with the folder dialog
// switched off the project is made in the save folder and scanning begins.
TEST_F(MainWindowWiringTest, NewProjectActionRunsTheNewProjectCommand)
{
    QTemporaryDir projects;
    ASSERT_TRUE(projects.isValid());
    const QString savedFolder = NaloScanConfig::getSavePath(QString());
    const bool savedChoose = NaloScanConfig::getChoosePrjSavePath();
    NaloScanConfig::setSavePath(projects.path());
    NaloScanConfig::setChoosePrjSavePath(false);
    window->action(ACTION_FILE_NEW_PROJECT)->trigger();
    ASSERT_NE(work.project(), nullptr) << "action 101 did not reach the new-project command";
    EXPECT_TRUE(QString::fromStdString(work.project()->directory()).startsWith(projects.path()));
    EXPECT_EQ(window->frame()->workMode(), NaloFrame::WORK_MODE_SCAN);
    window->switchWorkMode(NaloFrame::WORK_MODE_NONE);
    work.closeProject();
    NaloScanConfig::setSavePath(savedFolder);
    NaloScanConfig::setChoosePrjSavePath(savedChoose);
}

// Every row of the wiring table is made; a few senders only the wiring
// connects to show it.
TEST_F(MainWindowWiringTest, WiringRowsAreMade)
{
    EXPECT_TRUE(window->unmadeWiringRows().isEmpty()) << window->unmadeWiringRows().size();
    const struct
    {
        const char* name;
        const QObject* sender;
        const char* signal;
        int receivers = 1;
    } rows[] = {
        {"34", scan.get(), SIGNAL(sigScanPauseStart())},
        {"41", scan.get(), SIGNAL(sigCollageError())},
        {"59", PartManagement::instance(),
         SIGNAL(sigPartDevConnect(QString, QString, PartManagement::AccessoriesType, bool)),
         // the window, the automatic-scan settings window, the scan panel's
         // stabiliser tracking
         3},
        {"63", camera.get(), SIGNAL(sigDepthExposureWarning(float, float))},
        {"84", window->scanPanel(), SIGNAL(sigLowFerforTips(bool))},
        {"87", window->findChild<NlUsbToast*>(), SIGNAL(sigClose())},
        {"88", camera.get(), SIGNAL(sigShowFewMaekerTip())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.sender, nullptr);
        EXPECT_EQ(Receivers::of(row.sender, row.signal), row.receivers);
    }
    // The tool actions: the tool's slot, then the operation tips.
    for (int id : {ACTION_SELECT_RECT, ACTION_SELECT_LASSO, ACTION_EDIT_SMOOTH_PEN}) {
        SCOPED_TRACE(id);
        EXPECT_GE(Receivers::of(window->action(id), SIGNAL(triggered(bool))), 2);
    }
}
