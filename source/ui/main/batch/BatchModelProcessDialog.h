#pragma once

#include "BatchModelProcess.h"
#include "NlDialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CommonProcessDialog;
class ModelInfoTableView;
class NaloDocument;
class NaloFrame;
class NlDefaultButton;
class NlNormalButton;
class QLabel;
class QListWidget;
class QProgressBar;
class QTimer;

namespace nl {
class ProjectNode;
} // namespace nl

// Processes the models checked in the model table with one processing
// type: shows the run model by model and step by step, lets the user
// cancel it, saves the project when it ends and afterwards exports the
// results of all models in one go. It owns its worker (BatchModelProcess).
//
// A cancelled run closes the dialog (result 1) once the worker has
// finished its running step and the project was saved. A run that cannot
// start shows "处理失败" with OK.
//
// Threads: GUI thread; the worker's signals arrive queued, except
// sigProcessModelReady, during which the worker waits while the dialog
// opens the model's document.
class BatchModelProcessDialog : public NlDialog
{
    Q_OBJECT

public:
    using NodePtr = std::shared_ptr<nl::ProjectNode>;
    // The model table of the project panel (null when there is none).
    using TableLookup = std::function<ModelInfoTableView*()>;

    BatchModelProcessDialog(NaloFrame* frame, QWidget* parent, TableLookup table);
    ~BatchModelProcessDialog() override;

    // Takes the checked models of the table in batch mode with the
    // parameters; false when nothing is to run (no model checked, the
    // overwrite question declined).
    bool prepare(int type, int fuseType, double dotPitch, double meshLevel, float clipMarkRadius,
                 float extractCredibleRatio, int extractPointFrameCount, float extractIsolation);
    // Replaces the node list and parameters (prepare calls it).
    void setProcessParams(const QList<NodePtr>& nodes, int type, const BatchModelProcess::Params& params);
    // A checked model whose result the type would overwrite.
    static bool hasEditedModels(int type, const QList<NodePtr>& nodes);

    // What an export asks of the user; tests put their own answers here
    // (an empty member restores the dialog's own question).
    struct ExportPrompts
    {
        // The export type: 0 PLY, 1 OBJ; -1 when declined.
        std::function<int()> chooseType;
        // The folder; empty when cancelled.
        std::function<QString(QWidget* parent, const QString& caption, const QString& start)> chooseFolder;
        // The success notice (folder, files written, message).
        std::function<void(const QString& folder, const QStringList& files, const QString& message)> savedNotice;
    };
    static void setExportPrompts(ExportPrompts prompts);

    BatchModelProcess* worker() const { return m_worker.get(); }
    bool isFinished() const { return m_finished; }
    int finishedModels() const { return m_finishedModels; }
    int failures() const { return m_failures; }
    QListWidget* resultList() const { return m_list; }

public slots:
    // Starts the run and shows the dialog modally; -1 while another batch
    // dialog has run and still exists.
    int exec() override;

    void slotProcessModelReady(std::shared_ptr<nl::ProjectNode> node);
    void slotProcessModelFinish();
    void slotPointCloudFuseStart(double pitch, bool adjusted);
    void slotPointCloudFuseFinish(NaloDocument* doc, bool ok);
    void slotMeshingStart(double level, double edgeLength, bool overflow);
    void slotMeshingFinish(NaloDocument* doc, bool ok);
    void slotTextureStart();
    void slotTextureFinish(NaloDocument* doc, bool ok);
    void slotBatchProcessStop();
    void slotBatchProcessFinish();
    void slotUpdateProgress();
    void slotCancelProcess();
    void slotExportModel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Result
    {
        QPointer<NaloDocument> document;
        const NaloDocument* key = nullptr;
        QString name;
        int steps = 0; // batchrules::Step bits that succeeded
    };

    void initUi();
    void initConnections();
    void stepStarted(const QString& title, const QString& detail);
    void stepFinished(NaloDocument* doc, int step, bool ok);
    void showParamWarning(int kind, double value);
    void showRefusedStart();
    bool hasEnoughSpace(const QString& folder, const QString& suffix);
    bool exportModels(const QString& folder, const QString& suffix, QStringList& fileNames);
    // The results whose documents are still open.
    std::vector<Result> liveResults() const;
    void setButtons(bool cancel, bool exportAll, bool ok);
    void relayout();

    NaloFrame* m_frame = nullptr;
    TableLookup m_table;
    std::unique_ptr<BatchModelProcess> m_worker;
    QList<NodePtr> m_nodes;
    NodePtr m_currentNode;
    std::vector<Result> m_results;
    int m_finishedModels = 0;
    int m_failures = 0;
    bool m_finished = false;
    bool m_stopped = false;
    bool m_cancelRequested = false;
    bool m_ran = false;
    int m_type = 0;
    BatchModelProcess::Params m_params;
    QTimer* m_progressTimer = nullptr;

    QWidget* m_content = nullptr;
    QLabel* m_modelName = nullptr;
    QLabel* m_finishedCount = nullptr;
    QLabel* m_total = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_stepTitle = nullptr;
    QLabel* m_stepDetail = nullptr;
    QWidget* m_warningRow = nullptr;
    QLabel* m_warningText = nullptr;
    QLabel* m_resultLabel = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_spinner = nullptr;
    QLabel* m_waitText = nullptr;
    NlDefaultButton* m_cancelButton = nullptr;
    NlNormalButton* m_exportButton = nullptr;
    NlDefaultButton* m_okButton = nullptr;
};
