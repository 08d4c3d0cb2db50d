#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <utility>
#include <vector>

namespace calibmedia {

// The small built-in pictures of the calibration window (icons, the play
// symbol, the scan-light band), drawn smoothed, with transparency, as BGRA.
class PicturePainter
{
public:
    // Every picture with its file name.
    static std::vector<std::pair<std::string, cv::Mat>> all();

    static cv::Mat info();        // tip.png: "i" in a ring, 24 x 24
    static cv::Mat resultOk();    // ok.png: white check on a green disc
    static cv::Mat scanLight();   // img_scan_light.png: red-orange band, clear at top and bottom
    static cv::Mat cameraNext();  // icon_camera_next.png: arrow to the right
    static cv::Mat zoneOk();      // highok.png: check on a done zone that holds the value
    static cv::Mat zoneOkOutside(); // inhighok.png: dimmer check, value outside the zone
    static cv::Mat stepOk();      // stepOk.png: check on a finished step
    static cv::Mat play();        // calibVideoPlay.png: play symbol over a paused clip
};

} // namespace calibmedia
