/*
 * Turns the board data text of a calibration board's QR code into the board's inner corner points,
 * and produces that text for a given board. Decode refuses a text in stages, from its length down
 * to its scales, and builds the points after the last check has passed. Encode writes the fields
 * in the order and number format that Decode parses, and EncodeText appends the 16-character code
 * to its result. Both directions apply the same board limits and scale range, and the helpers in
 * qrdata_detail parse and print numbers without the C locale.
 */
#include "CalibrationQR.h"

#include <cmath>

namespace wdalgo {
namespace calibrationqr {

namespace qrdata_detail {

// Keeps the corner count small: at most 63 * 63 = 3969 points, so the int product and the
// reservation in Decode cannot overflow. It also fits the three digits parseCount accepts.
constexpr int kMaxSquares = 64;

// A NaN pitch fails both comparisons and so counts as unusable. The upper pitch limit stays within
// the four integer digits parseDecimal reads.
bool usableBoard(int sx, int sy, double pitch)
{
    return sx >= 3 && sx <= kMaxSquares && sy >= 3 && sy <= kMaxSquares && pitch >= 1.0 && pitch <= 500.0;
}

// Strict unsigned decimal: 1-4 integer digits, optionally '.' and 1-6
// decimals. Nothing else.
bool parseDecimal(const std::string& s, double& out)
{
    // The digit limits bound both accumulators, whole below 10000 and frac below 1000000, so a
    // long run of digits is refused before anything can overflow.
    std::size_t i = 0;
    long long whole = 0;
    int intDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        whole = whole * 10 + (s[i] - '0');
        ++i;
        if (++intDigits > 4)
            return false;
    }
    if (intDigits == 0)
        return false;
    long long frac = 0;
    long long div = 1;
    if (i < s.size()) {
        if (s[i] != '.')
            return false;
        ++i;
        int fracDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            frac = frac * 10 + (s[i] - '0');
            div *= 10;
            ++i;
            if (++fracDigits > 6)
                return false;
        }
        // A point needs at least one digit after it, and nothing may follow the digits: "20." and
        // "1.0x" are both refused.
        if (fracDigits == 0 || i != s.size())
            return false;
    }
    // For "1.003000" whole is 1, frac is 3000 and div is 1000000, which gives 1.003.
    out = static_cast<double>(whole) + static_cast<double>(frac) / static_cast<double>(div);
    return true;
}

// Strict unsigned integer of 1-3 digits, no leading zero.
bool parseCount(const std::string& s, int& out)
{
    if (s.empty() || s.size() > 3 || s[0] == '0')
        return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Needs at least one character after the prefix and leaves rest alone on failure. "SX1.003" with
// prefix "SX" gives "1.003".
bool takeField(const std::string& field, const char* prefix, std::string& rest)
{
    const std::string p(prefix);
    if (field.size() <= p.size() || field.compare(0, p.size(), p) != 0)
        return false;
    rest = field.substr(p.size());
    return true;
}

// Fixed-point text of a non-negative value with `decimals` decimals,
// independent of the C locale.
std::string fixed(double value, int decimals)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounds the whole scaled value at once so that a carry reaches the integer part: 1.9996 with
    // 3 decimals becomes 2000 and prints as "2.000".
    const long long v = std::llround(value * static_cast<double>(scale));
    std::string frac = std::to_string(v % scale);
    // Puts back the leading zeros that to_string drops: 1.003 with 6 decimals leaves the remainder
    // 3000, padded to "003000".
    frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
    return std::to_string(v / scale) + "." + frac;
}

} // namespace qrdata_detail

CalibrationQR::CalibrationQR(int squaresX, int squaresY, float squareLength)
    : m_squaresX(squaresX), m_squaresY(squaresY), m_squareLength(static_cast<double>(squareLength))
{
}

QRCalibrationErrCode CalibrationQR::Decode(const std::string& data, std::vector<BoardPoint>& points) const
{
    using namespace qrdata_detail;
    if (!usableBoard(m_squaresX, m_squaresY, m_squareLength))
        return QR_CALIB_NOT_CONFIGURED;
    if (data.empty())
        return QR_CALIB_EMPTY;
    if (data.size() > kMaxDataLength)
        return QR_CALIB_TOO_LONG;
    for (unsigned char c : data)
        if (c < 0x21 || c > 0x7e)
            return QR_CALIB_FORMAT; // printable ASCII only, no blanks or line breaks

    // Split at ';' into at most 7 fields (one more than allowed is enough
    // to refuse).
    std::string fields[7];
    int count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = data.find(';', start);
        // An eighth field is refused here before it is stored. Exactly seven fields pass the loop
        // and are refused by the count check further down, after the version check.
        if (count == 7)
            return QR_CALIB_FORMAT;
        fields[count++] = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The first four characters tell a foreign text from another version of this one: "NLCB2" gets
    // the version code, "ABC" the format code.
    if (count < 1 || fields[0].compare(0, 4, "NLCB") != 0)
        return QR_CALIB_FORMAT;
    if (fields[0] != "NLCB1")
        return QR_CALIB_VERSION;
    if (count != 6)
        return QR_CALIB_FORMAT;

    std::string v;
    int sx = 0, sy = 0;
    double pitch = 0.0, scaleX = 0.0, scaleY = 0.0;
    if (!takeField(fields[1], "C", v) || !parseCount(v, sx))
        return QR_CALIB_FORMAT;
    if (!takeField(fields[2], "R", v) || !parseCount(v, sy))
        return QR_CALIB_FORMAT;
    if (!takeField(fields[3], "P", v) || !parseDecimal(v, pitch))
        return QR_CALIB_FORMAT;
    if (!takeField(fields[4], "SX", v) || !parseDecimal(v, scaleX))
        return QR_CALIB_FORMAT;
    if (!takeField(fields[5], "SY", v) || !parseDecimal(v, scaleY))
        return QR_CALIB_FORMAT;

    // The tolerance is half a unit of the third decimal, the precision Encode prints. It also
    // absorbs the float pitch given to the constructor, which may differ slightly from the decimal
    // text.
    if (sx != m_squaresX || sy != m_squaresY || std::abs(pitch - m_squareLength) > 0.0005)
        return QR_CALIB_BOARD_MISMATCH;
    if (!(scaleX >= kMinScale && scaleX <= kMaxScale && scaleY >= kMinScale && scaleY <= kMaxScale))
        return QR_CALIB_RANGE;

    // Counts are the decoder's own (checked above), never the text's.
    const int cols = m_squaresX - 1;
    const int rows = m_squaresY - 1;
    std::vector<BoardPoint> out;
    out.reserve(static_cast<std::size_t>(cols * rows));
    // A 17 x 10 board has 16 columns and 9 rows, 144 points. With pitch 20 and scales of 1.003, id
    // 17 is c = 1, r = 1 at (20.06, 20.06, 0).
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.push_back({c * m_squareLength * scaleX, r * m_squareLength * scaleY, 0.0});
    points.swap(out);
    return QR_CALIB_OK;
}

std::string CalibrationQR::Encode(double scaleX, double scaleY) const
{
    using namespace qrdata_detail;
    if (!usableBoard(m_squaresX, m_squaresY, m_squareLength))
        return {};
    // Written as a negated range test so that a NaN scale is refused too.
    if (!(scaleX >= kMinScale && scaleX <= kMaxScale && scaleY >= kMinScale && scaleY <= kMaxScale))
        return {};
    return "NLCB1;C" + std::to_string(m_squaresX) + ";R" + std::to_string(m_squaresY) + ";P"
           + fixed(m_squareLength, 3) + ";SX" + fixed(scaleX, 6) + ";SY" + fixed(scaleY, 6);
}

std::string CalibrationQR::EncodeText(double scaleX, double scaleY, const std::string& code) const
{
    // A line feed separates data and code, so the code must not contain one itself.
    if (code.size() != 16 || code.compare(2, 2, "01") != 0 || code.find('\n') != std::string::npos)
        return {};
    const std::string data = Encode(scaleX, scaleY);
    if (data.empty())
        return {};
    return data + "\n" + code;
}

} // namespace calibrationqr
} // namespace wdalgo
