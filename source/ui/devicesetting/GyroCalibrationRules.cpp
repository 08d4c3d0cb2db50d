#include "GyroCalibrationRules.h"

namespace gyrorules {

int planeOf(Step step)
{
    switch (step) {
    case Step::VerticalReady:
    case Step::VerticalRunning:
        return 2;
    case Step::HorizontalReady:
    case Step::HorizontalRunning:
        return 0;
    default:
        return -1;
    }
}

Step started(Step step)
{
    switch (step) {
    case Step::VerticalReady:
        return Step::VerticalRunning;
    case Step::HorizontalReady:
        return Step::HorizontalRunning;
    default:
        return step;
    }
}

Step planeDone(Step step)
{
    switch (step) {
    case Step::VerticalRunning:
        return Step::HorizontalReady;
    case Step::HorizontalRunning:
        return Step::Finished;
    default:
        return step;
    }
}

bool canStart(Step step)
{
    return step == Step::VerticalReady || step == Step::HorizontalReady;
}

bool isRunning(Step step)
{
    return step == Step::VerticalRunning || step == Step::HorizontalRunning;
}

} // namespace gyrorules
