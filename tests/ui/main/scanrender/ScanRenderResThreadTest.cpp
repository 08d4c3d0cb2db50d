#include "ScanRenderRes.h"

#include "ScanRenderTestSupport.h"
#include "ScanRenderThreadDrive.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>
#include <string>

namespace {

// A recording container that checks the thread rule: operations that change
// the registry or the scene's settings must arrive on the GUI thread.
// Operations any thread may call are counted when they come from elsewhere
// (and not recorded, as the recording itself is single-threaded).
class ThreadCheckingContainer : public RecordingContainer
{
public:
    std::atomic<int> offGuiRegistryCalls{0};
    std::atomic<int> workerSafeCalls{0};

    void addGeode(const QString& name) override
    {
        if (gui()) {
            RecordingContainer::addGeode(name);
        }
    }
    void showGeode(const QString& name, bool visible) override
    {
        if (gui()) {
            RecordingContainer::showGeode(name, visible);
        }
    }
    void clearAll() override
    {
        if (gui()) {
            RecordingContainer::clearAll();
        }
    }
    void setGeodePointStyle(const QString& name, int size, bool sprite) override
    {
        if (gui()) {
            RecordingContainer::setGeodePointStyle(name, size, sprite);
        }
    }
    bool setGeodeShowVertexColor(const QString& name, bool show) override
    {
        return gui() && RecordingContainer::setGeodeShowVertexColor(name, show);
    }
    void setGeodeRenderBin(const QString& name, int bin) override
    {
        if (gui()) {
            RecordingContainer::setGeodeRenderBin(name, bin);
        }
    }
    void setGeodeDepthTest(const QString& name, bool on) override
    {
        if (gui()) {
            RecordingContainer::setGeodeDepthTest(name, on);
        }
    }
    void prepareGeodeDepthTest(const QString& name, bool on) override
    {
        if (gui()) {
            RecordingContainer::prepareGeodeDepthTest(name, on);
        }
    }
    void setGeodeColorMask(const QString& name, int value) override
    {
        if (gui()) {
            RecordingContainer::setGeodeColorMask(name, value);
        }
    }
    void setGeodeMaterialMask(const QString& name, int value) override
    {
        if (gui()) {
            RecordingContainer::setGeodeMaterialMask(name, value);
        }
    }
    void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel) override
    {
        if (gui()) {
            RecordingContainer::calcPointsAABB(std::move(model), step, parallel);
        }
    }

    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, int colorType, const QString& texturePath,
                              const std::vector<float>& qualities) override
    {
        if (anyThread()) {
            RecordingContainer::drawModelWithQuality(name, std::move(model), showColor, lightOn, colorType,
                                                     texturePath, qualities);
        }
    }
    void drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                              const std::vector<DIZ::Vector3>& normals, int kind) override
    {
        if (anyThread()) {
            RecordingContainer::drawMarksWithNormals(name, positions, normals, kind);
        }
    }
    void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) override
    {
        if (anyThread()) {
            RecordingContainer::drawPyramids(pyramids);
        }
    }
    void clearGeode(const QString& name) override
    {
        if (anyThread()) {
            RecordingContainer::clearGeode(name);
        }
    }
    void requestRedraw() override
    {
        if (anyThread()) {
            RecordingContainer::requestRedraw();
        }
    }

private:
    static bool onGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    bool gui()
    {
        if (onGuiThread()) {
            return true;
        }
        ++offGuiRegistryCalls;
        return false;
    }
    bool anyThread()
    {
        if (onGuiThread()) {
            return true;
        }
        ++workerSafeCalls;
        return false;
    }
};

// The engine's thread draws through the facade while the GUI thread clears
// and rebinds: registry and settings changes reach the view on the GUI
// thread only, the drawings on the engine's thread, and the preview ring
// stays whole.
TEST(ScanRenderResThreads, EngineThreadDrawsWhileGuiThreadClears)
{
    ThreadCheckingContainer view;
    ScanRenderRes res;
    constexpr int kRecords = 400;
    const int rounds = scanrendertest::driveFromWorkerWhileGuiClears(res, view, scanrendertest::smallCloud(), kRecords);

    EXPECT_GE(rounds, kRecords / 4);
    EXPECT_EQ(view.offGuiRegistryCalls.load(), 0);
    // The drawings went out on the engine's thread: eight per record, less
    // a preview drawing whenever the GUI thread emptied the ring in between.
    EXPECT_GE(view.workerSafeCalls.load(), 7 * kRecords);
    EXPECT_LE(view.workerSafeCalls.load(), 8 * kRecords);
    // The queued registry work reached the view on the GUI thread: the
    // previews made since the last clear of the ring exist there.
    const QStringList previews = res.previewNames();
    EXPECT_LE(previews.size(), ScanRenderRes::kPreviewCapacity);
    for (const QString& name : previews) {
        EXPECT_TRUE(view.hasGeode(name)) << name.toStdString();
    }
    EXPECT_GT(view.count("showGeode"), 0);
}

// The per-record camera and render-box updates from the engine's thread:
// of those still waiting for the GUI thread only the newest of each kind
// runs, and after it a new one gets through again.
TEST(ScanRenderResThreads, WaitingFollowAndRenderBoxUpdatesKeepOnlyTheNewest)
{
    struct Case
    {
        const char* op;  // as the container records it
        std::function<void(ScanRenderRes&, int)> call;
        QString newestArgs;  // of the call made with i = 9; empty: not recorded
    };
    const auto model = scanrendertest::smallCloud();
    const Case cases[] = {
        {"calcPointsAABB", [&](ScanRenderRes& r, int i) { r.calcPointsAABB(model, true, i); }, "9,true"},
        {"homeByPointCloud", [&](ScanRenderRes& r, int i) { r.homeByPointCloud(i, model, 1, 1, 0.1f, true, -1); },
         "9,"},
        {"transCamPose", [](ScanRenderRes& r, int i) { r.transCam(scanrendertest::translation(i, 0, 0)); }, ""},
    };
    for (const Case& c : cases) {
        RecordingContainer view;
        ScanRenderRes res;
        res.updateSceneContainer(&view);
        for (int round = 1; round <= 2; ++round) {
            std::thread engine([&] {
                for (int i = 0; i < 10; ++i) {
                    c.call(res, i);
                }
            });
            engine.join();
            QCoreApplication::processEvents();
            EXPECT_EQ(view.count(c.op), round) << c.op;
            if (!c.newestArgs.isEmpty()) {
                EXPECT_EQ(view.argsOf(c.op).value(round - 1), c.newestArgs) << c.op;
            }
        }
    }
}

} // namespace
