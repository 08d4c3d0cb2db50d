#pragma once

#include <cmath>
#include <cstdint>

namespace sim {

// Counter-based random numbers: every value is a hash of a seed and the
// indices that name it (frame, pixel, purpose), so results never depend on
// the order or the thread in which they are drawn.
namespace rnd {

inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline std::uint64_t hash(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0)
{
    return mix(mix(seed ^ mix(a)) ^ (b * 0xd6e8feb86659fd93ULL));
}

// Key of one frame's per-pixel numbers.
inline std::uint64_t frameKey(std::uint64_t seed)
{
    return mix(seed ^ 0x51afd7ed558ccd1dULL);
}

// The number of (pixel, purpose) under a frame key: one step of the
// splitmix64 sequence at a position unique to the pair (purpose < 16).
inline std::uint64_t pixel(std::uint64_t key, std::uint64_t index, std::uint64_t purpose)
{
    return mix(key + (index * 16 + purpose) * 0x9e3779b97f4a7c15ULL);
}

// Uniform in [0, 1).
inline double uniform(std::uint64_t h)
{
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// Approximately standard normal from one hash: the sum of four uniform
// 16-bit parts, centred and scaled (Irwin-Hall; within 3.5 sigma). Cheap
// enough for per-pixel sensor noise.
inline float gaussian(std::uint64_t h)
{
    const std::uint32_t sum = std::uint32_t(h & 0xffff) + std::uint32_t((h >> 16) & 0xffff) +
                              std::uint32_t((h >> 32) & 0xffff) + std::uint32_t(h >> 48);
    // Mean 2 * 65535, standard deviation sqrt(4 / 12) * 65536.
    return (float(sum) - 131070.0f) * (1.7320508f / 65536.0f);
}

// Three roughly normal values (unit variance, triangular within 2.45) from
// one hash, for the three channels of a colour pixel.
inline void noise3(std::uint64_t h, float out[3])
{
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t a = std::uint32_t(h >> (20 * c)) & 0x3ff;
        const std::uint32_t b = std::uint32_t(h >> (20 * c + 10)) & 0x3ff;
        out[c] = (float(a) + float(b) - 1023.0f) * (2.4494897f / 1024.0f);
    }
}

// A small sequential generator for building scenes and paths.
class Sequence
{
public:
    explicit Sequence(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() { return mix(m_state++ * 0x2545f4914f6cdd1dULL + 0x632be59bd9b4e019ULL); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * rnd::uniform(next()); }

private:
    std::uint64_t m_state;
};

} // namespace rnd
} // namespace sim
