#pragma once

// Frames of a synthetic scan as the fusion reads them (tests and bench).

#include "FusionFrame.h"
#include "FusionFrameSource.h"
#include "SyntheticScan.h"

#include <cmath>
#include <cstdint>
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
