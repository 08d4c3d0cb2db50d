#pragma once

#include "Matrix4x4.h"
#include "Vector3.h"

#include <cstdint>
#include <vector>

namespace sim {

// A hand-held path around an object: the scanner circles a target point at
// a distance and elevation that drift slowly, always looking at the target,
// with a small smooth tremor of position and orientation. Scene z is up.
// The path is smooth (every derivative continuous) and the same for the same
// parameters.
class Trajectory
{
public:
    struct Orbit
    {
        DIZ::Vector3 target{0.0, 0.0, 60.0};
        // Distance to the target (mm) and its slow swing.
        double distance = 420.0;
        double distanceAmplitude = 40.0;
        double distancePeriod = 7.0;  // seconds
        // Elevation above the horizontal plane through the target
        // (degrees) and its slow swing; keep it well below 90.
        double elevation = 35.0;
        double elevationAmplitude = 12.0;
        double elevationPeriod = 11.0;
        // Azimuth at time 0 and turning speed (degrees, degrees per second).
        double startAngle = 0.0;
        double angularSpeed = 30.0;
        // Tremor: amplitude of the position (mm) and of the orientation
        // (degrees), from a few sines of 0.4 to 2.5 Hz.
        double jitterPosition = 0.8;
        double jitterRotation = 0.3;
        std::uint64_t seed = 3;
    };

    Trajectory();
    explicit Trajectory(const Orbit& orbit);

    const Orbit& orbit() const { return m_orbit; }

    // Pose of the depth camera at time t (seconds): camera-to-scene, camera
    // axes x right, y down, z along the view.
    DIZ::Matrix4x4 poseAt(double t) const;
    // Camera centre at time t.
    DIZ::Vector3 positionAt(double t) const;
    // Poses at i / frameRate for i = 0 .. count - 1.
    std::vector<DIZ::Matrix4x4> poses(int count, double frameRate) const;

private:
    struct Wave
    {
        double frequency[3];
        double phase[3];
    };
    double tremor(const Wave& w, double t) const;

    Orbit m_orbit;
    Wave m_waves[6];  // position x, y, z; rotation about x, y, z
};

} // namespace sim
