#pragma once

#include "MarkerRecord.h"

namespace sim {

// A marker seen in a rendered frame, with its ground truth: the record the
// scanner reports, the index of the marker in the scene and the pixel
// positions of its centre in the left (depth) and right infrared images.
struct MarkerObservation
{
    MarkerRecord record;
    int markerIndex = -1;
    double u = 0.0;
    double v = 0.0;
    double uRight = 0.0;
    double vRight = 0.0;
};

} // namespace sim
