#pragma once

#include "DocumentTypes.h"
#include "FrameInfoTableView.h"
#include "FrameListRules.h"
#include "ModelTableMode.h"
#include "NaloFrame.h"
#include "PanelPropertyRules.h"

#include <QItemSelection>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the scanner is reached (CameraManager.h).
enum ConnectMode : int;

class FrameInfoModel;
class GlobalMarkerInfoTableView;
class ModelInfoModel;
class ModelInfoTableView;
class QLabel;
class QPushButton;
class QRadioButton;
class ScanDocument;
class ScanEditRenderer;
class QStackedLayout;
class QTableView;
class QVBoxLayout;

namespace nl {
class NlTipButton;
class ProjectNode;
} // namespace nl

// The project panel in the left dock: a stack of three pages, the model list
// of the open project (0), the frames of one scan (1) and the global-marker
// library (2), and below them the property area of the node shown.
// Choosing a model row makes that model the work frame's current document;
// the panel follows the frame's work mode, switches the model table between
// its normal, batch and alignment modes, and follows the main window's scan
// state and edit action. The frame page (ProjectPanelFrames.cpp) lists the
// frames of one scan, drives the scan document's frame-edit modes, replays
// the scan and deletes frames; its rules are framerules:: (FrameListRules.h).
//
// The property area (ProjectPanelProperties.cpp) shows caption and value
// rows for the project root, a scan, a model or a global-marker set; its
// rules are panelprops:: (PanelPropertyRules.h).
class ProjectPanel : public QWidget
{
    Q_OBJECT

public:
    // frame: the work frame whose main view shows the chosen model (not
    // owned; null leaves the panel without display). The main window, when
    // one is registered, and the camera manager are connected here.
    explicit ProjectPanel(NaloFrame* frame, QWidget* parent = nullptr);
    ~ProjectPanel() override;

    enum Page { ModelPage = 0, FramePage = 1, GlobalMarkerPage = 2 };

    ModelInfoTableView* modelInfoTableView() const { return m_modelTable; }
    ModelInfoModel* modelInfoModel() const { return m_model; }
    FrameInfoTableView* frameInfoTableView() const { return m_frameTable; }
    FrameInfoModel* frameInfoModel() const { return m_frameModel; }
    GlobalMarkerInfoTableView* globalMarkerInfoTableView() const { return m_markerTable; }
    int currentPage() const;

    // The batch flag: the table mode (batch or normal) that every work mode
    // but the align mode restores. Clearing it leaves the table as it is.
    void clearBatchFlag() { m_batch = false; }
    void setBatchFlag(bool on) { m_batch = on; }
    bool batchFlag() const { return m_batch; }
    // The model table's mode with the header buttons and the property area
    // that go with it; gives the main window's delete action its keys.
    void setTableMode(nlPrj::ModelTableMode mode);
    // Batch mode left (when on) and the batch button shown disabled.
    void leaveBatchMode();
    // Frames are being replayed (playing and not paused).
    bool isFramePlaying() const { return m_isPlaying && !m_isPause; }
    // Back to the model list; an open frame list is left with its pending
    // frame edits undone.
    void showModelListPage();
    // Set by the main window while it switches functions.
    void setFunctionSwitching(bool on) { m_functionSwitching = on; }
    bool isFunctionSwitching() const { return m_functionSwitching; }
    // ---- the frame page (ProjectPanelFrames.cpp)
    // Selects the rows of the frames clicked in the view, a moment later
    // (only while the list shows a scan document's frames).
    void selectClickedFrames(const QList<int>& frameIds);
    // Selects the frames that hold the given points (whole-cloud edit only).
    void selectFramesOfPoints(const std::vector<int>& indexes);
    void clearFrameSelection();
    // The frame-table rows of the frame ids (ascending rows; ids not listed
    // are skipped).
    QList<int> rowsOfFrameIds(const QList<int>& frameIds) const;
    // Back from the frame list to the model page: replay stopped, the frame
    // data released and the origin cloud read again when frames were saved.
    // dropEmptiedScan: the user chose to drop the scan once no data is left.
    void leaveFrameList(bool dropEmptiedScan = false);
    // The scan whose frames are listed (null while none are).
    std::shared_ptr<nl::ProjectNode> frameNode() const { return m_frameNode; }
    bool isFramePaused() const { return m_isPause; }
    bool isFrameReplayOn() const { return m_isPlaying; }
    QTimer* frameReplayTimer() { return &m_replayTimer; }
    // Asks the quit question of the frame list (tests answer it); returns
    // the QMessageBox value of the button chosen, Close when closed.
    using FrameQuitPrompt = std::function<int(framerules::Question question)>;
    static void setFrameQuitPrompt(FrameQuitPrompt prompt);
    // Entered from frame deletion: ends whole-cloud or multi-frame editing,
    // saving them, and enters single-frame edit; false when already there.
    bool switchToSingleFrameEdit();

    // No scan is in progress; while false a chosen row opens nothing.
    bool isScanIdle() const { return m_scanIdle; }
    // The serial number of the connected scanner; empty without one.
    QString connectedScannerSerial() const { return m_scannerSerial; }

    // Brings the model list in line with the work mode the frame entered:
    // none empties it; scan and edit list the project's models and make the
    // open document's row (else the first row) the current one; align puts
    // the table into the alignment mode of the frame's align view. Every
    // mode but align restores the batch flag's table mode.
    void enter(NaloFrame::WorkMode mode);

    // ---- property area (ProjectPanelProperties.cpp)
    // Fills the rows for the node from its properties, the current document
    // and what the current renderer shows; nothing without a node, a
    // current document or a current renderer.
    void showNodeProperties(std::shared_ptr<nl::ProjectNode> node);
    // Hides every row and the scene and mode lines.
    void hidePropertyRows();
    // The property area's height from the rows and lines shown.
    void adjustPropertyHeight();
    // Row 9 from the shown render state (its visibility stays).
    void updateRenderStateText();
    void updatePropertyTip();
    // The ModelDataType the view was last filled for while the frame has a
    // current renderer, else -1.
    int shownRenderState() const;
    // Shows a row with its value; the model name is elided to fit, with the
    // whole name as tooltip; the device rows hide for an empty text.
    void setPropertyRow(panelprops::Row row, const QString& text);
    void setFrameworkPointCount(int count);
    void setScanSceneLine(const QString& text);
    void setScanModeLine(const QString& text);
    QWidget* propertyWidget() const { return m_propertyWidget; }
    QLabel* propertyCaptionLabel(panelprops::Row row) const;
    QLabel* propertyValueLabel(panelprops::Row row) const;
    QLabel* scanSceneLabel() const { return m_sceneLine; }
    QLabel* scanModeLabel() const { return m_modeLine; }

public slots:
    void slotPreviousFrameTriggered();
    void slotNextFrameTriggered();
    void slotFrameBtnClicked(std::shared_ptr<void> node);
    void slotFrameSelectChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void slotMultiFrameSelected();
    void slotEnterMultiFrameEdit();
    void slotEditPointCloudBtnClicked();
    void slotShowSelFramesOnly(bool on);
    void slotPlayFrameBtnClicked();
    void slotPauseFrameBtnClicked();
    void slotStopFrameBtnClicked();
    void slotPlayFrameTimerTimeout();
    void slotQuitFrameListBtnClicked();
    void slotFrameDeleted(const QModelIndex& index);

    void slotWorkModeChanging(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode newMode);
    void slotWorkModeChanged(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode newMode);
    void slotRenderChanged(ModelDataType type);
    // A model row became current (chosen true): opens its document in the
    // work project and shows it in the main view, unless a scan runs.
    void slotChooseChange(QString guid, std::shared_ptr<void> node, bool chosen);
    // kind 1: the work project's node (null: the current row again).
    void slotChooseScanSubProject(int kind, std::shared_ptr<nl::ProjectNode> node);
    // The node's row, or the first row for null.
    void slotSelectProjNode(std::shared_ptr<nl::ProjectNode> node);
    void slotScannerConnected(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScannerDisConnected(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotScanNoneStateChanged(bool idle);

    // The scene and mode lines of a scan node; both cleared and hidden when
    // its accuracy, alignment kind or scan object is outside the tables.
    void writeScanscene(std::shared_ptr<nl::ProjectNode> node);
    // The source row of a node (unchanged for an unknown source).
    void writeSource(std::shared_ptr<nl::ProjectNode> node);

    // Batch mode and the edit action of the main window.
    void slotBatchBtnClicked();
    void slotQuitBatchBtnClicked();
    void slotExitBatchProcess();
    void slotEditPanelActionChanged(int id);
    // The model table's alignment check state (none, some, all).
    void setAlignCheckState(Qt::CheckState state);
    void slotAlignSelectedAllBtnClicked();
    // A model renamed in the table: the property view of that model shows
    // the new name at once.
    void slotModelRenamed(QString guid, QString name, std::shared_ptr<void> node);

    // ---- Model operations (ProjectPanelModelOps.cpp) --------------------------
    // Deletion of models and undo of all edits of a scan.
    void slotDeleteAct(QString guid, std::shared_ptr<void> node);
    void slotDeleteModels(QList<std::shared_ptr<nl::ProjectNode>> nodes);
    void slotRedoAct(QString guid, std::shared_ptr<void> node);
    // Continuing a scan with the connected scanner.
    void slotContinueScan();
    void slotGoOnAct(QString guid, std::shared_ptr<void> node);
    void slotGoOnGlobalMarkerAct(QString guid, std::shared_ptr<void> node);
    void slotCancelContinueScan();
    // Exports of a row's model.
    void slotExportAll(QString guid, std::shared_ptr<void> node);
    void slotExportPointClound(QString guid, std::shared_ptr<void> node);
    void slotExportMesh(QString guid, std::shared_ptr<void> node);
    void slotExportTexture(QString guid, std::shared_ptr<void> node);

public:
    void deleteModel(QString guid, std::shared_ptr<void> node, bool removeFolder);
    void prepareModelRowRemoval(std::shared_ptr<nl::ProjectNode> node);
    bool cameraParamPath(int cameraIndex, std::string& path) const;
    // Asks for an export's target path (the system save-file dialog unless
    // one is set; tests set their own): parent, caption, proposed path,
    // filters; empty when cancelled.
    using SavePathPrompt =
        std::function<QString(QWidget* parent, const QString& caption, const QString& path, const QString& filter)>;
    static void setSavePathPrompt(SavePathPrompt prompt);
    // ---- end of the model operations ------------------------------------------

signals:
    void sigEnterFrameMode();
    void sigExitFrameMode();
    void sigEnterSingleFrameEdit();
    void sigEnterOriginEdit();
    void sigExitFrameEdit();
    void sigRedoActFinsh();
    void sigDeleteFinsh();
    void sigNewFrameworkMarker();
    void sigGoOnScan(std::shared_ptr<nl::ProjectNode> node);
    // Entering the edit mode.
    void sigShowOldVersionTip();
    void sigShowSelFramesOnly(bool on);
    // The chosen model (null for a row without a node); relayed by the
    // main window's signal of the same name.
    void sigModelChanged(std::shared_ptr<nl::ProjectNode> node);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUi();
    QWidget* initModelPage();
    // ---- the frame page (ProjectPanelFrames.cpp)
    QWidget* initFramePage();
    void connectFramePage();
    void retranslateFramePage();
    ScanDocument* frameDocument() const;
    ScanEditRenderer* frameRenderer() const;
    void applyColorDisplay(bool on);
    // Saves the pending frame edits behind the progress dialog: 0 nothing
    // to save, 1 saved, -1 failed.
    int saveFrameEdits(ScanDocument* document, framerules::Save save);
    void switchToOriginEdit();
    void switchToMultiFrameEdit(bool forSelection);
    void closeMultiFrameEdit();
    void restartMultiFrameExtraction();
    void showSingleFrame(const QModelIndex& index);
    void stopFramePlayback();
    void updatePlaybackButtons();
    void setFrameEditButtonsEnabled(bool on);
    void setShowSelFramesChecked(bool on);
    // The ascending rows selected in the frame table.
    QList<int> selectedFrameRows() const;
    void initPropertyTitle(QVBoxLayout* main);
    void initPropertyArea(QVBoxLayout* main);
    void retranslatePropertyArea();
    void updateAlignSelectButton();
    // The style sheet's look for a dynamic property that changed.
    void repolish(QWidget* widget);
    void initConnections();
    void retranslate();
    // Rows for exactly the work project's models (rebuilt only when they
    // differ), then the open document's row or the first one made current.
    void showProjectModels();
    void switchLightingOff();

    NaloFrame* m_frame = nullptr;
    QStackedLayout* m_pages = nullptr;
    QLabel* m_modelTitle = nullptr;
    QPushButton* m_batchButton = nullptr;
    QPushButton* m_quitBatchButton = nullptr;
    QPushButton* m_alignSelectedButton = nullptr;
    // The property area: title row, rows 1-19 (index 0 unused), two lines.
    QLabel* m_propertyTitle = nullptr;
    nl::NlTipButton* m_propertyHelp = nullptr;
    QWidget* m_propertyWidget = nullptr;
    QLabel* m_captions[panelprops::kLastRow + 1] = {};
    QLabel* m_values[panelprops::kLastRow + 1] = {};
    QLabel* m_sceneLine = nullptr;
    QLabel* m_modeLine = nullptr;
    int m_shownRenderState = -1;
    ModelInfoTableView* m_modelTable = nullptr;
    ModelInfoModel* m_model = nullptr;
    FrameInfoTableView* m_frameTable = nullptr;
    FrameInfoModel* m_frameModel = nullptr;
    QPushButton* m_quitFrameListButton = nullptr;
    QPushButton* m_editPointCloudButton = nullptr;
    QLabel* m_showSelFramesLabel = nullptr;
    QRadioButton* m_showSelFramesButton = nullptr;
    QPushButton* m_previousFrameButton = nullptr;
    QPushButton* m_nextFrameButton = nullptr;
    QPushButton* m_playFrameButton = nullptr;
    QPushButton* m_pauseFrameButton = nullptr;
    QPushButton* m_stopFrameButton = nullptr;
    QStackedLayout* m_replayButtons = nullptr;
    // Replay: stopped (false, true), running (true, false), paused (true, true).
    bool m_isPlaying = false;
    bool m_isPause = true;
    // While false the next selection change of the frame table is swallowed.
    bool m_selectionArmed = true;
    // Several rows picked; the extraction waits for the mouse release.
    bool m_multiSelectionPending = false;
    // The selection came from a point selection in the view.
    bool m_selectedFromView = false;
    // The last extracted multi-selection, ascending rows.
    QList<int> m_rememberedSelection;
    QTimer m_replayTimer;
    QPersistentModelIndex m_currentFrameIndex;
    // Passed to the renderer when one frame is drawn: frame the camera on it.
    bool m_focusFrame = true;
    GlobalMarkerInfoTableView* m_markerTable = nullptr;
    QString m_scannerSerial;
    // The scan whose frames the frame page lists (empty while it lists none).
    std::shared_ptr<nl::ProjectNode> m_frameNode;
    bool m_batch = false;
    bool m_functionSwitching = false;
    bool m_scanIdle = true;

    // ---- global-marker library page (ProjectPanelMarkers.cpp) ----------------
public:
    QWidget* globalMarkerPage() const { return m_markerPage; }
    QLabel* globalMarkerPageTitle() const { return m_markerTitle; }
    QPushButton* newGlobalMarkerButton() const { return m_newMarkerButton; }
    QPushButton* importGlobalMarkerButton() const { return m_importMarkerButton; }
    // Asks for the framework files to import (the system open-files dialog
    // unless one is set; tests set their own): parent, caption, filter;
    // empty when cancelled.
    using OpenFilesPrompt = std::function<QStringList(QWidget* parent, const QString& caption, const QString& filter)>;
    // The export's target path is asked with the save prompt's form.
    static void setMarkerFilePrompts(OpenFilesPrompt open, SavePathPrompt save);

public slots:
    void slotNewClobalMarkerBtnClicked();
    void slotImportGlobalMarkerBtnClicked();
    void slotGlobalMarkerCurrentChanged(QString guid, std::shared_ptr<void> node);
    void slotExportGlobalMarker(QString guid, std::shared_ptr<void> node);
    // A framework scan of the work project moved into the library: all or
    // nothing (a failed copy leaves the library and the scan as they were).
    void slotMoveGlobalMarker(std::shared_ptr<void> node);
    void slotSelectGlobalMarkerProjNode(std::shared_ptr<nl::ProjectNode> node);
    // "新建" follows the scanner (a series that records marker sets).
    void slotMarkerScannerConnected(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);
    void slotMarkerScannerDisConnected(QString name, QString serial, ConnectMode mode, QString firmware, QString algo);

private:
    // Builds the page around the marker table and makes its connections.
    void connectMarkerPage();
    // Work mode 4: the library's open document's row, else the first row.
    void enterGlobalMarkerMode();
    void retranslateMarkerPage();

    QWidget* m_markerPage = nullptr;
    QLabel* m_markerTitle = nullptr;
    QPushButton* m_newMarkerButton = nullptr;
    QPushButton* m_importMarkerButton = nullptr;
    class GlobalMarkerInfoModel* m_markerModel = nullptr;
};
