#pragma once

#include "IFrameData.h"
#include "PropertyValue.h"
#include "ScannerInfo.h"

#include "ICamera.h"
#include "StreamInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nl {

// One connected device (a scanner or a tracker) over a camera object of
// its own. Results are module codes (ScannerMgrResult.h: 0 success) unless
// noted. The operations keep no lock: the owner must not call two of them
// at once on one manager (frame grabs from a receive thread excepted, as
// long as stream control does not run meanwhile).
//
// Stream types: 0 depth, 1 colour, 2 the device as a whole.
class IScannerMgr
{
public:
    virtual ~IScannerMgr();

    // ---- frame trigger mode ----
    // Device property 33 on (2) or off (0); nothing when unchanged.
    virtual void setTriggerMode(bool on) = 0;

    // ---- connection ----
    // connect, then starts the depth stream (and the colour stream of a
    // device with colour camera) and applies the exposure values.
    virtual std::int32_t connectAndStart(const ScannerInfo& info, const std::string& cameraFileFolder,
                                         float* depthScale, std::int32_t* deviceValue, bool pauseAfterStart,
                                         float depthValue0, float depthValue2, float depthValue1,
                                         bool colourAutoExposure, float colourExposure) = 0;
    // Connects the device info names (access key first), copies its camera
    // files into cameraFileFolder (nothing for an empty text) and writes the
    // depth scale (and the stored device value) to the outputs, which may be null.
    virtual std::int32_t connect(const ScannerInfo& info, const std::string& cameraFileFolder, float* depthScale,
                                 std::int32_t* deviceValue) = 0;

    // ---- streams ----
    // mode 0 scanning, 1 calibration; width and height: the depth size wanted.
    virtual std::int32_t startStream(std::int32_t mode, bool pauseAfterStart, bool accuracyOff,
                                     bool colourAutoExposure, float colourExposure, float depthValue0,
                                     float depthValue2, float depthValue1, std::int32_t width,
                                     std::int32_t height) = 0;
    virtual std::int32_t stopStream() = 0;
    virtual std::int32_t pauseStream() = 0;
    virtual std::int32_t resumeStream() = 0;
    // Size of the depth (0) or colour (any type but 2) stream started last;
    // type 2: NotAccepted, nothing written.
    virtual std::int32_t getResolution(std::int32_t streamType, std::int32_t& width, std::int32_t& height) = 0;
    virtual std::int32_t disconnect() = 0;
    virtual std::int32_t restart() = 0;

    // ---- Wi-Fi and device texts ----
    virtual std::int32_t getWifiHostState(bool& enabled) = 0;
    virtual std::int32_t setWifiHostEnabled(bool enabled) = 0;
    virtual std::int32_t getWifiMode(std::int32_t& mode) = 0;
    // 1 host mode, any other value station mode.
    virtual std::int32_t setWifiMode(std::int32_t mode) = 0;
    // which: 0 station, 1 host.
    virtual std::int32_t getWifiParam(std::int32_t which, std::string& name, std::string& password, bool& flag) = 0;
    virtual std::int32_t setWifiParam(std::int32_t which, const std::string& name, const std::string& password,
                                      bool flag) = 0;
    virtual std::int32_t getDeviceText(std::string& text) = 0;
    virtual std::int32_t setDeviceText(const std::string& text) = 0;
    virtual std::int32_t getDeviceInfoText(std::string& text) = 0;

    // ---- frames ----
    // Outputs are written only on success; lists are appended to (extra is
    // emptied first). A colour output stays null when the library gives no
    // colour frame.
    virtual std::int32_t getFrame(std::int32_t streamType, FramePtr& frame, std::int32_t timeoutMs) = 0;
    virtual std::int32_t getPairFrame(FramePtr& depth, FramePtr& colour, FrameList& extra,
                                      std::int32_t timeoutMs) = 0;
    virtual std::int32_t getCalibPairFrame(FramePtr& depth, FramePtr& colour) = 0;
    virtual std::int32_t grabFrameSeries(FrameList& depthList, FrameList& colourList, std::int32_t count) = 0;
    virtual std::int32_t grabFramePair(FramePtr& depth, FramePtr& colour) = 0;
    virtual std::int32_t grabDepthSeries(FrameList& depthList, FramePtr& colour) = 0;

    // ---- properties, IMU ----
    virtual std::int32_t getProperty(std::int32_t streamType, std::int32_t propertyType, PropertyValue& value) = 0;
    virtual std::int32_t setProperty(std::int32_t streamType, std::int32_t propertyType,
                                     const PropertyValue& value) = 0;
    virtual bool isPropertyReadable() = 0;
    // Seconds since 1970; only a ten-digit date is written.
    virtual std::int32_t setIMUCalibrationDate(std::int32_t date) = 0;
    virtual bool isColourPropertyReadable() = 0;
    // Seconds since 1970; 0 on failure.
    virtual std::int32_t getIMUCalibrationDate() = 0;
    virtual std::int32_t startIMUCalibration(std::int32_t step) = 0;
    virtual std::int32_t getIMUCalibrationState(std::int32_t plane, std::int32_t& state) = 0;
    virtual std::int32_t stopIMUCalibration() = 0;

    // ---- device command and files ----
    // A device command text of at most 1031 characters (longer: LibraryFailed,
    // nothing sent).
    virtual std::int32_t sendCommand(const char* command) = 0;
    // Writes length bytes of data as the device file devicePath.
    // DeviceFileWriteFailed when the library fails.
    virtual std::int32_t writeDeviceFile(const std::string& devicePath, const char* data, std::int32_t length) = 0;
    // Reads the device file devicePath into buffer: *length is the buffer's
    // size on entry and the bytes read on return. DeviceFileReadFailed when
    // the library fails.
    virtual std::int32_t readDeviceFile(const std::string& devicePath, char* buffer, std::int32_t* length) = 0;

    // ---- exposure, device value, depth format ----
    virtual std::int32_t setStreamWorkParam(std::int32_t mode, bool colourAutoExposure, float colourExposure,
                                            float depthValue0, float depthValue2, float depthValue1) = 0;
    virtual std::int32_t setDeviceValue(std::int32_t value) = 0;
    // FrameFormat of the depth stream started last: 5 for code 0, 7 for 265, else 0.
    virtual std::int32_t getDepthFrameFormat() = 0;
    // Format index 0..5 -> code 4, 260, 261, 262, 3, 265 (other: 266) and the
    // preferred depth width, used from the next depth start.
    virtual void setStreamFormat(std::int32_t formatIndex, std::int32_t preferredWidth) = 0;
    // The format index and preferred width given last (after a connection
    // the device's default), to start the same stream again.
    virtual void getStreamFormat(std::int32_t& formatIndex, std::int32_t& preferredWidth) const = 0;

    // The camera object (empty when there is none), for the region auto
    // exposure, the tracker pairing and the firmware upgrade.
    virtual std::shared_ptr<kx::ICamera> getCameraHandle() const = 0;
};

// A new scanner manager with a camera object of its own.
std::shared_ptr<IScannerMgr> createScannerMgr();

} // namespace nl
