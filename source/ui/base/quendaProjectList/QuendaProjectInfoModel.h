#pragma once

#include "ProjectInfoModel.h"

#include <QList>

// The companion scanner's projects as the import page found them on the
// device: rows, roles and columns of the recent-project model, but the
// rows come from setProjectInfoList and sorting starts no background task.
class QuendaProjectInfoModel : public ProjectInfoModel
{
    Q_OBJECT

public:
    explicit QuendaProjectInfoModel(QObject* parent = nullptr);

    // Replaces every row (a model reset), then sorts newest first. GUI
    // thread.
    void setProjectInfoList(const QList<nlPrj::ProjectInfo>& infos);

    // Column 2 by name, 3 by edit time, 4 by size; rows that compare equal
    // keep their order; other columns leave the order as it is.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
};
