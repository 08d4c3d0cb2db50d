/*
 * Drives an NlEditPanel through plain QAction objects and checks what it shows. The panel is given
 * a lookup from action id to QAction, so triggering an action is the input, and the current
 * operation, page index, page titles and label texts are the output. The last test feeds it
 * render-type and work-mode changes and watches whether action 721 is enabled, with a real project
 * opened for the cases that need a current document. The UI language and the registered managers
 * are shared by the whole process, so the tests that change them reset them at their end.
 */
#include "NlEditPanel.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include "AppContext.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>
#include <string>

TEST(NlEditPanelTest, FollowsTheFunctionActions)
{
    // Declared before the panel and so destroyed after it: the actions outlive the panel that was
    // given them.
    QObject owner;
    QMap<int, QAction*> actions;
    for (int id = 700; id <= 721; ++id) {
        actions.insert(id, new QAction(&owner));
    }
    QWidget frame;
    QWidget window;
    // An id outside 700-721 yields a null pointer, the default that QMap::value returns for a
    // missing key.
    NlEditPanel panel(&frame, &window, [&](int id) { return actions.value(id); });

    EXPECT_EQ(panel.currentOperation(), 0);
    actions[705]->trigger();
    EXPECT_EQ(panel.currentOperation(), 705);
    actions[712]->trigger();
    EXPECT_EQ(panel.currentOperation(), 712);
    // Scan, merge and export are not edit pages.
    actions[714]->trigger();
    actions[713]->trigger();
    EXPECT_EQ(panel.currentOperation(), 712);
    for (int id : {716, 719}) {
        actions[id]->trigger(); // without a current document an export does nothing
    }
    EXPECT_EQ(panel.currentOperation(), 712);

    // Connections made by signature string fail only at run time, so the names are checked here.
    // The index is -1 when the meta object has no such entry.
    for (const char* s : {"sigKeyTip(QString)", "sigSetColorfulByTexture()", "sigHoleDetectedEditToolbars(bool)"}) {
        EXPECT_GE(panel.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(s)), 0) << s;
    }
    EXPECT_GE(panel.metaObject()->indexOfSlot("slotDesignModel()"), 0);
}

TEST(NlEditPanelTest, TextsInBothLanguages)
{
    QObject owner;
    auto* quick = new QAction(&owner);
    QWidget frame;
    // Only action 700 exists here, and there is no window: the panel has to be built with null for
    // all the other ids.
    NlEditPanel panel(&frame, nullptr, [&](int id) { return id == 700 ? quick : nullptr; });
    panel.resize(320, 480);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // No event loop runs in this test, so posted language changes are delivered by hand before
        // the labels are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (bool chosen : {false, true}) {
            if (chosen) {
                quick->trigger();
            }
            int chinese = 0;
            // The search is recursive, so labels on pages not on screen are checked as well.
            for (QLabel* l : panel.findChildren<QLabel*>()) {
                chinese += nltest::hasHan(l->text()) ? 1 : 0;
                if (english) {
                    EXPECT_FALSE(nltest::hasHan(l->text())) << l->text().toStdString();
                }
            }
            // Chinese needs at least one label with Han characters, English needs none.
            EXPECT_EQ(chinese > 0, !english);
        }
        // Pictures are written only when the environment variable names a folder.
        if (!shots.isEmpty()) {
            panel.grab().save(QDir(shots).filePath(english ? "editpanel_en.png" : "editpanel_zh.png"));
        }
    }
    nltest::useEnglish(false);
}

namespace {

// The panel with the main window's function actions 700-721.
struct PanelWithActions
{
    PanelWithActions()
    {
        for (int id = 700; id <= 721; ++id) {
            actions.insert(id, new QAction(&owner));
        }
        // The lookup captures this. The QObject and QWidget members rule out copying or moving the
        // struct, so the pointer stays good.
        panel = std::make_unique<NlEditPanel>(&frame, &window, [this](int id) { return actions.value(id); });
    }
    QObject owner;
    QMap<int, QAction*> actions;
    QWidget frame;
    QWidget window;
    // Last member, so destroyed first, while the actions and both widgets still exist.
    std::unique_ptr<NlEditPanel> panel;
};

} // namespace

TEST(NlEditPanelTest, ActionsShowTheirPagesAndARepeatScrollsToTheTop)
{
    PanelWithActions p;
    NlEditPanel& panel = *p.panel;
    // Until the first action the quick-edit page shows.
    EXPECT_EQ(panel.currentIndex(), 0);
    EXPECT_EQ(panel.currentPage(), panel.page(0));
    struct Case
    {
        int action;
        int index;
        const char* title;
    };
    // Page indexes do not follow the action ids: 705 opens page 4 and 704 page 5. Some titles
    // occur twice, such as 704 and 709, so only the index tells those pages apart. The last row
    // leaves page 6 open, which the export checks below rely on.
    const Case cases[] = {{705, 4, "简化"},     {704, 5, "平滑"},  {708, 7, "手动补洞"}, {707, 8, "孤立项"},
                          {710, 9, "锐化"},     {709, 10, "平滑"}, {711, 11, "简化"},     {712, 12, "贴图"},
                          {700, 0, "一键处理"}, {701, 1, "点云融合"}, {706, 6, "构网"}};
    for (const Case& c : cases) {
        p.actions[c.action]->trigger();
        EXPECT_EQ(panel.currentIndex(), c.index) << c.action;
        EXPECT_EQ(panel.currentOperation(), c.action);
        EXPECT_EQ(panel.currentPage()->titleLabel()->text(), QString::fromUtf8(c.title)) << c.action;
    }
    // The export entries do not change the page (without a current
    // document an export asks nothing; the design entry's launch has tests
    // of its own).
    for (int id : {713, 714, 716}) {
        p.actions[id]->trigger();
        EXPECT_EQ(panel.currentIndex(), 6) << id;
    }

    // The page already shown, scrolled down: shown again from its top.
    panel.resize(320, 200);
    panel.show();
    p.actions[711]->trigger();
    EditPageBase* page = panel.currentPage();
    // The scroll range is known only after the layout has run, hence the wait.
    ASSERT_TRUE(nltest::waitUntil([&] { return page->verticalScrollBar()->maximum() > 0; }));
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // Without a real offset here, the zero expected after the second trigger would prove nothing.
    ASSERT_GT(page->verticalScrollBar()->value(), 0);
    p.actions[711]->trigger();
    EXPECT_EQ(panel.currentPage(), page);
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
    EXPECT_EQ(page->horizontalScrollBar()->value(), 0);
}

TEST(NlEditPanelTest, DesignEntryFollowsTheShownDataAndTheScanner)
{
    PanelWithActions p;
    NlEditPanel& panel = *p.panel;
    QAction* design = p.actions[721];
    // Indexed by the ModelDataType value: 1, 2 and 3 enable the entry, 0 and 4 to 6 disable it.
    const bool enabledByType[] = {false, true, true, true, false, false, false};
    for (int type = 0; type < 7; ++type) {
        // Starts from the opposite state, so a slot that did nothing would fail.
        design->setEnabled(!enabledByType[type]);
        panel.slotRenderChanged(static_cast<ModelDataType>(type));
        EXPECT_EQ(design->isEnabled(), enabledByType[type]) << type;
    }

    bool scanner = false;
    // The check reads the variable by reference, so each case below can switch the scanner without
    // setting it again.
    panel.setScannerConnectedCheck([&] { return scanner; });
    // Without a current document nothing changes.
    for (bool before : {true, false}) {
        design->setEnabled(before);
        panel.slotWorkModeChanged(NaloFrame::WORK_MODE_EDIT, NaloFrame::WORK_MODE_SCAN);
        EXPECT_EQ(design->isEnabled(), before);
    }

    nltest::TempDir dir;
    scanfixture::ScanProject scan;
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(dir.pathStd() + "/p", scan, why)) << why;
    const std::string rootFile = scan.rootFile;
    // Drops the fixture's own objects, which leaves the manager to open the project from its
    // files. The path was copied first because this clears it too.
    scan = scanfixture::ScanProject();
    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    ASSERT_TRUE(manager.openProject(QString::fromStdString(rootFile)));
    for (const std::shared_ptr<nl::ProjectNode>& node : manager.nodeList()) {
        if (node->name() == scanfixture::kSubProjectName) {
            ASSERT_TRUE(manager.loadDocument(node));
            manager.setCurrentNode(node);
        }
    }
    ASSERT_NE(manager.currentDocument(), nullptr);
    struct Case
    {
        NaloFrame::WorkMode to;
        bool scanner;
        bool before;
        bool after;
    };
    // Entering scan mode sets the entry to the opposite of the scanner state: no scanner turns
    // false into true, a connected one turns true into false. The edit and alignment rows keep the
    // value they started with.
    const Case cases[] = {
        {NaloFrame::WORK_MODE_SCAN, false, false, true},  {NaloFrame::WORK_MODE_SCAN, true, true, false},
        {NaloFrame::WORK_MODE_EDIT, true, true, true},    {NaloFrame::WORK_MODE_EDIT, false, false, false},
        {NaloFrame::WORK_MODE_ALIGNMENT, false, false, false},
    };
    for (const Case& c : cases) {
        scanner = c.scanner;
        design->setEnabled(c.before);
        panel.slotWorkModeChanged(NaloFrame::WORK_MODE_NONE, c.to);
        EXPECT_EQ(design->isEnabled(), c.after) << c.to << " " << c.scanner;
    }
    manager.closeProject();
    // The registered pointer refers to a local manager, so it is cleared before that goes out of
    // scope.
    appctx::clearManagers();
}
