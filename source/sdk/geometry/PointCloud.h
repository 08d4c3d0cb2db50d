#pragma once

#include "Color4.h"
#include "IGridPointCloud.h"
#include "Vector3.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace DIZ {

// A point cloud stored as parallel lists (structure of arrays): x, y and z
// coordinates as floats, optional normal x, y and z as floats, optional
// RGBA colours (Color4) and optional grey values (one byte), and an
// optional grid for organised frame clouds. A coloured point with a normal
// takes 28 bytes.
//
// Which attributes exist is a flag per attribute (HasNormal, HasColor,
// HasGrey), set at construction or with SetHasNormal/SetHasColor/SetHasGrey;
// the point count is the length of the x list. The list getters hand out
// the lists themselves so that readers and fillers work without copies; a
// caller that resizes one list resizes the others of the existing
// attributes to the same length (CheckConsistency tells whether that
// holds; the library's operations refuse inconsistent clouds).
//
// Organised clouds: HasGrid with width x height = point count; invalid
// points have NaN coordinates (SetPointInvalid, IsPointValid).
//
// Not thread-safe: concurrent readers are fine, a writer needs exclusive
// access.
class PointCloud final : public IGridPointCloud
{
public:
    // Coordinate value of an invalid grid point.
    static constexpr float kInvalidCoord = std::numeric_limits<float>::quiet_NaN();

    explicit PointCloud(bool hasNormal = false, bool hasColor = false, bool hasGrey = false,
                        bool hasGrid = false);
    PointCloud(const PointCloud&) = default;
    PointCloud(PointCloud&&) noexcept = default;
    PointCloud& operator=(const PointCloud&) = default;
    PointCloud& operator=(PointCloud&&) noexcept = default;
    ~PointCloud() override = default;

    // --- IPointList / IPointCloud / IGridPointCloud
    int GetPointCount() const override { return static_cast<int>(m_x.size()); }
    Vector3 GetPointCoord(int i) const override { return {m_x[i], m_y[i], m_z[i]}; }
    bool HasNormal() const override { return m_hasNormal; }
    bool HasColor() const override { return m_hasColor; }
    bool HasGrey() const override { return m_hasGrey; }
    Vector3 GetPointNormal(int i) const override;
    Color4 GetPointColor(int i) const override;
    std::uint8_t GetPointGrey(int i) const override;
    bool HasGrid() const override { return m_hasGrid; }
    int GetGridWidth() const override { return m_gridWidth; }
    int GetGridHeight() const override { return m_gridHeight; }
    bool IsPointValid(int i) const override;

    bool IsEmpty() const { return m_x.empty(); }

    // --- attribute flags. Switching an attribute on sizes its lists to the
    // point count with default values (zero normal, Color4(), grey 0);
    // switching it off frees them.
    void SetHasNormal(bool on);
    void SetHasColor(bool on);
    void SetHasGrey(bool on);

    // --- grid. SetGrid makes the cloud organised: width x height points,
    // all invalid (previous points and attributes are dropped, attribute
    // flags stay). A non-positive size returns false and changes nothing.
    bool SetGrid(int width, int height);
    // Marks the cloud as organised with the given size when the point count
    // is width x height (points kept); false and no change otherwise.
    bool SetGridSize(int width, int height);
    // The cloud is no longer organised; points (invalid ones included) stay.
    void ClearGrid();
    // Point index of grid cell (col, row); -1 outside the grid or without one.
    int GetGridIndex(int col, int row) const;
    // Sets the coordinates of point i to NaN (its other attributes stay).
    void SetPointInvalid(int i);
    // Number of points with finite coordinates.
    int GetValidPointCount() const;

    // --- per point (0 <= i < count; not range-checked)
    void SetPointCoord(int i, const Vector3& p);
    void SetPointCoord(int i, float x, float y, float z);
    // These write only when the attribute exists.
    void SetPointNormal(int i, const Vector3& n);
    void SetPointColor(int i, const Color4& c);
    void SetPointGrey(int i, std::uint8_t grey);

    // Appends a point and returns its index. Attributes the cloud has take
    // the given values, the others are ignored. An organised cloud loses its
    // grid (the count no longer matches).
    int InsertPoint(const Vector3& coord, const Vector3& normal = Vector3(),
                    const Color4& color = Color4(), std::uint8_t grey = 0);
    int InsertPoint(float x, float y, float z);

    // Removes every point and the grid; attribute flags stay.
    void Clear();
    // Reserves room for n points in every existing list.
    void Reserve(int n);
    // n points: new ones at the origin with default attributes. An organised
    // cloud keeps its grid only when n is its width x height.
    void Resize(int n);
    void Swap(PointCloud& other) noexcept;

    // --- lists (one entry per point)
    std::vector<float>* GetCoordXList() { return &m_x; }
    std::vector<float>* GetCoordYList() { return &m_y; }
    std::vector<float>* GetCoordZList() { return &m_z; }
    const std::vector<float>* GetCoordXList() const { return &m_x; }
    const std::vector<float>* GetCoordYList() const { return &m_y; }
    const std::vector<float>* GetCoordZList() const { return &m_z; }
    std::vector<float>* GetNormalXList() { return &m_nx; }
    std::vector<float>* GetNormalYList() { return &m_ny; }
    std::vector<float>* GetNormalZList() { return &m_nz; }
    const std::vector<float>* GetNormalXList() const { return &m_nx; }
    const std::vector<float>* GetNormalYList() const { return &m_ny; }
    const std::vector<float>* GetNormalZList() const { return &m_nz; }
    std::vector<Color4>* GetColorList() { return &m_color; }
    const std::vector<Color4>* GetColorList() const { return &m_color; }
    std::vector<std::uint8_t>* GetGreyList() { return &m_grey; }
    const std::vector<std::uint8_t>* GetGreyList() const { return &m_grey; }

    // True when every existing attribute list has the point count's length
    // (and an organised cloud has width x height points).
    bool CheckConsistency() const;

    // Axis-aligned box of the valid points, looking at every stride-th
    // point (stride < 1 counts as 1); false and both corners zero when
    // there is no valid point.
    bool GetBoundingBox(Vector3& min, Vector3& max, int stride = 1) const;

    // Bytes held by the lists (their capacity), without the object itself.
    std::size_t GetMemoryBytes() const;

private:
    std::vector<float> m_x, m_y, m_z;
    std::vector<float> m_nx, m_ny, m_nz;
    std::vector<Color4> m_color;
    std::vector<std::uint8_t> m_grey;
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    bool m_hasNormal = false;
    bool m_hasColor = false;
    bool m_hasGrey = false;
    bool m_hasGrid = false;
};

} // namespace DIZ
