/*
 * Keeps a point cloud in parallel lists, where entry i of each existing list belongs to point i.
 * The length of the x list is the point count, and a flag per attribute tells whether its lists
 * take part. Calls that change the count, such as Resize and InsertPoint, treat the lists of the
 * attributes switched on alike and drop a grid that no longer fits. The list getters let callers
 * change lengths behind these methods, so CheckConsistency compares them afresh. Per-point access
 * checks the flags but not the index.
 */
#include "PointCloud.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DIZ {

namespace {

template <typename T>
void freeList(std::vector<T>& v)
{
    // clear() would keep the capacity, so the memory is handed to a temporary that releases it at
    // the end of the statement.
    std::vector<T>().swap(v);
}

template <typename T>
std::size_t listBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

} // namespace

// A grid requested here is 0 x 0, which agrees with zero points. InsertPoint or a Resize to
// another count drops it again, so a real grid comes from SetGrid or SetGridSize.
PointCloud::PointCloud(bool hasNormal, bool hasColor, bool hasGrey, bool hasGrid)
    : m_hasNormal(hasNormal), m_hasColor(hasColor), m_hasGrey(hasGrey), m_hasGrid(hasGrid)
{
}

Vector3 PointCloud::GetPointNormal(int i) const
{
    if (!m_hasNormal) {
        return {};
    }
    return {m_nx[i], m_ny[i], m_nz[i]};
}

Color4 PointCloud::GetPointColor(int i) const
{
    return m_hasColor ? m_color[i] : Color4();
}

std::uint8_t PointCloud::GetPointGrey(int i) const
{
    return m_hasGrey ? m_grey[i] : 0;
}

// One non-finite coordinate is enough to make a point invalid, and infinity counts as well as NaN.
bool PointCloud::IsPointValid(int i) const
{
    return std::isfinite(m_x[i]) && std::isfinite(m_y[i]) && std::isfinite(m_z[i]);
}

void PointCloud::SetHasNormal(bool on)
{
    m_hasNormal = on;
    if (on) {
        // resize() keeps entries already there, so switching on an attribute that is already on
        // and has the right length changes nothing.
        m_nx.resize(m_x.size(), 0.0f);
        m_ny.resize(m_x.size(), 0.0f);
        m_nz.resize(m_x.size(), 0.0f);
    } else {
        freeList(m_nx);
        freeList(m_ny);
        freeList(m_nz);
    }
}

void PointCloud::SetHasColor(bool on)
{
    m_hasColor = on;
    if (on) {
        m_color.resize(m_x.size(), Color4());
    } else {
        freeList(m_color);
    }
}

void PointCloud::SetHasGrey(bool on)
{
    m_hasGrey = on;
    if (on) {
        m_grey.resize(m_x.size(), 0);
    } else {
        freeList(m_grey);
    }
}

bool PointCloud::SetGrid(int width, int height)
{
    // The product is formed in 64 bits so that it cannot overflow before the test: 50000 x 50000
    // gives 2500000000, above the int limit, and is refused before any point is dropped.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > 0x7fffffffLL) {
        return false;
    }
    // Emptying first makes Resize give every attribute its default; otherwise old colours and
    // normals would survive in the new cells.
    Clear();
    Resize(width * height);
    // Resize puts new points at the origin, which counts as valid, so the coordinates are
    // overwritten here.
    std::fill(m_x.begin(), m_x.end(), kInvalidCoord);
    std::fill(m_y.begin(), m_y.end(), kInvalidCoord);
    std::fill(m_z.begin(), m_z.end(), kInvalidCoord);
    m_hasGrid = true;
    m_gridWidth = width;
    m_gridHeight = height;
    return true;
}

bool PointCloud::SetGridSize(int width, int height)
{
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height != GetPointCount()) {
        return false;
    }
    m_hasGrid = true;
    m_gridWidth = width;
    m_gridHeight = height;
    return true;
}

void PointCloud::ClearGrid()
{
    m_hasGrid = false;
    m_gridWidth = 0;
    m_gridHeight = 0;
}

int PointCloud::GetGridIndex(int col, int row) const
{
    // Both ranges are tested because a column past the edge would land in the next row: with width
    // 4, column 4 of row 0 would give index 4, the cell (0, 1).
    if (!m_hasGrid || col < 0 || row < 0 || col >= m_gridWidth || row >= m_gridHeight) {
        return -1;
    }
    return row * m_gridWidth + col;
}

void PointCloud::SetPointInvalid(int i)
{
    m_x[i] = m_y[i] = m_z[i] = kInvalidCoord;
}

int PointCloud::GetValidPointCount() const
{
    int n = 0;
    const int count = GetPointCount();
    for (int i = 0; i < count; ++i) {
        // The count is taken anew on each call, since callers can write coordinates directly
        // through the list getters.
        n += IsPointValid(i) ? 1 : 0;
    }
    return n;
}

void PointCloud::SetPointCoord(int i, const Vector3& p)
{
    m_x[i] = static_cast<float>(p.x);
    m_y[i] = static_cast<float>(p.y);
    m_z[i] = static_cast<float>(p.z);
}

void PointCloud::SetPointCoord(int i, float x, float y, float z)
{
    m_x[i] = x;
    m_y[i] = y;
    m_z[i] = z;
}

void PointCloud::SetPointNormal(int i, const Vector3& n)
{
    if (m_hasNormal) {
        m_nx[i] = static_cast<float>(n.x);
        m_ny[i] = static_cast<float>(n.y);
        m_nz[i] = static_cast<float>(n.z);
    }
}

void PointCloud::SetPointColor(int i, const Color4& c)
{
    if (m_hasColor) {
        m_color[i] = c;
    }
}

void PointCloud::SetPointGrey(int i, std::uint8_t grey)
{
    if (m_hasGrey) {
        m_grey[i] = grey;
    }
}

int PointCloud::InsertPoint(const Vector3& coord, const Vector3& normal, const Color4& color,
                            std::uint8_t grey)
{
    // Must be read before the first push_back, because the count is the length of the x list.
    const int index = GetPointCount();
    m_x.push_back(static_cast<float>(coord.x));
    m_y.push_back(static_cast<float>(coord.y));
    m_z.push_back(static_cast<float>(coord.z));
    if (m_hasNormal) {
        m_nx.push_back(static_cast<float>(normal.x));
        m_ny.push_back(static_cast<float>(normal.y));
        m_nz.push_back(static_cast<float>(normal.z));
    }
    if (m_hasColor) {
        m_color.push_back(color);
    }
    if (m_hasGrey) {
        m_grey.push_back(grey);
    }
    ClearGrid();
    return index;
}

int PointCloud::InsertPoint(float x, float y, float z)
{
    return InsertPoint(Vector3(x, y, z));
}

void PointCloud::Clear()
{
    // clear() leaves the capacity in place, so refilling to a similar size needs no new memory.
    m_x.clear();
    m_y.clear();
    m_z.clear();
    m_nx.clear();
    m_ny.clear();
    m_nz.clear();
    m_color.clear();
    m_grey.clear();
    ClearGrid();
}

void PointCloud::Reserve(int n)
{
    // A negative n would turn into a huge unsigned size below.
    if (n <= 0) {
        return;
    }
    const auto size = static_cast<std::size_t>(n);
    m_x.reserve(size);
    m_y.reserve(size);
    m_z.reserve(size);
    if (m_hasNormal) {
        m_nx.reserve(size);
        m_ny.reserve(size);
        m_nz.reserve(size);
    }
    if (m_hasColor) {
        m_color.reserve(size);
    }
    if (m_hasGrey) {
        m_grey.reserve(size);
    }
}

void PointCloud::Resize(int n)
{
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    m_x.resize(size, 0.0f);
    m_y.resize(size, 0.0f);
    m_z.resize(size, 0.0f);
    if (m_hasNormal) {
        m_nx.resize(size, 0.0f);
        m_ny.resize(size, 0.0f);
        m_nz.resize(size, 0.0f);
    }
    if (m_hasColor) {
        m_color.resize(size, Color4());
    }
    if (m_hasGrey) {
        m_grey.resize(size, 0);
    }
    if (m_hasGrid && static_cast<long long>(m_gridWidth) * m_gridHeight != static_cast<long long>(size)) {
        ClearGrid();
    }
}

void PointCloud::Swap(PointCloud& other) noexcept
{
    std::swap(*this, other);
}

bool PointCloud::CheckConsistency() const
{
    const std::size_t n = m_x.size();
    if (m_y.size() != n || m_z.size() != n) {
        return false;
    }
    if (m_hasNormal && (m_nx.size() != n || m_ny.size() != n || m_nz.size() != n)) {
        return false;
    }
    if (m_hasColor && m_color.size() != n) {
        return false;
    }
    if (m_hasGrey && m_grey.size() != n) {
        return false;
    }
    if (m_hasGrid && static_cast<long long>(m_gridWidth) * m_gridHeight != static_cast<long long>(n)) {
        return false;
    }
    return true;
}

bool PointCloud::GetBoundingBox(Vector3& min, Vector3& max, int stride) const
{
    const int step = std::max(stride, 1);
    // The shortest coordinate list limits the loop, so lists of unequal length are not read past
    // their end.
    const int n = static_cast<int>(std::min({m_x.size(), m_y.size(), m_z.size()}));
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
    bool any = false;
    for (int i = 0; i < n; i += step) {
        const float p[3] = {m_x[i], m_y[i], m_z[i]};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Until a valid point is found the corners are only placeholders. The first one sets
            // both, so x values 5 and 7 give 5 to 7, not 0 to 7.
            if (!any || p[k] < lo[k]) {
                lo[k] = p[k];
            }
            if (!any || p[k] > hi[k]) {
                hi[k] = p[k];
            }
        }
        any = true;
    }
    min = Vector3(lo[0], lo[1], lo[2]);
    max = Vector3(hi[0], hi[1], hi[2]);
    return any;
}

std::size_t PointCloud::GetMemoryBytes() const
{
    // The lists of absent attributes are counted too; freeList is what brings them down when an
    // attribute is switched off.
    return listBytes(m_x) + listBytes(m_y) + listBytes(m_z) + listBytes(m_nx) + listBytes(m_ny) +
           listBytes(m_nz) + listBytes(m_color) + listBytes(m_grey);
}

} // namespace DIZ
