// Picture conversion of depth-side and colour frames, and the refusal of
// frames whose sizes do not match their bytes.
#include "FakeFrameData.h"
#include "IFrameData.h"
#include "ScanFrameHandler.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Frames hold exactly getDataSize() bytes, so a read past the data trips
// the address sanitizer.
std::shared_ptr<nl::IFrameData> makeFrame(std::int32_t format, int width, int height,
                                          const std::vector<std::uint8_t>& bytes, bool nullData = false)
{
    auto frame = std::make_shared<nltest::FakeFrameData>(format, width, height, bytes);
    frame->nullData = nullData;
    return frame;
}

// A depth frame of the given image size: depth map (preview size) filled
// with depthValue, then `planes` infrared images of constant values.
std::vector<std::uint8_t> depthBytes(int depthW, int depthH, int w, int h, std::uint16_t depthValue,
                                     const std::vector<std::uint8_t>& planeValues)
{
    // One plane is one byte per image pixel. The depth area always reserves two planes, even for a
    // smaller map: with 8 x 6 images it takes 96 bytes and the infrared images start at 96, 144,
    // 192 and 240. A map with more cells than the image has pixels would overrun that area.
    const std::size_t plane = std::size_t(w) * std::size_t(h);
    std::vector<std::uint8_t> bytes(2 * plane + planeValues.size() * plane);
    // Only the cells of the map are filled; a 4 x 3 map uses the first 24 of 96 reserved bytes and
    // the rest stay zero.
    for (std::size_t i = 0; i < std::size_t(depthW) * std::size_t(depthH); ++i)
        std::memcpy(bytes.data() + 2 * i, &depthValue, 2);
    for (std::size_t p = 0; p < planeValues.size(); ++p)
        std::memset(bytes.data() + (2 + p) * plane, planeValues[p], plane);
    return bytes;
}

// Frame sizes and scan mode are static in ScanFrameHandler, so they outlive the handler member and
// would leak from one test into the next. SetUp therefore puts small known sizes in place and
// remembers the mode; TearDown sets 800 x 600 for both sizes and restores the remembered mode.
class ScanFrameHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With 8 x 6 for both sizes, a depth cell matches one pixel and an image is 48 bytes,
        // which the offsets in the tests rely on.
        setSizes(8, 6, 8, 6);
        m_scanMode = ScanFrameHandler::scanMode();
    }
    void TearDown() override
    {
        setSizes(800, 600, 800, 600);
        ScanFrameHandler::setScanMode(m_scanMode);
    }

    int m_scanMode = 1;

    static void setSizes(int pw, int ph, int fw, int fh)
    {
        ScanFrameHandler::setPreviewFrameSize(pw, ph);
        ScanFrameHandler::setFullFrameSize(fw, fh);
    }

    static QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

    ScanFrameHandler handler;
};

TEST_F(ScanFrameHandlerTest, RefusesFramesThatDoNotMatchTheirBytes)
{
    // A depth frame needs four planes, 2 for the map and 1 for each image, so 4 * 48 = 192 bytes;
    // a point frame needs two, 96 bytes. The short cases sit one byte below such a limit. The
    // wrong-size cases carry 384 bytes, so they are refused for their dimensions and not for lack
    // of data.
    const int plane = 8 * 6;
    struct Case
    {
        const char* what;
        std::shared_ptr<nl::IFrameData> frame;
        bool secondPair;
        bool left;
    };
    const Case cases[] = {
        {"null frame", nullptr, false, true},
        {"no data", makeFrame(0, 8, 6, std::vector<std::uint8_t>(4 * plane), true), false, true},
        {"width differs from the preview size", makeFrame(0, 9, 6, std::vector<std::uint8_t>(8 * plane)), false, true},
        {"height differs from the preview size", makeFrame(0, 8, 5, std::vector<std::uint8_t>(8 * plane)), false, true},
        {"infrared format", makeFrame(1, 8, 6, std::vector<std::uint8_t>(4 * plane)), false, true},
        {"colour format", makeFrame(6, 8, 6, std::vector<std::uint8_t>(4 * plane)), false, true},
        {"unknown format", makeFrame(8, 8, 6, std::vector<std::uint8_t>(4 * plane)), false, true},
        {"depth, left image one byte short", makeFrame(0, 8, 6, std::vector<std::uint8_t>(3 * plane - 1)), false, true},
        {"depth, right image one byte short", makeFrame(0, 8, 6, std::vector<std::uint8_t>(4 * plane - 1)), false, false},
        // The first pair must be whole, also when the image shown is.
        {"depth, right image missing", makeFrame(0, 8, 6, std::vector<std::uint8_t>(3 * plane)), false, true},
        {"triggered, right image short", makeFrame(7, 8, 6, std::vector<std::uint8_t>(4 * plane - 1)), true,
         false},
        {"points, right image missing", makeFrame(3, 8, 6, std::vector<std::uint8_t>(plane)), false, true},
        {"points, left image short", makeFrame(3, 8, 6, std::vector<std::uint8_t>(plane - 1)), false, true},
        {"points, right image short", makeFrame(2, 8, 6, std::vector<std::uint8_t>(2 * plane - 1)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 1 x 1 picture and the ratios of -1 are markers: a refused frame must leave all three
        // outputs as the caller passed them.
        QImage out(1, 1, QImage::Format_RGB888);
        float over = -1.0f;
        float under = -1.0f;
        EXPECT_FALSE(handler.frameToImage(c.frame, 1.0f, c.secondPair, 1.0f, out, over, under, c.left));
        EXPECT_EQ(out.size(), QSize(1, 1));
        EXPECT_EQ(over, -1.0f);
        EXPECT_EQ(under, -1.0f);
    }
}

TEST_F(ScanFrameHandlerTest, RefusesADepthMapLargerThanTheFrame)
{
    // Pictures of 4 x 3 but a depth map of 8 x 6: the map alone needs 96
    // bytes, the images only 4 x 12.
    setSizes(8, 6, 4, 3);
    QImage out;
    float over = 0;
    float under = 0;
    // The frame's 8 x 6 matches the preview size, and 95 bytes would cover four planes of 12. Only
    // the map's own need of 8 * 6 * 2 = 96 bytes can refuse it.
    EXPECT_FALSE(handler.frameToImage(makeFrame(0, 8, 6, std::vector<std::uint8_t>(95)), 1.0f, false, 1.0f, out,
                                      over, under, true));
    EXPECT_TRUE(out.isNull());
}

TEST_F(ScanFrameHandlerTest, PicksTheInfraredImageByFormatSideAndPair)
{
    // Planes after the depth map carry 60, 70, 80, 90 (depth formats); point
    // frames carry 60, 70 from offset 0.
    struct Case
    {
        std::int32_t format;
        bool secondPair;
        bool left;
        int grey;
    };
    // Only format 7 reaches the second pair: its left image is at (2 + 2) * 48 = 192 and carries
    // 80. Format 0 and the point format 4 are asked for the second pair too, and still give the
    // first.
    const Case cases[] = {
        {0, false, true, 60}, {0, false, false, 70}, {0, true, true, 60},  {7, false, true, 60},
        {7, true, true, 80},  {7, true, false, 90},  {2, false, true, 60}, {4, true, false, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " second " << c.secondPair << " left " << c.left);
        std::vector<std::uint8_t> bytes;
        if (c.format == 0 || c.format == 7) {
            bytes = depthBytes(8, 6, 8, 6, 500, {60, 70, 80, 90});
        } else {
            // Point frames have no depth map, so the left image starts at 0 and the right one at
            // 48.
            bytes.assign(2 * 48, 60);
            std::memset(bytes.data() + 48, 70, 48);
        }
        QImage out;
        float over = 0;
        float under = 0;
        ASSERT_TRUE(handler.frameToImage(makeFrame(c.format, 8, 6, bytes), 1.0f, c.secondPair, 1.0f, out, over,
                                         under, c.left));
        EXPECT_EQ(out.size(), QSize(8, 6));
        EXPECT_EQ(out.pixel(3, 2), rgb(c.grey, c.grey, c.grey));
    }
    // A triggered-format frame that brings the first pair alone shows it,
    // also when the second is asked for; one whose second pair is cut short
    // too.
    for (const std::size_t size : {4u * 48u, 6u * 48u - 1u}) {
        // 192 bytes hold the map and the first pair; 287 is one byte less than the 288 that both
        // pairs need. Either way the right image of the first pair, grey 70, is expected instead
        // of a refusal.
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes = depthBytes(8, 6, 8, 6, 500, {60, 70, 80, 90});
        bytes.resize(size);
        QImage out;
        float over = 0;
        float under = 0;
        ASSERT_TRUE(handler.frameToImage(makeFrame(7, 8, 6, bytes), 1.0f, true, 1.0f, out, over, under, false));
        EXPECT_EQ(out.pixel(3, 2), rgb(70, 70, 70));
    }
}

TEST_F(ScanFrameHandlerTest, GainMarksOverAndUnderExposedPixelsWithDepth)
{
    // Row 0 grey 130, row 1 grey 10, the rest 100; gain 2 makes them 255
    // (red, over), 20 (blue, under) and 200 (unchanged).
    std::vector<std::uint8_t> bytes = depthBytes(8, 6, 8, 6, 500, {100, 0});
    // The left image starts at byte 96 and a row is 8 bytes long, so these two lines fill rows 0
    // and 1.
    std::memset(bytes.data() + 2 * 48, 130, 8);
    std::memset(bytes.data() + 2 * 48 + 8, 10, 8);
    QImage out;
    float over = -1;
    float under = -1;
    ASSERT_TRUE(handler.frameToImage(makeFrame(0, 8, 6, bytes), 2.0f, false, 1.0f, out, over, under, true));
    EXPECT_EQ(out.pixel(5, 0), rgb(255, 0, 0));
    EXPECT_EQ(out.pixel(5, 1), rgb(0, 0, 255));
    EXPECT_EQ(out.pixel(5, 3), rgb(200, 200, 200));
    // One row of 8 pixels out of 48 is marked each way, and the ratio is a fraction of 1, not a
    // percentage.
    EXPECT_FLOAT_EQ(over, 8.0f / 48.0f);
    EXPECT_FLOAT_EQ(under, 8.0f / 48.0f);

    // Without any depth nothing is marked: a brightened grey picture.
    ASSERT_TRUE(handler.frameToImage(makeFrame(0, 8, 6, depthBytes(8, 6, 8, 6, 0, {130, 0})), 2.0f, false, 1.0f,
                                     out, over, under, true));
    // 130 * 2 = 260 is capped at 255 and stays grey. The ratios still held 8 / 48 from the call
    // before, so the zeros show that they are written even when nothing is marked.
    EXPECT_EQ(out.pixel(5, 0), rgb(255, 255, 255));
    EXPECT_EQ(over, 0.0f);
    EXPECT_EQ(under, 0.0f);
}

TEST_F(ScanFrameHandlerTest, MarksOnlyWhereDepthIsNearAtTheMapsCoarserScale)
{
    // Depth map 4 x 3 for pictures of 8 x 6: one map cell covers 2 x 2
    // pixels. Cell (0, 0) has no depth: pixels 0..1 lack depth, and one
    // pixel around them counts as lacking it too.
    setSizes(4, 3, 8, 6);
    std::vector<std::uint8_t> bytes = depthBytes(4, 3, 8, 6, 500, {255, 0});
    // Clears both bytes of the map's first cell, which makes its depth 0.
    bytes[0] = bytes[1] = 0;
    QImage out;
    float over = 0;
    float under = 0;
    // The frame is given the size of the depth map, 4 x 3, because frames are checked against the
    // preview size; the picture still comes out at 8 x 6.
    ASSERT_TRUE(handler.frameToImage(makeFrame(0, 4, 3, bytes), 1.0f, false, 1.0f, out, over, under, true));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The cell covers columns and rows 0 to 1, and the one-pixel margin extends that to 2.
            // These 3 x 3 = 9 pixels stay white, which leaves 39 of 48 marked.
            const bool noDepth = x <= 2 && y <= 2;
            EXPECT_EQ(out.pixel(x, y), noDepth ? rgb(255, 255, 255) : rgb(255, 0, 0));
        }
    }
    EXPECT_FLOAT_EQ(over, (48.0f - 9.0f) / 48.0f);
}

TEST_F(ScanFrameHandlerTest, CountsOnlyThePartAZoomedViewShows)
{
    // 40 x 20 at zoom 2: columns 10..29, rows 5..14 are shown (200 pixels).
    setSizes(40, 20, 40, 20);
    std::vector<std::uint8_t> bytes = depthBytes(40, 20, 40, 20, 500, {100, 0});
    // The 40 x 20 map takes 1600 bytes, so pixel (x, y) of the left image is at y * 40 + x from
    // here.
    std::uint8_t* left = bytes.data() + 2 * 800;
    left[5 * 40 + 10] = 255;   // first shown pixel
    left[14 * 40 + 29] = 255;  // last shown pixel
    left[4 * 40 + 10] = 255;   // row above: drawn, not counted
    left[5 * 40 + 30] = 0;     // column after: drawn, not counted
    QImage out;
    float over = 0;
    float under = 0;
    ASSERT_TRUE(handler.frameToImage(makeFrame(0, 40, 20, bytes), 1.0f, false, 2.0f, out, over, under, true));
    EXPECT_EQ(out.pixel(10, 4), rgb(255, 0, 0));
    EXPECT_EQ(out.pixel(30, 5), rgb(0, 0, 255));
    // Both ratios divide by the 200 shown pixels, not by all 800. If the row above were counted,
    // this would be 3 / 200, and the dark pixel in column 30 would make the other ratio 1 / 200.
    EXPECT_FLOAT_EQ(over, 2.0f / 200.0f);
    EXPECT_FLOAT_EQ(under, 0.0f);
}

TEST_F(ScanFrameHandlerTest, PointFramesShowBrightPixelsRedWithoutGainOrRatios)
{
    std::vector<std::uint8_t> bytes(2 * 48, 150);  // left and right image
    // The two values sit on either side of the limit: 201 turns red, 200 stays grey. The gain of 3
    // would push 150 to the maximum, so an unchanged 150 shows that it is not applied.
    bytes[0] = 201;
    bytes[1] = 200;
    QImage out;
    float over = -1;
    float under = -1;
    ASSERT_TRUE(handler.frameToImage(makeFrame(3, 8, 6, bytes), 3.0f, false, 1.0f, out, over, under, true));
    EXPECT_EQ(out.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), rgb(200, 200, 200));
    EXPECT_EQ(out.pixel(2, 0), rgb(150, 150, 150));
    // Point frames leave both ratios untouched, so a caller keeps whatever it passed in.
    EXPECT_EQ(over, -1.0f);
    EXPECT_EQ(under, -1.0f);
}

TEST_F(ScanFrameHandlerTest, RawColourFramesAreCopiedAndCropped)
{
    // Each pixel encodes its place: red x low byte, green y, blue x high byte.
    const int w = 1000;
    const int h = 500;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels are three bytes each and rows follow one another without padding, so a row
            // here is 3000 bytes.
            std::uint8_t* p = bytes.data() + (std::size_t(y) * w + x) * 3;
            p[0] = std::uint8_t(x & 0xff);
            p[1] = std::uint8_t(y & 0xff);
            p[2] = std::uint8_t(x >> 8);
        }
    }
    const auto frame = makeFrame(6, w, h, bytes);
    QImage out;
    ASSERT_TRUE(handler.rgbFrameToImage(frame, out, false));
    EXPECT_EQ(out.size(), QSize(w, h));
    // Column 999 is 3 * 256 + 231, which is why x needs two channels: a picture whose rows were
    // shifted or cut would show other values here.
    EXPECT_EQ(out.pixel(999, 499), rgb(999 & 0xff, 499 & 0xff, 999 >> 8));

    // The crop keeps columns from 32 to 90 percent and rows from 21 to 76 percent. For 1000 x 500
    // that is columns 320 to 899 and rows 105 to 379, so 580 x 275 pixels.
    ASSERT_TRUE(handler.rgbFrameToImage(frame, out, true));
    EXPECT_EQ(out.size(), QSize(580, 275));
    EXPECT_EQ(out.pixel(0, 0), rgb(320 & 0xff, 105, 320 >> 8));
    EXPECT_EQ(out.pixel(579, 274), rgb(899 & 0xff, 379 & 0xff, 899 >> 8));
}

TEST_F(ScanFrameHandlerTest, CompressedColourFramesAreDecoded)
{
    QImage source(40, 20, QImage::Format_RGB888);
    source.fill(QColor(30, 160, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPEG", 95));

    // The frame's width and height play no part for a compressed frame.
    const auto frame = makeFrame(5, 0, 0, std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    // A QPixmap is passed here and a QImage in the raw test, so both kinds of output are covered.
    QPixmap out;
    ASSERT_TRUE(handler.rgbFrameToImage(frame, out, false));
    ASSERT_EQ(out.size(), QSize(40, 20));
    const QColor c = out.toImage().pixelColor(20, 10);
    // JPEG is lossy, so the colour is compared with a small tolerance instead of exactly.
    EXPECT_NEAR(c.red(), 30, 4);
    EXPECT_NEAR(c.green(), 160, 4);
    EXPECT_NEAR(c.blue(), 90, 4);

    ASSERT_TRUE(handler.rgbFrameToImage(frame, out, true));
    // Each edge is rounded down on its own before subtracting: 36 - 12 = 24 columns and 15 - 4 =
    // 11 rows. Taking 58 percent of 40 at once would give 23 columns.
    EXPECT_EQ(out.size(), QSize(40 * 90 / 100 - 40 * 32 / 100, 20 * 76 / 100 - 20 * 21 / 100));
}

TEST_F(ScanFrameHandlerTest, BadColourFramesGiveANullPicture)
{
    QByteArray garbage("\xff\xd8 not really a picture", 24);
    struct Case
    {
        const char* what;
        std::shared_ptr<nl::IFrameData> frame;
    };
    // A raw 2 x 2 picture needs 2 * 2 * 3 = 12 bytes. The cases with no data and with a negative
    // width have that many, so the byte count alone is not what refuses them.
    const Case cases[] = {
        {"null frame", nullptr},
        {"no data", makeFrame(6, 2, 2, std::vector<std::uint8_t>(12), true)},
        {"raw one byte short", makeFrame(6, 2, 2, std::vector<std::uint8_t>(11))},
        {"raw with a negative width", makeFrame(6, -2, 2, std::vector<std::uint8_t>(12))},
        {"compressed that does not decode", makeFrame(5, 2, 2, std::vector<std::uint8_t>(garbage.begin(), garbage.end()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output starts as a real picture to show that a refused colour frame clears it,
        // whereas frameToImage leaves its output alone.
        QImage out(4, 4, QImage::Format_RGB888);
        EXPECT_FALSE(handler.rgbFrameToImage(c.frame, out, true));
        EXPECT_TRUE(out.isNull());
    }
}

TEST_F(ScanFrameHandlerTest, FrameSizesAreProcessWideAndRefuseNonPositiveValues)
{
    ScanFrameHandler::setPreviewFrameSize(320, 200);
    ScanFrameHandler::setFullFrameSize(640, 400);
    // One bad value rejects the whole pair: after the call with (640, -1) the full size is still
    // 640 x 400.
    ScanFrameHandler::setPreviewFrameSize(0, 200);
    ScanFrameHandler::setFullFrameSize(640, -1);
    int w = 0;
    int h = 0;
    // Read through a new temporary handler, so the value cannot come from the state of one
    // instance.
    ScanFrameHandler().getPreviewFrameSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(320, 200));
    ScanFrameHandler::getFullFrameSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(640, 400));
}

TEST_F(ScanFrameHandlerTest, FrameSizesFollowAccuracyDeviceTypeAndScanMode)
{
    struct Case
    {
        int accuracy;
        int deviceType;
        int extra;
        int scanMode;
        QSize depth;
        QSize image;
    };
    const QSize unchanged(8, 6);
    // The scan mode matters for type 0x200000, which falls from 1600 x 1200 to 800 x 600 in mode
    // 0. The extra value matters for type 0x80000 at accuracy 0, where 1 lowers the image from 640
    // x 400 to 320 x 200. Accuracies 3 and -1 set nothing.
    const Case cases[] = {
        {1, 0xC0000, 0, 1, {800, 600}, {800, 600}},
        {1, 0xF0000, 0, 0, {800, 600}, {800, 600}},
        {1, 0x200000, 0, 1, {1600, 1200}, {1600, 1200}},
        {1, 0x200000, 0, 4, {1600, 1200}, {1600, 1200}},
        {1, 0x200000, 0, 0, {800, 600}, {800, 600}},
        {1, 0x10000, 0, 1, {640, 400}, {640, 400}},
        {1, 0xC0001, 0, 1, {640, 400}, {640, 400}},  // a sub-type is not a wide type
        {0, 0xD0000, 1, 1, {400, 300}, {800, 600}},
        {0, 0x10000, 1, 1, {320, 200}, {320, 200}},
        {0, 0x80000, 1, 1, {320, 200}, {320, 200}},
        {0, 0x80000, 0, 1, {320, 200}, {640, 400}},
        {0, 0x200000, 1, 1, {320, 200}, {640, 400}},
        {2, 0xE0000, 1, 1, {400, 300}, {800, 600}},
        {2, 0x10000, 1, 1, {320, 200}, {640, 400}},
        {3, 0xC0000, 0, 1, unchanged, unchanged},
        {-1, 0x200000, 0, 1, unchanged, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "accuracy " << c.accuracy << " type " << std::hex << c.deviceType
                                        << std::dec << " extra " << c.extra << " mode " << c.scanMode);
        // Reset before each row, because an accuracy that is not handled keeps the sizes in force;
        // without this the last rows would see those of the row before.
        setSizes(8, 6, 8, 6);
        // setFrameSizes takes no mode argument, so the mode has to be in place before it is
        // called.
        ScanFrameHandler::setScanMode(c.scanMode);
        ScanFrameHandler::setFrameSizes(c.accuracy, c.deviceType, c.extra);
        const ScanFrameHandler::FrameSizes sizes = ScanFrameHandler::frameSizes();
        EXPECT_EQ(QSize(sizes.depthWidth, sizes.depthHeight), c.depth);
        EXPECT_EQ(QSize(sizes.imageWidth, sizes.imageHeight), c.image);
    }
}

TEST_F(ScanFrameHandlerTest, SizesAreReadAsOnePairWhileTheyChange)
{
    // Accuracy 0 and 1 of a wide scanner: (400 x 300, 800 x 600) and
    // (800 x 600, 800 x 600); a reader must never see a mix.
    std::atomic<bool> stop{false};
    // The writer flips between accuracy 0 and 1 until told to stop. It uses stop by reference, so
    // it has to be joined before this function returns.
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
            ScanFrameHandler::setFrameSizes(i % 2, 0xC0000, 0);
    });
    // Mixed pairs are counted and checked after the join; a fatal assertion inside the loop would
    // leave with the thread still running and end the process.
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        const ScanFrameHandler::FrameSizes s = ScanFrameHandler::frameSizes();
        const bool low = s.depthWidth == 400 && s.depthHeight == 300;
        const bool high = s.depthWidth == 800 && s.depthHeight == 600;
        // The reader can be faster than the writer's first call and then still sees the 8 x 6 from
        // SetUp, which is no mixture.
        const bool firstRead = s.depthWidth == 8;
        if (!(firstRead || ((low || high) && s.imageWidth == 800 && s.imageHeight == 600)))
            ++mixed;
    }
    // Must come before join(), which would otherwise wait forever on the writer's loop.
    stop.store(true);
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(ScanFrameHandlerTest, InfraredDumpGoesToItsFolderOnlyWhileSwitchedOn)
{
    nltest::TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/logs/debug");
    std::atomic<bool> on{false};
    // The switch is a function that reads the flag, so the test can turn the copy on and off
    // without setting it up again.
    handler.setInfraredDump([&] { return on.load(); }, folder);
    const QString workingBefore = QDir::currentPath();
    // A file of that name may already be there from elsewhere; the last check compares with this
    // value instead of demanding that none exists.
    const bool leftInWorkingFolder = QFileInfo::exists(QStringLiteral("L_IR.bmp"));

    struct Case
    {
        const char* what;
        std::int32_t format;
        bool secondPair;
        int shownGrey;
        int leftGrey;
        int rightGrey;
    };
    // Depth planes 60, 70, 80, 90; point planes 60, 70. While the copy is on
    // the first pair is shown and copied.
    const Case cases[] = {
        {"depth", 0, false, 60, 60, 70},
        {"second pair asked", 7, true, 60, 60, 70},
        {"points", 3, false, 60, 60, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the files of the previous case, so that the check with the switch off is
        // meaningful. It also means the handler has to create the folder itself.
        QDir(folder).removeRecursively();
        std::vector<std::uint8_t> bytes;
        if (c.format == 3) {
            bytes.assign(2 * 48, 60);
            std::memset(bytes.data() + 48, 70, 48);
        } else {
            bytes = depthBytes(8, 6, 8, 6, 500, {60, 70, 80, 90});
        }
        QImage out;
        float over = 0;
        float under = 0;

        on = false;
        ASSERT_TRUE(handler.frameToImage(makeFrame(c.format, 8, 6, bytes), 1.0f, c.secondPair, 1.0f, out, over,
                                         under, true));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/L_IR.bmp")));

        on = true;
        ASSERT_TRUE(handler.frameToImage(makeFrame(c.format, 8, 6, bytes), 1.0f, c.secondPair, 1.0f, out, over,
                                         under, true));
        // For the format 7 row the second pair, with a left grey of 80, was asked for; 60 shows
        // that switching the copy on overrides that request.
        EXPECT_EQ(qRed(out.pixel(3, 2)), c.shownGrey);
        const QImage left(folder + QStringLiteral("/L_IR.bmp"));
        const QImage right(folder + QStringLiteral("/R_IR.bmp"));
        // A missing or unreadable file loads as a null image of size 0 x 0, so this also checks
        // that the file was written, before its pixels are read.
        ASSERT_EQ(left.size(), QSize(8, 6));
        ASSERT_EQ(right.size(), QSize(8, 6));
        EXPECT_EQ(qGray(left.pixel(3, 2)), c.leftGrey);
        EXPECT_EQ(qGray(right.pixel(3, 2)), c.rightGrey);
    }
    // Nothing lands in the working folder.
    EXPECT_EQ(QDir::currentPath(), workingBefore);
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("L_IR.bmp")), leftInWorkingFolder);
}

} // namespace
