#include "StabilizerTracking.h"
#include "StabilizerTrackingScan.h"

#include <gtest/gtest.h>

#include <QVector>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::int16_t kInRange = 500;  // near 100 < 500 x 1.0 < far 1000

// A depth image with nothing in range, and painters for blocks in range.
struct DepthImage
{
    int width;
    int height;
    std::vector<std::int16_t> values;

    DepthImage(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0) {}

    // Columns [c0, c1] of rows [r0, r1], both ends included.
    void block(int c0, int c1, int r0, int r1, std::int16_t value = kInRange)
    {
        for (int y = r0; y <= r1; ++y) {
            for (int x = c0; x <= c1; ++x) {
                values[static_cast<std::size_t>(y) * width + x] = value;
            }
        }
    }

    StabilizerTrackingResult track(int rotation, std::size_t size = SIZE_MAX) const
    {
        StabilizerDepthFrame frame;
        frame.samples = values.data();
        frame.sampleCount = size == SIZE_MAX ? values.size() : size;
        frame.width = width;
        frame.height = height;
        frame.rotation = rotation;
        frame.nearLimit = 100.0f;
        frame.farLimit = 1000.0f;
        frame.scale = 1.0f;
        return stabilizerTrackingStep(frame);
    }
};

// Every painter below puts at least 16000 pixels in range unless it says
// otherwise; an odd number of columns or rows keeps the centroid whole.
void columnsAround(DepthImage& image, int centre) { image.block(centre - 20, centre + 20, 0, image.height - 1); }
void rowsAround(DepthImage& image, int centre) { image.block(0, image.width - 1, centre - 20, centre + 20); }

} // namespace

TEST(StabilizerTrackingTest, SpeedTable)
{
    const struct
    {
        const char* name;
        int width;
        int height;
        int rotation;
        std::function<void(DepthImage&)> paint;
        int speed;
    } cases[] = {
        // 640 x 400 at rotation 0: columns, size 640, dead zone 48, sign reversed.
        {"centred", 640, 400, 0, [](DepthImage& i) { columnsAround(i, 320); }, 0},
        {"60 right", 640, 400, 0, [](DepthImage& i) { columnsAround(i, 380); }, -43},
        {"60 left", 640, 400, 0, [](DepthImage& i) { columnsAround(i, 260); }, 43},
        {"dead zone edge 48", 640, 400, 0, [](DepthImage& i) { columnsAround(i, 368); }, 0},
        {"first beyond 49", 640, 400, 0, [](DepthImage& i) { columnsAround(i, 369); }, -39},
        {"15999 pixels", 640, 400, 0, [](DepthImage& i) { i.block(360, 399, 0, 399); i.values[360] = 0; }, 0},
        {"16000 pixels", 640, 400, 0, [](DepthImage& i) { i.block(360, 399, 0, 399); }, -42},
        {"320 wide, 3999 pixels", 320, 240, 0, [](DepthImage& i) { i.block(300, 319, 0, 199); i.values[300] = 0; }, 0},
        {"320 wide, 4000 pixels", 320, 240, 0, [](DepthImage& i) { i.block(300, 319, 0, 199); }, -96},
        {"empty", 512, 400, 0, [](DepthImage&) {}, 0},
        {"512 wide, one pixel", 512, 400, 0, [](DepthImage& i) { i.block(500, 500, 7, 7); }, -97},
        // An object at the very left edge is far from centred.
        {"512 wide, one pixel in column 0", 512, 400, 0, [](DepthImage& i) { i.block(0, 0, 7, 7); }, 100},
        // Quarter turns: rows, size 400, dead zone 30.
        {"90 down", 640, 400, 90, [](DepthImage& i) { rowsAround(i, 260); }, 54},
        {"90 up", 640, 400, 90, [](DepthImage& i) { rowsAround(i, 140); }, -54},
        {"90 dead zone edge 30", 640, 400, 90, [](DepthImage& i) { rowsAround(i, 230); }, 0},
        {"90 first beyond 31", 640, 400, 90, [](DepthImage& i) { rowsAround(i, 231); }, 39},
        {"90 ignores columns", 640, 400, 90, [](DepthImage& i) { columnsAround(i, 600); }, 0},
        {"270 down", 640, 400, 270, [](DepthImage& i) { rowsAround(i, 260); }, -54},
        {"450 as 90", 640, 400, 450, [](DepthImage& i) { rowsAround(i, 260); }, 54},
        {"-90 as 270", 640, 400, -90, [](DepthImage& i) { rowsAround(i, 260); }, -54},
        {"-270 rows, reversed", 640, 400, -270, [](DepthImage& i) { rowsAround(i, 260); }, -54},
        // Every rotation but 90 reverses the sign, a half turn as 0 does.
        {"180 right", 640, 400, 180, [](DepthImage& i) { columnsAround(i, 380); }, -43},
        {"-180 right", 640, 400, -180, [](DepthImage& i) { columnsAround(i, 380); }, -43},
        {"360 as 0", 640, 400, 360, [](DepthImage& i) { columnsAround(i, 380); }, -43},
        // A square image still follows the rotation, not its equal sides.
        {"square at 0 uses columns", 400, 400, 0, [](DepthImage& i) { columnsAround(i, 260); }, -54},
        {"square at 90 uses rows", 400, 400, 90, [](DepthImage& i) { columnsAround(i, 260); }, 0},
    };
    for (const auto& c : cases) {
        DepthImage image(c.width, c.height);
        c.paint(image);
        const StabilizerTrackingResult result = image.track(c.rotation);
        EXPECT_TRUE(result.usable) << c.name;
        EXPECT_EQ(result.speed, c.speed) << c.name << " (offset " << result.offset << ", count " << result.count
                                         << ")";
    }
}

TEST(StabilizerTrackingTest, CountsLimitsAndMinimum)
{
    // Both limits are strict, and the value is scaled before the comparison.
    DepthImage image(512, 2);
    image.block(0, 0, 0, 0, 100);   // at near
    image.block(1, 1, 0, 0, 1000);  // at far
    image.block(2, 2, 0, 0, 101);
    image.block(3, 3, 0, 0, 999);
    image.block(4, 4, 0, 0, -500);
    EXPECT_EQ(image.track(0).count, 2);
    EXPECT_EQ(image.track(0).sum, 5);

    DepthImage few(640, 400);
    few.block(0, 639, 0, 24);
    few.values[0] = 0;
    const StabilizerTrackingResult below = few.track(0);
    EXPECT_TRUE(below.tooFewPixels);
    EXPECT_EQ(below.count, 15999);

    // All in-range pixels in column 0: the centroid is 0, half an image left.
    DepthImage column0(512, 400);
    column0.block(0, 0, 0, 399);
    const StabilizerTrackingResult left = column0.track(0);
    EXPECT_EQ(left.sum, 0);
    EXPECT_EQ(left.offset, -256);
    EXPECT_EQ(left.speed, 100);
}

TEST(StabilizerTrackingTest, LargeImagesSumWithoutOverflow)
{
    // 4000 x 1000, right part in range: the column sum is about 4.9e9.
    DepthImage image(4000, 1000);
    image.block(2500, 3999, 0, 999);
    const StabilizerTrackingResult result = image.track(0);
    EXPECT_EQ(result.count, 1500000);
    EXPECT_EQ(result.sum, 1000LL * (2500LL + 3999LL) * 1500LL / 2);
    EXPECT_EQ(result.offset, 3249 - 2000);
    EXPECT_EQ(result.speed, -79);  // 100 x sqrt(2498 / 4000)
}

TEST(StabilizerTrackingTest, ImagesThatDoNotFitTheirSize)
{
    DepthImage image(640, 400);
    columnsAround(image, 380);
    EXPECT_FALSE(image.track(0, image.values.size() - 1).usable);
    EXPECT_FALSE(image.track(0, 0).usable);
    DepthImage none(0, 400);
    EXPECT_FALSE(none.track(0).usable);
    StabilizerDepthFrame nothing;
    nothing.width = 640;
    nothing.height = 400;
    EXPECT_FALSE(stabilizerTrackingStep(nothing).usable);
}

TEST(StabilizerTrackingTest, ScanSendsOneCommandPerFrameOnlyWhileTrackingAStabilizer)
{
    DepthImage picture(640, 400);
    columnsAround(picture, 380);
    QVector<short> latest;
    std::vector<int> sent;
    StabilizerTrackingScan tracking([&latest] { return latest; }, [&sent](int speed) { sent.push_back(speed); });
    auto frame = [&tracking] { tracking.slotDepthImageChange(640, 400, 0, 100.0f, 1000.0f, 1.0f); };
    latest = QVector<short>(picture.values.begin(), picture.values.end());

    frame();  // neither connected nor switched on
    tracking.setTrackingEnabled(true);
    frame();  // not connected
    tracking.slotPartDevConnect("table", "AA:BB", 0, true);
    frame();  // a turntable is no stabiliser
    EXPECT_TRUE(sent.empty());

    tracking.slotPartDevConnect("stab", "CC:DD", 1, false);  // a failed attempt counts
    frame();
    frame();
    EXPECT_EQ(sent, (std::vector<int>{-43, -43}));

    latest.clear();  // no depth frame yet: nothing sent
    frame();
    latest = QVector<short>(640 * 399, 0);  // smaller than announced
    frame();
    EXPECT_EQ(sent.size(), 2u);

    latest = QVector<short>(640 * 400, 0);  // nothing in range: stop
    frame();
    EXPECT_EQ(sent.back(), 0);

    tracking.slotPartDevDisconnect("table", "AA:BB", 0);
    frame();
    EXPECT_EQ(sent.size(), 4u);
    tracking.slotPartDevDisconnect("stab", "CC:DD", 1);
    frame();
    tracking.slotPartDevConnect("stab", "CC:DD", 1, true);
    tracking.setTrackingEnabled(false);
    frame();
    EXPECT_EQ(sent.size(), 4u);

    tracking.move(17);
    EXPECT_EQ(sent.back(), 17);
}
