#pragma once

// The project of the alignment road: two fused scans of one object from two
// orbits, recorded by the real scan engine from synthetic frames of the
// simulated scene, and two laser scans of the object on its marker plate.
//
//   "Scan 1"   colour scan, fused, meshed and textured (step 4);
//   "Scan 2"   the same object from an orbit that starts at another
//              azimuth, processed the same way;
//   "Laser 1"  a cross-line laser scan (point frames, monochrome), fused
//              (step 2) in the scene's coordinates;
//   "Laser 2"  a second laser pass from another azimuth and height, fused
//              in a frame of its own far from the first's.
//
// Each scan keeps the coordinates the engine gave its first registered
// frame; the true pose of Scan 2 in Scan 1's coordinates follows from the
// known camera paths: scan -> scene = (true pose of that frame) x
// (registered pose)^-1. The summary adds "truth" (16 values, row by row,
// Scan 2 -> Scan 1) and, per scan, "to_scene" (scan -> scene), so that a
// road can find places of the scene in either scan, and "laser_truth"
// (Laser 2 -> Laser 1).

#include "PanelProject.h"

#include <string>

namespace alignproject {

constexpr const char* kProjectName = "align";

// Copies the template (made first when missing; up to about a minute) into
// folder, which must hold no project yet, and fills out (the root file is
// <folder>/align.nalo; no device folder).
bool makeAlignProject(const std::string& folder, panelproject::PanelProject& out, std::string& why);

std::string templateFolder();

} // namespace alignproject
