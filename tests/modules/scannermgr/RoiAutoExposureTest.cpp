/*
 * Checks nl::RoiAutoExposure, which builds a mask from the depth pixels of each frame and hands
 * mask and frame to an exposure controller, or in mode 1 judges the brightness of the infrared
 * image itself. Most tests pass in a factory that makes recording controllers, so they can compare
 * exactly what was handed over. The last test runs the object from createRoiAutoExposure() against
 * the simulated scanner in a closed loop. An object has to be started before it accepts frames,
 * and the mask tests also set the image sizes before the first frame.
 */
#include "ScannerMgrTestSupport.h"

#include "FrameData.h"
#include "RoiAutoExposure.h"

#include "IAutoExposure.h"

#include "FakeFrameData.h"

#include <algorithm>
#include <numeric>

namespace {

// Depth frame: 16-bit depth values, then the infrared image (plane 1).
// Writes are refused.
std::shared_ptr<nltest::FakeFrameData> depthFrame(std::int32_t width, std::int32_t height,
                                                  const std::vector<std::uint16_t>& depth, int brightPixels = 0)
{
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Each pixel takes two bytes of depth and one of infrared. A 4 x 2 frame has n = 8, so it
    // holds 24 bytes and its infrared image starts at byte 16.
    std::vector<std::uint8_t> bytes(3 * n, 0);
    // At most n values are copied; a shorter list leaves the remaining pixels at zero, which means
    // no depth.
    std::memcpy(bytes.data(), depth.data(), std::min(depth.size(), n) * 2);
    // The bright pixels are the first ones of the infrared image, so brightPixels must not exceed
    // n.
    std::fill(bytes.begin() + 2 * n, bytes.begin() + 2 * n + brightPixels, 230);
    auto frame = std::make_shared<nltest::FakeFrameData>(nl::FrameFormat::Depth, width, height, bytes);
    frame->planeOffset = static_cast<std::int64_t>(2 * n);
    frame->refuseWrites = true;
    return frame;
}

// A controller that records what it is handed.
struct RecordingController : kx::IAutoExposure
{
    // Only attaching, detaching, starting and stopping are logged here, so a test can compare the
    // whole sequence. Masks, parameters and frames are kept apart.
    std::vector<std::string> calls;
    std::vector<std::vector<std::int32_t>> masks;
    std::vector<std::pair<std::int32_t, std::int32_t>> maskSizes;
    std::pair<std::int32_t, std::int32_t> parameters{0, 0};
    int frames = 0;

    bool setAssociatedCamera(std::shared_ptr<kx::ICamera> camera) override
    {
        calls.push_back(camera ? "associate" : "detach");
        return true;
    }
    bool startAlgorithm() override
    {
        calls.push_back("start");
        return true;
    }
    bool stopAlgorithm() override
    {
        calls.push_back("stop");
        return true;
    }
    bool setRoiMask(const std::vector<std::int32_t>& mask, std::int32_t width, std::int32_t height) override
    {
        masks.push_back(mask);
        maskSizes.emplace_back(width, height);
        return true;
    }
    bool processFrame(std::shared_ptr<kx::IFrame> frame, float, bool, std::int32_t) override
    {
        frames += frame ? 1 : 0;
        return true;
    }
    bool setDamping(std::int32_t) override { return true; }
    void setLogSink(LogSink) override {}
    void setLevelCallback(LevelCallback) override {}
    bool setParameters(std::int32_t target, std::int32_t tolerance) override
    {
        parameters = {target, tolerance};
        return true;
    }
};

class RoiAutoExposureTest : public smgrtest::ScannerMgrTest
{
protected:
    void SetUp() override
    {
        smgrtest::ScannerMgrTest::SetUp();
        addDevice();
        m_scanner = connected();
    }
    void TearDown() override
    {
        // The scanner is released before the base class tears down the surroundings in which it
        // was connected.
        m_scanner.reset();
        smgrtest::ScannerMgrTest::TearDown();
    }

    // A region auto exposure over a recording controller.
    std::unique_ptr<nl::RoiAutoExposure> recorded()
    {
        // Forgets the controllers of an earlier recorded() object, so front() and back() refer to
        // the new one. A controller that a test still holds lives on.
        m_controllers.clear();
        // The factory runs on a successful start, not here, and appends to the fixture's list. It
        // captures this, so the object must not outlive the fixture.
        return std::make_unique<nl::RoiAutoExposure>([this] {
            m_controllers.push_back(std::make_shared<RecordingController>());
            return m_controllers.back();
        });
    }

    std::shared_ptr<nl::ScannerMgr> m_scanner;
    std::vector<std::shared_ptr<RecordingController>> m_controllers;
};

TEST_F(RoiAutoExposureTest, StartAndStop)
{
    auto roi = recorded();
    auto frame = depthFrame(4, 2, std::vector<std::uint16_t>(8, 100));
    // Before a start, frames, masks and even a stop are refused, and so is a start without a
    // scanner.
    EXPECT_FALSE(roi->processFrame(frame, 0.0f, false, 0));
    EXPECT_FALSE(roi->setRoiMask({1}));
    EXPECT_FALSE(roi->aeCall9(50));
    EXPECT_FALSE(roi->stopROIAutoExposure());
    EXPECT_FALSE(roi->startROIAutoExposure(nullptr));

    // Parameters set before the start must still reach the controller that the start creates.
    roi->setParameters(120, 10);
    ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
    EXPECT_FALSE(roi->startROIAutoExposure(m_scanner));  // a second start is refused
    // The refused second start must not have built another controller.
    ASSERT_EQ(m_controllers.size(), 1u);
    auto controller = m_controllers.front();
    // The camera has to be attached before the algorithm starts.
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"associate", "start"}));
    EXPECT_EQ(controller->parameters, std::make_pair(120, 10));
    EXPECT_TRUE(roi->processFrame(frame, 0.0f, false, 0));
    // The recording controller answers true even to a null frame, so false shows that the null is
    // turned away before it gets there.
    EXPECT_FALSE(roi->processFrame(nullptr, 0.0f, false, 0));
    EXPECT_EQ(controller->frames, 1);

    EXPECT_TRUE(roi->stopROIAutoExposure());
    // Stopping undoes the start in reverse: the algorithm stops first, then a null camera detaches
    // the real one.
    EXPECT_EQ(controller->calls, (std::vector<std::string>{"associate", "start", "stop", "detach"}));
    EXPECT_FALSE(roi->stopROIAutoExposure());
    EXPECT_FALSE(roi->processFrame(frame, 0.0f, false, 0));

    // Scene-level mode does not attach the camera.
    roi->setMode(1);
    ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
    // The restart made a new controller, so back() is the one for mode 1, and it must have seen no
    // attach or start call.
    EXPECT_TRUE(m_controllers.back()->calls.empty());
}

TEST_F(RoiAutoExposureTest, MaskFromDepth)
{
    // 3 x 2 source; depth nonzero at (0,0) and (2,1).
    const std::vector<std::uint16_t> depth = {5, 0, 0, 0, 0, 7};
    struct Case
    {
        const char* name;
        std::int32_t maskWidth;
        std::int32_t maskHeight;
        std::vector<std::int32_t> mask;  // empty: none handed over
    };
    // At twice the size each source pixel fills a 2 x 2 block: (2,1) becomes columns 4 and 5 of
    // rows 2 and 3. In the 7 x 5 mask the spare column 6 and row 4 stay zero. A 3 x 2 source needs
    // at least 6 x 4 to be doubled, so 5 x 4 and 6 x 3 give no mask.
    const Case cases[] = {
        {"same size", 3, 2, {1, 0, 0, 0, 0, 1}},
        {"twice the size", 6, 4, {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1}},
        {"larger than twice", 7, 5, {1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0,
                                     0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"wider but not twice: no mask", 5, 4, {}},
        {"not twice as high: no mask", 6, 3, {}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh object and controller, so a single recorded mask belongs to this
        // case alone.
        auto roi = recorded();
        ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
        roi->setImageSizes(3, 2, c.maskWidth, c.maskHeight);
        // The frame goes on to the controller whether or not a mask could be built.
        EXPECT_TRUE(roi->processFrame(depthFrame(3, 2, depth), 0.0f, false, 0)) << c.name;
        auto controller = m_controllers.back();
        EXPECT_EQ(controller->frames, 1) << c.name;
        if (c.mask.empty()) {
            EXPECT_TRUE(controller->masks.empty()) << c.name;
        } else {
            ASSERT_EQ(controller->masks.size(), 1u) << c.name;
            EXPECT_EQ(controller->masks.front(), c.mask) << c.name;
        }
    }

    // A frame smaller than the sizes claim builds no mask.
    auto roi = recorded();
    ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
    // The sizes claim 600 pixels while the frame has 6, so building a mask would read far past the
    // depth data.
    roi->setImageSizes(30, 20, 30, 20);
    EXPECT_TRUE(roi->processFrame(depthFrame(3, 2, depth), 0.0f, false, 0));
    EXPECT_TRUE(m_controllers.back()->masks.empty());
}

TEST_F(RoiAutoExposureTest, FifthEmptyMaskGetsAMiddlePixel)
{
    auto empty = depthFrame(4, 2, std::vector<std::uint16_t>(8, 0));
    auto lit = depthFrame(4, 2, std::vector<std::uint16_t>(8, 1));
    auto a = recorded();
    ASSERT_TRUE(a->startROIAutoExposure(m_scanner));
    auto controllerA = m_controllers.back();
    // This call clears the controller list, which is why controllerA had to be fetched first.
    auto b = recorded();
    ASSERT_TRUE(b->startROIAutoExposure(m_scanner));
    auto controllerB = m_controllers.back();
    a->setImageSizes(4, 2, 4, 2);
    b->setImageSizes(4, 2, 4, 2);

    // Each instance counts its own empty masks.
    for (int i = 0; i < 3; ++i)
        a->processFrame(empty, 0.0f, false, 0);
    // With a shared counter, the three empty masks of a and these two of b would make five, and b
    // would get the pixel here.
    for (int i = 0; i < 2; ++i)
        b->processFrame(empty, 0.0f, false, 0);
    a->processFrame(lit, 0.0f, false, 0);  // resets a's count
    // After the reset it takes five empty masks in a row again; the three from before the lit
    // frame no longer count.
    for (int i = 0; i < 5; ++i)
        a->processFrame(empty, 0.0f, false, 0);
    for (int i = 0; i < 2; ++i)
        b->processFrame(empty, 0.0f, false, 0);

    const auto ones = [](const std::vector<std::int32_t>& m) { return std::accumulate(m.begin(), m.end(), 0); };
    // Every frame yields one mask: 3 empty, 1 lit and 5 empty make 9. Indices 4 to 7 are the first
    // four after the reset, and index 8 is the fifth.
    ASSERT_EQ(controllerA->masks.size(), 9u);
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_EQ(ones(controllerA->masks[i]), 0) << i;
    // The pixel set is number 8 / 2 = 4, which is the first one of the second row.
    EXPECT_EQ(controllerA->masks[8], (std::vector<std::int32_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    for (const auto& m : controllerB->masks)
        EXPECT_EQ(ones(m), 0);  // b saw four empty masks only
}

TEST_F(RoiAutoExposureTest, SceneLevelThresholds)
{
    struct Case
    {
        int bright;
        std::int32_t level;  // after the 101st frame; 0: unchanged since start
    };
    // Fewer than 200 bright pixels give level 2 and more than 5000 give level 1. Both limits
    // themselves still count as undecided.
    const Case cases[] = {{199, 2}, {200, 0}, {5000, 0}, {5001, 1}};
    for (const auto& c : cases) {
        auto roi = recorded();
        roi->setMode(1);
        std::vector<float> told;
        roi->setLevelCallback([&](float level) { told.push_back(level); });
        ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
        // 100 x 60 gives 6000 pixels, enough to hold the 5001 bright ones of the last case.
        auto frame = depthFrame(100, 60, std::vector<std::uint16_t>(6000, 1), c.bright);
        // The first 100 frames are only counted. The result is false throughout, since this mode
        // passes no frame to the controller.
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(roi->processFrame(frame, 0.0f, false, 0));
        EXPECT_TRUE(told.empty()) << c.bright;
        EXPECT_FALSE(roi->processFrame(frame, 0.0f, false, 0));
        EXPECT_EQ(roi->sceneLevel(), c.level) << c.bright;
        // The callback fires at the 101st frame even when nothing is decided, and then reports
        // level 0.
        ASSERT_EQ(told.size(), 1u) << c.bright;
        EXPECT_EQ(told.front(), static_cast<float>(c.level));
        // A decision restarts the count; an undecided frame is examined again.
        roi->processFrame(frame, 0.0f, false, 0);
        // Frame 102 is the first of a new round after a decision, so the callback stays at one
        // call. Without a decision the count is kept and the same frame triggers a second call.
        EXPECT_EQ(told.size(), c.level == 0 ? 2u : 1u) << c.bright;
        EXPECT_TRUE(m_controllers.back()->masks.empty());
    }
}

// The real controller brings the simulated scanner's infrared image into its
// target band within a few frames.
TEST_F(RoiAutoExposureTest, ReachesTargetBandOnTheScanner)
{
    auto camera = m_scanner->getCameraHandle();
    ASSERT_EQ(camera->setProperty(0, 1, 200.0f), kx::ErrorCode::Ok);  // dark start
    std::vector<kx::StreamInfo> list;
    ASSERT_EQ(camera->getStreamInfos(0, list), kx::ErrorCode::Ok);
    const kx::StreamInfo depthInfo = list.front();
    ASSERT_EQ(depthInfo.format, kx::Format::Depth);
    ASSERT_EQ(camera->startStream(0, depthInfo, 5000), kx::ErrorCode::Ok);

    auto roi = nl::createRoiAutoExposure();
    ASSERT_TRUE(roi->startROIAutoExposure(m_scanner));
    roi->setImageSizes(depthInfo.width, depthInfo.height, depthInfo.width, depthInfo.height);
    int inBand = 0;
    int frames = 0;
    double mean = 0.0;
    // Ends after three frames in a row within the band, or gives up after 40.
    for (; frames < 40 && inBand < 3; ++frames) {
        std::shared_ptr<kx::IFrame> raw;
        ASSERT_EQ(camera->getFrame(0, raw, 2000), kx::ErrorCode::Ok);
        auto frame = nl::FrameData::create(raw, 0);
        // Mean infrared value where the frame has depth.
        const auto* d = reinterpret_cast<const std::uint16_t*>(frame->getData());
        const std::uint8_t* ir = frame->getPlaneData(1);
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < frame->getWidth() * frame->getHeight(); ++i) {
            // Only pixels with depth are averaged, as these are the ones that make up the mask.
            if (d[i] != 0) {
                sum += ir[i];
                ++count;
            }
        }
        // A frame without any depth counts as 0.0, which lies outside the band, and avoids
        // dividing by zero.
        mean = count ? sum / count : 0.0;
        // One frame outside the band starts the count again, so a mean that merely swings through
        // the band does not pass.
        inBand = mean >= 115.0 && mean <= 165.0 ? inBand + 1 : 0;
        // The frame is handed over after it was measured, so an exposure change can only show in
        // later frames.
        EXPECT_TRUE(roi->processFrame(frame, 0.0f, false, 0));
    }
    EXPECT_EQ(inBand, 3) << "after " << frames << " frames the mean is " << mean;
    EXPECT_TRUE(roi->stopROIAutoExposure());
    camera->stopStream(0);
}

} // namespace
