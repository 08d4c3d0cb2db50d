// The line clipping tool and the plane clip selector, headless: a line drawn
// across the test view becomes a plane through the viewing direction in the
// model geometry's own coordinates; the crop keeps the side the view shows
// and cuts away the side the line's arrow points to; the selector converts
// the kept part once per plane.
#include "Color4.h"
#include "LineClipTool.h"
#include "PlaneClipSelector.h"
#include "PointCloud.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"
#include "TriMesh.h"

#include <osg/MatrixTransform>
#include <osg/Uniform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

using qd3DClip::DrawLineClippingHandler;
using seltest::EventScript;
using seltest::TestSelectionView;
using EA = osgGA::GUIEventAdapter;

// The window row through the origin of the test view (camera at z = 100
// looking at the origin, 400 x 300 pixels).
constexpr float kMidY = 150.0f;

// The model uniforms as the view creates them.
void addClipUniforms(osg::Geode* geode)
{
    osg::StateSet* ss = geode->getDrawable(0)->asGeometry()->getOrCreateStateSet();
    ss->addUniform(new osg::Uniform("normalOfPlane", osg::Vec3f()));
    ss->addUniform(new osg::Uniform("pOnPlane", osg::Vec3f()));
    ss->addUniform(new osg::Uniform("isLineClipMode", false));
}

// A grid cloud in z = 0: x from x0 in steps of 2 (cols), y likewise.
std::vector<osg::Vec3f> grid(float x0, float y0, int cols, int rows)
{
    std::vector<osg::Vec3f> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            points.emplace_back(x0 + 2.0f * c, y0 + 2.0f * r, 0.0f);
        }
    }
    return points;
}

osg::Vec3f uniformVec(osg::Geometry* g, const char* name)
{
    osg::Vec3f v;
    g->getStateSet()->getUniform(name)->get(v);
    return v;
}
bool uniformMode(osg::Geometry* g)
{
    bool on = false;
    g->getStateSet()->getUniform("isLineClipMode")->get(on);
    return on;
}

// A tool over a model geode (optionally under a transform) in the test view.
struct ToolScene
{
    TestSelectionView view;
    osg::ref_ptr<osg::Geode> model;
    osg::ref_ptr<osg::Group> clipGroup = new osg::Group;
    osg::ref_ptr<DrawLineClippingHandler> tool;
    std::vector<unsigned> counts;
    // The arrow of the last line drawn: its tip and the line's middle, in
    // window pixels, as the HUD showed them before the release.
    osg::Vec3f arrowTip, lineMiddle;

    struct Counter : DrawLineClippingHandler::Callback
    {
        explicit Counter(std::vector<unsigned>& c) : counts(c) {}
        void countChanged(unsigned count) override { counts.push_back(count); }
        std::vector<unsigned>& counts;
    };

    explicit ToolScene(const std::vector<osg::Vec3f>& points, const osg::Matrixd* transform = nullptr)
    {
        model = seltest::modelGeode(points, {});
        addClipUniforms(model.get());
        if (transform != nullptr) {
            osg::ref_ptr<osg::MatrixTransform> t = new osg::MatrixTransform(*transform);
            t->addChild(model.get());
            view.modelGroup->addChild(t.get());
        } else {
            view.modelGroup->addChild(model.get());
        }
        clipGroup->setName("clipPlane");
        view.modelGroup->addChild(clipGroup.get());
        tool = new DrawLineClippingHandler(view.modelGroup.get(), clipGroup.get(), 1, model.get());
        tool->addCallback(new Counter(counts));
    }

    osg::Geometry* geometry() const { return model->getDrawable(0)->asGeometry(); }

    void line(float x0, float y0, float x1, float y1)
    {
        EventScript script(*tool, *view.viewer);
        script.push(x0, y0);
        script.drag((x0 + x1) / 2, (y0 + y1) / 2);
        script.drag(x1, y1);
        if (view.hud->getNumChildren() == 1) {
            const osg::Geometry* shown = view.hud->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
            const auto* points = dynamic_cast<const osg::Vec3Array*>(shown->getVertexArray());
            lineMiddle = (*points)[1];
            arrowTip = (*points)[3];
        }
        script.release(x1, y1);
    }

    // The kept vertices of the current crop.
    std::vector<osg::Vec3f> kept() const
    {
        osg::ref_ptr<osg::Geometry> clipped = tool->clippedGeometry();
        if (!clipped.valid()) {
            return {};
        }
        const auto* v = dynamic_cast<const osg::Vec3Array*>(clipped->getVertexArray());
        return std::vector<osg::Vec3f>(v->begin(), v->end());
    }
};

bool allAbove(const std::vector<osg::Vec3f>& points, float y, bool above)
{
    return !points.empty() && std::all_of(points.begin(), points.end(),
                                          [&](const osg::Vec3f& p) { return above ? p.y() > y : p.y() < y; });
}

// A horizontal line through the middle of an unrotated view: the plane is
// y = 0 in the model; left to right gives the normal (0, 1, 0), the uniform
// its negation, the arrow points up and the crop cuts that side away,
// keeping y < 0 (the side the shaders show); right to left the opposite. The
// plane point is the foot of the model's bounding-box centre.
TEST(PlaneClipTool, LineGivesThePlaneThroughTheViewingDirection)
{
    struct Case
    {
        float x0, x1;
        osg::Vec3f normal;
        bool keepAbove;
    };
    for (const Case& c : {Case{100, 300, {0, 1, 0}, false}, Case{300, 100, {0, -1, 0}, true}}) {
        ToolScene s(grid(-7, -9, 11, 11)); // x in [-7, 13], y in [-9, 11]
        s.line(c.x0, kMidY, c.x1, kMidY);
        ASSERT_NE(s.tool->planeDragger(), nullptr);
        EXPECT_NEAR((s.tool->planeNormal() - c.normal).length(), 0.0f, 1e-4f);
        const osg::Vec3f p = s.tool->planePoint();
        EXPECT_NEAR(p.x(), 3.0f, 1e-3f);
        EXPECT_NEAR(p.y(), 0.0f, 1e-3f);
        EXPECT_NEAR(p.z(), 0.0f, 1e-3f);
        EXPECT_TRUE(uniformMode(s.geometry()));
        EXPECT_NEAR((uniformVec(s.geometry(), "normalOfPlane") + c.normal).length(), 0.0f, 1e-4f);
        EXPECT_EQ(uniformVec(s.geometry(), "pOnPlane"), p);
        // y runs -9, -7, ... 11: 6 rows of 11 above the plane, 5 below
        const auto kept = s.kept();
        EXPECT_EQ(kept.size(), c.keepAbove ? 66u : 55u);
        EXPECT_TRUE(allAbove(kept, 0.0f, c.keepAbove));
        // The arrow (window y up, as the model's y here) points to the side
        // cut away.
        EXPECT_NEAR(std::abs(s.arrowTip.y() - s.lineMiddle.y()), 20.0f, 1e-3f);
        EXPECT_EQ(s.arrowTip.y() > s.lineMiddle.y(), !c.keepAbove);
        // The dragger stands at the plane point, its Y axis along the normal.
        const osg::Matrixd m = s.tool->planeDragger()->getMatrix();
        EXPECT_NEAR((osg::Vec3f(m.getTrans()) - p).length(), 0.0f, 1e-4f);
        EXPECT_NEAR((osg::Vec3f(osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), m)) - c.normal).length(), 0.0f,
                    1e-4f);
        EXPECT_EQ(s.counts, (std::vector<unsigned>{0, 1}));
        // The line goes with the release that makes the plane.
        EXPECT_EQ(s.view.hud->getNumChildren(), 0u);
    }
}

// The model under a transform of its own (local y shifted by 10): the cut
// lies where the line was drawn, at world y = 0, that is local y = -10; the
// side below it stays.
TEST(PlaneClipTool, ModelUnderItsOwnTransformIsCutWhereTheLineWas)
{
    const osg::Matrixd shift = osg::Matrixd::translate(0, 10, 0);
    ToolScene s(grid(-6, -19, 7, 10), &shift); // local y in [-19, -1]
    s.line(100, kMidY, 300, kMidY);
    EXPECT_NEAR(s.tool->planePoint().y(), -10.0f, 1e-3f);
    const auto kept = s.kept();
    EXPECT_EQ(kept.size(), 5u * 7u); // the rows at local y -19, -17, -15, -13, -11
    EXPECT_TRUE(allAbove(kept, -10.0f, false));
}

TEST(PlaneClipTool, ShortLinesAreIgnoredAndASecondLineReplacesThePlane)
{
    ToolScene s(grid(-6, -6, 7, 7));
    s.line(200, kMidY, 203, kMidY);
    EXPECT_EQ(s.tool->planeDragger(), nullptr);
    EXPECT_TRUE(s.counts.empty());
    EXPECT_FALSE(s.tool->clippedGeometry().valid());

    s.line(200, kMidY, 203.1f, kMidY);
    ASSERT_NE(s.tool->planeDragger(), nullptr);
    osg::ref_ptr<qd3DClip::PlaneDragger> first = s.tool->planeDragger();
    EXPECT_EQ(s.counts, (std::vector<unsigned>{0, 1}));

    s.counts.clear();
    s.line(300, kMidY, 100, kMidY);
    EXPECT_EQ(s.counts, (std::vector<unsigned>{0, 1}));
    EXPECT_NE(s.tool->planeDragger(), first.get());
    EXPECT_EQ(s.clipGroup->getNumChildren(), 1u);
    EXPECT_EQ(s.clipGroup->getChild(0), s.tool->planeDragger());
    EXPECT_TRUE(allAbove(s.kept(), 0.0f, true));

    // A short line afterwards keeps the plane.
    s.counts.clear();
    s.line(10, 10, 12, 12);
    EXPECT_TRUE(s.counts.empty());
    EXPECT_NE(s.tool->planeDragger(), nullptr);
}

// Which events the tool takes and which it leaves to the camera.
TEST(PlaneClipTool, ModifiersGoToTheCameraWhileALineIsNotDrawn)
{
    ToolScene s(grid(-6, -6, 7, 7));
    EventScript script(*s.tool, *s.view.viewer);
    script.setModKeys(EA::MODKEY_LEFT_CTRL);
    EXPECT_FALSE(script.push(100, kMidY));
    EXPECT_TRUE(s.tool->modifierPress());
    EXPECT_FALSE(s.tool->drawing());
    EXPECT_FALSE(script.drag(300, kMidY));
    EXPECT_FALSE(script.release(300, kMidY));
    EXPECT_FALSE(s.tool->modifierPress());
    EXPECT_EQ(s.tool->planeDragger(), nullptr);

    script.setModKeys(0);
    EXPECT_TRUE(script.push(100, kMidY));
    EXPECT_TRUE(s.tool->drawing());
    EXPECT_TRUE(script.scroll());
    script.setModKeys(EA::MODKEY_LEFT_CTRL); // Ctrl during a line does not stop it
    EXPECT_TRUE(script.drag(300, kMidY));
    // The line and its arrow on the HUD: 6 points, 5 segments, the arrow tip
    // 20 px above the middle (the left of the drawing direction).
    ASSERT_EQ(s.view.hud->getNumChildren(), 1u);
    const osg::Geometry* line = s.view.hud->getChild(0)->asGeode()->getDrawable(0)->asGeometry();
    const auto* points = dynamic_cast<const osg::Vec3Array*>(line->getVertexArray());
    ASSERT_EQ(points->size(), 6u);
    EXPECT_EQ((*points)[3], osg::Vec3f(200, kMidY + 20, 0));
    EXPECT_EQ(line->getPrimitiveSet(0)->getNumIndices(), 10u);
    EXPECT_TRUE(script.release(300, kMidY));
    EXPECT_FALSE(s.tool->drawing());
    EXPECT_NE(s.tool->planeDragger(), nullptr);
    script.setModKeys(0);
    EXPECT_FALSE(script.scroll());
    EXPECT_FALSE(script.move(10, 10));
}

TEST(PlaneClipTool, RotationTurnsFromOntoTo)
{
    const osg::Vec3d x(1, 0, 0);
    struct Case
    {
        osg::Vec3d from, to;
    };
    const osg::Vec3d z(0, 0, 1);
    for (const Case& c : {Case{x, osg::Vec3d(0, 1, 0)}, Case{x, x}, Case{x, -x}, Case{z, -z},
                          Case{osg::Vec3d(0, 1, 0), osg::Vec3d(0, 0.6, 0.8)}}) {
        const osg::Matrixd r = qd3DClip::rotationAboutPoint(osg::Vec3d(), c.from, osg::Vec3d(), c.to);
        const osg::Vec3d turned = osg::Matrixd::transform3x3(c.from, r);
        EXPECT_NEAR((turned - c.to).length(), 0.0, 1e-6) << c.to.x() << " " << c.to.y() << " " << c.to.z();
        EXPECT_FALSE(std::isnan(r(0, 0)));
    }
}

// --- the selector

struct SelectorScene
{
    TestSelectionView view;
    osg::ref_ptr<osg::Geode> model;
    std::unique_ptr<nl::PlaneClipSelector> selector;

    SelectorScene(const std::vector<osg::Vec3f>& points, const std::vector<osg::Vec3f>& normals,
                  const std::vector<unsigned>& triangles = {}, const std::vector<osg::Vec4f>& colours = {})
    {
        model = seltest::modelGeode(points, normals, triangles, colours);
        addClipUniforms(model.get());
        view.modelGroup->addChild(model.get());
        nl::SelectorParam param;
        param.modelNode = model;
        selector = std::make_unique<nl::PlaneClipSelector>(&view, param);
    }

    osg::Geometry* geometry() const { return model->getDrawable(0)->asGeometry(); }

    void line(float x0, float x1)
    {
        EventScript script(*selector->tool(), *view.viewer);
        script.push(x0, kMidY);
        script.release(x1, kMidY);
    }
};

TEST(PlaneClipSelector, InstallsAndUndoesItsTool)
{
    TestSelectionView view;
    osg::ref_ptr<osg::Geode> model = seltest::modelGeode(grid(-4, -4, 5, 5), {});
    addClipUniforms(model.get());
    view.modelGroup->addChild(model.get());
    nl::SelectorParam param;
    param.modelNode = model;
    {
        nl::PlaneClipSelector selector(&view, param);
        EXPECT_EQ(selector.type(), nl::kSelectorPlaneClip);
        ASSERT_EQ(view.modelGroup->getNumChildren(), 2u);
        EXPECT_EQ(view.modelGroup->getChild(1)->getName(), "clipPlane");
        EXPECT_EQ(view.viewer->getEventHandlers().size(), 1u);
        EXPECT_TRUE(view.toolMode);
        EXPECT_EQ(view.focusGiven, 1);
        EventScript script(*selector.tool(), *view.viewer);
        script.push(100, kMidY);
        EXPECT_FALSE(selector.isIdle());
        script.release(300, kMidY);
        EXPECT_TRUE(selector.isIdle());
        EXPECT_EQ(view.counts, (std::vector<unsigned>{0, 1}));
    }
    EXPECT_EQ(view.modelGroup->getNumChildren(), 1u);
    EXPECT_TRUE(view.viewer->getEventHandlers().empty());
    EXPECT_FALSE(view.toolMode);
    osg::Geometry* g = model->getDrawable(0)->asGeometry();
    EXPECT_FALSE(uniformMode(g));
    EXPECT_EQ(uniformVec(g, "normalOfPlane"), osg::Vec3f());
    EXPECT_EQ(view.counts.back(), 0u);
}

// A cloud: the kept points with their colours (alpha kept) and normals, the
// removed indices ascending; one conversion per plane, however often the
// selection is read or the model recoloured.
TEST(PlaneClipSelector, CloudSelectionIsConvertedOncePerPlane)
{
    const std::vector<osg::Vec3f> points{{0, 5, 0}, {1, -5, 0}, {2, 6, 0}, {3, 0, 0}, {4, -1, 0}};
    const std::vector<osg::Vec3f> normals{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    const std::vector<osg::Vec4f> colours{{1, 0, 0, 1}, {1, 0, 0, 0.5f}, {0, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 0.2f}};
    SelectorScene s(points, normals, {}, colours);

    nl::SelectionResult before;
    s.selector->selection(before);
    EXPECT_FALSE(before.pointCloud);
    EXPECT_EQ(s.selector->clipOutcome(), nl::PlaneClipSelector::ClipOutcome::NoPlane);

    s.line(100, 300); // the arrow points to y > 0: keeps y < 0
    nl::SelectionResult result;
    s.selector->selection(result);
    ASSERT_TRUE(result.pointCloud);
    EXPECT_FALSE(result.triMesh);
    const DIZ::PointCloud& cloud = *result.pointCloud;
    ASSERT_EQ(cloud.GetPointCount(), 2);
    EXPECT_EQ(*cloud.GetCoordXList(), (std::vector<float>{1, 4}));
    EXPECT_EQ(*cloud.GetCoordYList(), (std::vector<float>{-5, -1}));
    ASSERT_TRUE(cloud.HasNormal());
    EXPECT_EQ(*cloud.GetNormalYList(), (std::vector<float>{1, 0}));
    ASSERT_TRUE(cloud.HasColor());
    EXPECT_EQ(cloud.GetPointColor(0), DIZ::Color4(255, 0, 0, 127));
    EXPECT_EQ(cloud.GetPointColor(1), DIZ::Color4(0, 0, 255, 51));
    EXPECT_EQ(result.indices, (std::set<std::uint32_t>{0, 2, 3})); // 3 lies on the plane
    EXPECT_EQ(s.selector->conversionCount(), 1);

    // Recolouring and reading again reuse the conversion.
    s.view.setSelectionGeometryColor(s.geometry(), osg::Vec4f(0, 1, 1, 1));
    nl::SelectionResult again;
    s.selector->selection(again);
    EXPECT_EQ(again.pointCloud, result.pointCloud);
    EXPECT_EQ(again.indices, result.indices);
    EXPECT_EQ(s.selector->clipOutcome(), nl::PlaneClipSelector::ClipOutcome::Kept);
    EXPECT_EQ(s.selector->conversionCount(), 1);

    // Inverting swaps the sides: a new conversion.
    s.selector->setSelection({}, true);
    nl::SelectionResult inverted;
    s.selector->selection(inverted);
    ASSERT_TRUE(inverted.pointCloud);
    EXPECT_EQ(*inverted.pointCloud->GetCoordYList(), (std::vector<float>{5, 6}));
    EXPECT_EQ(inverted.indices, (std::set<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(s.selector->conversionCount(), 2);

    // Clearing removes the plane: nothing to read.
    s.selector->setSelection({}, false);
    EXPECT_EQ(s.selector->tool()->planeDragger(), nullptr);
    nl::SelectionResult cleared;
    s.selector->selection(cleared);
    EXPECT_FALSE(cleared.pointCloud);
    EXPECT_TRUE(cleared.indices.empty());
}

// Select all and invert before any line leave the whole model shown and
// give nothing to crop.
TEST(PlaneClipSelector, InvertWithoutAPlaneChangesNothing)
{
    SelectorScene s(grid(-4, -4, 5, 5), {});
    s.selector->setSelection({}, true);
    s.selector->setSelection({}, true);
    s.selector->setSelection({}, true);
    EXPECT_FALSE(uniformMode(s.geometry()));
    EXPECT_EQ(uniformVec(s.geometry(), "normalOfPlane"), osg::Vec3f());
    nl::SelectionResult result;
    s.selector->selection(result);
    EXPECT_FALSE(result.pointCloud);
    EXPECT_FALSE(result.triMesh);
}

// A mesh square of two triangles across y = 0 (x in [0, 4], y in [-2, 2]).
const std::vector<osg::Vec3f> kSquare{{0, -2, 0}, {4, -2, 0}, {4, 2, 0}, {0, 2, 0}};
const std::vector<unsigned> kSquareTriangles{0, 1, 2, 0, 2, 3};

// Mesh colours get alpha 255; vertex normals come along when there is one
// per vertex; a single overall normal gives a mesh without normals; a colour
// list shorter than the vertices is dropped.
TEST(PlaneClipSelector, MeshConversion)
{
    struct Case
    {
        const char* name;
        std::vector<osg::Vec3f> normals;
        std::vector<osg::Vec4f> colours;
        bool hasNormals;
        bool hasColours;
    };
    const osg::Vec4f half(0.5f, 0.25f, 1.0f, 0.3f);
    const osg::Vec3f up(0, 0, 1);
    const Case cases[] = {
        {"per-vertex normals and colours", {up, up, up, up}, {half, half, half, half}, true, true},
        {"one overall normal", {up}, {}, false, false},
        {"too few colours", {up, up, up, up}, {half, half, half}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectorScene s(kSquare, {}, kSquareTriangles);
        osg::Geometry* g = s.geometry();
        g->setNormalArray(new osg::Vec3Array(c.normals.begin(), c.normals.end()),
                          c.normals.size() == 1 ? osg::Array::BIND_OVERALL : osg::Array::BIND_PER_VERTEX);
        if (!c.colours.empty()) {
            g->setColorArray(new osg::Vec4Array(c.colours.begin(), c.colours.end()), osg::Array::BIND_PER_VERTEX);
        }
        s.line(100, 300); // keeps y < 0
        if (c.colours.size() == 3) {
            // The clipped geometry holds a colour list shorter than its vertices.
            osg::ref_ptr<osg::Geometry> clipped = s.selector->tool()->clippedGeometry();
            ASSERT_NE(clipped->getColorArray(), nullptr);
            EXPECT_LT(clipped->getColorArray()->getNumElements(), clipped->getVertexArray()->getNumElements());
        }
        nl::SelectionResult result;
        s.selector->selection(result);
        ASSERT_TRUE(result.triMesh);
        EXPECT_FALSE(result.pointCloud);
        const DIZ::TriMesh& mesh = *result.triMesh;
        EXPECT_EQ(mesh.HasVertexNormal(), c.hasNormals);
        EXPECT_EQ(mesh.HasVertexColor(), c.hasColours);
        EXPECT_GT(mesh.GetTriangleCount(), 0);
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            EXPECT_LE(mesh.GetVertexCoord(v).y, 1e-5);
            if (c.hasColours) {
                EXPECT_EQ(mesh.GetVertexColor(v), DIZ::Color4(127, 63, 255, 255));
            }
        }
        EXPECT_TRUE(result.indices.empty());
        EXPECT_EQ(s.selector->clipOutcome(), nl::PlaneClipSelector::ClipOutcome::Kept);
    }
}

// A plane that keeps nothing gives nothing to crop (never the drawing's
// degenerate triangle or an empty model), so that the caller reports the
// failed crop and keeps the model.
TEST(PlaneClipSelector, NothingKeptGivesNothing)
{
    const std::vector<osg::Vec3f> above{{0, 2, 0}, {4, 2, 0}, {4, 1, 0}};
    for (const std::vector<unsigned>& triangles : {std::vector<unsigned>{0, 1, 2}, std::vector<unsigned>{}}) {
        SelectorScene s(above, {}, triangles);
        s.line(100, 300); // cuts away y > 0
        nl::SelectionResult result;
        s.selector->selection(result);
        EXPECT_EQ(s.selector->clipOutcome(), nl::PlaneClipSelector::ClipOutcome::NothingKept);
        EXPECT_FALSE(result.triMesh);
        EXPECT_FALSE(result.pointCloud);
        EXPECT_TRUE(result.indices.empty());
    }
}

} // namespace
