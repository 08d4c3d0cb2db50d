// The gallery's pictures of the calibration's pose guidance view: the
// scanner over the board, seen from the front and above, leaning by a
// step's angle to the side and, with the view turned, towards the viewer,
// with its guide lines, sector and angle mark. The scanner's loop is paused
// at its lowest point so that the pictures stay the same from run to run.
#include "GallerySupport.h"

#include "CalibOsgModelWidget.h"

namespace {

using gallery::Gallery;

void poseView(Gallery& g)
{
    struct Pose
    {
        const char* state;
        float view[3];
        float tilt[2];
    };
    const Pose poses[] = {
        {"tilt_left_right", {30.0f, 0.0f, 0.0f}, {0.0f, 30.0f}},
        {"tilt_front_back", {30.0f, 0.0f, 35.0f}, {30.0f, 0.0f}},
    };
    for (const Pose& pose : poses) {
        g.host();
        auto* view = new CalibOsgModelWidget;
        view->setFixedSize(480, 360);
        g.add(view);
        view->setViewRotation(pose.view[0], pose.view[1], pose.view[2]);
        view->setTiltAngle(pose.tilt[0], pose.tilt[1]);
        view->pauseScanner();
        g.shot(QStringLiteral("CalibOsgModelWidget"), QString::fromLatin1(pose.state));
    }
}

} // namespace

std::vector<gallery::Part> gallery::poseViewParts()
{
    return {poseView};
}
