#pragma once

#include "Color4.h"
#include "ITriangleList.h"
#include "Vector3.h"

namespace DIZ {

// A triangle mesh: vertices with optional normals, colours and texture
// coordinates; triangles with optional normals, per-corner texture
// coordinates and colours. Texture coordinates are Vector3 with x = u,
// y = v, z = 0. The getters of an attribute the mesh does not have return
// its default (zero vector, Color4()).
class ITriMesh : public ITriangleList
{
public:
    virtual int GetVertexCount() const = 0;
    virtual Vector3 GetVertexCoord(int v) const = 0;

    virtual bool HasVertexNormal() const = 0;
    virtual bool HasVertexColor() const = 0;
    virtual bool HasVertexTexCoord() const = 0;
    virtual bool HasTriangleNormal() const = 0;
    virtual bool HasTriangleTexCoord() const = 0;
    virtual bool HasTriangleColor() const = 0;

    virtual Vector3 GetVertexNormal(int v) const = 0;
    virtual Color4 GetVertexColor(int v) const = 0;
    virtual Vector3 GetVertexTexcoord(int v) const = 0;
    virtual Vector3 GetTriangleNormal(int t) const = 0;
    // Texture coordinate of corner 0..2 of triangle t.
    virtual Vector3 GetTriangleTexcoord(int t, int corner) const = 0;
    virtual Color4 GetTriangleColor(int t) const = 0;

protected:
    ITriMesh() = default;
    ITriMesh(const ITriMesh&) = default;
    ITriMesh& operator=(const ITriMesh&) = default;
};

} // namespace DIZ
