#pragma once

#include <QString>

// The device panel of the companion import page, free of widgets: the
// battery and storage gauges' texts and values and where the program looks
// for simulated companions.
namespace quendapage {

// The smallest value a gauge shows, so that an almost empty bar stays seen.
constexpr int kMinGaugeValue = 7;
// Sub-type of the companion that makes photogrammetry measurements.
constexpr int kMeasureSubType = 0xE0006;
// Sub-type assumed before a device with a serial was opened.
constexpr int kDefaultSubType = 0xE0002;

struct Gauge
{
    QString text;
    int value = 0;
};

// Battery: the device's level l shown as (l - 5) * 100 / 95 percent
// (truncated, never below 0); the bar follows the level, at least 7.
Gauge batteryGauge(int level);
// Storage: "<used>/<total>GB" with the total in grey, one decimal each;
// the bar is the used share in percent, at least 7. No total: "0GB", 0.
Gauge storageGauge(float freeGB, float totalGB);

// Whether the measurements tab is offered for a device of this sub-type.
bool measureTabVisible(int subType);

// Where the simulated companions are described; empty means the
// program's own "companions" folder (tests point it at theirs).
QString companionFolder();
void setCompanionFolder(const QString& folder);

} // namespace quendapage
