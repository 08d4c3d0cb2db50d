// Work modes: the window's surroundings follow the frame's mode.
#include "NlMainWindow.h"

#include "CameraManager.h"
#include "MainActionTable.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NlDefaultButton.h"
#include "ProjectPanel.h"
#include "ScanSimplePanel.h"
#include "WorkModeLayout.h"

#include <QAction>
#include <QtDebug>

// Runs the view's action so that it ends up checked, whatever its state was. A checkable action
// flips when activated, so it is unchecked first; without that step a view already shown would be
// hidden. An unknown id is logged and skipped.
void NlMainWindow::showView(int id)
{
    const QString name = actionName(id);
    QAction* a = action(id);
    if (a == nullptr) {
        qDebug().noquote() << "Show View failed, getAction return null. " + name;
        return;
    }
    qDebug().noquote() << "Show View: " + name;
    a->setChecked(false);
    a->activate(QAction::Trigger);
}

// The mirror of showView: the action is checked first, so that the activation flips it to
// unchecked and its handlers hear the off state. This also runs for a view that is already hidden.
void NlMainWindow::hideView(int id)
{
    const QString name = actionName(id);
    QAction* a = action(id);
    if (a == nullptr) {
        qDebug().noquote() << "Hide View failed, getAction return null. " + name;
        return;
    }
    qDebug().noquote() << "Hide View: " + name;
    a->setChecked(true);
    a->activate(QAction::Trigger);
}

void NlMainWindow::setSelectionToolsEnabled(bool on)
{
    for (int id : nlmain::selectionToolIds()) {
        if (QAction* a = action(id)) {
            a->setEnabled(on);
        }
    }
    if (QAction* menuEntry = action(nlaction::ACTION_PENETRATE_SELECT)) {
        QAction* tool = action(nlaction::ACTION_SELECT_PENETRATE);
        // The menu entry copies the penetrate tool's check mark only while the tools are on. With
        // the tool checked, on gives a checked and enabled entry, and off gives an unchecked and
        // disabled one.
        menuEntry->setChecked(on && tool != nullptr && tool->isChecked());
        menuEntry->setEnabled(on);
    }
}

// Hides the views in the order hideOrder gives, then the two overlays, which are switched
// directly. applyWorkModeLayout starts from this empty state before it shows anything.
void NlMainWindow::hideAllWnd()
{
    for (int id : nlmain::hideOrder()) {
        hideView(id);
    }
    setModelColorWidgetVisible(false);
    setRenderWidgetVisible(false);
}

namespace {

// Collects what the layout rules need to know about the window. Without a renderer the data type
// is 0, so hasRenderer has to be read with it. The work project's fact is not filled in here;
// switchWorkMode adds it for the marker mode.
nlmain::WorkModeFacts modeFacts(NlMainWindow* window, bool returningHome)
{
    nlmain::WorkModeFacts facts;
    facts.returningHome = returningHome;
    facts.scanPanelCollapsed = ScanSimplePanel::isCollapsed();
    NaloProjectManager* manager = window->currentProjectManager();
    facts.hasDocument = manager != nullptr && manager->currentDocument() != nullptr;
    NaloRenderer* renderer = window->currentRenderer();
    facts.hasRenderer = renderer != nullptr;
    facts.rendererDataType = renderer != nullptr ? renderer->modelDataType() : 0;
    return facts;
}

} // namespace

// Carries out the layout that the rules choose for a mode. It does not change the frame's mode;
// that is left to switchWorkMode. A layout without prepare changes nothing at all.
void NlMainWindow::applyWorkModeLayout(int mode, const nlmain::WorkModeFacts& facts)
{
    const nlmain::WorkModeLayout layout = nlmain::workModeLayout(mode, facts);
    if (!layout.prepare) {
        return;
    }
    if (layout.dropSelectionTool) {
        slotNoChoose();
    }
    if (layout.selectionTools != nlmain::Change::Keep) {
        setSelectionToolsEnabled(layout.selectionTools == nlmain::Change::On);
    }
    hideAllWnd();
    for (int id : layout.shown) {
        showView(id);
    }
    // The overlays come after hideAllWnd, which has just switched both off.
    setRenderWidgetVisible(layout.renderOverlay);
    setModelColorWidgetVisible(layout.colourOverlay);
    if (layout.displayActions != nlmain::Change::Keep) {
        for (int id : nlmain::displayActionIds()) {
            if (QAction* a = action(id)) {
                a->setEnabled(layout.displayActions == nlmain::Change::On);
            }
        }
    }
    // Single actions follow the display group, so an id listed in both takes the state given here.
    for (const nlmain::ActionChange& change : layout.actions) {
        if (QAction* a = action(change.id); a != nullptr && change.enabled != nlmain::Change::Keep) {
            a->setEnabled(change.enabled == nlmain::Change::On);
        }
    }
    // Zero stands for no action to check. setChecked does not emit triggered, so the function
    // behind the action does not run.
    if (layout.checkAction != 0) {
        if (QAction* a = action(layout.checkAction)) {
            a->setChecked(true);
        }
    }
    if (layout.clearTitle) {
        setWindowTitle(QString());
    }
}

// Applies the layout first and changes the frame's mode last, so code that runs during the layout
// still reads the old mode from the frame. Asking for the mode already active does nothing, not
// even a fresh layout.
void NlMainWindow::switchWorkMode(int mode)
{
    if (m_frame == nullptr || mode == m_frame->workMode()) {
        return;
    }
    nlmain::WorkModeFacts facts = modeFacts(this, m_returningHome);
    if (mode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        NaloProjectManager* work = m_services.workProjectManager ? m_services.workProjectManager() : nullptr;
        facts.workProjectHasDocument = work != nullptr && work->currentDocument() != nullptr;
    }
    applyWorkModeLayout(mode, facts);
    m_frame->setWorkMode(static_cast<NaloFrame::WorkMode>(mode));
}

// Applies the surroundings of a mode without switching the frame to it, as do the two methods
// below. The layout never counts as a return to the start page here, whatever m_returningHome
// says.
void NlMainWindow::showScanWnd(NaloFrame::WorkMode mode)
{
    applyWorkModeLayout(mode, modeFacts(this, false));
}

void NlMainWindow::showEditWnd()
{
    applyWorkModeLayout(NaloFrame::WORK_MODE_EDIT, modeFacts(this, false));
}

void NlMainWindow::showAlignWnd()
{
    applyWorkModeLayout(NaloFrame::WORK_MODE_ALIGNMENT, modeFacts(this, false));
}

void NlMainWindow::slotWorkModeChanging(NaloFrame::WorkMode, NaloFrame::WorkMode) {}

// Sets the frame click selector for the edit and scan modes; other modes leave it as it was. The
// signal carries true for the scan mode alone.
void NlMainWindow::slotWorkModeChanged(NaloFrame::WorkMode, NaloFrame::WorkMode newMode)
{
    if (newMode == NaloFrame::WORK_MODE_EDIT) {
        armFrameClickSelector(IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
        emit sigEnterScanWorkMode(false);
    } else if (newMode == NaloFrame::WORK_MODE_SCAN) {
        armFrameClickSelector(false);
        emit sigEnterScanWorkMode(true);
    } else {
        emit sigEnterScanWorkMode(false);
    }
}

void NlMainWindow::slotFunctionBarClick(QAction* item)
{
    // Remembered before the early return below, because slotExitFrameMode chooses its target from
    // this action.
    setLastFunctionAction(item);
    NaloRenderer* renderer = currentRenderer();
    if (renderer != nullptr && renderer->modelDataType() == ModelData::Frames) {
        // The click only leaves the frame display.
        if (isModified()) {
            askSaveProject();
        }
        finishEditing();
        return;
    }
    if (item == action(nlaction::ACTION_FUNC_SCAN)) {
        // Sent before switchFunction, so the argument tells whether the marker mode was active
        // when the scan was asked for.
        emit sigReadyScan(m_frame != nullptr && m_frame->workMode() == NaloFrame::WORK_MODE_GLOBAL_MARKER);
    }
    switchFunction(item);
}

// Returns to the start page in a fixed order: end the editing, save the thumbnail while the
// project is still open, close the document, then tell the listeners. If the project may not be
// closed, editing still ends but the rest is skipped.
void NlMainWindow::slotStartPageActionTriggered()
{
    slotNoChoose();
    // The save prompt closed without an answer keeps the project open here.
    const bool ready = readyToCloseProject();
    finishEditing();
    if (!ready) {
        return;
    }
    if (m_projectPanel != nullptr) {
        m_projectPanel->clearBatchFlag();
    }
    setLastFunctionAction(nullptr);
    showCameraPoses(false);
    if (NaloProjectManager* manager = currentProjectManager(); manager != nullptr && manager->project() != nullptr) {
        manager->saveThumbnail();
    }
    // Stays set through the closing and both signals, so a mode switch during that time sees
    // returningHome in its facts. It is reset afterwards, or later switches would be laid out as a
    // return too.
    m_returningHome = true;
    closeDocument();
    if (m_services.cameraManager != nullptr) {
        m_services.cameraManager->stopStream(0);
    }
    // Passes on the flag importReceivedProject may have set. It is cleared below so that it
    // applies to one return.
    emit sigReturnStartHome(m_returnHomeFlag);
    emit sigScanNoneStateChanged(true);
    m_returnHomeFlag = false;
    m_returningHome = false;
    if (m_fullViewButton != nullptr) {
        m_fullViewButton->hide();
    }
}
