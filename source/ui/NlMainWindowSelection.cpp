// The edit tools of the main window: the right tool bar's selection tools,
// their cursors, the edit keys and actions (select all, invert, delete, the
// plane clip), the undo routes, the operation tips and the local smoothing
// brush. Each tool arms the current renderer's selector; the window
// remembers the tool and arms it again when a selection ends by itself.
#include "NlMainWindow.h"

#include "BuildInfo.h"
#include "CommonDialog.h"
#include "GuideTip.h"
#include "IViewContainer.h"
#include "MainActionIds.h"
#include "ModelInfoTableView.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloRenderer.h"
#include "NaloScanConfig.h"
#include "NaloScanModelData.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "OperationTipsWidget.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ProjectPanel.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanFramePointCloudCommand.h"
#include "ScanManager.h"
#include "ScanMultiFramePointCloudCommand.h"
#include "SelectionToolRules.h"
#include "SmoothPenSizeWidget.h"
#include "TriMesh.h"

#include "LogRecord.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <QToolBar>
#include <QToolTip>

#include <atomic>
#include <future>

namespace {

using selrules::Cursor;
using selrules::Tool;

// The guide of the brush is looked at once per run.
bool g_smoothGuidePending = true;

// A cursor from a picture; hotX/hotY -1 put the hot spot in the centre.
QCursor pictureCursor(const QString& file, int hotXSevenths, int hotYSevenths, Qt::CursorShape fallback)
{
    const QPixmap picture(file);
    // A picture that cannot be loaded gives the standard fallback shape, so each tool still has a
    // visible cursor.
    if (picture.isNull()) {
        return QCursor(fallback);
    }
    if (hotXSevenths < 0) {
        return QCursor(picture, -1, -1);
    }
    // The hot spot is given in sevenths of the picture, and the division is done first in whole
    // numbers. With 3 sevenths a width of 28 gives 3 * 4 = 12; a width of 30 also gives 12,
    // because 30 / 7 is 4.
    return QCursor(picture, hotXSevenths * (picture.width() / 7), hotYSevenths * (picture.height() / 7));
}

// The brush circle at side x side pixels.
QPixmap brushPicture(int side)
{
    QPixmap picture(QStringLiteral(":res/svg/icon_smooth_brush.svg"));
    if (!picture.isNull()) {
        return picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Without the picture a plain ring of the same size.
    QPixmap ring(side, side);
    // A new QPixmap has undefined contents, so it is cleared before anything is drawn on it.
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
    // The inset of 1 keeps the 1.5 wide line inside the picture: at side 40 the ellipse runs from
    // 1 to 39, and its line from 0.25 to 39.75.
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    return ring;
}

// An action that was not registered counts as unchecked, so callers need no null test of their
// own.
bool isChecked(const NlMainWindow* window, int id)
{
    QAction* a = window->action(id);
    return a != nullptr && a->isChecked();
}

// Takes a snapshot of the tool actions as plain flags. The rules in selrules decide from it about
// cursors and tips without touching an action.
selrules::CheckedTools checkedTools(const NlMainWindow* window)
{
    selrules::CheckedTools c;
    c.move = isChecked(window, nlaction::ACTION_SELECT_MOVE);
    c.rectangle = isChecked(window, nlaction::ACTION_SELECT_RECT);
    c.polygon = isChecked(window, nlaction::ACTION_SELECT_POLYGON);
    c.lasso = isChecked(window, nlaction::ACTION_SELECT_LASSO);
    c.connected = isChecked(window, nlaction::ACTION_SELECT_CONNECTED);
    c.crop = isChecked(window, nlaction::ACTION_EDIT_CROP);
    c.smoothPen = isChecked(window, nlaction::ACTION_EDIT_SMOOTH_PEN);
    return c;
}

void applyChanges(NlMainWindow* window, const std::vector<nlmain::ActionChange>& changes)
{
    for (const nlmain::ActionChange& c : changes) {
        // Keep means the action stays as it is. Without this test it would fall into the
        // comparison below and be disabled.
        if (c.enabled != nlmain::Change::Keep) {
            window->enableAction(c.id, c.enabled == nlmain::Change::On);
        }
    }
}

// One null result stands for no manager as well as for no open document, so callers test once.
NaloDocument* currentDocumentOf(const NlMainWindow* window)
{
    NaloProjectManager* manager = window->currentProjectManager();
    return manager != nullptr ? manager->currentDocument() : nullptr;
}

// The frame table's rows that are selected.
int selectedFrameRows(ProjectPanel* panel)
{
    QTableView* table = panel != nullptr ? panel->frameInfoTableView() : nullptr;
    if (table == nullptr || table->selectionModel() == nullptr) {
        return 0;
    }
    return table->selectionModel()->selectedRows().size();
}

// Whether the renderer draws the frame of the table's current row as a
// geode of its own (single-frame edit), rather than the frames cloud.
bool drawsCurrentFrameAlone(NaloRenderer* renderer, const QModelIndex& current)
{
    auto* scanRenderer = qobject_cast<ScanEditRenderer*>(renderer);
    // The frame number is in column 4, counted from 0, of the current row. No current row gives
    // -1, which the test below rejects.
    const int frame = current.isValid() ? current.sibling(current.row(), 4).data().toInt() : -1;
    return scanRenderer != nullptr && frame >= 0 && !scanRenderer->frameGeodeName(frame).isEmpty();
}

} // namespace

// ---- building -----------------------------------------------------------------

void NlMainWindow::initSelectionTools()
{
    if (m_rightToolBar == nullptr) {
        return;
    }
    m_rightToolBar->setFixedWidth(56);
    m_rightToolBar->setIconSize(QSize(36, 36));
    if (QLayout* layout = m_rightToolBar->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
    }
    // A widget of height 0 goes in front of the first action, so the layout's spacing of 10 also
    // applies above the first tool.
    auto* top = new QWidget(m_rightToolBar);
    top->setFixedHeight(0);
    top->setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));
    const QList<QAction*> items = m_rightToolBar->actions();
    if (items.isEmpty()) {
        m_rightToolBar->addWidget(top);
    } else {
        m_rightToolBar->insertWidget(items.first(), top);
    }

    if (m_selectToolGroup == nullptr) {
        m_selectToolGroup = new QActionGroup(this);
        // Checking one tool unchecks the others, so checkedTools() finds at most one of these
        // actions checked.
        m_selectToolGroup->setExclusive(true);
        for (int id : {nlaction::ACTION_SELECT_MOVE, nlaction::ACTION_SELECT_RECT, nlaction::ACTION_SELECT_POLYGON,
                       nlaction::ACTION_SELECT_LASSO, nlaction::ACTION_SELECT_CONNECTED, nlaction::ACTION_EDIT_CROP,
                       nlaction::ACTION_EDIT_SMOOTH_PEN}) {
            if (QAction* a = action(id)) {
                a->setCheckable(true);
                m_selectToolGroup->addAction(a);
            }
        }
    }
    if (NaloProjectManager* manager = currentProjectManager()) {
        if (QAction* undo = action(nlaction::ACTION_EDIT_UNDO)) {
            manager->bindUndoAction(undo);
        }
        if (QAction* redo = action(nlaction::ACTION_EDIT_REDO)) {
            manager->bindRedoAction(redo);
        }
    }
    initSelectCursors();
}

// Fills the cursors that setSelectCursor() hands out. Rectangles have their hot spot three
// sevenths into the picture, polygon and lasso in the top left corner. The brush cursor made here
// is for the default size; slotSmoothPenSizeChanged() replaces it.
void NlMainWindow::initSelectCursors()
{
    m_rectAddCursor = pictureCursor(QStringLiteral(":res/icon/tip/icon_select_add.svg"), 3, 3, Qt::CrossCursor);
    m_rectSubtractCursor =
        pictureCursor(QStringLiteral(":res/icon/tip/icon_select_subtract.svg"), 3, 3, Qt::CrossCursor);
    m_polygonAddCursor = pictureCursor(QStringLiteral(":res/icon/tip/icon_polygonal_add.svg"), 0, 0, Qt::CrossCursor);
    m_polygonSubtractCursor =
        pictureCursor(QStringLiteral(":res/icon/tip/icon_polygonal_subtract.svg"), 0, 0, Qt::CrossCursor);
    m_lassoAddCursor = pictureCursor(QStringLiteral(":res/icon/tip/icon_lasso_add.svg"), 0, 0, Qt::CrossCursor);
    m_lassoSubtractCursor =
        pictureCursor(QStringLiteral(":res/icon/tip/icon_lasso_subtract.svg"), 0, 0, Qt::CrossCursor);
    m_connectedCursor = pictureCursor(QStringLiteral(":res/svg/icon_domain_select.svg"), -1, -1, Qt::PointingHandCursor);
    m_cropCursor = pictureCursor(QStringLiteral(":res/icon/tip/mouse_arrow_clip.png"), 2, 2, Qt::CrossCursor);
    const QPixmap brush = brushPicture(selrules::brushCursorSide(selrules::kBrushDefault));
    m_smoothBrushCursor = QCursor(brush, -1, -1);
}

// The int must hold a value of selrules::Cursor. Unchanged leaves the frame's cursor alone, and so
// does a value outside the enumeration, which matches no case.
void NlMainWindow::setSelectCursor(int cursor)
{
    if (m_frame == nullptr) {
        return;
    }
    switch (static_cast<Cursor>(cursor)) {
    case Cursor::Unchanged:
        return;
    case Cursor::Arrow:
        m_frame->setCursor(Qt::ArrowCursor);
        return;
    case Cursor::RectangleAdd:
        m_frame->setCursor(m_rectAddCursor);
        return;
    case Cursor::RectangleSubtract:
        m_frame->setCursor(m_rectSubtractCursor);
        return;
    case Cursor::PolygonAdd:
        m_frame->setCursor(m_polygonAddCursor);
        return;
    case Cursor::PolygonSubtract:
        m_frame->setCursor(m_polygonSubtractCursor);
        return;
    case Cursor::LassoAdd:
        m_frame->setCursor(m_lassoAddCursor);
        return;
    case Cursor::LassoSubtract:
        m_frame->setCursor(m_lassoSubtractCursor);
        return;
    case Cursor::ConnectedDomain:
        m_frame->setCursor(m_connectedCursor);
        return;
    case Cursor::Crop:
        m_frame->setCursor(m_cropCursor);
        return;
    case Cursor::SmoothBrush:
        m_frame->setCursor(m_smoothBrushCursor);
        return;
    }
}

void NlMainWindow::showSubtractCursor()
{
    const selrules::CheckedTools c = checkedTools(this);
    // Just the three drawing tools are copied, so a checked move, crop or brush tool cannot affect
    // the result. The true stands for Ctrl+Shift, which keyPressEvent() has judged from its own
    // event.
    selrules::CheckedTools shapes;
    shapes.rectangle = c.rectangle;
    shapes.polygon = c.polygon;
    shapes.lasso = c.lasso;
    setSelectCursor(static_cast<int>(selrules::selectBeginCursor(shapes, true, false)));
}

// ---- choosing a tool ------------------------------------------------------------

void NlMainWindow::chooseShapeTool(int toolValue)
{
    const auto tool = static_cast<Tool>(toolValue);
    // The rule turns the tool into a selector type and a shape; in hole mode the same tool can
    // give another selector. Both values are remembered so that selectionEnded() can arm the tool
    // again.
    const selrules::Arming arming = selrules::armingFor(tool, m_meshHoleSelectMode);
    const bool alwaysRemembered = tool == Tool::ConnectedDomain || tool == Tool::Crop;
    if (NaloRenderer* renderer = currentRenderer()) {
        if (arming.selectorType != selrules::kMeshHole) {
            // This compares the new tool with the remembered selector, so it must run before that
            // is overwritten below.
            resetFrameSelection(selrules::resetsFrameSelection(tool, m_rememberedSelectorType));
        }
        renderer->beginSelect(arming.selectorType, QVariantMap());
        // A negative shape means the selector has no option to set; it is stored as kNoShape.
        if (arming.shape >= 0) {
            renderer->setSelectorOption(arming.shape);
        }
        // Without a renderer nothing can be armed. Connected domain and crop are remembered all
        // the same, while for the other tools the stored selector type stays.
        m_rememberedSelectorType = arming.selectorType;
    } else if (alwaysRemembered) {
        m_rememberedSelectorType = arming.selectorType;
    }
    m_rememberedSelectorShape = arming.shape < 0 ? selrules::kNoShape : arming.shape;
}

void NlMainWindow::slotRect()
{
    chooseShapeTool(static_cast<int>(Tool::Rectangle));
}

void NlMainWindow::slotPolygon()
{
    chooseShapeTool(static_cast<int>(Tool::Polygon));
}

void NlMainWindow::slotLasso()
{
    chooseShapeTool(static_cast<int>(Tool::Lasso));
}

void NlMainWindow::slotConnectedDomain()
{
    chooseShapeTool(static_cast<int>(Tool::ConnectedDomain));
}

void NlMainWindow::slotCrop()
{
    chooseShapeTool(static_cast<int>(Tool::Crop));
}

// There are three ways out of a tool. In hole mode the hole selector comes back, scan frames go
// back to selecting by click, and other models are left without a selector. The frame selection is
// reset after each of them.
void NlMainWindow::leaveSelectionTool()
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        return;
    }
    if (m_meshHoleSelectMode) {
        renderer->beginSelect(selrules::kMeshHole, QVariantMap());
        renderer->setSelectorOption(selrules::kNoShape);
        m_rememberedSelectorType = selrules::kMeshHole;
        m_rememberedSelectorShape = selrules::kNoShape;
    } else if (renderer->modelDataType() == ModelData::Frames) {
        renderer->endSelect();
        // This also stores the click selector as the remembered one, so frames can be clicked
        // again after a selection ends by itself.
        armClickSelector(true);
        showCameraPoses(isChecked(this, nlaction::ACTION_VIEW_CAMERA_POSES));
    } else {
        renderer->endSelect();
        renderer->setFocus();
        // No selector is active any more, so there is nothing the delete action could work on.
        enableAction(nlaction::ACTION_EDIT_DELETE, false);
    }
    resetFrameSelection(true);
}

// With the remembered selector cleared, the next selectionEnded() closes the tool instead of
// arming it again. Hole mode ends along with its selector.
void NlMainWindow::forgetSelectionTool()
{
    if (m_rememberedSelectorType == selrules::kMeshHole) {
        m_meshHoleSelectMode = false;
    }
    m_rememberedSelectorType = selrules::kNoSelector;
    m_rememberedSelectorShape = selrules::kNoShape;
}

// The flag lets a caller pass in the result of a rule. The reset applies to the frames of a scan
// document in frame edit mode 2: the table selection is cleared and the frames cloud becomes the
// current geode again.
void NlMainWindow::resetFrameSelection(bool changing)
{
    if (!changing) {
        return;
    }
    NaloRenderer* renderer = currentRenderer();
    auto* scan = qobject_cast<ScanDocument*>(currentDocumentOf(this));
    if (renderer == nullptr || scan == nullptr || renderer->modelDataType() != ModelData::Frames ||
        scan->frameEditMode() != 2) {
        return;
    }
    if (m_projectPanel != nullptr) {
        m_projectPanel->clearFrameSelection();
    }
    renderer->setCurrentGeode(renderer->pointCloudGeode());
}

void NlMainWindow::armClickSelector(bool on)
{
    NaloRenderer* renderer = m_frame != nullptr ? m_frame->currentRenderer() : nullptr;
    // Selecting by click is meant for the preview data and for scan frames; with another model the
    // running selector must not be ended here.
    if (renderer == nullptr ||
        (renderer->modelDataType() != ModelData::PreviewCache && renderer->modelDataType() != ModelData::Frames)) {
        return;
    }
    // The running selector is ended in both directions. Switching off stops there and leaves the
    // remembered selector untouched.
    renderer->endSelect();
    if (!on) {
        return;
    }
    renderer->beginSelect(selrules::kClick, QVariantMap());
    m_rememberedSelectorType = selrules::kClick;
    renderer->setSelectorOption(selrules::kNoShape);
    m_rememberedSelectorShape = selrules::kNoShape;
}

void NlMainWindow::syncFrameSelection(NaloRenderer* renderer)
{
    if (renderer == nullptr || renderer->modelDataType() != ModelData::Frames) {
        return;
    }
    // The set gives the point indices in ascending order and without duplicates; the panel selects
    // the frames these points belong to.
    const std::set<int> indexes = renderer->selectedIndexSet();
    NL_INFO << "NlMainWindow select indexes count: " << static_cast<int>(indexes.size());
    if (m_projectPanel != nullptr) {
        m_projectPanel->selectFramesOfPoints(std::vector<int>(indexes.begin(), indexes.end()));
    }
}

// ---- the renderer's selection begins and ends ---------------------------------------

void NlMainWindow::slotSelectBegin(int selectorType)
{
    applyChanges(this, selrules::selectBeginChanges(selectorType));
    // Both keys must be down, hence the comparison with the whole mask: a bare & would also be
    // true for one of them. queryKeyboardModifiers() asks for the keys held at this moment, not at
    // the last event.
    const bool ctrlShift = (QApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ==
                           (Qt::ControlModifier | Qt::ShiftModifier);
    setSelectCursor(static_cast<int>(selrules::selectBeginCursor(checkedTools(this), ctrlShift, m_meshHoleSelectMode)));
    // Selecting by click keeps the camera poses and the model colour usable. For other selectors
    // the poses are hidden, since they would be in the way.
    if (selectorType == selrules::kClick) {
        refreshDocumentModelColor();
    } else {
        showCameraPoses(false);
        if (selectorType != selrules::kNoSelector) {
            setModelColorEnabled(false);
        }
        if (m_renderWidget != nullptr) {
            // The widget lets mouse events through while a tool is active, so that drawing across
            // it reaches the view beneath. selectionEnded() turns this back.
            m_renderWidget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }
    // The brush stops here: its size slider must stay, and the penetrate action, which
    // slotSmoothPen() disables, must not be enabled again.
    if (isChecked(this, nlaction::ACTION_EDIT_SMOOTH_PEN)) {
        return;
    }
    if (m_smoothPenSizeWidget != nullptr) {
        m_smoothPenSizeWidget->hide();
    }
    if (selectorType != selrules::kNoSelector && selectorType != selrules::kClick) {
        enableAction(nlaction::ACTION_SELECT_PENETRATE, true);
    }
}

// Runs when the renderer reports the end of a selection. A remembered selector is armed again;
// without one the window returns to the move tool and its plain cursor. The steps after that apply
// to both cases.
void NlMainWindow::selectionEnded()
{
    NaloRenderer* renderer = currentRenderer();
    if (m_rememberedSelectorType != selrules::kNoSelector) {
        // The selection ended without the user leaving the tool (the data
        // were drawn again): the same tool again.
        if (renderer != nullptr) {
            renderer->beginSelect(m_rememberedSelectorType, QVariantMap());
            // The option belongs to the selector just begun, so it follows beginSelect(), as in
            // chooseShapeTool().
            renderer->setSelectorOption(m_rememberedSelectorShape);
        }
    } else {
        if (m_frame != nullptr) {
            m_frame->unsetCursor();
        }
        if (QAction* move = action(nlaction::ACTION_SELECT_MOVE)) {
            // setChecked() emits toggled() but not triggered(), so the button changes without
            // running slots that wait for a user's click.
            move->setChecked(true);
        }
        enableAction(nlaction::ACTION_SELECT_ALL, false);
        enableAction(nlaction::ACTION_SELECT_INVERT, false);
        slotUpdateOperationTips();
        refreshDocumentModelColor();
    }
    ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
    // Outside the normal table mode the delete action is left alone: in batch processing slotDel()
    // works on the checked models and needs no selection.
    if (table == nullptr || table->modelTableMode() == nlPrj::NormalMode) {
        enableAction(nlaction::ACTION_EDIT_DELETE, false);
    }
    if (m_renderWidget != nullptr) {
        m_renderWidget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    // The option is read after the tool may have been armed again, so a brush that goes on keeps
    // its slider.
    if (m_smoothPenSizeWidget != nullptr && renderer != nullptr && renderer->selectorOption() != selrules::kBrush) {
        m_smoothPenSizeWidget->hide();
    }
}

void NlMainWindow::slotSelectBeginForMeshHolesSelect(bool on)
{
    // The signal counts only while the fill-holes function is checked; otherwise it would switch
    // the window into hole mode unasked.
    if (!isChecked(this, nlaction::ACTION_FUNC_MESH_FILL_HOLES)) {
        return;
    }
    if (on) {
        // Picking holes starts from the move tool, so a shape tool chosen earlier does not stay
        // checked beside it.
        if (QAction* move = action(nlaction::ACTION_SELECT_MOVE)) {
            move->setChecked(true);
        }
    }
    applyChanges(this, selrules::meshHoleChanges(on));
    m_meshHoleSelectMode = on;
}

void NlMainWindow::slotChangeCursor(bool over)
{
    if (m_frame == nullptr) {
        return;
    }
    if (over) {
        m_frame->setCursor(Qt::PointingHandCursor);
        QToolTip::showText(QCursor::pos(), tr("选择孔洞"));
        // Lets the tool tip be drawn at once. Other waiting events run here as well, so further
        // slots can be entered before this one returns.
        QCoreApplication::processEvents();
    } else {
        m_frame->setCursor(Qt::ArrowCursor);
        QToolTip::hideText();
    }
}

// ---- acting on the selection ----------------------------------------------------

void NlMainWindow::slotAllSel()
{
    if (NaloRenderer* renderer = currentRenderer()) {
        renderer->selectAll();
    }
}

void NlMainWindow::slotInvertSel()
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        return;
    }
    renderer->invertSelection();
    // With the plane clip the frame table is brought in line with the inverted selection here; for
    // other selectors this slot leaves the table alone.
    if (renderer->selectorType() == selrules::kPlaneClip) {
        syncFrameSelection(renderer);
    }
}

void NlMainWindow::slotPenetrate()
{
    // The tool button holds the state and the menu entry copies it. Without the button,
    // penetration is switched off.
    QAction* tool = action(nlaction::ACTION_SELECT_PENETRATE);
    const bool on = tool != nullptr && tool->isChecked();
    if (NaloRenderer* renderer = currentRenderer()) {
        renderer->setPenetrate(on);
    }
    if (QAction* menu = action(nlaction::ACTION_PENETRATE_SELECT)) {
        menu->setChecked(on);
    }
}

// Peels off one layer per press: first the selected points, then a clip that waits, and last the
// tool itself. With a rectangle selection the first press clears the points and keeps the tool; a
// second, with nothing selected or waiting, leaves it.
void NlMainWindow::slotClearSel()
{
    NaloRenderer* renderer = currentRenderer();
    if (renderer == nullptr) {
        return;
    }
    // Both values are read before anything changes. leaveSelectionTool() can arm another selector,
    // and the tests further down must still judge the one that was active at the key press.
    const int type = renderer->selectorType();
    const int shape = renderer->selectorOption();
    if (type != selrules::kPaintPoint && type != selrules::kClick && shape != selrules::kBrush) {
        const std::set<int> indexes = renderer->selectedIndexSet();
        if (!indexes.empty()) {
            renderer->clearSelectionResult();
            resetFrameSelection(true);
        } else if (const auto pending = renderer->selectionResult();
                   pending != nullptr && (pending->pointCloud != nullptr || pending->triMesh != nullptr)) {
            // A clip waits to be applied: Esc drops it and keeps the tool.
            renderer->clearSelectionResult();
        } else {
            // Hole mode is dropped first, because leaveSelectionTool() would otherwise arm the
            // hole selector again.
            m_meshHoleSelectMode = false;
            leaveSelectionTool();
        }
    }
    // The brush is left at once: its points are used up by smoothing, so there is no selection to
    // clear first.
    if (type == selrules::kShape && shape == selrules::kBrush) {
        leaveSelectionTool();
    }
    if (type == selrules::kClick && renderer->modelDataType() == ModelData::PreviewCache) {
        renderer->clearContainerSelection();
        resetFrameSelection(true);
    }
}

// Delete has three meanings. In the batch table it removes the checked models, whatever the work
// mode; in edit mode the selected part of the model; in scan mode, after a question, the scanned
// data.
void NlMainWindow::slotDel()
{
    ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
    if (table != nullptr && table->modelTableMode() == nlPrj::BatchProcessingMode) {
        deleteCheckedModels();
        return;
    }
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    if (mode == NaloFrame::WORK_MODE_EDIT) {
        deleteSelection();
        return;
    }
    if (mode != NaloFrame::WORK_MODE_SCAN) {
        return;
    }
    CommonDialog dialog(1, 3, tr("清除扫描数据"), tr("点击“确定”清除已扫描的数据，清除后不可恢复"), QString(),
                        tr("确定"), tr("取消"), this, QString());
    dialog.setWindowFlag(Qt::Window);
    dialog.exec();
    // Every result other than 1, such as closing the dialog, keeps the data.
    if (dialog.clickResult != 1) {
        return;
    }
    ScanManager* manager = m_services.scanManager;
    if (manager == nullptr) {
        return;
    }
    // The flag is up before the cache is touched, so stepScanFragment() refuses undo and redo
    // meanwhile. A failed removal lowers it at once; after a success it stays set on leaving here.
    manager->m_fragmentBusy.store(true);
    const int result = manager->removeCache();
    if (result != 0) {
        // Nothing was cleared: the count and the actions stay as they are.
        manager->m_fragmentBusy.store(false);
        NL_WARN << "[selection] the scanned data were not cleared, code " << result;
        return;
    }
    // The zero goes out through the manager's own signal, so whatever is connected to the frame
    // count follows along.
    emit manager->sigScanFrameCount(0, true);
    enableAction(nlaction::ACTION_EDIT_UNDO, false);
    enableAction(nlaction::ACTION_EDIT_REDO, false);
    enableAction(nlaction::ACTION_EDIT_DELETE, false);
}

void NlMainWindow::deleteCheckedModels()
{
    ModelInfoTableView* table = m_projectPanel != nullptr ? m_projectPanel->modelInfoTableView() : nullptr;
    if (table == nullptr) {
        return;
    }
    QList<std::shared_ptr<nl::ProjectNode>> nodes;
    for (const nlPrj::ModelInfo& record : table->checkedModelNodes()) {
        // The cast is unchecked: the record's node must hold a ProjectNode.
        nodes.append(std::static_pointer_cast<nl::ProjectNode>(record.node));
    }
    emit sigDeleteModels(nodes);
    enableAction(nlaction::ACTION_EDIT_DELETE, false);
    // The rows are counted after the signal, because the question is what the deletion has left.
    // An empty table leads back to scanning.
    if (table->model() != nullptr && table->model()->rowCount() == 0) {
        emit sigBackToScanMode();
    }
}

// Picks the route by what is drawn. Clouds and meshes go to the document, or to slotApplysel() for
// a plane clip; frames go by their edit mode. Selectors other than shape and plane clip delete
// nothing.
void NlMainWindow::deleteSelection()
{
    NaloRenderer* renderer = currentRenderer();
    NaloDocument* document = currentDocumentOf(this);
    if (renderer == nullptr || document == nullptr) {
        return;
    }
    const int type = renderer->selectorType();
    if (type != selrules::kShape && type != selrules::kPlaneClip) {
        return;
    }
    // Read only where it is used: the plane clip's crop reads its
    // selection once, itself.
    auto indexes = [renderer] { return renderer->selectedIndexSet(); };
    const int shown = renderer->modelDataType();
    if (shown == ModelData::PointCloud) {
        if (type == selrules::kPlaneClip) {
            slotApplysel();
        } else {
            document->deletePointCloudIndexes(indexes());
        }
        return;
    }
    // Whatever is neither a point cloud nor frames is treated as a mesh.
    if (shown != ModelData::Frames) {
        if (type == selrules::kPlaneClip) {
            slotApplysel();
        } else {
            document->deleteTriMeshIndexes(indexes(), true);
        }
        return;
    }
    auto* scan = qobject_cast<ScanDocument*>(document);
    if (scan == nullptr) {
        return;
    }
    // This informs and does not ask: the deletion goes on once the box is closed. It has to run
    // before the command is pushed, because it tests whether the frame data are still unmodified.
    auto mergeWarning = [this, scan] {
        NaloProjectManager* manager = currentProjectManager();
        if (!scan->isFrameDataModified() && manager != nullptr && manager->isScanUsedByModel(scan->projectNode())) {
            NlMessageBox::information(this, tr("删除模型"),
                                      tr("该模型参与模型合并，删除数据可能会影响合并模型贴图效果"));
        }
    };
    QTableView* frames = m_projectPanel != nullptr ? m_projectPanel->frameInfoTableView() : nullptr;
    const QModelIndex current = frames != nullptr ? frames->currentIndex() : QModelIndex();
    if (drawsCurrentFrameAlone(renderer, current)) {
        // The command is made for one frame, so with no row or several rows selected nothing is
        // deleted.
        if (selectedFrameRows(m_projectPanel) == 1) {
            mergeWarning();
            scan->pushFrameCommand(new ScanFramePointCloudCommand(scan, frames, current, indexes()), 1);
        }
    } else if (scan->frameEditMode() == 2) {
        if (type == selrules::kPlaneClip) {
            slotApplysel();
        } else {
            mergeWarning();
            scan->deleteFramesCloudPoints(indexes());
        }
        if (m_projectPanel != nullptr) {
            m_projectPanel->clearFrameSelection();
        }
    } else if (scan->frameEditMode() == 3 || scan->frameEditMode() == 4) {
        // Mode 4 announces multi-frame editing first and then deletes in the same way as mode 3.
        if (scan->frameEditMode() == 4) {
            emit sigEnterMultiFrameEdit();
        }
        mergeWarning();
        scan->pushFrameCommand(
            new ScanMultiFramePointCloudCommand(scan, frames, QList<QModelIndex>{current}, indexes()), 3);
    }
    // Each route for frames ends here, so undo and redo follow the document's state even when
    // nothing was deleted.
    enableAction(nlaction::ACTION_EDIT_UNDO, scan->canUndoFrame());
    enableAction(nlaction::ACTION_EDIT_REDO, scan->canRedoFrame());
}

// Runs compute on a worker behind a progress dialog, and push only if compute returned true. The
// task holds compute by reference, so asyncProcessing() must not return before the worker is done.
bool NlMainWindow::computeThenPush(const QString& title, const QString& text, const std::function<bool()>& compute,
                                   const std::function<bool()>& push, QWidget* parent)
{
    // The worker only computes; undo stacks and widgets are touched here,
    // on the GUI thread, once the dialog has closed.
    const bool computed =
        NaloUtil::asyncProcessing(title, text, [&compute](CommonProcessDialog*) { return compute(); }, parent);
    return computed && push();
}

// Crops the model to the part the plane clip keeps. The kept part is read, checked or applied by
// compute and, for frames, entered on the undo stack by push; a message then reports the outcome.
void NlMainWindow::slotApplysel()
{
    NaloRenderer* renderer = currentRenderer();
    NaloDocument* document = currentDocumentOf(this);
    if (renderer == nullptr || document == nullptr || renderer->selectorType() != selrules::kPlaneClip) {
        return;
    }
    // What the crop needs of the window is read here, on the GUI thread.
    IViewContainer* container = renderer->container();
    const int shown = renderer->modelDataType();
    const bool frames = shown == ModelData::Frames;
    const bool textured = shown == ModelData::TextureMesh;
    // The progress dialog processes events, so the document can be closed before the steps below
    // run. A QPointer turns null then, where a plain pointer would dangle.
    QPointer<ScanDocument> scan = qobject_cast<ScanDocument*>(document);
    QPointer<NaloDocument> target = document;
    QTableView* table = m_projectPanel != nullptr ? m_projectPanel->frameInfoTableView() : nullptr;
    // A persistent index follows its row when rows are inserted or removed meanwhile, and becomes
    // invalid if the row itself goes; push tests for that.
    const QPersistentModelIndex current = table != nullptr ? QPersistentModelIndex(table->currentIndex())
                                                           : QPersistentModelIndex();
    // One frame drawn alone takes a frame command; otherwise the frames
    // cloud is cropped to the kept part.
    const bool frameAlone = frames && drawsCurrentFrameAlone(renderer, current);

    // The kept part: one reading of the selection gives the model and the
    // removed indices. It starts at once on a thread of its own and goes on
    // while the progress dialog comes up (its task starts 200 ms later and
    // waits for the reading). The reading reads the view's scene: the GUI
    // thread only makes and runs the dialog meanwhile, which changes nothing
    // there.
    struct Kept
    {
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::set<int> indexes;
    };
    auto kept = std::make_shared<Kept>();
    // A std::function needs captures that can be copied and a std::future cannot be, so it sits
    // behind a shared pointer. Without a container it stays invalid, and compute gives up.
    auto reading = std::make_shared<std::future<void>>();
    if (container != nullptr) {
        *reading = std::async(std::launch::async, [container, frames, kept] {
            // Only the frames' crop needs the removed indices (ascending:
            // each goes in at the end); a model's crop does not ask for them.
            std::set<std::uint32_t> removed;
            const std::shared_ptr<NaloScanModelData> model =
                frames ? container->selectionWithIndices(removed) : container->selectionResult();
            kept->cloud = model ? model->pointCloud : nullptr;
            kept->mesh = model ? model->triMesh : nullptr;
            for (std::uint32_t index : removed) {
                kept->indexes.insert(kept->indexes.end(), static_cast<int>(index));
            }
        });
    }

    std::function<bool()> compute = [=]() {
        if (!reading->valid()) {
            return false;
        }
        // Waits for the reading and passes on an exception thrown there; kept may not be read
        // before this. The future is used up afterwards, so compute can do its work just once.
        reading->get();
        // Nothing kept (or no plane): the model stays as it is.
        if (!kept->cloud && !kept->mesh) {
            return false;
        }
        if (frames) {
            if (scan.isNull()) {
                NL_ERROR << "NlMainWindow slotApplysel Fail : scanDoc is nullptr !";
                return false;
            }
            // For frames this is a check and changes nothing yet. A single frame needs points to
            // remove, the frames cloud a part to keep.
            return frameAlone ? !kept->indexes.empty() : kept->cloud != nullptr;
        }
        if (target.isNull()) {
            return false;
        }
        // The document hands its undo command to its own thread.
        if (textured) {
            // The document reports success with 0.
            return kept->mesh != nullptr && target->cropTexturedMesh(kept->mesh) == 0;
        }
        return target->crop(kept->mesh, kept->cloud) == 0;
    };
    std::function<bool()> push = [=]() {
        // Clouds and meshes were already cropped in compute, so nothing is left to push.
        if (!frames) {
            return true;
        }
        if (scan.isNull()) {
            return false;
        }
        if (!frameAlone) {
            return scan->cropFramesCloud(kept->cloud, kept->indexes) == 0;
        }
        if (!current.isValid()) {
            return false;
        }
        scan->pushFrameCommand(new ScanFramePointCloudCommand(scan.data(), table, current, kept->indexes), 1);
        return true;
    };
    const bool ok = computeThenPush(tr("裁剪"), tr("处理中……"), compute, push, nullptr);
    // Failure covers more than errors: a clip that keeps nothing, or that removes nothing from a
    // single frame, gets the same message.
    if (ok) {
        slotDisplayPostProcessedReuslt(QString(), tr("裁剪成功"), QString(), QString(), true);
    } else {
        slotDisplayPostProcessedReuslt(tr("错误提示"), tr("裁剪失败"), QString(), tr("确定"), false);
    }
}

// ---- undo and redo in the scan work mode ---------------------------------------

void NlMainWindow::updateUndoRedoFromScan()
{
    // Both actions follow the scan manager's own answers; without a manager both are off.
    ScanManager* manager = m_services.scanManager;
    enableAction(nlaction::ACTION_EDIT_UNDO, manager != nullptr && manager->canUndo());
    enableAction(nlaction::ACTION_EDIT_REDO, manager != nullptr && manager->canRedo());
}

void NlMainWindow::slotUndo()
{
    stepScanFragment(&ScanManager::canUndo, &ScanManager::undo);
}

void NlMainWindow::slotRedo()
{
    stepScanFragment(&ScanManager::canRedo, &ScanManager::redo);
}

// One routine serves both directions: the caller passes the question and the matching step as
// member pointers.
void NlMainWindow::stepScanFragment(bool (ScanManager::*allowed)(), void (ScanManager::*step)())
{
    // Only in the scan work mode, and one step at a time: the engine takes
    // the step on its own thread, and the next waits for the render record
    // that follows it.
    ScanManager* manager = m_services.scanManager;
    if (m_frame == nullptr || m_frame->workMode() != NaloFrame::WORK_MODE_SCAN || manager == nullptr ||
        manager->m_fragmentBusy.load()) {
        return;
    }
    if ((manager->*allowed)()) {
        // The flag is set before the step. Set afterwards, it could overwrite a clearing that came
        // in between, and further steps would stay blocked.
        manager->m_fragmentBusy.store(true);
        (manager->*step)();
        // slotScanFrameCountChanged() reads this flag to decide whether the next shot may enable
        // undo.
        m_scanUndoAvailable = manager->canUndo();
    }
    // Runs even when the step was not allowed, which corrects actions that had fallen behind the
    // manager's state.
    updateUndoRedoFromScan();
}

// ---- operation tips -------------------------------------------------------------

void NlMainWindow::setOperationTipsVisible(bool visible)
{
    if (m_operationTips != nullptr) {
        m_operationTips->setVisible(visible);
    }
}

void NlMainWindow::slotUpdateOperationTips()
{
    if (m_operationTips == nullptr) {
        return;
    }
    const int mode = m_frame != nullptr ? m_frame->workMode() : 0;
    const int state = scanState();
    NaloProjectManager* manager = currentProjectManager();
    const bool subProjects = manager != nullptr && manager->subProjectCount() > 0;
    const bool visible = selrules::operationTipsVisible(mode, state, subProjects);
    setOperationTipsVisible(visible);
    positionOperationTips();
    selrules::TipsFacts facts;
    facts.scanState = state;
    if (m_scanPanel != nullptr) {
        // The first of the panel's two scan kinds is the continuous scan.
        facts.firstScanMode = m_scanPanel->isContinuousMode();
        facts.singleShotMode = m_scanPanel->isSingleShotMode();
    }
    facts.checked = checkedTools(this);
    facts.meshHoleMode = m_meshHoleSelectMode;
    // The rule also receives the type now shown, so its answer can depend on it.
    m_operationTips->setTipsType(selrules::operationTipsType(facts, m_operationTips->tipsType()));
    // From preview to pause the tips are shown whatever was worked out above. The range test
    // relies on the order of the state constants: a new state between these two would be included.
    if (state >= ScanManager::kStatePreview && state <= ScanManager::kStatePause) {
        m_operationTips->show();
    }
}

void NlMainWindow::slotShotcutTipForSelectDrawLine(bool drawing, bool second)
{
    if (m_operationTips != nullptr) {
        m_operationTips->setTipsType(selrules::drawLineTipsType(drawing, second));
    }
}

// ---- the smoothing brush --------------------------------------------------------

QWidget* NlMainWindow::smoothPenSizeWidget() const
{
    return m_smoothPenSizeWidget;
}

void NlMainWindow::slotSmoothPen()
{
    NaloDocument* document = currentDocumentOf(this);
    NaloRenderer* renderer = currentRenderer();
    if (document != nullptr && renderer != nullptr) {
        // The neighbour search is made ready in the background; strokes that
        // come before it is done wait in the document.
        document->prepareNNQueryInBackground(renderer->modelDataType());
    }
    if (renderer != nullptr) {
        // Compared before the remembered selector is overwritten below. The shape tools share
        // kShape, so changing from the rectangle to the brush keeps the frame selection.
        resetFrameSelection(m_rememberedSelectorType != selrules::kShape);
        // Points selected with an earlier tool are dropped, so they do not end up in the first
        // stroke.
        renderer->clearSelection();
        renderer->beginSelect(selrules::kShape, QVariantMap());
        renderer->setSelectorOption(selrules::kBrush);
    }
    m_rememberedSelectorType = selrules::kShape;
    m_rememberedSelectorShape = selrules::kBrush;
    // A stroke is smoothed at once and leaves no selection to extend or delete, so these actions
    // have no use here.
    for (int id : {nlaction::ACTION_SELECT_ALL, nlaction::ACTION_SELECT_INVERT, nlaction::ACTION_SELECT_PENETRATE,
                   nlaction::ACTION_EDIT_DELETE}) {
        enableAction(id, false);
    }

    // While the window is hidden the guide stays pending and is considered again at the next use
    // of the brush.
    if (g_smoothGuidePending && isVisible()) {
        const QString version = selrules::brushGuideVersion(nl::kVersionMajor, nl::kVersionMinor, nl::kVersionPatch,
                                                            nl::kVersionBuild);
        if (selrules::showsBrushGuide(true, true, version, NaloScanConfig::getVersionSmoothPen())) {
            // Stored first: the guide shows once per version, even if the
            // program ends while it is open.
            NaloScanConfig::setVersionSmoothPen(version);
            auto* guide = new GuideTip(tr("局部平滑1"),
                                       tr("您可以通过拖动屏幕下方的滑动条来调整圆圈的大小。当鼠标悬停在模型上时，"
                                          "点击即可进行局部平滑处理"),
                                       36, 306, 1, m_rightToolBar);
            m_smoothGuideTip = guide;
            guide->show();
        }
        // Cleared also when this version's guide had been seen before, so the configuration is not
        // asked again in this run.
        g_smoothGuidePending = false;
    }

    if (m_smoothPenSizeWidget == nullptr && m_frame != nullptr) {
        // The slider is built once as a child of the frame, which deletes it; later uses show the
        // same one.
        auto* sizeWidget = new SmoothPenSizeWidget(m_frame);
        connect(sizeWidget, &SmoothPenSizeWidget::sigValueChanged, this, &NlMainWindow::slotSmoothPenSizeChanged);
        m_smoothPenSizeWidget = sizeWidget;
    }
    // Placed at each use, because the frame may have been resized since the slider was last shown.
    positionSmoothPenWidget();
    if (m_smoothPenSizeWidget != nullptr) {
        m_smoothPenSizeWidget->show();
        m_smoothPenSizeWidget->raise();
    }
}

void NlMainWindow::slotSmoothPenSizeChanged(int size)
{
    // Limited first, so the cursor circle and the selector's radius come from the same size.
    size = selrules::clampBrushSize(size);
    m_smoothBrushCursor = QCursor(brushPicture(selrules::brushCursorSide(size)), -1, -1);
    if (m_frame != nullptr) {
        m_frame->setCursor(m_smoothBrushCursor);
    }
    if (NaloRenderer* renderer = currentRenderer()) {
        // The display's pixel ratio goes into the radius, so that the brush matches its circle on
        // scaled screens.
        renderer->setBrushSize(selrules::brushRadiusPixels(devicePixelRatioF(), size));
    }
}

void NlMainWindow::positionSmoothPenWidget()
{
    if (m_smoothPenSizeWidget == nullptr || m_frame == nullptr) {
        return;
    }
    const int x = static_cast<int>(m_frame->width() * 0.5 - m_smoothPenSizeWidget->width() * 0.5);
    // Centred, 20 pixels above the lower edge. In a frame of 1000 x 700 a slider of 300 x 40 lands
    // at x = 500 - 150 = 350 and y = 700 - 40 - 20 = 640.
    const int y = m_frame->height() - m_smoothPenSizeWidget->height() - 20;
    m_smoothPenSizeWidget->move(x, y);
}

void NlMainWindow::slotModelSelectedChanged(uint count)
{
    NL_INFO << "NlMainWindow::slotModelSelectedChanged count: " << count;
    NaloRenderer* renderer = currentRenderer();
    NaloDocument* document = currentDocumentOf(this);
    // With the brush active, a count above 0 is a stroke. A count of 0 is handled as an ordinary
    // change and disables the delete action.
    const bool stroke = renderer != nullptr && document != nullptr && count != 0 &&
                        renderer->selectorType() == selrules::kShape &&
                        renderer->selectorOption() == selrules::kBrush;
    if (!stroke) {
        enableAction(nlaction::ACTION_EDIT_DELETE, count != 0);
        syncFrameSelection(renderer);
        return;
    }
    const std::set<int> indexes = renderer->selectedIndexSet();
    // Clouds and meshes are smoothed right away with the points of the stroke. For other kinds of
    // data the stroke has no effect.
    if (renderer->modelDataType() == ModelData::PointCloud) {
        document->localSmoothPointCloud(20, 1, 1.0F, indexes);
    } else if (renderer->modelDataType() == ModelData::TriMesh) {
        document->localSmoothTriMesh(1.0F, 10, indexes);
    }
}
