/*
 * Shows the global-marker sets as a table and turns clicks, menu choices and finished renames into
 * signals or model edits. The delegate reports clicks with their index: the delete column emits a
 * deletion signal at once, and the "more" column prepares the row menu and runs it. Menu commands
 * work on the index that prepareMenu() stored, and read guid and node from the record the model
 * keeps in column 0. initColumns() has to run after the model is set, because it also makes the
 * connection that announces a new current row. A rename passes acceptNewName() before it is
 * written to the model.
 */
#include "GlobalMarkerInfoTableView.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "GlobalMarkerInfo.h"
#include "GlobalMarkerInfoDelegate.h"
#include "GlobalMarkerRules.h"
#include "ModelTableRules.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QMenuWidget.h"

#include <QAbstractItemModel>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>

#include <string>

namespace {

constexpr int kMarkerRowHeight = 60;
constexpr int kMarkerNameColumn = 2;
constexpr int kMarkerDeleteColumn = 3;
constexpr int kMarkerMoreColumn = 4;
// The model's columns beyond the six the table shows (kind and guid).
constexpr int kMarkerShownColumns = 6;

const char* const kMarkerMenuStyle =
    "QMenu {border-radius:8px; background-color: #555555; font-style: normal; font-size:18px;}";

// Object names of the menu rows, indexed by MenuRow. This array, kMarkerRowTexts and the command
// table in initMenu() must keep the order of that enum.
const char* const kMarkerRowNames[GlobalMarkerInfoTableView::MenuRowCount] = {
    "menuExportFramework", "menuUseFramework", "menuGoOnMarkerScan", "menuRenameMarker", "menuDeleteMarker"};

// Only marked for translation here. The lookup happens through tr() in initMenu() and
// retranslate(), so a language change can fetch the texts again.
const char* const kMarkerRowTexts[GlobalMarkerInfoTableView::MenuRowCount] = {
    QT_TRANSLATE_NOOP("GlobalMarkerInfoTableView", "导出框架点文件"),
    QT_TRANSLATE_NOOP("GlobalMarkerInfoTableView", "使用框架点扫描"),
    QT_TRANSLATE_NOOP("GlobalMarkerInfoTableView", "全局标记点继续扫描"),
    QT_TRANSLATE_NOOP("GlobalMarkerInfoTableView", "重命名"),
    QT_TRANSLATE_NOOP("GlobalMarkerInfoTableView", "删除"),
};

// The record hangs on column 0 under Qt::UserRole, so a click in whichever column first goes to
// that sibling of its row. An invalid index gives a default-constructed record, not an error.
nlPrj::GlobalMarkerInfo markerRecordOf(const QModelIndex& index)
{
    return index.isValid() ? index.sibling(index.row(), 0).data(Qt::UserRole).value<nlPrj::GlobalMarkerInfo>()
                           : nlPrj::GlobalMarkerInfo();
}

} // namespace

GlobalMarkerInfoTableView::GlobalMarkerInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("globalMarkerInfoTableView"));
    // Registration by name lets the record type travel through queued connections.
    qRegisterMetaType<nlPrj::GlobalMarkerInfo>("nlPrj::GlobalMarkerInfo");
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kMarkerRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    // No click or key opens an editor by itself. A rename starts only from the explicit edit()
    // call in slotMenuRenameClicked(), which edit triggers do not block.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new GlobalMarkerInfoDelegate(this);
    setItemDelegate(m_delegate);
    connect(m_delegate, &GlobalMarkerInfoDelegate::sigClicked, this, &GlobalMarkerInfoTableView::slotItemClicked);
    connect(m_delegate, &GlobalMarkerInfoDelegate::sigDoubleClicked, this,
            &GlobalMarkerInfoTableView::slotItemDoubleClicked);
    connect(m_delegate, &GlobalMarkerInfoDelegate::sigEidtedFinish, this,
            &GlobalMarkerInfoTableView::slotItemEditerFinsih);
    // initMenu() has to come first, since retranslate() writes to the rows and actions it creates.
    initMenu();
    retranslate();
}

GlobalMarkerInfoTableView::~GlobalMarkerInfoTableView() = default;

void GlobalMarkerInfoTableView::initMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("startProjectItemMenu"));
    m_menu->setStyleSheet(QString::fromLatin1(kMarkerMenuStyle));
    m_menu->setWindowFlags(m_menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_menu->setAttribute(Qt::WA_TranslucentBackground);
    // The hover look is driven from eventFilter(), which needs the menu's mouse moves.
    m_menu->installEventFilter(this);
    using Slot = void (GlobalMarkerInfoTableView::*)();
    // Indexed by MenuRow like the name and text arrays; a swapped entry would run the wrong
    // command for a row.
    const Slot commands[MenuRowCount] = {
        &GlobalMarkerInfoTableView::slotMenuExportFrameworkClicked, &GlobalMarkerInfoTableView::slotMenuUseFrameworkClicked,
        &GlobalMarkerInfoTableView::slotMenuGoOnScanClicked, &GlobalMarkerInfoTableView::slotMenuRenameClicked,
        &GlobalMarkerInfoTableView::slotMenuDeleteClicked};
    for (int r = 0; r < MenuRowCount; ++r) {
        auto* row = new QMenuWidget(QString::fromLatin1(kMarkerRowNames[r]), tr(kMarkerRowTexts[r]), QString(), m_menu, false,
                                    false, false, false, false, r == GoOnScan);
        auto* action = new QWidgetAction(m_menu);
        // The action takes ownership of the row widget and the menu owns the action, so neither is
        // deleted by hand.
        action->setDefaultWidget(row);
        m_menu->addAction(action);
        // Separators stand between rows only: five rows get four.
        if (r < MenuRowCount - 1) {
            m_menu->addSeparator();
        }
        m_rows[r] = row;
        m_actions[r] = action;
        connect(action, &QAction::triggered, this, commands[r]);
    }
}

void GlobalMarkerInfoTableView::initColumns()
{
    // Without a model the header has no sections to size, so an early call does nothing and has to
    // be repeated once the model is set.
    if (model() == nullptr) {
        return;
    }
    QHeaderView* header = horizontalHeader();
    // The style's own minimum section size could otherwise widen the 16-pixel edge columns.
    header->setMinimumSectionSize(1);
    // The fixed columns take 16 + 32 + 48 + 40 + 16 = 152 pixels and the name column stretches
    // over the rest, so a viewport 400 pixels wide leaves 248 for the name.
    const struct
    {
        int column;
        int width;
    } widths[] = {{0, 16}, {1, 32}, {kMarkerDeleteColumn, 48}, {kMarkerMoreColumn, 40}, {5, 16}};
    for (const auto& w : widths) {
        setColumnWidth(w.column, w.width);
        header->setSectionResizeMode(w.column, QHeaderView::Fixed);
    }
    header->setSectionResizeMode(kMarkerNameColumn, QHeaderView::Stretch);
    for (int column = kMarkerShownColumns; column < model()->columnCount(); ++column) {
        setColumnHidden(column, true);
    }
    // The selection model exists only once a model is set. The flag keeps a repeated call from
    // connecting twice, which would announce each change of row twice.
    if (!m_initialised && selectionModel() != nullptr) {
        m_initialised = true;
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                &GlobalMarkerInfoTableView::slotCurrentChange);
    }
}

void GlobalMarkerInfoTableView::retranslate()
{
    for (int r = 0; r < MenuRowCount; ++r) {
        const QString text = tr(kMarkerRowTexts[r]);
        m_rows[r]->setMenuText(text);
        m_actions[r]->setText(text);
    }
    // The tip holds translated text of its own, so it is set again along with the row texts.
    m_rows[GoOnScan]->setTipContent(tr("全局标记点继续扫描"), tr("全局标记点续扫提示"), QString(), 350, 0, -350, 1);
}

void GlobalMarkerInfoTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QTableView::changeEvent(event);
}

bool GlobalMarkerInfoTableView::eventFilter(QObject* watched, QEvent* event)
{
    // Checking the event type first is what makes the cast to QMouseEvent valid. Rows not under
    // the pointer are told to leave hover on every move, so at most one stays lit, and none while
    // the pointer is on a separator.
    if (watched == m_menu && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->pos();
        for (int r = 0; r < MenuRowCount; ++r) {
            if (m_menu->actionGeometry(m_actions[r]).contains(pos)) {
                m_rows[r]->enterHover();
            } else {
                m_rows[r]->leaveHover();
            }
        }
    }
    // The event goes on to the menu, which still needs the mouse moves for its own handling.
    return QTableView::eventFilter(watched, event);
}

// ---- rows

std::shared_ptr<nl::ProjectNode> GlobalMarkerInfoTableView::nodeOfRow(int row) const
{
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return nullptr;
    }
    // The record carries the node as a shared_ptr<void>. The cast relies on the model storing a
    // nl::ProjectNode there.
    return std::static_pointer_cast<nl::ProjectNode>(markerRecordOf(model()->index(row, 0)).node);
}

// An invalid index still emits, with the contents of a default record, so receivers have to cope
// with having no current set.
void GlobalMarkerInfoTableView::emitCurrent(const QModelIndex& index)
{
    const nlPrj::GlobalMarkerInfo record = markerRecordOf(index);
    emit sigCurrentChanged(record.guid, record.node);
}

void GlobalMarkerInfoTableView::slotCurrentChange(const QModelIndex& current, const QModelIndex&)
{
    emitCurrent(current);
}

void GlobalMarkerInfoTableView::selectNode(const std::shared_ptr<nl::ProjectNode>& node)
{
    if (model() == nullptr || !node) {
        return;
    }
    for (int row = 0; row < model()->rowCount(); ++row) {
        // Nodes are compared by pointer, so another object describing the same set does not match.
        // If no row matches, the selection stays as it is.
        if (nodeOfRow(row) == node) {
            // Selecting a row that is already current need not change the current index, and then
            // currentChanged stays silent; the row is therefore announced directly.
            if (currentIndex().isValid() && currentIndex().row() == row) {
                emitCurrent(currentIndex());
            }
            selectRow(row);
            return;
        }
    }
}

void GlobalMarkerInfoTableView::selectRowOrNotify(int row)
{
    // A different row is announced indirectly: selectRow() moves the current index and
    // slotCurrentChange() emits. That path needs the connection made in initColumns().
    if (!currentIndex().isValid() || currentIndex().row() != row) {
        selectRow(row);
    } else {
        emitCurrent(currentIndex());
    }
}

// ---- clicks and the row menu

void GlobalMarkerInfoTableView::slotItemClicked(const QModelIndex& index, const QPoint&, const QRect&)
{
    if (!index.isValid()) {
        return;
    }
    // Nothing is removed here. The row stays until the receiver of the signal takes the set out of
    // the model.
    if (index.column() == kMarkerDeleteColumn) {
        const nlPrj::GlobalMarkerInfo record = markerRecordOf(index);
        emit sigItemDeleted(record.guid, record.node);
    } else if (index.column() == kMarkerMoreColumn) {
        // The index and the enabled states must be in place before exec(), which blocks until the
        // menu closes. The model can change while it is open, which is why m_menuIndex is a
        // persistent index.
        prepareMenu(index);
        m_menu->exec(QCursor::pos());
    }
}

void GlobalMarkerInfoTableView::slotItemDoubleClicked(const QModelIndex&)
{
}

void GlobalMarkerInfoTableView::prepareMenu(const QModelIndex& index)
{
    m_menuIndex = index;
    CameraManager* camera = appctx::cameraManager();
    const bool connected = camera != nullptr && camera->isConnected(0);
    // Without a camera manager the series is 0, and connected is already false, so both
    // scanner-bound commands end up disabled.
    const int series =
        camera != nullptr ? NaloScanGlobal::deviceSeriesFromSerial(QString::fromStdString(camera->getConnectedSerial(0)))
                          : 0;
    std::string source;
    const std::shared_ptr<nl::ProjectNode> node = std::static_pointer_cast<nl::ProjectNode>(markerRecordOf(index).node);
    // getProperty() reports success with 0. After a failure whatever it left in the string is
    // dropped, so it cannot be taken for a source.
    if (!node || node->getProperty(nl::PropertyId::SourceType, source) != 0) {
        source.clear();
    }
    const globalmarker::MenuState state = globalmarker::menuState(connected, series, NaloUtil::toInt(source));
    // In MenuRow order: export, rename and delete stay enabled whatever the scanner state.
    const bool enabled[MenuRowCount] = {true, state.useFramework, state.goOnScan, true, true};
    for (int r = 0; r < MenuRowCount; ++r) {
        // The action and its row widget each hold an enabled state, so both are set to keep them
        // in step.
        m_actions[r]->setEnabled(enabled[r]);
        m_rows[r]->setMenuEnabled(enabled[r]);
    }
}

bool GlobalMarkerInfoTableView::menuRecord(QString& guid, std::shared_ptr<void>& node) const
{
    // If the row was removed while the menu was open, the persistent index is invalid: the command
    // is dropped and guid and node stay untouched.
    if (!m_menuIndex.isValid()) {
        return false;
    }
    const nlPrj::GlobalMarkerInfo record = markerRecordOf(m_menuIndex);
    guid = record.guid;
    node = record.node;
    return true;
}

void GlobalMarkerInfoTableView::slotMenuExportFrameworkClicked()
{
    QString guid;
    std::shared_ptr<void> node;
    if (menuRecord(guid, node)) {
        emit sigExportTriggered(guid, node);
    }
}

void GlobalMarkerInfoTableView::slotMenuUseFrameworkClicked()
{
    QString guid;
    std::shared_ptr<void> node;
    if (menuRecord(guid, node)) {
        emit sigUseFrameworkScanTriggered(guid, node);
    }
}

void GlobalMarkerInfoTableView::slotMenuGoOnScanClicked()
{
    QString guid;
    std::shared_ptr<void> node;
    if (menuRecord(guid, node)) {
        emit sigGoOnScanTriggered(guid, node);
    }
}

void GlobalMarkerInfoTableView::slotMenuDeleteClicked()
{
    QString guid;
    std::shared_ptr<void> node;
    if (menuRecord(guid, node)) {
        // The same signal as the delete column sends, so both ways of deleting reach the same
        // receivers.
        emit sigItemDeleted(guid, node);
    }
}

void GlobalMarkerInfoTableView::slotMenuRenameClicked()
{
    if (m_menuIndex.isValid()) {
        // Opens the editor on the name cell. The result comes back later through the delegate's
        // sigEidtedFinish and is checked in slotItemEditerFinsih().
        edit(m_menuIndex.sibling(m_menuIndex.row(), kMarkerNameColumn));
    }
}

// ---- rename

void GlobalMarkerInfoTableView::slotItemEditerFinsih(const QModelIndex& index, const QString& name)
{
    if (!index.isValid() || index.column() != kMarkerNameColumn) {
        return;
    }
    // The old name is read from the model, which still holds it, as the new one is written only
    // after acceptance. A refused name leaves the row unchanged.
    if (acceptNewName(index.data(Qt::DisplayRole).toString(), name)) {
        model()->setData(index, name, Qt::DisplayRole);
    }
}

bool GlobalMarkerInfoTableView::acceptNewName(const QString& oldName, const QString& newName)
{
    // The list covers every row, including the one being renamed. Without a model it stays empty.
    QStringList names;
    for (int row = 0; model() != nullptr && row < model()->rowCount(); ++row) {
        names << model()->index(row, kMarkerNameColumn).data(Qt::DisplayRole).toString();
    }
    // Drop ends the rename silently; only Duplicate goes on to the dialog below.
    switch (modeltable::checkRename(oldName, newName, names)) {
    case modeltable::RenameDecision::Drop:
        return false;
    case modeltable::RenameDecision::Accept:
        return true;
    case modeltable::RenameDecision::Duplicate:
        break;
    }
    // exec() below runs an event loop, so another finished edit can arrive while the dialog is
    // open. It is refused without stacking a second dialog.
    if (m_duplicateDialog) {
        return false;
    }
    auto* dialog = new CommonDialog(0, 3, tr("错误提示"), tr("名称重复"), QString(), tr("确定"), QString(), nullptr);
    dialog->setObjectName(QStringLiteral("duplicateMarkerNameDialog"));
    dialog->setCloseBtnVisible(false);
    dialog->setWindowFlag(Qt::Window, true);
    // A QPointer, so it turns null when the dialog is deleted; that reopens the guard above for
    // the next duplicate.
    m_duplicateDialog = dialog;
    if (m_viewInput) {
        m_viewInput(false);
    }
    // The table may be destroyed while exec() runs, so no member is touched afterwards until this
    // pointer has been checked.
    const QPointer<GlobalMarkerInfoTableView> self(this);
    dialog->exec();
    delete dialog;
    if (self) {
        // View input comes back 100 ms after the dialog has closed, not at once. With this as the
        // timer's context, the call is dropped if the table goes away before then.
        QTimer::singleShot(100, this, [this] {
            if (m_viewInput) {
                m_viewInput(true);
            }
        });
    }
    return false;
}
