// The box select tool through its shape selector: gestures per mode on a
// small cloud and mesh, each ending in an exact index set; the colours it
// paints and restores; the selection the selector reads and writes; and
// what the selector leaves behind when it goes.
#include "SelectionFixtures.h"

#include "DrawBoxSelectHandler.h"
#include "SelectorHolder.h"
#include "SelectorParam.h"
#include "ShapeSelector.h"
#include "TriMesh.h"

#include <gtest/gtest.h>

#include <osg/Uniform>

#include <QCursor>
#include <QGuiApplication>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using qd3DSelect::DrawBoxSelectHandler;
using Indices = std::set<int>;
using States = std::vector<std::pair<bool, bool>>;
using Ev = osgGA::GUIEventAdapter;

// Grid point i of the 5 x 5 cloud: column i % 5, row i / 5, 5 units apart
// around the origin, about 28 pixels apart on the screen.
osg::Vec3f boxselGrid(int column, int row) { return {float((column - 2) * 5), float((row - 2) * 5), 0.0f}; }

// The 5 x 5 grid facing the camera (0 ... 24) and the points no shape may
// take unless it selects through: a back-facing point (25), a point hidden
// behind the surface drawn at (-2.5, -2.5, 0) (26), a point behind the eye
// (27, never selectable) and a point whose normal lies across the view (28).
osg::ref_ptr<osg::Geode> boxselCloud(const std::vector<osg::Vec4f>& colours = {})
{
    // Vertices and normals are pushed in pairs, so an index means the same point in both arrays.
    // The order is part of the fixture: the expected sets below name the extra points as 25 to 28,
    // and a new point can only go at the end without renumbering them.
    std::vector<osg::Vec3f> vertices;
    std::vector<osg::Vec3f> normals;
    for (int i = 0; i < 25; ++i) {
        vertices.push_back(boxselGrid(i % 5, i / 5));
        normals.emplace_back(0.0f, 0.0f, 1.0f);
    }
    // Points 25, 26 and 28 lie, on the screen, between the grid points of the middle block. A
    // plain rectangle from grid (1, 1) to (3, 3) therefore covers them too, and its exact result
    // also proves that they were refused.
    vertices.emplace_back(2.5f, 2.5f, 0.0f);
    normals.emplace_back(0.0f, 0.0f, -1.0f);
    // From z = 0 to z = -20 the coordinates grow from 2.5 to 3.0, a factor of 1.2, which puts the
    // eye 100 units in front of the grid. The next point, at z = 150, is behind that eye.
    vertices.emplace_back(-3.0f, -3.0f, -20.0f); // on the eye's ray through (-2.5, -2.5, 0)
    normals.emplace_back(0.0f, 0.0f, 1.0f);
    vertices.emplace_back(0.0f, 0.0f, 150.0f);
    normals.emplace_back(0.0f, 0.0f, 1.0f);
    vertices.emplace_back(2.5f, -2.5f, 0.0f);
    normals.emplace_back(1.0f, 0.0f, 0.0f);
    return seltest::modelGeode(vertices, normals, {}, colours);
}

// A 3 x 3 vertex mesh facing the camera, 10 units apart: cell (c, r) holds
// triangles 2k and 2k + 1, k = 2r + c, counter-clockwise on the screen.
// With split, the last four triangles are a second GL_TRIANGLES set.
osg::ref_ptr<osg::Geode> boxselMesh(bool split = false)
{
    std::vector<osg::Vec3f> vertices;
    std::vector<osg::Vec3f> normals;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            vertices.emplace_back(float((c - 1) * 10), float((r - 1) * 10), 0.0f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
        }
    }
    std::vector<unsigned> triangles;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // The cell's lower-left vertex. For cell (1, 1) it is 4, which gives triangle 6 the
            // corners 4, 5, 8 and triangle 7 the corners 4, 8, 7.
            const unsigned a = unsigned(r * 3 + c);
            triangles.insert(triangles.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
        }
    }
    osg::ref_ptr<osg::Geode> geode = seltest::modelGeode(vertices, normals, triangles);
    if (split) {
        // The same 24 indices are cut at position 12: triangles 0 to 3 stay in the first set and 4
        // to 7 go to the second. The single set has to be removed first, or its triangles would be
        // in the geometry twice.
        osg::Geometry* geometry = geode->getDrawable(0)->asGeometry();
        geometry->removePrimitiveSet(0);
        geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, triangles.begin(), triangles.begin() + 12));
        geometry->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, triangles.begin() + 12, triangles.end()));
    }
    return geode;
}

osg::Geometry* boxselGeometry(osg::Geode* geode) { return geode->getDrawable(0)->asGeometry(); }

// The cast is unchecked: the drawable must exist and be a geometry whose vertex array is a
// Vec3Array.
const osg::Vec3Array* boxselVertices(const osg::Geode& geode, unsigned drawable)
{
    return static_cast<const osg::Vec3Array*>(geode.getDrawable(drawable)->asGeometry()->getVertexArray());
}

// Copies the colours, so a result taken before a gesture can be compared with one taken after it.
// A missing array, or one that is not a Vec4Array, gives an empty vector, the same as an array
// with no entries.
std::vector<osg::Vec4f> boxselColours(osg::Geode* geode)
{
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(boxselGeometry(geode)->getColorArray());
    return colours != nullptr ? std::vector<osg::Vec4f>(colours->begin(), colours->end()) : std::vector<osg::Vec4f>{};
}

// The shape selector on a test view with one model; events go to its tool.
struct BoxSelectRig
{
    // The order of the members matters, because they are destroyed from the last to the first: the
    // events go before the selector whose tool they drive, and the view, to which the selector was
    // given a pointer, goes last.
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> model;
    std::shared_ptr<DIZ::TriMesh> triMesh; // for the connected region
    std::shared_ptr<nl::IModelSelector> selector;
    DrawBoxSelectHandler* tool = nullptr;
    std::unique_ptr<seltest::EventScript> events;

    // The model joins the group first, then the callback runs, and only then is the selector made.
    // The callback can therefore add siblings behind the model or set triMesh in time for the
    // parameter.
    explicit BoxSelectRig(osg::ref_ptr<osg::Geode> geode, std::function<void(BoxSelectRig&)> before = {})
        : model(std::move(geode))
    {
        view.modelGroup->addChild(model.get());
        if (before) {
            before(*this);
        }
        nl::SelectorParam param;
        param.modelNode = model;
        param.triMesh = triMesh;
        selector = nl::makeShapeSelector(&view, param);
        // The tool is looked up as the first event handler of the viewer, so this relies on no
        // other handler standing before it. The pointer is not owned here; a test that drops the
        // selector must drop the events first and stop using the tool.
        tool = dynamic_cast<DrawBoxSelectHandler*>(view.viewer->getEventHandlers().front().get());
        events = std::make_unique<seltest::EventScript>(*tool, *view.viewer);
    }

    // The drawn surface in front of the hidden point of the cloud.
    void drawOccluder() { view.stampDepth(boxselGeometry(model.get()), osg::Vec3d(-2.5, -2.5, 0.0), 2); }

    // Projects a point from the model's own coordinates to window pixels; dx and dy are then added
    // in pixels. Tests can thus place a corner 10 pixels beside a point whatever the projection
    // does to units.
    osg::Vec2f at(const osg::Vec3f& local, float dx = 0.0f, float dy = 0.0f) const
    {
        const osg::Vec3d w = view.windowOf(boxselGeometry(model.get()), osg::Vec3d(local));
        return {float(w.x()) + dx, float(w.y()) + dy};
    }
    osg::Vec2f grid(int column, int row, float dx = 0.0f, float dy = 0.0f) const
    {
        return at(boxselGrid(column, row), dx, dy);
    }

    void mode(int m) { selector->setOption(nl::kOptionMode, m); }
    Indices selected() const
    {
        std::set<int> out;
        return tool->selectedIndices(out);
    }
    // Sends the press, a drag to the middle, a drag to the far corner and the release there, so
    // the tool sees more than one drag, as with a real mouse. The corners may come in either
    // order.
    void rectangle(osg::Vec2f from, osg::Vec2f to)
    {
        events->push(from.x(), from.y());
        events->drag((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        events->drag(to.x(), to.y());
        events->release(to.x(), to.y());
    }
    void dragTo(osg::Vec2f p) { events->drag(p.x(), p.y()); }
    void click(osg::Vec2f p)
    {
        events->push(p.x(), p.y());
        events->release(p.x(), p.y());
    }
};

// The end is excluded: boxselRange(0, 25) is the whole grid, 0 to 24, and equal bounds give an
// empty set.
Indices boxselRange(int from, int to)
{
    Indices out;
    for (int i = from; i < to; ++i) {
        out.insert(i);
    }
    return out;
}

TEST(BoxSelectHandler, GesturesSelectExactSetsOnTheCloud)
{
    // The drawing states expected from a gesture that reports n vertices: n times (true, false),
    // then one (false, false) when the shape ends. With n = 2 that is three entries.
    auto vertices = [](int n) {
        States s(std::size_t(n), {true, false});
        s.emplace_back(false, false);
        return s;
    };
    // The lower-left triangle over the grid points with column + row <= 2,
    // 10 pixels clear of every grid point.
    auto triangle = [](const BoxSelectRig& r) {
        // Measured in pixels from grid point (0, 0), the slanted side is the line x + y = 66.
        // Points with column + row = 2 lie at about 56 and are inside; those with a sum of 3 lie
        // at about 84 and are outside.
        return std::vector<osg::Vec2f>{r.grid(0, 0, -10, -10), r.grid(2, 0, 20, -10), r.grid(0, 2, -10, 20)};
    };
    const Indices lowerLeft = {0, 1, 2, 5, 6, 10};
    struct Row
    {
        const char* name;
        int mode;
        std::function<void(BoxSelectRig&)> gesture;
        Indices expected;
        std::vector<unsigned> counts;
        States states;
    };
    // An empty counts list means that no selection was reported at all, which differs from a
    // report of zero. The tiny rectangle is such a case: it is centred on point 12 and still
    // neither selects nor reports. Rectangles expect no drawing states either, unlike lassos and
    // polygons.
    const std::vector<Row> rows = {
        // Corners exactly on grid points: left and bottom edges in, right and top out.
        {"rectangle up and right", 1, [](BoxSelectRig& r) { r.rectangle(r.grid(1, 1), r.grid(3, 3)); },
         {6, 7, 11, 12}, {4}, {}},
        {"rectangle down and left", 1, [](BoxSelectRig& r) { r.rectangle(r.grid(3, 3), r.grid(1, 1)); },
         {6, 7, 11, 12}, {4}, {}},
        {"rectangle of 2 px", 1,
         [](BoxSelectRig& r) { r.rectangle(r.grid(2, 2, -0.7f, -0.7f), r.grid(2, 2, 0.7f, 0.7f)); },
         {}, {}, {}},
        {"lasso around four points", 2,
         [](BoxSelectRig& r) {
             // The path stops 15 pixels short of its first corner, so the tool has to close the
             // outline itself to take the four points.
             r.events->dragPath({r.grid(1, 1, -10, -10), r.grid(2, 1, 10, -10), r.grid(2, 2, 10, 10),
                                 r.grid(1, 2, -10, 10), r.grid(1, 2, -10, 5)});
         },
         {6, 7, 11, 12}, {4}, vertices(1)},
        {"lasso of 3 points", 2,
         [](BoxSelectRig& r) {
             // Press, one drag and the release: three points.
             r.events->push(r.grid(0, 0, -10, -10).x(), r.grid(0, 0, -10, -10).y());
             // The three corners would span a large part of the grid, so an empty result shows
             // that the lasso was refused for its number of points and not for what it covers. The
             // end of drawing is still reported.
             r.dragTo(r.grid(4, 0, 10, -10));
             r.events->release(r.grid(2, 4, 0, 10).x(), r.grid(2, 4, 0, 10).y());
         },
         {}, {}, vertices(1)},
        {"concave polygon closed by a double click", 3,
         [](BoxSelectRig& r) {
             // A "U" over columns and rows 1 to 3 whose notch takes out 12 and 17.
             const std::vector<osg::Vec2f> u = {r.grid(1, 1, -10, -10), r.grid(3, 1, 10, -10), r.grid(3, 3, 10, 10),
                                                r.grid(3, 3, -10, 10),  r.grid(3, 1, -10, 10), r.grid(1, 1, 10, 10),
                                                r.grid(1, 3, 10, 10),   r.grid(1, 3, -10, 10)};
             for (const osg::Vec2f& p : u) {
                 r.click(p);
             }
             // The double click falls on the vertex clicked last. Eight reported vertices, not
             // nine, show that it closes the outline without adding a point of its own.
             r.events->doubleClick(u.back().x(), u.back().y());
             r.events->release(u.back().x(), u.back().y());
         },
         {6, 7, 8, 11, 13, 16, 18}, {7}, vertices(8)},
        {"polygon closed on its snapped first vertex", 3,
         [&triangle](BoxSelectRig& r) {
             const auto t = triangle(r);
             for (const osg::Vec2f& p : t) {
                 r.click(p);
             }
             // 5 and 3 pixels away is a distance of about 5.8, within the 8 pixels of the snap.
             // The click that follows closes the triangle and is not reported as a fourth vertex.
             r.events->move(t[0].x() + 5, t[0].y() + 3);
             r.click({t[0].x() + 5, t[0].y() + 3});
         },
         lowerLeft, {6}, vertices(3)},
        {"polygon closed by Enter at the pointer", 3,
         [&triangle](BoxSelectRig& r) {
             const auto t = triangle(r);
             r.click(t[0]);
             r.click(t[1]);
             // Only two corners were clicked; the pointer's position in the key event supplies the
             // third. That is why this row expects two reported vertices and yet the same six
             // points as the row before.
             r.events->keyUp(Ev::KEY_Return, t[2].x(), t[2].y());
         },
         lowerLeft, {6}, vertices(2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new view, model and tool, because gestures add to the selection and the
        // recorded counts and states pile up in the view.
        BoxSelectRig rig(boxselCloud());
        // This has to come before the gesture: the depth stamped here is what hides point 26 from
        // a front-only selection.
        rig.drawOccluder();
        rig.mode(row.mode);
        row.gesture(rig);
        EXPECT_EQ(rig.selected(), row.expected);
        EXPECT_EQ(rig.view.counts, row.counts);
        EXPECT_EQ(rig.view.drawingStates, row.states);
        EXPECT_FALSE(rig.tool->isDrawing());
        EXPECT_TRUE(rig.selector->isIdle());
    }
}

TEST(BoxSelectHandler, SelectThroughTakesBackFacingHiddenAndSidewaysPointsButNeverOneBehindTheEye)
{
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "through" : "front only");
        BoxSelectRig rig(boxselCloud());
        rig.drawOccluder();
        rig.selector->setOption(nl::kOptionSelectThrough, through);
        // The grid reaches about 56 pixels from the middle of the view at (200, 150), so this
        // rectangle holds all of it with a wide margin. What is left out is left out for its
        // facing or depth, not for its position.
        rig.rectangle({1, 1}, {399, 299});
        Indices expected = boxselRange(0, 25);
        if (through) {
            expected.insert({25, 26, 28});
        }
        EXPECT_EQ(rig.selected(), expected);

        // The same through a polygon.
        rig.tool->clearSelection();
        // The selection was emptied just before, since a polygon adds to what is there and would
        // otherwise pass on the rectangle's result alone.
        rig.mode(3);
        for (const osg::Vec2f p : {osg::Vec2f(1, 1), osg::Vec2f(399, 1), osg::Vec2f(399, 299), osg::Vec2f(1, 299)}) {
            rig.click(p);
        }
        // The pointer is on the left edge, between the last corner and the first, so the point
        // that Enter adds does not change the shape. The keypad's Enter key has to close a polygon
        // just as Return does.
        rig.events->keyUp(Ev::KEY_KP_Enter, 1, 298);
        EXPECT_EQ(rig.selected(), expected);
    }
}

TEST(BoxSelectHandler, MeshTakesTrianglesWithAllThreeCornersInside)
{
    BoxSelectRig rig(boxselMesh());
    // The left column of cells and half of the right one.
    rig.rectangle(rig.at({-13, -13, 0}), rig.at({5, 13, 0}));
    // The right edge at x = 5 leaves out the vertices at x = 10. Cells 0 and 2, with triangles 0,
    // 1, 4 and 5, have all their corners at x = -10 or 0; each triangle of the right column has at
    // least one at x = 10.
    EXPECT_EQ(rig.selected(), (Indices{0, 1, 4, 5}));
    // A lasso cutting every triangle of the right column takes none of them.
    rig.tool->clearSelection();
    // Only the vertices at x = 10 are inside this lasso, while each triangle of the right column
    // also has a corner at x = 0. One or two corners inside must not be enough.
    rig.mode(2);
    rig.events->dragPath({rig.at({5, -13, 0}), rig.at({13, -13, 0}), rig.at({13, 13, 0}), rig.at({5, 13, 0}),
                          rig.at({5, 12, 0})});
    EXPECT_EQ(rig.selected(), Indices{});
}

TEST(BoxSelectHandler, CtrlShiftRemovesWhileShiftOrCtrlAloneIsLeftToTheCamera)
{
    // One key from the left side and one from the right, so the tool has to accept a modifier from
    // either side of the keyboard.
    const int shift = Ev::MODKEY_LEFT_SHIFT;
    const int ctrl = Ev::MODKEY_RIGHT_CTRL;
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        BoxSelectRig rig(boxselCloud());
        rig.drawOccluder();
        rig.mode(mode);
        const std::vector<osg::Vec2f> all = {{1, 1}, {399, 1}, {399, 299}, {1, 299}};
        const std::vector<osg::Vec2f> lowRows = {rig.grid(0, 0, -10, -10), rig.grid(4, 0, 10, -10),
                                                 rig.grid(4, 1, 10, 10), rig.grid(0, 1, -10, 10)};
        // Draws the same four-cornered shape in both modes: as a rectangle from two opposite
        // corners, or as a polygon of four clicks closed by a double click on the last one.
        auto draw = [&rig, mode](const std::vector<osg::Vec2f>& shape) {
            if (mode == 1) {
                rig.rectangle(shape[0], shape[2]);
                return;
            }
            for (const osg::Vec2f& p : shape) {
                rig.click(p);
            }
            rig.events->doubleClick(shape.back().x(), shape.back().y());
        };
        draw(all);
        ASSERT_EQ(rig.selected(), boxselRange(0, 25));

        // Shift or Ctrl alone: the press is not the tool's.
        for (const int mask : {shift, ctrl}) {
            rig.events->setModKeys(mask);
            // A false result means that the event was not handled and can go on to other handlers,
            // such as the camera's. The full selection made above must also survive these presses,
            // as the next removal starts from it.
            EXPECT_FALSE(rig.events->push(50, 50));
            EXPECT_FALSE(rig.tool->isDrawing());
            rig.events->release(50, 50);
        }
        {
            // Ctrl and Shift are set both for Qt and in the mask of the scripted events, so the
            // two sources agree during the removal. This object ends with the block; the event
            // mask stays until it is set to 0 below.
            seltest::HeldModifiers held(Qt::ControlModifier | Qt::ShiftModifier);
            rig.events->setModKeys(shift | ctrl);
            draw(lowRows);
            // The low rows are points 0 to 9, so 10 to 24 remain.
            EXPECT_EQ(rig.selected(), boxselRange(10, 25));
            // Taking out what is not selected changes nothing.
            draw(lowRows);
            EXPECT_EQ(rig.selected(), boxselRange(10, 25));
        }
        rig.events->setModKeys(0);
        draw(lowRows);
        // With no modifier the same shape adds its ten points again, which brings back the full
        // grid.
        EXPECT_EQ(rig.selected(), boxselRange(0, 25));
    }
}

// The brush differs from the other modes in two ways checked here: each step replaces the
// selection instead of adding to it, and the model's colours are left alone.
TEST(BoxSelectHandler, BrushStepReplacesTheSelectionAndReportsWithoutPainting)
{
    BoxSelectRig rig(boxselCloud());
    rig.mode(6);
    // With grid points about 28 pixels apart, a radius of 10 can hold one of them at most, so each
    // step's result is a single index or nothing.
    rig.selector->setOption(nl::kOptionBrushRadius, 10);
    const std::vector<osg::Vec4f> before = boxselColours(rig.model.get());

    struct Step
    {
        const char* name;
        std::function<void(BoxSelectRig&)> event;
        Indices expected;
        std::vector<unsigned> counts;
    };
    // The steps form one stroke on one rig, and their order matters. The counts are the whole
    // record so far: the first drag adds no entry although the pointer is already on point 13, and
    // empty space does add a report of zero.
    const std::vector<Step> steps = {
        {"press runs a step", [](BoxSelectRig& r) { r.events->push(r.grid(2, 2).x(), r.grid(2, 2).y()); }, {12}, {1}},
        {"first drag runs none", [](BoxSelectRig& r) { r.dragTo(r.grid(3, 2)); }, {12}, {1}},
        {"next drag replaces", [](BoxSelectRig& r) { r.dragTo(r.grid(3, 2)); }, {13}, {1, 1}},
        // 14 pixels from the nearest point: strictly inside only.
        {"empty space empties", [](BoxSelectRig& r) { r.dragTo(r.grid(3, 2, 14)); }, {}, {1, 1, 0}},
        {"release ends the stroke", [](BoxSelectRig& r) { r.events->release(r.grid(3, 2, 14).x(), r.grid(3, 2).y()); },
         {}, {1, 1, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.event(rig);
        EXPECT_EQ(rig.selected(), step.expected);
        EXPECT_EQ(rig.view.counts, step.counts);
    }
    EXPECT_FALSE(rig.tool->isDrawing());
    EXPECT_EQ(boxselColours(rig.model.get()), before);

    // Leaving the brush empties the selection without a report.
    rig.events->push(rig.grid(2, 2).x(), rig.grid(2, 2).y());
    rig.events->release(rig.grid(2, 2).x(), rig.grid(2, 2).y());
    ASSERT_EQ(rig.selected(), Indices{12});
    const std::size_t reports = rig.view.counts.size();
    rig.mode(1);
    EXPECT_EQ(rig.selected(), Indices{});
    EXPECT_EQ(rig.view.counts.size(), reports);
}

TEST(BoxSelectHandler, BrushOnAMeshTakesTheModelsTrianglesWhateverFollowsItInTheGroup)
{
    // Another mesh after the model, with triangles that point past the
    // model's vertices.
    BoxSelectRig rig(boxselMesh(), [](BoxSelectRig& r) {
        // The model has 9 vertices, so indices 40 to 42 would run past its array if this mesh's
        // triangles were read against it. The second triangle, 0, 1, 2, is valid there and would
        // show up as an extra index.
        r.view.modelGroup->addChild(seltest::modelGeode({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {40, 41, 42, 0, 1, 2},
                                                        {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, "other")
                                        .get());
    });
    rig.mode(6);
    // The mesh reaches about 56 pixels from the middle to each side and under 80 to its corners,
    // so a radius of 200 pressed at the centre covers all eight triangles.
    rig.selector->setOption(nl::kOptionBrushRadius, 200);
    rig.events->push(200, 150);
    EXPECT_EQ(rig.selected(), boxselRange(0, 8));
}

TEST(BoxSelectHandler, RegionClickAddsThePieceUnderThePointerWithTheWaitCursorMeanwhile)
{
    // Two strips of three quads, 6 x 2 units each, apart: a click's square
    // (20 pixels, about 3.6 units) holds only the quad under it.
    std::vector<osg::Vec3f> vertices;
    std::vector<unsigned> triangles;
    // The TriMesh is filled in the same order as the arrays of the drawn model, so vertex and
    // triangle numbers agree in both. Without that, the region found in one could not be compared
    // with indices of the other.
    auto mesh = std::make_shared<DIZ::TriMesh>();
    for (const float x0 : {-10.0f, 4.0f}) {
        const unsigned b = unsigned(vertices.size());
        for (const float y : {-1.0f, 1.0f}) {
            for (int c = 0; c < 4; ++c) {
                vertices.emplace_back(x0 + 2.0f * float(c), y, 0.0f);
                mesh->InsertVertex(DIZ::Vector3(x0 + 2.0 * c, y, 0.0), DIZ::Vector3(0, 0, 1));
            }
        }
        for (unsigned c = 0; c < 3; ++c) {
            // Each strip has its four lower vertices first, then the four upper ones, so b + c + 4
            // is right above b + c. For the second strip b is 8 and its first quad gives 8, 9, 13
            // and 8, 13, 12.
            const unsigned t[6] = {b + c, b + c + 1, b + c + 5, b + c, b + c + 5, b + c + 4};
            triangles.insert(triangles.end(), t, t + 6);
            mesh->InsertTriangle(int(t[0]), int(t[1]), int(t[2]));
            mesh->InsertTriangle(int(t[3]), int(t[4]), int(t[5]));
        }
    }
    BoxSelectRig rig(seltest::modelGeode(vertices, std::vector<osg::Vec3f>(16, osg::Vec3f(0, 0, 1)), triangles),
                     [mesh](BoxSelectRig& r) { r.triMesh = mesh; });
    rig.mode(5);
    // The middle of the leftmost quad, x from -10 to -8. The click's square reaches about 1.8
    // units to each side, to x = -7.2, and so does not hold the next quad, which ends at -6.
    // Triangles 2 to 5 can only come from following the connections.
    const osg::Vec2f left = rig.at({-9, 0, 0});
    rig.events->push(left.x(), left.y());
    // The cursor is checked between press and release, the only time it is set. The assertion also
    // guards the next line, which reads through this pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    rig.events->release(left.x(), left.y());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rig.selected(), boxselRange(0, 6));

    rig.click(rig.at({9, 0, 0}));
    EXPECT_EQ(rig.selected(), boxselRange(0, 12));
    // Each report carries the size of the whole selection, not of the piece just added: 6, then
    // 12.
    EXPECT_EQ(rig.view.counts, (std::vector<unsigned>{6, 12}));
    EXPECT_FALSE(rig.tool->isDrawing());

    // A selector that goes between press and release takes its cursor along.
    rig.events->push(left.x(), left.y());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // The events refer to the tool, so they go before the selector. The override cursor belongs to
    // the application and not to the selector, so it would stay after this test if the selector
    // did not take it back.
    rig.events.reset();
    rig.selector.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BoxSelectHandler, WheelIsSwallowedOnlyWhileAShapeIsDrawn)
{
    BoxSelectRig rig(boxselCloud());
    // The result of scroll says whether the tool handled the wheel; false leaves it to the camera.
    EXPECT_FALSE(rig.events->scroll());
    rig.events->push(100, 100);
    rig.events->drag(150, 150);
    EXPECT_TRUE(rig.events->scroll());
    rig.events->release(150, 150);
    EXPECT_FALSE(rig.events->scroll());

    rig.mode(3);
    rig.click({100, 100});
    // Unlike a rectangle, a polygon stays open between clicks, so the wheel is held although no
    // button is down.
    EXPECT_TRUE(rig.events->scroll());
    rig.click({200, 100});
    rig.events->keyUp(Ev::KEY_Return, 150, 200);
    EXPECT_FALSE(rig.events->scroll());

    // A polygon dropped by a mode change frees the wheel too.
    rig.click({100, 100});
    rig.mode(1);
    EXPECT_FALSE(rig.tool->isDrawing());
    EXPECT_FALSE(rig.events->scroll());

    // Mode 4 has no gesture: presses take nothing and leave the wheel free.
    rig.view.counts.clear();
    // Whatever the gestures above have selected is the reference here: mode 4 must neither add to
    // it nor clear it, and with the counts just emptied a single report would show.
    const Indices kept = rig.selected();
    rig.mode(4);
    rig.rectangle({1, 1}, {399, 299});
    rig.click({200, 150});
    EXPECT_FALSE(rig.tool->isDrawing());
    EXPECT_EQ(rig.selected(), kept);
    EXPECT_TRUE(rig.view.counts.empty());
    EXPECT_FALSE(rig.events->scroll());
}

TEST(BoxSelectHandler, PolygonRubberBandSnapsWithinEightPixelsOfTheFirstVertex)
{
    BoxSelectRig rig(boxselCloud());
    rig.mode(3);
    for (const osg::Vec2f p : {osg::Vec2f(100, 100), osg::Vec2f(200, 100), osg::Vec2f(200, 200)}) {
        rig.click(p);
    }
    osg::Camera* hud = rig.view.hud.get();
    // Finds the rubber band as the last child of the overlay camera. It is looked up again after
    // every move, so a tool that builds a new node each time is handled too; null means that
    // nothing is drawn.
    auto band = [hud]() -> osg::Geode* {
        return hud->getNumChildren() > 0 ? hud->getChild(hud->getNumChildren() - 1)->asGeode() : nullptr;
    };
    struct Row
    {
        osg::Vec2f pointer;
        bool snapped;
    };
    // The first two pointers lie just on either side of the 8 pixel limit. The third is 3 and 4
    // pixels away, a distance of 5, and covers an offset along both axes.
    for (const Row& row : {Row{{107.9f, 100}, true}, Row{{108.1f, 100}, false}, Row{{103, 104}, true}}) {
        SCOPED_TRACE(row.pointer.x());
        EXPECT_TRUE(rig.events->move(row.pointer.x(), row.pointer.y()));
        osg::Geode* geode = band();
        ASSERT_NE(geode, nullptr);
        // Line to the pointer, dashed closing line, and the circle when snapped.
        ASSERT_EQ(geode->getNumDrawables(), row.snapped ? 3u : 2u);
        const auto* toPointer = boxselVertices(*geode, 0);
        const osg::Vec3f end = row.snapped ? osg::Vec3f(100, 100, 0) : osg::Vec3f(row.pointer.x(), row.pointer.y(), 0);
        // When snapped, the line ends on the first vertex itself and not on the pointer, which
        // shows the user where the click will close the shape.
        EXPECT_EQ((*toPointer)[1], end);
        if (row.snapped) {
            const auto* circle = boxselVertices(*geode, 2);
            EXPECT_EQ(circle->size(), 25u);
            EXPECT_NEAR(((*circle)[0] - osg::Vec3f(100, 100, 0)).length(), 6.0f, 1e-3f);
        }
    }
    // Moving over the first vertex only previews the closing; the polygon stays open until a
    // click.
    EXPECT_TRUE(rig.tool->isDrawing());
}

// --- colours

TEST(BoxSelectHandler, ShownColoursGetRedEntriesAndComeBackExactly)
{
    std::vector<osg::Vec4f> own;
    // Every one of the 29 vertices gets a colour of its own, so a colour restored to the wrong
    // vertex would be noticed.
    for (int i = 0; i < 29; ++i) {
        own.emplace_back(0.01f * float(i), 0.5f, 1.0f - 0.01f * float(i), 1.0f);
    }
    BoxSelectRig rig(boxselCloud(own));
    osg::Geometry* geometry = boxselGeometry(rig.model.get());
    geometry->setUserValue("isShowColor", true);
    rig.drawOccluder();
    rig.rectangle(rig.grid(1, 1), rig.grid(3, 3));
    std::vector<osg::Vec4f> expected = own;
    for (int i : {6, 7, 11, 12}) {
        // The painted red has an alpha of -1, not 1, and the comparison is exact, so the alpha is
        // part of what the tool must write.
        expected[std::size_t(i)] = osg::Vec4f(1, 0, 0, -1);
    }
    EXPECT_EQ(boxselColours(rig.model.get()), expected);

    // The next gesture starts from the model's own colours.
    rig.rectangle(rig.grid(0, 0), rig.grid(1, 1));
    expected = own;
    // The second rectangle takes only point 0, because its upper right corner, point 6, is on an
    // excluded edge. The four points of the first gesture stay selected and stay red.
    for (int i : {0, 6, 7, 11, 12}) {
        expected[std::size_t(i)] = osg::Vec4f(1, 0, 0, -1);
    }
    EXPECT_EQ(boxselColours(rig.model.get()), expected);

    // Restoring the colours has to bring back the values and the per-vertex binding, since the
    // drawing depends on both.
    rig.tool->restoreModelColors();
    EXPECT_EQ(boxselColours(rig.model.get()), own);
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
}

TEST(BoxSelectHandler, HiddenColoursArePaintedOnTheLightColourAndSwitchedOffAgain)
{
    const osg::Vec4f light(0.3f, 0.4f, 0.5f, 1.0f);
    struct Row
    {
        const char* name;
        std::vector<osg::Vec4f> colours; // the model's own, or none
        osg::Array::Binding binding;
        bool shown; // "isShowColor"
    };
    const std::vector<Row> rows = {
        {"no colours", {}, osg::Array::BIND_OFF, false},
        {"one colour for the whole model", {{0.9f, 0.9f, 0.9f, 1.0f}}, osg::Array::BIND_OVERALL, false},
        // Shown, but not one colour per vertex: nothing to paint on.
        {"one colour shown", {{0.9f, 0.9f, 0.9f, 1.0f}}, osg::Array::BIND_OVERALL, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        osg::ref_ptr<osg::Geode> model = boxselCloud();
        osg::Geometry* geometry = boxselGeometry(model.get());
        if (!row.colours.empty()) {
            geometry->setColorArray(new osg::Vec4Array(row.colours.begin(), row.colours.end()),
                                    osg::Array::BIND_OVERALL);
        }
        geometry->setUserValue("isShowColor", row.shown);
        osg::StateSet* state = geometry->getOrCreateStateSet();
        // The uniforms are in place before the rig is made, so the tool finds them when it paints.
        // Both switches start off, which lets the checks tell who turned them on.
        state->addUniform(new osg::Uniform("lightColor", light));
        state->addUniform(new osg::Uniform("showVertexColor", false));
        state->addUniform(new osg::Uniform("hasColorNeedLight", false));
        auto flag = [state](const char* name) {
            bool on = false;
            state->getUniform(name)->get(on);
            return on;
        };

        BoxSelectRig rig(model);
        rig.selector->setSelection(nl::SelectionResult{{3, 4}, {}, nullptr, nullptr}, false);
        // Painting single vertices needs one entry for each of the 29, which neither a missing
        // array nor one overall colour offers. The expected array is therefore filled with the
        // light colour, and only the selected entries are red.
        std::vector<osg::Vec4f> expected(29, light);
        expected[3] = expected[4] = osg::Vec4f(1, 0, 0, -1);
        EXPECT_EQ(boxselColours(model.get()), expected);
        EXPECT_TRUE(flag("showVertexColor"));
        EXPECT_TRUE(flag("hasColorNeedLight"));

        rig.tool->restoreModelColors();
        EXPECT_EQ(boxselColours(model.get()), row.colours);
        // The binding is read through the array, so an array object has to be there after the
        // restore even in the row without colours, where it is empty and its binding is off.
        EXPECT_EQ(geometry->getColorArray()->getBinding(), row.binding);
        // A view that shows the model's own colours keeps its switches on.
        EXPECT_EQ(flag("showVertexColor"), row.shown);
        // In the third row the switches began as false and must end as true: the restore follows
        // "isShowColor", not the value a switch had before painting.
        EXPECT_EQ(flag("hasColorNeedLight"), row.shown);
    }
}

TEST(BoxSelectHandler, SetSelectionReplacesInvertsAndClears)
{
    std::vector<osg::Vec4f> own(29, osg::Vec4f(0.2f, 0.2f, 0.2f, 1.0f));
    BoxSelectRig rig(boxselCloud(own));
    boxselGeometry(rig.model.get())->setUserValue("isShowColor", true);
    // Goes through the selector's public interface, as the view's own code would, instead of
    // calling the tool.
    auto set = [&rig](const Indices& indices, bool invert) {
        nl::SelectionResult result;
        result.indices.insert(indices.begin(), indices.end());
        rig.selector->setSelection(result, invert);
    };
    auto reds = [&rig] {
        Indices out;
        const auto colours = boxselColours(rig.model.get());
        for (std::size_t i = 0; i < colours.size(); ++i) {
            if (colours[i] == osg::Vec4f(1, 0, 0, -1)) {
                out.insert(int(i));
            }
        }
        return out;
    };

    set({0, 1}, false);
    set({2}, false); // no red of the old selection stays
    EXPECT_EQ(rig.selected(), Indices{2});
    EXPECT_EQ(reds(), Indices{2});

    // The reports of the two selections above are dropped, so the list checked below starts with
    // the inversion.
    rig.view.counts.clear();
    set({0, 1, 2}, true); // 3 of 29 -> 26, reported once
    // The inversion is that of the set passed in, not of the current selection: the latter was
    // {2}, whose complement would have 28 members and not 26.
    EXPECT_EQ(rig.selected(), boxselRange(3, 29));
    EXPECT_EQ(rig.view.counts, std::vector<unsigned>{26});
    EXPECT_EQ(reds(), boxselRange(3, 29));

    set({}, true);
    // Inverting an empty set takes all 29 points, including 25 to 28. Facing, depth and the eye's
    // position limit the gestures, not a selection that is set directly.
    EXPECT_EQ(rig.selected(), boxselRange(0, 29));
    set({}, false);
    EXPECT_EQ(rig.selected(), Indices{});
    EXPECT_EQ(rig.view.counts, (std::vector<unsigned>{26, 29, 0}));
    EXPECT_EQ(boxselColours(rig.model.get()), own);

    nl::SelectionResult read;
    // The result starts with an index that cannot be in the model, so the check fails if reading
    // only adds to the set instead of replacing it.
    read.indices = {99};
    set({5, 7}, false);
    rig.selector->selection(read);
    EXPECT_EQ(read.indices, (std::set<std::uint32_t>{5, 7}));
    EXPECT_GE(rig.view.repaints, 5);
}

TEST(BoxSelectHandler, MeshPaintsTheCornersOfTrianglesNumberedOverEverySet)
{
    // The mesh with two primitive sets, where a triangle's number and its place in its own set
    // differ: triangle 6 is the third one of the second set, after the four of the first.
    osg::ref_ptr<osg::Geode> model = boxselMesh(true);
    std::vector<osg::Vec4f> own(9, osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    boxselGeometry(model.get())->setColorArray(new osg::Vec4Array(own.begin(), own.end()),
                                               osg::Array::BIND_PER_VERTEX);
    boxselGeometry(model.get())->setUserValue("isShowColor", true);
    BoxSelectRig rig(model);
    // Triangle 6 lies in the second set: corners 4, 5, 8.
    rig.selector->setSelection(nl::SelectionResult{{6}, {}, nullptr, nullptr}, false);
    std::vector<osg::Vec4f> expected = own;
    for (int v : {4, 5, 8}) {
        expected[std::size_t(v)] = osg::Vec4f(1, 0, 0, -1);
    }
    EXPECT_EQ(boxselColours(model.get()), expected);

    // Select-all and inversion count triangles over both sets.
    rig.selector->setSelection(nl::SelectionResult{{0, 6}, {}, nullptr, nullptr}, true);
    // Eight triangles less the two passed in leave six. Counting only the first set would have
    // ended the result at 3.
    EXPECT_EQ(rig.selected(), (Indices{1, 2, 3, 4, 5, 7}));
}

// --- the selector

TEST(ShapeSelector, OptionsAndWhichOfThemTakeTheFocus)
{
    BoxSelectRig rig(boxselCloud());
    nl::OptionValue radius = 0;
    rig.selector->option(nl::kOptionBrushRadius, radius);
    EXPECT_EQ(radius, nl::OptionValue(20));

    struct Row
    {
        nl::SelectorOption key;
        nl::OptionValue value;
        bool takesFocus;
    };
    for (const Row& row : {Row{nl::kOptionSelectThrough, true, true}, Row{nl::kOptionMode, 3, true},
                           Row{nl::kOptionBrushRadius, 35, false}}) {
        SCOPED_TRACE(int(row.key));
        // The counter is compared before and after the call, because making the selector or an
        // earlier row may have given the focus already.
        const int focus = rig.view.focusGiven;
        rig.selector->setOption(row.key, row.value);
        EXPECT_EQ(rig.view.focusGiven - focus, row.takesFocus ? 1 : 0);
        // The value read into has the same type as the row's value but a different content, false
        // or 0, so the comparison below passes only if the selector really wrote the option.
        nl::OptionValue read = std::holds_alternative<bool>(row.value) ? nl::OptionValue(false) : nl::OptionValue(0);
        rig.selector->option(row.key, read);
        EXPECT_EQ(read, row.value);
    }
    // The options must also have reached the tool, not just been stored and returned by the
    // selector.
    EXPECT_TRUE(rig.tool->selectThrough());
    EXPECT_EQ(rig.tool->selectMode(), 3);
    EXPECT_EQ(rig.tool->brushRadius(), 35);

    // An open polygon: the selector is not idle.
    rig.click({100, 100});
    EXPECT_FALSE(rig.selector->isIdle());
}

TEST(ShapeSelector, GoingRestoresSceneColoursHandlersAndToolMode)
{
    std::vector<osg::Vec4f> own(29, osg::Vec4f(0.1f, 0.6f, 0.2f, 1.0f));
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> model = boxselCloud(own);
    boxselGeometry(model.get())->setUserValue("isShowColor", true);
    view.modelGroup->addChild(model.get());
    // The table has a maker for the shape kind only. Asking for the click or mesh hole kind must
    // still remove the shape selector and undo its traces, although no maker for them was given.
    nl::SelectorHolder holder(&view, {{nl::kSelectorShape, nl::makeShapeSelector}});
    nl::SelectorParam param;
    param.modelNode = model;

    auto childNames = [&view] {
        std::vector<std::string> names;
        for (unsigned i = 0; i < view.modelGroup->getNumChildren(); ++i) {
            names.push_back(view.modelGroup->getChild(i)->getName());
        }
        return names;
    };
    const std::vector<std::string> before = childNames();
    // Each way out of the shape selector: cleared, or another kind asked for.
    for (const nl::SelectorType next : {nl::kSelectorNone, nl::kSelectorClick, nl::kSelectorMeshHole}) {
        SCOPED_TRACE(int(next));
        holder.setSelector(nl::kSelectorShape, param);
        ASSERT_EQ(holder.selectorType(), nl::kSelectorShape);
        EXPECT_TRUE(view.toolMode);
        EXPECT_EQ(view.viewer->getEventHandlers().size(), 1u);
        EXPECT_EQ(childNames().back(), "SelectBox");
        EXPECT_GE(view.depthRequests, 1);

        // The tool is looked up in every round, as each new shape selector brings its own. Neither
        // this pointer nor the event script may be used once the selector has been replaced
        // further down.
        auto* tool = dynamic_cast<DrawBoxSelectHandler*>(view.viewer->getEventHandlers().front().get());
        seltest::EventScript events(*tool, *view.viewer);
        holder.setSelection(nl::SelectionResult{{1, 2}, {}, nullptr, nullptr}, false);
        holder.setOption(nl::kOptionMode, 3);
        events.push(100, 100); // a polygon left open
        events.release(100, 100);
        // These two assertions make sure that there is something to undo: painted colours and an
        // open polygon on the overlay. Without them the checks after the change could pass on an
        // untouched scene.
        ASSERT_NE(boxselColours(model.get()), own);
        ASSERT_GT(view.hud->getNumChildren(), 0u);

        holder.setSelector(next, param);
        EXPECT_EQ(childNames(), before);
        EXPECT_EQ(boxselColours(model.get()), own);
        EXPECT_TRUE(view.viewer->getEventHandlers().empty());
        EXPECT_FALSE(view.toolMode);
        EXPECT_EQ(view.hud->getNumChildren(), 0u);
    }
}

TEST(BoxSelectHandler, GesturesKeepNodesTheViewAddedMeanwhile)
{
    BoxSelectRig rig(boxselCloud());
    osg::ref_ptr<osg::Geode> later = new osg::Geode;
    later->setName("later");
    // Added after the selector was made, so it is behind the "SelectBox" group. A gesture that put
    // back a list of children taken earlier would lose it.
    rig.view.modelGroup->addChild(later.get());
    rig.drawOccluder();
    rig.rectangle(rig.grid(1, 1), rig.grid(3, 3));
    ASSERT_EQ(rig.selected(), (Indices{6, 7, 11, 12}));
    EXPECT_TRUE(rig.view.modelGroup->containsNode(later.get()));
    // The model must also keep its place: being in the group is not enough if a gesture changes
    // the order of the children.
    EXPECT_EQ(rig.view.modelGroup->getChild(0), rig.model.get());
}

// The tool keeps the model group's children apart from the scene graph:
// through passes, restores and the selector's going, every model node keeps
// the model group as its one parent (the view reads getParent(0) and the
// first parental path for its matrices, picking and homing).
TEST(ShapeSelector, ModelNodesKeepTheModelGroupAsTheirOnlyParent)
{
    // Holding references keeps the nodes alive after the selector has gone, so the last check
    // reads valid nodes even if the group had dropped them.
    std::vector<osg::ref_ptr<osg::Node>> models;
    BoxSelectRig rig(boxselCloud(), [](BoxSelectRig& r) {
        r.view.modelGroup->addChild(seltest::modelGeode({{0, 0, 0}}, {}, {}, {}, "second").get());
    });
    // The two models (the selector's own "SelectBox" group follows them).
    for (unsigned i = 0; i < 2; ++i) {
        models.emplace_back(rig.view.modelGroup->getChild(i));
    }
    ASSERT_EQ(models.back()->getName(), "second");
    auto expectOneParent = [&] {
        for (const auto& node : models) {
            SCOPED_TRACE(node->getName());
            ASSERT_EQ(node->getNumParents(), 1u);
            EXPECT_EQ(node->getParent(0), rig.view.modelGroup.get());
            // A node has one path to the root for each way up through its parents, so a second
            // parent, or a second one further up, would show here as an extra path.
            EXPECT_EQ(node->getParentalNodePaths().size(), 1u);
        }
    };
    {
        SCOPED_TRACE("rectangle pass");
        rig.rectangle(rig.grid(1, 1), rig.grid(3, 3));
        ASSERT_FALSE(rig.selected().empty());
        expectOneParent();
    }
    {
        SCOPED_TRACE("brush step");
        rig.mode(6);
        rig.events->push(rig.grid(2, 2).x(), rig.grid(2, 2).y());
        rig.events->release(rig.grid(2, 2).x(), rig.grid(2, 2).y());
        expectOneParent();
    }
    {
        SCOPED_TRACE("selector gone");
        // The events refer to the tool and the tool goes with the selector, hence this order; the
        // pointer is cleared so that nothing uses it by mistake.
        rig.events.reset();
        rig.tool = nullptr;
        rig.selector.reset();
        expectOneParent();
    }
}

} // namespace
