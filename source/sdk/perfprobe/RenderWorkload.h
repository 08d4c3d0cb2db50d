#pragma once

#include "WorkloadResult.h"

class QOffscreenSurface;
struct PerfThresholds;

namespace perfprobe {

// The graphics part of the performance test: on the calling thread it makes
// an OpenGL context current on the surface, draws a lit sphere of the given
// number of triangles into an offscreen framebuffer frame after frame
// (waiting for each frame to finish), and checks that the sphere shows in
// the last frame. The surface must have been created on the GUI thread; the
// stop check is asked between frames. Once the frames take longer than
// giveUpSeconds (when above 0) the run ends as TooSlow.
class RenderWorkload
{
public:
    static WorkloadResult run(const PerfThresholds& thresholds, QOffscreenSurface* surface, const StopCheck& stop,
                              double giveUpSeconds = 0.0);
};

} // namespace perfprobe
