/*
 * Works out what to draw in each frame of a clip from the plan and the frame number alone, so
 * frames can be asked for in any order. frame() turns the number into a time t from 0 to 1 and
 * hands it to the method for the plan's motion. That method places board and scanner by eased
 * functions of t and, where the motion has one, sets a gauge or angle mark from the same values.
 * Every motion comes to rest before t reaches 1, which leaves the last frames holding the final
 * pose.
 */
#include "ClipScript.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace calibmedia {

namespace {

// Working height of the scanner head's centre above the table.
constexpr double kWorkHeight = 24.0;
// Distance from the aiming cross to the head's centre while leaning.
constexpr double kLeanReach = 23.0;
constexpr double kBoardTop = 0.8;
constexpr double kBoardRaise = 25.0;
// The gauge spans -40 to 40 degrees for angles.
constexpr double kGaugeDegrees = 80.0;
// In gauge units, where the whole gauge is 1: 3.6 degrees either side of the target on an angle
// gauge, 1.35 height units on the height gauge.
constexpr double kZoneHalf = 0.045;

// Smoothstep with a clamped input. Callers rely on the clamp to chain movements: ease((t - 0.35) /
// 0.35) stays 0 until t = 0.35 and stays 1 from t = 0.7.
double ease(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Eased path through (time, value) keys in time order.
double path(double t, std::initializer_list<std::pair<double, double>> keys)
{
    // There must be at least one key. After the first check t lies beyond the current key, so span
    // below is above zero even when two keys share a time.
    auto it = keys.begin();
    if (t <= it->first) {
        return it->second;
    }
    for (auto next = it + 1; next != keys.end(); ++it, ++next) {
        if (t <= next->first) {
            const double span = next->first - it->first;
            return it->second + (next->second - it->second) * ease((t - it->first) / span);
        }
    }
    return it->second;
}

GaugeReading gauge(GaugeReading::Axis axis, double value, double target)
{
    GaugeReading g;
    g.axis = axis;
    g.value = value;
    g.zoneFrom = target - kZoneHalf;
    g.zoneTo = target + kZoneHalf;
    return g;
}

// Maps heights 10 to 40 onto 0 to 1. The working height 24 lands at about 0.47; a script height
// outside 10 to 40 would leave the gauge.
double heightOnGauge(double z)
{
    return (z - 10.0) / 30.0;
}

// A frame with one flat board, seen from above or level with the table.
SchematicFrame baseFrame(bool levelView, ViewKind levelKind)
{
    SchematicFrame f;
    if (levelView) {
        f.view = levelKind;
        f.scale = 5.2;
        f.origin = {220.0, 285.0};
    } else {
        f.view = ViewKind::Oblique;
        f.scale = 5.6;
        f.origin = {215.0, 240.0};
    }
    f.boards.push_back(BoardPlacement{});
    f.scanner.centre = {0.0, 0.0, kWorkHeight};
    return f;
}

// The scanner leaning by (roll, pitch) about the aim point.
ScannerPlacement leaning(const cv::Vec3d& aim, double roll, double pitch)
{
    ScannerPlacement s;
    s.rollDeg = roll;
    s.pitchDeg = pitch;
    const double r = roll * CV_PI / 180.0, p = pitch * CV_PI / 180.0;
    // The scanner's up direction, as SchematicPainter turns it.
    const cv::Vec3d up(std::sin(r) * std::cos(p), std::sin(p), std::cos(r) * std::cos(p));
    // Moving along the scanner's own up direction keeps it pointed at aim. A roll of 30 with no
    // pitch puts the centre about 11.5 to the right of aim and 19.9 above it.
    s.centre = aim + up * kLeanReach;
    return s;
}

} // namespace

ClipScript::ClipScript(const ClipPlan& plan) : m_plan(plan) {}

SchematicFrame ClipScript::frame(int index) const
{
    // Dividing by the count less one makes the last index give exactly t = 1, the final pose.
    const double t = kFrameCount > 1 ? static_cast<double>(index) / (kFrameCount - 1) : 0.0;
    switch (m_plan.motion) {
    case ClipMotion::Level:
        return level(t);
    case ClipMotion::ScannerTilt:
        return scannerTilt(t);
    case ClipMotion::BoardPose:
        return boardPose(t);
    case ClipMotion::CheckHeight:
        return checkHeight(t);
    case ClipMotion::CheckRoll:
    case ClipMotion::CheckPitch:
        return checkLean(t);
    case ClipMotion::BoardLayout:
        return boardLayout(t);
    }
    return level(t);
}

SchematicFrame ClipScript::level(double t) const
{
    SchematicFrame f = baseFrame(m_plan.levelView, ViewKind::Front);
    // Dips below the working height to 17 before rising to 24, then holds from t = 0.68.
    const double z = path(t, {{0.0, 34.0}, {0.42, 17.0}, {0.68, kWorkHeight}, {1.0, kWorkHeight}});
    f.scanner.centre[2] = z;
    f.gauge = gauge(GaugeReading::Axis::Vertical, heightOnGauge(z), heightOnGauge(kWorkHeight));
    return f;
}

SchematicFrame ClipScript::scannerTilt(double t) const
{
    // Roll takes precedence: if both angles were set, the scanner would lean both ways, but view,
    // tilt line, slide and gauge would follow roll.
    const bool roll = m_plan.rollDeg != 0.0;
    SchematicFrame f = baseFrame(m_plan.levelView, roll ? ViewKind::Front : ViewKind::Side);
    f.tiltLine = roll ? TiltLine::AlongX : TiltLine::AlongY;
    const double lean = ease(t / 0.3);
    // One full sine swing, starting when the lean is complete. The sine is zero at t = 0.3 and t =
    // 0.85, so the slide joins the still parts without a jump and ends back on the cross.
    const double slide = t < 0.3 || t > 0.85 ? 0.0 : 6.0 * std::sin(2.0 * CV_PI * (t - 0.3) / 0.55);
    const cv::Vec3d aim = roll ? cv::Vec3d(slide, 0.0, kBoardTop) : cv::Vec3d(0.0, slide, kBoardTop);
    f.scanner = leaning(aim, m_plan.rollDeg * lean, m_plan.pitchDeg * lean);
    if (m_plan.levelView) {
        f.angleMark = AngleMark::Scanner;
    } else if (roll) {
        // The zone is centred on the planned lean and the value moves into it: for 30 degrees,
        // from 0.5 to 0.875.
        f.gauge = gauge(GaugeReading::Axis::Horizontal, 0.5 + f.scanner.rollDeg / kGaugeDegrees,
                        0.5 + m_plan.rollDeg / kGaugeDegrees);
    } else {
        f.gauge = gauge(GaugeReading::Axis::Vertical, 0.5 + f.scanner.pitchDeg / kGaugeDegrees,
                        0.5 + m_plan.pitchDeg / kGaugeDegrees);
    }
    return f;
}

SchematicFrame ClipScript::boardPose(double t) const
{
    const int pose = std::clamp(m_plan.boardPose, 1, 4);
    const bool sideways = pose % 2 == 1; // poses 1 and 3 raise the left or the right edge
    SchematicFrame f = baseFrame(m_plan.levelView, sideways ? ViewKind::Front : ViewKind::Side);
    // Each pose after the first starts with a quarter turn clockwise.
    const double yawEnd = -90.0 * (pose - 1);
    // Starts at the yaw where the previous pose ended: pose 3 turns from -90 to -180, while pose 1
    // stays at 0.
    const double yawStart = pose == 1 ? yawEnd : yawEnd + 90.0;
    BoardPlacement& b = f.boards.front();
    b.yawDeg = yawStart + (yawEnd - yawStart) * ease(t / 0.35);
    // Waits for the turn to finish at t = 0.35, so the board never turns and rises at once.
    const double raise = kBoardRaise * ease((t - 0.35) / 0.35);
    // Pose 1: left high; 2: far high; 3: left low; 4: far low.
    const double sign = pose <= 2 ? 1.0 : -1.0;
    if (sideways) {
        b.tiltYDeg = sign * raise;
    } else {
        b.tiltXDeg = sign * raise;
    }
    f.scanner.centre = {0.0, 0.0, kWorkHeight + 6.0};
    if (m_plan.levelView) {
        f.angleMark = AngleMark::Board;
    } else if (sideways) {
        // The minus puts a raised left edge on the same half of the gauge as a scanner lean to the
        // left: pose 1 ends at 0.1875, pose 3 at 0.8125.
        f.gauge = gauge(GaugeReading::Axis::Horizontal, 0.5 - b.tiltYDeg / kGaugeDegrees,
                        0.5 - sign * kBoardRaise / kGaugeDegrees);
    } else {
        f.gauge = gauge(GaugeReading::Axis::Vertical, 0.5 + b.tiltXDeg / kGaugeDegrees,
                        0.5 + sign * kBoardRaise / kGaugeDegrees);
    }
    return f;
}

SchematicFrame ClipScript::checkHeight(double t) const
{
    // The height and lean checks are drawn level with the table whatever the plan's levelView
    // says.
    SchematicFrame f = baseFrame(true, ViewKind::Front);
    const double z = path(t, {{0.0, kWorkHeight}, {0.25, 36.0}, {0.55, 15.0}, {0.8, kWorkHeight}, {1.0, kWorkHeight}});
    f.scanner.centre[2] = z;
    f.gauge = gauge(GaugeReading::Axis::Vertical, heightOnGauge(z), heightOnGauge(kWorkHeight));
    return f;
}

SchematicFrame ClipScript::checkLean(double t) const
{
    const bool roll = m_plan.motion == ClipMotion::CheckRoll;
    SchematicFrame f = baseFrame(true, roll ? ViewKind::Front : ViewKind::Side);
    // One and a quarter swings under a fading envelope. At t = 0.2 the sine peaks but the angle is
    // already cut from 16 to about 13.8 degrees; from t = 0.85 the envelope is zero and the
    // scanner stays upright.
    const double angle = 16.0 * std::sin(2.0 * CV_PI * 1.25 * t) * (1.0 - ease(t / 0.85));
    f.scanner = leaning({0.0, 0.0, kBoardTop}, roll ? angle : 0.0, roll ? 0.0 : angle);
    f.angleMark = AngleMark::Scanner;
    f.gauge = gauge(GaugeReading::Axis::Horizontal, 0.5 + angle / kGaugeDegrees, 0.5);
    return f;
}

SchematicFrame ClipScript::boardLayout(double t) const
{
    // Starts from an empty frame because baseFrame() would already add a board at the centre.
    SchematicFrame f;
    f.view = ViewKind::Oblique;
    f.scale = 3.5;
    f.origin = {240.0, 210.0};
    if (m_plan.fourBoards) {
        for (double x : {-17.5, 17.5}) {
            for (double y : {-12.5, 12.5}) {
                BoardPlacement b;
                b.centre = {x, y};
                f.boards.push_back(b);
            }
        }
        // The aim point (0, 0) lies in the gap between the four boards, so the cross is drawn on
        // the ground instead of on a board.
        f.boardCross = false;
        f.groundCross = true;
        f.beamHalfX = 36.0;
        f.beamHalfY = 28.0;
    } else {
        f.boards.push_back(BoardPlacement{});
        f.beamHalfX = 22.0;
        f.beamHalfY = 16.0;
    }
    const double arrive = ease(t / 0.6);
    f.scanner.centre = {-14.0 * (1.0 - arrive), -10.0 * (1.0 - arrive), 52.0};
    return f;
}

SchematicFrame ClipScript::lightPicture()
{
    SchematicFrame f = baseFrame(false, ViewKind::Oblique);
    f.lamp = true;
    return f;
}

} // namespace calibmedia
