/*
 * Runs the drivers of two turntables and a stabilizer against simulated peripherals, comparing the
 * bytes sent, the codes returned and the callbacks made. The accessory behind each peripheral
 * records what reaches it and can be told to answer wrongly. Replies and events come back as
 * notifications, so tests settle before judging what arrived or what stayed away. Callback entries
 * gather in one list shared through Calls, and take() empties it, so a test takes once to drop
 * older entries before it counts its own.
 */
#include "AccessoryResult.h"
#include "BleTestBench.h"
#include "SimDualAxisTurntable.h"
#include "SimPeopleTurntable.h"
#include "SimStabilizer.h"

#include <functional>

using namespace bletest;
using nl::IBluetoothAccessories;
namespace code = nl::accessory;

namespace {
// One call with the exact bytes and the code it must give. An empty text means that nothing may be
// sent, which in these tables goes with NotAvailable.
struct WireCase
{
    const char* what;
    std::function<int(IBluetoothAccessories&)> call;
    const char* written; // every byte the accessory got
    int result;
    int settleMs = 15; // a turn's report comes when the turn is done: waited out, so it answers nothing after
};

// Runs the rows in order on one connected driver, so what a row sets, such as a speed, is still
// set in later rows. After each call it waits up to 2 seconds for the expected number of bytes,
// then settles longer so that surplus bytes show up too. For an empty text the first wait ends at
// once, and only the settling can reveal a stray command.
void runWireTable(IBluetoothAccessories& driver, nl::SimAccessory& accessory, const std::vector<WireCase>& cases)
{
    for (const auto& c : cases) {
        accessory.clearRecord();
        EXPECT_EQ(c.call(driver), c.result) << c.what;
        const std::size_t length = std::string(c.written).size();
        settleUntil([&] { return accessory.written().size() >= length; }, 2000);
        settle(c.settleMs);
        EXPECT_EQ(accessory.written(), c.written) << c.what;
    }
}
// Asks startMotion for a turn without end, with the sign as direction. It is 2 to the power 28;
// floats just below it are 16 apart, so 268435455 rounds to this same value.
constexpr float kEndless = 268435456.0f;
} // namespace

// Holds both ends of one connection: the driver under test and the simulated peripheral. The cast
// to the simulator class is unchecked, so the kind passed to described() must match it.
class DualAxis : public Bench
{
protected:
    void SetUp() override
    {
        Bench::SetUp();
        driver = connect(described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "D1"), &peripheral);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use driver without
        // a null check.
        ASSERT_NE(driver, nullptr);
        sim = static_cast<nl::SimDualAxisTurntable*>(peripheral->accessory());
    }
    std::shared_ptr<IBluetoothAccessories> driver;
    std::shared_ptr<nl::SimPeripheral> peripheral;
    nl::SimDualAxisTurntable* sim = nullptr;
};

TEST_F(DualAxis, EveryOperationWritesItsCommand)
{
    float a = 0, b = 0, c = 0;
    std::string version;
    int i = 0;
    // Axis 0 is addressed with +QT and +CT, axis 1 with +QR and +CR; the version query also uses
    // +QR. Fractions are cut toward zero: 90.9 goes out as 90, -30.5 as -30 and 45.7 as 45. The
    // "turn to" row settles for 250 ms, because its report comes only after the turn and must not
    // arrive during a later row.
    const std::vector<WireCase> cases = {
        {"version", [&](auto& d) { return d.queryVersion(version); }, "+QR,VERSION;", 0},
        {"range 0", [&](auto& d) { return d.getMotionRange(0, a, b, c); }, "+QT,TURNANGLE;", 0},
        {"range 1", [&](auto& d) { return d.getMotionRange(1, a, b, c); }, "+QR,TILTANGLE;", 0},
        {"speed range 0", [&](auto& d) { return d.getMotionSpeedRange(0, a, b, c); }, "+QT,TURNSPEED;", 0},
        {"speed range 1", [&](auto& d) { return d.getMotionSpeedRange(1, a, b, c); }, "+QR,TILTSPEED;", 0},
        {"position 0", [&](auto& d) { return d.getCurrentPos(0, a); }, "+QT,CHANGEANGLE;", 0},
        {"position 1", [&](auto& d) { return d.getCurrentPos(1, a); }, "+QR,TILTVALUE;", 0},
        {"endless +", [](auto& d) { return d.startMotion(0, kEndless); }, "+CT,TURNCONTINUE=1;", 0},
        {"endless + rounded", [](auto& d) { return d.startMotion(0, 268435455.0f); }, "+CT,TURNCONTINUE=1;", 0},
        {"endless -", [](auto& d) { return d.startMotion(0, -kEndless); }, "+CT,TURNCONTINUE=-1;", 0},
        {"turn to", [](auto& d) { return d.startMotion(0, 90.9f); }, "+CT,TURNANGLE=90;", 0, 250},
        {"tilt to", [](auto& d) { return d.startMotion(1, -30.5f); }, "+CR,TILTVALUE=-30;", 0},
        {"stop all", [](auto& d) { return d.stopAll(); }, "+CT,STOP;+CR,STOP;", 0},
        {"stop 1", [](auto& d) { return d.stopMotion(1); }, "+CR,STOP;", 0},
        {"zero 0", [](auto& d) { return d.resetPosition(0); }, "+CT,TOZERO;", 0},
        {"zero 1", [](auto& d) { return d.resetPosition(1); }, "+CR,TOZERO;", 0},
        {"speed 0", [](auto& d) { return d.setMotionSpeed(0, 45.7f); }, "+CT,TURNSPEED=45;", 0},
        {"speed 1", [](auto& d) { return d.setMotionSpeed(1, 10.0f); }, "+CR,TILTSPEED=10;", 0},
        {"axis 2", [](auto& d) { return d.startMotion(2, 1.0f); }, "", code::NotAvailable},
        {"range axis 2", [&](auto& d) { return d.getMotionRange(2, a, b, c); }, "", code::NotAvailable},
        {"direction", [](auto& d) { return d.setDirection(1); }, "", code::NotAvailable},
        {"mute", [](auto& d) { return d.setMute(1); }, "", code::NotAvailable},
        {"trace", [](auto& d) { return d.setTraceEnable(0, 1); }, "", code::NotAvailable},
        {"status", [&](auto& d) { return d.queryStatus(0, i); }, "", code::NotAvailable},
    };
    runWireTable(*driver, *sim, cases);

    EXPECT_EQ(version, "3.28");
    // Asked again, since later rows of the table wrote to the same a, b and c.
    EXPECT_EQ(driver->getMotionSpeedRange(0, a, b, c), 0);
    EXPECT_FLOAT_EQ(a, 5);
    EXPECT_FLOAT_EQ(b, 60);
    EXPECT_FLOAT_EQ(c, 1);
    float speed = 0;
    EXPECT_EQ(driver->getMotionSpeed(0, speed), 0);
    EXPECT_FLOAT_EQ(speed, 45.7f); // as passed, not as written
    EXPECT_EQ(sim->turnSpeed(), 45);
    EXPECT_TRUE(driver->isAxisSupported(1));
    EXPECT_FALSE(driver->isAxisSupported(2));
}

// An acknowledgement says that a turn was accepted, a report that it is done. Which of them ends
// doMotionTurn depends on whether this driver has had its version answered, so the order of the
// calls below matters.
TEST_F(DualAxis, TurnReportIsAwaitedOnNewerFirmwareOnly)
{
    std::string version;
    // Before the version is known the turn counts when acknowledged.
    EXPECT_EQ(driver->doMotionTurn(0, 20.0f), 0);
    settle(60); // the report of that turn arrives and answers nothing
    ASSERT_EQ(driver->queryVersion(version), 0);
    EXPECT_EQ(driver->doMotionTurn(0, 30.0f), 0); // waits for "+OK,TURNANGLE=30;"
    EXPECT_EQ(driver->doMotionTurn(1, 30.0f), code::NotAvailable);

    // A turn that is never reported done did not happen as far as callers know.
    sim->addFault({nl::SimFault::Silence, "+CT,TURNANGLE=", 1});
    EXPECT_EQ(driver->doMotionTurn(0, 30.0f), code::NotAcknowledged);
}

// A failed query gives NoData and a failed command NotAcknowledged, whatever the kind of fault.
// All rows share one driver, so a reply left over from one could spoil the next.
TEST_F(DualAxis, MalformedRepliesGiveTheirCodeAndTheNextCommandWorks)
{
    float a = 0, b = 0, c = 0;
    std::string version;
    const struct
    {
        nl::SimFault::Kind fault;
        const char* command;
        std::function<int()> call;
        int result;
    } cases[] = {
        {nl::SimFault::Short, "+QT,TURNANGLE;", [&] { return driver->getMotionRange(0, a, b, c); }, code::NoData},
        {nl::SimFault::Short, "+QR,VERSION;", [&] { return driver->queryVersion(version); }, code::NoData},
        {nl::SimFault::Split, "+QT,TURNSPEED;", [&] { return driver->getMotionSpeedRange(0, a, b, c); },
         code::NoData},
        {nl::SimFault::OkCrLf, "+CT,TOZERO;", [&] { return driver->resetPosition(0); }, code::NotAcknowledged},
        {nl::SimFault::Garbage, "+QT,CHANGEANGLE;", [&] { return driver->getCurrentPos(0, a); }, code::NoData},
        {nl::SimFault::Garbage, "+CT,STOP;", [&] { return driver->stopAll(); }, code::NotAcknowledged},
        {nl::SimFault::Silence, "+QR,TILTSPEED;", [&] { return driver->getMotionSpeedRange(1, a, b, c); },
         code::NoData},
        {nl::SimFault::Silence, "+CR,STOP;", [&] { return driver->stopMotion(1); }, code::NotAcknowledged},
        {nl::SimFault::Late, "+QT,TURNSPEED;", [&] { return driver->getMotionSpeedRange(0, a, b, c); },
         code::NoData},
        {nl::SimFault::Late, "+CT,TOZERO;", [&] { return driver->resetPosition(0); }, code::NotAcknowledged},
    };
    for (const auto& k : cases) {
        sim->addFault({k.fault, k.command, 1});
        // Marks the outputs, so that a driver storing part of a bad reply is noticed.
        a = b = c = -1;
        sim->clearRecord();
        EXPECT_EQ(k.call(), k.result) << k.command << " fault " << k.fault;
        EXPECT_FLOAT_EQ(a, -1) << "outputs untouched on failure: " << k.command;
        // The next command gets its own answer: the tilt range, not whatever
        // the failed one left on the line.
        float lo = 0, hi = 0, third = 0;
        // No row disturbs this query, so wrong numbers here point to a stale reply.
        EXPECT_EQ(driver->getMotionRange(1, lo, hi, third), 0) << "after " << k.command;
        EXPECT_FLOAT_EQ(lo, -30) << "after " << k.command;
        EXPECT_FLOAT_EQ(hi, 30) << "after " << k.command;
    }
    // stopAll leaves the tilt axis alone when the turn axis refused.
    sim->addFault({nl::SimFault::Garbage, "+CT,STOP;", 1});
    sim->clearRecord();
    EXPECT_EQ(driver->stopAll(), code::NotAcknowledged);
    // Gives a wrongly sent "+CR,STOP;" time to arrive before the commands are compared.
    settle(20);
    EXPECT_EQ(sim->commands(), std::vector<std::string>{"+CT,STOP;"});
}

TEST_F(DualAxis, LongCommandsGoOutInPiecesOfTheLinkSize)
{
    driver->disconnect();
    auto d = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "D2");
    // At this size the first command below is one byte too long for a single piece and the second
    // just fits. The simulator lists whole commands, so the pieces must arrive complete and in
    // order.
    d.mtu = 20;
    std::shared_ptr<nl::SimPeripheral> p;
    auto small = connect(d, &p);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->startMotion(0, -12345.0f), 0); // 21 bytes
    EXPECT_EQ(small->startMotion(0, -kEndless), 0); // 20 bytes
    EXPECT_EQ(p->accessory()->commands(),
              (std::vector<std::string>{"+CT,TURNANGLE=-12345;", "+CT,TURNCONTINUE=-1;"}));
}

TEST_F(DualAxis, LinkLossIsReportedOnceAndOwnDisconnectNever)
{
    Calls::take();
    driver->setDeviceStatusCallback(&Calls::status);
    peripheral->dropLink();
    // The link is already down, so this second drop must add no entry.
    peripheral->dropLink();
    settle();
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{{"status D1", 0}}));
    float a = 0;
    EXPECT_EQ(driver->getCurrentPos(0, a), code::NoData); // writes fail, the wait ends
    peripheral->restoreLink();
    settle();
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{{"status D1", 1}}));

    // Disconnecting again is no error, and neither call reaches the status callback.
    EXPECT_EQ(driver->disconnect(), 0);
    EXPECT_EQ(driver->disconnect(), 0);
    settle();
    EXPECT_TRUE(Calls::take().empty());
    EXPECT_FALSE(peripheral->isConnected());
}

TEST_F(DualAxis, LinkDropAfterSomeCommands)
{
    driver->disconnect();
    auto d = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "D3");
    // The drop is counted in commands: with 2, the first is acknowledged and the second loses its
    // answer along with the link.
    d.dropAfter = 2;
    auto dropping = connect(d);
    ASSERT_NE(dropping, nullptr);
    Calls::take();
    dropping->setDeviceStatusCallback(&Calls::status);
    EXPECT_EQ(dropping->resetPosition(0), 0);
    EXPECT_EQ(dropping->resetPosition(1), code::NotAcknowledged); // the link went with it
    settle();
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{{"status D3", 0}}));
}

TEST_F(DualAxis, LinkDropsOnceAndStaysUpWhenConnectedAgain)
{
    driver->disconnect();
    auto d = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "D5");
    d.dropAfter = 1;
    auto first = connect(d);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->resetPosition(0), code::NotAcknowledged); // the link went with it
    settle();
    first->disconnect();
    // Describes the same name and address again, so the new driver goes to the peripheral whose
    // link has already dropped once.
    BluetoothDeviceInfo info{d.name, d.address, d.rssi, BluetoothManager::accessoryTypeFromName(d.name)};
    auto again = BluetoothManager::createAccessory(info);
    ASSERT_NE(again, nullptr);
    Calls::take();
    again->setDeviceStatusCallback(&Calls::status);
    // More commands than dropAfter allows, which shows that the drop is not repeated on the new
    // connection.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again->resetPosition(0), 0) << i;
    }
    settle();
    EXPECT_TRUE(Calls::take().empty());
}

TEST_F(DualAxis, DropBeforeTheStatusCallbackIsSetIsReportedToIt)
{
    // The owner's first queries run before it sets its callback; a drop
    // among them must not leave the accessory looking connected.
    driver->disconnect();
    auto d = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "D6");
    d.dropAfter = 1;
    auto dropping = connect(d);
    ASSERT_NE(dropping, nullptr);
    Calls::take();
    EXPECT_EQ(dropping->resetPosition(0), code::NotAcknowledged);
    settle();
    EXPECT_TRUE(Calls::take().empty());
    // Nothing settles between this call and the take below, so the setter itself must deliver the
    // loss that was kept. The second call finds it already delivered.
    dropping->setDeviceStatusCallback(&Calls::status);
    dropping->setDeviceStatusCallback(&Calls::status); // reported once
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{{"status D6", 0}}));
}

TEST_F(DualAxis, NotificationsAfterTheDriverIsGoneReachNothing)
{
    // A reply on its way when the owner drops the driver, and a factory run
    // for another turntable that fails meanwhile: under AddressSanitizer this
    // shows any handler that outlived its driver.
    sim->addFault({nl::SimFault::Late, "+QT,CHANGEANGLE;", 1});
    float a = 0;
    EXPECT_EQ(driver->getCurrentPos(0, a), code::NoData);
    // The fixture still holds the peripheral, so it can go on sending after its driver is gone.
    driver.reset();
    auto d = described("plain", "NALO_DUAL_AXIS_TABLE", "D4");
    // An accessory of this kind gives no driver, and handlers set during the failed attempt must
    // not stay behind.
    EXPECT_EQ(connect(d), nullptr);
    peripheral->pushNotification("+OK,TURNANGLE=1;");
    // Time for the late reply and the pushed report to arrive. There is no value to compare: a
    // stale handler would show as a memory error.
    settle(1000);
    SUCCEED();
}

// Adds the peripheral, scans and creates the accessory step by step. Nothing here clears the
// record, so the command sent while connecting is still there for the first test.
class PeopleTurntable : public Bench
{
protected:
    void SetUp() override
    {
        Bench::SetUp();
        auto d = described("peopleTurntable", "NALO_QM862", "P1");
        p = central->addPeripheral(d);
        std::vector<BluetoothDeviceInfo> list;
        BluetoothManager::scanFor(0, list);
        driver = BluetoothManager::createAccessory({"NALO_QM862", "P1", 0, 2});
        ASSERT_NE(driver, nullptr);
        sim = static_cast<nl::SimPeopleTurntable*>(p->accessory());
    }
    std::shared_ptr<IBluetoothAccessories> driver;
    std::shared_ptr<nl::SimPeripheral> p;
    nl::SimPeopleTurntable* sim = nullptr;
};

TEST_F(PeopleTurntable, MutesAtConnectAndWritesEveryCommand)
{
    // The driver mutes the turntable on its own while connecting, so its command is waited for
    // before the record is read.
    settleUntil([&] { return !sim->written().empty(); });
    settle(15);
    EXPECT_EQ(sim->written(), "CT+SPKMUTE(1);");
    EXPECT_EQ(sim->mute(), 1);
    float a = 0, b = 0, c = 0;
    std::string version;
    // The first number of a turn is the direction, 0 for positive and 1 for negative. For -45.5
    // startMotion keeps the sign in the angle, (1,-45), while doMotionTurn sends the size alone,
    // (1,45); a step of 0 goes out with direction 1. setDirection swaps its argument, so 1 is
    // written as 0. The mute row expects a blank after the semicolon, which the mute at connect
    // does not have.
    const std::vector<WireCase> cases = {
        {"endless +", [](auto& d) { return d.startMotion(0, kEndless); }, "CT+START(0,0,0,1,0,0);", 0},
        {"endless -", [](auto& d) { return d.startMotion(0, -kEndless); }, "CT+START(1,0,0,1,0,0);", 0},
        {"turn 90.9", [](auto& d) { return d.startMotion(0, 90.9f); }, "CT+TRUNSINGLE(0,90);", 0},
        {"turn -45.5", [](auto& d) { return d.startMotion(0, -45.5f); }, "CT+TRUNSINGLE(1,-45);", 0},
        {"step -45.5", [](auto& d) { return d.doMotionTurn(0, -45.5f); }, "CT+TRUNSINGLE(1,45);", 0},
        {"step 0", [](auto& d) { return d.doMotionTurn(0, 0.0f); }, "CT+TRUNSINGLE(1,0);", 0},
        {"speed 62.5", [](auto& d) { return d.setMotionSpeed(0, 62.5f); }, "CT+SETSPEED(10);", 0},
        {"speed 90", [](auto& d) { return d.setMotionSpeed(0, 90.0f); }, "CT+SETSPEED(19);", 0},
        {"speed 92", [](auto& d) { return d.setMotionSpeed(0, 92.0f); }, "CT+SETSPEED(20);", 0},
        {"speed 200", [](auto& d) { return d.setMotionSpeed(0, 200.0f); }, "CT+SETSPEED(20);", 0},
        {"speed 20", [](auto& d) { return d.setMotionSpeed(0, 20.0f); }, "CT+SETSPEED(1);", 0},
        {"mute", [](auto& d) { return d.setMute(1); }, "CT+SPKMUTE(1); ", 0},
        {"direction 1", [](auto& d) { return d.setDirection(1); }, "CT+SETDIR(0);", 0},
        {"direction 0", [](auto& d) { return d.setDirection(0); }, "CT+SETDIR(1);", 0},
        {"stop", [](auto& d) { return d.stopMotion(0); }, "CT+SETSTOP();", 0},
        {"stop all", [](auto& d) { return d.stopAll(); }, "CT+SETSTOP();", 0},
        {"zero", [](auto& d) { return d.resetPosition(0); }, "CT+TOZERO();", 0},
        {"version", [&](auto& d) { return d.queryVersion(version); }, "+QR,VERSION;", 0},
        {"axis 1", [](auto& d) { return d.startMotion(1, 5.0f); }, "", code::NotAvailable},
        {"range axis 1", [&](auto& d) { return d.getMotionSpeedRange(1, a, b, c); }, "", code::NotAvailable},
        {"position", [&](auto& d) { return d.getCurrentPos(0, a); }, "", code::NotAvailable},
    };
    runWireTable(*driver, *sim, cases);
    EXPECT_EQ(version, "1.02");
    EXPECT_EQ(driver->getMotionSpeedRange(0, a, b, c), 0);
    // The levels in the table fit these numbers as (speed - 35) / 3 + 1, cut to a whole number and
    // held between 1 and 20. So 62.5 gives 10.17 and is sent as 10, 90 gives 19.33 and is sent as
    // 19, while 20 ends at 1 and 200 at 20.
    EXPECT_EQ(std::vector<float>({a, b, c}), std::vector<float>({35, 90, 3}));
    EXPECT_EQ(driver->getMotionRange(0, a, b, c), 0);
    EXPECT_EQ(std::vector<float>({a, b, c}), std::vector<float>({0, 360, 1}));
    EXPECT_EQ(driver->setButtonStatusCallback(&Calls::button), 0);
}

TEST_F(PeopleTurntable, SpeedIsKeptOnlyWhenAcknowledgedAndSilenceIsBounded)
{
    float speed = -1;
    EXPECT_EQ(driver->getMotionSpeed(0, speed), 0);
    // Until a speed has been acknowledged, 0 is returned with a success code.
    EXPECT_FLOAT_EQ(speed, 0);
    EXPECT_EQ(driver->setMotionSpeed(0, 62.5f), 0);
    sim->addFault({nl::SimFault::Garbage, "CT+SETSPEED", 1});
    // A wrong answer is Refused here, while silence is NotAcknowledged; the dual axis driver gives
    // NotAcknowledged for both.
    EXPECT_EQ(driver->setMotionSpeed(0, 80.0f), code::Refused);
    EXPECT_EQ(driver->getMotionSpeed(0, speed), 0);
    EXPECT_FLOAT_EQ(speed, 62.5f);

    // A silent turntable no longer holds its caller: the wait ends with 0x3060007.
    sim->addFault({nl::SimFault::Silence, "CT+SETSTOP", 1});
    EXPECT_EQ(driver->stopMotion(0), code::NotAcknowledged);
    EXPECT_EQ(driver->resetPosition(0), 0);
}

class Stabilizer : public Bench
{
protected:
    void SetUp() override
    {
        Bench::SetUp();
        driver = connect(described("stabilizer", "xNaloStabilizer01", "S1"), &p);
        ASSERT_NE(driver, nullptr);
        sim = static_cast<nl::SimStabilizer*>(p->accessory());
        // Drops whatever connecting recorded, so the tests count their own entries only.
        Calls::take();
    }
    std::shared_ptr<IBluetoothAccessories> driver;
    std::shared_ptr<nl::SimPeripheral> p;
    nl::SimStabilizer* sim = nullptr;
};

TEST_F(Stabilizer, CommandsAndStatus)
{
    int value = -1;
    std::string version;
    float f = 0;
    // Each offset command carries both axes, x first, with 0 for the one not asked: 12.9 on axis 1
    // becomes 0,12 and -3.7 on axis 0 becomes -3,0. The tracking row sends two questions for one
    // call. It reads 1 because the earlier "trace on" row switched tracking on.
    const std::vector<WireCase> cases = {
        {"offset y", [](auto& d) { return d.startMotion(1, 12.9f); }, "AT+AGOFSET=0,12\n", 0},
        {"offset x", [](auto& d) { return d.startMotion(0, -3.7f); }, "AT+AGOFSET=-3,0\n", 0},
        {"offset axis 2", [](auto& d) { return d.startMotion(2, 1.0f); }, "", code::NotAvailable},
        {"trace on", [](auto& d) { return d.setTraceEnable(0, 1); }, "AT+TRACE_EN=1\n", 0},
        {"trace item 1", [](auto& d) { return d.setTraceEnable(1, 1); }, "", code::NotAvailable},
        {"battery", [&](auto& d) { return d.queryStatus(1, value); }, "AT+BAT?\n", 0},
        {"tracking", [&](auto& d) { return d.queryStatus(0, value); }, "AT+TRACE?\nAT+TRACE_EN?\n", 0},
        {"version", [&](auto& d) { return d.queryVersion(version); }, "+QR,VERSION;", 0},
        {"turn", [](auto& d) { return d.doMotionTurn(0, 1.0f); }, "", code::NotAvailable},
        {"speed", [&](auto& d) { return d.getMotionSpeed(0, f); }, "", code::NotAvailable},
    };
    runWireTable(*driver, *sim, cases);
    EXPECT_EQ(sim->offsetX(), -3);
    EXPECT_EQ(value, 1); // tracking available and switched on
    EXPECT_EQ(version, "2.05");
    // The tracking row wrote to value last, so the battery is asked again.
    EXPECT_EQ(driver->queryStatus(1, value), 0);
    EXPECT_EQ(value, 87);
    // False even though startMotion takes offsets for axis 0, so this answer does not tell whether
    // startMotion will work.
    EXPECT_FALSE(driver->isAxisSupported(0));

    sim->addFault({nl::SimFault::Garbage, "AT+TRACE_EN=", 1});
    EXPECT_EQ(driver->setTraceEnable(0, 0), code::NotAcknowledged);
    sim->addFault({nl::SimFault::Silence, "AT+TRACE?", 1});
    // The missing answer is told through value and not through the result, so callers must look at
    // both.
    EXPECT_EQ(driver->queryStatus(0, value), 0);
    EXPECT_EQ(value, 2); // no answer: tracking not available
}

TEST_F(Stabilizer, ButtonEventsAndRepliesAreToldApart)
{
    p->pushNotification("+KPHOTO_EVENT:1\r\n"); // no button callback yet: dropped
    settle();
    driver->setButtonStatusCallback(&Calls::button);
    p->pushNotification("+KPHOTO_EVENT:1\r\n");
    p->pushNotification("+TRACE_EN:1\r\n");
    p->pushNotification("+TRACE_EN:0\r\n");
    p->pushNotification("+KPHOTO_EVENT:1"); // not the whole message: no event
    settle();
    // The photo event arrives as 0, "+TRACE_EN:1" as 1 and "+TRACE_EN:0" as 2, in the order they
    // were pushed.
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{
                                 {"button S1", 0}, {"button S1", 1}, {"button S1", 2}}));

    // An event in the middle of a query is an event; the query still gets its reply.
    sim->addFault({nl::SimFault::Event, "AT+BAT?", 1});
    int value = 0;
    EXPECT_EQ(driver->queryStatus(1, value), 0);
    EXPECT_EQ(value, 87);
    settle();
    EXPECT_EQ(Calls::take(), (std::vector<std::pair<std::string, int>>{{"button S1", 0}}));

    // While the tracking status is asked, "+TRACE_EN:n" is its reply, not a button.
    ASSERT_EQ(driver->setTraceEnable(0, 1), 0);
    EXPECT_EQ(driver->queryStatus(0, value), 0);
    EXPECT_EQ(value, 1);
    settle();
    // Had the reply also been taken for a button, an entry with 1 would be here.
    EXPECT_TRUE(Calls::take().empty());
}

TEST_F(Stabilizer, DisconnectOfANeverConnectedDriverAndOfAConnectedOne)
{
    BluetoothDeviceInfo none{"NALO_STABILIZER", "nowhere", 0, 1};
    // No peripheral has this address, so there is no driver to hand out.
    EXPECT_EQ(BluetoothManager::createAccessory(none), nullptr);
    driver->setDeviceStatusCallback(&Calls::status);
    EXPECT_EQ(driver->disconnect(), 0);
    settle();
    EXPECT_TRUE(Calls::take().empty());
    EXPECT_EQ(driver->startMotion(1, 5.0f), 0); // nothing to send to, still no error
}
