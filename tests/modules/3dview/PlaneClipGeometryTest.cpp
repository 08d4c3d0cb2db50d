// Cutting a model geometry with the plane in its clip uniforms: the side the
// shaders show is the side kept, point clouds keep their surviving points
// with the removed indices, meshes gain triangles ending on the plane.
#include "PlaneClipGeometry.h"

#include <osg/Uniform>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using qd3DClip::SetIntUserData;

// The model shaders' rule: a fragment is hidden when n·(v − p) < 0.
bool shaderHides(const osg::Vec3f& v, const osg::Vec3f& n, const osg::Vec3f& p) { return (v - p) * n < 0.0f; }

osg::ref_ptr<osg::Geometry> geometry(const std::vector<osg::Vec3f>& vertices,
                                     const std::vector<unsigned>& triangles = {},
                                     const std::vector<osg::Vec4f>& colours = {},
                                     const std::vector<osg::Vec3f>& normals = {})
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(new osg::Vec3Array(vertices.begin(), vertices.end()));
    if (!colours.empty()) {
        g->setColorArray(new osg::Vec4Array(colours.begin(), colours.end()),
                         colours.size() == vertices.size() ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OVERALL);
    }
    if (!normals.empty()) {
        g->setNormalArray(new osg::Vec3Array(normals.begin(), normals.end()),
                          normals.size() == vertices.size() ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OVERALL);
    }
    if (triangles.empty()) {
        g->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, GLsizei(vertices.size())));
    } else {
        g->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, triangles.begin(), triangles.end()));
    }
    return g;
}

// The uniforms as the view creates them, set to a plane.
void setPlane(osg::Geometry* g, bool on, const osg::Vec3f& normal, const osg::Vec3f& point)
{
    osg::StateSet* ss = g->getOrCreateStateSet();
    ss->addUniform(new osg::Uniform("isLineClipMode", on));
    ss->addUniform(new osg::Uniform("normalOfPlane", normal));
    ss->addUniform(new osg::Uniform("pOnPlane", point));
}

osg::ref_ptr<osg::Geometry> clipOne(osg::Geometry* g)
{
    const auto results = qd3DClip::clipGeometries({g});
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? nullptr : results.front();
}

std::vector<osg::Vec3f> vertices(const osg::Geometry& g)
{
    const auto* a = dynamic_cast<const osg::Vec3Array*>(g.getVertexArray());
    return a != nullptr ? std::vector<osg::Vec3f>(a->begin(), a->end()) : std::vector<osg::Vec3f>{};
}
std::vector<osg::Vec4f> colours(const osg::Geometry& g)
{
    const auto* a = dynamic_cast<const osg::Vec4Array*>(g.getColorArray());
    return a != nullptr ? std::vector<osg::Vec4f>(a->begin(), a->end()) : std::vector<osg::Vec4f>{};
}
std::vector<osg::Vec3f> normals(const osg::Geometry& g)
{
    const auto* a = dynamic_cast<const osg::Vec3Array*>(g.getNormalArray());
    return a != nullptr ? std::vector<osg::Vec3f>(a->begin(), a->end()) : std::vector<osg::Vec3f>{};
}
std::vector<unsigned> triangles(const osg::Geometry& g)
{
    const auto* e = dynamic_cast<const osg::DrawElementsUInt*>(g.getPrimitiveSet(0));
    return e != nullptr ? std::vector<unsigned>(e->begin(), e->end()) : std::vector<unsigned>{};
}
std::set<int> removed(const osg::Geometry& g)
{
    const auto* data = dynamic_cast<const SetIntUserData*>(g.getUserData());
    return data != nullptr ? data->indices() : std::set<int>{-1};
}

const osg::Vec4f kA(1, 0, 0, 1), kB(0, 1, 0, 1), kC(0, 0, 1, 1), kD(1, 1, 0, 0.5f);
const osg::Vec3f kNx(1, 0, 0), kNy(0, 1, 0), kNz(0, 0, 1);

// The uniform's normal (−2, 0, 0) through the origin: the shaders hide x > 0
// and show x < 0, so the clip keeps x < 0; the vertex on the plane is cut.
TEST(PlaneClipGeometry, CloudKeepsTheShownSideWithItsAttributes)
{
    const std::vector<osg::Vec3f> v{{-1, 0, 0}, {2, 1, 0}, {0, 5, 5}, {3, 0, 1}, {-5, 2, 2}};
    osg::ref_ptr<osg::Geometry> g = geometry(v, {}, {kA, kB, kC, kD, kA}, {kNx, kNy, kNz, kNx, kNy});
    const osg::Vec3f n(-2, 0, 0), p(0, 0, 0);
    setPlane(g.get(), true, n, p);

    osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
    ASSERT_TRUE(out.valid());
    EXPECT_EQ(vertices(*out), (std::vector<osg::Vec3f>{{-1, 0, 0}, {-5, 2, 2}}));
    EXPECT_EQ(colours(*out), (std::vector<osg::Vec4f>{kA, kA}));
    EXPECT_EQ(normals(*out), (std::vector<osg::Vec3f>{kNx, kNy}));
    EXPECT_EQ(removed(*out), (std::set<int>{1, 2, 3}));
    const auto* points = dynamic_cast<const osg::DrawArrays*>(out->getPrimitiveSet(0));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->getMode(), GLenum(GL_POINTS));
    EXPECT_EQ(points->getCount(), 2);
    EXPECT_EQ(out->getStateSet(), g->getStateSet());
    EXPECT_FALSE(qd3DClip::isEmptyClipResult(*out));
    // Shown is kept: every kept vertex is one the shaders draw, every cut
    // vertex one they hide or one on the plane.
    for (std::size_t i = 0; i < v.size(); ++i) {
        const bool kept = removed(*out).count(int(i)) == 0;
        EXPECT_EQ(kept, !shaderHides(v[i], n, p) && (v[i] - p) * n != 0.0f) << i;
    }
}

// Where no plane separates anything there is no result.
TEST(PlaneClipGeometry, NoResultWithoutASeparatingPlane)
{
    struct Case
    {
        const char* name;
        bool on;
        osg::Vec3f normal;
        bool withUniforms;
    };
    const Case cases[] = {
        {"all on the plane", true, kNz, true},
        {"clip mode off", false, kNx, true},
        {"zero normal", true, osg::Vec3f(), true},
        {"no uniforms", true, kNx, false},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<osg::Geometry> g = geometry({{-1, 0, 0}, {1, 2, 0}, {3, -1, 0}});
        if (c.withUniforms) {
            setPlane(g.get(), c.on, c.normal, osg::Vec3f());
        }
        EXPECT_FALSE(clipOne(g.get()).valid()) << c.name;
    }
    // A geometry without vertices, and a null entry, keep their place.
    osg::ref_ptr<osg::Geometry> empty = new osg::Geometry;
    setPlane(empty.get(), true, kNx, osg::Vec3f());
    const auto results = qd3DClip::clipGeometries({empty.get(), nullptr});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].valid());
    EXPECT_FALSE(results[1].valid());
}

// A cloud wholly on the cut side (against the uniform's normal): no points,
// every index removed.
TEST(PlaneClipGeometry, CloudCutAwayWhole)
{
    osg::ref_ptr<osg::Geometry> g = geometry({{-1, 0, 0}, {-2, 1, 0}, {-3, 0, 1}});
    setPlane(g.get(), true, kNx, osg::Vec3f());
    osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
    ASSERT_TRUE(out.valid());
    EXPECT_TRUE(vertices(*out).empty());
    EXPECT_EQ(removed(*out), (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(qd3DClip::isEmptyClipResult(*out));
}

// A mesh kept on x > 0, the side the uniform's normal (1, 0, 0) points to:
// the whole triangle (2, 3, 4) renumbered, the
// triangle with one survivor (vertex 0) cut to a smaller one, the triangle
// with two survivors (5, 6) cut to two; cut triangles have vertices of their
// own and their survivors' colours and normals.
TEST(PlaneClipGeometry, MeshCutsCrossingTrianglesOnThePlane)
{
    const std::vector<osg::Vec3f> v{
        {2, 0, 0},   // 0 kept
        {-2, 2, 0},  // 1 cut
        {1, 5, 0},   // 2 kept
        {3, 5, 0},   // 3 kept
        {2, 7, 0},   // 4 kept
        {2, -6, 0},  // 5 kept
        {2, -8, 0},  // 6 kept
        {-2, -6, 0}, // 7 cut
        {-2, -2, 0}, // 8 cut
    };
    const std::vector<osg::Vec4f> c{kA, kB, kC, kC, kC, kB, kD, kA, kA};
    const std::vector<osg::Vec3f> nrm{kNx, kNy, kNz, kNz, kNz, kNy, kNx, kNz, kNz};
    osg::ref_ptr<osg::Geometry> g = geometry(v, {0, 1, 8, 2, 3, 4, 7, 5, 6}, c, nrm);
    setPlane(g.get(), true, osg::Vec3f(1, 0, 0), osg::Vec3f());

    osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
    ASSERT_TRUE(out.valid());
    EXPECT_EQ(vertices(*out), (std::vector<osg::Vec3f>{
                                  // the survivors in order
                                  {2, 0, 0}, {1, 5, 0}, {3, 5, 0}, {2, 7, 0}, {2, -6, 0}, {2, -8, 0},
                                  // (0, 1, 8): one survivor, cut on 0-1 and 0-8
                                  {2, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                  // (7, 5, 6): 7 cut; (P1, 5, 6) and (P1, 6, P2)
                                  {0, -6, 0}, {2, -6, 0}, {2, -8, 0},
                                  {0, -6, 0}, {2, -8, 0}, {0, -7, 0},
                              }));
    EXPECT_EQ(triangles(*out), (std::vector<unsigned>{1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(colours(*out), (std::vector<osg::Vec4f>{kA, kC, kC, kC, kB, kD, kA, kA, kA, kB, kB, kD, kD, kD, kD}));
    EXPECT_EQ(normals(*out),
              (std::vector<osg::Vec3f>{kNx, kNz, kNz, kNz, kNy, kNx, kNx, kNx, kNx, kNy, kNy, kNx, kNx, kNx, kNx}));
    EXPECT_EQ(out->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_TRUE(removed(*out).empty());
}

// Nothing of a mesh left: one degenerate triangle at the origin (for
// drawing), which counts as empty; an overall colour stays one shared colour.
TEST(PlaneClipGeometry, MeshEdgeCases)
{
    const std::vector<osg::Vec3f> v{{1, 0, 0}, {2, 1, 0}, {2, -1, 0}, {-1, 0, 0}};
    {
        osg::ref_ptr<osg::Geometry> g = geometry(v, {0, 1, 2}, {kA, kB, kC, kD});
        setPlane(g.get(), true, osg::Vec3f(1, 0, 0), osg::Vec3f(5, 0, 0));
        osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(vertices(*out), (std::vector<osg::Vec3f>(3, osg::Vec3f())));
        EXPECT_EQ(normals(*out), (std::vector<osg::Vec3f>(3, kNz)));
        EXPECT_EQ(triangles(*out), (std::vector<unsigned>{0, 1, 2}));
        EXPECT_TRUE(colours(*out).empty());
        EXPECT_TRUE(qd3DClip::isEmptyClipResult(*out));
    }
    {
        osg::ref_ptr<osg::Geometry> g = geometry(v, {0, 1, 2, 3, 1, 2}, {kD}, {kNz});
        setPlane(g.get(), true, osg::Vec3f(1, 0, 0), osg::Vec3f());
        osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(colours(*out), (std::vector<osg::Vec4f>{kD}));
        EXPECT_EQ(out->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
        EXPECT_EQ(normals(*out), (std::vector<osg::Vec3f>{kNz}));
        EXPECT_EQ(out->getNormalArray()->getBinding(), osg::Array::BIND_OVERALL);
        // 3 survivors, the kept triangle, two cut triangles of 3 vertices each
        EXPECT_EQ(vertices(*out).size(), 3u + 6u);
        EXPECT_FALSE(qd3DClip::isEmptyClipResult(*out));
    }
}

// Triangles in a DrawArrays (or indices past the vertices) are not a mesh
// for the clip: the output is points.
TEST(PlaneClipGeometry, TrianglesOutsideDrawElementsClipAsPoints)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    const std::vector<osg::Vec3f> v{{1, 0, 0}, {2, 1, 0}, {-2, -1, 0}};
    const std::vector<unsigned> pastTheEnd{0, 1, 9};
    g->setVertexArray(new osg::Vec3Array(v.begin(), v.end()));
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
    g->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, pastTheEnd.begin(), pastTheEnd.end()));
    setPlane(g.get(), true, osg::Vec3f(-1, 0, 0), osg::Vec3f());
    osg::ref_ptr<osg::Geometry> out = clipOne(g.get());
    ASSERT_TRUE(out.valid());
    EXPECT_NE(dynamic_cast<const osg::DrawArrays*>(out->getPrimitiveSet(0)), nullptr);
    EXPECT_EQ(vertices(*out), (std::vector<osg::Vec3f>{{-2, -1, 0}}));
    EXPECT_EQ(removed(*out), (std::set<int>{0, 1}));
}

} // namespace
