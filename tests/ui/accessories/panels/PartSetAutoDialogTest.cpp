// The automatic turntable scan settings window: what it keeps in the
// configuration and hands to the accessory manager, its round rules through
// its check boxes, its closing buttons, and which turntable it shows as
// simulated accessories come and go.

#include "PanelTestBench.h"

#include "NaloScanConfig.h"
#include "PartSetAutoDialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <array>
#include <string>
#include <vector>

using namespace paneltest;

namespace {

const QString kGroup = QStringLiteral("parts/twoAxisTurntable");
const QString kAngles = QStringLiteral("parts/twoAxisTurntable/angle");

QJsonValue stored(const QString& key)
{
    return NaloScanConfig::jsonConfig().value(kGroup, key);
}

// The stored round angles as text: the angle, or "-" where the key is absent.
std::string storedAngles()
{
    std::string s;
    for (int n = 1; n <= 5; ++n) {
        const QJsonValue v = NaloScanConfig::jsonConfig().value(kAngles, QString::number(n));
        s += (n > 1 ? " " : "") + (v.isDouble() ? std::to_string(v.toInt()) : std::string("-"));
    }
    return s;
}

// The window's widgets, found as the user sees them.
struct AutoWidgets
{
    explicit AutoWidgets(PartSetAutoDialog& d)
    {
        const auto boxes = d.findChildren<QDoubleSpinBox*>(QStringLiteral("PartSetCommonSpinBox"));
        const auto checks = d.findChildren<QCheckBox*>(QStringLiteral("PartSetCommonCheckBox"));
        const auto radios = d.findChildren<QRadioButton*>();
        const auto greys = d.findChildren<QPushButton*>(QStringLiteral("partConnectResetBtn"));
        EXPECT_EQ(boxes.size(), 7);
        EXPECT_EQ(checks.size(), 5);
        EXPECT_EQ(radios.size(), 2);
        EXPECT_EQ(greys.size(), 2);
        interval = boxes.value(0);
        speed = boxes.value(1);
        for (int n = 0; n < 5; ++n) {
            tilts[n] = boxes.value(n + 2);
            rounds[n] = checks.value(n);
        }
        counterClockwise = radios.value(0);
        clockwise = radios.value(1);
        defaults = greys.value(0);
        cancel = greys.value(1);
        ok = d.findChild<QPushButton*>(QStringLiteral("setSaveBtn"));
        connect = d.findChild<QPushButton*>(QStringLiteral("PartAbleConnectBtn2"));
        name = d.findChildren<QLabel*>(QStringLiteral("PartSetCommonTip")).value(0);
        state = d.findChild<QLabel*>(QStringLiteral("PartAbleItemConnectTip"));
    }

    // "+" checked, "-" not, one mark per round.
    std::string checked() const
    {
        std::string s;
        for (QCheckBox* c : rounds) {
            s += c->isChecked() ? '+' : '-';
        }
        return s;
    }
    std::vector<int> tiltValues() const
    {
        std::vector<int> v;
        for (QDoubleSpinBox* b : tilts) {
            v.push_back(static_cast<int>(b->value()));
        }
        return v;
    }
    bool tiltsShown() const
    {
        for (QDoubleSpinBox* b : tilts) {
            if (b->isHidden()) {
                return false;
            }
        }
        return true;
    }

    QDoubleSpinBox* interval = nullptr;
    QDoubleSpinBox* speed = nullptr;
    std::array<QDoubleSpinBox*, 5> tilts{};
    std::array<QCheckBox*, 5> rounds{};
    QRadioButton* counterClockwise = nullptr;
    QRadioButton* clockwise = nullptr;
    QPushButton* defaults = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* connect = nullptr;
    QLabel* name = nullptr;
    QLabel* state = nullptr;
};

} // namespace

// What the window finds in the configuration, what it writes back at once
// and what it hands the manager: absent settings read as the defaults, a
// stored round angle switches its round on (as stored, without the prefix
// rule), round 1 is always on.
TEST_F(Bench, SettingsWindowLoadsWritesBackAndHandsOnItsSettings)
{
    const struct
    {
        const char* what;
        std::function<void()> store;
        bool clockwise;
        int step, speed;
        const char* checked;
        std::vector<int> tilts, handedOn;
        const char* written;
    } cases[] = {
        {"nothing stored", [] {}, false, 10, 54, "+----", {0, 10, -10, 20, -20}, {0}, "0 - - - -"},
        {"all stored",
         [] {
             NaloScanConfig::setTurntableClockwise(true);
             NaloScanConfig::setTurntableStepAngle(25);
             NaloScanConfig::setTurntableTurnSpeed(40);
             NaloScanConfig::setTurntableAngle(1, -5);
             NaloScanConfig::setTurntableAngle(3, 15);
         },
         true, 25, 40, "+-+--", {-5, 10, 15, 20, -20}, {-5, 15}, "-5 - 15 - -"},
        {"round 1 absent",
         [] { NaloScanConfig::setTurntableAngle(2, 7); },
         false, 10, 54, "++---", {0, 7, -10, 20, -20}, {0, 7}, "0 7 - - -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearTurntableSettings();
        c.store();
        PartSetAutoDialog dialog;
        AutoWidgets w(dialog);
        EXPECT_EQ(w.clockwise->isChecked(), c.clockwise);
        EXPECT_EQ(w.counterClockwise->isChecked(), !c.clockwise);
        EXPECT_EQ(w.interval->value(), c.step);
        EXPECT_EQ(w.speed->value(), c.speed);
        EXPECT_EQ(w.checked(), c.checked);
        EXPECT_EQ(w.tiltValues(), c.tilts);
        EXPECT_FALSE(w.rounds[0]->isEnabled());
        EXPECT_EQ(w.name->text(), QStringLiteral("NS转台"));
        EXPECT_EQ(w.state->text(), QStringLiteral("未连接"));
        // Written back at once, in full.
        EXPECT_EQ(stored(QStringLiteral("isClockwise")), QJsonValue(c.clockwise));
        EXPECT_EQ(stored(QStringLiteral("stepAngle")).toInt(-1), c.step);
        EXPECT_EQ(stored(QStringLiteral("turnSpeed")).toInt(-1), c.speed);
        EXPECT_EQ(storedAngles(), c.written);
        // Handed to the manager (no turntable: nothing reaches a device).
        EXPECT_EQ(parts->isClockwise(), c.clockwise);
        EXPECT_EQ(parts->stepAngle(), static_cast<float>(c.step));
        EXPECT_EQ(parts->turnYPositions(), c.handedOn);
    }
}

// The check boxes keep the enabled rounds a prefix; edits stay in the window
// until "确定" saves and hands them on, "取消" puts the stored ones back and
// "恢复默认" saves the defaults at once.
TEST_F(Bench, SettingsWindowRoundRulesAndClosingButtons)
{
    PartSetAutoDialog dialog;
    AutoWidgets w(dialog);
    QSignalSpy closed(&dialog, &PartSetAutoDialog::sigPartSetAutoDialogClose);

    const struct
    {
        int round; // 1-based
        const char* after;
    } clicks[] = {{4, "++++-"}, {2, "+----"}, {5, "+++++"}, {4, "+++--"}, {3, "++---"}, {3, "+++--"}};
    for (const auto& c : clicks) {
        w.rounds[c.round - 1]->click();
        EXPECT_EQ(w.checked(), c.after) << "round " << c.round;
    }
    w.tilts[2]->setValue(-25);
    w.tilts[4]->setValue(30); // a round switched off keeps its tilt
    w.interval->setValue(15);
    w.speed->setValue(70);
    w.clockwise->click();
    EXPECT_EQ(dialog.settings().stepAngle, 15);
    EXPECT_EQ(dialog.settings().turnSpeed, 70);
    EXPECT_TRUE(dialog.settings().clockwise);
    // Nothing saved or handed on yet.
    EXPECT_EQ(stored(QStringLiteral("stepAngle")).toInt(), 10);
    EXPECT_EQ(parts->stepAngle(), 10.0f);
    EXPECT_EQ(parts->turnYPositions(), std::vector<int>{0});

    w.ok->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(stored(QStringLiteral("isClockwise")), QJsonValue(true));
    EXPECT_EQ(stored(QStringLiteral("stepAngle")).toInt(), 15);
    EXPECT_EQ(stored(QStringLiteral("turnSpeed")).toInt(), 70);
    EXPECT_EQ(storedAngles(), "0 10 -25 - -");
    EXPECT_TRUE(parts->isClockwise());
    EXPECT_EQ(parts->stepAngle(), 15.0f);
    EXPECT_EQ(parts->turnYPositions(), (std::vector<int>{0, 10, -25}));

    // Edits, then "取消": the boxes show the stored settings again; the
    // manager keeps what was handed on last.
    w.rounds[1]->click();
    w.interval->setValue(20);
    w.counterClockwise->click();
    w.cancel->click();
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(w.checked(), "+++--");
    EXPECT_EQ(w.interval->value(), 15);
    EXPECT_TRUE(w.clockwise->isChecked());
    EXPECT_EQ(w.tiltValues(), (std::vector<int>{0, 10, -25, 20, -20}));
    EXPECT_EQ(parts->stepAngle(), 15.0f);
    EXPECT_EQ(parts->turnYPositions(), (std::vector<int>{0, 10, -25}));

    // "恢复默认" before any turntable connected: the speed box has no middle
    // speed yet and goes to its minimum; saved and handed on at once.
    w.defaults->click();
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(w.speed->value(), 25);
    EXPECT_EQ(w.interval->value(), 10);
    EXPECT_TRUE(w.counterClockwise->isChecked());
    EXPECT_EQ(w.checked(), "+----");
    EXPECT_EQ(w.tiltValues(), (std::vector<int>{0, 10, -10, 20, -20}));
    EXPECT_EQ(stored(QStringLiteral("turnSpeed")).toInt(), 25);
    EXPECT_EQ(stored(QStringLiteral("isClockwise")), QJsonValue(false));
    EXPECT_EQ(storedAngles(), "0 - - - -");
    EXPECT_EQ(parts->turnYPositions(), std::vector<int>{0});
    EXPECT_FALSE(parts->isClockwise());
}

// The window follows the type each message reports: a stabiliser coming or
// going changes nothing, a people turntable waits aside while a dual-axis
// turntable is shown and takes its place when it goes.
TEST_F(Bench, SettingsWindowShowsTheTurntableTheMessagesReport)
{
    inRange(kDualAxis);
    inRange(kPeople);
    inRange(kStabiliser);
    PartSetAutoDialog dialog;
    AutoWidgets w(dialog);
    const auto shows = [&](const char* name, bool connected, Type type, bool tilts, int speedMin, int speedMax) {
        EXPECT_EQ(w.name->text(), QString::fromUtf8(name));
        EXPECT_EQ(dialog.isAccessoryConnected(), connected);
        EXPECT_EQ(w.state->text(), connected ? QStringLiteral("已连接") : QStringLiteral("未连接"));
        EXPECT_EQ(w.connect->text(), connected ? QStringLiteral("断开连接") : QStringLiteral("连接"));
        if (connected) {
            EXPECT_EQ(dialog.accessoryType(), type);
        }
        EXPECT_EQ(w.tiltsShown(), tilts);
        EXPECT_EQ(w.speed->minimum(), speedMin);
        EXPECT_EQ(w.speed->maximum(), speedMax);
    };

    connect(kStabiliser);
    shows("NS转台", false, PartManagement::kNoAccessory, true, 25, 90);

    // The simulated dual-axis turntable reports 5 to 60 s per turn: the box
    // never goes below 25. Its tilt goes to 0 and its turning stops.
    receivedSince(kDualAxis.address);
    connect(kDualAxis);
    shows("双轴转台", true, PartManagement::kDualAxisTurntable, true, 25, 60);
    const auto atConnect = receivedSince(kDualAxis.address);
    ASSERT_GE(atConnect.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(atConnect.end() - 2, atConnect.end()),
              (std::vector<std::string>{"+CR,TILTVALUE=0;", "+CT,STOP;"}));
    EXPECT_FALSE(dialog.isVisible()); // automatic shooting is off

    connect(kPeople);
    shows("双轴转台", true, PartManagement::kDualAxisTurntable, true, 25, 60);
    EXPECT_EQ(dialog.asideType(), PartManagement::kPeopleTurntable);

    disconnect(kStabiliser);
    shows("双轴转台", true, PartManagement::kDualAxisTurntable, true, 25, 60);

    disconnect(kDualAxis);
    shows("大转台", true, PartManagement::kPeopleTurntable, false, 35, 90);
    EXPECT_EQ(dialog.findChildren<QLabel*>(QStringLiteral("PartSetCommonTip")).value(3)->text(),
              QStringLiteral("转速(35-90秒/圈)"));

    // A stabiliser going while the people turntable is shown.
    connect(kStabiliser);
    disconnect(kStabiliser);
    shows("大转台", true, PartManagement::kPeopleTurntable, false, 35, 90);

    disconnect(kPeople);
    shows("NS转台", false, PartManagement::kNoAccessory, true, 25, 90);

    // With automatic shooting on, a turntable connecting shows the window.
    parts->setAutoShotActive(true);
    connect(kDualAxis);
    shows("双轴转台", true, PartManagement::kDualAxisTurntable, true, 25, 60);
    EXPECT_TRUE(dialog.isVisible());

    // "确定" with the turntable connected sends its speed and levels it.
    receivedSince(kDualAxis.address);
    w.ok->click();
    EXPECT_EQ(receivedSince(kDualAxis.address), (std::vector<std::string>{"+CT,TURNSPEED=54;", "+CR,TOZERO;"}));
    // After a scan the tilt goes back to level.
    dialog.slotPartReset();
    EXPECT_EQ(receivedSince(kDualAxis.address), std::vector<std::string>{"+CR,TILTVALUE=0;"});

    // The turntable's link drops.
    central->peripheral(kDualAxis.address)->dropLink();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isAccessoryConnected(); }));
    shows("NS转台", false, PartManagement::kNoAccessory, true, 25, 90);
}

// The connect button asks for the connect dialog while nothing is connected
// and disconnects the turntable shown otherwise.
TEST_F(Bench, SettingsWindowConnectButton)
{
    inRange(kDualAxis);
    PartSetAutoDialog dialog;
    AutoWidgets w(dialog);
    QSignalSpy asks(&dialog, &PartSetAutoDialog::sigShowPartConnectDialog);
    dialog.show();
    w.connect->click();
    EXPECT_EQ(asks.count(), 1);
    EXPECT_FALSE(dialog.isVisible());

    connect(kDualAxis);
    dialog.show();
    w.connect->click();
    EXPECT_TRUE(w.connect->isHidden()); // the busy animation runs meanwhile
    parts->waitForWorkers();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isAccessoryConnected(); }));
    EXPECT_FALSE(parts->isAccessoryConnected(PartManagement::kDualAxisTurntable));
    EXPECT_FALSE(w.connect->isHidden());
    EXPECT_EQ(w.connect->text(), QStringLiteral("连接"));
    EXPECT_EQ(asks.count(), 1);
}
