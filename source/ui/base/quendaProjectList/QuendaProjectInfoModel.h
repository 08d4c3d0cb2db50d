#pragma once

#include "ProjectInfoModel.h"

#include <QList>

// The companion scanner's projects behind the import page's project grid:
// the columns and roles of the recent-project model, but the rows come
// whole from the listing (slotPreviewFileTransferFinished or
// setProjectInfoList) and sorting starts no background work. Every change
// of the rows ends sorted newest first.
class QuendaProjectInfoModel : public ProjectInfoModel
{
    Q_OBJECT

public:
    explicit QuendaProjectInfoModel(QObject* parent = nullptr);
    ~QuendaProjectInfoModel() override;

    // Replaces the rows (inside one model reset), then sorts by edit time,
    // newest first. GUI thread.
    void setProjectInfoList(const QList<nlPrj::ProjectInfo>& infos);
    // A copy of the rows.
    QList<nlPrj::ProjectInfo> projectInfoList() const;

    // Every row the scanner holds (the recent-project list shows at most
    // its first 99).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // Inside one model reset, a stable sort of every row: column 2 by name
    // (UTF-16 code units, case-sensitive), 3 by edit time, 4 by size; rows
    // with equal keys keep their order, other columns change nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public slots:
    // The listing's result; connect it queued to the page's
    // sigPreviewFileTransferedFinished.
    void slotPreviewFileTransferFinished(QList<nlPrj::ProjectInfo> infos);
};
