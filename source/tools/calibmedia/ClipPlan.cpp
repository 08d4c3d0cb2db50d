/*
 * Builds a text key from the fields its motion uses, so plans differing in an unused field share
 * one; a level-view tilt of -30, 0 gives 1Lr-30p0.
 */
#include "ClipPlan.h"

#include <sstream>

namespace calibmedia {

std::string ClipPlan::key() const
{
    std::ostringstream out;
    out << static_cast<int>(motion) << (levelView ? "L" : "O");
    switch (motion) {
    case ClipMotion::ScannerTilt:
        out << "r" << rollDeg << "p" << pitchDeg;
        break;
    case ClipMotion::BoardPose:
        out << "b" << boardPose;
        break;
    case ClipMotion::BoardLayout:
        out << (fourBoards ? "4" : "1");
        break;
    default:
        break;
    }
    return out.str();
}

} // namespace calibmedia
