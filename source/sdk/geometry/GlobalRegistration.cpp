/*
 * Aligns several overlapping point clouds in one common frame. Register thins the clouds, derives
 * its distances from their point spacing and tries each pair with a coarse and then a fine ICP
 * run. Pairs that overlap enough become edges of a pose graph, and the best of them must form a
 * spanning tree over all clouds. optimisePoses then spreads the remaining disagreement over all
 * poses but the first; edges that fit badly are dropped and the graph is solved again. Results are
 * written only after every pose has been checked.
 */
#include "GlobalRegistration.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "Open3DAdapter.h"
#include "PointCloud.h"
#include "RegistrationSupport.h"
#include "ThreadCount.h"

#include <open3d/pipelines/registration/Registration.h>

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <open3d/pipelines/registration/TransformationEstimation.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

namespace DIZ {

namespace reg = open3d::pipelines::registration;
using namespace registration_detail;

namespace {

// The range tests are written so that a NaN fails them: a comparison with NaN is false, which
// makes the whole condition false.
bool usable(const GlobalRegistrationParm& p)
{
    return p.maxPointCount > 0 && std::isfinite(p.coarseDistanceScale) && p.coarseDistanceScale > 0.0 &&
           std::isfinite(p.fineDistanceScale) && p.fineDistanceScale > 0.0 && p.iterationCount > 0 &&
           p.minOverlap >= 0.0 && p.minOverlap <= 1.0 && p.edgePruneThreshold >= 0.0 &&
           p.edgePruneThreshold <= 1.0;
}

// An accepted alignment of two clouds, used as an edge of the pose graph.
struct PairResult
{
    int source;  // maps into target's frame
    int target;
    Eigen::Matrix4d transform;
    // Rows and columns 0 to 2 belong to rotation and 3 to 5 to translation, the same order as in
    // Vector6d, so the two can be multiplied directly.
    Eigen::Matrix6d information;
    // ICP fitness: the share of the source's points that found a partner in the target.
    double overlap;
    bool inTree = false;
};

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        // Pointing each visited node at its grandparent shortens the chain for later lookups and
        // leaves the root the same.
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

using Vector6d = Eigen::Matrix<double, 6, 1>;
using Matrix6d = Eigen::Matrix<double, 6, 6>;

// Small motion (rotation vector, translation) as a transform.
Eigen::Matrix4d expMotion(const Vector6d& d)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    const Eigen::Vector3d w = d.head<3>();
    const double angle = w.norm();
    // A zero rotation has no axis, and dividing by its angle would give NaN; the rotation block
    // then stays the identity.
    if (angle > 0.0) {
        m.block<3, 3>(0, 0) = Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
    }
    m.block<3, 1>(0, 3) = d.tail<3>();
    return m;
}

// How far a transform is from the identity, as (rotation vector,
// translation).
Vector6d logMotion(const Eigen::Matrix4d& m)
{
    // Undoes expMotion for angles up to pi. For the identity the angle is 0, so the rotation part
    // is zero whatever the axis.
    const Eigen::AngleAxisd aa(Eigen::Matrix3d(m.block<3, 3>(0, 0)));
    Vector6d r;
    r.head<3>() = aa.angle() * aa.axis();
    r.tail<3>() = m.block<3, 1>(0, 3);
    return r;
}

// Disagreement of an edge with the poses: zero when the target's pose
// times the edge's transform gives the source's pose.
Vector6d edgeResidual(const PairResult& e, const std::vector<Eigen::Matrix4d>& poses)
{
    return logMotion(e.transform.inverse() * poses[e.target].inverse() * poses[e.source]);
}

// Pose-graph optimisation (Levenberg-Marquardt over small motions of every
// pose but the first). Each edge weighs by its information matrix; edges
// outside the spanning tree also by a robust factor that fades for edges
// whose residual moves their points by much more than scale. Returns the
// robust factors of the edges.
std::vector<double> optimisePoses(std::vector<Eigen::Matrix4d>& poses, const std::vector<PairResult>& edges,
                                  double scale)
{
    const int n = static_cast<int>(poses.size());
    // Pose 0 is held fixed and has no unknowns. Without a fixed pose, all poses could move
    // together at no cost and the system would have no unique solution.
    const int dim = 6 * (n - 1);
    const double mu = scale * scale;
    std::vector<double> weights(edges.size(), 1.0);
    auto robust = [&](const PairResult& e, const Vector6d& r) {
        if (e.inTree) {
            return 1.0;
        }
        // The translation block of the information matrix counts the
        // corresponding points, so this is their mean squared shift.
        const double count = std::max(e.information(3, 3), 1.0);
        const double d2 = r.dot(e.information * r) / count;
        // The factor is 1 for a perfect edge. A mean squared shift equal to mu gives 0.5 squared,
        // or 0.25; nine times mu gives 0.1 squared, or 0.01.
        const double l = mu / (mu + d2);
        return l * l;
    };
    // Uses the weights as they stand, so the costs before and after a step are comparable only
    // while the weights are unchanged.
    auto cost = [&](const std::vector<Eigen::Matrix4d>& p) {
        double c = 0.0;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const Vector6d r = edgeResidual(edges[k], p);
            c += weights[k] * r.dot(edges[k].information * r);
        }
        return c;
    };
    double lambda = 1e-4;
    const double h = 1e-7;
    for (int iteration = 0; iteration < 100; ++iteration) {
        // The weights are renewed once per iteration from the current poses and then held fixed
        // while a step is sought.
        for (std::size_t k = 0; k < edges.size(); ++k) {
            weights[k] = robust(edges[k], edgeResidual(edges[k], poses));
        }
        Eigen::MatrixXd H = Eigen::MatrixXd::Zero(dim, dim);
        Eigen::VectorXd g = Eigen::VectorXd::Zero(dim);
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const PairResult& e = edges[k];
            const Vector6d r = edgeResidual(e, poses);
            // Numerical Jacobians of the residual by the two poses' motions.
            Eigen::Matrix<double, 6, 12> J = Eigen::Matrix<double, 6, 12>::Zero();
            const int nodes[2] = {e.source, e.target};
            for (int side = 0; side < 2; ++side) {
                // The fixed pose gets no derivatives and no place in the system; its columns of J
                // stay zero.
                if (nodes[side] == 0) {
                    continue;
                }
                for (int c = 0; c < 6; ++c) {
                    Vector6d d = Vector6d::Zero();
                    d[c] = h;
                    std::vector<Eigen::Matrix4d> moved = poses;
                    // The small motion is applied from the left, exactly as the solved step is
                    // applied further down. The two must agree, or the derivatives would describe
                    // a different update.
                    moved[nodes[side]] = expMotion(d) * poses[nodes[side]];
                    const Vector6d plus = edgeResidual(e, moved);
                    moved[nodes[side]] = expMotion(-d) * poses[nodes[side]];
                    const Vector6d minus = edgeResidual(e, moved);
                    J.col(6 * side + c) = (plus - minus) / (2.0 * h);
                }
            }
            const Matrix6d W = weights[k] * e.information;
            for (int a = 0; a < 2; ++a) {
                if (nodes[a] == 0) {
                    continue;
                }
                // Pose i owns the six unknowns from 6(i - 1), so pose 3 has rows 12 to 17.
                const int ia = 6 * (nodes[a] - 1);
                g.segment<6>(ia) += J.block<6, 6>(0, 6 * a).transpose() * W * r;
                for (int b = 0; b < 2; ++b) {
                    if (nodes[b] == 0) {
                        continue;
                    }
                    const int ib = 6 * (nodes[b] - 1);
                    // An edge between two free poses adds four blocks, two on the diagonal and two
                    // that couple the poses; an edge to pose 0 adds just one.
                    H.block<6, 6>(ia, ib) += J.block<6, 6>(0, 6 * a).transpose() * W * J.block<6, 6>(0, 6 * b);
                }
            }
        }
        const double before = cost(poses);
        bool improved = false;
        for (int attempt = 0; attempt < 10 && !improved; ++attempt) {
            Eigen::MatrixXd A = H;
            // Damping scales with each diagonal entry, so rotations and translations are slowed in
            // proportion to their own stiffness. The small constant keeps the diagonal positive
            // where H has a zero there.
            A.diagonal() += lambda * (H.diagonal().array() + 1e-9).matrix();
            const Eigen::VectorXd step = A.ldlt().solve(-g);
            // An unusable solution counts as a failed attempt and raises the damping, like a step
            // that increases the cost.
            if (!step.allFinite()) {
                lambda *= 10.0;
                continue;
            }
            std::vector<Eigen::Matrix4d> next = poses;
            for (int i = 1; i < n; ++i) {
                next[i] = expMotion(step.segment<6>(6 * (i - 1))) * poses[i];
            }
            // Equal cost is accepted too, so that at the minimum a tiny step can reach the
            // convergence test below. Success lowers the damping for bolder steps, failure raises
            // it tenfold.
            if (cost(next) <= before) {
                poses = std::move(next);
                lambda = std::max(lambda * 0.3, 1e-9);
                improved = true;
                if (step.norm() < 1e-10) {
                    return weights;
                }
            } else {
                lambda *= 10.0;
            }
        }
        // Ten attempts with ever stronger damping found nothing better, so the poses are kept as
        // they are.
        if (!improved) {
            break;
        }
    }
    // The last accepted step moved the poses after the weights were set; the caller compares these
    // with its pruning threshold, so they are brought up to date.
    for (std::size_t k = 0; k < edges.size(); ++k) {
        weights[k] = robust(edges[k], edgeResidual(edges[k], poses));
    }
    return weights;
}

} // namespace

int GlobalRegistration::Register(const std::vector<std::shared_ptr<PointCloud>>& clouds,
                                 const std::vector<const PointCloudInfo*>* /*infos*/,
                                 std::vector<Matrix4x4>& transforms, const std::vector<Matrix4x4>* initial,
                                 const GlobalRegistrationParm* parm, std::vector<double>* overlaps,
                                 int* edgeCount)
{
    const GlobalRegistrationParm p = parm ? *parm : GlobalRegistrationParm();
    const int n = static_cast<int>(clouds.size());
    // At least two clouds are needed; with fewer there would be no pair and no free pose to solve
    // for.
    if (n < 2 || !usable(p) || (initial && static_cast<int>(initial->size()) != n)) {
        return ErrorCode::InvalidArgument;
    }
    for (int i = 0; i < n; ++i) {
        if (!clouds[i] || !clouds[i]->CheckConsistency() || (initial && !IsFinite((*initial)[i]))) {
            return ErrorCode::InvalidArgument;
        }
    }
    // Exceptions derived from std::exception that are thrown by Open3D, Eigen or an allocation end
    // here as ErrorCode::Failed.
    try {
        ApplyThreadCountToOpenMP();
        std::vector<std::shared_ptr<O3dCloud>> views(static_cast<std::size_t>(n));
        double spacing = 0.0;
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<O3dCloud> c = ToOpen3DPointCloud(*clouds[i], true, false);
            if (c->points_.size() < 3) {
                return ErrorCode::EmptyInput;
            }
            // Thinning happens only above the limit, and only with a positive spacing estimate to
            // derive a voxel size from.
            if (c->points_.size() > static_cast<std::size_t>(p.maxPointCount)) {
                const double s = EstimateSpacing(*c);
                if (s > 0.0) {
                    c = VoxelThin(*c, ThinningVoxel(c->points_.size(), s,
                                                    static_cast<std::size_t>(p.maxPointCount)));
                }
            }
            // The widest spacing among the thinned clouds counts, so that the search distances
            // also reach across the sparsest one.
            spacing = std::max(spacing, EstimateSpacing(*c));
            views[i] = std::move(c);
        }
        // Written as a negation so that NaN is refused along with zero; the distances below are
        // multiples of this value.
        if (!(spacing > 0.0)) {
            return ErrorCode::Failed;
        }
        for (auto& v : views) {
            // Point-to-plane ICP measures distances along the target's normals, so they must exist
            // before the pair loop.
            EnsureNormals(*v, 3.0 * spacing, false);
        }
        SetApiProgress(0.1);

        std::vector<Eigen::Matrix4d> poses(static_cast<std::size_t>(n), Eigen::Matrix4d::Identity());
        if (initial) {
            for (int i = 0; i < n; ++i) {
                poses[i] = ToEigen((*initial)[i]);
            }
        }

        const double coarse = p.coarseDistanceScale * spacing;
        const double fine = p.fineDistanceScale * spacing;
        const reg::ICPConvergenceCriteria criteria(1e-6, 1e-6, p.iterationCount);
        std::vector<PairResult> pairs;
        const int pairCount = n * (n - 1) / 2;
        int done = 0;
        for (int t = 0; t < n; ++t) {
            for (int s = t + 1; s < n; ++s, ++done) {
                // Pairs share the range from 0.1 to 0.8. With 4 clouds there are 6 pairs, so after
                // 3 of them the value is 0.45.
                SetApiProgress(0.1 + 0.7 * done / pairCount);
                // Poses map each cloud into the common frame, so this leads from s through that
                // frame into t. Without initial poses it is the identity, and the clouds must
                // already lie roughly in place.
                const Eigen::Matrix4d init = poses[t].inverse() * poses[s];
                // A cheap test at the wide distance that spares two ICP runs for pairs that barely
                // touch.
                if (reg::EvaluateRegistration(*views[s], *views[t], coarse, init).fitness_ < p.minOverlap) {
                    continue;
                }
                // The wide distance pulls in a rough start; the second run begins from its result
                // and uses closer partners only, for accuracy.
                const reg::RegistrationResult first = reg::RegistrationICP(
                    *views[s], *views[t], coarse, init, reg::TransformationEstimationPointToPlane(), criteria);
                const reg::RegistrationResult second =
                    reg::RegistrationICP(*views[s], *views[t], fine, first.transformation_,
                                         reg::TransformationEstimationPointToPlane(), criteria);
                const Eigen::Matrix4d result = second.transformation_;
                // The separate test for zero matters when minOverlap is 0: a pair without any
                // matching points would otherwise become an edge.
                if (!IsFinite(result) || second.fitness_ < p.minOverlap || second.fitness_ <= 0.0) {
                    continue;
                }
                PairResult pr;
                pr.source = s;
                pr.target = t;
                pr.transform = result;
                pr.information = reg::GetInformationMatrixFromPointClouds(*views[s], *views[t], fine, result);
                pr.overlap = second.fitness_;
                pairs.push_back(pr);
            }
        }

        // The best-overlapping pairs that connect all clouds are trusted;
        // the others may be dropped by the optimisation.
        std::vector<int> order(pairs.size());
        std::iota(order.begin(), order.end(), 0);
        // Descending overlap makes the loop below build the spanning tree from the best pairs
        // first.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return pairs[a].overlap > pairs[b].overlap; });
        std::vector<int> parent(static_cast<std::size_t>(n));
        std::iota(parent.begin(), parent.end(), 0);
        int components = n;
        for (int k : order) {
            const int a = findRoot(parent, pairs[k].source);
            const int b = findRoot(parent, pairs[k].target);
            // A pair joins the tree only if it links two separate groups. With overlaps 0.9 for
            // clouds 1-0, 0.7 for 2-1 and 0.5 for 2-0, the first two join and the third closes a
            // loop, so it stays outside.
            if (a != b) {
                parent[a] = b;
                pairs[k].inTree = true;
                --components;
            }
        }
        // More than one group means that some cloud has no chain of pairs to cloud 0, so its pose
        // would be undetermined.
        if (components != 1) {
            return ErrorCode::Failed;
        }

        SetApiProgress(0.85);
        std::vector<Eigen::Matrix4d> optimised = poses;
        std::vector<double> weights = optimisePoses(optimised, pairs, fine);
        // Edges that disagree with the rest are dropped and the graph is
        // solved again without them.
        std::vector<PairResult> kept;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            // Tree edges stay regardless of weight, which keeps the graph connected. For the
            // others, a threshold of 0.25 keeps those with a root mean square shift of at most the
            // fine distance.
            if (pairs[k].inTree || weights[k] >= p.edgePruneThreshold) {
                kept.push_back(pairs[k]);
            }
        }
        if (kept.size() != pairs.size()) {
            // The second solve starts again from the initial poses, not from a result that the
            // dropped edges have influenced.
            optimised = poses;
            optimisePoses(optimised, kept, fine);
        }
        // Ties the result to the pose given for cloud 0, which the optimisation does not move.
        const Eigen::Matrix4d anchor = poses[0] * optimised[0].inverse();
        std::vector<Matrix4x4> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const Eigen::Matrix4d pose = anchor * optimised[i];
            if (!IsFinite(pose)) {
                return ErrorCode::Failed;
            }
            out[i] = FromEigen(pose);
        }
        // Cloud 0 gets its given matrix back exactly, without rounding from the conversions and
        // products above.
        out[0] = initial ? (*initial)[0] : Matrix4x4();

        // Up to here transforms is untouched, so the failures returned above leave it as it was.
        transforms = std::move(out);
        // Each cloud gets the overlap of its best pair. Since the graph is connected, every cloud
        // has at least one pair and its value is above zero.
        if (overlaps) {
            overlaps->assign(static_cast<std::size_t>(n), 0.0);
            for (const PairResult& pr : pairs) {
                (*overlaps)[pr.source] = std::max((*overlaps)[pr.source], pr.overlap);
                (*overlaps)[pr.target] = std::max((*overlaps)[pr.target], pr.overlap);
            }
        }
        if (edgeCount) {
            *edgeCount = static_cast<int>(pairs.size());
        }
        SetApiProgress(1.0);
        return ErrorCode::Success;
    } catch (const std::exception&) {
        return ErrorCode::Failed;
    }
}

} // namespace DIZ
