#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace nl {

// A notice the processor raises towards its facade: scan status codes,
// job progress (code 0x10000000, progress in value), depth histograms
// (0x20000000, bins in data) and the gyro value (0x20000003, in extra).
struct notify_object
{
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::int32_t value2 = 0;
    float extra = 1.0f;
    std::vector<int> data;
};

// The facade's event sink. The processor calls it from its own threads with
// a notice and a completion callback that the receiver calls when done.
using ScanEventCallback = std::function<void(const notify_object&, std::function<void()>)>;

} // namespace nl
