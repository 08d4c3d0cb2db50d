#pragma once

#include "FrameIndex.h"
#include "TextureViewSource.h"

#include <vector>

namespace AS {
namespace SLAM {

class FrameStore;

// The colour views of a frame store for texturing: its registered, usable
// key frames (every registered, usable frame when none is a key frame); a
// frame without a colour image is skipped. Each is seen by the colour camera of its
// camera set: world-to-camera = (depth -> colour) x pose^-1.
class StoreTextureViewSource final : public TextureViewSource
{
public:
    explicit StoreTextureViewSource(const FrameStore& store);

    int count() const override { return static_cast<int>(m_frames.size()); }
    bool view(int i, TextureView& out) const override;

private:
    const FrameStore& m_store;
    std::vector<FrameIndex> m_frames;
};

} // namespace SLAM
} // namespace AS
