#pragma once

#include "CameraRig.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <array>
#include <string>
#include <vector>

namespace sim {

// A laser plane: the points X with normal . X + offset = 0 (normal of unit
// length, millimetres), in the coordinates of the raw left infrared camera.
struct LaserPlane
{
    DIZ::Vector3 normal{1.0, 0.0, 0.0};
    double offset = 0.0;

    double distance(const DIZ::Vector3& p) const { return normal.Dot(p) + offset; }
};

// Number of laser line directions and of planes per direction.
constexpr int kLaserDirections = 3;
constexpr int kLaserPlanesPerDirection = 7;
using LaserPlaneSet = std::array<std::vector<LaserPlane>, kLaserDirections>;

// The optics of a laser scanner under calibration, as the simulator renders
// it: the camera rig (raw infrared cameras with distortion, rectifying
// rotations, colour camera) and the laser planes, kLaserPlanesPerDirection
// for each of the kLaserDirections directions, ids 0 to 6 in each.
//
// Raw camera coordinates (what calibration measures): the raw left camera is
// the reference; X_right = rig.leftToRight() X_left;
// X_colour = calibLeftToColour(rig) X_left.
struct CalibScanner
{
    CameraRig rig;
    LaserPlaneSet laserPlanes;
};

// Raw left camera -> colour camera (rig.depthToColour * R1).
DIZ::Matrix4x4 calibLeftToColour(const CameraRig& rig);
// Raw left camera -> raw right camera (rig.leftToRight()).
DIZ::Matrix4x4 calibLeftToRight(const CameraRig& rig);

// The scanner of calibration device type 16 ("0L1"): infrared cameras
// 1600 x 1200 (focal lengths about 1500 px, distortion k1 about -0.07,
// k2 about 0.09, small tangential terms, principal points a few pixels off
// the centre), 80 mm apart, each turned by about one degree towards the
// other and a little about the other axes (the rectifying rotations undo
// it); colour camera 1600 x 1200 (focal length about 1380 px, its own
// distortion) 40 mm right of and 22 mm above the left camera, turned by
// under a degree. Rectified pair: focal length 1480 px, principal point
// (799.5, 599.5). Laser emitter 40 mm right of and 12 mm below the left
// camera; direction 0 fans planes whose lines run at +45 degrees in the
// image, direction 1 at -45 degrees (the two cross directions), direction 2
// vertical lines (the parallel direction); plane i of a direction is turned
// (i - 3) * 5 degrees about the line.
CalibScanner makeType16Scanner();

// The scanner with images of width x height from its raw left camera: every
// camera's image size, focal lengths and principal point scaled by
// width / leftRaw.width across and height / leftRaw.height down (the
// rectified camera's too); distortion, poses and laser planes kept. The
// type-16 scanner at 800 x 600 is the 1600 x 1200 one at half size.
CalibScanner scaleCalibScanner(const CalibScanner& scanner, int width, int height);

// The rectified baseline of makeType16Scanner, millimetres.
constexpr double kType16Baseline = 80.0;

// Changes that take a scanner out of its calibration.
struct ScannerPerturbation
{
    // Right camera turned about its own x axis (degrees; moves its image
    // up or down, the kind of change a precision check sees).
    double rightTurnDegrees = 0.2;
    // Focal lengths (fx, fy) of the raw right camera multiplied by this.
    double rightFocalScale = 1.01;
    // Baseline multiplied by this (the right camera moves along the
    // baseline; the rectified frames keep their axes).
    double baselineScale = 0.94;
    // Every laser plane moved along its normal by this (millimetres).
    double laserShift = 0.5;
};

// The scanner with the changes applied; the rectification stays exact (the
// rectifying rotation of the right camera absorbs its turn).
CalibScanner perturbScanner(const CalibScanner& scanner, const ScannerPerturbation& change = {});

// A plane in raw left camera coordinates expressed in other coordinates
// (X_other = leftToOther X_left).
LaserPlane transformPlane(const LaserPlane& plane, const DIZ::Matrix4x4& leftToOther);

} // namespace sim
