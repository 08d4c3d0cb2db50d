// The board poses the calibration road holds in front of the simulated laser
// scanner (data/devices/README.md, "The hand file"): for each step of a plan,
// the pose on target and one off target, as the hand file's 16 numbers.
//
//     naloscan_calibhand WIDTH HEIGHT POSITION [OPTICS] < steps
//
// WIDTH x HEIGHT is the scanner's calibration image size, POSITION the
// settings' position tolerance in pixels (group [threshold]), OPTICS the
// description's "optics" ("calibration", the default, or "scanner": the
// scanner seen through the optics it scans with). Each line of
// the input is one step, "INDEX HEIGHT ANGLE_LR ANGLE_FB X Y W H" (the plan
// record's index, height, tilts and left mark rectangle); each line of the
// output its poses as a JSON object:
//
//     {"index": I, "on": [16 numbers], "off": [16 numbers], "offHints": BITS,
//      "onView": {...}, "offView": {...}}
//
// "on" is the step's pose as the calibration run test places it (the marks'
// centre in the mark rectangle, the height and the tilts of the step); "off"
// the same pose moved sideways in the camera's image plane, just far enough
// that the marks leave the rectangle by a clear margin while the board stays
// whole in both cameras: the frame check then reports the board out of its
// region (code 9) with the move hint bits "offHints" (1 left, 2 right, 4
// forward, 8 backward), and holds height and tilts. A view gives what the
// frame check would see: the marks' box, the distance, the tilts and the
// points inside each image. A step that has no such pose off target (the
// board cannot be moved without leaving a camera) gets "off": null.
// Exits 2 on bad input.

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "CalibRig.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// How far past the rectangle and its tolerance the marks are taken, pixels.
constexpr double kClearMargin = 30.0;
// Sideways moves tried, millimetres, smallest first.
constexpr double kShiftStep = 5.0;
constexpr double kShiftMost = 120.0;

void printMatrix(const DIZ::Matrix4x4& m)
{
    std::printf("[");
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::printf("%s%.9g", r + c ? ", " : "", r == 3 ? (c == 3 ? 1.0 : 0.0) : m(r, c));
        }
    }
    std::printf("]");
}

void printView(const sim::PoseView& v)
{
    std::printf("{\"minX\": %.1f, \"maxX\": %.1f, \"minY\": %.1f, \"maxY\": %.1f, \"distance\": %.2f, "
                "\"angleLR\": %.2f, \"angleFB\": %.2f, \"leftPoints\": %d, \"rightPoints\": %d}",
                v.minX, v.maxX, v.minY, v.maxY, v.distance, v.angleLR, v.angleFB, v.leftPoints, v.rightPoints);
}

// The move hint bits the frame check gives a box of marks outside the
// rectangle (x, y, w, h) widened by the tolerance; 0 when it lies inside
// with kClearMargin to spare on no side.
int clearHints(const sim::PoseView& v, const sim::CalibPoseTarget& t, int position)
{
    const double margin = position + kClearMargin;
    int hints = 0;
    if (v.minY < t.mark[1] - margin)
        hints |= 4;
    if (v.maxY > t.mark[1] + t.mark[3] + margin)
        hints |= 8;
    if (v.minX < t.mark[0] - margin)
        hints |= 1;
    if (v.maxX > t.mark[0] + t.mark[2] + margin)
        hints |= 2;
    return hints;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT POSITION [OPTICS] < steps\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int position = std::atoi(argv[3]);
    const std::string optics = argc == 5 ? argv[4] : "calibration";
    if (width < 8 || height < 8 || position < 0 || (optics != "calibration" && optics != "scanner")) {
        std::fprintf(stderr, "bad size, tolerance or optics\n");
        return 2;
    }
    // The optics the frames are rendered with, at the calibration size, and
    // the simulated board: the left camera does not drift.
    const sim::CameraRig rig = optics == "scanner" ? sim::CameraRig::makeDefault(width, height, width, height)
                                                   : sim::scaleCalibScanner(sim::makeType16Scanner(), width, height).rig;
    const sim::CalibRenderer renderer(rig, sim::makeSimBoard());
    // Sideways in the left camera's image plane, each way.
    const DIZ::Vector3 moves[4] = {{1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}};

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream in(line);
        sim::CalibPoseTarget target;
        if (!(in >> target.index >> target.height >> target.angleLR >> target.angleFB >> target.mark[0] >>
              target.mark[1] >> target.mark[2] >> target.mark[3])) {
            std::fprintf(stderr, "not a step: %s\n", line.c_str());
            return 2;
        }
        const DIZ::Matrix4x4 on = sim::stepBoardPose(renderer, target);
        const sim::PoseView onView = sim::viewOfPose(renderer, on);

        bool found = false;
        DIZ::Matrix4x4 off;
        sim::PoseView offView;
        int offHints = 0;
        for (double shift = kShiftStep; shift <= kShiftMost && !found; shift += kShiftStep) {
            for (const DIZ::Vector3& move : moves) {
                DIZ::Matrix4x4 moved = on;
                moved.SetTranslation(on.GetTranslation() + move * shift);
                const sim::PoseView v = sim::viewOfPose(renderer, moved);
                const int hints = clearHints(v, target, position);
                if (hints != 0 && v.leftPoints >= onView.leftPoints && v.rightPoints >= onView.rightPoints) {
                    found = true;
                    off = moved;
                    offView = v;
                    offHints = hints;
                    break;
                }
            }
        }

        std::printf("{\"index\": %d, \"on\": ", target.index);
        printMatrix(on);
        std::printf(", \"onView\": ");
        printView(onView);
        if (found) {
            std::printf(", \"off\": ");
            printMatrix(off);
            std::printf(", \"offHints\": %d, \"offView\": ", offHints);
            printView(offView);
        } else {
            std::printf(", \"off\": null");
        }
        std::printf("}\n");
    }
    return 0;
}
