#pragma once

#include "Color4.h"

#include <cstdint>
#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Running sums of points on a voxel grid, for fast exact fusion and removal
// of frames (LiveModel).
//
// A point (x, y, z) falls into the cell (floor(x / v), floor(y / v),
// floor(z / v)) of edge v, keyed like PointVoxels<float>::Key. Each voxel
// holds integer sums: the point's offset inside the cell in 1/2^20 of a
// cell per axis, the normal components in 1/2^20, the colour bytes, and the
// point count. Integer sums do not depend on the order of additions and
// removals, so removing points that were added gives back every voxel
// exactly; a voxel whose count drops to 0 disappears.
//
// Voxels live in flat arrays (slots; freed slots are reused) found through
// an open-addressing hash, and each slot caches its mean position, unit
// mean normal (zero when the normals cancel) and, with colours, mean
// intensity for readers such as the model renderer.
//
// Not thread-safe.
class VoxelAccumulator
{
public:
    // expectedVoxels only sizes the tables up front (growing them later
    // costs a pause).
    VoxelAccumulator(float voxelSize, bool withColor, std::size_t expectedVoxels = 1 << 16);

    float voxelSize() const { return m_voxelSize; }
    bool withColor() const { return m_withColor; }
    // Pure black (0, 0, 0) counts as no colour (the cloud parser gives black
    // to points the colour camera does not see). Off by default; set it
    // before the first point is added.
    void setIgnoreBlack(bool on) { m_ignoreBlack = on; }
    bool ignoreBlack() const { return m_ignoreBlack; }

    // Adds (sign > 0) or removes (sign < 0) n points in world coordinates.
    // Normals (nx, ny, nz) may be null (zero normal); colours may be null
    // (not counted). Points that cannot be keyed are skipped. A removal of a
    // point whose voxel does not exist is skipped.
    void apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
               const float* nz, const DIZ::Color4* colours, int sign);

    // Voxels held.
    std::size_t size() const { return m_entries; }
    void clear();

    // Slot arrays (index = slot; count 0 = free slot).
    std::size_t slotCount() const { return m_count.size(); }
    const std::vector<std::uint32_t>& counts() const { return m_count; }
    const std::vector<float>& meanX() const { return m_mx; }
    const std::vector<float>& meanY() const { return m_my; }
    const std::vector<float>& meanZ() const { return m_mz; }
    const std::vector<float>& normalX() const { return m_nx; }
    const std::vector<float>& normalY() const { return m_ny; }
    const std::vector<float>& normalZ() const { return m_nz; }
    // Mean intensity (0.299 R + 0.587 G + 0.114 B of the mean colour, 0..1)
    // per slot; -1 where no point with a colour fell. Empty without
    // withColor().
    const std::vector<float>& intensity() const { return m_int; }

    // One point per voxel in ascending key order: mean position, unit mean
    // normal, rounded mean colour (when kept). out is replaced; it gets
    // normals, and colours when withColor().
    void extract(DIZ::PointCloud& out) const;

private:
    struct Sums
    {
        std::int32_t cell[3];
        std::int64_t off[3];
        std::int64_t nrm[3];
        std::uint32_t col[3];  // modulo 2^32: exact for up to 16 million points a voxel
        std::uint32_t colCount;
    };

    std::uint32_t find(std::uint64_t key) const;  // slot or kNone
    std::uint32_t insert(std::uint64_t key);
    void erase(std::uint64_t key);
    void grow();
    void refresh(std::uint32_t slot);

    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    static constexpr std::uint64_t kEmptyKey = ~std::uint64_t(0);

    std::size_t m_expected;
    float m_voxelSize;
    float m_keyScale;
    bool m_withColor;
    bool m_ignoreBlack = false;
    // Hash table: keys and slots, power-of-two size, linear probing.
    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_entries = 0;
    // Slots.
    std::vector<Sums> m_sums;
    std::vector<std::uint32_t> m_count;
    std::vector<float> m_mx, m_my, m_mz, m_nx, m_ny, m_nz;
    std::vector<float> m_int;  // with colour only
    std::vector<std::uint32_t> m_free;
};

} // namespace SLAM
} // namespace AS
