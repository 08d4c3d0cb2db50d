#pragma once

#include <QRect>
#include <QString>

// The colour camera panel's decisions, free of widgets and devices: the
// exposure slider mapping, the metering rectangle in percent, which devices
// offer white balance and the fill light, the fill-light commands, the
// hot-key steps and which controls are enabled in which state.
namespace rgbrules {

// Property numbers of the colour camera (stream 1) and of the scanner
// (stream 2) that the panel reads and writes.
namespace prop {
constexpr int kColourStream = 1;
constexpr int kDeviceStream = 2;
constexpr int kExposure = 0;
constexpr int kAutoExposure = 2;
constexpr int kExposureRange = 5;
constexpr int kAutoWhiteBalance = 19;
constexpr int kWhiteBalance = 20;
constexpr int kWhiteBalanceRange = 21;
constexpr int kMeteringRect = 24;
constexpr int kExposureReport = 38;
constexpr int kLightControl = 15;
} // namespace prop

// Interval of the automatic-value read-backs after the first read.
constexpr int kReadIntervalMs = 3000;

// Slider position -> device exposure. Equal bounds, or a slider without
// span, give the minimum (never a division by zero).
float exposureFromPosition(int position, float minimum, float maximum, int sliderMin, int sliderMax);
// Device exposure -> slider position (truncated, kept inside the slider);
// equal bounds give the slider's minimum.
int positionFromExposure(float value, float minimum, float maximum, int sliderMin, int sliderMax);

// The metering rectangle as left, top, right, bottom in percent of the
// image (truncated). With rotation 90 or 270 width and height are swapped.
struct RoiPercent
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// False (out untouched) for an image without area.
bool roiPercent(const QRect& rect, int width, int height, int rotation, RoiPercent& out);

// White balance of a device series with its firmware text ("v" allowed).
struct WhiteBalanceSupport
{
    bool supported = false;
    // 1: the series has it but the firmware is too old; 0 otherwise.
    int unsupportedReason = 0;
};
WhiteBalanceSupport whiteBalanceSupport(int series, const QString& firmware);

// White-balance slider bounds from the device range.
struct WhiteBalanceRange
{
    int minimum = 0;
    int maximum = 0;
    int singleStep = 10;
    int pageStep = 0;
};
WhiteBalanceRange whiteBalanceRange(float minimum, float maximum);

// Whether the device has a colour-camera fill light; laterBatch is the
// batch test of series 0xE0000 devices.
bool lightFlashAvailable(int series, bool laterBatch);
// Command of the light-control record that switches the fill light.
int lightCommand(int series, bool on);
// Series whose fill light follows the preview and is switched off when the
// scan leaves preview and scanning.
bool lightFollowsPreview(int series);
// Series that sets the fill light's luminance after switching it on.
bool setsLightLuminance(int series);
constexpr int kLightLuminance = 10;
constexpr int kLightCommandLuminance = 4;
constexpr int kColourFillLight = 1;

// Object names of the tab bar and the function bar for a series.
QString tabBarName(int series);
QString functionBarName(int series);

// What a + or - key of the scanner does to the exposure.
struct KeyStep
{
    enum Kind
    {
        Ignored,     // controls locked: nothing at all
        AutoTip,     // automatic exposure: only a tip
        AtMaximum,   // would pass the maximum: only a tip
        AtMinimum,   // would pass the minimum: only a tip
        Decreased,   // position set, "decreased" tip
        Increased,   // position set, "increased" tip
    };
    Kind kind = Ignored;
    int position = 0;
};
KeyStep exposureKeyStep(bool locked, bool autoExposure, int position, int delta, int sliderMin, int sliderMax);

// Enabled state of the controls.
struct ControlStates
{
    bool exposureSlider = false;  // also its spin box
    bool exposureAuto = false;
    bool whiteBalanceSlider = false;
    bool whiteBalanceAuto = false;
    bool autoLook = false;        // the "isEnable" look of both auto buttons
};
ControlStates controlStates(bool locked, bool autoExposure, bool autoWhiteBalance);

} // namespace rgbrules
