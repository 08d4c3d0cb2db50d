#pragma once

#include "SchematicFrame.h"

#include <opencv2/core.hpp>

namespace calibmedia {

// Draws a SchematicFrame: table, boards with their dot pattern, the scanner
// as two shaded boxes with the field it projects, and the indicator of the
// frame, with smoothed lines on the program's dark background. No text.
class SchematicPainter
{
public:
    // The program's window colour, #292929 (BGR).
    static cv::Scalar windowBackground() { return cv::Scalar(41, 41, 41); }

    SchematicPainter(cv::Size size, const cv::Scalar& background);

    cv::Size size() const { return m_size; }

    // The BGR picture of the frame, valid until the next call (the painter
    // reuses its buffers from frame to frame).
    const cv::Mat& paint(const SchematicFrame& frame);

private:
    cv::Size m_size;
    cv::Scalar m_background;
    cv::Mat m_image;
    cv::Mat m_scratch;
};

} // namespace calibmedia
