// Device lists, hot plug, recovery mode, descriptions and settings.

#include "KxTestSupport.h"

#include "UtilModel.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace kxtest;

namespace {

// Taking the array by reference keeps its size of 32 in the type, so the search for the zero stays
// within the field. strlen would run past the end of an unterminated one.
bool isTerminated(const char (&field)[32])
{
    return std::memchr(field, '\0', sizeof(field)) != nullptr;
}

} // namespace

TEST_F(KxTest, DefaultFolderOffersOneSupportedScannerWithItsFiles)
{
    // Loads the devices described in the default folder, so what follows checks those files and
    // not a description made up by the test.
    kx::sim::reset(KX_DEFAULT_DEVICE_FOLDER);
    std::vector<kx::CameraInfo> devices;
    ASSERT_EQ(m_system->getDeviceList(devices), kx::ErrorCode::Ok);
    ASSERT_EQ(devices.size(), 1u);
    const kx::CameraInfo& info = devices.front();
    // The five fields share one array type, so their addresses fit into one list and one loop
    // covers them.
    for (const auto* field : {&info.name, &info.serialNumber, &info.address, &info.firmwareVersion,
                              &info.algorithmVersion}) {
        EXPECT_TRUE(isTerminated(*field));
    }
    const std::string serial = kx::infoText(info.serialNumber);
    // Ties the default device to the program's own model table: its serial number must lead to
    // model 23 there.
    EXPECT_EQ(util::modelIndexFromSerial(serial), 23);
    EXPECT_FALSE(kx::infoText(info.firmwareVersion).empty());
    EXPECT_TRUE(kx::infoText(info.address).empty());  // USB

    // The default scanner accepts the program's default key and carries its
    // camera files and its brightness-gain map.
    auto camera = kx::getCameraPtr();
    ASSERT_EQ(camera->setAccessKey("324cb782d5c6d345"), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->connect(info), kx::ErrorCode::Ok);
    // Each file command carries the key again, although the camera is already connected with it.
    for (const char* path : {"/data/camparam/camparam.yaml", "/data/camparam/camparamLR/Q.bin",
                             "/data/brightnessGainMap.json"}) {
        // The length goes in as the room in the buffer and comes back as the size of the file, so
        // it is set afresh for each path.
        std::vector<char> buffer(102400);
        std::int32_t length = static_cast<std::int32_t>(buffer.size());
        EXPECT_EQ(camera->deviceFileCommand({"324cb782d5c6d345", path, ""}, buffer.data(), &length),
                  kx::ErrorCode::Ok)
            << path;
        EXPECT_GT(length, 0) << path;
        // The text is built from the returned length, since file contents need not end in a zero.
        if (std::string(path) == "/data/brightnessGainMap.json") {
            EXPECT_NE(std::string(buffer.data(), static_cast<std::size_t>(length)).find("\"surface\""),
                      std::string::npos);
        }
    }

    // A healthy scanner: on a USB 3.0 port (the link speed, extension 2834,
    // is not 0), its full-field depth stream at 10 frames a second.
    kx::ExtensionRecord link;
    // Cleared so that the nonzero byte expected below can only come from the call.
    link.clear();
    ASSERT_EQ(camera->getPropertyExtension(2834, &link), kx::ErrorCode::Ok);
    EXPECT_NE(link.bytes[0], 0);
    std::vector<kx::StreamInfo> streams;
    ASSERT_EQ(camera->getStreamInfos(kx::Stream::Depth, streams), kx::ErrorCode::Ok);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams.front().format, kx::Format::Depth);
    EXPECT_FLOAT_EQ(streams.front().frameRate, 10.0f);
}

// The USB link a description gives: 3.0 unless it says "2.0".
TEST_F(KxTest, DescriptionSetsTheUsbLink)
{
    // A description without the entry and one that says "3.0" both give 1; "2.0" gives 0.
    const struct
    {
        const char* extra;
        int speedByte;
    } cases[] = {{"", 1}, {R"(, "usb": "3.0")", 1}, {R"(, "usb": "2.0")", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // Each round starts without devices. The serial number is the same every time, and adding
        // it while it is still known would give Busy.
        kx::sim::reset(m_emptyDir.pathStd());
        DeviceText device;
        device.extra = c.extra;
        addDevice(device);
        auto camera = connect();
        ASSERT_TRUE(camera);
        kx::ExtensionRecord link;
        link.clear();
        // 7 is neither of the expected values, so a call that returned Ok without writing the byte
        // would be noticed.
        link.bytes[0] = 7;
        ASSERT_EQ(camera->getPropertyExtension(2834, &link), kx::ErrorCode::Ok);
        EXPECT_EQ(link.bytes[0], c.speedByte);
        camera->disconnect();
    }
}

TEST_F(KxTest, HotPlugFiresArriveAndLeaveHandlers)
{
    addDevice();
    ASSERT_EQ(m_system->setOnlineHandler(&Recorder::onChange, &m_recorder), kx::ErrorCode::Ok);
    ASSERT_EQ(m_system->setOfflineHandler(&Recorder::onMessage, &m_recorder), kx::ErrorCode::Ok);
    // Registering reports the device already present.
    ASSERT_TRUE(m_recorder.waitFor([&] { return contains(m_recorder.arrived(), kSerial); }));

    DeviceText second;
    second.serial = "TST20240100020A81";
    // The address makes this a network device, and the offline message is expected to say so.
    second.address = "192.168.1.10";
    addDevice(second);
    ASSERT_TRUE(m_recorder.waitFor([&] { return contains(m_recorder.arrived(), second.serial); }));
    std::vector<kx::CameraInfo> devices;
    m_system->getDeviceList(devices);
    EXPECT_EQ(devices.size(), 2u);

    ASSERT_EQ(kx::sim::unplugDevice(second.serial), kx::ErrorCode::Ok);
    // Handlers may run after the call that caused the event has returned, so the test waits for
    // the record instead of reading it at once.
    ASSERT_TRUE(m_recorder.waitFor([&] { return contains(m_recorder.left(), second.serial); }));
    // The message channel tells of the departure too, as a network device.
    ASSERT_TRUE(m_recorder.waitFor([&] {
        // One message must hold all three texts. Searching for them separately leaves the order of
        // the fields open, and the quotes keep longer words from matching.
        for (const auto& m : m_recorder.messages()) {
            if (m.find(second.serial) != std::string::npos && m.find("\"offline\"") != std::string::npos &&
                m.find("\"network\"") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    m_system->getDeviceList(devices);
    EXPECT_EQ(devices.size(), 1u);

    // The device is still known but already out, which gives StreamState. A serial number that was
    // never added gives NotFound.
    EXPECT_EQ(kx::sim::unplugDevice(second.serial), kx::ErrorCode::StreamState);
    EXPECT_EQ(kx::sim::plugDevice("NOSUCHSERIAL"), kx::ErrorCode::NotFound);

    // Unregistered handlers hear nothing more.
    ASSERT_EQ(m_system->setOnlineHandler(nullptr, nullptr), kx::ErrorCode::Ok);
    ASSERT_EQ(m_system->setOfflineHandler(nullptr, nullptr), kx::ErrorCode::Ok);
    // Counted after both handlers are gone, so a later change can only be a call that should not
    // have come.
    const int calls = m_recorder.calls();
    ASSERT_EQ(kx::sim::plugDevice(second.serial), kx::ErrorCode::Ok);
    // Here the wait is meant to run out: it passes when 300 ms go by without a call.
    EXPECT_FALSE(m_recorder.waitFor([&] { return m_recorder.calls() != calls; }, 300));
    // The list shows the device again, so the silence is not because plugging it in had no effect.
    m_system->getDeviceList(devices);
    EXPECT_EQ(devices.size(), 2u);
}

TEST_F(KxTest, RecoveryModeAnnouncesItselfAndTakesNoConnection)
{
    addDevice();
    ASSERT_EQ(m_system->setOnlineHandler(&Recorder::onChange, &m_recorder), kx::ErrorCode::Ok);
    ASSERT_EQ(m_system->setOfflineHandler(&Recorder::onMessage, &m_recorder), kx::ErrorCode::Ok);
    ASSERT_TRUE(m_recorder.waitFor([&] { return contains(m_recorder.arrived(), kSerial); }));

    EXPECT_FALSE(kx::enterRecoveryMode("NOSUCHSERIAL", "/opt/naloscan"));
    ASSERT_TRUE(kx::enterRecoveryMode(kSerial, "/opt/naloscan"));
    ASSERT_TRUE(m_recorder.waitFor([&] {
        for (const auto& m : m_recorder.messages()) {
            if (m.find("upgradeAlarm") != std::string::npos && m.find(kSerial) != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    // No wait is needed here: by the time the alarm has come, the device must already be reported
    // as gone.
    EXPECT_TRUE(contains(m_recorder.left(), kSerial));
    std::vector<kx::CameraInfo> devices;
    m_system->getDeviceList(devices);
    EXPECT_TRUE(devices.empty());
    auto camera = kx::getCameraPtr();
    camera->setAccessKey(kKey);
    // The right key was set, so recovery mode is the reason for the refusal, not access.
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::RecoveryMode);

    ASSERT_TRUE(kx::leaveRecoveryMode(kx::makeCameraInfo("", kSerial, "", "", ""), "/opt/naloscan"));
    // The device may take a while to come back, so the list is polled until it appears.
    ASSERT_TRUE(m_recorder.waitFor([&] {
        std::vector<kx::CameraInfo> list;
        m_system->getDeviceList(list);
        return list.size() == 1;
    }));
    // The device has already left recovery mode, so a second attempt has nothing to end and
    // returns false.
    EXPECT_FALSE(kx::leaveRecoveryMode(kx::makeCameraInfo("", kSerial, "", "", ""), "/opt/naloscan"));
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
}

TEST_F(KxTest, NetworkedDevicesCannotEnterRecoveryMode)
{
    DeviceText device;
    // An empty address stands for USB; this one puts the device on the network, and recovery mode
    // is then refused.
    device.address = "10.0.0.7";
    addDevice(device);
    EXPECT_FALSE(kx::enterRecoveryMode(kSerial, ""));
}

TEST_F(KxTest, DescriptionsThatDoNotReadAreRefused)
{
    // Each case changes one thing in a description that is otherwise valid, so a refusal points to
    // that change. The text in what names the case in the failure message.
    struct Case
    {
        const char* what;
        std::function<void(DeviceText&)> change;
    };
    // Several cases sit close to valid input. A serial number of 32 characters is one too long for
    // a 32-byte field with its zero. The near range 600 to 100 has its ends swapped. The 1 for
    // digitalZoom and the 3 for usb are of the wrong JSON type.
    const Case cases[] = {
        {"serial too long", [](DeviceText& d) { d.serial = std::string(32, 'A'); }},
        {"serial with blank", [](DeviceText& d) { d.serial = "TST 0L11"; }},
        {"key upper case", [](DeviceText& d) { d.key = "0123456789ABCDEF"; }},
        {"key short", [](DeviceText& d) { d.key = "0123"; }},
        {"address", [](DeviceText& d) { d.address = "10.0.0.01"; }},
        {"colour format", [](DeviceText& d) { d.colourStreams = R"([{"format": 0, "width": 64, "height": 48}])"; }},
        {"depth format", [](DeviceText& d) { d.depthStreams = R"([{"format": 7, "width": 64, "height": 48}])"; }},
        {"no depth", [](DeviceText& d) { d.depthStreams = "[]"; }},
        {"huge frame", [](DeviceText& d) { d.depthStreams = R"([{"format": 3, "width": 100000, "height": 48}])"; }},
        {"bad scene", [](DeviceText& d) { d.scene = R"({"builtIn": {"detail": "x"}})"; }},
        {"bad path", [](DeviceText& d) { d.scene = R"({"path": {"distance": 10, "distanceAmplitude": 40}})"; }},
        {"bad extension list", [](DeviceText& d) { d.extra = R"(, "unsupportedExtensions": "23")"; }},
        {"near range reversed", [](DeviceText& d) { d.extra = R"(, "nearCamera": {"range": [600, 100]})"; }},
        {"digital zoom not a switch", [](DeviceText& d) { d.extra = R"(, "digitalZoom": 1)"; }},
        {"switch time negative", [](DeviceText& d) { d.extra = R"(, "nearCamera": {"switchMs": -1})"; }},
        {"usb 1.1", [](DeviceText& d) { d.extra = R"(, "usb": "1.1")"; }},
        {"usb a number", [](DeviceText& d) { d.extra = R"(, "usb": 3)"; }},
    };
    for (const Case& c : cases) {
        // A fresh description each time, so that changes do not add up from case to case.
        DeviceText device;
        c.change(device);
        EXPECT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), true), kx::ErrorCode::InvalidArgument)
            << c.what;
    }
    // JSON that breaks off in the middle is refused with the same code as a wrong value.
    EXPECT_EQ(kx::sim::addDevice("{\"serial\": ", m_dir.pathStd(), true), kx::ErrorCode::InvalidArgument);
    // A refused description must leave no half-added device behind.
    EXPECT_TRUE(kx::sim::knownDevices().empty());

    addDevice();
    // The description itself is valid, but its serial number is already taken by the device just
    // added.
    EXPECT_EQ(kx::sim::addDevice(DeviceText().text(), m_dir.pathStd(), true), kx::ErrorCode::Busy);
}

TEST_F(KxTest, RescanFollowsTheDescriptionFolder)
{
    ASSERT_TRUE(nltest::writeAll(m_dir.file("a.json"), QByteArray::fromStdString(DeviceText().text())));
    kx::sim::reset(m_dir.pathStd());
    ASSERT_EQ(kx::sim::knownDevices().size(), 1u);

    DeviceText second;
    second.serial = "TST20240100030L11";
    ASSERT_TRUE(nltest::writeAll(m_dir.file("b.json"), QByteArray::fromStdString(second.text())));
    // One file is added and one removed before the rescan, so both directions are covered. The
    // whole list is compared, which would also show the first device if it lingered.
    ASSERT_TRUE(QFile::remove(m_dir.file("a.json")));
    ASSERT_EQ(m_system->rescanDevices(), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::sim::knownDevices(), std::vector<std::string>{second.serial});

    char version[64];
    // The size passed is 8, not the 64 bytes of the array, so the version is cut to 7 characters
    // and a zero. This relies on the version text having at least 7 characters.
    ASSERT_EQ(m_system->getLibraryVersion(version, 8), kx::ErrorCode::Ok);
    EXPECT_EQ(std::strlen(version), 7u);
}

TEST(KxSettings, SdkConfigTextIsCheckedBeforeItApplies)
{
    EXPECT_EQ(kx::setSdkConfigData(nullptr), kx::ErrorCode::InvalidArgument);
    // Three kinds of bad value are refused: text where a number belongs, a buffer count of zero,
    // and a switch set to 2.
    EXPECT_EQ(kx::setSdkConfigData("[general]\nframeBufferCount=abc\n"), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(kx::setSdkConfigData("[general]\nframeBufferCount=0\n"), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(kx::setSdkConfigData("[devices]\nsimulation=2\n"), kx::ErrorCode::InvalidArgument);
    // The program's own settings file as it is.
    EXPECT_EQ(kx::setSdkConfigData("; comment\n[general]\nlogLevel=2\nframeBufferCount=4\n[devices]\nsimulation=1\n"),
              kx::ErrorCode::Ok);
}

namespace {

// Entering and finishing are counted apart, so a test can tell that the handler is in the middle
// of its work. The counters are atomic because the handler and the test may run on different
// threads.
struct SlowHandler
{
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    static void onChange(const std::vector<kx::CameraInfo>&, const std::vector<kx::CameraInfo>&, void* user)
    {
        auto* self = static_cast<SlowHandler*>(user);
        ++self->entered;
        // Holds the handler open long enough for the test to unregister it while it runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++self->finished;
    }
};

} // namespace

TEST_F(KxTest, UnregisteringWaitsForTheHandlerUnderWay)
{
    addDevice();
    SlowHandler slow;
    ASSERT_EQ(m_system->setOnlineHandler(&SlowHandler::onChange, &slow), kx::ErrorCode::Ok);
    // Waits until the handler has entered, so that the unregistering falls into its 300 ms sleep.
    ASSERT_TRUE(nltest::waitUntil([&] { return slow.entered.load() == 1; }));
    // The owner of the handler may go as soon as this returns.
    ASSERT_EQ(m_system->setOnlineHandler(nullptr, nullptr), kx::ErrorCode::Ok);
    // Read without waiting: the handler must have finished before setOnlineHandler returned.
    // Otherwise it could still use slow, which lives on this test's stack, after the test had
    // ended.
    EXPECT_EQ(slow.finished.load(), 1);
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    // Gives a stray call 100 ms to show up. The count of entries must still be 1 after the device
    // has left.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slow.entered.load(), 1);
}
