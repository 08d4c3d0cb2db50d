#pragma once

#include "TextureView.h"

namespace AS {
namespace SLAM {

// Where the texturing takes its colour views from (the key frames of one
// scan, of several scans, or a list in memory). The texturing asks for the
// views one at a time, from one thread, and may ask for the same view more
// than once (it keeps at most one image in memory at a time).
class TextureViewSource
{
public:
    virtual ~TextureViewSource() = default;

    // Number of views, numbered 0 .. count() - 1.
    virtual int count() const = 0;
    // Fills out with view i; false when the view is not available (it is
    // then skipped).
    virtual bool view(int i, TextureView& out) const = 0;
};

} // namespace SLAM
} // namespace AS
