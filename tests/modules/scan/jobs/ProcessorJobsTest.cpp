// Fusion, meshing and texturing of the processor against a recording fake
// of the tracking manager.

#include "FakeJobManager.h"

#include "Model.h"
#include "Processor.h"
#include "Scan.h"
#include "ScanCodes.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

using jobstest::FakeJobManager;
namespace code = nl::scancode;

namespace {

// Installs a recording fake as the processor's manager and collects the codes of posted events.
// Tests script the fake, start a job, wait for it and then compare states, results and recorded
// calls. Fusions started through fuse or startFuse are waited for with waitJob, mesh and texture
// jobs with joinJobThreads; reading plain fields of the fake earlier would race with the job.
class JobsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeJobManager>();
        // Taken before the move, because owned is null afterwards.
        fake = owned.get();
        p.m_pSLAM = std::move(owned);
        // Jobs may post from their own threads, hence the lock. The done callback runs at once and
        // while eventsMutex is held, so it must not post another event on the same thread.
        p.m_eventCallback = [this](const nl::notify_object& n, std::function<void()> done) {
            std::lock_guard<std::mutex> lock(eventsMutex);
            events.push_back(n.code);
            if (done) {
                done();
            }
        };
    }

    int eventCount(std::int32_t c)
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return static_cast<int>(std::count(events.begin(), events.end(), c));
    }

    // Waiting on a future without a shared state is undefined, so a start that launched nothing is
    // skipped. The future is not consumed and can be waited on again.
    void waitJob()
    {
        if (p.m_job.valid()) {
            p.m_job.wait();
        }
    }

    // The points lie on a line at (i, 0, 1), so they are all distinct. The tests here depend on
    // the count, not on the shape.
    static std::shared_ptr<DIZ::PointCloud> cloudOf(int n)
    {
        auto cloud = std::make_shared<DIZ::PointCloud>();
        for (int i = 0; i < n; ++i) {
            cloud->InsertPoint(static_cast<float>(i), 0.0f, 1.0f);
        }
        return cloud;
    }

    // The events outlive the processor, whose exit may still post.
    std::mutex eventsMutex;
    std::vector<std::int32_t> events;
    nl::Processor p;
    // Not owned. The pointer is good only while the processor keeps this manager; continueScan
    // puts another one in its place.
    FakeJobManager* fake = nullptr;
};

// ------------------------------------------------------------------ fusion

TEST_F(JobsFixture, jobsFuseTypeMappingOfBothStarts)
{
    struct Case
    {
        const char* op;
        int inputMode;
        int type;
        int expectedType;
        bool extraction;
    };
    // Types 0, 1 and 2 become 2, 1 and 3, and the other values tried, 9 and -1, fall back to 1.
    // With input mode 1, type 2 becomes 2 and turns extraction on, while type 0 gives the same 2
    // without it.
    const Case cases[] = {
        {"startFuse", 0, 0, 2, false}, {"startFuse", 0, 1, 1, false}, {"startFuse", 0, 2, 3, false},
        {"startFuse", 0, 9, 1, false}, {"fuse", 0, 0, 2, false},      {"fuse", 0, 1, 1, false},
        {"fuse", 0, 2, 3, false},      {"fuse", 0, -1, 1, false},     {"fuse", 1, 2, 2, true},
        {"fuse", 1, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " type " + std::to_string(c.type) + " input " + std::to_string(c.inputMode));
        // The settings live in the manager and survive from case to case. The preset uses values
        // that no case expects, such as fuse type 0 and reset 7, so a field the start forgot to
        // write is noticed.
        auto preset = fake->getFuseSettings();
        preset.fuseType = 0;
        preset.reset = 7;
        preset.extractCredibleRatio = 0.0;
        preset.extractPointFrameCount = 1;
        fake->setFuseSettings(preset);
        p.m_inputMode = c.inputMode;
        if (std::string(c.op) == "startFuse") {
            EXPECT_TRUE(p.startFuse(c.type));
        } else {
            // The 0.75 and 4 should reach the settings only in the extraction case. In the others
            // the preset 0.0 and 1 must remain.
            EXPECT_TRUE(p.fuse(c.type, 0.5, 0.75f, 4, 0.0f, true, true));
        }
        waitJob();
        const auto f = fake->getFuseSettings();
        EXPECT_EQ(f.fuseType, c.expectedType);
        EXPECT_EQ(f.reset, 0);
        EXPECT_DOUBLE_EQ(f.extractCredibleRatio, c.extraction ? 0.75 : 0.0);
        EXPECT_EQ(f.extractPointFrameCount, c.extraction ? 4 : 1);
    }
    // The workflow fusion ends in the fused state with its states posted.
    EXPECT_TRUE(p.startFuse(0));
    waitJob();
    EXPECT_EQ(p.workState(), 5);
    // Four startFuse rows plus the run above make five. The six fuse rows add nothing, since that
    // start does not post the workflow states.
    EXPECT_EQ(eventCount(code::kFuseRunning), 5);
    EXPECT_EQ(eventCount(code::kFuseCompleted), 5);
}

TEST_F(JobsFixture, jobsFusePitchModes)
{
    struct Case
    {
        double pitch;
        int mode;
        float pitchSet;
        float pitch2Set;
    };
    // The preset (mode 2, 0.7, 9.0) shows when a pitch changes nothing.
    const Case cases[] = {{0.0, 1, 5.5f, 6.5f}, {0.3, 2, 0.3f, 1.3f}, {-1.0, 2, 0.7f, 9.0f}, {1.5, 2, 1.5f, 2.5f}};
    // A pitch of 0 selects mode 1 with 5.5 and 6.5. A positive pitch selects mode 2 and sets
    // pitch2 one higher, as in 0.3 and 1.3. A negative pitch leaves the preset alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        auto preset = fake->getFuseSettings();
        preset.pitchMode = 2;
        preset.pitch = 0.7f;
        preset.pitch2 = 9.0f;
        fake->setFuseSettings(preset);
        EXPECT_TRUE(p.fuse(1, c.pitch, 0.0f, 1, 0.0f, true, true));
        waitJob();
        const auto f = fake->getFuseSettings();
        EXPECT_EQ(f.pitchMode, c.mode);
        EXPECT_FLOAT_EQ(f.pitch, c.pitchSet);
        EXPECT_FLOAT_EQ(f.pitch2, c.pitch2Set);
    }
}

TEST_F(JobsFixture, jobsFuseProgressIs99UntilTheResultIsStoredThen100Once)
{
    fake->finalCloud = cloudOf(10);
    // The latch must be closed before the start, or the job could finish before the first poll.
    fake->fuseLatch.close();
    ASSERT_TRUE(p.fuse(1, 0.5, 0.0f, 1, 0.0f, true, true));
    // From here the job is known to be inside generatePointCloud, so the progress written below is
    // not undone by a reset at the start of the job.
    ASSERT_TRUE(fake->fuseLatch.waitEntered());
    fake->fuseProgress = 40;
    EXPECT_EQ(p.fuseProgress(true), 40);
    fake->fuseProgress = 30; // never goes back
    EXPECT_EQ(p.fuseProgress(true), 40);
    // The manager reporting 100 is not enough: its call has not returned yet, so the poll is
    // capped at 99 and the result stays pending.
    fake->fuseProgress = 100;
    EXPECT_EQ(p.fuseProgress(true), 99);
    EXPECT_EQ(p.jobResult(), code::kPending);
    // Starting a fusion may reset the progress too, so only the difference from this point on is
    // checked.
    const int resetsBefore = fake->resetFuseProgressCalls;

    fake->fuseLatch.open();
    waitJob();
    EXPECT_EQ(p.jobResult(), code::kSuccess);
    EXPECT_EQ(p.fuseProgress(true), 100);
    // The first poll that answers 100 resets the manager's progress. The second must still answer
    // 100, although the fake now reports 0, and must not reset again.
    EXPECT_EQ(fake->resetFuseProgressCalls, resetsBefore + 1);
    EXPECT_EQ(p.fuseProgress(true), 100);
    EXPECT_EQ(fake->resetFuseProgressCalls, resetsBefore + 1);
}

TEST_F(JobsFixture, jobsFailedFuseEndsPollingWithFailure)
{
    struct Case
    {
        const char* name;
        int alignMode;
        bool poseFlag;
        bool fuseOk;
    };
    // A failed generation, and a mode the job cannot fuse in.
    const Case cases[] = {{"generation fails", 0, true, false}, {"unsupported mode", 2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->alignMode = c.alignMode;
        fake->fuseOk = c.fuseOk;
        // Counted across both cases, so the second one compares with this value and not with 0.
        const int callsBefore = fake->generatePointCloudCalls;
        ASSERT_TRUE(p.fuse(1, 0.5, 0.0f, 1, 0.0f, c.poseFlag, true));
        waitJob();
        // A poll that merely passed on the manager's value would answer 40 for good and keep its
        // caller waiting.
        fake->fuseProgress = 40; // the manager stopped short
        EXPECT_EQ(p.jobResult(), code::kFailed);
        EXPECT_EQ(p.fuseProgress(true), 100);
        EXPECT_EQ(p.fuseProgress(false), 100);
        // An unsupported mode has to be turned down before the manager is asked to generate
        // anything.
        if (c.alignMode == 2) {
            EXPECT_EQ(fake->generatePointCloudCalls, callsBefore);
        }
    }
}

// The documents' fusion goes through the facade with the pitch the user set
// and the marker-hole size: the engine fuses at that pitch on every path,
// whatever the hole size (0 used to fuse at the frames' own density, 5 at
// 5 mm).
TEST(JobsFacade, fuseRunsAtThePitchAskedWhateverTheHoleSize)
{
    struct Case
    {
        const char* name;
        int alignMode;
        bool poseFlag;
        float holeSize;
    } cases[] = {
        {"feature scan", 0, false, 0.0f},
        {"feature scan, holes on", 0, false, 5.0f},
        {"marker scan", 1, false, 0.0f},
        {"marker scan, holes on", 1, false, 5.0f},
        {"optimised marker scan", 1, true, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scan per case keeps the pitch, mode and progress of one row out of the next.
        std::shared_ptr<nl::Scan> scan = nl::createScan();
        auto owned = std::make_unique<FakeJobManager>();
        FakeJobManager* fake = owned.get();
        // Set before the manager is handed over, so the processor never sees the default mode.
        fake->alignMode = c.alignMode;
        scan->processor().m_pSLAM = std::move(owned);
        // Success here means that the job was accepted. Whether the fusion worked is known only
        // from jobResult after the wait.
        ASSERT_EQ(scan->fuse(0.3, 2, c.holeSize, 0.0f, 1, 0.0f, c.poseFlag, true), code::kSuccess);
        if (scan->processor().m_job.valid()) {
            scan->processor().m_job.wait();
        }
        EXPECT_EQ(scan->processor().jobResult(), code::kSuccess);
        // The fake starts with 0 and writes -1 for the frames' own density, so 0.3 proves both
        // that a fusion ran and that it used the requested pitch.
        EXPECT_NEAR(fake->fusedPitch, 0.3f, 1e-6f);
    }
}

TEST(JobsNoManager, fuseWithoutManagerFailsAndPollingEnds)
{
    nl::Processor p;
    std::vector<std::int32_t> events;
    p.m_eventCallback = [&events](const nl::notify_object& n, std::function<void()>) { events.push_back(n.code); };
    // The start still returns true without a manager. The failure shows up in the job result, and
    // the progress goes to 100 so that a polling caller stops.
    EXPECT_TRUE(p.fuse(0, 0.5, 0.0f, 1, 0.0f, true, false));
    EXPECT_EQ(p.jobResult(), code::kFailed);
    EXPECT_EQ(p.fuseProgress(true), 100);
    EXPECT_EQ(p.meshProgress(), 0);

    // Each refused workflow fusion reaches the facade, also the second.
    EXPECT_TRUE(p.startFuse(0));
    EXPECT_TRUE(p.startFuse(0));
    // Counted with no wait in between, so the event must be posted before startFuse returns.
    EXPECT_EQ(std::count(events.begin(), events.end(), code::kFuseFailed), 2);
    EXPECT_EQ(p.fuseProgress(false), 100);
    // The getters must cope without a manager too: the time estimate is 0 and the texture size
    // falls back to 2048.
    EXPECT_FLOAT_EQ(p.estimateFuseTime(0.5, 0), 0.0f);
    EXPECT_EQ(p.recommendedTextureSize(nullptr), 2048);
}

TEST_F(JobsFixture, jobsResultFilesFollowTheModelRecordAndFormat)
{
    nltest::TempDir dir;
    struct Case
    {
        int format;
        const char* cloudSuffix;
        const char* meshSuffix;
    };
    // Format 2 splits the two files: the mesh becomes stl while the cloud stays ply.
    const Case cases[] = {{0, "ply", "ply"}, {1, "obj", "obj"}, {2, "ply", "stl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        fake->exports.clear();
        p.m_projectPath = dir.pathStd();
        p.m_exportFormat = c.format;
        p.m_alignMode = 1; // marker mode also writes the markers
        fake->finalCloud = cloudOf(20);
        // The job bodies are called directly on the test thread, so the files are recorded when
        // they return and nothing has to be waited for.
        p.fuseJob(true, 0.0f, true);
        p.documentMeshJob(1, 5.0);
        const auto calls = fake->exportCalls();
        // Fusion writes the cloud and then the markers, and meshing adds the mesh. The order
        // matters because the checks below go by index.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, "cloud");
        EXPECT_EQ(calls[0].name, "fuse");
        EXPECT_EQ(calls[0].suffix, c.cloudSuffix);
        EXPECT_EQ(calls[1].kind, "mark");
        EXPECT_EQ(calls[1].name, "mark");
        // The marker file keeps ply in all three formats.
        EXPECT_EQ(calls[1].suffix, "ply");
        EXPECT_EQ(calls[2].kind, "mesh");
        EXPECT_EQ(calls[2].name, "fuse_mesh");
        EXPECT_EQ(calls[2].suffix, c.meshSuffix);
        EXPECT_FALSE(calls[2].withTexture);
        for (const auto& call : calls) {
            EXPECT_EQ(call.dir, dir.pathStd());
            EXPECT_EQ(call.comment, "created by daluvex 3D");
        }
        // The model record holds bare file names relative to the project folder, not full paths.
        EXPECT_EQ(p.m_fusePath, std::string("fuse.") + c.cloudSuffix);
        EXPECT_EQ(p.m_meshPath, std::string("fuse_mesh.") + c.meshSuffix);
        EXPECT_EQ(p.m_markerPath, "mark.ply");
    }
    // Without a sub-project folder nothing is written anywhere.
    fake->exports.clear();
    p.m_projectPath.clear();
    // The cloud from the last case is still set, so the empty folder is the only reason for
    // writing nothing.
    p.fuseJob(true, 0.0f, true);
    p.documentMeshJob(1, 5.0);
    EXPECT_TRUE(fake->exportCalls().empty());
}

// ------------------------------------------------------------------ meshing

TEST_F(JobsFixture, jobsMeshQualityThresholdAndFailures)
{
    struct Case
    {
        const char* name;
        double quality;
        bool hasCloud;
        bool meshOk;
        bool meshThrows;
        int meshCalls;
        std::int32_t result;
    };
    // The limit itself is excluded: 0.1 is refused without calling the manager, 0.11 goes through.
    // A missing cloud is also caught before the call, whereas the last two rows fail inside it.
    const Case cases[] = {
        {"quality 0.1 does not mesh", 0.1, true, true, false, 0, code::kMeshFailed},
        {"quality 0.11 meshes", 0.11, true, true, false, 1, code::kSuccess},
        {"no cloud", 5.0, false, true, false, 0, code::kMeshFailed},
        {"manager fails", 5.0, true, false, false, 1, code::kMeshFailed},
        {"manager throws", 5.0, true, true, true, 1, code::kMeshFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->generateMeshCalls = 0;
        fake->finalCloud = c.hasCloud ? cloudOf(5) : nullptr;
        fake->meshOk = c.meshOk;
        fake->meshThrows = c.meshThrows;
        // A new model starts unmeshed, so a flag left by the earlier successful row cannot hide a
        // failure.
        p.m_model.reset(new nl::Model("scan"));
        p.mesh(0, c.quality);
        // The result and the model flag are written by the job, so they are final only after the
        // join.
        p.joinJobThreads();
        EXPECT_EQ(fake->generateMeshCalls, c.meshCalls);
        EXPECT_EQ(p.jobResult(), c.result);
        EXPECT_EQ(p.m_model->m_meshed, c.result == code::kSuccess ? 1 : 0);
        // A failed job never leaves the caller polling.
        if (c.result != code::kSuccess) {
            EXPECT_EQ(p.meshProgress(), 100);
        }
    }
}

TEST_F(JobsFixture, jobsMeshJobPostsEveryRunAndEndsMeshed)
{
    fake->finalCloud = cloudOf(5);
    fake->finalMesh = std::make_shared<DIZ::TriMesh>();
    // A single vertex is enough to tell a filled copy from an empty mesh.
    fake->finalMesh->InsertVertex(DIZ::Vector3(0, 0, 0));
    struct Case
    {
        bool ok;
        bool throws;
    };
    // The throwing row has meshOk true, so only the exception can make it fail. If it escaped the
    // job thread, the whole test program would terminate.
    const Case cases[] = {{true, false}, {true, false}, {false, false}, {true, true}};
    for (const Case& c : cases) {
        fake->meshOk = c.ok;
        fake->meshThrows = c.throws;
        EXPECT_EQ(p.startMesh(1, 5.0), 0);
        p.joinJobThreads();
        // Failed runs end in state 7 as well; success and failure differ only in the event posted.
        EXPECT_EQ(p.workState(), 7);
    }
    // One running event per start, then two completed for the good rows and two failed for the
    // false return and the exception.
    EXPECT_EQ(eventCount(code::kMeshRunning), 4);
    EXPECT_EQ(eventCount(code::kMeshCompleted), 2);
    EXPECT_EQ(eventCount(code::kMeshFailedStatus), 2);
    // The workflow job keeps its own copy of the mesh.
    ASSERT_NE(p.generatedMesh(), nullptr);
    // Different pointers with the same vertex count show a real copy, so later changes to the
    // manager's mesh do not reach it.
    EXPECT_NE(p.generatedMesh(), fake->finalMesh);
    EXPECT_EQ(p.generatedMesh()->GetVertexCount(), 1);
}

TEST_F(JobsFixture, jobsJoinWaitsForARunningMeshJob)
{
    fake->finalCloud = cloudOf(5);
    fake->meshLatch.close();
    EXPECT_EQ(p.startMesh(0, 5.0), 0);
    // State 6 must be set by startMesh itself, since it is read before the job is known to have
    // begun.
    EXPECT_EQ(p.workState(), 6);
    ASSERT_TRUE(fake->meshLatch.waitEntered());
    // The join runs on another thread because it blocks until the latch opens, which this thread
    // has to do.
    auto joined = std::async(std::launch::async, [this] { p.joinJobThreads(); });
    // A timeout is the wanted outcome: the join must not return while the mesh call is held. The
    // ten seconds further down are only an upper limit for a slow machine.
    EXPECT_EQ(joined.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    fake->meshLatch.open();
    EXPECT_EQ(joined.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(p.workState(), 7);
    EXPECT_EQ(eventCount(code::kMeshCompleted), 1);
}

// ------------------------------------------------------------------ texture

TEST_F(JobsFixture, jobsDocumentTextureSimplifyAndResultCodes)
{
    p.m_textureOn = 1;
    struct Case
    {
        float ratio;
        int libraryCode;
        int byVertex;
        bool simplified;
        std::int32_t status;
    };
    // Ratios 1.0 and 1.5 leave the mesh as it is, while 0.5 and 2.0 simplify it. Library codes 1,
    // 3 and 8 are added to 0x3030008, so 3 gives 0x303000B and 8 gives 0x3030010. Codes 9 and 12
    // leave the status pending.
    const Case cases[] = {
        {1.0f, 0, 0, false, code::kSuccess},  {1.5f, 0, 1, false, code::kSuccess},
        {0.5f, 0, 0, true, code::kSuccess},   {2.0f, 0, 1, true, code::kSuccess},
        {1.0f, 1, 0, false, 0x3030009},       {1.0f, 3, 0, false, 0x303000B},
        {1.0f, 8, 0, false, 0x3030010},       {1.0f, 9, 0, false, code::kPending},
        {1.0f, 12, 0, false, code::kPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + " code " + std::to_string(c.libraryCode));
        fake->simplifyCalls = 0;
        fake->byVertexCalls = 0;
        fake->byImageCalls = 0;
        fake->textureCode = c.libraryCode;
        p.startDocumentTexture(c.ratio, 1, c.byVertex);
        p.joinJobThreads();
        EXPECT_EQ(fake->simplifyCalls, c.simplified ? 1 : 0);
        EXPECT_EQ(fake->byVertexCalls, c.byVertex);
        // Exactly one generator runs per job, so the two counters always add up to 1, also when
        // the library reports an error.
        EXPECT_EQ(fake->byImageCalls, 1 - c.byVertex);
        EXPECT_TRUE(fake->textureParameterized);
        EXPECT_EQ(p.textureStatus(), c.status);
        // Holds for the pending rows too, so callers must stop on the progress and not wait for a
        // final status.
        EXPECT_EQ(p.documentTextureProgress(), 100);
    }
    // Texture off: nothing runs and the poll ends without success.
    p.m_textureOn = 0;
    // Only this counter is cleared because by-image texturing is what the call below asks for.
    fake->byImageCalls = 0;
    p.startDocumentTexture(1.0f, 0, 0);
    p.joinJobThreads();
    EXPECT_EQ(fake->byImageCalls, 0);
    // The last row ended without success, and this start must not report success either just
    // because there was nothing to do.
    EXPECT_NE(p.textureStatus(), code::kSuccess);
    EXPECT_EQ(p.documentTextureProgress(), 100);
}

TEST_F(JobsFixture, jobsScanTextureExportsAndEndsTextured)
{
    nltest::TempDir dir;
    p.m_projectPath = dir.pathStd();
    p.m_textureOn = 1;
    p.m_exportFormat = 1;
    struct Case
    {
        int libraryCode;
        std::int32_t status;
        std::size_t exports;
    };
    // Library code 0 exports one textured mesh. Code 4 exports nothing, so a failed run leaves no
    // new file behind.
    const Case cases[] = {{0, code::kTextureCompleted, 1}, {4, code::kTextureFailedStatus, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libraryCode);
        // The job of the previous row has been joined, so the list can be cleared without the
        // lock.
        fake->exports.clear();
        fake->textureCode = c.libraryCode;
        p.startScanTexture(1.0f, 0, 0);
        p.joinJobThreads();
        // State 9 is reached after a failure as well; the event tells the two apart.
        EXPECT_EQ(p.workState(), 9);
        EXPECT_EQ(eventCount(c.status), 1);
        const auto calls = fake->exportCalls();
        ASSERT_EQ(calls.size(), c.exports);
        if (c.exports == 1) {
            EXPECT_EQ(calls[0].dir, dir.pathStd());
            // The textured mesh goes out under the name that the document mesh job uses, so in the
            // same format it takes that file's place.
            EXPECT_EQ(calls[0].name, "fuse_mesh");
            EXPECT_EQ(calls[0].suffix, "obj");
            EXPECT_TRUE(calls[0].withTexture);
            EXPECT_EQ(calls[0].comment, "created by daluvex 3D");
        } else {
            EXPECT_EQ(p.textureProgress(), 100);
        }
    }
    // One per start, whatever the outcome.
    EXPECT_EQ(eventCount(code::kTextureRunning), 2);
}

TEST_F(JobsFixture, jobsTextureSizeIsAtLeast128)
{
    // Only the lower bound is applied: 64 and -5 are raised to 128, while 128 and 4096 pass
    // unchanged.
    const std::pair<int, int> cases[] = {{64, 128}, {128, 128}, {4096, 4096}, {-5, 128}};
    for (const auto& c : cases) {
        p.setTextureSize(c.first);
        EXPECT_EQ(fake->textureSizeSet, c.second);
    }
}

TEST_F(JobsFixture, jobsMergedTextureRefusesBadParameters)
{
    const std::vector<nl::ListedSubProject> two = {{"/tmp/a", {}}, {"/tmp/b", {}}};
    // One pose per project is required, so two identity matrices match the list above and a single
    // one does not.
    const std::vector<DIZ::Matrix4x4> twoPoses(2, DIZ::Matrix4x4::Identity());
    auto mesh = std::make_shared<DIZ::TriMesh>();
    int created = 0;
    // Counts the managers requested. The parameter check has to come first, so the count must stay
    // at 0.
    p.setManagerFactory([&created] {
        ++created;
        return new FakeJobManager();
    });
    p.m_projectPath = "/own/project";
    struct Case
    {
        const char* name;
        std::vector<nl::ListedSubProject> projects;
        std::string output;
        std::vector<DIZ::Matrix4x4> poses;
        bool withMesh;
    };
    // Each row breaks one condition and keeps the others valid, so a refusal can be traced to that
    // condition.
    const Case cases[] = {
        {"one project", {two[0]}, "/tmp/out.ply", {twoPoses[0]}, true},
        {"empty output", two, "", twoPoses, true},
        {"pose count", two, "/tmp/out.ply", {twoPoses[0]}, true},
        {"no mesh", two, "/tmp/out.ply", twoPoses, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nltest::LogCapture::instance().clear();
        EXPECT_EQ(p.textureMergedProjects(c.projects, c.withMesh ? mesh : nullptr, c.output, c.poses, 0, 0),
                  code::kInvalidArgument);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("Merge texture parameter error!"));
    }
    EXPECT_EQ(created, 0);
    // The processor's own folder must not be left pointing at one of the merged projects.
    EXPECT_EQ(p.m_projectPath, "/own/project");

    nltest::LogCapture::instance().clear();
    // The estimate has the same minimum of two projects, but reports a refusal as 0 instead of an
    // error code.
    EXPECT_FLOAT_EQ(p.estimateMergedTextureTime(2048, {two[0]}), 0.0f);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("Merge texture parameter error!"));
}

// Managers of the listed scans: the third cannot be created.
TEST_F(JobsFixture, jobsMergedTextureThirdManagerFails)
{
    nltest::TempDir dir;
    std::vector<nl::ListedSubProject> projects;
    for (const char* name : {"scan_a", "scan_b", "scan_broken"}) {
        const std::string folder = dir.fileStd(name);
        // The project folders have to exist on disk, each with a param subfolder.
        QDir().mkpath(QString::fromStdString(folder + "/param"));
        projects.push_back({folder,
                            {{"scan_mode", "0"},
                             {"scan_object", "0"},
                             {"depth_width", "640"},
                             {"depth_height", "400"},
                             {"scan_texture", "1"},
                             {"param_index", "0"},
                             {"scanner_name", "KX-S1"},
                             {"rotate_state", "1"}}});
    }
    const std::vector<DIZ::Matrix4x4> poses(3, DIZ::Matrix4x4::Identity());
    // Includes the fixture's own fake, so the comparison is with the earlier count and not with 0.
    const int aliveBefore = FakeJobManager::alive();
    int created = 0;
    p.setManagerFactory([&created] {
        ++created;
        auto* m = new FakeJobManager();
        // All three fakes get the same text, but only the path of the third folder contains it.
        // Two managers are therefore ready when the failure happens.
        m->failInitPath = "scan_broken";
        return m;
    });
    p.m_projectPath = "/own/project";
    auto mesh = std::make_shared<DIZ::TriMesh>();
    nltest::LogCapture::instance().clear();
    EXPECT_EQ(p.textureMergedProjects(projects, mesh, dir.fileStd("out.ply"), poses, 0, 0), code::kCreateManagerFailed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("Create object failed!"));
    // The two finished managers and the one whose init failed must all be gone again.
    EXPECT_EQ(FakeJobManager::alive(), aliveBefore);
    EXPECT_EQ(p.m_projectPath, "/own/project");
    // Checked before the estimate below, which asks the factory for managers again.
    EXPECT_EQ(created, 3);

    // When managers cannot be created, the estimate equals what the installed manager answers for
    // a first argument of 0. It is computed here rather than written as a number, so it follows
    // the manager's formula.
    EXPECT_FLOAT_EQ(p.estimateMergedTextureTime(2048, projects), fake->estimateTextureTime(0, 2048));
    EXPECT_EQ(FakeJobManager::alive(), aliveBefore);
    EXPECT_EQ(p.m_projectPath, "/own/project");
}

// ------------------------------------------------------------ scan control

TEST_F(JobsFixture, jobsRemoveCacheRefusedWhileRegistering)
{
    nltest::TempDir dir;
    p.m_projectPath = dir.pathStd();
    const QString cached = dir.file("cache/frame_journal.bin");
    QDir().mkpath(dir.file("cache"));
    ASSERT_TRUE(nltest::writeAll(cached, "x"));
    // Set directly instead of starting a scan, which would need a device or recorded frames.
    p.m_registering = true;
    nltest::LogCapture::instance().clear();
    EXPECT_FALSE(p.removeCache());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("remove, but scanning!"));
    EXPECT_TRUE(QFile::exists(cached));

    // Without a sub-project folder nothing relative to the working folder goes.
    p.m_registering = false;
    p.m_projectPath.clear();
    // Registration is off now, so this refusal can come only from the empty folder.
    EXPECT_FALSE(p.removeCache());
    EXPECT_TRUE(QFile::exists(cached));
}

TEST_F(JobsFixture, jobsStopScanReadsCountsAndCompletesOnlyWhenAsked)
{
    struct Case
    {
        bool complete;
        int inputMode;
        float density;
        int completeCalls;
    };
    // Input mode 1 takes its density from the overload for points, 0.4, and mode 0 from the plain
    // one, 1.25. The two differ so that a mix-up shows.
    const Case cases[] = {{false, 0, 1.25f, 0}, {true, 0, 1.25f, 1}, {false, 1, 0.4f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complete);
        fake->completeCalls = 0;
        fake->validFrames = 7;
        fake->recommendDensity = 1.25;
        fake->pointRecommendDensity = 0.4;
        p.m_inputMode = c.inputMode;
        p.m_registering = true;
        // Zeroed in each round, so the 7 must have been read by this very stop.
        p.m_engineValidFrames = 0;
        p.stopScan(c.complete);
        EXPECT_FALSE(p.m_registering);
        EXPECT_EQ(p.m_engineValidFrames, 7u);
        EXPECT_FLOAT_EQ(p.m_recommendDensity, c.density);
        // The valid frames and the density are read in either case; only the completion call
        // depends on the argument.
        EXPECT_EQ(fake->completeCalls, c.completeCalls);
    }
}

TEST_F(JobsFixture, jobsContinueScanSeedsFromAMeshOnly)
{
    for (const bool withColor : {true, false}) {
        SCOPED_TRACE(withColor);
        auto mesh = std::make_shared<DIZ::TriMesh>();
        mesh->SetHasVertexNormal(true);
        mesh->SetHasVertexColor(withColor);
        for (int i = 0; i < 3; ++i) {
            mesh->InsertVertex(DIZ::Vector3(i, i * 2.0, 5.0), DIZ::Vector3(0, 0, 1), DIZ::Color4(200, 10, 10, 255));
        }
        mesh->InsertTriangle(0, 1, 2);
        // The first round replaces the fixture's manager, so the second must ask the processor for
        // the current one instead of using fake.
        auto* current = dynamic_cast<FakeJobManager*>(p.manager());
        ASSERT_NE(current, nullptr);
        // With no cloud to start from, the seed can come only from the mesh vertices.
        current->finalCloud = nullptr;
        current->finalMesh = mesh;
        FakeJobManager* seeded = nullptr;
        // Captures a variable of this round, so the factory is set again each time and must not be
        // used after the round ends.
        p.setManagerFactory([&seeded] {
            seeded = new FakeJobManager();
            return seeded;
        });
        p.continueScan();
        EXPECT_EQ(p.workState(), 3);
        ASSERT_NE(seeded, nullptr);
        // The seeded manager becomes the processor's own, so later calls go to it and not to the
        // one that supplied the mesh.
        EXPECT_EQ(p.manager(), seeded);
        EXPECT_EQ(seeded->originPoints, 3);
        // The flag must follow the mesh: vertices without colour must not arrive as a coloured
        // cloud, even though a colour was passed on insertion.
        EXPECT_EQ(seeded->originHasColor, withColor);
    }
}

TEST_F(JobsFixture, jobsRedoRequestSwitchesToRollback)
{
    // No job is started, so both values are in place when the call returns.
    p.requestRedo();
    EXPECT_EQ(p.workState(), 10);
    EXPECT_EQ(p.m_undoRequest.load(), 2);
}

} // namespace

// The real manager with no frames: every job fails, and no poll hangs.
TEST(JobsRealManager, jobsOnAnEmptyScanFailWithoutHanging)
{
    nl::Processor p;
    p.m_pSLAM = std::make_unique<AS::SLAM::Manager>();
    // A pitch of 0 is used so that the settings check below sees mode 1 and its fixed 5.5.
    EXPECT_TRUE(p.fuse(0, 0.0, 0.0f, 1, 0.0f, true, false));
    if (p.m_job.valid()) {
        p.m_job.wait();
    }
    EXPECT_EQ(p.jobResult(), code::kFailed);
    // Both forms of the poll have to end, and the one without the argument set is asked first.
    EXPECT_EQ(p.fuseProgress(false), 100);
    EXPECT_EQ(p.fuseProgress(true), 100);
    const auto fusion = p.manager()->getFuseSettings();
    EXPECT_EQ(fusion.pitchMode, 1);
    EXPECT_FLOAT_EQ(fusion.pitch, 5.5f);

    p.mesh(1, 5.0);
    p.joinJobThreads();
    // Meshing has its own failure code, which replaces the kFailed left by the fusion.
    EXPECT_EQ(p.jobResult(), code::kMeshFailed);
    EXPECT_EQ(p.meshProgress(), 100);

    // Texturing is switched on so that the job really reaches the manager and does not end early
    // as it does when off.
    p.m_textureOn = 1;
    p.startDocumentTexture(1.0f, 0, 0);
    p.joinJobThreads();
    EXPECT_NE(p.textureStatus(), code::kSuccess);
    EXPECT_EQ(p.documentTextureProgress(), 100);

    p.setTextureSize(64);
    // Read back from the manager, which shows that the raised value was stored there and not just
    // computed by the processor.
    EXPECT_EQ(p.manager()->getTextureSize(), 128);
}
