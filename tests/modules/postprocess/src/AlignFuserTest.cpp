// The align fuser: shape and marker alignment of partial views of a known
// object, merging, and the result codes of unusable input.
#include "AlignFuserConcrete.h"
#include "IAlignFuser.h"
#include "LogCapture.h"
#include "Logger.h"
#include "PostProcessProgress.h"
#include "ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using DIZ::Matrix4x4;
using DIZ::PointCloud;
using DIZ::Vector3;
using Clouds = std::vector<std::shared_ptr<PointCloud>>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A bumpy blob of about 120 x 90 x 80 mm without symmetries: broad lobes
// plus bumps some 20 mm across and up to 6 mm high. The point in direction
// u.
Vector3 blobPoint(Vector3 u)
{
    // The argument may have any length but zero: callers pass unnormalised directions and points
    // taken off the unit sphere, and this brings them back onto it.
    u.Normalize();
    // The terms after the 1 add up to at most 0.15 + 0.12 + 0.10 + 0.06 + 0.07 + 0.05 = 0.55 in
    // size, so r stays between 22.5 and 77.5. It never reaches zero, so each ray from the centre
    // meets the surface exactly once, which largestSurfaceDistance relies on.
    const double r = 50.0 * (1.0 + 0.15 * std::sin(3.0 * u.x + 1.0) + 0.12 * std::cos(4.0 * u.y - 0.5) * u.z +
                             0.10 * std::sin(5.0 * u.z + 2.0 * u.x) + 0.12 * u.x * u.y +
                             0.07 * std::sin(12.0 * u.x + 0.3) * std::cos(11.0 * u.y - 0.7) +
                             0.05 * std::cos(16.0 * u.z - 5.0 * u.x + 1.1));
    return {1.2 * r * u.x, 0.9 * r * u.y, 0.8 * r * u.z};
}

// Outward unit normal of the blob, found numerically: two small steps across the direction give
// two surface tangents, and their cross product is the normal. A change to the formula in
// blobPoint therefore needs no change here.
Vector3 blobNormal(const Vector3& dir)
{
    const Vector3 u = dir.Normalized();
    // The helper axis must not be parallel to u, or the cross product below would vanish. With
    // |u.x| below 0.9 the x axis is at least about 26 degrees away; otherwise |u.y| is at most
    // about 0.44 and the y axis is well clear.
    const Vector3 helper = std::abs(u.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    const Vector3 t1 = u.Cross(helper).Normalized();
    const Vector3 t2 = u.Cross(t1);
    const double e = 1e-4;
    // Differences taken to both sides of u cancel the first-order error that a one-sided step
    // would have. The length of a and b does not matter, as only the direction of their cross
    // product is used.
    const Vector3 a = blobPoint(u + t1 * e) - blobPoint(u - t1 * e);
    const Vector3 b = blobPoint(u + t2 * e) - blobPoint(u - t2 * e);
    const Vector3 n = a.Cross(b).Normalized();
    return n.Dot(u) < 0.0 ? -n : n;
}

// Gives the map p -> R p + shift, with the angle in degrees. The translation is set after the
// rotation is built, so the shift itself is not rotated.
Matrix4x4 pose(const Vector3& axis, double degrees, const Vector3& shift)
{
    Matrix4x4 m = Matrix4x4::Rotation(axis, degrees * kDeg);
    m.SetTranslation(shift);
    return m;
}

// The blob seen from one direction (the cap of directions within 85
// degrees, sampled independently per view), stored as pose x world; with
// or without normals.
std::shared_ptr<PointCloud> blobView(const Vector3& viewDir, int count, unsigned seed, const Matrix4x4& viewPose,
                                     bool withNormals)
{
    // A fixed seed makes a view repeatable from run to run, so the tolerances in the tests meet
    // the same points each time.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    const Vector3 d = viewDir.Normalized();
    const double minCos = std::cos(85.0 * kDeg);
    auto cloud = std::make_shared<PointCloud>(withNormals);
    // Draws outside the cap are thrown away, so count is the number of points kept, not of draws.
    // The cap covers (1 - cos 85°) / 2, about 46 percent of the sphere, so 4000 points take
    // roughly 8800 draws.
    while (cloud->GetPointCount() < count) {
        // Three independent normal values, normalised, are spread evenly over the sphere; uniform
        // values in a cube would crowd towards its corners.
        const Vector3 u = Vector3(g(rng), g(rng), g(rng)).Normalized();
        if (u.Dot(d) >= minCos) {
            cloud->InsertPoint(viewPose.TransformPoint(blobPoint(u)), viewPose.TransformNormal(blobNormal(u)));
        }
    }
    return cloud;
}

Vector3 viewDirection(int k)
{
    // Steps of 120 degrees round the z axis: k = 1 gives about (-0.5, 0.87, 0.25). The result is
    // longer than 1, and blobView normalises it before comparing cosines.
    const double a = 2.0 * kPi * k / 3.0;
    return {std::cos(a), std::sin(a), 0.25};
}

// Three views 120 degrees apart, neighbours sharing a band of about 50
// degrees, each in a frame of its own. View 0 carries normals, the others
// do not (the fuser estimates them).
struct Scene
{
    // poses[k] takes world coordinates into the frame of view k. truth(k) goes back from view k to
    // the world and on into view 0, so truth(0) is the identity up to rounding and view 0 is the
    // reference for the others.
    std::vector<Matrix4x4> poses;
    Clouds views;
    Matrix4x4 truth(int k) const { return poses[0] * poses[k].AffineInverse(); }
};

// Built once on first use and shared by the tests, as sampling the views costs time. The reference
// is const, but the clouds behind the pointers are not: a test that needs an altered cloud has to
// copy it first, or later tests would see the change.
const Scene& scene()
{
    static const Scene s = [] {
        Scene sc;
        sc.poses = {pose({0.2, 1, 0.1}, 25, {5, -3, 8}), pose({1, 0.3, -0.2}, 70, {60, 20, -40}),
                    pose({-0.4, 0.2, 1}, 110, {-30, 80, 15})};
        for (int k = 0; k < 3; ++k) {
            // Each view has a seed of its own (200, 201, 202), so no two views hold the same
            // samples. Alignment has to match surfaces and cannot lean on identical points.
            sc.views.push_back(blobView(viewDirection(k), 4000, 200u + k, sc.poses[k], k == 0));
        }
        return sc;
    }();
    return s;
}

// Angle of the rotation that remains between a and b. The trace of a rotation is 1 + 2 cos(angle),
// so a trace of 1 gives c = 0 and 90 degrees. Translation has no part in the result.
double rotationErrorDegrees(const Matrix4x4& a, const Matrix4x4& b)
{
    const Matrix4x4 d = a * b.AffineInverse();
    // Rounding can push the cosine of two nearly equal rotations just above 1, where acos would
    // return NaN and the comparison in the test would fail.
    const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) / kDeg;
}

// Moves the same point by both transforms and keeps the largest gap, so rotation and translation
// errors show together, in mm, where the cloud really lies. Every fifth point is enough: 800 of
// 4000.
double placementError(const PointCloud& cloud, const Matrix4x4& a, const Matrix4x4& b)
{
    double worst = 0.0;
    for (int i = 0; i < cloud.GetPointCount(); i += 5) {
        const Vector3 p = cloud.GetPointCoord(i);
        worst = std::max(worst, (a.TransformPoint(p) - b.TransformPoint(p)).Length());
    }
    return worst;
}

// Both checks are non-fatal, so a bad placement reports its angle and its distance together. Half
// a degree moves a point 60 mm from the axis by about 0.5 mm, so the two limits used below are of
// like size.
void expectPlaced(const PointCloud& cloud, const Matrix4x4& found, const Matrix4x4& truth, double mm, double deg)
{
    EXPECT_LT(rotationErrorDegrees(found, truth), deg);
    EXPECT_LT(placementError(cloud, found, truth), mm);
}

// Largest distance of the merged points (in the frame of the view placed by
// viewPose) from the blob's surface, measured along the ray from the
// blob's centre.
double largestSurfaceDistance(const PointCloud& merged, const Matrix4x4& viewPose)
{
    const Matrix4x4 toWorld = viewPose.AffineInverse();
    double worst = 0.0;
    for (int i = 0; i < merged.GetPointCount(); ++i) {
        const Vector3 q = toWorld.TransformPoint(merged.GetPointCoord(i));
        // The blob point on the same ray: blobPoint(u) is parallel to
        // (1.2 ux, 0.9 uy, 0.8 uz).
        const Vector3 u(q.x / 1.2, q.y / 0.9, q.z / 0.8);
        // blobPoint normalises u, so only the direction of the ray counts. The point found is on
        // the surface but need not be the nearest one, so the value is never smaller than the true
        // distance and a small result is a strong one.
        worst = std::max(worst, (q - blobPoint(u)).Length());
    }
    return worst;
}

// Markers on the blob in the given directions, seen in a view, with a
// little measuring noise.
std::vector<Vector3> markersInView(const std::vector<Vector3>& dirs, const Matrix4x4& viewPose, unsigned seed,
                                   double noise)
{
    // The output keeps the order of dirs, so two calls with one list give matching indices.
    // Callers pass different seeds for the two views to make their noise independent; noise is the
    // deviation of each coordinate, added in the view's own frame.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, noise);
    std::vector<Vector3> out;
    for (const Vector3& d : dirs) {
        out.push_back(viewPose.TransformPoint(blobPoint(d)) + Vector3(g(rng), g(rng), g(rng)));
    }
    return out;
}

// Five directions in the band that views 0 and 1 share.
std::vector<Vector3> sharedDirections()
{
    // Azimuths run 45, 52, 59, 66, 73 degrees, and z takes 0.025, 0.475, 0.325, 0.175, 0.025. The
    // jumping heights keep the markers off a common line, which would leave the rotation about
    // that line open.
    std::vector<Vector3> dirs;
    for (int i = 0; i < 5; ++i) {
        const double a = (45.0 + 7.0 * i) * kDeg;
        dirs.push_back({std::cos(a), std::sin(a), 0.25 + 0.15 * ((i * 3) % 4 - 1.5)});
    }
    return dirs;
}

// --- shape alignment -------------------------------------------------------

TEST(AlignFuserTest, ThreePartialViewsAreAlignedByShapeAndMerged)
{
    const Scene& sc = scene();
    // The log capture is one shared instance, so it is emptied first; otherwise messages of an
    // earlier test could satisfy the checks below.
    nltest::LogCapture::instance().clear();
    // A value set by the caller, here 3, must survive the call; it is compared right after the
    // alignment.
    DIZ::SetThreadCount(3);
    auto fuser = nl::createAlignFuser();
    std::vector<Matrix4x4> transforms;
    ASSERT_EQ(fuser->alignByFeatures(sc.views, transforms, nullptr, true), nl::SUCCESS);
    // The fuser's own thread setting is gone again.
    EXPECT_EQ(DIZ::GetThreadCount(), 3);
    DIZ::SetThreadCount(0);
    EXPECT_DOUBLE_EQ(nl::postProcessProgress(), 100.0);
    ASSERT_EQ(transforms.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // For k = 0 the truth is the identity, so this also checks that the first view stays in
        // place.
        expectPlaced(*sc.views[k], transforms[k], sc.truth(k), 1.0, 0.5);
    }
    // The given clouds are not touched: preparation works on copies.
    EXPECT_EQ(sc.views[1]->GetPointCount(), 4000);
    EXPECT_FALSE(sc.views[1]->HasNormal());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("align feature 2, count:4000"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("GlobalRegistration::Register stop"));

    std::shared_ptr<PointCloud> merged;
    ASSERT_EQ(fuser->merge(sc.views, transforms, merged, 0.0, 1), nl::SUCCESS);
    ASSERT_TRUE(merged);
    // Overlaps are thinned, and no doubled layer lies off the surface.
    EXPECT_LT(merged->GetPointCount(), 12000);
    // The three views hold 12000 points together. Fewer than that shows that the shared bands were
    // thinned, and more than 8000 that the parts seen by one view alone were not.
    EXPECT_GT(merged->GetPointCount(), 8000);
    EXPECT_FALSE(merged->HasNormal());
    // The transforms lead into the frame of view 0, so its pose is the one that takes the merged
    // points back to the world.
    EXPECT_LT(largestSurfaceDistance(*merged, sc.poses[0]), 0.5);
}

TEST(AlignFuserTest, AlignAndMergeUsesEachDistinctModelOnce)
{
    const Scene& sc = scene();
    auto fuser = nl::createAlignFuser();
    std::shared_ptr<PointCloud> merged = std::make_shared<PointCloud>();
    // After the null and the repeated pointer are dropped, two views of 4000 points remain, with
    // view 2 first; hence the bounds of 4000 and 8000 below.
    ASSERT_EQ(fuser->alignAndMerge({sc.views[2], nullptr, sc.views[0], sc.views[2]}, merged), nl::SUCCESS);
    ASSERT_TRUE(merged);
    EXPECT_GT(merged->GetPointCount(), 4000);
    EXPECT_LT(merged->GetPointCount(), 8000);
    // The result lies in the first distinct model's frame (view 2).
    EXPECT_LT(largestSurfaceDistance(*merged, sc.poses[2]), 0.5);
}

TEST(AlignFuserTest, UnusableModelListsGiveTheirCodes)
{
    const Scene& sc = scene();
    auto fuser = nl::createAlignFuser();
    Clouds ten;
    for (int i = 0; i < 10; ++i) {
        // Real copies are needed: the same pointer ten times would count as one model.
        ten.push_back(std::make_shared<PointCloud>(*sc.views[0]));
    }
    auto few = std::make_shared<PointCloud>();
    // These points also lie on one straight line, y = x / 2 in the plane z = 0.
    for (int i = 0; i < 49; ++i) {
        few->InsertPoint(i, 0.5 * i, 0);
    }
    // An organised frame without a single valid point: no normals.
    auto blank = std::make_shared<PointCloud>();
    blank->SetGrid(10, 10);

    // The count is taken over distinct, non-null models: the same view twice, or one view between
    // two nulls, leaves one and is refused like an empty list. A null text in logged means that no
    // message is checked.
    struct Case
    {
        Clouds clouds;
        nl::NlResult expected;
        const char* logged;
    } cases[] = {
        {ten, nl::MODEL_COUNT_INVALID, nullptr},
        {{sc.views[0], sc.views[0]}, nl::MODEL_COUNT_INVALID, nullptr},
        {{nullptr, sc.views[1], nullptr}, nl::MODEL_COUNT_INVALID, nullptr},
        {{}, nl::MODEL_COUNT_INVALID, nullptr},
        {{sc.views[0], few}, nl::FAILED, "Failed to merge the point clouds."},
        {{sc.views[0], blank},
         nl::NORMAL_UPDATE_FAILED,
         "Failed to update model normals (the number 2 model). Error code: 3"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        nltest::LogCapture::instance().clear();
        auto before = std::make_shared<PointCloud>();
        std::shared_ptr<PointCloud> merged = before;
        EXPECT_EQ(fuser->alignAndMerge(cases[i].clouds, merged), cases[i].expected);
        // Compares pointers, not contents: on failure the caller's variable must still refer to
        // the very cloud it held before.
        EXPECT_EQ(merged, before);
        if (cases[i].logged) {
            EXPECT_TRUE(nltest::LogCapture::instance().contains(cases[i].logged));
        }
    }

    // The same checks through alignByFeatures, and a null model.
    std::vector<Matrix4x4> transforms;
    EXPECT_EQ(fuser->alignByFeatures({sc.views[0], few}, transforms, nullptr, true), nl::FAILED);
    // Unlike alignAndMerge, this call does not drop the null and count what is left; the list
    // fails as a whole with FAILED, and transforms stays empty.
    EXPECT_EQ(fuser->alignByFeatures({sc.views[0], nullptr}, transforms, nullptr, true), nl::FAILED);
    EXPECT_EQ(fuser->alignByFeatures({sc.views[0]}, transforms, nullptr, false), nl::FAILED);
    EXPECT_TRUE(transforms.empty());
}

// --- markers ---------------------------------------------------------------

TEST(AlignFuserTest, MarkerPairsAlignTheSecondModel)
{
    const Scene& sc = scene();
    auto fuser = nl::createAlignFuser();
    const std::vector<Vector3> dirs = sharedDirections();
    // Unknown correspondences: the right list in another order.
    std::vector<Vector3> rightDirs = {dirs[3], dirs[0], dirs[4], dirs[1], dirs[2]};
    const std::vector<Vector3> left = markersInView(dirs, sc.poses[0], 1, 0.01);
    // Because of the reordering, right[1] is the marker in direction dirs[0] and so belongs to
    // left[0]; the single-pair case at the end depends on it.
    const std::vector<Vector3> right = markersInView(rightDirs, sc.poses[1], 2, 0.01);
    const Clouds pair = {sc.views[0], sc.views[1]};

    // Starts with three entries that are not the identity, so the checks show that old content is
    // replaced: two entries remain and the first is exactly the identity.
    std::vector<Matrix4x4> transforms = {pose({1, 0, 0}, 3, {}), pose({1, 0, 0}, 3, {}), pose({1, 0, 0}, 3, {})};
    ASSERT_EQ(fuser->alignByMarkers(pair, {left, right}, transforms), nl::SUCCESS);
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0], Matrix4x4());
    expectPlaced(*sc.views[1], transforms[1], sc.truth(1), 1.0, 0.5);

    // Two pairs: the rotation about them comes from the surfaces.
    const std::vector<Vector3> twoLeft = markersInView({dirs[0], dirs[4]}, sc.poses[0], 3, 0.0);
    const std::vector<Vector3> twoRight = markersInView({dirs[0], dirs[4]}, sc.poses[1], 4, 0.0);
    ASSERT_EQ(fuser->alignByMarkers(pair, {twoLeft, twoRight}, transforms), nl::SUCCESS);
    expectPlaced(*sc.views[1], transforms[1], sc.truth(1), 1.0, 0.5);

    // One pair: a pure translation.
    ASSERT_EQ(fuser->alignByMarkers(pair, {{left[0]}, {right[1]}}, transforms), nl::SUCCESS);
    // One pair says nothing about rotation, so the result is compared with the plain shift between
    // the two picks and not with the scene's truth, which contains a rotation.
    EXPECT_EQ(transforms[1], Matrix4x4::Translation(left[0] - right[1]));
}

TEST(AlignFuserTest, MarkerAlignmentFailuresGiveTheirCodes)
{
    const Scene& sc = scene();
    auto fuser = nl::createAlignFuser();
    const std::vector<Vector3> dirs = sharedDirections();
    const std::vector<Vector3> left = markersInView(dirs, sc.poses[0], 5, 0.0);
    const std::vector<Vector3> right = markersInView(dirs, sc.poses[1], 6, 0.0);
    // Three markers against four test the count comparison; two against two agree but are too few
    // here, although alignByMarkers accepts two pairs or even one. Both cases give the same code
    // and differ in the logged text.
    const std::vector<Vector3> left3(left.begin(), left.begin() + 3);
    const std::vector<Vector3> right4(right.begin(), right.begin() + 4);
    const std::vector<Vector3> left2(left.begin(), left.begin() + 2);
    const std::vector<Vector3> right2(right.begin(), right.begin() + 2);
    // Five points, as many as on the left, so the count checks pass and the failure comes from an
    // arrangement that does not fit the left markers.
    const std::vector<Vector3> unrelated = {{0, 0, 0}, {13, 0, 0}, {0, 29, 0}, {7, 7, 41}, {-20, 3, 9}};
    // The markers match exactly, but the right surface lies far away.
    auto farCopy = std::make_shared<PointCloud>(*sc.views[0]);
    // Both sides get the same marker list in the table below, so the markers ask for no movement
    // while the surfaces stay 500 mm apart, far more than the blob's size. This isolates the
    // overlap check from the marker fit.
    for (int i = 0; i < farCopy->GetPointCount(); ++i) {
        farCopy->SetPointCoord(i, farCopy->GetPointCoord(i) + Vector3(500, 0, 0));
    }

    struct Case
    {
        std::shared_ptr<PointCloud> leftCloud;
        std::vector<Vector3> l;
        std::shared_ptr<PointCloud> rightCloud;
        std::vector<Vector3> r;
        nl::NlResult expected;
        std::vector<const char*> logged;
    } cases[] = {
        {sc.views[0], left3, sc.views[1], right4, nl::MARKER_COUNT_MISMATCH,
         {"Keep the same markers on the left and right models!"}},
        {sc.views[0], left2, sc.views[1], right2, nl::MARKER_COUNT_MISMATCH,
         {"Less than 3 markers on the left model.", "Less than 3 markers on the right model."}},
        {sc.views[0], left, sc.views[0], right, nl::MODEL_COUNT_INVALID, {}},
        {nullptr, left, sc.views[1], right, nl::MODEL_COUNT_INVALID, {}},
        {sc.views[0], left, sc.views[1], unrelated, nl::FAILED, {"Failed to initialize model.  Error code: 5"}},
        {sc.views[0], left, farCopy, left, nl::LOW_OVERLAP, {"because of a low overlap rate"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        nltest::LogCapture::instance().clear();
        std::shared_ptr<PointCloud> merged = std::make_shared<PointCloud>();
        EXPECT_EQ(fuser->alignAndMergeByMarkers(cases[i].leftCloud, cases[i].l, cases[i].rightCloud, cases[i].r,
                                                merged),
                  cases[i].expected);
        // A failure here clears the output, whereas alignAndMerge leaves the caller's cloud in
        // place. The variable starts non-null so that the clearing can be seen.
        EXPECT_FALSE(merged);
        for (const char* text : cases[i].logged) {
            EXPECT_TRUE(nltest::LogCapture::instance().contains(text)) << text;
        }
    }

    std::vector<Matrix4x4> transforms;
    // Too few clouds or too few marker lists are turned down before transforms is touched. An
    // empty marker list for the second cloud fails as well, but by then transforms holds one
    // identity per cloud.
    EXPECT_EQ(fuser->alignByMarkers({sc.views[0]}, {left}, transforms), nl::FAILED);
    EXPECT_EQ(fuser->alignByMarkers({sc.views[0], sc.views[1]}, {left}, transforms), nl::FAILED);
    EXPECT_TRUE(transforms.empty());
    EXPECT_EQ(fuser->alignByMarkers({sc.views[0], sc.views[1]}, {left, {}}, transforms), nl::FAILED);
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[1], Matrix4x4());
}

TEST(AlignFuserTest, MarkerAlignmentAndMergeGivesOneCloud)
{
    const Scene& sc = scene();
    auto fuser = nl::createAlignFuser();
    const std::vector<Vector3> dirs = sharedDirections();
    std::shared_ptr<PointCloud> merged;
    ASSERT_EQ(fuser->alignAndMergeByMarkers(sc.views[0], markersInView(dirs, sc.poses[0], 7, 0.01), sc.views[1],
                                            markersInView(dirs, sc.poses[1], 8, 0.01), merged),
              nl::SUCCESS);
    ASSERT_TRUE(merged);
    EXPECT_GT(merged->GetPointCount(), 4000);
    EXPECT_LT(merged->GetPointCount(), 8000);
    EXPECT_LT(largestSurfaceDistance(*merged, sc.poses[0]), 0.5);
}

// --- merging ---------------------------------------------------------------

std::shared_ptr<PointCloud> colouredGrid(double shift, const DIZ::Color4& color, bool withNormals)
{
    // Points are stored row by row, so point (i, j) has index 10 j + i; the indices checked in the
    // merge test follow from this. The shift moves x and y alike and leaves z at 0.5.
    auto cloud = std::make_shared<PointCloud>(withNormals, true);
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            cloud->InsertPoint(Vector3(i + shift, j + shift, 0.5), Vector3(0, 0, 1), color);
        }
    }
    return cloud;
}

TEST(AlignFuserTest, MergeAveragesOnlyWhereModelsOverlap)
{
    auto fuser = nl::createAlignFuser();
    // Each blue point lies 0.2 * sqrt(2), about 0.28, from its red partner, well within the 1.0
    // passed to merge, while neighbours within a grid are a full unit apart.
    const auto red = colouredGrid(0.0, DIZ::Color4(200, 0, 0, 255), true);
    const auto blue = colouredGrid(0.2, DIZ::Color4(0, 0, 100, 255), true);
    const auto elsewhere = colouredGrid(0.0, DIZ::Color4(0, 50, 0, 255), false);
    const Matrix4x4 far = Matrix4x4::Translation({100, 0, 0});

    std::shared_ptr<PointCloud> merged;
    ASSERT_EQ(fuser->merge({red, blue}, {Matrix4x4(), Matrix4x4()}, merged, 1.0, 1), nl::SUCCESS);
    // The two grids of 100 fuse pairwise. Index 11 is point (1, 1): its x is (1.0 + 1.2) / 2 =
    // 1.1, red is 200 / 2 = 100 and blue is 100 / 2 = 50.
    ASSERT_EQ(merged->GetPointCount(), 100);
    EXPECT_TRUE(merged->HasNormal());
    EXPECT_NEAR(merged->GetPointCoord(11).x, 1.1, 1e-5);
    EXPECT_NEAR(merged->GetPointCoord(11).y, 1.1, 1e-5);
    EXPECT_EQ(merged->GetPointColor(11), DIZ::Color4(100, 0, 50, 255));

    // Mode 0 keeps every point; a model that overlaps nothing stays as it
    // is; normals go when one model has none.
    ASSERT_EQ(fuser->merge({red, blue}, {Matrix4x4(), Matrix4x4()}, merged, 1.0, 0), nl::SUCCESS);
    EXPECT_EQ(merged->GetPointCount(), 200);
    ASSERT_EQ(fuser->merge({red, elsewhere}, {Matrix4x4(), far}, merged, 1.0, 1), nl::SUCCESS);
    ASSERT_EQ(merged->GetPointCount(), 200);
    EXPECT_FALSE(merged->HasNormal());
    // The first 100 points are the red grid, so 155 is point 55 of the second one, (5, 5), moved
    // by 100 to x = 105. It was averaged with nothing, so the value and the colour must be exact.
    EXPECT_EQ(merged->GetPointCoord(155).x, 105.0);
    EXPECT_EQ(merged->GetPointColor(155), DIZ::Color4(0, 50, 0, 255));

    // Unusable input leaves the output alone.
    const auto before = std::make_shared<PointCloud>();
    merged = before;
    EXPECT_EQ(fuser->merge({red, blue}, {Matrix4x4()}, merged, 1.0, 1), nl::FAILED);
    EXPECT_EQ(fuser->merge({red, nullptr}, {Matrix4x4(), Matrix4x4()}, merged, 1.0, 1), nl::FAILED);
    EXPECT_EQ(fuser->merge({}, {}, merged, 1.0, 1), nl::FAILED);
    EXPECT_EQ(merged, before);
    // Nothing valid to merge: no cloud comes back.
    auto blank = std::make_shared<PointCloud>();
    blank->SetGrid(4, 4);
    // Here the input passes the checks on its lists but yields no points, and the output is reset
    // to null; the rejected calls above left it alone.
    EXPECT_EQ(fuser->merge({blank}, {Matrix4x4()}, merged, 1.0, 1), nl::FAILED);
    EXPECT_FALSE(merged);
}

} // namespace
