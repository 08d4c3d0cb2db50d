/*
 * Joins a scene, a camera rig and a path into a scan and renders single frames on request. A
 * frame's time, pose and noise seed follow from its index and the scan's parameters, not from
 * earlier calls, so frames can be asked for in any order.
 */
#include "SyntheticScan.h"

#include "SimRandom.h"

#include <algorithm>

namespace sim {

SyntheticScan::SyntheticScan() : SyntheticScan(Options()) {}

SyntheticScan::SyntheticScan(const Options& o)
    : SyntheticScan(Scene::makeBuiltIn(o.scene),
                    CameraRig::makeDefault(o.depthWidth, o.depthHeight, o.colourWidth, o.colourHeight),
                    Trajectory(o.orbit), o.frameCount, o.frameRate, o.render, o.seed)
{
}

SyntheticScan::SyntheticScan(std::shared_ptr<const Scene> scene, const CameraRig& rig, const Trajectory& trajectory,
                             int frameCount, double frameRate, const RenderSettings& settings, std::uint64_t seed)
    : m_rig(rig),
      m_trajectory(trajectory),
      m_settings(settings),
      m_frameCount(std::max(0, frameCount)),
      m_frameRate(frameRate > 0.0 ? frameRate : 30.0),
      m_seed(seed),
      m_renderer(std::move(scene))
{
}

std::uint64_t SyntheticScan::frameSeed(int i) const
{
    return rnd::hash(m_seed, std::uint64_t(std::int64_t(i)), 0x5ca9ULL);
}

bool SyntheticScan::frame(int i, Frame& out)
{
    if (i < 0 || i >= m_frameCount) {
        return false;
    }
    // Works on a copy, so the stored settings keep their own seed.
    RenderSettings s = m_settings;
    s.seed = frameSeed(i);
    out.index = i;
    out.timestamp = timestamp(i);
    return m_renderer.render(m_rig, pose(i), s, out);
}

Frame SyntheticScan::frame(int i)
{
    Frame f;
    if (!frame(i, f)) {
        // A failed render may already have set the timestamp or more, so everything but the index
        // is reset.
        f = Frame();
        f.index = i;
    }
    return f;
}

} // namespace sim
