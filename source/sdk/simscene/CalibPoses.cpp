/*
 * Converts between calibration steps (distance, tilt, mark region) and board poses in left camera
 * coordinates. stepBoardPose solves a step for a pose, and viewOfPose measures the same quantities
 * back from a pose, so the two must agree on signs and centres. Both take the centres from
 * boardGeometry and count visible points with pointsInside. In the step lists, -1 and -360 make
 * stepBoardPose choose height and tilt itself.
 */
#include "CalibPoses.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPoseDeg = 3.14159265358979323846 / 180.0;
// Margin in pixels: in an image 1600 pixels wide, u counts as inside from 40 to 1560, both
// included.
constexpr int kPoseEdge = 40;

CalibPoseTarget step(const char* name, int index, int height, int lr, int fb, std::array<int, 4> mark, bool check)
{
    CalibPoseTarget t;
    t.name = name;
    t.index = index;
    t.height = height;
    t.angleLR = lr;
    t.angleFB = fb;
    t.mark = mark;
    t.check = check;
    return t;
}

DIZ::Vector3 toVector(const KX::Calibration::Point3d& p)
{
    return {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}

struct BoardGeometry
{
    std::vector<DIZ::Vector3> points; // printed
    DIZ::Vector3 centre;              // of the points
    std::vector<DIZ::Vector3> marks;  // reference marks, printed
    DIZ::Vector3 markCentre;
};

BoardGeometry boardGeometry(const CalibBoard& board)
{
    BoardGeometry g;
    g.points = board.printedPoints();
    std::vector<KX::Calibration::Point3d> pts;
    for (const DIZ::Vector3& p : g.points) {
        g.centre += p;
        pts.emplace_back(p.x, p.y, p.z);
    }
    if (!g.points.empty()) {
        g.centre /= double(g.points.size());
    }
    for (const auto& m : KX::Calibration::referenceMarkPoints(board.description, pts)) {
        g.marks.push_back(toVector(m));
        g.markCentre += g.marks.back();
    }
    if (!g.marks.empty()) {
        g.markCentre /= double(g.marks.size());
    } else {
        // Without marks the centre of the points stands in, so stepBoardPose still has a point to
        // put on the ray.
        g.markCentre = g.centre;
    }
    return g;
}

// The rotation that turns e_z into n (unit) along the shortest way.
DIZ::Matrix4x4 rotationTo(const DIZ::Vector3& n)
{
    const DIZ::Vector3 z(0.0, 0.0, 1.0);
    // For a unit n the cross product's length is the sine of the angle and the dot product its
    // cosine. Nearly parallel vectors give no usable axis, hence the identity. n must not point
    // along -z, which would end there too; stepBoardPose builds its normal with positive z.
    const DIZ::Vector3 axis = z.Cross(n);
    const double s = axis.Length();
    if (s < 1e-12) {
        return DIZ::Matrix4x4::Identity();
    }
    return DIZ::Matrix4x4::Rotation(axis, std::atan2(s, z.Dot(n)));
}

int pointsInside(const CalibRenderer& r, CalibCamera cam, const DIZ::Matrix4x4& pose,
                 const std::vector<DIZ::Vector3>& points)
{
    const CameraIntrinsics& k = r.intrinsics(cam);
    int n = 0;
    for (const DIZ::Vector3& p : points) {
        double u = 0.0;
        double v = 0.0;
        if (r.project(cam, pose, p, u, v) && u >= kPoseEdge && v >= kPoseEdge && u <= k.width - kPoseEdge &&
            v <= k.height - kPoseEdge) {
            ++n;
        }
    }
    return n;
}

} // namespace

// Five tilts (level, then 30 degrees to each of four sides) at 200, 250 and 300 mm. The order sets
// the frame numbers in writeType16Capture, so moving a step renames its files.
std::vector<CalibPoseTarget> type16CalibrationSteps()
{
    return {
        step("kev3_0_1", 0, 200, 0, 0, {{270, 50, 290, 290}}, true),
        step("kev3_0_2", 1, 250, 0, 0, {{260, 80, 230, 230}}, true),
        step("kev3_0_3", 2, 300, 0, 0, {{240, 100, 190, 190}}, true),
        step("kev3_1_1", 10, 200, 30, 0, {{240, 60, 270, 270}}, false),
        step("kev3_1_2", 11, 250, 30, 0, {{250, 90, 220, 220}}, false),
        step("kev3_1_3", 12, 300, 30, 0, {{220, 100, 180, 180}}, false),
        step("kev3_3_1", 21, 200, 0, 30, {{280, 80, 270, 270}}, false),
        step("kev3_3_2", 22, 250, 0, 30, {{250, 90, 220, 220}}, false),
        step("kev3_3_3", 23, 300, 0, 30, {{230, 100, 190, 190}}, false),
        step("kev3_2_1", 31, 200, -30, 0, {{220, 50, 300, 300}}, false),
        step("kev3_2_2", 32, 250, -30, 0, {{200, 80, 230, 230}}, false),
        step("kev3_2_3", 33, 300, -30, 0, {{260, 100, 185, 185}}, false),
        step("kev3_4_1", 41, 200, 0, -30, {{250, 60, 280, 280}}, false),
        step("kev3_4_2", 42, 250, 0, -30, {{260, 120, 215, 215}}, false),
        step("kev3_4_3", 43, 300, 0, -30, {{280, 140, 190, 190}}, false),
    };
}

std::vector<CalibPoseTarget> type16CheckSteps()
{
    return {step("kev3_check_0_0", 0, 250, 0, 0, {{260, 80, 230, 230}}, true)};
}

std::vector<CalibPoseTarget> type16PreposeSteps()
{
    const std::array<int, 4> marks[6] = {{{240, 100, 190, 190}}, {{340, 70, 270, 270}}, {{200, 80, 230, 230}},
                                         {{250, 60, 280, 280}},  {{220, 50, 220, 220}}, {{280, 140, 190, 190}}};
    std::vector<CalibPoseTarget> out;
    for (int i = 0; i < 6; ++i) {
        out.push_back(step(("kev3_0_" + std::to_string(i + 1)).c_str(), i, -1, -360, -360, marks[i], false));
    }
    return out;
}

DIZ::Matrix4x4 stepBoardPose(const CalibRenderer& renderer, const CalibPoseTarget& target,
                             const PosePlacement& placement)
{
    int height = target.height;
    int lr = target.angleLR;
    int fb = target.angleFB;
    // One missing value replaces all three. With index 3 and preposeHeight 250 the step gets 250 +
    // 20 = 270 mm, lr 0 and fb 20.
    if (height <= 0 || lr == -360 || fb == -360) {
        // Prepose steps ask for no pose: a few heights and small tilts, so
        // that a calibration from them alone is well posed.
        static const int kHeights[6] = {-10, 10, 0, 20, -20, 0};
        static const int kLr[6] = {0, 20, -20, 0, 0, 12};
        static const int kFb[6] = {0, 0, 0, 20, -20, 12};
        const int i = ((target.index % 6) + 6) % 6;
        height = placement.preposeHeight + kHeights[i];
        lr = kLr[i];
        fb = kFb[i];
    }
    const CameraIntrinsics& left = renderer.intrinsics(CalibCamera::Left);
    const BoardGeometry g = boardGeometry(renderer.board());

    // In the turned view lr = 30 gives n.x / n.z = 0.577, in the plain view -0.577; viewOfPose
    // undoes this sign.
    const double s = placement.mirrored ? 1.0 : -1.0;
    const DIZ::Vector3 normal =
        DIZ::Vector3(s * std::tan(lr * kPoseDeg), s * std::tan(fb * kPoseDeg), 1.0).Normalized();
    const DIZ::Matrix4x4 tilt = rotationTo(normal);

    // The region {260, 80, 230, 230} has its centre at (375, 195); in a 1600 x 1200 image the
    // turned view maps it to the raw pixel (1225, 1005).
    double cx = target.mark[0] + 0.5 * target.mark[2];
    double cy = target.mark[1] + 0.5 * target.mark[3];
    if (placement.mirrored) {
        cx = left.width - cx;
        cy = left.height - cy;
    }
    // The translation below counts on this ray having z = 1, so that lambda is the depth of the
    // marks' centre.
    const DIZ::Vector3 ray = left.unproject(cx, cy, 1.0);

    DIZ::Matrix4x4 best;
    int bestCount = -1;
    const double rolls[2] = {placement.mirrored ? 180.0 : 0.0, placement.mirrored ? 0.0 : 180.0};
    for (double roll : rolls) {
        // The roll acts before the tilt, about the board's own z axis, so it turns the print
        // without changing the normal.
        const DIZ::Matrix4x4 rot = tilt * DIZ::Matrix4x4::Rotation({0.0, 0.0, 1.0}, roll * kPoseDeg);
        // Marks' centre on the ray (lambda ray), board centre at the height.
        const double lambda = height - rot.TransformVector(g.centre - g.markCentre).z;
        DIZ::Matrix4x4 pose = rot;
        // With height 250 and the board centre 10 mm deeper than the marks' centre after rotation,
        // lambda is 240: the marks' centre lands at depth 240, the board centre at 250.
        pose.SetTranslation(ray * lambda - rot.TransformVector(g.markCentre));
        const int count = pointsInside(renderer, CalibCamera::Left, pose, g.points) +
                          pointsInside(renderer, CalibCamera::Right, pose, g.points);
        // The strict comparison lets the first roll win a tie, and the start at -1 accepts it even
        // with no point in view. A pose therefore comes back in either case; viewOfPose tells how
        // many points it shows.
        if (count > bestCount) {
            bestCount = count;
            best = pose;
        }
    }
    return best;
}

DIZ::Matrix4x4 qrBoardPose(const CalibRenderer& renderer, double distance)
{
    const CalibBoard& board = renderer.board();
    const KX::Calibration::BoardFaceLayout layout = KX::Calibration::boardFaceLayout(board.description);
    const DIZ::Vector3 qrCentre = board.printed(
        {layout.qrLeft + 0.5 * layout.qrSide, layout.qrTop + 0.5 * layout.qrSide, 0.0});
    DIZ::Matrix4x4 boardToColour = DIZ::Matrix4x4::Identity();
    boardToColour.SetTranslation(DIZ::Vector3(0.0, 0.0, distance) - qrCentre);
    // Read from right to left: board to colour, where the shift puts qrCentre at (0, 0, distance),
    // then colour to left through the inverse of left to colour.
    return renderer.leftToCamera(CalibCamera::Colour).AffineInverse() * boardToColour;
}

PoseView viewOfPose(const CalibRenderer& renderer, const DIZ::Matrix4x4& boardToLeft, bool mirrored)
{
    PoseView view;
    const CameraIntrinsics& left = renderer.intrinsics(CalibCamera::Left);
    const BoardGeometry g = boardGeometry(renderer.board());
    // The limits start inverted and stay so (minX > maxX) when no mark projects.
    view.minX = view.minY = 1e30;
    view.maxX = view.maxY = -1e30;
    for (const DIZ::Vector3& m : g.marks) {
        double u = 0.0;
        double v = 0.0;
        if (!renderer.project(CalibCamera::Left, boardToLeft, m, u, v)) {
            continue;
        }
        // The half turn swaps the smallest and largest values, so it has to come before the limits
        // are updated.
        if (mirrored) {
            u = left.width - u;
            v = left.height - v;
        }
        view.minX = std::min(view.minX, u);
        view.maxX = std::max(view.maxX, u);
        view.minY = std::min(view.minY, v);
        view.maxY = std::max(view.maxY, v);
    }
    view.distance = boardToLeft.TransformPoint(g.centre).z;
    const DIZ::Vector3 n = boardToLeft.TransformVector({0.0, 0.0, 1.0});
    // When mirrored, the two minus signs cancel and leave atan(n.x / n.z), the inverse of the tan
    // in stepBoardPose: 30 degrees in, 30 degrees out.
    const double s = mirrored ? -1.0 : 1.0;
    view.angleLR = s * std::atan(-n.x / n.z) / kPoseDeg;
    view.angleFB = s * std::atan(-n.y / n.z) / kPoseDeg;
    // Counted in the raw images even when mirrored; the margin is equal on opposite sides, so a
    // half turn would not change the counts.
    view.leftPoints = pointsInside(renderer, CalibCamera::Left, boardToLeft, g.points);
    view.rightPoints = pointsInside(renderer, CalibCamera::Right, boardToLeft, g.points);
    return view;
}

} // namespace sim
