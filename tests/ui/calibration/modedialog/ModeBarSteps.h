#pragma once

// The values the mode dialog's progress bar takes from 0, tick by tick, up
// to 98 where it waits: steps of 5 to 60, of 2 to 90, then of 1.

#include <vector>

namespace modetest {

inline std::vector<int> barSteps()
{
    std::vector<int> steps;
    for (int v = 5; v <= 60; v += 5) {
        steps.push_back(v);
    }
    for (int v = 62; v <= 90; v += 2) {
        steps.push_back(v);
    }
    for (int v = 91; v <= 98; ++v) {
        steps.push_back(v);
    }
    return steps;
}

} // namespace modetest
