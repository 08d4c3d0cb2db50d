#pragma once

#include <string>

namespace calibmedia {

enum class ClipMotion {
    Level,       // the scanner comes down to its working height over a flat board
    ScannerTilt, // the scanner leans about the aiming cross, then moves along the tilt line
    BoardPose,   // the board turns a quarter clockwise (from the second pose on) and is raised on its stand
    CheckHeight, // the scanner is too high, too low, then right
    CheckRoll,   // the scanner rocks left and right and settles upright
    CheckPitch,  // the same forwards and backwards
    BoardLayout, // a far camera high above one board or four, moving over the aiming cross
};

// What one clip shows. Clips with equal keys are equal.
struct ClipPlan
{
    ClipMotion motion = ClipMotion::Level;
    bool levelView = false; // seen level with the table (the tip clips) instead of from above
    double rollDeg = 0.0;   // ScannerTilt: lean to the right (> 0) or left
    double pitchDeg = 0.0;  // ScannerTilt: lean forwards (> 0) or backwards
    int boardPose = 1;      // BoardPose: 1 to 4
    bool fourBoards = false; // BoardLayout

    std::string key() const;
};

} // namespace calibmedia
