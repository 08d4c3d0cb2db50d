/*
 * Drives the scan panel through its public slots, its child widgets found by object name, and real
 * events, partly alone and partly on a simulated scanner layer. The helpers build what a panel is
 * constructed from: a lookup of menu actions and a camera manager with a scan manager on top, fed
 * from a device folder. The tests then change one thing, such as the language, the connection, the
 * stream, a wheel turn or a settings record, and read the result back from the widgets or from
 * signals. Language, simulated devices, frame sizes, the accessory singleton and the dock's
 * collapsed flag are shared by the whole process, so tests that change them put them back at their
 * end.
 */
#include "AdjustWidgetSet.h"
#include "CameraManager.h"
#include "KxError.h"
#include "KxSim.h"
#include "NaloScanGlobal.h"
#include "NlComboBox.h"
#include "PartManagement.h"
#include "ScanManager.h"
#include "ScanPanel.h"
#include "ScanPanelRules.h"
#include "ScanFrameHandler.h"
#include "ScanSettingFile.h"
#include "SimDeviceText.h"
#include "ScanSimplePanel.h"
#include "SwitchButton.h"
#include "TestSupport.h"
#include "UiLanguage.h"
#include "WidgetProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <vector>

namespace panel_test {

// Looks the signal up by text in the meta-object, base classes included. The signature is
// normalised first, so spacing does not matter, but the argument types must match. A missing
// signal gives -1, while 0 is a valid index, hence the comparison with >= 0.
bool hasSignal(const QObject& o, const char* signature)
{
    return o.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature)) >= 0;
}

// Finds only functions declared as slots to the meta-object system; an ordinary member function of
// the same name gives -1 here.
bool hasSlot(const QObject& o, const char* signature)
{
    return o.metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) >= 0;
}

// The main window's scan actions 800-805 and undo (201).
struct Actions
{
    // Parent of the actions, so they are deleted together with this struct.
    QObject owner;
    QMap<int, QAction*> map;

    Actions()
    {
        for (int id : {800, 801, 802, 803, 804, 805, 201}) {
            auto* a = new QAction(&owner);
            // 800 to 804 can hold a checked state; 805 and 201 are plain triggers.
            a->setCheckable(id >= 800 && id <= 804);
            map.insert(id, a);
        }
    }
    // The returned function keeps a pointer to this struct, so an Actions object has to outlive
    // the panel that uses it; the tests declare it before the panel for that reason. An id outside
    // the map gives a null action.
    ScanPanel::ActionLookup lookup()
    {
        return [this](int id) { return map.value(id); };
    }
};

// The scanner layer with the simulated scanners of a device folder: the
// program's default one ("devices" beside the test) or none.
struct SimScanner
{
    explicit SimScanner(bool withScanner)
    {
        // The device folder is chosen before the camera manager exists, so the manager starts with
        // the right set of scanners.
        kx::sim::reset(withScanner ? (QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString()
                                   : empty.path().toStdString());
        camera = std::make_unique<CameraManager>();
        scan = std::make_shared<ScanManager>(camera.get());
    }
    // The scan manager was built on a raw pointer to the camera manager, so it is released first.
    // Pointing the simulation at the empty folder afterwards leaves no simulated scanner behind
    // for the next test. A panel using these managers should be declared after this object, so
    // that it is destroyed before them.
    ~SimScanner()
    {
        scan.reset();
        camera.reset();
        kx::sim::reset(empty.path().toStdString());
    }
    // Connecting takes time after construction, so this polls until the first camera slot reports
    // a serial. It returns false if none appears within the limit, and callers assert on it before
    // they build a panel.
    bool waitConnected()
    {
        return nltest::waitUntil([this] { return !camera->getConnectedSerial(0).empty(); }, 15000);
    }

    // Declared first, so the folder exists when the constructor body needs its path and is still
    // there when the destructor resets the simulation to it.
    QTemporaryDir empty;
    std::unique_ptr<CameraManager> camera;
    std::shared_ptr<ScanManager> scan;
};

// The widgets the settings rows are made of, by object name.
QWidget* named(const ScanPanel& panel, const char* name)
{
    return panel.findChild<QWidget*>(QString::fromLatin1(name));
}

// A combo filled with entries of these item data, each with a text no
// table gives. The settings' reactions (which rebuild the entries for the
// connected scanner) stay out: the panel stands as after a rebuild.
void fillCombo(nl::NlComboBox* combo, std::initializer_list<int> data)
{
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int d : data) {
        combo->addItemWithMark(QStringLiteral("entry %1").arg(d), d);
    }
}

// Selects by item data rather than by position. Data that is not in the combo gives index -1,
// which clears the selection, so the combo must be filled with that value first. Signals are
// blocked for the same reason as in fillCombo.
void selectData(nl::NlComboBox* combo, int data)
{
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace panel_test


// The names are checked as strings at run time, so renaming a signal or slot, or changing its
// arguments, fails here with the signature printed.
TEST(ScanPanelTest, SignalsAndSlotsTheMainWindowConnects)
{
    ScanPanel panel(nullptr);
    for (const char* s :
         {"sigSetDepthCameraGain(int)", "sigExposureLimitsChanged()", "sigKeyScanStatusTip(QString)",
          "sigSetScanTipFrames(int,bool)", "sigModelColor(bool)", "sigShowEnPreviewtGuide()", "sigDeleteBtnClicked()",
          "sigSetParam(int,int,int,int,int,int,int)", "sigFrameRotate(bool)", "sigParamUpdateEnd()",
          "sigChangeAccStart()", "sigChangeAccEnd()", "sigSetScaleBtnVisible(bool)", "sigShowRGBCamera(bool)",
          "sigScanPatternChanged()", "sigChangeScanType()", "sigSetScanTypeEnable(bool)", "sigLowFerforTips(bool)",
          "sigHideLowFerforTips()", "sigEnterAutoShot()", "sigExitAutoShot()", "sigContinueScan()",
          "sigCancelContinueScan()", "sigResetScanScene()", "sigUpdateScanSettingsUI()", "sigChangeExposureRange()",
          "sigSwitchToCrossLineFrameWork()"}) {
        EXPECT_TRUE(panel_test::hasSignal(panel, s)) << s;
    }
    for (const char* s : {"slotScanTypeChanged()", "slotDeleteAct(QString,std::shared_ptr<void>)", "slotUndo()",
                          "slotUpdateScanParam()", "slotCameraZoomChanged(float)", "slotUpdateGrayFactor(int)",
                          "slotNewFrameworkMarker()"}) {
        EXPECT_TRUE(panel_test::hasSlot(panel, s)) << s;
    }
    EXPECT_NE(panel.autoTurntableButton(), nullptr);

    // Scan settings round-trip and the colour choice is announced.
    QSignalSpy colour(&panel, &ScanPanel::sigModelColor);
    // Only three keys are given, so this also covers a partial record. The spy is attached
    // beforehand, because the colour signal is emitted during this call and must come exactly
    // once.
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
    // The window is declared before the dock, so the dock on the stack is destroyed first and a
    // parent window has no stack object left to delete.
    auto* panel = new ScanPanel(nullptr, {}, {}, &window);
    ScanSimplePanel dock(panel, 2, &window);
    EXPECT_EQ(dock.widget(), panel);
    EXPECT_EQ(dock.side(), 2);
    EXPECT_FALSE(ScanSimplePanel::isCollapsed());
    // The flag is static and belongs to no single dock, so it is set back to false below;
    // otherwise later docks in this process would start out collapsed.
    ScanSimplePanel::setCollapsed(true);
    EXPECT_TRUE(ScanSimplePanel::isCollapsed());
    ScanSimplePanel::setCollapsed(false);
}

TEST(ScanPanelTest, TextsInBothLanguages)
{
    ScanPanel panel(nullptr);
    // Tall enough for the whole content of the scroll area, so that the saved picture is not cut
    // off at the bottom.
    panel.resize(340, panel.widget()->sizeHint().height() + 8);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // A change of translator posts LanguageChange events to the widgets. They are delivered
        // here at once, since no event loop is running and the texts would otherwise still be in
        // the old language.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QStringList texts;
        for (QLabel* l : panel.findChildren<QLabel*>()) {
            texts << l->text();
        }
        for (QPushButton* b : panel.findChildren<QPushButton*>()) {
            texts << b->text();
        }
        for (QWidget* w : panel.findChildren<QWidget*>()) {
            texts << w->toolTip();
        }
        for (auto* combo : panel.findChildren<QComboBox*>()) {
            for (int i = 0; i < combo->count(); ++i) {
                texts << combo->itemText(i);
            }
        }
        // A null string equals an empty one, so this drops every blank text. The check that
        // follows then proves that real texts were collected and that the loop over them is not
        // passing on nothing.
        texts.removeAll(QString());
        // Every text has its translation: nothing Chinese is left in English.
        ASSERT_FALSE(texts.isEmpty());
        if (english) {
            for (const QString& t : texts) {
                EXPECT_FALSE(nltest::hasHan(t)) << t.toStdString();
            }
        }
        if (!shots.isEmpty()) {
            panel.grab().save(QDir(shots).filePath(english ? "scanpanel_en.png" : "scanpanel_zh.png"));
        }
    }
    nltest::useEnglish(false);
}

// After a language switch, either way, a panel reads as one built in that
// language, with and without a scanner: the combos filled on the scanner's
// connection included.
TEST(ScanPanelTest, LanguageSwitchGivesTheTextsOfAFreshPanel)
{
    for (bool withScanner : {false, true}) {
        SCOPED_TRACE(withScanner ? "simulated scanner" : "no scanner");
        panel_test::SimScanner sim(withScanner);
        if (withScanner) {
            ASSERT_TRUE(sim.waitConnected());
        }
        panel_test::Actions actions;
        // Builds a panel in the language active at the moment of the call. It serves for the panel
        // under test and again after each switch for the reference it is compared with.
        const auto built = [&] {
            auto panel = std::make_unique<ScanPanel>(nullptr, sim.scan, actions.lookup());
            if (withScanner) {
                // The connection was made before this panel existed, so the slot is called by hand
                // with the connected serial to fill the combos as a live connection would.
                panel->slotScannerConnect(QString(), QString::fromStdString(sim.camera->getConnectedSerial(0)),
                                          ConnectModeUsb, QString(), QString());
            }
            return panel;
        };
        const auto texts = [](const ScanPanel& panel) {
            return nltest::widgetTexts(panel).join(QLatin1Char('\n')).toStdString();
        };
        const auto panel = built();
        const std::string chinese = texts(*panel);
        // English first, then back to Chinese: this covers both directions, lets the final check
        // compare with the texts taken before any switch, and leaves Chinese active for the next
        // round.
        for (const bool english : {true, false}) {
            ASSERT_TRUE(nltest::useEnglish(english));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            EXPECT_EQ(texts(*panel), texts(*built())) << (english ? "en" : "zh");
        }
        EXPECT_EQ(texts(*panel), chinese);
    }
}

// Without a scanner the panel shows the connect picture's tip and the
// settings are off; with the simulated scanner connected they are on. The
// pattern label stays enabled in both.
TEST(ScanPanelTest, SettingsFollowTheScannerAtConstruction)
{
    for (bool withScanner : {false, true}) {
        SCOPED_TRACE(withScanner ? "simulated scanner" : "no scanner");
        panel_test::SimScanner sim(withScanner);
        if (withScanner) {
            ASSERT_TRUE(sim.waitConnected());
        }
        panel_test::Actions actions;
        ScanPanel panel(nullptr, sim.scan, actions.lookup());
        for (auto kind : {ScanPanel::ComboKind::Pattern, ScanPanel::ComboKind::Accuracy,
                          ScanPanel::ComboKind::Alignment, ScanPanel::ComboKind::Object}) {
            // The expected state is the loop variable itself: all four combos are off without a
            // scanner and on with one.
            EXPECT_EQ(panel.combo(kind)->isEnabled(), withScanner) << static_cast<int>(kind);
        }
        for (const char* name : {"scanModelLabel", "scanObjectLabel", "precisionHelpButton"}) {
            EXPECT_EQ(panel_test::named(panel, name)->isEnabled(), withScanner) << name;
        }
        EXPECT_TRUE(panel_test::named(panel, "scanmodelHelpButton")->isEnabled());
        // The capture distance waits for a preview; the crop box for a scanner that offers it.
        EXPECT_FALSE(panel_test::named(panel, "scanAdjustLabel")->isEnabled());
        EXPECT_FALSE(panel_test::named(panel, "scanCubeFilterButton")->isEnabled());
        if (!withScanner) {
            auto* tip = panel.findChild<QLabel*>(QStringLiteral("scanpConnectTip"));
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->text(), QStringLiteral("未连接..."));
        }
        EXPECT_TRUE(panel.isContinuousMode());
        EXPECT_FALSE(panel.isSingleShotMode());
    }
}

// A scanner that connected while the start page was up (no work mode, so no
// stream) or whose stream a return home stopped streams again when the scan
// mode is entered: the preview of the mode has frames to show.
TEST(ScanPanelTest, EnteringTheScanModeStartsAStoppedStream)
{
    panel_test::SimScanner sim(true);
    ASSERT_TRUE(sim.waitConnected());
    panel_test::Actions actions;
    ScanPanel panel(nullptr, sim.scan, actions.lookup());
    // Precondition for the rest: if building the panel already started the stream, the check after
    // enter() would prove nothing.
    ASSERT_FALSE(sim.camera->isStreamStarted()) << "the panel outside a work mode started the stream";
    panel.enter();
    EXPECT_TRUE(sim.camera->isStreamStarted());
    // Stands in for the return home. The second enter() on the same panel shows that starting the
    // stream is not tied to the first entry.
    sim.camera->stopStream(0);
    ASSERT_FALSE(sim.camera->isStreamStarted());
    panel.enter();
    EXPECT_TRUE(sim.camera->isStreamStarted());
    sim.camera->stopStream(0);
}

// The stabiliser's tracking follows the camera's depth frames: with a
// stabiliser connected and its tracking key on, every depth frame sends it
// a swing; with the key off, frames send nothing.
TEST(ScanPanelTest, StabiliserTrackingFollowsTheDepthFrames)
{
    // A scanner whose 160 x 100 depth frames come alone.
    QTemporaryDir empty;
    QTemporaryDir devices;
    QTemporaryDir params;
    // The frame sizes are static in the handler, so the current ones are kept here and restored at
    // the end for the other tests.
    int preview[2] = {0, 0};
    int full[2] = {0, 0};
    ScanFrameHandler::getPreviewFrameSize(preview[0], preview[1]);
    ScanFrameHandler::getFullFrameSize(full[0], full[1]);
    ScanFrameHandler::setPreviewFrameSize(160, 100);
    ScanFrameHandler::setFullFrameSize(160, 100);
    kx::sim::reset(empty.path().toStdString());
    nltest::SimDeviceText device;
    device.serial = "TST20240100050A80";
    device.key = "326c90f57efde026";
    // An empty list of colour streams makes this a depth-only scanner.
    device.colourStreams = "[]";
    ASSERT_EQ(kx::sim::addDevice(device.text(), devices.path().toStdString(), true), kx::ErrorCode::Ok);
    auto camera = std::make_unique<CameraManager>();
    camera->setCameraParamDir(params.path().toStdString(), 0);
    auto scan = std::make_shared<ScanManager>(camera.get());
    // Waits for this very serial, not just for any connection, so the test cannot run on a scanner
    // left over from elsewhere.
    ASSERT_TRUE(nltest::waitUntil([&] { return camera->getConnectedSerial(0) == device.serial; }, 15000));

    panel_test::Actions actions;
    ScanPanel panel(nullptr, scan, actions.lookup());
    // The panel lists the connections it could not make. The depth signal must not be among them,
    // or the tracking could never see a frame; the whole list is printed on failure.
    EXPECT_FALSE(panel.unmadeConnections().join(QLatin1Char('\n')).contains(QLatin1String("sigDeepDataChanged")))
        << panel.unmadeConnections().join(QLatin1Char('\n')).toStdString();

    PartManagement* parts = PartManagement::instance();
    parts->setAccessoryConnected(PartManagement::kStabiliser, true);
    // The test plays the accessory hardware: it sets the connected state and then emits the signal
    // that announces the device, as no real stabiliser is there to do it.
    emit parts->sigPartDevConnect(QStringLiteral("NALO_STABILIZER"), QStringLiteral("S1"),
                                  PartManagement::kStabiliser, true);
    QObject receiver;
    int swings = 0;
    // Counts only moves of the stabiliser on axis 1; other accessories and axes add 0. The
    // receiver lives in the test's thread, so the lambda runs there and a plain int is enough. It
    // also ends the connection when it goes out of scope, which matters because the sender is a
    // singleton that lives on.
    QObject::connect(parts, &PartManagement::sigMoveAxis, &receiver, [&swings](int type, int axis, float) {
        swings += type == PartManagement::kStabiliser && axis == 1 ? 1 : 0;
    });
    // Atomic because the direct connection below runs the lambda in whichever thread emits the
    // frame. The count therefore grows without help from the test's event loop.
    std::atomic<int> frames{0};
    QObject::connect(
        camera.get(), &CameraManager::sigDeepDataChanged, &receiver, [&frames] { ++frames; },
        Qt::DirectConnection);

    ASSERT_EQ(camera->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return frames.load() >= 3; }, 15000));
    // Frames have arrived, but reactions queued to this thread may still be waiting. They are run
    // first, so that zero swings means the tracking is off and not merely late.
    QCoreApplication::processEvents();
    EXPECT_EQ(swings, 0);
    // Button 1 switches the tracking on and button 2, further down, switches it off.
    emit parts->sigPressBtn(1);
    EXPECT_TRUE(nltest::waitUntil([&] { return swings >= 3; }, 15000))
        << "depth samples " << camera->getDepthSamples().size() << ", frames " << frames.load();
    emit parts->sigPressBtn(2);
    QCoreApplication::processEvents();
    // The baseline is taken after pending events were handled, so swings from frames before the
    // key went off are already counted. Three further frames must then arrive, as an unchanged
    // count says nothing if no frame came.
    const int atOff = swings;
    const int framesAtOff = frames.load();
    ASSERT_TRUE(nltest::waitUntil([&] { return frames.load() >= framesAtOff + 3; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(swings, atOff);

    // The stream stops before the accessory is signed off and the managers are released, so no new
    // frames are produced while the setup is taken down.
    camera->stopStream(0);
    emit parts->sigPartDevDisconnect(QStringLiteral("NALO_STABILIZER"), QStringLiteral("S1"),
                                     PartManagement::kStabiliser);
    parts->setAccessoryConnected(PartManagement::kStabiliser, false);
    scan.reset();
    camera.reset();
    kx::sim::reset(empty.path().toStdString());
    ScanFrameHandler::setPreviewFrameSize(preview[0], preview[1]);
    ScanFrameHandler::setFullFrameSize(full[0], full[1]);
}

// The mouse wheel over any of the four setting combos neither changes the
// selection nor scrolls the panel.
TEST(ScanPanelTest, WheelOverASettingComboChangesNothing)
{
    ScanPanel panel(nullptr);
    panel.resize(320, 200); // short enough to scroll
    // There is no scanner here, so the settings start disabled; they are enabled so that the
    // combos could react to the wheel at all.
    panel.setSettingsEnabled(true);
    panel.show();
    for (auto kind : {ScanPanel::ComboKind::Pattern, ScanPanel::ComboKind::Accuracy, ScanPanel::ComboKind::Alignment,
                      ScanPanel::ComboKind::Object}) {
        nl::NlComboBox* combo = panel.combo(kind);
        combo->setEnabled(true);
        combo->setCurrentIndex(0);
        const int scrolled = panel.verticalScrollBar()->value();
        // One notch down, up, down. If the wheel got through, the index would go 0, 1, 0, 1 and
        // end away from 0. An even pair such as down and up would return to 0 and hide the change;
        // the same holds for the scroll position.
        for (int delta : {-120, 120, -120}) {
            QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(combo, &wheel);
        }
        EXPECT_EQ(combo->currentIndex(), 0) << static_cast<int>(kind);
        EXPECT_EQ(panel.verticalScrollBar()->value(), scrolled) << static_cast<int>(kind);
    }
    // The same wheel without the panel's filter does change a combo, so the
    // check above can fail.
    nl::NlComboBox* combo = panel.combo(ScanPanel::ComboKind::Object);
    // The loop above left this combo enabled and at index 0, so one notch down must move it once
    // the panel no longer filters its events.
    combo->removeEventFilter(&panel);
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &wheel);
    EXPECT_NE(combo->currentIndex(), 0);
}

// After a language change every entry of the four combos reads the text of
// its item data, also entries the panel is not built with; an entry whose
// data has no text keeps its own.
TEST(ScanPanelTest, ComboEntriesAreRetextedFromTheirItemData)
{
    using Kind = ScanPanel::ComboKind;
    // Each row gives the item data of one entry and its text in both languages. The same number
    // means different things in different combos: 1 is cross-line for the pattern, high accuracy
    // for the accuracy and face for the object.
    const struct
    {
        Kind kind;
        int data;
        const char* chinese;
        const char* english;
    } cases[] = {
        {Kind::Pattern, 0, "全场高速扫描", "Full-Field High-Speed Scan"},
        {Kind::Pattern, 1, "交叉线扫描", "Cross-Line Scan"},
        {Kind::Pattern, 3, "平行多线扫描", "Parallel Multi-Line Scan"},
        {Kind::Pattern, 4, "转台自动扫描", "Automatic Turntable Scan"},
        {Kind::Accuracy, 1, "高精度", "High Accuracy"},
        {Kind::Accuracy, 0, "标准精度", "Standard Accuracy"},
        {Kind::Accuracy, 2, "高速(18fps)", "High Speed (18 fps)"},
        {Kind::Alignment, 0, "特征拼接", "Feature Alignment"},
        {Kind::Alignment, 1, "标记点拼接", "Marker Alignment"},
        {Kind::Alignment, 2, "框架点拼接", "Framework Point Alignment"},
        {Kind::Object, 0, "普通物体", "Ordinary Object"},
        {Kind::Object, 4, "深/黑色物体", "Dark/Black Object"},
        {Kind::Object, 1, "人脸", "Face"},
        {Kind::Object, 2, "头发/头部", "Hair/Head"},
        {Kind::Object, 3, "人体", "Human Body"},
        {Kind::Object, 6, "人体（快速）", "Human Body (Fast)"},
        {Kind::Object, 5, "大物体", "Large Object"},
        {Kind::Object, 7, "黑色物体", "Black Object"},
        {Kind::Object, 8, "金属反光物体", "Reflective Metal Object"},
    };
    ScanPanel panel(nullptr);
    // Refilled as the settings refill them for a scanner, plus an entry
    // without a text (99).
    for (Kind kind : {Kind::Pattern, Kind::Accuracy, Kind::Alignment, Kind::Object}) {
        nl::NlComboBox* combo = panel.combo(kind);
        // Clearing and adding entries changes the current index; without the blocker the panel
        // would react to that and could rebuild the very entries being set up.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const auto& c : cases) {
            if (c.kind == kind) {
                // The placeholder matches no expected text, so a correct text later can only have
                // come from the language change.
                combo->addItemWithMark(QStringLiteral("?"), c.data);
            }
        }
        combo->addItemWithMark(QStringLiteral("kept"), 99);
    }
    for (bool english : {true, false}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const auto& c : cases) {
            nl::NlComboBox* combo = panel.combo(c.kind);
            // Finds the entry by its data, so the check does not depend on the order in which the
            // entries were added.
            EXPECT_EQ(combo->itemText(combo->findData(c.data)),
                      QString::fromUtf8(english ? c.english : c.chinese))
                << static_cast<int>(c.kind) << " " << c.data << (english ? " en" : " zh");
            EXPECT_EQ(combo->itemText(combo->findData(99)), QStringLiteral("kept"));
        }
    }
    nltest::useEnglish(false);

    // The accuracy texts of some scanner models.
    const struct
    {
        // The accuracy text depends on the model as well as on the data: data 1 reads as standard
        // accuracy for model 16 but as high accuracy for model 3, and data 2 names 16, 15 or 18
        // fps by model. The texts are the Chinese ones, so this part has to follow the switch back
        // to Chinese.
        int data, model;
        const char* text;
    } models[] = {
        {1, 16, "标准精度"}, {1, 3, "高精度"},           {2, 3, "高速(16 fps)"}, {2, 19, "高速(16 fps)"},
        {2, 21, "高速(16 fps)"}, {2, 20, "高速(15 fps)"}, {2, -1, "高速(18fps)"},
    };
    for (const auto& m : models) {
        EXPECT_EQ(ScanPanel::comboEntryText(Kind::Accuracy, m.data, m.model), QString::fromUtf8(m.text))
            << m.data << " model " << m.model;
    }
}

// The scan-settings record keeps the item data of the accuracy, alignment
// and object entries: written on one panel, passed through a ".scanset"
// file's form and applied to a panel whose combos hold the same entries in
// another order, it selects the same settings.
TEST(ScanPanelTest, ScanSettingsRecordRoundTripsByItemData)
{
    using Kind = ScanPanel::ComboKind;
    ScanPanel source(nullptr);
    // In this order data 0 sits at index 1. The target below holds {2, 1, 0}, where index 1 is
    // data 1, so a record that stored positions would select the wrong accuracy there.
    panel_test::fillCombo(source.combo(Kind::Accuracy), {1, 0, 2});
    panel_test::fillCombo(source.combo(Kind::Alignment), {0, 1, 2});
    panel_test::fillCombo(source.combo(Kind::Object), {0, 4, 1, 2, 3});
    panel_test::selectData(source.combo(Kind::Accuracy), 0);
    panel_test::selectData(source.combo(Kind::Alignment), 1);
    panel_test::selectData(source.combo(Kind::Object), 3);
    source.findChild<SwitchButton*>(QStringLiteral("textureButton"))->setChoose(true);
    source.findChild<SwitchButton*>(QStringLiteral("deleteButton"))->setChoose(true);
    source.findChild<QWidget*>(QStringLiteral("hideSurfaceWidget"))->findChild<WidgetProcess*>()->setValue(55);
    auto* distances = source.findChild<AdjustWidgetSet*>();
    // The limits are set before the values, and 180 and 420 lie well inside 100 to 500, so both
    // are expected back unchanged.
    distances->setMinValue(100);
    distances->setMaxValue(500);
    distances->setLowValue(180);
    distances->setHighValue(420);

    const QVariantMap record = source.scanSettingsRecord();
    // Under the key scanMode the record holds the alignment data, here 1, and not the scan
    // pattern.
    EXPECT_EQ(record.value("scanAcc").toInt(), 0);
    EXPECT_EQ(record.value("scanMode").toInt(), 1);
    EXPECT_EQ(record.value("scanObject").toInt(), 3);
    EXPECT_TRUE(record.value("hasColor").toBool());
    EXPECT_TRUE(record.value("clearPlane").toBool());
    EXPECT_DOUBLE_EQ(record.value("hideSurfaceFactor").toDouble(), 55.0);
    EXPECT_EQ(record.value("scanningDistanceLow").toInt(), 180);
    EXPECT_EQ(record.value("scanningDistanceHigh").toInt(), 420);

    const QString serial = QStringLiteral("SIM20240100010L11");
    // The record is written to the file form and read back under the same serial. On refusal the
    // failure message names the member that was at fault.
    const scanset::Checked checked = scanset::check(scanset::compose(record, serial, {}), serial);
    ASSERT_TRUE(checked.accepted()) << checked.member.toStdString();

    ScanPanel target(nullptr);
    panel_test::fillCombo(target.combo(Kind::Accuracy), {2, 1, 0});
    panel_test::fillCombo(target.combo(Kind::Alignment), {2, 0, 1});
    // The object combo is reordered too: data 3 was at index 4 in the source and is at index 0
    // here, while index 4 now holds data 0.
    panel_test::fillCombo(target.combo(Kind::Object), {3, 2, 1, 4, 0});
    {
        // Applying the settings changes the selections, and the reactions to that would rebuild
        // the hand-filled entries. The blockers cover only this block, so the panel signals
        // normally again afterwards.
        const QSignalBlocker a(target.combo(Kind::Accuracy));
        const QSignalBlocker b(target.combo(Kind::Alignment));
        const QSignalBlocker c(target.combo(Kind::Object));
        target.applyScanSettings(checked.scanSetting);
    }
    EXPECT_EQ(target.getAccuracyData(), 0);
    EXPECT_EQ(target.getAlignmentData(), 1);
    EXPECT_EQ(target.getObjectData(), 3);
    EXPECT_TRUE(target.isTextureEnabled());
    EXPECT_TRUE(target.isClearPlaneEnabled());
    // Compares the whole map, so a key that is written but not applied shows up here even if no
    // line above checks it.
    EXPECT_EQ(target.scanSettingsRecord(), record);
}

// The crop-box help opens the crop box's own page, not another topic's.
TEST(ScanPanelTest, CropBoxHelpShowsItsOwnPage)
{
    ScanPanel panel(nullptr);
    auto* help = panel.findChild<QPushButton*>(QStringLiteral("scanCubeFilterHelpButton"));
    ASSERT_NE(help, nullptr);
    // The crop-box row is off without a scanner, and click() does nothing on a disabled button.
    panel.setCubeFilterRowEnabled(true);
    QString source;
    // The click below opens a modal dialog and returns only once that is closed. The timer is
    // therefore queued beforehand and fires inside the dialog's own event loop, where it notes the
    // page shown and closes the dialog. If no modal dialog is up by then, the source stays empty
    // and the comparison fails.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            return;
        }
        if (auto* browser = dialog->findChild<QTextBrowser*>()) {
            source = browser->source().toString();
        }
        dialog->close();
    });
    help->click();
    // The expected path is turned into a URL first, because the browser reports its source as one.
    EXPECT_EQ(source, QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(QStringLiteral("cubefilterpage"))).toString());
    // The page is there in both languages.
    for (const char* language : {"zh_CN", "en_US"}) {
        // Looks for the pages beside the test program, so they must have been copied there along
        // with it.
        EXPECT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/tutorial/cubefilterpage/index-%1.html").arg(language)))
            << language;
    }
}
