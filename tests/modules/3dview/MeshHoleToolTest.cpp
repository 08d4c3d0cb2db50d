// The mesh hole tool and its selector, headless: hole outlines found in a
// small two-sheet mesh, picked under the cursor, selected by rectangle,
// lasso and polygon, and everything undone when the selector goes.
#include "ComputeMeshTopology.h"
#include "ErrorCode.h"
#include "MeshHoleSelector.h"
#include "PickHighLightMeshHoleTool.h"
#include "SelectionFixtures.h"
#include "SelectorParam.h"
#include "TriMesh.h"
#include "TriMeshInfo.h"

#include <osg/Uniform>

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <set>
#include <utility>

namespace {

using seltest::EventScript;
using seltest::HeldModifiers;
using seltest::TestSelectionView;

// Outlines are expected in exactly these two colours, red for a selected hole and green for an
// unselected one. The tests compare them with plain equality, so a changed shade in the tool has
// to be changed here too.
const osg::Vec4f kRed(1, 0, 0, 1);
const osg::Vec4f kGreen(0, 1, 0, 1);

// Two parallel grid sheets seen from the camera at (0, 0, 100): the front
// one at z = 0 with two holes of one cell, A (left) and C (right); the back
// one at z = -30, slightly shifted, with one hole B that the front sheet
// hides. The holes come from FindTriMeshHoles (outer borders left out) and
// their outlines are the positions of their vertices in order, as the hole
// page makes them.
struct TwoSheetScene
{
    // Both sheets share these arrays: the front sheet fills vertices 0 to 44 and the back one 45
    // to 89. The triangles index into the joint list, three entries to a triangle.
    std::vector<osg::Vec3f> vertices;
    std::vector<unsigned> triangles;
    std::vector<std::vector<DIZ::Vector3>> polylines;
    // These are indices into polylines, which are also the hole numbers that the selector takes
    // and returns. They stay -1 if no outline matches, and MeshHoleFixture checks for that.
    int holeA = -1; // front, left
    int holeB = -1; // back, behind the front sheet
    int holeC = -1; // front, right

    // The vertices go into the mesh in the order of the vertices array, because the hole lists
    // that come back are used as indices into that same array below.
    TwoSheetScene()
    {
        addSheet(0.0f, osg::Vec2f(0.0f, 0.0f), {{1, 1}, {5, 1}});
        addSheet(-30.0f, osg::Vec2f(0.3f, 0.4f), {{2, 2}});
        DIZ::TriMesh mesh;
        for (const osg::Vec3f& v : vertices) {
            mesh.InsertVertex(DIZ::Vector3(v.x(), v.y(), v.z()));
        }
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
            mesh.InsertTriangle(int(triangles[t]), int(triangles[t + 1]), int(triangles[t + 2]));
        }
        DIZ::TriMeshInfo info;
        std::vector<std::vector<int>> holes;
        EXPECT_EQ(DIZ::ComputeMeshTopology::FindTriMeshHoles(mesh, info, nullptr, nullptr, nullptr, true, holes),
                  DIZ::ErrorCode::Success);
        for (const auto& hole : holes) {
            std::vector<DIZ::Vector3> line;
            osg::Vec3f centre;
            for (int v : hole) {
                line.emplace_back(vertices[v].x(), vertices[v].y(), vertices[v].z());
                // Adding each vertex divided by the count gives the mean position. For the cell at
                // column 1, row 1 the corners span x -15 to -10 and y -5 to 0, so the centre is
                // (-12.5, -2.5, 0) and the hole is taken as A.
                centre += vertices[v] / float(hole.size());
            }
            const int index = int(polylines.size());
            polylines.push_back(line);
            // Holes are told apart by position, so the tests do not depend on the order in which
            // the search returns them. Depth is tested first: B's centre has a negative x as well
            // (about -7.2) and would otherwise be taken for A.
            if (centre.z() < -1.0f) {
                holeB = index;
            } else if (centre.x() < 0.0f) {
                holeA = index;
            } else {
                holeC = index;
            }
        }
    }

    // All normals point along +z towards the camera, which agrees with the winding of the
    // triangles in addSheet. Without colours the geode is built from an empty colour list.
    osg::ref_ptr<osg::Geode> geode(const std::vector<osg::Vec4f>& colours = {}) const
    {
        return seltest::modelGeode(vertices, std::vector<osg::Vec3f>(vertices.size(), osg::Vec3f(0, 0, 1)),
                                   triangles, colours);
    }

private:
    // A 9 x 5 vertex grid, 5 units apart, cells (column, row) left out.
    void addSheet(float z, const osg::Vec2f& offset, const std::set<std::pair<int, int>>& missing)
    {
        // Taken before the new vertices are appended, so the cell indices below are relative to
        // this sheet: 0 for the first sheet, 45 for the second.
        const unsigned base = unsigned(vertices.size());
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 9; ++i) {
                vertices.emplace_back(-20.0f + 5.0f * i + offset.x(), -10.0f + 5.0f * j + offset.y(), z);
            }
        }
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 8; ++i) {
                if (missing.count({i, j}) != 0) {
                    continue;
                }
                // A row holds 9 vertices, so a + 9 lies directly above a and a + 10 diagonally
                // above it. Cell (1, 1) has a = 10 and would give triangles 10, 11, 20 and 10, 20,
                // 19, both counter-clockwise as the camera sees them.
                const unsigned a = base + unsigned(j * 9 + i);
                triangles.insert(triangles.end(), {a, a + 1, a + 10, a, a + 10, a + 9});
            }
        }
    }
};

// The tool a selector installed in the view's viewer.
qd3DGA::PickHighLightMeshHoleTool* installedTool(TestSelectionView& view)
{
    // Gives the first handler of the tool's type, or null if there is none. The callers
    // dereference the result unchecked, so a selector must exist on the view and still be alive.
    for (const auto& handler : view.viewer->getEventHandlers()) {
        if (auto* tool = dynamic_cast<qd3DGA::PickHighLightMeshHoleTool*>(handler.get())) {
            return tool;
        }
    }
    return nullptr;
}

// The outlines' node is known by its name among the direct children of the model group. Null means
// that no selector is active, which the destruction test relies on.
osg::Geode* findHoleGeode(const TestSelectionView& view)
{
    for (unsigned i = 0; i < view.modelGroup->getNumChildren(); ++i) {
        if (view.modelGroup->getChild(i)->getName() == "FindHole") {
            return view.modelGroup->getChild(i)->asGeode();
        }
    }
    return nullptr;
}

// The colour of hole k's outline.
osg::Vec4f outlineColour(const TestSelectionView& view, int k)
{
    osg::Geode* geode = findHoleGeode(view);
    // Drawable 0 of the node is not an outline, hence k + 1. A missing or empty colour array
    // yields (0, 0, 0, 0), which equals neither red nor green, so the comparison fails instead of
    // passing by accident.
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(geode->getDrawable(k + 1)->asGeometry()->getColorArray());
    return colours != nullptr && !colours->empty() ? colours->front() : osg::Vec4f();
}

std::set<std::uint32_t> selectedHoles(const nl::IModelSelector& selector)
{
    nl::SelectionResult result;
    selector.selection(result);
    return result.indices;
}

// A selector over the two-sheet scene.
struct SheetRig
{
    // The order of the members matters. The model is built from the scene, and the selector, which
    // is given a pointer to the view, is declared last so that it is destroyed first, while the
    // view still exists.
    TwoSheetScene scene;
    TestSelectionView view;
    osg::ref_ptr<osg::Geode> model = scene.geode();
    std::shared_ptr<nl::IModelSelector> selector;

    SheetRig()
    {
        view.modelGroup->addChild(model.get());
        nl::SelectorParam param;
        param.modelNode = model;
        param.polylines = scene.polylines;
        selector = nl::makeMeshHoleSelector(&view, param);
    }

    qd3DGA::PickHighLightMeshHoleTool& tool() { return *installedTool(view); }
    // Window position of hole k's first outline vertex.
    osg::Vec2f vertexOf(int k, std::size_t vertex = 0) const
    {
        // The outline point is projected through the outline node itself, so the position is in
        // the window coordinates that the event scripts use.
        const DIZ::Vector3& p = scene.polylines[k][vertex];
        const osg::Vec3d w = view.windowOf(findHoleGeode(view), osg::Vec3d(p.x, p.y, p.z));
        return osg::Vec2f(float(w.x()), float(w.y()));
    }
    // The window rectangle (with a margin) around the outlines of the holes.
    std::pair<osg::Vec2f, osg::Vec2f> boxAround(std::initializer_list<int> holes, float margin = 4.0f) const
    {
        // The bounds start inside out, so the first vertex sets both corners. An empty list of
        // holes would leave them that way, so at least one hole has to be named.
        osg::Vec2f lo(1e9f, 1e9f);
        osg::Vec2f hi(-1e9f, -1e9f);
        for (int k : holes) {
            for (std::size_t v = 0; v < scene.polylines[k].size(); ++v) {
                const osg::Vec2f w = vertexOf(k, v);
                lo.set(std::min(lo.x(), w.x()), std::min(lo.y(), w.y()));
                hi.set(std::max(hi.x(), w.x()), std::max(hi.y(), w.y()));
            }
        }
        // The margin is in pixels. It keeps the outline vertices off the edge of the shape, where
        // rounding could decide whether a hole counts as wholly inside. The first corner has the
        // smaller coordinates.
        return {lo - osg::Vec2f(margin, margin), hi + osg::Vec2f(margin, margin)};
    }
    void dragRectangle(std::initializer_list<int> holes)
    {
        const auto box = boxAround(holes);
        EventScript events(tool(), *view.viewer);
        events.dragPath({box.first, box.second});
    }
};

// Guards the scene itself: if the search merged, missed or added a hole, the failures of the other
// tests would mislead. Three outlines with all three indices set means that each was recognised
// once.
TEST(MeshHoleFixture, FindsTwoFrontHolesAndOneBehind)
{
    TwoSheetScene scene;
    ASSERT_EQ(scene.polylines.size(), 3u);
    EXPECT_GE(scene.holeA, 0);
    EXPECT_GE(scene.holeB, 0);
    EXPECT_GE(scene.holeC, 0);
}

TEST(MeshHoleTool, SetSelectionTable)
{
    SheetRig rig;
    // Setting a selection also ends a drawing in progress.
    rig.selector->setOption(nl::kOptionMode, 3);
    // In mode 3 a single press leaves a polygon open, so the first setSelection below has a
    // drawing to end. The assertion makes sure that there really is one.
    EventScript events(rig.tool(), *rig.view.viewer);
    events.push(50, 50);
    ASSERT_TRUE(rig.tool().isDrawing());
    struct Case
    {
        std::set<std::uint32_t> indices;
        bool invert;
        std::set<std::uint32_t> expected;
    } cases[] = {
        {{0, 2}, false, {0, 2}}, {{0, 2}, true, {1}},   {{}, true, {0, 1, 2}},
        {{}, false, {}},         {{3}, false, {}},      {{1, 7, 0xFFFFFFFFu}, false, {1}},
    };
    for (const Case& c : cases) {
        // Start from a different selection each time.
        nl::SelectionResult start;
        // With all holes selected first, a setSelection that added to the old selection instead of
        // replacing it would show: {0, 2} would come out as {0, 1, 2}.
        start.indices = {0, 1, 2};
        rig.selector->setSelection(start, false);
        nl::SelectionResult given;
        given.indices = c.indices;
        rig.selector->setSelection(given, c.invert);
        EXPECT_EQ(selectedHoles(*rig.selector), c.expected);
        EXPECT_FALSE(rig.tool().isDrawing());
        EXPECT_EQ(rig.view.hud->getNumChildren(), 0u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(outlineColour(rig.view, k), c.expected.count(k) ? kRed : kGreen) << "hole " << k;
        }
    }
    // A selection set by the program is not reported back through the view's picked and removed
    // notices, which the tests see for clicks.
    EXPECT_TRUE(rig.view.picked.empty());
    EXPECT_TRUE(rig.view.removed.empty());
}

// Outlines without a mesh (nothing hides them): hole 0 has a vertex 0.4 px
// right of the cursor, hole 1 one 0.1 px right of it.
TEST(MeshHoleTool, PickTakesFirstVertexWithinHalfAPixelThenNearestBelow200SquarePixels)
{
    TestSelectionView view;
    osg::ref_ptr<osg::Geode> holes = view.addSelectionNode();
    holes->setName("FindHole");
    const osg::Vec2d centre(seltest::kWidth / 2.0, seltest::kHeight / 2.0);
    // Pixels per world unit in the plane z = 0, measured by projecting two points one unit apart.
    // Dividing by it lets the table below be written in pixels, whatever the camera's lens and the
    // window size.
    const double scale = view.windowOf(holes.get(), osg::Vec3d(1, 0, 0)).x() - view.windowOf(holes.get(), {}).x();
    auto at = [&](double dx, double dy) {
        return DIZ::Vector3(dx / scale, dy / scale, 0.0);
    };
    // Hole 0: 0.4 px right and 14 px up. Hole 1: 0.1 px right and 15 px left.
    view.drawSelectionPolylines(holes.get(), {{at(0.4, 0), at(0, 14)}, {at(0.1, 0), at(-15, 0)}}, 5, kGreen);
    osg::ref_ptr<qd3DGA::PickHighLightMeshHoleTool> tool =
        new qd3DGA::PickHighLightMeshHoleTool(view.modelGroup.get(), 1, holes.get(), 0);
    // The distances can be followed by hand. With the cursor at -0.3 the vertex at 0.4 is 0.7 px
    // away and the one at 0.1 is 0.4 px away, so only the second is within half a pixel. At (0,
    // 28) the vertex at (0, 14) is 14 px off, and 196 is below 200; at (0, 29) it is 15 px off,
    // and 225 is not.
    struct Case
    {
        osg::Vec2d cursor;
        bool found;
        DIZ::Vector3 expected;
    } cases[] = {
        {{0, 0}, true, at(0.4, 0)},     // both within half a pixel: the first listed, though farther
        {{-0.3, 0}, true, at(0.1, 0)},  // only hole 1's within half a pixel
        {{0, 28}, true, at(0, 14)},     // nearest 14 px away: 196 px^2
        {{-29, 0}, true, at(-15, 0)},   //
        {{0, 29}, false, {}},           // nearest 15 px away: 225 px^2
        {{-30, 0}, false, {}},          //
    };
    for (const Case& c : cases) {
        osg::Vec3f vertex(-1, -1, -1);
        const bool found = tool->pickHoleVertex(holes.get(), view.camera(), float(centre.x() + c.cursor.x()),
                                                float(centre.y() + c.cursor.y()), vertex, true);
        // Stops at the first wrong outcome, as the position is worth comparing only when the pick
        // agreed with the table about finding one.
        ASSERT_EQ(found, c.found) << c.cursor.x() << "," << c.cursor.y();
        if (found) {
            EXPECT_NEAR(vertex.x(), c.expected.x, 1e-5) << c.cursor.x() << "," << c.cursor.y();
            EXPECT_NEAR(vertex.y(), c.expected.y, 1e-5) << c.cursor.x() << "," << c.cursor.y();
        }
    }
}

TEST(MeshHoleTool, OutlineBehindTheMeshIsNotPicked)
{
    SheetRig rig;
    auto& tool = rig.tool();
    // A and C lie on the front sheet itself, so the check for hidden vertices must not let the
    // surface hide its own border. B's corner (-9.7, 0.4, -30) is seen through the front plane at
    // about (-7.5, 0.3), which is solid mesh and not hole A, whose right edge is at x = -10.
    for (int k : {rig.scene.holeA, rig.scene.holeC, rig.scene.holeB}) {
        for (std::size_t v = 0; v < rig.scene.polylines[k].size(); ++v) {
            const osg::Vec2f w = rig.vertexOf(k, v);
            osg::Vec3f vertex;
            const bool found = tool.pickHoleVertex(findHoleGeode(rig.view), rig.view.camera(), w.x(), w.y(), vertex,
                                                   true);
            EXPECT_EQ(found, k != rig.scene.holeB) << "hole " << k << " vertex " << v;
        }
    }
}

TEST(MeshHoleSelector, ClickTogglesTheHoleUnderTheCursor)
{
    SheetRig rig;
    EventScript events(rig.tool(), *rig.view.viewer);
    const int k = rig.scene.holeC;
    const osg::Vec2f w = rig.vertexOf(k, 1);

    // A press and release 3 px apart is a drag: nothing.
    EXPECT_FALSE(events.push(w.x(), w.y()));
    EXPECT_FALSE(events.release(w.x() + 3, w.y()));
    EXPECT_TRUE(selectedHoles(*rig.selector).empty());

    // 2 px apart is a click at the release point: selected, red, reported.
    events.push(w.x() - 2, w.y());
    EXPECT_FALSE(events.release(w.x(), w.y()));
    EXPECT_EQ(selectedHoles(*rig.selector), std::set<std::uint32_t>{std::uint32_t(k)});
    EXPECT_EQ(outlineColour(rig.view, k), kRed);
    // An assertion, because the next line reads the first entry. The pair's first member is the
    // hole's index.
    ASSERT_EQ(rig.view.picked.size(), 1u);
    EXPECT_EQ(rig.view.picked[0].first, k);

    // The same hole again: deselected, green, reported removed.
    events.push(w.x(), w.y());
    events.release(w.x(), w.y());
    EXPECT_TRUE(selectedHoles(*rig.selector).empty());
    EXPECT_EQ(outlineColour(rig.view, k), kGreen);
    ASSERT_EQ(rig.view.removed.size(), 1u);
    EXPECT_EQ(rig.view.removed[0].first, k);

    // A click on the hidden hole's outline does nothing.
    const osg::Vec2f hidden = rig.vertexOf(rig.scene.holeB);
    events.push(hidden.x(), hidden.y());
    events.release(hidden.x(), hidden.y());
    EXPECT_TRUE(selectedHoles(*rig.selector).empty());
    // Still the one notice from the first click: the hidden hole must neither be selected nor
    // reported.
    EXPECT_EQ(rig.view.picked.size(), 1u);
}

// Guards the step between drawable and hole numbers. The outlines start at drawable 1, so an error
// of one would give 0 or 2 here. The clicked corner (2, 2, 0) belongs to the middle square, and no
// mesh is present to hide it.
TEST(MeshHoleSelector, ClickOnTheSecondOfThreeOutlinesSelectsIndexOne)
{
    TestSelectionView view;
    nl::SelectorParam param;
    param.modelNode = view.modelGroup.get();
    for (double x : {-20.0, 0.0, 20.0}) {
        param.polylines.push_back({{x - 2, -2, 0}, {x + 2, -2, 0}, {x + 2, 2, 0}, {x - 2, 2, 0}});
    }
    auto selector = nl::makeMeshHoleSelector(&view, param);
    EventScript events(*installedTool(view), *view.viewer);
    const osg::Vec3d w = view.windowOf(findHoleGeode(view), osg::Vec3d(2, 2, 0));
    events.push(float(w.x()), float(w.y()));
    events.release(float(w.x()), float(w.y()));
    EXPECT_EQ(selectedHoles(*selector), std::set<std::uint32_t>{1});
}

// What is reported is whether the cursor is on some hole, not which one. Moving a pixel along A,
// going straight from A to C and moving about in empty space are no changes, so six moves give
// just two reports.
TEST(MeshHoleSelector, HoverIsReportedOncePerChange)
{
    SheetRig rig;
    EventScript events(rig.tool(), *rig.view.viewer);
    const osg::Vec2f on = rig.vertexOf(rig.scene.holeA);
    EXPECT_TRUE(events.move(5, 5));
    EXPECT_TRUE(rig.view.hovers.empty());
    events.move(on.x(), on.y());
    events.move(on.x() + 1, on.y());
    const osg::Vec2f other = rig.vertexOf(rig.scene.holeC, 2);
    events.move(other.x(), other.y());
    events.move(5, 5);
    events.move(6, 5);
    EXPECT_EQ(rig.view.hovers, (std::vector<bool>{true, false}));
}

TEST(MeshHoleSelector, RectangleSelectsVisibleHolesWhollyInside)
{
    struct Case
    {
        const char* name;
        bool selectThrough;
        bool partial; // the rectangle cuts hole A
        // Letters stand for the holes because their indices are known only after the scene of each
        // case has been built.
        std::set<char> expected;
    } cases[] = {
        {"near and far", false, false, {'A'}},
        {"near and far, select-through", true, false, {'A', 'B'}},
        {"partly outside", true, true, {'B'}},
    };
    for (const Case& c : cases) {
        SheetRig rig;
        rig.selector->setOption(nl::kOptionMode, 1);
        rig.selector->setOption(nl::kOptionSelectThrough, c.selectThrough);
        // The box round A and B leaves C out. Seen from the camera, B spans about x -7.5 to -3.6
        // in the front plane, to the right of A, which ends at -10, and well to the left of C,
        // which starts at 5.
        auto box = rig.boxAround({rig.scene.holeA, rig.scene.holeB});
        if (c.partial) {
            // The left edge through the middle of A (B lies right of A).
            const auto a = rig.boxAround({rig.scene.holeA}, 0.0f);
            // The edge moves to about x = -12.5 in the front plane. That leaves two of A's corners
            // outside while B, starting near -7.5, stays whole, so B alone remains even with
            // select-through on.
            box.first.x() = (a.first.x() + a.second.x()) / 2;
        }
        EventScript events(rig.tool(), *rig.view.viewer);
        events.dragPath({box.first, box.second});
        std::set<std::uint32_t> expected;
        for (char h : c.expected) {
            expected.insert(std::uint32_t(h == 'A' ? rig.scene.holeA : rig.scene.holeB));
        }
        EXPECT_EQ(selectedHoles(*rig.selector), expected) << c.name;
        for (std::uint32_t k : expected) {
            EXPECT_EQ(outlineColour(rig.view, int(k)), kRed) << c.name;
        }
        // Holes selected by a shape are not reported one by one as clicked holes are; the
        // selection has to be read from the selector.
        EXPECT_TRUE(rig.view.picked.empty()) << c.name;
        EXPECT_EQ(rig.view.hud->getNumChildren(), 0u) << c.name;
    }
}

TEST(MeshHoleSelector, CtrlShiftRectangleDeselectsVisibleHoles)
{
    SheetRig rig;
    rig.selector->setOption(nl::kOptionMode, 1);
    nl::SelectionResult all;
    all.indices = {0, 1, 2};
    rig.selector->setSelection(all, false);
    {
        // The modifiers are given twice, as Qt's keyboard state and in the events themselves, so
        // that both sources agree. The block ends the held state before the part with Shift alone.
        HeldModifiers held(Qt::ControlModifier | Qt::ShiftModifier);
        EventScript events(rig.tool(), *rig.view.viewer);
        events.setModKeys(osgGA::GUIEventAdapter::MODKEY_LEFT_CTRL | osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT);
        const auto box = rig.boxAround({rig.scene.holeA, rig.scene.holeB});
        events.dragPath({box.first, box.second});
    }
    // A is visible and leaves the selection; B stays, hidden behind the front.
    std::set<std::uint32_t> expected{0, 1, 2};
    expected.erase(std::uint32_t(rig.scene.holeA));
    EXPECT_EQ(selectedHoles(*rig.selector), expected);
    EXPECT_EQ(outlineColour(rig.view, rig.scene.holeA), kGreen);
    EXPECT_TRUE(rig.view.removed.empty());

    // Shift alone is the camera's: no gesture starts.
    EventScript shifted(rig.tool(), *rig.view.viewer);
    shifted.setModKeys(osgGA::GUIEventAdapter::MODKEY_LEFT_SHIFT);
    const auto box = rig.boxAround({rig.scene.holeC});
    shifted.push(box.first.x(), box.first.y());
    EXPECT_FALSE(rig.tool().isDrawing());
}

TEST(MeshHoleSelector, RectangleOfTwoPixelsSelectsNothingAndOneOfNoneIsAClick)
{
    SheetRig rig;
    rig.selector->setOption(nl::kOptionMode, 1);
    EventScript events(rig.tool(), *rig.view.viewer);
    const osg::Vec2f w = rig.vertexOf(rig.scene.holeA);
    // Two pixels would still be a click without a mode set, but in rectangle mode it is already a
    // shape, and one too small to hold a whole outline. Only a release on the very pixel of the
    // press is a click here, and that release returns true.
    events.dragPath({w, w + osg::Vec2f(2, 0)});
    EXPECT_TRUE(selectedHoles(*rig.selector).empty());
    events.push(w.x(), w.y());
    EXPECT_TRUE(events.release(w.x(), w.y()));
    EXPECT_EQ(selectedHoles(*rig.selector), std::set<std::uint32_t>{std::uint32_t(rig.scene.holeA)});
    EXPECT_EQ(rig.view.picked.size(), 1u);
}

// A lasso path around the box, starting and ending at its lower-left corner.
std::vector<osg::Vec2f> lassoAround(const std::pair<osg::Vec2f, osg::Vec2f>& box)
{
    const osg::Vec2f lo = box.first;
    const osg::Vec2f hi = box.second;
    return {lo, {hi.x(), lo.y()}, hi, {lo.x(), hi.y()}, {lo.x(), lo.y() + 1}, lo};
}

TEST(MeshHoleSelector, LassoSelectsAndReportsItsDrawing)
{
    SheetRig rig;
    rig.selector->setOption(nl::kOptionMode, 2);
    EventScript events(rig.tool(), *rig.view.viewer);
    // Ends on the pixel where it started, away from every outline: still a
    // lasso, not a click.
    events.dragPath(lassoAround(rig.boxAround({rig.scene.holeC}, 20.0f)));
    EXPECT_EQ(selectedHoles(*rig.selector), std::set<std::uint32_t>{std::uint32_t(rig.scene.holeC)});
    EXPECT_EQ(rig.view.drawingStates, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));

    // Fewer than four points: nothing selected, the drawing still ends.
    rig.view.drawingStates.clear();
    const auto box = rig.boxAround({rig.scene.holeA});
    // Two points enclose no area. C stays selected from before, so a lasso that is too short
    // leaves the selection alone instead of clearing it, and the view is still told that the
    // drawing began and ended.
    events.dragPath({box.first, box.second});
    EXPECT_EQ(selectedHoles(*rig.selector), std::set<std::uint32_t>{std::uint32_t(rig.scene.holeC)});
    EXPECT_EQ(rig.view.drawingStates, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
    EXPECT_FALSE(rig.tool().isDrawing());
}

TEST(MeshHoleSelector, PolygonClosesBySnapEnterOrDoubleClick)
{
    enum Close
    {
        Snap,
        Enter,
        Double
    };
    // Each way of closing gets its own rig, so no selection or open polygon carries over to the
    // next.
    for (Close close : {Snap, Enter, Double}) {
        SheetRig rig;
        rig.selector->setOption(nl::kOptionMode, 3);
        EventScript events(rig.tool(), *rig.view.viewer);
        const auto box = rig.boxAround({rig.scene.holeA, rig.scene.holeC});
        const osg::Vec2f lo = box.first;
        const osg::Vec2f hi = box.second;
        auto click = [&](float x, float y) {
            events.push(x, y);
            events.release(x, y);
        };
        click(lo.x(), lo.y());
        click(hi.x(), lo.y());
        click(hi.x(), hi.y());
        if (close == Snap) {
            click(lo.x(), hi.y());
            // Within 8 px of the first vertex the rubber band snaps there.
            EXPECT_TRUE(events.move(lo.x() + 5, lo.y() + 3));
            // The offset of (5, 3) is about 5.8 px from the first vertex, inside the 8 px. The
            // click there closes the polygon instead of adding a fifth corner.
            click(lo.x() + 5, lo.y() + 3);
        } else if (close == Enter) {
            // Only three corners have been clicked at this point, and their triangle would cut off
            // the upper left of A. Both holes can be selected only if Enter takes the cursor
            // position, the fourth corner, into the polygon.
            EXPECT_TRUE(events.keyUp(osgGA::GUIEventAdapter::KEY_Return, lo.x(), hi.y()));
        } else {
            click(lo.x(), hi.y());
            // The double click falls on the corner just clicked, so closing has to cope with the
            // same point given twice.
            EXPECT_TRUE(events.doubleClick(lo.x(), hi.y()));
        }
        EXPECT_FALSE(rig.tool().isDrawing()) << close;
        EXPECT_EQ(selectedHoles(*rig.selector),
                  (std::set<std::uint32_t>{std::uint32_t(rig.scene.holeA), std::uint32_t(rig.scene.holeC)}))
            << close;
        ASSERT_FALSE(rig.view.drawingStates.empty());
        EXPECT_EQ(rig.view.drawingStates.back(), std::make_pair(false, true)) << close;
        EXPECT_EQ(rig.view.hud->getNumChildren(), 0u) << close;
    }
}

// The GUI thread waits for the per-hole tests inside the paint: they run on
// the tool's own pool, never behind long tasks of the application's shared
// one.
TEST(MeshHoleSelector, RegionSelectionDoesNotWaitForTheSharedPool)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedThreads = shared->maxThreadCount();
    // With a single thread, one waiting task blocks the whole shared pool. The old limit is put
    // back at the end because the pool is shared by all tests in the process.
    shared->setMaxThreadCount(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool selectionDone = false;
    bool doneSeenByBusyTask = false;
    // The task holds references to this function's locals. Nothing between here and waitForDone
    // may leave the function early, or the task would use them after they are gone; so no ASSERT
    // belongs in that stretch.
    shared->start([&] {
        std::unique_lock<std::mutex> lock(mutex);
        busy = true;
        changed.notify_all();
        // Bounded, so that a selection queued behind this task fails the
        // test instead of hanging it.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return selectionDone; });
        // True if the selection finished while this task still held the pool's only thread, false
        // if the ten seconds ran out first.
        doneSeenByBusyTask = selectionDone;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until the task really occupies the thread. Otherwise the selection could start
        // before the pool is blocked and the test would prove nothing.
        changed.wait(lock, [&] { return busy; });
    }

    SheetRig rig;
    rig.selector->setOption(nl::kOptionMode, 1);
    rig.dragRectangle({rig.scene.holeA});
    {
        std::lock_guard<std::mutex> lock(mutex);
        selectionDone = true;
        changed.notify_all();
    }
    // Once the pool is idle the task has finished writing, so its flag can be read without the
    // lock.
    shared->waitForDone();
    shared->setMaxThreadCount(sharedThreads);
    EXPECT_TRUE(doneSeenByBusyTask);
    EXPECT_EQ(selectedHoles(*rig.selector), std::set<std::uint32_t>{std::uint32_t(rig.scene.holeA)});
}

// A node that records the threads that computed its bound.
class BoundRecorder : public osg::Geode
{
public:
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

protected:
    // OSG calls this when the bound is asked for while marked dirty, and keeps the result until it
    // is dirtied again. It is const, hence the mutable members, and several threads may arrive at
    // once, hence the mutex.
    osg::BoundingSphere computeBound() const override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.push_back(std::this_thread::get_id());
        }
        return osg::Geode::computeBound();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::thread::id> m_threads;
};

// The per-hole tests traverse the scene at once; a bound left dirty would
// be computed (written) by whichever test met it first.
TEST(MeshHoleSelector, SceneBoundsAreComputedBeforeTheTestsStart)
{
    TestSelectionView view;
    TwoSheetScene scene;
    osg::ref_ptr<osg::Geode> model = scene.geode();
    view.modelGroup->addChild(model.get());
    osg::ref_ptr<BoundRecorder> recorder = new BoundRecorder;
    // The geode made here is a temporary. The recorder takes its own reference to the drawable
    // before the statement ends, which keeps the drawable alive. The triangle lies at z = -60,
    // behind both sheets, so it hides no hole.
    recorder->addDrawable(seltest::modelGeode({{-50, -50, -60}, {50, -50, -60}, {0, 50, -60}}, {}, {0, 1, 2})
                              ->getDrawable(0));
    view.modelGroup->addChild(recorder.get());
    nl::SelectorParam param;
    param.modelNode = model;
    param.polylines = scene.polylines;
    auto selector = nl::makeMeshHoleSelector(&view, param);
    selector->setOption(nl::kOptionMode, 1);
    // Comes after the selector is made and just before the drag, so that the bound is dirty when
    // the selection begins, whatever was computed during set-up.
    recorder->dirtyBound();
    EventScript events(*installedTool(view), *view.viewer);
    events.dragPath({{10, 10}, {390, 290}});
    // Shows that the drag really selected something; without it the thread check could pass
    // although no hole had been tested.
    ASSERT_FALSE(selectedHoles(*selector).empty());
    for (std::thread::id id : recorder->threads()) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

// A hole whose outline lies behind the eye projects mirrored into the
// middle of the window: no shape contains it, select-through or not.
TEST(MeshHoleSelector, HoleBehindTheEyeIsNeverInsideAShape)
{
    for (bool through : {false, true}) {
        TestSelectionView view;
        TwoSheetScene scene;
        osg::ref_ptr<osg::Geode> model = scene.geode();
        view.modelGroup->addChild(model.get());
        nl::SelectorParam param;
        param.modelNode = model;
        // The eye is at z = 100 looking down, so these points are 100 units behind it. Dividing by
        // the negative depth puts (-3, -3, 200) where (3, 3, 0) would appear, well inside the
        // rectangle dragged below. A test of window positions alone would accept the hole.
        param.polylines = {{{-3, -3, 200}, {3, -3, 200}, {3, 3, 200}, {-3, 3, 200}}};
        auto selector = nl::makeMeshHoleSelector(&view, param);
        selector->setOption(nl::kOptionMode, 1);
        selector->setOption(nl::kOptionSelectThrough, through);
        EventScript events(*installedTool(view), *view.viewer);
        events.dragPath({{10, 10}, {390, 290}});
        EXPECT_TRUE(selectedHoles(*selector).empty()) << through;
    }
}

TEST(MeshHoleTool, SampleStepTable)
{
    // The step does not simply grow with the number of vertices: it is 1 up to 20, 25 at 25, down
    // to 20 at 100 and up to 33 at 101. The pairs 20 and 25, and 100 and 101, therefore hold the
    // changes between ranges in place.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 1}, {15, 1}, {20, 1}, {25, 25}, {100, 20},
                                                         {101, 33}, {1000, 40}, {20000, 60}};
    for (const auto& c : cases) {
        EXPECT_EQ(qd3DGA::holeSampleStep(c.first), c.second) << c.first;
    }
}

TEST(MeshHoleTool, RegionSelectionRestoresTheModelGroup)
{
    TestSelectionView view;
    TwoSheetScene scene;
    const std::size_t n = scene.vertices.size();
    // The model: shown colours with its uniforms; a child with an empty
    // colour array; one with a single colour bound overall.
    osg::ref_ptr<osg::Geode> model = scene.geode(std::vector<osg::Vec4f>(n, osg::Vec4f(0.2f, 0.4f, 0.6f, 1.0f)));
    osg::Geometry* modelGeometry = model->getDrawable(0)->asGeometry();
    modelGeometry->setUserValue("isShowColor", true);
    modelGeometry->getOrCreateStateSet()->addUniform(new osg::Uniform("showVertexColor", true));
    osg::ref_ptr<osg::Geode> empty = seltest::modelGeode({{0, 0, 0}}, {});
    osg::Geometry* emptyGeometry = empty->getDrawable(0)->asGeometry();
    emptyGeometry->setColorArray(new osg::Vec4Array, osg::Array::BIND_PER_VERTEX);
    emptyGeometry->getOrCreateStateSet()->addUniform(new osg::Uniform("showVertexColor", true));
    osg::ref_ptr<osg::Geode> overall = seltest::modelGeode({{0, 0, 0}, {1, 0, 0}}, {});
    osg::Geometry* overallGeometry = overall->getDrawable(0)->asGeometry();
    // An array of one element, copied from kGreen. Bound overall, it colours the geometry's two
    // vertices alike, so its size does not match the vertex count.
    overallGeometry->setColorArray(new osg::Vec4Array(1, &kGreen), osg::Array::BIND_OVERALL);
    overallGeometry->getOrCreateStateSet()->addUniform(new osg::Uniform("showVertexColor", true));
    for (osg::Node* child : {static_cast<osg::Node*>(model.get()), static_cast<osg::Node*>(empty.get()),
                             static_cast<osg::Node*>(overall.get())}) {
        view.modelGroup->addChild(child);
    }
    nl::SelectorParam param;
    param.modelNode = model;
    param.polylines = scene.polylines;
    auto selector = nl::makeMeshHoleSelector(&view, param);
    selector->setOption(nl::kOptionMode, 1);

    // Meanwhile the model is painted, and a node comes into the group.
    auto* colours = static_cast<osg::Vec4Array*>(modelGeometry->getColorArray());
    (*colours)[3] = kRed;
    osg::ref_ptr<osg::Geode> marker = new osg::Geode;
    view.modelGroup->addChild(marker.get());
    // The order is part of what is checked: the outlines' node came in with the selector, after
    // the three children, and the marker later still. The selection must leave the same nodes at
    // the same places.
    const std::vector<osg::Node*> before{model.get(), empty.get(), overall.get(), findHoleGeode(view), marker.get()};

    EventScript events(*installedTool(view), *view.viewer);
    events.dragPath({{10, 10}, {390, 290}});

    ASSERT_EQ(view.modelGroup->getNumChildren(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(view.modelGroup->getChild(unsigned(i)), before[i]) << i;
        // The model group stays the only parent (the view reads parent 0).
        EXPECT_EQ(before[i]->getNumParents(), 1u) << i;
    }
    EXPECT_EQ((*colours)[3], osg::Vec4f(0.2f, 0.4f, 0.6f, 1.0f));
    // One variable serves all three checks. get() writes the uniform's value into it before the
    // right side of && is evaluated, so each line tests its own uniform.
    bool on = false;
    EXPECT_TRUE(modelGeometry->getStateSet()->getUniform("showVertexColor")->get(on) && on);
    // The children come out differently: the empty array is unbound, the single colour keeps its
    // overall binding, and the uniform is off for both. It stays on only for the model, which has
    // a colour for each vertex.
    EXPECT_EQ(emptyGeometry->getColorArray()->getBinding(), osg::Array::BIND_OFF);
    EXPECT_TRUE(emptyGeometry->getStateSet()->getUniform("showVertexColor")->get(on) && !on);
    EXPECT_EQ(overallGeometry->getColorArray()->getBinding(), osg::Array::BIND_OVERALL);
    EXPECT_EQ(overallGeometry->getColorArray()->getNumElements(), 1u);
    EXPECT_TRUE(overallGeometry->getStateSet()->getUniform("showVertexColor")->get(on) && !on);
}

TEST(MeshHoleSelector, DestructionLeavesTheViewAsItWas)
{
    TestSelectionView view;
    TwoSheetScene scene;
    const std::vector<osg::Vec4f> original(scene.vertices.size(), osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    osg::ref_ptr<osg::Geode> model = scene.geode(original);
    view.modelGroup->addChild(model.get());
    const std::size_t handlersBefore = view.viewer->getEventHandlers().size();
    {
        nl::SelectorParam param;
        param.modelNode = model;
        param.polylines = scene.polylines;
        auto selector = nl::makeMeshHoleSelector(&view, param);
        ASSERT_NE(findHoleGeode(view), nullptr);
        EXPECT_EQ(findHoleGeode(view)->getNumDrawables(), scene.polylines.size() + 1);
        EXPECT_EQ(view.viewer->getEventHandlers().size(), handlersBefore + 1);
        selector->setOption(nl::kOptionMode, 3);
        EventScript events(*installedTool(view), *view.viewer);
        events.push(50, 50);
        events.release(50, 50);
        // One corner and a move leave a polygon half drawn with something in the overlay, so the
        // destructor has to clean up an active drawing and not just an idle tool.
        events.move(100, 60);
        EXPECT_GT(view.hud->getNumChildren(), 0u);
    }
    EXPECT_EQ(findHoleGeode(view), nullptr);
    EXPECT_EQ(view.modelGroup->getNumChildren(), 1u);
    EXPECT_EQ(view.viewer->getEventHandlers().size(), handlersBefore);
    EXPECT_EQ(view.hud->getNumChildren(), 0u);
    EXPECT_FALSE(view.toolMode);
    const auto* colours = static_cast<const osg::Vec4Array*>(model->getDrawable(0)->asGeometry()->getColorArray());
    // Compares every vertex colour exactly, so even a rounding change from saving and restoring
    // would show.
    EXPECT_EQ(std::vector<osg::Vec4f>(colours->begin(), colours->end()), original);
}

TEST(MeshHoleSelector, StartedWithoutPolylinesFindsNoHole)
{
    TestSelectionView view;
    // Neither a model node nor outlines are given. The outlines' node is still created, with only
    // its drawable 0, so the tool has something to search.
    auto selector = nl::makeMeshHoleSelector(&view, nl::SelectorParam{});
    ASSERT_NE(findHoleGeode(view), nullptr);
    EXPECT_EQ(findHoleGeode(view)->getNumDrawables(), 1u);
    EventScript events(*installedTool(view), *view.viewer);
    events.push(200, 150);
    events.release(200, 150);
    nl::SelectionResult all;
    // Despite its name the set is empty, and inverting it asks for all holes. As there are none,
    // the selection must stay empty.
    selector->setSelection(all, true);
    EXPECT_TRUE(selectedHoles(*selector).empty());
}

} // namespace
