/*
 * Paints one schematic picture from a SchematicFrame: table, boards, scanner with its beam, angle
 * arc, slider and lamp. World points in centimetres pass through Projector to picture pixels, and
 * Canvas draws them with OpenCV at sub-pixel precision. There is no depth buffer, so the order of
 * the calls in paint() decides what covers what. Boards are placed first because the stands, the
 * beam and the angle arc are worked out from their final position. The picture and a scratch copy
 * belong to the painter and are reused from one call to the next.
 */
#include "SchematicPainter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace calibmedia {

namespace {

// Colours (BGR).
const cv::Scalar kTable(50, 50, 50);
const cv::Scalar kTableEdge(68, 68, 68);
const cv::Scalar kBoard(200, 200, 200);
const cv::Scalar kBoardEdge(236, 236, 236);
const cv::Scalar kBoardInk(58, 58, 58);
const cv::Scalar kTiltLine(120, 120, 120);
const cv::Scalar kStand(150, 150, 150);
const cv::Scalar kHead(170, 152, 134);
const cv::Scalar kHandle(128, 116, 104);
const cv::Scalar kScannerEdge(228, 226, 224);
const cv::Scalar kBeam(80, 80, 255);
const cv::Scalar kBeamRay(70, 70, 190);
const cv::Scalar kGroundCross(235, 235, 235);
const cv::Scalar kArc(40, 165, 255);
const cv::Scalar kReference(170, 170, 170);
// The calibration slider's own colours.
const cv::Scalar kGroove(0, 0, 0);
const cv::Scalar kZone(133, 133, 133);
const cv::Scalar kZoneBorder(230, 230, 230);
const cv::Scalar kCursor(87, 85, 255);
const cv::Scalar kCursorInZone(0, 201, 115);
const cv::Scalar kLampShade(95, 95, 95);
const cv::Scalar kLampEdge(200, 200, 200);
const cv::Scalar kLampLight(170, 235, 255);

// Board size: 32 x 22 cm, 0.8 cm thick; a 10 x 6 dot grid 2.8 cm apart, so
// that no row or column runs through the middle, where the aiming cross is.
constexpr double kBoardHalfX = 16.0;
constexpr double kBoardHalfY = 11.0;
constexpr double kBoardThickness = 0.8;
// Both counts must stay even to keep the middle free: the nearest rows and columns then lie 1.4 cm
// from it. The big circles and the corner left out for the code in drawBoard are given as indices
// into this grid.
constexpr int kDotCols = 10;
constexpr int kDotRows = 6;
constexpr double kDotPitch = 2.8;

// Scanner: a head 10 x 5 x 4 cm with a grip 3 x 3 x 9 cm on top.
const cv::Vec3d kHeadHalf(5.0, 2.5, 2.0);
const cv::Vec3d kHandleHalf(1.5, 1.5, 4.5);

constexpr int kShift = 4; // sub-pixel bits of every drawing call
// Must equal 2 to the power kShift, or shapes land in the wrong place.
constexpr double kSub = 16.0;

double rad(double deg)
{
    return deg * CV_PI / 180.0;
}

// A positive angle raises the +y side and tips the up direction towards -y.
cv::Matx33d rotX(double deg)
{
    const double c = std::cos(rad(deg)), s = std::sin(rad(deg));
    return cv::Matx33d(1, 0, 0, 0, c, -s, 0, s, c);
}

// A positive angle raises the -x side and tips the up direction towards +x.
cv::Matx33d rotY(double deg)
{
    const double c = std::cos(rad(deg)), s = std::sin(rad(deg));
    return cv::Matx33d(c, 0, s, 0, 1, 0, -s, 0, c);
}

cv::Matx33d rotZ(double deg)
{
    const double c = std::cos(rad(deg)), s = std::sin(rad(deg));
    return cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1);
}

cv::Point fixedPoint(const cv::Point2d& p)
{
    return cv::Point(cvRound(p.x * kSub), cvRound(p.y * kSub));
}

// solid() asks for factors up to 1.07, so a bright base colour could pass 255 without the cap.
cv::Scalar scaled(const cv::Scalar& c, double f)
{
    return cv::Scalar(std::min(255.0, c[0] * f), std::min(255.0, c[1] * f), std::min(255.0, c[2] * f));
}

// Orthographic projection of the frame's view.
class Projector
{
public:
    explicit Projector(const SchematicFrame& frame) : m_scale(frame.scale), m_origin(frame.origin)
    {
        double yaw = 0.0, elevation = 0.0;
        switch (frame.view) {
        case ViewKind::Oblique:
            yaw = 22.0;
            elevation = 36.0;
            break;
        case ViewKind::Front:
            elevation = 6.0;
            break;
        case ViewKind::Side:
            yaw = 90.0;
            elevation = 6.0;
            break;
        }
        m_cosYaw = std::cos(rad(yaw));
        m_sinYaw = std::sin(rad(yaw));
        m_cosElev = std::cos(rad(elevation));
        m_sinElev = std::sin(rad(elevation));
    }

    // Turns the world about the vertical, then tilts it by the elevation; depth only shifts a
    // point upwards and never shrinks it. In the oblique view at 5 pixels per centimetre, 10 cm of
    // depth moves a point up 29 pixels and 10 cm of height moves it up 40. The minus sign is there
    // because picture rows count downwards.
    cv::Point2d operator()(const cv::Vec3d& p) const
    {
        const double x1 = m_cosYaw * p[0] + m_sinYaw * p[1];
        const double y1 = -m_sinYaw * p[0] + m_cosYaw * p[1];
        return {m_origin.x + m_scale * x1, m_origin.y - m_scale * (y1 * m_sinElev + p[2] * m_cosElev)};
    }

    // Component of a world direction towards the viewer.
    double towardViewer(const cv::Vec3d& n) const
    {
        const double y1 = -m_sinYaw * n[0] + m_cosYaw * n[1];
        return -(y1 * m_cosElev - n[2] * m_sinElev);
    }

private:
    double m_scale;
    cv::Point2d m_origin;
    double m_cosYaw = 1.0, m_sinYaw = 0.0, m_cosElev = 1.0, m_sinElev = 0.0;
};

// A rotated box.
struct Solid
{
    cv::Vec3d centre;
    cv::Matx33d rotation;
    cv::Vec3d half;
};

// A board placed on the table: its top face's centre and its rotation.
struct PlacedBoard
{
    cv::Vec3d top;
    cv::Matx33d rotation;

    // Board coordinates have z = 0 on the top face, so the underside is at -kBoardThickness.
    cv::Vec3d at(double x, double y, double z = 0.0) const { return top + rotation * cv::Vec3d(x, y, z); }
    cv::Vec3d normal() const { return rotation * cv::Vec3d(0, 0, 1); }
};

PlacedBoard placeBoard(const BoardPlacement& b)
{
    PlacedBoard placed;
    // The rightmost factor acts first: the board is turned while flat and then tilted about the
    // world axes, so the tilt direction does not follow the yaw.
    placed.rotation = rotY(b.tiltYDeg) * rotX(b.tiltXDeg) * rotZ(b.yawDeg);
    // The lowest corner of the underside rests on the table.
    double lowest = 1e9;
    for (double sx : {-1.0, 1.0}) {
        for (double sy : {-1.0, 1.0}) {
            const cv::Vec3d c = placed.rotation * cv::Vec3d(sx * kBoardHalfX, sy * kBoardHalfY, -kBoardThickness);
            lowest = std::min(lowest, c[2]);
        }
    }
    // Lifts the board so that its lowest corner has z = 0. A flat board gets its top at 0.8; one
    // with tiltYDeg = 10 has its lowest corner at -16 * 0.174 - 0.8 * 0.985 = -3.57 and gets its
    // top centre at 3.57.
    placed.top = cv::Vec3d(b.centre[0], b.centre[1], -lowest);
    return placed;
}

cv::Matx33d scannerRotation(const ScannerPlacement& s)
{
    // The pitch is negated because a positive rotX tips the top towards the viewer, while a
    // positive pitchDeg leans it away.
    return rotY(s.rollDeg) * rotX(-s.pitchDeg);
}

// Holds references only: the image, the scratch picture and the projector must outlive it.
class Canvas
{
public:
    Canvas(cv::Mat& image, cv::Mat& scratch, const Projector& projector)
        : m_image(image), m_scratch(scratch), m_proj(projector)
    {
    }

    cv::Point2d project(const cv::Vec3d& p) const { return m_proj(p); }
    const Projector& projector() const { return m_proj; }
    cv::Mat& image() { return m_image; }

    // The points must form a convex shape listed in order around the edge, as cv::fillConvexPoly
    // requires.
    void polygon(const std::vector<cv::Point2d>& pts, const cv::Scalar& colour)
    {
        std::vector<cv::Point> fixed;
        fixed.reserve(pts.size());
        for (const auto& p : pts) {
            fixed.push_back(fixedPoint(p));
        }
        cv::fillConvexPoly(m_image, fixed, colour, cv::LINE_AA, kShift);
    }

    void outline(const std::vector<cv::Point2d>& pts, const cv::Scalar& colour, int thickness, bool closed = true)
    {
        std::vector<cv::Point> fixed;
        fixed.reserve(pts.size());
        for (const auto& p : pts) {
            fixed.push_back(fixedPoint(p));
        }
        cv::polylines(m_image, fixed, closed, colour, thickness, cv::LINE_AA, kShift);
    }

    void line(const cv::Point2d& a, const cv::Point2d& b, const cv::Scalar& colour, int thickness)
    {
        cv::line(m_image, fixedPoint(a), fixedPoint(b), colour, thickness, cv::LINE_AA, kShift);
    }

    // Dashes and gaps are equally long, and the last dash is cut at b: a length of 12 with dash 5
    // draws 0 to 5 and 10 to 12. dash must be positive or the loop does not advance.
    void dashed(const cv::Point2d& a, const cv::Point2d& b, const cv::Scalar& colour, int thickness, double dash)
    {
        const cv::Point2d d = b - a;
        const double length = std::hypot(d.x, d.y);
        // Coinciding ends would divide by zero below.
        if (length < 1e-6) {
            return;
        }
        const cv::Point2d step = d * (1.0 / length);
        for (double s = 0.0; s < length; s += 2.0 * dash) {
            line(a + step * s, a + step * std::min(length, s + dash), colour, thickness);
        }
    }

    // Draws with the given opacity: the drawing lands on a copy that is
    // blended back over the picture.
    template <typename Draw>
    void translucent(double opacity, Draw draw)
    {
        m_image.copyTo(m_scratch);
        draw();
        cv::addWeighted(m_image, opacity, m_scratch, 1.0 - opacity, 0.0, m_image);
    }

    // A circle of radius r in the plane of a board, as a polygon.
    std::vector<cv::Point2d> boardCircle(const PlacedBoard& b, double x, double y, double r, int n = 14) const
    {
        std::vector<cv::Point2d> pts;
        pts.reserve(n);
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * CV_PI * i / n;
            pts.push_back(project(b.at(x + r * std::cos(a), y + r * std::sin(a))));
        }
        return pts;
    }

    // Draws just the faces turned towards the viewer. A box is convex, so these do not cover one
    // another and need no sorting.
    void solid(const Solid& s, const cv::Scalar& base, const cv::Scalar& edge)
    {
        static const cv::Vec3d light = cv::normalize(cv::Vec3d(-0.35, -0.55, 0.76));
        for (int axis = 0; axis < 3; ++axis) {
            for (double sign : {-1.0, 1.0}) {
                cv::Vec3d n(0, 0, 0);
                n[axis] = sign;
                const cv::Vec3d wn = s.rotation * n;
                if (m_proj.towardViewer(wn) <= 1e-9) {
                    continue;
                }
                // The two other axes span the face. The sign pairs below run around its edge; in
                // another order the polygon would cross itself.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                std::vector<cv::Point2d> face;
                for (auto [su, sv] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}}) {
                    cv::Vec3d local(0, 0, 0);
                    local[axis] = sign * s.half[axis];
                    local[u] = su * s.half[u];
                    local[v] = sv * s.half[v];
                    face.push_back(project(s.centre + s.rotation * local));
                }
                // Faces turned away from the light keep 0.62 of the base colour. The light is
                // fixed in the world, so a level top face gets about 0.96 in whichever view is
                // chosen.
                const double shade = 0.62 + 0.45 * std::max(0.0, wn.dot(light));
                polygon(face, scaled(base, shade));
                outline(face, edge, 1);
            }
        }
    }

private:
    cv::Mat& m_image;
    cv::Mat& m_scratch; // the picture before a translucent drawing
    const Projector& m_proj;
};

void drawTable(Canvas& c)
{
    std::vector<cv::Point2d> quad;
    for (auto [x, y] : {std::pair{-44.0, -30.0}, {44.0, -30.0}, {44.0, 30.0}, {-44.0, 30.0}}) {
        quad.push_back(c.project({x, y, 0.0}));
    }
    c.polygon(quad, kTable);
    c.outline(quad, kTableEdge, 1);
}

// Two legs under the raised edge of a tilted board.
void drawStand(Canvas& c, const PlacedBoard& b)
{
    const std::array<cv::Vec2d, 4> edges{cv::Vec2d(kBoardHalfX, 0), cv::Vec2d(-kBoardHalfX, 0),
                                         cv::Vec2d(0, kBoardHalfY), cv::Vec2d(0, -kBoardHalfY)};
    // Finds the highest of the four edge midpoints on the underside, in board coordinates, so that
    // the stand follows the tilt even when the board is turned.
    cv::Vec2d high = edges[0];
    double highZ = -1e9;
    for (const auto& e : edges) {
        const double z = b.at(e[0], e[1], -kBoardThickness)[2];
        if (z > highZ) {
            highZ = z;
            high = e;
        }
    }
    // A flat board has its underside at height 0 and gets no legs; nor does one raised by less
    // than 1 cm.
    if (highZ < 1.0) {
        return; // lying flat
    }
    // Runs parallel to the raised edge and spaces the legs. For the left edge they attach at x =
    // -9.6 and y = -6.05 and 6.05, under the board rather than at its rim.
    const cv::Vec2d along = high[0] != 0.0 ? cv::Vec2d(0, kBoardHalfY * 0.55) : cv::Vec2d(kBoardHalfX * 0.55, 0);
    for (double s : {-1.0, 1.0}) {
        const cv::Vec2d p = high * 0.6 + along * s;
        const cv::Vec3d top = b.at(p[0], p[1], -kBoardThickness);
        const cv::Vec3d foot(top[0], top[1], 0.0);
        c.line(c.project(top), c.project(foot), kStand, 2);
    }
}

void drawBoard(Canvas& c, const PlacedBoard& b, const SchematicFrame& f)
{
    // The box is centred half a thickness below the top face, which puts its upper side at z = 0
    // in board coordinates.
    Solid slab{b.at(0, 0, -kBoardThickness / 2), b.rotation,
               cv::Vec3d(kBoardHalfX, kBoardHalfY, kBoardThickness / 2)};
    c.solid(slab, kBoard, kBoardEdge);
    // A flat board seen at 6 degrees gives 0.10 and stops here, without cross or tilt line either;
    // in the oblique view it gives 0.59 and goes on.
    if (c.projector().towardViewer(b.normal()) <= 0.2) {
        return; // top face nearly edge-on: its pattern would only be noise
    }
    // Dot grid with five big circles and, in the far right corner, the
    // board's code.
    const double x0 = -(kDotCols - 1) * kDotPitch / 2, y0 = -(kDotRows - 1) * kDotPitch / 2;
    const std::array<cv::Point, 5> big{cv::Point(2, 1), cv::Point(7, 1), cv::Point(4, 3), cv::Point(2, 4),
                                       cv::Point(6, 4)};
    for (int j = 0; j < kDotRows; ++j) {
        for (int i = 0; i < kDotCols; ++i) {
            // Leaves out the four dots whose place the code square takes.
            if (i >= 8 && j >= 4) {
                continue;
            }
            const bool isBig = std::find(big.begin(), big.end(), cv::Point(i, j)) != big.end();
            c.polygon(c.boardCircle(b, x0 + i * kDotPitch, y0 + j * kDotPitch, isBig ? 0.95 : 0.45), kBoardInk);
        }
    }
    // The centre of the four missing dots, (11.2, 5.6). With half size 2.3 the square ends at x =
    // 13.5 and y = 7.9, inside the board's 16 and 11.
    const double qx = x0 + 8.5 * kDotPitch, qy = y0 + 4.5 * kDotPitch, qh = 2.3;
    auto square = [&](double cx, double cy, double h) {
        return std::vector<cv::Point2d>{c.project(b.at(cx - h, cy - h)), c.project(b.at(cx + h, cy - h)),
                                        c.project(b.at(cx + h, cy + h)), c.project(b.at(cx - h, cy + h))};
    };
    c.polygon(square(qx, qy, qh), kBoardInk);
    // Light spots punched into the dark square; they reach 1.65 from its centre at most and leave
    // a dark rim.
    for (auto [dx, dy] : {std::pair{-1.2, -1.2}, {1.2, 1.2}, {-1.2, 1.2}, {0.4, -0.9}}) {
        c.polygon(square(qx + dx, qy + dy, 0.45), kBoard);
    }
    if (f.tiltLine == TiltLine::AlongX) {
        c.dashed(c.project(b.at(-kBoardHalfX + 1, 0)), c.project(b.at(kBoardHalfX - 1, 0)), kTiltLine, 1, 5.0);
    } else if (f.tiltLine == TiltLine::AlongY) {
        c.dashed(c.project(b.at(0, -kBoardHalfY + 1)), c.project(b.at(0, kBoardHalfY - 1)), kTiltLine, 1, 5.0);
    }
    if (f.boardCross) {
        c.line(c.project(b.at(-3.2, 0)), c.project(b.at(3.2, 0)), kBoardInk, 2);
        c.line(c.project(b.at(0, -3.2)), c.project(b.at(0, 3.2)), kBoardInk, 2);
    }
}

// The projected field on the plane it lands on. corners and aim may be used only when hits is
// true, since a failed cast leaves some of them unset.
struct Beam
{
    bool hits = false;
    cv::Vec3d origin;
    std::array<cv::Vec3d, 4> corners;
    cv::Vec3d aim;
    cv::Vec3d axisX, axisY; // in the plane, for the aim cross
};

Beam castBeam(const SchematicFrame& f, const std::vector<PlacedBoard>& boards)
{
    Beam beam;
    const cv::Matx33d r = scannerRotation(f.scanner);
    // The light starts at the middle of the head's underside, which moves with the lean.
    beam.origin = f.scanner.centre + r * cv::Vec3d(0, 0, -kHeadHalf[2]);
    cv::Vec3d planePoint(0, 0, kBoardThickness), normal(0, 0, 1);
    beam.axisX = cv::Vec3d(1, 0, 0);
    beam.axisY = cv::Vec3d(0, 1, 0);
    // A single board sets the plane, tilt included. With none or several, the light lands on the
    // level plane at the height of a flat board's top. The plane has no edges, so the footprint
    // may reach past the board.
    if (boards.size() == 1) {
        planePoint = boards[0].top;
        normal = boards[0].normal();
        beam.axisX = boards[0].rotation * cv::Vec3d(1, 0, 0);
        beam.axisY = boards[0].rotation * cv::Vec3d(0, 1, 0);
    }
    auto hit = [&](const cv::Vec3d& dir, cv::Vec3d& out) {
        const double d = normal.dot(dir);
        // The ray has to run against the normal; one parallel to the plane or leaving it never
        // lands, and a d near zero would blow up t.
        if (d > -1e-6) {
            return false;
        }
        // With the scanner upright at z = 24 over a flat board, the light starts at 22 and the
        // plane is at 0.8, so t = 21.2. A half angle of 13 degrees then puts a corner 21.2 * 0.231
        // = 4.9 cm to the side.
        const double t = normal.dot(planePoint - beam.origin) / d;
        if (t <= 0.0) {
            return false;
        }
        out = beam.origin + dir * t;
        return true;
    };
    const double tx = std::tan(rad(f.beamHalfX)), ty = std::tan(rad(f.beamHalfY));
    const std::array<cv::Vec2d, 4> signs{cv::Vec2d(-1, -1), cv::Vec2d(1, -1), cv::Vec2d(1, 1), cv::Vec2d(-1, 1)};
    for (std::size_t i = 0; i < 4; ++i) {
        // One missing corner makes the footprint meaningless, so the beam is returned with hits
        // still false.
        if (!hit(r * cv::Vec3d(signs[i][0] * tx, signs[i][1] * ty, -1.0), beam.corners[i])) {
            return beam;
        }
    }
    beam.hits = hit(r * cv::Vec3d(0, 0, -1), beam.aim);
    return beam;
}

// Needs a beam whose hits is true.
void drawBeam(Canvas& c, const Beam& beam)
{
    std::vector<cv::Point2d> footprint;
    for (const auto& p : beam.corners) {
        footprint.push_back(c.project(p));
    }
    c.translucent(0.18, [&] { c.polygon(footprint, kBeam); });
    c.outline(footprint, kBeam, 1);
    const cv::Point2d o = c.project(beam.origin);
    // The four rays share one blend, so the point where they meet does not become denser.
    c.translucent(0.6, [&] {
        for (const auto& p : footprint) {
            c.line(o, p, kBeamRay, 1);
        }
    });
    // The cross is 2.8 cm wide and lies in the plane, so on a tilted board it tilts too.
    c.line(c.project(beam.aim - beam.axisX * 1.4), c.project(beam.aim + beam.axisX * 1.4), kBeam, 2);
    c.line(c.project(beam.aim - beam.axisY * 1.4), c.project(beam.aim + beam.axisY * 1.4), kBeam, 2);
}

void drawScanner(Canvas& c, const ScannerPlacement& s)
{
    const cv::Matx33d r = scannerRotation(s);
    Solid head{s.centre, r, kHeadHalf};
    // The grip's centre is 2 + 4.5 = 6.5 cm from the head's along the scanner's own axis, so the
    // two boxes touch at whatever lean.
    Solid handle{s.centre + r * cv::Vec3d(0, 0, kHeadHalf[2] + kHandleHalf[2]), r, kHandleHalf};
    // Farther box first.
    auto nearness = [&](const Solid& x) {
        return c.projector().towardViewer(x.centre);
    };
    if (nearness(head) > nearness(handle)) {
        c.solid(handle, kHandle, kScannerEdge);
        c.solid(head, kHead, kScannerEdge);
    } else {
        c.solid(head, kHead, kScannerEdge);
        c.solid(handle, kHandle, kScannerEdge);
    }
}

// Picture rows count downwards, so angles grow clockwise on screen, the same sense cv::ellipse
// uses.
double screenAngle(const cv::Point2d& d)
{
    return std::atan2(d.y, d.x) * 180.0 / CV_PI;
}

// Arc between a reference direction and a measured one, both from pivot.
void drawAngle(Canvas& c, const cv::Point2d& pivot, const cv::Point2d& reference, const cv::Point2d& measured,
               double length)
{
    const double a = screenAngle(reference), b = screenAngle(measured);
    double diff = b - a;
    // Brings the difference into -180 to 180 so that the arc takes the short way: from 170 to -170
    // gives -340, then 20, and the arc runs from 170 to 190.
    while (diff > 180.0) {
        diff -= 360.0;
    }
    while (diff < -180.0) {
        diff += 360.0;
    }
    // reference must not have zero length.
    const cv::Point2d refUnit = reference * (1.0 / std::hypot(reference.x, reference.y));
    c.dashed(pivot, pivot + refUnit * length, kReference, 1, 4.0);
    // Below one degree only the dashed reference line is shown.
    if (std::abs(diff) < 1.0) {
        return;
    }
    const double radius = length * 0.55;
    // With kShift given, the radii are in sixteenths of a pixel like the centre.
    cv::ellipse(c.image(), fixedPoint(pivot), cv::Size(cvRound(radius * kSub), cvRound(radius * kSub)), 0.0,
                std::min(a, a + diff), std::max(a, a + diff), kArc, 2, cv::LINE_AA, kShift);
}

void drawScannerAngle(Canvas& c, const Beam& beam)
{
    if (!beam.hits) {
        return;
    }
    const cv::Point2d pivot = c.project(beam.aim);
    const cv::Point2d origin = c.project(beam.origin);
    // The reference is the world's vertical through the aim point, not the board's normal. The arc
    // shows the angle as it looks in the picture, which shrinks when the scanner leans towards the
    // viewer or away.
    const cv::Point2d up = c.project(beam.aim + cv::Vec3d(0, 0, 1)) - pivot;
    const double length = std::hypot(origin.x - pivot.x, origin.y - pivot.y);
    drawAngle(c, pivot, up, origin - pivot, length);
}

void drawBoardAngle(Canvas& c, const PlacedBoard& b)
{
    const std::array<cv::Vec2d, 4> edges{cv::Vec2d(kBoardHalfX, 0), cv::Vec2d(-kBoardHalfX, 0),
                                         cv::Vec2d(0, kBoardHalfY), cv::Vec2d(0, -kBoardHalfY)};
    // The pivot is the midpoint of the lowest underside edge. On a flat board the edges tie, the
    // directions coincide and drawAngle adds just the reference line.
    cv::Vec2d low = edges[0];
    double lowZ = 1e9;
    for (const auto& e : edges) {
        const double z = b.at(e[0], e[1], -kBoardThickness)[2];
        if (z < lowZ) {
            lowZ = z;
            low = e;
        }
    }
    const cv::Vec3d pivotWorld = b.at(low[0], low[1], -kBoardThickness);
    const cv::Vec3d highWorld = b.at(-low[0], -low[1], -kBoardThickness);
    // The point below the raised edge at the pivot's height, so the reference is the level line
    // the tilt is measured from.
    const cv::Vec3d groundWorld(highWorld[0], highWorld[1], pivotWorld[2]);
    const cv::Point2d pivot = c.project(pivotWorld);
    const cv::Point2d measured = c.project(highWorld) - pivot;
    const cv::Point2d reference = c.project(groundWorld) - pivot;
    // Also keeps a reference of zero length away from drawAngle, which divides by it.
    if (std::hypot(reference.x, reference.y) < 4.0) {
        return; // the tilt runs towards the viewer
    }
    drawAngle(c, pivot, reference, measured, std::hypot(measured.x, measured.y) * 0.75);
}

void drawGauge(Canvas& c, const GaugeReading& g, cv::Size size)
{
    if (g.axis == GaugeReading::Axis::None) {
        return;
    }
    const bool vertical = g.axis == GaugeReading::Axis::Vertical;
    const int thickness = 14;
    // From the low end to the high end of the groove.
    const cv::Point2d from = vertical ? cv::Point2d(size.width - 34.0, size.height - 60.0)
                                      : cv::Point2d(size.width * 0.3, size.height - 17.0);
    const cv::Point2d to = vertical ? cv::Point2d(size.width - 34.0, 60.0)
                                    : cv::Point2d(size.width * 0.7, size.height - 17.0);
    // Values outside 0 to 1 stop at the ends of the groove.
    auto at = [&](double v) { return from + (to - from) * std::clamp(v, 0.0, 1.0); };
    c.line(from, to, kGroove, thickness);
    // The zone is drawn twice, 14 and then 10 pixels thick, which leaves a 2-pixel border.
    c.line(at(g.zoneFrom), at(g.zoneTo), kZoneBorder, thickness);
    c.line(at(g.zoneFrom), at(g.zoneTo), kZone, thickness - 4);
    // Strict on both sides and on the unclamped value: with a zone of 0.45 to 0.55 the cursor is
    // green at 0.5 but still red at 0.45.
    const bool inside = g.value > g.zoneFrom && g.value < g.zoneTo;
    // Four pixels along the groove, in its direction, so one formula serves both axes.
    const cv::Point2d half = (to - from) * (4.0 / std::hypot(to.x - from.x, to.y - from.y));
    c.line(at(g.value) - half, at(g.value) + half, inside ? kCursorInZone : kCursor, thickness);
}

void drawLamp(Canvas& c, cv::Size size)
{
    const double cx = size.width * 0.22, top = 0.0, shadeTop = 24.0, shadeBottom = 50.0;
    // The cone of light comes first so that the shade and the bulb cover its upper end.
    c.translucent(0.14, [&] {
        c.polygon({{cx - 26, shadeBottom}, {cx + 26, shadeBottom}, {cx + 190, size.height - 40.0},
                   {cx - 60, size.height - 40.0}},
                  kLampLight);
    });
    c.line({cx, top}, {cx, shadeTop}, kLampEdge, 1);
    const std::vector<cv::Point2d> shade{{cx - 12, shadeTop}, {cx + 12, shadeTop}, {cx + 30, shadeBottom},
                                         {cx - 30, shadeBottom}};
    c.polygon(shade, kLampShade);
    c.outline(shade, kLampEdge, 1);
    // Angles 0 to 180 are the lower half on screen, so the bulb hangs below the shade.
    cv::ellipse(c.image(), fixedPoint({cx, shadeBottom}), cv::Size(cvRound(11 * kSub), cvRound(7 * kSub)), 0.0, 0.0,
                180.0, kLampLight, cv::FILLED, cv::LINE_AA, kShift);
    // Short rays fan out downwards around 90, which points straight down.
    for (double a : {35.0, 65.0, 90.0, 115.0, 145.0}) {
        const cv::Point2d d(std::cos(rad(a)), std::sin(rad(a)));
        const cv::Point2d centre(cx, shadeBottom + 2.0);
        c.line(centre + d * 15.0, centre + d * 24.0, kLampLight, 2);
    }
}

} // namespace

SchematicPainter::SchematicPainter(cv::Size size, const cv::Scalar& background)
    : m_size(size), m_background(background)
{
}

// Returns the painter's own picture, which the next call paints over. Copying the cv::Mat shares
// its pixels, so a caller that keeps several pictures has to clone them.
const cv::Mat& SchematicPainter::paint(const SchematicFrame& frame)
{
    // Allocates only when size or type differ from the last call, so the old picture must be
    // cleared.
    m_image.create(m_size, CV_8UC3);
    m_image.setTo(m_background);
    const Projector projector(frame);
    Canvas c(m_image, m_scratch, projector);

    drawTable(c);
    std::vector<PlacedBoard> boards;
    for (const auto& b : frame.boards) {
        boards.push_back(placeBoard(b));
    }
    // The stands come before the boards so that the boards hide the upper ends of the legs. Among
    // the boards, a later one in the list covers an earlier one.
    for (const auto& b : boards) {
        drawStand(c, b);
    }
    for (const auto& b : boards) {
        drawBoard(c, b, frame);
    }
    if (frame.groundCross) {
        c.line(c.project({-4.0, 0, 0}), c.project({4.0, 0, 0}), kGroundCross, 2);
        c.line(c.project({0, -4.0, 0}), c.project({0, 4.0, 0}), kGroundCross, 2);
    }
    // drawBoardAngle takes one board, so with several there is no arc.
    if (frame.angleMark == AngleMark::Board && boards.size() == 1) {
        drawBoardAngle(c, boards[0]);
    }
    if (frame.scannerShown) {
        // The beam is drawn before the scanner so that the head covers the start of the rays.
        const Beam beam = castBeam(frame, boards);
        if (beam.hits) {
            drawBeam(c, beam);
        }
        if (frame.angleMark == AngleMark::Scanner) {
            drawScannerAngle(c, beam);
        }
        drawScanner(c, frame.scanner);
    }
    // The slider and the lamp are placed in picture pixels, not world units, and lie on top of the
    // scene.
    drawGauge(c, frame.gauge, m_size);
    if (frame.lamp) {
        drawLamp(c, m_size);
    }
    return m_image;
}

} // namespace calibmedia
