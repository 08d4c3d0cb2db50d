/*
 * Checks against fixed tables how a battery level, free and total storage, and a companion's sub
 * type become gauge texts, bar values and tab visibility, with no page or device built.
 */
#include "QuendaPageRules.h"

#include <gtest/gtest.h>

TEST(QuendaPageRules, BatteryGauge)
{
    struct Case
    {
        int level;
        const char* text;
        int value;
    };
    // The texts fit (level - 5) * 100 / 95, cut to a whole number and not below 0: level 50 gives
    // 4500 / 95 = 47. The bar shows the level itself, but at least 7.
    const Case cases[] = {
        {0, "0%", 7}, {4, "0%", 7}, {5, "0%", 7}, {6, "1%", 7}, {50, "47%", 50}, {100, "100%", 100},
    };
    for (const Case& c : cases) {
        const quendapage::Gauge g = quendapage::batteryGauge(c.level);
        EXPECT_EQ(g.text, QString::fromLatin1(c.text)) << c.level;
        EXPECT_EQ(g.value, c.value) << c.level;
    }
}

TEST(QuendaPageRules, StorageGauge)
{
    struct Case
    {
        float freeGB;
        float totalGB;
        const char* text;
        int value;
    };
    // The gauge shows used space: 256 - 255.5 leaves 0.5 GB, about 0.2 percent, raised to 7.
    const Case cases[] = {
        {0.0f, 0.0f, "0GB", 0},
        {5.0f, 0.0f, "0GB", 0}, // no total: never a division
        {94.0f, 256.0f, "162.0/<span style=\"color: #777777;\">256.0GB</span>", 63},
        {255.5f, 256.0f, "0.5/<span style=\"color: #777777;\">256.0GB</span>", 7},
        {0.0f, 64.0f, "64.0/<span style=\"color: #777777;\">64.0GB</span>", 100},
    };
    for (const Case& c : cases) {
        const quendapage::Gauge g = quendapage::storageGauge(c.freeGB, c.totalGB);
        EXPECT_EQ(g.text, QString::fromLatin1(c.text)) << c.freeGB << "/" << c.totalGB;
        EXPECT_EQ(g.value, c.value) << c.freeGB << "/" << c.totalGB;
    }
}

TEST(QuendaPageRules, MeasureTabOnlyForMeasuringCompanion)
{
    EXPECT_TRUE(quendapage::measureTabVisible(0xE0006));
    for (int subType : {0, 0xE0002, 0xE0005, 0xE0007}) {
        EXPECT_FALSE(quendapage::measureTabVisible(subType)) << subType;
    }
}
