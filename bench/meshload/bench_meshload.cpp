// Meshing of a fused scan on a busy machine. A synthetic 640 x 400 orbit scan
// of the built-in scene is fused into the final cloud (not timed), then
// meshed as the scan's mesh step does it (recommended level, Poisson, holes
// filled up to the default ratio): once on an idle machine, once while busy
// processes spin beside it on the same cores. Prints both times and their
// ratio; a fair share of the cores keeps the loaded run within 3 x the idle
// one (exit code 1 otherwise; a loaded run is given up at 6 x). OpenMP
// threads that spin while they wait (OMP_WAIT_POLICY=ACTIVE) fail it.
// Usage: bench_meshload [frames=30] [busy=8] [pitch=0.5]

#include "DIZWrapper.h"
#include "GlobalFusion.h"
#include "ModelProcess.h"
#include "PointCloud.h"
#include "SimFrameSource.h"
#include "ThreadCount.h"
#include "TriMesh.h"
#include "UtilProcessStart.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double kAllowedRatio = 3.0;
constexpr double kStopRatio = 6.0;
constexpr double kFillHoleRatio = 0.05;  // the scan's default

struct MeshRun
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // of the whole process, busy or waiting
    int triangles = 0;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

MeshRun mesh(const DIZ::PointCloud& cloud, double level)
{
    MeshRun run;
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<DIZ::TriMesh> result =
        AS::ModelProcess::ReconstructMesh(cloud, level, kFillHoleRatio, cloud.HasColor(), 0, true);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = processCpuSeconds() - cpuStart;
    run.triangles = result ? result->GetTriangleCount() : 0;
    return run;
}

// Processes that only burn CPU, on the cores this one may use. Each ends by
// itself after lifetime seconds, and with this process.
class BusyProcesses
{
public:
    BusyProcesses(int count, unsigned lifetime)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(lifetime);
                volatile unsigned long spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (pid > 0) {
                m_pids.push_back(pid);
            }
        }
        m_started = int(m_pids.size());
        // Let them take their cores before anything is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    ~BusyProcesses() { stop(); }

    int started() const { return m_started; }

    // Ends them; false when one had already ended (the run outlasted it).
    bool stop()
    {
        bool allAlive = true;
        for (const pid_t pid : m_pids) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                allAlive = false;
                continue;
            }
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        m_pids.clear();
        return allAlive;
    }

private:
    std::vector<pid_t> m_pids;
    int m_started = 0;
};

// The one-minute load average, to tell a busy machine from an idle one.
double loadAverage()
{
    double value = -1.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &value) != 1) {
            value = -1.0;
        }
        std::fclose(f);
    }
    return value;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 8;
    const float pitch = argc > 3 ? float(std::atof(argv[3])) : 0.5f;

    sim::SyntheticScan::Options o;
    o.depthWidth = 640;
    o.depthHeight = 400;
    o.colourWidth = 1280;
    o.colourHeight = 800;
    o.frameCount = frames;
    o.frameRate = 30.0 * frames / 300.0;  // 300 degrees of orbit whatever the count
    auto scan = std::make_shared<sim::SyntheticScan>(o);
    fusetest::SimFrameSource source(scan);
    AS::SLAM::GlobalFusion::Settings settings;
    settings.pitch = pitch;
    AS::SLAM::GlobalFusion fusion(settings);
    DIZ::PointCloud cloud;
    if (!fusion.run(source, cloud)) {
        std::printf("fusion failed: %s\n", fusion.lastError().c_str());
        return 1;
    }
    const double density = AS::SLAM::GlobalFusion::density(cloud);
    const double level = AS::DIZWrapper::CalcMeshReconstructQuality2(cloud, nullptr, density, 5.0, 1.0, 7.0);

    // As many threads as cores this process may use, as on a machine
    // where the program has every core: with more threads than cores the
    // OpenMP runtime cuts its spinning short by itself.
    DIZ::SetThreadCount(std::max(1, usableCores()));
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    std::printf("Meshing a fused scan of %d frames 640x400: %d points, pitch %.2f mm, level %.2f\n", frames,
                cloud.GetPointCount(), pitch, level);
    std::printf("OMP_WAIT_POLICY=%s, %d usable cores, %d threads, %d busy processes beside the loaded run\n",
                policy ? policy : "(unset)", usableCores(), DIZ::GetEffectiveThreadCount(), busy);
    std::fflush(stdout);

    const double idleLoad = loadAverage();
    const MeshRun idle = mesh(cloud, level);
    std::printf("idle    %8.2f s  cpu %8.2f s  %d triangles (load average %.1f before)\n", idle.seconds,
                idle.cpuSeconds, idle.triangles, idleLoad);
    std::fflush(stdout);
    if (idle.triangles == 0) {
        std::printf("meshing failed\n");
        return 1;
    }

    // Long enough for a run many times slower than the idle one.
    const unsigned lifetime = unsigned(std::min(3600.0, std::max(600.0, 2.0 * kStopRatio * idle.seconds)));
    const double loadBefore = loadAverage();
    BusyProcesses load(busy, lifetime);
    // A run that spins can take many times the idle time: give up on it
    // once it is clearly too slow (the busy processes end with this one).
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::duration<double>(kStopRatio * idle.seconds), [&] { return done; })) {
            std::printf("loaded  > %6.2f s  stopped at %.0f x the idle time (%d busy processes)\n",
                        kStopRatio * idle.seconds, kStopRatio, load.started());
            std::printf("ratio   > %6.2f  (at most %.1f: TOO SLOW UNDER LOAD)\n", kStopRatio, kAllowedRatio);
            std::fflush(stdout);
            _exit(1);
        }
    });
    const MeshRun loaded = mesh(cloud, level);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    const bool loadHeld = load.stop();
    const double ratio = loaded.seconds / idle.seconds;
    std::printf("loaded  %8.2f s  cpu %8.2f s  %d triangles (%d busy processes%s; load average %.1f before them)\n",
                loaded.seconds, loaded.cpuSeconds, loaded.triangles, load.started(),
                loadHeld ? "" : ", some ended before the run did", loadBefore);
    std::printf("ratio   %8.2f  (at most %.1f: %s)\n", ratio, kAllowedRatio,
                ratio <= kAllowedRatio ? "ok" : "TOO SLOW UNDER LOAD");
    return ratio <= kAllowedRatio ? 0 : 1;
}
