// Image definition: larger for sharper frames, lower at every blur step.

#include "BoardRenderForTest.h"
#include "CameraCalibration.h"

#include <gtest/gtest.h>

using namespace KX::Calibration;
using namespace calibtest;

// Each blur level is rendered from the same sharp view, never from the previous blurred one, so
// sigma alone separates the values compared. The grey and the three-channel pass each restart the
// chain.
TEST(ImageDefinition, DecreasesSteadilyWithBlur)
{
    const BoardDescription board;
    const ViewCamera& cam = leftCamera();
    const cv::Mat sharp = renderView(standardFace(), cam, placeBoard(board, 250.0, 10.0, 5.0, {800, 600}, cam), 0.0, 1.5);
    for (int type : {CV_8UC1, CV_8UC3}) {
        SCOPED_TRACE(type);
        // Starts far above the measured values, so the first, unblurred image passes the
        // comparison and sets the bound for sigma 0.5.
        double previous = 1e30;
        for (double sigma : {0.0, 0.5, 0.8, 1.2, 1.7, 2.5, 3.5, 5.0, 7.0}) {
            cv::Mat img = sharp.clone();
            if (sigma > 0.0)
                cv::GaussianBlur(sharp, img, cv::Size(0, 0), sigma);
            if (type == CV_8UC3)
                img = toThreeChannels(img);
            // Negative on entry, so a call that returns true without writing the value fails the
            // check above zero.
            double value = -1.0;
            ASSERT_TRUE(CalibrateCheckImageDefinition(img.data, img.cols, img.rows, type, value));
            EXPECT_LT(value, previous) << "blur " << sigma;
            EXPECT_GT(value, 0.0);
            previous = value;
        }
    }
}

TEST(ImageDefinition, RefusesUnusableInput)
{
    const cv::Mat img(100, 120, CV_8UC1, cv::Scalar(7));
    double value = 42.0;
    // Each row spoils one argument of an otherwise valid call: pixels, width, height, type, or a 2
    // x 2 size.
    struct Case
    {
        const unsigned char* pixels;
        int width, height, type;
    } cases[] = {
        {nullptr, 120, 100, CV_8UC1}, {img.data, 0, 100, CV_8UC1},   {img.data, 120, -1, CV_8UC1},
        {img.data, 120, 100, CV_16UC1}, {img.data, 120, 100, 8 /* CV_8UC2 */}, {img.data, 2, 2, CV_8UC1},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(CalibrateCheckImageDefinition(c.pixels, c.width, c.height, c.type, value));
    // Still the 42.0 from before the loop: a refused call must leave the caller's value untouched.
    EXPECT_EQ(value, 42.0);
    // A flat image has no definition at all.
    ASSERT_TRUE(CalibrateCheckImageDefinition(img.data, 120, 100, CV_8UC1, value));
    EXPECT_EQ(value, 0.0);
}
