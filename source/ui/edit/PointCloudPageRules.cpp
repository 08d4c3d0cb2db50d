/*
 * Stateless conversions that turn control values into algorithm arguments and configured defaults
 * into values the controls can show.
 */
#include "PointCloudPageRules.h"

#include <cmath>

namespace pcrules {

bool isGeometricMethod(int methodId)
{
    return methodId != kUniformMethod;
}

float simplifyKeepRatio(double ratioPercent)
{
    // Without this test NaN would pass through the subtraction and reach the point count's
    // conversion to int.
    if (std::isnan(ratioPercent)) {
        return 1.0f;
    }
    return static_cast<float>(1.0 - ratioPercent / 100.0);
}

int keptPointCount(unsigned pointCount, float keepRatio)
{
    return static_cast<int>(static_cast<float>(pointCount) * keepRatio);
}

double shownSmoothRadius(int configured)
{
    return editrules::clampToLimits(kSmoothRadius, configured);
}

double shownSmoothIterations(int configured)
{
    return editrules::clampToLimits(kSmoothIterations, configured);
}

} // namespace pcrules
