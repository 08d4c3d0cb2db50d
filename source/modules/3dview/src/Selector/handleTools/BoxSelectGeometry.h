#pragma once

// Further geometry of the box select tool: builders of the box frame, the
// lasso trace and the lasso stroke band, the un-projection of the dragged
// rectangle, a second point-in-polygon test by ray crossings, the arrays of
// a geometry with removal of vertices or triangles, and tests of points and
// rays against triangles in the x-y plane or in space. The tool itself does
// not call them; they work on plain arrays so that they run headless.
// Window coordinates are pixels of the view camera's viewport, origin at its
// lower-left corner, y upwards.
//
// This header is private to the selector library and its tests.

#include <osg/Array>
#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/OccluderNode>
#include <osg/Vec2d>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <vector>

namespace qd3DSelect {

// The dragged rectangle's corners in the frame of a node (computeBoxFrame).
struct BoxCorners
{
    osg::Vec3f leftTop;
    osg::Vec3f rightTop;
    osg::Vec3f leftBottom;
    osg::Vec3f rightBottom;
};

// --- builders (outlines on the HUD camera: normal (0, 0, 1) and colour bound
// overall, unlit, 1.5 x pixelRatio wide unless stated)

// The box frame: the four corners in the order left-bottom, right-bottom,
// right-top, left-top, joined by GL_LINES elements 0-1, 1-2, 2-3, 3-0.
osg::ref_ptr<osg::Geode> createBoxFrameGeode(const BoxCorners& corners, const osg::Vec4f& colour, int pixelRatio);

// The lasso trace: one line loop through the trace points followed by the
// last point, drawn like the lasso outline (no depth test, no face culling).
osg::ref_ptr<osg::Geode> createLassoTraceGeode(const std::vector<osg::Vec3f>& trace, const osg::Vec3f& lastPoint,
                                               const osg::Vec4f& colour, int pixelRatio);

// The lasso stroke: drawable 0 is the band strokeWidth pixels wide along the
// path (strokeOutline as one polygon, tessellated into triangles; line width
// 10, no lighting, depth test or face culling); drawable 1 the first and the
// last point of the path as points of size strokeWidth (no lighting or depth
// test).
osg::ref_ptr<osg::Geode> createLassoStrokeGeode(const std::vector<osg::Vec3f>& path, int strokeWidth,
                                                const osg::Vec4f& colour);

// The outline of a band width pixels wide along the path, h = width / 2
// (integer division): for each segment the lines offset by h to its left and
// to its right in the window plane, each sampled at ten evenly spaced points
// from the segment's start to its end; the left samples in path order, then
// the right samples in reverse order. A segment shorter than one pixel ends
// the walk: four points at distance h diagonally around the path's first
// point are appended (right-up, right-down, left-down, left-up), then the
// right samples gathered so far in reverse.
std::vector<osg::Vec3f> strokeOutline(const std::vector<osg::Vec3f>& path, int width);

// --- rectangle un-projection and polygon tests

// The corners of the rectangle spanned by rectStart and rectEnd (window
// points relative to the camera's viewport), taken back at window depth 0.01
// into the local frame of node (the local-to-world matrix of its last
// parental path, cameras ignored; none for a node without parents): for a
// node with parents the exact inverse of the tools' window projection
// (WindowProjection). Without a viewport x and y are normalised device
// coordinates.
BoxCorners computeBoxFrame(const osg::Camera& camera, const osg::Node* node, const osg::Vec3f& rectStart,
                           const osg::Vec3f& rectEnd);

// Whether the two segments a1-a2 and b1-b2 meet (both segment parameters in
// [0, 1]); parallel segments never do.
bool segmentsIntersect(const osg::Vec2d& a1, const osg::Vec2d& a2, const osg::Vec2d& b1, const osg::Vec2d& b2);

// Whether the point lies on the segment s1-s2: the cross product of the
// segment and the point (from s1) is below the double epsilon in magnitude
// and the point lies within the segment's x and y extent.
bool pointOnSegment(const osg::Vec2d& point, const osg::Vec2d& s1, const osg::Vec2d& s2);

// Whether (x, y) lies inside the open path of the polygon's points (the last
// point is not joined to the first): on one of its segments, or the ray from
// (x, y) to (xmin - 10, y) crosses its non-horizontal segments an odd number
// of times. A segment end on the ray counts only when it is the segment's
// higher end, so a vertex on the ray counts once where the path crosses and
// twice or not at all where it turns back.
bool pointInPolygonCrossings(double x, double y, const std::vector<osg::Vec3f>& polygon);

// --- geometry arrays

// The arrays of a geometry: positions, colours and normals (per vertex, or
// one for all) and the triangles of its GL_TRIANGLES index lists. Any of
// them may be null.
struct GeometryArrays
{
    osg::ref_ptr<osg::Vec3Array> vertices;
    osg::ref_ptr<osg::Vec4Array> colors;
    osg::ref_ptr<osg::Vec3Array> normals;
    osg::ref_ptr<osg::Vec3iArray> triangles;

    void setVertices(osg::Vec3Array* array) { vertices = array; }
    void setColors(osg::Vec4Array* array) { colors = array; }
    void setNormals(osg::Vec3Array* array) { normals = array; }
    void setTriangles(osg::Vec3iArray* array) { triangles = array; }
};

// Makes the record refer to the geometry's own vertex, colour and normal
// arrays (each only when it is of the record's type and not empty) and
// appends one triangle per complete index triple of every GL_TRIANGLES
// osg::DrawElementsUInt set, in set order.
void readGeometryArrays(GeometryArrays& arrays, osg::Geometry* geometry);

// Puts the record into the geometry: its vertex array; its colours and
// normals when it has some (bound per vertex when there are as many as
// vertices, else overall); and, as primitive set 0 (added when the geometry
// has none), GL_TRIANGLES elements of all triangles, or GL_POINTS over all
// vertices when there are no triangles.
void writeGeometryArrays(const GeometryArrays& arrays, osg::Geometry* geometry);

// Appends to destination every source vertex whose index is not listed, in
// order, with its colour and normal when those are per vertex. Nothing
// happens for an empty list. When the destination ends without vertices it
// gets a new vertex array with the single point (0, 0, 0). indices is sorted.
void removeVertices(const GeometryArrays& source, GeometryArrays& destination, std::vector<int>& indices);

// Keeps the source triangles whose index is not listed and appends to
// destination the vertices they use (ascending, with the source's colour and
// normal at that index when it has one) and the kept triangles renumbered to
// them. A single colour or normal of the source is shared with destination.
// A triangle with a corner outside the source's vertices is left out. When
// no triangle is kept, destination's vertices and triangles become three
// points (0, 0, 0) and the one triangle (0, 1, 2). indices is sorted.
void removeTriangles(const GeometryArrays& source, GeometryArrays& destination, std::vector<int>& indices);

// --- triangles

// The area of the triangle's projection on the x-y plane.
double triangleArea2D(const osg::Vec3f& p, const osg::Vec3f& q, const osg::Vec3f& r);

// The triangle finders test in the x-y plane: a triangle holds the point
// when the areas of the three triangles the point makes with its edges add
// up to its own area within 0.01. Triangles (or listed indices) that name a
// missing triangle or vertex are passed over.

// The first listed triangle index whose triangle holds the point; -1 when
// none does or the list is empty.
int findTriangleInList(const osg::Vec3f& point, const std::vector<int>& list, const osg::Vec3iArray& triangles,
                       const osg::Vec3Array& vertices);

// The position of the first triangle that holds the point; -1 when none does.
int findTriangleContaining(const osg::Vec3f& point, const osg::Vec3iArray& triangles, const osg::Vec3Array& vertices);

// The first listed triangle index whose triangle holds the centroid of a, b
// and c; -1 when none does.
int findTriangleContainingCentroid(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec3f& c,
                                   const osg::Vec3iArray& triangles, const std::vector<int>& list,
                                   const osg::Vec3Array& vertices);

// Whether p lies within the stroke of a circle moving along the line from q
// to r while its radius goes from a to b: p's distance from the line through
// q and r is below the radius interpolated at p's position along q -> r
// (the projection parameter, clamped to [0, 1]). With q and r equal it is the
// circle of radius a about q.
bool pointInCircle2(const osg::Vec3f& p, const osg::Vec3f& q, const osg::Vec3f& r, float a, float b);

// Möller-Trumbore: whether the ray from origin along direction hits the
// triangle v0 v1 v2 (inside or on its edges) at a ray parameter above
// 0.0001; point gets the hit. A ray whose determinant is below 0.0001 in
// magnitude (nearly parallel to the triangle) never hits.
bool intersectRayTriangle(const osg::Vec3f& v0, const osg::Vec3f& v1, const osg::Vec3f& v2, const osg::Vec3f& origin,
                          const osg::Vec3f& direction, osg::Vec3f& point);

// out becomes the triangle itself followed by every other candidate, in
// candidate order, that one of the three rays from origin through the
// triangle's corners hits (intersectRayTriangle): a candidate anywhere along
// those rays counts, also beyond the corners.
void occludingTriangles(int triangle, const osg::Vec3f& origin, const std::vector<int>& candidates,
                        const osg::Vec3iArray& triangles, const osg::Vec3Array& vertices, std::vector<int>& out);

// An occluder node named "Occluder" whose convex planar occluder is the quad
// of the four corners, with a child geode that shows the quad in translucent
// white (1, 1, 1, 0.5), unlit, blended, in the transparent bin.
osg::ref_ptr<osg::OccluderNode> createOccluderNode(const osg::Vec3f& c0, const osg::Vec3f& c1, const osg::Vec3f& c2,
                                                   const osg::Vec3f& c3);

// The angle in degrees between a turned by the rotation of m (its scale and
// translation play no part) and b. a and b are normalised in place. Within 0.0001 of a cosine of 1 or -1 the answer
// is exactly 0 or 180.
float angleBetween(osg::Vec3f& a, osg::Vec3f& b, const osg::Matrixd& m);

} // namespace qd3DSelect
