#pragma once

// One picture of a calibration step schematic: what lies on the table, where
// the scanner is and which indicator is drawn beside it. World units are
// centimetres: x to the right, y away from the viewer, z up; the table top is
// z = 0.

#include <opencv2/core.hpp>

#include <vector>

namespace calibmedia {

enum class ViewKind {
    Oblique, // from the front left, above the table
    Front,   // level with the table, looking along +y
    Side,    // level with the table, looking along -x (far side to the right)
};

// A board on the table. Turned about the vertical by yawDeg (positive
// anticlockwise seen from above), then raised on its stand: tiltXDeg > 0
// lifts the far edge, tiltYDeg > 0 the left edge. The lowest edge rests on
// the table.
struct BoardPlacement
{
    cv::Vec2d centre{0.0, 0.0};
    double yawDeg = 0.0;
    double tiltXDeg = 0.0;
    double tiltYDeg = 0.0;
};

// The scanner's head centre and how its top leans: rollDeg > 0 to the right,
// pitchDeg > 0 forwards (away from the viewer). Unturned it looks straight
// down.
struct ScannerPlacement
{
    cv::Vec3d centre{0.0, 0.0, 24.0};
    double rollDeg = 0.0;
    double pitchDeg = 0.0;
};

// The slider the calibration page shows: a groove, a white target zone and a
// red cursor that turns green inside the zone. Values are fractions of the
// groove, 0 at the left (bottom) end.
struct GaugeReading
{
    enum class Axis { None, Vertical, Horizontal };
    Axis axis = Axis::None;
    double value = 0.5;
    double zoneFrom = 0.45;
    double zoneTo = 0.55;
};

enum class TiltLine { None, AlongX, AlongY };

// Where the angle between two directions is marked with an arc.
enum class AngleMark { None, Scanner, Board };

struct SchematicFrame
{
    ViewKind view = ViewKind::Oblique;
    double scale = 5.0;             // pixels per centimetre
    cv::Point2d origin{240.0, 240.0}; // picture position of the world origin

    std::vector<BoardPlacement> boards;
    bool boardCross = true;  // aiming cross in the middle of each board
    bool groundCross = false; // aiming cross on the table at the origin
    TiltLine tiltLine = TiltLine::None;

    bool scannerShown = true;
    ScannerPlacement scanner;
    double beamHalfX = 13.0; // half opening angles of the projected field
    double beamHalfY = 10.0;

    GaugeReading gauge;
    AngleMark angleMark = AngleMark::None;
    bool lamp = false;
};

} // namespace calibmedia
