#include "ThreadCount.h"

#include <algorithm>
#include <atomic>
#include <thread>

#ifdef DIZ_HAVE_OPENMP
#include <omp.h>
#endif

namespace DIZ {

namespace {

std::atomic<int> g_threadCount{0};

} // namespace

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
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void ApplyThreadCountToOpenMP()
{
#ifdef DIZ_HAVE_OPENMP
    omp_set_num_threads(GetEffectiveThreadCount());
#endif
}

} // namespace DIZ
