/*
 * Runs one batch behind a modal dialog. prepare collects the checked models and the parameters,
 * exec starts the worker and enters the modal loop, and the worker's signals then drive the
 * labels, the result list and the counters. The finish slot joins the thread, saves the project,
 * and closes the dialog after a cancel or shows a summary otherwise. Widgets and counters are
 * touched on the GUI thread alone; the worker is read directly only through its atomic state.
 */
#include "BatchModelProcessDialog.h"

#include "AppContext.h"
#include "BatchRules.h"
#include "IViewContainer.h"
#include "LogRecord.h"
#include "ModelInfo.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NlDefaultButton.h"
#include "NlMessageBox.h"
#include "NlNormalButton.h"
#include "ProjectNode.h"
#include "ScanSubProject.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QColor>
#include <QIcon>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// Set when a batch dialog's run has returned; cleared when that dialog goes.
std::atomic<bool> g_batchDialogUsed{false};

// The same bit is part of the window flags the constructor hands to the base class (0x8000003);
// masking it out of the title buttons takes the close button away.
constexpr int kCloseButtonFlag = 0x8000000;

// The loading animation all batch dialogs share (made on first use).
QMovie* loadingMovie()
{
    // The movie lives as long as the process. QLabel::setMovie does not take ownership, so a
    // dialog that goes away leaves it intact for the next one.
    static QMovie* movie = new QMovie(QStringLiteral(":res/gif/icon_dialog_loading.gif"));
    return movie;
}

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("titleLabel"));
    return label;
}

} // namespace

BatchModelProcessDialog::BatchModelProcessDialog(NaloFrame* frame, QWidget* parent, TableLookup table)
    : NlDialog(parent, Qt::WindowFlags(0x8000003))
    , m_frame(frame)
    , m_table(std::move(table))
    , m_worker(new BatchModelProcess(frame))
{
    // The connections refer to the buttons, so the widgets have to be made first.
    initUi();
    initConnections();
    NlDialog::setFixedWidth(540);
    setTitle(tr("批量处理"));
    // Without the close button the user leaves a run through the cancel button, which lets the
    // running step complete.
    setTitleButtons(titleButtons() & ~Qt::WindowFlags(kCloseButtonFlag));
    setResizable(false);
}

BatchModelProcessDialog::~BatchModelProcessDialog()
{
    // The worker's thread may still wait for this thread (a dialog closed
    // before its run ended): stop it and let its hand-overs through until
    // it has finished, so that joining cannot wait on ourselves.
    if (m_worker && m_worker->isRunning()) {
        m_worker->stopProcess();
        // This loop also delivers the worker's blocked calls to the dialog's slots. That works
        // because the child widgets are deleted only later, by the base class destructor.
        QEventLoop loop;
        // Queued, so that quit() runs on this thread, inside the loop, and not on the worker's
        // thread.
        connect(m_worker.get(), &BatchModelProcess::sigBatchProcessFinish, &loop, &QEventLoop::quit,
                Qt::QueuedConnection);
        // The finish signal may have gone out before the connection above was made, and then
        // nothing would end the loop. Checking the running flag every 20 ms covers that case.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&loop, this] {
            if (!m_worker->isRunning()) {
                loop.quit();
            }
        });
        poll.start(20);
        if (m_worker->isRunning()) {
            loop.exec();
        }
    }
    // Destroying the worker joins its thread, so this comes while the members that its slots use
    // still exist.
    m_worker.reset();
    // From here on another batch dialog may run; exec refuses while the flag is set.
    g_batchDialogUsed.store(false);
}

// ---- layout

void BatchModelProcessDialog::initUi()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The rows that matter only during a run share this widget, so the summary can replace them
    // with a single hide().
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    auto* modelRow = new QHBoxLayout();
    modelRow->setSpacing(2);
    // The line is put together from separate labels, reading for instance "name(已完成2/5)", so that
    // the name, the count and the total can change independently.
    modelRow->addWidget(titleLabel(tr("当前处理模型") + QStringLiteral(": "), m_content));
    m_modelName = titleLabel(QString(), m_content);
    modelRow->addWidget(m_modelName);
    modelRow->addWidget(titleLabel(QStringLiteral("(") + tr("已完成"), m_content));
    m_finishedCount = titleLabel(QStringLiteral("0"), m_content);
    modelRow->addWidget(m_finishedCount);
    m_total = titleLabel(QStringLiteral("/0)"), m_content);
    modelRow->addWidget(m_total);
    modelRow->addStretch();
    contentLayout->addLayout(modelRow);

    contentLayout->addSpacing(16);
    m_progressBar = new QProgressBar(m_content);
    m_progressBar->setObjectName(QStringLiteral("comProcessBarProBar"));
    m_progressBar->setFixedHeight(8);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    contentLayout->addWidget(m_progressBar);

    contentLayout->addSpacing(12);
    m_stepTitle = titleLabel(QString(), m_content);
    contentLayout->addWidget(m_stepTitle);
    contentLayout->addSpacing(4);
    m_stepDetail = titleLabel(QString(), m_content);
    contentLayout->addWidget(m_stepDetail);
    contentLayout->addSpacing(4);

    m_warningRow = new QWidget(m_content);
    m_warningRow->setFixedWidth(496);
    m_warningRow->setAttribute(Qt::WA_TranslucentBackground);
    auto* warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(8);
    auto* warningIcon = new QLabel(m_warningRow);
    warningIcon->setObjectName(QStringLiteral("firmwareUpgradeWarningIcon"));
    warningIcon->setFixedSize(18, 18);
    warningLayout->addWidget(warningIcon, 0, Qt::AlignLeft);
    // This text is only a placeholder: showParamWarning sets the real one before it shows the row.
    m_warningText = new QLabel(batchrules::warningText(1, 0.0), m_warningRow);
    m_warningText->setObjectName(QStringLiteral("batchprocessWarningText"));
    // Wrapping at a fixed width makes the label's height depend on its text, which is why relayout
    // has to follow when the row appears or goes.
    m_warningText->setWordWrap(true);
    m_warningText->setFixedWidth(460);
    warningLayout->addWidget(m_warningText, 0, Qt::AlignLeft);
    warningLayout->addStretch();
    contentLayout->addWidget(m_warningRow);

    m_resultLabel = titleLabel(tr("所有模型已处理完成"), this);
    m_resultLabel->setWordWrap(true);

    // The list stays outside m_content, since the results must remain readable next to the
    // summary.
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("BatchProcessList"));
    m_list->setFixedHeight(180);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(12);
    auto* waitRow = new QHBoxLayout();
    waitRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new QLabel(this);
    m_spinner->setObjectName(QStringLiteral("CancelBatchPrcBtn"));
    m_spinner->setFixedSize(16, 16);
    QMovie* movie = loadingMovie();
    // The size is set on the shared movie, so it holds for each dialog that shows it.
    movie->setScaledSize(m_spinner->size());
    movie->start();
    m_spinner->setMovie(movie);
    waitRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_waitText = titleLabel(tr("请等待正在处理的操作结果，结束后弹窗将自动关闭"), this);
    m_waitText->setFixedWidth(460);
    m_waitText->setWordWrap(true);
    waitRow->addWidget(m_waitText, 0, Qt::AlignVCenter);
    buttonRow->addLayout(waitRow);
    buttonRow->addStretch();
    m_cancelButton = new NlDefaultButton(tr("取消"), this);
    m_exportButton = new NlNormalButton(tr("导出全部模型"), this);
    m_okButton = new NlDefaultButton(tr("确定"), this);
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addWidget(m_exportButton);
    buttonRow->addWidget(m_okButton);

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setContentsMargins(24, 20, 24, 20);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_content);
    mainLayout->addWidget(m_resultLabel);
    mainLayout->addSpacing(12);
    mainLayout->addWidget(m_list);
    mainLayout->addSpacing(16);
    mainLayout->addLayout(buttonRow);
    setContentLayout(mainLayout);

    // A new dialog shows the progress rows, the list and the cancel button. The items hidden here
    // appear with a warning, after a cancel or at the end.
    m_spinner->hide();
    m_waitText->hide();
    m_okButton->hide();
    m_exportButton->hide();
    m_warningRow->hide();
    m_resultLabel->hide();
}

void BatchModelProcessDialog::initConnections()
{
    connect(m_cancelButton, &QPushButton::clicked, this, &BatchModelProcessDialog::slotCancelProcess);
    connect(m_exportButton, &QPushButton::clicked, this, &BatchModelProcessDialog::slotExportModel);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::close);

    // The worker emits from its own thread, so the default connection type queues these calls, and
    // they arrive in the order they were sent. stepFinished counts on that when it takes the
    // model's name from the label.
    BatchModelProcess* w = m_worker.get();
    connect(w, &BatchModelProcess::sigBatchProcessStop, this, &BatchModelProcessDialog::slotBatchProcessStop);
    connect(w, &BatchModelProcess::sigBatchProcessFinish, this, &BatchModelProcessDialog::slotBatchProcessFinish);
    // The worker looks the document up as soon as this signal returns, so it has to wait until the
    // slot has loaded it. A plain queued connection would let it search too early.
    connect(w, &BatchModelProcess::sigProcessModelReady, this, &BatchModelProcessDialog::slotProcessModelReady,
            Qt::BlockingQueuedConnection);
    connect(w, &BatchModelProcess::sigProcessModelFinish, this, &BatchModelProcessDialog::slotProcessModelFinish);
    connect(w, &BatchModelProcess::sigPointCloudFuseStart, this,
            &BatchModelProcessDialog::slotPointCloudFuseStart);
    connect(w, &BatchModelProcess::sigPointCloudFuseFinish, this,
            &BatchModelProcessDialog::slotPointCloudFuseFinish);
    connect(w, &BatchModelProcess::sigMeshingStart, this, &BatchModelProcessDialog::slotMeshingStart);
    connect(w, &BatchModelProcess::sigMeshingFinish, this, &BatchModelProcessDialog::slotMeshingFinish);
    connect(w, &BatchModelProcess::sigTextureStart, this, &BatchModelProcessDialog::slotTextureStart);
    connect(w, &BatchModelProcess::sigTextureFinish, this, &BatchModelProcessDialog::slotTextureFinish);
}

void BatchModelProcessDialog::resizeEvent(QResizeEvent* event)
{
    // Dropping the cached sizes makes wrapped texts get measured at the new width.
    if (QLayout* l = layout()) {
        l->invalidate();
        l->activate();
    }
    NlDialog::resizeEvent(event);
}

void BatchModelProcessDialog::relayout()
{
    // The panel takes the height of what it shows now (rows come and go).
    QLayout* l = layout();
    if (l == nullptr) {
        return;
    }
    // The content's own layout first: the panel's sizes follow from it.
    if (QLayout* content = m_list->parentWidget()->layout()) {
        content->invalidate();
        content->activate();
    }
    l->invalidate();
    l->activate();
    // Wrapped labels need a height that fits the current width; a plain size hint would be worked
    // out for some other width.
    const int height = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    // The width stays as it is, and the height never falls below the layout's minimum: a wanted
    // 300 with a minimum of 320 gives 320.
    resize(width(), std::max(height, l->totalMinimumSize().height()));
}

void BatchModelProcessDialog::setButtons(bool cancel, bool exportAll, bool ok)
{
    m_cancelButton->setVisible(cancel);
    m_exportButton->setVisible(exportAll);
    m_okButton->setVisible(ok);
}

// ---- preparing

bool BatchModelProcessDialog::hasEditedModels(int type, const QList<NodePtr>& nodes)
{
    // One edited model is enough for a yes, because the user is asked a single question for the
    // whole selection.
    for (const NodePtr& node : nodes) {
        if (!node) {
            continue;
        }
        // Facts that do not apply to the node's kind keep their defaults, and batchrules::isEdited
        // judges them together with the processing type.
        batchrules::NodeFacts facts;
        facts.kind = node->type();
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
            facts.scanStep = scan->scanStep();
        } else if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
            facts.modelHasMesh = model->hasMeshFile();
            facts.modelHasTexture = !model->texturedMeshPath().empty();
        }
        if (batchrules::isEdited(type, facts)) {
            return true;
        }
    }
    return false;
}

bool BatchModelProcessDialog::prepare(int type, int fuseType, double dotPitch, double meshLevel,
                                      float clipMarkRadius, float extractCredibleRatio, int extractPointFrameCount,
                                      float extractIsolation)
{
    // The table is looked up at each use instead of being stored, and both the lookup function and
    // its result may be empty.
    ModelInfoTableView* table = m_table ? m_table() : nullptr;
    if (table == nullptr || table->modelTableMode() != nlPrj::BatchProcessingMode) {
        return true;
    }
    const QList<nlPrj::ModelInfo> rows = table->checkedModelNodes();
    NL_INFO << "[Batch process] selected models count: " << rows.size() << ", curType: " << type
            << ", fuseType: " << fuseType << ", dotPitch: " << dotPitch << ", meshLevel: " << meshLevel
            << ", clipMarkRadius: " << clipMarkRadius << ", credbleRatio:" << extractCredibleRatio
            << ", extractPointFrameCount:" << extractPointFrameCount << ", extractIsolation:" << extractIsolation;
    QWidget* window = appctx::mainWindow();
    if (rows.isEmpty()) {
        // A type without a title gets no message box, but the empty selection is refused all the
        // same.
        const QString title = batchrules::typeTitle(type);
        if (!title.isEmpty()) {
            NlMessageBox::information(window, title, tr("请选择模型"), QMessageBox::Ok);
        }
        return false;
    }
    QList<NodePtr> nodes;
    for (const nlPrj::ModelInfo& row : rows) {
        // The cast is unchecked: each row's node must really hold a ProjectNode.
        nodes << std::static_pointer_cast<nl::ProjectNode>(row.node);
    }
    if (hasEditedModels(type, nodes)) {
        const int answer = NlMessageBox::information(window, tr("覆盖已有模型"), tr("点击“确定”将覆盖已编辑的所有模型"),
                                                     QMessageBox::Ok | QMessageBox::Cancel, 0);
        if (answer != QMessageBox::Ok) {
            return false;
        }
    }
    // The dialog takes over the selection only after the questions are answered, so a refused
    // prepare leaves its earlier settings untouched.
    BatchModelProcess::Params params;
    params.fuseType = fuseType;
    params.dotPitch = dotPitch;
    params.meshLevel = meshLevel;
    params.clipMarkRadius = clipMarkRadius;
    params.extractCredibleRatio = extractCredibleRatio;
    params.extractPointFrameCount = extractPointFrameCount;
    params.extractIsolation = extractIsolation;
    setProcessParams(nodes, type, params);
    return true;
}

void BatchModelProcessDialog::setProcessParams(const QList<NodePtr>& nodes, int type,
                                               const BatchModelProcess::Params& params)
{
    m_results.clear();
    m_finished = false;
    m_nodes = nodes;
    m_type = type;
    m_params = params;
    m_finishedCount->setText(QStringLiteral("0"));
    // Five models give "/5)", the tail of the label that begins with the finished count.
    m_total->setText(QStringLiteral("/%1)").arg(nodes.size()));
}

// ---- running

int BatchModelProcessDialog::exec()
{
    // Refused when this dialog has already run, its worker being good for one run only, or when a
    // dialog whose run has returned still exists.
    if (g_batchDialogUsed.load() || m_ran) {
        return -1;
    }
    m_ran = true;
    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, &BatchModelProcessDialog::slotUpdateProgress);
    NL_INFO << "timer start";
    // The worker has no progress signal, so its progress is polled ten times a second.
    m_progressTimer->start(100);
    // The worker may emit at once, before the modal loop below runs. Its calls wait in the event
    // queue, and the first ready signal holds it until the loop takes over.
    if (!m_worker->startProcess(m_nodes, m_type, m_params)) {
        showRefusedStart();
    }
    const int result = QDialog::exec();
    g_batchDialogUsed.store(true);
    return result;
}

void BatchModelProcessDialog::showRefusedStart()
{
    NL_WARN << "[Batch process] the batch could not start";
    m_progressTimer->stop();
    // A worker that did not start sends no finish signal, so the closing state is set up here.
    // exec still enters the modal loop, and the OK button ends it.
    m_finished = true;
    m_content->hide();
    m_resultLabel->setText(batchrules::resultView(0, 0).text);
    m_resultLabel->show();
    setButtons(false, false, true);
    relayout();
}

void BatchModelProcessDialog::slotProcessModelReady(std::shared_ptr<nl::ProjectNode> node)
{
    const QString name = node ? QString::fromStdString(node->name()) : QString();
    NL_INFO << "[Batch process] ready load model " << name;
    if (NaloProjectManager* manager = appctx::currentProjectManager()) {
        // The worker's thread is waiting during this call and then fetches the same document
        // through the manager's findDocument.
        manager->loadDocument(node);
    }
    // Kept so that the table can select the last processed model after a successful run.
    m_currentNode = node;
    // The dialog is the timer's context object, so the redraw is dropped when the dialog is
    // destroyed within the 100 ms.
    QTimer::singleShot(100, this, [this] {
        if (m_frame == nullptr) {
            return;
        }
        if (NaloRenderer* renderer = m_frame->currentRenderer()) {
            if (IViewContainer* container = renderer->container()) {
                container->requestRedraw();
            }
        }
    });
    // The name stays until the next model is ready, and stepFinished uses it to label the result
    // rows.
    m_modelName->setText(name);
    m_progressBar->setValue(0);
}

void BatchModelProcessDialog::stepStarted(const QString& title, const QString& detail)
{
    // The reset is needed for each step because slotUpdateProgress only ever raises the bar.
    m_progressBar->setValue(0);
    m_stepTitle->setText(title);
    m_stepDetail->setText(detail);
}

void BatchModelProcessDialog::slotPointCloudFuseStart(double pitch, bool adjusted)
{
    NL_INFO << "[Batch process] start point cloud fuse";
    stepStarted(batchrules::stepTitle(batchrules::FusionStep), batchrules::pitchDetail(pitch));
    // The warning names the pitch really used, which differs from the requested one in this case.
    if (adjusted) {
        showParamWarning(1, pitch);
    }
    // This comes after the warning, whose row changes the height the dialog needs.
    relayout();
}

void BatchModelProcessDialog::slotMeshingStart(double level, double edgeLength, bool overflow)
{
    NL_INFO << "[Batch process] mesh start, level: " << level << ", edge len: " << edgeLength
            << ", overflow: " << (overflow ? "true" : "false");
    stepStarted(batchrules::stepTitle(batchrules::MeshingStep), batchrules::meshingDetail(level, edgeLength));
    // The level shown is the one the meshing runs with, not the one requested.
    if (overflow) {
        showParamWarning(2, level);
    }
    relayout();
}

void BatchModelProcessDialog::slotTextureStart()
{
    NL_INFO << "[Batch process] texture start";
    stepStarted(batchrules::stepTitle(batchrules::TextureStep), QString());
}

void BatchModelProcessDialog::showParamWarning(int kind, double value)
{
    m_warningText->setText(batchrules::warningText(kind, value));
    m_warningRow->show();
}

void BatchModelProcessDialog::stepFinished(NaloDocument* doc, int step, bool ok)
{
    static const char* const kSuccess[] = {"[Batch process] point cloud fuse success for model: ",
                                           "[Batch process] mesh success for model: ",
                                           "[Batch process] texture success for model: "};
    static const char* const kFailure[] = {"[Batch process] point cloud fuse fail for model: ",
                                           "[Batch process] mesh fail for model: ",
                                           "[Batch process] texture fail for model: "};
    // The step values also serve as flags in Result::steps, so they are mapped to an array index:
    // fusion 0, meshing 1, anything else 2.
    const int index = step == batchrules::FusionStep ? 0 : step == batchrules::MeshingStep ? 1 : 2;
    const QString docName = doc != nullptr ? doc->name() : QString();
    NL_INFO << (ok ? kSuccess[index] : kFailure[index]) << docName;

    auto* item = new QListWidgetItem(
        QIcon(ok ? QStringLiteral(":res/svg/start_connect_yes.svg") : QStringLiteral(":res/svg/start_connect_no.svg")),
        batchrules::rowText(m_modelName->text(), static_cast<batchrules::Step>(step), ok));
    if (!ok) {
        item->setForeground(QColor(QStringLiteral("#FF9D5D")));
        // Failures count steps, not models: a model whose meshing and texture both fail adds two.
        // The list has one row per step too, so the two numbers can be compared at the end.
        ++m_failures;
    } else if (doc != nullptr) {
        // Each document has one entry, found by its pointer, that gathers its successful steps; a
        // quick processing run extends the same entry several times.
        auto it = std::find_if(m_results.begin(), m_results.end(), [doc](const Result& r) { return r.key == doc; });
        if (it == m_results.end()) {
            Result r;
            r.document = doc;
            r.key = doc;
            r.name = docName;
            m_results.push_back(r);
            it = m_results.end() - 1;
        }
        // The flags are combined, so after a fusion and a meshing the entry carries both.
        it->steps |= step;
    }
    // The newest result goes to the top, where it is visible without scrolling; the list takes
    // ownership of the item.
    m_list->insertItem(0, item);
    // Only fusion and meshing can show a parameter warning, so a texture step has no row to take
    // away.
    if (step != batchrules::TextureStep) {
        m_warningRow->hide();
        relayout();
    }
}

void BatchModelProcessDialog::slotPointCloudFuseFinish(NaloDocument* doc, bool ok)
{
    stepFinished(doc, batchrules::FusionStep, ok);
}

void BatchModelProcessDialog::slotMeshingFinish(NaloDocument* doc, bool ok)
{
    stepFinished(doc, batchrules::MeshingStep, ok);
}

void BatchModelProcessDialog::slotTextureFinish(NaloDocument* doc, bool ok)
{
    stepFinished(doc, batchrules::TextureStep, ok);
}

void BatchModelProcessDialog::slotProcessModelFinish()
{
    NL_INFO << "[Batch process] model process finish";
    // Models with failed steps count here as well, since the worker announces each model it has
    // gone through to the end.
    ++m_finishedModels;
    m_finishedCount->setText(QString::number(m_finishedModels));
}

void BatchModelProcessDialog::slotUpdateProgress()
{
    const int p = m_worker->currentProgress();
    // The bar never moves back within a step: at 40, a reading of 35 is ignored.
    if (m_progressBar->value() < p) {
        m_progressBar->setValue(p);
    }
}

void BatchModelProcessDialog::slotBatchProcessStop()
{
    // The dialog closes once the finish has been handled (the project
    // saved), which the worker announces next.
    m_stopped = true;
}

void BatchModelProcessDialog::slotBatchProcessFinish()
{
    NL_INFO << "[Batch process] batch process finish";
    NL_INFO << "timer stop";
    // The timer exists only once exec has been called.
    if (m_progressTimer != nullptr) {
        m_progressTimer->stop();
    }
    m_progressBar->setValue(100);
    // The thread has nothing left after the finish signal that needs the GUI thread, so this wait
    // is short and cannot deadlock.
    m_worker->join();
    if (NaloProjectManager* manager = appctx::currentProjectManager()) {
        // The project is saved after a cancel as well, because the steps completed until then have
        // changed its documents. A nonzero result is logged and does not keep the dialog from
        // ending.
        const unsigned saved = manager->saveProject();
        if (saved != 0) {
            NL_ERROR << "[Batch process] saving the project failed: " << saved;
        }
    }
    m_finished = true;
    // Both flags are needed: a cancel pressed after the worker's last check brings no stop signal,
    // yet the dialog should close then too.
    if (m_stopped || m_cancelRequested) {
        done(1);
        return;
    }
    m_content->hide();
    // Both numbers count steps: three rows with one failure are passed as (3, 1). A run without
    // any step gives (0, 0), the same values as a refused start.
    const batchrules::ResultView view = batchrules::resultView(m_list->count(), m_failures);
    m_resultLabel->setText(view.text);
    m_resultLabel->show();
    if (view.kind == batchrules::ResultKind::Succeeded) {
        m_spinner->hide();
        m_waitText->hide();
        // The lookup is repeated here because the table may have gone since prepare.
        if (ModelInfoTableView* table = m_table ? m_table() : nullptr) {
            table->selectNode(m_currentNode);
        }
    }
    setButtons(false, view.exportVisible, true);
    relayout();
}

void BatchModelProcessDialog::slotCancelProcess()
{
    // This only raises a flag; the step under way runs to its end, and slotBatchProcessFinish then
    // closes the dialog.
    m_worker->stopProcess();
    m_cancelRequested = true;
    NL_INFO << "[Batch process] cancel process";
    setTitleButtons(titleButtons() & ~Qt::WindowFlags(kCloseButtonFlag));
    // With no button left, the user cannot cancel twice or leave before the finish arrives; the
    // spinner and the text explain the wait.
    setButtons(false, false, false);
    m_spinner->show();
    m_waitText->show();
    relayout();
}
