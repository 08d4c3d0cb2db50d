#pragma once

#include <cstdint>

// The marker detector's thresholds, handed over as one record.
struct MarkerDetectionParams
{
    double minAb = 0.5;
    double maxMeanFitError = 0.3;
    double maxMaxFitError = 0.6;
    std::int32_t minWidthHeight = 3;
    double epipolarError = 1.5;
    double diameter = 5.0;
    double abThreshold = 0.5;
};
