// Live tracking through the scan facade along the simulated scanner's
// hand-held path (the simulator's default orbit: 30 degrees per second
// around the object, tremor 0.8 mm and 0.3 degrees) at 1x, 2x and 4x its
// turning speed, 640 x 400 depth and colour at 20 frames per second.
//
// paced:     synthetic frames handed to the facade one at a time, each once
//            the engine took the one before; the frames carry the time
//            stamps of a 20 fps stream. Shows what tracking does.
// real time: the simulated scanner streams through the device layer into
//            the facade as a scanner does; frames the engine is too slow
//            for are dropped on the way. Shows what a user gets.
//
// Prints per run the frames handed over, the frames registered (in the
// scan's frame store after its exit) and their share, and the pose error of
// the registered frames against the simulator's true path (translation in
// mm and rotation in degrees, median and largest; both paths start at the
// first registered frame). A real-time run also tells what became of the
// frames that were not registered: dropped by the device layer, pushed out
// of the facade's input queue because the engine fell behind, refused by
// the hand-over, or taken by tracking and refused (codes 3, 5, 8 ...), and
// how many render updates the scan sent. Before the scan is paused the
// bench waits (at most 3 s) until the frames handed over are registered:
// a pause drops the frames still queued, as it should, but they are not
// frames the engine was too slow for.
//
// busy: the runs are repeated beside that many busy processes (each spins
// on one core): the loaded machine. The last lines compare the paced runs'
// time per frame, loaded against quiet.
//
// Usage: bench_scantrack [frames=300] [runs=both|paced|realtime] [speeds=1,2,4] [busy=0,8]
// TRACKPATH_VERBOSE=1 prints every registered frame's place on the path and
// its pose error.

#include "ScanChain.h"
#include "TrackPath.h"

#include "IScan.h"
#include "Scan.h"

#include "KxSim.h"
#include "UtilProcessStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string makeTempDir(const char* tag)
{
    std::string pattern = std::string("/tmp/bench_scantrack_") + tag + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? std::string(made) : std::string();
}

void removeAll(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// Processes that keep one core busy each until stopped.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

void printRow(const char* mode, double speed, int busy, const trackpath::PathResult& r, const char* extra = "")
{
    const trackpath::Spread mm = trackpath::translationSpread(r);
    const trackpath::Spread deg = trackpath::rotationSpread(r);
    std::printf("%-9s %3.0fx %2d  %5.1f mm %4.2f deg | %3d/%3d  %5.1f%% | %6.2f %7.2f | %6.3f %7.3f | %6.1f s%s\n", mode,
                speed, busy, r.meanStepMm, r.meanStepDeg, r.stored, r.handed,
                r.handed > 0 ? 100.0 * r.stored / r.handed : 0.0, mm.median, mm.max, deg.median, deg.max, r.seconds,
                extra);
    std::fflush(stdout);
}

// The simulated scanner's real-time stream through the device layer.
struct Dropped
{
    int device = 0;          // dropped by the device layer while frames were taken
    nl::Processor::IntakeCounts counts;
    int backlogAtPause = 0;  // frames still waiting when the scan was paused
};

std::string droppedText(const Dropped& d, int stored)
{
    std::ostringstream s;
    const int refused = d.counts.taken - stored;
    s << "  dropped: device " << d.device << ", engine behind " << d.counts.droppedBehind << ", hand-over "
      << d.counts.notHanded << ", refused by tracking " << refused << ", at pause " << d.backlogAtPause
      << "; renders " << d.counts.renders;
    return s.str();
}

bool runRealTime(double speed, int frames, trackpath::PathResult& result, Dropped& dropped, std::string& why)
{
    result = trackpath::PathResult();
    const std::string devices = makeTempDir("devices");
    const std::string params = makeTempDir("param");
    const std::string work = makeTempDir("scan");
    e2e::ScannerConfig config;
    config.width = 640;
    config.height = 400;
    config.fps = 20.0;
    config.detail = 0.5;
    config.angularSpeed = 30.0 * speed;
    config.jitterPosition = 0.8;
    config.jitterRotation = 0.3;
    e2e::SimScanner scanner;
    bool ok = scanner.open(config, devices, params, why);
    const std::string dataFolder = work + "/data";
    std::filesystem::create_directories(dataFolder);
    std::shared_ptr<nl::IScan> scan;
    if (ok) {
        trackpath::ParamMap device = e2e::deviceProperties(scanner, true);
        device["rotate_state"] = "0";  // the simulator's frames are the camera's own images
        scan = nl::createScan();
        ok = scan->initScan(device, [](nl::NotifyUser, std::function<void()> done) {
            if (done)
                done();
        }) == 0;
        const std::int32_t code = ok ? scan->readyScan(dataFolder, trackpath::scanParameters(device, dataFolder, "scan1")) : -1;
        if (code != 0) {
            why = "readyScan failed: " + std::to_string(code);
            ok = false;
        }
    }
    if (ok) {
        e2e::FrameFeeder feeder;
        e2e::Stopwatch watch;
        // The device's streams run from its opening to its closing: its
        // drops are counted while frames were taken, and in all (frames
        // nobody took before the scan and after it).
        const std::uint64_t droppedBefore = kx::sim::droppedFrames(config.serial, 0);
        scan->startScan();
        feeder.start(scanner.manager(), frames,
                     [&scan](nl::FramePtr depth, nl::FramePtr colour) { scan->inputFrame(depth, colour); });
        feeder.wait(frames * 1000);
        feeder.stop();
        const std::uint64_t droppedWhileTaken = kx::sim::droppedFrames(config.serial, 0) - droppedBefore;
        auto* facade = dynamic_cast<nl::Scan*>(scan.get());
        int backlog = 0;
        if (facade) {
            e2e::waitFor([facade] { return facade->intakeBacklog() == 0; }, 3000);
            backlog = facade->intakeBacklog();
        }
        const nl::Processor::IntakeCounts counts = facade ? facade->intakeCounts() : nl::Processor::IntakeCounts();
        scan->stopScan();
        scan->exitScan();
        result.seconds = watch.seconds();
        result.handed = feeder.delivered();
        dropped.device = static_cast<int>(droppedWhileTaken);
        dropped.counts = counts;
        dropped.backlogAtPause = backlog;
        scan.reset();
        // The path the device moved along, from its own time stamps.
        const std::string serial = config.serial;
        ok = trackpath::comparePoses(
            dataFolder + "/scan1/cache",
            [&serial](double seconds, int& index, DIZ::Matrix4x4& pose) {
                std::shared_ptr<const sim::Scene> scene;
                index = static_cast<int>(std::lround(seconds * 20.0));
                return kx::sim::groundTruth(serial, seconds * 1000.0, scene, pose);
            },
            result, why);
        DIZ::Matrix4x4 a;
        DIZ::Matrix4x4 b;
        std::shared_ptr<const sim::Scene> scene;
        int steps = 0;
        for (int i = 1; i < frames; ++i) {
            if (kx::sim::groundTruth(serial, (i - 1) * 50.0, scene, a) && kx::sim::groundTruth(serial, i * 50.0, scene, b)) {
                double mm = 0.0;
                double deg = 0.0;
                trackpath::poseDifference(a, b, mm, deg);
                result.meanStepMm += mm;
                result.meanStepDeg += deg;
                ++steps;
            }
        }
        if (steps > 0) {
            result.meanStepMm /= steps;
            result.meanStepDeg /= steps;
        }
    } else if (scan) {
        scan->exitScan();
    }
    scanner.close();
    for (const std::string& folder : {devices, params, work})
        removeAll(folder);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    const std::string runs = argc > 2 ? argv[2] : "both";
    const auto numbers = [](const char* text) {
        std::vector<double> values;
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ','))
            if (std::atof(item.c_str()) >= 0.0 && !item.empty())
                values.push_back(std::atof(item.c_str()));
        return values;
    };
    std::vector<double> speeds;
    for (double v : numbers(argc > 3 ? argv[3] : "1,2,4"))
        if (v > 0.0)
            speeds.push_back(v);
    const std::vector<double> loads = numbers(argc > 4 ? argv[4] : "0,8");
    nl::setTrackingConfigFolder(NALOSCAN_DATA_DIR "/slam");
    std::printf("live tracking through the scan facade, 640 x 400, 20 fps, %d frames per run\n", frames);
    std::printf("run     speed busy path per frame  | registered      | error mm       | error deg       | time\n");
    std::printf("                                   |                 | median    max  | median    max   |\n");
    // Paced seconds per frame by speed and load.
    std::map<double, std::map<int, double>> pacedSeconds;
    for (double load : loads) {
        const int busy = static_cast<int>(load);
        BusyProcesses busyProcesses(busy);
        for (double speed : speeds) {
            if (runs == "both" || runs == "paced") {
                const std::string work = makeTempDir("paced");
                trackpath::PathOptions options;
                options.speed = speed;
                options.frames = frames;
                trackpath::PathResult result;
                std::string why;
                if (trackpath::runPaced(options, work, result, why)) {
                    printRow("paced", speed, busy, result);
                    if (result.handed > 0)
                        pacedSeconds[speed][busy] = result.seconds / result.handed;
                } else {
                    std::printf("paced     %3.0fx %2d  failed: %s\n", speed, busy, why.c_str());
                }
                removeAll(work);
            }
            if (runs == "both" || runs == "realtime") {
                trackpath::PathResult result;
                Dropped dropped;
                std::string why;
                if (runRealTime(speed, frames, result, dropped, why))
                    printRow("real time", speed, busy, result, droppedText(dropped, result.stored).c_str());
                else
                    std::printf("real time %3.0fx %2d  failed: %s\n", speed, busy, why.c_str());
            }
        }
    }
    for (const auto& bySpeed : pacedSeconds) {
        const auto quiet = bySpeed.second.find(0);
        if (quiet == bySpeed.second.end() || !(quiet->second > 0.0))
            continue;
        for (const auto& byLoad : bySpeed.second)
            if (byLoad.first != 0)
                std::printf("paced %3.0fx: %.1f ms a frame beside %d busy processes, %.1f ms quiet: %.2fx\n",
                            bySpeed.first, 1000.0 * byLoad.second, byLoad.first, 1000.0 * quiet->second,
                            byLoad.second / quiet->second);
    }
    return 0;
}
