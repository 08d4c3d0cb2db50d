// Access key, connection, properties, extensions and injected failures.

#include "KxTestSupport.h"

#include <cstring>

using namespace kxtest;

// The key is judged at two points. setAccessKey checks only its form, and connect compares it with
// the device's key. The test goes from no key, through malformed keys and a well-formed wrong one,
// to the right one, so that each refusal is seen by itself.
TEST_F(KxTest, WrongAccessKeyForbidsConnecting)
{
    addDevice();
    // Only the serial number is filled in, and that is enough for connect to find the device.
    const kx::CameraInfo info = kx::makeCameraInfo("", kSerial, "", "", "");
    auto camera = kx::getCameraPtr();
    EXPECT_EQ(camera->connect(info), kx::ErrorCode::AccessDenied);  // no key given
    // An accepted key is 16 lower-case hex digits. Each text here breaks that in one way: empty,
    // upper case, 15 characters, 17 characters, and 16 characters ending in g.
    for (const char* malformed : {"", "0123456789ABCDEF", "0123456789abcde", "0123456789abcdefa", "0123456789abcdeg"}) {
        EXPECT_EQ(camera->setAccessKey(malformed), kx::ErrorCode::InvalidArgument) << malformed;
    }
    EXPECT_EQ(camera->setAccessKey(nullptr), kx::ErrorCode::InvalidArgument);
    // The form is right, so this call returns Ok; that the key belongs to no device here shows
    // only in connect.
    ASSERT_EQ(camera->setAccessKey("fedcba9876543210"), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->connect(info), kx::ErrorCode::AccessDenied);
    EXPECT_FALSE(camera->isConnected());
    kx::CameraInfo read{};
    EXPECT_EQ(camera->getDeviceInfo(read), kx::ErrorCode::NotConnected);

    ASSERT_EQ(camera->setAccessKey(kKey), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->connect(info), kx::ErrorCode::Ok);
    EXPECT_TRUE(camera->isConnected());
    ASSERT_EQ(camera->getDeviceInfo(read), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::infoText(read.serialNumber), kSerial);
    // The request above left the name empty, so this text cannot be an echo of it.
    EXPECT_EQ(kx::infoText(read.name), "Tovani");

    // One camera object at a time drives a device; the second one gets it
    // once the first lets go.
    auto other = kx::getCameraPtr();
    // The second camera gets the right key, so that the refusal below can be put down to the
    // device being in use.
    other->setAccessKey(kKey);
    EXPECT_EQ(other->connect(info), kx::ErrorCode::Busy);
    // No disconnect comes first: destroying the camera object must itself free the device.
    camera.reset();
    EXPECT_EQ(other->connect(info), kx::ErrorCode::Ok);
    // A failed connect does not fall back to the earlier connection. The camera was connected just
    // before, yet afterwards isConnected is false.
    EXPECT_EQ(other->connect(kx::makeCameraInfo("", "NOSUCHSERIAL", "", "", "")), kx::ErrorCode::NotFound);
    EXPECT_FALSE(other->isConnected());
}

TEST_F(KxTest, PropertiesKeepTheirBounds)
{
    addDevice();
    auto camera = connect();
    float lo = 0.0f;
    float hi = 0.0f;
    ASSERT_EQ(camera->getPropertyRange(kx::Stream::Depth, 1, lo, hi), kx::ErrorCode::Ok);
    EXPECT_LT(lo, hi);
    // The limits come from the camera, so the test holds for whatever range it reports. One above
    // the upper limit is refused, while the lower limit itself counts as inside. It is read back
    // without tolerance, because the value should return exactly as it was set.
    EXPECT_EQ(camera->setProperty(kx::Stream::Depth, 1, hi + 1.0f), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(camera->setProperty(kx::Stream::Depth, 1, lo), kx::ErrorCode::Ok);
    float value = 0.0f;
    ASSERT_EQ(camera->getProperty(kx::Stream::Depth, 1, value), kx::ErrorCode::Ok);
    EXPECT_EQ(value, lo);
    // Property numbers belong to a stream. Depth has no 42, and the 1 that Depth does have is not
    // offered by Device.
    EXPECT_EQ(camera->getProperty(kx::Stream::Depth, 42, value), kx::ErrorCode::NotSupported);
    EXPECT_EQ(camera->getProperty(kx::Stream::Device, 1, value), kx::ErrorCode::NotSupported);
    EXPECT_EQ(camera->setProperty(kx::Stream::Colour, 5, 0.0f), kx::ErrorCode::Ok);
}

TEST_F(KxTest, ExtensionsReadBackAndRefuseWhatTheDeviceLacks)
{
    DeviceText device;
    // The text starts with a comma because it continues the JSON object of the description. It
    // makes the device lack extension 23 and gives it three regions.
    device.extra = R"(, "unsupportedExtensions": [23], "wifiRegions": "CN US EU")";
    addDevice(device);
    auto camera = connect();

    kx::ExtensionRecord record;
    // One record serves many calls, so it is cleared in between to keep bytes of an earlier call
    // from passing for an answer.
    record.clear();
    ASSERT_EQ(camera->getPropertyExtension(0, &record), kx::ErrorCode::Ok);
    EXPECT_GT(record.floatAt(0), 0.0f);  // depth scale
    EXPECT_EQ(camera->getPropertyExtension(23, &record), kx::ErrorCode::NotSupported);
    EXPECT_EQ(camera->getPropertyExtension(25, &record), kx::ErrorCode::Ok);
    EXPECT_EQ(record.byteAt(0), 1);  // gyro present

    record.clear();
    // The setting is two 32-bit integers, near at byte 0 and far at byte 4. The record is cleared
    // again before reading, so the 200 and 600 found there must come from the camera.
    record.setInt32(0, 200);
    record.setInt32(4, 600);
    ASSERT_EQ(camera->setPropertyExtension(1799, &record), kx::ErrorCode::Ok);
    record.clear();
    ASSERT_EQ(camera->getPropertyExtension(1799, &record), kx::ErrorCode::Ok);
    EXPECT_EQ(record.int32At(0), 200);
    EXPECT_EQ(record.int32At(4), 600);
    // Far still holds the 600 just read, so changing this one field gives the pair 700 and 600,
    // which is refused as a whole.
    record.setInt32(0, 700);  // near beyond far
    EXPECT_EQ(camera->setPropertyExtension(1799, &record), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(camera->setPropertyExtension(1799, nullptr), kx::ErrorCode::InvalidArgument);

    // The region list goes into the caller's buffer, cut to its size.
    char regions[6];
    record.clear();
    // The record carries the address and size of the caller's buffer, not the text, so the buffer
    // must stay alive during the call. memcpy places the struct in the raw bytes without regard to
    // alignment.
    const kx::TextRequest request{regions, sizeof(regions)};
    std::memcpy(record.bytes, &request, sizeof(request));
    ASSERT_EQ(camera->getPropertyExtension(2820, &record), kx::ErrorCode::Ok);
    // "CN US EU" has 8 characters. The 6-byte buffer takes 5 of them and the terminating zero.
    EXPECT_STREQ(regions, "CN US");

    // Device commands: printable text only; the device keeps them.
    record.clear();
    record.setText(0, "i2ctransfer -f -y 1 w4@0x60 0x38 0x0e 0x06 0x95");
    ASSERT_EQ(camera->setPropertyExtension(65535, &record), kx::ErrorCode::Ok);
    record.clear();
    // The line feed at the end is the only character here that is not printable.
    record.setText(0, "reboot\n");
    EXPECT_EQ(camera->setPropertyExtension(65535, &record), kx::ErrorCode::InvalidArgument);
    std::memset(record.bytes, 'x', kx::ExtensionRecord::kSize);  // no terminating zero
    EXPECT_EQ(camera->setPropertyExtension(65535, &record), kx::ErrorCode::InvalidArgument);
    // Comparing the whole list also shows that neither refused command reached the device.
    EXPECT_EQ(kx::sim::receivedCommands(kSerial),
              std::vector<std::string>{"i2ctransfer -f -y 1 w4@0x60 0x38 0x0e 0x06 0x95"});
}

// The last argument of injectFailure says how often the failure strikes. With 1 the next matching
// call fails and the same call then succeeds; with -1 it goes on until clearFailures.
TEST_F(KxTest, InjectedFailuresGiveTheirCodes)
{
    addDevice();
    auto camera = connect();
    const kx::StreamInfo depth = streamOf(camera, kx::Stream::Depth, kx::Format::Depth);
    std::vector<char> buffer(64);
    std::int32_t length = static_cast<std::int32_t>(buffer.size());
    // Written before a failure is set, so the reads further down have a file to find.
    ASSERT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, "abc", 3), kx::ErrorCode::Ok);

    ASSERT_EQ(kx::sim::injectFailure(kSerial, kx::sim::Failure::StreamStart, 1), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->startStream(kx::Stream::Depth, depth), kx::ErrorCode::Failed);
    // A failed start leaves the stream stopped, so it can be started again without a stop in
    // between.
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, depth), kx::ErrorCode::Ok);

    kx::sim::injectFailure(kSerial, kx::sim::Failure::StreamError, 1);
    std::shared_ptr<kx::IFrame> frame;
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 1000), kx::ErrorCode::StreamError);
    // The stream survives a reported error: the next frame comes without a restart.
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, frame, 1000), kx::ErrorCode::Ok);

    kx::sim::injectFailure(kSerial, kx::sim::Failure::DeviceFileRead, 1);
    EXPECT_EQ(camera->deviceFileCommand({kKey, "/data/x.bin", ""}, buffer.data(), &length), kx::ErrorCode::IoError);
    EXPECT_EQ(camera->deviceFileCommand({kKey, "/data/x.bin", ""}, buffer.data(), &length), kx::ErrorCode::Ok);

    kx::sim::injectFailure(kSerial, kx::sim::Failure::DeviceFileWrite, -1);
    EXPECT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, "xyz", 3), kx::ErrorCode::IoError);
    EXPECT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, "xyz", 3), kx::ErrorCode::IoError);
    kx::sim::clearFailures(kSerial);
    EXPECT_EQ(camera->writeDeviceFile({kKey, "/data/x.bin", ""}, "xyz", 3), kx::ErrorCode::Ok);

    // This failure strikes in connect, so the camera must let go of its connection first. The
    // later connect succeeds without a new setAccessKey, which means the key outlasts a
    // disconnect.
    camera->disconnect();
    kx::sim::injectFailure(kSerial, kx::sim::Failure::ConnectRefused, 1);
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::ConnectRefused);
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
    EXPECT_EQ(kx::sim::injectFailure("NOSUCHSERIAL", kx::sim::Failure::StreamError, 1), kx::ErrorCode::NotFound);
}

TEST_F(KxTest, UnpluggedDeviceIsLostUntilConnectedAgain)
{
    addDevice();
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, streamOf(camera, kx::Stream::Depth, kx::Format::Depth)),
              kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Colour, streamOf(camera, kx::Stream::Colour, kx::Format::Colour)),
              kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> depth;
    std::shared_ptr<kx::IFrame> colour;
    // Getting one pair first proves that both streams run, so the DeviceLost that follows comes
    // from the unplugging.
    ASSERT_EQ(camera->getPairFrame(depth, colour, 2000), kx::ErrorCode::Ok);

    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->getPairFrame(depth, colour, 2000), kx::ErrorCode::DeviceLost);
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, depth, 100), kx::ErrorCode::DeviceLost);
    float value = 0.0f;
    EXPECT_EQ(camera->getProperty(kx::Stream::Depth, 1, value), kx::ErrorCode::DeviceLost);
    EXPECT_FALSE(camera->isConnected());

    ASSERT_EQ(kx::sim::plugDevice(kSerial), kx::ErrorCode::Ok);
    // Plugging the device in again does not revive the old connection; DeviceLost stays until the
    // next connect.
    EXPECT_EQ(camera->getProperty(kx::Stream::Depth, 1, value), kx::ErrorCode::DeviceLost);
    ASSERT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
    EXPECT_EQ(camera->getProperty(kx::Stream::Depth, 1, value), kx::ErrorCode::Ok);
    // Streams do not outlive the connection they were started on.
    EXPECT_EQ(camera->getFrame(kx::Stream::Depth, depth, 100), kx::ErrorCode::StreamState);
}

TEST_F(KxTest, RestartLosesTheConnectionUntilTheDeviceIsBack)
{
    addDevice();
    ASSERT_EQ(m_system->setOnlineHandler(&Recorder::onChange, &m_recorder), kx::ErrorCode::Ok);
    auto camera = connect();
    ASSERT_EQ(camera->restart(), kx::ErrorCode::Ok);
    // The connection is gone as soon as restart returns, before the device has come back.
    EXPECT_FALSE(camera->isConnected());
    // Registering reports the device already present, which is the first arrival; its return after
    // the restart is the second. The departure lies between the two, so it can be checked without
    // another wait.
    ASSERT_TRUE(m_recorder.waitFor([&] { return m_recorder.arrived().size() == 2; }));
    EXPECT_TRUE(contains(m_recorder.left(), kSerial));
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
}

TEST_F(KxTest, TrackerAndScannerRunAsOnePair)
{
    addDevice();
    DeviceText tracker;
    tracker.serial = "TST20240100040K00";
    // Format 4 is what the code below asks for as Infrared. Such frames are offered on the Depth
    // stream.
    tracker.depthStreams = R"([{"format": 4, "width": 160, "height": 120, "fps": 20}])";
    // A device may have no colour stream at all, whereas an empty depth list is refused.
    tracker.colourStreams = "[]";
    addDevice(tracker);

    auto pairing = kx::getTrackerScannerPtr();
    std::shared_ptr<kx::IFrame> t;
    std::shared_ptr<kx::IFrame> s;
    std::shared_ptr<kx::IFrame> c;
    EXPECT_EQ(pairing->getFramePair(t, s, 100), kx::ErrorCode::NotConnected);
    // Both cameras are new and unconnected, and init does not connect them itself.
    EXPECT_EQ(pairing->init(kx::getCameraPtr(), kx::getCameraPtr()), kx::ErrorCode::NotConnected);

    auto trackerCamera = connect(tracker.serial);
    auto scannerCamera = connect();
    ASSERT_EQ(pairing->init(trackerCamera, scannerCamera), kx::ErrorCode::Ok);
    // The order is tracker, scanner depth, scanner colour. getFrameSet fills its frames in the
    // same order, and getFramePair leaves out the colour.
    ASSERT_EQ(pairing->startScanStream(streamOf(trackerCamera, kx::Stream::Depth, kx::Format::Infrared),
                                       streamOf(scannerCamera, kx::Stream::Depth, kx::Format::Depth),
                                       streamOf(scannerCamera, kx::Stream::Colour, kx::Format::Colour)),
              kx::ErrorCode::Ok);
    ASSERT_EQ(pairing->getFrameSet(t, s, c, 5000), kx::ErrorCode::Ok);
    EXPECT_EQ(t->getFormat(), kx::Format::Infrared);
    EXPECT_EQ(s->getFormat(), kx::Format::Depth);
    EXPECT_EQ(c->getFormat(), kx::Format::Colour);
    ASSERT_EQ(pairing->getFramePair(t, s, 5000), kx::ErrorCode::Ok);
    EXPECT_EQ(pairing->pauseStream(), kx::ErrorCode::Ok);
    EXPECT_EQ(pairing->resumeStream(), kx::ErrorCode::Ok);
    ASSERT_EQ(pairing->stopStream(), kx::ErrorCode::Ok);
    // Stopping the pair stops the streams of the cameras themselves, as a direct read from the
    // scanner shows.
    EXPECT_EQ(scannerCamera->getFrame(kx::Stream::Colour, c, 10), kx::ErrorCode::StreamState);
    ASSERT_EQ(pairing->deinit(), kx::ErrorCode::Ok);
    // After deinit the pairing answers as it did before init, but the cameras stay connected,
    // since it does not own their connections.
    EXPECT_EQ(pairing->softTrigger(1), kx::ErrorCode::NotConnected);
    EXPECT_TRUE(trackerCamera->isConnected());
}

// The text fields have 32 bytes: at most 31 characters and a zero. A text of 40 is therefore cut
// to 31, with the zero at index 31.
TEST(KxCameraInfo, TextsAreCutAndAlwaysTerminated)
{
    const std::string longText(40, 'x');
    const kx::CameraInfo info = kx::makeCameraInfo(longText, "SN", "", "v1", longText);
    EXPECT_EQ(kx::infoText(info.name), std::string(31, 'x'));
    EXPECT_EQ(info.name[31], '\0');
    EXPECT_EQ(kx::infoText(info.serialNumber), "SN");
    kx::CameraInfo full{};
    // Without a zero, infoText must stop at the end of the field and return all 32 characters
    // instead of reading on.
    std::memset(full.serialNumber, 'y', sizeof(full.serialNumber));  // filled by someone else, no zero
    EXPECT_EQ(kx::infoText(full.serialNumber), std::string(32, 'y'));
}
