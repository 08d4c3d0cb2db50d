// Prints the time per frame of the live tracking step (parse the depth frame
// into an organised cloud with colours and grid normals, register it against
// the live model and fuse it into the model) over a synthetic 640 x 400 scan
// of the built-in scene along the default orbit, and the pose error against
// the ground truth. The frames are rendered first (not timed). For
// comparison, the same frames go through a plain Open3D pipeline:
// point-to-plane ICP of each frame against the previous one (2 mm voxel
// thinning, normals from 30 neighbours) and integration into a scalable
// TSDF volume of 1.5 mm voxels.
//
// Usage: bench_slamtrack [frames=300] [open3d=1] [width=640] [config=-] [colourWeight=0]
//   e.g. "bench_slamtrack 60 0 160" for the drift check at 160 x 100.
//   width: depth and colour width (height 5/8 of it; 160, 320, 640);
//   config: a configuration file whose tracker keys apply ("-": built-in
//   defaults); colourWeight: TrackerSettings::colourWeight.
// BENCH_VERBOSE=1 prints every frame's time and pose error.

#include "AiLookUtils.h"
#include "ModelProcess.h"
#include "ParamParser.h"
#include "Tracker.h"

#include "PointCloud.h"
#include "ThreadCount.h"

#include "SyntheticScan.h"
#include "UtilProcessStart.h"

#include <open3d/geometry/Image.h>
#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/RGBDImage.h>
#include <open3d/pipelines/integration/ScalableTSDFVolume.h>
#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>
#include <open3d/utility/Logging.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Width and height are narrowed to 16 bits. The Eigen comma initialiser fills K row by row, and
// the distortion order is k1, k2, p1, p2, k3, with k3 last and not beside k2.
AS::CameraParams::Intrinsics toIntrinsics(const sim::CameraIntrinsics& c)
{
    AS::CameraParams::Intrinsics in;
    in.width = static_cast<std::uint16_t>(c.width);
    in.height = static_cast<std::uint16_t>(c.height);
    in.K << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1;
    in.D << c.distortion.k1, c.distortion.k2, c.distortion.p1, c.distortion.p2, c.distortion.k3;
    return in;
}

// Copies by row and column, so the storage order of the two matrix types does not matter.
Eigen::Matrix4d toEigen(const DIZ::Matrix4x4& m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

// Translation error is the distance between the two origins; rotation error is the angle of the
// relative rotation a^T b. Equal rotations give trace 3, hence acos(1) = 0 degrees. The limits
// keep rounding from pushing the argument outside [-1, 1], where acos returns NaN.
void poseError(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b, double& mm, double& deg)
{
    mm = (a.topRightCorner<3, 1>() - b.topRightCorner<3, 1>()).norm();
    const Eigen::Matrix3d d = a.topLeftCorner<3, 3>().transpose() * b.topLeftCorner<3, 3>();
    deg = std::acos(std::max(-1.0, std::min(1.0, (d.trace() - 1.0) * 0.5))) * 180.0 / M_PI;
}

// Collects times and pose errors separately: ms gets an entry for each timed frame, while counted
// grows only with addError. The two can differ, so each mean has its own divisor.
struct Stats
{
    std::vector<double> ms;
    double maxMm = 0, maxDeg = 0, sumMm = 0, sumDeg = 0;
    int counted = 0;
    void addError(const Eigen::Matrix4d& est, const Eigen::Matrix4d& truth)
    {
        double mm, deg;
        poseError(est, truth, mm, deg);
        maxMm = std::max(maxMm, mm);
        maxDeg = std::max(maxDeg, deg);
        sumMm += mm;
        sumDeg += deg;
        ++counted;
    }
    void print(const char* name) const
    {
        // Sorts a copy, because the method is const and ms keeps its frame order.
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        double mean = 0;
        for (double v : s)
            mean += v;
        mean /= std::max<std::size_t>(1, s.size());
        // For 50 frames the index is 47, the 48th smallest time. The upper limit keeps it inside
        // the array, and an empty list gives 0.
        const double p95 = s.empty() ? 0.0 : s[std::min(s.size() - 1, std::size_t(0.95 * s.size()))];
        std::printf("%-9s per frame: mean %.2f ms, p95 %.2f ms, max %.2f ms | pose error vs truth over %d frames: "
                    "max %.3f mm %.3f deg, mean %.3f mm %.3f deg\n",
                    name, mean, p95, s.empty() ? 0.0 : s.back(), counted, maxMm, maxDeg,
                    counted ? sumMm / counted : 0.0, counted ? sumDeg / counted : 0.0);
    }
};

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // The lower limits also turn text that is not a number, read as 0, into a usable run: at least
    // 2 frames and 64 pixels. The frame count divides the means printed later, so it must not be
    // 0.
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    const bool withOpen3d = argc > 2 ? std::atoi(argv[2]) != 0 : true;
    const int width = argc > 3 ? std::max(64, std::atoi(argv[3])) : 640;
    const int height = width * 5 / 8;
    AS::SLAM::TrackerSettings settings;
    // "-" holds the place of the file, so that a colour weight can follow without one.
    if (argc > 4 && std::strcmp(argv[4], "-") != 0) {
        AS::ParamParser params;
        std::string error;
        if (!params.loadFile(argv[4], &error)) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[4], error.c_str());
            return 1;
        }
        settings = AS::SLAM::TrackerSettings::fromParams(params);
    }
    // Applied after the file has been read, so the command line overrides the file's colour
    // weight.
    if (argc > 5)
        settings.colourWeight = static_cast<float>(std::atof(argv[5]));

    sim::SyntheticScan::Options o;
    o.depthWidth = width;
    o.depthHeight = height;
    o.colourWidth = width;
    o.colourHeight = height;
    o.frameCount = frames;
    // Both pipelines below read only depth and colour, so the infrared image is not rendered.
    o.render.infrared = false;
    o.scene.markerCount = 0;
    sim::SyntheticScan scan(o);
    // All frames stay in memory for the whole run, so both pipelines get identical input and
    // rendering stays out of their times.
    std::vector<sim::Frame> rendered(frames);
    const auto tr = Clock::now();
    for (int i = 0; i < frames; ++i)
        if (!scan.frame(i, rendered[i])) {
            std::fprintf(stderr, "render failed\n");
            return 1;
        }
    std::printf("rendered %d frames of %dx%d in %.1f s (not timed below); %d threads; colour weight %g\n", frames,
                width, height, std::chrono::duration<double>(Clock::now() - tr).count(),
                DIZ::GetEffectiveThreadCount(), double(settings.colourWeight));

    const AS::CameraParams::Intrinsics pl = toIntrinsics(scan.rig().depth);
    AS::DepthReconstructExtraParam extra;
    AS::DepthReconstructTextureParam tex;
    tex.enabled = 1;
    tex.prgb = toIntrinsics(scan.rig().colour);
    // Splits the depth-to-colour transform into its rotation, the upper left 3 x 3 block, and its
    // translation, the fourth column.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            tex.rt.R(r, c) = scan.rig().depthToColour(r, c);
        tex.rt.T(r) = scan.rig().depthToColour(r, 3);
    }
    // Both pipelines call this inside their timed part, so both carry the same cost for parsing
    // and normals. The texture parameters are copied for each call and refer to the frame's colour
    // bytes by pointer, so the frame has to outlive the call.
    auto parse = [&](const sim::Frame& f) {
        AS::DepthReconstructTextureParam t = tex;
        t.data = f.colour.data.data();
        t.dataSize = static_cast<std::uint32_t>(f.colour.data.size());
        t.width = f.colour.width;
        t.height = f.colour.height;
        auto cloud = AS::AiLookUtils::ParsePointCloud(f.depth.data.data(), &pl, float(scan.rig().depthScale), extra, t);
        if (cloud)
            AS::ModelProcess::ComputeNormalGrid(*cloud, 3, true);
        return cloud;
    };

    // --- ours
    {
        // The block ends the tracker's life, and with it that of its model, before the Open3D run
        // begins.
        AS::SLAM::Tracker tracker(pl, settings);
        Stats st;
        std::vector<double> parseMs, trackMs;
        double checkMs = 0, renderMs = 0, alignMs = 0, fuseMs = 0;
        int codes[16] = {};
        for (int i = 0; i < frames; ++i) {
            const auto t0 = Clock::now();
            auto cloud = parse(rendered[i]);
            const auto t1 = Clock::now();
            const DIZ::Matrix4x4 truth = scan.pose(i);
            // The first frame is given its true pose, which puts the estimated path in the same
            // coordinates as the truth; without that the errors would contain a constant offset.
            // Later frames pass null and get no help from the truth.
            const AS::SLAM::TrackResult r = tracker.track(*cloud, scan.timestamp(i), i == 0 ? &truth : nullptr);
            const auto t2 = Clock::now();
            st.ms.push_back(Ms(t2 - t0).count());
            parseMs.push_back(Ms(t1 - t0).count());
            trackMs.push_back(Ms(t2 - t1).count());
            // Limiting the code to 0..15 keeps the index inside the array.
            ++codes[std::min(15, std::max(0, r.code))];
            // These figures describe the latest frame only, so they are added up after each track
            // call.
            checkMs += tracker.statistics().lastCheckMs;
            renderMs += tracker.statistics().lastRenderMs;
            alignMs += tracker.statistics().lastAlignMs;
            fuseMs += tracker.statistics().lastFuseMs;
            // Only frames with code 0 enter the pose error, while the time of every frame counts.
            // The frame count printed with the error can therefore be lower than the number of
            // frames run.
            if (r.code == 0)
                st.addError(toEigen(r.pose), toEigen(truth));
            if (std::getenv("BENCH_VERBOSE")) {
                double mm = 0, deg = 0;
                poseError(toEigen(r.pose), toEigen(truth), mm, deg);
                std::printf("frame %d: code %d, total %.1f ms, fuse %.1f ms, align %.1f ms, error %.3f mm %.3f deg\n", i,
                            r.code, st.ms.back(), tracker.statistics().lastFuseMs, tracker.statistics().lastAlignMs, mm,
                            deg);
            }
        }
        st.print("tracker");
        double pm = 0, tm = 0;
        for (int i = 0; i < frames; ++i) {
            pm += parseMs[i];
            tm += trackMs[i];
        }
        std::printf("  mean parse+normals %.2f ms, track+fuse %.2f ms; codes: 0 x%d, 3 x%d, 5 x%d, 8 x%d, 10 x%d; "
                    "key frames %d; model %zu surfels, %zu preview voxels, %.1f MB kept frames\n",
                    pm / frames, tm / frames, codes[0], codes[3], codes[5], codes[8], codes[10],
                    tracker.statistics().keyFrames, tracker.model().surfelCount(),
                    tracker.model().previewVoxelCount(), tracker.model().frameBytes() / 1048576.0);
        std::printf("  of which (mean ms): checks+sampling %.2f, model rendering %.2f, alignment %.2f, fusion %.2f\n",
                    checkMs / frames, renderMs / frames, alignMs / frames, fuseMs / frames);
        const auto te = Clock::now();
        // Extraction is timed once after the last frame and is not part of the time per frame.
        const auto preview = tracker.model().extractPreview();
        std::printf("  preview extraction: %d points in %.1f ms\n", preview->GetPointCount(),
                    Ms(Clock::now() - te).count());
    }

    if (!withOpen3d)
        return 0;

    // --- Open3D: frame-to-frame point-to-plane ICP + scalable TSDF
    {
        namespace o3g = open3d::geometry;
        namespace reg = open3d::pipelines::registration;
        // Keeps Open3D's warnings and information messages out of the report.
        open3d::utility::SetVerbosityLevel(open3d::utility::VerbosityLevel::Error);
        const sim::CameraIntrinsics& d = scan.rig().depth;
        const open3d::camera::PinholeCameraIntrinsic intr(d.width, d.height, d.fx, d.fy, d.cx, d.cy);
        // Voxels of 1.5 mm with a truncation distance of 6 mm, which is four voxels on each side
        // of the surface.
        open3d::pipelines::integration::ScalableTSDFVolume volume(1.5, 6.0,
                                                                  open3d::pipelines::integration::TSDFVolumeColorType::RGB8);
        Stats st;
        double odometryMs = 0, integrateMs = 0;
        std::shared_ptr<o3g::PointCloud> previous;
        // Starts from the true pose of frame 0, as the tracker does. The identity as first motion
        // means that frame 1 is aligned from a guess of no movement.
        Eigen::Matrix4d pose = toEigen(scan.pose(0)), prevPose = pose, velocity = Eigen::Matrix4d::Identity();
        for (int i = 0; i < frames; ++i) {
            const sim::Frame& f = rendered[i];
            const auto t0 = Clock::now();
            auto cloud = parse(f);  // the colour registered to the depth grid
            o3g::Image depth, colour;
            // One channel of two bytes per pixel. The copy below takes its length from this image,
            // so the frame's depth data has to hold at least width x height 16-bit values.
            depth.Prepare(d.width, d.height, 1, 2);
            std::memcpy(depth.data_.data(), f.depth.data.data(), depth.data_.size());
            colour.Prepare(d.width, d.height, 3, 1);
            // Pixel k of the depth grid is point k of the organised cloud, so this loop builds a
            // colour image aligned with the depth image, as the RGBD image needs.
            for (int k = 0; k < d.width * d.height; ++k) {
                const DIZ::Color4 c = cloud->GetPointColor(k);
                colour.data_[3 * k] = c.r;
                colour.data_[3 * k + 1] = c.g;
                colour.data_[3 * k + 2] = c.b;
            }
            // The depth scale of 10 divides raw values, so 5000 becomes 500 mm, and depth beyond
            // 1500 mm is dropped. The final false keeps the three colour channels, which the RGB8
            // volume needs, instead of turning them into intensity.
            auto rgbd = o3g::RGBDImage::CreateFromColorAndDepth(colour, depth, 10.0, 1500.0, false);
            // The stride of 2 takes every second pixel in both directions, so 640 x 400 gives at
            // most 64000 points before thinning. The identity extrinsic leaves them in camera
            // coordinates.
            auto pcd = o3g::PointCloud::CreateFromDepthImage(depth, intr, Eigen::Matrix4d::Identity(), 10.0, 1500.0, 2);
            auto down = pcd->VoxelDownSample(2.0);
            // Uses at most 30 neighbours within 6 mm. The normals are needed because this cloud is
            // the target of the next frame's point-to-plane ICP.
            down->EstimateNormals(o3g::KDTreeSearchParamHybrid(6.0, 30));
            down->OrientNormalsTowardsCameraLocation();
            if (previous) {
                // Assumes steady motion: the last frame-to-frame transform is the first guess for
                // this one. A good guess matters because ICP pairs only points within 5 mm of each
                // other.
                const Eigen::Matrix4d init = velocity;
                const auto res = reg::RegistrationICP(*down, *previous, 5.0, init,
                                                      reg::TransformationEstimationPointToPlane(),
                                                      reg::ICPConvergenceCriteria(1e-6, 1e-6, 30));
                velocity = res.transformation_;
                // ICP maps the current camera's points into the previous camera, so the result is
                // multiplied on the right of the previous camera-to-world pose. Each pose builds
                // on the one before, so alignment errors add up along the path.
                pose = prevPose * res.transformation_;
            }
            const auto ti = Clock::now();
            // Integrate expects the world-to-camera transform, hence the inverse of the
            // camera-to-world pose.
            volume.Integrate(*rgbd, intr, pose.inverse());
            const auto t1 = Clock::now();
            odometryMs += Ms(ti - t0).count();
            integrateMs += Ms(t1 - ti).count();
            st.ms.push_back(Ms(t1 - t0).count());
            // Every frame counts here, including frame 0, whose error is zero because it starts
            // from the truth.
            st.addError(pose, toEigen(scan.pose(i)));
            // Handed over only after the pose is final: the next frame aligns to this cloud and
            // chains its motion onto this pose, so the two have to change together.
            previous = down;
            prevPose = pose;
        }
        st.print("open3d");
        std::printf("  of which (mean ms): parse, thinning, normals and ICP %.2f, TSDF integration %.2f\n",
                    odometryMs / frames, integrateMs / frames);
    }
    return 0;
}
