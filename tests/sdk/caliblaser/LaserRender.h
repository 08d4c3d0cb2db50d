#pragma once

// Laser frames of a known rig for the laser library's tests: planes of
// known equations cut a flat board; each cut is drawn as a Gaussian stripe
// into the raw (distorted) left and right infrared images, with noise.

#include "CalibrationParams.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace lasertest {

struct TruePlane
{
    cv::Vec3d n; // n . X + d = 0, depth-camera millimetres, |n| = 1, n.x > 0
    double d = 0.0;
};

struct BoardPose
{
    double height = 250.0;  // board centre depth (mm)
    double angleLR = 0.0;   // degrees about the camera's y axis
    double angleFB = 0.0;   // degrees about the camera's x axis
};

// Raw cameras with distortion, slightly different intrinsics and a turned
// right camera, 90 mm apart; 1600 x 1200 infrared frames.
inline KX::Calibration::CalibrationParams makeRig()
{
    KX::Calibration::CalibrationParams p;
    p.irSize = cv::Size(1600, 1200);
    p.K1 = (cv::Mat_<double>(3, 3) << 1500.0, 0.0, 802.0, 0.0, 1499.0, 597.0, 0.0, 0.0, 1.0);
    p.D1 = (cv::Mat_<double>(1, 5) << -0.09, 0.12, 0.0004, -0.0003, -0.05);
    p.K2 = (cv::Mat_<double>(3, 3) << 1503.0, 0.0, 797.0, 0.0, 1502.0, 604.0, 0.0, 0.0, 1.0);
    p.D2 = (cv::Mat_<double>(1, 5) << -0.085, 0.10, -0.0002, 0.0005, -0.04);
    cv::Rodrigues(cv::Vec3d(0.003, -0.012, 0.002), p.R);
    p.T = (cv::Mat_<double>(3, 1) << -90.2, 0.35, -0.8);
    p.calibrationTime = "20261217120000";
    p.rectify();
    return p;
}

// The seven planes of a direction: a fan through one emitter line, the
// lines 4 degrees apart; direction 0 turned by +35 degrees in the image,
// direction 1 by -35, direction 2 upright. shift moves every plane along
// its normal (mm).
inline std::vector<TruePlane> makePlanes(int direction, double shift = 0.0)
{
    const double pi = 3.14159265358979323846;
    const double alpha = (direction == 0 ? 35.0 : direction == 1 ? -35.0 : 0.0) * pi / 180.0;
    const cv::Vec3d e(45.0, -25.0, 5.0);
    const cv::Vec3d u(-std::sin(alpha), std::cos(alpha), 0.0);
    const cv::Vec3d z(0.0, 0.0, 1.0);
    cv::Vec3d w = u.cross(z); // towards +x: line ids grow left to right
    w /= cv::norm(w);
    std::vector<TruePlane> planes;
    for (int k = 0; k < 7; ++k) {
        const double theta = (k - 3) * 4.0 * pi / 180.0;
        const cv::Vec3d v = std::cos(theta) * z + std::sin(theta) * w;
        cv::Vec3d n = u.cross(v);
        n /= cv::norm(n);
        if (n[0] < 0.0)
            n = -n;
        planes.push_back({n, -n.dot(e) - shift});
    }
    return planes;
}

// The 15 poses of the calibration plan: three heights, level and tilted
// 30 degrees four ways.
inline std::vector<BoardPose> planPoses()
{
    std::vector<BoardPose> poses;
    const double tilts[5][2] = {{0, 0}, {30, 0}, {0, 30}, {-30, 0}, {0, -30}};
    for (const auto& t : tilts)
        for (double h : {200.0, 250.0, 300.0})
            poses.push_back({h, t[0], t[1]});
    return poses;
}

// One raw infrared frame: dark background with noise, the board's stripes.
inline cv::Mat renderLaserFrame(const KX::Calibration::CalibrationParams& cam, bool rightCamera,
                                const std::vector<TruePlane>& planes, const BoardPose& pose, unsigned seed,
                                double amplitude = 200.0, double sigma = 0.7, double noise = 2.0)
{
    const double pi = 3.14159265358979323846;
    cv::Mat image(cam.irSize, CV_64F, cv::Scalar(12.0));
    const cv::Matx33d Rb = cv::Matx33d(1, 0, 0, 0, std::cos(pose.angleFB * pi / 180.0),
                                       -std::sin(pose.angleFB * pi / 180.0), 0,
                                       std::sin(pose.angleFB * pi / 180.0), std::cos(pose.angleFB * pi / 180.0)) *
                           cv::Matx33d(std::cos(pose.angleLR * pi / 180.0), 0, std::sin(pose.angleLR * pi / 180.0),
                                       0, 1, 0, -std::sin(pose.angleLR * pi / 180.0), 0,
                                       std::cos(pose.angleLR * pi / 180.0));
    const cv::Vec3d centre(30.0, 0.0, pose.height);
    const cv::Vec3d ex = Rb * cv::Vec3d(1, 0, 0), ey = Rb * cv::Vec3d(0, 1, 0);
    const double halfW = 170.0, halfH = 100.0;
    const cv::Matx33d R1(cam.R1), R(cam.R);
    const cv::Vec3d T(cam.T.at<double>(0), cam.T.at<double>(1), cam.T.at<double>(2));
    const cv::Mat K = rightCamera ? cam.K2 : cam.K1, D = rightCamera ? cam.D2 : cam.D1;

    for (const TruePlane& plane : planes) {
        // The cut in board coordinates: A s + B t + C = 0, clipped to the board.
        const double A = plane.n.dot(ex), B = plane.n.dot(ey), C = plane.n.dot(centre) + plane.d;
        const double nn = A * A + B * B;
        if (nn < 1e-12)
            continue;
        const cv::Vec2d p0(-C * A / nn, -C * B / nn);
        cv::Vec2d dir(B, -A);
        dir /= std::sqrt(nn);
        double l0 = -1e9, l1 = 1e9;
        const double lim[2] = {halfW, halfH};
        bool visible = true;
        for (int a = 0; a < 2; ++a) {
            if (std::abs(dir[a]) < 1e-12) {
                if (std::abs(p0[a]) > lim[a])
                    visible = false;
                continue;
            }
            double ta = (-lim[a] - p0[a]) / dir[a], tb = (lim[a] - p0[a]) / dir[a];
            if (ta > tb)
                std::swap(ta, tb);
            l0 = std::max(l0, ta);
            l1 = std::min(l1, tb);
        }
        if (!visible || l1 <= l0)
            continue;
        std::vector<cv::Point3d> cameraPoints;
        for (double l = l0; l <= l1; l += 0.02) {
            const cv::Vec2d st = p0 + l * dir;
            const cv::Vec3d X = centre + st[0] * ex + st[1] * ey;
            cv::Vec3d Xc = R1.t() * X;
            if (rightCamera)
                Xc = R * Xc + T;
            if (Xc[2] > 1.0 && std::abs(Xc[0] / Xc[2]) < 0.75 && std::abs(Xc[1] / Xc[2]) < 0.6)
                cameraPoints.emplace_back(Xc[0], Xc[1], Xc[2]);
        }
        if (cameraPoints.size() < 2)
            continue;
        std::vector<cv::Point2d> uv;
        cv::projectPoints(cameraPoints, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, D, uv);
        for (std::size_t i = 0; i + 1 < uv.size(); ++i) {
            const cv::Point2d a = uv[i], b = uv[i + 1];
            if (a.y == b.y)
                continue;
            const int yStart = int(std::ceil(std::min(a.y, b.y)));
            for (int y = yStart; double(y) < std::max(a.y, b.y); ++y) {
                if (y < 0 || y >= image.rows)
                    continue;
                const double t = (y - a.y) / (b.y - a.y);
                const double xc = a.x + t * (b.x - a.x);
                const double g = (b.x - a.x) / (b.y - a.y);
                const double c = 1.0 / std::sqrt(1.0 + g * g);
                const double k = c / (std::sqrt(2.0) * sigma);
                const double norm = std::erf(0.5 * k);
                const int reach = int(std::ceil(6.0 * sigma / c)) + 1;
                for (int x = int(std::floor(xc)) - reach; x <= int(std::ceil(xc)) + reach; ++x) {
                    if (x < 0 || x >= image.cols)
                        continue;
                    const double v =
                        0.5 * (std::erf((x + 0.5 - xc) * k) - std::erf((x - 0.5 - xc) * k)) / norm * amplitude;
                    image.at<double>(y, x) += v;
                }
            }
        }
    }
    cv::Mat noiseImage(cam.irSize, CV_64F);
    cv::RNG rng(seed);
    rng.fill(noiseImage, cv::RNG::NORMAL, 0.0, noise);
    image += noiseImage;
    cv::Mat out;
    image.convertTo(out, CV_8U); // rounds and saturates
    return out;
}

inline bool writeFrame(const std::string& path, const cv::Mat& image)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data), std::streamsize(image.total()));
    return bool(out);
}

} // namespace lasertest
