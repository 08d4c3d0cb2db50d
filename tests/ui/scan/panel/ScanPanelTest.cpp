#include "ScanPanel.h"
#include "ScanPanelRules.h"
#include "ScanSimplePanel.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalSpy>

#include <vector>

namespace {

bool hasSignal(const QObject& o, const char* signature)
{
    return o.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature)) >= 0;
}

bool hasSlot(const QObject& o, const char* signature)
{
    return o.metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) >= 0;
}

// The main window's scan actions 800-805 and undo (201).
struct Actions
{
    QObject owner;
    QMap<int, QAction*> map;

    Actions()
    {
        for (int id : {800, 801, 802, 803, 804, 805, 201}) {
            auto* a = new QAction(&owner);
            a->setCheckable(id >= 800 && id <= 804);
            map.insert(id, a);
        }
    }
    ScanPanel::ActionLookup lookup()
    {
        return [this](int id) { return map.value(id); };
    }
};

// A scan that follows the transitions of the scan manager.
struct FakeScan
{
    int state = 0;
    std::vector<int> steps;

    ScanPanel::ScanDriver driver()
    {
        ScanPanel::ScanDriver d;
        d.state = [this] { return state; };
        d.switchState = [this](int step) {
            steps.push_back(step);
            static const int table[5][4] = {
                {1, -1, -1, -1}, // none
                {-1, 2, 0, -1},  // preview
                {-1, 3, 4, -1},  // scanning
                {-1, 2, 4, 0},   // pause
                {-1, -1, -1, -1},
            };
            const int next = table[state][step];
            if (next < 0) {
                return false;
            }
            state = next;
            return true;
        };
        return d;
    }
};

} // namespace

TEST(ScanPanelRulesTest, StepForEachActionAndState)
{
    using namespace scanpanel;
    const int N = StepNone;
    // Rows: actions 800-805; columns: states 0-4.
    const int expected[6][5] = {
        {StepStart, StepEnd, N, N, N},
        {N, StepToggle, StepToggle, StepToggle, N},
        {N, N, StepEnd, StepEnd, N},
        {N, N, N, StepCancel, N},
        {N, N, N, StepToggle, N},
        {N, N, N, N, N},
    };
    for (int a = 0; a < 6; ++a) {
        for (int s = 0; s < 5; ++s) {
            EXPECT_EQ(stepForAction(800 + a, s), expected[a][s]) << "action " << 800 + a << " state " << s;
        }
    }
    EXPECT_EQ(stepForAction(201, 2), N);
}

TEST(ScanPanelRulesTest, ButtonsAndChecksFollowTheState)
{
    using namespace scanpanel;
    const struct
    {
        int state;
        bool preview, start, end, cancel, resume;
        bool previewChecked, startChecked;
    } cases[] = {
        {0, true, false, false, false, false, false, false},
        {1, true, true, false, false, false, true, false},
        {2, false, true, true, false, false, true, true},
        {3, false, true, true, true, true, true, false},
        {4, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const ButtonStates b = buttonStates(c.state);
        EXPECT_EQ(b.preview, c.preview) << c.state;
        EXPECT_EQ(b.start, c.start) << c.state;
        EXPECT_EQ(b.end, c.end) << c.state;
        EXPECT_EQ(b.cancel, c.cancel) << c.state;
        EXPECT_EQ(b.resume, c.resume) << c.state;
        EXPECT_EQ(actionChecked(800, c.state), c.previewChecked) << c.state;
        EXPECT_EQ(actionChecked(801, c.state), c.startChecked) << c.state;
    }
}

TEST(ScanPanelRulesTest, SettingsReadMissingMembersAsZeroAndRoundTheFactor)
{
    const QVariantMap in{{"scanAcc", 2}, {"hasColor", true}, {"hideSurfaceFactor", 37.6}, {"scanningDistanceHigh", 400},
                         {"unknown", 5}};
    const QVariantMap out = scanpanel::normalisedScanSettings(in);
    EXPECT_EQ(out.size(), 8);
    EXPECT_EQ(out.value("scanAcc").toInt(), 2);
    EXPECT_EQ(out.value("scanMode").toInt(), 0);
    EXPECT_TRUE(out.value("hasColor").toBool());
    EXPECT_FALSE(out.value("clearPlane").toBool());
    EXPECT_DOUBLE_EQ(out.value("hideSurfaceFactor").toDouble(), 38.0);
    EXPECT_EQ(out.value("scanningDistanceLow").toInt(), 0);
    EXPECT_EQ(out.value("scanningDistanceHigh").toInt(), 400);
    EXPECT_FALSE(out.contains("unknown"));
}

// Buttons and keys (the actions triggered from elsewhere) take a scan from
// preview through pause to the end.
TEST(ScanPanelTest, ButtonsAndActionsDriveTheScan)
{
    Actions actions;
    QWidget frame;
    ScanPanel panel(&frame, {}, actions.lookup());
    FakeScan scan;
    panel.setScanDriver(scan.driver());

    EXPECT_TRUE(panel.scanButton(800)->isEnabled());
    EXPECT_FALSE(panel.scanButton(802)->isEnabled());

    panel.scanButton(800)->click(); // preview
    EXPECT_EQ(scan.state, 1);
    EXPECT_TRUE(actions.map[800]->isChecked());
    actions.map[801]->trigger(); // Space: start
    EXPECT_EQ(scan.state, 2);
    EXPECT_TRUE(actions.map[801]->isChecked());
    panel.scanButton(801)->click(); // pause
    EXPECT_EQ(scan.state, 3);
    EXPECT_FALSE(actions.map[801]->isChecked());
    EXPECT_TRUE(panel.scanButton(803)->isEnabled());
    panel.scanButton(804)->click(); // resume
    EXPECT_EQ(scan.state, 2);
    actions.map[803]->trigger(); // Esc while scanning does nothing
    EXPECT_EQ(scan.state, 2);
    panel.scanButton(802)->click(); // end
    EXPECT_EQ(scan.state, 4);
    EXPECT_EQ(scan.steps, (std::vector<int>{0, 1, 1, 1, 2}));
    EXPECT_FALSE(actions.map[800]->isChecked());

    // A disabled action disables its button.
    scan.state = 0;
    panel.syncToState(0);
    actions.map[800]->setEnabled(false);
    EXPECT_FALSE(panel.scanButton(800)->isEnabled());
    actions.map[800]->setEnabled(true);
    EXPECT_TRUE(panel.scanButton(800)->isEnabled());
}

TEST(ScanPanelTest, SignalsAndSlotsTheMainWindowConnects)
{
    QWidget frame;
    ScanPanel panel(&frame);
    for (const char* s :
         {"sigSetDepthCameraGain(int)", "sigExposureLimitsChanged()", "sigKeyScanStatusTip(QString)",
          "sigSetScanTipFrames(int,bool)", "sigModelColor(bool)", "sigShowEnPreviewtGuide()", "sigDeleteBtnClicked()",
          "sigSetParam(int,int,int,int,int,int,int)", "sigFrameRotate(bool)", "sigParamUpdateEnd()",
          "sigChangeAccStart()", "sigChangeAccEnd()", "sigSetScaleBtnVisible(bool)", "sigShowRGBCamera(bool)",
          "sigScanPatternChanged()", "sigChangeScanType()", "sigSetScanTypeEnable(bool)", "sigLowFerforTips(bool)",
          "sigHideLowFerforTips()", "sigEnterAutoShot()", "sigExitAutoShot()"}) {
        EXPECT_TRUE(hasSignal(panel, s)) << s;
    }
    for (const char* s : {"slotScanTypeChanged()", "slotDeleteAct(QString,std::shared_ptr<void>)", "slotUndo()",
                          "slotUpdateScanParam()", "slotCameraZoomChanged(float)", "slotUpdateGrayFactor(int)",
                          "slotNewFrameworkMarker()"}) {
        EXPECT_TRUE(hasSlot(panel, s)) << s;
    }
    EXPECT_NE(panel.autoTurntableButton(), nullptr);

    // A parameter update always ends, so the camera view waiting for it
    // gets its controls back.
    QSignalSpy ended(&panel, &ScanPanel::sigParamUpdateEnd);
    panel.slotUpdateScanParam();
    EXPECT_EQ(ended.count(), 1);

    // Scan settings round-trip and the colour choice is announced.
    QSignalSpy colour(&panel, &ScanPanel::sigModelColor);
    panel.applyScanSettings({{"scanObject", 1}, {"hasColor", true}, {"scanningDistanceLow", 150}});
    ASSERT_EQ(colour.count(), 1);
    EXPECT_TRUE(colour.at(0).at(0).toBool());
    EXPECT_TRUE(panel.isTextureEnabled());
    EXPECT_EQ(panel.scanSettings().value("scanningDistanceLow").toInt(), 150);
    EXPECT_EQ(panel.scanSettings().value("scanObject").toInt(), 1);
}

TEST(ScanPanelTest, DockHoldsThePanelAndKeepsTheCollapsedFlag)
{
    QMainWindow window;
    auto* panel = new ScanPanel(&window);
    ScanSimplePanel dock(panel, 2, &window);
    EXPECT_EQ(dock.widget(), panel);
    EXPECT_EQ(dock.side(), 2);
    EXPECT_FALSE(ScanSimplePanel::isCollapsed());
    ScanSimplePanel::setCollapsed(true);
    EXPECT_TRUE(ScanSimplePanel::isCollapsed());
    ScanSimplePanel::setCollapsed(false);
}

TEST(ScanPanelTest, TextsInBothLanguages)
{
    QWidget frame;
    ScanPanel panel(&frame);
    panel.resize(320, 480);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QStringList texts;
        for (QLabel* l : panel.findChildren<QLabel*>()) {
            texts << l->text();
        }
        for (QPushButton* b : panel.findChildren<QPushButton*>()) {
            texts << b->text();
        }
        texts.removeAll(QString());
        for (const QString& t : texts) {
            EXPECT_EQ(nltest::hasHan(t), !english) << t.toStdString();
        }
        if (!shots.isEmpty()) {
            panel.grab().save(QDir(shots).filePath(english ? "scanpanel_en.png" : "scanpanel_zh.png"));
        }
    }
    nltest::useEnglish(false);
}
