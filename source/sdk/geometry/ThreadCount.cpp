#include "ThreadCount.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <sched.h>

#ifdef DIZ_HAVE_OPENMP
#include <omp.h>
#endif

namespace DIZ {

namespace {

std::atomic<int> g_threadCount{0};

} // namespace

int GetAvailableCpuCount()
{
    // The CPUs this process may run on: fewer than the machine has under a
    // CPU affinity (taskset, a container's CPU set), where a thread for each
    // of the machine's CPUs only waits for its turn.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int GetThreadCount()
{
    return g_threadCount.load();
}

void SetThreadCount(int count)
{
    g_threadCount.store(std::max(count, 0));
}

int GetEffectiveThreadCount()
{
    const int count = g_threadCount.load();
    if (count > 0) {
        return count;
    }
    return GetAvailableCpuCount();
}

void ApplyThreadCountToOpenMP()
{
#ifdef DIZ_HAVE_OPENMP
    omp_set_num_threads(GetEffectiveThreadCount());
#endif
}

} // namespace DIZ
