// Prints the time to parse one rendered 640 x 400 depth frame of the built-in
// scene into an organised cloud with colours (ParsePointCloud), grid normals
// (ComputeNormalGrid, stride 3) and island removal (DeleteIsolation), as the
// scan preview does for every frame. Usage: bench_slam [repetitions]

#include "AiLookUtils.h"
#include "Frontend.h"
#include "ModelProcess.h"

#include "PointCloud.h"
#include "ThreadCount.h"

#include "CameraRig.h"
#include "Frame.h"
#include "Renderer.h"
#include "Scene.h"
#include "UtilProcessStart.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Camera-to-world pose of a camera at eye looking at target, image y down.
DIZ::Matrix4x4 lookAt(const DIZ::Vector3& eye, const DIZ::Vector3& target)
{
    // The axes form a right-handed frame with z forward. Looking along world +y gives x = (1, 0,
    // 0) and y = (0, 0, -1), so image y points down. The view must not be parallel to world z,
    // where the cross product is zero and x has no direction.
    const DIZ::Vector3 z = (target - eye).Normalized();
    const DIZ::Vector3 x = z.Cross(DIZ::Vector3(0, 0, 1)).Normalized();
    const DIZ::Vector3 y = z.Cross(x);
    DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
    for (int r = 0; r < 3; ++r) {
        // The axes go into the columns and the eye into the last one, so the matrix takes the
        // camera's origin to eye and the point (0, 0, 1) to eye + z.
        m(r, 0) = x[r];
        m(r, 1) = y[r];
        m(r, 2) = z[r];
        m(r, 3) = eye[r];
    }
    return m;
}

// K is filled row by row, and D in the order k1, k2, p1, p2, k3, with the third radial term after
// the tangential ones. Width and height must fit in 16 bits.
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

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // At least one run is counted, which keeps front() and the middle index valid on the sorted
    // times.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const sim::CameraRig rig = sim::CameraRig::makeDefault(640, 400);
    sim::Renderer renderer(sim::Scene::makeBuiltIn());
    sim::Frame frame;
    // The frame is rendered once and every repetition parses it again, so the spread of the times
    // comes from the machine and not from the content.
    if (!renderer.render(rig, lookAt(DIZ::Vector3(0, -320, 330), DIZ::Vector3(0, 0, 50)), sim::RenderSettings(),
                         frame)) {
        std::fprintf(stderr, "render failed\n");
        return 1;
    }

    const AS::CameraParams::Intrinsics pl = toIntrinsics(rig.depth);
    AS::DepthReconstructExtraParam extra;
    AS::DepthReconstructTextureParam tex;
    tex.enabled = 1;
    // Only a pointer into the colour image is stored, so frame must stay alive and unchanged while
    // tex is in use.
    tex.data = frame.colour.data.data();
    tex.dataSize = static_cast<std::uint32_t>(frame.colour.data.size());
    tex.width = frame.colour.width;
    tex.height = frame.colour.height;
    tex.prgb = toIntrinsics(rig.colour);
    // The upper-left 3 x 3 block of the depth-to-colour matrix is its rotation and the last column
    // its translation; the texture parameters want them apart.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            tex.rt.R(r, c) = rig.depthToColour(r, c);
        tex.rt.T(r) = rig.depthToColour(r, 3);
    }

    std::vector<double> ms, parseMs, normalMs, islandMs;
    int valid = 0;
    // The scan loop parses every frame into the same cloud, so its memory is
    // allocated once; the first run below pays for that and is not counted.
    DIZ::PointCloud cloud(false, false, false, true);
    for (int i = -1; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // Parsing has to come first, since the next two steps work on the cloud it fills. Each
        // step starts where the previous one's clock reading ends, so the three times add up to
        // the whole.
        if (!AS::AiLookUtils::ParsePointCloud(frame.depth.data.data(), &pl, static_cast<float>(rig.depthScale),
                                              extra, tex, cloud))
            return 1;
        const auto ta = std::chrono::steady_clock::now();
        AS::ModelProcess::ComputeNormalGrid(cloud, 3, true);
        const auto tb = std::chrono::steady_clock::now();
        AS::SLAM::Frontend::DeleteIsolation(cloud, 0.001, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (i < 0)
            continue;
        using Ms = std::chrono::duration<double, std::milli>;
        ms.push_back(Ms(t1 - t0).count());
        parseMs.push_back(Ms(ta - t0).count());
        normalMs.push_back(Ms(tb - ta).count());
        islandMs.push_back(Ms(t1 - tb).count());
        // Taken after island removal, so the printed count leaves out the points that step
        // deleted; the last run's value stands.
        valid = cloud.GetValidPointCount();
    }
    for (auto* v : {&ms, &parseMs, &normalMs, &islandMs})
        std::sort(v->begin(), v->end());
    std::vector<double> organised;
    for (int i = 0; i < reps; ++i)
        organised.push_back(parseMs[i] + normalMs[i]);
    std::sort(organised.begin(), organised.end());
    std::printf("parse 640x400 frame into an organised cloud with colour and normals: median %.2f ms, best %.2f ms "
                "over %d runs, %d valid points, %d threads\n",
                organised[organised.size() / 2], organised.front(), reps, valid, DIZ::GetEffectiveThreadCount());
    // The middle index takes the upper of two middle values: of 50 runs it reads index 25. Medians
    // do not add up in general, so the total may differ slightly from the sum of the three steps.
    std::printf("  median parse %.2f ms, normals %.2f ms; with island removal (%.2f ms) %.2f ms\n",
                parseMs[reps / 2], normalMs[reps / 2], islandMs[reps / 2], ms[ms.size() / 2]);
    return 0;
}
