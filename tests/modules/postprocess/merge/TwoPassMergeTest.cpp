// Two laser scans (crossed lines) of the simulated object on its marker
// plate, taken in two passes and each fused in a frame of its own, aligned
// by shape and by points picked on the plate's markers, and merged: the
// merged cloud must lie on the object's true surface.
#include "AlignFuserConcrete.h"
#include "IAlignFuser.h"
#include "LogCapture.h"
#include "SimFrameSource.h"
#include "SurfaceDistance.h"

#include "GlobalFusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using DIZ::Matrix4x4;
using DIZ::PointCloud;
using DIZ::Vector3;
using Clouds = std::vector<std::shared_ptr<PointCloud>>;

constexpr double kPi = 3.14159265358979323846;

struct LaserScan
{
    std::shared_ptr<PointCloud> cloud;
    std::map<int, Vector3> markers;
    Matrix4x4 sceneToScan;
};

// One pass fused as a laser scan is, at the usual 0.3 mm point pitch.
LaserScan scanOnce(const fusetest::LaserPass& pass)
{
    fusetest::LaserPassFrames frames(pass);
    AS::SLAM::GlobalFusion::Settings settings;
    settings.pitch = 0.3f;
    settings.colour = false;
    AS::SLAM::GlobalFusion fusion(settings);
    LaserScan scan;
    scan.cloud = std::make_shared<PointCloud>();
    EXPECT_TRUE(fusion.run(frames, *scan.cloud)) << fusion.lastError();
    scan.markers = frames.markers();
    scan.sceneToScan = pass.sceneToScan;
    return scan;
}

Matrix4x4 offsetPose()
{
    Matrix4x4 m = Matrix4x4::Rotation(Vector3(0.3, -0.2, 1.0), 47.0 * kPi / 180.0);
    m.SetTranslation(Vector3(-85.0, 240.0, -390.0));
    return m;
}

struct Scans
{
    LaserScan first;
    LaserScan second;
    std::shared_ptr<const sim::Scene> scene;
    std::unique_ptr<fusetest::SurfaceDistance> truth;
};

const Scans& scans()
{
    static const Scans s = [] {
        Scans out;
        fusetest::LaserPass a;
        a.startAngle = 0.0;
        a.elevation = 35.0;
        a.seed = 11;
        fusetest::LaserPass b;
        b.startAngle = 70.0;
        b.elevation = 50.0;
        b.seed = 12;
        b.sceneToScan = offsetPose();
        out.first = scanOnce(a);
        out.second = scanOnce(b);
        sim::Scene::BuiltInOptions o;
        o.detail = 0.5;
        o.markerCount = 40;
        out.scene = sim::Scene::makeBuiltIn(o);
        out.truth = std::make_unique<fusetest::SurfaceDistance>(out.scene->mesh());
        return out;
    }();
    return s;
}

// Root mean square distance of the cloud (in the scene's frame) from the
// true surface, over points taken evenly.
double rmsFromTruth(const PointCloud& cloud, const fusetest::SurfaceDistance& truth)
{
    const int n = cloud.GetPointCount();
    const int step = std::max(1, n / 5000);
    double sum = 0.0;
    int used = 0;
    for (int i = 0; i < n; i += step) {
        if (!cloud.IsPointValid(i)) {
            continue;
        }
        const double d = truth.distance(cloud.GetPointCoord(i));
        sum += d * d;
        ++used;
    }
    return used > 0 ? std::sqrt(sum / used) : 1e9;
}

// Root mean square distance between where a transform and the true one put
// the points of a scan.
double placementRms(const PointCloud& cloud, const Matrix4x4& found, const Matrix4x4& truth)
{
    double sum = 0.0;
    int used = 0;
    for (int i = 0; i < cloud.GetPointCount(); i += 10) {
        const Vector3 p = cloud.GetPointCoord(i);
        sum += (found.TransformPoint(p) - truth.TransformPoint(p)).LengthSquared();
        ++used;
    }
    return used > 0 ? std::sqrt(sum / used) : 1e9;
}

// The points of a scan whose scene height lies in [low, high).
std::shared_ptr<PointCloud> slice(const LaserScan& scan, double low, double high)
{
    const Matrix4x4 toScene = scan.sceneToScan.AffineInverse();
    auto out = std::make_shared<PointCloud>();
    for (int i = 0; i < scan.cloud->GetPointCount(); ++i) {
        const Vector3 p = scan.cloud->GetPointCoord(i);
        const double z = toScene.TransformPoint(p).z;
        if (z >= low && z < high) {
            out->InsertPoint(p);
        }
    }
    return out;
}

// Places a person picks on the plate's markers that both scans saw: the
// same four markers on each, every pick off the marker's centre by one or
// two millimetres, differently on each scan.
void pickSharedMarkers(const Scans& s, std::vector<Vector3>& left, std::vector<Vector3>& right)
{
    const Vector3 leftError[4] = {{1.2, -0.9, 0.2}, {-1.1, 0.6, -0.2}, {0.4, 1.5, 0.0}, {-1.3, -1.0, 0.2}};
    const Vector3 rightError[4] = {{-0.7, 1.1, 0.3}, {1.5, 0.4, 0.0}, {-0.4, -1.3, -0.2}, {0.9, -0.7, 0.3}};
    left.clear();
    right.clear();
    // Every other shared marker, so that the picks spread over the plate.
    int shared = 0;
    for (const auto& m : s.first.markers) {
        const auto r = s.second.markers.find(m.first);
        if (r == s.second.markers.end() || shared++ % 2 != 0 || left.size() == 4) {
            continue;
        }
        left.push_back(m.second + leftError[left.size()]);
        right.push_back(r->second + rightError[right.size()]);
    }
}

// Each scan in a frame of its own, as a second scan is: shape alignment
// (merging cells where the scans overlap) and alignment by picks on the
// markers (keeping every point) both bring the second scan onto the first,
// and the merged cloud lies on the object's surface.
TEST(TwoPassMergeTest, TwoLaserPassesAlignAndMergeOntoTheTruth)
{
    const Scans& s = scans();
    ASSERT_GT(s.first.cloud->GetPointCount(), 50000);
    ASSERT_GT(s.second.cloud->GetPointCount(), 50000);
    // Each scan by itself lies on the surface.
    ASSERT_LT(rmsFromTruth(*s.first.cloud, *s.truth), 0.1);
    const Clouds pair = {s.first.cloud, s.second.cloud};
    std::vector<Vector3> left;
    std::vector<Vector3> right;
    pickSharedMarkers(s, left, right);
    ASSERT_EQ(left.size(), 4u);

    enum class Way { Shape, Markers };
    for (const Way way : {Way::Shape, Way::Markers}) {
        SCOPED_TRACE(way == Way::Shape ? "by shape" : "by markers");
        auto fuser = nl::createAlignFuser();
        std::vector<Matrix4x4> transforms;
        const nl::NlResult code = way == Way::Shape ? fuser->alignByFeatures(pair, transforms, nullptr, true)
                                                    : fuser->alignByMarkers(pair, {left, right}, transforms);
        ASSERT_EQ(code, nl::SUCCESS);
        ASSERT_EQ(transforms.size(), 2u);
        std::shared_ptr<PointCloud> merged;
        ASSERT_EQ(fuser->merge(pair, transforms, merged, 0.0, way == Way::Shape ? 1 : 0), nl::SUCCESS);
        ASSERT_TRUE(merged);
        // The merged cloud lies in the first scan's frame, the scene's: on
        // the surface, and each scan where it truly belongs (sliding along
        // the plate would keep the points on the surface).
        const double surface = rmsFromTruth(*merged, *s.truth);
        const double first = placementRms(*s.first.cloud, transforms[0], Matrix4x4());
        const double second = placementRms(*s.second.cloud, transforms[1], s.second.sceneToScan.AffineInverse());
        std::printf("merged %s: %.3f mm rms from the true surface, scans %.3f and %.3f mm rms from their places\n",
                    way == Way::Shape ? "by shape" : "by markers", surface, first, second);
        EXPECT_LT(surface, 0.5);
        EXPECT_LT(first, 0.5);
        EXPECT_LT(second, 0.5);
    }
}

// Picks that fit each other, on scans that share no surface: the top of
// the object seen in one pass and the plate seen in the other lie apart
// once placed, and the alignment says so. By shape, a scan of the plate
// alone may lie anywhere on the other scan's plate, and that is no success.
TEST(TwoPassMergeTest, ScansThatShareNoSurfaceReportALowOverlap)
{
    const Scans& s = scans();
    LaserScan top = s.first;
    top.cloud = slice(s.first, 40.0, 1000.0);
    LaserScan plate = s.second;
    plate.cloud = slice(s.second, -1.0, 1.0);
    std::vector<Vector3> left;
    std::vector<Vector3> right;
    pickSharedMarkers(s, left, right);
    nltest::LogCapture::instance().clear();
    auto fuser = nl::createAlignFuser();
    std::vector<Matrix4x4> transforms;
    // By shape, nothing settles where the plate-only scan belongs: a
    // placement that lays it onto the other scan somewhere is no success.
    EXPECT_NE(fuser->alignByFeatures({s.first.cloud, plate.cloud}, transforms, nullptr, true), nl::SUCCESS);
    EXPECT_EQ(fuser->alignByMarkers({top.cloud, plate.cloud}, {left, right}, transforms), nl::LOW_OVERLAP);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("because of a low overlap rate"));
    std::shared_ptr<PointCloud> merged = std::make_shared<PointCloud>();
    EXPECT_EQ(fuser->alignAndMergeByMarkers(top.cloud, left, plate.cloud, right, merged), nl::LOW_OVERLAP);
    EXPECT_FALSE(merged);
}

} // namespace
