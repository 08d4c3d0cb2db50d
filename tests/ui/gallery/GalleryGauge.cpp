// The gallery's pictures of the scanning-distance gauge: idle, and with a
// frame whose samples lie mostly in each zone in turn, so that the bars
// show every zone colour.
#include "GallerySupport.h"

#include "DistanceGaugeRules.h"
#include "DistanceStatusDisplayWidget.h"
#include "DistanceThresholdSource.h"
#include "HistogramWidget.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using gallery::Gallery;

// A scanner whose every scan parameter has the same record: the best range
// 150 ... 400 mm inside 50 ... 800 mm.
DistanceThresholdSource oneRecord()
{
    ScanParamThreshold record;
    record.dmin = 150;
    record.dmax = 400;
    record.zminRange = 50;
    record.zmaxRange = 800;
    DistanceThresholdSource source;
    source.lookup = [record](int, int, int, int, ScanParamThreshold& out) {
        out = record;
        return true;
    };
    source.current = [record](ScanParamThreshold& out) {
        out = record;
        return true;
    };
    return source;
}

// A frame's depth histogram: a hump of samples around centre (mm) and a
// smaller one around the best distance.
std::vector<int> frame(int centre)
{
    std::vector<int> histogram(1000, 0);
    for (int d = 0; d < 999; ++d) {
        histogram[static_cast<std::size_t>(d)] =
            std::max(0, 400 - std::abs(d - centre) * 12) + std::max(0, 60 - std::abs(d - 200) * 2);
    }
    return histogram;
}

DistanceStatusDisplayWidget* newGauge(Gallery& g)
{
    g.host();
    auto* gauge = new DistanceStatusDisplayWidget(nullptr, oneRecord());
    gauge->setFixedSize(120, 420);
    g.add(gauge);
    gauge->updateScaleLabels();
    return gauge;
}

void gauge(Gallery& g)
{
    newGauge(g);
    g.shot(QStringLiteral("DistanceGauge"), QStringLiteral("idle"));

    const struct
    {
        int centre;
        const char* state;
    } frames[] = {{100, "zone0_too_close"}, {190, "zone1_best"}, {275, "zone2_good"},
                  {360, "zone3_rather_far"}, {600, "zone4_too_far"}};
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        DistanceStatusDisplayWidget* gauge = newGauge(g);
        gauge->updateDepthHistogram(frame(frames[zone].centre), QStringLiteral("0"), QStringLiteral("0"),
                                    QStringLiteral("0"), QStringLiteral("0"));
        ASSERT_EQ(gauge->barColor(), gaugerules::zoneColor(zone)) << frames[zone].state;
        EXPECT_EQ(gauge->scaleLabel(0)->text(), QStringLiteral("50mm"));
        g.shot(QStringLiteral("DistanceGauge"), QString::fromLatin1(frames[zone].state));
    }
}

} // namespace

std::vector<gallery::Part> gallery::gaugeParts()
{
    return {gauge};
}
