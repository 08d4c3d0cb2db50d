#include "QuendaProjectInfoModel.h"

#include <QMutexLocker>

namespace {

// True when a belongs after b for the column in ascending order.
bool greaterIn(int column, const nlPrj::ProjectInfo& a, const nlPrj::ProjectInfo& b)
{
    switch (column) {
    case ProjectInfoModel::NameColumn:
        return b.name < a.name;
    case ProjectInfoModel::EditTimeColumn:
        return a.editTime > b.editTime;
    case ProjectInfoModel::SizeColumn:
        return a.size > b.size;
    default:
        return false;
    }
}

} // namespace

QuendaProjectInfoModel::QuendaProjectInfoModel(QObject* parent)
    : ProjectInfoModel(parent)
{
}

void QuendaProjectInfoModel::setProjectInfoList(const QList<nlPrj::ProjectInfo>& infos)
{
    beginResetModel();
    {
        QMutexLocker lock(&m_mutex);
        m_projectInfos = infos;
    }
    endResetModel();
    sort(EditTimeColumn, Qt::DescendingOrder);
}

void QuendaProjectInfoModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    {
        QMutexLocker lock(&m_mutex);
        const bool descending = order == Qt::DescendingOrder;
        const int n = m_projectInfos.size();
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j + 1 < n - i; ++j) {
                const nlPrj::ProjectInfo& a = m_projectInfos.at(j);
                const nlPrj::ProjectInfo& b = m_projectInfos.at(j + 1);
                if (descending ? greaterIn(column, b, a) : greaterIn(column, a, b)) {
                    m_projectInfos.swapItemsAt(j, j + 1);
                }
            }
        }
    }
    endResetModel();
}
