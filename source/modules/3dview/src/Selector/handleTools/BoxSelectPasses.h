#pragma once

// The selection passes of the box select tool, apart from its events and
// colours: which vertices of a point cloud, or which triangles of a mesh,
// lie inside a drawn shape, face the camera and are not hidden by a nearer
// surface. Pure functions of the model geometry, the camera and the view's
// depth, so that they run headless.
//
// Rules every pass shares:
// - A vertex at or behind the eye lies inside no shape (its projection
//   would come out mirrored), also under select-through.
// - A vertex faces the camera when its normal n points against the viewing
//   direction in model coordinates (n . d < 0). A vertex without a normal
//   of its own (no per-vertex normal array, or one shorter than the
//   vertices) faces it, as the view lights it. A triangle faces the camera
//   when its three corners do; when a corner has no normal of its own, by
//   its winding: counter-clockwise in the window.
// - Visibility compares a vertex's (or a triangle centroid's) distance from
//   the eye with the drawn depth at its pixel, under the matrices the depth
//   was drawn with (nl::selshape::isPointVisible).
//
// This header is private to the selector library and its tests.

#include "ISelectionView.h"

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/Vec3f>
#include <osg/Vec3i>

#include <cstddef>
#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace qd3DSelect {

// What a pass reads of the model and the view, gathered when it starts.
struct PassScene
{
    // The model geometry: nl::firstGeometry of the model node.
    const osg::Geometry* geometry = nullptr;
    // The view's master camera: view and projection matrices and viewport.
    const osg::Camera* camera = nullptr;
    // The view's depth (ISelectionView::currentDepth); with a null image the
    // passes test no visibility.
    nl::SelectionDepth depth;
};

// A mesh when the last GL_TRIANGLES osg::DrawElementsUInt set of the
// geometry holds indices; a point cloud otherwise.
bool isTriangleMesh(const osg::Geometry& geometry);

// The triangles of every GL_TRIANGLES osg::DrawElementsUInt set, in set
// order, three indices at a time (incomplete triples left out): triangle t
// of a selection is element t of this list.
std::vector<osg::Vec3i> geometryTriangles(const osg::Geometry& geometry);

// The number of selectable elements: triangles of a mesh, vertices of a
// point cloud.
std::size_t elementCount(const osg::Geometry& geometry);

// What a pass found. ran is false when the pass could not run (no geometry,
// no camera or no viewport, no osg::Vec3Array of vertices or an empty one):
// the caller then reports nothing. A model without normals runs (its
// elements face the camera by the rules above). indices are ascending,
// without repeats.
struct PassResult
{
    bool ran = false;
    std::vector<int> indices;
};

// The elements inside a window polygon (the rectangle's four corners, a
// lasso path or a clicked polygon; z ignored): a vertex, or all three
// corners of a triangle, inside; unless selectThrough, facing the camera and
// visible (a triangle by its centroid).
PassResult elementsInPolygon(const PassScene& scene, const std::vector<osg::Vec3f>& polygon, bool selectThrough);

// One brush step: the elements strictly inside the circle (all three
// corners of a triangle) that face the camera; no visibility test.
PassResult elementsInBrush(const PassScene& scene, const osg::Vec3f& centre, float radius);

// The brush steps of one stroke: the model is projected at the first step
// and its window points serve every later step, as long as the scene is the
// one they were projected in (same geometry, vertex and normal arrays
// unmodified, model transform, view matrix, viewport, and projection but for
// its near and far planes, which move no window point); otherwise, and after
// reset, the next step projects again. Each step finds what elementsInBrush
// finds.
class BrushStroke
{
public:
    BrushStroke();
    ~BrushStroke();
    BrushStroke(const BrushStroke&) = delete;
    BrushStroke& operator=(const BrushStroke&) = delete;

    PassResult step(const PassScene& scene, const osg::Vec3f& centre, float radius);
    // Forgets the window points (a new stroke starts).
    void reset();
    // Whether window points are held (for tests).
    bool projected() const { return static_cast<bool>(m_model); }

private:
    struct Projected;
    std::unique_ptr<Projected> m_model;
};

// The connected regions of the model grown from the visible, camera-facing
// elements under the window polygon (the click's square): point indices of
// the cloud, or triangle ids of the mesh in the geometry's triangle order.
// Without the matching cloud or mesh nothing is found (ran stays true when
// the geometry could be read): the cloud must have one point per vertex;
// the mesh must give the geometry's triangles as the view draws it (its
// triangles with ids inside its vertex range, in order) and, unless the
// geometry gives every triangle corner its own vertex (per-triangle texture
// coordinates and no non-zero vertex ones), its vertices. Seeds are vertex
// ids of the mesh: the geometry's triangle corners, or the mesh's own
// corner ids when every corner has its own vertex.
PassResult connectedRegion(const PassScene& scene, const std::vector<osg::Vec3f>& polygon,
                           const DIZ::PointCloud* cloud, const DIZ::TriMesh* mesh);

} // namespace qd3DSelect
