// Renders the built-in scene refined to about 500,000 triangles along an
// orbit and prints frames per second: depth 640 x 400 with colour
// 1280 x 800, then the same with the infrared images, for one thread and
// for all threads.
//
//   bench_simscene [triangles] [frames] [only this thread count]

#include "CameraRig.h"
#include "Renderer.h"
#include "Scene.h"
#include "ThreadCount.h"
#include "Trajectory.h"
#include "UtilProcessStart.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Returns frames per wall-clock second and sets cpuMs to the processor time per frame in
// milliseconds. One frame is rendered before the clocks start, into the same frame object that the
// timed loop reuses.
double framesPerSecond(sim::Renderer& renderer, const sim::CameraRig& rig, const sim::Trajectory& path,
                       const sim::RenderSettings& settings, int frames, double& cpuMs)
{
    sim::Frame frame;
    renderer.render(rig, path.poseAt(0.0), settings, frame);  // warm-up: buffers sized
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // The settings are copied so that each frame gets its own seed. Seeds start at 1 in every
        // call, so frame i has the same seed and pose whatever the thread count.
        sim::RenderSettings s = settings;
        s.seed = std::uint64_t(i + 1);
        // Poses advance by 1/30 per frame, so frame 60 is taken at 2.0 on the path.
        renderer.render(rig, path.poseAt(i / 30.0), s, frame);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / frames;
    return frames / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // OpenMP runtimes read their wait policy when they start, so this comes before any parallel
    // work.
    util::restartWithPassiveOpenMpWait(argc, argv);
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 500000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 120;
    const int onlyThreads = argc > 3 ? std::atoi(argv[3]) : 0;

    sim::Scene::BuiltInOptions options;
    // The options are still at their defaults here; this first scene serves only to count its
    // triangles.
    const int base = sim::Scene::makeBuiltIn(options)->mesh().GetTriangleCount();
    // Splitting every edge into k parts gives k * k triangles, hence the square root: from a base
    // of 5000, a wish for 500000 gives a detail of 10. The count reached is approximate, so the
    // real one is printed.
    options.detail = std::sqrt(double(wanted) / base);
    auto t0 = std::chrono::steady_clock::now();
    auto scene = sim::Scene::makeBuiltIn(options);
    const double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("scene: %d triangles, %d vertices, %zu markers (built in %.0f ms)\n",
                scene->mesh().GetTriangleCount(), scene->mesh().GetVertexCount(), scene->markers().size(), buildMs);

    const sim::CameraRig rig = sim::CameraRig::makeDefault(640, 400, 1280, 800);
    const sim::Trajectory path;
    sim::Renderer renderer(scene);

    struct Case
    {
        const char* name;
        bool infrared;
    } cases[] = {{"depth 640x400 + colour 1280x800", false},
                 {"depth + infrared 640x400 + colour 1280x800", true}};
    const int all = DIZ::GetEffectiveThreadCount();
    for (const Case& c : cases) {
        sim::RenderSettings s;
        s.depth = true;
        s.infrared = c.infrared;
        s.colour = true;
        for (int threads : {1, all}) {
            // The third argument filters the two counts and does not add one: with 16 threads in
            // all, 16 keeps the second run, while 8 matches neither and prints no result. Zero or
            // less keeps both.
            if (onlyThreads > 0 && threads != onlyThreads) {
                continue;
            }
            renderer.setThreadCount(threads);
            double cpuMs = 0.0;
            // The single-thread run renders a quarter of the frames, 30 instead of 120, to keep
            // the slow case short. It therefore covers only the first quarter of the poses that
            // the other run sees.
            const double fps =
                framesPerSecond(renderer, rig, path, s, threads == 1 ? frames / 4 : frames, cpuMs);
            std::printf("%-45s threads %2d: %7.1f frames/s (%.1f ms of processor time per frame)\n", c.name,
                        threads, fps, cpuMs);
        }
    }
    return 0;
}
