// End to end under Xvfb: the real work frame and its five views show an
// imported mesh (pig.stl from Debian's libcgal-demo data archive) and a scan
// recorded by the scan engine from one temporary project. Pictures are kept
// under bin/artefacts.
#include "FrameTestSupport.h"

#include "ASGLWidget.h"
#include "ASGLWidgetContainer.h"
#include "NaloDocument.h"
#include "NaloRenderer.h"
#include "PyramidLayer.h"
#include "RendererHost.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanProjectFixture.h"
#include "SelectorType.h"

#include <osg/MatrixTransform>
#include <osg/Camera>
#include <osg/Geometry>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* const kCgalData = "/usr/share/doc/libcgal-dev/data.tar.gz";
// Side, in picture pixels, of the top-right square kept for the view cube. Model and grid counts
// leave it out.
constexpr int kCubeSide = 130;

// The main window's side the renderers read: action 320 (show shooting
// positions) checked, as at start.
class ShootingPositionsHost : public IRendererHost
{
public:
    // The action has no parent, so this class owns it and deletes it in the destructor.
    ShootingPositionsHost() : m_action(new QAction(nullptr))
    {
        m_action->setCheckable(true);
        m_action->setChecked(true);
    }
    ~ShootingPositionsHost() override { delete m_action; }
    // Any other id gets null, so callers see only the one action.
    QAction* action(int id) const override { return id == kShowShootingPositions ? m_action : nullptr; }
    void slotShowLighting(bool) override {}
    void resetSelectionTool() override {}

private:
    QAction* m_action;
};

struct EndToEndHost : frametest::FakeFrameHost
{
    IRendererHost* rendererHost() const override { return renderers; }
    // Not owned. It stays null until the test sets it, and the object set must outlive the frame.
    IRendererHost* renderers = nullptr;
};

QString artefactFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    // mkpath also succeeds when the folder is already there, so repeated runs share it.
    QDir().mkpath(folder);
    return folder;
}

void settleView(IViewContainer* view)
{
    // Ten rounds of a redraw request and 30 ms of event processing, about 300 ms in all, let
    // queued work and drawing finish before a picture is taken or a state is read.
    for (int i = 0; i < 10; ++i) {
        view->requestRedraw();
        QTest::qWait(30);
    }
}

QImage readPicture(const QString& file)
{
    // One common format makes pixels of different files comparable. A file that cannot be read
    // gives a null image, which callers detect with isNull() or by an empty pixel count.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool inCubeCorner(const QImage& image, int x, int y)
{
    // In a picture 800 pixels wide this is x from 670 and y from 0 to 129.
    return x >= image.width() - kCubeSide && y < kCubeSide;
}

// Pixels whose grey differs from the background (bottom-left corner).
std::vector<QPoint> foreground(const QImage& image, bool skipCubeCorner)
{
    std::vector<QPoint> out;
    // The sample lies 3 pixels in from the left and bottom edges, so that spot must show plain
    // background, or all the counts shift.
    const int background = qGray(image.pixel(3, image.height() - 3));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (skipCubeCorner && inCubeCorner(image, x, y)) {
                continue;
            }
            // The tolerance absorbs small shading differences: with a background grey of 100,
            // values from 94 to 106 still count as background.
            if (std::abs(qGray(image.pixel(x, y)) - background) > 6) {
                out.emplace_back(x, y);
            }
        }
    }
    return out;
}

// Where a world point lands in the container's picture.
QPointF projectToContainer(ASGLWidgetContainer& container, const osg::Vec3d& model)
{
    // Model coordinates: the model group's own matrix turns them into the world.
    osg::Camera* camera = container.glWidget()->viewer()->getCamera();
    // OSG multiplies row vectors from the left, so the matrices stand in the order they apply:
    // model, view, projection, window.
    const osg::Matrixd toWindow = container.glWidget()->modelGroup()->getMatrix() * camera->getViewMatrix() *
                                  camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
    const osg::Vec3d window = model * toWindow;
    // The GL widget need not start at the container's corner, so its offset is added to the
    // result.
    const QPoint origin = container.glWidget()->mapTo(&container, QPoint(0, 0));
    const double ratio = container.glWidget()->devicePixelRatioF();
    // OSG counts device pixels upward from the bottom, Qt logical pixels downward from the top.
    // With a ratio of 2, a widget height of 400 and a window y of 200, the point lies 400 - 100 =
    // 300 below the widget's top.
    return QPointF(origin.x() + window.x() / ratio,
                   origin.y() + container.glWidget()->height() - window.y() / ratio);
}

// The centre of a frame pyramid's base: the frame's position.
osg::Vec3d pyramidBaseCentre(const nl::PyramidLayer& layer, int frame)
{
    const std::vector<osg::Drawable*> parts = layer.drawablesOf(frame);
    if (parts.empty()) {
        // NaN fails every less-than comparison, so a missing pyramid makes the position check fail
        // instead of passing as a point at the origin.
        return osg::Vec3d(NAN, NAN, NAN);
    }
    // Relies on the layer's geometry order: the first drawable of a frame must begin with the four
    // base corners.
    const auto* geometry = dynamic_cast<const osg::Geometry*>(parts.front());
    const auto* corners = geometry != nullptr ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray())
                                              : nullptr;
    if (corners == nullptr || corners->size() < 4) {
        return osg::Vec3d(NAN, NAN, NAN);
    }
    osg::Vec3d sum;
    for (int i = 0; i < 4; ++i) {
        sum += osg::Vec3d((*corners)[static_cast<std::size_t>(i)]);
    }
    // The mean of the four corners, summed in double precision.
    return sum / 4.0;
}

// Tells whether two pictures differ near a point, in a square of 2 * radius + 1 pixels a side;
// radius 3 checks 49 pixels. The point is used directly as a pixel position, so the pictures must
// share the container's origin and scale. Pixels outside either picture are passed over, so a
// point far outside gives false.
bool differsAround(const QImage& a, const QImage& b, const QPointF& at, int radius)
{
    const int cx = static_cast<int>(std::lround(at.x()));
    const int cy = static_cast<int>(std::lround(at.y()));
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if (a.valid(x, y) && b.valid(x, y) && std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 6) {
                return true;
            }
        }
    }
    return false;
}

// Runs as one long sequence on a single frame and project: mesh, grid, saved preview, then the
// scan with its pyramids, clicks and selector. Later steps need the document, camera and selection
// left by earlier ones, so their order matters.
TEST(GLFrameEndToEnd, ImportedMeshAndEngineScanOnTheRealFrame)
{
    // Without the data archive the test is skipped, not failed.
    if (!QFileInfo::exists(QString::fromLatin1(kCgalData))) {
        GTEST_SKIP() << "no " << kCgalData << " (Debian package libcgal-demo): pig.stl is not available";
    }
    nltest::TempDir dir;
    QProcess tar;
    tar.setWorkingDirectory(dir.path());
    tar.start(QStringLiteral("tar"),
              {QStringLiteral("xzf"), QString::fromLatin1(kCgalData), QStringLiteral("data/meshes/pig.stl")});
    // Also false when tar cannot be started, so a missing program ends the test here. The limit is
    // one minute.
    ASSERT_TRUE(tar.waitForFinished(60000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    const QString pigFile = dir.file(QStringLiteral("data/meshes/pig.stl"));
    ASSERT_TRUE(QFileInfo::exists(pigFile));

    scanfixture::ScanProject fixture;
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(dir.pathStd() + "/project", fixture, why)) << why;
    // Releases the fixture's handles before the manager opens the same project from disk.
    fixture.project.reset();
    fixture.sub.reset();

    NaloProjectManager manager;
    ASSERT_TRUE(manager.openProject(QString::fromStdString(fixture.rootFile)));
    // Exactly one node is expected, so the first is the recorded scan. It is kept because the mesh
    // is added to the same project later.
    ASSERT_EQ(manager.nodeList().size(), 1);
    const std::shared_ptr<nl::ProjectNode> scanNode = manager.nodeList().first();

    // The hosts, services and manager are declared outside the inner block, so they outlive the
    // frame that holds pointers to them.
    ShootingPositionsHost rendererHost;
    EndToEndHost host;
    host.manager = &manager;
    host.renderers = &rendererHost;
    NaloFrameServices services;
    services.host = &host;
    const QString artefacts = artefactFolder();
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of the GL contexts until exit; the frame's own
    // code is leak-checked by the tests over stand-in views.
    __lsan_disable();
#endif
    {
        NaloFrame frame(nullptr, services);
        frame.resize(800, 600);
        frame.show();
        // Nothing is drawn before the window is exposed, so every picture below depends on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.setWorkMode(NaloFrame::WORK_MODE_EDIT);
        auto* view = dynamic_cast<ASGLWidgetContainer*>(frame.mainView());
        ASSERT_NE(view, nullptr);
        // The main window's reaction to a renderer change: the frame
        // pyramids anew, shown while action 320 is checked.
        QObject::connect(&frame, &NaloFrame::sigRenderChanged, &frame, [&frame] {
            if (NaloRenderer* renderer = frame.currentRenderer()) {
                renderer->clearPyramids();
                renderer->showFramePyramids();
                renderer->setPyramidsVisible(true);
            }
        });

        // ---- the imported mesh in edit mode, grid on
        std::shared_ptr<nl::ProjectNode> pig;
        ASSERT_TRUE(manager.loadModel(pigFile, pig, nullptr));
        ASSERT_TRUE(pig);
        ASSERT_TRUE(frame.disPlayEditModel(pig));
        ASSERT_NE(frame.currentRenderer(), nullptr);
        settleView(view);
        frame.homeAllViews();
        // The camera is set once, before both pictures, so the grid is the only thing meant to
        // differ between them.
        frame.setGridVisible(false);
        settleView(view);
        const QString bare = artefacts + QStringLiteral("/e2e_pig_nogrid.png");
        ASSERT_TRUE(view->screenCapture(bare.toStdString()));
        frame.setGridVisible(true);
        settleView(view);
        const QString gridded = artefacts + QStringLiteral("/e2e_pig_grid.png");
        ASSERT_TRUE(view->screenCapture(gridded.toStdString()));

        const QImage bareImage = readPicture(bare);
        const QImage gridImage = readPicture(gridded);
        ASSERT_FALSE(bareImage.isNull());
        // The pictures are compared pixel by pixel below, which needs equal sizes.
        ASSERT_EQ(bareImage.size(), gridImage.size());

        // Model pixels: lit, so their brightness spreads.
        const std::vector<QPoint> model = foreground(bareImage, true);
        // The cube corner is left out, or the cube could pass for the model.
        ASSERT_GT(model.size(), 2000u);
        int darkest = 255;
        int brightest = 0;
        int modelBottom = 0;
        for (const QPoint& p : model) {
            const int grey = qGray(bareImage.pixel(p));
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
            // Picture rows count downward, so the largest y is the model's lowest row. The grid
            // check uses it as its limit.
            modelBottom = std::max(modelBottom, p.y());
        }
        // A model drawn in one flat colour would have a spread near 0.
        EXPECT_GT(brightest - darkest, 40) << "flat, unlit model pixels";

        // The view cube fills part of the top-right corner.
        int cubePixels = 0;
        const int background = qGray(bareImage.pixel(3, bareImage.height() - 3));
        for (int y = 0; y < kCubeSide; ++y) {
            for (int x = bareImage.width() - kCubeSide; x < bareImage.width(); ++x) {
                cubePixels += std::abs(qGray(bareImage.pixel(x, y)) - background) > 6 ? 1 : 0;
            }
        }
        // The square holds 130 * 130 = 16900 pixels, so the cube has to cover about 6 percent of
        // it.
        EXPECT_GT(cubePixels, 1000) << "no view cube in the top-right corner";

        // Grid lines: what the grid adds, and some of it below the model.
        int gridPixels = 0;
        int gridBelowModel = 0;
        for (int y = 0; y < gridImage.height(); ++y) {
            for (int x = 0; x < gridImage.width(); ++x) {
                // Skips the cube corner and pixels that the grid left unchanged, with the same
                // tolerance of 6 as for the foreground.
                if (inCubeCorner(gridImage, x, y) ||
                    std::abs(qGray(gridImage.pixel(x, y)) - qGray(bareImage.pixel(x, y))) <= 6) {
                    continue;
                }
                ++gridPixels;
                // Rows under the model hold none of its pixels, so what changes there shows the
                // grid beyond the model's outline.
                gridBelowModel += y > modelBottom ? 1 : 0;
            }
        }
        EXPECT_GT(gridPixels, 500) << "no grid lines";
        EXPECT_GT(gridBelowModel, 100) << "no grid lines below the model";

        // ---- saving stores a preview picture of the model on screen
        const QString preview = QString::fromStdString(std::static_pointer_cast<nl::ModelSubProject>(pig)->directory()) + QStringLiteral("/preview.png");
        // Any earlier preview is removed first, so that finding the file afterwards proves this
        // save wrote it.
        QFile::remove(preview);
        EXPECT_EQ(manager.saveProject(), NaloProjectManager::SaveOk);
        ASSERT_TRUE(QFileInfo::exists(preview));
        // The same lower limit as for the screen picture, so an empty or nearly empty preview
        // fails.
        EXPECT_GT(foreground(readPicture(preview), true).size(), 2000u);
        QFile::copy(preview, artefacts + QStringLiteral("/e2e_pig_preview.png"));

        // ---- the engine's scan: preview cache with frame pyramids
        ASSERT_TRUE(manager.openDocument(scanNode, nullptr));
        ASSERT_TRUE(frame.disPlayEditModel(scanNode));
        auto* scanDocument = qobject_cast<ScanDocument*>(manager.currentDocument());
        // The cast gives null for another kind of document, so this also confirms that the scan
        // became the current one.
        ASSERT_NE(scanDocument, nullptr);
        auto* renderer = qobject_cast<ScanEditRenderer*>(frame.currentRenderer());
        ASSERT_NE(renderer, nullptr);
        renderer->load(ModelData::PreviewCache, true, true);
        ASSERT_EQ(renderer->modelDataType(), ModelData::PreviewCache);
        ASSERT_TRUE(view->hasGeode(renderer->previewCacheGeode()));
        EXPECT_GT(view->pointCloudOf(renderer->previewCacheGeode())->GetPointCount(), 100);
        // The same three steps as in the signal handler above, repeated because the preview cache
        // has just been loaded explicitly.
        renderer->clearPyramids();
        renderer->showFramePyramids();
        renderer->setPyramidsVisible(true);
        frame.homeAllViews();
        settleView(view);

        // Keyed by frame id. The same ids address the pyramid layer and the click parameters
        // below.
        const QHash<int, FrameDisplayState> frames = scanDocument->displayStateHash();
        ASSERT_GE(frames.size(), 3);
        nl::PyramidLayer* layer = view->glWidget()->pyramidLayer();
        ASSERT_NE(layer, nullptr);
        // One pyramid for each frame, no more and no fewer.
        EXPECT_EQ(layer->count(), static_cast<std::size_t>(frames.size()));

        const QString withPyramids = artefacts + QStringLiteral("/e2e_scan_pyramids.png");
        ASSERT_TRUE(view->screenCapture(withPyramids.toStdString()));
        // The camera stays where it was between the two pictures, so differences at a frame's
        // position come from its pyramid.
        view->showPyramids(false);
        settleView(view);
        const QString withoutPyramids = artefacts + QStringLiteral("/e2e_scan_nopyramids.png");
        ASSERT_TRUE(view->screenCapture(withoutPyramids.toStdString()));
        // Shown again because the click steps below need the pyramids on screen.
        view->showPyramids(true);
        const QImage shown = readPicture(withPyramids);
        const QImage hidden = readPicture(withoutPyramids);

        // Each pyramid's base sits at its frame's position, and the picture
        // changes there when the pyramids are hidden.
        int inView = 0;
        int drawnThere = 0;
        for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
            const double* v = it.value().pose.GetValues();
            // The pose is a 4 by 4 matrix stored row by row, so entries 3, 7 and 11 are its
            // translation.
            const osg::Vec3d position(v[3], v[7], v[11]);
            const osg::Vec3d base = pyramidBaseCentre(*layer, it.key());
            // The tolerance grows with the distance from the origin: 0.5 at a length of 500, but
            // never less than 0.001.
            EXPECT_LT((base - position).length(), 1e-3 * std::max(1.0, position.length())) << "frame " << it.key();
            const QPointF at = projectToContainer(*view, position);
            // A frame outside the view cannot be seen in the pictures, so it counts neither for
            // nor against.
            if (!QRectF(view->glWidget()->geometry()).contains(at)) {
                continue;
            }
            ++inView;
            drawnThere += differsAround(shown, hidden, at, 3) ? 1 : 0;
        }
        ASSERT_GT(inView, 0) << "no frame position inside the view";
        // At least 80 percent, in whole numbers: with 5 frames in view, 4 drawn give 40 >= 40 and
        // pass, while 3 give 30 and fail.
        EXPECT_GE(drawnThere * 10, inView * 8) << drawnThere << " of " << inView << " pyramids drawn where projected";

        // A click on one frame's pyramid highlights it and draws its geode.
        int clicked = -1;
        for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
            if (!scanDocument->isCameraPoseSelected(it.key())) {
                // Takes the smallest id not yet selected. QHash has no fixed order, so taking the
                // first one found could change from run to run.
                clicked = clicked < 0 ? it.key() : std::min(clicked, it.key());
            }
        }
        ASSERT_GE(clicked, 0);
        // The signal is emitted directly, so this part tests the reaction to a click without
        // depending on where the mouse hits. Draw type 0 goes with a frame pyramid.
        ViewClickParam param;
        param.majorId = clicked;
        param.drawType = 0;
        emit view->sigClickSelectorClicked(param);
        settleView(view);
        EXPECT_EQ(layer->state(clicked), nl::PyramidLayer::Selected);
        for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
            if (it.key() != clicked) {
                // The click must select one frame only, so none of the others may be in the
                // selected state.
                EXPECT_NE(layer->state(it.key()), nl::PyramidLayer::Selected) << "frame " << it.key();
            }
        }
        const QString frameGeode = renderer->frameGeodeName(clicked);
        // An empty name would mean the renderer has no geode for this frame, and the checks below
        // would have nothing to look up.
        ASSERT_FALSE(frameGeode.isEmpty());
        ASSERT_TRUE(view->hasGeode(frameGeode));
        const auto frameCloud = view->pointCloudOf(frameGeode);
        ASSERT_TRUE(frameCloud);
        EXPECT_GT(frameCloud->GetPointCount(), 0);
        const QString selected = artefacts + QStringLiteral("/e2e_scan_frame_selected.png");
        EXPECT_TRUE(view->screenCapture(selected.toStdString()));

        // A double click on a frame with a colour picture shows it in a
        // modal viewer; one on another kind of drawable does nothing.
        cv::Mat picture;
        // The recorded frame may or may not have a colour picture. The result becomes the expected
        // value, so both outcomes are covered.
        const bool hasPicture = scanDocument->frameRGB(clicked, picture);
        QSize viewerSize;
        bool viewerShown = false;
        // Set before the signal is emitted: a modal window that runs its own event loop holds up
        // the emit until it closes, and only this timer closes it.
        QTimer::singleShot(300, [&viewerSize, &viewerShown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* viewer = modal->findChild<QWidget*>(QStringLiteral("framePictureViewer"))) {
                    viewerShown = true;
                    viewerSize = viewer->size();
                }
                // Closes whatever modal window is active, even if the viewer was not found in it,
                // so the test cannot hang there.
                modal->close();
            }
        });
        emit view->sigClickSelectorDbClicked(param);
        settleView(view);
        EXPECT_EQ(viewerShown, hasPicture);
        if (hasPicture) {
            EXPECT_EQ(viewerSize, QSize(900, 562));
        }
        ViewClickParam other = param;
        other.drawType = 1;
        // Cleared so that the result of the first double click cannot carry over.
        viewerShown = false;
        QTimer::singleShot(300, [&viewerShown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                viewerShown = true;
                modal->close();
            }
        });
        emit view->sigClickSelectorDbClicked(other);
        // Longer than the 300 ms timer, so the timer has looked for a modal window, and finished
        // with the local flag, before the result is read.
        QTest::qWait(400);
        EXPECT_FALSE(viewerShown);

        // The click selector of the frame tools: a click on the nearest
        // pyramid in the view reports that frame.
        renderer->beginSelect(nl::kSelectorClick, QVariantMap());
        ASSERT_EQ(view->selectorType(), nl::kSelectorClick);
        settleView(view);
        // The eye in model coordinates: the origin of camera space taken back through the inverse
        // of model times view. The pyramid corners use the same coordinates, so distances can be
        // compared directly.
        const osg::Vec3d eye = osg::Vec3d() * osg::Matrixd::inverse(view->glWidget()->modelGroup()->getMatrix() *
                                                                    view->glWidget()->viewer()->getCamera()->getViewMatrix());
        int nearest = -1;
        double nearestDistance = 0.0;
        for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
            const osg::Vec3d base = pyramidBaseCentre(*layer, it.key());
            const QPointF at = projectToContainer(*view, base);
            const double distance = (base - eye).length();
            // Only pyramids inside the widget can be clicked. Among them the nearest to the eye is
            // taken, as one further away could be covered by another. The test for a negative id
            // accepts the first candidate.
            if (QRectF(view->glWidget()->geometry()).contains(at) && (nearest < 0 || distance < nearestDistance)) {
                nearest = it.key();
                nearestDistance = distance;
            }
        }
        ASSERT_GE(nearest, 0);
        // Created after the emit above, so it records only the real mouse click.
        QSignalSpy clicks(view, &ASGLWidgetContainer::sigClickSelectorClicked);
        // The projection gives container coordinates, while mouseClick expects those of the GL
        // widget, so the point is mapped back.
        const QPoint target = view->glWidget()->mapFrom(view, projectToContainer(*view, pyramidBaseCentre(*layer, nearest)).toPoint());
        QTest::mouseClick(view->glWidget(), Qt::LeftButton, Qt::NoModifier, target);
        settleView(view);
        ASSERT_EQ(clicks.count(), 1) << "no click reported on the pyramid of frame " << nearest;
        // The first argument of the first recorded signal, unpacked from its QVariant.
        const auto reported = clicks.first().first().value<ViewClickParam>();
        EXPECT_EQ(reported.majorId, nearest);
        EXPECT_EQ(reported.drawType, 0);
        renderer->endSelect();
        // Ending the selection must leave no selector active.
        EXPECT_EQ(view->selectorType(), nl::kSelectorNone);

        // Closed while the frame and its views still exist; the frame goes at the end of this
        // block.
        manager.closeProject();
    }
    // Objects queued with deleteLater are destroyed now, while the manager and hosts are alive and
    // leak tracking is still off.
    frametest::flushDeferredDeletes();
#if defined(__SANITIZE_ADDRESS__)
    // Must pair with the disable call above, or later allocations would also go unchecked.
    __lsan_enable();
#endif
}

// Marker alignment on the real views: a click on each model picks its
// nearest point and marks it in the view's own colour, upper #BB4EE6,
// lower #66CC52.
TEST(GLFrameEndToEnd, AlignmentPicksAreMarkedInEachViewsColour)
{
    nltest::TempDir dir;
    NaloProjectManager manager;
    ASSERT_TRUE(manager.newProject(dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    // Builds a new cloud on each call, so the two models share no points: 12 by 12 points one unit
    // apart in the plane z = 0, with normals along +z. The point (5, 6) clicked below is one of
    // them.
    auto grid = [] {
        auto cloud = std::make_shared<DIZ::PointCloud>();
        cloud->SetHasNormal(true);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                cloud->InsertPoint(DIZ::Vector3(x, y, 0), DIZ::Vector3(0, 0, 1));
            }
        }
        return cloud;
    };
    auto first = manager.createModelSubProject(QStringLiteral("A"), grid());
    auto second = manager.createModelSubProject(QStringLiteral("B"), grid());
    // The pointer is tested first, so a sub-project that could not be created fails here without
    // being loaded.
    ASSERT_TRUE(first && manager.loadDocument(first));
    ASSERT_TRUE(second && manager.loadDocument(second));

    frametest::FakeFrameHost host;
    host.manager = &manager;
    NaloFrameServices services;
    services.host = &host;
    const QString artefacts = artefactFolder();
#if defined(__SANITIZE_ADDRESS__)
    // Turned off for the GL contexts, as in the test above, and on again after the frame is gone.
    __lsan_disable();
#endif
    {
        NaloFrame frame(nullptr, services);
        frame.resize(900, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.setWorkMode(NaloFrame::WORK_MODE_ALIGNMENT);
        frame.setAlignViewMode(NaloFrame::Align_MODE_MARKER);
        ASSERT_TRUE(frame.disPlayMarkModel(first, QColor(Qt::lightGray), true));
        ASSERT_TRUE(frame.disPlayMarkModel(second, QColor(Qt::lightGray), true));
        frame.setMarkViewsVisible(2);
        // One row per view: the view, the marker colour expected in it and the name of its
        // picture.
        struct Side
        {
            IViewContainer* view;
            QColor colour;
            const char* picture;
        };
        const Side sides[] = {{frame.upperMarkView(), QColor(QStringLiteral("#BB4EE6")), "/e2e_align_upper.png"},
                              {frame.lowerMarkView(), QColor(QStringLiteral("#66CC52")), "/e2e_align_lower.png"}};
        for (const Side& side : sides) {
            auto* view = dynamic_cast<ASGLWidgetContainer*>(side.view);
            ASSERT_NE(view, nullptr);
            // The test never starts a selector itself: marker mode must already have set the point
            // picker on both views.
            ASSERT_EQ(view->selectorType(), nl::kSelectorPaintPoint);
            // Brings the grid into view. The projection below reads the camera, so it has to come
            // after this and the settling.
            view->home();
            settleView(view);
            // The grid's point (5, 6), as the view shows it.
            const QPointF at = projectToContainer(*view, osg::Vec3d(5, 6, 0));
            // A click outside the GL widget would pick nothing, so the target is checked first.
            ASSERT_TRUE(QRectF(view->glWidget()->geometry()).contains(at));
            const QPoint target = view->glWidget()->mapFrom(view, at.toPoint());
            QTest::mouseClick(view->glWidget(), Qt::LeftButton, Qt::NoModifier, target);
            // Away again: the marker under the cursor is drawn highlighted.
            QMouseEvent away(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers the move at once. The highlight would change the marker's colour
            // and spoil the colour count below.
            QApplication::sendEvent(view->glWidget(), &away);
            settleView(view);
            const std::vector<DIZ::Vector3> picked = view->selectedPoints();
            // Exactly one point: a click in the upper view must not have added a pick to the lower
            // one.
            ASSERT_EQ(picked.size(), 1u);
            // The click is rounded to whole pixels, yet the result must match to 1e-6, which holds
            // only if the pick snaps to the grid point.
            EXPECT_NEAR(picked[0].x, 5.0, 1e-6);
            EXPECT_NEAR(picked[0].y, 6.0, 1e-6);

            const QString file = artefacts + QLatin1String(side.picture);
            ASSERT_TRUE(view->screenCapture(file.toStdString()));
            const QImage image = readPicture(file);
            int marked = 0;
            // Searches 25 by 25 pixels around the projected point.
            for (int dy = -12; dy <= 12; ++dy) {
                for (int dx = -12; dx <= 12; ++dx) {
                    const QColor c = image.pixelColor(at.toPoint() + QPoint(dx, dy));
                    // Counts a pixel when its three channel differences add up to less than 60.
                    // For #BB4EE6, which is (187, 78, 230), the pixel (177, 98, 210) differs by 10
                    // + 20 + 20 = 50 and counts. The two marker colours differ by 85 + 126 + 148 =
                    // 359, so no pixel can match both, and a marker in the wrong view's colour
                    // fails.
                    marked += std::abs(c.red() - side.colour.red()) + std::abs(c.green() - side.colour.green()) +
                                          std::abs(c.blue() - side.colour.blue()) <
                                      60
                                  ? 1
                                  : 0;
                }
            }
            // More than four pixels are asked for, so a few stray ones do not pass as a marker.
            EXPECT_GT(marked, 4) << "no marker in " << side.colour.name().toStdString() << " at the pick";
        }
        manager.closeProject();
    }
    // Runs after the frame is destroyed and before leak tracking resumes, as in the first test.
    frametest::flushDeferredDeletes();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace
