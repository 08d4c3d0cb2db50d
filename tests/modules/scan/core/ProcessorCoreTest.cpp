/*
 * Drives the scan processor through its states, input queues, hand-over to the engine, rollback
 * and shutdown. A recording manager takes the engine's place and writes what it receives into a
 * shared log, while a callback collects the events the processor sends. Frames come from a pool
 * through the fixture, which remembers their addresses, so a test can check that they came back.
 * Many tests set the processor's members directly and call its steps on the test thread; those
 * that start the worker wait for it or end it before reading results. The last posted status is
 * shared by the whole process, so tests that count status events reset it first.
 */
#include "RecordingManager.h"

#include "LogCapture.h"
#include "MemoryPool.h"
#include "Model.h"
#include "Processor.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>
#include <thread>
#include "TestSupport.h"

using coretest::ManagerLog;
using coretest::RecordingManager;

namespace {

// Collects the notices the processor sends. The worker thread may add to it while a test reads, so
// each method takes the mutex.
struct EventLog
{
    std::mutex mutex;
    std::vector<nl::notify_object> events;

    int count(std::int32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const nl::notify_object& e : events)
            n += e.code == code ? 1 : 0;
        return n;
    }
    // Returns copies in order of arrival, so that the caller can go through them without holding
    // the lock.
    std::vector<nl::notify_object> of(std::int32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<nl::notify_object> out;
        for (const nl::notify_object& e : events) {
            if (e.code == code)
                out.push_back(e);
        }
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }
};

// With 160 pixels a depth frame takes 320 bytes and a colour frame 480. Both fit the pool's
// smallest buffers, which is why the tests look at idleCount(0) alone.
constexpr int kWidth = 16;
constexpr int kHeight = 10;
constexpr int kPixels = kWidth * kHeight;

// Joins a processor, its buffer pool and the two logs. Members are destroyed in reverse order, so
// the processor goes first and can still return buffers and write to the logs while it shuts down.
class CoreProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        proc->setMemoryPool(&pool);
        proc->setDepthSize(kWidth, kHeight);
        // The callback holds its own reference to the log and not the fixture's pointer, so an
        // event sent late still finds a live object.
        auto sink = events;
        proc->m_eventCallback = [sink](const nl::notify_object& notice, std::function<void()> done) {
            {
                // The lock ends with this block, before done runs. A completion that reads the log
                // or sends another event would otherwise wait for a mutex its own thread holds.
                std::lock_guard<std::mutex> lock(sink->mutex);
                sink->events.push_back(notice);
            }
            if (done)
                done();
        };
    }

    // Gives the processor a manager that writes to the current log. A test that needs counters at
    // zero replaces log first and then calls this again, which also destroys the previous manager.
    void installManager() { proc->m_pSLAM.reset(new RecordingManager(log)); }

    // Input is queued only while the loop runs and the state is 1 to 3; the
    // tests that feed the queues directly mark the processor so.
    void acceptInput(int state = 3)
    {
        proc->m_running = true;
        proc->m_workState = state;
    }

    // Lays out a frame as the pixels followed by the optional trailer, with length covering both.
    // Width and height are the fixture's whatever the number of values, so a short vector yields a
    // record too small for its stated size.
    nl::ScanFrameData* depthFrame(const std::vector<std::uint16_t>& values, std::int32_t stamp = 1,
                                  const AS::SLAM::FrameExtraInfo* trailer = nullptr)
    {
        const std::size_t bytes = values.size() * 2 + (trailer ? AS::SLAM::FrameExtraInfo::kSize : 0);
        nl::ScanFrameData* frame = acquire(bytes);
        std::memcpy(frame->data, values.data(), values.size() * 2);
        if (trailer)
            std::memcpy(frame->data + values.size() * 2, trailer, AS::SLAM::FrameExtraInfo::kSize);
        frame->length = bytes;
        frame->kind = nl::ScanFrameData::KindDepth;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->timestamp = stamp;
        return frame;
    }

    nl::ScanFrameData* depthFrame(std::uint16_t value, std::int32_t stamp = 1)
    {
        return depthFrame(std::vector<std::uint16_t>(kPixels, value), stamp);
    }

    // Three bytes per pixel; the contents are not set, so a test may rely on the size and the time
    // stamp but not on colours.
    nl::ScanFrameData* colourFrame(std::int32_t stamp = 1)
    {
        nl::ScanFrameData* frame = acquire(kPixels * 3);
        frame->length = kPixels * 3;
        frame->kind = nl::ScanFrameData::KindColour;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->timestamp = stamp;
        return frame;
    }

    // Every buffer the pool handed out, so that a test can check that each
    // came back.
    nl::ScanFrameData* acquire(std::size_t bytes)
    {
        nl::ScanFrameData* frame = pool.acquire(bytes);
        // A set, because the pool hands returned buffers out again: its size is the number of
        // distinct buffers, not of calls.
        buffers.insert(frame);
        return frame;
    }

    // Resets the process-wide last posted status, so that the next status
    // is sent whatever an earlier test posted.
    void resetStatus()
    {
        proc->postScanStatus(nl::scancode::kStatusOk);
        events->clear();
    }

    std::size_t queuedDepth()
    {
        // Locked because the worker takes frames from the same list when it runs.
        std::lock_guard<std::mutex> lock(proc->m_depthFrames.mutex);
        return proc->m_depthFrames.items.size();
    }
    std::size_t queuedColour()
    {
        std::lock_guard<std::mutex> lock(proc->m_colorMutex);
        return proc->m_colorFrames.size();
    }

    // Declared before the processor: the pool outlives it.
    nl::MemoryPool pool;
    // Shared with the manager, so that its counters and the destroyed flag can still be read once
    // the manager is gone.
    std::shared_ptr<ManagerLog> log = std::make_shared<ManagerLog>();
    std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
    std::set<nl::ScanFrameData*> buffers;
    std::unique_ptr<nl::Processor> proc = std::make_unique<nl::Processor>();
};

// ---------------------------------------------------------------- states

TEST_F(CoreProcessor, FreshProcessorDefaults)
{
    EXPECT_EQ(proc->workState(), 0);
    EXPECT_FALSE(proc->hasManager());
    EXPECT_EQ(proc->jobResult(), 0x3030013);
    EXPECT_EQ(proc->m_projectName, "project");
    EXPECT_EQ(proc->m_rgbWidth, 1280);
    EXPECT_EQ(proc->m_rgbHeight, 800);
    EXPECT_EQ(proc->m_depthMin, 0.0);
    EXPECT_EQ(proc->m_depthMax, 9999.0);
    EXPECT_FLOAT_EQ(proc->clipPlaneRatio(), 0.9f);
    EXPECT_FALSE(proc->m_running.load());
    EXPECT_FALSE(proc->m_workerThread.joinable());
}

TEST_F(CoreProcessor, SwitchToTheSameStateChangesNothing)
{
    installManager();
    proc->setWorkState(3);
    acceptInput(3);
    proc->addFrame(depthFrame(500));
    // Lowered by hand, so that the repeated call below would show if it raised the flag again.
    proc->m_resultPending = false;
    proc->setWorkState(3);
    EXPECT_FALSE(proc->m_resultPending.load());
    EXPECT_EQ(queuedDepth(), 1u);
    EXPECT_TRUE(proc->hasManager());
}

TEST_F(CoreProcessor, LeavingRollbackEndsItOnce)
{
    for (int target : {0, 2, 3, 4, 5, 9, 11}) {
        SCOPED_TRACE(target);
        // A new log per round keeps the expected counts at one instead of letting them add up over
        // the targets.
        log = std::make_shared<ManagerLog>();
        installManager();
        // Written directly rather than through setWorkState, so that the round begins in state 3
        // without the effects of a transition.
        proc->m_workState = 3;
        proc->setWorkState(10);
        EXPECT_EQ(log->rollbackStart.load(), 1);
        EXPECT_EQ(log->rollbackEnd.load(), 0);
        proc->setWorkState(target);
        EXPECT_EQ(log->rollbackEnd.load(), 1);
        EXPECT_EQ(proc->workState(), target);
    }
}

TEST_F(CoreProcessor, PreviewReleasesTheManagerWithoutCompletingIntake)
{
    installManager();
    acceptInput(3);
    proc->addFrame(depthFrame(500));
    // State 1 destroys the manager without telling it that the intake is complete; exit, tested
    // further down, does tell it. The queued frame goes back to the pool, and the queries that
    // need a manager fall back to 0 and false.
    proc->setWorkState(1);
    EXPECT_TRUE(log->destroyed.load());
    EXPECT_EQ(log->complete.load(), 0);
    EXPECT_FALSE(proc->hasManager());
    EXPECT_TRUE(proc->m_slamReleased.load());
    EXPECT_EQ(queuedDepth(), 0u);
    EXPECT_EQ(pool.idleCount(0), 1u);
    EXPECT_EQ(proc->liveParamValue(), 0.0f);
    EXPECT_FALSE(proc->canRollbackOneFragment());
}

TEST_F(CoreProcessor, TransitionsTakeManagerValues)
{
    installManager();
    // Entering state 4 copies the frame count and the density out of the manager and blocks
    // resuming. State 5 lifts the block and takes a new density, and state 11 sets the frame count
    // back to 0.
    proc->setWorkState(4);
    EXPECT_EQ(proc->m_engineValidFrames, 7u);
    EXPECT_DOUBLE_EQ(proc->m_frameDensity, 1.5);
    EXPECT_TRUE(proc->m_resumeBlocked.load());
    EXPECT_EQ(proc->m_progressMax, -1);
    proc->setWorkState(5);
    EXPECT_FALSE(proc->m_resumeBlocked.load());
    EXPECT_DOUBLE_EQ(proc->m_frameDensity, 3.0); // live value 3
    proc->setWorkState(11);
    EXPECT_EQ(proc->m_engineValidFrames, 0u);
}

TEST_F(CoreProcessor, QueriesFollowTheState)
{
    installManager();
    proc->m_engineValidFrames = 12;
    proc->m_frameDensity = 0.25;
    proc->m_fusePath = "fuse.ply";
    proc->m_meshPath = "fuse_mesh.ply";
    struct Case
    {
        int state;
        double validFrames;
        double density;
        bool paths;
    };
    // The stored values stay the same for all rows; the state decides what is given out. The frame
    // count shows from state 3, the density from state 4 and the paths from state 5; below that
    // the answer is 0 or an empty string.
    const Case cases[] = {{0, 0, 0, false}, {2, 0, 0, false}, {3, 12, 0, false},
                          {4, 12, 0.25, false}, {5, 12, 0.25, true}, {10, 12, 0.25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Assigned directly, as a real transition could replace the values stored above.
        proc->m_workState = c.state;
        EXPECT_EQ(proc->validFrames(), c.validFrames);
        EXPECT_EQ(proc->frameDensity(), c.density);
        EXPECT_EQ(proc->fusePath(), c.paths ? "fuse.ply" : "");
        EXPECT_EQ(proc->meshPath(), c.paths ? "fuse_mesh.ply" : "");
    }
    EXPECT_EQ(proc->recommendDensity(4.0), 0.0);
    // A stored value of -1 makes the query return the caller's own number, here 4, where the
    // default before it gave 0.
    proc->m_recommendDensity = -1.0f;
    EXPECT_EQ(proc->recommendDensity(4.0), 4.0);
    EXPECT_EQ(proc->liveParamValue(), 2.0f);
}

// ---------------------------------------------------------------- queues

TEST_F(CoreProcessor, QueuesKeepTheNewestAndReturnEveryBufferOnce)
{
    acceptInput(2);
    for (int i = 0; i < 5; ++i)
        proc->addDepthFrame(depthFrame(100 + i), colourFrame());
    // At most four wait; the oldest went back to the pool.
    EXPECT_EQ(queuedDepth(), 4u);
    EXPECT_EQ(queuedColour(), 4u);
    // One depth and one colour buffer are idle: the fifth pair pushed out the first.
    EXPECT_EQ(pool.idleCount(0), 2u);
    {
        std::lock_guard<std::mutex> lock(proc->m_depthFrames.mutex);
        // The values queued were 100 to 104, so 101 at the front shows that the oldest frame was
        // dropped and not the newest.
        EXPECT_EQ(reinterpret_cast<std::uint16_t*>(proc->m_depthFrames.items.front()->data)[0], 101);
    }
    for (int i = 0; i < 15; ++i)
        proc->addPointFrame(std::vector<float>{0, 0, float(i)}, std::vector<AS::MarkerPoint>(1));
    EXPECT_EQ(proc->m_pointFrames.items.size(), 11u);
    EXPECT_EQ(proc->m_markerFrames.items.size(), 11u);
    // Fifteen frames with z from 0 to 14 went in and eleven stay, so the first four are gone and 4
    // is at the front.
    EXPECT_EQ(proc->m_pointFrames.items.front()[2], 4.0f);

    // A colour frame alone goes to the colour list; nothing is queued without
    // a depth frame in the paired input.
    proc->addDepthFrame(nullptr, colourFrame());
    EXPECT_EQ(queuedColour(), 4u);
    // Still two: the extra colour frame was taken from the idle buffers and came straight back.
    EXPECT_EQ(pool.idleCount(0), 2u);

    nltest::LogCapture::instance().clear();
    // Destroying the processor must return the frames still queued. Five pairs made ten distinct
    // buffers, within the eleven the pool keeps idle per size, so the count can be compared
    // directly. The log check rules out that a buffer was returned twice.
    proc.reset();
    EXPECT_EQ(pool.idleCount(0), buffers.size());
    EXPECT_EQ(buffers.size(), 10u);
    EXPECT_EQ(nltest::LogCapture::instance().count("returned twice"), 0);
}

TEST_F(CoreProcessor, InputOutsideTheLiveStatesIsReleasedAtOnce)
{
    struct Case
    {
        bool running;
        int state;
        bool queued;
    };
    // Input needs both a running loop and a state from 1 to 3. The last row has the right state
    // but no loop, and is refused as well.
    const Case cases[] = {{true, 0, false}, {true, 1, true}, {true, 3, true}, {true, 4, false},
                          {true, 10, false}, {false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        proc->m_running = c.running;
        proc->m_workState = c.state;
        nl::ScanFrameData* depth = depthFrame(300);
        nl::ScanFrameData* colour = colourFrame();
        proc->addFrame(depth);
        proc->addFrame(colour);
        EXPECT_EQ(queuedDepth(), c.queued ? 1u : 0u);
        EXPECT_EQ(queuedColour(), c.queued ? 1u : 0u);
        // Empties the queues, so that both buffers are idle whether they were queued or refused,
        // and the next round starts with nothing waiting.
        proc->drainInputQueues();
        EXPECT_EQ(pool.idleCount(0), 2u);
    }
}

TEST_F(CoreProcessor, FrameGroupAveragesNonZeroValues)
{
    struct Case
    {
        std::uint16_t a, b, c, expected;
    };
    // Zeros are left out of sum and count, and the mean is rounded: {100, 0, 101} gives 201 / 2 =
    // 100.5 and so 101, and {1, 2, 2} gives 5 / 3 and so 2. Three zeros stay 0 instead of dividing
    // by zero. Three times 65535 is 196605, which does not fit 16 bits, so the sum has to be wider
    // than a pixel.
    const Case cases[] = {
        {100, 0, 101, 101}, {0, 0, 0, 0}, {1, 2, 2, 2}, {7, 0, 0, 7}, {1, 2, 0, 2}, {65535, 65535, 65535, 65535},
    };
    const std::size_t n = sizeof(cases) / sizeof(cases[0]);
    std::vector<std::uint16_t> a(kPixels, 0), b(kPixels, 0), c(kPixels, 0);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = cases[i].a;
        b[i] = cases[i].b;
        c[i] = cases[i].c;
    }
    acceptInput(3);
    proc->addFrameGroup({depthFrame(a), depthFrame(b), depthFrame(c)}, colourFrame());
    ASSERT_EQ(queuedDepth(), 1u);
    EXPECT_EQ(queuedColour(), 1u);
    EXPECT_EQ(pool.idleCount(0), 2u); // the other two frames of the group
    const std::uint16_t* out = reinterpret_cast<const std::uint16_t*>(proc->m_depthFrames.items.front()->data);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(out[i], cases[i].expected) << "pixel " << i;

    // Without a depth frame the group is dropped, and the colour frame goes back to the pool
    // rather than into the queue.
    proc->addFrameGroup({}, colourFrame());
    EXPECT_EQ(queuedColour(), 1u);
    proc.reset();
    EXPECT_EQ(pool.idleCount(0), buffers.size());
}

TEST_F(CoreProcessor, HistogramsCountValuesInsideTheBins)
{
    const float oldScale = nl::Processor::processDepthScale();
    // The scale is static and applies to all processors, so the old value is put back at the end
    // of the test.
    nl::Processor::setProcessDepthScale(0.5f);
    proc->setZmax(5);
    acceptInput(3);

    std::vector<std::uint16_t> values(kPixels, 0);
    // At scale 0.5 these become 0.5, 1, 1.5, 1.5, 4, 4.5, 5 and 30000. With five bins, three fall
    // into bin 1 and two into bin 4. Values below 1 are not counted, and 5 is already past the
    // last bin.
    const std::uint16_t some[] = {1, 2, 3, 3, 8, 9, 10, 60000};
    std::copy(std::begin(some), std::end(some), values.begin());
    proc->addFrame(depthFrame(values));
    // Only the third number of each point counts: 1.2 and 1.0 fall into bin 1 and 3.9 into bin 3,
    // while 0.5, 5.0 and -2.0 fall outside.
    proc->addPointFrame({0, 0, 0.5f, 0, 0, 1.2f, 0, 0, 3.9f, 0, 0, 5.0f, 0, 0, -2.0f, 0, 0, 1.0f}, {});
    proc->addFrameGroup({depthFrame(values), depthFrame(values)}, nullptr);

    const std::vector<nl::notify_object> histograms = events->of(nl::scancode::kEventHistogram);
    // One from the single frame, one from the points and two from the group, which reports each of
    // its two depth frames.
    ASSERT_EQ(histograms.size(), 4u);
    EXPECT_EQ(histograms[0].data, (std::vector<int>{0, 3, 0, 0, 2}));
    EXPECT_EQ(histograms[1].data, (std::vector<int>{0, 2, 0, 1, 0}));
    EXPECT_EQ(histograms[2].data, histograms[0].data);
    EXPECT_EQ(histograms[3].data, histograms[0].data);

    events->clear();
    // In this mode neither depth frames nor points produce a histogram.
    proc->setMarkerRegistMode(1);
    proc->addFrame(depthFrame(values));
    proc->addPointFrame({0, 0, 1.0f}, {});
    EXPECT_EQ(events->count(nl::scancode::kEventHistogram), 0);
    nl::Processor::setProcessDepthScale(oldScale);
}

// ---------------------------------------------------------------- hand-over

TEST_F(CoreProcessor, ShotModeLetsTheBudgetThrough)
{
    installManager();
    proc->m_registering = true;
    proc->setCountValidFrames(true);
    // Four frames are offered against a budget of 0 and then 2. The manager must receive exactly
    // the budget, and the remaining number must end at 0 rather than run below it.
    for (int shots : {0, 2}) {
        SCOPED_TRACE(shots);
        log->preload = 0;
        proc->setShotNum(shots);
        std::vector<float> points;
        std::vector<AS::MarkerPoint> markers;
        for (int i = 0; i < 4; ++i) {
            nl::ScanFrameData* depth = depthFrame(500);
            proc->handleScanning(depth, nullptr, points, markers);
            // handleScanning does not take over the frame when called directly, so the test
            // returns it to the pool.
            proc->releaseFrame(depth);
        }
        EXPECT_EQ(log->preload.load(), shots);
        EXPECT_EQ(proc->getCurShotNum(), 0);
        // With a budget of 0 nothing reached the manager in that round, so there is no frame
        // information to look at.
        if (shots > 0) {
            EXPECT_EQ(log->lastInfo.shotFlag, 1);
        }
    }
}

TEST_F(CoreProcessor, DepthHandOverFillsTheExtraInfo)
{
    installManager();
    proc->m_currentCameraIndex = 2;
    proc->setTextureOn(true);

    AS::SLAM::FrameExtraInfo trailer;
    trailer.frameFlag = 7;
    trailer.motionValue = 2.5f;
    trailer.value16 = 4.0f;
    trailer.list[5] = 9.0f;

    struct Case
    {
        bool gyro;
        bool timeSync;
        bool withColour;
        std::int32_t offset;
        float motion;
    };
    // The offset is the colour stamp less the depth stamp, 140 - 100 = 40, and stays 0 without
    // time sync or without a colour frame. The motion value comes from the trailer, 2.5, when the
    // gyro is on, and is otherwise 1.
    const Case cases[] = {{false, true, true, 40, 1.0f}, {true, true, true, 40, 2.5f}, {true, false, true, 0, 2.5f},
                          {false, true, false, 0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gyro << c.timeSync << c.withColour);
        events->clear();
        proc->m_gyroSupport = c.gyro;
        proc->m_timeSync = c.timeSync ? 2 : 0;
        // The trailer is appended only in the gyro cases, as the processor reads those bytes as
        // frame information when the gyro is supported.
        nl::ScanFrameData* depth = depthFrame(std::vector<std::uint16_t>(kPixels, 400), 100, c.gyro ? &trailer : nullptr);
        nl::ScanFrameData* colour = c.withColour ? colourFrame(140) : nullptr;
        EXPECT_TRUE(proc->addDepthToEngine(depth, colour, true));
        EXPECT_EQ(log->lastInfo.shotFlag, 1);
        EXPECT_EQ(log->lastInfo.cameraIndex, 2);
        EXPECT_EQ(log->lastInfo.colourTimeOffset, c.offset);
        EXPECT_EQ(log->lastInfo.motionValue, c.motion);
        EXPECT_EQ(log->lastInfo.frameFlag, c.gyro ? 7 : 0);
        EXPECT_EQ(log->lastInfo.list[5], c.gyro ? 9.0f : 0.0f);
        // Counts the image alone: the trailer behind the pixels must not be handed on as depth
        // values.
        EXPECT_EQ(log->lastPixelCount, static_cast<std::size_t>(kPixels));
        EXPECT_EQ(log->lastColourBytes, c.withColour ? static_cast<std::size_t>(kPixels * 3) : 0u);
        const std::vector<nl::notify_object> gyro = events->of(nl::scancode::kEventGyro);
        ASSERT_EQ(gyro.size(), c.gyro ? 1u : 0u);
        if (c.gyro) {
            EXPECT_EQ(gyro[0].extra, 2.5f);
        }
        proc->releaseFrame(depth);
        proc->releaseFrame(colour);
    }
}

TEST_F(CoreProcessor, FrameWithoutTimeStampEndsTimeSync)
{
    acceptInput(3);
    // A stamp of 0 means the frame carries no time. It ends the sync, and the stamped frame that
    // follows does not bring it back.
    proc->addFrame(colourFrame(0));
    EXPECT_EQ(proc->m_timeSync.load(), 0);
    proc->addFrame(colourFrame(5));
    EXPECT_EQ(proc->m_timeSync.load(), 0);
}

TEST_F(CoreProcessor, SaturatedLastPixelIsRejectedAndReportedOnce)
{
    installManager();
    // An equal status posted by an earlier test would otherwise suppress the one this test counts.
    resetStatus();
    std::vector<std::uint16_t> values(kPixels, 500);
    // One saturated value in the last position is enough to refuse a frame whose other pixels are
    // normal.
    values.back() = 0xFFFF;
    for (int i = 0; i < 3; ++i) {
        nl::ScanFrameData* depth = depthFrame(values);
        EXPECT_FALSE(proc->addDepthToEngine(depth, nullptr, false));
        proc->releaseFrame(depth);
    }
    EXPECT_EQ(log->preload.load(), 0);
    // Three frames were refused but one event was sent, since a repeated status is not posted
    // again.
    EXPECT_EQ(events->count(nl::scancode::kStatusHoldSteady), 1);

    // A record shorter than the depth image is dropped, not read past.
    nl::ScanFrameData* shortFrame = depthFrame(std::vector<std::uint16_t>(kPixels / 2, 500));
    // The frame claims 16 x 10 pixels, or 320 bytes, but its length is 160.
    EXPECT_FALSE(proc->addDepthToEngine(shortFrame, nullptr, false));
    proc->releaseFrame(shortFrame);
    EXPECT_EQ(log->preload.load(), 0);
}

TEST_F(CoreProcessor, PointHandOverCarriesShotFlagAndCamera)
{
    installManager();
    proc->m_currentCameraIndex = 3;
    std::vector<float> points{1, 2, 3};
    std::vector<AS::MarkerPoint> markers(1);
    EXPECT_TRUE(proc->addPointsToEngine(points, markers, true));
    EXPECT_EQ(log->pointFrames.load(), 1);
    EXPECT_EQ(log->lastInfo.shotFlag, 1);
    EXPECT_EQ(log->lastInfo.cameraIndex, 3);
    // Point frames have no trailer, so the motion value stays at its default of 1.
    EXPECT_EQ(log->lastInfo.motionValue, 1.0f);
}

TEST_F(CoreProcessor, EveryThirdPointFrameOfAProcessorIsNotRendered)
{
    // Two processors scanning point frames at the same time: each skips its
    // own third frame, whatever the other one registered meanwhile.
    auto otherLog = std::make_shared<ManagerLog>();
    nl::Processor other;
    proc->m_pSLAM.reset(new RecordingManager(log));
    other.m_pSLAM.reset(new RecordingManager(otherLog));
    for (nl::Processor* p : {proc.get(), &other}) {
        p->setInputMode(1);
        p->m_registering = true;
    }
    log->takeFrames = true;
    otherLog->takeFrames = true;
    // Hands one frame of a single point to a processor as the loop would. The vectors are local,
    // so the next call starts from new input.
    const auto frame = [](nl::Processor& p) {
        std::vector<float> points{0, 0, 100};
        std::vector<AS::MarkerPoint> markers;
        p.handleScanning(nullptr, nullptr, points, markers);
    };
    frame(*proc);
    frame(*proc);
    frame(other);
    frame(other);
    frame(other);
    frame(*proc);
    EXPECT_EQ(log->pointFrames.load(), 3);
    // The manager received all three frames, but the third was not rendered. The other processor,
    // also given three, skips one of its own.
    EXPECT_EQ(log->renders.load(), 2);
    EXPECT_EQ(otherLog->renders.load(), 2);
}

// ---------------------------------------------------------------- undo

TEST_F(CoreProcessor, UndoAndRedoRequestsAreServedByTheRollbackPass)
{
    struct Case
    {
        int request;
        bool shotMode;
        int mode;  // rollback mode expected, 0 for a redo
        int delta; // change of the valid frame count
    };
    // An undo outside shot mode uses rollback mode 15 and leaves the count at 5. In shot mode it
    // uses mode 1 and takes one frame off, giving 4. A redo calls the manager's recovery instead
    // and adds one, giving 6.
    const Case cases[] = {{1, false, 15, 0}, {1, true, 1, -1}, {2, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << c.shotMode);
        log = std::make_shared<ManagerLog>();
        installManager();
        proc->m_workState = 3;
        proc->setCountValidFrames(c.shotMode);
        proc->m_validFrameCount = 5;
        if (c.request == 1) {
            // The undo request enters state 10 by itself, while the redo branch has to enter that
            // state first and then set the request.
            proc->requestUndo();
            EXPECT_EQ(proc->m_undoRequest.load(), 1);
        } else {
            proc->setWorkState(10);
            proc->m_undoRequest = 2;
        }
        EXPECT_EQ(proc->workState(), 10);
        EXPECT_EQ(log->rollbackStart.load(), 1);
        // Called here on the test thread in place of the loop. It must clear the request, or the
        // next pass would serve the same one again.
        proc->rollbackPass();
        EXPECT_EQ(proc->m_undoRequest.load(), 0);
        EXPECT_EQ(proc->m_validFrameCount.load(), 5 + c.delta);
        if (c.mode != 0) {
            EXPECT_EQ(log->rollbackModes, std::vector<int>{c.mode});
        } else {
            EXPECT_EQ(log->recovers, 1);
        }
    }
}

TEST_F(CoreProcessor, ResumeCountsRegisteredFramesAndStartsRegistering)
{
    proc->resumeScan(); // no manager: refused
    EXPECT_EQ(proc->workState(), 0);

    installManager();
    proc->m_workState = 2;
    // A manager is present this time, so the block alone keeps the state at 2.
    proc->m_resumeBlocked = true;
    proc->resumeScan();
    EXPECT_EQ(proc->workState(), 2);

    proc->m_resumeBlocked = false;
    acceptInput(2);
    // Queued before the resume and expected to be dropped by it, so that no frame from before is
    // registered afterwards.
    proc->addFrame(depthFrame(500));
    proc->m_removalSent = true;
    proc->resumeScan();
    EXPECT_EQ(proc->workState(), 3);
    EXPECT_EQ(proc->m_validFrameCount.load(), 2);
    EXPECT_TRUE(proc->m_registering.load());
    EXPECT_FALSE(proc->m_removalSent.load());
    EXPECT_EQ(queuedDepth(), 0u);
}

// ---------------------------------------------------------------- settings

TEST_F(CoreProcessor, ClipPlaneRatioAcceptsOnlyZeroToOne)
{
    installManager();
    // The rows build on each other: 0.5 is stored first, and the two values outside the range must
    // leave it in place. Both ends of the range are accepted, and the manager must hold the same
    // value after each call.
    const struct
    {
        float value;
        float expected;
    } cases[] = {{0.5f, 0.5f}, {1.5f, 0.5f}, {-0.1f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        proc->setClipPlaneRatio(c.value);
        EXPECT_FLOAT_EQ(proc->clipPlaneRatio(), c.expected) << c.value;
        EXPECT_FLOAT_EQ(proc->m_pSLAM->getClipRatio(), c.expected) << c.value;
    }
}

// ---------------------------------------------------------------- loop and exit

TEST_F(CoreProcessor, LoopHandsQueuedFramesToTheManager)
{
    installManager();
    // The start of the loop is reported as a status, so a repeat left over from an earlier test
    // would hide the event counted below.
    resetStatus();
    proc->m_initialised = true;
    proc->startWorker();
    ASSERT_TRUE(proc->m_workerThread.joinable());
    {
        // Holding the state mutex over both changes keeps the running loop from making a pass in
        // state 3 before registering is on.
        std::lock_guard<nl::StateMutex> lock(proc->m_slamMutex);
        proc->setWorkState(3);
        proc->m_registering = true;
    }
    for (int i = 0; i < 3; ++i) {
        proc->addDepthFrame(depthFrame(500), colourFrame());
        // Waits for each pair to arrive before sending the next. The queue then never fills up, so
        // no frame is dropped and the count must be exactly i + 1.
        ASSERT_TRUE(nltest::waitUntil([&] { return log->preload.load() == i + 1; }, 5000));
    }
    EXPECT_EQ(events->count(nl::scancode::kEventLoopStarted), 1);
    proc->exit();
    EXPECT_FALSE(proc->m_workerThread.joinable());
    EXPECT_EQ(proc->workState(), 0);
    // Holds only if both the frames the loop handled and anything left in the queues were
    // returned.
    EXPECT_EQ(pool.idleCount(0), buffers.size());
}

// The scan loop lets a state change that waits for the state mutex in
// before its next pass: the mutex tells that a thread waits in lock().
TEST(StateMutex, TellsThatAThreadWaitsForIt)
{
    nl::StateMutex mutex;
    EXPECT_FALSE(mutex.contended());
    mutex.lock();
    EXPECT_FALSE(mutex.contended()) << "the holder does not wait";
    // Blocks in lock() because the test thread owns the mutex, which is the condition contended()
    // has to report.
    std::thread waiter([&] {
        std::lock_guard<nl::StateMutex> lock(mutex);
    });
    // The new thread needs some time to reach lock(), so the state is polled instead of checked
    // once.
    ASSERT_TRUE(nltest::waitUntil([&] { return mutex.contended(); }));
    ASSERT_TRUE(mutex.try_lock()) << "recursive for its holder";
    // Two unlocks match the lock and the try_lock; with one alone the mutex would stay owned, and
    // the join below would not return.
    mutex.unlock();
    mutex.unlock();
    waiter.join();
    EXPECT_FALSE(mutex.contended());
}

TEST_F(CoreProcessor, ExitWaitsForJobsAndReleasesEverything)
{
    installManager();
    proc->m_initialised = true;
    proc->startWorker();
    proc->m_model.reset(new nl::Model("scan"));

    // Both jobs sleep before they set their flag, so an exit that did not wait for them would
    // return with a flag still false. One job runs through the future in m_job, the other through
    // the list of job threads, as exit has to wait for both kinds.
    std::atomic<bool> fuseDone{false};
    std::atomic<bool> meshDone{false};
    proc->m_job = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fuseDone = true;
    });
    proc->startJobThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        meshDone = true;
    });

    // Cleared just before the first exit, so that the line counts below come from the two exits
    // and not from the setup.
    nltest::LogCapture::instance().clear();
    proc->exit();
    EXPECT_TRUE(fuseDone.load());
    EXPECT_TRUE(meshDone.load());
    EXPECT_TRUE(proc->m_jobThreads.empty());
    EXPECT_FALSE(proc->m_workerThread.joinable());
    EXPECT_FALSE(proc->hasManager());
    EXPECT_TRUE(log->destroyed.load());
    EXPECT_EQ(log->complete.load(), 1);
    EXPECT_EQ(log->aborts.load(), 1);
    // The markers can still be read from the processor although its manager has been destroyed.
    EXPECT_EQ(proc->m_fusedMarkers.size(), 2u);
    EXPECT_EQ(proc->model(), nullptr);
    EXPECT_FALSE(proc->m_initialised.load());

    // A second exit only logs its first line.
    proc->exit();
    // The first exit logs four lines that begin so, the second only one.
    EXPECT_EQ(nltest::LogCapture::instance().count("[test ] Processor exit"), 5);
    // The closing line comes once, so the second exit returned before repeating the shutdown.
    EXPECT_EQ(nltest::LogCapture::instance().count("[test ] exit Processor out"), 1);
}

TEST_F(CoreProcessor, ExitSurvivesAFailedJob)
{
    installManager();
    proc->m_initialised = true;
    proc->startWorker();
    // The future keeps the exception and throws it again from get(). It must not leave exit, which
    // still has to release the manager and leave m_job empty.
    proc->m_job = std::async(std::launch::async, [] { throw std::runtime_error("fusion failed"); });
    EXPECT_NO_THROW(proc->exit());
    EXPECT_FALSE(proc->m_job.valid());
    EXPECT_FALSE(proc->hasManager());
}

TEST_F(CoreProcessor, StopScanLoopEndsTheLoopAndAllowsARestart)
{
    resetStatus();
    proc->m_initialised = true;
    proc->startWorker();
    // Ends the worker but not the processor: startWorker must be able to create a new thread
    // afterwards.
    proc->stopScanLoop();
    EXPECT_FALSE(proc->m_workerThread.joinable());
    proc->startWorker();
    EXPECT_TRUE(proc->m_workerThread.joinable());
    EXPECT_EQ(events->count(nl::scancode::kEventLoopStarted), 1); // repeats of a status are suppressed
}

TEST_F(CoreProcessor, TakeEndsOnAStoppedQueue)
{
    // Stopping does not discard what is queued: the one item is still handed out, and false comes
    // only once the queue is empty.
    nl::BlockingQueue<std::vector<float>> queue;
    queue.items.push_back({1.0f});
    queue.stopped = true;
    std::vector<float> out;
    EXPECT_TRUE(proc->takePoints(queue, out));
    EXPECT_EQ(out, std::vector<float>{1.0f});
    EXPECT_FALSE(proc->takePoints(queue, out));

    nl::BlockingQueue<nl::ScanFrameData*> frames;
    nl::ScanFrameData* frame = nullptr;
    // The queue is empty, so takeFrame has to wait until this thread stops it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard<std::mutex> lock(frames.mutex);
            // Set under the queue's mutex. Otherwise the waiting side could see the old flag, miss
            // the notification and then sleep on.
            frames.stopped = true;
        }
        frames.condition.notify_all();
    });
    EXPECT_FALSE(proc->takeFrame(frames, frame));
    stopper.join();
}

} // namespace
