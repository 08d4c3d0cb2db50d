#pragma once

#include "FirmwareUpgradeRules.h"

#include <QString>

#include <optional>
#include <vector>

// The rules of the firmware dialogs, apart from the widgets: which page,
// stage and step title the upgrade progress dialog shows after each event,
// the running segment of its loop bar, and the two forms of the update
// prompt.
namespace otadialogs {

// The pages of the upgrade progress dialog; at most one is on show.
enum class UpgradePage : int {
    None = -1, // the page on show stays
    Download = 0,
    Preparing,
    Transfer,
    Exiting,
    Continue,
    Interrupted,
    DownloadFailure,
    UpgradeFailure,
    Success,
    ExitFailure,
};
constexpr int kUpgradePageCount = 10;

// What the dialog reads of the upgrade manager when it changes page.
struct UpgradeFlags
{
    int method = otarules::kMethodUndecided; // 0, 2 direct; 1 through recovery mode; 3 undecided
    bool inRecovery = false;                 // the scanner is in recovery mode
    bool recoveryEntered = false;            // the manager put it there for this upgrade
};

// What happens to the dialog.
enum class UpgradeEvent {
    DownloadStarted,    // the manager accepted the download
    Failure,            // a failure code: refused download, download, package or recovery failure
    EnterRecoveryBegin, // the manager brings the scanner into recovery mode
    TransferStarted,    // the transfer to the scanner begins (directly or after recovery mode)
    UpgradeResult,      // the transfer ended with a code, 0 on success
    ShowContinue,       // a scanner waits in recovery mode for the upgrade
    ShowInterrupted,    // an upgrade was interrupted
    ExitRequested,      // the user leaves the interrupted upgrade
    ExitResult,         // leaving recovery mode ended: code 1 done, 0 failed
    CloseRequested,     // the button of a final page
};

enum class CloseButton { Unchanged, Removed, Shown };

// What the dialog does on an event.
struct UpgradeView
{
    std::optional<otarules::UpgradeStage> stage; // empty: unchanged
    UpgradePage page = UpgradePage::None;
    otarules::StepTitle title; // for the step labels of the new page; empty parts stay
    QString errorNumber;       // failure pages: "01", "02", "04"
    CloseButton closeButton = CloseButton::Unchanged;
    bool exitTitle = false; // the window reads "退出固件升级" (otherwise "三维扫描仪固件更新")
    bool closes = false;    // the dialog closes with result 1
};

UpgradeView upgradeView(UpgradeEvent event, int code, const UpgradeFlags& flags);

// Step titles of the working pages.
otarules::StepTitle preparingStepTitle();
otarules::StepTitle transferStepTitle(int method, bool recoveryEntered);

// One repaint of a loop bar: the offset moves on by 5 pixels and starts
// again at 0 past the groove's width; the red segment is one piece, or two
// when it runs over the end (the rest starts again at the left).
struct LoopPiece
{
    int x = 0;
    int length = 0;
    bool operator==(const LoopPiece& o) const { return x == o.x && length == o.length; }
};
struct LoopFrame
{
    int offset = 0;
    std::vector<LoopPiece> pieces;
};
LoopFrame advanceLoop(int offset, int width, int segment);

// Length of the red bar of a percentage: value x width / upper, kept
// within the groove.
int percentLength(int value, int width, int upper);

// The update prompt's second answer: with the customer-service contact
// ("忽略", methods 1 and 2) or with the warning ("忽略本次版本", others).
struct PromptVariant
{
    bool contactRow = false;
    const char* dismissText = ""; // source text, translated in context OTAUpgradeTipDialog
    int dismissChoice = otarules::Ignore;
    int gapBeforeButtons = 0;
};
PromptVariant promptVariant(int method);

} // namespace otadialogs
