// The edit tools of the main window: the right tool bar's group of tools,
// what each tool remembers, the smoothing brush's size bar and cursor, the
// mesh-hole mode and the plane clip's split between worker and GUI thread.
#include "MainActionIds.h"
#include "NlMainWindow.h"
#include "SelectionToolRules.h"
#include "SmoothPenSizeWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QSlider>
#include <QThread>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class MainWindowSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<NlMainWindow>(NlMainWindowServices());
        window->resize(1400, 800);
        window->initSelectionTools();
        window->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    bool enabled(int id) const { return window->action(id) != nullptr && window->action(id)->isEnabled(); }

    std::unique_ptr<NlMainWindow> window;
};

} // namespace

// The seven tools exclude each other; select-through stays outside the
// group; the bar is 56 wide with 36-pixel icons.
TEST_F(MainWindowSelection, ToolBarHoldsOneExclusiveGroupOfSevenTools)
{
    using namespace nlaction;
    const QList<int> tools = {ACTION_SELECT_MOVE,      ACTION_SELECT_RECT, ACTION_SELECT_POLYGON, ACTION_SELECT_LASSO,
                              ACTION_SELECT_CONNECTED, ACTION_EDIT_CROP,   ACTION_EDIT_SMOOTH_PEN};
    QActionGroup* group = window->action(ACTION_SELECT_RECT)->actionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExclusive());
    for (int id : tools) {
        EXPECT_EQ(window->action(id)->actionGroup(), group) << id;
    }
    EXPECT_EQ(group->actions().size(), tools.size());
    EXPECT_EQ(window->action(ACTION_SELECT_PENETRATE)->actionGroup(), nullptr);
    for (int id : tools) {
        window->action(id)->trigger();
        int checked = 0;
        for (int other : tools) {
            checked += window->action(other)->isChecked() ? 1 : 0;
        }
        EXPECT_EQ(checked, 1) << id;
        EXPECT_TRUE(window->action(id)->isChecked()) << id;
    }
    EXPECT_EQ(window->rightToolBar()->width(), 56);
    EXPECT_EQ(window->rightToolBar()->iconSize(), QSize(36, 36));
}

// Without a view to arm, the tools still remember what the user chose where
// the tool says so, and the brush turns off the actions that do not apply.
TEST_F(MainWindowSelection, ToolsRememberTheirSelectorWithoutARenderer)
{
    using namespace nlaction;
    const struct
    {
        void (NlMainWindow::*slot)();
        int type;
        int shape;
    } cases[] = {
        {&NlMainWindow::slotRect, 0, selrules::kRectangle},
        {&NlMainWindow::slotPolygon, 0, selrules::kPolygon},
        {&NlMainWindow::slotLasso, 0, selrules::kLasso},
        {&NlMainWindow::slotConnectedDomain, selrules::kShape, selrules::kConnectedDomain},
        {&NlMainWindow::slotCrop, selrules::kPlaneClip, selrules::kNoShape},
        {&NlMainWindow::slotSmoothPen, selrules::kShape, selrules::kBrush},
    };
    for (const auto& c : cases) {
        window->forgetSelectionTool();
        (window.get()->*c.slot)();
        EXPECT_EQ(window->rememberedSelectorType(), c.type);
        EXPECT_EQ(window->rememberedSelectorShape(), c.shape);
    }
    for (int id : {ACTION_SELECT_ALL, ACTION_SELECT_INVERT, ACTION_SELECT_PENETRATE, ACTION_EDIT_DELETE}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
}

// The brush's size bar starts at 40 and keeps the last size between uses;
// another tool hides it; the cursor circle is twice the size.
TEST_F(MainWindowSelection, BrushSizeBarKeepsItsSizeAndSizesTheCursor)
{
    using namespace nlaction;
    window->action(ACTION_EDIT_SMOOTH_PEN)->setChecked(true);
    window->slotSmoothPen();
    auto* bar = qobject_cast<SmoothPenSizeWidget*>(window->smoothPenSizeWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->parentWidget(), window->frame());
    EXPECT_EQ(bar->slider()->value(), 40);
    EXPECT_EQ(window->frame()->cursor().pixmap().width(), 80);
    EXPECT_EQ(bar->y(), window->frame()->height() - bar->height() - 20);

    bar->slider()->setValue(25);
    EXPECT_EQ(window->frame()->cursor().pixmap().width(), 50);
    bar->slider()->setValue(99);
    EXPECT_EQ(bar->slider()->value(), 60);

    window->action(ACTION_SELECT_RECT)->setChecked(true);
    window->slotSelectBegin(selrules::kShape);
    EXPECT_FALSE(bar->isVisible());

    window->action(ACTION_EDIT_SMOOTH_PEN)->setChecked(true);
    window->slotSmoothPen();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->slider()->value(), 60);
    EXPECT_EQ(window->frame()->cursor().pixmap().width(), 120);
}

// The fill-holes page's mesh-hole mode narrows the tools while action 708
// is checked, and is refused otherwise.
TEST_F(MainWindowSelection, MeshHoleModeNarrowsTheTools)
{
    using namespace nlaction;
    QAction* fillHoles = window->action(ACTION_FUNC_MESH_FILL_HOLES);
    ASSERT_NE(fillHoles, nullptr);
    fillHoles->setCheckable(true);
    fillHoles->setChecked(false);
    window->slotSelectBeginForMeshHolesSelect(true);
    EXPECT_FALSE(window->meshHoleSelectMode());

    fillHoles->setChecked(true);
    window->slotSelectBeginForMeshHolesSelect(true);
    EXPECT_TRUE(window->meshHoleSelectMode());
    EXPECT_TRUE(window->action(ACTION_SELECT_MOVE)->isChecked());
    EXPECT_TRUE(enabled(ACTION_SELECT_RECT));
    EXPECT_FALSE(enabled(ACTION_SELECT_CONNECTED));
    EXPECT_FALSE(enabled(ACTION_EDIT_CROP));
    EXPECT_TRUE(enabled(ACTION_SELECT_ALL));

    window->slotSelectBeginForMeshHolesSelect(false);
    EXPECT_FALSE(window->meshHoleSelectMode());
    EXPECT_TRUE(enabled(ACTION_SELECT_CONNECTED));
    EXPECT_FALSE(enabled(ACTION_SELECT_ALL));
}

// The plane clip is computed on a worker; what it changes (undo stacks,
// the frame table) is pushed on the GUI thread, and only after a
// successful computation. A failed computation pushes nothing.
TEST_F(MainWindowSelection, ClipComputesOnAWorkerAndPushesOnTheGuiThread)
{
    using namespace nlaction;
    QThread* gui = QThread::currentThread();
    const struct
    {
        bool computes;
        bool pushes;
        bool result;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        QThread* computedOn = nullptr;
        QThread* pushedOn = nullptr;
        const bool result = NlMainWindow::computeThenPush(
            QStringLiteral("clip"), QStringLiteral("working"),
            [&] {
                computedOn = QThread::currentThread();
                return c.computes;
            },
            [&] {
                pushedOn = QThread::currentThread();
                return c.pushes;
            },
            window.get());
        EXPECT_EQ(result, c.result);
        ASSERT_NE(computedOn, nullptr);
        EXPECT_NE(computedOn, gui);
        EXPECT_EQ(pushedOn, c.computes ? gui : nullptr);
    }
}

// A selection that ends with no tool remembered goes back to the move tool
// with select all and invert off; one that ends by itself keeps the tool.
TEST_F(MainWindowSelection, SelectionEndReturnsToTheMoveToolUnlessAToolIsRemembered)
{
    using namespace nlaction;
    window->action(ACTION_SELECT_RECT)->setChecked(true);
    window->enableAction(ACTION_SELECT_ALL, true);
    window->enableAction(ACTION_SELECT_INVERT, true);
    window->slotConnectedDomain(); // remembered even without a view
    window->selectionEnded();
    EXPECT_TRUE(window->action(ACTION_SELECT_RECT)->isChecked());
    EXPECT_TRUE(enabled(ACTION_SELECT_ALL));

    window->forgetSelectionTool();
    window->selectionEnded();
    EXPECT_TRUE(window->action(ACTION_SELECT_MOVE)->isChecked());
    EXPECT_FALSE(enabled(ACTION_SELECT_ALL));
    EXPECT_FALSE(enabled(ACTION_SELECT_INVERT));
}
