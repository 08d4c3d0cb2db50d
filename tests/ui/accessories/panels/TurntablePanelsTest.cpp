// The control panels of the dual-axis and the people turntable over the
// simulated turntables: what each control puts on the wire, the value bars
// as the turntables set them up, the scanner linkage, the message when the
// turntable goes away, and their texts in both languages.

#include "PanelTestBench.h"

#include "DialogAnswerer.h"
#include "NlSkin.h"
#include "PartSetAutoDialog.h"
#include "PartSetDialog.h"
#include "PartSetDialogForHumantable.h"
#include "PartSetProcessBar.h"
#include "PartSetProcessBarGeometry.h"
#include "SimAccessory.h"
#include "SwitchButton.h"
#include "UiLanguage.h"
#include "WidgetTitleBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace paneltest;

namespace {

using Frames = std::vector<std::string>;

// The panel's controls, found as the user sees them.
struct PanelWidgets
{
    explicit PanelWidgets(QWidget& panel)
    {
        const auto bars = panel.findChildren<PartSetProcessBar*>();
        speed = bars.value(0);
        tilt = bars.value(1);
        start = panel.findChild<SwitchButton*>(QStringLiteral("partSwitchBtn"));
        link = panel.findChildren<SwitchButton*>(QStringLiteral("scanTurntableLinkedButton")).value(0);
        reset = panel.findChild<QPushButton*>(QStringLiteral("partConnectResetBtn"));
    }
    PartSetProcessBar* speed = nullptr;
    PartSetProcessBar* tilt = nullptr;
    SwitchButton* start = nullptr;
    SwitchButton* link = nullptr;
    QPushButton* reset = nullptr;
};

void sendMouse(QWidget* w, QEvent::Type type, int x)
{
    const QPoint at(x, w->height() / 2);
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A click (press and release) on the bar at x.
void releaseAt(PartSetProcessBar* bar, int x)
{
    sendMouse(bar, QEvent::MouseButtonPress, x);
    sendMouse(bar, QEvent::MouseButtonRelease, x);
}

} // namespace

// The speed bar runs from the slowest speed on the left to the fastest on
// the right: the ends and the middle map both ways, and every control sends
// exactly its commands to the dual-axis turntable.
TEST_F(Bench, DualAxisPanelSendsTheTurntableItsCommands)
{
    inRange(kDualAxis);
    PartSetDialog panel;
    PanelWidgets w(panel);
    ASSERT_TRUE(w.speed && w.tilt && w.start && w.reset);
    connect(kDualAxis);
    receivedSince(kDualAxis.address);

    // The simulated turntable turns at 5 to 60 s per turn and tilts -30 to 30.
    const int width = w.speed->width();
    EXPECT_EQ(width, 345);
    EXPECT_EQ(std::vector<int>({w.speed->leftValue(), w.speed->rightValue(), w.speed->value()}),
              std::vector<int>({60, 5, 32}));
    EXPECT_EQ(std::vector<int>({w.tilt->leftValue(), w.tilt->rightValue(), w.tilt->value()}),
              std::vector<int>({-30, 30, 0}));
    EXPECT_EQ(partbar::handleX(60, width, 60, 5), 0.0);
    EXPECT_EQ(partbar::handleX(5, width, 60, 5), width - 16.0);

    const int middle = 167;
    const int middleValue = partbar::valueAtX(middle, width, 60, 5);
    EXPECT_EQ(middleValue, 32);
    const struct
    {
        int x;
        int value;
        Frames frames;
    } speeds[] = {
        {-4, 60, {"+CT,TURNSPEED=60;"}},
        {0, 60, {"+CT,TURNSPEED=60;"}},
        {width - 10, 5, {"+CT,TURNSPEED=5;"}},
        {width + 3, 5, {"+CT,TURNSPEED=5;"}},
        {middle, middleValue, {"+CT,TURNSPEED=32;"}},
    };
    for (const auto& s : speeds) {
        releaseAt(w.speed, s.x);
        EXPECT_EQ(w.speed->value(), s.value) << s.x;
        EXPECT_EQ(receivedSince(kDualAxis.address), s.frames) << s.x;
    }

    // Start turns without end at the bar's speed; stop stops the turn axis.
    w.start->click();
    EXPECT_FALSE(panel.isStanding());
    EXPECT_EQ(w.start->text(), QStringLiteral("停止"));
    EXPECT_EQ(receivedSince(kDualAxis.address), (Frames{"+CT,TURNSPEED=32;", "+CT,TURNCONTINUE=-1;"}));
    w.start->click();
    EXPECT_TRUE(panel.isStanding());
    EXPECT_EQ(w.start->text(), QStringLiteral("开始"));
    EXPECT_EQ(receivedSince(kDualAxis.address), Frames{"+CT,STOP;"});

    // Dragging the tilt bar turns the picture only; the release tilts.
    const int tiltWidth = w.tilt->width();
    const int handle = static_cast<int>(partbar::handleX(0, tiltWidth, -30, 30));
    sendMouse(w.tilt, QEvent::MouseButtonPress, handle + 3);
    ASSERT_TRUE(w.tilt->isDragging());
    const int dragTo = handle + 60;
    sendMouse(w.tilt, QEvent::MouseMove, dragTo);
    const int dragged = partbar::valueAtX(dragTo, tiltWidth, -30, 30);
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(panel.displayTilt(), static_cast<float>(dragged));
    EXPECT_TRUE(receivedSince(kDualAxis.address).empty());
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        panel.grab().save(QDir(shots).filePath(QStringLiteral("partset_tilted.png")));
    }
    sendMouse(w.tilt, QEvent::MouseButtonRelease, dragTo);
    EXPECT_EQ(receivedSince(kDualAxis.address), Frames{"+CR,TILTVALUE=" + std::to_string(dragged) + ";"});

    // Reset: the middle speed and the tilt axis to zero; the picture comes
    // back to level by itself.
    w.reset->click();
    EXPECT_EQ(receivedSince(kDualAxis.address), (Frames{"+CT,TURNSPEED=32;", "+CR,TOZERO;"}));
    EXPECT_EQ(w.speed->value(), 32);
    EXPECT_EQ(w.tilt->value(), 0);
    EXPECT_TRUE(panel.isResetAnimating());
    ASSERT_TRUE(waitUntil([&] { return !panel.isResetAnimating(); }));
    EXPECT_GT(panel.displayTilt(), -0.1f);
    EXPECT_LT(panel.displayTilt(), 0.1f);
    EXPECT_TRUE(receivedSince(kDualAxis.address).empty());
}

// The people turntable gets its direction at connect, with every change and
// after each start; speeds go as levels.
TEST_F(Bench, PeoplePanelSendsTheTurntableItsCommands)
{
    auto people = inRange(kPeople);
    PartSetDialogForHumantable panel;
    PanelWidgets w(panel);
    const auto radios = panel.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    connect(kPeople);
    const Frames atConnect = receivedSince(kPeople.address);
    ASSERT_FALSE(atConnect.empty());
    EXPECT_EQ(atConnect.back(), "CT+SETDIR(1);");

    // 35 to 90 s per turn: from 90 ("慢") to 35 ("快"), at 62.
    EXPECT_EQ(std::vector<int>({w.speed->leftValue(), w.speed->rightValue(), w.speed->value()}),
              std::vector<int>({90, 35, 62}));
    EXPECT_EQ(w.tilt, nullptr);

    const struct
    {
        const char* what;
        std::function<void()> act;
        Frames frames;
        bool standing;
    } steps[] = {
        {"clockwise", [&] { radios[1]->click(); }, {"CT+SETDIR(0);"}, true},
        {"slowest", [&] { releaseAt(w.speed, -2); }, {"CT+SETSPEED(19);"}, true},
        {"fastest", [&] { releaseAt(w.speed, w.speed->width()); }, {"CT+SETSPEED(1);"}, true},
        {"start", [&] { w.start->click(); }, {"CT+SETSPEED(1);", "CT+START(1,0,0,1,0,0);", "CT+SETDIR(0);"}, false},
        {"stop", [&] { w.start->click(); }, {"CT+SETSTOP();"}, true},
        {"counter-clockwise", [&] { radios[0]->click(); }, {"CT+SETDIR(1);"}, true},
        {"reset", [&] { w.reset->click(); }, {"CT+SETSPEED(10);"}, true},
        {"start again", [&] { w.start->click(); }, {"CT+SETSPEED(10);", "CT+START(1,0,0,1,0,0);", "CT+SETDIR(1);"},
         false},
        {"reset while turning", [&] { w.reset->click(); }, {"CT+SETSPEED(10);"}, false},
        {"stop again", [&] { w.start->click(); }, {"CT+SETSTOP();"}, true},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(receivedSince(kPeople.address, s.frames.size()), s.frames) << s.what;
        EXPECT_EQ(panel.isStanding(), s.standing) << s.what;
    }
    EXPECT_EQ(w.speed->value(), 62);

    // The mute switch is never shown, but still toggles and sends (with the
    // turntable's trailing space).
    const auto switches = panel.findChildren<SwitchButton*>(QStringLiteral("scanTurntableLinkedButton"));
    ASSERT_EQ(switches.size(), 2);
    EXPECT_TRUE(switches[1]->isHidden());
    people->accessory()->clearRecord();
    panel.setMuteMode();
    panel.setMuteMode();
    const Frames muted = receivedSince(kPeople.address, 2);
    EXPECT_EQ(people->accessory()->written(), "CT+SPKMUTE(0); CT+SPKMUTE(1); ");
    EXPECT_EQ(muted, (Frames{"CT+SPKMUTE(0);", "CT+SPKMUTE(1);"}));
}

// The linkage switch and the start/stop button follow the scanner, the
// switch and the manager's turning signals, on both panels alike.
TEST_F(Bench, PanelsFollowTheScannerLinkage)
{
    PartSetDialog dual;
    PartSetDialogForHumantable people;
    for (TurntablePanel* panel : std::initializer_list<TurntablePanel*>{&dual, &people}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        PanelWidgets w(*panel);
        // Built linked, with the switch waiting for a scanner.
        EXPECT_TRUE(w.link->choose());
        EXPECT_FALSE(w.link->isEnabled());
        EXPECT_TRUE(w.start->isEnabled());

        emit parts->sigScannerConnect();
        settle();
        EXPECT_TRUE(w.link->isEnabled());
        EXPECT_FALSE(w.start->isEnabled());
        w.link->click();
        EXPECT_FALSE(w.link->choose());
        EXPECT_TRUE(w.start->isEnabled());
        EXPECT_FALSE(parts->isContinuousTurn());
        w.link->click();
        EXPECT_TRUE(w.link->choose());
        EXPECT_FALSE(w.start->isEnabled());
        EXPECT_TRUE(parts->isContinuousTurn());
        emit parts->sigScannerDisconnect();
        settle();
        EXPECT_FALSE(w.link->isEnabled());
        EXPECT_TRUE(w.start->isEnabled());

        emit parts->sigTurntableStart();
        settle();
        EXPECT_FALSE(panel->isStanding());
        EXPECT_EQ(w.start->text(), QStringLiteral("停止"));
        emit parts->sigTurntableStop();
        settle();
        EXPECT_TRUE(panel->isStanding());
        EXPECT_EQ(w.start->text(), QStringLiteral("开始"));
    }
}

// A visible panel tells when its own turntable goes; "连接" asks for the
// connect dialog, the title bar's close only closes it. Other accessories
// going, or a hidden panel, show nothing.
TEST_F(Bench, PanelsTellWhenTheirTurntableGoes)
{
    inRange(kDualAxis);
    inRange(kPeople);
    inRange(kStabiliser);
    PartSetDialog dual;
    PartSetDialogForHumantable people;
    nltest::DialogAnswerer answerer(QStringLiteral("panel_disconnect"));
    QSignalSpy dualAsks(&dual, &PartSetDialog::sigShowConnectDialog);
    QSignalSpy peopleAsks(&people, &PartSetDialogForHumantable::sigShowConnectDialog);

    const struct
    {
        const char* what;
        const nl::SimAccessoryDescription* gone;
        bool dualShown, peopleShown;
        int answer;
        QStringList messages;
        int dualAsked, peopleAsked;
        bool linkLost = false; // the link drops, rather than a disconnect
    } cases[] = {
        {"dual, connect", &kDualAxis, true, true, 1, {"双轴转台已断开连接，请重新尝试连接"}, 1, 0},
        {"dual, closed", &kDualAxis, true, false, 3, {"双轴转台已断开连接，请重新尝试连接"}, 0, 0},
        {"people, connect", &kPeople, true, true, 1, {"大转台已断开连接，请重新尝试连接"}, 0, 1},
        {"stabiliser", &kStabiliser, true, true, 1, {}, 0, 0},
        {"dual, hidden", &kDualAxis, false, true, 1, {}, 0, 0},
        {"dual, link lost", &kDualAxis, true, true, 1, {"双轴转台已断开连接，请重新尝试连接"}, 1, 0, true},
        {"people, link lost", &kPeople, true, true, 3, {"大转台已断开连接，请重新尝试连接"}, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connect(*c.gone);
        dual.setVisible(c.dualShown);
        people.setVisible(c.peopleShown);
        answerer.clear();
        answerer.queue({c.answer});
        dualAsks.clear();
        peopleAsks.clear();
        if (c.linkLost) {
            central->peripheral(c.gone->address)->dropLink();
            const Type type = static_cast<Type>(BluetoothManager::accessoryTypeFromName(c.gone->name));
            ASSERT_TRUE(waitUntil([&] { return !parts->isAccessoryConnected(type); }));
        } else {
            disconnect(*c.gone);
        }
        ASSERT_TRUE(waitUntil([&] { return answerer.seen().size() >= static_cast<std::size_t>(c.messages.size()); }));
        settle();
        QStringList seen;
        for (const auto& s : answerer.seen()) {
            // The message's texts hold its title, text and button.
            EXPECT_TRUE(s.texts.contains(QStringLiteral("断开连接"))) << s.texts.toStdString();
            for (const QString& m : c.messages) {
                if (s.texts.contains(m)) {
                    seen << m;
                }
            }
        }
        EXPECT_EQ(answerer.seen().size(), static_cast<std::size_t>(c.messages.size()));
        EXPECT_EQ(seen, c.messages);
        EXPECT_EQ(dualAsks.count(), c.dualAsked);
        EXPECT_EQ(peopleAsks.count(), c.peopleAsked);
        if (!c.messages.isEmpty()) {
            EXPECT_FALSE((c.gone == &kDualAxis ? static_cast<QWidget&>(dual) : people).isVisible());
        }
    }
}

// A pinned panel stays on top, but steps back while the connect dialog shows
// (only while an accessory is connected, as the dialog then comes from it).
TEST_F(Bench, PinnedPanelLetsTheConnectDialogInFront)
{
    inRange(kDualAxis);
    PartSetDialog dual;
    PartSetDialogForHumantable people;
    for (TurntablePanel* panel : std::initializer_list<TurntablePanel*>{&dual, &people}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        const auto onTop = [panel] { return panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
        panel->show();
        auto* titleBar = panel->findChild<WidgetTitleBar*>();
        ASSERT_NE(titleBar, nullptr);
        emit titleBar->sigFixed(true);
        EXPECT_TRUE(panel->isPinned());
        EXPECT_TRUE(onTop());
        EXPECT_TRUE(panel->isVisible());
        panel->slotConnectDialogShow(true); // nothing connected
        EXPECT_TRUE(onTop());
        connect(kDualAxis);
        panel->slotConnectDialogShow(true);
        EXPECT_FALSE(onTop());
        panel->slotConnectDialogShow(false);
        EXPECT_TRUE(onTop());
        emit titleBar->sigFixed(false);
        EXPECT_FALSE(panel->isPinned());
        EXPECT_FALSE(onTop());
        panel->slotConnectDialogShow(true);
        panel->slotConnectDialogShow(false);
        EXPECT_FALSE(onTop());
        panel->hide();
        disconnect(kDualAxis);
    }
}

// Every text of the three windows reads in Chinese, then in English after a
// language change; with NALOSCAN_SHOT_DIR set, pictures of each, unconnected
// and with their turntable connected.
TEST_F(Bench, TurntableWindowsInBothLanguages)
{
    // The windows as in the program, under the application's style sheet.
    NlSkin::apply(*qApp);
    inRange(kDualAxis);
    inRange(kPeople);
    PartSetDialog dual;
    PartSetDialogForHumantable people;
    PartSetAutoDialog settings;
    const std::pair<QWidget*, const char*> windows[] = {
        {&dual, "partset"}, {&people, "partsethuman"}, {&settings, "partsetauto"}};
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    const auto check = [&](bool english, const char* state) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const auto& win : windows) {
            win.first->show();
            QCoreApplication::processEvents();
            int texts = 0;
            for (QWidget* child : win.first->findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(child)) {
                    text = label->text();
                } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
                    text = button->text();
                }
                if (!text.trimmed().isEmpty() && child->isVisibleTo(win.first)) {
                    ++texts;
                    EXPECT_EQ(nltest::hasHan(text), !english) << win.second << ": " << text.toStdString();
                }
            }
            EXPECT_GE(texts, 5) << win.second;
            // The panels never grow narrower than their bars need.
            EXPECT_GE(win.first->width(), win.first == &settings ? 304 : 385);
            if (!shots.isEmpty()) {
                win.first->grab().save(QDir(shots).filePath(
                    QStringLiteral("%1_%2_%3.png").arg(win.second, state, english ? "en" : "zh")));
            }
            win.first->hide();
        }
    };
    check(false, "unconnected");
    check(true, "unconnected");
    connect(kDualAxis);
    connect(kPeople);
    check(true, "connected");
    check(false, "connected");
    nltest::useEnglish(false);
    qApp->setStyleSheet(QString());
}
