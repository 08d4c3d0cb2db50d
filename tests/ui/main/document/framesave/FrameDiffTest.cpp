// The comparison that finds the removed points of a frame edited several
// times: the stored cloud against the edited cloud.

#include "FrameMultiRemovePointRunnable.h"

#include "PointCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct P
{
    float x, y, z;
};

DIZ::PointCloud cloudOf(const std::vector<P>& points)
{
    DIZ::PointCloud cloud;
    for (const P& p : points) {
        cloud.InsertPoint(p.x, p.y, p.z);
    }
    return cloud;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(framesave_Diff, Cases)
{
    struct Case
    {
        const char* name;
        std::vector<P> stored;
        std::vector<P> edited;
        std::vector<int> removed;
    };
    const std::vector<Case> cases = {
        {"identical", {{1, 2, 3}, {0, 0, 0}, {-1, 5, 2}}, {{1, 2, 3}, {0, 0, 0}, {-1, 5, 2}}, {}},
        {"empty stored", {}, {{1, 2, 3}}, {}},
        {"empty edited", {{1, 2, 3}, {4, 5, 6}}, {}, {0, 1}},
        {"middle and last removed", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}}, {{1, 2, 3}, {7, 8, 9}}, {1, 3}},
        // Same x, ordered by y and z; one of them goes.
        {"ties on x and y", {{1, 2, 3}, {1, 2, 2}, {1, 1, 9}}, {{1, 1, 9}, {1, 2, 3}}, {1}},
        // Two stored points with equal coordinates, the edited cloud keeps one:
        // exactly one index is reported.
        {"duplicate kept once", {{1, 2, 3}, {5, 5, 5}, {1, 2, 3}}, {{5, 5, 5}, {1, 2, 3}}, {2}},
        {"duplicate kept twice", {{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {1, 2, 3}}, {}},
        {"duplicate removed twice", {{1, 2, 3}, {0, 0, 1}, {1, 2, 3}}, {{0, 0, 1}}, {0, 2}},
        // A point the stored cloud lacks is not a removal.
        {"extra edited point", {{1, 2, 3}, {4, 5, 6}}, {{4, 5, 6}, {9, 9, 9}, {1, 2, 3}}, {}},
        // Values within 1e-6 are different points: kept points are exact copies.
        {"near but not equal", {{1.0f, 2, 3}, {1.0000005f, 2, 3}}, {{1.0000005f, 2, 3}}, {0}},
        {"signed zero", {{0.0f, 0, 0}, {-0.0f, 0, 0}}, {{-0.0f, 0, 0}}, {0}},
        // Invalid points of an organised frame (NaN) match one to one as well.
        {"invalid points", {{kNaN, kNaN, kNaN}, {1, 2, 3}, {kNaN, kNaN, kNaN}, {4, 5, 6}},
         {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}, {4, 5, 6}}, {1}},
        {"one invalid removed", {{kNaN, kNaN, kNaN}, {1, 2, 3}, {kNaN, kNaN, kNaN}}, {{kNaN, kNaN, kNaN}, {1, 2, 3}},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameMultiRemovePointRunnable::removedPoints(cloudOf(c.stored), cloudOf(c.edited)), c.removed);
    }
}

// A large shuffled frame with many equal coordinates (a coarse grid) and
// invalid points: the removed set is found exactly, whatever the order of the
// edited cloud, and the comparison never breaks the sort (sanitizers run).
TEST(framesave_Diff, LargeShuffledCloudWithTies)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 9);
    std::vector<P> stored;
    for (int i = 0; i < 20000; ++i) {
        if (i % 13 == 0) {
            stored.push_back({kNaN, kNaN, kNaN});
        } else {
            // Values 1e-7 apart would all compare "equal" to a tolerance.
            stored.push_back({1.0f + cell(random) * 1e-7f, 2.0f + cell(random) * 1e-7f, float(cell(random))});
        }
    }
    std::vector<int> removed;
    std::vector<P> edited;
    for (int i = 0; i < static_cast<int>(stored.size()); ++i) {
        if (random() % 5 == 0) {
            removed.push_back(i);
        } else {
            edited.push_back(stored[static_cast<std::size_t>(i)]);
        }
    }
    std::shuffle(edited.begin(), edited.end(), random);

    const std::vector<int> found = FrameMultiRemovePointRunnable::removedPoints(cloudOf(stored), cloudOf(edited));
    ASSERT_EQ(found.size(), removed.size());
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    // With equal points the reported index may be another copy of the same
    // point: compare the removed coordinates as multisets (by bits).
    auto keys = [&](const std::vector<int>& indices) {
        std::vector<std::string> out;
        for (int i : indices) {
            const P& p = stored[static_cast<std::size_t>(i)];
            out.emplace_back(reinterpret_cast<const char*>(&p), sizeof p);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(keys(found), keys(removed));
}
