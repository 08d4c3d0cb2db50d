// The detected-state tables of the four detection pages, the ratios and
// distances they hand to the documents, and the mapping of picked hole
// outlines back to the document's holes.

#include "DetectRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using detectrules::DetectEvent;
using detectrules::DetectPage;

namespace {

const char* nameOf(DetectPage page)
{
    switch (page) {
    case DetectPage::MeshFillHoles: return "fill holes";
    case DetectPage::MeshIsolated: return "mesh isolated";
    case DetectPage::PointCloudIsolation: return "point-cloud isolation";
    case DetectPage::PointCloudOverlap: return "overlap";
    }
    return "?";
}

} // namespace

// One row per page and event: the state after the event from the detected
// state and from the idle state, written as "D" (set detected), "N" (set
// not detected) or "-" (left as it was), and the side effects, which hold
// from the detected state.
TEST(DetectRules, EachPageMovesItsStateByItsTable)
{
    struct Row
    {
        DetectEvent event;
        const char* fromDetected;
        const char* fromIdle;
        bool clear;   // the view's selection is cleared (from the detected state)
        bool refresh; // values initialised again
    };
    const DetectPage pages[] = {DetectPage::MeshFillHoles, DetectPage::MeshIsolated, DetectPage::PointCloudIsolation,
                                DetectPage::PointCloudOverlap};
    for (DetectPage page : pages) {
        const bool followsValues = page == DetectPage::MeshIsolated || page == DetectPage::PointCloudOverlap;
        const Row rows[] = {
            {DetectEvent::SelectBeginHoles, "-", "-", false, false},
            {DetectEvent::SelectBeginOther, "N", "-", true, false},
            {DetectEvent::SelectEnd, "N", "-", true, false},
            // Every page leaves its detection with the model or its data.
            {DetectEvent::NodeChanged, "N", "N", false, followsValues},
            {DetectEvent::DataChangedFrames, "-", "-", false, false},
            {DetectEvent::DataChangedOther, "N", "N", false, followsValues},
            {DetectEvent::DetectSucceeded, "D", "D", false, false},
            {DetectEvent::DetectFailed, "-", "-", false, false},
            {DetectEvent::DetectCancelled, "N", "N", false, false},
            {DetectEvent::ApplySucceeded, "N", "N", false, page == DetectPage::PointCloudOverlap},
            {DetectEvent::ApplyFailed, "-", "-", false, false},
        };
        for (const Row& row : rows) {
            for (bool detected : {true, false}) {
                SCOPED_TRACE(std::string(nameOf(page)) + ", event " + std::to_string(static_cast<int>(row.event))
                             + (detected ? ", detected" : ", idle"));
                const detectrules::DetectReaction r = detectrules::reactionTo(page, detected, row.event);
                const std::string expected = detected ? row.fromDetected : row.fromIdle;
                const std::string got = !r.setsState ? "-" : (r.detected ? "D" : "N");
                EXPECT_EQ(got, expected);
                if (!r.setsState) {
                    EXPECT_EQ(r.detected, detected);
                }
                EXPECT_EQ(r.clearViewSelection, detected && row.clear);
                if (row.event != DetectEvent::SelectBeginOther && row.event != DetectEvent::SelectEnd) {
                    EXPECT_EQ(r.refreshValues, row.refresh);
                }
                const bool selection = row.event == DetectEvent::SelectBeginHoles
                                       || row.event == DetectEvent::SelectBeginOther
                                       || row.event == DetectEvent::SelectEnd;
                EXPECT_EQ(r.hideTip, page == DetectPage::MeshFillHoles && selection);
            }
        }
    }
    EXPECT_EQ(detectrules::selectBeginEvent(1), DetectEvent::SelectBeginHoles);
    EXPECT_EQ(detectrules::selectBeginEvent(0), DetectEvent::SelectBeginOther);
    EXPECT_EQ(detectrules::selectBeginEvent(3), DetectEvent::SelectBeginOther);
    EXPECT_EQ(detectrules::dataChangedEvent(4), DetectEvent::DataChangedFrames);
    EXPECT_EQ(detectrules::dataChangedEvent(1), DetectEvent::DataChangedOther);
    EXPECT_EQ(detectrules::dataChangedEvent(2), DetectEvent::DataChangedOther);
}

TEST(DetectRules, IsolationRatioIsAQuarterOfTheRate)
{
    EXPECT_FLOAT_EQ(detectrules::isolationRatio(100), 0.25f);
    EXPECT_FLOAT_EQ(detectrules::isolationRatio(0.5), 0.00125f);
    EXPECT_FLOAT_EQ(detectrules::isolationRatio(15), 0.0375f);
}

TEST(DetectRules, OverlapDistanceFollowsThePitch)
{
    struct Case
    {
        double pitch;
        double upper;
        double value;
    };
    const Case cases[] = {
        {0.2, 1.0, 0.4},
        {0.0, 0.01, 0.01},   // no cloud: both limits 0.01
        {0.004, 0.02, 0.01}, // 2 x pitch below the lower limit
        {0.001, 0.01, 0.01}, // 5 x pitch below the lower limit
        {-1.0, 0.01, 0.01},
        {std::nan(""), 0.01, 0.01},
    };
    for (const Case& c : cases) {
        const detectrules::OverlapDistance d = detectrules::overlapDistance(c.pitch);
        EXPECT_DOUBLE_EQ(d.lower, 0.01) << c.pitch;
        EXPECT_DOUBLE_EQ(d.upper, c.upper) << c.pitch;
        EXPECT_DOUBLE_EQ(d.value, c.value) << c.pitch;
        EXPECT_DOUBLE_EQ(d.step, 0.01);
        EXPECT_EQ(d.decimals, 2);
    }
}

// Holes of two vertices or fewer get no outline, so outline positions and
// hole indices differ after them; a pick maps back to exactly the holes
// whose outlines were picked.
TEST(DetectRules, PickedOutlinesMapBackToTheirHoles)
{
    const std::vector<std::vector<int>> holes{{1, 2}, {3, 4, 5}, {6}, {}, {7, 8, 9, 10}, {11, 12, 13}};
    const std::vector<int> outlined = detectrules::outlinedHoles(holes);
    EXPECT_EQ(outlined, (std::vector<int>{1, 4, 5}));
    struct Case
    {
        std::vector<int> picked;
        std::vector<int> holes;
    };
    const Case cases[] = {
        {{0}, {1}},
        {{1}, {4}},
        {{0, 2}, {1, 5}},
        {{0, 1, 2}, {1, 4, 5}},
        {{}, {}},
        {{3, -1}, {}}, // outside the outline list
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detectrules::holesOfPickedOutlines(outlined, c.picked), c.holes);
    }
    EXPECT_TRUE(detectrules::outlinedHoles({}).empty());
}
