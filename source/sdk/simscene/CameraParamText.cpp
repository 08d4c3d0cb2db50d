// The calibration text of the camera parameter files, in OpenCV's
// FileStorage YAML so that calibration tools read it as they are.
#include "CameraParamFiles.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <exception>

namespace sim {

namespace {

cv::Mat toMat(const DIZ::Matrix4x4& m, int rows, int cols)
{
    cv::Mat out(rows, cols, CV_64F);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            out.at<double>(r, c) = m(r, c);
        }
    }
    return out;
}

cv::Mat cameraMat(const CameraIntrinsics& k)
{
    return (cv::Mat_<double>(3, 3) << k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0);
}

cv::Mat distortionMat(const LensDistortion& d)
{
    return (cv::Mat_<double>(1, 5) << d.k1, d.k2, d.p1, d.p2, d.k3);
}

cv::Mat translationMat(const DIZ::Matrix4x4& m)
{
    return (cv::Mat_<double>(3, 1) << m(0, 3), m(1, 3), m(2, 3));
}

// A matrix of exactly rows x cols finite doubles, or false.
bool readMat(const cv::FileStorage& fs, const char* key, int rows, int cols, cv::Mat& out)
{
    const cv::FileNode node = fs[key];
    if (node.empty() || !node.isMap()) {
        return false;
    }
    cv::Mat m;
    node >> m;
    if (m.rows * m.cols != rows * cols || m.channels() != 1) {
        return false;
    }
    m.convertTo(out, CV_64F);
    out = out.reshape(1, rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!std::isfinite(out.at<double>(r, c))) {
                return false;
            }
        }
    }
    return true;
}

bool readNumber(const cv::FileStorage& fs, const char* key, double& out)
{
    const cv::FileNode node = fs[key];
    if (node.empty() || !(node.isReal() || node.isInt())) {
        return false;
    }
    out = double(node);
    return std::isfinite(out);
}

bool readSize(const cv::FileStorage& fs, const char* key, int& out)
{
    const cv::FileNode node = fs[key];
    if (node.empty() || !node.isInt()) {
        return false;
    }
    out = int(node);
    return out > 0 && out <= 65535;
}

void setCamera(CameraIntrinsics& k, const cv::Mat& m, const cv::Mat& d, int w, int h)
{
    k.width = w;
    k.height = h;
    k.fx = m.at<double>(0, 0);
    k.cx = m.at<double>(0, 2);
    k.fy = m.at<double>(1, 1);
    k.cy = m.at<double>(1, 2);
    k.distortion.k1 = d.at<double>(0, 0);
    k.distortion.k2 = d.at<double>(0, 1);
    k.distortion.p1 = d.at<double>(0, 2);
    k.distortion.p2 = d.at<double>(0, 3);
    k.distortion.k3 = d.at<double>(0, 4);
}

DIZ::Matrix4x4 fromMat(const cv::Mat& r, const cv::Mat* t)
{
    DIZ::Matrix4x4 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m(i, j) = r.at<double>(i, j);
        }
        if (t) {
            m(i, 3) = t->at<double>(i, 0);
        }
    }
    return m;
}

bool fail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

std::string CameraParamFiles::calibrationText(const CameraRig& rig)
{
    cv::FileStorage fs(".yaml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    fs << "lastTime" << rig.calibrationTime;
    fs << "imageWidth" << rig.depth.width;
    fs << "imageHeight" << rig.depth.height;
    fs << "M1" << cameraMat(rig.leftRaw);
    fs << "D1" << distortionMat(rig.leftRaw.distortion);
    fs << "M2" << cameraMat(rig.rightRaw);
    fs << "D2" << distortionMat(rig.rightRaw.distortion);
    const DIZ::Matrix4x4 lr = rig.leftToRight();
    fs << "R" << toMat(lr, 3, 3);
    fs << "T" << translationMat(lr);
    fs << "R1" << toMat(rig.leftRectification, 3, 3);
    fs << "R2" << toMat(rig.rightRectification, 3, 3);
    fs << "P1" << toMat(rig.leftProjection(), 3, 4);
    fs << "P2" << toMat(rig.rightProjection(), 3, 4);
    fs << "Q" << toMat(rig.q(), 4, 4);
    fs << "baseline" << rig.baseline;
    fs << "colourWidth" << rig.colour.width;
    fs << "colourHeight" << rig.colour.height;
    fs << "Mrgb" << cameraMat(rig.colour);
    fs << "Drgb" << distortionMat(rig.colour.distortion);
    fs << "Rrgb" << toMat(rig.depthToColour, 3, 3);
    fs << "Trgb" << translationMat(rig.depthToColour);
    fs << "projector"
       << (cv::Mat_<double>(3, 1) << rig.projectorPosition.x, rig.projectorPosition.y, rig.projectorPosition.z);
    fs << "depthScale" << rig.depthScale;
    return fs.releaseAndGetString();
}

bool CameraParamFiles::parseCalibrationText(const std::string& text, CameraRig& rig, std::string* error)
{
    // The downloaded copy may carry trailing zero bytes.
    std::string yaml = text;
    while (!yaml.empty() && yaml.back() == '\0') {
        yaml.pop_back();
    }
    if (yaml.empty()) {
        return fail(error, "empty calibration text");
    }
    try {
        cv::FileStorage fs(yaml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        if (!fs.isOpened()) {
            return fail(error, "calibration text is not YAML");
        }
        CameraRig out = rig;
        int w = 0, h = 0, cw = 0, ch = 0;
        if (!readSize(fs, "imageWidth", w) || !readSize(fs, "imageHeight", h) ||
            !readSize(fs, "colourWidth", cw) || !readSize(fs, "colourHeight", ch)) {
            return fail(error, "calibration text: image sizes missing or out of range");
        }
        cv::Mat m1, d1, m2, d2, r1, r2, p1, mrgb, drgb, rrgb, trgb, proj;
        if (!readMat(fs, "M1", 3, 3, m1) || !readMat(fs, "D1", 1, 5, d1) || !readMat(fs, "M2", 3, 3, m2) ||
            !readMat(fs, "D2", 1, 5, d2) || !readMat(fs, "R1", 3, 3, r1) || !readMat(fs, "R2", 3, 3, r2) ||
            !readMat(fs, "P1", 3, 4, p1) || !readMat(fs, "Mrgb", 3, 3, mrgb) ||
            !readMat(fs, "Drgb", 1, 5, drgb) || !readMat(fs, "Rrgb", 3, 3, rrgb) ||
            !readMat(fs, "Trgb", 3, 1, trgb) || !readMat(fs, "projector", 3, 1, proj)) {
            return fail(error, "calibration text: a matrix is missing or malformed");
        }
        double baseline = 0.0, depthScale = 0.0;
        if (!readNumber(fs, "baseline", baseline) || !readNumber(fs, "depthScale", depthScale)) {
            return fail(error, "calibration text: baseline or depthScale missing");
        }
        const cv::FileNode time = fs["lastTime"];
        if (time.empty() || !time.isString()) {
            return fail(error, "calibration text: lastTime missing");
        }
        out.calibrationTime = std::string(time);
        out.depth = CameraIntrinsics();
        out.depth.width = w;
        out.depth.height = h;
        out.depth.fx = p1.at<double>(0, 0);
        out.depth.cx = p1.at<double>(0, 2);
        out.depth.fy = p1.at<double>(1, 1);
        out.depth.cy = p1.at<double>(1, 2);
        setCamera(out.leftRaw, m1, d1, w, h);
        setCamera(out.rightRaw, m2, d2, w, h);
        setCamera(out.colour, mrgb, drgb, cw, ch);
        out.leftRectification = fromMat(r1, nullptr);
        out.rightRectification = fromMat(r2, nullptr);
        out.depthToColour = fromMat(rrgb, &trgb);
        out.baseline = baseline;
        out.depthScale = depthScale;
        out.projectorPosition = DIZ::Vector3(proj.at<double>(0, 0), proj.at<double>(1, 0), proj.at<double>(2, 0));
        std::string why;
        if (!out.isValid(&why)) {
            return fail(error, "calibration text describes an invalid rig: " + why);
        }
        rig = out;
        return true;
    } catch (const std::exception& e) {
        return fail(error, std::string("calibration text unreadable: ") + e.what());
    }
}

} // namespace sim
