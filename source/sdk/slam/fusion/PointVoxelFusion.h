#pragma once

#include <atomic>
#include <cstdint>
#include "Vector3.h"

#include <unordered_map>
#include <vector>

namespace DIZ {
class PointCloud;
}

namespace AS {
namespace SLAM {

// Weighted voxel fusion of point frames: every valid point, placed in world
// coordinates by its frame's pose, falls into a cubic cell of edge pitch
// (cells centred on multiples of the pitch). A cell keeps the weighted mean
// position, normal and colour of its points and the number of frames that
// put at least one point into it. A point's weight is the cosine between
// its normal and the direction to the sensor (at least 0.1), or 1 for
// clouds without normals.
//
// A cell is credible, and gives one output point, when it was seen by at
// least minFrames frames and by at least credibleRatio times the mean frame
// count of the occupied cells around it (its 3 x 3 x 3 neighbourhood,
// itself included): a stray point beside a surface that many frames saw is
// dropped, an area that only few frames saw is kept. credibleRatio 0 keeps
// every cell with minFrames frames.
//
// Not thread-safe.
class PointVoxelFusion
{
public:
    // pitch > 0 (millimetres).
    PointVoxelFusion(float pitch, bool withColour);

    // Adds the valid points of cloud (sensor coordinates) placed by
    // cameraToWorld (row-major 4 x 4). Each call counts as one frame.
    void addFrame(const DIZ::PointCloud& cloud, const double cameraToWorld[16]);

    // Appends the credible cells' points to out (with normals when the
    // frames had them, colours when the fusion keeps colours and the frames
    // had them). A cell whose points brought no normal gets a zero one.
    // sight, when given, receives for every appended point the unit mean
    // direction from the cell towards the sensor positions that saw it (the
    // outward side of the surface there). False when aborted.
    bool extract(DIZ::PointCloud& out, int minFrames, double credibleRatio, const std::atomic<bool>* abort,
                 std::vector<DIZ::Vector3>* sight = nullptr) const;

    int frameCount() const { return m_frames; }
    std::size_t cellCount() const { return m_cells.size(); }

private:
    struct Cell
    {
        float s[3] = {0, 0, 0};
        float n[3] = {0, 0, 0};
        float c[3] = {0, 0, 0};
        float v[3] = {0, 0, 0};  // weighted unit directions towards the sensor
        float w = 0.0f;
        int frames = 0;
        int lastFrame = -1;
    };
    static std::uint64_t key(int x, int y, int z);

    float m_pitch;
    bool m_colour;
    bool m_anyNormal = false;
    bool m_anyColour = false;
    int m_frames = 0;
    std::unordered_map<std::uint64_t, Cell> m_cells;
};

} // namespace SLAM
} // namespace AS
