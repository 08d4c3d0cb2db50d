#pragma once

#include "EditPageBase.h"
#include "QuickEditRules.h"

#include <QPointer>

#include <atomic>
#include <memory>

class NaloDocument;
class QShowEvent;

namespace nl {
class ProjectNode;
} // namespace nl

// One-click processing of the current document: point-cloud fusion, then
// meshing with a fixed smoothing pass, then texture mapping, each step only
// when the document's data calls for it. The parameters come from the
// configuration (the fusion and meshing pages' "current" entries), the
// scanning device's pitch floor and the document itself; the texture source
// is the one chosen on the texture page. The run shows each step with its
// parameters and the remaining time, and can be cancelled. In the model
// table's batch-check mode the apply button hands the ticked models to the
// batch processing instead.
class QuickEditPage : public EditPageBase
{
    Q_OBJECT

public:
    QuickEditPage(NaloFrame* frame, QWidget* parent);
    ~QuickEditPage() override;

    // The page's current reading of the document (as of the last update).
    quickedit::Steps steps() const { return m_steps; }
    double dotPitch() const { return m_dotPitch; }
    double meshLevel() const { return m_meshLevel; }
    // The texture source's text for the current texture mode.
    static QString textureSourceText();
    // The smallest one-click dot pitch of the device that scanned node; 0
    // when its serial cannot be read.
    static double devicePitchFloor(const std::shared_ptr<nl::ProjectNode>& node);

    QLabel* fusionValueLabel() const { return m_fusionValue; }
    QLabel* meshingValueLabel() const { return m_meshValue; }
    QWidget* edgeLengthRow() const { return m_edgeRow; }
    QLabel* edgeLengthValueLabel() const { return m_edgeValue; }
    QLabel* textureLabel() const { return m_textureLabel; }
    NlDefaultButton* quickApplyButton() const { return m_apply; }

signals:
    // A step's success notice.
    void sigShowButtomToast(QString text);
    // After every run outside batch mode.
    void sigShowQuickExportGuide();
    // A short notice before a run (relayed by the edit panel).
    void sigKeyTip(QString text);

public slots:
    void slotQuickEdit();
    void slotCancelBtnClicked();

protected:
    void initValues() override;
    void retranslatePage() override;
    void showEvent(QShowEvent* event) override;

private:
    // What a run uses, read on the GUI thread before it starts.
    struct Plan
    {
        quickedit::Steps steps;
        double dotPitch = 0.0;
        int unfoldType = 0;
        int texType = 0;
        QString textureSource;
    };

    void buildRows();
    void updateParameters();
    // Asks whether the run may replace the model's data (which the save
    // after it makes final); true when the user confirms.
    bool askOverwrite();
    // The worker: runs the plan's steps on document behind dialog.
    quickedit::RunSummary runQuickEdit(CommonProcessDialog* dialog, NaloDocument* document, const Plan& plan);
    // Runs fn on the GUI thread and waits for it (worker only).
    void onGuiThread(const std::function<void()>& fn);
    // Installs the bar's source for one step.
    void installProgress(CommonProcessDialog* dialog, int estimateSeconds, int stepsDone, int stepCount,
                         std::function<int()> stepProgress);
    // Reports a step's end; true when the run stops.
    bool finishStep(int step, bool succeeded, bool dataRemains, quickedit::RunSummary& summary);

    QLabel* m_fusionName = nullptr;
    QLabel* m_fusionValue = nullptr;
    QLabel* m_meshName = nullptr;
    QLabel* m_meshValue = nullptr;
    QWidget* m_edgeRow = nullptr;
    QLabel* m_edgeOpen = nullptr;
    QLabel* m_edgeValue = nullptr;
    QLabel* m_edgeClose = nullptr;
    QLabel* m_textureLabel = nullptr;
    QLabel* m_tipLabel = nullptr;
    NlDefaultButton* m_apply = nullptr;

    // GUI thread only.
    quickedit::Steps m_steps;
    double m_dotPitch = 0.0;
    double m_meshLevel = 0.0;
    QPointer<NaloDocument> m_runDocument;

    // Shared with the worker.
    std::atomic<int> m_currentStep{quickedit::kNoStep};
    std::atomic<bool> m_cancelled{false};
};
