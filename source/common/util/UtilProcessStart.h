#pragma once

// What every program of the project does first, before anything else runs.

#include <string>

namespace util {

// Makes the OpenMP worker threads of this process sleep, not spin, while
// they wait for work. Spinning threads hold their cores: on a machine with
// other load, a parallel loop (Poisson meshing, TSDF integration) then runs
// many times slower than with sleeping threads.
//
// The OpenMP runtime reads OMP_WAIT_POLICY once, when it is loaded, which
// happens before main for a program that links it. So when the variable is
// unset (or empty), this sets it to PASSIVE and starts the program again
// through /proc/self/exe with the same arguments; the new image's runtime
// then reads PASSIVE. A policy the user set is kept as it is. The restart
// happens at most once (a marker in the environment, removed again in the
// restarted process, stops a second one). When the restart cannot be done
// the program carries on as it was, after a console line.
//
// Call it as the first statement of main, with main's own argc and argv
// (argv[argc] must be null).
void restartWithPassiveOpenMpWait(int argc, char** argv);

// Folder of the running program (from /proc/self/exe), where the files the
// program ships with lie; empty when unknown.
std::string programFolder();

} // namespace util
