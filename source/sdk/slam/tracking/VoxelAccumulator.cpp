/*
 * Sums points on a voxel grid so that frames can be added and later removed, and reads the result
 * back as a point cloud in key order. Points are keyed by cell, looked up in an open-addressing
 * table that yields a slot, and summed as integers in arrays indexed by that slot. Touched slots
 * get their means refreshed at the end of a batch, while extraction computes them from the sums.
 * The sharded set keys a batch once, lets each shard sum its own cells in parallel, and merges the
 * shards' sorted keys on extraction. The arrays sit on zero-filled memory from the allocation
 * functions at the top.
 */
#include "VoxelAccumulator.h"

#include "PointVoxels.h"

#include "Matrix4x4.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace AS {
namespace SLAM {

namespace {

// Both the size from which blocks are mapped instead of taken from the heap and the unit that
// mapped sizes are rounded to.
constexpr std::size_t kMappedBlock = std::size_t(2) << 20;

// Rounds up to whole blocks: 2 MiB stays 2 MiB, one byte more becomes 4 MiB. Allocation,
// prefaulting and release must agree on this length, so they all compute it here.
std::size_t mappedSize(std::size_t bytes)
{
    return (bytes + kMappedBlock - 1) / kMappedBlock * kMappedBlock;
}

} // namespace

// The byte count alone decides between heap and mapping, and nothing is stored in the block about
// it. The caller therefore has to pass the same count again when freeing. Failure throws
// std::bad_alloc on either path, as a container allocator must.
void* allocateVoxelArray(std::size_t bytes)
{
    if (bytes < kMappedBlock) {
        // calloc may return null for a size of zero, which would look like a failure, so at least
        // one byte is requested.
        void* block = std::calloc(bytes > 0 ? bytes : 1, 1);
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    const std::size_t size = mappedSize(bytes);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
    return block;
}

// bytes must be the count given to allocateVoxelArray: it selects free or munmap and gives the
// length to unmap.
void freeVoxelArray(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr)
        return;
    if (bytes < kMappedBlock)
        std::free(block);
    else
        munmap(block, mappedSize(bytes));
}

void prefaultVoxelArray(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr || bytes < kMappedBlock)
        return;
#ifdef MADV_POPULATE_WRITE
    // One 2 MiB block at a time: the request holds the process's memory map
    // while it runs, and another thread that maps or unmaps memory (a paint
    // of the 3-D view) waits for it.
    char* const first = static_cast<char*>(block);
    const std::size_t size = mappedSize(bytes);
    for (std::size_t at = 0; at < size; at += kMappedBlock) {
        if (madvise(first + at, kMappedBlock, MADV_POPULATE_WRITE) != 0)
            return;  // refused: the pages come as they are used
    }
#endif
}

namespace {

// Fixed-point scale of the offset and normal sums. An offset of 0.25 cell is stored as 262144, and
// 64-bit sums leave room for about 2^43 such values of up to one.
constexpr double kFix = 1048576.0;  // 2^20

// Spreads neighbouring keys over the whole 64-bit range. The steps are xor-shifts and
// multiplications by odd numbers, each reversible, so two different keys never mix to the same
// value. Tables use the low bits and shardOf the bits from 40 up.
inline std::uint64_t mix(std::uint64_t k)
{
    k ^= k >> 30;
    k *= 0xbf58476d1ce4e5b9ULL;
    k ^= k >> 27;
    k *= 0x94d049bb133111ebULL;
    k ^= k >> 31;
    return k;
}

} // namespace

// voxelSize must not be zero, since its inverse is the key scale. The expected count is capped at
// 4194304, which limits only the room reserved up front: the table still grows past it. clear()
// then builds the first table, so m_expected has to be set before it runs.
VoxelAccumulator::VoxelAccumulator(float voxelSize, bool withColor, std::size_t expectedVoxels)
    : m_expected(std::min<std::size_t>(expectedVoxels, 1 << 22)), m_voxelSize(voxelSize),
      m_keyScale(1.0f / voxelSize), m_withColor(withColor)
{
    clear();
}

// Each point is read completely before its results are written, which is what lets in and out be
// the same lists.
void MovePoints(const DIZ::Matrix4x4& m, int n, const float* const in[6], float* const out[6])
{
    const bool normals = in[3] != nullptr;
    DIZ::ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double a = in[0][i], b = in[1][i], c = in[2][i];
            out[0][i] = static_cast<float>(m(0, 0) * a + m(0, 1) * b + m(0, 2) * c + m(0, 3));
            out[1][i] = static_cast<float>(m(1, 0) * a + m(1, 1) * b + m(1, 2) * c + m(1, 3));
            out[2][i] = static_cast<float>(m(2, 0) * a + m(2, 1) * b + m(2, 2) * c + m(2, 3));
            if (normals) {
                const double d = in[3][i], e = in[4][i], f = in[5][i];
                // Normals take the 3x3 part only, since a direction does not shift with the
                // translation. They are not rescaled, so they keep their length only when that
                // part is a pure rotation.
                out[3][i] = static_cast<float>(m(0, 0) * d + m(0, 1) * e + m(0, 2) * f);
                out[4][i] = static_cast<float>(m(1, 0) * d + m(1, 1) * e + m(1, 2) * f);
                out[5][i] = static_cast<float>(m(2, 0) * d + m(2, 1) * e + m(2, 2) * f);
            }
        }
    }, 8192);
}

// Empties the voxels but keeps the settings: shard, ignored black and kept means stay as they
// were. The table returns to its starting size, the smallest power of two from 1024 up that is at
// least twice the expected voxels: 1000 expected give 2048 buckets, 65536 give 131072.
void VoxelAccumulator::clear()
{
    std::size_t size = 1024;
    while (size < 2 * m_expected)
        size *= 2;
    // A new table comes from zeroed memory, and a zero tag means an empty bucket, so no bucket has
    // to be written here.
    Table(size).swap(m_table);
    m_entries = 0;
    m_sums.clear();
    m_count.clear();
    m_slotKey.clear();
    m_lastFrame.clear();
    m_keepFrames = false;
    m_touchedFlag.clear();
    m_touched.clear();
    for (auto* v : {&m_mx, &m_my, &m_mz, &m_nx, &m_ny, &m_nz, &m_int})
        v->clear();
    m_free.clear();
    m_order.clear();
    m_merged.clear();
    m_added.clear();
    // An empty order list is the correct order of an empty table, so later insertions can be
    // merged into it without a full rebuild.
    m_orderValid = true;
    m_sums.reserve(m_expected);
    m_count.reserve(m_expected);
    m_slotKey.reserve(m_expected);
}

void VoxelAccumulator::prefault()
{
    prefaultVoxelArray(m_table.data(), m_table.size() * sizeof(Bucket));
}

// An index outside 0 .. count - 1 is clamped into it. Voxels already held are not looked at again,
// so the shard has to be set before points are added.
void VoxelAccumulator::setShard(int index, int count)
{
    m_shardCount = std::max(1, count);
    m_shard = std::max(0, std::min(index, m_shardCount - 1));
}

// Uses higher bits of the mixed key than the bucket index does. If both used the low bits, the
// keys of one shard would crowd into a part of its table.
int VoxelAccumulator::shardOf(std::uint64_t key, int count)
{
    return count > 1 ? static_cast<int>((mix(key) >> 40) % static_cast<std::uint64_t>(count)) : 0;
}

// Probes from the tag's home bucket until the tag or an empty bucket turns up. The search ends
// because insert() keeps at least half the buckets empty. The key must not be kEmptyKey: its tag
// wraps to 0 and would match an empty bucket.
std::uint32_t VoxelAccumulator::find(std::uint64_t key) const
{
    const std::size_t mask = m_table.size() - 1;
    const std::uint64_t tag = tagOf(key);
    for (std::size_t i = mix(tag) & mask;; i = (i + 1) & mask) {
        if (m_table[i].tag == tag)
            return m_table[i].slot;
        if (m_table[i].tag == 0)
            return kNone;
    }
}

// Doubles the table and places every bucket again, as the mask has one more bit. Slots keep their
// numbers, so the slot arrays and the order lists are unaffected.
void VoxelAccumulator::grow()
{
    Table old(m_table.size() * 2);
    old.swap(m_table);
    const std::size_t mask = m_table.size() - 1;
    for (const Bucket& b : old) {
        if (b.tag == 0)
            continue;
        // Tags in the old table are distinct, so the first empty bucket is taken without comparing
        // tags.
        std::size_t i = mix(b.tag) & mask;
        while (m_table[i].tag != 0)
            i = (i + 1) & mask;
        m_table[i] = b;
    }
}

// The key must not be in the table yet: the probe looks only for an empty bucket and would store a
// second entry. Returns a slot with zero sums and count 0; the caller adds the first point.
std::uint32_t VoxelAccumulator::insert(std::uint64_t key)
{
    // Keeps the table at most half full: 1024 buckets take 512 voxels, and the next one makes 1026
    // > 1024 and doubles the table. This must come before the mask is computed, which depends on
    // the size.
    if ((m_entries + 1) * 2 > m_table.size())
        grow();
    const std::size_t mask = m_table.size() - 1;
    const std::uint64_t tag = tagOf(key);
    std::size_t i = mix(tag) & mask;
    while (m_table[i].tag != 0)
        i = (i + 1) & mask;
    std::uint32_t slot;
    // The slot freed last is reused first. Otherwise every slot array in use grows by one element,
    // so that they all stay indexable by the same slot.
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m_count.size());
        m_sums.emplace_back();
        m_count.push_back(0);
        m_slotKey.push_back(key);
        if (m_keepMeans) {
            for (auto* v : {&m_mx, &m_my, &m_mz, &m_nx, &m_ny, &m_nz})
                v->push_back(0.0f);
            if (m_withColor)
                m_int.push_back(-1.0f);
        }
        if (m_keepFrames)
            m_lastFrame.push_back(-1);
        if (m_keepMeans)
            m_touchedFlag.push_back(0);
    }
    // A reused slot still holds the sums and frame of its former voxel, so they are reset here.
    // Its old means remain until refresh() at the end of the batch.
    m_sums[slot] = Sums{};
    m_count[slot] = 0;
    m_slotKey[slot] = key;
    if (m_keepFrames)
        m_lastFrame[slot] = -1;
    // Once an erasure has made the order invalid, the next sortedSlots() reads the whole table, so
    // noting additions would be useless until then.
    if (m_orderValid)
        m_added.push_back(slot);
    m_table[i].tag = tag;
    m_table[i].slot = slot;
    ++m_entries;
    return slot;
}

// Frees the voxel's slot and bucket; an absent key changes nothing. The slot's count is not
// touched here: the caller has set it to 0, which marks the slot as free to readers of the arrays.
void VoxelAccumulator::erase(std::uint64_t key)
{
    const std::size_t mask = m_table.size() - 1;
    const std::uint64_t tag = tagOf(key);
    std::size_t i = mix(tag) & mask;
    while (m_table[i].tag != tag) {
        if (m_table[i].tag == 0)
            return;
        i = (i + 1) & mask;
    }
    m_free.push_back(m_table[i].slot);
    --m_entries;
    // The sorted list may still name the freed slot, and so may the list of additions. Both are
    // given up, and the next sortedSlots() rebuilds from the table.
    m_orderValid = false;
    m_added.clear();
    // Backward-shift deletion keeps every probe chain unbroken.
    std::size_t hole = i;
    // Walks the run of filled buckets after the hole. With the hole at 2 and j at 3, an entry
    // whose home is 3 stays, while one with home 2 moves back, because a search for it would stop
    // at the empty bucket 2. The second form of the test handles a run that wraps past the table's
    // end.
    for (std::size_t j = (i + 1) & mask; m_table[j].tag != 0; j = (j + 1) & mask) {
        const std::size_t home = mix(m_table[j].tag) & mask;
        // Move j into the hole when its home is not in (hole, j].
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            m_table[hole] = m_table[j];
            hole = j;
        }
    }
    m_table[hole] = Bucket{};
}

// The slot must hold at least one point, as the count is a divisor. Example with voxel size 0.5,
// cell 3 and two points at offsets 0.25 and 0.75: the offset sum is 1048576, its mean 0.5 cell,
// and the result 3.5 * 0.5 = 1.75.
void VoxelAccumulator::meanOf(std::uint32_t slot, float* p, float* n) const
{
    const Sums& s = m_sums[slot];
    const double inv = 1.0 / m_count[slot];
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<float>((s.cell[k] + s.off[k] * inv / kFix) * m_voxelSize);
    // The squares are taken in double: a few thousand aligned unit normals would already overflow
    // a 64-bit integer square. The fixed-point scale cancels in the division by the length.
    const double len = std::sqrt(double(s.nrm[0]) * s.nrm[0] + double(s.nrm[1]) * s.nrm[1] +
                                 double(s.nrm[2]) * s.nrm[2]);
    const double il = len > 0.0 ? 1.0 / len : 0.0;
    for (int k = 0; k < 3; ++k)
        n[k] = static_cast<float>(s.nrm[k] * il);
}

// Needs the mean arrays, which exist only when means are kept; applyKeyed() therefore collects
// touched slots only in that case.
void VoxelAccumulator::refresh(std::uint32_t slot)
{
    float p[3], n[3];
    meanOf(slot, p, n);
    m_mx[slot] = p[0];
    m_my[slot] = p[1];
    m_mz[slot] = p[2];
    m_nx[slot] = n[0];
    m_ny[slot] = n[1];
    m_nz[slot] = n[2];
    if (m_withColor) {
        const Sums& s = m_sums[slot];
        // Sums are kept modulo 2^32 but never exceed it while the count fits.
        m_int[slot] = s.colCount > 0 ? static_cast<float>((0.299 * s.col[0] + 0.587 * s.col[1] + 0.114 * s.col[2]) /
                                                          (255.0 * s.colCount))
                                     : -1.0f;
    }
}

// Keys the points, drops those without a key or of another shard, and passes the rest to
// applyKeyed().
void VoxelAccumulator::apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
                             const float* nz, const DIZ::Color4* colours, int sign, int frame)
{
    // Keys are stored by point number, not packed. Entries of skipped points keep old values, but
    // m_batchIndex does not list them, so they are not read.
    m_batchKeys.resize(static_cast<std::size_t>(std::max(0, n)));
    m_batchIndex.clear();
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = PointVoxels<float>::Key(x[i], y[i], z[i], m_keyScale);
        if (key == PointVoxels<float>::kInvalidKey)
            continue;
        if (m_shardCount > 1 && shardOf(key, m_shardCount) != m_shard)
            continue;
        m_batchKeys[std::size_t(i)] = key;
        m_batchIndex.push_back(static_cast<std::uint32_t>(i));
    }
    applyKeyed(static_cast<int>(m_batchIndex.size()), m_batchIndex.data(), m_batchKeys.data(), x, y, z, nx, ny, nz,
               colours, sign, frame);
}

// For each listed point, finds or creates the voxel and adds or subtracts its contribution. A
// removal cancels exactly only when it is given the same coordinates, normals and colours as the
// addition.
void VoxelAccumulator::applyKeyed(int count, const std::uint32_t* index, const std::uint64_t* keys, const float* x,
                                  const float* y, const float* z, const float* nx, const float* ny, const float* nz,
                                  const DIZ::Color4* colours, int sign, int frame)
{
    // The frame array starts with the first numbered addition. Voxels that exist by then get -1,
    // and insert() extends the array from here on.
    if (frame >= 0 && sign > 0 && !m_keepFrames) {
        m_keepFrames = true;
        m_lastFrame.assign(m_count.size(), -1);
    }
    // The table is far larger than the caches: its buckets are fetched a few
    // points ahead. Neighbouring points often share a voxel: the last one
    // found is looked at first.
    constexpr int kAhead = 8;
    std::uint64_t lastKey = kEmptyKey;
    std::uint32_t lastSlot = kNone;
    for (int j = 0; j < count; ++j) {
        if (j + kAhead < count)
            __builtin_prefetch(&m_table[mix(tagOf(keys[index[j + kAhead]])) & (m_table.size() - 1)]);
        const int i = static_cast<int>(index[j]);
        const std::uint64_t key = keys[i];
        std::uint32_t slot = key == lastKey ? lastSlot : find(key);
        if (slot == kNone) {
            // Skipped before lastKey is updated, so the remembered key always comes with a slot
            // that was found or inserted.
            if (sign < 0)
                continue;
            slot = insert(key);
        }
        lastKey = key;
        lastSlot = slot;
        // The maximum makes the result independent of the order of frames. Removing points does
        // not lower it again.
        if (frame >= 0 && sign > 0)
            m_lastFrame[slot] = std::max(m_lastFrame[slot], static_cast<std::int32_t>(frame));
        Sums& s = m_sums[slot];
        const float p[3] = {x[i], y[i], z[i]};
        const int dir = sign > 0 ? 1 : -1;
        for (int k = 0; k < 3; ++k) {
            // In double, as the key is computed: a float product can round a
            // point just below a cell border onto it, and its offset would
            // then belong to the neighbouring cell.
            const double scaled = double(p[k]) * double(m_keyScale);
            // floor, not truncation, keeps offsets non-negative for negative coordinates. With a
            // scale of 2, x = 1.625 gives cell 3 and offset 0.25, and x = -0.125 gives cell -1 and
            // offset 0.75.
            const double cell = std::floor(scaled);
            s.cell[k] = static_cast<std::int32_t>(cell);
            s.off[k] += dir * static_cast<std::int64_t>(std::llround((scaled - cell) * kFix));
        }
        if (nx && ny && nz) {
            const float nn[3] = {nx[i], ny[i], nz[i]};
            // NaN and infinite components have no integer value and are left out. A removal skips
            // the same ones, so the sums still cancel.
            for (int k = 0; k < 3; ++k)
                if (std::isfinite(nn[k]))
                    s.nrm[k] += dir * static_cast<std::int64_t>(std::llround(double(nn[k]) * kFix));
        }
        if (m_withColor && colours &&
            !(m_ignoreBlack && colours[i].r == 0 && colours[i].g == 0 && colours[i].b == 0)) {
            // For a removal this is 2^32 - 1, and multiplying by it modulo 2^32 subtracts: a sum
            // of 10 plus d * 10 wraps to 0.
            const std::uint32_t d = static_cast<std::uint32_t>(dir);
            s.col[0] += d * colours[i].r;
            s.col[1] += d * colours[i].g;
            s.col[2] += d * colours[i].b;
            s.colCount += d;
        }
        // The last point takes the whole voxel with it, whatever its sums hold.
        if (sign < 0 && m_count[slot] <= 1) {
            m_count[slot] = 0;
            erase(key);
            // The slot is free now and may go to another key. Without this reset, the next point
            // of the same cell would use it without a lookup.
            lastKey = kEmptyKey;
            continue;
        }
        m_count[slot] += dir;
        // The flag lets a slot enter the list once, however many points of the batch fall into it,
        // so its means are computed once.
        if (m_keepMeans && !m_touchedFlag[slot]) {
            m_touchedFlag[slot] = 1;
            m_touched.push_back(slot);
        }
    }
    // Means once per voxel touched (a voxel erased on the way has count 0;
    // its slot may have been taken again since, then it is refreshed).
    for (std::uint32_t slot : m_touched) {
        m_touchedFlag[slot] = 0;
        if (m_count[slot] > 0)
            refresh(slot);
    }
    m_touched.clear();
}

// Rebuilds after an erasure, merges after additions alone, and otherwise returns the kept list.
// Though const, it changes the cached lists, so two threads must not call it on the same
// accumulator.
const VoxelArray<std::pair<std::uint64_t, std::uint32_t>>& VoxelAccumulator::sortedSlots() const
{
    if (!m_orderValid) {
        m_order.clear();
        m_order.reserve(m_entries);
        for (const Bucket& b : m_table)
            if (b.tag != 0)
                m_order.emplace_back(b.tag - 1, b.slot);
        // Keys are unique in the table, so the key alone settles the order and the slot in the
        // pair never does.
        std::sort(m_order.begin(), m_order.end());
        m_orderValid = true;
    } else if (!m_added.empty()) {
        // Only additions since the last call: sort them and merge them in
        // (through a second list kept for that, rather than fresh memory).
        const std::size_t old = m_order.size();
        for (std::uint32_t slot : m_added)
            m_order.emplace_back(m_slotKey[slot], slot);
        // Taken after the additions are appended, since appending may move the list and invalidate
        // iterators.
        const auto middle = m_order.begin() + static_cast<std::ptrdiff_t>(old);
        std::sort(middle, m_order.end());
        m_merged.resize(m_order.size());
        std::merge(m_order.begin(), middle, middle, m_order.end(), m_merged.begin());
        m_order.swap(m_merged);
    }
    m_added.clear();
    return m_order;
}

bool VoxelAccumulator::slotOf(std::uint64_t key, std::uint32_t& slot) const
{
    // The tag of this key wraps to 0, the mark of an empty bucket, so find() would report a voxel
    // that does not exist.
    if (key == kEmptyKey)
        return false;
    slot = find(key);
    return slot != kNone;
}

// The pointers are taken after the resize and hold only until the lists change size again. colour
// is null without colours, which extractSlot() checks.
VoxelAccumulator::PointArrays VoxelAccumulator::prepare(DIZ::PointCloud& out, int n, bool withColor)
{
    // Cleared, not replaced: the lists keep their room from an earlier use.
    out.Clear();
    out.SetHasGrey(false);
    out.SetHasNormal(true);
    out.SetHasColor(withColor);
    out.Resize(n);
    PointArrays a;
    a.x = out.GetCoordXList()->data();
    a.y = out.GetCoordYList()->data();
    a.z = out.GetCoordZList()->data();
    a.nx = out.GetNormalXList()->data();
    a.ny = out.GetNormalYList()->data();
    a.nz = out.GetNormalZList()->data();
    a.colour = withColor ? out.GetColorList()->data() : nullptr;
    return a;
}

// Writes only element k of each list, so threads can fill one cloud together as long as their k
// differ. The slot must hold points.
void VoxelAccumulator::extractSlot(std::uint32_t s, const PointArrays& to, int k) const
{
    // The same means as refresh(), so that extracted points equal the slot
    // means bit for bit.
    float p[3], n[3];
    meanOf(s, p, n);
    to.x[k] = p[0];
    to.y[k] = p[1];
    to.z[k] = p[2];
    to.nx[k] = n[0];
    to.ny[k] = n[1];
    to.nz[k] = n[2];
    if (m_withColor && to.colour) {
        const Sums& su = m_sums[s];
        DIZ::Color4 c;
        // Averages over coloured points only, which can be fewer than the voxel's points. Sums
        // round to nearest: 21 over 2 points is 10.5 and becomes 11. Without a coloured point, the
        // default colour is written.
        if (su.colCount > 0) {
            const double ic = 1.0 / double(su.colCount);
            c = DIZ::Color4(static_cast<std::uint8_t>(std::lround(su.col[0] * ic)),
                            static_cast<std::uint8_t>(std::lround(su.col[1] * ic)),
                            static_cast<std::uint8_t>(std::lround(su.col[2] * ic)));
        }
        to.colour[k] = c;
    }
}

void VoxelAccumulator::extract(DIZ::PointCloud& out) const
{
    // Fetched before the threads start, because sortedSlots() may rewrite the cached order; the
    // threads then only read it.
    const VoxelArray<std::pair<std::uint64_t, std::uint32_t>>& order = sortedSlots();
    const PointArrays to = prepare(out, static_cast<int>(order.size()), m_withColor);
    DIZ::ParallelFor(0, static_cast<int>(order.size()), [&](int first, int last) {
        for (int k = first; k < last; ++k)
            extractSlot(order[std::size_t(k)].second, to, k);
    }, 8192);
}

// ------------------------------------------------------------ VoxelShards

VoxelShards::VoxelShards(float voxelSize, bool withColor, std::size_t expectedVoxels, int shards)
{
    // At most 64 shards, so a shard number fits the byte kept per point and cannot equal the 0xff
    // mark. With 65536 expected voxels and 4 shards, each is sized for 16384 and gets 32768
    // buckets; for 16385 it would get 65536.
    const int n = std::max(1, std::min(shards, 64));
    for (int k = 0; k < n; ++k) {
        // Each shard is sized for its share: one voxel more would double its
        // table (a table is a power of two, twice the voxels it is sized for).
        m_shards.push_back(std::make_unique<VoxelAccumulator>(voxelSize, withColor, (expectedVoxels + n - 1) / n));
        m_shards.back()->setShard(k, n);
    }
}

void VoxelShards::setIgnoreBlack(bool on)
{
    for (auto& s : m_shards)
        s->setIgnoreBlack(on);
}

void VoxelShards::prefault()
{
    for (auto& s : m_shards)
        s->prefault();
}

void VoxelShards::setMeansKept(bool on)
{
    for (auto& s : m_shards)
        s->setMeansKept(on);
}

// Works in two parallel passes: the first computes key and shard of each point, the second lets
// every shard sum its own points. No locks are needed in the second, as a task writes only its own
// index list and its own accumulator.
void VoxelShards::apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
                        const float* nz, const DIZ::Color4* colours, int sign, int frame, VoxelAccumulator* also)
{
    const int count = shardCount();
    const std::size_t points = static_cast<std::size_t>(std::max(0, n));
    m_keys.resize(points);
    m_pointShard.resize(points);
    m_index.resize(static_cast<std::size_t>(count));
    // Each point is keyed once; 0xff marks a point that cannot be keyed.
    const float scale = keyScale();
    DIZ::ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const std::uint64_t key = PointVoxels<float>::Key(x[i], y[i], z[i], scale);
            m_keys[std::size_t(i)] = key;
            m_pointShard[std::size_t(i)] = key == PointVoxels<float>::kInvalidKey
                                               ? std::uint8_t(0xff)
                                               : static_cast<std::uint8_t>(VoxelAccumulator::shardOf(key, count));
        }
    }, 16384);
    const int tasks = count + (also ? 1 : 0);
    DIZ::ParallelFor(0, tasks, [&](int first, int last) {
        for (int k = first; k < last; ++k) {
            // The extra task comes after the shard numbers. It goes through the full apply(),
            // which keys the points again with that accumulator's own scale and shard.
            if (k == count) {
                also->apply(n, x, y, z, nx, ny, nz, colours, sign, frame);
                continue;
            }
            std::vector<std::uint32_t>& index = m_index[std::size_t(k)];
            index.clear();
            // Each task scans the shard bytes of the whole batch. This keeps the points in input
            // order, and the 0xff mark matches no shard.
            for (std::size_t i = 0; i < points; ++i)
                if (m_pointShard[i] == k)
                    index.push_back(static_cast<std::uint32_t>(i));
            shard(k).applyKeyed(static_cast<int>(index.size()), index.data(), m_keys.data(), x, y, z, nx, ny, nz,
                                colours, sign, frame);
        }
    }, 1, tasks);
}

std::size_t VoxelShards::size() const
{
    std::size_t n = 0;
    for (const auto& s : m_shards)
        n += s->size();
    return n;
}

void VoxelShards::clear()
{
    for (auto& s : m_shards)
        s->clear();
}

// Sorts each shard, cuts the key space into ranges, and merges the ranges in parallel, each
// straight into its final place in the output.
void VoxelShards::extract(DIZ::PointCloud& out, std::vector<std::uint32_t>* counts,
                          std::vector<std::int32_t>* lastFrames) const
{
    using Order = VoxelArray<std::pair<std::uint64_t, std::uint32_t>>;
    const int count = shardCount();
    std::vector<const Order*> orders(static_cast<std::size_t>(count));
    // sortedSlots() changes its accumulator's caches, which is fine here because each shard is
    // visited by one task.
    DIZ::ParallelFor(0, count, [&](int first, int last) {
        for (int k = first; k < last; ++k)
            orders[std::size_t(k)] = &shard(k).sortedSlots();
    }, 1, count);
    std::size_t total = 0;
    std::size_t largest = 0;
    for (int k = 0; k < count; ++k) {
        total += orders[std::size_t(k)]->size();
        if (orders[std::size_t(k)]->size() > orders[largest]->size())
            largest = std::size_t(k);
    }
    const int n = static_cast<int>(total);
    const VoxelAccumulator::PointArrays to = VoxelAccumulator::prepare(out, n, withColor());
    if (counts)
        counts->resize(total);
    if (lastFrames)
        lastFrames->resize(total);
    // The shards' key orders are merged range of keys by range of keys, the
    // ranges cut at quantiles of the largest shard's keys; a range starts in
    // the output after all smaller keys of every shard.
    constexpr int kRanges = 16;
    const Order& sample = *orders[largest];
    std::vector<std::uint64_t> cuts;  // range r: keys in [cuts[r], cuts[r + 1])
    // Starting at key 0 puts the keys below the first quantile into range 0; the last range has no
    // upper cut and runs to each list's end.
    cuts.push_back(0);
    // With 1600 keys in the largest shard the cuts are its entries 100, 200 and so on. With fewer
    // than 16 keys some cuts repeat, and the range between two equal cuts is simply empty.
    for (int r = 1; r < kRanges && !sample.empty(); ++r)
        cuts.push_back(sample[sample.size() * std::size_t(r) / kRanges].first);
    // Entries of o with a key below key.
    const auto below = [](const Order& o, std::uint64_t key) {
        const auto byKey = [](const std::pair<std::uint64_t, std::uint32_t>& e, std::uint64_t k) { return e.first < k; };
        return static_cast<std::size_t>(std::lower_bound(o.begin(), o.end(), key, byKey) - o.begin());
    };
    DIZ::ParallelFor(0, static_cast<int>(cuts.size()), [&](int first, int last) {
        std::vector<std::size_t> at(static_cast<std::size_t>(count)), end(static_cast<std::size_t>(count));
        for (int r = first; r < last; ++r) {
            // Sums, over the shards, the entries below this range's first key. With 3 in one shard
            // and 5 in another, the range writes from output 8 on, so ranges never overlap and
            // need no locking.
            std::size_t i = 0;
            for (int k = 0; k < count; ++k) {
                const Order& o = *orders[std::size_t(k)];
                at[std::size_t(k)] = below(o, cuts[std::size_t(r)]);
                end[std::size_t(k)] = std::size_t(r) + 1 < cuts.size() ? below(o, cuts[std::size_t(r) + 1]) : o.size();
                i += at[std::size_t(k)];
            }
            // Takes the smallest next key among the shards until each has reached its end for this
            // range. A cell belongs to one shard only, so two shards never offer the same key.
            for (;; ++i) {
                int best = -1;
                std::uint64_t bestKey = 0;
                for (int k = 0; k < count; ++k) {
                    if (at[std::size_t(k)] < end[std::size_t(k)]) {
                        const std::uint64_t key = (*orders[std::size_t(k)])[at[std::size_t(k)]].first;
                        if (best < 0 || key < bestKey) {
                            best = k;
                            bestKey = key;
                        }
                    }
                }
                if (best < 0)
                    break;
                const VoxelAccumulator& acc = shard(best);
                const std::uint32_t slot = (*orders[std::size_t(best)])[at[std::size_t(best)]++].second;
                acc.extractSlot(slot, to, static_cast<int>(i));
                if (counts)
                    (*counts)[i] = acc.counts()[slot];
                // A shard that has received no numbered points has an empty frame array, which
                // reads as -1 for its voxels.
                if (lastFrames)
                    (*lastFrames)[i] = acc.lastFrame().empty() ? -1 : acc.lastFrame()[slot];
            }
        }
    }, 1);
}

// Only the shard that shardOf() names can hold the key, so one lookup is enough. When it returns
// false, count and lastFrame are left unchanged.
bool VoxelShards::find(std::uint64_t key, std::uint32_t& count, std::int32_t& lastFrame) const
{
    const VoxelAccumulator& acc = shard(VoxelAccumulator::shardOf(key, shardCount()));
    std::uint32_t slot = 0;
    if (!acc.slotOf(key, slot))
        return false;
    count = acc.counts()[slot];
    lastFrame = acc.lastFrame().empty() ? -1 : acc.lastFrame()[slot];
    return true;
}

} // namespace SLAM
} // namespace AS
