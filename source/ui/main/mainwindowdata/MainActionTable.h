#pragma once

#include "MainActionIds.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

namespace nlmain {

// Which part of the main window creates and registers an action.
enum class ActionBuilder
{
    Menus,        // the menu bar and the title-bar buttons
    RightToolBar, // undo/redo and the selection tools
    FunctionBar,  // the processing functions and the export entries
    ScanActions,  // the text-less scan-control actions
    Docks,        // toggle-view actions of docks, tool bars and the gauge
};

// One registered action as the main window creates it. Menus list their
// entries in table order; a sub-menu's own action is an entry of the menu
// that holds it (subMenu set) and its entries follow it.
struct ActionDef
{
    int id = 0;
    const char* name = "";         // enumerator name, as written in log lines
    const char* text = "";         // source text (context "MainActions"); empty: none
    bool translated = true;        // false: the text is shown as written
    const char* shortcuts = "";    // portable key texts, several joined by "|"
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey; // used when set
    const char* icon = "";         // normal icon; empty: none
    const char* disabledIcon = ""; // icon of the disabled mode; empty: none
    const char* keyHint = "";      // untranslated key hint appended to the tool tip
    bool checkable = false;
    bool checked = false;          // at start
    bool enabled = true;           // at start
    bool visible = true;           // at start
    bool hiddenInChinese = false;  // shown only when the language is not zh_CN
    int menu = 0;                  // id of the menu holding it; 0: in no menu
    bool subMenu = false;          // the action of a (sub-)menu
    bool separatorAfter = false;   // a separator follows it in its menu or tool bar
    int group = 0;                 // exclusive group, named by its first member; 0: none
    bool topLeftBar = false;       // also on the title bar's left tool bar
    bool onWindow = false;         // added to the window so its keys work everywhere
    bool barButton = false;        // has a button on the right tool bar
    QAction::MenuRole role = QAction::TextHeuristicRole;
    ActionBuilder builder = ActionBuilder::Menus;
};

// Every action id the main window registers, each once; 1001 is not among
// them. Menu entries are in menu order; the others grouped by builder.
const std::vector<ActionDef>& mainActionTable();

// The entry of id, or null when the id is never registered.
const ActionDef* findActionDef(int id);

// The enumerator name of any known id (1001 included); empty otherwise.
QString actionName(int id);

// The text in the current language (untranslated entries as written).
QString actionText(const ActionDef& def);

// The translated text followed by the key hint, e.g. "Move select(V)";
// the plain text when there is no hint.
QString actionToolTip(const ActionDef& def);

// The keys of the entry: its standard key when set, else its key texts.
QList<QKeySequence> actionShortcuts(const ActionDef& def);

// The entries a menu holds, in order (menu: a menu's id, e.g. 100).
std::vector<const ActionDef*> menuEntries(int menu);

} // namespace nlmain
