#pragma once

#include <cstdint>
#include <string>

namespace nl {

// One entry of a scan's frame list as the facade reports it.
struct FrameListInfo
{
    std::int32_t fusionId = 0;
    std::int32_t frameId = 0;
    std::uint8_t flag = 0;
    std::string name;
};

} // namespace nl
