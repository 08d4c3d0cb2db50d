// What the model and scan renderers draw: first activations, the preview
// cache, the frames view with its per-frame geodes, and markers.
#include "RendererFixture.h"

#include "LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// One face is enough where a test asks only whether a mesh is there and which geode it gets.
std::shared_ptr<DIZ::TriMesh> triangle()
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->InsertVertex(DIZ::Vector3(0, 0, 0));
    mesh->InsertVertex(DIZ::Vector3(1, 0, 0));
    mesh->InsertVertex(DIZ::Vector3(0, 1, 0));
    mesh->InsertTriangle(0, 1, 2);
    return mesh;
}

// The callers store the entry under the same number as its position. The cloud is what earns a
// frame its geode; an entry without one gets none.
FrameEntry frameWithCloud(int index)
{
    FrameEntry e;
    e.position = index;
    e.cloud = cloudOf(3);
    e.pose.InitIdentityTransform();
    return e;
}

} // namespace

// First activation of each kind of document: what is drawn and recorded.
TEST(EditRenderer, FirstActivationChoosesTheFirstDataThere)
{
    // The five flags say what the document holds before the first activation. The source type
    // matters only in the rows with markers.
    struct Case
    {
        const char* what;
        bool scan;
        bool textured, mesh, cloud, preview, markers;
        int sourceType;
        int expectedType; // -1: nothing drawn
    };
    // The rows fix an order of choice. A scan prefers the textured mesh, then the cloud, then the
    // preview. A model takes the mesh before the cloud and never picks the textured mesh on its
    // own, even when it has nothing else. Markers are chosen for source types 6 and 7, while type
    // 5 leaves the view empty although the markers are there.
    const Case cases[] = {
        {"model with all three shows the mesh", false, true, true, true, false, false, 0, ModelData::TriMesh},
        {"model with only a cloud", false, false, false, true, false, false, 0, ModelData::PointCloud},
        {"model with a textured mesh only", false, true, false, false, false, false, 0, -1},
        {"scan with a textured mesh", true, true, true, true, true, false, 0, ModelData::TextureMesh},
        {"scan with a cloud and a preview", true, false, false, true, true, false, 0, ModelData::PointCloud},
        {"scan with only a preview", true, false, false, false, true, false, 0, ModelData::PreviewCache},
        {"marker scan of source type 6", true, false, false, false, false, true, 6, ModelData::Markers},
        {"marker scan of source type 7", true, false, false, false, false, true, 7, ModelData::Markers},
        {"marker scan of source type 5", true, false, false, false, false, true, 5, -1},
        {"empty scan", true, false, false, false, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RendererSetup s;
        if (c.textured) {
            s.data->texturedMesh = triangle();
            s.data->texturePath = "/tmp/texture.png";
        }
        if (c.mesh) {
            s.data->triMesh = triangle();
        }
        if (c.cloud) {
            s.data->pointCloud = cloudOf(4);
        }
        if (c.preview) {
            s.data->preview = cloudOf(4);
        }
        if (c.markers) {
            s.data->markers.points.resize(2);
        }
        s.data->sourceType = c.sourceType;
        // Declared after the setup, the renderer is destroyed before it. That order matters
        // because its destructor still calls the container.
        std::unique_ptr<NaloRenderer> r;
        if (c.scan) {
            r = s.scanRenderer(&s.container);
        } else {
            r = s.modelRenderer(&s.container);
        }
        // The spy has to be in place before the activation, which emits the signal while it runs.
        QSignalSpy changed(r.get(), &NaloRenderer::sigRenderChanged);
        nltest::LogCapture::instance().clear();

        r->active(true);

        EXPECT_EQ(static_cast<int>(r->modelDataType()), c.expectedType);
        // The change is announced exactly once even when nothing is drawn, then with -1. The
        // assertion also guards the access to the first entry below.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(static_cast<int>(changed.first().at(0).value<ModelDataType>()), c.expectedType);
        // Markers are drawn by a call of their own, so the sum counts one draw whichever kind was
        // chosen.
        const int draws = s.container.count("drawModel") + s.container.count("drawMarks");
        EXPECT_EQ(draws, c.expectedType == -1 ? 0 : 1);
        EXPECT_EQ(s.container.ops().back(), "home");
        const bool noData = !c.textured && !c.mesh && !c.cloud && !c.preview && !c.markers;
        // A model with only a textured mesh gets the notice too, because a model does not count
        // that mesh as data. The marker scan of source type 5 draws nothing and still logs
        // nothing, since its markers are data.
        const bool modelWithoutData = !c.scan && !c.mesh && !c.cloud;
        EXPECT_EQ(nltest::LogCapture::instance().count("Document has no data"), noData || modelWithoutData ? 1 : 0);
    }
}

TEST(EditRenderer, TexturedMeshGeodeIsMadeByTheDrawAndOnlyTheCloudGetsTheMatrix)
{
    RendererSetup s;
    s.data->texturedMesh = triangle();
    s.data->texturePath = "/tmp/t.png";
    s.data->triMesh = triangle();
    s.data->pointCloud = cloudOf(2);
    auto r = s.modelRenderer(&s.container);
    DIZ::Matrix4x4 m;
    m.InitIdentityTransform();
    // The matrix is handed over before there is a geode to put it on. The renderer keeps it and
    // applies it when the cloud's geode is made.
    r->setMatrix(m); // no geode yet
    s.container.clearCalls();
    // The activation draws the plain mesh and the two loads add the other types, so all three
    // kinds of geode are compared in one run.
    r->active(true);
    r->load(ModelData::TextureMesh, true, false);
    r->load(ModelData::PointCloud, true, false);

    const QStringList added = s.container.argsOf("addGeode");
    EXPECT_TRUE(added.contains(r->meshGeode()));
    EXPECT_TRUE(added.contains(r->pointCloudGeode()));
    // The container never gets a separate request to add this geode; its name first reaches it as
    // an argument of the draw call.
    EXPECT_FALSE(added.contains(r->texturedMeshGeode()));
    EXPECT_TRUE(s.container.argsOf("drawModel").contains(r->texturedMeshGeode() + ",true,true,#000000,/tmp/t.png"));
    // All three types were drawn after the matrix was set, yet the list holds the cloud's geode
    // alone.
    EXPECT_EQ(s.container.argsOf("setGeodeMatrix"), QStringList{r->pointCloudGeode()});
    EXPECT_TRUE(s.container.isGeodeVisible(r->pointCloudGeode()));
    EXPECT_FALSE(s.container.isGeodeVisible(r->meshGeode()));
}

TEST(EditRenderer, ModelRendererRefusesScanTypes)
{
    RendererSetup s;
    s.data->triMesh = triangle();
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    nltest::LogCapture::instance().clear();

    r->load(ModelData::PreviewCache, true, false);

    // The refused type still hides what was shown, so the view ends up empty.
    EXPECT_FALSE(s.container.isGeodeVisible(r->meshGeode()));
    EXPECT_EQ(nltest::LogCapture::instance().count("Unsurport model type in ModelRender, modelDataType=: 0"), 1);
    // The refused type is recorded all the same, so modelDataType() tells what was asked for last,
    // not what can be seen.
    EXPECT_EQ(r->modelDataType(), ModelData::PreviewCache);
}

// The first preview-cache draw goes through the container's worker (its
// waiting dialog), a repeat is converted at once, and after another type
// the worker is used again.
TEST(EditRenderer, PreviewCacheDrawsUseTheDialogOnlyAfterAnotherType)
{
    RendererSetup s;
    s.data->preview = cloudOf(6);
    s.data->triMesh = triangle();
    auto r = s.scanRenderer(&s.container);
    // While inactive this only records the type, so the activation below makes the first preview
    // draw.
    r->load(ModelData::PreviewCache, false, false);
    r->active(true);
    EXPECT_EQ(s.container.count("drawModel"), 1);
    EXPECT_EQ(s.container.count("drawModelWithQuality"), 0);

    // The same type twice in a row takes the direct path: the count of drawModel stays at 1 and
    // drawModelWithQuality appears.
    r->render(ModelData::PreviewCache);
    EXPECT_EQ(s.container.count("drawModel"), 1);
    ASSERT_EQ(s.container.count("drawModelWithQuality"), 1);
    EXPECT_TRUE(s.container.argsOf("drawModelWithQuality").first().startsWith(r->previewCacheGeode()));

    r->render(ModelData::TriMesh);
    // Clearing the record here leaves only the second visit to the preview cache in the counts
    // below.
    s.container.clearCalls();
    r->render(ModelData::PreviewCache);
    EXPECT_EQ(s.container.count("drawModel"), 1);
    EXPECT_EQ(s.container.count("drawModelWithQuality"), 0);
}

// The pyramid request inside the first preview-cache draw still sees no
// type; the main window's reaction to the render change then shows them.
TEST(EditRenderer, PreviewCachePyramidsShowAfterTheRenderChange)
{
    RendererSetup s;
    s.data->preview = cloudOf(6);
    s.data->states.insert(1, FrameDisplayState());
    auto r = s.scanRenderer(&s.container);
    // The handler does what the main window does on a render change: clear, draw again, then set
    // the visibility from the checked action. It must be connected before the activation that
    // emits the signal. With the renderer as context object the connection ends with it, so the
    // captured reference is not used later.
    QObject::connect(r.get(), &NaloRenderer::sigRenderChanged, r.get(), [&]() {
        r->clearPyramids();
        r->showFramePyramids();
        r->setPyramidsVisible(IRendererHost::isChecked(&s.host, IRendererHost::kShowShootingPositions));
    });

    r->active(true);

    const QStringList shown = s.container.argsOf("showPyramids");
    // At least two requests are needed to tell them apart: the first comes from inside the draw
    // and the last from the handler.
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first(), "false");
    EXPECT_EQ(shown.last(), "true");
    // One display state was put into the document, so one pyramid is drawn.
    EXPECT_EQ(s.container.argsOf("drawPyramids").last(), "1");

    // With the point cloud shown the layer stays hidden.
    s.data->pointCloud = cloudOf(2);
    r->load(ModelData::PointCloud, true, false);
    EXPECT_EQ(s.container.argsOf("showPyramids").last(), "false");
}

TEST(EditRenderer, DrawFramesMakesGeodesOnlyForNewFramesWithPoints)
{
    RendererSetup s;
    s.data->frames[3] = frameWithCloud(3);
    s.data->frames[8] = frameWithCloud(8);
    s.data->frames[9] = FrameEntry(); // no cloud
    auto r = s.scanRenderer(&s.container);
    // Frame 3 gets its geode here, so that the second call meets one known frame and one new one.
    r->drawFrames({3}, false, 0);
    const QString frame3 = r->frameGeodeName(3);
    ASSERT_FALSE(frame3.isEmpty());
    s.container.clearCalls();

    // Frame 3 keeps its geode, so just frame 8 is added and given a matrix. The old highlight is
    // cleared before anything else, and the highlight and the camera both go to frame 8, the last
    // in the list.
    r->drawFrames({3, 8}, true, 1);

    const QString frame8 = r->frameGeodeName(8);
    ASSERT_FALSE(frame8.isEmpty());
    EXPECT_EQ(r->frameGeodeName(3), frame3);
    EXPECT_EQ(s.container.ops().front(), "clearPyramidHighlight");
    EXPECT_EQ(s.container.argsOf("addGeode"), QStringList{frame8});
    EXPECT_EQ(s.container.argsOf("setGeodeMatrix"), QStringList{frame8});
    EXPECT_EQ(s.container.argsOf("highlightPyramid"), QStringList{"8"});
    EXPECT_EQ(s.container.argsOf("homeCamByGeode").size(), 1);
    EXPECT_TRUE(s.container.argsOf("homeCamByGeode").first().startsWith(frame8));

    // A last frame without points does not move the camera.
    s.container.clearCalls();
    // Frame 8 has points, but only the last index counts for the camera, and frame 9 has no cloud.
    r->drawFrames({8, 9}, true, 1);
    EXPECT_EQ(s.container.count("homeCamByGeode"), 0);
    EXPECT_TRUE(r->frameGeodeName(9).isEmpty());
    EXPECT_TRUE(r->frameGeodeName(12).isEmpty());

    // Frame 12 was never drawn; an unknown index in the list is passed over and does not stop the
    // removal of frame 3.
    r->removeFrameGeodes({3, 12});
    EXPECT_TRUE(r->frameGeodeName(3).isEmpty());
    EXPECT_FALSE(s.container.hasGeode(frame3));
    r->clearFrameGeodes();
    EXPECT_TRUE(r->frameGeodeName(8).isEmpty());
    EXPECT_TRUE(s.container.geodeNames().isEmpty());
}

TEST(EditRenderer, FramesViewWithPlaybackAndFrameFlag)
{
    RendererSetup s;
    s.data->framesCloud = cloudOf(5);
    s.data->playback = cloudOf(2);
    s.data->frames[4] = frameWithCloud(4);
    auto r = s.scanRenderer(&s.container);
    // Frame geodes can be made while the renderer is inactive. Frame 4 needs its geode by now for
    // the activation to draw it with the frames view.
    r->drawFrames({4}, false, 0);
    r->load(ModelData::Frames, false, false);
    r->active(true);

    // A running playback hides the frames-view cloud and is drawn in blue.
    EXPECT_FALSE(s.container.isGeodeVisible(r->framesViewGeode()));
    EXPECT_TRUE(s.container.isGeodeVisible(r->playbackGeode()));
    // In the recorded arguments the geode's name comes first and the colour fourth, which tells
    // the playback from the green frame clouds.
    EXPECT_TRUE(s.container.argsOf("drawModelWithQuality").contains(r->playbackGeode() + ",false,true,#0000ff,,0"));
    EXPECT_TRUE(s.container.argsOf("drawModelWithQuality").contains(r->frameGeodeName(4) + ",false,true,#00ff00,,0"));

    // Without the frame flag only the green frame clouds remain.
    r->setFrameFlag(false);
    // The view is drawn again after the flag changes, and the checks below look at the result of
    // that draw.
    r->render(ModelData::Frames);
    EXPECT_FALSE(s.container.isGeodeVisible(r->playbackGeode()));
    EXPECT_FALSE(s.container.isGeodeVisible(r->framesViewGeode()));

    // The playback's end removes its geode on the next refresh.
    s.data->playback.reset();
    // The name is saved because the renderer forgets it on the refresh, and the container could
    // not be asked about it afterwards.
    const QString playback = r->playbackGeode();
    r->slotRefreshFrame();
    EXPECT_TRUE(r->playbackGeode().isEmpty());
    EXPECT_FALSE(s.container.hasGeode(playback));
}

TEST(EditRenderer, MultiFrameCloudBecomesTheCurrentGeodeAndOutlivesClearGeodes)
{
    RendererSetup s;
    s.data->multiFrame = cloudOf(3);
    auto r = s.scanRenderer(&s.container);
    r->load(ModelData::Frames, false, false);
    r->active(true);
    const QString multi = r->multiFrameGeode();
    ASSERT_FALSE(multi.isEmpty());
    EXPECT_EQ(s.container.currentGeode(), multi);

    // The multi-frame cloud belongs with the frame geodes: clearGeodes() leaves it alone and
    // clearFrameGeodes() removes it, both from the renderer and from the container.
    r->clearGeodes();
    EXPECT_EQ(r->multiFrameGeode(), multi);
    r->clearFrameGeodes();
    EXPECT_TRUE(r->multiFrameGeode().isEmpty());
    EXPECT_FALSE(s.container.hasGeode(multi));
}

TEST(EditRenderer, MarkersAreShownAlone)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(3);
    s.data->markers.kind = 0;
    s.data->markers.points.resize(3);
    auto r = s.scanRenderer(&s.container);
    // The point cloud is drawn first, so there is something visible for the markers to replace.
    r->active(true);
    s.container.clearCalls();

    r->load(ModelData::Markers, true, false);

    EXPECT_EQ(s.container.count("hideAllGeodes"), 1);
    EXPECT_EQ(s.container.argsOf("drawMarks"), QStringList{r->markerGeode() + ",true,true"});
    EXPECT_TRUE(s.container.isGeodeVisible(r->markerGeode()));
    EXPECT_FALSE(s.container.isGeodeVisible(r->pointCloudGeode()));

    r->active(false);
    EXPECT_TRUE(r->markerGeode().isEmpty());
    // The count runs from the clearing above and so covers the load and the deactivation together.
    EXPECT_GE(s.container.count("resetMarks"), 2);
}

// Visibility is requested for every type, but the renderer passes it on only for types 0 and 4 and
// turns it into a hide for the rest, -1 included.
TEST(EditRenderer, ScanPyramidVisibilityFollowsTheShownType)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(3);
    auto r = s.scanRenderer(&s.container);
    const struct
    {
        int type;
        bool visible;
    } cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        r->load(static_cast<ModelDataType>(c.type), false, false); // inactive: records only
        r->setPyramidsVisible(true);
        EXPECT_EQ(s.container.argsOf("showPyramids").last(), c.visible ? "true" : "false") << c.type;
    }
    // After a reset the type is the preview cache, which is number 0, and not the -1 that stands
    // for nothing drawn.
    r->resetModelDataType();
    EXPECT_EQ(r->modelDataType(), ModelData::PreviewCache);
}
