#pragma once

#include "ModelTableMode.h"

#include <QModelIndex>
#include <QString>
#include <QTableView>
#include <memory>
#include <vector>

class ModelInfoDelegate;
class ModelInfoHorizontalHeader;

namespace nl {
class ProjectNode;
}

// The project panel's table of models: one row per model of the open
// project (a ModelInfoModel). Making a row current announces its model with
// sigChooseChange.
class ModelInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ModelInfoTableView(QWidget* parent = nullptr);

    // Once, after the model is set: the column layout and the current-row
    // connection.
    void initModelView();

    nlPrj::ModelTableMode modelTableMode() const { return m_mode; }
    // Shows the columns of the mode; emits sigModelTableModeChanged when
    // the mode changes.
    void setModelTableMode(nlPrj::ModelTableMode mode);
    std::vector<std::shared_ptr<nl::ProjectNode>> checkedModelNodes() const { return {}; }
    // More than one model row is checked for alignment.
    bool hasMultipleAlignChecked() const { return false; }
    int rowCount() const;

    // Makes the node's row current. When it already is, the row is
    // announced again (sigChooseChange). A node without a row changes
    // nothing.
    void selectNode(const std::shared_ptr<nl::ProjectNode>& node);
    // The row that holds the node, or -1.
    int rowOfNode(const std::shared_ptr<nl::ProjectNode>& node) const;
    // The node of a row (null for a row without one or outside the table).
    std::shared_ptr<nl::ProjectNode> nodeOfRow(int row) const;

    void setScannerConnected(bool connected) { m_scannerConnected = connected; }
    bool isScannerConnected() const { return m_scannerConnected; }

signals:
    void sigDeleteAct(QString name, std::shared_ptr<void> node);
    void sigBatchAllItemCheckStateChange(Qt::CheckState state);
    void sigModelTableModeChanged(nlPrj::ModelTableMode mode);
    // guid and node of the row that became current; chosen is always true.
    void sigChooseChange(QString guid, std::shared_ptr<void> node, bool chosen);

public slots:
    void slotModelTableCurrentChange(const QModelIndex& current, const QModelIndex& previous);

private:
    void initView();
    void resetColumns();
    void applyColumnVisibility();
    void announceRow(int row);

    ModelInfoDelegate* m_delegate = nullptr;
    ModelInfoHorizontalHeader* m_header = nullptr;
    nlPrj::ModelTableMode m_mode = nlPrj::NormalMode;
    bool m_initialised = false;
    bool m_scannerConnected = false;
};

// The table of the global-marker library's marker frameworks.
class GlobalMarkerInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit GlobalMarkerInfoTableView(QWidget* parent = nullptr);

signals:
    // The user asked to scan on a marker framework node.
    void sigUseFrameworkScanTriggered(QString name, std::shared_ptr<void> node);
};
