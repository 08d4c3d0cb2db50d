/*
 * Calls the processor's render passes directly on the test thread and checks the records that
 * reach an observer and the events that reach a sink. A test scripts the fake manager, sets
 * processor fields, runs a pass and reads the newest record. State carries over between passes:
 * dirty flags, the open preview request, the time and cost of the last preview, and the last
 * status posted, so the order of calls within a test matters. One fixture holds the shared wiring;
 * two others build on it, one with a registration under way and one with synthetic depth and
 * colour frames.
 */
#include "FakeRenderManager.h"
#include "TestSupport.h"

#include "Processor.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"
#include "ScanObserverBase.h"
#include "ScanRenderData.h"

#include "CameraParamFiles.h"
#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "ImageInfo.h"
#include "SyntheticScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using nltest::FakeRenderManager;
using nltest::lineCloud;

// Keeps a copy of every record in order of arrival, so a test can look at it after the pass has
// returned. Clouds inside are shared pointers, so a copied record still points to the same clouds.
class RecordingObserver : public nl::ScanObserverBase
{
public:
    void onRenderData(const nl::ScanRenderData& data) override { records.push_back(data); }
    std::vector<nl::ScanRenderData> records;
};

// The normal defaults to +z, which lets most tests give a position alone.
AS::MarkerPoint marker(float x, float y, float z, float nx = 0.0f, float ny = 0.0f, float nz = 1.0f)
{
    AS::MarkerPoint m;
    m.x = x;
    m.y = y;
    m.z = z;
    m.nx = nx;
    m.ny = ny;
    m.nz = nz;
    return m;
}

// A code no producer posts: posting it makes the next real post go out
// whatever was posted before.
constexpr std::int32_t kSentinel = 0x7EEE0000;

// A processor with a scripted manager, a recording observer and a recording
// event sink. The test holds the state mutex throughout, so that no loop
// pass runs beside it; events from other threads are not recorded.
class RenderFixture : public ::testing::Test
{
protected:
    RenderFixture()
    {
        // The processor's smart pointer takes ownership on the next line; this raw pointer stays
        // behind for scripting and must not be deleted here.
        fake = new FakeRenderManager();
        p.m_pSLAM.reset(fake);
        p.addObserver(observer);
        // Every update may take the pending preview (the interval has its
        // own test).
        p.m_pendingRenderIntervalMs = 0;
        // Taken on the constructing thread, which is also the one that runs the test body, so
        // events posted by a pass called from a test match it.
        const std::thread::id self = std::this_thread::get_id();
        p.m_eventCallback = [this, self](const nl::notify_object& n, std::function<void()> done) {
            if (std::this_thread::get_id() == self)
                events.push_back(n);
            // The completion callback runs for unrecorded events too, so a sender on another
            // thread gets its answer as well.
            done();
        };
        resetStatus();
    }
    // Members are destroyed after this body, so the lock is still held while the manager goes
    // away. The fake pointer dangles from here on.
    ~RenderFixture() override { p.m_pSLAM.reset(); }

    void resetStatus()
    {
        // Posting comes before clearing, because the sentinel is itself recorded as an event.
        p.postScanStatus(kSentinel);
        events.clear();
    }
    std::vector<std::int32_t> codes() const
    {
        std::vector<std::int32_t> out;
        for (const auto& e : events)
            out.push_back(e.code);
        return out;
    }
    // A scanning pass can also post a histogram through the same sink; leaving it out lets a test
    // compare the exact sequence of statuses.
    std::vector<std::int32_t> statusCodes() const
    {
        std::vector<std::int32_t> out;
        for (const auto& e : events)
            if (e.code != nl::scancode::kEventHistogram)
                out.push_back(e.code);
        return out;
    }
    // Returns the first histogram recorded, or null. A test that runs a second pass has to clear
    // the events first, or it reads the old one. The pointer is good until the events change.
    const nl::notify_object* histogram() const
    {
        for (const auto& e : events)
            if (e.code == nl::scancode::kEventHistogram)
                return &e;
        return nullptr;
    }
    std::size_t recordCount() const { return observer->records.size(); }
    // Needs at least one record, so check recordCount first. The reference can go stale when the
    // next pass adds a record.
    const nl::ScanRenderData& last() const { return observer->records.back(); }

    // Declared before the lock, which needs its mutex, and therefore destroyed after the lock has
    // let go of it.
    nl::Processor p;
    std::unique_lock<nl::StateMutex> lock{p.m_slamMutex};
    // Not owned: the processor holds the object.
    FakeRenderManager* fake = nullptr;
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    std::vector<nl::notify_object> events;
};

// ------------------------------------------------------------------ status

TEST_F(RenderFixture, render_StatusMappingTable)
{
    struct Row
    {
        int error;
        std::int32_t status; // -1: nothing posted
    };
    const Row rows[] = {{0, 0},        {3, 0},        {5, 0x10008},  {6, 0x10002}, {8, 0x10003},
                        {9, 0x10005},  {10, 0x10006}, {11, 0x10007}, {1, -1},      {4, -1},
                        {7, -1},       {12, -1},      {-1, -1}};
    for (const Row& row : rows) {
        // Without the reset, error 3 would post nothing, since error 0 in the row before it maps
        // to the same status 0 and repeats are held back.
        resetStatus();
        p.postRegStatus(row.error);
        // An unmapped error must leave the sink untouched, not post a default code.
        if (row.status < 0) {
            EXPECT_TRUE(events.empty()) << "error " << row.error;
        } else {
            ASSERT_EQ(events.size(), 1u) << "error " << row.error;
            EXPECT_EQ(events[0].code, row.status) << "error " << row.error;
            EXPECT_FLOAT_EQ(events[0].extra, 1.0f);
        }
    }
}

TEST_F(RenderFixture, render_StatusIsPostedOncePerChange)
{
    p.postScanStatus(0x10003);
    p.postScanStatus(0x10003);
    p.postRegStatus(8); // maps to the same code
    p.postScanStatus(0x10002);
    p.postScanStatus(0x10003);
    // Five calls give three events: the second and third repeat 0x10003, while the last one goes
    // out again because 0x10002 came in between.
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{0x10003, 0x10002, 0x10003}));

    // Without a sink nothing is posted, and the code does not count as sent.
    auto sink = p.m_eventCallback;
    p.m_eventCallback = nullptr;
    // Had this call been remembered as sent, the same code would be held back once the sink is in
    // place again, and the last check would find three events instead of four.
    p.postScanStatus(0x10005);
    p.postMessage(0x10000000, 50);
    p.m_eventCallback = sink;
    p.postScanStatus(0x10005);
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{0x10003, 0x10002, 0x10003, 0x10005}));
}

// ------------------------------------------------------- registration update

class RenderScanningFixture : public RenderFixture
{
protected:
    // The starting values differ from what the manager reports, so an update and a value left
    // alone can be told apart: pose x is 100 before and 10 after, and the counters start at 20 and
    // 7.
    RenderScanningFixture()
    {
        p.m_registering = true;
        p.m_countValidFrames = true;
        p.m_registeredFrames = 20;
        // With base 0 and 20 registered frames the fragment is past its first ten frames, so a
        // changed pending preview is asked for and not fetched at once.
        p.m_fragmentBase = 0;
        p.m_validFrameCount = 7;
        p.m_laserWeightMax = 42;
        previousPose = DIZ::Matrix4x4::Translation(DIZ::Vector3{100.0, 0.0, 0.0});
        p.m_lastPose = previousPose;
        newPose = DIZ::Matrix4x4::Translation(DIZ::Vector3{10.0, 20.0, 30.0});
        fake->lastCloud = lineCloud(3);
        fake->lastPose = newPose;
        fake->lastCount = 2;
        fake->lastMarkers = {marker(1, 1, -300)};
    }
    DIZ::Matrix4x4 previousPose;
    DIZ::Matrix4x4 newPose;
};

// Error 0 means the frame was accepted: its pose becomes the last pose, both counters move, and
// its cloud is sent already placed in the model.
TEST_F(RenderScanningFixture, render_AcceptedFrameMovesPoseAndCounters)
{
    fake->lastError = 0;
    p.renderScanning();

    ASSERT_EQ(recordCount(), 1u);
    const nl::ScanRenderData& r = last();
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.regErrorCode, 0);
    EXPECT_EQ(r.pose, newPose);
    EXPECT_EQ(p.m_lastPose, newPose);
    // The 20 frames registered so far plus the 2 reported by the manager.
    EXPECT_EQ(r.frameCount, 22);
    EXPECT_EQ(p.m_registeredFrames, 22);
    // Goes up by one for the pass, from 7, and not by the manager's count of 2.
    EXPECT_EQ(p.m_validFrameCount.load(), 8);
    EXPECT_DOUBLE_EQ(r.laserWeightMax, 42.0);
    EXPECT_FALSE(p.m_resultPending.load());
    ASSERT_EQ(r.pointClouds.size(), 4u);
    ASSERT_TRUE(r.pointClouds[2]);
    // The last two positions carry one and the same cloud, not two copies.
    EXPECT_EQ(r.pointClouds[3], r.pointClouds[2]);
    EXPECT_NE(r.pointClouds[2], fake->lastCloud); // a copy: the manager keeps its own
    const auto& xs = *r.pointClouds[2]->GetCoordXList();
    const auto& ys = *r.pointClouds[2]->GetCoordYList();
    const auto& zs = *r.pointClouds[2]->GetCoordZList();
    ASSERT_EQ(xs.size(), 3u);
    // The first point (1,2,3) moved by the new pose's translation (10,20,30) gives (11,22,33).
    EXPECT_FLOAT_EQ(xs[0], 11.0f);
    EXPECT_FLOAT_EQ(ys[0], 22.0f);
    EXPECT_FLOAT_EQ(zs[0], 33.0f);
    // The manager's cloud still starts at x = 1. Moving it in place would shift the points again
    // whenever the same cloud was read twice.
    EXPECT_FLOAT_EQ((*fake->lastCloud->GetCoordXList())[0], 1.0f);
    ASSERT_EQ(r.frameMarkerPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(r.frameMarkerPoints[0].z, -300.0);
    EXPECT_EQ(statusCodes(), (std::vector<std::int32_t>{0}));
}

// A rejected frame is still shown, but it must leave the last pose and both counters alone, or
// later frames would be placed from a pose that was not accepted.
TEST_F(RenderScanningFixture, render_RejectedFrameIsSentWithItsCode)
{
    fake->lastError = 3;
    p.renderScanning();

    ASSERT_EQ(recordCount(), 1u);
    const nl::ScanRenderData& r = last();
    EXPECT_EQ(r.regErrorCode, 3);
    EXPECT_EQ(r.pose, previousPose);
    EXPECT_EQ(p.m_lastPose, previousPose);
    EXPECT_EQ(r.frameCount, 20);
    EXPECT_EQ(p.m_registeredFrames, 20);
    EXPECT_EQ(p.m_validFrameCount.load(), 7);
    ASSERT_TRUE(r.pointClouds[2]);
    // The first point's x of 1 plus the previous pose's 100. Using the rejected pose would give
    // 11.
    EXPECT_FLOAT_EQ((*r.pointClouds[2]->GetCoordXList())[0], 101.0f); // placed at the last accepted pose
    // Two statuses come from one pass: error 3 maps to 0 in the status table, and the scanning
    // pass then posts 0x10001 for the rejection.
    EXPECT_EQ(statusCodes(), (std::vector<std::int32_t>{0, 0x10001}));
}

// Error 5 differs from a rejection: the current frame and its markers are withheld, so on its own
// it gives no record, just a status.
TEST_F(RenderScanningFixture, render_HoldSteadySendsNoCurrentFrame)
{
    fake->lastError = 5;
    p.renderScanning();
    EXPECT_EQ(recordCount(), 0u) << "nothing changed: nothing is sent";
    EXPECT_EQ(statusCodes(), (std::vector<std::int32_t>{0x10008}));

    // With a changed preview the record goes out, without the frame (the
    // fragment's preview is asked for in one pass and sent by the next).
    fake->pendDirty = true;
    fake->pending = lineCloud(5);
    // This pass places the request and clears the dirty flag. The fake is ready by default, so the
    // pass after it collects the cloud.
    p.renderScanning();
    EXPECT_EQ(recordCount(), 0u);
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().regErrorCode, 5);
    EXPECT_FALSE(last().pointClouds[2]);
    EXPECT_FALSE(last().pointClouds[3]);
    EXPECT_EQ(last().pointClouds[1], fake->pending);
    // The manager still reports one marker; it is left out together with the frame it belongs to.
    EXPECT_TRUE(last().frameMarkerPoints.empty());
    EXPECT_EQ(p.m_registeredFrames, 20);
    EXPECT_FALSE(fake->pendDirty);
}

TEST_F(RenderFixture, render_ScanningSendsNothingWhenNothingChanged)
{
    // With registration off the last frame is not even queried, which the call count below
    // confirms.
    p.m_registering = false;
    // The cloud has points but its flag is clean, and the flag is what decides.
    fake->pending = lineCloud(4);
    fake->cacheDirty = false;
    fake->pendDirty = false;
    p.renderScanning();
    EXPECT_EQ(recordCount(), 0u);
    EXPECT_EQ(fake->lastRegisteredCalls, 0);

    // Dirty flags with empty clouds stay set and send nothing either.
    fake->cacheDirty = true;
    fake->pendDirty = true;
    // Now the flags are set but neither cloud has points. Clearing the flags here would lose the
    // change, so they have to survive until there is something to send.
    fake->pending = std::make_shared<DIZ::PointCloud>();
    p.renderScanning();
    EXPECT_EQ(recordCount(), 0u);
    EXPECT_TRUE(fake->cacheDirty);
    EXPECT_TRUE(fake->pendDirty);

    // A preview cache with points goes out at position 0 and clears its flag.
    fake->previewCache = lineCloud(2);
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().pointClouds[0], fake->previewCache);
    EXPECT_FALSE(fake->cacheDirty);
    // The two flags are handled apart: the pending cloud is still empty, so its change stays open
    // although a record went out.
    EXPECT_TRUE(fake->pendDirty);
}

TEST_F(RenderFixture, render_PendingPreviewIsTakenAtMostOncePerInterval)
{
    // A minute is far longer than the test runs, so a second take can't slip through by time
    // passing. The first take is not held back, as none came before it.
    p.m_pendingRenderIntervalMs = 60000;
    p.m_registering = false;
    fake->pending = lineCloud(3);
    fake->pendDirty = true;
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_TRUE(last().pointClouds[1]);
    EXPECT_FALSE(fake->pendDirty);

    // A change within the interval is not taken: its flag stays for later.
    fake->pendDirty = true;
    p.renderScanning();
    EXPECT_EQ(recordCount(), 1u);
    EXPECT_TRUE(fake->pendDirty);

    // The flag is still set from the skipped pass, so lifting the interval is enough for the
    // change to go out. The scripted take costs next to nothing, so the cost-based wait stays
    // short as well.
    p.m_pendingRenderIntervalMs = 0;
    p.renderScanning();
    ASSERT_EQ(recordCount(), 2u);
    EXPECT_TRUE(last().pointClouds[1]);
    EXPECT_FALSE(fake->pendDirty);
}

// Taking the pending preview grows with the scan: the next take waits at
// least four times as long as the last one took, so that the registration
// keeps most of the loop.
TEST_F(RenderFixture, render_PendingPreviewWaitsInProportionToItsCost)
{
    // The fixture's interval is 0, which leaves the measured cost as the one thing that can delay
    // the next take.
    p.m_registering = false;
    fake->pending = lineCloud(3);
    fake->pendingCostMs = 50;
    fake->pendDirty = true;
    // Read before the first pass, so the time measured from here includes the 50 ms take as well
    // as the wait after it.
    const auto beforeFirst = std::chrono::steady_clock::now();
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_FALSE(fake->pendDirty);

    // The next take would be quick, but the wait depends on what the last one cost, so the pass
    // below still has to hold back.
    fake->pendingCostMs = 0;
    fake->pendDirty = true;
    p.renderScanning();
    EXPECT_EQ(recordCount(), 1u);
    EXPECT_TRUE(fake->pendDirty);

    // The next take comes, no sooner than four times the cost after the
    // first (on a busy machine the cost measured, and so the wait, can be
    // longer than the 50 ms).
    while (recordCount() < 2 && std::chrono::steady_clock::now() - beforeFirst < std::chrono::seconds(20)) {
        // Polls in small steps, since the wait depends on a measured time; the 20 second limit
        // turns a preview that stays away into a failed check instead of a hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p.renderScanning();
    }
    ASSERT_EQ(recordCount(), 2u);
    // Four times 50 ms is 200 ms. Just the lower bound is checked, because a slow machine can
    // stretch the wait.
    EXPECT_GE(std::chrono::steady_clock::now() - beforeFirst, std::chrono::milliseconds(4 * 50));
    EXPECT_FALSE(fake->pendDirty);
}

TEST_F(RenderFixture, render_PendingQualitiesOutsideTheFirstFramesOfAFragment)
{
    // The whole model with qualities is queried at once; the fragment's own
    // preview is asked for and taken by the next pass (asked).
    struct Row
    {
        // The rows turn on d = registered - base, the number of frames in the current fragment.
        // From 1 to 9 the plain query without qualities is used; at 0, from 10 up and below 0,
        // qualities come along.
        int registered;
        int base;
        bool registering;
        bool countValid;
        bool filled;
        bool whole; // flag of the quality query (when filled)
        bool asked;
    };
    // Among the rows with qualities, the whole model is queried directly when no frame is
    // registered or registration is paused; the other three, with registration running, go through
    // the request. So {25, 10} appears twice, with d = 15 both times, and only the registering
    // flag changes the route.
    const Row rows[] = {
        {0, 0, true, false, true, true, false},    // d = 0, no frame yet
        {1, 0, true, false, false, false, false},  // d = 1
        {9, 0, true, false, false, false, false},  // d = 9
        {10, 0, true, false, true, false, true},   // d = 10
        {15, 10, true, false, false, false, false}, // d = 5 after a fragment
        {25, 10, true, true, true, false, true},   // registering: whole only without frames
        {25, 10, false, true, true, true, false},  // paused and counting valid frames
        {5, 10, true, false, true, false, true},   // d < 0
    };
    // Three different values, so a list that is reordered or filled with a default would not
    // compare equal.
    fake->pendingQualities = {0.25f, 1.0f, 0.5f};
    for (const Row& row : rows) {
        // Records and counters start from zero for each row, so the checks below count this row's
        // passes alone.
        observer->records.clear();
        fake->pendWholeCalls = fake->pendQualityCalls = 0;
        p.m_registeredFrames = row.registered;
        p.m_fragmentBase = row.base;
        p.m_registering = row.registering;
        p.m_countValidFrames = row.countValid;
        // Each row takes the pending preview afresh: the pacing by the last
        // take's cost (tested on its own) would hold a row back on a slow machine.
        p.m_lastPendingRender = {};
        p.m_pendingRenderCost = std::chrono::milliseconds(0);
        // Without a last frame, a record can come from the preview alone, so the zero expected
        // after a request is meaningful.
        fake->lastCloud.reset();
        fake->pending = lineCloud(3);
        fake->pendDirty = true;
        fake->pendRequests = 0;
        p.renderScanning();
        const int d = row.registered - row.base;
        // The first pass just places the request; the second one collects it and sends the record
        // that the checks below read.
        if (row.asked) {
            EXPECT_EQ(recordCount(), 0u) << "d = " << d;
            EXPECT_EQ(fake->pendRequests, 1) << "d = " << d;
            p.renderScanning();
        }
        ASSERT_EQ(recordCount(), 1u) << "d = " << d;
        ASSERT_EQ(last().pointQualities.size(), 4u);
        if (row.asked) {
            EXPECT_EQ(last().pointQualities[1], fake->pendingQualities) << "d = " << d;
            // Both direct queries stay unused, so the cloud can't have been built on the calling
            // thread.
            EXPECT_EQ(fake->pendQualityCalls + fake->pendWholeCalls, 0) << "d = " << d;
        } else if (row.filled) {
            EXPECT_EQ(last().pointQualities[1], fake->pendingQualities) << "d = " << d;
            EXPECT_EQ(fake->pendQualityCalls, 1) << "d = " << d;
            EXPECT_EQ(fake->pendQualityWhole, row.whole) << "d = " << d;
        } else {
            // The fake has three qualities ready, so an empty list shows that the plain query was
            // used and not that there was nothing to return.
            EXPECT_TRUE(last().pointQualities[1].empty()) << "d = " << d;
            EXPECT_EQ(fake->pendWholeCalls, 1) << "d = " << d;
        }
        EXPECT_EQ(last().pointClouds[1], fake->pending);
    }
}

// The fragment's preview is made on the manager's worker: a pass asks for
// it, passes go on while it is made, the first pass after it is ready sends
// it; one that comes back without points (the fragment ended) sends nothing
// and leaves the change to be asked for again.
TEST_F(RenderScanningFixture, render_FragmentPreviewIsAskedForAndSentWhenReady)
{
    // Takes the current frame out of play, so the record count follows the preview alone.
    fake->lastCloud.reset();
    fake->pending = lineCloud(3);
    fake->pendingQualities = {0.5f, 1.0f, 0.25f};
    fake->pendDirty = true;
    // From here a take answers that the request is still open, as if the worker were busy.
    fake->pendReady = false;
    p.renderScanning();
    EXPECT_EQ(fake->pendRequests, 1);
    // The flag is cleared when the preview is asked for, not when it arrives. A frame registered
    // in between can then set it again, and that later change is not lost.
    EXPECT_FALSE(fake->pendDirty);
    EXPECT_EQ(recordCount(), 0u);

    fake->pendDirty = true;  // a frame registered meanwhile
    p.m_pendingRenderIntervalMs = 0;
    p.renderScanning();
    // The new change waits for the open request to finish; a second request now would overlap the
    // first.
    EXPECT_EQ(fake->pendRequests, 1) << "one request at a time";
    EXPECT_EQ(recordCount(), 0u);

    fake->pendReady = true;
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().pointClouds[1], fake->pending);
    EXPECT_EQ(last().pointQualities[1], fake->pendingQualities);
    // One pass does both: it collects and sends the first preview, then sees the flag set
    // meanwhile and places the next request. The order matters, since one request may be open at a
    // time.
    EXPECT_EQ(fake->pendRequests, 2) << "the change made meanwhile is asked for at once";

    // Its preview comes back empty (the fragment ended): nothing is sent and
    // the change stays.
    fake->pending = std::make_shared<DIZ::PointCloud>();
    // The long interval keeps this pass from asking again at once, which would clear the flag that
    // the last check wants to see.
    p.m_pendingRenderIntervalMs = 60000;
    p.renderScanning();
    EXPECT_EQ(recordCount(), 1u);
    // The flag was cleared when the request was placed, so the processor has to set it again once
    // the result turns out empty.
    EXPECT_TRUE(fake->pendDirty);
}

TEST_F(RenderFixture, render_FusedMarkersElseFilteredMarkers)
{
    // A changed cache with points gives the pass a reason to send a record; the markers under test
    // travel along with it.
    fake->cacheDirty = true;
    fake->previewCache = lineCloud(1);
    fake->filter = {marker(1, 2, 3), marker(4, 5, 6)};
    p.renderScanning();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_TRUE(last().fusedMarkerPoints.empty());
    EXPECT_EQ(last().filterMarkerPoints.size(), 2u);
    EXPECT_EQ(last().filterMarkerNormals.size(), 2u);

    // The first pass cleared the flag, so it has to be set again for a second record.
    fake->cacheDirty = true;
    fake->fused = {marker(7, 8, 9)};
    p.renderScanning();
    ASSERT_EQ(recordCount(), 2u);
    ASSERT_EQ(last().fusedMarkerPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(last().fusedMarkerPoints[0].x, 7.0);
    // The filtered markers are still in the manager. One fused marker is enough to leave both of
    // them out, so the two lists are not mixed.
    EXPECT_TRUE(last().filterMarkerPoints.empty());
}

// ------------------------------------------------------------ job results

TEST_F(RenderFixture, render_FusedResultWaitsForPoints)
{
    p.m_resultPending = true;
    fake->finalCloud = std::make_shared<DIZ::PointCloud>();
    p.renderFusedResult();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().kind, 5);
    // The list has no entries at all, rather than one null entry, while the result has no points.
    EXPECT_TRUE(last().pointClouds.empty());
    EXPECT_TRUE(p.m_resultPending.load()) << "the next pass sends again";

    fake->finalCloud = lineCloud(4);
    p.renderFusedResult();
    ASSERT_EQ(recordCount(), 2u);
    ASSERT_EQ(last().pointClouds.size(), 1u);
    EXPECT_EQ(last().pointClouds[0], fake->finalCloud);
    EXPECT_FALSE(p.m_resultPending.load());

    // The flag is clear now, so a finished result goes out once and further passes stay quiet.
    p.renderFusedResult();
    EXPECT_EQ(recordCount(), 2u);
}

// Like the fused result, the mesh is sent on every pass until it exists. Here existing is enough:
// a mesh without any content ends the waiting, while a final cloud has to have points.
TEST_F(RenderFixture, render_MeshResultCarriesMeshAndTexture)
{
    p.m_resultPending = true;
    p.m_workState = 9;
    p.renderMeshResult(); // no mesh yet
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_FALSE(last().mesh);
    EXPECT_TRUE(p.m_resultPending.load());

    fake->finalMesh = std::make_shared<DIZ::TriMesh>();
    p.m_meshTexture = std::make_shared<DIZ::ImageInfo>(4, 4, 3);
    p.renderMeshResult();
    ASSERT_EQ(recordCount(), 2u);
    EXPECT_EQ(last().kind, 9);
    // Pointer equality shows that the mesh is passed on and not copied, as is the texture below.
    EXPECT_EQ(last().mesh, fake->finalMesh);
    EXPECT_EQ(last().texture, p.m_meshTexture);
    EXPECT_FALSE(p.m_resultPending.load());
    p.m_workState = 0;
}

// ---------------------------------------------------- rollback and removal

TEST_F(RenderFixture, render_RollbackAndRemovalUpdates)
{
    fake->cacheDirty = true;
    fake->pendDirty = true;
    fake->markDirty = true;
    // The pending cloud is null while its flag is set, as when a rollback removes everything in
    // it.
    fake->pending.reset();
    fake->fused = {marker(1, 2, 3)};
    p.m_markerRegistMode = 2;
    p.m_validFrameCount = 12;
    p.renderRollback();
    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().kind, 10);
    ASSERT_EQ(last().pointClouds.size(), 2u);
    EXPECT_EQ(last().pointClouds[0], fake->previewCache); // empty, still taken
    ASSERT_TRUE(last().pointClouds[1]);
    // In this record an empty cloud and a null one mean different things: empty says the cloud
    // changed and nothing is left, null says it did not change. Passing on the manager's null
    // would leave the removed points on show.
    EXPECT_EQ(last().pointClouds[1]->GetPointCount(), 0);
    EXPECT_EQ(last().fusedMarkerPoints.size(), 1u);
    // Taken from the valid frame count set above, not from the number of registered frames.
    EXPECT_EQ(last().frameCount, 12);
    EXPECT_FALSE(fake->cacheDirty);
    EXPECT_FALSE(fake->pendDirty);
    EXPECT_FALSE(fake->markDirty);

    // Without marker modes no markers; clean flags send null clouds.
    p.m_markerRegistMode = 0;
    // Both fields are cleared, so neither can be the reason for sending markers.
    fake->modeWord = 0;
    p.renderRollback();
    ASSERT_EQ(recordCount(), 2u);
    EXPECT_FALSE(last().pointClouds[0]);
    EXPECT_FALSE(last().pointClouds[1]);
    EXPECT_TRUE(last().fusedMarkerPoints.empty());

    fake->pendDirty = true;
    fake->pending = lineCloud(3);
    // Cleared first so the check at the end shows that this pass set it.
    p.m_removalSent = false;
    p.renderRemoval();
    ASSERT_EQ(recordCount(), 3u);
    EXPECT_EQ(last().kind, 11);
    EXPECT_EQ(last().pointClouds[1], fake->pending);
    EXPECT_TRUE(last().fusedMarkerPoints.empty());
    // The valid frame count is still 12 at this point; a removal record does not carry it.
    EXPECT_EQ(last().frameCount, 0);
    EXPECT_TRUE(p.m_removalSent.load());
}

// Setting the value already in force must not mark anything, or both clouds would be sent again
// for nothing. A real change marks both, since points already sent carry the old colour choice.
TEST_F(RenderFixture, render_ColourToggleMarksBothCloudsDirtyOnChange)
{
    p.m_colorRender = false;
    p.setColorRender(false);
    EXPECT_FALSE(fake->cacheDirty);
    EXPECT_FALSE(fake->pendDirty);
    p.setColorRender(true);
    EXPECT_TRUE(p.m_colorRender);
    EXPECT_TRUE(fake->cacheDirty);
    EXPECT_TRUE(fake->pendDirty);
}

TEST_F(RenderFixture, render_ObserversOncePerRegistrationAndExpiredSkipped)
{
    // The fixture has added this observer already. Counted twice, it would receive the record
    // below twice.
    p.addObserver(observer); // a second preparation with the same receiver
    auto gone = std::make_shared<RecordingObserver>();
    p.addObserver(gone);
    // Drops the test's reference before the pass runs, so the processor meets a receiver that may
    // be gone.
    gone.reset();
    p.renderRemoval();
    EXPECT_EQ(recordCount(), 1u);
}

// ------------------------------------------------------------- point frames

TEST_F(RenderFixture, render_MarkerHistogramBounds)
{
    p.m_markerRegistMode = 1;
    // Ten bins of width 1 from 0 up to but not including 10. The depth band below reaches to 20,
    // so a marker at 15 is outside the histogram but still inside the record.
    p.m_depthZmax = 10;
    p.m_depthMin = 0.0;
    p.m_depthMax = 20.0;
    std::vector<float> points = {0.0f, 0.0f, 100.0f};
    std::vector<AS::MarkerPoint> markers = {marker(0, 0, 0.0f), marker(0, 0, 0.5f), marker(0, 0, 9.99f),
                                            marker(0, 0, 10.0f), marker(0, 0, 15.0f), marker(0, 0, 25.0f)};
    p.renderPointPreview(points, markers);

    const nl::notify_object* h = histogram();
    ASSERT_NE(h, nullptr);
    std::vector<int> expected(10, 0);
    // The markers at 0.0 and 0.5 fall in bin 0 and the one at 9.99 in bin 9. Those at 10, 15 and
    // 25 are left out, not added to the last bin.
    expected[0] = 2;
    expected[9] = 1;
    EXPECT_EQ(h->data, expected);

    ASSERT_EQ(recordCount(), 1u);
    EXPECT_EQ(last().kind, 1);
    EXPECT_EQ(last().frameMarkerPoints.size(), 5u) << "25 lies beyond the depth band";
    ASSERT_EQ(last().pointClouds.size(), 4u);
    for (const auto& c : last().pointClouds) {
        ASSERT_TRUE(c);
        // All four positions share one empty cloud: the entries are there and not null, but show
        // no points.
        EXPECT_EQ(c, last().pointClouds[0]);
        EXPECT_EQ(c->GetPointCount(), 0);
    }

    // Ready point frames keep markers outside the depth band.
    events.clear();
    std::vector<AS::MarkerPoint> ready = {marker(0, 0, 3.0f), marker(0, 0, 25.0f)};
    p.renderReadyPoints(points, ready);
    ASSERT_NE(histogram(), nullptr);
    // Depth 3.0 lands at the start of bin 3. The events were cleared before this pass, so the
    // count comes from it alone.
    EXPECT_EQ(histogram()->data[3], 1);
    EXPECT_EQ(last().kind, 2);
    EXPECT_EQ(last().frameMarkerPoints.size(), 2u);
    EXPECT_EQ(last().pointClouds.size(), 4u);
}

TEST_F(RenderFixture, render_AxisFlippedScannerMarkers)
{
    // The literals join into one name; the split shows where the model code sits inside it.
    p.m_scannerName = "0000000000000" "0L1" "0000"; // model code of the axis-flipped scanner
    // No points at all, to check that the frame's position is filled with an empty cloud and not
    // left null.
    std::vector<float> points;
    std::vector<AS::MarkerPoint> markers = {marker(1, 2, 300, 0, 0, 1)};
    fake->cacheDirty = true;
    fake->previewCache = lineCloud(2);
    p.renderReadyPoints(points, markers);
    ASSERT_EQ(recordCount(), 1u);
    const nl::ScanRenderData& r = last();
    ASSERT_EQ(r.pointClouds.size(), 2u);
    EXPECT_EQ(r.pointClouds[0], fake->previewCache);
    ASSERT_TRUE(r.pointClouds[1]);
    EXPECT_EQ(r.pointClouds[1]->GetPointCount(), 0) << "an empty frame gives an empty cloud";
    ASSERT_EQ(r.frameMarkerPoints.size(), 1u);
    // The switch is shared by all processors, so the test accepts either setting and picks the
    // matching result.
    const bool rotated = nl::Processor::globalRotationSwitch();
    // Without the rotation, a half turn about the y axis takes (1,2,300) to (-1,2,-300). With it,
    // a quarter turn about z follows, taking (x,y) to (-y,x), so (-1,2) becomes (-2,-1).
    const DIZ::Vector3 expected = rotated ? DIZ::Vector3{-2.0, -1.0, -300.0} : DIZ::Vector3{-1.0, 2.0, -300.0};
    EXPECT_NEAR(r.frameMarkerPoints[0].x, expected.x, 1e-4);
    EXPECT_NEAR(r.frameMarkerPoints[0].y, expected.y, 1e-4);
    EXPECT_NEAR(r.frameMarkerPoints[0].z, expected.z, 1e-4);
    // The half turn reverses the z normal and the turn about z leaves it alone, so this holds for
    // both settings.
    EXPECT_NEAR(r.frameMarkerNormals[0].z, -1.0, 1e-6);
    EXPECT_EQ(histogram(), nullptr) << "no histogram outside marker registration";

    // Other scanners keep their markers as delivered.
    p.m_scannerName = "0000000000000" "0A3" "0000";
    std::vector<AS::MarkerPoint> plain = {marker(1, 2, 300)};
    p.renderReadyPoints(points, plain);
    EXPECT_NEAR(last().frameMarkerPoints[0].x, 1.0, 1e-6);
    EXPECT_FALSE(last().pointClouds[0]) << "the preview cache went out already";
}

// ------------------------------------------------------------- depth frames

std::unique_ptr<nl::ScanFrameData> frameRecord(const void* bytes, std::size_t length, int width, int height,
                                               std::int32_t kind)
{
    // A length of zero still gets a one-byte buffer, so the record has storage to point to.
    auto frame = std::make_unique<nl::ScanFrameData>(std::max<std::size_t>(length, 1), nullptr);
    // Skipped for zero length, because memcpy may not be given a null pointer even when it has
    // nothing to copy.
    if (length)
        std::memcpy(frame->data, bytes, length);
    // The real length, not the buffer's size, so an empty frame still reads as empty.
    frame->length = length;
    frame->width = width;
    frame->height = height;
    frame->kind = kind;
    return frame;
}

// Adds one synthetic depth and colour pair, with camera parameters that match it, so the real
// parsing runs on known input.
class RenderDepthFixture : public RenderFixture
{
protected:
    RenderDepthFixture()
    {
        sim::SyntheticScan::Options options;
        options.depthWidth = 160;
        options.depthHeight = 100;
        options.colourWidth = 320;
        options.colourHeight = 200;
        options.frameCount = 1;
        scan = std::make_unique<sim::SyntheticScan>(options);
        // EXPECT and not ASSERT, because a constructor can't use gtest's fatal checks, which
        // return from the function.
        EXPECT_TRUE(scan->frame(0, frame));
        // The parameters go through a temporary folder and the real loader, so the processor holds
        // what it would read from disk.
        EXPECT_TRUE(sim::CameraParamFiles::writeLocalFolder(scan->rig(), dir.pathStd(), ""));
        EXPECT_TRUE(AS::CameraParams::LoadCameraParams(dir.pathStd(), p.m_cameraParams));
        p.m_cameraParams.setStreamParam(AS::CameraStreamParam(float(scan->rig().depthScale), 1e10f, 0.1f, 160,
                                                              100, 160, 100, 320, 200, 0));
        // These sizes have to agree with the synthetic depth image, since the parsing depends on
        // them as well as on the frame's own width and height.
        p.m_depthWidth = 160;
        p.m_depthHeight = 100;
        p.m_irWidth = 160;
        p.m_irHeight = 100;
        // The size counts 16-bit pixels, hence the factor of 2: 160 * 100 pixels make 32000 bytes.
        depth = frameRecord(frame.depth.data.data(), frame.depth.data.size() * 2, 160, 100,
                            nl::ScanFrameData::KindDepth);
        colour = frameRecord(frame.colour.data.data(), frame.colour.data.size(), frame.colour.width,
                             frame.colour.height, nl::ScanFrameData::KindColour);
    }

    nltest::TempDir dir;
    std::unique_ptr<sim::SyntheticScan> scan;
    sim::Frame frame;
    std::unique_ptr<nl::ScanFrameData> depth;
    std::unique_ptr<nl::ScanFrameData> colour;
};

TEST_F(RenderDepthFixture, render_PreviewParsesARealDepthFrame)
{
    p.renderScanReady(depth.get(), nullptr);
    ASSERT_EQ(recordCount(), 1u);
    const nl::ScanRenderData& r = last();
    EXPECT_EQ(r.kind, 1);
    ASSERT_EQ(r.pointClouds.size(), 1u);
    ASSERT_TRUE(r.pointClouds[0]);
    const DIZ::PointCloud& cloud = *r.pointClouds[0];
    // The grid keeps one point per pixel, 16000 in all, including those without depth. That is why
    // index i below names the same pixel in the depth image and in the cloud.
    ASSERT_TRUE(cloud.HasGrid());
    ASSERT_TRUE(cloud.HasNormal());
    EXPECT_FALSE(cloud.HasColor());
    ASSERT_EQ(cloud.GetPointCount(), 160 * 100);
    EXPECT_EQ(r.frameCount, 160 * 100);

    const double scale = scan->rig().depthScale;
    int depthPixels = 0;
    int valid = 0;
    int facing = 0;
    int withNormal = 0;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        const std::uint16_t d = frame.depth.data[std::size_t(i)];
        if (d)
            ++depthPixels;
        const float x = (*cloud.GetCoordXList())[std::size_t(i)];
        const float y = (*cloud.GetCoordYList())[std::size_t(i)];
        const float z = (*cloud.GetCoordZList())[std::size_t(i)];
        // Pixels without a usable point stay in the grid with a z that is not finite.
        if (!std::isfinite(z))
            continue;
        ++valid;
        // Checked in one direction: a point needs depth, but a pixel with depth may be dropped.
        // The totals below limit how many.
        ASSERT_NE(d, 0) << "point without depth at " << i;
        EXPECT_NEAR(z, d * scale, 1e-3) << "at " << i;
        const float nx = (*cloud.GetNormalXList())[std::size_t(i)];
        const float ny = (*cloud.GetNormalYList())[std::size_t(i)];
        const float nz = (*cloud.GetNormalZList())[std::size_t(i)];
        // An all-zero normal means none was found for the point. It is skipped because its dot
        // product of 0 would pass the next test without saying anything.
        if (nx == 0.0f && ny == 0.0f && nz == 0.0f)
            continue;
        ++withNormal;
        // The sensor is at the origin, so the point is also the direction of view. A normal turned
        // back to the sensor gives a product of zero or less: (0,0,500) with (0,0,-1) gives -500.
        if (nx * x + ny * y + nz * z <= 0.0f)
            ++facing;
    }
    // Makes sure the scene fills enough of the image; with no depth at all the checks inside the
    // loop would not run.
    EXPECT_GT(depthPixels, 1000);
    // More than nine tenths must survive: of 10000 depth pixels, at least 9001.
    EXPECT_GT(valid, depthPixels * 9 / 10);
    EXPECT_GT(withNormal, valid * 9 / 10);
    EXPECT_EQ(facing, withNormal) << "normals face the sensor";
}

// The same two frames go through both passes. The preview follows the texture setting, the ready
// pass the colour display, so the two can give different clouds from equal input.
TEST_F(RenderDepthFixture, render_PreviewWithColourWhenTextureIsOn)
{
    p.m_textureOn = 1;
    p.m_colorRender = false; // the preview shows colour whatever the display
    p.renderScanReady(depth.get(), colour.get());
    ASSERT_EQ(recordCount(), 1u);
    ASSERT_TRUE(last().pointClouds[0]);
    EXPECT_TRUE(last().pointClouds[0]->HasColor());

    // While ready, the colour display decides.
    p.renderReadyDepth(depth.get(), colour.get());
    ASSERT_EQ(recordCount(), 2u);
    // A ready record puts the frame at position 1 and keeps position 0 for the preview cache; the
    // scan preview has a single position.
    ASSERT_EQ(last().pointClouds.size(), 2u);
    ASSERT_TRUE(last().pointClouds[1]);
    EXPECT_FALSE(last().pointClouds[1]->HasColor());
    EXPECT_TRUE(last().pointClouds[1]->HasNormal());
    // The preview reports its point count in this field; the ready pass leaves it at 0.
    EXPECT_EQ(last().frameCount, 0);
    p.m_colorRender = true;
    p.renderReadyDepth(depth.get(), colour.get());
    ASSERT_TRUE(last().pointClouds[1]);
    EXPECT_TRUE(last().pointClouds[1]->HasColor());
}

TEST_F(RenderDepthFixture, render_PreviewWithoutRecord)
{
    struct Row
    {
        const char* what;
        std::uint8_t textureOn;
        bool withColour;
        std::uint16_t depthWidth;
        bool withDepth;
    };
    // Each row takes away one thing the preview needs and gives a frame for the rest. In the
    // first, a missing colour frame stops the record although depth alone could be parsed, because
    // texture is on.
    const Row rows[] = {
        {"texture on, no colour frame", 1, false, 160, true},
        {"zero depth size", 0, false, 0, true},
        {"no depth frame", 0, true, 160, false},
    };
    for (const Row& row : rows) {
        p.m_textureOn = row.textureOn;
        p.m_depthWidth = row.depthWidth;
        p.renderScanReady(row.withDepth ? depth.get() : nullptr, row.withColour ? colour.get() : nullptr);
        // The records are not cleared between rows, so a record sent by an earlier row would fail
        // the later ones too.
        EXPECT_EQ(recordCount(), 0u) << row.what;
    }
}

TEST_F(RenderDepthFixture, render_ShortDepthFrameIsNotReadPastItsEnd)
{
    p.m_alignMode = 1; // the infrared images would follow the depth image
    // Half the image, 16000 of 32000 bytes, while width and height still claim all 100 rows. The
    // parser has to compare the length with the size and not trust the header.
    auto shortFrame = frameRecord(frame.depth.data.data(), 160 * 50 * 2, 160, 100, nl::ScanFrameData::KindDepth);
    p.renderScanReady(shortFrame.get(), nullptr);
    ASSERT_EQ(recordCount(), 1u);
    // Unlike a missing frame, a short one still produces a record, with a null cloud in its place
    // and a count of 0.
    EXPECT_FALSE(last().pointClouds[0]);
    EXPECT_EQ(last().frameCount, 0);
    EXPECT_TRUE(last().frameMarkerPoints.empty());

    // A whole depth image without the infrared images still parses.
    p.renderReadyDepth(depth.get(), nullptr);
    ASSERT_EQ(recordCount(), 2u);
    // The align mode is still 1, so the missing infrared images cost just the markers and not the
    // cloud.
    EXPECT_TRUE(last().pointClouds[1]);
    EXPECT_TRUE(last().frameMarkerPoints.empty());
}

} // namespace
