// Live frame checks of CameraCalibration: is the board in view, and where
// is it (pose of the board in the left camera, its reference marks in both
// images). They read only the immutable setup snapshot and their own
// locals, so they run beside a calibration on another thread.

#include "BoardDetector.h"
#include "CameraCalibration.h"
#include "CameraCalibrationImpl.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <system_error>
#include <thread>

namespace KX {
namespace Calibration {

namespace framecheck_detail {

// Fewer corners than this give no pose.
constexpr int kMinPoseCorners = 6;
// Right-image reprojection of the left pose through the stereo
// parameters: RMS above this share of the image width means the pair does
// not agree (a misread board, or parameters that no longer fit).
constexpr double kStereoToleranceShare = 0.02;

struct PoseResult
{
    bool ok = false;
    cv::Mat rvec, tvec; // board -> camera
};

PoseResult boardPose(const BoardDetection& det, const std::vector<cv::Point3f>& boardPoints, const cv::Mat& K,
                     const cv::Mat& D)
{
    PoseResult r;
    std::vector<cv::Point3f> obj;
    std::vector<cv::Point2f> img;
    for (size_t i = 0; i < det.ids.size(); ++i) {
        const int id = det.ids[i];
        if (id < 0 || static_cast<size_t>(id) >= boardPoints.size())
            continue;
        obj.push_back(boardPoints[static_cast<size_t>(id)]);
        img.push_back(det.corners[i]);
    }
    if (static_cast<int>(obj.size()) < kMinPoseCorners)
        return r;
    try {
        if (!cv::solvePnP(obj, img, K, D, r.rvec, r.tvec, false, cv::SOLVEPNP_IPPE))
            return r;
        cv::solvePnPRefineLM(obj, img, K, D, r.rvec, r.tvec);
    } catch (const cv::Exception&) {
        return r;
    }
    r.ok = cv::checkRange(r.rvec) && cv::checkRange(r.tvec) && r.tvec.at<double>(2) > 0.0;
    return r;
}

// The reference marks in the image: the four corner marks where they were
// detected, else projected through the pose; the centre mark where the
// image diagonals of the corner marks cross.
std::vector<cv::Point2d> markPixels(const BoardDescription& board, const std::vector<Point3d>& marks,
                                    const BoardDetection& det, const cv::Mat& rvec, const cv::Mat& tvec,
                                    const cv::Mat& K, const cv::Mat& D)
{
    std::vector<cv::Point3f> obj;
    for (const auto& m : marks)
        obj.emplace_back(static_cast<float>(std::get<0>(m)), static_cast<float>(std::get<1>(m)),
                         static_cast<float>(std::get<2>(m)));
    std::vector<cv::Point2f> proj;
    cv::projectPoints(obj, rvec, tvec, K, D, proj);
    std::vector<cv::Point2d> px(proj.begin(), proj.end());
    const auto ids = referenceCornerIds(board);
    const int markOfCorner[4] = {0, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
        const int idx = det.indexOf(ids[static_cast<size_t>(k)]);
        if (idx >= 0)
            px[static_cast<size_t>(markOfCorner[k])] = det.corners[static_cast<size_t>(idx)];
    }
    // Diagonals mark 0 -> mark 3 and mark 2 -> mark 4.
    const cv::Point2d a = px[0], b = px[3], c = px[2], d = px[4];
    const cv::Point2d r = b - a, s = d - c;
    const double den = r.x * s.y - r.y * s.x;
    if (std::abs(den) > 1e-9) {
        const double t = ((c.x - a.x) * s.y - (c.y - a.y) * s.x) / den;
        px[1] = a + t * r;
    }
    return px;
}

Point3d tuple3(const cv::Vec3d& v)
{
    return Point3d(v[0], v[1], v[2]);
}

} // namespace framecheck_detail

bool CameraCalibration::CalibrateCheckFrameValid(const unsigned char* pixels, int width, int height,
                                                 int channels) const
{
    if (!pixels || width <= 0 || height <= 0 || (channels != 1 && channels != 3) || width > 16384
        || height > 16384)
        return false;
    const std::shared_ptr<const CalibrationSetup> setup = m_impl->setup();
    if (!setup)
        return false;
    const cv::Mat image(height, width, channels == 3 ? CV_8UC3 : CV_8UC1, const_cast<unsigned char*>(pixels));
    BoardDetector detector(setup->board);
    BoardDetection det;
    BoardDetectOptions options;
    options.subPixel = false;
    options.minCorners = framecheck_detail::kMinPoseCorners;
    return detector.detect(image, det, options);
}

CalibrationErrorCode CameraCalibration::CalibrateCheckFrame(const unsigned char* left, const unsigned char* right,
                                                            int width, int height,
                                                            std::vector<CheckFrameResult>& out) const
{
    using namespace framecheck_detail;
    out.clear();
    if (!left || !right || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return kCalibFailed;
    const std::shared_ptr<const CalibrationSetup> setup = m_impl->setup();
    if (!setup || !setup->checkParams)
        return kCalibNotConfigured;
    const CalibrationParams& params = *setup->checkParams;
    if (setup->boardPoints.size() != static_cast<size_t>(setup->board.pointCount()))
        return kCalibNotConfigured;

    const cv::Mat leftImage(height, width, CV_8UC3, const_cast<unsigned char*>(left));
    const cv::Mat rightImage(height, width, CV_8UC3, const_cast<unsigned char*>(right));
    const BoardDetector detector(setup->board);
    BoardDetectOptions options;
    options.minCorners = kMinPoseCorners;

    BoardDetection leftDet, rightDet;
    bool rightFound = false;
    // Both images at once; one after the other when no thread is to be had.
    std::thread rightThread;
    try {
        rightThread = std::thread([&] { rightFound = detector.detect(rightImage, rightDet, options); });
    } catch (const std::system_error&) {
        rightFound = detector.detect(rightImage, rightDet, options);
    }
    const bool leftFound = detector.detect(leftImage, leftDet, options);
    if (rightThread.joinable())
        rightThread.join();
    if (!leftFound)
        return kCalibFailed;

    const cv::Size size(width, height);
    const cv::Mat K1 = scaledCameraMatrix(params.K1, params.irSize, size);
    const cv::Mat K2 = scaledCameraMatrix(params.K2, params.irSize, size);
    const PoseResult pose = boardPose(leftDet, setup->boardPoints, K1, params.D1);
    if (!pose.ok)
        return kCalibFailed;

    cv::Matx33d R;
    cv::Rodrigues(pose.rvec, R);
    const cv::Vec3d t(pose.tvec.at<double>(0), pose.tvec.at<double>(1), pose.tvec.at<double>(2));

    // Board centre: the middle of its points.
    cv::Vec3d centre(0.0, 0.0, 0.0);
    for (const auto& p : setup->boardPoints)
        centre += cv::Vec3d(p.x, p.y, p.z);
    centre *= 1.0 / static_cast<double>(setup->boardPoints.size());
    const cv::Vec3d centreCam = R * centre + t;

    cv::Vec3d normal = R * cv::Vec3d(0.0, 0.0, 1.0);
    if (normal.dot(centreCam) > 0.0)
        normal = -normal; // towards the camera
    const cv::Vec3d xAxis = R * cv::Vec3d(1.0, 0.0, 0.0);

    CheckFrameResult result;
    result.target = setup->board.targetType;
    result.distance = static_cast<float>(centreCam[2]);
    result.tiltVector = tuple3(normal);
    result.secondVector = tuple3(xAxis);

    std::vector<Point3d> boardPts;
    boardPts.reserve(setup->boardPoints.size());
    for (const auto& p : setup->boardPoints)
        boardPts.emplace_back(p.x, p.y, p.z);
    const std::vector<Point3d> marks = referenceMarkPoints(setup->board, boardPts);
    if (marks.size() != static_cast<size_t>(kReferenceMarkCount))
        return kCalibFailed;
    for (const auto& p : markPixels(setup->board, marks, leftDet, pose.rvec, pose.tvec, K1, params.D1))
        result.points.emplace_back(p.x, p.y, 0.0);

    // Stereo agreement: the left pose carried into the right camera must
    // reproduce the corners found there.
    if (rightFound && !params.R.empty() && !params.T.empty()) {
        cv::Mat Rr = params.R * cv::Mat(R);
        cv::Mat tr = params.R * pose.tvec + params.T;
        cv::Mat rvecR;
        cv::Rodrigues(Rr, rvecR);
        std::vector<cv::Point3f> obj;
        std::vector<cv::Point2f> found;
        for (size_t i = 0; i < rightDet.ids.size(); ++i) {
            obj.push_back(setup->boardPoints[static_cast<size_t>(rightDet.ids[i])]);
            found.push_back(rightDet.corners[i]);
        }
        std::vector<cv::Point2f> proj;
        cv::projectPoints(obj, rvecR, tr, K2, params.D2, proj);
        double sum = 0.0;
        for (size_t i = 0; i < proj.size(); ++i) {
            const cv::Point2f e = proj[i] - found[i];
            sum += e.dot(e);
        }
        const double rms = proj.empty() ? 1e30 : std::sqrt(sum / static_cast<double>(proj.size()));
        result.reconSuccess = rms <= kStereoToleranceShare * width;
        // The right image's own pose places its marks (where they were not
        // found directly).
        const PoseResult rightPose = boardPose(rightDet, setup->boardPoints, K2, params.D2);
        const cv::Mat& rv = rightPose.ok ? rightPose.rvec : rvecR;
        const cv::Mat& tv = rightPose.ok ? rightPose.tvec : tr;
        for (const auto& p : markPixels(setup->board, marks, rightDet, rv, tv, K2, params.D2))
            result.secondPoints.emplace_back(p.x, p.y, 0.0);
    }
    out.push_back(std::move(result));
    return kCalibOk;
}

} // namespace Calibration
} // namespace KX
