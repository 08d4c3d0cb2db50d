// The function bar: its layout rules, and the items following and driving
// the main window's actions.
#include "FunctionBarLayout.h"
#include "NlFunctionBar.h"
#include "NlFunctionItem.h"
#include "NlFunctionLabel.h"
#include "SwitchButton.h"
#include "UiLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace FunctionBarLayout;

// Checks the function bar on two levels: layout and state functions against tables of expected
// values, then a live bar wired to real actions. The fixture stands in for the main window, giving
// the bar a lookup from id to action and a getter and setter for the scan type. State travels both
// ways: enabling or checking an action changes its item, and clicking an item triggers its action.
// The scan type is a plain integer shared with the bar, so a test that writes it directly must
// then cause a refresh. The language tests let pending events run before they read any text.
TEST(FunctionBarLayout, WidthsHeightsAndIconsPerState)
{
    struct Case
    {
        ItemKind kind;
        int expanded;
        int collapsed;
    };
    const Case cases[] = {
        {ItemKind::ScanType, 88, 68}, {ItemKind::Single, 84, 68}, {ItemKind::Lead, 100, 84},
        {ItemKind::Minor, 64, 56},    {ItemKind::Finish, 84, 68}, {ItemKind::Design, 96, 56},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(itemWidth(c.kind, true), c.expanded) << int(c.kind);
        EXPECT_EQ(itemWidth(c.kind, false), c.collapsed) << int(c.kind);
    }
    EXPECT_EQ(barHeight(true, false), 92);
    // The second flag adds 14 to the expanded height, 92 to 106, but the collapsed bar below is 44
    // even with the flag set.
    EXPECT_EQ(barHeight(true, true), 106);
    EXPECT_EQ(barHeight(false, true), 44);
    EXPECT_EQ(scanTypeIconSize(true), 56);
    EXPECT_EQ(scanTypeIconSize(false), 28);
    // The menu is centred under the item, so one wider than its item starts to the left of it: (84
    // - 120) / 2 = -18.
    EXPECT_EQ(centredMenuX(84, 120), -18);
    // An odd difference loses its half pixel: (84 - 81) / 2 is 1.5 and gives 1.
    EXPECT_EQ(centredMenuX(84, 81), 1);
}

TEST(FunctionBarLayout, ScanTypeItemsFollowTheScanActions)
{
    struct Case
    {
        // Type 1 lets the marker item be checked and type 2 the feature item; no row expects both
        // checked at once.
        int type;
        bool scanEnabled, scanChecked, libraryChecked;
        ScanTypeStates expected; // marker enabled/checked, feature enabled/checked
    };
    // Both items take their enabled state from the scan action, whatever the type. The checked
    // state differs: in the last row the feature item stays checked while disabled, because the
    // scan action is still checked, whereas a library scan marks the marker item only if scanning
    // is enabled.
    const Case cases[] = {
        {1, true, true, false, {true, true, true, false}},
        {1, true, false, true, {true, true, true, false}},    // a library scan shows as marker scan
        {1, false, false, true, {false, false, false, false}}, // ... only while scanning is possible
        {1, true, false, false, {true, false, true, false}},
        {2, true, true, false, {true, false, true, true}},
        {2, true, false, true, {true, false, true, false}},
        {2, false, true, false, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanTypeStates(c.type, c.scanEnabled, c.scanChecked, c.libraryChecked), c.expected)
            << c.type << c.scanEnabled << c.scanChecked << c.libraryChecked;
    }
}

namespace {

// The main window's side: the function actions, the exclusive group of the
// checkable ones, and the application's scan type.
class FunctionBarFixture : public ::testing::Test
{
protected:
    // The actions must be in the hash before the bar is built, since the bar finds them through
    // the lookup passed to its constructor.
    void SetUp() override
    {
        auto* group = new QActionGroup(&owner);
        // Exclusive, so that checking one function unchecks the previous one without any help from
        // the bar.
        group->setExclusive(true);
        for (const FunctionActionDef& def : NlFunctionBar::functionActions()) {
            auto* action = new QAction(NlFunctionBar::actionText(def.id), &owner);
            action->setCheckable(def.checkable);
            // Plain commands stay out of the group, so triggering one leaves the checked function
            // as it is.
            if (def.checkable) {
                group->addAction(action);
            }
            actions.insert(def.id, action);
        }
        // The callbacks capture the fixture and read its members at each call, so a later change
        // of scanType is seen the next time the bar asks for it.
        bar = std::make_unique<NlFunctionBar>([this](int id) { return actions.value(id); },
                                              NlFunctionBar::ScanTypeAccess{[this] { return scanType; },
                                                                            [this](int t) { scanType = t; }});
        bar->resize(1400, bar->height());
        // Without this the visibility checks would fail, as a child widget reports itself visible
        // only when its parents are shown too.
        bar->show();
    }

    // A failed assertion in here leaves this helper but not the calling test, which carries on
    // with its next statement.
    void click(const char* name)
    {
        NlFunctionItem* item = bar->item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
    }

    // Owns the group and the actions. It is declared before the bar, and members are destroyed in
    // reverse order, so the bar goes first while its actions still exist.
    QObject owner;
    QHash<int, QAction*> actions;
    int scanType = 1;
    std::unique_ptr<NlFunctionBar> bar;
};

} // namespace

TEST_F(FunctionBarFixture, ItemsMirrorTheirActionsExpandedAndCollapsed)
{
    const struct
    {
        int id;
        const char* item;
    } pairs[] = {{ActionFuncPcSmooth, "pcSmoothBtn"},
                 {ActionFuncMeshing, "meshConstructBtn"},
                 {ActionFuncQuickEdit, "fastProcessFuncBtn"},
                 {ActionFuncExport, "exportBtn"},
                 {ActionFuncDesign, "naloDesignBtn"}};
    for (const bool expanded : {true, false}) {
        // slotExpand toggles, so it is called only when the state differs from the wanted one: not
        // in the first pass, as the bar starts expanded, and once in the second.
        if (bar->isExpanded() != expanded) {
            bar->slotExpand();
        }
        ASSERT_EQ(bar->isExpanded(), expanded);
        for (const auto& p : pairs) {
            QAction* action = actions.value(p.id);
            NlFunctionItem* item = bar->item(QString::fromLatin1(p.item));
            // Disabling first makes the later enabling a real change; enabling an already enabled
            // action would signal nothing for the item to follow.
            action->setEnabled(false);
            EXPECT_FALSE(item->isItemEnabled()) << p.item << expanded;
            action->setEnabled(true);
            EXPECT_TRUE(item->isItemEnabled()) << p.item << expanded;
            if (action->isCheckable()) {
                action->setChecked(true);
                EXPECT_TRUE(item->isChecked()) << p.item << expanded;
                // An exclusive group lets code uncheck its current action, though a user's click
                // could not, so each function is left unchecked for the next pair.
                action->setChecked(false);
                EXPECT_FALSE(item->isChecked()) << p.item << expanded;
            }
        }
    }
    // Checking one function unchecks the one before, on the bar too.
    actions.value(ActionFuncPcSmooth)->setChecked(true);
    // Both actions are in the exclusive group, so this also unchecks point cloud smoothing, and
    // that item must follow a change nobody made to it directly.
    actions.value(ActionFuncMeshSmooth)->setChecked(true);
    EXPECT_FALSE(bar->item(QStringLiteral("pcSmoothBtn"))->isChecked());
    EXPECT_TRUE(bar->item(QStringLiteral("meshSmoothBtn"))->isChecked());
}

TEST_F(FunctionBarFixture, StartsExpandedAndCollapsesToIcons)
{
    EXPECT_TRUE(bar->isExpanded());
    // Either expanded height from the layout rules will do; the test does not fix which one
    // applies.
    EXPECT_TRUE(bar->height() == 92 || bar->height() == 106) << bar->height();
    EXPECT_TRUE(bar->item(QStringLiteral("pcFuseBtn"))->caption()->isVisible());
    auto* pcTitle = bar->findChild<NlFunctionLabel*>(QStringLiteral("pcTitle"));
    auto* meshTitle = bar->findChild<NlFunctionLabel*>(QStringLiteral("meshTitle"));
    ASSERT_NE(pcTitle, nullptr);
    ASSERT_NE(meshTitle, nullptr);
    EXPECT_TRUE(pcTitle->isVisible());
    EXPECT_EQ(pcTitle->caption()->text(), QStringLiteral("点云编辑"));
    EXPECT_EQ(meshTitle->caption()->text(), QStringLiteral("网格"));
    EXPECT_FALSE(bar->item(QStringLiteral("globalMarkerFuncBtn"))->isVisible());
    EXPECT_FALSE(bar->item(QStringLiteral("meshSharpenBtn"))->isVisible());
    auto* expandSwitch = bar->findChild<SwitchButton*>(QStringLiteral("functionBarSwitchBtn"));
    ASSERT_NE(expandSwitch, nullptr);
    // The tool tip names what the next click will do, so it reads "collapse" while the bar is
    // expanded and "expand" once it is collapsed.
    EXPECT_EQ(expandSwitch->toolTip(), QStringLiteral("收起"));
    EXPECT_EQ(bar->item(QStringLiteral("markerScanBtn"))->icon()->width(), 56);

    expandSwitch->click();
    EXPECT_FALSE(bar->isExpanded());
    EXPECT_EQ(bar->height(), 44);
    EXPECT_FALSE(bar->item(QStringLiteral("pcFuseBtn"))->caption()->isVisible());
    EXPECT_FALSE(pcTitle->isVisible());
    EXPECT_EQ(bar->item(QStringLiteral("markerScanBtn"))->icon()->width(), 28);
    // The widths of this item, 84 collapsed and 100 expanded, are those of the Lead kind in the
    // layout table.
    EXPECT_EQ(bar->item(QStringLiteral("pcFuseBtn"))->width(), 84);
    EXPECT_EQ(expandSwitch->toolTip(), QStringLiteral("展开"));

    expandSwitch->click();
    EXPECT_TRUE(bar->isExpanded());
    EXPECT_EQ(bar->item(QStringLiteral("featureScanBtn"))->icon()->width(), 56);
    EXPECT_EQ(bar->item(QStringLiteral("pcFuseBtn"))->width(), 100);
    EXPECT_EQ(expandSwitch->toolTip(), QStringLiteral("收起"));
}

TEST_F(FunctionBarFixture, ClicksTriggerTheirActions)
{
    const struct
    {
        const char* item;
        int id;
    } cases[] = {{"pcFuseBtn", ActionFuncPcFusion},      {"pcRetestBtn", ActionFuncPcOverlap},
                 {"meshHoleFillBtn", ActionFuncMeshFillHoles}, {"texBtn", ActionFuncTexture},
                 {"alignBtn", ActionFuncMerge},           {"fastProcessFuncBtn", ActionFuncQuickEdit},
                 {"naloDesignBtn", ActionFuncDesign}};
    for (const auto& c : cases) {
        // Made anew for each case before the click, so the count covers that one click.
        QSignalSpy triggered(actions.value(c.id), &QAction::triggered);
        click(c.item);
        EXPECT_EQ(triggered.count(), 1) << c.item;
        // The item is compared with its action instead of with true, which holds for checkable
        // functions and plain commands alike.
        EXPECT_EQ(bar->item(QString::fromLatin1(c.item))->isChecked(), actions.value(c.id)->isChecked()) << c.item;
    }
    // A checked item does nothing on a further click.
    actions.value(ActionFuncMerge)->setChecked(true);
    ASSERT_TRUE(bar->item(QStringLiteral("alignBtn"))->isChecked());
    // A checked action in an exclusive group would still emit triggered if activated again, so a
    // count of zero shows that the item itself holds the click back.
    QSignalSpy again(actions.value(ActionFuncMerge), &QAction::triggered);
    click("alignBtn");
    EXPECT_EQ(again.count(), 0);
}

TEST_F(FunctionBarFixture, ScanTypeItemsChooseTheTypeAndFollowTheActions)
{
    QAction* scan = actions.value(ActionFuncScan);
    QAction* library = actions.value(ActionFuncGlobalMarkers);
    NlFunctionItem* marker = bar->item(QStringLiteral("markerScanBtn"));
    NlFunctionItem* feature = bar->item(QStringLiteral("featureScanBtn"));
    QSignalSpy changed(bar.get(), &NlFunctionBar::sigScanTypeChanged);
    QSignalSpy triggered(scan, &QAction::triggered);

    // One click stores type 2 through the setter, announces the change and triggers the scan
    // action, which leaves the feature item checked.
    click("featureScanBtn");
    EXPECT_EQ(scanType, 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(feature->isChecked());
    EXPECT_FALSE(marker->isChecked());

    // Written behind the bar's back; the action changes that follow make it read the type again.
    // With type 1, scan unchecked and library checked, the marker item is the one checked.
    scanType = 1;
    scan->setChecked(false);
    library->setChecked(true);
    EXPECT_TRUE(marker->isChecked());
    scanType = 2;
    // Assigning the integer notifies nobody, so the bar is told to look again. Type 2 with a
    // library scan checks neither item.
    bar->slotChangeScanType();
    EXPECT_FALSE(feature->isChecked());
    EXPECT_FALSE(marker->isChecked());

    // Disables both items although the scan action itself is still enabled.
    bar->slotSetScanTypeEnable(false);
    EXPECT_FALSE(marker->isItemEnabled());
    EXPECT_FALSE(feature->isItemEnabled());
    // Switched off first because enabling an action that is already enabled emits no change, and
    // the items would stay disabled.
    scan->setEnabled(false);
    scan->setEnabled(true); // the next change of the scan action restores them
    EXPECT_TRUE(marker->isItemEnabled());
    EXPECT_TRUE(feature->isItemEnabled());
}

TEST_F(FunctionBarFixture, ExportMenuListsTheExportKinds)
{
    QMenu* menu = bar->createExportMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("全部模型"), QStringLiteral("点云模型"), QStringLiteral("网格模型"),
                                  QStringLiteral("贴图模型")}));
    EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
    // The delete-on-close attribute acts when a menu closes, and nothing here closes this one, so
    // the test deletes it.
    delete menu;
}

TEST_F(FunctionBarFixture, LanguageChangeRenamesItemsAndActions)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    // Lets queued events be handled, so that texts renewed in response to the language change are
    // in place before they are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.value(ActionFuncPcSmooth)->text(), QStringLiteral("Smooth"));
    EXPECT_EQ(actions.value(ActionFuncExportAll)->toolTip(), QStringLiteral("All Models"));
    EXPECT_EQ(actions.value(ActionFuncDesign)->text(), QStringLiteral("Nalo Design"));
    EXPECT_FALSE(nltest::hasHan(bar->item(QStringLiteral("pcRetestBtn"))->toolTip()));
    EXPECT_EQ(bar->findChild<NlFunctionLabel*>(QStringLiteral("pcTitle"))->caption()->text(),
              QStringLiteral("Point Cloud"));
    EXPECT_EQ(bar->findChild<SwitchButton*>(QStringLiteral("functionBarSwitchBtn"))->toolTip(),
              QStringLiteral("Collapse"));
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(actions.value(ActionFuncPcSmooth)->text(), QStringLiteral("平滑"));
}

// A greyed Texture item says in its tool tip what it needs and how the user
// gets it, in either language and across a language change; enabled again,
// it shows its description alone.
TEST_F(FunctionBarFixture, GreyedTextureTellsHowToMakeAColourScan)
{
    NlFunctionItem* texture = bar->item(QStringLiteral("texBtn"));
    ASSERT_NE(texture, nullptr);
    QAction* action = actions.value(ActionFuncTexture);
    // Taken while the action is enabled and the language is Chinese; the comparison near the end
    // needs both conditions restored.
    const QString enabledTip = texture->toolTip();
    const struct
    {
        bool english;
        const char* pattern;
        const char* colour;
    } cases[] = {{false, "转台自动扫描", "彩色扫描"}, {true, "Automatic Turntable Scan", "Colour Scan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Greyed before the language switch, so the second case needs the hint to be rebuilt in
        // English while the item stays disabled.
        action->setEnabled(false);
        ASSERT_TRUE(nltest::useEnglish(c.english));
        QCoreApplication::processEvents();
        const QString tip = texture->toolTip();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.pattern))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.colour))) << tip.toStdString();
        // Covers the whole tip, not just the two phrases: no Chinese character may remain in the
        // English one.
        EXPECT_EQ(nltest::hasHan(tip), !c.english) << tip.toStdString();
        action->setEnabled(true);
        EXPECT_FALSE(texture->toolTip().contains(QString::fromUtf8(c.pattern)));
    }
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(texture->toolTip(), enabledTip);
    // Other greyed items keep their tool tips as they are.
    NlFunctionItem* meshing = bar->item(QStringLiteral("meshConstructBtn"));
    // Read after the return to Chinese, so that disabling the action is the one thing that could
    // alter the tip.
    const QString meshingTip = meshing->toolTip();
    actions.value(ActionFuncMeshing)->setEnabled(false);
    EXPECT_EQ(meshing->toolTip(), meshingTip);
}
