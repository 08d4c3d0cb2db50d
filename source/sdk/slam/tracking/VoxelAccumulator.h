#pragma once

#include "Color4.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace DIZ {
class Matrix4x4;
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// Memory of the voxel arrays: zero-filled blocks. The large ones (2 MiB and
// more) are mapped from the kernel as they come (their pages are zero and
// cost nothing until first touched) and advised as huge pages, which the
// kernel maps 2 MiB at a time: a large new array (a table that grew) takes
// a fraction of the page faults, which cost more than filling the memory
// where faults are slow (virtual machines). Smaller blocks come from the
// heap.
void* allocateVoxelArray(std::size_t bytes);
void freeVoxelArray(void* block, std::size_t bytes) noexcept;
// Maps the pages of a block of allocateVoxelArray now, writable, without
// touching its memory (a heap block is left alone: its pages are few).
void prefaultVoxelArray(void* block, std::size_t bytes) noexcept;

// Zeroed: an element made without a value keeps the zero of the memory
// instead of being written, so that a new hash table of any size is ready
// at once, its pages coming in as its buckets are used.
template <typename T, bool Zeroed = false>
struct VoxelArrayAllocator
{
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = VoxelArrayAllocator<U, Zeroed>;
    };
    VoxelArrayAllocator() = default;
    template <typename U>
    VoxelArrayAllocator(const VoxelArrayAllocator<U, Zeroed>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(allocateVoxelArray(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freeVoxelArray(p, n * sizeof(T)); }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (Zeroed && sizeof...(Args) == 0) {
            static_assert(std::is_trivially_default_constructible<U>::value, "made by the zeroed memory");
            ::new (static_cast<void*>(p)) U;
        } else {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    }
    template <typename U>
    bool operator==(const VoxelArrayAllocator<U, Zeroed>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const VoxelArrayAllocator<U, Zeroed>&) const noexcept
    {
        return false;
    }
};
template <typename T>
using VoxelArray = std::vector<T, VoxelArrayAllocator<T>>;

// Moves n points (x, y, z: in[0 .. 2]) and, when in[3] is given, their
// normals (in[3 .. 5]) by pose into out (in and out may be the same lists),
// on the geometry library's threads: the points of a frame moved into the
// world before they are summed.
void MovePoints(const DIZ::Matrix4x4& pose, int n, const float* const in[6], float* const out[6]);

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
// intensity for readers such as the model renderer (unless setMeansKept
// turned that off). The key order of the voxels is kept from one extract()
// to the next: an extract sorts only the voxels added since the last one,
// unless voxels were erased in between.
//
// A voxel may also keep the largest frame number of the points added to
// it (apply's frame argument; lastFrame()).
//
// setShard(k, n) makes the accumulator one of n shards of a larger set
// (VoxelShards): it takes only the points whose cell belongs to shard k and
// skips the others.
//
// Not thread-safe.
class VoxelAccumulator
{
public:
    // expectedVoxels only sizes the tables up front (growing them later
    // costs a pause).
    VoxelAccumulator(float voxelSize, bool withColor, std::size_t expectedVoxels = 1 << 16);

    float voxelSize() const { return m_voxelSize; }
    // The scale points are keyed with (PointVoxels<float>::Key).
    float keyScale() const { return m_keyScale; }
    bool withColor() const { return m_withColor; }
    // Pure black (0, 0, 0) counts as no colour (the cloud parser gives black
    // to points the colour camera does not see). Off by default; set it
    // before the first point is added.
    void setIgnoreBlack(bool on) { m_ignoreBlack = on; }
    bool ignoreBlack() const { return m_ignoreBlack; }
    // Off: the slot arrays of means (meanX() ... intensity()) are not kept
    // up to date, which saves time where only extract() reads the voxels.
    // On by default; set it before the first point is added.
    void setMeansKept(bool on) { m_keepMeans = on; }
    // Takes only the points of shard index of count (see above).
    void setShard(int index, int count);
    // Shard (0 .. count - 1) of a cell key among count shards.
    static int shardOf(std::uint64_t key, int count);

    // Adds (sign > 0) or removes (sign < 0) n points in world coordinates.
    // Normals (nx, ny, nz) may be null (zero normal); colours may be null
    // (not counted). Points that cannot be keyed are skipped. A removal of a
    // point whose voxel does not exist is skipped. frame >= 0 (additions):
    // the voxels touched keep the largest frame number given so far.
    void apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
               const float* nz, const DIZ::Color4* colours, int sign, int frame = -1);

    // Voxels held.
    std::size_t size() const { return m_entries; }
    // Buckets of the hash table: a power of two, at least twice the voxels
    // held (or the voxels it was sized for).
    std::size_t bucketCount() const { return m_table.size(); }
    void clear();
    // Brings in now the pages of the hash table that the first points would
    // otherwise fault in one by one: a table's buckets are spread over all
    // of it, so a first frame touches nearly every page. Changes no content
    // and writes no memory (the kernel maps the pages), so it may run while
    // another thread reads the accumulator; a kernel without the request
    // leaves the pages to come in as they are used.
    void prefault();

    // Slot arrays (index = slot; count 0 = free slot).
    std::size_t slotCount() const { return m_count.size(); }
    const VoxelArray<std::uint32_t>& counts() const { return m_count; }
    const VoxelArray<float>& meanX() const { return m_mx; }
    const VoxelArray<float>& meanY() const { return m_my; }
    const VoxelArray<float>& meanZ() const { return m_mz; }
    const VoxelArray<float>& normalX() const { return m_nx; }
    const VoxelArray<float>& normalY() const { return m_ny; }
    const VoxelArray<float>& normalZ() const { return m_nz; }
    // Mean intensity (0.299 R + 0.587 G + 0.114 B of the mean colour, 0..1)
    // per slot; -1 where no point with a colour fell. Empty without
    // withColor().
    const VoxelArray<float>& intensity() const { return m_int; }
    // Largest frame number per slot (-1: none given); empty until a frame
    // number was given.
    const VoxelArray<std::int32_t>& lastFrame() const { return m_lastFrame; }

    // Key and slot of every voxel, in ascending key order. Valid until the
    // accumulator changes.
    const VoxelArray<std::pair<std::uint64_t, std::uint32_t>>& sortedSlots() const;
    // Slot of the voxel with that key, or none (false).
    bool slotOf(std::uint64_t key, std::uint32_t& slot) const;

    // One point per voxel in ascending key order: mean position, unit mean
    // normal, rounded mean colour (when kept). out is replaced (its lists
    // keep their room); it gets normals, and colours when withColor().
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
    // Mean position p and unit mean normal n (zero when the normals cancel)
    // of a slot holding points.
    void meanOf(std::uint32_t slot, float* p, float* n) const;
    // apply() of the points index[0 .. count) with their keys (keys[i] for
    // point i), all of this accumulator's shard.
    void applyKeyed(int count, const std::uint32_t* index, const std::uint64_t* keys, const float* x, const float* y,
                    const float* z, const float* nx, const float* ny, const float* nz, const DIZ::Color4* colours,
                    int sign, int frame);
    // The lists of a cloud that extracts write to.
    struct PointArrays
    {
        float *x, *y, *z, *nx, *ny, *nz;
        DIZ::Color4* colour;
    };
    // out emptied and sized for n points with normals (and colours).
    static PointArrays prepare(DIZ::PointCloud& out, int n, bool withColor);
    // The point of one slot as point k.
    void extractSlot(std::uint32_t slot, const PointArrays& to, int k) const;
    friend class VoxelShards;

    static constexpr std::uint32_t kNone = ~std::uint32_t(0);
    static constexpr std::uint64_t kEmptyKey = ~std::uint64_t(0);

    std::size_t m_expected;
    float m_voxelSize;
    float m_keyScale;
    bool m_withColor;
    bool m_ignoreBlack = false;
    // Hash table: power-of-two size, linear probing. A bucket holds the
    // key's tag (the key + 1: a zero bucket is empty, kEmptyKey is no key)
    // and its slot.
    struct Bucket
    {
        std::uint64_t tag;
        std::uint32_t slot;
    };
    static std::uint64_t tagOf(std::uint64_t key) { return key + 1; }
    using Table = std::vector<Bucket, VoxelArrayAllocator<Bucket, true>>;
    Table m_table;
    // Keys (by point index) and the indices of the points taken, of one apply.
    std::vector<std::uint64_t> m_batchKeys;
    std::vector<std::uint32_t> m_batchIndex;
    std::size_t m_entries = 0;
    // Slots.
    VoxelArray<Sums> m_sums;
    VoxelArray<std::uint32_t> m_count;
    VoxelArray<float> m_mx, m_my, m_mz, m_nx, m_ny, m_nz;
    VoxelArray<float> m_int;  // with colour only
    VoxelArray<std::int32_t> m_lastFrame;  // once a frame number was given
    bool m_keepFrames = false;
    VoxelArray<std::uint64_t> m_slotKey;
    std::vector<std::uint32_t> m_free;
    bool m_keepMeans = true;
    // Slots whose means are refreshed at the end of an apply (each once).
    VoxelArray<std::uint8_t> m_touchedFlag;
    std::vector<std::uint32_t> m_touched;
    int m_shard = 0;
    int m_shardCount = 1;
    // Key order of the voxels (see sortedSlots): the sorted entries as of
    // the last call, the slots added since, and whether anything was erased.
    mutable VoxelArray<std::pair<std::uint64_t, std::uint32_t>> m_order, m_merged;
    mutable std::vector<std::uint32_t> m_added;
    mutable bool m_orderValid = true;
};

// A voxel set split by cell into shards (VoxelAccumulator::setShard) that
// are filled side by side on the geometry library's threads: the same
// voxels, sums and extract as one VoxelAccumulator, in a fraction of the
// time for large batches of points. Not thread-safe.
class VoxelShards
{
public:
    VoxelShards(float voxelSize, bool withColor, std::size_t expectedVoxels = 1 << 16, int shards = 4);

    float voxelSize() const { return m_shards.front()->voxelSize(); }
    float keyScale() const { return m_shards.front()->keyScale(); }
    bool withColor() const { return m_shards.front()->withColor(); }
    void setIgnoreBlack(bool on);
    void setMeansKept(bool on);
    // VoxelAccumulator::prefault of every shard.
    void prefault();
    int shardCount() const { return static_cast<int>(m_shards.size()); }
    VoxelAccumulator& shard(int k) { return *m_shards[static_cast<std::size_t>(k)]; }
    const VoxelAccumulator& shard(int k) const { return *m_shards[static_cast<std::size_t>(k)]; }

    // As VoxelAccumulator::apply, all shards at once; also, when given, is
    // another accumulator that takes the same points on one more thread.
    void apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
               const float* nz, const DIZ::Color4* colours, int sign, int frame = -1,
               VoxelAccumulator* also = nullptr);
    std::size_t size() const;
    void clear();

    // As VoxelAccumulator::extract over the whole set (ascending key
    // order; out's lists keep their room); with counts / lastFrames, also
    // each point's voxel's point count and largest frame number (-1: none
    // given).
    void extract(DIZ::PointCloud& out, std::vector<std::uint32_t>* counts = nullptr,
                 std::vector<std::int32_t>* lastFrames = nullptr) const;
    // Point count and largest frame number of the voxel with that key;
    // false when there is none.
    bool find(std::uint64_t key, std::uint32_t& count, std::int32_t& lastFrame) const;

private:
    std::vector<std::unique_ptr<VoxelAccumulator>> m_shards;
    // Keys and shards of the points of one apply, and each shard's points.
    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint8_t> m_pointShard;
    std::vector<std::vector<std::uint32_t>> m_index;
};

} // namespace SLAM
} // namespace AS
