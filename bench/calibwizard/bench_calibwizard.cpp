// The calibration window's pages under the load of the simulated laser
// scanner in calibration mode, as the run model hands its frames over: each
// a pixmap made on the frame thread, delivered queued to the page.
//
// The board page (page 8) is fed the colour frames at the unit's colour
// stream rate: the colour camera's view of the board's QR code, rendered
// once beforehand. A first phase of the same length without frames
// measures what the page costs by itself (its scan light sweeps). Prints
// the GUI thread's time per frame (the page's frame slot alone, and all the
// GUI thread's work over the phase less that of the phase without frames,
// per frame), the frames that found the one before still waiting for the
// GUI thread (queued), the longest such queue, and the frames never handled
// (dropped). Goal: under 5 ms a frame, none queued.
//
// The capture page (page 7) then runs a calibration of the plan's poses on
// a run model initialised for the laser scanner without a scanner (the
// tips off in its settings file): it is fed, at the unit's rate, the image
// sets of the current step (left and right infrared views of the step's
// pose, rendered beforehand, and the colour view) and a frame check of each
// (mostly on target, now and then off target, too near or without the
// board), and every few seconds the step ends, so that the page moves its
// step bar, height zones and step message on. Prints the GUI thread's time
// per image set (less that of the page without frames), the longest time
// the GUI thread spent on one event (a stall), the longest wait of a set
// for the GUI thread and the process's resident memory over the phase.
// Goal: under 10 ms a set, no stall over 100 ms, memory flat.
//
// Usage: bench_calibwizard [seconds=10] [fps=10] [width=1600] [height=1200]
//                          [captureSeconds=60]
// Run it from a Release build under xvfb-run.

#include "CalibVideoTipSetting.h"
#include "CalibrationMainPage.h"
#include "CalibrationPageBase.h"
#include "CalibrationScannerModel.h"

#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibMarkConfig.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibSetRenderer.h"
#include "FrameCheckResult.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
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
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times the GUI thread's work: every event it handles at the outermost
// level (and the longest of them), and apart from that the queued calls
// that reach one receiver.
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
        if (spent > longestNs) {
            longestNs = spent;
            longestType = event->type();
        }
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
        longestNs = 0;
        longestType = 0;
    }

    QObject* watched = nullptr;
    std::map<int, qint64> byType;  // event type -> time
    qint64 busyNs = 0;
    qint64 slotNs = 0;
    qint64 slotCalls = 0;
    qint64 longestSlotNs = 0;
    qint64 longestNs = 0;
    int longestType = 0;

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

// Runs the event loop while the feeder thread sends, joins it, then lets
// what is still on its way be handled (two seconds at most). Returns how
// long the feeding took, in ms. fed runs right after the join.
qint64 runWhileFed(std::atomic<bool>& feeding, std::thread& feeder, const std::atomic<long>& emitted,
                   const std::atomic<long>& handled, const std::function<void()>& fed = {})
{
    QElapsedTimer phase;
    phase.start();
    while (feeding.load()) {
        runFor(50);
    }
    feeder.join();
    if (fed) {
        fed();
    }
    const qint64 feedMs = phase.elapsed();
    QElapsedTimer drain;
    drain.start();
    while (handled.load() < emitted.load() && drain.elapsed() < 2000) {
        runFor(10);
    }
    return feedMs;
}

int argOr(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's resident memory, kB (0 when /proc does not tell).
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// The GUI thread's event types that took most of its time, per frame.
void printEventTypes(const TimedApplication& app, long frames)
{
    std::vector<std::pair<qint64, int>> types;
    for (const auto& [type, ns] : app.byType) {
        types.emplace_back(ns, type);
    }
    std::sort(types.rbegin(), types.rend());
    std::printf("GUI thread's time by event type, with frames:");
    for (std::size_t i = 0; i < std::min<std::size_t>(4, types.size()); ++i) {
        std::printf(" %d: %.2f ms a frame;", types[i].second, double(types[i].first) / 1e6 / double(frames));
    }
    std::printf("\n");
}

QImage toImage(const sim::GreyImage& grey)
{
    const QImage::Format format = grey.channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    QImage image(grey.width, grey.height, format);
    const std::size_t row = std::size_t(grey.width) * std::size_t(grey.channels);
    for (int y = 0; y < grey.height; ++y) {
        std::memcpy(image.scanLine(y), grey.data.data() + std::size_t(y) * row, row);
    }
    return image;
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
        if (colour.image.channels != 3 || colour.image.width != width || colour.image.height != height) {
            return {};
        }
        frames.push_back(toImage(colour.image).mirrored(true, true));
    }
    return frames;
}

// What the capture page is fed at one step of the calibration plan: the
// left and right infrared views of the step's pose and the colour view,
// turned for display as the run model turns them, and the frame checks the
// run reports for it on target, off target (the marks below their region)
// and too near.
struct StepFrames
{
    QImage left;
    QImage right;
    QImage colour;
    nl::FrameCheckResult onTarget;
    nl::FrameCheckResult offTarget;
    nl::FrameCheckResult tooNear;
};

std::map<int, StepFrames> calibrationFrames(int width, int height)
{
    const sim::CalibSetRenderer sets(sim::scaleCalibScanner(sim::makeType16Scanner(), width, height),
                                     sim::makeSimBoard());
    const sim::CalibRenderer& renderer = sets.renderer();
    std::map<int, StepFrames> frames;
    std::uint64_t seed = 1;
    for (const sim::CalibPoseTarget& step : sim::type16CalibrationSteps()) {
        StepFrames f;
        const DIZ::Matrix4x4 pose = sim::stepBoardPose(renderer, step);
        sim::GreyImage left;
        sim::GreyImage right;
        renderer.renderBoard(sim::CalibCamera::Left, pose, sim::BoardImageSettings{}, seed++, left);
        renderer.renderBoard(sim::CalibCamera::Right, pose, sim::BoardImageSettings{}, seed++, right);
        sim::CalibView view;
        view.inView = true;
        view.boardToLeft = pose;
        sim::CalibColourImage colour;
        sets.renderColour(view, seed++, colour);
        if (left.width != width || right.width != width || colour.image.width != width) {
            return {};
        }
        f.left = toImage(left).mirrored(true, true);
        f.right = toImage(right).mirrored(true, true);
        f.colour = toImage(colour.image).mirrored(true, true);

        // The marks' box in the turned left view: its corners and centre.
        const sim::PoseView seen = sim::viewOfPose(renderer, pose);
        nl::FrameCheckResult& on = f.onTarget;
        on.code = nl::FrameCheckResult::kPassed;
        on.reconSuccess = true;
        on.distance = float(seen.distance);
        on.angleLR = float(seen.angleLR);
        on.angleFB = float(seen.angleFB);
        on.angleRoll = 1.5f;
        on.points = {{seen.minX, seen.minY, 0.0}, {seen.maxX, seen.minY, 0.0}, {seen.maxX, seen.maxY, 0.0},
                     {seen.minX, seen.maxY, 0.0}, {0.5 * (seen.minX + seen.maxX), 0.5 * (seen.minY + seen.maxY), 0.0}};
        f.offTarget = on;
        f.offTarget.code = nl::FrameCheckResult::kOutOfRegion;
        f.offTarget.positionHints = nl::FrameCheckResult::kHintBottom;
        for (auto& p : f.offTarget.points) {
            p[1] += 0.2 * height;
        }
        f.tooNear = on;
        f.tooNear.code = nl::FrameCheckResult::kTooNear;
        f.tooNear.distance = float(seen.distance - 40.0);
        frames[step.index] = f;
    }
    return frames;
}

// Answers the page's questions as a user who wants the scanner calibrated:
// the button of the text given in the modal dialog that shows.
class QuestionHand
{
public:
    explicit QuestionHand(QString answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                return;
            }
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->text() == m_answer) {
                    ++answered;
                    button->click();
                    return;
                }
            }
        });
        m_timer.start();
    }

    int answered = 0;

private:
    QString m_answer;
    QTimer m_timer;
};

// ---- the board page ----

int benchBoardPage(TimedApplication& app, CalibrationMainPage* window, int seconds, int fps, int width, int height)
{
    const std::vector<QImage> frames = colourFrames(width, height);
    if (frames.empty()) {
        std::fprintf(stderr, "the colour frames could not be rendered\n");
        return 1;
    }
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
    QObject context;
    QObject::connect(model, &CalibrationScannerModel::sigReceiveFrameC, &context, [&handled] { ++handled; });
    app.resetCounts();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / fps);
        auto next = Clock::now();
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
    // The frames still on their way are handled, or counted as dropped.
    const qint64 feedMs = runWhileFed(feeding, feeder, emitted, handled);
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
    printEventTypes(app, count);
    const double perFrame = (double(busyNs) - idleScaled) / 1e6 / double(count);
    std::printf("goal under 5 ms a frame, none queued: %s\n", perFrame < 5.0 && queued.load() == 0 ? "met" : "missed");
    std::fflush(stdout);
    return 0;
}

// ---- the capture page ----

// A laser scanner the run model takes without a scanner connected.
constexpr const char* kBenchSerial = "TST20240100570L11";
// How long each step of the calibration is held before it ends.
constexpr int kStepMs = 5000;
// How often the resident memory is read.
constexpr int kMemorySampleMs = 5000;

int benchCapturePage(TimedApplication& app, CalibrationMainPage* window, int seconds, int fps, int width, int height)
{
    std::printf("\nrendering the image sets of the calibration poses ...\n");
    std::fflush(stdout);
    const std::map<int, StepFrames> frames = calibrationFrames(width, height);
    if (frames.empty()) {
        std::fprintf(stderr, "the infrared frames could not be rendered\n");
        return 1;
    }
    CalibrationScannerModel* model = window->runModel();
    model->setConnectedSerial(kBenchSerial);
    if (!model->init()) {
        std::fprintf(stderr, "the run model did not initialise for the laser scanner\n");
        return 1;
    }
    // No tip stops the run: the practice wizard and the step tips stay off.
    writeVideoTipShow(model->getConfigPath(), false);

    // The step the run is at, as the model announces it.
    std::atomic<int> stepIndex{-1};
    QObject context;
    QObject::connect(
        model, &CalibrationScannerModel::sigStepStart, &context,
        [&stepIndex](nl::CalibType, int index, const nl::CalibMarkConfig*) { stepIndex = index; },
        Qt::DirectConnection);
    QuestionHand hand(QStringLiteral("开始标定"));

    window->switchPage(PageCalib);
    CalibrationPageBase* page = window->page(PageCalib);
    if (!page || window->currentPageId() != PageCalib) {
        std::fprintf(stderr, "the capture page is not current\n");
        return 1;
    }
    runFor(1000);
    // The run's first check ends as it does on a drifted unit; the page's
    // question leads to the calibration poses (the crude check of a unit
    // without parameters, to them at once).
    if (model->getCheckType() == nl::CalibTypeCrude) {
        emit model->sigCalibEnd(true, 0.1);
    } else {
        emit model->sigCheckEnd(0.5f, 0.5f, false, true);
    }
    QElapsedTimer wait;
    wait.start();
    while (model->getCheckType() != nl::CalibTypeCalibration && wait.elapsed() < 10000) {
        runFor(50);
    }
    if (model->getCheckType() != nl::CalibTypeCalibration || frames.count(stepIndex.load()) == 0) {
        std::fprintf(stderr, "the capture page did not start the calibration poses (type %d, step %d)\n",
                     model->getCheckType(), stepIndex.load());
        return 1;
    }
    app.watched = page;
    runFor(1000);

    // The page by itself.
    const int idleMs = std::min(seconds, 10) * 1000;
    app.resetCounts();
    runFor(idleMs);
    const qint64 idleBusyNs = app.busyNs;

    // The steps end one after the other, short of the plan's last (whose end
    // would start the computation).
    const int lastIndex = sim::type16CalibrationSteps().back().index;
    int stepsEnded = 0;
    QTimer stepTimer;
    stepTimer.setInterval(kStepMs);
    QObject::connect(&stepTimer, &QTimer::timeout, [&] {
        const nl::CalibMarkConfig* config = model->currentMarkConfig();
        if (!config || config->index == lastIndex || model->getCheckType() != nl::CalibTypeCalibration) {
            return;
        }
        const std::map<int, const nl::CalibMarkConfig*> group = model->getMarkConfigMap(config->step);
        const bool lastOfGroup = !group.empty() && group.rbegin()->first == config->index;
        ++stepsEnded;
        emit model->sigStepEnd(nl::CalibTypeCalibration, config->index, config, lastOfGroup);
    });

    // Each set's wait for the GUI thread: from its hand-over to the end of
    // the handling of its last signal.
    std::mutex sentMutex;
    std::map<long, Clock::time_point> sent;
    std::atomic<long> handled{0};
    double longestWaitMs = 0.0;
    QObject::connect(model, &CalibrationScannerModel::sigFrameInfo, &context, [&](nl::FrameCheckResult result) {
        ++handled;
        std::lock_guard<std::mutex> lock(sentMutex);
        const auto it = sent.find(long(result.value));
        if (it != sent.end()) {
            longestWaitMs = std::max(longestWaitMs, msSince(it->second));
            sent.erase(it);
        }
    });

    std::vector<std::pair<double, long>> memory; // seconds, kB
    std::atomic<long> emitted{0};
    std::atomic<bool> feeding{true};
    app.resetCounts();
    stepTimer.start();
    const Clock::time_point feedStart = Clock::now();
    const int phaseMs = seconds * 1000;
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / fps);
        auto next = Clock::now();
        const auto end = next + std::chrono::milliseconds(phaseMs);
        auto nextSample = next;
        long n = 0;
        while (next < end) {
            std::this_thread::sleep_until(next);
            next += period;
            if (Clock::now() >= nextSample) {
                memory.emplace_back(msSince(feedStart) / 1000.0, residentKb());
                nextSample += std::chrono::milliseconds(kMemorySampleMs);
            }
            const auto it = frames.find(stepIndex.load());
            if (it == frames.end()) {
                continue;
            }
            const StepFrames& f = it->second;
            // Mostly on target; now and then off target, too near or no
            // board at all.
            nl::FrameCheckResult result = f.onTarget;
            switch (n % 20) {
            case 5:
            case 6:
                result = f.offTarget;
                break;
            case 12:
                result = f.tooNear;
                break;
            case 17:
                result = nl::FrameCheckResult{};
                result.code = nl::FrameCheckResult::kNoBoard;
                break;
            default:
                break;
            }
            // The set's number rides in the check's value, which the page
            // does not read.
            result.value = float(n);
            {
                std::lock_guard<std::mutex> lock(sentMutex);
                sent[n] = Clock::now();
            }
            ++n;
            // As the run model hands a set over: pixmaps of its own.
            emit model->sigReceiveFrameL(QPixmap::fromImage(f.left));
            emit model->sigReceiveFrameR(QPixmap::fromImage(f.right));
            emit model->sigReceiveFrameC(QPixmap::fromImage(f.colour));
            emit model->sigFrameInfo(result);
            ++emitted;
        }
        memory.emplace_back(msSince(feedStart) / 1000.0, residentKb());
        feeding = false;
    });
    const qint64 feedMs = runWhileFed(feeding, feeder, emitted, handled, [&] { stepTimer.stop(); });
    const qint64 busyNs = app.busyNs;
    const double idleScaled = double(idleBusyNs) * double(feedMs) / double(idleMs);
    const long count = std::max(1L, handled.load());
    const double perSet = (double(busyNs) - idleScaled) / 1e6 / double(count);
    const double stallMs = double(app.longestNs) / 1e6;

    std::printf("capture page, calibration poses: %d x %d image sets and frame checks at %d a second for %d s, "
                "a step ending every %d s (%d ended)\n",
                width, height, fps, seconds, kStepMs / 1000, stepsEnded);
    std::printf("sets sent %ld, handled %ld, dropped %ld\n", emitted.load(), handled.load(),
                emitted.load() - handled.load());
    std::printf("page slots: %.2f ms a set (longest call %.2f ms)\n", double(app.slotNs) / 1e6 / double(count),
                double(app.longestSlotNs) / 1e6);
    std::printf("GUI thread: %.2f ms a set (busy %.1f %% with sets, %.1f %% without)\n", perSet,
                100.0 * double(busyNs) / 1e6 / double(feedMs), 100.0 * double(idleBusyNs) / 1e6 / double(idleMs));
    std::printf("longest stall: %.1f ms on one event (type %d); longest wait of a set: %.1f ms\n", stallMs,
                app.longestType, longestWaitMs);
    printEventTypes(app, count);
    // Flat: after the first samples (caches and pools filling) the memory
    // grows by less than a tenth and less than 30 MB.
    long first = 0;
    long last = 0;
    long most = 0;
    std::printf("resident memory, MB:");
    for (const auto& [at, kb] : memory) {
        std::printf(" %.0f s %.1f;", at, double(kb) / 1024.0);
        if (at >= 10.0 && first == 0) {
            first = kb;
        }
        last = kb;
        most = std::max(most, kb);
    }
    std::printf("\n");
    if (first == 0) {
        first = memory.empty() ? 0 : memory.front().second;
    }
    const long growth = last - first;
    const bool flat = growth < 30 * 1024 && double(growth) < 0.1 * double(first);
    std::printf("memory from 10 s on: %.1f MB -> %.1f MB (most %.1f MB): %s\n", double(first) / 1024.0,
                double(last) / 1024.0, double(most) / 1024.0, flat ? "flat" : "grows");
    std::printf("goal under 10 ms a set, no stall over 100 ms, memory flat: %s\n",
                perSet < 10.0 && stallMs <= 100.0 && flat ? "met" : "missed");
    std::fflush(stdout);
    model->setCheckType(nl::CalibTypeNone, false);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argOr(argc, argv, 1, 10);
    const int fps = argOr(argc, argv, 2, 10);
    const int width = argOr(argc, argv, 3, 1600);
    const int height = argOr(argc, argv, 4, 1200);
    const int captureSeconds = argOr(argc, argv, 5, 60);

    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    }
    TimedApplication app(argc, argv);

    auto* window = new CalibrationMainPage(false, nullptr);
    window->initUi();
    window->show();
    // No window manager maximises it under xvfb-run: the screen's area.
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());

    int result = benchBoardPage(app, window, seconds, fps, width, height);
    if (result == 0) {
        result = benchCapturePage(app, window, captureSeconds, fps, width, height);
    }
    // Closing it would ask whether to leave the calibration: it goes at once.
    delete window;
    return result;
}
