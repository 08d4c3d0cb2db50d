#pragma once

#include "CalibFrameRenderer.h"
#include "CalibHandFile.h"
#include "CameraInfo.h"
#include "DeviceDescription.h"
#include "DeviceFileRequest.h"
#include "DeviceFileSystem.h"
#include "ExtensionRecord.h"
#include "IFrame.h"
#include "KxSim.h"
#include "SimStream.h"
#include "StreamInfo.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kx {
namespace detail {

class FrameRenderer;

// One simulated scanner (internal). The library decides when it is online;
// one camera object at a time drives it, named by a connection token. Every
// operation with a token answers ErrorCode::DeviceLost once the device left
// the online state after that connection was made.
//
// Locks: m_mutex guards the device's state (never held while a stream is
// stopped or a frame rendered); m_streamMutex guards the stream slots.
class SimDevice
{
public:
    enum class Presence
    {
        Offline,
        Online,
        Recovery,
    };
    using Clock = std::chrono::steady_clock;

    // The library passes the frame-queue length it wants for new streams.
    SimDevice(DeviceDescription description, std::function<int()> frameBufferCount);
    ~SimDevice();

    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const std::string& serial() const { return m_description.serial; }
    const DeviceDescription& description() const { return m_description; }
    CameraInfo info() const;
    bool isNetworked() const { return !m_description.address.empty(); }

    // Presence (the library's). Leaving Online ends the connection and the
    // streams; each change counts as a transition.
    Presence presence() const;
    std::uint64_t transition() const;
    std::uint64_t setPresence(Presence presence);
    // The firmware the device runs from now on.
    void setFirmware(const std::string& firmware, const std::string& algorithm);
    // The FPGA stage that follows a firmware transfer: pending from the
    // transfer's end until the device is online again (for ever with the
    // description's fpgaStuck). Extension 2837 reads 1 while it is pending.
    void setFpgaPending(bool pending);
    // Stops everything for good (library shut-down).
    void shutdown();

    // Connection.
    std::int32_t attach(std::uint64_t token, const std::string& accessKey);
    void detach(std::uint64_t token);
    std::int32_t check(std::uint64_t token) const;

    // Streams.
    std::int32_t streamInfos(std::uint64_t token, std::int32_t stream, std::vector<StreamInfo>& list) const;
    std::int32_t startStream(std::uint64_t token, std::int32_t stream, const StreamInfo& info, int firstFrameTimeoutMs);
    std::int32_t stopStream(std::uint64_t token, std::int32_t stream);
    std::int32_t pauseStream(std::uint64_t token, std::int32_t stream);
    std::int32_t resumeStream(std::uint64_t token, std::int32_t stream);
    std::int32_t getFrame(std::uint64_t token, std::int32_t stream, std::shared_ptr<IFrame>& frame, int timeoutMs);
    // extra (may be null) receives the frames taken with the depth frame
    // (a calibration set's extra frames).
    std::int32_t getPairFrame(std::uint64_t token, std::shared_ptr<IFrame>& depth, std::shared_ptr<IFrame>& colour,
                              std::vector<std::shared_ptr<IFrame>>* extra, int timeoutMs);
    std::int32_t softTrigger(std::uint64_t token, int count);

    // Camera properties and extensions.
    std::int32_t propertyRange(std::uint64_t token, std::int32_t stream, std::int32_t property, float& minimum,
                               float& maximum) const;
    std::int32_t getProperty(std::uint64_t token, std::int32_t stream, std::int32_t property, float& value) const;
    std::int32_t setProperty(std::uint64_t token, std::int32_t stream, std::int32_t property, float value);
    std::int32_t setExtension(std::uint64_t token, std::int32_t number, const ExtensionRecord& record);
    std::int32_t getExtension(std::uint64_t token, std::int32_t number, ExtensionRecord& record) const;

    // Device files.
    std::int32_t writeFile(std::uint64_t token, const DeviceFileRequest& request, const void* data, std::int32_t size);
    std::int32_t fileCommand(std::uint64_t token, const DeviceFileRequest& request, void* buffer, std::int32_t* length);

    // IMU.
    std::int32_t startImuCalibration(std::uint64_t token, std::int32_t plane);
    std::int32_t imuCalibrationState(std::uint64_t token, std::int32_t plane, std::int32_t* state,
                                     std::int32_t* progress);
    std::int32_t stopImuCalibration(std::uint64_t token);
    std::int32_t setImuCalibrationDate(std::uint64_t token, const char* date);
    std::int32_t imuCalibrationDate(std::uint64_t token, char* date, std::int32_t size);

    // Test hooks (kx::sim).
    void injectFailure(sim::Failure failure, int count);
    void clearFailures();
    bool consumeFailure(sim::Failure failure);
    std::vector<std::string> receivedCommands() const;
    std::vector<sim::ReceivedWrite> receivedWrites() const;
    std::uint64_t droppedFrames(std::int32_t stream) const;
    void setButton(std::int8_t keyCode, bool pressed, std::int32_t value);
    // Calibration mode: the board as the hand holds the scanner from now
    // on (every set made after this moment shows it). Without a
    // hand set the board is not in view. ErrorCode::NotSupported without
    // calibration mode, InvalidArgument for a pose that is not finite or a
    // blur outside 0 to 50.
    std::int32_t setCalibrationHand(const CalibHand& hand);
    // Calibration mode: what the calibration page asks the user to do now
    // (sim::setGuidedPose). Without a hand file the board comes into view
    // there kGuideFollowDelay later, blurred by the moving hand
    // (kMovingHandBlur), and is held still kGuideSettleDelay after that.
    // NotSupported for a scanner without calibration mode.
    std::int32_t setGuidedPose(const sim::GuidedPose& pose);
    static constexpr std::chrono::milliseconds kGuideFollowDelay{1200};
    static constexpr std::chrono::milliseconds kGuideSettleDelay{800};
    static constexpr double kMovingHandBlur = 10.0;
    // Light light (0 infrared fill light, 1 colour fill light, 2 laser): on
    // and its luminance; false for another number.
    bool lightState(std::int32_t light, bool& on, std::int32_t& luminance) const;

    // The renderer of the device's frames, made on first use; null with the
    // reason when the scene cannot be made.
    std::shared_ptr<FrameRenderer> frameRenderer(std::string& why) { return renderer(why); }

    // The device's files, for the library's own use (firmware, tests).
    std::int32_t readDeviceFile(const std::string& path, std::vector<std::uint8_t>& out) const;

private:
    struct Property
    {
        float minimum;
        float maximum;
        float value;
    };
    // One light of the light control (extension 2817).
    struct Light
    {
        bool on;
        std::int32_t luminance;
    };
    // What a frame needs of the device's state, taken under m_mutex.
    struct CaptureState
    {
        float gain;
        float exposure;
        float confidence;
        float colourGain;
        float colourExposure;
        bool colourAuto;
        double depthScale;
        int depthMin;
        int depthMax;
        std::int32_t pointFormat;
        std::int8_t keyCode;
        std::uint8_t keyPressed;
        std::int32_t keyValue;
        bool nearCamera;
        float zoom;
        bool autoWhiteBalance;
        float whiteBalance;
        float fillLight;  // luminance of the infrared fill light, 0 when off
        CalibHand hand;   // calibration mode: where the board is
    };
    // A change of the calibration hand, from a moment on the device's clock.
    struct HandChange
    {
        double sinceMs;
        CalibHand hand;
    };

    std::int32_t checkLocked(std::uint64_t token) const;
    // The caller's token and a camera-property stream (depth or colour)
    // checked, mutex held: 0 or the error code.
    std::int32_t checkPropertyStreamLocked(std::uint64_t token, std::int32_t stream) const;
    std::shared_ptr<SimStream> streamSlot(std::int32_t stream) const;
    std::shared_ptr<IFrame> makeFrame(std::int32_t stream, const StreamInfo& info, double timestampMs, bool triggered);
    std::shared_ptr<FrameRenderer> renderer(std::string& why);
    void stopAllStreams(std::int32_t abortCode);
    // Calibration mode: the renderer (made on first use; null with the
    // reason when it cannot be made), whether a stream's frames are
    // calibration frames, and the hand at a moment (mutex held).
    std::shared_ptr<CalibFrameRenderer> calibRenderer(std::string& why);
    bool isCalibrationStream(std::int32_t stream, const StreamInfo& info) const;
    CalibHand handAtLocked(double timestampMs) const;
    // Calibration mode with a hand file: the hand it gives from now on,
    // when it changed (looked at by the rendering stream, mutex not held).
    void followHandFile();
    // Calibration mode without a hand file: the hand follows the guided
    // pose once its delay is over (looked at by the rendering stream,
    // mutex not held).
    void followGuide();
    // The device commands the scanner carries out (mutex held); others
    // are only recorded.
    void runCommandLocked(const std::string& text);
    void seedFiles();
    void writeImuRecordLocked();
    void updateImuLocked();
    std::int32_t commandExtension(const ExtensionRecord& record);
    // Extensions with meaning beyond the stored record (mutex held): a
    // write checks and applies it, a read fills the record (false: the
    // stored record answers).
    std::int32_t applyExtensionLocked(std::int32_t number, const ExtensionRecord& record);
    bool readExtensionLocked(std::int32_t number, ExtensionRecord& record) const;
    // 1 near, 0 far, 2 while the device changes between them.
    std::int32_t farNearStateLocked() const;

    const DeviceDescription m_description;
    const std::function<int()> m_frameBufferCount;
    const Clock::time_point m_epoch;

    mutable std::mutex m_mutex;
    Presence m_presence = Presence::Offline;
    std::uint64_t m_transition = 0;
    std::uint64_t m_owner = 0;  // token of the connection, 0 for none
    bool m_shutDown = false;
    std::string m_firmware;
    std::string m_algorithm;
    bool m_fpgaPending = false;
    std::array<std::map<std::int32_t, Property>, 2> m_properties;
    std::map<std::int32_t, ExtensionRecord> m_extensions;
    bool m_triggerMode = false;
    DeviceFileSystem m_files;
    std::array<bool, 3> m_imuPlanes{};
    std::int32_t m_imuPlane = -1;  // plane being calibrated
    Clock::time_point m_imuStart;
    std::string m_imuDate;
    std::map<sim::Failure, int> m_failures;
    std::vector<std::string> m_commands;
    // Every property and extension write of the connected caller, in order.
    std::vector<sim::ReceivedWrite> m_writes;
    void recordWriteLocked(sim::ReceivedWrite write);
    std::int8_t m_keyCode = 0;
    std::uint8_t m_keyPressed = 0;
    std::int32_t m_keyValue = 0;
    std::array<std::uint32_t, 2> m_frameNumbers{};
    std::array<std::uint64_t, 2> m_dropped{};  // of streams already stopped
    std::array<Light, 3> m_lights{};
    std::int32_t m_farNearTarget = 0;  // 0 far, 1 near
    Clock::time_point m_farNearReadyAt;

    mutable std::mutex m_streamMutex;
    std::array<std::shared_ptr<SimStream>, 2> m_streams;

    std::mutex m_rendererMutex;
    std::shared_ptr<FrameRenderer> m_renderer;
    std::mutex m_calibRendererMutex;
    std::shared_ptr<CalibFrameRenderer> m_calibRenderer;

    std::deque<HandChange> m_hands;  // under m_mutex, oldest first
    // The latest guided pose, under m_mutex, and how far the hand has
    // followed it: the next stage is due then.
    struct Guide
    {
        enum class Stage
        {
            Held,      // nothing to follow
            Moving,    // the board comes into view, blurred
            Settling,  // the board is held still
        };
        sim::GuidedPose pose;
        Stage stage = Stage::Held;
        Clock::time_point due;
    };
    Guide m_guide;
    const std::unique_ptr<CalibHandFile> m_handFile;  // null without a hand file
};

} // namespace detail
} // namespace kx
