/*
 * Checks how a screen size becomes the text of QT_SCALE_FACTOR, and what is applied when the
 * variable is already set or no display can be reached. The second test edits the process
 * environment, so it puts DISPLAY back at its end.
 */
#include "ScreenScale.h"

#include <gtest/gtest.h>

namespace {

// The variable's text for the screens people have.
TEST(ScreenScaleTest, FactorTextForCommonScreens)
{
    struct Case
    {
        int width;
        int height;
        const char* factor;
    };
    const Case cases[] = {
        {1920, 1080, "1"}, {2560, 1440, "1.5"}, {3440, 1440, "1.5"}, {2400, 1350, "1.5"}, {3200, 1800, "2"},
        {3840, 2160, "2"}, {4096, 2160, "2"},   {4000, 2250, "2.5"}, {5120, 2880, "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenScale::factorText(c.width, c.height), c.factor)
            << c.width << "x" << c.height;
    }
}

TEST(ScreenScaleTest, UserFactorIsKeptAndNoScreenMeansOne)
{
    const QByteArray display = qgetenv("DISPLAY");
    // qgetenv gives an empty array both for an unset and for an empty variable, so presence is
    // asked separately.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");

    qputenv("QT_SCALE_FACTOR", "1.25");
    EXPECT_EQ(ScreenScale::applyScaleFactor(), "1.25");
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.25");

    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("DISPLAY");
    EXPECT_TRUE(ScreenScale::primaryScreenSize().isEmpty());
    EXPECT_EQ(ScreenScale::applyScaleFactor(), "1");
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1");

    qunsetenv("QT_SCALE_FACTOR");
    if (hadDisplay) {
        qputenv("DISPLAY", display);
    }
}

} // namespace
