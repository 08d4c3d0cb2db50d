#pragma once

#include "DeviceDescription.h"
#include "SimFrame.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {
struct CameraRig;
class Renderer;
class Scene;
class Trajectory;
} // namespace sim

namespace DIZ {
class Matrix4x4;
}

namespace kx {
namespace detail {

// Makes the frames of one simulated scanner with the scene renderer
// (internal): the scene and the hand-held path of its description, and the
// scanner's optics (the default rig at the sizes of its first depth and
// colour streams; other stream sizes scale the intrinsics).
//
// One call per stream at a time: each stream has a renderer of its own.
class FrameRenderer
{
public:
    // How a frame is exposed; taken from the device's properties.
    struct Exposure
    {
        float gain = 1.0f;
        float exposureUs = 5000.0f;
        float confidence = 8.0f;  // infrared values below it give no depth
        double depthScale = 0.1;
        int depthMin = 100;
        int depthMax = 1500;
        // Digital zoom: only the centre 1/zoom of the picture gets depth.
        float zoom = 1.0f;
        // Colour white balance in kelvin; 0 automatic (neutral). Higher
        // values give a warmer picture.
        float whiteBalanceK = 0.0f;
    };
    // The neutral white balance of the colour camera, kelvin.
    static constexpr float kNeutralWhiteBalanceK = 4600.0f;

    // Exposure that gives the renderer's own reference brightness.
    static constexpr float kReferenceExposureUs = 5000.0f;
    static constexpr float kReferenceColourExposureUs = 10000.0f;

    ~FrameRenderer();

    // Builds the scene and the path; null with the reason when the scene
    // cannot be made. clockEpoch: the moment of the device's clock 0 (the
    // frames' timestamps count from it), by which the frames find the angle
    // of the scene's plate while a simulated turntable turns it
    // (sim::ScenePlate).
    static std::shared_ptr<FrameRenderer> create(
        const DeviceDescription& description, std::string& why,
        std::chrono::steady_clock::time_point clockEpoch = std::chrono::steady_clock::now());

    // The scanner's optics as its camera files describe them.
    static ::sim::CameraRig rigOf(const DeviceDescription& description);
    // The camera files the device keeps, by device path.
    static std::map<std::string, std::vector<std::uint8_t>> cameraFiles(const DeviceDescription& description);

    // Fills a depth, infrared or point frame (its format and size set) for
    // the moment timestampMs on the device's clock.
    void renderDepth(SimFrame& frame, const Exposure& exposure, double timestampMs, bool gyro);
    // Fills a colour frame.
    void renderColour(SimFrame& frame, const Exposure& exposure, double timestampMs);

    // Ground truth: the scene and the depth camera's pose (camera-to-scene)
    // at a moment. The camera's axes are its sensor's: a scanner that holds
    // its sensor turned in its housing (the series of model codes 0L1 and
    // 3L1: upside down) delivers frames turned by as much. While a simulated
    // turntable turns the plate, the pose is the one relative to the turned
    // scene (the hand-held path turned back about the plate's axis).
    std::shared_ptr<const ::sim::Scene> scene() const;
    DIZ::Matrix4x4 poseAt(double timestampMs) const;

private:
    struct Impl;
    explicit FrameRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace detail
} // namespace kx
