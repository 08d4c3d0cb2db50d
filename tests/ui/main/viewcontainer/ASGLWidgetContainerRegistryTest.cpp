/*
 * Exercises the container's registry of named geodes: creation and removal, the current name,
 * whether a name shows a point cloud or a mesh, and the colour, light and point size of what is
 * drawn. Draws made on the GUI thread can be checked at once. Those from a std::thread land later,
 * through GUI events and the view's fill worker, so these tests join the thread first, then flush
 * events or wait for the result. The fixture gives each test a fresh container, but the captured
 * log and the settings outlive a test, so tests that read the log clear it first.
 */
#include "ASGLWidget.h"
#include "ASGLWidgetContainer.h"
#include "ContainerFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "Matrix4x4.h"
#include "NaloScanConfig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Uniform>

#include <thread>

using namespace containertest;

namespace {

// Reads the "lightColor" uniform of the geode's first drawable, which must exist. Four times -1
// means that no such uniform was found; as this lies outside the colour range, a missing uniform
// cannot pass for an expected preset.
osg::Vec4f lightColorOf(osg::Geode* geode)
{
    osg::Vec4f value(-1, -1, -1, -1);
    osg::Geometry* geometry = geode->getDrawable(0)->asGeometry();
    if (geometry != nullptr && geometry->getStateSet() != nullptr) {
        if (osg::Uniform* u = geometry->getStateSet()->getUniform("lightColor")) {
            u->get(value);
        }
    }
    return value;
}

osg::Vec4f asVec(const viewrules::Rgba& c)
{
    return osg::Vec4f(c[0], c[1], c[2], c[3]);
}

// GoogleTest builds a new fixture for each test, so names registered in one never reach the next.
// The container is not shown here: the registry is checked without painting.
class ContainerRegistry : public ::testing::Test
{
protected:
    ASGLWidgetContainer container;
};

TEST_F(ContainerRegistry, GetGeodeCreatesOnlyOnRequestAndOncePerName)
{
    // A lookup without the create flag must leave no trace, or asking for a name would register
    // it.
    EXPECT_EQ(container.getGeode("x", false), nullptr);
    EXPECT_FALSE(container.hasGeode("x"));
    osg::Geode* first = container.getGeode("x", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(container.getGeode("x", true), first);
    EXPECT_EQ(container.geodeNames(), QStringList{"x"});
}

TEST_F(ContainerRegistry, RemoveAndCurrentNameRules)
{
    container.addGeode("a");
    container.addGeode("b");
    container.setCurrentGeode("a");

    container.removeGeode("missing", true);
    EXPECT_EQ(container.geodeNames(), (QStringList{"a", "b"}));

    // With false, the current name can outlive its geode, so currentGeode() may return a name that
    // is no longer registered.
    container.removeGeode("a", false);  // the current name stays
    EXPECT_EQ(container.geodeNames(), QStringList{"b"});
    EXPECT_EQ(container.currentGeode(), QStringLiteral("a"));

    container.setCurrentGeode("b");
    // An unregistered name is ignored and "b" stays current, while an empty name is accepted and
    // means that no geode is current.
    container.setCurrentGeode("unknown");
    EXPECT_EQ(container.currentGeode(), QStringLiteral("b"));
    container.setCurrentGeode("");
    EXPECT_TRUE(container.currentGeode().isEmpty());

    // The name is set again because it was just emptied; otherwise the check after clearAll()
    // would prove nothing about it.
    container.setCurrentGeode("b");
    container.clearAll();
    EXPECT_TRUE(container.geodeNames().isEmpty());
    EXPECT_TRUE(container.currentGeode().isEmpty());
}

TEST_F(ContainerRegistry, DrawingRecordsTheKindAndAMixedRecordDrawsItsMesh)
{
    // The count of exactly one message below needs a log without lines from earlier tests.
    nltest::LogCapture::instance().clear();
    container.drawModelWithQuality("cloud", model(lineCloud(10)), false, true, QColor(), QString(), {});
    container.drawModelWithQuality("both", model(lineCloud(10), sphereMesh(1.0, 4, 8)), false, true, QColor(),
                                   QString(), {});
    EXPECT_TRUE(container.isPointCloudGeode("cloud"));
    EXPECT_FALSE(container.isMeshGeode("cloud"));
    // One geode holds one geometry: the mesh, and the cloud is reported.
    EXPECT_TRUE(container.isMeshGeode("both"));
    EXPECT_FALSE(container.isPointCloudGeode("both"));
    // Only what is drawn is recorded: the model held a cloud, but the container gives none back
    // for this name.
    EXPECT_FALSE(container.pointCloudOf("both"));
    EXPECT_TRUE(container.triMeshOf("both"));
    EXPECT_EQ(nltest::LogCapture::instance().count("the point cloud is not drawn"), 1);
    // The geode now shows a mesh: redrawing a cloud under it moves it back.
    container.drawModelWithQuality("both", model(lineCloud(3)), false, true, QColor(), QString(), {});
    // The two kinds exclude each other, so the redraw must also take the name out of the meshes.
    EXPECT_TRUE(container.isPointCloudGeode("both"));
    EXPECT_FALSE(container.isMeshGeode("both"));
}

TEST_F(ContainerRegistry, LiveDrawFromAWorkerLeavesTheRegistryToTheGuiThread)
{
    auto cloud = model(lineCloud(50));
    std::thread worker([&] { container.drawModelWithQuality("live", cloud, false, true, 3, QString(), {}); });
    // Joining before any event runs makes the next check firm: the draw call has returned and
    // still registered nothing.
    worker.join();
    // Nothing registered by the worker; the GUI thread does it, the arrays
    // of this live draw coming from the view's fill worker too.
    EXPECT_FALSE(container.hasGeode("live"));
    // Running the queued events registers the name, but its kind is known only when the arrays
    // arrive, hence the wait after it.
    flushEvents();
    ASSERT_TRUE(container.hasGeode("live"));
    EXPECT_TRUE(nltest::waitUntil([&] { return container.isPointCloudGeode("live"); }));

    // A known name: converted on the view's fill worker, bookkept on the GUI
    // thread once the arrays are in.
    auto second = model(lineCloud(7));
    std::thread again([&] { container.drawModelWithQuality("live", second, false, true, 3, QString(), {}); });
    again.join();
    // No event has run since the join, so the GUI thread cannot have recorded the second cloud
    // yet, however fast the fill worker was.
    EXPECT_EQ(container.pointCloudOf("live"), cloud->pointCloud);
    ASSERT_TRUE(nltest::waitUntil([&] { return container.pointCloudOf("live") == second->pointCloud; }));
    // The record and the geometry must change together: the name now stands for the second cloud,
    // and the vertex array holds its 7 points.
    osg::Geometry* geometry = container.getGeode("live", false)->getDrawable(0)->asGeometry();
    ASSERT_NE(geometry->getVertexArray(), nullptr);
    EXPECT_EQ(geometry->getVertexArray()->getNumElements(), 7u);

    // A hand-over for a name removed meanwhile leaves no entry behind.
    std::thread late([&] { container.drawModelWithQuality("live", second, false, true, 3, QString(), {}); });
    late.join();
    // The name goes while the draw is still on its way; flushing first would let it land and miss
    // the case.
    container.removeGeode("live", false);
    flushEvents();
    EXPECT_FALSE(container.hasGeode("live"));
    EXPECT_FALSE(container.isPointCloudGeode("live"));
}

// What a released live scan asked for and has not landed never lands: a cloud
// on the view's fill worker, the first draw of a name still waiting for the
// GUI thread. What a geode shows stays.
TEST_F(ContainerRegistry, DroppedLiveDrawsNeverLand)
{
    // Counts the points a name shows now. The name must be registered and have its vertex array,
    // which is why "shown" and "later" are first drawn on the GUI thread.
    const auto vertices = [this](const QString& name) {
        return container.getGeode(name, false)->getDrawable(0)->asGeometry()->getVertexArray()->getNumElements();
    };
    container.drawModelWithQuality("shown", model(lineCloud(3)), false, true, 3, QString(), {});
    container.drawModelWithQuality("later", model(lineCloud(1)), false, true, 3, QString(), {});
    ASSERT_EQ(vertices("shown"), 3u);
    // One draw for each way of waiting: "shown" is known, so its 7 points go to the fill worker,
    // while "new" has no geode and waits for the GUI thread.
    std::thread engine([&] {
        container.drawModelWithQuality("shown", model(lineCloud(7)), false, true, 3, QString(), {});
        container.drawModelWithQuality("new", model(lineCloud(5)), false, true, 3, QString(), {});
    });
    engine.join();
    // Both drops come before any event runs, while the two draws are still pending.
    container.dropPendingDraws("shown");
    container.dropPendingDraws("new");

    // A live draw after the drop lands; once it is in, the fill worker is
    // done with the jobs before it.
    std::thread after(
        [&] { container.drawModelWithQuality("later", model(lineCloud(2)), false, true, 3, QString(), {}); });
    after.join();
    ASSERT_TRUE(nltest::waitUntil([&] { return vertices("later") == 2u; }));
    flushEvents();
    // Still the 3 points of the first draw, not the 7 that were dropped.
    EXPECT_EQ(vertices("shown"), 3u);
    EXPECT_FALSE(container.hasGeode("new"));
}

// A live draw is thinned to the view's paint budget, also the first one of a
// name, which waits for the GUI thread to make its geode; a draw on the GUI
// thread is drawn whole.
TEST_F(ContainerRegistry, LiveDrawsAreThinnedToThePaintBudgetFromTheFirstOn)
{
    // The target paint time for the fewest points a live cloud keeps: the
    // budget is that many points.
    const std::size_t least = nl::ASGLWidget::kLiveCloudMinPoints;
    container.glWidget()->notePaintCost(nl::ASGLWidget::kLivePaintTargetMs, least, least);
    // Three times the budget, so the two paths cannot be confused: the live draw must keep a third
    // of its points, the draw on the GUI thread all of them.
    const int many = static_cast<int>(3 * least);
    std::thread engine([&] { container.drawModelWithQuality("first", model(lineCloud(many)), false, true, 3,
                                                            QString(), {}); });
    engine.join();
    flushEvents();
    ASSERT_TRUE(nltest::waitUntil([&] { return container.isPointCloudGeode("first"); }));
    EXPECT_EQ(container.getGeode("first", false)->getDrawable(0)->asGeometry()->getVertexArray()->getNumElements(),
              least);
    container.drawModelWithQuality("document", model(lineCloud(many)), false, true, 3, QString(), {});
    EXPECT_EQ(
        container.getGeode("document", false)->getDrawable(0)->asGeometry()->getVertexArray()->getNumElements(),
        3 * least);
}

TEST_F(ContainerRegistry, ColourPresetReachesTheModelsOnlyWhenEnabled)
{
    container.drawModelWithQuality("a", model(lineCloud(5)), false, true, QColor(), QString(), {});
    container.drawModelWithQuality("b", model(lineCloud(5)), false, true, QColor(), QString(), {});
    // Only "a" is current, so the colour of "b" shows whether a preset reaches the other models
    // too.
    container.setCurrentGeode("a");
    const osg::Vec4f before = lightColorOf(container.getGeode("b", false));

    ViewDisplayState state = container.displayState();
    state.colorMaskEnabled = false;
    container.setDisplayState(state);
    container.setModelColorMask(2);
    EXPECT_EQ(lightColorOf(container.getGeode("b", false)), before);

    // Preset 3 follows the refused preset 2, and both models must take it, current or not.
    state.colorMaskEnabled = true;
    container.setDisplayState(state);
    container.setModelColorMask(3);
    EXPECT_EQ(lightColorOf(container.getGeode("a", false)), asVec(viewrules::colorMaskColor(3)));
    EXPECT_EQ(lightColorOf(container.getGeode("b", false)), asVec(viewrules::colorMaskColor(3)));
}

TEST_F(ContainerRegistry, LiveDrawReappliesTheStoredColourPreset)
{
    // The state is changed in a copy and set as a whole, so the fields not touched here keep their
    // values.
    ViewDisplayState state = container.displayState();
    state.colorMaskType = 1;
    container.setDisplayState(state);
    container.drawModelWithQuality("a", model(lineCloud(5)), false, true, 3, QString(), {});
    // The stored preset wins over the colour 3 the draw asked for, even though the geode is new.
    EXPECT_EQ(lightColorOf(container.getGeode("a", false)), asVec(viewrules::colorMaskColor(1)));

    state.colorMaskEnabled = false;
    container.setDisplayState(state);
    container.drawModelWithQuality("b", model(lineCloud(5)), false, true, 3, QString(), {});
    // Not the current geode and presets off: b keeps its drawing colour.
    EXPECT_EQ(lightColorOf(container.getGeode("b", false)), asVec(viewrules::toRgba(QColor(255, 73, 75))));
}

TEST_F(ContainerRegistry, LightingDirectionFromTheSettings)
{
    // The setting is plain text that drawModel reads again on each call, so a change shows only
    // after the next draw. That is why each step below draws the model again.
    NaloScanConfig::setLightingDirection("0.1,0.9");
    container.drawModel("m", model(lineCloud(20)), false, true, QColor(), QString());
    EXPECT_EQ(container.lightDirection(), (std::vector<float>{0.1f, 0.9f}));
    EXPECT_EQ(container.currentGeode(), QStringLiteral("m"));
    EXPECT_TRUE(container.isPointCloudGeode("m"));

    NaloScanConfig::setLightingDirection("0.3");  // one part: nothing changes
    container.drawModel("m", model(lineCloud(20)), false, true, QColor(), QString());
    EXPECT_EQ(container.lightDirection(), (std::vector<float>{0.1f, 0.9f}));
    // Text with one part is left in the settings as it is; only an empty one is replaced by the
    // default.
    EXPECT_EQ(NaloScanConfig::getLightingDirection(), QStringLiteral("0.3"));

    NaloScanConfig::setLightingDirection("");  // empty: the default, written back
    container.drawModel("m", model(lineCloud(20)), false, true, QColor(), QString());
    EXPECT_EQ(container.lightDirection(), (std::vector<float>{0.42f, 0.48f}));
    EXPECT_EQ(NaloScanConfig::getLightingDirection(), QStringLiteral("0.42,0.48"));
}

TEST_F(ContainerRegistry, RenderBoxSpansEveryKthPointAndClears)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(5);
    const double xs[5] = {0, 100, 2, -100, 4};  // every 2nd point: 0, 2, 4
    for (int i = 0; i < 5; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(xs[i], -xs[i], 1));
    }
    // A step of 2 visits the indices 0, 2 and 4: x is 0, 2, 4 and y is 0, -2, -4. The points at
    // 100 and -100 have odd indices and must not widen the box.
    container.calcPointsAABB(model(cloud), 2, false);
    viewrules::RenderBox box = container.renderBox();
    EXPECT_DOUBLE_EQ(box.lower.x, 0);
    EXPECT_DOUBLE_EQ(box.upper.x, 4);
    EXPECT_DOUBLE_EQ(box.lower.y, -4);
    EXPECT_DOUBLE_EQ(box.upper.z, 1);
    // With a step of 1 no point is skipped, so the outer two now set the limits.
    container.calcPointsAABB(model(cloud), 1, true);
    EXPECT_DOUBLE_EQ(container.renderBox().upper.x, 100);
    EXPECT_DOUBLE_EQ(container.renderBox().lower.x, -100);

    // A cleared box is all zeros, so it reads the same as a box around a single point at the
    // origin.
    container.clearRenderBox();
    box = container.renderBox();
    EXPECT_DOUBLE_EQ(box.lower.x, 0);
    EXPECT_DOUBLE_EQ(box.upper.x, 0);
    EXPECT_DOUBLE_EQ(box.upper.z, 0);
}

TEST_F(ContainerRegistry, UnknownNamesAreIgnoredAndTheMatrixCallsLogTheirError)
{
    nltest::LogCapture::instance().clear();
    container.setGeodeMatrix("nobody", DIZ::Matrix4x4());
    container.resetGeodeMatrix("nobody");
    container.homeCamByGeode("nobody", false);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("setGeodeMatrix Fail : getGeode is nullptr!"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("resetGeodeMatrix Fail : getGeode is nullptr!"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("homeCamByGeode Fail : getGeode is nullptr!"));
    // These two report an unknown name through their return value, so a caller has to check it.
    EXPECT_FALSE(container.setGeodeLightOn("nobody", true));
    EXPECT_FALSE(container.setGeodePointSizeUniform("nobody", 2.0f));
    // None of the calls above may create a geode for the name they failed to find.
    EXPECT_TRUE(container.geodeNames().isEmpty());
}

TEST_F(ContainerRegistry, PointSizeDirectAndUniformFormTwiceTheSize)
{
    container.drawModelWithQuality("p", model(lineCloud(5)), false, true, QColor(), QString(), {});
    osg::Geometry* geometry = container.getGeode("p", false)->getDrawable(0)->asGeometry();
    // The uniform is read through this pointer below, so the test stops here if it is missing.
    ASSERT_NE(geometry->getStateSet()->getUniform("pointSize"), nullptr);
    float size = 0.0f;
    // The uniform form writes double the size it is given, 3 to 6, while the direct form writes 3
    // as 3. Swapping one call for the other therefore changes the size of the points. The direct
    // form runs second, so its 3 must replace the 6.
    ASSERT_TRUE(container.setGeodePointSizeUniform("p", 3.0f));
    geometry->getStateSet()->getUniform("pointSize")->get(size);
    EXPECT_FLOAT_EQ(size, 6.0f);
    ASSERT_TRUE(container.setGeodePointSize("p", 3.0f));
    geometry->getStateSet()->getUniform("pointSize")->get(size);
    EXPECT_FLOAT_EQ(size, 3.0f);
}

} // namespace
