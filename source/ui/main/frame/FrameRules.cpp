/*
 * Holds the work frame's decisions as functions of plain numbers and names, without touching a
 * widget or keeping state.
 */
#include "FrameRules.h"

namespace framerules {

ViewLayout viewLayout(int workMode, int alignMode)
{
    using V = ViewVisibility;
    switch (workMode) {
    case 1: // scan
    case 2: // edit
    case 4: // global marker
        return {V::Shown, V::Hidden, V::Hidden, V::Hidden, V::Hidden};
    case 3: // alignment
        // Only kind 0 takes this branch; -1 gets the marker layout below, just like 1.
        if (alignMode == 0) {
            return {V::Hidden, V::Shown, V::Hidden, V::Hidden, V::Hidden};
        }
        return {V::Hidden, V::Hidden, V::Kept, V::Kept, V::Shown};
    default:
        return {V::Hidden, V::Hidden, V::Hidden, V::Hidden, V::Hidden};
    }
}

bool lightDirectionVisible(bool asked, int workMode, int selectorType)
{
    return asked && workMode == 2 && (selectorType == 0 || selectorType == 5);
}

QString mergeModelName(const QStringList& names)
{
    for (int counter = 1;; ++counter) {
        // Two digits are a minimum: 1 gives Merge_01 and 100 gives Merge_100. Gaps are filled, so
        // with Merge_01 and Merge_03 taken the result is Merge_02.
        const QString name = QStringLiteral("Merge_%1").arg(counter, 2, 10, QLatin1Char('0'));
        if (!names.contains(name, Qt::CaseSensitive)) {
            return name;
        }
    }
}

int framePictureTurn(int deviceSeries)
{
    if (deviceSeries == 0x40000 || deviceSeries == 0xC0000) {
        return 90;
    }
    return deviceSeries == 0xF0000 ? -90 : 0;
}

} // namespace framerules
