/*
 * Checks the device manager against the simulated camera library: address validation, conversion
 * of library devices to scanner records, the blocking query and the relay of arrivals and
 * departures. The tests place devices in the simulator, before or after registering handlers, and
 * a Recorder gathers what the handlers receive on behalf of the waiting test thread. Waits are
 * short by default through the fixture's timings; a test that needs a long one sets it just before
 * the step concerned.
 */
#include "DeviceMgr.h"
#include "ScannerMgrResult.h"
#include "ScannerMgrTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace smgrtest {
namespace {

// Notifications as the device manager relays them.
class Recorder
{
public:
    // Static, because the manager takes a plain function with a user pointer, which must be the
    // Recorder. The Recorder has to outlive the manager, so the tests declare it first.
    static void onChange(const std::vector<nl::ScannerInfo>& online, const std::vector<nl::ScannerInfo>& offline,
                         void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        {
            // The lock ends with this block, before the notification, so that a woken waiter does
            // not run straight into a held mutex.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_online.insert(self->m_online.end(), online.begin(), online.end());
            self->m_offline.insert(self->m_offline.end(), offline.begin(), offline.end());
            // Counts calls rather than devices, which lets a test notice a call that carried empty
            // lists.
            ++self->m_changes;
        }
        self->m_changed.notify_all();
    }
    static void onMessage(const std::string& message, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_messages.push_back(message);
        }
        self->m_changed.notify_all();
    }

    std::vector<nl::ScannerInfo> online() const
    {
        // Hands out a copy made under the lock. A test can walk through it while further
        // notifications are being recorded.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_online;
    }
    std::vector<nl::ScannerInfo> offline() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_offline;
    }
    std::vector<std::string> messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    int changes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_changes;
    }
    bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // The predicates call online(), messages() and the like, which lock the same
            // non-recursive mutex, so it is released around the call. wait_for expects it to be
            // held again when the predicate returns.
            lock.unlock();
            const bool done = pred();
            lock.lock();
            return done;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<nl::ScannerInfo> m_online;
    std::vector<nl::ScannerInfo> m_offline;
    std::vector<std::string> m_messages;
    int m_changes = 0;
};

bool hasSerial(const std::vector<nl::ScannerInfo>& list, const std::string& serial)
{
    for (const nl::ScannerInfo& info : list) {
        if (nl::ScannerInfo::text(info.serial) == serial) {
            return true;
        }
    }
    return false;
}

using DeviceMgrTest = ScannerMgrTest;

TEST(DeviceMgr, AddressCheck)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Spaces around an address are accepted. Refused are leading zeros, parts above 255, empty
    // parts, any count of parts other than four and trailing characters.
    const Case cases[] = {
        {"192.168.1.10", true}, {"  10.0.0.1  ", true}, {"0.0.0.0", true}, {"255.255.255.255", true},
        {"10.0.0.01", false},   {"256.1.1.1", false},   {"10.0.0", false}, {"10..0.1", false},
        {"", false},            {"   ", false},         {"1.2.3.4.5", false}, {"a.1.1.1", false},
        {"1.2.3.4.", false},    {".1.2.3", false},      {"1.2.3.1000", false}, {"1.2.3.4x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nl::DeviceMgr::isValidAddress(c.text), c.valid) << '"' << c.text << '"';
    }
}

TEST(DeviceMgr, RecordOfALibraryDevice)
{
    nl::ScannerInfo info;
    // The record does not take over the "x" given here: its name follows from the model in the
    // serial. The address becomes the unique id and makes the device a network one.
    const kx::CameraInfo network = kx::makeCameraInfo("x", kTovaniSerial, "192.168.1.10", "v3.2", "v1.8");
    ASSERT_EQ(nl::DeviceMgr::toScannerInfo(network, info), 0);
    EXPECT_EQ(nl::ScannerInfo::text(info.name), "Tovani");
    EXPECT_EQ(nl::ScannerInfo::text(info.serial), kTovaniSerial);
    EXPECT_EQ(nl::ScannerInfo::text(info.uniqueId), "192.168.1.10");
    EXPECT_EQ(nl::ScannerInfo::text(info.firmware), "v3.2");
    EXPECT_EQ(nl::ScannerInfo::text(info.algo), "v1.8");
    EXPECT_EQ(info.connectMode, nl::ConnectMode::Network);

    // The same record is filled again, so the connection mode must change from network to USB when
    // the address is empty.
    ASSERT_EQ(nl::DeviceMgr::toScannerInfo(kx::makeCameraInfo("", kSerial, "", "", ""), info), 0);
    EXPECT_EQ(info.connectMode, nl::ConnectMode::Usb);
    EXPECT_EQ(nl::DeviceMgr::toScannerInfo(kx::makeCameraInfo("", serialOf("ZZZ", '1'), "", "", ""), info),
              nl::ScannerMgrResult::DeviceInfoFailed);
}

TEST_F(DeviceMgrTest, QueryListsTheDevicesPresent)
{
    DeviceText network;
    network.serial = kTovaniSerial;
    network.address = "192.168.1.10";
    addDevice(network);
    auto manager = nl::createDeviceMgr();
    // The one entry put in beforehand must survive the query, so the device found is expected at
    // index 1 of 2.
    std::vector<nl::ScannerInfo> devices(1);  // appended to
    ASSERT_EQ(manager->queryDevices(devices), 0);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(nl::ScannerInfo::text(devices[1].serial), kTovaniSerial);
    EXPECT_EQ(devices[1].connectMode, nl::ConnectMode::Network);

    std::string version;
    EXPECT_EQ(manager->getLibraryVersion(version), 0);
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(manager->rescanDevices(), 0);
}

TEST_F(DeviceMgrTest, QueryWithoutDeviceEndsByItsDeadline)
{
    auto manager = nl::createDeviceMgr();
    std::vector<nl::ScannerInfo> devices;
    // Finding nothing is a success with an empty list, not an error.
    EXPECT_EQ(manager->queryDevices(devices), 0);
    EXPECT_TRUE(devices.empty());

    // A device that comes while the query waits is listed.
    nl::DeviceTimings timings = fastTimings();
    // The deadline must lie far beyond the 50 ms after which the device is plugged in; otherwise
    // the query could end before the arrival on a slow machine.
    timings.queryDeadlineMs = 20000;
    nl::DeviceTimings::set(timings);
    DeviceText device;
    // The device is known to the simulator but absent, so the first look of the query finds
    // nothing and it has to wait.
    device.online = false;
    addDevice(device);
    std::thread plug([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kx::sim::plugDevice(kSerial);
    });
    EXPECT_EQ(manager->queryDevices(devices), 0);
    plug.join();
    EXPECT_TRUE(hasSerial(devices, kSerial));
}

TEST_F(DeviceMgrTest, QueryStopsAtASerialWithoutModelName)
{
    DeviceText unknown;
    unknown.serial = serialOf("ZZZ", '1');
    addDevice(unknown);
    auto manager = nl::createDeviceMgr();
    std::vector<nl::ScannerInfo> devices;
    // A serial whose model has no name makes the whole query fail, and no partial record is left
    // in the list.
    EXPECT_EQ(manager->queryDevices(devices), nl::ScannerMgrResult::DeviceInfoFailed);
    EXPECT_TRUE(devices.empty());
}

TEST_F(DeviceMgrTest, NotificationsAreRelayedAsRecords)
{
    addDevice();  // present before registration: reported as arrived
    DeviceText later;
    later.serial = kTovaniSerial;
    later.address = "10.0.0.7";
    later.online = false;
    addDevice(later);

    Recorder recorder;
    auto manager = std::make_shared<nl::DeviceMgr>();
    ASSERT_EQ(manager->setOnlineCallback(&Recorder::onChange, &recorder), 0);
    ASSERT_EQ(manager->setOfflineCallback(&Recorder::onMessage, &recorder), 0);
    ASSERT_TRUE(recorder.waitFor([&] { return hasSerial(recorder.online(), kSerial); }));
    EXPECT_TRUE(hasSerial(manager->deviceList(), kSerial));  // first notification fills the list

    ASSERT_EQ(kx::sim::plugDevice(kTovaniSerial), 0);
    // Notifications arrive on their own time, so each step waits for its effect before the next
    // one begins. Without this the checks of deviceList could run before the refresh.
    ASSERT_TRUE(recorder.waitFor([&] { return hasSerial(recorder.online(), kTovaniSerial); }));
    for (const nl::ScannerInfo& info : recorder.online()) {
        if (nl::ScannerInfo::text(info.serial) == kTovaniSerial) {
            EXPECT_EQ(nl::ScannerInfo::text(info.name), "Tovani");
            EXPECT_EQ(info.connectMode, nl::ConnectMode::Network);
            EXPECT_EQ(nl::ScannerInfo::text(info.uniqueId), "10.0.0.7");
        }
    }
    EXPECT_TRUE(hasSerial(manager->deviceList(), kTovaniSerial));  // refreshed on arrival

    ASSERT_EQ(kx::sim::unplugDevice(kSerial), 0);
    ASSERT_TRUE(recorder.waitFor([&] { return hasSerial(recorder.offline(), kSerial); }));
    // The departure reaches two handlers, the record through onChange and the text through
    // onMessage. Each needs its own wait, as one may be recorded before the other.
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.messages().empty(); }));
    EXPECT_NE(recorder.messages().front().find(kSerial), std::string::npos);
    EXPECT_NE(recorder.messages().front().find("offline"), std::string::npos);
}

TEST_F(DeviceMgrTest, ADeviceWithoutModelNameCallsNoHandler)
{
    Recorder recorder;
    auto manager = nl::createDeviceMgr();
    ASSERT_EQ(manager->setOnlineCallback(&Recorder::onChange, &recorder), 0);

    DeviceText unknown;
    unknown.serial = serialOf("ZZZ", '1');
    addDevice(unknown);
    addDevice();  // notifications come one after the other: this one ends the wait
    ASSERT_TRUE(recorder.waitFor([&] { return hasSerial(recorder.online(), kSerial); }));
    EXPECT_FALSE(hasSerial(recorder.online(), unknown.serial));
    // One call in total: the unnamed device caused none, not even one with empty lists.
    EXPECT_EQ(recorder.changes(), 1);
}

TEST_F(DeviceMgrTest, NullHandlerUnregisters)
{
    Recorder recorder;
    auto manager = nl::createDeviceMgr();
    ASSERT_EQ(manager->setOnlineCallback(&Recorder::onChange, &recorder), 0);
    ASSERT_EQ(manager->setOfflineCallback(&Recorder::onMessage, &recorder), 0);
    // Removes the change handler only. The message handler stays registered and serves below as
    // the sign that the departure has been processed.
    ASSERT_EQ(manager->setOnlineCallback(nullptr, &recorder), 0);

    addDevice();
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), 0);
    // The message of the departure still comes; the change handler stays silent.
    ASSERT_TRUE(recorder.waitFor([&] { return !recorder.messages().empty(); }));
    // That nothing happens can only be checked by giving a stray call some time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(recorder.changes(), 0);
}

TEST_F(DeviceMgrTest, DestructionInterruptsAWaitingRelay)
{
    addDevice();
    Recorder recorder;
    auto manager = nl::createDeviceMgr();
    ASSERT_EQ(manager->setOnlineCallback(&Recorder::onChange, &recorder), 0);
    // The arrival reported at registration passes with the short relay.
    ASSERT_TRUE(recorder.waitFor([&] { return recorder.changes() == 1; }));

    // The next arrival waits in the relay (or is not yet under way) when
    // the manager goes.
    nl::DeviceTimings timings = fastTimings();
    // Set only after the first arrival has passed, so that it affects the second one alone. With a
    // relay wait of 60 s, a destructor that sat it out would exceed the 30 s bound below.
    timings.notificationRelayMs = 60000;
    nl::DeviceTimings::set(timings);
    DeviceText second;
    second.serial = kTovaniSerial;
    addDevice(second);
    // Gives the second arrival time to enter the relay, which is the state the destruction should
    // interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto before = std::chrono::steady_clock::now();
    manager.reset();
    // Well below the relay's wait: the destructor does not sit it out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    // Still only the first arrival: the interrupted notification is dropped, not delivered early.
    EXPECT_EQ(recorder.changes(), 1);
}

} // namespace
} // namespace smgrtest
