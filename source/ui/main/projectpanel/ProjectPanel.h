#pragma once

#include "DocumentTypes.h"
#include "NaloFrame.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// How the scanner is reached (CameraManager.h).
enum ConnectMode : int;

class GlobalMarkerInfoTableView;
class ModelInfoModel;
class ModelInfoTableView;
class QLabel;
class QPushButton;
class QStackedLayout;
class QTableView;

namespace nl {
class ProjectNode;
}

// The project panel in the left dock: a stack of three pages, the model list
// of the open project (0), the frames of one scan (1) and the global-marker
// library (2). Choosing a model row makes that model the work frame's
// current document; the panel follows the frame's work mode and the main
// window's scan state. The frame and marker pages still hold empty tables.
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
    QTableView* frameInfoTableView() const { return m_frameTable; }
    GlobalMarkerInfoTableView* globalMarkerInfoTableView() const { return m_markerTable; }
    int currentPage() const;

    void clearBatchFlag() { m_batch = false; }
    void setBatchFlag(bool on) { m_batch = on; }
    bool batchFlag() const { return m_batch; }
    // Frames are being replayed (playing and not paused).
    bool isFramePlaying() const { return false; }
    // Back to the model list.
    void showModelListPage();
    // Set by the main window while it switches functions.
    void setFunctionSwitching(bool on) { m_functionSwitching = on; }
    bool isFunctionSwitching() const { return m_functionSwitching; }
    // Selects frame rows a moment later (only for a scan document).
    void selectFrames(const std::vector<int>& frames);
    // Selects the frames that hold the given points (origin edit only).
    void selectFramesOfPoints(const std::vector<int>& indexes);
    void clearFrameSelection();

    // No scan is in progress; while false a chosen row opens nothing.
    bool isScanIdle() const { return m_scanIdle; }
    // The serial number of the connected scanner; empty without one.
    QString connectedScannerSerial() const { return m_scannerSerial; }

    // Brings the model list in line with the work mode the frame entered:
    // none empties it; scan and edit list the project's models and make the
    // open document's row (else the first row) the current one.
    void enter(NaloFrame::WorkMode mode);

public slots:
    void slotPreviousFrameTriggered();
    void slotNextFrameTriggered();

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
    // The chosen model (null for a row without a node); relayed by the
    // main window's signal of the same name.
    void sigModelChanged(std::shared_ptr<nl::ProjectNode> node);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    QWidget* initModelPage();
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
    ModelInfoTableView* m_modelTable = nullptr;
    ModelInfoModel* m_model = nullptr;
    QTableView* m_frameTable = nullptr;
    GlobalMarkerInfoTableView* m_markerTable = nullptr;
    QString m_scannerSerial;
    bool m_batch = false;
    bool m_functionSwitching = false;
    bool m_scanIdle = true;
};
