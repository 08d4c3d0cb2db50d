#pragma once

#include "MarkerFramework.h"
#include "ProjectPropertyId.h"

#include <QMap>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CameraManager;
class NaloProjectManager;
class ScanManager;
class ScanRenderRes;

namespace DIZ {
class PointCloud;
struct Vector3;
} // namespace DIZ

namespace nl {
class ProjectNode;
class ScanSubProject;
} // namespace nl

// Rules and steps the scan states share.
namespace scanstate {

// Status values the scan states send with ScanManager::sigScanStatusMessage
// (type 1) when a scan cannot start; the machine stays in the preview.
constexpr int kStatusNoProject = 0x10010;       // no open project
constexpr int kStatusSubProjectFailed = 0x10011; // the scan's folder could not be made
constexpr int kStatusReadyScanFailed = 0x10012;  // the engine refused the scan folder

// Sub-project property ids the states write.
constexpr int kPropFrameCount = nl::PropertyId::VfCount;
constexpr int kPropMarkerCount = nl::PropertyId::PointCount;    // framework point count
constexpr int kPropCreationKind = nl::PropertyId::SourceType;   // "7": a global-marker framework

// Marker framework files and the scan data a framework replaces, relative to
// the sub-project folder.
constexpr const char* kFuseMarkerFile = "/fuse.mkf";
constexpr const char* kFrameworkMarkerFile = "/marker_framework.mkf";
constexpr const char* kCacheFolder = "/cache";
constexpr const char* kRawPreviewFile = "/raw_preview.ply";

// Sampling step of the bounding-box pass: accumulated clouds (1 up to 1000
// points, 10 up to 10999, n / 1000 from there) and pending or current
// clouds (1 up to 1000, else 10).
int sumCloudStep(std::size_t points);
int frameCloudStep(std::size_t points);

std::size_t pointCount(const std::shared_ptr<DIZ::PointCloud>& cloud);

// The view's scan-box corners as the manager hands them to the engine.
std::vector<std::vector<float>> boxCorners(const std::vector<DIZ::Vector3>& points);

// Whether the connected scanner's picture is turned (its property 2 holds
// a value other than -1).
bool sensorRotated(CameraManager* camera);

// Colour code of the current frame for its registration result.
int registrationColor(int code, bool shotMode);

// Camera distance of the per-frame homing for a device model (-1: the
// view's own).
int homeDistance(int modelIndex);

// The marker file a finished scan writes (relative name as above), or empty
// when none is written: only marker (1) and global-marker (2) scans write
// one; a framework scan (registration mode 1) writes "fuse.mkf" unless it
// continues a sub-project without that file.
std::string markerFileName(int scanMode, int registMode, bool continued, bool fuseFileExists);

// Draws a marker list as the accumulated markers of the view.
void drawSumMarks(ScanRenderRes& renderRes, const nl::MarkerFramework& markers);

// The engine's parameters for readying a scan in dataFolder: the scan
// parameter map, then the scan's own folder, name and scanner serial, which
// always replace what the map holds (they name this scan, never an earlier
// one); with paramIndex also "param_index" = "1" unless the map has one.
std::map<std::string, std::string> readyScanParams(const QMap<QString, QString>& params,
                                                   const std::string& dataFolder, const std::string& name,
                                                   const std::string& serial, bool paramIndex);

// Removes "/cache" and "/raw_preview.ply" of the sub-project folder; paths
// that would leave the folder are refused. True when both are gone.
bool removeScanCache(const std::string& folder);

// The project manager whose project holds node: the working one, else the
// global-marker library's; the current one when neither holds it.
NaloProjectManager* ownerOf(const ScanManager* manager, const std::shared_ptr<nl::ProjectNode>& node);

// The integer text of a property (0 when missing or not a number).
int intProperty(const std::shared_ptr<nl::ProjectNode>& node, int id);

} // namespace scanstate
