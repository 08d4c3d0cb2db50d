// The firmware update prompt and the upgrade progress dialog.
#include "../dialogs/FakeUpgradeManager.h"
#include "DeviceProgressBar.h"
#include "FirmwareUpgradeRules.h"
#include "OTAManager.h"
#include "OTAUpgradeProcessDialog.h"
#include "OTAUpgradeTipDialog.h"
#include "TestSupport.h"
#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests the firmware update prompt and the upgrade progress dialog by clicking their buttons and
// emitting the manager's signals, with a FakeUpgradeManager deciding whether downloads start and
// recovery can be left. The helpers find widgets by their visible text, and whenModal() queues an
// action that runs inside a dialog's exec(). Both dialogs report through static isShowing() flags
// that allow one instance at a time, so the tests watch closely when dialogs are destroyed. The
// last test saves pictures of the pages and runs only when a folder is set.
QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisibleTo(root)) {
            return button;
        }
    }
    return nullptr;
}

// Matches part of a label's text, unlike the button search, which needs the whole text. That lets
// "/3" or "01" be found inside a longer title.
bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo(root) asks whether the label would be visible if root were shown, so it
        // works on a dialog not yet on screen and passes over labels hidden inside it.
        if (label->isVisibleTo(root) && label->text().contains(text)) {
            return true;
        }
    }
    return false;
}

// Runs action once the dialog's modal loop runs.
void whenModal(std::function<void()> action)
{
    // Has to be queued before exec() is called. The callers capture local variables by reference,
    // so these must live until the loop has run the action.
    QTimer::singleShot(0, [action]() { action(); });
}

TEST(OTAUpgradeTipDialog, TheSecondAnswerFollowsTheUpgradeMethod)
{
    // Methods 0 and 3 offer to skip this version, methods 1 and 2 merely to ignore it; the update
    // button gives Upgrade for either kind.
    struct Case
    {
        int method;
        const char* button;
        int choice;
    } cases[] = {
        {2, "忽略", otarules::Ignore},        {1, "忽略", otarules::Ignore},
        {0, "忽略本次版本", otarules::SkipVersion}, {3, "忽略本次版本", otarules::SkipVersion},
        {3, "立即更新", otarules::Upgrade},     {2, "立即更新", otarules::Upgrade},
    };
    FakeUpgradeManager manager;
    for (const Case& c : cases) {
        manager.method = c.method;
        // Built after the method is set and new for each case, so every prompt starts with the
        // buttons and the choice of its own method.
        OTAUpgradeTipDialog dialog(nullptr);
        dialog.setVersion(QStringLiteral("v1.5.0"));
        EXPECT_TRUE(showsText(&dialog, QStringLiteral("可更新固件版本号: v1.5.0")));
        // The button search compares the whole text, so "忽略" does not match "忽略本次版本". The plain
        // button must be there exactly when the method has the contact row.
        EXPECT_EQ(buttonWithText(&dialog, QStringLiteral("忽略")) != nullptr, otarules::promptHasContactRow(c.method));
        QPushButton* answer = buttonWithText(&dialog, QString::fromUtf8(c.button));
        ASSERT_NE(answer, nullptr) << c.button << " " << c.method;
        whenModal([&]() {
            EXPECT_TRUE(OTAUpgradeTipDialog::isShowing());
            answer->click();
        });
        // exec() returns 1 for every answer; which button was clicked is told by choice() alone.
        EXPECT_EQ(dialog.exec(), 1);
        EXPECT_EQ(dialog.choice(), c.choice) << c.button << " " << c.method;
    }
    EXPECT_FALSE(OTAUpgradeTipDialog::isShowing());
}

TEST(OTAUpgradeTipDialog, ClosingOrADisconnectionLeavesIgnore)
{
    FakeUpgradeManager manager;
    manager.method = 0;
    OTAUpgradeTipDialog dialog(nullptr);
    // Calls the slot directly, without a scanner. Method 0 has a skip button, yet a disconnection
    // must give Ignore, so that the version is offered again later.
    whenModal([&]() { dialog.slotDisconnect(); });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.choice(), otarules::Ignore);
}

TEST(OTAUpgradeTipDialog, NoSecondPromptWhileAPromptOrAnUpgradeDialogIsAlive)
{
    FakeUpgradeManager manager;
    manager.method = 0;
    // Starts at -1, a value the test does not expect from exec(), so a queued action that did not
    // run cannot pass for a refusal, which is 0.
    int nestedTip = -1;
    {
        OTAUpgradeTipDialog first(nullptr);
        whenModal([&]() {
            // The second exec() returns 0 at once without a loop of its own. The first prompt is
            // still open after that and is closed here by done(1).
            OTAUpgradeTipDialog second(nullptr);
            nestedTip = second.exec();
            first.done(1);
        });
        EXPECT_EQ(first.exec(), 1);
    }
    EXPECT_EQ(nestedTip, 0);

    // The end of a refused prompt does not clear the flag of the one shown.
    int nestedAfterRefusal = -1;
    {
        OTAUpgradeTipDialog first(nullptr);
        whenModal([&]() {
            {
                // The inner block destroys the refused prompt while the first is still shown. If
                // its destructor cleared the shared flag, the third prompt would be allowed and
                // would not return 0.
                OTAUpgradeTipDialog refused(nullptr);
                refused.exec();
            }
            OTAUpgradeTipDialog third(nullptr);
            nestedAfterRefusal = third.exec();
            first.done(1);
        });
        EXPECT_EQ(first.exec(), 1);
    }
    EXPECT_EQ(nestedAfterRefusal, 0);
    EXPECT_FALSE(OTAUpgradeTipDialog::isShowing());

    int tipDuringUpgrade = -1;
    // A progress dialog being open also blocks the prompt, so no update is offered in the middle
    // of an upgrade.
    OTAUpgradeProcessDialog upgrade;
    whenModal([&]() {
        OTAUpgradeTipDialog tip(nullptr);
        tipDuringUpgrade = tip.exec();
        upgrade.done(1);
    });
    upgrade.exec();
    EXPECT_EQ(tipDuringUpgrade, 0);
}

TEST(OTAUpgradeProcessDialog, ADownloadThatCannotStartShowsTheNetworkFailureStep)
{
    FakeUpgradeManager manager;
    // The fake refuses the download, so startDownload() fails within the call and the page can be
    // checked right after it, without running an event loop.
    manager.acceptDownload = false;
    OTAUpgradeProcessDialog dialog;
    EXPECT_EQ(dialog.stage(), otarules::UpgradeStage::Idle);
    dialog.startDownload(QStringLiteral("https://example.com/p.nl"));
    EXPECT_EQ(dialog.stage(), otarules::UpgradeStage::Failed);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaDownloadFailPage"));
    EXPECT_TRUE(showsText(&dialog, QStringLiteral("网络连接失败，无法完成下载。请检查是否已连接互联网？")));
    EXPECT_TRUE(showsText(&dialog, QStringLiteral("01")));
    // The method is undecided and the scanner not in recovery: step 1 of 3.
    EXPECT_TRUE(showsText(&dialog, QStringLiteral("/3")));
    EXPECT_TRUE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
    dialog.show();

    QPushButton* ok = buttonWithText(&dialog, QStringLiteral("确认"));
    ASSERT_NE(ok, nullptr);
    // The click is queued because accepting has to end a running exec(); its return value 1 shows
    // that the button closes the dialog.
    whenModal([&]() { ok->click(); });
    EXPECT_EQ(dialog.exec(), 1);
}

TEST(OTAUpgradeProcessDialog, TheContinuePageTriesTheDownloadAgain)
{
    FakeUpgradeManager manager;
    manager.acceptDownload = false;
    OTAUpgradeProcessDialog dialog;
    dialog.showContinuePage();
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaContinuePage"));
    // The continue page has no close button, which leaves the button on the page as the way on. It
    // comes back with the failure page below.
    EXPECT_FALSE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(dialog.stage(), otarules::UpgradeStage::Idle);
    dialog.show();
    QPushButton* next = buttonWithText(&dialog, QStringLiteral("继续升级"));
    ASSERT_NE(next, nullptr);
    // The refused download fails inside the click, so the new page is there as soon as click()
    // returns.
    next->click();
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaDownloadFailPage"));
    EXPECT_TRUE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
}

TEST(OTAUpgradeProcessDialog, LeavingAnInterruptedUpgradeEndsOnTheExitFailurePage)
{
    FakeUpgradeManager manager;
    // The fake reports that leaving recovery failed. This answer comes through the event loop, so
    // the exiting page can be seen first and the failure page has to be waited for.
    manager.leaveSucceeds = false;
    OTAUpgradeProcessDialog dialog;
    dialog.showInterruptedPage();
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaInterruptedPage"));
    dialog.show();
    QPushButton* leave = buttonWithText(&dialog, QStringLiteral("退出1"));
    ASSERT_NE(leave, nullptr);
    leave->click();
    EXPECT_EQ(dialog.stage(), otarules::UpgradeStage::Exiting);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaExitingPage"));
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.currentPage() == QStringLiteral("otaExitFailPage"); }));
    // Even after the failure there is no close button; the dialog is left through its own button.
    EXPECT_FALSE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
    QPushButton* ok = buttonWithText(&dialog, QStringLiteral("确定"));
    ASSERT_NE(ok, nullptr);
    whenModal([&]() { ok->click(); });
    EXPECT_EQ(dialog.exec(), 1);
}

TEST(OTAUpgradeProcessDialog, ManagerFailuresPickTheirPagesAndUnknownCodesKeepThePage)
{
    FakeUpgradeManager manager;
    OTAUpgradeProcessDialog dialog;
    // The dialog listens to the manager from its construction on, so a failure picks its page
    // although no download was started here.
    emit OTAManager::instance()->sigDownloadFail(otarules::kDownloadIncomplete);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaDownloadFailPage"));
    EXPECT_TRUE(showsText(&dialog, QStringLiteral("02")));

    // Goes back to another page first, so that the next check cannot pass on a page left over from
    // the failure before.
    dialog.showContinuePage();
    emit OTAManager::instance()->sigEnterUpgradeFail(otarules::kPackageMd5Mismatch);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaUpgradeFailPage"));
    EXPECT_TRUE(showsText(&dialog, QStringLiteral("04")));
    dialog.show();

    dialog.showContinuePage();
    // A code without a page of its own still moves the stage to Failed and gives the close button
    // back. The page stays, and the user is not locked in a dialog that has ended.
    dialog.showFail(0x30900ff);
    EXPECT_EQ(dialog.stage(), otarules::UpgradeStage::Failed);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaContinuePage"));
    EXPECT_TRUE(dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint));
}

TEST(OTAUpgradeProcessDialog, OnlyOneUpgradeDialogRunsAtATime)
{
    // As with the prompt, -1 tells an action that did not run from a refused exec(), which returns
    // 0.
    int nested = -1;
    {
        OTAUpgradeProcessDialog first;
        whenModal([&]() {
            EXPECT_TRUE(OTAUpgradeProcessDialog::isShowing());
            OTAUpgradeProcessDialog second;
            nested = second.exec();
            first.done(1);
        });
        first.exec();
        // The flag outlasts exec() and falls when the dialog is destroyed at the end of this
        // block, so a finished dialog that is still alive goes on blocking others.
        EXPECT_TRUE(OTAUpgradeProcessDialog::isShowing());
    }
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(OTAUpgradeProcessDialog::isShowing());
    // A new dialog must be able to run after the first is gone, which shows that the flag is
    // released and not just reported as false.
    OTAUpgradeProcessDialog later;
    whenModal([&]() { later.done(1); });
    EXPECT_EQ(later.exec(), 1);
}

// With NALOSCAN_SHOT_DIR set: pictures of the prompt, of every page of the
// progress dialog and of the device progress bars, in Chinese and in
// English, with the program's look.
TEST(FirmwareDialogs, Pictures)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "no picture folder";
    }
    // The program's look is set for the whole application, so the former style sheet is kept and
    // put back at the end for the other tests.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    FakeUpgradeManager manager;
    for (bool english : {false, true}) {
        // The language is switched before the dialogs are built, so their texts are created in it.
        ASSERT_TRUE(nltest::useEnglish(english));
        const QString suffix = english ? QStringLiteral("en") : QStringLiteral("zh");
        // One method from each group, which gives one picture with the skip button and one with
        // the plain ignore button.
        for (int method : {0, 2}) {
            manager.method = method;
            OTAUpgradeTipDialog tip(nullptr);
            tip.setTitle(english ? QStringLiteral("3D Scanner Firmware Update") : QStringLiteral("三维扫描仪固件更新"));
            tip.setVersion(QStringLiteral("v1.5.0.230"));
            tip.setDescription(QStringLiteral("1. 优化拼接稳定性\n2. Better tracking on dark surfaces"));
            tip.show();
            tip.grab().save(QStringLiteral("%1/ota_tip_method%2_%3.png").arg(dir).arg(method).arg(suffix));
        }
        using Prepare = std::function<void(OTAUpgradeProcessDialog&)>;
        const auto download = [](OTAUpgradeProcessDialog& d) { d.startDownload(QStringLiteral("https://e/p")); };
        // Each entry brings a new dialog to one page, through the same calls and signals as in
        // use. The name becomes part of the file name, as in ota_progress_download_zh.png.
        const std::pair<const char*, Prepare> pages[] = {
            {"download",
             [&](OTAUpgradeProcessDialog& d) {
                 manager.method = 1;
                 download(d);
                 emit OTAManager::instance()->sigDownloadProgress(37);
             }},
            {"preparing",
             [&](OTAUpgradeProcessDialog& d) {
                 download(d);
                 emit OTAManager::instance()->sigEnterRecoveryBegin();
                 nltest::waitUntil([] { return false; }, 300);
             }},
            {"transfer",
             [&](OTAUpgradeProcessDialog& d) {
                 // Set before the signals so that the step title is worked out as for a scanner
                 // that went through recovery in this run.
                 manager.recoveryEntered = true;
                 download(d);
                 emit OTAManager::instance()->sigEnterRecoverySuccess();
                 emit OTAManager::instance()->sigUpgradeProgress(64);
             }},
            {"success",
             [&](OTAUpgradeProcessDialog& d) {
                 download(d);
                 emit OTAManager::instance()->sigUpgradeResult(0);
             }},
            {"download_fail",
             [&](OTAUpgradeProcessDialog& d) {
                 manager.acceptDownload = false;
                 download(d);
                 // The loop below does not reset this switch, so it is restored here; otherwise
                 // later entries would have their downloads refused.
                 manager.acceptDownload = true;
             }},
            {"continue", [](OTAUpgradeProcessDialog& d) { d.showContinuePage(); }},
            {"interrupted", [](OTAUpgradeProcessDialog& d) { d.showInterruptedPage(); }},
            {"exiting",
             [&](OTAUpgradeProcessDialog& d) {
                 // Without an answer from the fake the dialog stays on the exiting page long
                 // enough to be pictured. The loop below sets the switch back before the next
                 // entry.
                 manager.leaveAnswers = false;
                 d.showInterruptedPage();
                 // The button's text goes through the dialog's own translation, so it is found in
                 // both languages.
                 buttonWithText(&d, d.tr("退出1"))->click();
                 d.show();
                 nltest::waitUntil([] { return false; }, 200);
             }},
            {"upgrade_fail", [](OTAUpgradeProcessDialog& d) { d.showFail(otarules::kTransferFailed); }},
            {"exit_fail",
             [](OTAUpgradeProcessDialog& d) {
                 d.showInterruptedPage();
                 buttonWithText(&d, d.tr("退出1"))->click();
                 nltest::waitUntil([&] { return d.currentPage() == QStringLiteral("otaExitFailPage"); });
             }},
        };
        for (const auto& page : pages) {
            // The entries share one fake manager, so what an earlier entry changed is set back
            // before the next dialog is built.
            manager.method = 1;
            manager.recoveryEntered = false;
            manager.leaveAnswers = true;
            OTAUpgradeProcessDialog dialog;
            dialog.show();
            page.second(dialog);
            // Pending events are handled first, so that the layout of the new page is settled
            // before the dialog is resized and drawn into the picture.
            QCoreApplication::processEvents();
            dialog.adjustSize();
            dialog.grab().save(QStringLiteral("%1/ota_progress_%2_%3.png").arg(dir, QLatin1String(page.first), suffix));
        }

        QWidget panel;
        panel.setStyleSheet(QStringLiteral("background-color: #292929;"));
        panel.setFixedWidth(320);
        auto* column = new QVBoxLayout(&panel);
        auto* storage = new DeviceProgressBar(0, english ? QStringLiteral("Storage") : QStringLiteral("存储"), &panel);
        // The bands cover 0 to 100 without a gap, and the values are chosen to leave the normal
        // range: 95 falls in the storage band from 91 to 100, and 15 in the battery band from 11
        // to 20.
        storage->addColorBand(0, 90, QStringLiteral("#FF1DCC73"));
        storage->addColorBand(91, 100, QStringLiteral("#FFFF9D5D"));
        storage->setTipText(QString(), QStringLiteral("1GB = 1000MB"));
        storage->setValueText(QStringLiteral("58.2GB/64GB"));
        storage->setValue(95);
        auto* battery = new DeviceProgressBar(1, english ? QStringLiteral("Battery") : QStringLiteral("当前电量"), &panel);
        battery->addColorBand(0, 10, QStringLiteral("#FFE64545"));
        battery->addColorBand(11, 20, QStringLiteral("#FFFF9D5D"));
        battery->addColorBand(21, 100, QStringLiteral("#FF1DCC73"));
        battery->setValueText(QStringLiteral("15%"));
        battery->setValue(15);
        column->addWidget(storage);
        column->addSpacing(20);
        column->addWidget(battery);
        panel.show();
        QCoreApplication::processEvents();
        panel.grab().save(QStringLiteral("%1/device_progress_bars_%2.png").arg(dir, suffix));
    }
    // Language and style sheet belong to the whole process, so both go back to what the other
    // tests expect.
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
