/*
 * Finds round bright markers in a stereo image pair and computes their 3-D position, normal and
 * diameter. The setters check their arguments and then write one process-wide settings record
 * under a mutex; a detection copies that record once and works on the copy, so a setter called
 * meanwhile affects later detections. Each image goes through ellipse detection separately; the
 * accepted ellipses are paired across the two images, triangulated through Q, given a normal and
 * turned into the output frame. Q has to be set before the first detection, and rectification maps
 * as well when the images are raw.
 */
#include "MarkPointUtils.h"

#include "FrameFileConversion.h"
#include "LogRecord.h"

#include <Eigen/Dense>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace AS {

namespace {

// The member initialisers are the defaults that ResetSettings restores. Copying the record copies
// cv::Mat headers, which share the map pixels by reference count, so a snapshot is cheap and keeps
// its maps alive when a setter replaces them.
struct Settings
{
    cv::Matx44d q;
    bool hasQ = false;
    bool horizontal = true;
    int calibrationWidth = 0;
    int calibrationHeight = 0;
    double minAb = 0.5;
    double maxMeanFitError = 0.3;
    double maxMaxFitError = 0.6;
    int minWidthHeight = 3;
    double epipolarError = 1.5;
    double diameter = 5.0;
    double abThreshold = 0.5;
    bool remap = false;
    cv::Mat mapLeftX, mapLeftY, mapRightX, mapRightY;  // empty without a calibration text
};

// Built on first use, which C++ makes thread-safe. The mutex is not recursive: a method holding it
// must not call a setter.
std::mutex& settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out the shared record itself, so callers hold settingsMutex() for as long as they use the
// reference.
Settings& settings()
{
    static Settings s;
    return s;
}

bool finite(double v)
{
    return std::isfinite(v);
}

// An accepted ellipse in epipolar coordinates: s along the epipolar line,
// t across it; (p - c)^T A (p - c) = 1 on the rim.
struct Blob
{
    double s = 0.0;
    double t = 0.0;
    double a = 0.0;  // semi-major axis (pixels)
    double x = 0.0, y = 0.0;  // centre in image coordinates
    double ratio = 1.0;       // minor / major axis
    double minorX = 1.0, minorY = 0.0;  // image direction of the minor axis
    // Conic coefficients in s and t; for vertical epipolar lines the xx and yy terms are swapped.
    // They come from the fitted ellipse and are not refined with the centroid.
    double ass = 0.0, ast = 0.0, att = 0.0;
};

// Returns the accepted ellipses of one image. seen counts the contours before any refusal, while
// the refusal counters in stats keep adding up, so after both images they hold the sum of the two.
std::vector<Blob> detect(const cv::Mat& image, const Settings& cfg, bool horizontal, int& seen,
                         MarkPointUtils::DetectionStats& stats)
{
    std::vector<Blob> blobs;
    double maxValue = 0.0;
    cv::minMaxLoc(image, nullptr, &maxValue);
    cv::Mat binary;
    // This pass is run for Otsu's level; binary is overwritten below. With Otsu at 80 and a
    // brightest pixel of 200 the level becomes 100; in a dark image with Otsu at 15 and a maximum
    // of 40 the floor of 30 holds.
    const double otsu = cv::threshold(image, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const double level = std::max({otsu, 0.5 * maxValue, 30.0});
    // Contours are traced on the image enlarged twice (linear), so that
    // they follow the rims in half-pixel steps.
    cv::Mat enlarged;
    cv::resize(image, enlarged, cv::Size(image.cols * 2, image.rows * 2), 0, 0, cv::INTER_LINEAR);
    cv::threshold(enlarged, binary, level, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> traced;
    cv::findContours(binary, traced, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    seen = static_cast<int>(traced.size());
    for (const std::vector<cv::Point>& raw : traced) {
        std::vector<cv::Point2f> contour;
        contour.reserve(raw.size());
        for (const cv::Point& p : raw) {
            // Maps pixel centres of the enlarged image back to the original: enlarged pixels 0 and
            // 1 land at -0.25 and 0.25, symmetric about original pixel 0. Without the half-pixel
            // shifts the contour would be displaced by a quarter pixel.
            contour.emplace_back((p.x + 0.5f) * 0.5f - 0.5f, (p.y + 0.5f) * 0.5f - 0.5f);
        }
        const cv::Rect box = cv::boundingRect(raw);  // in half pixels
        // The minimum is in whole pixels, hence the factor two: a setting of 3 asks for 6 here.
        // cv::fitEllipse throws for fewer than five points, so the contour length has to be tested
        // before it.
        if (box.width < 2 * cfg.minWidthHeight || box.height < 2 * cfg.minWidthHeight || contour.size() < 6) {
            ++stats.refusedSize;
            continue;
        }
        const cv::RotatedRect e = cv::fitEllipse(contour);
        const double a = 0.5 * std::max(e.size.width, e.size.height);
        const double b = 0.5 * std::min(e.size.width, e.size.height);
        // b is tested for being positive before the division, and the conic below divides by both
        // squared half-axes as well.
        if (!finite(a) || !finite(b) || b <= 0.0 || b / a < cfg.minAb) {
            ++stats.refusedShape;
            continue;
        }
        // Conic of the ellipse in image coordinates.
        const double angle = e.angle * CV_PI / 180.0;
        const double c = std::cos(angle);
        const double sn = std::sin(angle);
        const double w2 = 0.25 * e.size.width * e.size.width;
        const double h2 = 0.25 * e.size.height * e.size.height;
        // The width axis points along (c, sn), the height axis along (-sn, c). For an unrotated
        // ellipse 20 wide and 10 high, w2 is 100 and h2 is 25, so axx is 0.01, axy 0 and ayy 0.04.
        const double axx = c * c / w2 + sn * sn / h2;
        const double axy = c * sn / w2 - c * sn / h2;
        const double ayy = sn * sn / w2 + c * c / h2;
        double sum = 0.0;
        double worst = 0.0;
        for (const cv::Point2f& p : contour) {
            const double dx = p.x - e.center.x;
            const double dy = p.y - e.center.y;
            const double r = std::sqrt(axx * dx * dx + 2.0 * axy * dx * dy + ayy * dy * dy);
            // r is the normalised radius, 1 on the rim. The distance is taken along the ray from
            // the centre, not perpendicular to the rim: a point 5.5 pixels out with r = 1.1 is 5.5
            // x (1 - 1 / 1.1) = 0.5 pixels off. A point at the centre has no ray and counts as b.
            const double d = r > 0.0 ? std::abs(std::hypot(dx, dy) * (1.0 - 1.0 / r)) : b;
            sum += d;
            worst = std::max(worst, d);
        }
        if (sum / contour.size() > cfg.maxMeanFitError || worst > cfg.maxMaxFitError) {
            ++stats.refusedFit;
            continue;
        }
        // Grey-value centroid above the local background: pixels inside the
        // ellipse grown by 1.5 pixels weigh, the ring out to 3.5 pixels
        // gives the background (its median).
        const double grow = 1.5;
        const double ring = 3.5;
        const int x0 = std::max(0, static_cast<int>(std::floor(e.center.x - a - ring)));
        const int x1 = std::min(image.cols - 1, static_cast<int>(std::ceil(e.center.x + a + ring)));
        const int y0 = std::max(0, static_cast<int>(std::floor(e.center.y - a - ring)));
        const int y1 = std::min(image.rows - 1, static_cast<int>(std::ceil(e.center.y + a + ring)));
        auto scaledRadius = [&](double dx, double dy, double extra) {
            // Whether (dx, dy) lies inside the ellipse grown by extra pixels
            // (approximately, by scaling the normalised radius).
            const double r = std::sqrt(axx * dx * dx + 2.0 * axy * dx * dy + ayy * dy * dy);
            // For b = 5 and extra = 1.5 the limit is 1.3, which means 1.5 pixels along the minor
            // axis and proportionally more along the major one.
            return r <= 1.0 + extra / b;
        };
        std::vector<std::uint8_t> background;
        for (int y = y0; y <= y1; ++y) {
            const std::uint8_t* row = image.ptr<std::uint8_t>(y);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - e.center.x;
                const double dy = y - e.center.y;
                if (!scaledRadius(dx, dy, grow) && scaledRadius(dx, dy, ring)) {
                    background.push_back(row[x]);
                }
            }
        }
        double base = 0.0;
        // base stays 0 when no ring pixel lies in the image. nth_element puts just the middle
        // value in place, which is enough for a median.
        if (!background.empty()) {
            std::nth_element(background.begin(), background.begin() + background.size() / 2, background.end());
            base = background[background.size() / 2];
        }
        // Moments about the fitted centre (unclipped weights, so that the
        // background noise averages out).
        double mass = 0.0, mx = 0.0, my = 0.0, mxx = 0.0, mxy = 0.0, myy = 0.0;
        for (int y = y0; y <= y1; ++y) {
            const std::uint8_t* row = image.ptr<std::uint8_t>(y);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - e.center.x;
                const double dy = y - e.center.y;
                if (scaledRadius(dx, dy, grow)) {
                    const double w = row[x] - base;
                    mass += w;
                    mx += w * dx;
                    my += w * dy;
                    mxx += w * dx * dx;
                    mxy += w * dx * dy;
                    myy += w * dy * dy;
                }
            }
        }
        Blob blob;
        blob.a = a;
        blob.ratio = b / a;
        // Starts from the axes of the fit: the height axis is the minor one unless the height is
        // the longer side. The moments below replace this direction when they are usable.
        blob.minorX = -sn;
        blob.minorY = c;
        if (e.size.width < e.size.height) {
            blob.minorX = c;
            blob.minorY = sn;
        }
        double cx = e.center.x;
        double cy = e.center.y;
        if (mass > 0.0) {
            const double ox = mx / mass;
            const double oy = my / mass;
            // A shift of one pixel or more is discarded and the fitted centre kept; the covariance
            // below is taken about the centroid in either case.
            if (std::hypot(ox, oy) < 1.0) {
                cx += ox;
                cy += oy;
            }
            // A uniform ellipse has the variances a^2 / 4 and b^2 / 4; the
            // pixel box adds 1/12.
            const Eigen::Matrix2d cov = (Eigen::Matrix2d() << mxx / mass - ox * ox, mxy / mass - ox * oy,
                                         mxy / mass - ox * oy, myy / mass - oy * oy)
                                            .finished();
            // Eigenvalues come in ascending order, so index 0 belongs to the minor axis. Variances
            // of 4 and 6.25 after the pixel correction give a ratio of sqrt(0.64) = 0.8. Pixels
            // darker than the background weigh negatively, so a variance can come out zero or
            // negative; the ratio and axis of the fit then stay.
            Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(cov);
            const double minor = solver.eigenvalues()(0) - 1.0 / 12.0;
            const double major = solver.eigenvalues()(1) - 1.0 / 12.0;
            if (solver.info() == Eigen::Success && minor > 0.0 && major > 0.0) {
                blob.ratio = std::min(1.0, std::sqrt(minor / major));
                blob.minorX = solver.eigenvectors()(0, 0);
                blob.minorY = solver.eigenvectors()(1, 0);
            }
        }
        blob.x = cx;
        blob.y = cy;
        // Swapping the axes here lets matching and rim crossing use one set of formulas for both
        // rig directions. x, y and the minor axis stay in image axes, which the normal calculation
        // needs.
        if (horizontal) {
            blob.s = cx;
            blob.t = cy;
            blob.ass = axx;
            blob.ast = axy;
            blob.att = ayy;
        } else {
            blob.s = cy;
            blob.t = cx;
            blob.ass = ayy;
            blob.ast = axy;
            blob.att = axx;
        }
        blobs.push_back(blob);
    }
    return blobs;
}

// Where the line t = t0 crosses the rim of blob, as s values (first < second).
bool crossing(const Blob& blob, double t0, double& first, double& second)
{
    const double dt = t0 - blob.t;
    // ass ds^2 + 2 ast ds dt + att dt^2 - 1 = 0
    const double qa = blob.ass;
    const double qb = 2.0 * blob.ast * dt;
    const double qc = blob.att * dt * dt - 1.0;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (qa <= 0.0 || disc <= 0.0) {
        return false;
    }
    const double root = std::sqrt(disc);
    first = blob.s + (-qb - root) / (2.0 * qa);
    second = blob.s + (-qb + root) / (2.0 * qa);
    return true;
}

// AS also has a class of this name in Geometry.h; including that header here would make the
// unqualified name ambiguous.
struct Geometry
{
    cv::Matx44d q;
    bool horizontal = true;
    double scaleX = 1.0;  // image pixel -> calibration pixel
    double scaleY = 1.0;

    // 3-D point (OpenCV camera frame) of an epipolar coordinate pair seen at
    // s in the left image and sRight in the right one, on line t.
    bool point(double s, double t, double sRight, Eigen::Vector3d& out) const
    {
        const double u = horizontal ? s : t;
        const double v = horizontal ? t : s;
        // Disparity is scaled like the axis it is measured along. With a calibration width of 1280
        // and images 640 wide scaleX is 2, so a difference of 10 image pixels enters Q as 20.
        const double d = (s - sRight) * (horizontal ? scaleX : scaleY);
        const cv::Vec4d h = q * cv::Vec4d(u * scaleX, v * scaleY, d, 1.0);
        // The negated comparison also refuses NaN. W near zero means a point at infinity, and the
        // test on z below drops points behind the camera.
        if (!(std::abs(h[3]) > 1e-12)) {
            return false;
        }
        out = Eigen::Vector3d(h[0], h[1], h[2]) / h[3];
        return out.allFinite() && out.z() > 0.0;
    }
};

} // namespace

// Converts and checks into a local matrix first, so a refused Q leaves the stored one as it was.
bool MarkPointUtils::SetQMat(const cv::Mat& q)
{
    if (q.rows != 4 || q.cols != 4 || q.channels() != 1) {
        NL_WARN << "Marker detector: Q must be a 4 x 4 matrix";
        return false;
    }
    cv::Mat converted;
    q.convertTo(converted, CV_64F);
    cv::Matx44d m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m(r, c) = converted.at<double>(r, c);
            if (!finite(m(r, c))) {
                NL_WARN << "Marker detector: Q holds a non-finite value";
                return false;
            }
        }
    }
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().q = m;
    settings().hasQ = true;
    return true;
}

void MarkPointUtils::SetEpipolarDir(bool horizontal)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().horizontal = horizontal;
}

bool MarkPointUtils::SetCalibrationSize(int width, int height)
{
    // Zero is accepted for both sides together, which leaves the detector's scales at 1; 640 x 0
    // is refused.
    if (width < 0 || height < 0 || (width == 0) != (height == 0)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().calibrationWidth = width;
    settings().calibrationHeight = height;
    return true;
}

bool MarkPointUtils::setMarkerThreshold(double minAb, double maxMeanFitError, double maxMaxFitError,
                                        int minWidthHeight, double epipolarError)
{
    // The range tests are negated so that NaN, which fails such comparisons, is refused. Infinity
    // passes a test for > 0 and needs the separate finite() calls. The five values are stored
    // together or not at all.
    if (!(minAb > 0.0 && minAb <= 1.0) || !(maxMeanFitError > 0.0) || !(maxMaxFitError > 0.0) ||
        !finite(maxMeanFitError) || !finite(maxMaxFitError) || minWidthHeight < 1 || !(epipolarError > 0.0) ||
        !finite(epipolarError)) {
        NL_WARN << "Marker detector: thresholds refused";
        return false;
    }
    std::lock_guard<std::mutex> lock(settingsMutex());
    Settings& s = settings();
    s.minAb = minAb;
    s.maxMeanFitError = maxMeanFitError;
    s.maxMaxFitError = maxMaxFitError;
    s.minWidthHeight = minWidthHeight;
    s.epipolarError = epipolarError;
    return true;
}

bool MarkPointUtils::setMarkerDiameter(double diameter)
{
    if (!(diameter > 0.0) || !finite(diameter)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().diameter = diameter;
    return true;
}

// Limits the relative difference between the major axes of a left and a right blob; the axis ratio
// of a single blob is governed by minAb. With 0.5, half-axes of 6 and 4 differ by 2 / 6 = 0.33 and
// may still pair.
bool MarkPointUtils::setEllipseAbThreshold(double abThreshold)
{
    if (!(abThreshold > 0.0 && abThreshold <= 1.0)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().abThreshold = abThreshold;
    return true;
}

// Parses the text and builds the maps in local variables before touching the settings, so a text
// that fails or throws on the way changes nothing.
bool MarkPointUtils::setCamparam(const std::vector<std::uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    if (text.empty() || text.find('\0') != std::string::npos) {
        NL_WARN << "Marker detector: empty or binary calibration text";
        return false;
    }
    try {
        cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_YAML);
        if (!fs.isOpened()) {
            return false;
        }
        cv::Mat q;
        fs["Q"] >> q;
        if (q.rows != 4 || q.cols != 4 || !cv::checkRange(q)) {
            NL_WARN << "Marker detector: calibration text without a valid Q";
            return false;
        }
        int width = 0;
        int height = 0;
        fs["imageWidth"] >> width;
        fs["imageHeight"] >> height;
        cv::Mat maps[4];
        cv::Mat k1, d1, r1, p1, k2, d2, r2, p2;
        fs["M1"] >> k1;
        fs["D1"] >> d1;
        fs["R1"] >> r1;
        fs["P1"] >> p1;
        fs["M2"] >> k2;
        fs["D2"] >> d2;
        fs["R2"] >> r2;
        fs["P2"] >> p2;
        // Maps need complete matrices for both cameras and at least four distortion coefficients
        // each. The size cap bounds memory: 16384 x 16384 floats take 1 GiB, and there are four
        // maps. A text with a valid Q but without these is still accepted and leaves the maps
        // empty.
        const bool canRemap = width > 0 && height > 0 && width <= 16384 && height <= 16384 && k1.rows == 3 &&
                              k1.cols == 3 && r1.rows == 3 && r1.cols == 3 && p1.rows == 3 && p1.cols == 4 &&
                              k2.rows == 3 && k2.cols == 3 && r2.rows == 3 && r2.cols == 3 && p2.rows == 3 &&
                              p2.cols == 4 && d1.total() >= 4 && d2.total() >= 4;
        if (canRemap) {
            const cv::Size size(width, height);
            cv::initUndistortRectifyMap(k1, d1, r1, p1, size, CV_32FC1, maps[0], maps[1]);
            cv::initUndistortRectifyMap(k2, d2, r2, p2, size, CV_32FC1, maps[2], maps[3]);
        }
        // SetQMat locks the settings mutex itself, so it has to return before the lock below is
        // taken; calling it under that lock would deadlock.
        if (!SetQMat(q)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(settingsMutex());
        Settings& s = settings();
        // A text without a size keeps the previous one. The maps are replaced in either case, so
        // empty ones clear those of an earlier calibration.
        if (width > 0 && height > 0) {
            s.calibrationWidth = width;
            s.calibrationHeight = height;
        }
        s.mapLeftX = maps[0];
        s.mapLeftY = maps[1];
        s.mapRightX = maps[2];
        s.mapRightY = maps[3];
        return true;
    } catch (const cv::Exception& e) {
        NL_WARN << "Marker detector: calibration text unreadable: " << e.what();
    }
    return false;
}

void MarkPointUtils::setRemapFlag(bool remap)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    settings().remap = remap;
}

void MarkPointUtils::ResetSettings()
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    // Assigning a fresh record also covers a field added later, provided it has a member
    // initialiser.
    settings() = Settings();
}

bool MarkPointUtils::CalcMarkPointsByRectifyImage(const cv::Mat& left, const cv::Mat& right, bool rawImages,
                                                  std::vector<MarkerPoint>& markers, int reserved,
                                                  int sensorRotate, DetectionStats* stats)
{
    (void)reserved;
    markers.clear();
    DetectionStats local;
    DetectionStats& counts = stats ? *stats : local;
    // Cleared before the input checks, so a refused call reports zero counts and not those of an
    // earlier detection.
    counts = DetectionStats();
    if (left.empty() || right.empty() || left.type() != CV_8UC1 || right.type() != CV_8UC1 ||
        left.size() != right.size()) {
        NL_WARN << "Marker detector: the images must be two 8-bit single-channel images of one size";
        return false;
    }
    Settings cfg;
    {
        // The lock ends with this block; held through the detection it would block the setters for
        // all that time.
        std::lock_guard<std::mutex> lock(settingsMutex());
        cfg = settings();
    }
    if (!cfg.hasQ) {
        NL_WARN << "Marker detector: no Q matrix set";
        return false;
    }
    cv::Mat leftImage = left;
    cv::Mat rightImage = right;
    if (rawImages || cfg.remap) {
        // setCamparam stores four maps of one size or none, so testing the left one covers the
        // right one too.
        if (cfg.mapLeftX.empty() || cfg.mapLeftX.size() != left.size()) {
            NL_WARN << "Marker detector: raw images without matching rectification maps";
            return false;
        }
        cv::remap(left, leftImage, cfg.mapLeftX, cfg.mapLeftY, cv::INTER_LINEAR);
        cv::remap(right, rightImage, cfg.mapRightX, cfg.mapRightY, cv::INTER_LINEAR);
    }

    Geometry geometry;
    geometry.q = cfg.q;
    geometry.horizontal = cfg.horizontal;
    if (cfg.calibrationWidth > 0 && cfg.calibrationHeight > 0) {
        geometry.scaleX = double(cfg.calibrationWidth) / left.cols;
        geometry.scaleY = double(cfg.calibrationHeight) / left.rows;
    }
    const std::vector<Blob> lefts = detect(leftImage, cfg, cfg.horizontal, counts.leftBlobs, counts);
    const std::vector<Blob> rights = detect(rightImage, cfg, cfg.horizontal, counts.rightBlobs, counts);

    // Focal length along the epipolar direction (Q[2][3]), for the size check.
    const double focal = std::abs(cfg.q(2, 3));
    struct Pair
    {
        std::size_t left, right;
        double cost;
        Eigen::Vector3d centre;
        double diameter;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        const Blob& l = lefts[i];
        for (std::size_t j = 0; j < rights.size(); ++j) {
            const Blob& r = rights[j];
            const double across = std::abs(l.t - r.t);
            // A point in front of a rectified pair has positive disparity, so blobs at equal or
            // reversed positions cannot show the same marker.
            if (across > cfg.epipolarError || l.s - r.s <= 0.0) {
                continue;
            }
            const double sizeDifference = std::abs(l.a - r.a) / std::max(l.a, r.a);
            if (sizeDifference > cfg.abThreshold) {
                continue;
            }
            Eigen::Vector3d centre;
            if (!geometry.point(l.s, l.t, r.s, centre)) {
                continue;
            }
            const double scale = cfg.horizontal ? geometry.scaleX : geometry.scaleY;
            // Similar triangles give the size: a half-axis of 5 pixels at z = 500 with a focal
            // length of 1000 is 2 x 5 x 500 / 1000 = 5. A default diameter of 5 lets 2.5 to 10
            // pass. When Q has no focal term the set diameter stands in, and the check passes.
            const double diameter = focal > 0.0 ? 2.0 * l.a * scale * centre.z() / focal : cfg.diameter;
            if (diameter < 0.5 * cfg.diameter || diameter > 2.0 * cfg.diameter) {
                continue;
            }
            // Both cost terms are relative, so they can be added: 0.75 pixels across at a limit of
            // 1.5 plus a size difference of 0.1 cost 0.6.
            pairs.push_back({i, j, across / cfg.epipolarError + sizeDifference, centre, diameter});
        }
    }
    // Matching is greedy: the cheapest pair is taken first, and the used flags then bar both its
    // blobs from later pairs, so a blob contributes to one marker at most.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
    std::vector<bool> leftUsed(lefts.size(), false);
    std::vector<bool> rightUsed(rights.size(), false);
    // OpenCV camera frame (y down, z forward) -> the output axes. A sensor
    // rotation that turns the camera's axes straight into axes looking
    // along -z (4, 5) is applied to them; the others turn the axes with
    // x right, y up, z back.
    DIZ::Matrix4x4 toOutput = FrameFileConversion::SensorRotateMatrix(sensorRotate);
    if (!(toOutput(2, 2) < 0.0)) {
        DIZ::Matrix4x4 flip = DIZ::Matrix4x4::Identity();
        flip(1, 1) = -1.0;
        flip(2, 2) = -1.0;
        toOutput = toOutput * flip;
    }
    for (const Pair& pair : pairs) {
        if (leftUsed[pair.left] || rightUsed[pair.right]) {
            continue;
        }
        leftUsed[pair.left] = true;
        rightUsed[pair.right] = true;
        const Blob& l = lefts[pair.left];
        const Blob& r = rights[pair.right];
        // Rim points on shared epipolar lines.
        std::vector<Eigen::Vector3d> rim;
        // Half the extent of the ellipse across the epipolar lines, 5 for a circle of radius 5.
        // Taking 0.8 of it stops at offsets of 4 and leaves out lines near the tangents, where a
        // small rim error moves the crossing far along s.
        const double halfAcross = 1.0 / std::sqrt(std::max(1e-12, l.att - l.ast * l.ast / l.ass));
        const double reach = 0.8 * halfAcross;
        for (double t = std::ceil(l.t - reach); t <= l.t + reach; t += 1.0) {
            double l0, l1, r0, r1;
            // The right line has the same offset from its blob's centre as the left one, which
            // takes out a remaining misalignment between the two centres. The lower crossings are
            // then triangulated together, and the upper ones likewise, so each point belongs to
            // one side of the rim.
            if (!crossing(l, t, l0, l1) || !crossing(r, t - l.t + r.t, r0, r1)) {
                continue;
            }
            Eigen::Vector3d p;
            if (geometry.point(l0, t, r0, p)) {
                rim.push_back(p);
            }
            if (geometry.point(l1, t, r1, p)) {
                rim.push_back(p);
            }
        }
        // Normal from the shape of the left ellipse: tilted from the
        // viewing ray by acos(minor / major) towards the minor axis; the
        // rim plane picks the side.
        const Eigen::Vector3d view = -pair.centre.normalized();
        Eigen::Vector3d normal = view;
        // Two image positions one pixel apart along the minor axis go through Q with zero
        // disparity; their difference gives that axis in the camera frame. Subtracting its part
        // along view leaves tilt perpendicular to the viewing ray.
        const cv::Vec4d along = cfg.q * cv::Vec4d((l.x + l.minorX) * geometry.scaleX,
                                                   (l.y + l.minorY) * geometry.scaleY, 0.0, 1.0);
        const cv::Vec4d at = cfg.q * cv::Vec4d(l.x * geometry.scaleX, l.y * geometry.scaleY, 0.0, 1.0);
        Eigen::Vector3d tilt(along[0] - at[0], along[1] - at[1], along[2] - at[2]);
        tilt -= tilt.dot(view) * view;
        // The axis ratio is the cosine of the tilt and this is its sine: a ratio of 0.8 gives 0.6,
        // a tilt of about 37 degrees.
        const double sine = std::sqrt(std::max(0.0, 1.0 - l.ratio * l.ratio));
        Eigen::Vector3d plane = Eigen::Vector3d::Zero();
        int rimCount = 0;
        if (rim.size() >= 6) {
            Eigen::Vector3d mean = Eigen::Vector3d::Zero();
            for (const Eigen::Vector3d& p : rim) {
                mean += p;
            }
            mean /= double(rim.size());
            Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
            for (const Eigen::Vector3d& p : rim) {
                cov += (p - mean) * (p - mean).transpose();
            }
            Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
            // The plane normal is the direction of least spread. It is used when the middle
            // eigenvalue is more than four times the smallest, that is, twice the spread in
            // length; points near a line or without a clear plane fail this, and rimCount stays 0.
            if (solver.info() == Eigen::Success && solver.eigenvalues()(1) > 4.0 * solver.eigenvalues()(0)) {
                plane = solver.eigenvectors().col(0);
                if (plane.dot(view) < 0.0) {
                    plane = -plane;
                }
                rimCount = static_cast<int>(rim.size());
            }
        }
        if (tilt.norm() > 1e-12) {
            tilt.normalize();
            // A disc tilted by the same angle to either side shows the same ellipse, so both
            // normals are formed. The rim plane, already turned towards the camera, selects the
            // one it agrees with better.
            const Eigen::Vector3d one = (l.ratio * view + sine * tilt).normalized();
            const Eigen::Vector3d other = (l.ratio * view - sine * tilt).normalized();
            normal = (rimCount > 0 && plane.dot(other) > plane.dot(one)) ? other : one;
        }
        MarkerPoint m;
        m.x = static_cast<float>(pair.centre.x());
        m.y = static_cast<float>(pair.centre.y());
        m.z = static_cast<float>(pair.centre.z());
        m.nx = static_cast<float>(normal.x());
        m.ny = static_cast<float>(normal.y());
        m.nz = static_cast<float>(normal.z());
        m.attribute0 = static_cast<float>(pair.diameter);
        m.attribute1 = static_cast<float>(rimCount);
        // The turn comes last because the centre, view and rim plane above are all in the camera
        // frame and have to be compared there.
        m.transform(toOutput);
        markers.push_back(m);
    }
    // Counts accepted left ellipses that found no candidate as well as those whose candidates went
    // to cheaper pairs.
    for (bool used : leftUsed) {
        counts.unmatched += used ? 0 : 1;
    }
    return true;
}

} // namespace AS
