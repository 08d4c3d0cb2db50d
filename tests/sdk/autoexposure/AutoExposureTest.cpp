/*
 * Checks an exposure controller in two stages. The first needs no camera: hand-made infrared
 * frames go through measure(), and the setters are tried with good and bad values. The second
 * connects to a simulated camera, whose frames are fetched and handed to processFrame(), which may
 * change gain and exposure and so the brightness of later frames. That loop must settle in a
 * target band, and must stay still once the controller is stopped, detached or without its device.
 */
#include "AutoExposure.h"

#include "DepthCamera.h"
#include "ISystem.h"
#include "KxError.h"
#include "KxSim.h"
#include "StreamInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kSerial = "TST20240100010L11";

// Describes the simulated device as JSON. The serial and key must be the ones SetUp uses to
// connect, so both come from the same constants.
std::string deviceText()
{
    std::ostringstream s;
    s << "{\"serial\": \"" << kSerial << "\", \"accessKey\": \"" << kKey
      << "\", \"online\": true, \"depthRange\": [100, 1500],"
      << " \"streams\": {\"depth\": [{\"format\": 3, \"width\": 80, \"height\": 50, \"fps\": 60}]},"
      << " \"scene\": {\"builtIn\": {\"detail\": 0.15, \"markers\": 8}}}";
    return s.str();
}

// An 8-bit infrared frame of given pixels (format 4: plane 1 then plane 2).
class InfraredFrame : public kx::IFrame
{
public:
    InfraredFrame(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> left)
        : m_width(width), m_height(height), m_data(std::move(left))
    {
        // Adds a zeroed second plane behind the given one: a 4 x 2 frame brings 8 bytes and ends
        // with 16. The pixels passed in must number width times height, or plane 2 would not start
        // where getPlaneData looks for it.
        m_data.resize(static_cast<std::size_t>(2 * width * height), 0);
    }
    bool getFlag() const override { return false; }
    double getTimestamp() const override { return 0.0; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override
    {
        // Planes count from 1; other numbers give null.
        if (plane == 1)
            return m_data.data();
        if (plane == 2)
            return m_data.data() + m_width * m_height;
        return nullptr;
    }
    const std::uint8_t* getData() const override { return m_data.data(); }
    std::int32_t writeData(std::int32_t, const void*, std::int32_t) override { return kx::ErrorCode::Failed; }
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(m_data.size()); }
    std::int32_t getWidth() const override { return m_width; }
    std::int32_t getHeight() const override { return m_height; }
    std::int32_t getFormat() const override { return kx::Format::Infrared; }
    const kx::FrameInformation* getInformation() const override { return &m_info; }
    const std::vector<kx::MarkerRecord>& getMarkers() const override { return m_markers; }
    const std::vector<kx::PointRecord>& getPoints() const override { return m_points; }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint8_t> m_data;
    kx::FrameInformation m_info{};
    std::vector<kx::MarkerRecord> m_markers;
    std::vector<kx::PointRecord> m_points;
};

// Measuring needs no camera: the region mask and the bytes decide.
TEST(AutoExposureMeasure, MaskIsScaledToTheFrame)
{
    // 4 x 2 frame: left half 10, right half 250.
    InfraredFrame frame(4, 2, {10, 10, 250, 250, 10, 10, 250, 250});
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> mask;
        std::int32_t width;
        std::int32_t height;
        double mean;
    };
    // Without a mask the mean is (4 * 10 + 4 * 250) / 8 = 130; counting the zeroed second plane
    // too would halve it to 65. A cell of the 2x1 mask covers 2 x 2 frame pixels. In the 8x4 mask
    // it is the reverse, two mask columns to a frame column, so the set column 0 must select frame
    // column 0 and give 10.
    const Case cases[] = {
        {"no mask", {}, 0, 0, 130.0},
        {"2x1 mask, left", {1, 0}, 2, 1, 10.0},
        {"2x1 mask, right", {0, 1}, 2, 1, 250.0},
        {"same size, one pixel", {0, 0, 0, 0, 0, 0, 0, 1}, 4, 2, 250.0},
        {"8x4 mask, left column", {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                   1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 8, 4, 10.0},
    };
    for (const auto& c : cases) {
        // A new controller for each case, so that no mask carries over.
        kx::AutoExposure ae;
        ASSERT_TRUE(ae.setRoiMask(c.mask, c.width, c.height)) << c.name;
        double mean = 0.0;
        ASSERT_TRUE(ae.measure(frame, mean)) << c.name;
        EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
    }
}

TEST(AutoExposureMeasure, RejectsBadMasksAndEmptyRegions)
{
    kx::AutoExposure ae;
    EXPECT_FALSE(ae.setRoiMask({1, 1, 1}, 2, 2));
    EXPECT_FALSE(ae.setRoiMask({1, 1}, 0, 2));
    // The product of -1 and -2 is 2, the number of values given, so comparing sizes alone would
    // let this through.
    EXPECT_FALSE(ae.setRoiMask({1, 1}, -1, -2));

    InfraredFrame frame(2, 2, {5, 5, 5, 5});
    // An all-zero mask is well formed and accepted; it is measure() that fails, having no pixel to
    // average.
    ASSERT_TRUE(ae.setRoiMask({0, 0, 0, 0}, 2, 2));
    double mean = 0.0;
    EXPECT_FALSE(ae.measure(frame, mean));
}

TEST(AutoExposureParameters, Bounds)
{
    kx::AutoExposure ae;
    // The target may be as low as 1 but not 0 or 255, and a tolerance of 0 is allowed while a
    // negative one is not.
    EXPECT_TRUE(ae.setParameters(140, 25));
    EXPECT_TRUE(ae.setParameters(1, 0));
    EXPECT_FALSE(ae.setParameters(0, 25));
    EXPECT_FALSE(ae.setParameters(255, 25));
    EXPECT_FALSE(ae.setParameters(140, -1));
    EXPECT_TRUE(ae.setDamping(100));
    EXPECT_FALSE(ae.setDamping(0));
    EXPECT_FALSE(ae.setDamping(101));
    // Not started: nothing processed.
    EXPECT_FALSE(ae.processFrame(std::make_shared<InfraredFrame>(2, 2, std::vector<std::uint8_t>{0, 0, 0, 0}),
                                 0.0f, false, 0));
    EXPECT_FALSE(ae.startAlgorithm());  // no camera
}

class AutoExposureSim : public ::testing::Test
{
protected:
    // The simulator's devices are set through free functions and outlast a fixture, so they are
    // reset here and again in TearDown. The device must be added before the camera can connect to
    // it by serial.
    void SetUp() override
    {
        kx::sim::reset(m_emptyDir.pathStd());
        ASSERT_EQ(kx::sim::addDevice(deviceText(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
        m_camera = kx::getCameraPtr();
        ASSERT_EQ(m_camera->setAccessKey(kKey), kx::ErrorCode::Ok);
        ASSERT_EQ(m_camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion ended SetUp early, possibly before there was a
        // camera.
        if (m_camera)
            m_camera->disconnect();
        m_camera.reset();
        kx::sim::reset(m_emptyDir.pathStd());
    }

    // Takes the first depth stream offered; deviceText() lists just one. Tests set gain and
    // exposure before calling this, so the first frames already show the starting condition.
    void startDepth()
    {
        std::vector<kx::StreamInfo> list;
        ASSERT_EQ(m_camera->getStreamInfos(kx::Stream::Depth, list), kx::ErrorCode::Ok);
        ASSERT_FALSE(list.empty());
        ASSERT_EQ(m_camera->startStream(kx::Stream::Depth, list.front(), 5000), kx::ErrorCode::Ok);
    }

    // Fetches frames and hands each to ae; the number of frames until count
    // frames in a row lay inside [low, high] (-1 when maxFrames pass first).
    int framesUntilSettled(kx::AutoExposure& ae, double low, double high, int maxFrames, double& lastMean)
    {
        int inBand = 0;
        for (int i = 0; i < maxFrames; ++i) {
            std::shared_ptr<kx::IFrame> frame;
            if (m_camera->getFrame(kx::Stream::Depth, frame, 2000) != kx::ErrorCode::Ok)
                return -1;
            // Measured before the controller sees the frame, so the value reflects earlier
            // corrections. With frames at i = 4, 5 and 6 in the band the result is 7. The first
            // two of them still go to the controller, which must not push the image out again.
            if (ae.measure(*frame, lastMean) && lastMean >= low && lastMean <= high) {
                if (++inBand == 3)
                    return i + 1;
            } else {
                // A frame outside the band, or one that cannot be measured, starts the row anew.
                inBand = 0;
            }
            ae.processFrame(frame, 0.0f, false, 0);
        }
        return -1;
    }

    nltest::TempDir m_dir;
    nltest::TempDir m_emptyDir;
    std::shared_ptr<kx::ICamera> m_camera;
};

// From a dark, a bright and the default setting the infrared image reaches
// the target band within a few frames and stays there.
TEST_F(AutoExposureSim, ReachesTargetBand)
{
    struct Case
    {
        const char* name;
        float gain;
        float exposure;
        std::int32_t target;
        std::int32_t tolerance;
    };
    const Case cases[] = {
        {"default setting", 1.0f, 5000.0f, 140, 25},
        {"dark start", 1.0f, 100.0f, 140, 25},
        {"bright start", 16.0f, 100000.0f, 140, 25},
        {"low target", 1.0f, 5000.0f, 60, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Property 0 is the gain and 1 the exposure, as the reads further down show.
        ASSERT_EQ(m_camera->setProperty(kx::Stream::Depth, 0, c.gain), kx::ErrorCode::Ok);
        ASSERT_EQ(m_camera->setProperty(kx::Stream::Depth, 1, c.exposure), kx::ErrorCode::Ok);
        startDepth();
        kx::AutoExposure ae;
        std::vector<std::string> lines;
        std::vector<float> levels;
        ae.setLogSink([&](const std::string& line) { lines.push_back(line); });
        ae.setLevelCallback([&](float level) { levels.push_back(level); });
        ASSERT_TRUE(ae.setParameters(c.target, c.tolerance));
        ASSERT_TRUE(ae.setAssociatedCamera(m_camera));
        ASSERT_TRUE(ae.startAlgorithm());
        double mean = 0.0;
        // The band is target plus or minus tolerance: 115 to 165 for 140 and 25, 45 to 75 for 60
        // and 15.
        const int frames = framesUntilSettled(ae, c.target - c.tolerance, c.target + c.tolerance, 40, mean);
        EXPECT_GT(frames, 0) << "last mean " << mean;
        // Stricter than the 40 frames allowed above, so a slow controller and one that never
        // settles fail differently.
        EXPECT_LE(frames, 20);

        float gain = 0.0f;
        float exposure = 0.0f;
        ASSERT_EQ(m_camera->getProperty(kx::Stream::Depth, 0, gain), kx::ErrorCode::Ok);
        ASSERT_EQ(m_camera->getProperty(kx::Stream::Depth, 1, exposure), kx::ErrorCode::Ok);
        // The bright start sits on both upper limits, 16 and 100000, so the controller has to come
        // down from there.
        EXPECT_GE(gain, 1.0f);
        EXPECT_LE(gain, 16.0f);
        EXPECT_GE(exposure, 50.0f);
        EXPECT_LE(exposure, 100000.0f);
        // Compares two yes-or-no facts: no level was reported exactly when at most two lines were
        // logged. No levels with two lines passes, no levels with three lines fails.
        EXPECT_EQ(levels.empty(), lines.size() <= 2) << "one level report per correction";
        // The camera is shared by the cases, and the next one starts the stream again.
        ASSERT_EQ(m_camera->stopStream(kx::Stream::Depth), kx::ErrorCode::Ok);
    }
}

// Stopped or detached, the controller leaves the camera alone.
TEST_F(AutoExposureSim, StopAndDetachLeaveSettings)
{
    // The same exposure as the dark start above, so a controller still at work would have reason
    // to change it.
    ASSERT_EQ(m_camera->setProperty(kx::Stream::Depth, 1, 100.0f), kx::ErrorCode::Ok);
    startDepth();
    kx::AutoExposure ae;
    ASSERT_TRUE(ae.setAssociatedCamera(m_camera));
    ASSERT_TRUE(ae.startAlgorithm());
    ASSERT_TRUE(ae.stopAlgorithm());
    // The first pass tests the stopped controller, the second the detached one.
    for (int detach = 0; detach < 2; ++detach) {
        if (detach) {
            // Restarted first, so that it is the detaching and not the earlier stop that halts it.
            ASSERT_TRUE(ae.startAlgorithm());
            ASSERT_TRUE(ae.setAssociatedCamera(nullptr));
            EXPECT_FALSE(ae.startAlgorithm());
        }
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<kx::IFrame> frame;
            ASSERT_EQ(m_camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
            EXPECT_FALSE(ae.processFrame(frame, 0.0f, false, 0));
        }
        float exposure = 0.0f;
        ASSERT_EQ(m_camera->getProperty(kx::Stream::Depth, 1, exposure), kx::ErrorCode::Ok);
        EXPECT_FLOAT_EQ(exposure, 100.0f);
    }
}

// A camera that lost its device cannot be steered: the frame is refused.
TEST_F(AutoExposureSim, LostDeviceFailsTheStep)
{
    ASSERT_EQ(m_camera->setProperty(kx::Stream::Depth, 1, 100.0f), kx::ErrorCode::Ok);
    startDepth();
    kx::AutoExposure ae;
    ASSERT_TRUE(ae.setAssociatedCamera(m_camera));
    ASSERT_TRUE(ae.startAlgorithm());
    std::shared_ptr<kx::IFrame> frame;
    // Fetched while the device is still there, so the step has a valid frame and fails for want of
    // a camera to adjust. The low exposure set above gives it a correction to make.
    ASSERT_EQ(m_camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
    ASSERT_EQ(kx::sim::unplugDevice(kSerial), kx::ErrorCode::Ok);
    EXPECT_FALSE(ae.processFrame(frame, 0.0f, false, 0));
}

} // namespace
