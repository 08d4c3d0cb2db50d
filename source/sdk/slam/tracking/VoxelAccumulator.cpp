#include "VoxelAccumulator.h"

#include "PointVoxels.h"

#include "PointCloud.h"

#include <algorithm>
#include <cmath>

namespace AS {
namespace SLAM {

namespace {

constexpr double kFix = 1048576.0;  // 2^20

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

VoxelAccumulator::VoxelAccumulator(float voxelSize, bool withColor, std::size_t expectedVoxels)
    : m_expected(std::min<std::size_t>(expectedVoxels, 1 << 22)), m_voxelSize(voxelSize),
      m_keyScale(1.0f / voxelSize), m_withColor(withColor)
{
    clear();
}

void VoxelAccumulator::clear()
{
    std::size_t size = 1024;
    while (size < 2 * m_expected)
        size *= 2;
    m_keys.assign(size, kEmptyKey);
    m_slots.assign(size, kNone);
    m_entries = 0;
    m_sums.clear();
    m_count.clear();
    for (auto* v : {&m_mx, &m_my, &m_mz, &m_nx, &m_ny, &m_nz, &m_int})
        v->clear();
    m_free.clear();
    m_sums.reserve(m_expected);
    m_count.reserve(m_expected);
    for (auto* v : {&m_mx, &m_my, &m_mz, &m_nx, &m_ny, &m_nz})
        v->reserve(m_expected);
    if (m_withColor)
        m_int.reserve(m_expected);
}

std::uint32_t VoxelAccumulator::find(std::uint64_t key) const
{
    const std::size_t mask = m_keys.size() - 1;
    for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        if (m_keys[i] == key)
            return m_slots[i];
        if (m_keys[i] == kEmptyKey)
            return kNone;
    }
}

void VoxelAccumulator::grow()
{
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> slots;
    keys.swap(m_keys);
    slots.swap(m_slots);
    m_keys.assign(keys.size() * 2, kEmptyKey);
    m_slots.assign(keys.size() * 2, kNone);
    const std::size_t mask = m_keys.size() - 1;
    for (std::size_t j = 0; j < keys.size(); ++j) {
        if (keys[j] == kEmptyKey)
            continue;
        std::size_t i = mix(keys[j]) & mask;
        while (m_keys[i] != kEmptyKey)
            i = (i + 1) & mask;
        m_keys[i] = keys[j];
        m_slots[i] = slots[j];
    }
}

std::uint32_t VoxelAccumulator::insert(std::uint64_t key)
{
    if ((m_entries + 1) * 2 > m_keys.size())
        grow();
    const std::size_t mask = m_keys.size() - 1;
    std::size_t i = mix(key) & mask;
    while (m_keys[i] != kEmptyKey)
        i = (i + 1) & mask;
    std::uint32_t slot;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m_count.size());
        m_sums.emplace_back();
        m_count.push_back(0);
        for (auto* v : {&m_mx, &m_my, &m_mz, &m_nx, &m_ny, &m_nz})
            v->push_back(0.0f);
        if (m_withColor)
            m_int.push_back(-1.0f);
    }
    m_sums[slot] = Sums{};
    m_count[slot] = 0;
    m_keys[i] = key;
    m_slots[i] = slot;
    ++m_entries;
    return slot;
}

void VoxelAccumulator::erase(std::uint64_t key)
{
    const std::size_t mask = m_keys.size() - 1;
    std::size_t i = mix(key) & mask;
    while (m_keys[i] != key) {
        if (m_keys[i] == kEmptyKey)
            return;
        i = (i + 1) & mask;
    }
    m_free.push_back(m_slots[i]);
    --m_entries;
    // Backward-shift deletion keeps every probe chain unbroken.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & mask; m_keys[j] != kEmptyKey; j = (j + 1) & mask) {
        const std::size_t home = mix(m_keys[j]) & mask;
        // Move j into the hole when its home is not in (hole, j].
        const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            m_keys[hole] = m_keys[j];
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_keys[hole] = kEmptyKey;
    m_slots[hole] = kNone;
}

void VoxelAccumulator::refresh(std::uint32_t slot)
{
    const Sums& s = m_sums[slot];
    const double inv = 1.0 / m_count[slot];
    m_mx[slot] = static_cast<float>((s.cell[0] + s.off[0] * inv / kFix) * m_voxelSize);
    m_my[slot] = static_cast<float>((s.cell[1] + s.off[1] * inv / kFix) * m_voxelSize);
    m_mz[slot] = static_cast<float>((s.cell[2] + s.off[2] * inv / kFix) * m_voxelSize);
    const double len = std::sqrt(double(s.nrm[0]) * s.nrm[0] + double(s.nrm[1]) * s.nrm[1] +
                                 double(s.nrm[2]) * s.nrm[2]);
    const double il = len > 0.0 ? 1.0 / len : 0.0;
    m_nx[slot] = static_cast<float>(s.nrm[0] * il);
    m_ny[slot] = static_cast<float>(s.nrm[1] * il);
    m_nz[slot] = static_cast<float>(s.nrm[2] * il);
    if (m_withColor) {
        // Sums are kept modulo 2^32 but never exceed it while the count fits.
        m_int[slot] = s.colCount > 0 ? static_cast<float>((0.299 * s.col[0] + 0.587 * s.col[1] + 0.114 * s.col[2]) /
                                                          (255.0 * s.colCount))
                                     : -1.0f;
    }
}

void VoxelAccumulator::apply(int n, const float* x, const float* y, const float* z, const float* nx, const float* ny,
                             const float* nz, const DIZ::Color4* colours, int sign)
{
    for (int i = 0; i < n; ++i) {
        const std::uint64_t key = PointVoxels<float>::Key(x[i], y[i], z[i], m_keyScale);
        if (key == PointVoxels<float>::kInvalidKey)
            continue;
        std::uint32_t slot = find(key);
        if (slot == kNone) {
            if (sign < 0)
                continue;
            slot = insert(key);
        }
        Sums& s = m_sums[slot];
        const float p[3] = {x[i], y[i], z[i]};
        const int dir = sign > 0 ? 1 : -1;
        for (int k = 0; k < 3; ++k) {
            // In double, as the key is computed: a float product can round a
            // point just below a cell border onto it, and its offset would
            // then belong to the neighbouring cell.
            const double scaled = double(p[k]) * double(m_keyScale);
            const double cell = std::floor(scaled);
            s.cell[k] = static_cast<std::int32_t>(cell);
            s.off[k] += dir * static_cast<std::int64_t>(std::llround((scaled - cell) * kFix));
        }
        if (nx && ny && nz) {
            const float nn[3] = {nx[i], ny[i], nz[i]};
            for (int k = 0; k < 3; ++k)
                if (std::isfinite(nn[k]))
                    s.nrm[k] += dir * static_cast<std::int64_t>(std::llround(double(nn[k]) * kFix));
        }
        if (m_withColor && colours &&
            !(m_ignoreBlack && colours[i].r == 0 && colours[i].g == 0 && colours[i].b == 0)) {
            const std::uint32_t d = static_cast<std::uint32_t>(dir);
            s.col[0] += d * colours[i].r;
            s.col[1] += d * colours[i].g;
            s.col[2] += d * colours[i].b;
            s.colCount += d;
        }
        if (sign < 0 && m_count[slot] <= 1) {
            m_count[slot] = 0;
            erase(key);
            continue;
        }
        m_count[slot] += dir;
        refresh(slot);
    }
}

void VoxelAccumulator::extract(DIZ::PointCloud& out) const
{
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    order.reserve(m_entries);
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] != kEmptyKey)
            order.emplace_back(m_keys[i], m_slots[i]);
    std::sort(order.begin(), order.end());
    out = DIZ::PointCloud(true, m_withColor);
    out.Resize(static_cast<int>(order.size()));
    for (std::size_t j = 0; j < order.size(); ++j) {
        const std::uint32_t s = order[j].second;
        const int k = static_cast<int>(j);
        out.SetPointCoord(k, m_mx[s], m_my[s], m_mz[s]);
        out.SetPointNormal(k, DIZ::Vector3(m_nx[s], m_ny[s], m_nz[s]));
        if (m_withColor) {
            const Sums& su = m_sums[s];
            DIZ::Color4 c;
            if (su.colCount > 0) {
                const double inv = 1.0 / double(su.colCount);
                c = DIZ::Color4(static_cast<std::uint8_t>(std::lround(su.col[0] * inv)),
                                static_cast<std::uint8_t>(std::lround(su.col[1] * inv)),
                                static_cast<std::uint8_t>(std::lround(su.col[2] * inv)));
            }
            out.SetPointColor(k, c);
        }
    }
}

} // namespace SLAM
} // namespace AS
