// What the selection tools share: outlines, shape tests, the window
// projection and the visibility test against a drawn depth image.
#include "SelectionFixtures.h"

#include <gtest/gtest.h>

#include <osg/LineStipple>
#include <osg/LineWidth>

namespace {

using nl::selshape::pointInPolygon;

// Returns a copy, so callers may pass a geode held by a temporary ref_ptr that dies at the end of
// the statement. The casts are unchecked: the drawable must be a geometry with a Vec3Array.
std::vector<osg::Vec3f> outlineVertices(const osg::Geode& geode, unsigned drawable = 0)
{
    const auto* geometry = geode.getDrawable(drawable)->asGeometry();
    const auto* vertices = static_cast<const osg::Vec3Array*>(geometry->getVertexArray());
    return std::vector<osg::Vec3f>(vertices->begin(), vertices->end());
}

// Needs a drawable whose state set carries a LineWidth attribute, as neither pointer is checked
// before use.
float lineWidthOf(const osg::Geode& geode, unsigned drawable = 0)
{
    const osg::StateSet* state = geode.getDrawable(drawable)->getStateSet();
    return static_cast<const osg::LineWidth*>(state->getAttribute(osg::StateAttribute::LINEWIDTH))->getWidth();
}

TEST(SelectionShapes, RectangleOutlineIsTheSameWhicheverWayItWasDragged)
{
    // The order counts as well as the corners: dragging from (10, 80) or from (50, 20) has to
    // start at the smallest x and y, (10, 20), and run round the same way.
    const std::vector<osg::Vec3f> expected = {{10, 20, 0}, {50, 20, 0}, {50, 80, 0}, {10, 80, 0}};
    EXPECT_EQ(outlineVertices(*nl::selshape::rectangleGeode({10, 80, 0}, {50, 20, 0}, {}, 1)), expected);
    EXPECT_EQ(outlineVertices(*nl::selshape::rectangleGeode({50, 20, 0}, {10, 80, 0}, {}, 1)), expected);
    // All corners coincide here, yet the geode must still have a drawable with its line state; a
    // last argument of 2 gives width 3.
    EXPECT_FLOAT_EQ(lineWidthOf(*nl::selshape::rectangleGeode({}, {}, {}, 2)), 3.0f);
}

TEST(SelectionShapes, PolygonOutlineIsOpenWithADashedClosingSegment)
{
    osg::ref_ptr<osg::Geometry> closeLine;
    const std::vector<osg::Vec3f> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    osg::ref_ptr<osg::Geode> geode = nl::selshape::polygonGeode(points, nl::selshape::kOutlineColour, 1, closeLine);
    ASSERT_EQ(geode->getNumDrawables(), 2u);
    // Segments are stored as pairs of end points, so the middle vertex (10, 0) appears twice: once
    // ending the first segment and once starting the second.
    EXPECT_EQ(outlineVertices(*geode), (std::vector<osg::Vec3f>{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    EXPECT_EQ(outlineVertices(*geode, 1), (std::vector<osg::Vec3f>{{0, 0, 0}, {10, 10, 0}}));
    // The out parameter must be the very object in the geode, so that a change the caller makes to
    // it shows in the scene.
    EXPECT_EQ(geode->getDrawable(1), closeLine.get());
    EXPECT_NE(closeLine->getStateSet()->getAttribute(osg::StateAttribute::LINESTIPPLE), nullptr);

    // One vertex: no closing segment, the old one is kept.
    osg::ref_ptr<osg::Geometry> before = closeLine;
    // Assigning the new geode releases the first one; the closing line survives through closeLine
    // and before, which makes the pointer comparison below meaningful.
    geode = nl::selshape::polygonGeode({{1, 1, 0}}, nl::selshape::kOutlineColour, 1, closeLine);
    EXPECT_EQ(geode->getNumDrawables(), 1u);
    EXPECT_EQ(closeLine, before);
}

TEST(SelectionShapes, PointInPolygonTable)
{
    const std::vector<osg::Vec3f> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // A concave "U": the notch between x 4 and 6 above y 4 is outside.
    const std::vector<osg::Vec3f> u = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {6, 10, 0},
                                       {6, 4, 0}, {4, 4, 0},  {4, 10, 0},  {0, 10, 0}};
    // Polygons are held by pointer, so the vectors above must outlive the table.
    struct Row
    {
        const std::vector<osg::Vec3f>* polygon;
        osg::Vec3f point;
        bool inside;
    };
    // Edges are half open, so with squares from x 0 to 10 and 10 to 20 a point at x 10 belongs to
    // the second alone. For the U at y 8 the boundary lies at x 0, 4, 6 and 10: x 2 has three
    // crossings to its right and is inside, x 5 has two and is outside.
    const Row rows[] = {
        {&square, {5, 5, 0}, true},   {&square, {0, 5, 0}, true},  // left edge in
        {&square, {10, 5, 0}, false}, {&square, {5, 0, 0}, true},  // right edge out, bottom in
        {&square, {5, 10, 0}, false},                              // top edge out
        {&square, {-1, 5, 0}, false}, {&u, {2, 8, 0}, true},       {&u, {5, 8, 0}, false},
        {&u, {5, 2, 0}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pointInPolygon(row.point, *row.polygon), row.inside) << row.point.x() << "," << row.point.y();
    }
    // Two vertices enclose no area, so nothing can be inside.
    EXPECT_FALSE(pointInPolygon({1, 1, 0}, {{0, 0, 0}, {10, 0, 0}}));
    // A point exactly on the rim is outside: distance 3 passes with radius 3.01 and fails with 3.
    EXPECT_TRUE(nl::selshape::pointInCircle({3, 0, 0}, {0, 0, 0}, 3.01f));
    EXPECT_FALSE(nl::selshape::pointInCircle({3, 0, 0}, {0, 0, 0}, 3.0f));
}

TEST(SelectionShapes, ProjectionIsRelativeToTheViewportAndIncludesTheNodeTransform)
{
    seltest::TestSelectionView view;
    // The origin is off zero on purpose. A projection that forgot to subtract it would put the
    // first vertex 100 pixels right and 50 up from the centre expected below.
    view.camera()->setViewport(100, 50, seltest::kWidth, seltest::kHeight);
    osg::ref_ptr<osg::Geode> geode = seltest::modelGeode({{0, 0, 0}, {0, 0, 200}}, {{0, 0, 1}, {0, 0, 1}});
    osg::ref_ptr<osg::MatrixTransform> moved = new osg::MatrixTransform(osg::Matrixd::translate(0, 0, 50));
    moved->addChild(geode.get());
    view.modelGroup->addChild(moved.get());

    const osg::Geometry& geometry = *geode->getDrawable(0)->asGeometry();
    const std::vector<osg::Vec3f> window =
        nl::selshape::projectVerticesToWindow(nl::selshape::WindowProjection(*view.camera(), &geometry), geometry);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_NEAR(window[0].x(), seltest::kWidth / 2.0, 1e-3);
    EXPECT_NEAR(window[0].y(), seltest::kHeight / 2.0, 1e-3);
    // The eye is at z 100, so the vertex moved to z 50 has depth 50, where the untransformed one
    // would have 100. The second lands at z 250, giving a depth of -150.
    EXPECT_NEAR(window[0].z(), 50.0, 1e-4); // the node's translation brings it nearer
    EXPECT_LT(window[1].z(), 0.0);          // behind the eye
}

// The projection of a whole vertex array gives, to the bit, what the point
// projection gives: a vertex exactly on a shape's edge falls on the same
// side whichever the passes use.
TEST(SelectionShapes, ProjectedVerticesMatchThePointProjectionToTheBit)
{
    // The second vertex is behind the eye in the untransformed row, so the match must hold there
    // too.
    std::vector<osg::Vec3f> vertices = {{0, 0, 0}, {0, 0, 200}, {0, 0, 50}, {1e-3f, -7.25f, 3.5f}};
    // The periods 13, 7 and 5 share no factor, so the pattern repeats after 455 steps and these
    // 200 points all differ.
    for (int i = 0; i < 200; ++i) {
        vertices.emplace_back(float(i % 13) * 3.7f - 20.0f, float(i % 7) * -4.1f + 11.0f, float(i % 5) * 9.3f - 15.0f);
    }
    struct Row
    {
        const char* name;
        osg::Matrixd transform;
        bool perspective;
    };
    // OSG multiplies row vectors from the left, so the leftmost matrix, the rotation or the scale,
    // is applied before the translation.
    const std::vector<Row> rows = {
        {"perspective, identity", osg::Matrixd::identity(), true},
        {"perspective, rotated and moved",
         osg::Matrixd::rotate(0.7, osg::Vec3d(1, 2, 3)) * osg::Matrixd::translate(3.3, -1.7, 12.5), true},
        {"orthographic, scaled and moved", osg::Matrixd::scale(1.5, 0.5, 2.0) * osg::Matrixd::translate(0, 4, -8),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seltest::TestSelectionView view;
        view.camera()->setViewport(37, 11, seltest::kWidth, seltest::kHeight);
        if (!row.perspective) {
            view.camera()->setProjectionMatrixAsOrtho(-60, 60, -45, 45, 1, 1000);
        }
        osg::ref_ptr<osg::Geode> geode = seltest::modelGeode(vertices, {});
        osg::ref_ptr<osg::MatrixTransform> moved = new osg::MatrixTransform(row.transform);
        moved->addChild(geode.get());
        view.modelGroup->addChild(moved.get());
        const osg::Geometry& geometry = *geode->getDrawable(0)->asGeometry();
        // Both passes share this one object, so a mismatch can come only from their arithmetic and
        // not from different matrices.
        const nl::selshape::WindowProjection projection(*view.camera(), &geometry);

        const std::vector<osg::Vec3f> window = nl::selshape::projectVerticesToWindow(projection, geometry);
        ASSERT_EQ(window.size(), vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const osg::Vec3d local(vertices[i]);
            const osg::Vec3d w = projection.window(local);
            // Exact equality is intended, since a tolerance would hide a vertex changing sides at
            // an edge. The double result is narrowed first because the array holds floats.
            EXPECT_EQ(window[i].x(), static_cast<float>(w.x())) << i;
            EXPECT_EQ(window[i].y(), static_cast<float>(w.y())) << i;
            EXPECT_EQ(window[i].z(), static_cast<float>(projection.eyeDepth(local))) << i;
        }
    }
}

TEST(SelectionShapes, VisibilityAgainstTheDrawnDepth)
{
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> geode = seltest::modelGeode({{0, 0, 0}, {10, 0, 0}}, {});
    view.modelGroup->addChild(geode.get());
    const osg::Geometry* geometry = geode->getDrawable(0)->asGeometry();
    view.clearDepth();
    view.stampDepth(geometry, {0, 0, 0});
    // With the eye at z 100, 10/100 equals 8/80, so both points share a window position. This
    // surface has depth 80 and hides the one at 100.
    view.stampDepth(geometry, {8, 0, 20}); // a nearer surface on the eye's ray to the second point

    // Taken after the stamps, and the projection uses the matrices stored with the image, so
    // points are looked up where they were drawn.
    const nl::SelectionDepth depth = view.currentDepth();
    const nl::selshape::WindowProjection projection(depth.view, depth.projection, view.camera()->getViewport(),
                                                    geometry);
    auto visible = [&](const osg::Vec3d& p) {
        return nl::selshape::isPointVisible(depth, projection.window(p), projection.eyeDepth(p));
    };
    EXPECT_TRUE(visible({0, 0, 0}));
    EXPECT_FALSE(visible({10, 0, 0}));
    // The point lies on the stamped surface itself, so equal depths must count as visible.
    EXPECT_TRUE(visible({8, 0, 20}));
    EXPECT_TRUE(visible({-20, 0, 0}));     // nothing drawn there
    EXPECT_FALSE(visible({0, 0, 150}));    // behind the eye
    EXPECT_FALSE(visible({1000, 0, 0}));   // outside the window

    // Without a depth image nothing hides a point in front of the eye.
    EXPECT_TRUE(nl::selshape::isPointVisible({}, projection.window({10, 0, 0}), projection.eyeDepth({10, 0, 0})));
}

TEST(SelectionShapes, HudCameraIsFoundFromTheModelGroup)
{
    seltest::TestSelectionView view;
    EXPECT_EQ(nl::selshape::findHudCamera(view.modelGroup.get()), view.hud.get());
    // A group with no parents gives the search nowhere to go, and the answer is null.
    osg::ref_ptr<osg::Group> loose = new osg::Group;
    EXPECT_EQ(nl::selshape::findHudCamera(loose.get()), nullptr);
}

} // namespace
