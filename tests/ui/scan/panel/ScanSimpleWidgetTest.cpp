// The compact scan strip and the dock that folds the scan panel into it.
#include "ComboBoxButton.h"
#include "NlBaseResources.h"
#include "NlSkin.h"
#include "ScanPanel.h"
#include "ScanSimplePanel.h"
#include "ScanSimpleWidget.h"
#include "SwitchButton.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace strip_test {

// The main window's scan actions 800-805, undo and redo.
struct StripActions
{
    // Parent of every action below, so the actions are deleted together with this struct. The
    // tests declare StripActions before their widgets: locals die in reverse order, and the
    // actions are still alive while the strip is being destroyed.
    QObject owner;
    // Action id to action; the pointers are borrowed from owner. The tests index it with [], which
    // would insert a null pointer for an id the constructor did not create.
    QMap<int, QAction*> map;

    StripActions()
    {
        for (int id : {800, 801, 802, 803, 804, 805, 201, 202}) {
            auto* a = new QAction(QStringLiteral("a%1").arg(id), &owner);
            // Only 800-804 can hold a check. 805 and the undo/redo pair ignore setChecked(), and
            // their triggered signal carries false.
            a->setCheckable(id >= 800 && id <= 804);
            map.insert(id, a);
        }
    }
    // The returned function captures this, so the struct must stay in place and outlive each
    // widget that was given the lookup. An id that is not in the map yields nullptr, because
    // value() does not insert.
    std::function<QAction*(int)> lookup()
    {
        return [this](int id) { return map.value(id); };
    }
};

// What a user would see of one strip button, in the same three terms as the flags of a QAction.
struct Look
{
    bool visible, enabled, checked;
};

// Reads one button's look by action id. The host widgets of these tests are never shown, so
// isVisible() would be false throughout; isVisibleTo(&strip) instead tells whether the button
// would appear if the strip did. The start button is a combined control, and its check is read
// from its dynamic property "isChecked" rather than from choose().
Look stripLook(ScanSimpleWidget& strip, int id)
{
    switch (id) {
    case 800:
        return {strip.previewButton()->isVisibleTo(&strip), strip.previewButton()->isEnabled(),
                strip.previewButton()->choose()};
    case 801:
        return {strip.startButton()->isVisibleTo(&strip), strip.startButton()->isEnabled(),
                strip.startButton()->property("isChecked").toBool()};
    case 802:
        // Visibility is not read for the end button but reported as true, so a step that hides
        // action 802 would fail the comparison; the step table keeps it visible.
        return {true, strip.endButton()->isEnabled(), strip.endButton()->choose()};
    case 803:
        return {strip.cancelButton()->isVisibleTo(&strip), strip.cancelButton()->isEnabled(),
                strip.cancelButton()->choose()};
    default:
        // Action 804, and any id not listed above. The continue button has no checked look, so
        // false is a filler that callers must not compare.
        return {strip.continueButton()->isVisibleTo(&strip), strip.continueButton()->isEnabled(), false};
    }
}

// Returns the folder for the pictures, creating it first because saving a pixmap does not create
// missing folders. An existing folder is fine for mkpath().
QString shotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

} // namespace strip_test

using strip_test::StripActions;

// Every change of an action shows on its strip button, and on the full
// panel's button for the same action.
TEST(ScanSimpleWidgetTest, ButtonsMirrorEveryActionChange)
{
    StripActions actions;
    QWidget host;
    auto* strip = new ScanSimpleWidget(&host, actions.lookup());
    // Built on the same lookup as the strip, so both widgets listen to the very same action
    // objects.
    ScanPanel panel(nullptr, {}, actions.lookup());
    // QAction signals a change only when a value really changes. Starting from disabled makes the
    // first step of each action, which enables it, a real change.
    for (int id : {800, 801, 802, 803, 804}) {
        actions.map[id]->setEnabled(false);
    }

    const struct
    {
        int id;
        // The steps build on each other: an action keeps the state of its previous row. The second
        // row for 800, for example, differs from the first only in the check, so it tests that
        // change alone.
        bool visible, enabled, checked;
    } steps[] = {
        {800, true, true, false},  {800, true, true, true},   {800, false, false, false}, {800, true, false, true},
        {801, true, true, true},   {801, true, true, false},  {801, false, false, false}, {801, true, true, true},
        {802, true, true, true},   {802, true, false, false}, {803, true, true, false},   {803, false, true, true},
        {803, true, false, true},  {804, true, true, false},  {804, true, false, false},  {804, false, false, false},
        {804, true, true, false},
    };
    for (const auto& s : steps) {
        QAction* a = actions.map[s.id];
        a->setVisible(s.visible);
        a->setEnabled(s.enabled);
        a->setChecked(s.checked);
        // The full panel may answer a change by changing the action again:
        // both sets of buttons show where the action ends up.
        const strip_test::Look look = strip_test::stripLook(*strip, s.id);
        const std::string where = "action " + std::to_string(s.id);
        EXPECT_EQ(look.visible, a->isVisible()) << where;
        EXPECT_EQ(look.enabled, a->isEnabled()) << where;
        if (s.id != 804) {
            EXPECT_EQ(look.checked, a->isChecked()) << where;
        }
        // Not every id needs a button on the full panel, so null is skipped. Only the enabled flag
        // is compared here, and against the strip rather than the action, to show that both
        // widgets agree.
        if (QPushButton* full = panel.scanButton(s.id)) {
            EXPECT_EQ(full->isEnabled(), look.enabled) << where << " (full panel)";
        }
    }
}

// The continue button may be pressed only when action 804 allows it and
// the colour/pattern choice does, whichever changes last.
TEST(ScanSimpleWidgetTest, ContinueNeedsTheActionAndTheSettings)
{
    // In these rows the button is enabled when the action is and either colour is off or the
    // pattern is 4. So {true, true, 1} stays disabled although the action allows it, while {true,
    // true, 4} is enabled.
    const struct
    {
        bool actionEnabled, colour;
        int pattern;
        bool enabled;
    } cases[] = {
        {false, false, 0, false}, {false, false, 4, false}, {true, false, 0, true},  {true, false, 1, true},
        {true, true, 0, false},   {true, true, 1, false},   {true, true, 4, true},   {false, true, 4, false},
    };
    for (const auto& c : cases) {
        // Each order gets fresh actions and a fresh strip, so nothing remembered from the previous
        // run can hide a missed update. Eight cases in two orders give 16 runs.
        for (bool settingsFirst : {true, false}) {
            StripActions actions;
            QWidget host;
            auto* strip = new ScanSimpleWidget(&host, actions.lookup());
            QAction* resume = actions.map[804];
            resume->setVisible(true);
            const auto setAction = [&] {
                // A new action is already enabled, so setEnabled(true) alone would signal nothing.
                // For true the sequence is off, then on; for false the first call has no effect
                // and the second is the change.
                resume->setEnabled(!c.actionEnabled); // a change either way
                resume->setEnabled(c.actionEnabled);
            };
            if (settingsFirst) {
                strip->updateScanSettingsUI(c.pattern, c.colour);
                setAction();
            } else {
                setAction();
                strip->updateScanSettingsUI(c.pattern, c.colour);
            }
            EXPECT_EQ(strip->continueButton()->isEnabled(), c.enabled)
                << "action " << c.actionEnabled << " colour " << c.colour << " pattern " << c.pattern
                << (settingsFirst ? " settings first" : " action first");
        }
    }
}

// Clicks the buttons themselves rather than calling slots, so the wiring from button to action is
// covered. For start and continue the click goes to the inner control button, not to the arrow
// beside it.
TEST(ScanSimpleWidgetTest, ClicksTriggerTheirActions)
{
    StripActions actions;
    QWidget host;
    auto* strip = new ScanSimpleWidget(&host, actions.lookup());
    for (QAction* a : actions.map) {
        a->setEnabled(false); // the strip hears of a change
        a->setEnabled(true);
    }
    // Pattern 0 without colour is a choice that permits continuing. Otherwise the continue button
    // would be disabled, and click() on a disabled button does nothing.
    strip->updateScanSettingsUI(0, false);
    const struct
    {
        QPushButton* button;
        int id;
    } cases[] = {
        {strip->previewButton(), 800},         {strip->startButton()->ctrlButton(), 801},
        {strip->endButton(), 802},             {strip->cancelButton(), 803},
        {strip->continueButton()->ctrlButton(), 804},
    };
    for (const auto& c : cases) {
        // A new spy per case; exactly one signal also rules out a button that is connected twice.
        QSignalSpy spy(actions.map[c.id], &QAction::triggered);
        c.button->click();
        EXPECT_EQ(spy.count(), 1) << c.id;
    }
}

// Choosing the current kind does nothing; the other kind goes through
// action 805's triggered signal (without toggling it) and switches the
// strip.
TEST(ScanSimpleWidgetTest, ScanKindMenuSwitchesThroughAction805)
{
    StripActions actions;
    QWidget host;
    auto* strip = new ScanSimpleWidget(&host, actions.lookup());
    // One spy serves the whole test, so the counts are cumulative: 0 after the repeated choice, 1
    // after single shot, 2 after switching back.
    QSignalSpy spy(actions.map[805], &QAction::triggered);

    strip->slotScanMenuTriggered(strip->continuousEntry());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(strip->activeScanAction(), strip->continuousEntry());

    // The cache key identifies the icon's contents, so a different key after the switch shows that
    // the icon was replaced, without comparing pixels.
    const qint64 scanIcon = strip->startButton()->ctrlButton()->icon().cacheKey();
    strip->slotScanMenuTriggered(strip->singleShotEntry());
    // Must be an ASSERT: the next line reads the first recorded signal and needs the list to be
    // non-empty.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(actions.map[805]->isChecked());
    EXPECT_EQ(strip->activeScanAction(), strip->singleShotEntry());
    EXPECT_NE(strip->startButton()->ctrlButton()->icon().cacheKey(), scanIcon);

    strip->slotScanMenuTriggered(strip->continuousEntry());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(strip->activeScanAction(), strip->continuousEntry());
}

// One strip runs through all the patterns in turn. Pattern 0 shows the arrows and has taller
// control buttons (50 for start, 52 for continue); the others hide the arrows and use 44 by 44.
TEST(ScanSimpleWidgetTest, PatternDecidesArrowsAndSizes)
{
    StripActions actions;
    QWidget host;
    auto* strip = new ScanSimpleWidget(&host, actions.lookup());
    const struct
    {
        int pattern;
        bool arrows;
        int startHeight, continueHeight;
    } cases[] = {{0, true, 50, 52}, {1, false, 44, 44}, {3, false, 44, 44}, {4, false, 44, 44}};
    for (const auto& c : cases) {
        strip->updateScanSettingsUI(c.pattern, false);
        // Asked relative to the button that holds the arrow, so the answer does not depend on
        // whether that button is itself hidden in the strip.
        EXPECT_EQ(strip->startButton()->comboButton()->isVisibleTo(strip->startButton()), c.arrows) << c.pattern;
        EXPECT_EQ(strip->continueButton()->comboButton()->isVisibleTo(strip->continueButton()), c.arrows)
            << c.pattern;
        EXPECT_EQ(strip->startButton()->ctrlButton()->height(), c.startHeight) << c.pattern;
        EXPECT_EQ(strip->continueButton()->ctrlButton()->height(), c.continueHeight) << c.pattern;
        EXPECT_EQ(strip->startButton()->ctrlButton()->width(), 44) << c.pattern;
    }
}

TEST(ScanSimpleWidgetTest, TextsFollowTheLanguage)
{
    StripActions actions;
    QWidget host;
    auto* strip = new ScanSimpleWidget(&host, actions.lookup());
    // Relies on each menu entry carrying a QPushButton as its default widget; any other widget
    // would make the cast null.
    const auto entryText = [](QWidgetAction* a) { return qobject_cast<QPushButton*>(a->defaultWidget())->text(); };
    EXPECT_EQ(entryText(strip->continuousEntry()), QStringLiteral("连续扫描"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    // The texts are copied while English is active and the language is restored before they are
    // checked, so later tests start in Chinese again.
    const QStringList texts{entryText(strip->continuousEntry()), entryText(strip->singleShotEntry()),
                            strip->continueButton()->comboButton()->toolTip()};
    nltest::useEnglish(false);
    for (const QString& t : texts) {
        EXPECT_FALSE(t.isEmpty());
        EXPECT_FALSE(nltest::hasHan(t)) << t.toStdString();
    }
}

// Folding the panel in hides it and the main window's right tool bar and
// shows the strip; the state outlives hiding the dock for another work
// mode. Pictures of both states in both languages go to the shots folder.
TEST(ScanSimplePanelTest, CollapseSurvivesAWorkModeChange)
{
    // The collapsed state is static and shared by all docks in the process, so it is reset here
    // and at the end to keep the tests independent of their order.
    ScanSimplePanel::setCollapsed(false);
    StripActions actions;
    QMainWindow window;
    window.resize(900, 640);
    auto* central = new QLabel(QStringLiteral("3D"), &window);
    central->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(central);
    auto* mainBar = new QToolBar(&window);
    // The dock is never handed this bar, only the window; the bar carries the object name
    // rightToolBar and is expected to vanish on collapse.
    mainBar->setObjectName(QStringLiteral("rightToolBar"));
    mainBar->addAction(actions.map[201]);
    window.addToolBar(Qt::RightToolBarArea, mainBar);
    nlInitBaseResources();
    window.setStyleSheet(NlSkin::styleSheetText());
    // A plain label takes the place of the scan panel, as the dock only has to show and hide its
    // content.
    auto* content = new QLabel(QStringLiteral("ScanPanel"));
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet(QStringLiteral("background-color: #2b2b2b; color: #ffffff;"));
    content->setFixedWidth(320);
    auto* dock = new ScanSimplePanel(content, 2, &window, actions.lookup());
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    for (int id : {800, 801, 802}) {
        actions.map[id]->setEnabled(true);
    }
    // The window really is shown here because the checks below use isVisible(), which also needs
    // every ancestor to be visible.
    window.show();
    QCoreApplication::processEvents();

    QToolBar* strip = dock->compactToolBar();
    QPushButton* expand = dock->expandButton();
    ASSERT_NE(expand, nullptr);
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(mainBar->isVisible());
    EXPECT_FALSE(strip->isVisible());
    const QString folder = strip_test::shotFolder();
    window.grab().save(folder + QStringLiteral("/strip-expanded-zh.png"));

    expand->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ScanSimplePanel::isCollapsed());
    EXPECT_FALSE(content->isVisible());
    EXPECT_FALSE(mainBar->isVisible());
    EXPECT_TRUE(strip->isVisible());
    // The main bar was given only 201, so finding 202 as well shows that the strip takes undo and
    // redo from the lookup. A QAction may sit in several tool bars at once.
    EXPECT_TRUE(strip->actions().contains(actions.map[201]));
    EXPECT_TRUE(strip->actions().contains(actions.map[202]));
    window.grab().save(folder + QStringLiteral("/strip-collapsed-zh.png"));
    // A plain if, not an ASSERT: without the English texts only this picture is skipped and the
    // rest of the test still runs.
    if (nltest::useEnglish(true)) {
        QCoreApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/strip-collapsed-en.png"));
        nltest::useEnglish(false);
    }

    // Another work mode hides the dock, coming back shows it again.
    dock->hide();
    QCoreApplication::processEvents();
    // The strip and the expand button must go with the dock, or they would stay behind in a work
    // mode that has no scan panel.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(expand->isVisible());
    dock->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(expand->isVisible());
    // Showing the dock again must not bring the content back; it returns only through the expand
    // button.
    EXPECT_FALSE(content->isVisible());
    EXPECT_TRUE(ScanSimplePanel::isCollapsed());

    expand->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ScanSimplePanel::isCollapsed());
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(mainBar->isVisible());
    EXPECT_FALSE(strip->isVisible());
    if (nltest::useEnglish(true)) {
        QCoreApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/strip-expanded-en.png"));
        nltest::useEnglish(false);
    }
    ScanSimplePanel::setCollapsed(false);
}
