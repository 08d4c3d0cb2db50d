/*
 * Turns a board description into what calibration needs from it: nominal points, reference marks,
 * JSON text and a grey image of the printed face. BoardDescription::isValid is the common gate:
 * the parser, the point functions and the renderer refuse a description that fails it, so their
 * arithmetic can rely on its ranges. Points are addressed by pointId, row by row, and the
 * reference marks keep one fixed order across the id, grid and point functions. The renderer takes
 * its positions from boardFaceLayout, adds up black coverage as floats and converts to bytes at
 * the end. Nothing is shared between calls.
 */
#include "CalibrationBoard.h"

#include <opencv2/aruco.hpp>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace KX {
namespace Calibration {

namespace boardface_detail {

// Markers a predefined dictionary holds (0 for an unknown id).
int dictionarySize(int id)
{
    // The 0 for other ids makes isValid refuse them, since even the smallest board, 3 x 3 squares,
    // needs 4 markers.
    switch (id) {
    case cv::aruco::DICT_4X4_50: case cv::aruco::DICT_5X5_50: case cv::aruco::DICT_6X6_50:
    case cv::aruco::DICT_7X7_50:
        return 50;
    case cv::aruco::DICT_4X4_100: case cv::aruco::DICT_5X5_100: case cv::aruco::DICT_6X6_100:
    case cv::aruco::DICT_7X7_100:
        return 100;
    case cv::aruco::DICT_4X4_250: case cv::aruco::DICT_5X5_250: case cv::aruco::DICT_6X6_250:
    case cv::aruco::DICT_7X7_250:
        return 250;
    case cv::aruco::DICT_4X4_1000: case cv::aruco::DICT_5X5_1000: case cv::aruco::DICT_6X6_1000:
    case cv::aruco::DICT_7X7_1000: case cv::aruco::DICT_ARUCO_ORIGINAL:
        return id == cv::aruco::DICT_ARUCO_ORIGINAL ? 1024 : 1000;
    default:
        return 0;
    }
}

// Adds the coverage of the rectangle [x0, x1] x [y0, y1] (face pixels) to
// the accumulator (1 = fully black).
void addRect(cv::Mat1f& acc, double x0, double y0, double x1, double y1)
{
    // An empty or reversed rectangle adds nothing. Rectangles that share an edge inside a pixel
    // add up to full coverage there, so no grey seam shows between neighbouring black areas.
    if (x1 <= x0 || y1 <= y0)
        return;
    // Clips to the image and finds the touched pixels. For x0 = 2.25 and x1 = 4.5 the columns are
    // 2 to 4, with widths 0.75, 1 and 0.5. The -1 keeps an edge that falls exactly on a pixel
    // boundary from touching the next pixel.
    const int u0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int u1 = std::min(acc.cols - 1, static_cast<int>(std::ceil(x1)) - 1);
    const int v0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int v1 = std::min(acc.rows - 1, static_cast<int>(std::ceil(y1)) - 1);
    for (int v = v0; v <= v1; ++v) {
        const double oy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        if (oy <= 0.0)
            continue;
        float* row = acc.ptr<float>(v);
        for (int u = u0; u <= u1; ++u) {
            const double ox = std::min<double>(u + 1, x1) - std::max<double>(u, x0);
            if (ox > 0.0)
                row[u] += static_cast<float>(ox * oy);
        }
    }
}

// A missing key counts as success and leaves value as it was, which is how the defaults of
// BoardDescription survive parsing. Only a member of the wrong kind fails, with the key named in
// error.
bool readInt(const cv::FileNode& node, const char* key, int& value, std::string& error)
{
    const cv::FileNode n = node[key];
    if (n.empty() || n.isNone())
        return true;
    if (!n.isInt()) {
        error = std::string("board: \"") + key + "\" must be an integer";
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

// Works like readInt but also takes integers, which it must: boardDescriptionJson writes 20.0 as
// plain 20. On a non-finite number value has already been overwritten, so the caller has to
// discard its object on failure.
bool readReal(const cv::FileNode& node, const char* key, double& value, std::string& error)
{
    const cv::FileNode n = node[key];
    if (n.empty() || n.isNone())
        return true;
    if (!n.isReal() && !n.isInt()) {
        error = std::string("board: \"") + key + "\" must be a number";
        return false;
    }
    value = static_cast<double>(n);
    if (!std::isfinite(value)) {
        error = std::string("board: \"") + key + "\" is not finite";
        return false;
    }
    return true;
}

} // namespace boardface_detail

// Checks run in order and stop at the first failure. The later ones depend on the earlier: the
// square counts are bounded before they are multiplied, and squareLength is checked before
// markerLength is compared with it.
bool BoardDescription::isValid(std::string* why) const
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    if (squaresX < 3 || squaresX > 64 || squaresY < 3 || squaresY > 64)
        return fail("board: squaresX and squaresY must lie in 3..64");
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    // The checks on markerLength, qrSize, qrGap and border use the same form.
    if (!(squareLength >= 1.0 && squareLength <= 500.0))
        return fail("board: squareLength must lie in 1..500 mm");
    if (!(markerLength > 0.2 * squareLength && markerLength < squareLength))
        return fail("board: markerLength must lie between 0.2 and 1 squareLength");
    // Markers sit in the white squares. With the top left square black, an odd total has one white
    // square fewer, hence the rounding down: 17 x 10 needs 85 markers, 3 x 3 needs 4.
    const int markers = (squaresX * squaresY) / 2;
    if (boardface_detail::dictionarySize(dictionary) < markers)
        return fail("board: the dictionary holds fewer markers than the board needs");
    // The square spans columns c to c + 1 and rows r to r + 1 of the inner corners. The default
    // board has 16 x 9 of them, so the column may be 0 to 14 and the row 0 to 7.
    if (referenceColumn < 0 || referenceColumn + 1 >= pointsPerRow() || referenceRow < 0
        || referenceRow + 1 >= pointRows())
        return fail("board: the reference square must lie inside the point grid");
    if (targetType < 0 || targetType > 99)
        return fail("board: targetType out of range");
    if (!(qrSize >= 0.0 && qrSize <= 1000.0) || !(qrGap >= 0.0 && qrGap <= 1000.0)
        || !(border >= 0.0 && border <= 1000.0))
        return fail("board: qrSize, qrGap and border must lie in 0..1000 mm");
    return true;
}

// Fills a local description and assigns out after isValid has passed, so a failure at any stage
// leaves the caller's object untouched. Text above 1 MiB (1 << 20 bytes) is refused before the
// JSON parser sees it.
bool parseBoardDescription(const std::string& json, BoardDescription& out, std::string* error)
{
    using namespace boardface_detail;
    std::string err;
    BoardDescription b;
    if (json.empty() || json.size() > 1 << 20) {
        if (error)
            *error = "board: empty or oversized JSON text";
        return false;
    }
    try {
        cv::FileStorage fs(json, cv::FileStorage::READ | cv::FileStorage::MEMORY | cv::FileStorage::FORMAT_JSON);
        if (!fs.isOpened()) {
            if (error)
                *error = "board: not a JSON object";
            return false;
        }
        cv::FileNode node = fs.root();
        if (!node.isMap()) {
            if (error)
                *error = "board: not a JSON object";
            return false;
        }
        // Accepts both forms of input: when a "board" member exists the reading moves into it,
        // otherwise the root object itself is taken as the description.
        if (!node["board"].empty()) {
            node = node["board"];
            if (!node.isMap()) {
                if (error)
                    *error = "board: \"board\" must be an object";
                return false;
            }
        }
        // The && chain stops at the first bad member, so err holds the message for that one.
        bool ok = readInt(node, "targetType", b.targetType, err) && readInt(node, "squaresX", b.squaresX, err)
                  && readInt(node, "squaresY", b.squaresY, err)
                  && readReal(node, "squareLength", b.squareLength, err)
                  && readReal(node, "markerLength", b.markerLength, err)
                  && readInt(node, "dictionary", b.dictionary, err)
                  && readInt(node, "referenceColumn", b.referenceColumn, err)
                  && readInt(node, "referenceRow", b.referenceRow, err)
                  && readReal(node, "qrSize", b.qrSize, err) && readReal(node, "qrGap", b.qrGap, err)
                  && readReal(node, "border", b.border, err);
        if (!ok) {
            if (error)
                *error = err;
            return false;
        }
    } catch (const cv::Exception& e) {
        if (error)
            *error = std::string("board: JSON error: ") + e.what();
        return false;
    }
    if (!b.isValid(&err)) {
        if (error)
            *error = err;
        return false;
    }
    out = b;
    return true;
}

std::string boardDescriptionJson(const BoardDescription& b)
{
    std::ostringstream s;
    // 17 significant digits bring any finite double back unchanged when the text is parsed again.
    // The default 6 would round measured lengths.
    s.precision(17);
    s << "{\n"
      << "    \"targetType\": " << b.targetType << ",\n"
      << "    \"squaresX\": " << b.squaresX << ",\n"
      << "    \"squaresY\": " << b.squaresY << ",\n"
      << "    \"squareLength\": " << b.squareLength << ",\n"
      << "    \"markerLength\": " << b.markerLength << ",\n"
      << "    \"dictionary\": " << b.dictionary << ",\n"
      << "    \"referenceColumn\": " << b.referenceColumn << ",\n"
      << "    \"referenceRow\": " << b.referenceRow << ",\n"
      << "    \"qrSize\": " << b.qrSize << ",\n"
      << "    \"qrGap\": " << b.qrGap << ",\n"
      << "    \"border\": " << b.border << "\n"
      << "}";
    return s.str();
}

// The loops run column inside row, so the index in the result equals pointId. On the default board
// index 17 is column 1, row 1, at (20, 20, 0). An invalid description gives an empty vector.
std::vector<Point3d> nominalBoardPoints(const BoardDescription& board)
{
    std::vector<Point3d> pts;
    if (!board.isValid())
        return pts;
    pts.reserve(static_cast<size_t>(board.pointCount()));
    for (int r = 0; r < board.pointRows(); ++r)
        for (int c = 0; c < board.pointsPerRow(); ++c)
            pts.emplace_back(c * board.squareLength, r * board.squareLength, 0.0);
    return pts;
}

std::array<int, 4> referenceCornerIds(const BoardDescription& b)
{
    const int c = b.referenceColumn;
    const int r = b.referenceRow;
    // Goes round the square, so entries 0 and 2, and 1 and 3, are diagonal pairs;
    // referenceMarkPoints relies on that. The defaults (7, 4) with 16 points to a row give 71, 72,
    // 88, 87.
    return {b.pointId(c, r), b.pointId(c + 1, r), b.pointId(c + 1, r + 1), b.pointId(c, r + 1)};
}

std::vector<std::pair<int, int>> referenceMarkGrid(const BoardDescription& b)
{
    // Half-square units keep the centre an integer. The defaults (7, 4) give (14, 8), (15, 9),
    // (16, 8), (16, 10), (14, 10).
    const int c = 2 * b.referenceColumn;
    const int r = 2 * b.referenceRow;
    return {{c, r}, {c + 1, r + 1}, {c + 2, r}, {c + 2, r + 2}, {c, r + 2}};
}

CircleCalibrationTargetInfo boardTargetInfo(const BoardDescription& b)
{
    CircleCalibrationTargetInfo t;
    t.targetType = b.targetType;
    t.circles = referenceMarkGrid(b);
    return t;
}

std::vector<Point3d> referenceMarkPoints(const BoardDescription& b, const std::vector<Point3d>& points)
{
    // The size must match exactly, because the corner ids index straight into points. Validity is
    // tested first, as it guarantees that the ids lie inside the grid.
    if (!b.isValid() || points.size() != static_cast<size_t>(b.pointCount()))
        return {};
    const auto ids = referenceCornerIds(b);
    cv::Vec3d p[4];
    for (int i = 0; i < 4; ++i) {
        const auto& t = points[static_cast<size_t>(ids[static_cast<size_t>(i)])];
        p[i] = cv::Vec3d(std::get<0>(t), std::get<1>(t), std::get<2>(t));
    }
    // Diagonals p0-p2 and p1-p3: closest points of the two lines (the
    // crossing for a flat board), their midpoint.
    const cv::Vec3d d1 = p[2] - p[0];
    const cv::Vec3d d2 = p[3] - p[1];
    const cv::Vec3d w = p[0] - p[1];
    // Normal equations for the points p0 + s d1 and p1 + t d2 that lie nearest each other. For a
    // flat square of side 20, a = c = 800, bb = 0, d = -400 and e = 400, so s = t = 0.5 and the
    // centre is (10, 10).
    const double a = d1.dot(d1), bb = d1.dot(d2), c = d2.dot(d2), d = d1.dot(w), e = d2.dot(w);
    const double den = a * c - bb * bb;
    cv::Vec3d centre = 0.25 * (p[0] + p[1] + p[2] + p[3]);
    // den is a * c times the squared sine of the angle between the diagonals, so the limit is
    // relative and independent of the units. Parallel or zero-length diagonals keep the mean of
    // the corners instead of dividing by almost nothing.
    if (std::abs(den) > 1e-12 * a * c) {
        const double s = (bb * e - c * d) / den;
        const double t = (a * e - bb * d) / den;
        centre = 0.5 * ((p[0] + s * d1) + (p[1] + t * d2));
    }
    auto tup = [](const cv::Vec3d& v) { return Point3d(v[0], v[1], v[2]); };
    // The centre goes second, the same order as in referenceMarkGrid, so marks and grid positions
    // can be paired by index.
    return {tup(p[0]), tup(centre), tup(p[1]), tup(p[2]), tup(p[3])};
}

BoardFaceLayout boardFaceLayout(const BoardDescription& b)
{
    BoardFaceLayout l;
    const double s = b.squareLength;
    // The origin is the first inner corner, one square in from the grid's edge, so the grid starts
    // at -s. The default board gives a grid from (-20, -20) to (320, 180), a QR square at (330,
    // 50) and a face of 430 x 220 mm.
    l.gridLeft = -s;
    l.gridTop = -s;
    l.gridRight = (b.squaresX - 1) * s;
    l.gridBottom = (b.squaresY - 1) * s;
    l.qrSide = b.qrSize;
    l.qrLeft = l.gridRight + b.qrGap;
    l.qrTop = 0.5 * (l.gridTop + l.gridBottom) - 0.5 * b.qrSize;
    l.left = l.gridLeft - b.border;
    // A QR square taller than the grid extends the face up and down. With qrSize 0, qrTop falls on
    // the grid's middle and changes neither limit, and the right edge ignores qrGap.
    l.top = std::min(l.gridTop, l.qrTop) - b.border;
    l.right = (b.qrSize > 0.0 ? l.qrLeft + b.qrSize : l.gridRight) + b.border;
    l.bottom = std::max(l.gridBottom, l.qrTop + b.qrSize) + b.border;
    return l;
}

BoardFace renderBoardFace(const BoardDescription& board, double pixelsPerMm, const std::string& qrText)
{
    using namespace boardface_detail;
    BoardFace face;
    if (!board.isValid() || !(pixelsPerMm > 0.0 && pixelsPerMm <= 50.0))
        return face;
    const BoardFaceLayout l = boardFaceLayout(board);
    const double ppm = pixelsPerMm;
    // Rounded up so that the far border is not cut. The default board at 10 pixels per mm gives
    // 4300 x 2200 pixels.
    const int w = static_cast<int>(std::ceil((l.right - l.left) * ppm));
    const int h = static_cast<int>(std::ceil((l.bottom - l.top) * ppm));
    // The product is taken as double because two large int sides could overflow. A face above
    // 2.0e8 pixels comes back empty, with width and height still 0.
    if (w <= 0 || h <= 0 || static_cast<double>(w) * h > 2.0e8)
        return face;
    face.width = w;
    face.height = h;
    face.pixelsPerMm = ppm;
    face.originX = l.left;
    face.originY = l.top;

    cv::Mat1f black(h, w, 0.0f);
    // Shifts board millimetres to the face's top left corner and scales them to pixels, the same
    // mapping that originX, originY and pixelsPerMm describe to the caller.
    auto rectMm = [&](double x0, double y0, double x1, double y1) {
        addRect(black, (x0 - l.left) * ppm, (y0 - l.top) * ppm, (x1 - l.left) * ppm, (y1 - l.top) * ppm);
    };

    // Squares: (i, j) black when i + j is even (the top left one black).
    const double s = board.squareLength;
    for (int j = 0; j < board.squaresY; ++j)
        for (int i = 0; i < board.squaresX; ++i)
            if ((i + j) % 2 == 0)
                rectMm(l.gridLeft + i * s, l.gridTop + j * s, l.gridLeft + (i + 1) * s, l.gridTop + (j + 1) * s);

    // Markers, where the detector's board model puts them (its corners are
    // relative to the grid's top left corner, y down, corner 0 top left).
    const cv::Ptr<cv::aruco::Dictionary> dict = cv::aruco::getPredefinedDictionary(board.dictionary);
    const cv::Ptr<cv::aruco::CharucoBoard> cb = cv::aruco::CharucoBoard::create(
        board.squaresX, board.squaresY, static_cast<float>(s), static_cast<float>(board.markerLength), dict);
    // The marker's bits plus one black border cell on each side. A 4x4 marker has 6 cells, so 14
    // mm gives cells of about 2.33 mm. drawMarker is asked for exactly that many pixels, one per
    // cell.
    const int cells = dict->markerSize + 2;
    for (size_t m = 0; m < cb->ids.size(); ++m) {
        cv::Mat bits;
        cv::aruco::drawMarker(dict, cb->ids[m], cells, bits, 1);
        const cv::Point3f tl = cb->objPoints[m][0];
        const cv::Point3f br = cb->objPoints[m][2];
        const double x0 = l.gridLeft + tl.x, y0 = l.gridTop + tl.y;
        const double cell = (br.x - tl.x) / cells;
        for (int v = 0; v < cells; ++v)
            for (int u = 0; u < cells; ++u)
                if (bits.at<uchar>(v, u) < 128)
                    rectMm(x0 + u * cell, y0 + v * cell, x0 + (u + 1) * cell, y0 + (v + 1) * cell);
    }

    // QR code, centred in its square with at least a four-module quiet zone.
    if (!qrText.empty() && board.qrSize > 0.0 && qrText.size() <= 1000) {
        cv::Mat qr;
        try {
            cv::QRCodeEncoder::Params p;
            p.correction_level = cv::QRCodeEncoder::CORRECT_LEVEL_M;
            cv::Ptr<cv::QRCodeEncoder> enc = cv::QRCodeEncoder::create(p);
            enc->encode(qrText, qr);
        } catch (const cv::Exception&) {
            qr.release();
        }
        if (!qr.empty() && qr.type() == CV_8UC1) {
            // The encoder's output carries a quiet zone already; keep at
            // least four modules around the code.
            const int n = std::max(qr.cols, qr.rows) + 8;
            const double module = board.qrSize / n;
            const double x0 = l.qrLeft + 0.5 * (board.qrSize - module * qr.cols);
            const double y0 = l.qrTop + 0.5 * (board.qrSize - module * qr.rows);
            for (int v = 0; v < qr.rows; ++v)
                for (int u = 0; u < qr.cols; ++u)
                    if (qr.at<uchar>(v, u) < 128)
                        rectMm(x0 + u * module, y0 + v * module, x0 + (u + 1) * module, y0 + (v + 1) * module);
        }
    }

    face.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int v = 0; v < h; ++v) {
        const float* row = black.ptr<float>(v);
        std::uint8_t* out = face.pixels.data() + static_cast<size_t>(v) * static_cast<size_t>(w);
        for (int u = 0; u < w; ++u) {
            // Float sums can end slightly above 1, and the clamp keeps the byte from wrapping
            // round. Half coverage gives 127.5, rounded to 128.
            const float c = std::min(1.0f, std::max(0.0f, row[u]));
            out[u] = static_cast<std::uint8_t>(std::lround(255.0f * (1.0f - c)));
        }
    }
    return face;
}

} // namespace Calibration
} // namespace KX
