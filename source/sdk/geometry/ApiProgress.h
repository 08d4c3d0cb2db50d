#pragma once

#include <cstddef>

// Process-wide progress of the library step that is running, as a fraction
// 0 to 1. The program enables it once and resets it before each step; the
// library's algorithms report through SetApiProgress while they run. All
// functions are thread-safe (atomics). Steps that run at the same time
// share the one value.
namespace DIZ {

void EnableApiProgress();
bool IsApiProgressEnabled();
// Back to 0.
void ResetApiProgress();
// The running step's fraction 0 to 1 (0 while not enabled).
double GetApiProgress();

// For the algorithms: sets the fraction (clamped to [0, 1]; NaN ignored).
// Nothing happens while progress is not enabled.
void SetApiProgress(double fraction);
// done of total units (total 0 counts as finished).
void SetApiProgress(std::size_t done, std::size_t total);

} // namespace DIZ
