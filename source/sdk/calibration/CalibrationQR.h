#pragma once

// The calibration board's QR data: the board data text printed in the QR
// code beside the board's grid, and the board points it gives.
//
// Board data text (version 1), ASCII, fields separated by ';', in this
// order and nothing else (at most kMaxDataLength characters):
//   NLCB1;C<squares x>;R<squares y>;P<pitch mm>;SX<scale x>;SY<scale y>
// for example "NLCB1;C17;R10;P20.000;SX1.003000;SY1.003000". C, R and P
// must equal the board the decoder was made for; SX and SY are the printed
// board's measured scale along its columns and rows (printed pitch /
// nominal pitch, 0.95 to 1.05). Numbers are plain decimals: digits, an
// optional '.', at most 6 decimals, no sign, no exponent, no blanks.
//
// The points are the board's inner corners, ids row by row, (squares x - 1)
// to a row: point (c, r) = (c * P * SX, r * P * SY, 0) in millimetres.
//
// The text in the QR code is the data text, a line feed and a 16-character
// code whose third and fourth characters are "01".

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace wdalgo {
namespace calibrationqr {

enum QRCalibrationErrCode : int
{
    QR_CALIB_OK = 0,
    QR_CALIB_EMPTY = 1,          // no text
    QR_CALIB_TOO_LONG = 2,       // longer than kMaxDataLength
    QR_CALIB_FORMAT = 3,         // not the field layout above
    QR_CALIB_VERSION = 4,        // unknown version tag
    QR_CALIB_BOARD_MISMATCH = 5, // another board than the decoder's
    QR_CALIB_RANGE = 6,          // a scale out of range
    QR_CALIB_NOT_CONFIGURED = 7, // the decoder's own board is unusable
};

// A board point: x, y, z in millimetres.
using BoardPoint = std::array<double, 3>;

class CalibrationQR
{
public:
    static constexpr std::size_t kMaxDataLength = 256;
    static constexpr double kMinScale = 0.95;
    static constexpr double kMaxScale = 1.05;

    // The board: squares along x and y, nominal pitch in millimetres.
    CalibrationQR(int squaresX, int squaresY, float squareLength);

    // Board points of a board data text; points is replaced only on
    // success. Any non-zero code refuses the text.
    QRCalibrationErrCode Decode(const std::string& data, std::vector<BoardPoint>& points) const;

    // The board data text of this board printed at the given scales (empty
    // when a scale is out of range or the board is unusable).
    std::string Encode(double scaleX, double scaleY) const;
    // The whole QR text: the data text, a line feed and code (16
    // characters, "01" as its third and fourth); empty when code breaks
    // that rule or Encode gives nothing.
    std::string EncodeText(double scaleX, double scaleY, const std::string& code) const;

    int squaresX() const { return m_squaresX; }
    int squaresY() const { return m_squaresY; }
    double squareLength() const { return m_squareLength; }

private:
    int m_squaresX;
    int m_squaresY;
    double m_squareLength;
};

} // namespace calibrationqr
} // namespace wdalgo
