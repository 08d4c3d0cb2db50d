#pragma once

#include "CameraParams.h"
#include "FrameIndex.h"
#include "FusionFrameSource.h"

#include <atomic>
#include <map>
#include <vector>

namespace AS {
namespace SLAM {

class FrameStore;
class GlobalFusion;

// The registered, usable frames of a frame store as the fusion reads them.
// Depth frames come back as depth images: the stored frame parsed at full
// resolution with its stored settings (depth band, clip plane), each valid
// point's z turned back into depth units, so the fusion sees exactly the
// depth the live parse used; with colour, the colour the stored colour image
// gives each pixel in the same parse (the colour image itself where the
// parse does not sample it). Point frames come back as their points.
// An abort flag, when given, makes every frame read fail once it is set and
// passes the abort on to the running fusion.
class StoreFusionSource final : public FusionFrameSource
{
public:
    StoreFusionSource(const FrameStore& store, bool withColour, const std::atomic<bool>* abortFlag = nullptr,
                      GlobalFusion* fusion = nullptr);

    int count() const override { return static_cast<int>(m_frames.size()); }
    bool frame(int i, FusionFrame& out) override;

    const std::vector<FrameIndex>& frames() const { return m_frames; }

private:
    const FrameStore& m_store;
    bool m_withColour;
    const std::atomic<bool>* m_abort;
    GlobalFusion* m_fusion;
    std::vector<FrameIndex> m_frames;
    std::map<int, CameraParams> m_cameras;
};

} // namespace SLAM
} // namespace AS
