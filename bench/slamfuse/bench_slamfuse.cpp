// Fuses a synthetic orbit scan of the built-in scene with the true poses and
// prints the time, peak memory, spacing and surface error of the result.

#include "GlobalFusion.h"
#include "PointCloud.h"
#include "SimFrameSource.h"
#include "SurfaceDistance.h"
#include "ThreadCount.h"
#include "UtilProcessStart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// VmHWM is the kernel's high-water mark of resident memory, given in kB. It does not fall when
// memory is freed, so a later reading includes earlier peaks. The 6 skips "VmHWM:", and atol
// passes over the blanks after it; -1 means that the line was not found.
long peakKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int width = argc > 2 ? std::atoi(argv[2]) : 640;
    const float pitch = argc > 3 ? float(std::atof(argv[3])) : 0.5f;
    const int type = argc > 4 ? std::atoi(argv[4]) : 1;
    const bool optimise = argc > 5 && std::atoi(argv[5]) != 0;

    sim::SyntheticScan::Options o;
    o.depthWidth = width;
    // Depth is 8:5 and colour has twice its size each way: a width of 640 gives 640 x 400 depth
    // and 1280 x 800 colour.
    o.depthHeight = width * 5 / 8;
    o.colourWidth = 2 * width;
    o.colourHeight = width * 5 / 4;
    o.frameCount = frames;
    // Keeps the scan 10 seconds long: 300 frames run at 30 per second, 60 frames at 6, so fewer
    // frames lie further apart on the same orbit.
    o.frameRate = 30.0 * frames / 300.0;  // 300 degrees of orbit whatever the count
    auto scan = std::make_shared<sim::SyntheticScan>(o);
    fusetest::SimFrameSource sim(scan);
    const auto r0 = std::chrono::steady_clock::now();
    fusetest::CachedFrameSource source(sim);  // frames rendered once, read from memory
    const auto r1 = std::chrono::steady_clock::now();
    // Read before fusion starts, so that the report can set the memory of the cached frames
    // against the final peak.
    const long renderedKiB = peakKiB();

    AS::SLAM::GlobalFusion::Settings s;
    s.pitch = pitch;
    s.fuseType = type;
    s.optimizePoses = optimise;
    AS::SLAM::GlobalFusion fusion(s);
    DIZ::PointCloud out;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = fusion.run(source, out);
    const auto t1 = std::chrono::steady_clock::now();
    using Sec = std::chrono::duration<double>;
    if (!ok) {
        std::printf("fusion failed: %s\n", fusion.lastError().c_str());
        return 1;
    }
    // The reference is the scene's own mesh, so the error includes whatever the rendered depth and
    // the fusion add.
    const fusetest::SurfaceDistance truth(scan->scene().mesh());
    const double spacing = AS::SLAM::GlobalFusion::density(out, 20000);
    const double err = truth.meanDistance(out, 20000);
    const double input = AS::SLAM::GlobalFusion::recommendDensity(source);
    std::printf("%d frames %dx%d, type %d, pitch %.2f mm%s, %d threads (frames rendered in %.1f s, not timed)\n",
                frames, o.depthWidth, o.depthHeight, type, pitch, optimise ? ", pose refinement" : "",
                DIZ::GetEffectiveThreadCount(), Sec(r1 - r0).count());
    // The ratio compares the spacing reached with the pitch asked for: 0.55 mm at pitch 0.5 prints
    // 1.10.
    std::printf("  fusion %.2f s, %d points, spacing %.3f mm (ratio %.2f), mean distance to surface %.3f mm\n",
                Sec(t1 - t0).count(), out.GetPointCount(), spacing, spacing / pitch, err);
    std::printf("  peak memory %.0f MiB (%.0f MiB before fusion, frames cached in memory)\n", peakKiB() / 1024.0,
                renderedKiB / 1024.0);
    // The estimate is fed with the spacing measured on the input frames and can be compared with
    // the fusion time printed above.
    std::printf("  input spacing %.3f mm, estimate %.2f s\n", input,
                AS::SLAM::GlobalFusion::estimateOptimizeAndIntegrateTime(frames, float(input), pitch, type));
    return 0;
}
