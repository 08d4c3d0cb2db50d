// The box select tool's passes: which cloud vertices or mesh triangles lie
// in a window polygon or a brush circle, face the camera and are not hidden,
// and the connected regions grown from such elements under a click.
#include "BoxSelectPasses.h"

#include "GeometryLookup.h"
#include "ModelArrays.h"
#include "PointCloud.h"
#include "SelectionFixtures.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using qd3DSelect::PassResult;
using qd3DSelect::PassScene;

std::vector<int> range(int first, int end)
{
    std::vector<int> out(static_cast<std::size_t>(end - first));
    std::iota(out.begin(), out.end(), first);
    return out;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// A model geode in the test view, with the passes' view of it.
struct ModelInView
{
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> geode;

    void show(osg::ref_ptr<osg::Geode> model)
    {
        geode = std::move(model);
        view.modelGroup->addChild(geode.get());
    }

    PassScene scene() const
    {
        PassScene s;
        s.geometry = nl::firstGeometry(geode.get());
        s.camera = view.camera();
        s.depth = view.currentDepth();
        return s;
    }

    osg::Vec3f px(const osg::Vec3d& local) const { return osg::Vec3f(view.windowOf(geode.get(), local)); }

    // The window rectangle spanned by two model points, as the handler
    // builds it from a drag.
    std::vector<osg::Vec3f> rect(const osg::Vec3d& a, const osg::Vec3d& b) const { return rectPx(px(a), px(b)); }

    static std::vector<osg::Vec3f> rectPx(const osg::Vec3f& a, const osg::Vec3f& b)
    {
        const float x0 = std::min(a.x(), b.x());
        const float x1 = std::max(a.x(), b.x());
        const float y0 = std::min(a.y(), b.y());
        const float y1 = std::max(a.y(), b.y());
        return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    }

    // The click square of the connected-region mode: 20 x 20 pixels.
    std::vector<osg::Vec3f> clickSquare(const osg::Vec3d& local) const
    {
        const osg::Vec3f c = px(local);
        return rectPx(c - osg::Vec3f(10, 10, 0), c + osg::Vec3f(10, 10, 0));
    }

    std::vector<osg::Vec3f> polygonOf(const std::vector<osg::Vec3d>& locals) const
    {
        std::vector<osg::Vec3f> out;
        for (const osg::Vec3d& p : locals) {
            out.push_back(px(p));
        }
        return out;
    }

    // A drawn surface over the rectangle [x0, x1] x [y0, y1] of the plane z,
    // as the depth pass would leave it.
    void stampPlane(double x0, double x1, double y0, double y1, double z)
    {
        for (double x = x0; x <= x1 + 1e-9; x += 0.1) {
            for (double y = y0; y <= y1 + 1e-9; y += 0.1) {
                view.stampDepth(geode.get(), osg::Vec3d(x, y, z), 1);
            }
        }
    }
};

// --- the small cloud

// 5 x 5 points 5 units apart in the plane z = 0 facing the camera (index
// row * 5 + column, x = (column - 2) * 5, y = (row - 2) * 5), the same points
// facing away (25 + that index), a facing point behind a nearer surface
// (50), one behind the eye whose mirrored image falls on the grid (51) and
// one whose normal lies across the view (52).
constexpr int kHidden = 50;
constexpr int kAcross = 52;
const osg::Vec3d kHiddenAt(1.0, 1.0, -5.0);
const osg::Vec3d kBehindEyeAt(-0.3, -0.3, 110.0);

osg::Vec3d gridPoint(int index) { return {(index % 5 - 2) * 5.0, (index / 5 - 2) * 5.0, 0.0}; }

void showSmallCloud(ModelInView& m)
{
    std::vector<osg::Vec3f> vertices;
    std::vector<osg::Vec3f> normals;
    for (int facing = 0; facing < 2; ++facing) {
        for (int i = 0; i < 25; ++i) {
            vertices.emplace_back(gridPoint(i));
            normals.emplace_back(0.0f, 0.0f, facing == 0 ? 1.0f : -1.0f);
        }
    }
    vertices.emplace_back(kHiddenAt);
    normals.emplace_back(0.0f, 0.0f, 1.0f);
    vertices.emplace_back(kBehindEyeAt);
    normals.emplace_back(0.0f, 0.0f, 1.0f);
    vertices.emplace_back(2.5f, 2.5f, 0.0f);
    normals.emplace_back(1.0f, 0.0f, 0.0f);
    m.show(seltest::modelGeode(vertices, normals));

    // Drawn depth: the grid itself, and a surface at z = 0 over the hidden
    // point along its line of sight.
    m.view.clearDepth();
    for (int i = 0; i < 25; ++i) {
        m.view.stampDepth(m.geode.get(), gridPoint(i));
    }
    const double toPlane = 100.0 / (100.0 - kHiddenAt.z());
    m.view.stampDepth(m.geode.get(), osg::Vec3d(kHiddenAt.x() * toPlane, kHiddenAt.y() * toPlane, 0.0), 1);
}

TEST(BoxSelectPasses, CloudPolygonPassTable)
{
    struct Row
    {
        std::string name;
        std::vector<osg::Vec3d> polygon; // model points, one window point each
        bool through;
        bool depthDrawn;
        std::vector<int> expected;
    };
    const std::vector<osg::Vec3d> wide = {{-12, -12, 0}, {12, -12, 0}, {12, 12, 0}, {-12, 12, 0}};
    // Columns 1..3 and rows 1..3 of the grid: left and bottom edges hold
    // points (in), right and top edges too (out).
    const std::vector<osg::Vec3d> edges = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}};
    // A "U": row 0 and columns 0 and 4; the notch over columns 1..3 of rows
    // 1..4 is outside.
    const std::vector<osg::Vec3d> u = {{-12, -12, 0}, {12, -12, 0},     {12, 12, 0},      {7.5, 12, 0},
                                       {7.5, -7.5, 0}, {-7.5, -7.5, 0}, {-7.5, 12, 0},    {-12, 12, 0}};
    const std::vector<int> front = range(0, 25);
    const std::vector<Row> rows = {
        {"wide", wide, false, true, front},
        {"wide through: back-facing, hidden, across; never behind the eye", wide, true, true,
         join(range(0, 51), {kAcross})},
        {"wide without a depth image: no visibility test", wide, false, false, join(front, {kHidden})},
        {"edges", edges, false, true, {6, 7, 11, 12}},
        {"edges through", edges, true, true, {6, 7, 11, 12, 31, 32, 36, 37, kHidden, kAcross}},
        {"concave", u, false, true, {0, 1, 2, 3, 4, 5, 9, 10, 14, 15, 19, 20, 24}},
        {"two points", {{-12, -12, 0}, {12, 12, 0}}, true, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelInView m;
        showSmallCloud(m);
        m.view.depthCurrent = row.depthDrawn;
        const PassResult r = qd3DSelect::elementsInPolygon(m.scene(), m.polygonOf(row.polygon), row.through);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.indices, row.expected);
    }
}

TEST(BoxSelectPasses, CloudBrushIsStrictlyInsideAndFacingWithoutVisibility)
{
    ModelInView m;
    showSmallCloud(m);
    const osg::Vec3f centre = m.px(gridPoint(12));
    float spacing = 1e9f;
    for (int neighbour : {7, 11, 13, 17}) {
        spacing = std::min(spacing, (m.px(gridPoint(neighbour)) - centre).length());
    }
    ASSERT_GT(spacing, 20.0f);
    // The mirrored image of the point behind the eye lies within a spacing.
    ASSERT_LT((m.px(kBehindEyeAt) - centre).length(), spacing);
    struct Row
    {
        osg::Vec3f centre;
        float radius;
        std::vector<int> expected;
    };
    // The hidden point is found (no visibility test); the point behind the
    // eye, whose mirrored image lies in the circle, and the one across the
    // view are not.
    const std::vector<Row> rows = {
        {centre, spacing + 2.0f, {7, 11, 12, 13, 17, kHidden}},
        {centre, spacing, {12, kHidden}},
        {centre + osg::Vec3f(0, 120, 0), 10.0f, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radius);
        const PassResult r = qd3DSelect::elementsInBrush(m.scene(), row.centre, row.radius);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.indices, row.expected);
    }
}

// A brush stroke projects once and reuses its window points while the scene
// stays as it was; any change to the camera, the viewport or the model's
// vertices or normals makes its next step find what a fresh pass finds.
TEST(BoxSelectPasses, BrushStrokeReusesItsProjectionOnlyWhileTheSceneStays)
{
    ModelInView m;
    showSmallCloud(m);
    osg::Geometry* geometry = m.geode->getDrawable(0)->asGeometry();
    const osg::Vec3f centre = m.px(gridPoint(12));
    const float radius = 40.0f;

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"same scene, brush moved", [] {}},
        {"camera moved", [&] { m.view.camera()->setViewMatrixAsLookAt({12, 0, 100}, {12, 0, 0}, {0, 1, 0}); }},
        {"viewport resized", [&] { m.view.camera()->setViewport(0, 0, 300, 300); }},
        {"vertices moved in place",
         [&] {
             auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
             for (osg::Vec3f& v : *vertices) {
                 v += osg::Vec3f(6, 0, 0);
             }
             vertices->dirty();
         }},
        {"vertex array replaced",
         [&] {
             const auto* old = static_cast<const osg::Vec3Array*>(geometry->getVertexArray());
             osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(old->begin(), old->end());
             for (osg::Vec3f& v : *vertices) {
                 v -= osg::Vec3f(0, 6, 0);
             }
             geometry->setVertexArray(vertices.get());
         }},
        {"normals flipped in place",
         [&] {
             auto* normals = static_cast<osg::Vec3Array*>(geometry->getNormalArray());
             for (osg::Vec3f& n : *normals) {
                 n = -n;
             }
             normals->dirty();
         }},
    };
    qd3DSelect::BrushStroke stroke;
    EXPECT_FALSE(stroke.projected());
    std::vector<int> last = stroke.step(m.scene(), centre, radius).indices;
    ASSERT_EQ(last, qd3DSelect::elementsInBrush(m.scene(), centre, radius).indices);
    ASSERT_FALSE(last.empty());
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        const osg::Vec3f at = change.name == changes.front().name ? centre + osg::Vec3f(30, 0, 0) : centre;
        const PassResult fresh = qd3DSelect::elementsInBrush(m.scene(), at, radius);
        // Each change alters what the brush covers.
        ASSERT_NE(fresh.indices, last);
        const PassResult r = stroke.step(m.scene(), at, radius);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.indices, fresh.indices);
        EXPECT_TRUE(stroke.projected());
        last = fresh.indices;
    }
    {
        // The view computes its near and far planes at every frame: they
        // move no window point.
        SCOPED_TRACE("near and far planes moved");
        m.view.camera()->setProjectionMatrixAsPerspective(30.0, 1.0, 7.0, 300.0);
        const PassResult fresh = qd3DSelect::elementsInBrush(m.scene(), centre, radius);
        ASSERT_NE(fresh.indices, last);
        EXPECT_EQ(stroke.step(m.scene(), centre, radius).indices, fresh.indices);
        m.view.camera()->setProjectionMatrixAsPerspective(30.0, 1.0, 0.5, 900.0);
        EXPECT_EQ(stroke.step(m.scene(), centre, radius).indices, fresh.indices);
        EXPECT_EQ(qd3DSelect::elementsInBrush(m.scene(), centre, radius).indices, fresh.indices);
        last = fresh.indices;
    }
    stroke.reset();
    EXPECT_FALSE(stroke.projected());
    EXPECT_EQ(stroke.step(m.scene(), centre, radius).indices, last);
}

// Four-cornered shapes with vertices exactly on their corners and sides: a
// dragged rectangle in every winding and start, and shapes on the same
// corners that are no rectangle, find what the shared point-in-polygon test
// finds.
TEST(BoxSelectPasses, FourCornerShapesAgreeWithThePointInPolygonTestOnTheirSides)
{
    std::vector<osg::Vec3f> vertices;
    for (int j = -10; j <= 10; ++j) {
        for (int i = -10; i <= 10; ++i) {
            vertices.emplace_back(i * 1.0f, j * 1.0f, 0.0f);
        }
    }
    ModelInView m;
    m.show(seltest::modelGeode(vertices, {}));
    const osg::Vec3f a = m.px({-5, -4, 0});
    const osg::Vec3f c = m.px({6, 3, 0});
    const osg::Vec3f b(c.x(), a.y(), 0.0f);
    const osg::Vec3f d(a.x(), c.y(), 0.0f);
    struct Row
    {
        const char* name;
        std::vector<osg::Vec3f> polygon;
    };
    const std::vector<Row> rows = {
        {"counter-clockwise", {a, b, c, d}},
        {"clockwise", {a, d, c, b}},
        {"from the opposite corner", {c, d, a, b}},
        {"back along a side", {a, b, c, b}},
        {"crossed", {a, b, d, c}},
        {"a corner twice", {a, b, c, c}},
        {"no width", {a, a, d, d}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> expected;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (nl::selshape::pointInPolygon(m.px(osg::Vec3d(vertices[i])), row.polygon)) {
                expected.push_back(static_cast<int>(i));
            }
        }
        EXPECT_EQ(qd3DSelect::elementsInPolygon(m.scene(), row.polygon, true).indices, expected);
    }
}

// A long, ragged lasso: the pass finds exactly the points the shared
// point-in-polygon test finds, also on the lasso's own vertices and near
// its edges.
TEST(BoxSelectPasses, LassoAgreesWithThePointInPolygonTest)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> radius(4.0, 20.0);
    std::vector<osg::Vec3d> lasso;
    for (int k = 0; k < 300; ++k) {
        const double a = 2.0 * osg::PI * k / 300.0;
        const double r = radius(random);
        lasso.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    std::vector<osg::Vec3f> vertices;
    for (int j = -100; j <= 100; ++j) {
        for (int i = -100; i <= 100; ++i) {
            vertices.emplace_back(i * 0.2f, j * 0.2f, 0.0f);
        }
    }
    for (std::size_t k = 0; k < lasso.size(); ++k) {
        vertices.emplace_back(lasso[k]);
        vertices.emplace_back((lasso[k] + lasso[(k + 1) % lasso.size()]) * 0.5);
    }
    ModelInView m;
    m.show(seltest::modelGeode(vertices, {}));
    const std::vector<osg::Vec3f> polygon = m.polygonOf(lasso);
    std::vector<int> expected;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (nl::selshape::pointInPolygon(m.px(osg::Vec3d(vertices[i])), polygon)) {
            expected.push_back(static_cast<int>(i));
        }
    }
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(qd3DSelect::elementsInPolygon(m.scene(), polygon, true).indices, expected);
}

// Points and triangles without normals of their own: a point faces the
// camera; a triangle faces by its winding in the window.
TEST(BoxSelectPasses, ModelsWithoutOwnNormalsAreNotReadPastTheirNormals)
{
    enum class Normals { AllAway, None, OverallAway, FirstOnlyAway };
    struct Row
    {
        std::string name;
        Normals normals;
        bool mesh;
        std::vector<int> expected;
    };
    // Cloud: three points facing away where they have normals. Mesh: a
    // counter-clockwise and a clockwise triangle (seen from the camera)
    // whose normals, where there are any, point away.
    const std::vector<Row> rows = {
        {"cloud, per-vertex normals", Normals::AllAway, false, {}},
        {"cloud, no normals", Normals::None, false, {0, 1, 2}},
        {"cloud, one normal bound overall", Normals::OverallAway, false, {0, 1, 2}},
        {"cloud, short normal array", Normals::FirstOnlyAway, false, {1, 2}},
        {"mesh, per-vertex normals", Normals::AllAway, true, {}},
        {"mesh, no normals", Normals::None, true, {0}},
        {"mesh, one normal bound overall", Normals::OverallAway, true, {0}},
        {"mesh, short normal array", Normals::FirstOnlyAway, true, {0}},
    };
    const std::vector<osg::Vec3f> vertices = {{-6, -2, 0}, {-2, -2, 0}, {-4, 2, 0}, {2, -2, 0}, {6, -2, 0}, {4, 2, 0}};
    const std::vector<unsigned> triangles = {0, 1, 2, 3, 5, 4};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelInView m;
        const std::vector<osg::Vec3f> used =
            row.mesh ? vertices : std::vector<osg::Vec3f>(vertices.begin(), vertices.begin() + 3);
        osg::ref_ptr<osg::Geode> geode = seltest::modelGeode(used, {}, row.mesh ? triangles : std::vector<unsigned>{});
        osg::Geometry* geometry = geode->getDrawable(0)->asGeometry();
        const osg::Vec3f away(0, 0, -1);
        const std::vector<osg::Vec3f> awayAll(used.size(), away);
        switch (row.normals) {
        case Normals::AllAway:
            geometry->setNormalArray(new osg::Vec3Array(static_cast<unsigned>(used.size()), &awayAll[0]),
                                     osg::Array::BIND_PER_VERTEX);
            break;
        case Normals::None:
            break;
        case Normals::OverallAway:
            geometry->setNormalArray(new osg::Vec3Array(1, &away), osg::Array::BIND_OVERALL);
            break;
        case Normals::FirstOnlyAway:
            geometry->setNormalArray(new osg::Vec3Array(1, &away), osg::Array::BIND_PER_VERTEX);
            break;
        }
        m.show(geode);
        const std::vector<osg::Vec3f> wide = m.rect({-20, -20, 0}, {20, 20, 0});
        EXPECT_EQ(qd3DSelect::elementsInPolygon(m.scene(), wide, false).indices, row.expected);
        EXPECT_EQ(qd3DSelect::elementsInBrush(m.scene(), m.px({0, 0, 0}), 150.0f).indices, row.expected);
        // Select-through takes every element whatever it faces.
        EXPECT_EQ(qd3DSelect::elementsInPolygon(m.scene(), wide, true).indices.size(), row.mesh ? 2u : 3u);
    }
}

// --- the small mesh

// Two 3 x 3 vertex grids 5 units apart: A around (-10, 0) facing the camera
// (triangles 0..7), B around (10, 0) facing away (triangles 8..15). Square
// (i, j) of a grid, i the column, j the row, holds triangles 2 (2j + i) and
// 2 (2j + i) + 1.
void appendGrid(std::vector<osg::Vec3f>& vertices, std::vector<osg::Vec3f>& normals, std::vector<unsigned>& indices,
                double cx, bool facing)
{
    const auto base = static_cast<unsigned>(vertices.size());
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            vertices.emplace_back(cx + (i - 1) * 5.0, (j - 1) * 5.0, 0.0);
            normals.emplace_back(0.0f, 0.0f, facing ? 1.0f : -1.0f);
        }
    }
    for (unsigned j = 0; j < 2; ++j) {
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned a = base + j * 3 + i;
            const unsigned b = a + 1;
            const unsigned c = a + 4;
            const unsigned d = a + 3;
            if (facing) {
                indices.insert(indices.end(), {a, b, c, a, c, d});
            } else {
                indices.insert(indices.end(), {a, c, b, a, d, c});
            }
        }
    }
}

TEST(BoxSelectPasses, MeshPolygonAndBrushPassTable)
{
    enum class Pass { Polygon, Brush };
    struct Row
    {
        std::string name;
        Pass pass;
        osg::Vec3d from; // rectangle corners, or brush centre and the
        osg::Vec3d to;   // circle's rim point
        bool through;
        bool covered; // a nearer surface drawn over A
        std::vector<int> expected;
    };
    const std::vector<Row> rows = {
        {"wide", Pass::Polygon, {-20, -8, 0}, {20, 8, 0}, false, false, range(0, 8)},
        {"wide through", Pass::Polygon, {-20, -8, 0}, {20, 8, 0}, true, false, range(0, 16)},
        {"A's left squares only", Pass::Polygon, {-16, -6, 0}, {-9, 6, 0}, false, false, {0, 1, 4, 5}},
        {"shape cuts every triangle", Pass::Polygon, {-13, -6, 0}, {-7, 6, 0}, true, false, {}},
        {"A behind a nearer surface", Pass::Polygon, {-20, -8, 0}, {20, 8, 0}, false, true, {}},
        {"A behind a nearer surface, through", Pass::Polygon, {-20, -8, 0}, {20, 8, 0}, true, true, range(0, 16)},
        {"brush round A", Pass::Brush, {-10, 0, 0}, {-10, 8, 0}, false, false, range(0, 8)},
        {"brush round A, hidden: no visibility test", Pass::Brush, {-10, 0, 0}, {-10, 8, 0}, false, true,
         range(0, 8)},
        {"brush round B", Pass::Brush, {10, 0, 0}, {10, 8, 0}, false, false, {}},
        {"brush cutting A's triangles", Pass::Brush, {-10, 0, 0}, {-10, 4, 0}, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<osg::Vec3f> vertices;
        std::vector<osg::Vec3f> normals;
        std::vector<unsigned> indices;
        appendGrid(vertices, normals, indices, -10.0, true);
        appendGrid(vertices, normals, indices, 10.0, false);
        ModelInView m;
        m.show(seltest::modelGeode(vertices, normals, indices));
        m.view.clearDepth();
        m.stampPlane(-15, -5, -5, 5, row.covered ? 5.0 : 0.0);
        PassResult r;
        if (row.pass == Pass::Polygon) {
            r = qd3DSelect::elementsInPolygon(m.scene(), m.rect(row.from, row.to), row.through);
        } else {
            r = qd3DSelect::elementsInBrush(m.scene(), m.px(row.from), (m.px(row.to) - m.px(row.from)).length());
        }
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.indices, row.expected);
    }
}

// Window points are relative to the viewport and include the model's
// transform: a vertex at the viewport centre is at (w/2, h/2).
TEST(BoxSelectPasses, ViewportOffsetAndModelTransformTable)
{
    struct Row
    {
        int viewportX;
        int viewportY;
        double translateX;
        std::vector<int> expected;
    };
    const std::vector<Row> rows = {{0, 0, 0.0, {0}}, {50, 40, 0.0, {0}}, {0, 0, 5.0, {1}}, {50, 40, 5.0, {1}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.viewportX << "," << row.viewportY << " +" << row.translateX);
        ModelInView m;
        m.view.camera()->setViewport(row.viewportX, row.viewportY, seltest::kWidth, seltest::kHeight);
        m.view.modelGroup->setMatrix(osg::Matrixd::translate(row.translateX, 0.0, 0.0));
        m.show(seltest::modelGeode({{0, 0, 0}, {-5, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}));
        m.view.clearDepth();
        m.view.stampDepth(m.geode.get(), {0, 0, 0});
        m.view.stampDepth(m.geode.get(), {-5, 0, 0});
        const osg::Vec3f centre(seltest::kWidth / 2.0f, seltest::kHeight / 2.0f, 0.0f);
        const std::vector<osg::Vec3f> square =
            ModelInView::rectPx(centre - osg::Vec3f(1, 1, 0), centre + osg::Vec3f(1, 1, 0));
        EXPECT_EQ(qd3DSelect::elementsInPolygon(m.scene(), square, false).indices, row.expected);
        EXPECT_EQ(qd3DSelect::elementsInBrush(m.scene(), centre, 1.0f).indices, row.expected);
    }
}

// The depth is read under the matrices it was drawn with, not under the
// camera of the pass.
TEST(BoxSelectPasses, VisibilityUsesTheMatricesTheDepthWasDrawnWith)
{
    ModelInView m;
    m.show(seltest::modelGeode({{0, 0, 0}}, {{0, 0, 1}}));
    m.view.clearDepth();
    m.view.stampDepth(m.geode.get(), {0, 0, 5}, 2); // a nearer surface over the point
    PassScene scene = m.scene();
    ASSERT_NE(scene.depth.image, nullptr);
    m.view.lookFrom({0, 0, 50});
    const std::vector<osg::Vec3f> wide = ModelInView::rectPx({0, 0, 0}, {400, 300, 0});
    EXPECT_TRUE(qd3DSelect::elementsInPolygon(scene, wide, false).indices.empty());
    EXPECT_EQ(qd3DSelect::elementsInPolygon(scene, wide, true).indices, std::vector<int>{0});
}

TEST(BoxSelectPasses, MeshOrCloudAndElementCountTable)
{
    struct Row
    {
        std::string name;
        std::vector<osg::ref_ptr<osg::PrimitiveSet>> sets;
        bool mesh;
        std::size_t count;
        std::vector<osg::Vec3i> triangles;
    };
    const auto tris = [](std::vector<unsigned> ids, GLenum mode = GL_TRIANGLES) {
        return osg::ref_ptr<osg::PrimitiveSet>(new osg::DrawElementsUInt(mode, ids.begin(), ids.end()));
    };
    const std::vector<GLushort> ushortIds = {0, 1, 2};
    const osg::ref_ptr<osg::PrimitiveSet> ushortTriangle =
        new osg::DrawElementsUShort(GL_TRIANGLES, ushortIds.begin(), ushortIds.end());
    const std::vector<Row> rows = {
        {"points", {new osg::DrawArrays(GL_POINTS, 0, 5)}, false, 5, {}},
        {"nothing drawn", {}, false, 5, {}},
        {"empty triangle list", {tris({})}, false, 5, {}},
        {"two triangles", {tris({0, 1, 2, 2, 3, 0})}, true, 2, {{0, 1, 2}, {2, 3, 0}}},
        {"two lists, in list order; incomplete triple left out",
         {tris({4, 3, 2}), new osg::DrawArrays(GL_POINTS, 0, 5), tris({0, 1, 2, 1, 2, 3, 4})},
         true,
         3,
         {{4, 3, 2}, {0, 1, 2}, {1, 2, 3}}},
        {"the last triangle list decides", {tris({0, 1, 2}), tris({})}, false, 5, {{0, 1, 2}}},
        {"the last triangle list decides (2)", {tris({}), tris({0, 1, 2})}, true, 1, {{0, 1, 2}}},
        {"other modes and index types are no triangles",
         {tris({0, 1, 2, 3}, GL_TRIANGLE_STRIP),
          ushortTriangle},
         false,
         5,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        geometry->setVertexArray(new osg::Vec3Array(5));
        for (const auto& set : row.sets) {
            geometry->addPrimitiveSet(set.get());
        }
        EXPECT_EQ(qd3DSelect::isTriangleMesh(*geometry), row.mesh);
        EXPECT_EQ(qd3DSelect::elementCount(*geometry), row.count);
        EXPECT_EQ(qd3DSelect::geometryTriangles(*geometry), row.triangles);
    }
    osg::ref_ptr<osg::Geometry> bare = new osg::Geometry;
    EXPECT_EQ(qd3DSelect::elementCount(*bare), 0u);
}

TEST(BoxSelectPasses, PassesThatCannotRunFindNothing)
{
    ModelInView m;
    m.show(seltest::modelGeode({}, {}));
    const std::vector<osg::Vec3f> wide = ModelInView::rectPx({0, 0, 0}, {400, 300, 0});
    PassScene empty = m.scene();
    PassScene noCamera = m.scene();
    noCamera.camera = nullptr;
    PassScene noGeometry = m.scene();
    noGeometry.geometry = nullptr;
    for (const PassScene& s : {empty, noCamera, noGeometry}) {
        EXPECT_FALSE(qd3DSelect::elementsInPolygon(s, wide, true).ran);
        EXPECT_FALSE(qd3DSelect::elementsInBrush(s, {200, 150, 0}, 100.0f).ran);
        EXPECT_FALSE(qd3DSelect::connectedRegion(s, wide, nullptr, nullptr).ran);
    }
}

// --- connected regions

// Clouds: A, 5 x 5 points 1 unit apart around (-10, 0) facing the camera
// (0..24); B the same around (10, 0) facing away (25..49); C, 5 x 5 points
// 0.5 apart around (-12, 0, -20), whose image lies inside A's and which A
// hides (50..74).
struct RegionCloud
{
    std::vector<osg::Vec3f> vertices;
    std::vector<osg::Vec3f> normals;

    RegionCloud()
    {
        add({-10, 0, 0}, 1.0f, 1.0f);
        add({10, 0, 0}, 1.0f, -1.0f);
        add({-12, 0, -20}, 0.5f, 1.0f);
    }
    void add(const osg::Vec3f& centre, float spacing, float nz)
    {
        for (int j = -2; j <= 2; ++j) {
            for (int i = -2; i <= 2; ++i) {
                vertices.push_back(centre + osg::Vec3f(i * spacing, j * spacing, 0));
                normals.emplace_back(0, 0, nz);
            }
        }
    }
    DIZ::PointCloud cloud(std::size_t count) const
    {
        DIZ::PointCloud out(true);
        for (std::size_t i = 0; i < count; ++i) {
            out.GetCoordXList()->push_back(vertices[i].x());
            out.GetCoordYList()->push_back(vertices[i].y());
            out.GetCoordZList()->push_back(vertices[i].z());
            out.GetNormalXList()->push_back(normals[i].x());
            out.GetNormalYList()->push_back(normals[i].y());
            out.GetNormalZList()->push_back(normals[i].z());
        }
        return out;
    }
};

TEST(BoxSelectPasses, CloudRegionGrowsFromVisibleFacingPointsUnderTheClick)
{
    const RegionCloud model;
    const DIZ::PointCloud cloud = model.cloud(model.vertices.size());
    const DIZ::PointCloud otherCloud = model.cloud(50);
    struct Row
    {
        std::string name;
        osg::Vec3d click;
        const DIZ::PointCloud* cloud;
        std::vector<int> expected;
    };
    const std::vector<Row> rows = {
        {"A, over the hidden C", {-10, 0, 0}, &cloud, range(0, 25)},
        {"B faces away", {10, 0, 0}, &cloud, {}},
        {"empty space", {0, 8, 0}, &cloud, {}},
        {"no cloud", {-10, 0, 0}, nullptr, {}},
        {"a cloud of other points", {-10, 0, 0}, &otherCloud, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelInView m;
        m.show(seltest::modelGeode(model.vertices, model.normals));
        m.view.clearDepth();
        m.stampPlane(-12, -8, -2, 2, 0.0);
        const PassResult r = qd3DSelect::connectedRegion(m.scene(), m.clickSquare(row.click), row.cloud, nullptr);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.indices, row.expected);
    }
}

// Meshes: A, a 3 x 3 vertex grid 1 unit apart around (-10, 0) facing the
// camera (triangles 0..7); B the same around (10, 0) facing away (8..15); C,
// a grid 0.5 apart around (-12, 0, -20), whose image lies inside A's and
// which A hides (16..23). The view
// shows the mesh as it shows any mesh (nl::convertTriMesh).
enum class MeshForm { Shared, Corners, LeadingBadTriangle };

DIZ::TriMesh regionMesh(MeshForm form)
{
    DIZ::TriMesh mesh(true);
    const auto grid = [&mesh](double cx, double cz, double spacing, bool facing) {
        const int base = mesh.GetVertexCount();
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                mesh.InsertVertex(DIZ::Vector3(cx + (i - 1) * spacing, (j - 1) * spacing, cz),
                                  DIZ::Vector3(0, 0, facing ? 1 : -1));
            }
        }
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const int a = base + j * 3 + i;
                if (facing) {
                    mesh.InsertTriangle(a, a + 1, a + 4);
                    mesh.InsertTriangle(a, a + 4, a + 3);
                } else {
                    mesh.InsertTriangle(a, a + 4, a + 1);
                    mesh.InsertTriangle(a, a + 3, a + 4);
                }
            }
        }
    };
    grid(-10, 0, 1, true);
    grid(10, 0, 1, false);
    grid(-12, -20, 0.5, true);
    if (form == MeshForm::Corners) {
        mesh.SetHasTriangleTexCoord(true);
        for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
            for (int c = 0; c < 3; ++c) {
                mesh.SetTriangleTexcoord(t, c, DIZ::Vector3(0.25 * c, 0.5, 0));
            }
        }
    }
    if (form == MeshForm::LeadingBadTriangle) {
        // A triangle naming a vertex the mesh lacks: the view leaves it out.
        auto& triangles = *mesh.GetTriangleList();
        triangles.insert(triangles.begin(), DIZ::Triangle(0, 1, 1000));
    }
    return mesh;
}

osg::ref_ptr<osg::Geode> shownMesh(const DIZ::TriMesh& mesh)
{
    const nl::ModelArrays arrays = nl::convertTriMesh(mesh, nullptr, GL_FILL, false, osg::Vec4f(1, 1, 1, 1));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(arrays.vertices.get());
    geometry->setNormalArray(arrays.normals.get(), arrays.normalBinding);
    geometry->addPrimitiveSet(arrays.primitive.get());
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

TEST(BoxSelectPasses, MeshRegionIsTheClickedPartInTheShownTriangleOrder)
{
    for (MeshForm form : {MeshForm::Shared, MeshForm::Corners, MeshForm::LeadingBadTriangle}) {
        SCOPED_TRACE(static_cast<int>(form));
        const DIZ::TriMesh mesh = regionMesh(form);
        const int skipped = form == MeshForm::LeadingBadTriangle ? 1 : 0;

        // The shown geometry's triangle t is the mesh's triangle t (after the
        // ones the view leaves out), corner for corner.
        osg::ref_ptr<osg::Geode> geode = shownMesh(mesh);
        const osg::Geometry& geometry = *nl::firstGeometry(geode.get());
        const auto& shownVertices = static_cast<const osg::Vec3Array&>(*geometry.getVertexArray());
        const std::vector<osg::Vec3i> shown = qd3DSelect::geometryTriangles(geometry);
        ASSERT_EQ(static_cast<int>(shown.size()), mesh.GetTriangleCount() - skipped);
        for (std::size_t t = 0; t < shown.size(); ++t) {
            int ids[3];
            mesh.GetTriangleVertexIds(static_cast<int>(t) + skipped, ids);
            for (int c = 0; c < 3; ++c) {
                const DIZ::Vector3 p = mesh.GetVertexCoord(ids[c]);
                EXPECT_EQ(shownVertices[static_cast<unsigned>(shown[t][c])],
                          osg::Vec3f(float(p.x), float(p.y), float(p.z)));
            }
        }

        struct Row
        {
            std::string name;
            osg::Vec3d click;
            std::vector<int> expected;
        };
        const std::vector<Row> rows = {
            {"A, over the hidden C", {-10, 0, 0}, range(0, 8)},
            {"B faces away", {10, 0, 0}, {}},
            {"empty space", {0, 0, 0}, {}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ModelInView m;
            m.show(shownMesh(mesh));
            m.view.clearDepth();
            m.stampPlane(-11, -9, -1, 1, 0.0);
            const PassResult r = qd3DSelect::connectedRegion(m.scene(), m.clickSquare(row.click), nullptr, &mesh);
            EXPECT_TRUE(r.ran);
            EXPECT_EQ(r.indices, row.expected);
            EXPECT_TRUE(qd3DSelect::connectedRegion(m.scene(), m.clickSquare(row.click), nullptr, nullptr)
                            .indices.empty());
        }
    }
}

} // namespace
