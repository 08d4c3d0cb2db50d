// The arithmetic of the calibration widgets: markers over letterboxed
// pictures, the dot grid, wrapping, the light band and frame pacing.

#include "CalibWidgetRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace calibwidgets;

namespace {

// Every character 10 pixels wide: wrapping results are exact.
int tenEach(const QString& s)
{
    return 10 * s.size();
}

} // namespace

TEST(CalibWidgetRules, TargetRectOverLetterboxedPicture)
{
    struct Case
    {
        const char* name;
        QRect image;
        QSize source, displayed, widget;
        QRect expected;
    };
    const Case cases[] = {
        // 1920x1080 in 800x800: 800x450 shown, bands of 175 above and below.
        {"wide picture, bands above and below", {960, 540, 192, 108}, {1920, 1080}, {800, 450}, {800, 800},
         {400, 175 + 225, 80, 45}},
        // 1080x1920 in 800x800: 450x800 shown, bands of 175 left and right.
        {"tall picture, bands left and right", {0, 0, 540, 960}, {1080, 1920}, {450, 800}, {800, 800},
         {175, 0, 225, 400}},
        {"exact fit", {10, 20, 30, 40}, {100, 100}, {100, 100}, {100, 100}, {10, 20, 30, 40}},
        // Before the first picture: sizes invalid, the rectangle passes through.
        {"no picture yet", {10, 20, 30, 40}, {-1, -1}, {-1, -1}, {200, 100}, {10 + 100, 20 + 50, 30, 40}},
        {"empty source does not divide by zero", {10, 20, 30, 40}, {0, 0}, {0, 0}, {100, 100}, {60, 70, 30, 40}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageRectToWidget(c.image, c.source, c.displayed, c.widget), c.expected) << c.name;
    }
}

TEST(CalibWidgetRules, DetectionSquareOverLetterboxedPicture)
{
    struct Case
    {
        const char* name;
        std::vector<QPoint> points;
        int padW, padH;
        QSize source, displayed, widget;
        QRect expected;
    };
    const Case cases[] = {
        // Box 200x100 around (500, 300): a square of side 200, halved by the scale.
        {"several points, wide picture", {{400, 250}, {600, 350}, {500, 300}}, 0, 0, {1920, 1080}, {960, 540},
         {960, 740}, {200, 100 + 100, 100, 100}},
        // One point: the box is the pads (integer halves), side max(2*(21/2), 2*(9/2)) = 20.
        {"one point uses the pads", {{100, 100}}, 21, 9, {1000, 1000}, {500, 500}, {700, 500}, {100 + 45, 45, 10, 10}},
        {"no points", {}, 10, 10, {100, 100}, {100, 100}, {100, 100}, QRect()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectionRectToWidget(c.points, c.padW, c.padH, c.source, c.displayed, c.widget), c.expected)
            << c.name;
    }
}

TEST(CalibWidgetRules, DotGridPositions)
{
    struct Case
    {
        const char* name;
        std::vector<QPoint> points;
        QSize widget;
        int rows, columns;
        std::vector<QPoint> centres;
    };
    const Case cases[] = {
        // 3 columns x 2 rows in 80x60: r = min(80/8, 60/6) = 10; steps 30 and 40.
        {"offset grid is normalised", {{5, 7}, {7, 8}, {6, 7}}, {80, 60}, 2, 3, {{10, 10}, {70, 50}, {40, 10}}},
        // One row: the dots centre vertically instead of dividing by rows - 1.
        {"one row", {{0, 3}, {1, 3}, {2, 3}}, {80, 60}, 1, 3, {{10, 30}, {40, 30}, {70, 30}}},
        {"one column", {{4, 0}, {4, 1}}, {60, 80}, 2, 1, {{30, 13}, {30, 67}}},
        {"one dot", {{9, 9}}, {40, 40}, 1, 1, {{20, 20}}},
        {"empty", {}, {40, 40}, -99999, -99999, {}},
    };
    for (const Case& c : cases) {
        const DotGrid grid = normaliseGrid(c.points);
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        EXPECT_EQ(dotCentres(grid, c.widget), c.centres) << c.name;
    }
    EXPECT_EQ(dotRadius({80, 60}, 2, 3), 10);
}

TEST(CalibWidgetRules, Wrapping)
{
    struct Case
    {
        const char* name;
        QString text;
        int avail;
        bool words;
        QString expected;
    };
    const Case cases[] = {
        {"fits unchanged", QStringLiteral("abc def"), 70, true, QStringLiteral("abc def")},
        {"words", QStringLiteral("one two three four"), 90, true, QStringLiteral("one two\nthree\nfour")},
        {"first word too wide stands alone", QStringLiteral("extraordinarily long word"), 50, true,
         QStringLiteral("extraordinarily\nlong\nword")},
        {"repeated spaces", QStringLiteral("ab   cd  ef"), 50, true, QStringLiteral("ab\ncd ef")},
        {"characters", QStringLiteral("请将标定板放在扫描仪下方"), 50, false,
         QStringLiteral("请将标定板\n放在扫描仪\n下方")},
        {"characters, none fits", QStringLiteral("标定"), 5, false, QStringLiteral("标\n定")},
        // A character outside the basic plane is never split.
        {"surrogate pair", QStringLiteral("a\U0001F600b"), 30, false, QStringLiteral("a\U0001F600\nb")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapParagraph(c.text, c.avail, c.words, tenEach), c.expected) << c.name;
    }
    // Lines of the tip are wrapped one by one; empty lines go.
    EXPECT_EQ(wrapTipText(QStringLiteral("\n\nword"), 100, true, tenEach), QStringLiteral("word"));
    EXPECT_EQ(wrapTipText(QStringLiteral("one two\n\nthree"), 40, true, tenEach), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(wrapTipText(QString(), 40, true, tenEach), QString());

    EXPECT_FALSE(wrapsAtSpaces(QStringLiteral("zh_CN")));
    EXPECT_FALSE(wrapsAtSpaces(QStringLiteral("ja")));
    EXPECT_TRUE(wrapsAtSpaces(QStringLiteral("en_US")));
    EXPECT_TRUE(wrapsAtSpaces(QString()));
    EXPECT_EQ(stackedText(QStringLiteral("俯仰")), QStringLiteral("俯\n仰"));
}

TEST(CalibWidgetRules, LightBandAndFramePeriod)
{
    struct Band
    {
        int height, band, sweepMs;
    };
    const Band bands[] = {{210, 30, 1200}, {420, 60, 2400}, {7, 1, 40}, {1, 0, 6}, {0, 0, 0}, {-5, 0, 0}};
    for (const Band& b : bands) {
        EXPECT_EQ(lightBandHeight(b.height), b.band) << b.height;
        EXPECT_EQ(lightSweepMs(b.height), b.sweepMs) << b.height;
    }

    struct Period
    {
        double fps;
        int ms;
    };
    const Period periods[] = {{25.0, 40},   {30.0, 33}, {29.97, 34}, {1.0, 1000},
                              {0.5, 40},    {0.0, 40},  {-3.0, 40},  {std::numeric_limits<double>::quiet_NaN(), 40},
                              {1e12, 1}};
    for (const Period& p : periods) {
        EXPECT_EQ(framePeriodMs(p.fps), p.ms) << p.fps;
    }

    EXPECT_EQ(cropRect({1920, 1080}, 10), QRect(10, 10, 1900, 1060));
    EXPECT_EQ(cropRect({1920, 1080}, 0), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(cropRect({16, 16}, 8), QRect(0, 0, 16, 16));
}
