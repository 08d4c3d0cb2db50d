// The drop notice of the engine's input queue: frames pushed out because the
// loop fell behind are reported while scanning (frames are being taken into
// the model), at most once a second, with the number dropped since the last
// notice.

#include "MemoryPool.h"
#include "Processor.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

class DropNotice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        proc.setMemoryPool(&pool);
        proc.setDepthSize(4, 2);
        proc.m_markerRegistMode = 1; // no histogram notices in the way
        proc.m_eventCallback = [this](const nl::notify_object& notice, std::function<void()> done) {
            if (notice.code == nl::scancode::kStatusFrameDropped) {
                std::lock_guard<std::mutex> lock(mutex);
                dropNotices.push_back(notice.value);
            }
            if (done)
                done();
        };
    }

    nl::ScanFrameData* depthFrame()
    {
        nl::ScanFrameData* frame = pool.acquire(16);
        frame->length = 16;
        frame->kind = nl::ScanFrameData::KindDepth;
        frame->width = 4;
        frame->height = 2;
        frame->timestamp = 1;
        return frame;
    }

    nl::MemoryPool pool;
    std::mutex mutex;
    std::vector<int> dropNotices;
    nl::Processor proc;
};

TEST_F(DropNotice, QueueOverflowWhileScanningIsReported)
{
    struct Case
    {
        int state;
        bool registering;
        int frames;
        std::vector<int> notices;
    };
    // The queue keeps m_depthLimit + 1 frames; every later frame pushes the
    // oldest out. The first drop is reported at once, the rest within the
    // same second wait for the next notice.
    const Case cases[] = {
        {3, true, 4, {}},
        {3, true, 5, {1}},
        {3, true, 9, {1}},
        {3, false, 9, {}}, // the scan ends or pauses: the frames would not have been taken
        {1, false, 9, {}}, // preview: nothing is reported
        {2, false, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", registering " << c.registering << ", frames "
                                        << c.frames);
        dropNotices.clear();
        proc.drainInputQueues();
        proc.m_droppedSinceNotice = 0;
        proc.m_dropNoticeSent = false;
        proc.m_running = true;
        proc.m_workState = c.state;
        proc.m_registering = c.registering;
        for (int i = 0; i < c.frames; ++i)
            proc.addFrame(depthFrame());
        EXPECT_EQ(dropNotices, c.notices);
        proc.drainInputQueues();
        proc.m_running = false;
    }
}

TEST_F(DropNotice, NoticeGoesAtMostOnceASecondWithTheCount)
{
    using Clock = std::chrono::steady_clock;
    using ms = std::chrono::milliseconds;
    struct Drop
    {
        int atMs;
        int count;
    };
    struct Case
    {
        const char* name;
        std::vector<Drop> drops;
        std::vector<int> notices;
    };
    const Case cases[] = {
        {"single drop", {{0, 1}}, {1}},
        {"burst in one second", {{0, 1}, {100, 2}, {999, 1}}, {1}},
        {"the tally goes with the next notice", {{0, 1}, {100, 2}, {999, 1}, {1000, 3}}, {1, 6}},
        {"far apart, each alone", {{0, 2}, {5000, 1}, {9000, 4}}, {2, 1, 4}},
        {"nothing dropped, nothing sent", {{0, 0}, {2000, 0}}, {}},
    };
    const Clock::time_point start = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropNotices.clear();
        proc.m_droppedSinceNotice = 0;
        proc.m_dropNoticeSent = false;
        proc.m_workState = 3;
        proc.m_registering = true;
        for (const Drop& d : c.drops)
            proc.noteDroppedFrames(d.count, start + ms(d.atMs));
        EXPECT_EQ(dropNotices, c.notices);
    }
}

} // namespace
