// The scan loop's scanning pass with depth input: frames that queued up
// while the engine was busy go on to the tracking manager's intake in one
// pass (as far as its backlog allows) instead of being pushed out of the
// short input queue, the frames ready there are registered together and one
// render update follows them; shot mode keeps one frame a pass.

#include "Manager.h"
#include "MemoryPool.h"
#include "Processor.h"
#include "ScanFrameData.h"

#include "PointCloud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kIntakeWidth = 16;
constexpr int kIntakeHeight = 10;

// A manager whose intake holds the frames handed to it until they are
// taken; a frame taken is registered at once.
class IntakeManager : public AS::SLAM::Manager
{
public:
    int queued = 0;   // in the intake
    int handed = 0;
    int taken = 0;
    int renders = 0;  // render updates (each asks for the last registered frame)

    bool addDepthFrameToPreloadQueueEx(const std::uint16_t*, std::size_t, const std::uint8_t*, std::size_t,
                                       const AS::SLAM::FrameExtraInfo&) override
    {
        ++handed;
        ++queued;
        return true;
    }
    int queuedFrames() const override { return queued; }
    bool isProcessing() const override { return queued > 0; }
    bool addOnePointCloudFromQueue() override
    {
        if (queued == 0)
            return false;
        --queued;
        ++taken;
        return true;
    }
    std::shared_ptr<DIZ::PointCloud> getLastRegistedPointCloud(int& error, DIZ::Matrix4x4& pose,
                                                               std::vector<AS::MarkerPoint>& markers, int& count,
                                                               void*) override
    {
        ++renders;
        error = 0;
        pose = DIZ::Matrix4x4::Identity();
        markers.clear();
        count = 0;
        return nullptr;
    }
};

class LiveIntake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        proc->setMemoryPool(&pool);
        proc->setDepthSize(kIntakeWidth, kIntakeHeight);
        manager = new IntakeManager;
        proc->m_pSLAM.reset(manager);
        proc->m_running = true;
        proc->m_workState = 3;
        proc->m_registering = true;
    }

    void queueDepthFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            nl::ScanFrameData* frame = pool.acquire(kIntakeWidth * kIntakeHeight * 2);
            std::vector<std::uint16_t> values(kIntakeWidth * kIntakeHeight, 500);
            std::memcpy(frame->data, values.data(), values.size() * 2);
            frame->length = values.size() * 2;
            frame->kind = nl::ScanFrameData::KindDepth;
            frame->width = kIntakeWidth;
            frame->height = kIntakeHeight;
            frame->timestamp = 100 + 50 * i;
            proc->addFrame(frame);
        }
    }

    // One scanning pass of the loop: the oldest queued frame, then the pass.
    void pass()
    {
        nl::ScanFrameData* depth = nullptr;
        nl::ScanFrameData* colour = nullptr;
        std::vector<float> points;
        std::vector<AS::MarkerPoint> markers;
        proc->fetchInput(depth, colour, points, markers);
        proc->handleScanning(depth, colour, points, markers);
        proc->releaseFrame(depth);
        proc->releaseFrame(colour);
    }

    int queuedDepth()
    {
        std::lock_guard<std::mutex> lock(proc->m_depthFrames.mutex);
        return static_cast<int>(proc->m_depthFrames.items.size());
    }

    nl::MemoryPool pool;  // outlives the processor
    std::unique_ptr<nl::Processor> proc = std::make_unique<nl::Processor>();
    IntakeManager* manager = nullptr;
};

TEST_F(LiveIntake, QueuedFramesGoToTheEngineAndAreRegisteredBeforeOneRender)
{
    struct Case
    {
        const char* what;
        int engineQueued;  // frames already in the manager's intake
        bool shots;        // shot mode (one frame a pass)
        int handed;        // frames handed over by the pass
        int left;          // frames left in the input queue
    } cases[] = {
        {"engine idle", 0, false, 4, 0},
        {"engine backlog nearly full", nl::Processor::kEngineBacklog - 2, false, 2, 2},
        {"shot mode", 0, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        proc->setCountValidFrames(c.shots);
        proc->m_remainingShots = c.shots ? 10 : 0;
        manager->queued = c.engineQueued;
        queueDepthFrames(4);
        ASSERT_EQ(queuedDepth(), 4);
        pass();
        EXPECT_EQ(manager->handed, c.handed);
        EXPECT_EQ(queuedDepth(), c.left);
        const int ready = c.engineQueued + c.handed;
        EXPECT_EQ(manager->taken, c.shots ? 1 : ready);
        EXPECT_EQ(manager->renders, 1);
        const nl::Processor::IntakeCounts counts = proc->intakeCounts();
        EXPECT_EQ(counts.received, 4);
        EXPECT_EQ(counts.droppedBehind, 0);
        EXPECT_EQ(counts.handed, c.handed);
        EXPECT_EQ(counts.taken, manager->taken);
        proc->drainInputQueues();
        proc = std::make_unique<nl::Processor>();
    }
}

} // namespace
