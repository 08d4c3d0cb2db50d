#pragma once

// INTERNAL HEADER of the geometry library: union-find over 0..n-1, shared by
// the point-cloud and mesh algorithms. Not part of the public interface.

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace DIZ {

// Union-find with path halving and union by size; on equal sizes the lower
// root wins, so results do not depend on the order of the unions.
class DisjointSets
{
public:
    explicit DisjointSets(int n) : m_parent(static_cast<std::size_t>(n)), m_size(static_cast<std::size_t>(n), 1)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    int Find(int i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }
    void Unite(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a == b) {
            return;
        }
        if (m_size[a] < m_size[b] || (m_size[a] == m_size[b] && b < a)) {
            std::swap(a, b);
        }
        m_parent[b] = a;
        m_size[a] += m_size[b];
    }
    int Size(int i) { return m_size[Find(i)]; }

private:
    std::vector<int> m_parent;
    std::vector<int> m_size;
};

} // namespace DIZ
