// The row menu's rules as a table over the facts about a row's node.
#include "ModelTableMenuRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace modelmenu;

// A fused scan, open with its origin cloud, scanner connected, normal mode.
Facts fusedScan()
{
    // Many cases start from these facts and change only one or two, so a change here shifts the
    // expected sets of all of them. Facts not set, such as undoAvailable and projectModeRead, keep
    // their defaults.
    Facts f;
    f.hasNode = true;
    f.nodeType = 2;
    f.keyframeEditable = true;
    f.scanStep = 2;
    f.documentOpen = true;
    f.scanDocument = true;
    f.originCloud = true;
    f.scannerConnected = true;
    return f;
}

// No scan step, open document or scanner is set here, so the export entries expected for these
// rows follow from the three file arguments alone.
Facts importedModel(bool cloud, bool mesh, const char* texture)
{
    Facts f;
    f.hasNode = true;
    f.nodeType = 3;
    f.keyframeEditable = true;
    f.pointCloudFile = cloud;
    f.meshFile = mesh;
    f.textureFile = texture;
    return f;
}

// With visible true this gives the entries shown; with false, those both shown and enabled. An
// entry that is enabled but hidden therefore lands in neither set and cannot fail a comparison.
std::set<Entry> where(const State& s, bool visible)
{
    std::set<Entry> out;
    // Counting up and casting back needs the Entry values to run from 0 to EntryCount without
    // gaps.
    for (int e = 0; e < EntryCount; ++e) {
        if (visible ? s.entries[e].visible : s.entries[e].visible && s.entries[e].enabled) {
            out.insert(static_cast<Entry>(e));
        }
    }
    return out;
}

struct Case
{
    const char* name;
    Facts facts;
    std::set<Entry> shown;
    std::set<Entry> enabled; // among the shown ones
};

// MoveToLibrary is left out on purpose: the comparison is for equality, so a scan or imported row
// that showed it would fail.
const std::set<Entry> kScanRows = {ExportModel, UndoAllEdits, KeyframeEdit, ContinueScan, Rename, Delete,
                                   ExportAll,   ExportPointCloud, ExportMesh, ExportTexture};

// Within a block one Facts is changed step by step. push_back stores a copy, so earlier cases keep
// their values, but later ones inherit every change made above them.
std::vector<Case> cases()
{
    std::vector<Case> c;
    {
        Facts f;
        f.hasNode = true;
        f.nodeType = 5;
        c.push_back({"global-marker scan", f, {Rename, Delete, MoveToLibrary, ExportAll, ExportPointCloud, ExportMesh},
                     {Rename, Delete, MoveToLibrary}});
        f.nodeType = 4;
        c.push_back({"global-marker set", f, {Rename, Delete, MoveToLibrary, ExportAll, ExportPointCloud, ExportMesh},
                     {Rename, Delete, MoveToLibrary}});
    }
    c.push_back({"fused scan", fusedScan(), kScanRows,
                 {ExportModel, ExportAll, ExportPointCloud, UndoAllEdits, KeyframeEdit, ContinueScan, Rename,
                  Delete}});
    {
        Facts f = fusedScan();
        // This fact hides the entry altogether, whereas the other cases built on the fused scan
        // only disable entries and leave them shown.
        f.keyframeEditable = false;
        std::set<Entry> shown = kScanRows;
        shown.erase(KeyframeEdit);
        c.push_back({"line-scan modes", f, shown,
                     {ExportModel, ExportAll, ExportPointCloud, UndoAllEdits, ContinueScan, Rename, Delete}});
    }
    {
        Facts f = fusedScan();
        // At step 1 no export of files is enabled, and undo needs undoAvailable; at step 2 undo
        // was enabled without it.
        f.scanStep = 1;
        c.push_back({"frames only, no undo history", f, kScanRows,
                     {ExportModel, KeyframeEdit, ContinueScan, Rename, Delete}});
        f.undoAvailable = true;
        c.push_back({"frames only, undo history", f, kScanRows,
                     {ExportModel, UndoAllEdits, KeyframeEdit, ContinueScan, Rename, Delete}});
    }
    {
        Facts f = fusedScan();
        f.scanStep = 4;
        f.documentOpen = false;
        f.scanDocument = false;
        f.originCloud = false;
        c.push_back({"textured scan, closed", f, kScanRows,
                     {ExportModel, ExportAll, ExportPointCloud, ExportMesh, ExportTexture, KeyframeEdit,
                      ContinueScan, Rename, Delete}});
        // Still closed from the case above. Going from step 4 to step 3 takes away only
        // ExportTexture, and table mode 1 changes nothing else.
        f.scanStep = 3;
        f.tableMode = 1;
        c.push_back({"meshed scan, closed, batch mode", f, kScanRows,
                     {ExportModel, ExportAll, ExportPointCloud, ExportMesh, KeyframeEdit, ContinueScan, Rename,
                      Delete}});
    }
    {
        Facts f = fusedScan();
        // The document stays open here, and that matters: undo, keyframe editing and continuing
        // are all refused, while the closed scans above still allow the last two.
        f.originCloud = false;
        c.push_back({"open without origin cloud", f, kScanRows,
                     {ExportModel, ExportAll, ExportPointCloud, Rename, Delete}});
    }
    for (int mode : {0, 1, 4}) {
        Facts f = fusedScan();
        f.colourScan = true;
        f.cameraScanMode = mode;
        std::set<Entry> on = {ExportModel, ExportAll, ExportPointCloud, UndoAllEdits, KeyframeEdit, Rename, Delete};
        if (mode == 4) {
            on.insert(ContinueScan);
        }
        c.push_back({"colour scan", f, kScanRows, on});
    }
    {
        Facts f = fusedScan();
        f.scannerConnected = false;
        c.push_back({"no scanner", f, kScanRows,
                     {ExportModel, ExportAll, ExportPointCloud, UndoAllEdits, KeyframeEdit, Rename, Delete}});
    }
    // "2" and "02" both read as 2 and drop ContinueScan. " 2" and "2x" keep it, so a lenient parse
    // that skips blanks or stops at the first letter would fail here.
    for (const char* text : {"2", "02", " 2", "2x", "", "1"}) {
        Facts f = fusedScan();
        f.projectModeRead = true;
        f.projectMode = text;
        std::set<Entry> on = {ExportModel, ExportAll, ExportPointCloud, UndoAllEdits, KeyframeEdit, Rename, Delete};
        // Only a whole decimal 2 refuses continuing.
        if (std::string(text) != "2" && std::string(text) != "02") {
            on.insert(ContinueScan);
        }
        c.push_back({"project mode", f, kScanRows, on});
    }
    c.push_back({"imported point cloud", importedModel(true, false, ""), kScanRows,
                 {ExportModel, ExportAll, ExportPointCloud, Rename, Delete}});
    c.push_back({"textured mesh model", importedModel(false, true, "model_mesh_text.ply"), kScanRows,
                 {ExportModel, ExportAll, ExportMesh, ExportTexture, Rename, Delete}});
    c.push_back({"model without files", importedModel(false, false, ""), kScanRows, {ExportModel, Rename, Delete}});
    return c;
}

TEST(ModelTableMenuRules, EntriesShownAndEnabled)
{
    // Cases made in a loop share one name, so the messages add the project mode, and the second
    // also the camera mode, to tell them apart.
    for (const Case& c : cases()) {
        const State s = menuState(c.facts);
        EXPECT_TRUE(s.opens) << c.name;
        EXPECT_EQ(where(s, true), c.shown) << c.name << " " << c.facts.projectMode;
        EXPECT_EQ(where(s, false), c.enabled) << c.name << " " << c.facts.projectMode << " " << c.facts.cameraScanMode;
    }
}

TEST(ModelTableMenuRules, AlignModesAndMissingNode)
{
    // The delegate opens no menu in the align modes; were it asked, undo
    // and keyframe editing stay off there.
    Facts f = fusedScan();
    // Only the table mode differs from the fused scan, where both entries checked as off are
    // enabled.
    f.tableMode = 2;
    const State s = menuState(f);
    EXPECT_FALSE(s[UndoAllEdits].enabled);
    EXPECT_FALSE(s[KeyframeEdit].enabled);
    EXPECT_TRUE(s[ContinueScan].enabled);

    const State none = menuState(Facts());
    EXPECT_FALSE(none.opens);
    EXPECT_TRUE(where(none, true).empty());
}

} // namespace
