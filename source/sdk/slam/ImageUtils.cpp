/*
 * Reads pictures through OpenCV and turns an OpenCV exception into a logged warning and an empty
 * matrix for the caller.
 */
#include "ImageUtils.h"

#include "LogRecord.h"

#include <opencv2/core.hpp>

namespace AS {

cv::Mat ImageUtils::ImageRead(const std::string& path, int flags)
{
    if (path.empty()) {
        return cv::Mat();
    }
    try {
        return cv::imread(path, flags);
    } catch (const cv::Exception& e) {
        NL_WARN << "Failed to read image " << path << ": " << e.what();
        return cv::Mat();
    }
}

} // namespace AS
