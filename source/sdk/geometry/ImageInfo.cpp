/*
 * Holds an 8-bit interleaved image whose dimensions and buffer change together, so an empty image
 * always has zero width, height and channels.
 */
#include "ImageInfo.h"

#include <cstddef>

namespace DIZ {

ImageInfo::ImageInfo(int width, int height, int channels)
{
    Resize(width, height, channels);
}

bool ImageInfo::Resize(int width, int height, int channels)
{
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        Clear();
        return false;
    }
    m_width = width;
    m_height = height;
    m_channels = channels;
    // Widening before multiplying keeps the byte count from overflowing int on large images.
    m_data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                      static_cast<std::size_t>(channels),
                  0);
    return true;
}

void ImageInfo::Clear()
{
    m_width = m_height = m_channels = 0;
    m_data.clear();
    m_data.shrink_to_fit();
}

std::uint8_t* ImageInfo::GetPixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return nullptr;
    }
    // In an image 4 pixels wide with 3 channels, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18.
    return m_data.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                            static_cast<std::size_t>(x)) *
                               static_cast<std::size_t>(m_channels);
}

const std::uint8_t* ImageInfo::GetPixel(int x, int y) const
{
    return const_cast<ImageInfo*>(this)->GetPixel(x, y);
}

} // namespace DIZ
