/*
 * Locates the inner corners of a ChArUco board and returns them sorted by id. detect finds markers
 * on a possibly reduced grey image, interpolates the chessboard corners between them, refines each
 * at full resolution, and drops those that disagree with a plane homography. The constructor
 * prepares the dictionary and board model once in a constant Impl shared by all copies of a
 * detector, and detect writes only to its locals and the caller's result. The final sort matters
 * beyond tidiness, since BoardDetection::indexOf searches the ids by bisection.
 */
#include "BoardDetector.h"

#include <opencv2/aruco.hpp>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace KX {
namespace Calibration {

// The two OpenCV pointers stay null when valid is false, so valid must be tested before they are
// used.
struct BoardDetector::Impl
{
    BoardDescription board;
    bool valid = false;
    cv::Ptr<cv::aruco::Dictionary> dictionary;
    cv::Ptr<cv::aruco::CharucoBoard> charuco;
};

namespace boarddetect_detail {

cv::Ptr<cv::aruco::DetectorParameters> markerParameters()
{
    cv::Ptr<cv::aruco::DetectorParameters> p = cv::aruco::DetectorParameters::create();
    p->cornerRefinementMethod = cv::aruco::CORNER_REFINE_NONE; // the chessboard corners are refined instead
    // These three values give threshold windows of 5, 15, 25 and 35 pixels, so markers of
    // different size and lighting get a chance. More steps would cost one more thresholding pass
    // each.
    p->adaptiveThreshWinSizeMin = 5;
    p->adaptiveThreshWinSizeMax = 35;
    p->adaptiveThreshWinSizeStep = 10;
    // Perimeters are relative to the longer image side: at 1000 pixels the smallest accepted
    // outline is 20 pixels, about 5 per marker side.
    p->minMarkerPerimeterRate = 0.02;
    p->maxMarkerPerimeterRate = 4.0;
    return p;
}

// The shortest side is taken because a tilted marker is foreshortened, and the refinement window
// must fit its narrowest direction. The modulo closes the outline from the last corner to the
// first.
double sideLength(const std::vector<cv::Point2f>& quad)
{
    double m = 1e30;
    for (size_t i = 0; i < quad.size(); ++i)
        m = std::min<double>(m, cv::norm(quad[i] - quad[(i + 1) % quad.size()]));
    return m;
}

} // namespace boarddetect_detail

int BoardDetection::indexOf(int id) const
{
    // Relies on ascending ids. In {2, 5, 9}, id 5 gives index 1, while 6 lands on the 9 and gives
    // -1.
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id)
        return -1;
    return static_cast<int>(it - ids.begin());
}

BoardDetector::BoardDetector(const BoardDescription& board)
{
    auto impl = std::make_shared<Impl>();
    impl->board = board;
    impl->valid = board.isValid();
    if (impl->valid) {
        impl->dictionary = cv::aruco::getPredefinedDictionary(board.dictionary);
        impl->charuco = cv::aruco::CharucoBoard::create(board.squaresX, board.squaresY,
                                                        static_cast<float>(board.squareLength),
                                                        static_cast<float>(board.markerLength), impl->dictionary);
    }
    m_impl = impl;
}

BoardDetector::~BoardDetector() = default;

const BoardDescription& BoardDetector::board() const
{
    return m_impl->board;
}

cv::Point3f BoardDetector::nominalPoint(int id) const
{
    const BoardDescription& b = m_impl->board;
    // With 11 points to a row and 20 mm squares, id 25 is column 3, row 2, hence (60, 40, 0). The
    // id is not range-checked.
    const int c = id % b.pointsPerRow();
    const int r = id / b.pointsPerRow();
    return {static_cast<float>(c * b.squareLength), static_cast<float>(r * b.squareLength), 0.0f};
}

bool BoardDetector::detect(const cv::Mat& image, BoardDetection& out, const BoardDetectOptions& options) const
{
    using namespace boarddetect_detail;
    // After a false return the id and corner lists are empty, but markerCount may be set if
    // markers were found and a later stage gave up.
    out.clear();
    const Impl& d = *m_impl;
    if (!d.valid || image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return false;

    // A single-channel image is not copied: grey shares its pixels and is therefore only read
    // below.
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        grey = image;

    double scale = options.searchScale;
    // Written as a negation so that NaN, too, falls back to the automatic choice, along with 0 and
    // values above 1.
    if (!(scale > 0.0 && scale <= 1.0))
        scale = grey.cols > 1000 ? 0.5 : 1.0;
    cv::Mat search = grey;
    if (scale < 1.0)
        cv::resize(grey, search, cv::Size(), scale, scale, cv::INTER_AREA);

    std::vector<std::vector<cv::Point2f>> markers;
    std::vector<int> markerIds;
    std::vector<std::vector<cv::Point2f>> rejected;
    const cv::Ptr<cv::aruco::DetectorParameters> params = markerParameters();
    // The rejected outlines are kept because refineDetectedMarkers looks among them for markers
    // missing from the layout.
    cv::aruco::detectMarkers(search, d.dictionary, markers, markerIds, params, rejected);
    if (markerIds.empty())
        return false;
    // Markers the board's layout expects but the first pass missed.
    cv::aruco::refineDetectedMarkers(search, d.charuco, markers, markerIds, rejected, cv::noArray(), cv::noArray(),
                                     10.0f, 3.0f, true, cv::noArray(), params);
    out.markerCount = static_cast<int>(markerIds.size());

    std::vector<cv::Point2f> corners;
    std::vector<int> ids;
    if (!options.subPixel) {
        cv::aruco::interpolateCornersCharuco(markers, markerIds, search, d.charuco, corners, ids, cv::noArray(),
                                             cv::noArray(), 1);
        // Pixel centres lie at whole coordinates, hence the half-pixel shifts. At scale 0.5, x =
        // 10 becomes 20.5, the middle of the full-size pixels 20 and 21 it was averaged from.
        for (auto& p : corners)
            p = cv::Point2f(static_cast<float>((p.x + 0.5) / scale - 0.5), static_cast<float>((p.y + 0.5) / scale - 0.5));
    } else {
        // The markers are moved to full-resolution coordinates before interpolation, because that
        // now runs on grey rather than on the reduced image.
        if (scale < 1.0)
            for (auto& quad : markers)
                for (auto& p : quad)
                    p = cv::Point2f(static_cast<float>((p.x + 0.5) / scale - 0.5),
                                    static_cast<float>((p.y + 0.5) / scale - 0.5));
        // The final 1 lets a corner be reported with just one neighbouring marker found, which
        // keeps corners at the rim of a partly hidden board.
        cv::aruco::interpolateCornersCharuco(markers, markerIds, grey, d.charuco, corners, ids, cv::noArray(),
                                             cv::noArray(), 1);
    }
    if (ids.empty())
        return false;

    // Final sub-pixel placement at full resolution, each corner with a
    // window that stays inside the clean part of its squares (the markers
    // begin (squareLength - markerLength) / 2 from the corner).
    if (options.subPixel) {
        std::vector<cv::Point2f> centres(markers.size());
        std::vector<double> sides(markers.size());
        for (size_t m = 0; m < markers.size(); ++m) {
            centres[m] = 0.25f * (markers[m][0] + markers[m][1] + markers[m][2] + markers[m][3]);
            sides[m] = sideLength(markers[m]);
        }
        // The clean gap as a share of the marker side: 20 mm squares with 15 mm markers give 1/6.
        // A marker side of 63 pixels then gives 0.8 x 10.5 = 8.4, so a half window of 8.
        const double margin = 0.5 * (d.board.squareLength - d.board.markerLength) / d.board.markerLength;
        std::vector<cv::Point2f> kept;
        std::vector<int> keptIds;
        for (size_t i = 0; i < ids.size(); ++i) {
            // The nearest marker supplies the local image scale, which varies across a tilted
            // board.
            double best = 1e30, side = 0.0;
            for (size_t m = 0; m < markers.size(); ++m) {
                const double dist = cv::norm(centres[m] - corners[i]);
                if (dist < best) {
                    best = dist;
                    side = sides[m];
                }
            }
            const int half = std::max(2, std::min(16, static_cast<int>(std::floor(0.8 * margin * side))));
            // Corners are refined one per call because each has its own window size.
            std::vector<cv::Point2f> one{corners[i]};
            const cv::Point2f start = one[0];
            cv::cornerSubPix(grey, one, cv::Size(half, half), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::MAX_ITER | cv::TermCriteria::EPS, 60, 1e-4));
            // A corner whose window the image edge cuts is not placed
            // reliably: left out.
            const float edge = static_cast<float>(half + 1);
            // A corner that moved further than its half window has probably locked on to another
            // feature and is dropped as well.
            if (cv::norm(one[0] - start) > half || one[0].x < edge || one[0].y < edge
                || one[0].x > grey.cols - 1 - edge || one[0].y > grey.rows - 1 - edge)
                continue;
            kept.push_back(one[0]);
            keptIds.push_back(ids[i]);
        }
        corners.swap(kept);
        ids.swap(keptIds);
    }

    // Corners that do not fit the board's layout (a marker misread in
    // clutter) are dropped: a homography of the board plane with a loose
    // tolerance for lens distortion.
    if (ids.size() >= 8) {
        std::vector<cv::Point2f> board;
        board.reserve(ids.size());
        for (int id : ids) {
            const cv::Point3f p = nominalPoint(id);
            board.emplace_back(p.x, p.y);
        }
        cv::Mat inliers;
        // For a 1920 pixel wide image the tolerance is 3 + 38.4 = 41.4 pixels. If no homography is
        // found, the corners are kept unfiltered.
        const double tol = 3.0 + 0.02 * std::max(grey.cols, grey.rows);
        const cv::Mat H = cv::findHomography(board, corners, cv::RANSAC, tol, inliers, 2000, 0.999);
        if (!H.empty() && inliers.total() == ids.size()) {
            std::vector<cv::Point2f> kept;
            std::vector<int> keptIds;
            for (size_t i = 0; i < ids.size(); ++i)
                if (inliers.at<uchar>(static_cast<int>(i))) {
                    kept.push_back(corners[i]);
                    keptIds.push_back(ids[i]);
                }
            corners.swap(kept);
            ids.swap(keptIds);
        }
    }

    if (static_cast<int>(ids.size()) < std::max(1, options.minCorners))
        return false;
    // Sorting an index list instead of the ids keeps every corner with its id.
    std::vector<size_t> order(ids.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ids[a] < ids[b]; });
    out.ids.reserve(ids.size());
    out.corners.reserve(ids.size());
    for (size_t k : order) {
        // Equal ids are neighbours after the sort, so comparing with the last one stored removes
        // duplicates.
        if (!out.ids.empty() && out.ids.back() == ids[k])
            continue;
        out.ids.push_back(ids[k]);
        out.corners.push_back(corners[k]);
    }
    return true;
}

} // namespace Calibration
} // namespace KX
