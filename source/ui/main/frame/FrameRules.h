#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The work frame's tables as pure functions, applied by NaloFrame.
namespace framerules {

// Views in the frame's order: main, feature, upper picking, lower picking,
// marker result.
constexpr int kViewCount = 5;
enum class ViewVisibility { Hidden, Shown, Kept };
using ViewLayout = std::array<ViewVisibility, kViewCount>;

// Visibility of the five views for a work mode (0 none ... 4 global marker)
// and an alignment kind (-1 none, 0 feature, 1 marker). A kept view keeps
// whatever visibility it had.
ViewLayout viewLayout(int workMode, int alignMode);

// The light-direction control shows only when asked for, in edit mode (2)
// while the main view's selection tool is none (0) or click (5).
bool lightDirectionVisible(bool asked, int workMode, int selectorType);

// "Merge_NN": the first name with counter 1, 2, ... (two digits at least)
// that names contains (case-sensitive) not.
QString mergeModelName(const QStringList& names);

// Degrees a frame's colour picture turns before it is shown, by the scanning
// device's series: 90 for 0x40000 and 0xC0000, -90 for 0xF0000, else 0.
int framePictureTurn(int deviceSeries);

} // namespace framerules
