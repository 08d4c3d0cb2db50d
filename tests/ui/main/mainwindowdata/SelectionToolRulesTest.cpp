/*
 * Table-driven checks of the rules behind the selection tools: the selector a tool arms, the
 * actions that turn on or off, the function frame display returns to, and the cursors, tips and
 * brush limits. The rules are called as plain functions, with facts passed in and results handed
 * back, so no window or action object is built. Rows hold the inputs beside the expected result,
 * and the loops compare the two. Action changes are first flattened to one text by a helper, so a
 * whole set of states is compared at once.
 */
#include "SelectionToolRules.h"

#include "MainActionIds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace selrules;
using namespace nlaction;
using nlmain::Change;

namespace {

// The changes as "id:on/off" in id order, so a table row reads as one text.
std::string states(const std::vector<nlmain::ActionChange>& changes)
{
    // Keyed by id, so a repeated id keeps just its last change, which is the state an action ends
    // in when the changes are applied in order.
    std::map<int, Change> byId;
    for (const nlmain::ActionChange& c : changes) {
        byId[c.id] = c.enabled;
    }
    // Each entry ends in a space, the last one included, which is why the expected texts also end
    // in one. An empty list gives an empty text.
    std::string out;
    for (const auto& [id, change] : byId) {
        out += std::to_string(id) + (change == Change::On ? ":on " : change == Change::Off ? ":off " : ":keep ");
    }
    return out;
}

} // namespace

// Which tool arms which selector and shape, in and out of the mesh-hole
// mode, and when the tool first makes the whole origin cloud current again.
TEST(SelectionToolRulesTest, ToolsArmTheirSelectorAndShape)
{
    // The remembered selector is an input of its own, unrelated to the selector the row arms.
    // Rectangle does not reset when kShape is remembered but does when kPlaneClip is; Crop is the
    // reverse. Move resets in both of its rows, even with kShape remembered.
    const struct
    {
        Tool tool;
        bool meshHole;
        int type;
        int shape;
        int remembered;
        bool resets;
    } cases[] = {
        {Tool::Rectangle, false, kShape, kRectangle, kPlaneClip, true},
        {Tool::Rectangle, true, kMeshHole, kRectangle, kShape, false},
        {Tool::Polygon, false, kShape, kPolygon, kShape, false},
        {Tool::Lasso, false, kShape, kLasso, kClick, true},
        {Tool::Lasso, true, kMeshHole, kLasso, kMeshHole, true},
        {Tool::ConnectedDomain, true, kShape, kConnectedDomain, kShape, false},
        {Tool::Crop, false, kPlaneClip, -1, kShape, true},
        {Tool::Crop, true, kPlaneClip, -1, kPlaneClip, false},
        {Tool::SmoothPen, false, kShape, kBrush, kNoSelector, true},
        {Tool::Move, true, kMeshHole, kNoShape, kShape, true},
        {Tool::Move, false, kNoSelector, kNoShape, kNoSelector, true},
    };
    for (const auto& c : cases) {
        const Arming a = armingFor(c.tool, c.meshHole);
        // Packs the row into one number for the failure text: a tool of value 3 in the mesh-hole
        // mode prints 31, outside it 30.
        SCOPED_TRACE(static_cast<int>(c.tool) * 10 + c.meshHole);
        EXPECT_EQ(a.selectorType, c.type);
        EXPECT_EQ(a.shape, c.shape);
        // The mesh-hole flag takes no part here. The Lasso row that arms kMeshHole and also
        // remembers kMeshHole still expects a reset.
        EXPECT_EQ(resetsFrameSelection(c.tool, c.remembered), c.resets);
    }
}

// The enabled states of the tools and edit actions: as a selection begins,
// in the edit mode by what is shown, through the frame-edit sub-modes and
// the mesh-hole mode.
TEST(SelectionToolRulesTest, ToolAndActionEnableTable)
{
    // The two ids are switched separately: kPlaneClip turns 210 on but leaves 209 off, while
    // kShape and kMeshHole turn on both.
    const struct
    {
        int type;
        const char* expected;
    } begins[] = {
        {kNoSelector, "209:off 210:off "}, {kMeshHole, "209:on 210:on "},  {kPaintPoint, "209:off 210:off "},
        {kPlaneClip, "209:off 210:on "},   {kShape, "209:on 210:on "},     {kClick, "209:off 210:off "},
    };
    for (const auto& c : begins) {
        // The whole text is compared, so a change to any further id would fail the row as well.
        EXPECT_EQ(states(selectBeginChanges(c.type)), c.expected) << c.type;
    }

    // Three conditions must hold together: mode 2, a point cloud or plain mesh shown, and a table
    // value of 0. The false rows break one of them at a time.
    const struct
    {
        int mode;
        int shown;
        int table;
        bool on;
    } edit[] = {
        {2, kPointCloud, 0, true}, {2, kMesh, 0, true},     {2, kTexturedMesh, 0, false}, {2, kFrames, 0, false},
        {2, kPreviewCache, 0, false}, {2, kPointCloud, 1, false}, {1, kPointCloud, 0, false}, {3, kMesh, 0, false},
    };
    for (const auto& c : edit) {
        EXPECT_EQ(toolsEnabledInEdit(c.mode, c.shown, c.table), c.on) << c.mode << " " << c.shown << " " << c.table;
    }

    // Undo and redo, ids 201 and 202, follow canUndo and canRedo only in the single-frame and
    // origin-cloud steps with a scan document. Entering frame display and leaving it turn both off
    // even though the row says both are possible.
    const struct
    {
        const char* what;
        FrameEdit step;
        // Without a scan document the single-frame and origin-cloud steps shrink to what entering
        // frame display gives: 201 and 202 off, no tool touched and nothing unchecked.
        bool scanDoc;
        bool canUndo;
        bool canRedo;
        // Tells whether the step switches the tools as a group; toolsOn then gives the direction.
        // Origin cloud sets them on and leave sets them off, while rows with setAll false also
        // expect toolsOn false.
        bool setAll;
        bool toolsOn;
        bool uncheck317;
        const char* expected;
    } frames[] = {
        {"frame display", FrameEdit::EnterFrameDisplay, true, true, true, false, false, false, "201:off 202:off "},
        {"single frame", FrameEdit::SingleFrame, true, true, false, false, false, true,
         "201:on 202:off 204:on 205:on 206:on 207:on 208:off 212:off 213:on 214:off "},
        {"single frame, redo only", FrameEdit::SingleFrame, true, false, true, false, false, true,
         "201:off 202:on 204:on 205:on 206:on 207:on 208:off 212:off 213:on 214:off "},
        {"single frame, no scan", FrameEdit::SingleFrame, false, true, true, false, false, false, "201:off 202:off "},
        {"origin cloud", FrameEdit::OriginCloud, true, true, true, true, true, false, "201:on 202:on 214:off "},
        {"origin cloud, no scan", FrameEdit::OriginCloud, false, true, true, false, false, false, "201:off 202:off "},
        {"leave", FrameEdit::Leave, true, true, true, true, false, false, "201:off 202:off 209:off 210:off 211:off "},
    };
    for (const auto& c : frames) {
        const FrameEditStep s = frameEditStep(c.step, c.scanDoc, c.canUndo, c.canRedo);
        EXPECT_EQ(s.setAllTools, c.setAll) << c.what;
        EXPECT_EQ(s.toolsOn, c.toolsOn) << c.what;
        EXPECT_EQ(s.uncheckPenetrateMenu, c.uncheck317) << c.what;
        EXPECT_EQ(states(s.changes), c.expected) << c.what;
    }

    // Entering and leaving the mode are mirror images for 208, 209, 210, 213 and 214. The ids 205
    // to 207, 212 and 302 are on both ways, so leaving must not be written as a plain inversion of
    // entering.
    EXPECT_EQ(states(meshHoleChanges(true)),
              "205:on 206:on 207:on 208:off 209:on 210:on 212:on 213:off 214:off 302:on ");
    EXPECT_EQ(states(meshHoleChanges(false)),
              "205:on 206:on 207:on 208:on 209:off 210:off 212:on 213:on 214:on 302:on ");
}

// Where leaving frame display returns to.
TEST(SelectionToolRulesTest, LeavingFrameDisplayReturnsToTheRightFunction)
{
    // The flags are positional, so their order matters. Each sample isolates one difference: mesh
    // differs from cloud in the third flag, origin from cloud in the second, and textured from
    // empty in the last, which is what makes the textured mesh show.
    ScanContent none;
    ScanContent cloud{true, false, true, true, true};
    ScanContent mesh{true, false, false, true, true};
    ScanContent textured{true, false, false, false, true};
    ScanContent empty{true, false, false, false, false};
    ScanContent origin{true, true, true, true, true};
    const struct
    {
        const char* what;
        // The function in use before frame display, with 0 for none. It is not simply restored:
        // the point cloud row remembers scan yet returns to meshing, whereas the origin rows keep
        // the remembered function as long as it is enabled.
        int remembered;
        // The ids the rule is told are enabled. For a point cloud, having meshing here leads to
        // meshing; without it the target falls back to quick edit, and the edit window shows in
        // both cases.
        std::set<int> enabled;
        ScanContent scan;
        int target;
        bool textured;
        bool editWindow;
    } cases[] = {
        {"no scan document", ACTION_FUNC_MESHING, {ACTION_FUNC_SCAN}, none, ACTION_FUNC_SCAN, false, false},
        {"point cloud", ACTION_FUNC_SCAN, {ACTION_FUNC_MESHING}, cloud, ACTION_FUNC_MESHING, false, true},
        {"point cloud, meshing disabled", ACTION_FUNC_SCAN, {ACTION_FUNC_SCAN}, cloud, ACTION_FUNC_QUICK_EDIT, false,
         true},
        {"mesh", 0, {ACTION_FUNC_TEXTURE}, mesh, ACTION_FUNC_TEXTURE, false, true},
        {"textured mesh only", ACTION_FUNC_MESHING, {ACTION_FUNC_SCAN}, textured, ACTION_FUNC_SCAN, true, false},
        {"nothing", ACTION_FUNC_MESHING, {ACTION_FUNC_SCAN}, empty, ACTION_FUNC_SCAN, false, false},
        {"merge remembered", ACTION_FUNC_MERGE, {ACTION_FUNC_MERGE}, cloud, ACTION_FUNC_MERGE, false, false},
        {"origin keeps the remembered", ACTION_FUNC_MESH_SMOOTH, {ACTION_FUNC_MESH_SMOOTH}, origin,
         ACTION_FUNC_MESH_SMOOTH, false, true},
        {"origin, remembered disabled", ACTION_FUNC_MESH_SMOOTH, {}, origin, ACTION_FUNC_QUICK_EDIT, false, true},
        {"origin, nothing remembered", 0, {ACTION_FUNC_SCAN}, origin, ACTION_FUNC_QUICK_EDIT, false, true},
    };
    for (const auto& c : cases) {
        // The rule asks for enabled states through a callback, so a set of ids can answer where
        // real actions would.
        const FrameExit e = frameExitTarget(c.remembered, c.scan, [&c](int id) { return c.enabled.count(id) > 0; });
        EXPECT_EQ(e.actionId, c.target) << c.what;
        EXPECT_EQ(e.showTexturedMesh, c.textured) << c.what;
        EXPECT_EQ(e.showEditWindow, c.editWindow) << c.what;
    }
}

// The cursor as a selection begins and the tip sets.
TEST(SelectionToolRulesTest, CursorsAndTipSetsFollowTheCheckedTool)
{
    // Each sample has a single tool checked, so a row's cursor and tip set can come from that tool
    // alone.
    CheckedTools rect;
    rect.rectangle = true;
    CheckedTools lasso;
    lasso.lasso = true;
    CheckedTools domain;
    domain.connected = true;
    CheckedTools crop;
    crop.crop = true;
    CheckedTools brush;
    brush.smoothPen = true;
    CheckedTools move;
    move.move = true;
    // Ctrl+Shift turns the rectangle and lasso cursors from add to subtract but makes no
    // difference for the connected domain. Move gets the arrow only in the mesh-hole mode; outside
    // it the cursor is left as it was.
    const struct
    {
        CheckedTools checked;
        bool ctrlShift;
        bool meshHole;
        Cursor cursor;
        int tips;
    } cases[] = {
        {rect, false, false, Cursor::RectangleAdd, 2},     {rect, true, false, Cursor::RectangleSubtract, 2},
        {lasso, true, true, Cursor::LassoSubtract, 8},     {domain, true, false, Cursor::ConnectedDomain, 2},
        {crop, false, false, Cursor::Crop, 3},             {brush, false, false, Cursor::SmoothBrush, 2},
        {move, false, true, Cursor::Arrow, 1},             {move, false, false, Cursor::Unchanged, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectBeginCursor(c.checked, c.ctrlShift, c.meshHole), c.cursor);
        TipsFacts facts;
        facts.checked = c.checked;
        facts.meshHoleMode = c.meshHole;
        // 99 is a marker for the value handed back when no rule applies. No tool row expects it,
        // so each of these tools must pick a tip set of its own.
        EXPECT_EQ(operationTipsType(facts, 99), c.tips);
    }

    // In state 1 the first-scan mode is decided before the single-shot mode: with both set the
    // result is 4, with single shot alone 5, and with neither the passed 99 comes back. State 3
    // also needs single shot to give 7.
    const struct
    {
        int state;
        bool first;
        bool single;
        int tips;
    } scan[] = {
        {1, true, true, 4}, {1, false, true, 5}, {1, false, false, 99},
        {2, true, false, 6}, {3, false, true, 7}, {3, false, false, 99},
    };
    for (const auto& c : scan) {
        TipsFacts facts;
        facts.scanState = c.state;
        facts.firstScanMode = c.first;
        facts.singleShotMode = c.single;
        facts.checked = crop; // the scan states win over the tool
        EXPECT_EQ(operationTipsType(facts, 99), c.tips) << c.state;
    }

    // Tip set 1 depends on the second argument, showing for 0 and 4 but not for 2, while set 2
    // shows for 2 as well. A false last argument hides even set 2.
    EXPECT_TRUE(operationTipsVisible(1, 0, true));
    EXPECT_TRUE(operationTipsVisible(1, 4, true));
    EXPECT_FALSE(operationTipsVisible(1, 2, true));
    EXPECT_TRUE(operationTipsVisible(2, 2, true));
    EXPECT_TRUE(operationTipsVisible(4, 0, true));
    EXPECT_FALSE(operationTipsVisible(3, 0, true));
    EXPECT_FALSE(operationTipsVisible(2, 0, false));

    // The second argument changes the result on both sides of the first: 9 becomes 10 when the
    // first is true, and 2 becomes 8 when it is false.
    EXPECT_EQ(drawLineTipsType(true, false), 9);
    EXPECT_EQ(drawLineTipsType(true, true), 10);
    EXPECT_EQ(drawLineTipsType(false, true), 8);
    EXPECT_EQ(drawLineTipsType(false, false), 2);
}

// The brush's size stays within 20..60; the cursor circle is twice the size
// and the view gets the size in device pixels, cut to a whole number.
TEST(SelectionToolRulesTest, BrushLimits)
{
    // Both limits are tested at the edge and one step past it: 19 becomes 20 and 61 becomes 60,
    // and the circle's side follows the clamped size, not the asked one.
    const struct
    {
        int asked;
        int size;
        int side;
    } sizes[] = {{-5, 20, 40}, {19, 20, 40}, {20, 20, 40}, {40, 40, 80}, {60, 60, 120}, {61, 60, 120}};
    for (const auto& c : sizes) {
        EXPECT_EQ(clampBrushSize(c.asked), c.size) << c.asked;
        EXPECT_EQ(brushCursorSide(clampBrushSize(c.asked)), c.side) << c.asked;
    }
    EXPECT_EQ(kBrushDefault, 40);
    // 1.5 times 25 is 37.5, which is cut to 37 and not rounded up to 38.
    EXPECT_EQ(brushRadiusPixels(1.5, 25), 37);
    EXPECT_EQ(brushRadiusPixels(1.0, 40), 40);
    EXPECT_EQ(brushRadiusPixels(2.0, 60), 120);

    const QString version = brushGuideVersion(5, 6, 5, 216);
    EXPECT_EQ(version, QStringLiteral("V5.6.5.216"));
    // The guide needs both flags and a last argument that differs from the current version. Once
    // the two versions are equal it stays hidden.
    EXPECT_TRUE(showsBrushGuide(true, true, version, QString()));
    EXPECT_TRUE(showsBrushGuide(true, true, version, QStringLiteral("V5.6.5.215")));
    EXPECT_FALSE(showsBrushGuide(true, true, version, version));
    EXPECT_FALSE(showsBrushGuide(false, true, version, QString()));
    EXPECT_FALSE(showsBrushGuide(true, false, version, QString()));
}
