/*
 * Calibrates the planes of projected laser lines from stereo frame pairs of a flat board, and
 * checks stored planes against another pair. setWorkDir has to succeed first; both operations copy
 * its settings under the mutex and then work without the lock. Raw frames become stripe points,
 * rectified lines and 3-D points in laserTriangulatePair, which both operations share. Calibration
 * collects those points per line over many board poses, fits a plane to each and merges the
 * direction into the plane file under camparam. The check measures the distances of one pair's
 * points from the planes instead.
 */
#include "CalibLaser.h"

#include "CalibrationParams.h"
#include "LaserStripe.h"
#include "Logger.h"
#include "UtilFile.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>

namespace wdalgo {
namespace calib_laser {

// The byte positions of the parameter structure are pinned at compile time: inserting, resizing or
// reordering a field stops the build here instead of silently shifting the values behind it.
static_assert(offsetof(LaserCalibParam, peakThreshold) == 4, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, maxStripeWidth) == 8, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, checkMaxDepth) == 36, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, minImageSets) == 40, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, gaussianPeak) == 44, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, reservedFlag) == 45, "LaserCalibParam layout");
static_assert(offsetof(LaserCalibParam, reserved) == 48, "LaserCalibParam layout");

// The mutex guards all the other fields. configured turns true with the first accepted setWorkDir
// and is never cleared.
struct CalibLaser::Config
{
    std::mutex mutex;
    bool configured = false;
    std::string folder;
    std::string prefix;
    LaserCalibParam param;
};

namespace {

namespace fs = std::filesystem;
using KX::Calibration::CalibrationParams;
using KX::Calibration::CameraParamCodec;
using KX::Calibration::LaserPlane;
using KX::Calibration::LaserPlaneFile;

// The plane table has a fixed slot for each direction and line, 3 x 7 = 21 in all; line k of
// direction d sits at d * 7 + k.
constexpr int kLaserDirections = 3;
constexpr int kLaserMaxLines = 7;
constexpr int kLaserMaxImageSets = 1000;
// Rows between two right-image stripe points that may still be bridged when
// the right stripe is read at a left point's row.
constexpr double kLaserMatchGap = 3.0;
// Share of the farthest check points left out of the check value.
constexpr double kLaserCheckTrim = 0.05;
// Least spread (mm, standard deviation) of a line's points across the
// plane: stripes of one board pose alone lie on a 3-D line.
constexpr double kLaserMinPlaneSpread = 3.0;
// Largest RMS distance (mm) of a pair's points from one plane for the
// pairing of its lines to count as right (the board is flat).
constexpr double kLaserBoardFlatness = 0.5;

// A private copy of the configuration, so a setWorkDir during a long calibration cannot change
// folder or parameters halfway through.
struct LaserSettings
{
    std::string folder;
    std::string prefix;
    LaserCalibParam param;
};

std::shared_ptr<nl::Logger> laserLogger()
{
    return nl::Logger::get("CalibLaser");
}

// The prefix becomes part of a file name, so path separators and dots are excluded. Explicit
// character ranges keep the result independent of the locale.
bool laserPrefixValid(const std::string& prefix)
{
    if (prefix.empty() || prefix.size() > 32)
        return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

bool laserParamValid(const LaserCalibParam& p)
{
    // The ordering tests alone would let an infinite upper limit pass, so each floating-point
    // value is tested for finiteness too. The residual window must contain zero, otherwise points
    // exactly on a plane would not count, and at least two image sets are required because one
    // board pose gives only a line in space.
    auto finite = [](float v) { return std::isfinite(v); };
    return p.layoutVersion == 0 && p.peakThreshold >= 1 && p.peakThreshold <= 254 && finite(p.maxStripeWidth) &&
           p.maxStripeWidth >= 1.0f && p.maxStripeWidth <= 200.0f && finite(p.minDepth) && finite(p.maxDepth) &&
           p.minDepth > 0.0f && p.maxDepth > p.minDepth && finite(p.minResidual) && finite(p.maxResidual) &&
           p.minResidual < 0.0f && p.maxResidual > 0.0f && finite(p.minStripeLength) &&
           p.minStripeLength >= 3.0f && finite(p.checkMinDepth) && finite(p.checkMaxDepth) &&
           p.checkMinDepth > 0.0f && p.checkMaxDepth > p.checkMinDepth && p.minImageSets >= 2 &&
           p.minImageSets <= kLaserMaxImageSets;
}

// "chk" names the check folders, whose files are named "data..." as well.
struct LaserFramePair
{
    std::string left;
    std::string right;
};

// Direction 1 and index 4 with prefix "abc" give laserPlane/imgD1/abcL4.bin and abcR4.bin below
// the folder; with "chk" they give laserPlane/chkD1/dataL4.bin and dataR4.bin.
LaserFramePair laserFramePaths(const std::string& folder, int direction, const std::string& prefix, int index)
{
    const bool check = prefix == "chk";
    const std::string dir = folder + "/laserPlane/" + (check ? "chkD" : "imgD") + std::to_string(direction) + "/";
    const std::string name = check ? std::string("data") : prefix;
    return {dir + name + "L" + std::to_string(index) + ".bin", dir + name + "R" + std::to_string(index) + ".bin"};
}

// Frames are bare 8-bit pixels without a header, so the file size must equal width x height
// exactly, for example 1310720 bytes for 1280 x 1024. Only file metadata is consulted, which makes
// this cheap enough to run over all frames beforehand.
int laserFrameStatus(const std::string& path, const cv::Size& size)
{
    std::error_code ec;
    // The overloads with an error code report failures without throwing, so an inaccessible path
    // ends up as a missing frame.
    if (!fs::is_regular_file(fs::u8path(path), ec))
        return kLaserFrameMissing;
    const auto bytes = fs::file_size(fs::u8path(path), ec);
    if (ec)
        return kLaserFrameMissing;
    return bytes == std::uintmax_t(size.area()) ? kLaserOk : kLaserFrameSize;
}

int readLaserFrame(const std::string& path, const cv::Size& size, cv::Mat& out)
{
    const int status = laserFrameStatus(path, size);
    if (status != kLaserOk)
        return status;
    // A newly allocated Mat has no gaps between its rows, so a single read can fill it. It is
    // handed to out only after a complete read, leaving out untouched on failure.
    cv::Mat image(size, CV_8UC1);
    std::ifstream in(fs::u8path(path), std::ios::binary);
    in.read(reinterpret_cast<char*>(image.data), std::streamsize(size.area()));
    if (!in || in.gcount() != std::streamsize(size.area()))
        return kLaserFrameMissing;
    out = image;
    return kLaserOk;
}

// The lines of one raw image in rectified coordinates, ordered left to right.
std::vector<std::vector<StripePoint>> laserImageLines(const cv::Mat& image, const cv::Mat& K, const cv::Mat& D,
                                                      const cv::Mat& R, const cv::Mat& P, double referenceY,
                                                      const LaserCalibParam& param)
{
    // Stripes are traced in the raw image, where the pixels are, and only their points are
    // rectified. This avoids resampling the image and blurring the sub-pixel positions.
    std::vector<std::vector<StripePoint>> pieces = traceStripes(image.data, image.cols, image.rows, param);
    for (std::vector<StripePoint>& piece : pieces) {
        std::vector<cv::Point2d> raw, rect;
        raw.reserve(piece.size());
        for (const StripePoint& p : piece)
            raw.emplace_back(p.x, p.y);
        // Passing R and P yields rectified pixel coordinates instead of normalised ones. Only in
        // these does a point have the same row in the left and right image, which the matching
        // depends on.
        cv::undistortPoints(raw, rect, K, D, R, P,
                            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 1e-10));
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = {rect[i].x, rect[i].y};
    }
    // Grouping comes after rectification so that the left and right lines are ordered in
    // comparable coordinates, at the same reference row.
    return groupStripes(std::move(pieces), referenceY, param);
}

// The normal is kept at unit length, which makes the plane equation give millimetres directly. ok
// stays false until fitLaserPlane has passed all its tests.
struct LaserPlaneFit
{
    cv::Vec3d normal{1.0, 0.0, 0.0};
    double offset = 0.0; // normal . X + offset = 0
    double rms = 0.0;
    int kept = 0;
    bool ok = false;
};

// The sign tells the side of the plane, and orientLaserPlane makes that side comparable between
// fits.
double laserDistance(const LaserPlaneFit& plane, const cv::Point3d& p)
{
    return plane.normal[0] * p.x + plane.normal[1] * p.y + plane.normal[2] * p.z + plane.offset;
}

// Normals point along +x (the lines cross the image rows, so no usable
// plane has a normal without an x component).
void orientLaserPlane(LaserPlaneFit& plane)
{
    // A plane can be written with either sign of its normal. One fixed choice is needed because
    // the residual window may be asymmetric, so a flipped normal would select other points. The y
    // and z components only break ties when x is exactly zero.
    const cv::Vec3d& n = plane.normal;
    const bool flip = n[0] < 0.0 || (n[0] == 0.0 && (n[1] < 0.0 || (n[1] == 0.0 && n[2] < 0.0)));
    if (flip) {
        plane.normal = -plane.normal;
        plane.offset = -plane.offset;
    }
}

// Least-squares plane through the selected points; spread gets the
// standard deviation of the points along the plane's second axis.
bool fitLaserPlaneLS(const std::vector<cv::Point3d>& points, const std::vector<char>& use, LaserPlaneFit& plane,
                     double& spread)
{
    // The centre is computed in a first pass, since the covariance has to be taken about it.
    // Points with use 0 are skipped in both passes.
    cv::Vec3d mean(0.0, 0.0, 0.0);
    double n = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (use[i]) {
            mean += cv::Vec3d(points[i].x, points[i].y, points[i].z);
            n += 1.0;
        }
    }
    if (n < 3.0)
        return false;
    mean /= n;
    cv::Matx33d cov = cv::Matx33d::zeros();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!use[i])
            continue;
        const cv::Vec3d d = cv::Vec3d(points[i].x, points[i].y, points[i].z) - mean;
        cov += d * d.t();
    }
    // Dividing by the count turns the eigenvalues into variances in square millimetres, so the
    // root of the middle one is a standard deviation that can be compared with
    // kLaserMinPlaneSpread.
    cov *= 1.0 / n;
    // For points of a laser plane the first axis is the longest extent, the second the extent
    // across it within the plane, and the third the remaining thickness. Rounding may leave a
    // variance slightly below zero, which is raised to zero before the root is taken.
    cv::Mat values, vectors;
    if (!cv::eigen(cv::Mat(cov), values, vectors))
        return false;
    // Eigenvalues in descending order; the last vector is the normal.
    spread = std::sqrt(std::max(0.0, values.at<double>(1)));
    plane.normal = cv::Vec3d(vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2));
    plane.normal /= cv::norm(plane.normal);
    // This offset makes the plane pass through the centre of the selected points, as a
    // least-squares plane must.
    plane.offset = -plane.normal.dot(mean);
    orientLaserPlane(plane);
    return true;
}

// Points of one left/right line pair (depth-camera millimetres, depth
// within [minDepth, maxDepth]); every step-th left point.
void laserTriangulateLine(const std::vector<StripePoint>& left, const std::vector<StripePoint>& right,
                          const cv::Matx44d& Q, double minDepth, double maxDepth, std::size_t step,
                          std::vector<cv::Point3d>& out)
{
    for (std::size_t i = 0; i < left.size(); i += step) {
        const StripePoint& p = left[i];
        // Rectification puts both views of a point on one row, so the right stripe is read at the
        // left point's y. Left points without a right counterpart there are skipped.
        double xr = 0.0;
        if (!stripeXAtRow(right, p.y, kLaserMatchGap, xr))
            continue;
        // A point in front of both cameras has a positive disparity; zero would put it at
        // infinity.
        const double disparity = p.x - xr;
        if (disparity <= 0.0)
            continue;
        // Q takes (x, y, disparity, 1) to homogeneous coordinates, and division by the fourth
        // gives the position. The negated test below rejects a zero as well as a NaN divisor.
        const cv::Vec4d h = Q * cv::Vec4d(p.x, p.y, disparity, 1.0);
        if (!(std::abs(h[3]) > 0.0))
            continue;
        const cv::Point3d X(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
        if (X.z >= minDepth && X.z <= maxDepth)
            out.push_back(X);
    }
}

// Matched and triangulated points of every line of one pair, by line id
// (depth-camera millimetres, depth within [minDepth, maxDepth]).
//
// One image must show every line (its lines are ids 0..lines-1 left to
// right); the other may show a run of neighbouring lines only, the rest
// being outside its view. Which run it is follows from the board being
// flat: the pairing whose points lie on one plane wins, clearly ahead of
// the others. False when no image shows every line or the pairing is
// ambiguous; lines the other image does not show get no points.
bool laserTriangulatePair(const cv::Mat& left, const cv::Mat& right, const CalibrationParams& cam, int lines,
                          const LaserCalibParam& param, double minDepth, double maxDepth,
                          std::vector<std::vector<cv::Point3d>>& out)
{
    // The principal row of the rectified left camera serves as reference for both images, so their
    // lines are ordered at the same height.
    const double referenceY = cam.P1.at<double>(1, 2);
    const auto leftLines = laserImageLines(left, cam.K1, cam.D1, cam.R1, cam.P1, referenceY, param);
    const auto rightLines = laserImageLines(right, cam.K2, cam.D2, cam.R2, cam.P2, referenceY, param);
    out.assign(std::size_t(lines), {});
    // When both images show every line, the left one acts as the complete one and line j simply
    // pairs with line j.
    const bool leftComplete = int(leftLines.size()) == lines;
    if (!leftComplete && int(rightLines.size()) != lines)
        return false;
    // More lines than expected are refused, because nothing tells which of them is the false one.
    const int partial = int(leftComplete ? rightLines.size() : leftLines.size());
    if (partial < 1 || partial > lines)
        return false;
    const cv::Matx44d Q(cam.Q);
    // Lines of the other image are ids offset .. offset + partial - 1.
    auto pairOf = [&](int offset, int j) {
        // Translates index j of the partial image into a line id and returns the two lines in
        // left, right order whichever image is complete. The pointers refer into leftLines and
        // rightLines, which therefore must not be modified while they are in use.
        const int id = j + offset;
        const auto& l = leftComplete ? leftLines[std::size_t(id)] : leftLines[std::size_t(j)];
        const auto& r = leftComplete ? rightLines[std::size_t(j)] : rightLines[std::size_t(id)];
        return std::make_pair(&l, &r);
    };
    int offset = 0;
    if (partial < lines) {
        if (partial < 2)
            return false; // one line alone cannot tell its neighbours apart
        double best = std::numeric_limits<double>::infinity(), second = best;
        // With 7 lines and 5 visible, the offsets 0, 1 and 2 are tried. A wrong offset pairs
        // different lasers, which gives wrong disparities and points that do not lie on one flat
        // board.
        for (int o = 0; o + partial <= lines; ++o) {
            std::vector<cv::Point3d> points;
            int linesWithPoints = 0;
            for (int j = 0; j < partial; ++j) {
                const auto lr = pairOf(o, j);
                const std::size_t before = points.size();
                // Every fourth point is enough to compare pairings; the chosen one is triangulated
                // again in full below.
                laserTriangulateLine(*lr.first, *lr.second, Q, minDepth, maxDepth, 4, points);
                // A line counts from 10 triangulated points, roughly 40 left points at this step.
                // Two such lines are required because the points of a single line fit a plane
                // under any pairing.
                linesWithPoints += points.size() - before >= 10 ? 1 : 0;
            }
            // An offset that allows no fit keeps an infinite distance, so it can neither win nor
            // count as a rival.
            double rms = std::numeric_limits<double>::infinity();
            LaserPlaneFit plane;
            double spread = 0.0;
            if (linesWithPoints >= 2 && fitLaserPlaneLS(points, std::vector<char>(points.size(), 1), plane, spread)) {
                double sum = 0.0;
                for (const cv::Point3d& p : points)
                    sum += laserDistance(plane, p) * laserDistance(plane, p);
                rms = std::sqrt(sum / double(points.size()));
            }
            // The former best moves down to second place, so the runner-up is known whatever order
            // the offsets come in.
            if (rms < best) {
                second = best;
                best = rms;
                offset = o;
            } else if (rms < second) {
                second = rms;
            }
        }
        // A best value of 0.1 mm is accepted only if the runner-up exceeds 0.4 mm. If a single
        // offset gave a fit, second is still infinite and the lead is clear; if none did, best is
        // infinite and the pair is refused.
        if (!(best < kLaserBoardFlatness) || !(second > 4.0 * best))
            return false;
    }
    // The points go to the slot of their line id, not of their index in the partial image. Slots
    // outside the run stay empty.
    for (int j = 0; j < partial; ++j) {
        const auto lr = pairOf(offset, j);
        laserTriangulateLine(*lr.first, *lr.second, Q, minDepth, maxDepth, 1, out[std::size_t(j + offset)]);
    }
    return true;
}

// Robust plane of one line: the plane with most points inside the residual
// window among planes through random point triples, refined by least
// squares and trimmed at three standard deviations.
LaserPlaneFit fitLaserPlane(const std::vector<cv::Point3d>& points, const LaserCalibParam& param,
                            std::string& why)
{
    LaserPlaneFit best;
    if (points.size() < 3) {
        why = "fewer than three points";
        return best;
    }
    const double lo = param.minResidual, hi = param.maxResidual;
    // The fixed seed makes repeated runs over the same points choose the same triples, so a
    // calibration can be reproduced.
    std::mt19937 rng(20240105u);
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    std::size_t bestCount = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        // One point may be drawn more than once. The cross product is then zero, as it is for
        // points in a row, and the test below discards the triple before the division by its
        // length.
        const cv::Point3d a = points[pick(rng)], b = points[pick(rng)], c = points[pick(rng)];
        const cv::Vec3d n = cv::Vec3d(b - a).cross(cv::Vec3d(c - a));
        const double area = cv::norm(n);
        if (area < 100.0) // triangles narrower than about 10 x 20 mm say little
            continue;
        LaserPlaneFit candidate;
        candidate.normal = n / area;
        candidate.offset = -candidate.normal.dot(cv::Vec3d(a.x, a.y, a.z));
        orientLaserPlane(candidate);
        // Candidates are ranked by how many of all points they hold, not by their average error,
        // so stray points cannot pull the choice towards themselves. On a tie the earlier
        // candidate stays.
        std::size_t count = 0;
        for (const cv::Point3d& p : points) {
            const double r = laserDistance(candidate, p);
            if (r >= lo && r <= hi)
                ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            best = candidate;
        }
    }
    // This also catches the case where no triple was large enough to give a candidate.
    if (bestCount < 3) {
        why = "no plane holds the points";
        return LaserPlaneFit();
    }

    std::vector<char> use(points.size(), 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double r = laserDistance(best, points[i]);
        use[i] = r >= lo && r <= hi;
    }
    double spread = 0.0;
    LaserPlaneFit plane = best;
    // Each round fits the current selection and then judges all points afresh, so a point dropped
    // by an early, skewed plane can return once the plane has improved.
    for (int round = 0; round < 4; ++round) {
        if (!fitLaserPlaneLS(points, use, plane, spread)) {
            why = "too few points in the residual window";
            return LaserPlaneFit();
        }
        double sum = 0.0, n = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (use[i]) {
                const double r = laserDistance(plane, points[i]);
                sum += r * r;
                n += 1.0;
            }
        }
        // An RMS of 0.05 mm gives a limit of 0.15 mm. The floor of 0.02 mm keeps nearly perfect
        // points from being trimmed away round after round by their own tiny scatter.
        const double limit = std::max(3.0 * std::sqrt(sum / n), 0.02);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double r = laserDistance(plane, points[i]);
            use[i] = r >= lo && r <= hi && std::abs(r) <= limit;
        }
    }
    // The last round changed the selection after its fit, so one more fit is needed for plane and
    // selection to belong together.
    if (!fitLaserPlaneLS(points, use, plane, spread)) {
        why = "too few points in the residual window";
        return LaserPlaneFit();
    }
    // Points from one board pose form a single line, and any plane turned about that line would
    // fit them equally well. A small residual alone would therefore not reveal a useless result.
    if (spread < kLaserMinPlaneSpread) {
        why = "the points do not span the plane (too few board poses)";
        return LaserPlaneFit();
    }
    double sum = 0.0;
    int kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (use[i]) {
            const double r = laserDistance(plane, points[i]);
            sum += r * r;
            ++kept;
        }
    }
    // Count and RMS refer to the points that survived trimming, so they describe the plane's own
    // support rather than all the points supplied.
    plane.kept = kept;
    plane.rms = kept > 0 ? std::sqrt(sum / kept) : 0.0;
    plane.ok = true;
    return plane;
}

// The planes a new direction is merged into: the results so far, else the
// working planes, else none.
LaserPlaneFile laserBasePlanes(const std::string& folder)
{
    // The results folder comes first so that directions calibrated one after another accumulate in
    // one file. A file that cannot be read or decoded falls through to the next folder, and
    // finally to an empty table.
    for (const char* sub : {"/camparam/", "/currentparam/"}) {
        KX::Calibration::ParamBytes bytes;
        LaserPlaneFile file;
        if (CameraParamCodec::readFile(folder + sub + KX::Calibration::ParamFileNames::kTovanExtra, bytes) &&
            CameraParamCodec::decodeLaser(bytes, file, nullptr))
            return file;
    }
    LaserPlaneFile none;
    none.directions = kLaserDirections;
    none.lines = kLaserMaxLines;
    none.planes.assign(std::size_t(kLaserDirections * kLaserMaxLines), LaserPlane());
    return none;
}

} // namespace

CalibLaser::CalibLaser()
    : m_config(std::make_unique<Config>())
{
}

CalibLaser::~CalibLaser() = default;

CalibLaserErrorCode CalibLaser::setWorkDir(const std::string& folder, const std::string& prefix,
                                           const LaserCalibParam& param, bool)
{
    // Everything is checked before the lock is taken, so a refused call leaves the previous
    // settings in force.
    if (folder.empty() || !laserPrefixValid(prefix) || !laserParamValid(param)) {
        laserLogger()->error("CalibLaser setWorkDir refused: folder '{}', prefix '{}'", folder, prefix);
        return kLaserBadArgument;
    }
    std::lock_guard<std::mutex> lock(m_config->mutex);
    m_config->folder = folder;
    m_config->prefix = prefix;
    m_config->param = param;
    m_config->configured = true;
    return kLaserOk;
}

CalibLaserErrorCode CalibLaser::calibrateLaserPlane(const std::string& name, int imageCount, int direction,
                                                    int lines, const std::string& prefixIn,
                                                    LaserPlaneCaliResult& result)
{
    // The result is cleared first and filled as the stages complete, so after a failure it still
    // shows how far the calibration got.
    result = LaserPlaneCaliResult();
    const auto log = laserLogger();
    LaserSettings s;
    {
        std::lock_guard<std::mutex> lock(m_config->mutex);
        if (!m_config->configured) {
            log->error("laser calibration without a work folder");
            return kLaserNotConfigured;
        }
        s = {m_config->folder, m_config->prefix, m_config->param};
    }
    // An empty prefix selects the configured one. It is validated below together with the numbers,
    // as a caller's prefix has not been checked yet.
    const std::string prefix = prefixIn.empty() ? s.prefix : prefixIn;
    if (direction < 0 || direction >= kLaserDirections || imageCount < 1 || imageCount > kLaserMaxImageSets ||
        lines < 1 || lines > kLaserMaxLines || !laserPrefixValid(prefix)) {
        log->error("laser calibration refused: direction {}, image sets {}, lines {}, prefix '{}'", direction,
                   imageCount, lines, prefix);
        return kLaserBadArgument;
    }

    CalibrationParams cam;
    std::string why;
    // Camera parameters come from currentparam while the planes are written to camparam, so
    // calibrating does not alter its own input.
    const std::string paramFolder = s.folder + "/currentparam";
    if (!CalibrationParams::load(paramFolder, cam, &why)) {
        log->error("laser calibration: working parameters in {} unusable: {}", paramFolder, why);
        return kLaserNoCameraParams;
    }

    // Every frame first: a missing or wrongly sized file fails the whole
    // calibration before anything is computed.
    std::vector<LaserFramePair> paths;
    for (int n = 0; n < imageCount; ++n) {
        paths.push_back(laserFramePaths(s.folder, direction, prefix, n));
        for (const std::string& path : {paths.back().left, paths.back().right}) {
            const int status = laserFrameStatus(path, cam.irSize);
            if (status != kLaserOk) {
                log->error("laser calibration {}: frame {} {}", name, path,
                           status == kLaserFrameMissing ? "missing" : "not of the frame size");
                // One false entry per image set is stored, so a caller can index the list even
                // after this early failure.
                result.imageSucceeded.assign(std::size_t(imageCount), false);
                return status;
            }
        }
    }

    const std::size_t setCount = static_cast<std::size_t>(imageCount);
    // Indexed by image set, then by line id. These vectors get their full size before the parallel
    // loop, and each iteration writes only to its own index n, so no lock is needed.
    std::vector<std::vector<std::vector<cv::Point3d>>> perImage(setCount);
    std::vector<int> imageStatus(setCount, kLaserOk);
    // Characters instead of vector<bool>: the latter packs neighbouring flags into one word, and
    // parallel writes to different sets would then collide.
    std::vector<char> imageOk(setCount, 0);
    cv::parallel_for_(cv::Range(0, imageCount), [&](const cv::Range& range) {
        for (int n = range.start; n < range.end; ++n) {
            cv::Mat left, right;
            int status = readLaserFrame(paths[std::size_t(n)].left, cam.irSize, left);
            if (status == kLaserOk)
                status = readLaserFrame(paths[std::size_t(n)].right, cam.irSize, right);
            imageStatus[std::size_t(n)] = status;
            if (status != kLaserOk)
                continue;
            auto& points = perImage[std::size_t(n)];
            bool ok = laserTriangulatePair(left, right, cam, lines, s.param, s.param.minDepth, s.param.maxDepth,
                                           points);
            // One sufficiently long line makes the whole set usable; short or absent lines are
            // sorted out one by one when the points are gathered.
            bool anyLine = false;
            for (const auto& line : points)
                anyLine = anyLine || double(line.size()) >= double(s.param.minStripeLength);
            imageOk[std::size_t(n)] = ok && anyLine;
        }
    });
    // A file may still have vanished or changed since the first check. Failures are reported after
    // the loop and in index order, so the returned code does not depend on thread timing.
    for (int n = 0; n < imageCount; ++n) {
        if (imageStatus[std::size_t(n)] != kLaserOk) {
            log->error("laser calibration {}: frame set {} of direction {} unreadable", name, n, direction);
            result.imageSucceeded.assign(std::size_t(imageCount), false);
            return imageStatus[std::size_t(n)];
        }
    }
    result.imageSucceeded.assign(imageOk.begin(), imageOk.end());

    std::vector<LaserPlaneFit> fits(static_cast<std::size_t>(lines));
    bool allFitted = true;
    for (int k = 0; k < lines; ++k) {
        std::vector<cv::Point3d> points;
        std::vector<std::int32_t> perSet(std::size_t(imageCount), 0);
        int sets = 0;
        for (int n = 0; n < imageCount; ++n) {
            // A set that failed keeps a point count of 0 in perSet, and its points, which may come
            // from a doubtful pairing, stay out of the fit.
            if (!imageOk[std::size_t(n)])
                continue;
            const auto& linePoints = perImage[std::size_t(n)][std::size_t(k)];
            // The count is recorded before the length test, so the report also shows lines that
            // were found but too short.
            perSet[std::size_t(n)] = std::int32_t(linePoints.size());
            if (double(linePoints.size()) < double(s.param.minStripeLength))
                continue; // the line is outside one camera's view in this set
            points.insert(points.end(), linePoints.begin(), linePoints.end());
            ++sets;
        }
        LaserPlaneFit& fit = fits[std::size_t(k)];
        std::string fitWhy;
        // Sets are counted rather than points: many points from too few board poses would not fix
        // the plane.
        if (sets < s.param.minImageSets)
            fitWhy = "found in " + std::to_string(sets) + " image sets, " +
                     std::to_string(s.param.minImageSets) + " needed";
        else
            fit = fitLaserPlane(points, s.param, fitWhy);
        // The loop goes on after a failure so that the log names every bad line and fitPoints gets
        // a row for each.
        if (!fit.ok) {
            allFitted = false;
            log->error("laser calibration {}: direction {} line {}: {}", name, direction, k, fitWhy);
        }
        // Each row holds the points kept, the points offered, the sets used and the RMS in
        // micrometres, followed by the point count of each set. An RMS of 0.0834 mm is stored as
        // 83.
        std::vector<std::int32_t> counts{std::int32_t(fit.kept), std::int32_t(points.size()), std::int32_t(sets),
                                         std::int32_t(std::lround(fit.rms * 1000.0))};
        counts.insert(counts.end(), perSet.begin(), perSet.end());
        result.fitPoints.push_back(std::move(counts));
    }
    // One failed line is enough to leave the plane file as it was, so a direction is never stored
    // half calibrated.
    if (!allFitted)
        return kLaserFitFailed;

    // Starting from the existing table preserves the planes of the other directions; only the rows
    // of this one are replaced.
    LaserPlaneFile file = laserBasePlanes(s.folder);
    if (file.directions != kLaserDirections || file.lines != kLaserMaxLines) {
        // Another layout: keep what fits into 3 x 7.
        LaserPlaneFile resized;
        resized.directions = kLaserDirections;
        resized.lines = kLaserMaxLines;
        resized.planes.assign(std::size_t(kLaserDirections * kLaserMaxLines), LaserPlane());
        for (int d = 0; d < std::min(file.directions, kLaserDirections); ++d)
            for (int k = 0; k < std::min(file.lines, kLaserMaxLines); ++k)
                resized.planes[std::size_t(d * kLaserMaxLines + k)] =
                    file.planes[std::size_t(d * file.lines + k)];
        file = resized;
    }
    // All seven slots are rewritten. After a run with 5 lines, slots 5 and 6 receive default
    // planes, so nothing remains there from an earlier run with more lines.
    for (int k = 0; k < kLaserMaxLines; ++k) {
        LaserPlane plane;
        if (k < lines) {
            const LaserPlaneFit& fit = fits[std::size_t(k)];
            plane.nx = fit.normal[0];
            plane.ny = fit.normal[1];
            plane.nz = fit.normal[2];
            plane.d = fit.offset;
            plane.rms = fit.rms;
            plane.pointCount = std::uint32_t(fit.kept);
            plane.valid = true;
        }
        file.planes[std::size_t(direction * kLaserMaxLines + k)] = plane;
    }
    const std::string target =
        s.folder + "/camparam/" + KX::Calibration::ParamFileNames::kTovanExtra;
    // The error code is not examined here because the folder usually exists already; the write
    // that follows decides success.
    std::error_code ec;
    fs::create_directories(fs::u8path(s.folder + "/camparam"), ec);
    const KX::Calibration::ParamBytes bytes = CameraParamCodec::encodeLaser(file);
    if (!util::writeFileAtomic(target, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        log->error("laser calibration {}: cannot write {}", name, target);
        return kLaserWriteFailed;
    }
    for (int k = 0; k < lines; ++k) {
        const LaserPlaneFit& fit = fits[std::size_t(k)];
        log->info("laser plane direction {} line {}: n ({:.6f}, {:.6f}, {:.6f}) d {:.4f} rms {:.4f} mm, {} points",
                  direction, k, fit.normal[0], fit.normal[1], fit.normal[2], fit.offset, fit.rms, fit.kept);
    }
    return kLaserOk;
}

CalibLaserErrorCode CalibLaser::calibrateLaserPlaneCheckByIndex(int imageIndex, int direction,
                                                                std::vector<LaserPlaneCheckResult>& results,
                                                                bool fromResults, std::string prefixIn)
{
    // results is filled only at the very end, so after any failure it is empty rather than partly
    // filled.
    results.clear();
    const auto log = laserLogger();
    LaserSettings s;
    {
        std::lock_guard<std::mutex> lock(m_config->mutex);
        if (!m_config->configured) {
            log->error("laser check without a work folder");
            return kLaserNotConfigured;
        }
        s = {m_config->folder, m_config->prefix, m_config->param};
    }
    const std::string prefix = prefixIn.empty() ? s.prefix : prefixIn;
    if (direction < 0 || direction >= kLaserDirections || imageIndex < 0 || imageIndex >= kLaserMaxImageSets ||
        !laserPrefixValid(prefix)) {
        log->error("laser check refused: direction {}, image {}, prefix '{}'", direction, imageIndex, prefix);
        return kLaserBadArgument;
    }

    CalibrationParams cam;
    std::string why;
    const std::string paramFolder = s.folder + "/currentparam";
    if (!CalibrationParams::load(paramFolder, cam, &why)) {
        log->error("laser check: working parameters in {} unusable: {}", paramFolder, why);
        return kLaserNoCameraParams;
    }
    // By default the planes loaded with the working parameters are checked. With fromResults they
    // are read from camparam instead, so a new calibration can be judged before it is put to use.
    LaserPlaneFile stored = cam.laser;
    bool hasPlanes = cam.hasLaser;
    const std::string planeFile =
        s.folder + (fromResults ? "/camparam/" : "/currentparam/") + KX::Calibration::ParamFileNames::kTovanExtra;
    if (fromResults) {
        KX::Calibration::ParamBytes bytes;
        hasPlanes = CameraParamCodec::readFile(planeFile, bytes) && CameraParamCodec::decodeLaser(bytes, stored, &why);
    }
    std::vector<LaserPlane> planes;
    if (hasPlanes && direction < stored.directions) {
        // Reading stops at the first invalid plane, and the number collected becomes the number of
        // lines expected in the images. Five valid planes followed by two empty slots therefore
        // mean five lines.
        for (int k = 0; k < stored.lines; ++k) {
            const LaserPlane& p = stored.planes[std::size_t(direction * stored.lines + k)];
            if (!p.valid)
                break;
            planes.push_back(p);
        }
    }
    if (planes.empty()) {
        log->error("laser check: no planes of direction {} in {}", direction, planeFile);
        return kLaserNoPlanes;
    }

    const LaserFramePair pair = laserFramePaths(s.folder, direction, prefix, imageIndex);
    cv::Mat left, right;
    // The image is paired by address so that the loop fills left and right themselves and not
    // copies.
    for (const auto& [path, image] : {std::make_pair(pair.left, &left), std::make_pair(pair.right, &right)}) {
        const int status = readLaserFrame(path, cam.irSize, *image);
        if (status != kLaserOk) {
            log->error("laser check: frame {} {}", path, status == kLaserFrameMissing ? "missing" : "not of the frame size");
            return status;
        }
    }

    const int lines = int(planes.size());
    std::vector<std::vector<cv::Point3d>> points;
    // The check has its own depth range, which may differ from the one used for fitting.
    if (!laserTriangulatePair(left, right, cam, lines, s.param, s.param.checkMinDepth, s.param.checkMaxDepth,
                              points)) {
        log->error("laser check: set {} of direction {} does not show {} lines", imageIndex, direction, lines);
        return kLaserStripesNotFound;
    }
    std::vector<LaserPlaneCheckResult> out;
    for (int k = 0; k < lines; ++k) {
        const auto& linePoints = points[std::size_t(k)];
        // Stricter than calibration: a single short line fails the whole check, so a successful
        // call returns one result for each plane.
        if (double(linePoints.size()) < double(s.param.minStripeLength)) {
            log->error("laser check: set {} of direction {}: line {} has {} points", imageIndex, direction, k,
                       linePoints.size());
            return kLaserStripesNotFound;
        }
        const LaserPlane& p = planes[std::size_t(k)];
        std::vector<double> r;
        r.reserve(linePoints.size());
        for (const cv::Point3d& X : linePoints)
            r.push_back(p.nx * X.x + p.ny * X.y + p.nz * X.z + p.d);
        // Ordering by distance from the plane, regardless of side, puts the farthest points at the
        // end, where they can be cut off. The signs are kept for the mean below.
        std::sort(r.begin(), r.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
        // Rounding up favours keeping points: of 50 points 48 are used, of 10 all 10.
        const std::size_t used =
            std::max<std::size_t>(1, std::size_t(std::ceil(double(r.size()) * (1.0 - kLaserCheckTrim))));
        double sum = 0.0, sumSq = 0.0;
        for (std::size_t i = 0; i < used; ++i) {
            sum += r[i];
            sumSq += r[i] * r[i];
        }
        LaserPlaneCheckResult res;
        // The RMS reflects scatter and shift together, while the signed mean shows the shift
        // alone: points spread evenly about the plane give a mean near zero. The largest distance
        // is simply the last one used, thanks to the sort.
        res.value = std::sqrt(sumSq / double(used));
        res.meanDistance = sum / double(used);
        res.maxDistance = std::abs(r[used - 1]);
        res.lineId = k;
        res.pointCount = int(used);
        out.push_back(res);
        log->info("laser check direction {} set {} line {}: rms {:.4f} mm, mean {:.4f} mm, {} points", direction,
                  imageIndex, k, res.value, res.meanDistance, res.pointCount);
    }
    results = std::move(out);
    return kLaserOk;
}

} // namespace calib_laser
} // namespace wdalgo
