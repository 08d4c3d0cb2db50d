/*
 * Builds small scan projects by feeding synthetic frames to the scan engine, and hands out copies
 * of them for UI tests. makeProject has ensureTemplate look for a finished template of the wanted
 * kind and, when there is none, run that kind's generator from the kinds() table. A generator
 * creates and saves the project and its sub-projects first, then fills the scans through
 * recordScan, and writes done.txt as its last step. The template is then copied into the caller's
 * folder, and the opened copy is described as JSON before it is closed.
 */
#include "PanelProject.h"

#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "SyntheticScanRecorder.h"

#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ScanSubProject.h"

#include "IScan.h"

#include "CameraParamFiles.h"
#include "SyntheticScan.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace panelproject {
namespace {

// Raise when the generated content changes: old templates are then ignored.
constexpr const char* kVersion = "v2";
// The kinds have separate versions, so raising this one gives the edit template a new folder and
// leaves the templates of the other two kinds in use.
constexpr const char* kEditVersion = "v3";
constexpr const char* kFramesVersion = "v2";
// Frames per second, used both to build the synthetic orbit in scanOptions and to feed the
// recording in recordScan; the two must agree.
constexpr double kFrameRate = 25.0;
// Key of the camera files the simulated scanners read.
constexpr const char* kAccessKey = "324cb782d5c6d345";
// Scan C's (the second scanner's) image size: another calibration.
constexpr int kOtherWidth = 320;
// With kOtherWidth this sets both Scan C's recipe and the second scanner's first depth stream in
// otherDescription. The two places must keep the same size, or the description no longer fits the
// recorded scan.
constexpr int kOtherHeight = 200;

using scanfixture::ParamMap;

// Turns a recipe into simulator options: size, frame count and rate go through orbitOptions, and
// the start angle is set on the result. Scans that differ in startAngle alone thus see the same
// scene from shifted camera positions.
sim::SyntheticScan::Options scanOptions(const ScanRecipe& recipe)
{
    sim::SyntheticScan::Options options =
        scanfixture::orbitOptions(recipe.width, recipe.height, recipe.frames, kFrameRate);
    options.orbit.startAngle = recipe.startAngle;
    return options;
}

// The default scanner's description with the serial, name and first depth
// stream replaced.
QJsonObject otherDescription(const QJsonObject& base)
{
    QJsonObject other = base;
    other[QStringLiteral("serial")] = QString::fromLatin1(kOtherSerial);
    other[QStringLiteral("name")] = QStringLiteral("Tovani (second)");
    other.remove(QStringLiteral("brightnessGainMap"));
    // toObject() and toArray() return copies, so the changed array has to be put back into
    // streams, and streams back into other, for the edit to reach the result.
    QJsonObject streams = other[QStringLiteral("streams")].toObject();
    QJsonArray depth = streams[QStringLiteral("depth")].toArray();
    // Prepending makes the 320 x 200 stream the first one; the streams of the base description
    // stay in the list behind it.
    depth.prepend(QJsonObject{{QStringLiteral("format"), 3},
                              {QStringLiteral("width"), kOtherWidth},
                              {QStringLiteral("height"), kOtherHeight},
                              {QStringLiteral("fps"), 10}});
    streams[QStringLiteral("depth")] = depth;
    other[QStringLiteral("streams")] = streams;
    return other;
}

bool writeJson(const std::string& path, const QJsonObject& object)
{
    QFile file(QString::fromStdString(path));
    // write() returns the number of bytes, or -1 on an error, so the comparison with 0 counts a
    // failed write and an empty one as failures. The file is closed when it goes out of scope.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(object).toJson()) > 0;
}

// Makes the Panel template in folder. The order matters: the sub-projects are created and saved
// before recording, the model takes its mesh and counts from the finished Scan A, and the device
// folder and done.txt come last. A failure returns false with the reason in why and leaves no
// done.txt behind from this run.
bool generate(const std::string& folder, std::string& why)
{
    scanfixture::configureEngine();
    std::error_code ec;
    const std::string projectFolder = folder + "/project";
    fs::create_directories(projectFolder, ec);
    std::shared_ptr<nl::NaloProject> project;
    int code = nl::NaloProject::create(projectFolder, kProjectName, project);
    if (code != 0 || !project) {
        why = "NaloProject::create failed: " + std::to_string(code);
        return false;
    }
    std::shared_ptr<nl::ScanSubProject> subs[3];
    const char* names[3] = {"Scan A", "Scan B", "Scan C"};
    for (int i = 0; i < 3; ++i) {
        code = project->createScanSubProject(names[i], nullptr, subs[i]);
        if (code != 0 || !subs[i]) {
            why = "createScanSubProject failed: " + std::to_string(code);
            return false;
        }
    }
    std::shared_ptr<nl::ModelSubProject> model;
    code = project->createModelSubProject("Model M", nullptr, model);
    // The chained test saves the project once the model exists, and leaves the save's result in
    // code for the message. recordScan expects sub-projects that are already saved.
    if (code != 0 || !model || (code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }

    // The defaults as they stand: 40 frames of 160 x 100 from angle 0, in colour, then fused,
    // meshed and textured.
    ScanRecipe textured;
    ScanRecipe framesOnly;
    framesOnly.frames = 12;
    framesOnly.startAngle = 150.0;
    framesOnly.textured = false;
    // Copied after framesOnly is filled, so it takes over the 12 frames and the skipped
    // processing; the lines below change the angle, image size, serial and colour.
    ScanRecipe other = framesOnly;
    other.startAngle = 60.0;
    other.width = kOtherWidth;
    other.height = kOtherHeight;
    other.serial = kOtherSerial;
    other.colour = false;
    const ScanRecipe* recipes[3] = {&textured, &framesOnly, &other};
    for (int i = 0; i < 3; ++i) {
        // The image size decides the calibration, so the folder is named by width: Scan A and Scan
        // B share camera-160, while Scan C gets camera-320. With one common folder, Scan C's
        // camera files would land among those of the other two.
        const std::string camera = folder + "/camera-" + std::to_string(recipes[i]->width);
        if (!recordScan(*project, *subs[i], *recipes[i], camera, why)) {
            why = std::string(names[i]) + ": " + why;
            return false;
        }
    }

    // The merged model: Scan B and Scan C in Scan B's coordinates; its mesh is
    // Scan A's coloured mesh (the panel shows and exports it; the merge
    // itself is not this project's concern).
    const std::string scanMesh = subs[0]->directory() + "/fuse_mesh_rgb.ply";
    // Needs Scan A's recording to be complete; recordScan has already checked that
    // fuse_mesh_rgb.ply exists for a textured recipe.
    fs::copy_file(scanMesh, model->meshPath(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "the model mesh cannot be written: " + ec.message();
        return false;
    }
    // The model's mesh is a copy of Scan A's, so Scan A's vertex and face counts hold for it too
    // and need no recount.
    std::string vertices;
    std::string faces;
    subs[0]->getProperty(nl::PropertyId::VertexCount, vertices);
    subs[0]->getProperty(nl::PropertyId::FaceCount, faces);
    // The bare file name is stored, not the full path: the project is later copied out of the
    // template folder, and a full path would still point back into the template.
    model->setProperty(nl::PropertyId::MeshFile, fs::path(model->meshPath()).filename().string());
    model->setProperty(nl::PropertyId::ModelType, "1");
    model->setProperty(nl::PropertyId::ModelColorType, "1");
    model->setProperty(nl::PropertyId::VertexCount, vertices);
    model->setProperty(nl::PropertyId::FaceCount, faces);
    const auto identity = DIZ::Matrix4x4::Identity().ToVector();
    // Sources and matrices are matched by position: the first matrix belongs to Scan B and the
    // second to Scan C.
    if ((code = model->setMergeSources({subs[1]->guid(), subs[2]->guid()}, {identity, identity})) != 0) {
        why = "setMergeSources failed: " + std::to_string(code);
        return false;
    }
    if ((code = project->save()) != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    // Written inside the project folder so that it is copied along with the project; makeProject
    // then reports it as <folder>/devices.
    if (!writeDeviceFolder(folder + "/project/devices", why)) {
        return false;
    }
    // The mark of a finished template, written after everything else. ensureTemplate tests that
    // the file exists and does not read the version in it; the version that counts is the one in
    // the folder's name.
    std::ofstream done(folder + "/done.txt");
    done << kVersion << "\n";
    return static_cast<bool>(done);
}

// The edit project: two colour scans of frames only, of one object from two
// start angles.
bool generateEdit(const std::string& folder, std::string& why)
{
    scanfixture::configureEngine();
    std::error_code ec;
    const std::string projectFolder = folder + "/project";
    fs::create_directories(projectFolder, ec);
    std::shared_ptr<nl::NaloProject> project;
    int code = nl::NaloProject::create(projectFolder, kEditProjectName, project);
    if (code != 0 || !project) {
        why = "NaloProject::create failed: " + std::to_string(code);
        return false;
    }
    const char* names[2] = {"Scan 1", "Scan 2"};
    // Paired by index with names: Scan 1 starts at 0 degrees and Scan 2 at 150, so they see the
    // object from different sides.
    const double startAngles[2] = {0.0, 150.0};
    std::shared_ptr<nl::ScanSubProject> subs[2];
    for (int i = 0; i < 2; ++i) {
        code = project->createScanSubProject(names[i], nullptr, subs[i]);
        if (code != 0 || !subs[i]) {
            why = "createScanSubProject failed: " + std::to_string(code);
            return false;
        }
    }
    if ((code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        ScanRecipe recipe;
        // Frames fed in real time are dropped while the machine is busy:
        // enough of them that a loaded test run still registers what the
        // engine needs.
        recipe.frames = 16;
        recipe.startAngle = startAngles[i];
        recipe.textured = false;
        recipe.colour = true;
        // Both scans have the default image size and so the same rig, which lets them share one
        // camera folder.
        if (!recordScan(*project, *subs[i], recipe, folder + "/camera", why)) {
            why = std::string(names[i]) + ": " + why;
            return false;
        }
    }
    std::ofstream done(folder + "/done.txt");
    done << kEditVersion << "\n";
    return static_cast<bool>(done);
}

// The frame list's project: a full-field colour scan with frames and its
// fused cloud (textured too), and a marker-framework scan of frames only.
bool generateFrames(const std::string& folder, std::string& why)
{
    scanfixture::configureEngine();
    std::error_code ec;
    const std::string projectFolder = folder + "/project";
    fs::create_directories(projectFolder, ec);
    std::shared_ptr<nl::NaloProject> project;
    int code = nl::NaloProject::create(projectFolder, kFramesProjectName, project);
    if (code != 0 || !project) {
        why = "NaloProject::create failed: " + std::to_string(code);
        return false;
    }
    const char* names[2] = {"Scan F", "Scan M"};
    std::shared_ptr<nl::ScanSubProject> subs[2];
    for (int i = 0; i < 2; ++i) {
        code = project->createScanSubProject(names[i], nullptr, subs[i]);
        if (code != 0 || !subs[i]) {
            why = "createScanSubProject failed: " + std::to_string(code);
            return false;
        }
    }
    if ((code = project->save()) != 0) {
        why = "the project could not be made: " + std::to_string(code);
        return false;
    }
    // Few enough frames that the frame list shows them all without scrolling.
    ScanRecipe fullField;
    // textured keeps its default of true, so this scan is also fused, meshed and textured, while
    // the marker scan below stops after its frames.
    fullField.frames = 12;
    ScanRecipe markers;
    markers.frames = 12;
    markers.startAngle = 90.0;
    markers.textured = false;
    const ScanRecipe* recipes[2] = {&fullField, &markers};
    for (int i = 0; i < 2; ++i) {
        if (!recordScan(*project, *subs[i], *recipes[i], folder + "/camera", why)) {
            why = std::string(names[i]) + ": " + why;
            return false;
        }
    }
    // recordScan has saved the project by now, so the pattern and the type set here reach the disk
    // through the extra save below.
    subs[0]->setProperty(nl::PropertyId::ScanPattern, "0");
    subs[1]->setType(4);
    if ((code = project->save()) != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    std::ofstream done(folder + "/done.txt");
    done << kFramesVersion << "\n";
    return static_cast<bool>(done);
}

// What each kind is made of: its generator, template folder, project name
// and version.
struct KindInfo
{
    ProjectKind kind;
    // Serves twice: kindFromName matches it against the caller's argument, and templateFolder
    // starts the folder name with it.
    const char* name;
    // Fills the given template folder, writes done.txt there last, and returns false with why set
    // on a failure.
    bool (*generator)(const std::string& folder, std::string& why);
    const char* projectName;
    const char* version;
    const char* label; // the template's lock and log name
};

// One row per kind; a new kind is one more row (and its enumerator).
const std::vector<KindInfo>& kinds()
{
    // Built once, on the first call, and not changed afterwards, so the pointers kindInfo returns
    // into it stay valid for the rest of the run.
    static const std::vector<KindInfo> table = {
        {ProjectKind::Panel, "panel", generate, kProjectName, kVersion, "panelproject"},
        {ProjectKind::Edit, "edit", generateEdit, kEditProjectName, kEditVersion, "editproject"},
        {ProjectKind::Frames, "frames", generateFrames, kFramesProjectName, kFramesVersion, "framesproject"},
    };
    return table;
}

// Finds the row by a linear search. The result is never null: a kind without a row gets the first
// row, Panel's, so a new enumerator needs its row before it is used.
const KindInfo* kindInfo(ProjectKind kind)
{
    for (const KindInfo& info : kinds()) {
        if (info.kind == kind) {
            return &info;
        }
    }
    return &kinds().front();
}

bool ensureTemplate(ProjectKind kind, std::string& why)
{
    const KindInfo* info = kindInfo(kind);
    // The lambda decides whether a template is ready: a folder without done.txt, such as one left
    // by a generator that stopped halfway, does not count.
    return scanfixture::ensureTemplate(
        templateFolder(kind), [](const std::string& folder) { return fs::exists(folder + "/done.txt"); },
        info->generator, info->label, why);
}

// Describes one project node for the summary. Scans and models get a kind and a folder, and scans
// also their step, serial and frame count; a node of another type has no kind entry. Counts read
// through property are JSON strings, not numbers.
QJsonObject describe(const std::shared_ptr<nl::ProjectNode>& node)
{
    QJsonObject out;
    out[QStringLiteral("name")] = QString::fromStdString(node->name());
    out[QStringLiteral("guid")] = QString::fromStdString(node->guid());
    // The result of getProperty is not checked; a property that leaves value untouched shows up as
    // an empty string.
    auto property = [&](int id) {
        std::string value;
        node->getProperty(id, value);
        return QString::fromStdString(value);
    };
    if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
        out[QStringLiteral("kind")] = QStringLiteral("scan");
        out[QStringLiteral("folder")] = QString::fromStdString(scan->directory());
        out[QStringLiteral("step")] = scan->scanStep();
        out[QStringLiteral("serial")] = property(nl::PropertyId::ScannerSn);
        out[QStringLiteral("frames")] = property(nl::PropertyId::VfCount);
    } else if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
        out[QStringLiteral("kind")] = QStringLiteral("model");
        out[QStringLiteral("folder")] = QString::fromStdString(model->directory());
    }
    out[QStringLiteral("points")] = property(nl::PropertyId::PointCount);
    out[QStringLiteral("vertices")] = property(nl::PropertyId::VertexCount);
    out[QStringLiteral("faces")] = property(nl::PropertyId::FaceCount);
    return out;
}

} // namespace

// Runs one whole recording: writes the camera files, starts the engine on them, feeds the
// synthetic frames, processes them if asked, then stores the results in the sub-project and saves.
// Success also requires the expected files on disk. On a failure why names the cause, and files
// already written stay where they are.
bool recordScan(nl::NaloProject& project, nl::ScanSubProject& sub, const ScanRecipe& recipe,
                const std::string& paramFolder, std::string& why)
{
    scanfixture::configureEngine();
    sim::SyntheticScan synthetic(scanOptions(recipe));
    // hardware_concurrency() may return 0 when the count is unknown; the maximum keeps at least
    // two threads, so 0 gives 2 and 8 gives 8.
    synthetic.setThreadCount(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    std::error_code ec;
    fs::create_directories(paramFolder, ec);
    std::string error;
    // Has to come before the engine starts, because the device properties below point it to
    // paramFolder for its calibration.
    if (!sim::CameraParamFiles::writeLocalFolder(synthetic.rig(), paramFolder, kAccessKey, &error)) {
        why = "camera files: " + error;
        return false;
    }
    // Formatted once, so that the engine's device properties and the properties stored in the
    // sub-project carry the identical text.
    const std::string depthScale = scanfixture::number(synthetic.rig().depthScale);
    ParamMap device = scanfixture::deviceProperties(paramFolder, depthScale, recipe.width, recipe.height);
    device["scanner_name"] = recipe.serial;
    device["scan_texture"] = recipe.colour ? "1" : "0";
    // The engine writes under the project's data folder by the sub-project's guid, which ties its
    // output to this sub-project.
    std::shared_ptr<nl::IScan> scan =
        scanfixture::startScanEngine(device, project.directory() + "/data", sub.guid(), why);
    if (!scan) {
        return false;
    }
    int registered = 0;
    // processScan runs only after a successful recording and only for a textured recipe. Either
    // failure still ends the scan through exitScan before returning.
    if (!scanfixture::recordRegistered(*scan, synthetic, recipe.frames, kFrameRate, registered, why) ||
        (recipe.textured && !scanfixture::processScan(*scan, recipe.jobTimeoutMs, why))) {
        scan->exitScan();
        return false;
    }
    // Read while the scan is still running, since the next lines end it and release the engine's
    // object; the outcome is then kept in a plain value.
    const scanfixture::ScanOutcome outcome = scanfixture::readOutcome(*scan, registered, recipe.textured);
    scan->exitScan();
    scan.reset();

    scanfixture::setOutcomeProperties(sub, outcome);
    scanfixture::setScannerProperties(sub, depthScale, recipe.width, recipe.height, recipe.serial, recipe.colour);
    const int code = project.save();
    if (code != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    const std::string folder = sub.directory();
    // What a recording must leave even without processing; a textured recipe adds the fused cloud,
    // both meshes and the texture image. The first missing entry is named in why.
    std::vector<std::string> wanted = {"raw_preview.ply", "cache", "param/Pl.bin"};
    if (recipe.textured) {
        wanted.insert(wanted.end(), {"fuse.ply", "fuse_mesh_rgb.ply", "fuse_mesh_tex.ply", "fuse_mesh_tex.jpg"});
    }
    for (const std::string& file : wanted) {
        if (!fs::exists(folder + "/" + file)) {
            why = "the scan left no " + file;
            return false;
        }
    }
    return true;
}

bool writeDeviceFolder(const std::string& folder, std::string& why)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    QFile base(QStringLiteral(NALOSCAN_DATA_DIR "/devices/tovani.json"));
    if (!base.open(QIODevice::ReadOnly)) {
        why = "no default scanner description in " NALOSCAN_DATA_DIR "/devices";
        return false;
    }
    const QJsonObject description = QJsonDocument::fromJson(base.readAll()).object();
    QJsonObject first = description;
    // Dropped here as in otherDescription, so neither simulated scanner's description holds a
    // brightness gain map.
    first.remove(QStringLiteral("brightnessGainMap"));
    if (!writeJson(folder + "/tovani.json", first) || !writeJson(folder + "/tovani-second.json",
                                                                 otherDescription(description))) {
        why = "cannot write the device descriptions into " + folder;
        return false;
    }
    return true;
}

std::string templateFolder()
{
    return templateFolder(ProjectKind::Panel);
}

// Joins the program's folder, the kind's name and its version, for example "editproject-v3" for
// Edit. Raising a version therefore leads to a folder that does not exist yet, and the template is
// made anew.
std::string templateFolder(ProjectKind kind)
{
    const KindInfo* info = kindInfo(kind);
    return scanfixture::programFolder() + "/" + info->name + "project-" + info->version;
}

// Leaves kind unchanged when the name is unknown, so the caller must check the result before using
// it.
bool kindFromName(const std::string& name, ProjectKind& kind)
{
    for (const KindInfo& info : kinds()) {
        if (name == info.name) {
            kind = info.kind;
            return true;
        }
    }
    return false;
}

bool makePanelProject(const std::string& folder, PanelProject& out, std::string& why)
{
    return makeProject(folder, ProjectKind::Panel, out, why);
}

// Makes sure the template exists, copies it into folder, and fills out from the opened copy rather
// than from the template, so paths and guids in the summary are those of the caller's project.
bool makeProject(const std::string& folder, ProjectKind kind, PanelProject& out, std::string& why)
{
    // Clears whatever the caller passed in; deviceFolder thus stays empty for the Edit and Frames
    // kinds, which do not set it below.
    out = PanelProject();
    scanfixture::configureEngine();
    if (!ensureTemplate(kind, why)) {
        return false;
    }
    std::shared_ptr<nl::NaloProject> project;
    // Hands back the copied project already open, for reading its nodes, and sets out.rootFile.
    if (!scanfixture::copyTemplateProject(templateFolder(kind), folder, kindInfo(kind)->projectName, project,
                                          out.rootFile, why)) {
        return false;
    }
    if (kind == ProjectKind::Panel) {
        out.deviceFolder = folder + "/devices";
    }
    QJsonArray nodes;
    for (const auto& child : project->children()) {
        nodes.append(describe(child));
    }
    QJsonObject summary{{QStringLiteral("project"), QString::fromStdString(out.rootFile)},
                        {QStringLiteral("devices"), QString::fromStdString(out.deviceFolder)},
                        {QStringLiteral("default_serial"), QString::fromLatin1(kDefaultSerial)},
                        {QStringLiteral("other_serial"), QString::fromLatin1(kOtherSerial)},
                        {QStringLiteral("nodes"), nodes}};
    out.summary = QJsonDocument(summary).toJson(QJsonDocument::Compact).toStdString();
    // Closed after the nodes are described; the summary holds plain text by then and no longer
    // needs the open project.
    project->close(false);
    return true;
}

} // namespace panelproject
