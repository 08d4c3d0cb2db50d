#pragma once

// Simulated turntables behind the accessory manager, with short waits, for
// the tests of the turntable windows.

#include "AccessorySimBench.h"
#include "BluetoothManager.h"
#include "JsonConfig.h"
#include "NaloScanConfig.h"
#include "PartManagement.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonValue>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace paneltest {

using Type = PartManagement::AccessoriesType;

using accessorysim::described;
using accessorysim::waitUntil;

inline const nl::SimAccessoryDescription kDualAxis = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "T1");
inline const nl::SimAccessoryDescription kPeople = described("peopleTurntable", "NALO_QM862", "P1");
inline const nl::SimAccessoryDescription kStabiliser = described("stabilizer", "NALO_STABILIZER", "S1");

// Lets queued signals of the manager's workers arrive.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// No "twoAxisTurntable" settings in the configuration.
inline void clearTurntableSettings()
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("parts"), QStringLiteral("twoAxisTurntable"), QJsonValue());
}

class Bench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        accessorysim::useShortLayerTimings();
        central = std::make_shared<nl::SimBleCentral>();
        BluetoothManager::setCentral(central);
        parts = PartManagement::instance();
        parts->init();
        parts->setAutoShotActive(false);
        parts->setContinuousTurn(true);
        clearTurntableSettings();
    }

    void TearDown() override
    {
        accessorysim::disconnectAll(parts);
        parts->waitForWorkers();
        settle();
        BluetoothManager::setCentral(nullptr);
        nl::AccessoryTimings::setCurrent(nl::AccessoryTimings());
        parts->setAutoShotActive(false);
        parts->setContinuousTurn(true);
    }

    // Puts the accessory in range (a scan keeps it) and returns it. It logs
    // what it receives and answers to a file of the test's own.
    std::shared_ptr<nl::SimPeripheral> inRange(nl::SimAccessoryDescription d)
    {
        d.logFile = logFile(d.address);
        auto p = central->addPeripheral(d);
        std::vector<BluetoothDeviceInfo> found;
        BluetoothManager::scanFor(0, found);
        return p;
    }

    std::string logFile(const std::string& address) const
    {
        return logs.filePath(QStringLiteral("accessory-%1.log").arg(QString::fromStdString(address))).toStdString();
    }

    // The commands the accessory's log shows it received ("RX " lines), in
    // order.
    std::vector<std::string> received(const std::string& address) const
    {
        std::vector<std::string> lines;
        QFile file(QString::fromStdString(logFile(address)));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.startsWith("RX ")) {
                    lines.push_back(line.mid(3).toStdString());
                }
            }
        }
        return lines;
    }

    // The commands received since the last call for that accessory.
    std::vector<std::string> receivedSince(const std::string& address)
    {
        const std::vector<std::string> all = received(address);
        std::size_t& seen = m_seen[address];
        const std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())),
                                             all.end());
        seen = all.size();
        return fresh;
    }

    // The commands received since the last call, once at least count of
    // them have reached the accessory's log (a command that waits for no
    // answer is logged on the radio's thread after the call returns).
    std::vector<std::string> receivedSince(const std::string& address, std::size_t count)
    {
        const std::size_t seen = m_seen[address];
        waitUntil([&] { return received(address).size() >= seen + count; });
        return receivedSince(address);
    }

    // Connects through the manager and waits until the windows heard of it.
    void connect(const nl::SimAccessoryDescription& d)
    {
        const Type type = static_cast<Type>(BluetoothManager::accessoryTypeFromName(d.name));
        parts->connectPartDev(QString::fromStdString(d.name), QString::fromStdString(d.address), type);
        parts->waitForWorkers();
        settle();
        ASSERT_TRUE(parts->isAccessoryConnected(type)) << d.address;
    }

    void disconnect(const nl::SimAccessoryDescription& d)
    {
        const Type type = static_cast<Type>(BluetoothManager::accessoryTypeFromName(d.name));
        parts->disConnectPartDev(QString::fromStdString(d.name), QString::fromStdString(d.address), type);
        parts->waitForWorkers();
        settle();
    }

    std::shared_ptr<nl::SimBleCentral> central;
    PartManagement* parts = nullptr;
    QTemporaryDir logs;

private:
    std::map<std::string, std::size_t> m_seen;
};

} // namespace paneltest
