#pragma once

// Live tracking along a simulated hand-held path, measured through the scan
// facade: frames of a synthetic scan (or of the simulated scanner behind the
// device layer) go into a live scan; afterwards the registered frames are
// read back from the scan's frame store and their poses compared with the
// simulator's true path. Shared by the tracking test and the benchmark; no
// test framework here.

#include "Matrix4x4.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace trackpath {

using ParamMap = std::map<std::string, std::string>;

// Serial of the simulated colour scanner the engine is told about (model
// 0A8).
constexpr const char* kSerial = "TST20240100010A81";
// The camera library's default access key: the camera files carry it.
constexpr const char* kAccessKey = "326c90f57efde026";

// The hand-held path: the simulator's default orbit (30 degrees per second,
// tremor 0.8 mm and 0.3 degrees) with its turning speed times speed.
struct PathOptions
{
    double speed = 1.0;
    int frames = 300;
    double fps = 20.0;
    int width = 640;   // depth and colour size
    int height = 400;
    bool texture = true;
    int markers = -1;  // markers on the scene's plate; -1: the scene's default
    // Aligned by markers (scan mode 1): each depth frame carries its
    // infrared pair, from which the engine takes the markers.
    bool markerScan = false;
};

// One registered frame: its number on the path and the pose error against
// the truth (relative to the first registered frame: both paths start there).
struct FrameError
{
    int index = 0;
    double mm = 0.0;
    double deg = 0.0;
};

struct PathResult
{
    int handed = 0;       // frames handed to the facade
    int stored = 0;       // registered frames in the scan's frame store after its exit
    std::vector<FrameError> errors;  // per stored frame that could be matched to the path
    double seconds = 0.0;            // from the start to the stop of the scan
    double meanStepMm = 0.0;         // the path: mean camera travel between frames
    double meanStepDeg = 0.0;        // and mean camera turn between frames
    int fusedMarkers = 0;            // the engine's marker list when the scan was stopped
    int markersAfterExit = 0;        // the fused markers the facade keeps after its exit
};

// Median and largest value.
struct Spread
{
    double median = 0.0;
    double max = 0.0;
};
Spread spreadOf(std::vector<double> values);
Spread translationSpread(const PathResult& r);
Spread rotationSpread(const PathResult& r);

// Translation (mm) and rotation (degrees) between two camera-to-world poses.
void poseDifference(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b, double& mm, double& deg);

// The scan's own engine set-up: the facade's device properties and scan
// parameters for a scan of width x height frames into dataFolder/name.
ParamMap deviceProperties(const std::string& paramFolder, double depthScale, int width, int height, bool texture,
                          bool markerScan = false);
ParamMap scanParameters(const ParamMap& device, const std::string& dataFolder, const std::string& name);

// Pose errors of the frames stored in cacheFolder (a finished scan's
// "cache"): truthAt gives the true camera-to-world pose of the frame taken
// at a time stamp (seconds, as the engine stored it), or false when it has
// none. Fills result.stored and result.errors.
bool comparePoses(const std::string& cacheFolder, const std::function<bool(double, int&, DIZ::Matrix4x4&)>& truthAt,
                  PathResult& result, std::string& why);

// Synthetic frames handed to the facade one at a time, each once the engine
// has taken the one before (paced by the engine, not by a clock; the frames
// carry the time stamps of a stream of options.fps). workFolder: an empty
// folder for the camera files and the scan.
bool runPaced(const PathOptions& options, const std::string& workFolder, PathResult& result, std::string& why);

} // namespace trackpath
