#pragma once

#include <cstdint>
#include <vector>

namespace DIZ {

// An 8-bit image: width x height pixels of 1 to 4 channels, rows top to
// bottom, channels interleaved in the order red, green, blue, alpha (one
// channel: grey).
class ImageInfo
{
public:
    ImageInfo() = default;
    // An image of that size, all bytes zero; a non-positive size or a
    // channel count outside 1..4 gives an empty image.
    ImageInfo(int width, int height, int channels);

    bool IsEmpty() const { return m_data.empty(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetChannels() const { return m_channels; }
    // Bytes per row (width * channels, no padding).
    int GetRowBytes() const { return m_width * m_channels; }

    // Reallocates to that size, all bytes zero; false (and an empty image)
    // for a non-positive size or a channel count outside 1..4.
    bool Resize(int width, int height, int channels);
    void Clear();

    std::uint8_t* GetData() { return m_data.data(); }
    const std::uint8_t* GetData() const { return m_data.data(); }
    std::vector<std::uint8_t>* GetDataList() { return &m_data; }
    const std::vector<std::uint8_t>* GetDataList() const { return &m_data; }

    // Pointer to the first channel of pixel (x, y); null outside the image.
    std::uint8_t* GetPixel(int x, int y);
    const std::uint8_t* GetPixel(int x, int y) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    std::vector<std::uint8_t> m_data;
};

} // namespace DIZ
