#pragma once

#include <string>

// The model table's row menu as a plain function of facts about the row's
// node: which entries show and which are enabled. The view gathers the
// facts when the menu opens and applies the answer.
namespace modelmenu {

// Entries of the row menu and of its export submenu.
enum Entry
{
    ExportModel = 0,  // "导出模型", holds the submenu
    UndoAllEdits,     // "撤销所有编辑"
    KeyframeEdit,     // "关键帧编辑"
    ContinueScan,     // "继续扫描"
    Rename,           // "重命名"
    Delete,           // "删除"
    MoveToLibrary,    // "移动到全局标记点库"
    ExportAll,        // "全部模型"
    ExportPointCloud, // "点云模型"
    ExportMesh,       // "网格模型"
    ExportTexture,    // "贴图模型"
    EntryCount,
};

// The first seven entries are rows of the menu, the last four rows of the
// export submenu.
constexpr int MenuRowCount = 7;
constexpr int ExportRowCount = 4;

struct Facts
{
    bool hasNode = false;
    int nodeType = 0;              // 2 scan, 3 model, 4 and 5 global-marker scans
    int tableMode = 0;             // nlPrj::ModelTableMode
    bool keyframeEditable = false; // the scan's mode list holds no line-scan mode
    // Scans.
    int scanStep = -1;
    bool undoAvailable = false;    // the project's undo group can undo or redo
    bool documentOpen = false;
    bool scanDocument = false;     // the open document is a scan document
    bool originCloud = false;      // ... holding an origin point cloud with points
    bool colourScan = false;       // the open document is a colour model
    int cameraScanMode = -1;       // the camera manager's scan mode
    bool scannerConnected = false;
    bool projectModeRead = false;  // property 0x30000024 could be read
    std::string projectMode;       // its text
    // Models.
    std::string textureFile;       // property 0x30000002, empty when unreadable
    bool pointCloudFile = false;
    bool meshFile = false;
};

struct EntryState
{
    bool visible = false;
    bool enabled = false;
};

struct State
{
    bool opens = false; // a row without a node opens no menu
    EntryState entries[EntryCount];

    const EntryState& operator[](Entry e) const { return entries[e]; }
    EntryState& operator[](Entry e) { return entries[e]; }
};

State menuState(const Facts& facts);

// The source text of an entry (context "ModelInfoTableView").
const char* entryText(Entry entry);

} // namespace modelmenu
