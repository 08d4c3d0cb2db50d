// The scanner settings dialog over simulated scanners: what it shows, what
// "确认" writes, and the dialogs it opens.
#include "DeviceSettingDialog.h"
#include "GyroCalibrateDialog.h"
#include "NlComboBox.h"
#include "NlSkin.h"
#include "SimScanner.h"
#include "SwitchButton.h"
#include "UiLanguage.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

using devicesettingtest::MessageSeen;
using devicesettingtest::ScannerSetup;
using devicesettingtest::answerNextMessage;

// Looks up a child at any depth by its object name, and gives null when there is none.
QLabel* label(QWidget& root, const char* name)
{
    return root.findChild<QLabel*>(QLatin1String(name));
}

// Hidden buttons are found too, because the tests also check that the calibration button is not
// shown. With equal texts the first match wins.
QPushButton* buttonWithText(QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Adds readers for what the simulated scanner stores, so that a test can compare the scanner
// itself with what the dialog shows. The scanner, its serial and the camera manager come from the
// base fixture.
class DeviceSettingDialogTest : public devicesettingtest::SimScanner
{
protected:
    // What the scanner holds for a Wi-Fi mode.
    struct Params
    {
        std::string ssid;
        std::string password;
        bool flag = false;
    };
    Params params(int mode)
    {
        Params p;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. The same holds for wifiMode.
        EXPECT_EQ(m_camera->getWifiParam(mode, p.ssid, p.password, p.flag, 0), 0);
        return p;
    }
    int wifiMode()
    {
        // Starts at a value that is neither Client (0) nor Host (1), so an untouched result can't
        // pass for a mode.
        std::int32_t mode = -1;
        EXPECT_EQ(m_camera->getWifiMode(mode, 0), 0);
        return mode;
    }
};

TEST_F(DeviceSettingDialogTest, WithoutAScannerTheRowsAreEmpty)
{
    // The first argument is the connect mode: 0 for USB, 1 for Wi-Fi.
    DeviceSettingDialog dialog(0, nullptr);
    EXPECT_TRUE(label(dialog, "devSetDeviceSnLabel")->text().isEmpty());
    EXPECT_TRUE(label(dialog, "devSetVersionLabel")->text().isEmpty());
    // The dialog hasn't been shown yet, so isVisible would be false for every child. isHidden and
    // isVisibleTo tell what the dialog itself has hidden.
    EXPECT_TRUE(label(dialog, "devSetupdataTip")->isHidden());
    EXPECT_FALSE(buttonWithText(dialog, QStringLiteral("开始校准"))->isVisibleTo(&dialog));
    // With nothing to read a mode from, neither role is preselected.
    EXPECT_FALSE(dialog.hostRadio()->choose());
    EXPECT_FALSE(dialog.clientRadio()->choose());
    // Without a camera manager "确认" does nothing.
    dialog.show();
    dialog.confirmButton()->click();
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DeviceSettingDialogTest, ShowsTheScannerAndItsGyro)
{
    start();
    DeviceSettingDialog dialog(0, nullptr);
    EXPECT_EQ(label(dialog, "devSetDeviceSnLabel")->text(), m_serial);
    EXPECT_EQ(label(dialog, "devSetDeviceNameLabel")->text(), QStringLiteral("KEV 3"));
    // The rows are filled by the constructor, so they can be read without showing the dialog.
    EXPECT_EQ(label(dialog, "devSetVersionLabel")->text(), QStringLiteral("v3.2.10.20240105"));
    EXPECT_TRUE(buttonWithText(dialog, QStringLiteral("开始校准"))->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.wifiTab()->isEnabled());
    // The password is dotted until revealed.
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    QAction* reveal = dialog.findChild<QAction*>(QStringLiteral("devSetPwdRevealAction"));
    // Guards the trigger below, since findChild gives null if the action's name changes.
    ASSERT_NE(reveal, nullptr);
    reveal->trigger();
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Normal);
    reveal->trigger();
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);

    // The gyro calibration of this model opens over the settings.
    // Whatever opens is closed again, so that a wrong dialog fails the test
    // instead of waiting for an answer for ever.
    int modelIndex = -1;
    QString other;
    // Must be queued before slotGyroCalibrate, which blocks in the opened dialog's loop. The
    // locals captured by reference outlive that call.
    QTimer::singleShot(0, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* gyro = qobject_cast<GyroCalibrateDialog*>(modal)) {
            modelIndex = gyro->modelIndex();
        } else if (modal) {
            // Keeps the texts of an unexpected dialog, so the failure message can say what opened
            // instead.
            other = nltest::widgetTexts(*modal).join(QLatin1Char(' '));
        }
        if (auto* open = qobject_cast<QDialog*>(modal)) {
            open->reject();
        }
    });
    dialog.slotGyroCalibrate();
    EXPECT_EQ(modelIndex, 15) << "opened instead: " << other.toStdString();
}

// Series and model exceptions, each on its own simulated scanner.
TEST_F(DeviceSettingDialogTest, SeriesAndModelExceptions)
{
    // The tab, the controls and the Host button are separate expectations, because a series may
    // lose the tab and still keep its controls.
    struct Case
    {
        const char* code;
        bool tabEnabled;
        bool controlsEnabled;
        bool hostEnabled;
        bool gyroShown;
    };
    const Case cases[] = {
        {"0A3", true, true, false, false},    // "KEV": no Host role
        {"0H3", false, false, false, false},  // series 0x50000
        {"0H1", false, true, true, false},    // series 0x60000: only the tab
        {"0L1", false, true, true, false},    // series 0x200000
    };
    for (const Case& c : cases) {
        // Each turn starts the scanner afresh with another model code, and the dialog is built
        // only after that, because it reads the scanner on construction.
        ScannerSetup setup;
        setup.modelCode = QLatin1String(c.code);
        start(setup);
        DeviceSettingDialog dialog(0, nullptr);
        EXPECT_EQ(dialog.wifiTab()->isEnabled(), c.tabEnabled) << c.code;
        EXPECT_EQ(dialog.clientRadio()->isEnabled(), c.controlsEnabled) << c.code;
        EXPECT_EQ(dialog.ssidEdit()->isEnabled(), c.controlsEnabled) << c.code;
        EXPECT_EQ(dialog.hostRadio()->isEnabled(), c.hostEnabled) << c.code;
        EXPECT_EQ(buttonWithText(dialog, QStringLiteral("开始校准"))->isVisibleTo(&dialog), c.gyroShown) << c.code;
        // Locked controls are also left unfilled: no role is chosen and the name stays empty. For
        // 0H3 both checks run; the other three codes skip them.
        if (!c.controlsEnabled) {
            EXPECT_FALSE(dialog.clientRadio()->choose()) << c.code;
            EXPECT_TRUE(dialog.ssidEdit()->text().isEmpty()) << c.code;
        }
    }
}

TEST_F(DeviceSettingDialogTest, ClientSettingsAreWrittenAndKeptOverARestart)
{
    start();
    {
        // The dialog sits in an inner scope, so it is destroyed before the scanner is back. The
        // dialog built later can then only show what the scanner kept.
        DeviceSettingDialog dialog(0, nullptr);
        dialog.show();
        ASSERT_TRUE(dialog.clientRadio()->choose());
        dialog.ssidEdit()->setText(QStringLiteral("Lab 5G"));
        // Seven characters are not a password.
        dialog.passwordEdit()->setText(QStringLiteral("pass-wo"));
        EXPECT_FALSE(dialog.confirmButton()->isEnabled());
        // The tip and the confirm button follow every edit: \"pass-wo\" shows the tip and disables
        // the button, the 11 characters set next reverse both.
        EXPECT_FALSE(label(dialog, "passwordEditTip")->isHidden());
        dialog.passwordEdit()->setText(QStringLiteral("pass-word_1"));
        EXPECT_TRUE(dialog.confirmButton()->isEnabled());
        EXPECT_TRUE(label(dialog, "passwordEditTip")->isHidden());

        MessageSeen prompt;
        // Registered before the click, because the click doesn't return until the restart prompt
        // has been answered.
        answerNextMessage(prompt, QStringLiteral("重启"));
        dialog.confirmButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Stops here if no prompt came, since the wait for the restart below would then only run
        // into its time limit.
        ASSERT_TRUE(prompt.seen);
        EXPECT_TRUE(prompt.texts.contains(QStringLiteral("设置已完成，请重新启动设备")));
        // The scanner restarts: it goes and comes back.
        ASSERT_TRUE(nltest::waitUntil([this] { return m_camera->getConnectedSerial(0).empty(); }, 5000));
    }
    // Reading before the scanner has reconnected would fail, so the test waits for it first.
    ASSERT_TRUE(waitConnected());
    // Checks the stored value directly; the second dialog then checks that it is also read back
    // into the fields.
    EXPECT_EQ(params(0).ssid, "Lab 5G");
    DeviceSettingDialog again(0, nullptr);
    EXPECT_TRUE(again.clientRadio()->choose());
    EXPECT_EQ(again.ssidEdit()->text(), QStringLiteral("Lab 5G"));
    EXPECT_EQ(again.passwordEdit()->text(), QStringLiteral("pass-word_1"));
    EXPECT_TRUE(again.confirmButton()->isEnabled());
}

TEST_F(DeviceSettingDialogTest, HostWithoutPasswordWritesTheFlagOff)
{
    start();
    DeviceSettingDialog dialog(0, nullptr);
    dialog.show();
    dialog.hostRadio()->click();
    ASSERT_TRUE(dialog.hostRadio()->choose());
    // Host over USB offers the region; the switch starts off, edits disabled.
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("PlaceHolder"))->isHidden());
    // The list comes from the scanner. Its second entry, index 1, is the \"US\" expected further
    // down.
    EXPECT_EQ(dialog.regionCombo()->count(), 5);
    EXPECT_FALSE(dialog.passwordSwitch()->choose());
    EXPECT_FALSE(dialog.ssidEdit()->isEnabled());
    // The edits accept typing by the user only while the switch is on, so it goes on for the
    // entries and off again before confirming.
    dialog.passwordSwitch()->click();
    EXPECT_TRUE(dialog.ssidEdit()->isEnabled());
    dialog.ssidEdit()->setText(QStringLiteral("Scanner AP"));
    dialog.passwordEdit()->setText(QStringLiteral("12345678"));
    dialog.passwordSwitch()->click();
    EXPECT_FALSE(dialog.passwordEdit()->isEnabled());
    // Selecting another region than the scanner's makes the region one of the values to write.
    dialog.regionCombo()->setCurrentIndex(1);

    MessageSeen prompt;
    // The answer isn't \"重启\", so the scanner stays connected and its values can be read straight
    // after the click.
    answerNextMessage(prompt, QStringLiteral("no restart"));
    dialog.confirmButton()->click();
    ASSERT_TRUE(prompt.seen);
    EXPECT_EQ(wifiMode(), 1);
    const Params host = params(1);
    EXPECT_EQ(host.ssid, "Scanner AP");
    // The name is written although its edit was disabled when confirming; only the flag says that
    // no password is in use.
    EXPECT_FALSE(host.flag);
    std::string region;
    EXPECT_EQ(m_camera->getDeviceText(region, 0), 0);
    EXPECT_EQ(region, "US");

    // And back to Client: the scanner leaves the Host role.
    DeviceSettingDialog back(0, nullptr);
    back.show();
    // A new dialog has to come up in Host mode, which shows that the first write is read back.
    ASSERT_TRUE(back.hostRadio()->choose());
    back.clientRadio()->click();
    back.ssidEdit()->setText(QStringLiteral("Lab 5G"));
    back.passwordEdit()->setText(QStringLiteral("pass-word_1"));
    MessageSeen again;
    answerNextMessage(again, QStringLiteral("no restart"));
    back.confirmButton()->click();
    ASSERT_TRUE(again.seen);
    EXPECT_EQ(wifiMode(), 0);
    // One more dialog, built after the write, must preselect Client.
    EXPECT_TRUE(DeviceSettingDialog(0, nullptr).clientRadio()->choose());
}

// Confirming compares the dialog with the scanner and writes only on a difference. The region
// takes part in that comparison over Wi-Fi too, although it is then not written.
TEST_F(DeviceSettingDialogTest, ConfirmWritesOnlyChanges)
{
    struct Case
    {
        const char* region;
        bool network;
        bool writes;
        const char* regionAfter;
    };
    // In the last row the unlisted region counts as a change, so writes are received, yet \"XX\"
    // stays because the region itself is left out.
    const Case cases[] = {
        {"US", false, false, "US"},  // nothing changed: no write, no prompt
        {"XX", false, true, "CN"},   // region not in the list: the first one is written
        {"XX", true, true, "XX"},    // over Wi-Fi no region is written
    };
    for (const Case& c : cases) {
        ScannerSetup setup;
        setup.region = QLatin1String(c.region);
        setup.network = c.network;
        start(setup);
        // Host mode with a password, as a scanner may hold it.
        ASSERT_EQ(m_camera->setWifiMode(1, 0), 0);
        ASSERT_EQ(m_camera->setWifiParam(1, "Scanner AP", "12345678", true, 0), 0);
        // The connect mode has to match the way the simulated scanner is attached.
        DeviceSettingDialog dialog(c.network ? 1 : 0, nullptr);
        dialog.show();
        ASSERT_TRUE(dialog.hostRadio()->choose()) << c.region;
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("PlaceHolder"))->isHidden(), c.network);
        // Taken after the two set-up writes above, so that only writes caused by the confirm
        // button count.
        const std::size_t before = writesReceived();
        MessageSeen prompt;
        answerNextMessage(prompt, QStringLiteral("取消重启"));
        dialog.confirmButton()->click();
        // Without a prompt no modal loop has run, so queued events are handled here while prompt
        // still exists.
        QCoreApplication::processEvents();
        // The dialog is accepted in all three cases, also when there was nothing to write.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.region;
        EXPECT_EQ(prompt.seen, c.writes) << c.region;
        EXPECT_EQ(writesReceived() > before, c.writes) << c.region;
        std::string region;
        EXPECT_EQ(m_camera->getDeviceText(region, 0), 0);
        EXPECT_EQ(region, c.regionAfter) << c.region;
        // A prompt closed without "重启" restarts nothing.
        EXPECT_EQ(m_camera->getConnectedSerial(0), m_serial.toStdString());
    }
}

// A scanner without the Host role refuses Host mode: the dialog names what
// failed, stays open and offers no restart.
TEST_F(DeviceSettingDialogTest, AFailedWriteIsNamed)
{
    ScannerSetup setup;
    // This firmware version makes the simulated scanner refuse the Host role; the dialog still
    // lets the user choose it, so the failure comes from the write.
    setup.firmware = QStringLiteral("v1.0.0.20240101");
    start(setup);
    DeviceSettingDialog dialog(0, nullptr);
    dialog.show();
    dialog.hostRadio()->click();
    // Turns the password on, which enables both edits and makes the password count.
    dialog.passwordSwitch()->click();
    dialog.ssidEdit()->setText(QStringLiteral("Scanner AP"));
    dialog.passwordEdit()->setText(QStringLiteral("12345678"));
    MessageSeen message;
    answerNextMessage(message, QStringLiteral("确定"));
    dialog.confirmButton()->click();
    ASSERT_TRUE(message.seen);
    const QString text = message.texts.join(QLatin1Char('|'));
    // Only the name of the failed item is looked for, so the rest of the message may change its
    // wording.
    EXPECT_TRUE(text.contains(QStringLiteral("Wi-Fi模式"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("设置已完成"))) << text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    // The entries survive the failure, so the user can try again without typing them anew.
    EXPECT_EQ(dialog.ssidEdit()->text(), QStringLiteral("Scanner AP"));
    EXPECT_EQ(m_camera->getConnectedSerial(0), m_serial.toStdString());
}

TEST_F(DeviceSettingDialogTest, CancelRestoresWhatTheScannerHolds)
{
    start();
    DeviceSettingDialog dialog(0, nullptr);
    dialog.show();
    // Taken from the dialog before editing, so the test doesn't depend on which name the simulated
    // scanner starts with.
    const QString held = dialog.ssidEdit()->text();
    dialog.ssidEdit()->setText(QStringLiteral("edited"));
    buttonWithText(dialog, QStringLiteral("取消"))->click();
    EXPECT_FALSE(dialog.isVisible());
    // The fields are reset when cancelling, not at the next opening: the dialog is still hidden
    // here.
    EXPECT_EQ(dialog.ssidEdit()->text(), held);
    // The scanner going away closes an open dialog.
    dialog.show();
    ASSERT_EQ(kx::sim::unplugDevice(m_serial.toStdString()), 0);
    // The unplugging is noticed through events, so the test has to keep them running while it
    // waits.
    EXPECT_TRUE(nltest::waitUntil([&] { return !dialog.isVisible(); }, 5000));
    EXPECT_TRUE(label(dialog, "devSetDeviceSnLabel")->text().isEmpty());
}

// With NALOSCAN_SHOT_DIR set: pictures of both pages in Chinese and English,
// with the program's look.
TEST_F(DeviceSettingDialogTest, Pictures)
{
    // Without the variable the test is skipped, not failed; with it the folder receives four
    // pictures.
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "no picture folder";
    }
    start();
    ASSERT_EQ(m_camera->setWifiMode(1, 0), 0);
    // Seven characters are one short of what the dialog accepts. The value is set through the
    // camera manager, so the dialog meets it as something the scanner already holds.
    ASSERT_EQ(m_camera->setWifiParam(1, "Scanner AP", "1234567", true, 0), 0);
    // The style sheet belongs to the application and would otherwise stay in force for later
    // tests, so it is kept here and put back at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    for (bool english : {false, true}) {
        // The language is switched before the dialog is built, so that its texts are made in that
        // language.
        ASSERT_TRUE(nltest::useEnglish(english));
        // Declared before the dialog, so it is destroyed after it at the end of each turn and
        // covers the dialog's whole life.
        std::unique_ptr<devicesettingtest::ChineseTexts> chinese;
        if (!english) {
            chinese = std::make_unique<devicesettingtest::ChineseTexts>();
        }
        DeviceSettingDialog dialog(0, nullptr);
        dialog.show();
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        for (int page = 0; page < 2; ++page) {
            (page == 0 ? buttonWithText(dialog, dialog.tr("基础设置"))
                       : static_cast<QPushButton*>(dialog.wifiTab()))->click();
            dialog.adjustSize();
            // Lets the pending layout and paint events run, so the picture shows the page just
            // chosen at its new size.
            QCoreApplication::processEvents();
            // Names the file after page and language, for example devicesetting_page0_zh.png for
            // the first one.
            dialog.grab().save(QStringLiteral("%1/devicesetting_page%2_%3.png").arg(dir).arg(page).arg(lang));
        }
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
