#pragma once

#include "ModelInfo.h"
#include "ProjectManagerLookup.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>

class NaloDocument;

namespace nl {
class ProjectNode;
} // namespace nl

// One row per sub-project of the open project, kept in step with the
// current project manager (sigProjectChanged, sigModelAdd, sigModelRemove).
// Rows keep the user's checks, colours and order numbers; the name, type
// status (column 4) and alignability (column 16) are read from the node
// and its open document on every request, without changing either. The
// columns are listed in ModelTableRules.h.
class ModelInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Follows the current project manager (appctx::currentProjectManager).
    explicit ModelInfoModel(QObject* parent = nullptr);
    // Follows the manager the lookup gives now, and asks it again for open
    // documents on every read.
    ModelInfoModel(ProjectManagerLookup lookup, QObject* parent);

    void addNode(std::shared_ptr<nl::ProjectNode> node, bool atTop);
    // The open document of the node in the current project manager, or null.
    NaloDocument* openDocument(const std::shared_ptr<nl::ProjectNode>& node) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Refused without a notification unless every row exists.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public slots:
    void slotCurrentProjectChanged(std::shared_ptr<nl::ProjectNode> root);
    void slotModelDataRemoved(std::shared_ptr<nl::ProjectNode> node);
    void slotModelDataAdded(std::shared_ptr<nl::ProjectNode> node);
    // Keeps the rows when the saved project has as many sub-projects as
    // there are rows, else rebuilds them.
    void slotProjectSaved(std::shared_ptr<nl::ProjectNode> root);

private:
    int typeStatus(const std::shared_ptr<nl::ProjectNode>& node) const;
    bool alignable(const std::shared_ptr<nl::ProjectNode>& node) const;
    void rebuild(const std::shared_ptr<nl::ProjectNode>& root);

    ProjectManagerLookup m_lookup;
    QList<nlPrj::ModelInfo> m_rows;
};
