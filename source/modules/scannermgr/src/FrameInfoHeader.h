#pragma once

#include <cstdint>

namespace nl {

// Button state carried by a frame (IFrameData::getInfoHeader).
struct FrameInfoHeader
{
    std::int32_t keyCode = 0;      // code of the button last changed, sign-extended; 0 none
    std::uint8_t keyPressed = 0;   // 1 while that button is down
    std::int32_t keyValue = 0;     // value the button reports
};

} // namespace nl
