#pragma once

#include "FirmwareUpgradeRules.h"
#include "NlDialog.h"

#include <QString>

#include <atomic>

class FirmwareUpgradeProcessBar;
class QLabel;

// The modal dialog that carries the user through a firmware upgrade. It
// owns no upgrade logic: it starts the package download through
// OTAManager and follows the manager's signals, one page per stage. While
// the upgrade works it cannot be closed; every final page has a button
// that closes it.
//
// Pages of this build: download, exiting, continue (the scanner is in
// upgrade mode), interrupted (leave the upgrade), download failure,
// upgrade failure and exit failure.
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
    // The failure page of a result code (otarules::failureView); other
    // codes only set the stage Failed and show the close button.
    void showFail(int code);

    otarules::UpgradeStage stage() const { return m_stage; }
    // The page on show (its object name), for the opener's checks.
    QString currentPage() const;

    static bool isShowing() { return s_showing.load(); }

private slots:
    void slotDownloadProgress(int percent);
    void slotDownloadFail(int code);
    void slotExitRecoveryResult(bool ok);
    void slotEnterUpgradeFail(int code);
    void slotCloseAndReset();

private:
    enum Page { DownloadPage, ExitingPage, ContinuePage, InterruptedPage, DownloadFailPage, UpgradeFailPage,
                ExitFailPage, PageCount };

    QWidget* newPage(const char* name);
    // A title row "更新步骤 <step><total>" (with a warning icon when asked).
    QWidget* stepTitleRow(QWidget* page, QLabel*& step, QLabel*& total, bool warningIcon);
    void buildDownloadPage();
    void buildExitingPage();
    void buildMessagePage(Page page, const QString& text, const QString& buttonText, void (OTAUpgradeProcessDialog::*action)());
    void buildDownloadFailPage();
    void buildUpgradeFailPage();
    void buildExitFailPage();
    void showPage(Page page);
    void setCloseButtonShown(bool shown);
    static void applyTitle(QLabel* step, QLabel* total, const otarules::StepTitle& title);
    void startExit();

    otarules::UpgradeStage m_stage = otarules::UpgradeStage::Idle;
    QWidget* m_pages[PageCount] = {};
    FirmwareUpgradeProcessBar* m_downloadBar = nullptr;
    FirmwareUpgradeProcessBar* m_exitingBar = nullptr;
    QLabel* m_downloadStep = nullptr;
    QLabel* m_downloadTotal = nullptr;
    QLabel* m_downloadFailStep = nullptr;
    QLabel* m_downloadFailTotal = nullptr;
    QLabel* m_downloadFailError = nullptr;
    QLabel* m_upgradeFailStep = nullptr;
    QLabel* m_upgradeFailTotal = nullptr;
    QLabel* m_upgradeFailError = nullptr;
    bool m_countsAsShowing = false;
    static std::atomic<bool> s_showing;
};
