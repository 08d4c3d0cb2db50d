#pragma once

#include <QImage>

// The three images of one calibration capture: left and right infrared
// (8-bit indexed or 24-bit grey RGB) and colour (24-bit RGB; null when the
// capture carries none). QImage shares its pixels, so copies are cheap.
struct CalibFrameImages
{
    QImage left;
    QImage right;
    QImage colour;
};
