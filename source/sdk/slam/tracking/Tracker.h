#pragma once

#include "CameraParams.h"
#include "LiveModel.h"
#include "MotionHint.h"
#include "TrackResult.h"
#include "TrackerSettings.h"

#include "Matrix4x4.h"

#include <cstdint>
#include <chrono>
#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Live registration of the scanner's frames against the model built so far,
// and their fusion into it (the live model is also the preview).
//
// Each frame is an organised cloud in depth-camera coordinates (x right, y
// down, z forward; no sensor rotation) with normals (AiLookUtils::
// ParsePointCloud + ModelProcess::ComputeNormalGrid), optionally with
// colours. On grids narrower than 400 columns, and for a cloud without
// normals, the tracker estimates the normals itself (see TrackerSettings::
// normalStride); they are the ones registered and fused. Per frame:
//  1. checks: no/inconsistent/ungridded cloud -> 9; too few valid points
//     -> 6; motion hint faster than maxGyroSpeed -> 5; the frame's own
//     geometry cannot fix the six degrees of freedom (smallest/largest
//     eigenvalue of its normalised point-to-plane information matrix below
//     degeneracyRatio: a plane, a cylinder) -> 10; with the colour term on
//     (TrackerSettings::colourWeight) the frame's weighted intensity
//     gradients count in that matrix, so a textured plane passes;
//  2. an empty model accepts the frame at the initial guess (identity
//     without one);
//  3. otherwise point-to-plane ICP against the model, coarse to fine, from
//     the initial guess or a constant-velocity prediction. The model is
//     rendered once per frame into the predicted camera (its surfels
//     splatted into a depth buffer, nearest wins) and each frame point is
//     matched to the surfel under its projection (projective association).
//     With the colour term on, each pair also adds a photometric residual
//     (frame intensity carried along its tangent-plane gradient to the
//     surfel, minus the surfel's mean intensity).
//     The prediction carries the motion between the last two accepted
//     frames on for the time since the last one (frames dropped or refused
//     in between make that longer than a frame).
//     Accepted when the match ratio reaches icpMinInlierRatio and the RMS
//     residual is at most icpMaxRmse; else code 3. An accepted pose that
//     moved faster than the speed limits since the last accepted frame
//     gives 5. After a gap of more than confirmAfterIntervals frame
//     intervals (the shortest time between accepted frames, allowed to
//     grow by a tenth a frame; 1/30 s before two frames were accepted) the
//     pose must also pass the behind-surface check of re-localisation (see
//     4), match at least confirmMinFitnessShare of the running mean match
//     ratio of the frames tracked without a gap and leave an RMS residual
//     of at most confirmMaxRmseFactor times their running mean one (while
//     there are none: confirmMinFitnessShare of relocMinInlierRatio and
//     confirmFirstMaxRmse beyond the residual the frame's own noise
//     leaves); else code 3;
//  4. trackLostMaxFrames failures (3 or 5) in a row -> 8, and tracking is
//     lost: every following frame is re-localised, first by ICP from the
//     last accepted pose, then (every relocGlobalInterval-th frame) by a
//     global search (DIZ::AlignPointCloud: FPFH features and RANSAC of the
//     frame against the model's surfels) verified by ICP. A frame is
//     re-localised when, with the model rendered at the found pose, at
//     least relocMinInlierRatio of its points match, at most
//     relocMaxBehindRatio lie behind the model's surface and the RMS
//     residual is at most confirmMaxRmseFactor times the running mean of
//     the frames tracked without a gap (when there were any); until then
//     each frame gives 8. A model seeded with an origin cloud
//     starts lost, so its first frame is placed by re-localisation;
//  5. accepted frames (code 0) are fused into the live model under the next
//     frame index and may be key frames (see TrackerSettings).
// Codes 6, 9 and 10 leave the failure count as it is.
//
// Not thread-safe: one thread calls track() and changes the model (the
// manager's scan thread); the work inside track() is spread over threads.
class Tracker
{
public:
    struct Statistics
    {
        int frames = 0;         // track() calls
        int accepted = 0;       // code 0
        int failed = 0;         // code 3
        int holdSteady = 0;     // code 5
        int tooFewPoints = 0;   // code 6
        int lost = 0;           // code 8
        int preprocessFailed = 0;  // code 9
        int planes = 0;         // code 10
        int relocalised = 0;    // accepted by re-localisation
        int keyFrames = 0;
        // Conditioning of the last frame checked (see degeneracyRatio).
        double lastConditioning = 0.0;
        double lastMilliseconds = 0.0;
        // Parts of the last frame's time: checks and sampling, rendering of
        // the model, alignment, fusion into the model.
        double lastCheckMs = 0.0, lastRenderMs = 0.0, lastAlignMs = 0.0, lastFuseMs = 0.0;
        double totalMilliseconds = 0.0;
    };

    // depthCamera: the depth camera (its size and K; the distortion is
    // ignored: frames are rectified). Frames may be sampled on a coarser
    // grid; only the camera's projection matters.
    explicit Tracker(const CameraParams::Intrinsics& depthCamera, const TrackerSettings& settings = TrackerSettings());
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    const TrackerSettings& settings() const { return m_settings; }
    // New settings; the model is emptied when its settings change.
    void setSettings(const TrackerSettings& settings);

    // Registers and fuses one frame (see above). timestamp: seconds (any
    // origin; used for the speed limits, non-increasing stamps count as
    // 1/30 s apart). initialGuess: camera-to-world pose to start from
    // (replaces the prediction; on an empty model the pose of the frame).
    TrackResult track(const DIZ::PointCloud& frame, double timestamp, const DIZ::Matrix4x4* initialGuess = nullptr,
                      const MotionHint* hint = nullptr);
    // Fuses the frame at a pose found by other means (its markers), without
    // registering it by geometry: marker scanning of a surface whose shape
    // alone fixes no pose (a plane). The frame checks of track() apply, apart
    // from the geometry's conditioning (code 10 is never given); the frame
    // then counts as a tracked one (key frame choice, motion, loss).
    // laserLines: the frame is a line scanner's point frame (a few laser
    // lines placed in the grid, see PointFrameGrid): the valid-point minimum
    // of area frames does not apply, a frame with at least one valid point
    // is fused, at every grid cell (code 6 only when it holds none).
    TrackResult addAtPose(const DIZ::PointCloud& frame, double timestamp, const DIZ::Matrix4x4& pose,
                          bool laserLines = false);

    // Empties the model and forgets the motion; the frame index restarts at
    // 0. Statistics are cleared.
    void reset();

    // Seeds the model with a cloud in world coordinates (see LiveModel::
    // setOriginCloud). Tracking then starts lost: the next frames are
    // re-localised against it, starting from startPose when given.
    bool setOriginCloud(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* startPose = nullptr);

    // Takes frames out of the model (undo of a fragment). The tracker then
    // continues from the pose of the last frame left (or the origin) by
    // re-localisation. Returns the number of frames removed.
    int removeFrames(const std::vector<int>& frameIndices);

    LiveModel& model() { return *m_model; }
    const LiveModel& model() const { return *m_model; }

    bool isLost() const { return m_lost; }
    // Last accepted pose (identity before the first).
    const DIZ::Matrix4x4& lastPose() const { return m_lastPose; }
    int nextFrameIndex() const { return m_nextFrame; }
    const Statistics& statistics() const { return m_stats; }

private:
    struct Impl;
    TrackResult trackImpl(const DIZ::PointCloud& frame, double timestamp, const DIZ::Matrix4x4* initialGuess,
                          const MotionHint* hint, bool fixedPose, bool laserLines = false);
    TrackResult finish(TrackResult r, std::chrono::steady_clock::time_point start);
    void accept(const DIZ::PointCloud& frame, const DIZ::Matrix4x4& pose, double timestamp, TrackResult& result,
                int fuseStride = 0);
    LiveModel::Settings modelSettings() const;
    // Grid step at which the frame is fused, and the width of the model's
    // view that matches the spacing of its fused points.
    int fuseStrideFor(const DIZ::PointCloud& frame) const;
    int renderWidthFor(const DIZ::PointCloud& frame) const;

    CameraParams::Intrinsics m_camera;
    TrackerSettings m_settings;
    std::unique_ptr<LiveModel> m_model;
    std::unique_ptr<Impl> m_impl;

    DIZ::Matrix4x4 m_lastPose = DIZ::Matrix4x4::Identity();
    DIZ::Matrix4x4 m_prevPose = DIZ::Matrix4x4::Identity();
    bool m_hasVelocity = false;
    bool m_hasPose = false;
    double m_lastTimestamp = 0.0;
    double m_prevTimestamp = 0.0;  // of m_prevPose
    // The stream's frame interval as the accepted frames show it (that of
    // the fastest stream until they do); the unit of a gap.
    double m_frameInterval = 0.0;
    // Running means of the match ratio and of the RMS residual of frames
    // tracked without a gap (0: none yet); a pose found after a gap or by
    // re-localisation is held against them.
    double m_fitnessMean = 0.0;
    double m_rmseMean = 0.0;
    DIZ::Matrix4x4 m_lastKeyPose = DIZ::Matrix4x4::Identity();
    int m_framesSinceKey = 0;
    int m_failures = 0;
    bool m_lost = false;
    int m_lostFrames = 0;
    int m_nextFrame = 0;
    Statistics m_stats;
};

} // namespace SLAM
} // namespace AS
