// What the main window offers the project panel: the current edit action
// (which steers the batch button), the delete keys, and the relays of the
// scan panel's continue requests and of deletions that the panel hears.
#include "CameraManager.h"
#include "MainWindowTestSupport.h"
#include "MainActionIds.h"
#include "NaloProjectManager.h"
#include "NlMainWindow.h"
#include "ProjectPanel.h"
#include "ScanManager.h"
#include "ScanPanel.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace nlaction;

namespace {

using PanelReceivers = mainwindowtest::Receivers;

class MainWindowProjectPanelTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        makeWindow();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MainWindowProjectPanelTest, TheCurrentEditActionSteersTheBatchButtonAndTheDeleteKeys)
{
    ProjectPanel* panel = window->projectPanel();
    ASSERT_NE(panel, nullptr);
    auto* batch = panel->findChild<QPushButton*>(QStringLiteral("BatchButton"));
    ASSERT_NE(batch, nullptr);
    const struct
    {
        int chosen; // the function action last chosen, -1 none
        int current;
        bool batch;
    } cases[] = {
        {ACTION_FUNC_QUICK_EDIT, ACTION_FUNC_QUICK_EDIT, true},
        {ACTION_FUNC_PC_FUSION, ACTION_FUNC_PC_FUSION, true},
        {ACTION_FUNC_PC_SMOOTH, ACTION_FUNC_PC_SMOOTH, false},
        {ACTION_FUNC_MESHING, ACTION_FUNC_MESHING, true},
        {ACTION_FUNC_MESH_SIMPLIFY, ACTION_FUNC_MESH_SIMPLIFY, false},
        {ACTION_FUNC_TEXTURE, ACTION_FUNC_TEXTURE, true},
        {ACTION_FUNC_GLOBAL_MARKERS, ACTION_FUNC_GLOBAL_MARKERS, false},
        {ACTION_FUNC_SCAN, -1, false},
        {ACTION_FUNC_MERGE, -1, false},
        {-1, -1, false},
    };
    const QList<QKeySequence> deleteKeys = {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        window->setLastFunctionAction(c.chosen < 0 ? nullptr : window->action(c.chosen));
        EXPECT_EQ(window->currentActionId(), c.current);
        window->action(ACTION_EDIT_DELETE)->setShortcuts({});
        panel->setTableMode(nlPrj::NormalMode);
        EXPECT_EQ(batch->isEnabled(), c.batch);
        EXPECT_EQ(window->action(ACTION_EDIT_DELETE)->shortcuts(), deleteKeys);
    }
}

TEST_F(MainWindowProjectPanelTest, TheWindowRelaysWhatThePanelHears)
{
    // The scan panel's cancel of a continued scan goes through the window.
    QSignalSpy cancel(window.get(), &NlMainWindow::sigCancelContinueScan);
    emit window->scanPanel()->sigCancelContinueScan();
    EXPECT_EQ(cancel.size(), 1);

    // The panel listens to the window's requests.
    for (const char* signal :
         {SIGNAL(sigContinueScan()), SIGNAL(sigCancelContinueScan()),
          SIGNAL(sigDeleteModel(QString, std::shared_ptr<void>)),
          SIGNAL(sigDeleteModels(QList<std::shared_ptr<nl::ProjectNode>>)), SIGNAL(sigExitBatchProcess()),
          SIGNAL(sigActionChanged(int))}) {
        EXPECT_GE(PanelReceivers::of(window.get(), signal), 1) << signal;
    }

    // Batch mode entered from the panel is announced by the window, and the
    // window's end of batch processing brings the table back.
    ProjectPanel* panel = window->projectPanel();
    window->setLastFunctionAction(window->action(ACTION_FUNC_MESHING));
    panel->setTableMode(nlPrj::NormalMode);
    QSignalSpy entered(window.get(), &NlMainWindow::sigEnterBatchProcess);
    panel->findChild<QPushButton*>(QStringLiteral("BatchButton"))->click();
    EXPECT_EQ(entered.size(), 1);
    EXPECT_TRUE(panel->batchFlag());
    emit window->sigExitBatchProcess();
    EXPECT_FALSE(panel->batchFlag());
    EXPECT_EQ(panel->modelInfoTableView()->modelTableMode(), nlPrj::NormalMode);
}
