// The model display controls: the colour and render-mode overlays, the
// drawing mode, the light control, the capture positions and the enlarged
// scan view.
#include "NlMainWindow.h"

#include "CameraManager.h"
#include "MainActionTable.h"
#include "ModelInfoTableView.h"
#include "MaterialSettingDialog.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NlDefaultButton.h"
#include "NlUsbToast.h"
#include "OperationTipsWidget.h"
#include "PartSetDialogs.h"
#include "ProjectPanel.h"
#include "ProjectNode.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "ScanPanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The parent owns the button through Qt's object tree, so callers never delete it. Radio buttons
// made here under the same parent are mutually exclusive by Qt's default, which the colour pair
// and the render-mode group both rely on.
QRadioButton* makeRadio(QWidget* parent, const QString& name)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return button;
}

// Needs a non-null document. The string is just an argument the lookup requires; its content is
// dropped and the returned mesh pointer alone decides.
bool documentHasTexture(NaloDocument* document)
{
    std::string texture;
    return document->texturedMesh(texture) != nullptr;
}

} // namespace

// Builds the overlays and accessory dialogs once, as children of the window, which therefore
// deletes them. The colour and render-mode methods below use these widgets, several without a null
// check, so this has to run before them.
void NlMainWindow::initOverlayWidgets()
{
    m_modelColorWidget = new QWidget(this);
    m_modelColorWidget->setObjectName(QStringLiteral("modelColorWidget"));
    auto* colourLayout = new QHBoxLayout(m_modelColorWidget);
    colourLayout->setContentsMargins(4, 4, 4, 4);
    colourLayout->setSpacing(4);
    m_modelColorBtn = makeRadio(m_modelColorWidget, QStringLiteral("modelColorBtn"));
    m_modelWhiteBtn = makeRadio(m_modelColorWidget, QStringLiteral("modelWhileBtn"));
    m_modelColorBtn->setText(tr("彩色"));
    m_modelWhiteBtn->setText(tr("白模"));
    for (QRadioButton* button : {m_modelColorBtn, m_modelWhiteBtn}) {
        button->setCheckable(true);
        button->adjustSize();
        colourLayout->addWidget(button);
    }
    m_modelColorWidget->adjustSize();
    // Comes before the connect below, so this first check does not run setModelColorful while the
    // window is still being put together.
    setModelColorChecked(true);
    // Connecting one button of the pair is enough: picking white unchecks colour, whose toggled
    // signal then calls setModelColorful(false). Connecting both would run the change twice for
    // each click.
    connect(m_modelColorBtn, &QRadioButton::toggled, this, [this] { setModelColorful(m_modelColorBtn->isChecked()); },
            Qt::DirectConnection);

    initRenderWidget();

    m_operationTips = new OperationTipsWidget(this);
    m_operationTips->setFixedSize(600, 200);
    // The tips widget gets a lookup instead of action pointers, so an id is resolved at the moment
    // it asks.
    m_operationTips->setActionLookup([this](int id) { return action(id); });
    m_operationTips->hide();

    m_clickScanTip = new QLabel(tr("请点击“开始”扫描"), this);
    m_clickScanTip->setObjectName(QStringLiteral("clickScanTipLabel"));
    m_clickScanTip->hide();

    // The accessory windows: top-level, hidden, kept for the whole run.
    m_tableSetDialog = new PartSetDialog(this);
    // The Window flag gives the dialog its own top-level window although it has a parent;
    // ownership stays with the main window.
    m_tableSetDialog->setWindowFlag(Qt::Window);
    connect(m_tableSetDialog, &PartSetDialog::sigShowConnectDialog, this, &NlMainWindow::slotTableConnect);
    m_humanTableSetDialog = new PartSetDialogForHumantable(this);
    m_humanTableSetDialog->setWindowFlag(Qt::Window);
    connect(m_humanTableSetDialog, &PartSetDialogForHumantable::sigShowConnectDialog, this,
            &NlMainWindow::slotHumanTableConnect);
    m_autoTableDialog = new PartSetAutoDialog(this);
    m_autoTableDialog->setWindowFlag(Qt::Window);
    m_autoTableDialog->hide();
    // The automatic table dialog shares slotTableConnect with the plain table dialog, while the
    // human table has a slot of its own.
    connect(m_autoTableDialog, &PartSetAutoDialog::sigShowPartConnectDialog, this, &NlMainWindow::slotTableConnect);

    m_fullViewButton = new NlDefaultButton(this);
    m_fullViewButton->setFixedHeight(46);
    m_fullViewButton->setText(tr("切换全屏") + QStringLiteral("(Shift+M)"));
    m_fullViewButton->adjustSize();
    m_fullViewButton->hide();
    // The button hides itself before the signal goes out. With a direct connection, any directly
    // connected receiver runs inside this click and already finds it hidden.
    connect(m_fullViewButton, &QPushButton::clicked, m_fullViewButton, [this] {
        m_fullViewButton->hide();
        emit sigViewRetractionRatioChanged();
    }, Qt::DirectConnection);

    m_usbToast = new NlUsbToast(this);
    m_usbToast->setText(tr("检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试"));
    m_usbToast->hide();
    initNoticeStack();
}

// Builds the render-mode column and ties each button to one data type. It decides nothing about
// which types are available; updateRenderModeButtons does that once a document is there.
void NlMainWindow::initRenderWidget()
{
    m_renderWidget = new QWidget(this);
    m_renderWidget->setObjectName(QStringLiteral("renderWidget"));
    m_renderWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(m_renderWidget);
    layout->setContentsMargins(10, 5, 10, 8);
    layout->setSpacing(0);
    m_renderLabel = new QLabel(tr("渲染模式"), m_renderWidget);
    m_renderLabel->setObjectName(QStringLiteral("renderLab"));
    m_renderLabel->setFixedHeight(32);
    m_rawCloudBtn = makeRadio(m_renderWidget, QStringLiteral("rederRadioBtnTop"));
    m_pointCloudBtn = makeRadio(m_renderWidget, QStringLiteral("rederRadioBtnMiddle"));
    m_meshBtn = makeRadio(m_renderWidget, QStringLiteral("rederRadioBtnMiddle"));
    m_textureBtn = makeRadio(m_renderWidget, QStringLiteral("rederRadioBtnBottom"));
    m_rawCloudBtn->setText(tr("原始"));
    m_pointCloudBtn->setText(tr("点云"));
    m_meshBtn->setText(tr("网 格"));
    m_textureBtn->setText(tr("贴 图"));
    layout->addWidget(m_renderLabel);
    layout->addSpacing(4);
    // The order here is also the order from top to bottom in the column. A new mode needs a row
    // here and an entry in the button lists of onRenderButtonClicked and updateRenderModeButtons.
    const std::pair<QRadioButton*, ModelDataType> buttons[] = {
        {m_rawCloudBtn, ModelData::PreviewCache},
        {m_pointCloudBtn, ModelData::PointCloud},
        {m_meshBtn, ModelData::TriMesh},
        {m_textureBtn, ModelData::TextureMesh},
    };
    for (const auto& [button, type] : buttons) {
        // Starts disabled, because no document has yet been asked whether it holds this kind of
        // data.
        button->setEnabled(false);
        layout->addWidget(button);
        // Plain copies are captured because C++17 does not let a lambda capture structured
        // bindings.
        QRadioButton* b = button;
        const ModelDataType t = type;
        // Uses clicked, not toggled: setChecked never emits clicked, so updateRenderModeButtons
        // can bring the buttons in line with the renderer without starting another load.
        connect(b, &QRadioButton::clicked, this, [this, b, t] { onRenderButtonClicked(b, t); });
    }
    m_renderWidget->adjustSize();
}

// Handles a user's choice of render mode: the buttons are settled first, then the renderer loads
// the type, then frame picking is armed or disarmed to match. Clicking the mode already shown
// passes the check below and loads it again.
void NlMainWindow::onRenderButtonClicked(QRadioButton* button, ModelDataType type)
{
    if (!button->isChecked()) {
        return;
    }
    for (QRadioButton* other : {m_rawCloudBtn, m_pointCloudBtn, m_meshBtn, m_textureBtn}) {
        other->setChecked(other == button);
    }
    // Going to the raw view drops the document's selection display before the load; the other
    // three types leave it alone.
    if (type == ModelData::PreviewCache) {
        NaloProjectManager* manager = currentProjectManager();
        if (manager != nullptr && manager->currentDocument() != nullptr) {
            manager->currentDocument()->clearSelectedDisplayState();
        }
    }
    if (NaloRenderer* renderer = currentRenderer()) {
        renderer->load(type, true, needHomeView());
    }
    // Frame picking needs both the raw view and the camera poses action checked. Choosing any
    // other type passes false here and so disarms it.
    armFrameClickSelector(type == ModelData::PreviewCache
                          && IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
}

// Tells a load whether to ask for the home view. It is true just when the current document's node
// has property 0x3000001b and its text starts with an integer equal to zero; a missing frame,
// document, node or property, or text that is no number, gives false.
bool NlMainWindow::needHomeView() const
{
    NaloProjectManager* manager = currentProjectManager();
    if (m_frame == nullptr || manager == nullptr || manager->currentDocument() == nullptr) {
        return false;
    }
    const std::shared_ptr<nl::ProjectNode> node = manager->currentDocument()->projectNode();
    if (!node) {
        return false;
    }
    std::string value;
    if (node->getProperty(0x3000001b, value) != 0) {
        return false;
    }
    // A decimal integer after leading white space; what follows is ignored.
    const QString text = QString::fromStdString(value).trimmed();
    // The leading integer is cut out by hand because toInt rejects text with trailing characters.
    // For " 0.5" the trimmed text is "0.5", end stops at 1 and "0" gives true; "12" gives false;
    // "abc" leaves end at 0, and the empty piece fails to convert, which also gives false.
    int end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('+') || text[end] == QLatin1Char('-'))) {
        ++end;
    }
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const int number = text.left(end).toInt(&ok);
    return ok && number == 0;
}

// Brings the render-mode buttons in line with two sources: the document decides which are enabled,
// the renderer which one is checked. slotRenderChanged runs it after a change of render data.
void NlMainWindow::updateRenderModeButtons()
{
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    const bool editMode = m_frame != nullptr && m_frame->workMode() == NaloFrame::WORK_MODE_EDIT;
    if (document != nullptr) {
        m_meshBtn->setEnabled(document->hasTriMesh());
        m_pointCloudBtn->setEnabled(document->hasPointCloud());
        m_textureBtn->setEnabled(documentHasTexture(document));
        auto* scan = qobject_cast<ScanDocument*>(document);
        // Raw data exists for scan documents alone, so any other document type leaves this button
        // disabled.
        m_rawCloudBtn->setEnabled(scan != nullptr && scan->hasOriginPointCloud());
        // The column's visibility is touched in edit mode only, here and in the branch without a
        // document; in other modes whoever showed or hid it keeps control.
        if (editMode) {
            setRenderWidgetVisible(true);
        }
    } else {
        for (QRadioButton* b : {m_rawCloudBtn, m_pointCloudBtn, m_meshBtn, m_textureBtn}) {
            b->setEnabled(false);
        }
        if (editMode) {
            setRenderWidgetVisible(false);
        }
    }
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        for (QRadioButton* b : {m_rawCloudBtn, m_pointCloudBtn, m_meshBtn, m_textureBtn}) {
            b->setChecked(false);
        }
        return;
    }
    // Checking a button here emits no clicked signal, so following the renderer does not trigger
    // another load.
    switch (renderer->modelDataType()) {
    case ModelData::PreviewCache:
        m_rawCloudBtn->setChecked(true);
        armFrameClickSelector(IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
        break;
    case ModelData::PointCloud:
        m_pointCloudBtn->setChecked(true);
        break;
    case ModelData::TriMesh:
        m_meshBtn->setChecked(true);
        break;
    case ModelData::TextureMesh:
        m_textureBtn->setChecked(true);
        break;
    // Live frames have no button of their own: the raw button stands in for them. The other three
    // are disabled again, overriding what the document allowed above, so they cannot be clicked
    // while frames are shown.
    case ModelData::Frames:
        for (QRadioButton* b : {m_textureBtn, m_pointCloudBtn, m_meshBtn}) {
            b->setEnabled(false);
        }
        m_rawCloudBtn->setChecked(true);
        break;
    default:
        break;
    }
}

void NlMainWindow::setRenderWidgetVisible(bool on)
{
    if (m_renderWidget != nullptr) {
        m_renderWidget->setVisible(on);
    }
}

void NlMainWindow::setModelColorWidgetVisible(bool on)
{
    if (m_modelColorWidget != nullptr) {
        m_modelColorWidget->setVisible(on);
    }
}

// Checks one of the two buttons and lets exclusivity clear the other, since Qt refuses to uncheck
// the checked button of an exclusive group directly. A real change emits toggled and so reaches
// setModelColorful, unless the caller blocks the colour button's signals.
void NlMainWindow::setModelColorChecked(bool colour)
{
    if (colour) {
        m_modelColorBtn->setChecked(true);
    } else {
        m_modelWhiteBtn->setChecked(true);
    }
}

bool NlMainWindow::isModelColorChecked() const
{
    return m_modelColorBtn != nullptr && m_modelColorBtn->isChecked();
}

// Disabling also switches to white, and if colour was checked the toggled signal carries that on
// to setModelColorful. Enabling leaves the present choice as it is, so callers that want colour
// must set it themselves.
void NlMainWindow::setModelColorEnabled(bool on)
{
    m_modelColorWidget->setEnabled(on);
    if (!on) {
        m_modelWhiteBtn->setChecked(true);
    }
}

// Central place where a colour choice takes effect: the buttons, then the scan manager, then the
// renderer when no scan is live. It serves both the button's own signal and calls from code.
void NlMainWindow::setModelColorful(bool colour)
{
    {
        // Without the blocker, a call from code that changes the button would re-enter this method
        // through toggled and apply the choice twice.
        const QSignalBlocker block(m_modelColorBtn);
        setModelColorChecked(colour);
    }
    if (m_services.scanManager != nullptr) {
        m_services.scanManager->setRenderColor(colour);
    }
    // During a live scan the choice goes to the scan manager alone, and the renderer's vertex
    // colour setting is left untouched.
    if (!scanIsLive()) {
        if (NaloRenderer* renderer = currentRenderer()) {
            renderer->setShowVertexColor(colour);
        }
    }
}

void NlMainWindow::slotModelColor(bool on)
{
    // The flag is stored in every state, because refreshScanModelColor starts from it later; the
    // buttons follow at once just in preview.
    m_modelColorFlag = on;
    if (scanState() == ScanManager::kStatePreview) {
        setModelColorEnabled(on);
        // Needed even after the call above: enabling keeps the old choice, so switching to colour
        // has to be done here.
        setModelColorful(on);
    }
}

void NlMainWindow::slotSetColorfulByTexture()
{
    setModelColorful(true);
}

// Works out whether colour is on offer for the scan view. The stored flag is the start value, an
// enabled texture option forces true during a scan, and with no scan the document's own answer
// replaces both. With the flag false, state preview and texture enabled, the result is true; with
// no scan and an uncoloured document it is false whatever the flag says.
void NlMainWindow::refreshScanModelColor()
{
    setModelColorWidgetVisible(true);
    bool colour = m_modelColorFlag;
    const int state = scanState();
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (state != ScanManager::kStateNone && m_scanPanel != nullptr && m_scanPanel->isTextureEnabled()) {
        colour = true;
    }
    if (state == ScanManager::kStateNone && document != nullptr) {
        colour = document->isColorModel();
    }
    setModelColorEnabled(colour);
    // Applies the choice the buttons ended up with. If it did not change, no toggled signal was
    // sent, and the scan manager and renderer would otherwise not hear of it.
    setModelColorful(m_modelColorBtn->isChecked());
}

// Sets the colour buttons for the current document. For a coloured model, the first refresh after
// a scan began pushes the button's choice to the renderer; later ones read the renderer's setting
// back into the button.
void NlMainWindow::refreshDocumentModelColor()
{
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (document == nullptr) {
        setModelColorWidgetVisible(false);
        return;
    }
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    setModelColorWidgetVisible(mode == NaloFrame::WORK_MODE_SCAN || mode == NaloFrame::WORK_MODE_EDIT);
    const bool colour = document->isColorModel();
    setModelColorEnabled(colour);
    NaloRenderer* renderer = currentRenderer();
    if (!colour) {
        setModelColorChecked(false);
    } else if (m_scanBegun) {
        if (renderer != nullptr) {
            renderer->setShowVertexColor(m_modelColorBtn->isChecked());
        }
    } else if (renderer != nullptr) {
        // The value comes from the renderer, so sending it out again through setModelColorful
        // would be pointless and would also change the scan manager's setting.
        const QSignalBlocker block(m_modelColorBtn);
        setModelColorChecked(renderer->showVertexColor());
    }
    // Cleared after one use, so the button's choice wins a single time. The early return without a
    // document keeps the flag for the next call.
    m_scanBegun = false;
}

void NlMainWindow::armFrameClickSelector(bool on)
{
    armClickSelector(on);
}

void NlMainWindow::showCameraPoses(bool show)
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        return;
    }
    if (show) {
        renderer->showFramePyramids();
    } else {
        renderer->clearPyramids();
        // Hiding the poses also drops the frame selection, but just for a scan document in the raw
        // view; a selection in another view survives.
        if (qobject_cast<ScanDocument*>(renderer->document()) != nullptr
            && renderer->modelDataType() == ModelData::PreviewCache) {
            renderer->clearContainerSelection();
        }
    }
}

void NlMainWindow::updateSelectionToolsForRender(ModelDataType type)
{
    if (m_frame == nullptr || m_frame->workMode() != NaloFrame::WORK_MODE_EDIT) {
        return;
    }
    // In edit mode the selection tools work on point clouds and plain meshes; raw data and
    // textured meshes switch them off.
    setSelectionToolsEnabled(type == ModelData::PointCloud || type == ModelData::TriMesh);
}

int NlMainWindow::sidePanelWidth() const
{
    return m_renderWidget != nullptr ? m_renderWidget->width() : 0;
}

// Shows the data an edit operation works on as soon as its action is triggered. The range tests
// rely on the numeric order of the action ids from fusion to texture, so a new id has to be placed
// in the group whose data it should load.
void NlMainWindow::onEditActionTriggered(QAction* item)
{
    NaloRenderer* renderer = currentRenderer();
    // Handled before the document lookup, so markers can be shown without a current document, and
    // an existing selection display is kept.
    if (item == action(nlaction::ACTION_FUNC_GLOBAL_MARKERS)) {
        if (renderer != nullptr) {
            renderer->load(ModelData::Markers, true, false);
        }
        return;
    }
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (document == nullptr) {
        return;
    }
    // Runs before the id check, so any action other than markers clears the selection display,
    // even one that loads nothing.
    document->clearSelectedDisplayState();
    const int id = actionId(item);
    if (id < nlaction::ACTION_FUNC_PC_FUSION || id > nlaction::ACTION_FUNC_TEXTURE || renderer == nullptr) {
        return;
    }
    if (id == nlaction::ACTION_FUNC_PC_FUSION) {
        if (qobject_cast<ScanDocument*>(document) == nullptr) {
            return;
        }
        // Fusion shows its earlier result if there is one, otherwise the raw frames it would start
        // from.
        if (document->hasPointCloud()) {
            renderer->load(ModelData::PointCloud, true, false);
        } else {
            renderer->load(ModelData::PreviewCache,
                           !IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES), false);
        }
    } else if (id <= nlaction::ACTION_FUNC_PC_SIMPLIFY) {
        renderer->load(ModelData::PointCloud, true, false);
    } else if (id == nlaction::ACTION_FUNC_MESHING) {
        // Meshing shows the existing mesh, or the point cloud it is built from when there is none
        // yet.
        renderer->load(document->hasTriMesh() ? ModelData::TriMesh : ModelData::PointCloud, true, false);
    } else if (id <= nlaction::ACTION_FUNC_MESH_SIMPLIFY) {
        renderer->load(ModelData::TriMesh, true, false);
    } else {
        // Reached by ids after mesh simplification, up to and including texture. Without a
        // textured mesh, the plain mesh is shown.
        renderer->load(documentHasTexture(document) ? ModelData::TextureMesh : ModelData::TriMesh, true, false);
    }
}

// ---- drawing mode, light, capture positions

void NlMainWindow::slotSetDisplayMode(QAction* a)
{
    const bool wire = IRendererHost::isChecked(this, nlaction::ACTION_RENDER_WIREFRAME);
    const bool facets = IRendererHost::isChecked(this, nlaction::ACTION_RENDER_FACETS);
    const bool both = IRendererHost::isChecked(this, nlaction::ACTION_RENDER_FACETS_WIREFRAME);
    // Switching off the last checked mode would leave none, so the action that was triggered is
    // checked again and the frame keeps its mode. A null action, as setDisplayModeFromActions
    // passes, changes nothing here.
    if (!wire && !facets && !both) {
        if (a != nullptr) {
            a->setChecked(true);
        }
        return;
    }
    if (m_frame != nullptr) {
        // The frame's codes are 0 for facets, 1 for wireframe and 2 for both. The combined action
        // wins if several are checked, then wireframe.
        m_frame->setShowWireframe(both ? 2 : (wire ? 1 : 0));
    }
}

void NlMainWindow::slotRefreshModelDisplayAble()
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        return;
    }
    // Facets and wireframe need triangles, so the three actions are enabled for plain and textured
    // meshes and disabled for every other type. Their check marks stay as they were.
    const bool mesh = renderer->modelDataType() == ModelData::TriMesh
                      || renderer->modelDataType() == ModelData::TextureMesh;
    for (int id : {nlaction::ACTION_RENDER_FACETS, nlaction::ACTION_RENDER_WIREFRAME,
                   nlaction::ACTION_RENDER_FACETS_WIREFRAME}) {
        if (QAction* a = action(id)) {
            a->setEnabled(mesh);
        }
    }
}

void NlMainWindow::slotShowLighting(bool on)
{
    if (m_frame == nullptr) {
        return;
    }
    NaloRenderer* renderer = currentRenderer();
    // While live frames are shown the light button stays hidden, even when the caller asks for it.
    m_frame->setLightDirectionButtonVisible(renderer != nullptr && renderer->modelDataType() == ModelData::Frames
                                                ? false
                                                : on);
}

void NlMainWindow::slotShowCameraPoseActionTriggered()
{
    const bool shown = IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES);
    // In a live scan frame picking is switched off whatever the action says, and the pyramids are
    // left alone.
    if (scanIsLive()) {
        armFrameClickSelector(false);
    } else {
        armFrameClickSelector(shown);
        showCameraPoses(shown);
    }
}

void NlMainWindow::slotRenderChanged(ModelDataType type)
{
    // Goes first so that the buttons reflect the renderer's new data before the actions and
    // selection tools are refreshed.
    updateRenderModeButtons();
    // What the document holds now (a fusion or a meshing just ended) decides
    // which operations the function bar offers.
    if (m_frame != nullptr && m_frame->workMode() != NaloFrame::WORK_MODE_ALIGNMENT) {
        NaloProjectManager* manager = currentProjectManager();
        updateActionStates(manager != nullptr ? manager->currentDocument() : nullptr);
    }
    updateSelectionToolsForRender(type);
    if (NaloRenderer* renderer = currentRenderer()) {
        // Old pyramids are removed before any are shown again, so poses from the previous data do
        // not stay in the view.
        renderer->clearPyramids();
        showCameraPoses(IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
    }
}

void NlMainWindow::slotViewRetractionRatioChanged()
{
    const bool was = m_viewRetracted;
    // The flag flips in every work mode, although panels are rearranged in scan mode alone.
    m_viewRetracted = !was;
    if (m_frame == nullptr || m_frame->workMode() != NaloFrame::WORK_MODE_SCAN) {
        return;
    }
    // Everything is hidden first and the wanted views are then shown one by one, so both
    // directions start from the same empty layout.
    hideAllWnd();
    const int state = scanState();
    // A range test that depends on the order of the state values: preview, finish and whatever
    // lies between them count as scanning.
    const bool scanning = state >= ScanManager::kStatePreview && state <= ScanManager::kStateFinish;
    if (was) {
        showView(nlaction::ACTION_TOGGLEVIEW_SCAN_PANEL);
        showView(nlaction::ACTION_TOGGLEVIEW_FUNCTIONBAR);
        showView(nlaction::ACTION_TOGGLEVIEW_TOOLBAR);
        if (scanning) {
            showView(nlaction::ACTION_TOGGLEVIEW_RGBCAMERAVIEW);
            showView(nlaction::ACTION_TOGGLEVIEW_DEPTHCAMERAVIEW);
            showView(nlaction::ACTION_TOGGLEVIEW_DISTANCESTATUS);
        } else {
            showView(nlaction::ACTION_TOGGLEVIEW_PROJECT_PANEL);
            setModelColorWidgetVisible(true);
            setRenderWidgetVisible(true);
        }
    } else if (scanning) {
        showView(nlaction::ACTION_TOGGLEVIEW_DISTANCESTATUS);
    }
}

// ---- services the views and renderers ask for

void NlMainWindow::resetSelectionTool()
{
    forgetSelectionTool();
}

void NlMainWindow::slotSelectEnd()
{
    selectionEnded();
}

void NlMainWindow::slotNoChoose()
{
    leaveSelectionTool();
}

// The model table's current row and its node; -1 and null without one.
std::shared_ptr<nl::ProjectNode> NlMainWindow::currentModelNode(int* row) const
{
    ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
    // A missing panel, table or model, or a table with no current row, all give -1, because an
    // invalid QModelIndex reports row -1.
    const int current = table != nullptr && table->model() != nullptr ? table->currentIndex().row() : -1;
    if (row != nullptr) {
        *row = current;
    }
    // A row of 0 or more also proves that the table pointer is not null, so it needs no second
    // check.
    return current >= 0 ? table->nodeOfRow(current) : nullptr;
}

viewrules::ContextMenuFacts NlMainWindow::contextMenuFacts() const
{
    viewrules::ContextMenuFacts facts;
    NaloRenderer* renderer = currentRenderer();
    facts.rendererDataType = renderer != nullptr ? renderer->modelDataType() : -1;
    int row = -1;
    const std::shared_ptr<nl::ProjectNode> node = currentModelNode(&row);
    // A row counts as the current model only while a renderer shows it.
    facts.currentModelIndex = renderer != nullptr ? row : -1;
    facts.hasNode = node != nullptr;
    facts.nodeType = node != nullptr ? node->type() : 0;
    NaloProjectManager* manager = currentProjectManager();
    // Looks up the document belonging to the row's node, which need not be the current one.
    // Without a node or manager the document facts are not filled in.
    if (NaloDocument* document = node != nullptr && manager != nullptr ? manager->findDocument(node) : nullptr) {
        auto* scan = qobject_cast<ScanDocument*>(document);
        facts.isScanDocument = scan != nullptr;
        facts.hasOriginCloud = scan != nullptr && scan->hasOriginPointCloud();
        facts.isColorModel = document->isColorModel();
    }
    if (CameraManager* camera = m_services.cameraManager) {
        facts.scannerConnected = camera->isConnected(0);
        facts.cameraScanMode = camera->scanMode();
    }
    // Key-frame editing has no frame list to open yet: the entry stays out.
    facts.keyFrameAllowed = false;
    return facts;
}

// The view's context menu acts on the model table's current row, through
// the table, so that its checks (a connected scanner) hold there too.
void NlMainWindow::triggerCurrentFrameBtn()
{
    if (ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr) {
        table->triggerCurrentFrameBtn();
    }
}

void NlMainWindow::goOnScanCurrent()
{
    if (ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr) {
        table->goOnScanCurrent();
    }
}

void NlMainWindow::refreshDisplayModeActions()
{
    slotRefreshModelDisplayAble();
}

void NlMainWindow::setDisplayModeFromActions()
{
    // The null argument means no action was clicked: the frame takes the mode the actions already
    // show, and with none checked it keeps its own.
    slotSetDisplayMode(nullptr);
}

void NlMainWindow::openMaterialDialog()
{
    if (m_frame == nullptr) {
        return;
    }
    MaterialSettingDialog dialog;
    dialog.setProperty("dontShowMask", true);
    // Kept for the cancel path, since the frame's values change while the dialog is still open.
    const int colour = m_frame->modelColorMask();
    const int material = m_frame->modelMaterialMask();
    dialog.setColorAndMaterial(colour, material);
    // Applies each change to the frame at once as a live preview, skipping values it already has.
    // Connecting after setColorAndMaterial keeps the initial values from coming back through here.
    connect(&dialog, &MaterialSettingDialog::sigChangeColorAndMaterial, this, [this](int c, int m) {
        if (c != m_frame->modelColorMask()) {
            m_frame->setModelColorMask(c);
        }
        if (m != m_frame->modelMaterialMask()) {
            m_frame->setModelMaterialMask(m);
        }
    });
    // Accepting needs no work, as the frame already has the chosen values. Otherwise the saved
    // ones return: opened with colour 3 and changed to 5, the frame holds 5 until cancelling puts
    // 3 back.
    if (dialog.exec() != QDialog::Accepted) {
        if (colour != m_frame->modelColorMask()) {
            m_frame->setModelColorMask(colour);
        }
        if (material != m_frame->modelMaterialMask()) {
            m_frame->setModelMaterialMask(material);
        }
    }
}
