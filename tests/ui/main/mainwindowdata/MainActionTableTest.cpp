/*
 * Pins the contents of the main action table, so that a change to an id, text, shortcut or menu
 * order shows up as a failure. The first test compares the complete set of ids in both directions.
 * The second looks up chosen rows and checks their properties and the texts derived from them. The
 * third rebuilds menus and exclusive groups from the rows, where order counts. A deliberate change
 * to the table therefore needs the matching list here changed too.
 */
#include "MainActionTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace nlmain;

TEST(MainActionTableTest, EveryIdIsRegisteredOnceAnd1001Never)
{
    // The expected ids are written out apart from the table. Gaps are intended to be noticed: 203,
    // 507, 508 and 606, for example, are not in the set, and registering one of them would fail
    // the comparison.
    std::set<int> expected;
    for (int id : {100, 101, 102, 103, 104, 105, 106, 107, 108, 112, 113, 114, 115, 116, 117, 118, 119, 120}) {
        expected.insert(id);
    }
    for (int id : {201, 202, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214}) {
        expected.insert(id);
    }
    for (int id = 300; id <= 321; ++id) {
        expected.insert(id);
    }
    for (int id : {500, 501, 502, 503, 504, 505, 506, 509, 510, 511, 600, 601, 602, 603, 604, 605, 607, 608}) {
        expected.insert(id);
    }
    for (int id = 700; id <= 721; ++id) {
        expected.insert(id);
    }
    for (int id = 800; id <= 805; ++id) {
        expected.insert(id);
    }
    for (int id = 1002; id <= 1009; ++id) {
        expected.insert(id);
    }

    std::set<int> seen;
    for (const ActionDef& def : mainActionTable()) {
        // insert() reports false in second when the id is already present. The set alone would
        // hide a duplicate, so it is checked here.
        EXPECT_TRUE(seen.insert(def.id).second) << "registered twice: " << def.id;
    }
    // Equality of the sets catches both a missing id and an additional one.
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(findActionDef(1001), nullptr);
    EXPECT_EQ(findActionDef(203), nullptr);
    // A name does not depend on a table row: 1001 has no definition but still has its name, while
    // the unknown 999 gives an empty one.
    EXPECT_EQ(actionName(1001), "ACTION_TOGGLEVIEW_RGBCAMERAVIEW");
    EXPECT_EQ(actionName(700), "ACTION_FUNC_QUICK_EDIT");
    EXPECT_EQ(actionName(1005), "ACTION_TOGGLEVIEW_SCAN_PANEL");
    EXPECT_TRUE(actionName(999).isEmpty());
}

TEST(MainActionTableTest, ShortcutsTextsAndStates)
{
    // Each row holds the starting state of one action. Among alternatives one is checked at the
    // start, such as 302 and not 303. The text must match exactly, including the blank at the end
    // of 502.
    const struct
    {
        int id;
        QList<QKeySequence> keys;
        const char* text;
        bool checkable;
        bool checked;
        bool enabled;
    } cases[] = {
        {101, {QKeySequence("Ctrl+N")}, "新建工程1", false, false, true},
        {102, {QKeySequence("Ctrl+O")}, "打开工程", false, false, true},
        {106, {QKeySequence("Ctrl+S")}, "保存工程", false, false, true},
        {107, {QKeySequence("Ctrl+I")}, "导入模型", false, false, true},
        {104, {}, "无记录", false, false, false},
        {115, {}, "保存扫描设置参数", false, false, false},
        {116, {}, "导入扫描设置参数", false, false, false},
        {318, {QKeySequence("Ctrl+D")}, "缩放至视图大小", false, false, true},
        {302, {}, "透视图", true, true, true},
        {303, {}, "正交视图", true, false, true},
        {309, {}, "网格可见", true, false, true},
        {320, {}, "显示拍照位置", true, true, true},
        {307, {}, "黑色", true, true, true},
        {314, {}, "面片渲染", true, true, true},
        {311, {QKeySequence("Ctrl+Shift+A")}, "全屏", false, false, true},
        {312, {QKeySequence("Ctrl+Shift+M")}, "仅模型", false, false, true},
        {321, {QKeySequence("Ctrl+L")}, "光源", true, false, true},
        {502, {}, "连接 ", false, false, true},
        {503, {}, "设置", false, false, false},
        {511, {}, "设置", false, false, false},
        {204, {QKeySequence("V")}, "移动选择", true, false, true},
        {211, {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}, "删除", false, false, false},
        {209, {QKeySequence("Ctrl+A")}, "全选", false, false, false},
        {212, {QKeySequence("Ctrl+Shift+T")}, "穿透选择", true, false, true},
        {201, {QKeySequence("Ctrl+Z")}, "撤销", false, false, false},
        {202, {QKeySequence("Ctrl+Y")}, "重做", false, false, false},
        {714, {}, "扫描", true, false, true},
        {713, {}, "导出模型", false, false, true},
        {721, {}, "Nalo Design", false, false, true},
        {801, {QKeySequence(Qt::Key_Space)}, "", true, false, true},
        {803, {QKeySequence(Qt::Key_Escape)}, "", true, false, true},
        {805, {}, "", false, false, true},
    };
    for (const auto& c : cases) {
        const ActionDef* def = findActionDef(c.id);
        // Fatal, because the definition is dereferenced in the lines below.
        ASSERT_NE(def, nullptr) << c.id;
        // The order of the keys counts: 211 must list Delete before Backspace.
        EXPECT_EQ(actionShortcuts(*def), c.keys) << c.id;
        EXPECT_EQ(actionText(*def), QString::fromUtf8(c.text)) << c.id;
        EXPECT_EQ(def->checkable, c.checkable) << c.id;
        EXPECT_EQ(def->checked, c.checked) << c.id;
        EXPECT_EQ(def->enabled, c.enabled) << c.id;
    }
    // Only Space and Esc act from anywhere in the window.
    std::set<int> onWindow;
    for (const ActionDef& def : mainActionTable()) {
        if (def.onWindow) {
            onWindow.insert(def.id);
        }
        if (def.builder == ActionBuilder::ScanActions) {
            // QString treats null and empty as equal, so either form of a missing text passes.
            EXPECT_EQ(QString(def.text), QString()) << def.id;
        }
    }
    EXPECT_EQ(onWindow, (std::set<int>{801, 803}));
    // The tool tip is the text followed by the shortcuts in brackets, with a slash between two of
    // them. The key is spelled BackSpace here. The lookups are dereferenced directly, so these ids
    // must stay in the table.
    EXPECT_EQ(actionToolTip(*findActionDef(204)), QString::fromUtf8("移动选择(V)"));
    EXPECT_EQ(actionToolTip(*findActionDef(211)), QString::fromUtf8("删除(Delete/BackSpace)"));
    EXPECT_TRUE(findActionDef(607)->hiddenInChinese);
}

TEST(MainActionTableTest, MenusListTheirEntriesInOrderWithSeparators)
{
    // Each row gives a menu's id, its entries from top to bottom, and those entries that have a
    // separator below them. A submenu is listed as an entry of its parent and has a row of its
    // own: 103 stands in menu 100 and itself holds 104 and 105. The last entry can carry a
    // separator too, as 321 does in menu 300.
    const struct
    {
        int menu;
        std::vector<int> ids;
        std::vector<int> separatorsAfter;
    } cases[] = {
        {100, {101, 102, 120, 103, 106, 119, 113, 107, 115, 116, 108, 112}, {103, 108}},
        {103, {104, 105}, {104}},
        {119, {118, 117}, {}},
        {300, {318, 301, 302, 303, 304, 305, 309, 320, 306, 313, 316, 317, 310, 321}, {301, 303, 309, 320, 310, 321}},
        {306, {307, 308}, {}},
        {313, {314, 315, 319}, {}},
        {310, {311, 312}, {}},
        {500, {501, 505, 509}, {}},
        {505, {506}, {}},
        {501, {502, 503, 504}, {}},
        {509, {510, 511}, {}},
        {600, {601, 607, 608, 602, 603, 604, 605}, {608, 603}},
    };
    for (const auto& c : cases) {
        std::vector<int> ids;
        std::vector<int> separators;
        for (const ActionDef* def : menuEntries(c.menu)) {
            ids.push_back(def->id);
            if (def->separatorAfter) {
                separators.push_back(def->id);
            }
        }
        // Vectors are compared element by element, so a swapped pair fails just like a missing
        // entry.
        EXPECT_EQ(ids, c.ids) << c.menu;
        EXPECT_EQ(separators, c.separatorsAfter) << c.menu;
    }
    // The sixteen functions form one exclusive group; the seven tools another.
    std::vector<int> functions;
    std::vector<int> tools;
    for (const ActionDef& def : mainActionTable()) {
        // A group is identified by the id of its first member, here 714 and below 204. The members
        // are gathered in table order, so moving a row changes the result. Actions such as 713 and
        // 721, which are not checkable, do not belong to the group.
        if (def.group == 714) {
            functions.push_back(def.id);
        }
        if (def.group == 204) {
            tools.push_back(def.id);
        }
    }
    EXPECT_EQ(functions, (std::vector<int>{714, 720, 700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 715}));
    EXPECT_EQ(tools, (std::vector<int>{204, 205, 206, 207, 213, 208, 214}));
}
