// Alignment from picked point pairs: two scans of one object in two poses,
// picks on ordinary cloud points that are off by a realistic pick error.
#include "AlignFuserConcrete.h"
#include "IAlignFuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using DIZ::Matrix4x4;
using DIZ::PointCloud;
using DIZ::Vector3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// A bumpy, asymmetric blob about 120 x 90 x 80 mm; the point in direction u.
Vector3 blobPoint(Vector3 u)
{
    u.Normalize();
    const double r = 50.0 * (1.0 + 0.15 * std::sin(3.0 * u.x + 1.0) + 0.12 * std::cos(4.0 * u.y - 0.5) * u.z +
                             0.10 * std::sin(5.0 * u.z + 2.0 * u.x) + 0.12 * u.x * u.y +
                             0.07 * std::sin(12.0 * u.x + 0.3) * std::cos(11.0 * u.y - 0.7));
    return {1.2 * r * u.x, 0.9 * r * u.y, 0.8 * r * u.z};
}

Matrix4x4 pose(const Vector3& axis, double degrees, const Vector3& shift)
{
    Matrix4x4 m = Matrix4x4::Rotation(axis, degrees * kDeg);
    m.SetTranslation(shift);
    return m;
}

Vector3 direction(double azimuthDegrees, double z)
{
    return Vector3(std::cos(azimuthDegrees * kDeg), std::sin(azimuthDegrees * kDeg), z).Normalized();
}

// The blob seen from one side (directions within 80 degrees of the view
// direction), stored as viewPose x object.
std::shared_ptr<PointCloud> scanOf(const Vector3& viewDir, const Matrix4x4& viewPose, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    auto cloud = std::make_shared<PointCloud>(false);
    while (cloud->GetPointCount() < 6000) {
        const Vector3 u = Vector3(g(rng), g(rng), g(rng)).Normalized();
        if (u.Dot(viewDir) >= std::cos(80.0 * kDeg)) {
            cloud->InsertPoint(viewPose.TransformPoint(blobPoint(u)));
        }
    }
    return cloud;
}

// Two scans of the blob from directions 60 degrees apart, each in a pose of
// its own; truth places the right scan onto the left one.
struct Scans
{
    Matrix4x4 leftPose = pose({0.2, 1, 0.1}, 25, {5, -3, 8});
    Matrix4x4 rightPose = pose({1, 0.3, -0.2}, 70, {60, 20, -40});
    std::shared_ptr<PointCloud> left = scanOf(direction(0, 0.2), leftPose, 11);
    std::shared_ptr<PointCloud> right = scanOf(direction(60, 0.2), rightPose, 12);
    Matrix4x4 truth() const { return leftPose * rightPose.AffineInverse(); }
};

const Scans& scans()
{
    static const Scans s;
    return s;
}

// What a person clicks: the cloud point nearest the place, off by the pick
// error in a random direction (and then the nearest cloud point again,
// since a click always hits a drawn point).
Vector3 click(const PointCloud& cloud, const Vector3& place, double error, std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, 1.0);
    const Vector3 aimed = place + Vector3(g(rng), g(rng), g(rng)).Normalized() * error;
    Vector3 best = cloud.GetPointCoord(0);
    for (int i = 0; i < cloud.GetPointCount(); ++i) {
        if ((cloud.GetPointCoord(i) - aimed).LengthSquared() < (best - aimed).LengthSquared()) {
            best = cloud.GetPointCoord(i);
        }
    }
    return best;
}

// Picks at places both scans see (azimuths between 0 and 60 degrees).
void pickShared(const std::vector<Vector3>& places, double error, unsigned seed, std::vector<Vector3>& left,
                std::vector<Vector3>& right)
{
    const Scans& s = scans();
    std::mt19937 rng(seed);
    left.clear();
    right.clear();
    for (const Vector3& d : places) {
        left.push_back(click(*s.left, s.leftPose.TransformPoint(blobPoint(d)), error, rng));
        right.push_back(click(*s.right, s.rightPose.TransformPoint(blobPoint(d)), error, rng));
    }
}

double rotationErrorDegrees(const Matrix4x4& a, const Matrix4x4& b)
{
    const Matrix4x4 d = a * b.AffineInverse();
    const double c = std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) / kDeg;
}

double largestPlacementError(const PointCloud& cloud, const Matrix4x4& a, const Matrix4x4& b)
{
    double worst = 0.0;
    for (int i = 0; i < cloud.GetPointCount(); i += 7) {
        const Vector3 p = cloud.GetPointCoord(i);
        worst = std::max(worst, (a.TransformPoint(p) - b.TransformPoint(p)).Length());
    }
    return worst;
}

const std::vector<Vector3> kThreePlaces = {direction(15, 0.5), direction(45, 0.3), direction(30, -0.4)};

TEST(PickedAlignTest, PicksOffByAMillimetreOrTwoAlignWithinTheBounds)
{
    const Scans& s = scans();
    auto fuser = nl::createAlignFuser();
    struct Case
    {
        std::vector<Vector3> places;
        double error;
        unsigned seed;
    } cases[] = {
        {kThreePlaces, 1.0, 1},
        {kThreePlaces, 2.0, 2},
        {{direction(10, 0.0), direction(50, 0.5), direction(35, -0.5), direction(25, 0.2)}, 1.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<Vector3> left;
        std::vector<Vector3> right;
        pickShared(c.places, c.error, c.seed, left, right);
        std::vector<Matrix4x4> transforms;
        ASSERT_EQ(fuser->alignByMarkers({s.left, s.right}, {left, right}, transforms), nl::SUCCESS);
        ASSERT_EQ(transforms.size(), 2u);
        EXPECT_EQ(transforms[0], Matrix4x4());
        EXPECT_LT(rotationErrorDegrees(transforms[1], s.truth()), 1.0);
        EXPECT_LT(largestPlacementError(*s.right, transforms[1], s.truth()), 2.0);
    }
}

TEST(PickedAlignTest, PicksThatCannotFixAPoseAreRefused)
{
    const Scans& s = scans();
    std::vector<Vector3> left;
    std::vector<Vector3> right;
    pickShared(kThreePlaces, 1.5, 7, left, right);
    // The same places picked in another order on the right.
    const std::vector<Vector3> swapped = {right[1], right[0], right[2]};
    // Three picks along one line.
    const Vector3 a = left[0];
    const Vector3 b = left[1];
    const std::vector<Vector3> line = {a, (a + b) * 0.5, b};
    // The right scan moved far away: the picks fit, the surfaces do not meet.
    auto far = std::make_shared<PointCloud>(*s.right);
    for (int i = 0; i < far->GetPointCount(); ++i) {
        far->SetPointCoord(i, far->GetPointCoord(i) + Vector3(0, 0, 400));
    }
    // The picks still fit each other on the far scan, but the surfaces near
    // them are shifted: a fake scan whose points sit 400 mm from the picks.
    struct Case
    {
        std::shared_ptr<PointCloud> rightCloud;
        std::vector<Vector3> l;
        std::vector<Vector3> r;
        nl::NlResult expected;
    } cases[] = {
        {s.right, left, swapped, nl::FAILED},
        {s.right, line, {right[0], right[1], right[2]}, nl::FAILED},
        {s.right, {left[0], left[1]}, {right[0]}, nl::FAILED},
        {far, left, right, nl::LOW_OVERLAP},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Matrix4x4 transform = pose({1, 0, 0}, 5, {});
        EXPECT_EQ(nl::AlignFuserConcrete::alignByPickedPairs(s.left, cases[i].l, cases[i].rightCloud, cases[i].r,
                                                             transform),
                  cases[i].expected);
        EXPECT_EQ(transform, Matrix4x4());
    }
}

} // namespace
