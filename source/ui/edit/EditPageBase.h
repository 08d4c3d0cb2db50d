#pragma once

#include "DocumentTypes.h"
#include "EditRules.h"

#include <QList>
#include <QMetaObject>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

class CommonProcessDialog;
class HelpBrowser;
class NaloDocument;
class NaloFrame;
class NlDefaultButton;
class NlVolatileButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WidgetProcess;

namespace nl {
class ProjectNode;
} // namespace nl

// What a page hands to the batch processing of the models ticked in the
// model table (the meshing and fusion pages in batch-check mode).
struct BatchParams
{
    int fuseType = 0;
    double dotPitch = 0;
    double meshLevel = 0;
    float clipMarkRadius = 0;
    float credibleRatio = 0;
    int extractPointFrameCount = 0;
    float extractIsolation = 0;
};

// The batch processing of the ticked models. type: 0 one-click
// processing, 1 point-cloud fusion, 2 meshing, 3 texture mapping.
class IBatchModelProcessor
{
public:
    virtual ~IBatchModelProcessor() = default;
    // Takes the ticked models with the parameters; false when there is
    // nothing to run (no model ticked, overwriting declined).
    virtual bool prepare(int type, const BatchParams& params) = 0;
    // Runs the prepared batch modally until it ends or is cancelled.
    virtual void exec() = 0;
};

// Makes one processor for one apply; parent is the page's main window.
using BatchProcessorFactory = std::function<std::unique_ptr<IBatchModelProcessor>(QWidget* parent)>;

// One parameter row of an edit page: its caption row and its control.
struct EditParamRow
{
    QHBoxLayout* row = nullptr;
    QLabel* caption = nullptr;
    QPushButton* reset = nullptr; // null for a row built without one
    WidgetProcess* control = nullptr;
    bool resetTip = true;         // the reset button shows "复位"
};
// How EditPageBase::addParamRow builds a row.
struct EditRowOptions
{
    int captionSpacing = 10;      // the caption row's item spacing
    bool withReset = true;
    bool resetTip = true;
    int sliderWidth = 180;
    int spinBoxWidth = 60;        // 0: the control's own width
    int fixedHeight = 24;         // 0: none
    bool layoutUsesWidgetRect = true;
};


// The shared frame of the edit pages: a scroll area holding the title row,
// the parameter panel (rows of caption, reset button and control, then the
// apply button or the detect/apply pair), the split line, the instruction
// caption and the page's help. It also runs an operation of the current
// document behind the progress dialog and reports the result, follows the
// current model of whichever project manager is current, and keeps the
// model table's batch mode.
//
// A page builds its rows in its constructor after this constructor, then
// calls finishSetup(). Threads: GUI thread, except the operation's task.
class EditPageBase : public QScrollArea
{
    Q_OBJECT

public:
    ~EditPageBase() override;

    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* parameterPanel() const { return m_panel; }
    NlDefaultButton* applyButton() const { return m_applyButton; }
    NlVolatileButton* detectButton() const { return m_detectButton; }
    NlVolatileButton* detectApplyButton() const { return m_detectApplyButton; }
    HelpBrowser* helpBrowser() const { return m_help; }
    QLabel* instructionLabel() const { return m_instructionLabel; }
    QVBoxLayout* mainLayout() const { return m_mainLayout; }
    QString helpId() const { return m_helpId; }

    // The model table's mode last received (1: batch check).
    int modelTableMode() const { return m_modelTableMode; }
    bool isDetected() const { return m_detected; }

    // The batch processing the page uses in batch-check mode; without one
    // the page's batch apply refuses.
    void setBatchProcessorFactory(BatchProcessorFactory factory) { m_batchFactory = std::move(factory); }

    // The current project manager's current document; null without one.
    static NaloDocument* currentDocument();

signals:
    // Reaches the main window's result display (queued when emitted by the
    // operation's task).
    void sigDisplayReuslt(QString title, QString text, QString detail, QString buttonText, bool success = false);
    // After a batch run; the main window re-emits it.
    void sigExitBatchProcess();

public slots:
    void slotModelTableModeChanged(int mode);

protected:
    using ParamRow = EditParamRow;
    using RowOptions = EditRowOptions;

    // Builds the frame: title row with the icon file of
    // ":res/svg/function/", empty parameter panel (margins 16, spacing 20),
    // split line, instruction caption and the help page of helpId.
    EditPageBase(NaloFrame* frame, QWidget* parent, const QString& iconFile, const QString& helpId);

    // The parameter panel's layout; rows and buttons go here in order.
    QVBoxLayout* panelLayout() const { return m_panelLayout; }
    // Adds a caption row and a control (30, step 1, 60, 0 until initValues)
    // to the panel and remembers them for retranslation and the detected
    // state. The page sets the caption's text in retranslatePage.
    ParamRow addParamRow(const RowOptions& options);
    ParamRow addParamRow() { return addParamRow(RowOptions()); }
    // The parts alone, for pages that lay out their rows themselves.
    QLabel* makeCaption();
    QPushButton* makeResetButton(bool withTip = true);
    // spinBoxWidth 0 leaves the spin boxes at their own width.
    WidgetProcess* makeControl(int sliderWidth = 180, int spinBoxWidth = 60);
    // Limits, step and (when not 0) decimals of a control; the value is
    // the page's to set afterwards.
    static void applyLimits(WidgetProcess* control, const editrules::ParamLimits& limits);
    // Registers a row built from the parts (retranslation, detected state).
    void registerRow(const ParamRow& row) { m_rows.append(row); }
    // The apply button "应用" (height 38) at the end of the panel.
    NlDefaultButton* addApplyButton(bool layoutUsesWidgetRect = true);
    // The detect and apply pair of the detection pages (height 38); the
    // detected state starts false.
    void addDetectApplyButtons(int spacing = 10);

    // Runs initValues, the connections to the main window and the texts;
    // the page's constructor calls it last.
    void finishSetup();

    // ---- hooks
    // Limits, steps, decimals and values of the controls.
    virtual void initValues() {}
    // The page's own texts: title, captions, its own buttons.
    virtual void retranslatePage() = 0;
    // The current model changed (after followCurrentNode): initValues.
    virtual void currentModelChanged();
    // The current document's data changed, any type but 4: initValues.
    virtual void modelDataChanged(ModelDataType type);
    // A selection of the work frame began or ended (after followSelection).
    virtual void selectBegin(int selectorType) { Q_UNUSED(selectorType) }
    virtual void selectEnd() {}

    // ---- following
    // Connects the current-node signal of both project managers, and the
    // current document's data-changed signal (one document at a time).
    void followCurrentNode();
    // Connects the work frame's selection begin and end.
    void followSelection();
    // Connects the main window's model-table mode (batch check).
    void followModelTableMode();

    // ---- running an operation
    struct Operation
    {
        QString title;       // the progress dialog's title (translated)
        QString successText; // translated
        QString failureText; // translated
        // Runs on the worker with the current document, after the document's
        // post-processing progress was installed; returns the result code.
        std::function<int(NaloDocument& document, CommonProcessDialog* dialog)> run;
        // Failure texts of particular result codes (translated).
        QList<QPair<int, QString>> failureTexts;
        // True after the run: no message and a false result (a cancel).
        std::function<bool()> cancelled;
        bool endSelection = true;
    };
    // Ends a selection in progress (unless told not to), reads nothing from
    // widgets, runs the operation behind the progress dialog and emits the
    // result. True when the operation returned 0. With a dialog given, that
    // prepared dialog is used (the caller keeps it).
    bool runOperation(const Operation& operation, CommonProcessDialog* dialog = nullptr);
    // The cancel of a running task pressed on its dialog (the sender of a
    // cancel slot, or null): buttons off, the waiting indicator shown, no
    // second cancel, painted before the caller aborts the task.
    static void holdCancellingDialog(CommonProcessDialog* dialog);
    // Ends the current renderer's selection when a document is current.
    void endSelection();
    // Clears the current renderer's selection when a document is current.
    void clearRendererSelection();

    // ---- detection pages
    // Sets the detected flag and the look of the pair; with the flag set the
    // rows' reset buttons and controls are disabled.
    void setDetected(bool detected);

    // ---- batch mode
    bool isBatchMode() const { return m_modelTableMode == 1; }
    // Prepares and runs the batch; true when it ran (then sigExitBatchProcess
    // was emitted).
    bool runBatch(int type, const BatchParams& params);

    NaloFrame* workFrame() const { return m_frame; }
    QString processingText() const;
    QString errorTitle() const;
    QString okText() const;

    void changeEvent(QEvent* event) override;

private slots:
    void onCurrentNodeChanged(std::shared_ptr<nl::ProjectNode> node);
    void onModelDataChanged(ModelDataType type);

private:
    void retranslateUi();
    void bindCurrentDocument();
    void updateDetectButtons();
    void onScrollRangeChanged(int min, int max);
    void reportFailure(const Operation& operation, int code);

    NaloFrame* m_frame = nullptr;
    QString m_helpId;
    QString m_className;
    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_helpLayout = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_panelLayout = nullptr;
    NlDefaultButton* m_applyButton = nullptr;
    NlVolatileButton* m_detectButton = nullptr;
    NlVolatileButton* m_detectApplyButton = nullptr;
    QLabel* m_instructionLabel = nullptr;
    HelpBrowser* m_help = nullptr;
    QList<ParamRow> m_rows;
    bool m_detected = false;
    bool m_followsNode = false;
    int m_modelTableMode = 0;
    QMetaObject::Connection m_documentConnection;
    BatchProcessorFactory m_batchFactory;
};
