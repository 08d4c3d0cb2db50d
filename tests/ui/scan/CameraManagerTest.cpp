// Construction, accessors, per-device forwarding, frame observers and
// shut-down of the camera manager.

#include "CameraManagerTestSupport.h"

#include "DeviceAccess.h"
#include "JsonConfig.h"
#include "KxError.h"
#include "KxSim.h"
#include "NaloScanConfig.h"
#include "PartManagement.h"
#include "ScannerMgrResult.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace cmtest;

namespace {

constexpr std::int32_t kNotAccepted = nl::ScannerMgrResult::NotAccepted;

// Makes a new object on each call, so comparing pointers tells which frame reached an observer.
nl::FramePtr frame()
{
    return std::make_shared<StubFrame>();
}

} // namespace

// No device is added, so even index 1 is outside. The getters in the table must refuse with the
// same code; a and b start at 7 so that a write by getResolution or getWifiMode would show after
// the loop.
TEST_F(CameraManagerTest, IndexOutsideTheDevicesCallsNothing)
{
    createManager();
    nl::PropertyValue value;
    std::int32_t a = 7;
    std::int32_t b = 7;
    std::string name;
    std::string password;
    bool flag = false;
    std::string text;
    struct Case
    {
        const char* what;
        std::function<std::int32_t()> call;
    };
    const Case cases[] = {
        {"getProperty 2", [&] { return m_manager->getProperty(2, 13, value, 2); }},
        {"getProperty -1", [&] { return m_manager->getProperty(2, 13, value, -1); }},
        {"getResolution 2", [&] { return m_manager->getResolution(0, a, b, 2); }},
        {"getWifiMode 3", [&] { return m_manager->getWifiMode(a, 3); }},
        {"getWifiParam 5", [&] { return m_manager->getWifiParam(0, name, password, flag, 5); }},
        {"getDeviceText 1", [&] { return m_manager->getDeviceText(text, 1); }},
        {"getDeviceInfoText 1", [&] { return m_manager->getDeviceInfoText(text, 1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), kNotAccepted) << c.what;
    }
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(m_manager->probeRgbSupport(5));
    m_manager->disconnectDevice(3);
    EXPECT_EQ(m_manager->getConnectedSerial(2), "");
    EXPECT_FALSE(m_manager->isConnected(2));
    nl::ScannerInfo out = makeInfo("unchanged");
    EXPECT_FALSE(m_manager->getOnlineDeviceInfo(out, 2));
    EXPECT_EQ(nl::ScannerInfo::text(out.serial), "unchanged");
}

TEST_F(CameraManagerTest, OnlineDeviceInfoNeedsAConnectedDevice)
{
    createManager();
    // Listed online but not supported, so never connected.
    CameraManagerTestPeer::deviceChange(*m_manager, {makeInfo(kUnsupportedSerial)}, {});
    ASSERT_EQ(m_manager->getOnlineScanners().size(), 1u);
    nl::ScannerInfo out = makeInfo("unchanged");
    // Index 0 is in the list of one online scanner, but being listed is not enough; index 1 is
    // past its end.
    EXPECT_FALSE(m_manager->getOnlineDeviceInfo(out, 0));
    EXPECT_FALSE(m_manager->getOnlineDeviceInfo(out, 1));
    EXPECT_EQ(nl::ScannerInfo::text(out.serial), "unchanged");
    EXPECT_TRUE(m_manager->getDepthSamples().isEmpty());
}

// A stored key counts only if it is a string of 16 hexadecimal digits in lower case. The other
// rows (upper case, 15 digits, a letter beyond f, a number, nothing) must give the default key.
TEST_F(CameraManagerTest, AccessKeyComesFromTheSettings)
{
    struct Case
    {
        QJsonValue stored;
        std::string expected;
    };
    const Case cases[] = {
        {QJsonValue(QStringLiteral("0123456789abcdef")), "0123456789abcdef"},
        {QJsonValue(QStringLiteral("0123456789ABCDEF")), kKey},  // upper case
        {QJsonValue(QStringLiteral("0123456789abcde")), kKey},   // 15 digits
        {QJsonValue(QStringLiteral("0123456789abcdeg")), kKey},  // not hexadecimal
        {QJsonValue(1234), kKey},
        {QJsonValue(), kKey},  // absent
    };
    for (const Case& c : cases) {
        NaloScanConfig::jsonConfig().setValue(QStringLiteral("device"), QStringLiteral("accessKey"), c.stored);
        EXPECT_EQ(NaloScanConfig::deviceAccessKey(), c.expected) << c.stored.toVariant().toString().toStdString();
        // A different key goes in first, so the check below proves that constructing the manager
        // sets the key, not that an earlier one was left in place.
        nl::setDeviceAccessKey("ffffffffffffffff");
        CameraManager manager;
        EXPECT_EQ(nl::deviceAccessKey(), c.expected);
    }
    // The settings are not part of the fixture, so the key is set back to absent, the state that
    // gives the default key.
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("device"), QStringLiteral("accessKey"), QJsonValue());
}

TEST_F(CameraManagerTest, ObserversAreCalledInListOrderAndRemovedOneEntryAtATime)
{
    createManager();
    auto first = std::make_shared<RecordingObserver>();
    auto second = std::make_shared<RecordingObserver>();
    auto stranger = std::make_shared<RecordingObserver>();

    const nl::FramePtr depth = frame();
    const nl::FramePtr colour = frame();
    // With no observer, a hand-over calls nothing.
    CameraManagerTestPeer::handOverFrame(*m_manager, depth, colour);

    m_manager->addFrameObserver(first);
    m_manager->addFrameObserver(second);
    // The list keeps duplicates: with first, second, first in it, one hand-over calls first twice
    // and second once.
    m_manager->addFrameObserver(first);
    CameraManagerTestPeer::handOverFrame(*m_manager, depth, colour);
    ASSERT_EQ(first->count(), 2);
    ASSERT_EQ(second->count(), 1);
    EXPECT_EQ(first->calls()[0].depth[0], depth);
    EXPECT_EQ(first->calls()[0].colour, colour);

    m_manager->removeFrameObserver(stranger);
    EXPECT_EQ(CameraManagerTestPeer::observerCount(*m_manager), 3);
    // Takes out one of the two entries, 3 to 2, so the next hand-over still calls first once: its
    // count goes from 2 to 3, and that of second from 1 to 2.
    m_manager->removeFrameObserver(first);
    EXPECT_EQ(CameraManagerTestPeer::observerCount(*m_manager), 2);
    CameraManagerTestPeer::handOverFrame(*m_manager, depth, nullptr);
    EXPECT_EQ(first->count(), 3);
    EXPECT_EQ(second->count(), 2);
    EXPECT_EQ(first->calls()[2].colour, nullptr);

    m_manager->removeFrameObserver(first);
    m_manager->removeFrameObserver(second);
    CameraManagerTestPeer::handOverFrame(*m_manager, depth, colour);
    EXPECT_EQ(first->count(), 3);
    EXPECT_EQ(second->count(), 2);
    EXPECT_EQ(stranger->count(), 0);
}

// The expected flag, the scan method and the texture setting together pick the call. Without
// colour expected, the observer gets the single depth frame and no colour, even though one is
// supplied. With it, method 4 uses the frame lists: one call for the whole depth list with texture
// on, one call per depth and colour pair with texture off. The other methods tried here get the
// single pair.
TEST_F(CameraManagerTest, HandOverChoosesTheObserverCall)
{
    createManager();
    auto observer = std::make_shared<RecordingObserver>();
    m_manager->addFrameObserver(observer);

    const nl::FramePtr depth = frame();
    const nl::FramePtr colour = frame();
    const nl::FrameList depthList = {frame(), frame(), frame()};
    const nl::FrameList colourList = {frame(), frame(), frame()};

    struct Case
    {
        const char* what;
        bool colourExpected;
        int method;
        bool texture;
        int calls;          // observer calls
        bool series;        // the frame-list form
        bool colourPassed;  // a colour frame reaches the observer
        int capturesLeft;   // of 3 frames to capture at this stop
    };
    // Each row starts with 3 captures left. The series call counts as one, 3 - 1 = 2, while three
    // separate pairs count as three, 3 - 3 = 0; the single-frame calls leave the count at 3.
    const Case cases[] = {
        {"no colour, area", false, 0, false, 1, false, false, 3},
        {"no colour, turntable", false, 4, true, 1, false, false, 3},
        {"colour, area", true, 0, false, 1, false, true, 3},
        {"colour, cross-line", true, 1, true, 1, false, true, 3},
        {"colour, turntable, texture", true, 4, true, 1, true, true, 2},
        {"colour, turntable, no texture", true, 4, false, 3, false, true, 0},
    };
    for (const Case& c : cases) {
        // A new observer per row starts its record at zero. The one before it has to leave the
        // list, or it would go on being called.
        auto fresh = std::make_shared<RecordingObserver>();
        m_manager->removeFrameObserver(observer);
        observer = fresh;
        m_manager->addFrameObserver(observer);
        CameraManagerTestPeer::setScanMethod(*m_manager, c.method);
        CameraManagerTestPeer::setTextureOn(*m_manager, c.texture);
        CameraManagerTestPeer::setFramesToCapture(*m_manager, 3);

        CameraManagerTestPeer::handOverFrames(*m_manager, depth, colour, depthList, colourList, c.colourExpected);

        const auto calls = observer->calls();
        ASSERT_EQ(static_cast<int>(calls.size()), c.calls) << c.what;
        EXPECT_EQ(calls[0].series, c.series) << c.what;
        EXPECT_EQ(calls[0].colour != nullptr, c.colourPassed) << c.what;
        EXPECT_EQ(CameraManagerTestPeer::framesToCapture(*m_manager), c.capturesLeft) << c.what;
        if (c.series) {
            EXPECT_EQ(calls[0].depth, depthList) << c.what;
            // The series form carries the whole depth list but just the single colour frame, not
            // the colour list.
            EXPECT_EQ(calls[0].colour, colour) << c.what;
        } else if (c.calls == 3) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(calls[i].depth[0], depthList[i]) << c.what << " pair " << i;
                EXPECT_EQ(calls[i].colour, colourList[i]) << c.what << " pair " << i;
            }
        } else {
            EXPECT_EQ(calls[0].depth[0], depth) << c.what;
        }
    }
}

// Captures are counted only while the turntable run has not finished. Both halves hand over four
// pairs with 2 captures left: the first ends at 0, the second, with the run marked finished, stays
// at 2.
TEST_F(CameraManagerTest, TurntableCapturesAreNotCountedAfterTheRunEnds)
{
    createManager();
    m_manager->addFrameObserver(std::make_shared<RecordingObserver>());
    CameraManagerTestPeer::setScanMethod(*m_manager, 4);
    CameraManagerTestPeer::setTextureOn(*m_manager, false);
    const nl::FrameList pairs = {frame(), frame(), frame(), frame()};

    // More pairs than captures left: the count stops at 0.
    CameraManagerTestPeer::setFramesToCapture(*m_manager, 2);
    CameraManagerTestPeer::handOverFrames(*m_manager, nullptr, nullptr, pairs, pairs, true);
    EXPECT_EQ(CameraManagerTestPeer::framesToCapture(*m_manager), 0);

    PartManagement::instance()->setTurntableFinished(true);
    CameraManagerTestPeer::setFramesToCapture(*m_manager, 2);
    CameraManagerTestPeer::handOverFrames(*m_manager, nullptr, nullptr, pairs, pairs, true);
    EXPECT_EQ(CameraManagerTestPeer::framesToCapture(*m_manager), 2);
    // The flag belongs to a shared instance, not to the manager under test; left set, it would
    // stop the counting in later tests.
    PartManagement::instance()->setTurntableFinished(false);
}

// Calibration image sets go to the receiver on a thread each; a set that
// comes while the receiver still holds the previous one is dropped (the
// receive loop does not wait for a slow receiver).
TEST_F(CameraManagerTest, CalibrationSetsComingWhileTheReceiverIsBusyAreDropped)
{
    // Holds the hand-over thread inside onImageSet until release is set. The members are atomic
    // because the test thread uses them meanwhile.
    struct SlowReceiver : ScanStreamObserver
    {
        std::atomic<int> calls{0};
        std::atomic<bool> release{false};
        void onImageSet(QImage, QImage, QImage, ImagePairMap) override
        {
            ++calls;
            while (!release.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        void onFrame(std::vector<FramePtr>, FramePtr) override {}
        void onFrame(FramePtr, FramePtr) override {}
    };
    createManager();
    SlowReceiver receiver;
    m_manager->setCalibFrameReceiver(&receiver);

    CameraManagerTestPeer::handOverCalibrationFrames(*m_manager, frame(), frame());
    // Only once the first set is inside the receiver is it surely busy; sent earlier, the five
    // sets below might not be dropped.
    ASSERT_TRUE(nltest::waitUntil([&] { return receiver.calls.load() == 1; }, 5000));
    for (int i = 0; i < 5; ++i) {
        CameraManagerTestPeer::handOverCalibrationFrames(*m_manager, frame(), frame());
    }
    // Release comes before the join: the join waits for the thread that is held in onImageSet, so
    // the other order would never end.
    receiver.release.store(true);
    CameraManagerTestPeer::joinCalibrationHandOvers(*m_manager);
    EXPECT_EQ(receiver.calls.load(), 1);
    EXPECT_EQ(m_manager->getReceivedFrameCount(), 1);

    // The receiver free again: the next set goes through.
    CameraManagerTestPeer::handOverCalibrationFrames(*m_manager, frame(), frame());
    CameraManagerTestPeer::joinCalibrationHandOvers(*m_manager);
    EXPECT_EQ(receiver.calls.load(), 2);
    EXPECT_EQ(m_manager->getReceivedFrameCount(), 2);
    // The manager keeps a plain pointer and outlives this local receiver (it goes in TearDown), so
    // the pointer is cleared first.
    m_manager->setCalibFrameReceiver(nullptr);
}

TEST_F(CameraManagerTest, DestructionDuringAConnectRetryIsPrompt)
{
    CameraManagerTimings timings = CameraManagerTimings::current();
    timings.connectRetryMs = 60000;
    timings.connectRetryLimit = 100;
    CameraManagerTimings::set(timings);

    DeviceText device;
    // Starts unplugged, so that the first connect happens after the signal log is in place.
    device.online = false;
    addDevice(device);
    ASSERT_EQ(kx::sim::injectFailure(kScannerSerial, kx::sim::Failure::ConnectRefused, -1), kx::ErrorCode::Ok);
    createManager();
    ASSERT_EQ(kx::sim::plugDevice(kScannerSerial), kx::ErrorCode::Ok);
    ASSERT_TRUE(m_log->waitFor(QStringLiteral("connecting"), kScannerSerial));

    QElapsedTimer timer;
    timer.start();
    m_manager.reset();  // its log goes in TearDown
    // A retry pause is 60000 ms here, so a destructor that waited one out would miss the 2000 ms
    // limit by far.
    EXPECT_LT(timer.elapsed(), 2000);
}

// A device job still running when the manager goes (a view's property
// write handed off the GUI thread) ends before the manager's members do.
TEST_F(CameraManagerTest, DestructionWaitsForTheDeviceJobsUnderWay)
{
    createManager();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // The job takes a plain pointer because reset() empties m_manager before it deletes the
    // object; going through m_manager in the job would then meet null.
    CameraManager* manager = m_manager.get();
    m_manager->runDeviceJob([manager, &started, &finished] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        nl::PropertyValue value;
        manager->getProperty(0, 27, value, 0);  // the manager is still whole
        finished = true;
    });
    // Without this wait the manager could go before the job starts, and the test would not show
    // what happens to a running job.
    ASSERT_TRUE(nltest::waitUntil([&] { return started.load(); }, 5000));
    m_manager.reset();  // its log goes in TearDown
    // The flags are locals captured by reference, so the job must also be over before the test
    // returns.
    EXPECT_TRUE(finished.load());
}

TEST_F(CameraManagerTest, DestructionWhileStreamingEndsTheReceiveThread)
{
    DeviceText device;
    device.serial = kMonoScannerSerial;
    // No colour streams, so depth frames alone are enough for observer calls.
    device.colourStreams = "[]";
    device.online = false;
    addDevice(device);
    createManager();
    auto observer = std::make_shared<RecordingObserver>();
    m_manager->addFrameObserver(observer);
    ASSERT_EQ(kx::sim::plugDevice(kMonoScannerSerial), kx::ErrorCode::Ok);
    ASSERT_TRUE(waitConnected(kMonoScannerSerial));

    ASSERT_EQ(m_manager->startStream(0, false, true, true, -10.0f, 0, 640, 480), 0);
    ASSERT_TRUE(observer->waitForCalls(2));
    // Counts the test's own pointer and those the manager holds; it must fall once the manager is
    // gone.
    const int before = observer.use_count();

    QElapsedTimer timer;
    timer.start();
    m_manager.reset();  // its log goes in TearDown
    EXPECT_LT(timer.elapsed(), 2000);
    // Nothing of the manager still holds the observer or calls it.
    EXPECT_LT(observer.use_count(), before);
    const int calls = observer->count();
    // The condition is never true, so this just gives a late call 100 ms to arrive before the
    // counts are compared.
    nltest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(observer->count(), calls);
}
