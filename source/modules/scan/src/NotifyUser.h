#pragma once

#include <cstdint>
#include <vector>

namespace nl {

// The message the scan facade hands to its owner for one engine notice.
struct NotifyUser
{
    enum Kind : std::int32_t
    {
        KindData = 0,     // data: the notice's integer list (depth histogram)
        KindStatus = 1,   // scan status: code
        KindProgress = 2, // job progress: value (100 finished, 255 failed)
        KindValue = 3     // a float value: extra (gyro)
    };

    std::int32_t kind = KindData;
    std::vector<int> data;
    std::int32_t code = 0;
    std::int32_t value = 0;
    float extra = 0.0f;
};

} // namespace nl
