// Rules of the calibration engine's frame pose check and dimension check,
// run as tables without images or library.

#include "CalibrationStateRules.h"
#include "FrameCheckResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace calibstate_rulestest {

using nl::FrameCheckResult;
using namespace nl::calibrules;

FrameCheckResult::Vector3 pt(double x, double y, double z = 0.0)
{
    return {x, y, z};
}

// A board well inside a 1600 x 1200 frame and inside the mark region below.
std::vector<FrameCheckResult::Vector3> boardAt(double x0, double y0, double x1, double y1)
{
    // Points 0 to 4 are top left, top right, bottom left, bottom right and centre, so the two
    // extreme corners alone set the bounding box. Five points is also the least that
    // applyRollFromPoints accepts. Point 0 lies left of point 1, which the turn test for board
    // code 3 would report as code 7.
    return {pt(x0, y0), pt(x1, y0), pt(x0, y1), pt(x1, y1), pt((x0 + x1) / 2, (y0 + y1) / 2)};
}

// The mark array is left, top, width, height, not two corners: {200, 150, 1200, 900} covers x 200
// to 1400 and y 150 to 1050.
PoseTarget target(int height, int angleLR, int angleFB, std::array<int, 4> mark)
{
    PoseTarget t;
    t.height = height;
    t.angleLR = angleLR;
    t.angleFB = angleFB;
    t.markLeft = mark;
    return t;
}

// The defaults keep the tests independent of each other: kind 3 leaves the angle and distance
// tests on, board code 0 leaves the turn test off, and rotation 0 leaves the region bits as they
// are.
PoseContext context(int deviceType = 16, int width = 1600, int height = 1200, int rotation = 0, int kind = 3,
                    int boardCode = 0)
{
    PoseContext c;
    c.deviceType = deviceType;
    c.width = width;
    c.height = height;
    c.imageRotation = rotation;
    c.kind = kind;
    c.boardCode = boardCode;
    return c;
}


TEST(CalibrationStateRules, boardCodeKeepsKnownTypesAndOverride)
{
    struct Case { int type; int override_; int code; };
    // Types 9, 13, 0 and -1 fall back to 0 when there is no override. Override 13 wins over a
    // known type (4) and over unknown ones (9, 99), while override 12 has no effect on type 4.
    const Case cases[] = {
        {1, 0, 1}, {8, 0, 8}, {9, 0, 0}, {10, 0, 10}, {12, 0, 12}, {13, 0, 0}, {0, 0, 0}, {-1, 0, 0},
        {4, 13, 13}, {9, 13, 13}, {99, 13, 13}, {4, 12, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boardCodeFromTargetType(c.type, c.override_), c.code) << c.type << " " << c.override_;
    }
}

TEST(CalibrationStateRules, directionAngleQuadrants)
{
    struct Case { double x1, y1, x2, y2, angle; };
    // Angles run over the full circle from 0 up to 360, so the signs of both differences matter,
    // not just their ratio. Coincident points must give 90 rather than a division by zero. The
    // last row has dx of about 1.732 and dy 1, hence 30 degrees.
    const Case cases[] = {
        {0, 0, 10, 0, 0},      {0, 0, 10, 10, 45},    {0, 0, 0, 10, 90},   {0, 0, -10, 10, 135},
        {0, 0, -10, 0, 180},   {0, 0, -10, -10, 225}, {0, 0, 0, -10, 270}, {0, 0, 10, -10, 315},
        {5, 5, 5, 5, 90},      {1, 2, 1 + std::sqrt(3.0), 3, 30},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(directionAngle(c.x1, c.y1, c.x2, c.y2), c.angle, 1e-9)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST(CalibrationStateRules, angleWindows)
{
    struct Case { int target, min, max; float low, high; };
    // The min tolerance widens the window away from zero and the max tolerance towards zero.
    // Target -20 with 5 and 8 gives -20 - 5 = -25 and -20 + 8 = -12; target 20 gives 20 - 8 = 12
    // and 20 + 5 = 25. Target 0 has no such side, so it takes plus and minus the integer half of
    // the sum: 10 and 5 give 15 / 2 = 7.
    const Case cases[] = {
        {-20, 10, 10, -30, -10}, {20, 10, 10, 10, 30}, {0, 10, 5, -7, 7}, {0, 10, 10, -10, 10},
        {-20, 5, 8, -25, -12},   {20, 5, 8, 12, 25},   {0, 3, 4, -3, 3},
    };
    for (const auto& c : cases) {
        const AngleWindow w = angleWindow(c.target, c.min, c.max);
        EXPECT_EQ(w.low, c.low) << c.target << " " << c.min << " " << c.max;
        EXPECT_EQ(w.high, c.high) << c.target << " " << c.min << " " << c.max;
    }
}

TEST(CalibrationStateRules, tiltAnglesFromNormal)
{
    FrameCheckResult r;
    // With z at 1 the other components are plain negated tangents: x is about -0.364 and must read
    // back as LR 20, y is about 0.176 and must read back as FB -10. The differing signs and sizes
    // would expose swapped axes or a lost minus.
    r.tiltVector = {-std::tan(20.0 / kRadToDeg), -std::tan(-10.0 / kRadToDeg), 1.0};
    computeTiltAngles(r);
    EXPECT_NEAR(r.angleLR, 20.0f, 1e-4);
    EXPECT_NEAR(r.angleFB, -10.0f, 1e-4);
    // Roll depends on x and y alone: atan(0.364 / 0.176) is about 64.2 degrees. A y of zero would
    // make this quotient infinite or undefined, so the test vector keeps y away from it.
    EXPECT_NEAR(r.angleRoll, std::atan(-r.tiltVector[0] / r.tiltVector[1]) * kRadToDeg, 1e-4);
}

TEST(CalibrationStateRules, searchGeometryByDeviceType)
{
    // Each case needs a fresh record because the geometry functions change it in place. All values
    // differ, so a swap can be told from a sign change, and the z values 7 and 8 show that depth
    // is carried through untouched.
    auto make = [] {
        FrameCheckResult r;
        r.angleFB = 5.0f;
        r.angleLR = -12.0f;
        r.angleRoll = 3.0f;
        r.points = {pt(100, 200, 7)};
        r.secondPoints = {pt(110, 220, 8)};
        return r;
    };
    // Type 16: signs flip, points mirrored in both axes, second points kept.
    FrameCheckResult r16 = make();
    // A half turn of the image: x becomes 1600 - 100 = 1500 and y becomes 1200 - 200 = 1000.
    applySearchGeometry(16, 1600, 1200, r16);
    EXPECT_EQ(r16.angleFB, -5.0f);
    EXPECT_EQ(r16.angleLR, 12.0f);
    EXPECT_EQ(r16.angleRoll, -3.0f);
    EXPECT_EQ(r16.points[0], pt(1500, 1000, 7));
    EXPECT_EQ(r16.secondPoints[0], pt(110, 220, 8));

    // Types 4 and 8: angles swapped (LR = -old FB), both lists turned to (H - y, x).
    for (int type : {4, 8}) {
        FrameCheckResult r = make();
        // This is a quarter turn, so the new x runs over the image height and the new y over its
        // width: (100, 200) becomes (1200 - 200, 100). comparePose swaps its extents for these
        // types to match.
        applySearchGeometry(type, 1600, 1200, r);
        EXPECT_EQ(r.angleFB, -12.0f) << type;
        EXPECT_EQ(r.angleLR, -5.0f) << type;
        EXPECT_EQ(r.angleRoll, 3.0f) << type;
        EXPECT_EQ(r.points[0], pt(1000, 100, 7)) << type;
        EXPECT_EQ(r.secondPoints[0], pt(980, 110, 8)) << type;
    }
    // Any other type: untouched.
    for (int type : {0, 11, 13, 15}) {
        // Type 13 is in this list because applySearchGeometry leaves it alone; its turn is done by
        // the two separate functions tested below.
        FrameCheckResult r = make();
        applySearchGeometry(type, 1600, 1200, r);
        EXPECT_EQ(r.angleFB, 5.0f) << type;
        EXPECT_EQ(r.points[0], pt(100, 200, 7)) << type;
    }

    // Type 13: FB = -LR, LR = old FB; points (y, W - x) in both lists.
    FrameCheckResult r13 = make();
    // Both old angles must be read before either is written. From FB 5 and LR -12 the result is FB
    // 12 and LR 5; writing FB first and then copying it would give LR 12.
    swapAnglesForType13(r13);
    EXPECT_EQ(r13.angleFB, 12.0f);
    EXPECT_EQ(r13.angleLR, 5.0f);
    // Only the image width is needed for this turn: (100, 200) becomes (200, 1600 - 100), and the
    // second list follows with (220, 1600 - 110).
    turnPointsForType13(1600, r13);
    EXPECT_EQ(r13.points[0], pt(200, 1500, 7));
    EXPECT_EQ(r13.secondPoints[0], pt(220, 1490, 8));
}

TEST(CalibrationStateRules, rollFromPointsOnlyForCircleBoardsWithFivePoints)
{
    FrameCheckResult r;
    r.angleRoll = 1.0f;
    // Point 0 at (10.9, 10.9) and point 2 at (-9.9, 30.7): truncated to
    // (10, 10) and (-9, 30): dx -19, dy 20.
    r.points = {pt(10.9, 10.9), pt(0, 0), pt(-9.9, 30.7), pt(0, 0), pt(0, 0)};
    // The direction from point 0 to point 2 lies in the second quadrant, so the angle is 180 -
    // 46.5, about 133.5 degrees. Without the truncation dx would be -20.8 and dy 19.8, giving
    // about 136.4, far outside the tolerance below.
    const double expected = 180.0 - std::atan(20.0 / 19.0) * kRadToDeg;

    FrameCheckResult other = r;
    applyRollFromPoints(3, other);
    EXPECT_EQ(other.angleRoll, 1.0f);
    FrameCheckResult few = r;
    // Points 0 and 2 are still present with four points, yet the roll must stay at its earlier
    // value: the count decides, not whether the two points used exist.
    few.points.pop_back();
    applyRollFromPoints(4, few);
    EXPECT_EQ(few.angleRoll, 1.0f);
    for (int code : {4, 13}) {
        FrameCheckResult c = r;
        applyRollFromPoints(code, c);
        EXPECT_NEAR(c.angleRoll, expected, 1e-4) << code;
    }
}

TEST(CalibrationStateRules, poseTestsInOrder)
{
    // Step at 300 mm, LR -20, FB 0; thresholds angle 10/10, distance 10.
    const PoseTarget t = target(300, -20, 0, {200, 150, 1200, 900});
    // These thresholds give windows of [-30, -10] for LR, [-10, 10] for FB and [290, 310] for
    // distance, with the bounds included.
    const PoseThresholds th{10, 10, 10, 10};
    struct Case { float lr, fb, distance; int code; };
    // The first failing test sets the code, in the order FB, LR, distance. NaN must land on the
    // low-side codes, 1 for distance and 3 for LR; rewriting a low test as "value < low" would let
    // NaN slip past it.
    const Case cases[] = {
        {-20, 0, 300, 0},
        {-30, 0, 300, 0},       // bound passes
        {-10, 0, 300, 0},
        {-35, 0, 300, 3},       // below [-30, -10]
        {-5, 0, 300, 4},        // above
        {-20, 10, 300, 0},
        {-20, 10.5f, 300, 6},
        {-20, -11, 300, 5},
        {-20, -11, 500, 5},     // FB decides before distance
        {-35, 20, 300, 6},      // FB decides before LR
        {-20, 0, 310, 0},
        {-20, 0, 311, 2},
        {-20, 0, 289, 1},
        {-20, 0, std::nanf(""), 1},
        {std::nanf(""), 0, 300, 3},
    };
    for (const auto& c : cases) {
        FrameCheckResult r;
        r.reconSuccess = true;
        r.angleLR = c.lr;
        r.angleFB = c.fb;
        r.distance = c.distance;
        // The box stays clear of the image edges and of the mark region, so no position bit can
        // hide the code under test.
        r.points = boardAt(400, 300, 1200, 900);
        const bool pass = comparePose(t, th, context(), r);
        EXPECT_EQ(pass, c.code == 0) << c.lr << " " << c.fb << " " << c.distance;
        EXPECT_EQ(r.code, c.code) << c.lr << " " << c.fb << " " << c.distance;
    }

    // Kind 2, or no reconstruction: angles and distance are not tested.
    for (int kind : {2, 3}) {
        FrameCheckResult r;
        // Each pass switches off just one condition: kind 2 has a reconstruction, kind 3 has none.
        // Either is enough to skip the tests that LR 80 and distance 900 would otherwise fail.
        r.reconSuccess = kind == 3 ? false : true;
        r.angleLR = 80.0f;
        r.distance = 900.0f;
        r.points = boardAt(400, 300, 1200, 900);
        EXPECT_TRUE(comparePose(t, th, context(16, 1600, 1200, 0, kind), r)) << kind;
        EXPECT_EQ(r.code, 0);
    }
}

TEST(CalibrationStateRules, boardTurnedOnlyForBoardCode3)
{
    const PoseTarget t = target(300, 0, 0, {200, 150, 1200, 900});
    const PoseThresholds th;
    // The turn passes while v stays within -45 to 45. For (-10, -1) the direction is about 185.7,
    // and 185.7 + 45 - 360 is about -129.3, so the code is 7.
    struct Case { double dx, dy; int boardCode; int code; };
    // Direction from point 1 to point 0; v = direction + 45 folded to (-180, 180].
    const Case cases[] = {
        {-10, 0, 3, 7},   // 180 + 45 -> -135
        {10, 0, 3, 0},    // 0 + 45 = 45: bound passes
        {10, 10, 3, 7},   // 90
        {10, -10, 3, 0},  // 315 + 45 - 360 = 0
        {0, -10, 3, 0},   // 270 + 45 - 360 = -45
        {-10, -1, 3, 7},
        {-10, 0, 4, 0},   // other boards: no turn test
    };
    for (const auto& c : cases) {
        FrameCheckResult r;
        r.reconSuccess = true;
        r.distance = 300.0f;
        r.points = boardAt(400, 300, 1200, 900);
        // Point 1 becomes a fixed pivot and point 0 is placed around it. Both stay inside the box
        // of the remaining corners, so the edge and region tests see the same extents in every
        // case.
        r.points[1] = pt(800, 600);
        r.points[0] = pt(800 + c.dx, 600 + c.dy);
        comparePose(t, th, context(16, 1600, 1200, 0, 3, c.boardCode), r);
        EXPECT_EQ(r.code, c.code) << c.dx << "," << c.dy << " board " << c.boardCode;
    }
}

TEST(CalibrationStateRules, edgeAndMarkBits)
{
    const PoseThresholds th{10, 10, 10, 10};
    // Mark region left 200, top 150, 1200 x 900, margin 10: x in [190, 1410], y in [140, 1060].
    const PoseTarget t = target(300, 0, 0, {200, 150, 1200, 900});
    // At rotation -90 the region bits move with the image: left 1 becomes 8, right 2 becomes 4,
    // above 4 becomes 1 and below 8 becomes 2. Rotation 90 gets no such mapping. In the last row
    // 189.9 is cut to 189, below the bound of 190, so it fails where rounding would pass.
    struct Case { const char* what; std::vector<FrameCheckResult::Vector3> points; int rotation; int deviceType; int hints; };
    const Case cases[] = {
        {"inside", boardAt(400, 300, 1200, 900), 0, 16, 0},
        {"bounds of the region pass", boardAt(190, 140, 1410, 1060), 0, 16, 0},
        {"left of region", boardAt(189, 300, 1200, 900), 0, 16, 1},
        {"right of region", boardAt(400, 300, 1411, 900), 0, 16, 2},
        {"above region", boardAt(400, 139, 1200, 900), 0, 16, 4},
        {"below region", boardAt(400, 300, 1200, 1061), 0, 16, 8},
        {"rotated: left of region", boardAt(189, 300, 1200, 900), -90, 16, 8},
        {"rotated: right of region", boardAt(400, 300, 1411, 900), -90, 16, 4},
        {"rotated: above region", boardAt(400, 139, 1200, 900), -90, 16, 1},
        {"rotated: below region", boardAt(400, 300, 1200, 1061), -90, 16, 2},
        {"other rotation", boardAt(189, 300, 1200, 900), 90, 16, 1},
        {"no points: the empty box passes", {}, 0, 16, 0},
        {"truncation", boardAt(189.9, 300, 1200, 900), 0, 16, 1},
    };
    for (const auto& c : cases) {
        // Without a reconstruction in the record comparePose skips the angle and distance tests,
        // so the box bits alone decide the verdict and code 9.
        FrameCheckResult r;
        r.points = c.points;
        const bool pass = comparePose(t, th, context(c.deviceType, 1600, 1200, c.rotation), r);
        EXPECT_EQ(r.positionHints, c.hints) << c.what;
        EXPECT_EQ(pass, c.hints == 0) << c.what;
        EXPECT_EQ(r.code, c.hints == 0 ? 0 : 9) << c.what;
    }

    // A point at x 30 is within the edge margin: bit 1 even when the
    // region holds it; the edge bits keep their meaning at -90.
    const PoseTarget wide = target(300, 0, 0, {0, 0, 1600, 1200});
    // The edge margin is 40 pixels with its bounds included: x from 40 to 1560 and y from 40 to
    // 1160 pass, while 39, 1561 and 1161 fail. The wide region plus its margin reaches past the
    // image on all sides, so it adds no bits of its own.
    struct EdgeCase { std::vector<FrameCheckResult::Vector3> points; int rotation; int hints; };
    const EdgeCase edges[] = {
        {boardAt(30, 300, 1200, 900), 0, 1},
        {boardAt(30, 300, 1200, 900), -90, 1},
        {boardAt(40, 40, 1560, 1160), 0, 0},
        {boardAt(400, 39, 1200, 900), 0, 4},
        {boardAt(400, 300, 1561, 900), 0, 2},
        {boardAt(400, 300, 1200, 1161), -90, 8},
    };
    for (const auto& e : edges) {
        FrameCheckResult r;
        r.points = e.points;
        comparePose(wide, th, context(16, 1600, 1200, e.rotation), r);
        EXPECT_EQ(r.positionHints, e.hints) << e.points[0][0] << "," << e.points[0][1] << " rot " << e.rotation;
    }

    // Devices 4, 8, 11 swap the extents and widen the region's low side.
    FrameCheckResult turned;
    turned.points = boardAt(100, 100, 1150, 1500);
    // The low bound is normally 300 - 10 = 290 and here drops by a further 200 to 90, so the
    // corner at 100 passes. The high bound stays 300 + 200 + 10 = 510, which 1150 and 1500 both
    // exceed, giving bits 2 and 8.
    const PoseTarget t4 = target(300, 0, 0, {300, 300, 200, 200});
    // extentX 1200, extentY 1600; region x [90, 510], y [90, 510] low side widened.
    comparePose(t4, th, context(11, 1600, 1200), turned);
    EXPECT_EQ(turned.positionHints, 2 | 8);
    FrameCheckResult plain;
    plain.points = turned.points;
    // The same points on a device that is not turned keep the low bound of 290, so 100 also fails
    // on the left and above, and all four bits are set.
    comparePose(t4, th, context(16, 1600, 1200), plain);
    EXPECT_EQ(plain.positionHints, 1 | 4 | 2 | 8);
}

TEST(CalibrationStateRules, scaleHalfKeepsFullSizeForBoxTests)
{
    // Points of a halved 800 x 600 image compared against the 1600 x 1200
    // extents: a point at x 790 is not near the right edge.
    const PoseTarget t = target(300, 0, 0, {0, 0, 1600, 1200});
    FrameCheckResult r;
    // If the extents were halved too, the edge limits would be 760 and 560, and both 790 and 590
    // would be flagged.
    r.points = boardAt(100, 100, 790, 590);
    EXPECT_TRUE(comparePose(t, PoseThresholds{}, context(10, 1600, 1200), r));
    EXPECT_EQ(r.positionHints, 0);
}

TEST(CalibrationStateRules, dimensionPairWalk)
{
    // k is the index in ids of the pair's first member, not an id, and -1 means no pair. A pair
    // needs consecutive ids, and on the 5 by 5 board the accepted ones all lie off its outer ring:
    // 5 starts a row and 9 ends one, so 5, 6 and 8, 9 are passed over. For {3, 4, 6, 7} the walk
    // skips the first-row pair, then the gap from 4 to 6, and stops at index 2.
    struct Case { const char* what; std::vector<int> ids; std::size_t points; int rows, cols; int k; };
    const Case cases[] = {
        {"6 and 7 qualify", {6, 7}, 2, 5, 5, 0},
        {"5 and 6: 5 divisible", {5, 6, 7, 8}, 4, 5, 5, 1},
        {"3 and 4 skipped (first row)", {3, 4, 6, 7}, 4, 5, 5, 2},
        {"8 and 9: 8 + 1 divisible", {8, 9, 11, 12}, 4, 5, 5, 2},
        {"gap in ids", {6, 8, 11, 12}, 4, 5, 5, 2},
        {"pair at 19 ends the search", {19, 20, 21, 22}, 4, 5, 5, -1},
        {"18 and 19: 19 + 1 divisible", {18, 19}, 2, 5, 5, -1},
        {"pair at 16 before 19", {16, 17, 19, 20}, 4, 5, 5, 0},
        {"points shorter than ids", {5, 6, 7}, 2, 5, 5, -1},
        {"ids shorter than points", {6}, 5, 5, 5, -1},
        {"no pair", {0, 1, 2, 3}, 4, 5, 5, -1},
        {"rowCnt 0", {6, 7}, 2, 0, 5, -1},
        {"board 16 x 9", {0, 17, 18}, 3, 16, 9, 1},
    };
    for (const auto& c : cases) {
        // The shorter of the two lists bounds the walk: ids {5, 6, 7} hold the pair 6, 7 at index
        // 1, but with two points its second member has no point.
        EXPECT_EQ(findDimensionPair(c.ids, c.points, c.rows, c.cols), c.k) << c.what;
    }
}

TEST(FrameCheckResult, zeroRecordAndMetaType)
{
    const FrameCheckResult r;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_TRUE(r.points.empty());
    EXPECT_EQ(r.positionHints, 0);
    nl::registerFrameCheckResultMetaType();
    // Registration is repeated on purpose: a second call must leave the type reachable under a
    // single id.
    nl::registerFrameCheckResultMetaType();
    // The lookup by name uses the spelling without the namespace, while qMetaTypeId works from the
    // type itself. Equal ids show that both routes reach the same registration.
    const int id = QMetaType::type("FrameCheckResult");
    EXPECT_NE(id, QMetaType::UnknownType);
    EXPECT_EQ(id, qMetaTypeId<nl::FrameCheckResult>());
}

TEST(CalibrationStateRules, calibrationLimitsAndVerdicts)
{
    // In normal mode the first two arguments pass through as the lr and lc limits; crude mode
    // replaces both with the third.
    const CalibrationLimits normal = calibrationLimits(0.5, 3.0, 10.0, false);
    EXPECT_EQ(normal.lr, 0.5);
    EXPECT_EQ(normal.lc, 3.0);
    const CalibrationLimits crude = calibrationLimits(0.5, 3.0, 10.0, true);
    EXPECT_EQ(crude.lr, 10.0);
    EXPECT_EQ(crude.lc, 10.0);

    // The comparison is strict, and 0.5 is exact in both float and double, so the equal case
    // really tests equality. A NaN error must count as a failure.
    EXPECT_TRUE(belowLimit(0.5, 0.49f));
    EXPECT_FALSE(belowLimit(0.5, 0.5f));   // equal fails
    EXPECT_FALSE(belowLimit(0.5, 0.51f));
    EXPECT_FALSE(belowLimit(0.5, std::nanf("")));
    EXPECT_TRUE(belowLimit(3.0, 0.0f));    // a device without colour camera reports 0

    // The verdict and the figure it is shown by (the error that failed, else
    // the left/right one).
    struct Case { bool hasRGB; float lr, lc; bool pass; float measured; double limit; };
    // When both errors fail, as in the last row, the left/right figure is the one reported. With
    // no colour camera an lc of 99 changes neither the verdict nor the figure.
    const Case cases[] = {
        {false, 0.4f, 99.0f, true, 0.4f, 0.5},  // without colour only the left/right error counts
        {false, 0.5f, 0.0f, false, 0.5f, 0.5},
        {true, 0.4f, 2.9f, true, 0.4f, 0.5},
        {true, 0.4f, 3.0f, false, 3.0f, 3.0},
        {true, 0.6f, 4.0f, false, 0.6f, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(precisionCheckPasses(0.5, 3.0, c.hasRGB, c.lr, c.lc), c.pass) << c.hasRGB << " " << c.lr << " " << c.lc;
        const PrecisionFigure figure = precisionCheckFigure(0.5, 3.0, c.hasRGB, c.lr, c.lc);
        EXPECT_EQ(figure.measured, c.measured) << c.hasRGB << " " << c.lr << " " << c.lc;
        EXPECT_EQ(figure.limit, c.limit) << c.hasRGB << " " << c.lr << " " << c.lc;
    }
}

} // namespace calibstate_rulestest
