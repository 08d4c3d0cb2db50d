// The rules of the turntable windows, without widgets.

#include "PartSetRules.h"

#include "PartManagement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace partset;

namespace {

// Rounds as a text: "+" on, "-" off, one mark per round.
std::string marks(const Rounds& rounds)
{
    std::string s;
    for (const Round& r : rounds) {
        s += r.enabled ? '+' : '-';
    }
    return s;
}

Rounds withMarks(const std::string& m)
{
    Rounds rounds = defaultRounds();
    for (int i = 0; i < kRoundCount; ++i) {
        rounds[i].enabled = m[i] == '+';
    }
    return rounds;
}

} // namespace

TEST(PartSetRulesTest, RoundClicksKeepTheEnabledRoundsAPrefix)
{
    const struct
    {
        const char* before;
        int index;
        bool checked;
        const char* after;
    } cases[] = {
        {"+----", 3, true, "++++-"},  // round 4 checks 2, 3 and 4
        {"++++-", 1, false, "+----"}, // round 2 unchecks 2 to 5
        {"+++++", 3, false, "+++--"},
        {"++---", 4, true, "+++++"},
        {"++---", 0, false, "+----"}, // round 1 never goes off
        {"++---", 7, true, "++---"},  // no such round
    };
    for (const auto& c : cases) {
        const Rounds after = roundClicked(withMarks(c.before), c.index, c.checked);
        EXPECT_EQ(marks(after), c.after) << c.before << " " << c.index << " " << c.checked;
        // The tilts stay whatever is switched.
        for (int i = 0; i < kRoundCount; ++i) {
            EXPECT_EQ(after[i].tilt, defaultRounds()[i].tilt);
        }
    }
}

TEST(PartSetRulesTest, StoredAnglesEnableTheirRounds)
{
    const struct
    {
        std::array<int, kRoundCount> stored;
        Rounds expected;
        std::vector<int> tilts;
    } cases[] = {
        {{kRoundOff, kRoundOff, kRoundOff, kRoundOff, kRoundOff},
         {{{true, 0}, {false, 10}, {false, -10}, {false, 20}, {false, -20}}},
         {0}},
        {{5, 15, kRoundOff, kRoundOff, kRoundOff},
         {{{true, 5}, {true, 15}, {false, -10}, {false, 20}, {false, -20}}},
         {5, 15}},
        // Stored as found, without the prefix rule; round 1 is on regardless.
        {{kRoundOff, kRoundOff, -30, kRoundOff, 30},
         {{{true, 0}, {false, 10}, {true, -30}, {false, 20}, {true, 30}}},
         {0, -30, 30}},
    };
    for (const auto& c : cases) {
        const Rounds rounds = roundsFromStored(c.stored);
        EXPECT_EQ(rounds, c.expected) << marks(rounds);
        EXPECT_EQ(enabledTilts(rounds), c.tilts);
    }
}

TEST(PartSetRulesTest, RangesAndValuesTakenFromAConnectingTurntable)
{
    const struct
    {
        Turntableparameter reported;
        int boxMin, boxMax;
        float middle;
        BarSetup speed, tilt;
    } cases[] = {
        // A dual-axis turntable of 25 to 90 s per turn, tilting -30 to 30.
        {{25, 90, 1, -30, 30, 1, 12.7f}, 25, 90, 57.5f, {90, 25, 1, 57}, {-30, 30, 1, 12}},
        // A people turntable: 35 to 90 s per turn, no tilt.
        {{35, 90, 3, 0, 0, 0, 0}, 35, 90, 62.5f, {90, 35, 3, 62}, {0, 0, 0, 0}},
        // A turntable faster than the settings allow: the box stays at 25.
        {{5.5f, 60.4f, 1, -29, 29, 1, -3.9f}, 25, 61, 32.95f, {60, 6, 1, 32}, {-29, 29, 1, -3}},
        // Equal ends (nothing to divide by later) and a broken report.
        {{40, 40, 0, 0, 0, 0, 0}, 40, 40, 40.0f, {40, 40, 0, 40}, {0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0}, 25, 25, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reported.xSpeedMin << ".." << c.reported.xSpeedMax);
        EXPECT_EQ(speedBoxMinimum(c.reported.xSpeedMin), c.boxMin);
        EXPECT_EQ(speedBoxMaximum(c.reported.xSpeedMin, c.reported.xSpeedMax), c.boxMax);
        EXPECT_FLOAT_EQ(midSpeed(c.reported.xSpeedMin, c.reported.xSpeedMax), c.middle);
        const BarSetup speed = speedBar(c.reported);
        const BarSetup tilt = tiltBar(c.reported);
        EXPECT_EQ(std::vector<int>({speed.left, speed.right, speed.step, speed.value}),
                  std::vector<int>({c.speed.left, c.speed.right, c.speed.step, c.speed.value}));
        EXPECT_EQ(std::vector<int>({tilt.left, tilt.right, tilt.step, tilt.value}),
                  std::vector<int>({c.tilt.left, c.tilt.right, c.tilt.step, c.tilt.value}));
    }
}

// The settings window follows the reported accessory type: a stabiliser
// never changes what it shows, and only the turntable shown or the one set
// aside count when one goes.
TEST(PartSetRulesTest, ReportedTypeChoosesWhatTheSettingsWindowShows)
{
    constexpr int D = PartManagement::kDualAxisTurntable;
    constexpr int S = PartManagement::kStabiliser;
    constexpr int P = PartManagement::kPeopleTurntable;
    constexpr int N = PartManagement::kNoAccessory;
    const struct
    {
        int reported, shown;
        bool connected;
        ConnectStep step;
    } connects[] = {
        {D, N, false, ConnectStep::Show},     {P, N, false, ConnectStep::Show},
        {S, N, false, ConnectStep::Ignore},   {S, D, true, ConnectStep::Ignore},
        {P, D, true, ConnectStep::SetAside},  {D, P, true, ConnectStep::SwapIn},
        {D, P, false, ConnectStep::Show},     {N, N, false, ConnectStep::Ignore},
    };
    for (const auto& c : connects) {
        EXPECT_EQ(connectStep(c.reported, c.shown, c.connected), c.step) << c.reported << " " << c.shown;
    }
    const struct
    {
        int reported, shown;
        bool connected;
        int aside;
        bool asideConnected;
        DisconnectStep step;
    } disconnects[] = {
        {D, D, true, P, true, DisconnectStep::ShowAside},
        {D, D, true, P, false, DisconnectStep::ShowNone},
        {D, D, true, N, false, DisconnectStep::ShowNone},
        {P, P, true, N, false, DisconnectStep::ShowNone},
        {P, D, true, P, true, DisconnectStep::ForgetAside},
        {S, P, true, N, false, DisconnectStep::Ignore}, // a stabiliser going changes nothing
        {S, D, true, P, true, DisconnectStep::Ignore},
        {D, P, true, N, false, DisconnectStep::Ignore},
        {P, P, false, N, false, DisconnectStep::Ignore}, // already shown as gone
    };
    for (const auto& c : disconnects) {
        EXPECT_EQ(disconnectStep(c.reported, c.shown, c.connected, c.aside, c.asideConnected), c.step)
            << c.reported << " " << c.shown << " " << c.aside;
    }
}

// The picture comes back to level 0.1 degree per tick and stops at the first
// tick within 0.1 of level, not snapped to zero.
TEST(PartSetRulesTest, TiltPictureReturnsToLevel)
{
    for (const float start : {1.0f, -2.25f, 0.05f, 30.0f}) {
        float tilt = start;
        int ticks = 0;
        do {
            tilt = levelStep(tilt);
            ++ticks;
        } while (!isLevel(tilt) && ticks < 1000);
        EXPECT_TRUE(isLevel(tilt)) << start;
        EXPECT_NEAR(ticks, std::max(1.0f, std::abs(start) * 10.0f), 1.0f) << start;
    }
    EXPECT_FALSE(isLevel(0.1f));
    EXPECT_FALSE(isLevel(-0.1f));
}

TEST(PartSetRulesTest, LongLinkageCaptionWidensThePanel)
{
    const struct
    {
        int caption, panel, bar;
    } cases[] = {{120, 385, 345}, {270, 385, 345}, {271, 396, 356}, {300, 425, 385}};
    for (const auto& c : cases) {
        EXPECT_EQ(panelSize(c.caption, 579), QSize(c.panel, 579)) << c.caption;
        EXPECT_EQ(barWidth(c.caption), c.bar) << c.caption;
    }
}
