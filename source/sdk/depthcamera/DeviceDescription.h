#pragma once

#include "StreamInfo.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace detail {

// What a simulated scanner looks at and how it is carried (internal).
struct SceneOptions
{
    // Absolute; empty: the built-in object on its plate. A mesh stands on
    // the same plate in the built-in object's place.
    std::string meshPath;
    // The built-in scene; with a mesh, its plate and markers.
    double detail = 0.5;
    int markerCount = 24;
    double markerRadius = 2.5;
    std::uint64_t seed = 7;
    // Hand-held path around a target point (mm, degrees, seconds).
    double target[3] = {0.0, 0.0, 60.0};
    double distance = 420.0;
    double distanceAmplitude = 40.0;
    double distancePeriod = 7.0;
    double elevation = 35.0;
    double elevationAmplitude = 12.0;
    double elevationPeriod = 11.0;
    double startAngle = 0.0;
    double angularSpeed = 30.0;
    double jitterPosition = 0.8;
    double jitterRotation = 0.3;
    std::uint64_t pathSeed = 3;
};

// Calibration mode of a laser scanner (internal): the board it is held at
// is rendered through its raw cameras (data/devices/README.md, member
// "calibration").
struct CalibrationOptions
{
    bool enabled = false;
    int width = 0;   // raw infrared and colour image size the optics are scaled to
    int height = 0;
    // How the optics rendered differ from those the scanner's files
    // describe (no change by default).
    double rightTurnDegrees = 0.0;
    double rightFocalScale = 1.0;
    double baselineScale = 1.0;
    double laserShift = 0.0;
    // The board is seen through the scanner's own optics (those of its scan
    // frames, at the calibration size) and the scanner keeps the parameter
    // files of its scanning; otherwise through the calibration optics of
    // model code 0L1, whose files it keeps instead.
    bool ownOptics = false;
    // The hand file a test outside the process moves the hand with
    // (absolute; empty: none).
    std::string handFile;

    bool drifted() const
    {
        return rightTurnDegrees != 0.0 || rightFocalScale != 1.0 || baselineScale != 1.0 || laserShift != 0.0;
    }
};

// What one simulated scanner is (internal): read from its JSON description
// (data/devices/README.md lists the members).
struct DeviceDescription
{
    std::string serial;
    std::string name;
    std::string firmware;
    std::string algorithm;
    std::string address;        // IPv4 text for a networked device, empty for USB
    bool usb3 = true;           // a USB device's link: USB 3.0, else USB 2.0 (the slow port)
    std::string accessKey;      // the key the device accepts
    bool online = true;         // online when the library starts
    bool recoveryMode = false;  // waits in recovery mode when the library starts
    bool fpgaStuck = false;     // the FPGA stage after a firmware transfer never ends

    std::vector<StreamInfo> depthStreams;   // formats 3, 4, 260, 261, 262, 265
    std::vector<StreamInfo> colourStreams;  // format 1

    double depthScale = 0.1;      // mm per depth unit
    double depthNoise = 0.0;      // standard deviation of the depth noise, mm
    int depthMin = 100;           // measuring range, mm (of the far camera)
    int depthMax = 1500;
    int nearDepthMin = 100;       // measuring range of the near camera, mm
    int nearDepthMax = 600;
    int farNearSwitchMs = 0;      // how long the change between near and far camera takes
    bool digitalZoom = true;      // offers the digital zoom (extensions 2824, 2826)

    bool gyro = true;
    int gyroVersion = 1;
    std::set<std::int32_t> unsupportedExtensions;
    std::string wifiRegion = "CN";
    std::string wifiRegions = "CN US EU JP KR";

    std::string brightnessGainMapPath;  // absolute; empty: the device has none

    int restartMs = 2000;
    int imuCalibrationMs = 3000;
    int upgradeMs = 6000;

    SceneOptions scene;
    CalibrationOptions calibration;
    std::string baseFolder;      // relative paths of the description start here
    bool fromFolder = false;     // read from the device folder (rescans may drop it)

    // Model code (serial characters 13 to 15), empty for a shorter serial.
    std::string modelCode() const;

    // Reads a description; false with the reason in why when it does not
    // read or a member is out of range. Relative paths are taken from
    // baseFolder.
    static bool parse(const std::string& text, const std::string& baseFolder, DeviceDescription& out,
                      std::string& why);
};

// True for 16 lower-case hexadecimal characters.
bool isAccessKeyForm(const std::string& key);

// True for four decimal groups 0 to 255 separated by points (no leading zeros).
bool isIpv4Address(const std::string& text);

} // namespace detail
} // namespace kx
