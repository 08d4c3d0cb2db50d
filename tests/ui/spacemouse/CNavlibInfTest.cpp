/*
 * Drives the navigation layer through its static accessors, direct event injection and a simulated
 * daemon socket, and checks the camera, the triggered actions and the notices that result. The
 * fixture plugs a real container and two actions into the CNavlibInf singleton by way of lookup
 * callbacks; the tests flip the fixture's flags to make the view or the redo action disappear.
 * Accessor tests call the functions directly, while motion and button tests first enable
 * navigation and then feed events. Since the singleton outlives each fixture, its callbacks are
 * set before a test and removed after it. Matrices hold the camera's axes in their first three
 * rows and the eye's position in elements 12 to 14.
 */
#include "CNavlibInf.h"

#include "ASGLWidgetContainer.h"
#include "ContainerFixture.h"
#include "SimulatedSpnavDaemon.h"
#include "SpaceMouseNavigator.h"
#include "SpaceMouseSession.h"

#include "TestSupport.h"

#include <QAction>
#include <QByteArray>
#include <QTest>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace containertest;

namespace {

constexpr std::uint32_t kOk = navresult::kOk;
constexpr std::uint32_t kNotPermitted = navresult::kNotPermitted;

// Elements 12 to 14 of the matrix are the eye's position, so this is the length from the eye to p,
// whatever way the camera is turned.
double distance(const std::array<double, 16>& m, const std::array<double, 3>& p)
{
    return std::sqrt((m[12] - p[0]) * (m[12] - p[0]) + (m[13] - p[1]) * (m[13] - p[1])
                     + (m[14] - p[2]) * (m[14] - p[2]));
}

// The pivot in the camera's frame (x right, y up, z backwards).
std::array<double, 3> inCamera(const std::array<double, 16>& m, const std::array<double, 3>& p)
{
    // Moves the origin to the eye first; the loop then needs to deal with the rotation alone.
    const double d[3] = {p[0] - m[12], p[1] - m[13], p[2] - m[14]};
    std::array<double, 3> out{};
    for (int axis = 0; axis < 3; ++axis) {
        // Row `axis` of the matrix is one camera axis in world coordinates, so the dot product
        // gives the offset's share along it. This inverts the rotation without a matrix inverse
        // and holds as long as the rows are orthonormal.
        out[axis] = d[0] * m[4 * axis] + d[1] * m[4 * axis + 1] + d[2] * m[4 * axis + 2];
    }
    return out;
}

// The main view is a real container of the test's own; actions 201 and 202
// count their triggers.
class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texts matter beyond display: the export test expects them back as the command
        // labels.
        undo.setText(QStringLiteral("撤销"));
        redo.setText(QStringLiteral("重做"));
        QObject::connect(&undo, &QAction::triggered, [this] { ++triggered[201]; });
        QObject::connect(&redo, &QAction::triggered, [this] { ++triggered[202]; });
        // The lambda reads viewPresent on each call, so a test can take the view away midway
        // without installing a new lookup.
        CNavlibInf::setMainViewLookup([this] { return viewPresent ? &container : nullptr; });
        CNavlibInf::setActionLookup([this](int id) -> QAction* {
            // Id 201 resolves to undo at any time, 202 to redo only while redoPresent is set, and
            // other ids to null, which stands for an action that does not exist.
            return id == 201 ? &undo : id == 202 && redoPresent ? &redo : nullptr;
        });
        CNavlibInf::instance()->setNoticeHandler([this](const QString& text) { notices << text; });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a view
        // that was not exposed.
        ASSERT_TRUE(showExposed(container, QSize(400, 300)));
    }

    void TearDown() override
    {
        // Navigation is switched off before the callbacks go. The handler and the lookups capture
        // this fixture, so leaving them in the singleton would let a later call reach a destroyed
        // object.
        CNavlibInf::instance()->disableNavigation();
        CNavlibInf::instance()->setNoticeHandler(nullptr);
        CNavlibInf::instance()->setSourceFactory(nullptr);
        CNavlibInf::setMainViewLookup(nullptr);
        CNavlibInf::setActionLookup(nullptr);
    }

    // A box of points from (-10, -20, -30) to (50, 40, 30) in the model's
    // frame; the view shows it homed.
    void drawModel()
    {
        auto cloud = std::make_shared<DIZ::PointCloud>();
        cloud->Resize(8);
        for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of i choose the x, y and z side, which gives the eight corners once
            // each. For example, i = 5 (binary 101) is (50, -20, 30).
            cloud->SetPointCoord(i, DIZ::Vector3(i & 1 ? 50 : -10, i & 2 ? 40 : -20, i & 4 ? 30 : -30));
        }
        container.drawModel("m", model(cloud), false, true, QColor(200, 200, 200), QString());
        // Waits until the minimum x lies below the maximum x, so that home() has a box with some
        // extent to frame.
        ASSERT_TRUE(nltest::waitUntil([&] { return container.modelBoundingBox()[0] < container.modelBoundingBox()[3]; }));
        container.home();
        std::array<double, 16> before{}, now{};
        container.cameraMatrix(before);
        // The home lands once the view draws.
        for (int i = 0; i < 20; ++i) {
            container.requestRedraw();
            QTest::qWait(30);
            container.cameraMatrix(now);
            // Two equal readings in a row count as settled, but not before the fifth round (i = 4,
            // about 150 ms), because a camera that has not begun to move also reads the same
            // twice. The loop gives up after 20 rounds, about 600 ms.
            if (i > 3 && now == before) {
                break;
            }
            before = now;
        }
    }

    static std::uint32_t call(NavAccessor accessor, const char* property, NavValue& value)
    {
        return accessor(0, property, &value);
    }

    std::array<double, 16> camera() const
    {
        // Reads the container directly and not through an accessor, which gives the tests an
        // independent reference for what the accessors report or change.
        std::array<double, 16> m{};
        container.cameraMatrix(m);
        return m;
    }

    std::array<double, 3> pivot()
    {
        NavValue value;
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
        // After a failure the point is returned as it stands.
        EXPECT_EQ(CNavlibInf::GetPivotPosition(0, "pivot.position", &value), kOk);
        return value.point;
    }

    // Mutable so that camera(), which is const, can use the container as a non-const object.
    mutable ASGLWidgetContainer container;
    QAction undo;
    QAction redo;
    bool viewPresent = true;
    bool redoPresent = true;
    // Trigger counts by action id. Tests compare the whole map, and an entry with count 0 differs
    // from a missing one, so it is reset with clear() and not by zeroing the counts.
    std::map<int, int> triggered;
    QStringList notices;
};

TEST_F(NavigationTest, AccessorTableInOrder)
{
    // Rows are matched to the table by index, so adding, removing or moving a property in the
    // table needs the same change here.
    const struct
    {
        const char* property;
        bool read;
        bool write;
    } expected[] = {
        {"commands.activeCommand", false, true}, {"coordinateSystem", true, false}, {"views.front", true, false},
        {"view.affine", true, true},             {"view.extents", true, true},       {"view.frustum", true, true},
        {"view.perspective", true, false},       {"view.target", true, true},        {"pivot.position", true, true},
        {"pivot.user", true, false},             {"pivot.visible", true, true},      {"model.extents", true, false},
        {"selection.empty", true, false},        {"hit.lookfrom", false, true},      {"hit.direction", false, true},
        {"hit.aperture", false, true},           {"hit.lookat", true, false},
    };
    const std::vector<NavAccessorEntry> table = CNavlibInf::instance()->accessorTable();
    // Fatal, because the loop below uses one index for both arrays and would run past the shorter
    // one.
    ASSERT_EQ(table.size(), std::size(expected));
    ASSERT_EQ(static_cast<int>(table.size()), CNavlibInf::kPropertyCount);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].property);
        EXPECT_STREQ(table[i].property, expected[i].property);
        // A null function pointer marks a direction that the property does not offer.
        // commands.activeCommand, for instance, has a writer and no reader.
        EXPECT_EQ(table[i].read != nullptr, expected[i].read);
        EXPECT_EQ(table[i].write != nullptr, expected[i].write);
    }
}

// Result codes: the view's properties without a main view, the properties
// the application does not offer, and values of the wrong type.
TEST_F(NavigationTest, AccessorCodes)
{
    // Kept to show after the loop that the refused writes left the camera alone.
    const std::array<double, 16> start = camera();
    const struct
    {
        const char* what;
        NavAccessor accessor;
        int type; // the value's type as the caller passes it
        bool view;
        std::uint32_t code;
    } cases[] = {
        {"camera read, no view", &CNavlibInf::GetCameraMatrix, NavValue::Auto, false, kNotPermitted},
        {"camera write, no view", &CNavlibInf::SetCameraMatrix, NavValue::Matrix, false, kNotPermitted},
        {"perspective, no view", &CNavlibInf::GetIsViewPerspective, NavValue::Auto, false, kNotPermitted},
        {"extents, no view", &CNavlibInf::GetModelExtents, NavValue::Auto, false, kNotPermitted},
        {"pivot, no view", &CNavlibInf::GetPivotPosition, NavValue::Auto, false, kNotPermitted},
        {"camera read", &CNavlibInf::GetCameraMatrix, NavValue::Auto, true, kOk},
        {"target read", &CNavlibInf::GetCameraTarget, NavValue::Auto, true, navresult::kNoData},
        {"target write", &CNavlibInf::SetCameraTarget, NavValue::Point, true, navresult::kNotSupported},
        {"target write, a matrix", &CNavlibInf::SetCameraTarget, NavValue::Matrix, true, kNotPermitted},
        {"frustum read", &CNavlibInf::GetViewFrustum, NavValue::Auto, true, kNotPermitted},
        {"frustum write", &CNavlibInf::SetViewFrustum, NavValue::Frustum, true, navresult::kNotSupported},
        {"frustum write, a box", &CNavlibInf::SetViewFrustum, NavValue::Box, true, kNotPermitted},
        {"view extents read", &CNavlibInf::GetViewExtents, NavValue::Auto, true, kNotPermitted},
        {"view extents write", &CNavlibInf::SetViewExtents, NavValue::Box, true, kNotPermitted},
        {"pivot write", &CNavlibInf::SetPivotPosition, NavValue::Point, true, kNotPermitted},
        {"pivot visible write", &CNavlibInf::SetPivotVisible, NavValue::Bool, true, kNotPermitted},
        {"hit look-from", &CNavlibInf::SetHitLookFrom, NavValue::Point, true, kNotPermitted},
        {"hit direction", &CNavlibInf::SetHitDirection, NavValue::Vector, true, kNotPermitted},
        {"hit aperture", &CNavlibInf::SetHitAperture, NavValue::Auto, true, kNotPermitted},
        {"hit look-at", &CNavlibInf::GetHitLookAt, NavValue::Auto, true, kNotPermitted},
        {"camera write, a point", &CNavlibInf::SetCameraMatrix, NavValue::Point, true, kNotPermitted},
        {"command, a bool", &CNavlibInf::SetActiveCommand, NavValue::Bool, true, kNotPermitted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        viewPresent = c.view;
        NavValue value;
        value.type = c.type;
        // A doubled scale and a shift to (5, 5, 5) differ clearly from a camera pose, so a write
        // that slipped through would show in the comparison with the starting matrix.
        value.matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
        value.flag = true;
        // The call is then repeated with a null record, where the expected code changes to
        // kNotPermitted unless the row says kNoData. "camera read" thus goes from kOk to
        // kNotPermitted, while "target read" gives kNoData both times.
        EXPECT_EQ(c.accessor(0, "p", &value), c.code);
        // Without a value record nothing is answered.
        EXPECT_EQ(c.accessor(0, "p", nullptr), c.code == navresult::kNoData ? c.code : kNotPermitted);
    }
    // Makes the checks below independent of the view flag in the table's last row.
    viewPresent = true;
    // Nothing of it moved the view or ran a command.
    EXPECT_EQ(camera(), start);
    EXPECT_TRUE(triggered.empty());

    // The frustum read marks an unset value as a frustum.
    NavValue frustum;
    // The read is refused with kNotPermitted, as the table above expects, and still fills in the
    // type.
    CNavlibInf::GetViewFrustum(0, "view.frustum", &frustum);
    EXPECT_EQ(frustum.type, NavValue::Frustum);

    const struct
    {
        NavAccessor accessor;
        bool expected;
    } flags[] = {{&CNavlibInf::IsUserPivot, true},
                 {&CNavlibInf::GetPivotVisible, true},
                 {&CNavlibInf::GetIsSelectionEmpty, true},
                 {&CNavlibInf::GetIsViewPerspective, true}};
    for (const auto& f : flags) {
        NavValue value;
        EXPECT_EQ(f.accessor(0, "flag", &value), kOk);
        EXPECT_EQ(value.type, NavValue::Bool);
        EXPECT_EQ(value.flag, f.expected);
    }
    // Passing true selects the mode that is not perspective: the accessor must still answer kOk,
    // now with a false flag.
    container.setProjectionMode(true);
    NavValue perspective;
    EXPECT_EQ(CNavlibInf::GetIsViewPerspective(0, "view.perspective", &perspective), kOk);
    EXPECT_FALSE(perspective.flag);
    container.setProjectionMode(false);

    // The two constant matrices are inverses of each other. Read by rows, the front view has right
    // = +x, up = +z and backwards = -y, so it looks along +y in a world whose up axis is z.
    const struct
    {
        NavAccessor accessor;
        std::array<double, 16> matrix;
    } fixed[] = {{&CNavlibInf::GetCoordinateSystem, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
                 {&CNavlibInf::GetFrontView, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}}};
    for (const auto& f : fixed) {
        NavValue value;
        EXPECT_EQ(f.accessor(0, "matrix", &value), kOk);
        EXPECT_EQ(value.type, NavValue::Matrix);
        EXPECT_EQ(value.matrix, f.matrix);
    }
}

// Commands by their decimal id: the action of that id runs once; anything
// that names no action is refused and runs nothing.
TEST_F(NavigationTest, CommandsRunTheActionOfTheirId)
{
    // The rows fix how the text is parsed: leading space, a plus sign and trailing text are
    // accepted, while a negative id is refused. The last row is too large for a 64-bit integer and
    // must be refused, not wrapped or cut to some valid id.
    const struct
    {
        const char* text;
        int type;
        std::uint32_t code;
        int runs; // the action that runs, 0 none
    } cases[] = {
        {"201", NavValue::CString, kOk, 201},  {"202", NavValue::String, kOk, 202},
        {" +202 trailing", NavValue::CString, kOk, 202},
        {"", NavValue::CString, kNotPermitted, 0}, {"abc", NavValue::CString, kNotPermitted, 0},
        {"999", NavValue::CString, kNotPermitted, 0}, {"-201", NavValue::CString, kNotPermitted, 0},
        {"99999999999999999999201", NavValue::CString, kNotPermitted, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        triggered.clear();
        NavValue value;
        value.type = c.type;
        value.text = c.text;
        // The length of a CString counts the terminating zero and that of a String does not: "201"
        // as a CString has length 4, "202" as a String has 3, and the empty CString has 1.
        value.textLength = std::strlen(c.text) + (c.type == NavValue::CString ? 1 : 0);
        EXPECT_EQ(CNavlibInf::SetActiveCommand(0, "commands.activeCommand", &value), c.code);
        if (c.runs != 0) {
            // Comparing the whole map proves both that the action ran exactly once and that the
            // other one did not run.
            EXPECT_EQ(triggered, (std::map<int, int>{{c.runs, 1}}));
        } else {
            EXPECT_TRUE(triggered.empty());
        }
    }
    // The length bounds the text: "2019" cut to "20" names no action.
    NavValue cut;
    cut.type = NavValue::String;
    cut.text = "2019";
    cut.textLength = 2;
    triggered.clear();
    EXPECT_EQ(CNavlibInf::SetActiveCommand(0, "commands.activeCommand", &cut), kNotPermitted);
    EXPECT_TRUE(triggered.empty());
}

TEST_F(NavigationTest, ExportsRedoAndUndoWithTheirTexts)
{
    CNavlibInf::instance()->setSourceFactory(nullptr);
    ASSERT_TRUE(CNavlibInf::instance()->enableNavigation());
    EXPECT_EQ(CNavlibInf::instance()->profileName(), "NaloScan5");
    const NavCommandNode set = CNavlibInf::instance()->exportCommands();
    EXPECT_EQ(set.type, NavCommandNode::CommandSet);
    EXPECT_EQ(set.id, "Default");
    EXPECT_EQ(set.label, "Modeling");
    ASSERT_EQ(set.children.size(), 2u);
    // Redo comes before undo. The ids are the same decimal texts that SetActiveCommand accepts,
    // which ties an exported command back to its action.
    EXPECT_EQ(set.children[0].id, "202");
    EXPECT_EQ(set.children[0].label, "重做");
    EXPECT_EQ(set.children[1].id, "201");
    EXPECT_EQ(set.children[1].label, "撤销");
    for (const NavCommandNode& c : set.children) {
        EXPECT_EQ(c.type, NavCommandNode::Command);
        EXPECT_TRUE(c.description.empty());
    }
    const SpaceMouseNavigator* navigator = CNavlibInf::instance()->navigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->activeSet(), "Default");
    // Enabling navigation has already given the navigator the tree; the test makes no separate
    // call to hand it over.
    EXPECT_EQ(navigator->commandTree().children.size(), 2u);

    // An action the main window does not have is left out.
    redoPresent = false;
    // The export asks the action lookup anew, so the changed flag takes effect without enabling
    // navigation again, and undo moves up to index 0.
    const NavCommandNode without = CNavlibInf::instance()->exportCommands();
    ASSERT_EQ(without.children.size(), 1u);
    EXPECT_EQ(without.children[0].id, "201");
}

TEST_F(NavigationTest, EmptySceneHasTheEmptyBoxAndThePivotAtTheOrigin)
{
    NavValue box;
    EXPECT_EQ(CNavlibInf::GetModelExtents(0, "model.extents", &box), kOk);
    EXPECT_EQ(box.type, NavValue::Box);
    // The empty box is inverted, with each minimum at +FLT_MAX and each maximum at -FLT_MAX. A
    // double holds FLT_MAX exactly, so the comparison needs no tolerance.
    const double big = FLT_MAX;
    EXPECT_EQ(box.box, (std::array<double, 6>{big, big, big, -big, -big, -big}));
    EXPECT_EQ(pivot(), (std::array<double, 3>{0, 0, 0}));

    // With a model: its box (turned upright by the view), the pivot its centre.
    drawModel();
    EXPECT_EQ(CNavlibInf::GetModelExtents(0, "model.extents", &box), kOk);
    // The box holds the three minima first and then the three maxima. A model point (x, y, z)
    // shows at (x, -z, y), so the corner (50, 40, 30) lands at (50, -30, 40).
    EXPECT_NEAR(box.box[0], -10, 1e-4);
    EXPECT_NEAR(box.box[3], 50, 1e-4);
    EXPECT_NEAR(box.box[1], -30, 1e-4); // z of the model becomes -y
    EXPECT_NEAR(box.box[4], 30, 1e-4);
    EXPECT_NEAR(box.box[2], -20, 1e-4); // y becomes z
    EXPECT_NEAR(box.box[5], 40, 1e-4);
    const std::array<double, 3> centre = pivot();
    // The midpoint of each range: (-10 + 50) / 2 = 20, (-30 + 30) / 2 = 0 and (-20 + 40) / 2 = 10.
    EXPECT_NEAR(centre[0], 20, 1e-4);
    EXPECT_NEAR(centre[1], 0, 1e-4);
    EXPECT_NEAR(centre[2], 10, 1e-4);
}

TEST_F(NavigationTest, CameraReadAndWrittenBackLeavesTheView)
{
    drawModel();
    NavValue value;
    ASSERT_EQ(CNavlibInf::GetCameraMatrix(0, "view.affine", &value), kOk);
    ASSERT_EQ(value.type, NavValue::Matrix);
    const std::array<double, 16> before = value.matrix;
    EXPECT_EQ(before, camera());
    // The record goes back just as the read filled it. Its type must be Matrix by then, since the
    // writer refuses other types such as a point.
    ASSERT_EQ(CNavlibInf::SetCameraMatrix(0, "view.affine", &value), kOk);
    // Runs the event loop for a moment, so that a change which only lands with a later redraw
    // would also be seen.
    QTest::qWait(50);
    const std::array<double, 16> after = camera();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(after[i], before[i], 1e-9) << i;
    }
}

// A turn of the cap about its vertical axis circles the camera about the
// world's up axis through the model's centre: the centre stays where it
// shows, at the same distance; the view has turned.
TEST_F(NavigationTest, TurnCirclesTheModelCentre)
{
    drawModel();
    ASSERT_TRUE(CNavlibInf::instance()->enableNavigation());
    // The centre and the camera are taken before the events, as the reference for everything
    // compared below.
    const std::array<double, 3> centre = pivot();
    const std::array<double, 16> before = camera();
    const std::array<double, 3> seenBefore = inCamera(before, centre);

    // The events go straight to the handler with a period of 50 ms each, so the turn depends on 2
    // x 50 ms = 0.1 s of stated time and not on how fast the test runs. The camera is read right
    // afterwards, so the motion has to be applied before handleEvents returns.
    CNavlibInf::instance()->handleEvents({SpaceMouseEvent::motion({0, 0, 0}, {0, 350, 0}, 50),
                                          SpaceMouseEvent::motion({0, 0, 0}, {0, 350, 0}, 50)});
    const std::array<double, 16> after = camera();
    const std::array<double, 3> seenAfter = inCamera(after, centre);
    for (int i = 0; i < 3; ++i) {
        // The tolerance grows with the viewing distance, which keeps the check equally strict for
        // a model of another size.
        EXPECT_NEAR(seenAfter[i], seenBefore[i], 1e-6 * distance(before, centre)) << i;
    }
    EXPECT_NEAR(distance(after, centre), distance(before, centre), 1e-6 * distance(before, centre));
    EXPECT_NEAR(after[14], before[14], 1e-6 * distance(before, centre)); // the eye's height stays
    // Round the up axis by 12 degrees (120 a second for 0.1 s), the other way
    // than the model.
    const double a0 = std::atan2(before[13] - centre[1], before[12] - centre[0]);
    const double a1 = std::atan2(after[13] - centre[1], after[12] - centre[0]);
    // remainder() brings the difference into -pi to pi, in case the turn crosses the jump of
    // atan2. From -3.1 to 2.9737 the raw difference is 6.0737, which becomes about -0.2095. The
    // negative sign means clockwise seen from above.
    EXPECT_NEAR(std::remainder(a1 - a0, 2 * M_PI), -0.2094395102393195, 1e-6);
}

// Buttons 0 and 1 of the device run Undo and Redo.
TEST_F(NavigationTest, DeviceButtonsRunUndoAndRedo)
{
    ASSERT_TRUE(CNavlibInf::instance()->enableNavigation());
    const struct
    {
        int button;
        bool press;
        std::map<int, int> runs;
    } cases[] = {{0, true, {{201, 1}}}, {0, false, {}}, {1, true, {{202, 1}}}, {1, false, {}}, {2, true, {}}};
    // Each event is judged alone: a press runs its action once, the release runs nothing, and
    // button 2 has no action.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        triggered.clear();
        CNavlibInf::instance()->handleEvents({SpaceMouseEvent::buttonEvent(c.button, c.press)});
        EXPECT_EQ(triggered, c.runs);
    }
}

// The whole layer against a simulated daemon: motion moves the view; the
// daemon gone, the camera stays and one notice shows; back, motion works;
// the device gone from the daemon gives the notice once as well.
TEST_F(NavigationTest, DaemonLostAndBack)
{
    nltest::TempDir dir;
    const std::string socket = dir.fileStd("spnav.sock");
    const QByteArray old = qgetenv("SPNAV_SOCKET");
    // Has to be set before navigation is enabled, so that the session looks for its daemon at the
    // test's own socket. The previous value is kept for the end of the test.
    qputenv("SPNAV_SOCKET", QByteArray::fromStdString(socket));
    drawModel();

    // No daemon: nothing shows.
    ASSERT_TRUE(CNavlibInf::instance()->enableNavigation());
    SpaceMouseSession* session = CNavlibInf::instance()->session();
    ASSERT_NE(session, nullptr);
    // A short retry interval lets the session find the daemon within the test's waits, both at the
    // first start and after the restart.
    session->setRetryInterval(100);
    // The condition is never true, so this is a plain wait of 250 ms, long enough for a retry or
    // two to fail without a notice.
    nltest::waitUntil([] { return false; }, 250);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(session->isConnected());

    spnavsim::SimulatedSpnavDaemon daemon(socket);
    ASSERT_TRUE(daemon.start());
    // Both ends must agree on the connection before motion is sent; otherwise the daemon might
    // have no client to send it to.
    ASSERT_TRUE(nltest::waitUntil([&] { return session->isConnected() && daemon.hasClient(); }));
    std::array<double, 16> before = camera();
    ASSERT_TRUE(daemon.motion({0, 0, 0}, {0, 200, 0}, 20));
    ASSERT_TRUE(nltest::waitUntil([&] { return camera() != before; }));

    const std::array<double, 16> stopped = camera();
    daemon.stop();
    ASSERT_TRUE(nltest::waitUntil([&] { return !notices.isEmpty(); }));
    // Leaves time for about three more failed retries, which must not add a second notice.
    nltest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(notices, QStringList{CNavlibInf::lostNotice()});
    EXPECT_EQ(camera(), stopped);

    ASSERT_TRUE(daemon.start());
    // The same session object reconnects by its own retries; navigation is not enabled a second
    // time.
    ASSERT_TRUE(nltest::waitUntil([&] { return session->isConnected() && daemon.hasClient(); }));
    ASSERT_TRUE(daemon.motion({0, 0, 0}, {0, 200, 0}, 20));
    ASSERT_TRUE(nltest::waitUntil([&] { return camera() != stopped; }));

    // Drops the notice about the lost daemon, so that the count at the end covers the lost device
    // alone.
    notices.clear();
    ASSERT_TRUE(daemon.device(false));
    // Sent twice on purpose: the repeated message must not bring a second notice.
    ASSERT_TRUE(daemon.device(false));
    ASSERT_TRUE(nltest::waitUntil([&] { return !notices.isEmpty(); }));
    ASSERT_TRUE(daemon.device(true));
    ASSERT_TRUE(daemon.button(0, true));
    // The button is sent last over the same ordered connection, so once undo has run, both device
    // messages before it have been handled and the number of notices is final.
    ASSERT_TRUE(nltest::waitUntil([&] { return triggered[201] == 1; }));
    EXPECT_EQ(notices.size(), 1);

    CNavlibInf::instance()->disableNavigation();
    // Disabling ends the session, so the local session pointer must not be used from here on.
    EXPECT_EQ(CNavlibInf::instance()->session(), nullptr);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() restores each case as it was.
    if (old.isNull()) {
        qunsetenv("SPNAV_SOCKET");
    } else {
        qputenv("SPNAV_SOCKET", old);
    }
}

} // namespace
