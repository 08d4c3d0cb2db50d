/*
 * Supplies point cloud algorithms with input checks, neighbour data, plane fits, a median, a hash
 * and progress reports. The checks return error codes, while the plane fits return false and leave
 * the caller's result untouched. Both FitPlane versions gather sums of offsets with Accumulate;
 * FitFromSums turns these into a covariance matrix, and SymmetricEigen3 yields the normal as the
 * direction of least spread.
 */
#include "PointCloudAlgoUtil.h"

#include "ApiProgress.h"
#include "ErrorCode.h"

#include <algorithm>
#include <cmath>

namespace DIZ {
namespace pcutil {

// Gives a sorted list without duplicates: {5, 2, 5} becomes {2, 5}. A null indices means every
// point, whereas an empty list means none and still succeeds.
int TargetIndices(const PointCloud& cloud, const std::vector<int>* indices, std::vector<int>& targets)
{
    const int n = cloud.GetPointCount();
    if (indices) {
        targets = *indices;
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        // After sorting, the first and last entries are the extremes, so checking these two covers
        // the whole list.
        if (!targets.empty() && (targets.front() < 0 || targets.back() >= n)) {
            targets.clear();
            return ErrorCode::IndexOutOfRange;
        }
    } else {
        targets.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            targets[i] = i;
        }
    }
    return ErrorCode::Success;
}

int CheckCloud(const PointCloud& cloud, int minValid, int* validCount)
{
    if (validCount) {
        *validCount = 0;
    }
    // Comes before counting, because GetValidPointCount reads y and z up to the length of x.
    if (!cloud.CheckConsistency()) {
        return ErrorCode::InconsistentData;
    }
    const int valid = cloud.GetValidPointCount();
    if (validCount) {
        *validCount = valid;
    }
    // A minValid below 1 counts as 1, so a cloud without valid points gives EmptyInput. validCount
    // holds the real number in that case too.
    return valid < std::max(minValid, 1) ? ErrorCode::EmptyInput : ErrorCode::Success;
}

// Reuses info when it fits the cloud and has at least k neighbours; otherwise rebuilds it in
// place, so that a later call can reuse it. The result points to info or local, so both must
// outlive its use. Null means failure, with the code in error.
const PointCloudInfo* UseInfo(const PointCloud& cloud, PointCloudInfo* info, int k, PointCloudInfo& local,
                              int& error)
{
    error = ErrorCode::Success;
    if (info && info->IsValidFor(cloud) && info->GetNeighborCount() >= k) {
        return info;
    }
    PointCloudInfo& target = info ? *info : local;
    error = target.InitNNQuery(cloud, k);
    return error == ErrorCode::Success ? &target : nullptr;
}

// Leaves info untouched and builds into local when it does not fit. Unlike UseInfo it does not
// compare the neighbour count with k, so the caller must cope with an info made for fewer
// neighbours.
const PointCloudInfo* UseInfoReadOnly(const PointCloud& cloud, const PointCloudInfo* info, int k,
                                      PointCloudInfo& local, int& error)
{
    error = ErrorCode::Success;
    if (info && info->IsValidFor(cloud)) {
        return info;
    }
    error = local.InitNNQuery(cloud, k);
    return error == ErrorCode::Success ? &local : nullptr;
}

// Values come out in ascending order, and row e of vectors is the unit eigenvector of values[e].
void SymmetricEigen3(const double m[3][3], double values[3], double vectors[3][3])
{
    double a[3][3];
    double v[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Averaging with the transpose removes small differences between the two triangles, as
            // the rotations assume exact symmetry.
            a[r][c] = 0.5 * (m[r][c] + m[c][r]);
        }
    }
    // Cyclic Jacobi rotations; a handful of sweeps reach double precision.
    for (int sweep = 0; sweep < 32; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        // Both sides are sums of squares, so the limit means off-diagonal entries of about 1e-15
        // of the diagonal, whatever the scale of the matrix.
        if (off <= 1e-30 * diag || off == 0.0) {
            break;
        }
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Already zero: nothing to rotate, and theta would divide by zero.
                if (a[p][q] == 0.0) {
                    continue;
                }
                // t is the tangent of the angle that zeroes a[p][q], taken as the smaller root so
                // that it stays within 45 degrees. With both diagonal entries 2 and a[p][q] 1,
                // theta is 0 and t is 1, and the diagonal becomes 1 and 3.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double sn = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p];
                    const double akq = a[k][q];
                    a[k][p] = c * akp - sn * akq;
                    a[k][q] = sn * akp + c * akq;
                }
                // The rows are rotated after the columns and need their updated values; together
                // the two passes keep the eigenvalues.
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k];
                    const double aqk = a[q][k];
                    a[p][k] = c * apk - sn * aqk;
                    a[q][k] = sn * apk + c * aqk;
                }
                // Only the columns of v turn, so they end up as the eigenvectors.
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p];
                    const double vkq = v[k][q];
                    v[k][p] = c * vkp - sn * vkq;
                    v[k][q] = sn * vkp + c * vkq;
                }
            }
        }
    }
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&a](int x, int y) { return a[x][x] < a[y][y]; });
    for (int e = 0; e < 3; ++e) {
        values[e] = a[order[e]][order[e]];
        for (int k = 0; k < 3; ++k) {
            vectors[e][k] = v[k][order[e]];
        }
    }
}

namespace {

// Plane from the sums of count offsets d (relative to some origin): sum of
// d and sum of d d^T (upper triangle xx, xy, xz, yy, yz, zz).
bool FitFromSums(const double sum[3], const double outer[6], int count, PlaneFit& fit)
{
    if (count < 3) {
        return false;
    }
    // Mean offset; the covariance is the mean product minus the product of the means. Offsets 0,
    // 1, 2 along x give 5/3 - 1 = 2/3.
    const double c[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    double cov[3][3];
    cov[0][0] = outer[0] / count - c[0] * c[0];
    cov[0][1] = cov[1][0] = outer[1] / count - c[0] * c[1];
    cov[0][2] = cov[2][0] = outer[2] / count - c[0] * c[2];
    cov[1][1] = outer[3] / count - c[1] * c[1];
    cov[1][2] = cov[2][1] = outer[4] / count - c[1] * c[2];
    cov[2][2] = outer[5] / count - c[2] * c[2];
    const double trace = cov[0][0] + cov[1][1] + cov[2][2];
    // Zero means that all points coincide. The negated test also rejects NaN, so a non-finite
    // point makes the fit fail.
    if (!(trace > 0.0) || !std::isfinite(trace)) {
        return false;
    }
    // Scaling to a trace of 1 makes the spread limit below independent of the cloud's units and
    // leaves the eigenvectors unchanged.
    for (auto& row : cov) {
        for (double& x : row) {
            x /= trace;
        }
    }
    double values[3];
    double vectors[3][3];
    SymmetricEigen3(cov, values, vectors);
    // A plane needs spread in two directions.
    if (!(values[1] > 1e-12)) {
        return false;
    }
    fit.centroid = {c[0], c[1], c[2]};
    // The sign of the normal is arbitrary, so callers that need an orientation must choose it.
    fit.normal = Vector3(vectors[0][0], vectors[0][1], vectors[0][2]).Normalized();
    // Runs from 0 for flat points to 1/3 for equal spread in all directions. Rounding can make the
    // smallest value slightly negative, hence the clamp.
    fit.variation = std::max(0.0, values[0]) / std::max(values[0] + values[1] + values[2], 1e-300);
    return true;
}

inline void Accumulate(const Vector3& d, double sum[3], double outer[6])
{
    sum[0] += d.x;
    sum[1] += d.y;
    sum[2] += d.z;
    outer[0] += d.x * d.x;
    outer[1] += d.x * d.y;
    outer[2] += d.x * d.z;
    outer[3] += d.y * d.y;
    outer[4] += d.y * d.z;
    outer[5] += d.z * d.z;
}

} // namespace

bool FitPlane(const PointCloud& cloud, int i, IndexRange neighbors, PlaneFit& fit)
{
    // Sums relative to point i keep the covariance accurate far from the
    // origin.
    const std::vector<float>& x = *cloud.GetCoordXList();
    const std::vector<float>& y = *cloud.GetCoordYList();
    const std::vector<float>& z = *cloud.GetCoordZList();
    const Vector3 o(x[i], y[i], z[i]);
    double sum[3] = {0.0, 0.0, 0.0};
    double outer[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // Its offset is zero and adds nothing to the sums, so only the count shows it. If neighbors
    // held i as well, it would weigh twice.
    int count = 1;  // point i at the local origin
    for (int j : neighbors) {
        Accumulate(Vector3(x[j] - o.x, y[j] - o.y, z[j] - o.z), sum, outer);
        ++count;
    }
    PlaneFit local;
    if (!FitFromSums(sum, outer, count, local)) {
        return false;
    }
    local.centroid += o;
    fit = local;
    return true;
}

bool FitPlane(const std::vector<Vector3>& points, PlaneFit& fit)
{
    if (points.size() < 3) {
        return false;
    }
    // The first point serves as origin and is also visited by the loop, so the count is simply the
    // list's size.
    const Vector3 o = points.front();
    double sum[3] = {0.0, 0.0, 0.0};
    double outer[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (const Vector3& p : points) {
        Accumulate(p - o, sum, outer);
    }
    PlaneFit local;
    if (!FitFromSums(sum, outer, static_cast<int>(points.size()), local)) {
        return false;
    }
    local.centroid += o;
    fit = local;
    return true;
}

// Reorders values. For an even count it takes the upper of the two middle values: {4, 1, 3, 2}
// gives 3.
double Median(std::vector<double>& values)
{
    if (values.empty()) {
        return 0.0;
    }
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// Each step can be undone modulo 2^64, so different inputs give different results. The addition
// keeps 0 from mapping to itself.
std::uint64_t Hash64(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

ProgressRange::ProgressRange(double from, double to, std::size_t total) : m_from(from), m_to(to), m_total(total)
{
    SetApiProgress(from);
}

void ProgressRange::Add(std::size_t done)
{
    // fetch_add returns the value before the addition, so done is added again to get this call's
    // own total.
    const std::size_t now = m_done.fetch_add(done) + done;
    const double f = m_total == 0 ? 1.0 : std::min(1.0, static_cast<double>(now) / static_cast<double>(m_total));
    // With a range of 0.2 to 0.6 and 50 of 100 items done, this reports 0.4.
    SetApiProgress(m_from + (m_to - m_from) * f);
}

void ProgressRange::Finish()
{
    // Reaches the end of the range even if fewer items were added than the total.
    SetApiProgress(m_to);
}

} // namespace pcutil
} // namespace DIZ
