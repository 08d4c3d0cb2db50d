#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class GlobalMarkerInfoTableView;
class ModelInfoTableView;
class QLabel;
class QTableView;

namespace nl {
class ProjectNode;
}

// The project panel in the left dock: the project's models, its frames and
// the global-marker library. Until those lists arrive it holds their empty
// tables.
class ProjectPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectPanel(QWidget* frame);
    ~ProjectPanel() override;

    ModelInfoTableView* modelInfoTableView() const { return m_modelTable; }
    QTableView* frameInfoTableView() const { return m_frameTable; }
    GlobalMarkerInfoTableView* globalMarkerInfoTableView() const { return m_markerTable; }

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

public slots:
    void slotPreviousFrameTriggered();
    void slotNextFrameTriggered();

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

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    ModelInfoTableView* m_modelTable = nullptr;
    QTableView* m_frameTable = nullptr;
    GlobalMarkerInfoTableView* m_markerTable = nullptr;
    bool m_batch = false;
    bool m_functionSwitching = false;
};
