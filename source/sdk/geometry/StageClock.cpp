/*
 * Sums seconds by stage name in one process-wide list that add() fills and take() hands over, both
 * under the same mutex.
 */
#include "StageClock.h"

#include <mutex>

namespace DIZ {

namespace {

std::mutex& clockMutex()
{
    // Built on first use, so timing a stage during static initialisation elsewhere still works.
    static std::mutex mutex;
    return mutex;
}

std::vector<std::pair<std::string, double>>& stages()
{
    static std::vector<std::pair<std::string, double>> list;
    return list;
}

} // namespace

void StageClock::add(const std::string& stage, double seconds)
{
    std::lock_guard<std::mutex> lock(clockMutex());
    auto& list = stages();
    for (auto& entry : list) {
        if (entry.first == stage) {
            entry.second += seconds;
            return;
        }
    }
    // A bounded record: a process that never takes it keeps a few names.
    if (list.size() < 64) {
        list.emplace_back(stage, seconds);
    }
}

std::vector<std::pair<std::string, double>> StageClock::take()
{
    std::lock_guard<std::mutex> lock(clockMutex());
    std::vector<std::pair<std::string, double>> out;
    // The swap empties the record without copying entries while the lock is held.
    out.swap(stages());
    return out;
}

} // namespace DIZ
