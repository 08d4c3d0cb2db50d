// The simulated dual-axis turntable turns the scene's plate that a simulated
// scanner in the same process looks at.
#include "SimDualAxisTurntable.h"

#include "../../../../source/sdk/simscene/ScenePlate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = sim::ScenePlate::Clock;
using std::chrono::seconds;

double plateAt(Clock::time_point t)
{
    double degrees = 0.0;
    EXPECT_TRUE(sim::ScenePlate::angleAt(t, degrees));
    return degrees;
}

} // namespace

// The plate is held once the turntable is talked to, follows its step turns
// (over the time a turn takes), its turning without end at its speed, its stop
// and its return to zero, and is let go with the turntable.
TEST(SimPlate, TheTurntableTurnsTheScenePlate)
{
    nl::SimAccessoryDescription description;
    description.kind = "dualAxisTurntable";
    description.msPerDegree = 10;
    auto table = std::make_unique<nl::SimDualAxisTurntable>(description);
    double unused = 0.0;
    EXPECT_FALSE(sim::ScenePlate::angleAt(Clock::now(), unused)) << "held before anyone talked to the turntable";

    const Clock::time_point before = Clock::now();
    table->receive("+CT,TURNANGLE=-30;");
    const Clock::time_point after = Clock::now();
    // Half way through the 300 ms of the turn, and done.
    const double late = 0.1 * std::chrono::duration<double, std::milli>(after - before).count();
    EXPECT_NEAR(plateAt(after + std::chrono::milliseconds(150)), -15.0, late + 1e-6);
    EXPECT_DOUBLE_EQ(plateAt(after + seconds(1)), -30.0);

    // Turning without end once the turn is done.
    std::this_thread::sleep_until(after + std::chrono::milliseconds(320));
    table->receive("+CT,TURNSPEED=20;");
    const Clock::time_point turning = Clock::now();
    table->receive("+CT,TURNCONTINUE=1;");
    const Clock::time_point turned = Clock::now();
    const double slack = 20.0 * std::chrono::duration<double>(turned - turning).count();
    EXPECT_NEAR(plateAt(turned + seconds(2)), -30.0 + 40.0, slack + 1e-6);
    table->receive("+CT,STOP;");
    const double stopped = plateAt(Clock::now() + seconds(5));
    EXPECT_DOUBLE_EQ(plateAt(Clock::now() + seconds(50)), stopped);

    table->receive("+CT,TOZERO;");
    EXPECT_DOUBLE_EQ(plateAt(Clock::now() + seconds(1)), 0.0);

    table.reset();
    EXPECT_FALSE(sim::ScenePlate::angleAt(Clock::now(), unused)) << "held after the turntable is gone";
}
