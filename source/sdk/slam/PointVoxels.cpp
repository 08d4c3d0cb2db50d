/*
 * Merges point clouds into a hash map of cubic cells and can take a cloud out again without
 * rounding drift. Adding and removing run the cloud through the same collection step, which groups
 * its points into integer sums per voxel. Adding folds these sums in; removing first checks the
 * counts against the stored voxels and only then subtracts. The same cloud and pose give the same
 * integers, so the subtraction cancels the addition exactly. Extraction sorts the voxels by key
 * and turns the sums into mean points on several threads.
 */
#include "PointVoxels.h"

#include "Matrix4x4.h"
#include "ParallelFor.h"
#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace AS {

namespace {

// An offset adds at most 2^24 to a 64-bit signed sum, which leaves room for about 2^39 points in
// one voxel.
constexpr double kOffsetUnits = 16777216.0;   // 2^24 per cell
// A clamped normal component adds at most 2^30 in magnitude, so about 2^33 points fit before a sum
// could overflow.
constexpr double kNormalUnits = 1073741824.0; // 2^30 per unit
constexpr std::size_t kBucketsPerFrame = 1024;
constexpr std::uint64_t kMaxReservedFrames = 256;

// Cell index of v (already scaled) on one axis; false when v cannot be keyed.
bool cellOf(double v, std::int64_t range, std::int64_t& cell)
{
    // NaN has to be caught first: it compares false with both limits below and would reach the
    // integer cast.
    if (!std::isfinite(v)) {
        return false;
    }
    const double c = std::floor(v);
    // The range is half-open and is tested while c is still a double, because casting a value too
    // large for the integer type is undefined.
    if (c < -double(range) || c >= double(range)) {
        return false;
    }
    cell = static_cast<std::int64_t>(c);
    return true;
}

} // namespace

// What one cloud puts into one voxel.
template <typename T>
struct PointVoxels<T>::Contribution
{
    // These use the same units as the sums in Voxel, so add() and remove() can combine them with
    // plain integer addition and subtraction.
    std::int64_t offsetSum[3] = {0, 0, 0};
    std::int64_t normalSum[3] = {0, 0, 0};
    std::uint64_t colorSum[4] = {0, 0, 0, 0};
    std::uint64_t count = 0;
    std::uint64_t normalCount = 0;
    std::uint64_t colorCount = 0;
};

template <typename T>
PointVoxels<T>::PointVoxels(T voxelSize, bool withColor, bool withNormal, std::uint64_t expectedFrames)
    : m_voxelSize(voxelSize), m_keyScale(T(1) / voxelSize), m_withColor(withColor), m_withNormal(withNormal)
{
    static_assert(std::is_floating_point<T>::value, "PointVoxels needs a floating-point type");
    // Written as a negated comparison so that NaN is refused too. The test of the scale catches a
    // positive size so small that its inverse overflows, such as 1e-39 in float.
    if (!(voxelSize > T(0)) || !std::isfinite(voxelSize) || !std::isfinite(m_keyScale)) {
        throw std::invalid_argument("PointVoxels: the voxel size must be finite and greater than 0");
    }
    // Capped before the multiplication, so a huge expectedFrames reserves 256 * 1024 = 262144
    // voxels and 0 counts as one frame.
    const std::uint64_t frames = std::max<std::uint64_t>(1, std::min(expectedFrames, kMaxReservedFrames));
    m_voxels.reserve(static_cast<std::size_t>(frames) * kBucketsPerFrame);
}

template <typename T>
std::uint64_t PointVoxels<T>::Key(T x, T y, T z, T keyScale)
{
    if (!(keyScale > T(0)) || !std::isfinite(keyScale)) {
        return kInvalidKey;
    }
    // The product is formed in double, exactly as collect() forms it, so that both floor to the
    // same cell.
    const double s = double(keyScale);
    std::int64_t cx = 0, cy = 0, cz = 0;
    if (!cellOf(double(x) * s, kCellRange, cx) || !cellOf(double(y) * s, kCellRange, cy) ||
        !cellOf(double(z) * s, kCellRange, cz)) {
        return kInvalidKey;
    }
    // Each cell index is shifted to 0 .. 2^21 - 1 and takes 21 bits, x highest, so ascending keys
    // run by x, then y, then z. Bit 63 stays clear, which is why no packed key can equal
    // kInvalidKey.
    return (std::uint64_t(cx + kCellRange) << 42) | (std::uint64_t(cy + kCellRange) << 21) |
           std::uint64_t(cz + kCellRange);
}

// Groups the cloud's points by voxel without touching the set, so that callers can still back out.
// add() and remove() must both get their sums from here, since exact removal depends on identical
// rounding.
template <typename T>
bool PointVoxels<T>::collect(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose,
                             std::unordered_map<std::uint64_t, Contribution>& out) const
{
    if (!cloud.CheckConsistency()) {
        return false;
    }
    const bool normals = m_withNormal && cloud.HasNormal();
    const bool colors = m_withColor && cloud.HasColor();
    const double s = double(m_keyScale);
    const int n = cloud.GetPointCount();
    const std::vector<float>& xs = *cloud.GetCoordXList();
    const std::vector<float>& ys = *cloud.GetCoordYList();
    const std::vector<float>& zs = *cloud.GetCoordZList();
    for (int i = 0; i < n; ++i) {
        float p[3] = {xs[i], ys[i], zs[i]};
        // Invalid points are dropped before the pose is applied; a coordinate that becomes
        // non-finite through the move is caught by Key().
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        if (pose) {
            const DIZ::Vector3 q = pose->TransformPoint(DIZ::Vector3(p[0], p[1], p[2]));
            p[0] = float(q.x);
            p[1] = float(q.y);
            p[2] = float(q.z);
        }
        const std::uint64_t key = Key(T(p[0]), T(p[1]), T(p[2]), m_keyScale);
        if (key == kInvalidKey) {
            continue;
        }
        // The entry is created only once the point has a valid key, so each contribution holds at
        // least one point.
        Contribution& c = out[key];
        for (int a = 0; a < 3; ++a) {
            // The fraction is measured from the lower corner of the cell that Key() chose. With a
            // voxel size of 0.5 the scale is 2, so x = 1.25 gives v = 2.5, which is cell 2 and an
            // offset of 0.5 * 2^24 = 8388608.
            const double v = double(p[a]) * s;
            c.offsetSum[a] += std::llround((v - std::floor(v)) * kOffsetUnits);
        }
        ++c.count;
        if (normals) {
            DIZ::Vector3 nrm = cloud.GetPointNormal(i);
            if (pose) {
                nrm = pose->TransformNormal(nrm);
            }
            const float f[3] = {float(nrm.x), float(nrm.y), float(nrm.z)};
            // A point with a non-finite normal still counts for position and colour; only
            // normalCount leaves it out, so the mean normal is not spoiled.
            if (std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2])) {
                for (int a = 0; a < 3; ++a) {
                    // Clamped so that a stray long normal cannot overflow the sums.
                    const double v = std::max(-1.0, std::min(1.0, double(f[a])));
                    c.normalSum[a] += std::llround(v * kNormalUnits);
                }
                ++c.normalCount;
            }
        }
        if (colors) {
            const DIZ::Color4 col = cloud.GetPointColor(i);
            c.colorSum[0] += col.r;
            c.colorSum[1] += col.g;
            c.colorSum[2] += col.b;
            c.colorSum[3] += col.a;
            ++c.colorCount;
        }
    }
    return true;
}

template <typename T>
bool PointVoxels<T>::add(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose)
{
    std::unordered_map<std::uint64_t, Contribution> parts;
    // The only failure comes before m_voxels is touched, so a refused cloud changes nothing.
    if (!collect(cloud, pose, parts)) {
        return false;
    }
    for (const auto& kv : parts) {
        const Contribution& c = kv.second;
        Voxel& v = m_voxels[kv.first];
        for (int a = 0; a < 3; ++a) {
            v.offsetSum[a] += c.offsetSum[a];
            v.normalSum[a] += c.normalSum[a];
        }
        for (int a = 0; a < 4; ++a) {
            v.colorSum[a] += c.colorSum[a];
        }
        v.count += c.count;
        v.normalCount += c.normalCount;
        v.colorCount += c.colorCount;
        // frames stays sorted for this binary search, and framePoints runs parallel to it. Adding
        // 3 points of frame 5 to frames {2, 7} inserts 5 and the count 3 at index 1 of their
        // lists. The index is taken before the insert, which invalidates the iterator.
        const auto it = std::lower_bound(v.frames.begin(), v.frames.end(), frameIndex);
        const auto pos = static_cast<std::size_t>(it - v.frames.begin());
        if (it != v.frames.end() && *it == frameIndex) {
            v.framePoints[pos] += c.count;
        } else {
            v.frames.insert(it, frameIndex);
            v.framePoints.insert(v.framePoints.begin() + static_cast<std::ptrdiff_t>(pos), c.count);
        }
    }
    return true;
}

template <typename T>
bool PointVoxels<T>::remove(int frameIndex, const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose)
{
    std::unordered_map<std::uint64_t, Contribution> parts;
    if (!collect(cloud, pose, parts)) {
        return false;
    }
    // Check everything first so that a remove that does not match an add
    // leaves the set as it was.
    for (const auto& kv : parts) {
        const auto found = m_voxels.find(kv.first);
        if (found == m_voxels.end()) {
            return false;
        }
        const Voxel& v = found->second;
        const Contribution& c = kv.second;
        const auto it = std::lower_bound(v.frames.begin(), v.frames.end(), frameIndex);
        if (it == v.frames.end() || *it != frameIndex) {
            return false;
        }
        const std::uint64_t framePoints = v.framePoints[static_cast<std::size_t>(it - v.frames.begin())];
        // The counts are unsigned, so subtracting more than is held would wrap around to a huge
        // number.
        if (framePoints < c.count || v.count < c.count || v.normalCount < c.normalCount ||
            v.colorCount < c.colorCount) {
            return false;
        }
    }
    // The lookups cannot fail now: the first pass found each key, and keys in parts are distinct,
    // so erasing one voxel does not affect the others.
    for (const auto& kv : parts) {
        const auto found = m_voxels.find(kv.first);
        Voxel& v = found->second;
        const Contribution& c = kv.second;
        v.count -= c.count;
        // An empty voxel must go, because extract() divides by the count. Its remaining sums and
        // its flag go with it.
        if (v.count == 0) {
            m_voxels.erase(found);
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            v.offsetSum[a] -= c.offsetSum[a];
            v.normalSum[a] -= c.normalSum[a];
        }
        for (int a = 0; a < 4; ++a) {
            v.colorSum[a] -= c.colorSum[a];
        }
        v.normalCount -= c.normalCount;
        v.colorCount -= c.colorCount;
        const auto it = std::lower_bound(v.frames.begin(), v.frames.end(), frameIndex);
        const auto pos = static_cast<std::size_t>(it - v.frames.begin());
        v.framePoints[pos] -= c.count;
        // A frame with no points left is dropped from both lists together, which keeps them the
        // same length and frames limited to real contributors.
        if (v.framePoints[pos] == 0) {
            v.frames.erase(it);
            v.framePoints.erase(v.framePoints.begin() + static_cast<std::ptrdiff_t>(pos));
        }
    }
    return true;
}


namespace {

// The voxels of a map with their keys, in key order. Large maps are
// gathered bucket range by bucket range and sorted in runs that are then
// merged, on the library's threads: this runs for every preview update.
template <typename Map>
std::vector<std::pair<std::uint64_t, const typename Map::mapped_type*>> sortedVoxels(const Map& voxels)
{
    using Entry = std::pair<std::uint64_t, const typename Map::mapped_type*>;
    // Keys are unique in the map, so comparing them alone gives one definite order. The stored
    // pointers are valid only while the map keeps those voxels.
    const auto byKey = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    std::vector<Entry> order;
    order.reserve(voxels.size());
    constexpr std::size_t kParallelFrom = 65536;
    if (voxels.size() < kParallelFrom) {
        for (const auto& kv : voxels) {
            order.emplace_back(kv.first, &kv.second);
        }
        std::sort(order.begin(), order.end(), byKey);
        return order;
    }

    const int runs = 16;
    const std::size_t buckets = voxels.bucket_count();
    std::vector<std::vector<Entry>> parts(static_cast<std::size_t>(runs));
    DIZ::ParallelFor(0, runs, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            std::vector<Entry>& part = parts[std::size_t(r)];
            // Neighbouring runs share a boundary, so each bucket is visited exactly once. With 100
            // buckets, run 0 takes 0 to 5 and run 15 takes 93 to 99. Each run fills its own
            // vector, so no locking is needed.
            const std::size_t b0 = buckets * std::size_t(r) / std::size_t(runs);
            const std::size_t b1 = buckets * std::size_t(r + 1) / std::size_t(runs);
            for (std::size_t b = b0; b < b1; ++b) {
                for (auto it = voxels.begin(b); it != voxels.end(b); ++it) {
                    part.emplace_back(it->first, &it->second);
                }
            }
            std::sort(part.begin(), part.end(), byKey);
        }
    }, 1);
    // Run r occupies bounds[r] up to bounds[r + 1] in order; an empty run simply gives two equal
    // bounds.
    std::vector<std::size_t> bounds{0};
    for (const std::vector<Entry>& part : parts) {
        order.insert(order.end(), part.begin(), part.end());
        bounds.push_back(order.size());
    }
    // Pairwise merges of neighbouring runs until one run is left.
    for (std::size_t width = 1; width < parts.size(); width *= 2) {
        // Rounded up so that a leftover group is counted as well. For 16 runs the passes do 8, 4,
        // 2 and 1 merges.
        const int merges = static_cast<int>((parts.size() + 2 * width - 1) / (2 * width));
        DIZ::ParallelFor(0, merges, [&](int first, int last) {
            for (int m = first; m < last; ++m) {
                const std::size_t lo = std::size_t(m) * 2 * width;
                const std::size_t mid = std::min(lo + width, parts.size());
                const std::size_t hi = std::min(lo + 2 * width, parts.size());
                // The merges of one pass work on ranges that do not overlap, so they can run at
                // the same time; the next pass starts from their finished results.
                std::inplace_merge(order.begin() + std::ptrdiff_t(bounds[lo]),
                                   order.begin() + std::ptrdiff_t(bounds[mid]),
                                   order.begin() + std::ptrdiff_t(bounds[hi]), byKey);
            }
        }, 1);
    }
    return order;
}

} // namespace

template <typename T>
void PointVoxels<T>::extract(DIZ::PointCloud& out, std::vector<VoxelEntry>& voxels) const
{
    // Key order makes the extract independent of the map's history; the
    // voxels travel with their keys so that nothing is looked up twice.
    std::vector<std::pair<std::uint64_t, const Voxel*>> order = sortedVoxels(m_voxels);

    // Points are counted in int, so the voxel count is capped; beyond the cap, the voxels with the
    // highest keys would be left out.
    const int n = static_cast<int>(std::min<std::size_t>(order.size(), std::size_t(INT32_MAX)));
    out = DIZ::PointCloud(m_withNormal, m_withColor);
    out.Resize(n);
    voxels.resize(static_cast<std::size_t>(n));
    // Derived from the key scale and not from m_voxelSize, so that positions are decoded on the
    // same grid the keys were made with, even if the inverse was rounded.
    const double cellSize = 1.0 / double(m_keyScale);
    DIZ::ParallelFor(0, n, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const std::uint64_t key = order[std::size_t(i)].first;
            const Voxel& v = *order[std::size_t(i)].second;
            // Undoes the packing of Key(): the mask keeps 21 bits, and subtracting kCellRange
            // brings back negative cells.
            const std::int64_t cell[3] = {std::int64_t((key >> 42) & 0x1FFFFF) - kCellRange,
                                          std::int64_t((key >> 21) & 0x1FFFFF) - kCellRange,
                                          std::int64_t(key & 0x1FFFFF) - kCellRange};
            const double count = double(v.count);
            DIZ::Vector3 p;
            for (int a = 0; a < 3; ++a) {
                // Cell index plus mean offset, scaled back to length. Cell 2 with an offset sum of
                // 8388608 from one point and a cell size of 0.5 gives (2 + 0.5) * 0.5 = 1.25.
                p[a] = (double(cell[a]) + double(v.offsetSum[a]) / (count * kOffsetUnits)) * cellSize;
            }
            out.SetPointCoord(i, p);
            if (v.normalCount > 0) {
                DIZ::Vector3 nrm(double(v.normalSum[0]), double(v.normalSum[1]), double(v.normalSum[2]));
                // The sum needs no division by normalCount, since normalising removes the common
                // factor anyway.
                nrm.Normalize();
                out.SetPointNormal(i, nrm);
            }
            if (v.colorCount > 0) {
                DIZ::Color4 col;
                for (int a = 0; a < 4; ++a) {
                    // Integer division rounded to nearest, halves upward: a sum of 5 over 2 points
                    // gives (10 + 2) / 4 = 3. A mean of bytes cannot exceed 255, so the cast loses
                    // nothing.
                    col[a] = std::uint8_t((v.colorSum[a] * 2 + v.colorCount) / (2 * v.colorCount));
                }
                out.SetPointColor(i, col);
            }
            voxels[std::size_t(i)] = VoxelEntry(key, v.flag);
        }
    }, 4096);
}

template <typename T>
bool PointVoxels<T>::setFlag(std::uint64_t key, std::uint8_t flag)
{
    const auto found = m_voxels.find(key);
    if (found == m_voxels.end()) {
        return false;
    }
    // The flag survives later adds and removes until the voxel loses its last point; a voxel
    // created again under the same key starts at 0.
    found->second.flag = flag;
    return true;
}

template <typename T>
void PointVoxels<T>::getInvalidVoxels(std::vector<std::uint64_t>& keys, std::uint8_t flag) const
{
    keys.clear();
    for (const auto& kv : m_voxels) {
        if (kv.second.flag == flag) {
            keys.push_back(kv.first);
        }
    }
    // The hash map's iteration order depends on its history, so sorting makes the result depend
    // only on the contents.
    std::sort(keys.begin(), keys.end());
}

// Matches the extern template declaration in the header. The member definitions are visible only
// here, so using another T elsewhere needs its own instantiation in this place.
template class PointVoxels<float>;

} // namespace AS
