/*
 * Connects to a depth camera through the kx library, picks the depth stream to run and keeps local
 * copies of the camera's parameter files. Both connect paths go through connectDevice, which sets
 * the access key, opens the device and derives m_deviceType from the serial; the later steps
 * branch on that type, so it has to come first. applyDefaultDepthFormat then sets the format code
 * and preferred width that chooseDepthStream searches with and may change. Device settings travel
 * as numbered extension records through writeExtension and readExtension. m_camera is shared with
 * callers of getCameraHandle and is checked for null before it is used.
 */
#include "ScannerMgr.h"

#include "DeviceAccess.h"
#include "DeviceTimings.h"
#include "ScannerMgrResult.h"

#include "DepthCamera.h"
#include "KxError.h"
#include "Logger.h"
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "UtilModel.h"
#include "UtilNumber.h"
#include "UtilText.h"

#include <cstring>
#include <vector>

namespace nl {
namespace {

constexpr std::int32_t kDeviceTypeNone = 24;
constexpr std::int32_t kDeviceTypeTovani = 23;
constexpr std::size_t kFileBufferSize = 102400;
// One byte less than the record, so that a command copied into a cleared record is still followed
// by a zero byte.
constexpr std::size_t kMaxCommandLength = kx::ExtensionRecord::kSize - 1;

bool isOneOf(std::int32_t value, std::initializer_list<std::int32_t> set)
{
    for (const std::int32_t v : set) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// Camera files copied as they are: device path, local name.
const char* const kCopiedFiles[][2] = {
    {"/data/camparam/LC_RT.bin", "/LC_RT.bin"},
    {"/data/camparam/Distort.bin", "/Distort.bin"},
    {"/data/camparam/Pl.bin", "/Pl.bin"},
    {"/data/camparam/camparamLR/Q.bin", "/Q.bin"},
    {"/data/camparam/mapparamL.bin", "/mapparamL.bin"},
    {"/data/camparam/mapparamR.bin", "/mapparamR.bin"},
    {"/data/camparam/Prgb.bin", "/Prgb.bin"},
};

// Writes a camera file; true when it now holds exactly these bytes. An empty
// write counts 0 bytes like a failed one, so then the file itself tells.
bool writeCameraFile(const std::string& path, const char* data, std::size_t length)
{
    // The size check runs only when length is 0: a write of 5 bytes is judged by its count alone,
    // a write of 0 bytes needs an existing file of size 0.
    return util::writeFileBytes(path, data, length) == length
           && (length > 0 || (util::fileExists(path) && util::fileSize(path) == 0));
}

} // namespace

IScannerMgr::~IScannerMgr() = default;

std::shared_ptr<IScannerMgr> createScannerMgr()
{
    return std::make_shared<ScannerMgr>();
}

ScannerMgr::ScannerMgr()
    : m_camera(kx::getCameraPtr())
    , m_logger(Logger::get("ScannerMgr"))
{
}

ScannerMgr::~ScannerMgr()
{
    const void* self = this;
    m_logger->info("~ScannerMgr begin call m_camera->disconnect() {}", self);
    // The disconnect is explicit because dropping m_camera may not destroy the camera: a handle
    // from getCameraHandle can still hold it. The logger is released only after the last message.
    if (m_camera) {
        m_camera->disconnect();
    }
    m_logger->info("~ScannerMgr end call m_camera->disconnect() {}", self);
    m_logger.reset();
    m_camera.reset();
}

std::shared_ptr<kx::ICamera> ScannerMgr::getCameraHandle() const
{
    return m_camera;
}

int ScannerMgr::colourDigit(const std::string& serial)
{
    // The length test must come first, as index 16 exists only from 17 characters on. A serial
    // with '2' at index 16 gives 2, one with 'A' there or with 16 characters gives -1.
    if (serial.size() <= 16 || serial[16] < '0' || serial[16] > '9') {
        return -1;
    }
    return serial[16] - '0';
}

std::string ScannerMgr::modelCode(const std::string& serial)
{
    // Indexes 13 to 15 are taken, so 16 characters are enough here, while colourDigit needs one
    // more.
    return serial.size() >= 16 ? serial.substr(13, 3) : std::string();
}

bool ScannerMgr::hasColourCamera() const
{
    // Goes by the serial stored at the last successful connect. Digit 0 and the -1 for a missing
    // digit both mean no colour camera.
    return colourDigit(ScannerInfo::text(m_deviceInfo.serial)) > 0;
}

std::int32_t ScannerMgr::updateDeviceType(const std::string& serial, std::int32_t* deviceValue)
{
    if (serial.empty()) {
        m_logger->info("input scanner sn is null");
        return ScannerMgrResult::EmptySerial;
    }
    m_deviceType = util::modelIndexFromSerial(serial);
    if (deviceValue) {
        *deviceValue = m_deviceValue;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::setDeviceValue(std::int32_t value)
{
    m_deviceValue = value;
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::connectDevice(const ScannerInfo& info, kx::CameraInfo& read, std::int32_t* deviceValue)
{
    // The steps run from access key to connect, device information and stored record; each failure
    // returns at once. m_firmware is set before the connect, whereas m_deviceInfo and the device
    // type change only after the device has answered.
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    const std::string serial = ScannerInfo::text(info.serial);
    m_firmware = ScannerInfo::text(info.firmware);
    const kx::CameraInfo request = kx::makeCameraInfo("", serial, ScannerInfo::text(info.uniqueId), m_firmware,
                                                      ScannerInfo::text(info.algo));
    m_logger->info("device info: {} {}", serial, m_firmware);

    // The key has to be in place before connect, because the device is checked against it there.
    if (m_camera->setAccessKey(deviceAccessKey().c_str()) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::AccessKeyRefused;
    }
    const std::int32_t code = m_camera->connect(request);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("{}", "connect device failed");
        // The library checks the key against the device when connecting.
        return code == kx::ErrorCode::AccessDenied ? ScannerMgrResult::AccessKeyRefused : ScannerMgrResult::Failed;
    }
    m_logger->info("connect device successed");

    // Starts from the request, so a field that getDeviceInfo does not fill keeps the value asked
    // for.
    read = request;
    if (m_camera->getDeviceInfo(read) != kx::ErrorCode::Ok) {
        // The connection is already open here and has to be closed again, or a failed call would
        // leave the device connected.
        m_camera->disconnect();
        return ScannerMgrResult::DeviceInfoFailed;
    }

    // The record is filled from the caller's info, not from what the device reported in read. The
    // text fields are fixed arrays and are copied whole, at the size of the target.
    ScannerInfo record;
    std::memcpy(record.name, info.name, sizeof(record.name));
    std::memcpy(record.serial, info.serial, sizeof(record.serial));
    record.connectMode = info.connectMode;
    std::memcpy(record.firmware, info.firmware, sizeof(record.firmware));
    std::memcpy(record.algo, info.algo, sizeof(record.algo));
    std::memcpy(record.uniqueId, info.uniqueId, sizeof(record.uniqueId));
    m_deviceInfo = record;

    // An empty serial keeps the device type; connect goes on regardless.
    updateDeviceType(serial, deviceValue);
    return ScannerMgrResult::Ok;
}

void ScannerMgr::applyDefaultDepthFormat()
{
    // Needs m_deviceType from connectDevice. It also discards a format that an earlier
    // chooseDepthStream left in m_depthFormatCode, so each connection starts its search from the
    // defaults of its own type.
    if (m_deviceType == kDeviceTypeTovani) {
        m_formatIndex = 1;
        m_depthFormatCode = kx::Format::PointsCrossLine;
        m_preferredWidth = 1600;
    } else {
        m_formatIndex = 4;
        m_depthFormatCode = kx::Format::Depth;
        m_preferredWidth = 800;
    }
}

void ScannerMgr::readDepthScale(float* depthScale)
{
    kx::ExtensionRecord record;
    record.clear();
    // The scale is the float at offset 0 of extension 0. The output is optional, but the value is
    // logged either way.
    if (readExtension(0, record) == kx::ErrorCode::Ok) {
        const float value = record.floatAt(0);
        if (depthScale) {
            *depthScale = value;
        }
        m_logger->info("get depth scale value: {}", value);
        return;
    }
    // Only types 0, 1 and 23 have a fallback. For other types a failed read leaves the caller's
    // value as it was, so callers should set it beforehand.
    if (m_deviceType == 0 || m_deviceType == 1) {
        const float value = 0.1f;
        if (depthScale) {
            *depthScale = value;
        }
        m_logger->info("KEV or KEV2 get depth scale value failed, set default: {}", value);
    } else if (m_deviceType == kDeviceTypeTovani) {
        const float value = 0.01f;
        if (depthScale) {
            *depthScale = value;
        }
        m_logger->info("TOVANI get depth scale value failed, set default: {}", value);
    }
}

std::int32_t ScannerMgr::connect(const ScannerInfo& info, const std::string& cameraFileFolder, float* depthScale,
                                 std::int32_t* deviceValue)
{
    kx::CameraInfo read;
    const std::int32_t code = connectDevice(info, read, deviceValue);
    if (code != ScannerMgrResult::Ok) {
        return code;
    }
    // The type is known from here on, which this default and the extension write below depend on.
    // No stream is started on this path.
    applyDefaultDepthFormat();
    if (isOneOf(m_deviceType, {3, 15, 16, 19, 22})) {
        writeExtensionInts(2817, {1, 3});
    }
    copyCameraFiles(cameraFileFolder);
    readDepthScale(depthScale);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::connectAndStart(const ScannerInfo& info, const std::string& cameraFileFolder,
                                         float* depthScale, std::int32_t* deviceValue, bool pauseAfterStart,
                                         float depthValue0, float depthValue2, float depthValue1,
                                         bool colourAutoExposure, float colourExposure)
{
    (void)colourExposure;  // not applied by the start
    kx::CameraInfo read;
    const std::int32_t code = connectDevice(info, read, deviceValue);
    // Up to this point a failure leaves no open connection. The later returns for a failed stream
    // start leave the device connected, and closing it is up to the caller.
    if (code != ScannerMgrResult::Ok) {
        return code;
    }
    // Written before the streams start, and only for these types. The result is not looked at, so
    // a refused write is logged and the start goes on.
    if (isOneOf(m_deviceType, {0, 1, 3, 6, 8, 14, 15, 19, 22})) {
        writeExtensionInts(10, {0});
    }
    applyDefaultDepthFormat();
    if (isOneOf(m_deviceType, {3, 15, 16, 19, 21, 22})) {
        writeExtensionInts(2817, {1, 3});
    }
    copyCameraFiles(cameraFileFolder);

    // Serial and firmware come from the device's own answer here, not from the caller's info; the
    // colour decisions below rest on them.
    const std::string readSerial = kx::infoText(read.serialNumber);
    const std::string readFirmware = kx::infoText(read.firmwareVersion);
    const std::int32_t started = startDepthStream(0, pauseAfterStart, 640);
    if (started != ScannerMgrResult::Ok) {
        return started;
    }
    // The format code is read after the depth start because the stream choice can change it. With
    // the plain depth format and a colour digit above 0 the colour stream follows; with another
    // format only the depth values are applied.
    if (m_depthFormatCode == kx::Format::Depth && colourDigit(readSerial) > 0) {
        // The set-up command goes out before the colour stream starts, and the wait gives the
        // device time between the two.
        sendColourCommandIfNeeded(readFirmware, readSerial);
        sleepMs(DeviceTimings::current().colourStartDelayMs);
        if (startColourStream(0) != ScannerMgrResult::Ok) {
            m_logger->info("start rgb stream failed");
            return ScannerMgrResult::StreamStartFailed;
        }
        m_logger->info("start rgb stream successed");
        applyDepthValues(depthValue0, depthValue2, depthValue1);
        applyColourAutoExposure(colourAutoExposure);
        // Types 3, 19 and 20 get flag byte 0, the others 1.
        writeColourWindow(0, 59, !isOneOf(m_deviceType, {3, 19, 20}));
    } else {
        applyDepthValues(depthValue0, depthValue2, depthValue1);
    }
    readDepthScale(depthScale);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::disconnect()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (m_camera->disconnect() != kx::ErrorCode::Ok) {
        m_logger->info("disconnect device failed");
        return ScannerMgrResult::DisconnectFailed;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::sendCommand(const char* command)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (!command) {
        return ScannerMgrResult::LibraryFailed;
    }
    const std::size_t length = std::strlen(command);
    // The limit keeps the copy below inside the record. A longer command is refused as a whole,
    // not cut, since a cut command could mean something else.
    if (length > kMaxCommandLength) {
        m_logger->info("device command too long: {} characters", length);
        return ScannerMgrResult::LibraryFailed;
    }
    kx::ExtensionRecord record;
    record.clear();
    std::memcpy(record.bytes, command, length);
    return writeExtension(65535, record) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                              : ScannerMgrResult::LibraryFailed;
}

void ScannerMgr::sendColourCommandIfNeeded(const std::string& firmware, const std::string& serial)
{
    const int order = util::compareVersion(firmware, "v2.9.43.20221214", 3);
    // Result 0 is the same version and -1 an older one, so newer firmware is left alone. The model
    // code has to match as well.
    if ((order == 0 || order == -1) && modelCode(serial) == "0A7") {
        m_logger->info("set RGB command");
        // The result is dropped, so a failed command does not stop the colour start.
        sendCommand("i2ctransfer -f -y 1 w4@0x60 0x38 0x0e 0x06 0x95");
    }
}

StreamInfo ScannerMgr::chooseDepthStream(std::int32_t deviceType, std::int32_t connectMode, std::int32_t mode,
                                         std::int32_t width)
{
    StreamInfo none{0, 0, 0, 0.0f};
    if (!m_camera) {
        return none;
    }
    std::vector<StreamInfo> list;
    if (m_camera->getStreamInfos(kx::Stream::Depth, list) != kx::ErrorCode::Ok) {
        // A failed query counts as an empty list, so the code below needs no error path of its
        // own.
        list.clear();
    }

    // Mode 1 wants an infrared stream of exactly the given width and takes the highest frame rate.
    // The strict comparison keeps the first of equals: with rates 5, 15, 15 the second entry wins.
    // Without a match the first listed stream is returned, whatever its format, and
    // m_depthFormatCode stays unchanged.
    if (mode == 1) {
        const StreamInfo* best = nullptr;
        for (const StreamInfo& d : list) {
            if (d.format == kx::Format::Infrared && d.width == width && d.frameRate > 0.0f
                && (!best || d.frameRate > best->frameRate)) {
                best = &d;
            }
        }
        if (best) {
            return *best;
        }
        return list.empty() ? none : list.front();
    }

    // Width 10000 is a start value that lets any narrower stream win the first comparison. If
    // nothing matches, the result keeps format 0 and width 10000.
    StreamInfo choice{0, 10000, 0, 0.0f};
    const bool network = connectMode == ConnectMode::Network;
    // These types get a fixed stream without a look at the list, and which types they are depends
    // on whether the connection is over the network.
    if ((network && isOneOf(deviceType, {1, 2, 7, 8, 14, 15, 16, 22}))
        || (!network && isOneOf(deviceType, {0, 5, 9}))) {
        choice = StreamInfo{kx::Format::Depth, 640, 400, 5.0f};
        // The fixed stream's format is the one that runs, whatever was asked
        // for: the colour start and the frame format go by it.
        m_depthFormatCode = choice.format;
    } else {
        // Takes the preferred width if listed, otherwise the narrowest stream. With 800 preferred
        // and widths 1280, 640, 800, each is taken in turn and the search ends at 800; with only
        // 1280 and 640 it ends with 640.
        for (const StreamInfo& d : list) {
            if (d.format == m_depthFormatCode && (d.width < choice.width || d.width == m_preferredWidth)) {
                choice = d;
                if (choice.width == m_preferredWidth) {
                    break;
                }
            }
        }
    }
    // A triggered stream replaces the plain depth choice if it is narrower or has the preferred
    // width. With an 800 wide choice, a triggered 1280 is passed over and a triggered 640 is
    // taken.
    if (deviceType != kDeviceTypeTovani && choice.format == kx::Format::Depth) {
        bool taken = false;
        for (const StreamInfo& d : list) {
            if (d.format == kx::Format::DepthTriggered && (d.width < choice.width || d.width == m_preferredWidth)) {
                choice = d;
                taken = true;
                if (choice.width == m_preferredWidth) {
                    break;
                }
            }
        }
        if (taken) {
            // The member keeps this value, so a later call searches for the triggered format
            // directly until the code is set again.
            m_depthFormatCode = kx::Format::DepthTriggered;
        }
    }
    m_logger->info("[Depth stream]{} {}", choice.format, choice.width);
    return choice;
}

std::int32_t ScannerMgr::writeExtension(std::int32_t number, const kx::ExtensionRecord& record)
{
    if (!m_camera) {
        return kx::ErrorCode::NotConnected;
    }
    const std::int32_t code = m_camera->setPropertyExtension(number, &record);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("[camera PropertyExtension] {} ERROR_CODE {}", number, code);
    }
    return code;
}

std::int32_t ScannerMgr::writeExtensionInts(std::int32_t number, std::initializer_list<std::int32_t> values)
{
    kx::ExtensionRecord record;
    record.clear();
    std::size_t offset = 0;
    // Values lie four bytes apart from offset 0: {1, 3} puts 1 at byte 0 and 3 at byte 4. The rest
    // of the record stays cleared.
    for (const std::int32_t v : values) {
        record.setInt32(offset, v);
        offset += sizeof(std::int32_t);
    }
    return writeExtension(number, record);
}

std::int32_t ScannerMgr::writeColourWindow(std::int32_t first, std::int32_t second, bool flag)
{
    kx::ExtensionRecord record;
    record.clear();
    record.setInt32(0, first);
    record.setInt32(4, second);
    // The flag is a single byte after the two integers: (0, 59, true) gives 0 at byte 0, 59 at
    // byte 4 and 1 at byte 8.
    record.setByte(8, flag ? 1 : 0);
    return writeExtension(12, record);
}

std::int32_t ScannerMgr::readExtension(std::int32_t number, kx::ExtensionRecord& record)
{
    if (!m_camera) {
        return kx::ErrorCode::NotConnected;
    }
    // Failures are not logged here, unlike in writeExtension; readDepthScale answers them with its
    // own fallback.
    return m_camera->getPropertyExtension(number, &record);
}

// ---- device files ----

std::int32_t ScannerMgr::readDeviceFile(const std::string& devicePath, char* buffer, std::int32_t* length)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // The bytes come back in buffer. Callers in this file set length to the buffer's capacity
    // first and read the file's size from it afterwards.
    const kx::DeviceFileRequest request{deviceAccessKey(), devicePath, std::string()};
    const std::int32_t code = m_camera->deviceFileCommand(request, buffer, length);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("read device file {} failed, error code: {}", devicePath, code);
        return ScannerMgrResult::DeviceFileReadFailed;
    }
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::writeDeviceFile(const std::string& devicePath, const char* data, std::int32_t length)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    const kx::DeviceFileRequest request{deviceAccessKey(), devicePath, std::string()};
    const std::int32_t code = m_camera->writeDeviceFile(request, data, length);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("write device file {} failed, error code: {}", devicePath, code);
        return ScannerMgrResult::DeviceFileWriteFailed;
    }
    return ScannerMgrResult::Ok;
}

void ScannerMgr::copyDeviceFile(const std::string& devicePath, const std::string& localPath)
{
    if (!m_camera) {
        return;
    }
    const kx::DeviceFileRequest request{deviceAccessKey(), devicePath, localPath};
    std::int32_t length = 0;
    const std::int32_t code = m_camera->deviceFileCommand(request, nullptr, &length);
    if (code != kx::ErrorCode::Ok) {
        m_logger->info("copy device file {} failed, error code: {}", devicePath, code);
    }
    // This line is logged after a failure too, so it does not show that the copy worked.
    m_logger->info("scanner param file(destination path):{}", localPath);
}

void ScannerMgr::copyCameraFiles(const std::string& folder)
{
    if (folder.empty() || !m_camera) {
        return;
    }
    util::makeDirectories(folder, false);
    // Kept on the heap because of its size, and used for both files that are changed in memory
    // before being written.
    std::vector<char> buffer(kFileBufferSize, 0);

    // The calibration text, combined with the access key. A failed read
    // writes nothing: zeros are no calibration.
    std::int32_t length = static_cast<std::int32_t>(kFileBufferSize);
    // The length comes back from the call and is checked before use: -1 cast to std::size_t would
    // become a huge count.
    if (readDeviceFile("/data/camparam/camparam.yaml", buffer.data(), &length) == ScannerMgrResult::Ok
        && length >= 0 && static_cast<std::size_t>(length) <= kFileBufferSize) {
        const std::string key = deviceAccessKey();
        char* combined = util::xorWithKey(buffer.data(), length, key.c_str());
        if (combined) {
            if (!writeCameraFile(folder + "/camparam.bin", combined, static_cast<std::size_t>(length))) {
                m_logger->info("write {} failed", folder + "/camparam.bin");
            }
            // The array returned by xorWithKey belongs to this method and must be freed with
            // delete[], whether or not the write worked.
            delete[] combined;
        }
    }

    // One failed file does not stop the others, as copyDeviceFile only logs.
    for (const auto& file : kCopiedFiles) {
        copyDeviceFile(file[0], folder + file[1]);
    }

    // The brightness-gain map, scrambled as the parameter files are; a
    // device without one leaves no map of an earlier device behind.
    std::fill(buffer.begin(), buffer.end(), 0);
    // The first read has overwritten length with its own result, so the full capacity has to be
    // set again.
    length = static_cast<std::int32_t>(kFileBufferSize);
    const std::string mapPath = folder + "/brightnessGainMap.json";
    if (readDeviceFile("/data/brightnessGainMap.json", buffer.data(), &length) == ScannerMgrResult::Ok
        && length >= 0 && static_cast<std::size_t>(length) <= kFileBufferSize) {
        // Changes the buffer in place, so it must run before the write and exactly once.
        scrambleParamFile(buffer.data(), static_cast<std::size_t>(length));
        if (!writeCameraFile(mapPath, buffer.data(), static_cast<std::size_t>(length))) {
            m_logger->info("write {} failed", mapPath);
        }
    } else {
        // Reached by a failed read and by an unusable length. A failed write above is only logged
        // and removes nothing.
        util::removeFile(mapPath);
    }
}

} // namespace nl
