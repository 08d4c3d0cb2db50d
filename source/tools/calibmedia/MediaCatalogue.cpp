/*
 * Derives the list of media files for every scanner folder from one table. A row gives the folder
 * name, the way the five poses are taken and the layout for the far-camera check. folders() lists
 * the names in table order; entries() looks one up, expands its step set into five plans and
 * builds the step, tip and check files from them. Families with the same step set get equal plans,
 * and so equal clip keys.
 */
#include "MediaCatalogue.h"

#include <algorithm>
#include <array>

namespace calibmedia {

namespace {

// How a family's five calibration poses are taken.
enum class StepSet {
    BoardPosed,      // the board is raised on its stand in four directions
    Lean30,          // the scanner leans 30 degrees: left, right, forwards, backwards
    Lean30FrontFirst, // the same, forwards before right
    Lean20,          // the scanner leans 20 degrees
};

struct Family
{
    const char* folder;
    StepSet steps;
    bool fourBoards; // layout of the far-camera check
};

// The array size must match the number of rows. A size left too large would add zero-filled rows
// whose null folder name folders() would then turn into a string.
const std::array<Family, 17> kFamilies{{
    {"tosk", StepSet::Lean30, false},
    {"velta", StepSet::Lean30, false},
    {"kev3", StepSet::BoardPosed, false},
    {"kev3plus", StepSet::Lean30, false},
    {"corbalt", StepSet::BoardPosed, false},
    {"velta2", StepSet::Lean30, false},
    {"velta2Film", StepSet::Lean30, true},
    {"tosk2", StepSet::Lean30, false},
    {"tosk2Film", StepSet::Lean30, false},
    {"quendaN", StepSet::Lean30, false},
    {"quendaFilmN", StepSet::Lean30, false},
    {"quendaF", StepSet::Lean30, true},
    {"quendaFilmF", StepSet::Lean30, true},
    {"kev3_2A8", StepSet::BoardPosed, false},
    {"bolterwyn2pro", StepSet::Lean30FrontFirst, false},
    {"glimtplus", StepSet::Lean30, false},
    {"tovan", StepSet::Lean20, false},
}};

ClipPlan lean(double roll, double pitch)
{
    ClipPlan c;
    c.motion = ClipMotion::ScannerTilt;
    c.rollDeg = roll;
    c.pitchDeg = pitch;
    return c;
}

// The clips of the five poses, in step order.
std::array<ClipPlan, 5> steps(StepSet set)
{
    std::array<ClipPlan, 5> out;
    out[0].motion = ClipMotion::Level;
    switch (set) {
    case StepSet::BoardPosed:
        // The step number doubles as the pose number, so steps 1 to 4 use exactly the range 1 to 4
        // that BoardPose accepts.
        for (int i = 1; i < 5; ++i) {
            out[i].motion = ClipMotion::BoardPose;
            out[i].boardPose = i;
        }
        break;
    case StepSet::Lean30:
        out[1] = lean(-30, 0);
        out[2] = lean(30, 0);
        out[3] = lean(0, 30);
        out[4] = lean(0, -30);
        break;
    case StepSet::Lean30FrontFirst:
        out[1] = lean(-30, 0);
        out[2] = lean(0, 30);
        out[3] = lean(30, 0);
        out[4] = lean(0, -30);
        break;
    case StepSet::Lean20:
        out[1] = lean(-20, 0);
        out[2] = lean(20, 0);
        out[3] = lean(0, 20);
        out[4] = lean(0, -20);
        break;
    }
    return out;
}

} // namespace

const std::vector<std::string>& MediaCatalogue::folders()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& f : kFamilies) {
            out.emplace_back(f.folder);
        }
        return out;
    }();
    return names;
}

std::vector<MediaCatalogue::Entry> MediaCatalogue::entries(const std::string& folder)
{
    // The name must match exactly, including case.
    const auto family = std::find_if(kFamilies.begin(), kFamilies.end(),
                                     [&](const Family& f) { return folder == f.folder; });
    if (family == kFamilies.end()) {
        return {};
    }
    std::vector<Entry> out;
    const auto poses = steps(family->steps);
    for (int i = 0; i < 5; ++i) {
        out.push_back({"step" + std::to_string(i) + ".mp4", false, poses[i]});
    }
    for (int i = 0; i < 5; ++i) {
        // The same pose as the step clip of that number, seen level; levelView is part of the key,
        // so the two never count as equal.
        ClipPlan tip = poses[i];
        tip.levelView = true;
        out.push_back({"tip" + std::to_string(i) + ".mp4", false, tip});
    }
    // The clip stays at its defaults here and must not be used: lightPicture tells the caller to
    // draw the still instead.
    out.push_back({"checkLight.png", true, {}});
    // One plan is reused for the four checks. Setting fourBoards last keeps it out of the first
    // three, whose motions have no use for it.
    ClipPlan check;
    check.motion = ClipMotion::CheckHeight;
    out.push_back({"checkTipHeight.mp4", false, check});
    check.motion = ClipMotion::CheckRoll;
    out.push_back({"checkTipLR.mp4", false, check});
    check.motion = ClipMotion::CheckPitch;
    out.push_back({"checkTipFB.mp4", false, check});
    check.motion = ClipMotion::BoardLayout;
    check.fourBoards = family->fourBoards;
    out.push_back({"checkTipPlate.mp4", false, check});
    return out;
}

} // namespace calibmedia
