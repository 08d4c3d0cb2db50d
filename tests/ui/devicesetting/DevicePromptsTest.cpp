// The firmware, gyro and device dialogs as the start page runs them.
#include "DevicePrompts.h"
#include "DeviceSettingDialog.h"
#include "FirmwareUpgradeRules.h"
#include "GyroCalibrateDialog.h"
#include "OTAUpgradeProcessDialog.h"
#include "OTAUpgradeTipDialog.h"
#include "TestSupport.h"
#include "TrackedDialogList.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns null when nothing matches, so callers check before clicking. Pages hold buttons with the
// same kind of text, hence the visibility test.
QPushButton* visibleButton(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        // isVisibleTo(root) looks only at the widgets between the button and root, so a button on
        // a hidden page is passed over whether or not root itself is on screen.
        if (button->text() == text && button->isVisibleTo(root)) {
            return button;
        }
    }
    return nullptr;
}

// Runs action once the next modal loop runs.
void whenModal(std::function<void()> action)
{
    // A zero timer fires when an event loop next runs. It therefore has to be set before the
    // blocking call whose dialog it answers; set afterwards, nothing would close that dialog.
    QTimer::singleShot(0, [action]() { action(); });
}

// Gives null both when no modal dialog is open and when the open one is of another type.
template <typename Dialog>
Dialog* activeModal()
{
    return qobject_cast<Dialog*>(QApplication::activeModalWidget());
}

class DevicePromptsTest : public ::testing::Test
{
protected:
    // The dialog list is shared by all tests in the process, so a dialog left listed here would
    // spoil the checks for an empty list in the next test.
    void TearDown() override { dialogtrack::closeTrackedDialogs(); }
};

TEST_F(DevicePromptsTest, TheFirmwarePromptAnswersWithTheChosenButton)
{
    QWidget page;
    const std::pair<const char*, int> answers[] = {{"立即更新", otarules::Upgrade}, {"忽略本次版本", otarules::SkipVersion}};
    for (const auto& answer : answers) {
        // Capturing locals by reference works because runFirmwareTip returns only after the click
        // below has ended the dialog. An ASSERT in here leaves the lambda, not the test.
        whenModal([&]() {
            auto* tip = activeModal<OTAUpgradeTipDialog>();
            ASSERT_NE(tip, nullptr);
            EXPECT_TRUE(deviceprompts::upgradeTipShowing());
            EXPECT_EQ(tip->parentWidget(), &page);
            QPushButton* button = visibleButton(tip, QString::fromUtf8(answer.first));
            ASSERT_NE(button, nullptr) << answer.first;
            button->click();
        });
        // The action set above runs inside this call, and the clicked button decides the returned
        // code.
        EXPECT_EQ(deviceprompts::runFirmwareTip(QStringLiteral("v1.5.0"), QStringLiteral("notes"), &page), answer.second);
        EXPECT_FALSE(deviceprompts::upgradeTipShowing());
    }
}

TEST_F(DevicePromptsTest, UpgradeDialogsAreListedWhileTheyRunAndReleasedAfterwards)
{
    QWidget page;
    bool listed = false;
    whenModal([&]() {
        auto* upgrade = activeModal<OTAUpgradeProcessDialog>();
        ASSERT_NE(upgrade, nullptr);
        EXPECT_TRUE(deviceprompts::upgradeDialogShowing());
        // Recorded during the modal loop and checked after it, since the list must be empty again
        // by then.
        listed = dialogtrack::openDialogList().contains(upgrade);
    });
    // Nothing answers on the loopback port: the download failure page. The
    // check runs on its own timer, so the download's events flow meanwhile.
    QString failPage;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        auto* upgrade = activeModal<OTAUpgradeProcessDialog>();
        if (upgrade && upgrade->currentPage() == QStringLiteral("otaDownloadFailPage")) {
            failPage = upgrade->currentPage();
            // Ends the dialog's loop, which lets runUpgradeDownload below return.
            upgrade->done(1);
        }
    });
    watch.start(20);
    deviceprompts::runUpgradeDownload(QStringLiteral("https://127.0.0.1:9/p.nl"), &page);
    // The fail page opened further down has the same page name, so a timer still running could
    // close that dialog before its own action has read it.
    watch.stop();
    EXPECT_EQ(failPage, QStringLiteral("otaDownloadFailPage"));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(dialogtrack::openDialogList().isEmpty());
    EXPECT_FALSE(deviceprompts::upgradeDialogShowing());

    // Each opener blocks like the download does, and is paired with the page its dialog must start
    // on.
    const std::pair<std::function<void(QWidget*)>, const char*> pages[] = {
        {deviceprompts::runUpgradeExitPage, "otaInterruptedPage"},
        {deviceprompts::runUpgradeFailPage, "otaDownloadFailPage"},
    };
    for (const auto& p : pages) {
        QString shown;
        whenModal([&]() {
            auto* upgrade = activeModal<OTAUpgradeProcessDialog>();
            ASSERT_NE(upgrade, nullptr);
            shown = upgrade->currentPage();
            upgrade->done(1);
        });
        p.first(&page);
        EXPECT_EQ(shown, QString::fromLatin1(p.second));
    }
    EXPECT_TRUE(dialogtrack::openDialogList().isEmpty());
}

// The continue page waits for listed upgrade dialogs that still work; once
// they are all past their working stages it closes them, while their
// openers still wait in exec(), and takes their place.
TEST_F(DevicePromptsTest, ContinuingTheUpgradeReplacesOnlyFinishedDialogs)
{
    QWidget page;
    EXPECT_TRUE(deviceprompts::upgradeMayContinue());
    bool refusedWhileExiting = false;
    bool allowedAfterFailure = false;
    QString continuePage;
    // Minus one can't be a list size, so the final check also fails if the inner action never ran.
    int listedDuringContinue = -1;
    whenModal([&]() {
        auto* first = activeModal<OTAUpgradeProcessDialog>();
        ASSERT_NE(first, nullptr);
        // Leaving the interrupted upgrade: stage Exiting, still working.
        QPushButton* leave = visibleButton(first, OTAUpgradeProcessDialog::tr("退出1"));
        ASSERT_NE(leave, nullptr);
        leave->click();
        EXPECT_EQ(first->stage(), otarules::UpgradeStage::Exiting);
        refusedWhileExiting = !deviceprompts::upgradeMayContinue();
        // The leave fails in this build; its answer arrives first.
        EXPECT_TRUE(nltest::waitUntil([&] { return first->currentPage() == QStringLiteral("otaExitFailPage"); }));
        // The failed leave alone doesn't release the dialog: it still counts as working until a
        // final failure page is set.
        EXPECT_FALSE(deviceprompts::upgradeMayContinue());
        // A failure page is final.
        first->showFail(otarules::kTransferFailed);
        allowedAfterFailure = deviceprompts::upgradeMayContinue();
        // Nested modal loops: this inner action is set while the first dialog's loop still runs,
        // and fires in the loop that runUpgradeContinuePage opens.
        whenModal([&]() {
            auto* replacement = activeModal<OTAUpgradeProcessDialog>();
            ASSERT_NE(replacement, nullptr);
            continuePage = replacement->currentPage();
            // One entry means the first dialog has already left the list; with both still listed
            // the size would be 2.
            listedDuringContinue = dialogtrack::openDialogList().size();
            replacement->done(1);
        });
        deviceprompts::runUpgradeContinuePage(&page);
    });
    // Returns last: the outer action, with the whole continue page inside it, runs within this
    // call.
    deviceprompts::runUpgradeExitPage(&page);
    EXPECT_TRUE(refusedWhileExiting);
    EXPECT_TRUE(allowedAfterFailure);
    EXPECT_EQ(continuePage, QStringLiteral("otaContinuePage"));
    EXPECT_EQ(listedDuringContinue, 1);
    EXPECT_TRUE(dialogtrack::openDialogList().isEmpty());
    EXPECT_FALSE(deviceprompts::upgradeDialogShowing());
}

TEST_F(DevicePromptsTest, GyroAndSettingsDialogs)
{
    bool sawGyro = false;
    whenModal([&]() {
        auto* gyro = activeModal<GyroCalibrateDialog>();
        ASSERT_NE(gyro, nullptr);
        // The calibration opens as a window of its own without a parent, unlike the upgrade tip,
        // which belongs to the page.
        sawGyro = gyro->isWindow() && gyro->parentWidget() == nullptr && deviceprompts::gyroDialogOpen() &&
                  gyro->modelIndex() == 15;
        gyro->reject();
    });
    deviceprompts::runGyroCalibration(15);
    EXPECT_TRUE(sawGyro);
    EXPECT_FALSE(deviceprompts::gyroDialogOpen());

    QWidget page;
    // The dialog must report the connect mode handed to runDeviceSettings; minus one would show
    // that the action never ran.
    int mode = -1;
    whenModal([&]() {
        auto* settings = activeModal<DeviceSettingDialog>();
        ASSERT_NE(settings, nullptr);
        mode = settings->connectMode();
        settings->accept();
    });
    deviceprompts::runDeviceSettings(1, &page);
    EXPECT_EQ(mode, 1);
}

} // namespace
