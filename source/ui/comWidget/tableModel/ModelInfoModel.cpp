/*
 * Holds the table's rows as a flat list and answers the view from two sources: user state kept in
 * the row, and name, type status and alignability read from the node on request. Signals of the
 * project manager reach the slots, which rebuild the list, insert on top or remove by node. The
 * decisions themselves are made by the plain functions of modeltable; this code only gathers their
 * inputs. Changes to the list are wrapped in Qt's begin and end calls, so attached views stay in
 * step.
 */
#include "ModelInfoModel.h"

#include "LogRecord.h"
#include "ModelTableRules.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include <QMetaType>

#include <algorithm>
#include <vector>

using namespace modeltable;

namespace {

// The row stores an untyped pointer and this cast is unchecked, so whoever writes NodeColumn or a
// whole row must supply a pointer made from nl::ProjectNode. An empty pointer stays empty.
std::shared_ptr<nl::ProjectNode> nodeOf(const nlPrj::ModelInfo& row)
{
    return std::static_pointer_cast<nl::ProjectNode>(row.node);
}

// Runs for every model constructed. The type names are needed to carry these types through queued
// connections; the comparator is guarded because Qt warns when one is registered twice.
void registerTypes()
{
    qRegisterMetaType<nlPrj::ModelInfo>("nlPrj::ModelInfo");
    qRegisterMetaType<std::shared_ptr<void>>("std::shared_ptr<void>");
    // Rows are found by node with match() on column 12: equal means the
    // same shared object.
    if (!QMetaType::hasRegisteredComparators<std::shared_ptr<void>>()) {
        QMetaType::registerEqualsComparator<std::shared_ptr<void>>();
    }
}

} // namespace

ModelInfoModel::ModelInfoModel(QObject* parent) : ModelInfoModel(currentProjectManagerLookup(), parent)
{
}

ModelInfoModel::ModelInfoModel(ProjectManagerLookup lookup, QObject* parent)
    : QAbstractListModel(parent), m_lookup(std::move(lookup))
{
    registerTypes();
    // A view attached before any project arrives shows one empty row.
    m_rows.append(nlPrj::ModelInfo());
    // The signals are connected only here, to the manager found at construction. With no manager
    // at this point the rows change only through direct calls.
    if (NaloProjectManager* manager = m_lookup ? m_lookup() : nullptr) {
        connect(manager, &NaloProjectManager::sigProjectChanged, this, &ModelInfoModel::slotCurrentProjectChanged);
        connect(manager, &NaloProjectManager::sigModelAdd, this, &ModelInfoModel::slotModelDataAdded);
        connect(manager, &NaloProjectManager::sigModelRemove, this, &ModelInfoModel::slotModelDataRemoved);
    }
}

void ModelInfoModel::addNode(std::shared_ptr<nl::ProjectNode> node, bool atTop)
{
    nlPrj::ModelInfo row;
    row.node = node;
    row.guid = node ? QString::fromUtf8(node->guid().c_str()) : QString();
    NL_INFO << "[modelinfo add] " << (node ? node->name() : std::string()) << "  " << row.guid.toStdString();
    // Taken before the insertion: when appending, the old size is the index of the new row, and
    // the same number must go to beginInsertRows and insert.
    const int position = atTop ? 0 : m_rows.size();
    beginInsertRows(QModelIndex(), position, position);
    m_rows.insert(position, row);
    endInsertRows();
}

NaloDocument* ModelInfoModel::openDocument(const std::shared_ptr<nl::ProjectNode>& node) const
{
    NaloProjectManager* manager = node && m_lookup ? m_lookup() : nullptr;
    return manager ? manager->findDocument(node) : nullptr;
}

void ModelInfoModel::rebuild(const std::shared_ptr<nl::ProjectNode>& root)
{
    // The reset is closed on an empty list before any row is added, because addNode sends its own
    // insert notifications and these must not be nested in a reset. A null root therefore leaves
    // the table with no rows.
    beginResetModel();
    m_rows.clear();
    endResetModel();
    if (!root) {
        return;
    }
    const std::list<std::shared_ptr<nl::ProjectNode>> children = root->children();
    // Walks backwards, so children A, B, C become rows C, B, A. The last child lands on top, where
    // slotModelDataAdded also puts a new node.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        addNode(*it, false);
    }
}

void ModelInfoModel::slotCurrentProjectChanged(std::shared_ptr<nl::ProjectNode> root)
{
    rebuild(root);
}

void ModelInfoModel::slotModelDataAdded(std::shared_ptr<nl::ProjectNode> node)
{
    addNode(node, true);
}

void ModelInfoModel::slotModelDataRemoved(std::shared_ptr<nl::ProjectNode> node)
{
    NL_INFO << "[modelinfo remove]" << (node ? node->name() : std::string()) << "  "
            << (node ? node->guid() : std::string());
    if (!node) {
        return;
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        // Matches the shared object itself, not the guid or name, and stops at the first hit since
        // removal shifts the later rows. An unknown node changes nothing.
        if (m_rows.at(row).node.get() == node.get()) {
            removeRows(row, 1, QModelIndex());
            return;
        }
    }
}

void ModelInfoModel::slotProjectSaved(std::shared_ptr<nl::ProjectNode> root)
{
    const int children = root ? static_cast<int>(root->children().size()) : 0;
    // Only the counts are compared. Keeping the rows matters because rebuild starts from default
    // rows and so drops the checks, colours and order numbers. A null root counts as 0 children.
    if (m_rows.size() == children) {
        NL_INFO << "[modelinfo] project saved";
        return;
    }
    rebuild(root);
}

int ModelInfoModel::rowCount(const QModelIndex& parent) const
{
    // A list has no nested rows, so a valid parent reports none.
    return parent.isValid() ? 0 : m_rows.size();
}

int ModelInfoModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int ModelInfoModel::typeStatus(const std::shared_ptr<nl::ProjectNode>& node) const
{
    if (!node) {
        return 0;
    }
    // Stays -1 for a node that is no scan sub-project; the status rules match no step to it and
    // answer 0 for a scan kind.
    int step = -1;
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        step = scan->scanStep();
    }
    bool meshRead = false;
    int mesh = 0;
    if (node->type() == ModelKind) {
        std::string text;
        if (node->getProperty(nl::PropertyId::ModelType, text) == 0) {
            bool ok = false;
            // The property is text and must parse as a whole number: " 1 " gives 1 and status 3,
            // "0" gives status 2, while "abc" leaves meshRead false and status 0.
            mesh = QString::fromStdString(text).trimmed().toInt(&ok);
            meshRead = ok;
        }
    }
    return modeltable::typeStatus(true, node->type(), step, meshRead, mesh);
}

bool ModelInfoModel::alignable(const std::shared_ptr<nl::ProjectNode>& node) const
{
    if (!node) {
        return false;
    }
    const int kind = node->type();
    bool stored = false;
    bool hasDocument = false;
    std::shared_ptr<DIZ::PointCloud> cloud;
    NaloDocument* document = openDocument(node);
    if (kind == ScanKind || kind == 4 || kind == 5) {
        auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
        stored = scan && scanStepAlignable(scan->scanStep());
        // For these kinds only an open ScanDocument counts. With any other document, or none, the
        // answer rests on the stored scan step.
        hasDocument = qobject_cast<ScanDocument*>(document) != nullptr;
    } else if (kind == ModelKind) {
        std::string file;
        // A model counts as stored when its FuseFile property reads without error and is not
        // empty; the file on disk is not looked at here.
        stored = node->getProperty(nl::PropertyId::FuseFile, file) == 0 && !file.empty();
        hasDocument = document != nullptr;
    }
    // Only the side-effect-free accessors of the document: reading the table
    // must leave every document as it was.
    const int points = hasDocument ? document->pointCount() : 0;
    // hasDocument is true only for a non-null document, so testing it first keeps hasPointCloud()
    // from being called on null.
    return modeltable::alignable(true, kind, stored, hasDocument, hasDocument && document->hasPointCloud(), points);
}

QVariant ModelInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return QVariant();
    }
    const nlPrj::ModelInfo& row = m_rows.at(index.row());
    const std::shared_ptr<nl::ProjectNode> node = nodeOf(row);
    const auto name = [&node]() -> QVariant {
        return node ? QVariant(QString::fromUtf8(node->name().c_str())) : QVariant();
    };
    // Only DisplayRole goes on to the column switch. EditRole gives the name whatever the column,
    // and UserRole hands out a copy of the whole row.
    switch (role) {
    case Qt::DisplayRole:
        break;
    case Qt::EditRole:
        return name();
    case Qt::ToolTipRole:
        return index.column() == NameColumn ? name() : QVariant();
    case Qt::UserRole:
        return QVariant::fromValue(row);
    default:
        return QVariant();
    }
    switch (index.column()) {
    case BatchCheckColumn:
        return row.batchChecked;
    case FeatureCheckColumn:
        return row.featureAlignChecked;
    case MarkerCheckColumn:
        return row.markerAlignChecked;
    case StatusColumn:
        return typeStatus(node);
    case NameColumn:
        return name();
    case FeatureColourColumn:
        return row.featureAlignColor;
    case MarkerColourColumn:
        return row.markerAlignColor;
    case GuidColumn:
        return row.guid;
    case NodeColumn:
        return QVariant::fromValue(row.node);
    case NameVisibleColumn:
        return row.nameVisible;
    case MarkerOrderColumn:
        return row.markerAlignOrder;
    case FeatureOrderColumn:
        return row.featureAlignOrder;
    case AlignableColumn:
        return alignable(node);
    default:
        return QVariant();
    }
}

Qt::ItemFlags ModelInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QAbstractListModel::flags(index);
    }
    // Set for each valid cell; the delegate narrows editing down to the name column.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool ModelInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return false;
    }
    // Edits go into a copy that is written back in one step after the role and column are handled.
    nlPrj::ModelInfo row = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case BatchCheckColumn:
            row.batchChecked = value.toBool();
            break;
        case FeatureCheckColumn:
            row.featureAlignChecked = value.toBool();
            if (!row.featureAlignChecked) {
                // Unchecking also gives up the colour. The order number is a column of its own and
                // is not touched here.
                row.featureAlignColor = QColor(Qt::transparent);
            }
            break;
        case MarkerCheckColumn:
            row.markerAlignChecked = value.toBool();
            if (!row.markerAlignChecked) {
                row.markerAlignColor = QColor(Qt::transparent);
            }
            break;
        case NameColumn:
            // The name lives in the node, not in the row, so this writes through to the shared
            // project node. A row without a node ignores the text.
            if (auto node = nodeOf(row)) {
                node->setName(value.toString().toUtf8().toStdString());
            }
            break;
        case FeatureColourColumn:
            row.featureAlignColor = value.value<QColor>();
            break;
        case MarkerColourColumn:
            row.markerAlignColor = value.value<QColor>();
            break;
        case GuidColumn:
            row.guid = value.toString();
            break;
        case NodeColumn:
            row.node = value.value<std::shared_ptr<void>>();
            break;
        case NameVisibleColumn:
            row.nameVisible = value.toBool();
            break;
        case MarkerOrderColumn:
            row.markerAlignOrder = value.toInt();
            break;
        case FeatureOrderColumn:
            row.featureAlignOrder = value.toInt();
            break;
        default:
            break;
        }
    } else if (role == Qt::UserRole) {
        // Replaces the entire row, so the caller must pass a complete ModelInfo, usually one read
        // through UserRole and altered. A variant of an unrelated type would yield a default row.
        row = value.value<nlPrj::ModelInfo>();
    }
    m_rows[index.row()] = row;
    emit dataChanged(index, index);
    return true;
}

bool ModelInfoModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The count is compared with the rows left instead of adding row and count, which could
    // overflow. With 5 rows and row 3, a count of 2 passes and 3 is refused.
    if (parent.isValid() || count <= 0 || row < 0 || row >= m_rows.size() || count > m_rows.size() - row) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    // Goes from the back so that the indexes still to be removed do not shift.
    for (int i = row + count - 1; i >= row; --i) {
        m_rows.removeAt(i);
    }
    endRemoveRows();
    return true;
}
