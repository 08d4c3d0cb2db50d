// The view container's context menu (a right click on the view) and its
// small view menu of menu rows.
#include "ASGLWidgetContainer.h"

#include "AppContext.h"
#include "ASGLWidget.h"
#include "ASGLWidgetContainerRegistry.h"
#include "IViewContainerHost.h"
#include "LanguageMgr.h"
#include "LogRecord.h"
#include "StartMenuItem.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>

namespace {

// One host pointer serves all containers of the process. Handing out a reference lets setHost()
// write the same variable that the readers test; it starts as null and nothing here deletes what
// it points to.
IViewContainerHost*& containerHost()
{
    static IViewContainerHost* host = nullptr;
    return host;
}

QAction* mainAction(int id)
{
    return appctx::mainAction(id);
}

// A missing action counts as disabled, so callers need no null test of their own.
bool mainActionEnabled(int id)
{
    QAction* action = mainAction(id);
    return action != nullptr && action->isEnabled();
}

// Meant for a menu that is not open yet, since setWindowFlags() hides a widget that is showing.
// The translucent background relies on the frameless flag on some platforms, so the two belong
// together.
void styleMenu(QMenu* menu)
{
    menu->setObjectName(QStringLiteral("rightclickmenu"));
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
}

// A menu entry that re-emits the main-window action's triggered signal (or
// calls its trigger when callTrigger), enabled as that action; without the
// action the entry is disabled and does nothing.
QAction* addMirror(QMenu* menu, const QString& text, int id, bool callTrigger, const QKeySequence& shortcut)
{
    QAction* entry = menu->addAction(text);
    // The lambda below keeps this guarded pointer, because the action may be destroyed while the
    // entry still exists; the click is then ignored.
    QPointer<QAction> target = mainAction(id);
    // This is a snapshot taken when the menu is built; a later change of the action does not reach
    // the entry.
    entry->setEnabled(target != nullptr && target->isEnabled());
    if (!shortcut.isEmpty()) {
        entry->setShortcut(shortcut);
        entry->setShortcutVisibleInContextMenu(true);
    }
    QObject::connect(entry, &QAction::triggered, entry, [target, callTrigger](bool checked) {
        if (target == nullptr) {
            return;
        }
        // trigger() toggles a checkable action and does nothing on a disabled one. Emitting the
        // signal runs the connected slots alone, leaving the action's checked state as it was, and
        // passes on the entry's own checked flag.
        if (callTrigger) {
            target->trigger();
        } else {
            emit target->triggered(checked);
        }
    });
    return entry;
}

constexpr int kViewMenuWidthEnglish = 230;
constexpr int kViewMenuWidth = 138;

// The index ties this table to the enabled[] flags and the row list in buildViewMenu(), so a new
// text needs a flag and a higher loop bound there. The texts are only marked here and go through
// tr() at use, which lets retranslateViewMenu() fetch them again.
const char* const kViewMenuTexts[] = {
    QT_TRANSLATE_NOOP("ASGLWidgetContainer", "初始姿态"),     QT_TRANSLATE_NOOP("ASGLWidgetContainer", "隐藏"),
    QT_TRANSLATE_NOOP("ASGLWidgetContainer", "定位模型中心"), QT_TRANSLATE_NOOP("ASGLWidgetContainer", "重置定位中心"),
    QT_TRANSLATE_NOOP("ASGLWidgetContainer", "撤销所有编辑"), QT_TRANSLATE_NOOP("ASGLWidgetContainer", "删除")};

int viewMenuWidth()
{
    return LanguageMgr::currentLanguage() == QLatin1String("en_US") ? kViewMenuWidthEnglish : kViewMenuWidth;
}

} // namespace

// Replaces the host for every container at once; null detaches it, after which the host calls
// below are skipped.
void ASGLWidgetContainer::setHost(IViewContainerHost* host)
{
    containerHost() = host;
}

int ASGLWidgetContainer::sidePanelWidth() const
{
    IViewContainerHost* host = containerHost();
    return host != nullptr ? host->sidePanelWidth() : 0;
}

// Each call returns a new menu that the caller has to dispose of; otherwise it lives as long as
// the container. Entry states are copied from the main actions and the host while building, and a
// last pass can switch everything off.
QMenu* ASGLWidgetContainer::buildContextMenu()
{
    IViewContainerHost* host = containerHost();
    if (host != nullptr) {
        // Runs before the facts are read and before the render-mode entries copy the checked
        // states, so both see what the refresh leaves behind.
        host->refreshDisplayModeActions();
    }
    viewrules::ContextMenuFacts facts;
    if (host != nullptr) {
        facts = host->contextMenuFacts();
    }
    // Set after the host's facts are copied in, so the container's own scan state wins. Without a
    // host the other facts keep their defaults.
    facts.scanState = containerScanState();
    const viewrules::ContextMenuEnables enables = viewrules::contextMenuEnables(facts);

    auto* menu = new QMenu(this);
    styleMenu(menu);

    // This entry must stay first and must not be disabled for a reason of its own:
    // contextMenuEvent() reads the first entry's enabled state to learn whether the whole menu was
    // switched off.
    QAction* fit = menu->addAction(tr("缩放至视图大小"));
    fit->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    fit->setShortcutVisibleInContextMenu(true);
    connect(fit, &QAction::triggered, this, [this] { recoveryView(); });
    addMirror(menu, tr("初始姿态"), 301, false, QKeySequence());
    menu->addSeparator();
    addMirror(menu, tr("撤销"), 201, false, QKeySequence(QStringLiteral("Ctrl+Z")));
    addMirror(menu, tr("重做"), 202, false, QKeySequence(QStringLiteral("Ctrl+Y")));
    menu->addSeparator();
    if (enables.gridShown) {
        QAction* grid = addMirror(menu, tr("网格可见"), 309, true, QKeySequence());
        grid->setCheckable(true);
        QAction* gridAction = mainAction(309);
        // setChecked() emits toggled but not triggered, so copying the state does not fire the
        // mirrored action.
        grid->setChecked(gridAction != nullptr && gridAction->isChecked());
    }

    auto* renderMenu = new QMenu(tr("模型渲染模式"), menu);
    styleMenu(renderMenu);
    renderMenu->setEnabled(mainActionEnabled(313));
    auto* group = new QActionGroup(renderMenu);
    // The group only collects the entries' triggered signals into one; it is not exclusive, so it
    // leaves their check marks alone.
    group->setExclusive(false);
    const std::pair<const char*, int> modes[] = {
        {QT_TR_NOOP("面片渲染"), 314}, {QT_TR_NOOP("线框渲染"), 315}, {QT_TR_NOOP("面片线框渲染"), 319}};
    for (const auto& mode : modes) {
        QAction* entry = addMirror(renderMenu, tr(mode.first), mode.second, true, QKeySequence());
        entry->setIconVisibleInMenu(false);
        QAction* target = mainAction(mode.second);
        const bool checked = target != nullptr && target->isChecked();
        // Only a mode whose main action is checked becomes checkable, so the others carry no check
        // mark at all.
        entry->setCheckable(checked);
        entry->setChecked(checked);
        group->addAction(entry);
    }
    // addMirror() connected its lambda before the entry joined the group, and slots run in
    // connection order. The main action has therefore been triggered by the time the host is
    // called.
    connect(group, &QActionGroup::triggered, this, [] {
        if (IViewContainerHost* h = containerHost()) {
            h->setDisplayModeFromActions();
        }
    });
    menu->addMenu(renderMenu);
    menu->addSeparator();

    addMirror(menu, tr("全选"), 209, false, QKeySequence(QStringLiteral("Ctrl+A")));
    addMirror(menu, tr("连通域选择"), 213, true, QKeySequence(QStringLiteral("B")));
    addMirror(menu, tr("反选"), 210, false, QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    menu->addSeparator();
    addMirror(menu, tr("删除所选内容"), 211, false, QKeySequence(Qt::Key_Backspace));
    menu->addSeparator();
    // Two separate decisions: whether the entry exists at all, and whether it can be clicked.
    if (enables.keyFrameAdded) {
        QAction* keyFrame = menu->addAction(tr("关键帧编辑"));
        keyFrame->setEnabled(enables.keyFrameEnabled);
        connect(keyFrame, &QAction::triggered, this, [] {
            // The host is looked up at the click rather than captured, so one replaced while the
            // menu is open is respected.
            if (IViewContainerHost* h = containerHost()) {
                h->triggerCurrentFrameBtn();
            }
        });
    }
    QAction* goOn = menu->addAction(tr("继续扫描"));
    goOn->setEnabled(enables.continueScan);
    connect(goOn, &QAction::triggered, this, [] {
        if (IViewContainerHost* h = containerHost()) {
            h->goOnScanCurrent();
        }
    });

    // Comes last so that it overrides every state set above. The submenu's entries need their own
    // loop, since menu->actions() holds only the submenu's title action.
    if (!enables.allEnabled) {
        for (QAction* entry : menu->actions()) {
            entry->setEnabled(false);
        }
        for (QAction* entry : renderMenu->actions()) {
            entry->setEnabled(false);
        }
        renderMenu->setEnabled(false);
    }
    return menu;
}

void ASGLWidgetContainer::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_contextMenuEnabled) {
        return;
    }
    QMenu* menu = buildContextMenu();
    // Without a current model the main window's render-mode action is off
    // while the menu is open; it gets its own state back afterwards, since
    // nothing else would turn it on again.
    QPointer<QAction> renderModes = mainAction(313);
    // Read before the action is turned off below, as this is the value to restore.
    const bool renderModesEnabled = renderModes != nullptr && renderModes->isEnabled();
    const bool allEnabled = menu->actions().isEmpty() || menu->actions().first()->isEnabled();
    if (!allEnabled && renderModes != nullptr) {
        renderModes->setEnabled(false);
    }

    // exec() runs a nested event loop in which the menu may be destroyed; the guard is then null
    // and the deletion is skipped.
    QPointer<QMenu> guard(menu);
    menu->exec(event->globalPos());
    if (guard != nullptr) {
        // Every opening builds a new menu; the closed one goes.
        guard->deleteLater();
    }
    // Same condition as before exec(), so an action that was not turned off here is not written
    // to.
    if (!allEnabled && renderModes != nullptr) {
        renderModes->setEnabled(renderModesEnabled);
    }

    // The view saw the right press but the menu took the release; give it
    // one so that its camera handler does not keep a pressed right button.
    if (m_glWidget != nullptr) {
        // The buttons argument is Qt::NoButton because it describes the state after the release.
        // sendEvent() delivers at once, so an event on the stack is enough.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(400, 400), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_glWidget, &release);
    }
}

// ---- view menu ----

void ASGLWidgetContainer::buildViewMenu()
{
    m_viewMenu = new QMenu(this);
    m_viewMenu->setObjectName(QStringLiteral("asglWidgetMenu"));
    // Lets eventFilter() see mouse moves over the menu and pass them to highlightViewMenuRow().
    m_viewMenu->installEventFilter(this);
    m_viewMenu->setWindowFlags(m_viewMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_viewMenu->setAttribute(Qt::WA_TranslucentBackground);
    const int width = viewMenuWidth();
    m_viewMenu->setFixedWidth(width);
    // By row index: rows 0, 2 and 3 start enabled, rows 1, 4 and 5 disabled.
    const bool enabled[] = {true, false, true, true, false, false};
    for (int i = 0; i < 6; ++i) {
        // Created without a parent, because setDefaultWidget() hands the row to the action, which
        // in turn belongs to the menu.
        auto* row = new StartMenuItem(tr(kViewMenuTexts[i]), true, nullptr);
        row->setFixedWidth(width);
        auto* action = new QWidgetAction(m_viewMenu);
        action->setDefaultWidget(row);
        m_viewMenu->addAction(action);
        // Both lists grow together, so the same index names an action and its row; the hover and
        // retranslation code depends on that.
        m_viewMenuActions.append(action);
        m_viewMenuRows.append(row);
        // The row widget and its action each keep an enabled state, so both are set.
        row->setItemEnabled(enabled[i]);
        action->setEnabled(enabled[i]);
        // What the rows do is left to whoever shows the menu.
        connect(action, &QAction::triggered, this, [] {});
    }
    m_viewMenu->addSeparator();
}

// Does nothing before the menu is built. The width is computed again as well, since it depends on
// the language: 230 for en_US, 138 for any other.
void ASGLWidgetContainer::retranslateViewMenu()
{
    if (m_viewMenu == nullptr) {
        return;
    }
    const int width = viewMenuWidth();
    m_viewMenu->setFixedWidth(width);
    for (int i = m_viewMenuRows.size() - 1; i >= 0; --i) {
        m_viewMenuRows[i]->setText(tr(kViewMenuTexts[i]));
        m_viewMenuRows[i]->setFixedWidth(width);
    }
}

// The position is in the menu's coordinates, like actionGeometry(). Each call updates all rows, so
// the row the mouse has left loses its highlight without anyone remembering which it was.
void ASGLWidgetContainer::highlightViewMenuRow(const QPoint& pos)
{
    for (int i = 0; i < m_viewMenuActions.size() && i < m_viewMenuRows.size(); ++i) {
        if (m_viewMenu->actionGeometry(m_viewMenuActions[i]).contains(pos)) {
            m_viewMenuRows[i]->hoverEnter();
        } else {
            m_viewMenuRows[i]->hoverLeave();
        }
    }
}
