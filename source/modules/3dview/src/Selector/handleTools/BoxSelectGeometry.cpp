/*
 * Builds the drawings a shape selection shows and does the arithmetic behind it. computeBoxFrame
 * carries a window rectangle back into a node's local space. A geometry can be edited in three
 * steps through GeometryArrays: readGeometryArrays collects its arrays, removeVertices or
 * removeTriangles fills a destination without the listed elements, and writeGeometryArrays puts
 * the result into a geometry. The searches for a triangle under a point share one check that skips
 * indices which do not exist and one area test in x and y. No state is kept between calls.
 */
#include "BoxSelectGeometry.h"

#include "SelectionShapes.h"

#include "LogRecord.h"

#include <osg/ConvexPlanarOccluder>
#include <osg/CullFace>
#include <osg/LineWidth>
#include <osg/Point>
#include <osg/PrimitiveSet>
#include <osg/Quat>
#include <osg/Transform>
#include <osg/Viewport>
#include <osgUtil/Tessellator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qd3DSelect {

namespace {

constexpr double kBoxGeomEpsilon = std::numeric_limits<double>::epsilon();

// Drawn over everything and from both sides.
void boxGeomOverlayState(osg::StateSet* state)
{
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    // The mode below has to stay off: with culling on, FRONT_AND_BACK would make GL drop every
    // polygon of the drawable.
    state->setAttribute(new osg::CullFace(osg::CullFace::FRONT_AND_BACK));
    state->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
}

// The corners of triangle t when it and its corners exist.
bool boxGeomTriangleCorners(const osg::Vec3iArray& triangles, int t, const osg::Vec3Array& vertices,
                            osg::Vec3f corners[3])
{
    // The triangle number and its vertex numbers are both checked, so callers may pass indices
    // that do not fit the arrays. After a false return corners may be partly filled.
    if (t < 0 || static_cast<std::size_t>(t) >= triangles.size()) {
        return false;
    }
    const osg::Vec3i& triangle = triangles[static_cast<std::size_t>(t)];
    for (int k = 0; k < 3; ++k) {
        const int v = triangle[k];
        if (v < 0 || static_cast<std::size_t>(v) >= vertices.size()) {
            return false;
        }
        corners[k] = vertices[static_cast<std::size_t>(v)];
    }
    return true;
}

// Whether the x-y projection of the triangle holds the point: the three
// triangles the point makes with the edges fill the triangle's area.
bool boxGeomTriangleHolds(const osg::Vec3f corners[3], const osg::Vec3f& point)
{
    // For the corners (0,0), (4,0), (0,4), with area 8, the point (1,1) gives 2 + 4 + 2 = 8 and is
    // held, while (3,3) gives 6 + 4 + 6 = 16 and is not. The slack of 0.01 is an area in the
    // vertices' own units and lets points on an edge pass despite rounding.
    const osg::Vec3f& a = corners[0];
    const osg::Vec3f& b = corners[1];
    const osg::Vec3f& c = corners[2];
    const double sum = triangleArea2D(a, point, c) + triangleArea2D(point, b, c) + triangleArea2D(a, b, point);
    return std::abs(sum - triangleArea2D(a, b, c)) < 0.01;
}

// Where triangles overlap in x and y, the order of the list decides. The result is the triangle's
// own number, not its place in the list, or -1 when none holds the point.
int boxGeomFirstListedHolding(const osg::Vec3f& point, const std::vector<int>& list, const osg::Vec3iArray& triangles,
                              const osg::Vec3Array& vertices)
{
    for (int t : list) {
        osg::Vec3f corners[3];
        if (boxGeomTriangleCorners(triangles, t, vertices, corners) && boxGeomTriangleHolds(corners, point)) {
            return t;
        }
    }
    return -1;
}

// The list has to be in ascending order, or the binary search misses entries; removeVertices and
// removeTriangles sort their indices for this.
bool boxGeomListed(const std::vector<int>& sorted, int index)
{
    return std::binary_search(sorted.begin(), sorted.end(), index);
}

osg::Vec2d boxGeomXY(const osg::Vec3f& p) { return osg::Vec2d(p.x(), p.y()); }

double boxGeomCross(const osg::Vec2d& u, const osg::Vec2d& v) { return u.x() * v.y() - u.y() * v.x(); }

} // namespace

// --- builders

osg::ref_ptr<osg::Geode> createBoxFrameGeode(const BoxCorners& corners, const osg::Vec4f& colour, int pixelRatio)
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(corners.leftBottom);
    vertices->push_back(corners.rightBottom);
    vertices->push_back(corners.rightTop);
    vertices->push_back(corners.leftTop);
    osg::ref_ptr<osg::Geometry> geometry = nl::selshape::plainGeometry(vertices.get(), colour);
    geometry->getOrCreateStateSet()->setAttribute(new osg::LineWidth(1.5f * static_cast<float>(pixelRatio)));
    osg::ref_ptr<osg::DrawElementsUInt> lines = new osg::DrawElementsUInt(GL_LINES);
    for (unsigned index : {0u, 1u, 1u, 2u, 2u, 3u, 3u, 0u}) {
        lines->push_back(index);
    }
    geometry->addPrimitiveSet(lines.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

osg::ref_ptr<osg::Geode> createLassoTraceGeode(const std::vector<osg::Vec3f>& trace, const osg::Vec3f& lastPoint,
                                               const osg::Vec4f& colour, int pixelRatio)
{
    std::vector<osg::Vec3f> points(trace);
    points.push_back(lastPoint);
    return nl::selshape::lassoGeode(points, colour, pixelRatio);
}

osg::ref_ptr<osg::Geode> createLassoStrokeGeode(const std::vector<osg::Vec3f>& path, int strokeWidth,
                                                const osg::Vec4f& colour)
{
    const std::vector<osg::Vec3f> outline = strokeOutline(path, strokeWidth);
    osg::ref_ptr<osg::Vec3Array> bandVertices = new osg::Vec3Array(outline.begin(), outline.end());
    osg::ref_ptr<osg::Geometry> band = nl::selshape::plainGeometry(bandVertices.get(), colour);
    band->addPrimitiveSet(new osg::DrawArrays(GL_POLYGON, 0, static_cast<GLsizei>(bandVertices->size())));
    // GL fills a polygon reliably only when it is convex, which the band around a bent path is
    // not, so the tessellator replaces it with pieces GL can fill. Fewer than three vertices
    // enclose no area.
    if (bandVertices->size() >= 3) {
        osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
        tessellator->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
        tessellator->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
        tessellator->setBoundaryOnly(false);
        tessellator->retessellatePolygons(*band);
    }
    osg::StateSet* bandState = band->getOrCreateStateSet();
    bandState->setAttribute(new osg::LineWidth(10.0f));
    boxGeomOverlayState(bandState);

    osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
    if (!path.empty()) {
        ends->push_back(path.front());
        ends->push_back(path.back());
    }
    osg::ref_ptr<osg::Geometry> endPoints = nl::selshape::plainGeometry(ends.get(), colour);
    endPoints->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(ends->size())));
    osg::StateSet* endState = endPoints->getOrCreateStateSet();
    endState->setAttribute(new osg::Point(static_cast<float>(strokeWidth)));
    endState->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(band.get());
    geode->addDrawable(endPoints.get());
    return geode;
}

// Collects points at half the width to either side of the path, then joins the left side forwards
// to the right side backwards as one ring. From (0,0) to (9,0) with width 4, the left side runs
// from (0,2) to (9,2) in steps of 1 and the right side returns from (9,-2) to (0,-2), 20 points in
// all. A path of fewer than two points gives an empty outline.
std::vector<osg::Vec3f> strokeOutline(const std::vector<osg::Vec3f>& path, int width)
{
    // The division is between ints: widths 4 and 5 both give 2, and width 1 gives 0, a band
    // without area.
    const double h = static_cast<double>(width / 2);
    constexpr int kSamples = 10;
    std::vector<osg::Vec3f> left;
    std::vector<osg::Vec3f> right;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const osg::Vec3d from(path[i]);
        const osg::Vec3d to(path[i + 1]);
        const double dx = to.x() - from.x();
        const double dy = to.y() - from.y();
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < 1.0) {
            // A step of length zero has no direction and would divide by zero below. The corners
            // of the square lie h from its centre: with h = 10, s is about 7.07.
            const osg::Vec3d first(path.front());
            const double s = h / std::sqrt(2.0);
            left.push_back(osg::Vec3f(first + osg::Vec3d(s, s, 0.0)));
            left.push_back(osg::Vec3f(first + osg::Vec3d(s, -s, 0.0)));
            left.push_back(osg::Vec3f(first - osg::Vec3d(s, s, 0.0)));
            left.push_back(osg::Vec3f(first - osg::Vec3d(s, -s, 0.0)));
            break;
        }
        // To the left of the direction of travel in the window plane.
        const osg::Vec3d offset(-dy / length * h, dx / length * h, 0.0);
        for (int k = 0; k < kSamples; ++k) {
            const double t = static_cast<double>(k) / (kSamples - 1);
            const osg::Vec3d onPath = from + (to - from) * t;
            left.push_back(osg::Vec3f(onPath + offset));
            right.push_back(osg::Vec3f(onPath - offset));
        }
    }
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

// --- rectangle un-projection and polygon tests

BoxCorners computeBoxFrame(const osg::Camera& camera, const osg::Node* node, const osg::Vec3f& rectStart,
                           const osg::Vec3f& rectEnd)
{
    osg::Matrixd localToWorld;
    if (node != nullptr) {
        const osg::NodePathList paths = node->getParentalNodePaths();
        if (!paths.empty() && paths.back().size() >= 2) {
            localToWorld = osg::computeLocalToWorld(paths.back(), true);
        }
    }
    osg::Matrixd toWindow = localToWorld * camera.getViewMatrix() * camera.getProjectionMatrix();
    // Window points are relative to the viewport: put its origin back, as
    // the window projection takes it off.
    double originX = 0.0;
    double originY = 0.0;
    if (const osg::Viewport* viewport = camera.getViewport()) {
        const osg::Matrixd window = viewport->computeWindowMatrix();
        toWindow = toWindow * window;
        // The window matrix holds half the width as its scale, and the left edge plus half the
        // width as its shift. A viewport at x = 100 with width 800 has 400 and 500, and the
        // difference gives back 100.
        originX = static_cast<int>(window(3, 0) - static_cast<int>(window(0, 0)));
        originY = static_cast<int>(window(3, 1) - static_cast<int>(window(1, 1)));
    }
    const osg::Matrixd fromWindow = osg::Matrixd::inverse(toWindow);
    const double xMin = std::min(rectStart.x(), rectEnd.x());
    const double xMax = std::max(rectStart.x(), rectEnd.x());
    const double yMin = std::min(rectStart.y(), rectEnd.y());
    const double yMax = std::max(rectStart.y(), rectEnd.y());
    // Window depth runs from 0 at the near plane to 1 at the far plane, so 0.01 puts the frame
    // just behind the near plane. The product with the matrix also divides by w, which a
    // perspective projection needs.
    auto back = [&](double x, double y) {
        return osg::Vec3f(osg::Vec3d(x + originX, y + originY, 0.01) * fromWindow);
    };
    BoxCorners corners;
    corners.leftTop = back(xMin, yMax);
    corners.rightTop = back(xMax, yMax);
    corners.leftBottom = back(xMin, yMin);
    corners.rightBottom = back(xMax, yMin);
    return corners;
}

// Solves a1 + s * a = b1 + t * b; the segments meet when s and t both lie in 0 to 1, ends
// included. For (0,0)-(4,4) and (0,4)-(4,0) the denominator is -32 and both numerators are -16, so
// s = t = 0.5.
bool segmentsIntersect(const osg::Vec2d& a1, const osg::Vec2d& a2, const osg::Vec2d& b1, const osg::Vec2d& b2)
{
    const osg::Vec2d a = a2 - a1;
    const osg::Vec2d b = b2 - b1;
    const double denominator = boxGeomCross(a, b);
    // Parallel segments, and those of zero length, count as not meeting even when they overlap,
    // since the equation has no single answer for them.
    if (denominator == 0.0) {
        return false;
    }
    const osg::Vec2d start = b1 - a1;
    const double s = boxGeomCross(start, b) / denominator;
    const double t = boxGeomCross(start, a) / denominator;
    return s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
}

bool pointOnSegment(const osg::Vec2d& point, const osg::Vec2d& s1, const osg::Vec2d& s2)
{
    // The cross product is zero when the point lies on the endless line through s1 and s2; the
    // range check below then limits it to the stretch between them.
    if (std::abs(boxGeomCross(s2 - s1, point - s1)) >= kBoxGeomEpsilon) {
        return false;
    }
    return point.x() >= std::min(s1.x(), s2.x()) && point.x() <= std::max(s1.x(), s2.x()) &&
           point.y() >= std::min(s1.y(), s2.y()) && point.y() <= std::max(s1.y(), s2.y());
}

// Even-odd test with a ray from the point to the left: an odd number of crossed edges means
// inside, and a point on the border counts as inside. Only edges between neighbours in the list
// are looked at, so a closed outline has to repeat its first point at the end.
bool pointInPolygonCrossings(double x, double y, const std::vector<osg::Vec3f>& polygon)
{
    if (polygon.size() < 2) {
        return false;
    }
    const osg::Vec2d point(x, y);
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        if (pointOnSegment(point, boxGeomXY(polygon[i]), boxGeomXY(polygon[i + 1]))) {
            return true;
        }
    }
    double xMin = polygon.front().x();
    for (const osg::Vec3f& p : polygon) {
        xMin = std::min(xMin, static_cast<double>(p.x()));
    }
    // The ray ends 10 to the left of the leftmost vertex, where it is surely outside the polygon.
    const osg::Vec2d rayEnd(xMin - 10.0, y);
    int crossings = 0;
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        const osg::Vec2d start = boxGeomXY(polygon[i]);
        const osg::Vec2d end = boxGeomXY(polygon[i + 1]);
        if (std::abs(start.y() - end.y()) < kBoxGeomEpsilon) {
            continue;
        }
        // A vertex on the ray counts only for an edge of which it is the upper end, so that
        // passing through a corner counts once. In the diamond (0,2), (2,0), (4,2), (2,4), (0,2)
        // the ray from (2,2) meets the corner (0,2): the edge to (2,0) adds 1, the edge from (2,4)
        // adds 0, and the point is inside.
        if (pointOnSegment(start, point, rayEnd)) {
            crossings += start.y() > end.y() ? 1 : 0;
        } else if (pointOnSegment(end, point, rayEnd)) {
            crossings += end.y() > start.y() ? 1 : 0;
        } else if (segmentsIntersect(point, rayEnd, start, end)) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

// --- geometry arrays

void readGeometryArrays(GeometryArrays& arrays, osg::Geometry* geometry)
{
    if (geometry == nullptr) {
        return;
    }
    if (auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray()); vertices && !vertices->empty()) {
        arrays.setVertices(vertices);
    }
    if (auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray()); colours && !colours->empty()) {
        arrays.setColors(colours);
    }
    if (auto* normals = dynamic_cast<osg::Vec3Array*>(geometry->getNormalArray()); normals && !normals->empty()) {
        arrays.setNormals(normals);
    }
    if (!arrays.triangles.valid()) {
        arrays.setTriangles(new osg::Vec3iArray);
    }
    for (unsigned p = 0; p < geometry->getNumPrimitiveSets(); ++p) {
        const auto* elements = dynamic_cast<const osg::DrawElementsUInt*>(geometry->getPrimitiveSet(p));
        if (elements == nullptr || elements->getMode() != GL_TRIANGLES) {
            continue;
        }
        // The bound leaves out an incomplete last triangle: 7 indices give 2 triangles.
        for (std::size_t i = 0; i + 2 < elements->size(); i += 3) {
            arrays.triangles->push_back(osg::Vec3i(static_cast<int>((*elements)[i]),
                                                   static_cast<int>((*elements)[i + 1]),
                                                   static_cast<int>((*elements)[i + 2])));
        }
    }
}

void writeGeometryArrays(const GeometryArrays& arrays, osg::Geometry* geometry)
{
    if (geometry == nullptr) {
        return;
    }
    const std::size_t vertexCount = arrays.vertices.valid() ? arrays.vertices->size() : 0;
    geometry->setVertexArray(arrays.vertices.get());
    // The binding follows from the counts alone: as many entries as vertices means one per vertex,
    // and with any other number the first entry holds for the whole geometry.
    auto binding = [vertexCount](std::size_t count) {
        return count == vertexCount ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OVERALL;
    };
    if (arrays.colors.valid() && !arrays.colors->empty()) {
        geometry->setColorArray(arrays.colors.get(), binding(arrays.colors->size()));
    }
    if (arrays.normals.valid() && !arrays.normals->empty()) {
        geometry->setNormalArray(arrays.normals.get(), binding(arrays.normals->size()));
    }
    osg::ref_ptr<osg::PrimitiveSet> primitive;
    if (arrays.triangles.valid() && !arrays.triangles->empty()) {
        osg::ref_ptr<osg::DrawElementsUInt> elements = new osg::DrawElementsUInt(GL_TRIANGLES);
        elements->reserve(arrays.triangles->size() * 3);
        for (const osg::Vec3i& t : *arrays.triangles) {
            elements->push_back(static_cast<unsigned>(t.x()));
            elements->push_back(static_cast<unsigned>(t.y()));
            elements->push_back(static_cast<unsigned>(t.z()));
        }
        primitive = elements;
    } else {
        primitive = new osg::DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertexCount));
    }
    // A geometry without primitive sets would otherwise draw nothing.
    if (geometry->getNumPrimitiveSets() == 0) {
        geometry->addPrimitiveSet(primitive.get());
    } else {
        geometry->setPrimitiveSet(0, primitive.get());
    }
    // OSG caches a display list and a bounding box; without these calls the old shape could still
    // be drawn, or the new one culled by the old extent.
    geometry->dirtyDisplayList();
    geometry->dirtyBound();
}

// Appends to the destination each source vertex whose number is not listed, in the old order. With
// five vertices and the indices {3,1}, sorted in the caller's own list to {1,3}, vertices 0, 2 and
// 4 are added. An empty list copies nothing.
void removeVertices(const GeometryArrays& source, GeometryArrays& destination, std::vector<int>& indices)
{
    if (indices.empty()) {
        return;
    }
    std::sort(indices.begin(), indices.end());
    if (!destination.vertices.valid()) {
        destination.setVertices(new osg::Vec3Array);
    }
    // The count and the two flags are fixed before anything is appended; with shared arrays the
    // loop would otherwise run on over its own additions.
    const std::size_t count = source.vertices.valid() ? source.vertices->size() : 0;
    const bool perVertexColours = source.colors.valid() && source.colors->size() == count;
    const bool perVertexNormals = source.normals.valid() && source.normals->size() == count;
    if (perVertexColours && !destination.colors.valid()) {
        destination.setColors(new osg::Vec4Array);
    }
    if (perVertexNormals && !destination.normals.valid()) {
        destination.setNormals(new osg::Vec3Array);
    }
    // By index: the destination may be the source's own arrays.
    for (std::size_t i = 0; i < count; ++i) {
        if (boxGeomListed(indices, static_cast<int>(i))) {
            continue;
        }
        destination.vertices->push_back((*source.vertices)[i]);
        if (perVertexColours) {
            destination.colors->push_back((*source.colors)[i]);
        }
        if (perVertexNormals) {
            destination.normals->push_back((*source.normals)[i]);
        }
    }
    if (destination.vertices->empty()) {
        osg::ref_ptr<osg::Vec3Array> single = new osg::Vec3Array;
        single->push_back(osg::Vec3f());
        destination.setVertices(single.get());
    }
}

// Appends the triangles that stay, with only the vertices they use, and renumbers their corners.
// With the triangles (0,1,2) and (2,3,4) and index 0 listed, the used vertices 2, 3, 4 become 0,
// 1, 2 in an empty destination, or 10, 11, 12 in one that already holds 10 vertices. The caller's
// index list ends up sorted.
void removeTriangles(const GeometryArrays& source, GeometryArrays& destination, std::vector<int>& indices)
{
    std::sort(indices.begin(), indices.end());
    const osg::ref_ptr<const osg::Vec3Array> vertexArray =
        source.vertices.valid() ? source.vertices.get() : new osg::Vec3Array;
    const osg::Vec3Array& vertices = *vertexArray;

    std::vector<osg::Vec3i> kept;
    std::vector<int> used;
    if (source.triangles.valid()) {
        for (std::size_t t = 0; t < source.triangles->size(); ++t) {
            osg::Vec3f corners[3];
            // A triangle with a corner outside the vertex array is dropped like a listed one, so
            // every number in used is a valid index for the copying below.
            if (boxGeomListed(indices, static_cast<int>(t)) ||
                !boxGeomTriangleCorners(*source.triangles, static_cast<int>(t), vertices, corners)) {
                continue;
            }
            const osg::Vec3i& triangle = (*source.triangles)[t];
            kept.push_back(triangle);
            used.insert(used.end(), {triangle.x(), triangle.y(), triangle.z()});
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    const bool singleColour = source.colors.valid() && source.colors->size() == 1;
    const bool singleNormal = source.normals.valid() && source.normals->size() == 1;
    if (singleColour) {
        destination.setColors(source.colors.get());
    }
    if (singleNormal) {
        destination.setNormals(source.normals.get());
    }
    if (kept.empty()) {
        // With no triangle left, the destination gets three vertices at the origin and one
        // triangle of no area, so neither array is empty.
        osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array(3);
        osg::ref_ptr<osg::Vec3iArray> triangle = new osg::Vec3iArray;
        triangle->push_back(osg::Vec3i(0, 1, 2));
        destination.setVertices(points.get());
        destination.setTriangles(triangle.get());
        return;
    }

    if (!destination.vertices.valid()) {
        destination.setVertices(new osg::Vec3Array);
    }
    if (!destination.triangles.valid()) {
        destination.setTriangles(new osg::Vec3iArray);
    }
    const bool copyColours = source.colors.valid() && !singleColour;
    const bool copyNormals = source.normals.valid() && !singleNormal;
    if (copyColours && !destination.colors.valid()) {
        destination.setColors(new osg::Vec4Array);
    }
    if (copyNormals && !destination.normals.valid()) {
        destination.setNormals(new osg::Vec3Array);
    }
    // Old vertex index -> its place in the destination; taken by value so
    // that the destination may share the source's arrays.
    const int base = static_cast<int>(destination.vertices->size());
    std::vector<osg::Vec3f> newVertices;
    std::vector<osg::Vec4f> newColours;
    std::vector<osg::Vec3f> newNormals;
    for (int v : used) {
        const auto index = static_cast<std::size_t>(v);
        newVertices.push_back(vertices[index]);
        if (copyColours && index < source.colors->size()) {
            newColours.push_back((*source.colors)[index]);
        }
        if (copyNormals && index < source.normals->size()) {
            newNormals.push_back((*source.normals)[index]);
        }
    }
    // The rank of the old number in the sorted list without duplicates is its new place. The
    // search finds every number, since used was built from the corners of the kept triangles.
    auto newIndex = [&](int old) {
        return base + static_cast<int>(std::lower_bound(used.begin(), used.end(), old) - used.begin());
    };
    destination.vertices->insert(destination.vertices->end(), newVertices.begin(), newVertices.end());
    if (copyColours) {
        destination.colors->insert(destination.colors->end(), newColours.begin(), newColours.end());
    }
    if (copyNormals) {
        destination.normals->insert(destination.normals->end(), newNormals.begin(), newNormals.end());
    }
    for (const osg::Vec3i& t : kept) {
        destination.triangles->push_back(osg::Vec3i(newIndex(t.x()), newIndex(t.y()), newIndex(t.z())));
    }
}

// --- triangles

double triangleArea2D(const osg::Vec3f& p, const osg::Vec3f& q, const osg::Vec3f& r)
{
    // Half the cross product of two edges, without z and for either winding: (0,0), (4,0), (0,3)
    // give |3 * 4 - 0 * 0| / 2 = 6.
    const double px = p.x();
    const double py = p.y();
    return std::abs((r.y() - py) * (q.x() - px) - (q.y() - py) * (r.x() - px)) / 2.0;
}

int findTriangleInList(const osg::Vec3f& point, const std::vector<int>& list, const osg::Vec3iArray& triangles,
                       const osg::Vec3Array& vertices)
{
    return boxGeomFirstListedHolding(point, list, triangles, vertices);
}

int findTriangleContaining(const osg::Vec3f& point, const osg::Vec3iArray& triangles, const osg::Vec3Array& vertices)
{
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        osg::Vec3f corners[3];
        if (boxGeomTriangleCorners(triangles, static_cast<int>(t), vertices, corners) &&
            boxGeomTriangleHolds(corners, point)) {
            return static_cast<int>(t);
        }
    }
    return -1;
}

int findTriangleContainingCentroid(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec3f& c,
                                   const osg::Vec3iArray& triangles, const std::vector<int>& list,
                                   const osg::Vec3Array& vertices)
{
    // A centroid lies inside its triangle whatever the shape, so it can tell which listed triangle
    // covers the middle of a, b, c in x and y.
    const osg::Vec3f centroid = (a + b + c) / 3.0f;
    return boxGeomFirstListedHolding(centroid, list, triangles, vertices);
}

// The radius allowed round the line changes evenly from a at q to b at r. With q = (0,0,0), r =
// (10,0,0), a = 1, b = 3 and p = (5,1.5,0), the distance is 15 / 10 = 1.5, the factor 0.5 and the
// radius 2, so the result is true.
bool pointInCircle2(const osg::Vec3f& p, const osg::Vec3f& q, const osg::Vec3f& r, float a, float b)
{
    const osg::Vec3d pd(p);
    const osg::Vec3d qd(q);
    const osg::Vec3d rd(r);
    const osg::Vec3d along = rd - qd;
    const double d = along.length();
    // Without a length to divide by, a ball of radius a round q is tested instead.
    if (d == 0.0) {
        return (pd - qd).length() < a;
    }
    const double distance = ((pd - rd) ^ (pd - qd)).length() / d;
    // Where p lies along q -> r: 0 at q, 1 at r; before q and beyond r the
    // end radii hold.
    const double factor = std::min(1.0, std::max(0.0, (along * (pd - qd)) / (d * d)));
    NL_DEBUG << "pointInCircle2 factor :" << factor;
    return distance < a + (b - a) * factor;
}

// The Möller-Trumbore test: u and v place the hit along the edges from v0, and t places it along
// the direction. From (0.25,0.25,1) along (0,0,-1) onto (0,0,0), (1,0,0), (0,1,0) the determinant
// is 1, u = v = 0.25 and t = 1, so point becomes (0.25,0.25,0). It is written only on a true
// return.
bool intersectRayTriangle(const osg::Vec3f& v0, const osg::Vec3f& v1, const osg::Vec3f& v2, const osg::Vec3f& origin,
                          const osg::Vec3f& direction, osg::Vec3f& point)
{
    constexpr double kLimit = 0.0001;
    const osg::Vec3d o(origin);
    const osg::Vec3d dir(direction);
    const osg::Vec3d edge1 = osg::Vec3d(v1) - osg::Vec3d(v0);
    const osg::Vec3d edge2 = osg::Vec3d(v2) - osg::Vec3d(v0);
    const osg::Vec3d p = dir ^ edge2;
    const double determinant = edge1 * p;
    // Near zero the ray runs along the triangle's plane. The determinant also shrinks with the
    // edges and the direction, so very small triangles are turned away too. The absolute value
    // accepts hits from both sides.
    if (std::abs(determinant) < kLimit) {
        return false;
    }
    const double inverse = 1.0 / determinant;
    const osg::Vec3d fromCorner = o - osg::Vec3d(v0);
    const double u = (fromCorner * p) * inverse;
    if (u < 0.0 || u > 1.0) {
        return false;
    }
    const osg::Vec3d q = fromCorner ^ edge1;
    const double v = (dir * q) * inverse;
    if (v < 0.0 || v > 1.0 || u + v > 1.0) {
        return false;
    }
    const double t = (edge2 * q) * inverse;
    // Hits at the origin or behind it do not count. t is measured in lengths of direction, which
    // need not be normalised.
    if (!(t > kLimit)) {
        return false;
    }
    point = osg::Vec3f(o + dir * t);
    return true;
}

void occludingTriangles(int triangle, const osg::Vec3f& origin, const std::vector<int>& candidates,
                        const osg::Vec3iArray& triangles, const osg::Vec3Array& vertices, std::vector<int>& out)
{
    out.clear();
    out.push_back(triangle);
    osg::Vec3f target[3];
    if (!boxGeomTriangleCorners(triangles, triangle, vertices, target)) {
        return;
    }
    for (int candidate : candidates) {
        osg::Vec3f corners[3];
        if (candidate == triangle || !boxGeomTriangleCorners(triangles, candidate, vertices, corners)) {
            continue;
        }
        for (const osg::Vec3f& towards : target) {
            osg::Vec3f hit;
            // One hit by a ray from the origin through a corner of the target is enough; the break
            // keeps the candidate from being added once per corner.
            if (intersectRayTriangle(corners[0], corners[1], corners[2], origin, towards - origin, hit)) {
                out.push_back(candidate);
                break;
            }
        }
    }
}

osg::ref_ptr<osg::OccluderNode> createOccluderNode(const osg::Vec3f& c0, const osg::Vec3f& c1, const osg::Vec3f& c2,
                                                   const osg::Vec3f& c3)
{
    osg::ref_ptr<osg::OccluderNode> node = new osg::OccluderNode;
    node->setName("Occluder");
    osg::ref_ptr<osg::ConvexPlanarOccluder> occluder = new osg::ConvexPlanarOccluder;
    osg::ConvexPlanarPolygon& polygon = occluder->getOccluder();
    // The corners have to follow each other round the quad and lie in one plane; the visible quad
    // below uses the same order.
    for (const osg::Vec3f& corner : {c0, c1, c2, c3}) {
        polygon.add(corner);
    }
    node->setOccluder(occluder.get());

    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3f& corner : {c0, c1, c2, c3}) {
        vertices->push_back(corner);
    }
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    quad->setVertexArray(vertices.get());
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(1.0f, 1.0f, 1.0f, 0.5f));
    quad->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::StateSet* state = quad->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(quad.get());
    node->addChild(geode.get());
    return node;
}

float angleBetween(osg::Vec3f& a, osg::Vec3f& b, const osg::Matrixd& m)
{
    // Both vectors are changed in the caller's hands and come back with length 1. A vector of
    // length zero stays zero and gives a cosine of 0, hence 90 degrees.
    a.normalize();
    b.normalize();
    // The rotation alone: Matrixd::getRotate is meant for matrices without
    // scale and turns a scaled matrix into a quaternion that is no rotation.
    osg::Vec3d translation;
    osg::Quat rotation;
    osg::Vec3d scale;
    osg::Quat scaleOrientation;
    m.decompose(translation, rotation, scale, scaleOrientation);
    const osg::Vec3d turned = rotation * osg::Vec3d(a);
    // Rounding can push the product of two unit vectors slightly past 1, where acos gives no
    // number, so it is clamped.
    const double cosine = std::min(1.0, std::max(-1.0, turned * osg::Vec3d(b)));
    // Angles below about 0.8 degrees become exactly 0, and those equally close to 180 become
    // exactly 180.
    if (std::abs(cosine - 1.0) < 0.0001) {
        return 0.0f;
    }
    if (std::abs(cosine + 1.0) < 0.0001) {
        return 180.0f;
    }
    return static_cast<float>(std::acos(cosine) * 180.0 / 3.1415927);
}

} // namespace qd3DSelect
