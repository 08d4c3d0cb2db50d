// The mode dialog's plain rules: the progress bar's steps, the leaving
// message by scanner and firmware, and the reaction to each entry result.

#include "CalibConnectSetRules.h"

#include "ModeBarSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using calibmode::EntryOutcome;
using calibmode::ExitTip;

TEST(ConnectSetRulesTest, BarClimbsInThreePacesAndStopsAt98)
{
    std::vector<int> values;
    int value = 0;
    while (!calibmode::progressFinished(value) && values.size() < 200) {
        value = calibmode::nextProgressValue(value);
        values.push_back(value);
    }
    EXPECT_EQ(values, modetest::barSteps());

    // A tick that finds 97 sets 98 and stops the timer; none passes 98.
    EXPECT_EQ(calibmode::nextProgressValue(97), 98);
    EXPECT_TRUE(calibmode::progressFinished(98));
    EXPECT_FALSE(calibmode::progressFinished(97));
    EXPECT_EQ(calibmode::nextProgressValue(98), 98);
}

TEST(ConnectSetRulesTest, LeavingMessageByScannerFirmwareAndRestart)
{
    struct Case
    {
        int deviceType;
        const char* firmware;
        ExitTip withoutRestart;
        ExitTip withRestart;
    };
    const Case cases[] = {
        // The companion scanner's cameras up to the reference version (the
        // date field is not compared) need a restart by the user.
        {10, "v2.3.103.20240501", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {11, "v2.3.103.20240501", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {10, "v2.3.102.20250101", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {11, "v2.3.102.20250101", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {10, "v2.3.104.20230101", ExitTip::Plain, ExitTip::ReplugAfterWait},
        {11, "v2.3.104.20230101", ExitTip::Plain, ExitTip::ReplugAfterWait},
        // Versions that cannot be compared with the reference are not taken
        // as newer.
        {10, "v2.3.103", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {11, "v2.3.103", ExitTip::RestartDevice, ExitTip::RestartDevice},
        {10, "", ExitTip::RestartDevice, ExitTip::RestartDevice},
        // Any other scanner: only the restart flag counts.
        {16, "v2.3.103.20240501", ExitTip::Plain, ExitTip::ReplugAfterWait},
        {16, "v2.3.102.20250101", ExitTip::Plain, ExitTip::ReplugAfterWait},
        {1, "v2.3.104.20230101", ExitTip::Plain, ExitTip::ReplugAfterWait},
        {12, "v2.3.103", ExitTip::Plain, ExitTip::ReplugAfterWait},
        {17, "", ExitTip::Plain, ExitTip::ReplugAfterWait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.deviceType << ", firmware \"" << c.firmware << "\"");
        EXPECT_EQ(calibmode::exitTip(c.deviceType, false, c.firmware), c.withoutRestart);
        EXPECT_EQ(calibmode::exitTip(c.deviceType, true, c.firmware), c.withRestart);
    }
}

TEST(ConnectSetRulesTest, EntryResultDecidesNoticeAndLeaving)
{
    struct Case
    {
        int type;
        EntryOutcome outcome;
    };
    const Case cases[] = {
        {0, EntryOutcome::Entered},
        {1, EntryOutcome::CameraSettingFailed},
        {2, EntryOutcome::NotSupported},
        {3, EntryOutcome::CameraSettingFailed},
        {4, EntryOutcome::Stopped},
        // A result the dialog does not know is a failure, never an entry.
        {5, EntryOutcome::CameraSettingFailed},
        {-1, EntryOutcome::CameraSettingFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(calibmode::entryOutcome(c.type), c.outcome);
    }
}
