#pragma once

#include "EditRules.h"

// Limits, starting values and conversions of the point-cloud simplify and
// smooth pages, kept apart from the widgets so that they can be checked
// without a display.
namespace pcrules {

// ---- simplification

// The ratio is the share of the points to remove, in percent.
constexpr editrules::ParamLimits kSimplifyRatio{1, 99, 1, 0};
// Not configurable: every refresh starts at 40 % again.
constexpr double kSimplifyRatioStart = 40;

// The downsampling method buttons' ids in their group.
constexpr int kUniformMethod = 0;
constexpr int kGeometricMethod = 1;
// Any id but the uniform one samples by geometry.
bool isGeometricMethod(int methodId);

// The share of the points a removal of ratioPercent keeps:
// 1 - r / 100 worked out in double and handed on as a float (40 % keeps
// 0.6). A ratio that is not a number removes nothing.
float simplifyKeepRatio(double ratioPercent);
// The number of points the document keeps of pointCount: the
// single-precision product, truncated (1000 points at 0.6 keep 600).
int keptPointCount(unsigned pointCount, float keepRatio);

// ---- smoothing

// The radius is the number of neighbours, the repeat count the number of
// iterations.
constexpr editrules::ParamLimits kSmoothRadius{3, 20, 1, 0};
constexpr editrules::ParamLimits kSmoothIterations{1, 50, 1, 0};
// Used when the configuration has no whole-number default.
constexpr int kSmoothRadiusFallback = 10;
constexpr int kSmoothIterationsFallback = 10;

// What the controls show for a configured default: clamped into their
// limits (a radius of 30 shows as 20, one of 1 as 3).
double shownSmoothRadius(int configured);
double shownSmoothIterations(int configured);

} // namespace pcrules
