/*
 * Describes the main window's actions as one constant table and answers questions about it. Each
 * row is written as a chain of Entry calls that fills one ActionDef, and the table is built once,
 * when it is first asked for. Lookups by id and by menu hand out pointers into that table, while
 * the text, tool tip and shortcut functions turn a row's raw strings into Qt values at each call.
 * Texts are stored untranslated and looked up in the "MainActions" context, so the marking in the
 * table and the lookup must name the same context.
 */
#include "MainActionTable.h"

#include <QCoreApplication>
#include <QStringList>

namespace nlmain {

namespace {

using namespace nlaction;

// Shared by many menu entries, among them the clear-history entry and both QUENDA imports, so a
// change here shows on all of them.
const char* const kLogo = ":/res/svg/logo.svg";

// Builds one entry of the table.
struct Entry
{
    // The row under construction; the setters below write to it, and the conversion at the end
    // copies it out.
    ActionDef s;

    // The default builder is Menus, so a plain Entry belongs to the menus, while the helper
    // functions below choose another builder. The id is the key for lookups and has to be unique;
    // the name is the identifier's own spelling, which actionName() returns.
    Entry(int id, const char* name, const char* text = "", ActionBuilder builder = ActionBuilder::Menus)
    {
        s.id = id;
        s.name = name;
        s.text = text;
        s.builder = builder;
    }
    // Puts the entry into the menu whose id is given. That id must belong to an entry marked with
    // sub(); for example, ACTION_FILE_CLEAR_RECENT sits in ACTION_MENU_RECENT_PROJECTS, which
    // itself sits in ACTION_MENU_FILE. Top-level menus and the home entry do not call this.
    Entry& in(int menu)
    {
        s.menu = menu;
        return *this;
    }
    // Marks the entry as a menu that others can name with in(). A menu may have no rows of its
    // own: ACTION_MENU_FIRST_USE is marked here but no row names it, so menuEntries() returns an
    // empty list for it.
    Entry& sub()
    {
        s.subMenu = true;
        return *this;
    }
    // Takes the shortcuts as portable text, with "|" between alternatives, as in "Del|Backspace".
    // actionShortcuts() ignores this text when a standard key is set, so an entry should use one
    // or the other.
    Entry& keys(const char* keys)
    {
        s.shortcuts = keys;
        return *this;
    }
    // Takes the key binding the platform defines for a standard command, which may differ between
    // systems. ACTION_FILE_IMPORT_MODEL uses QKeySequence::Italic only for its keys; it has
    // nothing to do with italic text.
    Entry& standard(QKeySequence::StandardKey key)
    {
        s.standardKey = key;
        return *this;
    }
    // Sets both paths at once: a call with one path leaves the disabled icon empty, and a second
    // call replaces both paths of the first.
    Entry& icon(const char* normal, const char* disabled = "")
    {
        s.icon = normal;
        s.disabledIcon = disabled;
        return *this;
    }
    // The hint is only tool tip text and is not derived from the shortcut. Whoever changes keys()
    // or standard() has to change the hint too, or the tool tip will name the old key.
    Entry& hint(const char* keyHint)
    {
        s.keyHint = keyHint;
        return *this;
    }
    // The argument is the starting state. In each of the perspective, back face and render mode
    // groups exactly one entry starts checked, so the view has a defined choice from the
    // beginning; the selection tools and the functions start with none checked.
    Entry& checkable(bool checked = false)
    {
        s.checkable = true;
        s.checked = checked;
        return *this;
    }
    // Records the starting state only. The table is constant, so enabling the action later happens
    // on the QAction and never shows in this row.
    Entry& disabled()
    {
        s.enabled = false;
        return *this;
    }
    // The separator belongs to the entry and not to a place in the menu, so moving the row in the
    // table moves the separator with it.
    Entry& separator()
    {
        s.separatorAfter = true;
        return *this;
    }
    // Names a group by the id of its first member, and the first member names itself too. Members
    // need not be neighbours: ACTION_EDIT_SMOOTH_PEN belongs to the ACTION_SELECT_MOVE group
    // although ungrouped entries such as undo's neighbours stand between. A misspelt id here would
    // put the entry into a group of its own.
    Entry& group(int first)
    {
        s.group = first;
        return *this;
    }
    // Independent of in(): the new and open project entries stand in the File menu and carry this
    // flag as well, while the home entry carries the flag without any menu.
    Entry& topLeft()
    {
        s.topLeftBar = true;
        return *this;
    }
    // Only meaningful together with a shortcut. The scan entries for Space and Esc set it; the
    // single-letter tool shortcuts such as V and M do not.
    Entry& onWindow()
    {
        s.onWindow = true;
        return *this;
    }
    // On macOS, Qt moves actions with the preferences, quit and about roles into the application
    // menu. Setting the role here avoids Qt's default of guessing it from the action's text, which
    // would depend on the language shown.
    Entry& role(QAction::MenuRole r)
    {
        s.role = r;
        return *this;
    }
    // Makes actionText() return the stored text as it stands, in any language; the design
    // application's name uses it.
    Entry& untranslated()
    {
        s.translated = false;
        return *this;
    }
    // Only records the wish to hide the entry in Chinese. menuEntries() does not filter by it and
    // still returns the row, so the code that builds or retranslates the menus has to check the
    // flag.
    Entry& onlyForeign()
    {
        s.hiddenInChinese = true;
        return *this;
    }
    // Separates having a button from having an action: ACTION_SELECT_ALL is the one right tool bar
    // entry without this flag, and it still has its shortcut Ctrl+A.
    Entry& button()
    {
        s.barButton = true;
        return *this;
    }
    // Has to stay implicit, because buildTable() lists Entry values where the vector expects
    // ActionDef. The setters return a reference to a temporary, and this copy is taken while that
    // temporary is still alive.
    operator ActionDef() const { return s; }
};

// Starts an entry for the right tool bar. The builder value keeps it out of menuEntries(), and its
// button, group and shortcuts are still chosen row by row.
Entry tool(int id, const char* name, const char* text)
{
    return Entry(id, name, text, ActionBuilder::RightToolBar);
}

// Starts an entry for the function bar. Some texts occur twice, since the point cloud and the mesh
// functions for isolated parts, smoothing and simplifying share theirs, so only the id tells such
// entries apart. Equal texts in one context also share one translation.
Entry function(int id, const char* name, const char* text)
{
    return Entry(id, name, text, ActionBuilder::FunctionBar);
}

// Starts a scan control entry, which has no text of its own; whatever shows these actions must
// supply its own wording.
Entry scan(int id, const char* name)
{
    return Entry(id, name, "", ActionBuilder::ScanActions);
}

// Starts an unchecked toggle for a dock or bar. checkable() returns a reference to the temporary,
// but the function returns by value, so the entry is copied before the temporary ends.
Entry toggle(int id, const char* name)
{
    return Entry(id, name, "", ActionBuilder::Docks).checkable();
}

// The order of the rows is the order in which menuEntries() returns them. Rows of a submenu may
// stand between rows of its parent without disturbing it, because each row is matched by its own
// menu id: the two rows of ACTION_MENU_RECENT_PROJECTS stand amid the File rows, yet the File menu
// gets neither.
std::vector<ActionDef> buildTable()
{
    // Each text is the lookup key of its translation, so spaces and digits at its end count: "连接 "
    // with the space and "局部平滑1" with the digit must match the translation file exactly, and
    // changing one character loses the translation. QT_TRANSLATE_NOOP has to wrap the literal
    // directly so that lupdate can collect it. The setters of one row write different fields, so
    // their order in the chain does not matter.
    return {
        // Title-bar and import entries outside the menus.
        Entry(ACTION_FILE_HOME, "ACTION_FILE_HOME", QT_TRANSLATE_NOOP("MainActions", "首页")).icon(":/res/svg/icon_top_home.svg").topLeft(),

        // File menu.
        Entry(ACTION_MENU_FILE, "ACTION_MENU_FILE", QT_TRANSLATE_NOOP("MainActions", "文件")).sub(),
        Entry(ACTION_FILE_NEW_PROJECT, "ACTION_FILE_NEW_PROJECT", QT_TRANSLATE_NOOP("MainActions", "新建工程1"))
            .icon(":/res/svg/icon_top_add.svg", ":/res/svg/icon_top_add_disable.svg")
            .standard(QKeySequence::New)
            .hint("(Ctrl+N)")
            .topLeft()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_OPEN_PROJECT, "ACTION_FILE_OPEN_PROJECT", QT_TRANSLATE_NOOP("MainActions", "打开工程"))
            .icon(":/res/svg/icon_top_open.svg", ":/res/svg/icon_top_open_disable.svg")
            .standard(QKeySequence::Open)
            .hint("(Ctrl+O)")
            .topLeft()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_OPEN_FOLDER, "ACTION_FILE_OPEN_FOLDER", QT_TRANSLATE_NOOP("MainActions", "打开所在文件夹")).in(ACTION_MENU_FILE),
        Entry(ACTION_MENU_RECENT_PROJECTS, "ACTION_MENU_RECENT_PROJECTS", QT_TRANSLATE_NOOP("MainActions", "打开最近工程"))
            .sub()
            .separator()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_RECENT_EMPTY, "ACTION_FILE_RECENT_EMPTY", QT_TRANSLATE_NOOP("MainActions", "无记录"))
            .disabled()
            .separator()
            .in(ACTION_MENU_RECENT_PROJECTS),
        Entry(ACTION_FILE_CLEAR_RECENT, "ACTION_FILE_CLEAR_RECENT", QT_TRANSLATE_NOOP("MainActions", "清空历史记录"))
            .icon(kLogo)
            .in(ACTION_MENU_RECENT_PROJECTS),
        Entry(ACTION_FILE_SAVE_PROJECT, "ACTION_FILE_SAVE_PROJECT", QT_TRANSLATE_NOOP("MainActions", "保存工程"))
            .icon(":/res/svg/icon_top_save.svg", ":/res/svg/icon_top_save_disable.svg")
            .standard(QKeySequence::Save)
            .in(ACTION_MENU_FILE),
        // The companion's imports: over the network or by USB.
        Entry(ACTION_MENU_QUENDA_IMPORT, "ACTION_MENU_QUENDA_IMPORT", QT_TRANSLATE_NOOP("MainActions", "QUENDA导入"))
            .sub()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_QUENDA_WIRELESS_IMPORT, "ACTION_FILE_QUENDA_WIRELESS_IMPORT", QT_TRANSLATE_NOOP("MainActions", "无线导入"))
            .icon(kLogo)
            .in(ACTION_MENU_QUENDA_IMPORT),
        Entry(ACTION_FILE_QUENDA_WIRED_IMPORT, "ACTION_FILE_QUENDA_WIRED_IMPORT", QT_TRANSLATE_NOOP("MainActions", "有线导入"))
            .icon(kLogo)
            .in(ACTION_MENU_QUENDA_IMPORT),
        // The phone application's project over the network.
        Entry(ACTION_FILE_PHONE_IMPORT, "ACTION_FILE_PHONE_IMPORT", QT_TRANSLATE_NOOP("MainActions", "手机导入"))
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_IMPORT_MODEL, "ACTION_FILE_IMPORT_MODEL", QT_TRANSLATE_NOOP("MainActions", "导入模型"))
            .standard(QKeySequence::Italic)
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_SAVE_SCAN_SETTINGS, "ACTION_FILE_SAVE_SCAN_SETTINGS", QT_TRANSLATE_NOOP("MainActions", "保存扫描设置参数"))
            .disabled()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_IMPORT_SCAN_SETTINGS, "ACTION_FILE_IMPORT_SCAN_SETTINGS", QT_TRANSLATE_NOOP("MainActions", "导入扫描设置参数"))
            .disabled()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_SETTINGS, "ACTION_FILE_SETTINGS", QT_TRANSLATE_NOOP("MainActions", "配置"))
            .icon(":/res/svg/icon_top_setting_normal.svg")
            .role(QAction::PreferencesRole)
            .separator()
            .in(ACTION_MENU_FILE),
        Entry(ACTION_FILE_EXIT, "ACTION_FILE_EXIT", QT_TRANSLATE_NOOP("MainActions", "退出")).role(QAction::QuitRole).in(ACTION_MENU_FILE),

        // Display menu.
        Entry(ACTION_MENU_DISPLAY, "ACTION_MENU_DISPLAY", QT_TRANSLATE_NOOP("MainActions", "显示")).sub(),
        Entry(ACTION_VIEW_FIT, "ACTION_VIEW_FIT", QT_TRANSLATE_NOOP("MainActions", "缩放至视图大小")).icon(kLogo).keys("Ctrl+D").in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_HOME, "ACTION_VIEW_HOME", QT_TRANSLATE_NOOP("MainActions", "初始姿态")).icon(kLogo).separator().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_PERSPECTIVE, "ACTION_VIEW_PERSPECTIVE", QT_TRANSLATE_NOOP("MainActions", "透视图"))
            .checkable(true)
            .group(ACTION_VIEW_PERSPECTIVE)
            .in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_ORTHOGRAPHIC, "ACTION_VIEW_ORTHOGRAPHIC", QT_TRANSLATE_NOOP("MainActions", "正交视图"))
            .checkable()
            .group(ACTION_VIEW_PERSPECTIVE)
            .separator()
            .in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_BOUNDING_BOX, "ACTION_VIEW_BOUNDING_BOX", QT_TRANSLATE_NOOP("MainActions", "显示包围盒")).checkable().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_TRACKBALL, "ACTION_VIEW_TRACKBALL", QT_TRANSLATE_NOOP("MainActions", "显示轨迹球")).checkable().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_GRID, "ACTION_VIEW_GRID", QT_TRANSLATE_NOOP("MainActions", "网格可见")).checkable().separator().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_VIEW_CAMERA_POSES, "ACTION_VIEW_CAMERA_POSES", QT_TRANSLATE_NOOP("MainActions", "显示拍照位置"))
            .checkable(true)
            .separator()
            .in(ACTION_MENU_DISPLAY),
        Entry(ACTION_MENU_BACK_FACE, "ACTION_MENU_BACK_FACE", QT_TRANSLATE_NOOP("MainActions", "模型背面显示")).sub().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_BACK_FACE_BLACK, "ACTION_BACK_FACE_BLACK", QT_TRANSLATE_NOOP("MainActions", "黑色"))
            .checkable(true)
            .group(ACTION_BACK_FACE_BLACK)
            .icon(kLogo)
            .in(ACTION_MENU_BACK_FACE),
        Entry(ACTION_BACK_FACE_TRANSPARENT, "ACTION_BACK_FACE_TRANSPARENT", QT_TRANSLATE_NOOP("MainActions", "透明色"))
            .checkable()
            .group(ACTION_BACK_FACE_BLACK)
            .in(ACTION_MENU_BACK_FACE),
        Entry(ACTION_MENU_RENDER_MODE, "ACTION_MENU_RENDER_MODE", QT_TRANSLATE_NOOP("MainActions", "模型渲染模式")).sub().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_RENDER_FACETS, "ACTION_RENDER_FACETS", QT_TRANSLATE_NOOP("MainActions", "面片渲染"))
            .checkable(true)
            .group(ACTION_RENDER_FACETS)
            .icon(kLogo)
            .in(ACTION_MENU_RENDER_MODE),
        Entry(ACTION_RENDER_WIREFRAME, "ACTION_RENDER_WIREFRAME", QT_TRANSLATE_NOOP("MainActions", "线框渲染"))
            .checkable()
            .group(ACTION_RENDER_FACETS)
            .in(ACTION_MENU_RENDER_MODE),
        Entry(ACTION_RENDER_FACETS_WIREFRAME, "ACTION_RENDER_FACETS_WIREFRAME", QT_TRANSLATE_NOOP("MainActions", "面片线框渲染"))
            .checkable()
            .group(ACTION_RENDER_FACETS)
            .in(ACTION_MENU_RENDER_MODE),
        Entry(ACTION_MODEL_MATERIAL, "ACTION_MODEL_MATERIAL", QT_TRANSLATE_NOOP("MainActions", "模型材质属性")).in(ACTION_MENU_DISPLAY),
        Entry(ACTION_PENETRATE_SELECT, "ACTION_PENETRATE_SELECT", QT_TRANSLATE_NOOP("MainActions", "启用穿透选择")).checkable().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_MENU_SCREENSHOT, "ACTION_MENU_SCREENSHOT", QT_TRANSLATE_NOOP("MainActions", "截图")).sub().separator().in(ACTION_MENU_DISPLAY),
        Entry(ACTION_SCREENSHOT_FULL, "ACTION_SCREENSHOT_FULL", QT_TRANSLATE_NOOP("MainActions", "全屏"))
            .icon(kLogo)
            .keys("Ctrl+Shift+A")
            .in(ACTION_MENU_SCREENSHOT),
        Entry(ACTION_SCREENSHOT_MODEL, "ACTION_SCREENSHOT_MODEL", QT_TRANSLATE_NOOP("MainActions", "仅模型"))
            .icon(kLogo)
            .keys("Ctrl+Shift+M")
            .in(ACTION_MENU_SCREENSHOT),
        Entry(ACTION_VIEW_LIGHT, "ACTION_VIEW_LIGHT", QT_TRANSLATE_NOOP("MainActions", "光源")).checkable().keys("Ctrl+L").separator().in(ACTION_MENU_DISPLAY),

        // Accessories menu.
        Entry(ACTION_MENU_ACCESSORIES, "ACTION_MENU_ACCESSORIES", QT_TRANSLATE_NOOP("MainActions", "配件")).sub(),
        Entry(ACTION_MENU_TABLE, "ACTION_MENU_TABLE", QT_TRANSLATE_NOOP("MainActions", "双轴转台")).sub().icon(kLogo).checkable().in(ACTION_MENU_ACCESSORIES),
        Entry(ACTION_TABLE_CONNECT, "ACTION_TABLE_CONNECT", QT_TRANSLATE_NOOP("MainActions", "连接 ")).icon(kLogo).in(ACTION_MENU_TABLE),
        Entry(ACTION_TABLE_SET, "ACTION_TABLE_SET", QT_TRANSLATE_NOOP("MainActions", "设置")).disabled().in(ACTION_MENU_TABLE),
        Entry(ACTION_TABLE_HELP, "ACTION_TABLE_HELP", QT_TRANSLATE_NOOP("MainActions", "查看使用教程")).in(ACTION_MENU_TABLE),
        Entry(ACTION_MENU_STABILIZER, "ACTION_MENU_STABILIZER", QT_TRANSLATE_NOOP("MainActions", "手持稳定器"))
            .sub()
            .icon(kLogo)
            .in(ACTION_MENU_ACCESSORIES),
        Entry(ACTION_STABILIZER_CONNECT, "ACTION_STABILIZER_CONNECT", QT_TRANSLATE_NOOP("MainActions", "连接 ")).icon(kLogo).in(ACTION_MENU_STABILIZER),
        Entry(ACTION_MENU_HUMAN_TABLE, "ACTION_MENU_HUMAN_TABLE", QT_TRANSLATE_NOOP("MainActions", "大转台"))
            .sub()
            .icon(kLogo)
            .checkable()
            .in(ACTION_MENU_ACCESSORIES),
        Entry(ACTION_HUMAN_TABLE_CONNECT, "ACTION_HUMAN_TABLE_CONNECT", QT_TRANSLATE_NOOP("MainActions", "连接 ")).icon(kLogo).in(ACTION_MENU_HUMAN_TABLE),
        Entry(ACTION_HUMAN_TABLE_SET, "ACTION_HUMAN_TABLE_SET", QT_TRANSLATE_NOOP("MainActions", "设置")).disabled().in(ACTION_MENU_HUMAN_TABLE),

        // Help menu.
        Entry(ACTION_MENU_HELP, "ACTION_MENU_HELP", QT_TRANSLATE_NOOP("MainActions", "帮助")).sub(),
        Entry(ACTION_HELP_USER_MANUAL, "ACTION_HELP_USER_MANUAL", QT_TRANSLATE_NOOP("MainActions", "用户手册")).icon(kLogo).in(ACTION_MENU_HELP),
        Entry(ACTION_HELP_VIDEO, "ACTION_HELP_VIDEO", QT_TRANSLATE_NOOP("MainActions", "视频教学")).onlyForeign().in(ACTION_MENU_HELP),
        Entry(ACTION_MENU_FIRST_USE, "ACTION_MENU_FIRST_USE", QT_TRANSLATE_NOOP("MainActions", "首次使用教程")).sub().separator().in(ACTION_MENU_HELP),
        Entry(ACTION_HELP_SUPPORT, "ACTION_HELP_SUPPORT", QT_TRANSLATE_NOOP("MainActions", "在线支持")).in(ACTION_MENU_HELP),
        Entry(ACTION_HELP_FEEDBACK, "ACTION_HELP_FEEDBACK", QT_TRANSLATE_NOOP("MainActions", "问题反馈"))
            .icon(":/res/svg/icon_start_feedback_normal.svg")
            .separator()
            .in(ACTION_MENU_HELP),
        Entry(ACTION_HELP_FORUM, "ACTION_HELP_FORUM", QT_TRANSLATE_NOOP("MainActions", "官方论坛")).in(ACTION_MENU_HELP),
        Entry(ACTION_HELP_ABOUT, "ACTION_HELP_ABOUT", QT_TRANSLATE_NOOP("MainActions", "关于 Nalo Scan")).role(QAction::AboutRole).in(ACTION_MENU_HELP),

        // Right tool bar, in its order.
        tool(ACTION_SELECT_MOVE, "ACTION_SELECT_MOVE", QT_TRANSLATE_NOOP("MainActions", "移动选择"))
            .icon(":/res/svg/icon_toolbar_move_normal.svg", ":/res/svg/icon_toolbar_move_disable.svg")
            .keys("V")
            .hint("(V)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_SELECT_RECT, "ACTION_SELECT_RECT", QT_TRANSLATE_NOOP("MainActions", "矩形选择"))
            .icon(":/res/svg/icon_toolbar_rectangle_normal.svg", ":/res/svg/icon_toolbar_rectangle_disable.svg")
            .keys("M")
            .hint("(M)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_SELECT_POLYGON, "ACTION_SELECT_POLYGON", QT_TRANSLATE_NOOP("MainActions", "多边形选择"))
            .icon(":/res/svg/icon_toolbar_polygonal_normal.svg", ":/res/svg/icon_toolbar_polygonal_disable.svg")
            .keys("L")
            .hint("(L)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_SELECT_LASSO, "ACTION_SELECT_LASSO", QT_TRANSLATE_NOOP("MainActions", "套索选择"))
            .icon(":/res/svg/icon_toolbar_lasso_normal.svg", ":/res/svg/icon_toolbar_lasso_disable.svg")
            .keys("U")
            .hint("(U)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_SELECT_CONNECTED, "ACTION_SELECT_CONNECTED", QT_TRANSLATE_NOOP("MainActions", "连通域选择"))
            .icon(":/res/svg/icon_toolsbar_domain_normal.svg", ":/res/svg/icon_toolsbar_domain_disable.svg")
            .keys("B")
            .hint("(B)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_EDIT_CROP, "ACTION_EDIT_CROP", QT_TRANSLATE_NOOP("MainActions", "裁剪"))
            .icon(":/res/svg/icon_toolbar_cut_normal.svg", ":/res/svg/icon_toolbar_cut_disable.svg")
            .keys("C")
            .hint("(C)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button(),
        tool(ACTION_SELECT_INVERT, "ACTION_SELECT_INVERT", QT_TRANSLATE_NOOP("MainActions", "反选"))
            .icon(":/res/svg/icon_toolbar_reverse_normal.svg", ":/res/svg/icon_toolbar_reverse_disable.svg")
            .keys("Ctrl+Shift+I")
            .hint("(Ctrl+Shift+I)")
            .disabled()
            .button(),
        tool(ACTION_EDIT_DELETE, "ACTION_EDIT_DELETE", QT_TRANSLATE_NOOP("MainActions", "删除"))
            .icon(":/res/svg/icon_toolbar_delete_normal.svg", ":/res/svg/icon_toolbar_delete_disable.svg")
            .keys("Del|Backspace")
            .hint("(Delete/BackSpace)")
            .disabled()
            .button()
            .separator(),
        tool(ACTION_SELECT_ALL, "ACTION_SELECT_ALL", QT_TRANSLATE_NOOP("MainActions", "全选"))
            .icon(":/res/svg/icon_toolbar_all_normal.svg", ":/res/svg/icon_toolbar_all_disable.svg")
            .keys("Ctrl+A")
            .hint("(Ctrl+A)")
            .disabled(),
        tool(ACTION_SELECT_PENETRATE, "ACTION_SELECT_PENETRATE", QT_TRANSLATE_NOOP("MainActions", "穿透选择"))
            .icon(":/res/svg/icon_toolbar_cross_normal.svg", ":/res/svg/icon_toolbar_cross_disable.svg")
            .keys("Ctrl+Shift+T")
            .hint("(Ctrl+Shift+T)")
            .checkable()
            .button(),
        tool(ACTION_EDIT_SMOOTH_PEN, "ACTION_EDIT_SMOOTH_PEN", QT_TRANSLATE_NOOP("MainActions", "局部平滑1"))
            .icon(":/res/svg/icon_toolbar_smooth_normal.svg", ":/res/svg/icon_toolbar_smooth_disable.svg")
            .keys("S")
            .hint("(S)")
            .checkable()
            .group(ACTION_SELECT_MOVE)
            .button()
            .separator(),
        tool(ACTION_EDIT_UNDO, "ACTION_EDIT_UNDO", QT_TRANSLATE_NOOP("MainActions", "撤销"))
            .icon(":/res/svg/icon_toolbar_undo_normal.svg", ":/res/svg/icon_toolbar_undo_disable.svg")
            .keys("Ctrl+Z")
            .hint("(Ctrl+Z)")
            .disabled()
            .button(),
        tool(ACTION_EDIT_REDO, "ACTION_EDIT_REDO", QT_TRANSLATE_NOOP("MainActions", "重做"))
            .icon(":/res/svg/icon_toolbar_recovery_normal.svg", ":/res/svg/icon_toolbar_recovery_disable.svg")
            .keys("Ctrl+Y")
            .hint("(Ctrl+Y)")
            .disabled()
            .button(),

        // Function bar: the sixteen functions of one exclusive group, then
        // the export entries and the design application.
        function(ACTION_FUNC_SCAN, "ACTION_FUNC_SCAN", QT_TRANSLATE_NOOP("MainActions", "扫描")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_GLOBAL_MARKERS, "ACTION_FUNC_GLOBAL_MARKERS", QT_TRANSLATE_NOOP("MainActions", "全局标记点库")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_QUICK_EDIT, "ACTION_FUNC_QUICK_EDIT", QT_TRANSLATE_NOOP("MainActions", "一键处理")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_PC_FUSION, "ACTION_FUNC_PC_FUSION", QT_TRANSLATE_NOOP("MainActions", "点云融合")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_PC_ISOLATED, "ACTION_FUNC_PC_ISOLATED", QT_TRANSLATE_NOOP("MainActions", "孤立项")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_PC_OVERLAP, "ACTION_FUNC_PC_OVERLAP", QT_TRANSLATE_NOOP("MainActions", "重叠检测 1")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_PC_SMOOTH, "ACTION_FUNC_PC_SMOOTH", QT_TRANSLATE_NOOP("MainActions", "平滑")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_PC_SIMPLIFY, "ACTION_FUNC_PC_SIMPLIFY", QT_TRANSLATE_NOOP("MainActions", "简化")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESHING, "ACTION_FUNC_MESHING", QT_TRANSLATE_NOOP("MainActions", "构网")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESH_ISOLATED, "ACTION_FUNC_MESH_ISOLATED", QT_TRANSLATE_NOOP("MainActions", "孤立项")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESH_FILL_HOLES, "ACTION_FUNC_MESH_FILL_HOLES", QT_TRANSLATE_NOOP("MainActions", "手动补洞")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESH_SMOOTH, "ACTION_FUNC_MESH_SMOOTH", QT_TRANSLATE_NOOP("MainActions", "平滑")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESH_SHARPEN, "ACTION_FUNC_MESH_SHARPEN", QT_TRANSLATE_NOOP("MainActions", "锐化")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MESH_SIMPLIFY, "ACTION_FUNC_MESH_SIMPLIFY", QT_TRANSLATE_NOOP("MainActions", "简化")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_TEXTURE, "ACTION_FUNC_TEXTURE", QT_TRANSLATE_NOOP("MainActions", "纹理贴图")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_MERGE, "ACTION_FUNC_MERGE", QT_TRANSLATE_NOOP("MainActions", "合并模型")).checkable().group(ACTION_FUNC_SCAN),
        function(ACTION_FUNC_EXPORT, "ACTION_FUNC_EXPORT", QT_TRANSLATE_NOOP("MainActions", "导出模型")),
        function(ACTION_FUNC_EXPORT_ALL, "ACTION_FUNC_EXPORT_ALL", QT_TRANSLATE_NOOP("MainActions", "全部模型")),
        function(ACTION_FUNC_EXPORT_POINT_CLOUD, "ACTION_FUNC_EXPORT_POINT_CLOUD", QT_TRANSLATE_NOOP("MainActions", "点云模型")),
        function(ACTION_FUNC_EXPORT_MESH, "ACTION_FUNC_EXPORT_MESH", QT_TRANSLATE_NOOP("MainActions", "网格模型")),
        function(ACTION_FUNC_EXPORT_TEXTURED, "ACTION_FUNC_EXPORT_TEXTURED", QT_TRANSLATE_NOOP("MainActions", "贴图模型")),
        function(ACTION_FUNC_DESIGN, "ACTION_FUNC_DESIGN", "Nalo Design").untranslated(),

        // Scan control: no texts; Space and Esc work anywhere in the window.
        scan(ACTION_SCAN_PREVIEW, "ACTION_SCAN_PREVIEW").checkable(),
        scan(ACTION_SCAN_START, "ACTION_SCAN_START").checkable().keys("Space").onWindow(),
        scan(ACTION_SCAN_END, "ACTION_SCAN_END").checkable(),
        scan(ACTION_SCAN_CANCEL, "ACTION_SCAN_CANCEL").checkable().keys("Esc").onWindow(),
        scan(ACTION_SCAN_CONTINUE, "ACTION_SCAN_CONTINUE").checkable(),
        scan(ACTION_SCAN_SWITCH, "ACTION_SCAN_SWITCH"),

        // Toggle-view actions (1001 is never registered).
        toggle(ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW, "ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW"),
        toggle(ACTION_TOGGLEVIEW_DISTANCESTATUS, "ACTION_TOGGLEVIEW_DISTANCESTATUS"),
        toggle(ACTION_TOGGLEVIEW_PROJECT_PANEL, "ACTION_TOGGLEVIEW_PROJECT_PANEL"),
        toggle(ACTION_TOGGLEVIEW_SCAN_PANEL, "ACTION_TOGGLEVIEW_SCAN_PANEL"),
        toggle(ACTION_TOGGLEVIEW_EDIT_PANEL, "ACTION_TOGGLEVIEW_EDIT_PANEL"),
        toggle(ACTION_TOGGLEVIEW_ALIGN_PANEL, "ACTION_TOGGLEVIEW_ALIGN_PANEL"),
        toggle(ACTION_TOGGLEVIEW_TOOLBAR, "ACTION_TOGGLEVIEW_TOOLBAR"),
        toggle(ACTION_TOGGLEVIEW_FUNCTIONBAR, "ACTION_TOGGLEVIEW_FUNCTIONBAR"),
    };
}

} // namespace

// The table is built at the first call, which avoids depending on the order in which static
// objects of other source files are initialised; C++ also guarantees that simultaneous first calls
// build it once. It is constant and never grows, so pointers to its rows stay valid until the
// program ends.
const std::vector<ActionDef>& mainActionTable()
{
    static const std::vector<ActionDef> table = buildTable();
    return table;
}

// Searches from the top, so the first row would win if an id were used twice. Returns null for an
// id without a row, which callers must check; the pointer belongs to the table and must not be
// deleted.
const ActionDef* findActionDef(int id)
{
    for (const ActionDef& def : mainActionTable()) {
        if (def.id == id) {
            return &def;
        }
    }
    return nullptr;
}

// Returns the identifier's spelling for an id, or an empty string for an unknown one.
QString actionName(int id)
{
    // This id has a name but no row in the table, so the lookup below would give an empty string
    // for it.
    if (id == nlaction::ACTION_TOGGLEVIEW_RGBCAMERAVIEW) {
        return QStringLiteral("ACTION_TOGGLEVIEW_RGBCAMERAVIEW");
    }
    const ActionDef* def = findActionDef(id);
    return def ? QString::fromLatin1(def->name) : QString();
}

// Translates at each call and stores nothing, so after a language change the caller has to ask
// again and set the new text on its action.
QString actionText(const ActionDef& def)
{
    // Skips the translators altogether, so an installed translation cannot change a name such as
    // "Nalo Design".
    if (!def.translated) {
        return QString::fromUtf8(def.text);
    }
    // When no translator knows the text, Qt returns the source text itself, so a missing
    // translation shows as Chinese. Qt reads the source text as UTF-8, which the literals of the
    // table must therefore be.
    return QCoreApplication::translate("MainActions", def.text);
}

// Joins the translated text and the fixed hint with nothing in between: the undo entry gives
// "撤销(Ctrl+Z)" when shown in Chinese. An entry without a hint gives its text alone.
QString actionToolTip(const ActionDef& def)
{
    return actionText(def) + QString::fromLatin1(def.keyHint);
}

// Gives the shortcuts in the order in which an action should receive them, since Qt treats the
// first one of a list as the primary shortcut and shows that one in menus.
QList<QKeySequence> actionShortcuts(const ActionDef& def)
{
    QList<QKeySequence> keys;
    // A standard key takes precedence over the written text. Its list comes from the platform and
    // can hold several bindings or none.
    if (def.standardKey != QKeySequence::UnknownKey) {
        return QKeySequence::keyBindings(def.standardKey);
    }
    // Empty parts are skipped, so an entry without shortcut text gives an empty list and not a
    // list with one empty key sequence. "Del|Backspace" gives two parts, "Ctrl+Shift+I" one.
    const QStringList texts = QString::fromLatin1(def.shortcuts).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& text : texts) {
        // Portable text is read the same way under each system language, unlike native text, whose
        // key names may be translated. On macOS, Qt maps Ctrl in it to the Command key.
        keys.append(QKeySequence(text, QKeySequence::PortableText));
    }
    return keys;
}

// Returns only the direct children, in table order: ACTION_MENU_QUENDA_IMPORT gives the wireless
// import and then the wired one. To build nested menus, the caller asks again with the id of each
// returned entry that is itself a submenu. The pointers refer to the constant table and stay valid
// after the vector is gone.
std::vector<const ActionDef*> menuEntries(int menu)
{
    std::vector<const ActionDef*> entries;
    for (const ActionDef& def : mainActionTable()) {
        // Id 0 means no menu, so asking for it gives an empty list and not the entries that stand
        // outside the menus. The builder test leaves out rows that another part of the window
        // creates, even if they named a menu.
        if (def.menu == menu && def.builder == ActionBuilder::Menus && menu != 0) {
            entries.push_back(&def);
        }
    }
    return entries;
}

} // namespace nlmain
