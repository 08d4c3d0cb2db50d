// The firmware dialogs' rules: pages, stages and step titles by event and
// manager flags, the loop bar's segment, the prompt's forms.
#include "UpgradeDialogRules.h"

#include <gtest/gtest.h>

namespace {

using otadialogs::CloseButton;
using otadialogs::UpgradeEvent;
using otadialogs::UpgradeFlags;
using otadialogs::UpgradePage;
using otarules::UpgradeStage;

// Negative, so it can't be mistaken for a stage in the table below, where they run from 0 to 5.
constexpr int kKeep = -1; // the stage stays

// An absent part of a step title as "-".
QString part(const std::optional<QString>& text)
{
    // The dash tells an absent text from an empty one, which a plain QString() would not.
    return text ? *text : QStringLiteral("-");
}

// Step titles depend on the flags. Method 1 goes through recovery mode and takes three steps,
// unless the device was there from the start. During transfer, recoveryEntered settles it: {1,
// true, true} is step 3 of 3, {1, true, false} step 2 of 2. Methods 0 and 2 have two steps, even
// where recoveryEntered is set. Method 3 leaves the totals of download and transfer open, yet its
// failure pages count three.
TEST(UpgradeDialogRules, EventsGiveStagePageStepTitleAndErrorNumber)
{
    struct Case
    {
        UpgradeEvent event;
        // For UpgradeResult 0 means success. For ExitResult it means the opposite: leaving
        // recovery mode failed.
        int code;
        UpgradeFlags flags; // method, in recovery, recovery entered
        // The stage cast to int: 0 downloading, 1 preparing, 2 exiting, 3 upgrading, 4 succeeded,
        // 5 failed. Reordering UpgradeStage breaks the table.
        int stage;
        UpgradePage page;
        const char* step;
        const char* total;
        const char* error;
        CloseButton close;
    } cases[] = {
        // Download page: 1 of 2 directly or from recovery mode, 1 of 3 via
        // recovery mode, the total left alone while the method is undecided.
        {UpgradeEvent::DownloadStarted, 0, {0, false, false}, 0, UpgradePage::Download, "1", "/2", "", CloseButton::Removed},
        {UpgradeEvent::DownloadStarted, 0, {2, false, false}, 0, UpgradePage::Download, "1", "/2", "", CloseButton::Removed},
        {UpgradeEvent::DownloadStarted, 0, {1, true, false}, 0, UpgradePage::Download, "1", "/2", "", CloseButton::Removed},
        {UpgradeEvent::DownloadStarted, 0, {1, false, false}, 0, UpgradePage::Download, "1", "/3", "", CloseButton::Removed},
        {UpgradeEvent::DownloadStarted, 0, {3, false, false}, 0, UpgradePage::Download, "1", "-", "", CloseButton::Removed},
        {UpgradeEvent::EnterRecoveryBegin, 0, {1, false, false}, 1, UpgradePage::Preparing, "2", "/3", "", CloseButton::Removed},
        // Transfer page.
        {UpgradeEvent::TransferStarted, 0, {0, false, false}, 3, UpgradePage::Transfer, "2", "/2", "", CloseButton::Removed},
        {UpgradeEvent::TransferStarted, 0, {2, false, true}, 3, UpgradePage::Transfer, "2", "/2", "", CloseButton::Removed},
        {UpgradeEvent::TransferStarted, 0, {1, true, true}, 3, UpgradePage::Transfer, "3", "/3", "", CloseButton::Removed},
        {UpgradeEvent::TransferStarted, 0, {1, true, false}, 3, UpgradePage::Transfer, "2", "/2", "", CloseButton::Removed},
        {UpgradeEvent::TransferStarted, 0, {3, false, false}, 3, UpgradePage::Transfer, "-", "-", "", CloseButton::Removed},
        {UpgradeEvent::UpgradeResult, 0, {1, true, true}, 4, UpgradePage::Success, "-", "-", "", CloseButton::Shown},
        // Download failures: "01" for the network, "02" otherwise.
        {UpgradeEvent::Failure, 0x3090001, {0, false, false}, 5, UpgradePage::DownloadFailure, "1", "/2", "01", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090002, {1, false, false}, 5, UpgradePage::DownloadFailure, "1", "/3", "02", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090001, {1, true, false}, 5, UpgradePage::DownloadFailure, "1", "/2", "01", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090002, {3, false, false}, 5, UpgradePage::DownloadFailure, "1", "/3", "02", CloseButton::Shown},
        // Transfer failures.
        {UpgradeEvent::UpgradeResult, 0x3090005, {1, true, true}, 5, UpgradePage::UpgradeFailure, "3", "/3", "04", CloseButton::Shown},
        {UpgradeEvent::UpgradeResult, 0x3090004, {1, true, false}, 5, UpgradePage::UpgradeFailure, "2", "/2", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090005, {0, false, true}, 5, UpgradePage::UpgradeFailure, "2", "/2", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090004, {3, false, true}, 5, UpgradePage::UpgradeFailure, "3", "/3", "04", CloseButton::Shown},
        // The FPGA stage never done: the transfer step failed.
        {UpgradeEvent::Failure, 0x3090007, {1, false, true}, 5, UpgradePage::UpgradeFailure, "3", "/3", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090007, {0, false, false}, 5, UpgradePage::UpgradeFailure, "2", "/2", "04", CloseButton::Shown},
        // Package and recovery-mode failures: step 2.
        {UpgradeEvent::Failure, 0x3090006, {1, false, true}, 5, UpgradePage::UpgradeFailure, "2", "/3", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090008, {1, false, false}, 5, UpgradePage::UpgradeFailure, "2", "/2", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090009, {2, false, true}, 5, UpgradePage::UpgradeFailure, "2", "/2", "04", CloseButton::Shown},
        {UpgradeEvent::Failure, 0x3090003, {3, false, true}, 5, UpgradePage::UpgradeFailure, "2", "/3", "04", CloseButton::Shown},
        // Other codes keep the page but end the upgrade.
        {UpgradeEvent::Failure, 0x309000a, {1, true, true}, 5, UpgradePage::None, "-", "-", "", CloseButton::Shown},
        {UpgradeEvent::UpgradeResult, -1, {0, false, false}, 5, UpgradePage::None, "-", "-", "", CloseButton::Shown},
        // Pages that leave the stage alone.
        {UpgradeEvent::ShowContinue, 0, {1, true, false}, kKeep, UpgradePage::Continue, "-", "-", "", CloseButton::Removed},
        {UpgradeEvent::ShowInterrupted, 0, {3, false, false}, kKeep, UpgradePage::Interrupted, "-", "-", "", CloseButton::Removed},
        {UpgradeEvent::ExitRequested, 0, {3, false, false}, 2, UpgradePage::Exiting, "-", "-", "", CloseButton::Removed},
        {UpgradeEvent::ExitResult, 0, {3, false, false}, kKeep, UpgradePage::ExitFailure, "-", "-", "", CloseButton::Removed},
    };
    for (const Case& c : cases) {
        const auto view = otadialogs::upgradeView(c.event, c.code, c.flags);
        // Many rows share an event, so the message names every input. Codes appear in decimal:
        // 0x3090001 prints as 50921473.
        const std::string what = "event " + std::to_string(static_cast<int>(c.event)) + " code " +
                                 std::to_string(c.code) + " method " + std::to_string(c.flags.method) +
                                 " recovery " + std::to_string(c.flags.inRecovery) + " entered " +
                                 std::to_string(c.flags.recoveryEntered);
        // An absent stage becomes kKeep, so one comparison covers both a new stage and none.
        EXPECT_EQ(view.stage ? static_cast<int>(*view.stage) : kKeep, c.stage) << what;
        EXPECT_EQ(view.page, c.page) << what;
        EXPECT_EQ(part(view.title.step), QString::fromUtf8(c.step)) << what;
        EXPECT_EQ(part(view.title.total), QString::fromUtf8(c.total)) << what;
        EXPECT_EQ(view.errorNumber, QString::fromUtf8(c.error)) << what;
        EXPECT_EQ(view.closeButton, c.close) << what;
        // No row closes the dialog, not even success or failure: those pages stay up until the
        // user closes them.
        EXPECT_FALSE(view.closes) << what;
        // Of the events in the table, ExitRequested is the one that changes the window title.
        EXPECT_EQ(view.exitTitle, c.event == UpgradeEvent::ExitRequested) << what;
    }
}

// For ExitResult a code of 1 means the device left recovery mode and the dialog can go; 0 leads to
// a failure page and keeps it open. CloseRequested closes without touching the page or the close
// button.
TEST(UpgradeDialogRules, TheDialogClosesOnlyOnASuccessfulExitOrAFinalButton)
{
    const UpgradeFlags flags;
    const auto left = otadialogs::upgradeView(UpgradeEvent::ExitResult, 1, flags);
    EXPECT_TRUE(left.closes);
    EXPECT_EQ(left.page, UpgradePage::None);
    EXPECT_FALSE(left.stage.has_value());
    const auto button = otadialogs::upgradeView(UpgradeEvent::CloseRequested, 0, flags);
    EXPECT_TRUE(button.closes);
    EXPECT_EQ(button.page, UpgradePage::None);
    EXPECT_EQ(button.closeButton, CloseButton::Unchanged);
    EXPECT_FALSE(otadialogs::upgradeView(UpgradeEvent::ExitResult, 0, flags).closes);
}

// Each call moves the offset on by 5; past the groove's 388 it starts again at 0. The segment of
// 100 is drawn 2 to the right of the offset. Once offset plus 100 reaches 388 it is split: at 300
// the first piece takes the 88 left and the second the remaining 12, from position 2. The two
// lengths add up to 100.
TEST(UpgradeDialogRules, TheLoopSegmentRunsAlongTheGrooveAndWrapsAround)
{
    using Pieces = std::vector<otadialogs::LoopPiece>;
    struct Case
    {
        // The offset before the step; -5 makes the step land on 0, the very start of the groove.
        int before;
        int after;
        Pieces pieces;
    } cases[] = {
        {245, 250, {{252, 100}}},            // 250 + 100 < 388: one piece
        {295, 300, {{302, 88}, {2, 12}}},    // runs over the end
        {385, 0, {{2, 100}}},                // 390 exceeds 388: starts again
        {383, 388, {{390, 0}, {2, 100}}},    // exactly at the end
        {283, 288, {{290, 100}, {2, 0}}},    // 288 + 100 is not below 388
        {-5, 0, {{2, 100}}},
    };
    for (const Case& c : cases) {
        // An offset of exactly 388 is still allowed and yields an empty first piece, so 383 does
        // not start again but 385 does.
        const otadialogs::LoopFrame frame = otadialogs::advanceLoop(c.before, 388, 100);
        EXPECT_EQ(frame.offset, c.after) << c.before;
        EXPECT_EQ(frame.pieces, c.pieces) << c.before;
    }
}

// The length is value * 310 / upper, rounded down: 37 of 100 gives 114.7, so 114. Values are held
// between 0 and upper, and an upper of 0 gives 0 instead of a division by zero.
TEST(UpgradeDialogRules, ThePercentBarStaysInItsGroove)
{
    struct Case
    {
        int value, upper, length;
    } cases[] = {{37, 100, 114}, {0, 100, 0}, {100, 100, 310}, {150, 100, 310}, {-3, 100, 0}, {5, 0, 0}, {25, 50, 155}};
    for (const Case& c : cases) {
        EXPECT_EQ(otadialogs::percentLength(c.value, 310, c.upper), c.length) << c.value << "/" << c.upper;
    }
}

// Methods 1 and 2 get the contact row, the short text and a plain Ignore, with a gap of 32. The
// others, undecided 3 and unknown -1 included, offer to skip this version, with a gap of 26. Text
// and choice have to change together, or the button would do something other than it says.
TEST(UpgradeDialogRules, ThePromptsSecondAnswerFollowsTheMethod)
{
    struct Case
    {
        int method;
        bool contact;
        const char* text;
        int choice;
        int gap;
    } cases[] = {
        {0, false, "忽略本次版本", otarules::SkipVersion, 26}, {1, true, "忽略", otarules::Ignore, 32},
        {2, true, "忽略", otarules::Ignore, 32},              {3, false, "忽略本次版本", otarules::SkipVersion, 26},
        {-1, false, "忽略本次版本", otarules::SkipVersion, 26},
    };
    for (const Case& c : cases) {
        const otadialogs::PromptVariant v = otadialogs::promptVariant(c.method);
        EXPECT_EQ(v.contactRow, c.contact) << c.method;
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
        // addresses.
        EXPECT_STREQ(v.dismissText, c.text) << c.method;
        EXPECT_EQ(v.dismissChoice, c.choice) << c.method;
        EXPECT_EQ(v.gapBeforeButtons, c.gap) << c.method;
    }
}

} // namespace
