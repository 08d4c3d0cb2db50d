// The context menu of a view container: the enable table, one opening by a
// right click, and what it leaves behind.
#include "ContainerFixture.h"

#include "ASGLWidget.h"

#include "IViewContainerHost.h"
#include "AppContext.h"
#include "NlSkin.h"
#include "ViewContainerRules.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using viewrules::ContextMenuFacts;

namespace {

// One line of the enable table: the facts go in and the four flags are the expected results.
// keyFrameAdded has no column because it is true in every row; its false case is checked after the
// loop.
struct Row
{
    const char* what;
    ContextMenuFacts facts;
    bool allEnabled;
    bool gridShown;
    bool keyFrameEnabled;
    bool continueScan;
};

// The baseline for which all four flags come out true. The other rows change one or two facts of
// it, so a flag that turns false can be traced to that change.
ContextMenuFacts scanModel()
{
    ContextMenuFacts f;
    f.currentModelIndex = 0;
    f.hasNode = true;
    f.nodeType = 2;
    f.isScanDocument = true;
    f.hasOriginCloud = true;
    f.scannerConnected = true;
    f.keyFrameAllowed = true;
    return f;
}

template <typename Fn>
ContextMenuFacts with(Fn change)
{
    ContextMenuFacts f = scanModel();
    change(f);
    return f;
}

TEST(ContextMenuEnableTable, FollowsModelScannerAndRenderer)
{
    // Losing the current model turns off allEnabled when idle, but not in scan state 2. The grid
    // goes in states 1 and 2 and is back in state 3, while key frames and continuing the scan stay
    // off in all three. For a colour model, continueScan depends on the scan mode: on in mode 4,
    // off in mode 1.
    const Row rows[] = {
        {"scan model, idle", scanModel(), true, true, true, true},
        {"no current model", with([](auto& f) { f.currentModelIndex = -1; }), false, true, true, true},
        {"preview", with([](auto& f) { f.scanState = 1; }), true, false, false, false},
        {"scanning, no model", with([](auto& f) { f.scanState = 2; f.currentModelIndex = -1; }), true, false, false,
         false},
        {"pause", with([](auto& f) { f.scanState = 3; }), true, true, false, false},
        {"colour model, scan mode 4", with([](auto& f) { f.isColorModel = true; f.cameraScanMode = 4; }), true, true,
         true, true},
        {"colour model, scan mode 1", with([](auto& f) { f.isColorModel = true; f.cameraScanMode = 1; }), true, true,
         true, false},
        {"scanner not connected", with([](auto& f) { f.scannerConnected = false; }), true, true, true, false},
        {"renderer shows frames", with([](auto& f) { f.rendererDataType = 4; }), true, true, false, false},
        {"mesh node type", with([](auto& f) { f.nodeType = 3; }), true, true, false, false},
        {"no origin cloud", with([](auto& f) { f.hasOriginCloud = false; }), true, true, false, false},
        {"not a scan document", with([](auto& f) { f.isScanDocument = false; }), true, true, false, false},
        {"no node", with([](auto& f) { f.hasNode = false; }), true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const viewrules::ContextMenuEnables e = viewrules::contextMenuEnables(row.facts);
        EXPECT_EQ(e.allEnabled, row.allEnabled);
        EXPECT_EQ(e.gridShown, row.gridShown);
        EXPECT_EQ(e.keyFrameEnabled, row.keyFrameEnabled);
        EXPECT_EQ(e.continueScan, row.continueScan);
        EXPECT_TRUE(e.keyFrameAdded);
    }
    ContextMenuFacts refused = scanModel();
    refused.keyFrameAllowed = false;
    EXPECT_FALSE(viewrules::contextMenuEnables(refused).keyFrameAdded);
}

// Answers from facts, which a test fills before the menu is built, and counts the calls that the
// menu entries make back.
class FakeHost : public IViewContainerHost
{
public:
    ContextMenuFacts facts;
    int keyFrames = 0;
    int goOns = 0;
    int displayModes = 0;
    int side = 0;

    ContextMenuFacts contextMenuFacts() const override { return facts; }
    void triggerCurrentFrameBtn() override { ++keyFrames; }
    void goOnScanCurrent() override { ++goOns; }
    void refreshDisplayModeActions() override {}
    void setDisplayModeFromActions() override { ++displayModes; }
    int sidePanelWidth() const override { return side; }
};

// Counts the right-button releases a widget receives.
class ReleaseCounter : public QObject
{
public:
    int rightReleases = 0;
    QPoint lastPos;
    // A right release counts only when no other button is still held. Returning false lets the
    // event go on to the widget, so counting does not change what it does.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton && mouse->buttons() == Qt::NoButton) {
                ++rightReleases;
                lastPos = mouse->pos();
            }
        }
        return false;
    }
};

class ContainerMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASGLWidgetContainer::setHost(&host);
        // The window owns the actions as their parent; the map only holds pointers. Of these ids
        // 309, 314, 315 and 319 are checkable, so that check marks in the menu can be compared
        // with their source.
        for (int id : {201, 202, 209, 210, 211, 213, 301, 309, 313, 314, 315, 319}) {
            auto* action = new QAction(&window);
            action->setCheckable(id == 309 || id >= 314);
            actions[id] = action;
        }
        // The map is searched at call time, so erasing an id in a test makes that action
        // unregistered while the QAction itself lives on with the window.
        appctx::setMainWindow(&window, [this](int id) {
            auto it = actions.find(id);
            return it != actions.end() ? it->second : nullptr;
        });
    }
    void TearDown() override
    {
        appctx::clearMainWindow(&window);
        ASGLWidgetContainer::setHost(nullptr);
    }

    // A submenu is found by the title of its menu as well as by the text of its action. The result
    // is null when nothing matches, which the preview test relies on.
    QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
            if (a->menu() != nullptr && a->menu()->title() == text) {
                return a;
            }
        }
        return nullptr;
    }

    // Right-clicks the container; while the menu is open, look runs on it.
    void rightClick(ASGLWidgetContainer& c, std::function<void(QMenu*)> look)
    {
        // Queued before the event is sent, because sendEvent does not return while the open menu
        // runs its own event loop; the timer fires inside that loop, and closing the menu ends it.
        // A failing ASSERT leaves only the lambda, not the test.
        QTimer::singleShot(0, [look] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            look(menu);
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), c.mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(&c, &event);
    }

    FakeHost host;
    QWidget window;
    std::map<int, QAction*> actions;
};

TEST_F(ContainerMenu, EntriesMirrorMainWindowActions)
{
    host.facts = scanModel();
    actions[202]->setEnabled(false);
    actions[309]->setChecked(true);
    actions[315]->setChecked(true);
    actions[319]->setEnabled(false);
    ASGLWidgetContainer c;
    // The test owns the returned menu. Declared after the container, it is deleted first, while
    // the container still exists.
    std::unique_ptr<QMenu> menu(c.buildContextMenu());
    EXPECT_EQ(menu->objectName(), QStringLiteral("rightclickmenu"));

    EXPECT_TRUE(entry(menu.get(), "撤销")->isEnabled());
    EXPECT_FALSE(entry(menu.get(), "重做")->isEnabled());
    EXPECT_TRUE(entry(menu.get(), "网格可见")->isChecked());
    EXPECT_EQ(entry(menu.get(), "全选")->shortcut(), QKeySequence("Ctrl+A"));

    QMenu* modes = entry(menu.get(), "模型渲染模式")->menu();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->parent(), menu.get());
    EXPECT_FALSE(entry(modes, "面片渲染")->isCheckable());
    EXPECT_TRUE(entry(modes, "线框渲染")->isChecked());
    EXPECT_FALSE(entry(modes, "面片线框渲染")->isEnabled());

    int undo = 0;
    QObject::connect(actions[201], &QAction::triggered, [&] { ++undo; });
    int grid = 0;
    QObject::connect(actions[309], &QAction::triggered, [&] { ++grid; });
    // The undo and grid entries must reach the main window's actions, and the other three are
    // counted at the host, each exactly once.
    entry(menu.get(), "撤销")->trigger();
    entry(menu.get(), "网格可见")->trigger();
    entry(modes, "线框渲染")->trigger();
    entry(menu.get(), "继续扫描")->trigger();
    entry(menu.get(), "关键帧编辑")->trigger();
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(grid, 1);
    EXPECT_EQ(host.displayModes, 1);
    EXPECT_EQ(host.goOns, 1);
    EXPECT_EQ(host.keyFrames, 1);
}

TEST_F(ContainerMenu, UnregisteredActionsAndPreview)
{
    host.facts = scanModel();
    host.facts.scanState = 1;
    // The scan state source is static, so it is taken back right after the menu is built; later
    // tests would otherwise still see state 1.
    ASGLWidgetContainer::setScanStateSource([] { return 1; });
    actions.erase(201);
    ASGLWidgetContainer c;
    std::unique_ptr<QMenu> menu(c.buildContextMenu());
    ASGLWidgetContainer::setScanStateSource(nullptr);
    EXPECT_FALSE(entry(menu.get(), "撤销")->isEnabled());
    entry(menu.get(), "撤销")->trigger(); // no action: nothing happens
    // State 1 leaves the grid entry out altogether, while the two entries checked next stay in the
    // menu but disabled.
    EXPECT_EQ(entry(menu.get(), "网格可见"), nullptr);
    EXPECT_FALSE(entry(menu.get(), "继续扫描")->isEnabled());
    EXPECT_FALSE(entry(menu.get(), "关键帧编辑")->isEnabled());
}

TEST_F(ContainerMenu, RightClickWithoutModelDisablesAllAndLeavesNothing)
{
    host.facts = ContextMenuFacts{};
    ASGLWidgetContainer c;
    ASSERT_TRUE(containertest::showExposed(c, QSize(640, 480)));
    ReleaseCounter counter;
    c.glWidget()->installEventFilter(&counter);

    // Starts at true so that the test fails if the callback never runs.
    bool renderModesDuring = true;
    bool anyEnabled = false;
    rightClick(c, [&](QMenu* menu) {
        renderModesDuring = actions[313]->isEnabled();
        for (QAction* a : menu->actions()) {
            anyEnabled = anyEnabled || a->isEnabled();
        }
    });
    EXPECT_FALSE(renderModesDuring);
    EXPECT_FALSE(anyEnabled);
    // The main window's render modes are not left off after the menu.
    EXPECT_TRUE(actions[313]->isEnabled());
    EXPECT_EQ(counter.rightReleases, 1);
    // The release reaches the GL widget at (400, 400), not at the clicked (50, 50).
    EXPECT_EQ(counter.lastPos, QPoint(400, 400));

    rightClick(c, [](QMenu*) {});
    EXPECT_EQ(counter.rightReleases, 2);
    // Deferred deletions are delivered first, so a menu still found afterwards would be a
    // leftover. The asglWidgetMenu must still be there just once after two openings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.findChildren<QMenu*>(QStringLiteral("rightclickmenu")).isEmpty());
    EXPECT_EQ(c.findChildren<QMenu*>(QStringLiteral("asglWidgetMenu")).size(), 1);
}

// In the application's look every entry is wide enough for its text and its
// shortcut in the font the look draws the entries with ("Ctrl+Shift+I" was
// cut to "Ctrl+Shift+").
TEST_F(ContainerMenu, ShortcutsShowWholeInTheApplicationLook)
{
    // The style sheet belongs to the whole application, so it is put back at the end. The checks
    // in between are EXPECTs, which go on after a failure and so still reach that line.
    const QString previous = qApp->styleSheet();
    NlSkin::apply(*qApp);
    host.facts = scanModel();
    ASGLWidgetContainer c;
    std::unique_ptr<QMenu> menu(c.buildContextMenu());
    // A menu that was never shown may not have taken its style yet; polishing first lets
    // adjustSize measure with the applied sheet.
    menu->ensurePolished();
    menu->adjustSize();
    QFont itemFont = menu->font();
    itemFont.setPixelSize(14); // QMenu#rightclickmenu::item
    const QFontMetrics metrics(itemFont);
    int withShortcut = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->shortcut().isEmpty()) {
            continue;
        }
        ++withShortcut;
        SCOPED_TRACE(a->text().toStdString());
        // Text, one space and shortcut must fit side by side on top of 24 fixed pixels: widths of
        // 56, 4 and 84 would need 168.
        const int needed = 24 + metrics.horizontalAdvance(a->text()) + metrics.horizontalAdvance(" ") +
                           metrics.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText));
        EXPECT_GE(menu->actionGeometry(a).width(), needed);
    }
    // Guards against a loop that skipped every entry and so checked nothing.
    EXPECT_EQ(withShortcut, 7);
    qApp->setStyleSheet(previous);
}

TEST_F(ContainerMenu, DisabledContextMenuOpensNothing)
{
    ASGLWidgetContainer c;
    c.setContextMenuEnabled(false);
    ReleaseCounter counter;
    c.glWidget()->installEventFilter(&counter);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // Unlike in rightClick, no timer is queued to close a menu, so this call has to return by
    // itself.
    QApplication::sendEvent(&c, &event);
    EXPECT_EQ(counter.rightReleases, 0);
    EXPECT_TRUE(c.findChildren<QMenu*>(QStringLiteral("rightclickmenu")).isEmpty());
}

TEST_F(ContainerMenu, ViewMenuRows)
{
    ASGLWidgetContainer c;
    ASSERT_NE(c.viewMenu(), nullptr);
    EXPECT_EQ(c.viewMenu()->width(), 138);
    const bool enabled[] = {true, false, true, true, false, false};
    ASSERT_EQ(c.viewMenuActions().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(c.viewMenuActions()[i]->isEnabled(), enabled[i]) << i;
    }
}

} // namespace
