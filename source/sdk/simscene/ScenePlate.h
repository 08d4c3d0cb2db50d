#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <deque>
#include <mutex>

namespace sim {

// The plate the scene stands on, as a simulated turntable in the same
// process turns it. The turntable simulation tells where its plate is going
// (a step turn over its duration, turning without end at a speed, a jump to
// an angle); the scanner simulation asks the plate's angle at the moment of
// each frame and renders the scene turned by it about the plate's axis (the
// scene's vertical axis). While no simulated turntable holds the plate the
// scene stands still (angleAt gives false).
//
// Angles in degrees, counter-clockwise seen from above (about +z). One plate
// for the whole process; header only, so that the Bluetooth simulation can
// use it without linking the renderer.
class ScenePlate
{
public:
    using Clock = std::chrono::steady_clock;

    // A turntable takes the plate, at rest at `degrees`; a later holder takes
    // it over.
    static void hold(const void* owner, double degrees, Clock::time_point at = Clock::now())
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.owner = owner;
        s.motions.clear();
        s.restAt(degrees, at);
    }
    // The holder lets the plate go (the scene stands still at angle 0 again).
    static void release(const void* owner)
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner == owner) {
            s.owner = nullptr;
            s.motions.assign(1, State::Motion());
        }
    }
    // A step turn by `degrees` from where the plate is at `start`, at an even
    // speed over `duration` (at once when it is zero).
    static void turnBy(const void* owner, double degrees, Clock::time_point start, Clock::duration duration)
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner != owner) {
            return;
        }
        const double from = s.angleLocked(start);
        const double seconds = std::chrono::duration<double>(duration).count();
        if (seconds <= 0.0) {
            s.restAt(from + degrees, start);
            return;
        }
        State::Motion m;
        m.angle = from;
        m.since = start;
        m.rate = degrees / seconds;
        m.until = start + std::chrono::duration_cast<Clock::duration>(duration);
        s.start(m);
    }
    // Turning without end from `start` at degreesPerSecond (its sign the
    // direction); 0 stops the plate where it is at `start`.
    static void turnAt(const void* owner, double degreesPerSecond, Clock::time_point start)
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner != owner) {
            return;
        }
        State::Motion m;
        m.angle = s.angleLocked(start);
        m.since = start;
        m.until = start;
        m.rate = degreesPerSecond;
        m.endless = degreesPerSecond != 0.0;
        s.start(m);
    }
    // The plate put to an angle at once (a return to zero).
    static void setAngle(const void* owner, double degrees, Clock::time_point at)
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner == owner) {
            s.restAt(degrees, at);
        }
    }
    // The plate's angle at t; false while no turntable holds it.
    static bool angleAt(Clock::time_point t, double& degrees)
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.owner) {
            return false;
        }
        degrees = s.angleLocked(t);
        return true;
    }

private:
    struct State
    {
        // From `since` the plate turns from `angle` at `rate` degrees a
        // second, until `until` or without end.
        struct Motion
        {
            double angle = 0.0;
            double rate = 0.0;
            bool endless = false;
            Clock::time_point since{};
            Clock::time_point until{};

            double at(Clock::time_point t) const
            {
                if (t <= since || rate == 0.0) {
                    return angle;
                }
                const Clock::time_point end = endless ? t : std::min(t, until);
                return std::fmod(angle + rate * std::chrono::duration<double>(end - since).count(), 360.0);
            }
        };
        // The latest motions, in the order of their start: a frame of a
        // moment just before the latest command still sees the plate where
        // it was then.
        static constexpr std::size_t kKept = 16;

        std::mutex mutex;
        const void* owner = nullptr;
        std::deque<Motion> motions{Motion()};

        void start(const Motion& m)
        {
            while (!motions.empty() && motions.back().since > m.since) {
                motions.pop_back();
            }
            motions.push_back(m);
            while (motions.size() > kKept) {
                motions.pop_front();
            }
        }
        void restAt(double degrees, Clock::time_point at)
        {
            Motion m;
            m.angle = std::fmod(degrees, 360.0);
            m.since = at;
            m.until = at;
            start(m);
        }
        double angleLocked(Clock::time_point t) const
        {
            for (auto it = motions.rbegin(); it != motions.rend(); ++it) {
                if (it->since <= t) {
                    return it->at(t);
                }
            }
            return motions.front().angle;
        }
    };
    // Never destroyed: the simulated devices' threads ask for the angle until
    // the camera library joins them, which happens while static objects are
    // destroyed, possibly after this one would have been.
    static State& state()
    {
        static State* const s = new State;
        return *s;
    }
};

} // namespace sim
