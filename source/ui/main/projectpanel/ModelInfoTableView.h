#pragma once

#include "CommonDialog.h"
#include "GuideTip.h"
#include "ModelInfo.h"
#include "ModelTableMenuRules.h"
#include "ModelTableMode.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class ModelInfoDelegate;
class ModelInfoHorizontalHeader;
class QAction;
class QMenu;
class QMenuWidget;

namespace nl {
class ProjectNode;
}

// The project panel's table of models: one row per model of the open
// project (a ModelInfoModel). The table mode decides what a row offers:
// choosing the current model (normal), a check for batch processing, or a
// check with order and colour for feature or marker alignment. Each row's
// "more" button opens the row menu (ModelInfoTableMenu.cpp), whose entries
// the project panel carries out through the signals below; renaming is done
// in place.
class ModelInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ModelInfoTableView(QWidget* parent = nullptr);
    ~ModelInfoTableView() override;

    // Once, after the model is set: the column layout, the model's and the
    // current-row connections.
    void initModelView();
    void resetColumns();

    nlPrj::ModelTableMode modelTableMode() const { return m_mode; }
    // Shows the mode's columns and works out its check state; an align mode
    // remembers the current row and takes no selection, leaving it brings
    // that row back. A change of mode is announced (sigModelTableModeChanged).
    void setTableMode(nlPrj::ModelTableMode mode);

    // Records of the batch-checked rows that the current edit action can
    // use, in row order.
    QList<nlPrj::ModelInfo> checkedModelNodes() const;
    // More than one row holds a point cloud.
    bool hasMultipleAlignableModels() const;
    int rowCount() const;

    // Makes the node's row current. When it already is, the row is
    // announced again (sigChooseChange). A node without a row changes
    // nothing.
    void selectNode(const std::shared_ptr<nl::ProjectNode>& node);
    // The row that holds the node, or -1.
    int rowOfNode(const std::shared_ptr<nl::ProjectNode>& node) const;
    // The node of a row (null for a row without one or outside the table).
    std::shared_ptr<nl::ProjectNode> nodeOfRow(int row) const;

    // A scan whose scan modes hold no line-scan mode (also a null node or a
    // node without the list).
    static bool isKeyframeEditable(const std::shared_ptr<nl::ProjectNode>& node);
    // Continues the current row's scan when a scanner is connected, else
    // warns.
    void goOnScanCurrent();
    void triggerCurrentFrameBtn();

    void setScannerConnected(bool connected) { m_scannerConnected = connected; }
    bool isScannerConnected() const { return m_scannerConnected; }
    // The edit panel's current action (700 to 720): which rows batch mode
    // can use.
    void setEditAction(int actionId);
    // Sets the current align mode's check on every row (modes 2 and 3).
    void setAllAlignChecked(bool checked);

    // Works out the batch select-all state from the checks and announces it.
    void updateBatchCheckState();
    // Clears align checks of rows without a point cloud, then announces the
    // alignment's check state.
    void updateAlignCheckState(bool feature);

    // Switches the main 3-D view's input off (false) and on (true) around
    // the duplicate-name dialog; the panel that knows the view sets it.
    void setViewInputSwitch(std::function<void(bool)> inputSwitch) { m_viewInput = std::move(inputSwitch); }

    // The row menu: rows in the order of modelmenu::Entry.
    QMenu* contextMenu() const { return m_menu; }
    QMenu* exportMenu() const { return m_exportMenu; }
    QAction* menuAction(modelmenu::Entry entry) const { return m_menuActions[entry]; }
    QMenuWidget* menuRow(modelmenu::Entry entry) const { return m_menuRows[entry]; }
    // The row whose "more" button was pressed last.
    QModelIndex menuIndex() const { return m_menuIndex; }
    // Remembers the index's row for the entries and sets the rows'
    // visibility and enabled state; false (and no menu) for a row without a
    // node.
    bool prepareContextMenu(const QModelIndex& index);
    // The facts the menu's rules read for a node.
    modelmenu::Facts menuFacts(const std::shared_ptr<nl::ProjectNode>& node) const;

    // The open duplicate-name dialog and first-use tip (null when none).
    CommonDialog* duplicateNameDialog() const { return m_duplicateDialog; }
    GuideTip* guideTip() const { return m_guideTip; }
    // The keyframe tip is shown once per program run; tests start afresh.
    static void resetKeyframeTipPending();

signals:
    void sigExportAll(QString guid, std::shared_ptr<void> node);
    void sigExportPointClound(QString guid, std::shared_ptr<void> node);
    void sigExportMesh(QString guid, std::shared_ptr<void> node);
    void sigExportTexture(QString guid, std::shared_ptr<void> node);
    void sigNameChanged(QString guid, QString name, std::shared_ptr<void> node);
    void sigRedoAct(QString guid, std::shared_ptr<void> node);
    void sigGoOnAct(QString guid, std::shared_ptr<void> node);
    void sigDeleteAct(QString guid, std::shared_ptr<void> node);
    // guid and node of the row that became current; chosen is always true.
    void sigChooseChange(QString guid, std::shared_ptr<void> node, bool chosen);
    void sigItemCheckedChanged(QModelIndex index);
    void sigItemAlignCheckedChanged(QModelIndex index);
    void sigBatchAllItemCheckStateChange(Qt::CheckState state);
    void sigAlignAllItemCheckStateChange(Qt::CheckState state);
    void sigModelTableModeChanged(nlPrj::ModelTableMode mode);
    void sigFrameBtnClicked(std::shared_ptr<void> node);
    void sigMoveGlobalMarker(std::shared_ptr<void> node);

public slots:
    void slotItemClicked(const QModelIndex& index, const QPoint& pos, const QRect& rect);
    void slotItemDoubleClicked(const QModelIndex& index);
    void slotItemCheckboxClicked(const QModelIndex& index);
    void slotItemAlignFeatureCheckboxClicked(const QModelIndex& index);
    void slotItemAlignMarkerCheckboxClicked(const QModelIndex& index);
    void slotItemFrameBtnClicked(const QModelIndex& index);
    void slotItemMoreBtnClicked(const QModelIndex& index);
    void slotItemEditerFinsih(const QModelIndex& index, const QString& name);
    void slotAllModelItemSelected(bool checked);
    void slotMenuExportAllClicked();
    void slotMenuExportPointCloudClicked();
    void slotMenuExportMeshClicked();
    void slotMenuExportTextureClicked();
    void slotMenuRedoClicked();
    void slotMenuFrameClicked();
    void slotMenuGoOnScanClicked();
    void slotMenuRenameClicked();
    void slotMenuDeleteClicked();
    void slotMenuMoveGlobalMarker();
    void slotModelTableCurrentChange(const QModelIndex& current, const QModelIndex& previous);
    void slotModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void slotModelDataInserted(const QModelIndex& parent, int first, int last);
    void slotModelDataRemoved(const QModelIndex& parent, int first, int last);
    void slotCloseGuideTip();

private slots:
    // Notes the orders of checked rows about to go, for slotModelDataRemoved.
    void noteRowsLeaving(const QModelIndex& parent, int first, int last);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initView();
    void initContextMenu();
    void initExportMenu();
    void initConnections();
    void retranslateUi();
    void adjustCheckColumns();
    void applyColumnVisibility();
    // Shows the keyframe column for the node and schedules the first-use
    // tip over the row's keyframe cell.
    void followKeyframeColumn(int row, const std::shared_ptr<nl::ProjectNode>& node);
    void showKeyframeGuideTip(const std::shared_ptr<nl::ProjectNode>& node, const QPoint& point);
    void toggleAlignCheck(const QModelIndex& index, bool feature);
    void renumberFeatureChecks(int clearedRow);
    void renumberMarkerChecks();
    // Moves the orders of the other checked rows down before the row goes.
    void renumberBeforeRemoval(int row);
    void showDuplicateNameDialog();
    bool scannerReady() const;
    void warnScannerNotConnected();
    // The record of the menu's row; false while the menu index is invalid.
    bool menuRecord(nlPrj::ModelInfo& record) const;
    void applyMenuState(const modelmenu::State& state);
    void setRowTexts();
    nlPrj::ModelInfo recordOfRow(int row) const;
    QList<int> rowsWhere(int column, bool value) const;
    int checkColumnOf(bool feature) const;

    ModelInfoDelegate* m_delegate = nullptr;
    ModelInfoHorizontalHeader* m_header = nullptr;
    nlPrj::ModelTableMode m_mode = nlPrj::NormalMode;
    QString m_storedGuid;
    bool m_initialised = false;
    bool m_scannerConnected = false;
    QPointer<GuideTip> m_guideTip;
    QPointer<CommonDialog> m_duplicateDialog;
    std::function<void(bool)> m_viewInput;

    QMenu* m_menu = nullptr;
    QMenu* m_exportMenu = nullptr;
    QAction* m_menuActions[modelmenu::EntryCount] = {};
    QMenuWidget* m_menuRows[modelmenu::EntryCount] = {};
    QPersistentModelIndex m_menuIndex;

    std::vector<int> m_leavingFeatureOrders;
    bool m_leavingMarkerCheck = false;
};
