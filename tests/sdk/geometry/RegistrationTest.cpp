// Registration operations (AlignPointCloud, ICPRegistration,
// GlobalRegistration) on partial views of a known shape.
#include "AlignPointCloud.h"
#include "ErrorCode.h"
#include "GlobalRegistration.h"
#include "ICPRegistration.h"
#include "Matrix4x4.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using DIZ::Matrix4x4;
using DIZ::PointCloud;
using DIZ::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A bumpy blob of about 120 x 90 x 80 mm without symmetries: broad lobes
// plus bumps some 20 mm across and up to 6 mm high. The point in direction u.
Vector3 blobPoint(Vector3 u)
{
    u.Normalize();
    const double r = 50.0 * (1.0 + 0.15 * std::sin(3.0 * u.x + 1.0) + 0.12 * std::cos(4.0 * u.y - 0.5) * u.z +
                             0.10 * std::sin(5.0 * u.z + 2.0 * u.x) + 0.12 * u.x * u.y +
                             0.07 * std::sin(12.0 * u.x + 0.3) * std::cos(11.0 * u.y - 0.7) +
                             0.05 * std::cos(16.0 * u.z - 5.0 * u.x + 1.1));
    return {1.2 * r * u.x, 0.9 * r * u.y, 0.8 * r * u.z};
}

Vector3 blobNormal(const Vector3& dir)
{
    const Vector3 u = dir.Normalized();
    const Vector3 helper = std::abs(u.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    const Vector3 t1 = u.Cross(helper).Normalized();
    const Vector3 t2 = u.Cross(t1);
    const double e = 1e-4;
    const Vector3 a = blobPoint(u + t1 * e) - blobPoint(u - t1 * e);
    const Vector3 b = blobPoint(u + t2 * e) - blobPoint(u - t2 * e);
    Vector3 n = a.Cross(b).Normalized();
    return n.Dot(u) < 0.0 ? -n : n;
}

// The blob seen from one direction: the cap of directions within
// capDegrees of it, sampled independently per view, with normals, placed
// by pose (the stored cloud is pose x world).
std::shared_ptr<PointCloud> blobView(const Vector3& viewDir, double capDegrees, int count, unsigned seed,
                                     const Matrix4x4& pose)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    const Vector3 d = viewDir.Normalized();
    const double minCos = std::cos(capDegrees * kDeg);
    auto cloud = std::make_shared<PointCloud>(true);
    while (cloud->GetPointCount() < count) {
        const Vector3 u = Vector3(g(rng), g(rng), g(rng)).Normalized();
        if (u.Dot(d) < minCos) {
            continue;
        }
        cloud->InsertPoint(pose.TransformPoint(blobPoint(u)), pose.TransformNormal(blobNormal(u)));
    }
    return cloud;
}

Matrix4x4 pose(const Vector3& axis, double degrees, const Vector3& shift)
{
    Matrix4x4 m = Matrix4x4::Rotation(axis, degrees * kDeg);
    m.SetTranslation(shift);
    return m;
}

double rotationErrorDegrees(const Matrix4x4& a, const Matrix4x4& b)
{
    const Matrix4x4 d = a * b.AffineInverse();
    const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) / kDeg;
}

// Largest distance between the cloud's points placed by a and by b.
double placementError(const PointCloud& cloud, const Matrix4x4& a, const Matrix4x4& b)
{
    double worst = 0.0;
    for (int i = 0; i < cloud.GetPointCount(); i += 7) {
        const Vector3 p = cloud.GetPointCoord(i);
        worst = std::max(worst, (a.TransformPoint(p) - b.TransformPoint(p)).Length());
    }
    return worst;
}

// Three views 120 degrees apart (caps of 85 degrees, so neighbours share a
// band of about 50 degrees), each stored in a frame of its own.
struct Scene
{
    std::vector<Matrix4x4> poses;
    std::vector<std::shared_ptr<PointCloud>> views;
    // The transform that places view k in view 0's frame.
    Matrix4x4 truth(int k) const { return poses[0] * poses[k].AffineInverse(); }
};

const Scene& scene()
{
    static const Scene s = [] {
        Scene sc;
        sc.poses = {pose({0.2, 1, 0.1}, 25, {5, -3, 8}), pose({1, 0.3, -0.2}, 70, {60, 20, -40}),
                    pose({-0.4, 0.2, 1}, 110, {-30, 80, 15})};
        for (int k = 0; k < 3; ++k) {
            const double a = 2.0 * kPi * k / 3.0;
            sc.views.push_back(blobView({std::cos(a), std::sin(a), 0.25}, 85.0, 6000, 100u + k, sc.poses[k]));
        }
        return sc;
    }();
    return s;
}

void expectPlaced(const PointCloud& cloud, const Matrix4x4& found, const Matrix4x4& truth, double mm, double deg)
{
    EXPECT_LT(rotationErrorDegrees(found, truth), deg);
    EXPECT_LT(placementError(cloud, found, truth), mm);
}

// --- shape alignment -------------------------------------------------------

TEST(RegistrationTest, CoarseAlignmentAndIcpRecoverTheViewPlacement)
{
    const Scene& sc = scene();
    struct Case
    {
        DIZ::AlignNoMarkMethod method;
        bool roughStart;   // start from a placement 20 degrees off
        bool zeroNormals;  // normals switched on but all zero, as laser scans can come
    } cases[] = {{DIZ::AlignNoMarkMethod::Ransac, false, false},
                 {DIZ::AlignNoMarkMethod::Both, true, false},
                 {DIZ::AlignNoMarkMethod::Ransac, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.roughStart * 10 + c.zeroNormals);
        std::shared_ptr<PointCloud> views[2] = {sc.views[0], sc.views[1]};
        if (c.zeroNormals) {
            for (std::shared_ptr<PointCloud>& v : views) {
                v = std::make_shared<PointCloud>(*v);
                for (int i = 0; i < v->GetPointCount(); ++i) {
                    v->SetPointNormal(i, Vector3());
                }
            }
        }
        DIZ::AlignNoMarkParm parm;
        parm.method = c.method;
        parm.voxelScale = 1.0;
        parm.overlapDistanceScale = 1.0;
        Matrix4x4 t = c.roughStart ? pose({0, 0, 1}, 20, {10, 0, 0}) * sc.truth(1) : Matrix4x4();
        double overlap = -1.0;
        ASSERT_EQ(DIZ::AlignPointCloud::Align(*views[0], nullptr, *views[1], nullptr, t, overlap, parm),
                  DIZ::ErrorCode::Success);
        EXPECT_GT(overlap, 0.1);
        // Coarse: within a few millimetres.
        expectPlaced(*sc.views[1], t, sc.truth(1), 8.0, 5.0);

        DIZ::ICPParm icp;
        icp.coarseIterationCount = 20;
        icp.fineIterationCount = 20;
        icp.sampleRatio = 0.3;
        Matrix4x4 m(0.0);
        double icpOverlap = -1.0;
        ASSERT_EQ(DIZ::ICPRegistration::Register(*views[0], nullptr, *views[1], nullptr, m, t, icp, &icpOverlap),
                  DIZ::ErrorCode::Success);
        expectPlaced(*sc.views[1], m * t, sc.truth(1), 0.3, 0.2);
        // The views share roughly a fifth of their surface.
        EXPECT_GT(icpOverlap, 0.1);
        EXPECT_LT(icpOverlap, 0.6);
    }
}

// Two neighbouring views of the blob (sharing a band of about 50 degrees,
// as two scans that a user merges), seen from other sides and placed
// otherwise in each case. On smooth parts of such views many wrong
// placements are supported by about as many feature matches as the right
// one: the right one must still be found on every run, whatever the number
// of threads, and a seed gives the same placement on any number of them.
TEST(RegistrationTest, ShapeAlignmentPlacesNeighbouringViewsOnEveryRun)
{
    struct Case
    {
        double azimuthDegrees;  // of the first view's direction
        Matrix4x4 poses[2];
        unsigned seeds[2];      // of the views' samples
    } cases[] = {
        {0.0, {pose({0.2, 1, 0.1}, 25, {5, -3, 8}), pose({1, 0.3, -0.2}, 70, {60, 20, -40})}, {200u, 201u}},
        {-75.0, {pose({0.5, -1, 0.3}, 140, {-20, 10, 30}), pose({0.1, 0.2, 1}, -60, {40, -50, 0})}, {7u, 8u}},
    };
    const int previousThreads = DIZ::GetThreadCount();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        std::shared_ptr<PointCloud> views[2];
        for (int k = 0; k < 2; ++k) {
            const double a = (c.azimuthDegrees + 120.0 * k) * kDeg;
            views[k] = blobView({std::cos(a), std::sin(a), 0.25}, 85.0, 4000, c.seeds[k], c.poses[k]);
        }
        const Matrix4x4 truth = c.poses[0] * c.poses[1].AffineInverse();
        DIZ::AlignNoMarkParm parm;
        parm.voxelScale = 1.0;
        parm.overlapDistanceScale = 1.0;
        Matrix4x4 found[2];
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            DIZ::SetThreadCount(run == 0 ? 4 : 1);
            double overlap = -1.0;
            ASSERT_EQ(DIZ::AlignPointCloud::Align(*views[0], nullptr, *views[1], nullptr, found[run], overlap, parm),
                      DIZ::ErrorCode::Success);
            EXPECT_GT(overlap, 0.1);
            expectPlaced(*views[1], found[run], truth, 8.0, 5.0);
        }
        // The same candidates on one thread as on four (the sums of the
        // settling ICP may differ in their last digits).
        EXPECT_LT(placementError(*views[1], found[0], found[1]), 0.01);
    }
    DIZ::SetThreadCount(previousThreads);
}

TEST(RegistrationTest, IcpUsesAGivenNeighbourQueryAndKeepsDistantCloudsApart)
{
    const Scene& sc = scene();
    DIZ::PointCloudInfo info;
    ASSERT_EQ(info.InitNNQuery(*sc.views[0], 8), 0);
    const Matrix4x4 start = pose({1, 1, 0}, 1.5, {1.0, -0.8, 0.5}) * sc.truth(2);
    Matrix4x4 m(0.0);
    double overlap = -1.0;
    ASSERT_EQ(DIZ::ICPRegistration::Register(*sc.views[0], &info, *sc.views[2], nullptr, m, start,
                                             DIZ::ICPParm(), &overlap),
              0);
    expectPlaced(*sc.views[2], m * start, sc.truth(2), 0.3, 0.2);
    EXPECT_GT(overlap, 0.1);

    // A placement a metre away finds no partner: success, the identity
    // correction and no overlap, for the caller to judge.
    const Matrix4x4 far = pose({0, 0, 1}, 0, {1000, 0, 0}) * sc.truth(2);
    ASSERT_EQ(DIZ::ICPRegistration::Register(*sc.views[0], nullptr, *sc.views[2], nullptr, m, far,
                                             DIZ::ICPParm(), &overlap),
              0);
    EXPECT_EQ(m, Matrix4x4());
    EXPECT_EQ(overlap, 0.0);
}

TEST(RegistrationTest, GlobalRegistrationRefinesThreeRoughlyPlacedViews)
{
    const Scene& sc = scene();
    const std::vector<Matrix4x4> initial = {sc.truth(0),
                                            pose({0, 1, 1}, 2.0, {2.0, -1.5, 1.0}) * sc.truth(1),
                                            pose({1, 0, 1}, -2.0, {-1.5, 2.0, 1.0}) * sc.truth(2)};
    std::vector<Matrix4x4> out;
    std::vector<double> overlaps;
    int edges = -1;
    ASSERT_EQ(DIZ::GlobalRegistration::Register(sc.views, nullptr, out, &initial, nullptr, &overlaps, &edges), 0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], initial[0]);
    for (int k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        expectPlaced(*sc.views[k], out[k], sc.truth(k), 0.5, 0.3);
    }
    EXPECT_EQ(edges, 3);
    ASSERT_EQ(overlaps.size(), 3u);
    for (double o : overlaps) {
        EXPECT_GT(o, 0.1);
    }
}

TEST(RegistrationTest, RegistrationRejectsUnusableInput)
{
    const Scene& sc = scene();
    auto tiny = std::make_shared<PointCloud>();
    tiny->InsertPoint(0, 0, 0);
    tiny->InsertPoint(1, 0, 0);
    auto broken = std::make_shared<PointCloud>(*sc.views[0]);
    broken->GetNormalXList()->pop_back();
    Matrix4x4 nan;
    nan(0, 3) = std::numeric_limits<double>::quiet_NaN();

    // Align and ICP: the outputs stay as they were on failure.
    {
        Matrix4x4 t = pose({0, 0, 1}, 10, {1, 2, 3});
        const Matrix4x4 before = t;
        double overlap = 7.0;
        DIZ::AlignNoMarkParm badParm;
        badParm.voxelScale = 0.0;
        EXPECT_EQ(DIZ::AlignPointCloud::Align(*broken, nullptr, *sc.views[1], nullptr, t, overlap),
                  DIZ::ErrorCode::InvalidArgument);
        EXPECT_EQ(DIZ::AlignPointCloud::Align(*sc.views[0], nullptr, *tiny, nullptr, t, overlap),
                  DIZ::ErrorCode::EmptyInput);
        EXPECT_EQ(DIZ::AlignPointCloud::Align(*sc.views[0], nullptr, *sc.views[1], nullptr, t, overlap, badParm),
                  DIZ::ErrorCode::InvalidArgument);
        EXPECT_EQ(t, before);
        EXPECT_EQ(overlap, 7.0);
        Matrix4x4 nanStart = nan;
        EXPECT_EQ(DIZ::AlignPointCloud::Align(*sc.views[0], nullptr, *sc.views[1], nullptr, nanStart, overlap),
                  DIZ::ErrorCode::InvalidArgument);

        Matrix4x4 m = t;
        DIZ::ICPParm badIcp;
        badIcp.sampleRatio = 1.5;
        EXPECT_EQ(DIZ::ICPRegistration::Register(*sc.views[0], nullptr, *sc.views[1], nullptr, m, nan),
                  DIZ::ErrorCode::InvalidArgument);
        EXPECT_EQ(DIZ::ICPRegistration::Register(*sc.views[0], nullptr, *tiny, nullptr, m, Matrix4x4()),
                  DIZ::ErrorCode::EmptyInput);
        EXPECT_EQ(DIZ::ICPRegistration::Register(*sc.views[0], nullptr, *sc.views[1], nullptr, m, Matrix4x4(),
                                                 badIcp),
                  DIZ::ErrorCode::InvalidArgument);
        EXPECT_EQ(m, before);
    }

    // Global registration.
    const std::vector<Matrix4x4> two(2);
    const std::vector<Matrix4x4> withNan = {Matrix4x4(), nan};
    // Two views placed a metre apart share nothing: the graph stays apart.
    const std::vector<Matrix4x4> apart = {sc.truth(0), pose({0, 0, 1}, 0, {1000, 0, 0}) * sc.truth(1)};
    struct Case
    {
        std::vector<std::shared_ptr<PointCloud>> clouds;
        const std::vector<Matrix4x4>* initial;
        int expected;
    } cases[] = {
        {{sc.views[0]}, nullptr, DIZ::ErrorCode::InvalidArgument},
        {{sc.views[0], nullptr}, nullptr, DIZ::ErrorCode::InvalidArgument},
        {{sc.views[0], broken}, nullptr, DIZ::ErrorCode::InvalidArgument},
        {{sc.views[0], sc.views[1], sc.views[2]}, &two, DIZ::ErrorCode::InvalidArgument},
        {{sc.views[0], sc.views[1]}, &withNan, DIZ::ErrorCode::InvalidArgument},
        {{sc.views[0], tiny}, nullptr, DIZ::ErrorCode::EmptyInput},
        {{sc.views[0], sc.views[1]}, &apart, DIZ::ErrorCode::Failed},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::vector<Matrix4x4> out = {pose({1, 0, 0}, 5, {})};
        EXPECT_EQ(DIZ::GlobalRegistration::Register(cases[i].clouds, nullptr, out, cases[i].initial),
                  cases[i].expected);
        ASSERT_EQ(out.size(), 1u);
    }
}

// --- markers ---------------------------------------------------------------

// Marker positions on the blob in the given directions, seen in a view
// (placed by pose), with a little measuring noise.
std::vector<Vector3> markersInView(const std::vector<Vector3>& dirs, const Matrix4x4& viewPose, unsigned seed,
                                   double noise)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, noise);
    std::vector<Vector3> out;
    for (const Vector3& d : dirs) {
        out.push_back(viewPose.TransformPoint(blobPoint(d)) + Vector3(g(rng), g(rng), g(rng)));
    }
    return out;
}

// Directions in the band that views 0 and 1 share (around 60 degrees).
std::vector<Vector3> sharedDirections()
{
    std::vector<Vector3> dirs;
    for (int i = 0; i < 6; ++i) {
        const double a = (45.0 + 6.0 * i) * kDeg;
        dirs.push_back({std::cos(a), std::sin(a), 0.25 + 0.12 * ((i * 5) % 4 - 1.5)});
    }
    return dirs;
}

TEST(RegistrationTest, MarkersWithUnknownCorrespondencesAlignTheViews)
{
    const Scene& sc = scene();
    const std::vector<Vector3> shared = sharedDirections();
    // Left: the shared markers plus two that only view 0 sees; right: the
    // shared ones in another order plus one only view 1 sees.
    std::vector<Vector3> leftDirs = shared;
    leftDirs.push_back({1, -0.3, 0.2});
    leftDirs.push_back({0.9, 0.1, -0.4});
    std::vector<Vector3> rightDirs(shared.rbegin(), shared.rend());
    std::swap(rightDirs[1], rightDirs[4]);
    rightDirs.push_back({-0.6, 0.9, 0.1});
    const std::vector<Vector3> left = markersInView(leftDirs, sc.poses[0], 1, 0.01);
    const std::vector<Vector3> right = markersInView(rightDirs, sc.poses[1], 2, 0.01);

    for (bool refine : {false, true}) {
        SCOPED_TRACE(refine);
        Matrix4x4 t;
        double overlap = -1.0;
        double error = -1.0;
        ASSERT_EQ(DIZ::AlignPointCloud::AlignByMark(*sc.views[0], nullptr, 1.5, left, *sc.views[1], nullptr, right,
                                                    150.0, 0.1, kPi / 2, refine, t, overlap, error),
                  0);
        expectPlaced(*sc.views[1], t, sc.truth(1), refine ? 0.3 : 0.5, refine ? 0.2 : 0.5);
        EXPECT_GT(overlap, 0.1);
        EXPECT_LT(error, 0.05);
    }
}

TEST(RegistrationTest, SymmetricMarkerLayoutIsResolvedByTheSurfaces)
{
    const Scene& sc = scene();
    // Four markers on the corners of a 24 mm square floating in the shared
    // band: eight placements fit them equally well.
    const Vector3 c = blobPoint({std::cos(60 * kDeg), std::sin(60 * kDeg), 0.25});
    const Vector3 n = blobNormal({std::cos(60 * kDeg), std::sin(60 * kDeg), 0.25});
    const Vector3 e1 = n.Cross({0, 0, 1}).Normalized();
    const Vector3 e2 = n.Cross(e1);
    std::vector<Vector3> world;
    for (int i = 0; i < 4; ++i) {
        world.push_back(c + e1 * (i % 2 ? 12.0 : -12.0) + e2 * (i / 2 ? 12.0 : -12.0));
    }
    std::vector<Vector3> left;
    std::vector<Vector3> right;
    for (int i = 0; i < 4; ++i) {
        left.push_back(sc.poses[0].TransformPoint(world[i]));
        right.push_back(sc.poses[1].TransformPoint(world[(i + 1) % 4]));
    }
    Matrix4x4 t;
    double overlap = 0.0;
    double error = 0.0;
    ASSERT_EQ(DIZ::AlignPointCloud::AlignByMark(*sc.views[0], nullptr, 1.5, left, *sc.views[1], nullptr, right, 150.0,
                                                0.1, kPi, false, t, overlap, error),
              0);
    expectPlaced(*sc.views[1], t, sc.truth(1), 0.05, 0.05);
    EXPECT_LT(error, 1e-6);
}

TEST(RegistrationTest, TwoMarkersTakeTheRotationAboutThemFromTheSurfaces)
{
    const Scene& sc = scene();
    const std::vector<Vector3> dirs = {{std::cos(50 * kDeg), std::sin(50 * kDeg), 0.1},
                                       {std::cos(70 * kDeg), std::sin(70 * kDeg), 0.4}};
    const std::vector<Vector3> left = markersInView(dirs, sc.poses[0], 3, 0.0);
    const std::vector<Vector3> right = markersInView(dirs, sc.poses[1], 4, 0.0);
    const std::vector<Vector3> swapped = {right[1], right[0]};
    for (bool refine : {false, true}) {
        for (const auto* r : {&right, &swapped}) {
            SCOPED_TRACE(refine * 10 + (r == &swapped));
            Matrix4x4 t;
            double overlap = 0.0;
            double error = -1.0;
            ASSERT_EQ(DIZ::AlignPointCloud::AlignByMark(*sc.views[0], nullptr, 1.5, left, *sc.views[1], nullptr, *r,
                                                        150.0, 0.1, kPi / 2, refine, t, overlap, error),
                      0);
            expectPlaced(*sc.views[1], t, sc.truth(1), refine ? 0.3 : 1.0, refine ? 0.2 : 0.5);
            EXPECT_GT(overlap, 0.1);
            EXPECT_LT(error, refine ? 0.1 : 1e-6);
        }
    }
}

TEST(RegistrationTest, MarkerAlignmentRejectsUnusableMarkers)
{
    const Scene& sc = scene();
    const std::vector<Vector3> three = markersInView(sharedDirections(), sc.poses[0], 5, 0.0);
    const std::vector<Vector3> tri(three.begin(), three.begin() + 3);
    const std::vector<Vector3> pair(three.begin(), three.begin() + 2);
    const std::vector<Vector3> one(three.begin(), three.begin() + 1);
    const std::vector<Vector3> samePoint = {three[0], three[0]};
    const std::vector<Vector3> line = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {35, 0, 0}};
    const std::vector<Vector3> nanMarker = {three[0], three[1], {0, std::nan(""), 0}};
    // Unrelated layouts: no three distances agree.
    const std::vector<Vector3> otherA = {{0, 0, 0}, {13, 0, 0}, {0, 29, 0}, {7, 7, 41}};
    const std::vector<Vector3> otherB = {{0, 0, 0}, {17, 0, 0}, {0, 23, 0}, {5, 3, 33}};
    PointCloud empty;
    struct Case
    {
        const PointCloud* leftCloud;
        const std::vector<Vector3>* l;
        const std::vector<Vector3>* r;
        double tolerance;
        int expected;
    } cases[] = {
        {sc.views[0].get(), &one, &one, 0.1, DIZ::ErrorCode::InvalidArgument},
        {sc.views[0].get(), &pair, &tri, 0.1, DIZ::ErrorCode::InvalidArgument},
        {sc.views[0].get(), &tri, &tri, 0.0, DIZ::ErrorCode::InvalidArgument},
        {sc.views[0].get(), &nanMarker, &tri, 0.1, DIZ::ErrorCode::InvalidArgument},
        {&empty, &tri, &tri, 0.1, DIZ::ErrorCode::EmptyInput},
        {sc.views[0].get(), &samePoint, &pair, 0.1, DIZ::ErrorCode::Failed},
        {sc.views[0].get(), &line, &line, 0.1, DIZ::ErrorCode::Failed},
        {sc.views[0].get(), &otherA, &otherB, 0.1, DIZ::ErrorCode::Failed},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Matrix4x4 t = pose({0, 1, 0}, 3, {1, 1, 1});
        const Matrix4x4 before = t;
        double overlap = 5.0;
        double error = 5.0;
        EXPECT_EQ(DIZ::AlignPointCloud::AlignByMark(*cases[i].leftCloud, nullptr, 1.5, *cases[i].l, *sc.views[1],
                                                    nullptr, *cases[i].r, 150.0, cases[i].tolerance, kPi / 2, false, t,
                                                    overlap, error),
                  cases[i].expected);
        EXPECT_EQ(t, before);
        EXPECT_EQ(overlap, 5.0);
        EXPECT_EQ(error, 5.0);
    }
}

} // namespace

