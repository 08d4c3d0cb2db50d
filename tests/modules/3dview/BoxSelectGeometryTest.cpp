// Further geometry of the box select tool: outline builders, the stroke
// band, the rectangle's un-projection, segment and polygon tests, geometry
// arrays with removal, triangle finders, ray hits and angles.
#include "BoxSelectGeometry.h"
#include "SelectionShapes.h"

#include <gtest/gtest.h>

#include <osg/ConvexPlanarOccluder>
#include <osg/CullFace>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/Point>
#include <osg/TriangleFunctor>

#include <cmath>
#include <iterator>
#include <string>

// Named, not anonymous: the test files are compiled in unity batches.
namespace boxgeomtest {

using namespace qd3DSelect;

std::vector<osg::Vec3f> verticesOf(const osg::Drawable* drawable)
{
    const auto* vertices = static_cast<const osg::Vec3Array*>(drawable->asGeometry()->getVertexArray());
    return vertices ? std::vector<osg::Vec3f>(vertices->begin(), vertices->end()) : std::vector<osg::Vec3f>{};
}

std::vector<osg::Vec3i> trianglesOf(const osg::Vec3iArray* array)
{
    return array ? std::vector<osg::Vec3i>(array->begin(), array->end()) : std::vector<osg::Vec3i>{};
}

osg::ref_ptr<osg::Vec3Array> vec3s(std::initializer_list<osg::Vec3f> values)
{
    return new osg::Vec3Array(values.begin(), values.end());
}

osg::ref_ptr<osg::Vec4Array> vec4s(std::initializer_list<osg::Vec4f> values)
{
    return new osg::Vec4Array(values.begin(), values.end());
}

template <class Elements>
osg::ref_ptr<Elements> elements(GLenum mode, std::initializer_list<unsigned> indices)
{
    osg::ref_ptr<Elements> set = new Elements(mode);
    for (unsigned index : indices) {
        set->push_back(static_cast<typename Elements::value_type>(index));
    }
    return set;
}

osg::ref_ptr<osg::Vec3iArray> triangles(std::initializer_list<osg::Vec3i> values)
{
    return new osg::Vec3iArray(values.begin(), values.end());
}

bool closeTo(const osg::Vec3f& a, const osg::Vec3f& b, float tolerance = 1e-4f)
{
    return (a - b).length() < tolerance;
}

float lineWidthOf(const osg::StateSet* state)
{
    return static_cast<const osg::LineWidth*>(state->getAttribute(osg::StateAttribute::LINEWIDTH))->getWidth();
}

struct AreaSum
{
    double area = 0.0;
    void operator()(const osg::Vec3f& a, const osg::Vec3f& b, const osg::Vec3f& c)
    {
        area += ((b - a) ^ (c - a)).length() / 2.0;
    }
};

TEST(BoxSelectGeometry, OutlineBuildersKeepTheirVertexOrderAndState)
{
    // Box frame: left-bottom, right-bottom, right-top, left-top joined as
    // four lines, 1.5 x the pixel ratio wide.
    BoxCorners corners;
    corners.leftTop = {0, 5, 1};
    corners.rightTop = {8, 5, 1};
    corners.leftBottom = {0, 0, 1};
    corners.rightBottom = {8, 0, 1};
    const osg::Vec4f grey = nl::selshape::kOutlineColour;
    osg::ref_ptr<osg::Geode> frame = createBoxFrameGeode(corners, grey, 2);
    ASSERT_EQ(frame->getNumDrawables(), 1u);
    EXPECT_EQ(verticesOf(frame->getDrawable(0)),
              (std::vector<osg::Vec3f>{{0, 0, 1}, {8, 0, 1}, {8, 5, 1}, {0, 5, 1}}));
    const osg::Geometry* frameGeometry = frame->getDrawable(0)->asGeometry();
    const auto* lines = dynamic_cast<const osg::DrawElementsUInt*>(frameGeometry->getPrimitiveSet(0));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->getMode(), static_cast<GLenum>(GL_LINES));
    EXPECT_EQ(std::vector<unsigned>(lines->begin(), lines->end()), (std::vector<unsigned>{0, 1, 1, 2, 2, 3, 3, 0}));
    const osg::StateSet* frameState = frameGeometry->getStateSet();
    EXPECT_FLOAT_EQ(lineWidthOf(frameState), 3.0f);
    EXPECT_EQ(frameState->getMode(GL_LIGHTING), osg::StateAttribute::OFF);
    EXPECT_EQ(frameGeometry->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
    EXPECT_EQ((*static_cast<const osg::Vec4Array*>(frameGeometry->getColorArray()))[0], grey);

    // Lasso trace: a loop through the trace and then the last point, drawn
    // over everything.
    osg::ref_ptr<osg::Geode> trace = createLassoTraceGeode({{0, 0, 0}, {4, 0, 0}}, {4, 4, 0}, grey, 1);
    EXPECT_EQ(verticesOf(trace->getDrawable(0)), (std::vector<osg::Vec3f>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}));
    const osg::Geometry* traceGeometry = trace->getDrawable(0)->asGeometry();
    EXPECT_EQ(traceGeometry->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_LINE_LOOP));
    EXPECT_EQ(traceGeometry->getPrimitiveSet(0)->getNumIndices(), 3u);
    EXPECT_EQ(traceGeometry->getStateSet()->getMode(GL_DEPTH_TEST), osg::StateAttribute::OFF);
    EXPECT_NE(traceGeometry->getStateSet()->getAttribute(osg::StateAttribute::CULLFACE), nullptr);

    // Occluder: the quad as occluder polygon and as a translucent child.
    osg::ref_ptr<osg::OccluderNode> occluder = createOccluderNode({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(occluder->getName(), "Occluder");
    const auto& polygon = occluder->getOccluder()->getOccluder().getVertexList();
    EXPECT_EQ(std::vector<osg::Vec3>(polygon.begin(), polygon.end()),
              (std::vector<osg::Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    ASSERT_EQ(occluder->getNumChildren(), 1u);
    const osg::Geometry* quad = occluder->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
    EXPECT_EQ(quad->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_QUADS));
    EXPECT_EQ((*static_cast<const osg::Vec4Array*>(quad->getColorArray()))[0], osg::Vec4f(1, 1, 1, 0.5f));
    EXPECT_EQ(quad->getStateSet()->getMode(GL_BLEND), osg::StateAttribute::ON);
    EXPECT_EQ(quad->getStateSet()->getRenderingHint(), int(osg::StateSet::TRANSPARENT_BIN));
}

TEST(BoxSelectGeometry, StrokeBandCoversThePathAndMarksItsEnds)
{
    // A straight stroke 10 long and 4 wide: the tessellated band has area
    // 40 (nothing is lost to the winding rule whichever way the outline
    // turns), and the ends are points of the stroke's size.
    for (const std::vector<osg::Vec3f>& path :
         {std::vector<osg::Vec3f>{{0, 0, 0}, {10, 0, 0}}, std::vector<osg::Vec3f>{{10, 0, 0}, {0, 0, 0}}}) {
        osg::ref_ptr<osg::Geode> geode = createLassoStrokeGeode(path, 4, nl::selshape::kOutlineColour);
        ASSERT_EQ(geode->getNumDrawables(), 2u);
        const osg::Geometry* band = geode->getDrawable(0)->asGeometry();
        osg::TriangleFunctor<AreaSum> area;
        band->accept(area);
        EXPECT_NEAR(area.area, 40.0, 1e-3);
        for (unsigned p = 0; p < band->getNumPrimitiveSets(); ++p) {
            EXPECT_NE(band->getPrimitiveSet(p)->getMode(), static_cast<GLenum>(GL_POLYGON));
        }
        const osg::StateSet* bandState = band->getStateSet();
        EXPECT_FLOAT_EQ(lineWidthOf(bandState), 10.0f);
        EXPECT_EQ(bandState->getMode(GL_DEPTH_TEST), osg::StateAttribute::OFF);
        EXPECT_EQ(bandState->getMode(GL_LIGHTING), osg::StateAttribute::OFF);

        const osg::Geometry* ends = geode->getDrawable(1)->asGeometry();
        EXPECT_EQ(verticesOf(ends), (std::vector<osg::Vec3f>{path.front(), path.back()}));
        EXPECT_EQ(ends->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_POINTS));
        const auto* pointSize =
            static_cast<const osg::Point*>(ends->getStateSet()->getAttribute(osg::StateAttribute::POINT));
        EXPECT_FLOAT_EQ(pointSize->getSize(), 4.0f);
        EXPECT_EQ(ends->getStateSet()->getMode(GL_DEPTH_TEST), osg::StateAttribute::OFF);
    }

    // Nothing drawn yet: both drawables are there and draw nothing.
    osg::ref_ptr<osg::Geode> empty = createLassoStrokeGeode({}, 10, nl::selshape::kOutlineColour);
    ASSERT_EQ(empty->getNumDrawables(), 2u);
    EXPECT_TRUE(verticesOf(empty->getDrawable(0)).empty());
    EXPECT_TRUE(verticesOf(empty->getDrawable(1)).empty());
}

TEST(BoxSelectGeometry, StrokeOutlineTable)
{
    const float s = 2.0f / std::sqrt(2.0f);
    struct Row
    {
        std::string name;
        std::vector<osg::Vec3f> path;
        int width;
        std::size_t size;
        // Expected points by position.
        std::vector<std::pair<std::size_t, osg::Vec3f>> at;
    };
    const Row rows[] = {
        {"one segment, left side forward then right side back",
         {{0, 0, 0}, {9, 0, 0}}, 4, 20,
         {{0, {0, 2, 0}}, {1, {1, 2, 0}}, {9, {9, 2, 0}}, {10, {9, -2, 0}}, {19, {0, -2, 0}}}},
        {"odd width halves downwards", {{0, 0, 0}, {0, 9, 0}}, 5, 20, {{0, {-2, 0, 0}}, {19, {2, 0, 0}}}},
        {"two segments", {{0, 0, 0}, {9, 0, 0}, {9, 9, 0}}, 4, 40,
         {{9, {9, 2, 0}}, {10, {7, 0, 0}}, {19, {7, 9, 0}}, {20, {11, 9, 0}}, {39, {0, -2, 0}}}},
        {"a short segment ends the walk with four points about the first point",
         {{0, 0, 0}, {9, 0, 0}, {9.5f, 0, 0}, {20, 0, 0}}, 4, 24,
         {{9, {9, 2, 0}}, {10, {s, s, 0}}, {11, {s, -s, 0}}, {12, {-s, -s, 0}}, {13, {-s, s, 0}}, {14, {9, -2, 0}},
          {23, {0, -2, 0}}}},
        {"a short first segment", {{5, 5, 0}, {5.5f, 5, 0}}, 4, 4, {{0, {5 + s, 5 + s, 0}}, {3, {5 - s, 5 + s, 0}}}},
        {"one point", {{1, 1, 0}}, 4, 0, {}},
        {"no points", {}, 4, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<osg::Vec3f> outline = strokeOutline(row.path, row.width);
        ASSERT_EQ(outline.size(), row.size);
        for (const auto& [index, point] : row.at) {
            EXPECT_TRUE(closeTo(outline[index], point))
                << index << ": " << outline[index].x() << "," << outline[index].y();
        }
    }
}

TEST(BoxSelectGeometry, BoxFrameIsTheRectangleTakenBackThroughTheWindowProjection)
{
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setProjectionMatrixAsPerspective(30.0, 400.0 / 300.0, 1.0, 1000.0);
    camera->setViewMatrixAsLookAt({20, -30, 100}, {0, 0, 0}, {0, 1, 0});
    osg::ref_ptr<osg::MatrixTransform> moved =
        new osg::MatrixTransform(osg::Matrixd::rotate(0.3, osg::Vec3d(0, 0, 1)) * osg::Matrixd::translate(5, 0, 10));
    osg::ref_ptr<osg::Group> box = new osg::Group;
    moved->addChild(box.get());

    // With a viewport away from the window's origin, and without a viewport
    // (normalised coordinates).
    struct Row
    {
        osg::ref_ptr<osg::Viewport> viewport;
        osg::Vec3f start;
        osg::Vec3f end;
    };
    const Row rows[] = {
        {new osg::Viewport(30, 20, 400, 300), {300, 40, 0}, {100, 250, 0}},
        {nullptr, {-0.5f, 0.5f, 0}, {0.25f, -0.75f, 0}},
    };
    for (const Row& row : rows) {
        camera->setViewport(row.viewport.get());
        const BoxCorners corners = computeBoxFrame(*camera, box.get(), row.start, row.end);
        const nl::selshape::WindowProjection projection(*camera, box.get());
        const float x0 = std::min(row.start.x(), row.end.x());
        const float x1 = std::max(row.start.x(), row.end.x());
        const float y0 = std::min(row.start.y(), row.end.y());
        const float y1 = std::max(row.start.y(), row.end.y());
        const std::pair<osg::Vec3f, osg::Vec3f> expected[] = {{corners.leftTop, {x0, y1, 0.01f}},
                                                              {corners.rightTop, {x1, y1, 0.01f}},
                                                              {corners.leftBottom, {x0, y0, 0.01f}},
                                                              {corners.rightBottom, {x1, y0, 0.01f}}};
        for (const auto& [corner, window] : expected) {
            const osg::Vec3d back = projection.window(corner);
            // The corners are floats close to the eye: a hundredth of a pixel.
            EXPECT_NEAR(back.x(), window.x(), 1e-2);
            EXPECT_NEAR(back.y(), window.y(), 1e-2);
            EXPECT_NEAR(back.z(), window.z(), 1e-4);
            EXPECT_GT(projection.eyeDepth(corner), 0.0);
        }
    }
}

TEST(BoxSelectGeometry, SegmentTestsTable)
{
    struct Crossing
    {
        osg::Vec2d a1, a2, b1, b2;
        bool meet;
    };
    const Crossing crossings[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},   // an X
        {{0, 0}, {10, 0}, {10, 0}, {10, 5}, true},    // touching at an end
        {{0, 0}, {10, 0}, {5, -5}, {5, 0}, true},     // T: one ends on the other
        {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false},  // would meet beyond the first's end
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},     // would meet before the second's start
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},    // parallel
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false},    // collinear and overlapping: parallel too
    };
    for (const Crossing& row : crossings) {
        EXPECT_EQ(segmentsIntersect(row.a1, row.a2, row.b1, row.b2), row.meet)
            << row.b1.x() << "," << row.b1.y() << " " << row.b2.x() << "," << row.b2.y();
        EXPECT_EQ(segmentsIntersect(row.b1, row.b2, row.a1, row.a2), row.meet);
    }

    struct OnSegment
    {
        osg::Vec2d point;
        bool on;
    };
    const OnSegment onSegment[] = {
        {{5, 2.5}, true}, {{0, 0}, true}, {{10, 5}, true},  // inside and at both ends
        {{12, 6}, false},                                    // on the line beyond the end
        {{-2, -1}, false},                                   // before the start
        {{5, 2.6}, false},                                   // just off the line
    };
    for (const OnSegment& row : onSegment) {
        EXPECT_EQ(pointOnSegment(row.point, {0, 0}, {10, 5}), row.on) << row.point.x() << "," << row.point.y();
    }
}

TEST(BoxSelectGeometry, PointInPolygonCrossingsTable)
{
    // A closed diamond whose left vertex lies on the ray from its centre:
    // the path passes through that vertex, which must count once.
    const std::vector<osg::Vec3f> diamond = {{10, 0, 0}, {20, 10, 0}, {10, 20, 0}, {0, 10, 0}, {10, 0, 0}};
    // A box whose bottom rises in a spike to y 10 and whose top dips in a
    // notch to y 10: the ray from (10, 10) touches both tips, where the path
    // turns back (two crossings, or none).
    const std::vector<osg::Vec3f> spikes = {{-20, 0, 0}, {-5, 0, 0},   {0, 10, 0},  {5, 0, 0},
                                            {30, 0, 0},  {30, 20, 0},  {-8, 20, 0}, {-10, 10, 0},
                                            {-12, 20, 0}, {-20, 20, 0}, {-20, 0, 0}};
    // The path is not closed: a square without its left side is open.
    const std::vector<osg::Vec3f> open = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<osg::Vec3f> closed = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    struct Row
    {
        const std::vector<osg::Vec3f>* polygon;
        double x, y;
        bool inside;
    };
    const Row rows[] = {
        {&diamond, 10, 10, true},   {&diamond, 25, 10, false}, {&diamond, -5, 10, false},
        {&diamond, 15, 5, true},    // on an edge
        {&diamond, 10, 0, true},    // on a vertex
        {&diamond, 2, 2, false},
        {&spikes, 10, 10, true},    {&spikes, 2.5, 2, false},  // inside the spike is outside the shape
        {&spikes, -10, 15, false},  // inside the notch
        {&spikes, 25, 19, true},
        {&open, 5, 5, false},       {&closed, 5, 5, true},
        {&open, 0, 5, false},       {&closed, 0, 5, true},     // on the left side only when it is there
        {&open, 5, 10, true},       // on the top segment
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pointInPolygonCrossings(row.x, row.y, *row.polygon), row.inside) << row.x << "," << row.y;
    }
    EXPECT_FALSE(pointInPolygonCrossings(0, 0, {}));
    EXPECT_FALSE(pointInPolygonCrossings(1, 1, {{1, 1, 0}}));
}

TEST(BoxSelectGeometry, GeometryArraysRoundTrip)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = vec3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}});
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array(5);
    osg::ref_ptr<osg::Vec3Array> normals = vec3s({{0, 0, 1}});
    geometry->setVertexArray(vertices.get());
    geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    // Two triangle lists (the second with an incomplete triple), lines and
    // a triangle list of another index type: only the first two count.
    geometry->addPrimitiveSet(elements<osg::DrawElementsUInt>(GL_TRIANGLES, {0, 1, 2}).get());
    geometry->addPrimitiveSet(elements<osg::DrawElementsUInt>(GL_LINES, {0, 4}).get());
    geometry->addPrimitiveSet(elements<osg::DrawElementsUShort>(GL_TRIANGLES, {2, 3, 4}).get());
    geometry->addPrimitiveSet(elements<osg::DrawElementsUInt>(GL_TRIANGLES, {1, 3, 2, 4, 0}).get());

    GeometryArrays arrays;
    readGeometryArrays(arrays, geometry.get());
    EXPECT_EQ(arrays.vertices.get(), vertices.get()); // the geometry's own arrays
    EXPECT_EQ(arrays.colors.get(), colours.get());
    EXPECT_EQ(arrays.normals.get(), normals.get());
    EXPECT_EQ(trianglesOf(arrays.triangles.get()), (std::vector<osg::Vec3i>{{0, 1, 2}, {1, 3, 2}}));

    // Into a geometry without primitive sets: the triangles become set 0,
    // colours per vertex (as many as vertices), the single normal overall.
    osg::ref_ptr<osg::Geometry> copy = new osg::Geometry;
    writeGeometryArrays(arrays, copy.get());
    ASSERT_EQ(copy->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(copy->getVertexArray(), vertices.get());
    EXPECT_EQ(copy->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_EQ(copy->getNormalArray()->getBinding(), osg::Array::BIND_OVERALL);
    GeometryArrays again;
    readGeometryArrays(again, copy.get());
    EXPECT_EQ(trianglesOf(again.triangles.get()), trianglesOf(arrays.triangles.get()));

    // Without triangles set 0 is replaced by points over all vertices; the
    // other sets stay.
    arrays.setTriangles(new osg::Vec3iArray);
    const unsigned setsBefore = geometry->getNumPrimitiveSets();
    writeGeometryArrays(arrays, geometry.get());
    EXPECT_EQ(geometry->getNumPrimitiveSets(), setsBefore);
    const auto* points = dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(0));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->getMode(), static_cast<GLenum>(GL_POINTS));
    EXPECT_EQ(points->getCount(), 5);
}

TEST(BoxSelectGeometry, RemoveVerticesTable)
{
    GeometryArrays source;
    source.setVertices(vec3s({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    source.setColors(vec4s({{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}}));
    source.setNormals(vec3s({{0, 0, 1}})); // one for all: not per vertex
    struct Row
    {
        std::vector<int> removed;
        std::vector<osg::Vec3f> vertices; // empty: the destination stays untouched
        std::vector<float> colourReds;
    };
    const Row rows[] = {
        {{2, 0}, {{1, 0, 0}, {3, 0, 0}}, {1, 3}},
        {{3, 3, 9, -1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}}, // repeats and unknown indices
        {{0, 1, 2, 3}, {{0, 0, 0}}, {}},                               // nothing left: one point at the origin
        {{}, {}, {}},                                                  // nothing removed: nothing happens
    };
    for (const Row& row : rows) {
        GeometryArrays destination;
        std::vector<int> removed = row.removed;
        removeVertices(source, destination, removed);
        EXPECT_TRUE(std::is_sorted(removed.begin(), removed.end()));
        if (row.removed.empty()) {
            EXPECT_FALSE(destination.vertices.valid());
            continue;
        }
        ASSERT_TRUE(destination.vertices.valid());
        EXPECT_EQ(std::vector<osg::Vec3f>(destination.vertices->begin(), destination.vertices->end()), row.vertices);
        std::vector<float> reds;
        for (const osg::Vec4f& c : *destination.colors) {
            reds.push_back(c.r());
        }
        EXPECT_EQ(reds, row.colourReds);
        EXPECT_FALSE(destination.normals.valid());
    }
}

TEST(BoxSelectGeometry, RemoveTrianglesTable)
{
    // A strip of three triangles over five vertices, and a fourth naming a
    // vertex that does not exist (kept out, never read).
    auto makeSource = [](bool singleColour) {
        GeometryArrays source;
        source.setVertices(vec3s({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
        if (singleColour) {
            source.setColors(vec4s({{1, 1, 1, 1}}));
        } else {
            source.setColors(vec4s({{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}}));
        }
        source.setNormals(vec3s({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}}));
        source.setTriangles(triangles({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 99}}));
        return source;
    };
    struct Row
    {
        std::string name;
        bool singleColour;
        std::vector<int> removed;
        std::vector<float> vertexX;
        std::vector<osg::Vec3i> triangles;
        bool nothingLeft;
    };
    const Row rows[] = {
        {"first removed", false, {0}, {1, 2, 3, 4}, {{0, 1, 2}, {1, 2, 3}}, false},
        {"middle removed", false, {1}, {0, 1, 2, 3, 4}, {{0, 1, 2}, {2, 3, 4}}, false},
        {"unsorted list, the kept triangle renumbered", false, {2, 0}, {1, 2, 3}, {{0, 1, 2}}, false},
        {"nothing removed", false, {}, {0, 1, 2, 3, 4}, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}, false},
        {"nothing left", false, {0, 1, 2}, {0, 0, 0}, {{0, 1, 2}}, true},
        {"single colour shared", true, {0}, {1, 2, 3, 4}, {{0, 1, 2}, {1, 2, 3}}, false},
        {"single colour shared, nothing left", true, {2, 1, 0}, {0, 0, 0}, {{0, 1, 2}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GeometryArrays source = makeSource(row.singleColour);
        GeometryArrays destination;
        std::vector<int> removed = row.removed;
        removeTriangles(source, destination, removed);
        EXPECT_TRUE(std::is_sorted(removed.begin(), removed.end()));
        ASSERT_TRUE(destination.vertices.valid());
        std::vector<float> xs;
        for (const osg::Vec3f& v : *destination.vertices) {
            xs.push_back(v.x());
        }
        EXPECT_EQ(xs, row.vertexX);
        EXPECT_EQ(trianglesOf(destination.triangles.get()), row.triangles);
        if (row.singleColour) {
            EXPECT_EQ(destination.colors.get(), source.colors.get());
        } else if (!row.nothingLeft) {
            // Colours and normals follow their vertices.
            ASSERT_EQ(destination.colors->size(), xs.size());
            ASSERT_EQ(destination.normals->size(), xs.size());
            for (std::size_t i = 0; i < xs.size(); ++i) {
                EXPECT_EQ((*destination.colors)[i].r(), xs[i]);
                EXPECT_EQ((*destination.normals)[i].z(), xs[i] + 1);
            }
        }
    }
}

TEST(BoxSelectGeometry, TriangleFindersTable)
{
    // Two triangles sharing the diagonal of the square (0, 0)-(10, 10); z
    // plays no part. Triangle 2 names a missing vertex.
    osg::ref_ptr<osg::Vec3Array> vertices = vec3s({{0, 0, 5}, {10, 0, -5}, {0, 10, 0}, {10, 10, 3}});
    osg::ref_ptr<osg::Vec3iArray> tris = triangles({{0, 1, 2}, {1, 3, 2}, {0, 1, 7}});
    EXPECT_DOUBLE_EQ(triangleArea2D({0, 0, 1}, {4, 0, 2}, {0, 3, -8}), 6.0);

    struct Row
    {
        osg::Vec3f point;
        std::vector<int> list;
        int inList;     // findTriangleInList
        int containing; // findTriangleContaining (all triangles)
    };
    const Row rows[] = {
        {{2, 2, 0}, {0, 1}, 0, 0},
        {{8, 8, 0}, {0, 1}, 1, 1},
        {{5, 5, 0}, {1, 0}, 1, 0},          // on the shared edge: the first listed, the first in order
        {{8, 8, 0}, {0}, -1, 1},            // not among the listed
        {{2, 2, 0}, {}, -1, 0},             // empty list
        {{-0.0005f, 5, 0}, {0}, 0, 0},      // outside by an area of 0.005: within the tolerance
        {{-0.002f, 5, 0}, {0}, -1, -1},     // outside by 0.02
        {{20, 20, 0}, {0, 1}, -1, -1},
        {{2, 2, 0}, {9, -1, 2, 0}, 0, 0},   // unknown triangles and missing vertices are passed over
    };
    for (const Row& row : rows) {
        EXPECT_EQ(findTriangleInList(row.point, row.list, *tris, *vertices), row.inList)
            << row.point.x() << "," << row.point.y();
        EXPECT_EQ(findTriangleContaining(row.point, *tris, *vertices), row.containing)
            << row.point.x() << "," << row.point.y();
    }
    // The centroid of the corners decides, not the corners.
    EXPECT_EQ(findTriangleContainingCentroid({6, 6, 0}, {10, 7, 0}, {8, 11, 0}, *tris, {0, 1}, *vertices), 1);
    EXPECT_EQ(findTriangleContainingCentroid({-3, 0, 0}, {3, 6, 0}, {6, 0, 0}, *tris, {1, 0}, *vertices), 0);
    EXPECT_EQ(findTriangleContainingCentroid({30, 0, 0}, {30, 6, 0}, {36, 0, 0}, *tris, {0, 1}, *vertices), -1);
}

TEST(BoxSelectGeometry, PointInCircle2Table)
{
    // The stroke of a circle moving from q (radius 2) to r (radius 4).
    const osg::Vec3f q(0, 0, 0);
    const osg::Vec3f r(10, 0, 0);
    struct Row
    {
        osg::Vec3f p;
        osg::Vec3f r;
        bool inside;
    };
    const Row rows[] = {
        {{5, 2.9f, 0}, r, true},   {{5, 3.1f, 0}, r, false},  // halfway: radius 3
        {{2.5f, 2.4f, 0}, r, true}, {{2.5f, 2.6f, 0}, r, false}, // a quarter of the way: radius 2.5
        {{0, 1.9f, 0}, r, true},   {{10, -3.9f, 0}, r, true},
        {{-5, 1.9f, 0}, r, true},  // before q the radius at q holds
        {{-5, 2.1f, 0}, r, false},
        {{20, 3.9f, 0}, r, true},  {{20, 4.1f, 0}, r, false},   // beyond r the radius at r holds
        {{1, 1.5f, 0}, q, true},   {{1, 2, 0}, q, false},       // q and r equal: the circle about q
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pointInCircle2(row.p, q, row.r, 2.0f, 4.0f), row.inside) << row.p.x() << "," << row.p.y();
    }
}

TEST(BoxSelectGeometry, RayTriangleHitsAndMisses)
{
    const osg::Vec3f v0(0, 0, 0), v1(10, 0, 0), v2(0, 10, 0);
    struct Row
    {
        std::string name;
        osg::Vec3f origin;
        osg::Vec3f direction;
        bool hit;
        osg::Vec3f point;
    };
    const Row rows[] = {
        {"straight down", {2, 3, 5}, {0, 0, -1}, true, {2, 3, 0}},
        {"from below", {2, 3, -5}, {0, 0, 2}, true, {2, 3, 0}},
        {"pointing away", {2, 3, 5}, {0, 0, 1}, false, {}},
        {"on an edge", {5, 0, 5}, {0, 0, -1}, true, {5, 0, 0}},
        {"on a corner", {0, 10, 5}, {0, 0, -1}, true, {0, 10, 0}},
        {"past the hypotenuse", {6, 6, 5}, {0, 0, -1}, false, {}},
        {"beside the triangle", {-1, 3, 5}, {0, 0, -1}, false, {}},
        {"parallel", {2, 3, 5}, {1, 0, 0}, false, {}},
        {"determinant 0.0002", {2, 3, 0.5f}, {0, 0, -2e-6f}, true, {2, 3, 0}},
        {"determinant 0.00005", {2, 3, 0.5f}, {0, 0, -5e-7f}, false, {}},
        {"ray parameter 0.0002", {2, 3, 0.0002f}, {0, 0, -1}, true, {2, 3, 0}},
        {"ray parameter 0.00005", {2, 3, 0.00005f}, {0, 0, -1}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        osg::Vec3f point(-7, -7, -7);
        EXPECT_EQ(intersectRayTriangle(v0, v1, v2, row.origin, row.direction, point), row.hit);
        if (row.hit) {
            EXPECT_TRUE(closeTo(point, row.point)) << point.x() << "," << point.y() << "," << point.z();
        }
    }

    // Rays from the eye through the corners of triangle 0: triangle 1 sits
    // in front of one corner, triangle 3 far behind the triangle on the same
    // rays, triangle 2 off to the side; 7 does not exist.
    osg::ref_ptr<osg::Vec3Array> vertices = vec3s({{0, 0, 0}, {10, 0, 0}, {0, 10, 0},           // 0
                                                   {-1, -1, 5}, {2, -1, 5}, {-1, 2, 5},         // 1 over corner 0
                                                   {50, 50, 5}, {55, 50, 5}, {50, 55, 5},       // 2 aside
                                                   {-50, -50, -100}, {100, -50, -100}, {-50, 100, -100}}); // 3
    osg::ref_ptr<osg::Vec3iArray> tris = triangles({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
    std::vector<int> out = {42};
    occludingTriangles(0, {1, 1, 50}, {3, 0, 2, 7, 1}, *tris, *vertices, out);
    EXPECT_EQ(out, (std::vector<int>{0, 3, 1}));
}

TEST(BoxSelectGeometry, AngleBetweenTable)
{
    const osg::Matrixd quarterTurn = osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(0, 0, 1));
    struct Row
    {
        osg::Vec3f a;
        osg::Vec3f b;
        osg::Matrixd m;
        float degrees;
    };
    const Row rows[] = {
        {{3, 0, 0}, {5, 0, 0}, {}, 0.0f},
        {{3, 0, 0}, {-2, 0, 0}, {}, 180.0f},
        {{3, 0, 0}, {0, 4, 0}, {}, 90.0f},
        {{1, 0, 0}, {1, 0.01f, 0}, {}, 0.0f},  // a cosine within 0.0001 of 1 is 0 (not 0.57)
        {{1, 0, 0}, {-1, 0.01f, 0}, {}, 180.0f},
        {{1, 0, 0}, {1, 0.1f, 0}, {}, static_cast<float>(std::atan(0.1) * 180.0 / osg::PI)},
        {{1, 0, 0}, {0, 1, 0}, quarterTurn, 0.0f},                                     // a turned onto b
        // Scale and translation do not enter.
        {{1, 0, 0}, {0, 1, 0}, osg::Matrixd::scale(2, 2, 2) * quarterTurn * osg::Matrixd::translate(5, 0, 0), 0.0f},
        {{1, 0, 0}, {0, 1, 0}, osg::Matrixd::scale(1, 3, 0.5) * quarterTurn, 0.0f},
        {{1, 0, 0}, {1, 1, 0}, osg::Matrixd::scale(2, 2, 2) * quarterTurn, 45.0f},
        {{1, 0, 0}, {1, 0, 0}, quarterTurn, 90.0f},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        osg::Vec3f a = row.a;
        osg::Vec3f b = row.b;
        EXPECT_NEAR(angleBetween(a, b, row.m), row.degrees, 1e-3f) << "row " << i;
        EXPECT_NEAR(a.length(), 1.0f, 1e-6f); // both normalised in place
        EXPECT_NEAR(b.length(), 1.0f, 1e-6f);
    }
}

} // namespace boxgeomtest
