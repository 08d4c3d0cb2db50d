/*
 * Finds the rigid transform that lays a right cloud on a left one from marker lists whose
 * correspondence is unknown. AlignByMark checks the input, builds a neighbour tree for each cloud
 * and attaches surface normals to the markers. Longer lists go through MarkerMatcher, where
 * LeftTriplets supplies the triangles that Search must be given; exactly two markers per side go
 * to alignTwo. Both routes yield a Hypothesis that maps right to left and use fitScore where
 * markers alone cannot decide. An optional ICP step then corrects the chosen transform, and the
 * outputs are written last.
 */
#include "AlignPointCloud.h"

#include "ApiProgress.h"
#include "ErrorCode.h"
#include "ICPRegistration.h"
#include "KdTree.h"
#include "Open3DAdapter.h"
#include "ParallelFor.h"
#include "PointCloud.h"
#include "PointCloudInfo.h"
#include "RegistrationSupport.h"
#include "ThreadCount.h"
#include "Vector3f.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <set>

namespace DIZ {

using namespace registration_detail;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Nearest markers around a left marker that form its triplets.
constexpr int kTripletNeighbours = 8;
// A marker contributes at most 28 neighbour pairs (8 x 7 / 2), so it takes at least 108 left
// markers to reach this cap.
constexpr std::size_t kMaxTriplets = 3000;
// Counts triplet matches whose three edge lengths agree, including those the normals then rule
// out. Search tests it between right pairs, not inside the innermost loop, so the count can end
// slightly above it.
constexpr std::size_t kMaxHypotheses = 50000;
// Bounds the equally supported transforms that Keep stores, and so the number of surface
// comparisons AlignByMark makes afterwards.
constexpr std::size_t kMaxTied = 32;
// Surfaces count as overlapping within this many point spacings.
constexpr double kOverlapSpacings = 3.0;
// Points of the right cloud scored while the rotation about two markers is
// searched: coarsely in steps, then finely around the best step; and while
// equally supported marker transforms are compared.
constexpr std::size_t kSweepSamples = 500;
constexpr std::size_t kFitSamples = 3000;
// Shared by both ways round of the segment, so one direction may take all the places if its minima
// are lower.
constexpr std::size_t kSweepBasins = 4;
// Angle precisions (radians) of a basin's refinement on the coarse sample
// and of the final one.
constexpr double kBasinPrecision = 1e-3;
// An angle error of 2e-5 moves a point 1000 units from the marker axis by about 0.02 units.
constexpr double kFinalPrecision = 2e-5;

// The two vectors run in parallel: entry i of both belongs to marker i of the caller's list.
struct Markers
{
    std::vector<Eigen::Vector3d> position;
    std::vector<Eigen::Vector3d> normal;  // zero where unknown
};

Eigen::Vector3d toEigen3(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// A NaN or infinite coordinate would spoil the distances that triplet matching sorts and compares,
// so such lists are refused up front.
bool finiteMarkers(const std::vector<Vector3>& markers)
{
    return std::all_of(markers.begin(), markers.end(), [](const Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    });
}

// Surface normal at each marker: the mean normal of the cloud's nearest
// points within radius. Zero when the cloud has no normals or no point is
// near.
Markers makeMarkers(const std::vector<Vector3>& positions, const PointCloud& cloud, const CloudTree& tree,
                    double radius)
{
    Markers m;
    m.position.reserve(positions.size());
    // Normals start at zero, which normalsAgree reads as unknown, so a marker skipped below still
    // has a valid entry.
    m.normal.assign(positions.size(), Eigen::Vector3d::Zero());
    std::vector<int> idx;
    std::vector<double> d2;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        m.position.push_back(toEigen3(positions[i]));
        if (!cloud.HasNormal()) {
            continue;
        }
        tree.Knn(m.position.back(), 8, idx, d2);
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        for (std::size_t k = 0; k < idx.size(); ++k) {
            // Knn gives squared distances, so the radius is squared as well. The neighbours are
            // the nearest eight however far away they lie, and this test keeps a marker over a
            // hole from borrowing a distant surface's normal.
            if (d2[k] <= radius * radius) {
                sum += toEigen3(cloud.GetPointNormal(idx[k]));
            }
        }
        // Opposed normals, as on the two sides of a thin sheet, can cancel out. The marker then
        // keeps its zero normal instead of getting a direction made of rounding noise.
        if (sum.norm() > 1e-9) {
            m.normal[i] = sum.normalized();
        }
    }
    return m;
}

// Only the right normal is rotated, since the left one is already in the target frame. An unknown
// normal on either side counts as agreement, so missing normals cannot veto a pair.
bool normalsAgree(const Eigen::Vector3d& leftNormal, const Eigen::Vector3d& rightNormal,
                  const Eigen::Matrix3d& rotation, double cosLimit)
{
    if (leftNormal.isZero() || rightNormal.isZero()) {
        return true;
    }
    return leftNormal.dot(rotation * rightNormal) >= cosLimit;
}

// One candidate placement of the right cloud in the left frame, with the marker pairs that support
// it. Within a search, candidates rank by number of pairs, then by fit, then by rms.
struct Hypothesis
{
    Eigen::Matrix4d transform = Eigen::Matrix4d::Identity();
    std::vector<std::pair<int, int>> pairs;  // (left, right), sorted by right
    double rms = 0.0;
    // Stays 0 unless several candidates tie and have to be compared by surface.
    double fit = 0.0;  // surface fit score, lower is better
    // The negative start means not measured; AlignByMark sets it on both routes before it is
    // returned.
    double overlap = -1.0;
};

// Matches marker lists of unknown order by comparing triangle edge lengths, which a rigid motion
// leaves unchanged. It holds references to both marker sets, so they must outlive the matcher.
class MarkerMatcher
{
public:
    // The angle limit is turned into a cosine once: 0.5 rad becomes about 0.878, and a negative
    // angle is treated as 0. From pi upwards the limit is -2, below any dot product of unit
    // vectors, which switches the normal test off.
    MarkerMatcher(const Markers& left, const Markers& right, double tolerance, double maxNormalAngle)
        : m_left(left), m_right(right), m_tol(tolerance),
          m_cosLimit(maxNormalAngle >= kPi ? -2.0 : std::cos(std::max(maxNormalAngle, 0.0)))
    {
        std::vector<Vector3f> pts;
        pts.reserve(left.position.size());
        // Points go into the tree in marker order, so an index the tree returns is also an index
        // into the left positions and normals.
        for (const Eigen::Vector3d& p : left.position) {
            pts.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
        }
        m_leftTree.Build(pts);
    }

    // Pairs of markers that the transform brings within 2 x tolerance, with
    // agreeing normals; each left marker used once (the closest right one).
    Hypothesis Score(const Eigen::Matrix4d& t) const
    {
        Hypothesis h;
        h.transform = t;
        const Eigen::Matrix3d rot = t.block<3, 3>(0, 0);
        const double limit = 2.0 * m_tol;
        std::vector<double> best(m_left.position.size(), std::numeric_limits<double>::infinity());
        std::vector<int> bestRight(m_left.position.size(), -1);
        for (std::size_t r = 0; r < m_right.position.size(); ++r) {
            const Eigen::Vector3d q = rot * m_right.position[r] + t.block<3, 1>(0, 3);
            float d2 = 0.0f;
            // Each right marker is offered to its nearest left marker alone. If that one is too
            // far or its normal disagrees, the right marker stays unpaired, and no second choice
            // is tried.
            const int l = m_leftTree.SearchNearest(Vector3(q.x(), q.y(), q.z()), &d2);
            if (l < 0) {
                continue;
            }
            // The tree holds float copies, so the distance is measured again in double before it
            // is compared and summed.
            const double d = (m_left.position[l] - q).norm();
            if (d > limit || !normalsAgree(m_left.normal[l], m_right.normal[r], rot, m_cosLimit)) {
                continue;
            }
            // When two right markers claim the same left one, the closer wins, and on an exact tie
            // the earlier index stays. Together with the single nearest left per right marker,
            // this makes the pairing one to one.
            if (d < best[l]) {
                best[l] = d;
                bestRight[l] = static_cast<int>(r);
            }
        }
        double sum = 0.0;
        for (std::size_t l = 0; l < best.size(); ++l) {
            if (bestRight[l] >= 0) {
                h.pairs.emplace_back(static_cast<int>(l), bestRight[l]);
                sum += best[l] * best[l];
            }
        }
        // Every right index occurs at most once, so this order is unique and two hypotheses with
        // the same matches have equal lists. Refine and Keep rely on that when they compare pairs
        // with ==.
        std::sort(h.pairs.begin(), h.pairs.end(),
                  [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.second < b.second; });
        h.rms = h.pairs.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(h.pairs.size()));
        return h;
    }

    // Refit to all pairs of h and score again, while that keeps or adds
    // pairs.
    Hypothesis Refine(Hypothesis h) const
    {
        // At least three pairs are needed to fix a rotation. The round limit also guarantees an
        // end, because a different pair list of equal size is accepted even when its rms is
        // higher.
        for (int round = 0; round < 3 && h.pairs.size() >= 3; ++round) {
            std::vector<Eigen::Vector3d> from;
            std::vector<Eigen::Vector3d> to;
            for (const auto& pr : h.pairs) {
                from.push_back(m_right.position[pr.second]);
                to.push_back(m_left.position[pr.first]);
            }
            Hypothesis next = Score(FitRigid(from, to));
            // Stops when the refit loses support, or when the same pairs come back without a
            // smaller error; h then still holds the last accepted state.
            if (next.pairs.size() < h.pairs.size() ||
                (next.pairs == h.pairs && next.rms >= h.rms)) {
                break;
            }
            h = std::move(next);
        }
        return h;
    }

    // Left triplets: each left marker with pairs of its nearest neighbours,
    // edges within maxSpan, triangles not too flat for a rotation.
    std::vector<std::array<int, 3>> LeftTriplets(double maxSpan) const
    {
        const int n = static_cast<int>(m_left.position.size());
        std::set<std::array<int, 3>> seen;
        std::vector<std::array<int, 3>> out;
        std::vector<std::pair<double, int>> near;
        for (int i = 0; i < n && out.size() < kMaxTriplets; ++i) {
            near.clear();
            for (int j = 0; j < n; ++j) {
                if (j != i) {
                    const double d = (m_left.position[j] - m_left.position[i]).norm();
                    if (d <= maxSpan) {
                        near.emplace_back(d, j);
                    }
                }
            }
            // Sorting by distance and then by index makes the choice of neighbours reproducible
            // when distances are equal.
            std::sort(near.begin(), near.end());
            if (near.size() > static_cast<std::size_t>(kTripletNeighbours)) {
                near.resize(kTripletNeighbours);
            }
            for (std::size_t a = 0; a < near.size() && out.size() < kMaxTriplets; ++a) {
                for (std::size_t b = a + 1; b < near.size() && out.size() < kMaxTriplets; ++b) {
                    std::array<int, 3> t = {i, near[a].second, near[b].second};
                    // Both edges from marker i passed the span limit when the neighbours were
                    // collected, so the edge between the two neighbours is the one left to check.
                    if ((m_left.position[t[1]] - m_left.position[t[2]]).norm() > maxSpan || !WellShaped(t)) {
                        continue;
                    }
                    // The same triangle turns up from several of its corners. The sorted copy
                    // serves to recognise it, while t keeps its own order, with marker i first.
                    std::array<int, 3> key = t;
                    std::sort(key.begin(), key.end());
                    if (seen.insert(key).second) {
                        out.push_back(t);
                    }
                }
            }
        }
        return out;
    }

    // Every transform that maps a right triplet onto a left triplet with
    // matching pairwise distances; the best ones (most pairs) are kept.
    std::vector<Hypothesis> Search(const std::vector<std::array<int, 3>>& triplets) const
    {
        struct RightPair
        {
            double d;
            int p;
            int q;
        };
        const int m = static_cast<int>(m_right.position.size());
        std::vector<RightPair> pairs;
        pairs.reserve(static_cast<std::size_t>(m) * static_cast<std::size_t>(m - 1) / 2);
        for (int p = 0; p < m; ++p) {
            for (int q = p + 1; q < m; ++q) {
                pairs.push_back({(m_right.position[p] - m_right.position[q]).norm(), p, q});
            }
        }
        // Sorted by length so that Search can jump to the right pairs that could match a left edge
        // instead of scanning the whole list for every triplet.
        std::sort(pairs.begin(), pairs.end(), [](const RightPair& a, const RightPair& b) { return a.d < b.d; });

        std::vector<Hypothesis> best;
        // A placement backed by fewer than three pairs is dropped from the start, so an empty
        // result means that no three markers matched.
        std::size_t bestCount = 3;
        std::size_t tried = 0;
        const auto& L = m_left.position;
        const auto& R = m_right.position;
        for (std::size_t ti = 0; ti < triplets.size() && tried < kMaxHypotheses; ++ti) {
            const std::array<int, 3>& t = triplets[ti];
            const double dab = (L[t[0]] - L[t[1]]).norm();
            const double dac = (L[t[0]] - L[t[2]]).norm();
            const double dbc = (L[t[1]] - L[t[2]]).norm();
            // Finds the first right pair long enough to match the first left edge. With an edge of
            // 100 and a tolerance of 0.5, the loop below visits pairs from 99.5 to 100.5 long.
            auto it = std::lower_bound(pairs.begin(), pairs.end(), dab - m_tol,
                                       [](const RightPair& a, double v) { return a.d < v; });
            for (; it != pairs.end() && it->d <= dab + m_tol && tried < kMaxHypotheses; ++it) {
                // A length does not tell which end is which, so both assignments of the right pair
                // to the left edge are tried.
                for (int flip = 0; flip < 2; ++flip) {
                    const int pa = flip ? it->q : it->p;
                    const int pb = flip ? it->p : it->q;
                    for (int r = 0; r < m; ++r) {
                        if (r == pa || r == pb || std::abs((R[r] - R[pa]).norm() - dac) > m_tol ||
                            std::abs((R[r] - R[pb]).norm() - dbc) > m_tol) {
                            continue;
                        }
                        ++tried;
                        // The right triplet is the source and the left one the target, corner by
                        // corner: pa to t[0], pb to t[1], r to t[2]. Changing one list's order
                        // without the other would fit the wrong corners together.
                        const Eigen::Matrix4d tr = FitRigid({R[pa], R[pb], R[r]}, {L[t[0]], L[t[1]], L[t[2]]});
                        const Eigen::Matrix3d rot = tr.block<3, 3>(0, 0);
                        // Checking three normals is cheaper than scoring the whole marker list, so
                        // mismatched surfaces, such as a flipped triangle, are discarded first.
                        if (!normalsAgree(m_left.normal[t[0]], m_right.normal[pa], rot, m_cosLimit) ||
                            !normalsAgree(m_left.normal[t[1]], m_right.normal[pb], rot, m_cosLimit) ||
                            !normalsAgree(m_left.normal[t[2]], m_right.normal[r], rot, m_cosLimit)) {
                            continue;
                        }
                        Hypothesis h = Score(tr);
                        // The count is compared before refinement, so Refine runs just for
                        // candidates that already equal or beat the best support so far.
                        if (h.pairs.size() < bestCount) {
                            continue;
                        }
                        h = Refine(std::move(h));
                        Keep(best, bestCount, std::move(h));
                    }
                }
            }
        }
        return best;
    }

private:
    // Rejects triangles that would give an unreliable rotation. With a tolerance of 0.5, the
    // shortest edge must be at least 2 and the height at least 1.
    bool WellShaped(const std::array<int, 3>& t) const
    {
        const Eigen::Vector3d& a = m_left.position[t[0]];
        const Eigen::Vector3d& b = m_left.position[t[1]];
        const Eigen::Vector3d& c = m_left.position[t[2]];
        const double longest = std::max({(a - b).norm(), (a - c).norm(), (b - c).norm()});
        const double shortest = std::min({(a - b).norm(), (a - c).norm(), (b - c).norm()});
        if (shortest < 4.0 * m_tol || longest <= 0.0) {
            return false;
        }
        // The cross product is twice the triangle's area, so dividing by the longest edge gives
        // the height above it. A height near zero means almost collinear markers, which leave the
        // rotation about their line open.
        const double height = (b - a).cross(c - a).norm() / longest;
        return height >= 2.0 * m_tol;
    }

    // Keeps best filled with hypotheses of one pair count, the highest seen. A better count
    // empties the list, a lower one is ignored, and an equal one is merged or added.
    static void Keep(std::vector<Hypothesis>& best, std::size_t& bestCount, Hypothesis h)
    {
        if (h.pairs.size() > bestCount) {
            best.clear();
            bestCount = h.pairs.size();
        } else if (h.pairs.size() < bestCount) {
            return;
        }
        for (Hypothesis& b : best) {
            // The same matches reached from another triplet are one solution, not a tie, so the
            // version with the smaller error stays and no extra place is used.
            if (b.pairs == h.pairs) {
                if (h.rms < b.rms) {
                    b = std::move(h);
                }
                return;
            }
        }
        // Once the list is full, further distinct ties are dropped, though an entry already in it
        // can still be improved above.
        if (best.size() < kMaxTied) {
            best.push_back(std::move(h));
        }
    }

    const Markers& m_left;
    const Markers& m_right;
    KdTree m_leftTree;
    double m_tol;
    double m_cosLimit;
};

// Mean squared distance of the sample points (placed by t) to the tree,
// each capped at tau^2: low when the surfaces fit.
double fitScore(const O3dCloud& sample, const CloudTree& tree, const Eigen::Matrix4d& t, double tau)
{
    const int n = static_cast<int>(sample.points_.size());
    if (n == 0) {
        return 0.0;
    }
    // The cap stops parts of the right cloud without a left counterpart from dominating the mean.
    // With tau 3, distances 1, 2 and 10 count as 1, 4 and 9, giving 14 / 3, about 4.67.
    const double cap = tau * tau;
    const Eigen::Matrix3d rot = t.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = t.block<3, 1>(0, 3);
    // Each index has its own slot and the sum is formed serially afterwards, so the rounding of
    // the result does not depend on how the work was split among threads.
    std::vector<double> partial(static_cast<std::size_t>(n), 0.0);
    ParallelFor(
        0, n,
        [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                const Eigen::Vector3d p = rot * sample.points_[i] + trans;
                double d2 = 0.0;
                // A point for which the tree reports no neighbour costs as much as one beyond tau.
                const double v = tree.NearestSq(p, d2) ? std::min(d2, cap) : cap;
                partial[static_cast<std::size_t>(i)] = v;
            }
        },
        256);
    double sum = 0.0;
    for (double v : partial) {
        sum += v;
    }
    return sum / n;
}

// Two marker pairs: lay the right segment onto the left one and find the
// rotation about it under which the surfaces fit best. Both ways round are
// tried.
Hypothesis alignTwo(const Markers& left, const Markers& right, const O3dCloud& rightCloud, const CloudTree& leftTree,
                    double spacing)
{
    const Eigen::Vector3d l0 = left.position[0];
    const Eigen::Vector3d l1 = left.position[1];
    const Eigen::Vector3d axis = (l1 - l0).normalized();
    const Eigen::Vector3d lc = 0.5 * (l0 + l1);
    const std::shared_ptr<O3dCloud> coarseSample = EvenSample(rightCloud, kSweepSamples);
    const std::shared_ptr<O3dCloud> sample = EvenSample(rightCloud, kFitSamples);
    const double tau = kOverlapSpacings * spacing;

    // Builds the transform for one way round and one angle: turn the right segment parallel to the
    // left one, spin it about the left axis, then move midpoint to midpoint. Matching midpoints
    // shares a length difference between the ends: segments of 100 and 100.4 leave 0.2 at either
    // marker.
    auto placement = [&](int flip, double angle) {
        const Eigen::Vector3d ra = right.position[flip ? 1 : 0];
        const Eigen::Vector3d rb = right.position[flip ? 0 : 1];
        const Eigen::Vector3d rc = 0.5 * (ra + rb);
        // The direction fixes this rotation only up to a turn about the segment, so angle 0 has no
        // meaning of its own and the sweep must cover the full circle.
        const Eigen::Matrix3d onto = Eigen::Quaterniond::FromTwoVectors(rb - ra, l1 - l0).toRotationMatrix();
        const Eigen::Matrix3d spin = Eigen::AngleAxisd(angle, axis).toRotationMatrix();
        Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
        t.block<3, 3>(0, 0) = spin * onto;
        t.block<3, 1>(0, 3) = lc - spin * onto * rc;
        return t;
    };

    // Coarse sweep of both ways round in 5 degree steps; the best few
    // basins (local minima) are refined and the one whose surfaces then
    // fit most closely wins.
    const int steps = 72;
    const double step = 2.0 * kPi / steps;
    double coarse[2][steps];
    for (int flip = 0; flip < 2; ++flip) {
        for (int k = 0; k < steps; ++k) {
            coarse[flip][k] = fitScore(*coarseSample, leftTree, placement(flip, k * step), tau);
        }
    }
    std::vector<std::pair<double, std::pair<int, int>>> basins;
    for (int flip = 0; flip < 2; ++flip) {
        for (int k = 0; k < steps; ++k) {
            const double v = coarse[flip][k];
            // Neighbours wrap round, so step 0 is compared with step 71. Using <= on one side and
            // < on the other picks a flat-bottomed minimum once, at its last step, and picks
            // nothing where the score is the same all the way round.
            if (v <= coarse[flip][(k + steps - 1) % steps] && v < coarse[flip][(k + 1) % steps]) {
                basins.push_back({v, {flip, k}});
            }
        }
    }
    std::sort(basins.begin(), basins.end());
    if (basins.size() > kSweepBasins) {
        basins.resize(kSweepBasins);
    }
    if (basins.empty()) {
        basins.push_back({0.0, {0, 0}});  // a flat score: nothing to tell apart
    }

    // Golden-section search for the lowest score in [a, b].
    auto golden = [&](const O3dCloud& points, int flip, double a, double b, double precision) {
        const double g = 0.5 * (std::sqrt(5.0) - 1.0);
        double c = b - g * (b - a);
        double d = a + g * (b - a);
        double fc = fitScore(points, leftTree, placement(flip, c), tau);
        double fd = fitScore(points, leftTree, placement(flip, d), tau);
        while (b - a > precision) {
            if (fc < fd) {
                b = d;
                d = c;
                fd = fc;
                c = b - g * (b - a);
                fc = fitScore(points, leftTree, placement(flip, c), tau);
            } else {
                a = c;
                c = d;
                fc = fd;
                d = a + g * (b - a);
                fd = fitScore(points, leftTree, placement(flip, d), tau);
            }
        }
        return 0.5 * (a + b);
    };
    int bestFlip = 0;
    double angle = 0.0;
    double bestFine = std::numeric_limits<double>::infinity();
    for (const auto& basin : basins) {
        const int flip = basin.second.first;
        const double centre = basin.second.second * step;
        // One step to either side reaches the neighbouring sweep angles, which scored no better
        // than this one, so the window encloses the minimum the sweep saw.
        const double refined = golden(*coarseSample, flip, centre - step, centre + step, kBasinPrecision);
        // Basins are judged on the larger sample with a cap of one spacing instead of three, so
        // close contact counts for more than rough nearness.
        const double fine = fitScore(*sample, leftTree, placement(flip, refined), spacing);
        if (fine < bestFine) {
            bestFine = fine;
            bestFlip = flip;
            angle = refined;
        }
    }
    // A window of 0.002 rad to either side allows for the coarse sample's minimum lying slightly
    // off that of the larger sample.
    angle = golden(*sample, bestFlip, angle - 2.0 * kBasinPrecision, angle + 2.0 * kBasinPrecision, kFinalPrecision);

    Hypothesis h;
    h.transform = placement(bestFlip, angle);
    // Pairs are (left, right). When flipped, right marker 1 was laid on left marker 0, so the left
    // indices swap while the order by right marker is kept.
    h.pairs = {{bestFlip ? 1 : 0, 0}, {bestFlip ? 0 : 1, 1}};
    return h;
}

// Measured from the final transform, since the rms stored by Score is out of date after an ICP
// correction and is not set at all by alignTwo.
double markerRms(const Markers& left, const Markers& right, const Hypothesis& h)
{
    if (h.pairs.empty()) {
        return 0.0;
    }
    const Eigen::Matrix3d rot = h.transform.block<3, 3>(0, 0);
    const Eigen::Vector3d trans = h.transform.block<3, 1>(0, 3);
    double sum = 0.0;
    for (const auto& pr : h.pairs) {
        sum += (rot * right.position[pr.second] + trans - left.position[pr.first]).squaredNorm();
    }
    return std::sqrt(sum / static_cast<double>(h.pairs.size()));
}

} // namespace

int AlignPointCloud::AlignByMark(const PointCloud& left, const PointCloudInfo* leftInfo, double density,
                                 const std::vector<Vector3>& leftMarkers, const PointCloud& right,
                                 const PointCloudInfo* rightInfo, const std::vector<Vector3>& rightMarkers,
                                 double maxMarkerSpan, double markerTolerance, double maxNormalAngle,
                                 bool refineBySurface, Matrix4x4& transform, double& overlap,
                                 double& markerError)
{
    const std::size_t nl = leftMarkers.size();
    const std::size_t nr = rightMarkers.size();
    const bool two = nl == 2 && nr == 2;
    // Two markers are accepted only against two, because the segment route needs exactly one
    // segment per side. An infinite span or normal angle passes and means no limit; NaN is refused
    // because comparisons with it would fail silently.
    if (!left.CheckConsistency() || !right.CheckConsistency() || !(two || (nl >= 3 && nr >= 3)) ||
        !finiteMarkers(leftMarkers) || !finiteMarkers(rightMarkers) || !std::isfinite(markerTolerance) ||
        markerTolerance <= 0.0 || std::isnan(maxMarkerSpan) || std::isnan(maxNormalAngle)) {
        return ErrorCode::InvalidArgument;
    }
    try {
        std::shared_ptr<O3dCloud> rightCloud = ToOpen3DPointCloud(right, false, false);
        if (left.GetValidPointCount() == 0 || rightCloud->points_.empty()) {
            return ErrorCode::EmptyInput;
        }
        SetApiProgress(0.05);
        const CloudTree leftTree(left, leftInfo);
        double spacing = density;
        if (!std::isfinite(spacing) || spacing <= 0.0) {
            // The larger estimate is taken so that the distance limits derived from it suit the
            // sparser cloud too.
            spacing = std::max(EstimateSpacing(*ToOpen3DPointCloud(left, false, false)),
                               EstimateSpacing(*rightCloud));
            // Written as a negation so that a NaN estimate also falls back to the marker
            // tolerance.
            if (!(spacing > 0.0)) {
                spacing = markerTolerance;
            }
        }
        const CloudTree rightTree(right, rightInfo);
        // Normals are gathered within five spacings, so this has to come after the spacing is
        // settled.
        const Markers lm = makeMarkers(leftMarkers, left, leftTree, 5.0 * spacing);
        const Markers rm = makeMarkers(rightMarkers, right, rightTree, 5.0 * spacing);
        SetApiProgress(0.2);

        Hypothesis chosen;
        if (two) {
            // Markers this close together give no dependable axis direction. Differing segment
            // lengths are not rejected here; they show up in markerError.
            if ((lm.position[1] - lm.position[0]).norm() < markerTolerance ||
                (rm.position[1] - rm.position[0]).norm() < markerTolerance) {
                return ErrorCode::Failed;
            }
            chosen = alignTwo(lm, rm, *rightCloud, leftTree, spacing);
            chosen.overlap = OverlapRate(*rightCloud, leftTree, kOverlapSpacings * spacing, chosen.transform);
        } else {
            const MarkerMatcher matcher(lm, rm, markerTolerance, maxNormalAngle);
            std::vector<std::array<int, 3>> triplets = matcher.LeftTriplets(maxMarkerSpan);
            if (triplets.empty()) {
                // Without a span limit, long triangles are admitted. This runs only when the
                // limited search found no usable triangle, not when its triangles failed to match.
                triplets = matcher.LeftTriplets(std::numeric_limits<double>::infinity());
            }
            std::vector<Hypothesis> best = matcher.Search(triplets);
            SetApiProgress(0.6);
            if (best.empty()) {
                return ErrorCode::Failed;
            }
            // Equally well supported transforms (a symmetric marker layout)
            // are told apart by how well the surfaces fit.
            if (best.size() > 1) {
                const std::shared_ptr<O3dCloud> sample = EvenSample(*rightCloud, kFitSamples);
                for (Hypothesis& h : best) {
                    h.fit = fitScore(*sample, leftTree, h.transform, kOverlapSpacings * spacing);
                }
            }
            // The candidates here have equal pair counts, so the surface fit decides first and the
            // marker error second. A single candidate passes through with its fit still at 0.
            chosen = *std::min_element(best.begin(), best.end(), [](const Hypothesis& a, const Hypothesis& b) {
                if (a.fit != b.fit) {
                    return a.fit < b.fit;
                }
                return a.rms < b.rms;
            });
            chosen.overlap = OverlapRate(*rightCloud, leftTree, kOverlapSpacings * spacing, chosen.transform);
        }
        SetApiProgress(0.8);

        if (refineBySurface) {
            Matrix4x4 correction;
            // ICP starts from the marker result. If it does not succeed, that result stands with
            // its overlap, and the call still returns success.
            if (ICPRegistration::Register(left, leftInfo, right, rightInfo, correction, FromEigen(chosen.transform)) ==
                ErrorCode::Success) {
                // The correction acts in the left frame after the marker placement, so it
                // multiplies from the left. The marker pairs stay as matched before.
                chosen.transform = ToEigen(correction) * chosen.transform;
                chosen.overlap =
                    OverlapRate(*rightCloud, leftTree, kOverlapSpacings * spacing, chosen.transform);
            }
        }
        // Checked before the first output is assigned, so a failure here leaves the caller's
        // transform, overlap and markerError as they were.
        if (!IsFinite(chosen.transform)) {
            return ErrorCode::Failed;
        }
        transform = FromEigen(chosen.transform);
        overlap = chosen.overlap;
        markerError = markerRms(lm, rm, chosen);
        SetApiProgress(1.0);
        return ErrorCode::Success;
    } catch (const std::exception&) {
        // Turns standard exceptions, such as a failed allocation, into an error code so that they
        // do not reach the caller.
        return ErrorCode::Failed;
    }
}

} // namespace DIZ
