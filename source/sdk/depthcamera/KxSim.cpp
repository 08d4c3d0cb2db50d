/*
 * Lets tests and tools steer the simulated devices through free functions that hold no state of
 * their own. Calls about which devices exist go to the library object; calls about one device look
 * it up by serial first and then act on it. Without a library object the first kind answers
 * Failed, gives an empty list or does nothing, while the second kind treats it like an unknown
 * serial.
 */
#include "KxSim.h"

#include "FrameRenderer.h"
#include "KxError.h"
#include "SimLibrary.h"

namespace kx {
namespace sim {

namespace {

// Returns a shared pointer, so the device object outlives the caller's use of it even when another
// thread removes it from the library meanwhile. Null stands both for no library and for no such
// serial.
std::shared_ptr<detail::SimDevice> find(const std::string& serial)
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->findDevice(serial) : nullptr;
}

} // namespace

void reset(const std::string& folder)
{
    if (const auto library = detail::SimLibrary::instance()) {
        library->reset(folder);
    }
}

std::int32_t addDevice(const std::string& descriptionText, const std::string& baseFolder, bool online)
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->addDevice(descriptionText, baseFolder, online) : ErrorCode::Failed;
}

std::int32_t plugDevice(const std::string& serial)
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->plug(serial) : ErrorCode::Failed;
}

std::int32_t unplugDevice(const std::string& serial)
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->unplug(serial) : ErrorCode::Failed;
}

std::int32_t removeDevice(const std::string& serial)
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->remove(serial) : ErrorCode::Failed;
}

std::vector<std::string> knownDevices()
{
    const auto library = detail::SimLibrary::instance();
    return library ? library->knownDevices() : std::vector<std::string>();
}

std::int32_t injectFailure(const std::string& serial, Failure failure, int count)
{
    const auto device = find(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    device->injectFailure(failure, count);
    return ErrorCode::Ok;
}

std::int32_t clearFailures(const std::string& serial)
{
    const auto device = find(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    device->clearFailures();
    return ErrorCode::Ok;
}

std::vector<std::string> receivedCommands(const std::string& serial)
{
    const auto device = find(serial);
    return device ? device->receivedCommands() : std::vector<std::string>();
}

std::vector<ReceivedWrite> receivedWrites(const std::string& serial)
{
    const auto device = find(serial);
    return device ? device->receivedWrites() : std::vector<ReceivedWrite>();
}

std::uint64_t droppedFrames(const std::string& serial, std::int32_t stream)
{
    const auto device = find(serial);
    // An unknown serial gives 0 as well, so the count alone does not prove that the device exists.
    return device ? device->droppedFrames(stream) : 0;
}

std::int32_t setButton(const std::string& serial, std::int8_t keyCode, bool pressed, std::int32_t value)
{
    const auto device = find(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    device->setButton(keyCode, pressed, value);
    return ErrorCode::Ok;
}

bool lightState(const std::string& serial, std::int32_t light, bool& on, std::int32_t& luminance)
{
    const auto device = find(serial);
    // For an unknown serial the && stops before the device call, so on and luminance keep the
    // caller's values.
    return device && device->lightState(light, on, luminance);
}

std::int32_t setCalibrationHand(const std::string& serial, bool inView, const DIZ::Matrix4x4& boardToLeftCamera,
                                double blurSigma)
{
    const auto device = find(serial);
    if (!device) {
        return ErrorCode::NotFound;
    }
    // Nothing is checked here: the three values are only packed together, and the device's code
    // goes back to the caller unchanged.
    detail::CalibHand hand;
    hand.inView = inView;
    hand.boardToLeft = boardToLeftCamera;
    hand.blurSigma = blurSigma;
    return device->setCalibrationHand(hand);
}

std::int32_t setGuidedPose(const std::string& serial, const GuidedPose& pose)
{
    const auto device = find(serial);
    return device ? device->setGuidedPose(pose) : ErrorCode::NotFound;
}

bool groundTruth(const std::string& serial, double timestampMs, std::shared_ptr<const ::sim::Scene>& scene,
                 DIZ::Matrix4x4& pose)
{
    const auto device = find(serial);
    if (!device) {
        return false;
    }
    // Needed only as an argument of the next call; its content is not passed on, and the caller
    // just sees false.
    std::string why;
    const auto renderer = device->frameRenderer(why);
    if (!renderer) {
        return false;
    }
    // Both outputs are written only once a renderer exists, so they keep their old values when the
    // answer is false. Taking them from the same renderer makes the pose belong to this scene.
    scene = renderer->scene();
    pose = renderer->poseAt(timestampMs);
    return true;
}

} // namespace sim
} // namespace kx
