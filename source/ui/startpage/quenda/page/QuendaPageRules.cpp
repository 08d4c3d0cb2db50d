/*
 * Turns raw battery and storage readings into a gauge's text and bar value, and keeps one folder
 * setting for the whole process, which setCompanionFolder writes and companionFolder reads.
 */
#include "QuendaPageRules.h"

#include <algorithm>

namespace quendapage {

namespace {
QString& companionFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

Gauge batteryGauge(int level)
{
    // Level 50 gives 45 * 100 / 95 = 47 in whole numbers; level 5 and below give 0.
    int percent = (level - 5) * 100 / 95;
    if (percent < 1) {
        percent = 0;
    }
    return {QString::number(percent) + QStringLiteral("%"), std::max(level, kMinGaugeValue)};
}

Gauge storageGauge(float freeGB, float totalGB)
{
    if (totalGB == 0.0f) {
        return {QStringLiteral("0GB"), 0};
    }
    const float used = totalGB - freeGB;
    const QString text = QString::number(used, 'f', 1) + QStringLiteral("/")
                         + QStringLiteral("<span style=\"color: #777777;\">%1GB</span>").arg(QString::number(totalGB, 'f', 1));
    // With 100 of 256 GB free, 156 are used: 60.9 percent, cut to 60.
    const int value = static_cast<int>(used / totalGB * 100.0f);
    return {text, std::max(value, kMinGaugeValue)};
}

bool measureTabVisible(int subType)
{
    return subType == kMeasureSubType;
}

QString companionFolder()
{
    return companionFolderOverride();
}

void setCompanionFolder(const QString& folder)
{
    companionFolderOverride() = folder;
}

} // namespace quendapage
