#pragma once

#include "SlamCompareMetrics.h"

#include <string>

// What the benchmark prints for one pipeline. Per-frame time is live
// tracking plus fusion of that frame (reading the images excluded), wall
// clock, in milliseconds.
struct PipelineFigures
{
    bool available = false;
    // Why the figures are missing, or a remark printed with them.
    std::string note;
    int frames = 0;
    int lostFrames = 0;
    double meanMs = 0.0;
    double p95Ms = 0.0;
    double maxMs = 0.0;
    double totalSeconds = 0.0;
    SlamCompareMetrics::PoseError pose;
    SlamCompareMetrics::SurfaceError surface;
};
