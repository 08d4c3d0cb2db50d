/*
 * Shows a project's models as a table and turns clicks, renames and selection changes into model
 * writes and signals. The delegate reports clicks to slotItemClicked, which picks a handler by
 * column; handlers write check cells, and the resulting dataChanged brings control to
 * slotModelDataChanged, where orders are renumbered and group check states recomputed. The table
 * mode decides which columns show, whether rows can be selected and which check state is kept up
 * to date. initModelView must run after a model is set, because the column setup and the model
 * connections are made there.
 */
#include "ModelInfoTableView.h"

#include "AppContext.h"
#include "BuildInfo.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "GuideTip.h"
#include "ModelInfoDelegate.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelInfoModel.h"
#include "ModelTableRules.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlMessageBox.h"
#include "NlToast.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace modeltable;

namespace {

constexpr int kRowHeight = 60;

// The keyframe tip is offered once per program run.
bool g_keyframeTipPending = true;

nlPrj::ModelInfo recordOf(const QAbstractItemModel* model, int row)
{
    // An out-of-range row yields an empty record instead of an error, so callers can pass
    // currentIndex().row() directly even when nothing is current and it is -1.
    if (model == nullptr || row < 0 || row >= model->rowCount()) {
        return nlPrj::ModelInfo();
    }
    return model->index(row, 0).data(Qt::UserRole).value<nlPrj::ModelInfo>();
}

std::shared_ptr<nl::ProjectNode> nodeOf(const nlPrj::ModelInfo& record)
{
    // The cast is not checked at run time: record.node must really hold a ProjectNode. An empty
    // pointer stays empty.
    return std::static_pointer_cast<nl::ProjectNode>(record.node);
}

int textWidth(const QString& text, int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).boundingRect(text).width();
}

} // namespace

ModelInfoTableView::ModelInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("modelInfoTableView"));
    // The state and mode signals may be connected queued.
    qRegisterMetaType<Qt::CheckState>("Qt::CheckState");
    qRegisterMetaType<nlPrj::ModelTableMode>("nlPrj::ModelTableMode");
    // The order matters: initView creates the delegate and header, and the menus create their
    // actions, before initConnections connects to them.
    initView();
    initContextMenu();
    initExportMenu();
    initConnections();
    retranslateUi();
}

ModelInfoTableView::~ModelInfoTableView() = default;

void ModelInfoTableView::resetKeyframeTipPending()
{
    g_keyframeTipPending = true;
}

void ModelInfoTableView::initView()
{
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    // Qt opens no editor by itself; slotItemDoubleClicked calls edit() explicitly, which lets it
    // refuse rows that are not current.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new ModelInfoDelegate(this);
    setItemDelegate(m_delegate);
    m_header = new ModelInfoHorizontalHeader(this);
    m_header->setObjectName(QStringLiteral("ModelInfoHorizHeader"));
    setHorizontalHeader(m_header);
}

void ModelInfoTableView::initConnections()
{
    connect(m_delegate, &ModelInfoDelegate::sigClicked, this, &ModelInfoTableView::slotItemClicked);
    connect(m_delegate, &ModelInfoDelegate::sigDoubleClicked, this, &ModelInfoTableView::slotItemDoubleClicked);
    connect(m_delegate, &ModelInfoDelegate::sigEidtedFinish, this, &ModelInfoTableView::slotItemEditerFinsih);
    connect(m_header, &ModelInfoHorizontalHeader::sigSelectedAll, this, &ModelInfoTableView::slotAllModelItemSelected);
    using Slot = void (ModelInfoTableView::*)();
    // Pairs each menu entry with its slot. The entry is also the index into m_menuActions, so
    // every entry listed here needs an action there before this runs.
    const struct
    {
        modelmenu::Entry entry;
        Slot slot;
    } entries[] = {{modelmenu::UndoAllEdits, &ModelInfoTableView::slotMenuRedoClicked},
                   {modelmenu::KeyframeEdit, &ModelInfoTableView::slotMenuFrameClicked},
                   {modelmenu::ContinueScan, &ModelInfoTableView::slotMenuGoOnScanClicked},
                   {modelmenu::Rename, &ModelInfoTableView::slotMenuRenameClicked},
                   {modelmenu::Delete, &ModelInfoTableView::slotMenuDeleteClicked},
                   {modelmenu::MoveToLibrary, &ModelInfoTableView::slotMenuMoveGlobalMarker},
                   {modelmenu::ExportAll, &ModelInfoTableView::slotMenuExportAllClicked},
                   {modelmenu::ExportPointCloud, &ModelInfoTableView::slotMenuExportPointCloudClicked},
                   {modelmenu::ExportMesh, &ModelInfoTableView::slotMenuExportMeshClicked},
                   {modelmenu::ExportTexture, &ModelInfoTableView::slotMenuExportTextureClicked}};
    for (const auto& e : entries) {
        connect(m_menuActions[e.entry], &QAction::triggered, this, e.slot);
    }
}

void ModelInfoTableView::initModelView()
{
    // Does nothing until a model is set, so an early call is harmless and can be repeated later.
    // The flag also keeps currentChanged from being connected twice, as that connect is not a
    // unique one.
    if (m_initialised || model() == nullptr || selectionModel() == nullptr) {
        return;
    }
    m_initialised = true;
    resetColumns();
    applyColumnVisibility();
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ModelInfoTableView::slotModelTableCurrentChange);
}

void ModelInfoTableView::resetColumns()
{
    QHeaderView* header = horizontalHeader();
    // Without this the style's minimum section width could widen the narrow columns, such as the
    // 16 pixel margins.
    header->setMinimumSectionSize(1);
    const struct
    {
        int column;
        int width;
    } widths[] = {{LeftMarginColumn, 16},    {BatchCheckColumn, 60},   {FeatureCheckColumn, 60},
                  {MarkerCheckColumn, 60},   {StatusColumn, 32},       {KeyframeColumn, 48},
                  {FeatureColourColumn, 48}, {MarkerColourColumn, 48}, {RightMarginColumn, 16}};
    for (const auto& w : widths) {
        setColumnWidth(w.column, w.width);
        header->setSectionResizeMode(w.column, QHeaderView::Fixed);
    }
    // The button column grows with the translated word but never drops below 40 pixels.
    setColumnWidth(MoreColumn, std::max(40, textWidth(tr("更多"), 14)));
    header->setSectionResizeMode(MoreColumn, QHeaderView::Fixed);
    // The name column takes whatever width the fixed columns leave.
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);

    if (QAbstractItemModel* m = model()) {
        // Unique connections let this method run again on the same model without each slot firing
        // twice.
        connect(m, &QAbstractItemModel::dataChanged, this, &ModelInfoTableView::slotModelDataChanged,
                Qt::UniqueConnection);
        // After the insertion, so that the new rows count in the state.
        connect(m, &QAbstractItemModel::rowsInserted, this, &ModelInfoTableView::slotModelDataInserted,
                Qt::UniqueConnection);
        // Must be the signal sent before the removal: the checks and orders of the rows can no
        // longer be read once rowsRemoved arrives.
        connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ModelInfoTableView::noteRowsLeaving,
                Qt::UniqueConnection);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &ModelInfoTableView::slotModelDataRemoved,
                Qt::UniqueConnection);
    }
}

void ModelInfoTableView::adjustCheckColumns()
{
    // Both check columns take their width from the feature column's text. Text of 46 pixels or
    // more gives 80, anything up to 45 gives 45.
    const int width = textWidth(ModelInfoHorizontalHeader::sectionTip(FeatureCheckColumn), 13) > 45 ? 80 : 45;
    setColumnWidth(FeatureCheckColumn, width);
    setColumnWidth(MarkerCheckColumn, width);
}

void ModelInfoTableView::applyColumnVisibility()
{
    // With no current row the node is null, which counts as editable, so the keyframe column is
    // then left to the mode alone.
    const bool keyframe = isKeyframeEditable(nodeOfRow(currentIndex().row()));
    for (int column = 0; column < ColumnCount; ++column) {
        setColumnHidden(column, !isColumnVisible(m_mode, column, keyframe));
    }
}

// ---- table mode

void ModelInfoTableView::setTableMode(nlPrj::ModelTableMode mode)
{
    // The old mode is needed further down to tell entering an align mode from switching between
    // the two, and to signal real changes only.
    const nlPrj::ModelTableMode previous = m_mode;
    m_mode = mode;
    m_delegate->setTableMode(mode);
    if (m_initialised) {
        applyColumnVisibility();
    }
    switch (mode) {
    case nlPrj::BatchProcessingMode:
        updateBatchCheckState();
        break;
    case nlPrj::FeatureAlignMode:
    case nlPrj::MarkerAlignMode:
        updateAlignCheckState(mode == nlPrj::FeatureAlignMode);
        break;
    default:
        break;
    }
    const bool alignMode = mode == nlPrj::FeatureAlignMode || mode == nlPrj::MarkerAlignMode;
    const bool wasAlignMode = previous == nlPrj::FeatureAlignMode || previous == nlPrj::MarkerAlignMode;
    if (alignMode) {
        if (!wasAlignMode) {
            // Remembers the current model by guid, not by row, since rows can be added or removed
            // meanwhile. Going from feature to marker alignment keeps the guid stored on first
            // entry.
            m_storedGuid = recordOfRow(currentIndex().row()).guid;
        }
        // While this is set, slotModelTableCurrentChange ignores changes of the current row, so
        // align clicks do not choose another model.
        setSelectionMode(QAbstractItemView::NoSelection);
    } else if (wasAlignMode) {
        // Has to come before selectRow below, otherwise the change of current row would still be
        // ignored and not announced.
        setSelectionMode(QAbstractItemView::SingleSelection);
        int row = -1;
        for (int r = 0; r < rowCount() && row < 0; ++r) {
            // An empty guid matches nothing, so a table entered without a current row does not
            // pick a record that happens to have no guid.
            if (!m_storedGuid.isEmpty() && recordOfRow(r).guid == m_storedGuid) {
                row = r;
            }
        }
        const int current = currentIndex().row();
        if (row < 0) {
            // The remembered model is gone or there was none, so the first row is taken. In an
            // empty table the check below fails and nothing is selected.
            row = 0;
        }
        if (row < rowCount()) {
            // Selecting the row that is already current raises no currentChanged, so the choice is
            // announced by hand here.
            if (row == current) {
                const nlPrj::ModelInfo record = recordOfRow(row);
                emit sigChooseChange(record.guid, record.node, true);
                followKeyframeColumn(row, nodeOf(record));
            }
            // Another row becomes current and announces itself.
            selectRow(row);
        }
    }
    if (previous != mode) {
        emit sigModelTableModeChanged(mode);
    }
    viewport()->update();
}

// ---- rows

int ModelInfoTableView::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

nlPrj::ModelInfo ModelInfoTableView::recordOfRow(int row) const
{
    return recordOf(model(), row);
}

// Returns a snapshot of row numbers, which lets callers change the very checks they searched for
// while walking the list.
QList<int> ModelInfoTableView::rowsWhere(int column, bool value) const
{
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (model()->index(row, column).data(Qt::DisplayRole).toBool() == value) {
            rows.append(row);
        }
    }
    return rows;
}

int ModelInfoTableView::rowOfNode(const std::shared_ptr<nl::ProjectNode>& node) const
{
    if (!node) {
        return -1;
    }
    for (int row = 0; row < rowCount(); ++row) {
        // Compares object identity, so a different node object with the same guid does not match.
        if (recordOfRow(row).node.get() == node.get()) {
            return row;
        }
    }
    return -1;
}

std::shared_ptr<nl::ProjectNode> ModelInfoTableView::nodeOfRow(int row) const
{
    return nodeOf(recordOfRow(row));
}

QList<nlPrj::ModelInfo> ModelInfoTableView::checkedModelNodes() const
{
    QList<nlPrj::ModelInfo> records;
    for (int row : rowsWhere(BatchCheckColumn, true)) {
        // A checked row counts only while the delegate calls it usable, so the result can be
        // shorter than the list of ticked boxes.
        if (m_delegate->isItemUsable(model()->index(row, BatchCheckColumn))) {
            records.append(recordOfRow(row));
        }
    }
    return records;
}

bool ModelInfoTableView::hasMultipleAlignableModels() const
{
    return rowsWhere(AlignableColumn, true).size() > 1;
}

void ModelInfoTableView::setEditAction(int actionId)
{
    m_delegate->setEditAction(actionId);
    // Which checked rows count depends on the action.
    if (m_mode == nlPrj::BatchProcessingMode) {
        updateBatchCheckState();
    }
    viewport()->update();
}

// ---- clicks

void ModelInfoTableView::slotItemClicked(const QModelIndex& index, const QPoint&, const QRect&)
{
    if (!index.isValid()) {
        return;
    }
    switch (index.column()) {
    case BatchCheckColumn:
        slotItemCheckboxClicked(index);
        break;
    case FeatureCheckColumn:
        slotItemAlignFeatureCheckboxClicked(index);
        break;
    case MarkerCheckColumn:
        slotItemAlignMarkerCheckboxClicked(index);
        break;
    case KeyframeColumn:
        slotItemFrameBtnClicked(index);
        break;
    case MoreColumn:
        slotItemMoreBtnClicked(index);
        break;
    case StatusColumn:
    case NameColumn:
    case FeatureColourColumn:
    case MarkerColourColumn:
        // In the align modes a click anywhere on the row's status, name or colour cells acts like
        // a click on its check box; in other modes it does nothing here.
        if (m_mode == nlPrj::FeatureAlignMode) {
            slotItemAlignFeatureCheckboxClicked(index.sibling(index.row(), FeatureCheckColumn));
        } else if (m_mode == nlPrj::MarkerAlignMode) {
            slotItemAlignMarkerCheckboxClicked(index.sibling(index.row(), MarkerCheckColumn));
        }
        break;
    default:
        break;
    }
}

// ---- batch checks

void ModelInfoTableView::slotItemCheckboxClicked(const QModelIndex& index)
{
    // Only the cell is written; the header's state follows when the model reports the change to
    // slotModelDataChanged.
    model()->setData(index, !index.data(Qt::DisplayRole).toBool(), Qt::DisplayRole);
    emit sigItemCheckedChanged(index);
}

void ModelInfoTableView::slotAllModelItemSelected(bool checked)
{
    if (rowCount() == 0) {
        // With no rows there is nothing to check, so the header gets the opposite of the requested
        // state: 0 (unchecked) when checked is true, 2 (checked) when it is false. No signal goes
        // out.
        m_header->setCheckState(checked ? 0 : 2);
        return;
    }
    // Only rows that differ are written. With three rows of which one is checked, checking all
    // touches two, and each write brings updateBatchCheckState round again, the last one seeing
    // the final checks.
    const QList<int> rows = rowsWhere(BatchCheckColumn, !checked);
    emit sigBatchAllItemCheckStateChange(checked ? Qt::Checked : Qt::Unchecked);
    for (int row : rows) {
        model()->setData(model()->index(row, BatchCheckColumn), checked, Qt::DisplayRole);
    }
}

void ModelInfoTableView::updateBatchCheckState()
{
    // Compares the usable checked rows with all rows, usable or not. With five rows, three checked
    // and one of those unusable, groupCheckState is given 2 and 5. Its result must be a valid
    // Qt::CheckState value, as it is cast below.
    const int state = groupCheckState(checkedModelNodes().size(), rowCount());
    m_header->setCheckState(state);
    emit sigBatchAllItemCheckStateChange(static_cast<Qt::CheckState>(state));
}

// ---- align checks

int ModelInfoTableView::checkColumnOf(bool feature) const
{
    return feature ? FeatureCheckColumn : MarkerCheckColumn;
}

void ModelInfoTableView::slotItemAlignFeatureCheckboxClicked(const QModelIndex& index)
{
    toggleAlignCheck(index, true);
}

void ModelInfoTableView::slotItemAlignMarkerCheckboxClicked(const QModelIndex& index)
{
    toggleAlignCheck(index, false);
}

// Flips the feature or marker check of one row. Unchecking is always allowed; checking needs an
// alignable row and a free place below the limit, and gives the row an order and a colour first.
void ModelInfoTableView::toggleAlignCheck(const QModelIndex& index, bool feature)
{
    if (!index.isValid() || model() == nullptr) {
        return;
    }
    QAbstractItemModel* m = model();
    const int row = index.row();
    const QModelIndex check = m->index(row, checkColumnOf(feature));
    if (check.data(Qt::DisplayRole).toBool()) {
        // Clears the check alone. The row's order is still in place when slotModelDataChanged
        // runs, and renumberFeatureChecks needs it to know which gap to close.
        m->setData(check, false, Qt::DisplayRole);
        return;
    }
    // A row without a point cloud takes no check, whoever asks.
    if (!m->index(row, AlignableColumn).data(Qt::DisplayRole).toBool()) {
        return;
    }
    const int limit = feature ? MaxFeatureChecks : MaxMarkerChecks;
    // The row itself is not checked yet, so the count covers the others only. An order of 0 means
    // the limit is reached and the check is refused with a toast.
    const int order = nextAlignOrder(rowsWhere(checkColumnOf(feature), true).size(), limit);
    if (order == 0) {
        QWidget* parent = appctx::mainWindow() != nullptr ? appctx::mainWindow() : window();
        NlToast::showToast(tr("最多只可选择%1个模型").arg(limit), parent, 3, 2000);
        return;
    }
    const int colourColumn = feature ? FeatureColourColumn : MarkerColourColumn;
    // Order and colour are written before the check, because the check's change is what emits
    // sigItemAlignCheckedChanged; listeners then find a complete row. The feature order goes in
    // through EditRole and the marker order through DisplayRole, as in the renumbering methods.
    m->setData(m->index(row, feature ? FeatureOrderColumn : MarkerOrderColumn), order,
               feature ? Qt::EditRole : Qt::DisplayRole);
    QList<QColor> held;
    for (int r = 0; r < rowCount(); ++r) {
        // The colour cells of all rows are collected, checked or not. A cell that holds no colour
        // adds an invalid QColor to the list.
        held.append(m->index(r, colourColumn).data(Qt::DisplayRole).value<QColor>());
    }
    m->setData(m->index(row, colourColumn), firstFreeAlignColour(held), Qt::DisplayRole);
    m->setData(check, true, Qt::DisplayRole);
}

// Closes the gap left by an unchecked row. With orders 1, 2 and 3, clearing the row that held 2
// leaves 1 alone and turns 3 into 2. The cleared row is already unchecked, so the search below
// does not return it.
void ModelInfoTableView::renumberFeatureChecks(int clearedRow)
{
    QAbstractItemModel* m = model();
    const int cleared = m->index(clearedRow, FeatureOrderColumn).data(Qt::DisplayRole).toInt();
    // A row checked without an order (set all) moves nobody.
    if (cleared > 0) {
        for (int row : rowsWhere(FeatureCheckColumn, true)) {
            const QModelIndex order = m->index(row, FeatureOrderColumn);
            const int value = order.data(Qt::DisplayRole).toInt();
            const int renumbered = renumberedOrders({value}, cleared).front();
            if (renumbered != value) {
                // A change in an order column only repaints in slotModelDataChanged, so writing
                // here does not start another renumbering.
                m->setData(order, renumbered, Qt::EditRole);
            }
        }
    }
    // Order 0 means none, so clearing the same row again moves no other row.
    m->setData(m->index(clearedRow, FeatureOrderColumn), 0, Qt::EditRole);
}

// Gives order 1 to whatever marker check remains, without counting. This relies on at most one
// being left; two remaining rows would both become 1.
void ModelInfoTableView::renumberMarkerChecks()
{
    for (int row : rowsWhere(MarkerCheckColumn, true)) {
        model()->setData(model()->index(row, MarkerOrderColumn), 1, Qt::DisplayRole);
    }
}

void ModelInfoTableView::updateAlignCheckState(bool feature)
{
    if (model() == nullptr) {
        return;
    }
    const int column = checkColumnOf(feature);
    // Takes the check off rows that cannot be aligned, such as those ticked by setAllAlignChecked.
    // Each clearing can lead back here through slotModelDataChanged; that ends because fewer
    // checked rows remain each time.
    for (int row : rowsWhere(column, true)) {
        if (!model()->index(row, AlignableColumn).data(Qt::DisplayRole).toBool()) {
            model()->setData(model()->index(row, column), false, Qt::DisplayRole);
        }
    }
    const int state = groupCheckState(rowsWhere(column, true).size(), rowCount());
    emit sigAlignAllItemCheckStateChange(static_cast<Qt::CheckState>(state));
}

// Writes the checks directly, bypassing the limit, order and colour of toggleAlignCheck. Rows that
// cannot be aligned lose the check again in updateAlignCheckState. Outside the align modes it does
// nothing.
void ModelInfoTableView::setAllAlignChecked(bool checked)
{
    if (m_mode != nlPrj::FeatureAlignMode && m_mode != nlPrj::MarkerAlignMode) {
        return;
    }
    const int column = checkColumnOf(m_mode == nlPrj::FeatureAlignMode);
    for (int row : rowsWhere(column, !checked)) {
        model()->setData(model()->index(row, column), checked, Qt::DisplayRole);
    }
}

// ---- model changes

void ModelInfoTableView::slotModelDataChanged(const QModelIndex& topLeft, const QModelIndex&)
{
    viewport()->update();
    // Only the first cell of the changed range is looked at, so a check must be reported starting
    // at its own column for the follow-up below to run.
    switch (topLeft.column()) {
    case FeatureCheckColumn:
    case MarkerCheckColumn: {
        const bool feature = topLeft.column() == FeatureCheckColumn;
        // Only a cleared check leaves a gap. Renumbering comes before the signal so that listeners
        // read the final orders.
        if (!topLeft.data(Qt::DisplayRole).toBool()) {
            if (feature) {
                renumberFeatureChecks(topLeft.row());
            } else {
                renumberMarkerChecks();
            }
        }
        emit sigItemAlignCheckedChanged(topLeft);
        updateAlignCheckState(feature);
        break;
    }
    case BatchCheckColumn:
        updateBatchCheckState();
        break;
    default:
        break;
    }
}

void ModelInfoTableView::slotModelDataInserted(const QModelIndex&, int, int)
{
    // A new row changes the total: two of two checked becomes two of three, so the header state
    // has to be worked out again.
    if (m_mode == nlPrj::BatchProcessingMode) {
        updateBatchCheckState();
    }
}

void ModelInfoTableView::noteRowsLeaving(const QModelIndex& parent, int first, int last)
{
    // Starts afresh so that nothing noted for an earlier removal is counted again. Removals below
    // a valid parent are not rows of this table and leave the notes empty.
    m_leavingFeatureOrders.clear();
    m_leavingMarkerCheck = false;
    if (parent.isValid()) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        const nlPrj::ModelInfo record = recordOfRow(row);
        // A feature check without an order occupies no number, so its removal leaves no gap to
        // close.
        if (record.featureAlignChecked && record.featureAlignOrder > 0) {
            m_leavingFeatureOrders.push_back(record.featureAlignOrder);
        }
        m_leavingMarkerCheck = m_leavingMarkerCheck || record.markerAlignChecked;
    }
}

void ModelInfoTableView::slotModelDataRemoved(const QModelIndex&, int, int)
{
    // The orders of the rows still checked close the gaps the removed rows
    // leave, whichever way they were removed.
    std::vector<int> leaving = m_leavingFeatureOrders;
    m_leavingFeatureOrders.clear();
    // Highest order first, since each step shifts the orders above it. With 1 to 4 and rows 1 and
    // 3 removed, closing 3 turns 4 into 3, then closing 1 turns 2 and 3 into 1 and 2. Starting
    // with 1 would make 4 a 3 and the later step for 3 would miss it.
    std::sort(leaving.rbegin(), leaving.rend());
    for (int cleared : leaving) {
        for (int row : rowsWhere(FeatureCheckColumn, true)) {
            const QModelIndex order = model()->index(row, FeatureOrderColumn);
            const int value = order.data(Qt::DisplayRole).toInt();
            const int renumbered = renumberedOrders({value}, cleared).front();
            if (renumbered != value) {
                model()->setData(order, renumbered, Qt::EditRole);
            }
        }
    }
    const bool featureLeft = !leaving.empty();
    const bool markerLeft = m_leavingMarkerCheck;
    m_leavingMarkerCheck = false;
    if (markerLeft) {
        renumberMarkerChecks();
    }
    // The group state is refreshed only if the removed rows held checks of the kind the current
    // mode shows.
    if ((featureLeft && m_mode == nlPrj::FeatureAlignMode) || (markerLeft && m_mode == nlPrj::MarkerAlignMode)) {
        updateAlignCheckState(m_mode == nlPrj::FeatureAlignMode);
    }
    if (m_mode == nlPrj::BatchProcessingMode) {
        updateBatchCheckState();
    }
}

// ---- current model

void ModelInfoTableView::slotModelTableCurrentChange(const QModelIndex& current, const QModelIndex& previous)
{
    // Skips moves between cells of one row, the loss of the current row, and the align modes,
    // where selection is off.
    if (selectionMode() == QAbstractItemView::NoSelection || current.row() < 0 || current.row() == previous.row()) {
        return;
    }
    // The index may be the selection model's own current index: a listener
    // that resets the rows frees it, so only its row is kept past the signal.
    const int row = current.row();
    const nlPrj::ModelInfo record = recordOfRow(row);
    emit sigChooseChange(record.guid, record.node, true);
    followKeyframeColumn(row, nodeOf(record));
}

void ModelInfoTableView::selectNode(const std::shared_ptr<nl::ProjectNode>& node)
{
    const int row = rowOfNode(node);
    if (row < 0) {
        return;
    }
    // The current row raises no currentChanged when selected again, so it is announced here; for
    // another row selectRow leads to slotModelTableCurrentChange, which does the same.
    if (row == currentIndex().row()) {
        emit sigChooseChange(recordOfRow(row).guid, node, true);
        followKeyframeColumn(row, node);
    }
    selectRow(row);
}

void ModelInfoTableView::followKeyframeColumn(int row, const std::shared_ptr<nl::ProjectNode>& node)
{
    if (!isKeyframeEditable(node)) {
        hideColumn(KeyframeColumn);
        return;
    }
    // The align modes leave the column as applyColumnVisibility set it; only these two modes bring
    // it back after a model that hid it.
    if (m_mode == nlPrj::NormalMode || m_mode == nlPrj::BatchProcessingMode) {
        showColumn(KeyframeColumn);
    }
    // The persistent index follows the row if others are inserted or removed before the timer
    // fires, and turns invalid if the row itself goes.
    const QPersistentModelIndex cell = model()->index(row, KeyframeColumn);
    // Waits for the event loop so that the column change has settled before the cell's position is
    // read. Passing this as context drops the call if the view is destroyed, and the captured node
    // stays alive until then.
    QTimer::singleShot(0, this, [this, cell, node] {
        if (cell.isValid()) {
            showKeyframeGuideTip(node, visualRect(cell).topLeft());
        }
    });
}

// ---- keyframe button and first-use tip

bool ModelInfoTableView::isKeyframeEditable(const std::shared_ptr<nl::ProjectNode>& node)
{
    std::string modes;
    // A result other than 0 means the property could not be read. A missing node or property
    // counts as editable.
    if (!node || node->getProperty(nl::PropertyId::ScanPattern, modes) != 0) {
        return true;
    }
    return keyframeEditable(QString::fromStdString(modes));
}

void ModelInfoTableView::slotItemFrameBtnClicked(const QModelIndex& index)
{
    if (index.row() == currentIndex().row()) {
        triggerCurrentFrameBtn();
    }
}

void ModelInfoTableView::triggerCurrentFrameBtn()
{
    const nlPrj::ModelInfo record = recordOfRow(currentIndex().row());
    if (record.node) {
        emit sigFrameBtnClicked(record.node);
    }
}

void ModelInfoTableView::showKeyframeGuideTip(const std::shared_ptr<nl::ProjectNode>& node, const QPoint& point)
{
    // Leaving early here or below keeps the tip pending, so it gets another chance with the next
    // model that becomes current.
    if (!g_keyframeTipPending || !isVisible() || !node || node->type() != ScanKind) {
        return;
    }
    auto* models = qobject_cast<ModelInfoModel*>(model());
    auto* scan = qobject_cast<ScanDocument*>(models != nullptr ? models->openDocument(node) : nullptr);
    if (scan == nullptr || !scan->hasOriginPointCloud()) {
        return;
    }
    const QString version = QStringLiteral("V%1.%2.%3.%4")
                                .arg(nl::kVersionMajor)
                                .arg(nl::kVersionMinor)
                                .arg(nl::kVersionPatch)
                                .arg(nl::kVersionBuild);
    // The stored version limits the tip to once per program version, across runs. It is written
    // before the tip is shown, so the next run with this version finds it equal.
    if (version != NaloScanConfig::getNaloscanVersion()) {
        NaloScanConfig::setNaloscanVersion(version);
        delete m_guideTip.data();
        // The position is in viewport coordinates, like the visualRect it comes from. A cell at
        // (300, 120) puts the tip at (290, 165); a row at the very top uses 90 instead of 45.
        m_guideTip = new GuideTip(tr("关键帧编辑"), tr("点击可对原始点云进行编辑"), point.x() - 10,
                                  point.y() == 0 ? 90 : point.y() + 45, 0, viewport());
    }
    // Also cleared when the version was already stored, which spares later selections the document
    // lookup.
    g_keyframeTipPending = false;
}

void ModelInfoTableView::slotCloseGuideTip()
{
    if (m_guideTip) {
        m_guideTip->close();
    }
}

// ---- rename in place

void ModelInfoTableView::slotItemDoubleClicked(const QModelIndex& index)
{
    if (index.isValid() && index.row() == currentIndex().row()) {
        // Whichever column was double-clicked, the editor opens on the name cell.
        edit(index.sibling(index.row(), NameColumn));
    }
}

void ModelInfoTableView::slotItemEditerFinsih(const QModelIndex& index, const QString& name)
{
    if (!index.isValid() || index.column() != NameColumn) {
        return;
    }
    QStringList names;
    for (int row = 0; row < rowCount(); ++row) {
        // The list includes the edited row's own name, so checkRename is given the old name as
        // well.
        names << model()->index(row, NameColumn).data(Qt::DisplayRole).toString();
    }
    switch (checkRename(index.data(Qt::DisplayRole).toString(), name, names)) {
    case RenameDecision::Drop:
        return;
    case RenameDecision::Duplicate:
        // After the editor has closed: the dialog takes the focus.
        QTimer::singleShot(0, this, &ModelInfoTableView::showDuplicateNameDialog);
        return;
    case RenameDecision::Accept:
        break;
    }
    model()->setData(index, name, Qt::DisplayRole);
    const nlPrj::ModelInfo record = recordOfRow(index.row());
    emit sigNameChanged(record.guid, name, record.node);
}

void ModelInfoTableView::showDuplicateNameDialog()
{
    // exec() below runs its own event loop, in which a second queued call could arrive; this keeps
    // it from stacking another dialog.
    if (m_duplicateDialog) {
        return;
    }
    auto* dialog = new CommonDialog(0, 3, tr("错误提示"), tr("名称重复"), QString(), tr("确定"), QString(), nullptr);
    dialog->setObjectName(QStringLiteral("duplicateNameDialog"));
    dialog->setCloseBtnVisible(false);
    dialog->setWindowFlag(Qt::Window, true);
    m_duplicateDialog = dialog;
    if (m_viewInput) {
        // The optional callback is given false before the dialog runs and true about 100 ms after
        // it closes.
        m_viewInput(false);
    }
    // The view can be destroyed while exec() runs, so no member may be touched afterwards until
    // this pointer has been checked. The dialog has no parent and is therefore deleted by hand,
    // even if the view is gone.
    const QPointer<ModelInfoTableView> self(this);
    dialog->exec();
    delete dialog;
    if (!self) {
        return;
    }
    QTimer::singleShot(100, this, [this] {
        if (m_viewInput) {
            m_viewInput(true);
        }
    });
}

// ---- continue scan

bool ModelInfoTableView::scannerReady() const
{
    // The camera manager knows; without one (tools, tests) the panel's
    // record of its connection signals stands in.
    if (CameraManager* camera = appctx::cameraManager()) {
        return camera->isConnected(0);
    }
    return m_scannerConnected;
}

void ModelInfoTableView::warnScannerNotConnected()
{
    QWidget* parent = appctx::mainWindow() != nullptr ? appctx::mainWindow() : window();
    NlMessageBox::warning(parent, tr("扫描仪未连接"), tr("请先连接该工程使用的扫描仪，连接后可继续扫描"),
                          QMessageBox::Close, 0);
}

void ModelInfoTableView::goOnScanCurrent()
{
    // Checked before the current row, so the warning appears even when no model is current. With a
    // scanner but no current model, nothing is emitted.
    if (!scannerReady()) {
        warnScannerNotConnected();
        return;
    }
    const nlPrj::ModelInfo record = recordOfRow(currentIndex().row());
    if (record.node) {
        emit sigGoOnAct(record.guid, record.node);
    }
}

// ---- texts

void ModelInfoTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QTableView::changeEvent(event);
}

void ModelInfoTableView::retranslateUi()
{
    setRowTexts();
    // Translated texts differ in width, so the columns sized by text are measured again after
    // every language change.
    setColumnWidth(MoreColumn, std::max(40, textWidth(tr("更多"), 14)));
    adjustCheckColumns();
}
