/*
 * Two atomics hold one progress value for the whole process: a flag that gates both reading and
 * writing, and the fraction, which both setters end up storing.
 */
#include "ApiProgress.h"

#include <atomic>
#include <cmath>

namespace DIZ {

namespace {

std::atomic<bool> g_enabled{false};
std::atomic<double> g_fraction{0.0};

} // namespace

void EnableApiProgress()
{
    g_enabled.store(true);
}

bool IsApiProgressEnabled()
{
    return g_enabled.load();
}

void ResetApiProgress()
{
    g_fraction.store(0.0);
}

double GetApiProgress()
{
    return g_enabled.load() ? g_fraction.load() : 0.0;
}

void SetApiProgress(double fraction)
{
    // NaN has to be caught here, as it fails both comparisons of the clamp below and would be
    // stored unchanged.
    if (!g_enabled.load(std::memory_order_relaxed) || std::isnan(fraction)) {
        return;
    }
    g_fraction.store(fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction));
}

void SetApiProgress(std::size_t done, std::size_t total)
{
    SetApiProgress(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
}

} // namespace DIZ
