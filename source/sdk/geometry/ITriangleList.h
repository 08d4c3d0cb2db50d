#pragma once

namespace DIZ {

// Anything that is a list of triangles over vertex ids.
class ITriangleList
{
public:
    virtual ~ITriangleList() = default;

    virtual int GetTriangleCount() const = 0;
    // The three vertex ids of triangle t in ids[0..2].
    virtual void GetTriangleVertexIds(int t, int ids[3]) const = 0;

protected:
    ITriangleList() = default;
    ITriangleList(const ITriangleList&) = default;
    ITriangleList& operator=(const ITriangleList&) = default;
};

} // namespace DIZ
