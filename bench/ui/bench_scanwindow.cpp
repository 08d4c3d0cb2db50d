// A scripted scan through the program's real main window: the application
// object as the program makes it, a new project, the live preview, then a
// scan of N frames (default 300) from the simulated scanner at 640 x 400 and
// F frames per second (default 30), started, ended and saved through the
// window's scan actions. Prints the frames the scanner delivered, the frames
// that reached the engine, the frames the live view drew into the 3-D view,
// the frames that did not reach the engine and the longest stall of the GUI
// thread, for the preview and the scan. The engine posts a drop notice at
// the first frame it drops (then at most once a second): no notice means it
// dropped none, and the frames that did not reach it were the ones it sets
// aside when the scan starts and the ones still on their way at the count. Runs in a fresh per-user folder of its own; run it from a
// Release build under xvfb-run.
// Usage: bench_scanwindow [frames=300] [fps=30]

#include "../support/BenchUi.h"
#include "BuildInfo.h"
#include "CameraManager.h"
#include "KxSim.h"
#include "MainActionIds.h"
#include "NlApplication.h"
#include "NlMainWindow.h"
#include "Scan.h"
#include "ScanManager.h"
#include "ScanObserverBase.h"
#include "ScanStreamObserver.h"
#include "ScreenScale.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kDropNotice = 0x10004;

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() or ms have passed; true when done.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        waitMs(10);
    }
    return true;
}

struct ScannerCounter : ScanStreamObserver
{
    void onFrame(std::vector<FramePtr> depthFrames, FramePtr) override { frames += static_cast<long>(depthFrames.size()); }
    void onFrame(FramePtr, FramePtr) override { ++frames; }
    std::atomic<long> frames{0};
};

struct EngineCounter : nl::ScanObserverBase
{
    void onRenderData(const nl::ScanRenderData&) override { ++records; }
    std::atomic<long> records{0};
};


struct Counts
{
    long scanner = 0;
    long engine = 0;
    long drawn = 0;
    long dropNotices = 0;
};

void report(const char* phase, double seconds, const Counts& a, const Counts& b, qint64 stallMs, bool scanning)
{
    const long scanner = b.scanner - a.scanner;
    const long engine = b.engine - a.engine;
    const long drawn = b.drawn - a.drawn;
    std::printf("%-9s %6.1f s  scanner %4ld frames (%5.1f/s)  reaching the engine %4ld (%5.1f/s)  "
                "drawn in the 3-D view %4ld (%5.1f/s)  not reaching it %s (engine drop notices %ld)  "
                "longest GUI stall %lld ms\n",
                phase, seconds, scanner, scanner / seconds, engine, engine / seconds, drawn, drawn / seconds,
                scanning ? std::to_string(std::max(0L, scanner - engine)).c_str() : "-",
                b.dropNotices - a.dropNotices, static_cast<long long>(stallMs));
}

} // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long frames = argc > 1 ? std::max(10L, std::atol(argv[1])) : 300;
    const double fps = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 30.0;

    // A per-user folder of its own: no running program is met, nothing of
    // the user's is touched, no version request leaves the machine.
    QTemporaryDir home;
    benchui::useOwnUserFolders(home, QString::fromLatin1(nl::kApplicationName),
                               R"({"common": {"naloServerLink": "https://127.0.0.1:9/", "choosePrjSavePath": false},)"
                               R"( "log": {"level": 2}})");

    QCoreApplication::setApplicationName(QString::fromLatin1(nl::kApplicationName));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    ScreenScale::applyScaleFactor();
    NlApplication app(argc, argv);
    const QString devices = home.filePath(QStringLiteral("devices"));
    if (!benchui::devicesAtScanSize(QCoreApplication::applicationDirPath() + QStringLiteral("/devices"), devices, fps)) {
        std::fprintf(stderr, "bench_scanwindow: the simulated scanners beside the program did not copy\n");
        return 1;
    }
    kx::sim::reset(devices.toStdString());
    if (!app.showMainWindow()) {
        std::fprintf(stderr, "bench_scanwindow: the program did not start\n");
        return 1;
    }
    CameraManager* cameras = app.cameraManager();
    // The folder the scanner's camera parameters are fetched into on
    // connect. The program sets none yet (without it the engine has no
    // camera parameters and makes nothing of the frames); given here before
    // the first connect.
    const QString cameraParams = home.filePath(QStringLiteral("cameraparam"));
    cameras->setCameraParamDir(cameraParams.toStdString(), 0);
    std::printf("note: camera parameter folder given by the bench: %s\n", qPrintable(cameraParams));
    ScanManager* scan = app.scanManager();
    auto scanner = std::make_shared<ScannerCounter>();
    cameras->addFrameObserver(scanner);
    auto engine = std::make_shared<EngineCounter>();
    if (auto s = scan->getScan()) {
        s->addObserver(engine);
    }
    std::atomic<long> drawn{0};
    long dropNotices = 0;
    QObject::connect(scan, &ScanManager::sigScanStatusMessage, &app, [&dropNotices](int, int value) {
        if (value == kDropNotice) {
            ++dropNotices;
        }
    });
    const auto counts = [&] { return Counts{scanner->frames.load(), engine->records.load(), drawn.load(), dropNotices}; };

    NlMainWindow* window = NlMainWindow::instance();
    // A new project as the start page makes one, before the scanner has
    // connected: the panel starts the stream only for a scanner that
    // connects in the scan mode (one that connected on the start page gets
    // a preview without a stream).
    const QString projects = home.filePath(QStringLiteral("projects"));
    QDir().mkpath(projects);
    if (!window->newDocument(QStringLiteral("bench"), projects + QStringLiteral("/bench"))) {
        std::fprintf(stderr, "bench_scanwindow: no new project\n");
        return 1;
    }
    if (cameras->isConnected(0)) {
        std::printf("note: the scanner connected before the project was made: the preview may have no stream\n");
    }
    if (!waitFor([&] { return cameras->isConnected(0); }, 60000)) {
        std::fprintf(stderr, "bench_scanwindow: the simulated scanner did not connect within 60 s\n");
        return 1;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("StartPageWidget")) {
            top->hide();
        }
    }
    window->showMaximized();
    if (!waitFor([&] { return window->isVisible(); }, 10000)) {
        std::fprintf(stderr, "bench_scanwindow: the main window did not show\n");
        return 1;
    }
    // The scan panel starts the preview when the scan mode opens with a
    // scanner; a window that does not is driven by the preview action.
    const auto inState = [scan](int state) { return [scan, state] { return scan->currentState() == state; }; };
    if (!waitFor(inState(ScanManager::kStatePreview), 20000)) {
        std::printf("note: the window did not start the preview by itself; action 800 triggered\n");
        if (QAction* a = window->action(nlaction::ACTION_SCAN_PREVIEW)) {
            a->trigger();
        }
        if (!waitFor(inState(ScanManager::kStatePreview), 10000)) {
            std::fprintf(stderr, "bench_scanwindow: no preview (state %d)\n", scan->currentState());
            return 1;
        }
    }
    // The stream runs once the panel's settings are pushed.
    if (!waitFor([&] { return scanner->frames.load() > 0; }, 20000)) {
        std::fprintf(stderr, "bench_scanwindow: the preview runs without a stream (no frame from the scanner "
                             "within 20 s; see \"resume scanner Stream failed\" in the log)\n");
        return 1;
    }
    // The live view's relay exists once the panel has set the scan up.
    scan->setRenderProbe([&drawn](long long) { ++drawn; });
    std::printf("bench_scanwindow: %ld frames at 640 x 400, simulated scanner at %.0f frames/s "
                "(the machine may be loaded: figures are of this run)\n", frames, fps);

    // The scan at 640 x 400: the area scan's depth stream of the copied
    // descriptions and its tracking size (the parameters of a series that
    // scans at 640 x 400), chosen before the preview is measured, as a user
    // picks the pattern and looks at its preview before scanning.
    if (!cameras->setScanMode(0, false)) {
        std::fprintf(stderr, "bench_scanwindow: the area scan was not taken\n");
        return 1;
    }
    scan->setScanParam(QStringLiteral("scan_pattern"), QStringLiteral("0"), 0x40000, 0);
    scan->setScanParam(QStringLiteral("scan_accuracy"), QStringLiteral("1"), 0x40000, 0);
    // The preview is measured once the area clouds show: half a second of
    // them drawn after the switch.
    waitMs(500);
    const long drawnAtSwitch = drawn.load();
    if (!waitFor([&] { return drawn.load() >= drawnAtSwitch + static_cast<long>(fps / 2); }, 20000)) {
        std::printf("note: the area preview drew %ld frames in 20 s\n", drawn.load() - drawnAtSwitch);
    }

    benchui::StallProbe probe;
    probe.start();
    Counts a = counts();
    QElapsedTimer t;
    t.start();
    waitMs(3000);
    report("preview", t.elapsed() / 1000.0, a, counts(), probe.longestMs, false);

    QAction* start = window->action(nlaction::ACTION_SCAN_START);
    if (start != nullptr) {
        start->trigger();
    }
    if (!waitFor(inState(ScanManager::kStateScanning), 10000)) {
        std::fprintf(stderr, "bench_scanwindow: action 801 did not start the scan (state %d)\n", scan->currentState());
        return 1;
    }
    probe.start();
    a = counts();
    t.restart();
    const long until = a.scanner + frames;
    waitFor([&] { return scanner->frames.load() >= until; }, static_cast<int>(frames / fps * 4000) + 20000);
    waitMs(500);  // the engine's tail
    report("scanning", t.elapsed() / 1000.0, a, counts(), probe.longestMs, true);

    QAction* end = window->action(nlaction::ACTION_SCAN_END);
    if (end != nullptr) {
        end->trigger();
    }
    // The finish saves and hands back to the idle state.
    if (!waitFor([scan] { return scan->currentState() != ScanManager::kStateScanning; }, 30000)) {
        std::printf("note: action 802 did not end the scan (state %d); ended through the scan manager\n",
                    scan->currentState());
        scan->switchState(2);
    }
    cameras->removeFrameObserver(scanner);
    return 0;
}
