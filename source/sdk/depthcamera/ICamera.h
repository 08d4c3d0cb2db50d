#pragma once

#include "CameraInfo.h"
#include "DeviceFileRequest.h"
#include "ExtensionRecord.h"
#include "IFrame.h"
#include "StreamInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// One camera object (kx::getCameraPtr): drives at most one device at a time.
// Each object is independent; a device is driven by one object at a time.
// Every operation returns a kx::ErrorCode (0 success) unless noted; every
// operation but setAccessKey, connect and isConnected needs a connected
// device (ErrorCode::NotConnected) that is still there (ErrorCode::DeviceLost
// once it went offline, restarted or entered recovery mode: disconnect and
// connect again). Any thread may call, also while another call of the same
// object waits for a frame.
//
// Camera properties (float, per stream 0 depth or 1 colour; stream 2 has none):
//   0 gain, 1 to 16                    default 1
//   1 exposure time in microseconds, 50 to 100000   default 5000 (depth), 10000 (colour)
//   2 illumination time in microseconds, 50 to 100000   default 7000
//   5 auto exposure, 0 off or 1 on     default 1 (colour), 0 (depth)
//   6 depth confidence threshold, 0 to 255   default 8: infrared values below it give no depth
//   7 projector power in percent, 0 to 100   default 50
// The infrared images (and so the depth that can be measured) grow brighter
// with gain x exposure time; a colour frame grows brighter with gain x
// exposure time unless auto exposure is on.
//
// Virtual operations in the library's slot order (slots 8, 9, 13, 23 to 25
// and 30 to 34 are not used by this library).
class ICamera
{
public:
    virtual ~ICamera();  // slot 0: disconnects

    // 1: connects the device whose serial number info names (the name and the
    // other fields are not compared). Needs a key from setAccessKey that the
    // device accepts (ErrorCode::AccessDenied). ErrorCode::NotFound when no
    // such device is online, RecoveryMode when it waits in recovery mode,
    // Busy when another camera object drives it, ConnectRefused when the
    // device refuses. A connected object first lets go of its device.
    virtual std::int32_t connect(CameraInfo info) = 0;
    // 2: true while a device is connected and still there.
    virtual bool isConnected() const = 0;
    // 3: information of the connected device (with its current firmware).
    virtual std::int32_t getDeviceInfo(CameraInfo& info) = 0;
    // 4: stops every stream and lets go of the device; 0 also when none was connected.
    virtual std::int32_t disconnect() = 0;
    // 5: replaces list by the descriptions the stream offers.
    virtual std::int32_t getStreamInfos(std::int32_t stream, std::vector<StreamInfo>& list) = 0;
    // 6: starts a stream with one of its descriptions (format, width and
    // height must match one; a frame rate of 0 or above the offered one takes
    // the offered one). ErrorCode::StreamState when it runs already.
    virtual std::int32_t startStream(std::int32_t stream, const StreamInfo& info) = 0;
    // 7: as 6, then waits up to firstFrameTimeoutMs for the stream's first
    // frame (ErrorCode::Timeout, stream stopped again, when none came; 0 or
    // less waits not). The scanner-manager module passes 10000.
    virtual std::int32_t startStream(std::int32_t stream, const StreamInfo& info, std::int32_t firstFrameTimeoutMs) = 0;
    // 10, 11, 12: stop, pause, resume a stream. Stop drops the frames not yet
    // fetched; pause keeps them and takes no new ones until resume.
    // ErrorCode::StreamState when the stream is not started (or, for resume,
    // not paused).
    virtual std::int32_t stopStream(std::int32_t stream) = 0;
    virtual std::int32_t pauseStream(std::int32_t stream) = 0;
    virtual std::int32_t resumeStream(std::int32_t stream) = 0;
    // 14: the oldest frame not yet fetched of a started stream, waiting up to
    // timeoutMs. Frames wait in a short queue (the SDK setting
    // frameBufferCount, 4 by default); when the caller is slower than the
    // stream, the oldest frames are dropped. ErrorCode::Timeout, StreamState.
    virtual std::int32_t getFrame(std::int32_t stream, std::shared_ptr<IFrame>& frame, std::int32_t timeoutMs) = 0;
    // 15: a depth frame and the colour frame taken with it (same time stamp,
    // null when the colour stream is not started); extra is emptied and
    // receives the frames taken with the depth frame: none with these
    // scanners, but for the infrared stream of a scanner in calibration mode
    // (data/devices/README.md), whose extra frames carry their kind as the
    // sub-frame index of their information record.
    virtual std::int32_t getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                                      std::vector<std::shared_ptr<IFrame>>& extra, std::int32_t timeoutMs) = 0;
    // 16: as 15 without the extra list.
    virtual std::int32_t getPairFrame(std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                                      std::int32_t timeoutMs) = 0;
    // 17: in trigger mode (extension 1 = 2) each started stream takes count
    // frames now; frames of an earlier trigger not yet fetched are dropped.
    // ErrorCode::StreamState outside trigger mode, InvalidArgument for count < 1.
    virtual std::int32_t softTrigger(std::int32_t count) = 0;
    // 18, 19, 20: bounds, value and change of a camera property (table above).
    // ErrorCode::NotSupported for an unknown property, InvalidArgument for a
    // value outside the bounds.
    virtual std::int32_t getPropertyRange(std::int32_t stream, std::int32_t property, float& minimum,
                                          float& maximum) = 0;
    virtual std::int32_t getProperty(std::int32_t stream, std::int32_t property, float& value) = 0;
    virtual std::int32_t setProperty(std::int32_t stream, std::int32_t property, float value) = 0;
    // 21, 22: write and read a property extension (ExtensionRecord.h).
    virtual std::int32_t setPropertyExtension(std::int32_t number, const ExtensionRecord* record) = 0;
    virtual std::int32_t getPropertyExtension(std::int32_t number, ExtensionRecord* record) = 0;
    // 26: restarts the device: it goes offline at once (the connection is
    // lost) and comes online again after its restart time.
    virtual std::int32_t restart() = 0;
    // 27: writes size bytes as the device file request.devicePath (created or
    // replaced). ErrorCode::AccessDenied for a wrong key, InvalidArgument for
    // a bad path or size, IoError when the device's storage is full or fails.
    virtual std::int32_t writeDeviceFile(const DeviceFileRequest& request, const void* data, std::int32_t size) = 0;
    // 28: with an empty request.localPath reads the device file into buffer:
    // *length is the buffer's size on entry and the file's size on return
    // (ErrorCode::BufferTooSmall, buffer untouched, when the file is larger).
    // Otherwise copies the device file to localPath (replaced as a whole, never
    // left half written; buffer may be null) and sets *length to the bytes
    // written. ErrorCode::NotFound for a missing device file, IoError when the
    // local file cannot be written.
    virtual std::int32_t deviceFileCommand(const DeviceFileRequest& request, void* buffer, std::int32_t* length) = 0;
    // 29: the program's access key, 16 lower-case hexadecimal characters.
    // Nonzero (ErrorCode::InvalidArgument) for a key of another form; a key of
    // the right form that a device does not accept fails at connect.
    virtual std::int32_t setAccessKey(const char* key) = 0;
    // 35: starts calibrating one plane of the gyro (0, 1 or 2); it takes the
    // device's IMU calibration time. ErrorCode::NotSupported without gyro.
    virtual std::int32_t startIMUCalibration(std::int32_t plane) = 0;
    // 36: *state 1 when the plane is calibrated, 0 otherwise; *progress 0 to
    // 100 for the running calibration of that plane (may be null).
    virtual std::int32_t getIMUCalibrationState(std::int32_t plane, std::int32_t* state, std::int32_t* progress) = 0;
    // 37: ends a running calibration (a plane not finished stays uncalibrated).
    virtual std::int32_t stopIMUCalibration() = 0;
    // 38, 39: date of the last IMU calibration as 10 decimal digits (seconds
    // since 1970); kept in the device's IMU record. The read needs size >= 11;
    // ErrorCode::NotFound when no date was ever written.
    virtual std::int32_t setIMUCalibrationDate(const char* date) = 0;
    virtual std::int32_t getIMUCalibrationDate(char* date, std::int32_t size) = 0;
};

} // namespace kx
