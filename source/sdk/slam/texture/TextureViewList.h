/*
 * Keeps views in a vector, numbered in the order they were added.
 */
#pragma once

#include "TextureViewSource.h"

#include <vector>

namespace AS {
namespace SLAM {

// Views held in memory.
class TextureViewList final : public TextureViewSource
{
public:
    TextureViewList() = default;

    // Copying a cv::Mat shares its pixels, so a caller keeping the image must not alter it.
    void add(TextureView view) { m_views.push_back(std::move(view)); }
    void clear() { m_views.clear(); }

    int count() const override { return static_cast<int>(m_views.size()); }
    bool view(int i, TextureView& out) const override;

private:
    std::vector<TextureView> m_views;
};

} // namespace SLAM
} // namespace AS
