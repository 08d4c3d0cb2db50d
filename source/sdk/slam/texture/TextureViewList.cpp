/*
 * Hands out stored views by index, refusing any index outside the stored range.
 */
#include "TextureViewList.h"

namespace AS {
namespace SLAM {

bool TextureViewList::view(int i, TextureView& out) const
{
    if (i < 0 || i >= count()) {
        return false;
    }
    out = m_views[static_cast<std::size_t>(i)];
    return true;
}

} // namespace SLAM
} // namespace AS
