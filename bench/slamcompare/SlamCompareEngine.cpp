/*
 * Times live tracking over a synthetic scan and scores its result against the truth. All frames
 * are rendered first; each then passes through parsing, normals and tracking under the clock, and
 * the poses and fused surface are compared afterwards. One cloud and one tracker serve the whole
 * run, so the frames must be fed in order. A failure returns early with the reason in the note and
 * the figures still marked as not available.
 */
#include "SlamCompareEngine.h"

#include "AiLookUtils.h"
#include "ModelProcess.h"
#include "Tracker.h"

#include "PointCloud.h"
#include "Vector3f.h"

#include "SyntheticScan.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

AS::CameraParams::Intrinsics toIntrinsics(const sim::CameraIntrinsics& c)
{
    AS::CameraParams::Intrinsics in;
    in.width = static_cast<std::uint16_t>(c.width);
    in.height = static_cast<std::uint16_t>(c.height);
    in.K << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1;
    in.D << c.distortion.k1, c.distortion.k2, c.distortion.p1, c.distortion.p2, c.distortion.k3;
    return in;
}

} // namespace

// Live tracking and preview fusion of every frame, as the scan loop runs
// them: parse the depth frame with its colour into the reused organised
// cloud, grid normals, register against the live model and fuse into it
// (preview voxels of the benchmark's voxel size). The frames are the
// dataset's own, rendered again in memory before the clock starts; the first
// frame starts from its true pose, as Open3D's does.
PipelineFigures SlamCompareEngine::measure(const Input& input)
{
    using Clock = std::chrono::steady_clock;
    PipelineFigures figures;
    sim::SyntheticScan scan(SlamCompareDataset::scanOptions(input.dataset));
    // The shorter of the two counts is used, so every frame has a true pose: 300 frames with 250
    // poses give 250.
    const int frames = std::min<int>(scan.frameCount(), static_cast<int>(input.truePoses.size()));
    // All frames are held at once, so memory grows with their number. At 640 x 400, with 2 bytes
    // of depth and 3 of colour per pixel, a frame takes 1.28 MB and 300 frames about 384 MB.
    std::vector<sim::Frame> rendered(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        if (!scan.frame(i, rendered[i])) {
            figures.note = "rendering the frames failed";
            return figures;
        }
    }

    const AS::CameraParams::Intrinsics pl = toIntrinsics(scan.rig().depth);
    AS::DepthReconstructExtraParam extra;
    AS::DepthReconstructTextureParam tex;
    tex.enabled = 1;
    tex.prgb = toIntrinsics(scan.rig().colour);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            tex.rt.R(r, c) = scan.rig().depthToColour(r, c);
        tex.rt.T(r) = scan.rig().depthToColour(r, 3);
    }

    AS::SLAM::TrackerSettings settings;
    settings.previewVoxelSize = static_cast<float>(input.voxelMm);
    AS::SLAM::Tracker tracker(pl, settings);
    DIZ::PointCloud cloud(false, false, false, true);
    std::vector<double> ms;
    std::vector<DIZ::Matrix4x4> estimated;
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        const sim::Frame& f = rendered[i];
        // The calibration is shared and only the image fields differ per frame. The pointer refers
        // to the rendered frame, which outlives the loop.
        AS::DepthReconstructTextureParam t = tex;
        t.data = f.colour.data.data();
        t.dataSize = static_cast<std::uint32_t>(f.colour.data.size());
        t.width = f.colour.width;
        t.height = f.colour.height;
        const auto t0 = Clock::now();
        if (!AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &pl, static_cast<float>(scan.rig().depthScale),
                                              extra, t, cloud)) {
            figures.note = "parsing a frame failed";
            return figures;
        }
        AS::ModelProcess::ComputeNormalGrid(cloud, 3, true);
        // Only the first frame is given its true pose; from then on the tracker gets a null
        // pointer and has to find the pose itself, or the pose error would mean nothing.
        const AS::SLAM::TrackResult r =
            tracker.track(cloud, scan.timestamp(i), i == 0 ? &input.truePoses[0] : nullptr);
        // Lost frames are timed as well, so the mean and the percentile cover every frame.
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (r.code != 0)
            ++figures.lostFrames;
        // A lost frame still adds a pose, the tracker's last one. Skipping it would shift all
        // later estimates against the true poses they are compared with.
        estimated.push_back(r.code == 0 ? r.pose : tracker.lastPose());
    }
    figures.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.frames = frames;
    // With no frames there is nothing to divide by and no last element to read, so the times stay
    // at zero.
    if (frames > 0) {
        double sum = 0.0;
        for (double v : ms)
            sum += v;
        figures.meanMs = sum / frames;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        // Sorted ascending, 300 times give index 285, so 285 of them lie at or before this one in
        // order.
        figures.p95Ms = sorted[std::min<std::size_t>(sorted.size() - 1, sorted.size() * 95 / 100)];
        figures.maxMs = sorted.back();
    }
    // The true poses are cut to the frames that were run, so both lists have the same length and
    // entry i means the same frame in each.
    figures.pose = SlamCompareMetrics::poseError(estimated, std::vector<DIZ::Matrix4x4>(
                                                                input.truePoses.begin(), input.truePoses.begin() + frames));

    const auto preview = tracker.model().extractPreview();
    std::vector<DIZ::Vector3f> points;
    if (preview) {
        points.reserve(static_cast<std::size_t>(preview->GetPointCount()));
        for (int i = 0; i < preview->GetPointCount(); ++i) {
            // The loop runs over all point indices, including invalid entries, which would
            // otherwise count as surface points.
            if (preview->IsPointValid(i)) {
                const DIZ::Vector3 p = preview->GetPointCoord(i);
                points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            }
        }
    }
    // Metrics are optional; without them the surface figures keep their defaults although the run
    // is still reported.
    if (input.metrics)
        figures.surface = input.metrics->surfaceError(points);
    figures.note = "live preview voxels";
    // Set only at the end, so that either early return above leaves it false.
    figures.available = true;
    return figures;
}
