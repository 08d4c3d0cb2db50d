#pragma once

// The function bar's layout rules for the expanded (captions and group
// titles) and the collapsed (icons only) state, and how the two scan-type
// items follow the scan actions.
namespace FunctionBarLayout {

// Width classes of the items.
enum class ItemKind
{
    ScanType,   // marker scan, feature scan
    Single,     // global-marker library, one-key processing
    Lead,       // the first item of the point-cloud and mesh groups
    Minor,      // the other point-cloud and mesh items
    Finish,     // texture, merge, export
    Design,     // the external design application
};

int itemWidth(ItemKind kind, bool expanded);

// Icon size of the two scan-type items (the others keep theirs).
int scanTypeIconSize(bool expanded);

// Bar height; the expanded bar grows when a caption does not fit its label.
int barHeight(bool expanded, bool captionOverflows);

struct ScanTypeStates
{
    bool markerEnabled = false;
    bool markerChecked = false;
    bool featureEnabled = false;
    bool featureChecked = false;

    bool operator==(const ScanTypeStates& other) const
    {
        return markerEnabled == other.markerEnabled && markerChecked == other.markerChecked
            && featureEnabled == other.featureEnabled && featureChecked == other.featureChecked;
    }
};

// The scan-type items from the application's scan type (1 marker, 2
// feature), the scan action's enabled and checked states and the
// global-marker action's checked state. A marker scan also shows checked
// while a library scan (which scans markers) is the chosen function.
ScanTypeStates scanTypeStates(int scanType, bool scanEnabled, bool scanChecked, bool libraryChecked);

// Left edge of a menu of menuWidth centred under an item of itemWidth.
int centredMenuX(int itemWidth, int menuWidth);

} // namespace FunctionBarLayout
