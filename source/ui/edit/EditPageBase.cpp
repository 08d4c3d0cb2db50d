/*
 * Builds the common frame of the edit pages (title, parameter panel, help) and runs their
 * operations behind a progress dialog. A page's constructor adds its rows and buttons, then calls
 * finishSetup, which fills the values, connects the main window and sets the texts. After that,
 * model, data and selection signals reach the page through virtual hooks. runOperation executes a
 * page's task on the current document and reports the outcome to the main window by signal. The
 * stored rows and buttons let language changes and the detected state be applied in one place.
 */
#include "EditPageBase.h"

#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "HelpBrowser.h"
#include "LogRecord.h"
#include "NaloDocument.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlVolatileButton.h"
#include "WidgetProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

// Outside any namespace, as the resource macro asks.
static void initEditPageResources()
{
    // Registers the resources explicitly, since a linker may drop their automatic registration
    // when they sit in a static library.
    Q_INIT_RESOURCE(editpages);
}

namespace {
constexpr int kMargin = 16;

// The look of the frame's named widgets (read once).
const QString& pageStyleSheet()
{
    // The lambda runs on the first call and its result is kept for the life of the process, even
    // when it is empty because the file could not be opened. The resources must be registered
    // before the file is opened.
    static const QString text = [] {
        initEditPageResources();
        QFile file(QStringLiteral(":/naloscan5/res/skin/editpages.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}
} // namespace

EditPageBase::EditPageBase(NaloFrame* frame, QWidget* parent, const QString& iconFile, const QString& helpId)
    : QScrollArea(parent)
    , m_frame(frame)
    , m_helpId(helpId)
{
    m_mainLayout = new QVBoxLayout();
    m_mainLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    setWidgetResizable(true);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("scanPanelContentWidget"));
    m_content->setLayout(m_mainLayout);
    setWidget(m_content);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar takes room from the content when it appears, so the right margin is
    // adjusted each time the scroll range changes.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EditPageBase::onScrollRangeChanged);
    setObjectName(QStringLiteral("editPage"));
    setStyleSheet(pageStyleSheet());
    m_content->setAttribute(Qt::WA_StyledBackground);

    auto* titleRow = new QHBoxLayout();
    m_iconLabel = new QLabel(m_content);
    m_iconLabel->setFixedSize(32, 32);
    // border-image stretches the picture over the whole 32 x 32 label. The icon name is pasted
    // into the resource path, so it must be a bare file name from that folder.
    m_iconLabel->setStyleSheet(
        QStringLiteral("QLabel{ background-color: transparent; border-image: url(:res/svg/function/%1);}")
            .arg(iconFile));
    m_titleLabel = new QLabel(m_content);
    m_titleLabel->setObjectName(QStringLiteral("editPageTitleLabel"));
    titleRow->addWidget(m_iconLabel);
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();

    m_panel = new QWidget(m_content);
    m_panel->setObjectName(QStringLiteral("pointCloudFusionBottomWidget"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_panelLayout->setSpacing(20);

    auto* line = new QFrame(m_content);
    line->setObjectName(QStringLiteral("editPageSplitLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);

    m_instructionLabel = new QLabel(m_content);
    m_instructionLabel->setObjectName(QStringLiteral("editPageInstructionLabel"));

    m_helpLayout = new QVBoxLayout();
    m_helpLayout->setContentsMargins(0, 0, 0, 0);
    m_help = new HelpBrowser(this);
    m_helpLayout->addWidget(m_help);

    m_mainLayout->addLayout(titleRow);
    m_mainLayout->addSpacing(12);
    m_mainLayout->addWidget(m_panel);
    m_mainLayout->addSpacing(24);
    m_mainLayout->addWidget(line);
    m_mainLayout->addSpacing(20);
    m_mainLayout->addWidget(m_instructionLabel);
    m_mainLayout->addSpacing(12);
    m_mainLayout->addLayout(m_helpLayout);
    m_mainLayout->addStretch();
    // A page without help shows no instructions.
    m_instructionLabel->setVisible(!m_helpId.isEmpty());
    m_help->setVisible(!m_helpId.isEmpty());
}

EditPageBase::~EditPageBase()
{
    // While this destructor runs, metaObject() already answers for EditPageBase, so the name
    // stored by finishSetup is used. It is empty when finishSetup was not called.
    qDebug().noquote() << QStringLiteral("~%1 end").arg(m_className.isEmpty() ? QStringLiteral("EditPageBase") : m_className);
}

NaloDocument* EditPageBase::currentDocument()
{
    // Asked afresh at each call, because the current manager and its document can change while the
    // page lives. Callers must handle null, which stands for no manager or no document.
    NaloProjectManager* manager = appctx::currentProjectManager();
    return manager != nullptr ? manager->currentDocument() : nullptr;
}

// ---- building

QLabel* EditPageBase::makeCaption()
{
    auto* caption = new QLabel(m_panel);
    caption->setObjectName(QStringLiteral("fusionDotPitchLabel"));
    return caption;
}

QPushButton* EditPageBase::makeResetButton(bool withTip)
{
    auto* reset = new QPushButton(m_panel);
    reset->setObjectName(QStringLiteral("fusionDotPitchResetBtn"));
    if (withTip) {
        // retranslateUi renews this tip for rows held in m_rows; a button made outside addParamRow
        // has to be retranslated by its page.
        reset->setToolTip(tr("复位"));
    }
    return reset;
}

WidgetProcess* EditPageBase::makeControl(int sliderWidth, int spinBoxWidth)
{
    auto* control = new WidgetProcess(m_panel, 30, 1, 60, 0);
    control->setSliderWidth(sliderWidth);
    // A width of 0 or less keeps the control's own spin box width.
    if (spinBoxWidth > 0) {
        control->setSpinBoxWidth(spinBoxWidth);
    }
    return control;
}

// Rows appear in the order of the calls, since each is appended to the panel's layout; a page
// therefore adds its buttons after its rows. The returned struct is a copy, but its pointers name
// the same widgets as the entry in m_rows.
EditPageBase::ParamRow EditPageBase::addParamRow(const RowOptions& options)
{
    ParamRow row;
    row.row = new QHBoxLayout();
    row.row->setSpacing(options.captionSpacing);
    row.caption = makeCaption();
    row.row->addWidget(row.caption);
    if (options.withReset) {
        row.reset = makeResetButton(options.resetTip);
        row.row->addWidget(row.reset);
    }
    row.row->addStretch();
    row.resetTip = options.resetTip;
    row.control = makeControl(options.sliderWidth, options.spinBoxWidth);
    if (options.fixedHeight > 0) {
        row.control->setFixedHeight(options.fixedHeight);
    }
    row.control->setAttribute(Qt::WA_LayoutUsesWidgetRect, options.layoutUsesWidgetRect);
    m_panelLayout->addLayout(row.row);
    m_panelLayout->addWidget(row.control);
    // setDetected and retranslateUi work through this list, so a row missing from it would neither
    // be locked during a detection nor get a new tip.
    m_rows.append(row);
    return row;
}

void EditPageBase::applyLimits(WidgetProcess* control, const editrules::ParamLimits& limits)
{
    control->setUpperLimit(limits.upper);
    control->setLowerLimit(limits.lower);
    control->setSingleStep(limits.step);
    // Zero decimals means not given: the control keeps the precision it has.
    if (limits.decimals > 0) {
        control->setDecimals(limits.decimals);
    }
}

NlDefaultButton* EditPageBase::addApplyButton(bool layoutUsesWidgetRect)
{
    m_applyButton = new NlDefaultButton(m_panel);
    m_applyButton->setFixedHeight(38);
    m_applyButton->setAttribute(Qt::WA_LayoutUsesWidgetRect, layoutUsesWidgetRect);
    m_panelLayout->addWidget(m_applyButton);
    return m_applyButton;
}

// Both buttons must exist before updateDetectButtons runs, because it checks one pointer and then
// uses both. The page starts undetected, so apply is disabled from the beginning.
void EditPageBase::addDetectApplyButtons(int spacing)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(spacing);
    m_detectButton = new NlVolatileButton(m_panel);
    m_detectApplyButton = new NlVolatileButton(m_panel);
    for (NlVolatileButton* b : {m_detectButton, m_detectApplyButton}) {
        b->setFixedHeight(38);
        b->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        row->addWidget(b);
    }
    m_panelLayout->addLayout(row);
    m_detected = false;
    updateDetectButtons();
}

// Must be the last step of the derived constructor. Only then do metaObject() and the virtual
// initValues and retranslatePage resolve to the page's class, with its widgets in place. Calling
// it from this base's constructor would reach the base versions.
void EditPageBase::finishSetup()
{
    m_className = QString::fromLatin1(metaObject()->className());
    initValues();
    // The signatures are looked up first, so a main window without them is simply left unconnected
    // instead of causing a failed connect. Lookup is by text, so the spelling must match the
    // declarations exactly, and indexOfSlot needs the normalised form without spaces.
    if (QWidget* window = appctx::mainWindow()) {
        // By signature: the main window is reached only through the context.
        if (window->metaObject()->indexOfSlot("slotDisplayPostProcessedReuslt(QString,QString,QString,QString,bool)")
            >= 0) {
            connect(this, SIGNAL(sigDisplayReuslt(QString, QString, QString, QString, bool)), window,
                    SLOT(slotDisplayPostProcessedReuslt(QString, QString, QString, QString, bool)));
        }
        if (window->metaObject()->indexOfSignal("sigExitBatchProcess()") >= 0) {
            // Connects signal to signal: when the page emits it, the main window emits its own.
            connect(this, SIGNAL(sigExitBatchProcess()), window, SIGNAL(sigExitBatchProcess()));
        }
    }
    retranslateUi();
}

// ---- texts

QString EditPageBase::processingText() const
{
    return tr("处理中……");
}

QString EditPageBase::errorTitle() const
{
    return tr("错误提示");
}

QString EditPageBase::okText() const
{
    return tr("确定");
}

void EditPageBase::changeEvent(QEvent* event)
{
    // An empty class name means finishSetup has not run yet. The page's widgets may not exist
    // then, and finishSetup sets the texts itself.
    if (event->type() == QEvent::LanguageChange && !m_className.isEmpty()) {
        retranslateUi();
    }
    QScrollArea::changeEvent(event);
}

void EditPageBase::retranslateUi()
{
    m_instructionLabel->setText(tr("使用说明"));
    if (m_applyButton != nullptr) {
        m_applyButton->setText(tr("应用"));
    }
    for (const ParamRow& row : m_rows) {
        if (row.reset != nullptr && row.resetTip) {
            row.reset->setToolTip(tr("复位"));
        }
    }
    // The detect button's text depends on the state, so it is set there and a language change
    // during a detection keeps the cancel text.
    updateDetectButtons();
    // Runs after the shared texts, so a page can replace one of them.
    retranslatePage();
    if (!m_helpId.isEmpty()) {
        m_help->setSource(QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(m_helpId)));
    }
}

void EditPageBase::onScrollRangeChanged(int min, int max)
{
    // The bar's own width is not laid out yet when its range changes; the
    // width it is about to take is its size hint's.
    const int right = (min != 0 || max != 0) ? kMargin - verticalScrollBar()->sizeHint().width() : kMargin;
    // With a size hint of 10 the right margin shrinks from 16 to 6; margin and bar together still
    // take 16 and the content keeps its width. A range of 0 to 0 means there is no bar, and the
    // full 16 returns.
    m_mainLayout->setContentsMargins(kMargin, kMargin, right, kMargin);
}

// ---- following

void EditPageBase::followCurrentNode()
{
    // A second call would connect the managers twice, and each model change would then run the
    // hooks twice.
    if (m_followsNode) {
        return;
    }
    m_followsNode = true;
    // Both managers: in the global-marker library's mode the library's
    // manager is the current one.
    NaloProjectManager* work = appctx::workProjectManager();
    NaloProjectManager* library = appctx::globalMarkerProjectManager();
    if (work != nullptr) {
        connect(work, &NaloProjectManager::sigCurrentNodeChanged, this, &EditPageBase::onCurrentNodeChanged);
    }
    // When both pointers name the same manager, one connection is enough; a second would double
    // each notification.
    if (library != nullptr && library != work) {
        connect(library, &NaloProjectManager::sigCurrentNodeChanged, this, &EditPageBase::onCurrentNodeChanged);
    }
    // The document that is already open sends no node change, so it is bound here.
    bindCurrentDocument();
}

void EditPageBase::bindCurrentDocument()
{
    if (NaloDocument* document = currentDocument()) {
        // Dropping the old connection first keeps the page on one document, and prevents a double
        // connection when the same document is bound again.
        disconnect(m_documentConnection);
        m_documentConnection =
            connect(document, &NaloDocument::signalDataChanged, this, &EditPageBase::onModelDataChanged);
    }
}

void EditPageBase::onCurrentNodeChanged(std::shared_ptr<nl::ProjectNode> /*node*/)
{
    // The new document is connected before the hook runs, so data changes made during the hook are
    // already heard.
    bindCurrentDocument();
    currentModelChanged();
}

void EditPageBase::onModelDataChanged(ModelDataType type)
{
    // Frame refreshes stop here, so overrides of modelDataChanged do not see them and values the
    // user has entered are not reset by them.
    if (type == ModelData::Frames) {
        return;
    }
    modelDataChanged(type);
}

void EditPageBase::currentModelChanged()
{
    initValues();
}

void EditPageBase::modelDataChanged(ModelDataType /*type*/)
{
    initValues();
}

void EditPageBase::followSelection()
{
    if (m_frame == nullptr) {
        return;
    }
    // The lambdas call the virtual hooks, so a derived page gets its own version. Passing this as
    // context ends the connections when the page is destroyed.
    connect(m_frame, &NaloFrame::sigSelectBegin, this, [this](int type) { selectBegin(type); });
    connect(m_frame, &NaloFrame::sigSelectEnd, this, [this] { selectEnd(); });
}

void EditPageBase::followModelTableMode()
{
    QWidget* window = appctx::mainWindow();
    if (window != nullptr && window->metaObject()->indexOfSignal("sigModelTableModeChanged(int)") >= 0) {
        connect(window, SIGNAL(sigModelTableModeChanged(int)), this, SLOT(slotModelTableModeChanged(int)));
    }
}

void EditPageBase::slotModelTableModeChanged(int mode)
{
    m_modelTableMode = mode;
}

// ---- operations

void EditPageBase::endSelection()
{
    // Without a current document the view is left alone, even if a renderer exists.
    if (currentDocument() == nullptr || m_frame == nullptr) {
        return;
    }
    if (NaloRenderer* renderer = m_frame->currentRenderer()) {
        renderer->endSelect();
    }
}

void EditPageBase::clearRendererSelection()
{
    if (currentDocument() == nullptr || m_frame == nullptr) {
        return;
    }
    if (NaloRenderer* renderer = m_frame->currentRenderer()) {
        renderer->clearSelection();
    }
}

void EditPageBase::reportFailure(const Operation& operation, int code)
{
    // The loop does not stop at a match, so the last entry for a code wins; with no match the
    // general failureText stays.
    QString text = operation.failureText;
    for (const auto& entry : operation.failureTexts) {
        if (entry.first == code) {
            text = entry.second;
        }
    }
    // This can be emitted from the task's thread. The connection type is automatic, so a window
    // living in another thread receives it through its event queue.
    emit sigDisplayReuslt(errorTitle(), text, QString(), okText(), false);
}

bool EditPageBase::runOperation(const Operation& operation, CommonProcessDialog* dialog)
{
    // Done before the document is fetched and the task starts, so the task does not run with a
    // selection still open.
    if (operation.endSelection) {
        endSelection();
    }
    // Taken here: the modal dialog keeps the current document while the
    // task runs.
    NaloDocument* document = currentDocument();
    // The run is not given up here: the task still starts, reports failure with code -1 and
    // returns false, so the user gets a message as well.
    if (document == nullptr) {
        NL_WARN << "The document is null when " << m_className.toStdString() << " runs " << operation.title.toStdString();
    }
    // The operation is captured by value, so the task holds its own copy of the texts and
    // callbacks. It returns true only for code 0 without a cancel.
    auto task = [this, operation, document](CommonProcessDialog* d) -> bool {
        if (document == nullptr || !operation.run) {
            reportFailure(operation, -1);
            return false;
        }
        // The shared reading may still hold the end of an earlier run, and
        // the bar never moves back: it starts from nothing.
        NaloDocument::resetPostProcessProgress();
        d->setProgressFunc(&NaloDocument::postProcessProgress);
        const int code = operation.run(*document, d);
        // Checked before the code, so a cancelled run shows neither a success nor a failure
        // message, whatever the operation returned.
        if (operation.cancelled && operation.cancelled()) {
            return false;
        }
        // For example, code 0x305000B on an operation prepared by setDetectionTexts shows the text
        // for no detected data.
        if (code != 0) {
            reportFailure(operation, code);
            return false;
        }
        emit sigDisplayReuslt(QString(), operation.successText, QString(), QString(), true);
        return true;
    };
    // A dialog supplied by the caller is used as it is; the operation's title and processingText
    // matter just for the call below.
    if (dialog != nullptr) {
        return NaloUtil::asyncProcessing<CommonProcessDialog>(dialog, task);
    }
    return NaloUtil::asyncProcessing(operation.title, processingText(), task, this);
}

// ---- detection pages

void EditPageBase::setDetected(bool detected)
{
    m_detected = detected;
    updateDetectButtons();
    // The parameters are locked while a detection stands, so the values shown remain those it was
    // made with. The detect button is not disabled, as it now serves to cancel.
    for (const ParamRow& row : m_rows) {
        if (row.reset != nullptr) {
            row.reset->setEnabled(!detected);
        }
        row.control->setControlsEnabled(!detected);
    }
}

void EditPageBase::updateDetectButtons()
{
    // Pages without a detection step have neither button. The two are created together, so one
    // check covers both.
    if (m_detectButton == nullptr) {
        return;
    }
    m_detectApplyButton->setText(tr("应用"));
    m_detectApplyButton->setEnabled(m_detected);
    // The two buttons exchange types 0 and 1 with the state: apply has 0 while detected, detect
    // has 0 otherwise.
    m_detectApplyButton->setButtonType(m_detected ? 0 : 1);
    m_detectButton->setText(m_detected ? tr("取消检测") : tr("检测"));
    m_detectButton->setButtonType(m_detected ? 1 : 0);
}

// ---- batch mode

bool EditPageBase::runBatch(int type, const BatchParams& params)
{
    // Batch mode is optional; a page that sets no factory gets a warning and false.
    if (!m_batchFactory) {
        NL_WARN << "No batch processing for " << m_className.toStdString();
        return false;
    }
    std::unique_ptr<IBatchModelProcessor> processor = m_batchFactory(appctx::mainWindow());
    // When preparation fails, exec is skipped and sigExitBatchProcess is not emitted, so a caller
    // has to go by the returned false.
    if (processor == nullptr || !processor->prepare(type, params)) {
        return false;
    }
    processor->exec();
    // Emitted however exec ended. The returned true says that the batch was run, not that each
    // model succeeded.
    emit sigExitBatchProcess();
    return true;
}

void EditPageBase::holdCancellingDialog(CommonProcessDialog* dialog)
{
    if (dialog != nullptr) {
        dialog->setButtonsEnabled(false);
        dialog->setWaitingVisible(true);
    }
    // Lets the disabled buttons and the waiting display be painted before the caller goes on.
    // Other pending events are delivered too, so slots can run inside this call. It happens even
    // without a dialog.
    QCoreApplication::processEvents();
    if (dialog != nullptr) {
        dialog->setCancelable(false);
    }
}
