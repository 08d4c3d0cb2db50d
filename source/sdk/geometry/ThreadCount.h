#pragma once

// Process-wide number of threads the library's algorithms use.
// 0 (the initial setting) means the library's default: the number of
// CPUs the process may run on. Thread-safe.
namespace DIZ {

// The CPUs the calling process may run on (its CPU affinity), at least 1.
int GetAvailableCpuCount();

// The setting as last given (0 = default), so that a caller can restore it.
int GetThreadCount();
// Negative values count as 0.
void SetThreadCount(int count);
// The number actually used: the setting, or the available CPUs for 0
// (at least 1).
int GetEffectiveThreadCount();
// Applies the effective count to OpenMP on the calling thread, for
// algorithms that run OpenMP code (Open3D's) on it. No effect without
// OpenMP.
void ApplyThreadCountToOpenMP();

} // namespace DIZ
