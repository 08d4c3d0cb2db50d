#pragma once

#include "DistanceGaugeRules.h"

#include <QColor>
#include <QWidget>

#include <array>

// Forty horizontal bars growing from the right edge over a dark background,
// with short tick marks on the right edge; one zone of the distance gauge.
class HistogramWidget : public QWidget
{
public:
    using Values = std::array<double, gaugerules::kBins>;

    explicit HistogramWidget(QWidget* parent = nullptr);
    ~HistogramWidget() override;

    // Bar lengths as fractions of the width (0 ... 1), bar 0 at the top;
    // repaints.
    void setData(const Values& values);
    // The bar colour; shows with the next setData.
    void setColor(const QColor& color);

    const Values& values() const { return m_values; }
    QColor color() const { return m_barColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values m_values{};
    QColor m_backgroundColor{61, 61, 61};
    QColor m_barColor;
    int m_firstTickLength = 10;
    int m_tickLength = 8;
    bool m_drawFirstTick = true;
};
