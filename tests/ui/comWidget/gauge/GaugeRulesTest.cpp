// The binning, colours, marks and bar geometry of the distance gauge and
// the codes of the material settings dialog, without a display.
#include "DistanceGaugeRules.h"
#include "MaterialRules.h"
#include "GaugeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gaugetest::record;
using gaugetest::samples;
using namespace gaugerules;

// dmin 150, dmax 400 over a span of 50 ... 800 mm.
const ScanParamThreshold kGeneral = record(150, 400, 50, 800);

// Checks which histogram entries a bin covers, with first and last both included. Each zone has 40
// bins, so zone 0 of the general record has steps of (150 - 50) / 40 = 2.5. Bin 0 runs from 50 to
// 52.5 and bin 1 from 52.5 to 55, which gives entries 50 to 52 and 52 to 54: entry 52 belongs to
// both. The fallback of zone 4 runs from 400 to 600 in steps of 5, so bin 39 covers 595 to 599.
TEST(DistanceGaugeRules, BinSpansFollowTheZoneTable)
{
    struct Case
    {
        ScanParamThreshold r;
        int zone;
        int bin;
        int first;
        int last;
    } cases[] = {
        // Zone 0 from zminRange in steps of 2.5: neighbouring bins share an entry.
        {kGeneral, 0, 0, 50, 52},
        {kGeneral, 0, 1, 52, 54},
        {kGeneral, 0, 39, 147, 149},
        // zminRange at or beyond dmin: zone 0 starts at 0 (steps of 3.75).
        {record(150, 400, 150, 800), 0, 0, 0, 3},
        {record(150, 400, 200, 800), 0, 39, 146, 149},
        // Zones 1 to 3 in steps of 2.1, zones 2 and 3 rounded up at both ends.
        {kGeneral, 1, 0, 150, 152},
        {kGeneral, 1, 39, 231, 233},
        {kGeneral, 2, 0, 234, 235},
        {kGeneral, 2, 39, 316, 317},
        {kGeneral, 3, 0, 317, 318},
        {kGeneral, 3, 39, 399, 400},
        // Zone 4 up to zmaxRange in steps of 10 ...
        {kGeneral, 4, 0, 400, 409},
        {kGeneral, 4, 39, 790, 799},
        // ... or, when zmaxRange is not beyond dmax, up to dmax + 200.
        {record(150, 400, 50, 400), 4, 39, 595, 599},
        {record(150, 400, 50, 300), 4, 0, 400, 404},
    };
    for (const Case& c : cases) {
        const BinSpan span = binSpan(c.r, c.zone, c.bin);
        EXPECT_EQ(span.first, c.first) << "zone " << c.zone << " bin " << c.bin << " zmin " << c.r.zminRange;
        EXPECT_EQ(span.last, c.last) << "zone " << c.zone << " bin " << c.bin << " zmax " << c.r.zmaxRange;
    }
}

// Checks one bin of each histogram along with the total and the winning zone. A tie goes to the
// lower zone, and zone 0 also wins when no bin has counted anything.
TEST(DistanceGaugeRules, BinningCountsAndDominantZone)
{
    struct Case
    {
        const char* what;
        std::vector<int> histogram;
        int zone;             // bin checked
        int bin;
        // Samples in this one bin. With 3 samples at 52, bins 0 and 1 of zone 0 both count 3 while
        // the total stays 3, so bin counts can add up to more than the total.
        std::int64_t count;
        // All samples of the histogram, also those outside the span: 7 at 10 and 5 at 900 make 12
        // although no bin holds them.
        std::int64_t total;
        int dominant;
    } cases[] = {
        {"all below lo and beyond hi: counted nowhere, zone 0 wins",
         samples(1000, {{10, 7}, {900, 5}}), 0, 0, 0, 12, 0},
        {"tie of zones 1 and 4: the lower zone", samples(1000, {{150, 4}, {500, 4}}), 1, 0, 4, 8, 1},
        {"tie seen from zone 4", samples(1000, {{150, 4}, {500, 4}}), 4, 10, 4, 8, 1},
        {"most samples good", samples(1000, {{150, 4}, {238, 9}}), 2, 2, 9, 13, 2},
        {"most samples rather far", samples(1000, {{150, 4}, {330, 9}}), 3, 6, 9, 13, 3},
        {"most samples too far", samples(1000, {{150, 4}, {795, 9}}), 4, 39, 9, 13, 4},
        {"shared entry counts in both neighbouring bins", samples(1000, {{52, 3}}), 0, 1, 3, 3, 0},
        // The last entry never counts: a bin reaching it or beyond counts 0.
        {"bin ends on the last entry", samples(153, {{150, 6}}), 1, 0, 0, 6, 0},
        {"bin ends before the last entry", samples(154, {{150, 6}}), 1, 0, 6, 6, 1},
        {"vector ends inside a zone", samples(100, {{60, 2}}), 0, 4, 2, 2, 0},
        {"bins beyond a short vector", samples(100, {{60, 2}}), 0, 39, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // Bin 0 of zone 1 covers 150 to 152. With 153 entries, 152 is the last one and the whole
        // bin counts 0, even its samples at 150; one entry more and it counts all 6.
        const Binning b = binDepthHistogram(c.histogram, kGeneral);
        EXPECT_EQ(b.counts[c.zone][c.bin], c.count) << c.what;
        EXPECT_EQ(b.total, c.total) << c.what;
        EXPECT_EQ(b.dominantZone, c.dominant) << c.what;
    }
}

TEST(DistanceGaugeRules, ValuesAreScaledByTheLargestBinOfAllZones)
{
    // The scale is common to all zones: 10 samples in zone 1 are the largest bin, so the 4 in zone
    // 4 become 0.4 and not 1.0.
    const Binning b = binDepthHistogram(samples(1000, {{151, 10}, {500, 4}, {60, 2}}), kGeneral);
    const ZoneValues v = normalise(b.counts);
    EXPECT_DOUBLE_EQ(v[1][0], 1.0);
    EXPECT_DOUBLE_EQ(v[4][10], 0.4);
    EXPECT_DOUBLE_EQ(v[0][4], 0.2);
    EXPECT_DOUBLE_EQ(v[2][0], 0.0);

    // With all counts at zero there is no largest bin to divide by; the values must come out as 0
    // and not as NaN, which would fail this comparison.
    const ZoneValues none = normalise(ZoneCounts{});
    for (const auto& zone : none) {
        for (const double value : zone) {
            EXPECT_EQ(value, 0.0);
        }
    }
}

TEST(DistanceGaugeRules, BarColourOfTheDominantZone)
{
    const QColor orange(249, 126, 44);
    const QColor green(32, 210, 120);
    const QColor red(255, 73, 75);
    // Indexed by zone. Zones 0 and 3 share orange and zones 1 and 2 share green, so the colour
    // alone doesn't tell which zone won.
    const QColor expected[kZones] = {orange, green, green, orange, red};
    for (int zone = 0; zone < kZones; ++zone) {
        EXPECT_EQ(zoneColor(zone), expected[zone]) << zone;
        EXPECT_EQ(zoneColor(zone).alpha(), 255);
    }
}

TEST(DistanceGaugeRules, MarksSitAtTheZoneBordersRoundedUp)
{
    EXPECT_EQ(scaleMarks(kGeneral), (std::array<int, kMarks>{50, 150, 234, 317, 400, 800}));
    // Exact thirds are not rounded further.
    EXPECT_EQ(scaleMarks(record(100, 400, 20, 600)), (std::array<int, kMarks>{20, 100, 200, 300, 400, 600}));
}

TEST(DistanceGaugeRules, BarsGrowFromTheRightEdgeToNineTenths)
{
    struct Case
    {
        int index;
        double value;
        int width;
        int height;
        // The width is value * 0.9 * widget width, measured from the right edge, and the top is
        // index * height / 40. For index 1, value 0.25 and 80 x 100 the width is 18, so the bar
        // starts at x 62; its top and height of 2.5 are both cut to 2.
        QRect bar;
    } cases[] = {
        {0, 1.0, 100, 200, QRect(10, 0, 90, 5)},
        {3, 0.5, 100, 200, QRect(55, 15, 45, 5)},
        {39, 1.0, 100, 200, QRect(10, 195, 90, 5)},
        {1, 0.25, 80, 100, QRect(62, 2, 18, 2)},   // 2.5 px bars: tops and heights cut
        {5, 0.0, 100, 200, QRect(100, 25, 0, 5)},
        {0, 1.0, 100, 39, QRect(10, 0, 90, 0)},    // below 40 px no bar shows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(histogramBar(c.index, c.value, c.width, c.height), c.bar)
            << c.index << " " << c.value << " " << c.width << "x" << c.height;
    }
}

TEST(MaterialRules, ButtonNamesAndColourWords)
{
    const char* const colourButtons[] = {"materialBlueColorBtn", "materialWhiteColorBtn", "materialBrownColorBtn",
                                         "materialPurpleColorBtn"};
    const char* const words[] = {"blue", "white", "brown", "purple"};
    // The id is the index into both tables, so their order is part of what is checked: 0 is blue
    // and 3 is purple.
    for (int id = 0; id < materialrules::kColors; ++id) {
        EXPECT_EQ(materialrules::colorButtonName(id), QLatin1String(colourButtons[id]));
        EXPECT_EQ(materialrules::colorWordOfButton(QLatin1String(colourButtons[id])), QLatin1String(words[id]));
    }
    const char* const materialButtons[] = {"materialDiffusionBtn", "materialMatteBtn", "materialMetalBtn"};
    for (int id = 0; id < materialrules::kMaterials; ++id) {
        EXPECT_EQ(materialrules::materialButtonName(id), QLatin1String(materialButtons[id]));
    }
    // Ids just outside the range, 4 and -1 for colours and 3 for materials, give an empty name.
    EXPECT_TRUE(materialrules::colorButtonName(4).isEmpty());
    EXPECT_TRUE(materialrules::colorButtonName(-1).isEmpty());
    EXPECT_TRUE(materialrules::materialButtonName(3).isEmpty());
    // A material button has no colour word, so a name that is valid elsewhere still gives an empty
    // text.
    EXPECT_TRUE(materialrules::colorWordOfButton(QStringLiteral("materialMatteBtn")).isEmpty());
}

} // namespace
