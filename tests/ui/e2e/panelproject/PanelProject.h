#pragma once

// A project for the project panel's road and its export benchmark, made with
// the real scan engine from synthetic frames of the simulated scene:
//
//   "Scan A"   a textured scan (step 4: fused, meshed and textured, with its
//              cloud, mesh, textured mesh and JPEG) by the default simulated
//              scanner, its camera files kept in param/;
//   "Scan B"   frames only (step 1), by the default simulated scanner;
//   "Scan C"   frames only (step 1), monochrome, by a second simulated
//              scanner of its own serial and calibration (its description
//              lies in the test device folder the generator writes beside
//              the project);
//   "Model M"  a merged model whose merge sources are Scan B and Scan C.
//
// The project is made once per build directory into a template folder beside
// the program (under a lock file) and copied for every call.
//
// A second kind, for the road of the edit pages and the batch processing:
//
//   "Scan 1"   frames only (step 1), in colour, by the default simulated
//              scanner;
//   "Scan 2"   the same object from another start angle.
//
// A third kind, for the road of the frame list:
//
//   "Scan F"   a full-field scan (pattern 0) of frames, fused, meshed and
//              textured, in colour, by the default simulated scanner;
//   "Scan M"   a marker-framework scan (node kind 4) of frames only.

#include <memory>
#include <string>

namespace nl {
class NaloProject;
class ScanSubProject;
} // namespace nl

namespace panelproject {

// The default simulated scanner (data/devices/tovani.json) and the second one.
constexpr const char* kDefaultSerial = "SIM20240100010L11";
constexpr const char* kOtherSerial = "SIM20240200020L11";
constexpr const char* kProjectName = "panel";
constexpr const char* kEditProjectName = "edit";
constexpr const char* kFramesProjectName = "frames";

// Which project makeProject writes.
enum class ProjectKind
{
    Panel,  // the project panel's: Scan A, Scan B, Scan C and Model M
    Edit,   // two colour scans of frames only: Scan 1 and Scan 2
    Frames, // a full-field scan with frames and a fused cloud, a marker-framework scan
};

// The kind a generator's argument names ("panel", "edit", "frames"); false
// for another name.
bool kindFromName(const std::string& name, ProjectKind& kind);

// What a textured scan recording needs.
struct ScanRecipe
{
    int frames = 40;
    int width = 160;          // depth and colour images are width x height
    int height = 100;
    double startAngle = 0.0;  // the orbit's azimuth at the first frame, degrees
    std::string serial = kDefaultSerial;
    bool textured = true;     // fuse, mesh and texture after the recording
    bool colour = true;       // a colour scan; else recorded with the texture off, monochrome
    int jobTimeoutMs = 120000;
};

// Records recipe.frames frames into sub (a new, saved scan sub-project of
// project) and, when recipe.textured, fuses, meshes and textures them; the
// sub-project's properties are those the scan workflow records. The camera
// files of the recording rig are written to paramFolder first. why tells a
// failure.
bool recordScan(nl::NaloProject& project, nl::ScanSubProject& sub, const ScanRecipe& recipe,
                const std::string& paramFolder, std::string& why);

// Writes the device folder: the default scanner's description and the second
// scanner's (its first depth stream at the size Scan C was recorded at, so
// that its camera files are the ones kept in Scan C's param/ folder).
bool writeDeviceFolder(const std::string& folder, std::string& why);

struct PanelProject
{
    std::string rootFile;      // <folder>/panel.nalo
    std::string deviceFolder;  // <folder>/devices
    std::string summary;       // JSON: the scans and the model, see make_panel_project
};

// Copies the template (made first when missing; up to about a minute) into
// folder, which must hold no project yet, and fills out.
bool makePanelProject(const std::string& folder, PanelProject& out, std::string& why);
// The same for either kind (the root file is <folder>/edit.nalo for the edit
// project; it has no device folder of its own, deviceFolder stays empty).
bool makeProject(const std::string& folder, ProjectKind kind, PanelProject& out, std::string& why);

std::string templateFolder();
std::string templateFolder(ProjectKind kind);

} // namespace panelproject
