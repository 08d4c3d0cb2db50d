// Alignment from points a person picked on two models: the picks come in
// pairs (the i-th pick on the left model shows the same place as the i-th
// pick on the right one) and are off by the pick error, a millimetre or
// two, rather than measured to a tenth like markers.
#include "AlignFuserConcrete.h"

#include "ErrorCode.h"
#include "Geometry.h"
#include "ICPParm.h"
#include "ICPRegistration.h"
#include "LogRecord.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace nl {

namespace pickfit {
namespace {

// Root mean square distance of the picked pairs under the first pose above
// which the picks are taken not to show the same places (mm).
constexpr double kPickPairTolerance = 6.0;
// The same after the refinement, which settles on the surfaces rather than
// on the picks (mm).
constexpr double kRefinedPairTolerance = 8.0;
// A pick snaps to the nearest model point within this distance (mm).
constexpr double kPickSnapDistance = 5.0;
// The refinement catches surface pairs this far apart (mm) at least, so
// that a first pose off by the pick error still converges.
constexpr double kPickCaptureDistance = 8.0;
// Least share of the right model that must lie on the left one afterwards.
constexpr double kPickMinOverlap = 0.01;
// Picks that lie (nearly) on one line fix no rotation about it (mm).
constexpr double kPickMinSpread = 1.0;

using Mat3 = std::array<std::array<double, 3>, 3>;

// Eigenvector of the largest eigenvalue of a symmetric 4 x 4 matrix
// (cyclic Jacobi rotations).
std::array<double, 4> largestEigenvector(std::array<std::array<double, 4>, 4> a)
{
    std::array<std::array<double, 4>, 4> v{};
    for (int i = 0; i < 4; ++i) {
        v[i][i] = 1.0;
    }
    for (int sweep = 0; sweep < 64; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < 4; ++p) {
            for (int q = p + 1; q < 4; ++q) {
                off += a[p][q] * a[p][q];
            }
        }
        if (off < 1e-30) {
            break;
        }
        for (int p = 0; p < 4; ++p) {
            for (int q = p + 1; q < 4; ++q) {
                if (std::abs(a[p][q]) < 1e-300) {
                    continue;
                }
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 4; ++k) {
                    const double akp = a[k][p];
                    const double akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 4; ++k) {
                    const double apk = a[p][k];
                    const double aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 4; ++k) {
                    const double vkp = v[k][p];
                    const double vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (a[i][i] > a[best][best]) {
            best = i;
        }
    }
    return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

DIZ::Vector3 centroid(const std::vector<DIZ::Vector3>& points)
{
    DIZ::Vector3 c;
    for (const DIZ::Vector3& p : points) {
        c += p;
    }
    return c / static_cast<double>(points.size());
}

// The rigid motion that lays from onto to in the least-squares sense
// (Horn's unit quaternion); at least three pairs.
DIZ::Matrix4x4 fitRigid(const std::vector<DIZ::Vector3>& from, const std::vector<DIZ::Vector3>& to)
{
    const DIZ::Vector3 cf = centroid(from);
    const DIZ::Vector3 ct = centroid(to);
    Mat3 s{};
    for (std::size_t i = 0; i < from.size(); ++i) {
        const DIZ::Vector3 a = from[i] - cf;
        const DIZ::Vector3 b = to[i] - ct;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                s[r][c] += a[r] * b[c];
            }
        }
    }
    const double xx = s[0][0], xy = s[0][1], xz = s[0][2];
    const double yx = s[1][0], yy = s[1][1], yz = s[1][2];
    const double zx = s[2][0], zy = s[2][1], zz = s[2][2];
    const std::array<std::array<double, 4>, 4> n = {{
        {xx + yy + zz, yz - zy, zx - xz, xy - yx},
        {yz - zy, xx - yy - zz, xy + yx, zx + xz},
        {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
        {xy - yx, zx + xz, yz + zy, -xx - yy + zz},
    }};
    const std::array<double, 4> q = largestEigenvector(n);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    double m[16] = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y), 0,
                    2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x), 0,
                    2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z, 0,
                    0, 0, 0, 1};
    DIZ::Matrix4x4 rigid(m);
    rigid.SetTranslation(ct - rigid.TransformVector(cf));
    return rigid;
}

// The pick moved onto the nearest valid point of the cloud when one lies
// within the snap distance; else the pick as it is.
DIZ::Vector3 snapToCloud(const DIZ::PointCloud& cloud, const DIZ::Vector3& pick)
{
    double best = kPickSnapDistance * kPickSnapDistance;
    DIZ::Vector3 snapped = pick;
    const int n = cloud.GetPointCount();
    for (int i = 0; i < n; ++i) {
        if (!cloud.IsPointValid(i)) {
            continue;
        }
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        const double d = (p - pick).LengthSquared();
        if (d < best) {
            best = d;
            snapped = p;
        }
    }
    return snapped;
}

// Largest distance of a point from the line through the two points farthest
// apart.
double spread(const std::vector<DIZ::Vector3>& points)
{
    std::size_t a = 0;
    std::size_t b = 0;
    double span = -1.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const double d = (points[i] - points[j]).LengthSquared();
            if (d > span) {
                span = d;
                a = i;
                b = j;
            }
        }
    }
    const DIZ::Vector3 axis = (points[b] - points[a]).Normalized();
    double widest = 0.0;
    for (const DIZ::Vector3& p : points) {
        const DIZ::Vector3 r = p - points[a];
        widest = std::max(widest, (r - axis * r.Dot(axis)).Length());
    }
    return widest;
}

bool allFinite(const std::vector<DIZ::Vector3>& points)
{
    return std::all_of(points.begin(), points.end(), [](const DIZ::Vector3& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    });
}

} // namespace
} // namespace pickfit


NlResult AlignFuserConcrete::alignByPickedPairs(const std::shared_ptr<DIZ::PointCloud>& left,
                                                const std::vector<DIZ::Vector3>& leftPicks,
                                                const std::shared_ptr<DIZ::PointCloud>& right,
                                                const std::vector<DIZ::Vector3>& rightPicks,
                                                DIZ::Matrix4x4& transform)
{
    transform = DIZ::Matrix4x4();
    const std::size_t k = leftPicks.size();
    if (!left || !right || k < 3 || rightPicks.size() != k || !pickfit::allFinite(leftPicks) || !pickfit::allFinite(rightPicks)) {
        return FAILED;
    }
    std::vector<DIZ::Vector3> l;
    std::vector<DIZ::Vector3> r;
    for (std::size_t i = 0; i < k; ++i) {
        l.push_back(pickfit::snapToCloud(*left, leftPicks[i]));
        r.push_back(pickfit::snapToCloud(*right, rightPicks[i]));
    }
    if (pickfit::spread(l) < pickfit::kPickMinSpread || pickfit::spread(r) < pickfit::kPickMinSpread) {
        NL_WARN << "The picked points lie on one line.";
        return FAILED;
    }
    const DIZ::Matrix4x4 first = pickfit::fitRigid(r, l);
    double squares = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        squares += (first.TransformPoint(r[i]) - l[i]).LengthSquared();
    }
    const double rms = std::sqrt(squares / static_cast<double>(k));
    NL_INFO << "picked pairs, rms distance after the first pose: " << rms;
    if (!(rms <= pickfit::kPickPairTolerance)) {
        NL_WARN << QString("The picked points do not show the same places (rms %1 mm).").arg(rms);
        return FAILED;
    }

    // Refinement over the surfaces, with a reach that covers the pick
    // error.
    const double spacing = std::max(AS::Geometry::CalcDensityQuick(*left, nullptr, 5, 100),
                                    AS::Geometry::CalcDensityQuick(*right, nullptr, 5, 100));
    DIZ::ICPParm parm;
    if (spacing > 0.0) {
        parm.coarseDistanceScale = std::max(parm.coarseDistanceScale, std::max(pickfit::kPickCaptureDistance, 3.0 * rms) / spacing);
    }
    parm.sampleRatio = 0.3;
    DIZ::Matrix4x4 refinement;
    double overlap = 0.0;
    const int code = DIZ::ICPRegistration::Register(*left, nullptr, *right, nullptr, refinement, first, parm, &overlap);
    if (code != DIZ::ErrorCode::Success) {
        NL_WARN << QString("Refining the picked alignment failed. Error code: %1").arg(code);
        return REGISTRATION_FAILED;
    }
    NL_INFO << "picked pairs, overlap after refinement: " << overlap;
    if (overlap < pickfit::kPickMinOverlap) {
        NL_WARN << QString("An error occurred while aligning point clouds because of a low overlap rate. Overlap "
                           "rate: %1")
                       .arg(overlap);
        return LOW_OVERLAP;
    }
    // The refined pose must still honour the picks: a wrong first pose
    // (picks in another order that happen to fit) slides somewhere else.
    const DIZ::Matrix4x4 refined = refinement * first;
    squares = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        squares += (refined.TransformPoint(r[i]) - l[i]).LengthSquared();
    }
    const double refinedRms = std::sqrt(squares / static_cast<double>(k));
    NL_INFO << "picked pairs, rms distance after refinement: " << refinedRms;
    if (!(refinedRms <= pickfit::kRefinedPairTolerance)) {
        NL_WARN << QString("The surfaces do not fit where the points were picked (rms %1 mm).").arg(refinedRms);
        return FAILED;
    }
    transform = refined;
    return SUCCESS;
}

} // namespace nl
