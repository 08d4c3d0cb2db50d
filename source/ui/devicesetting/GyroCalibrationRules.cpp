/*
 * Holds the calibration's step sequence and window geometry as functions without state; the caller
 * keeps the step and passes it in. Steps 0 and 2 are left through afterStart and steps 1 and 3
 * through afterPoll, while stepView tells what to show and do on entering a step.
 */
#include "GyroCalibrationRules.h"

#include <algorithm>

namespace gyrorules {

StepView stepView(int step)
{
    StepView view;
    switch (step) {
    case 0:
        view.startShown = true;
        view.animation = Animation::VerticalA;
        view.description = "请按图示握持扫描仪，进行垂直校准";
        break;
    case 1:
        view.animation = Animation::VerticalB;
        view.description = "请将扫描仪左右两端保持水平，按图示方向匀速旋转一圈";
        view.startPlane = 2;
        break;
    case 2:
        view.startShown = true;
        view.animation = Animation::HorizontalA;
        view.description = "请按图示握持扫描仪，进行水平校准";
        break;
    case 3:
        view.animation = Animation::HorizontalB;
        view.description = "请将扫描仪把手保持与身体保持垂直，按图示方向匀速旋转一圈";
        view.startPlane = 0;
        break;
    // Any step outside 0 to 3 lands here, not just 4, and asks for the date to be written.
    default:
        view.finishPage = true;
        view.writesDate = true;
        break;
    }
    return view;
}

int afterStart(int step)
{
    if (step == 0) {
        return 1;
    }
    if (step == 2) {
        return 3;
    }
    return step;
}

int pollPlane(int step)
{
    if (step == 1) {
        return 2;
    }
    if (step == 3) {
        return 0;
    }
    return -1;
}

int afterPoll(int step, int state)
{
    // A poll cannot skip the start button: step 1 with state 1 becomes 2, but step 2 with state 1
    // stays 2 because pollPlane gives -1.
    if (state != 1 || pollPlane(step) < 0) {
        return step;
    }
    return step + 1;
}

bool disconnectEnds(int step)
{
    return step < 4;
}

AnimationFiles animationFiles(int modelIndex)
{
    switch (modelIndex) {
    case 15:
    case 22:
        return {"gyro_h2.gif", "gyro_v2.gif"};
    case 3:
        return {"tosk2_gyro_h.gif", "tosk2_gyro_v.gif"};
    case 19:
        return {"velta2_gyro_h.gif", "velta2_gyro_v.gif"};
    case 21:
        return {"bolterwyn_h.gif", "bolterwyn_v.gif"};
    default:
        return {"corbalt_gyro_h.gif", "corbalt_gyro_v.gif"};
    }
}

QRect fitAnimation(const QSize& frame, const QSize& movie)
{
    // A missing or unreadable animation has no size to scale by.
    if (movie.width() <= 0 || movie.height() <= 0) {
        return QRect(QPoint(0, 0), frame);
    }
    const float horizontal = static_cast<float>(frame.width()) / static_cast<float>(movie.width());
    const float vertical = static_cast<float>(frame.height()) / static_cast<float>(movie.height());
    // The smaller scale wins, so neither side overflows. A 400x200 movie in an 800x600 frame has
    // scales 2 and 3; it becomes 800x400, placed 100 down.
    if (horizontal < vertical) {
        const int height = static_cast<int>(static_cast<float>(movie.height()) * horizontal);
        return QRect(0, (frame.height() - height) / 2, frame.width(), height);
    }
    const int width = static_cast<int>(static_cast<float>(movie.width()) * vertical);
    return QRect((frame.width() - width) / 2, 0, width, frame.height());
}

QSize initialSize(const QSize& available)
{
    return QSize(std::min(available.width(), 1600), std::min(available.height(), 900));
}

} // namespace gyrorules
