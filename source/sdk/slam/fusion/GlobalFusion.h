#pragma once

#include "Matrix4x4.h"

#include <atomic>
#include <string>
#include <vector>

namespace DIZ {
class PointCloud;
}

namespace AS {
namespace SLAM {

class FusionFrameSource;

// Fusion of a finished scan: the registered frames become the final point
// cloud at the requested point pitch.
//
// Fuse types (FuseType, the engine's global fuse type 1 / 2 / 3):
//  1 Tsdf:       depth frames go into a truncated signed distance volume
//                with voxels of the pitch (truncation truncationFactor x
//                pitch); its surface is extracted. Point frames (and frames
//                without a usable depth image) go into the weighted voxel
//                fusion; both results are joined.
//  2 Voxel:      every frame's points (depth frames turned into clouds)
//                go into the weighted voxel fusion at the pitch; a cell is
//                kept when seen by at least extractPointFrameCount frames and
//                at least extractCredibleRatio x the mean frame count around
//                it (see PointVoxelFusion).
//  3 TsdfStrict: as 1, but a surface point is kept only where at least
//                extractPointFrameCount frames saw both voxels it lies
//                between (and voxel cells as in 2).
// Other values count as 1.
//
// Pitch modes: 1 automatic: the pitch is the recommended density of the
// frames (recommendDensity: the spacing of the depth pixels on the surface),
// at most the given pitch (the engine hands 5.5 for "no pitch given") and at
// least 0.05 mm; 2 given: the pitch as set. A pitch that is not finite or
// below 0.05 mm fails the run.
//
// The extracted surface sample is then thinned to the pitch (PitchResampler
// with radius resampleFactor x pitch, which gives a mean nearest-neighbour
// spacing of the pitch), and isolated parts are removed when asked
// (DIZWrapper::RemoveIsolation: points whose isolation value is below
// isolationRatio, 10 neighbours, no normal-angle limit, at most half of the
// cloud).
//
// Every fused point has a normal facing the sensors that saw it: the
// volume's from its gradient, a voxel cell's the weighted mean of its
// points' normals. A point whose cell's points brought none (point frames
// without normals, such as a line scanner's laser lines) gets, after the
// thinning, the direction of least spread of its nearest neighbours, turned
// towards the mean direction to the sensors that saw it.
//
// With optimizePoses, every keyFrameStep-th frame (and the last) is a key
// frame; their poses are refined by PoseGraphRefiner before the
// integration, and each other frame moves with the key frame nearest to it
// in order. refinedPoses() gives the poses the integration used.
//
// Progress 0..100: reading and refining the poses up to 20 (when
// optimising), integration up to 85, extraction, thinning, normals and
// isolation removal up to 99, then 100. It only rises, and reads 100 after
// run has returned, whether it succeeded or not. abort() makes a running run
// return false within a fraction of a second; run clears the abort flag when
// it starts. progress() and abort() may be called from any thread; run from
// one thread at a time.
class GlobalFusion
{
public:
    enum FuseType
    {
        Tsdf = 1,
        Voxel = 2,
        TsdfStrict = 3
    };
    enum PitchMode
    {
        PitchAuto = 1,
        PitchGiven = 2
    };

    struct Settings
    {
        int fuseType = Tsdf;
        int pitchMode = PitchGiven;
        float pitch = 0.5f;  // millimetres
        double extractCredibleRatio = 0.0;
        int extractPointFrameCount = 1;
        bool removeIsolation = true;
        double isolationRatio = 0.05;
        bool colour = true;
        // Threads of the work (0: the geometry library's setting).
        int threadCount = 0;
        bool optimizePoses = false;
        int keyFrameStep = 5;
        float truncationFactor = 4.0f;
        float resampleFactor = 0.9f;
    };

    GlobalFusion();
    explicit GlobalFusion(const Settings& settings);
    GlobalFusion(const GlobalFusion&) = delete;
    GlobalFusion& operator=(const GlobalFusion&) = delete;

    void setSettings(const Settings& settings) { m_settings = settings; }
    const Settings& settings() const { return m_settings; }

    // Fuses the frames of source into out (replaced: normals always, colours
    // when asked for and the frames have them). False, with out emptied and
    // the reason in lastError(), when there is no usable frame, the pitch is
    // invalid, nothing is left after fusion, or the run was aborted.
    bool run(FusionFrameSource& source, DIZ::PointCloud& out);

    int progress() const { return m_progress.load(); }
    void resetProgress() { m_progress.store(0); }
    void abort() { m_abort.store(true); }

    const std::string& lastError() const { return m_error; }
    // Pitch used by the last run (millimetres; 0 before a run).
    float usedPitch() const { return m_usedPitch; }
    // Camera-to-world pose of every frame as the last run used it (refined
    // when optimising); an unreadable frame keeps an identity.
    const std::vector<DIZ::Matrix4x4>& refinedPoses() const { return m_poses; }

    // Point spacing of a cloud: the mean distance from a point to its
    // nearest other point, over up to sampleCount points taken evenly
    // through the cloud. 0 with fewer than two valid points.
    static double density(const DIZ::PointCloud& cloud, int sampleCount = 4000);

    // Spacing of the frames' samples on the surface: the median, over up to
    // sampleFrames frames taken evenly, of the frame's median depth / focal
    // length (depth frames) or of the frame's density (point frames).
    // 0 when no frame gives one.
    static double recommendDensity(FusionFrameSource& source, int sampleFrames = 8);

    // Seconds that a run over keyFrames frames of input spacing density
    // (mm, as recommendDensity gives it) at pitch (mm) takes, for fuse type
    // 1, 2 or 3 (others count as 1), with r = density / pitch:
    //   t = keyFrames x (a + b x r^2) + c x r^2
    //       (+ keyFrames / 5 x 0.36 s with pose refinement at key-frame step 5)
    // volume types (1, 3): a = 0.013 s, b = 0.0133 s; voxel type (2):
    // a = 0.06 s, b = 0; c = 0.7 s (extraction, thinning and isolation
    // removal). Calibrated on this project's reference machine (8 threads)
    // with 640 x 400 depth frames and colour (bench_slamfuse). 0 when an
    // argument is not positive.
    static float estimateOptimizeAndIntegrateTime(int keyFrames, float density, float pitch, int type,
                                                  bool optimise = false);

private:
    void setProgress(int value);
    bool fail(const std::string& why, DIZ::PointCloud& out);
    bool aborted() const { return m_abort.load(std::memory_order_relaxed); }

    Settings m_settings;
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_abort{false};
    std::string m_error;
    float m_usedPitch = 0.0f;
    std::vector<DIZ::Matrix4x4> m_poses;
};

} // namespace SLAM
} // namespace AS
