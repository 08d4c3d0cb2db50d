// The accessory manager over simulated accessories: connecting and
// disconnecting each kind, one accessory per kind, the range fallbacks of
// the dual-axis turntable, link drops handed over without waiting, firmware
// versions compared as numbers, the timed scan, and turning during scans
// (continuous, and the step sequence of automatic shots).

#include "PartManagement.h"

#include "AccessorySimBench.h"
#include "BluetoothManager.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Type = PartManagement::AccessoriesType;

using accessorysim::described;
using accessorysim::waitUntil;

const nl::SimAccessoryDescription kTable = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1");
const nl::SimAccessoryDescription kStab = described("stabilizer", "NALO_STABILIZER", "S1");
const nl::SimAccessoryDescription kStab2 = described("stabilizer", "NALO_STABILIZER", "S2");
const nl::SimAccessoryDescription kPeople = described("peopleTurntable", "NALO_QM862", "P1");

class PartManagementTest : public accessorysim::ManagerBench
{
protected:
    void SetUp() override
    {
        ManagerBench::SetUp();

        // Every signal, as one line each, in the order the GUI thread gets them.
        const auto type = [](Type t) { return QString::number(static_cast<int>(t)); };
        links << QObject::connect(parts, &PartManagement::sigPartDevConnect, &receiver,
                                  [this, type](QString, QString address, Type t, bool ok) {
                                      log << "connect " + address + " " + type(t) + (ok ? " ok" : " failed");
                                  });
        links << QObject::connect(parts, &PartManagement::sigPartDevDisconnect, &receiver,
                                  [this, type](QString, QString address, Type t) {
                                      log << "disconnect " + address + " " + type(t);
                                  });
        links << QObject::connect(parts, &PartManagement::sigTurntableConnected, &receiver,
                                  [this](Type t, Turntableparameter p) {
                                      turntables << int(t);
                                      parameter = p;
                                  });
        links << QObject::connect(parts, &PartManagement::sigRefreshEnd, &receiver, [this] { log << "refreshEnd"; });
    }

    // Puts the accessories in range and lets a scan keep them.
    std::vector<std::shared_ptr<nl::SimPeripheral>> inRange(const std::vector<nl::SimAccessoryDescription>& list)
    {
        std::vector<std::shared_ptr<nl::SimPeripheral>> out;
        for (const auto& d : list) {
            out.push_back(central->addPeripheral(d));
        }
        std::vector<BluetoothDeviceInfo> found;
        BluetoothManager::scanFor(0, found);
        return out;
    }

    void connect(const nl::SimAccessoryDescription& d)
    {
        parts->connectPartDev(QString::fromStdString(d.name), QString::fromStdString(d.address),
                              static_cast<Type>(BluetoothManager::accessoryTypeFromName(d.name)));
    }

    bool logged(const QString& line, int ms = 5000)
    {
        return waitUntil([&] { return log.contains(line); }, ms);
    }

    QList<int> turntables;
    Turntableparameter parameter;
};

TEST_F(PartManagementTest, ConnectsAndDisconnectsEachKind)
{
    struct Case
    {
        nl::SimAccessoryDescription accessory;
        Type type;
        bool turntable;
        float speedMin, speedMax, speedStep, speed;
        const char* speedCommand; // what the connect set
    };
    const Case cases[] = {
        {kTable, PartManagement::kDualAxisTurntable, true, 5, 60, 1, 32.5f, "+CT,TURNSPEED=32;"},
        {kStab, PartManagement::kStabiliser, false, 0, 0, 0, 0, nullptr},
        {kPeople, PartManagement::kPeopleTurntable, true, 35, 90, 3, 62.5f, "CT+SETSPEED("},
    };
    const auto peripherals = inRange({kTable, kStab, kPeople});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString address = QString::fromStdString(c.accessory.address);
        SCOPED_TRACE(address.toStdString());
        log.clear();
        turntables.clear();
        parameter = {};
        connect(c.accessory);
        ASSERT_TRUE(logged("connect " + address + " " + QString::number(c.type) + " ok"));
        EXPECT_TRUE(parts->isAccessoryConnected(c.type));
        if (c.turntable) {
            ASSERT_TRUE(waitUntil([&] { return !turntables.isEmpty(); }));
            EXPECT_EQ(turntables, QList<int>{int(c.type)});
            EXPECT_EQ(parameter.xSpeedMin, c.speedMin);
            EXPECT_EQ(parameter.xSpeedMax, c.speedMax);
            EXPECT_EQ(parameter.xSpeedStep, c.speedStep);
            EXPECT_EQ(parts->xSpeed(), c.speed);
            const auto commands = peripherals[i]->accessory()->commands();
            EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                                    [&](const std::string& s) { return s.rfind(c.speedCommand, 0) == 0; }));
        } else {
            EXPECT_TRUE(turntables.isEmpty());
        }
        if (c.type == PartManagement::kDualAxisTurntable) {
            EXPECT_EQ(parameter.yValueMin, -30.0f);
            EXPECT_EQ(parameter.yValueMax, 30.0f);
            EXPECT_EQ(parts->ySpeed(), 10.0f);
        }
    }
    // The first connected kind in the fixed order is the current one.
    EXPECT_EQ(parts->currentAccessoryType(), PartManagement::kDualAxisTurntable);
    EXPECT_TRUE(parts->bothTurntablesConnected());

    for (const Case& c : cases) {
        const QString address = QString::fromStdString(c.accessory.address);
        log.clear();
        parts->disConnectPartDev(QString::fromStdString(c.accessory.name), address, c.type);
        ASSERT_TRUE(logged("disconnect " + address + " " + QString::number(c.type)));
        EXPECT_FALSE(parts->isAccessoryConnected(c.type));
    }
    EXPECT_EQ(parts->currentAccessoryType(), PartManagement::kNoAccessory);

    // A peripheral no scan found, and a disconnect of a kind not connected.
    log.clear();
    parts->connectPartDev("NALO_STABILIZER", "nowhere", PartManagement::kStabiliser);
    ASSERT_TRUE(logged("connect nowhere 1 failed"));
    EXPECT_FALSE(parts->isAccessoryConnected(PartManagement::kStabiliser));
    parts->disConnectPartDev("NALO_STABILIZER", "nowhere", PartManagement::kStabiliser);
    parts->waitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{"connect nowhere 1 failed"});
}

// A second accessory of a kind connects only after the first one is gone,
// whether the user disconnected it or its link dropped.
TEST_F(PartManagementTest, SecondConnectOfAKindWaitsForTheFirstToGo)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "disconnect");
        freshCentral();
        const auto peripherals = inRange({kStab, kStab2});
        log.clear();
        connect(kStab);
        ASSERT_TRUE(logged("connect S1 1 ok"));
        connect(kStab2);
        EXPECT_FALSE(logged("connect S2 1 ok", 300));
        if (drop) {
            peripherals[0]->dropLink();
        } else {
            parts->disConnectPartDev("NALO_STABILIZER", "S1", PartManagement::kStabiliser);
        }
        ASSERT_TRUE(logged("connect S2 1 ok"));
        EXPECT_EQ(log, (QStringList{"connect S1 1 ok", "disconnect S1 1", "connect S2 1 ok"}));
        parts->disConnectPartDev("NALO_STABILIZER", "S2", PartManagement::kStabiliser);
        ASSERT_TRUE(logged("disconnect S2 1"));
    }
}

// Range queries a dual-axis turntable does not answer give fixed ranges;
// other kinds and kinds not connected leave the outputs alone.
TEST_F(PartManagementTest, RangeQueriesFallBackForTheDualAxisTurntable)
{
    // At connection: no speed range means 36 to 90 and the middle speed 63.
    auto table = kTable;
    table.faults.push_back({nl::SimFault::Garbage, "+QT,TURNSPEED;", 1});
    const auto peripherals = inRange({table, kPeople});
    connect(table);
    ASSERT_TRUE(waitUntil([&] { return !turntables.isEmpty(); }));
    EXPECT_EQ(parameter.xSpeedMin, 36.0f);
    EXPECT_EQ(parameter.xSpeedMax, 90.0f);
    EXPECT_EQ(parameter.xSpeedStep, 1.0f);
    EXPECT_EQ(parts->xSpeed(), 63.0f);
    const auto commands = peripherals[0]->accessory()->commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "+CT,TURNSPEED=63;"), commands.end());
    connect(kPeople);
    ASSERT_TRUE(logged("connect P1 2 ok"));

    using Getter = void (PartManagement::*)(int, float&, float&, float&);
    struct Case
    {
        const char* name;
        Getter getter;
        int type;
        const char* command; // the query that fails
        float min, max, step;
    };
    constexpr float kUntouched = -7.0f;
    const Case cases[] = {
        {"x speed", &PartManagement::getXSpeedRange, 0, "+QT,TURNSPEED;", 36, 90, 1},
        {"y speed", &PartManagement::getYSpeedRange, 0, "+QR,TILTSPEED;", 10, 90, 1},
        {"x value", &PartManagement::getXValueRange, 0, "+QT,TURNANGLE;", 0, 360, 1},
        {"y value", &PartManagement::getYValueRange, 0, "+QR,TILTANGLE;", -29, 29, 1},
        // The people turntable has no tilt axis: its failure stays a failure.
        {"people y speed", &PartManagement::getYSpeedRange, 2, "", kUntouched, kUntouched, kUntouched},
        {"stabiliser not connected", &PartManagement::getXSpeedRange, 1, "", kUntouched, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.command) {
            peripherals[0]->accessory()->addFault({nl::SimFault::Silence, c.command, 1});
        }
        float min = kUntouched, max = kUntouched, step = kUntouched;
        (parts->*c.getter)(c.type, min, max, step);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(step, c.step);
    }
    // Answered queries pass the accessory's own range.
    float min = 0, max = 0, step = 0;
    parts->getYSpeedRange(0, min, max, step);
    EXPECT_EQ(max, 20.0f);
}

// A link drop is handed to the manager's thread: the callback returns even
// while a connect holds the connect lock, and the drop is reported once.
TEST_F(PartManagementTest, LinkDropIsPostedAndReportedOnce)
{
    auto slowTable = kTable;
    slowTable.faults.push_back({nl::SimFault::Silence, "+QR,VERSION;", 1});
    const auto peripherals = inRange({kStab, slowTable});
    connect(kStab);
    ASSERT_TRUE(logged("connect S1 1 ok"));

    std::atomic<bool> connectEnded{false};
    const auto ended = QObject::connect(parts, &PartManagement::sigPartDevConnect, parts,
                                        [&](QString, QString, Type, bool) { connectEnded = true; },
                                        Qt::DirectConnection);
    connect(slowTable);
    ASSERT_TRUE(waitUntil([&] {
        const auto c = peripherals[1]->accessory()->commands();
        return std::find(c.begin(), c.end(), "+QR,VERSION;") != c.end();
    }));
    // The connect worker now waits for a version that does not come.
    bool endedBeforeReturn = true;
    std::thread bleThread([&] {
        BluetoothDeviceInfo info{"NALO_STABILIZER", "S1", -60, PartManagement::kStabiliser};
        PartManagement::DeviceStatusCallback(info, 0);
        PartManagement::DeviceStatusCallback(info, 0);
        endedBeforeReturn = connectEnded.load();
    });
    bleThread.join();
    EXPECT_FALSE(endedBeforeReturn);
    ASSERT_TRUE(logged("connect T1 0 ok"));
    QObject::disconnect(ended);
    EXPECT_FALSE(parts->isAccessoryConnected(PartManagement::kStabiliser));
    EXPECT_EQ(log.count("disconnect S1 1"), 1);

    // A real drop of the turntable: once, and a later disconnect adds nothing.
    peripherals[1]->dropLink();
    ASSERT_TRUE(logged("disconnect T1 0"));
    parts->disConnectPartDev("NALO_DUAL_AXIS_TABLE", "T1", PartManagement::kDualAxisTurntable);
    parts->waitForWorkers();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(log.count("disconnect T1 0"), 1);
    EXPECT_EQ(parts->version(), "0");
}

// A link that drops while the connect still asks its first questions: the
// drop is reported, and the connect after it, as failed.
TEST_F(PartManagementTest, DropDuringTheFirstQueriesIsNoConnection)
{
    auto dropping = kTable;
    dropping.dropAfter = 1;
    inRange({dropping});
    connect(dropping);
    ASSERT_TRUE(logged("connect T1 0 failed"));
    EXPECT_EQ(log, (QStringList{"disconnect T1 0", "connect T1 0 failed"}));
    EXPECT_FALSE(parts->isAccessoryConnected(PartManagement::kDualAxisTurntable));
}

// Firmware versions compare as numbers; only the turntable's own
// disconnect forgets its version.
TEST_F(PartManagementTest, TurntableVersionComparesAsNumbers)
{
    struct Case
    {
        const char* firmware;
        bool confirms;
    };
    const Case cases[] = {{"3.27", false}, {"3.28", true}, {"3.28.1", true}, {"10.2", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        const std::string address = "T" + std::to_string(++n);
        const auto table = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", address, c.firmware);
        freshCentral();
        inRange({table, kStab});
        log.clear();
        connect(table);
        connect(kStab);
        ASSERT_TRUE(logged(QString::fromStdString("connect " + address + " 0 ok")));
        ASSERT_TRUE(logged("connect S1 1 ok"));
        EXPECT_EQ(parts->version(), c.firmware);
        EXPECT_EQ(parts->confirmsTurnEnd(), c.confirms);

        parts->disConnectPartDev("NALO_STABILIZER", "S1", PartManagement::kStabiliser);
        ASSERT_TRUE(logged("disconnect S1 1"));
        EXPECT_EQ(parts->version(), c.firmware);
        parts->disConnectPartDev("NALO_DUAL_AXIS_TABLE", QString::fromStdString(address),
                                 PartManagement::kDualAxisTurntable);
        ASSERT_TRUE(logged(QString::fromStdString("disconnect " + address + " 0")));
        EXPECT_EQ(parts->version(), "0");
        EXPECT_FALSE(parts->confirmsTurnEnd());
    }
}

// A timed scan lists what it finds and ends with sigRefreshEnd; a refresh
// during a scan ends the old one silently and starts over.
TEST_F(PartManagementTest, TimedScanEndsOnceAndRefreshRestarts)
{
    central->addPeripheral(kStab);
    central->addPeripheral(kPeople);
    PartManagementTimings timings = PartManagementTimings::current();
    timings.scanTicks = 1000; // 20 s: only a refresh ends it
    PartManagementTimings::set(timings);
    parts->refreshScanDev();
    ASSERT_TRUE(waitUntil([&] { return parts->foundDevices().size() == 2; }));

    timings.scanTicks = 10;
    PartManagementTimings::set(timings);
    parts->refreshScanDev();
    ASSERT_TRUE(logged("refreshEnd"));
    EXPECT_EQ(log, QStringList{"refreshEnd"});
    const auto found = parts->foundDevices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].address, "S1");
    EXPECT_EQ(found[1].type, PartManagement::kPeopleTurntable);
}

// ---- turning during scans

// The step sequence worked out turn by turn: how many turns end with a
// shot, and where the tilt moves between rounds.
TEST(PartManagementTurnPlan, TurnsEndThenFinishAndTiltWithinRounds)
{
    struct Case
    {
        const char* name;
        int turnNum;
        std::vector<int> positions;
        float step;
        float yStart;
        int turnEnds; // turns followed by a shot; the next one finishes
        std::vector<std::pair<float, int>> tilts; // (sum angle, target)
    };
    const Case cases[] = {
        {"one round", 1, {0}, 10, 0, 37, {}},
        {"two rounds tilt at 370, not 360", 2, {0, 20}, 10, 0, 73, {{370, 20}}},
        {"first round tilts on its first turn", 2, {15, 20}, 30, 0, 25, {{30, 15}, {390, 20}}},
        {"tilt already there", 2, {0, 0}, 10, 0, 73, {}},
        {"fewer positions than rounds", 3, {0}, 30, 0, 37, {}},
        {"no positions", 1, {}, 10, 0, 37, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float sum = 0.0f;
        float y = c.yStart;
        int ends = 0;
        std::vector<std::pair<float, int>> tilts;
        for (;;) {
            const TurnStep next = PartManagement::planTurnStep(sum, c.step, c.turnNum, c.positions, y);
            ASSERT_EQ(next.sumAngle, sum + c.step);
            sum = next.sumAngle;
            if (next.finished) {
                break;
            }
            if (next.tilt) {
                EXPECT_EQ(next.tiltDegrees, std::fabs(next.tiltTarget - y));
                tilts.emplace_back(sum, next.tiltTarget);
                y = static_cast<float>(next.tiltTarget);
            }
            ASSERT_LT(++ends, 1000);
        }
        EXPECT_EQ(ends, c.turnEnds);
        EXPECT_EQ(tilts, c.tilts);
    }
}

// Waits from the speeds: seconds per 360 degrees of turn, per 60 of tilt.
TEST(PartManagementTurnPlan, WaitsFollowTheSpeeds)
{
    const PartManagementTimings timings;
    // Older firmware, step 10 at speed 36, no tilt: 1 s of turn + 800 ms.
    EXPECT_EQ(PartManagement::estimatedTurnWaitMs(10, 0, 36, 10, timings), 1800);
    // A tilt of 20 at speed 10 takes longer than the turn, and wins.
    EXPECT_EQ(PartManagement::estimatedTurnWaitMs(10, 20, 36, 10, timings), 4133);
    EXPECT_EQ(PartManagement::confirmedTiltWaitMs(20, 10, timings), 3433);
    EXPECT_EQ(PartManagement::confirmedTiltWaitMs(0, 10, timings), 100);
}

// Notes every wait of the step sequence and lets it pass at once; the check
// timer ticks every real millisecond.
class VirtualTurnClock : public TurnClock
{
public:
    int begin(const char* what, int ms) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waits.emplace_back(what, ms);
        const bool check = std::string(what) == "check";
        if (!check) {
            m_now += ms;
        }
        return check ? 1 : 0;
    }
    int count(const std::string& what, int ms) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_waits.begin(), m_waits.end(), std::make_pair(what, ms)));
    }
    int count(const std::string& what) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count_if(m_waits.begin(), m_waits.end(),
                                              [&](const std::pair<std::string, int>& w) { return w.first == what; }));
    }
    long long now() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_waits;
    long long m_now = 0;
};

// The lines written through Qt's info channel while a test runs.
QStringList& infoLines()
{
    static QStringList lines;
    return lines;
}
std::mutex infoMutex;
QtMessageHandler previousHandler = nullptr;

void keepInfoLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtInfoMsg) {
        std::lock_guard<std::mutex> lock(infoMutex);
        infoLines() << text;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
    }
}

bool infoLogged(const QString& start)
{
    std::lock_guard<std::mutex> lock(infoMutex);
    return std::any_of(infoLines().begin(), infoLines().end(), [&](const QString& l) { return l.startsWith(start); });
}

// The turning of a scan over simulated turntables, on a virtual clock. The
// "scan" takes a shot at every turn end and arms the next turn, as the scan
// manager does.
class PartManagementTurningTest : public PartManagementTest
{
protected:
    void SetUp() override
    {
        PartManagementTest::SetUp();
        clock = std::make_shared<VirtualTurnClock>();
        parts->setTurnClock(clock);
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            infoLines().clear();
        }
        previousHandler = qInstallMessageHandler(keepInfoLines);
        parts->setDirection(PartManagement::kNoAccessory, false);
        parts->setStepAngle(10);
        parts->setSumAngle(0);
        parts->setYValue(0, 0);
        parts->setFramesPerStop(1);

        links << QObject::connect(parts, &PartManagement::sigTurnAngleEnd, &receiver, [this] {
            events << "end";
            tiltAtEnds.push_back(parts->yValue());
            if (shootAtEnds) {
                parts->slotTurntableRoteXAngle();
                parts->slotSingleShotFinished();
            }
        });
        links << QObject::connect(parts, &PartManagement::sigTurntableFinished, &receiver,
                                  [this] { events << "finished"; });
    }

    void TearDown() override
    {
        parts->slotTurntableStop();
        parts->setSingleShotTurning(false);
        parts->setTurntableFinished(true);
        parts->setTurnYPositions({0});
        parts->setContinuousTurn(true);
        parts->setSumAngle(0);
        PartManagementTest::TearDown();
        qInstallMessageHandler(previousHandler);
        parts->setTurnClock(nullptr);
    }

    // Starts the automatic shots as a scan does: armed, and the first shot
    // (before any turn) reported done.
    void startSequence(int rounds, std::vector<int> positions)
    {
        parts->setTurnYPositions(std::move(positions));
        parts->setTurnNum(rounds);
        parts->setSingleShotTurning(true);
        parts->slotTurntableStart();
        parts->slotSingleShotFinished();
    }

    static int countOf(const std::vector<std::string>& commands, const std::string& prefix)
    {
        return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::shared_ptr<VirtualTurnClock> clock;
    bool shootAtEnds = true;
    QStringList events;
    std::vector<float> tiltAtEnds;
};

// Each turn ends with a shot until the rounds are done; the dual-axis
// turntable tilts at the first turn into a new round (370, not 360), whether
// its firmware reports finished turns or the turn is estimated from the
// speeds (1800 ms for 10 degrees at 36 s a round); the people turntable
// never tilts, and is the one turned when it is held with a stabiliser.
TEST_F(PartManagementTurningTest, StepSequenceTurnsShootsAndTilts)
{
    const auto table = [](const char* address, const char* firmware) {
        return described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", address, firmware);
    };
    struct Case
    {
        const char* name;
        std::vector<nl::SimAccessoryDescription> accessories; // the first one turns
        int rounds;
        std::vector<int> positions;
        int turnEnds;
        int endsBeforeTilt; // turn ends with the tilt still at 0
        const char* turnCommand;
        // Waits on the virtual clock: per turn, and for the one tilt.
        const char* turnWait;
        int turnWaitMs, turnWaits;
        const char* tiltWait;
        int tiltWaitMs;
    };
    nl::AccessoryTimings t = nl::AccessoryTimings::current();
    t.turnDoneWait = std::chrono::milliseconds(10000);
    nl::AccessoryTimings::setCurrent(t);
    const Case cases[] = {
        {"reports its turns", {table("T1", "3.28")}, 1, {0}, 37, 37, "+CT,TURNANGLE=-10;", "afterTurn", 100, 38,
         nullptr, 0},
        {"estimated", {table("T2", "3.27")}, 1, {0}, 37, 37, "+CT,TURNANGLE=-10;", "turnEstimate", 1800, 37, nullptr,
         0},
        {"reports, two rounds", {table("T3", "10.2")}, 2, {0, 20}, 73, 36, "+CT,TURNANGLE=-10;", "afterTurn", 100, 74,
         "tilt", 3433},
        {"estimated, two rounds", {table("T4", "3.2")}, 2, {0, 20}, 73, 36, "+CT,TURNANGLE=-10;", "turnEstimate",
         1800, 72, "turnEstimate", 4133},
        {"people turntable", {kPeople}, 2, {0, 20}, 73, 73, "CT+TRUNSINGLE(1,10", "turnEstimate", 1800, 73, nullptr,
         0},
        {"people turntable with a stabiliser", {kPeople, kStab}, 1, {0}, 37, 37, "CT+TRUNSINGLE(1,10",
         "turnEstimate", 1800, 37, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshCentral();
        const auto peripherals = inRange(c.accessories);
        log.clear();
        for (const auto& accessory : c.accessories) {
            connect(accessory);
            ASSERT_TRUE(logged("connect " + QString::fromStdString(accessory.address) + " " +
                               QString::number(BluetoothManager::accessoryTypeFromName(accessory.name)) + " ok"));
        }
        const int type = BluetoothManager::accessoryTypeFromName(c.accessories[0].name);
        parts->setXSpeed(type, 36);
        parts->setYSpeed(type, 10);
        for (const auto& peripheral : peripherals) {
            peripheral->accessory()->clearRecord();
        }
        events.clear();
        tiltAtEnds.clear();
        clock = std::make_shared<VirtualTurnClock>();
        parts->setTurnClock(clock);

        startSequence(c.rounds, c.positions);
        // The driver's wait for a finished turn is its full 10 s: only a wait
        // that ends on the turntable's report lets 38 turns pass in time.
        ASSERT_TRUE(waitUntil([&] { return events.contains("finished"); }, 20000)) << events.size();
        QStringList expected;
        for (int i = 0; i < c.turnEnds; ++i) {
            expected << "end";
        }
        expected << "finished";
        EXPECT_EQ(events, expected);
        ASSERT_EQ(tiltAtEnds.size(), std::size_t(c.turnEnds));
        const auto firstTilted = std::find_if(tiltAtEnds.begin(), tiltAtEnds.end(), [](float y) { return y != 0; });
        EXPECT_EQ(firstTilted - tiltAtEnds.begin(), c.endsBeforeTilt);
        const auto commands = peripherals[0]->accessory()->commands();
        EXPECT_EQ(countOf(commands, c.turnCommand), c.turnEnds + 1);
        EXPECT_EQ(countOf(commands, "+CR,TILTVALUE="), c.endsBeforeTilt < c.turnEnds ? 1 : 0);
        if (c.accessories.size() > 1) {
            EXPECT_TRUE(peripherals[1]->accessory()->commands().empty());
        }
        EXPECT_EQ(clock->count(c.turnWait, c.turnWaitMs), c.turnWaits);
        if (c.tiltWait != nullptr) {
            EXPECT_EQ(clock->count(c.tiltWait, c.tiltWaitMs), 1);
        }
        // Older firmware pauses for the last shot's frame before each turn.
        const bool estimated = std::string(c.turnWait) == "turnEstimate";
        EXPECT_EQ(clock->count("shotFrames", 300), estimated ? c.turnEnds + 1 : 0);
        EXPECT_EQ(clock->count("afterTurn"), estimated ? 0 : c.turnEnds + 1);
        EXPECT_EQ(clock->count("check", 200), c.turnEnds + 1);
        EXPECT_TRUE(parts->isTurntableFinished());
        EXPECT_EQ(parts->sumAngle(), 0.0f);

        parts->slotTurntableStop();
        for (const auto& accessory : c.accessories) {
            parts->disConnectPartDev({}, {},
                                     static_cast<Type>(BluetoothManager::accessoryTypeFromName(accessory.name)));
        }
        parts->waitForWorkers();
    }
    // One round of estimated turns: 38 pauses of 300 ms and 37 waits of 1800 ms.
    EXPECT_EQ(clock->now(), 38 * 300 + 37 * 1800);
}

// A turn the turntable does not report done within the driver's wait is
// logged with the accessory's code, and the sequence goes on; a check that
// waits too long for a shot gives up, and the next arming turns again.
TEST_F(PartManagementTurningTest, UnconfirmedTurnAndStalledCheck)
{
    nl::AccessoryTimings t = nl::AccessoryTimings::current();
    t.turnDoneWait = std::chrono::milliseconds(300);
    nl::AccessoryTimings::setCurrent(t);
    auto table = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1", "3.28");
    const auto peripherals = inRange({table});
    connect(table);
    ASSERT_TRUE(logged("connect T1 0 ok"));
    peripherals[0]->accessory()->addFault({nl::SimFault::Silence, "+CT,TURNANGLE=", 1});
    peripherals[0]->accessory()->clearRecord();

    shootAtEnds = false;
    startSequence(1, {0});
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_TRUE(infoLogged("doTurnAngleForNewVersionDev failed!  3060007"));
    EXPECT_EQ(events, QStringList{"end"});
    EXPECT_EQ(parts->sumAngle(), 10.0f);

    // Armed, but no shot comes: after more than 100 ticks the check stops.
    parts->slotTurntableRoteXAngle();
    ASSERT_TRUE(waitUntil([] { return infoLogged("doTurnAngle m_timerCheck timeout"); }));
    EXPECT_FALSE(parts->isTurntableFinished());
    parts->slotSingleShotFinished();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(countOf(peripherals[0]->accessory()->commands(), "+CT,TURNANGLE="), 1);
    // Armed again: the finished shot lets the next turn go.
    parts->slotTurntableRoteXAngle();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(countOf(peripherals[0]->accessory()->commands(), "+CT,TURNANGLE="), 2);
    EXPECT_EQ(parts->sumAngle(), 20.0f);
}

// The scan stops while a turn is under way: that turn still reports its
// end, and no further turn starts.
TEST_F(PartManagementTurningTest, StopDuringATurnLetsItEnd)
{
    auto table = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1", "3.28");
    table.msPerDegree = 20; // a turn of 200 ms
    const auto peripherals = inRange({table});
    connect(table);
    ASSERT_TRUE(logged("connect T1 0 ok"));
    peripherals[0]->accessory()->clearRecord();
    startSequence(1, {0});
    ASSERT_TRUE(waitUntil([&] { return countOf(peripherals[0]->accessory()->commands(), "+CT,TURNANGLE=") == 1; }));
    parts->slotTurntableStop();
    EXPECT_FALSE(parts->isTurnRunning());
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(events, QStringList{"end"});
    EXPECT_EQ(countOf(peripherals[0]->accessory()->commands(), "+CT,TURNANGLE="), 1);
}

// The turntable's link drops while it turns: the drop is reported once,
// turning stops, the turn under way ends without a signal (no shot follows),
// the scan's own stop finds nothing left to do, and the turntable connects
// again and turns a new sequence.
TEST_F(PartManagementTurningTest, LinkDropStopsTurningAndTheTableComesBack)
{
    auto table = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1", "3.28");
    table.msPerDegree = 20; // a turn of 200 ms
    const auto peripherals = inRange({table});
    connect(table);
    ASSERT_TRUE(logged("connect T1 0 ok"));
    peripherals[0]->accessory()->clearRecord();
    startSequence(1, {0});
    ASSERT_TRUE(waitUntil([&] { return countOf(peripherals[0]->accessory()->commands(), "+CT,TURNANGLE=") == 2; }));
    peripherals[0]->dropLink();
    ASSERT_TRUE(logged("disconnect T1 0"));
    EXPECT_FALSE(parts->isTurning());
    EXPECT_FALSE(parts->isTurnRunning());
    EXPECT_TRUE(parts->isTurntableFinished());
    // The scan panel ends the scan on the disconnect; the scan manager stops.
    parts->slotTurntableStop();
    // Past the driver's wait for the dropped turn's report.
    parts->waitForWorkers();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(log.count("disconnect T1 0"), 1);
    EXPECT_EQ(events, QStringList{"end"});
    EXPECT_EQ(parts->sumAngle(), 0.0f);

    // Back in range: it connects again and the next scan's turns run.
    connect(table);
    ASSERT_TRUE(waitUntil([&] { return log.count("connect T1 0 ok") == 2; })) << log.join(";").toStdString();
    events.clear();
    startSequence(1, {0});
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events.mid(0, 2), (QStringList{"end", "end"}));
}

// Without automatic shots the turntables turn without end while the scan
// runs: the dual-axis one always the negative way, the people turntable the
// chosen way; automatic shots and switched-off turning move nothing.
TEST_F(PartManagementTurningTest, ContinuousTurningFollowsTheScan)
{
    struct Case
    {
        const char* name;
        std::vector<int> connected;
        bool clockwise, continuous, singleShot;
        QStringList started; // moves, then whether sigTurntableStart came
        QStringList stopped;
    };
    const QString plus = QString::number(double(PartManagement::kContinuousTurn), 'f', 0);
    const QString minus = "-" + plus;
    const Case cases[] = {
        {"dual-axis, clockwise", {0}, true, true, false, {"move 0 0 " + minus, "start"}, {"stop 0 0", "stop"}},
        {"people, clockwise", {2}, true, true, false, {"move 2 0 " + plus, "start"}, {"stop 2 0", "stop"}},
        {"people, anticlockwise", {2}, false, true, false, {"move 2 0 " + minus, "start"}, {"stop 2 0", "stop"}},
        {"both", {0, 2}, true, true, false, {"move 0 0 " + minus, "move 2 0 " + plus, "start"},
         {"stop 0 0", "stop 2 0", "stop"}},
        {"none connected", {}, true, true, false, {"start"}, {"stop"}},
        {"turning switched off", {0}, true, false, false, {}, {}},
        {"automatic shots", {0}, true, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int type : c.connected) {
            parts->setAccessoryConnected(type, true);
        }
        parts->setDirection(PartManagement::kNoAccessory, c.clockwise);
        parts->setContinuousTurn(c.continuous);
        parts->setSingleShotTurning(c.singleShot);
        QStringList seen;
        const QList<QMetaObject::Connection> spies{
            QObject::connect(parts, &PartManagement::sigMoveAxis, &receiver,
                             [&](int type, int axis, float value) {
                                 seen << QString("move %1 %2 %3").arg(type).arg(axis).arg(double(value), 0, 'f', 0);
                             }),
            QObject::connect(parts, &PartManagement::sigStopAxis, &receiver,
                             [&](int type, int axis) { seen << QString("stop %1 %2").arg(type).arg(axis); }),
            QObject::connect(parts, &PartManagement::sigTurntableStart, &receiver, [&] { seen << "start"; }),
            QObject::connect(parts, &PartManagement::sigTurntableStop, &receiver, [&] { seen << "stop"; }),
        };
        parts->slotTurntableStart();
        EXPECT_EQ(seen, c.started);
        EXPECT_EQ(parts->isTurning(), c.continuous || c.singleShot);
        seen.clear();
        parts->slotTurntableStop();
        EXPECT_EQ(seen, c.stopped);
        EXPECT_FALSE(parts->isTurning());
        for (const auto& spy : spies) {
            QObject::disconnect(spy);
        }
        for (int type : c.connected) {
            parts->setAccessoryConnected(type, false);
        }
    }
}

} // namespace
