#pragma once

// Control of the simulated scanners, for tests and tools only: the program's
// device layer never includes this header. Every function is safe to call
// from any thread; notifications that a call causes reach the registered
// handlers on the library's own thread, as real ones do.

#include "Matrix4x4.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {
class Scene;
}

namespace kx {
namespace sim {

// Lets every device go (without notifications; cameras that drove one see
// ErrorCode::DeviceLost), unregisters both handlers, forgets the failures
// injected, and reads the descriptions of folder afresh (an empty folder
// text: the folder of the SDK settings). The SDK settings stay.
void reset(const std::string& folder);

// Adds a device from description text (JSON, as the files of the device
// folder; relative paths in it are taken from baseFolder). online: it comes
// online now (arrival notification); otherwise plugDevice brings it.
// ErrorCode::InvalidArgument for a description that does not read, Busy
// when a device with that serial exists.
std::int32_t addDevice(const std::string& descriptionText, const std::string& baseFolder, bool online);
// Hot plug: the known device comes online (arrival) or goes offline
// (departure, connections lost). ErrorCode::NotFound for an unknown serial,
// StreamState when it is already in that state. Unplugging stops a firmware
// transfer to the device at once: its progress reads 255 and the device
// keeps the firmware it had.
std::int32_t plugDevice(const std::string& serial);
std::int32_t unplugDevice(const std::string& serial);
// Unplugs the device and forgets it.
std::int32_t removeDevice(const std::string& serial);

// Serial numbers of the devices known, online or not.
std::vector<std::string> knownDevices();

// Failures a device shows on its next operations of that kind.
enum class Failure
{
    ConnectRefused,     // connect answers ErrorCode::ConnectRefused
    StreamStart,        // startStream answers ErrorCode::Failed
    DroppedFrames,      // the stream loses frames on the way (the caller sees a gap in time stamps)
    StreamError,        // getFrame / getPairFrame answer ErrorCode::StreamError
    DeviceFileRead,     // deviceFileCommand answers ErrorCode::IoError
    DeviceFileWrite,    // writeDeviceFile answers ErrorCode::IoError
    FirmwareTransfer,   // the next transfer stops half-way and reports 255
    FirmwareStall,      // the next transfer stops progressing half-way and never ends on its own
    RecoveryRefused,    // enterRecoveryMode answers false
};
// The next count operations of that kind fail (count < 0: every one until
// clearFailures). ErrorCode::NotFound for an unknown serial.
std::int32_t injectFailure(const std::string& serial, Failure failure, int count);
std::int32_t clearFailures(const std::string& serial);

// Device commands (extension 65535) the device received, oldest first.
std::vector<std::string> receivedCommands(const std::string& serial);

// One write a connected caller sent to the device, accepted or not: a
// camera property (stream 0 depth or 1 colour, its number and value) or an
// extension record (stream -1, the extension number and the record's bytes;
// device commands are extension 65535).
struct ReceivedWrite
{
    std::int32_t stream = -1;
    std::int32_t number = 0;
    float value = 0.0f;
    std::vector<std::uint8_t> bytes;
};
// The writes the device received in order, oldest first (the latest 4096).
std::vector<ReceivedWrite> receivedWrites(const std::string& serial);

// Frames of a stream (0 depth, 1 colour) that the device dropped because
// the caller did not fetch them in time, since the stream's last start.
std::uint64_t droppedFrames(const std::string& serial, std::int32_t stream);

// Scanner button: frames taken from now on carry keyCode, pressed and value
// in their information record.
std::int32_t setButton(const std::string& serial, std::int8_t keyCode, bool pressed, std::int32_t value);

// Light of the light control (0 infrared fill light, 1 colour fill light,
// 2 laser): whether it is on and its luminance (0 to 255). False for an
// unknown serial or light.
bool lightState(const std::string& serial, std::int32_t light, bool& on, std::int32_t& luminance);

// Calibration mode (a scanner whose description has the member
// "calibration", data/devices/README.md): the user's hand holding the
// scanner at the board from now on. inView: the board is seen, its pose
// boardToLeftCamera (board -> raw left infrared camera, mm; board
// coordinates as sim::CalibBoard has them, sim::stepBoardPose gives the
// poses of the calibration steps); not in view: no camera sees the board
// at all (the pose is not used). blurSigma: the shaking hand's blur, a
// Gaussian sigma in pixels (0 to 50) applied to every image of a set.
// Frames taken from now on show it; until the first call the board is not
// in view. ErrorCode::NotFound for an unknown serial, NotSupported for a
// scanner without calibration mode, InvalidArgument for values that are
// not finite or a blur out of range.
std::int32_t setCalibrationHand(const std::string& serial, bool inView, const DIZ::Matrix4x4& boardToLeftCamera,
                                double blurSigma);

// What the calibration page asks the user to do with the scanner at the
// board: nothing in particular, hold it over the board's QR code, or hold
// it at a step's pose (the step plans' height in mm, left/right and
// front/back tilt in degrees, and the region x, y, width, height of the
// left image in which the board's reference marks belong, as
// sim::CalibPoseTarget has them).
struct GuidedPose
{
    enum class Kind
    {
        None,
        Qr,
        Step,
    };
    Kind kind = Kind::None;
    int height = 0;
    int angleLR = 0;
    int angleFB = 0;
    std::array<int, 4> mark{{0, 0, 0, 0}};
};
// The calibration window tells a scanner in calibration mode what its page
// asks for. A scanner without a hand file is held by a simulated user who
// follows the page: a short while after a change (as a person needs to
// move) the board comes into view at the asked pose (the QR code 250 mm
// from the colour camera, or the step's pose) blurred by the moving hand,
// and a moment later it is held there still, without blur; Kind::None
// leaves the hand where it is. A later setCalibrationHand counts as well.
// With a hand file the test moves the hand itself and this changes
// nothing. ErrorCode::NotFound for an unknown serial (a real scanner),
// NotSupported for a scanner without calibration mode.
std::int32_t setGuidedPose(const std::string& serial, const GuidedPose& pose);

// Ground truth for tests of geometry: the scene the device looks at and the
// pose of its depth camera (camera-to-scene, mm) at the moment a frame with
// that time stamp was taken. False for an unknown serial or a scene that
// cannot be made.
bool groundTruth(const std::string& serial, double timestampMs, std::shared_ptr<const ::sim::Scene>& scene,
                 DIZ::Matrix4x4& pose);

} // namespace sim
} // namespace kx
