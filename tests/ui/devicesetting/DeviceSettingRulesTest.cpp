// The settings dialog's and the gyro calibration's rules, without widgets.
#include "DeviceSettingRules.h"
#include "GyroCalibrationRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

namespace rules = devicesettingrules;

// Validity and typing state are two different answers: Intermediate lets a user go on typing,
// while the valid functions decide whether the text may be used.
TEST(DeviceSettingRules, WifiInput)
{
    struct Case
    {
        const char* text;
        bool ssidValid;
        QValidator::State ssidTyping;
        bool passwordValid;
        QValidator::State passwordTyping;
    };
    using S = QValidator::State;
    const QString ssid32 = QString(10, QChar(0x4e2d)) + QStringLiteral("ab");  // 30 + 2 bytes
    const QString ssid33 = QString(11, QChar(0x4e2d));                         // 33 bytes
    // Eight spaces may be typed but are not valid, so an Acceptable state alone is not enough to
    // confirm. One literal is split after \\x81 because the b that follows is a hex digit and
    // would be read as part of the escape.
    const Case cases[] = {
        {"", false, S::Intermediate, false, S::Intermediate},
        {"        ", false, S::Acceptable, false, S::Acceptable},  // spaces only
        {" a", true, S::Acceptable, false, S::Intermediate},
        {"abcdefg", true, S::Acceptable, false, S::Intermediate},  // 7 characters
        {"abcdefgh", true, S::Acceptable, true, S::Acceptable},    // 8 characters
        {"pass-word_1", true, S::Acceptable, true, S::Acceptable},
        {"Lab 5G", true, S::Acceptable, false, S::Intermediate},
        {"a\xe3\x80\x81" "bcdefgh", true, S::Acceptable, false, S::Invalid},  // "、"
        {"\xe4\xb8\xad\xe6\x96\x87wifi_1", true, S::Acceptable, false, S::Invalid},  // Chinese
        {"tab\there1", true, S::Acceptable, false, S::Invalid},
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        // validate takes text and position by reference, so both have to be variables.
        int pos = 0;
        EXPECT_EQ(rules::ssidValid(text), c.ssidValid) << c.text;
        EXPECT_EQ(rules::passwordValid(text), c.passwordValid) << c.text;
        EXPECT_EQ(rules::SsidValidator().validate(text, pos), c.ssidTyping) << c.text;
        EXPECT_EQ(rules::PasswordValidator().validate(text, pos), c.passwordTyping) << c.text;
    }
    // Limits: 32 UTF-8 bytes for the name, 63 characters for the password.
    int pos = 0;
    QString text = ssid32;
    EXPECT_TRUE(rules::ssidValid(ssid32));
    EXPECT_EQ(rules::SsidValidator().validate(text, pos), QValidator::Acceptable);
    text = ssid33;
    // Only 11 characters, yet refused: the limit counts UTF-8 bytes, at 3 for each of these
    // characters.
    EXPECT_FALSE(rules::ssidValid(ssid33));
    EXPECT_EQ(rules::SsidValidator().validate(text, pos), QValidator::Invalid);
    text = QString(63, QLatin1Char('x'));
    EXPECT_TRUE(rules::passwordValid(text));
    EXPECT_EQ(rules::PasswordValidator().validate(text, pos), QValidator::Acceptable);
    text = QString(64, QLatin1Char('x'));
    EXPECT_FALSE(rules::passwordValid(text));
    // Too long is Invalid rather than Intermediate, because typing more can't make the text valid,
    // so the 64th character is refused while typing.
    EXPECT_EQ(rules::PasswordValidator().validate(text, pos), QValidator::Invalid);
}

TEST(DeviceSettingRules, WhatAScannerGets)
{
    // series: tab disabled, controls locked
    const std::tuple<int, bool, bool> series[] = {
        {0x50000, true, true}, {0xf0000, true, true}, {0x60000, true, false},
        {0x200000, true, false}, {0x90000, false, false}, {0, false, false},
    };
    // 0x60000 and 0x200000 lose the tab but keep their controls, so the two rules can't be merged
    // into one. Series 0 stands for the unrestricted default in this table.
    for (const auto& s : series) {
        EXPECT_EQ(rules::wifiTabDisabled(std::get<0>(s)), std::get<1>(s)) << std::hex << std::get<0>(s);
        EXPECT_EQ(rules::wifiControlsLocked(std::get<0>(s)), std::get<2>(s)) << std::hex << std::get<0>(s);
    }
    // The rule compares the whole name: \"KEV\" loses the Host role, while \"KEV 3\", which merely
    // begins with it, keeps it.
    EXPECT_FALSE(rules::hostRadioEnabled(QStringLiteral("KEV")));
    EXPECT_TRUE(rules::hostRadioEnabled(QStringLiteral("KEV 3")));
    // Runs through the neighbours as well, so an index added to the rule by mistake is noticed.
    for (int index = 0; index <= 24; ++index) {
        const bool expected = index == 3 || index == 15 || index == 16 || index == 19 || index == 21 || index == 22;
        EXPECT_EQ(rules::gyroModel(index), expected) << index;
    }
    // The arguments are the Wi-Fi mode and the password switch. The switch matters for Host (1)
    // only; in Client mode (0) the edits stay enabled.
    EXPECT_FALSE(rules::editsEnabled(1, false));
    EXPECT_TRUE(rules::editsEnabled(1, true));
    EXPECT_TRUE(rules::editsEnabled(0, false));
    // The arguments are the connect mode and the Wi-Fi mode: the region row needs USB (0) together
    // with Host (1).
    EXPECT_TRUE(rules::regionRowShown(0, 1));
    EXPECT_FALSE(rules::regionRowShown(1, 1));
    EXPECT_FALSE(rules::regionRowShown(0, 0));

    // The outer spaces are trimmed and the rest is split at every single space, so the double
    // space before JP leaves an empty entry, which is kept.
    EXPECT_EQ(rules::parseRegionList(" CN US  JP "), (QVector<QString>{"CN", "US", "", "JP"}));
    // A text of spaces alone gives an empty list, not a list with one empty entry.
    EXPECT_TRUE(rules::parseRegionList("  ").isEmpty());
    EXPECT_EQ(rules::credentialEditWidth(40), 293);
    EXPECT_EQ(rules::regionComboWidth(28), 280);
}

// An offer is shown only for a scanner that was found, is connected over USB and has an offer.
// Comparing the versions then decides between up to date and update.
TEST(DeviceSettingRules, FirmwareOffer)
{
    struct Case
    {
        bool found;
        int connectMode;
        bool hasOffer;
        const char* target;
        int method;
        bool tip, upToDate, update, warning;
    };
    // The installed firmware is v1.4 in every row. With target v1.5, methods 0 and 2 both show the
    // update and differ only in the warning.
    const Case cases[] = {
        {true, 0, true, "v1.4", 0, true, true, false, false},    // offer equals the firmware
        {true, 0, true, "v1.5", 0, true, false, true, true},     // method 0 warns
        {true, 0, true, "v1.5", 2, true, false, true, false},
        {true, 0, false, "", 0, false, false, false, false},     // no offer
        {true, 1, true, "v1.5", 0, false, false, false, false},  // over Wi-Fi
        {false, 0, true, "v1.5", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const rules::FirmwareOfferView view = rules::firmwareOfferView(
            c.found, c.connectMode, c.hasOffer, QLatin1String(c.target), QStringLiteral("v1.4"), c.method);
        EXPECT_EQ(view.tipShown, c.tip) << c.target << c.method;
        EXPECT_EQ(view.upToDate, c.upToDate) << c.target;
        EXPECT_EQ(view.updateShown, c.update) << c.target << c.method;
        EXPECT_EQ(view.warningShown, c.warning) << c.target << c.method;
    }
}

// Starts from a choice equal to the scanner's state and changes one value at a time, so each
// result can be traced to that one value.
TEST(DeviceSettingRules, ChangesAndWrites)
{
    rules::DeviceWifi device;
    // Both parts count as read; further down each is cleared in turn.
    device.modeRead = device.paramsRead = true;
    device.mode = 1;
    device.ssid = "\xe5\xae\x9e\xe9\xaa\x8c\xe5\xae\xa4";  // 实验室
    device.password = "pass-word_1";
    device.passwordFlag = true;
    rules::WifiChoice same;
    same.mode = 1;
    // The scanner holds UTF-8 bytes and the dialog a QString, so the same name has to compare
    // equal across the two encodings.
    same.ssid = QString::fromUtf8(device.ssid.c_str());
    same.password = QStringLiteral("pass-word_1");
    same.switchOn = true;
    same.currentRegion = same.comboRegion = QStringLiteral("US");
    // The baseline must be unchanged, or the checks for a change below would prove nothing.
    EXPECT_FALSE(rules::settingsChanged(same, device));

    // Works on copies, so one edit never carries over into the next check.
    auto changed = [&](const std::function<void(rules::WifiChoice&, rules::DeviceWifi&)>& edit) {
        rules::WifiChoice c = same;
        rules::DeviceWifi d = device;
        edit(c, d);
        return rules::settingsChanged(c, d);
    };
    EXPECT_TRUE(changed([](auto& c, auto&) { c.mode = 0; }));
    // A trailing space makes a different name: the comparison doesn't trim.
    EXPECT_TRUE(changed([](auto& c, auto&) { c.ssid += QLatin1Char(' '); }));
    EXPECT_TRUE(changed([](auto& c, auto&) { c.password = QStringLiteral("pass-word_2"); }));
    EXPECT_TRUE(changed([](auto& c, auto&) { c.switchOn = false; }));
    // The scanner's region is not the one selected (also: not in its list).
    EXPECT_TRUE(changed([](auto& c, auto&) { c.comboRegion = QStringLiteral("CN"); }));
    // With no region known from the scanner there is nothing to compare, so the combo's selection
    // doesn't count as a change.
    EXPECT_FALSE(changed([](auto& c, auto&) { c.currentRegion.clear(); c.comboRegion = QStringLiteral("CN"); }));
    // A state that could not be read is written.
    EXPECT_TRUE(changed([](auto&, auto& d) { d.modeRead = false; }));
    // Here mode and texts still match; the failed read alone makes it a change.
    EXPECT_TRUE(changed([](auto&, auto& d) { d.paramsRead = false; }));

    // The flag follows the switch in Host mode (1), but is on in Client mode (0) even with the
    // switch off.
    EXPECT_FALSE(rules::passwordFlagToWrite(1, false));
    EXPECT_TRUE(rules::passwordFlagToWrite(1, true));
    EXPECT_TRUE(rules::passwordFlagToWrite(0, false));

    EXPECT_TRUE(rules::failedWrites({}).isEmpty());
    // The position names the item: mode, then name and password, then region. Zero means success,
    // so with a zero in the middle only the first and the last are listed.
    EXPECT_EQ(rules::failedWrites({0x3020015, 0, 0x3020013}),
              (QStringList{QStringLiteral("Wi-Fi模式"), QStringLiteral("地区")}));
    EXPECT_EQ(rules::failedWrites({0, 0x3020014, 0}), QStringList{QStringLiteral("Wi-Fi名称及密码")});
}

// Steps 0 and 2 wait for the start button, 1 and 3 poll the scanner, and 4 is the finish page. The
// normal way is 0, 1, 2, 3, 4.
TEST(GyroCalibrationRules, Steps)
{
    // step: start shown, finish page, animation, start plane, date written
    using A = gyrorules::Animation;
    const std::tuple<int, bool, bool, A, int, bool> steps[] = {
        {0, true, false, A::VerticalA, -1, false},  {1, false, false, A::VerticalB, 2, false},
        {2, true, false, A::HorizontalA, -1, false}, {3, false, false, A::HorizontalB, 0, false},
        {4, false, true, A::None, -1, true},
    };
    // The start plane is given only for the polling steps: 2 for step 1, 0 for step 3. The other
    // steps have -1 for none.
    for (const auto& s : steps) {
        const gyrorules::StepView view = gyrorules::stepView(std::get<0>(s));
        EXPECT_EQ(view.startShown, std::get<1>(s)) << std::get<0>(s);
        EXPECT_EQ(view.finishPage, std::get<2>(s)) << std::get<0>(s);
        EXPECT_EQ(view.animation, std::get<3>(s)) << std::get<0>(s);
        EXPECT_EQ(view.startPlane, std::get<4>(s)) << std::get<0>(s);
        EXPECT_EQ(view.writesDate, std::get<5>(s)) << std::get<0>(s);
        // Every step except the finish page has a description, so a null one is expected there
        // only.
        EXPECT_EQ(view.description == nullptr, std::get<2>(s)) << std::get<0>(s);
    }
    // The start button works in steps 0 and 2 only.
    const int started[] = {1, 1, 3, 3, 4};
    // In steps 1, 3 and 4 a start request leaves the step as it is, so a second click can't skip a
    // phase.
    for (int step = 0; step <= 4; ++step) {
        EXPECT_EQ(gyrorules::afterStart(step), started[step]) << step;
    }
    // A phase polls the same plane it started with, as the start planes in the table above show.
    EXPECT_EQ(gyrorules::pollPlane(1), 2);
    EXPECT_EQ(gyrorules::pollPlane(3), 0);
    // Outside the two polling steps there is no plane to ask for, and even a late state 1 must not
    // move the step on.
    for (int step : {0, 2, 4}) {
        EXPECT_EQ(gyrorules::pollPlane(step), -1);
        EXPECT_EQ(gyrorules::afterPoll(step, 1), step);
    }
    // Only state 1 ends a phase.
    for (int state : {0, 2, -1}) {
        EXPECT_EQ(gyrorules::afterPoll(1, state), 1) << state;
        EXPECT_EQ(gyrorules::afterPoll(3, state), 3) << state;
    }
    // State 1 moves on by one step: the first phase leads to the second start, the second phase to
    // the finish page.
    EXPECT_EQ(gyrorules::afterPoll(1, 1), 2);
    EXPECT_EQ(gyrorules::afterPoll(3, 1), 4);
    // Losing the scanner ends a running calibration, but the finish page stays, as nothing more is
    // measured there.
    EXPECT_TRUE(gyrorules::disconnectEnds(3));
    EXPECT_FALSE(gyrorules::disconnectEnds(4));
}

TEST(GyroCalibrationRules, AnimationsAndGeometry)
{
    // Models 15 and 22 share one pair of files, and the unknown index -1 gets the same pair as
    // model 16, so there is always something to play.
    const std::tuple<int, const char*, const char*> files[] = {
        {15, "gyro_h2.gif", "gyro_v2.gif"},           {22, "gyro_h2.gif", "gyro_v2.gif"},
        {3, "tosk2_gyro_h.gif", "tosk2_gyro_v.gif"},   {19, "velta2_gyro_h.gif", "velta2_gyro_v.gif"},
        {21, "bolterwyn_h.gif", "bolterwyn_v.gif"},    {16, "corbalt_gyro_h.gif", "corbalt_gyro_v.gif"},
        {-1, "corbalt_gyro_h.gif", "corbalt_gyro_v.gif"},
    };
    for (const auto& f : files) {
        const gyrorules::AnimationFiles a = gyrorules::animationFiles(std::get<0>(f));
        // The names are C strings, so STREQ compares their characters; EXPECT_EQ would compare
        // pointers.
        EXPECT_STREQ(a.horizontal, std::get<1>(f)) << std::get<0>(f);
        EXPECT_STREQ(a.vertical, std::get<2>(f)) << std::get<0>(f);
    }
    // The picture keeps its proportions and is centred. At height 400 a 400 by 300 frame becomes
    // 533 wide, leaving 267 and so 133 on the left. In the tall frame the width already fits, and
    // (800 - 300) / 2 gives 250 above.
    EXPECT_EQ(gyrorules::fitAnimation(QSize(800, 400), QSize(400, 300)), QRect(133, 0, 533, 400));
    EXPECT_EQ(gyrorules::fitAnimation(QSize(400, 800), QSize(400, 300)), QRect(0, 250, 400, 300));
    // Without a frame size the label fills the frame.
    EXPECT_EQ(gyrorules::fitAnimation(QSize(800, 400), QSize()), QRect(0, 0, 800, 400));
    // A size of zero is treated like the missing one above, as no proportion can be computed from
    // it.
    EXPECT_EQ(gyrorules::fitAnimation(QSize(800, 400), QSize(0, 0)), QRect(0, 0, 800, 400));
    // A 1280 by 720 area is used whole, while the larger one below gives 1600 by 900 instead of
    // its full size.
    EXPECT_EQ(gyrorules::initialSize(QSize(1280, 720)), QSize(1280, 720));
    EXPECT_EQ(gyrorules::initialSize(QSize(2560, 1440)), QSize(1600, 900));
}

} // namespace
