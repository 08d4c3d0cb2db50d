#pragma once

// Cutting a model geometry with a plane: the part the view shows while a
// clipping plane is on becomes a geometry of its own. This header is
// private to the selector library and its tests.
//
// The plane is the one in the geometry's state set: "isLineClipMode",
// "normalOfPlane" (n) and "pOnPlane" (p), in the geometry's own
// coordinates. The model shaders hide every fragment where n·(v − p) < 0,
// so the clip keeps exactly the vertices where n·(v − p) > 0: what the user
// sees is what the crop keeps. A vertex on the plane is cut; a zero normal
// cuts nothing (no result). The line clipping tool writes the negated
// normal of its plane, so the side its arrow points to is the side cut
// away.

#include <osg/Geometry>
#include <osg/Referenced>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <set>
#include <vector>

namespace qd3DClip {

// The indices of the input vertices a clip removed, carried as the user
// data of the clipped geometry (empty for a mesh).
class SetIntUserData : public osg::Referenced
{
public:
    explicit SetIntUserData(std::set<int> indices) : _indices(std::move(indices)) {}
    const std::set<int>& indices() const { return _indices; }

protected:
    ~SetIntUserData() override = default;

private:
    std::set<int> _indices;
};

// How the vertices lie against the plane through point whose normal points
// to the kept side: 0 none on either side (or no vertices), 1 all kept side
// or on the plane, 2 all cut side or on the plane, 3 both sides.
int classifyAgainstPlane(const osg::Geometry& geometry, const osg::Vec3f& point, const osg::Vec3f& keepNormal);

// The part of the geometry strictly on the side keepNormal points to.
// A point cloud (no GL_TRIANGLES DrawElementsUInt) keeps its surviving
// points, with their colours and normals when it has one per vertex, and
// the removed indices ascending as SetIntUserData. A mesh keeps its whole
// triangles and gains, for every triangle that crosses the plane, one or two
// triangles ending on it with vertices of their own; an overall colour or
// normal stays shared. A mesh of which nothing is left becomes one
// degenerate triangle at the origin, which draws nothing (see
// isEmptyClipResult). The output takes the input's state set.
osg::ref_ptr<osg::Geometry> clipGeometry(const osg::Geometry& geometry, const osg::Vec3f& point,
                                         const osg::Vec3f& keepNormal);

// One clipped copy per geometry, or null where the clip mode is off, the
// geometry has no vertices or the plane does not separate anything (every
// vertex on it, or a zero normal). Reads the plane from the uniforms.
std::vector<osg::ref_ptr<osg::Geometry>> clipGeometries(const std::vector<osg::Geometry*>& geometries);

// Whether a clipped geometry holds nothing of the model: no points, or only
// the degenerate triangle of a mesh of which nothing is left.
bool isEmptyClipResult(const osg::Geometry& clipped);

} // namespace qd3DClip
