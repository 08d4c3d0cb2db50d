#include "ModelInfoTableView.h"

#include "ModelInfo.h"
#include "ModelInfoDelegate.h"
#include "ModelInfoHorizontalHeader.h"
#include "ModelTableRules.h"
#include "ProjectNode.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

using namespace modeltable;

namespace {

constexpr int kRowHeight = 60;

nlPrj::ModelInfo recordOf(const QAbstractItemModel* model, int row)
{
    if (model == nullptr || row < 0 || row >= model->rowCount()) {
        return nlPrj::ModelInfo();
    }
    return model->index(row, 0).data(Qt::UserRole).value<nlPrj::ModelInfo>();
}

} // namespace

ModelInfoTableView::ModelInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("modelInfoTableView"));
    initView();
}

void ModelInfoTableView::initView()
{
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new ModelInfoDelegate(this);
    setItemDelegate(m_delegate);
    m_header = new ModelInfoHorizontalHeader(this);
    m_header->setObjectName(QStringLiteral("ModelInfoHorizHeader"));
    setHorizontalHeader(m_header);
}

void ModelInfoTableView::initModelView()
{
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
    header->setMinimumSectionSize(1);
    QFont font;
    font.setPixelSize(14);
    const int moreWidth = std::max(40, QFontMetrics(font).boundingRect(tr("更多")).width());
    const struct
    {
        int column;
        int width;
    } widths[] = {{LeftMarginColumn, 16},    {BatchCheckColumn, 60},  {FeatureCheckColumn, 60},
                  {MarkerCheckColumn, 60},   {StatusColumn, 32},      {KeyframeColumn, 48},
                  {FeatureColourColumn, 48}, {MarkerColourColumn, 48}, {MoreColumn, moreWidth},
                  {RightMarginColumn, 16}};
    for (const auto& w : widths) {
        setColumnWidth(w.column, w.width);
        header->setSectionResizeMode(w.column, QHeaderView::Fixed);
    }
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
}

void ModelInfoTableView::applyColumnVisibility()
{
    for (int column : {GuidColumn, NodeColumn, NameVisibleColumn, BatchCheckColumn, FeatureCheckColumn,
                       MarkerCheckColumn, KeyframeColumn, FeatureColourColumn, MarkerColourColumn,
                       MarkerOrderColumn, FeatureOrderColumn, AlignableColumn}) {
        hideColumn(column);
    }
    switch (m_mode) {
    case nlPrj::BatchProcessingMode:
        showColumn(BatchCheckColumn);
        break;
    case nlPrj::FeatureAlignMode:
        showColumn(FeatureCheckColumn);
        showColumn(FeatureColourColumn);
        break;
    case nlPrj::MarkerAlignMode:
        showColumn(MarkerCheckColumn);
        showColumn(MarkerColourColumn);
        break;
    default:
        break;
    }
}

void ModelInfoTableView::setModelTableMode(nlPrj::ModelTableMode mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    m_delegate->setTableMode(mode);
    if (m_initialised) {
        applyColumnVisibility();
    }
    emit sigModelTableModeChanged(mode);
    viewport()->update();
}

int ModelInfoTableView::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

int ModelInfoTableView::rowOfNode(const std::shared_ptr<nl::ProjectNode>& node) const
{
    if (!node) {
        return -1;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (recordOf(model(), row).node.get() == node.get()) {
            return row;
        }
    }
    return -1;
}

std::shared_ptr<nl::ProjectNode> ModelInfoTableView::nodeOfRow(int row) const
{
    return std::static_pointer_cast<nl::ProjectNode>(recordOf(model(), row).node);
}

void ModelInfoTableView::announceRow(int row)
{
    const nlPrj::ModelInfo record = recordOf(model(), row);
    emit sigChooseChange(record.guid, record.node, true);
}

void ModelInfoTableView::selectNode(const std::shared_ptr<nl::ProjectNode>& node)
{
    const int row = rowOfNode(node);
    if (row < 0) {
        return;
    }
    if (row == currentIndex().row()) {
        announceRow(row);
    }
    selectRow(row);
}

void ModelInfoTableView::slotModelTableCurrentChange(const QModelIndex& current, const QModelIndex& previous)
{
    if (selectionMode() == QAbstractItemView::NoSelection || current.row() < 0 || current.row() == previous.row()) {
        return;
    }
    announceRow(current.row());
}

GlobalMarkerInfoTableView::GlobalMarkerInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("globalMarkerInfoTableView"));
}
