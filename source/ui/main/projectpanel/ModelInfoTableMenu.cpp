// The model table's row menu: building it, its rules applied when it opens,
// the hover looks and the entries.
#include "ModelInfoTableView.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "ModelInfoModel.h"
#include "ModelSubProject.h"
#include "ModelTableRules.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QMenuWidget.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

using modelmenu::Entry;

namespace {

const char* const kMenuStyle =
    "QMenu {border-radius:8px; background-color: #555555; font-style: normal; font-size:18px;}";
const char* const kExportRowOpenStyle = "QWidget { color: #FFFFFF; background-color: #FF5558; border-radius: 4px;}";
const char* const kExportRowClosedStyle = "QWidget { color: #FFFFFF; background-color: #555555;}";

// Object names indexed by Entry. The first MenuRowCount belong to the row menu and the rest to the
// export submenu, the same split the two init functions use.
const char* const kRowNames[modelmenu::EntryCount] = {
    "menuExportModel", "menuUndoAllEdits", "menuKeyframeEdit", "menuContinueScan", "menuRename",      "menuDelete",
    "menuMoveGlobal",  "menuExportAll",    "menuExportCloud",  "menuExportMesh",   "menuExportTexture"};

QString rowText(Entry entry)
{
    // A free function has no tr() of its own, so the class name is given as the translation
    // context.
    return QCoreApplication::translate("ModelInfoTableView", modelmenu::entryText(entry));
}

// Frameless and translucent together let the area outside rounded corners show what lies behind.
// The flags are set before the menu is first shown, as changing them on a visible window hides it.
void prepareMenuWindow(QMenu* menu)
{
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

// Has to run before initExportMenu(), which parents its submenu to m_menu and attaches it to an
// action created here.
void ModelInfoTableView::initContextMenu()
{
    m_menu = new QMenu(this);
    m_menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    m_menu->installEventFilter(this);
    m_menu->setObjectName(QStringLiteral("startProjectItemMenu"));
    prepareMenuWindow(m_menu);
    for (int e = 0; e < modelmenu::MenuRowCount; ++e) {
        const auto entry = static_cast<Entry>(e);
        auto* row = new QMenuWidget(QString::fromLatin1(kRowNames[e]), rowText(entry), QString(), m_menu, false,
                                    false, entry == modelmenu::ExportModel, false, false,
                                    entry == modelmenu::ContinueScan);
        auto* action = new QWidgetAction(m_menu);
        // The action owns the row widget from here on, and the menu owns the action.
        action->setDefaultWidget(row);
        if (e > 0) {
            m_menu->addSeparator();
        }
        m_menu->addAction(action);
        // Both menus share these two arrays, indexed by Entry, so texts and states can be applied
        // in a single loop.
        m_menuRows[e] = row;
        m_menuActions[e] = action;
    }
}

void ModelInfoTableView::initExportMenu()
{
    m_exportMenu = new QMenu(m_menu);
    m_exportMenu->setObjectName(QStringLiteral("exportModelMenu"));
    m_exportMenu->installEventFilter(this);
    prepareMenuWindow(m_exportMenu);
    // Fills the part of the shared arrays that initContextMenu() left empty, from MenuRowCount up
    // to EntryCount.
    for (int e = modelmenu::MenuRowCount; e < modelmenu::EntryCount; ++e) {
        auto* row = new QMenuWidget(QString::fromLatin1(kRowNames[e]), rowText(static_cast<Entry>(e)), QString(),
                                    m_exportMenu);
        auto* action = new QWidgetAction(m_exportMenu);
        action->setDefaultWidget(row);
        m_exportMenu->addAction(action);
        m_menuRows[e] = row;
        m_menuActions[e] = action;
    }
    // Turns the export entry into the opener of the submenu.
    m_menuActions[modelmenu::ExportModel]->setMenu(m_exportMenu);
}

void ModelInfoTableView::setRowTexts()
{
    // Walks every entry of both menus, so it may run only after both init functions; before that
    // some pointers would not be set.
    for (int e = 0; e < modelmenu::EntryCount; ++e) {
        const QString text = rowText(static_cast<Entry>(e));
        m_menuRows[e]->setMenuText(text);
        // The action's text too: its change makes the menu measure the row
        // again.
        m_menuActions[e]->setText(text);
    }
    m_menuRows[modelmenu::ContinueScan]->setTipContent(
        tr("继续扫描"),
        tr("仅原始模型支持继续扫描，导入的点云、网格、贴图模型均不支持\n\n"
           "注意：需连接同一台三维扫描仪且中间未进行设备标定，否则无法进行继续扫描"),
        QString(), 350, 0, -350, 1);
}

// ---- opening

modelmenu::Facts ModelInfoTableView::menuFacts(const std::shared_ptr<nl::ProjectNode>& node) const
{
    modelmenu::Facts f;
    f.hasNode = node != nullptr;
    // Without a node every other fact keeps its default value.
    if (!node) {
        return f;
    }
    f.nodeType = node->type();
    f.tableMode = m_mode;
    f.keyframeEditable = isKeyframeEditable(node);
    f.scannerConnected = m_scannerConnected;
    // Only a scan sub-project has a scan step; for other nodes the default stands.
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        f.scanStep = scan->scanStep();
    }
    NaloProjectManager* manager = appctx::currentProjectManager();
    f.undoAvailable = manager != nullptr && manager->canUndoOrRedo();
    NaloDocument* document = nullptr;
    // The table's own model is asked first when it is a ModelInfoModel. The project manager is the
    // fallback for other models, and without either the document counts as not open.
    if (auto* models = qobject_cast<ModelInfoModel*>(model())) {
        document = models->openDocument(node);
    } else if (manager != nullptr) {
        document = manager->findDocument(node);
    }
    f.documentOpen = document != nullptr;
    // qobject_cast accepts null, so a document that is not open simply leaves the scan facts at
    // their defaults.
    if (auto* scanDocument = qobject_cast<ScanDocument*>(document)) {
        f.scanDocument = true;
        f.originCloud = scanDocument->hasOriginPointCloud();
    }
    f.colourScan = document != nullptr && document->isColorModel();
    if (CameraManager* camera = appctx::cameraManager()) {
        f.cameraScanMode = camera->scanMode();
    }
    std::string text;
    // Whether the property could be read is kept apart from its value, since an empty mode alone
    // would not tell a failed read from an empty entry. After a failure the value is cleared.
    f.projectModeRead = node->getProperty(nl::PropertyId::ProjectMode, text) == 0;
    f.projectMode = f.projectModeRead ? text : std::string();
    if (auto models = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        // The string still holds the project mode from above, so it is copied only after a
        // successful read; otherwise that mode could pass for a texture file.
        if (node->getProperty(nl::PropertyId::TextureFile, text) == 0) {
            f.textureFile = text;
        }
        f.pointCloudFile = models->hasPointCloudFile();
        f.meshFile = models->hasMeshFile();
    }
    return f;
}

// Applies the decided state to every entry, export submenu included. Action and row widget are set
// together, so that neither stays visible or enabled without the other.
void ModelInfoTableView::applyMenuState(const modelmenu::State& state)
{
    for (int e = 0; e < modelmenu::EntryCount; ++e) {
        const modelmenu::EntryState& s = state.entries[e];
        m_menuActions[e]->setVisible(s.visible);
        m_menuRows[e]->setVisible(s.visible);
        m_menuActions[e]->setEnabled(s.enabled);
        m_menuRows[e]->setMenuEnabled(s.enabled);
    }
}

bool ModelInfoTableView::prepareContextMenu(const QModelIndex& index)
{
    const std::shared_ptr<nl::ProjectNode> node = index.isValid() ? nodeOfRow(index.row()) : nullptr;
    // On failure the stored index and the states of the last opening stay as they were, and the
    // caller must not show the menu.
    if (!node) {
        return false;
    }
    // Stored before the menu runs, because every command slot finds its row through this index.
    // The facts are gathered anew at each opening, so the states follow the current document and
    // scanner.
    m_menuIndex = index;
    applyMenuState(modelmenu::menuState(menuFacts(node)));
    return true;
}

void ModelInfoTableView::slotItemMoreBtnClicked(const QModelIndex& index)
{
    if (prepareContextMenu(index)) {
        m_menu->exec(QCursor::pos());
    }
}

// ---- hover looks

bool ModelInfoTableView::eventFilter(QObject* watched, QEvent* event)
{
    // The export row keeps its highlighted look for as long as its submenu is open, even though
    // the pointer has moved off it; hiding the submenu puts the plain look back.
    if (watched == m_exportMenu && event->type() == QEvent::Show) {
        m_menuRows[modelmenu::ExportModel]->setStyleSheet(QString::fromLatin1(kExportRowOpenStyle));
    } else if (watched == m_exportMenu && event->type() == QEvent::Hide) {
        m_menuRows[modelmenu::ExportModel]->setStyleSheet(QString::fromLatin1(kExportRowClosedStyle));
    } else if ((watched == m_menu || watched == m_exportMenu) && event->type() == QEvent::MouseMove) {
        auto* menu = static_cast<QMenu*>(watched);
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        // Action geometry is relative to the menu that holds the action, so only the watched
        // menu's share of the entries is tested against the pointer position.
        const int first = menu == m_menu ? 0 : modelmenu::MenuRowCount;
        const int last = menu == m_menu ? modelmenu::MenuRowCount : modelmenu::EntryCount;
        for (int e = first; e < last; ++e) {
            if (menu->actionGeometry(m_menuActions[e]).contains(pos)) {
                m_menuRows[e]->enterHover();
            } else {
                m_menuRows[e]->leaveHover();
            }
        }
    }
    // The filter only adds the looks; the menus still get their events through the base class.
    return QTableView::eventFilter(watched, event);
}

// ---- entries

bool ModelInfoTableView::menuRecord(nlPrj::ModelInfo& record) const
{
    if (!m_menuIndex.isValid()) {
        return false;
    }
    // Filled before the node check, so the record may be overwritten even when the result is
    // false. Callers use it only on true.
    record = m_menuIndex.sibling(m_menuIndex.row(), 0).data(Qt::UserRole).value<nlPrj::ModelInfo>();
    // A row without a node counts as no record, so the slots below never send a null node.
    return record.node != nullptr;
}

void ModelInfoTableView::slotMenuExportAllClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        // Like the other export slots, this only names the row; the export itself is up to the
        // receiver of the signal.
        emit sigExportAll(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuExportPointCloudClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        emit sigExportPointClound(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuExportMeshClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        emit sigExportMesh(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuExportTextureClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        emit sigExportTexture(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuRedoClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        emit sigRedoAct(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuFrameClicked()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        // Selecting comes before the signal, so its receivers run after the table has moved to
        // this row.
        selectNode(std::static_pointer_cast<nl::ProjectNode>(r.node));
        emit sigFrameBtnClicked(r.node);
    }
}

void ModelInfoTableView::slotMenuGoOnScanClicked()
{
    nlPrj::ModelInfo r;
    if (!menuRecord(r)) {
        return;
    }
    // Continuing always needs the scanner, whichever way it is asked for.
    if (!scannerReady()) {
        warnScannerNotConnected();
        return;
    }
    // Reached only past the scanner check, so a refused request leaves the batch selection alone.
    // The call comes before the signal, so receivers see the table after it.
    if (m_mode == nlPrj::BatchProcessingMode) {
        slotAllModelItemSelected(false);
    }
    emit sigGoOnAct(r.guid, r.node);
}

void ModelInfoTableView::slotMenuRenameClicked()
{
    if (m_menuIndex.isValid()) {
        // The editor must open on the name cell, whichever column the menu was opened from.
        edit(m_menuIndex.sibling(m_menuIndex.row(), modeltable::NameColumn));
    }
}

void ModelInfoTableView::slotMenuDeleteClicked()
{
    // The orders of the other checked rows close up when the row really
    // goes (slotModelDataRemoved), so a deletion the user declines leaves
    // them as they are.
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        emit sigDeleteAct(r.guid, r.node);
    }
}

void ModelInfoTableView::slotMenuMoveGlobalMarker()
{
    nlPrj::ModelInfo r;
    if (menuRecord(r)) {
        // Sends the node alone, without the guid that the export and delete signals carry.
        emit sigMoveGlobalMarker(r.node);
    }
}
