#pragma once

#include <QVariantMap>

#include <string>
#include <utility>
#include <vector>

namespace nl { class NaloProject; }

// The scan scene of the open project: the scan settings the panel keeps in
// the project's root file (nl::NaloProject::setScanScene*), values as text.
// The combo settings are stored as item data (accuracy, alignment, object
// values), never as combo positions.
namespace scansettings {

namespace scenekey {
constexpr const char* kAccuracy = "scanAcc";
constexpr const char* kAlignment = "scanMode";
constexpr const char* kObject = "scanObject";
constexpr const char* kColour = "hasColor";
constexpr const char* kFillLight = "rgbCamFillLight";
constexpr const char* kClearPlane = "clearPlane";
constexpr const char* kPlaneRatio = "hideSurfaceFactor";
constexpr const char* kDistanceLow = "scanningDistanceLow";
constexpr const char* kDistanceHigh = "scanningDistanceHigh";
constexpr const char* kCamType = "camType";
} // namespace scenekey

constexpr int kDefaultPlaneRatio = 90;

// Attribute texts as the project keeps them.
std::string sceneInt(int value);
std::string sceneBool(bool value);

// Sets each (key, text) in the project's scene and writes the scene into the
// root file: saveScanScene's result (0 saved); -1 without a project.
int storeScene(nl::NaloProject* project, const std::vector<std::pair<std::string, std::string>>& values);

// What the panel selects from the project's scene when a scanner connects.
struct SceneChoice
{
    bool reset = false;   // the scene was made with another device type
    int accuracy = -1;    // item data; -1 when the scene has none
    int alignment = -1;
    int object = -1;
    int planeRatio = kDefaultPlaneRatio;
    bool clearPlane = false;
    int distanceLow = -1; // as the scene held them before the reload
    int distanceHigh = -1;
};

// Reads the distance limits, reloads the scene from the root file and, when
// its camType (0 when absent) is not deviceType, replaces the scene by
// camType = deviceType alone, writing the two distances back when both were
// present (the other values belong to the other device). The reset scene
// is not saved here; the next settings change saves it.
SceneChoice loadScene(nl::NaloProject& project, int deviceType);

// A scan-settings record (a ".scanset" file's "scan_setting"): the same keys
// and item data as the scene; a missing member reads as 0 / false, the
// plane ratio is kept within 0..100.
struct ImportedScene
{
    int accuracy = 0;
    int alignment = 0;
    int object = 0;
    bool colour = false;
    bool clearPlane = false;
    double planeRatio = 0;
    int distanceLow = 0;
    int distanceHigh = 0;
};
ImportedScene importedScene(const QVariantMap& record);

} // namespace scansettings
