// Board detection in rendered views: which corners are found and how far
// they lie from the projected ground truth.

#include "BoardDetector.h"
#include "BoardRenderForTest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KX::Calibration;
using namespace calibtest;

namespace boarddetect_test {

// Renders the standard board through the left test camera at chosen poses, runs the detector on
// the image and measures the found corners against the projected board points. A row of the case
// table sets a pose and what must be found there; placeBoard and renderView turn it into an image,
// and compare reduces detection and truth to one CornerError that the expectations read. The same
// pose has to feed renderView and project, since the truth holds only for the image drawn with it.
// Two further tests set detections against each other, across search scales and channel counts,
// and try inputs that must be refused.
struct ViewCase
{
    const char* name;
    double distance, lr, fb;
    cv::Point2d marksAt;
    int minCorners; // at least this many found
    bool allVisibleFound;
};

struct CornerError
{
    double mean = 0.0, max = 0.0;
    int visible = 0, found = 0, missedVisible = 0;
};

// Matches by id, not by position: truth[id] is the projected point of that id, and indexOf gives
// its slot in the detection or a negative value if it was not found. Found corners near or beyond
// the margin still count in the errors; the margin limits only the visible and missed counts.
CornerError compare(const BoardDetection& det, const std::vector<cv::Point2d>& truth, cv::Size size)
{
    CornerError e;
    const int margin = 25;
    for (size_t id = 0; id < truth.size(); ++id) {
        const cv::Point2d p = truth[id];
        // In a 1600 x 1200 image a point counts as visible for 25 < x < 1575 and 25 < y < 1175.
        const bool inside = p.x > margin && p.y > margin && p.x < size.width - margin && p.y < size.height - margin;
        e.visible += inside;
        const int k = det.indexOf(int(id));
        if (k < 0) {
            e.missedVisible += inside;
            continue;
        }
        const double err = cv::norm(cv::Point2d(det.corners[size_t(k)]) - p);
        e.mean += err;
        e.max = std::max(e.max, err);
        ++e.found;
    }
    // With nothing found the mean stays 0 and would pass the error limits, so a caller also needs
    // a lower bound on found.
    if (e.found)
        e.mean /= e.found;
    return e;
}

} // namespace boarddetect_test

using namespace boarddetect_test;

TEST(BoardDetector, FindsFullAndPartialViewsAtGroundTruth)
{
    const BoardDescription board;
    const ViewCase cases[] = {
        {"whole board, level", 450.0, 0.0, 0.0, {800, 620}, 144, true},
        {"whole board, turned 30 about y", 470.0, 30.0, 0.0, {800, 620}, 144, true},
        {"whole board, turned -25 about x", 470.0, 0.0, -25.0, {800, 620}, 144, true},
        {"near, level, partial", 200.0, 0.0, 0.0, {800, 600}, 40, false},
        {"near, turned 30 both ways, partial", 250.0, 30.0, 30.0, {700, 500}, 30, false},
        {"far, turned -30 about y", 300.0, -30.0, 0.0, {900, 650}, 40, false},
        {"board leaving the image at the left", 250.0, 0.0, 0.0, {150, 600}, 20, false},
    };
    const ViewCamera& cam = leftCamera();
    const BoardDetector detector(board);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pose pose = placeBoard(board, c.distance, c.lr, c.fb, c.marksAt, cam);
        const cv::Mat img = renderView(standardFace(), cam, pose);
        BoardDetection det;
        ASSERT_TRUE(detector.detect(img, det));
        EXPECT_TRUE(std::is_sorted(det.ids.begin(), det.ids.end()));
        const CornerError e = compare(det, project(nominalPoints(board), cam, pose), cam.size);
        // compare asks for ids 0 to 143 once each, so an id beyond the board, or a repeated one,
        // makes found smaller than the number of ids.
        EXPECT_EQ(e.found, int(det.ids.size())) << "ids outside the board";
        EXPECT_GE(e.found, c.minCorners);
        // A partial view may miss a tenth of its visible points plus two: with 60 visible, 60 / 10
        // + 2 = 8.
        if (c.allVisibleFound)
            EXPECT_EQ(e.missedVisible, 0);
        else
            EXPECT_LE(e.missedVisible, e.visible / 10 + 2);
        EXPECT_LT(e.mean, 0.08) << "found " << e.found;
        EXPECT_LT(e.max, 0.2);
        std::printf("[ detect ] %-40s found %3d of %3d visible, error mean %.4f max %.4f px\n", c.name, e.found,
                    e.visible, e.mean, e.max);
    }
}

TEST(BoardDetector, SearchScaleDoesNotChangeTheCorners)
{
    const BoardDescription board;
    const ViewCamera& cam = leftCamera();
    const Pose pose = placeBoard(board, 260.0, 15.0, -10.0, {800, 600}, cam);
    const cv::Mat img = renderView(standardFace(), cam, pose);
    const BoardDetector detector(board);
    BoardDetection full, half;
    BoardDetectOptions o;
    o.searchScale = 1.0;
    ASSERT_TRUE(detector.detect(img, full, o));
    o.searchScale = 0.5;
    ASSERT_TRUE(detector.detect(img, half, o));
    int common = 0;
    for (size_t i = 0; i < full.ids.size(); ++i) {
        const int k = half.indexOf(full.ids[i]);
        if (k < 0)
            continue;
        ++common;
        EXPECT_LT(cv::norm(full.corners[i] - half.corners[size_t(k)]), 0.02);
    }
    // Integer arithmetic: of 100 corners at full scale, 90 must be found at half scale too.
    // Without this the loop would also pass if the two runs shared no id.
    EXPECT_GE(common, int(full.ids.size()) * 9 / 10);
}

TEST(BoardDetector, ThreeChannelInputAndRefusals)
{
    const BoardDescription board;
    const ViewCamera& cam = leftCamera();
    const cv::Mat img = renderView(standardFace(), cam, placeBoard(board, 300.0, 0.0, 0.0, {800, 600}, cam));
    const BoardDetector detector(board);
    BoardDetection grey, colour;
    ASSERT_TRUE(detector.detect(img, grey));
    ASSERT_TRUE(detector.detect(toThreeChannels(img), colour));
    EXPECT_EQ(grey.ids, colour.ids);

    BoardDetection none;
    EXPECT_FALSE(detector.detect(cv::Mat(1200, 1600, CV_8UC1, cv::Scalar(128)), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(detector.detect(cv::Mat(), none));
    EXPECT_FALSE(detector.detect(cv::Mat(100, 100, CV_16UC1, cv::Scalar(0)), none));
    // Too few corners for the caller's minimum.
    BoardDetectOptions o;
    // The board has 144 points, so even a full view cannot reach 1000.
    o.minCorners = 1000;
    EXPECT_FALSE(detector.detect(img, none, o));
    EXPECT_TRUE(none.empty());
    // An unusable description detects nothing.
    BoardDescription bad;
    bad.squaresX = 1;
    EXPECT_FALSE(BoardDetector(bad).detect(img, none));
}
