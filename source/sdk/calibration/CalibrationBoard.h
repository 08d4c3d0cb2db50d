#pragma once

// The calibration board: its description (the "board" object of a work
// folder's config/calibration.json), its nominal points, its reference
// marks and its printed face, which the simulated scanner renders and the
// detector looks for.
//
// The board is a ChArUco board: squaresX x squaresY squares, the first
// (top left) square black, an ArUco marker of the chosen dictionary in
// every white square; its points are the inner corners, ids row by row,
// (squaresX - 1) to a row. The QR code with the board data text is printed
// beside the grid, right of it.
//
// Board coordinates: millimetres on the board plane, origin at point id 0
// (the top left inner corner as the face is read), x along the columns
// (to the right), y along the rows (down), z = x cross y, which points into
// the board: a camera sees the printed face from the board's -z side.
//
// Reference marks (the points the live frame check reports, and the
// board's "circle list"): the four inner corners of the square right and
// below of the corner (referenceColumn, referenceRow) and that square's
// centre, in this order:
//   0 corner (c, r)       top left
//   1 centre              (c + 0.5, r + 0.5)
//   2 corner (c + 1, r)   top right   (point 0 -> point 2 runs along x)
//   3 corner (c + 1, r + 1) bottom right
//   4 corner (c, r + 1)   bottom left
// They span one square (20 mm on the standard board), small enough for
// every pose of the type-16 step plans.

#include "CalibrationTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KX {
namespace Calibration {

struct BoardDescription
{
    int targetType = 4;          // the board type reported (4: circle target)
    int squaresX = 17;           // squares along x
    int squaresY = 10;           // squares along y
    double squareLength = 20.0;  // mm
    double markerLength = 14.0;  // mm
    int dictionary = 1;          // OpenCV predefined ArUco dictionary id (1: 4x4, 100 markers)
    int referenceColumn = 7;     // top left reference corner (column, row) in the point grid
    int referenceRow = 4;
    double qrSize = 60.0;        // side of the printed QR code including its quiet zone, mm
    double qrGap = 10.0;         // white gap between the grid's right edge and the QR code, mm
    double border = 10.0;        // white border around the printed face, mm

    // Number of board points (inner corners): (squaresX - 1) * (squaresY - 1),
    // ids row by row, (squaresX - 1) to a row.
    int pointCount() const { return (squaresX - 1) * (squaresY - 1); }
    int pointsPerRow() const { return squaresX - 1; }
    int pointRows() const { return squaresY - 1; }
    int pointId(int column, int row) const { return row * pointsPerRow() + column; }

    // Whether every value is usable (sizes, dictionary large enough for the
    // board's markers, reference square inside the grid); the reason when not.
    bool isValid(std::string* why = nullptr) const;
};

// Parses a board description from JSON text: either the "board" object
// itself or a document holding it as its member "board". Members that are
// missing keep their defaults; a member of the wrong kind or a value out of
// range fails. False with the reason on error (out unchanged).
bool parseBoardDescription(const std::string& json, BoardDescription& out, std::string* error = nullptr);
// The description as JSON text (the "board" object; what
// parseBoardDescription reads).
std::string boardDescriptionJson(const BoardDescription& board);

// Nominal 3-D points of the board by id (z = 0).
std::vector<Point3d> nominalBoardPoints(const BoardDescription& board);

// Number of reference marks.
constexpr int kReferenceMarkCount = 5;
// The ids of the four corner marks (marks 0, 2, 3, 4 in that order).
std::array<int, 4> referenceCornerIds(const BoardDescription& board);
// Positions of the reference marks in half squares from point id 0, as
// (column, row): corner (c, r) is (2c, 2r), the centre (2c + 1, 2r + 1).
// This is the board's circle list.
std::vector<std::pair<int, int>> referenceMarkGrid(const BoardDescription& board);
// The board as CameraCalibration::getTargetInfo reports it: a circle
// target of the description's targetType whose circle list is
// referenceMarkGrid().
CircleCalibrationTargetInfo boardTargetInfo(const BoardDescription& board);
// The reference marks in board coordinates, from the board's points by id
// (measured or nominal; points.size() must be pointCount()): the corners
// are the points themselves, the centre is where the square's diagonals
// cross. Empty when points has the wrong size.
std::vector<Point3d> referenceMarkPoints(const BoardDescription& board, const std::vector<Point3d>& points);

// Geometry of the printed face in board coordinates (mm).
struct BoardFaceLayout
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0; // the whole face
    double gridLeft = 0.0, gridTop = 0.0, gridRight = 0.0, gridBottom = 0.0; // the squares
    double qrLeft = 0.0, qrTop = 0.0, qrSide = 0.0;          // the QR code with its quiet zone
};
BoardFaceLayout boardFaceLayout(const BoardDescription& board);

// The printed face: 8-bit grey, row-major, `pixelsPerMm` pixels per
// millimetre. Pixel (u, v) covers board coordinates
// (originX + (u + 0.5) / pixelsPerMm, originY + (v + 0.5) / pixelsPerMm).
// Edges are anti-aliased by exact area coverage (black 0, white 255).
struct BoardFace
{
    int width = 0;
    int height = 0;
    double pixelsPerMm = 0.0;
    double originX = 0.0;
    double originY = 0.0;
    std::vector<std::uint8_t> pixels;
};
// Renders the face with the QR code carrying qrText (none when empty, or
// when the text does not fit a QR code). An invalid description or a
// pixelsPerMm outside (0, 50] gives an empty face.
BoardFace renderBoardFace(const BoardDescription& board, double pixelsPerMm, const std::string& qrText);

} // namespace Calibration
} // namespace KX
