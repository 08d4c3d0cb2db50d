// The gallery's picture of one zone of the distance gauge on its own: bars
// of every length up to full, which stops short of the left edge.
#include "GallerySupport.h"

#include "DistanceGaugeRules.h"
#include "HistogramWidget.h"

#include <cmath>

namespace {

using gallery::Gallery;

void histogram(Gallery& g)
{
    g.host();
    auto* widget = new HistogramWidget;
    widget->setFixedSize(200, 200);
    HistogramWidget::Values values{};
    for (int i = 0; i < gaugerules::kBins; ++i) {
        values[static_cast<std::size_t>(i)] = std::exp(-std::pow((i - 18) / 7.0, 2.0));
    }
    widget->setColor(gaugerules::zoneColor(1));
    widget->setData(values);
    g.add(widget);
    g.shot(QStringLiteral("HistogramWidget"), QStringLiteral("hump"));
}

} // namespace

std::vector<gallery::Part> gallery::histogramParts()
{
    return {histogram};
}
