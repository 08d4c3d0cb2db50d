#pragma once

namespace AS {

// What a scanner delivers per frame (the stream's input mode).
enum DepthFrameType : int
{
    DEPTH_FRAME_IMAGE = 0,   // 16-bit depth images, converted to points here
    DEPTH_FRAME_POINTS = 1,  // point frames computed by the device
};

} // namespace AS
