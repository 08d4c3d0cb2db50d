// The accessory manager over simulated accessories: connecting and
// disconnecting each kind, one accessory per kind, the range fallbacks of
// the dual-axis turntable, link drops handed over without waiting, firmware
// versions compared as numbers, and the timed scan.

#include "PartManagement.h"

#include "AccessoryTimings.h"
#include "BluetoothManager.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using Type = PartManagement::AccessoriesType;

nl::SimAccessoryDescription described(const std::string& kind, const std::string& name, const std::string& address,
                                      const std::string& firmware = {})
{
    nl::SimAccessoryDescription d;
    d.kind = kind;
    d.name = name;
    d.address = address;
    d.firmware = firmware;
    d.latencyMs = 2;
    d.lateMs = 900;
    d.msPerDegree = 1;
    return d;
}

const nl::SimAccessoryDescription kTable = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1");
const nl::SimAccessoryDescription kStab = described("stabilizer", "NALO_STABILIZER", "S1");
const nl::SimAccessoryDescription kStab2 = described("stabilizer", "NALO_STABILIZER", "S2");
const nl::SimAccessoryDescription kPeople = described("peopleTurntable", "NALO_QM862", "P1");

bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PartManagementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nl::AccessoryTimings t;
        t.replyWait = std::chrono::milliseconds(400);
        t.statusWait = std::chrono::milliseconds(400);
        t.turnDoneWait = std::chrono::milliseconds(800);
        t.ackWait = std::chrono::milliseconds(400);
        t.lateReplyGrace = std::chrono::milliseconds(30);
        t.writePause = std::chrono::milliseconds(1);
        t.connectPause = std::chrono::milliseconds(1);
        nl::AccessoryTimings::setCurrent(t);
        PartManagementTimings timings;
        timings.scanTickMs = 20;
        timings.scanTicks = 10;
        timings.connectRecheckMs = 20;
        PartManagementTimings::set(timings);

        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        parts = PartManagement::instance();
        parts->init();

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

    void TearDown() override
    {
        for (const auto& link : links) {
            QObject::disconnect(link);
        }
        for (Type t : {PartManagement::kDualAxisTurntable, PartManagement::kStabiliser, PartManagement::kPeopleTurntable}) {
            if (parts->isAccessoryConnected(t)) {
                parts->disConnectPartDev({}, {}, t);
            }
        }
        parts->waitForWorkers();
        QCoreApplication::processEvents();
        BluetoothManager::setCentral(nullptr);
        nl::AccessoryTimings::setCurrent(nl::AccessoryTimings());
        PartManagementTimings::set(PartManagementTimings());
    }

    // A new simulated central with nothing in range.
    void freshCentral()
    {
        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        parts->init();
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

    std::shared_ptr<nl::SimBleCentral> central;
    PartManagement* parts = nullptr;
    QObject receiver;
    QList<QMetaObject::Connection> links;
    QStringList log;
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

} // namespace
