// End to mesh: what the user waits for after ending a scan, and how close
// the result comes to the object scanned. Two paths per scene, each through
// the scan engine's facade (nl::IScan) and the scan document as the program
// drives them:
//
// full field: a colour scan of 300 synthetic frames at 640 x 400 (depth and
//   colour), tracked by the object's features, on an orbit whose height
//   swings from 5 to 39 degrees above the target so that it sees the
//   object's foot;
// cross-line: 300 point frames of the simulated laser scanner's cross-line
//   stream (the default device, data/devices/tovani.json, 1600 x 1200 at
//   its 10 frames a second), tracked by the markers, on the device's own
//   path but with the same swing of height as the full-field orbit, rendered
//   by the device's frame renderer and handed over as the device layer's frame
//   objects (inputPointFrame), each once the engine took the one before.
//
// The document then fuses the scan (ScanDocument::fusePointCloud with the
// quick edit's type at the recommended dot pitch) and meshes the cloud at
// the recommended meshing level. Printed per scene and path: the frames
// kept (registered), the time of each stage of the fusion and the meshing
// (from DIZ::StageClock), fusion and meshing seconds (wall time, and the CPU
// time of all the process's threads, which other work on the machine changes
// less), the peak resident set
// during them (VmHWM, reset before the fusion), the fused cloud's and the
// mesh's mean distance to the true surface (to the nearest point of its
// triangles; the mesh's over its area), the share of the cloud's points
// whose normal faces the same way as the true surface at the nearest point
// (a point without normal does not), the share of the mesh's area that
// does, the mesh's components holding at least 1 % of its faces, and its
// open borders. Beside the full-field path Open3D 0.16 on the same stored
// frames with the same poses: ScalableTSDFVolume integrate at the same voxel
// size (truncation 4 voxels) and ExtractTriangleMesh, timed without the
// frame decoding. A table of every scene and path ends the output.
//
// Scenes: the simulator's built-in scene, and two meshes of Debian's CGAL
// demo data (/usr/share/doc/libcgal-demo/data.tar.gz, read at run time;
// left out with a note when the archive is missing) scaled to the built-in
// object's size. The full-field path renders them on a plate with the
// built-in scene's markers; the cross-line path gives the simulated scanner
// the scaled mesh as its scene's mesh file (scene.mesh), which the scanner
// stands on its own plate among its markers.
//
// Goals: facing shares of cloud and mesh at least 99 %; mean distances of
// cloud and mesh at most 0.3 mm; one large component; fusion plus meshing of
// a 300-frame scan at most 10 s and at most 1.5 x Open3D's time; peak memory
// at most 1.5 GB. Asserts no time; the exit code is not 0 only when a scan
// or a step failed.
//
// Run from a Release build: bench_endtomesh [frames=300] [width=640]
// [height=400] [scene...] (width and height: the full-field frames; scenes:
// builtin and the archive's mesh names, default: builtin elephant.off
// bunny00.off). NALOSCAN_ENDTOMESH_NO_OPEN3D set leaves Open3D out;
// NALOSCAN_ENDTOMESH_PATHS=full or =laser runs one path only.

#include "../support/BenchProgram.h"
#include "../support/BenchView.h"
#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "ScanToScene.h"
#include "SurfaceTruth.h"
#include "SyntheticScanRecorder.h"

#include "AlgoParameters.h"
#include "AppContext.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QuickEditRules.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"
#include "UtilModel.h"

#include "FrameStore.h"
#include "FusionFrame.h"
#include "StoreFusionSource.h"

#include "FrameData.h"
#include "IScan.h"
#include "Scan.h"
#include "SyntheticScan.h"

#include "DeviceDescription.h"
#include "FrameRenderer.h"
#include "SimFrame.h"
#include "StreamInfo.h"

#include "CameraRig.h"
#include "PlyWriter.h"
#include "PointCloud.h"
#include "Scene.h"
#include "StageClock.h"
#include "TriMesh.h"

#include <open3d/geometry/Image.h>
#include <open3d/geometry/RGBDImage.h>
#include <open3d/geometry/TriangleMesh.h>
#include <open3d/pipelines/integration/ScalableTSDFVolume.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr double kFrameRate = 25.0;
const QString kQuickCurrent = QStringLiteral("current");
const char* const kCgalData = "/usr/share/doc/libcgal-demo/data.tar.gz";
const char* const kLaserDevice = NALOSCAN_DATA_DIR "/devices/tovani.json";
constexpr double kLargeComponentShare = 0.01;

// ---------------------------------------------------------------- scenes

// An OFF file's triangles (polygons fanned); false when it cannot be read.
bool readOff(const std::string& file, DIZ::TriMesh& mesh)
{
    std::ifstream in(file);
    std::string word;
    if (!(in >> word) || word.find("OFF") == std::string::npos) {
        return false;
    }
    long nv = 0, nf = 0, ne = 0;
    if (!(in >> nv >> nf >> ne) || nv <= 0 || nf <= 0 || nv > 50000000 || nf > 50000000) {
        return false;
    }
    mesh.Clear();
    for (long i = 0; i < nv; ++i) {
        double x = 0, y = 0, z = 0;
        if (!(in >> x >> y >> z)) {
            return false;
        }
        std::string rest;
        std::getline(in, rest);
        mesh.InsertVertex(DIZ::Vector3(x, y, z));
    }
    for (long f = 0; f < nf; ++f) {
        int k = 0;
        if (!(in >> k) || k < 3) {
            return false;
        }
        std::vector<int> ids(static_cast<std::size_t>(k));
        for (int& id : ids) {
            if (!(in >> id) || id < 0 || id >= nv) {
                return false;
            }
        }
        std::string rest;
        std::getline(in, rest);
        for (int j = 1; j + 1 < k; ++j) {
            mesh.InsertTriangle(ids[0], ids[static_cast<std::size_t>(j)], ids[static_cast<std::size_t>(j + 1)]);
        }
    }
    return mesh.GetTriangleCount() > 0;
}

// The mesh scaled into the built-in scene's object space (within a radius of
// 100 mm, up to 130 mm high, standing on z = 0), coloured in bands so that
// the colour images carry texture.
std::shared_ptr<DIZ::TriMesh> objectOnFloor(const DIZ::TriMesh& object)
{
    DIZ::Vector3 lo, hi;
    object.GetBoundingBox(lo, hi);
    const DIZ::Vector3 size = hi - lo;
    const double scale =
        std::min(130.0 / std::max(size.z, 1e-9), 200.0 / std::max(std::hypot(size.x, size.y), 1e-9));
    auto mesh = std::make_shared<DIZ::TriMesh>(false, true);
    const DIZ::Vector3 centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z);
    for (int v = 0; v < object.GetVertexCount(); ++v) {
        const DIZ::Vector3 p = (object.GetVertexCoord(v) - centre) * scale;
        const bool dark = (int(std::floor(p.z / 8.0)) + int(std::floor(std::atan2(p.y, p.x) * 6.0))) % 2 != 0;
        mesh->InsertVertex(p, DIZ::Vector3(), dark ? DIZ::Color4(70, 90, 150) : DIZ::Color4(220, 200, 160));
    }
    for (int t = 0; t < object.GetTriangleCount(); ++t) {
        mesh->InsertTriangle(object.GetTriangle(t));
    }
    mesh->UpdateNormal();
    return mesh;
}

// The object on its floor (objectOnFloor) on a round plate of radius 160 mm
// (top at z = 0, 10 mm thick) with the built-in scene's markers.
std::shared_ptr<sim::Scene> sceneOfMesh(const DIZ::TriMesh& object)
{
    auto mesh = objectOnFloor(object);
    // The plate: rings and sectors, top and bottom, and its rim.
    constexpr int kSectors = 96;
    constexpr int kRings = 16;
    constexpr double kRadius = 160.0;
    constexpr double kThickness = 10.0;
    const int base = mesh->GetVertexCount();
    for (int side = 0; side < 2; ++side) {
        const double z = side == 0 ? 0.0 : -kThickness;
        mesh->InsertVertex(DIZ::Vector3(0, 0, z), DIZ::Vector3(), DIZ::Color4(200, 200, 200));
        for (int r = 1; r <= kRings; ++r) {
            for (int s = 0; s < kSectors; ++s) {
                const double a = 2.0 * M_PI * s / kSectors;
                const double rad = kRadius * r / kRings;
                const bool dark = (r + s) % 2 != 0;
                mesh->InsertVertex(DIZ::Vector3(rad * std::cos(a), rad * std::sin(a), z), DIZ::Vector3(),
                                   dark ? DIZ::Color4(60, 60, 60) : DIZ::Color4(230, 230, 230));
            }
        }
    }
    const int perSide = 1 + kRings * kSectors;
    const auto at = [&](int side, int ring, int sector) {
        return ring == 0 ? base + side * perSide : base + side * perSide + 1 + (ring - 1) * kSectors + sector % kSectors;
    };
    for (int side = 0; side < 2; ++side) {
        for (int r = 0; r < kRings; ++r) {
            for (int s = 0; s < kSectors; ++s) {
                const int a = at(side, r, s), b = at(side, r, s + 1), c = at(side, r + 1, s), d = at(side, r + 1, s + 1);
                if (side == 0) {  // facing up
                    if (r > 0) {
                        mesh->InsertTriangle(a, c, d);
                        mesh->InsertTriangle(a, d, b);
                    } else {
                        mesh->InsertTriangle(a, c, d);
                    }
                } else {
                    if (r > 0) {
                        mesh->InsertTriangle(a, d, c);
                        mesh->InsertTriangle(a, b, d);
                    } else {
                        mesh->InsertTriangle(a, d, c);
                    }
                }
            }
        }
    }
    for (int s = 0; s < kSectors; ++s) {
        const int a = at(0, kRings, s), b = at(0, kRings, s + 1), c = at(1, kRings, s), d = at(1, kRings, s + 1);
        mesh->InsertTriangle(a, c, d);
        mesh->InsertTriangle(a, d, b);
    }
    mesh->UpdateNormal();
    auto scene = std::make_shared<sim::Scene>(mesh);
    scene->setMarkers(sim::Scene::makeBuiltIn(sim::Scene::BuiltInOptions())->markers());
    return scene;
}

// The archive's data/meshes/name extracted into folder; empty when it
// cannot be.
std::string extractMesh(const QString& folder, const std::string& name)
{
    QProcess tar;
    tar.setWorkingDirectory(folder);
    tar.start(QStringLiteral("tar"), {QStringLiteral("xzf"), QString::fromLatin1(kCgalData),
                                      QStringLiteral("data/meshes/") + QString::fromStdString(name)});
    if (!tar.waitForFinished(120000) || tar.exitCode() != 0) {
        return std::string();
    }
    const QString file = folder + QStringLiteral("/data/meshes/") + QString::fromStdString(name);
    return QFileInfo::exists(file) ? file.toStdString() : std::string();
}

// ---------------------------------------------------------------- figures

struct MeshBorders
{
    int borderEdges = 0;
    int loops = 0;
};

// Edges used by one triangle, and the loops they form.
MeshBorders borders(const DIZ::TriMesh& mesh)
{
    std::unordered_map<std::uint64_t, int> uses;
    const auto key = [](int a, int b) {
        return (std::uint64_t(std::uint32_t(std::min(a, b))) << 32) | std::uint32_t(std::max(a, b));
    };
    for (const DIZ::Triangle& t : *mesh.GetTriangleList()) {
        for (int k = 0; k < 3; ++k) {
            ++uses[key(t[k], t[(k + 1) % 3])];
        }
    }
    MeshBorders out;
    std::vector<int> parent(static_cast<std::size_t>(mesh.GetVertexCount()));
    for (std::size_t i = 0; i < parent.size(); ++i) {
        parent[i] = int(i);
    }
    std::function<int(int)> find = [&](int v) {
        while (parent[std::size_t(v)] != v) {
            parent[std::size_t(v)] = parent[std::size_t(parent[std::size_t(v)])];
            v = parent[std::size_t(v)];
        }
        return v;
    };
    std::vector<char> onBorder(parent.size(), 0);
    for (const auto& kv : uses) {
        if (kv.second != 1) {
            continue;
        }
        ++out.borderEdges;
        const int a = int(kv.first >> 32), b = int(kv.first & 0xFFFFFFFFu);
        onBorder[std::size_t(a)] = onBorder[std::size_t(b)] = 1;
        parent[std::size_t(find(a))] = find(b);
    }
    for (std::size_t v = 0; v < parent.size(); ++v) {
        if (onBorder[v] && find(int(v)) == int(v)) {
            ++out.loops;
        }
    }
    return out;
}

// ---------------------------------------------------------------- steps

// CPU time of every thread of the process so far: beside other work on the
// machine the wall time says little of the cost.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs fn on a worker thread while this (GUI) thread runs its event loop.
void onWorker(const std::function<void()>& fn)
{
    QEventLoop loop;
    QThread* worker = QThread::create(fn);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
}

// What a recording leaves for the document: the project's file, the scan's
// folder, the frames handed over and kept, and the motion from the scan's
// coordinates to the scene's.
struct Recording
{
    std::string rootFile;
    std::string scanFolder;
    int handed = 0;
    int registered = 0;
    DIZ::Matrix4x4 scanToScene;
};

// The full-field path: the synthetic colour scan recorded into a new colour
// scan sub-project of a new project in folder.
bool recordFullField(sim::SyntheticScan& synthetic, const std::string& folder, int frames, int width, int height,
                     Recording& out, std::string& why)
{
    out.handed = frames;
    if (!scanfixture::recordColourScan(synthetic, folder, "endtomesh", frames, width, height, kFrameRate, out.rootFile,
                                       out.scanFolder, out.registered, why)) {
        return false;
    }
    return scanfixture::scanToScene(out.scanFolder, synthetic, frames, out.scanToScene, why);
}

// The simulated laser scanner: its description (its scene's mesh file
// replaced when one is given), the renderer of its frames and its
// cross-line stream.
struct LaserDevice
{
    kx::detail::DeviceDescription description;
    std::shared_ptr<kx::detail::FrameRenderer> renderer;
    kx::StreamInfo stream;
};

// The hand of both paths goes down to 5 degrees above the target's height
// and back up to 39 in the course of the scan, as a user scans the foot of an
// object: from 23 degrees and above (the simulated scanner's own path) the
// object's underside near the plate is never in view, and its mesh falls in
// two.
constexpr double kFootElevation = 22.0;
constexpr double kFootElevationSwing = 17.0;

bool makeLaserDevice(const std::string& meshFile, LaserDevice& out, std::string& why)
{
    std::ifstream in(kLaserDevice);
    std::stringstream text;
    text << in.rdbuf();
    const std::string path(kLaserDevice);
    if (!in || !kx::detail::DeviceDescription::parse(text.str(), path.substr(0, path.find_last_of('/')),
                                                     out.description, why)) {
        why = std::string(kLaserDevice) + ": " + why;
        return false;
    }
    out.description.scene.meshPath = meshFile;
    out.description.scene.elevation = kFootElevation;
    out.description.scene.elevationAmplitude = kFootElevationSwing;
    const auto stream = std::find_if(out.description.depthStreams.begin(), out.description.depthStreams.end(),
                                     [](const kx::StreamInfo& s) { return s.format == kx::Format::PointsCrossLine; });
    if (stream == out.description.depthStreams.end()) {
        why = "the simulated laser scanner has no cross-line stream";
        return false;
    }
    out.stream = *stream;
    out.renderer = kx::detail::FrameRenderer::create(out.description, why);
    return out.renderer != nullptr;
}

// The motion from a laser scan's coordinates to the scene's: the first frame
// the engine registered is found among the frames handed over by its points
// (the mean distance of some of them to the nearest point of the frame),
// and the pose the engine gave it is set against that frame's true pose.
bool laserScanToScene(const std::string& scanFolder, const std::vector<std::vector<DIZ::Vector3>>& handed,
                      const std::vector<DIZ::Matrix4x4>& truePoses, DIZ::Matrix4x4& out, std::string& why)
{
    AS::SLAM::FrameStore store;
    std::string error;
    if (!store.open(scanFolder + "/cache", &error)) {
        why = "the scan's frame store cannot be opened: " + error;
        return false;
    }
    std::vector<AS::SLAM::FrameIndex> frames;
    store.getFrameIndices(frames, true, true);
    DIZ::PointCloud cloud;
    DIZ::Matrix4x4 pose;
    if (frames.empty() ||
        !store.getFramePointCloud(frames[0].mFusionId, frames[0].mFrameId, false, 0, cloud, pose) ||
        cloud.GetPointCount() == 0) {
        why = "the first registered frame cannot be read";
        return false;
    }
    std::vector<DIZ::Vector3> probes;
    const int step = std::max(1, cloud.GetPointCount() / 25);
    for (int i = 0; i < cloud.GetPointCount(); i += step) {
        if (cloud.IsPointValid(i)) {
            probes.push_back(cloud.GetPointCoord(i));
        }
    }
    int best = -1;
    double bestMean = std::numeric_limits<double>::max();
    for (std::size_t f = 0; f < handed.size(); ++f) {
        if (handed[f].empty()) {
            continue;
        }
        double sum = 0.0;
        for (const DIZ::Vector3& p : probes) {
            double nearest = std::numeric_limits<double>::max();
            for (const DIZ::Vector3& q : handed[f]) {
                nearest = std::min(nearest, (q - p).LengthSquared());
            }
            sum += std::sqrt(nearest);
        }
        const double mean = sum / double(std::max<std::size_t>(1, probes.size()));
        if (mean < bestMean) {
            bestMean = mean;
            best = int(f);
        }
    }
    if (best < 0 || bestMean > 0.05) {
        why = "the first registered frame matches no frame handed over";
        return false;
    }
    out = truePoses[std::size_t(best)] * pose.AffineInverse();
    return true;
}

// The cross-line path: frames point frames of the laser scanner's stream
// recorded into a new laser scan sub-project of a new project in folder, as
// the scan workflow hands them over (the device layer's frame objects to
// inputPointFrame), each once the engine has taken the one before.
bool recordCrossLine(LaserDevice& device, const std::string& folder, int frames, Recording& out, std::string& why)
{
    scanfixture::configureEngine();
    const kx::detail::DeviceDescription& d = device.description;
    const sim::CameraRig rig = kx::detail::FrameRenderer::rigOf(d);
    std::string paramFolder;
    std::shared_ptr<nl::NaloProject> project;
    if (!scanfixture::createTemplateProject(folder, rig, "endtomesh", paramFolder, project, why)) {
        return false;
    }
    std::shared_ptr<nl::ScanSubProject> sub;
    int code = project->createScanSubProject("scan 1", nullptr, sub);
    if (code != 0 || !sub || (code = project->save()) != 0) {
        why = "cannot make the scan sub-project: " + std::to_string(code);
        return false;
    }
    const std::string depthScale = scanfixture::number(d.depthScale);
    scanfixture::ParamMap params =
        scanfixture::deviceProperties(paramFolder, depthScale, rig.depth.width, rig.depth.height);
    params["scan_pattern"] = "1";  // cross-line
    params["scan_mode"] = "1";     // by markers
    params["scan_texture"] = "0";
    params["scanner_name"] = d.serial;
    params["depth_zmax"] = std::to_string(d.depthMax);
    params["rgb_width"] = std::to_string(rig.colour.width);
    params["rgb_height"] = std::to_string(rig.colour.height);
    std::shared_ptr<nl::IScan> scan =
        scanfixture::startScanEngine(params, project->directory() + "/data", sub->guid(), why);
    if (!scan) {
        return false;
    }
    auto* facade = dynamic_cast<nl::Scan*>(scan.get());
    if (facade == nullptr) {
        why = "the scan engine is not the program's facade";
        scan->exitScan();
        return false;
    }
    kx::detail::FrameRenderer::Exposure exposure;
    exposure.depthScale = d.depthScale;
    exposure.depthMin = d.depthMin;
    exposure.depthMax = d.depthMax;
    const double fps = device.stream.frameRate > 0.0f ? device.stream.frameRate : 10.0;
    // The points each frame hands over, as the facade keeps them, and the
    // frame's true pose: to find the first registered frame again.
    std::vector<std::vector<DIZ::Vector3>> handed;
    std::vector<DIZ::Matrix4x4> truePoses;
    const auto idle = [facade] { return facade->intakeBacklog() == 0; };
    scan->startScan();
    for (int i = 0; i < frames; ++i) {
        const double t = 1000.0 + i * 1000.0 / fps;
        auto frame = std::make_shared<kx::detail::SimFrame>(device.stream.format, device.stream.width,
                                                            device.stream.height, t, false);
        device.renderer->renderDepth(*frame, exposure, t, d.gyro);
        std::vector<DIZ::Vector3> points;
        for (const kx::PointRecord& p : frame->getPoints()) {
            if (p.z >= facade->depthMin() && p.z <= facade->depthMax()) {
                points.emplace_back(float(p.x), float(p.y), float(p.z));
            }
        }
        handed.push_back(std::move(points));
        truePoses.push_back(device.renderer->poseAt(t));
        scanfixture::waitUntil(idle, 10000);
        scan->inputPointFrame(nl::FrameData::create(frame, 0));
    }
    scanfixture::waitUntil(idle, 10000);
    scan->stopScan();
    out.handed = frames;
    out.registered = static_cast<int>(std::atof(scanfixture::scanParam(*scan, "frame_count").c_str()));
    const scanfixture::ScanOutcome outcome = scanfixture::readOutcome(*scan, out.registered, false);
    scan->exitScan();
    scan.reset();
    if (out.registered < 5) {
        why = "the engine registered " + std::to_string(out.registered) + " of " + std::to_string(frames) + " frames";
        return false;
    }
    scanfixture::setOutcomeProperties(*sub, outcome);
    scanfixture::setScannerProperties(*sub, depthScale, rig.depth.width, rig.depth.height, d.serial, false);
    sub->setProperty(nl::PropertyId::ScanPattern, "1");
    sub->setProperty(nl::PropertyId::ScanMode, "1");
    if ((code = project->save()) != 0) {
        why = "project save failed: " + std::to_string(code);
        return false;
    }
    out.rootFile = project->directory() + "/endtomesh.nalo";
    out.scanFolder = sub->directory();
    return laserScanToScene(out.scanFolder, handed, truePoses, out.scanToScene, why);
}

struct Open3DFigures
{
    bool ran = false;
    double decodeSeconds = 0.0;
    double integrateSeconds = 0.0;
    double extractSeconds = 0.0;
    double peakMiB = 0.0;
    int vertices = 0;
    endtomesh::MeshFigures mesh;
    MeshBorders borders;
};

// Open3D's integrate-and-extract on the stored frames of the scan with the
// engine's poses.
Open3DFigures runOpen3D(const std::string& scanFolder, double voxel, const DIZ::Matrix4x4& scanToScene,
                        const endtomesh::SurfaceTruth& truth)
{
    Open3DFigures out;
    AS::SLAM::FrameStore store;
    std::string error;
    if (!store.open(scanFolder + "/cache", &error)) {
        std::fprintf(stderr, "open3d: the frame store cannot be opened: %s\n", error.c_str());
        return out;
    }
    AS::SLAM::StoreFusionSource source(store, true);
    benchview::resetPeak();
    open3d::pipelines::integration::ScalableTSDFVolume volume(
        voxel, 4.0 * voxel, open3d::pipelines::integration::TSDFVolumeColorType::RGB8);
    AS::SLAM::FusionFrame frame;
    for (int i = 0; i < source.count(); ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!source.frame(i, frame) || frame.isPointFrame || !frame.hasDepth()) {
            continue;
        }
        const int w = frame.depthIntrinsics.width, h = frame.depthIntrinsics.height;
        open3d::geometry::Image depth;
        depth.Prepare(w, h, 1, 2);
        std::memcpy(depth.data_.data(), frame.depth.data(), frame.depth.size() * 2);
        open3d::geometry::Image colour;
        colour.Prepare(w, h, 3, 1);
        if (frame.hasColour() && frame.colourWidth == w && frame.colourHeight == h && frame.colourChannels == 3) {
            std::memcpy(colour.data_.data(), frame.colour.data(), frame.colour.size());
        } else {
            std::fill(colour.data_.begin(), colour.data_.end(), std::uint8_t(180));
        }
        auto rgbd = open3d::geometry::RGBDImage::CreateFromColorAndDepth(colour, depth, 1.0 / frame.depthScale,
                                                                         1.0e6, false);
        open3d::camera::PinholeCameraIntrinsic intrinsic(w, h, frame.depthIntrinsics.K(0, 0),
                                                         frame.depthIntrinsics.K(1, 1),
                                                         frame.depthIntrinsics.K(0, 2), frame.depthIntrinsics.K(1, 2));
        const DIZ::Matrix4x4 worldToCamera = frame.pose.AffineInverse();
        Eigen::Matrix4d extrinsic;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                extrinsic(r, c) = worldToCamera(r, c);
            }
        }
        out.decodeSeconds += benchui::secondsSince(start);
        start = std::chrono::steady_clock::now();
        volume.Integrate(*rgbd, intrinsic, extrinsic);
        out.integrateSeconds += benchui::secondsSince(start);
    }
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<open3d::geometry::TriangleMesh> mesh = volume.ExtractTriangleMesh();
    out.extractSeconds = benchui::secondsSince(start);
    out.peakMiB = benchview::peakMb();
    if (!mesh) {
        return out;
    }
    out.ran = true;
    DIZ::TriMesh ours;
    for (const Eigen::Vector3d& v : mesh->vertices_) {
        ours.InsertVertex(DIZ::Vector3(v.x(), v.y(), v.z()));
    }
    for (const Eigen::Vector3i& t : mesh->triangles_) {
        ours.InsertTriangle(t.x(), t.y(), t.z());
    }
    out.vertices = ours.GetVertexCount();
    out.mesh = endtomesh::measureMesh(truth, ours, scanToScene, kLargeComponentShare);
    out.borders = borders(ours);
    return out;
}

struct SceneFigures
{
    std::string name;
    std::string path;
    bool ok = false;
    std::string failure;
    int handed = 0;
    int registered = 0;
    double pitch = 0.0;
    double level = 0.0;
    double fusionSeconds = 0.0;
    double meshingSeconds = 0.0;
    double fusionCpuSeconds = 0.0;
    double meshingCpuSeconds = 0.0;
    double peakMiB = 0.0;
    int points = 0;
    int vertices = 0;
    std::vector<std::pair<std::string, double>> stages;
    endtomesh::CloudFigures cloud;
    endtomesh::MeshFigures mesh;
    MeshBorders borders;
    Open3DFigures open3d;
};

// The document's fusion and meshing of the recorded scan, as the quick edit
// page runs them, measured against the truth.
bool processDocument(const Recording& rec, const endtomesh::SurfaceTruth& truth, bool open3d, SceneFigures& fig)
{
    const char* name = fig.name.c_str();
    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    struct Close
    {
        NaloProjectManager& manager;
        ~Close()
        {
            manager.closeProject();
            appctx::clearManagers();
        }
    } close{manager};
    if (!manager.openProject(QString::fromStdString(rec.rootFile))) {
        fig.failure = "cannot open " + rec.rootFile;
        return false;
    }
    std::shared_ptr<nl::ProjectNode> node;
    for (const std::shared_ptr<nl::ProjectNode>& n : manager.nodeList()) {
        if (n->name() == "scan 1") {
            node = n;
        }
    }
    if (!node || !manager.loadDocument(node)) {
        fig.failure = "cannot load the scan";
        return false;
    }
    manager.setCurrentNode(node);
    auto* scan = dynamic_cast<ScanDocument*>(manager.currentDocument());
    if (scan == nullptr) {
        fig.failure = "the current document is not a scan";
        return false;
    }

    // The quick edit page's parameters.
    std::string serial;
    const double floor = node->getProperty(nl::PropertyId::ScannerSn, serial) == 0
                             ? quickedit::devicePitchFloor(util::modelIndexFromSerial(serial))
                             : 0.0;
    fig.pitch =
        quickedit::dotPitch(NaloScanConfig::getFuseSpacing(kQuickCurrent, quickedit::kDefaultSpacing), floor);
    const AlgoParameters algo = NaloScanConfig::readAlgoParameters();

    DIZ::StageClock::take();
    benchview::resetPeak();
    bool fused = false;
    const double fusionCpu = processCpuSeconds();
    onWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        fused = scan->fusePointCloud(fig.pitch, true, quickedit::kQuickFusionType, 0.0f, algo.extractCredibleRatio,
                                     algo.extractPointFrameCount, algo.extractIsolation, false);
        fig.fusionSeconds = benchui::secondsSince(start);
    });
    fig.fusionCpuSeconds = processCpuSeconds() - fusionCpu;
    if (!fused || !scan->hasPointCloud()) {
        fig.failure = "the fusion failed";
        return false;
    }
    fig.points = scan->pointCount();
    fig.cloud = endtomesh::measureCloud(truth, *scan->pointCloud(), rec.scanToScene);

    const double configured = NaloScanConfig::getMeshingLevel(kQuickCurrent, quickedit::kDefaultMeshLevel);
    double recommended = configured;
    if (configured < quickedit::kLowestConfiguredLevel) {
        double maxLevel = 0.0;
        scan->meshingLevel(recommended, maxLevel);
    }
    fig.level = quickedit::meshLevel(configured, recommended);
    bool meshed = false;
    const double meshingCpu = processCpuSeconds();
    onWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        meshed = scan->meshing(static_cast<float>(fig.level), false, 0.0f) == 0;
        fig.meshingSeconds = benchui::secondsSince(start);
    });
    fig.meshingCpuSeconds = processCpuSeconds() - meshingCpu;
    fig.peakMiB = benchview::peakMb();
    fig.stages = DIZ::StageClock::take();
    if (!meshed || !scan->hasTriMesh()) {
        fig.failure = "the meshing failed";
        return false;
    }
    fig.vertices = scan->vertexCount();
    fig.mesh = endtomesh::measureMesh(truth, *scan->triMesh(), rec.scanToScene, kLargeComponentShare);
    fig.borders = borders(*scan->triMesh());
    if (open3d && qEnvironmentVariableIsEmpty("NALOSCAN_ENDTOMESH_NO_OPEN3D")) {
        fig.open3d = runOpen3D(rec.scanFolder, fig.pitch, rec.scanToScene, truth);
    }
    std::printf("%s, %s: fused and meshed\n", name, fig.path.c_str());
    return true;
}

const char* goal(bool met)
{
    return met ? "met" : "missed";
}

void printScene(const SceneFigures& f)
{
    std::printf("\n== %s, %s: %d of %d frames kept, pitch %.2f mm, level %.2f\n", f.name.c_str(), f.path.c_str(),
                f.registered, f.handed, f.pitch, f.level);
    double engine = 0.0;
    for (const auto& stage : f.stages) {
        // The frames are read beside the integration, within its time.
        const bool part = stage.first == "fusion frame reading";
        std::printf("  %-36s %8.2f s%s\n", stage.first.c_str(), stage.second, part ? "  (beside the integration)" : "");
        if (stage.first.rfind("fusion ", 0) == 0 && !part) {
            engine += stage.second;
        }
    }
    std::printf("  %-36s %8.2f s  (document isolation removal, polls and waits)\n", "fusion outside the engine",
                f.fusionSeconds - engine);
    const double total = f.fusionSeconds + f.meshingSeconds;
    std::printf("  fusion %.2f s + meshing %.2f s = end to mesh %.2f s (goal <= 10 s: %s)\n", f.fusionSeconds,
                f.meshingSeconds, total, goal(total <= 10.0));
    std::printf("  CPU time of all threads: fusion %.2f s, meshing %.2f s\n", f.fusionCpuSeconds, f.meshingCpuSeconds);
    std::printf("  peak memory %.0f MiB (goal <= 1536 MiB: %s)\n", f.peakMiB, goal(f.peakMiB <= 1536.0));
    std::printf("  cloud %d points (%d with a normal): mean distance %.3f mm (goal <= 0.3: %s), facing %.2f %% "
                "(goal >= 99: %s)\n",
                f.points, f.cloud.withNormal, f.cloud.meanDistanceMm, goal(f.cloud.meanDistanceMm <= 0.3),
                100.0 * f.cloud.facingShare, goal(f.cloud.facingShare >= 0.99));
    std::printf("  mesh %d vertices, %d faces, %.0f mm2: mean distance %.3f mm (goal <= 0.3: %s), area facing "
                "%.2f %% (goal >= 99: %s)\n",
                f.vertices, f.mesh.faces, f.mesh.areaMm2, f.mesh.meanDistanceMm, goal(f.mesh.meanDistanceMm <= 0.3),
                100.0 * f.mesh.facingShare, goal(f.mesh.facingShare >= 0.99));
    std::string largeFaces;
    for (const int faces : f.mesh.largeFaces) {
        largeFaces += (largeFaces.empty() ? "" : ", ") + std::to_string(faces);
    }
    std::printf("  mesh components %d, large (>= 1 %% of the faces) %d (goal 1: %s; faces %s); %d border edges in "
                "%d loops\n",
                f.mesh.components, f.mesh.largeComponents, goal(f.mesh.largeComponents == 1), largeFaces.c_str(),
                f.borders.borderEdges, f.borders.loops);
    if (f.open3d.ran) {
        const double o3d = f.open3d.integrateSeconds + f.open3d.extractSeconds;
        std::printf("  open3d: integrate %.2f s + extract %.2f s = %.2f s (frame decoding %.2f s not counted), "
                    "peak %.0f MiB\n",
                    f.open3d.integrateSeconds, f.open3d.extractSeconds, o3d, f.open3d.decodeSeconds,
                    f.open3d.peakMiB);
        std::printf("  open3d mesh %d vertices, %d faces: mean distance %.3f mm, area facing %.2f %%, large "
                    "components %d; %d border edges in %d loops\n",
                    f.open3d.vertices, f.open3d.mesh.faces, f.open3d.mesh.meanDistanceMm,
                    100.0 * f.open3d.mesh.facingShare, f.open3d.mesh.largeComponents, f.open3d.borders.borderEdges,
                    f.open3d.borders.loops);
        std::printf("  ours / open3d %.2f (goal <= 1.5: %s)\n", o3d > 0.0 ? total / o3d : 0.0,
                    goal(o3d > 0.0 && total <= 1.5 * o3d));
    }
}

// Every scene and path in one table.
void printTable(const std::vector<SceneFigures>& figures)
{
    std::printf("\n%-14s %-10s %9s %8s %8s %8s %9s %9s %9s %9s %6s\n", "scene", "path", "kept", "fuse s", "mesh s",
                "cpu s", "cloud mm", "mesh mm", "cloud n%", "mesh a%", "large");
    for (const SceneFigures& f : figures) {
        const std::string kept = std::to_string(f.registered) + "/" + std::to_string(f.handed);
        if (!f.ok) {
            std::printf("%-14s %-10s %9s  %s\n", f.name.c_str(), f.path.c_str(), kept.c_str(), f.failure.c_str());
            continue;
        }
        std::printf("%-14s %-10s %9s %8.2f %8.2f %8.2f %9.3f %9.3f %9.2f %9.2f %6d\n", f.name.c_str(), f.path.c_str(),
                    kept.c_str(), f.fusionSeconds, f.meshingSeconds, f.fusionCpuSeconds + f.meshingCpuSeconds,
                    f.cloud.meanDistanceMm, f.mesh.meanDistanceMm,
                    100.0 * f.cloud.facingShare, 100.0 * f.mesh.facingShare, f.mesh.largeComponents);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchui::startBenchProcess(argc, argv);
    benchui::ScanSize size;
    if (!benchui::scanSizeArguments(argc, argv, "bench_endtomesh [frames>=5] [width>=16] [height>=16] [scene...]", size)) {
        return 2;
    }
    const int frames = size.frames;
    const int width = size.width;
    const int height = size.height;
    std::vector<std::string> scenes;
    for (int i = 4; i < argc; ++i) {
        scenes.emplace_back(argv[i]);
    }
    if (scenes.empty()) {
        scenes = {"builtin", "elephant.off", "bunny00.off"};
    }
    const QString paths = qEnvironmentVariable("NALOSCAN_ENDTOMESH_PATHS");
    const bool runFull = paths.isEmpty() || paths == QLatin1String("full");
    const bool runLaser = paths.isEmpty() || paths == QLatin1String("laser");

    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    QTemporaryDir meshes;
    bool allOk = true;
    std::vector<SceneFigures> figures;
    const auto run = [&](const std::string& name, const char* path, const std::function<bool(const std::string&,
                                                                                              Recording&, std::string&)>& record,
                         const DIZ::TriMesh& truthMesh, bool open3d) {
        SceneFigures fig;
        fig.name = name;
        fig.path = path;
        QTemporaryDir work;
        Recording rec;
        const auto start = std::chrono::steady_clock::now();
        std::string why;
        if (!record(work.path().toStdString() + "/p", rec, why)) {
            fig.failure = "the scan: " + why;
        } else {
            std::printf("%s, %s: %d of %d frames kept, recorded in %.1f s\n", name.c_str(), path, rec.registered,
                        rec.handed, benchui::secondsSince(start));
            const endtomesh::SurfaceTruth truth(truthMesh);
            fig.ok = processDocument(rec, truth, open3d, fig);
        }
        fig.handed = rec.handed != 0 ? rec.handed : frames;
        fig.registered = rec.registered;
        if (fig.ok) {
            printScene(fig);
        } else {
            std::fprintf(stderr, "%s, %s: %s\n", name.c_str(), path, fig.failure.c_str());
            allOk = false;
        }
        std::fflush(stdout);
        figures.push_back(std::move(fig));
    };

    for (const std::string& name : scenes) {
        sim::SyntheticScan::Options options = scanfixture::orbitOptions(width, height, frames, kFrameRate);
        options.orbit.elevation = kFootElevation;
        options.orbit.elevationAmplitude = kFootElevationSwing;
        std::unique_ptr<sim::SyntheticScan> synthetic;
        std::string meshFile;  // the scaled object as the laser scanner's scene mesh
        if (name == "builtin") {
            synthetic = std::make_unique<sim::SyntheticScan>(options);
        } else {
            if (!QFileInfo::exists(QString::fromLatin1(kCgalData))) {
                std::printf("%s: left out, no %s (Debian package libcgal-demo)\n", name.c_str(), kCgalData);
                continue;
            }
            const std::string file = extractMesh(meshes.path(), name);
            DIZ::TriMesh object;
            if (file.empty() || !readOff(file, object)) {
                std::fprintf(stderr, "%s: cannot read it from %s\n", name.c_str(), kCgalData);
                allOk = false;
                continue;
            }
            synthetic = std::make_unique<sim::SyntheticScan>(
                sceneOfMesh(object), sim::CameraRig::makeDefault(width, height, width, height),
                sim::Trajectory(options.orbit), frames, kFrameRate, options.render, options.seed);
            meshFile = meshes.path().toStdString() + "/" + name + ".ply";
            std::string error;
            if (!nl::modelio::PlyWriter::writeTriMesh(*objectOnFloor(object), meshFile, nl::modelio::PlyWriteOptions(),
                                                      &error)) {
                std::fprintf(stderr, "%s: cannot write %s: %s\n", name.c_str(), meshFile.c_str(), error.c_str());
                allOk = false;
                meshFile.clear();
            }
        }
        synthetic->setThreadCount(threads);
        if (runFull) {
            run(name, "full field",
                [&](const std::string& folder, Recording& rec, std::string& why) {
                    return recordFullField(*synthetic, folder, frames, width, height, rec, why);
                },
                synthetic->scene().mesh(), true);
        }
        if (runLaser && (name == "builtin" || !meshFile.empty())) {
            LaserDevice device;
            std::string why;
            if (!makeLaserDevice(meshFile, device, why)) {
                std::fprintf(stderr, "%s, cross-line: no simulated laser scanner: %s\n", name.c_str(), why.c_str());
                allOk = false;
                continue;
            }
            run(name, "cross-line",
                [&](const std::string& folder, Recording& rec, std::string& why2) {
                    return recordCrossLine(device, folder, frames, rec, why2);
                },
                device.renderer->scene()->mesh(), false);
        }
    }
    printTable(figures);
    return allOk ? 0 : 1;
}
