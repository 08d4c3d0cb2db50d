/*
 * Holds one list of media file records and serves it to Qt item views as a one-column model. Views
 * read rows through data(), and setData() edits a row in place. setMediaFileList() and sort()
 * touch the whole list, so both wrap their work in a model reset, after which views drop their old
 * indexes and read everything again.
 */
#include "MediaFileInfoModel.h"


MediaFileInfoModel::MediaFileInfoModel(QObject* parent)
    : QAbstractListModel(parent)
{
    MediaFileInfo::registerMetaType();
}

void MediaFileInfoModel::setMediaFileList(const QList<MediaFileInfo>& list)
{
    beginResetModel();
    // mediaFileList() hands out a reference to m_list, so a caller can pass the model's own list
    // back; the copy is then skipped but views still reload.
    if (&list != &m_list) {
        m_list = list;
    }
    endResetModel();
}

int MediaFileInfoModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return m_list.size();
}

QVariant MediaFileInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_list.size()) {
        return QVariant();
    }
    const MediaFileInfo& info = m_list.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return info.name;
    case Qt::UserRole:
        return QVariant::fromValue(info);
    default:
        return QVariant();
    }
}

bool MediaFileInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An invalid index has row -1, so the range check rejects it too.
    const int row = index.row();
    if (row < 0 || row >= m_list.size()) {
        return false;
    }
    MediaFileInfo& info = m_list[row];
    if (role == Qt::DisplayRole) {
        info.name = value.toString();
    } else if (role == Qt::UserRole) {
        info = value.value<MediaFileInfo>();
    }
    return true;
}

void MediaFileInfoModel::sort(int column, Qt::SortOrder order)
{
    Q_UNUSED(column);
    beginResetModel();
    const int n = m_list.size();
    const bool descending = order == Qt::DescendingOrder;
    // A stable exchange sort: only pairs strictly out of order swap.
    for (int i = 0; i < n; ++i) {
        // Each pass moves the largest remaining time (the smallest when descending) to the end, so
        // the last i rows are already final. Ascending 3, 1, 2 becomes 1, 2, 3 in the first pass.
        for (int j = 0; j + 1 < n - i; ++j) {
            const quint64 a = m_list.at(j).time;
            const quint64 b = m_list.at(j + 1).time;
            if (descending ? a < b : a > b) {
                m_list.swapItemsAt(j, j + 1);
            }
        }
    }
    endResetModel();
}
