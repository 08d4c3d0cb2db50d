/*
 * Serves the project list to the views and keeps row count, order and removals consistent. The
 * full list lives in m_projectInfos, while rowCount exposes at most m_visibleCap rows of it, so
 * each removal must work out what the views can see. Begin and end announcements stay outside the
 * mutex, which is held only for the change between them, because a view may call back into the
 * model. A sort resets the views and then starts the size and preview work of the visible rows.
 */
#include "ProjectInfoModel.h"

#include "LogRecord.h"
#include "ProjectInfoHorizontalHeader.h"
#include "NaloScanConfig.h"

#include <QMutexLocker>

#include <algorithm>

ProjectInfoModel::ProjectInfoModel(QObject* parent)
    : QAbstractListModel(parent)
{
    nlPrj::registerProjectInfoTypes();
    m_threadPool.setMaxThreadCount(kPoolThreads);
}

ProjectInfoModel::~ProjectInfoModel()
{
    // Tasks not started yet are dropped; running ones finish first. Their
    // results, posted to this object, go with it.
    m_threadPool.clear();
    m_threadPool.waitForDone();
}

int ProjectInfoModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0; // a list: rows have no children
    }
    // With the cap at 99, 120 projects give 99 rows and 40 give 40.
    return std::min(static_cast<int>(m_projectInfos.size()), m_visibleCap);
}

int ProjectInfoModel::columnCount(const QModelIndex& /*parent*/) const
{
    return kColumnCount;
}

QVariant ProjectInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return ProjectInfoHorizontalHeader::sectionTitle(section);
    }
    return QAbstractListModel::headerData(section, orientation, role);
}

QVariant ProjectInfoModel::data(const QModelIndex& index, int role) const
{
    // Bounded by the full list, not by the visible cap.
    if (!index.isValid() || index.row() >= m_projectInfos.size()) {
        return QVariant();
    }
    const nlPrj::ProjectInfo& info = m_projectInfos.at(index.row());
    if (role == Qt::UserRole) {
        return QVariant::fromValue(info);
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (index.column()) {
    case CheckColumn: return info.checked;
    case PreviewColumn: return info.preview;
    case NameColumn: return info.name;
    case EditTimeColumn: return info.editTime;
    case SizeColumn: return info.size;
    case ProjectColumn: return QVariant::fromValue(info.project);
    case PathColumn: return info.path;
    default: return QVariant();
    }
}

bool ProjectInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QMutexLocker lock(&m_mutex);
    const int row = index.row();
    if (row < 0 || row >= m_projectInfos.size()) {
        return false;
    }
    // The edits go into a copy that is stored at the end, so a rejected value leaves the row
    // untouched. A role other than DisplayRole or UserRole changes no field and still returns
    // true.
    nlPrj::ProjectInfo info = m_projectInfos.at(row);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CheckColumn: info.checked = value.toBool(); break;
        case PreviewColumn: info.previewPath = value.toString(); break;
        case NameColumn: info.name = value.toString(); break;
        case EditTimeColumn: info.editTime = value.toUInt(); break;
        case SizeColumn: info.size = value.toLongLong(); break;
        case ProjectColumn:
            info.project = value.canConvert<std::shared_ptr<void>>() ? value.value<std::shared_ptr<void>>()
                                                                      : std::shared_ptr<void>();
            break;
        case PathColumn: info.path = value.toString(); break;
        default: break;
        }
    } else if (role == Qt::UserRole) {
        // A value that holds no row would blank the row (its path too).
        if (value.userType() != qMetaTypeId<nlPrj::ProjectInfo>()) {
            return false;
        }
        const nlPrj::ProjectInfo incoming = value.value<nlPrj::ProjectInfo>();
        // The marker is touched only when the flag flips and the file can be read; its other keys
        // are kept. A finished download, needsDownload going from true to false, writes hasData as
        // true. A failed write is logged and the row still changes.
        if (incoming.needsDownload != info.needsDownload) {
            QJsonObject marker;
            if (readDemoFile(info.path, &marker)) {
                marker.insert(QStringLiteral("hasData"), !incoming.needsDownload);
                if (!writeDemoFile(info.path, marker)) {
                    NL_WARN << "demo marker not written: " << demoFilePath(info.path);
                }
            }
        }
        info = incoming;
    }
    m_projectInfos[row] = info;
    return true;
}

Qt::ItemFlags ProjectInfoModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

bool ProjectInfoModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (m_projectInfos.isEmpty() || parent.isValid()) {
        return false;
    }
    // Goes from the last row down so that a removal does not shift the rows still to go: row 2
    // with count 3 removes 4, 3, 2. Rows out of range are skipped.
    for (int r = row + count - 1; r >= row; --r) {
        removeRowAt(r);
    }
    return true;
}

void ProjectInfoModel::removeRowAt(int row)
{
    const int total = m_projectInfos.size();
    if (row < 0 || row >= total) {
        return;
    }
    if (row >= m_visibleCap) {
        QMutexLocker lock(&m_mutex);
        m_projectInfos.removeAt(row); // hidden: nothing to announce
        return;
    }
    if (total <= kMaxVisibleRows) {
        beginRemoveRows(QModelIndex(), row, row);
        {
            QMutexLocker lock(&m_mutex);
            m_projectInfos.removeAt(row);
        }
        endRemoveRows();
        return;
    }
    // The first hidden row moves up into view: the views see the row go
    // and a new last row come.
    beginRemoveRows(QModelIndex(), row, row);
    {
        QMutexLocker lock(&m_mutex);
        m_projectInfos.removeAt(row);
        // The cap drops with the row so that rowCount matches the announced removal. With 120
        // projects the views count 99, then 98, then 99 again once the former row 99 shows up as
        // row 98.
        m_visibleCap = kMaxVisibleRows - 1;
    }
    endRemoveRows();
    beginInsertRows(QModelIndex(), kMaxVisibleRows - 1, kMaxVisibleRows - 1);
    m_visibleCap = kMaxVisibleRows;
    endInsertRows();
    // This row was hidden until now, and hidden rows get no size or preview task.
    startMissingTasks(kMaxVisibleRows - 1);
}

void ProjectInfoModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    {
        QMutexLocker lock(&m_mutex);
        // An empty recent list empties the rows as well, whatever the column.
        if (NaloScanConfig::getRecentProjects().isEmpty()) {
            m_projectInfos.clear();
        }
        // Stable: rows that compare equal keep their order.
        const bool descending = order == Qt::DescendingOrder;
        auto byKey = [descending](auto key) {
            return [descending, key](const nlPrj::ProjectInfo& a, const nlPrj::ProjectInfo& b) {
                // Descending swaps the operands instead of negating the result, so equal keys
                // compare false both ways, as stable_sort requires. For sizes 6 and 4 it tests 4 <
                // 6, which puts 6 first.
                return descending ? key(b) < key(a) : key(a) < key(b);
            };
        };
        switch (column) {
        case NameColumn:
            std::stable_sort(m_projectInfos.begin(), m_projectInfos.end(),
                             byKey([](const nlPrj::ProjectInfo& p) { return p.name; }));
            break;
        case EditTimeColumn:
            std::stable_sort(m_projectInfos.begin(), m_projectInfos.end(),
                             byKey([](const nlPrj::ProjectInfo& p) { return p.editTime; }));
            break;
        case SizeColumn:
            std::stable_sort(m_projectInfos.begin(), m_projectInfos.end(),
                             byKey([](const nlPrj::ProjectInfo& p) { return p.size; }));
            break;
        default: break;
        }
    }
    endResetModel();
    // Started after the reset because tasks are requested by row number, which the sort has just
    // changed.
    for (int row = 0; row < rowCount(); ++row) {
        startMissingTasks(row);
    }
}

int ProjectInfoModel::rowOfPath(const QString& path) const
{
    // Searches hidden rows too, and compares the text exactly, so separators must match.
    for (int row = 0; row < m_projectInfos.size(); ++row) {
        if (m_projectInfos.at(row).path == path) {
            return row;
        }
    }
    return -1;
}

void ProjectInfoModel::announceRow(int row)
{
    // Hidden rows and the -1 of a failed search are ignored, since the views know no such row.
    if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
}
