// Calibration board rendering through the raw cameras: board corners where
// OpenCV's camera model puts them, laser stripes on the plane-board lines,
// and the step poses of the type-16 plans as the frame check would see them.

#include "CalibBoardRender.h"
#include "CalibPoses.h"
#include "CalibRig.h"

#include "BoardDetector.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace simcalibrender {

constexpr double kCalibPi = 3.14159265358979323846;

struct CameraModel
{
    cv::Mat K;
    cv::Mat D;
    cv::Mat rvec;
    cv::Mat tvec;
};

// OpenCV's description of a camera looking at the board.
CameraModel cameraModel(const sim::CalibRenderer& r, sim::CalibCamera camera, const DIZ::Matrix4x4& pose)
{
    const sim::CameraIntrinsics& k = r.intrinsics(camera);
    CameraModel m;
    m.K = (cv::Mat_<double>(3, 3) << k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0);
    m.D = (cv::Mat_<double>(1, 5) << k.distortion.k1, k.distortion.k2, k.distortion.p1, k.distortion.p2,
           k.distortion.k3);
    const DIZ::Matrix4x4 t = r.leftToCamera(camera) * pose;
    cv::Mat rot(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rot.at<double>(i, j) = t(i, j);
        }
    }
    cv::Rodrigues(rot, m.rvec);
    m.tvec = (cv::Mat_<double>(3, 1) << t(0, 3), t(1, 3), t(2, 3));
    return m;
}

std::vector<cv::Point2d> projectWithOpenCv(const CameraModel& m, const std::vector<DIZ::Vector3>& points)
{
    std::vector<cv::Point3d> obj;
    for (const auto& p : points) {
        obj.emplace_back(p.x, p.y, p.z);
    }
    std::vector<cv::Point2d> px;
    cv::projectPoints(obj, m.rvec, m.tvec, m.K, m.D, px);
    return px;
}

cv::Mat asMat(sim::GreyImage& image)
{
    return cv::Mat(image.height, image.width, image.channels == 3 ? CV_8UC3 : CV_8UC1, image.data.data());
}

bool inside(const sim::CameraIntrinsics& k, const cv::Point2d& p, double margin)
{
    return p.x >= margin && p.y >= margin && p.x <= k.width - 1 - margin && p.y <= k.height - 1 - margin;
}

std::shared_ptr<const sim::CalibBoard> chequerBoard()
{
    auto board = std::make_shared<sim::CalibBoard>();
    board->printScale = sim::kSimBoardPrintScale;
    board->face = sim::chequerBoardFace(board->description, 16.0);
    return board;
}

// A tilted view seen by all three cameras.
DIZ::Matrix4x4 tiltedPose()
{
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Rotation({0.3, 1.0, 0.1}, 25.0 * kCalibPi / 180.0) *
                          DIZ::Matrix4x4::Rotation({0.0, 0.0, 1.0}, 3.0 * kCalibPi / 180.0);
    pose.SetTranslation({-130.0, -70.0, 270.0});
    return pose;
}

} // namespace simcalibrender

using namespace simcalibrender;

// The renderer's projection is OpenCV's, and the rendered corners sit at it:
// corners refined from 0.7 px away come back to the true positions (within
// 0.15 px, no shift on average) in every camera, level and tilted (a
// chequer face, whose every corner the refinement can use).
TEST(SimCalibRender, chequerCornersWhereOpenCvProjectsThem)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const sim::CalibRenderer r(scanner.rig, chequerBoard());
    DIZ::Matrix4x4 level = DIZ::Matrix4x4::Rotation({0.0, 0.0, 1.0}, kCalibPi);
    level.SetTranslation({160.0, 80.0, 280.0});
    const std::vector<DIZ::Vector3> points = r.board().printedPoints();
    for (const DIZ::Matrix4x4& pose : {level, tiltedPose()}) {
        for (sim::CalibCamera camera : {sim::CalibCamera::Left, sim::CalibCamera::Right, sim::CalibCamera::Colour}) {
            SCOPED_TRACE(int(camera));
            const CameraModel model = cameraModel(r, camera, pose);
            const std::vector<cv::Point2d> truth = projectWithOpenCv(model, points);
            for (std::size_t i = 0; i < points.size(); ++i) {
                double u = 0.0;
                double v = 0.0;
                ASSERT_TRUE(r.project(camera, pose, points[i], u, v));
                EXPECT_NEAR(u, truth[i].x, 1e-6);
                EXPECT_NEAR(v, truth[i].y, 1e-6);
            }
            sim::GreyImage image;
            r.renderBoard(camera, pose, {}, 5, image);
            cv::Mat grey;
            if (image.channels == 3) {
                cv::cvtColor(asMat(image), grey, cv::COLOR_RGB2GRAY);
            } else {
                grey = asMat(image);
            }
            std::vector<cv::Point2f> start;
            std::vector<cv::Point2d> expected;
            for (const cv::Point2d& p : truth) {
                if (inside(r.intrinsics(camera), p, 30.0)) {
                    start.emplace_back(float(p.x + 0.5), float(p.y - 0.5));
                    expected.push_back(p);
                }
            }
            ASSERT_GE(start.size(), 40u);
            cv::cornerSubPix(grey, start, cv::Size(7, 7), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
            double sum = 0.0;
            double worst = 0.0;
            cv::Point2d shift(0.0, 0.0);
            for (std::size_t i = 0; i < start.size(); ++i) {
                shift += cv::Point2d(start[i].x - expected[i].x, start[i].y - expected[i].y);
                const double e = std::hypot(start[i].x - expected[i].x, start[i].y - expected[i].y);
                sum += e * e;
                worst = std::max(worst, e);
            }
            // No shift (a half-pixel or distortion convention error would
            // show here), only the refinement's scatter under noise.
            EXPECT_LT(std::hypot(shift.x, shift.y) / double(start.size()), 0.02);
            EXPECT_LT(std::sqrt(sum / double(start.size())), 0.08);
            EXPECT_LT(worst, 0.15);
        }
    }
}

// The library's board (ChArUco face, QR code) through the library's own
// detector: the corners it finds agree with the ground truth within
// 0.1 px RMS in all three cameras.
TEST(SimCalibRender, libraryBoardDetectedAtGroundTruth)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const auto board = sim::makeSimBoard();
    ASSERT_FALSE(board->face.pixels.empty());
    const sim::CalibRenderer r(scanner.rig, board);
    const KX::Calibration::BoardDetector detector(board->description);
    const std::vector<DIZ::Vector3> points = board->printedPoints();
    const DIZ::Matrix4x4 pose = tiltedPose();
    for (sim::CalibCamera camera : {sim::CalibCamera::Left, sim::CalibCamera::Right, sim::CalibCamera::Colour}) {
        SCOPED_TRACE(int(camera));
        sim::GreyImage image;
        r.renderBoard(camera, pose, {}, 9, image);
        KX::Calibration::BoardDetection found;
        ASSERT_TRUE(detector.detect(asMat(image), found));
        ASSERT_GE(found.ids.size(), 40u);
        const std::vector<cv::Point2d> truth = projectWithOpenCv(cameraModel(r, camera, pose), points);
        double sum = 0.0;
        for (std::size_t i = 0; i < found.ids.size(); ++i) {
            const cv::Point2d& t = truth[std::size_t(found.ids[i])];
            sum += std::pow(found.corners[i].x - t.x, 2) + std::pow(found.corners[i].y - t.y, 2);
        }
        EXPECT_LT(std::sqrt(sum / double(found.ids.size())), 0.1);
    }
}

// Laser frames: every stripe centre found along the image rows lies on the
// image of a plane-board line, within 0.05 px on average, in the left and
// the right camera; the planes that meet the board in view show.
TEST(SimCalibRender, laserStripesOnPlaneBoardLines)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const sim::CalibRenderer r(scanner.rig, sim::makeSimBoard({}, 8.0));
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Rotation({1.0, 0.4, 0.0}, 15.0 * kCalibPi / 180.0) *
                          DIZ::Matrix4x4::Rotation({0.0, 0.0, 1.0}, kCalibPi);
    pose.SetTranslation({200.0, 110.0, 260.0});
    const struct
    {
        sim::CalibCamera camera;
        int direction;
    } cases[] = {{sim::CalibCamera::Left, 0}, {sim::CalibCamera::Right, 2}, {sim::CalibCamera::Left, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        const auto& planes = scanner.laserPlanes[std::size_t(c.direction)];
        sim::GreyImage image;
        r.renderLaser(c.camera, pose, planes, {}, 3, image);
        const sim::CameraIntrinsics& k = r.intrinsics(c.camera);
        // Board plane in this camera: the board point seen at a pixel.
        const DIZ::Matrix4x4 boardToCam = r.leftToCamera(c.camera) * pose;
        const DIZ::Vector3 origin = boardToCam.GetTranslation();
        const DIZ::Vector3 normal = boardToCam.TransformVector({0.0, 0.0, 1.0});
        const DIZ::Matrix4x4 camToLeft = r.leftToCamera(c.camera).AffineInverse();
        std::vector<int> hits(planes.size(), 0);
        double sum = 0.0;
        int count = 0;
        for (int v = 20; v < k.height - 20; v += 10) {
            const std::uint8_t* row = image.row(v);
            for (int u = 3; u < k.width - 3; ++u) {
                if (row[u] < 100 || row[u] < row[u - 1] || row[u] <= row[u + 1]) {
                    continue;
                }
                // Centroid over the peak, background removed.
                double w = 0.0;
                double m = 0.0;
                for (int du = -3; du <= 3; ++du) {
                    const double value = std::max(0.0, double(row[u + du]) - 20.0);
                    w += value;
                    m += value * du;
                }
                const double uc = u + m / w;
                const DIZ::Vector3 ray = k.unproject(uc, v, 1.0);
                const DIZ::Vector3 onBoard = ray * (normal.Dot(origin) / normal.Dot(ray));
                const DIZ::Vector3 inLeft = camToLeft.TransformPoint(onBoard);
                // The nearest plane, and the distance in pixels: the plane
                // distance over the change of that distance per pixel along
                // the row.
                std::size_t best = 0;
                for (std::size_t p = 1; p < planes.size(); ++p) {
                    if (std::abs(planes[p].distance(inLeft)) < std::abs(planes[best].distance(inLeft))) {
                        best = p;
                    }
                }
                const DIZ::Vector3 ray1 = k.unproject(uc + 1.0, v, 1.0);
                const DIZ::Vector3 next =
                    camToLeft.TransformPoint(ray1 * (normal.Dot(origin) / normal.Dot(ray1)));
                const double perPixel = planes[best].distance(next) - planes[best].distance(inLeft);
                const double px = planes[best].distance(inLeft) / perPixel;
                EXPECT_LT(std::abs(px), 0.3) << u << "," << v;
                sum += std::abs(px);
                ++count;
                ++hits[best];
            }
        }
        ASSERT_GT(count, 200);
        EXPECT_LT(sum / count, 0.05);
        EXPECT_GE(std::count_if(hits.begin(), hits.end(), [](int h) { return h > 10; }), 6);
    }
}

// The type-16 plan poses as the frame check sees them: reference marks
// inside the step's mark region (10 px margin) and 40 px from the image
// edges, board centre at the step's height, tilts as asked, and enough of
// the board in both infrared images to calibrate from.
TEST(SimCalibRender, type16StepPosesMeetTheirMarks)
{
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const sim::CalibRenderer r(scanner.rig, chequerBoard());
    auto steps = sim::type16CalibrationSteps();
    ASSERT_EQ(steps.size(), 15u);
    for (const auto& s : sim::type16CheckSteps()) {
        steps.push_back(s);
    }
    for (const auto& s : sim::type16PreposeSteps()) {
        steps.push_back(s);
    }
    ASSERT_EQ(steps.size(), 22u);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name + " " + std::to_string(step.index));
        const sim::PoseView view = sim::viewOfPose(r, sim::stepBoardPose(r, step));
        const auto& m = step.mark;
        EXPECT_GE(view.minX, m[0] - 10);
        EXPECT_GE(view.minY, m[1] - 10);
        EXPECT_LE(view.maxX, m[0] + m[2] + 10);
        EXPECT_LE(view.maxY, m[1] + m[3] + 10);
        EXPECT_GE(view.minX, 40.0);
        EXPECT_GE(view.minY, 40.0);
        if (step.height > 0) {
            EXPECT_NEAR(view.distance, step.height, 0.01);
            EXPECT_NEAR(view.angleLR, step.angleLR, 0.01);
            EXPECT_NEAR(view.angleFB, step.angleFB, 0.01);
        }
        EXPECT_GE(view.leftPoints, 50);
        EXPECT_GE(view.rightPoints, 40);
    }
}
