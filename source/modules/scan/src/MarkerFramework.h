#pragma once

#include "MarkerFrameworkPoint.h"

#include <cstdint>
#include <vector>

namespace nl {

// A set of markers (a global marker framework or the markers of a scan).
struct MarkerFramework
{
    std::int32_t kind = 0;
    std::vector<MarkerFrameworkPoint> points;
};

} // namespace nl
