#pragma once

#include "ClipPlan.h"
#include "SchematicFrame.h"

#include <opencv2/core.hpp>

namespace calibmedia {

// The frames of one clip: where board and scanner are at each moment. A
// clip runs about two and a half seconds; a player loops it, so each one ends
// holding the pose it teaches.
class ClipScript
{
public:
    static constexpr int kFrameCount = 24;
    static constexpr double kFramesPerSecond = 10.0;
    static cv::Size frameSize() { return {480, 320}; }

    explicit ClipScript(const ClipPlan& plan);

    int frameCount() const { return kFrameCount; }
    SchematicFrame frame(int index) const;

    // The still picture of the lighting tip: a lamp over board and scanner.
    static SchematicFrame lightPicture();

private:
    SchematicFrame level(double t) const;
    SchematicFrame scannerTilt(double t) const;
    SchematicFrame boardPose(double t) const;
    SchematicFrame checkHeight(double t) const;
    SchematicFrame checkLean(double t) const;
    SchematicFrame boardLayout(double t) const;

    ClipPlan m_plan;
};

} // namespace calibmedia
