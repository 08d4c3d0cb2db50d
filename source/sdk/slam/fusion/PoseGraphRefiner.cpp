/*
 * Builds a graph of relative poses between nearby frames and solves for the absolute poses that
 * agree with it best. addFrame prepares a thinned cloud with normals and stores it beside its
 * starting pose; run aligns pairs of these clouds, turns the results into edges and hands them to
 * optimise. There residual measures how far two poses disagree with an edge, and totalCost decides
 * whether a trial step is kept. run works on copies, so the stored poses remain the starting point
 * for a later call.
 */
#include "PoseGraphRefiner.h"

#include "Open3DAdapter.h"
#include "ThreadCount.h"

#include <open3d/geometry/KDTreeSearchParam.h>
#include <open3d/pipelines/registration/Registration.h>
#include <open3d/pipelines/registration/TransformationEstimation.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>

namespace AS {
namespace SLAM {

namespace reg = open3d::pipelines::registration;

namespace {

using Vector6d = Eigen::Matrix<double, 6, 1>;
using Matrix6d = Eigen::Matrix<double, 6, 6>;

struct Edge
{
    // Indices into the pose list. run creates edges with i < j.
    int i = 0, j = 0;
    Eigen::Matrix4d t;  // frame i -> frame j
    // Weights the residual, with rotation in the first three rows and translation in the last
    // three, the order logMotion produces.
    Matrix6d info;
};

// exp of a small motion (rotation vector, translation), as a left factor.
Eigen::Matrix4d expMotion(const Vector6d& d)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    const Eigen::Vector3d w = d.head<3>();
    const double a = w.norm();
    // Below this angle the rotation stays the identity, since w / a would divide by zero for a
    // zero vector.
    if (a > 1e-15)
        m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(a, w / a).toRotationMatrix();
    // The translation is copied as it is, not coupled with the rotation as in the full SE(3)
    // exponential. logMotion reads it back the same way, so the two functions must change
    // together.
    m.topRightCorner<3, 1>() = d.tail<3>();
    return m;
}

// (rotation vector, translation) of a transform near the identity.
Vector6d logMotion(const Eigen::Matrix4d& m)
{
    Vector6d v;
    // For an identity rotation the angle is 0, so the product with the axis is a zero vector
    // whichever axis Eigen reports.
    const Eigen::AngleAxisd aa(Eigen::Matrix3d(m.topLeftCorner<3, 3>()));
    v.head<3>() = aa.axis() * aa.angle();
    v.tail<3>() = m.topRightCorner<3, 1>();
    return v;
}

// Residual of an edge in frame j: (Xj^-1 Xi) Tij^-1 should be the identity.
Vector6d residual(const Edge& e, const Eigen::Matrix4d& xi, const Eigen::Matrix4d& xj)
{
    return logMotion(xj.inverse() * xi * e.t.inverse());
}

double totalCost(const std::vector<Edge>& edges, const std::vector<Eigen::Matrix4d>& x)
{
    double c = 0.0;
    for (const Edge& e : edges) {
        const Vector6d r = residual(e, x[std::size_t(e.i)], x[std::size_t(e.j)]);
        c += r.dot(e.info * r);
    }
    return c;
}

// Levenberg-Marquardt over the poses (node 0 fixed), each pose updated as
// exp(delta) * X. Dense normal equations: meant for up to a few hundred
// poses. False when aborted.
bool optimise(const std::vector<Edge>& edges, std::vector<Eigen::Matrix4d>& x, const std::atomic<bool>* abort)
{
    const int n = int(x.size());
    // Six unknowns per pose except node 0, so node k owns rows 6(k - 1) to 6(k - 1) + 5; node 3
    // has 12 to 17. Moving all poses by one common transform leaves the cost unchanged, and fixing
    // node 0 removes that freedom.
    const int dim = 6 * (n - 1);
    double lambda = 1e-4;
    double cost = totalCost(edges, x);
    for (int iter = 0; iter < 50; ++iter) {
        if (abort && abort->load(std::memory_order_relaxed))
            return false;
        Eigen::MatrixXd h = Eigen::MatrixXd::Zero(dim, dim);
        Eigen::VectorXd b = Eigen::VectorXd::Zero(dim);
        for (const Edge& e : edges) {
            const Eigen::Matrix4d& xi = x[std::size_t(e.i)];
            const Eigen::Matrix4d& xj = x[std::size_t(e.j)];
            const Vector6d r0 = residual(e, xi, xj);
            Eigen::Matrix<double, 6, 12> jac;
            constexpr double eps = 1e-7;
            for (int k = 0; k < 6; ++k) {
                Vector6d d = Vector6d::Zero();
                d[k] = eps;
                // Forward differences: columns 0 to 5 hold the effect of moving pose i, columns 6
                // to 11 that of pose j. The perturbation multiplies from the left, exactly as the
                // step is applied below.
                jac.col(k) = (residual(e, expMotion(d) * xi, xj) - r0) / eps;
                jac.col(6 + k) = (residual(e, xi, expMotion(d) * xj) - r0) / eps;
            }
            const int idx[2] = {e.i, e.j};
            for (int a = 0; a < 2; ++a) {
                // The fixed node has no rows, and without this test its offset would be -6.
                if (idx[a] == 0)
                    continue;
                const auto ja = jac.middleCols<6>(6 * a);
                b.segment<6>(6 * (idx[a] - 1)) += ja.transpose() * e.info * r0;
                for (int c = 0; c < 2; ++c) {
                    if (idx[c] == 0)
                        continue;
                    const auto jc = jac.middleCols<6>(6 * c);
                    h.block<6, 6>(6 * (idx[a] - 1), 6 * (idx[c] - 1)) += ja.transpose() * e.info * jc;
                }
            }
        }
        bool improved = false;
        for (int tries = 0; tries < 10 && !improved; ++tries) {
            Eigen::MatrixXd damped = h;
            for (int k = 0; k < dim; ++k)
                damped(k, k) += lambda * std::max(h(k, k), 1e-9);
            const Eigen::VectorXd delta = damped.ldlt().solve(-b);
            if (!delta.allFinite()) {
                lambda *= 10.0;
                continue;
            }
            // The step is tried on a copy, so a rejected one leaves x at the best poses found so
            // far.
            std::vector<Eigen::Matrix4d> trial = x;
            for (int k = 1; k < n; ++k)
                trial[std::size_t(k)] = expMotion(delta.segment<6>(6 * (k - 1))) * x[std::size_t(k)];
            const double c = totalCost(edges, trial);
            // A NaN cost fails this test as well, so such a step is rejected and retried with
            // stronger damping.
            if (c < cost) {
                const double gain = cost - c;
                x.swap(trial);
                cost = c;
                lambda = std::max(1e-9, lambda * 0.3);
                improved = true;
                if (gain < 1e-9 * (1.0 + cost))
                    return true;
            } else {
                lambda *= 10.0;
            }
        }
        // Ten increasingly damped steps brought no gain, so the current poses are accepted as the
        // result and the function still returns true.
        if (!improved)
            break;
    }
    return true;
}

} // namespace

struct PoseGraphRefiner::Impl
{
    Settings settings;
    // Parallel to poses: entry i of both belongs to the i-th addFrame call.
    std::vector<std::shared_ptr<open3d::geometry::PointCloud>> clouds;
    std::vector<Eigen::Matrix4d> poses;
};

PoseGraphRefiner::PoseGraphRefiner(const Settings& settings) : m_impl(std::make_unique<Impl>())
{
    m_impl->settings = settings;
}

PoseGraphRefiner::~PoseGraphRefiner() = default;

int PoseGraphRefiner::frameCount() const { return int(m_impl->poses.size()); }

void PoseGraphRefiner::addFrame(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4& pose)
{
    auto o3d = DIZ::ToOpen3DPointCloud(cloud, true, false);
    auto down = o3d->VoxelDownSample(m_impl->settings.sampleVoxel);
    if (!down->HasNormals() && !down->IsEmpty()) {
        DIZ::ApplyThreadCountToOpenMP();
        // Point-to-plane ICP needs normals on the target cloud. The search radius follows the
        // thinned spacing: 6 mm for a sampleVoxel of 2, with at most 20 neighbours.
        down->EstimateNormals(open3d::geometry::KDTreeSearchParamHybrid(3.0 * m_impl->settings.sampleVoxel, 20));
        down->OrientNormalsTowardsCameraLocation(Eigen::Vector3d::Zero());
    }
    m_impl->clouds.push_back(down);
    m_impl->poses.push_back(DIZ::ToEigen(pose));
}

bool PoseGraphRefiner::run(std::vector<DIZ::Matrix4x4>& poses, const std::atomic<bool>* abort,
                           const std::function<void(double)>& progress)
{
    const int n = frameCount();
    if (n < 2)
        return false;
    const Settings& s = m_impl->settings;
    const int k = std::max(1, s.neighbours);
    DIZ::ApplyThreadCountToOpenMP();

    std::vector<Edge> edges;
    // An upper bound, since the last frames have fewer successors. With n = 5 and k = 2 it is 8
    // while 7 pairs are visited, so the progress of this stage ends at 0.7875.
    const int edgesTotal = std::max(1, (n - 1) * k);
    int edgesDone = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j <= std::min(n - 1, i + k); ++j) {
            if (abort && abort->load(std::memory_order_relaxed))
                return false;
            const auto& src = *m_impl->clouds[std::size_t(i)];
            const auto& tgt = *m_impl->clouds[std::size_t(j)];
            // Maps camera i to the world and from there into camera j, the same direction as
            // Edge::t.
            const Eigen::Matrix4d init = m_impl->poses[std::size_t(j)].inverse() * m_impl->poses[std::size_t(i)];
            const bool consecutive = j == i + 1;
            Eigen::Matrix4d t = init;
            bool good = false;
            if (!src.IsEmpty() && tgt.HasNormals() && !tgt.IsEmpty()) {
                const auto r = reg::RegistrationICP(src, tgt, s.maxDistance, init,
                                                    reg::TransformationEstimationPointToPlane(),
                                                    reg::ICPConvergenceCriteria(1e-6, 1e-6, s.iterations));
                if (r.fitness_ >= s.minFitness) {
                    t = r.transformation_;
                    good = true;
                }
            }
            // Keeping the consecutive edges even after a failed alignment chains every pose to
            // node 0; without them a badly overlapping frame could be left unconstrained.
            if (good || consecutive) {
                Eigen::Matrix6d info = Eigen::Matrix6d::Identity();
                if (!src.IsEmpty() && !tgt.IsEmpty())
                    info = reg::GetInformationMatrixFromPointClouds(src, tgt, s.maxDistance, t);
                // A zero matrix would remove the edge from the cost and NaN would spoil the whole
                // sum, so both fall back to unit weights.
                if (!info.allFinite() || info.isZero())
                    info = Eigen::Matrix6d::Identity();
                edges.push_back(Edge{i, j, t, info});
            }
            ++edgesDone;
            if (progress)
                progress(0.9 * edgesDone / edgesTotal);
        }
    }
    if (abort && abort->load(std::memory_order_relaxed))
        return false;
    std::vector<Eigen::Matrix4d> x = m_impl->poses;
    if (!optimise(edges, x, abort))
        return false;
    std::vector<DIZ::Matrix4x4> out;
    out.reserve(std::size_t(n));
    for (const auto& p : x) {
        if (!p.allFinite())
            return false;
        out.push_back(DIZ::FromEigen(p));
    }
    // Reached after every pose proved finite, so the caller's vector is replaced as a whole or not
    // at all.
    poses.swap(out);
    if (progress)
        progress(1.0);
    return true;
}

} // namespace SLAM
} // namespace AS
