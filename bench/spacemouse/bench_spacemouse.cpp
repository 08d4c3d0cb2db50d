// The 3-D mouse on a large model: a 2-million-point cloud in a view
// container that stands for the main view, a simulated daemon on a socket of
// the benchmark's own sending 100 motion events a second for 10 s (a turn
// about the vertical axis with some push), read by the daemon session on the
// GUI thread and handed to the navigation layer. Printed: events sent and
// handled, batches, the lag from an event's send to its handling (no
// backlog: it stays near one redraw), and the GUI thread's time in the
// navigation layer per event and per batch (the redraws it asks for run
// later, in paint events, and are not counted).

#include "ASGLWidgetContainer.h"
#include "CNavlibInf.h"
#include "NaloScanModelData.h"
#include "PointCloud.h"
#include "SimulatedSpnavDaemon.h"
#include "SpaceMouseSession.h"
#include "SpnavSource.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPoints = 2000000;
constexpr int kRate = 100;
constexpr int kSeconds = 10;
constexpr int kEvents = kRate * kSeconds;

std::shared_ptr<DIZ::PointCloud> cloud()
{
    auto points = std::make_shared<DIZ::PointCloud>();
    points->Resize(kPoints);
    points->SetHasNormal(true);
    std::mt19937 random(7);
    std::normal_distribution<double> gauss;
    for (int i = 0; i < kPoints; ++i) {
        double x = gauss(random), y = gauss(random), z = gauss(random);
        const double r = std::sqrt(x * x + y * y + z * z) + 1e-12;
        x /= r;
        y /= r;
        z /= r;
        points->SetPointCoord(i, DIZ::Vector3(80 * x + 20, 50 * y, 30 * z + 10));
        points->SetPointNormal(i, DIZ::Vector3(x, y, z));
    }
    return points;
}

// A source that never finds a daemon: the layer's own session stays idle,
// the benchmark's session feeds it.
class NoDaemon : public ISpaceMouseSource
{
public:
    bool open() override { return false; }
    void close() override {}
    int socket() const override { return -1; }
    bool readPending(std::vector<SpaceMouseEvent>&) override { return false; }
    std::string address() const override { return "(none)"; }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string socket = dir.filePath("spnav.sock").toStdString();
    qputenv("SPNAV_SOCKET", QByteArray::fromStdString(socket));

    ASGLWidgetContainer view;
    view.resize(1280, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the view did not show\n");
        return 1;
    }
    const auto drawStart = Clock::now();
    view.drawModel("cloud", std::make_shared<NaloScanModelData>(cloud(), nullptr), false, true,
                   QColor(200, 200, 200), QString());
    view.home();
    for (int i = 0; i < 20; ++i) {
        view.requestRedraw();
        QTest::qWait(20);
    }
    std::printf("model: %d points drawn and homed in %.0f ms\n", kPoints, ms(Clock::now() - drawStart));

    CNavlibInf::setMainViewLookup([&view] { return &view; });
    CNavlibInf* navigation = CNavlibInf::instance();
    navigation->setSourceFactory([] { return std::make_unique<NoDaemon>(); });
    navigation->enableNavigation();

    spnavsim::SimulatedSpnavDaemon daemon(socket);
    if (!daemon.start()) {
        std::fprintf(stderr, "the simulated daemon did not start\n");
        return 1;
    }
    std::vector<std::atomic<std::int64_t>> sentAt(kEvents);
    std::vector<double> lags;
    std::vector<double> perBatch;
    std::vector<double> perEvent;
    lags.reserve(kEvents);
    int handled = 0;
    SpaceMouseSession session(std::make_unique<SpnavSource>());
    session.setEventHandler([&](const std::vector<SpaceMouseEvent>& events) {
        const auto start = Clock::now();
        navigation->handleEvents(events);
        const auto end = Clock::now();
        perBatch.push_back(ms(end - start));
        perEvent.push_back(ms(end - start) / static_cast<double>(events.size()));
        for (std::size_t i = 0; i < events.size() && handled < kEvents; ++i, ++handled) {
            lags.push_back(ms(start.time_since_epoch()) - ms(Clock::duration(sentAt[handled].load())));
        }
    });
    session.start();
    if (!session.isConnected() || !QTest::qWaitFor([&] { return daemon.hasClient(); }, 5000)) {
        std::fprintf(stderr, "no connection to the simulated daemon\n");
        return 1;
    }

    std::atomic<int> sent{0};
    std::thread sender([&] {
        const auto start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / kRate * i));
            sentAt[i] = Clock::now().time_since_epoch().count();
            if (daemon.motion({40, 0, -20}, {0, 150, 10}, 1000 / kRate)) {
                ++sent;
            }
        }
    });
    const auto runStart = Clock::now();
    (void)QTest::qWaitFor([&] { return handled >= kEvents; }, (kSeconds + 10) * 1000);
    const double runMs = ms(Clock::now() - runStart);
    sender.join();
    QTest::qWait(100);

    auto stats = [](std::vector<double> v, const char* what) {
        if (v.empty()) {
            std::printf("%s: none\n", what);
            return;
        }
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v) {
            sum += x;
        }
        std::printf("%s: mean %.3f ms, median %.3f, 99th %.3f, max %.3f (%zu samples)\n", what, sum / v.size(),
                    v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back(), v.size());
    };
    std::printf("events: %d sent, %d handled in %zu batches (%.1f events a batch) over %.0f ms\n", sent.load(),
                handled, perBatch.size(), perBatch.empty() ? 0.0 : handled / static_cast<double>(perBatch.size()),
                runMs);
    stats(lags, "lag from send to handling");
    stats(perEvent, "GUI time per event (navigation layer, no redraw)");
    stats(perBatch, "GUI time per batch (one camera write)");
    std::printf("backlog at the end: %d events\n", sent.load() - handled);

    session.stop();
    navigation->disableNavigation();
    CNavlibInf::setMainViewLookup(nullptr);
    daemon.stop();
    return sent.load() == handled ? 0 : 1;
}
