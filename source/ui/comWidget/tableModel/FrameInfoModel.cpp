/*
 * Keeps the complete frame list but tells views only about its first m_exposedCount rows. A view
 * that asks canFetchMore() and then fetchMore() gets the rest in batches, each announced as
 * inserted rows although the records were there all along. Resetting, inserting and removing must
 * therefore keep m_exposedCount between 0 and the list size and in step with what was announced.
 */
#include "FrameInfoModel.h"

#include <algorithm>

FrameInfoModel::FrameInfoModel(QObject* parent) : QAbstractListModel(parent), m_batchSize(50)
{
    // Makes the type known by name, which queued connections need.
    qRegisterMetaType<nl::FrameListInfo>("nl::FrameListInfo");
}

void FrameInfoModel::setFrames(const QList<nl::FrameListInfo>& frames)
{
    beginResetModel();
    // The caller may pass the reference from frames(); then only the exposure is reset.
    if (&frames != &m_frames) {
        m_frames = frames;
    }
    m_exposedCount = m_frames.isEmpty() ? 0 : 1;
    endResetModel();
}

int FrameInfoModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_exposedCount;
}

int FrameInfoModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

bool FrameInfoModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_exposedCount < m_frames.size();
}

void FrameInfoModel::fetchMore(const QModelIndex& parent)
{
    // A view or checker may ask for more while it hears of this insertion;
    // the batch is counted only once it is announced, so such a call is
    // ignored rather than exposing rows past the list.
    if (parent.isValid() || m_fetching) {
        return;
    }
    // With 120 frames and 1 exposed, the calls add 50, 50 and 19 rows, giving 51, 101 and 120.
    const int n = std::min(m_batchSize, m_frames.size() - m_exposedCount);
    if (n <= 0) {
        return;
    }
    m_fetching = true;
    beginInsertRows(QModelIndex(), m_exposedCount, m_exposedCount + n - 1);
    m_exposedCount += n;
    endInsertRows();
    m_fetching = false;
}

QVariant FrameInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_frames.size()) {
        return QVariant();
    }
    const nl::FrameListInfo& frame = m_frames.at(index.row());
    if (role == Qt::UserRole) {
        // Any column hands out the whole record under this role.
        return QVariant::fromValue(frame);
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (index.column()) {
    case 1:
        return QString::fromUtf8(frame.name.c_str());
    case 4:
        return static_cast<int>(frame.frameId);
    default:
        return QVariant();
    }
}

Qt::ItemFlags FrameInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QAbstractListModel::flags(index);
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool FrameInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_frames.size()) {
        return false;
    }
    // Edits a copy and stores it whole; an unhandled role or column puts the same record back and
    // still returns true.
    nl::FrameListInfo frame = m_frames.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == 1) {
            frame.name = value.toString().toUtf8().toStdString();
        } else if (index.column() == 4) {
            frame.frameId = value.toInt();
        }
    } else if (role == Qt::UserRole) {
        frame = value.value<nl::FrameListInfo>();
    }
    m_frames[index.row()] = frame;
    return true;
}

bool FrameInfoModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // row may equal m_exposedCount: the blank records then go in front of the first unexposed one.
    if (parent.isValid() || count <= 0 || row < 0 || row > m_exposedCount) {
        return false;
    }
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        m_frames.insert(row, nl::FrameListInfo());
        ++m_exposedCount;
    }
    endInsertRows();
    return true;
}

bool FrameInfoModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Views know the exposed rows only: a removal they were not told of, or
    // of rows that do not exist, would leave them out of step.
    if (parent.isValid() || count <= 0 || row < 0 || row > m_exposedCount || count > m_exposedCount - row) {
        // count was compared with the rows left, since row + count could overflow.
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    // Going from the last row down keeps the remaining positions valid.
    for (int i = row + count - 1; i >= row; --i) {
        m_frames.removeAt(i);
    }
    m_exposedCount -= count;
    endRemoveRows();
    return true;
}
