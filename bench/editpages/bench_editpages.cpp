// Fusion and meshing of a recorded synthetic scan through the edit pages,
// as a user runs them: the fusion page's apply button, then the meshing
// page's at the level the fused cloud recommends, each behind its progress
// dialog with the operation on a worker. The same fusion and meshing run
// straight on a scan document of another copy of the scan give the
// documents' own time.
//
// Prints, one figure a line: the recording, the documents' own times (and
// how often their own progress readings moved), the pages' times, what the
// pages add (also the part that does not depend on the engine's run-to-run
// spread: the task's start delay and the time from the document's new data
// to the click's return), the GUI thread's longest stall while the pages run
// (largest gap between the ticks of a 10 ms timer), the longest time the
// progress bar stood still while its dialog was up (sampled every 100 ms),
// the pages' reactions to the new data, and the total. Asserts no time; the
// exit code is not 0 only when an operation failed or the scan could not be
// made.
//
// The scan (N frames of the simulated colour scanner at W x W*5/8, recorded
// by the scan engine into a project) is made once per build directory,
// beside the program, and copied for each run. It needs no scanner; run it
// from a Release build under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
// With NALOSCAN_STALL_LOG=<ms> the events behind every longer stall are
// named on stderr.
// Usage: bench_editpages [frames=300] [width=640] [pitch=0.5] [rounds=1]

#include "../support/BenchProgram.h"
#include "../support/BenchUi.h"
#include "ScanProjectFixture.h"
#include "SyntheticScanRecorder.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "FusionRules.h"
#include "IScan.h"
#include "MeshingPage.h"
#include "MeshingRules.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NlDefaultButton.h"
#include "PointCloudFusionPage.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"
#include "SwitchButton.h"
#include "SyntheticScan.h"
#include "UtilProcessStart.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectName = "editbench";
constexpr const char* kSubProjectName = "scan 1";
// The fixture's path: 0.8 degrees a frame, a steady hand.
constexpr double kFrameRate = 25.0;

struct Settings
{
    int frames = 300;
    int width = 640;
    int height = 400;
    double pitch = 0.5;
    int rounds = 1;
};

using benchui::secondsSince;

std::string templateFolder(const Settings& s)
{
    return scanfixture::programFolder() + "/editbench-" + std::to_string(s.frames) + "x" + std::to_string(s.width) +
           "-v1";
}

// Records the scan into a new project in folder: the engine registers the
// frames (step 1); fusion and meshing are left to the runs.
bool generate(const Settings& s, const std::string& folder, std::string& why)
{
    scanfixture::configureEngine();
    sim::SyntheticScan::Options options;
    options.depthWidth = s.width;
    options.depthHeight = s.height;
    options.colourWidth = s.width;
    options.colourHeight = s.height;
    options.frameCount = s.frames;
    options.frameRate = kFrameRate;
    options.render.infrared = false;
    options.orbit.angularSpeed = 20.0;
    options.orbit.jitterPosition = 0.2;
    options.orbit.jitterRotation = 0.1;
    options.scene.detail = 0.15;
    sim::SyntheticScan synthetic(options);
    synthetic.setThreadCount(4);
    std::string paramFolder;
    std::shared_ptr<nl::NaloProject> project;
    if (!scanfixture::createTemplateProject(folder, synthetic.rig(), kProjectName, paramFolder, project, why)) {
        return false;
    }
    std::shared_ptr<nl::ScanSubProject> sub;
    int code = project->createScanSubProject(kSubProjectName, nullptr, sub);
    if (code != 0 || !sub || (code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }
    const std::string depthScale = scanfixture::number(synthetic.rig().depthScale);
    const scanfixture::ParamMap device = scanfixture::deviceProperties(paramFolder, depthScale, s.width, s.height);
    std::shared_ptr<nl::IScan> scan =
        scanfixture::startScanEngine(device, project->directory() + "/data", sub->guid(), why);
    if (!scan) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!scanfixture::recordFrames(*scan, synthetic, s.frames, kFrameRate, why)) {
        scan->exitScan();
        return false;
    }
    scanfixture::ParamMap params;
    scan->getScanParams(params);
    const int registered = std::atoi(params["frame_count"].c_str());
    scan->exitScan();
    scan.reset();
    std::printf("recording: %d frames handed to the engine in %.1f s, %d registered\n", s.frames,
                secondsSince(start), registered);
    if (registered < s.frames / 2) {
        why = "the engine registered only " + std::to_string(registered) + " frames";
        return false;
    }

    sub->setScanStep(1);
    sub->setProperty(nl::PropertyId::SourceType, "1");
    sub->setProperty(nl::PropertyId::VfCount, std::to_string(registered));
    scanfixture::setScannerProperties(*sub, depthScale);
    for (int id : {nl::PropertyId::DepthWidth, nl::PropertyId::IrWidth, nl::PropertyId::ColorWidth}) {
        sub->setProperty(id, std::to_string(s.width));
    }
    for (int id : {nl::PropertyId::DepthHeight, nl::PropertyId::IrHeight, nl::PropertyId::ColorHeight}) {
        sub->setProperty(id, std::to_string(s.height));
    }
    if ((code = project->save()) != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    if (!fs::exists(sub->directory() + "/cache")) {
        why = "the scan left no frame cache";
        return false;
    }
    std::ofstream info(folder + "/frames.txt");
    info << registered << "\n";
    return static_cast<bool>(info);
}

// A fresh copy of the scan opened by manager, its document current.
ScanDocument* openCopy(const Settings& s, const std::string& folder, NaloProjectManager& manager, std::string& why)
{
    std::shared_ptr<nl::NaloProject> project;
    std::string rootFile;
    if (!scanfixture::copyTemplateProject(templateFolder(s), folder, kProjectName, project, rootFile, why)) {
        return nullptr;
    }
    project.reset();
    if (!manager.openProject(QString::fromStdString(rootFile))) {
        why = "cannot open " + rootFile;
        return nullptr;
    }
    const std::shared_ptr<nl::ProjectNode> node = manager.nodeList().value(0);
    if (!node || !manager.loadDocument(node)) {
        why = "cannot load the scan";
        return nullptr;
    }
    manager.setCurrentNode(node);
    auto* document = dynamic_cast<ScanDocument*>(manager.currentDocument());
    if (document == nullptr) {
        why = "the current document is no scan";
    }
    return document;
}

void registerManager(NaloProjectManager& manager)
{
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
}

// The level as the meshing page's control holds it (one decimal).
double oneDecimal(double level)
{
    return std::round(level * 10.0) / 10.0;
}

// What the document's own progress readings did while an operation ran
// (read every 100 ms from a thread of their own): the moves and the longest
// time they stood still.
class ReadingSampler
{
public:
    explicit ReadingSampler(std::function<int()> reading)
        : m_thread([this, reading] {
              const auto start = std::chrono::steady_clock::now();
              auto changed = start;
              int last = reading();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  const int value = reading();
                  const auto now = std::chrono::steady_clock::now();
                  if (value != last) {
                      longestStill = std::max(longestStill, std::chrono::duration<double>(now - changed).count());
                      changed = now;
                      last = value;
                      ++moves;
                  }
              }
              longestStill = std::max(
                  longestStill, std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count());
          })
    {
    }
    // Stops the sampling; the figures are final afterwards.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    ~ReadingSampler() { stop(); }

    int moves = 0;
    double longestStill = 0.0;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct DirectRun
{
    bool ok = false;
    double fuse = 0.0;
    double mesh = 0.0;
    double saves = 0.0;
    double level = 0.0;
    int points = 0;
    int triangles = 0;
    int fuseMoves = 0;
    double fuseStill = 0.0;
    int meshMoves = 0;
    double meshStill = 0.0;
};

// A copy of the scan opened by manager, registered as the application's
// working project manager; null (said on stderr, nothing registered) when
// it cannot be opened.
ScanDocument* openRegistered(const Settings& s, const std::string& folder, NaloProjectManager& manager)
{
    registerManager(manager);
    std::string why;
    ScanDocument* document = openCopy(s, folder, manager, why);
    if (document == nullptr) {
        std::fprintf(stderr, "bench_editpages: %s\n", why.c_str());
        appctx::clearManagers();
    }
    return document;
}

// The fusion and the meshing called straight on the document (GUI thread,
// no dialog), then the two saves the pages make.
DirectRun runDirect(const Settings& s, const std::string& folder)
{
    DirectRun run;
    NaloProjectManager manager;
    ScanDocument* document = openRegistered(s, folder, manager);
    if (document == nullptr) {
        return run;
    }
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();
    const float clip = fusionrules::fusionClipMarkSize(document->scanMode(), fusionrules::clipMarkSize(false, 5.0));
    ReadingSampler fuseReadings([document] { return document->fuseProgress(); });
    auto start = std::chrono::steady_clock::now();
    const bool fused = document->fusePointCloud(s.pitch, false, fusionrules::kFineFusion, clip,
                                                algo.extractCredibleRatio, algo.extractPointFrameCount,
                                                algo.extractIsolation, false);
    run.fuse = secondsSince(start);
    fuseReadings.stop();
    run.fuseMoves = fuseReadings.moves;
    run.fuseStill = fuseReadings.longestStill;
    start = std::chrono::steady_clock::now();
    manager.saveProject();
    run.saves = secondsSince(start);
    double level = 0.0;
    double maxLevel = 0.0;
    document->meshingLevel(level, maxLevel);
    run.level = oneDecimal(level);
    NaloDocument::resetPostProcessProgress();
    ReadingSampler meshReadings([] { return NaloDocument::postProcessProgress(); });
    start = std::chrono::steady_clock::now();
    const int meshed = fused ? document->meshing(static_cast<float>(run.level), false,
                                                 meshingrules::holeAreaRatio(meshingrules::kDefaultRatio))
                             : -1;
    run.mesh = secondsSince(start);
    meshReadings.stop();
    run.meshMoves = meshReadings.moves;
    run.meshStill = meshReadings.longestStill;
    start = std::chrono::steady_clock::now();
    manager.saveProject();
    run.saves += secondsSince(start);
    run.ok = fused && meshed == 0 && document->hasTriMesh();
    run.points = document->pointCount();
    run.triangles = document->triangleCount();
    manager.closeProject();
    appctx::clearManagers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

// The GUI thread's ticks every 10 ms: the largest gap, where it fell, and
// how many gaps passed 100 ms.
class TickProbe : public QObject
{
public:
    TickProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start(const char* phase)
    {
        m_phase = phase;
        longestMs = 0;
        longestAt = 0;
        over100 = 0;
        m_since.start();
        m_last.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    qint64 longestMs = 0;
    qint64 longestAt = 0; // ms after start, at the gap's end
    int over100 = 0;

private:
    void tick()
    {
        const qint64 gap = m_last.restart();
        if (gap > longestMs) {
            longestMs = gap;
            longestAt = m_since.elapsed();
        }
        if (gap > 100) {
            ++over100;
            std::fprintf(stderr, "  [%s] GUI thread gap of %lld ms ending %.2f s after the click\n", m_phase,
                         static_cast<long long>(gap), m_since.elapsed() / 1000.0);
        }
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_last;
    const char* m_phase = "";
};

// Samples a page's progress dialog every 100 ms: when it was up, and the
// longest time its value stood still while it was up.
class BarProbe : public QObject
{
public:
    BarProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { sample(); });
    }
    void start(QWidget* page)
    {
        m_page = page;
        m_f = Figures();
        m_up = false;
        m_value = -1;
        m_since.start();
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        if (m_up) {
            close(m_since.elapsed());
        }
    }

    struct Figures
    {
        qint64 shownAt = -1;  // ms after the click
        qint64 hiddenAt = -1;
        int samples = 0;
        int moves = 0;
        int lastValue = 0;
        int backwards = 0;
        qint64 longestStillMs = 0;
        qint64 longestStillFrom = 0;
        QStringList trace; // "seconds:value" at the dialog's show and at each move
    };
    const Figures& figures() const { return m_f; }

private:
    void close(qint64 now)
    {
        const qint64 still = now - m_changedAt;
        if (still > m_f.longestStillMs) {
            m_f.longestStillMs = still;
            m_f.longestStillFrom = m_changedAt;
        }
        m_f.hiddenAt = now;
        m_up = false;
    }
    void sample()
    {
        const qint64 now = m_since.elapsed();
        auto* dialog = m_page != nullptr ? m_page->findChild<CommonProcessDialog*>() : nullptr;
        const bool up = dialog != nullptr && dialog->isVisible();
        if (!up) {
            if (m_up) {
                close(now);
            }
            return;
        }
        const int value = dialog->getValue();
        ++m_f.samples;
        if (!m_up) {
            m_up = true;
            if (m_f.shownAt < 0) {
                m_f.shownAt = now;
            }
            m_changedAt = now;
            m_value = value;
            m_f.lastValue = value;
            m_f.trace << QStringLiteral("%1:%2").arg(now / 1000.0, 0, 'f', 1).arg(value);
            return;
        }
        if (value != m_value) {
            const qint64 still = now - m_changedAt;
            if (still > m_f.longestStillMs) {
                m_f.longestStillMs = still;
                m_f.longestStillFrom = m_changedAt;
            }
            if (value < m_value) {
                ++m_f.backwards;
            }
            ++m_f.moves;
            m_f.trace << QStringLiteral("%1:%2").arg(now / 1000.0, 0, 'f', 1).arg(value);
            m_changedAt = now;
            m_value = value;
            m_f.lastValue = value;
        }
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    QWidget* m_page = nullptr;
    Figures m_f;
    bool m_up = false;
    int m_value = -1;
    qint64 m_changedAt = 0;
};

// Restarted at each data change of the pages' document: the time from the
// document's last new data to the click's return is what the page does
// after the document's work (its reactions, the dialog's close, the save).
QElapsedTimer& lastDataChange()
{
    static QElapsedTimer clock;
    return clock;
}

struct PageOp
{
    bool ok = false;
    double seconds = 0.0;
    qint64 stallMs = 0;
    qint64 stallAt = 0;
    int stallsOver100 = 0;
    BarProbe::Figures bar;
    QStringList results;
    int staleReading = 0; // the shared post-processing reading before the click
    qint64 tailMs = -1;   // from the document's last new data to the click's return
};

struct PageRun
{
    bool ok = false;
    PageOp fuse;
    PageOp mesh;
    double level = 0.0;
    int points = 0;
    int triangles = 0;
    qint64 fuseReactionMs = 0; // the longest reaction of the pages to a data change
    qint64 meshReactionMs = 0;
    qint64 fusionPaintMs = 0;
    qint64 meshingPaintMs = 0;
    qint64 levelQueryMs = 0;   // one recommended-level query of the document
};

// Presses the page's apply button (the click returns when the operation
// behind the dialog has ended) with both probes running.
PageOp applyOn(EditPageBase& page, const char* phase)
{
    PageOp op;
    op.staleReading = NaloDocument::postProcessProgress();
    TickProbe ticks;
    BarProbe bar;
    QObject::connect(&page, &EditPageBase::sigDisplayReuslt, &ticks,
                     [&op](QString title, QString text, QString, QString, bool success) {
                         op.results << (success ? QStringLiteral("ok: ") : QStringLiteral("failed: ") + title + ": ") +
                                           text;
                     });
    ticks.start(phase);
    bar.start(&page);
    const auto start = std::chrono::steady_clock::now();
    lastDataChange().invalidate();
    page.applyButton()->click();
    op.seconds = secondsSince(start);
    op.tailMs = lastDataChange().isValid() ? lastDataChange().elapsed() : -1;
    // The result message is queued from the worker.
    QCoreApplication::processEvents();
    ticks.stop();
    bar.stop();
    op.stallMs = ticks.longestMs;
    op.stallAt = ticks.longestAt;
    op.stallsOver100 = ticks.over100;
    op.bar = bar.figures();
    op.ok = op.results.size() == 1 && op.results.front().startsWith(QStringLiteral("ok"));
    return op;
}

PageRun runPages(const Settings& s, const std::string& folder)
{
    PageRun run;
    NaloProjectManager manager;
    ScanDocument* document = openRegistered(s, folder, manager);
    if (document == nullptr) {
        return run;
    }
    // The pages' own reactions to the document's data changes on the GUI
    // thread: the time between a receiver connected before the pages and
    // one connected after them (receivers run in connection order).
    QElapsedTimer reaction;
    qint64 reactionMs = 0;
    QObject guard;
    QObject::connect(document, &NaloDocument::signalDataChanged, &guard, [&reaction](ModelDataType) {
        reaction.start();
        lastDataChange().start();
    });
    {
        PointCloudFusionPage fusion(nullptr, nullptr);
        MeshingPage meshing(nullptr, nullptr);
        QObject::connect(document, &NaloDocument::signalDataChanged, &guard, [&reaction, &reactionMs](ModelDataType) {
            if (reaction.isValid()) {
                reactionMs = std::max(reactionMs, reaction.elapsed());
            }
        });
        // As the edit panel joins them: a fusion brings its recommended level.
        QObject::connect(&fusion, &PointCloudFusionPage::sigApplySuccess, &meshing,
                         &MeshingPage::slotPCFuseApplySuccess);
        fusion.resize(320, 900);
        meshing.resize(320, 720);
        fusion.move(0, 0);
        meshing.move(340, 0);
        fusion.show();
        meshing.show();
        QCoreApplication::processEvents();
        if (fusion.fuseType() != fusionrules::kFineFusion) {
            std::printf("note: the fusion page offers type %d, not the fine fusion\n", fusion.fuseType());
        }
        if (fusion.clearHoleSwitch()->choose() || meshing.fillHolesSwitch()->choose()) {
            std::printf("note: a marker-hole or fill-holes switch is on\n");
        }
        fusion.pitchControl()->setValue(s.pitch);

        run.fuse = applyOn(fusion, "fusion page");
        run.fuseReactionMs = reactionMs;
        reactionMs = 0;
        run.level = meshing.qualityControl()->value();
        if (run.fuse.ok) {
            run.mesh = applyOn(meshing, "meshing page");
        }
        run.meshReactionMs = reactionMs;
        // One full paint of each page, as when its dialog closes.
        QElapsedTimer paint;
        paint.start();
        fusion.repaint();
        run.fusionPaintMs = paint.restart();
        meshing.repaint();
        run.meshingPaintMs = paint.elapsed();
    }
    // What the meshing page asks the document on each data change.
    double level = 0.0;
    double maxLevel = 0.0;
    QElapsedTimer ask;
    ask.start();
    document->meshingLevel(level, maxLevel);
    run.levelQueryMs = ask.elapsed();
    run.ok = run.fuse.ok && run.mesh.ok && document->hasTriMesh();
    run.points = document->pointCount();
    run.triangles = document->triangleCount();
    manager.closeProject();
    appctx::clearManagers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

void printPageOp(const char* name, const PageOp& op)
{
    std::printf("%s through the page: %.2f s (click to return), result: %s\n", name, op.seconds,
                op.results.isEmpty() ? "none" : qPrintable(op.results.join(QStringLiteral(" | "))));
    std::printf("%s: the documents' shared post-processing progress read %d%% before the click\n", name,
                op.staleReading);
    std::printf("%s: from the document's new data to the click's return: %lld ms (the page's tail: its "
                "reactions, the dialog's close, the project save)\n",
                name, static_cast<long long>(op.tailMs));
    std::printf("%s longest GUI-thread stall: %lld ms at %.2f s after the click (goal under 100 ms), "
                "gaps over 100 ms: %d\n",
                name, static_cast<long long>(op.stallMs), op.stallAt / 1000.0, op.stallsOver100);
    const BarProbe::Figures& b = op.bar;
    std::printf("%s progress dialog: up from %.1f s to %.1f s, %d samples, bar moved %d times to %d%%, "
                "longest still %.1f s from %.1f s (goal: a move each second), backwards %d\n",
                name, b.shownAt / 1000.0, b.hiddenAt / 1000.0, b.samples, b.moves, b.lastValue,
                b.longestStillMs / 1000.0, b.longestStillFrom / 1000.0, b.backwards);
    std::printf("%s progress bar values (s:%%): %s\n", name, qPrintable(b.trace.join(QLatin1Char(' '))));
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings s;
    if (argc > 1) {
        s.frames = std::max(10, std::atoi(argv[1]));
    }
    if (argc > 2) {
        s.width = std::max(160, std::atoi(argv[2]) / 8 * 8);
        s.height = s.width * 5 / 8;
    }
    if (argc > 3) {
        s.pitch = std::max(0.1, std::atof(argv[3]));
    }
    if (argc > 4) {
        s.rounds = std::max(1, std::atoi(argv[4]));
    }

    // A per-user folder of its own: nothing of the user's is touched.
    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();
    std::unique_ptr<benchui::StallProbe> eventLog;
    if (qEnvironmentVariableIntValue("NALOSCAN_STALL_LOG") > 0) {
        eventLog = std::make_unique<benchui::StallProbe>();
        eventLog->start();
    }

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("scan: %d frames at %d x %d, fine fusion at %.2f mm, %d round(s), %d of %d processors usable\n",
                s.frames, s.width, s.height, s.pitch, s.rounds, usable, QThread::idealThreadCount());
    std::string why;
    const bool made = scanfixture::ensureTemplate(
        templateFolder(s), [](const std::string& folder) { return fs::exists(folder + "/frames.txt"); },
        [&s](const std::string& folder, std::string& reason) { return generate(s, folder, reason); }, "editbench",
        why);
    if (!made) {
        std::fprintf(stderr, "bench_editpages: the scan could not be made: %s\n", why.c_str());
        return 1;
    }
    int registered = 0;
    std::ifstream(templateFolder(s) + "/frames.txt") >> registered;
    std::printf("scan: %d registered frames (%s)\n", registered, templateFolder(s).c_str());

    bool allOk = true;
    std::vector<double> added;
    for (int round = 1; round <= s.rounds; ++round) {
        if (s.rounds > 1) {
            std::printf("-- round %d\n", round);
        }
        const std::string base = home.filePath(QStringLiteral("round%1").arg(round)).toStdString();
        const DirectRun direct = runDirect(s, base + "/direct");
        std::printf("document fusion (direct): %.2f s, %d points\n", direct.fuse, direct.ok ? direct.points : 0);
        std::printf("document meshing (direct, level %.1f): %.2f s, %d triangles\n", direct.level, direct.mesh,
                    direct.triangles);
        std::printf("document's own progress readings (direct, every 100 ms): fusion moved %d times, longest still "
                    "%.1f s; meshing moved %d times, longest still %.1f s\n",
                    direct.fuseMoves, direct.fuseStill, direct.meshMoves, direct.meshStill);
        std::printf("document fusion + meshing (direct): %.2f s; the two project saves: %.2f s\n",
                    direct.fuse + direct.mesh, direct.saves);
        if (!direct.ok) {
            std::printf("direct run FAILED\n");
            allOk = false;
            continue;
        }

        const PageRun pages = runPages(s, base + "/pages");
        printPageOp("fusion", pages.fuse);
        std::printf("meshing level shown by the page after the fusion: %.1f (direct run: %.1f)\n", pages.level,
                    direct.level);
        printPageOp("meshing", pages.mesh);
        if (!pages.ok) {
            std::printf("pages run FAILED\n");
            allOk = false;
            continue;
        }
        std::printf("pages' result: %d points, %d triangles\n", pages.points, pages.triangles);
        std::printf("pages' reactions to the new data on the GUI thread: after the fusion %lld ms, after the "
                    "meshing %lld ms; one paint of the fusion page %lld ms, of the meshing page %lld ms\n",
                    static_cast<long long>(pages.fuseReactionMs), static_cast<long long>(pages.meshReactionMs),
                    static_cast<long long>(pages.fusionPaintMs), static_cast<long long>(pages.meshingPaintMs));
        std::printf("one recommended meshing level query of the document (asked by the meshing page on each data "
                    "change, on the GUI thread): %lld ms\n",
                    static_cast<long long>(pages.levelQueryMs));
        const double pageTotal = pages.fuse.seconds + pages.mesh.seconds;
        const double own = direct.fuse + direct.mesh;
        std::printf("time the pages add: fusion %+.2f s, meshing %+.2f s, together %+.2f s (goal under 0.5 s); "
                    "without the project saves %+.2f s\n",
                    pages.fuse.seconds - direct.fuse, pages.mesh.seconds - direct.mesh, pageTotal - own,
                    pageTotal - own - direct.saves);
        std::printf("longest GUI-thread stall through the pages: %lld ms (goal under 100 ms)\n",
                    static_cast<long long>(std::max(pages.fuse.stallMs, pages.mesh.stallMs)));
        std::printf("longest still progress bar: %.1f s (goal: a move each second)\n",
                    std::max(pages.fuse.bar.longestStillMs, pages.mesh.bar.longestStillMs) / 1000.0);
        std::printf("total fusion + meshing through the pages: %.2f s (engine goal 10 s); documents alone: %.2f s\n",
                    pageTotal, own);
        added.push_back(pageTotal - own);
        std::printf("the pages' own share, independent of the engine's run-to-run spread: the task's fixed "
                    "start delay 2 x 0.20 s + tails %.2f s + %.2f s = %.2f s (goal under 0.5 s); without the two "
                    "project saves (as timed in the direct run) %.2f s\n",
                    pages.fuse.tailMs / 1000.0, pages.mesh.tailMs / 1000.0,
                    0.4 + (pages.fuse.tailMs + pages.mesh.tailMs) / 1000.0,
                    0.4 + (pages.fuse.tailMs + pages.mesh.tailMs) / 1000.0 - direct.saves);
    }
    if (eventLog) {
        std::printf("longest event-loop turn (event log probe): %lld ms\n",
                    static_cast<long long>(eventLog->longestMs));
    }
    if (added.size() > 1) {
        std::sort(added.begin(), added.end());
        const std::size_t n = added.size();
        const double median = n % 2 == 1 ? added[n / 2] : (added[n / 2 - 1] + added[n / 2]) / 2.0;
        std::printf("time the pages add, median of %zu rounds: %+.2f s\n", n, median);
    }
    return allOk ? 0 : 1;
}
