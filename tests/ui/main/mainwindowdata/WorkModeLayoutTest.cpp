/*
 * Checks the layout a switch of work mode produces: the views shown, the overlays, the state of
 * the display actions and selection tools, and the further actions it changes. One function takes
 * a mode number and a set of facts and returns the whole layout as a value, so the tests build
 * facts, call it and compare fields. The fixed id lists that go with a switch are compared in
 * order.
 */
#include "WorkModeLayout.h"

#include <gtest/gtest.h>

using namespace nlmain;

namespace {

// Gives failure texts a readable state; whatever is neither On nor Off reads as keep.
const char* changeName(Change c)
{
    return c == Change::On ? "on" : (c == Change::Off ? "off" : "keep");
}

} // namespace

// The visibility of every view and the state of the display actions and
// tools after a switch, for each mode and the facts it depends on.
TEST(WorkModeLayoutTest, EveryModeLaysOutItsViews)
{
    WorkModeFacts none;
    WorkModeFacts collapsed;
    collapsed.scanPanelCollapsed = true;
    WorkModeFacts document;
    document.hasDocument = true;
    // Built by copying, so the renderer samples also have a document. The textured sample then
    // differs from the point cloud one in the data type alone, 3 against 1.
    WorkModeFacts pointCloud = document;
    pointCloud.hasRenderer = true;
    pointCloud.rendererDataType = 1;
    WorkModeFacts textured = pointCloud;
    textured.rendererDataType = 3;
    WorkModeFacts home;
    home.returningHome = true;

    const struct
    {
        const char* what;
        int mode;
        WorkModeFacts facts;
        // Compared as a vector, so the order counts too: the edit rows expect 1008 ahead of 1004,
        // the scan rows after it.
        std::vector<int> shown;
        bool render;
        // In scan mode the colour overlay needs a renderer, while in edit mode a document is
        // enough, although both show the render overlay with a document alone.
        bool colour;
        Change display;
        // Edit mode decides by what is displayed: without a renderer the tools keep their state,
        // data type 1 turns them on and type 3 turns them off. Scan and align turn them off in
        // every row.
        Change tools;
        int checked;
    } cases[] = {
        {"home", 0, none, {}, false, false, Change::Keep, Change::Keep, 0},
        {"scan", 1, none, {1004, 1005, 1008, 1009}, false, false, Change::On, Change::Off, 714},
        {"scan collapsed", 1, collapsed, {1004, 1005, 1009}, false, false, Change::On, Change::Off, 714},
        {"scan with document", 1, document, {1004, 1005, 1008, 1009}, true, false, Change::On, Change::Off, 714},
        {"scan with renderer", 1, pointCloud, {1004, 1005, 1008, 1009}, true, true, Change::On, Change::Off, 714},
        {"library scan", 4, pointCloud, {1004, 1005, 1008, 1009}, true, true, Change::Off, Change::Off, 0},
        {"edit", 2, none, {1008, 1004, 1006, 1009}, false, false, Change::On, Change::Keep, 0},
        {"edit with document", 2, document, {1008, 1004, 1006, 1009}, true, true, Change::On, Change::Keep, 0},
        {"edit point cloud", 2, pointCloud, {1008, 1004, 1006, 1009}, true, true, Change::On, Change::On, 0},
        {"edit textured", 2, textured, {1008, 1004, 1006, 1009}, true, true, Change::On, Change::Off, 0},
        {"align", 3, document, {1007, 1004, 1009}, false, false, Change::On, Change::Off, 715},
        {"unknown mode", 9, none, {}, false, false, Change::Keep, Change::Keep, 0},
    };
    for (const auto& c : cases) {
        const WorkModeLayout layout = workModeLayout(c.mode, c.facts);
        // Holds even for the unknown mode 9, which shows no view but is still prepared.
        EXPECT_TRUE(layout.prepare) << c.what;
        EXPECT_EQ(layout.shown, c.shown) << c.what;
        EXPECT_EQ(layout.renderOverlay, c.render) << c.what;
        EXPECT_EQ(layout.colourOverlay, c.colour) << c.what;
        EXPECT_EQ(layout.displayActions, c.display) << c.what << " " << changeName(layout.displayActions);
        EXPECT_EQ(layout.selectionTools, c.tools) << c.what << " " << changeName(layout.selectionTools);
        EXPECT_EQ(layout.checkAction, c.checked) << c.what;
        // The camera views, the gauge and the never-registered 1001 are
        // hidden by every switch.
        for (int id : {1001, 1002, 1003}) {
            EXPECT_FALSE(layout.isShown(id)) << c.what << " " << id;
        }
        EXPECT_EQ(layout.clearTitle, c.mode != 1 && c.mode != 2 && c.mode != 3 && c.mode != 4) << c.what;
    }

    // Returning to the start page leaves panels and title alone.
    const WorkModeLayout back = workModeLayout(0, home);
    // The table's home row uses the same mode 0 and expects both fields true, so returningHome
    // alone makes the difference.
    EXPECT_FALSE(back.prepare);
    EXPECT_FALSE(back.clearTitle);
}

// Most modes add no further action. Library scan sets 700 from whether the work project has a
// document, and edit turns 801 off whatever the facts; scan and align stay empty even when a work
// document exists.
TEST(WorkModeLayoutTest, FurtherActionsFollowTheMode)
{
    WorkModeFacts withWork;
    withWork.workProjectHasDocument = true;
    const struct
    {
        const char* what;
        int mode;
        WorkModeFacts facts;
        std::vector<std::pair<int, Change>> actions;
    } cases[] = {
        {"library scan without work document", 4, WorkModeFacts(), {{700, Change::Off}}},
        {"library scan with work document", 4, withWork, {{700, Change::On}}},
        {"edit turns Space off", 2, WorkModeFacts(), {{801, Change::Off}}},
        {"scan", 1, withWork, {}},
        {"align", 3, withWork, {}},
    };
    // The changes are copied into pairs in their original order, so a missing, extra or reordered
    // change fails the row.
    for (const auto& c : cases) {
        std::vector<std::pair<int, Change>> actions;
        for (const ActionChange& a : workModeLayout(c.mode, c.facts).actions) {
            actions.emplace_back(a.id, a.enabled);
        }
        EXPECT_EQ(actions, c.actions) << c.what;
    }
    // Each id from 1001 to 1009 appears exactly once, so a view added to the layout needs a place
    // in this list too.
    EXPECT_EQ(hideOrder(), (std::vector<int>{1009, 1008, 1003, 1004, 1001, 1002, 1005, 1006, 1007}));
    EXPECT_EQ(displayActionIds(), (std::vector<int>{316, 320, 306, 313, 321, 307, 308}));
    // Edit is the exception: the current selection tool survives a switch into it, in line with
    // its tools being left alone when there is no renderer.
    EXPECT_TRUE(workModeLayout(1, WorkModeFacts()).dropSelectionTool);
    EXPECT_TRUE(workModeLayout(3, WorkModeFacts()).dropSelectionTool);
    EXPECT_FALSE(workModeLayout(2, WorkModeFacts()).dropSelectionTool);
}
