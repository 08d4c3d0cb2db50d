/*
 * Gives the function bar its fixed sizes and derives the scan-type item states, as pure functions
 * of their arguments.
 */
#include "FunctionBarLayout.h"

namespace FunctionBarLayout {

int itemWidth(ItemKind kind, bool expanded)
{
    switch (kind) {
    case ItemKind::ScanType:
        return expanded ? 88 : 68;
    case ItemKind::Single:
    case ItemKind::Finish:
        return expanded ? 84 : 68;
    case ItemKind::Lead:
        return expanded ? 100 : 84;
    case ItemKind::Minor:
        return expanded ? 64 : 56;
    case ItemKind::Design:
        return expanded ? 96 : 56;
    }
    return 0;
}

int scanTypeIconSize(bool expanded)
{
    return expanded ? 56 : 28;
}

int barHeight(bool expanded, bool captionOverflows)
{
    if (!expanded) {
        return 44;
    }
    // One overflowing caption raises the whole expanded bar.
    return captionOverflows ? 106 : 92;
}

ScanTypeStates scanTypeStates(int scanType, bool scanEnabled, bool scanChecked, bool libraryChecked)
{
    ScanTypeStates states;
    states.markerEnabled = scanEnabled;
    states.featureEnabled = scanEnabled;
    if (scanType == 1) {
        // With scanEnabled and libraryChecked true, the marker item is checked even if scanChecked
        // is false; with the scan disabled, the library no longer counts.
        states.markerChecked = scanChecked || (scanEnabled && libraryChecked);
        states.featureChecked = false;
    } else {
        states.featureChecked = scanChecked;
        states.markerChecked = false;
    }
    return states;
}

int centredMenuX(int itemWidth, int menuWidth)
{
    // Negative when the menu is wider: (84 - 120) / 2 = -18.
    return (itemWidth - menuWidth) / 2;
}

} // namespace FunctionBarLayout
