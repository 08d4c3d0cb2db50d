#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DIZ {
class Matrix4x4;
class PointCloud;
} // namespace DIZ

namespace AS {

// A voxel hash over point clouds of many frames, used to merge the frames
// of a scan into one cloud for frame editing and playback.
//
// Space is cut into cubes of edge voxelSize(). A point (x, y, z) falls into
// the cell (floor(x * s), floor(y * s), floor(z * s)) with s = keyScale(),
// which is T(1) / voxelSize() computed in T; Key() packs the cell into a
// 64-bit key. Code that keys points by a voxel size v outside a set gets
// the same keys as the set with Key(x, y, z, T(1) / v).
//
// Each voxel keeps running sums of its points' positions, normals and
// colours, its point count, the frames that put points into it (with the
// number of points per frame) and a flag byte. The sums are integers:
// positions as fixed-point offsets inside the cell (1/2^24 of a cell),
// normals as fixed-point components (1/2^30), colours as byte sums. So
// remove() of a cloud and pose that were added before restores every voxel
// exactly, whatever was added or removed in between.
//
// extract() gives one point per voxel: the mean position, the mean normal
// (unit length; zero when the normals cancel) and the rounded mean colour,
// in ascending key order.
//
// Points with a non-finite coordinate (the invalid points of organised
// frame clouds) or outside the key range (more than 2^20 cells from the
// origin on an axis) are skipped by add(), remove() and Key().
//
// Only T = float is built. Not thread-safe: one writer at a time, and no
// readers while it writes.
template <typename T>
class PointVoxels
{
public:
    // Key given by Key() to a point that cannot be keyed (non-finite, out of
    // range, or a non-positive or non-finite scale). No voxel has this key.
    static constexpr std::uint64_t kInvalidKey = ~std::uint64_t(0);
    // Largest cell index magnitude on an axis: cells -2^20 .. 2^20 - 1.
    static constexpr std::int64_t kCellRange = std::int64_t(1) << 20;

    struct Voxel
    {
        // Sums over the voxel's points of the offset from the cell's lower
        // corner, in 1/2^24 of a cell per axis.
        std::int64_t offsetSum[3] = {0, 0, 0};
        // Sums of the normal components in 1/2^30 (points with normals only).
        std::int64_t normalSum[3] = {0, 0, 0};
        // Sums of red, green, blue and alpha (points with colours only).
        std::uint64_t colorSum[4] = {0, 0, 0, 0};
        std::uint64_t count = 0;       // points in the voxel
        std::uint64_t normalCount = 0; // of which with a normal
        std::uint64_t colorCount = 0;  // of which with a colour
        // Frame indices that have points in the voxel, ascending, and the
        // number of points each of them put in (same length).
        std::vector<int> frames;
        std::vector<std::uint64_t> framePoints;
        // Set by setFlag(); 0 for a new voxel.
        std::uint8_t flag = 0;
    };

    using VoxelMap = std::unordered_map<std::uint64_t, Voxel>;
    // One extracted point's voxel: its key and its flag.
    using VoxelEntry = std::pair<std::uint64_t, std::uint8_t>;

    // voxelSize: edge of a voxel, finite and greater than 0 (otherwise
    // std::invalid_argument). withColor / withNormal: whether colours and
    // normals are accumulated and extracted (a cloud without them adds
    // points without them). expectedFrames: how many frames the caller
    // means to add; it only sizes the hash table up front (at most 256
    // frames' worth are reserved) and never changes a result. The origin
    // set passes 1 (grows as frames come), the frame-edit set 10 and the
    // playback set the largest value.
    PointVoxels(T voxelSize, bool withColor, bool withNormal, std::uint64_t expectedFrames);

    // Adds the points of cloud, moved by pose when given (coordinates are
    // rounded to float after the move, as a moved copy of the cloud would
    // hold them), as points of frame frameIndex. False, with nothing
    // changed, when the cloud's attribute lists disagree in length.
    bool add(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose = nullptr);

    // Takes out exactly what add() with the same frame, cloud and pose put
    // in; voxels left without points disappear (with their flags). False,
    // with nothing changed, when the cloud is inconsistent or the set does
    // not hold those points for that frame (so a repeated or mistaken
    // remove cannot damage the set).
    bool remove(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose = nullptr);

    // Replaces out with one point per voxel in ascending key order (normals
    // and colours as the set was built) and voxels with the key and flag of
    // each extracted point, in the same order.
    void extract(DIZ::PointCloud& out, std::vector<VoxelEntry>& voxels) const;

    // Sets the flag of the voxel with that key; false when there is none.
    bool setFlag(std::uint64_t key, std::uint8_t flag);

    // Replaces keys with the keys of the voxels whose flag equals flag, in
    // ascending order.
    void getInvalidVoxels(std::vector<std::uint64_t>& keys, std::uint8_t flag = 1) const;

    // Key of the cell of (x, y, z) at the given key scale (see above);
    // kInvalidKey when the point cannot be keyed.
    static std::uint64_t Key(T x, T y, T z, T keyScale);

    T voxelSize() const { return m_voxelSize; }
    T keyScale() const { return m_keyScale; }
    const VoxelMap& voxelMap() const { return m_voxels; }
    std::size_t voxelCount() const { return m_voxels.size(); }

private:
    struct Contribution;
    bool collect(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose,
                 std::unordered_map<std::uint64_t, Contribution>& out) const;

    T m_voxelSize;
    T m_keyScale;
    bool m_withColor;
    bool m_withNormal;
    VoxelMap m_voxels;
};

extern template class PointVoxels<float>;

} // namespace AS
