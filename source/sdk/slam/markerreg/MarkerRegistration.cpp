/*
 * Finds the rigid pose that lays one frame's markers onto the marker map and tells which map
 * marker each of them is. registerFrame filters the frame's markers, hands them to a Matcher built
 * for that one call, tries the predicted pose first and falls back to a triangle search that needs
 * no pose. Both routes pair markers one to one, fit, pair again and then test how far the matches
 * spread from a line. Failures come back as a status, and the matched ids stay -1 unless a pose is
 * accepted.
 */
#include "MarkerRegistration.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <unordered_map>

namespace AS {
namespace SLAM {

// EmptyMap shares code 0 with Ok, so a caller that must tell a new map from a match has to look at
// status itself.
int MarkerRegResult::regDepthErrorCode() const
{
    switch (status) {
    case MarkerRegStatus::Ok:
    case MarkerRegStatus::EmptyMap:
        return 0;
    case MarkerRegStatus::TooFewMarkers:
    case MarkerRegStatus::Ambiguous:
        return 11;
    case MarkerRegStatus::NotFound:
        return 8;
    }
    // Reached only when status holds a value outside the enumerators; a new enumerator without its
    // own case would also end here and count as lost tracking.
    return 8;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

using Vec3 = Eigen::Vector3d;
using Mat4 = Eigen::Matrix4d;

Vec3 toEigen(const DIZ::Vector3& v)
{
    return {v.x, v.y, v.z};
}

// Copies element by element through (row, column), so the storage order of the two matrix types
// does not matter.
DIZ::Matrix4x4 toDiz(const Mat4& m)
{
    DIZ::Matrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = m(r, c);
    return out;
}

Mat4 toEigen(const DIZ::Matrix4x4& m)
{
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = m(r, c);
    return out;
}

// Uses only the rotation block and the translation column. The bottom row is ignored, so t must be
// affine.
Vec3 apply(const Mat4& t, const Vec3& p)
{
    return t.topLeftCorner<3, 3>() * p + t.topRightCorner<3, 1>();
}

// A zero result means "no usable normal", which normalsAgree reads as a match with anything. The
// finite test also turns a vector whose length overflows into zero.
Vec3 unitOrZero(const Vec3& v)
{
    const double n = v.norm();
    return n > 1e-12 && std::isfinite(n) ? Vec3(v / n) : Vec3::Zero();
}

// Uniform grid over the map markers for radius queries.
class Grid
{
public:
    // The grid keeps a reference to points and stores only indices, so the vector must be complete
    // before this call and must not change afterwards. The lower bound on the cell size prevents a
    // division by zero in cellOf.
    Grid(const std::vector<Vec3>& points, double cell) : m_points(points), m_cell(std::max(cell, 1e-3))
    {
        for (int i = 0; i < int(points.size()); ++i)
            m_cells[key(cellOf(points[i]))].push_back(i);
    }

    // Indices of points within radius of p.
    template <typename F>
    void forEachWithin(const Vec3& p, double radius, F&& f) const
    {
        // Visits the cells overlapped by the cube around p; the squared distance test then cuts
        // the cube down to the sphere. With 5 mm cells, a 10 mm radius touches at most 5 cells per
        // axis and a 1 mm radius at most 2.
        const Eigen::Vector3i lo = cellOf(p - Vec3::Constant(radius));
        const Eigen::Vector3i hi = cellOf(p + Vec3::Constant(radius));
        const double r2 = radius * radius;
        for (int x = lo.x(); x <= hi.x(); ++x)
            for (int y = lo.y(); y <= hi.y(); ++y)
                for (int z = lo.z(); z <= hi.z(); ++z) {
                    auto it = m_cells.find(key({x, y, z}));
                    if (it == m_cells.end())
                        continue;
                    for (int i : it->second) {
                        const double d2 = (m_points[i] - p).squaredNorm();
                        if (d2 <= r2)
                            f(i, d2);
                    }
                }
    }

private:
    Eigen::Vector3i cellOf(const Vec3& p) const
    {
        const auto c = [this](double v) {
            // floor, not truncation, keeps the cells on both sides of zero apart: with 5 mm cells,
            // 3 falls in cell 0 and -3 in cell -1. The clamp comes before the cast because
            // converting a double outside the int range is undefined.
            const double q = std::floor(v / m_cell);
            return int(std::clamp(q, -1.0e9, 1.0e9));
        };
        return {c(p.x()), c(p.y()), c(p.z())};
    }
    static std::uint64_t key(const Eigen::Vector3i& c)
    {
        // Packs 21 bits per axis into 63 bits. Cells a multiple of 2^21 apart on an axis share a
        // key, which costs time but gives no wrong neighbour, since forEachWithin checks the real
        // distance of each point.
        const auto u = [](int v) { return std::uint64_t(std::uint32_t(v)) & 0x1FFFFFu; };
        return (u(c.x()) << 42) | (u(c.y()) << 21) | u(c.z());
    }

    const std::vector<Vec3>& m_points;
    double m_cell;
    std::unordered_map<std::uint64_t, std::vector<int>> m_cells;
};

// One-to-one pairing of frame markers with map markers under one pose. sumSq adds the squared
// distances of the pairs and gives the RMS error once divided by count.
struct Association
{
    std::vector<int> mapIndex;  // per frame marker, -1 when unmatched
    int count = 0;
    double sumSq = 0.0;
};

// A pose from the triangle search with its score. The pairs are not stored; refine makes them
// again for the winner.
struct Hypothesis
{
    Mat4 pose = Mat4::Identity();
    int count = 0;
    double sumSq = 0.0;
};

class Matcher
{
public:
    // The angle limit becomes a cosine so that a dot product can be compared with it: 60 degrees
    // gives 0.5. The clamp is needed because cosine falls steadily only between 0 and 180 degrees,
    // and setSettings sets no upper limit.
    Matcher(const MarkerRegistration::Settings& s, const std::vector<MarkerMap::Entry>& map,
            const std::vector<Vec3>& fp, const std::vector<Vec3>& fn)
        : m_s(s), m_fp(fp), m_fn(fn), m_cosNormal(std::cos(std::clamp(s.maxNormalAngle, 0.0, 180.0) * kPi / 180.0))
    {
        for (const MarkerMap::Entry& e : map) {
            const Vec3 p = toEigen(e.position);
            // Dropping a marker here shifts the indices, so m_mp, m_mn and m_ids are filled
            // together and mapId leads from an internal index back to the map's id.
            if (!p.allFinite())
                continue;
            m_mp.push_back(p);
            const Vec3 n = toEigen(e.normal);
            m_mn.push_back(n.allFinite() ? unitOrZero(n) : Vec3::Zero());
            m_ids.push_back(e.id);
        }
        // Built last, because the grid indexes the finished m_mp. With the default settings the
        // cell is max(1, 5, 1) = 5 mm, a compromise between the wide prediction query and the
        // narrow inlier query.
        m_grid = std::make_unique<Grid>(m_mp, std::max({s.inlierTolerance, s.predictionRadius * 0.5, 1.0}));
    }

    bool mapEmpty() const { return m_mp.empty(); }
    int mapSize() const { return int(m_mp.size()); }
    int mapId(int index) const { return m_ids[index]; }
    const Vec3& mapPoint(int index) const { return m_mp[index]; }

    bool normalsAgree(const Mat4& t, int f, int m) const
    {
        // Either normal missing skips the test, so markers without normals are matched by position
        // alone.
        if (m_fn[f].isZero() || m_mn[m].isZero())
            return true;
        return (t.topLeftCorner<3, 3>() * m_fn[f]).dot(m_mn[m]) >= m_cosNormal;
    }

    // One-to-one pairs within radius, closest first.
    Association associate(const Mat4& t, double radius) const
    {
        // Collects every admissible pair first and hands them out afterwards, so a frame marker
        // cannot take a map marker that lies closer to another one still waiting.
        std::vector<std::tuple<double, int, int>> pairs;
        for (int f = 0; f < int(m_fp.size()); ++f) {
            const Vec3 p = apply(t, m_fp[f]);
            m_grid->forEachWithin(p, radius, [&](int m, double d2) {
                if (normalsAgree(t, f, m))
                    pairs.emplace_back(d2, f, m);
            });
        }
        // Sorts by squared distance, then frame index, then map index, which makes equal distances
        // resolve the same way on each run.
        std::sort(pairs.begin(), pairs.end());
        Association a;
        a.mapIndex.assign(m_fp.size(), -1);
        std::vector<bool> taken(m_mp.size(), false);
        for (const auto& [d2, f, m] : pairs) {
            if (a.mapIndex[f] >= 0 || taken[m])
                continue;
            a.mapIndex[f] = m;
            taken[m] = true;
            ++a.count;
            a.sumSq += d2;
        }
        return a;
    }

    // Rigid fit of the associated frame markers onto their map markers.
    bool fit(const Association& a, Mat4& out) const
    {
        // Fewer than three pairs leave a rotation undetermined. Three or more can still be
        // collinear; callers test that with spread.
        if (a.count < 3)
            return false;
        Eigen::Matrix3Xd src(3, a.count), dst(3, a.count);
        int k = 0;
        for (int f = 0; f < int(m_fp.size()); ++f) {
            if (a.mapIndex[f] < 0)
                continue;
            src.col(k) = m_fp[f];
            dst.col(k) = m_mp[a.mapIndex[f]];
            ++k;
        }
        // The false turns scaling off, so the result is a rotation and a translation. Column k of
        // src and dst must belong to the same pair.
        out = Eigen::umeyama(src, dst, false);
        return out.allFinite();
    }

    // Re-associates and re-fits until the matches settle (three rounds).
    Association refine(Mat4& t, double firstRadius) const
    {
        // On return the association always belongs to the returned t, because each new fit is
        // followed by a new pairing. Only the first pairing uses firstRadius; the later ones use
        // the tighter inlierTolerance, so pairs that the fit does not support fall away.
        Association a = associate(t, firstRadius);
        for (int round = 0; round < 3; ++round) {
            Mat4 next;
            if (!fit(a, next))
                break;
            t = next;
            Association b = associate(t, m_s.inlierTolerance);
            const bool same = b.mapIndex == a.mapIndex;
            a = std::move(b);
            if (same)
                break;
        }
        return a;
    }

    // RMS distance of the matched map markers from their main line.
    double spread(const Association& a) const
    {
        if (a.count < 3)
            return 0.0;
        Vec3 mean = Vec3::Zero();
        for (int m : a.mapIndex)
            if (m >= 0)
                mean += m_mp[m];
        mean /= a.count;
        Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
        for (int m : a.mapIndex)
            if (m >= 0)
                cov += (m_mp[m] - mean) * (m_mp[m] - mean).transpose();
        cov /= a.count;
        // The sum of the two smaller eigenvalues is the mean squared distance from the main line.
        // For markers at (0,0,0), (10,0,0) and (5,3,0) the eigenvalues are 0, 2 and 16.7, which
        // gives a spread of 1.41 mm, below the default minSpread of 2. The max guards the root
        // against a tiny negative eigenvalue from rounding.
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(cov, Eigen::EigenvaluesOnly);
        // Ascending: the two smaller ones are the spread across the line.
        return std::sqrt(std::max(0.0, es.eigenvalues()(0) + es.eigenvalues()(1)));
    }

    // Largest distance between where the two poses put a frame marker.
    double poseDifference(const Mat4& a, const Mat4& b) const
    {
        // Compares the poses where it matters, at the frame's markers, so rotation and translation
        // need no separate limits.
        double worst = 0.0;
        for (const Vec3& p : m_fp)
            worst = std::max(worst, (apply(a, p) - apply(b, p)).norm());
        return worst;
    }

    // Pose-free search; returns the hypotheses that were evaluated, best
    // first. sawTriangle tells whether any frame triangle was usable.
    std::vector<Hypothesis> search(bool& sawTriangle) const;

private:
    const MarkerRegistration::Settings& m_s;
    const std::vector<Vec3>& m_fp;
    const std::vector<Vec3>& m_fn;
    double m_cosNormal;
    std::vector<Vec3> m_mp;
    std::vector<Vec3> m_mn;
    std::vector<int> m_ids;
    // Refers to m_mp of this same object, so a Matcher has to be used where it was built and not
    // moved.
    std::unique_ptr<Grid> m_grid;
};

// More inliers win first; the squared error decides only between equal counts, where the sums are
// comparable.
bool better(const Hypothesis& a, const Hypothesis& b)
{
    if (a.count != b.count)
        return a.count > b.count;
    return a.sumSq < b.sumSq;
}

std::vector<Hypothesis> Matcher::search(bool& sawTriangle) const
{
    sawTriangle = false;
    const int nf = int(m_fp.size());
    const int nm = int(m_mp.size());
    std::vector<Hypothesis> hyps;
    if (nf < 3 || nm < 3)
        return hyps;
    const double tol = m_s.distanceTolerance;

    // Frame distances and the longest one.
    Eigen::MatrixXd fd(nf, nf);
    double maxFrame = 0.0;
    for (int i = 0; i < nf; ++i)
        for (int j = 0; j < nf; ++j) {
            fd(i, j) = (m_fp[i] - m_fp[j]).norm();
            maxFrame = std::max(maxFrame, fd(i, j));
        }
    // Map neighbours within the frame's extent, sorted by distance.
    std::vector<std::vector<std::pair<double, int>>> adj(nm);
    // No frame side is longer than maxFrame, so map pairs beyond it by more than the tolerance
    // cannot match and are left out of the lists.
    const double reach = maxFrame + tol;
    for (int a = 0; a < nm; ++a)
        for (int b = a + 1; b < nm; ++b) {
            const double d = (m_mp[a] - m_mp[b]).norm();
            if (d <= reach) {
                adj[a].emplace_back(d, b);
                adj[b].emplace_back(d, a);
            }
        }
    for (auto& list : adj)
        std::sort(list.begin(), list.end());
    // Returns the neighbours of map marker a whose distance lies in [d - tol, d + tol]. The
    // partner indices -1 and nm lie outside the real ones, so both ends are inclusive.
    const auto range = [&](int a, double d) {
        const auto& list = adj[a];
        auto lo = std::lower_bound(list.begin(), list.end(), std::make_pair(d - tol, -1));
        auto hi = std::upper_bound(list.begin(), list.end(), std::make_pair(d + tol, nm));
        return std::make_pair(lo, hi);
    };

    // Frame triangles: all when few, else drawn with a fixed seed.
    std::vector<std::array<int, 3>> triples;
    // Computed in 64 bits because the product grows with the cube of nf. With the default limit of
    // 200, 11 markers give 165 triangles and all are tried, while 12 give 220 and are sampled.
    const long long all = (long long)nf * (nf - 1) * (nf - 2) / 6;
    if (all <= m_s.maxTriples) {
        for (int i = 0; i < nf; ++i)
            for (int j = i + 1; j < nf; ++j)
                for (int k = j + 1; k < nf; ++k)
                    triples.push_back({i, j, k});
    } else {
        std::mt19937_64 rng(m_s.seed);
        std::uniform_int_distribution<int> pick(0, nf - 1);
        for (int t = 0; t < m_s.maxTriples; ++t) {
            int i = pick(rng), j = pick(rng), k = pick(rng);
            if (i == j || j == k || i == k) {
                // A draw with a repeated corner does not use up a try. The loop ends because nf is
                // at least 3 here.
                --t;
                continue;
            }
            triples.push_back({i, j, k});
        }
    }

    // The count that stops the search early: with minMatches 3, 7 markers need 4 and 12 need 6. A
    // frame of 3 markers can never reach 4, so all its triangles are tried.
    const int enough = std::max(m_s.minMatches + 1, (nf + 1) / 2);
    int bestCount = 0;
    for (const auto& tri : triples) {
        const int i = tri[0], j = tri[1], k = tri[2];
        const double dij = fd(i, j), dik = fd(i, k), djk = fd(j, k);
        if (std::min({dij, dik, djk}) < m_s.minTriangleSide)
            continue;
        // Height over the longest side.
        const double area2 = (m_fp[j] - m_fp[i]).cross(m_fp[k] - m_fp[i]).norm();
        // Twice the area divided by the longest side is the height over it: sides 6, 8 and 10 give
        // 48 / 10 = 4.8. Flat triangles are skipped because they hardly fix the rotation about
        // their long side.
        if (area2 / std::max({dij, dik, djk}) < m_s.minSpread)
            continue;
        // Set before any comparison with the map, so it tells about the frame's layout alone;
        // registerFrame uses it to choose between Ambiguous and the other failures.
        sawTriangle = true;
        Eigen::Matrix3d src;
        src << m_fp[i], m_fp[j], m_fp[k];
        // Map markers a, b and c stand for frame markers i, j and k. The lists yield b and c by
        // their distance from a, so only the side between b and c is left to check.
        for (int a = 0; a < nm; ++a) {
            auto [bLo, bHi] = range(a, dij);
            if (bLo == bHi)
                continue;
            auto [cLo, cHi] = range(a, dik);
            for (auto b = bLo; b != bHi; ++b) {
                for (auto c = cLo; c != cHi; ++c) {
                    if (c->second == b->second)
                        continue;
                    if (std::fabs((m_mp[b->second] - m_mp[c->second]).norm() - djk) > tol)
                        continue;
                    Eigen::Matrix3d dst;
                    dst << m_mp[a], m_mp[b->second], m_mp[c->second];
                    const Mat4 t = Eigen::umeyama(src, dst, false);
                    if (!t.allFinite())
                        continue;
                    // The triangle itself must fit (this drops mirror images)
                    // and face the same way.
                    const int fi[3] = {i, j, k};
                    const int mi[3] = {a, b->second, c->second};
                    bool fits = true;
                    // Three side lengths within distanceTolerance do not yet prove that each
                    // corner lands within inlierTolerance, so the corners are checked before the
                    // costlier pairing of the whole frame.
                    for (int v = 0; v < 3 && fits; ++v)
                        fits = (apply(t, m_fp[fi[v]]) - m_mp[mi[v]]).norm() <= m_s.inlierTolerance &&
                               normalsAgree(t, fi[v], mi[v]);
                    if (!fits)
                        continue;
                    const Association as = associate(t, m_s.inlierTolerance);
                    Hypothesis h;
                    h.pose = t;
                    h.count = as.count;
                    h.sumSq = as.sumSq;
                    hyps.push_back(h);
                    bestCount = std::max(bestCount, h.count);
                }
            }
        }
        // Tested only after a frame triangle has been compared with the whole map, so rival poses
        // of that triangle are in the list for the ambiguity check.
        if (bestCount >= enough)
            break;
    }
    // The stable sort keeps equal hypotheses in the order they were found.
    std::stable_sort(hyps.begin(), hyps.end(), better);
    return hyps;
}

} // namespace

MarkerRegistration::MarkerRegistration() = default;

MarkerRegistration::MarkerRegistration(const Settings& settings)
{
    setSettings(settings);
}

void MarkerRegistration::setSettings(const Settings& settings)
{
    // A negative or non-finite value is replaced by the default, not by zero: a predictionRadius
    // of -5 becomes 10.
    const auto nonNegative = [](double v, double fallback) { return std::isfinite(v) && v >= 0.0 ? v : fallback; };
    const Settings d;
    m_settings = settings;
    m_settings.predictionRadius = nonNegative(settings.predictionRadius, d.predictionRadius);
    m_settings.distanceTolerance = nonNegative(settings.distanceTolerance, d.distanceTolerance);
    m_settings.inlierTolerance = nonNegative(settings.inlierTolerance, d.inlierTolerance);
    m_settings.maxNormalAngle = nonNegative(settings.maxNormalAngle, d.maxNormalAngle);
    m_settings.minTriangleSide = nonNegative(settings.minTriangleSide, d.minTriangleSide);
    m_settings.minSpread = nonNegative(settings.minSpread, d.minSpread);
    m_settings.minMatches = std::max(3, settings.minMatches);
    m_settings.maxTriples = std::max(1, settings.maxTriples);
}

MarkerRegResult MarkerRegistration::registerFrame(const MarkerMap& map, const std::vector<MarkerPoint>& frameMarkers,
                                                  const DIZ::Matrix4x4* prediction) const
{
    return registerFrame(map.entries(), frameMarkers, prediction);
}

MarkerRegResult MarkerRegistration::registerFrame(const std::vector<MarkerMap::Entry>& map,
                                                  const std::vector<MarkerPoint>& frameMarkers,
                                                  const DIZ::Matrix4x4* prediction) const
{
    MarkerRegResult result;
    result.matchedIds.assign(frameMarkers.size(), -1);

    // Usable frame markers and where they came from.
    std::vector<Vec3> fp, fn;
    // fp and fn hold only finite markers, so origin[f] gives the position in frameMarkers that
    // matchedIds is indexed by.
    std::vector<int> origin;
    for (std::size_t i = 0; i < frameMarkers.size(); ++i) {
        const Vec3 p = toEigen(frameMarkers[i].position());
        if (!p.allFinite())
            continue;
        const Vec3 n = toEigen(frameMarkers[i].normal());
        fp.push_back(p);
        fn.push_back(n.allFinite() ? unitOrZero(n) : Vec3::Zero());
        origin.push_back(int(i));
    }

    Matcher matcher(m_settings, map, fp, fn);
    if (matcher.mapEmpty()) {
        result.status = MarkerRegStatus::EmptyMap;
        return result;
    }
    if (int(fp.size()) < m_settings.minMatches) {
        result.status = MarkerRegStatus::TooFewMarkers;
        return result;
    }

    // The one place that fills in a successful result. The pose and the association must come from
    // the same refine call, or rmsError would not describe the pose.
    const auto accept = [&](const Mat4& pose, const Association& a, bool fromPrediction) {
        result.status = MarkerRegStatus::Ok;
        result.pose = toDiz(pose);
        result.inliers = a.count;
        result.rmsError = a.count > 0 ? std::sqrt(a.sumSq / a.count) : 0.0;
        result.fromPrediction = fromPrediction;
        for (std::size_t f = 0; f < fp.size(); ++f)
            if (a.mapIndex[f] >= 0)
                result.matchedIds[origin[f]] = matcher.mapId(a.mapIndex[f]);
    };

    // 1. Around the predicted pose. A match that explains fewer than half
    // of the frame's markers is kept only when the pose-free search does no
    // better.
    int partial = 0;          // most matches short of the minimum
    bool collinear = false;   // a match failed only for lying on a line
    bool havePredicted = false;
    Mat4 predictedPose = Mat4::Identity();
    Association predicted;
    // A prediction that fails these tests is ignored without an error and the frame goes on to the
    // pose-free search.
    if (prediction && prediction->IsAffine() && prediction->IsRigid(1e-4)) {
        Mat4 t = toEigen(*prediction);
        // The wide pairing is counted on a copy of the prediction before any fit; refine then
        // changes t in place.
        const Association first = matcher.associate(t, m_settings.predictionRadius);
        if (first.count >= m_settings.minMatches) {
            const Association a = matcher.refine(t, m_settings.predictionRadius);
            if (a.count >= m_settings.minMatches) {
                if (matcher.spread(a) >= m_settings.minSpread) {
                    // With 12 usable markers, 6 matches are accepted at once, while 5 are only
                    // remembered and have to stand up to the search.
                    if (2 * a.count >= int(fp.size())) {
                        accept(t, a, true);
                        return result;
                    }
                    havePredicted = true;
                    predictedPose = t;
                    predicted = a;
                } else {
                    collinear = true;
                }
            } else {
                partial = std::max(partial, a.count);
            }
        } else {
            partial = std::max(partial, first.count);
        }
    }

    // 2. Pose-free.
    bool sawTriangle = false;
    const std::vector<Hypothesis> hyps = matcher.search(sawTriangle);
    // A tie goes to the prediction, so a repeating marker layout that the search alone would call
    // ambiguous can still be solved by it.
    if (havePredicted && (hyps.empty() || hyps.front().count <= predicted.count)) {
        accept(predictedPose, predicted, true);
        return result;
    }
    if (hyps.empty()) {
        // The map size test matters because search returns before looking at triangles when the
        // map has fewer than 3 markers, and sawTriangle then says nothing about the frame.
        if (collinear || (!sawTriangle && matcher.mapSize() >= 3))
            result.status = MarkerRegStatus::Ambiguous;
        else if (partial > 0)
            result.status = MarkerRegStatus::TooFewMarkers;
        else
            result.status = MarkerRegStatus::NotFound;
        return result;
    }
    const Hypothesis& best = hyps.front();
    // The list is sorted, so the loop ends at the first hypothesis with fewer inliers.
    for (std::size_t h = 1; h < hyps.size() && hyps[h].count >= best.count; ++h) {
        // Two poses that bring a marker within inlierTolerance of the same map marker put it at
        // most twice that far apart, so a larger gap marks a different solution. With the default
        // of 1 mm the limit is 2 mm.
        if (matcher.poseDifference(best.pose, hyps[h].pose) > 2.0 * m_settings.inlierTolerance) {
            result.status = MarkerRegStatus::Ambiguous;
            return result;
        }
    }
    Mat4 t = best.pose;
    const Association a = matcher.refine(t, m_settings.inlierTolerance);
    // Refinement can lose pairs, so the count is tested again on the final association.
    if (a.count < m_settings.minMatches) {
        result.status = MarkerRegStatus::TooFewMarkers;
        return result;
    }
    if (matcher.spread(a) < m_settings.minSpread) {
        result.status = MarkerRegStatus::Ambiguous;
        return result;
    }
    accept(t, a, false);
    return result;
}

} // namespace SLAM
} // namespace AS
