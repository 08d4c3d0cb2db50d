// The board's QR data: Encode/Decode round trip, the printed code read
// back from the rendered face, and malformed texts refused.

#include "BoardRenderForTest.h"
#include "CalibrationQR.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/objdetect.hpp>

using namespace wdalgo::calibrationqr;

// Checks the text that carries a board's size and its two print scales, from encoding to decoding
// and on to the code printed on the face. Encode and EncodeText write the text from the columns,
// rows and spacing that the CalibrationQR object was built with; Decode accepts it only for the
// same board and then gives the points, scaled separately in x and y. Refused texts must give the
// expected code and leave the caller's points alone. The last test compares the printed modules
// with those that OpenCV's encoder makes from the same text.
TEST(CalibrationQR, RoundTripGivesTheScaledGrid)
{
    const CalibrationQR qr(17, 10, 20.0f);
    // The scales have at most six decimals, as many as the text carries, so the decoded grid can
    // be held to 1e-9. Pairs with different x and y scales would show swapped axes.
    for (auto scales : {std::pair<double, double>{1.0, 1.0}, {1.003, 1.003}, {0.998, 1.0025}, {0.95, 1.05}}) {
        const std::string data = qr.Encode(scales.first, scales.second);
        ASSERT_FALSE(data.empty());
        std::vector<BoardPoint> pts;
        ASSERT_EQ(qr.Decode(data, pts), QR_CALIB_OK) << data;
        ASSERT_EQ(pts.size(), 144u);
        // Ids row by row, 16 to a row.
        EXPECT_DOUBLE_EQ(pts[0][0], 0.0);
        EXPECT_NEAR(pts[1][0], 20.0 * scales.first, 1e-9);
        EXPECT_NEAR(pts[16][1], 20.0 * scales.second, 1e-9);
        EXPECT_NEAR(pts[143][0], 15 * 20.0 * scales.first, 1e-9);
        EXPECT_NEAR(pts[143][1], 8 * 20.0 * scales.second, 1e-9);
        for (const auto& p : pts)
            EXPECT_EQ(p[2], 0.0);
    }
    EXPECT_EQ(qr.Encode(1.003, 1.003), "NLCB1;C17;R10;P20.000;SX1.003000;SY1.003000");
    EXPECT_EQ(qr.EncodeText(1.003, 1.003, "AB01CDEFGHIJKLMN"),
              "NLCB1;C17;R10;P20.000;SX1.003000;SY1.003000\nAB01CDEFGHIJKLMN");
    // The second line is checked as well: this one differs from the accepted one in a single
    // character, and the next is one character short. Both give an empty text, not one without the
    // second line.
    EXPECT_EQ(qr.EncodeText(1.0, 1.0, "AB02CDEFGHIJKLMN"), "");
    EXPECT_EQ(qr.EncodeText(1.0, 1.0, "AB01CDEFGHIJKLM"), "");
    EXPECT_EQ(qr.Encode(1.2, 1.0), "");
}

TEST(CalibrationQR, MalformedTextsAreRefused)
{
    const CalibrationQR qr(17, 10, 20.0f);
    struct Case
    {
        // A std::string, not a plain pointer, because one text contains zero bytes: its explicit
        // length keeps them, while conversion from a literal would stop at the first.
        std::string text;
        // Where a text breaks several rules the expected code also fixes their order: 257 times
        // 'A' is no valid format either, but has to be reported as too long.
        QRCalibrationErrCode code;
    } cases[] = {
        {"", QR_CALIB_EMPTY},
        {std::string(257, 'A'), QR_CALIB_TOO_LONG},
        {"NLCB1;C17;R10;P20.000;SX1.003;SY1.003" + std::string(220, '0'), QR_CALIB_TOO_LONG},
        {"NLCB2;C17;R10;P20.000;SX1.0;SY1.0", QR_CALIB_VERSION},
        {"XYZ;C17;R10;P20.000;SX1.0;SY1.0", QR_CALIB_FORMAT},
        {"NLCB1;C17;R10;P20.000;SX1.0", QR_CALIB_FORMAT},                 // field missing
        {"NLCB1;C17;R10;P20.000;SX1.0;SY1.0;", QR_CALIB_FORMAT},          // empty extra field
        {"NLCB1;C17;R10;P20.000;SX1.0;SY1.0;Z1", QR_CALIB_FORMAT},        // extra field
        {"NLCB1;C17;R10;P20.000;SY1.0;SX1.0", QR_CALIB_FORMAT},           // order
        {"NLCB1;C17;R10;P20.000;SX1.0;SY 1.0", QR_CALIB_FORMAT},          // blank
        {"NLCB1;C17;R10;P20.000;SX1.0;SY1.0\n", QR_CALIB_FORMAT},         // line feed
        {"NLCB1;C17;R10;P20.000;SX+1.0;SY1.0", QR_CALIB_FORMAT},          // sign
        {"NLCB1;C17;R10;P20.000;SX1e0;SY1.0", QR_CALIB_FORMAT},           // exponent
        {"NLCB1;C17;R10;P20.000;SX1.;SY1.0", QR_CALIB_FORMAT},            // no decimals
        {"NLCB1;C17;R10;P20.000;SX.9;SY1.0", QR_CALIB_FORMAT},            // no integer digits
        {"NLCB1;C17;R10;P20.000;SX1.0000001;SY1.0", QR_CALIB_FORMAT},     // 7 decimals
        {"NLCB1;C17;R10;P20.000;SX1.0.0;SY1.0", QR_CALIB_FORMAT},
        {"NLCB1;C017;R10;P20.000;SX1.0;SY1.0", QR_CALIB_FORMAT},          // leading zero
        {"NLCB1;C99999999999;R10;P20.000;SX1.0;SY1.0", QR_CALIB_FORMAT},  // huge count
        {"NLCB1;C-17;R10;P20.000;SX1.0;SY1.0", QR_CALIB_FORMAT},
        {"NLCB1;C17;R10;P;SX1.0;SY1.0", QR_CALIB_FORMAT},
        {"NLCB1;17;R10;P20.000;SX1.0;SY1.0", QR_CALIB_FORMAT},
        {"NLCB1;C16;R10;P20.000;SX1.0;SY1.0", QR_CALIB_BOARD_MISMATCH},
        {"NLCB1;C17;R11;P20.000;SX1.0;SY1.0", QR_CALIB_BOARD_MISMATCH},
        {"NLCB1;C17;R10;P25.000;SX1.0;SY1.0", QR_CALIB_BOARD_MISMATCH},
        {"NLCB1;C17;R10;P20.001;SX1.0;SY1.0", QR_CALIB_BOARD_MISMATCH},
        {"NLCB1;C17;R10;P20.000;SX1.06;SY1.0", QR_CALIB_RANGE},
        {"NLCB1;C17;R10;P20.000;SX1.0;SY0.9", QR_CALIB_RANGE},
        {"NLCB1;C17;R10;P20.000;SX0;SY1.0", QR_CALIB_RANGE},
        {std::string("NLCB1;C17;R10;P20.000;SX1.0;SY1.0\0", 35), QR_CALIB_FORMAT},
        {"NLCB1;C17;R10;P20.000;SX1.0;SY1.0\xe2\x80\x8b", QR_CALIB_FORMAT},
    };
    for (const Case& c : cases) {
        // One point put in beforehand shows whether a refused text cleared the list or added to
        // it.
        std::vector<BoardPoint> pts{{1.0, 2.0, 3.0}};
        EXPECT_EQ(qr.Decode(c.text, pts), c.code) << c.text;
        ASSERT_EQ(pts.size(), 1u) << "points changed on a refused text: " << c.text;
    }
    // A decoder made for an unusable board refuses everything.
    std::vector<BoardPoint> pts;
    // The text names 0 columns just as the decoder does, so the refusal comes from the decoder's
    // own board and not from a mismatch.
    EXPECT_EQ(CalibrationQR(0, 10, 20.0f).Decode("NLCB1;C0;R10;P20.000;SX1.0;SY1.0", pts), QR_CALIB_NOT_CONFIGURED);
    EXPECT_EQ(CalibrationQR(5000, 5000, 20.0f).Encode(1.0, 1.0), "");
}

// The code printed on the face is the code of its text: found by the QR
// detector, every module as the encoder made it. (This OpenCV build
// decodes no QR codes itself, so the modules are compared.)
TEST(CalibrationQR, PrintedCodeIsTheEncodedText)
{
    const CalibrationQR qr(17, 10, 20.0f);
    const std::string text = qr.EncodeText(1.003, 1.003, "NL01SIM000000001");
    const auto face = KX::Calibration::renderBoardFace({}, 6.0, text);
    const auto layout = KX::Calibration::boardFaceLayout({});
    const cv::Mat img(face.height, face.width, CV_8UC1, const_cast<std::uint8_t*>(face.pixels.data()));
    // The code starts at least 5 mm beside the grid, which is 30 px at 6 px per mm. Starting 20 px
    // before it therefore gives the detector some white border but none of the board's squares.
    const int x0 = int((layout.qrLeft - face.originX) * face.pixelsPerMm) - 20;
    const cv::Mat patch = img(cv::Rect(x0, 0, face.width - x0, face.height)).clone();
    std::vector<cv::Point2f> quad;
    ASSERT_TRUE(cv::QRCodeDetector().detect(patch, quad));
    ASSERT_EQ(quad.size(), 4u);

    cv::Mat code;
    cv::QRCodeEncoder::Params params;
    // Must be the level the face was printed with, since another level gives other modules for the
    // same text.
    params.correction_level = cv::QRCodeEncoder::CORRECT_LEVEL_M;
    cv::QRCodeEncoder::create(params)->encode(text, code);
    // The finder patterns touch the left, top, right and bottom edges of a QR code, so the box
    // around the dark pixels is exactly the module grid, one pixel to a module.
    const cv::Rect box = cv::boundingRect(code < 128); // the code without its quiet zone
    const int n = box.width;
    ASSERT_EQ(box.height, n);
    const std::vector<cv::Point2f> square{{0, 0}, {float(n), 0}, {float(n), float(n)}, {0, float(n)}};
    // Maps module coordinates to patch pixels. The corners of square must be listed in the order
    // of quad, top left first and then clockwise, or the grid would be compared turned or
    // mirrored.
    const cv::Matx33d H(cv::findHomography(square, quad));
    int wrong = 0;
    for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u) {
            // The added 0.5 samples the middle of a module, where a small error of the found
            // corners does not yet reach the neighbouring module.
            const cv::Vec3d p = H * cv::Vec3d(u + 0.5, v + 0.5, 1.0);
            const bool printedBlack = patch.at<uchar>(cvRound(p[1] / p[2]), cvRound(p[0] / p[2])) < 128;
            const bool codeBlack = code.at<uchar>(box.y + v, box.x + u) < 128;
            wrong += printedBlack != codeBlack;
        }
    EXPECT_EQ(wrong, 0);
}
