// The one-click processing of one colour scan (300 synthetic frames of 640 x
// 400 recorded by the real scan engine), step by step as the quick edit page
// runs it: the fusion, the meshing with its smoothing and the texture, each
// timed beside the estimate the page shows for it, with their ratio. Goal:
// every estimate within a factor of two of its step's time.
//
// The steps are the page's document calls, in its order and with its
// parameters (fine fusion at the configured dot pitch raised to the device's
// floor, the configured or recommended mesh level, the texture of the
// current processing mode), run on a worker thread while the GUI thread runs
// its event loop, as on the page. Asserts no time; the exit code is not 0
// only when the scan or a step failed.
//
// Run from a Release build: bench_quickedit [frames=300] [width=640] [height=400]
// (no display needed: QT_QPA_PLATFORM=offscreen is set when none is given).

#include "../support/BenchProgram.h"
#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "SyntheticScanRecorder.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QuickEditRules.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"
#include "UtilModel.h"

#include "IScan.h"
#include "SyntheticScan.h"

#include <QApplication>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kFrameRate = 25.0;
const QString kQuickCurrent = QStringLiteral("current");

// Records frames frames of width x height into a new colour scan
// sub-project of a new project in folder; rootFile is the project's file.
bool recordScan(const std::string& folder, int frames, int width, int height, std::string& rootFile,
                int& registered, std::string& why)
{
    sim::SyntheticScan synthetic(scanfixture::orbitOptions(width, height, frames, kFrameRate));
    synthetic.setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    std::string scanFolder;
    return scanfixture::recordColourScan(synthetic, folder, "quickedit", frames, width, height, kFrameRate, rootFile,
                                         scanFolder, registered, why);
}

struct Step
{
    const char* name = "";
    double estimate = 0.0;  // seconds, as the page shows it
    double seconds = 0.0;
    double smoothing = 0.0;  // of seconds: the smoothing after the meshing
    bool ok = false;
    bool ran = false;
};

// Runs fn on a worker thread while this (GUI) thread runs its event loop.
void onWorker(const std::function<void()>& fn)
{
    QEventLoop loop;
    QThread* worker = QThread::create(fn);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
}

void printStep(const Step& s)
{
    if (!s.ran) {
        std::printf("%-8s  not run\n", s.name);
        return;
    }
    const double ratio = s.seconds > 0.0 ? s.estimate / s.seconds : 0.0;
    const bool met = s.ok && ratio >= 0.5 && ratio <= 2.0;
    std::printf("%-8s  measured %8.2f s  estimate %6.0f s  estimate/measured %6.2f  %s%s\n", s.name, s.seconds,
                s.estimate, ratio, met ? "met" : "missed", s.ok ? "" : "  (step FAILED)");
    if (s.smoothing > 0.0) {
        std::printf("%-8s  of which smoothing %.2f s\n", "", s.smoothing);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchui::startBenchProcess(argc, argv);
    benchui::ScanSize size;
    if (!benchui::scanSizeArguments(argc, argv, "bench_quickedit [frames>=5] [width>=16] [height>=16]", size)) {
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
    const auto loadStart = std::chrono::steady_clock::now();
    if (!node || !manager.loadDocument(node)) {
        std::fprintf(stderr, "cannot load the scan\n");
        return finish(1);
    }
    manager.setCurrentNode(node);
    auto* scan = dynamic_cast<ScanDocument*>(manager.currentDocument());
    if (scan == nullptr) {
        std::fprintf(stderr, "the current document is not a scan\n");
        return finish(1);
    }
    std::printf("load: %.1f s\n", benchui::secondsSince(loadStart));

    // The page's parameters.
    std::string serial;
    const double floor = node->getProperty(nl::PropertyId::ScannerSn, serial) == 0
                             ? quickedit::devicePitchFloor(util::modelIndexFromSerial(serial))
                             : 0.0;
    const double pitch =
        quickedit::dotPitch(NaloScanConfig::getFuseSpacing(kQuickCurrent, quickedit::kDefaultSpacing), floor);
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    int unfoldType = 0;
    int texType = 0;
    NaloDocument::processingModeFlags(unfoldType, texType);

    Step fusion{"fusion"};
    Step meshing{"meshing"};
    Step texture{"texture"};

    fusion.ran = true;
    onWorker([&] {
        fusion.estimate = static_cast<int>(scan->estimateFuseTime(pitch, quickedit::kQuickFusionType));
        const auto start = std::chrono::steady_clock::now();
        fusion.ok = scan->fusePointCloud(pitch, true, quickedit::kQuickFusionType, 0.0f, algo.extractCredibleRatio,
                                         algo.extractPointFrameCount, algo.extractIsolation, false);
        fusion.seconds = benchui::secondsSince(start);
    });
    std::printf("fusion at %.2f mm: %d points\n", pitch, scan->pointCount());

    double level = 0.0;
    if (fusion.ok && scan->hasPointCloud()) {
        // Read on the GUI thread after the fusion, as the page does.
        const double configured = NaloScanConfig::getMeshingLevel(kQuickCurrent, quickedit::kDefaultMeshLevel);
        double recommended = configured;
        if (configured < quickedit::kLowestConfiguredLevel) {
            double maxLevel = 0.0;
            scan->meshingLevel(recommended, maxLevel);
        }
        level = quickedit::meshLevel(configured, recommended);
        meshing.ran = true;
        onWorker([&] {
            NaloDocument::resetPostProcessProgress();
            meshing.estimate =
                static_cast<int>(scan->estimateMeshTime(static_cast<float>(level), scan->pointCount()));
            const auto start = std::chrono::steady_clock::now();
            meshing.ok = scan->meshing(static_cast<float>(level), false, 0.0f) == 0;
            if (meshing.ok) {
                const auto smoothStart = std::chrono::steady_clock::now();
                scan->smoothTriMesh(quickedit::kSmoothType, quickedit::kSmoothWeight, quickedit::kSmoothIterations);
                meshing.smoothing = benchui::secondsSince(smoothStart);
            }
            meshing.seconds = benchui::secondsSince(start);
        });
        std::printf("meshing at level %.2f: %d vertices\n", level, scan->vertexCount());
    }

    if (meshing.ok && scan->hasTriMesh()) {
        texture.ran = true;
        onWorker([&] {
            texture.estimate = static_cast<int>(scan->estimateTextureTime(scan->vertexCount()));
            const auto start = std::chrono::steady_clock::now();
            texture.ok = scan->texture(1.0, unfoldType, texType);
            texture.seconds = benchui::secondsSince(start);
        });
    }

    std::printf("quick edit of the %dx%d colour scan, %d frames (estimates in whole seconds, as the page shows "
                "them; goal: each within a factor of two)\n",
                width, height, registered);
    printStep(fusion);
    printStep(meshing);
    printStep(texture);
    const bool allMet = [&] {
        for (const Step* s : {&fusion, &meshing, &texture}) {
            const double r = s->seconds > 0.0 ? s->estimate / s->seconds : 0.0;
            if (!s->ok || r < 0.5 || r > 2.0) {
                return false;
            }
        }
        return true;
    }();
    std::printf("goal: %s\n", allMet ? "met" : "missed");
    return finish(fusion.ok && meshing.ok && texture.ok ? 0 : 1);
}
