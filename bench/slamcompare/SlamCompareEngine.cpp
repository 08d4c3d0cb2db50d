#include "SlamCompareEngine.h"

// ---------------------------------------------------------------------------
// OUR ENGINE GOES HERE.
//
// To be filled once the live tracker (naloscan::slamtrack, AS::SLAM::Tracker)
// has its API: for each frame of input.folder (or, quicker, of
// sim::SyntheticScan(SlamCompareDataset::scanOptions(input.dataset)), which
// renders the very same frames), time tracking + preview fusion at
// input.voxelMm with std::chrono::steady_clock (exclude reading / rendering
// the frame), start from input.truePoses[0], collect the estimated
// camera-to-world poses, then fill:
//   figures.frames, lostFrames, meanMs, p95Ms, maxMs, totalSeconds,
//   figures.pose = SlamCompareMetrics::poseError(estimated, input.truePoses);
//   figures.surface = input.metrics->surfaceError(points of the fused cloud, mm, scene coordinates);
//   figures.available = true;
// Link naloscan::slamtrack in CMakeLists.txt. bench_slamcompare then prints
// these figures beside Open3D's with the ratios.
// ---------------------------------------------------------------------------
PipelineFigures SlamCompareEngine::measure(const Input& /*input*/)
{
    PipelineFigures figures;
    figures.available = false;
    figures.note = "our engine is not wired into this benchmark yet";
    return figures;
}
