/*
 * Works out from a plain set of facts about one table row which menu entries show and which are
 * enabled. menuState starts with everything hidden and disabled, sets what all nodes share,
 * returns early for node types 4 and 5, and passes types 2 and 3 to a rule function that changes
 * enabled flags but not visibility. No result is kept between calls, so the facts must be gathered
 * afresh whenever the menu opens.
 */
#include "ModelTableMenuRules.h"

#include <QtGlobal>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace modelmenu {

namespace {

// The text as a whole decimal integer; false for anything else.
bool decimalValue(const std::string& text, long long& value)
{
    // strtoll skips leading white space by itself, so this test is what refuses " 2".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+')) {
        return false;
    }
    // strtoll leaves errno alone on success, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // The end check refuses trailing text such as "2x" and a lone sign.
    return errno == 0 && end == text.c_str() + text.size();
}

// The order matters: the scan step grants exports first, then the document and project mode checks
// can only take entries away.
void applyScanRules(const Facts& f, State& s)
{
    const bool normalOrBatch = f.tableMode == 0 || f.tableMode == 1;
    if (normalOrBatch) {
        s[UndoAllEdits].enabled = true;
    }
    s[ContinueScan].enabled = f.scannerConnected;
    s[ExportAll].enabled = true;
    s[ExportPointCloud].enabled = false;
    s[ExportMesh].enabled = false;
    if (f.tableMode != 2 && f.tableMode != 3) {
        s[KeyframeEdit].enabled = true;
    }
    // Exports build up with the step: 2 gives the point cloud, 3 adds the mesh, 4 adds the
    // texture. Any other step also turns off ExportAll, and undo unless undoAvailable is set.
    switch (f.scanStep) {
    case 4:
        s[ExportTexture].enabled = true;
        s[ExportMesh].enabled = true;
        s[ExportPointCloud].enabled = true;
        break;
    case 3:
        s[ExportMesh].enabled = true;
        s[ExportPointCloud].enabled = true;
        break;
    case 2:
        s[ExportPointCloud].enabled = true;
        break;
    default:
        s[ExportAll].enabled = false;
        if (!f.undoAvailable) {
            s[UndoAllEdits].enabled = false;
        }
        break;
    }
    // An open document that is no scan document changes nothing here; without an open document
    // undo goes off.
    if (f.documentOpen && f.scanDocument) {
        if (!f.originCloud) {
            s[UndoAllEdits].enabled = false;
            s[KeyframeEdit].enabled = false;
            s[ContinueScan].enabled = false;
        }
        if (f.colourScan && f.cameraScanMode != 4) {
            s[ContinueScan].enabled = false;
        }
    } else if (!f.documentOpen) {
        s[UndoAllEdits].enabled = false;
    }
    // Text that is unreadable or no number leaves ContinueScan as the earlier rules set it.
    long long mode = 0;
    if (f.projectModeRead && decimalValue(f.projectMode, mode) && mode == 2) {
        s[ContinueScan].enabled = false;
    }
}

void applyModelRules(const Facts& f, State& s)
{
    s[UndoAllEdits].enabled = false;
    s[ExportPointCloud].enabled = f.pointCloudFile;
    s[ExportMesh].enabled = f.meshFile;
    s[ExportTexture].enabled = !f.textureFile.empty();
    // A texture file alone does not enable ExportAll.
    s[ExportAll].enabled = f.pointCloudFile || f.meshFile;
}

} // namespace

State menuState(const Facts& f)
{
    State s;
    if (!f.hasNode) {
        return s;
    }
    s.opens = true;
    s[Rename] = {true, true};
    s[Delete] = {true, true};
    // The export rows under "导出模型" always show; their enabled state is
    // the node kind's rules' (none for a kind without rules).
    for (Entry e : {ExportAll, ExportPointCloud, ExportMesh}) {
        s[e].visible = true;
    }
    // Enabled for every node, but visible just for types 4 and 5 below.
    s[MoveToLibrary].enabled = true;
    if (f.nodeType == 4 || f.nodeType == 5) {
        s[MoveToLibrary].visible = true;
        return s;
    }
    s[KeyframeEdit].visible = f.keyframeEditable;
    for (Entry e : {ExportModel, ContinueScan, UndoAllEdits, ExportTexture}) {
        s[e].visible = true;
    }
    s[ExportModel].enabled = true;
    if (f.nodeType == 2) {
        applyScanRules(f, s);
    } else if (f.nodeType == 3) {
        applyModelRules(f, s);
    }
    return s;
}

// Returns the untranslated key; the caller has to translate it in the "ModelInfoTableView"
// context.
const char* entryText(Entry entry)
{
    switch (entry) {
    case ExportModel:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "导出模型");
    case UndoAllEdits:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "撤销所有编辑");
    case KeyframeEdit:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "关键帧编辑");
    case ContinueScan:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "继续扫描");
    case Rename:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "重命名");
    case Delete:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "删除");
    case MoveToLibrary:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "移动到全局标记点库");
    case ExportAll:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "全部模型");
    case ExportPointCloud:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "点云模型");
    case ExportMesh:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "网格模型");
    case ExportTexture:
        return QT_TRANSLATE_NOOP("ModelInfoTableView", "贴图模型");
    default:
        return "";
    }
}

} // namespace modelmenu
