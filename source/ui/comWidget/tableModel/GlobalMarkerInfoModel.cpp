/*
 * Lists marker nodes and follows a project manager through its add and remove signals.
 * Constructing the model only connects it: nodes the manager already holds must be put in with
 * addNode(). Each row shares ownership of its node and keeps the guid copied at insertion, which
 * is the key for removal, while the name is asked of the node every time, so a rename made
 * elsewhere shows at the next repaint.
 */
#include "GlobalMarkerInfoModel.h"

#include "LogRecord.h"
#include "NaloProjectManager.h"
#include "ProjectManagerLookup.h"
#include "ProjectNode.h"

namespace {

// The cast checks nothing: whatever is stored in the row's node must really be an nl::ProjectNode.
// The result is borrowed and lives only as long as some owner holds it.
nl::ProjectNode* nodeOf(const nlPrj::GlobalMarkerInfo& row)
{
    return static_cast<nl::ProjectNode*>(row.node.get());
}

} // namespace

// The manager is looked up once, here; a later change of the current one is not followed.
GlobalMarkerInfoModel::GlobalMarkerInfoModel(QObject* parent)
    : GlobalMarkerInfoModel(globalMarkerProjectManagerLookup()(), parent)
{
}

GlobalMarkerInfoModel::GlobalMarkerInfoModel(NaloProjectManager* library, QObject* parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<nlPrj::GlobalMarkerInfo>("nlPrj::GlobalMarkerInfo");
    if (library) {
        connect(library, &NaloProjectManager::sigModelAdd, this, &GlobalMarkerInfoModel::slotModelDataAdded);
        connect(library, &NaloProjectManager::sigModelRemove, this, &GlobalMarkerInfoModel::slotModelDataRemoved);
    }
}

void GlobalMarkerInfoModel::addNode(std::shared_ptr<nl::ProjectNode> node, bool atTop)
{
    nlPrj::GlobalMarkerInfo row;
    // A null node still makes a row, with an empty guid and no name.
    row.guid = node ? QString::fromUtf8(node->guid().c_str()) : QString();
    row.node = node;
    const int position = atTop ? 0 : m_rows.size();
    beginInsertRows(QModelIndex(), position, position);
    m_rows.insert(position, row);
    endInsertRows();
}

void GlobalMarkerInfoModel::slotModelDataAdded(std::shared_ptr<nl::ProjectNode> node)
{
    addNode(node, true);
}

void GlobalMarkerInfoModel::slotModelDataRemoved(std::shared_ptr<nl::ProjectNode> node)
{
    const std::string name = node ? node->name() : std::string();
    const std::string guid = node ? node->guid() : std::string();
    NL_INFO << "[globalMarkerInfo remove]" << name << "  " << guid;
    const QString key = QString::fromUtf8(guid.c_str());
    for (int row = 0; row < m_rows.size(); ++row) {
        // Only the first match goes, and the loop ends there because the removal shifts the rows
        // behind it.
        if (m_rows.at(row).guid == key) {
            removeRows(row, 1, QModelIndex());
            return;
        }
    }
}

int GlobalMarkerInfoModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int GlobalMarkerInfoModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 9;
}

QVariant GlobalMarkerInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return QVariant();
    }
    const nlPrj::GlobalMarkerInfo& row = m_rows.at(index.row());
    nl::ProjectNode* node = nodeOf(row);
    const auto name = [node]() -> QVariant {
        return node ? QVariant(QString::fromUtf8(node->name().c_str())) : QVariant();
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 2:
            return name();
        case 7:
            return row.kind;
        case 8:
            return row.guid;
        default:
            return QVariant();
        }
    case Qt::EditRole:
        // Ignores the column: an editor on any cell starts from the name.
        return name();
    case Qt::ToolTipRole:
        return index.column() == 2 ? name() : QVariant();
    case Qt::UserRole:
        return QVariant::fromValue(row);
    default:
        return QVariant();
    }
}

Qt::ItemFlags GlobalMarkerInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QAbstractListModel::flags(index);
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool GlobalMarkerInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) {
        return false;
    }
    nlPrj::GlobalMarkerInfo row = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == 2 && nodeOf(row)) {
            // Renames the shared node itself, so every holder of the node sees the new name.
            nodeOf(row)->setName(value.toString().toUtf8().toStdString());
        }
    } else if (role == Qt::UserRole) {
        row = value.value<nlPrj::GlobalMarkerInfo>();
    }
    m_rows[index.row()] = row;
    // Sent even when the role or column changed nothing.
    emit dataChanged(index, index);
    return true;
}

bool GlobalMarkerInfoModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // count is compared with the rows left, as row + count could overflow.
    if (parent.isValid() || count <= 0 || row < 0 || row >= m_rows.size() || count > m_rows.size() - row) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = row + count - 1; i >= row; --i) {
        m_rows.removeAt(i);
    }
    endRemoveRows();
    return true;
}
