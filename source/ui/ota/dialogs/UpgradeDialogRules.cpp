/*
 * Turns an upgrade event, its code and the manager's flags into the page, stage, step title and
 * close-button state of the progress dialog, and works out the bar geometry and the prompt's
 * second answer. Nothing is kept here between calls: the flags and the loop offset are passed in
 * each time, and the caller applies the result. upgradeView sets only what an event changes and
 * leaves the rest at the defaults that mean "unchanged". Failures from either the download or the
 * transfer go through failureOf, which takes page, number and title from otarules::failureView.
 */
#include "UpgradeDialogRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace otadialogs {

namespace {
bool directMethod(int method)
{
    return method == 0 || method == 2;
}

UpgradeView failureOf(int code, const UpgradeFlags& flags)
{
    UpgradeView view;
    view.stage = otarules::UpgradeStage::Failed;
    view.closeButton = CloseButton::Shown;
    const otarules::FailureView failure =
        otarules::failureView(code, flags.method, flags.inRecovery, flags.recoveryEntered);
    switch (failure.page) {
    case otarules::FailureView::DownloadFailure:
        view.page = UpgradePage::DownloadFailure;
        break;
    case otarules::FailureView::UpgradeFailure:
        view.page = UpgradePage::UpgradeFailure;
        break;
    // No page belongs to this code, so the page on show stays, but the stage is already Failed and
    // the close button comes back.
    case otarules::FailureView::None:
        return view;
    }
    view.errorNumber = failure.errorNumber;
    view.title = failure.title;
    return view;
}
} // namespace

otarules::StepTitle preparingStepTitle()
{
    return {QStringLiteral("2"), QStringLiteral("/3")};
}

// Method 1 counts three steps only when the manager itself brought the scanner into recovery mode,
// because only then was the preparing step shown: recoveryEntered true gives "3" and "/3", false
// gives "2" and "/2". An undecided method gets an empty title, which leaves the labels as they
// are.
otarules::StepTitle transferStepTitle(int method, bool recoveryEntered)
{
    if (directMethod(method) || (method == 1 && !recoveryEntered)) {
        return {QStringLiteral("2"), QStringLiteral("/2")};
    }
    if (method == 1) {
        return {QStringLiteral("3"), QStringLiteral("/3")};
    }
    return {};
}

UpgradeView upgradeView(UpgradeEvent event, int code, const UpgradeFlags& flags)
{
    UpgradeView view;
    switch (event) {
    case UpgradeEvent::DownloadStarted:
        view.stage = otarules::UpgradeStage::Downloading;
        view.page = UpgradePage::Download;
        view.title = otarules::downloadStepTitle(flags.method, flags.inRecovery);
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::Failure:
        return failureOf(code, flags);
    case UpgradeEvent::EnterRecoveryBegin:
        view.stage = otarules::UpgradeStage::Preparing;
        view.page = UpgradePage::Preparing;
        view.title = preparingStepTitle();
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::TransferStarted:
        view.stage = otarules::UpgradeStage::Upgrading;
        view.page = UpgradePage::Transfer;
        view.title = transferStepTitle(flags.method, flags.recoveryEntered);
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::UpgradeResult:
        if (code != 0) {
            return failureOf(code, flags);
        }
        view.stage = otarules::UpgradeStage::Succeeded;
        view.page = UpgradePage::Success;
        view.closeButton = CloseButton::Shown;
        break;
    case UpgradeEvent::ShowContinue:
        // The stage stays unset, so the dialog keeps the one it had.
        view.page = UpgradePage::Continue;
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::ShowInterrupted:
        view.page = UpgradePage::Interrupted;
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::ExitRequested:
        view.stage = otarules::UpgradeStage::Exiting;
        view.page = UpgradePage::Exiting;
        view.exitTitle = true;
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::ExitResult:
        // The code reads the other way round from UpgradeResult: here 0 is the failure, and any
        // other value closes the dialog.
        if (code != 0) {
            view.closes = true;
        } else {
            view.page = UpgradePage::ExitFailure;
        }
        view.closeButton = CloseButton::Removed;
        break;
    case UpgradeEvent::CloseRequested:
        view.closes = true;
        break;
    }
    return view;
}

// The caller feeds the returned offset into the next call. With width 100 and segment 30, offset
// 60 becomes 65 and gives one piece of 30 at x 67; offset 75 becomes 80 and gives 20 at x 82 plus
// the remaining 10 at x 2. When the segment ends exactly at the width, the second piece has length
// 0.
LoopFrame advanceLoop(int offset, int width, int segment)
{
    LoopFrame frame;
    frame.offset = offset + 5;
    if (frame.offset > width) {
        frame.offset = 0;
    }
    if (frame.offset + segment < width) {
        frame.pieces.push_back({frame.offset + 2, segment});
    } else {
        frame.pieces.push_back({frame.offset + 2, width - frame.offset});
        frame.pieces.push_back({2, segment - (width - frame.offset)});
    }
    return frame;
}

// Multiplying before dividing keeps the fraction: 50 of 100 in a width of 300 gives 150, and 120
// is held at 300. The width must not be negative, as std::clamp needs ordered bounds.
int percentLength(int value, int width, int upper)
{
    if (upper <= 0) {
        return 0;
    }
    return std::clamp(value * width / upper, 0, width);
}

PromptVariant promptVariant(int method)
{
    PromptVariant variant;
    variant.contactRow = otarules::promptHasContactRow(method);
    if (variant.contactRow) {
        // The macro only marks the literal for translation; whoever shows the text has to
        // translate it.
        variant.dismissText = QT_TRANSLATE_NOOP("OTAUpgradeTipDialog", "忽略");
        variant.dismissChoice = otarules::Ignore;
        variant.gapBeforeButtons = 32;
    } else {
        variant.dismissText = QT_TRANSLATE_NOOP("OTAUpgradeTipDialog", "忽略本次版本");
        variant.dismissChoice = otarules::SkipVersion;
        variant.gapBeforeButtons = 26;
    }
    return variant;
}

} // namespace otadialogs
