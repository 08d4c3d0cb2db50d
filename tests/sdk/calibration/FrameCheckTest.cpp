// Live frame checks through CameraCalibration: pose, reference marks and
// stereo agreement of rendered pairs.

#include "BoardRenderForTest.h"
#include "CameraCalibration.h"
#include "WorkFolderForTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace KX::Calibration;
using namespace calibtest;

namespace framecheck_test {

struct PairImages
{
    cv::Mat left, right; // three channels, as the frame check gets them
    Pose pose;
};

PairImages renderPair(double distance, double lr, double fb, cv::Point2d marksAt, int seed = 1)
{
    const BoardDescription board;
    PairImages p;
    p.pose = placeBoard(board, distance, lr, fb, marksAt, leftCamera());
    p.left = toThreeChannels(renderView(standardFace(), leftCamera(), p.pose, 0.6, 1.5, seed));
    p.right = toThreeChannels(renderView(standardFace(), rightCamera(), rightPose(p.pose), 0.6, 1.5, seed + 1));
    return p;
}

double angleDeg(const cv::Vec3d& a, const cv::Vec3d& b)
{
    return std::acos(std::min(1.0, a.dot(b) / (cv::norm(a) * cv::norm(b)))) * 180.0 / CV_PI;
}

cv::Vec3d vec(const Point3d& p)
{
    return {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
}

// A step of the type-16 calibration plan: its pose and mark region (drawn
// for 640 x 400, used as they are on the mirrored 1600 x 1200 frame).
struct PlanStep
{
    int index;
    double height, lr, fb;
    int left, top, width, height_;
};

const PlanStep kPlan[] = {
    {0, 200, 0, 0, 270, 50, 290, 290},    {1, 250, 0, 0, 260, 80, 230, 230},
    {2, 300, 0, 0, 240, 100, 190, 190},   {10, 200, 30, 0, 240, 60, 270, 270},
    {11, 250, 30, 0, 250, 90, 220, 220},  {12, 300, 30, 0, 220, 100, 180, 180},
    {21, 200, 0, 30, 280, 80, 270, 270},  {22, 250, 0, 30, 250, 90, 220, 220},
    {23, 300, 0, 30, 230, 100, 190, 190}, {31, 200, -30, 0, 220, 50, 300, 300},
    {32, 250, -30, 0, 200, 80, 230, 230}, {33, 300, -30, 0, 260, 100, 185, 185},
    {41, 200, 0, -30, 250, 60, 280, 280}, {42, 250, 0, -30, 260, 120, 215, 215},
    {43, 300, 0, -30, 280, 140, 190, 190},
};

} // namespace framecheck_test

using namespace framecheck_test;

class FrameCheck : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(calib.setWorkDir(folder.path(), 1600, 1200, false, false), kCalibOk); }
    WorkFolder folder;
    CameraCalibration calib;
};

// Every pose of the type-16 calibration plan, the marks held in the middle
// of the step's region: distance within 1 %, normal within 0.5 degrees,
// the marks where the pose puts them and inside the region with its
// margin of 10 pixels, away from the 40-pixel edge band.
TEST_F(FrameCheck, PoseAndMarksOverThePlanPoses)
{
    const BoardDescription board;
    const auto marksBoard = referenceMarkPoints(board, nominalBoardPoints(board));
    std::vector<cv::Point3d> marks3;
    for (const auto& m : marksBoard)
        marks3.emplace_back(std::get<0>(m), std::get<1>(m), std::get<2>(m));
    const int W = 1600, H = 1200, margin = 10;
    double worstDist = 0.0, worstAngle = 0.0, worstMark = 0.0;
    for (const PlanStep& s : kPlan) {
        SCOPED_TRACE("step " + std::to_string(s.index));
        // The region's centre on the mirrored frame, as a raw pixel.
        const cv::Point2d centre(W - (s.left + 0.5 * s.width), H - (s.top + 0.5 * s.height_));
        const PairImages pair = renderPair(s.height, s.lr, s.fb, centre, s.index + 3);
        std::vector<CheckFrameResult> out;
        ASSERT_EQ(calib.CalibrateCheckFrame(pair.left.data, pair.right.data, W, H, out), kCalibOk);
        ASSERT_EQ(out.size(), 1u);
        const CheckFrameResult& r = out[0];
        EXPECT_EQ(r.target, 4);
        EXPECT_TRUE(r.reconSuccess);

        const cv::Vec3d bc(150.0, 80.0, 0.0);
        const double trueDist = (pair.pose.R * bc + pair.pose.t)[2];
        const double distErr = std::abs(r.distance - trueDist) / trueDist;
        EXPECT_LT(distErr, 0.01);
        const cv::Vec3d trueNormal = -(pair.pose.R * cv::Vec3d(0, 0, 1));
        const double angErr = angleDeg(vec(r.tiltVector), trueNormal);
        EXPECT_LT(angErr, 0.5);
        EXPECT_LT(angleDeg(vec(r.secondVector), pair.pose.R * cv::Vec3d(1, 0, 0)), 0.5);
        EXPECT_NEAR(s.height, r.distance, 5.0);

        ASSERT_EQ(r.points.size(), size_t(kReferenceMarkCount));
        ASSERT_EQ(r.secondPoints.size(), size_t(kReferenceMarkCount));
        const auto truthL = project(marks3, leftCamera(), pair.pose);
        const auto truthR = project(marks3, rightCamera(), rightPose(pair.pose));
        for (int k = 0; k < kReferenceMarkCount; ++k) {
            const cv::Point2d pl(std::get<0>(r.points[size_t(k)]), std::get<1>(r.points[size_t(k)]));
            const cv::Point2d pr(std::get<0>(r.secondPoints[size_t(k)]), std::get<1>(r.secondPoints[size_t(k)]));
            EXPECT_LT(cv::norm(pl - truthL[size_t(k)]), 0.3) << "mark " << k;
            EXPECT_LT(cv::norm(pr - truthR[size_t(k)]), 0.3) << "mark " << k;
            worstMark = std::max(worstMark, cv::norm(pl - truthL[size_t(k)]));
            // Mirrored as the engine does for the type-16 scanner.
            const double mx = W - pl.x, my = H - pl.y;
            EXPECT_GE(mx, s.left - margin);
            EXPECT_LE(mx, s.left + s.width + margin);
            EXPECT_GE(my, s.top - margin);
            EXPECT_LE(my, s.top + s.height_ + margin);
            EXPECT_TRUE(mx >= 40 && my >= 40 && mx <= W - 40 && my <= H - 40);
        }
        worstDist = std::max(worstDist, distErr);
        worstAngle = std::max(worstAngle, angErr);
    }
    std::printf("[ pose ] worst distance error %.3f %%, normal %.3f deg, mark %.3f px\n", worstDist * 100.0, worstAngle,
                worstMark);
}

// Mark order: 0 top left, 1 centre, 2 top right, 3 bottom right, 4 bottom
// left; point 0 -> point 2 runs along the board's rows, so a board
// turned in its plane turns that direction with it.
TEST_F(FrameCheck, ReferenceMarksComeInTheirOrder)
{
    for (double roll : {0.0, 25.0, -40.0}) {
        SCOPED_TRACE(roll);
        const BoardDescription board;
        Pose pose = placeBoard(board, 250.0, 0.0, 0.0, {800, 600}, leftCamera());
        cv::Matx33d Rz;
        cv::Rodrigues(cv::Vec3d(0.0, 0.0, roll * CV_PI / 180.0), Rz);
        // Turn about the marks' centre.
        const cv::Vec3d mc(150.0, 90.0, 0.0);
        const cv::Vec3d c = pose.R * mc + pose.t;
        pose.R = Rz * pose.R;
        pose.t = c - pose.R * mc;
        const cv::Mat l = toThreeChannels(renderView(standardFace(), leftCamera(), pose));
        const cv::Mat r = toThreeChannels(renderView(standardFace(), rightCamera(), rightPose(pose)));
        std::vector<CheckFrameResult> out;
        ASSERT_EQ(calib.CalibrateCheckFrame(l.data, r.data, 1600, 1200, out), kCalibOk);
        const auto& p = out[0].points;
        auto pt = [&](int k) { return cv::Point2d(std::get<0>(p[size_t(k)]), std::get<1>(p[size_t(k)])); };
        const cv::Point2d along = pt(2) - pt(0);
        EXPECT_NEAR(std::atan2(along.y, along.x) * 180.0 / CV_PI, roll, 0.5);
        const cv::Point2d down = pt(4) - pt(0);
        EXPECT_NEAR(std::atan2(down.y, down.x) * 180.0 / CV_PI, roll + 90.0, 0.5);
        EXPECT_LT(cv::norm(pt(3) - (pt(2) + down)), 1.0);
        EXPECT_LT(cv::norm(pt(1) - 0.5 * (pt(0) + pt(3))), 1.0);
    }
}

TEST_F(FrameCheck, NoBoardOrNoAgreement)
{
    const PairImages pair = renderPair(250.0, 0.0, 0.0, {800, 600});
    const cv::Mat blank(1200, 1600, CV_8UC3, cv::Scalar(90, 90, 90));
    std::vector<CheckFrameResult> out(3);
    // No board on the left: refused, nothing reported.
    EXPECT_NE(calib.CalibrateCheckFrame(blank.data, pair.right.data, 1600, 1200, out), kCalibOk);
    EXPECT_TRUE(out.empty());
    // No board on the right: the left pose only, no reconstruction.
    ASSERT_EQ(calib.CalibrateCheckFrame(pair.left.data, blank.data, 1600, 1200, out), kCalibOk);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].reconSuccess);
    EXPECT_EQ(out[0].points.size(), size_t(kReferenceMarkCount));
    EXPECT_TRUE(out[0].secondPoints.empty());
    // Null pixels.
    EXPECT_NE(calib.CalibrateCheckFrame(nullptr, pair.right.data, 1600, 1200, out), kCalibOk);

    // Validity test on the left image alone.
    EXPECT_TRUE(calib.CalibrateCheckFrameValid(pair.left.data, 1600, 1200, 3));
    EXPECT_FALSE(calib.CalibrateCheckFrameValid(blank.data, 1600, 1200, 3));
    EXPECT_FALSE(calib.CalibrateCheckFrameValid(nullptr, 1600, 1200, 3));
    EXPECT_FALSE(calib.CalibrateCheckFrameValid(pair.left.data, 1600, 1200, 2));
}

// Working parameters that no longer fit the rig (baseline 20 mm off): the
// pair does not agree.
TEST(FrameCheckStereo, WrongWorkingParametersClearReconstruction)
{
    WorkFolder folder;
    auto params = testParams();
    params.T.at<double>(0) += 20.0;
    params.rectify();
    std::filesystem::remove_all(folder.path() + "/currentparam");
    ASSERT_TRUE(params.save(folder.path() + "/currentparam"));
    CameraCalibration calib;
    ASSERT_EQ(calib.setWorkDir(folder.path(), 1600, 1200, false, false), kCalibOk);
    const PairImages pair = renderPair(250.0, 0.0, 0.0, {800, 600});
    std::vector<CheckFrameResult> out;
    ASSERT_EQ(calib.CalibrateCheckFrame(pair.left.data, pair.right.data, 1600, 1200, out), kCalibOk);
    EXPECT_FALSE(out[0].reconSuccess);
}

// Halved frames (as the engine hands over for some scanners): the pose
// stays, the marks come in the halved image's pixels.
TEST_F(FrameCheck, HalvedFrames)
{
    const PairImages pair = renderPair(250.0, 10.0, -10.0, {800, 600});
    cv::Mat l, r;
    cv::resize(pair.left, l, cv::Size(800, 600), 0, 0, cv::INTER_LINEAR);
    cv::resize(pair.right, r, cv::Size(800, 600), 0, 0, cv::INTER_LINEAR);
    std::vector<CheckFrameResult> full, half;
    ASSERT_EQ(calib.CalibrateCheckFrame(pair.left.data, pair.right.data, 1600, 1200, full), kCalibOk);
    ASSERT_EQ(calib.CalibrateCheckFrame(l.data, r.data, 800, 600, half), kCalibOk);
    EXPECT_NEAR(half[0].distance, full[0].distance, 0.01 * full[0].distance);
    EXPECT_LT(angleDeg(vec(half[0].tiltVector), vec(full[0].tiltVector)), 0.5);
    for (int k = 0; k < kReferenceMarkCount; ++k) {
        EXPECT_NEAR(std::get<0>(half[0].points[size_t(k)]), (std::get<0>(full[0].points[size_t(k)]) + 0.5) / 2 - 0.5, 0.3);
        EXPECT_NEAR(std::get<1>(half[0].points[size_t(k)]), (std::get<1>(full[0].points[size_t(k)]) + 0.5) / 2 - 0.5, 0.3);
    }
}

TEST(FrameCheckSetup, NotConfiguredRefuses)
{
    CameraCalibration calib;
    const cv::Mat img(1200, 1600, CV_8UC3, cv::Scalar(0));
    std::vector<CheckFrameResult> out;
    EXPECT_NE(calib.CalibrateCheckFrame(img.data, img.data, 1600, 1200, out), kCalibOk);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(calib.CalibrateCheckFrameValid(img.data, 1600, 1200, 3));
}

// Growing blur: the board is found up to some blur and never again past
// it; far past it nothing is found.
TEST_F(FrameCheck, BlurEndsDetection)
{
    const BoardDescription board;
    const Pose pose = placeBoard(board, 250.0, 0.0, 0.0, {800, 600}, leftCamera());
    const cv::Mat l = renderView(standardFace(), leftCamera(), pose, 0.6, 0.0);
    const cv::Mat r = renderView(standardFace(), rightCamera(), rightPose(pose), 0.6, 0.0);
    bool lost = false;
    for (double sigma : {0.0, 1.0, 2.0, 4.0, 6.0, 9.0, 13.0, 18.0}) {
        cv::Mat bl = l.clone(), br = r.clone();
        if (sigma > 0.0) {
            cv::GaussianBlur(l, bl, cv::Size(0, 0), sigma);
            cv::GaussianBlur(r, br, cv::Size(0, 0), sigma);
        }
        const cv::Mat lc = toThreeChannels(bl), rc = toThreeChannels(br);
        std::vector<CheckFrameResult> out;
        const bool found = calib.CalibrateCheckFrame(lc.data, rc.data, 1600, 1200, out) == kCalibOk;
        if (sigma <= 2.0)
            EXPECT_TRUE(found) << "blur " << sigma;
        if (lost)
            EXPECT_FALSE(found) << "found again at blur " << sigma;
        lost = lost || !found;
        EXPECT_EQ(found, calib.CalibrateCheckFrameValid(lc.data, 1600, 1200, 3)) << "blur " << sigma;
    }
    EXPECT_TRUE(lost);
}

// Frame checks on several threads at once, while the board's measured
// points are replaced: every check sees one whole setup.
TEST_F(FrameCheck, ConcurrentChecksShareNothing)
{
    const PairImages pair = renderPair(250.0, 10.0, 0.0, {800, 600});
    std::vector<CheckFrameResult> reference;
    ASSERT_EQ(calib.CalibrateCheckFrame(pair.left.data, pair.right.data, 1600, 1200, reference), kCalibOk);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const auto pts = nominalBoardPoints(BoardDescription{});
        while (!stop)
            calib.setMeasurementValues(pts);
    });
    std::vector<std::thread> checkers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 3; ++t)
        checkers.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                std::vector<CheckFrameResult> out;
                if (calib.CalibrateCheckFrame(pair.left.data, pair.right.data, 1600, 1200, out) != kCalibOk
                    || std::abs(out[0].distance - reference[0].distance) > 1e-3f
                    || out[0].points.size() != reference[0].points.size())
                    ++bad;
            }
        });
    for (auto& t : checkers)
        t.join();
    stop = true;
    writer.join();
    EXPECT_EQ(bad.load(), 0);
}
