// Stream control of the camera manager: start, pause, resume, stop and
// restart of the scanner, tracker and tracker-s streams, and the switch
// between scan methods.

#include "CameraManagerStreamFakes.h"
#include "CameraManagerTestSupport.h"

#include "ScanFrameHandler.h"
#include "ScannerMgrResult.h"

#include <QObject>

using namespace cmtest;
using cmstream::FakeScannerMgr;
using cmstream::FakeTrackerScannerMgr;
using Peer = CameraManagerStreamTestPeer;

namespace {

constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;
constexpr std::int32_t kNoObject = nl::ScannerMgrResult::NoObject;
constexpr std::int32_t kFailed = nl::ScannerMgrResult::Failed;

bool contains(const std::vector<std::string>& calls, const std::string& text)
{
    return std::find(calls.begin(), calls.end(), text) != calls.end();
}

class StreamControlTest : public CameraManagerTest
{
protected:
    // The simulated mono scanner connected, its frames handled at 160 x 100.
    void connectSimulatedScanner()
    {
        DeviceText device;
        device.serial = kMonoScannerSerial;
        addDevice(device);
        createManager();
        ASSERT_TRUE(waitConnected(kMonoScannerSerial));
        ScanFrameHandler::setPreviewFrameSize(160, 100);
        ScanFrameHandler::setFullFrameSize(160, 100);
    }
    // A manager whose scanner is the scripted one, connected as serial.
    void createWithFakeScanner(const std::string& serial = kMonoScannerSerial)
    {
        createManager(false);
        m_scanner = std::make_shared<FakeScannerMgr>();
        Peer::setScanner(*m_manager, m_scanner, serial);
        m_manager->addFrameObserver(m_observer);
        QObject::connect(m_manager.get(), &CameraManager::sigStartStream, &m_context,
                         [this](StreamType) { ++m_starts; });
        QObject::connect(m_manager.get(), &CameraManager::sigStopStream, &m_context, [this] { ++m_stops; });
        QObject::connect(m_manager.get(), &CameraManager::sigRestart, &m_context, [this] { ++m_restarts; });
    }

    // Lets queued signals arrive.
    void settle() { nltest::waitUntil([] { return false; }, 30); }

    std::shared_ptr<FakeScannerMgr> m_scanner;
    std::shared_ptr<RecordingObserver> m_observer = std::make_shared<RecordingObserver>();
    QObject m_context;
    int m_starts = 0;
    int m_stops = 0;
    int m_restarts = 0;
};

} // namespace

// The whole cycle against a simulated scanner: a paused start runs no
// thread, resume brings frames, pause ends them, stop ends the stream.
TEST_F(StreamControlTest, simulatedScannerStartPausedResumePauseStop)
{
    connectSimulatedScanner();
    if (HasFatalFailure()) {
        return;
    }
    auto observer = std::make_shared<RecordingObserver>();
    m_manager->addFrameObserver(observer);
    int starts = 0;
    int stops = 0;
    QObject::connect(m_manager.get(), &CameraManager::sigStartStream, &m_context, [&](StreamType) { ++starts; });
    QObject::connect(m_manager.get(), &CameraManager::sigStopStream, &m_context, [&] { ++stops; });

    ASSERT_EQ(m_manager->startStream(0, true, true, true, -10.0f, 0, 640, 480), 0);
    settle();
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(Peer::streamRunning(*m_manager, 0));
    EXPECT_EQ(observer->count(), 0);

    ASSERT_EQ(m_manager->resumeStream(0, 0), 0);
    ASSERT_TRUE(observer->waitForCalls(3));
    EXPECT_EQ(starts, 1);
    for (const RecordingObserver::Call& call : observer->calls()) {
        ASSERT_FALSE(call.series);
        ASSERT_TRUE(call.depth[0] && call.depth[0]->getData());
        EXPECT_FALSE(call.colour) << "a scanner without colour camera hands over no colour frame";
    }
    EXPECT_GT(m_manager->getFrameErrorState(), 0);

    ASSERT_EQ(m_manager->pauseStream(true, 0), 0);
    EXPECT_EQ(m_manager->getFrameErrorState(), 0) << "an ended loop resets the frame count";
    const int afterPause = observer->count();
    settle();
    EXPECT_EQ(observer->count(), afterPause);
    EXPECT_EQ(stops, 1);

    ASSERT_EQ(m_manager->resumeStream(0, 0), 0);
    ASSERT_TRUE(observer->waitForCalls(afterPause + 2));
    ASSERT_EQ(m_manager->stopStream(0), 0);
    const int afterStop = observer->count();
    settle();
    EXPECT_EQ(observer->count(), afterStop);
    EXPECT_FALSE(Peer::streamRunning(*m_manager, 0));
    EXPECT_EQ(stops, 2);
}

// A colour scanner in area scanning with texture on pairs each depth frame
// with its colour frame.
TEST_F(StreamControlTest, simulatedColourScannerPairsFramesWithTexture)
{
    addDevice();
    createManager();
    ASSERT_TRUE(waitConnected(kScannerSerial));
    m_manager->setTextureOn(true);
    // The colour stream runs with the wide depth format.
    m_manager->setScannerStreamFormat(4, 1600, 1200);
    auto observer = std::make_shared<RecordingObserver>();
    m_manager->addFrameObserver(observer);

    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_TRUE(observer->waitForCalls(2));
    ASSERT_EQ(m_manager->stopStream(0), 0);
    for (const RecordingObserver::Call& call : observer->calls()) {
        ASSERT_FALSE(call.series);
        ASSERT_TRUE(call.depth[0] && call.colour);
        EXPECT_DOUBLE_EQ(call.depth[0]->getTimestamp(), call.colour->getTimestamp());
    }
}

// Other kinds are refused without a device call or a signal.
TEST_F(StreamControlTest, unknownKindIsRefusedWithoutSignal)
{
    createWithFakeScanner();
    const struct
    {
        const char* what;
        std::function<std::int32_t()> call;
    } cases[] = {
        {"start", [&] { return m_manager->startStream(0, false, true, true, -10.0f, 3, 640, 480); }},
        {"pause", [&] { return m_manager->pauseStream(true, 5); }},
        {"resume", [&] { return m_manager->resumeStream(0, -1); }},
        {"stop", [&] { return m_manager->stopStream(7); }},
        {"restart", [&] { return m_manager->restartDevice(2); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), kNotAccepted) << c.what;
    }
    settle();
    EXPECT_EQ(m_starts, 0);
    EXPECT_EQ(m_stops, 0);
    EXPECT_EQ(m_restarts, 0);
    EXPECT_TRUE(m_scanner->calls().empty());
}

// Failed module calls are returned and change nothing: the receive thread
// keeps running after a failed pause, none starts after a failed start.
TEST_F(StreamControlTest, moduleFailuresAreReturnedAndChangeNothing)
{
    createWithFakeScanner();
    m_scanner->startResult = nl::ScannerMgrResult::StreamStartFailed;
    EXPECT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480),
              nl::ScannerMgrResult::StreamStartFailed);
    EXPECT_FALSE(Peer::streamRunning(*m_manager, 0));

    m_scanner->startResult = 0;
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_TRUE(m_observer->waitForCalls(1));
    m_scanner->pauseResult = kFailed;
    EXPECT_EQ(m_manager->pauseStream(true, 0), kFailed);
    const int before = m_observer->count();
    ASSERT_TRUE(m_observer->waitForCalls(before + 2)) << "the stream still runs";

    m_scanner->resumeResult = kFailed;
    EXPECT_EQ(m_manager->resumeStream(0, 0), kFailed);
    settle();
    EXPECT_EQ(m_stops, 0);
    EXPECT_EQ(m_starts, 1);
}

// Pause without join, then resume: the old loop is waited for, so two
// receive loops never fetch at the same time.
TEST_F(StreamControlTest, resumeAfterPauseWithoutJoinNeverRunsTwoLoops)
{
    createWithFakeScanner();
    m_scanner->fetchMs = 15;
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(m_observer->waitForCalls(m_observer->count() + 1));
        ASSERT_EQ(m_manager->pauseStream(false, 0), 0);
        ASSERT_EQ(m_manager->resumeStream(0, 0), 0);
    }
    ASSERT_TRUE(m_observer->waitForCalls(m_observer->count() + 1));
    EXPECT_EQ(m_scanner->maxConcurrentFetches(), 1);
    EXPECT_EQ(m_manager->stopStream(0), 0);
}

// Stop joins the receive thread: nothing is fetched after it returned, and
// the trigger mode is off before the device stream stops.
TEST_F(StreamControlTest, stopJoinsTheThreadAndSwitchesTriggerOff)
{
    createWithFakeScanner();
    // Turntable scanning: the loop leaves the trigger mode alone.
    CameraManagerTestPeer::setScanMethod(*m_manager, 4);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_TRUE(m_observer->waitForCalls(2));
    m_scanner->setTriggerMode(true);
    m_scanner->clearCalls();
    ASSERT_EQ(m_manager->stopStream(0), 0);
    const int fetches = m_scanner->fetches();
    settle();
    EXPECT_EQ(m_scanner->fetches(), fetches);
    EXPECT_EQ(m_scanner->calls(), (std::vector<std::string>{"trigger off", "stop"}));

    // A failed device stop is returned without a signal.
    m_scanner->stopResult = nl::ScannerMgrResult::DepthStopFailed;
    EXPECT_EQ(m_manager->stopStream(0), nl::ScannerMgrResult::DepthStopFailed);
    settle();
    EXPECT_EQ(m_stops, 1);
}

// Destroying the manager ends every receive thread (scanner, tracker,
// tracker-s) promptly.
TEST_F(StreamControlTest, destructionEndsEveryReceiveThread)
{
    createWithFakeScanner();
    auto tracker = std::make_shared<FakeScannerMgr>();
    auto pairing = std::make_shared<FakeTrackerScannerMgr>();
    Peer::setTracker(*m_manager, tracker, kTrackerSerial);
    Peer::setPairing(*m_manager, pairing);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 1, 640, 480), 0);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 2, 640, 480), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return tracker->fetches() > 1 && pairing->fetches() > 1; }));

    releaseManager();
    const int scannerFetches = m_scanner->fetches();
    const int trackerFetches = tracker->fetches();
    const int pairFetches = pairing->fetches();
    settle();
    EXPECT_EQ(m_scanner->fetches(), scannerFetches);
    EXPECT_EQ(tracker->fetches(), trackerFetches);
    EXPECT_EQ(pairing->fetches(), pairFetches);
    EXPECT_TRUE(contains(pairing->calls(), "deinit"));
}

// Tracker-s: both devices must be connected; the pairing is initialised
// with the tracker first; pause without join and resume never run two
// loops; stop ends the pairing.
TEST_F(StreamControlTest, trackerSPairingLifecycle)
{
    createWithFakeScanner();
    auto tracker = std::make_shared<FakeScannerMgr>();
    Peer::setPairing(*m_manager, nullptr);
    EXPECT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 2, 640, 480), kNoObject);
    EXPECT_FALSE(Peer::hasPairing(*m_manager)) << "no pairing is made without a connected tracker";

    Peer::setTracker(*m_manager, tracker, kTrackerSerial);
    auto pairing = std::make_shared<FakeTrackerScannerMgr>();
    Peer::setPairing(*m_manager, pairing);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 2, 640, 480), 0);
    EXPECT_EQ(pairing->initTracker.lock(), tracker);
    EXPECT_EQ(pairing->initScanner.lock(), m_scanner);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_manager->getFrameErrorState() > 0; }));

    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(m_manager->pauseStream(false, 2), 0);
        ASSERT_EQ(m_manager->resumeStream(0, 2), 0);
    }
    EXPECT_EQ(pairing->maxConcurrentFetches(), 1);
    ASSERT_EQ(m_manager->stopStream(2), 0);
    EXPECT_EQ(pairing->calls().back(), "deinit");
    EXPECT_FALSE(Peer::streamRunning(*m_manager, 2));
}

// The tracker stream runs on its own: it needs the tracker, not a scanner.
TEST_F(StreamControlTest, trackerStreamRunsWithoutScannerAndEndsWhenTrackerLeaves)
{
    createManager(false);
    auto tracker = std::make_shared<FakeScannerMgr>();
    Peer::setTracker(*m_manager, tracker, kTrackerSerial);
    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 1, 640, 480), 0);
    ASSERT_TRUE(nltest::waitUntil([&] { return m_manager->getFrameErrorState() > 2; }));

    Peer::setConnectedSerial(*m_manager, 1, "");
    ASSERT_TRUE(nltest::waitUntil([&] { return m_manager->getFrameErrorState() == 0; }));
    const int fetches = tracker->fetches();
    nltest::waitUntil([] { return false; }, 30);
    EXPECT_EQ(tracker->fetches(), fetches);
    EXPECT_EQ(m_manager->stopStream(1), 0);
}

// The scan-method switch: between laser-line methods the stream pauses and
// the device's laser pattern changes; any switch that touches area or
// turntable scanning restarts the stream with the method's format.
TEST_F(StreamControlTest, setScanMethodPaths)
{
    const struct
    {
        int from;
        int to;
        bool formatFlag;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 2, false, {"pause", "property 2 32 2 0", "resume"}},
        {3, 1, true, {"pause", "property 2 32 1 0", "resume"}},
        {0, 2, false, {"stop", "format 2 1600", "start 0 640x480"}},
        {2, 0, true, {"stop", "format 5 800", "start 0 640x480"}},
        {0, 4, false, {"stop", "format 4 1600", "trigger on", "start 0 640x480"}},
        {4, 0, false, {"trigger off", "stop", "format 4 800", "start 0 640x480"}},
        {2, 7, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        createWithFakeScanner();
        CameraManagerTestPeer::setScanMethod(*m_manager, c.from);
        if (c.from == 4) {
            m_scanner->setTriggerMode(true);
        }
        m_scanner->clearCalls();
        Peer::setLaserEnabled(*m_manager, false);

        EXPECT_TRUE(m_manager->setScanMethod(c.to, c.formatFlag));
        EXPECT_EQ(m_manager->getScanMethod(), c.to);
        EXPECT_TRUE(Peer::laserEnabled(*m_manager));
        EXPECT_EQ(m_scanner->calls(), c.calls);
        if (!c.calls.empty()) {
            EXPECT_EQ(CameraManager::processScanMethod(), c.to);
            EXPECT_TRUE(Peer::streamRunning(*m_manager, 0));
            // The frame sizes follow the same scan mode.
            EXPECT_EQ(m_manager->scanMode(), c.to);
            ScanFrameHandler::setFrameSizes(1, 0x200000, 0);
            int width = 0;
            int height = 0;
            ScanFrameHandler::getPreviewFrameSize(width, height);
            EXPECT_EQ(width, c.to >= 1 && c.to <= 4 ? 1600 : 800);
            ScanFrameHandler::setPreviewFrameSize(800, 600);
            ScanFrameHandler::setFullFrameSize(800, 600);
        }
        m_manager->stopStream(0);
        releaseManager();
    }
}

// A switch that fails reports false and keeps the old scan method.
TEST_F(StreamControlTest, failedScanMethodSwitchKeepsOldMethod)
{
    const struct
    {
        const char* what;
        int from;
        int to;
        std::function<void(FakeScannerMgr&)> fail;
    } cases[] = {
        {"stop fails", 0, 1, [](FakeScannerMgr& s) { s.stopResult = kFailed; }},
        {"start fails", 4, 0, [](FakeScannerMgr& s) { s.startResult = nl::ScannerMgrResult::StreamStartFailed; }},
        {"resume fails", 1, 3, [](FakeScannerMgr& s) { s.resumeResult = kFailed; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        createWithFakeScanner();
        CameraManagerTestPeer::setScanMethod(*m_manager, c.from);
        CameraManager::setProcessScanMethod(c.from);
        c.fail(*m_scanner);
        EXPECT_FALSE(m_manager->setScanMethod(c.to, false));
        EXPECT_EQ(m_manager->getScanMethod(), c.from);
        EXPECT_EQ(CameraManager::processScanMethod(), c.from);
        m_scanner->stopResult = 0;
        releaseManager();
    }
}

// restartScannerStream answers true when the stream runs again.
TEST_F(StreamControlTest, restartScannerStreamReportsWhetherTheStreamRuns)
{
    createWithFakeScanner();
    EXPECT_TRUE(m_manager->restartScannerStream(5, 1600, 1200));
    EXPECT_EQ(m_scanner->calls(), (std::vector<std::string>{"stop", "format 5 1600", "start 0 640x480"}));
    EXPECT_TRUE(Peer::streamRunning(*m_manager, 0));

    m_scanner->startResult = nl::ScannerMgrResult::StreamStartFailed;
    EXPECT_FALSE(m_manager->restartScannerStream(4, 800, 600));
    m_scanner->startResult = 0;
    m_scanner->stopResult = kFailed;
    EXPECT_FALSE(m_manager->restartScannerStream(4, 800, 600));
    EXPECT_FALSE(m_manager->scannerSwitchRefused()) << "a failed stop is no refusal";
}

// A switch to a depth format the simulated scanner lacks (261) is refused:
// the stream that ran before runs again, so frames keep coming and the next
// pause and resume work.
TEST_F(StreamControlTest, refusedSwitchRestartsThePreviousStream)
{
    connectSimulatedScanner();
    if (HasFatalFailure()) {
        return;
    }
    m_manager->addFrameObserver(m_observer);
    const struct
    {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"format switch", [&] { return m_manager->restartScannerStream(2, 800, 600); }},
        {"scan method switch", [&] { return m_manager->setScanMethod(2, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_manager->setScannerStreamFormat(4, 800, 600);
        ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
        ASSERT_TRUE(m_observer->waitForCalls(m_observer->count() + 2));

        EXPECT_FALSE(c.call());
        EXPECT_TRUE(m_manager->scannerSwitchRefused());
        EXPECT_EQ(m_manager->getScanMethod(), 0);
        EXPECT_TRUE(m_observer->waitForCalls(m_observer->count() + 2)) << "the previous stream runs again";
        ASSERT_EQ(m_manager->pauseStream(true, 0), 0);
        ASSERT_EQ(m_manager->resumeStream(0, 0), 0);
        EXPECT_TRUE(m_observer->waitForCalls(m_observer->count() + 2));
        ASSERT_EQ(m_manager->stopStream(0), 0);
    }
}

// Device restart: the scanner's announces itself first.
TEST_F(StreamControlTest, restartDeviceReachesTheDevice)
{
    createWithFakeScanner();
    auto tracker = std::make_shared<FakeScannerMgr>();
    Peer::setTracker(*m_manager, tracker, kTrackerSerial);
    EXPECT_EQ(m_manager->restartDevice(0), 0);
    EXPECT_EQ(m_manager->restartDevice(1), 0);
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_scanner->calls(), (std::vector<std::string>{"restart"}));
    EXPECT_EQ(tracker->calls(), (std::vector<std::string>{"restart"}));
}

// Colour is expected by the colour-camera digit of the serial, except for
// the scanner that gives colour in scanning only with the turntable.
TEST_F(StreamControlTest, colourExpectedBySerial)
{
    const struct
    {
        std::string serial;
        int method;
        int mode;
        bool colour;
    } cases[] = {
        {"", 0, 0, true},
        {kScannerSerial, 0, 0, true},
        {kMonoScannerSerial, 0, 0, false},
        {"TST20240100010A8", 0, 0, true},
        {"TST2024010", 0, 0, false},
        {"TST20240100010L11", 0, 0, false},
        {"TST20240100010L11", 4, 0, true},
        {"TST20240100010L11", 0, 1, true},
        {"TST20240100010L10", 0, 1, false},
    };
    createManager(false);
    for (const auto& c : cases) {
        Peer::setConnectedSerial(*m_manager, 0, c.serial);
        CameraManagerTestPeer::setScanMethod(*m_manager, c.method);
        EXPECT_EQ(m_manager->hasRgbStream(c.mode), c.colour) << c.serial << " method " << c.method;
    }
}
