// The live scan's drawing through a real, shown view container: the scan
// engine's thread draws while the GUI thread paints, clears and rebinds, and
// finally removes the container. Under Xvfb with Mesa; `make tsan` runs it
// under ThreadSanitizer.
#include "ScanRenderRes.h"

#include "../viewcontainer/ContainerFixture.h"
#include "ASGLWidget.h"
#include "ASGLWidgetContainer.h"
#include "Color4.h"
#include "ScanRenderTestSupport.h"
#include "ScanRenderThreadDrive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <osg/Geode>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace {

using scanrendertest::LiveRecord;

// Counts the paints of a widget, on the GUI thread.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A coloured, lit square grid of n x n points, one unit apart, in the z = 0
// plane: large enough on screen to be found in a capture.
std::shared_ptr<NaloScanModelData> colouredGrid(int n)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(n * n);
    cloud->SetHasNormal(true);
    cloud->SetHasColor(true);
    for (int i = 0; i < n * n; ++i) {
        cloud->SetPointCoord(i, static_cast<float>(i % n), static_cast<float>(i / n), 0.0f);
        cloud->SetPointNormal(i, DIZ::Vector3(0, 0, 1));
        cloud->SetPointColor(i, DIZ::Color4(230, 180, 40));
    }
    return std::make_shared<NaloScanModelData>(cloud, nullptr);
}

// Pixels of a capture in the grid's yellow (the marks are red and white, the
// background grey).
int yellowPixels(const QString& file)
{
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) > 110 && qBlue(p) < 90) {
                ++yellow;
            }
        }
    }
    return yellow;
}

void paintFor(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        containertest::flushEvents();
        QTest::qWait(20);
    }
}

// The engine's thread draws record after record through the real container
// while the GUI thread paints it, clears it and makes the live geodes anew.
// Afterwards, on a view cleared as a new scan clears it, the engine draws
// one last record: that drawing is what the view holds and shows, and
// nothing queued before the clear comes back into the view.
TEST(GLScanRenderResContainer, EngineDrawsWhileGuiPaintsAndClears)
{
    ASGLWidgetContainer container;
    ASSERT_TRUE(containertest::showExposed(container, QSize(360, 280)));
    PaintCounter counter;
    container.glWidget()->installEventFilter(&counter);

    ScanRenderRes res;
    constexpr int kRecords = 160;
    const int rounds =
        scanrendertest::driveFromWorkerWhileGuiClears(res, container, scanrendertest::smallCloud(), kRecords);
    EXPECT_GE(rounds, kRecords / 4);
    EXPECT_GT(counter.paints, 0) << "the GUI thread never painted while the engine drew";
    // Previews made since the last clear of the ring reached the view.
    for (const QString& name : res.previewNames()) {
        EXPECT_TRUE(container.hasGeode(name)) << name.toStdString();
    }

    // A new scan clears the view and the preview ring; the engine's last
    // record follows while the GUI thread paints.
    res.clearSceneContainer(&container);
    res.clearGeodeCache();
    containertest::flushEvents();
    const LiveRecord last(colouredGrid(40));
    std::atomic<bool> drawn{false};
    std::thread engine([&] {
        last.drawInto(res);
        drawn.store(true);
    });
    while (!drawn.load()) {
        QCoreApplication::processEvents();
    }
    engine.join();
    containertest::flushEvents();
    const QString sum = res.layerName(ScanRenderRes::Layer::Sum);
    const QString pnd = res.layerName(ScanRenderRes::Layer::Pnd);
    const QStringList previews = res.previewNames();
    ASSERT_EQ(previews.size(), 1);
    // The live clouds come into the view from its fill worker.
    ASSERT_TRUE(nltest::waitUntil([&] {
        return container.pointCloudOf(sum) == last.model->pointCloud &&
               container.pointCloudOf(pnd) == last.model->pointCloud &&
               container.pointCloudOf(previews.front()) == last.model->pointCloud;
    }));
    const int paintsBefore = counter.paints;
    res.home();
    paintFor(10);
    EXPECT_GT(counter.paints, paintsBefore);

    for (const QString& name : {sum, pnd, previews.front()}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(container.hasGeode(name));
        EXPECT_EQ(container.pointCloudOf(name), last.model->pointCloud);
        osg::Geode* geode = container.getGeode(name, false);
        ASSERT_NE(geode, nullptr);
        EXPECT_NE(geode->getNodeMask(), 0u);
    }
    QSet<QString> live{previews.front()};
    for (int layer = 0; layer < ScanRenderRes::kLayerCount; ++layer) {
        live.insert(res.layerName(static_cast<ScanRenderRes::Layer>(layer)));
    }
    for (const QString& name : container.geodeNames()) {
        EXPECT_TRUE(live.contains(name)) << "stale geode back in the view: " << name.toStdString();
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("last.png");
    ASSERT_TRUE(container.screenCapture(file.toStdString()));
    // The 40 x 40 grid fills much of the view after homing on it.
    EXPECT_GT(yellowPixels(file), 2000);
    res.releaseSceneContainer();
}

// A view container seen through a forwarder that knows when the container
// was removed: every call after that is counted and goes nowhere. Only the
// operations one live record and the release make are forwarded; anything
// else would reach the recording container underneath and show in calls().
class RemovalWatch : public RecordingContainer
{
public:
    explicit RemovalWatch(ASGLWidgetContainer* target) : m_target(target) {}

    std::atomic<bool> removed{false};
    std::atomic<int> forwarded{0};
    std::atomic<int> afterRemoval{0};

    void addGeode(const QString& name) override
    {
        if (pass()) {
            m_target->addGeode(name);
        }
    }
    void showGeode(const QString& name, bool visible) override
    {
        if (pass()) {
            m_target->showGeode(name, visible);
        }
    }
    void clearAll() override
    {
        if (pass()) {
            m_target->clearAll();
        }
    }
    void clearGeode(const QString& name) override
    {
        if (pass()) {
            m_target->clearGeode(name);
        }
    }
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, int colorType, const QString& texturePath,
                              const std::vector<float>& qualities) override
    {
        if (pass()) {
            m_target->drawModelWithQuality(name, std::move(model), showColor, lightOn, colorType, texturePath,
                                           qualities);
        }
    }
    void drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                              const std::vector<DIZ::Vector3>& normals, int kind) override
    {
        if (pass()) {
            m_target->drawMarksWithNormals(name, positions, normals, kind);
        }
    }
    void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) override
    {
        if (pass()) {
            m_target->drawPyramids(pyramids);
        }
    }
    void setGeodeDepthTest(const QString& name, bool on) override
    {
        if (pass()) {
            m_target->setGeodeDepthTest(name, on);
        }
    }
    void setGeodeColorMask(const QString& name, int value) override
    {
        if (pass()) {
            m_target->setGeodeColorMask(name, value);
        }
    }
    void setGeodeMaterialMask(const QString& name, int value) override
    {
        if (pass()) {
            m_target->setGeodeMaterialMask(name, value);
        }
    }
    void setGeodePointStyle(const QString& name, int size, bool sprite) override
    {
        if (pass()) {
            m_target->setGeodePointStyle(name, size, sprite);
        }
    }
    void setGeodeRenderBin(const QString& name, int bin) override
    {
        if (pass()) {
            m_target->setGeodeRenderBin(name, bin);
        }
    }
    bool setGeodeShowVertexColor(const QString& name, bool show) override
    {
        return pass() && m_target->setGeodeShowVertexColor(name, show);
    }
    void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel) override
    {
        if (pass()) {
            m_target->calcPointsAABB(std::move(model), step, parallel);
        }
    }
    void requestRedraw() override
    {
        if (pass()) {
            m_target->requestRedraw();
        }
    }

private:
    bool pass()
    {
        if (removed.load()) {
            ++afterRemoval;
            return false;
        }
        ++forwarded;
        return true;
    }

    ASGLWidgetContainer* m_target;
};

// The engine keeps drawing while the GUI thread releases the container and
// destroys it: from the release on, nothing reaches the container, neither
// the engine's own calls nor those it queued to the GUI thread before.
TEST(GLScanRenderResContainer, NothingReachesTheContainerAfterItsRemoval)
{
    auto container = std::make_unique<ASGLWidgetContainer>();
    ASSERT_TRUE(containertest::showExposed(*container, QSize(320, 240)));
    RemovalWatch watch(container.get());
    const auto log = scanrendertest::RenderLogLines::attach();

    ScanRenderRes res;
    res.updateSceneContainer(&watch);
    const LiveRecord record(scanrendertest::smallCloud());
    std::atomic<int> records{0};
    std::atomic<int> limit{std::numeric_limits<int>::max()};
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load()) {
            if (records.load() < limit.load()) {
                record.drawInto(res);
                ++records;
            } else {
                std::this_thread::yield();
            }
        }
    });
    const auto paintUntil = [&](int count) {
        while (records.load() < count) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
    };

    paintUntil(30);
    res.releaseSceneContainer();
    watch.removed.store(true);
    // A few more records after the removal, each logging its calls.
    limit.store(records.load() + 6);
    container.reset();
    paintUntil(limit.load());
    stop.store(true);
    engine.join();
    containertest::flushEvents();
    scanrendertest::RenderLogLines::detach(log);

    EXPECT_GT(watch.forwarded.load(), 0);
    EXPECT_EQ(watch.afterRemoval.load(), 0);
    EXPECT_TRUE(watch.calls().empty()) << "an operation bypassed the forwarder: " << watch.calls().front().op;
    const std::vector<std::string> lines = log->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ScanRenderRes::drawModelSum, m_scene is nullptr") != std::string::npos;
    }));
}

// The window closes while the engine's thread is still drawing a record: the
// container is destroyed without being released first. It lets go of the
// render resources before any of its parts goes, so the engine's next calls
// find no container (and log so) instead of a destroyed one.
TEST(GLScanRenderResContainer, ContainerDestroyedWhileTheEngineDrawsIsLetGoFirst)
{
    auto container = std::make_unique<ASGLWidgetContainer>();
    ASSERT_TRUE(containertest::showExposed(*container, QSize(320, 240)));
    const auto log = scanrendertest::RenderLogLines::attach();

    ScanRenderRes res;
    res.updateSceneContainer(container.get());
    const LiveRecord record(scanrendertest::smallCloud());
    std::atomic<int> records{0};
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load()) {
            record.drawInto(res);
            res.cubeFilterPoints();
            ++records;
        }
    });
    const auto paintUntil = [&](int count) {
        while (records.load() < count) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
    };
    paintUntil(20);
    container.reset();
    paintUntil(records.load() + 6);
    stop.store(true);
    engine.join();
    containertest::flushEvents();
    scanrendertest::RenderLogLines::detach(log);

    const std::vector<std::string> lines = log->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("ScanRenderRes::drawModelSum, m_scene is nullptr") != std::string::npos;
    }));
}

} // namespace
