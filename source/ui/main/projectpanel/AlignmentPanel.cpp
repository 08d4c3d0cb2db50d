/*
 * Lets the user align the models checked in the project table, by features or by markers, preview
 * the result and merge them into a new model. The chosen type decides which check, order and
 * colour columns of the table are read, and the table is looked up again at each use instead of
 * being stored. Checks and picked points update the views of the frame and the state of the
 * buttons. Preview and merge run as tasks behind a modal dialog, one at a time through m_busy. A
 * merged model waits in m_pendingMerged until its row is in the table and can be checked.
 */
#include "AlignmentPanel.h"

#include "AlignmentRules.h"
#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "HelpBrowser.h"
#include "LogRecord.h"
#include "ModelInfo.h"
#include "ModelInfoTableView.h"
#include "ModelSubProject.h"
#include "ModelTableMode.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlNormalButton.h"
#include "NlVolatileButton.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Positions in the table's model, used for reading cells directly; they have to change together
// with that model's column layout.
constexpr int kNameColumn = 5;
constexpr int kNodeColumn = 12;
// Where a checked row is shown.
enum ViewKind
{
    FeatureView = 0,
    MarkResultView = 1,
    MarkPickView = 2,
};
// Wait between a matching set of picks and the preview that slotAlignPointsChanged starts by
// itself.
constexpr int kAutoPreviewDelayMs = 100;
const char* const kHelpTopic = "alignmentpage";

// The default table lookup. It searches the main window's children on every call and gives null
// while the window or the project panel does not exist.
ModelInfoTableView* projectPanelTable()
{
    QWidget* window = appctx::mainWindow();
    ProjectPanel* panel = window != nullptr ? window->findChild<ProjectPanel*>() : nullptr;
    return panel != nullptr ? panel->modelInfoTableView() : nullptr;
}

QModelIndexList rowsHolding(const QAbstractItemModel* model, int column, const QVariant& value)
{
    // An empty model has no valid index at row 0 to start the search from.
    if (model == nullptr || model->rowCount() == 0) {
        return {};
    }
    // The -1 asks for all hits instead of the first one: a check column holding true, false, true
    // yields rows 0 and 2.
    return model->match(model->index(0, column), Qt::DisplayRole, value, -1, Qt::MatchExactly);
}

std::shared_ptr<nl::ProjectNode> nodeAt(const QAbstractItemModel* model, int row)
{
    const QVariant cell = model->data(model->index(row, kNodeColumn), Qt::DisplayRole);
    if (!cell.canConvert<std::shared_ptr<void>>()) {
        return nullptr;
    }
    // The cell carries an untyped pointer and the cast checks nothing at run time, so the node
    // column must hold project nodes only. The result shares ownership with the cell.
    return std::static_pointer_cast<nl::ProjectNode>(cell.value<std::shared_ptr<void>>());
}

} // namespace

// Uses the project panel's table; the other constructor accepts any lookup, so the panel can work
// with a different table.
AlignmentPanel::AlignmentPanel(QWidget* frame, QWidget* parent)
    : AlignmentPanel(frame, &projectPanelTable, parent)
{
}

// A frame that is not a NaloFrame leaves m_frame null, which is why it is tested before each use.
// initUi has to come first, since initConnections uses the buttons and the group it makes.
AlignmentPanel::AlignmentPanel(QWidget* frame, TableLookup table, QWidget* parent)
    : QScrollArea(parent)
    , m_table(std::move(table))
    , m_frame(qobject_cast<NaloFrame*>(frame))
{
    initUi();
    initConnections();
}

AlignmentPanel::~AlignmentPanel()
{
    qDebug() << "~AlignmentPanel end";
}

ModelInfoTableView* AlignmentPanel::table() const
{
    // Callers must expect null, both from an empty lookup and from one that finds no table.
    return m_table ? m_table() : nullptr;
}

int AlignmentPanel::alignType() const
{
    // Anything but the marker id counts as feature alignment, including the -1 that checkedId
    // gives when no button is checked.
    return m_typeGroup->checkedId() == alignrules::MarkerType ? alignrules::MarkerType : alignrules::FeatureType;
}

// ---- construction

void AlignmentPanel::initUi()
{
    setObjectName(QStringLiteral("editPage"));
    // The content follows the panel's width. With the horizontal bar switched off, content that
    // needs more width is cut off instead of scrolled.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("scanPanelContentWidget"));
    m_mainLayout = new QVBoxLayout(content);
    m_mainLayout->setContentsMargins(16, 26, 16, 26);
    m_mainLayout->setSpacing(22);

    auto* titleRow = new QHBoxLayout();
    auto* icon = new QLabel(content);
    icon->setFixedSize(32, 32);
    icon->setStyleSheet(QStringLiteral("QLabel{ background-color: transparent; border-image: "
                                       "url(:res/svg/function/icon_function_merge_normal.svg);}"));
    m_titleLabel = new QLabel(content);
    m_titleLabel->setObjectName(QStringLiteral("editPageTitleLabel"));
    titleRow->addWidget(icon);
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();

    auto* typeBox = new QWidget(content);
    typeBox->setObjectName(QStringLiteral("pointCloudFusionBottomWidget"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    typeLayout->setContentsMargins(16, 16, 16, 16);
    typeLayout->setSpacing(16);
    m_featureBtn = new QRadioButton(typeBox);
    m_markerBtn = new QRadioButton(typeBox);
    m_clearMarkBtn = new NlNormalButton(typeBox);
    m_clearMarkBtn->setObjectName(QStringLiteral("clearMarkBtn"));
    auto* clearRow = new QHBoxLayout();
    // Indents the clear button below the marker option it belongs to.
    clearRow->addSpacing(24);
    clearRow->addWidget(m_clearMarkBtn);
    typeLayout->addWidget(m_featureBtn);
    typeLayout->addWidget(m_markerBtn);
    typeLayout->addLayout(clearRow);

    auto* actions = new QVBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_alignBtn = new NlVolatileButton(content);
    m_mergeBtn = new NlVolatileButton(content);
    for (NlVolatileButton* b : {m_alignBtn, m_mergeBtn}) {
        b->setFixedHeight(34);
        actions->addWidget(b);
    }

    auto* line = new QFrame(content);
    line->setObjectName(QStringLiteral("editPageSplitLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);

    m_instructionLabel = new QLabel(content);
    m_instructionLabel->setObjectName(QStringLiteral("editPageInstructionLabel"));
    m_helpLayout = new QVBoxLayout();
    m_helpLayout->setContentsMargins(0, 0, 0, 0);
    m_help = new HelpBrowser(content);
    m_helpLayout->addWidget(m_help);

    m_mainLayout->addLayout(titleRow);
    m_mainLayout->addWidget(typeBox);
    m_mainLayout->addLayout(actions);
    m_mainLayout->addWidget(line);
    m_mainLayout->addWidget(m_instructionLabel);
    m_mainLayout->addLayout(m_helpLayout);
    m_mainLayout->addStretch();
    setWidget(content);

    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->setExclusive(true);
    // The button ids are the alignment types themselves, which lets alignType read the type
    // straight from checkedId.
    m_typeGroup->addButton(m_markerBtn, alignrules::MarkerType);
    m_typeGroup->addButton(m_featureBtn, alignrules::FeatureType);
    m_featureBtn->setChecked(true);
    if (m_frame != nullptr) {
        // idClicked reports only clicks by the user, so the frame has to be told the initial type
        // here.
        m_frame->setAlignViewMode(NaloFrame::Align_MODE_FEATURE);
    }
    // Must precede the setEnabled call below, because its EnabledChange event gives the button its
    // first icon through eventFilter.
    m_clearMarkBtn->installEventFilter(this);
    // The icon follows the enabled state from the first change on; the
    // button starts enabled, so this is that change.
    m_clearMarkBtn->setEnabled(false);
    m_alignBtn->setButtonType(alignrules::AccentButton);
    m_mergeBtn->setButtonType(alignrules::OutlinedButton);
    // Both stay disabled until updateAlignButtons finds that the checked models allow the work.
    m_alignBtn->setEnabled(false);
    m_mergeBtn->setEnabled(false);
    retranslateUi();
}

void AlignmentPanel::initConnections()
{
    connect(m_alignBtn, &QPushButton::clicked, this, &AlignmentPanel::slotClickAlignBtn);
    connect(m_mergeBtn, &QPushButton::clicked, this, &AlignmentPanel::slotClickMergeBtn);
    connect(m_clearMarkBtn, &QPushButton::clicked, this, &AlignmentPanel::slotClickClearMarkBtn);
    connect(m_typeGroup, &QButtonGroup::idClicked, this,
            &AlignmentPanel::slotAlignTypeBtnClicked);
    if (m_frame != nullptr) {
        connect(m_frame, &NaloFrame::sigWorkModeChanged, this, &AlignmentPanel::slotWorkModeChanged);
        connect(m_frame, &NaloFrame::signalAlignPointsChanged, this, &AlignmentPanel::slotAlignPointsChanged);
        connect(m_frame, &NaloFrame::signalCloseModel, this, &AlignmentPanel::slotCloseModel);
    }
    // The table and its model must exist when the panel is built. They are connected only here,
    // and a model set on the view later is not followed.
    if (ModelInfoTableView* view = table()) {
        connect(view, &ModelInfoTableView::sigItemAlignCheckedChanged, this, &AlignmentPanel::slotItemCheckedChanged);
        if (QAbstractItemModel* model = view->model()) {
            // The merged model's row may arrive after the merge's dialog
            // has closed.
            connect(model, &QAbstractItemModel::rowsInserted, this, [this]() {
                if (m_pendingMerged) {
                    checkMergedModel();
                }
            });
        }
    }
    // indexOfSlot needs the normalised signature, without spaces, to find the slot. A window that
    // lacks it is left unconnected, which avoids a failing connect.
    if (QWidget* window = appctx::mainWindow()) {
        // By signature: the main window is reached only through the context.
        if (window->metaObject()->indexOfSlot("slotDisplayPostProcessedReuslt(QString,QString,QString,QString,bool)") >=
            0) {
            connect(this, SIGNAL(sigDisplayReuslt(QString, QString, QString, QString, bool)), window,
                    SLOT(slotDisplayPostProcessedReuslt(QString, QString, QString, QString, bool)));
        }
    }
}

// Called at the end of initUi and again on each language change, so every visible text belongs
// here; one set elsewhere would keep its old language.
void AlignmentPanel::retranslateUi()
{
    m_titleLabel->setText(tr("合并模型"));
    m_featureBtn->setText(tr("特征对齐"));
    m_markerBtn->setText(tr("标记点对齐"));
    m_clearMarkBtn->setText(tr("清空标记点"));
    m_mergeBtn->setText(tr("生成模型"));
    m_alignBtn->setText(tr("预览"));
    m_instructionLabel->setText(tr("使用说明"));
    m_help->setSource(QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(QString::fromLatin1(kHelpTopic))));
}

// ---- the models taking part

QList<std::shared_ptr<nl::ProjectNode>> AlignmentPanel::checkedAlignModels() const
{
    // Finds the rows checked for the current type and pairs each node with its number from that
    // type's order column. A row checked only for the other type is left out. Without a table the
    // list is empty.
    ModelInfoTableView* view = table();
    const QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
    if (model == nullptr) {
        return {};
    }
    const int type = alignType();
    QList<alignrules::CheckedRow> rows;
    for (const QModelIndex& hit : rowsHolding(model, alignrules::checkColumn(type), true)) {
        alignrules::CheckedRow row;
        const QVariant cell = model->data(model->index(hit.row(), kNodeColumn), Qt::DisplayRole);
        if (cell.canConvert<std::shared_ptr<void>>()) {
            // A cell without a pointer leaves the node null, and the row is still handed to
            // orderedModels.
            row.node = cell.value<std::shared_ptr<void>>();
        }
        row.order = model->data(model->index(hit.row(), alignrules::orderColumn(type)), Qt::DisplayRole).toInt();
        rows.append(row);
    }
    return alignrules::orderedModels(rows);
}

void AlignmentPanel::updateAlignButtons()
{
    const alignrules::ButtonState state = alignrules::buttonState(checkedAlignModels().size(), alignType());
    // When setLooks is false the buttons keep the looks an earlier step gave them; whether they
    // are enabled is set in either case.
    if (state.setLooks) {
        m_mergeBtn->setButtonType(state.generateType);
        m_alignBtn->setButtonType(state.previewType);
    }
    m_alignBtn->setEnabled(state.enabled);
    m_mergeBtn->setEnabled(state.enabled);
}

// ---- modes, types, checks, picks

void AlignmentPanel::slotWorkModeChanged(NaloFrame::WorkMode, NaloFrame::WorkMode mode)
{
    // Only entering the alignment mode matters; the previous mode is ignored and leaving does
    // nothing here.
    if (mode == NaloFrame::WORK_MODE_ALIGNMENT) {
        enterAlignMode();
    }
}

void AlignmentPanel::enterAlignMode()
{
    if (m_frame != nullptr) {
        // Picking starts afresh on every entry, before the mark views are set for the number of
        // models checked.
        m_frame->restartMarkPicking();
        m_frame->setMarkViewsVisible(checkedAlignModels().size());
    }
    // The main window hides its model colour control itself in this mode.
    updateAlignButtons();
}

void AlignmentPanel::slotAlignTypeBtnClicked(int)
{
    // The group has already switched its checked button when idClicked arrives, so alignType gives
    // the new type and the id argument is not needed.
    const int type = alignType();
    ModelInfoTableView* view = table();
    if (type == alignrules::MarkerType) {
        // Marker alignment needs no preview button, because slotAlignPointsChanged starts the
        // preview once the picked points match.
        m_alignBtn->hide();
        m_mergeBtn->setButtonType(alignrules::AccentButton);
        if (view != nullptr) {
            view->setTableMode(nlPrj::MarkerAlignMode);
        }
        // Clearing makes sense only in marker mode with points picked; the feature branch disables
        // the button outright.
        m_clearMarkBtn->setEnabled(m_frame != nullptr && m_frame->hasPickedAlignPoints());
    } else {
        m_mergeBtn->setButtonType(alignrules::OutlinedButton);
        m_alignBtn->setButtonType(alignrules::AccentButton);
        m_alignBtn->show();
        if (view != nullptr) {
            view->setTableMode(nlPrj::FeatureAlignMode);
        }
        m_clearMarkBtn->setEnabled(false);
    }
    if (m_frame != nullptr) {
        m_frame->setAlignViewMode(type == alignrules::MarkerType ? NaloFrame::Align_MODE_MARKER
                                                                  : NaloFrame::Align_MODE_FEATURE);
        // The count is taken after the switch, so it comes from the new type's check column.
        m_frame->setMarkViewsVisible(checkedAlignModels().size());
    }
    // Comes last because the state found for the new type may replace the looks set above.
    updateAlignButtons();
}

void AlignmentPanel::slotItemCheckedChanged(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    // An invalid index has no model, and there is no row to show.
    if (model == nullptr) {
        return;
    }
    if (alignType() == alignrules::MarkerType) {
        if (m_frame != nullptr) {
            m_frame->setMarkViewsVisible(checkedAlignModels().size());
        }
        // A marker row appears in two views, the alignment result and the one where points are
        // picked, and both have to follow the check.
        showRow(model, index.row(), MarkResultView);
        showRow(model, index.row(), MarkPickView);
    } else {
        showRow(model, index.row(), FeatureView);
    }
    updateAlignButtons();
}

// Serves checking and unchecking alike: the frame gets the node together with its check state.
// Both marker views read the marker columns; only the feature view uses the feature columns.
void AlignmentPanel::showRow(const QAbstractItemModel* model, int row, int viewKind)
{
    const std::shared_ptr<nl::ProjectNode> node = nodeAt(model, row);
    if (!node || m_frame == nullptr) {
        return;
    }
    if (NaloProjectManager* manager = appctx::currentProjectManager()) {
        // Returns at once when the document is open already; otherwise it loads behind a modal
        // dialog. Check and colour are read afterwards, so the view gets the values the table has
        // by then.
        manager->openDocument(node, appctx::mainWindow());
    }
    const int type = viewKind == FeatureView ? alignrules::FeatureType : alignrules::MarkerType;
    const bool checked = model->data(model->index(row, alignrules::checkColumn(type)), Qt::DisplayRole).toBool();
    const QColor colour =
        model->data(model->index(row, alignrules::colourColumn(type)), Qt::DisplayRole).value<QColor>();
    switch (viewKind) {
    case FeatureView:
        m_frame->disPlayFeatureAlignModel(node, colour, checked, false);
        break;
    case MarkResultView:
        m_frame->disPlayMarkAlignModel(node, colour, checked, false);
        break;
    default:
        m_frame->disPlayMarkModel(node, colour, checked);
        break;
    }
}

void AlignmentPanel::slotAlignPointsChanged()
{
    if (m_frame == nullptr) {
        return;
    }
    m_clearMarkBtn->setEnabled(m_frame->hasPickedAlignPoints());
    if (m_frame->alignPointsMatch()) {
        // Queued instead of called directly, so that updateMarkResultView below runs before the
        // preview opens its modal dialog. The timer is tied to the panel and does not fire once
        // the panel is gone.
        QTimer::singleShot(kAutoPreviewDelayMs, this, &AlignmentPanel::slotClickAlignBtn);
    }
    m_frame->updateMarkResultView();
}

void AlignmentPanel::slotClickClearMarkBtn()
{
    // The button's enabled state is not changed here; slotAlignPointsChanged sets it when the
    // frame reports a change of points.
    if (m_frame != nullptr) {
        m_frame->clearSelections();
    }
}

void AlignmentPanel::slotCloseModel(QString name, QString)
{
    ModelInfoTableView* view = table();
    QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
    if (model == nullptr) {
        return;
    }
    // Only the check of the current type is removed. Rows are found by name, so every row bearing
    // that name is unchecked.
    const int column = alignrules::checkColumn(alignType());
    for (const QModelIndex& hit : rowsHolding(model, kNameColumn, name)) {
        // Written under the display role because rowsHolding and the other readers look there.
        model->setData(model->index(hit.row(), column), false, Qt::DisplayRole);
    }
}

// ---- preview and merge

void AlignmentPanel::report(int operation, quint32 code, int type)
{
    // Operation 0 is the preview, any other value the merge. The tasks call this on a worker, so
    // it must not touch widgets and only emits a signal.
    const alignrules::Message m = alignrules::resultMessage(
        operation == 0 ? alignrules::Operation::Preview : alignrules::Operation::Generate, code, type);
    if (m.shown) {
        emit sigDisplayReuslt(m.title, m.text, QString(), m.button, m.success);
    }
}

// Runs for a click on the preview button and for the timer set by slotAlignPointsChanged.
void AlignmentPanel::slotClickAlignBtn()
{
    // A pick change may queue a preview while one runs behind its dialog.
    if (m_busy || m_frame == nullptr) {
        return;
    }
    m_busy = true;
    // Read on the GUI thread before the work starts; the modal dialog keeps
    // the table as it is meanwhile.
    const QList<std::shared_ptr<nl::ProjectNode>> models = checkedAlignModels();
    // Fixed before the task starts, so the message matches the type the work began with.
    const int type = alignType();
    QPointer<NaloFrame> frame = m_frame;
    auto task = [this, models, type, frame](CommonProcessDialog* dialog) -> bool {
        // Reset before the dialog gets the progress function, or it would start with the value
        // left by the previous run.
        NaloDocument::resetPostProcessProgress();
        dialog->setProgressFunc(&NaloDocument::postProcessProgress);
        // A frame that no longer exists gives code 1, which is handled like any other failure.
        const quint32 code = frame ? frame->alignModels(models) : 1u;
        // A preview reports failures only, whereas a merge also reports its success.
        if (code != 0) {
            report(0, code, type);
        }
        return code == 0;
    };
    const bool ok = NaloUtil::asyncProcessing(tr("对齐融合"), tr("处理中……"), task, this);
    m_busy = false;
    if (ok) {
        // The accent moves to the merge button, the next step after a successful preview.
        m_mergeBtn->setButtonType(alignrules::AccentButton);
        m_alignBtn->setButtonType(alignrules::OutlinedButton);
    }
}

void AlignmentPanel::slotClickMergeBtn()
{
    if (m_busy || m_frame == nullptr) {
        return;
    }
    m_busy = true;
    const QList<std::shared_ptr<nl::ProjectNode>> models = checkedAlignModels();
    const int type = alignType();
    QPointer<NaloFrame> frame = m_frame;
    // A shared holder that the task fills and this thread reads once the task has ended. The
    // task's own captured copies are const, so the result has to go through a pointer.
    auto merged = std::make_shared<std::shared_ptr<nl::ModelSubProject>>();
    auto task = [this, models, type, frame, merged](CommonProcessDialog* dialog) -> bool {
        NaloDocument::resetPostProcessProgress();
        dialog->setProgressFunc(&NaloDocument::postProcessProgress);
        quint32 code = frame ? frame->mergeModels(models, *merged) : 1u;
        // A merge that claims success without delivering a model is turned into an error, so that
        // neither the message nor the steps below treat it as done.
        if (code == 0 && !*merged) {
            code = NaloFrame::kMergeNodeFailed;
        }
        report(1, code, type);
        return code == 0;
    };
    const bool ok = NaloUtil::asyncProcessing(tr("对齐融合"), tr("处理中……"), task, this);
    m_busy = false;
    if (!ok) {
        // Nothing was added: no save, the checks stay.
        return;
    }
    m_alignBtn->setButtonType(alignrules::AccentButton);
    m_mergeBtn->setButtonType(alignrules::OutlinedButton);
    // The project is saved straight after the merge, before the table is touched.
    if (NaloProjectManager* manager = appctx::currentProjectManager()) {
        manager->saveProject();
    }
    emit sigShowAlignOverGuide();
    if (ModelInfoTableView* view = table()) {
        if (QAbstractItemModel* model = view->model()) {
            // Uses the type the merge was started with, so the checks removed are those of the
            // models that took part.
            const int column = alignrules::checkColumn(type);
            // The hits are collected before the first check is removed, so the changes do not
            // disturb the search.
            for (const QModelIndex& hit : rowsHolding(model, column, true)) {
                model->setData(model->index(hit.row(), column), false, Qt::DisplayRole);
            }
        }
    }
    // Set only after the old checks are gone; otherwise the new model could be checked early and
    // then unchecked along with them.
    m_pendingMerged = *merged;
    checkMergedModel();
    if (m_pendingMerged) {
        // Not in the table yet: the project manager's report of the new
        // model may still be queued; the row is checked when it arrives.
        QTimer::singleShot(0, this, [this]() {
            // Tested again because the rowsInserted handler may have found the row in the
            // meantime.
            if (m_pendingMerged) {
                checkMergedModel();
            }
        });
    }
}

void AlignmentPanel::checkMergedModel()
{
    ModelInfoTableView* view = table();
    QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
    if (model == nullptr || !m_pendingMerged) {
        return;
    }
    // Converted to the pointer type of the node column, so that rows are compared by object and
    // not by name.
    const std::shared_ptr<void> wanted = m_pendingMerged;
    int found = -1;
    for (int row = 0; row < model->rowCount() && found < 0; ++row) {
        const QVariant cell = model->data(model->index(row, kNodeColumn), Qt::DisplayRole);
        if (cell.canConvert<std::shared_ptr<void>>() && cell.value<std::shared_ptr<void>>() == wanted) {
            found = row;
        }
    }
    // The model stays pending, and the next rowsInserted signal tries again.
    if (found < 0) {
        return;
    }
    // Cleared before the table is called: if that leads to rows being inserted, the handler finds
    // nothing pending and does not check the model a second time.
    m_pendingMerged.reset();
    // Goes by the type selected now and uses the table's own click slot, as if the user had ticked
    // the box, not the plain setData used for unchecking.
    if (alignType() == alignrules::MarkerType) {
        view->slotItemAlignMarkerCheckboxClicked(model->index(found, alignrules::checkColumn(alignrules::MarkerType)));
    } else {
        view->slotItemAlignFeatureCheckboxClicked(
            model->index(found, alignrules::checkColumn(alignrules::FeatureType)));
    }
    view->scrollToTop();
}

// ---- events

bool AlignmentPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends this event after the state has changed, also when a parent widget is enabled or
    // disabled, so isEnabled already gives the new state.
    if (watched == m_clearMarkBtn && event->type() == QEvent::EnabledChange) {
        m_clearMarkBtn->setIcon(QIcon(m_clearMarkBtn->isEnabled() ? QStringLiteral(":res/svg/icon_merge_marker_normal.svg")
                                                                 : QStringLiteral(":res/svg/icon_merge_marker_display.svg")));
    }
    // The event is passed on, so the button still handles the change itself.
    return QScrollArea::eventFilter(watched, event);
}

void AlignmentPanel::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Goes out on every show event, not just the first, so the receiver has to decide whether the
    // guide is due.
    emit sigShowAlignGuide();
}

void AlignmentPanel::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
}

void AlignmentPanel::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when a translator is installed or removed, which makes the texts
    // follow at run time.
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QScrollArea::changeEvent(event);
}
