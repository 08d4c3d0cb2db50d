#pragma once

#include <QByteArray>
#include <QSize>

// The interface scale the program chooses from the size of the screen it
// starts on, before the application object exists.
namespace ScreenScale {

// The factor (NaloScanConfig::scaleFactorForScreen) for a screen of
// width x height pixels, as the environment variable takes it ("1", "1.5").
QByteArray factorText(int width, int height);

// Size of the X screen named by DISPLAY; an empty size when no X display can
// be reached (Wayland-only sessions, offscreen runs).
QSize primaryScreenSize();

// Sets QT_SCALE_FACTOR from the screen's size, always (also to "1"). A factor
// the user set in the environment is left as it is. Returns the text in
// effect afterwards.
QByteArray applyScaleFactor();

} // namespace ScreenScale
