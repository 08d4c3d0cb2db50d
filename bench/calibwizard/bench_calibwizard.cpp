// The board page of the calibration window (page 8) in the real window, fed
// the colour frames of the simulated laser scanner in calibration mode at its
// colour stream's rate, as the run model hands them over: a pixmap made on
// the frame thread, delivered queued to the page. The frames are the colour
// camera's view of the board's QR code, rendered once beforehand. A first
// phase of the same length without frames measures what the page costs by
// itself (its scan light sweeps).
//
// Prints the GUI thread's time per frame (the page's frame slot alone, and
// all the GUI thread's work over the phase less that of the phase without
// frames, per frame), the frames that found the one before still waiting for
// the GUI thread (queued), the longest such queue, and the frames never
// handled (dropped). Goal: under 5 ms a frame, none queued.
// Usage: bench_calibwizard [seconds=10] [fps=10] [width=1600] [height=1200]
// Run it from a Release build under xvfb-run.

#include "CalibrationMainPage.h"
#include "CalibrationPageBase.h"
#include "CalibrationScannerModel.h"

#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibSetRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

// Times the GUI thread's work: every event it handles at the outermost
// level, and apart from that the queued calls that reach one receiver.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) { m_clock.start(); }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        ++m_depth;
        const qint64 begin = m_clock.nsecsElapsed();
        const bool result = QApplication::notify(receiver, event);
        const qint64 spent = m_clock.nsecsElapsed() - begin;
        --m_depth;
        busyNs += spent;
        byType[event->type()] += spent;
        if (event->type() == QEvent::MetaCall && receiver == watched) {
            slotNs += spent;
            ++slotCalls;
            longestSlotNs = std::max(longestSlotNs, spent);
        }
        return result;
    }

    void resetCounts()
    {
        byType.clear();
        busyNs = 0;
        slotNs = 0;
        slotCalls = 0;
        longestSlotNs = 0;
    }

    QObject* watched = nullptr;
    std::map<int, qint64> byType;  // event type -> time
    qint64 busyNs = 0;
    qint64 slotNs = 0;
    qint64 slotCalls = 0;
    qint64 longestSlotNs = 0;

private:
    QElapsedTimer m_clock;
    int m_depth = 0;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int argOr(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

// The colour camera's view of the board's QR code 250 mm away, as the
// simulated scanner renders it at that size, turned as the run model turns
// it for display (180 degrees); a few of them, each with its own noise.
std::vector<QImage> colourFrames(int width, int height)
{
    const sim::CalibSetRenderer renderer(sim::scaleCalibScanner(sim::makeType16Scanner(), width, height),
                                         sim::makeSimBoard());
    sim::CalibView view;
    view.inView = true;
    view.boardToLeft = sim::qrBoardPose(renderer.renderer(), 250.0);
    std::vector<QImage> frames;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        sim::CalibColourImage colour;
        renderer.renderColour(view, seed, colour);
        QImage image(width, height, QImage::Format_RGB888);
        if (colour.image.channels != 3 || colour.image.width != width || colour.image.height != height) {
            return {};
        }
        for (int y = 0; y < height; ++y) {
            std::memcpy(image.scanLine(y), colour.image.data.data() + std::size_t(y) * width * 3, std::size_t(width) * 3);
        }
        frames.push_back(image.mirrored(true, true));
    }
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argOr(argc, argv, 1, 10);
    const int fps = argOr(argc, argv, 2, 10);
    const int width = argOr(argc, argv, 3, 1600);
    const int height = argOr(argc, argv, 4, 1200);

    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    }
    TimedApplication app(argc, argv);

    const std::vector<QImage> frames = colourFrames(width, height);
    if (frames.empty()) {
        std::fprintf(stderr, "the colour frames could not be rendered\n");
        return 1;
    }

    auto* window = new CalibrationMainPage(false, nullptr);
    window->initUi();
    window->show();
    // No window manager maximises it under xvfb-run: the screen's area.
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->switchPage(PageBoardQr);
    CalibrationPageBase* page = window->page(PageBoardQr);
    CalibrationScannerModel* model = window->runModel();
    if (!page || !model || window->currentPageId() != PageBoardQr) {
        std::fprintf(stderr, "the board page is not current\n");
        return 1;
    }
    app.watched = page;
    runFor(1000);

    const int phaseMs = seconds * 1000;
    app.resetCounts();
    runFor(phaseMs);
    const qint64 idleBusyNs = app.busyNs;

    std::atomic<long> emitted{0};
    std::atomic<long> handled{0};
    std::atomic<long> queued{0};
    std::atomic<long> longestQueue{0};
    QObject::connect(model, &CalibrationScannerModel::sigReceiveFrameC, &app, [&handled] { ++handled; });
    app.resetCounts();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / fps);
        auto next = std::chrono::steady_clock::now();
        const auto end = next + std::chrono::milliseconds(phaseMs);
        std::size_t index = 0;
        while (next < end) {
            std::this_thread::sleep_until(next);
            next += period;
            const long waiting = emitted.load() - handled.load();
            if (waiting > 0) {
                ++queued;
                longestQueue = std::max(longestQueue.load(), waiting);
            }
            // As the run model hands a frame over: a pixmap of its own.
            const QPixmap pixmap = QPixmap::fromImage(frames[index++ % frames.size()]);
            ++emitted;
            emit model->sigReceiveFrameC(pixmap);
        }
        feeding = false;
    });
    QElapsedTimer phase;
    phase.start();
    while (feeding.load()) {
        runFor(50);
    }
    feeder.join();
    const qint64 feedMs = phase.elapsed();
    // The frames still on their way are handled, or counted as dropped.
    QElapsedTimer drain;
    drain.start();
    while (handled.load() < emitted.load() && drain.elapsed() < 2000) {
        runFor(10);
    }
    const qint64 busyNs = app.busyNs;
    const double idleScaled = double(idleBusyNs) * double(feedMs) / double(phaseMs);
    const long count = std::max(1L, handled.load());

    std::printf("board page, %d x %d colour frames at %d a second for %d s\n", width, height, fps, seconds);
    std::printf("frames sent %ld, handled %ld, dropped %ld\n", emitted.load(), handled.load(),
                emitted.load() - handled.load());
    std::printf("frame slot: %.2f ms a frame (longest %.2f ms, %lld calls)\n",
                double(app.slotNs) / 1e6 / double(std::max<qint64>(1, app.slotCalls)), double(app.longestSlotNs) / 1e6,
                static_cast<long long>(app.slotCalls));
    std::printf("GUI thread: %.2f ms a frame (busy %.1f %% with frames, %.1f %% without)\n",
                (double(busyNs) - idleScaled) / 1e6 / double(count), 100.0 * double(busyNs) / 1e6 / double(feedMs),
                100.0 * double(idleBusyNs) / 1e6 / double(phaseMs));
    std::printf("queued %ld (longest queue %ld)\n", queued.load(), longestQueue.load());
    std::vector<std::pair<qint64, int>> types;
    for (const auto& [type, ns] : app.byType) {
        types.emplace_back(ns, type);
    }
    std::sort(types.rbegin(), types.rend());
    std::printf("GUI thread's time by event type, with frames:");
    for (std::size_t i = 0; i < std::min<std::size_t>(4, types.size()); ++i) {
        std::printf(" %d: %.2f ms a frame;", types[i].second, double(types[i].first) / 1e6 / double(count));
    }
    std::printf("\n");
    const double perFrame = (double(busyNs) - idleScaled) / 1e6 / double(count);
    std::printf("goal under 5 ms a frame, none queued: %s\n", perFrame < 5.0 && queued.load() == 0 ? "met" : "missed");

    std::fflush(stdout);
    // Closing it would ask whether to leave the calibration: it goes at once.
    delete window;
    return 0;
}
