// Replay of a scan in the frame list, frame by frame as the list's timer
// runs it: a colour scan of 300 synthetic frames of 640 x 400 recorded by
// the real scan engine is opened as the program opens it; the replay begins
// on its first listed frame and each step adds the next one to the replay
// (its points into the replay's voxel set and the replay cloud extracted
// again), the work the GUI thread does on each tick before the view draws.
// Each step's time is printed against the tick of 160 ms. Goal: every step
// within the tick. Asserts no time; the exit code is not 0 only when the
// scan or the replay failed.
//
// Run from a Release build: bench_framereplay [frames=300] [width=640] [height=400]
// (no display needed: QT_QPA_PLATFORM=offscreen is set when none is given).

#include "../support/BenchProgram.h"
#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "SyntheticScanRecorder.h"

#include "AppContext.h"
#include "FrameListInfo.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include "IScan.h"
#include "SyntheticScan.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameRate = 25.0;
constexpr double kTickMs = 160.0;

// Records frames frames of width x height into a new colour scan
// sub-project of a new project in folder; rootFile is the project's file.
bool recordScan(const std::string& folder, int frames, int width, int height, std::string& rootFile,
                int& registered, std::string& why)
{
    sim::SyntheticScan synthetic(scanfixture::orbitOptions(width, height, frames, kFrameRate));
    synthetic.setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    std::string scanFolder;
    return scanfixture::recordColourScan(synthetic, folder, "framereplay", frames, width, height, kFrameRate,
                                         rootFile, scanFolder, registered, why);
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(share * (values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    benchui::startBenchProcess(argc, argv);
    benchui::ScanSize size;
    if (!benchui::scanSizeArguments(argc, argv, "bench_framereplay [frames>=5] [width>=16] [height>=16]", size)) {
        return 2;
    }
    const int frames = size.frames;
    const int width = size.width;
    const int height = size.height;

    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    QTemporaryDir work;
    std::string rootFile;
    std::string why;
    int registered = 0;
    const auto recordStart = std::chrono::steady_clock::now();
    if (!recordScan(work.path().toStdString() + "/p", frames, width, height, rootFile, registered, why)) {
        std::fprintf(stderr, "scan of %d frames at %dx%d: %s\n", frames, width, height, why.c_str());
        return 1;
    }
    std::printf("scan: %d of %d frames at %dx%d registered in %.1f s\n", registered, frames, width, height,
                benchui::secondsSince(recordStart));

    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    auto finish = [&manager](int code) {
        manager.closeProject();
        appctx::clearManagers();
        return code;
    };
    if (!manager.openProject(QString::fromStdString(rootFile))) {
        std::fprintf(stderr, "cannot open %s\n", rootFile.c_str());
        return finish(1);
    }
    std::shared_ptr<nl::ProjectNode> node;
    for (const std::shared_ptr<nl::ProjectNode>& n : manager.nodeList()) {
        if (n->name() == "scan 1") {
            node = n;
        }
    }
    if (!node || !manager.loadDocument(node)) {
        std::fprintf(stderr, "cannot load the scan\n");
        return finish(1);
    }
    manager.setCurrentNode(node);
    auto* scan = dynamic_cast<ScanDocument*>(manager.currentDocument());
    if (scan == nullptr || !scan->hasOriginPointCloud()) {
        std::fprintf(stderr, "the current document is no scan with frames\n");
        return finish(1);
    }

    // The frames the list shows: the valid ones, by their place in the scan.
    const auto openStart = std::chrono::steady_clock::now();
    scan->resetFrameData();
    scan->updatePreviewCache();
    std::vector<nl::FrameListInfo> infos;
    scan->frameListInfos(infos);
    std::vector<int> listed;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].flag != 0) {
            listed.push_back(static_cast<int>(i));
        }
    }
    std::printf("list opened in %.2f s: %zu frames\n", benchui::secondsSince(openStart), listed.size());
    if (listed.size() < 2) {
        std::fprintf(stderr, "too few frames to replay\n");
        return finish(1);
    }

    // The replay's first frame (the play button), then one step per tick.
    const auto firstStart = std::chrono::steady_clock::now();
    scan->beginFramePlayback();
    scan->selectFrame(listed.front());
    const double firstMs = benchui::secondsSince(firstStart) * 1000.0;
    std::vector<double> steps;
    steps.reserve(listed.size());
    for (std::size_t i = 1; i < listed.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        scan->selectFrame(listed[i]);
        // The frame the view draws on its own.
        const FrameEntry shown = scan->framePointCloud(listed[i]);
        steps.push_back(benchui::secondsSince(start) * 1000.0);
        if (!shown.cloud) {
            std::fprintf(stderr, "frame %d has no points\n", listed[i]);
        }
    }
    const std::shared_ptr<DIZ::PointCloud> replayed = scan->playbackCloud();
    const int replayPoints = replayed ? static_cast<int>(replayed->GetPointCount()) : 0;
    scan->endFramePlayback();

    const int over = static_cast<int>(std::count_if(steps.begin(), steps.end(), [](double ms) { return ms > kTickMs; }));
    std::printf("replay of %zu frames at %dx%d (tick %.0f ms; goal: each step within the tick)\n", listed.size(),
                width, height, kTickMs);
    std::printf("first frame   %8.1f ms\n", firstMs);
    std::printf("steps         %zu, median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms, last %.1f ms\n",
                steps.size(), percentile(steps, 0.5), percentile(steps, 0.95), percentile(steps, 1.0),
                steps.back());
    for (std::size_t i = 0; i < steps.size(); i += std::max<std::size_t>(1, steps.size() / 10)) {
        std::printf("  step %4zu  %8.1f ms  %s\n", i + 1, steps[i], steps[i] <= kTickMs ? "within" : "OVER");
    }
    std::printf("replay cloud  %d points\n", replayPoints);
    std::printf("steps over the tick: %d of %zu\n", over, steps.size());
    std::printf("goal: %s\n", over == 0 ? "met" : "missed");
    return finish(replayPoints > 0 ? 0 : 1);
}
