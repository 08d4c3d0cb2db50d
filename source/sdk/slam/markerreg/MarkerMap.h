#pragma once

#include "MarkerPoint.h"

#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace AS {
namespace SLAM {

// The global marker map of a scan: every retro-reflective marker seen so far,
// in world coordinates (millimetres), built from the markers of registered
// frames. Thread-safe: every operation takes the map's own lock, and readers
// get copies.
//
// Markers:
//   - Each marker has an id that never changes and is never reused within a
//     map (until clear, seed or import, which renumber from 0).
//   - A marker's position is the mean of its observations (the frame's
//     marker moved by the frame's pose), its normal the renormalised mean of
//     the observed normals (a zero sum stays zero), its diameter the mean of
//     the observed attribute0 values. Each frame's observations are kept, so
//     removing a frame recomputes the means from the rest in the order they
//     were added: the map is then exactly as if the frame had never been
//     added (given the same associations).
//   - Fused markers have at least minObservations observations; the others
//     are candidates ("filtered markers": seen, not yet confirmed).
//   - Seeded markers (known markers of a marker framework or landmark list)
//     are fixed: always fused, never moved by observations and never removed
//     by frame removal; observations still count in their observation
//     number.
//   - Imported markers start with the imported position, normal, diameter
//     and observation count as a base weight that later observations average
//     in with; frame removal never removes the base.
//
// Association (addFrame): a frame marker joins the map marker named by the
// caller (matchedIds, from MarkerRegistration, or the ids a frame had when
// it is added again after its removal: a named id no longer in the map, but
// handed out before, comes back as a marker of that id), else the nearest map marker
// within mergeRadius, or within the marker's observed diameter when that is
// larger (two markers never lie closer than a diameter: they would overlap);
// otherwise it starts a new candidate. A map marker takes
// at most one observation per frame; a frame marker whose map marker is
// already taken by a nearer marker of the same frame is skipped (a duplicate
// detection), not turned into a new marker.
//
// The output records (getAllFusedMarkers, getFilterMarkers) are MarkerPoint:
// position and normal in world coordinates, attribute0 the mean observed
// diameter (0 when no observation carried one), attribute1 the observation
// count. Seeded markers carry the attributes they were seeded with.
//
// Marker file (exportFile / importFile), the fused markers only, ASCII PLY
// with '\n' line ends ('\r\n' accepted on reading), numbers in the C locale:
//     ply
//     format ascii 1.0
//     comment naloscan markers <version>            (version 1)
//     element vertex <count>
//     property float x
//     property float y
//     property float z
//     property float nx
//     property float ny
//     property float nz
//     property float diameter
//     property int observations
//     end_header
//     <count> lines "x y z nx ny nz diameter observations"
// Reading refuses another header (line by line), an unknown version, a count
// the file cannot hold (each line needs at least 16 bytes), a line without
// exactly eight numbers, non-finite values, a normal that is neither zero
// nor of unit length (within 1e-3), a negative diameter, an observation
// count below 1, missing lines and anything but blank lines after the last
// one. A refused file leaves the map unchanged.
class MarkerMap
{
public:
    struct Settings
    {
        // Distance (mm) within which an unassigned observation joins an
        // existing marker.
        double mergeRadius = 3.0;
        // Observations a marker needs to count as fused (at least 1).
        int minObservations = 2;
    };

    // One marker as the map holds it (a copy).
    struct Entry
    {
        int id = -1;
        DIZ::Vector3 position;
        DIZ::Vector3 normal;
        double diameter = 0.0;
        int observations = 0;
        bool fixed = false;  // seeded
        bool fused = false;
        float attribute0 = 0.0f;  // as output in MarkerPoint
        float attribute1 = 0.0f;
    };

    static constexpr int kFileVersion = 1;

    MarkerMap();
    explicit MarkerMap(const Settings& settings);

    MarkerMap(const MarkerMap&) = delete;
    MarkerMap& operator=(const MarkerMap&) = delete;

    Settings settings() const;
    // Values are clamped (mergeRadius >= 0, minObservations >= 1); the fused
    // state follows the new minimum at once.
    void setSettings(const Settings& settings);

    // Empties the map.
    void clear();
    // Replaces the map by the known markers (fixed, fused, ids 0, 1, ... in
    // the given order). Markers with a non-finite position are left out.
    // Returns the number of markers taken.
    int seed(const std::vector<MarkerPoint>& known);

    // Adds the markers of a registered frame: markers in sensor coordinates,
    // pose sensor-to-world (rigid). matchedIds, when not empty, has one entry
    // per marker: the map id it belongs to, or -1 (find by merge radius).
    // Returns, per marker, the map id it went to, or -1 when it was skipped
    // (non-finite, or a duplicate within the frame). Refused (empty result,
    // map unchanged) when frameId is already in the map, the pose is not
    // rigid, or matchedIds has a wrong size.
    std::vector<int> addFrame(int frameId, const DIZ::Matrix4x4& pose, const std::vector<MarkerPoint>& markers,
                              const std::vector<int>& matchedIds = {});
    // Removes every observation of the frame; markers left without
    // observations (and not seeded or imported) disappear. Returns the
    // number of observations removed (0 for an unknown frame).
    int removeFrame(int frameId);
    bool hasFrame(int frameId) const;
    std::vector<int> frameIds() const;

    // All markers (fused and candidates), in id order.
    std::vector<Entry> entries() const;
    std::vector<MarkerPoint> getAllFusedMarkers() const;
    std::vector<MarkerPoint> getFilterMarkers() const;
    int size() const;
    int fusedCount() const;
    // Grows with every change of the map.
    std::uint64_t revision() const;

    // The marker file of the fused markers (format above).
    std::string toText() const;
    // Replaces the map by the file's markers (not fixed, base weight = their
    // observation count, ids 0, 1, ... in file order). False (map unchanged,
    // reason in error) for a refused file.
    bool fromText(const std::string& text, std::string* error = nullptr);
    bool exportFile(const std::string& path, std::string* error = nullptr) const;
    bool importFile(const std::string& path, std::string* error = nullptr);

private:
    struct Observation
    {
        int frameId = -1;
        DIZ::Vector3 position;
        DIZ::Vector3 normal;
        double diameter = 0.0;
    };
    struct Marker
    {
        int id = -1;
        bool fixed = false;
        // Base (seeded or imported) part and its weight.
        DIZ::Vector3 basePosition;
        DIZ::Vector3 baseNormal;
        double baseDiameter = 0.0;
        int baseWeight = 0;
        float seedAttribute0 = 0.0f;
        float seedAttribute1 = 0.0f;
        std::vector<Observation> observations;
        // Derived.
        DIZ::Vector3 position;
        DIZ::Vector3 normal;
        double diameter = 0.0;
        int count = 0;
    };

    static void recompute(Marker& m);
    Entry entryOf(const Marker& m) const;
    std::vector<MarkerPoint> collect(bool fused) const;
    bool isFused(const Marker& m) const;

    mutable std::mutex m_mutex;
    Settings m_settings;
    std::map<int, Marker> m_markers;               // by id
    std::map<int, std::vector<int>> m_frameMarkers;  // frame id -> marker ids
    int m_nextId = 0;
    std::uint64_t m_revision = 0;
};

} // namespace SLAM
} // namespace AS
