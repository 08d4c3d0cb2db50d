// Camera properties, Wi-Fi host mode, device texts, IMU calibration and the
// exposure set-up of the streams.

#include "ScannerMgr.h"

#include "ScannerMgrResult.h"

#include "Logger.h"
#include "UtilNumber.h"

#include "KxError.h"
#include "StreamInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace nl {

namespace {

// Where a property type goes.
enum class Target
{
    Refused,
    Camera,     // camera property `number` of the stream
    Extension,  // property extension `number`
    Special,    // handled by its own code
};

struct Route
{
    Target target = Target::Refused;
    std::int32_t number = 0;
};

// Highest type that can be read; setProperty stops one lower, because type 41 has a read route
// only.
constexpr std::int32_t kLastType = 41;

// Library stream of a stream argument: 0 depth, 1 colour, any other the device.
std::int32_t libraryStream(std::int32_t streamType)
{
    return streamType == 0 || streamType == 1 ? streamType : kx::Stream::Device;
}

// Maps a property type to its source for reading. The stream matters for type 2 alone: colour
// reads camera property 5, while depth and device both read extension 2322. Types without a case,
// such as 10 or 15, can be written but not read; 5, 11, 13, 14, 21, 27, 28, 39 and 41 are the
// opposite.
Route readRoute(std::int32_t streamType, std::int32_t type)
{
    const bool colour = streamType == 1;
    switch (type) {
    case 0: return {Target::Camera, 1};
    case 1: return {Target::Camera, 0};
    case 2: return colour ? Route{Target::Camera, 5} : Route{Target::Extension, 2322};
    case 3: return {Target::Extension, 0};
    case 4: return {Target::Extension, 10};
    case 5: return {Target::Special, 22};
    case 6: return {Target::Extension, 1799};
    case 7: return {Target::Extension, 1797};
    case 8: return {Target::Extension, 2564};
    case 9: return {Target::Extension, 2565};
    case 11: return {Target::Extension, 23};
    case 12: return {Target::Camera, 2};
    case 13: return {Target::Extension, 25};
    case 14: return {Target::Extension, 32};
    case 17: return {Target::Extension, 1800};
    case 20: return {Target::Camera, 7};
    // The number is camera property 7, not an extension: getProperty asks for its range, whose two
    // bounds need more than the single float of a Camera route.
    case 21: return {Target::Special, 7};
    case 22: return {Target::Extension, 34};
    case 24: return {Target::Extension, 2341};
    case 25: return {Target::Extension, 1798};
    case 26: return {Target::Extension, 2822};
    case 27: return {Target::Extension, 2824};
    case 28: return {Target::Extension, 2825};
    case 29: return {Target::Extension, 2826};
    case 30: return {Target::Extension, 2827};
    case 31: return {Target::Extension, 1802};
    case 34: return {Target::Extension, 12};
    case 35: return {Target::Extension, 2830};
    case 38: return {Target::Extension, 21};
    case 39: return {Target::Extension, 2834};
    case 41: return {Target::Extension, 2837};
    default: return {};
    }
}

// Writes: the extension number and how many leading bytes of the value
// record it takes (0: built by its own code).
struct WriteRoute
{
    Target target = Target::Refused;
    std::int32_t number = 0;
    // Counts only for Extension routes. Camera routes hold 0 as well, since they send the value as
    // one float.
    std::size_t bytes = 0;
};

// Maps a property type to its destination for writing. It is a separate table because a type may
// be handled differently in each direction: type 4 is read straight from extension 10 but written
// as a byte worked out from the mode. A type marked Special here also needs a case in the
// setProperty switch, or its write is refused.
WriteRoute writeRoute(std::int32_t streamType, std::int32_t type)
{
    const bool colour = streamType == 1;
    switch (type) {
    case 0: return colour ? WriteRoute{Target::Special, 21, 0} : WriteRoute{Target::Camera, 1, 0};
    case 1: return {Target::Camera, 0, 0};
    case 2: return colour ? WriteRoute{Target::Camera, 5, 0} : WriteRoute{Target::Extension, 2322, 4};
    case 3: return {Target::Extension, 0, 4};
    case 4: return {Target::Special, 10, 0};
    case 6: return {Target::Special, 1799, 0};
    case 7: return {Target::Extension, 1797, 4};
    case 8: return {Target::Extension, 2564, 1};
    case 9: return {Target::Extension, 2565, 4};
    case 10: return {Target::Special, 43690, 0};
    case 12: return {Target::Camera, 2, 0};
    case 15: return {Target::Extension, 2817, 24};
    case 16: return {Target::Extension, 2831, 4};
    case 17: return {Target::Extension, 1800, 4};
    case 18: return {Target::Special, 33, 0};
    case 19: return {Target::Camera, 6, 0};
    case 20: return {Target::Camera, 7, 0};
    case 22: return {Target::Extension, 34, 5};
    case 23: return {Target::Extension, 1794, 8};
    case 24: return {Target::Extension, 2341, 16};
    case 25: return {Target::Extension, 1798, 4};
    case 26: return {Target::Extension, 2822, 1};
    case 29: return {Target::Extension, 2826, 4};
    case 30: return {Target::Extension, 2827, 1};
    case 31: return {Target::Extension, 1802, 4};
    case 32: return {Target::Special, 2829, 0};
    case 33: return {Target::Extension, 1, 4};
    case 34: return {Target::Extension, 12, 9};
    case 35: return {Target::Extension, 2830, 1};
    case 36: return {Target::Special, 65535, 0};
    case 37: return {Target::Extension, 1797, 4};
    case 38: return {Target::Extension, 21, 4};
    case 40: return {Target::Special, 2836, 0};
    default: return {};
    }
}

// Wi-Fi extension records: host mode and station mode, and their fields.
constexpr std::int32_t kWifiHostExtension = 9;
constexpr std::int32_t kWifiStationExtension = 16;
// Byte offsets in the record, the same for both extensions: command at 0, mode byte at 4, name
// from 8 to 107, password from 108 to 206, switch byte at 207, then a tail integer at 208.
constexpr std::size_t kWifiCommand = 0;
constexpr std::size_t kWifiMode = 4;
constexpr std::size_t kWifiName = 8;
constexpr std::size_t kWifiPassword = 108;
constexpr std::size_t kWifiSwitch = 207;
constexpr std::size_t kWifiTail = 208;
// Longest texts that fit their fields with the terminating zero: the name
// field runs up to the password, the password field up to the switch byte.
constexpr std::size_t kWifiNameMax = kWifiPassword - kWifiName - 1;
// Gives 98 bytes for the password (207 - 108 - 1); the name limit works out at 99 (108 - 8 - 1).
constexpr std::size_t kWifiPasswordMax = kWifiSwitch - kWifiPassword - 1;
constexpr std::int32_t kCommandHost = 4;
constexpr std::int32_t kCommandStationWithHost = 3;
constexpr std::int32_t kCommandStation = 0;

constexpr std::int32_t kDeviceTextExtension = 2819;
constexpr std::int32_t kDeviceInfoExtension = 2820;
constexpr std::int32_t kDeviceInfoSize = 512;
constexpr std::size_t kCommandTextMax = 60;
constexpr std::size_t kType40TextMax = 500;
// First byte after the longest text: the text starts at 4 and 500 bytes reach up to 503, so the
// integer here does not overlap it.
constexpr std::size_t kType40Tail = 504;
constexpr std::size_t kImuDateLength = 10;

// Text of at most maxLength bytes from offset of a record, up to a zero byte.
std::string boundedText(const kx::ExtensionRecord& record, std::size_t offset, std::size_t maxLength)
{
    // A field filled to its last byte has no terminating zero, so the length limit ends the text
    // there; the record size is a second limit for fields near its end.
    std::string text;
    for (std::size_t i = offset; i < kx::ExtensionRecord::kSize && text.size() < maxLength; ++i) {
        if (record.bytes[i] == 0) {
            break;
        }
        text.push_back(static_cast<char>(record.bytes[i]));
    }
    return text;
}

void putText(kx::ExtensionRecord& record, std::size_t offset, const std::string& text, std::size_t maxLength)
{
    record.setText(offset, text.substr(0, std::min(maxLength, text.size())));
}

} // namespace

// ---- properties ----

std::int32_t ScannerMgr::getProperty(std::int32_t streamType, std::int32_t propertyType, PropertyValue& value)
{
    // The value argument is written only once a read has succeeded; on each failure path it keeps
    // what the caller had in it.
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (propertyType < 0 || propertyType > kLastType) {
        return ScannerMgrResult::PropertyReadFailed;
    }
    const Route route = readRoute(streamType, propertyType);
    const std::int32_t stream = libraryStream(streamType);
    switch (route.target) {
    case Target::Refused:
        return ScannerMgrResult::PropertyReadFailed;
    case Target::Camera: {
        float v = 0.0f;
        if (m_camera->getProperty(stream, route.number, v) != kx::ErrorCode::Ok) {
            return ScannerMgrResult::PropertyReadFailed;
        }
        value.clear();
        value.setFloat(0, v);
        m_logger->info("getProperty(streamType, propertyType, fValue)  {}", v);
        return ScannerMgrResult::Ok;
    }
    case Target::Special: {
        // Two floats: ext 22 (type 5) or the bounds of property 7 (type 21).
        float first = 0.0f;
        float second = 0.0f;
        // Types 5 and 21 are the only Special reads, so whatever is not 5 takes the range call. A
        // third Special type would need its own branch here, or it would be read as a property
        // range.
        if (propertyType == 5) {
            kx::ExtensionRecord record;
            record.clear();
            if (readExtension(route.number, record) != kx::ErrorCode::Ok) {
                return ScannerMgrResult::PropertyReadFailed;
            }
            first = record.floatAt(0);
            second = record.floatAt(4);
        } else if (m_camera->getPropertyRange(stream, route.number, first, second) != kx::ErrorCode::Ok) {
            return ScannerMgrResult::PropertyReadFailed;
        }
        value.clear();
        value.setFloat(0, first);
        value.setFloat(4, second);
        return ScannerMgrResult::Ok;
    }
    case Target::Extension:
        break;
    }
    kx::ExtensionRecord record;
    // Cleared before the call, so bytes the library leaves alone reach the caller as zeros.
    record.clear();
    const std::int32_t code = readExtension(route.number, record);
    if (code != kx::ErrorCode::Ok) {
        // Type 11 alone keeps "not supported" apart from other failures, because
        // isPropertyReadable depends on telling the two apart.
        if (propertyType == 11 && code == kx::ErrorCode::NotSupported) {
            return ScannerMgrResult::PropertyUnsupported;
        }
        return ScannerMgrResult::PropertyReadFailed;
    }
    value.clear();
    // The same 228 bytes are copied for every extension type, so the caller must know how many of
    // them its type fills.
    std::memcpy(value.bytes, record.bytes, 228);
    return ScannerMgrResult::Ok;
}

// Sends the value in one of three ways: as one float to a camera property, as raw leading bytes to
// an extension, or as a record built for the type. Extension writes ignore the stream except where
// writeRoute chose the route by it, for types 0 and 2.
std::int32_t ScannerMgr::setProperty(std::int32_t streamType, std::int32_t propertyType, const PropertyValue& value)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (propertyType < 0 || propertyType > kLastType - 1) {
        return ScannerMgrResult::PropertyWriteFailed;
    }
    const WriteRoute route = writeRoute(streamType, propertyType);
    if (route.target == Target::Refused) {
        return ScannerMgrResult::PropertyWriteFailed;
    }
    if (route.target == Target::Camera) {
        const float v = value.floatValue();
        const std::int32_t code = m_camera->setProperty(libraryStream(streamType), route.number, v);
        m_logger->info("[camera property] {} {:f}", route.number, v);
        return code == kx::ErrorCode::Ok ? ScannerMgrResult::Ok : ScannerMgrResult::PropertyWriteFailed;
    }

    kx::ExtensionRecord record;
    record.clear();
    if (route.target == Target::Extension) {
        // Only the bytes the route names are copied and the rest stay zero: type 22 sends five
        // bytes, type 15 twenty-four.
        std::memcpy(record.bytes, value.bytes, route.bytes);
    } else {
        switch (propertyType) {
        case 0:  // colour exposure: the value truncated
            // Cut toward zero, so 12.9 is sent as 12.
            record.setInt32(0, static_cast<std::int32_t>(value.floatValue()));
            break;
        case 4: {  // accuracy mode: on for modes 0 and 2
            const std::int32_t mode = value.int32Value();
            record.setByte(0, mode == 0 || mode == 2 ? 1 : 0);
            break;
        }
        case 6:  // depth range: two floats truncated
            record.setInt32(0, static_cast<std::int32_t>(value.floatAt(0)));
            record.setInt32(4, static_cast<std::int32_t>(value.floatAt(4)));
            break;
        case 10:
            record.setInt32(0, 2560);
            record.setInt32(4, 1);
            record.setInt32(8, 1);
            break;
        case 18:
            record.setInt32(0, value.int32At(0));
            record.setText(4, value.textAt(4));
            break;
        case 32: {  // point format of the point streams
            const std::int32_t v = value.int32Value();
            // Point formats 1, 2 and 3 become 260, 261 and 262, the same codes setStreamFormat
            // stores for indexes 1 to 3; anything else sends 0.
            record.setInt32(0, v == 1 ? 260 : v == 2 ? 261 : v == 3 ? 262 : 0);
            break;
        }
        case 36:  // device command text
            record.setText(0, value.textAt(0, kCommandTextMax));
            break;
        case 40:
            record.setInt32(0, value.int32At(0));
            record.setText(4, value.textAt(4, kType40TextMax));
            // The integer at 504 goes in after the text, so nothing the text write leaves at its
            // end can replace it.
            record.setInt32(kType40Tail, value.int32At(kType40Tail));
            break;
        default:
            return ScannerMgrResult::PropertyWriteFailed;
        }
    }
    return writeExtension(route.number, record) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                      : ScannerMgrResult::PropertyWriteFailed;
}

// Reads type 11 from the device and takes only the answer "not supported" as a no. Any other read
// failure still counts as readable, so true does not promise that the next read succeeds.
bool ScannerMgr::isPropertyReadable()
{
    // Needed because getProperty would answer NoObject here, which differs from
    // PropertyUnsupported and would turn into true.
    if (!m_camera) {
        return false;
    }
    PropertyValue value;
    return getProperty(kx::Stream::Device, 11, value) != ScannerMgrResult::PropertyUnsupported;
}

// Stricter than isPropertyReadable: type 24 must really be read, so a missing camera, which
// getProperty reports as NoObject, gives false without a check of its own.
bool ScannerMgr::isColourPropertyReadable()
{
    PropertyValue value;
    return getProperty(kx::Stream::Colour, 24, value) == ScannerMgrResult::Ok;
}

// ---- Wi-Fi ----

std::int32_t ScannerMgr::judgeWifiHostSupport(bool& supported)
{
    // Set before any return, so the flag reads false when support could not be decided.
    supported = false;
    // Undecided is an error, not a no: callers use the return code to tell unknown support from
    // missing support.
    if (m_firmware.empty() || m_deviceType == 24) {
        m_logger->info("firmware version is null or scanner name is unknow");
        return ScannerMgrResult::LibraryFailed;
    }
    // For these two types the answer is no whatever the firmware version says.
    if (m_deviceType == 0 || m_deviceType == 9) {
        return ScannerMgrResult::Ok;
    }
    // "v<major>.<minor>...": host mode from 2.5 on.
    const int major = util::toInt(m_firmware.substr(1));
    // Position 3 follows the letter, one major digit and the dot: "v2.5.1" gives the minor text
    // "5.1". "v3" is too short for a minor and counts as 3.0, which passes. A longer major such as
    // "v10.1" exceeds 2 already, so the minor then does not matter.
    const int minor = m_firmware.size() > 3 ? util::toInt(m_firmware.substr(3)) : 0;
    supported = major > 2 || (major == 2 && minor >= 5);
    return ScannerMgrResult::Ok;
}

// Reports whether host mode is switched on, and leaves the argument untouched unless the record
// was read. Unknown support and missing support come back as different codes.
std::int32_t ScannerMgr::getWifiHostState(bool& enabled)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    bool supported = false;
    if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok) {
        m_logger->info("judge to support wifi host failure");
        return ScannerMgrResult::WifiSupportUnknown;
    }
    if (!supported) {
        m_logger->info("get wifi param failed, scanner does not support wifi host mode");
        return ScannerMgrResult::WifiHostUnsupported;
    }
    kx::ExtensionRecord record;
    record.clear();
    if (readExtension(kWifiHostExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    enabled = record.byteAt(kWifiSwitch) == 1;
    return ScannerMgrResult::Ok;
}

// Changes the switch byte alone by reading the host record, setting one byte and writing the
// record back. The stored name and password survive only because of that read.
std::int32_t ScannerMgr::setWifiHostEnabled(bool enabled)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    bool supported = false;
    if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok || !supported) {
        m_logger->info("set wifi param failed, scanner does not support wifi host mode");
        return ScannerMgrResult::WifiHostUnsupported;
    }
    kx::ExtensionRecord record;
    record.clear();
    if (readExtension(kWifiHostExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    record.setByte(kWifiSwitch, enabled ? 1 : 0);
    if (writeExtension(kWifiHostExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiWriteFailed;
    }
    return ScannerMgrResult::Ok;
}

// Takes the mode from the byte at offset 4 of the host record. A device without host support
// reports mode 0 and Ok without any extension read, so callers need no special case for it.
std::int32_t ScannerMgr::getWifiMode(std::int32_t& mode)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    bool supported = false;
    if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok) {
        m_logger->info("judge to support wifi host failure");
        return ScannerMgrResult::WifiSupportUnknown;
    }
    if (!supported) {
        mode = 0;
        return ScannerMgrResult::Ok;
    }
    kx::ExtensionRecord record;
    record.clear();
    if (readExtension(kWifiHostExtension, record) != kx::ErrorCode::Ok) {
        m_logger->info("get current wifi mode failed");
        return ScannerMgrResult::PropertyReadFailed;
    }
    mode = record.byteAt(kWifiMode);
    return ScannerMgrResult::Ok;
}

// Mode 1 selects the host record, every other number the station record. Either way the stored
// record is read, its command and mode byte are changed and it is written back, so name and
// password are kept.
std::int32_t ScannerMgr::setWifiMode(std::int32_t mode)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    bool supported = false;
    kx::ExtensionRecord record;
    record.clear();
    if (mode == 1) {
        if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok || !supported) {
            m_logger->info("set wifi mode failed, scanner does not support wifi host mode");
            return ScannerMgrResult::WifiHostUnsupported;
        }
        // A record that could not be read is not written back: the stored
        // network name and password would be lost.
        if (readExtension(kWifiHostExtension, record) != kx::ErrorCode::Ok) {
            return ScannerMgrResult::WifiModeFailed;
        }
        record.setInt32(kWifiCommand, kCommandHost);
        record.setByte(kWifiMode, 1);
        return writeExtension(kWifiHostExtension, record) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                                : ScannerMgrResult::WifiModeFailed;
    }
    const std::int32_t readCode = readExtension(kWifiStationExtension, record);
    // The read result is held back until support is decided, so an undecided device returns
    // LibraryFailed even if the read failed too.
    if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok) {
        m_logger->info("judge to support wifi host failure");
        return ScannerMgrResult::LibraryFailed;
    }
    if (readCode != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiModeFailed;
    }
    record.setInt32(kWifiCommand, supported ? kCommandStationWithHost : kCommandStation);
    record.setByte(kWifiMode, 1);
    return writeExtension(kWifiStationExtension, record) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                               : ScannerMgrResult::WifiModeFailed;
}

// Reads name, password and switch of one record: 0 is station, 1 is host, other numbers are
// refused. The three outputs are assigned only after a successful read. Undecided support stops
// either read.
std::int32_t ScannerMgr::getWifiParam(std::int32_t which, std::string& name, std::string& password, bool& flag)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    bool supported = false;
    if (judgeWifiHostSupport(supported) != ScannerMgrResult::Ok) {
        m_logger->info("judge to support wifi host failure");
        return ScannerMgrResult::WifiSupportUnknown;
    }
    std::int32_t number = 0;
    if (which == 0) {
        number = kWifiStationExtension;
    } else if (which == 1) {
        if (!supported) {
            m_logger->info("get wifi param failed, scanner does not support wifi host mode");
            return ScannerMgrResult::WifiHostUnsupported;
        }
        number = kWifiHostExtension;
    } else {
        return ScannerMgrResult::WifiReadFailed;
    }
    kx::ExtensionRecord record;
    record.clear();
    if (readExtension(number, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    // The limits are the full field sizes, 100 and 99 bytes, one more than setWifiParam accepts,
    // so a field filled without a terminating zero is still returned whole.
    name = boundedText(record, kWifiName, kWifiPassword - kWifiName);
    password = boundedText(record, kWifiPassword, kWifiSwitch - kWifiPassword);
    flag = record.byteAt(kWifiSwitch) == 1;
    return ScannerMgrResult::Ok;
}

// Builds a whole new record instead of changing the stored one, so name and password must both be
// given each time; an empty one is sent as empty.
std::int32_t ScannerMgr::setWifiParam(std::int32_t which, const std::string& name, const std::string& password,
                                      bool flag)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    if (which != 0 && which != 1) {
        return ScannerMgrResult::WifiWriteFailed;
    }
    // Texts that do not fit their fields are refused: a cut password would
    // lock the device out of its network, and a full one would overwrite
    // the switch byte.
    if (name.size() > kWifiNameMax || password.size() > kWifiPasswordMax) {
        m_logger->info("set wifi param failed, name or password too long");
        return ScannerMgrResult::WifiWriteFailed;
    }
    bool supported = false;
    // Undecided support is not an error for the station record, which then gets command 0; for the
    // host record it is refused below like missing support.
    const bool decided = judgeWifiHostSupport(supported) == ScannerMgrResult::Ok;
    kx::ExtensionRecord record;
    record.clear();
    record.setByte(kWifiMode, 1);
    putText(record, kWifiName, name, kWifiNameMax);
    putText(record, kWifiPassword, password, kWifiPasswordMax);
    record.setInt32(kWifiTail, 0);
    std::int32_t number = kWifiStationExtension;
    // The flag has no effect for the station record: its switch byte stays zero from the clear.
    if (which == 0) {
        record.setInt32(kWifiCommand, decided && supported ? kCommandStationWithHost : kCommandStation);
    } else {
        if (!decided || !supported) {
            m_logger->info("set wifi param failed, scanner does not support wifi host mode");
            return ScannerMgrResult::WifiHostUnsupported;
        }
        record.setInt32(kWifiCommand, kCommandHost);
        record.setByte(kWifiSwitch, flag ? 1 : 0);
        number = kWifiHostExtension;
    }
    return writeExtension(number, record) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                : ScannerMgrResult::WifiWriteFailed;
}

// ---- device texts ----

std::int32_t ScannerMgr::getDeviceText(std::string& text)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    kx::ExtensionRecord record;
    record.clear();
    if (readExtension(kDeviceTextExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    text = boundedText(record, 0, kx::ExtensionRecord::kSize);
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::setDeviceText(const std::string& text)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    kx::ExtensionRecord record;
    // Clearing first leaves zeros behind a short text, and getDeviceText ends its text at the
    // first zero.
    record.clear();
    record.setText(0, text);
    if (writeExtension(kDeviceTextExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    return ScannerMgrResult::Ok;
}

// Hands the library a buffer through the record: the record carries a TextRequest with pointer and
// size, and the text comes back in the buffer, not in the record.
std::int32_t ScannerMgr::getDeviceInfoText(std::string& text)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // Zero-filled, so a read that writes nothing yields an empty text. It must outlive the
    // readExtension call, since the record holds its address.
    char buffer[kDeviceInfoSize] = {};
    kx::ExtensionRecord record;
    record.clear();
    const kx::TextRequest request{buffer, kDeviceInfoSize};
    static_assert(sizeof(kx::TextRequest) <= kx::ExtensionRecord::kSize, "request fits the record");
    std::memcpy(record.bytes, &request, sizeof(request));
    if (readExtension(kDeviceInfoExtension, record) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::WifiReadFailed;
    }
    // The count stops at 512 bytes when the text fills the buffer without a terminating zero.
    text.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return ScannerMgrResult::Ok;
}

// ---- IMU ----

std::int32_t ScannerMgr::setIMUCalibrationDate(std::int32_t date)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // The accepted span is 1000000000 to 2147483647. The sign test matters because "-123456789"
    // also has ten characters.
    const std::string text = std::to_string(date);
    // Ten decimal digits only (a negative number's sign is no digit).
    if (date < 0 || text.size() != kImuDateLength) {
        m_logger->info("set imu calibration date error!");
        return ScannerMgrResult::PropertyWriteFailed;
    }
    return m_camera->setIMUCalibrationDate(text.c_str()) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                              : ScannerMgrResult::LibraryFailed;
}

// Returns the date itself rather than a result code; 0 stands for each failure: no camera, a
// failed read, a wrong length, a character that is no digit or a number too large.
std::int32_t ScannerMgr::getIMUCalibrationDate()
{
    if (!m_camera) {
        return 0;
    }
    char buffer[32] = {};
    if (m_camera->getIMUCalibrationDate(buffer, sizeof(buffer)) != kx::ErrorCode::Ok
        || strnlen(buffer, sizeof(buffer)) != kImuDateLength) {
        m_logger->info("get imu calibration date error!");
        return 0;
    }
    // Ten digits can reach 9999999999, which is beyond 32 bits, so the sum is kept in 64 bits and
    // checked at the end; "3000000000" returns 0.
    std::int64_t value = 0;
    for (std::size_t i = 0; i < kImuDateLength; ++i) {
        if (buffer[i] < '0' || buffer[i] > '9') {
            return 0;
        }
        value = value * 10 + (buffer[i] - '0');
    }
    return value <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(value) : 0;
}

std::int32_t ScannerMgr::startIMUCalibration(std::int32_t step)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    return m_camera->startIMUCalibration(step) == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                                    : ScannerMgrResult::LibraryFailed;
}

// Passes on the library's state for the given plane, and changes the output only on success. The
// progress is fetched because the call takes it, but is not returned.
std::int32_t ScannerMgr::getIMUCalibrationState(std::int32_t plane, std::int32_t& state)
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    std::int32_t libraryState = 0;
    std::int32_t progress = 0;
    if (m_camera->getIMUCalibrationState(plane, &libraryState, &progress) != kx::ErrorCode::Ok) {
        return ScannerMgrResult::LibraryFailed;
    }
    state = libraryState;
    return ScannerMgrResult::Ok;
}

std::int32_t ScannerMgr::stopIMUCalibration()
{
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    return m_camera->stopIMUCalibration() == kx::ErrorCode::Ok ? ScannerMgrResult::Ok
                                                               : ScannerMgrResult::LibraryFailed;
}

// ---- exposure set-up ----

std::int32_t ScannerMgr::setStreamWorkParam(std::int32_t mode, bool colourAutoExposure, float colourExposure,
                                            float depthValue0, float depthValue2, float depthValue1)
{
    (void)colourExposure;  // the colour exposure follows the auto exposure switch only
    if (!m_camera) {
        return ScannerMgrResult::NoObject;
    }
    // Mode 1 picks the colour window by device type; any other mode uses 0 and 59 for all. The
    // mode 1 windows are not those of startStream: device type 3 gets 0 and 40 here but -15 and 30
    // there.
    if (mode == 1) {
        switch (m_deviceType) {
        case 0:
            writeColourWindow(-15, 0, true);
            break;
        case 1:
        case 2:
        case 8:
        case 14:
            writeColourWindow(-15, 35, false);
            break;
        case 3:
        case 19:
            writeColourWindow(0, 40, false);
            break;
        case 20:
            writeColourWindow(0, 30, false);
            break;
        default:
            writeColourWindow(-15, 30, true);
            break;
        }
    } else {
        writeColourWindow(0, 59, true);
    }
    // The colour switch is applied even when a depth write fails. The returned code is that of the
    // depth values alone; the window and colour calls do not affect it.
    const std::int32_t result = applyDepthValues(depthValue0, depthValue2, depthValue1);
    applyColourAutoExposure(colourAutoExposure);
    return result;
}

} // namespace nl
