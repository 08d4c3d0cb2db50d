/*
 * Holds the scanner's project list and keeps it in display order. A new listing replaces the rows
 * in one model reset and is then sorted in a second one. The mutex guards the list while it is
 * replaced, copied or sorted, and is released before the reset ends.
 */
#include "QuendaProjectInfoModel.h"

#include <QMetaType>
#include <QMutexLocker>

namespace {

// The column's key of a is greater than b's (false for a column without key).
bool keyGreater(int column, const nlPrj::ProjectInfo& a, const nlPrj::ProjectInfo& b)
{
    switch (column) {
    case ProjectInfoModel::NameColumn: return b.name < a.name;
    case ProjectInfoModel::EditTimeColumn: return a.editTime > b.editTime;
    case ProjectInfoModel::SizeColumn: return a.size > b.size;
    default: return false;
    }
}

} // namespace

QuendaProjectInfoModel::QuendaProjectInfoModel(QObject* parent)
    : ProjectInfoModel(parent)
{
    // A queued connection can carry the list only if its type is registered under the name used in
    // the signature.
    qRegisterMetaType<QList<nlPrj::ProjectInfo>>("QList<nlPrj::ProjectInfo>");
}

QuendaProjectInfoModel::~QuendaProjectInfoModel() = default;

void QuendaProjectInfoModel::setProjectInfoList(const QList<nlPrj::ProjectInfo>& infos)
{
    beginResetModel();
    {
        QMutexLocker lock(&m_mutex);
        m_projectInfos = infos;
    }
    // The reset ends after the lock is released, because views react at once and may call back
    // into the model. sort() follows since it opens its own reset and takes the same mutex.
    endResetModel();
    sort(EditTimeColumn, Qt::DescendingOrder);
}

QList<nlPrj::ProjectInfo> QuendaProjectInfoModel::projectInfoList() const
{
    QMutexLocker lock(&m_mutex);
    return m_projectInfos;
}

int QuendaProjectInfoModel::rowCount(const QModelIndex& parent) const
{
    // The rows form a flat list, so a valid parent has no children.
    return parent.isValid() ? 0 : m_projectInfos.size();
}

void QuendaProjectInfoModel::slotPreviewFileTransferFinished(QList<nlPrj::ProjectInfo> infos)
{
    setProjectInfoList(infos);
}

void QuendaProjectInfoModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    {
        QMutexLocker lock(&m_mutex);
        const bool descending = order == Qt::DescendingOrder;
        const int n = m_projectInfos.size();
        // Bubble sort: only strictly out-of-order neighbours swap.
        for (int i = 0; i + 1 < n; ++i) {
            // Each pass moves the row that belongs last to the end, so the next pass can stop one
            // earlier. Descending with edit times 1, 3, 2: the first pass gives 3, 1, 2 and then
            // 3, 2, 1.
            for (int j = 0; j + 1 < n - i; ++j) {
                const nlPrj::ProjectInfo& a = m_projectInfos.at(j);
                const nlPrj::ProjectInfo& b = m_projectInfos.at(j + 1);
                if (descending ? keyGreater(column, b, a) : keyGreater(column, a, b)) {
                    m_projectInfos.swapItemsAt(j, j + 1);
                }
            }
        }
    }
    endResetModel();
}
