#pragma once

namespace AS {
namespace SLAM {

struct FusionFrame;

// The frames a fusion reads, independent of where they are stored. The
// fusion asks for one frame at a time (never from two threads at once),
// possibly more than once, from the thread that runs it or from a reading
// thread of its own.
class FusionFrameSource
{
public:
    virtual ~FusionFrameSource() = default;

    // Number of frames (0 or more).
    virtual int count() const = 0;
    // Fills out with frame i (0 <= i < count()); out may hold a previous
    // frame, whose buffers the source may reuse. False when the frame cannot
    // be read; the fusion then skips it.
    virtual bool frame(int i, FusionFrame& out) = 0;
};

} // namespace SLAM
} // namespace AS
