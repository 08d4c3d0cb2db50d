/*
 * Runs fusion, meshing and texturing in turn on the current document from one button.
 * updateParameters works out which steps apply and with which values; slotQuickEdit copies what
 * the run needs into a Plan and has runQuickEdit carry it out on a worker thread behind a progress
 * dialog. The worker returns to the GUI thread for dialog texts and node properties, and shares
 * m_cancelled and m_currentStep with the cancel slot. finishStep decides after a step whether the
 * run may go on, and the project is saved after the worker has ended.
 */
#include "QuickEditPage.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "CommonDialog.h"
#include "CommonProcessDialog.h"
#include "EditParamStore.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "UtilModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QShowEvent>
#include <QVBoxLayout>

#include <chrono>
#include <string>

namespace {

const QString kQuickCurrent = QStringLiteral("current");

// The steady clock is not moved by changes of the system time. The cast drops fractions, so 2.9 s
// counts as 2.
int quickElapsedSeconds(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

QLabel* makeQuickLabel(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

} // namespace

QuickEditPage::QuickEditPage(NaloFrame* frame, QWidget* parent)
    : EditPageBase(frame, parent, QStringLiteral("icon_function_deal_normal.svg"), QString())
{
    // Must come before the connect below, because m_apply is created in buildRows.
    buildRows();
    connect(m_apply, &QPushButton::clicked, this, &QuickEditPage::slotQuickEdit);
    followCurrentNode();
    followModelTableMode();
    finishSetup();
}

QuickEditPage::~QuickEditPage() = default;

// ---- building

void QuickEditPage::buildRows()
{
    // The rows stand on the page itself: no parameter panel, no help.
    parameterPanel()->hide();
    if (auto* line = findChild<QFrame*>(QStringLiteral("editPageSplitLine"))) {
        line->hide();
    }
    QWidget* content = widget();
    QVBoxLayout* layout = mainLayout();
    layout->setSpacing(0);
    // The helpers below insert at this index and then raise it by one, so the rows appear in the
    // order of the calls and the hidden panel is pushed down behind them.
    int at = layout->indexOf(parameterPanel()); // after the title row and its spacing
    auto add = [layout, &at](QLayout* row) { layout->insertLayout(at++, row); };
    auto addSpacing = [layout, &at](int size) { layout->insertSpacing(at++, size); };
    auto addWidget = [layout, &at](QWidget* w) { layout->insertWidget(at++, w); };

    // The title row's own spacing is 12; the rows begin 16 below it.
    addSpacing(4);

    auto* fusionRow = new QHBoxLayout();
    m_fusionName = makeQuickLabel(content, "editPageNormalLabel");
    m_fusionValue = makeQuickLabel(content, "editPageNormalLabel");
    fusionRow->setSpacing(0);
    fusionRow->addWidget(m_fusionName);
    fusionRow->addWidget(m_fusionValue);
    fusionRow->addStretch();
    add(fusionRow);
    addSpacing(12);

    auto* meshRow = new QHBoxLayout();
    meshRow->setSpacing(0);
    m_meshName = makeQuickLabel(content, "editPageNormalLabel");
    m_meshValue = makeQuickLabel(content, "editPageNormalLabel");
    meshRow->addWidget(m_meshName);
    meshRow->addSpacing(5);
    meshRow->addWidget(m_meshValue);
    meshRow->addStretch();
    add(meshRow);

    // A widget of its own rather than a bare layout, so that the three labels can be shown and
    // hidden together.
    m_edgeRow = new QWidget(content);
    auto* edgeRow = new QHBoxLayout(m_edgeRow);
    edgeRow->setContentsMargins(0, 0, 0, 0);
    edgeRow->setSpacing(0);
    m_edgeOpen = makeQuickLabel(m_edgeRow, "editMeshEdgeLengthLabel");
    m_edgeValue = makeQuickLabel(m_edgeRow, "editMeshEdgeLengthLabel");
    m_edgeClose = makeQuickLabel(m_edgeRow, "editMeshEdgeLengthLabel");
    m_edgeClose->setText(QStringLiteral("mm)"));
    edgeRow->addWidget(m_edgeOpen);
    edgeRow->addWidget(m_edgeValue);
    edgeRow->addWidget(m_edgeClose);
    edgeRow->addStretch();
    m_edgeRow->hide();
    addWidget(m_edgeRow);
    addSpacing(12);

    auto* textureRow = new QHBoxLayout();
    m_textureLabel = makeQuickLabel(content, "editPageNormalLabel");
    m_textureLabel->setWordWrap(true);
    textureRow->addWidget(m_textureLabel, 1);
    textureRow->addStretch();
    add(textureRow);
    addSpacing(16);

    m_tipLabel = makeQuickLabel(content, "quickEditTipLabel");
    m_tipLabel->setWordWrap(true);
    addWidget(m_tipLabel);
    addSpacing(20);

    m_apply = new NlDefaultButton(content);
    m_apply->setFixedHeight(38);
    m_apply->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    // Stays disabled until updateParameters finds at least one step to run.
    m_apply->setEnabled(false);
    addWidget(m_apply);
}

void QuickEditPage::retranslatePage()
{
    titleLabel()->setText(tr("一键处理"));
    m_fusionName->setText(tr("点云融合") + QStringLiteral(": "));
    m_meshName->setText(tr("构网") + QStringLiteral(": "));
    m_edgeOpen->setText(QStringLiteral("(") + tr("网格边长") + QStringLiteral(": "));
    m_tipLabel->setText(tr("一键处理效果是根据扫描数据推荐获得，如需更精细处理效果请手动调整参数"));
    m_apply->setText(tr("应用"));
    // Relies on m_steps as updateParameters last left it; the text must match the one built there.
    m_textureLabel->setText(tr("贴 图") + QStringLiteral(": ")
                            + (m_steps.texture ? textureSourceText() : QStringLiteral("--")));
    NaloDocument* document = currentDocument();
    // Only the word for the default needs translating again here. With a cloud present the row
    // shows numbers, which do not depend on the language.
    if (document == nullptr || !document->hasPointCloud()) {
        m_meshValue->setText(tr("默认"));
        m_edgeRow->hide();
    }
}

// ---- parameters

QString QuickEditPage::textureSourceText()
{
    return quickedit::textureSourceText(NaloDocument::processingMode());
}

double QuickEditPage::devicePitchFloor(const std::shared_ptr<nl::ProjectNode>& node)
{
    std::string serial;
    // getProperty returns 0 on success. A missing node or serial number gives 0.0 as the floor.
    if (!node || node->getProperty(nl::PropertyId::ScannerSn, serial) != 0) {
        return 0.0;
    }
    return quickedit::devicePitchFloor(util::modelIndexFromSerial(serial));
}

void QuickEditPage::initValues()
{
    updateParameters();
}

void QuickEditPage::showEvent(QShowEvent* event)
{
    // Values may have changed while the page was hidden, so they are refreshed before the base
    // class handles the event.
    updateParameters();
    EditPageBase::showEvent(event);
}

// The one place that derives the steps, the mesh level and the dot pitch and shows them. It
// changes widgets, so it has to run on the GUI thread; the worker reaches it through onGuiThread.
void QuickEditPage::updateParameters()
{
    NaloDocument* document = currentDocument();
    auto* scan = dynamic_cast<ScanDocument*>(document);
    quickedit::DocumentFacts facts;
    facts.hasDocument = document != nullptr;
    if (document != nullptr) {
        facts.isScan = document->documentType() == 0;
        // Only a ScanDocument can have an original cloud. For another document type, or for none,
        // the cast gives null and the fact stays false.
        facts.hasOriginCloud = scan != nullptr && scan->hasOriginPointCloud();
        facts.hasPointCloud = document->hasPointCloud();
        facts.isColorModel = document->isColorModel();
    }
    m_steps = quickedit::stepsFor(facts);

    if (document == nullptr) {
        m_fusionValue->clear();
        m_meshValue->setText(tr("默认"));
        m_edgeRow->hide();
        m_textureLabel->setText(tr("贴 图") + QStringLiteral(": --"));
        m_apply->setEnabled(false);
        return;
    }

    if (facts.hasPointCloud) {
        const double configured = NaloScanConfig::getMeshingLevel(kQuickCurrent, quickedit::kDefaultMeshLevel);
        double recommended = configured;
        // A configured level below the lowest valid one leaves the choice to the document, which
        // is then asked for its recommendation. recommended starts as the configured value, so it
        // is defined on both paths.
        if (configured < quickedit::kLowestConfiguredLevel) {
            double maxLevel = 0.0;
            document->meshingLevel(recommended, maxLevel);
        }
        m_meshLevel = quickedit::meshLevel(configured, recommended);
    } else {
        // There is no cloud to read a level from yet. If the run makes one by fusion, the meshing
        // step calls this method again and gets the real level.
        m_meshLevel = 0.0;
    }
    if (m_steps.fusion) {
        m_dotPitch = quickedit::dotPitch(NaloScanConfig::getFuseSpacing(kQuickCurrent, quickedit::kDefaultSpacing),
                                         devicePitchFloor(document->projectNode()));
    }

    // Two decimals are for display only: a pitch of 0.256 shows as 0.26, while the run still gets
    // 0.256.
    m_fusionValue->setText(m_steps.fusion ? QString::number(m_dotPitch, 'f', 2) + QStringLiteral(" (mm)")
                                          : QString());
    if (facts.hasPointCloud) {
        m_meshValue->setText(QString::number(m_meshLevel, 'f', 2));
        double edge = 0.0;
        document->meshingPitchForLevel(m_meshLevel, edge);
        m_edgeValue->setText(QString::number(edge, 'f', 2));
        m_edgeRow->show();
    } else {
        m_meshValue->setText(tr("默认"));
        m_edgeRow->hide();
    }
    m_textureLabel->setText(tr("贴 图") + QStringLiteral(": ")
                            + (m_steps.texture ? textureSourceText() : QStringLiteral("--")));
    m_apply->setEnabled(m_steps.any());
}

// ---- applying

bool QuickEditPage::askOverwrite()
{
    CommonDialog dialog(1, 3, tr("一键处理"), tr("点击“确定”将覆盖已编辑模型，覆盖后不可撤销"), QString(), tr("确定"),
                        tr("取消"), window());
    dialog.setObjectName(QStringLiteral("quickEditOverwriteDialog"));
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
    // Only result 1 counts as consent; with any other result the model is left as it is.
    return dialog.clickResult == 1;
}

void QuickEditPage::slotQuickEdit()
{
    const QVariant stored = EditParamStore::value(EditParamStore::kFusionType);
    // With nothing stored the mode falls back to 0.
    const int storedMode = stored.isValid() ? stored.toInt() : 0;

    // The batch path hands its parameters to runBatch and returns, so the checks for a current
    // document, a small pitch and overwriting below apply to the single run only.
    if (isBatchMode()) {
        const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
        BatchParams params;
        // The batch derives its fuse type from the stored mode, whereas the single run fuses with
        // kQuickFusionType.
        params.fuseType = quickedit::batchFuseType(storedMode);
        params.dotPitch = m_dotPitch;
        params.meshLevel = m_meshLevel;
        params.clipMarkRadius = 0.0f;
        params.credibleRatio = algo.extractCredibleRatio;
        params.extractPointFrameCount = algo.extractPointFrameCount;
        params.extractIsolation = algo.extractIsolation;
        runBatch(0, params);
        return;
    }

    NaloDocument* document = currentDocument();
    if (document == nullptr) {
        NL_WARN << "The document is null when quick edit.";
        return;
    }
    // The document's data may have changed since the page last looked.
    updateParameters();
    auto* scan = dynamic_cast<ScanDocument*>(document);
    if (quickedit::warnSmallPitch(m_steps.fusion, storedMode,
                                  scan != nullptr && scan->isPointPitchBelowDeviceLimit(m_dotPitch))) {
        QString tip = tr("当前设置点距过小，会导致处理时间长");
        // A translation may lack the placeholder, and QString::arg prints a warning when there is
        // none to replace. The shortest format gives just the digits needed to read the same
        // number back, so 0.1 appears as 0.1. The tip informs the user and does not stop the run.
        if (tip.contains(QLatin1String("%1"))) {
            tip = tip.arg(m_dotPitch, 0, 'g', QLocale::FloatingPointShortest);
        }
        emit sigKeyTip(tip);
    }
    // The run is saved when it ends, and the save closes the undo history:
    // where it replaces what the model holds, the user decides first.
    std::string image;
    // The question comes last in the condition, so the dialog opens only when the run would
    // replace something. Declining returns before the selection is ended or any run state is set.
    if (quickedit::overwrites(m_steps, document->hasPointCloud(), document->hasTriMesh(),
                              document->documentType() == 0, document->texturedMesh(image) != nullptr) &&
        !askOverwrite()) {
        NL_INFO << "quick edit not run: overwriting the edited model was declined";
        return;
    }
    endSelection();

    // Everything the worker needs is read here, on the GUI thread.
    Plan plan;
    // The plan needs its own copy of the steps: updateParameters runs again during the meshing
    // step and recomputes m_steps, which must not alter a run in progress.
    plan.steps = m_steps;
    plan.dotPitch = m_dotPitch;
    NaloDocument::processingModeFlags(plan.unfoldType, plan.texType);
    plan.textureSource = textureSourceText();
    // Cleared before the dialog can send a cancel, so that a cancel from an earlier run does not
    // stop this one.
    m_cancelled = false;
    m_currentStep = quickedit::kNoStep;
    // The cancel slot finds the document to abort through this member, which is cleared again
    // after the run.
    m_runDocument = document;

    auto* dialog = new CommonProcessDialog(0, tr("一键处理中…"), tr("正在处理"), tr("取消"), QString(), this);
    connect(dialog, &CommonProcessDialog::sigRightBtnClick, this, &QuickEditPage::slotCancelBtnClicked);
    // Shared between the worker, which fills it, and this function, which reads it after the task
    // has ended.
    auto summary = std::make_shared<quickedit::RunSummary>();
    // The code after this call reads the summary and deletes the dialog, so it depends on the
    // worker having finished by then. The GUI thread must also keep handling events meanwhile, or
    // the worker's onGuiThread calls would never return.
    NaloUtil::asyncProcessing<CommonProcessDialog>(dialog, [this, document, plan, summary](CommonProcessDialog* d) {
        *summary = runQuickEdit(d, document, plan);
        return summary->save();
    });
    m_currentStep = quickedit::kNoStep;
    m_runDocument.clear();

    if (summary->save()) {
        if (summary->failedStep != quickedit::kNoStep || summary->stopped) {
            // What succeeded is kept on disk; the failed step was named in
            // its own message.
            NL_INFO << "[post process] one-click edit saves " << summary->succeeded << " finished step(s); "
                    << (summary->cancelled ? "cancelled" : "failed at step ") << summary->failedStep;
        }
        if (NaloProjectManager* manager = appctx::currentProjectManager()) {
            manager->saveProject();
        }
    }
    dialog->setWaitingVisible(false);
    delete dialog;
    // The document may now hold a new cloud, mesh or texture, so the steps and the values shown
    // are worked out afresh.
    updateParameters();
    emit sigShowQuickExportGuide();
}

void QuickEditPage::onGuiThread(const std::function<void()>& fn)
{
    // The calling thread waits until fn has run, which is why callers may capture their locals by
    // reference. It must be called from the worker only: on the GUI thread a blocking queued call
    // to an object of that same thread deadlocks.
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void QuickEditPage::installProgress(CommonProcessDialog* dialog, int estimateSeconds, int stepsDone, int stepCount,
                                    std::function<int()> stepProgress)
{
    // Taken once per step and copied into the function below, so the remaining time counts from
    // the start of the step, not of the run. The other values are copied too, since the function
    // is called after this method has returned.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    dialog->setProgressFunc([dialog, estimateSeconds, stepsDone, stepCount, stepProgress, start] {
        // Turns negative when a step outlasts its estimate: 30 s estimated and 45 s elapsed give
        // -15, which remainingTimeText then receives.
        const int remaining = estimateSeconds - quickElapsedSeconds(start);
        dialog->setTipText(tr("预估剩余时间") + NaloUtil::remainingTimeText(remaining), true);
        dialog->update();
        if (!dialog->isCancelable()) {
            dialog->setUpdatesEnabled(false);
        }
        // The finished steps and the step count place the current step's own progress within the
        // whole run, so the second of three steps is reported with one step done.
        return quickedit::progress(stepsDone, stepProgress(), stepCount);
    });
}

bool QuickEditPage::finishStep(int step, bool succeeded, bool dataRemains, quickedit::RunSummary& summary)
{
    // Read once, so that the outcome and the summary agree even if a cancel arrives while this
    // method runs.
    const bool cancelled = m_cancelled.load();
    const quickedit::StepOutcome outcome = quickedit::afterStep(step, succeeded, cancelled, dataRemains);
    // A step that succeeded is counted even when a cancel came in meanwhile. Of several failures
    // only the first is recorded.
    if (succeeded) {
        ++summary.succeeded;
        emit sigShowButtomToast(quickedit::successText(step));
    } else if (summary.failedStep == quickedit::kNoStep) {
        summary.failedStep = step;
    }
    if (outcome.showFailure) {
        emit sigDisplayReuslt(errorTitle(), quickedit::failureText(step), QString(), okText(), false);
    }
    if (outcome.stop) {
        summary.stopped = true;
        summary.cancelled = cancelled;
    }
    // True tells the caller to start no further step.
    return outcome.stop;
}

quickedit::RunSummary QuickEditPage::runQuickEdit(CommonProcessDialog* dialog, NaloDocument* document,
                                                  const Plan& plan)
{
    quickedit::RunSummary summary;
    if (document == nullptr) {
        NL_WARN << "The document is null when quick edit.";
        return summary;
    }
    const int n = plan.steps.count();
    int done = 0;
    NL_INFO << "[post process] one-click edit begin";
    QElapsedTimer runTimer;
    runTimer.start();

    auto* scan = dynamic_cast<ScanDocument*>(document);
    // Fusion needs the ScanDocument interface, so it is skipped for other documents even when it
    // is planned.
    if (plan.steps.fusion && scan != nullptr) {
        const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
        // Set before the job starts, so that a cancel from here on is sent to the fusion.
        m_currentStep = quickedit::kFusionStep;
        const double pitch = plan.dotPitch;
        onGuiThread([dialog, pitch] {
            NL_INFO << "quick edit fuse space is: " << pitch;
            dialog->setText(quickedit::fusionDialogText(pitch), true);
        });
        const int estimate = static_cast<int>(scan->estimateFuseTime(pitch, quickedit::kQuickFusionType));
        NL_INFO << "estimate cloudFusionTime:" << estimate;
        installProgress(dialog, estimate, done, n, [scan] { return scan->fuseProgress(); });
        // Stays false when a cancel prevents the job, so finishStep sees a step that did not
        // succeed together with the cancel flag.
        bool ok = false;
        // A cancel before the engine took the job would not reach it.
        if (!m_cancelled.load()) {
            ok = scan->fusePointCloud(pitch, true, quickedit::kQuickFusionType, 0.0f, algo.extractCredibleRatio,
                                      algo.extractPointFrameCount, algo.extractIsolation, false);
        }
        if (ok) {
            // Written only after a successful fusion, so the node's properties describe a cloud
            // that was really made. The %f format writes six decimals: 0.3 is stored as 0.300000.
            onGuiThread([scan, pitch] {
                if (const std::shared_ptr<nl::ProjectNode> node = scan->projectNode()) {
                    node->setProperty(nl::PropertyId::PointPitch, QString::asprintf("%f", pitch).toStdString());
                    node->setProperty(nl::PropertyId::FuseType, std::to_string(quickedit::kQuickFusionType));
                    node->setProperty(nl::PropertyId::ClipMarkerRatio, QString::asprintf("%f", 0.0).toStdString());
                    node->setProperty(nl::PropertyId::CanFuseOptimize, "1");
                }
            });
        }
        // A cloud still present after a failed fusion is reported as remaining data, which
        // afterStep weighs when it decides whether later steps have something to work on.
        if (finishStep(quickedit::kFusionStep, ok, document->hasPointCloud(), summary)) {
            return summary;
        }
        done = 1;
    }

    if (plan.steps.meshing && !m_cancelled.load()) {
        m_currentStep = quickedit::kMeshingStep;
        double level = 0.0;
        onGuiThread([this, dialog, document, &level] {
            // The cancel slot has no abort for meshing, so the buttons are disabled for this step
            // and enabled again when texturing begins.
            dialog->setButtonsEnabled(false);
            // The fusion may just have made the cloud the level is read from.
            updateParameters();
            // Writes to the worker's local variable, which works because the worker waits for this
            // function. The plan holds no mesh level, since the right one may be known only after
            // fusion.
            level = m_meshLevel;
            double edge = 0.0;
            document->meshingPitchForLevel(level, edge);
            NL_INFO << "quick edit mesh level is: " << level << ", edge length is: " << edge;
            dialog->setText(quickedit::meshingDialogText(level, edge), true);
        });
        // The counter is static and not tied to a document, so it is reset before the new job is
        // polled for progress.
        NaloDocument::resetPostProcessProgress();
        const int estimate = static_cast<int>(document->estimateMeshTime(static_cast<float>(level),
                                                                         document->pointCount()));
        NL_INFO << " meshingTime:" << estimate;
        installProgress(dialog, estimate, done, n, [] { return NaloDocument::postProcessProgress(); });
        // meshing reports success as 0.
        const bool ok = document->meshing(static_cast<float>(level), false, 0.0f) == 0;
        if (ok) {
            // Removes the progress function before smoothing, so the dialog no longer polls the
            // meshing counter. The step's result is that of the meshing alone; smoothing does not
            // change ok.
            dialog->setProgressFunc({});
            document->smoothTriMesh(quickedit::kSmoothType, quickedit::kSmoothWeight, quickedit::kSmoothIterations);
        }
        if (finishStep(quickedit::kMeshingStep, ok, document->hasTriMesh(), summary)) {
            return summary;
        }
        ++done;
    }

    // The document is asked again here because the steps before may have changed it since the plan
    // was made.
    const bool texture = plan.steps.texture || document->isColorModel();
    if (texture && !m_cancelled.load()) {
        m_currentStep = quickedit::kTextureStep;
        const QString source = plan.textureSource;
        onGuiThread([dialog, source] {
            dialog->setButtonsEnabled(true);
            dialog->setText(quickedit::textureDialogText(source), true);
        });
        // Based on the mesh's vertex count, so it has to be read after the meshing step.
        const int estimate = static_cast<int>(document->estimateTextureTime(document->vertexCount()));
        NL_INFO << " textureTime:" << estimate;
        // The engine clears its abort flag when its job starts: a cancel that
        // came while the job was being handed over is sent again.
        installProgress(dialog, estimate, done, n, [this, document] {
            if (m_cancelled.load()) {
                document->abortTexture();
            }
            return document->textureProgress();
        });
        bool ok = false;
        if (!m_cancelled.load()) {
            ok = document->texture(1.0, plan.unfoldType, plan.texType);
        }
        // The return value is not needed because no step follows; the call still updates the
        // summary and reports the result to the user.
        finishStep(quickedit::kTextureStep, ok, true, summary);
    }

    NL_INFO << "[post process] one-click edit end, duration: " << runTimer.elapsed();
    return summary;
}

void QuickEditPage::slotCancelBtnClicked()
{
    holdCancellingDialog(qobject_cast<CommonProcessDialog*>(sender()));
    // The flag is set before the step is read, while the worker sets the step before it checks the
    // flag. So either the worker sees the cancel and does not start the job, or this slot sees the
    // step and aborts it.
    m_cancelled = true;
    NaloDocument* document = m_runDocument.data();
    const int step = m_currentStep.load();
    // Only fusion and texturing can be aborted midway. In any other state the flag alone takes
    // effect, at the worker's next check.
    if (step == quickedit::kFusionStep) {
        if (auto* scan = dynamic_cast<ScanDocument*>(document)) {
            scan->abortRegistration();
            NL_INFO << "abort fuse point cloud," << "progress:" << scan->fuseProgress();
        }
    } else if (step == quickedit::kTextureStep && document != nullptr) {
        document->abortTexture();
        NL_INFO << "abort texture," << "progress:" << document->textureProgress();
    }
}
