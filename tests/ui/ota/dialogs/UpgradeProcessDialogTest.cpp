// The upgrade progress dialog driven by the upgrade manager's signals,
// offscreen.
#include "FakeUpgradeManager.h"
#include "FirmwareUpgradeProcessBar.h"
#include "OTAManager.h"
#include "OTAUpgradeProcessDialog.h"
#include "NlTitleBar.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using otadialogs::UpgradePage;
using otarules::UpgradeStage;

// The dialog reports its page by object name, and the widget is looked up by that. A page must be
// open: before the first one currentPage() is empty.
QWidget* pageOnShow(OTAUpgradeProcessDialog& dialog)
{
    return dialog.findChild<QWidget*>(dialog.currentPage());
}

// The step title as the page on show reads it: "更新步骤 1/3".
QString stepTitle(OTAUpgradeProcessDialog& dialog)
{
    // Several labels make up the title, so their texts are joined in the order of the page's
    // children. The result depends on that order and on both object names. A blank label adds
    // nothing, which is how a missing total reads as "更新步骤 1".
    QString text;
    QWidget* page = pageOnShow(dialog);
    for (QLabel* label : page->findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name == QLatin1String("firmwareUpgradeTitle") || name == QLatin1String("firmwareUpgradeTitleGray")) {
            text += label->text();
        }
    }
    return text;
}

// The number after "error: " on the page on show.
QString errorNumber(OTAUpgradeProcessDialog& dialog)
{
    // The number is found by position, as the label right after the one reading "error: ".
    // Stopping one short of the end keeps i + 1 in range, also for an empty list.
    const QList<QLabel*> labels = pageOnShow(dialog)->findChildren<QLabel*>();
    for (int i = 0; i + 1 < labels.size(); ++i) {
        if (labels[i]->text() == QLatin1String("error: ")) {
            return labels[i + 1]->text();
        }
    }
    return QString();
}

// The search stays within the page on show because several pages have a button of this name.
// Returns null when the page has none, so call it on pages that do.
QPushButton* pageButton(OTAUpgradeProcessDialog& dialog)
{
    for (QPushButton* button : pageOnShow(dialog)->findChildren<QPushButton*>()) {
        if (button->objectName() == QLatin1String("dialogRightBtn")) {
            return button;
        }
    }
    return nullptr;
}

QString windowTitle(OTAUpgradeProcessDialog& dialog)
{
    return dialog.findChild<NlTitleBar*>()->findChild<QLabel*>()->text();
}

bool closeButtonShown(const OTAUpgradeProcessDialog& dialog)
{
    return dialog.titleButtons().testFlag(Qt::WindowCloseButtonHint);
}

// The same singleton the dialog listens to. Signals emitted here run the dialog's slots before
// emit returns, so a test can check the page on the next line without an event loop.
OTAManager* manager()
{
    return OTAManager::instance().get();
}

// Whole runs as the manager reports them, page by page.
TEST(OTAUpgradeProcessDialog, FollowsTheManagerThroughAnUpgrade)
{
    using Step = std::function<void(FakeUpgradeManager&, OTAUpgradeProcessDialog&)>;
    const Step download = [](FakeUpgradeManager&, OTAUpgradeProcessDialog& d) {
        d.startDownload(QStringLiteral("https://updates.example/p.nl"));
    };
    const Step progress = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) {
        emit manager()->sigDownloadProgress(37);
        emit manager()->sigDownloadComplete();
    };
    const Step recovery = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) { emit manager()->sigEnterRecoveryBegin(); };
    const Step inRecovery = [](FakeUpgradeManager& m, OTAUpgradeProcessDialog&) {
        // The answers must change before the signal, as the dialog asks for them while handling
        // it. With both set, method 1 gives 3/3; with inRecovery alone it would be 2/2.
        m.inRecovery = m.recoveryEntered = true;
        emit manager()->sigEnterRecoverySuccess();
    };
    const Step transfer = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) {
        emit manager()->sigStartUpgrade();
        emit manager()->sigUpgradeProgress(64);
    };
    const auto result = [](int code) {
        return Step([code](FakeUpgradeManager&, OTAUpgradeProcessDialog&) { emit manager()->sigUpgradeResult(code); });
    };
    // recoveryEntered stays false in this run, so the failure title falls back from 2/3 to 2/2.
    const Step recoveryFails = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) {
        emit manager()->sigEnterRecoveryFail();
    };
    const Step packageFails = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) {
        emit manager()->sigEnterUpgradeFail(otarules::kPackageMd5Mismatch);
    };
    const Step downloadFails = [](FakeUpgradeManager&, OTAUpgradeProcessDialog&) {
        emit manager()->sigDownloadFail(otarules::kDownloadIncomplete);
    };

    struct Expect
    {
        Step step;
        UpgradeStage stage;
        const char* page;
        const char* title;
        const char* error;
        bool closable;
    };
    struct Case
    {
        const char* name;
        int method;
        bool inRecovery;
        // Steps build on each other: each starts from the page the one before it left.
        std::vector<Expect> steps;
    } cases[] = {
        {"direct",
         0,
         false,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/2", "", false},
          {progress, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/2", "", false},
          {transfer, UpgradeStage::Upgrading, "otaTransferPage", "更新步骤 2/2", "", false},
          {result(0), UpgradeStage::Succeeded, "otaSuccessPage", "更新完成", "", true}}},
        {"through recovery mode",
         1,
         false,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/3", "", false},
          {recovery, UpgradeStage::Preparing, "otaPreparingPage", "更新步骤 2/3", "", false},
          {inRecovery, UpgradeStage::Upgrading, "otaTransferPage", "更新步骤 3/3", "", false},
          {result(otarules::kTransferFailed), UpgradeStage::Failed, "otaUpgradeFailPage", "更新步骤 3/3", "04", true}}},
        {"recovery mode refused",
         1,
         false,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/3", "", false},
          {recovery, UpgradeStage::Preparing, "otaPreparingPage", "更新步骤 2/3", "", false},
          {recoveryFails, UpgradeStage::Failed, "otaUpgradeFailPage", "更新步骤 2/2", "04", true}}},
        {"continued in recovery mode, bad package",
         1,
         true,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/2", "", false},
          {packageFails, UpgradeStage::Failed, "otaUpgradeFailPage", "更新步骤 2/2", "04", true}}},
        {"download cut short",
         2,
         false,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1/2", "", false},
          {downloadFails, UpgradeStage::Failed, "otaDownloadFailPage", "更新步骤 1/2", "02", true}}},
        // An undecided method leaves the totals (and the transfer step) blank.
        {"undecided method",
         3,
         false,
         {{download, UpgradeStage::Downloading, "otaDownloadPage", "更新步骤 1", "", false},
          {transfer, UpgradeStage::Upgrading, "otaTransferPage", "更新步骤 ", "", false}}},
    };
    for (const Case& c : cases) {
        // Declared before the dialog, so the fake answers from the dialog's construction to its
        // destruction.
        FakeUpgradeManager fake;
        fake.method = c.method;
        fake.inRecovery = c.inRecovery;
        OTAUpgradeProcessDialog dialog;
        // No page is open until startDownload() or one of the show functions is called.
        EXPECT_EQ(dialog.stage(), UpgradeStage::Idle);
        EXPECT_TRUE(dialog.currentPage().isEmpty());
        int n = 0;
        for (const Expect& e : c.steps) {
            const std::string what = std::string(c.name) + ", step " + std::to_string(++n);
            e.step(fake, dialog);
            EXPECT_EQ(dialog.stage(), e.stage) << what;
            EXPECT_EQ(dialog.currentPage(), QLatin1String(e.page)) << what;
            EXPECT_EQ(stepTitle(dialog), QString::fromUtf8(e.title)) << what;
            EXPECT_EQ(errorNumber(dialog), QLatin1String(e.error)) << what;
            EXPECT_EQ(closeButtonShown(dialog), e.closable) << what;
            EXPECT_EQ(windowTitle(dialog), QStringLiteral("三维扫描仪固件更新")) << what;
        }
        // One request with the URL handed in: no later step asks for a download again, failures
        // included.
        EXPECT_EQ(fake.downloads, QStringList{QStringLiteral("https://updates.example/p.nl")}) << c.name;
    }
}

TEST(OTAUpgradeProcessDialog, TheBarsShowTheirPercentages)
{
    FakeUpgradeManager fake;
    OTAUpgradeProcessDialog dialog;
    auto bars = dialog.findChildren<FirmwareUpgradeProcessBar*>();
    // Two bars loop and two show percentages. Their groove widths, 388 and 310, are the ones the
    // rules' tests pass to advanceLoop() and percentLength().
    ASSERT_EQ(bars.size(), 4);
    int loops = 0;
    for (FirmwareUpgradeProcessBar* bar : bars) {
        loops += bar->isLoopMode() ? 1 : 0;
        EXPECT_EQ(bar->grooveWidth(), bar->isLoopMode() ? 388 : 310);
    }
    EXPECT_EQ(loops, 2);

    dialog.startDownload(QStringLiteral("https://updates.example/p.nl"));
    auto* downloadBar = pageOnShow(dialog)->findChild<FirmwareUpgradeProcessBar*>();
    ASSERT_NE(downloadBar, nullptr);
    // The download bar has no text until the first progress arrives, unlike the transfer bar,
    // which opens at 0%.
    EXPECT_TRUE(downloadBar->valueText().isEmpty());
    emit manager()->sigDownloadProgress(37);
    EXPECT_EQ(downloadBar->valueText(), QStringLiteral("37%"));
    // Completion changes nothing visible.
    emit manager()->sigDownloadComplete();
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaDownloadPage"));
    EXPECT_EQ(downloadBar->valueText(), QStringLiteral("37%"));

    // The transfer page has a bar of its own, so pageOnShow() has to be asked again. The download
    // bar lives on with its page and keeps its 37%.
    emit manager()->sigStartUpgrade();
    auto* transferBar = pageOnShow(dialog)->findChild<FirmwareUpgradeProcessBar*>();
    ASSERT_NE(transferBar, nullptr);
    EXPECT_EQ(transferBar->valueText(), QStringLiteral("0%"));
    emit manager()->sigUpgradeProgress(81);
    EXPECT_EQ(transferBar->valueText(), QStringLiteral("81%"));
    EXPECT_EQ(downloadBar->valueText(), QStringLiteral("37%"));
}

TEST(OTAUpgradeProcessDialog, LoopBarsRunOnlyWhileTheirPageIsShown)
{
    FakeUpgradeManager fake;
    fake.method = 1;
    OTAUpgradeProcessDialog dialog;
    // A page inside a hidden dialog is not visible, and the bar runs only while its page is.
    dialog.show();
    dialog.startDownload(QStringLiteral("https://updates.example/p.nl"));
    emit manager()->sigEnterRecoveryBegin();
    auto* preparing = pageOnShow(dialog)->findChild<FirmwareUpgradeProcessBar*>();
    ASSERT_NE(preparing, nullptr);
    EXPECT_TRUE(preparing->isRunning());
    const int start = preparing->value();
    // The position moves with time, so the test has to wait for it. Any difference counts as
    // movement, which also holds if the loop starts over in between.
    ASSERT_TRUE(nltest::waitUntil([&] { return preparing->value() != start; }));
    emit manager()->sigEnterRecoverySuccess();
    // The page change itself has to stop the bar, as no event loop runs between the signal and
    // this check.
    EXPECT_FALSE(preparing->isRunning());
}

// The manager never emits sigExitUpgrade; the page it leads to is opened
// directly.
TEST(OTAUpgradeProcessDialog, LeavingAnInterruptedUpgrade)
{
    // Both answers of the manager: leaving succeeds and the dialog closes by itself, or it fails
    // and the user confirms a failure page.
    for (bool leaves : {true, false}) {
        FakeUpgradeManager fake;
        fake.leaveSucceeds = leaves;
        OTAUpgradeProcessDialog dialog;
        dialog.showInterruptedPage();
        EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaInterruptedPage"));
        EXPECT_EQ(dialog.stage(), UpgradeStage::Idle);
        EXPECT_FALSE(closeButtonShown(dialog));

        int result = -1;
        QString exitingTitle;
        QString pageAfter;
        // exec() blocks until the dialog ends, so the clicks are queued beforehand and run inside
        // its event loop.
        QTimer::singleShot(0, [&]() {
            pageButton(dialog)->click(); // "退出1"
            // The exiting page can still be seen right after the click because the fake sends its
            // answer through another zero timer, which cannot fire before this lambda waits or
            // returns.
            EXPECT_EQ(dialog.stage(), UpgradeStage::Exiting);
            EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaExitingPage"));
            // Kept for later, as the title is set back once the failure page opens.
            exitingTitle = windowTitle(dialog);
            if (!leaves) {
                if (!nltest::waitUntil([&] { return dialog.currentPage() == QLatin1String("otaExitFailPage"); })) {
                    ADD_FAILURE() << "no exit failure page";
                    // Ends exec(), which would otherwise wait for a click that is not coming. The
                    // 0 also fails the check on the result below.
                    dialog.done(0);
                    return;
                }
                pageAfter = dialog.currentPage();
                EXPECT_FALSE(closeButtonShown(dialog));
                // A failed exit changes the page but not the stage, as upgradeView() gives none
                // for it.
                EXPECT_EQ(dialog.stage(), UpgradeStage::Exiting);
                pageButton(dialog)->click(); // "确定"
            }
        });
        result = dialog.exec();
        EXPECT_EQ(result, 1) << leaves;
        // Confirming the failure page does not try to leave a second time.
        EXPECT_EQ(fake.leaveCalls, 1);
        EXPECT_EQ(exitingTitle, QStringLiteral("退出固件升级"));
        if (!leaves) {
            EXPECT_EQ(pageAfter, QStringLiteral("otaExitFailPage"));
            EXPECT_EQ(windowTitle(dialog), QStringLiteral("三维扫描仪固件更新"));
        }
    }
}

TEST(OTAUpgradeProcessDialog, TheContinuePageDownloadsTheLastOffer)
{
    FakeUpgradeManager fake;
    fake.method = 1;
    fake.inRecovery = true;
    OTAUpgradeProcessDialog dialog;
    dialog.showContinuePage();
    EXPECT_FALSE(closeButtonShown(dialog));
    EXPECT_EQ(dialog.stage(), UpgradeStage::Idle);
    // The click takes the URL from otaUrl() and starts the download at once. As the device is in
    // recovery mode already, method 1 counts two steps instead of three.
    pageButton(dialog)->click(); // "继续升级"
    EXPECT_EQ(fake.downloads, QStringList{fake.offeredUrl});
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaDownloadPage"));
    EXPECT_EQ(stepTitle(dialog), QStringLiteral("更新步骤 1/2"));
}

TEST(OTAUpgradeProcessDialog, TheFinalPagesCloseTheDialogAndTheContactIsCopied)
{
    FakeUpgradeManager fake;
    fake.method = 0;
    OTAUpgradeProcessDialog dialog;
    dialog.startDownload(QStringLiteral("https://updates.example/p.nl"));
    emit manager()->sigStartUpgrade();
    emit manager()->sigUpgradeResult(otarules::kTransferNotStarted);
    EXPECT_EQ(dialog.currentPage(), QStringLiteral("otaUpgradeFailPage"));
    auto* copy = pageOnShow(dialog)->findChild<QPushButton*>(QStringLiteral("copyContactBtn"));
    ASSERT_NE(copy, nullptr);
    // Cleared first, so text left over from elsewhere cannot pass for the copied contact.
    QApplication::clipboard()->clear();
    dialog.show();
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), otarules::serviceContact());

    // The click has to be waiting before exec() starts, which then returns 1 when the button
    // closes the dialog.
    QTimer::singleShot(0, [&]() { pageButton(dialog)->click(); }); // "确认"
    EXPECT_EQ(dialog.exec(), 1);
}

} // namespace
