// End to mesh: what the user waits for after ending a scan. A colour scan of
// 300 synthetic frames at 640 x 400 is recorded by the real scan engine; the
// document then fuses it (ScanDocument::fusePointCloud with the quick edit's
// type at the recommended dot pitch) and meshes the cloud at the recommended
// meshing level. Printed per scene: the time of each stage of the fusion and
// the meshing (from DIZ::StageClock), the end-to-mesh time, the peak resident
// set during fusion and meshing (VmHWM, reset before the fusion), the fused
// cloud's and the mesh's distance to the true surface (over the mesh's
// vertices and over its area), and the mesh's open borders. Beside it Open3D 0.16 on the same stored frames with the same
// poses: ScalableTSDFVolume integrate at the same voxel size (truncation 4
// voxels) and ExtractTriangleMesh, timed without the frame decoding.
//
// Scenes: the simulator's built-in scene, and two meshes of Debian's CGAL
// demo data (/usr/share/doc/libcgal-demo/data.tar.gz, read at run time;
// left out with a note when the archive is missing) scaled onto a plate and
// rendered by the simulator.
//
// Goals: end to mesh at most 10 s and at most 1.5 x Open3D's time; peak
// memory at most 1.5 GB. Asserts no time; the exit code is not 0 only when
// a scan or a step failed.
//
// Run from a Release build: bench_endtomesh [frames=300] [width=640]
// [height=400] [scene...] (scenes: builtin and the archive's mesh names,
// default: builtin elephant.off bunny00.off). NALOSCAN_ENDTOMESH_NO_OPEN3D
// set leaves Open3D out.

#include "../support/BenchProgram.h"
#include "../support/BenchView.h"
#include "ScanEngineRun.h"
#include "ScanProjectFixture.h"
#include "ScanToScene.h"
#include "SyntheticScanRecorder.h"

#include "SlamCompareDataset.h"
#include "SlamCompareMetrics.h"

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

#include "IScan.h"
#include "SyntheticScan.h"

#include "PointCloud.h"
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
#include <fstream>
#include <functional>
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
// the colour images carry texture, on a round plate of radius 160 mm (top at
// z = 0, 10 mm thick) with the built-in scene's markers.
std::shared_ptr<sim::Scene> sceneOfMesh(const DIZ::TriMesh& object)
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

std::vector<DIZ::Vector3f> toScene(const std::vector<DIZ::Vector3>& points, const DIZ::Matrix4x4& scanToScene)
{
    std::vector<DIZ::Vector3f> out;
    out.reserve(points.size());
    for (const DIZ::Vector3& p : points) {
        const DIZ::Vector3 q = scanToScene.TransformPoint(p);
        out.emplace_back(float(q.x), float(q.y), float(q.z));
    }
    return out;
}

std::vector<DIZ::Vector3> cloudPoints(const DIZ::PointCloud& cloud)
{
    std::vector<DIZ::Vector3> out;
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        if (cloud.IsPointValid(i)) {
            out.push_back(cloud.GetPointCoord(i));
        }
    }
    return out;
}

std::vector<DIZ::Vector3> meshPoints(const DIZ::TriMesh& mesh)
{
    std::vector<DIZ::Vector3> out;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        out.push_back(mesh.GetVertexCoord(v));
    }
    return out;
}

// Points spread evenly over the mesh's area, about one per `area` square
// millimetres (each triangle gets its share, the fractions carried over to
// the next; places from a fixed low-discrepancy sequence), so that an error
// measured at them is the mean over the surface, not over the vertices,
// whose density differs between meshers (an adaptive mesher puts fewer
// vertices where the points are sparse).
std::vector<DIZ::Vector3> areaSamples(const DIZ::TriMesh& mesh, double area)
{
    std::vector<DIZ::Vector3> out;
    double carry = 0.0;
    std::uint64_t n = 0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        const DIZ::Vector3 a = mesh.GetVertexCoord(ids[0]);
        const DIZ::Vector3 b = mesh.GetVertexCoord(ids[1]);
        const DIZ::Vector3 c = mesh.GetVertexCoord(ids[2]);
        carry += 0.5 * (b - a).Cross(c - a).Length() / area;
        for (; carry >= 1.0; carry -= 1.0, ++n) {
            // The plastic-number sequence, folded into the triangle.
            double u = std::fmod(0.5 + 0.7548776662466927 * double(n), 1.0);
            double v = std::fmod(0.5 + 0.5698402909980532 * double(n), 1.0);
            if (u + v > 1.0) {
                u = 1.0 - u;
                v = 1.0 - v;
            }
            out.push_back(a + (b - a) * u + (c - a) * v);
        }
    }
    return out;
}

constexpr double kSampleArea = 0.25;  // square millimetres per area sample

// ---------------------------------------------------------------- steps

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

// Records the synthetic scan into a new colour scan sub-project of a new
// project in folder.
bool recordScan(sim::SyntheticScan& synthetic, const std::string& folder, int frames, int width, int height,
                std::string& rootFile, std::string& scanFolder, int& registered, std::string& why)
{
    return scanfixture::recordColourScan(synthetic, folder, "endtomesh", frames, width, height, kFrameRate, rootFile,
                                         scanFolder, registered, why);
}

struct Open3DFigures
{
    bool ran = false;
    double decodeSeconds = 0.0;
    double integrateSeconds = 0.0;
    double extractSeconds = 0.0;
    double peakMiB = 0.0;
    int vertices = 0;
    SlamCompareMetrics::SurfaceError surface;
    SlamCompareMetrics::SurfaceError areaSurface;
    MeshBorders borders;
};

// Open3D's integrate-and-extract on the stored frames of the scan with the
// engine's poses.
Open3DFigures runOpen3D(const std::string& scanFolder, double voxel, const DIZ::Matrix4x4& scanToScene,
                        const SlamCompareMetrics& metrics)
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
    std::vector<DIZ::Vector3> points;
    for (const Eigen::Vector3d& v : mesh->vertices_) {
        points.emplace_back(v.x(), v.y(), v.z());
        ours.InsertVertex(DIZ::Vector3(v.x(), v.y(), v.z()));
    }
    for (const Eigen::Vector3i& t : mesh->triangles_) {
        ours.InsertTriangle(t.x(), t.y(), t.z());
    }
    out.vertices = int(points.size());
    out.surface = metrics.surfaceError(toScene(points, scanToScene));
    out.areaSurface = metrics.surfaceError(toScene(areaSamples(ours, kSampleArea), scanToScene));
    out.borders = borders(ours);
    return out;
}

struct SceneFigures
{
    std::string name;
    int registered = 0;
    double pitch = 0.0;
    double level = 0.0;
    double fusionSeconds = 0.0;
    double meshingSeconds = 0.0;
    double peakMiB = 0.0;
    int points = 0;
    int vertices = 0;
    std::vector<std::pair<std::string, double>> stages;
    SlamCompareMetrics::SurfaceError cloudError;
    SlamCompareMetrics::SurfaceError meshError;
    SlamCompareMetrics::SurfaceError meshAreaError;
    MeshBorders borders;
    Open3DFigures open3d;
    bool ok = false;
};

bool runScene(const std::string& name, sim::SyntheticScan& synthetic, int frames, int width, int height,
              SceneFigures& fig)
{
    fig.name = name;
    QTemporaryDir work;
    std::string rootFile, scanFolder, why;
    const auto recordStart = std::chrono::steady_clock::now();
    if (!recordScan(synthetic, work.path().toStdString() + "/p", frames, width, height, rootFile, scanFolder,
                    fig.registered, why)) {
        std::fprintf(stderr, "%s: scan of %d frames at %dx%d: %s\n", name.c_str(), frames, width, height,
                     why.c_str());
        return false;
    }
    std::printf("%s: %d of %d frames registered in %.1f s\n", name.c_str(), fig.registered, frames,
                benchui::secondsSince(recordStart));

    DIZ::Matrix4x4 scanToScene;
    if (!scanfixture::scanToScene(scanFolder, synthetic, frames, scanToScene, why)) {
        std::fprintf(stderr, "%s: no scan-to-scene motion: %s\n", name.c_str(), why.c_str());
        return false;
    }
    SlamCompareMetrics metrics;
    {
        std::vector<DIZ::Vector3f> points, normals;
        SlamCompareDataset::sampleSurface(synthetic.scene(), 0.35, points, normals);
        metrics.setSurface(std::move(points), std::move(normals));
    }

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
    if (!manager.openProject(QString::fromStdString(rootFile))) {
        std::fprintf(stderr, "%s: cannot open %s\n", name.c_str(), rootFile.c_str());
        return false;
    }
    std::shared_ptr<nl::ProjectNode> node;
    for (const std::shared_ptr<nl::ProjectNode>& n : manager.nodeList()) {
        if (n->name() == "scan 1") {
            node = n;
        }
    }
    if (!node || !manager.loadDocument(node)) {
        std::fprintf(stderr, "%s: cannot load the scan\n", name.c_str());
        return false;
    }
    manager.setCurrentNode(node);
    auto* scan = dynamic_cast<ScanDocument*>(manager.currentDocument());
    if (scan == nullptr) {
        std::fprintf(stderr, "%s: the current document is not a scan\n", name.c_str());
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
    onWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        fused = scan->fusePointCloud(fig.pitch, true, quickedit::kQuickFusionType, 0.0f, algo.extractCredibleRatio,
                                     algo.extractPointFrameCount, algo.extractIsolation, false);
        fig.fusionSeconds = benchui::secondsSince(start);
    });
    if (!fused || !scan->hasPointCloud()) {
        std::fprintf(stderr, "%s: the fusion failed\n", name.c_str());
        return false;
    }
    fig.points = scan->pointCount();
    fig.cloudError = metrics.surfaceError(toScene(cloudPoints(*scan->pointCloud()), scanToScene));

    const double configured = NaloScanConfig::getMeshingLevel(kQuickCurrent, quickedit::kDefaultMeshLevel);
    double recommended = configured;
    if (configured < quickedit::kLowestConfiguredLevel) {
        double maxLevel = 0.0;
        scan->meshingLevel(recommended, maxLevel);
    }
    fig.level = quickedit::meshLevel(configured, recommended);
    bool meshed = false;
    onWorker([&] {
        const auto start = std::chrono::steady_clock::now();
        meshed = scan->meshing(static_cast<float>(fig.level), false, 0.0f) == 0;
        fig.meshingSeconds = benchui::secondsSince(start);
    });
    fig.peakMiB = benchview::peakMb();
    fig.stages = DIZ::StageClock::take();
    if (!meshed || !scan->hasTriMesh()) {
        std::fprintf(stderr, "%s: the meshing failed\n", name.c_str());
        return false;
    }
    fig.vertices = scan->vertexCount();
    fig.meshError = metrics.surfaceError(toScene(meshPoints(*scan->triMesh()), scanToScene));
    fig.meshAreaError = metrics.surfaceError(toScene(areaSamples(*scan->triMesh(), kSampleArea), scanToScene));
    fig.borders = borders(*scan->triMesh());

    if (qEnvironmentVariableIsEmpty("NALOSCAN_ENDTOMESH_NO_OPEN3D")) {
        fig.open3d = runOpen3D(scanFolder, fig.pitch, scanToScene, metrics);
    }
    fig.ok = true;
    return true;
}

void printScene(const SceneFigures& f)
{
    std::printf("\n== %s: %d frames, pitch %.2f mm, level %.2f\n", f.name.c_str(), f.registered, f.pitch, f.level);
    double engine = 0.0;
    for (const auto& stage : f.stages) {
        // Reading the frames is part of the integration's time.
        const bool part = stage.first == "fusion frame reading";
        std::printf("  %-36s %8.2f s%s\n", stage.first.c_str(), stage.second, part ? "  (of the integration)" : "");
        if (stage.first.rfind("fusion ", 0) == 0 && !part) {
            engine += stage.second;
        }
    }
    std::printf("  %-36s %8.2f s  (document isolation removal, polls and waits)\n", "fusion outside the engine",
                f.fusionSeconds - engine);
    const double total = f.fusionSeconds + f.meshingSeconds;
    std::printf("  fusion %.2f s + meshing %.2f s = end to mesh %.2f s (goal <= 10 s: %s)\n", f.fusionSeconds,
                f.meshingSeconds, total, total <= 10.0 ? "met" : "missed");
    std::printf("  peak memory %.0f MiB (goal <= 1536 MiB: %s)\n", f.peakMiB, f.peakMiB <= 1536.0 ? "met" : "missed");
    std::printf("  cloud %d points: surface error mean %.3f mm, p95 %.3f mm, point-to-point %.3f mm\n", f.points,
                f.cloudError.meanMm, f.cloudError.p95Mm, f.cloudError.meanPointMm);
    std::printf("  mesh %d vertices: surface error mean %.3f mm, p95 %.3f mm (over the area: mean %.3f, p95 %.3f); "
                "%d border edges in %d loops\n",
                f.vertices, f.meshError.meanMm, f.meshError.p95Mm, f.meshAreaError.meanMm, f.meshAreaError.p95Mm,
                f.borders.borderEdges, f.borders.loops);
    if (f.open3d.ran) {
        const double o3d = f.open3d.integrateSeconds + f.open3d.extractSeconds;
        std::printf("  open3d: integrate %.2f s + extract %.2f s = %.2f s (frame decoding %.2f s not counted), "
                    "peak %.0f MiB\n",
                    f.open3d.integrateSeconds, f.open3d.extractSeconds, o3d, f.open3d.decodeSeconds,
                    f.open3d.peakMiB);
        std::printf("  open3d mesh %d vertices: surface error mean %.3f mm, p95 %.3f mm (over the area: mean %.3f, "
                    "p95 %.3f); %d border edges in %d loops\n",
                    f.open3d.vertices, f.open3d.surface.meanMm, f.open3d.surface.p95Mm, f.open3d.areaSurface.meanMm,
                    f.open3d.areaSurface.p95Mm, f.open3d.borders.borderEdges, f.open3d.borders.loops);
        std::printf("  ours / open3d %.2f (goal <= 1.5: %s)\n", o3d > 0.0 ? total / o3d : 0.0,
                    o3d > 0.0 && total <= 1.5 * o3d ? "met" : "missed");
    } else {
        std::printf("  open3d: not run\n");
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

    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    const int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    QTemporaryDir meshes;
    bool allOk = true;
    std::vector<SceneFigures> figures;
    for (const std::string& name : scenes) {
        const sim::SyntheticScan::Options options = scanfixture::orbitOptions(width, height, frames, kFrameRate);
        std::unique_ptr<sim::SyntheticScan> synthetic;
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
        }
        synthetic->setThreadCount(threads);
        SceneFigures fig;
        if (!runScene(name, *synthetic, frames, width, height, fig)) {
            allOk = false;
        }
        if (fig.ok) {
            printScene(fig);
        }
        figures.push_back(std::move(fig));
    }
    return allOk ? 0 : 1;
}
