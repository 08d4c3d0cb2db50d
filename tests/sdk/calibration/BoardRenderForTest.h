#pragma once

// Test support: the calibration board seen through a pinhole camera with
// lens distortion. The printed face is sampled for every image pixel
// through the exact inverse of cv::projectPoints (the pixel is undistorted,
// its ray meets the board plane), so the projected board points are the
// ground truth of the image.

#include "CalibrationBoard.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace calibtest {

using KX::Calibration::BoardDescription;
using KX::Calibration::BoardFace;

struct ViewCamera
{
    cv::Matx33d K;
    cv::Mat D; // 1x5
    cv::Size size;
    cv::Mat ideal; // CV_32FC2: undistorted pixel of every image pixel

    ViewCamera(double f, cv::Size s, double k1, double k2, double p1, double p2, double cxShift = 0.0,
               double cyShift = 0.0)
        : K(f, 0.0, (s.width - 1) * 0.5 + cxShift, 0.0, f * 1.0004, (s.height - 1) * 0.5 + cyShift, 0.0, 0.0, 1.0),
          D((cv::Mat_<double>(1, 5) << k1, k2, p1, p2, 0.0)), size(s)
    {
        cv::Mat grid(1, s.width * s.height, CV_32FC2);
        auto* g = grid.ptr<cv::Vec2f>();
        for (int v = 0; v < s.height; ++v)
            for (int u = 0; u < s.width; ++u)
                g[v * s.width + u] = cv::Vec2f(float(u), float(v));
        cv::Mat und;
        cv::undistortPoints(grid, und, cv::Mat(K), D, cv::noArray(), cv::Mat(K),
                            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 40, 1e-12));
        ideal = und.reshape(2, s.height);
    }
};

// The standard test cameras at 1600 x 1200: f about 1500 px, small
// distortion; the right one 60 mm to the right, turned slightly.
inline ViewCamera& leftCamera()
{
    static ViewCamera cam(1500.0, cv::Size(1600, 1200), -0.06, 0.09, 0.0004, -0.0003, 6.0, -4.0);
    return cam;
}
inline ViewCamera& rightCamera()
{
    static ViewCamera cam(1510.0, cv::Size(1600, 1200), -0.05, 0.07, -0.0002, 0.0003, -5.0, 3.0);
    return cam;
}
inline cv::Matx33d stereoR()
{
    cv::Matx33d R;
    cv::Rodrigues(cv::Vec3d(0.002, -0.035, 0.004), R);
    return R;
}
inline cv::Vec3d stereoT()
{
    return cv::Vec3d(-60.0, 0.4, 0.8);
}

inline const BoardFace& standardFace()
{
    static const BoardFace face = KX::Calibration::renderBoardFace(BoardDescription{}, 10.0, "NLCB1;C17;R10;P20.000;SX1.000000;SY1.000000\nAB01CDEFGHIJKLMN");
    return face;
}

struct Pose
{
    cv::Matx33d R; // board -> camera
    cv::Vec3d t;
};

// Board turned by lr degrees about the camera's y axis and fb degrees
// about its x axis, the reference marks' centre on the ray through pixel
// `marksAt`, the board centre (middle of its points) at depth `distance`.
inline Pose placeBoard(const BoardDescription& b, double distance, double lrDeg, double fbDeg, cv::Point2d marksAt,
                       const ViewCamera& cam)
{
    const double d2r = CV_PI / 180.0;
    cv::Matx33d Ry, Rx;
    cv::Rodrigues(cv::Vec3d(0.0, lrDeg * d2r, 0.0), Ry);
    cv::Rodrigues(cv::Vec3d(fbDeg * d2r, 0.0, 0.0), Rx);
    Pose p;
    p.R = Ry * Rx;
    const double s = b.squareLength;
    const cv::Vec3d mc((b.referenceColumn + 0.5) * s, (b.referenceRow + 0.5) * s, 0.0);
    const cv::Vec3d bc(0.5 * (b.pointsPerRow() - 1) * s, 0.5 * (b.pointRows() - 1) * s, 0.0);
    const cv::Vec3d ray = cam.K.inv() * cv::Vec3d(marksAt.x, marksAt.y, 1.0);
    const double k = (distance - (p.R * (bc - mc))[2]) / ray[2];
    p.t = k * ray - p.R * mc;
    return p;
}

// The same board pose seen from the right camera.
inline Pose rightPose(const Pose& left)
{
    return {stereoR() * left.R, stereoR() * left.t + stereoT()};
}

// Renders the board face in the camera: grey levels 20 (black) to 220
// (white), background 60, then a Gaussian blur and noise.
inline cv::Mat renderView(const BoardFace& face, const ViewCamera& cam, const Pose& pose, double blurSigma = 0.6,
                          double noiseSigma = 1.5, int seed = 1)
{
    const cv::Matx33d M(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1), pose.t[1], pose.R(2, 0),
                        pose.R(2, 1), pose.t[2]);
    const cv::Matx33d H = cam.K * M; // board -> ideal pixel
    const double ppm = face.pixelsPerMm;
    const cv::Matx33d A(ppm, 0.0, -face.originX * ppm - 0.5, 0.0, ppm, -face.originY * ppm - 0.5, 0.0, 0.0, 1.0);
    const cv::Matx33d G = A * H.inv();
    // Face pixel of every image pixel: G applied to its undistorted pixel
    // (homogeneous, then divided).
    cv::Mat hom;
    cv::transform(cam.ideal, hom, cv::Mat(G));
    std::vector<cv::Mat> xyw;
    cv::split(hom, xyw);
    cv::Mat fx, fy;
    cv::divide(xyw[0], xyw[2], fx);
    cv::divide(xyw[1], xyw[2], fy);
    const cv::Mat faceImg(face.height, face.width, CV_8UC1, const_cast<std::uint8_t*>(face.pixels.data()));
    cv::Mat levels;
    faceImg.convertTo(levels, CV_32F, 200.0 / 255.0, 20.0);
    // Area sampling: the face is low-passed to about half an image pixel
    // at the board's scale before it is sampled, else the face's pixel
    // grid would show as sub-pixel steps of the edges.
    const double depth = (pose.R * cv::Vec3d(150.0, 80.0, 0.0) + pose.t)[2];
    const double imagePerMm = cam.K(0, 0) / depth;
    const double sigma = 0.5 * ppm / imagePerMm;
    if (sigma > 0.3)
        cv::GaussianBlur(levels, levels, cv::Size(0, 0), sigma);
    cv::Mat sampled;
    cv::remap(levels, sampled, fx, fy, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(60));
    if (blurSigma > 0.0)
        cv::GaussianBlur(sampled, sampled, cv::Size(0, 0), blurSigma);
    if (noiseSigma > 0.0) {
        cv::Mat noise(sampled.size(), CV_32F);
        cv::RNG rng(static_cast<uint64>(seed));
        rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
        sampled += noise;
    }
    cv::Mat out;
    sampled.convertTo(out, CV_8UC1);
    return out;
}

// Ground truth: image pixels of board points (board coordinates, mm).
inline std::vector<cv::Point2d> project(const std::vector<cv::Point3d>& pts, const ViewCamera& cam, const Pose& pose)
{
    cv::Vec3d rvec;
    cv::Rodrigues(pose.R, rvec);
    std::vector<cv::Point2d> out;
    cv::projectPoints(pts, rvec, pose.t, cv::Mat(cam.K), cam.D, out);
    return out;
}

inline std::vector<cv::Point3d> nominalPoints(const BoardDescription& b)
{
    std::vector<cv::Point3d> out;
    for (const auto& p : KX::Calibration::nominalBoardPoints(b))
        out.emplace_back(std::get<0>(p), std::get<1>(p), std::get<2>(p));
    return out;
}

inline cv::Mat toThreeChannels(const cv::Mat& grey)
{
    cv::Mat c;
    cv::cvtColor(grey, c, cv::COLOR_GRAY2BGR);
    return c;
}

} // namespace calibtest
