#include "Manager.h"

#include "CameraParams.h"
#include "CameraStreamParam.h"
#include "FileUtils.h"
#include "FrameStore.h"
#include "GlobalFusion.h"
#include "MarkPointUtils.h"
#include "MeshTextureUtils.h"
#include "ModelParser.h"
#include "TextureViewSource.h"
#include "ParamParser.h"
#include "RegDepthErrorCode.h"
#include "SLAMConfig.h"
#include "StoredFrameInfo.h"

#include "CameraParamFiles.h"
#include "Scene.h"
#include "Trajectory.h"
#include "SyntheticScan.h"

#include "ImageInfo.h"
#include "KdTree.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include "TestSupport.h"

#include "../fusion/SimFrameSource.h"
#include "../fusion/SurfaceDistance.h"

#include "DIZWrapper.h"
#include "GeometryTransform.h"
#include "ModelProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <future>
#include <random>
#include <thread>

using AS::SLAM::FrameExtraInfo;
using AS::SLAM::FrameIndex;
using AS::SLAM::Manager;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

sim::SyntheticScan::Options scanOptions(int frames)
{
    sim::SyntheticScan::Options o;
    o.depthWidth = kWidth;
    o.depthHeight = kHeight;
    o.colourWidth = 320;
    o.colourHeight = 200;
    o.frameCount = frames;
    o.render.infrared = false;
    return o;
}

// The camera set of a synthetic rig as the device layer hands it over.
AS::CameraParams cameraSet(const sim::SyntheticScan& scan, const std::string& folder, int width = kWidth,
                           int height = kHeight)
{
    std::string error;
    EXPECT_TRUE(sim::CameraParamFiles::writeLocalFolder(scan.rig(), folder, std::string(), &error)) << error;
    AS::CameraParams params;
    EXPECT_TRUE(AS::CameraParams::LoadCameraParams(folder, params, &error)) << error;
    AS::CameraStreamParam stream(static_cast<float>(scan.rig().depthScale), 1e10f, 0.1f, width, height, width,
                                 height, 320, 200, 0);
    params.setStreamParam(stream);
    return params;
}

// A manager initialised on projectPath with the scan's camera set.
// extraParams: parameter text merged over the configuration.
std::unique_ptr<Manager> makeManager(const std::string& projectPath, const AS::CameraParams& camera,
                                     bool colour = true, const std::string& extraParams = std::string())
{
    auto m = std::make_unique<Manager>();
    AS::ParamParser parser;
    AS::SLAMConfig::Param param;
    param.depthWidth = kWidth;
    param.depthHeight = kHeight;
    param.colour = colour;
    EXPECT_TRUE(m->initParamParser(param, parser));
    if (!extraParams.empty()) {
        EXPECT_TRUE(m->loadParamParser(extraParams, parser));
    }
    EXPECT_TRUE(m->init(0, 0, projectPath, parser, "cache", "dump"));
    EXPECT_TRUE(m->setCameraParams(0, camera));
    m->setFuseColor(colour);
    m->setImageInfo(320, 200, 3, 0);
    return m;
}

struct Fed
{
    int accepted = 0;
    int taken = 0;
    std::vector<int> errors;
    std::vector<DIZ::Matrix4x4> poses;  // pose after each accepted frame
    std::vector<int> acceptedFrames;    // scan frame index of each accepted frame
};

// The frame as a device's point frame: its depth pixels unprojected with
// the depth camera, and its markers.
void toPoints(const sim::Frame& f, const AS::CameraParams& camera, double depthScale, std::vector<float>& points,
              std::vector<AS::MarkerPoint>& markers)
{
    const auto& K = camera.getPL().K;
    points.clear();
    for (int v = 0; v < f.depth.height; ++v) {
        for (int u = 0; u < f.depth.width; ++u) {
            const std::uint16_t d = f.depth.at(u, v);
            if (d == 0)
                continue;
            const double z = d * depthScale;
            points.push_back(static_cast<float>((u - K(0, 2)) * z / K(0, 0)));
            points.push_back(static_cast<float>((v - K(1, 2)) * z / K(1, 1)));
            points.push_back(static_cast<float>(z));
        }
    }
    markers.clear();
    for (const sim::MarkerObservation& o : f.markers) {
        AS::MarkerPoint m;
        m.x = float(o.record.x);
        m.y = float(o.record.y);
        m.z = float(o.record.z);
        m.nx = float(o.record.nx);
        m.ny = float(o.record.ny);
        m.nz = float(o.record.nz);
        m.attribute0 = float(o.record.diameter);
        markers.push_back(m);
    }
}

// Changes a point frame before it is handed over (points, markers).
using PointFrameEdit = std::function<void(std::vector<float>&, std::vector<AS::MarkerPoint>&)>;

// Feeds frames first..last-1 one at a time and registers each (as point
// frames when camera is given, changed by edit when given).
Fed feed(Manager& m, sim::SyntheticScan& scan, int first, int last, const AS::CameraParams* pointsOf = nullptr,
         const std::vector<std::int32_t>& deviceTimes = {}, const PointFrameEdit& edit = nullptr)
{
    Fed fed;
    sim::Frame f;
    std::vector<float> points;
    std::vector<AS::MarkerPoint> frameMarkers;
    for (int i = first; i < last; ++i) {
        EXPECT_TRUE(scan.frame(i, f));
        FrameExtraInfo info;
        if (static_cast<std::size_t>(i - first) < deviceTimes.size())
            info.deviceTime = deviceTimes[static_cast<std::size_t>(i - first)];
        if (pointsOf) {
            toPoints(f, *pointsOf, scan.rig().depthScale, points, frameMarkers);
            if (edit)
                edit(points, frameMarkers);
            EXPECT_TRUE(m.addDepthFrameToAddQueue(points, frameMarkers, info));
        } else {
            EXPECT_TRUE(m.addDepthFrameToPreloadQueueEx(f.depth.data.data(), f.depth.data.size(),
                                                        f.colour.data.data(), f.colour.data.size(), info));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool taken = false;
        while (!taken && std::chrono::steady_clock::now() < deadline) {
            taken = m.addOnePointCloudFromQueue();
            if (!taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(taken) << "frame " << i;
        m.process();
        ++fed.taken;
        int error = -1;
        int count = 0;
        DIZ::Matrix4x4 pose;
        std::vector<AS::MarkerPoint> markers;
        auto cloud = m.getLastRegistedPointCloud(error, pose, markers, count, nullptr);
        fed.errors.push_back(error);
        if (error == 0) {
            EXPECT_TRUE(cloud && cloud->GetValidPointCount() > 0);
            EXPECT_EQ(count, 1);
            ++fed.accepted;
            fed.poses.push_back(pose);
            fed.acceptedFrames.push_back(i);
        }
    }
    return fed;
}

double translationError(const DIZ::Matrix4x4& a, const DIZ::Matrix4x4& b)
{
    return std::sqrt(std::pow(a(0, 3) - b(0, 3), 2) + std::pow(a(1, 3) - b(1, 3), 2) + std::pow(a(2, 3) - b(2, 3), 2));
}

// Positions of a cloud's valid points, for exact comparisons.
std::vector<float> positions(const DIZ::PointCloud& c)
{
    std::vector<float> out;
    for (int i = 0; i < c.GetPointCount(); ++i) {
        if (!c.IsPointValid(i))
            continue;
        const DIZ::Vector3 p = c.GetPointCoord(i);
        out.push_back(static_cast<float>(p.x));
        out.push_back(static_cast<float>(p.y));
        out.push_back(static_cast<float>(p.z));
    }
    return out;
}

// Share of a mesh's area in its largest part (triangles joined through
// shared vertices).
double largestPartShare(const DIZ::TriMesh& mesh)
{
    std::vector<int> parent(static_cast<std::size_t>(mesh.GetVertexCount()));
    for (std::size_t v = 0; v < parent.size(); ++v)
        parent[v] = static_cast<int>(v);
    const std::function<int(int)> root = [&](int v) {
        while (parent[static_cast<std::size_t>(v)] != v)
            v = parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
        return v;
    };
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        parent[static_cast<std::size_t>(root(ids[1]))] = root(ids[0]);
        parent[static_cast<std::size_t>(root(ids[2]))] = root(ids[0]);
    }
    std::map<int, double> areas;
    double total = 0.0;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        const DIZ::Vector3 a = mesh.GetVertexCoord(ids[0]);
        const double area = 0.5 * (mesh.GetVertexCoord(ids[1]) - a).Cross(mesh.GetVertexCoord(ids[2]) - a).Length();
        areas[root(ids[0])] += area;
        total += area;
    }
    double largest = 0.0;
    for (const auto& part : areas)
        largest = std::max(largest, part.second);
    return total > 0.0 ? largest / total : 0.0;
}

class SlamManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = dir.pathStd() + "/sub";
        camera = cameraSet(scan, dir.pathStd() + "/param");
    }

    nltest::TempDir dir;
    sim::SyntheticScan scan{scanOptions(40)};
    std::string project;
    AS::CameraParams camera;
};

} // namespace

// One scan through its whole life: live tracking against the truth, preview
// and dirty flags, undo and redo of a fragment, reload by a new manager,
// fusion, meshing, texturing and the exported files.
TEST_F(SlamManagerTest, ScanLifeFromTrackingToExports)
{
    auto m = makeManager(project, camera);
    m->setLiveParam(1, 0.4f);
    m->setLimit(60);
    m->setPreviewCacheRenderDirty(false);
    m->setPreviewPendRenderDirty(false);

    // --- fragment 1: tracked poses follow the truth
    const Fed a = feed(*m, scan, 0, 24);
    ASSERT_GE(a.accepted, 20);
    EXPECT_TRUE(m->isPreviewPendRenderDirty());
    const DIZ::Matrix4x4 truth0Inv = scan.pose(a.acceptedFrames.front()).AffineInverse();
    double worst = 0.0;
    for (std::size_t k = 0; k < a.poses.size(); ++k) {
        const DIZ::Matrix4x4 truth = truth0Inv * scan.pose(a.acceptedFrames[k]);
        worst = std::max(worst, translationError(a.poses[k], truth));
    }
    EXPECT_LT(worst, 3.0) << "largest camera position error (mm)";
    std::vector<float> qualities;
    std::vector<int> frames;
    auto pend = m->getPendPreview(qualities, frames, false);
    ASSERT_TRUE(pend);
    EXPECT_GT(pend->GetPointCount(), 1000);
    EXPECT_EQ(qualities.size(), static_cast<std::size_t>(pend->GetPointCount()));
    EXPECT_EQ(frames.size(), qualities.size());
    EXPECT_EQ(m->getPreviewCache(false)->GetPointCount(), 0) << "nothing ended a fragment yet";
    // The same preview asked for and taken when ready (made on the
    // fragment's worker).
    std::shared_ptr<DIZ::PointCloud> taken;
    std::vector<float> takenQualities;
    std::vector<int> takenFrames;
    double ms = -1.0;
    ASSERT_TRUE(m->takePendPreview(taken, takenQualities, takenFrames, ms));
    EXPECT_FALSE(taken) << "nothing asked for yet";
    m->requestPendPreview();
    ASSERT_TRUE(
        nltest::waitUntil([&] { return m->takePendPreview(taken, takenQualities, takenFrames, ms); }, 60000));
    ASSERT_TRUE(taken);
    EXPECT_EQ(positions(*taken), positions(*pend));
    EXPECT_EQ(takenQualities, qualities);
    EXPECT_EQ(takenFrames, frames);
    EXPECT_GE(ms, 0.0);

    m->requestPendPreview();
    m->addDepthFrameComplete();
    ASSERT_TRUE(m->takePendPreview(taken, takenQualities, takenFrames, ms));
    EXPECT_FALSE(taken) << "the fragment ended before the preview was taken";

    EXPECT_FALSE(m->isProcessing());
    EXPECT_TRUE(m->isPreviewCacheRenderDirty());
    const std::vector<float> previewA = positions(*m->getPreviewCache(false));
    EXPECT_NEAR(double(previewA.size() / 3), double(pend->GetPointCount()), 0.01 * pend->GetPointCount())
        << "the pending part of the only fragment is the whole model";
    EXPECT_EQ(m->getPendPreview(false)->GetPointCount(), 0);
    EXPECT_EQ(m->getFrameValidCount(), static_cast<unsigned>(a.accepted));

    // --- fragment 2, then undo and redo it
    const Fed b = feed(*m, scan, 24, 34);
    ASSERT_GE(b.accepted, 8);
    m->addDepthFrameComplete();
    const std::vector<float> previewAB = positions(*m->getPreviewCache(false));
    EXPECT_GT(previewAB.size(), previewA.size());

    m->rollbackStart();
    m->setPreviewCacheRenderDirty(false);
    ASSERT_TRUE(m->rollbackOneFragment(15, nullptr));
    EXPECT_TRUE(m->isPreviewCacheRenderDirty());
    EXPECT_EQ(positions(*m->getPreviewCache(false)), previewA) << "undo gives the preview before the fragment";
    EXPECT_EQ(m->getFrameValidCount(), static_cast<unsigned>(a.accepted));
    EXPECT_TRUE(m->canRollbackOneFragment());
    ASSERT_TRUE(m->recoverOneFragment(nullptr));
    EXPECT_EQ(positions(*m->getPreviewCache(false)), previewAB) << "redo gives the preview back";
    EXPECT_EQ(m->getFrameValidCount(), static_cast<unsigned>(a.accepted + b.accepted));
    EXPECT_FALSE(m->recoverOneFragment(nullptr));
    m->rollbackEnd();

    // --- the stored frames reload in a new manager
    std::vector<FrameIndex> stored;
    m->getFrameIndices(stored, true, true);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(a.accepted + b.accepted));
    {
        auto again = makeManager(project + "_other", camera);
        ASSERT_TRUE(again->loadProjectByPath(project + "/cache", 0, false));
        std::vector<FrameIndex> reloaded;
        again->getFrameIndices(reloaded, true, true);
        ASSERT_EQ(reloaded.size(), stored.size());
        DIZ::Matrix4x4 p1;
        DIZ::Matrix4x4 p2;
        ASSERT_TRUE(m->getFramePose(stored.back().mFusionId, stored.back().mFrameId, p1));
        ASSERT_TRUE(again->getFramePose(reloaded.back().mFusionId, reloaded.back().mFrameId, p2));
        EXPECT_EQ(p1, p2);
        EXPECT_EQ(again->getKeyFrameCount(), m->getKeyFrameCount());
        auto preview = again->createProjectPreview(true, 0.0, 4, 200);
        ASSERT_TRUE(preview);
        EXPECT_GT(preview->GetPointCount(), 500);
    }

    // --- fusion, meshing, texturing, exports
    // The fusion integrates every stored frame: its estimate for the key
    // frames a caller counts is that of all the frames, each a quarter of
    // 640 x 400.
    const int keys = m->getKeyFrameCount();
    ASSERT_GT(keys, 0);
    const int quarters = static_cast<int>(std::lround(m->getFrameValidCount() * double(kWidth * kHeight) / (640 * 400)));
    EXPECT_FLOAT_EQ(m->estimateOptimizeAndIntegrateTime(keys, 0.7f, 1.0f, 1),
                    AS::SLAM::GlobalFusion::estimateOptimizeAndIntegrateTime(quarters, 0.7f, 1.0f, 1));
    // A mesh level finer by one has four times the surface cells.
    EXPECT_GT(m->estimateMeshReconstructTime(6.0f, 1000), 3.0f * m->estimateMeshReconstructTime(5.0f, 1000));
    EXPECT_EQ(m->estimateMeshReconstructTime(5.0f, 0), 0.0f);
    AS::SLAM::TrackingSettings::Fusion fs = m->getFuseSettings();
    fs.fuseType = AS::SLAM::GlobalFuseTsdf;
    fs.pitchMode = 2;
    fs.pitch = 2.5f;
    m->setFuseSettings(fs);
    m->resetGlobalFuseProgress();
    ASSERT_TRUE(m->generatePointCloud(false));
    EXPECT_EQ(m->getGlobalFuseProgress(), 100);
    auto fused = m->getFinalPointCloud();
    ASSERT_TRUE(fused);
    EXPECT_GT(fused->GetPointCount(), 500);
    EXPECT_TRUE(fused->HasNormal());
    EXPECT_NEAR(m->getLiveParam(3), 2.5f, 1e-6);
    EXPECT_NEAR(m->getFinalPointCloudDensity(true), 2.5, 1.0);

    ASSERT_TRUE(m->generateMesh(2.0, 0.0, false));
    EXPECT_EQ(m->getMeshProgress(), 100);
    auto mesh = m->getFinalMesh();
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->GetTriangleCount(), 200);
    {
        // The mesh is closed where the scan saw the object: every fused
        // point lies on it (a hole would leave points farther from any
        // sample of the surface than a pitch or two).
        std::vector<DIZ::Vector3f> samples;
        for (int tri = 0; tri < mesh->GetTriangleCount(); ++tri) {
            int ids[3];
            mesh->GetTriangleVertexIds(tri, ids);
            DIZ::Vector3 c;
            for (int k = 0; k < 3; ++k) {
                const DIZ::Vector3 v = mesh->GetVertexCoord(ids[k]);
                c += v / 3.0;
                samples.emplace_back(float(v.x), float(v.y), float(v.z));
            }
            samples.emplace_back(float(c.x), float(c.y), float(c.z));
        }
        DIZ::KdTree tree;
        tree.Build(samples);
        int far = 0, valid = 0;
        for (int i = 0; i < fused->GetPointCount(); ++i) {
            if (!fused->IsPointValid(i))
                continue;
            ++valid;
            float sq = 0.0f;
            tree.SearchNearest(fused->GetPointCoord(i), &sq);
            if (sq > 5.0f * 5.0f)
                ++far;
        }
        EXPECT_LT(far, valid / 100 + 1) << far << " of " << valid << " fused points are off the mesh";
    }
    const int triangles = mesh->GetTriangleCount();
    EXPECT_TRUE(m->simplifyMesh(0.5f));
    EXPECT_LT(m->getFinalMesh()->GetTriangleCount(), triangles * 3 / 4);

    m->setTextureSize(256);
    EXPECT_EQ(m->generateTexture(), 0);
    EXPECT_EQ(m->getTextureProgress(), 100);
    auto texture = m->getMeshTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 256);
    // The scan's colour views, as a texture of several scans takes them.
    const auto views = m->getTextureViewSource();
    ASSERT_TRUE(views);
    EXPECT_GT(views->count(), 0);
    AS::SLAM::TextureView view;
    EXPECT_TRUE(views->view(0, view));
    EXPECT_FALSE(view.image.empty());

    EXPECT_TRUE(m->exportPointCloud(project, "fuse", "ply", "created by daluvex 3D"));
    EXPECT_TRUE(m->exportMeshWithSuffix(project, "fuse_mesh", "ply", false, "created by daluvex 3D"));
    EXPECT_TRUE(m->exportMeshWithSuffix(project, "fuse_mesh", "ply", true, "created by daluvex 3D"));
    for (const char* name : {"fuse.ply", "fuse_mesh.ply", "fuse_mesh_rgb.ply", "fuse_mesh_tex.ply", "fuse_mesh_tex.jpg"})
        EXPECT_TRUE(AS::FileUtils::IsFileExists(project + "/" + name)) << name;
    EXPECT_FALSE(m->exportMark(project, "mark", "ply", "")) << "a feature scan has no markers";
    EXPECT_FALSE(m->exportPointCloud(project, "../escape", "ply", "")) << "names stay inside the folder";
}

// Device point frames with markers, registered in marker mode: poses follow
// the truth, the markers build the marker map, which is exported, and the
// point frames fuse.
TEST_F(SlamManagerTest, PointFramesRegisteredByMarkers)
{
    auto m = makeManager(project, camera, false);
    m->setAlignMode(AS::SLAM::AlignMark);
    const Fed a = feed(*m, scan, 0, 16, &camera);
    ASSERT_GE(a.accepted, 12);
    const DIZ::Matrix4x4 truth0Inv = scan.pose(a.acceptedFrames.front()).AffineInverse();
    double worst = 0.0;
    for (std::size_t k = 0; k < a.poses.size(); ++k)
        worst = std::max(worst, translationError(a.poses[k], truth0Inv * scan.pose(a.acceptedFrames[k])));
    EXPECT_LT(worst, 3.0);
    m->addDepthFrameComplete();
    const std::vector<AS::MarkerPoint> fused = m->getAllFusedMarkers();
    EXPECT_GE(fused.size(), 4u);
    EXPECT_TRUE(m->exportMark(project, "mark", "ply", "created by daluvex 3D"));
    EXPECT_TRUE(AS::FileUtils::IsFileExists(project + "/mark.ply"));

    AS::SLAM::TrackingSettings::Fusion fs = m->getFuseSettings();
    fs.fuseType = AS::SLAM::GlobalFuseVoxel;
    fs.pitch = 2.5f;
    m->setFuseSettings(fs);
    float ratio = 0.0f;
    auto cloud = m->integratePointCloud(2.5f, AS::SLAM::GlobalFuseVoxel, ratio);
    ASSERT_TRUE(cloud);
    EXPECT_GT(cloud->GetPointCount(), 500);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    EXPECT_FALSE(m->getFinalPointCloud()) << "integration leaves the final cloud to the caller";
}

// A line scanner's point frames (a cross of laser lines: a few lines, far
// fewer points than an area frame needs) register in marker mode by their
// markers along the path, and their points fuse into the preview. A frame
// without enough markers fails with code 11 and leaves the model as it is.
TEST_F(SlamManagerTest, LaserLineFramesRegisterByTheirMarkers)
{
    auto m = makeManager(project, camera, false, "\n markerMinCount 4 \n");
    m->setAlignMode(AS::SLAM::AlignMark);
    const auto& K = camera.getPL().K;
    std::size_t markersKept = std::numeric_limits<std::size_t>::max();
    const PointFrameEdit crossLines = [&](std::vector<float>& points, std::vector<AS::MarkerPoint>& markers) {
        // Two families of lines, 100 pixels apart, crossing at right angles.
        std::vector<float> kept;
        for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
            const long u = std::lround(K(0, 0) * points[i] / points[i + 2] + K(0, 2));
            const long v = std::lround(K(1, 1) * points[i + 1] / points[i + 2] + K(1, 2));
            if ((u + v) % 100 == 0 || (u - v + 1000) % 100 == 0)
                kept.insert(kept.end(), points.begin() + long(i), points.begin() + long(i) + 3);
        }
        points.swap(kept);
        if (markers.size() > markersKept)
            markers.resize(markersKept);
    };
    const Fed a = feed(*m, scan, 0, 12, &camera, {}, crossLines);
    EXPECT_EQ(a.accepted, 12) << "codes of the first frames: " << a.errors.front() << " " << a.errors.back();
    ASSERT_FALSE(a.poses.empty());
    const DIZ::Matrix4x4 truth0Inv = scan.pose(0).AffineInverse();
    double worst = 0.0;
    for (std::size_t k = 0; k < a.poses.size(); ++k)
        worst = std::max(worst, translationError(a.poses[k], truth0Inv * scan.pose(a.acceptedFrames[k])));
    EXPECT_LT(worst, 1.0);
    const std::shared_ptr<DIZ::PointCloud> preview = m->getPendPreview(false);
    const int previewPoints = preview->GetPointCount();
    EXPECT_GT(previewPoints, 1000) << "the laser points fuse into the preview";
    // Lit: each point has a normal, turned towards the sensors that saw it
    // (the middle of the path stands for them).
    ASSERT_TRUE(preview->HasNormal());
    const DIZ::Vector3 middle = a.poses[a.poses.size() / 2].TransformPoint(DIZ::Vector3(0, 0, 0));
    int unlit = 0, facing = 0;
    for (int i = 0; i < previewPoints; ++i) {
        const DIZ::Vector3 n = preview->GetPointNormal(i);
        unlit += n.LengthSquared() == 0.0 ? 1 : 0;
        facing += n.Dot(middle - preview->GetPointCoord(i)) > 0.0 ? 1 : 0;
    }
    EXPECT_EQ(unlit, 0);
    EXPECT_GE(facing, previewPoints * 95 / 100);

    const struct
    {
        std::size_t markers;
        const char* what;
    } refused[] = {{0, "no markers"}, {3, "fewer markers than markerMinCount"}};
    for (const auto& row : refused) {
        markersKept = row.markers;
        const Fed b = feed(*m, scan, 12, 13, &camera, {}, crossLines);
        EXPECT_EQ(b.errors, std::vector<int>{AS::SLAM::RegDepthTooFewMarkers}) << row.what;
        EXPECT_EQ(m->getPendPreview(false)->GetPointCount(), previewPoints) << row.what;
    }
}

// A cross-line laser scan through the engine: point frames (points and
// markers only) registered by their markers, stored, fused and meshed. The
// fused cloud has a normal on every point, facing the way the true surface
// does; the mesh's area faces outwards; both lie on the truth.
TEST_F(SlamManagerTest, LaserScanFusesAndMeshesFacingOutward)
{
    sim::SyntheticScan::Options o = scanOptions(48);
    o.frameRate = 60.0;  // half a degree between frames: the lines sweep the object
    for (int v = 0; v < kHeight; ++v)
        for (int u = 0; u < kWidth; ++u)
            if (fusetest::onCrossLines(u, v, kWidth, kHeight))
                o.render.depthPixels.push_back(v * kWidth + u);
    sim::SyntheticScan laser(o);
    const AS::CameraParams laserCamera = cameraSet(laser, dir.pathStd() + "/laserparam");
    auto m = makeManager(project, laserCamera, false);
    m->setAlignMode(AS::SLAM::AlignMark);
    const Fed fed = feed(*m, laser, 0, laser.frameCount(), &laserCamera);
    ASSERT_GE(fed.accepted, laser.frameCount() - 2);
    m->addDepthFrameComplete();

    AS::SLAM::TrackingSettings::Fusion fs = m->getFuseSettings();
    fs.fuseType = AS::SLAM::GlobalFuseVoxel;
    fs.pitchMode = 2;
    fs.pitch = 1.5f;
    m->setFuseSettings(fs);
    ASSERT_TRUE(m->generatePointCloud(true));
    auto cloud = m->getFinalPointCloud();
    ASSERT_TRUE(cloud && cloud->GetPointCount() > 2000);
    // The result file the scan module writes keeps them.
    ASSERT_TRUE(m->exportPointCloud(project, "fuse", "ply", ""));
    const auto stored = AS::ModelParser::ImportPointCloudPly(project + "/fuse.ply");
    ASSERT_TRUE(stored && stored->HasNormal());
    EXPECT_EQ(*stored->GetNormalXList(), *cloud->GetNormalXList());
    EXPECT_EQ(*stored->GetNormalYList(), *cloud->GetNormalYList());
    EXPECT_EQ(*stored->GetNormalZList(), *cloud->GetNormalZList());
    // At the meshing level the scan module recommends for the cloud.
    const double level =
        AS::DIZWrapper::CalcMeshReconstructQuality2(*cloud, nullptr, m->getFinalPointCloudDensity(false), 5.0, 1.0, 7.0);
    ASSERT_TRUE(m->generateMesh(level, 0.0, false));
    auto mesh = m->getFinalMesh();
    ASSERT_TRUE(mesh && mesh->GetTriangleCount() > 1000);

    // Both into the scene's coordinates, where the truth is.
    const DIZ::Matrix4x4 toScene = laser.pose(fed.acceptedFrames.front()) * fed.poses.front().AffineInverse();
    DIZ::PointCloud fused = *cloud;
    ASSERT_TRUE(AS::ModelProcess::Transform(fused, toScene, 1));
    DIZ::TriMesh meshed = *mesh;
    ASSERT_EQ(DIZ::TransformTriMesh(meshed, toScene), 0);
    const fusetest::SurfaceDistance truth(laser.scene().mesh());

    ASSERT_TRUE(fused.HasNormal());
    int zero = 0;
    for (int i = 0; i < fused.GetPointCount(); ++i)
        zero += fused.GetPointNormal(i).LengthSquared() == 0.0 ? 1 : 0;
    EXPECT_EQ(zero, 0) << "of " << fused.GetPointCount() << " points";
    EXPECT_GE(truth.facingShare(fused), 0.99);
    EXPECT_LE(truth.meanDistance(fused, 3000), 0.3);

    double area = 0.0;
    EXPECT_GE(truth.facingAreaShare(meshed, 2.0, &area), 0.99) << "of " << area << " mm2";
    DIZ::PointCloud vertices;
    for (int v = 0; v < meshed.GetVertexCount(); ++v)
        vertices.InsertPoint(meshed.GetVertexCoord(v));
    EXPECT_LE(truth.meanDistance(vertices, 3000), 0.3);
    EXPECT_GE(largestPartShare(meshed), 0.85) << "one main part";
}

// Marker mode on a featureless plane: the markers are found in the stereo
// infrared pair that follows each depth frame, and the poses they give
// follow the true path (the plane alone fixes no position along it); the
// same with frames of a stream twice the depth camera's size.
TEST_F(SlamManagerTest, MarkerModeTracksAFeaturelessPlaneFromInfraredMarkers)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    const double h = 220.0;
    mesh->InsertVertex({-h, -h, 0.0});
    mesh->InsertVertex({h, -h, 0.0});
    mesh->InsertVertex({h, h, 0.0});
    mesh->InsertVertex({-h, h, 0.0});
    mesh->InsertTriangle(0, 1, 2);
    mesh->InsertTriangle(0, 2, 3);
    auto scene = std::make_shared<sim::Scene>(mesh);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> place(-130.0, 130.0);
    std::vector<DIZ::Vector3> placed;
    while (placed.size() < 40) {
        const DIZ::Vector3 p(place(rng), place(rng), 0.0);
        bool apart = true;
        for (const DIZ::Vector3& q : placed)
            apart = apart && (p - q).Length() >= 22.0;
        if (!apart)
            continue;
        placed.push_back(p);
        sim::Marker m;
        m.position = p;
        scene->addMarker(m);
    }
    sim::Trajectory::Orbit orbit;
    orbit.target = {0.0, 0.0, 0.0};
    orbit.distance = 260.0;
    orbit.distanceAmplitude = 15.0;
    orbit.elevation = 65.0;
    orbit.elevationAmplitude = 5.0;
    orbit.angularSpeed = 30.0;
    sim::RenderSettings render;
    render.infrared = true;
    render.infraredRight = true;
    render.colour = false;
    render.exposure = 250.0; // the plate close by would saturate otherwise
    // Markers of 5 mm need the full infrared resolution to be measured.
    const int width = 640, height = 400;
    const sim::CameraRig rig = sim::CameraRig::makeDefault(width, height, 320, 200);
    sim::SyntheticScan plate(scene, rig, sim::Trajectory(orbit), 16, 10.0, render);
    // A stream whose depth images are twice the camera's size in both
    // directions (a turntable's): the manager brings them down to the
    // camera's size; an image of the camera's size is refused then.
    sim::CameraRig bigRig = rig;
    bigRig.depth = rig.depth.scaled(2 * width, 2 * height);
    bigRig.leftRaw = rig.leftRaw.scaled(2 * width, 2 * height);
    bigRig.rightRaw = rig.rightRaw.scaled(2 * width, 2 * height);
    sim::SyntheticScan bigPlate(scene, bigRig, sim::Trajectory(orbit), 16, 10.0, render);
    for (const int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        sim::SyntheticScan& scan = factor == 1 ? plate : bigPlate;
        const AS::CameraParams plateCamera = cameraSet(plate, dir.pathStd() + "/plate_param" + std::to_string(factor),
                                                       factor * width, factor * height);

        // The detector's process-wide settings, as the scan set-up gives them.
        AS::MarkPointUtils::ResetSettings();
        cv::Mat q(4, 4, CV_64F);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                q.at<double>(r, c) = plateCamera.getQ()(r, c);
        ASSERT_TRUE(AS::MarkPointUtils::SetQMat(q));
        AS::MarkPointUtils::SetEpipolarDir(true);
        ASSERT_TRUE(AS::MarkPointUtils::SetCalibrationSize(width, height));
        ASSERT_TRUE(AS::MarkPointUtils::setMarkerThreshold(0.5, 0.3, 0.6, 3, 1.5));
        ASSERT_TRUE(AS::MarkPointUtils::setMarkerDiameter(5.0));
        ASSERT_TRUE(AS::MarkPointUtils::setEllipseAbThreshold(0.5));

        auto m = makeManager(project + std::to_string(factor), plateCamera, false);
        m->setAlignMode(AS::SLAM::AlignMark);
        const std::size_t plane = static_cast<std::size_t>(width) * height * factor * factor;
        std::vector<std::uint16_t> buffer(2 * plane);
        if (factor > 1) {
            EXPECT_FALSE(m->addDepthFrameToPreloadQueueEx(buffer.data(), buffer.size() / (factor * factor), nullptr, 0,
                                                          FrameExtraInfo()));
        }
        sim::Frame f;
        std::vector<DIZ::Matrix4x4> poses;
        std::vector<int> frames;
        std::size_t markersSeen = 0;
        for (int i = 0; i < scan.frameCount(); ++i) {
            ASSERT_TRUE(scan.frame(i, f));
            ASSERT_EQ(f.infrared.data.size(), plane);
            ASSERT_EQ(f.infraredRight.data.size(), plane);
            std::copy(f.depth.data.begin(), f.depth.data.end(), buffer.begin());
            auto* ir = reinterpret_cast<std::uint8_t*>(buffer.data() + plane);
            std::copy(f.infrared.data.begin(), f.infrared.data.end(), ir);
            std::copy(f.infraredRight.data.begin(), f.infraredRight.data.end(), ir + plane);
            ASSERT_TRUE(m->addDepthFrameToPreloadQueueEx(buffer.data(), buffer.size(), nullptr, 0, FrameExtraInfo()));
            ASSERT_TRUE(nltest::waitUntil([&] { return m->addOnePointCloudFromQueue(); }, 20000));
            int error = -1, count = 0;
            DIZ::Matrix4x4 pose;
            std::vector<AS::MarkerPoint> frameMarkers;
            m->getLastRegistedPointCloud(error, pose, frameMarkers, count, nullptr);
            markersSeen += frameMarkers.size();
            if (error == 0) {
                poses.push_back(pose);
                frames.push_back(i);
            }
        }
        AS::MarkPointUtils::ResetSettings();
        ASSERT_GE(poses.size(), 12u) << "markers seen in all frames: " << markersSeen;
        // The world is the first accepted frame's camera.
        const DIZ::Matrix4x4 firstInv = scan.pose(frames.front()).AffineInverse();
        double worst = 0.0;
        for (std::size_t k = 0; k < poses.size(); ++k)
            worst = std::max(worst, translationError(poses[k], firstInv * scan.pose(frames[k])));
        EXPECT_LT(worst, 2.0);
        m->addDepthFrameComplete();
        EXPECT_GE(m->getAllFusedMarkers().size(), 6u);
    }
}

// A stored scan is continued by a new manager: the stored frames seed the
// model, new frames are placed in the same world and form a new fragment.
// Frames carry the device's time stamps: the manager times the motion by
// them (whenever the frames arrive) and keeps them with the stored frames;
// a device clock that goes back continues the time line after the last
// frame, and a frame without one is timed on arrival.
TEST_F(SlamManagerTest, FramesAreTimedByTheDeviceClock)
{
    {
        std::unique_ptr<Manager> m = makeManager(project, camera);
        const std::vector<std::int32_t> times = {5000, 5050, 5100, 200, 250};
        const Fed fed = feed(*m, scan, 0, 5, nullptr, times);
        ASSERT_EQ(fed.accepted, 5);
        m->addDepthFrameComplete();
    }
    AS::SLAM::FrameStore store;
    ASSERT_TRUE(store.open(project + "/cache"));
    std::vector<FrameIndex> frames;
    store.getFrameIndices(frames, true, true);
    ASSERT_EQ(frames.size(), 5u);
    const double expected[] = {5.0, 5.05, 5.1, 5.1 + 1.0 / 30.0, 5.15 + 1.0 / 30.0};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        AS::SLAM::StoredFrameInfo info;
        ASSERT_TRUE(store.getFrameInfo(frames[k].mFusionId, frames[k].mFrameId, info));
        EXPECT_NEAR(info.timestamp, expected[k], 1e-9) << "frame " << k;
    }
}

TEST_F(SlamManagerTest, ContinuesAStoredScan)
{
    DIZ::Matrix4x4 truth0Inv;
    int first = 0;
    {
        auto m = makeManager(project, camera, false);
        const Fed a = feed(*m, scan, 0, 10);
        ASSERT_GE(a.accepted, 8);
        first = a.accepted;
        truth0Inv = scan.pose(a.acceptedFrames.front()).AffineInverse();
        m->addDepthFrameComplete();
    }
    auto m = makeManager(project, camera, false);
    ASSERT_TRUE(m->loadProjectByPath(project + "/cache", 0, true));
    EXPECT_GT(m->getPreviewCache(false)->GetPointCount(), 1000);
    const Fed b = feed(*m, scan, 10, 16);
    ASSERT_GE(b.accepted, 4);
    for (std::size_t k = 0; k < b.poses.size(); ++k)
        EXPECT_LT(translationError(b.poses[k], truth0Inv * scan.pose(b.acceptedFrames[k])), 5.0) << k;
    m->addDepthFrameComplete();
    std::vector<FrameIndex> frames;
    m->getFrameIndices(frames, true, true);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(first + b.accepted));
    EXPECT_GT(frames.back().mFusionId, frames.front().mFusionId);
    EXPECT_GT(frames.back().mFrameId, frames[static_cast<std::size_t>(first) - 1].mFrameId);
}

// A scan readied ahead (its tracker made on a worker, the next fragment's
// preview made before the first frame) registers as a scan readied by its
// first frame does: poses on the truth and a fragment preview of the same
// size (registration is not bit-exact from run to run: its sums run on
// several threads). So it does when a setting changed after it was readied
// (the tracker is brought up to date) and when it was readied for another
// camera set than its frames' (the tracker made ahead is dropped).
TEST_F(SlamManagerTest, ScanReadiedAheadRegistersAsOneReadiedByItsFirstFrame)
{
    struct Case
    {
        const char* name;
        int readiedFor;     // camera set prepared for (-1: not readied)
        float inlierRatio;  // set after readying (0: left)
    };
    int runs = 0;
    auto previewSize = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        auto m = makeManager(project + std::to_string(runs++), camera);
        EXPECT_TRUE(m->setCameraParams(1, camera));  // a second set
        if (c.readiedFor >= 0)
            m->prepareRegistration(c.readiedFor);
        if (c.inlierRatio > 0.0f)
            m->setLiveParam(1, c.inlierRatio);
        const Fed fed = feed(*m, scan, 0, 8);
        EXPECT_GE(fed.accepted, 6);
        if (fed.acceptedFrames.empty())
            return 0;
        const DIZ::Matrix4x4 truth0Inv = scan.pose(fed.acceptedFrames.front()).AffineInverse();
        for (std::size_t k = 0; k < fed.poses.size(); ++k)
            EXPECT_LT(translationError(fed.poses[k], truth0Inv * scan.pose(fed.acceptedFrames[k])), 3.0) << k;
        std::vector<float> qualities;
        std::vector<int> frames;
        return m->getPendPreview(qualities, frames, false)->GetPointCount();
    };
    const int atFirstFrame = previewSize(Case{"readied by the first frame", -1, 0.0f});
    EXPECT_GT(atFirstFrame, 1000);
    for (const Case& c : {Case{"readied", 0, 0.0f}, Case{"a setting changed after", 0, 0.6f},
                          Case{"readied for another camera set", 1, 0.0f}})
        EXPECT_NEAR(previewSize(c), atFirstFrame, atFirstFrame / 20) << c.name;
}

// Undo in shot mode takes one frame; undoing everything empties the preview;
// new frames after an undo drop the redo stack.
TEST_F(SlamManagerTest, UndoByFrameAndRedoDroppedByNewFrames)
{
    auto m = makeManager(project, camera, false);
    const Fed a = feed(*m, scan, 0, 12);
    ASSERT_GE(a.accepted, 10);
    m->addDepthFrameComplete();
    m->rollbackStart();
    ASSERT_TRUE(m->rollbackOneFragment(1, nullptr));
    EXPECT_EQ(m->getFrameValidCount(), static_cast<unsigned>(a.accepted - 1));
    ASSERT_TRUE(m->rollbackOneFragment(15, nullptr));
    EXPECT_EQ(m->getFrameValidCount(), 0u);
    EXPECT_FALSE(m->canRollbackOneFragment());
    EXPECT_EQ(m->getPreviewCache(false)->GetPointCount(), 0);
    EXPECT_FALSE(m->rollbackOneFragment(15, nullptr));
    m->rollbackEnd();

    const Fed b = feed(*m, scan, 12, 16);
    EXPECT_GT(b.accepted, 0);
    EXPECT_FALSE(m->recoverOneFragment(nullptr)) << "new frames drop the undone fragments";
    m->addDepthFrameComplete();
    std::vector<FrameIndex> all;
    m->getFrameIndices(all, false, false);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(b.accepted)) << "dropped fragments leave the store";

    EXPECT_TRUE(m->removeScanFrames());
    EXPECT_EQ(m->getFrameValidCount(), 0u);
    EXPECT_EQ(m->getPreviewCache(true)->GetPointCount(), 0);
}

// A fusion stops soon after abortGlobalRegistrate, and a manager destroyed
// while it fuses and while frames wait returns from its destructor.
TEST_F(SlamManagerTest, AbortAndDestroyWhileWorking)
{
    auto m = makeManager(project, camera, false);
    const Fed a = feed(*m, scan, 0, 16);
    ASSERT_GE(a.accepted, 12);
    m->addDepthFrameComplete();
    AS::SLAM::TrackingSettings::Fusion fs = m->getFuseSettings();
    fs.pitch = 0.3f;
    m->setFuseSettings(fs);

    auto job = std::async(std::launch::async, [&] { return m->generatePointCloud(false); });
    ASSERT_TRUE(nltest::waitUntil([&] { return m->getGlobalFuseProgress() > 0; }, 20000));
    m->abortGlobalRegistrate();
    ASSERT_EQ(job.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(job.get());
    EXPECT_FALSE(m->getFinalPointCloud());

    // Destroyed while a fusion runs on another thread: the call has begun
    // (fresh progress shows it) before the destruction starts.
    m->resetGlobalFuseProgress();
    Manager* running = m.get();
    auto job2 = std::async(std::launch::async, [running] { return running->generatePointCloud(false); });
    ASSERT_TRUE(nltest::waitUntil([&] { return m->getGlobalFuseProgress() > 0; }, 20000));
    auto destroyed = std::async(std::launch::async, [&] { m.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(job2.get());

    // Destroyed with frames still queued.
    auto other = makeManager(project, camera, false);
    sim::Frame f;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(scan.frame(i, f));
        other->addDepthFrameToPreloadQueueEx(f.depth.data.data(), f.depth.data.size(), nullptr, 0, FrameExtraInfo());
    }
    auto gone = std::async(std::launch::async, [&] { other.reset(); });
    EXPECT_EQ(gone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The frame filters: a depth band that holds nothing leaves too few points,
// a scan box away from the object empties the frames after the first, and
// the clip plane takes the plate under the object out of the preview.
TEST_F(SlamManagerTest, DepthBandScanBoxAndClipPlaneFilterFrames)
{
    const int tooFew = AS::SLAM::RegDepthTooFewPoints;
    {
        auto m = makeManager(project + "_band", camera, false);
        m->setDepthRange(10.0, 20.0);
        EXPECT_EQ(feed(*m, scan, 0, 1).errors, std::vector<int>{tooFew});
    }
    {
        auto m = makeManager(project + "_box", camera, false);
        m->setScanBox({DIZ::Vector3(5000, 5000, 5000), DIZ::Vector3(5100, 5100, 5100)});
        EXPECT_EQ(feed(*m, scan, 0, 2).errors, (std::vector<int>{0, tooFew}));
    }
    std::size_t plain = 0;
    {
        auto m = makeManager(project + "_plain", camera, false);
        EXPECT_EQ(feed(*m, scan, 0, 3).accepted, 3);
        plain = static_cast<std::size_t>(m->getPreviewCache(true)->GetPointCount());
    }
    auto m = makeManager(project + "_clip", camera, false);
    m->setClipPlane(true, -1, -1);
    EXPECT_EQ(feed(*m, scan, 0, 3).accepted, 3);
    const std::size_t clipped = static_cast<std::size_t>(m->getPreviewCache(true)->GetPointCount());
    EXPECT_GT(clipped, plain / 20) << "the object stays";
    EXPECT_LT(clipped, plain * 3 / 4) << "the plate goes";
}

// Frames the manager cannot use are refused at the door.
TEST_F(SlamManagerTest, RefusesUnusableInput)
{
    sim::Frame f;
    ASSERT_TRUE(scan.frame(0, f));
    const std::uint16_t* depth = f.depth.data.data();
    const std::size_t pixels = f.depth.data.size();
    FrameExtraInfo unknownSet;
    unknownSet.cameraIndex = 7;

    Manager idle;
    EXPECT_FALSE(idle.addDepthFrameToPreloadQueueEx(depth, pixels, nullptr, 0, FrameExtraInfo()))
        << "not initialised";
    auto m = makeManager(project, camera);
    struct Case
    {
        const char* what;
        const std::uint16_t* depth;
        std::size_t pixels;
        FrameExtraInfo info;
        bool ok;
    };
    const Case cases[] = {
        {"whole frame", depth, pixels, FrameExtraInfo(), true},
        {"no buffer", nullptr, pixels, FrameExtraInfo(), false},
        {"short buffer", depth, pixels - 1, FrameExtraInfo(), false},
        {"unknown camera set", depth, pixels, unknownSet, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->addDepthFrameToPreloadQueueEx(c.depth, c.pixels, nullptr, 0, c.info), c.ok) << c.what;
    EXPECT_FALSE(m->addDepthFrameToAddQueue({1.0f, 2.0f}, {}, FrameExtraInfo())) << "not x, y, z triples";
    EXPECT_FALSE(Manager().init(0, 0, "", AS::ParamParser(), "cache", "dump")) << "no project folder";
}

// The plain settings the processor writes keep their documented bounds.
TEST_F(SlamManagerTest, SettingsKeepTheirBounds)
{
    Manager m;
    m.setTextureSize(64);
    EXPECT_EQ(m.getTextureSize(), 128);
    EXPECT_FALSE(m.setClipRatio(1.5f));
    EXPECT_TRUE(m.setClipRatio(0.0f));
    EXPECT_TRUE(m.setClipRatio(1.0f));
    EXPECT_FLOAT_EQ(m.getClipRatio(), 1.0f);
    m.setLimit(0);
    EXPECT_EQ(m.getLimit(), 2);
    const int modes[][2] = {{0, 0}, {1, 1}, {2, 1}, {5, 0}};
    for (const auto& mode : modes) {
        m.setAlignMode(mode[0]);
        EXPECT_EQ(m.getMarkerModeWord(), mode[1]) << "align mode " << mode[0];
    }
    m.setLiveParam(3, 0.3f);
    EXPECT_FLOAT_EQ(m.getSettings().live.value3, 0.3f);
    EXPECT_EQ(m.getLiveParam(4), 0.0f);
}
