#pragma once

// What the tests over simulated accessories behind the accessory manager
// share: accessories described with short answers, short waits of the
// accessory layer and of the manager's scan, the wait for a condition on
// the GUI thread's event loop, the manager left with nothing connected, and
// a fixture over the manager and a simulated central of its own.

#include "AccessoryTimings.h"
#include "BluetoothManager.h"
#include "PartManagement.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace accessorysim {

// An accessory that answers within 2 ms, turns a degree a millisecond and
// sends its late replies after 900 ms.
inline nl::SimAccessoryDescription described(const std::string& kind, const std::string& name,
                                             const std::string& address, const std::string& firmware = {})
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

// Short waits of the accessory layer, long enough for a machine busy with
// other tests; useProgramTimings undoes them.
inline void useShortLayerTimings()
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
}

// A scan of ten ticks of 20 ms, and connects rechecked every 20 ms.
inline void useShortManagerTimings()
{
    PartManagementTimings timings;
    timings.scanTickMs = 20;
    timings.scanTicks = 10;
    timings.connectRecheckMs = 20;
    PartManagementTimings::set(timings);
}

// The program's own waits again.
inline void useProgramTimings()
{
    nl::AccessoryTimings::setCurrent(nl::AccessoryTimings());
    PartManagementTimings::set(PartManagementTimings());
}

// Runs the event loop until done() or ms milliseconds have passed; false on
// the timeout.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    return nltest::waitUntil(done, ms);
}

// Asks the manager to disconnect every kind of accessory still connected
// (its workers do it).
inline void disconnectAll(PartManagement* parts)
{
    for (PartManagement::AccessoriesType t :
         {PartManagement::kDualAxisTurntable, PartManagement::kStabiliser, PartManagement::kPeopleTurntable}) {
        if (parts->isAccessoryConnected(t)) {
            parts->disConnectPartDev({}, {}, t);
        }
    }
}

// The accessory manager over a simulated central of the test's own, with
// the short waits. A test connects to the manager's signals into links (to
// receiver, so on the GUI thread); they are undone first at the end.
class ManagerBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useShortLayerTimings();
        useShortManagerTimings();
        freshCentral();
    }

    void TearDown() override
    {
        unlinkAndDisconnect();
        parts->waitForWorkers();
        QCoreApplication::processEvents();
        restore();
    }

    // A new simulated central with nothing in range, the manager started
    // over it.
    void freshCentral()
    {
        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        parts = PartManagement::instance();
        parts->init();
    }

    // Undoes the test's connections, then asks for every accessory to be
    // disconnected.
    void unlinkAndDisconnect()
    {
        for (const auto& link : links) {
            QObject::disconnect(link);
        }
        disconnectAll(parts);
    }

    // No simulated central, and the program's own waits.
    void restore()
    {
        BluetoothManager::setCentral(nullptr);
        useProgramTimings();
    }

    std::shared_ptr<nl::SimBleCentral> central;
    PartManagement* parts = nullptr;
    QObject receiver;
    QList<QMetaObject::Connection> links;
    QStringList log;
};

} // namespace accessorysim
