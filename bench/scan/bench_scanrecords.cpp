// Live-scan drawing against the engine: the default simulated scanner
// streams depth images at 640 x 400 through the camera manager into the
// scan workflow, which draws every record into the work frame's main view. Preview for a while, then scanning for N seconds.
// Prints the records the engine produced per second, the records the
// workflow took and drew per second (no backlog: the two match), the mean
// and longest drawing time of one record and the longest gap of the GUI
// thread's event loop. Run from a Release build under xvfb-run.
// Usage: bench_scanrecords [scanSeconds=10] [previewSeconds=3]

#include "../support/BenchUi.h"
#include "CameraManager.h"
#include "IViewContainer.h"
#include "KxSim.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "Scan.h"
#include "ScanManager.h"
#include "ScanObserverBase.h"
#include "ScanRenderData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSerial = "SIM20240100010L11";

using Clock = std::chrono::steady_clock;

// Runs the event loop for ms.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the records the engine hands out.
struct EngineCounter : nl::ScanObserverBase
{
    void onRenderData(const nl::ScanRenderData&) override { ++records; }
    std::atomic<long> records{0};
};

// What the workflow's manager took and drew, timed on the engine thread.
struct DrawTimes
{
    void add(long long us)
    {
        ++records;
        totalUs += static_cast<long>(us);
        long seen = longestUs.load();
        while (us > seen && !longestUs.compare_exchange_weak(seen, static_cast<long>(us))) {
        }
    }

    std::atomic<long> records{0};
    std::atomic<long> totalUs{0};
    std::atomic<long> longestUs{0};
};


struct Sample
{
    long engine = 0;
    long drawn = 0;
    long totalUs = 0;
};

void report(const char* phase, double seconds, const Sample& a, const Sample& b, long longestUs, qint64 gapMs)
{
    const long engine = b.engine - a.engine;
    const long drawn = b.drawn - a.drawn;
    std::printf("%-9s %6.1f s  engine %7.2f records/s  drawn %7.2f records/s  backlog %ld  "
                "draw mean %.2f ms max %.2f ms  longest GUI gap %lld ms\n",
                phase, seconds, engine / seconds, drawn / seconds, engine - drawn,
                drawn > 0 ? (b.totalUs - a.totalUs) / 1000.0 / drawn : 0.0, longestUs / 1000.0,
                static_cast<long long>(gapMs));
}

} // namespace

int main(int argc, char** argv)
{
    const int scanSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int previewSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QApplication app(argc, argv);

    QTemporaryDir emptyDir;
    QTemporaryDir paramDir;
    QTemporaryDir projectDir;
    // The default simulated scanner, from the device folder beside the
    // program, with its area depth stream at the 640 x 400 this benchmark scans at.
    QTemporaryDir deviceDir;
    if (!benchui::devicesAtScanSize(QCoreApplication::applicationDirPath() + QStringLiteral("/devices"),
                                    deviceDir.path(), 0)) {
        std::fprintf(stderr, "cannot copy the simulated scanners\n");
        return 1;
    }
    kx::sim::reset(deviceDir.path().toStdString());
    const std::vector<std::string> known = kx::sim::knownDevices();
    if (std::find(known.begin(), known.end(), kSerial) == known.end()) {
        std::fprintf(stderr, "the default simulated scanner %s is missing\n", kSerial);
        return 1;
    }
    auto camera = std::make_unique<CameraManager>();
    camera->setCameraParamDir(paramDir.path().toStdString(), 0);
    auto manager = std::make_unique<ScanManager>(camera.get());
    DrawTimes draws;
    NaloProjectManager projects;
    if (!projects.newProject(projectDir.path(), QStringLiteral("bench"))) {
        std::fprintf(stderr, "no project\n");
        return 1;
    }
    manager->setProjectManagers(&projects, nullptr, [] { return 0; });
    auto counter = std::make_shared<EngineCounter>();
    if (auto scan = manager->getScan()) {
        scan->addObserver(counter);
    }

    auto frame = std::make_unique<NaloFrame>(nullptr, NaloFrameServices());
    frame->resize(1280, 800);
    frame->show();
    waitMs(300);
    if (!frame->isVisible()) {
        std::fprintf(stderr, "no window (run under xvfb-run)\n");
        return 1;
    }
    frame->setWorkMode(NaloFrame::WORK_MODE_SCAN);
    manager->initScanManager(frame.get());
    manager->setRenderProbe([&draws](long long us) { draws.add(us); });

    QElapsedTimer wait;
    wait.start();
    while (camera->getConnectedSerial(0) != kSerial && wait.elapsed() < 20000) {
        waitMs(20);
    }
    if (camera->getConnectedSerial(0) != kSerial) {
        std::fprintf(stderr, "scanner not connected\n");
        return 1;
    }
    manager->scannerConnect();
    if (camera->startStream(0, false, true, true, -10.0f, 0, 640, 400) != 0 || !camera->setScanMode(0, false)) {
        std::fprintf(stderr, "stream not started\n");
        return 1;
    }

    benchui::StallProbe probe;
    const auto sample = [&] {
        return Sample{counter->records.load(), draws.records.load(), draws.totalUs.load()};
    };
    const auto phase = [&](const char* name, int seconds) {
        draws.longestUs.store(0);
        probe.start();
        const Sample a = sample();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            frame->mainView()->requestRedraw();
            waitMs(20);
        }
        report(name, t.elapsed() / 1000.0, a, sample(), draws.longestUs.load(), probe.longestMs);
    };

    std::printf("bench_scanrecords: 640 x 400 at 15 fps, preview %d s, scanning %d s\n", previewSeconds, scanSeconds);
    manager->switchState(0);
    phase("preview", previewSeconds);
    if (!manager->switchState(1)) {
        std::fprintf(stderr, "scan not started\n");
        return 1;
    }
    phase("scanning", scanSeconds);
    manager->switchState(2);

    manager.reset();
    camera.reset();
    frame.reset();
    projects.closeProject();
    kx::sim::reset(emptyDir.path().toStdString());
    return 0;
}
