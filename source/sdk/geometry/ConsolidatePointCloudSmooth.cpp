/*
 * Smooths a point cloud by moving each chosen point onto a small surface fitted to its
 * neighbourhood, over a given number of rounds. SmoothGeometry checks its input, copies the
 * coordinates to double and, in each round, has FitSurface fit a weighted plane or quadric around
 * the targets in parallel. A round reads only the positions left by the round before, and the
 * cloud itself is written once, after the last round. FitSurface takes the quadric's coefficients
 * from SolveSpd and falls back to the plane when that solve or its result does not hold up.
 */
#include "ConsolidatePointCloud.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudAlgoUtil.h"
#include "PointCloudInfo.h"

#include <algorithm>
#include <cmath>

namespace DIZ {

namespace {

// Fewest points (the point itself included) for a quadric fit.
constexpr int kQuadricMinPoints = 12;

// FitSurface fills this only when it returns true; after false the contents mean nothing and the
// caller keeps the point where it was.
struct SurfaceFit
{
    Vector3 position;  // the point moved onto the fitted surface
    Vector3 normal;    // the surface normal there (sign arbitrary)
};

// Solves the symmetric positive definite system A x = b (n unknowns) by
// Cholesky decomposition; false when A is not positive definite.
template <int N>
bool SolveSpd(double A[N][N], double b[N], double x[N])
{
    // Factor A into L times its transpose, then solve L y = b and L^T x = y. For A = [4 2; 2 5]
    // and b = [8 14], L is [2 0; 1 2], y is [4 5] and x is [0.75 2.5].
    double L[N][N] = {};
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c <= r; ++c) {
            double sum = A[r][c];
            for (int k = 0; k < c; ++k) {
                sum -= L[r][k] * L[c][k];
            }
            if (r == c) {
                // Written as a negation so that a NaN pivot fails too. Past this test the square
                // root and the later divisions by L[r][r] have a positive operand.
                if (!(sum > 0.0)) {
                    return false;
                }
                L[r][r] = std::sqrt(sum);
            } else {
                L[r][c] = sum / L[c][c];
            }
        }
    }
    double y[N];
    for (int r = 0; r < N; ++r) {
        double sum = b[r];
        for (int k = 0; k < r; ++k) {
            sum -= L[r][k] * y[k];
        }
        y[r] = sum / L[r][r];
    }
    // Back substitution runs from the last unknown up, and reads L[k][r] because the transpose is
    // never stored.
    for (int r = N - 1; r >= 0; --r) {
        double sum = y[r];
        for (int k = r + 1; k < N; ++k) {
            sum -= L[k][r] * x[k];
        }
        x[r] = sum / L[r][r];
    }
    for (int r = 0; r < N; ++r) {
        if (!std::isfinite(x[r])) {
            return false;
        }
    }
    return true;
}

// Fits a plane or a quadric height field to pts (pts[0] is the point to
// move) with Gaussian weights by distance from it.
bool FitSurface(const std::vector<Vector3>& pts, bool quadric, std::vector<double>& w, SurfaceFit& out)
{
    const int m = static_cast<int>(pts.size());
    // Three neighbours besides the point itself are the least accepted, which matches the lower
    // limit of 3 on k in SmoothGeometry.
    if (m < 4) {
        return false;
    }
    const Vector3 p = pts[0];
    double h2 = 0.0;
    for (int j = 1; j < m; ++j) {
        h2 = std::max(h2, (pts[j] - p).LengthSquared());
    }
    // With all points in one place there is no length to scale the weights by, and the division by
    // h2 below would fail.
    if (!(h2 > 0.0)) {
        return false;
    }
    w.resize(static_cast<std::size_t>(m));
    double wsum = 0.0;
    Vector3 c;
    for (int j = 0; j < m; ++j) {
        // The squared radius sets the falloff. With the farthest neighbour at distance 2, h2 is 4:
        // the point itself weighs 1, a neighbour at distance 1 weighs 0.78 and the farthest 0.37.
        // Since the point's own weight is 1, wsum cannot be zero.
        w[j] = std::exp(-(pts[j] - p).LengthSquared() / h2);
        wsum += w[j];
        c += (pts[j] - p) * w[j];
    }
    c /= wsum;
    double cov[3][3] = {};
    for (int j = 0; j < m; ++j) {
        const Vector3 d = pts[j] - p - c;
        const double dv[3] = {d.x, d.y, d.z};
        for (int r = 0; r < 3; ++r) {
            for (int k = r; k < 3; ++k) {
                cov[r][k] += w[j] * dv[r] * dv[k];
            }
        }
    }
    const double trace = cov[0][0] + cov[1][1] + cov[2][2];
    if (!(trace > 0.0)) {
        return false;
    }
    // Dividing by the trace makes the eigenvalues sum to 1, so the threshold below does not depend
    // on the cloud's units. Only the upper triangle was summed; it is mirrored here.
    for (int r = 0; r < 3; ++r) {
        for (int k = r; k < 3; ++k) {
            cov[r][k] /= trace;
            cov[k][r] = cov[r][k];
        }
    }
    double values[3];
    double vectors[3][3];
    pcutil::SymmetricEigen3(cov, values, vectors);
    // The code relies on ascending eigenvalues. A middle value near zero means the points lie
    // along a line, and then no plane through them is determined.
    if (!(values[1] > 1e-10 / wsum)) {
        return false;
    }
    // The direction of least spread is the normal; U, the direction of greatest spread, and V span
    // the plane.
    const Vector3 n = Vector3(vectors[0][0], vectors[0][1], vectors[0][2]).Normalized();
    const Vector3 U = Vector3(vectors[2][0], vectors[2][1], vectors[2][2]).Normalized();
    const Vector3 V = n.Cross(U).Normalized();
    const Vector3 centre = p + c;
    const Vector3 rel = p - centre;
    const double up = rel.Dot(U);
    const double vp = rel.Dot(V);

    // Plane: drop the point onto it.
    out.position = centre + U * up + V * vp;
    out.normal = n;
    if (!quadric || m < kQuadricMinPoints) {
        return true;
    }

    // Quadric height field h = a0 + a1 u + a2 v + a3 u^2 + a4 uv + a5 v^2
    // over coordinates scaled by the neighbourhood size.
    const double scale = 1.0 / std::sqrt(h2);
    double A[6][6] = {};
    double b[6] = {};
    for (int j = 0; j < m; ++j) {
        // Heights and plane coordinates are both measured from the weighted centroid, not from the
        // point being moved.
        const Vector3 d = pts[j] - centre;
        const double u = d.Dot(U) * scale;
        const double v = d.Dot(V) * scale;
        const double hgt = d.Dot(n) * scale;
        const double row[6] = {1.0, u, v, u * u, u * v, v * v};
        for (int r = 0; r < 6; ++r) {
            b[r] += w[j] * hgt * row[r];
            for (int k = 0; k <= r; ++k) {
                A[r][k] += w[j] * row[r] * row[k];
            }
        }
    }
    for (int r = 0; r < 6; ++r) {
        for (int k = r + 1; k < 6; ++k) {
            A[r][k] = A[k][r];
        }
    }
    // A light ridge on the curvature terms keeps near-degenerate
    // neighbourhoods (points along a line) stable.
    for (int t = 3; t < 6; ++t) {
        // Scaling by wsum keeps the ridge equally strong relative to the data, however many points
        // the neighbourhood has.
        A[t][t] += 1e-6 * wsum;
    }
    double a[6];
    if (!SolveSpd<6>(A, b, a)) {
        return true;  // the plane result stands
    }
    const double u = up * scale;
    const double v = vp * scale;
    const double hgt = (a[0] + a[1] * u + a[2] * v + a[3] * u * u + a[4] * u * v + a[5] * v * v) / scale;
    // A fit that would move the point beyond its neighbourhood is not
    // trusted.
    if (!(std::fabs(hgt) < std::sqrt(h2))) {
        return true;
    }
    // Slopes of the height field at (u, v). Height and coordinates share one scale factor, so it
    // cancels and the slopes need no conversion back.
    const double du = a[1] + 2.0 * a[3] * u + a[4] * v;
    const double dv = a[2] + a[4] * u + 2.0 * a[5] * v;
    out.position = centre + U * up + V * vp + n * hgt;
    out.normal = (n - U * du - V * dv).Normalized();
    return true;
}

} // namespace

// Quality 0 asks for quadrics and 1 for planes. Because a quadric needs 12 points with the point
// itself included, k below 11 yields planes even at quality 0.
int ConsolidatePointCloud::SmoothGeometry(PointCloud& cloud, PointCloudInfo* info, int k, int iterations,
                                          const std::vector<int>* indices, int quality, double* maxMove)
{
    if (maxMove) {
        *maxMove = 0.0;
    }
    if (k < 3 || iterations < 0 || (quality != 0 && quality != 1)) {
        return ErrorCode::InvalidArgument;
    }
    if (const int code = pcutil::CheckCloud(cloud)) {
        return code;
    }
    const int n = cloud.GetPointCount();
    std::vector<int> targets;
    if (const int code = pcutil::TargetIndices(cloud, indices, targets)) {
        return code;
    }
    targets.erase(std::remove_if(targets.begin(), targets.end(), [&cloud](int i) { return !cloud.IsPointValid(i); }),
                  targets.end());
    if (iterations == 0 || targets.empty()) {
        SetApiProgress(1.0);
        return ErrorCode::Success;
    }
    SetApiProgress(0.0);
    PointCloudInfo local;
    int error = ErrorCode::Success;
    const PointCloudInfo* query = pcutil::UseInfo(cloud, info, k, local, error);
    if (!query) {
        return error;
    }

    // Positions in double while iterating; each iteration reads the
    // positions before it.
    std::vector<Vector3> pos(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        pos[i] = pcutil::Coord(cloud, i);
    }
    const int count = static_cast<int>(targets.size());
    std::vector<Vector3> next(static_cast<std::size_t>(count));
    std::vector<Vector3> fitNormals(static_cast<std::size_t>(count));
    // One char per target rather than vector<bool>, whose packed bits could not be written by
    // several threads at once. A flag stays set once any round has fitted the point.
    std::vector<char> fitted(static_cast<std::size_t>(count), 0);
    const bool quadric = quality == 0;
    pcutil::ProgressRange progress(0.2, 0.95, static_cast<std::size_t>(count) * static_cast<std::size_t>(iterations));
    for (int it = 0; it < iterations; ++it) {
        // Each range writes only its own slots of next, fitNormals and fitted, and pos is only
        // read, so the ranges need no locking. The neighbour query stays the same through all
        // rounds; only the positions change.
        ParallelFor(0, count, [&](int first, int last) {
            std::vector<Vector3> pts;
            std::vector<double> weights;
            for (int t = first; t < last; ++t) {
                const int i = targets[t];
                pts.clear();
                pts.push_back(pos[i]);
                for (int j : pcutil::FirstNeighbors(*query, i, k)) {
                    pts.push_back(pos[j]);
                }
                SurfaceFit fit;
                next[t] = pos[i];
                if (FitSurface(pts, quadric, weights, fit)) {
                    next[t] = fit.position;
                    fitNormals[t] = fit.normal;
                    fitted[t] = 1;
                }
            }
            progress.Add(static_cast<std::size_t>(last - first));
        }, 512);
        // Copied back only after the whole round, so no point sees a neighbour that has already
        // moved in the same round and the result does not depend on how the ranges were split.
        for (int t = 0; t < count; ++t) {
            pos[targets[t]] = next[t];
        }
    }

    std::vector<float>& x = *cloud.GetCoordXList();
    std::vector<float>& y = *cloud.GetCoordYList();
    std::vector<float>& z = *cloud.GetCoordZList();
    double largest = 0.0;
    for (int t = 0; t < count; ++t) {
        const int i = targets[t];
        const Vector3 before(x[i], y[i], z[i]);
        // The net distance from the original place to the final one, not the sum of the steps of
        // the rounds.
        largest = std::max(largest, (pos[i] - before).Length());
        x[i] = static_cast<float>(pos[i].x);
        y[i] = static_cast<float>(pos[i].y);
        z[i] = static_cast<float>(pos[i].z);
        // The sign of a fitted normal is arbitrary, so it is turned to the side of the old one. A
        // point that was never fitted keeps its old normal.
        if (cloud.HasNormal() && fitted[t]) {
            const Vector3 old = cloud.GetPointNormal(i);
            cloud.SetPointNormal(i, old.Dot(fitNormals[t]) < 0.0 ? -fitNormals[t] : fitNormals[t]);
        }
    }
    if (maxMove) {
        *maxMove = largest;
    }
    SetApiProgress(1.0);
    return ErrorCode::Success;
}

} // namespace DIZ
