// The scan-light overlay.

#include "AnimatedTrapezoid.h"

#include <QImage>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

TEST(AnimatedTrapezoid, SweepStartsAtTheFirstHeight)
{
    QWidget parent;
    parent.resize(300, 500);
    auto* light = new AnimatedTrapezoid(&parent);
    light->resize(300, 0);
    parent.show();
    // Nothing to sweep before a size arrives: no animation spinning at length 0.
    EXPECT_EQ(light->animation()->state(), QAbstractAnimation::Stopped);

    struct Case
    {
        int height, band, durationMs;
    };
    for (const Case c : {Case{210, 30, 1200}, Case{420, 60, 2400}}) {
        light->resize(300, c.height);
        EXPECT_EQ(light->lightHeight(), c.band) << c.height;
        EXPECT_EQ(light->animation()->duration(), c.durationMs) << c.height;
        EXPECT_EQ(light->animation()->endValue().toInt(), c.height - c.band) << c.height;
        EXPECT_EQ(light->animation()->state(), QAbstractAnimation::Running) << c.height;
    }

    // The sweep moves the band down, and restarts at its end.
    QTest::qWait(100);
    EXPECT_GT(light->bandTop(), 0);
    light->animation()->setCurrentTime(light->animation()->duration());
    QCoreApplication::processEvents();
    EXPECT_EQ(light->animation()->state(), QAbstractAnimation::Running);
    EXPECT_LT(light->animation()->currentTime(), light->animation()->duration());

    // Squeezed to nothing, it stops instead of restarting without end.
    light->resize(300, 0);
    EXPECT_EQ(light->animation()->state(), QAbstractAnimation::Stopped);
}

TEST(AnimatedTrapezoid, WritingYMovesTheBand)
{
    AnimatedTrapezoid light;
    light.resize(100, 140); // band 20 high
    light.show();
    light.animation()->stop();
    ASSERT_TRUE(light.setProperty("y", 50));
    EXPECT_EQ(light.bandTop(), 50);

    // Without its picture (not linked here) it draws a plain band, nothing else.
    QImage image(light.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    light.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(image.pixelColor(50, 60).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 40).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 75).alpha(), 0);
}
