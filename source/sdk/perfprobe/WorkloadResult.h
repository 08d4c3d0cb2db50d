#pragma once

#include <QString>

#include <functional>

namespace perfprobe {

// True when the run should end early; asked between short steps.
using StopCheck = std::function<bool()>;

// The outcome of one timed workload.
struct WorkloadResult
{
    enum class Status {
        Done,    // seconds holds the measured time
        TooSlow, // the time passed the give-up limit before the work was done
        Stopped, // the stop check asked to end early
        Failed,  // error says why
    };
    Status status = Status::Failed;
    double seconds = 0.0;
    QString error;

    static WorkloadResult done(double seconds) { return {Status::Done, seconds, QString()}; }
    static WorkloadResult tooSlow(double seconds) { return {Status::TooSlow, seconds, QString()}; }
    static WorkloadResult stopped() { return {Status::Stopped, 0.0, QString()}; }
    static WorkloadResult failed(const QString& error) { return {Status::Failed, 0.0, error}; }
};

} // namespace perfprobe
