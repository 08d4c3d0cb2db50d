// The picture the depth camera view gets of a frame of the simulated scanner
// of the series the program is made for. Its sensor sits upside down in the
// scanner: the picture shows the object standing on its plate upside down,
// and the view's turn by the series' 180 degrees shows it upright.
#include "FakeFrameData.h"
#include "IFrameData.h"
#include "ScanFrameHandler.h"
#include "SimDeviceText.h"

#include "CameraRig.h"
#include "DepthCamera.h"
#include "KxError.h"
#include "KxSim.h"
#include "Scene.h"

#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kSerial = "TST20240100010L11";  // model code 0L1
constexpr int kWidth = 160;
constexpr int kHeight = 100;

struct Rows
{
    double sum = 0.0;
    int count = 0;
    double mean() const { return count > 0 ? sum / count : 0.0; }
};

TEST(ScanFramePicture, ShowsTheUpsideDownSensorsObjectBelowThePlate)
{
    nltest::TempDir devices;
    nltest::TempDir empty;
    kx::sim::reset(empty.pathStd());
    nltest::SimDeviceText device;
    device.serial = kSerial;
    device.key = kKey;
    device.depthStreams = R"([{"format": 3, "width": 160, "height": 100, "fps": 20}])";
    ASSERT_EQ(kx::sim::addDevice(device.text(), devices.pathStd(), true), kx::ErrorCode::Ok);
    auto camera = kx::getCameraPtr();
    ASSERT_EQ(camera->setAccessKey(kKey), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, kx::StreamInfo{kx::Format::Depth, kWidth, kHeight, 20.0f}, 10000),
              kx::ErrorCode::Ok);
    std::shared_ptr<kx::IFrame> frame;
    ASSERT_EQ(camera->getFrame(kx::Stream::Depth, frame, 2000), kx::ErrorCode::Ok);
    std::shared_ptr<const sim::Scene> scene;
    DIZ::Matrix4x4 pose;
    ASSERT_TRUE(kx::sim::groundTruth(kSerial, frame->getTimestamp(), scene, pose));

    // The frame as the camera views get it: depth map, then the infrared pair.
    const std::vector<std::uint8_t> bytes(frame->getData(), frame->getData() + frame->getDataSize());
    ASSERT_EQ(bytes.size(), std::size_t(4 * kWidth * kHeight));
    ScanFrameHandler::setPreviewFrameSize(kWidth, kHeight);
    ScanFrameHandler::setFullFrameSize(kWidth, kHeight);
    ScanFrameHandler handler;
    QImage picture;
    float over = 0.0f;
    float under = 0.0f;
    const bool converted = handler.frameToImage(
        std::make_shared<nltest::FakeFrameData>(nl::FrameFormat::Depth, kWidth, kHeight, bytes), 1.0f, false, 1.0f,
        picture, over, under, true);
    ScanFrameHandler::setPreviewFrameSize(800, 600);
    ScanFrameHandler::setFullFrameSize(800, 600);
    ASSERT_TRUE(converted);
    ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));

    // Where the object (above 20 mm) and the plate's rim lie in the picture:
    // the depth pixels placed in the scene with the scanner's default optics.
    // The picture's grey there is the left infrared image's.
    const sim::CameraRig rig = sim::CameraRig::makeDefault(kWidth, kHeight, kWidth, kHeight);
    const double depthScale = 0.1;  // the description's default
    const auto* depth = reinterpret_cast<const std::uint16_t*>(bytes.data());
    const std::uint8_t* left = bytes.data() + 2 * kWidth * kHeight;
    Rows object;
    Rows plate;
    int sameGrey = 0;
    for (int v = 0; v < kHeight; ++v) {
        for (int u = 0; u < kWidth; ++u) {
            const std::uint16_t raw = depth[v * kWidth + u];
            if (raw == 0) {
                continue;
            }
            const DIZ::Vector3 s = pose.TransformPoint(rig.depth.unproject(u, v, raw * depthScale));
            const double radius = std::hypot(s.x, s.y);
            Rows* rows = nullptr;
            if (s.z > 20.0 && radius < 110.0) {
                rows = &object;
            } else if (std::fabs(s.z) < 3.0 && radius > 115.0) {
                rows = &plate;
            } else {
                continue;
            }
            rows->sum += v;
            ++rows->count;
            const int grey = left[v * kWidth + u];
            sameGrey += picture.pixel(u, v) == qRgb(grey, grey, grey) ? 1 : 0;
        }
    }
    ASSERT_GT(object.count, 100);
    ASSERT_GT(plate.count, 100);
    EXPECT_GT(sameGrey, (object.count + plate.count) / 2) << "the picture is not the frame's left image";
    // Rows count from the top: the object hangs below the plate.
    EXPECT_GT(object.mean(), plate.mean() + 5.0);
    camera->disconnect();
    kx::sim::reset(empty.pathStd());
}

} // namespace
