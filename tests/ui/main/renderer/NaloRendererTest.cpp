// The renderer base: loading and activation, document notices, detection
// overlays, vertex colours, matrices, container binding and pyramids.
#include "RendererFixture.h"

#include "LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// The value -100 means that no signal came. It cannot be -1, because the renderer really sends
// that when nothing is shown.
int lastType(const QSignalSpy& spy)
{
    return spy.isEmpty() ? -100 : spy.last().at(0).value<ModelDataType>();
}

// Vertex v lies at (v, 2v, 3v), so its x coordinate gives back its original number; vertex 5 is at
// (5, 10, 15). Tests can read from the coordinates which vertices were picked after a renumbering.
std::shared_ptr<DIZ::TriMesh> meshOf(int vertices, const std::vector<std::array<int, 3>>& faces)
{
    auto mesh = std::make_shared<DIZ::TriMesh>();
    for (int v = 0; v < vertices; ++v) {
        mesh->InsertVertex(DIZ::Vector3(v, 2.0 * v, 3.0 * v));
    }
    for (const auto& f : faces) {
        mesh->InsertTriangle(f[0], f[1], f[2]);
    }
    return mesh;
}

} // namespace

// Loading the frames again returns before any other step, even the end of the selection that the
// call asks for. The single reset counted at the end comes from the first load.
TEST(NaloRenderer, LoadOfFramesWhileFramesAreShownDoesNothing)
{
    RendererSetup s;
    s.data->framesCloud = cloudOf(5);
    auto r = s.scanRenderer(&s.container);
    r->active(true);
    r->load(ModelData::Frames, true, false);
    ASSERT_EQ(r->modelDataType(), ModelData::Frames);
    QSignalSpy changed(r.get(), &NaloRenderer::sigRenderChanged);
    s.container.clearCalls();
    nltest::LogCapture::instance().clear();

    r->load(ModelData::Frames, true, true);

    EXPECT_TRUE(s.container.calls().empty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(nltest::LogCapture::instance().count("rendering loading begin"), 0);
    EXPECT_EQ(s.host.resets, 1) << "the selection was not ended again";
}

// A type loaded while inactive takes the place of the usual choice at activation. The document
// holds a mesh as well, which a fresh model would prefer, so drawing the cloud proves that the
// recorded type was used.
TEST(NaloRenderer, InactiveLoadRecordsTheTypeAndTheNextActivationDrawsIt)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(4);
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    QSignalSpy changed(r.get(), &NaloRenderer::sigRenderChanged);

    r->load(ModelData::PointCloud, true, false);

    EXPECT_EQ(r->modelDataType(), ModelData::PointCloud);
    EXPECT_EQ(s.container.count("drawModel"), 0);
    EXPECT_EQ(s.container.count("showGeode"), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s.host.resets, 1) << "endSelection still ends the selection";

    r->active(true);
    ASSERT_EQ(s.container.count("drawModel"), 1);
    EXPECT_TRUE(s.container.argsOf("drawModel").first().startsWith(r->pointCloudGeode()));
    EXPECT_TRUE(r->meshGeode().isEmpty()) << "the mesh, first choice of a fresh model, is not drawn";
    EXPECT_EQ(lastType(changed), ModelData::PointCloud);
    EXPECT_TRUE(r->isActive());
}

// A repeated activation must not draw, signal or touch the container. The spy and both records
// start after the first activation, so they show the second one alone.
TEST(NaloRenderer, SecondActivationOnlyLogs)
{
    RendererSetup s;
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    QSignalSpy changed(r.get(), &NaloRenderer::sigRenderChanged);
    s.container.clearCalls();
    nltest::LogCapture::instance().clear();

    r->active(true);

    EXPECT_TRUE(s.container.calls().empty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(nltest::LogCapture::instance().count(" <<----->> active no changed, return "), 1);
}

TEST(NaloRenderer, ActivationDisablesRedrawsWhileDrawingThenHomes)
{
    RendererSetup s;
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    const std::vector<std::string> ops = s.container.ops();
    // Gives the position of an operation's first occurrence in the record, or the record's length
    // when it did not occur.
    const auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    // One pair, off and then on: a missing second call would leave the view without redraws. The
    // next check places the first call of the pair before the draw.
    ASSERT_EQ(s.container.argsOf("setRedrawEnabled"), (QStringList{"false", "true"}));
    EXPECT_LT(at("setRedrawEnabled"), at("drawModel"));
    EXPECT_EQ(ops.back(), "home");

    // Deactivation removes the geodes and keeps the type for the next time.
    r->active(false);
    EXPECT_TRUE(r->meshGeode().isEmpty());
    EXPECT_TRUE(s.container.geodeNames().isEmpty());
    EXPECT_EQ(r->modelDataType(), ModelData::TriMesh);
    EXPECT_FALSE(r->isActive());
}

// The detected indexes 7, 2 and 5 come out as 2, 5 and 7. The third point is recognised by its y
// of 70, which belongs to index 7.
TEST(NaloRenderer, DetectedPointsAreDrawnRedInAscendingOrder)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(10);
    s.data->detected = {7, 2, 5};
    auto r = s.modelRenderer(&s.container);
    r->load(ModelData::PointCloud, false, false);
    r->active(true);

    r->slotDataDetected(ModelData::PointCloud, Detect::Overlap);

    ASSERT_EQ(s.container.points.size(), 3u);
    EXPECT_DOUBLE_EQ(s.container.points[0].x, 2.0);
    EXPECT_DOUBLE_EQ(s.container.points[1].x, 5.0);
    EXPECT_DOUBLE_EQ(s.container.points[2].y, 70.0);
    // The recorded arguments are the overlay's name, the number of points and the colour.
    EXPECT_EQ(s.container.argsOf("drawResultPoints").first(), r->overlayGeode() + ",3,#ff0000");
    EXPECT_TRUE(s.container.isGeodeVisible(r->overlayGeode()));
    EXPECT_TRUE(s.container.isGeodeVisible(r->pointCloudGeode())) << "the detected type shows beneath";
}

// The two faces use vertices 0, 1, 3 and 5, the shared ones stored once, and these become 0, 1, 2
// and 3 in ascending order. Face 1 (5, 1, 3) turns into 3, 1, 2 and face 3 (3, 1, 0) into 2, 1, 0.
// The faces are sorted too: face 1 comes first although the detection lists 3 before 1.
TEST(NaloRenderer, DetectedFacesSharingAnEdgeAreRenumberedFromZero)
{
    RendererSetup s;
    // Faces 1 (5, 1, 3) and 3 (3, 1, 0) share the edge 1-3.
    s.data->triMesh = meshOf(6, {{0, 1, 2}, {5, 1, 3}, {2, 4, 5}, {3, 1, 0}});
    s.data->detected = {3, 1};
    auto r = s.modelRenderer(&s.container);
    r->active(true);

    r->slotDataDetected(ModelData::TriMesh, Detect::Isolation);

    ASSERT_EQ(s.container.vertices.size(), 4u);
    const std::vector<double> xs{s.container.vertices[0].x, s.container.vertices[1].x, s.container.vertices[2].x,
                                 s.container.vertices[3].x};
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 3, 5}));
    EXPECT_EQ(s.container.indices, (std::vector<unsigned>{3, 1, 2, 2, 1, 0}));
    EXPECT_TRUE(s.container.isGeodeVisible(r->overlayGeode()));
}

TEST(NaloRenderer, DetectionNoticesWithoutResultOrCleared)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(10);
    s.data->detected = {1};
    auto r = s.modelRenderer(&s.container);
    r->load(ModelData::PointCloud, false, false);
    r->active(true);
    r->slotDataDetected(ModelData::PointCloud, Detect::Overlap);
    // The name is kept for the end of the test, when the renderer no longer knows it but the
    // container must still be asked whether the geode is gone.
    const QString overlay = r->overlayGeode();
    ASSERT_FALSE(overlay.isEmpty());

    // An empty result leaves the earlier overlay where it is.
    s.data->detected.clear();
    r->slotDataDetected(ModelData::PointCloud, Detect::Isolation);
    EXPECT_EQ(r->overlayGeode(), overlay);
    EXPECT_TRUE(s.container.isGeodeVisible(overlay));

    // A cleared detection (sent with type 6) removes it whatever the type.
    r->slotDataDetected(ModelData::NoData, static_cast<DetectType>(-1));
    EXPECT_TRUE(r->overlayGeode().isEmpty());
    EXPECT_FALSE(s.container.hasGeode(overlay));
}

TEST(NaloRenderer, DetectionWithoutDataLeavesAnEmptyOverlay)
{
    RendererSetup s;
    s.data->detected = {0, 1};
    auto r = s.modelRenderer(&s.container);
    // The document is filled after the renderer was made and before it is activated. It gets a
    // mesh only, so the cloud detection below finds nothing to take points from.
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    r->active(true);
    nltest::LogCapture::instance().clear();

    r->slotDataDetected(ModelData::PointCloud, Detect::Overlap);

    EXPECT_EQ(nltest::LogCapture::instance().count("No point cloud data in document."), 1);
    // The overlay geode is created before the data is looked up, so it exists although no points
    // were drawn into it.
    EXPECT_TRUE(s.container.hasGeode(r->overlayGeode()));
    EXPECT_EQ(s.container.count("drawResultPoints"), 0);
}

TEST(NaloRenderer, ModelChangeToNothingHidesEverythingAndEndsTheSelection)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(10);
    s.data->detected = {1};
    s.data->multiFrame = cloudOf(2);
    s.data->framesCloud = cloudOf(3);
    auto r = s.scanRenderer(&s.container);
    // The frames are shown first and the point cloud after them, so that the multi-frame cloud,
    // the frames view, the cloud and an overlay all exist when the document reports that nothing
    // is left.
    r->load(ModelData::Frames, false, false);
    r->active(true);
    r->load(ModelData::PointCloud, false, false);
    r->slotDataDetected(ModelData::PointCloud, Detect::Overlap);
    const QString multiFrame = r->multiFrameGeode();
    ASSERT_FALSE(multiFrame.isEmpty());
    // Both spies are created after the preparation, so they count just what the document's signal
    // causes.
    QSignalSpy changed(r.get(), &NaloRenderer::sigRenderChanged);
    QSignalSpy ended(r.get(), &NaloRenderer::sigSelectEnd);
    nltest::LogCapture::instance().clear();

    emit s.scanDocument.signalDataChanged(static_cast<ModelDataType>(-1));

    EXPECT_FALSE(s.container.isGeodeVisible(r->pointCloudGeode()));
    EXPECT_FALSE(s.container.isGeodeVisible(r->framesViewGeode()));
    EXPECT_TRUE(s.container.isGeodeVisible(multiFrame)) << "the multi-frame cloud stays";
    EXPECT_TRUE(r->overlayGeode().isEmpty());
    // The listeners are told -1 as well, so they can follow the view becoming empty.
    EXPECT_EQ(lastType(changed), -1);
    EXPECT_EQ(ended.count(), 1);
    // The container's record was not cleared in this test. The count is still 1 because both loads
    // above were told not to end the selection.
    EXPECT_EQ(s.container.count("clearSelector"), 1);
    EXPECT_EQ(nltest::LogCapture::instance().count("Unsurport model datat type in ScanRender, modelDataType=-1"), 1);
}

TEST(NaloRenderer, ModelChangeDrawsTheChangedDataAgain)
{
    RendererSetup s;
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    s.container.clearCalls();

    // The signal comes from the document, so this also checks that the renderer is connected to
    // it.
    emit s.modelDocument.signalDataChanged(ModelData::TriMesh);

    // The load finds the mesh clean; the change draws it all the same.
    EXPECT_EQ(s.container.count("drawModel"), 1);
    EXPECT_EQ(s.container.count("setCurrentGeode"), 1);
}

TEST(NaloRenderer, PartialUpdatesReachOnlyAnActiveRenderersDrawnGeode)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(10);
    auto r = s.modelRenderer(&s.container);
    // The notice arrives before the first activation, when there is no geode that could be updated
    // in part.
    emit s.modelDocument.signalDataChangedByIndexs(ModelData::PointCloud, std::vector<int>{1, 2});
    EXPECT_EQ(s.container.count("updateModelPart"), 0) << "inactive: indices dropped";

    r->active(true);
    emit s.modelDocument.signalDataChangedByIndexs(ModelData::PointCloud, std::vector<int>{1, 2, 3});
    // The record ends with the number of indexes, 3 here. It is the only entry, so the two indexes
    // dropped earlier are not sent later by the activation.
    EXPECT_EQ(s.container.argsOf("updateModelPart"), QStringList{r->pointCloudGeode() + ",3"});

    nltest::LogCapture::instance().clear();
    // The document holds just a cloud, so an update for the mesh ends in a notice in the log.
    emit s.modelDocument.signalDataChangedByIndexs(ModelData::TriMesh, std::vector<int>{1});
    EXPECT_EQ(nltest::LogCapture::instance().count("Document has no mesh data"), 1);
}

// While a playback runs it is the shown geode, so it alone is recoloured at once. Types 0 to 3 are
// marked dirty so that they pick up the new setting when they are next drawn.
TEST(NaloRenderer, VertexColourSwitchRecoloursTheShownGeodeAndMarksTheOthers)
{
    RendererSetup s;
    s.data->framesCloud = cloudOf(3);
    s.data->playback = cloudOf(2);
    auto r = s.scanRenderer(&s.container);
    r->load(ModelData::Frames, false, false);
    r->active(true);
    ASSERT_FALSE(r->playbackGeode().isEmpty());

    r->setShowVertexColor(false);

    EXPECT_EQ(s.container.argsOf("setGeodeShowVertexColor"), QStringList{r->playbackGeode() + ",false"});
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(r->isDirty(t)) << t;
    }
}

TEST(NaloRenderer, MatrixIsKeptOnlyWithAContainerAndReappliedToANewGeode)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(4);
    auto r = s.modelRenderer(nullptr);
    DIZ::Matrix4x4 m;
    m.InitIdentityTransform();
    // With no container bound the matrix is dropped without an error, so a caller has to bind the
    // container first.
    r->setMatrix(m);
    r->setContainer(&s.container);
    r->load(ModelData::PointCloud, false, false);
    r->active(true);
    EXPECT_EQ(s.container.count("setGeodeMatrix"), 0) << "no container: the matrix was not kept";

    // This time a container is bound and the matrix is kept. Deactivating removes the geode, and
    // the next activation has to make a new one and put the matrix on it.
    r->setMatrix(m);
    r->active(false);
    // Clearing here removes the direct call made by setMatrix() from the record, so the one left
    // below is the matrix being applied again.
    s.container.clearCalls();
    r->active(true);
    EXPECT_EQ(s.container.argsOf("setGeodeMatrix"), QStringList{r->pointCloudGeode()});
}

TEST(NaloRenderer, RebindingMovesTheGeodesOutOfTheOldContainer)
{
    RendererSetup s;
    TracingContainer other; // outlives the renderer, whose destructor clears it
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    ASSERT_EQ(s.container.geodeNames().size(), 1);

    s.container.clearCalls();
    // Binding the same container must stay without effect; otherwise the drawn geodes would be
    // removed for nothing.
    r->setContainer(&s.container);
    EXPECT_TRUE(s.container.calls().empty()) << "the same container again changes nothing";

    r->setContainer(&other);
    EXPECT_TRUE(s.container.geodeNames().isEmpty());
    // The names are forgotten with the geodes, so no name from the old container is used in the
    // new one.
    EXPECT_TRUE(r->meshGeode().isEmpty());
    EXPECT_EQ(r->container(), &other);
    // The renderer is destroyed here on purpose, while the container is still alive to record the
    // call.
    r.reset();
    EXPECT_EQ(other.argsOf("drawPyramids"), QStringList{"0"}) << "the destructor clears the pyramids";
}

// Each call has to cope with a missing container and return a neutral value: false for the
// capture, 0 for the selector and an empty set for the selection. No beginning of a selection is
// announced either.
TEST(NaloRenderer, OperationsWithoutAContainerDoNothing)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(4);
    auto r = s.modelRenderer(nullptr);
    QSignalSpy begun(r.get(), &NaloRenderer::sigSelectBegin);
    r->active(true);
    r->load(ModelData::PointCloud, true, true);
    r->beginSelect(4, {});
    r->setColor(Qt::red);
    r->showFramePyramids();
    r->endSelect();
    EXPECT_FALSE(r->screenCapture("/tmp/x.png", -1));
    EXPECT_EQ(r->selectorType(), 0);
    EXPECT_TRUE(r->selectedIndexSet().empty());
    EXPECT_EQ(begun.count(), 0);
    EXPECT_EQ(s.host.resets, 1) << "ending the selection still resets the main window's record";
    EXPECT_TRUE(r->pointCloudGeode().isEmpty());
}

TEST(NaloRenderer, SelectionToolsFollowTheLightingSwitch)
{
    RendererSetup s;
    s.data->triMesh = meshOf(3, {{0, 1, 2}});
    auto r = s.modelRenderer(&s.container);
    r->active(true);
    // Drops what the activation may have recorded, so the list below comes from the tools alone.
    s.host.lighting.clear();
    QSignalSpy begun(r.get(), &NaloRenderer::sigSelectBegin);

    r->beginSelect(5, {}); // the click tool keeps the light control
    // Type 4 switches the light off and endSelect() switches it on again, which gives the false
    // and true below. Both tools announce their beginning, hence a count of 2.
    r->beginSelect(4, {});
    r->endSelect();
    EXPECT_EQ(begun.count(), 2);
    EXPECT_EQ(s.host.lighting, (std::vector<bool>{false, true}));

    // Without action 321 the light steps are skipped.
    delete s.host.actions.take(IRendererHost::kLighting);
    s.host.lighting.clear();
    r->beginSelect(4, {});
    r->endSelect();
    EXPECT_TRUE(s.host.lighting.empty());
}

TEST(NaloRenderer, FramePyramidsOnlyWithThePreviewCacheOrFrames)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(4);
    s.data->preview = cloudOf(4);
    FrameDisplayState state;
    state.selected = true;
    state.pose.InitIdentityTransform();
    s.data->states.insert(3, state);
    s.data->states.insert(8, FrameDisplayState());
    auto r = s.scanRenderer(&s.container);
    // A scan with a cloud and a preview starts with the cloud, for which no pyramids are drawn.
    r->active(true); // shows the point cloud

    r->showFramePyramids();
    EXPECT_EQ(s.container.count("drawPyramids"), 0);

    r->load(ModelData::PreviewCache, true, false);
    r->showFramePyramids();
    // The document has display states for frames 3 and 8, so two pyramids are drawn.
    EXPECT_EQ(s.container.argsOf("drawPyramids").last(), "2");
    r->addFramePyramid(3);
    r->addFramePyramid(4); // no display state
    // Two calls lead to one added pyramid, because a frame without a display state is skipped.
    EXPECT_EQ(s.container.count("addPyramid"), 1);
    r->clearPyramids();
    // Clearing is done by drawing an empty set, which is recorded as 0.
    EXPECT_EQ(s.container.argsOf("drawPyramids").last(), "0");
}
