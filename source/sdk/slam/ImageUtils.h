#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>

namespace AS {

// Picture file helpers.
class ImageUtils
{
public:
    ImageUtils() = delete;

    // Reads a picture file with cv::imread and the given flags
    // (cv::IMREAD_COLOR: three 8-bit channels, blue first; -1
    // (cv::IMREAD_UNCHANGED): as stored, e.g. four channels BGRA). An empty
    // path, a missing, unreadable or corrupt file gives an empty matrix.
    static cv::Mat ImageRead(const std::string& path, int flags = cv::IMREAD_COLOR);
};

} // namespace AS
