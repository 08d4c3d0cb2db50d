#include "ProjectPanel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "RendererHost.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <list>

ProjectPanel::ProjectPanel(NaloFrame* frame, QWidget* parent)
    : QWidget(parent), m_frame(frame)
{
    setupUi();
    initConnections();
    retranslate();
}

ProjectPanel::~ProjectPanel() = default;

void ProjectPanel::setupUi()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_pages = new QStackedLayout();
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);
    main->addLayout(m_pages, 1);

    m_pages->addWidget(initModelPage());
    m_frameTable = new QTableView(this);
    m_frameTable->setObjectName(QStringLiteral("frameInfoTableView"));
    m_pages->addWidget(m_frameTable);
    m_markerTable = new GlobalMarkerInfoTableView(this);
    m_pages->addWidget(m_markerTable);
    m_pages->setCurrentIndex(ModelPage);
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
    m_alignSelectedButton->setProperty("checkedState", QStringLiteral("0"));
    m_alignSelectedButton->hide();
    header->addWidget(m_alignSelectedButton);
    column->addLayout(header);

    m_modelTable = new ModelInfoTableView(page);
    m_modelTable->setFocusPolicy(Qt::NoFocus);
    m_model = new ModelInfoModel(this);
    m_modelTable->setModel(m_model);
    m_modelTable->initModelView();
    column->addWidget(m_modelTable, 1);
    return page;
}

void ProjectPanel::initConnections()
{
    if (m_frame != nullptr) {
        connect(m_frame, &NaloFrame::sigWorkModeChanging, this, &ProjectPanel::slotWorkModeChanging);
        connect(m_frame, &NaloFrame::sigWorkModeChanged, this, &ProjectPanel::slotWorkModeChanged);
        connect(m_frame, SIGNAL(sigRenderChanged(ModelDataType)), this, SLOT(slotRenderChanged(ModelDataType)));
        connect(m_frame, &NaloFrame::sigChooseScanSubProject, this, &ProjectPanel::slotChooseScanSubProject);
    }
    // The main window lies above this library: its signals are reached by
    // name.
    if (QWidget* window = appctx::mainWindow()) {
        connect(window, SIGNAL(sigSelectProjNode(std::shared_ptr<nl::ProjectNode>)), this,
                SLOT(slotSelectProjNode(std::shared_ptr<nl::ProjectNode>)));
        connect(window, SIGNAL(sigScanNoneStateChanged(bool)), this, SLOT(slotScanNoneStateChanged(bool)));
        connect(this, SIGNAL(sigModelChanged(std::shared_ptr<nl::ProjectNode>)), window,
                SIGNAL(sigModelChanged(std::shared_ptr<nl::ProjectNode>)));
    }
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerConnect, this, &ProjectPanel::slotScannerConnected);
        connect(camera, &CameraManager::sigScannerDisconnect, this, &ProjectPanel::slotScannerDisConnected);
    }
    connect(m_modelTable, SIGNAL(sigChooseChange(QString, std::shared_ptr<void>, bool)), this,
            SLOT(slotChooseChange(QString, std::shared_ptr<void>, bool)));
}

int ProjectPanel::currentPage() const
{
    return m_pages->currentIndex();
}

void ProjectPanel::showModelListPage()
{
    m_pages->setCurrentIndex(ModelPage);
}

void ProjectPanel::selectFrames(const std::vector<int>& frames)
{
    qDebug() << "ProjectPanel::selectFrames" << frames.size();
}

void ProjectPanel::selectFramesOfPoints(const std::vector<int>& indexes)
{
    qDebug() << "ProjectPanel::selectFramesOfPoints" << indexes.size();
}

void ProjectPanel::clearFrameSelection()
{
    m_frameTable->clearSelection();
}

void ProjectPanel::slotPreviousFrameTriggered()
{
    // Frame playback is not offered yet.
}

void ProjectPanel::slotNextFrameTriggered()
{
    // Frame playback is not offered yet.
}

// ---- work modes

void ProjectPanel::slotWorkModeChanging(NaloFrame::WorkMode, NaloFrame::WorkMode)
{
}

void ProjectPanel::slotWorkModeChanged(NaloFrame::WorkMode, NaloFrame::WorkMode newMode)
{
    enter(newMode);
}

void ProjectPanel::enter(NaloFrame::WorkMode mode)
{
    switch (mode) {
    case NaloFrame::WORK_MODE_NONE:
        if (m_model->rowCount() > 0) {
            m_model->removeRows(0, m_model->rowCount());
        }
        break;
    case NaloFrame::WORK_MODE_SCAN:
    case NaloFrame::WORK_MODE_EDIT:
        showProjectModels();
        break;
    default:
        break;
    }
}

void ProjectPanel::showProjectModels()
{
    if (NaloProjectManager* work = appctx::workProjectManager()) {
        // The rows are the root's children, as the model lists them.
        const std::shared_ptr<nl::ProjectNode> root = work->project();
        const std::list<std::shared_ptr<nl::ProjectNode>> children =
            root ? root->children() : std::list<std::shared_ptr<nl::ProjectNode>>();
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
    if (m_frame == nullptr || m_frame->mainView() == nullptr) {
        if (selection->hasSelection()) {
            qDebug() << "ProjectPanel::enter1";
            m_modelTable->clearSelection();
            m_modelTable->selectRow(0);
        }
    } else if (document != nullptr) {
        qDebug() << "ProjectPanel::enter2";
        m_modelTable->clearSelection();
        m_modelTable->selectNode(document->projectNode());
    } else {
        m_frame->clearMainView();
    }
    if (!selection->hasSelection()) {
        qDebug() << "ProjectPanel::enter3";
        m_modelTable->selectRow(0);
    }
}

void ProjectPanel::slotRenderChanged(ModelDataType)
{
    // The property area that shows the current document's render state is
    // not part of the panel yet.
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

void ProjectPanel::slotChooseChange(QString guid, std::shared_ptr<void> node, bool chosen)
{
    qDebug() << guid << " ProjectPanel::slotChooseChange " << chosen;
    switchLightingOff();
    if (!chosen || !m_scanIdle) {
        return;
    }
    const std::shared_ptr<nl::ProjectNode> projectNode = std::static_pointer_cast<nl::ProjectNode>(node);
    if (!projectNode) {
        emit sigModelChanged(nullptr);
        return;
    }
    NaloProjectManager* work = appctx::workProjectManager();
    if (work == nullptr || !work->openDocument(projectNode, appctx::mainWindow())) {
        qWarning() << "ProjectPanel::slotChooseChange: the model could not be opened" << guid;
    }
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
    m_scanIdle = true;
}

void ProjectPanel::slotScanNoneStateChanged(bool idle)
{
    m_scanIdle = idle;
}

// ---- texts

void ProjectPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void ProjectPanel::retranslate()
{
    m_modelTitle->setText(tr("模型"));
    m_batchButton->setText(tr("批量处理"));
    m_quitBatchButton->setText(tr("取消批量处理"));
    m_alignSelectedButton->setText(tr("取消选择"));
}
