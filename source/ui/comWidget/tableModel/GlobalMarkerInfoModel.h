#pragma once

#include "GlobalMarkerInfo.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>

class NaloProjectManager;

namespace nl {
class ProjectNode;
} // namespace nl

// The marker sets of the global-marker library, one row per sub-project,
// kept in step with the library's project manager (added at the top,
// removed by guid). Names are read from the nodes on every request.
// Columns: 0 left margin, 1 kind icon, 2 name, 3 delete, 4 more, 5 right
// margin, 6 nothing, 7 kind, 8 guid.
class GlobalMarkerInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Follows the global-marker library manager (appctx::globalMarkerProjectManager).
    explicit GlobalMarkerInfoModel(QObject* parent = nullptr);
    // Follows the given library manager (may be null).
    GlobalMarkerInfoModel(NaloProjectManager* library, QObject* parent);

    void addNode(std::shared_ptr<nl::ProjectNode> node, bool atTop);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Column 2 with role 0 or 2 renames the project node.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Refused without a notification unless every row exists.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public slots:
    void slotModelDataAdded(std::shared_ptr<nl::ProjectNode> node);
    void slotModelDataRemoved(std::shared_ptr<nl::ProjectNode> node);

private:
    QList<nlPrj::GlobalMarkerInfo> m_rows;
};
