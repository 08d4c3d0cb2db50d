// Camera controls of the scanners: colour exposure and white balance, the
// near and the far camera, digital zoom and the lights, and how each shows
// in the frames.

#include "KxTestSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace kxtest;

namespace controltest {

constexpr std::int32_t kColourExposure = 21;
constexpr std::int32_t kColourExposureRange = 22;
// A write uses {1, 0} to ask for the near camera; on reading, the first int is 0 for far, 1 for
// near and 2 while the switch is under way.
constexpr std::int32_t kFarNear = 34;
// Records under this number hold three ints: the light, a command and a value. Command 4 sets the
// luminance and command 1 the on state, so {2, 4, 200} shows up in lightState as luminance 200 of
// light 2.
constexpr std::int32_t kLightControl = 2817;
constexpr std::int32_t kZoomSupport = 2824;
constexpr std::int32_t kZoomFactor = 2826;

// Packs the values one after another, four bytes each: ints({2, 4, 200}) puts 2 at byte 0, 4 at
// byte 4 and 200 at byte 8. The record is cleared before the writes, so clearing cannot undo them.
kx::ExtensionRecord ints(std::initializer_list<std::int32_t> values)
{
    kx::ExtensionRecord r;
    r.clear();
    std::size_t offset = 0;
    for (std::int32_t v : values) {
        r.setInt32(offset, v);
        offset += 4;
    }
    return r;
}

kx::ExtensionRecord oneFloat(float value)
{
    kx::ExtensionRecord r;
    r.clear();
    r.setFloat(0, value);
    return r;
}

kx::ExtensionRecord read(const std::shared_ptr<kx::ICamera>& camera, std::int32_t number)
{
    kx::ExtensionRecord r;
    r.clear();
    // EXPECT is needed here because ASSERT can only be used in functions returning void. A failed
    // read therefore prints the property number and the test carries on with the record as it
    // stands.
    EXPECT_EQ(camera->getPropertyExtension(number, &r), kx::ErrorCode::Ok) << number;
    return r;
}

// Averages one byte per pixel, so the plane must hold at least width times height bytes with no
// padding between rows. A frame of no pixels would give 0/0, which is not a number.
double infraredMean(const kx::IFrame& frame, std::int32_t plane)
{
    const std::uint8_t* p = frame.getPlaneData(plane);
    const std::size_t n = static_cast<std::size_t>(frame.getWidth()) * frame.getHeight();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += p[i];
    }
    return sum / static_cast<double>(n);
}

// Depth statistics of a depth frame: the largest depth in mm and how many
// pixels outside the centre window of 1/zoom carry depth.
struct DepthStats
{
    double maxMm = 0.0;
    int outside = 0;
    int inside = 0;
};

// The centre window keeps 1/zoom of each side: for a 640 wide frame and zoom 2, keepW is 320 and
// left is 160, so columns 160 to 479 are inside. With zoom 1 the window is the whole frame and
// outside stays 0. The scale turns raw units into mm.
DepthStats depthStats(const kx::IFrame& frame, double scale, float zoom)
{
    DepthStats s;
    const int w = frame.getWidth();
    const int h = frame.getHeight();
    const int keepW = static_cast<int>(w / zoom);
    const int keepH = static_cast<int>(h / zoom);
    const int left = (w - keepW) / 2;
    const int top = (h - keepH) / 2;
    const auto* d = reinterpret_cast<const std::uint16_t*>(frame.getData());
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const std::uint16_t raw = d[v * w + u];
            // Zero marks a pixel without depth. It counts neither as inside nor as outside, which
            // lets a test take outside == 0 as proof that the border carries no depth.
            if (raw == 0) {
                continue;
            }
            s.maxMm = std::max(s.maxMm, raw * scale);
            const bool in = u >= left && u < left + keepW && v >= top && v < top + keepH;
            ++(in ? s.inside : s.outside);
        }
    }
    return s;
}

// Mean red and blue of a colour frame.
std::pair<double, double> redBlue(const kx::IFrame& frame)
{
    const std::uint8_t* p = frame.getData();
    const std::size_t n = static_cast<std::size_t>(frame.getWidth()) * frame.getHeight();
    double r = 0.0;
    double b = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Pixels are three packed bytes with red first and blue last; the green byte between them
        // is skipped.
        r += p[3 * i];
        b += p[3 * i + 2];
    }
    return {r / n, b / n};
}

} // namespace controltest

using namespace controltest;

class CameraControlTest : public KxTest
{
protected:
    // One frame of a freshly started stream.
    static std::shared_ptr<kx::IFrame> grab(const std::shared_ptr<kx::ICamera>& camera, std::int32_t stream,
                                            std::int32_t format)
    {
        // A failure here is recorded but does not end the helper, so the returned frame may be
        // null and callers check it before use.
        EXPECT_EQ(camera->startStream(stream, streamOf(camera, stream, format), 10000), kx::ErrorCode::Ok);
        std::shared_ptr<kx::IFrame> frame;
        EXPECT_EQ(camera->getFrame(stream, frame, 2000), kx::ErrorCode::Ok);
        // Stopping the stream lets a test change a control and call grab again for the same
        // stream, as the before and after comparisons do.
        camera->stopStream(stream);
        return frame;
    }
};

TEST_F(CameraControlTest, ControlWritesAreCheckedAgainstTheirRanges)
{
    addDevice();
    auto camera = connect();
    struct Case
    {
        const char* what;
        std::int32_t number;
        kx::ExtensionRecord record;
        std::int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order on one camera and their effects add up. The refused exposures 10 and
    // 200000 come after the accepted 2000, so the later read would show it if either had been
    // stored. NaN has its own row because every ordered comparison with it is false, which slips
    // past a check of the form "below low or above high".
    const Case cases[] = {
        {"colour exposure inside", kColourExposure, ints({2000}), kx::ErrorCode::Ok},
        {"colour exposure too short", kColourExposure, ints({10}), kx::ErrorCode::InvalidArgument},
        {"colour exposure too long", kColourExposure, ints({200000}), kx::ErrorCode::InvalidArgument},
        {"zoom 1.5", kZoomFactor, oneFloat(1.5f), kx::ErrorCode::Ok},
        {"zoom below 1", kZoomFactor, oneFloat(0.5f), kx::ErrorCode::InvalidArgument},
        {"zoom not a number", kZoomFactor, oneFloat(nan), kx::ErrorCode::InvalidArgument},
        {"laser luminance", kLightControl, ints({2, 4, 200}), kx::ErrorCode::Ok},
        {"laser luminance too high", kLightControl, ints({2, 4, 256}), kx::ErrorCode::InvalidArgument},
        {"fill light luminance negative", kLightControl, ints({0, 4, -1}), kx::ErrorCode::InvalidArgument},
        {"near camera", kFarNear, ints({1, 0}), kx::ErrorCode::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera->setPropertyExtension(c.number, &c.record), c.expected) << c.what;
    }
    // Refused writes change nothing.
    EXPECT_EQ(read(camera, kColourExposure).int32At(0), 2000);
    EXPECT_FLOAT_EQ(read(camera, kZoomFactor).floatAt(0), 1.5f);
    bool on = false;
    std::int32_t luminance = 0;
    // Asks the simulated device itself rather than the camera interface, so it shows what really
    // reached the light.
    ASSERT_TRUE(kx::sim::lightState(kSerial, 2, on, luminance));
    EXPECT_EQ(luminance, 200);
    ASSERT_TRUE(kx::sim::lightState(kSerial, 0, on, luminance));
    // No accepted row touches light 0, so 15 is the luminance it started with and the refused -1
    // has left it alone.
    EXPECT_EQ(luminance, 15);
    EXPECT_FALSE(kx::sim::lightState(kSerial, 3, on, luminance));

    // White balance is the colour camera's; the depth camera keeps its
    // confidence threshold and projector power in those places.
    float lo = 0.0f;
    float hi = 0.0f;
    ASSERT_EQ(camera->getPropertyRange(kx::Stream::Colour, 7, lo, hi), kx::ErrorCode::Ok);
    EXPECT_LT(lo, hi);
    EXPECT_GE(lo, 1000.0f);
    // 20 lies below the colour minimum, which was just found to be at least 1000. Property 7 of
    // the depth stream ends at 100, so the two streams must keep separate ranges for the same
    // number.
    EXPECT_EQ(camera->setProperty(kx::Stream::Colour, 7, 20.0f), kx::ErrorCode::InvalidArgument);
    ASSERT_EQ(camera->getPropertyRange(kx::Stream::Depth, 7, lo, hi), kx::ErrorCode::Ok);
    EXPECT_FLOAT_EQ(hi, 100.0f);
}

TEST_F(CameraControlTest, ColourExposureIsOneValueWithItsRange)
{
    addDevice();
    auto camera = connect();
    const kx::ExtensionRecord range = read(camera, kColourExposureRange);
    float lo = 0.0f;
    float hi = 0.0f;
    ASSERT_EQ(camera->getPropertyRange(kx::Stream::Colour, 1, lo, hi), kx::ErrorCode::Ok);
    // The range record holds two floats, the minimum at byte 0 and the maximum at byte 4.
    EXPECT_FLOAT_EQ(range.floatAt(0), lo);
    EXPECT_FLOAT_EQ(range.floatAt(4), hi);
    EXPECT_LT(range.floatAt(0), range.floatAt(4));

    // Written as a whole number, read back as the camera property and as the record.
    const kx::ExtensionRecord written = ints({2500});
    ASSERT_EQ(camera->setPropertyExtension(kColourExposure, &written), kx::ErrorCode::Ok);
    float value = 0.0f;
    ASSERT_EQ(camera->getProperty(kx::Stream::Colour, 1, value), kx::ErrorCode::Ok);
    EXPECT_FLOAT_EQ(value, 2500.0f);
    // Now the other direction: written as a float property, read back as an int in the record.
    ASSERT_EQ(camera->setProperty(kx::Stream::Colour, 1, 3000.0f), kx::ErrorCode::Ok);
    EXPECT_EQ(read(camera, kColourExposure).int32At(0), 3000);
}

TEST_F(CameraControlTest, ManualWhiteBalanceTintsTheColourFrame)
{
    addDevice();
    auto camera = connect();
    // Returns red divided by blue, so overall brightness largely cancels out. The divisor is held
    // at 1 or more to avoid dividing by zero when a frame has no blue.
    auto ratioAt = [&](float automatic, float kelvin) {
        EXPECT_EQ(camera->setProperty(kx::Stream::Colour, 6, automatic), kx::ErrorCode::Ok);
        EXPECT_EQ(camera->setProperty(kx::Stream::Colour, 7, kelvin), kx::ErrorCode::Ok);
        const auto frame = grab(camera, kx::Stream::Colour, kx::Format::Colour);
        if (!frame) {
            return 0.0;
        }
        const auto rb = redBlue(*frame);
        return rb.first / std::max(rb.second, 1.0);
    };
    const double neutral = ratioAt(1.0f, 6500.0f);  // automatic: the setting does not count
    const double warm = ratioAt(0.0f, 6500.0f);
    const double cool = ratioAt(0.0f, 2800.0f);
    // A higher kelvin setting makes the frame redder and a lower one bluer. The 10 percent margins
    // keep small differences from counting: with a neutral ratio of 1.0, warm must exceed 1.1 and
    // cool stay under 0.9.
    EXPECT_GT(warm, neutral * 1.1);
    EXPECT_LT(cool, neutral * 0.9);
}

TEST_F(CameraControlTest, NearCameraReportsTheSwitchAndMeasuresNearOnly)
{
    DeviceText device;
    // The upper range of 300 is the limit checked on the near frame, and the 300 ms switch leaves
    // time to observe the switching state right after the write.
    device.extra = R"(, "nearCamera": {"range": [100, 300], "switchMs": 300})";
    addDevice(device);
    auto camera = connect();
    const double scale = read(camera, 0).floatAt(0);
    EXPECT_EQ(read(camera, kFarNear).int32At(0), 0);  // far at start
    const auto farFrame = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_TRUE(farFrame);
    // The scene must reach beyond 300 mm for the far camera; otherwise the limit on the near frame
    // would hold even without a switch.
    EXPECT_GT(depthStats(*farFrame, scale, 1.0f).maxMm, 300.0);

    const kx::ExtensionRecord nearCamera = ints({1, 0});
    ASSERT_EQ(camera->setPropertyExtension(kFarNear, &nearCamera), kx::ErrorCode::Ok);
    EXPECT_EQ(read(camera, kFarNear).int32At(0), 2);  // switching
    // The deadline keeps a switch that never ends from hanging the test; the check after the loop
    // then fails because the state is still 2. The steady clock is unaffected by changes to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (read(camera, kFarNear).int32At(0) == 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(read(camera, kFarNear).int32At(0), 1);
    const auto nearFrame = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_TRUE(nearFrame);
    EXPECT_LE(depthStats(*nearFrame, scale, 1.0f).maxMm, 300.0);
}

TEST_F(CameraControlTest, DigitalZoomMeasuresTheCentreOnly)
{
    addDevice();
    auto camera = connect();
    EXPECT_EQ(read(camera, kZoomSupport).byteAt(0), 1);
    const double scale = read(camera, 0).floatAt(0);
    const auto whole = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_TRUE(whole);
    // Without zoom there must be depth outside the centre half, or finding none there later would
    // prove nothing.
    EXPECT_GT(depthStats(*whole, scale, 2.0f).outside, 0);

    const kx::ExtensionRecord zoom = oneFloat(2.0f);
    ASSERT_EQ(camera->setPropertyExtension(kZoomFactor, &zoom), kx::ErrorCode::Ok);
    const auto zoomed = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_TRUE(zoomed);
    const DepthStats s = depthStats(*zoomed, scale, 2.0f);
    EXPECT_EQ(s.outside, 0);
    // Rules out a frame that passes the outside check merely by being empty.
    EXPECT_GT(s.inside, 0);
}

TEST_F(CameraControlTest, ScannerWithoutDigitalZoomSaysSo)
{
    DeviceText device;
    device.extra = R"(, "digitalZoom": false)";
    addDevice(device);
    auto camera = connect();
    EXPECT_EQ(read(camera, kZoomSupport).byteAt(0), 0);
    // 1.5 is a factor the default device accepts, so the refusal comes from the absent feature and
    // not from the value, hence NotSupported rather than InvalidArgument.
    const kx::ExtensionRecord zoom = oneFloat(1.5f);
    EXPECT_EQ(camera->setPropertyExtension(kZoomFactor, &zoom), kx::ErrorCode::NotSupported);
}

TEST_F(CameraControlTest, InfraredFillLightBrightensTheInfraredImage)
{
    addDevice();
    auto camera = connect();
    const auto dark = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    // Luminance and on state are separate commands, so it takes two writes. The dark frame is
    // taken before both.
    const kx::ExtensionRecord luminance = ints({0, 4, 255});
    const kx::ExtensionRecord on = ints({0, 1, 0});
    ASSERT_EQ(camera->setPropertyExtension(kLightControl, &luminance), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->setPropertyExtension(kLightControl, &on), kx::ErrorCode::Ok);
    bool lit = false;
    std::int32_t value = 0;
    ASSERT_TRUE(kx::sim::lightState(kSerial, 0, lit, value));
    EXPECT_TRUE(lit);
    EXPECT_EQ(value, 255);
    const auto bright = grab(camera, kx::Stream::Depth, kx::Format::Depth);
    ASSERT_TRUE(dark && bright);
    // Plane 1 of the depth frame is the infrared image. The bright mean must be over 20 percent
    // higher: a dark mean of 50 calls for more than 60.
    EXPECT_GT(infraredMean(*bright, 1), infraredMean(*dark, 1) * 1.2);
}
