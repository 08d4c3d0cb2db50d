/*
 * Drives the real frame over recording views and a scripted aligner and checks what reaches the
 * views, the signals and the project. The first tests cover work modes, display settings and
 * cursor handling; the next ones follow documents into renderers, titles and picked points. The
 * last group runs alignments and merges, where matrices set in the aligner log must end up with
 * the right model, both on screen and in the stored merge sources. Models have to be opened
 * through openModel() before the frame can show or merge them.
 */
#include "FrameTestSupport.h"

#include "LogCapture.h"
#include "NaloDocument.h"
#include "NaloRenderer.h"
#include "ProjectPropertyId.h"

#include <QDir>
#include <QSignalSpy>

namespace {

using frametest::FrameFixture;
using frametest::FrameView;

class NaloFrameTest : public FrameFixture
{
protected:
    // Visibility of the five views as "SHHHH" (S shown, H hidden).
    QString visibility()
    {
        QString out;
        for (int i = 0; i < 5; ++i) {
            // isHidden() reads the state of the widget itself. isVisible() would be false for
            // every view as long as the frame is not on screen, whatever the layout.
            out += view(i).widget()->isHidden() ? QLatin1Char('H') : QLatin1Char('S');
        }
        return out;
    }
};

TEST_F(NaloFrameTest, StartsWithEveryViewHiddenAndOnlyTheMainViewTakingPresets)
{
    EXPECT_EQ(NaloFrame::instance(), m_frame.get());
    EXPECT_EQ(visibility(), QStringLiteral("HHHHH"));
    EXPECT_EQ(m_frame->workMode(), NaloFrame::WORK_MODE_NONE);
    EXPECT_EQ(m_frame->alignMode(), NaloFrame::Align_MODE_FEATURE);
    // last() needs a recorded call, so this also relies on the frame having set the button while
    // it was being built.
    EXPECT_EQ(view(0).argsOf("setLightDirectionButtonVisible").last(), QStringLiteral("false"));
    EXPECT_TRUE(view(0).displayState().colorMaskEnabled);
    for (int i = 1; i < 5; ++i) {
        EXPECT_FALSE(view(i).displayState().colorMaskEnabled) << i;
        EXPECT_FALSE(view(i).displayState().materialMaskEnabled) << i;
    }

    // The frame keeps the mask as its own setting, but the four other views must not even be
    // called.
    m_frame->setModelColorMask(3);
    EXPECT_EQ(m_frame->modelColorMask(), 3);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(view(i).count("setModelColorMask"), 0) << i;
    }
}

// Entering the edit mode (a fused model, an opened one) leaves the light off;
// only the light switch shows it there.
TEST_F(NaloFrameTest, LightControlShowsOnlyWhenSwitchedOnInEditMode)
{
    // last() reads the most recent call to the main view. Entering edit mode alone must give
    // false; the explicit switch then turns the button on and off.
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    EXPECT_EQ(view(0).argsOf("setLightDirectionButtonVisible").last(), QStringLiteral("false"));
    m_frame->setLightDirectionButtonVisible(true);
    EXPECT_EQ(view(0).argsOf("setLightDirectionButtonVisible").last(), QStringLiteral("true"));
    m_frame->setLightDirectionButtonVisible(false);
    EXPECT_EQ(view(0).argsOf("setLightDirectionButtonVisible").last(), QStringLiteral("false"));
    // In scan mode the same request is turned down: the view is still told false although the
    // switch asked for true.
    m_frame->setWorkMode(NaloFrame::WORK_MODE_SCAN);
    m_frame->setLightDirectionButtonVisible(true);
    EXPECT_EQ(view(0).argsOf("setLightDirectionButtonVisible").last(), QStringLiteral("false"));
}

TEST_F(NaloFrameTest, WorkModesLayTheViewsOutAndSignalOnlyChanges)
{
    QSignalSpy changing(m_frame.get(), &NaloFrame::sigWorkModeChanging);
    QSignalSpy changed(m_frame.get(), &NaloFrame::sigWorkModeChanged);
    // Reads the mode from inside the changing signal. Listeners are expected to find the old mode
    // there, NONE on the way to EDIT, so they can still act on what is being left.
    NaloFrame::WorkMode seenWhileChanging = NaloFrame::WORK_MODE_NONE;
    QObject::connect(m_frame.get(), &NaloFrame::sigWorkModeChanging, m_frame.get(),
            [&] { seenWhileChanging = m_frame->workMode(); });

    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    EXPECT_EQ(visibility(), QStringLiteral("SHHHH"));
    ASSERT_EQ(changed.size(), 1);
    // The signal carries the old mode first and the new one second.
    EXPECT_EQ(changed[0][0].value<NaloFrame::WorkMode>(), NaloFrame::WORK_MODE_NONE);
    EXPECT_EQ(changed[0][1].value<NaloFrame::WorkMode>(), NaloFrame::WORK_MODE_EDIT);
    EXPECT_EQ(seenWhileChanging, NaloFrame::WORK_MODE_NONE);

    // Setting the mode that is already active emits neither signal, so both counts stay at 1.
    m_frame->setWorkMode(NaloFrame::WORK_MODE_EDIT);
    EXPECT_EQ(changing.size(), 1);
    EXPECT_EQ(changed.size(), 1);

    // The align mode is still the default, feature, so alignment opens with the feature view
    // alone.
    m_frame->setWorkMode(NaloFrame::WORK_MODE_ALIGNMENT);
    EXPECT_EQ(visibility(), QStringLiteral("HSHHH"));

    // Marker alignment keeps the picking views as they were; -1 lays out the same.
    m_frame->setAlignViewMode(NaloFrame::Align_MODE_MARKER);
    // Upper and lower are hidden here because they were hidden before; marker mode itself adds
    // just the result view.
    EXPECT_EQ(visibility(), QStringLiteral("HHHHS"));
    // With 2 both picking views appear, and they stay through the change to Align_MODE_NONE
    // because that layout keeps them too.
    m_frame->setMarkViewsVisible(2);
    EXPECT_EQ(visibility(), QStringLiteral("HHSSS"));
    m_frame->setAlignViewMode(NaloFrame::Align_MODE_NONE);
    EXPECT_EQ(visibility(), QStringLiteral("HHSSS"));
    // Feature alignment hides the picking views for good: on the later return to marker mode they
    // are kept hidden until they are asked for again.
    m_frame->setAlignViewMode(NaloFrame::Align_MODE_FEATURE);
    EXPECT_EQ(visibility(), QStringLiteral("HSHHH"));
    m_frame->setMarkViewsVisible(2); // nothing in feature alignment
    EXPECT_EQ(visibility(), QStringLiteral("HSHHH"));
    m_frame->setAlignViewMode(NaloFrame::Align_MODE_MARKER);
    EXPECT_EQ(visibility(), QStringLiteral("HHHHS"));

    m_frame->setWorkMode(NaloFrame::WORK_MODE_NONE);
    EXPECT_EQ(visibility(), QStringLiteral("HHHHH"));
    // The three changes are NONE to EDIT, EDIT to ALIGNMENT and ALIGNMENT to NONE. Align mode
    // changes in between do not count.
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(NaloFrameTest, AllViewSettingsReachEveryViewAndAreKept)
{
    // All four setters are called before any check, so a later one that reset an earlier value
    // would show up in the loop.
    m_frame->setShowWireframe(2);
    m_frame->setShowBackColor(false);
    m_frame->setBoundingBoxVisible(true);
    m_frame->setGridVisible(true);
    for (int i = 0; i < 5; ++i) {
        const ViewDisplayState state = view(i).displayState();
        EXPECT_EQ(state.displayMode, 2) << i;
        EXPECT_FALSE(state.showBackColor) << i;
        EXPECT_TRUE(state.boundingBoxVisible) << i;
        EXPECT_TRUE(state.gridVisible) << i;
        // Without a scan's frames on screen the grid is placed by the whole scene.
        EXPECT_EQ(view(i).argsOf("setGridVisible").size(), 1) << i;
    }
}

TEST_F(NaloFrameTest, ClickSlotsWithoutScanOnScreenOnlyResetTheCursorOnLeave)
{
    QSignalSpy clicked(m_frame.get(), &NaloFrame::sigFrameClicked);
    // A cursor other than the arrow is set first, since a reset could not be seen otherwise. Enter
    // and click must leave it alone.
    m_frame->setCursor(Qt::WaitCursor);
    frametest::FrameViewWidget* main = view(0).viewWidget();
    // The signals are emitted straight from the main view's widget, in place of mouse input. The
    // second value of the parameter decides on leave: 1 is ignored, 0 brings the arrow back.
    emit main->sigClickSelectorEnter(ViewClickParam{3, 0});
    emit main->sigClickSelectorClicked(ViewClickParam{3, 0});
    EXPECT_EQ(m_frame->cursor().shape(), Qt::WaitCursor);
    emit main->sigClickSelectorLeave(ViewClickParam{3, 1}); // not a pyramid: ignored
    EXPECT_EQ(m_frame->cursor().shape(), Qt::WaitCursor);
    emit main->sigClickSelectorLeave(ViewClickParam{3, 0});
    EXPECT_EQ(m_frame->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(clicked.size(), 0);
}

TEST_F(NaloFrameTest, DestroyedDocumentLeavesEveryManager)
{
    auto model = openModel(QStringLiteral("a"));
    NaloDocument* document = m_manager.findDocument(model);
    ASSERT_NE(document, nullptr);
    // Each of the four managers keeps its own renderer for the same document, so closing the
    // document has to clear all of them.
    RendererManager* managers[] = {&m_frame->mainRenderers(), &m_frame->featureRenderers(),
                                   &m_frame->markRenderers(), &m_frame->markResultRenderers()};
    // QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching freed memory.
    QList<QPointer<NaloRenderer>> renderers;
    for (RendererManager* manager : managers) {
        NaloRenderer* renderer = manager->renderer(document);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(manager->renderer(document), renderer); // one per document
        renderers << renderer;
    }

    // The managers must drop their entries during the close itself. The renderers may live until
    // the deferred deletes run, but nobody can look them up any more.
    m_manager.closeDocument(model);
    for (RendererManager* manager : managers) {
        EXPECT_FALSE(manager->contains(document));
        EXPECT_TRUE(manager->renderers().isEmpty());
    }
    frametest::flushDeferredDeletes();
    for (const QPointer<NaloRenderer>& renderer : renderers) {
        EXPECT_TRUE(renderer.isNull());
    }

    // A new document, wherever it lies, gets a fresh renderer.
    ASSERT_TRUE(m_manager.loadDocument(model));
    // The new document may get the address of the old one. An entry left under that pointer would
    // hand out the old renderer, hence the check that the fresh one refers to this document.
    NaloDocument* again = m_manager.findDocument(model);
    NaloRenderer* fresh = m_frame->mainRenderers().renderer(again);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->document(), again);
}

TEST_F(NaloFrameTest, CurrentRendererFollowsTheCurrentDocumentInTheMainView)
{
    // With no document shown there is no renderer, and callers have to expect null.
    EXPECT_EQ(m_frame->currentRenderer(), nullptr);
    auto model = openModel(QStringLiteral("a"));
    ASSERT_TRUE(m_frame->disPlayEditModel(model));
    // Shown means drawn in the main view, before anyone asks for the renderer.
    EXPECT_EQ(view(0).count("drawModel"), 1);
    NaloRenderer* renderer = m_frame->currentRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->container(), &view(0));
    // Asking again returns the same renderer and adds none, so the manager still holds one.
    EXPECT_EQ(m_frame->currentRenderer(), renderer);
    EXPECT_EQ(m_frame->mainRenderers().renderers().size(), 1);

    // This sub-project is created but its document is never loaded, so the frame refuses to show
    // it.
    auto closed = m_manager.createModelSubProject(QStringLiteral("b"), frametest::cloudOf(5));
    EXPECT_FALSE(m_frame->disPlayEditModel(closed));
}

TEST_F(NaloFrameTest, PickingViewsAndTitlesFollowTheShownModels)
{
    auto a = openModel(QStringLiteral("A"));
    auto b = openModel(QStringLiteral("B"));
    auto c = openModel(QStringLiteral("C"));
    FrameView& upper = view(2);
    FrameView& lower = view(3);

    // The first model shown takes the upper view and the second the lower one; with both taken,
    // freeMarkView() returns null.
    ASSERT_TRUE(m_frame->disPlayMarkModel(a, QColor(Qt::red), true));
    ASSERT_TRUE(m_frame->disPlayMarkModel(b, QColor(Qt::blue), true));
    EXPECT_EQ(upper.title(), QStringLiteral("模型1: A"));
    EXPECT_EQ(lower.title(), QStringLiteral("模型2: B"));
    EXPECT_EQ(m_frame->freeMarkView(), nullptr);

    // Numbers count the models shown and are not tied to a view: with A gone, B stays in the lower
    // view but moves from number 2 to 1.
    ASSERT_TRUE(m_frame->disPlayMarkModel(a, QColor(Qt::red), false));
    EXPECT_EQ(upper.title(), QString());
    EXPECT_EQ(lower.title(), QStringLiteral("模型1: B"));
    EXPECT_EQ(m_frame->freeMarkView(), &upper);

    // C fills the free upper view, yet gets number 2 because B was there first. The renderers left
    // are those of B and C.
    ASSERT_TRUE(m_frame->disPlayMarkModel(c, QColor(Qt::green), true));
    EXPECT_EQ(upper.title(), QStringLiteral("模型2: C"));
    EXPECT_EQ(m_frame->markRenderers().renderers().size(), 2);
}

TEST_F(NaloFrameTest, PickedPointCountsDecideWhetherPointsMatch)
{
    struct Case
    {
        int upper;
        int lower;
        bool match;
        bool any;
    };
    // Equal counts match only when they are not zero: 3/3 does, 0/0 does not. The row 0/2 has any
    // = false, and the check below adds the lower count, so true is expected there.
    const Case cases[] = {{0, 0, false, false}, {3, 4, false, true}, {3, 3, true, true}, {0, 2, false, false}};
    auto a = openModel(QStringLiteral("A"));
    auto b = openModel(QStringLiteral("B"));
    ASSERT_TRUE(m_frame->disPlayMarkModel(a, QColor(), true));
    ASSERT_TRUE(m_frame->disPlayMarkModel(b, QColor(), true));
    for (const Case& c : cases) {
        // Only the number of points matters, so default-constructed points are enough.
        view(2).setPicked(std::vector<DIZ::Vector3>(static_cast<std::size_t>(c.upper)));
        view(3).setPicked(std::vector<DIZ::Vector3>(static_cast<std::size_t>(c.lower)));
        EXPECT_EQ(m_frame->alignPointsMatch(), c.match) << c.upper << "/" << c.lower;
        // Only the lower view has points in the last case, and it counts.
        EXPECT_EQ(m_frame->hasPickedAlignPoints(), c.any || c.lower > 0) << c.upper << "/" << c.lower;
    }
}

// ---- alignment and merge -------------------------------------------------------------

std::vector<double> valuesOf(const DIZ::Matrix4x4& m)
{
    // Copies the 16 values so that matrices can be compared exactly with EXPECT_EQ and passed on
    // as merge source poses.
    return std::vector<double>(m.GetValues(), m.GetValues() + 16);
}

// The two lists run in parallel: poses[i] belongs to ids[i].
struct Sources
{
    std::vector<std::string> ids;
    std::vector<std::vector<double>> poses;
};

Sources sourcesOf(const std::shared_ptr<nl::ModelSubProject>& node)
{
    Sources s;
    node->mergeSources(s.ids, s.poses);
    return s;
}

TEST_F(NaloFrameTest, MergeNamesTheModelAfterTheExistingMerges)
{
    // These two only occupy the names Merge_01 and Merge_02, which makes Merge_03 the first free
    // one; they take no part in the merge.
    openModel(QStringLiteral("Merge_01"));
    openModel(QStringLiteral("Merge_02"));
    auto a = openModel(QStringLiteral("A"));
    auto b = openModel(QStringLiteral("B"));

    std::shared_ptr<nl::ModelSubProject> merged;
    ASSERT_EQ(m_frame->mergeModels({a, b}, merged), 0u);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->name(), "Merge_03");
    std::string kind;
    merged->getProperty(nl::PropertyId::SourceType, kind);
    EXPECT_EQ(kind, "3");
    const Sources s = sourcesOf(merged);
    // A and B are not merges themselves, so each is listed under its own guid, in the order it was
    // passed.
    EXPECT_EQ(s.ids, (std::vector<std::string>{a->guid(), b->guid()}));

    std::shared_ptr<nl::ModelSubProject> none;
    // One model is too few to merge and gives 1.
    EXPECT_EQ(m_frame->mergeModels({a}, none), 1u);
    // A failure of the aligner comes back to the caller with its code unchanged, and the output
    // pointer stays null.
    m_aligner.alignCode = 0x3050012;
    EXPECT_EQ(m_frame->mergeModels({a, b}, none), 0x3050012u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(NaloFrameTest, MergeOfAMergeRecordsItsSourcesWithComposedMatrices)
{
    auto merge = openModel(QStringLiteral("Merge_01"));
    auto scan = openModel(QStringLiteral("S"));
    const DIZ::Matrix4x4 p1 = frametest::translation(1, 2, 3);
    const DIZ::Matrix4x4 p2 = frametest::translation(-4, 0, 9);
    // Makes the first model count as a merge of g1 and g2, with their poses inside it.
    ASSERT_EQ(merge->setMergeSources({"g1", "g2"}, {valuesOf(p1), valuesOf(p2)}), 0);
    const DIZ::Matrix4x4 m0 = frametest::translation(10, 0, 0);
    const DIZ::Matrix4x4 m1 = frametest::translation(0, 20, 0);
    // m0 places the earlier merge and m1 the scan, following the order of the models passed to
    // mergeModels().
    m_aligner.matrices = {m0, m1};

    std::shared_ptr<nl::ModelSubProject> merged;
    ASSERT_EQ(m_frame->mergeModels({merge, scan}, merged), 0u);
    ASSERT_NE(merged, nullptr);
    DIZ::Matrix4x4 c1 = p1;
    // A source inside a merge moves with it, so its pose is combined with the matrix of the merge.
    // For translations the offsets add up: (1, 2, 3) and (10, 0, 0) give (11, 2, 3), and the
    // second source lands at (6, 0, 9).
    c1 *= m0;
    DIZ::Matrix4x4 c2 = p2;
    c2 *= m0;
    const Sources s = sourcesOf(merged);
    // The earlier merge is replaced by its own sources, so its guid does not appear; the scan
    // follows with m1 as it is.
    EXPECT_EQ(s.ids, (std::vector<std::string>{"g1", "g2", scan->guid()}));
    EXPECT_EQ(s.poses, (std::vector<std::vector<double>>{valuesOf(c1), valuesOf(c2), valuesOf(m1)}));
}

TEST_F(NaloFrameTest, NodeWithoutDocumentKeepsMatricesAndSourcesWithTheirNodes)
{
    auto a = openModel(QStringLiteral("A"), 10);
    // This node has 30 points but no open document. It sits between A and B so that a mix-up of
    // node and matrix indices would show.
    auto closed = m_manager.createModelSubProject(QStringLiteral("X"), frametest::cloudOf(30));
    auto b = openModel(QStringLiteral("B"), 20);
    const DIZ::Matrix4x4 m0 = frametest::translation(5);
    const DIZ::Matrix4x4 m1 = frametest::translation(0, 7);
    // Two matrices for three nodes: the second belongs to B, the second cloud the aligner
    // receives, although B is third in the list.
    m_aligner.matrices = {m0, m1};

    // Alignment: B's display takes the second matrix, not the skipped node.
    ASSERT_TRUE(m_frame->disPlayFeatureAlignModel(a, QColor(Qt::red), true, false));
    ASSERT_TRUE(m_frame->disPlayFeatureAlignModel(b, QColor(Qt::blue), true, false));
    ASSERT_EQ(m_frame->alignModels({a, closed, b}), 0u);
    // The sizes 10 and 20 prove that the 30 points of the closed node were never handed over.
    EXPECT_EQ(m_aligner.cloudSizes, (std::vector<int>{10, 20}));
    NaloRenderer* shownB = m_frame->featureRenderers().rendererOfNode(b);
    ASSERT_NE(shownB, nullptr);
    // The key is checked first because value() returns an empty list for a missing one.
    ASSERT_TRUE(view(1).matrices.contains(shownB->pointCloudGeode()));
    EXPECT_EQ(view(1).matrices.value(shownB->pointCloudGeode()), valuesOf(m1));

    // Merge: the sources name A and B with their own matrices.
    std::shared_ptr<nl::ModelSubProject> merged;
    ASSERT_EQ(m_frame->mergeModels({a, closed, b}, merged), 0u);
    ASSERT_NE(merged, nullptr);
    const Sources s = sourcesOf(merged);
    // The closed node leaves no entry, neither an id nor a pose, so both lists stay the same
    // length and in step.
    EXPECT_EQ(s.ids, (std::vector<std::string>{a->guid(), b->guid()}));
    EXPECT_EQ(s.poses, (std::vector<std::vector<double>>{valuesOf(m0), valuesOf(m1)}));
}

TEST_F(NaloFrameTest, MergeWhoseModelCannotBeMadeIsAFailure)
{
    auto a = openModel(QStringLiteral("A"));
    auto b = openModel(QStringLiteral("B"));
    // No folder can be made for the new sub-project.
    const QString data = m_manager.project() ? QString::fromStdString(m_manager.project()->directory()) +
                                                   QStringLiteral("/data")
                                             : QString();
    // Puts a plain file where the data folder was. Alignment and merge still succeed in the fake
    // aligner, so the failure can only come from creating the new sub-project.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(nltest::writeAll(data, "not a folder"));
    // Taken after the folder is gone and before the merge, to show that a failed merge leaves no
    // half-made node in the project.
    const QStringList before = m_manager.nodeNames();

    std::shared_ptr<nl::ModelSubProject> merged;
    // Any non-zero result will do; the test does not depend on a particular code.
    EXPECT_NE(m_frame->mergeModels({a, b}, merged), 0u);
    EXPECT_EQ(merged, nullptr);
    EXPECT_EQ(m_manager.nodeNames(), before);
}

} // namespace
