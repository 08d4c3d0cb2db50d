#pragma once

// The steps of the gyro calibration, apart from the dialog.
namespace gyrorules {

enum class Step {
    VerticalReady,      // waiting for the user to start the vertical phase
    VerticalRunning,    // plane 2 calibrating
    HorizontalReady,
    HorizontalRunning,  // plane 0 calibrating
    Finished,
    Failed,
    Unavailable,        // no scanner with a gyro, or no device access
};

// The plane a running or ready step calibrates: 2 vertical, 0 horizontal,
// -1 for the other steps.
int planeOf(Step step);
// The step after the start button in a ready step (itself otherwise).
Step started(Step step);
// The step after the running plane reported done (itself otherwise).
Step planeDone(Step step);
// Whether the start button is offered.
bool canStart(Step step);
bool isRunning(Step step);

} // namespace gyrorules
