#pragma once

#include "NlDialog.h"
#include "UpgradeDialogRules.h"

#include <QString>

#include <atomic>

class FirmwareUpgradeProcessBar;
class QLabel;

// The modal dialog that carries the user through a firmware upgrade, from
// the package download to the end. It owns no upgrade logic: it starts the
// download through OTAManager and from then on follows the manager's
// signals, one page per stage (otadialogs::upgradeView): download,
// preparing (recovery mode), transfer, exiting (leaving recovery mode),
// continue, interrupted, download failure, upgrade failure, success and
// exit failure. While the upgrade works the dialog cannot be closed; every
// final page has a button that closes it.
//
// The opener makes it for one run: it lists it with the tracked dialogs,
// puts it on its first page, runs exec and deletes it afterwards.
class OTAUpgradeProcessDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit OTAUpgradeProcessDialog(QWidget* parent = nullptr);
    ~OTAUpgradeProcessDialog() override;

    // Returns 0 at once, showing nothing, while another upgrade dialog is
    // alive.
    int exec() override;

    // Asks OTAManager for the download: the download page, or the download
    // failure page (0x3090001) when it does not start. Without an argument
    // the link of the manager's last offer.
    void startDownload(const QString& url);
    void startDownload();
    void showContinuePage();
    void showInterruptedPage();
    void showNetworkFail();
    // The failure page of a result code; other codes only set the stage
    // Failed and show the close button.
    void showFail(int code);

    otarules::UpgradeStage stage() const { return m_stage; }
    otadialogs::UpgradePage page() const;
    // The object name of the page on show ("otaDownloadPage", ...), empty
    // before the first page.
    QString currentPage() const;

    // From the start of a dialog's exec until that dialog is destroyed.
    static bool isShowing() { return s_showing.load(); }

public slots:
    void slotStartUpgrade();
    void slotDownloadProgress(int percent);
    void slotDownloadComplete();
    void slotDownloadFail(int code);
    void slotEnterRecoveryBegin();
    void slotEnterRecoverySuccess();
    void slotEnterRecoveryFail();
    void slotExitRecoveryResult(bool ok);
    void slotUpgradeProgress(int percent);
    void slotUpgradeResult(int code);
    void slotEnterUpgradeFail(int code);
    void slotCloseAndReset();

private:
    using Page = otadialogs::UpgradePage;

    QWidget* newPage(Page page);
    // "更新步骤 " with the step and grey total labels, after a warning icon
    // when asked.
    QWidget* stepTitleRow(QWidget* page, QLabel*& step, QLabel*& total, bool warningIcon);
    FirmwareUpgradeProcessBar* workingPage(Page which, FirmwareUpgradeProcessBar* bar, const QString& text);
    void buildExitingPage();
    void buildMessagePage(Page which, const QString& text, const QString& buttonText,
                          void (OTAUpgradeProcessDialog::*action)());
    void buildDownloadFailPage();
    void buildUpgradeFailPage();
    void buildSuccessPage();
    void buildExitFailPage();

    // Applies what the rules say of an event.
    void apply(otadialogs::UpgradeEvent event, int code = 0);
    void showPage(Page page);
    void setCloseButtonShown(bool shown);
    void leaveUpgrade();

    otarules::UpgradeStage m_stage = otarules::UpgradeStage::Idle;
    QWidget* m_pages[otadialogs::kUpgradePageCount] = {};
    FirmwareUpgradeProcessBar* m_downloadBar = nullptr;
    FirmwareUpgradeProcessBar* m_preparingBar = nullptr;
    FirmwareUpgradeProcessBar* m_transferBar = nullptr;
    FirmwareUpgradeProcessBar* m_exitingBar = nullptr;
    // Step and grey total labels by page (the download failure page's step
    // is part of its fixed caption).
    QLabel* m_steps[otadialogs::kUpgradePageCount] = {};
    QLabel* m_totals[otadialogs::kUpgradePageCount] = {};
    QLabel* m_downloadFailError = nullptr;
    QLabel* m_upgradeFailError = nullptr;
    bool m_countsAsShowing = false;
    static std::atomic<bool> s_showing;
};
