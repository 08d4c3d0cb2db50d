// The point picking tool and the point-for-painting selector, without a
// display: picks through scripted mouse events on the headless selection
// view, markers read back from the fake markers' user values.
#include "SelectionFixtures.h"

#include "ISelectionView.h"
#include "PickPointTool.h"
#include "PointForPaintingSelector.h"
#include "SelectorHolder.h"
#include "SelectorParam.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ValueObject>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using qd3DGA::PickPointTool;

// The colour the tests expect on a marker away from the cursor when the selector was given no
// usable colour of its own.
const osg::Vec4f kPpGreen(0.2f, 0.9f, 0.2f, 1.0f);
// The colour expected on the one marker under the cursor, whatever its normal colour is.
const osg::Vec4f kPpHighlight(1.0f, 0.0f, 0.0f, 0.5f);

// A point cloud in the model group seen by the fixture's camera: four points
// far apart on the plane z = 0, the model group moved off the origin so that
// picks must take its transform.
struct PointPickScene
{
    // Declared first in the scene, and the scene before the selector in each test, so the view
    // outlives the selector that keeps working with it.
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> model;
    // In the model's local coordinates, which are also what the tests expect back from the tool.
    // At this camera a unit is about 5.6 pixels, so even the closest two vertices (15 apart) lie
    // some 84 pixels from each other and a click can mean only one of them.
    std::vector<osg::Vec3f> vertices{{-20, 0, 0}, {0, 0, 0}, {20, 0, 0}, {0, 15, 0}};

    PointPickScene()
    {
        // Vertex 1 thus stands at (3, -2, 0) in the world while its marker must still report (0,
        // 0, 0). A pick that ignored the transform would look about 17 pixels to the left of where
        // the vertex is drawn.
        view.modelGroup->setMatrix(osg::Matrixd::translate(3.0, -2.0, 0.0));
        model = seltest::modelGeode(vertices, {});
        view.modelGroup->addChild(model.get());
    }

    // The values end up in extraValues, from which the selector takes its marker colour; the
    // default leaves the list empty.
    nl::SelectorParam param(std::vector<float> extra = {}) const
    {
        nl::SelectorParam p;
        p.modelNode = model;
        p.extraValues = std::move(extra);
        return p;
    }

    // The whole pixel nearest to the vertex's window position, so that
    // offsets from it are exact.
    osg::Vec3d windowOf(std::size_t vertex) const
    {
        // Projected through the model node, so the group's translation is part of the result. The
        // model has to be in the group by then.
        const osg::Vec3d w = view.windowOf(model.get(), vertices[vertex]);
        return osg::Vec3d(std::round(w.x()), std::round(w.y()), w.z());
    }

    // A click (press and release at one place) on the vertex, offset in
    // window units.
    void clickVertex(seltest::EventScript& script, std::size_t vertex, float dx = 0, float dy = 0) const
    {
        const osg::Vec3d w = windowOf(vertex);
        script.push(float(w.x()), float(w.y()));
        // Only the release is offset; the press stays exactly on the vertex's pixel, so (dx, dy)
        // is the whole distance between the two.
        script.release(float(w.x()) + dx, float(w.y()) + dy);
    }
    void moveToVertex(seltest::EventScript& script, std::size_t vertex) const
    {
        const osg::Vec3d w = windowOf(vertex);
        script.move(float(w.x()), float(w.y()));
    }
};

struct PpMarker
{
    std::string label;
    osg::Vec3f position;
    osg::Vec4f colour;
    float size = 0.0f;
};

// Reads the markers in the child order of the marker group, which the tests take to be the order
// of the marker indices. A user value that was never set leaves the default in PpMarker, so a
// missing label shows up as an empty string.
std::vector<PpMarker> ppMarkers(const PickPointTool& tool)
{
    std::vector<PpMarker> out;
    for (unsigned i = 0; i < tool.markerGroup()->getNumChildren(); ++i) {
        const osg::Node* node = tool.markerGroup()->getChild(i);
        PpMarker m;
        node->getUserValue("label", m.label);
        node->getUserValue("position", m.position);
        node->getUserValue("colour", m.colour);
        node->getUserValue("size", m.size);
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> ppLabels(const PickPointTool& tool)
{
    std::vector<std::string> out;
    for (const PpMarker& m : ppMarkers(tool)) {
        out.push_back(m.label);
    }
    return out;
}

TEST(PointPickTool, AClickIsAReleaseWithinTwoUnitsOfItsPressNotTakenByTheViewCube)
{
    struct Case
    {
        float dx, dy;
        int cubeMark; // -1 absent, else the value the view cube left on the view
        bool picks;
    };
    // The limit of two units includes its end and is measured along the diagonal: (1.4, 1.4) is
    // about 1.98 away and picks although its parts add up to 2.8, while (2.01, 0) does not. A mark
    // of 0 is present but false and must not block the pick; a mark of 1 blocks even a perfect
    // click.
    const Case cases[] = {
        {0, 0, -1, true},  {2.0f, 0, -1, true}, {1.4f, 1.4f, 0, true}, {2.01f, 0, -1, false},
        {0, -3, -1, false}, {0, 0, 1, false},   {1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " cube " << c.cubeMark);
        // A fresh scene for each case, so that neither markers nor the mark on the viewer carry
        // over from the case before.
        PointPickScene scene;
        nl::PointForPaintingSelector selector(&scene.view, scene.param());
        seltest::EventScript script(*selector.tool(), *scene.view.viewer);
        if (c.cubeMark >= 0) {
            scene.view.viewer->setUserValue("isPickByBoxDragger", c.cubeMark == 1);
        }
        scene.clickVertex(script, 1, c.dx, c.dy);
        // Asserted rather than expected, since marker 0 is read next and would not exist after a
        // failed pick.
        ASSERT_EQ(selector.tool()->markerCount(), c.picks ? 1u : 0u);
        if (c.picks) {
            EXPECT_EQ(selector.tool()->markerPosition(0), scene.vertices[1]);
        }
        // Starts as true because getUserValue leaves its argument alone when the value is absent.
        // The check therefore demands that false is really stored on the viewer after the click,
        // also in the cases that began without a mark, so that one cube click cannot block the
        // next pick.
        bool mark = true;
        scene.view.viewer->getUserValue("isPickByBoxDragger", mark);
        EXPECT_FALSE(mark);
    }
}

TEST(PointPickTool, TheSecondPressOfAQuickPairPicksToo)
{
    // The view delivers the second press of a quick pair as a double click.
    PointPickScene scene;
    nl::PointForPaintingSelector selector(&scene.view, scene.param());
    seltest::EventScript script(*selector.tool(), *scene.view.viewer);
    // The first click of the pair, an ordinary push and release on another vertex, so that the
    // second pick adds a marker instead of removing this one.
    scene.clickVertex(script, 0);
    const osg::Vec3d w = scene.windowOf(2);
    script.doubleClick(float(w.x()), float(w.y()));
    script.release(float(w.x()), float(w.y()));
    std::vector<osg::Vec3f> points;
    selector.tool()->points(points);
    EXPECT_EQ(points, (std::vector<osg::Vec3f>{scene.vertices[0], scene.vertices[2]}));
}

TEST(PointPickTool, NearestVertexScoresWindowDistanceAndDepth)
{
    // Identity view and projection: a vertex at (x, y, -1) lies at window
    // (200 (x + 1), 150 (y + 1)) with window depth 0, so its score is its
    // squared pixel distance.
    seltest::TestSelectionView view;
    view.camera()->setViewMatrix(osg::Matrixd::identity());
    view.camera()->setProjectionMatrix(osg::Matrixd::identity());
    const osg::Vec3f centre(0, 0, -1);    // window (200, 150)
    const osg::Vec3f left(-0.5f, 0, -1);  // window (100, 150)
    const osg::Vec3f right(0.5f, 0, -1);  // window (300, 150)
    const osg::Vec3f deeper(0, 0, 0);     // window (200, 150), depth 0.5: 25 more
    const osg::Vec3f aside(0.03f, 0, -1); // window (206, 150)
    struct Case
    {
        const char* name;
        std::vector<osg::Vec3f> vertices;
        float x, y, limit;
        bool found;
        osg::Vec3f point;
    };
    // The limit itself is excluded: from (180, 140) to (200, 150) the score is 20 * 20 + 10 * 10 =
    // 500 and fails, from (180, 140.5) it is 400 + 90.25 = 490.25 and passes. At equal scores the
    // first vertex found stays, here both at 100 * 100 = 10000. In the last case the vertex six
    // pixels aside scores 36 and loses to the deeper one with 25.
    const Case cases[] = {
        {"score exactly 500 is no click", {centre}, 180, 140, qd3DGA::kClickScoreLimit, false, {}},
        {"just under 500 is", {centre}, 180, 140.5f, qd3DGA::kClickScoreLimit, true, centre},
        {"the hover takes any distance", {centre}, 0, 0, qd3DGA::kHoverScoreLimit, true, centre},
        {"equal scores: the lower index", {left, right}, 200, 150, qd3DGA::kHoverScoreLimit, true, left},
        {"equal scores, other order", {right, left}, 200, 150, qd3DGA::kHoverScoreLimit, true, right},
        {"the nearer of two on one pixel", {deeper, centre}, 200, 150, qd3DGA::kClickScoreLimit, true, centre},
        {"six pixels outweigh the depth", {aside, deeper}, 200, 150, qd3DGA::kClickScoreLimit, true, deeper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not attached to any group, so local and world coordinates are the same and the window
        // positions above hold.
        osg::ref_ptr<osg::Geode> model = seltest::modelGeode(c.vertices, {});
        osg::Vec3f normal;
        // A recognisable start value: a failed pick must return false and leave the caller's point
        // as it was.
        osg::Vec3f point(7, 7, 7);
        const bool found = qd3DGA::pickNearestVertex(model.get(), normal, view.camera(), c.x, c.y, point, c.limit);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(point, c.found ? c.point : osg::Vec3f(7, 7, 7));
    }
}

TEST(PointPickTool, VertexBehindTheEyeIsNeverPicked)
{
    // Straight behind the camera, the vertex's mirrored projection falls on
    // the centre of the view with a score well under 500.
    seltest::TestSelectionView view;
    // The camera stands at z = 100 and looks towards the origin, so the first vertex is 100 units
    // behind it. Dividing by its negative w still gives window (200, 150), right under the cursor,
    // which is why the score alone cannot rule it out.
    const std::vector<osg::Vec3f> vertices{{0, 0, 200}, {30, 0, 0}};
    osg::ref_ptr<osg::Geode> model = seltest::modelGeode(vertices, {});
    view.modelGroup->addChild(model.get());
    osg::Vec3f normal;
    osg::Vec3f point;
    // The hover limit accepts any distance, so the vertex in front is found although it is about
    // 168 pixels away.
    ASSERT_TRUE(
        qd3DGA::pickNearestVertex(model.get(), normal, view.camera(), 200, 150, point, qd3DGA::kHoverScoreLimit));
    EXPECT_EQ(point, vertices[1]);

    nl::SelectorParam param;
    param.modelNode = model;
    nl::PointForPaintingSelector selector(&view, param);
    seltest::EventScript script(*selector.tool(), *view.viewer);
    script.push(200, 150);
    script.release(200, 150);
    // With the vertex behind the eye ruled out, the other one is far beyond the click limit, since
    // 168 squared is about 28000, and the click places nothing.
    EXPECT_EQ(selector.tool()->markerCount(), 0u);
}

TEST(PointPickTool, PickedNormalIsTheVertexOwnOrFacesTheCamera)
{
    seltest::TestSelectionView view;
    const std::vector<osg::Vec3f> vertices{{-20, 0, 0}, {20, 0, 0}};
    struct Case
    {
        const char* name;
        std::vector<osg::Vec3f> normals;
        std::size_t vertex;
        osg::Vec3f normal;
    };
    // The fallback (0, 0, 1) is the reverse of the viewing direction, not the line from the vertex
    // to the eye, which would be tilted for a vertex at x = 20. The last two cases share an array
    // with one normal: vertex 0 takes it, vertex 1 must not read past its end.
    const Case cases[] = {
        {"per-vertex normals", {{1, 0, 0}, {0, 1, 0}}, 1, {0, 1, 0}},
        {"no normals", {}, 1, {0, 0, 1}},
        {"a vertex past the end of the normals", {{1, 0, 0}}, 1, {0, 0, 1}},
        {"a vertex with its normal in a short array", {{1, 0, 0}}, 0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<osg::Geode> model = seltest::modelGeode(vertices, c.normals);
        const osg::Vec3d w = view.windowOf(model.get(), vertices[c.vertex]);
        // No case expects this value, so a normal that was left unwritten is noticed.
        osg::Vec3f normal(9, 9, 9);
        osg::Vec3f point;
        ASSERT_TRUE(qd3DGA::pickNearestVertex(model.get(), normal, view.camera(), float(w.x()), float(w.y()), point,
                                              qd3DGA::kClickScoreLimit));
        EXPECT_EQ(point, vertices[c.vertex]);
        EXPECT_EQ(normal, c.normal);
    }
}

TEST(PointPickTool, MarkersAreNumberedAndRenumberedAfterARemoval)
{
    PointPickScene scene;
    nl::PointForPaintingSelector selector(&scene.view, scene.param());
    PickPointTool& tool = *selector.tool();
    seltest::EventScript script(tool, *scene.view.viewer);
    for (std::size_t v : {0, 1, 2}) {
        scene.clickVertex(script, v);
    }
    EXPECT_EQ(ppLabels(tool), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_EQ(scene.view.picked.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Notifications carry the marker's index from 0, while the labels count from 1.
        EXPECT_EQ(scene.view.picked[i].first, i);
    }
    // The local x of the vertex; with the group's translation it would be 23.
    EXPECT_EQ(scene.view.picked[2].second.x, 20.0);
    EXPECT_EQ(scene.view.counts, (std::vector<unsigned>{1, 2, 3}));

    // A click on the second marker (a pixel off its vertex) takes it away.
    scene.clickVertex(script, 1, 1, 0);
    EXPECT_EQ(ppLabels(tool), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(scene.view.removed.size(), 1u);
    // The index the marker had before its removal. The third marker then moves down to index 1 and
    // takes the label 2.
    EXPECT_EQ(scene.view.removed[0].first, 1);
    EXPECT_EQ(scene.view.removed[0].second.x, 0.0);
    EXPECT_EQ(scene.view.counts.back(), 2u);
    // The cursor is still where the removed marker was. A kept hover index of 1 would now mean the
    // marker that moved down, which is elsewhere on the screen.
    EXPECT_EQ(tool.hoverIndex(), PickPointTool::kNoMarker);

    // The next pick continues the numbers.
    scene.clickVertex(script, 3);
    EXPECT_EQ(ppLabels(tool), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(scene.view.picked.back().first, 2);
    EXPECT_EQ(tool.markerIndexOfLabel("3"), 2u);
    EXPECT_EQ(tool.markerPosition(2), scene.vertices[3]);
    // One count for each change: three picks, the removal, and the pick after it.
    EXPECT_EQ(scene.view.counts, (std::vector<unsigned>{1, 2, 3, 2, 3}));

    // A point that is not a number is dropped.
    tool.togglePoint(osg::Vec3d(std::nan(""), 0, 0), osg::Vec3f(0, 0, 1));
    EXPECT_EQ(tool.markerCount(), 3u);
}

TEST(PointPickTool, MarkerUnderTheCursorIsHighlighted)
{
    PointPickScene scene;
    nl::PointForPaintingSelector selector(&scene.view, scene.param());
    PickPointTool& tool = *selector.tool();
    seltest::EventScript script(tool, *scene.view.viewer);
    auto colours = [&tool] {
        std::vector<osg::Vec4f> out;
        for (const PpMarker& m : ppMarkers(tool)) {
            out.push_back(m.colour);
        }
        return out;
    };

    // No move event comes first, so the click itself has to highlight the marker it creates.
    scene.clickVertex(script, 0);
    EXPECT_EQ(colours(), (std::vector<osg::Vec4f>{kPpHighlight})) << "new marker under the cursor";
    scene.moveToVertex(script, 2);
    EXPECT_EQ(colours(), (std::vector<osg::Vec4f>{kPpGreen})) << "the cursor left it";
    scene.clickVertex(script, 2);
    scene.moveToVertex(script, 0);
    EXPECT_EQ(colours(), (std::vector<osg::Vec4f>{kPpHighlight, kPpGreen})) << "straight from one to the other";
    // A second move on the same marker must keep the highlight and not switch it off.
    scene.moveToVertex(script, 0);
    EXPECT_EQ(tool.hoverIndex(), 0u);

    // A click without a move since the last highlight (the camera was
    // dragged in between): only the new marker is highlighted.
    const osg::Vec3d w0 = scene.windowOf(0);
    // The release is 40 pixels from the press, so this is no click: marker 0 is neither removed
    // nor does it lose its highlight, and the next click starts with a highlight left at a place
    // the cursor has gone from.
    script.push(float(w0.x()), float(w0.y()));
    script.drag(float(w0.x()) + 40, float(w0.y()));
    script.release(float(w0.x()) + 40, float(w0.y()));
    scene.clickVertex(script, 3);
    EXPECT_EQ(colours(), (std::vector<osg::Vec4f>{kPpGreen, kPpGreen, kPpHighlight}));
    EXPECT_EQ(tool.hoverIndex(), 2u);

    // Away from every marker nothing is highlighted.
    scene.moveToVertex(script, 1);
    EXPECT_EQ(colours(), (std::vector<osg::Vec4f>{kPpGreen, kPpGreen, kPpGreen}));
    EXPECT_EQ(tool.hoverIndex(), PickPointTool::kNoMarker);
}

TEST(PointForPaintingSelector, MarkerColourAndSizeAreFixedAtTheStart)
{
    struct Case
    {
        const char* name;
        std::vector<float> extra;
        osg::Vec4f colour;
    };
    // The first four values are red, green, blue and alpha. Fewer than four, or four zeros, mean
    // that no colour was chosen; values after the fourth are ignored.
    const Case cases[] = {
        {"no values", {}, kPpGreen},
        {"three values are no colour", {0.5f, 0.5f, 0.5f}, kPpGreen},
        {"all zero is the default", {0, 0, 0, 0}, kPpGreen},
        {"four values", {0.733f, 0.306f, 0.902f, 1.0f}, {0.733f, 0.306f, 0.902f, 1.0f}},
        {"the first four of five", {0.4f, 0.8f, 0.32f, 0.5f, 9.0f}, {0.4f, 0.8f, 0.32f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointPickScene scene;
        // Constructed before the larger model below is added, because the size comes from the
        // scene as it is at this moment.
        nl::PointForPaintingSelector selector(&scene.view, scene.param(c.extra));
        // A model added afterwards does not change the size.
        scene.view.modelGroup->addChild(seltest::modelGeode({{-500, -500, -500}, {500, 500, 500}}, {}, {}, {}, "late"));
        seltest::EventScript script(*selector.tool(), *scene.view.viewer);
        scene.clickVertex(script, 0);
        // The new marker is highlighted until the cursor leaves it; without this move its colour
        // would read as the highlight.
        scene.moveToVertex(script, 2);
        const std::vector<PpMarker> markers = ppMarkers(*selector.tool());
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].colour, c.colour);
        // Half the diagonal of the 40 x 15 box, divided by 80.
        EXPECT_NEAR(markers[0].size, std::sqrt(40.0 * 40.0 + 15.0 * 15.0) / 2.0 / 80.0, 1e-6);
    }
}

TEST(PointForPaintingSelector, SelectionIsTheMarkersAndOnlyAnEmptyListChangesThem)
{
    PointPickScene scene;
    nl::PointForPaintingSelector selector(&scene.view, scene.param());
    seltest::EventScript script(*selector.tool(), *scene.view.viewer);
    scene.clickVertex(script, 2);
    scene.clickVertex(script, 0);

    nl::SelectionResult result;
    // Filled beforehand to show that selection() replaces the points and does not append to them.
    result.points = {{1, 1, 1}};
    selector.selection(result);
    ASSERT_EQ(result.points.size(), 2u);
    // The points come in the order of picking, not in vertex order: vertex 2 was clicked first.
    EXPECT_EQ(result.points[0].x, 20.0);
    EXPECT_EQ(result.points[1].x, -20.0);

    nl::SelectionResult other;
    other.points = {{5, 5, 5}};
    // A list with points is ignored whichever way the flag is set; markers come from picks alone.
    selector.setSelection(other, false);
    selector.setSelection(other, true);
    EXPECT_EQ(selector.tool()->markerCount(), 2u);

    // An arbitrary value that must come back unchanged, since this selector does not answer the
    // mode option.
    nl::OptionValue mode = 77;
    selector.option(nl::kOptionMode, mode);
    EXPECT_EQ(std::get<int>(mode), 77);

    // Clear, select all and invert all hand over an empty list.
    const std::size_t countsBefore = scene.view.counts.size();
    selector.setSelection({}, true);
    EXPECT_EQ(selector.tool()->markerCount(), 0u);
    EXPECT_EQ(selector.tool()->markerGroup()->getNumChildren(), 0u);
    // Two markers go, but the view is told once, with the final count of 0.
    EXPECT_EQ(scene.view.counts.size(), countsBefore + 1);
    EXPECT_EQ(scene.view.counts.back(), 0u);
    // The result still holds the two points read earlier, so an empty selection must clear them.
    selector.selection(result);
    EXPECT_TRUE(result.points.empty());

    // The numbers start again.
    scene.clickVertex(script, 3);
    EXPECT_EQ(ppLabels(*selector.tool()), (std::vector<std::string>{"1"}));
    EXPECT_EQ(scene.view.picked.back().first, 0);
}

TEST(PointForPaintingSelector, EndingTheSelectionTakesToolAndMarkersAway)
{
    PointPickScene scene;
    nl::SelectorMakers makers;
    // The holder creates the selector through this map, so the test covers the whole path from
    // selector type to installed tool.
    makers[nl::kSelectorPaintPoint] = nl::makePointForPaintingSelector;
    nl::SelectorHolder holder(&scene.view, makers);
    const unsigned childrenBefore = scene.view.modelGroup->getNumChildren();
    const std::size_t handlersBefore = scene.view.viewer->getEventHandlers().size();

    holder.setSelector(nl::kSelectorPaintPoint, scene.param());
    ASSERT_EQ(scene.view.viewer->getEventHandlers().size(), handlersBefore + 1);
    // The tool is the handler added last to the viewer. The pointer does not own it, so the script
    // must not be used once the selector is cleared below.
    auto* tool = dynamic_cast<osgGA::GUIEventHandler*>(scene.view.viewer->getEventHandlers().back().get());
    ASSERT_NE(tool, nullptr);
    seltest::EventScript script(*tool, *scene.view.viewer);
    scene.clickVertex(script, 0);
    scene.clickVertex(script, 1);
    // Both markers hang under a single group, so the model group gains one child, not two.
    EXPECT_EQ(scene.view.modelGroup->getNumChildren(), childrenBefore + 1);
    nl::SelectionResult result;
    holder.fillSelection(result);
    EXPECT_EQ(result.points.size(), 2u);

    // Forgets the counts from the two clicks, so that only what clearSelector() reports is left to
    // compare.
    scene.view.counts.clear();
    holder.clearSelector();
    EXPECT_EQ(scene.view.viewer->getEventHandlers().size(), handlersBefore);
    EXPECT_EQ(scene.view.modelGroup->getNumChildren(), childrenBefore);
    EXPECT_EQ(scene.view.modelGroup->getChild(0), scene.model.get());
    EXPECT_EQ(scene.view.counts, (std::vector<unsigned>{0})) << "the view hears of the cleared markers once";
    EXPECT_FALSE(scene.view.toolMode);
}

} // namespace
