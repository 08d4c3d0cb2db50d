#include "EditRules.h"

#include <cmath>

namespace editrules {

double clampToLimits(const ParamLimits& limits, double value)
{
    if (std::isnan(value) || value < limits.lower) {
        return limits.lower;
    }
    return value > limits.upper ? limits.upper : value;
}

int iterationCount(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(value);
}

float simplifyKeepFraction(double ratioPercent)
{
    const float r = static_cast<float>(ratioPercent);
    return 1.0f - r / 100.0f;
}

const std::array<PageAction, kPageCount>& pageActions()
{
    // The action ids do not run in stack order (705 before 704, 708 before
    // 707, 710 before 709).
    static const std::array<PageAction, kPageCount> table{{
        {0, 700},  // quick edit
        {1, 701},  // point-cloud fusion
        {2, 702},  // point-cloud isolated points
        {3, 703},  // point-cloud overlap
        {4, 705},  // point-cloud simplification
        {5, 704},  // point-cloud smoothing
        {6, 706},  // meshing
        {7, 708},  // mesh hole filling
        {8, 707},  // mesh isolated parts
        {9, 710},  // mesh sharpening
        {10, 709}, // mesh smoothing
        {11, 711}, // mesh simplification
        {12, 712}, // texture mapping
    }};
    return table;
}

int stackIndexOfAction(int actionId)
{
    for (const PageAction& entry : pageActions()) {
        if (entry.actionId == actionId) {
            return entry.stackIndex;
        }
    }
    return -1;
}

bool designEntryEnabledForRender(int modelDataType)
{
    return modelDataType >= 1 && modelDataType <= 3;
}

EntryChange designEntryOnWorkMode(int toMode, bool hasDocument, bool scannerConnected)
{
    if (toMode != 1 || !hasDocument) {
        return EntryChange::Keep;
    }
    return scannerConnected ? EntryChange::Disable : EntryChange::Enable;
}

} // namespace editrules
