// Live clouds thinned to the paint budget: the stride rule, and what the
// fill worker installs for a live cloud over and under the budget.
#include "ViewFixtures.h"
#include "ViewRules.h"

#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <osg/Geometry>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

TEST(ViewLiveDetail, StrideKeepsTheLivePointsWithinThePaintBudget)
{
    const struct
    {
        double msPerPoint;
        std::size_t live, other;
        int stride;
    } cases[] = {
        {0.0, 1300000, 0, 1},                                      // nothing measured yet
        {std::numeric_limits<double>::quiet_NaN(), 1300000, 0, 1},  // nor a measure that is not a number
        {0.000001, 1300000, 200000, 1},                             // a GPU: 1 ms a million points
        {0.001, 0, 1000000, 1},                                     // no live point
        {0.001, 60000, 0, 1},                                       // exactly the budget of 60 ms
        {0.001, 60001, 0, 2},
        {0.001, 1200000, 0, 20},
        {0.001, 1200000, 30000, 40},    // the other points take half the budget
        {0.001, 1200000, 1000000, 80},  // the live clouds keep a quarter of it
        {0.01, 100000000, 0, 16667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msPerPoint << " ms a point, " << c.live << " live, " << c.other
                                        << " other");
        const int stride = nl::view::livePointStride(c.msPerPoint, c.live, c.other, 60.0);
        EXPECT_EQ(stride, c.stride);
        if (c.live > 0 && stride > 1) {
            const double budget = 60.0 / c.msPerPoint;
            const double drawn = std::ceil(static_cast<double>(c.live) / stride);
            EXPECT_LE(drawn, std::max(budget - static_cast<double>(c.other), budget / 4));
        }
    }
}

// However dear drawing is, a live cloud keeps at least the minimum of its
// points; a smaller one keeps them all; a cheap paint's stride stays.
TEST(ViewLiveDetail, ALiveCloudKeepsItsMinimumHoweverDearThePaint)
{
    const struct
    {
        int shared;
        std::size_t points, minPoints;
        int stride;
    } cases[] = {
        {16667, 1200000, 20000, 60}, {450, 480000, 20000, 24}, {450, 59999, 20000, 2}, {450, 60000, 20000, 3},
        {450, 19999, 20000, 1},      {3, 1200000, 20000, 3},   {1, 1200000, 20000, 1}, {0, 1000, 20000, 1},
        {7, 0, 20000, 1},            {7, 1000, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shared " << c.shared << ", " << c.points << " points, at least "
                                        << c.minPoints);
        const int stride = nl::view::liveCloudStride(c.shared, c.points, c.minPoints);
        EXPECT_EQ(stride, c.stride);
        EXPECT_GE(nl::view::thinnedPointCount(stride, c.points), std::min(c.points, c.minPoints));
    }
}

// A cloud of n points along x, point i at (i, 0, 0) coloured (i % 256).
std::shared_ptr<DIZ::PointCloud> lineCloud(int n)
{
    std::vector<DIZ::Vector3> points;
    std::vector<DIZ::Color4> colours;
    for (int i = 0; i < n; ++i) {
        points.emplace_back(i, 0, 0);
        colours.emplace_back(i % 256, 0, 0);
    }
    return viewtest::makeCloud({points, true, colours});
}

// The cost a point is thinned for is the dearest of the last eight paints:
// a paint that grew dear (a new cloud, a new look) sets it at once, and it
// falls back only once that paint is out of the last eight.
TEST(ViewLiveDetail, PaintCostIsTheDearestOfTheLastEightPaints)
{
    auto view = viewtest::makeView();
    EXPECT_EQ(view->paintCostPerPoint(), 0.0);
    view->notePaintCost(10.0, 100000, 100000);
    view->notePaintCost(40.0, 100000, 100000);
    view->notePaintCost(20.0, 100000, 100000);
    EXPECT_DOUBLE_EQ(view->paintCostPerPoint(), 0.0004);
    for (int k = 0; k < 6; ++k) {
        view->notePaintCost(10.0, 100000, 100000);
    }
    EXPECT_DOUBLE_EQ(view->paintCostPerPoint(), 0.0004);  // seven paints later: still among the last eight
    view->notePaintCost(10.0, 100000, 100000);
    EXPECT_DOUBLE_EQ(view->paintCostPerPoint(), 0.0002);
}

TEST(ViewLiveDetail, LiveCloudsOverTheBudgetAreInstalledThinnedAndOthersWhole)
{
    struct Fill
    {
        int points;
        bool onWorker;
        unsigned vertices;  // installed
    };
    // Live clouds keep at least kLiveCloudMinPoints points: the budgets and
    // clouds are multiples of it.
    const unsigned least = static_cast<unsigned>(nl::ASGLWidget::kLiveCloudMinPoints);
    const int many = static_cast<int>(6 * least);
    const struct
    {
        const char* name;
        std::size_t budget;  // points a paint of the target time draws; 0: no paint measured
        std::vector<Fill> fills;  // each into a geode of its own, in order
    } cases[] = {
        {"live cloud under the budget", 2 * least, {{static_cast<int>(least + 1), true, least + 1}}},
        {"live cloud over the budget", 2 * least, {{many, true, 2 * least}}},
        {"two live clouds share the budget", 4 * least, {{many, true, 3 * least}, {many, true, 2 * least}}},
        {"a paint too dear for its minimum draws the minimum", 1000, {{many, true, least}}},
        {"a cloud filled on the GUI thread is never thinned", 2 * least, {{many, false, 6 * least}}},
        {"nothing thinned before a paint was measured", 0, {{many, true, 6 * least}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = viewtest::makeView();
        if (c.budget > 0) {
            // The target paint time for that many live points: the budget.
            view->notePaintCost(nl::ASGLWidget::kLivePaintTargetMs, c.budget, c.budget);
        }
        for (const Fill& fill : c.fills) {
            osg::ref_ptr<osg::Geode> geode = view->addNode();
            auto cloud = lineCloud(fill.points);
            if (fill.onWorker) {
                bool installed = false;
                view->fillPointCloudGeodeOnWorker(geode, cloud, true, true, nullptr, {},
                                                  [&installed] { installed = true; });
                ASSERT_TRUE(nltest::waitUntil([&] { return installed; }));
            } else {
                view->updatePointCloudGeode(geode, cloud, true, true, nullptr);
            }
            osg::Geometry* geometry = viewtest::geometryOf(geode);
            const auto* vertices = dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray());
            const auto* colours = dynamic_cast<const osg::Vec4Array*>(geometry->getColorArray());
            ASSERT_NE(vertices, nullptr);
            ASSERT_EQ(vertices->size(), fill.vertices);
            ASSERT_NE(colours, nullptr);
            ASSERT_EQ(colours->size(), fill.vertices);
            // Vertex i is a point of run i, with that point's colour; the
            // places within the runs vary (a grid is not thinned to stripes).
            const unsigned stride = static_cast<unsigned>(fill.points) / fill.vertices;
            std::set<unsigned> places;
            for (unsigned i = 0; i < fill.vertices; ++i) {
                const float x = (*vertices)[i].x();
                ASSERT_GE(x, static_cast<float>(i * stride)) << "vertex " << i;
                ASSERT_LT(x, static_cast<float>((i + 1) * stride)) << "vertex " << i;
                EXPECT_NEAR((*colours)[i].r() * 255.0f, std::fmod(x, 256.0f), 0.01f) << "colour " << i;
                places.insert(static_cast<unsigned>(x) - i * stride);
            }
            EXPECT_EQ(places.size(), stride);
            EXPECT_EQ(geometry->getNormalArray()->getNumElements(), fill.vertices);
        }
    }
}

} // namespace
