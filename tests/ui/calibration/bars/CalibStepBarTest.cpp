// The step bar as painted: keys without a name take no place, the segment at
// position count - 1 is the only one with a straight right edge.

#include "CalibStepBar.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

const QColor kDone(0x7D, 0xB3, 0x36);
const QColor kCurrent(0xFF, 0x50, 0x50);
const QColor kFuture(0x50, 0x50, 0x50);

bool near(QRgb pixel, const QColor& colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 6 && qAbs(qGreen(pixel) - colour.green()) < 6 &&
           qAbs(qBlue(pixel) - colour.blue()) < 6;
}

} // namespace

TEST(CalibStepBar, PaintsDrawnKeysInOrder)
{
    CalibStepBar bar;
    bar.resize(1000, 34);
    bar.setStepCount(5);
    bar.setGap(2);
    bar.setStepOrder({0, 1, 2, 3, 4});
    for (int key : {0, 1, 3, 4}) {
        bar.setStepText(key, QStringLiteral("Step %1").arg(key));
    }

    struct Case
    {
        int current;
        QColor positions[4]; // fill near the top of positions 0..3
    };
    const Case cases[] = {
        {1, {kDone, kCurrent, kFuture, kFuture}},
        {3, {kDone, kDone, kCurrent, kFuture}},
        {10, {kDone, kDone, kDone, kDone}}, // past every key: all done
    };
    for (const Case& c : cases) {
        bar.setCurrentStep(c.current);
        const QImage image = bar.grab().toImage();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(near(image.pixel(i * 200 + 15, 3), c.positions[i]))
                << "current " << c.current << " position " << i;
        }
        // Key 2 left no hole: nothing is drawn at position 4.
        EXPECT_FALSE(near(image.pixel(915, 3), c.positions[3])) << "current " << c.current;
        // The fourth drawn key (position 3 of 5) still ends in a point.
        EXPECT_TRUE(near(image.pixel(804, 17), c.positions[3])) << "current " << c.current;
        EXPECT_FALSE(near(image.pixel(804, 2), c.positions[3])) << "current " << c.current;
    }

    // With all five named, the last position has a straight right edge.
    bar.setStepText(2, QStringLiteral("Step 2"));
    bar.setCurrentStep(0);
    const QImage full = bar.grab().toImage();
    EXPECT_TRUE(near(full.pixel(915, 3), kFuture));
    EXPECT_TRUE(near(full.pixel(998, 17), kFuture));
    EXPECT_TRUE(near(full.pixel(998, 2), kFuture));
}
