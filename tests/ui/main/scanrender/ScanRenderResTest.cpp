/*
 * Drives ScanRenderRes against a recording container and compares the container calls that come
 * out, with their order and arguments, and the log lines written. The fixture binds the facade to
 * its view before each test and then forgets the calls of that binding, so a test sees what it
 * caused itself. Geode names are made at binding time, so expectations ask the facade for them
 * instead of spelling them out. Later tests leave the bound state: they release the container, or
 * bind another one, and check what still gets through. The normal rotation is static and is tested
 * without the fixture.
 */
#include "ScanRenderRes.h"

#include "ScanRenderTestSupport.h"

#include "MarkPool.h"
#include "Vector3.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <regex>

using scanrendertest::PyramidRecordingContainer;
using scanrendertest::RenderLogLines;
using scanrendertest::smallCloud;
using scanrendertest::translation;
using Layer = ScanRenderRes::Layer;

namespace {

// Members are destroyed in reverse order, so res goes before the view it was bound to. Keep view
// declared above res.
class ScanRenderResTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink is attached before the binding, so a line logged while binding would also show
        // up in the tests that expect an empty log.
        m_log = RenderLogLines::attach();
        res.updateSceneContainer(&view);
        // Binding itself records the geode set-up calls. They are dropped here so that counts and
        // exact lists in the tests start from zero.
        view.clearCalls();
    }
    // The logger is fetched by name and outlives the fixture, so a sink left in its list would go
    // on collecting in later tests.
    void TearDown() override { RenderLogLines::detach(m_log); }

    // Asks for the name at the moment of the call. A name stored before a rebinding no longer
    // matches the layer afterwards.
    QString name(Layer layer) const { return res.layerName(layer); }
    std::vector<std::string> logLines() { return m_log->lines(); }

    PyramidRecordingContainer view;
    ScanRenderRes res;

private:
    // Shared with the logger's sink list until TearDown takes it out there.
    std::shared_ptr<RenderLogLines> m_log;
};

// What one binding gives the container: the six live geodes with their fixed
// settings, in layer order, under fresh names; a second binding makes new
// names.
TEST_F(ScanRenderResTest, BindingMakesSixLiveGeodesWithTheirSettings)
{
    // The fixture has already bound once and cleared the record, so this second binding is the one
    // examined. The names below must be read after it, because it replaces those of the first.
    res.updateSceneContainer(&view);
    QStringList calls;
    for (const RecordingContainer::Call& c : view.calls()) {
        // Operation and arguments are joined into one string, for example "setGeodeRenderBin:"
        // plus the name and ",10", so a single list comparison covers both along with the order.
        calls << QString::fromStdString(c.op) + ":" + c.args;
    }
    const QString sum = name(Layer::Sum);
    const QString cur = name(Layer::Cur);
    const QString curMark = name(Layer::CurMark);
    const QString sumMark = name(Layer::SumMark);
    const QString tmpMark = name(Layer::TmpMark);
    const QString pnd = name(Layer::Pnd);
    // The comparison is exact: an extra, missing or reordered call fails the test. Only the three
    // mark layers have the depth test switched off, and they share bin 11, one above Cur. Sum and
    // Pnd get no bin but show vertex colours.
    const QStringList expected{
        "addGeode:" + sum,
        "setGeodePointStyle:" + sum + ",4,false",
        "setGeodeShowVertexColor:" + sum + ",true",
        "addGeode:" + cur,
        "setGeodePointStyle:" + cur + ",4,false",
        "setGeodeRenderBin:" + cur + ",10",
        "setGeodeColorMask:" + cur + ",1",
        "setGeodeMaterialMask:" + cur + ",1",
        "addGeode:" + curMark,
        "setGeodeDepthTest:" + curMark + ",false",
        "setGeodeRenderBin:" + curMark + ",11",
        "setGeodePointStyle:" + curMark + ",24,true",
        "addGeode:" + sumMark,
        "setGeodeDepthTest:" + sumMark + ",false",
        "setGeodeRenderBin:" + sumMark + ",11",
        "addGeode:" + tmpMark,
        "setGeodeDepthTest:" + tmpMark + ",false",
        "setGeodeRenderBin:" + tmpMark + ",11",
        "addGeode:" + pnd,
        "setGeodePointStyle:" + pnd + ",4,false",
        "setGeodeShowVertexColor:" + pnd + ",true",
    };
    EXPECT_EQ(calls, expected);

    QStringList names{sum, cur, curMark, sumMark, tmpMark, pnd};
    // Six names remain only if no two layers share one. A shared name would make two layers draw
    // into the same geode.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 6);

    // Binding the same view again must still rename. The first and the last layer stand for the
    // six.
    res.updateSceneContainer(&view);
    EXPECT_NE(name(Layer::Sum), sum);
    EXPECT_NE(name(Layer::Pnd), pnd);
}

// Each pass-through reaches the container with its layer's geode and the
// fixed arguments of the layer.
TEST_F(ScanRenderResTest, OperationsReachTheContainerWithTheirGeodeAndFixedArguments)
{
    const auto model = smallCloud();
    // The record holds the number of qualities, not their values, so these eight appear as the
    // final 8 in the drawModelPndWithQuality case.
    const std::vector<float> quality(8, 0.5f);
    // Three points give the 3 after the name in the mark cases. The number that follows in the
    // cases with normals is the fixed kind: 0 for SumMark, 1 for CurMark, 2 for TmpMark.
    const std::vector<DIZ::Vector3> points(3);
    const nl::MarkRecord markers;
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::string op;
        // A function rather than a string, so that the layer name is looked up when the case is
        // checked. An empty function means the arguments are not compared.
        std::function<QString()> args;  // null: any
    };
    // A model drawing is recorded as name, vertex colour flag, light flag, colour type, texture
    // path and number of qualities. So drawModelCur(model, true, false, 4) gives
    // ",true,false,4,,0" after the name: the gap between the two commas is the empty path, and 0
    // means no qualities. Some calls reorder their arguments: calcPointsAABB(model, true, 10) is
    // recorded as "10,true". The lambdas capture by reference, which holds because the table is
    // used up inside this test.
    const std::vector<Case> cases{
        {"drawModelCur", [&] { res.drawModelCur(model, true, false, 4); }, "drawModelWithQualityType",
         [&] { return name(Layer::Cur) + ",true,false,4,,0"; }},
        {"drawModelPnd", [&] { res.drawModelPnd(model, false, true, 2); }, "drawModelWithQualityType",
         [&] { return name(Layer::Pnd) + ",false,true,2,,0"; }},
        {"drawModelSum", [&] { res.drawModelSum(model, true, true, 0); }, "drawModelWithQualityType",
         [&] { return name(Layer::Sum) + ",true,true,0,,0"; }},
        // Quality drawings never ask for vertex colours.
        {"drawModelPndWithQuality", [&] { res.drawModelPndWithQuality(model, quality, true, 0); },
         "drawModelWithQualityType", [&] { return name(Layer::Pnd) + ",false,true,0,,8"; }},
        {"drawModelSumWithQuality", [&] { res.drawModelSumWithQuality(model, {}, false, 3); },
         "drawModelWithQualityType", [&] { return name(Layer::Sum) + ",false,false,3,,0"; }},
        {"drawMarksCurMarkWithNormal", [&] { res.drawMarksCurMarkWithNormal(points, points); }, "drawMarksWithNormals",
         [&] { return name(Layer::CurMark) + ",3,1"; }},
        {"drawMarksCurMarkWithoutNormal", [&] { res.drawMarksCurMarkWithoutNormal(points); },
         "drawMarksWithoutNormals", [&] { return name(Layer::CurMark) + ",3,false"; }},
        {"drawMarksSumMarkWithNormal", [&] { res.drawMarksSumMarkWithNormal(points, points); },
         "drawMarksWithNormals", [&] { return name(Layer::SumMark) + ",3,0"; }},
        {"drawMarksTmpMarkWithNormal", [&] { res.drawMarksTmpMarkWithNormal(points, points); },
         "drawMarksWithNormals", [&] { return name(Layer::TmpMark) + ",3,2"; }},
        {"drawMarksSumMark", [&] { res.drawMarksSumMark(markers); }, "drawMarks",
         [&] { return name(Layer::SumMark) + ",false,true"; }},
        {"showGeodeCur", [&] { res.showGeodeCur(false); }, "showGeode", [&] { return name(Layer::Cur) + ",false"; }},
        {"showGeodeCurMark", [&] { res.showGeodeCurMark(true); }, "showGeode",
         [&] { return name(Layer::CurMark) + ",true"; }},
        {"showGeodePnd", [&] { res.showGeodePnd(true); }, "showGeode", [&] { return name(Layer::Pnd) + ",true"; }},
        {"showGeodeSum", [&] { res.showGeodeSum(false); }, "showGeode", [&] { return name(Layer::Sum) + ",false"; }},
        {"showGeodeSumMark", [&] { res.showGeodeSumMark(true); }, "showGeode",
         [&] { return name(Layer::SumMark) + ",true"; }},
        {"showGeodeTmpMark", [&] { res.showGeodeTmpMark(true); }, "showGeode",
         [&] { return name(Layer::TmpMark) + ",true"; }},
        {"clearPCGeodeCur", [&] { res.clearPCGeodeCur(); }, "clearGeode", [&] { return name(Layer::Cur); }},
        {"clearPCGeodePnd", [&] { res.clearPCGeodePnd(); }, "clearGeode", [&] { return name(Layer::Pnd); }},
        {"clearPCGeodeSum", [&] { res.clearPCGeodeSum(); }, "clearGeode", [&] { return name(Layer::Sum); }},
        {"clearPCGeodeSumMark", [&] { res.clearPCGeodeSumMark(); }, "clearGeode",
         [&] { return name(Layer::SumMark); }},
        {"clearPCGeodeTmpMark", [&] { res.clearPCGeodeTmpMark(); }, "clearGeode",
         [&] { return name(Layer::TmpMark); }},
        {"calcPointsAABB", [&] { res.calcPointsAABB(model, true, 10); }, "calcPointsAABB",
         [] { return QString("10,true"); }},
        {"homeByPointCloud", [&] { res.homeByPointCloud(2, model, 1, 2, 3, true, 4); }, "homeByPointCloud",
         [] { return QString("2,"); }},
        {"homeByCurrentPointCloud", [&] { res.homeByCurrentPointCloud(1, model, 1, 2, 3, true, 4); },
         "homeByPointCloud", [&] { return "1," + name(Layer::Cur); }},
        {"homeByPointCloudAndMarkers", [&] { res.homeByPointCloudAndMarkers(0, model, points, 1, 2, false, 3); },
         "homeByPointCloudAndMarker", [] { return QString("0,3"); }},
        {"roateCamHalfOfPI", [&] { res.roateCamHalfOfPI(); }, "rotateHalfPi", nullptr},
        {"transCam", [&] { res.transCam(); }, "transCam", nullptr},
        {"transCam pose", [&] { res.transCam(translation(1, 2, 3)); }, "transCamPose", nullptr},
        {"home", [&] { res.home(); }, "home", nullptr},
        {"homeByScene", [&] { res.homeByScene(); }, "homeByScene", nullptr},
        {"updateBoundingBox", [&] { res.updateBoundingBox(); }, "updateBoundingBox", nullptr},
        {"clearRenderBox", [&] { res.clearRenderBox(); }, "clearRenderBox", nullptr},
        {"requestRedraw", [&] { res.requestRedraw(); }, "requestRedraw", nullptr},
        {"slotRequestRedraw", [&] { res.slotRequestRedraw(); }, "requestRedraw", nullptr},
        {"showMarks", [&] { res.showMarks(false); }, "showMarks", [] { return QString("false"); }},
        {"screenCapture", [&] { EXPECT_TRUE(res.screenCapture("/tmp/x.png")); }, "screenCapture",
         [] { return QString("/tmp/x.png"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing before each case makes the size check below count this case's calls alone.
        view.clearCalls();
        c.call();
        // Must be an ASSERT: with no recorded call, front() in the next checks would be undefined
        // behaviour. On failure the message shows the first operation recorded, if there was one.
        ASSERT_EQ(view.calls().size(), 1u) << (view.calls().empty() ? "" : view.calls().front().op);
        EXPECT_EQ(view.calls().front().op, c.op);
        // A default-constructed or nullptr std::function converts to false, which skips the
        // comparison. Calling it would throw.
        if (c.args) {
            EXPECT_EQ(view.calls().front().args, c.args());
        }
    }
    // Checked once after the loop: with a container bound, none of the calls above may write a log
    // line.
    EXPECT_TRUE(logLines().empty());
}

// Covers calls that turn into several container operations, which the one-call table of the
// previous test cannot hold. The order of the operations is part of what is checked.
TEST_F(ScanRenderResTest, MarkAndDisplaySequences)
{
    const QString cur = name(Layer::Cur);
    const QString curMark = name(Layer::CurMark);

    // Both steps are needed: the CurMark geode is emptied first, then the container resets its
    // marks. The other mark geodes are left alone.
    res.resetMarks();
    EXPECT_EQ(view.ops(), (std::vector<std::string>{"clearGeode", "resetMarks"}));
    EXPECT_EQ(view.argsOf("clearGeode"), QStringList{curMark});

    view.clearCalls();
    // Unlike the clear calls of the other layers, this one also tells the container to clear its
    // current marks, hence two operations.
    res.clearPCGeodeCurMark();
    EXPECT_EQ(view.ops(), (std::vector<std::string>{"clearGeode", "clearCurrentMarks"}));
    EXPECT_EQ(view.argsOf("clearGeode"), QStringList{curMark});

    // The uniform is handed the size; the container doubles it.
    view.clearCalls();
    // The size 3 must arrive twice, in the point style and in the size uniform.
    res.setCurGeoShowInfo(true, 3);
    QStringList calls;
    for (const RecordingContainer::Call& c : view.calls()) {
        calls << QString::fromStdString(c.op) + ":" + c.args;
    }
    // The render bin is set again right after the depth test, to the same 10 that binding gave
    // Cur. Exact list equality fixes this order.
    EXPECT_EQ(calls, (QStringList{"setGeodeDepthTest:" + cur + ",true", "setGeodeRenderBin:" + cur + ",10",
                                  "setGeodePointStyle:" + cur + ",3,false", "setGeodeLightOn:" + cur + ",true",
                                  "setGeodePointSizeUniform:" + cur + ",3"}));
}

// The preview ring: at most 11 geodes, reused oldest first; the draw and show
// of the newest; hiding and emptying.
TEST_F(ScanRenderResTest, PreviewRingKeepsElevenGeodesAndReusesTheOldest)
{
    const auto model = smallCloud();
    // Eleven calls fill the ring without reusing a geode, so each of them has to add one.
    for (int i = 0; i < 11; ++i) {
        res.addTempPointCloudPreview(model);
    }
    const QStringList eleven = res.previewNames();
    ASSERT_EQ(eleven.size(), 11);
    EXPECT_EQ(view.count("addGeode"), 11);
    // The names are listed in the order the geodes were added, so the front is the oldest and the
    // back the newest.
    EXPECT_EQ(view.argsOf("addGeode"), eleven);
    for (const QString& n : eleven) {
        EXPECT_TRUE(view.argsOf("setGeodePointStyle").contains(n + ",4,false")) << n.toStdString();
    }

    view.clearCalls();
    // The twelfth preview finds the ring full. It adds nothing and moves the oldest name to the
    // back: n0, n1, ..., n10 becomes n1, ..., n10, n0.
    res.addTempPointCloudPreview(model);
    EXPECT_EQ(view.count("addGeode"), 0);
    QStringList rotated = eleven.mid(1);
    rotated << eleven.front();
    EXPECT_EQ(res.previewNames(), rotated);

    // Draw and show act on the newest name, which is the reused first one.
    view.clearCalls();
    res.drawModelCacheLast(model, true, true, 1);
    res.showGeodeCacheLast(true);
    // One entry in each list shows that the other ten geodes were not touched. The preview
    // drawing, like that of the plain layers, passes an empty texture path and no qualities.
    EXPECT_EQ(view.argsOf("drawModelWithQualityType"), QStringList{eleven.front() + ",true,true,1,,0"});
    EXPECT_EQ(view.argsOf("showGeode"), QStringList{eleven.front() + ",true"});

    // Hide all, show the newest: only it is visible, the order is kept.
    res.showGeodeCache(false);
    // Has to follow the hiding of the whole ring. In the other order the newest geode would be
    // hidden as well.
    res.showGeodeCacheLast(true);
    for (const QString& n : rotated) {
        // The expected value is true for the reused name alone and false for the ten others.
        EXPECT_EQ(view.isGeodeVisible(n), n == eleven.front()) << n.toStdString();
    }
    // Showing and hiding must not count as use: only adding a preview rotates the ring.
    EXPECT_EQ(res.previewNames(), rotated);

    // Vertex colours reach Sum, Pnd and every preview geode.
    view.clearCalls();
    res.updateShowVertexColor(true);
    // Thirteen entries in all: the two layers first, then the eleven previews from oldest to
    // newest. Cur is not in the list, so the switch leaves it as it is.
    QStringList expected{name(Layer::Sum) + ",true", name(Layer::Pnd) + ",true"};
    for (const QString& n : rotated) {
        expected << n + ",true";
    }
    EXPECT_EQ(view.argsOf("setGeodeShowVertexColor"), expected);

    // Emptying hides every geode and forgets the names; nothing is removed.
    view.clearCalls();
    res.clearGeodeCache();
    EXPECT_TRUE(res.previewNames().isEmpty());
    // One hide call for each of the eleven names, taken before the ring forgets them.
    EXPECT_EQ(view.count("showGeode"), 11);
    EXPECT_EQ(view.count("removeGeode"), 0);
    for (const QString& n : rotated) {
        // The geodes stay registered in the container although the facade no longer lists them, so
        // they can only be checked through the names saved in rotated.
        EXPECT_TRUE(view.hasGeode(n));
        EXPECT_FALSE(view.isGeodeVisible(n));
    }

    // An empty ring: nothing drawn or shown, no log line; the next preview
    // makes a new geode.
    view.clearCalls();
    // Clearing a second time finds no names and so makes no hide calls, which the empty record
    // below confirms.
    res.clearGeodeCache();
    res.drawModelCacheLast(model, true, true, 1);
    res.showGeodeCacheLast(true);
    EXPECT_TRUE(view.calls().empty());
    EXPECT_TRUE(logLines().empty());
    res.addTempPointCloudPreview(model);
    // An ASSERT because the next line takes front() of this list.
    ASSERT_EQ(view.count("addGeode"), 1);
    // The ring does not fall back on the geodes it has just forgotten, although they still exist
    // in the container. A name used before must not come up again.
    EXPECT_FALSE(rotated.contains(view.argsOf("addGeode").front()));
}

// Live pyramids: ids 0..n-1, disabled, not selected, white pictures until
// vertex colours are shown, then the colour ones; poses transposed.
TEST_F(ScanRenderResTest, LivePyramidsAreDisabledWithWhiteThenColourPictures)
{
    // Pose i carries the translation (3i+1, 3i+2, 3i+3), so each pyramid can be matched to its
    // input below.
    const QVector<DIZ::Matrix4x4> poses{translation(1, 2, 3), translation(4, 5, 6), translation(7, 8, 9)};
    // The pictures are expected under the directory of the running executable, here the test
    // program. The set name and the state are appended to this prefix.
    const std::string pictures = QCoreApplication::applicationDirPath().toStdString() + "/res/pic/img_";

    // The three drawings are told apart by their place in pyramidLists: 0 before the colour
    // switch, 1 after it, 2 with no poses. The switch affects later drawings only, so the order of
    // these lines matters.
    res.drawPyramids(poses);
    res.updateShowVertexColor(true);
    res.drawPyramids(poses);
    res.drawPyramids({});

    // Guards the indexing below, which reaches up to element 2.
    ASSERT_EQ(view.pyramidLists.size(), 3u);
    const char* sets[] = {"white_", "color_"};
    for (int set = 0; set < 2; ++set) {
        SCOPED_TRACE(sets[set]);
        const std::vector<nl::PyramidInfo>& list = view.pyramidLists[static_cast<std::size_t>(set)];
        // Stops before the loop indexes three pyramids in a list that may be shorter.
        ASSERT_EQ(list.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const nl::PyramidInfo& p = list[static_cast<std::size_t>(i)];
            EXPECT_EQ(p.id, i);
            EXPECT_FALSE(p.enabled);
            EXPECT_FALSE(p.selected);
            EXPECT_EQ(p.drawType, 0);
            const std::string base = pictures + sets[set];
            EXPECT_EQ(p.normalPicture, base + "normal.png");
            EXPECT_EQ(p.selectPicture, base + "select.png");
            EXPECT_EQ(p.disablePicture, base + "disable.png");
            EXPECT_EQ(p.hoverPicture, base + "hover.png");
            // The state colours are the same in both rounds. Only the picture names follow the
            // vertex colour switch.
            EXPECT_EQ(p.normalColor, osg::Vec4f(0.6f, 0.6f, 0.6f, 1.0f));
            EXPECT_EQ(p.selectColor, osg::Vec4f(0.12f, 0.8f, 0.45f, 1.0f));
            EXPECT_EQ(p.disableColor, osg::Vec4f(0.4f, 0.4f, 0.4f, 1.0f));
            EXPECT_EQ(p.hoverColor, osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
            // osg multiplies row vectors: the translation sits in row 3.
            const osg::Vec3d t = p.pose.getTrans();
            // For i = 2 this expects (7, 8, 9). A pose handed over without transposing would have
            // its translation in the last column, and getTrans, which reads row 3, would not find
            // it.
            EXPECT_EQ(t, osg::Vec3d(3.0 * i + 1, 3.0 * i + 2, 3.0 * i + 3));
        }
    }
    // An empty pose list is still passed on as a call with an empty list and is not skipped.
    EXPECT_TRUE(view.pyramidLists[2].empty());
    // The facade does not redraw after pyramids.
    EXPECT_EQ(view.count("requestRedraw"), 0);
}

TEST(ScanRenderResPose, RotateNormalByPoseNormalisesAndTurns)
{
    // A quarter turn about z (column-vector convention) with a translation
    // that must not move a direction.
    DIZ::Matrix4x4 pose = translation(5, 6, 7);
    // Replaces only the upper left 2x2 block with [0 -1; 1 0]. The z axis and the translation stay
    // as they were.
    pose(0, 0) = 0;
    pose(0, 1) = -1;
    pose(1, 0) = 1;
    pose(1, 1) = 0;
    struct Case
    {
        DIZ::Vector3 in;
        DIZ::Vector3 out;
    };
    // The first input (2, 0, 0) is scaled to length one, (1, 0, 0), and turned to (0, 1, 0). If
    // the translation were applied, the result would be (5, 7, 7). The last case has no direction:
    // it must come back as zero, where dividing by its length would give NaN and fail the
    // comparison.
    const Case cases[] = {
        {{2, 0, 0}, {0, 1, 0}},
        {{0, 3, 0}, {-1, 0, 0}},
        {{0, 0, -4}, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const DIZ::Vector3 r = ScanRenderRes::rotateNormalByPose(c.in, pose);
        EXPECT_NEAR(r.x, c.out.x, 1e-6);
        EXPECT_NEAR(r.y, c.out.y, 1e-6);
        EXPECT_NEAR(r.z, c.out.z, 1e-6);
    }
}

// Without a container: one information line per call naming the operation,
// nothing else; drawPyramids, cubeFilterPoints and releaseSceneContainer
// stay silent.
TEST_F(ScanRenderResTest, WithoutContainerEachCallLogsOneLineAndDoesNothing)
{
    const auto model = smallCloud();
    const std::vector<DIZ::Vector3> points(2);
    const nl::MarkRecord markers;
    // Undoes the binding from SetUp, so the calls below meet a facade without a container.
    res.releaseSceneContainer();
    EXPECT_TRUE(logLines().empty());

    struct Case
    {
        // Serves both as trace text and as the method name expected in the log line, so it must
        // match the C++ name exactly.
        const char* op;
        std::function<void()> call;
    };
    // The first two entries pass a null container, which is reported like a call made without one.
    // Calls that build on others internally must still log just one line, under their own name.
    const std::vector<Case> cases{
        {"updateSceneContainer", [&] { res.updateSceneContainer(nullptr); }},
        {"clearSceneContainer", [&] { res.clearSceneContainer(nullptr); }},
        {"initViewData", [&] { res.initViewData(); }},
        {"drawModelCur", [&] { res.drawModelCur(model, true, true, 0); }},
        {"drawModelPnd", [&] { res.drawModelPnd(model, true, true, 0); }},
        {"drawModelSum", [&] { res.drawModelSum(model, true, true, 0); }},
        {"drawModelCacheLast", [&] { res.drawModelCacheLast(model, true, true, 0); }},
        {"drawModelPndWithQuality", [&] { res.drawModelPndWithQuality(model, {}, true, 0); }},
        {"drawModelSumWithQuality", [&] { res.drawModelSumWithQuality(model, {}, true, 0); }},
        {"drawMarksCurMarkWithNormal", [&] { res.drawMarksCurMarkWithNormal(points, points); }},
        {"drawMarksCurMarkWithoutNormal", [&] { res.drawMarksCurMarkWithoutNormal(points); }},
        {"drawMarksSumMarkWithNormal", [&] { res.drawMarksSumMarkWithNormal(points, points); }},
        {"drawMarksTmpMarkWithNormal", [&] { res.drawMarksTmpMarkWithNormal(points, points); }},
        {"drawMarksSumMark", [&] { res.drawMarksSumMark(markers); }},
        {"showMarks", [&] { res.showMarks(true); }},
        {"resetMarks", [&] { res.resetMarks(); }},
        {"showGeodeCur", [&] { res.showGeodeCur(true); }},
        {"showGeodeCurMark", [&] { res.showGeodeCurMark(true); }},
        {"showGeodePnd", [&] { res.showGeodePnd(true); }},
        {"showGeodeSum", [&] { res.showGeodeSum(true); }},
        {"showGeodeSumMark", [&] { res.showGeodeSumMark(true); }},
        {"showGeodeTmpMark", [&] { res.showGeodeTmpMark(true); }},
        {"showGeodeCacheLast", [&] { res.showGeodeCacheLast(true); }},
        {"showGeodeCache", [&] { res.showGeodeCache(true); }},
        {"clearPCGeodeCur", [&] { res.clearPCGeodeCur(); }},
        {"clearPCGeodeCurMark", [&] { res.clearPCGeodeCurMark(); }},
        {"clearPCGeodePnd", [&] { res.clearPCGeodePnd(); }},
        {"clearPCGeodeSum", [&] { res.clearPCGeodeSum(); }},
        {"clearPCGeodeSumMark", [&] { res.clearPCGeodeSumMark(); }},
        {"clearPCGeodeTmpMark", [&] { res.clearPCGeodeTmpMark(); }},
        {"clearGeodeCache", [&] { res.clearGeodeCache(); }},
        {"clearRenderBox", [&] { res.clearRenderBox(); }},
        {"setCurGeoShowInfo", [&] { res.setCurGeoShowInfo(true, 2); }},
        {"prepareCurGeoDepthTest", [&] { res.prepareCurGeoDepthTest(false); }},
        {"updateShowVertexColor", [&] { res.updateShowVertexColor(true); }},
        {"updateBoundingBox", [&] { res.updateBoundingBox(); }},
        {"calcPointsAABB", [&] { res.calcPointsAABB(model, true, 1); }},
        {"home", [&] { res.home(); }},
        {"homeByScene", [&] { res.homeByScene(); }},
        {"homeByPointCloud", [&] { res.homeByPointCloud(0, model, 1, 1, 1, true, 1); }},
        {"homeByCurrentPointCloud", [&] { res.homeByCurrentPointCloud(0, model, 1, 1, 1, true, 1); }},
        {"homeByPointCloudAndMarkers", [&] { res.homeByPointCloudAndMarkers(0, model, points, 1, 1, true, 1); }},
        {"homeByMakerPoints", [&] { res.homeByMakerPoints(1, 1, 1, true, 1); }},
        {"roateCamHalfOfPI", [&] { res.roateCamHalfOfPI(); }},
        {"transCam", [&] { res.transCam(); }},
        {"requestRedraw", [&] { res.requestRedraw(); }},
        {"slotRequestRedraw", [&] { res.slotRequestRedraw(); }},
        {"screenCapture", [&] { EXPECT_FALSE(res.screenCapture("/tmp/none.png")); }},
        {"addTempPointCloudPreview", [&] { res.addTempPointCloudPreview(model); }},
    };
    // The line number is matched as any run of digits, so edits to the source do not break the
    // test. Group 1 captures the method name. Anchors at both ends rule out extra text.
    const std::regex line(R"(^\[line \d+\]ScanRenderRes::(\w+), m_scene is nullptr$)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // The sink keeps the lines of earlier cases, so each case is measured by the growth from
        // here.
        const std::size_t before = logLines().size();
        c.call();
        // The copy needs a name of its own: the match results point into the string that was
        // matched, and m is read after the match.
        const std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), before + 1);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines.back(), m, line)) << lines.back();
        EXPECT_EQ(m[1].str(), c.op);
    }
    // The view was bound until the release above, so this shows that no call of the loop reached
    // it through a kept pointer.
    EXPECT_TRUE(view.calls().empty());
    // addTempPointCloudPreview was among the calls. Without a container it must not leave a name
    // in the ring for which no geode exists.
    EXPECT_TRUE(res.previewNames().isEmpty());
    // The loop called updateShowVertexColor(true), yet the flag stays false: without a container
    // the setting is refused and not stored for later.
    EXPECT_FALSE(res.showVertexColor());

    const std::size_t before = logLines().size();
    res.drawPyramids({translation(0, 0, 0)});
    EXPECT_TRUE(res.cubeFilterPoints().empty());
    // Releasing a second time is allowed and, like the first, adds no log line.
    res.releaseSceneContainer();
    EXPECT_EQ(logLines().size(), before);
    EXPECT_TRUE(view.calls().empty());
}

// Binding to clear: the view is cleared and stays bound; releasing unbinds
// without touching it.
TEST_F(ScanRenderResTest, ClearAndReleaseBinding)
{
    // Gives the old view a preview geode, so that switching containers has something it could
    // wrongly touch there.
    res.addTempPointCloudPreview(smallCloud());
    view.clearCalls();
    PyramidRecordingContainer other;
    res.clearSceneContainer(&other);
    // Exactly one operation: binding this way clears the container but does not create the layer
    // geodes that updateSceneContainer adds.
    EXPECT_EQ(other.ops(), std::vector<std::string>{"clearAll"});
    res.requestRedraw();
    // The redraw arrives at the new container, which proves that it stayed bound after being
    // cleared.
    EXPECT_EQ(other.count("requestRedraw"), 1);

    // Also needed because other is a local that is destroyed before the fixture's res.
    res.releaseSceneContainer();
    res.requestRedraw();
    // Still 1, the count from before the release: the second request went nowhere.
    EXPECT_EQ(other.count("requestRedraw"), 1);
    // From the switch to other onwards the old view received nothing, not even a call to hide its
    // preview.
    EXPECT_TRUE(view.calls().empty());
}

} // namespace
