#include "Processor.h"

#include "LogRecord.h"
#include "PointCloud.h"
#include "ThreadCount.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace nl {

namespace {

constexpr float kMatchTolerance = 1e-6f;

using Point = std::vector<float>;

Point pointAt(const DIZ::PointCloud& cloud, int i)
{
    return {(*cloud.GetCoordXList())[static_cast<std::size_t>(i)],
            (*cloud.GetCoordYList())[static_cast<std::size_t>(i)],
            (*cloud.GetCoordZList())[static_cast<std::size_t>(i)]};
}

// For each point of its input list, the index of the first base point (in
// base index order) that matches it; points without a match add nothing.
void matchPoints(const std::vector<Point>& base, const std::vector<Point>& input, std::vector<int>& matches)
{
    NL_INFO << "thread begin";
    for (const Point& point : input) {
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (pointsEqual(base[i], point, kMatchTolerance)) {
                matches.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    NL_INFO << "thread end";
}

} // namespace

bool pointsEqual(const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    }
    return true;
}

// Every structure is local to the call, so comparisons of different clouds
// may run at the same time on different threads.
void removedPointIndices(std::shared_ptr<DIZ::PointCloud> base, std::shared_ptr<DIZ::PointCloud> result,
                         std::vector<int>& indices)
{
    if (!base || !result) {
        NL_INFO << "basePc or retPc is nullptr!";
        return;
    }
    const int baseCount = base->GetPointCount();
    const int resultCount = result->GetPointCount();
    if (baseCount == 0 || resultCount == 0 || baseCount < resultCount)
        NL_INFO << "basePc or retPc is invalid!";

    // Base points in index order: the order in which a result point looks
    // for its first match.
    std::vector<Point> basePoints;
    basePoints.reserve(static_cast<std::size_t>(baseCount));
    for (int i = 0; i < baseCount; ++i)
        basePoints.push_back(pointAt(*base, i));

    // Result points dealt out round-robin over the threads; never more
    // threads than points.
    std::size_t threadCount = static_cast<std::size_t>(DIZ::GetAvailableCpuCount());
    threadCount = std::min(threadCount, static_cast<std::size_t>(resultCount));
    std::vector<std::vector<Point>> inputs(threadCount);
    std::vector<std::vector<int>> matches(threadCount);
    for (int k = 0; k < resultCount; ++k)
        inputs[static_cast<std::size_t>(k) % threadCount].push_back(pointAt(*result, k));

    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    std::size_t started = 0;
    try {
        for (; started < threadCount; ++started)
            threads.emplace_back(matchPoints, std::cref(basePoints), std::cref(inputs[started]),
                                 std::ref(matches[started]));
    } catch (const std::system_error&) {
        // No more threads to be had: the caller's thread does the rest.
        for (std::size_t j = started; j < threadCount; ++j)
            matchPoints(basePoints, inputs[j], matches[j]);
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<char> matched(basePoints.size(), 0);
    for (const std::vector<int>& list : matches) {
        for (int index : list)
            matched[static_cast<std::size_t>(index)] = 1;
    }
    for (std::size_t j = 0; j < matched.size(); ++j) {
        if (!matched[j])
            indices.push_back(static_cast<int>(j));
    }
}

} // namespace nl
