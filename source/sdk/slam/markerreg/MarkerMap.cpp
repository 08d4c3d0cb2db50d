/*
 * Merges the marker detections of registered frames into one set of world-space markers and can
 * take a frame's contribution back out. addFrame moves detections into world coordinates, pairs
 * them with map markers, stores them as observations and calls recompute, which derives position,
 * normal, diameter and count. m_frameMarkers remembers which marker ids a frame touched, so
 * removeFrame visits just those and recomputes or erases them. The public methods take m_mutex
 * themselves, while recompute, isFused and entryOf do not lock. Because the mutex is not
 * recursive, code already holding it must use those helpers rather than the public accessors.
 */
#include "MarkerMap.h"

#include "LogRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace AS {
namespace SLAM {

namespace {

bool finite(const DIZ::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

DIZ::Vector3 unitOrZero(const DIZ::Vector3& v)
{
    const double len = v.Length();
    // The negated comparison also catches a NaN length, which a plain len <= 1e-12 would let
    // through to the division.
    if (!(len > 1e-12) || !std::isfinite(len))
        return {};
    return v / len;
}

} // namespace

MarkerMap::MarkerMap() = default;

MarkerMap::MarkerMap(const Settings& settings)
{
    // Goes through setSettings so that constructor values get the same clamping as later changes.
    setSettings(settings);
}

MarkerMap::Settings MarkerMap::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void MarkerMap::setSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    // Written as a negation so that NaN becomes 0 along with negative values. Infinity needs the
    // second test, since it would make every marker a match for every observation.
    if (!(m_settings.mergeRadius >= 0.0) || !std::isfinite(m_settings.mergeRadius))
        m_settings.mergeRadius = 0.0;
    m_settings.minObservations = std::max(1, m_settings.minObservations);
    // Counts as a change of the map, because a new minObservations can turn candidates into fused
    // markers and back without touching an observation.
    ++m_revision;
}

void MarkerMap::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markers.clear();
    m_frameMarkers.clear();
    m_nextId = 0;
    // The revision keeps growing across a clear while ids restart at 0, so a reader comparing
    // revisions still notices the change.
    ++m_revision;
}

int MarkerMap::seed(const std::vector<MarkerPoint>& known)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markers.clear();
    m_frameMarkers.clear();
    m_nextId = 0;
    for (const MarkerPoint& k : known) {
        const DIZ::Vector3 p = k.position();
        if (!finite(p))
            continue;
        Marker m;
        // The id is drawn after the finite check, so skipped points leave no gap: with the second
        // of three points invalid, the other two get ids 0 and 1.
        m.id = m_nextId++;
        m.fixed = true;
        m.basePosition = p;
        m.baseNormal = finite(k.normal()) ? unitOrZero(k.normal()) : DIZ::Vector3();
        m.baseDiameter = 0.0;
        m.baseWeight = 0;
        m.seedAttribute0 = k.attribute0;
        m.seedAttribute1 = k.attribute1;
        recompute(m);
        m_markers.emplace(m.id, std::move(m));
    }
    ++m_revision;
    return int(m_markers.size());
}

// Rebuilds the derived fields from the base and the stored observations, so it must run after
// either changes. Summing afresh, rather than subtracting, keeps rounding errors from building up
// when frames are removed.
void MarkerMap::recompute(Marker& m)
{
    if (m.fixed) {
        m.position = m.basePosition;
        m.normal = m.baseNormal;
        m.diameter = m.baseDiameter;
        m.count = int(m.observations.size());
        return;
    }
    // The base counts as baseWeight observations. With a base at x = 10 of weight 3 and one
    // observation at x = 14, the result is (30 + 14) / 4 = 11 and the count 4.
    const double w = m.baseWeight;
    DIZ::Vector3 p = m.basePosition * w;
    DIZ::Vector3 n = m.baseNormal * w;
    double d = m.baseDiameter * w;
    for (const Observation& o : m.observations) {
        p += o.position;
        n += o.normal;
        d += o.diameter;
    }
    const double total = w + double(m.observations.size());
    m.count = m.baseWeight + int(m.observations.size());
    if (total > 0.0) {
        m.position = p / total;
        m.diameter = d / total;
    } else {
        m.position = {};
        m.diameter = 0.0;
    }
    // Normalising the sum gives the mean direction without dividing by total first. Opposite
    // normals that cancel out give a zero normal.
    m.normal = unitOrZero(n);
}

bool MarkerMap::isFused(const Marker& m) const
{
    // Evaluated on each query instead of being stored, so a changed minimum needs no pass over the
    // markers.
    return m.fixed || m.count >= m_settings.minObservations;
}

// Works in stages: check the input, convert to world coordinates, settle the associations, then
// store. The refusals come before the first change to the map, and distances are measured against
// positions from before this frame's observations are averaged in.
std::vector<int> MarkerMap::addFrame(int frameId, const DIZ::Matrix4x4& pose, const std::vector<MarkerPoint>& markers,
                                     const std::vector<int>& matchedIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_frameMarkers.count(frameId)) {
        NL_WARN << "marker map: frame " << frameId << " was already added";
        return {};
    }
    if (!matchedIds.empty() && matchedIds.size() != markers.size()) {
        NL_WARN << "marker map: " << matchedIds.size() << " ids given for " << markers.size() << " markers";
        return {};
    }
    // A rigid pose keeps lengths, so diameters stay valid in world space and normals can be moved
    // like ordinary vectors.
    if (!pose.IsAffine() || !pose.IsRigid(1e-4)) {
        NL_WARN << "marker map: frame " << frameId << " has no rigid pose";
        return {};
    }

    std::vector<int> result(markers.size(), -1);
    std::vector<Observation> obs(markers.size());
    std::vector<bool> valid(markers.size(), false);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MarkerPoint& mp = markers[i];
        if (!finite(mp.position()))
            continue;
        obs[i].frameId = frameId;
        obs[i].position = pose.TransformPoint(mp.position());
        obs[i].normal = finite(mp.normal()) ? unitOrZero(pose.TransformVector(mp.normal())) : DIZ::Vector3();
        // A missing or unusable diameter becomes 0, which leaves mergeRadius alone to decide the
        // search distance below.
        obs[i].diameter = std::isfinite(mp.attribute0) && mp.attribute0 > 0.0f ? double(mp.attribute0) : 0.0;
        valid[i] = true;
    }

    std::set<int> taken;
    // Named associations first.
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // Ids at or above m_nextId were never handed out. They are ignored here, and the detection
        // goes on to the distance search as if it had no id.
        if (!valid[i] || matchedIds.empty() || matchedIds[i] < 0 || matchedIds[i] >= m_nextId)
            continue;
        if (taken.count(matchedIds[i])) {
            valid[i] = false;  // a second frame marker named for the same map marker
            continue;
        }
        taken.insert(matchedIds[i]);
        result[i] = matchedIds[i];
        if (!m_markers.count(result[i])) {
            // Left with its frames; it comes back under its id.
            Marker m;
            m.id = result[i];
            m_markers.emplace(m.id, std::move(m));
        }
    }
    // Then the nearest free marker within the merge radius, closest pairs
    // first. Two markers never lie closer than a marker's diameter (they
    // would overlap): an observation that near a marker is that marker,
    // however tight the merge radius.
    std::vector<std::tuple<double, std::size_t, int>> pairs;
    std::vector<bool> nearSome(markers.size(), false);
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!valid[i] || result[i] >= 0)
            continue;
        // With mergeRadius 3 and an observed diameter of 6 the radius is 6, so a marker 5 mm away
        // matches (25 <= 36).
        const double radius = std::max(m_settings.mergeRadius, obs[i].diameter);
        const double r2 = radius * radius;
        for (const auto& [id, m] : m_markers) {
            const double d2 = (m.position - obs[i].position).LengthSquared();
            if (d2 <= r2) {
                pairs.emplace_back(d2, i, id);
                nearSome[i] = true;
            }
        }
    }
    // Tuples order by squared distance, then detection index, then marker id, so equal distances
    // are still resolved the same way each time.
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [d2, i, id] : pairs) {
        (void)d2;
        // If detections A and B lie 1 mm and 2 mm from marker 7, A takes it. B stays at -1 unless
        // another free marker is in range, and nearSome then keeps it from starting a candidate.
        if (result[i] >= 0 || taken.count(id))
            continue;
        taken.insert(id);
        result[i] = id;
    }
    // Store; unassigned markers near a taken marker are duplicates, the rest
    // start candidates.
    std::vector<int>& frameList = m_frameMarkers[frameId];
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!valid[i])
            continue;
        if (result[i] < 0) {
            if (nearSome[i])
                continue;
            Marker m;
            m.id = m_nextId++;
            result[i] = m.id;
            m_markers.emplace(m.id, std::move(m));
        }
        Marker& m = m_markers.at(result[i]);
        m.observations.push_back(obs[i]);
        recompute(m);
        frameList.push_back(m.id);
    }
    ++m_revision;
    return result;
}

int MarkerMap::removeFrame(int frameId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_frameMarkers.find(frameId);
    if (it == m_frameMarkers.end())
        return 0;
    int removed = 0;
    // m_nextId is left alone, so the id of an erased marker is not given to another one and can be
    // named again in matchedIds.
    for (int id : it->second) {
        auto mit = m_markers.find(id);
        if (mit == m_markers.end())
            continue;
        Marker& m = mit->second;
        const auto before = m.observations.size();
        m.observations.erase(std::remove_if(m.observations.begin(), m.observations.end(),
                                            [frameId](const Observation& o) { return o.frameId == frameId; }),
                             m.observations.end());
        removed += int(before - m.observations.size());
        // Seeded markers and those with an imported base survive without observations; recompute
        // then returns them to their base values.
        if (!m.fixed && m.baseWeight == 0 && m.observations.empty())
            m_markers.erase(mit);
        else
            recompute(m);
    }
    m_frameMarkers.erase(it);
    ++m_revision;
    return removed;
}

bool MarkerMap::hasFrame(int frameId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frameMarkers.count(frameId) != 0;
}

std::vector<int> MarkerMap::frameIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> out;
    out.reserve(m_frameMarkers.size());
    for (const auto& kv : m_frameMarkers)
        out.push_back(kv.first);
    return out;
}

// Expects the caller to hold m_mutex, since it reads the marker and, through isFused, the
// settings.
MarkerMap::Entry MarkerMap::entryOf(const Marker& m) const
{
    Entry e;
    e.id = m.id;
    e.position = m.position;
    e.normal = m.normal;
    e.diameter = m.diameter;
    e.observations = m.count;
    e.fixed = m.fixed;
    e.fused = isFused(m);
    e.attribute0 = m.fixed ? m.seedAttribute0 : float(m.diameter);
    e.attribute1 = m.fixed ? m.seedAttribute1 : float(m.count);
    return e;
}

std::vector<MarkerMap::Entry> MarkerMap::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Entry> out;
    out.reserve(m_markers.size());
    for (const auto& kv : m_markers)
        out.push_back(entryOf(kv.second));
    return out;
}

std::vector<MarkerPoint> MarkerMap::collect(bool fused) const
{
    // One lock spans the whole pass, so the returned points belong to a single state of the map.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<MarkerPoint> out;
    for (const auto& kv : m_markers) {
        if (isFused(kv.second) != fused)
            continue;
        const Entry e = entryOf(kv.second);
        MarkerPoint p;
        p.x = float(e.position.x);
        p.y = float(e.position.y);
        p.z = float(e.position.z);
        p.nx = float(e.normal.x);
        p.ny = float(e.normal.y);
        p.nz = float(e.normal.z);
        p.attribute0 = e.attribute0;
        p.attribute1 = e.attribute1;
        out.push_back(p);
    }
    return out;
}

std::vector<MarkerPoint> MarkerMap::getAllFusedMarkers() const
{
    return collect(true);
}

std::vector<MarkerPoint> MarkerMap::getFilterMarkers() const
{
    return collect(false);
}

int MarkerMap::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_markers.size());
}

int MarkerMap::fusedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& kv : m_markers)
        n += isFused(kv.second) ? 1 : 0;
    return n;
}

std::uint64_t MarkerMap::revision() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_revision;
}

} // namespace SLAM
} // namespace AS
