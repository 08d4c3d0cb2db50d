#pragma once

#include "CalibBoardRender.h"

#include "Matrix4x4.h"

#include <array>
#include <string>
#include <vector>

namespace sim {

// One board pose a calibration step asks for, as the step plans give it:
// the scanner's distance from the board (mm), its left/right and
// front/back tilt (degrees) and the region (left, top, width, height) in
// which the board's reference marks have to appear in the left image. A
// height of -1 and angles of -360 ask for nothing (prepose steps).
struct CalibPoseTarget
{
    std::string name;
    int index = 0;
    int height = 0;
    int angleLR = 0;
    int angleFB = 0;
    std::array<int, 4> mark{{0, 0, 0, 0}};
    bool check = false;
};

// The steps of the built-in plans of calibration device type 16:
// calibration (15 steps), check (1 step) and prepose (6 steps), in plan
// order.
std::vector<CalibPoseTarget> type16CalibrationSteps();
std::vector<CalibPoseTarget> type16CheckSteps();
std::vector<CalibPoseTarget> type16PreposeSteps();

// How a step's pose is placed.
//
// The frame check of device type 16 reports its mark positions and tilt
// angles for the left image turned by 180 degrees ((x, y) -> (W - x, H - y),
// angles negated): with mirrored set, the mark region and the tilt are
// taken in that turned view. The board is placed so that its tilt normal n
// (left camera coordinates, the view's axes) has n.x / n.z = tan(angleLR),
// n.y / n.z = tan(angleFB); the centre of its reference marks lies on the
// ray through the mark region's centre; and the centre of its points lies
// at the step's height along the left camera's axis (the frame check's
// distance). The board is turned in its plane by 180 or 0 degrees (the
// first in the turned view is upright), whichever leaves more of its points
// inside both infrared images, 40 pixels from the edges.
struct PosePlacement
{
    bool mirrored = true;
    // Height and tilt of steps that ask for none (prepose steps): level at
    // preposeHeight, each step tilted by its own small angle.
    int preposeHeight = 250;
};

// Board -> raw left camera for a step (see PosePlacement). The renderer
// gives the rig and the printed board.
DIZ::Matrix4x4 stepBoardPose(const CalibRenderer& renderer, const CalibPoseTarget& step,
                             const PosePlacement& placement = {});

// Board -> raw left camera for reading the board's QR code: the board
// square to the colour camera (its x and y along the camera's), the centre
// of the printed QR code on the colour camera's axis, distance mm from it.
DIZ::Matrix4x4 qrBoardPose(const CalibRenderer& renderer, double distance = 250.0);

// What the frame check would see of a pose: the pixel box of the reference
// marks in the left image (in the turned view when mirrored), the distance
// of the board centre along the left camera's axis, the tilt angles as the
// placement defines them, and the board points inside each infrared image
// (40 pixels from the edges).
struct PoseView
{
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    double distance = 0.0;
    double angleLR = 0.0;
    double angleFB = 0.0;
    int leftPoints = 0;
    int rightPoints = 0;
};
PoseView viewOfPose(const CalibRenderer& renderer, const DIZ::Matrix4x4& boardToLeft, bool mirrored = true);

} // namespace sim
