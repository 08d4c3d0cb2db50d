#pragma once

#include "Color4.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace DIZ {
class PointCloud;
}

namespace AS {
namespace SLAM {

// Sparse truncated signed distance volume: blocks of 8 x 8 x 8 voxels of
// edge voxelSize, allocated where depth frames see a surface (a hash of block
// coordinates). Voxel (i, j, k) has its centre at (i, j, k) x voxelSize in
// world coordinates. Each voxel keeps the running mean of the truncated
// distance (in units of the truncation, -1 .. 1, positive in front of the
// surface), its weight (frames that updated it) and the mean colour.
//
// Integration is projective: every voxel of a block near the frame's surface
// is projected into the depth image; its distance is the measured depth
// minus the voxel's depth (both along the optical axis), bilinearly
// interpolated between neighbouring pixels that agree within the
// truncation. Voxels more than one truncation behind the surface are left
// alone.
//
// Extraction gives the zero crossings on the edges between neighbouring
// voxels (up to three points a voxel), with the distance gradient as the
// normal (pointing out of the surface, to where the cameras were) and the
// interpolated colour.
//
// Not thread-safe: one caller at a time (the work runs on threadCount
// threads inside each call).
class TsdfVolume
{
public:
    // A depth image in millimetres (0 or less: no depth) with its pinhole
    // camera, and optional colours, one per depth pixel.
    struct DepthView
    {
        const float* depth = nullptr;
        int width = 0;
        int height = 0;
        double fx = 0.0, fy = 0.0, cx = 0.0, cy = 0.0;
        const DIZ::Color4* colours = nullptr;
    };

    // voxelSize > 0 and truncation >= voxelSize (both millimetres).
    TsdfVolume(float voxelSize, float truncation, bool withColour);
    ~TsdfVolume();

    float voxelSize() const { return m_voxel; }
    float truncation() const { return m_trunc; }

    // Integrates one frame placed by cameraToWorld (row-major 4 x 4). False
    // when abort was raised (the volume may then hold part of the frame).
    bool integrate(const DepthView& view, const double cameraToWorld[16], const std::atomic<bool>* abort,
                   int threadCount);

    // Appends the surface points whose two voxels both have a weight of at
    // least minWeight to out (which gets normals, and colours when the
    // volume has them). False when aborted.
    bool extract(DIZ::PointCloud& out, float minWeight, const std::atomic<bool>* abort, int threadCount) const;

    std::size_t blockCount() const { return m_blocks.size(); }
    std::size_t memoryBytes() const;

private:
    struct Voxel
    {
        float sdf = 1.0f;
        float weight = 0.0f;
        std::uint8_t rgb[3] = {0, 0, 0};
        std::uint8_t pad = 0;
    };
    struct Block;

    static std::uint64_t key(int bx, int by, int bz);
    const Voxel* voxelAt(int ix, int iy, int iz) const;
    bool gradient(int ix, int iy, int iz, float g[3]) const;

    float m_voxel;
    float m_trunc;
    bool m_colour;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::unordered_map<std::uint64_t, int> m_index;
};

} // namespace SLAM
} // namespace AS
