#pragma once

// Frames of a synthetic scan as the fusion reads them (tests and bench).

#include "FusionFrame.h"
#include "FusionFrameSource.h"
#include "SyntheticScan.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace fusetest {

inline AS::CameraParams::Intrinsics toIntrinsics(const sim::CameraIntrinsics& c)
{
    AS::CameraParams::Intrinsics in;
    in.width = static_cast<std::uint16_t>(c.width);
    in.height = static_cast<std::uint16_t>(c.height);
    in.K << c.fx, 0, c.cx, 0, c.fy, c.cy, 0, 0, 1;
    in.D << c.distortion.k1, c.distortion.k2, c.distortion.p1, c.distortion.p2, c.distortion.k3;
    return in;
}

// Whether pixel (x, y) of a width x height image lies on the laser lines
// of a cross-line scanner: five pairs of lines at +-45 degrees.
inline bool onCrossLines(int x, int y, int width, int height)
{
    for (int k = 0; k < 5; ++k) {
        const double c = width * (k + 0.5) / 5.0;
        if (x == std::lround(y + c - height / 2.0) || x == std::lround(-y + c + height / 2.0))
            return true;
    }
    return false;
}

// Depth frames (with colour when the scan renders it) or, with asPoints,
// point frames (the depth turned into an organised cloud, without normals;
// with crossLines only the points on the laser lines of a cross-line
// scanner, unorganised), with the true poses, optionally replaced by given
// ones.
class SimFrameSource : public AS::SLAM::FusionFrameSource
{
public:
    explicit SimFrameSource(std::shared_ptr<sim::SyntheticScan> scan, bool asPoints = false, bool crossLines = false)
        : m_scan(std::move(scan)), m_points(asPoints || crossLines), m_lines(crossLines)
    {
    }

    int count() const override { return m_scan->frameCount(); }

    bool frame(int i, AS::SLAM::FusionFrame& out) override
    {
        if (!m_scan->frame(i, m_frame))
            return false;
        ++reads;
        const sim::CameraRig& rig = m_scan->rig();
        out.clear();
        out.isPointFrame = m_points;
        out.pose = i < int(poses.size()) ? poses[std::size_t(i)] : m_frame.pose;
        out.depthIntrinsics = toIntrinsics(rig.depth);
        out.depthScale = float(rig.depthScale);
        out.depth = m_frame.depth.data;
        if (!m_frame.colour.empty()) {
            out.colour = m_frame.colour.data;
            out.colourWidth = m_frame.colour.width;
            out.colourHeight = m_frame.colour.height;
            out.colourChannels = m_frame.colour.channels;
            out.colourIntrinsics = toIntrinsics(rig.colour);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    out.depthToColour.R(r, c) = rig.depthToColour(r, c);
                out.depthToColour.T(r) = rig.depthToColour(r, 3);
            }
        }
        if (m_points) {
            const auto& k = out.depthIntrinsics.K;
            const int w = m_frame.depth.width, h = m_frame.depth.height;
            out.cloud = DIZ::PointCloud(false, false, false, !m_lines);
            if (!m_lines)
                out.cloud.SetGrid(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint16_t d = m_frame.depth.at(x, y);
                    if (d == 0 || (m_lines && !onCrossLines(x, y, w, h)))
                        continue;
                    const double z = d * rig.depthScale;
                    const DIZ::Vector3 p((x - k(0, 2)) / k(0, 0) * z, (y - k(1, 2)) / k(1, 1) * z, z);
                    if (m_lines)
                        out.cloud.InsertPoint(p);
                    else
                        out.cloud.SetPointCoord(out.cloud.GetGridIndex(x, y), p);
                }
            out.depth.clear();
            out.colour.clear();
        }
        return true;
    }

    // Poses handed out instead of the true ones (by frame index).
    std::vector<DIZ::Matrix4x4> poses;
    int reads = 0;

private:
    std::shared_ptr<sim::SyntheticScan> m_scan;
    bool m_points;
    bool m_lines;
    sim::Frame m_frame;
};

// The pixels on the laser lines of a cross-line scanner (onCrossLines), in
// row order: what a synthetic scan renders for a laser scan's frames.
inline std::vector<std::int32_t> crossLinePixels(int width, int height)
{
    std::vector<std::int32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (onCrossLines(x, y, width, height))
                pixels.push_back(y * width + x);
        }
    }
    return pixels;
}

// One pass of a cross-line scanner around the built-in object on its
// 40-marker plate.
struct LaserPass
{
    double startAngle = 0.0;
    double elevation = 35.0;
    // Scene to the scan's own frame: a scan's frame is where its tracking
    // started, not the scene's.
    DIZ::Matrix4x4 sceneToScan;
    std::uint64_t seed = 1;
    int width = 800;
    int height = 600;
    int frames = 50;
    double frameRate = 10.0;
    // Rendering threads (0: the renderer's default).
    int threads = 0;
};

// A laser pass's frames as the tracking hands them to the fusion: the laser
// points of each frame in camera coordinates, posed in the scan's frame
// (only the laser pixels are rendered); the markers each frame saw are
// averaged per marker.
class LaserPassFrames : public AS::SLAM::FusionFrameSource
{
public:
    explicit LaserPassFrames(const LaserPass& pass) : m_pass(pass)
    {
        sim::SyntheticScan::Options o;
        o.depthWidth = pass.width;
        o.depthHeight = pass.height;
        o.frameCount = pass.frames;
        o.frameRate = pass.frameRate;
        o.seed = pass.seed;
        o.render.infrared = false;
        o.render.colour = false;
        o.render.depthPixels = crossLinePixels(pass.width, pass.height);
        o.orbit.startAngle = pass.startAngle;
        o.orbit.elevation = pass.elevation;
        o.orbit.angularSpeed = 20.0;
        o.scene.detail = 0.5;
        o.scene.markerCount = 40;
        m_scan = std::make_unique<sim::SyntheticScan>(o);
        if (pass.threads > 0)
            m_scan->setThreadCount(pass.threads);
    }

    int count() const override { return m_scan->frameCount(); }

    bool frame(int i, AS::SLAM::FusionFrame& out) override
    {
        if (!m_scan->frame(i, m_frame))
            return false;
        const sim::CameraRig& rig = m_scan->rig();
        out.clear();
        out.isPointFrame = true;
        out.pose = m_pass.sceneToScan * m_frame.pose;
        out.cloud = DIZ::PointCloud();
        for (std::int32_t pixel : m_scan->settings().depthPixels) {
            const std::uint16_t d = m_frame.depth.data[static_cast<std::size_t>(pixel)];
            if (d != 0)
                out.cloud.InsertPoint(rig.depth.unproject(pixel % m_pass.width, pixel / m_pass.width, d * rig.depthScale));
        }
        for (const sim::MarkerObservation& seen : m_frame.markers) {
            const DIZ::Vector3 p = out.pose.TransformPoint(DIZ::Vector3(seen.record.x, seen.record.y, seen.record.z));
            Seen& s = m_markers[seen.markerIndex];
            s.sum += p;
            ++s.count;
        }
        return true;
    }

    // Marker centres in the scan's frame, by the scene's marker index.
    std::map<int, DIZ::Vector3> markers() const
    {
        std::map<int, DIZ::Vector3> out;
        for (const auto& m : m_markers)
            out[m.first] = m.second.sum / m.second.count;
        return out;
    }

    double depthScale() const { return m_scan->rig().depthScale; }

private:
    struct Seen
    {
        DIZ::Vector3 sum;
        int count = 0;
    };
    LaserPass m_pass;
    std::unique_ptr<sim::SyntheticScan> m_scan;
    sim::Frame m_frame;
    std::map<int, Seen> m_markers;
};

// Every frame of another source read once and kept in memory (frames that
// cannot be read stay failing).
class CachedFrameSource : public AS::SLAM::FusionFrameSource
{
public:
    explicit CachedFrameSource(AS::SLAM::FusionFrameSource& src)
    {
        frames.resize(std::size_t(src.count()));
        ok.resize(frames.size());
        for (int i = 0; i < src.count(); ++i)
            ok[std::size_t(i)] = src.frame(i, frames[std::size_t(i)]);
    }
    int count() const override { return int(frames.size()); }
    bool frame(int i, AS::SLAM::FusionFrame& out) override
    {
        if (!ok[std::size_t(i)])
            return false;
        out = frames[std::size_t(i)];
        return true;
    }
    std::vector<AS::SLAM::FusionFrame> frames;
    std::vector<bool> ok;
};

} // namespace fusetest
