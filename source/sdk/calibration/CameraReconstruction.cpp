// Reconstruction of the board's points from a stored left/right pair with
// the working parameters (A/currentparam): the board is found in both
// images, the corners found in both are triangulated with the raw stereo
// parameters. The board is reported as a rule board: rowCnt points to a row
// (squaresX - 1), colCnt rows (squaresY - 1), ids row by row, spacing the
// nominal pitch.

#include "BoardDetector.h"
#include "CalibrationParams.h"
#include "CameraCalibration.h"

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace KX {
namespace Calibration {

struct CameraReconstructionState
{
    std::string folder;
    cv::Size size;
    bool isImage = false; // files of 3 bytes per pixel instead of 1
    BoardDescription board;
    CalibrationParams params;
    std::shared_ptr<RuleCalibrationTargetInfo> target;
};

namespace reconstruction_detail {

bool readText(const std::string& path, std::string& text, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return text.size() <= limit;
}

// Reads a headerless frame of exactly width x height x channels bytes.
bool readFrame(const std::string& path, cv::Size size, int channels, cv::Mat& out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff length = in.tellg();
    const std::streamoff expected = static_cast<std::streamoff>(size.width) * size.height * channels;
    if (length != expected)
        return false;
    in.seekg(0);
    out.create(size, channels == 3 ? CV_8UC3 : CV_8UC1);
    in.read(reinterpret_cast<char*>(out.data), expected);
    return static_cast<bool>(in);
}

} // namespace reconstruction_detail

CameraReconstruction::CameraReconstruction() = default;
CameraReconstruction::~CameraReconstruction() = default;

CalibrationErrorCode CameraReconstruction::setWorkDir(const std::string& folder, int width, int height)
{
    using namespace reconstruction_detail;
    if (folder.empty() || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return kCalibFailed;
    auto state = std::make_unique<CameraReconstructionState>();
    state->folder = folder;
    state->size = cv::Size(width, height);
    state->isImage = m_state ? m_state->isImage : false;

    std::string json;
    if (!readText(folder + "/config/calibration.json", json, 1 << 20))
        return kCalibNotConfigured;
    if (!parseBoardDescription(json, state->board, nullptr))
        return kCalibFailed;
    if (!CalibrationParams::load(folder + "/currentparam", state->params, nullptr))
        return kCalibNoWorkingParams;

    auto target = std::make_shared<RuleCalibrationTargetInfo>();
    target->targetType = state->board.targetType;
    target->rowCnt = state->board.pointsPerRow();
    target->colCnt = state->board.pointRows();
    target->spacing = static_cast<float>(state->board.squareLength);
    state->target = target;
    m_state = std::move(state);
    return kCalibOk;
}

void CameraReconstruction::setIsImage(bool isImage)
{
    if (!m_state)
        m_state = std::make_unique<CameraReconstructionState>();
    m_state->isImage = isImage;
}

const BaseCalibrationTargetInfo* CameraReconstruction::getTargetInfo() const
{
    return m_state ? m_state->target.get() : nullptr;
}

int CameraReconstruction::ReconstructionPoints(const std::string& leftFile, const std::string& rightFile,
                                               std::vector<Point3d>& points, std::vector<int>& ids,
                                               std::vector<double>* extra)
{
    using namespace reconstruction_detail;
    points.clear();
    ids.clear();
    if (extra)
        extra->clear();
    if (!m_state || !m_state->target)
        return 0;
    const CameraReconstructionState& s = *m_state;
    const int channels = s.isImage ? 3 : 1;
    cv::Mat left, right;
    if (!readFrame(leftFile, s.size, channels, left) || !readFrame(rightFile, s.size, channels, right))
        return 0;

    const BoardDetector detector(s.board);
    BoardDetection dl, dr;
    if (!detector.detect(left, dl) || !detector.detect(right, dr))
        return 0;

    std::vector<cv::Point2f> pl, pr;
    std::vector<int> common;
    for (size_t i = 0; i < dl.ids.size(); ++i) {
        const int j = dr.indexOf(dl.ids[i]);
        if (j < 0)
            continue;
        common.push_back(dl.ids[i]);
        pl.push_back(dl.corners[i]);
        pr.push_back(dr.corners[static_cast<size_t>(j)]);
    }
    if (common.empty())
        return 0;

    const CalibrationParams& p = s.params;
    const cv::Mat K1 = scaledCameraMatrix(p.K1, p.irSize, s.size);
    const cv::Mat K2 = scaledCameraMatrix(p.K2, p.irSize, s.size);
    std::vector<cv::Point2f> nl, nr;
    // Enough iterations for the image corners (the default five leave
    // tenths of a pixel there).
    const cv::TermCriteria exact(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-12);
    cv::undistortPoints(pl, nl, K1, p.D1, cv::noArray(), cv::noArray(), exact);
    cv::undistortPoints(pr, nr, K2, p.D2, cv::noArray(), cv::noArray(), exact);
    cv::Mat P1 = cv::Mat::eye(3, 4, CV_64F);
    cv::Mat P2(3, 4, CV_64F);
    p.R.copyTo(P2.colRange(0, 3));
    p.T.reshape(1, 3).copyTo(P2.col(3));
    cv::Mat X;
    cv::triangulatePoints(P1, P2, nl, nr, X);
    X.convertTo(X, CV_64F);

    for (size_t i = 0; i < common.size(); ++i) {
        const int c = static_cast<int>(i);
        const double w = X.at<double>(3, c);
        if (std::abs(w) < 1e-12)
            continue;
        const cv::Vec3d q(X.at<double>(0, c) / w, X.at<double>(1, c) / w, X.at<double>(2, c) / w);
        if (!(q[2] > 0.0) || !std::isfinite(q[0]) || !std::isfinite(q[1]))
            continue;
        points.emplace_back(q[0], q[1], q[2]);
        ids.push_back(common[i]);
        if (extra) {
            // Left-right disagreement of the ray pair, in millimetres at the
            // point: the gap left after the right ray is moved onto the point.
            const cv::Vec3d qr = cv::Matx33d(p.R) * q + cv::Vec3d(p.T.reshape(1, 3));
            const double dx = qr[0] / qr[2] - nr[i].x;
            const double dy = qr[1] / qr[2] - nr[i].y;
            extra->push_back(std::sqrt(dx * dx + dy * dy) * qr[2]);
        }
    }
    return static_cast<int>(points.size());
}

} // namespace Calibration
} // namespace KX
