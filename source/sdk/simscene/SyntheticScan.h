#pragma once

#include "CameraRig.h"
#include "Frame.h"
#include "RenderSettings.h"
#include "Renderer.h"
#include "Scene.h"
#include "Trajectory.h"

#include <cstdint>
#include <memory>

namespace sim {

// A synthetic scan with its ground truth: a scene, a scanner rig and a
// hand-held path, rendered into frames on demand. Frame i is taken at
// i / frameRate seconds from the trajectory's pose at that time; its noise
// seed is derived from the scan's seed and i, so the same frame comes out
// every time. Rendering reuses one renderer: use a scan from one thread at a
// time.
class SyntheticScan
{
public:
    struct Options
    {
        int depthWidth = 320;
        int depthHeight = 200;
        int colourWidth = 640;
        int colourHeight = 400;
        int frameCount = 30;
        double frameRate = 30.0;
        std::uint64_t seed = 1;
        RenderSettings render;  // its seed is replaced per frame
        Trajectory::Orbit orbit;
        Scene::BuiltInOptions scene;
    };

    // The built-in scene seen by the default rig at the option's sizes
    // along an orbit.
    SyntheticScan();
    explicit SyntheticScan(const Options& options);
    // Any scene, rig and path. A frame count below 0 counts as 0; a frame
    // rate that is not positive as 30.
    SyntheticScan(std::shared_ptr<const Scene> scene, const CameraRig& rig, const Trajectory& trajectory,
                  int frameCount, double frameRate, const RenderSettings& settings, std::uint64_t seed = 1);

    int frameCount() const { return m_frameCount; }
    double frameRate() const { return m_frameRate; }
    const Scene& scene() const { return m_renderer.scene(); }
    std::shared_ptr<const Scene> scenePtr() const { return m_renderer.scenePtr(); }
    const CameraRig& rig() const { return m_rig; }
    const Trajectory& trajectory() const { return m_trajectory; }
    const RenderSettings& settings() const { return m_settings; }

    // Ground truth of frame i (any i, also outside the frame count).
    double timestamp(int i) const { return i / m_frameRate; }
    DIZ::Matrix4x4 pose(int i) const { return m_trajectory.poseAt(timestamp(i)); }
    std::uint64_t frameSeed(int i) const;

    void setThreadCount(int count) { m_renderer.setThreadCount(count); }

    // Renders frame i into out (buffers reused). False when i is outside
    // 0 .. frameCount - 1 or the rig cannot be rendered.
    bool frame(int i, Frame& out);
    // The same into a fresh frame (empty on failure).
    Frame frame(int i);

private:
    CameraRig m_rig;
    Trajectory m_trajectory;
    RenderSettings m_settings;
    int m_frameCount = 0;
    double m_frameRate = 30.0;
    std::uint64_t m_seed = 1;
    Renderer m_renderer;
};

} // namespace sim
