#pragma once

#include "FrameListInfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(nl::FrameListInfo)

// The frames of one scan for the project panel's frame list. Rows are
// handed to views lazily: one after setFrames, then up to 50 per fetchMore.
// Columns: 0 left margin, 1 name, 2 delete button, 3 right margin, 4 frame
// index, 5 nothing.
class FrameInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit FrameInfoModel(QObject* parent = nullptr);

    // Replaces every row; exposes the first.
    void setFrames(const QList<nl::FrameListInfo>& frames);
    const QList<nl::FrameListInfo>& frames() const { return m_frames; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Changes the record without dataChanged: views show it at their next
    // repaint of the row.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Rows must lie within the exposed rows; a request outside them is
    // refused without a notification.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    const int m_batchSize;
    int m_exposedCount = 0;
    bool m_fetching = false;
    QList<nl::FrameListInfo> m_frames;
};
