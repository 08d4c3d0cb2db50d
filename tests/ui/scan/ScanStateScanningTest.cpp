// The scanning state: starting a scan makes its sub-project and readies the
// engine on it; a scan that cannot start leaves nothing behind and returns
// to the preview; resuming starts the engine only; the frame count reaches
// the sub-project; the engine thread draws clouds only and posts the rest.

#include "ScanStateScanning.h"
#include "ScanStateSteps.h"

#include "ScanStateTestSupport.h"
#include "TestGate.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

using sstest::callIndex;
using sstest::containsText;

// An engine whose readyScan holds until the test lets it go.
class GatedScan : public nltest::RecordingScan
{
public:
    // The gate starts closed, so even the first readyScan is held and a test can act while the
    // worker is still busy.
    GatedScan() { m_gate.close(); }
    std::int32_t readyScan(const std::string& folder, const nl::IScan::ParamMap& params) override
    {
        // Waiting comes before the recording, so until release() the call does not show in the
        // recorded list; entered() is the way to tell that the worker has arrived.
        m_gate.pass();
        return nltest::RecordingScan::readyScan(folder, params);
    }
    void release() { m_gate.open(); }
    bool entered() const { return m_gate.entered() > 0; }

private:
    nltest::Gate m_gate;
};

// Takes the scanning state through its start, resume and frame reports, with the test thread
// acting as the GUI thread. A new scan makes its sub-project, readies the engine on a worker and
// goes on once events are processed, so tests wait on isReadyingScan() before checking. Render
// records come from a thread of their own where the hand-over matters, and their effects appear
// only after the event loop has run. The fixture owns the states; the pointers handed out are
// valid until m_states is cleared or the fixture is torn down.
class ScanningStateTest : public sstest::StateFixture
{
protected:
    ScanStateScanning* enterFromPreview(ScanStateBase::ParamMap params = {})
    {
        auto* state = makeState<ScanStateScanning>();
        m_manager->setCurrentState(ScanManager::kStateScanning);
        state->stateEnter(ScanManager::kStatePreview, params);
        // A new scan readies the engine on a worker; the state goes on on
        // the GUI thread once it has.
        EXPECT_TRUE(nltest::waitUntil([state] { return !state->isReadyingScan(); }, 10000));
        return state;
    }
    // A scanning state of the live view in single-shot mode with its
    // capture positions shown, one valid frame at the origin.
    ScanStateScanning* liveShotState()
    {
        // The state is never entered here, so records can be fed to it without a sub-project or a
        // readied engine.
        setModes(1, 0);
        auto* state = makeState<ScanStateScanning>();
        state->setShotMode(true);
        state->showShotPositions(true, false);
        m_scan->setValidFrames({{0, nl::FrameListInfo()}});
        m_scan->setFramePose(0, DIZ::Matrix4x4());
        m_manager->m_liveView.store(true);
        return state;
    }
};

TEST_F(ScanningStateTest, StartMakesTheSubProjectAndReadiesTheEngineOnIt)
{
    // Entries of an earlier scan left in the parameter map never redirect
    // this scan's data.
    ScanStateBase::ParamMap params;
    params["project_path"] = "/stale/data";
    params["project_name"] = "stale-guid";
    params["scanner_name"] = "STALE";
    params["scan_mode"] = "0";
    auto* state = enterFromPreview(params);

    const auto sub = ScanManager::currentScanSubProject();
    ASSERT_TRUE(sub);
    const std::string dataFolder = m_work.project()->directory() + "/data";
    const std::vector<std::string> ready = m_scan->callsOf("readyScan");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_TRUE(containsText(ready, "project_path=" + dataFolder)) << ready[0];
    EXPECT_TRUE(containsText(ready, "project_name=" + sub->guid())) << ready[0];
    // The leftovers are written in both cases, "stale-guid" and "STALE", so each spelling is
    // looked for.
    EXPECT_FALSE(containsText(ready, "stale")) << ready[0];
    EXPECT_FALSE(containsText(ready, "STALE")) << ready[0];
    EXPECT_TRUE(containsText(ready, "param_index=1")) << ready[0];

    EXPECT_EQ(sub->scanStep(), 1);
    std::string text;
    EXPECT_EQ(sub->getProperty(0x30000012, text), 0);
    EXPECT_EQ(text, "v_scan_pattern");
    EXPECT_EQ(sub->getProperty(0x30000011, text), 0);
    EXPECT_EQ(text, "v_scanner_name");
    EXPECT_EQ(sub->getProperty(0x30000017, text), 0); // device limits
    EXPECT_TRUE(sstest::StateFixture::fileLists(m_work, sub->guid()));
    // The engine must be ready on the folder before it starts delivering frames.
    EXPECT_LT(callIndex(m_scan->calls(), "readyScan"), callIndex(m_scan->calls(), "startScan"));
    EXPECT_EQ(m_signals.filter(QRegularExpression("^scan")), QStringList({"scanBegin", "scanStart"}));
    EXPECT_EQ(m_manager->currentState(), ScanManager::kStateScanning);
    // -1 stands for no record received yet, which keeps it apart from a real count of 0.
    EXPECT_EQ(state->frameCount(), -1);
}

TEST_F(ScanningStateTest, ScanThatCannotStartStaysInPreviewWithNothingWritten)
{
    struct Case
    {
        const char* what;
        int status;
    };
    // The rows fail at successive steps: no project to add to, no folder to be made, and an engine
    // that refuses a folder already made. The last has the most to undo.
    const Case cases[] = {
        {"no project", scanstate::kStatusNoProject},
        {"unwritable project folder", scanstate::kStatusSubProjectFailed},
        {"engine refuses the folder", scanstate::kStatusReadyScanFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Taken before the first row closes the project, after which there is no project left to
        // ask for its directory.
        const QString dataDir = QString::fromStdString(m_work.project()->directory()) + "/data";
        if (c.status == scanstate::kStatusNoProject) {
            m_work.closeProject();
        } else if (c.status == scanstate::kStatusSubProjectFailed) {
            // No folder can be made below a "data" that is a file.
            ASSERT_TRUE(QDir(dataDir).removeRecursively());
            QFile blocker(dataDir);
            // Opening for writing creates the empty file that stands in the folder's way.
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            // A result other than 0 from readyScan counts as a refusal.
            m_scan->setIntResult("readyScan", 0x3030005);
        }

        enterFromPreview();

        EXPECT_EQ(m_manager->currentState(), ScanManager::kStatePreview);
        // The status is formatted in base 16 without a prefix, so a status of 26 would read
        // "status(1,1a)".
        EXPECT_TRUE(m_signals.contains(QStringLiteral("status(1,%1)").arg(c.status, 0, 16))) << m_signals.join(' ').toStdString();
        EXPECT_TRUE(m_signals.contains("manager.previewStart"));
        EXPECT_FALSE(m_signals.contains("scanBegin"));
        EXPECT_FALSE(m_signals.contains("scanStart"));
        EXPECT_FALSE(m_scan->called("startScan"));
        EXPECT_FALSE(ScanManager::currentScanSubProject());
        // The first row has closed its project, so there is nothing to look through.
        if (m_work.project()) {
            EXPECT_TRUE(m_work.nodeList().isEmpty());
            // In the blocked row "data" is a file and cannot be listed.
            if (QFileInfo(dataDir).isDir()) {
                EXPECT_TRUE(dataFolders(m_work).isEmpty()) << dataFolders(m_work).join(QStringLiteral(",")).toStdString();
            }
            for (const std::string& guid : m_added) {
                EXPECT_FALSE(fileLists(m_work, guid));
            }
        }
    }
}

// A new scan readies the engine off the GUI thread; the state goes on there
// once it has - unless it was left meanwhile (nothing of the scan stays) or
// released (the worker is waited for, nothing is delivered to it).
TEST_F(ScanningStateTest, EngineReadiesOnAWorkerAndWhatHappensMeanwhileIsSafe)
{
    enum Meanwhile
    {
        Nothing,
        ScannerWent,
        PanelLeft,
        StateReleased
    };
    struct Case
    {
        const char* what;
        Meanwhile meanwhile;
        int state; // afterwards
        bool started;
    };
    // Only the undisturbed row starts the engine. A reset leaves the manager at none and a left
    // panel returns it to the preview, while releasing the state changes nothing in the manager,
    // which therefore still says scanning.
    const Case cases[] = {
        {"nothing", Nothing, ScanManager::kStateScanning, true},
        {"the scanner went (state reset)", ScannerWent, ScanManager::kStateNone, false},
        {"the scan panel was left", PanelLeft, ScanManager::kStatePreview, false},
        {"the state released", StateReleased, ScanManager::kStateScanning, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The engine is swapped before makeState, so that the state is built on the gated one. As
        // it is a fresh object, it needs the engine parameters again.
        auto gated = std::make_shared<GatedScan>();
        gated->setParams(sstest::engineParams());
        m_scan = gated;
        auto* state = makeState<ScanStateScanning>();
        m_manager->setCurrentState(ScanManager::kStateScanning);
        ScanStateBase::ParamMap params;
        // Entered directly and not through enterFromPreview(), which would wait its full 10000 ms
        // for a worker the gate is holding.
        state->stateEnter(ScanManager::kStatePreview, params);

        // stateEnter returned with the engine still at work.
        ASSERT_TRUE(nltest::waitUntil([&] { return gated->entered(); }));
        EXPECT_TRUE(state->isReadyingScan());
        EXPECT_FALSE(m_signals.contains("scanBegin"));
        // The sub-project already exists while the engine is being readied, so the rows that give
        // up have something to clean away.
        const auto sub = ScanManager::currentScanSubProject();
        ASSERT_TRUE(sub);

        switch (c.meanwhile) {
        case Nothing:
            break;
        case ScannerWent:
            m_manager->resetState();
            break;
        case PanelLeft:
            m_manager->m_clearedUp.store(true);
            break;
        case StateReleased: {
            // Clearing the states blocks until the worker is done, and the worker is blocked at
            // the gate. The gate must therefore be opened from another thread; releasing it after
            // the clear on this thread would never be reached. The 50 ms delay lets the clear
            // begin first.
            std::thread later([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                gated->release();
            });
            m_states.clear();
            // The thread uses local variables by reference and must end before they do; destroying
            // a thread that is still joinable would also terminate the program.
            later.join();
            // Runs whatever is still queued, so that a delivery meant for the released state would
            // show up here.
            QCoreApplication::processEvents();
            break;
        }
        }
        // After a release the state pointer dangles and must not be asked anything.
        if (c.meanwhile != StateReleased) {
            gated->release();
            ASSERT_TRUE(nltest::waitUntil([&] { return !state->isReadyingScan(); }, 10000));
        }

        // True in every row: a readyScan under way is not broken off but runs to its end, and the
        // outcome is decided afterwards.
        EXPECT_TRUE(m_scan->called("readyScan"));
        EXPECT_EQ(m_manager->currentState(), c.state);
        EXPECT_EQ(m_scan->called("startScan"), c.started);
        EXPECT_EQ(m_signals.contains("scanStart"), c.started);
        // Leaving the panel is the one row in which the engine is told to leave the scan.
        EXPECT_EQ(m_scan->called("exitScan"), c.meanwhile == PanelLeft);
        if (c.meanwhile == ScannerWent || c.meanwhile == PanelLeft) {
            EXPECT_FALSE(ScanManager::currentScanSubProject());
            EXPECT_TRUE(m_work.nodeList().isEmpty());
            EXPECT_FALSE(fileLists(m_work, sub->guid()));
        } else if (c.started) {
            EXPECT_EQ(sub->scanStep(), 1);
            EXPECT_TRUE(fileLists(m_work, sub->guid()));
        }
    }
}

TEST_F(ScanningStateTest, ResumeAndContinuedStartOnlyStartTheEngine)
{
    struct Case
    {
        const char* what;
        int previous;
        bool continued;
        bool begin;
    };
    const Case cases[] = {
        {"resume from pause", ScanManager::kStatePause, false, false},
        {"continued scan from preview", ScanManager::kStatePreview, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is not rebuilt between these rows, so signals and calls of the previous row
        // are cleared by hand.
        m_signals.clear();
        m_scan->clearCalls();
        m_manager->m_goOnScan.store(c.continued);
        auto* state = makeState<ScanStateScanning>();
        ScanStateBase::ParamMap params;
        state->stateEnter(c.previous, params);
        EXPECT_FALSE(m_scan->called("readyScan"));
        EXPECT_TRUE(m_scan->called("startScan"));
        // Neither way in may add a sub-project, as the scan already has one.
        EXPECT_TRUE(m_work.nodeList().isEmpty());
        // Resuming is not a new beginning: it announces scanStart alone, while a continued scan
        // coming from the preview also announces scanBegin.
        EXPECT_EQ(m_signals.contains("scanBegin"), c.begin);
        EXPECT_TRUE(m_signals.contains("scanStart"));
        state->stateExit(ScanManager::kStatePause);
    }
}

TEST_F(ScanningStateTest, FrameCountReachesTheSubProject)
{
    struct Case
    {
        const char* what;
        int registMode;
        bool continued;
        int property;
        const char* stored;
    };
    // The record reports 7 frames and 3 accumulated markers; 5 frames were
    // saved before a continued scan resumed.
    const Case cases[] = {
        {"frames", 0, false, 0x30000005, "7"},
        {"continued scan", 0, true, 0x30000005, "12"},
        {"framework points", 1, false, 0x10000005, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_signals.clear();
        setModes(0, c.registMode);
        auto sub = makeSubProject(m_work, "scan");
        m_manager->m_goOnScan.store(c.continued);
        // Set in every row, so the plain row's 7 shows that saved frames are added only to a
        // continued scan.
        m_manager->m_savedFrameCount.store(5);
        auto* state = makeState<ScanStateScanning>();
        ScanStateBase::ParamMap params;
        // Entering from pause only starts the engine, so there is no worker to wait for.
        state->stateEnter(ScanManager::kStatePause, params);
        std::string before;
        // The result is not checked, because the property may not exist yet; the text read is only
        // the reference for the comparison below.
        sub->getProperty(c.property, before);
        // The timer's slot is called directly, which spares the test from waiting for the timer.
        state->slotFrameCountTimer();
        std::string text;
        sub->getProperty(c.property, text);
        EXPECT_EQ(text, before) << "nothing is stored before the engine reported";

        nl::ScanRenderData record;
        record.kind = 3;
        // The missing cloud in the middle checks that a gap in the list is tolerated.
        record.pointClouds = {sstest::cloudOf(20), nullptr, sstest::cloudOf(5)};
        record.frameCount = 7;
        record.fusedMarkerPoints.assign(3, DIZ::Vector3(1, 2, 3));
        record.fusedMarkerNormals.assign(3, DIZ::Vector3(0, 0, 1));
        state->recvRenderData(record, true);
        state->slotFrameCountTimer();
        ASSERT_EQ(sub->getProperty(c.property, text), 0);
        EXPECT_EQ(text, c.stored);
        EXPECT_TRUE(m_signals.contains(QStringLiteral("count(%1,1)").arg(c.stored)));
        state->stateExit(ScanManager::kStatePause);
    }
}

TEST_F(ScanningStateTest, EngineThreadPostsMarkersAndPyramidsToTheGuiThread)
{
    auto* state = liveShotState();
    // Forgets calls made while preparing the state, so getValidFrames below can only come from the
    // record.
    m_scan->clearCalls();

    nl::ScanRenderData record;
    record.kind = 3;
    record.pointClouds = {sstest::cloudOf(30), sstest::cloudOf(10), sstest::cloudOf(5)};
    record.frameMarkerPoints = {DIZ::Vector3(0, 0, 10)};
    record.frameMarkerNormals = {DIZ::Vector3(0, 0, 1)};
    record.fusedMarkerPoints = {DIZ::Vector3(0, 0, 10)};
    record.fusedMarkerNormals = {DIZ::Vector3(0, 0, 1)};
    record.pose.InitIdentityTransform();
    record.frameCount = 4;
    std::thread engine([&] { state->recvRenderData(record, true); });
    // The record has been taken in full by now, but this thread has not processed events since, so
    // everything posted to it is still waiting.
    engine.join();

    // Nothing of the markers or the capture positions ran on the engine
    // thread; the frame count did.
    EXPECT_TRUE(m_manager->markerList().points.empty());
    EXPECT_FALSE(m_scan->called("getValidFrames"));
    EXPECT_EQ(state->frameCount(), 4);

    // Processes events while waiting, which is what lets the posted work run.
    ASSERT_TRUE(nltest::waitUntil([&] { return m_scan->called("getValidFrames"); }));
    EXPECT_EQ(m_manager->markerList().points.size(), 1u);
}

// Records that reach the GUI thread while it is busy are not drawn one by
// one: only the newest one still waiting draws its markers (its lists hold
// the older ones), once.
TEST_F(ScanningStateTest, WaitingMarkerDisplaysKeepOnlyTheNewest)
{
    auto* state = liveShotState();
    for (int records : {1, 6}) {
        SCOPED_TRACE(records);
        // Runs what the previous round left queued before its calls are cleared; a late draw would
        // otherwise count for this round.
        QCoreApplication::processEvents();
        m_scan->clearCalls();
        std::thread engine([&] {
            for (int i = 1; i <= records; ++i) {
                nl::ScanRenderData record;
                record.kind = 3;
                record.pointClouds = {sstest::cloudOf(30), sstest::cloudOf(10), sstest::cloudOf(5)};
                // Record i carries i fused markers, so the length of the list tells which record
                // was drawn: 6 means the newest of six, 1 the oldest.
                record.fusedMarkerPoints.assign(i, DIZ::Vector3(0, 0, 10));
                record.fusedMarkerNormals.assign(i, DIZ::Vector3(0, 0, 1));
                record.pose.InitIdentityTransform();
                state->recvRenderData(record, true);
            }
        });
        // Joining without processing events makes sure that all records are waiting together.
        engine.join();
        QCoreApplication::processEvents();
        // A second pass gives work posted during the first one its turn, so that a surplus draw
        // would be counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_scan->callsOf("getValidFrames").size(), 1u);
        EXPECT_EQ(m_manager->markerList().points.size(), static_cast<std::size_t>(records));
    }
}

TEST(ScanStateRulesTest, RegistrationColourAndHomeDistance)
{
    struct Colour
    {
        int code;
        bool shot;
        int colour;
    };
    // Code 1 is tried both ways: it gives colour 2 in normal scanning and 3 in single-shot mode.
    for (const Colour& c : {Colour{0, false, 1}, Colour{1, false, 2}, Colour{1, true, 3}, Colour{5, false, 2},
                            Colour{3, true, 1}, Colour{6, false, 3}, Colour{11, true, 3}, Colour{12, false, 1}}) {
        EXPECT_EQ(scanstate::registrationColor(c.code, c.shot), c.colour) << c.code << " " << c.shot;
    }
    // The first entry spells out the pair type, from which the bare braces after it are converted.
    // Indexes without a distance, such as 5 or a negative one, give -1.
    for (auto [index, distance] : {std::pair{0, 800}, {2, 350}, {3, 400}, {14, 1600}, {19, 1800}, {22, 800},
                                   {5, -1}, {-1, -1}}) {
        EXPECT_EQ(scanstate::homeDistance(index), distance) << index;
    }
    // Both steps follow the points in whole thousands: 1000 gives 1, and 10999 gives 10 with the
    // rest dropped. At 25000 the sum step goes on to 25, while the frame step stays at 10.
    for (auto [n, sum, frame] : {std::tuple{std::size_t(1000), 1, 1}, {10999, 10, 10}, {25000, 25, 10}}) {
        EXPECT_EQ(scanstate::sumCloudStep(n), sum) << n;
        EXPECT_EQ(scanstate::frameCloudStep(n), frame) << n;
    }
}

} // namespace
