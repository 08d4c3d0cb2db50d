#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

// The model table's rules as plain functions: the model and its delegate
// gather the facts from the project store and the open documents, these
// decide.
namespace modeltable {

// Columns of the model table.
enum Column
{
    LeftMarginColumn = 0,
    BatchCheckColumn = 1,
    FeatureCheckColumn = 2,
    MarkerCheckColumn = 3,
    StatusColumn = 4,
    NameColumn = 5,
    KeyframeColumn = 6,
    FeatureColourColumn = 7,
    MarkerColourColumn = 8,
    MoreColumn = 9,
    RightMarginColumn = 10,
    GuidColumn = 11,
    NodeColumn = 12,
    NameVisibleColumn = 13,
    MarkerOrderColumn = 14,
    FeatureOrderColumn = 15,
    AlignableColumn = 16,
    ColumnCount = 17,
};

// Node kinds of the project store.
constexpr int ScanKind = 2;
constexpr int ModelKind = 3;

// Type status of a row (column 4): 0 none, 2 point cloud, 3 mesh, 5 a scan
// not fused yet, 6 a marker scan (kinds 4 and 5).
// scanStep: the scan's step (kinds 2, 4, 5); meshFlagRead/meshFlag: the
// model's mesh property (kind 3).
int typeStatus(bool hasNode, int kind, int scanStep, bool meshFlagRead, int meshFlag);

// Alignable (column 16). stored: what the store says (scan step 2 to 4, or
// a model's point-cloud file named); hasDocument/documentCloud/cloudPoints:
// the open document, whether it holds a point cloud and how many points.
// A scan document without a point cloud leaves the stored answer.
bool alignable(bool hasNode, int kind, bool stored, bool hasDocument, bool documentCloud, int cloudPoints);
bool scanStepAlignable(int scanStep);

// Facts about a row for the edit-action test.
struct RowFacts
{
    bool hasNode = false;
    int kind = 0;
    int status = 0;
    bool colourRead = false;   // scan colour flag read as a number
    long long colour = 0;      // its value
    int scanStep = -1;
    bool documentCanTexture = false;  // a model with an open document that can be textured
};

// Whether a row can take part in the edit action (701 to 712; other ids
// restrict nothing).
bool isUsableForAction(const RowFacts& row, int editAction);

// A row's name and type icon are drawn disabled in the alignment modes when
// the row cannot be aligned, and in batch mode when it is not usable.
bool drawnDisabled(bool alignable, int tableMode, bool usable);

// What a mouse press on a cell does: whether sigClicked goes out and
// whether the press is consumed (the view keeps its current row).
struct PressOutcome
{
    bool emitClicked = false;
    bool consumed = false;
};
PressOutcome modelPress(int tableMode, int column, bool usable, bool alignable);

// Where a cell's picture (or editor) goes inside the cell.
QRect contentRect(int column, const QRect& cell);

// The select-all box: the state after a press (0 none, 1 some, 2 all).
int nextSelectAllState(int state);

// Whether a column shows in a table mode. keyframeEditable: the current
// row's node is keyframe-editable (the keyframe column shows in modes 0 and
// 1 only then). Columns 11 to 16 never show.
bool isColumnVisible(int tableMode, int column, bool keyframeEditable);

// Whether a scan with this list of scan modes (comma-separated decimal
// numbers, property 0x30000012) allows keyframe editing: not when any entry
// is a line-scan mode (1 cross line, 2 single line, 3 parallel lines). An
// unreadable or empty list allows it.
bool keyframeEditable(const QString& scanModes);

// Alignment checks: the palette handed out in order (its first entry,
// transparent, is what an unchecked row holds), and the most rows each
// alignment takes.
constexpr int AlignPaletteSize = 10;
QColor alignPaletteColour(int entry);
constexpr int MaxFeatureChecks = 9;
constexpr int MaxMarkerChecks = 2;
// The first palette colour that no row holds (rows compare by name); an
// invalid colour when every entry is taken.
QColor firstFreeAlignColour(const QList<QColor>& held);
// The order a newly checked row gets when `checked` rows are checked
// already; 0 when the limit refuses it.
int nextAlignOrder(int checked, int limit);
// The feature orders after the row with order `cleared` lost its check:
// every order higher than it moves down by one; 0 (unchecked) stays.
std::vector<int> renumberedOrders(const std::vector<int>& orders, int cleared);

// The tri-state of a group of checks: 0 none, 2 when every row of the
// table counts, else 1.
int groupCheckState(int counted, int rowCount);

// What a rename in place does with the typed name.
enum class RenameDecision
{
    Drop,       // empty after trimming, unchanged or not a plain name: nothing shown
    Duplicate,  // a row bears the name (letter case ignored): the "name exists" dialog
    Accept,
};
RenameDecision checkRename(const QString& oldName, const QString& name, const QStringList& rowNames);

// Source text of the model table header's title/tooltip for a section, or
// null.
const char* headerTitle(int section);

} // namespace modeltable
