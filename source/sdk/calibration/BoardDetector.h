#pragma once

// Detection of the calibration board (a ChArUco board) in one image
// (library-internal: OpenCV types; included only by the library's .cpp
// files).
//
// The board's points are its inner chessboard corners, ids row by row,
// (squaresX - 1) to a row, id 0 at the top left corner of the printed grid
// (the QR code beside it on the right). Any part of the board may be
// visible: each corner next to a found marker is reported.
//
// Detection runs the marker search on a reduced copy of large images
// (BoardDetectOptions::searchScale) and places the corners at full
// resolution with sub-pixel refinement, so the corner accuracy does not
// depend on the reduction.
//
// A BoardDetector is immutable after construction: detect() may run on any
// number of threads at once.

#include "CalibrationBoard.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace KX {
namespace Calibration {

struct BoardDetection
{
    std::vector<int> ids;             // board point ids, ascending
    std::vector<cv::Point2f> corners; // full-resolution pixels, parallel to ids
    int markerCount = 0;              // markers found (before the corner search)

    bool empty() const { return ids.empty(); }
    void clear()
    {
        ids.clear();
        corners.clear();
        markerCount = 0;
    }
    // Index of an id in ids, -1 when it was not found.
    int indexOf(int id) const;
};

struct BoardDetectOptions
{
    // Scale of the image the markers are searched on: 0 chooses it from
    // the image size (images wider than 1000 pixels are searched at half
    // size); 1 searches at full resolution.
    double searchScale = 0.0;
    // Fewer corners than this make detect() report nothing.
    int minCorners = 4;
    // Sub-pixel refinement of the corners (off only for a quick "is the
    // board there" test).
    bool subPixel = true;
};

class BoardDetector
{
public:
    explicit BoardDetector(const BoardDescription& board);
    ~BoardDetector();
    BoardDetector(const BoardDetector&) = default;
    BoardDetector& operator=(const BoardDetector&) = default;

    const BoardDescription& board() const;

    // Searches the board in an 8-bit grey (CV_8UC1) or three-channel
    // (CV_8UC3) image. True when at least options.minCorners corners were
    // found; out is cleared first and filled on success.
    bool detect(const cv::Mat& image, BoardDetection& out, const BoardDetectOptions& options = {}) const;

    // Nominal board point of an id (mm, z = 0), as nominalBoardPoints().
    cv::Point3f nominalPoint(int id) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;
};

} // namespace Calibration
} // namespace KX
