// Image definition (sharpness) of a frame: the RMS intensity gradient,
// grey levels per pixel. Blurring lowers it at every step (a Gaussian blur
// weakens every spatial frequency), so among frames of one scene the
// largest value is the sharpest.

#include "CameraCalibration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace KX {
namespace Calibration {

bool CalibrateCheckImageDefinition(const unsigned char* pixels, int width, int height, int type, double& value)
{
    if (!pixels || width < 3 || height < 3 || width > 16384 || height > 16384)
        return false;
    if (type != CV_8UC1 && type != CV_8UC3)
        return false;
    const cv::Mat image(height, width, type, const_cast<unsigned char*>(pixels));
    cv::Mat grey;
    if (type == CV_8UC3)
        cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
    else
        grey = image;
    cv::Mat gx, gy;
    // Sobel 3x3 divided by 8: grey levels per pixel.
    cv::Sobel(grey, gx, CV_32F, 1, 0, 3, 1.0 / 8.0, 0.0, cv::BORDER_REPLICATE);
    cv::Sobel(grey, gy, CV_32F, 0, 1, 3, 1.0 / 8.0, 0.0, cv::BORDER_REPLICATE);
    const double energy = (gx.dot(gx) + gy.dot(gy)) / static_cast<double>(grey.total());
    if (!std::isfinite(energy))
        return false;
    value = std::sqrt(energy);
    return true;
}

} // namespace Calibration
} // namespace KX
