// The whole scan chain: a simulated scanner streams through the device layer
// into a live scan facade, which registers the frames with the tracking
// manager, fuses, meshes and textures them into a sub-project made by the
// project store; a second facade reopens that sub-project as a scan
// document does. Further cases: exiting while a job runs, and jobs that
// fail.

#include "ScanChain.h"

#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"

#include "Manager.h"
#include "Scan.h"
#include "ScanCodes.h"

#include "ImageInfo.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::JobOutcome;
using e2e::ParamMap;

constexpr int kFrames = 200;            // frames through the device layer in the full chain
constexpr int kFirstPart = 120;         // before the pause
constexpr int kFeedTimeoutMs = 60000;
constexpr int kJobTimeoutMs = 120000;   // any job; a broken one fails here instead of hanging
constexpr int kFailTimeoutMs = 30000;   // a job that must fail

// The live scan's steps on the facade, frames from the simulated scanner.
class ScanE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AS::SLAM::Manager::SetConfigFolder(NALOSCAN_DATA_DIR "/slam");
        std::string why;
        e2e::ScannerConfig config;
        ASSERT_TRUE(m_scanner.open(config, m_devices.pathStd(), m_params.pathStd(), why)) << why;
        ASSERT_TRUE(e2e::createScanProject(m_projectDir.pathStd(), "scan 1", m_project, why)) << why;
    }
    void TearDown() override
    {
        m_feeder.stop();
        m_scanner.close();
    }

    // initScan and readyScan of a new scan in the sub-project.
    std::shared_ptr<nl::IScan> readyLiveScan(bool texture)
    {
        std::shared_ptr<nl::IScan> scan = nl::createScan();
        EXPECT_EQ(scan->initScan(e2e::deviceProperties(m_scanner, texture), m_log.callback()), 0);
        EXPECT_EQ(scan->readyScan(m_project.dataFolder, e2e::scanParameters(m_scanner, m_project, texture)), 0);
        return scan;
    }

    // count frame pairs from the device layer into the facade.
    int feed(nl::IScan& scan, int count)
    {
        m_feeder.start(m_scanner.manager(), count,
                       [&scan](nl::FramePtr depth, nl::FramePtr colour) { scan.inputFrame(depth, colour); });
        EXPECT_TRUE(m_feeder.wait(kFeedTimeoutMs)) << "the device layer delivered " << m_feeder.delivered();
        m_feeder.stop();
        EXPECT_EQ(m_feeder.fetchFailures(), 0);
        return m_feeder.delivered();
    }

    // Registered frames as the facade reports them after a stop.
    static int registeredFrames(nl::IScan& scan)
    {
        ParamMap params;
        if (scan.getScanParams(params) != 0) {
            return -1;
        }
        return static_cast<int>(std::atof(params["frame_count"].c_str()));
    }

    static std::string scanStep(nl::IScan& scan)
    {
        ParamMap params;
        scan.getScanParams(params);
        return params["scan_step"];
    }

    JobOutcome fuse(nl::IScan& scan)
    {
        // The coarsest pitch and (below) the lowest mesh quality keep the
        // jobs short in the sanitizer build; the benchmark uses the
        // recommended values.
        m_log.mark();
        EXPECT_EQ(scan.startFuse(2.0, 0), 0);
        return e2e::pollJob(scan, [&scan] { return scan.getFuseProgress(false); }, m_log, kJobTimeoutMs,
                            [&scan] { return scanStep(scan) == "2"; });
    }

    JobOutcome mesh(nl::IScan& scan)
    {
        m_log.mark();
        EXPECT_EQ(scan.startMesh(1.0, 0, 5), 0);
        return e2e::pollJob(scan, [&scan] { return scan.getMeshProgress(); }, m_log, kJobTimeoutMs,
                            [&scan] { return scanStep(scan) == "3"; });
    }

    JobOutcome texture(nl::IScan& scan)
    {
        m_log.mark();
        EXPECT_EQ(scan.startTexture(1.0f), 0);
        return e2e::pollJob(scan, [&scan] { return scan.getTextureProgress(); }, m_log, kJobTimeoutMs,
                            [&scan] { return scanStep(scan) == "4"; });
    }

    nltest::TempDir m_devices;
    nltest::TempDir m_params;
    nltest::TempDir m_projectDir;
    e2e::SimScanner m_scanner;
    e2e::FrameFeeder m_feeder;
    e2e::NoticeLog m_log;
    e2e::ScanProject m_project;
};

// A job that reached 100 without a failure message. The fuse job leaves its
// result 0; reading the mesh progress at 100 puts the result back to
// "outstanding", so meshing and texturing only must not report a failure.
::testing::AssertionResult succeeded(const JobOutcome& o, bool resultZero = false)
{
    const bool resultOk = resultZero ? o.processError == 0 : o.processError != nl::scancode::kFailed;
    if (o.reached100 && !o.failureNotice && !o.timedOut && resultOk) {
        return ::testing::AssertionSuccess();
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(o.processError));
    return ::testing::AssertionFailure() << "progress " << o.lastProgress << (o.timedOut ? ", timed out" : "")
                                         << (o.failureNotice ? ", failure message" : "") << ", process error "
                                         << code << " after " << o.seconds << " s";
}

TEST_F(ScanE2e, ScanFuseMeshTextureThenReopenTheSubProject)
{
    std::shared_ptr<nl::IScan> scan = readyLiveScan(true);
    const std::string sub = m_project.subFolder;
    EXPECT_TRUE(e2e::fileExists(sub + "/param/Stream.bin"));

    scan->startScan();
    int delivered = feed(*scan, kFirstPart);
    scan->stopScan();  // pause
    const int registeredAtPause = registeredFrames(*scan);
    scan->startScan();  // resume
    delivered += feed(*scan, kFrames - kFirstPart);
    scan->stopScan();
    const int registered = registeredFrames(*scan);
    std::printf("[e2e] frames delivered %d, registered %d (%d at the pause), messages %d\n", delivered, registered,
                registeredAtPause, m_log.count());
    ASSERT_EQ(delivered, kFrames);
    EXPECT_GT(registeredAtPause, 0);
    EXPECT_GE(registered, registeredAtPause);
    ASSERT_GT(registered, 10);

    const JobOutcome fused = fuse(*scan);
    ASSERT_TRUE(succeeded(fused, true));
    EXPECT_GT(e2e::fileSize(sub + "/fuse.ply"), 0);
    ASSERT_TRUE(scan->getFinalPointCloud());
    EXPECT_GT(scan->getFinalPointCloud()->GetPointCount(), 100u);

    const JobOutcome meshed = mesh(*scan);
    ASSERT_TRUE(succeeded(meshed));
    EXPECT_GT(e2e::fileSize(sub + "/fuse_mesh.ply"), 0);
    ASSERT_TRUE(scan->getFinalMesh());
    EXPECT_GT(scan->getFinalMesh()->GetTriangleCount(), 10u);

    const JobOutcome textured = texture(*scan);
    ASSERT_TRUE(succeeded(textured));
    EXPECT_GT(e2e::fileSize(sub + "/fuse_mesh_tex.ply"), 0);
    EXPECT_GT(e2e::fileSize(m_project.sub->textureImagePath()), 0);
    EXPECT_TRUE(scan->getMeshTexture() && !scan->getMeshTexture()->IsEmpty());
    std::printf("[e2e] fuse %.2f s, mesh %.2f s, texture %.2f s\n", fused.seconds, meshed.seconds, textured.seconds);

    // The scan's results as the workflow records them in the sub-project.
    ParamMap params;
    ASSERT_EQ(scan->getScanParams(params), 0);
    EXPECT_EQ(params["scan_step"], "4");
    scan->exitScan();
    EXPECT_GT(e2e::fileSize(sub + "/raw_preview.ply"), 0);
    EXPECT_TRUE(e2e::fileExists(sub + "/cache"));
    scan.reset();

    // The project store has no record of the engine's results of its own:
    // the scan document writes them through the store, as here.
    auto baseName = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    nl::ScanSubProject& node = *m_project.sub;
    node.setScanStep(4);
    node.setProperty(nl::PropertyId::FuseFile, baseName(params["fuse_file_name"].empty() ? "fuse.ply"
                                                                                          : params["fuse_file_name"]));
    node.setProperty(nl::PropertyId::MeshFile, baseName(params["mesh_file_name"].empty() ? "fuse_mesh.ply"
                                                                                         : params["mesh_file_name"]));
    node.setProperty(nl::PropertyId::TextureFile, "fuse_mesh_tex.ply");
    node.setProperty(nl::PropertyId::VfCount, std::to_string(registered));
    ASSERT_EQ(m_project.project->save(), 0);

    // Reopened from disk: the store finds the step and the three model files.
    std::shared_ptr<nl::NaloProject> reopened;
    ASSERT_EQ(nl::openNaloProject(m_project.project->filePath(), reopened), 0);
    std::shared_ptr<nl::ScanSubProject> stored;
    for (const auto& child : reopened->children()) {
        if (child->guid() == m_project.guid) {
            stored = std::dynamic_pointer_cast<nl::ScanSubProject>(child);
        }
    }
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->scanStep(), 4);
    for (int step : {2, 3, 4}) {
        EXPECT_GT(e2e::fileSize(stored->modelPath(step)), 0) << "step " << step << ": " << stored->modelPath(step);
    }

    // A scan document's facade brings the results back.
    std::shared_ptr<nl::IScan> document = nl::createScan();
    ASSERT_EQ(document->loadSubProject(stored->directory(),
                                       e2e::loadParameters(m_scanner, stored->directory(), stored->scanStep(), true),
                                       false),
              0);
    auto preview = document->getPreviewCachePointCloud();
    auto cloud = document->getFinalPointCloud();
    auto finalMesh = document->getFinalMesh();
    ASSERT_TRUE(preview);
    EXPECT_GT(preview->GetPointCount(), 0u);
    ASSERT_TRUE(cloud);
    EXPECT_GT(cloud->GetPointCount(), 0u);
    ASSERT_TRUE(finalMesh);
    EXPECT_GT(finalMesh->GetTriangleCount(), 0u);
    document.reset();
}

// Exit while a mesh job (live facade) or a texture job (document facade)
// runs: the call waits for the job, and no thread of the engine is left.
// Libraries start thread pools on first use, one for each thread that calls
// them, and which thread first calls one in a cycle depends on timing (under
// load a second pool may start in the second cycle); a thread left behind by
// the exit would add to every cycle. So the cycle runs three times and the
// last may leave no more threads than the one before.
TEST_F(ScanE2e, ExitDuringAJobWaitsAndLeavesNoThread)
{
    std::vector<int> settledCounts;
    for (int cycle = 0; cycle < 3; ++cycle) {
        if (cycle > 0) {
            std::string why;
            ASSERT_TRUE(e2e::addScanSubProject(m_project, "scan " + std::to_string(cycle + 1), why)) << why;
        }
        const int before = e2e::threadCount();
        std::shared_ptr<nl::IScan> scan = readyLiveScan(true);
        scan->startScan();
        ASSERT_EQ(feed(*scan, 60), 60);
        scan->stopScan();
        ASSERT_TRUE(succeeded(fuse(*scan), true));
        ASSERT_EQ(scan->startMesh(1.0, 0, 5), 0);
        const int duringMesh = e2e::threadCount();
        scan->exitScan();
        const int afterExit = e2e::threadCount();
        scan.reset();
        EXPECT_GT(e2e::fileSize(m_project.subFolder + "/fuse_mesh.ply"), 0) << "exit did not let the mesh job finish";

        // The document facade: texture started, exit and drop at once.
        std::shared_ptr<nl::IScan> document = nl::createScan();
        ASSERT_EQ(document->loadSubProject(m_project.subFolder,
                                           e2e::loadParameters(m_scanner, m_project.subFolder, 3, true), false),
                  0);
        ASSERT_TRUE(document->getFinalMesh());
        EXPECT_EQ(document->texture(1.0, 0, 0), 0);
        document->exitScan();
        document.reset();
        // Pool workers of finished job threads end on their own, shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        settledCounts.push_back(e2e::threadCount());
        std::printf("[e2e] cycle %d: threads before %d, meshing %d, right after exit %d, after both facades %d\n",
                    cycle, before, duringMesh, afterExit, settledCounts.back());
    }
    EXPECT_LE(settledCounts[2], settledCounts[1]) << "threads left by the last cycle: " << e2e::threadNames();
}

// Jobs that cannot succeed end as failures within their time-out.
TEST_F(ScanE2e, FailingJobsAreReportedAndNeverHang)
{
    std::shared_ptr<nl::IScan> scan = readyLiveScan(true);
    scan->startScan();
    scan->stopScan();  // no frame at all

    m_log.mark();
    ASSERT_EQ(scan->startFuse(1.0, 0), 0);
    const JobOutcome fused =
        e2e::pollJob(*scan, [&scan] { return scan->getFuseProgress(false); }, m_log, kFailTimeoutMs);
    EXPECT_FALSE(fused.timedOut) << "fuse progress stuck at " << fused.lastProgress;
    EXPECT_EQ(fused.processError, nl::scancode::kFailed);

    m_log.mark();
    ASSERT_EQ(scan->startMesh(5.0, 0, 5), 0);  // nothing fused
    const JobOutcome meshed = e2e::pollJob(*scan, [&scan] { return scan->getMeshProgress(); }, m_log, kFailTimeoutMs);
    EXPECT_FALSE(meshed.timedOut) << "mesh progress stuck at " << meshed.lastProgress;
    EXPECT_TRUE(meshed.failureNotice || meshed.processError != 0);

    m_log.mark();
    ASSERT_EQ(scan->startTexture(1.0f), 0);  // no mesh
    const JobOutcome textured =
        e2e::pollJob(*scan, [&scan] { return scan->getTextureProgress(); }, m_log, kFailTimeoutMs);
    EXPECT_FALSE(textured.timedOut) << "texture progress stuck at " << textured.lastProgress;
    EXPECT_TRUE(textured.failureNotice || textured.processError != 0);
    scan->exitScan();
}

} // namespace
