#include "ComboBoxButton.h"
#include "CommonDialog.h"
#include "NlComboBox.h"
#include "AccessoryTimings.h"
#include "BluetoothManager.h"
#include "PartManagement.h"
#include "ProjectPropertyId.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanPanelDeviceRules.h"
#include "ScanPanelRules.h"
#include "ScanSubProjectImpl.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"
#include "SwitchButton.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- plain rules ----------------------------------------------------------------

TEST(ScanControlRules, ScanKindsKeepEveryKindUsed)
{
    const struct
    {
        int stored;
        bool continuous, singleShot;
        int expected;
    } cases[] = {
        {0, true, false, 1}, {0, false, true, 4}, {0, true, true, 5}, {0, false, false, 0},
        {1, false, true, 5}, {1, true, false, 1}, {4, true, false, 5}, {4, false, true, 4},
        {5, true, true, 5},  {3, true, true, 3},  {2, false, true, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanpanel::recordedScanKinds(c.stored, c.continuous, c.singleShot), c.expected)
            << c.stored << " " << c.continuous << " " << c.singleShot;
    }
}

TEST(ScanControlRules, ContinueNeedsTheActionAndAScanThatCanContinue)
{
    const struct
    {
        bool actionEnabled, colour;
        int pattern;
        bool enabled;
    } buttons[] = {
        {true, false, 1, true}, {true, true, 1, false}, {true, true, 0, false},
        {true, true, 4, true},  {false, false, 1, false}, {false, true, 4, false},
    };
    for (const auto& c : buttons) {
        EXPECT_EQ(scanpanel::continueButtonEnabled(c.actionEnabled, c.colour, c.pattern), c.enabled)
            << c.actionEnabled << " " << c.colour << " " << c.pattern;
    }
    const struct
    {
        int nodeType, scanMode;
        bool points, colour;
        int pattern;
        bool offered;
    } models[] = {
        {2, 0, true, false, 1, true},  {3, 0, true, false, 1, false}, {2, 0, false, false, 1, false},
        {3, 2, false, false, 1, true}, {4, 2, true, false, 1, false}, {5, 0, true, false, 1, false},
        {2, 0, true, true, 1, false},  {2, 0, true, true, 4, true},
    };
    for (const auto& c : models) {
        EXPECT_EQ(scanpanel::continueOffered(c.nodeType, c.scanMode, c.points, c.colour, c.pattern), c.offered)
            << c.nodeType << " " << c.scanMode << " " << c.points << " " << c.colour << " " << c.pattern;
    }
}

// Cancelling asks only when the scan would lose frames it kept: scanning
// or paused, past the frames it started with.
TEST(ScanControlRules, CancelAsksOnlyWhenKeptFramesWouldBeLost)
{
    const struct
    {
        int state, frames, atStart;
        bool asks;
    } cases[] = {
        {2, 1, 0, true},   {3, 40, 0, true},  {2, 0, 0, false},  {3, 0, 0, false},  {3, 41, 40, true},
        {3, 40, 40, false}, {2, 39, 40, false}, {3, 0, -1, false}, {3, 1, -1, true},  {1, 40, 0, false},
        {0, 40, 0, false}, {4, 40, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scanpanel::cancelAsksFirst(c.state, c.frames, c.atStart), c.asks)
            << c.state << " " << c.frames << " " << c.atStart;
    }
}

TEST(ScanControlRules, PreviewAlignmentAndValue)
{
    // Framework-point alignment (2) falls back by pattern; others stay.
    const int alignments[][3] = {{2, 0, 0}, {2, 4, 0}, {2, 1, 1}, {2, 3, 1}, {1, 0, 1}, {0, 3, 0}};
    for (const auto& a : alignments) {
        EXPECT_EQ(scanpanel::previewAlignment(a[0], a[1]), a[2]) << a[0] << " " << a[1];
    }
    EXPECT_DOUBLE_EQ(scanpanel::previewValue(0x40000), 6.0);
    EXPECT_DOUBLE_EQ(scanpanel::previewValue(0xC0000), 6.0);
    EXPECT_DOUBLE_EQ(scanpanel::previewValue(0x200000), 3.0);
    EXPECT_DOUBLE_EQ(scanpanel::previewValue(0), 3.0);
}

// ---- the panel over fake actions and a fake scan ------------------------------------------

// A scan sub-project kept in memory: properties in a map, saves counted.
class MemoryScan : public nl::ScanSubProjectImpl
{
public:
    explicit MemoryScan(std::map<int, std::string> properties = {})
        : nl::ScanSubProjectImpl("5b0c1d2e-3f40-4a5b-8c6d-7e8f9a0b1c2d", "scan")
        , properties(std::move(properties))
    {
    }
    int getProperty(int id, std::string& value) override
    {
        const auto it = properties.find(id);
        if (it == properties.end()) {
            return 0x3070001;
        }
        value = it->second;
        return 0;
    }
    int setProperty(int id, const std::string& value) override
    {
        properties[id] = value;
        return 0;
    }
    int save() override
    {
        ++saves;
        return 0;
    }
    std::map<int, std::string> properties;
    int saves = 0;
};

// "VEC": visible, enabled, checked; '-' where not.
std::string look(const QAction* a)
{
    std::string s;
    s += a->isVisible() ? 'V' : '-';
    s += a->isEnabled() ? 'E' : '-';
    s += a->isChecked() ? 'C' : '-';
    return s;
}

std::string look(const QWidget* w, bool checked)
{
    std::string s;
    s += w->isHidden() ? '-' : 'V';
    s += w->isEnabled() ? 'E' : '-';
    s += checked ? 'C' : '-';
    return s;
}

// The main window's scan actions with their keys, a scan following the
// scan manager's transitions (finish returns to none at once), and the
// panel docked in the window.
class ScanControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scandevice::setFreeSpaceProbe([](const QString&) { return qint64(1) << 40; });
        for (int id : {800, 801, 802, 803, 804, 805, 201, 115, 116, 714, 720, 721}) {
            auto* a = new QAction(&window);
            a->setCheckable(id >= 800 && id <= 804);
            actions.insert(id, a);
        }
        actions[801]->setShortcut(Qt::Key_Space);
        actions[803]->setShortcut(Qt::Key_Escape);
        window.addAction(actions[801]);
        window.addAction(actions[803]);

        if (withManager) {
            manager = std::make_shared<ScanManager>(nullptr, nullptr);
        }
        panel = new ScanPanel(nullptr, manager, [this](int id) { return actions.value(id); }, &window);
        window.setCentralWidget(panel);
        ScanPanel::ScanDriver driver;
        driver.state = [this] { return state; };
        driver.switchState = [this](int step) {
            static const int table[5][4] = {
                {1, -1, -1, -1}, // none
                {-1, 2, 0, -1},  // preview
                {-1, 3, 0, -1},  // scanning: ends through finish
                {-1, 2, 0, 0},   // pause
                {-1, -1, -1, -1},
            };
            steps.push_back(step);
            const int next = table[state][step];
            if (next < 0) {
                return false;
            }
            state = next;
            if (manager && next == 2) {
                emit manager->sigScanBegin(); // as the scanning state does on entry
            }
            return true;
        };
        panel->setScanDriver(driver);
        ScanPanel::ControlHost host;
        host.notice = [this](int, const QString& title, const QString& text) { notices << title + ": " + text; };
        host.turntableConnected = [this] { return turntable; };
        host.scanNoneStateChanged = [this](bool none) { noneStates.push_back(none); };
        host.showResult = [this](const QString& text) { results << text; };
        panel->setControlHost(host);
        window.resize(400, 900);
        window.show();
        QApplication::setActiveWindow(&window);

        panel->onDeviceReady();
        panel->slotWorkModeChanged(NaloFrame::WORK_MODE_NONE, NaloFrame::WORK_MODE_SCAN);
    }

    void TearDown() override
    {
        scandevice::setFreeSpaceProbe({});
        ScanManager::setCurrentScanSubProject(nullptr);
    }

    QAction* entry(const char* name)
    {
        for (QWidgetAction* a : panel->findChildren<QWidgetAction*>()) {
            if (a->defaultWidget() != nullptr && a->defaultWidget()->objectName() == QLatin1String(name)) {
                return a;
            }
        }
        return nullptr;
    }

    void chooseKind(const char* name)
    {
        QAction* kind = entry(name);
        ASSERT_NE(kind, nullptr) << name;
        QMetaObject::invokeMethod(panel, "slotScanMenuTriggered", Q_ARG(QAction*, kind));
    }

    void key(Qt::Key k)
    {
        QApplication::setActiveWindow(&window); // a dialog shown before may have taken it
        QTest::keyClick(&window, k);
        QTest::qWait(250); // Return animates a click of the end button
    }

    bool returnEnds() const
    {
        for (QAction* a : window.actions()) {
            if (a->shortcuts().contains(QKeySequence(Qt::Key_Return))) {
                return true;
            }
        }
        return false;
    }

    QMainWindow window;
    QMap<int, QAction*> actions;
    bool withManager = false; // a scan manager behind the panel (its states, not its engine)
    std::shared_ptr<ScanManager> manager;
    ScanPanel* panel = nullptr;
    int state = 0;
    std::vector<int> steps;
    QStringList notices;
    QStringList results;
    std::vector<bool> noneStates;
    bool turntable = false;
};

// Every step of a scan's life, by the panel's buttons and the window's keys:
// the actions 800-804 and the panel's buttons after each.
TEST_F(ScanControl, LooksAfterEveryStep)
{
    QSignalSpy continued(panel, &ScanPanel::sigContinueScan);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    auto click = [this](int id) { return [this, id] { panel->scanButton(id)->click(); }; };
    auto press = [this](Qt::Key k) { return [this, k] { key(k); }; };
    const struct Step
    {
        const char* name;
        std::function<void()> act;
        int state;
        // Actions 800, 801, 802, 803, 804.
        const char* a800;
        const char* a801;
        const char* a802;
        const char* a803;
        const char* a804;
        // Panel: stack page, preview, cancel, start (checked = "isChecked"),
        // continue, end buttons; whether Return ends.
        int page;
        const char* preview;
        const char* cancel;
        const char* start;
        const char* resume;
        const char* end;
        bool returnEnds;
    } walk[] = {
        {"enter scan mode: preview", [] {}, 1, "--C", "VE-", "V--", "VE-", "---", 1, "--C", "VE-", "VE-", "---", "V--",
         true},
        {"Space starts", press(Qt::Key_Space), 2, "--C", "VEC", "VE-", "VE-", "---", 1, "--C", "VE-", "VEC", "---",
         "VE-", true},
        {"start button pauses", click(801), 3, "--C", "VE-", "VE-", "VE-", "---", 1, "--C", "VE-", "VE-", "---", "VE-",
         true},
        {"Space resumes", press(Qt::Key_Space), 2, "--C", "VEC", "VE-", "VE-", "---", 1, "--C", "VE-", "VEC", "---",
         "VE-", true},
        {"Return ends", press(Qt::Key_Return), 0, "VE-", "V--", "V--", "---", "---", 0, "VE-", "---", "V--", "---",
         "V--", false},
        {"Return after the end does nothing", press(Qt::Key_Return), 0, "VE-", "V--", "V--", "---", "---", 0, "VE-",
         "---", "V--", "---", "V--", false},
        {"preview button", click(800), 1, "--C", "VE-", "V--", "VE-", "---", 1, "--C", "VE-", "VE-", "---", "V--",
         true},
        {"start button starts", click(801), 2, "--C", "VEC", "VE-", "VE-", "---", 1, "--C", "VE-", "VEC", "---",
         "VE-", true},
        {"Space pauses", press(Qt::Key_Space), 3, "--C", "VE-", "VE-", "VE-", "---", 1, "--C", "VE-", "VE-", "---",
         "VE-", true},
        {"Esc cancels from pause back to preview", press(Qt::Key_Escape), 1, "--C", "VE-", "V--", "VE-", "---", 1,
         "--C", "VE-", "VE-", "---", "V--", true},
        {"cancel button ends the preview", click(803), 0, "VE-", "V--", "V--", "---", "---", 0, "VE-", "---", "V--",
         "---", "V--", false},
        {"a scan to continue is offered", [this] { panel->setScanBtnState(2); }, 0, "VE-", "---", "V--", "---", "VE-",
         0, "VE-", "---", "---", "VE-", "V--", false},
        {"continue button asks to continue", click(804), 0, "VE-", "---", "V--", "---", "VEC", 0, "VE-", "---", "---",
         "VE-", "V--", false},
    };
    for (const Step& s : walk) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(state, s.state);
        EXPECT_EQ(look(actions[800]), s.a800);
        EXPECT_EQ(look(actions[801]), s.a801);
        EXPECT_EQ(look(actions[802]), s.a802);
        EXPECT_EQ(look(actions[803]), s.a803);
        EXPECT_EQ(look(actions[804]), s.a804);
        auto* stack = panel->findChild<QStackedWidget*>();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->currentIndex(), s.page);
        auto* preview = static_cast<SwitchButton*>(panel->scanButton(800));
        auto* cancel = static_cast<SwitchButton*>(panel->scanButton(803));
        auto* end = static_cast<SwitchButton*>(panel->scanButton(802));
        QWidget* start = panel->scanButton(801)->parentWidget();
        QWidget* resume = panel->scanButton(804)->parentWidget();
        EXPECT_EQ(look(preview, preview->choose()).substr(1), std::string(s.preview).substr(1));
        EXPECT_EQ(look(cancel, cancel->choose()).substr(1), std::string(s.cancel).substr(1));
        EXPECT_EQ(look(start, start->property("isChecked").toBool()), s.start);
        EXPECT_EQ(look(resume, false).substr(0, 2), std::string(s.resume).substr(0, 2));
        EXPECT_EQ(look(end, end->choose()), s.end);
        EXPECT_EQ(returnEnds(), s.returnEnds);
        if (!shots.isEmpty()) {
            const QString name = QStringLiteral("scancontrol_%1.png").arg(&s - walk, 2, 10, QChar('0'));
            panel->grab().save(QDir(shots).filePath(name));
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 1, 1, 2, 0, 1, 1, 3, 0, 2}));
    EXPECT_EQ(continued.count(), 1);
    EXPECT_EQ(noneStates, (std::vector<bool>{false, true, false, true}));
}

// The continue button needs action 804 and a scan that can continue: a
// colour scan continues only on the automatic turntable.
TEST_F(ScanControl, ContinueButtonFollowsActionAndColour)
{
    panel->setScanBtnState(2);
    QWidget* resume = panel->scanButton(804)->parentWidget();
    ASSERT_TRUE(actions[804]->isEnabled());
    EXPECT_TRUE(resume->isEnabled());

    panel->setTexture(false, true); // colour scan on
    emit actions[804]->changed();
    EXPECT_TRUE(actions[804]->isEnabled());
    EXPECT_FALSE(resume->isEnabled());

    panel->setScanPatternForTest(4);
    emit actions[804]->changed();
    EXPECT_TRUE(resume->isEnabled());

    actions[804]->setEnabled(false);
    EXPECT_FALSE(resume->isEnabled());
}

// Single-shot scanning: each start press while scanning takes one more shot,
// undo pauses; switching kinds while scanning pauses and resumes.
TEST_F(ScanControl, SingleShotPressesAndUndo)
{
    chooseKind("SingleShotScanBtn");
    key(Qt::Key_Space);
    EXPECT_EQ(state, 2);
    key(Qt::Key_Space); // one more shot, still scanning
    key(Qt::Key_Space);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(actions[801]->isChecked());
    panel->slotUndo();
    EXPECT_EQ(state, 3);
    EXPECT_FALSE(actions[801]->isChecked());
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 1}));

    chooseKind("SerialScanBtn");
    key(Qt::Key_Space); // continuous: resumes
    EXPECT_EQ(state, 2);
    steps.clear();
    chooseKind("SingleShotScanBtn"); // while scanning: pause, then resume single-shot
    EXPECT_EQ(steps, (std::vector<int>{1, 1}));
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(actions[801]->isChecked());
    EXPECT_TRUE(panel->isSingleShotMode());
}

// The source-type property of the scan records the kinds used; a cancel
// forgets the kinds of the discarded part.
TEST_F(ScanControl, ScanKindsRecordedAtTheEnd)
{
    const struct
    {
        const char* name;
        std::string stored; // "" missing
        bool cancelFirst;
        std::string expected;
    } cases[] = {
        {"both kinds", "0", false, "5"},
        {"missing property, both kinds", "", false, "5"},
        {"single-shot added to continuous", "1", false, "5"},
        {"cancelled part forgotten", "0", true, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = std::make_shared<MemoryScan>();
        if (!c.stored.empty()) {
            scan->properties[nl::PropertyId::SourceType] = c.stored;
        }
        ScanManager::setCurrentScanSubProject(scan);
        if (state == 0) {
            panel->scanButton(800)->click();
        }
        chooseKind("SerialScanBtn");
        key(Qt::Key_Space); // continuous scanning
        key(Qt::Key_Space); // pause
        if (c.cancelFirst) {
            key(Qt::Key_Escape);
            ASSERT_EQ(state, 1);
        }
        chooseKind("SingleShotScanBtn");
        key(Qt::Key_Space); // single shot: resumes or starts
        ASSERT_EQ(state, 2);
        panel->scanButton(802)->click();
        ASSERT_EQ(state, 0);
        EXPECT_EQ(scan->properties[nl::PropertyId::SourceType], c.expected);
        EXPECT_GE(scan->saves, 1);
    }
}

// The automatic turntable pattern starts only with a turntable.
TEST_F(ScanControl, TurntablePatternNeedsATurntable)
{
    panel->setScanPatternForTest(4);
    key(Qt::Key_Space);
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(actions[801]->isChecked());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("提示"))) << notices[0].toStdString();

    turntable = true;
    key(Qt::Key_Space);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(actions[801]->isChecked());
    EXPECT_EQ(notices.size(), 1);
}

// A scanner that goes away ends a preview, a scan or a pause through the
// end road: the scan is finished (step 2), never discarded, and its kinds
// recorded.
TEST_F(ScanControl, DisconnectEndsTheScanKeepingItsData)
{
    const struct
    {
        const char* name;
        std::vector<Qt::Key> keys;
        bool kindsRecorded;
    } cases[] = {
        {"preview", {}, false},
        {"scanning", {Qt::Key_Space}, true},
        {"pause", {Qt::Key_Space, Qt::Key_Space}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = std::make_shared<MemoryScan>(std::map<int, std::string>{{nl::PropertyId::SourceType, "0"}});
        ScanManager::setCurrentScanSubProject(scan);
        if (state == 0) {
            panel->scanButton(800)->click();
        }
        for (Qt::Key k : c.keys) {
            key(k);
        }
        steps.clear();
        panel->endScanAfterDisconnect();
        EXPECT_EQ(state, 0);
        EXPECT_EQ(steps, (std::vector<int>{2}));
        EXPECT_EQ(scan->properties[nl::PropertyId::SourceType], c.kindsRecorded ? "1" : "0");
        EXPECT_FALSE(returnEnds());
    }
    steps.clear();
    panel->endScanAfterDisconnect(); // nothing running
    EXPECT_TRUE(steps.empty());
}

// A continue whose settings cannot be restored is cancelled with a message.
TEST_F(ScanControl, ContinueThatCannotRestoreIsCancelled)
{
    QSignalSpy cancelled(panel, &ScanPanel::sigCancelContinueScan);
    panel->slotGoOnScan(std::make_shared<MemoryScan>());
    EXPECT_EQ(cancelled.count(), 1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(actions[801]->isVisible());
    EXPECT_FALSE(actions[804]->isVisible());

    panel->slotGoOnScan(nullptr);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(notices.size(), 1);
}

// The texts scan control shows, in English.
// The start button's arrow opens the scan-kind menu with both entries shown,
// every time: each opening builds the menu anew and the entries' widgets
// must move into it.
TEST_F(ScanControl, ScanKindMenuShowsItsEntriesEachTime)
{
    const QList<ComboBoxButton*> buttons = panel->findChildren<ComboBoxButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    ComboBoxButton* start = buttons.first();
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        QStringList shown;
        int menuHeight = 0;
        QTimer::singleShot(0, [&shown, &menuHeight] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            menuHeight = menu->height();
            for (QPushButton* b : menu->findChildren<QPushButton*>()) {
                if (b->isVisible() && b->height() > 0) {
                    shown << b->text();
                }
            }
            menu->close();
        });
        emit start->sigArrowBtnClicked(start->mapToGlobal(QPoint(start->width() - 5, start->height())));
        shown.sort();
        QStringList expected{ScanPanel::tr("连续扫描"), ScanPanel::tr("拍照扫描")};
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_GE(menuHeight, 2 * 28);
    }
}

TEST_F(ScanControl, TextsInEnglish)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    QSignalSpy tips(panel, &ScanPanel::sigKeyScanStatusTip);
    panel->slotScannerKeyStatusChanged(); // starts
    panel->slotScannerKeyStatusChanged(); // pauses
    ASSERT_EQ(tips.count(), 2);
    EXPECT_NE(tips[0][0].toString(), tips[1][0].toString());
    QStringList texts{panel->previewCaptionText(), tips[0][0].toString(), tips[1][0].toString()};
    panel->setScanPatternForTest(4);
    key(Qt::Key_Space);
    texts << notices;
    panel->slotGoOnScan(std::make_shared<MemoryScan>());
    texts << notices;
    nltest::useEnglish(false);
    ASSERT_EQ(texts.size(), 6);
    for (const QString& t : texts) {
        EXPECT_FALSE(nltest::hasHan(t)) << t.toStdString();
    }
}

// The accessory key starts and pauses (type 0) and switches smart tracking
// (1 on, 2 off); the camera-scene button pauses only a running scan.
TEST_F(ScanControl, AccessoryKeyAndSceneButton)
{
    panel->slotCameraSceneSwitchBtnClicked(); // preview: nothing
    EXPECT_EQ(state, 1);
    panel->slotPartBtnClicked(0);
    EXPECT_EQ(state, 2);
    panel->slotCameraSceneSwitchBtnClicked();
    EXPECT_EQ(state, 3);
    panel->slotCameraSceneSwitchBtnClicked(); // paused: nothing
    EXPECT_EQ(state, 3);
    panel->slotPartBtnClicked(0);
    EXPECT_EQ(state, 2);
    panel->slotPartBtnClicked(1);
    panel->slotPartBtnClicked(2);
    panel->slotPartBtnClicked(7);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(results, (QStringList{QStringLiteral("智能跟踪模式开启"), QStringLiteral("智能跟踪模式关闭")}));
}

// Through the accessory manager: the stabiliser's shutter starts the scan
// while scan control is enabled and does nothing when it is not; the
// dual-axis turntable's disconnection ends the running scan (start
// unchecked), the stabiliser's leaves it alone.
TEST_F(ScanControl, StabiliserShutterAndTurntableDisconnection)
{
    PartManagement* parts = PartManagement::instance();
    // No scan: the start control is off, and so is the shutter.
    panel->scanButton(803)->click();
    ASSERT_EQ(state, 0);
    ASSERT_FALSE(panel->scanButton(801)->isEnabled());
    const std::size_t stepsBefore = steps.size();
    emit parts->sigPressBtn(0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(steps.size(), stepsBefore);

    // In preview the shutter starts the scan.
    panel->scanButton(800)->click();
    ASSERT_EQ(state, 1);
    QAction* start = actions[801];
    emit parts->sigPressBtn(0);
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(start->isChecked());
    emit parts->sigPartDevDisconnect(QStringLiteral("NALO_STABILIZER"), QStringLiteral("S1"),
                                     PartManagement::kStabiliser);
    EXPECT_TRUE(start->isChecked());
    emit parts->sigPartDevDisconnect(QStringLiteral("NALO_DUAL_AXIS_TABLE"), QStringLiteral("T1"),
                                     PartManagement::kDualAxisTurntable);
    EXPECT_FALSE(start->isChecked());
    EXPECT_FALSE(panel->scanButton(801)->property("isChecked").toBool());
}

// The automatic turntable scan over a simulated dual-axis turntable: the
// start tells the scan manager, whose wait for the shot reports it done, so
// that the turntable is told its first turn. A single shot of another
// pattern turns nothing.
class ScanControlTurntable : public ScanControl
{
protected:
    ScanControlTurntable() { withManager = true; }
    void SetUp() override
    {
        nl::AccessoryTimings t;
        t.replyWait = std::chrono::milliseconds(600);
        t.turnDoneWait = std::chrono::milliseconds(2000);
        t.writePause = std::chrono::milliseconds(1);
        t.connectPause = std::chrono::milliseconds(1);
        nl::AccessoryTimings::setCurrent(t);
        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        parts->init();
        nl::SimAccessoryDescription d;
        d.kind = "dualAxisTurntable";
        d.name = "NALO_DUAL_AXIS_TABLE";
        d.address = "T9";
        d.firmware = "3.28"; // reports its finished turns
        d.latencyMs = 2;
        d.msPerDegree = 1;
        table = central->addPeripheral(d);
        std::vector<BluetoothDeviceInfo> found;
        BluetoothManager::scanFor(0, found);
        QSignalSpy connected(parts, &PartManagement::sigPartDevConnect);
        parts->connectPartDev(QString::fromStdString(d.name), QString::fromStdString(d.address),
                              PartManagement::kDualAxisTurntable);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected.count() == 1; }, 10000));
        ASSERT_TRUE(connected.at(0).at(3).toBool());
        ScanControl::SetUp();
        turntable = true;
        parts->setStepAngle(30);
        parts->setTurnNum(1);
        parts->setTurnYPositions({0});
    }
    void TearDown() override
    {
        parts->slotTurntableStop();
        parts->setAutoShotActive(false);
        parts->setTurntableFinished(true);
        parts->disConnectPartDev({}, {}, PartManagement::kDualAxisTurntable);
        parts->waitForWorkers();
        QTest::qWait(50);
        ScanControl::TearDown();
        BluetoothManager::setCentral(nullptr);
        nl::AccessoryTimings::setCurrent(nl::AccessoryTimings());
    }
    int turnsTold() const
    {
        int n = 0;
        for (const auto& c : table->accessory()->commands()) {
            n += c.rfind("+CT,TURNANGLE=", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    PartManagement* parts = PartManagement::instance();
    std::shared_ptr<nl::SimBleCentral> central;
    std::shared_ptr<nl::SimPeripheral> table;
};

TEST_F(ScanControlTurntable, AutomaticScanStartTurnsTheTurntable)
{
    // A single shot of another pattern: the scan starts, nothing turns.
    panel->scanButton(800)->click();
    ASSERT_EQ(state, 1);
    chooseKind("SingleShotScanBtn");
    table->accessory()->clearRecord();
    key(Qt::Key_Space);
    ASSERT_EQ(state, 2);
    QTest::qWait(500);
    EXPECT_EQ(turnsTold(), 0);
    key(Qt::Key_Escape);
    ASSERT_EQ(state, 1);

    // The automatic turntable scan, entered as the main window does.
    panel->setScanPatternForTest(4);
    parts->setAutoShotActive(true);
    parts->setAutoShotRequested(true);
    key(Qt::Key_Space);
    ASSERT_EQ(state, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return turnsTold() >= 1; }, 10000))
        << "the turntable heard only: " << table->accessory()->written();
    EXPECT_TRUE(actions[801]->isChecked());
}

// Cancelling a continued scan is announced (the project panel shows the
// continued scan again): from pause back to its preview, and ending that
// preview.
TEST_F(ScanControl, CancellingAContinuedScanIsAnnounced)
{
    QSignalSpy cancelled(panel, &ScanPanel::sigCancelContinueScan);
    // Texture, alignment, object, accuracy, scanner, pattern, rotation,
    // parameter index, kinds.
    panel->slotGoOnScan(std::make_shared<MemoryScan>(std::map<int, std::string>{
        {0x3000000C, "0"}, {0x3000000D, "0"}, {0x3000000E, "0"}, {0x3000000F, "0"}, {0x30000011, ""},
        {0x30000012, "1"}, {0x3000001B, "0"}, {0x3000001C, "0"}, {0x10000008, "1"}}));
    panel->waitForParamUpdate();
    ASSERT_TRUE(notices.isEmpty()) << notices.join(";").toStdString();
    EXPECT_EQ(cancelled.count(), 0);
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    ASSERT_EQ(state, 3);
    key(Qt::Key_Escape);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(cancelled.count(), 1);
    panel->scanButton(803)->click();
    EXPECT_EQ(state, 0);
    EXPECT_EQ(cancelled.count(), 2);
}

// The scan holds still while the cancel question is open: a running scan is
// paused before the question shows; a question not confirmed (the cancel
// button, the title bar's close, Escape) lets it go on where it stood, a
// paused scan stays paused, and a confirmed one is thrown away from pause.
TEST_F(ScanControl, CancelQuestionHoldsTheScanStill)
{
    const struct
    {
        const char* name;
        bool pauseFirst;
        int answer;  // clickResult: 1 confirm, 2 cancel button, 3 title-bar close, 0 Escape
        int stateWhileAsked;
        int stateAfter;
        std::vector<int> steps;  // the state switches from the Esc on
    } cases[] = {
        {"scanning, not confirmed", false, 2, 3, 2, {1, 1}},
        {"scanning, closed", false, 3, 3, 2, {1, 1}},
        {"scanning, Escape on the question", false, 0, 3, 2, {1, 1}},
        {"scanning, confirmed", false, 1, 3, 1, {1, 3, 0}},
        {"paused, not confirmed", true, 2, 3, 3, {}},
        {"paused, confirmed", true, 1, 3, 1, {3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (state == 0) {
            panel->scanButton(800)->click();
        }
        ASSERT_EQ(state, 1);
        key(Qt::Key_Space);
        if (c.pauseFirst) {
            key(Qt::Key_Space);
        }
        ASSERT_EQ(state, c.pauseFirst ? 3 : 2);
        panel->slotSetScanTipFrames(12, true); // the scan kept frames: cancelling asks
        steps.clear();
        int asked = -1;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<CommonDialog*>(QApplication::activeModalWidget())) {
                asked = state;
                d->clickResult = c.answer;
                d->done(0);
            }
        });
        answer.start();
        key(Qt::Key_Escape);
        answer.stop();
        EXPECT_EQ(asked, c.stateWhileAsked) << "the question did not come, or the scan ran on behind it";
        EXPECT_EQ(state, c.stateAfter);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(actions[801]->isChecked(), c.stateAfter == 2);
        if (state == 2 || state == 3) {
            panel->scanButton(802)->click();
        }
        panel->slotSetScanTipFrames(0, false);
    }
}

// The caption is the frame rate as soon as a preview runs ("-- fps" until a
// rate is measured) and the connection text again once it ended.
TEST_F(ScanControl, CaptionIsTheFrameRateFromThePreviewOn)
{
    auto* caption = panel->findChild<QLabel*>(QStringLiteral("scanpConnectTip"));
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(state, 1);
    EXPECT_EQ(caption->text(), QStringLiteral("-- fps"));
    panel->scanButton(803)->click();
    ASSERT_EQ(state, 0);
    EXPECT_EQ(caption->text(), QStringLiteral("已连接"));
    panel->scanButton(800)->click();
    ASSERT_EQ(state, 1);
    EXPECT_EQ(caption->text(), QStringLiteral("-- fps"));
}

// Esc that closes a setting's drop-down list does nothing else: the preview
// goes on. The key goes the way a pressed key goes, through the window's
// shortcuts first. Without a list open, Esc still ends the preview.
TEST_F(ScanControl, EscClosingADropDownListOnlyClosesIt)
{
    ASSERT_EQ(state, 1);
    for (const auto kind : {ScanPanel::ComboKind::Pattern, ScanPanel::ComboKind::Alignment,
                            ScanPanel::ComboKind::Object}) {
        SCOPED_TRACE(static_cast<int>(kind));
        nl::NlComboBox* combo = panel->combo(kind);
        ASSERT_NE(combo, nullptr);
        steps.clear();
        combo->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 2000));
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTest::qWait(20);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Esc did not close the list";
        EXPECT_EQ(state, 1) << "the Esc that closed the list also ended the preview";
        EXPECT_TRUE(steps.empty());
    }
    key(Qt::Key_Escape);
    EXPECT_EQ(state, 0);
}

} // namespace
