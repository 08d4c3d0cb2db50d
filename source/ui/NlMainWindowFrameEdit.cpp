// The main window's share of frame editing: the project panel entering and
// leaving frame display and its edit sub-modes, frame clicks in the view
// (the panel's frame list lists the frames and selects the rows),
// the model table's modes and check boxes, deletions in the project tree.
// The frame undo commands themselves are the documents'.
#include "NlMainWindow.h"

#include "FrameInfoModel.h"
#include "FrameListInfo.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "ProjectPanel.h"
#include "ScanDocument.h"
#include "ScanManager.h"
#include "SelectionToolRules.h"
#include "WaitingDialog.h"

#include "LogRecord.h"

#include <QAction>
#include <QMetaObject>
#include <QTableView>
#include <QThread>

#include <vector>

namespace {

// The lookup needs a string to write to, but only the returned pointer matters here: a null
// pointer means the document has no textured mesh. The document must not be null.
bool hasTexturedMesh(NaloDocument* document)
{
    std::string texture;
    return document->texturedMesh(texture) != nullptr;
}

} // namespace

// Null has three causes here: no project manager, no current document, or a document of another
// type than a scan. qobject_cast passes null through, so the callers need a single null check for
// all three.
ScanDocument* NlMainWindow::currentScanDocumentOrNull() const
{
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    return qobject_cast<ScanDocument*>(document);
}

// Gives -1 while no action is remembered or once it has gone. slotExitFrameMode turns that -1 into
// 0 before it asks the exit rule.
int NlMainWindow::lastFunctionId() const
{
    return m_lastFunctionAction.isNull() ? -1 : actionId(m_lastFunctionAction.data());
}

QAction* NlMainWindow::lastFunctionAction() const
{
    return m_lastFunctionAction.data();
}

void NlMainWindow::setLastFunctionAction(QAction* item)
{
    m_lastFunctionAction = item;
}

// Filters the scan's frames down to those with a non-zero flag and hands them to listFrames.
// Skipped frames leave gaps in the numbering: flags 1, 0, 1 give the pairs for indexes 0 and 2,
// not 0 and 1. A document that is not a scan leaves the table as it was.
void NlMainWindow::listScanFrames(NaloDocument* document)
{
    auto* scan = qobject_cast<ScanDocument*>(document);
    if (scan == nullptr) {
        return;
    }
    std::vector<nl::FrameListInfo> infos;
    scan->frameListInfos(infos);
    QList<QPair<int, QString>> valid;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].flag != 0) {
            // The list's position is the frame's index in the scan.
            valid.append({static_cast<int>(i), QString::fromStdString(infos[i].name)});
        }
    }
    NL_INFO << "[frame edit] " << valid.size() << " of " << static_cast<int>(infos.size()) << " frame(s) are valid";
    listFrames(valid);
}

// Replaces the whole content of the panel's frame table. An empty list still reaches setFrames, so
// it clears the rows instead of keeping the old ones. The first number of a pair becomes the row's
// frame id and must be the frame's index in the scan.
void NlMainWindow::listFrames(const QList<QPair<int, QString>>& frames)
{
    QTableView* table = m_projectPanel != nullptr ? m_projectPanel->frameInfoTableView() : nullptr;
    if (table == nullptr) {
        return;
    }
    QList<nl::FrameListInfo> rows;
    for (const auto& frame : frames) {
        nl::FrameListInfo row;
        row.frameId = frame.first;
        row.flag = 1;
        // A frame without a name gets one from its index, so index 4 shows as 帧4.
        row.name = (frame.second.isEmpty() ? tr("帧%1").arg(frame.first) : frame.second).toStdString();
        rows.append(row);
    }
    // The cast fails both for a table without a model and for one with a foreign model. In either
    // case a new model is installed, owned by the table, and the selection behaviour is set with
    // it. Later calls reuse that model and leave the selection settings alone.
    auto* model = qobject_cast<FrameInfoModel*>(table->model());
    if (model == nullptr) {
        model = new FrameInfoModel(table);
        table->setModel(model);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    model->setFrames(rows);
    // Every row at once: the frame commands find their rows by frame index.
    while (model->canFetchMore(QModelIndex())) {
        model->fetchMore(QModelIndex());
    }
}

// Asks selrules what the step changes and then applies the answer in three stages. The order
// matters: setSelectionToolsEnabled switches the whole group and may check the penetrate menu
// entry, the next stage can clear that entry again, and the single changes come last so that they
// win over the group's state.
void NlMainWindow::applyFrameEditStep(int step)
{
    ScanDocument* scan = currentScanDocumentOrNull();
    // The null tests come first in both conditions, so without a scan document undo and redo count
    // as impossible and the pointer is not touched.
    const selrules::FrameEditStep s = selrules::frameEditStep(static_cast<selrules::FrameEdit>(step), scan != nullptr,
                                                              scan != nullptr && scan->canUndoFrame(),
                                                              scan != nullptr && scan->canRedoFrame());
    if (s.setAllTools) {
        setSelectionToolsEnabled(s.toolsOn);
    }
    if (s.uncheckPenetrateMenu) {
        if (QAction* menu = action(nlaction::ACTION_PENETRATE_SELECT)) {
            menu->setChecked(false);
            menu->setEnabled(false);
        }
    }
    for (const nlmain::ActionChange& c : s.changes) {
        // Keep means the step has no opinion on this action, so its present state stays.
        if (c.enabled != nlmain::Change::Keep) {
            enableAction(c.id, c.enabled == nlmain::Change::On);
        }
    }
}

// Enters the edit work mode and then narrows it to the frame display. The remembered function is
// unchecked but not forgotten, because slotExitFrameMode needs it to choose where to return.
void NlMainWindow::slotEnterFrameMode()
{
    switchWorkMode(NaloFrame::WORK_MODE_EDIT);
    if (!m_lastFunctionAction.isNull()) {
        m_lastFunctionAction->setChecked(false);
    }
    // Must follow switchWorkMode: the layout applied there can show panels, and hiding this one
    // earlier could be undone by it.
    hideView(nlaction::ACTION_TOGGLEVIEW_EDIT_PANEL);
    // The project panel has listed the scan's frames itself.
    applyFrameEditStep(static_cast<int>(selrules::FrameEdit::EnterFrameDisplay));
}

// Leaves the frame display by choosing a function the scan's present content allows and triggering
// its action, as if the user had clicked it. The rule sees the remembered function, what the scan
// holds, and which actions are enabled at this moment.
void NlMainWindow::slotExitFrameMode()
{
    ScanDocument* scan = currentScanDocumentOrNull();
    selrules::ScanContent content;
    content.isScanDocument = scan != nullptr;
    if (scan != nullptr) {
        content.hasOriginCloud = scan->hasOriginPointCloud();
        content.hasPointCloud = scan->hasPointCloud();
        content.hasMesh = scan->hasTriMesh();
        content.hasTexturedMesh = hasTexturedMesh(scan);
    }
    const int remembered = lastFunctionId();
    const selrules::FrameExit exit =
        selrules::frameExitTarget(remembered < 0 ? 0 : remembered, content, [this](int id) {
            // An id without an action counts as disabled, so the rule can test ids the window does
            // not have.
            QAction* a = action(id);
            return a != nullptr && a->isEnabled();
        });
    QAction* item = action(exit.actionId);
    // Replaces the remembered function by the chosen one, which may differ from it. If the chosen
    // id has no action, nothing is remembered any more and lastFunctionId returns -1.
    m_lastFunctionAction = item;
    if (exit.showTexturedMesh && m_frame != nullptr) {
        if (NaloRenderer* renderer = currentRenderer()) {
            // The load comes before showEditWnd because the layout is chosen from facts read at
            // that moment, among them the renderer's data type.
            renderer->load(ModelData::TextureMesh, true, needHomeView());
        }
    }
    if (item != nullptr) {
        if (exit.showEditWindow) {
            showEditWnd();
        }
        item->setChecked(true);
        // Checking the action does not emit its triggered signal, so the function itself starts
        // only with this call.
        item->trigger();
    }
    // Stands after the trigger so that undo and redo end up disabled even if the function's
    // handlers enabled them.
    enableAction(nlaction::ACTION_EDIT_UNDO, false);
    enableAction(nlaction::ACTION_EDIT_REDO, false);
    const int state = scanState();
    // While a scan is under way the click selector is left as it is. slotDisplayEidtModel differs
    // here: it passes false in that case.
    if (state == ScanManager::kStateNone || state == ScanManager::kStateFinish) {
        armClickSelector(IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
    }
}

void NlMainWindow::slotEnterFrameEdit()
{
    applyFrameEditStep(static_cast<int>(selrules::FrameEdit::SingleFrame));
}

void NlMainWindow::slotEnterOriginEdit()
{
    applyFrameEditStep(static_cast<int>(selrules::FrameEdit::OriginCloud));
}

void NlMainWindow::slotExitFrameEdit()
{
    applyFrameEditStep(static_cast<int>(selrules::FrameEdit::Leave));
}

// Passes a click in the view on to the panel's selection, but only while the renderer shows
// frames. With other data on display the number is ignored.
void NlMainWindow::slotFrameClicked(int frame)
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer != nullptr && renderer->modelDataType() == ModelData::Frames && m_projectPanel != nullptr) {
        m_projectPanel->selectClickedFrames({frame});
    }
}

// Sets vertex colours for the preview and the frame display and ignores other data types. With on
// set, a colour model shows its colours whatever the check box says; with it unset the check box
// must be ticked too. A model without colour stays uncoloured in both cases.
void NlMainWindow::applyColorDisplay(bool on)
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr ||
        (renderer->modelDataType() != ModelData::PreviewCache && renderer->modelDataType() != ModelData::Frames)) {
        return;
    }
    NaloDocument* document = renderer->document();
    const bool colour = document != nullptr && document->isColorModel();
    if (on) {
        // The frames in the colours the scan recorded, when it has any.
        renderer->setShowVertexColor(colour);
    } else {
        renderer->setShowVertexColor(colour && isModelColorChecked());
    }
}

// Homes all views after a frame was rotated, with a pause on either side while the waiting dialog
// is up. The timings are copied first, so the work does not read the member while it runs.
void NlMainWindow::slotFrameRotationChanged()
{
    WaitingDialog dialog(this, QString());
    const FrameEditTimings timings = m_frameEditTimings;
    NaloUtil::asyncProcessing<WaitingDialog>(&dialog, [this, timings](WaitingDialog*) {
        QThread::msleep(static_cast<unsigned long>(timings.beforeHomeMs));
        // The queued call makes the views change in the window's own thread, whichever thread runs
        // the waiting. m_frame is tested when the call is delivered, not when it is posted.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_frame != nullptr) {
                    m_frame->homeAllViews();
                }
            },
            Qt::QueuedConnection);
        QThread::msleep(static_cast<unsigned long>(timings.afterHomeMs));
        return true;
    });
}

void NlMainWindow::slotCheckedItemNumChanged(Qt::CheckState state)
{
    ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
    if (table != nullptr && table->modelTableMode() == nlPrj::BatchProcessingMode) {
        // A partly checked table also enables deletion, since only Unchecked counts as nothing
        // chosen. Outside batch mode the check boxes do not affect the action.
        enableAction(nlaction::ACTION_EDIT_DELETE, state != Qt::Unchecked);
    }
}

// Drops the active selection tool before anything else, then sets up the tools and the delete
// action for the new mode. A mode other than the two handled here just drops the tool. The signal
// goes out last, so its receivers find the actions settled.
void NlMainWindow::slotModelTableModeChanged(int mode)
{
    leaveSelectionTool();
    const bool poses = IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES);
    if (mode == nlPrj::NormalMode) {
        armClickSelector(poses);
        if (NaloRenderer* renderer = currentRenderer()) {
            const int type = renderer->modelDataType();
            const int workMode = m_frame != nullptr ? m_frame->workMode() : 0;
            setSelectionToolsEnabled(selrules::toolsEnabledInEdit(workMode, type, mode));
        }
        enableAction(nlaction::ACTION_EDIT_DELETE, false);
    } else if (mode == nlPrj::BatchProcessingMode) {
        armClickSelector(poses);
        setSelectionToolsEnabled(false);
        ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
        // Rows may already be checked when batch mode starts, so the state is read from the table
        // here. From then on slotCheckedItemNumChanged keeps it up to date.
        enableAction(nlaction::ACTION_EDIT_DELETE, table != nullptr && !table->checkedModelNodes().empty());
    }
    emit sigModelTableModeChanged(mode);
}

void NlMainWindow::slotDisplayEidtModel()
{
    const int state = scanState();
    const bool idle = state == ScanManager::kStateNone || state == ScanManager::kStateFinish;
    armClickSelector(idle && IRendererHost::isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
}

void NlMainWindow::slotRedoFinsh()
{
    enableAction(nlaction::ACTION_FUNC_QUICK_EDIT, true);
    showView(nlaction::ACTION_FUNC_QUICK_EDIT);
    NaloRenderer* renderer = currentRenderer();
    NaloProjectManager* manager = currentProjectManager();
    NaloDocument* document = manager != nullptr ? manager->currentDocument() : nullptr;
    if (renderer != nullptr && renderer->modelDataType() == ModelData::PreviewCache && document != nullptr) {
        // The selection is cleared before the redraw, so the new picture is drawn from the cleared
        // state.
        document->clearSelectedDisplayState();
        renderer->render(ModelData::PreviewCache);
    }
}

void NlMainWindow::slotDeleteProjItem()
{
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    if (mode == NaloFrame::WORK_MODE_GLOBAL_MARKER) {
        // The scan panel's buttons follow the marker library's sub-projects
        // once the panel offers that switch.
        return;
    }
    NaloProjectManager* work =
        m_services.workProjectManager ? m_services.workProjectManager() : currentProjectManager();
    // Acts only once the last sub-project has gone: while one remains, the work mode and the
    // function actions stay as they are.
    if (work == nullptr || work->subProjectCount() > 0) {
        return;
    }
    if (mode == NaloFrame::WORK_MODE_SCAN) {
        // switchWorkMode returns at once for the mode already active, so a restart of the scan
        // mode goes through NONE and back on the frame itself.
        m_frame->setWorkMode(NaloFrame::WORK_MODE_NONE);
        m_frame->setWorkMode(NaloFrame::WORK_MODE_SCAN);
    } else {
        switchWorkMode(NaloFrame::WORK_MODE_SCAN);
    }
    // Relies on the ids being consecutive, both ends included. An action numbered between the two
    // is disabled here as well.
    for (int id = nlaction::ACTION_FUNC_QUICK_EDIT; id <= nlaction::ACTION_FUNC_EXPORT; ++id) {
        enableAction(id, false);
    }
    enableAction(nlaction::ACTION_FUNC_MERGE, false);
}
