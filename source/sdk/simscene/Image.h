#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// A plain image: width x height pixels of `channels` interleaved values,
// row by row from the top-left pixel. The renderer reuses the buffer of an
// image it is given when the size stays the same.
template <typename T>
struct Image
{
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<T> data;

    bool empty() const { return data.empty(); }

    // Sets the size. The buffer keeps its memory and old values (which the
    // renderer overwrites); values added by growing it are zero.
    void resize(int w, int h, int c = 1)
    {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        channels = c < 1 ? 1 : c;
        data.resize(static_cast<std::size_t>(width) * height * channels);
    }
    void clear()
    {
        width = height = 0;
        channels = 1;
        data.clear();
    }

    T* row(int y) { return data.data() + static_cast<std::size_t>(y) * width * channels; }
    const T* row(int y) const { return data.data() + static_cast<std::size_t>(y) * width * channels; }
    T& at(int x, int y, int c = 0) { return row(y)[static_cast<std::size_t>(x) * channels + c]; }
    const T& at(int x, int y, int c = 0) const { return row(y)[static_cast<std::size_t>(x) * channels + c]; }
};

// Depth image: one 16-bit value per pixel, in units of the rig's depth
// scale (0 = no depth).
using DepthImage = Image<std::uint16_t>;
// Infrared image: one 8-bit grey value per pixel.
using GreyImage = Image<std::uint8_t>;
// Colour image: three 8-bit values per pixel, red, green, blue.
using ColourImage = Image<std::uint8_t>;

} // namespace sim
