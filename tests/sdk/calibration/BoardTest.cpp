// The board description, its points and reference marks, and the printed
// face.

#include "BoardDetector.h"
#include "CalibrationBoard.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

using namespace KX::Calibration;

// Checks the board description and what is derived from it, on the default board of 16 x 9 points
// 20 mm apart. The description goes to JSON text and back, gives the points and the five reference
// marks, and sets the layout of the printed face. The face is rendered into a byte image that is
// probed at single spots and also handed to the detector, which ties drawing and detection to the
// same nominal points. Refusals are checked by what they leave behind: an untouched description,
// an empty list of marks or a face without pixels.
TEST(BoardDescription, JsonRoundTripAndDefaults)
{
    BoardDescription b;
    EXPECT_TRUE(b.isValid());
    EXPECT_EQ(b.pointCount(), 144);
    EXPECT_EQ(b.pointsPerRow(), 16);
    EXPECT_EQ(b.pointRows(), 9);

    BoardDescription changed;
    changed.squareLength = 25.0;
    changed.markerLength = 18.5;
    changed.referenceColumn = 3;
    changed.referenceRow = 2;
    changed.dictionary = 5;
    BoardDescription back;
    std::string why;
    ASSERT_TRUE(parseBoardDescription(boardDescriptionJson(changed), back, &why)) << why;
    EXPECT_EQ(boardDescriptionJson(back), boardDescriptionJson(changed));

    // Inside a calibration.json, with other members around it; missing
    // members keep their defaults.
    ASSERT_TRUE(parseBoardDescription(R"({"frameWidth": 1600, "board": {"squareLength": 20.0}})", back, &why)) << why;
    // back still holds the changed values of the first parse, so equality with the defaults also
    // shows that missing members are reset and not kept from the output's earlier state.
    EXPECT_EQ(boardDescriptionJson(back), boardDescriptionJson(BoardDescription{}));
}

TEST(BoardDescription, RefusedDescriptionsLeaveTheOutputAlone)
{
    const char* cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"board": 5})",
        R"({"board": {"squaresX": "17"}})",
        R"({"board": {"squaresX": 17.5}})",
        R"({"board": {"squareLength": "20"}})",
        R"({"board": {"squaresX": 2}})",
        R"({"board": {"squaresY": 65}})",
        R"({"board": {"markerLength": 20.0}})",
        R"({"board": {"markerLength": 2.0}})",
        R"({"board": {"dictionary": 0}})",      // 50 markers, the board needs 85
        R"({"board": {"dictionary": 99}})",
        R"({"board": {"referenceColumn": 15}})", // the square would leave the grid
        R"({"board": {"referenceRow": -1}})",
        R"({"board": {"qrSize": -5}})",
    };
    for (const char* text : cases) {
        BoardDescription out;
        // 33 is not the default column count, so a parser that stored members before checking them
        // all, or reset the output first, would be noticed.
        out.squaresX = 33;
        std::string why;
        EXPECT_FALSE(parseBoardDescription(text, out, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_EQ(out.squaresX, 33) << text;
    }
}

TEST(BoardDescription, PointsAndReferenceMarks)
{
    const BoardDescription b;
    const auto pts = nominalBoardPoints(b);
    ASSERT_EQ(pts.size(), 144u);
    // Ids row by row, 16 to a row, 20 mm apart, id 0 at the origin.
    EXPECT_EQ(pts[0], Point3d(0.0, 0.0, 0.0));
    EXPECT_EQ(pts[1], Point3d(20.0, 0.0, 0.0));
    EXPECT_EQ(pts[16], Point3d(0.0, 20.0, 0.0));
    EXPECT_EQ(pts[143], Point3d(300.0, 160.0, 0.0));

    // Marks: corners of the square right and below of point (7, 4), its
    // centre second.
    const auto ids = referenceCornerIds(b);
    // Point (7, 4) has id 4 * 16 + 7 = 71. Its right neighbour is 72, and the row below adds 16 to
    // each: 88 and 87.
    EXPECT_EQ(ids, (std::array<int, 4>{71, 72, 88, 87}));
    const auto grid = referenceMarkGrid(b);
    // Grid positions count half squares: point (7, 4) becomes (14, 8), and the centre at (7.5,
    // 4.5) becomes (15, 9).
    const std::vector<std::pair<int, int>> expected{{14, 8}, {15, 9}, {16, 8}, {16, 10}, {14, 10}};
    EXPECT_EQ(grid, expected);
    const auto target = boardTargetInfo(b);
    EXPECT_EQ(target.targetType, 4);
    EXPECT_EQ(target.circles, expected);

    const auto marks = referenceMarkPoints(b, pts);
    ASSERT_EQ(marks.size(), size_t(kReferenceMarkCount));
    const Point3d want[] = {{140, 80, 0}, {150, 90, 0}, {160, 80, 0}, {160, 100, 0}, {140, 100, 0}};
    for (int k = 0; k < kReferenceMarkCount; ++k) {
        EXPECT_NEAR(std::get<0>(marks[size_t(k)]), std::get<0>(want[k]), 1e-9) << k;
        EXPECT_NEAR(std::get<1>(marks[size_t(k)]), std::get<1>(want[k]), 1e-9) << k;
        EXPECT_NEAR(std::get<2>(marks[size_t(k)]), 0.0, 1e-9) << k;
    }
    // Measured points: the centre follows where the diagonals cross.
    auto skewed = pts;
    // Id 88 is the lower right corner, moved from x = 160 to 164. The diagonals then cross at x =
    // 140 + 24 * 20 / 44, about 150.9, instead of 150.
    skewed[88] = Point3d(164.0, 100.0, 0.0);
    const auto m2 = referenceMarkPoints(b, skewed);
    EXPECT_GT(std::get<0>(m2[1]), 150.5);
    // Ten points do not reach ids 71 to 88, which the marks are computed from.
    EXPECT_TRUE(referenceMarkPoints(b, std::vector<Point3d>(10)).empty());
}

TEST(BoardFace, LayoutAndRendering)
{
    const BoardDescription b;
    const auto l = boardFaceLayout(b);
    // The origin is the first inner corner, one square inside the grid: from -20 to 320 are 17
    // squares of 20 mm, and -20 + 10 * 20 = 180 is the lower edge.
    EXPECT_DOUBLE_EQ(l.gridLeft, -20.0);
    EXPECT_DOUBLE_EQ(l.gridRight, 320.0);
    EXPECT_DOUBLE_EQ(l.gridBottom, 180.0);
    EXPECT_GE(l.qrLeft, l.gridRight + 5.0); // beside the grid, not over it
    EXPECT_LE(l.qrLeft + l.qrSide, l.right);

    const BoardFace face = renderBoardFace(b, 5.0, "NLCB1;C17;R10;P20.000;SX1.000000;SY1.000000\nAB01CDEFGHIJKLMN");
    ASSERT_FALSE(face.pixels.empty());
    EXPECT_EQ(face.pixels.size(), size_t(face.width) * size_t(face.height));
    EXPECT_NEAR(face.width, (l.right - l.left) * 5.0, 1.0);
    EXPECT_DOUBLE_EQ(face.originX, l.left);
    // The Mat borrows the face's bytes without a copy, so face must outlive img. The const_cast
    // only satisfies the constructor; the image is read, not written.
    const cv::Mat img(face.height, face.width, CV_8UC1, const_cast<std::uint8_t*>(face.pixels.data()));
    auto at = [&](double x, double y) {
        return img.at<uchar>(int((y - face.originY) * 5.0), int((x - face.originX) * 5.0));
    };
    EXPECT_EQ(at(-10.0, -10.0), 0);   // top left square black
    EXPECT_EQ(at(1.0, -19.0), 255);   // its right neighbour white outside the marker
    EXPECT_EQ(at(-25.0, 50.0), 255);  // border
    EXPECT_EQ(at(l.qrLeft + 1.0, l.qrTop + 1.0), 255); // QR quiet zone

    // Seen straight on, the detector finds every point where the face puts it.
    const BoardDetector detector(b);
    BoardDetection det;
    ASSERT_TRUE(detector.detect(img, det));
    ASSERT_EQ(det.ids.size(), 144u);
    const auto pts = nominalBoardPoints(b);
    double worst = 0.0;
    for (size_t i = 0; i < det.ids.size(); ++i) {
        const auto& p = pts[size_t(det.ids[i])];
        // The -0.5 turns edge-based into centre-based pixel coordinates: a point 10 mm from the
        // left edge of the face lies between columns 49 and 50, which is 49.5 when pixel centres
        // are whole numbers.
        const cv::Point2d want((std::get<0>(p) - face.originX) * 5.0 - 0.5, (std::get<1>(p) - face.originY) * 5.0 - 0.5);
        worst = std::max(worst, cv::norm(cv::Point2d(det.corners[i]) - want));
    }
    EXPECT_LT(worst, 0.05);

    // Without a text no code; refusals give an empty face.
    const BoardFace plain = renderBoardFace(b, 2.0, "");
    const cv::Mat plainImg(plain.height, plain.width, CV_8UC1, const_cast<std::uint8_t*>(plain.pixels.data()));
    const cv::Rect qrRect(int((l.qrLeft - plain.originX) * 2.0), int((l.qrTop - plain.originY) * 2.0),
                          int(l.qrSide * 2.0), int(l.qrSide * 2.0));
    // The comparison marks each pixel that is not fully white, so a count of 0 means the whole
    // field of the code is blank.
    EXPECT_EQ(cv::countNonZero(plainImg(qrRect) < 255), 0);
    EXPECT_TRUE(renderBoardFace(b, 0.0, "").pixels.empty());
    EXPECT_TRUE(renderBoardFace(b, 80.0, "").pixels.empty());
    BoardDescription bad;
    // A 30 mm marker does not fit into a 20 mm square.
    bad.markerLength = 30.0;
    EXPECT_TRUE(renderBoardFace(bad, 2.0, "").pixels.empty());
}
