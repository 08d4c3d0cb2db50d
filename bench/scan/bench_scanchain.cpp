// Throughput of the whole scan chain: a simulated 640 x 400 scanner streams
// depth and colour through the device layer into a live scan facade, whose
// processor registers the frames with the tracking manager; then the scan is
// fused, meshed and textured into a project made by the project store.
// Prints frames delivered by the device layer, frames registered, wall time,
// frames per second, the job times and the peak memory (VmHWM).
// Usage: bench_scanchain [frames=300] [fps=60] [width=640] [height=400]

#include "ScanChain.h"

#include "Manager.h"
#include "Scan.h"

#include "PointCloud.h"
#include "TriMesh.h"
#include "UtilProcessStart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

// Makes a new folder under /tmp and returns its path, or an empty string on failure. mkdtemp
// overwrites the six X's in place, so it gets a writable copy with its own terminating zero, not
// the string's constant text.
std::string makeTempDir(const char* tag)
{
    std::string pattern = std::string("/tmp/bench_scanchain_") + tag + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

// Gets the count from the scan's text parameters. Returns -1 when they cannot be read, and that -1
// then appears in the printed line; a missing or empty entry converts to 0.
int registeredFrames(nl::IScan& scan)
{
    e2e::ParamMap params;
    if (scan.getScanParams(params) != 0) {
        return -1;
    }
    return static_cast<int>(std::atof(params["frame_count"].c_str()));
}

// The result code is ignored: if the read leaves the map empty, the step is an empty string, which
// equals none of the steps "2", "3" and "4" that main compares it with.
std::string scanStep(nl::IScan& scan)
{
    e2e::ParamMap params;
    scan.getScanParams(params);
    return params["scan_step"];
}

// Only prints. A failed or timed-out job neither stops main from starting the next one nor changes
// the exit code.
void report(const char* name, const e2e::JobOutcome& o)
{
    std::printf("%-8s %8.2f s  progress %3d%s%s  result 0x%x\n", name, o.seconds, o.lastProgress,
                o.timedOut ? "  TIMED OUT" : "", o.failureNotice ? "  FAILED" : "", o.processError);
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // atoi turns text that is not a number into 0, so "abc" runs 1 frame; the default of 300
    // applies only when the argument is absent.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    e2e::ScannerConfig config;
    config.fps = argc > 2 ? std::atof(argv[2]) : 60.0;
    config.width = argc > 3 ? std::atoi(argv[3]) : 640;
    config.height = argc > 4 ? std::atoi(argv[4]) : 400;
    config.detail = 0.5;

    AS::SLAM::Manager::SetConfigFolder(NALOSCAN_DATA_DIR "/slam");
    const std::string devices = makeTempDir("devices");
    const std::string params = makeTempDir("param");
    const std::string projectDir = makeTempDir("project");
    if (devices.empty() || params.empty() || projectDir.empty()) {
        std::fprintf(stderr, "cannot make temporary folders\n");
        return 1;
    }

    std::string why;
    e2e::SimScanner scanner;
    if (!scanner.open(config, devices, params, why)) {
        std::fprintf(stderr, "scanner: %s\n", why.c_str());
        return 1;
    }
    e2e::ScanProject project;
    if (!e2e::createScanProject(projectDir, "bench", project, why)) {
        std::fprintf(stderr, "project: %s\n", why.c_str());
        return 1;
    }

    // Declared before the scan, so the log outlives the scan that holds its callback.
    e2e::NoticeLog log;
    std::shared_ptr<nl::IScan> scan = nl::createScan();
    e2e::Stopwatch prepare;
    scan->initScan(e2e::deviceProperties(scanner, true), log.callback());
    scan->readyScan(project.dataFolder, e2e::scanParameters(scanner, project, true));
    const double prepareSeconds = prepare.seconds();

    scan->startScan();
    e2e::Stopwatch wall;
    e2e::FrameFeeder feeder;
    feeder.start(scanner.manager(), frames,
                 [&scan](nl::FramePtr depth, nl::FramePtr colour) { scan->inputFrame(depth, colour); });
    // The limit grows with the run: 300 frames give 300000.
    feeder.wait(frames * 1000);
    // The feeder stops before the scan does, so that frames do not keep arriving at a scan that is
    // being stopped.
    feeder.stop();
    scan->stopScan();
    // Covers the feeding and stopScan, so the rate through the chain uses a longer time than the
    // feeder's own delivery rate: 300 frames registered in 12 s print as 25.0 fps.
    const double scanSeconds = wall.seconds();
    const int delivered = feeder.delivered();
    const int registered = registeredFrames(*scan);

    std::printf("scan chain %dx%d, device %.0f fps, %d frames asked\n", config.width, config.height, config.fps,
                frames);
    std::printf("prepare  %8.2f s (initScan + readyScan)\n", prepareSeconds);
    std::printf("delivered %d frames in %.2f s by the device layer: %.1f fps (fetch failures %d)\n", delivered,
                feeder.seconds(), feeder.seconds() > 0 ? delivered / feeder.seconds() : 0.0,
                feeder.fetchFailures());
    std::printf("registered %d frames, wall %.2f s to the stop: %.1f fps through the chain (%.0f%% of delivered)\n",
                registered, scanSeconds, scanSeconds > 0 ? registered / scanSeconds : 0.0,
                delivered > 0 ? 100.0 * registered / delivered : 0.0);

    const int timeoutMs = 600000;
    double pitch = 0.0;
    scan->getRecommendPointPitch(pitch);
    // Written as a negation so that NaN also falls back to 1.0. A recommendation of 2.0 is kept,
    // while 2.5, or the initial 0.0 left unchanged, becomes 1.0.
    if (!(pitch > 0.0 && pitch <= 2.0)) {
        pitch = 1.0;
    }
    // Marked before the start, so that a notice raised at once by the new job comes after the
    // mark.
    log.mark();
    scan->startFuse(pitch, 0);
    const e2e::JobOutcome fused =
        e2e::pollJob(*scan, [&] { return scan->getFuseProgress(false); }, log, timeoutMs,
                     [&] { return scanStep(*scan) == "2"; });
    report("fuse", fused);
    // Without a cloud the line shows 0 points.
    auto cloud = scan->getFinalPointCloud();
    std::printf("         pitch %.3f, %zu points\n", pitch, cloud ? static_cast<std::size_t>(cloud->GetPointCount()) : 0);

    double quality = 5.0;
    scan->getMeshReconstructQuality(quality);
    // Unlike the pitch, a value out of range moves to the nearest bound: 8.5 becomes 7 and 0.4
    // becomes 1.
    quality = std::min(7.0, std::max(1.0, quality));
    log.mark();
    scan->startMesh(quality, 0, 5);
    const e2e::JobOutcome meshed = e2e::pollJob(*scan, [&] { return scan->getMeshProgress(); }, log, timeoutMs,
                                                [&] { return scanStep(*scan) == "3"; });
    report("mesh", meshed);
    auto mesh = scan->getFinalMesh();
    std::printf("         quality %.2f, %zu triangles\n", quality,
                mesh ? static_cast<std::size_t>(mesh->GetTriangleCount()) : 0);

    log.mark();
    scan->startTexture(1.0f);
    const e2e::JobOutcome textured = e2e::pollJob(*scan, [&] { return scan->getTextureProgress(); }, log,
                                                  timeoutMs, [&] { return scanStep(*scan) == "4"; });
    report("texture", textured);

    e2e::Stopwatch exitWatch;
    scan->exitScan();
    scan.reset();
    std::printf("exit     %8.2f s\n", exitWatch.seconds());
    // VmHWM is the highest resident size since the process began, so it includes the simulated
    // scanner as well as the scan and its jobs.
    std::printf("peak memory (VmHWM) %.1f MB\n", e2e::peakMemoryKb() / 1024.0);

    // Closed after the scan has exited and before the folders it was opened with are deleted.
    scanner.close();
    std::error_code error;
    for (const std::string& folder : {devices, params, projectDir}) {
        // The error_code overload does not throw on a file system error, so a folder that cannot
        // be deleted does not keep the loop from the others.
        std::filesystem::remove_all(folder, error);
    }
    return 0;
}
