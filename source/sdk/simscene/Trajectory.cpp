/*
 * Computes the camera pose for a given time from closed formulas: a position on a swinging orbit,
 * a rotation that looks at the target, and a small shake made of sines. The random frequencies and
 * phases are drawn once in the constructor; evaluation changes no state, so times can be asked for
 * in any order.
 */
#include "Trajectory.h"

#include "SimRandom.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

} // namespace

Trajectory::Trajectory() : Trajectory(Orbit()) {}

Trajectory::Trajectory(const Orbit& orbit) : m_orbit(orbit)
{
    rnd::Sequence rng(orbit.seed);
    // The order of the draws fixes the path of a seed; reordering them changes the paths that
    // existing seeds give.
    for (Wave& w : m_waves) {
        for (int k = 0; k < 3; ++k) {
            w.frequency[k] = rng.uniform(0.4, 2.5);
            w.phase[k] = rng.uniform(0.0, 2.0 * kPi);
        }
    }
}

double Trajectory::tremor(const Wave& w, double t) const
{
    // Weights 1, 1/2, 1/4, normalised to a peak of at most 1.
    double v = 0.0;
    double weight = 1.0;
    for (int k = 0; k < 3; ++k) {
        v += weight * std::sin(2.0 * kPi * w.frequency[k] * t + w.phase[k]);
        weight *= 0.5;
    }
    return v / 1.75;
}

DIZ::Vector3 Trajectory::positionAt(double t) const
{
    const Orbit& o = m_orbit;
    const double az = (o.startAngle + o.angularSpeed * t) * kDeg;
    // A period of 0 or less stops the swing, as sin(0) = 0. The defaults swing between 23 and 47
    // degrees.
    const double el =
        (o.elevation + o.elevationAmplitude * std::sin(o.elevationPeriod > 0.0 ? 2.0 * kPi * t / o.elevationPeriod : 0.0)) *
        kDeg;
    // The offset of 1 radian starts the swing part-way: by default the distance at t = 0 is 420 +
    // 40 * sin(1), about 453.7 mm.
    const double dist =
        o.distance +
        o.distanceAmplitude * std::sin(o.distancePeriod > 0.0 ? 2.0 * kPi * t / o.distancePeriod + 1.0 : 0.0);
    const DIZ::Vector3 dir(std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el));
    const DIZ::Vector3 jitter(tremor(m_waves[0], t), tremor(m_waves[1], t), tremor(m_waves[2], t));
    return o.target + dir * dist + jitter * o.jitterPosition;
}

DIZ::Matrix4x4 Trajectory::poseAt(double t) const
{
    const DIZ::Vector3 pos = positionAt(t);
    DIZ::Vector3 z = m_orbit.target - pos;
    // With the camera exactly on the target there is no view direction, so it looks straight down.
    if (z.Normalize() == 0.0) {
        z = DIZ::Vector3(0.0, 0.0, -1.0);
    }
    DIZ::Vector3 x = z.Cross(DIZ::Vector3(0.0, 0.0, 1.0));
    // A vertical view is parallel to the up axis and the cross product vanishes, so a fixed right
    // axis steps in.
    if (x.Normalize() < 1e-9) {
        x = DIZ::Vector3(1.0, 0.0, 0.0);
    }
    const DIZ::Vector3 y = z.Cross(x);
    DIZ::Matrix4x4 look;
    for (int r = 0; r < 3; ++r) {
        look(r, 0) = x[r];
        look(r, 1) = y[r];
        look(r, 2) = z[r];
    }
    const double a = m_orbit.jitterRotation * kDeg;
    const DIZ::Matrix4x4 shake = DIZ::Matrix4x4::Rotation({1, 0, 0}, a * tremor(m_waves[3], t)) *
                                 DIZ::Matrix4x4::Rotation({0, 1, 0}, a * tremor(m_waves[4], t)) *
                                 DIZ::Matrix4x4::Rotation({0, 0, 1}, a * tremor(m_waves[5], t));
    // Multiplying on the right shakes about the camera's own axes; setting the translation
    // afterwards keeps the camera centre where positionAt puts it.
    DIZ::Matrix4x4 pose = look * shake;
    pose.SetTranslation(pos);
    return pose;
}

std::vector<DIZ::Matrix4x4> Trajectory::poses(int count, double frameRate) const
{
    std::vector<DIZ::Matrix4x4> out;
    if (count <= 0 || !(frameRate > 0.0)) {
        return out;
    }
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        out.push_back(poseAt(i / frameRate));
    }
    return out;
}

} // namespace sim
