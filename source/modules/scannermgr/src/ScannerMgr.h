#pragma once

#include "IScannerMgr.h"

#include "CameraInfo.h"
#include "ExtensionRecord.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace nl {

class Logger;

// The scanner manager over one camera object. Its operations are spread
// over files by concern: ScannerMgr.cpp (construction, connection, device
// command, depth stream choice, device files), ScannerMgrStreams.cpp
// (stream control), ScannerMgrFrames.cpp (frame grabs),
// ScannerMgrProperties.cpp (properties, Wi-Fi, device texts, IMU, exposure
// set-up).
class ScannerMgr : public IScannerMgr
{
public:
    ScannerMgr();
    ~ScannerMgr() override;

    ScannerMgr(const ScannerMgr&) = delete;
    ScannerMgr& operator=(const ScannerMgr&) = delete;

    void setTriggerMode(bool on) override;
    std::int32_t connectAndStart(const ScannerInfo& info, const std::string& cameraFileFolder, float* depthScale,
                                 std::int32_t* deviceValue, bool pauseAfterStart, float depthValue0,
                                 float depthValue2, float depthValue1, bool colourAutoExposure,
                                 float colourExposure) override;
    std::int32_t connect(const ScannerInfo& info, const std::string& cameraFileFolder, float* depthScale,
                         std::int32_t* deviceValue) override;
    std::int32_t startStream(std::int32_t mode, bool pauseAfterStart, bool accuracyOff, bool colourAutoExposure,
                             float colourExposure, float depthValue0, float depthValue2, float depthValue1,
                             std::int32_t width, std::int32_t height) override;
    std::int32_t stopStream() override;
    std::int32_t pauseStream() override;
    std::int32_t resumeStream() override;
    std::int32_t getResolution(std::int32_t streamType, std::int32_t& width, std::int32_t& height) override;
    std::int32_t disconnect() override;
    std::int32_t restart() override;
    std::int32_t getWifiHostState(bool& enabled) override;
    std::int32_t setWifiHostEnabled(bool enabled) override;
    std::int32_t getWifiMode(std::int32_t& mode) override;
    std::int32_t setWifiMode(std::int32_t mode) override;
    std::int32_t getWifiParam(std::int32_t which, std::string& name, std::string& password, bool& flag) override;
    std::int32_t setWifiParam(std::int32_t which, const std::string& name, const std::string& password,
                              bool flag) override;
    std::int32_t getDeviceText(std::string& text) override;
    std::int32_t setDeviceText(const std::string& text) override;
    std::int32_t getDeviceInfoText(std::string& text) override;
    std::int32_t getFrame(std::int32_t streamType, FramePtr& frame, std::int32_t timeoutMs) override;
    std::int32_t getPairFrame(FramePtr& depth, FramePtr& colour, FrameList& extra, std::int32_t timeoutMs) override;
    std::int32_t getCalibPairFrame(FramePtr& depth, FramePtr& colour) override;
    std::int32_t grabFrameSeries(FrameList& depthList, FrameList& colourList, std::int32_t count) override;
    std::int32_t grabFramePair(FramePtr& depth, FramePtr& colour) override;
    std::int32_t grabDepthSeries(FrameList& depthList, FramePtr& colour) override;
    std::int32_t getProperty(std::int32_t streamType, std::int32_t propertyType, PropertyValue& value) override;
    std::int32_t setProperty(std::int32_t streamType, std::int32_t propertyType, const PropertyValue& value) override;
    bool isPropertyReadable() override;
    std::int32_t setIMUCalibrationDate(std::int32_t date) override;
    bool isColourPropertyReadable() override;
    std::int32_t getIMUCalibrationDate() override;
    std::int32_t startIMUCalibration(std::int32_t step) override;
    std::int32_t getIMUCalibrationState(std::int32_t plane, std::int32_t& state) override;
    std::int32_t stopIMUCalibration() override;
    std::int32_t sendCommand(const char* command) override;
    std::int32_t writeDeviceFile(const std::string& devicePath, const char* data, std::int32_t length) override;
    std::int32_t readDeviceFile(const std::string& devicePath, char* buffer, std::int32_t* length) override;
    std::int32_t setStreamWorkParam(std::int32_t mode, bool colourAutoExposure, float colourExposure,
                                    float depthValue0, float depthValue2, float depthValue1) override;
    std::int32_t setDeviceValue(std::int32_t value) override;
    std::int32_t getDepthFrameFormat() override;
    void setStreamFormat(std::int32_t formatIndex, std::int32_t preferredWidth) override;
    void getStreamFormat(std::int32_t& formatIndex, std::int32_t& preferredWidth) const override;
    std::shared_ptr<kx::ICamera> getCameraHandle() const override;

    // ---- used inside the module ----
    // Device type (model index) of serial: EmptySerial, nothing changed, for
    // an empty text; otherwise the type is set (24 when no model matches),
    // the stored device value goes to deviceValue (when not null) and 0 is
    // returned.
    std::int32_t updateDeviceType(const std::string& serial, std::int32_t* deviceValue = nullptr);
    // The depth stream description to start (no camera: all zero).
    StreamInfo chooseDepthStream(std::int32_t deviceType, std::int32_t connectMode, std::int32_t mode,
                                 std::int32_t width);
    // Copies one device file to a local file; failures are logged only.
    void copyDeviceFile(const std::string& devicePath, const std::string& localPath);
    // Copies the camera parameter files and the brightness-gain map into folder.
    void copyCameraFiles(const std::string& folder);

    // State, for the owner and the module's other objects.
    std::int32_t deviceType() const { return m_deviceType; }
    const ScannerInfo& deviceInfo() const { return m_deviceInfo; }
    std::string firmwareText() const { return m_firmware; }
    StreamInfo depthStream() const { return m_depthStream; }
    StreamInfo colourStream() const { return m_colourStream; }
    std::int32_t depthFormatCode() const { return m_depthFormatCode; }
    std::int32_t preferredWidth() const { return m_preferredWidth; }
    bool triggerModeOn() const { return m_triggerModeOn.load(); }

    // Colour-camera digit of a serial number: the character at index 16 as
    // a decimal digit, -1 when there is none (a shorter serial or another
    // character). Only a digit above 0 means a colour camera.
    static int colourDigit(const std::string& serial);
    // The three characters at index 13 ("" for a shorter serial).
    static std::string modelCode(const std::string& serial);

private:
    // Connect steps up to the device type: access key, connect, device
    // information (into read), device record. 0 or the code to return.
    std::int32_t connectDevice(const ScannerInfo& info, kx::CameraInfo& read, std::int32_t* deviceValue);
    // Depth format code and preferred width by device type.
    void applyDefaultDepthFormat();
    // Reads the depth scale into depthScale (when not null), with the
    // fallbacks of the entry models.
    void readDepthScale(float* depthScale);
    // Sends the colour set-up command to old firmware of model "0A7".
    void sendColourCommandIfNeeded(const std::string& firmware, const std::string& serial);
    // Depth start: 0, or StreamStartFailed (logged).
    std::int32_t startDepthStream(std::int32_t mode, bool pauseAfterStart, std::int32_t width);
    // Colour start: 0, or StreamStartFailed.
    std::int32_t startColourStream(std::int32_t mode);
    // Extension 2817 back to (0, 3) while the trigger mode is on and the
    // depth stream started last has format 265.
    void restoreTriggerConfiguration();
    bool hasColourCamera() const;

    // Depth properties 0, 2, 1 in that order, with the step wait between
    // them; stops at the first failure (0 or PropertyWriteFailed).
    std::int32_t applyDepthValues(float depthValue0, float depthValue2, float depthValue1);
    // Colour auto exposure on or off (colour property 5), logged; nothing
    // without colour camera.
    void applyColourAutoExposure(bool on);

    // Extension access: the library's code; a failed write is logged.
    std::int32_t writeExtension(std::int32_t number, const kx::ExtensionRecord& record);
    std::int32_t writeExtensionInts(std::int32_t number, std::initializer_list<std::int32_t> values);
    std::int32_t readExtension(std::int32_t number, kx::ExtensionRecord& record);
    // Extension 12: two int32 and a flag byte.
    std::int32_t writeColourWindow(std::int32_t first, std::int32_t second, bool flag);

    // Wi-Fi host-mode support of the connected device (ScannerMgrProperties.cpp):
    // 0 with supported set, or LibraryFailed when it cannot be decided.
    std::int32_t judgeWifiHostSupport(bool& supported);

    std::shared_ptr<kx::ICamera> m_camera;
    ScannerInfo m_deviceInfo;
    std::string m_firmware;
    std::shared_ptr<Logger> m_logger;
    std::int32_t m_deviceType = 24;
    StreamInfo m_depthStream{0, 0, 0, 0.0f};
    StreamInfo m_colourStream{0, 0, 0, 0.0f};
    std::int32_t m_deviceValue = 0;
    std::int32_t m_formatIndex = 4;  // as last given to setStreamFormat (or the connection's default)
    std::int32_t m_depthFormatCode = 3;
    std::int32_t m_preferredWidth = 0;
    std::atomic<bool> m_triggerModeOn{false};
};

} // namespace nl
