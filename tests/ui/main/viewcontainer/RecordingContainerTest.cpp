/*
 * Checks that the recording container behaves like the real one behind the shared IViewContainer
 * interface and that its records can be relied on. The first test runs one list of steps on both
 * and compares names, kinds and current name after each step. The second makes calls one at a time
 * and compares the recorded operation and argument text. The last reads visibility, display state
 * and projection back after setting them.
 */
#include "ASGLWidgetContainer.h"
#include "ContainerFixture.h"
#include "Matrix4x4.h"
#include "MarkPool.h"
#include "PyramidInfo.h"
#include "RecordingContainer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace containertest;

namespace {

// The same registry steps through the seam on the real container and on the
// recording one must leave the same names, kinds and current name.
TEST(RecordingContainer, KeepsTheRegistryLikeTheRealContainer)
{
    // The steps build on each other: cloud must be drawn before it is made current and then
    // removed. No step adds the names unknown and never; the test asks only that both containers
    // react to them alike.
    const std::vector<std::function<void(IViewContainer&)>> steps = {
        [](IViewContainer& c) { c.addGeode("a"); },
        [](IViewContainer& c) { c.drawModelWithQuality("cloud", model(lineCloud(4)), false, true, 0, "", {}); },
        [](IViewContainer& c) {
            c.drawModelWithQuality("both", model(lineCloud(4), sphereMesh(1, 3, 6)), false, true, QColor(), "", {});
        },
        [](IViewContainer& c) { c.setCurrentGeode("cloud"); },
        [](IViewContainer& c) { c.setCurrentGeode("unknown"); },
        [](IViewContainer& c) { c.removeGeode("cloud", true); },
        [](IViewContainer& c) { c.removeGeode("never", false); },
        [](IViewContainer& c) { c.drawResultPoints("detected", {DIZ::Vector3(1, 2, 3)}, Qt::red); },
        [](IViewContainer& c) { c.drawMarksWithNormals("marks", {DIZ::Vector3()}, {DIZ::Vector3(0, 0, 1)}, 0); },
    };
    ASGLWidgetContainer real;
    RecordingContainer recording;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i](real);
        steps[i](recording);
        // Delivers posted events, so that work either container has queued is done before the two
        // are compared.
        flushEvents();
        EXPECT_EQ(real.geodeNames(), recording.geodeNames()) << "after step " << i;
        EXPECT_EQ(real.currentGeode(), recording.currentGeode()) << "after step " << i;
        for (const QString& name : real.geodeNames()) {
            EXPECT_EQ(real.isMeshGeode(name), recording.isMeshGeode(name)) << name.toStdString();
            EXPECT_EQ(real.isPointCloudGeode(name), recording.isPointCloudGeode(name)) << name.toStdString();
        }
    }
    real.clearAll();
    recording.clearAll();
    EXPECT_EQ(real.geodeNames(), recording.geodeNames());
    EXPECT_EQ(real.currentGeode(), recording.currentGeode());
}

TEST(RecordingContainer, RecordsEveryOperationWithItsArguments)
{
    RecordingContainer c;
    IViewContainer& view = c;
    // Arguments are joined by commas: QColor(1, 2, 3) becomes #010203, and an empty string leaves
    // an empty field. Models and the matrix do not appear in the text. The quality call that takes
    // the number 3 in place of a colour is recorded as drawModelWithQualityType.
    const struct
    {
        std::function<void()> call;
        std::string op;
        QString args;
    } cases[] = {
        {[&] { view.drawModel("m", model(lineCloud(2)), true, false, QColor(1, 2, 3), "t.png"); }, "drawModel",
         "m,true,false,#010203,t.png"},
        {[&] { view.drawModelWithQuality("q", model(lineCloud(2)), false, true, 3, "", {1, 2}); },
         "drawModelWithQualityType", "q,false,true,3,,2"},
        {[&] { view.drawPyramids(std::vector<nl::PyramidInfo>(2)); }, "drawPyramids", "2"},
        {[&] { view.highlightPyramid(8); }, "highlightPyramid", "8"},
        {[&] { view.showPyramids(false); }, "showPyramids", "false"},
        {[&] { view.setGeodePointSizeUniform("m", 1.5f); }, "setGeodePointSizeUniform", "m,1.5"},
        {[&] { view.setManipulatorFlag(true); }, "setManipulatorFlag", "true"},
        {[&] { view.transCam(DIZ::Matrix4x4::Identity()); }, "transCamPose", ""},
        {[&] { view.setGridVisible(true, "m"); }, "setGridVisible", "true,m"},
        {[&] { view.setModelColorMask(2); }, "setModelColorMask", "2"},
        {[&] { view.calcPointsAABB(model(lineCloud(2)), 4, true); }, "calcPointsAABB", "4,true"},
        {[&] { view.clearGeode("m"); }, "clearGeode", "m"},
        {[&] { view.homeCamByGeode("m", true); }, "homeCamByGeode", "m,true"},
        {[&] { view.drawMarks("mk", nl::MarkRecord(), true, false); }, "drawMarks", "mk,true,false"},
        {[&] { view.screenCapture("/tmp/x.png"); }, "screenCapture", "/tmp/x.png"},
        {[&] { view.requestRedraw(); }, "requestRedraw", ""},
    };
    for (const auto& k : cases) {
        c.clearCalls();
        k.call();
        // Has to stop the test on failure, since front() on the next line needs at least one
        // recorded call.
        ASSERT_EQ(c.ops(), std::vector<std::string>{k.op});
        EXPECT_EQ(c.calls().front().args, k.args) << k.op;
    }
    // Clearing leaves just the two captures below to be counted. A false capture result changes
    // what the call returns, yet the call is still recorded.
    c.clearCalls();
    view.screenCapture("/tmp/x.png");
    c.setCaptureResult(false);
    EXPECT_FALSE(view.screenCapture("/tmp/y.png"));
    EXPECT_EQ(c.count("screenCapture"), 2);  // the last case's call and this one
}

TEST(RecordingContainer, VisibilityAndDisplayStateFollowTheCalls)
{
    RecordingContainer c;
    c.addGeode("a");
    c.addGeode("b");
    c.showGeode("a", false);
    EXPECT_FALSE(c.isGeodeVisible("a"));
    // Nothing has shown b explicitly, so an added geode starts out visible, and hiding a leaves it
    // alone.
    EXPECT_TRUE(c.isGeodeVisible("b"));
    c.hideAllGeodes();
    EXPECT_FALSE(c.isGeodeVisible("b"));
    c.showGeode("b", true);
    EXPECT_TRUE(c.isGeodeVisible("b"));

    ViewDisplayState state;
    state.colorMaskEnabled = false;
    state.displayMode = 2;
    c.setDisplayState(state);
    EXPECT_FALSE(c.displayState().colorMaskEnabled);
    EXPECT_EQ(c.displayState().displayMode, 2);
    c.setProjectionMode(true);
    EXPECT_TRUE(c.isOrthographic());
}

} // namespace
