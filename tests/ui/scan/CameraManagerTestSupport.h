#pragma once

// Test fixture of the camera manager: simulated scanners through kx::sim,
// shrunk waits, a recording frame observer, a log of the device signals and
// waiting helpers.

#include "CameraManager.h"
#include "CameraManagerTimings.h"
#include "DeviceTimings.h"
#include "IFrameData.h"
#include "ScanStreamObserver.h"

#include "FakeFrameData.h"
#include "SimDeviceText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cmtest {

// The access key the camera manager gives by default (settings without one).
constexpr const char* kKey = "326c90f57efde026";
// Supported scanner (model 0A8, colour camera), tracker (0K0), a scanner of
// an unsupported model (1A4) and a second supported scanner (0A9).
constexpr const char* kScannerSerial = "TST20240100010A81";
constexpr const char* kTrackerSerial = "TST20240100020K00";
constexpr const char* kUnsupportedSerial = "TST20240100031A41";
constexpr const char* kSecondScannerSerial = "TST20240100040A91";
// A supported scanner without colour camera (its frames need no colour).
constexpr const char* kMonoScannerSerial = "TST20240100050A80";
// A device refused by serial although its model (0A3) is supported.
constexpr const char* kRefusedSerial = "RFD20190300010A31";

// A small, fast simulated device (without depth noise); members as the
// device folder's files.
struct DeviceText : nltest::SimDeviceText
{
    DeviceText()
    {
        serial = kScannerSerial;
        key = kKey;
    }
};

// A frame with no content, for hand-over tests that compare pointers.
using StubFrame = nltest::FakeFrameData;

// Records every onFrame call (any thread).
class RecordingObserver : public ScanStreamObserver
{
public:
    struct Call
    {
        bool series = false;                // the frame-list form
        std::vector<nl::FramePtr> depth;    // one entry for the single form
        nl::FramePtr colour;
    };

    void onFrame(std::vector<nl::FramePtr> depthFrames, nl::FramePtr colourFrame) override;
    void onFrame(nl::FramePtr depthFrame, nl::FramePtr colourFrame) override;

    std::vector<Call> calls() const;
    int count() const;
    // Runs the event loop until at least n calls arrived.
    bool waitForCalls(int n, int timeoutMs = 5000) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The device signals of a camera manager, as the GUI thread receives them.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    struct Entry
    {
        QString signal;  // "online", "unsupported", "offline", "connecting", "connect", "disconnect",
                         // "reconnect", "recovery"
        QString serial;
    };

    explicit SignalLog(CameraManager* manager);

    std::vector<Entry> entries() const { return m_entries; }
    int count(const QString& signal, const QString& serial = QString()) const;
    // Runs the event loop until signal (for serial, when given) came count
    // times.
    bool waitFor(const QString& signal, const QString& serial = QString(), int count = 1, int timeoutMs = 5000);

private:
    std::vector<Entry> m_entries;
};

} // namespace cmtest

// Private steps of the camera manager, for tests.
class CameraManagerTestPeer
{
public:
    static void handOverFrame(CameraManager& m, const nl::FramePtr& depth, const nl::FramePtr& colour)
    {
        m.handOverFrame(depth, colour);
    }
    static void handOverFrames(CameraManager& m, const nl::FramePtr& depth, const nl::FramePtr& colour,
                               const nl::FrameList& depthList, const nl::FrameList& colourList, bool colourExpected)
    {
        m.handOverFrames(depth, colour, depthList, colourList, colourExpected);
    }
    static void handOverCalibrationFrames(CameraManager& m, const nl::FramePtr& depth, const nl::FramePtr& colour)
    {
        m.handOverCalibrationFrames(depth, colour, nl::FrameList());
    }
    static void joinCalibrationHandOvers(CameraManager& m) { m.joinCalibrationHandOvers(false); }
    static void setScanMethod(CameraManager& m, int method) { m.m_scanMethod.store(method); }
    static void setTextureOn(CameraManager& m, bool on) { m.m_textureOn.store(on); }
    static void setFramesToCapture(CameraManager& m, int n)
    {
        std::lock_guard<std::mutex> lock(m.m_turntableMutex);
        m.m_framesToCapture = n;
    }
    // The single-shot frames still to deliver, as the scan workflow reads them.
    static int framesToCapture(CameraManager& m) { return m.singleShotFrameCount(); }
    static int observerCount(CameraManager& m) { return static_cast<int>(m.observersSnapshot().size()); }
    static void deviceChange(CameraManager& m, const std::vector<nl::ScannerInfo>& online,
                             const std::vector<nl::ScannerInfo>& offline)
    {
        CameraManager::handleDeviceChange(online, offline, &m);
    }
    static void deviceMessage(CameraManager& m, const std::string& text)
    {
        CameraManager::handleDeviceMessage(text, &m);
    }
    static int farNearState(CameraManager& m) { return m.m_farNearState.load(); }
    static int scanMethod(CameraManager& m) { return m.m_scanMethod.load(); }
    static void setFrameCount(CameraManager& m, int n) { m.m_frameCount.store(n); }
};

namespace cmtest {

// A device record as the module delivers it.
nl::ScannerInfo makeInfo(const std::string& serial, const std::string& name = "KEV3", int connectMode = 0,
                         const std::string& firmware = "v3.2.10.20240105");

// Every test starts with no device, shrunk waits and no camera manager; it
// ends with the manager destroyed and the library emptied.
class CameraManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a simulated device (online as the text says).
    void addDevice(const DeviceText& device = DeviceText());
    // Creates the manager (m_manager) and its signal log. With paramDir the
    // scanner's camera files go to m_paramDir (set before any connection).
    void createManager(bool paramDir = true);
    // Destroys the manager, then its log (signals already queued reach it).
    void releaseManager();
    // Runs the event loop until the device of serial is connected.
    bool waitConnected(const std::string& serial, int device = 0, int timeoutMs = 5000);

    nltest::TempDir m_dir;       // description base folder
    nltest::TempDir m_emptyDir;  // library device folder (no descriptions)
    nltest::TempDir m_paramDir;  // the scanner's camera files
    std::unique_ptr<CameraManager> m_manager;
    std::unique_ptr<SignalLog> m_log;

private:
    CameraManagerTimings m_savedTimings;
    nl::DeviceTimings m_savedDeviceTimings;
};

} // namespace cmtest
