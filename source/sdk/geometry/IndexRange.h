#pragma once

#include <cstddef>

namespace DIZ {

// A read-only view of consecutive ints inside a cache (the neighbours of one
// point, the triangles around one vertex, ...). Valid while the cache that
// handed it out is neither rebuilt nor destroyed.
class IndexRange
{
public:
    constexpr IndexRange() = default;
    constexpr IndexRange(const int* first, const int* last) : m_first(first), m_last(last) {}

    constexpr const int* begin() const { return m_first; }
    constexpr const int* end() const { return m_last; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(m_last - m_first); }
    constexpr bool empty() const { return m_first == m_last; }
    constexpr int operator[](std::size_t i) const { return m_first[i]; }

private:
    const int* m_first = nullptr;
    const int* m_last = nullptr;
};

} // namespace DIZ
