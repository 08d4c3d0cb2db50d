// Times the comparison that finds which points of a stored frame its edits
// removed (a frame edited by several commands): a frame of 640 x 400 points
// (the depth grid of the scanner) against the same frame with a tenth, a
// half and all but a few points removed. Prints milliseconds per frame.
#include "FrameMultiRemovePointRunnable.h"

#include "PointCloud.h"
#include "UtilProcessStart.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

DIZ::PointCloud frame(int width, int height)
{
    DIZ::PointCloud cloud;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float px = (x - width / 2) * 0.25f;
            const float py = (y - height / 2) * 0.25f;
            cloud.InsertPoint(px, py, 300.0f + 10.0f * std::sin(px * 0.05f) * std::cos(py * 0.05f) + noise(random));
        }
    }
    return cloud;
}

DIZ::PointCloud keep(const DIZ::PointCloud& stored, double removedShare, std::size_t& removed)
{
    DIZ::PointCloud edited;
    std::mt19937 random(11);
    std::bernoulli_distribution drop(removedShare);
    removed = 0;
    for (int i = 0; i < stored.GetPointCount(); ++i) {
        if (drop(random)) {
            ++removed;
            continue;
        }
        const DIZ::Vector3 p = stored.GetPointCoord(i);
        edited.InsertPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
    return edited;
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    const DIZ::PointCloud stored = frame(640, 400);
    std::printf("frame of %d points\n", stored.GetPointCount());
    for (double share : {0.1, 0.5, 0.99}) {
        std::size_t removed = 0;
        const DIZ::PointCloud edited = keep(stored, share, removed);
        constexpr int kRounds = 5;
        std::size_t found = 0;
        const auto start = Clock::now();
        for (int round = 0; round < kRounds; ++round) {
            found = FrameMultiRemovePointRunnable::removedPoints(stored, edited).size();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
        std::printf("removed %5.1f %%: %zu points found (%zu removed), %.1f ms per frame\n", share * 100.0, found,
                    removed, ms);
    }
    return 0;
}
