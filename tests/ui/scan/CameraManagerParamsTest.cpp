// Scan-mode parameter maps, gyro and IMU, calibration time and the far/near
// camera state of the camera manager, over simulated scanners and the
// parameter files beside the test program.

#include "CameraManagerTestSupport.h"

#include "KxSim.h"

#include <QRegularExpression>

#include <string>

using namespace cmtest;

namespace {

// A scanner with a far and a near camera (model 0M1), a Tovani scanner
// (0L1); the fixture's default scanner (0A8) has only the entries that
// serve every model.
constexpr const char* kFarNearSerial = "TST20240100050M11";
constexpr const char* kTovaniSerial = "TST20240100060L11";

// readCalibrationTime() gets its text from this device file, so writing here changes what it
// returns.
const char* const kCalibrationPath = "/data/camparam/camparam.yaml";

// One row of a lookup table. The four numbers are passed to getScanModeParam() unchanged,
// including values out of range. The name is compared for failed lookups too, which shows that
// they leave the output alone.
struct LookupCase
{
    int method;
    int mode;
    int feature;
    int scene;
    bool found;
    const char* name;  // the record found; "untouched" when none
};

// Fixture for lookups in the parameter maps. connectScanner() picks the model through the serial,
// which decides the entries available; expectLookups() then runs a table of cases through
// lookup(). Lookups also depend on state the manager keeps, namely the map selected last and the
// far/near state read last, so the order of calls in a test matters.
class CameraManagerParamsTest : public CameraManagerTest
{
protected:
    // A manager connected to one simulated scanner.
    void connectScanner(const std::string& serial, const std::string& firmware = "v3.2.10.20240105",
                        const std::string& extra = std::string())
    {
        DeviceText device;
        device.serial = serial;
        device.firmware = firmware;
        device.extra = extra;
        addDevice(device);
        createManager();
        ASSERT_TRUE(waitConnected(serial));
    }

    // Looks a record up; its name tells which scene key was found.
    bool lookup(int method, int mode, int feature, int scene, std::string& name)
    {
        ScanParamThreshold out;
        // Set beforehand so that a lookup that finds nothing but still writes to the output is
        // noticed.
        out.name = "untouched";
        const bool found = m_manager->getScanModeParam(method, mode, feature, scene, out);
        name = out.name;
        return found;
    }

    // The array is taken by reference so that its length is deduced and the tables need no count
    // of their own.
    template <std::size_t N>
    void expectLookups(const LookupCase (&cases)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            const LookupCase& c = cases[i];
            std::string name;
            EXPECT_EQ(lookup(c.method, c.mode, c.feature, c.scene, name), c.found)
                << "case " << i << ": method " << c.method << " mode " << c.mode << " feature " << c.feature
                << " scene " << c.scene;
            EXPECT_EQ(name, c.name) << "case " << i;
        }
    }

    bool writeCalibrationText(const std::string& text)
    {
        return m_manager->writeDeviceFile(text.data(), kCalibrationPath, static_cast<int>(text.size()));
    }
};

} // namespace

TEST_F(CameraManagerParamsTest, LooksUpScenesOfAnOrdinaryScannerAndFallsBackToCommonEntries)
{
    connectScanner(kTovaniSerial);
    // Scenes 7 and 8 exist for this model and 9 is the first number past the end. Scene 0 gives
    // the plain "general" entry, while 7 and 8 give entries named for the model.
    const LookupCase cases[] = {
        // Tovani entries of the area-scan file.
        {0, 0, 0, 0, true, "general"},
        {0, 1, 1, 8, true, "tovan_reflect"},
        {0, 2, 0, 7, false, "untouched"},  // no high-speed mode in the file
        // Feature 2 is looked up as "marker", exactly as feature 1.
        {1, 0, 2, 7, true, "tovan_dark"},
        {1, 0, 1, 7, true, "tovan_dark"},
        // Arguments outside the listed values.
        {1, 3, 0, 0, false, "untouched"},
        {1, 0, 3, 0, false, "untouched"},
        {1, 0, 0, 9, false, "untouched"},
        {1, 0, -1, 0, false, "untouched"},
        // No single-line entries at all.
        {2, 0, 0, 0, false, "untouched"},
    };
    expectLookups(cases);
}

TEST_F(CameraManagerParamsTest, ScannerWithoutOwnEntriesUsesTheCommonOnes)
{
    connectScanner(kScannerSerial);
    // The fallback works for each method by itself: method 0 has common entries and succeeds,
    // method 1 has none and fails for the same mode, feature and scene.
    const LookupCase cases[] = {
        {0, 0, 0, 0, true, "general"},
        {0, 2, 1, 6, true, "body_large"},
        {0, 0, 0, 7, false, "untouched"},  // Tovani scenes are not among the common ones
        {1, 0, 0, 0, false, "untouched"},  // the cross-line file has no common entries
    };
    expectLookups(cases);
}

TEST_F(CameraManagerParamsTest, FarNearScannerAppendsTheCameraStateToTheScene)
{
    connectScanner(kFarNearSerial);
    int state = -1;
    // This read comes first because the lookups use the state it stores, not the device's present
    // one. State 0 selects the names ending in "_far", so scene 4 is found as "dark_far".
    ASSERT_TRUE(m_manager->getFarNearStatus(&state));
    ASSERT_EQ(state, 0);

    const LookupCase farCases[] = {
        {0, 0, 0, 4, true, "dark_far"},
        {0, 1, 1, 6, true, "body_large_far"},
        {0, 0, 0, 7, false, "untouched"},  // only seven scenes on this model
        {0, 0, 0, 8, false, "untouched"},
    };
    expectLookups(farCases);

    // Switching keeps the state until it is read again.
    ASSERT_TRUE(m_manager->switchFarNearCamera(1));
    EXPECT_EQ(CameraManagerTestPeer::farNearState(*m_manager), 0);
    std::string name;
    EXPECT_TRUE(lookup(0, 0, 0, 1, name));
    // The device has been told to switch, but the stored state is still 0, so the lookup goes on
    // giving the far record.
    EXPECT_EQ(name, "face_far");

    ASSERT_TRUE(m_manager->getFarNearStatus(&state));
    EXPECT_EQ(state, 1);
    EXPECT_EQ(CameraManagerTestPeer::farNearState(*m_manager), 1);
    EXPECT_TRUE(lookup(0, 0, 0, 1, name));
    // Reading the state stored a 1, and the same lookup now gives the near record.
    EXPECT_EQ(name, "face_near");
}

TEST_F(CameraManagerParamsTest, NearFarSwitchReportsSwitchingUntilTheDeviceHasChanged)
{
    // The simulated switch takes 300 ms, long enough for the read right after the request to find
    // the device still switching.
    connectScanner(kFarNearSerial, "v3.2.10.20240105", R"(, "nearCamera": {"switchMs": 300})");
    int state = -1;
    ASSERT_TRUE(m_manager->getFarNearStatus(&state));
    EXPECT_EQ(state, 0);
    ASSERT_TRUE(m_manager->switchFarNear(1));
    ASSERT_TRUE(m_manager->getFarNearStatus(&state));
    // State 2 means that the switch is under way; 0 and 1 are the far and the near camera.
    EXPECT_EQ(state, 2);
    // Each poll reads the state from the device again, as the stored value changes only through
    // such a read.
    EXPECT_TRUE(nltest::waitUntil(
        [&] { return m_manager->getFarNearStatus(&state) && state != 2; }, 5000));
    EXPECT_EQ(state, 1);
}

TEST_F(CameraManagerParamsTest, SuccessfulLookupIsKeptAndFailedOneLeavesTheOutputAlone)
{
    connectScanner(kScannerSerial);
    ScanParamThreshold current;
    EXPECT_FALSE(m_manager->currentScanParam(current));  // none chosen yet
    ScanParamThreshold out;
    ASSERT_TRUE(m_manager->getScanModeParam(0, 1, 0, 0, out));
    EXPECT_EQ(out.name, "general");
    EXPECT_EQ(out.dmin, 120);  // the accuracy-mode record, not the fast one

    ScanParamThreshold other;
    other.name = "mine";
    other.dmin = -7;
    // Scene 42 does not exist. The caller's record must come back with its own name and number, so
    // a caller can pass in defaults and ignore a miss.
    EXPECT_FALSE(m_manager->getScanModeParam(0, 1, 0, 42, other));
    EXPECT_EQ(other.name, "mine");
    EXPECT_EQ(other.dmin, -7);
    // The current record stays the last one found.
    ASSERT_TRUE(m_manager->currentScanParam(current));
    EXPECT_EQ(current.name, "general");
    EXPECT_EQ(current.dmin, 120);
}

TEST_F(CameraManagerParamsTest, UnknownMethodKeepsTheMapSelectedBefore)
{
    connectScanner(kScannerSerial);
    std::string name;
    // Method 1 has no entries for this scanner: its empty map is selected.
    EXPECT_FALSE(lookup(1, 0, 0, 0, name));
    // An unknown method selects no map and searches the one chosen before. The same method 5 fails
    // here, after method 1, and succeeds below, after method 0.
    EXPECT_FALSE(lookup(5, 0, 0, 0, name));
    // Method 0 has: method 5 now looks up in its map.
    EXPECT_TRUE(lookup(0, 0, 0, 0, name));
    EXPECT_TRUE(lookup(5, 0, 0, 3, name));
    EXPECT_EQ(name, "body");
    // Method 7 is unknown too, so this is again the map of method 0, with one entry for each of
    // its modes.
    EXPECT_EQ(m_manager->loadScanParamMaps(7, true).size(), 3);  // fastmode, accuracymode, highSpeedmode
}

TEST_F(CameraManagerParamsTest, WithoutScannerNothingIsLookedUpButCommonMethodsAreListed)
{
    createManager();
    std::string name;
    EXPECT_FALSE(lookup(0, 0, 0, 0, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(m_manager->loadScanParamMaps(0, false).isEmpty());

    QVector<int> methods;
    EXPECT_TRUE(m_manager->loadAllScanParamMaps(methods));
    // Method 0 is the only one with common entries, so it is the only one offered without a
    // scanner.
    EXPECT_EQ(methods, QVector<int>({0}));
}

TEST_F(CameraManagerParamsTest, MethodListIsCachedUntilTheScannerGoesOffline)
{
    DeviceText tovani;
    tovani.serial = kTovaniSerial;
    // Registered offline so that the first call below is made without a scanner and puts the short
    // list in the cache.
    tovani.online = false;
    addDevice(tovani);
    createManager();

    QVector<int> methods;
    m_manager->loadAllScanParamMaps(methods);
    EXPECT_EQ(methods, QVector<int>({0}));

    ASSERT_EQ(kx::sim::plugDevice(kTovaniSerial), 0);
    ASSERT_TRUE(waitConnected(kTovaniSerial));
    // Emptied so that the 0 from the first call cannot pass for an answer to the second.
    methods.clear();
    m_manager->loadAllScanParamMaps(methods);
    EXPECT_EQ(methods, QVector<int>({0})) << "the list of the first call is kept";

    ASSERT_EQ(kx::sim::unplugDevice(kTovaniSerial), 0);
    // Without this wait, waitConnected() could be satisfied by the old connection, before the
    // manager has dropped the cached list.
    ASSERT_TRUE(m_log->waitFor("disconnect", kTovaniSerial));
    ASSERT_EQ(kx::sim::plugDevice(kTovaniSerial), 0);
    ASSERT_TRUE(waitConnected(kTovaniSerial));
    methods.clear();
    m_manager->loadAllScanParamMaps(methods);
    // Method 2 is missing because this model has no single-line entries, as the lookup table above
    // also shows.
    EXPECT_EQ(methods, QVector<int>({0, 1, 3, 4}));
}

TEST_F(CameraManagerParamsTest, ParameterMapIsReadForTheScannerConnectedWhenFirstNeeded)
{
    createManager();
    // Nothing connected: nothing is read, the map stays empty.
    EXPECT_TRUE(m_manager->loadScanParamMaps(1, true).isEmpty());

    DeviceText tovani;
    tovani.serial = kTovaniSerial;
    // The scanner arrives after the empty result above, which must not have been kept as the map
    // of method 1.
    addDevice(tovani);
    ASSERT_TRUE(waitConnected(kTovaniSerial));
    const ScanParamMap& map = m_manager->loadScanParamMaps(1, false);
    ASSERT_TRUE(map.contains("fastmode"));
    // The map is nested by mode, feature and scene, in that order.
    EXPECT_TRUE(map["fastmode"]["marker"].contains("tovan_reflect"));
}

// ---- gyro and IMU ----

TEST_F(CameraManagerParamsTest, GyroSupportOfCompanionScannersFollowsTheFirmware)
{
    struct Case
    {
        const char* firmware;
        bool supported;
    };
    // The leading numbers decide before the date: v2.6.31 with a January date is supported, while
    // v2.6.29 with a later December date is not.
    const Case cases[] = {
        {"v2.6.30.20241012", true},   // the lowest version with gyro
        {"v2.6.31.20240101", true},
        {"v3.0.0.20230101", true},
        {"v2.6.29.20241231", false},  // older: nothing written
        {"v2.5.30.20241012", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        connectScanner(kFarNearSerial, c.firmware);
        bool supported = false;
        // A value no device reports here, so it shows that the version was left alone.
        short version = -5;
        m_manager->readGyroSupport(&supported, &version);
        EXPECT_EQ(supported, c.supported);
        EXPECT_EQ(version, -5) << "the companion series reports no version";
        // Each case needs a manager and a device of its own. Tearing down first and setting up
        // again leaves the fixture ready for the next round, and for the final TearDown that the
        // framework calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(CameraManagerParamsTest, GyroSupportAndVersionAreReadFromTheDevice)
{
    connectScanner(kScannerSerial);
    bool supported = false;
    short version = 0;
    m_manager->readGyroSupport(&supported, &version);
    EXPECT_TRUE(supported);
    EXPECT_EQ(version, 2);
}

TEST_F(CameraManagerParamsTest, GyroVersionIsReadEvenWhenSupportCannotBe)
{
    // The device refuses extension 25, so the support flag cannot be read and stays false. The
    // version is read separately and still arrives.
    connectScanner(kScannerSerial, "v3.2.10.20240105", ", \"unsupportedExtensions\": [25]");
    bool supported = false;
    short version = 0;
    m_manager->readGyroSupport(&supported, &version);
    EXPECT_FALSE(supported);
    EXPECT_EQ(version, 2);
}

TEST_F(CameraManagerParamsTest, ImuCalibrationRunsThroughTheManager)
{
    connectScanner(kScannerSerial);
    int state = -1;
    ASSERT_EQ(m_manager->getIMUCalibrationState(2, &state), 0);
    EXPECT_EQ(state, 0);

    ASSERT_EQ(m_manager->startIMUCalibration(2), 0);
    // The calibration takes a while, so the state is polled until it goes from 0 to 1. The poll
    // also requires each read to succeed.
    EXPECT_TRUE(nltest::waitUntil(
        [&] { return m_manager->getIMUCalibrationState(2, &state) == 0 && state == 1; }, 3000));
    EXPECT_EQ(m_manager->stopIMUCalibration(), 0);

    ASSERT_EQ(m_manager->setIMUCalibrationDate(1700000000u), 0);
    EXPECT_EQ(m_manager->getIMUCalibrationDate(), 1700000000);
}

TEST_F(CameraManagerParamsTest, ImuOperationsWithoutScannerFail)
{
    createManager();
    int state = 7;
    EXPECT_NE(m_manager->startIMUCalibration(0), 0);
    EXPECT_NE(m_manager->getIMUCalibrationState(0, &state), 0);
    EXPECT_NE(m_manager->stopIMUCalibration(), 0);
    // The date has no error code of its own: without a scanner it is 0, where the other calls
    // return something other than 0.
    EXPECT_EQ(m_manager->getIMUCalibrationDate(), 0);
}

// ---- calibration time and far/near ----

TEST_F(CameraManagerParamsTest, CalibrationTimeComesFromTheDevicesCalibrationText)
{
    connectScanner(kScannerSerial);
    // The simulated scanner's own text.
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(m_manager->readCalibrationTime()).hasMatch())
        << m_manager->readCalibrationTime().toStdString();

    struct Case
    {
        const char* text;
        const char* time;
    };
    // The time is whatever stands between the quotes, in any form. Leading spaces are allowed, the
    // first match wins, the key is case-sensitive, and a line without a quoted value gives an
    // empty text.
    const Case cases[] = {
        {"%YAML:1.0\n---\nlastTime: \"20230102030405\"\nimageWidth: 160\n", "20230102030405"},
        {"lastTime: \"2023-01-02 03:04:05\"\r\n", "2023-01-02 03:04:05"},
        {"  lastTime: \"first\"\nlastTime: \"second\"\n", "first"},
        {"imageWidth: 160\nlasttime: \"x\"\n", ""},
        {"lastTime: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same device file, so a time remembered from an earlier read
        // would fail the next case.
        ASSERT_TRUE(writeCalibrationText(c.text));
        EXPECT_EQ(m_manager->readCalibrationTime().toStdString(), c.time);
    }
}

TEST_F(CameraManagerParamsTest, WithoutScannerTheDeviceStatesAreNotRead)
{
    createManager();
    EXPECT_TRUE(m_manager->readCalibrationTime().isEmpty());
    // 9 is none of the states 0, 1 and 2, so finding it afterwards proves that the failed read
    // wrote nothing.
    int state = 9;
    EXPECT_FALSE(m_manager->getFarNearStatus(&state));
    EXPECT_EQ(state, 9);
    EXPECT_FALSE(m_manager->switchFarNearCamera(1));
    bool supported = false;
    short version = 0;
    m_manager->readGyroSupport(&supported, &version);
    EXPECT_FALSE(supported);
    EXPECT_EQ(version, 0);
}
