#pragma once

#include "MediaFileInfo.h"

#include <QAbstractListModel>
#include <QList>

// The list of one kind of companion-scanner file (screenshots, recordings
// or framework files) behind an icon-mode list view. GUI thread only: the
// model holds no lock. setData announces nothing; whoever changes a row
// repaints the views.
class MediaFileInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MediaFileInfoModel(QObject* parent = nullptr);

    // Replaces every record (a model reset).
    void setMediaFileList(const QList<MediaFileInfo>& list);
    const QList<MediaFileInfo>& mediaFileList() const { return m_list; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the name; Qt::UserRole: the whole record.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::DisplayRole sets the name, Qt::UserRole the whole record (a value
    // that holds no record gives a default one). False for a row outside
    // the list.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // By time, newest first for Qt::DescendingOrder; equal times keep their
    // order. The column is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<MediaFileInfo> m_list;
};
