// Camera parameter files, device file reads and writes, property writes and
// the pass-through operations of the camera manager, over simulated
// scanners.

#include "CameraManagerTestSupport.h"

#include "DeviceAccess.h"
#include "ExtensionRecord.h"
#include "ICamera.h"
#include "IScannerMgr.h"
#include "KxSim.h"
#include "PartManagement.h"
#include "ScannerMgrResult.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSignalSpy>

#include <mutex>
#include <string>
#include <vector>

// The local copies that the property writes keep for the receive threads.
class CameraManagerDeviceTestPeer
{
public:
    // The two limits are plain values guarded by m_deviceMutex, unlike the members below that are
    // read with load(). Index 0 is the lower limit, 1 the upper; the index is not checked.
    static float depthLimit(CameraManager& m, int i)
    {
        std::lock_guard<std::mutex> lock(m.m_deviceMutex);
        return m.m_depthLimits[i];
    }
    static float depthExposure(CameraManager& m) { return m.m_depthExposure.load(); }
    static float depthExposureMode(CameraManager& m) { return m.m_depthExposureMode.load(); }
    static bool fringePattern(CameraManager& m) { return m.m_fringePattern.load(); }
    static bool laserEnabled(CameraManager& m) { return m.m_laserEnabled.load(); }
    static bool roiRunning(CameraManager& m) { return m.m_roiAutoExposureRunning.load(); }
    // Gives both counters a value other than 0, so that a test can see an exposure write reset
    // them.
    static void setExposureWarnings(CameraManager& m, int over, int under)
    {
        m.m_overExposureWarnings.store(over);
        m.m_underExposureWarnings.store(under);
    }
    static int exposureWarnings(CameraManager& m)
    {
        return m.m_overExposureWarnings.load() + m.m_underExposureWarnings.load();
    }
    static bool turntableStopped(CameraManager& m)
    {
        std::lock_guard<std::mutex> lock(m.m_turntableMutex);
        return m.m_turntableStopped;
    }
};

using namespace cmtest;
using Peer = CameraManagerDeviceTestPeer;

namespace {

// The manager's own refusal. Comparing with it tells a call the manager turned down from one that
// was passed on and failed further along.
constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;
constexpr const char* kTovaniSerial = "TST20240100060L11";

// Local name -> device path of the camera files.
const std::pair<const char*, const char*> kCameraFiles[] = {
    {"LC_RT.bin", "/data/camparam/LC_RT.bin"},
    {"Distort.bin", "/data/camparam/Distort.bin"},
    {"Pl.bin", "/data/camparam/Pl.bin"},
    {"Q.bin", "/data/camparam/camparamLR/Q.bin"},
    {"mapparamL.bin", "/data/camparam/mapparamL.bin"},
    {"mapparamR.bin", "/data/camparam/mapparamR.bin"},
    {"Prgb.bin", "/data/camparam/Prgb.bin"},
};

// Fixture for tests that act through the manager and then check the other end: camera() and
// extension() ask the simulated device directly, deviceFile() reads a file back from it, and the
// Peer shows the manager's local copies. A write counts as right only when both sides agree with
// the expected values.
class CameraManagerDeviceTest : public CameraManagerTest
{
protected:
    // The extra text is appended to the device description, so it has to start with a comma, as in
    // ", \"unsupportedExtensions\": [2817]". The device is added before the manager is created and
    // is connected when this returns without a failure.
    void connectScanner(const std::string& serial = kScannerSerial, const std::string& extra = std::string())
    {
        DeviceText device;
        device.serial = serial;
        device.extra = extra;
        addDevice(device);
        createManager();
        ASSERT_TRUE(waitConnected(serial));
    }

    // Needs a connected scanner, so call connectScanner() first. It goes past the manager's
    // property functions, which lets a test see or change device values without touching the
    // manager's copies.
    std::shared_ptr<kx::ICamera> camera() { return m_manager->getScannerHandle()->getCameraHandle(); }

    kx::ExtensionRecord extension(std::int32_t number)
    {
        kx::ExtensionRecord record;
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After
        // a failed read the test goes on with the record as it was constructed.
        EXPECT_EQ(camera()->getPropertyExtension(number, &record), 0) << "extension " << number;
        return record;
    }

    QByteArray deviceFile(const std::string& path)
    {
        std::vector<char> buffer(200000, 0);
        // The length goes in as the buffer size and comes back as the number of bytes read: 200000
        // becomes 3 for a file holding "abc". It comes back as 0 for a failed read, which gives an
        // empty array.
        int length = static_cast<int>(buffer.size());
        m_manager->readDeviceFile(path, buffer.data(), length);
        return QByteArray(buffer.data(), length);
    }

    // The camera files go to a folder of their own (the connect copied
    // them into m_paramDir already).
    QString downloadInto(const QString& name)
    {
        const QString folder = m_dir.file(name);
        // The folder has to be set before the download, which takes its target from the manager
        // and has no argument for it.
        m_manager->setCameraParamDir(folder.toStdString(), 0);
        m_manager->downloadCameraParamFiles();
        return folder;
    }
};

} // namespace

// ---- camera parameter files ----

TEST_F(CameraManagerDeviceTest, DownloadWritesTheEightCameraFilesIntoTheFolder)
{
    connectScanner();
    const QString folder = downloadInto("params");

    QStringList expected;
    // Seven files come from the table and camparam.bin is the eighth. The device keeps Q.bin in a
    // subfolder, but the local copy lies directly in the target folder.
    for (const auto& file : kCameraFiles) {
        expected << file.first;
        EXPECT_EQ(nltest::readAll(folder + "/" + file.first), deviceFile(file.second)) << file.first;
        // Two failed reads would compare equal as empty arrays, so the copy must also have
        // content.
        EXPECT_FALSE(nltest::readAll(folder + "/" + file.first).isEmpty()) << file.first;
    }
    expected << "camparam.bin";
    expected.sort();
    // AllEntries includes folders, so a stray subfolder would show up as well as a stray file.
    // Both lists are sorted because only the set of names matters.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.sort();
    EXPECT_EQ(entries, expected) << "no camparam.yaml, no camparamLR folder";

    // The calibration text is kept combined with the access key, and the
    // module's copy at connect holds the same.
    const QByteArray text = deviceFile("/data/camparam/camparam.yaml");
    ASSERT_TRUE(text.contains("lastTime: "));
    const QByteArray stored = nltest::readAll(folder + "/camparam.bin");
    // Combining with the key keeps the length. This must be an ASSERT, since the loop indexes the
    // stored bytes by the size of the text.
    ASSERT_EQ(stored.size(), text.size());
    const std::string key = nl::deviceAccessKey();
    for (int i = 0; i < text.size(); ++i) {
        // The key is repeated along the text and joined by XOR, so applying it again gives the
        // text back. With a key of 16 bytes, byte 17 would be paired with key byte 1.
        ASSERT_EQ(static_cast<char>(stored[i] ^ key[static_cast<std::size_t>(i) % key.size()]), text[i]) << i;
    }
    EXPECT_EQ(stored, nltest::readAll(m_paramDir.path() + "/camparam.bin"));
}

TEST_F(CameraManagerDeviceTest, FailedOrOversizedReadsWriteNoLocalFile)
{
    connectScanner();
    // A device file larger than the transfer buffer is not cut short.
    const std::string big(150000, 'x');
    // The device takes all 150000 bytes, so the missing local Pl.bin below is the result of the
    // download's size limit and not of a failed write.
    ASSERT_TRUE(m_manager->writeDeviceFile(big.data(), "/data/camparam/Pl.bin", static_cast<int>(big.size())));
    // The first read (LC_RT.bin) fails.
    ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::DeviceFileRead, 1), 0);

    // The injected failure serves one read only. Nothing may read from the device between the
    // injection and this download, or LC_RT.bin would be read after all.
    const QString folder = downloadInto("params");
    EXPECT_FALSE(QFileInfo::exists(folder + "/LC_RT.bin"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Pl.bin"));
    // One file that cannot be copied does not end the download; the files after it are still
    // written.
    EXPECT_TRUE(QFileInfo::exists(folder + "/Distort.bin"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/camparam.bin"));
}

TEST_F(CameraManagerDeviceTest, DownloadWithoutFolderOrScannerWritesNothing)
{
    connectScanner();
    m_manager->setCameraParamDir(std::string(), 0);
    m_manager->downloadCameraParamFiles();  // nothing to write to

    ASSERT_EQ(kx::sim::unplugDevice(kScannerSerial), 0);
    // The manager has to let go of the scanner first, otherwise the download could still find a
    // connected one.
    ASSERT_TRUE(m_log->waitFor("disconnect", kScannerSerial));
    const QString folder = downloadInto("params");
    // The list is also empty when the folder does not exist, so the check holds whether or not the
    // download creates it.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(CameraManagerDeviceTest, ReadDeviceFileCopiesOnlyAWholeFile)
{
    connectScanner();
    const std::string content = "calibration result 42";
    ASSERT_TRUE(m_manager->writeDeviceFile(content.data(), "/data/calib/result.txt",
                                           static_cast<int>(content.size())));

    struct Case
    {
        const char* path;
        int bufferSize;
        bool injectFailure;
        bool read;
    };
    // The content has 21 characters, which fits a buffer of 64 but not one of 8. The first two
    // cases differ only in the injected failure, and that is used up by one read, so the later
    // cases fail for reasons of their own.
    const Case cases[] = {
        {"/data/calib/result.txt", 64, false, true},
        {"/data/calib/result.txt", 64, true, false},
        {"/data/calib/result.txt", 8, false, false},  // larger than the buffer
        {"/data/calib/missing.txt", 64, false, false},
        {"/data/../etc/passwd", 64, false, false},
        {"/etc/passwd", 64, false, false},
        {"/data/calib/", 64, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.injectFailure) {
            ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::DeviceFileRead, 1), 0);
        }
        // The filler makes a partial copy visible: after a refused read every byte must still be
        // '#', and the length of 0 is the only sign of failure the caller gets.
        std::vector<char> buffer(static_cast<std::size_t>(c.bufferSize), '#');
        int length = c.bufferSize;
        m_manager->readDeviceFile(c.path, buffer.data(), length);
        if (c.read) {
            ASSERT_EQ(length, static_cast<int>(content.size()));
            EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), content);
        } else {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '#'));
        }
    }
}

TEST_F(CameraManagerDeviceTest, WriteDeviceFileReportsFailures)
{
    connectScanner();
    const std::string data = "abc";
    const int n = static_cast<int>(data.size());
    EXPECT_TRUE(m_manager->writeDeviceFile(data.data(), "/data/calib/a.bin", n));
    EXPECT_EQ(deviceFile("/data/calib/a.bin"), QByteArray("abc"));

    ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::DeviceFileWrite, 1), 0);
    EXPECT_FALSE(m_manager->writeDeviceFile("xyz", "/data/calib/a.bin", 3));
    // The earlier content survives, so a failed write neither empties the file nor leaves part of
    // the new data in it.
    EXPECT_EQ(deviceFile("/data/calib/a.bin"), QByteArray("abc"));

    // A path with "..", a null buffer and a negative length are each refused with false.
    EXPECT_FALSE(m_manager->writeDeviceFile(data.data(), "/data/../a.bin", n));
    EXPECT_FALSE(m_manager->writeDeviceFile(nullptr, "/data/calib/a.bin", n));
    EXPECT_FALSE(m_manager->writeDeviceFile(data.data(), "/data/calib/a.bin", -1));
}

TEST_F(CameraManagerDeviceTest, WriteDeviceFileWithoutScannerSendsNothing)
{
    createManager();
    EXPECT_FALSE(m_manager->writeDeviceFile("abc", "/data/calib/a.bin", 3));
}

// ---- property writes ----

TEST_F(CameraManagerDeviceTest, PropertyWritesKeepTheirCopiesAndReachTheDevice)
{
    connectScanner();

    nl::PropertyValue range;
    // Values are placed by byte offset: two floats of 4 bytes each, at 0 and 4.
    range.setFloat(0, 200.7f);
    range.setFloat(4, 600.2f);
    ASSERT_EQ(m_manager->setProperty(0, 6, range, 0), 0);
    EXPECT_FLOAT_EQ(Peer::depthLimit(*m_manager, 0), 200.7f);
    EXPECT_FLOAT_EQ(Peer::depthLimit(*m_manager, 1), 600.2f);
    // The device gets whole numbers with the fraction cut off, while the local copies keep it.
    // 200.7 arrives as 200, where rounding would give 201.
    EXPECT_EQ(extension(1799).int32At(0), 200);
    EXPECT_EQ(extension(1799).int32At(4), 600);

    Peer::setExposureWarnings(*m_manager, 4, 2);
    nl::PropertyValue exposure;
    float before = 0.0f;
    ASSERT_EQ(camera()->getProperty(0, 0, before), 0);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_EQ(camera()->getPropertyRange(0, 0, low, high), 0);
    // A third of the way into the range the device reports, so the value is valid whatever the
    // limits are: a range of 0 to 30 would give 10.
    const float wanted = low + (high - low) / 3.0f;
    exposure.setFloat(0, wanted);
    // The two floats go separate ways: the one at offset 0 is written to the device property read
    // back below, the one at offset 4 becomes the manager's depth exposure copy.
    exposure.setFloat(4, 12.5f);
    ASSERT_EQ(m_manager->setProperty(0, 1, exposure, 0), 0);
    EXPECT_FLOAT_EQ(Peer::depthExposure(*m_manager), 12.5f);
    // The write has cleared both warning counters, which were set to 4 and 2 above.
    EXPECT_EQ(Peer::exposureWarnings(*m_manager), 0);
    float after = 0.0f;
    ASSERT_EQ(camera()->getProperty(0, 0, after), 0);
    EXPECT_FLOAT_EQ(after, wanted);

    // The device receives the number as given, but the local copy is true for 1 only. The 2 comes
    // after 0 so that the copy is already false and must stay so.
    for (int fringe : {1, 0, 2}) {
        ASSERT_EQ(m_manager->setProperty(2, 9, nl::PropertyValue::fromInt32(fringe), 0), 0);
        EXPECT_EQ(Peer::fringePattern(*m_manager), fringe == 1) << fringe;
        EXPECT_EQ(extension(2565).int32At(0), fringe);
    }

    // The accuracy mode reaches an ordinary scanner.
    ASSERT_EQ(m_manager->setProperty(0, 4, nl::PropertyValue::fromInt32(2), 0), 0);
    // The numbers differ on the two sides: mode 2 at the manager is 1 in the device's record.
    EXPECT_EQ(extension(10).bytes[0], 1);
}

TEST_F(CameraManagerDeviceTest, AccuracyModeIsRefusedOnTovaniScanners)
{
    connectScanner(kTovaniSerial);
    const std::uint8_t before = extension(10).bytes[0];
    // The mode is chosen to differ from the present one. With a byte of 0 the test asks for mode
    // 2, which an ordinary scanner stores as 1, so a write that got through would show in the next
    // check.
    EXPECT_EQ(m_manager->setProperty(0, 4, nl::PropertyValue::fromInt32(before ? 1 : 2), 0), kNotAccepted);
    EXPECT_EQ(extension(10).bytes[0], before);
}

TEST_F(CameraManagerDeviceTest, PropertyWritesOfOtherDevicesAreRefused)
{
    connectScanner();
    const nl::PropertyValue value = nl::PropertyValue::fromInt32(1);
    EXPECT_EQ(m_manager->setProperty(2, 9, value, 2), kNotAccepted);
    EXPECT_EQ(m_manager->setProperty(2, 9, value, -1), kNotAccepted);
    // A value of 1 for this property would have set the copy, so a refused write must leave the
    // local copies alone too.
    EXPECT_FALSE(Peer::fringePattern(*m_manager));
    // No tracker connected: the tracker handle answers.
    EXPECT_NE(m_manager->setProperty(2, 9, value, 1), 0);
    EXPECT_NE(m_manager->setProperty(2, 9, value, 1), kNotAccepted);
}

TEST_F(CameraManagerDeviceTest, LaserSwitchWritesOnlyChangesAndKeepsTheStateOnlyWhenWritten)
{
    connectScanner();
    // In this record the number at offset 4 carries the switch: 2 for on, 3 for off.
    auto laserField = [&] { return extension(2817).int32At(4); };

    // The manager starts with the laser enabled, so the first real change is switching it off.
    m_manager->slotLaserEnable(false);
    EXPECT_FALSE(Peer::laserEnabled(*m_manager));
    EXPECT_EQ(extension(2817).int32At(0), 2);
    EXPECT_EQ(laserField(), 3);

    // The same state again writes nothing.
    kx::ExtensionRecord marker = extension(2817);
    // 99 is a value that no laser switch writes. It is put on the device behind the manager's
    // back, so any needless write would replace it with 2 or 3.
    marker.setInt32(4, 99);
    ASSERT_EQ(camera()->setPropertyExtension(2817, &marker), 0);
    m_manager->slotLaserEnable(false);
    EXPECT_EQ(laserField(), 99);

    // While locked nothing changes.
    m_manager->setLaserLocked(true);
    m_manager->slotLaserEnable(true);
    EXPECT_EQ(laserField(), 99);
    EXPECT_FALSE(Peer::laserEnabled(*m_manager));

    m_manager->setLaserLocked(false);
    // The request made while locked must not have changed the remembered state. Had it done so,
    // this call would count as a repeat, write nothing and leave the 99 in place.
    m_manager->slotLaserEnable(true);
    EXPECT_EQ(laserField(), 2);
    EXPECT_TRUE(Peer::laserEnabled(*m_manager));
}

TEST_F(CameraManagerDeviceTest, FailedLaserWriteKeepsTheOldState)
{
    connectScanner(kScannerSerial, ", \"unsupportedExtensions\": [2817]");
    m_manager->slotLaserEnable(false);
    // If the state followed a failed write, the next request to switch off would be taken as no
    // change and never be sent.
    EXPECT_TRUE(Peer::laserEnabled(*m_manager));
}

TEST_F(CameraManagerDeviceTest, LaserSignalSwitchesTheLaserOnTheManagersThread)
{
    connectScanner();
    emit m_manager->sigLaserEnable(false);
    // The slot may run from the event loop and not inside the emit, so the test waits for the
    // state before it reads the device.
    EXPECT_TRUE(nltest::waitUntil([&] { return !Peer::laserEnabled(*m_manager); }, 2000));
    EXPECT_EQ(extension(2817).int32At(4), 3);
}

// ---- turntable, exposure mode, auto exposure ----

TEST_F(CameraManagerDeviceTest, TurntableStopSetsTheFramesToCaptureByTexture)
{
    createManager();
    struct Case
    {
        bool texture;
        int frames;
    };
    // Without texture three frames are to be captured after a stop, with texture one. The start
    // signal clears the stopped flag only.
    for (const Case c : {Case{false, 3}, Case{true, 1}}) {
        m_manager->setTextureOn(c.texture);
        emit PartManagement::instance()->sigTurnAngleEnd();
        EXPECT_TRUE(Peer::turntableStopped(*m_manager));
        EXPECT_EQ(CameraManagerTestPeer::framesToCapture(*m_manager), c.frames);

        emit PartManagement::instance()->sigTurntableStart();
        EXPECT_FALSE(Peer::turntableStopped(*m_manager));
        EXPECT_EQ(CameraManagerTestPeer::framesToCapture(*m_manager), c.frames) << "the start leaves the count";
    }
}

TEST_F(CameraManagerDeviceTest, ExposureModeIsTwoOnlyForFringeFramesOfFormatSeven)
{
    connectScanner();
    // Fringe is switched on before there is a stream, so the first check shows that fringe alone
    // does not change the exposure mode.
    ASSERT_EQ(m_manager->setProperty(2, 9, nl::PropertyValue::fromInt32(1), 0), 0);
    // No depth stream yet: not format 7, the value is kept whatever the fringe.
    EXPECT_NE(m_manager->applyStreamFormatMode(1.5f), 7);
    EXPECT_FLOAT_EQ(Peer::depthExposureMode(*m_manager), 1.5f);

    // Format index 5: the depth stream of code 265 (frame format 7).
    m_manager->setScannerStreamFormat(5, 160, 100);
    // The format must be set before the stream is started, as the start only gets the size and
    // takes the format index from the manager.
    ASSERT_EQ(m_manager->startStream(0, true, false, false, 0.0f, 0, 160, 100), 0);
    ASSERT_EQ(m_manager->applyStreamFormatMode(1.5f), 7);
    // Format 7 with fringe on replaces the requested 1.5 with 2. With fringe off on the same
    // stream the 1.5 is kept, so both conditions are needed.
    EXPECT_FLOAT_EQ(Peer::depthExposureMode(*m_manager), 2.0f);

    ASSERT_EQ(m_manager->setProperty(2, 9, nl::PropertyValue::fromInt32(0), 0), 0);
    EXPECT_EQ(m_manager->applyStreamFormatMode(1.5f), 7);
    EXPECT_FLOAT_EQ(Peer::depthExposureMode(*m_manager), 1.5f);
    EXPECT_EQ(m_manager->stopStream(0), 0);
}

TEST_F(CameraManagerDeviceTest, RoiAutoExposureStartsOnceAndStopsWithASignal)
{
    connectScanner();
    // The spy listens before the first start. A count of 1 at the end therefore also shows that
    // starting, and a refused start, send no signal.
    QSignalSpy spy(m_manager.get(), &CameraManager::sigDepthExposureTypeChanged);

    EXPECT_TRUE(m_manager->setRoiAutoExposure(true));
    EXPECT_TRUE(Peer::roiRunning(*m_manager));
    EXPECT_FALSE(m_manager->setRoiAutoExposure(true)) << "a second start is refused";

    EXPECT_TRUE(m_manager->setRoiAutoExposure(false));
    EXPECT_FALSE(Peer::roiRunning(*m_manager));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), false);
    EXPECT_FALSE(m_manager->setRoiAutoExposure(false)) << "nothing left to stop";
}

// ---- property map and pass-through ----

TEST_F(CameraManagerDeviceTest, ScannerPropertyMapTakesAnyTextAndRotationNeedsANumber)
{
    connectScanner();
    m_manager->setScannerProperty(2, "90");
    m_manager->setScannerProperty(2, "quarter");  // not a number: stored, not sent
    m_manager->setScannerProperty(7, "x");
    const std::map<int, std::string> properties = m_manager->getScannerProperties();
    // The last text wins even though it was not sent, so the map can differ from the rotation the
    // device was last given.
    EXPECT_EQ(properties.at(2), "quarter");
    EXPECT_EQ(properties.at(7), "x");
}

TEST_F(CameraManagerDeviceTest, WifiAndDeviceTextsPassThroughToTheScanner)
{
    connectScanner();
    ASSERT_EQ(m_manager->setWifiParam(0, "lab-net", "s3cret pass", true, 0), 0);
    std::string name;
    std::string password;
    bool flag = false;
    ASSERT_EQ(m_manager->getWifiParam(0, name, password, flag, 0), 0);
    EXPECT_EQ(name, "lab-net");
    EXPECT_EQ(password, "s3cret pass");

    ASSERT_EQ(m_manager->setDeviceText("US", 0), 0);
    std::string text;
    ASSERT_EQ(m_manager->getDeviceText(text, 0), 0);
    EXPECT_EQ(text, "US");

    // Only index 0 is the scanner. Index 2 is refused for the Wi-Fi calls, and the device text
    // refuses index 1 as well.
    EXPECT_EQ(m_manager->setWifiParam(0, "n", "p", true, 2), kNotAccepted);
    EXPECT_EQ(m_manager->setWifiMode(0, 2), kNotAccepted);
    EXPECT_EQ(m_manager->setDeviceText("EU", 1), kNotAccepted);
    // Read again from the device to show that the refused "EU" did not reach it.
    ASSERT_EQ(m_manager->getDeviceText(text, 0), 0);
    EXPECT_EQ(text, "US");
}
