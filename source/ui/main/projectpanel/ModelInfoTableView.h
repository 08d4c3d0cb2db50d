#pragma once

#include "ModelTableMode.h"

#include <QTableView>
#include <memory>
#include <vector>

namespace nl {
class ProjectNode;
}

// The project panel's table of models. Until the model list arrives it
// holds no rows.
class ModelInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ModelInfoTableView(QWidget* parent = nullptr);

    nlPrj::ModelTableMode modelTableMode() const { return m_mode; }
    // Emits sigModelTableModeChanged when the mode changes.
    void setModelTableMode(nlPrj::ModelTableMode mode);
    std::vector<std::shared_ptr<nl::ProjectNode>> checkedModelNodes() const { return {}; }
    // More than one model row is checked for alignment.
    bool hasMultipleAlignChecked() const { return false; }
    int rowCount() const;

signals:
    void sigDeleteAct(QString name, std::shared_ptr<void> node);
    void sigBatchAllItemCheckStateChange(Qt::CheckState state);
    void sigModelTableModeChanged(nlPrj::ModelTableMode mode);

private:
    nlPrj::ModelTableMode m_mode = nlPrj::NormalMode;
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
