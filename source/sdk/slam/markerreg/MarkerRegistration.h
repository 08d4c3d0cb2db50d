#pragma once

#include "MarkerMap.h"
#include "MarkerRegResult.h"

#include "MarkerPoint.h"
#include "Matrix4x4.h"

#include <cstdint>
#include <vector>

namespace AS {
namespace SLAM {

// Registration of one frame by its markers: finds which map marker each frame
// marker is and the rigid pose (no scale) that carries the frame's markers
// onto them. The frame's markers and the pose share one sensor frame; the
// caller brings the detector's markers into the frame its poses use
// (MarkerPoint::transform) before calling.
//
// 1. With a predicted pose: each frame marker, moved by the prediction, takes
//    the nearest free map marker within predictionRadius (closest pairs
//    first, one to one); with at least minMatches pairs the pose is fitted
//    and the pairs re-made with inlierTolerance, three rounds. Accepted when
//    at least minMatches markers match, they are not collinear and they are
//    at least half of the frame's markers; a match of fewer than half is
//    kept only when the pose-free search (2) finds no pose with more
//    inliers (insurance against a wrong prediction that happens to hit a
//    few markers).
// 2. Otherwise pose-free: the distances between frame markers are compared
//    with those between map markers (distanceTolerance). For frame triangles
//    (all of them when there are at most maxTriples, else maxTriples drawn
//    with a fixed seed) with sides of at least minTriangleSide and a height
//    of at least minSpread, every map triangle with the same three side
//    lengths gives a pose (Kabsch/Umeyama without scale); the pose's inliers
//    are the frame markers that land within inlierTolerance of a map marker
//    with a normal within maxNormalAngle (markers without a normal skip that
//    test). The best pose (most inliers, then smallest error) is refined on
//    its inliers (three rounds). The search stops early once a pose explains
//    at least half of the frame's markers (and at least minMatches + 1).
// 3. Checks: fewer than minMatches inliers -> TooFewMarkers; matched map
//    markers whose spread across their main line (RMS distance from it) is
//    below minSpread -> Ambiguous; another pose that moves some frame marker
//    by more than 2 * inlierTolerance from where the best one puts it and has
//    as many inliers -> Ambiguous.
//
// Stateless apart from its settings; registerFrame may run on several threads
// at once.
class MarkerRegistration
{
public:
    struct Settings
    {
        // Search radius (mm) around a marker moved by the predicted pose.
        double predictionRadius = 10.0;
        // Tolerance (mm) when comparing distances between markers.
        double distanceTolerance = 1.0;
        // Largest distance (mm) of a matched marker from its map marker
        // under the fitted pose.
        double inlierTolerance = 1.0;
        // Largest angle (degrees) between a frame marker's normal, turned by
        // the pose, and its map marker's normal.
        double maxNormalAngle = 60.0;
        // Fewest matched markers for a pose (at least 3).
        int minMatches = 3;
        // Smallest side (mm) of a frame triangle used as a hypothesis.
        double minTriangleSide = 5.0;
        // Smallest RMS distance (mm) of the matched markers from their main
        // line; below it they count as collinear.
        double minSpread = 2.0;
        // Frame triangles tried by the pose-free search.
        int maxTriples = 200;
        std::uint64_t seed = 1;
    };

    MarkerRegistration();
    explicit MarkerRegistration(const Settings& settings);

    const Settings& settings() const { return m_settings; }
    // Values are clamped to sane ranges (minMatches >= 3, tolerances >= 0,
    // maxTriples >= 1).
    void setSettings(const Settings& settings);

    // Registers frameMarkers (sensor coordinates) against the map. prediction
    // (sensor-to-world), when given, is tried first. Non-finite markers are
    // ignored (matched id -1).
    MarkerRegResult registerFrame(const MarkerMap& map, const std::vector<MarkerPoint>& frameMarkers,
                                  const DIZ::Matrix4x4* prediction = nullptr) const;
    // The same against a list of map markers (MarkerMap::entries()).
    MarkerRegResult registerFrame(const std::vector<MarkerMap::Entry>& map,
                                  const std::vector<MarkerPoint>& frameMarkers,
                                  const DIZ::Matrix4x4* prediction = nullptr) const;

private:
    Settings m_settings;
};

} // namespace SLAM
} // namespace AS
