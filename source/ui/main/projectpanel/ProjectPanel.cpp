/*
 * Builds the project panel's page stack and property area, and routes requests between the model
 * table, the work frame, the main window and the camera manager. A work mode change runs through
 * enter, which brings the model rows in line with the project and then sets the table mode. A row
 * chosen in the table opens its document, is announced by signal and is then displayed in the
 * frame. The batch flag and the scan-idle flag outlive single calls: the first steers the table
 * mode restored later, the second decides whether a chosen row opens anything. The widgets must
 * exist before connections, texts or modes are applied.
 */
#include "ProjectPanel.h"

#include "AppContext.h"
#include "ASGLWidgetContainer.h"
#include "CameraManager.h"
#include "GlobalMarkerInfoTableView.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NlTipButton.h"
#include "ProjectNode.h"
#include "ProjectPanelHost.h"
#include "RendererHost.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <list>

namespace {

// Looked up on each call. The result is null when no main window is registered or when it does not
// implement the interface, so callers must test it.
IProjectPanelHost* panelHost()
{
    return dynamic_cast<IProjectPanelHost*>(appctx::mainWindow());
}

} // namespace

// The order matters: setupUi creates the table, labels and buttons that the later steps
// dereference without a null check. setTableMode comes last because it shows and hides widgets
// from the header and the property area and also reaches into the model table.
ProjectPanel::ProjectPanel(NaloFrame* frame, QWidget* parent)
    : QWidget(parent), m_frame(frame)
{
    setupUi();
    initConnections();
    connectFramePage();
    connectMarkerPage();
    retranslate();
    hidePropertyRows();
    setTableMode(nlPrj::NormalMode);
}

ProjectPanel::~ProjectPanel()
{
    qDebug() << "~ProjectPanel" << this;
}

void ProjectPanel::setupUi()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_pages = new QStackedLayout();
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);
    // The stretch of 1 gives spare height to the page stack, which leaves the property title and
    // area added later at the bottom of the panel.
    main->addLayout(m_pages, 1);

    // The order in which pages are added gives their stack index, so it must match the Page enum:
    // model list 0, frames 1, marker library 2. A page inserted between them would make
    // setCurrentIndex show the wrong one.
    m_pages->addWidget(initModelPage());
    m_pages->addWidget(initFramePage());
    m_markerTable = new GlobalMarkerInfoTableView(this);
    m_pages->addWidget(m_markerTable);
    m_pages->setCurrentIndex(ModelPage);

    // Both calls append to the same column, so the title row has to be built before the area it
    // heads.
    initPropertyTitle(main);
    initPropertyArea(main);
}

void ProjectPanel::initPropertyTitle(QVBoxLayout* main)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(10);
    m_propertyTitle = new QLabel(this);
    m_propertyTitle->setObjectName(QStringLiteral("projectPanelAttributeTitle"));
    row->addWidget(m_propertyTitle);
    m_propertyHelp = new nl::NlTipButton(QString(), QString(), QString(), this, 350, 1, 0, 0, true);
    // The selectors in the style sheet below address the button by this object name, so the two
    // must change together or the icon and its hover image are lost.
    m_propertyHelp->setObjectName(QStringLiteral("attributeTitleHelpBtn"));
    m_propertyHelp->setTipOffset(0, 0);
    m_propertyHelp->setFixedSize(14, 14);
    m_propertyHelp->setStyleSheet(QStringLiteral(
        "QPushButton#attributeTitleHelpBtn { border: none; background-color: transparent;"
        " border-image: url(:/res/icon/tip/questionTip.png); }"
        "QPushButton#attributeTitleHelpBtn:hover { border-image: url(:/res/icon/tip/questionHoverTip.png); }"));
    row->addWidget(m_propertyHelp);
    row->addStretch();
    main->addLayout(row);
}

QWidget* ProjectPanel::initModelPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ModelListPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 0);
    header->setSpacing(0);
    m_modelTitle = new QLabel(page);
    m_modelTitle->setObjectName(QStringLiteral("ModelPageTitle"));
    header->addWidget(m_modelTitle);
    header->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    m_batchButton = new QPushButton(page);
    m_batchButton->setObjectName(QStringLiteral("BatchButton"));
    m_batchButton->setLayoutDirection(Qt::RightToLeft);
    // A dynamic property for style sheet selectors, kept equal to the button's enabled state. Code
    // that changes one later has to change the other too and then call repolish.
    m_batchButton->setProperty("isEnable", false);
    m_batchButton->setEnabled(false);
    header->addWidget(m_batchButton);
    m_quitBatchButton = new QPushButton(page);
    m_quitBatchButton->setObjectName(QStringLiteral("QuitBatchButton"));
    m_quitBatchButton->setLayoutDirection(Qt::RightToLeft);
    m_quitBatchButton->hide();
    header->addWidget(m_quitBatchButton);
    m_alignSelectedButton = new QPushButton(page);
    m_alignSelectedButton->setObjectName(QStringLiteral("AlignSelectedBtn"));
    m_alignSelectedButton->setLayoutDirection(Qt::RightToLeft);
    // This property is where the panel keeps the table's alignment check state, as the decimal
    // text of a Qt::CheckState. updateAlignSelectButton reads it back with toInt, so the text must
    // stay a number.
    m_alignSelectedButton->setProperty("checkedState", QStringLiteral("0"));
    m_alignSelectedButton->hide();
    header->addWidget(m_alignSelectedButton);
    column->addLayout(header);

    m_modelTable = new ModelInfoTableView(page);
    m_modelTable->setFocusPolicy(Qt::NoFocus);
    m_model = new ModelInfoModel(this);
    m_modelTable->setModel(m_model);
    m_modelTable->initModelView();
    // The main view takes no input while the table asks about a name.
    m_modelTable->setViewInputSwitch([this](bool on) {
        // The main view is fetched at each call, not captured once, so a view replaced in the
        // meantime is still reached. Without a frame, or with a view of another type, the switch
        // does nothing.
        if (auto* view = m_frame != nullptr ? dynamic_cast<ASGLWidgetContainer*>(m_frame->mainView()) : nullptr) {
            view->setEventFilterMode(on);
        }
    });
    column->addWidget(m_modelTable, 1);
    return page;
}

// Each source is optional except the model table: without a frame, main window or camera manager
// its block is skipped and the panel works without those signals.
void ProjectPanel::initConnections()
{
    if (m_frame != nullptr) {
        connect(m_frame, &NaloFrame::sigWorkModeChanging, this, &ProjectPanel::slotWorkModeChanging);
        connect(m_frame, &NaloFrame::sigWorkModeChanged, this, &ProjectPanel::slotWorkModeChanged);
        // Connected by signature text, so the compiler checks neither name nor argument types. A
        // mismatch shows up as a run-time warning from Qt and a slot that is not called; rename
        // both sides together.
        connect(m_frame, SIGNAL(sigRenderChanged(ModelDataType)), this, SLOT(slotRenderChanged(ModelDataType)));
        connect(m_frame, &NaloFrame::sigChooseScanSubProject, this, &ProjectPanel::slotChooseScanSubProject);
    }
    // The main window lies above this library: its signals are reached by
    // name. The main window itself connects the panel's requests to its
    // slots (go on scanning, the frame list, undo and deletion finished)
    // and the table's check and mode changes to its own.
    if (QWidget* window = appctx::mainWindow()) {
        connect(window, SIGNAL(sigSelectProjNode(std::shared_ptr<nl::ProjectNode>)), this,
                SLOT(slotSelectProjNode(std::shared_ptr<nl::ProjectNode>)));
        connect(window, SIGNAL(sigScanNoneStateChanged(bool)), this, SLOT(slotScanNoneStateChanged(bool)));
        // Signal to signal: the panel's own announcement is sent on as the main window's, so
        // receivers can listen to the window without knowing the panel.
        connect(this, SIGNAL(sigModelChanged(std::shared_ptr<nl::ProjectNode>)), window,
                SIGNAL(sigModelChanged(std::shared_ptr<nl::ProjectNode>)));
        connect(window, SIGNAL(sigContinueScan()), this, SLOT(slotContinueScan()));
        connect(window, SIGNAL(sigCancelContinueScan()), this, SLOT(slotCancelContinueScan()));
        connect(window, SIGNAL(sigDeleteModel(QString, std::shared_ptr<void>)), this,
                SLOT(slotDeleteAct(QString, std::shared_ptr<void>)));
        connect(window, SIGNAL(sigDeleteModels(QList<std::shared_ptr<nl::ProjectNode>>)), this,
                SLOT(slotDeleteModels(QList<std::shared_ptr<nl::ProjectNode>>)));
        connect(window, SIGNAL(sigExitBatchProcess()), this, SLOT(slotExitBatchProcess()));
        connect(window, SIGNAL(sigActionChanged(int)), this, SLOT(slotEditPanelActionChanged(int)));
    }
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerConnect, this, &ProjectPanel::slotScannerConnected);
        connect(camera, &CameraManager::sigScannerDisconnect, this, &ProjectPanel::slotScannerDisConnected);
    }

    // The model table's requests: the row chosen, exports, undo of all
    // edits, continuing a scan, deletion, the alignment checks and renames.
    const struct
    {
        const char* signal;
        const char* slot;
    } table[] = {
        {SIGNAL(sigChooseChange(QString, std::shared_ptr<void>, bool)),
         SLOT(slotChooseChange(QString, std::shared_ptr<void>, bool))},
        {SIGNAL(sigExportAll(QString, std::shared_ptr<void>)), SLOT(slotExportAll(QString, std::shared_ptr<void>))},
        {SIGNAL(sigExportPointClound(QString, std::shared_ptr<void>)),
         SLOT(slotExportPointClound(QString, std::shared_ptr<void>))},
        {SIGNAL(sigExportMesh(QString, std::shared_ptr<void>)), SLOT(slotExportMesh(QString, std::shared_ptr<void>))},
        {SIGNAL(sigExportTexture(QString, std::shared_ptr<void>)),
         SLOT(slotExportTexture(QString, std::shared_ptr<void>))},
        {SIGNAL(sigRedoAct(QString, std::shared_ptr<void>)), SLOT(slotRedoAct(QString, std::shared_ptr<void>))},
        {SIGNAL(sigGoOnAct(QString, std::shared_ptr<void>)), SLOT(slotGoOnAct(QString, std::shared_ptr<void>))},
        {SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)), SLOT(slotDeleteAct(QString, std::shared_ptr<void>))},
        {SIGNAL(sigAlignAllItemCheckStateChange(Qt::CheckState)), SLOT(setAlignCheckState(Qt::CheckState))},
        {SIGNAL(sigNameChanged(QString, QString, std::shared_ptr<void>)),
         SLOT(slotModelRenamed(QString, QString, std::shared_ptr<void>))},
    };
    // The pairs are matched as text at run time, so a new request of the table needs a row here
    // whose signal and slot arguments agree literally.
    for (const auto& row : table) {
        connect(m_modelTable, row.signal, this, row.slot);
    }

    connect(m_batchButton, &QPushButton::clicked, this, &ProjectPanel::slotBatchBtnClicked);
    connect(m_quitBatchButton, &QPushButton::clicked, this, &ProjectPanel::slotQuitBatchBtnClicked);
    connect(m_alignSelectedButton, &QPushButton::clicked, this, &ProjectPanel::slotAlignSelectedAllBtnClicked);
    // The home page closes the table's guide tip.
    if (QAction* home = appctx::mainAction(114)) {
        connect(home, SIGNAL(triggered()), m_modelTable, SLOT(slotCloseGuideTip()));
    }
}

int ProjectPanel::currentPage() const
{
    return m_pages->currentIndex();
}

// ---- work modes

void ProjectPanel::slotWorkModeChanging(NaloFrame::WorkMode, NaloFrame::WorkMode)
{
}

void ProjectPanel::slotWorkModeChanged(NaloFrame::WorkMode, NaloFrame::WorkMode newMode)
{
    enter(newMode);
}

// First adapts the list and the property rows to the mode, then sets the table mode in one place
// for all modes, including those the switch passes over. The align view is -1 without a frame.
void ProjectPanel::enter(NaloFrame::WorkMode mode)
{
    const int alignView = m_frame != nullptr ? static_cast<int>(m_frame->alignMode()) : -1;
    switch (mode) {
    case NaloFrame::WORK_MODE_NONE:
        if (m_model->rowCount() > 0) {
            // The property rows are hidden as well, because with the list emptied they would
            // describe a model that is no longer listed.
            m_model->removeRows(0, m_model->rowCount());
        }
        hidePropertyRows();
        break;
    case NaloFrame::WORK_MODE_SCAN:
        adjustPropertyHeight();
        showProjectModels();
        break;
    case NaloFrame::WORK_MODE_EDIT:
        showProjectModels();
        emit sigShowOldVersionTip();
        break;
    case NaloFrame::WORK_MODE_GLOBAL_MARKER:
        enterGlobalMarkerMode();
        break;
    default:
        break;
    }
    // Runs after the rows are settled. The batch flag is passed along so that a batch selection
    // made earlier is taken up again: with m_batch true, going from scan to edit asks for the
    // batch table mode once more.
    setTableMode(panelprops::tableModeForWorkMode(mode, alignView, m_batch));
}

// Works in two steps: rebuild the rows if they differ from the project's children, then choose a
// row. Without a work project manager the rows stay and only the choice is made.
void ProjectPanel::showProjectModels()
{
    if (NaloProjectManager* work = appctx::workProjectManager()) {
        // The rows are the root's children, as the model lists them.
        const std::shared_ptr<nl::ProjectNode> root = work->project();
        const std::list<std::shared_ptr<nl::ProjectNode>> children =
            root ? root->children() : std::list<std::shared_ptr<nl::ProjectNode>>();
        // Compares the count and then membership, not order. Rows B, A, C against children A, B, C
        // count as the same and are kept; three rows against four children, or a row without a
        // node, force a rebuild. Skipping needless rebuilds keeps the table's rows and selection
        // in place.
        bool same = static_cast<int>(children.size()) == m_model->rowCount();
        for (int row = 0; same && row < m_model->rowCount(); ++row) {
            const std::shared_ptr<nl::ProjectNode> node = m_modelTable->nodeOfRow(row);
            same = node && std::find(children.begin(), children.end(), node) != children.end();
        }
        if (!same) {
            m_model->slotCurrentProjectChanged(root);
        }
    }

    QItemSelectionModel* selection = m_modelTable->selectionModel();
    NaloProjectManager* current = appctx::currentProjectManager();
    NaloDocument* document = current != nullptr ? current->currentDocument() : nullptr;
    // Without a main view there is nothing to match the selection to, so an existing selection
    // simply moves to the first row.
    if (m_frame == nullptr || m_frame->mainView() == nullptr) {
        if (selection->hasSelection()) {
            qDebug() << "ProjectPanel::enter1";
            m_modelTable->clearSelection();
            m_modelTable->selectRow(0);
        }
    } else if (document != nullptr) {
        qDebug() << "ProjectPanel::enter2";
        // Clearing first matters when the document's row is already selected: selecting it again
        // would otherwise be no change, and a Qt selection model reports changes only.
        m_modelTable->clearSelection();
        m_modelTable->selectNode(document->projectNode());
    } else {
        // No document is open, so the view and the property rows are emptied to keep an earlier
        // model from staying on display.
        m_frame->clearMainView();
        hidePropertyRows();
    }
    // Catches the cases above that end with nothing selected, for example when the open document's
    // node has no row in this list.
    if (!selection->hasSelection()) {
        qDebug() << "ProjectPanel::enter3";
        m_modelTable->selectRow(0);
    }
}

// The type passed in is not used; the properties are filled again from the current document's
// node. Without a current document the view stays as it is.
void ProjectPanel::slotRenderChanged(ModelDataType)
{
    NaloProjectManager* current = appctx::currentProjectManager();
    if (NaloDocument* document = current != nullptr ? current->currentDocument() : nullptr) {
        showNodeProperties(document->projectNode());
    }
}

// ---- table mode and batch mode

void ProjectPanel::repolish(QWidget* widget)
{
    // Qt evaluates property selectors of a style sheet when a widget is polished, so changing a
    // dynamic property alone leaves the old look. Unpolish followed by polish makes the rules
    // apply again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    update();
}

// Hides all mode-dependent widgets first and then shows what the layout asks for, so the result
// does not depend on the mode left behind. A new mode-dependent widget must join the list below,
// or it stays visible after its mode ends.
void ProjectPanel::setTableMode(nlPrj::ModelTableMode mode)
{
    for (QWidget* w : {static_cast<QWidget*>(m_batchButton), static_cast<QWidget*>(m_quitBatchButton),
                       static_cast<QWidget*>(m_alignSelectedButton), m_propertyWidget,
                       static_cast<QWidget*>(m_propertyTitle), static_cast<QWidget*>(m_propertyHelp)}) {
        w->hide();
    }
    IProjectPanelHost* host = panelHost();
    // Without a host there is no current action to ask for, so the batch button counts as not
    // usable.
    const bool batchCapable = host != nullptr && panelprops::isBatchCapableAction(host->currentActionId());
    const QList<QKeySequence> deleteKeys = {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)};
    if (host != nullptr) {
        // Done on each call, whatever the mode, so both keys are assigned again after every mode
        // switch.
        host->setActionShortcuts(211, deleteKeys);
    }
    const panelprops::HeaderLayout layout = panelprops::headerLayout(mode, batchCapable);
    if (layout.batchShown) {
        m_batchButton->show();
        m_batchButton->setEnabled(layout.batchEnabled);
        m_batchButton->setProperty("isEnable", layout.batchEnabled);
        repolish(m_batchButton);
    }
    if (layout.quitBatchShown) {
        m_quitBatchButton->show();
        m_quitBatchButton->setEnabled(true);
    }
    if (layout.propertiesShown) {
        m_propertyWidget->show();
        m_propertyTitle->show();
        m_propertyHelp->show();
    }
    // The table must have its new mode before the next call, which reads that mode back to decide
    // on the deselect button.
    m_modelTable->setTableMode(mode);
    updateAlignSelectButton();
}

// Combines the stored check state with the table's mode, so it has to run after either changes.
// For example \"1\" (some rows checked) shows the button in an alignment mode, while \"0\" hides
// it.
void ProjectPanel::updateAlignSelectButton()
{
    m_alignSelectedButton->setVisible(panelprops::alignSelectButtonVisible(
        m_alignSelectedButton->property("checkedState").toInt(), m_modelTable->modelTableMode()));
}

void ProjectPanel::slotBatchBtnClicked()
{
    // The flag is set along with the mode so that enter can restore batch mode after a later work
    // mode change.
    m_batch = true;
    setTableMode(nlPrj::BatchProcessingMode);
    if (QWidget* window = appctx::mainWindow()) {
        // Emits the window's signal by name through the meta-object, since its class is not known
        // here. The name is resolved at run time, so renaming the signal there means changing this
        // text.
        QMetaObject::invokeMethod(window, "sigEnterBatchProcess");
    }
}

void ProjectPanel::slotQuitBatchBtnClicked()
{
    // The main window's signal comes back to slotExitBatchProcess.
    if (QWidget* window = appctx::mainWindow()) {
        QMetaObject::invokeMethod(window, "sigExitBatchProcess");
    }
}

// Acts only while the table is in batch mode. In an alignment mode, for instance, both the table
// mode and the batch flag are left alone.
void ProjectPanel::slotExitBatchProcess()
{
    if (m_modelTable->modelTableMode() != nlPrj::BatchProcessingMode) {
        return;
    }
    m_batch = false;
    setTableMode(nlPrj::NormalMode);
}

// Leaves the mode first, because setTableMode may show the batch button enabled; the lines after
// it then override that state. The main window's exit signal is not emitted on this path.
void ProjectPanel::leaveBatchMode()
{
    slotExitBatchProcess();
    m_batchButton->show();
    m_batchButton->setEnabled(false);
    m_batchButton->setProperty("isEnable", false);
    repolish(m_batchButton);
    m_quitBatchButton->hide();
}

// Each branch picks a page, so an action change also moves the stack off the frame page. Actions
// that cannot run in batch end batch mode, while batch-capable ones leave the table mode
// untouched.
void ProjectPanel::slotEditPanelActionChanged(int id)
{
    if (panelprops::isBatchCapableAction(id)) {
        // isHidden tests whether the button itself was hidden. isVisible would also be false while
        // the whole panel is closed, and the button would then miss being enabled.
        if (!m_batchButton->isHidden()) {
            m_batchButton->setEnabled(true);
            m_batchButton->setProperty("isEnable", true);
            repolish(m_batchButton);
        }
        m_pages->setCurrentIndex(ModelPage);
    } else if (id == 720) {
        m_pages->setCurrentIndex(GlobalMarkerPage);
        leaveBatchMode();
    } else {
        m_pages->setCurrentIndex(ModelPage);
        leaveBatchMode();
    }
    m_modelTable->setEditAction(id);
}

// Stores the state, restyles the button and decides its visibility anew. Qt::PartiallyChecked, for
// example, is stored as \"1\" and Qt::Checked as \"2\".
void ProjectPanel::setAlignCheckState(Qt::CheckState state)
{
    m_alignSelectedButton->setProperty("checkedState", QString::number(static_cast<int>(state)));
    repolish(m_alignSelectedButton);
    updateAlignSelectButton();
}

// Resets the stored state first, which hides the button, and then unchecks the rows. Check changes
// the table reports come back through setAlignCheckState.
void ProjectPanel::slotAlignSelectedAllBtnClicked()
{
    setAlignCheckState(Qt::Unchecked);
    m_modelTable->setAllAlignChecked(false);
}

// ---- choosing a model

void ProjectPanel::switchLightingOff()
{
    if (auto* host = dynamic_cast<IRendererHost*>(appctx::mainWindow())) {
        host->slotShowLighting(false);
    }
    if (QAction* lighting = appctx::mainAction(IRendererHost::kLighting)) {
        lighting->setChecked(false);
    }
}

// Lighting goes off before the tests below, so it also happens for a deselected row and during a
// scan. A row without a node is announced as null and leaves the open document as it is.
void ProjectPanel::slotChooseChange(QString guid, std::shared_ptr<void> node, bool chosen)
{
    qDebug() << guid << " ProjectPanel::slotChooseChange " << chosen;
    switchLightingOff();
    if (!chosen || !m_scanIdle) {
        return;
    }
    // The cast checks nothing at run time: the void pointer must have been made from a shared_ptr
    // to nl::ProjectNode, as sender and receiver have to agree.
    const std::shared_ptr<nl::ProjectNode> projectNode = std::static_pointer_cast<nl::ProjectNode>(node);
    if (!projectNode) {
        emit sigModelChanged(nullptr);
        return;
    }
    NaloProjectManager* work = appctx::workProjectManager();
    if (work == nullptr || !work->openDocument(projectNode, appctx::mainWindow())) {
        qWarning() << "ProjectPanel::slotChooseChange: the model could not be opened" << guid;
    }
    // Comes after openDocument, so that after a successful opening the receivers, and the display
    // step below, find the document already open.
    emit sigModelChanged(projectNode);
    if (m_frame != nullptr) {
        m_frame->disPlayEditModel(projectNode);
    }
}

void ProjectPanel::slotChooseScanSubProject(int kind, std::shared_ptr<nl::ProjectNode> node)
{
    qDebug() << "ProjectPanel::slotChooseScanSubProject";
    if (kind != 1) {
        // The global-marker library's table does not list its nodes yet.
        return;
    }
    if (node) {
        m_modelTable->selectNode(node);
        return;
    }
    // The row is remembered before clearing and then selected again, which turns the repeat into a
    // real selection change. With no current index, row() gives -1 and that is what nodeOfRow
    // receives.
    const QModelIndex current = m_modelTable->currentIndex();
    m_modelTable->clearSelection();
    m_modelTable->selectNode(m_modelTable->nodeOfRow(current.row()));
}

void ProjectPanel::slotSelectProjNode(std::shared_ptr<nl::ProjectNode> node)
{
    qDebug() << "ProjectPanel::slotSelectProjNode";
    if (node) {
        m_modelTable->selectNode(node);
    } else {
        m_modelTable->selectRow(0);
    }
}

// ---- scanner and scan state

void ProjectPanel::slotScannerConnected(QString, QString serial, ConnectMode, QString, QString)
{
    m_scannerSerial = serial;
    m_modelTable->setScannerConnected(true);
}

void ProjectPanel::slotScannerDisConnected(QString, QString, ConnectMode, QString, QString)
{
    m_scannerSerial.clear();
    m_modelTable->setScannerConnected(false);
    // A scan cut off by the disconnection must not leave the panel marked as busy, because
    // slotChooseChange ignores chosen rows while the flag is false.
    m_scanIdle = true;
}

void ProjectPanel::slotScanNoneStateChanged(bool idle)
{
    m_scanIdle = idle;
}

// ---- texts and looks

void ProjectPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Qt sends this event when a translator is installed or removed. The texts are set in
        // retranslate and not while building, so one function serves both the start and a language
        // switch.
        retranslate();
    }
    QWidget::changeEvent(event);
}

void ProjectPanel::retranslate()
{
    // The source text is also the lookup key of the translation, so editing it here drops the
    // existing translations until the translation files follow.
    m_propertyTitle->setText(tr("属性"));
    m_modelTitle->setText(tr("模型"));
    m_batchButton->setText(tr("批量处理"));
    m_quitBatchButton->setText(tr("取消批量处理"));
    m_alignSelectedButton->setText(tr("取消选择"));
    retranslateFramePage();
    retranslatePropertyArea();
}

void ProjectPanel::paintEvent(QPaintEvent* event)
{
    // The style sheet's background.
    QStyleOption option;
    // A QWidget subclass does not paint style sheet backgrounds and borders on its own. Filling
    // the option from the panel and drawing PE_Widget does it; without this, such rules for the
    // panel would have no effect.
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
