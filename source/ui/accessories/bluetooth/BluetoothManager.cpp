/*
 * Keeps the process-wide Bluetooth state: the back end, its chosen adapter and the peripherals of
 * the latest scan. init() must succeed before a scan can start or a scan callback can be set, as
 * both need an adapter. Scans fill the list, and peripheralList() hands it to the drivers, which
 * look up their device by address. Two mutexes guard the state, one for the back end and adapter
 * and one for the list, and they are not held together.
 */
#include "BluetoothManager.h"

#include "AccessoryResult.h"
#include "IBleCentral.h"
#include "QtBleCentral.h"
#include "SimBleCentral.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace {

struct LayerState
{
    std::mutex centralMutex; // the back end and the adapter choice
    std::shared_ptr<nl::IBleCentral> central;
    std::string adapter; // empty until init found one

    std::mutex listMutex; // the peripheral list
    std::vector<std::shared_ptr<nl::IBleLink>> peripherals;
};

LayerState& state()
{
    // Built on first use, which C++ makes thread-safe, so it does not depend on the start-up order
    // of other globals.
    static LayerState s;
    return s;
}

// The back end and whether an adapter was selected.
std::shared_ptr<nl::IBleCentral> selected(bool& hasAdapter)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.centralMutex);
    hasAdapter = !s.adapter.empty();
    return s.central;
}

BluetoothDeviceInfo recordOf(nl::IBleLink& link)
{
    BluetoothDeviceInfo info;
    info.name = link.identifier();
    info.address = link.address();
    info.rssi = link.rssi();
    info.type = BluetoothManager::accessoryTypeFromName(info.name);
    return info;
}

void onScanFound(ScanFoundCallback callback, std::shared_ptr<nl::IBleLink> peripheral)
{
    if (!peripheral) {
        return;
    }
    BluetoothDeviceInfo record;
    try {
        record = recordOf(*peripheral);
    } catch (const std::exception&) {
        // A peripheral that cannot be read, or has no name, is neither listed nor reported.
        return;
    }
    if (record.name.empty()) {
        return;
    }
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.listMutex);
        // Listed before the callback runs, so that the callback can already connect to the device
        // by its address. The lock is released by then, as connecting reads this list.
        s.peripherals.push_back(peripheral);
    }
    if (callback) {
        callback(record);
    }
}

} // namespace

void BluetoothManager::setCentral(std::shared_ptr<nl::IBleCentral> central)
{
    auto& s = state();
    {
        std::lock_guard<std::mutex> lock(s.centralMutex);
        s.central = std::move(central);
        // Adapter and peripherals belong to the old back end. After a change, init() must run
        // again, and the scan callback must be set again because it is stored in the back end.
        s.adapter.clear();
    }
    std::lock_guard<std::mutex> lock(s.listMutex);
    s.peripherals.clear();
}

std::shared_ptr<nl::IBleCentral> BluetoothManager::central()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.centralMutex);
    return s.central;
}

std::shared_ptr<nl::IBleCentral> BluetoothManager::makeDefaultCentral(const std::string& descriptionFolder,
                                                                     const std::string& logFolder)
{
    auto qt = std::make_shared<nl::QtBleCentral>();
    // The Qt back end wins if it reports an adapter. Otherwise the simulated one is used, provided
    // it has at least one accessory. Failing both, the Qt one is returned without an adapter and
    // init() gives NotAvailable.
    if (!qt->adapters().empty()) {
        return qt;
    }
    auto sim = nl::SimBleCentral::fromFolder(descriptionFolder, logFolder);
    if (sim && !sim->accessoryCount()) {
        sim.reset();
    }
    if (sim) {
        return sim;
    }
    return qt;
}

int BluetoothManager::init()
{
    // A back end set earlier is kept. The default is installed before the lock below, because
    // setCentral() takes the same mutex, which is not recursive.
    if (!central()) {
        const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/logs";
        setCentral(makeDefaultCentral(QDir(program).filePath("accessories").toStdString(), logs.toStdString()));
    }
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.centralMutex);
    const auto adapters = s.central ? s.central->adapters() : std::vector<std::string>{};
    if (adapters.empty()) {
        return nl::accessory::NotAvailable;
    }
    // The first adapter reported is used. Its name serves in this code only as the sign that
    // init() succeeded.
    s.adapter = adapters.front();
    return nl::accessory::Ok;
}

bool BluetoothManager::isBluetoothEnabled()
{
    auto c = central();
    return c && c->bluetoothEnabled();
}

int BluetoothManager::startScan()
{
    bool hasAdapter = false;
    auto c = selected(hasAdapter);
    if (!c || !c->bluetoothEnabled()) {
        return nl::accessory::BluetoothOff;
    }
    if (!hasAdapter) {
        return nl::accessory::NotAvailable;
    }
    // A running scan counts as success and keeps what it has found so far.
    if (c->scanIsActive()) {
        return nl::accessory::Ok;
    }
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.listMutex);
        // Emptied before the scan starts; clearing afterwards could lose the first finds.
        s.peripherals.clear();
    }
    c->scanStart();
    return nl::accessory::Ok;
}

int BluetoothManager::stopScan()
{
    bool hasAdapter = false;
    auto c = selected(hasAdapter);
    if (!c || !c->bluetoothEnabled()) {
        return nl::accessory::BluetoothOff;
    }
    if (!hasAdapter) {
        return nl::accessory::NotAvailable;
    }
    if (c->scanIsActive()) {
        c->scanStop();
    }
    return nl::accessory::Ok;
}

int BluetoothManager::scanFor(int seconds, std::vector<BluetoothDeviceInfo>& found)
{
    bool hasAdapter = false;
    auto c = selected(hasAdapter);
    if (!c || !c->bluetoothEnabled()) {
        return nl::accessory::BluetoothOff;
    }
    if (!hasAdapter) {
        return nl::accessory::NotAvailable;
    }
    // The back end takes milliseconds: 5 seconds become 5000.
    c->scanFor(seconds * 1000);
    auto results = c->scanGetResults();
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.listMutex);
        // Replaces the whole list, including peripherals without a name, which are left out of the
        // caller's records. Those records are appended to found, so earlier entries stay in it.
        s.peripherals = results;
    }
    for (const auto& p : results) {
        // The try sits inside the loop, so one unreadable peripheral is skipped and the others
        // still come through.
        try {
            auto record = recordOf(*p);
            if (!record.name.empty()) {
                found.push_back(record);
            }
        } catch (const std::exception&) {
        }
    }
    return nl::accessory::Ok;
}

void BluetoothManager::setScanFoundCallback(ScanFoundCallback callback)
{
    bool hasAdapter = false;
    auto c = selected(hasAdapter);
    if (!c || !hasAdapter) {
        return;
    }
    // The callback is captured by value. It may be null: finds are then still added to the list
    // but not reported.
    c->setCallbackOnScanFound([callback](std::shared_ptr<nl::IBleLink> p) { onScanFound(callback, std::move(p)); });
}

int BluetoothManager::accessoryTypeFromName(std::string name)
{
    if (name == "NALO_DUAL_AXIS_TABLE") {
        return DualAxisTurntableType;
    }
    if (name == "NALO_STABILIZER") {
        return HandheldStabilizerType;
    }
    // Unlike the exact comparisons around it, this accepts extra text before or after the match.
    // Case matters in all of them.
    if (name.size() >= 14 && name.find("NaloStabilizer") != std::string::npos) {
        return HandheldStabilizerType;
    }
    if (name == "NALO_QM862") {
        return HumanTurntableType;
    }
    return UnknownAccessoryType;
}

std::vector<std::shared_ptr<nl::IBleLink>> BluetoothManager::peripheralList()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.listMutex);
    // The copy shares ownership of the links, so a caller can walk it without the lock, and its
    // links stay alive when a new scan clears the list.
    return s.peripherals;
}
