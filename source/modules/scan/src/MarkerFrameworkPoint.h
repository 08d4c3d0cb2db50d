#pragma once

#include "Vector3.h"

#include <cstdint>

namespace nl {

// One marker of a marker framework.
struct MarkerFrameworkPoint
{
    std::int32_t id = -1;
    DIZ::Vector3 position;
    DIZ::Vector3 normal;
    std::int32_t tag = 0;
};

} // namespace nl
