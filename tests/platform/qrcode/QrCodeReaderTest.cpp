// The QR reader on the simulated calibration board: its printed face and
// the colour camera's view of it, read back to the text printed on it.
#include "QrCodeReader.h"

#include "CalibBoardRender.h"
#include "CalibRig.h"
#include "CalibrationBoard.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage faceImage(const KX::Calibration::BoardFace& face)
{
    const QImage grey(face.pixels.data(), face.width, face.height, face.width, QImage::Format_Grayscale8);
    return grey.copy();
}

// The board 300 mm in front of the raw left camera of the 800 x 600
// type-16 scanner, face on, its QR code on the camera's axis, as the colour
// camera sees it.
QImage colourViewOfQrCode(const sim::CalibRenderer& renderer)
{
    const auto layout = KX::Calibration::boardFaceLayout(renderer.board().description);
    const DIZ::Vector3 qrCentre =
        renderer.board().printed({layout.qrLeft + layout.qrSide / 2, layout.qrTop + layout.qrSide / 2, 0.0});
    const DIZ::Matrix4x4 boardToLeft = DIZ::Matrix4x4::Translation(DIZ::Vector3(0.0, 0.0, 300.0) - qrCentre);
    sim::ColourImage image;
    renderer.renderBoard(sim::CalibCamera::Colour, boardToLeft, {}, 7, image);
    const QImage view(image.data.data(), image.width, image.height, image.width * 3, QImage::Format_RGB888);
    return view.copy();
}

} // namespace

TEST(QrCodeReader, ReadsTheSimulatedBoardsTextFromItsFaceAndFromTheColourCamera)
{
    const KX::Calibration::BoardDescription description;
    const std::string expected = sim::simBoardQrText(description);
    ASSERT_NE(expected.find('\n'), std::string::npos);
    const QrCodeReader reader;

    // The whole printed face, grid and markers included, grey and as RGB.
    const QImage face = faceImage(sim::makeSimBoard(description, 8.0)->face);
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(reader.decode(face).toStdString(), expected);
    EXPECT_EQ(reader.decode(face.convertToFormat(QImage::Format_RGB888)).toStdString(), expected);

    // Through the colour camera (lens distortion, blur, noise, vignetting).
    const sim::CalibScanner scanner = sim::scaleCalibScanner(sim::makeType16Scanner(), 800, 600);
    const sim::CalibRenderer renderer(scanner.rig, sim::makeSimBoard(description));
    const QImage colour = colourViewOfQrCode(renderer);
    ASSERT_EQ(colour.size(), QSize(800, 600));
    EXPECT_EQ(reader.decode(colour).toStdString(), expected);
}

TEST(QrCodeReader, EmptyWhenThereIsNoCode)
{
    const QrCodeReader reader;
    EXPECT_TRUE(reader.decode(QImage()).isEmpty());

    QImage blank(320, 240, QImage::Format_RGB888);
    blank.fill(Qt::white);
    EXPECT_TRUE(reader.decode(blank).isEmpty());

    // The board's grid and markers without its QR code.
    const QImage grid = faceImage(KX::Calibration::renderBoardFace({}, 4.0, std::string()));
    ASSERT_FALSE(grid.isNull());
    EXPECT_TRUE(reader.decode(grid).isEmpty());
}
